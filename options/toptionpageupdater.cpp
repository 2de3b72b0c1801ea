/*
 * Shows three update choices as clickable coloured rows, with the program's change list below
 * them. A click on a row's panel, picture or labels arrives through an event filter, one on its
 * radio button through a signal; both end in OnUpdateClick, which sets all three buttons and
 * notifies the page. The page converts the choice to and from the integer "UpdateUserType" and
 * handles normal settings only. In wizard mode the change list is hidden.
 */
#include "options/toptionpageupdater.h"

#include "controls/aeropaint.h"
#include "foundation/languages.h"
#include "foundation/programdata.h"
#include "foundation/ttreefilernode.h"
#include "options/toptionpagecontrols.h"
#include "options/toptionspagesmain.h"
#include "platform/ansicodepage.h"

#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QVBoxLayout>

using namespace OptionPageControls;

// ---- TFrame2

TFrame2::TFrame2(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("UpdaterFrame"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel2 = addRow(QStringLiteral("Panel2"),
                    RGBColor(240, 240, 255),
                    66,
                    QStringLiteral("Updater"),
                    41268,
                    41280,
                    RadioButton3);
    // Replaces the fading style that addRow gives each row.
    Panel2->SetAeroStyle(asNone);
    AeroPanel1 = addRow(QStringLiteral("AeroPanel1"),
                        RGBColor(240, 240, 255),
                        66,
                        QStringLiteral("Updater"),
                        44903,
                        41278,
                        RadioButton2);
    AeroPanel2 = addRow(QStringLiteral("AeroPanel2"),
                        RGBColor(222, 223, 221),
                        63,
                        QStringLiteral("UpdaterBeta"),
                        44904,
                        41279,
                        RadioButton4);
    for (TAeroPanel *row : {Panel2, AeroPanel1, AeroPanel2})
        layout->addWidget(row);
    AeroPanel3 = new TAeroPanel(this);
    AeroPanel3->setObjectName(QStringLiteral("AeroPanel3"));
    AeroPanel3->SetColor(RGBColor(240, 240, 240));
    AeroPanel3->SetAeroStyle(asFadeToLight);
    auto *memoLayout = new QVBoxLayout(AeroPanel3);
    memoLayout->setContentsMargins(S(8), S(8), S(8), S(8));
    Memo1 = new QPlainTextEdit(AeroPanel3);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoLayout->addWidget(Memo1);
    // The stretch gives the change list all the height left over by the fixed rows.
    layout->addWidget(AeroPanel3, 1);
    watch(this);
    watch(AeroPanel3);
    // The design's choice until a setting says otherwise.
    RadioButton3->setChecked(true);
    Memo1->setPlainText(LoadChanges(GetProgramDataPath(QStringLiteral("Changes.txt"))));
    setMinimumSize(S(451), S(304));
    Translate();
}

// Builds one row at fixed positions and hands its button back through radio, a reference to the
// frame's member. The caller still has to add the row to the layout.
TAeroPanel *TFrame2::addRow(const QString &name,
                            TColor color,
                            int height,
                            const QString &picture,
                            int titleId,
                            int descriptionId,
                            QRadioButton *&radio)
{
    auto *row = new TAeroPanel(this);
    row->setObjectName(name);
    row->SetColor(color);
    row->SetAeroStyle(asFadeToLight);
    row->setFixedHeight(S(height));
    auto *image = new QLabel(row);
    image->setObjectName(name + QStringLiteral("Picture"));
    image->setGeometry(S(39), S(9), S(48), S(48));
    image->setPixmap(NamedIconPixmap(picture, ic48));
    auto *title = BoldLabel(row);
    title->setObjectName(name + QStringLiteral("Title"));
    title->move(S(104), S(10));
    auto *description = new QLabel(row);
    description->setObjectName(name + QStringLiteral("Description"));
    description->move(S(104), S(38));
    radio = new QRadioButton(row);
    radio->setObjectName(name + QStringLiteral("Radio"));
    // Each button is alone on its row: the click handler makes them exclusive, and must be able
    // to clear them all.
    radio->setAutoExclusive(false);
    // Centres the button vertically: at scale 1 a row of 66 gives (66 - 18) / 2 = 24.
    radio->setGeometry(S(10), (S(height) - S(18)) / 2, S(18), S(18));
    // The lambda copies the pointer, so it does not depend on the reference parameter after the
    // return. The clicked signal is not sent by setChecked, so loading a setting does not count as
    // a user's change.
    connect(radio, &QRadioButton::clicked, this, [this, radio] { OnUpdateClick(radio); });
    for (QWidget *control : {static_cast<QWidget *>(row),
                             static_cast<QWidget *>(image),
                             static_cast<QWidget *>(title),
                             static_cast<QWidget *>(description)})
        watch(control);
    // Kept so that Translate can set the texts later; the labels are still empty here.
    fTexts.append({title, description, titleId, descriptionId});
    return row;
}

void TFrame2::watch(QWidget *control)
{
    control->installEventFilter(this);
}

// Acts on the release of any mouse button and passes the event on. An ignored release can travel
// from a label to its row and be seen twice, which is harmless because the same row is chosen
// again.
bool TFrame2::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease)
        OnUpdateClick(watched);
    return QWidget::eventFilter(watched, event);
}

// The numbers do not follow the order on screen: from top to bottom the rows mean 1, 0 and 2. With
// no button checked the result is -1.
int TFrame2::GetUserType() const
{
    if (RadioButton4->isChecked())
        return 2;
    if (RadioButton2->isChecked())
        return 0;
    if (RadioButton3->isChecked())
        return 1;
    return -1;
}

// The inverse of GetUserType. Any value other than 0, 1 or 2 clears all three buttons, so a stored
// -1 comes back as no choice.
void TFrame2::SetUserType(int value)
{
    RadioButton2->setChecked(value == 0);
    RadioButton3->setChecked(value == 1);
    RadioButton4->setChecked(value == 2);
}

// Finds the row from the sender, which is either the row itself or a direct child of it, so
// controls nested deeper would not be recognised.
void TFrame2::OnUpdateClick(QObject *sender)
{
    if (fUpdating || !sender)
        return;
    QObject *parent = sender->parent();
    TAeroPanel *row = nullptr;
    for (TAeroPanel *candidate : {Panel2, AeroPanel1, AeroPanel2}) {
        if (sender == candidate || parent == candidate)
            row = candidate;
    }
    // A click beside the rows (the change list's border, the frame below them) is no choice:
    // clearing all three would switch update checks off.
    if (!row)
        return;
    fUpdating = true;
    const auto done = qScopeGuard([this] { fUpdating = false; });
    // All three are set, the clicked one included: without auto-exclusion, clicking a checked
    // button has just unchecked it, and this checks it again.
    RadioButton3->setChecked(row == Panel2);
    RadioButton2->setChecked(row == AeroPanel1);
    RadioButton4->setChecked(row == AeroPanel2);
    if (fPage)
        fPage->ChangedOnClose();
}

void TFrame2::Translate()
{
    for (const TRowTexts &texts : std::as_const(fTexts)) {
        texts.title->setText(GetLangText(texts.titleId));
        // The labels are placed by hand with no layout, so they keep their old size and would cut
        // off a longer translation.
        texts.title->adjustSize();
        texts.description->setText(GetLangText(texts.descriptionId));
        texts.description->adjustSize();
    }
}

// Reads the file as UTF-8 and falls back to the ANSI code page for the whole text if a single
// sequence is invalid, for example a lone byte E9 followed by a space. When the file cannot be
// opened, the message takes the place of the text.
QString TFrame2::LoadChanges(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Cannot load Changes.txt");
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder works lazily: storing the result as a QString runs the conversion, which must
    // happen before hasError() is asked.
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? Platform::fromAnsi(bytes) : text;
}

// ---- TOptionPageUpdater

TOptionPageUpdater::TOptionPageUpdater(TOptionsPagesMain *owner)
    : TOptionsPagesCustomItem(owner)
{
    setObjectName(QStringLiteral("UpdaterPage"));
    SetTab(QStringLiteral("Update"));
    SetOrder(20);
}

void TOptionPageUpdater::CreateControls()
{
    TOptionsPagesCustomItem::CreateControls();
    fFrame = new TFrame2(this);
    fFrame->fPage = this;
    // In the wizard the frame's minimum height is dropped, as the rows alone need 66 + 66 + 63 =
    // 195 units, and it sits at the top. Without an options owner the normal layout is used.
    if (Options() && Options()->WizardMode()) {
        fFrame->AeroPanel3->hide();
        fFrame->setMinimumSize(S(451), 0);
        PageLayout()->addWidget(fFrame, 0, Qt::AlignTop);
    } else {
        PageLayout()->addWidget(fFrame, 1);
        setMinimumHeight(fFrame->minimumHeight() + 2);
    }
}

void TOptionPageUpdater::LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption)
{
    if (storeOption != soNormal)
        return;
    // A missing value counts as 0, which selects the middle row and replaces the choice made in
    // the constructor.
    fFrame->SetUserType(filer.ReadInteger(QStringLiteral("UpdateUserType"), 0));
}

void TOptionPageUpdater::SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption)
{
    if (storeOption != soNormal)
        return;
    filer.WriteInteger(QStringLiteral("UpdateUserType"), fFrame->GetUserType());
}

void TOptionPageUpdater::RefreshTexts()
{
    TOptionsPagesCustomItem::RefreshTexts();
    if (fFrame)
        fFrame->Translate();
}
