/*
 * Treats six check boxes as the one state from which the picture, the preset list and the applied
 * settings are derived. A click on a box or on a picture area ends in ChangeOption, which
 * repaints, enables Apply and looks up the matching preset; choosing a preset runs the other way,
 * through layoutChosen and SetPreset. ApplyClick writes the boxes into a temporary settings tree
 * for the page to load, and LoadFromFiler fills the boxes from a settings tree. fApplyingTheme is
 * set during a preset choice, an apply and a load, so that box changes made by code do not count
 * as edits.
 */
#include "options/toptionpagelayout.h"

#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "options/toptionpagecontrols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using namespace OptionPageControls;

namespace {

constexpr int kLayoutApplyText = 43865;
constexpr int kLayoutUserDefinedText = 41215;

// The index is the paint order and, from 1 to 6, also the feature number that FeatureBox takes.
// Reordering the names would tie a box to another feature's picture.
const char *const kLayerNames[] = {"LAYOUT_BACKGRND",
                                   "LAYOUT_STATETAB",
                                   "LAYOUT_FOLDERTAB",
                                   "LAYOUT_PROJTAB",
                                   "LAYOUT_PROJCOL",
                                   "LAYOUT_DRAGFILE",
                                   "LAYOUT_PNLTOOLS",
                                   "LAYOUT_TOOLBAR"};

// Entry n of the list is preset n, which is row n - 1 of PresetTable; entry 0 stands for values
// that match no row. Translate replaces entry 0 alone, so the other names stay as written here.
const char *const kPresetNames[] = {"User defined",
                                    "Default features",
                                    "All features",
                                    "Minimal features",
                                    "Tablet features (no keyboard)",
                                    "Zelvo 4.x features",
                                    "Zelvo 5.x features"};

// The picture's area: the layers drawn unscaled at its top-left corner.
class TLayoutPicture : public QWidget
{
public:
    TLayoutPicture(TFrameOptionLayout *frame)
        : QWidget(frame)
        , fFrame(frame)
    {
        setObjectName(QStringLiteral("PaintBox1"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        fFrame->PaintPicture(painter);
    }

private:
    TFrameOptionLayout *fFrame;
};

// A transparent area over the picture that toggles its feature's box.
class TClickAreaWidget : public QWidget
{
public:
    TClickAreaWidget(TFrameOptionLayout *frame, int feature)
        : QWidget(frame)
        , fFrame(frame)
        , fFeature(feature)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release outside the area cancels the click, as with a button. toggle() emits toggled,
        // so ChangeOption runs just as it does after a click on the box itself.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            fFrame->FeatureBox(fFeature)->toggle();
    }

private:
    TFrameOptionLayout *fFrame;
    int fFeature;
};

// A preset entry: the wand icon and the name; entry 0 in the language's words.
class TPresetDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect,
                          option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        const QPixmap wand = NamedIconPixmap(QStringLiteral("MagicWand"), ic16);
        if (!wand.isNull())
            painter->drawPixmap(
                option.rect.left() + S(2), option.rect.top() + S(1), S(16), S(16), wand);
        painter->setPen(
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        // The text starts at 20: 2 of margin, 16 for the icon and a gap of 2, all scaled.
        painter->drawText(option.rect.adjusted(S(20), 0, 0, 0),
                          Qt::AlignVCenter | Qt::AlignLeft,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // 18 holds the icon's 16 with one above and one below; a taller font still makes the row
        // higher.
        size.setHeight(std::max(size.height(), S(18)));
        return size;
    }
};

// The key's value, or the default when it is missing. The page only shows these keys: its own
// defaults must not reach a settings tree that stores defaults, where the owning pages' defaults
// count.
bool readFeature(TTreeFilerNode &node, const QString &key, bool def)
{
    if (!node.GetNodeExists(key))
        return def;
    return node.ReadBool(key, def);
}

} // namespace

// ---- TFrameOptionLayout

const std::vector<TFrameOptionLayout::TClickArea> &TFrameOptionLayout::ClickAreas()
{
    // Unscaled, because the picture beneath is; each rectangle lies within the picture's 62,25 to
    // 500,353. Features 2 and 3 have two areas each, and both areas toggle the same box.
    static const std::vector<TClickArea> areas{
        {"pbPanelState", QRect(99, 42, 121, 25), 1},
        {"pbFolderTabs1", QRect(107, 114, 121, 25), 2},
        {"pbFolderTabs2", QRect(299, 114, 121, 25), 2},
        {"pbProjectTabs1", QRect(106, 303, 121, 25), 3},
        {"pbDragIcons", QRect(288, 190, 121, 42), 5},
        {"pbProjectPanels", QRect(88, 145, 185, 75), 4},
        {"pbPanelTools", QRect(88, 234, 185, 63), 6},
        {"pbProjectTabs2", QRect(299, 303, 121, 25), 3},
    };
    return areas;
}

const std::array<std::array<bool, 6>, 6> &TFrameOptionLayout::PresetTable()
{
    // The columns are features 1 to 6, in the order of Features(). No two rows are equal, so at
    // most one preset can match; a new row also needs its name at the same place in kPresetNames.
    static const std::array<std::array<bool, 6>, 6> table{{
        {true, false, true, true, false, false},
        {true, true, true, true, true, true},
        {false, false, false, false, false, false},
        {true, false, true, true, true, true},
        {false, false, true, false, false, false},
        {true, false, true, true, true, false},
    }};
    return table;
}

TFrameOptionLayout::TFrameOptionLayout(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LayoutFrame"));
    for (const char *name : kLayerNames)
        Layers.emplace_back(QStringLiteral(":/zelvo/layout/%1.png").arg(QLatin1String(name)));

    // The picture is drawn unscaled; what lies below it moves by the scaled list's extra height.
    const int shift = S(22) - 22;
    cbLayouts = new QComboBox(this);
    cbLayouts->setObjectName(QStringLiteral("cbLayouts"));
    cbLayouts->setItemDelegate(new TPresetDelegate(cbLayouts));
    for (const char *name : kPresetNames)
        cbLayouts->addItem(QString::fromLatin1(name));
    cbLayouts->setGeometry(S(74), 0, S(246), S(22));
    btnApply = new QPushButton(this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnApply->setGeometry(S(327), 0, S(75), S(22));
    PaintBox1 = new TLayoutPicture(this);
    // If S(22) gives 33, shift is 11 and the picture starts at 36 instead of 25, keeping its
    // distance from the list.
    PaintBox1->setGeometry(62, 25 + shift, 438, 328);
    // Created after the picture, so these sibling widgets lie above it and receive the mouse.
    for (const TClickArea &area : ClickAreas()) {
        auto *widget = new TClickAreaWidget(this, area.feature);
        widget->setObjectName(QLatin1String(area.name));
        widget->setGeometry(area.rect.translated(0, shift));
    }
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(50, 356 + shift, S(487), S(73));
    auto box = [this](const char *name, int feature, int left, int top) {
        auto *check = new QCheckBox(Panel1);
        check->setObjectName(QLatin1String(name));
        check->setProperty("Tag", feature);
        check->setGeometry(S(left), S(top), S(220), S(18));
        // toggled, unlike clicked, also fires when code changes the box; the picture's areas
        // depend on that.
        connect(check, &QCheckBox::toggled, this, &TFrameOptionLayout::ChangeOption);
        return check;
    };
    cbPanelStateTab = box("cbPanelStateTab", 1, 12, 11);
    cbFolderTab = box("cbFolderTab", 2, 12, 31);
    cbProjectTabs = box("cbProjectTabs", 3, 12, 51);
    cbProjectPanel = box("cbProjectPanel", 4, 253, 11);
    cbDragIcons = box("cbDragIcons", 5, 253, 31);
    cbPanelTools = box("cbPanelTools", 6, 253, 51);
    // activated is emitted only for the user's choice, so the setCurrentIndex calls in
    // ChangeOption and LoadFromFiler do not come back as a chosen preset.
    connect(cbLayouts, &QComboBox::activated, this, &TFrameOptionLayout::layoutChosen);
    connect(btnApply, &QPushButton::clicked, this, &TFrameOptionLayout::ApplyClick);
    // bottom() is the last pixel row inside the panel, hence the + 1: unscaled, the panel covers
    // rows 356 to 428 and the frame is 428 + 1 + 3 = 432 high.
    setFixedSize(std::max(S(602), 50 + S(487)), Panel1->geometry().bottom() + 1 + S(3));
    Translate();
}

// Features count from 1, as the layers do. Any other number gives null, so callers that use the
// result directly must stay within 1 to 6.
QCheckBox *TFrameOptionLayout::FeatureBox(int feature) const
{
    switch (feature) {
    case 1:
        return cbPanelStateTab;
    case 2:
        return cbFolderTab;
    case 3:
        return cbProjectTabs;
    case 4:
        return cbProjectPanel;
    case 5:
        return cbDragIcons;
    case 6:
        return cbPanelTools;
    default:
        return nullptr;
    }
}

std::array<bool, 6> TFrameOptionLayout::Features() const
{
    std::array<bool, 6> values{};
    for (int i = 0; i < 6; ++i)
        values[i] = FeatureBox(i + 1)->isChecked();
    return values;
}

void TFrameOptionLayout::SetFeatures(const std::array<bool, 6> &values)
{
    // A box whose value really changes emits toggled at once, so a caller that sets several values
    // as one step holds fApplyingTheme meanwhile.
    for (int i = 0; i < 6; ++i)
        FeatureBox(i + 1)->setChecked(values[i]);
}

// Compares all six values with each row. With only feature 3 checked, the row at index 4 matches
// and the result is 5, the tablet entry.
int TFrameOptionLayout::GetPreset() const
{
    const std::array<bool, 6> values = Features();
    const auto &table = PresetTable();
    for (int i = 0; i < int(table.size()); ++i) {
        if (table[i] == values)
            return i + 1;
    }
    return 0;
}

void TFrameOptionLayout::SetPreset(int value)
{
    // Entry 0 fails this test, so choosing it leaves the boxes as they are.
    if (value >= 1 && value <= int(PresetTable().size()))
        SetFeatures(PresetTable()[value - 1]);
}

void TFrameOptionLayout::ChangeOption()
{
    if (fApplyingTheme)
        return;
    PaintBox1->update();
    btnApply->setEnabled(true);
    // Changing one box of a preset usually drops the list to entry 0, but it may also land on
    // another preset: unchecking feature 6 in preset 4 gives preset 6.
    cbLayouts->setCurrentIndex(GetPreset());
}

void TFrameOptionLayout::layoutChosen(int index)
{
    {
        // Without the flag, each box that changes would run ChangeOption on a half-set combination
        // and send the list through other entries on the way.
        fApplyingTheme = true;
        const auto done = qScopeGuard([this] { fApplyingTheme = false; });
        SetPreset(index);
    }
    btnApply->setEnabled(true);
    // ChangeOption was held back above, so its repaint and the enabling of Apply are done here,
    // once for the whole preset.
    PaintBox1->update();
    cbLayouts->update();
}

void TFrameOptionLayout::PaintPicture(QPainter &painter) const
{
    for (int i = 0; i < int(Layers.size()); ++i) {
        const bool always = i == 0 || i == 7;
        // The background and the toolbar have no box and are painted in every state. The bound of
        // 6 keeps FeatureBox from returning null here.
        if (always || (i <= 6 && FeatureBox(i)->isChecked()))
            painter.drawImage(0, 0, Layers[i]);
    }
}

QImage TFrameOptionLayout::Picture() const
{
    QImage image(PaintBox1->size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels; clearing it leaves the places that no layer covers
    // transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PaintPicture(painter);
    return image;
}

void TFrameOptionLayout::ApplyClick()
{
    // The load below may reach this page too; the flag makes its LoadFromFiler return, so the
    // boxes keep the values being applied. The scope guard clears the flag even if a page throws.
    fApplyingTheme = true;
    const auto done = qScopeGuard([this] { fApplyingTheme = false; });
    TTreeFilerNode tree;
    tree.WriteBool(QStringLiteral("PanelState"), cbPanelStateTab->isChecked());
    TTreeFilerNode &panels = *PanelsNode(tree);
    panels.WriteBool(QStringLiteral("ShowFolderTabs"), cbFolderTab->isChecked());
    panels.WriteBool(QStringLiteral("ShowProjectTabs"), cbProjectTabs->isChecked());
    panels.WriteBool(QStringLiteral("ShowProjectPanel"), cbProjectPanel->isChecked());
    tree.WriteBool(QStringLiteral("SplitDragIcons"), cbDragIcons->isChecked());
    // This key is a number, not a boolean: LoadFromFiler takes anything above 0 as checked.
    panels.WriteInteger(QStringLiteral("ShowPanelTools"), cbPanelTools->isChecked() ? 1 : 0);
    if (Page)
        Page->LoadConfigurationNode(tree, soLayout);
    btnApply->setEnabled(false);
}

void TFrameOptionLayout::Translate()
{
    btnApply->setText(GetLangText(kLayoutApplyText));
    cbLayouts->setItemText(0, GetLangText(kLayoutUserDefinedText));
    cbPanelStateTab->setText(GetLangText(41233));
    cbFolderTab->setText(GetLangText(41234));
    cbProjectTabs->setText(GetLangText(41235));
    cbProjectPanel->setText(GetLangText(41236));
    cbDragIcons->setText(GetLangText(41237));
    cbPanelTools->setText(GetLangText(41238));
}

// ---- TOptionPageLayout

TOptionPageLayout::TOptionPageLayout(TOptionsPagesMain *owner)
    : TOptionsPagesImageItem(owner)
{
    setObjectName(QStringLiteral("LayoutPage"));
    SetTab(QStringLiteral("Themes"));
    SetOrder(100);
    SetImageName(QStringLiteral("Organize"));
    SetCaptionText(GetLangText(41239));
    SetInfoText(GetLangText(41240));
}

void TOptionPageLayout::CreateControls()
{
    TOptionsPagesImageItem::CreateControls();
    fFrame = new TFrameOptionLayout(ControlPanel());
    // ApplyClick reaches the other pages through this pointer; without it the button would only
    // disable itself.
    fFrame->Page = this;
    ControlLayout()->addWidget(fFrame);
}

void TOptionPageLayout::LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption)
{
    // A layout load is this frame's own Apply coming back, and any load during a preset choice or
    // an apply would overwrite the boxes in use.
    if (storeOption == soLayout || fFrame->fApplyingTheme)
        return;
    fFrame->fApplyingTheme = true;
    const auto done = qScopeGuard([this] { fFrame->fApplyingTheme = false; });
    TTreeFilerNode empty;
    // Without a "Panels" node the keys are looked up in an empty tree, where each is missing and
    // its default applies.
    TTreeFilerNode &panels
        = filer.GetNodeExists(QStringLiteral("Panels")) ? *PanelsNode(filer) : empty;
    const QString tools = QStringLiteral("ShowPanelTools");
    // The order must be that of the features. With no key stored the values are true, false,
    // false, false, true, false, which match no preset, so the list shows entry 0.
    fFrame->SetFeatures({readFeature(filer, QStringLiteral("PanelState"), true),
                         readFeature(panels, QStringLiteral("ShowFolderTabs"), false),
                         readFeature(panels, QStringLiteral("ShowProjectTabs"), false),
                         readFeature(panels, QStringLiteral("ShowProjectPanel"), false),
                         readFeature(filer, QStringLiteral("SplitDragIcons"), true),
                         panels.GetNodeExists(tools) && panels.ReadInteger(tools, 0) > 0});
    fFrame->cbLayouts->setCurrentIndex(fFrame->GetPreset());
    fFrame->PaintBox1->update();
}

void TOptionPageLayout::RefreshTexts()
{
    TOptionsPagesImageItem::RefreshTexts();
    SetCaptionText(GetLangText(41239));
    SetInfoText(GetLangText(41240));
    // The frame exists only after CreateControls, while the texts may be refreshed before that.
    if (fFrame)
        fFrame->Translate();
}
