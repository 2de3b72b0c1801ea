/*
 * Builds the tab editing dialog and moves values between it and a tab. The base form lays out the
 * panel, name field and buttons; the tab form scales them, then adds the path bar and colour
 * chooser. Load fills the fields, each change of the folder text rechecks whether OK is allowed,
 * and Apply writes the result back. ChosenItem is the single source for the folder, used by both
 * the OK check and Apply.
 */
#include "panel/ttabeditorform.h"

#include "controls/aeropaint.h"
#include "controls/taeropanel.h"
#include "controls/tcolorpanel.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "foundation/ui/dpiwidgets.h"
#include "panel/tzelvobrowse.h"
#include "panel/tzelvotab.h"
#include "panel/tzelvotabs.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>

namespace {

constexpr TColor kPanelColor = 0xF5EAEA;

// The form's decoration: two overlapping tabs on a base line.
QPixmap tabPicture()
{
    QPixmap picture(48, 48);
    // A new pixmap has undefined content, so it is cleared before painting.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto tab = [&](qreal left, const QColor &fill) {
        QPainterPath path;
        path.moveTo(left, 38);
        path.cubicTo(left + 6, 38, left + 4, 14, left + 10, 14);
        path.lineTo(left + 22, 14);
        path.cubicTo(left + 28, 14, left + 26, 38, left + 32, 38);
        path.closeSubpath();
        painter.setPen(QPen(QColor(96, 112, 140), 1.2));
        painter.setBrush(fill);
        painter.drawPath(path);
    };
    // The right tab is drawn first so that the left one, spanning 2 to 34, covers its overlap from
    // 14 on.
    tab(14, QColor(200, 214, 236));
    tab(2, QColor(250, 227, 208));
    painter.setPen(QPen(QColor(96, 112, 140), 1.2));
    painter.drawLine(QPointF(1, 38.5), QPointF(47, 38.5));
    return picture;
}

QLabel *label(QWidget *parent, int left, int top)
{
    auto *result = new QLabel(parent);
    result->move(left, top);
    return result;
}

} // namespace

// Positions here are plain pixels for 96 dots per inch; the subclass constructor scales them.
// Browse stays null until the subclass makes it, hence the null tests in this class.
TCustomTabEditorForm::TCustomTabEditorForm(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowOpacity(250.0 / 255.0);
    resize(634, 218);
    Label2 = label(this, 8, 10);
    AeroPanel1 = new TAeroPanel(this);
    AeroPanel1->setGeometry(8, 30, 617, 142);
    AeroPanel1->SetAeroStyle(asGlass);
    AeroPanel1->SetAeroDirection(adTopBottom);
    AeroPanel1->SetColor(kPanelColor);
    AeroPanel1->SetDrawEdges(TDrawEdges::All());
    Image1 = label(AeroPanel1, 12, 16);
    Image1->resize(48, 48);
    Image1->setPixmap(tabPicture());
    Label1 = label(AeroPanel1, 76, 20);
    edTabName = new QLineEdit(AeroPanel1);
    edTabName->setGeometry(76, 38, 145, 21);
    lbFolder = label(AeroPanel1, 12, 81);
    btnOK = new QPushButton(this);
    btnOK->setGeometry(420, 181, 100, 25);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setGeometry(526, 181, 100, 25);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Undoes the registration made in the TTabEditorForm constructor.
TCustomTabEditorForm::~TCustomTabEditorForm()
{
    UnregisterTranslatable(this);
}

void TCustomTabEditorForm::SetCanEditCaption(bool value)
{
    fCanEditCaption = value;
    Label1->setEnabled(value);
    edTabName->setEnabled(value);
}

void TCustomTabEditorForm::SetCanEditItem(bool value)
{
    fCanEditItem = value;
    lbFolder->setVisible(value);
    if (Browse)
        Browse->setVisible(value);
    // Unscaled, Delta is 142 - 81 = 61, so the panel is 142 high with the folder row and 81
    // without. It must be resized before placeButtons, which reads its lower edge.
    AeroPanel1->resize(AeroPanel1->width(), lbFolder->y() + (value ? Delta : 0));
    placeButtons();
    updateOk();
}

void TCustomTabEditorForm::placeButtons()
{
    // QRect::bottom() is the last row inside, hence the + 1. Without the folder row, unscaled, the
    // panel ends at 111, the buttons start at 116 and the form becomes 146 high.
    const int top = AeroPanel1->geometry().bottom() + 1 + 5;
    btnOK->move(btnOK->x(), top);
    btnCancel->move(btnCancel->x(), top);
    setFixedSize(width(), btnOK->geometry().bottom() + 1 + 5);
}

// An unedited field gives a copy of the folder shown, with no check. Edited text is trimmed,
// resolved and put through Usable; empty or unusable text gives null. The caller owns the result.
std::unique_ptr<TZelvoFile> TCustomTabEditorForm::ChosenItem() const
{
    if (!Browse)
        return nullptr;
    if (!Browse->Edited()) {
        // The target shown unchanged is the one the tab or link has, usable or not.
        TZelvoFile *shown = Browse->Folder();
        return shown ? shown->Clone() : nullptr;
    }
    const QString text = Browse->Text().trimmed();
    if (text.isEmpty())
        return nullptr;
    std::unique_ptr<TZelvoFile> typed(GlobalFolders().CreateFileFromZelvoPath(text, nullptr, true));
    if (!typed || !Usable(*typed))
        return nullptr;
    return typed;
}

void TCustomTabEditorForm::showItem(const TZelvoFile *item)
{
    // The path bar is given a released copy, so the caller's item stays the caller's.
    Browse->SetFolder(item ? item->Clone().release() : nullptr, QString(), true, true);
    updateOk();
}

// With the folder field switched off its content does not matter and OK is always enabled.
void TCustomTabEditorForm::updateOk()
{
    btnOK->setEnabled(!fCanEditItem || ChosenItem() != nullptr);
}

void TCustomTabEditorForm::placeControls()
{
    if (!Browse)
        return;
    const int left = lbFolder->x();
    Browse->setGeometry(left,
                        lbFolder->geometry().bottom() + 1 + ScaleForDpi(3),
                        AeroPanel1->width() - left - ScaleForDpi(20),
                        ScaleForDpi(22));
}

void TCustomTabEditorForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeControls();
}

void TCustomTabEditorForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    placeControls();
    // Opened without an owner (from a tab): centred on the main window all the same.
    if (!parentWidget()) {
        // The active window can be null or this form itself; the form is then centred on the free
        // area of its screen.
        const QWidget *main = QApplication::activeWindow();
        const QRect area
            = main && main != this ? main->frameGeometry() : screen()->availableGeometry();
        move(area.center() - rect().center());
    }
}

TTabEditorForm::TTabEditorForm(QWidget *owner)
    : TCustomTabEditorForm(owner)
{
    // Made before the scaling so that it is scaled along with the base form's labels.
    lbColor = label(AeroPanel1, 239, 20);
    // The program's own form scaling, before the controls that are placed in scaled units.
    ScaleFormForDpi(this);
    Browse = new TZelvoBrowse(AeroPanel1);
    Browse->SetHighColor(AdjustLightness(AeroPanel1->Color(), -10));
    ColorBox = new TColorPanel(AeroPanel1);
    // Measured after scaling, since SetCanEditItem adds it to the scaled label position.
    Delta = AeroPanel1->height() - lbFolder->y();
    Browse->OnItemClick = [this](QObject *, TZelvoFile *item) {
        showItem(item);
    };
    // Covers text set by the program as well as typing, because textChanged reports both.
    connect(Browse->Editor(), &QLineEdit::textChanged, this, [this] { updateOk(); });
    RegisterTranslatable(this, true);
    placeControls();
    updateOk();
}

void TTabEditorForm::Translate()
{
    setWindowTitle(GetLangText(40732));
    Label2->setText(GetLangText(40733));
    Label1->setText(GetLangText(40735));
    lbColor->setText(GetLangText(40405));
    lbFolder->setText(GetLangText(40734));
    btnOK->setText(GetLangText(40200));
    btnCancel->setText(GetLangText(40172));
    // Label heights must fit the new texts before placeControls, which puts the fields below the
    // labels' lower edges.
    for (QLabel *each : {Label2, Label1, lbColor, lbFolder})
        each->adjustSize();
    placeControls();
}

void TTabEditorForm::SetCanEditColor(bool value)
{
    fCanEditColor = value;
    lbColor->setVisible(value);
    ColorBox->setVisible(value);
}

bool TTabEditorForm::Usable(const TZelvoFile &item) const
{
    return item.GetFileExists() && item.IsBrowsable(true);
}

void TTabEditorForm::placeControls()
{
    TCustomTabEditorForm::placeControls();
    // The name field and the colour chooser share this top edge. Unscaled, a label at 20 that is
    // 15 high gives 35 + 3 = 38.
    const int below = lbColor->geometry().bottom() + 1 + ScaleForDpi(3);
    if (ColorBox) {
        const int left = lbColor->x();
        ColorBox->setGeometry(
            left, below, AeroPanel1->width() - left - ScaleForDpi(20), ScaleForDpi(25));
    }
    edTabName->move(edTabName->x(), below);
}

void TTabEditorForm::Load(const TZelvoTab *tab)
{
    const TZelvoTabs *strip = tab->Tabs();
    ColorBox->SetSelected(tab->GetColor());
    // The user's own name is shown only on a strip that keeps such names and when the tab has one;
    // otherwise the automatic caption is shown.
    const bool user = strip && strip->UserCaptions() && !tab->UserCaption().isEmpty();
    edTabName->setText(user ? tab->UserCaption() : tab->Caption());
    // Apply reads this flag to tell a typed name from the one filled in here.
    edTabName->setModified(false);
    showItem(tab->Item());
}

// Needs Load first: the colour is written back even when its chooser is hidden, and is then the
// one Load put there. A null ChosenItem leaves the tab's folder as it is.
void TTabEditorForm::Apply(TZelvoTab *tab) const
{
    bool itemChanged = false;
    if (fCanEditItem) {
        if (std::unique_ptr<TZelvoFile> item = ChosenItem()) {
            // Compared before SetItem, while the tab still has its old folder.
            itemChanged = !tab->Item() || item->ZelvoPath() != tab->Item()->ZelvoPath();
            tab->SetItem(item.get());
        }
    }
    tab->SetColor(ColorBox->Selected());
    // A new folder names the tab unless a name was typed too.
    if (!fCanEditCaption || (itemChanged && !edTabName->isModified()))
        return;
    const QString text = edTabName->text();
    const TZelvoTabs *strip = tab->Tabs();
    // For a tab named "Work" whose automatic caption is "src", the text "src" keeps "Work", while
    // "Docs" becomes the new user name.
    if (strip && strip->UserCaptions()) {
        // Typing the automatic caption back does not drop a name the user gave.
        if (!(!tab->UserCaption().isEmpty() && text == tab->Caption()))
            tab->SetUserCaption(text);
    } else {
        tab->SetCaption(text);
    }
}

// The tab is not written to until the dialog is accepted; a null tab or Cancel returns false.
bool TTabEditorForm::Execute(TZelvoTab *tab)
{
    if (!tab)
        return false;
    Load(tab);
    if (exec() != QDialog::Accepted)
        return false;
    Apply(tab);
    return true;
}
