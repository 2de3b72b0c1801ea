/*
 * Implements the options pages that have controls of their own: start-up, operations, quick
 * locate, synchronise and panel search. A page builds a frame in CreateControls, gives it a
 * pointer back to itself, and moves values between the frame and the settings tree in
 * LoadFromFiler and SaveToFiler. User input in a frame reaches the page as Changed or
 * ChangedOnClose, and most handlers first check that no load is running. CreateControls has to
 * come before loading and saving on the pages that use their frame there without a check. The
 * start-up page also keeps part of its values in a separate XML file.
 */
#include "options/toptionsettingpages.h"

#include "controls/icons/thiresicon.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taeropanel.h"
#include "controls/tsmootswitch.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/ttreefilernode.h"
#include "foundation/zelvootherinstance.h"
#include "operations/zelvooperationhooks.h"
#include "options/toptionpagecontrols.h"
#include "options/toptionspagesmain.h"
#include "panel/tzelvofavs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

using namespace OptionPageControls;

// Takes the picture from the 48 pixel icon set. A name the library does not know gives an empty
// pixmap, so the label stays blank.
QPixmap largeIcon(const QString &name)
{
    if (THiResIcon *icon = GlobalIconLibrary()->GetIcon(name, ic48))
        return QPixmap::fromImage(icon->Handle());
    return {};
}

// A stored tri-state value: 0 clear, 1 ticked, anything else grey.
Qt::CheckState triState(int value)
{
    return value == 0 ? Qt::Unchecked : value == 1 ? Qt::Checked : Qt::PartiallyChecked;
}

// The inverse of triState with grey always written as 2. A stored 7 therefore loads as grey and is
// saved as 2, while 0 and 1 come back unchanged.
int triValue(const QCheckBox *box)
{
    return box->checkState() == Qt::Unchecked ? 0 : box->checkState() == Qt::Checked ? 1 : 2;
}

// Serves as the first text of the field, as the fallback for a missing key and as the reset value.
// It is spelled the way THotKeyEdit writes a typed combination.
const QString kDefaultHotKey = QStringLiteral("Ctrl+Alt+Space");

} // namespace

// ---- start-up

TOptionsStartupFrame::TOptionsStartupFrame(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OptionsStartupFrame"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Builds one row and stores its widgets in the members passed by reference. The row must exist
    // before its switch or combo box, since these take the new panel as their parent.
    const auto row = [this, layout](TAeroPanel *&panel,
                                    QLabel *&image,
                                    QLabel *&title,
                                    QLabel *&description,
                                    const char *icon) {
        panel = new TAeroPanel(this);
        panel->SetColor(kOptionsPageColor);
        // The picture is 48 high with 8 above it, so 64 leaves another 8 below. The children are
        // placed by hand and in no layout, so the panel would not get this height from them.
        panel->setMinimumHeight(S(64));
        image = new QLabel(panel);
        image->setGeometry(S(9), S(8), S(48), S(48));
        image->setPixmap(largeIcon(QLatin1String(icon)));
        title = BoldLabel(panel);
        title->move(S(74), S(8));
        description = new QLabel(panel);
        description->setWordWrap(true);
        description->move(S(74), S(28));
        layout->addWidget(panel);
    };
    row(AeroPanel1, Image2, Label1, Label2, "Gears");
    btnEnableTray = new TSmootSwitch(AeroPanel1);
    btnEnableTray->setObjectName(QStringLiteral("btnEnableTray"));
    // The x position of 0 is provisional; resizeEvent moves the switch to the right edge.
    btnEnableTray->setGeometry(0, S(20), S(85), S(22));
    btnEnableTray->setFocusPolicy(Qt::StrongFocus);
    connect(btnEnableTray, &TSmootSwitch::OnChange, this, [this] { btnEnableTrayClick(); });
    row(AeroPanel2, Image3, Label8, Label9, "Cascade");
    cbMultipleInstances = new QComboBox(AeroPanel2);
    cbMultipleInstances->setObjectName(QStringLiteral("cbMultipleInstances"));
    cbMultipleInstances->setFont(QApplication::font());
    cbMultipleInstances->setGeometry(0, S(20), S(180), S(22));
    // activated is emitted for a choice by the user and not for setCurrentIndex, so filling in a
    // loaded value does not land in the handler.
    connect(
        cbMultipleInstances, &QComboBox::activated, this, [this] { cbMultipleInstancesClick(); });
    // Fills the combo box, so it has to come before an entry is selected; on an empty list
    // setCurrentIndex(0) would select nothing.
    Translate();
    cbMultipleInstances->setCurrentIndex(0);
}

void TOptionsStartupFrame::Translate()
{
    Label1->setText(GetLangText(43860));
    Label2->setText(GetLangText(40662));
    Label8->setText(GetLangText(40813));
    Label9->setText(GetLangText(41298));
    // The labels are in no layout, so a new text would be cut off at the old size without this.
    for (QLabel *label : {Label1, Label2, Label8, Label9})
        label->adjustSize();
    // The position in this list is the stored MultipleInstances value, 0 to 2. Reordering the
    // texts would change the meaning of saved settings.
    SetEntries(cbMultipleInstances, {GetLangText(40814), GetLangText(40663), GetLangText(40815)});
}

// The page gets the value before the change is reported, because saving writes the page's own copy
// and not the state of the switch.
void TOptionsStartupFrame::btnEnableTrayClick()
{
    if (!Page)
        return;
    Page->SetTrayIcon(btnEnableTray->Checked());
    Page->Changed();
}

// Nothing is copied to the page here: MultipleInstances reads the combo box when the settings are
// saved.
void TOptionsStartupFrame::cbMultipleInstancesClick()
{
    if (Page && !Page->IsLoading())
        Page->Changed();
}

// Keeps the two controls at the right edge and gives the descriptions the room left over. At 100 %
// scaling and a width of 700, right is 684, the switch starts at 599 and the combo box at 504. A
// description at x 74 gets 684 - 200 - 74 = 410, ends at 484 and so stays 20 clear of the combo
// box.
void TOptionsStartupFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int right = width() - S(16);
    btnEnableTray->move(right - btnEnableTray->width(), btnEnableTray->y());
    cbMultipleInstances->move(right - cbMultipleInstances->width(), cbMultipleInstances->y());
    for (QLabel *label : {Label2, Label9}) {
        // The lower bound keeps the width positive in a very narrow frame, where the subtraction
        // would go below zero.
        const int textWidth = std::max(S(40), right - S(200) - label->x());
        // The width is fixed first, so that adjustSize can change just the height to suit the
        // wrapped text.
        label->setFixedWidth(textWidth);
        label->adjustSize();
    }
}

TOptionPageStartup::TOptionPageStartup(TOptionsPagesMain *owner)
    : TOptionsPagesItem(owner)
{
    setObjectName(QStringLiteral("StartupPage"));
    SetTab(QStringLiteral("Settings"));
    SetOrder(10);
    SetImageName(StyledIconName(QStringLiteral("StartupKey"), QStringLiteral("Travel")));
    SetCaptionText(GetLangText(41181));
    SetInfoText(GetLangText(41297));
}

// This file holds the instance settings and the page's own switch; the tray setting goes into the
// normal settings tree instead.
QString TOptionPageStartup::StartupFileName()
{
    return GetSettingsFile(QStringLiteral("Startup"), QStringLiteral(".xml"));
}

void TOptionPageStartup::CreateControls()
{
    // Has to run first: ControlLayout and ControlPanel are used right after it.
    TOptionsPagesItem::CreateControls();
    // Only the top margin is kept, so the coloured rows reach the left, right and lower edges of
    // the control area.
    QMargins margins = ControlLayout()->contentsMargins();
    margins.setBottom(0);
    margins.setLeft(0);
    margins.setRight(0);
    ControlLayout()->setContentsMargins(margins);
    fFrame = new TOptionsStartupFrame(ControlPanel());
    fFrame->Page = this;
    // Shows a value that SetTrayIcon may have received before there was a frame.
    fFrame->btnEnableTray->SetChecked(fTrayIcon);
    ControlLayout()->addWidget(fFrame);
}

void TOptionPageStartup::RefreshTexts()
{
    TOptionsPagesItem::RefreshTexts();
    SetCaptionText(GetLangText(41181));
    SetInfoText(GetLangText(41297));
    // The texts can be refreshed before CreateControls has run, when there is no frame yet.
    if (fFrame)
        fFrame->Translate();
}

// The page's own switch is reported for the close of the dialog, unlike the tray switch and the
// instance list, which call Changed.
void TOptionPageStartup::ButtonClicked(int)
{
    ChangedOnClose();
}

// Works with or without a frame: the value is always stored, and the controls follow if they
// exist. Both a load and a click on the switch end up here.
void TOptionPageStartup::SetTrayIcon(bool value)
{
    fTrayIcon = value;
    if (!fFrame)
        return;
    // After a click the switch already has the value, so it is not set a second time from within
    // its own change signal.
    if (fFrame->btnEnableTray->Checked() != value)
        fFrame->btnEnableTray->SetChecked(value);
    fFrame->AeroPanel1->SetColor(value ? kOptionsPageColor : kOptionsDisabledColor);
}

// The combo box is the one place where the value is kept; without a frame the answer is 0.
int TOptionPageStartup::MultipleInstances() const
{
    return fFrame ? fFrame->cbMultipleInstances->currentIndex() : 0;
}

void TOptionPageStartup::SetMultipleInstances(int value)
{
    // Values outside 0 to 2 select the first entry, so 5 and -1 both become 0. Without a frame the
    // value is dropped, not remembered.
    if (fFrame)
        fFrame->cbMultipleInstances->setCurrentIndex(value >= 0 && value <= 2 ? value : 0);
}

void TOptionPageStartup::LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption)
{
    if (storeOption != soNormal)
        return;
    SetTrayIcon(filer.ReadBool(QStringLiteral("TrayIcon"), false));
    // Starts as an empty tree. When the file does not exist, the reads below return their
    // defaults: the first instance entry and an enabled page.
    TTreeFilerNode startup;
    const QString fileName = StartupFileName();
    if (QFileInfo::exists(fileName))
        startup.LoadFromXML(fileName);
    SetMultipleInstances(startup.ReadInteger(QStringLiteral("MultipleInstances"), 0));
    // 123 is the one value that means switched off. Any other, including the 0 of a missing key,
    // means on.
    SetSettingEnabled(startup.ReadInteger(QStringLiteral("StartingInstances"), 0) != 123);
}

void TOptionPageStartup::SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption)
{
    if (storeOption != soNormal)
        return;
    // Written before the start-up file is touched, so the tray setting is stored even when that
    // file turns out to be unreadable.
    filer.WriteBool(QStringLiteral("TrayIcon"), fTrayIcon);
    // Read afresh and changed in its two keys only: the "Starting" mark a copy that starts right
    // now has written stays, and so does whatever else the start-up code keeps there.
    WaitForStartingFlag(); // this copy's own clearing must not write over the change
    const QString fileName = StartupFileName();
    // A missing file is no error: the tree stays empty and the save creates the file with the two
    // keys. A file that exists but does not load ends the method, because saving would replace its
    // contents with these two keys alone.
    TTreeFilerNode startup;
    if (QFileInfo::exists(fileName) && !startup.LoadFromXML(fileName)) {
        qWarning("Not rewritten, unreadable: %s", qPrintable(fileName));
        return;
    }
    startup.WriteInteger(QStringLiteral("MultipleInstances"), MultipleInstances());
    // Matches the test in LoadFromFiler: 123 reads back as off, and 32, like any value but 123, as
    // on.
    startup.WriteInteger(QStringLiteral("StartingInstances"), SettingEnabled() ? 32 : 123);
    if (!startup.SaveToXML(fileName))
        qWarning("Cannot save %s", qPrintable(fileName));
}

// ---- operations

TOptionPageOperationFrame::TOptionPageOperationFrame(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OptionPageOperationFrame"));
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    // clicked comes from the user and not from setChecked. Code that sets the boxes must therefore
    // call the handler itself if the dependent fields are to follow, as LoadFromFiler does.
    const auto boldBox = [this] {
        auto *box = new QCheckBox(this);
        QFont font = box->font();
        font.setBold(true);
        box->setFont(font);
        connect(box, &QCheckBox::clicked, this, [this] { cbMaximumParallelProcessesClick(); });
        return box;
    };
    // The start value is set before the signal is connected. Later setValue calls do emit
    // valueChanged, also during a load, which is why SettingChange has to check loading().
    const auto number = [this](int start) {
        auto *field = new QSpinBox(this);
        field->setRange(0, 100);
        field->setValue(start);
        connect(field, &QSpinBox::valueChanged, this, [this] { SettingChange(); });
        return field;
    };
    cbMaximumParallelProcesses = boldBox();
    cbMaximumParallelProcesses->setObjectName(QStringLiteral("cbMaximumParallelProcesses"));
    lbMaximumParallelProcesses = new QLabel(this);
    udMaximumParallelProcesses = number(1);
    udMaximumParallelProcesses->setObjectName(QStringLiteral("edMaximumParallelProcesses"));
    cbOperationPinTime = boldBox();
    cbOperationPinTime->setObjectName(QStringLiteral("cbOperationPinTime"));
    lbOperationPinTime = new QLabel(this);
    udOperationPinTime = number(30);
    udOperationPinTime->setObjectName(QStringLiteral("edOperationPinTime"));
    Label3 = new QLabel(this);
    Label1 = new QLabel(this);
    edIgnoreFiles = new QLineEdit(QStringLiteral("Desktop.ini"), this);
    edIgnoreFiles->setObjectName(QStringLiteral("edIgnoreFiles"));
    // textEdited leaves out setText, so loading the list of files does not count as a change by
    // the user.
    connect(edIgnoreFiles, &QLineEdit::textEdited, this, [this] { SettingChange(); });
    Label2 = new QLabel(this);
    cbDefaultStateOperationBar = new QComboBox(this);
    cbDefaultStateOperationBar->setObjectName(QStringLiteral("cbDefaultStateOperationBar"));
    connect(cbDefaultStateOperationBar, &QComboBox::activated, this, [this] { SettingChange(); });
    cbNotifyCompletion = new QCheckBox(QStringLiteral("Notify on completion"), this);
    cbNotifyCompletion->setObjectName(QStringLiteral("cbNotifyCompletion"));
    // Goes through the common handler although no field depends on this box. The handler sets the
    // other fields to the state they already have and then reports the change.
    connect(cbNotifyCompletion, &QCheckBox::clicked, this, [this] {
        cbMaximumParallelProcessesClick();
    });

    int row = 0;
    grid->addWidget(cbMaximumParallelProcesses, row++, 0, 1, 3);
    grid->addWidget(lbMaximumParallelProcesses, row, 0);
    grid->addWidget(udMaximumParallelProcesses, row++, 1);
    grid->addWidget(cbOperationPinTime, row++, 0, 1, 3);
    grid->addWidget(lbOperationPinTime, row, 0);
    grid->addWidget(udOperationPinTime, row, 1);
    grid->addWidget(Label3, row++, 2);
    grid->addWidget(Label1, row++, 0, 1, 3);
    grid->addWidget(edIgnoreFiles, row++, 0, 1, 3);
    grid->addWidget(Label2, row, 0);
    grid->addWidget(cbDefaultStateOperationBar, row++, 1, 1, 2);
    grid->addWidget(cbNotifyCompletion, row++, 0, 1, 3);
    // Column 3 holds no widget and takes the spare width, which keeps the fields next to their
    // labels.
    grid->setColumnStretch(3, 1);
    // Fills the combo box first, so that entry 1 exists when it is selected below.
    Translate();
    cbDefaultStateOperationBar->setCurrentIndex(1);
    cbMaximumParallelProcesses->setChecked(true);
    cbOperationPinTime->setChecked(true);
    cbNotifyCompletion->setChecked(true);
}

// A frame without a page counts as loading. This silences the handlers until the page has set its
// pointer.
bool TOptionPageOperationFrame::loading() const
{
    return !Page || Page->IsLoading();
}

void TOptionPageOperationFrame::Translate()
{
    cbMaximumParallelProcesses->setText(GetLangText(40424));
    lbMaximumParallelProcesses->setText(GetLangText(40420));
    cbOperationPinTime->setText(GetLangText(40425));
    lbOperationPinTime->setText(GetLangText(40421));
    Label3->setText(GetLangText(41388));
    Label1->setText(GetLangText(40422));
    Label2->setText(GetLangText(40423));
    SetEntries(cbDefaultStateOperationBar, {GetLangText(40427), GetLangText(40428)});
}

// Enables each number with its label only while the box above it is ticked, then reports a change.
// LoadFromFiler also calls it to bring the fields into line; the report is then held back by
// loading().
void TOptionPageOperationFrame::cbMaximumParallelProcessesClick()
{
    const bool parallel = cbMaximumParallelProcesses->isChecked();
    lbMaximumParallelProcesses->setEnabled(parallel);
    udMaximumParallelProcesses->setEnabled(parallel);
    const bool pin = cbOperationPinTime->isChecked();
    lbOperationPinTime->setEnabled(pin);
    udOperationPinTime->setEnabled(pin);
    SettingChange();
}

void TOptionPageOperationFrame::SettingChange()
{
    if (!loading())
        Page->ChangedOnClose();
}

// One integer stores both a box and its number: a negative value means unticked, zero or more
// means ticked with that number.
void TOptionPageOperationFrame::LoadFromFiler(TTreeFilerNode &filer)
{
    const auto load = [&filer](const char *key, int def, QCheckBox *box, QSpinBox *field) {
        const int value = filer.ReadInteger(QLatin1String(key), def);
        // A stored -1 clears the box and leaves the number field as it was. A stored 150 ticks the
        // box, and the field's range of 0 to 100 turns it into 100. 0 is a valid number, not a
        // sign for off.
        box->setChecked(value >= 0);
        if (value >= 0)
            field->setValue(value);
    };
    load("MaximumParallelProcesses", 1, cbMaximumParallelProcesses, udMaximumParallelProcesses);
    load("OperationPinTime", 20, cbOperationPinTime, udOperationPinTime);
    // setChecked emits no clicked signal, so the fields would keep their old enabled state without
    // this call.
    cbMaximumParallelProcessesClick();
    edIgnoreFiles->setText(
        filer.ReadString(QStringLiteral("IgnoreFiles"), QStringLiteral("Desktop.ini")));
    int state = filer.ReadInteger(QStringLiteral("OperationBarDefaultState"), 1);
    // The list has just the entries 0 and 1; a value outside them selects entry 1, which is also
    // the default.
    if (state < 0 || state > 1)
        state = 1;
    cbDefaultStateOperationBar->setCurrentIndex(state);
    cbNotifyCompletion->setChecked(
        filer.ReadBool(QStringLiteral("OperationNotifyCompletion"), true));
}

void TOptionPageOperationFrame::SaveToFiler(TTreeFilerNode &filer)
{
    // An unticked box is written as -1 and the number beside it is not stored, so it does not
    // survive a save and a fresh load.
    filer.WriteInteger(QStringLiteral("MaximumParallelProcesses"),
                       cbMaximumParallelProcesses->isChecked() ? udMaximumParallelProcesses->value()
                                                               : -1);
    filer.WriteInteger(QStringLiteral("OperationPinTime"),
                       cbOperationPinTime->isChecked() ? udOperationPinTime->value() : -1);
    filer.WriteString(QStringLiteral("IgnoreFiles"), edIgnoreFiles->text());
    filer.WriteInteger(QStringLiteral("OperationBarDefaultState"),
                       cbDefaultStateOperationBar->currentIndex());
    filer.WriteBool(QStringLiteral("OperationNotifyCompletion"), cbNotifyCompletion->isChecked());
}

TOptionPagesOperation::TOptionPagesOperation(TOptionsPagesMain *owner)
    : TOptionsPagesItem(owner)
{
    setObjectName(QStringLiteral("OperationPage"));
    SetTab(QStringLiteral("Settings|x"));
    SetOrder(400);
    SetImageName(StyledIconName(QStringLiteral("Fortress"), QStringLiteral("Tools")));
    SetCaptionText(GetLangText(43861));
    SetInfoText(GetLangText(41256));
}

void TOptionPagesOperation::CreateControls()
{
    TOptionsPagesItem::CreateControls();
    fFrame = new TOptionPageOperationFrame(ControlPanel());
    // The settings stay folded away until the Options button is used.
    fFrame->hide();
    fFrame->Page = this;
    ControlLayout()->addWidget(fFrame);
}

void TOptionPagesOperation::ButtonClicked(int)
{
    // Visibility is taken from OptionsState and not toggled here, so frame and button cannot drift
    // apart. The button number does not matter.
    fFrame->setVisible(OptionsState());
}

void TOptionPagesOperation::RefreshTexts()
{
    TOptionsPagesItem::RefreshTexts();
    SetCaptionText(GetLangText(43861));
    SetInfoText(GetLangText(41256));
    if (fFrame)
        fFrame->Translate();
}

void TOptionPagesOperation::LoadFromFiler(TTreeFilerNode &filer,
                                          TOptionsPagesStoreOption storeOption)
{
    // Needs the frame, so CreateControls must have run. Other store options leave the controls
    // alone.
    if (storeOption == soNormal)
        fFrame->LoadFromFiler(filer);
}

void TOptionPagesOperation::SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption)
{
    if (storeOption == soNormal)
        fFrame->SaveToFiler(filer);
}

// ---- pages with a frame and Reset

TOptionPageFrameItem::TOptionPageFrameItem(TOptionsPagesMain *owner)
    : TOptionsPagesItem(owner)
{
    // Pages derived from this class set no tab themselves and appear on this one.
    SetTab(QStringLiteral("Settings"));
}

// To be called from a derived CreateControls, after the base version has made the layout. The
// frame starts hidden, and ButtonClicked needs the pointer stored here.
void TOptionPageFrameItem::SetFrame(QWidget *frame)
{
    fFrameWidget = frame;
    frame->hide();
    ControlLayout()->addWidget(frame);
}

// Button 1 shows or hides the frame, button 2 restores the defaults; other numbers do nothing.
void TOptionPageFrameItem::ButtonClicked(int button)
{
    if (button == 1) {
        fFrameWidget->setVisible(OptionsState());
    } else if (button == 2) {
        // The reset comes before the report. ResetDefaults sets the controls by code, which does
        // not trigger the frames' user signals, so the change has to be reported explicitly.
        ResetDefaults();
        ChangedOnClose();
    }
}

// ---- quick locate

THotKeyEdit::THotKeyEdit(QWidget *parent)
    : QLineEdit(parent)
{}

bool THotKeyEdit::event(QEvent *event)
{
    // Claimed before any shortcut sees it: the combination is the field's text to type.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Shift alone is not claimed, since it belongs to ordinary typing. Accepting the event
        // makes Qt deliver the combination as a normal key press, which keyPressEvent then turns
        // into text.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

// Writes a pressed combination into the field as text, replacing what was there. Keys without
// Ctrl, Alt or Meta are edited as usual, so a shortcut can also be typed letter by letter. Editing
// combinations are captured too: Ctrl+V puts "Ctrl+V" into the field and does not paste.
void THotKeyEdit::keyPressEvent(QKeyEvent *event)
{
    // Shift is left out of the test but not out of the result: Shift+K just types a K, while
    // Ctrl+Shift+K becomes "Ctrl+Shift+K".
    const Qt::KeyboardModifiers modifiers
        = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = event->key();
    // While a combination is being pressed, the modifier arrives first as a key of its own. It
    // must not overwrite the field before the main key follows.
    const bool modifierOnly = key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Shift
                              || key == Qt::Key_Meta || key == Qt::Key_AltGr;
    if (modifiers && !modifierOnly) {
        // The same spelling the hot key's parser reads: "Ctrl+Alt+K".
        setText(QKeySequence(event->keyCombination()).toString(QKeySequence::PortableText));
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

TFramePanelQuickLocate::TFramePanelQuickLocate(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FramePanelQuickLocate"));
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    edShortCut = new THotKeyEdit(this);
    edShortCut->setObjectName(QStringLiteral("edShortCut"));
    edShortCut->setText(kDefaultHotKey);
    btnSet = new QPushButton(QStringLiteral("Set"), this);
    btnSet->setObjectName(QStringLiteral("btnSet"));
    btnCleanUp = new QPushButton(QStringLiteral("Cleanup"), this);
    btnCleanUp->setObjectName(QStringLiteral("btnCleanUp"));
    Label2 = new QLabel(
        QStringLiteral(
            "Type the shortcut. Use 'Ctrl', 'Alt', 'Shift' as modifiers, such as 'Alt+F1'"),
        this);
    Label2->setWordWrap(true);
    layout->addWidget(edShortCut, 0, 0);
    layout->addWidget(btnSet, 0, 1);
    layout->addWidget(btnCleanUp, 0, 2);
    layout->addWidget(Label2, 1, 0, 1, 4);
    // The empty fourth column takes the spare width, so the buttons stay beside the field.
    layout->setColumnStretch(3, 1);
    edShortCut->setMinimumWidth(S(180));
    connect(btnSet, &QPushButton::clicked, this, [this] { btnSetClick(); });
    connect(btnCleanUp, &QPushButton::clicked, this, [this] { btnCleanUpClick(); });
}

// Typing in the field changes nothing by itself; the text becomes the page's hot key only here,
// once it has been registered. Spaces around it are dropped. An empty text and an absent hook lead
// to the same failure message as a refused key, and the page keeps its former key.
void TFramePanelQuickLocate::btnSetClick()
{
    const QString key = edShortCut->text().trimmed();
    const auto &registerKey = OptionsHooks().RegisterQuickLocateKey;
    // A key that cannot be registered is neither kept nor saved: the previous one still works.
    if (!key.isEmpty() && registerKey && registerKey(key)) {
        MessageDlgViaHook(QStringLiteral("Registration of hot key is successful"),
                          TMsgDlgType::mtInformation,
                          {mbOK},
                          0);
        if (Page) {
            Page->SetHotKey(key);
            Page->ChangedOnClose();
        }
    } else {
        MessageDlgViaHook(
            QStringLiteral("Registration of hot key failed"), TMsgDlgType::mtError, {mbOK}, 0);
    }
}

void TFramePanelQuickLocate::btnCleanUpClick()
{
    // Any answer but Yes, closing the question included, leaves the index untouched.
    if (MessageDlgViaHook(QStringLiteral("This will clean up the quick locate index by removing "
                                         "non-existing items. Continue?"),
                          TMsgDlgType::mtConfirmation,
                          {mbYes, mbNo},
                          0)
        != mrYes)
        return;
    // Bounded: a volume that does not answer is probed once, then quickly.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Works directly on the shared list and reports no change to the page, as no option is
    // altered.
    GlobalFavs().CleanUp();
    // Override cursors are stacked, so each one set needs exactly one restore.
    QApplication::restoreOverrideCursor();
}

TOptionPageQuickLocate::TOptionPageQuickLocate(TOptionsPagesMain *owner)
    : TOptionPageFrameItem(owner)
{
    setObjectName(QStringLiteral("QuickLocatePage"));
    SetOrder(40);
    SetImageName(QStringLiteral("QuickAccess"));
    SetCaptionText(QStringLiteral("Quick Access options"));
    SetInfoText(QStringLiteral("Sets the quick access default settings, such as the hot key"));
    fHotKey = kDefaultHotKey;
}

void TOptionPageQuickLocate::CreateControls()
{
    TOptionPageFrameItem::CreateControls();
    fFrame = new TFramePanelQuickLocate(ControlPanel());
    fFrame->Page = this;
    // Replaces the frame's built-in text with the page's key, which is the value that will be
    // saved.
    fFrame->edShortCut->setText(fHotKey);
    SetFrame(fFrame);
}

void TOptionPageQuickLocate::RefreshTexts()
{
    TOptionPageFrameItem::RefreshTexts();
    SetCaptionText(QStringLiteral("Quick access options"));
    SetInfoText(QStringLiteral("Sets the access locate options"));
}

void TOptionPageQuickLocate::LoadFromFiler(TTreeFilerNode &filer,
                                           TOptionsPagesStoreOption storeOption)
{
    if (storeOption != soNormal)
        return;
    // Loading just takes over and shows the key; it does not register it. A missing entry gives
    // the default key.
    fHotKey = filer.ReadString(QStringLiteral("QuickLocateHotKey"), kDefaultHotKey);
    fFrame->edShortCut->setText(fHotKey);
}

// Saves the page's key and not the text in the field, so a text that was typed but never set is
// not stored.
void TOptionPageQuickLocate::SaveToFiler(TTreeFilerNode &filer,
                                         TOptionsPagesStoreOption storeOption)
{
    if (storeOption == soNormal)
        filer.WriteString(QStringLiteral("QuickLocateHotKey"), fHotKey);
}

void TOptionPageQuickLocate::ResetDefaults()
{
    // Key and field are changed together, since saving reads the one and the user sees the other.
    fHotKey = kDefaultHotKey;
    fFrame->edShortCut->setText(fHotKey);
}

// ---- synchronise

TFrameSync::TFrameSync(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FrameSync"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    cbSyncMode = new QComboBox(this);
    cbSyncMode->setObjectName(QStringLiteral("cbSyncMode"));
    cbSyncMode->setMaximumWidth(S(260));
    layout->addWidget(cbSyncMode);
    connect(cbSyncMode, &QComboBox::activated, this, [this] {
        if (Page && !Page->IsLoading())
            Page->ChangedOnClose();
    });
    // The loop runs over the addresses of the members, so that each new box is stored in its own
    // member.
    for (QCheckBox **box : {&cbMatching, &cbSkipEmptyFolders, &cbUseFastCopy}) {
        *box = new QCheckBox(this);
        (*box)->setTristate(true);
        (*box)->setCheckState(Qt::PartiallyChecked);
        layout->addWidget(*box);
        // The lambda outlives the loop, so it captures this copy of the box pointer by value.
        QCheckBox *clicked = *box;
        // A click counts as a change only if the box has the focus and no load is running. Setting
        // the state by code emits no clicked signal at all.
        connect(clicked, &QCheckBox::clicked, this, [this, clicked] {
            if (Page && !Page->IsLoading() && clicked->hasFocus())
                Page->ChangedOnClose();
        });
    }
    cbMatching->setObjectName(QStringLiteral("cbMatching"));
    cbSkipEmptyFolders->setObjectName(QStringLiteral("cbSkipEmptyFolders"));
    cbUseFastCopy->setObjectName(QStringLiteral("cbUseFastCopy"));
    Translate();
    cbSyncMode->setCurrentIndex(0);
}

// The order of the entries is part of the stored format: the entry's position less 1 is the
// DefaultOption value.
void TFrameSync::Translate()
{
    cbMatching->setText(GetLangText(41040));
    cbSkipEmptyFolders->setText(GetLangText(41039));
    cbUseFastCopy->setText(GetLangText(41073));
    // The selection stays: a translation must not change what the next save stores.
    SetEntries(cbSyncMode,
               {GetLangText(41371),
                GetLangText(41041),
                GetLangText(41042),
                GetLangText(41043),
                GetLangText(41044),
                GetLangText(41045)});
}

// The tab comes from the base class; the values live in the frame's controls alone, with no copy
// in the page.
TOptionPageSync::TOptionPageSync(TOptionsPagesMain *owner)
    : TOptionPageFrameItem(owner)
{
    setObjectName(QStringLiteral("SyncPage"));
    SetOrder(50);
    SetImageName(QStringLiteral("Refresh"));
    SetCaptionText(QStringLiteral("Synchronize options"));
    SetInfoText(QStringLiteral("Sets the default synchronize settings"));
}

void TOptionPageSync::CreateControls()
{
    TOptionPageFrameItem::CreateControls();
    fFrame = new TFrameSync(ControlPanel());
    // Set before the frame is shown, because its handlers report nothing without a page.
    fFrame->Page = this;
    SetFrame(fFrame);
}

void TOptionPageSync::RefreshTexts()
{
    TOptionPageFrameItem::RefreshTexts();
    SetCaptionText(QStringLiteral("Synchronize options"));
    SetInfoText(QStringLiteral("Sets the default synchronize settings"));
    if (fFrame)
        fFrame->Translate();
}

void TOptionPageSync::LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption)
{
    if (storeOption != soNormal)
        return;
    TTreeFilerNode *node = filer.GetNodeByName(QStringLiteral("Synchronize"));
    // The stored values start at -1 and the list at 0, hence the shift by one: -1 selects entry 0
    // and 4 selects entry 5. Values beyond that range, such as 7, select entry 0.
    const int option = node->ReadInteger(QStringLiteral("DefaultOption"), -1);
    fFrame->cbSyncMode->setCurrentIndex(option >= -1 && option <= 4 ? option + 1 : 0);
    // A missing key reads as 2 and shows grey, the same state that the constructor and
    // ResetDefaults give.
    fFrame->cbMatching->setCheckState(triState(node->ReadInteger(QStringLiteral("Matching"), 2)));
    fFrame->cbSkipEmptyFolders->setCheckState(
        triState(node->ReadInteger(QStringLiteral("SkipEmptyFolders"), 2)));
    fFrame->cbUseFastCopy->setCheckState(
        triState(node->ReadInteger(QStringLiteral("UseFastCopy"), 2)));
}

void TOptionPageSync::SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption)
{
    if (storeOption != soNormal)
        return;
    TTreeFilerNode *node = filer.GetNodeByName(QStringLiteral("Synchronize"));
    // Undoes the shift made in loading: entry 3 is stored as 2, and the first entry as -1.
    node->WriteInteger(QStringLiteral("DefaultOption"), fFrame->cbSyncMode->currentIndex() - 1);
    node->WriteInteger(QStringLiteral("Matching"), triValue(fFrame->cbMatching));
    node->WriteInteger(QStringLiteral("SkipEmptyFolders"), triValue(fFrame->cbSkipEmptyFolders));
    node->WriteInteger(QStringLiteral("UseFastCopy"), triValue(fFrame->cbUseFastCopy));
}

// Gives the state that loading an empty node would give: entry 0, stored as -1, and three grey
// boxes, stored as 2. Reporting the change is left to ButtonClicked.
void TOptionPageSync::ResetDefaults()
{
    fFrame->cbSyncMode->setCurrentIndex(0);
    for (QCheckBox *box : {fFrame->cbMatching, fFrame->cbSkipEmptyFolders, fFrame->cbUseFastCopy})
        box->setCheckState(Qt::PartiallyChecked);
}

// ---- panel search

TFramePanelSearch::TFramePanelSearch(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FramePanelSearch"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    cbDefaultMode = new QComboBox(this);
    cbDefaultMode->setObjectName(QStringLiteral("cbDefaultMode"));
    // The position is the stored DefaultMode: 0 for the first part of the name, 1 for any part.
    cbDefaultMode->addItems({QStringLiteral("Search first part of filename"),
                             QStringLiteral("Search any part of filename")});
    cbDefaultMode->setMaximumWidth(S(260));
    cbRequireEnter = new QCheckBox(QStringLiteral("Require enter to exit search mode"), this);
    cbRequireEnter->setObjectName(QStringLiteral("cbRequireEnter"));
    cbRequireEnter->setChecked(true);
    layout->addWidget(cbDefaultMode);
    layout->addWidget(cbRequireEnter);
    connect(cbDefaultMode, &QComboBox::activated, this, [this] {
        if (Page && !Page->IsLoading())
            Page->ChangedOnClose();
    });
    // As on the synchronise frame, a click on the box must come with the focus to be reported; the
    // combo box above needs no such test.
    connect(cbRequireEnter, &QCheckBox::clicked, this, [this] {
        if (Page && !Page->IsLoading() && cbRequireEnter->hasFocus())
            Page->ChangedOnClose();
    });
}

TOptionPagePanelSearch::TOptionPagePanelSearch(TOptionsPagesMain *owner)
    : TOptionPageFrameItem(owner)
{
    setObjectName(QStringLiteral("PanelSearchPage"));
    SetOrder(40);
    SetImageName(QStringLiteral("FindText"));
    SetCaptionText(QStringLiteral("Panel search options"));
    SetInfoText(QStringLiteral("Sets the panel search default settings"));
}

void TOptionPagePanelSearch::CreateControls()
{
    TOptionPageFrameItem::CreateControls();
    fFrame = new TFramePanelSearch(ControlPanel());
    fFrame->Page = this;
    // Hides the frame and registers it with the base class, whose ButtonClicked shows it again.
    SetFrame(fFrame);
}

void TOptionPagePanelSearch::LoadFromFiler(TTreeFilerNode &filer,
                                           TOptionsPagesStoreOption storeOption)
{
    if (storeOption != soNormal)
        return;
    // The keys are kept under a child node of their own, apart from the top-level settings.
    TTreeFilerNode *node = filer.GetNodeByName(QStringLiteral("PanelSearch"));
    fFrame->cbRequireEnter->setChecked(node->ReadBool(QStringLiteral("RequireEnter"), true));
    const int mode = node->ReadInteger(QStringLiteral("DefaultMode"), 0);
    // Only a stored 1 selects the second entry; any other number falls back to the first.
    fFrame->cbDefaultMode->setCurrentIndex(mode == 1 ? 1 : 0);
}

void TOptionPagePanelSearch::SaveToFiler(TTreeFilerNode &filer,
                                         TOptionsPagesStoreOption storeOption)
{
    if (storeOption != soNormal)
        return;
    TTreeFilerNode *node = filer.GetNodeByName(QStringLiteral("PanelSearch"));
    node->WriteBool(QStringLiteral("RequireEnter"), fFrame->cbRequireEnter->isChecked());
    // Writes 0 or 1, the two positions that loading understands.
    node->WriteInteger(QStringLiteral("DefaultMode"), fFrame->cbDefaultMode->currentIndex());
}

// The same values that loading uses for missing keys; the two places have to be changed together.
void TOptionPagePanelSearch::ResetDefaults()
{
    fFrame->cbRequireEnter->setChecked(true);
    fFrame->cbDefaultMode->setCurrentIndex(0);
}
