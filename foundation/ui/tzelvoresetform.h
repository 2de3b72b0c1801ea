#pragma once

#include "foundation/itranslatable.h"
#include "foundation/safemodes.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

// The safe-mode dialog: after a start that did not get as far as the main window, or with Ctrl
// held at start, the user picks which stored state this start leaves out. OK first makes a
// backup of the configuration when asked (a new file, never over an earlier backup), then,
// when "Clear all" is checked and the backup did not fail, deletes everything in the settings
// folder but the backups (after a confirmation), and answers the chosen set; Cancel answers the
// empty set and does nothing.
//
// "Clear all" disables every other clearing box, and "Clear configuration" also "Clear tabs" and
// "Reset screen location" (the configuration holds them); a disabled box keeps its check and
// still counts. Main thread only.
class TZelvoResetForm : public QDialog, public ITranslatable
{
    Q_OBJECT

public:
    explicit TZelvoResetForm(QWidget *owner = nullptr);
    ~TZelvoResetForm() override;

    void Translate() override;

    // Shows the dialog modally and carries out the choice (see above).
    TZelvoSafeModes Execute();
    // The explanation: lang 40957 after an unfinished start, else lang 40958.
    void SetStartNotFinished(bool value);
    // The enabling rules; run by every check box and when the dialog shows.
    void cbClearConfigClick();

    // The parts, in tab order.
    QLabel *Image1 = nullptr;
    QCheckBox *cbClearConfig = nullptr;
    QLabel *lbInfo = nullptr;
    QCheckBox *cbClearTabs = nullptr;
    QCheckBox *cbResetToolbars = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QCheckBox *cbClearAll = nullptr;
    QCheckBox *cbResetScreen = nullptr;
    QCheckBox *cbClearSettings = nullptr;
    QCheckBox *cbCreateBackup = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TZelvoSafeModes ChosenModes() const;
    // Deletes every entry of the settings folder but the backups after the user confirmed it.
    void ClearSettingsFolder();

    int fInfoTextId = 40958;
};

// Shows the safe-mode dialog when startNotFinished is set or Ctrl is held at this moment
// (QGuiApplication::queryKeyboardModifiers) and stores its answer in SafeModes; otherwise
// SafeModes stays empty. Called once at start-up after the command-line language.
void ShowSafeModeOffer(bool startNotFinished);
// The same with the modifiers given.
void ShowSafeModeOffer(bool startNotFinished, Qt::KeyboardModifiers modifiers);

// The 128 x 128 picture of the dialog, drawn in code.
QPixmap SafeModePicture();
