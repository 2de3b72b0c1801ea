/*
 * Lets the user choose the font, size, styles and colour of the file panels' lists and shows the
 * choice in a preview line. A change in a control goes through one handler, which redraws the
 * preview and tells the page; while settings are being loaded that handler stays silent, so
 * loading does not count as an edit. The page creates the frame in CreateControls, and its load,
 * save and button handlers use the frame unchecked, so CreateControls has to run before them.
 * Settings are read from and written to the node that PanelsNode gives.
 */
#include "options/toptionpagepanelfont.h"

#include "controls/aeropaint.h"
#include "controls/tcolorpanel.h"
#include "controls/tfastcolorbox.h"
#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvocolors.h"
#include "options/toptionpagecontrols.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

using namespace OptionPageControls;

namespace {

// The preview line: the chosen font on the panels' background, a folder icon left of it.
class TFontPreview : public QWidget
{
public:
    explicit TFontPreview(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("pnPreview"));
    }
    QString text;
    // May be a reference to a system colour rather than a plain RGB value; it is resolved when the
    // line is painted.
    TColor textColor = kWindowTextColor;

protected:
    // Draws from back to front: background, frame, icon, text. The font is the widget's own, set
    // by UpdatePreview, while text and textColor are plain fields, so whoever changes them must
    // call update().
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const TColor background = ZelvoColors()->GetColor(QStringLiteral("PanelBackground"));
        // A colour scheme without a panel background gives clNone, which is no paintable colour;
        // white stands in for it.
        const TColor back = ColorToRGB(background == clNone ? clWhite : background);
        painter.fillRect(rect(), QColor(ColorRed(back), ColorGreen(back), ColorBlue(back)));
        painter.setPen(QColor(160, 160, 160));
        // QPainter draws a one-pixel outline just beyond the right and bottom edge of the
        // rectangle it is given, so one pixel is taken off to keep the frame inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        const QPixmap folder = NamedIconPixmap(QStringLiteral("Folder"), ic16);
        // Counted in S units, the icon covers 6 to 22 and the text starts at 6 + 22 = 28, which
        // leaves a gap of 6. The text keeps that place when there is no icon.
        const int iconLeft = S(6);
        if (!folder.isNull())
            painter.drawPixmap(iconLeft, (height() - S(16)) / 2, S(16), S(16), folder);
        const TColor rgb = ColorToRGB(textColor);
        painter.setPen(QColor(ColorRed(rgb), ColorGreen(rgb), ColorBlue(rgb)));
        painter.setFont(font());
        painter.drawText(
            rect().adjusted(iconLeft + S(22), 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
};

// Only proposals: the size box is editable, and UpdatePreview accepts any whole number above zero.
const QList<int> kSizes{8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 32, 36, 40};

} // namespace

// ---- TOptionPagePanelFont

TOptionPagePanelFont::TOptionPagePanelFont(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PanelFontFrame"));
    Label1 = new QLabel(this);
    Label1->setGeometry(0, 0, S(200), S(16));
    cbFont = new QComboBox(this);
    cbFont->setObjectName(QStringLiteral("cbFont"));
    cbFont->setEditable(true);
    // A typed family is used as it stands but is not added to the list, which keeps holding just
    // the font database's families.
    cbFont->setInsertPolicy(QComboBox::NoInsert);
    cbFont->setGeometry(0, S(17), S(200), S(22));
    Label2 = new QLabel(this);
    Label2->setGeometry(S(210), 0, S(80), S(16));
    cbFontSize = new QComboBox(this);
    cbFontSize->setObjectName(QStringLiteral("cbFontSize"));
    cbFontSize->setEditable(true);
    cbFontSize->setInsertPolicy(QComboBox::NoInsert);
    for (int size : kSizes)
        cbFontSize->addItem(QString::number(size));
    cbFontSize->setGeometry(S(210), S(17), S(70), S(22));
    cbBold = new QCheckBox(this);
    cbBold->setObjectName(QStringLiteral("cbBold"));
    cbBold->setGeometry(0, S(46), S(120), S(18));
    cbItalic = new QCheckBox(this);
    cbItalic->setObjectName(QStringLiteral("cbItalic"));
    cbItalic->setGeometry(S(125), S(46), S(120), S(18));
    cbUnderlined = new QCheckBox(this);
    cbUnderlined->setObjectName(QStringLiteral("cbUnderlined"));
    cbUnderlined->setGeometry(S(250), S(46), S(150), S(18));
    lbColor = new QLabel(this);
    lbColor->setGeometry(0, S(72), S(200), S(16));
    const int width = S(440);
    fColorPanel = new TColorPanel(this);
    fColorPanel->setObjectName(QStringLiteral("fColorPanel"));
    fColorPanel->SetDefaultColor(kWindowTextColor);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. In S units the label
    // covers 72 to 87, so the colour panel starts at 90 and ends before 120, above the preview at
    // 126.
    fColorPanel->setGeometry(
        lbColor->x(), lbColor->geometry().bottom() + 1 + S(2), width - S(10), S(30));
    auto *preview = new TFontPreview(this);
    preview->setGeometry(0, S(126), width - S(10), S(36));
    pnPreview = preview;
    // The children are placed by hand and not by a layout, so the frame has to state its own size
    // for the page's layout to reserve the room.
    setFixedSize(width, S(170));

    // Fires for each typed character as well as for a choice from the list, so the preview follows
    // the family while it is being typed.
    connect(cbFont, &QComboBox::currentTextChanged, this, &TOptionPagePanelFont::controlChanged);
    // Typed sizes count when the field is left or Enter pressed, so a half-typed one does not
    // come back at once.
    connect(
        cbFontSize, &QComboBox::currentIndexChanged, this, &TOptionPagePanelFont::controlChanged);
    connect(cbFontSize->lineEdit(),
            &QLineEdit::editingFinished,
            this,
            &TOptionPagePanelFont::controlChanged);
    for (QCheckBox *box : {cbBold, cbItalic, cbUnderlined})
        connect(box, &QCheckBox::toggled, this, &TOptionPagePanelFont::controlChanged);
    connect(fColorPanel, &TColorPanel::OnChange, this, &TOptionPagePanelFont::controlChanged);
    // Has to come after pnPreview is set, because Translate writes the sample text into the
    // preview.
    Translate();
}

int TOptionPagePanelFont::DefaultFontSize()
{
    // pointSize() is -1 for a font whose size was given in pixels; 9 is used then.
    const int size = QApplication::font().pointSize();
    return size > 0 ? size : 9;
}

void TOptionPagePanelFont::Initialize()
{
    // Clearing and refilling the box changes its text. Unblocked, that would reach controlChanged
    // and mark the page as changed although the user chose nothing. The text shown before is put
    // back afterwards, even if no family in the list has that name.
    const QSignalBlocker blocker(cbFont);
    const QString text = cbFont->currentText();
    cbFont->clear();
    cbFont->addItems(QFontDatabase::families());
    cbFont->setCurrentText(text);
}

void TOptionPagePanelFont::SetDefaults()
{
    const QFont font = QApplication::font();
    cbFont->setCurrentText(font.family());
    cbFontSize->setCurrentText(QString::number(DefaultFontSize()));
    cbBold->setChecked(font.bold());
    cbItalic->setChecked(font.italic());
    cbUnderlined->setChecked(font.underline());
    setFontColor(kWindowTextColor);
}

void TOptionPagePanelFont::LoadFromFiler(TTreeFilerNode &filer, bool isTheme)
{
    // Setting the controls below fires their signals; the flag keeps controlChanged from reporting
    // them to the page as edits.
    fLoading = true;
    const QFont font = QApplication::font();
    if (isTheme) {
        cbFont->setCurrentText(font.family());
        cbFontSize->setCurrentText(QString::number(DefaultFontSize()));
        cbBold->setChecked(false);
        cbItalic->setChecked(false);
        cbUnderlined->setChecked(false);
        setFontColor(kWindowTextColor);
    }
    TTreeFilerNode &node = *PanelsNode(filer);
    cbFont->setCurrentText(node.ReadString(QStringLiteral("FontName"), font.family()));
    int size = node.ReadInteger(QStringLiteral("FontSize"), DefaultFontSize());
    // A stored size of zero or less cannot be shown as a font size, so it is treated like a
    // missing one.
    if (size <= 0)
        size = DefaultFontSize();
    cbFontSize->setCurrentText(QString::number(size));
    setFontColor(node.ReadInteger(QStringLiteral("FontColor"), kWindowTextColor));
    cbBold->setChecked(node.ReadBool(QStringLiteral("FontBold"), false));
    cbItalic->setChecked(node.ReadBool(QStringLiteral("FontItalic"), false));
    cbUnderlined->setChecked(node.ReadBool(QStringLiteral("FontUnderlined"), false));
    // Cleared before the preview is refreshed once by hand, since controlChanged skipped each
    // refresh during the load.
    fLoading = false;
    UpdatePreview();
}

void TOptionPagePanelFont::SaveToFiler(TTreeFilerNode &filer, bool)
{
    // Runs first because it replaces a size text that is no positive number by the size the
    // preview has. With "abc" in the box and a preview of 12 points, 12 is written; toInt() alone
    // would give 0.
    UpdatePreview();
    TTreeFilerNode &node = *PanelsNode(filer);
    node.WriteString(QStringLiteral("FontName"), cbFont->currentText());
    node.WriteInteger(QStringLiteral("FontSize"), cbFontSize->currentText().toInt());
    node.WriteInteger(QStringLiteral("FontColor"), fColorPanel->Selected());
    node.WriteBool(QStringLiteral("FontBold"), cbBold->isChecked());
    node.WriteBool(QStringLiteral("FontItalic"), cbItalic->isChecked());
    node.WriteBool(QStringLiteral("FontUnderlined"), cbUnderlined->isChecked());
}

void TOptionPagePanelFont::setFontColor(TColor value)
{
    fColorPanel->SetSelected(value);
    // The panel reads its own new text back, which turns a system colour into its present value:
    // the list's own text colour must stay a reference to the system's.
    fColorPanel->ColorBox()->SetSelected(value);
}

void TOptionPagePanelFont::controlChanged()
{
    if (fLoading)
        return;
    UpdatePreview();
    if (Page)
        Page->Changed();
}

void TOptionPagePanelFont::UpdatePreview()
{
    // The cast holds because the constructor stores a TFontPreview in pnPreview; putting another
    // widget into that public field would break it.
    auto *preview = static_cast<TFontPreview *>(pnPreview);
    // Starts from the font the preview already has, so that the last valid size is still at hand
    // when the box holds none.
    QFont font = preview->font();
    font.setFamily(cbFont->currentText());
    bool whole = false;
    // The whole text must be a number: "12" passes, while "12pt", "0" and an empty box go to the
    // other branch.
    const int size = cbFontSize->currentText().trimmed().toInt(&whole);
    if (whole && size > 0) {
        font.setPointSize(size);
    } else {
        // Not a size: the one the preview has stays, and the list shows it again.
        const QSignalBlocker blocker(cbFontSize);
        const int current = font.pointSize() > 0 ? font.pointSize() : DefaultFontSize();
        font.setPointSize(current);
        cbFontSize->setCurrentText(QString::number(current));
    }
    font.setBold(cbBold->isChecked());
    font.setItalic(cbItalic->isChecked());
    font.setUnderline(cbUnderlined->isChecked());
    preview->setFont(font);
    preview->textColor = fColorPanel->Selected();
    preview->update();
}

void TOptionPagePanelFont::Translate()
{
    // The text ids must stay with their controls; setting the texts leaves the chosen values
    // alone, so this can run at any time after construction.
    Label1->setText(GetLangText(40431));
    Label2->setText(GetLangText(40432));
    cbBold->setText(GetLangText(40448));
    cbItalic->setText(GetLangText(40449));
    cbUnderlined->setText(GetLangText(40450));
    lbColor->setText(GetLangText(40405));
    static_cast<TFontPreview *>(pnPreview)->text = GetLangText(41309);
    pnPreview->update();
}

// ---- TOptionPanelLayoutPage

TOptionPanelLayoutPage::TOptionPanelLayoutPage(TOptionsPagesMain *owner)
    : TOptionsPagesItem(owner)
{
    setObjectName(QStringLiteral("PanelFontPage"));
    SetTab(QStringLiteral("Panel"));
    SetOrder(40);
    SetImageName(QStringLiteral("Fonts"));
    SetCaptionText(GetLangText(41257));
    SetInfoText(GetLangText(41258));
}

void TOptionPanelLayoutPage::CreateControls()
{
    TOptionsPagesItem::CreateControls();
    fFrame = new TOptionPagePanelFont(ControlPanel());
    fFrame->hide();
    ControlLayout()->addWidget(fFrame);
    // Set before Initialize, which is why Initialize has to block the signals of the font box.
    fFrame->Page = this;
    fFrame->Initialize();
}

void TOptionPanelLayoutPage::ButtonClicked(int button)
{
    // Button 1 folds the frame in or out to match OptionsState; button 2 resets the font.
    if (button == 1) {
        fFrame->setVisible(OptionsState());
    } else if (button == 2) {
        fFrame->SetDefaults();
        // Setting the size as text changes neither the list's index nor ends an edit, so no
        // connected signal need fire. The preview is refreshed and the page marked as changed by
        // hand.
        fFrame->UpdatePreview();
        Changed();
    }
}

void TOptionPanelLayoutPage::LoadFromFiler(TTreeFilerNode &filer,
                                           TOptionsPagesStoreOption storeOption)
{
    // A layout carries no font, so loading and saving both skip it; with soTheme the frame is told
    // to return to the defaults first.
    if (storeOption != soLayout)
        fFrame->LoadFromFiler(filer, storeOption == soTheme);
}

void TOptionPanelLayoutPage::SaveToFiler(TTreeFilerNode &filer,
                                         TOptionsPagesStoreOption storeOption)
{
    if (storeOption != soLayout)
        fFrame->SaveToFiler(filer, storeOption == soTheme);
}

void TOptionPanelLayoutPage::RefreshTexts()
{
    TOptionsPagesItem::RefreshTexts();
    SetCaptionText(GetLangText(41257));
    SetInfoText(GetLangText(41258));
    // The texts can be refreshed before CreateControls has made the frame.
    if (fFrame)
        fFrame->Translate();
}
