/*
 * Shows and edits the program's colour table, one row per colour with a name, a colour box, a text
 * field and buttons to pick or reset. Rows are built from the shared ZelvoColors table and keyed
 * by the colour's index there. An edit changes only its row and is reported to the page; the table
 * takes the colours over in SaveToFiler, which then writes them out. Loading a theme goes the
 * other way: it fills the table and rebuilds all rows, so widget pointers taken earlier become
 * invalid.
 */
#include "options/toptionpagecolor.h"

#include "controls/aeropaint.h"
#include "controls/tcolorpanel.h"
#include "controls/tfastcolorbox.h"
#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvocolors.h"
#include "foundation/ui/windowhelpers.h"
#include "options/toptionpagecontrols.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace OptionPageControls;

namespace {

// Name of the dynamic property that holds the colour index on each control of a row.
const char *const kTag = "Tag";

// The box's colour as the row shows it: $RRGGBB, a system colour resolved to its value.
QString colorText(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    // The mask and padding always give six digits: a value of 255 becomes 0000FF before the swap.
    // readColorText applies the same swap on the way back, so the two must stay in step.
    return SwapHexColorText(
        QStringLiteral("%1").arg(quint32(rgb) & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper());
}

// The colour of a row's text, or nothing when the text is no colour (a half-typed hex value).
std::optional<TColor> readColorText(const QString &text)
{
    // A comma marks decimal components such as 255,128,0, which could not be read as one hex
    // number, so this test comes first.
    if (text.contains(u','))
        return ReadRgbComponents(text);
    const std::optional<qint32> value = ReadHexInteger(SwapHexColorText(text));
    if (!value)
        return std::nullopt;
    return TColor(*value);
}

} // namespace

// ---- TLSSpeedButton

TLSSpeedButton::TLSSpeedButton(QWidget *parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    // Without focus on click, the cursor stays in the text field the user was typing in.
    setFocusPolicy(Qt::NoFocus);
}

// The id is kept, not just the text, so that Translate can fetch the hint again in another
// language. An id of 0 means no hint.
void TLSSpeedButton::SetHintId(int value)
{
    fHintId = value;
    Translate();
}

void TLSSpeedButton::Translate()
{
    setToolTip(fHintId ? GetLangText(fHintId) : QString());
}

// ---- TOptionPageColorFrame

TOptionPageColorFrame::TOptionPageColorFrame(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ColorFrame"));
    auto *layout = new QVBoxLayout(this);
    // The page's control panel already indents under the caption.
    layout->setContentsMargins(0, 0, S(8), S(8));
    fScrollBox = new QScrollArea(this);
    fScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    fScrollBox->setFrameShape(QFrame::NoFrame);
    // RecreateColorGUI sizes the rows widget itself, and stretching or shrinking it to the
    // viewport would cut rows off or stop the scrolling.
    fScrollBox->setWidgetResizable(false);
    fScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fScrollBox->viewport()->setAutoFillBackground(false);
    layout->addWidget(fScrollBox);
    // Unscaled, 392 pixels remain above the bottom margin, enough for 13 rows of 30 if no category
    // gap falls between them; further rows are reached by scrolling.
    setFixedHeight(S(400));
}

void TOptionPageColorFrame::Initialize()
{
    if (fInitialized)
        return;
    // Has to come before the rows are built, because each box takes its items from NamedColors().
    LoadNamedColors();
    RecreateColorGUI();
    fInitialized = true;
}

void TOptionPageColorFrame::RecreateColorGUI()
{
    fScrollBox->hide();
    // The map holds plain pointers into the old rows, so it is emptied before they are deleted.
    // takeWidget hands ownership back, which makes the delete necessary; on the first run it
    // returns null and the delete does nothing.
    fRows.clear();
    delete fScrollBox->takeWidget();
    fRowsHost = new QWidget;
    fRowsHost->setObjectName(QStringLiteral("ColorRows"));
    fRowsHost->setAutoFillBackground(false);

    const QIcon pickIcon(QPixmap::fromImage(ColorPickGlyph()));
    const QIcon undoIcon(QPixmap::fromImage(ColorUndoGlyph()));
    const bool canPick = ScreenColorPickAvailable();
    TZelvoColors &colors = *ZelvoColors();
    // Starting with the first row's category keeps a gap from appearing above row 0.
    QString category = colors.Count() > 0 ? colors.CategoryName(0) : QString();
    int extra = 0;
    int bottom = 0;
    for (int i = 0; i < colors.Count(); ++i) {
        // i is the place on screen in category order, idx the colour's index in the table.
        // Handlers and map keys use idx, so they do not depend on the display order.
        const int idx = colors.CategoryColorIndex(i);
        // Each change of category adds 10 pixels above the row and all rows after it. If the
        // second category begins at i = 3, that row's y is 10 + 30 * 3 = 100 before scaling.
        if (colors.CategoryName(i) != category) {
            category = colors.CategoryName(i);
            extra += 10;
        }
        const int y = S(extra + 30 * i);
        TRow row;
        row.label = new QLabel(colors.PrettyNameByIndex(idx), fRowsHost);
        row.label->move(0, y + S(3));
        row.label->adjustSize();
        row.box = new TFastColorBox(fRowsHost);
        row.box->Items() = NamedColors();
        row.box->SetListType(ltFixed);
        row.box->setGeometry(S(150), y, S(150), S(22));
        row.box->SetSelected(colors.GetColorByIndex(idx));
        row.edit = new QLineEdit(colorText(row.box->Selected()), fRowsHost);
        row.edit->setGeometry(S(310), y, S(100), S(22));
        row.pick = new TLSSpeedButton(fRowsHost);
        row.pick->setIcon(pickIcon);
        row.pick->SetHintId(40406);
        row.pick->setGeometry(S(420), y, S(22), S(22));
        row.pick->setVisible(canPick);
        row.reset = new TLSSpeedButton(fRowsHost);
        row.reset->setIcon(undoIcon);
        row.reset->SetHintId(40407);
        row.reset->setGeometry(S(445), y, S(22), S(22));
        for (QWidget *control : {static_cast<QWidget *>(row.label),
                                 static_cast<QWidget *>(row.box),
                                 static_cast<QWidget *>(row.edit),
                                 static_cast<QWidget *>(row.pick),
                                 static_cast<QWidget *>(row.reset)})
            control->setProperty(kTag, idx);
        // The box sets its colour after it reports the choice: read it once that is done.
        connect(
            row.box,
            &TAutoCompleteCombo::OnChange,
            this,
            [this, idx] { editSync(idx, TSyncSource::Box); },
            Qt::QueuedConnection);
        // textEdited is raised by typing but not by setText, so the text editSync writes for a box
        // change does not come back as an edit.
        connect(row.edit, &QLineEdit::textEdited, this, [this, idx] {
            editSync(idx, TSyncSource::Edit);
        });
        connect(row.pick, &QToolButton::clicked, this, [this, idx] { SpeedButton1Click(idx); });
        connect(row.reset, &QToolButton::clicked, this, [this, idx] { DefaultButtonClick(idx); });
        fRows.insert(idx, row);
        bottom = y + S(30);
    }
    // The last reset button ends at 445 + 22 = 467, just inside the width of 470. The height is
    // the end of the last row, or 0 for an empty table.
    fRowsHost->resize(S(470), bottom);
    fScrollBox->setWidget(fRowsHost);
    fScrollBox->show();
}

// Brings the other control of the row in line with the one that changed, then reports the change.
// The row is looked up by tag each time because a rebuild replaces the widgets; an unknown tag is
// ignored.
void TOptionPageColorFrame::editSync(int tag, TSyncSource source)
{
    const auto found = fRows.constFind(tag);
    if (found == fRows.constEnd())
        return;
    const TRow &row = *found;
    if (source == TSyncSource::Edit) {
        // While the text is no colour, the box keeps its last one and nothing is reported. The
        // typed text itself is never rewritten here, so the user can finish it undisturbed.
        const std::optional<TColor> color = readColorText(row.edit->text());
        if (!color)
            return;
        row.box->SetSelected(*color);
    } else {
        row.edit->setText(colorText(row.box->Selected()));
    }
    changed();
}

void TOptionPageColorFrame::setRowColor(int tag, TColor color)
{
    const auto found = fRows.constFind(tag);
    if (found == fRows.constEnd())
        return;
    found->box->SetSelected(color);
    // Called directly, without waiting for the box's queued signal, so the text matches as soon as
    // this returns.
    editSync(tag, TSyncSource::Box);
}

void TOptionPageColorFrame::changed()
{
    if (Page)
        Page->Changed();
}

// Resets the rows only; the colour table keeps its values until SaveToFiler runs.
void TOptionPageColorFrame::btnLoadClick()
{
    for (auto it = fRows.cbegin(); it != fRows.cend(); ++it)
        setRowColor(it.key(), ZelvoColors()->GetDefaultColorByIndex(it.key()));
}

void TOptionPageColorFrame::DefaultButtonClick(int tag)
{
    setRowColor(tag, ZelvoColors()->GetDefaultColorByIndex(tag));
}

void TOptionPageColorFrame::SpeedButton1Click(int tag)
{
    // When no colour was picked, the row stays as it is and nothing is reported.
    if (const std::optional<TColor> color = PickScreenColorOrNone())
        setRowColor(tag, *color);
}

void TOptionPageColorFrame::LoadFromFiler(TTreeFilerNode &filer, bool isTheme)
{
    // The settings tree's colours are the table's already: only a theme brings its own.
    if (!isTheme)
        return;
    TZelvoColors &colors = *ZelvoColors();
    // Reverting first gives colours the theme does not name their defaults; otherwise they would
    // keep the previous theme's values. A theme without a Colors node ends up with the default
    // table.
    colors.RevertToDefault();
    if (filer.GetNodeExists(QStringLiteral("Colors")))
        colors.LoadSettings(filer);
    // The boxes hold their own selection and do not follow the table, so the rows are built anew
    // to show it.
    RecreateColorGUI();
}

void TOptionPageColorFrame::SaveToFiler(TTreeFilerNode &filer, bool isTheme)
{
    TZelvoColors &colors = *ZelvoColors();
    // The point where edited colours reach the shared table. It must come before SaveSettings,
    // which would otherwise write the old ones.
    for (auto it = fRows.cbegin(); it != fRows.cend(); ++it)
        colors.SetColorByIndex(it.key(), it->box->Selected());
    colors.SaveSettings(filer);
    // A save to the settings tree records the theme as UserDefined, while saving a theme leaves
    // the recorded name alone.
    if (!isTheme)
        PanelsNode(filer)->WriteString(QStringLiteral("Theme"), QStringLiteral("UserDefined"));
}

void TOptionPageColorFrame::Translate()
{
    if (!fRowsHost)
        return;
    for (TLSSpeedButton *button : fRowsHost->findChildren<TLSSpeedButton *>())
        button->Translate();
}

// An unknown tag gives the member of a default TRow and adds nothing to the map. As with the
// accessors below, the pointer holds only until the next RecreateColorGUI.
TFastColorBox *TOptionPageColorFrame::ColorBox(int tag) const
{
    return fRows.value(tag).box;
}

QLineEdit *TOptionPageColorFrame::ColorEdit(int tag) const
{
    return fRows.value(tag).edit;
}

TLSSpeedButton *TOptionPageColorFrame::PickButton(int tag) const
{
    return fRows.value(tag).pick;
}

TLSSpeedButton *TOptionPageColorFrame::DefaultButton(int tag) const
{
    return fRows.value(tag).reset;
}

QLabel *TOptionPageColorFrame::RowLabel(int tag) const
{
    return fRows.value(tag).label;
}

// ---- TOptionPageColor

TOptionPageColor::TOptionPageColor(TOptionsPagesMain *owner)
    : TOptionsPagesItem(owner)
{
    setObjectName(QStringLiteral("ColorPage"));
    SetTab(QStringLiteral("Visual"));
    SetOrder(30);
    SetImageName(QStringLiteral("Colors"));
    SetCaptionText(GetLangText(41218));
    SetInfoText(GetLangText(41219));
}

void TOptionPageColor::CreateControls()
{
    TOptionsPagesItem::CreateControls();
    fFrame = new TOptionPageColorFrame(ControlPanel());
    // Stays hidden until the Options button shows it through ButtonClicked.
    fFrame->hide();
    ControlLayout()->addWidget(fFrame);
    // Set before Initialize, so that the frame has a page to report to by the time rows exist.
    fFrame->Page = this;
    fFrame->Initialize();
}

void TOptionPageColor::ButtonClicked(int button)
{
    if (button == 1) {
        fFrame->setVisible(OptionsState());
    } else if (button == 2) {
        fFrame->btnLoadClick();
        // The rows have already reported their own resets; this call also covers a table without
        // rows.
        Changed();
    }
}

void TOptionPageColor::LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption)
{
    // A layout store carries no colours. For the other kinds, the flag tells the frame whether the
    // tree is a theme.
    if (storeOption != soLayout)
        fFrame->LoadFromFiler(filer, storeOption == soTheme);
}

void TOptionPageColor::SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption)
{
    if (storeOption != soLayout)
        fFrame->SaveToFiler(filer, storeOption == soTheme);
}

void TOptionPageColor::RefreshTexts()
{
    TOptionsPagesItem::RefreshTexts();
    SetCaptionText(GetLangText(41218));
    SetInfoText(GetLangText(41219));
    if (fFrame)
        fFrame->Translate();
}
