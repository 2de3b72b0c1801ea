#pragma once

#include "tools/tzelvobarmanager.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;

// The customisation of the bars: a tool window of the main window, not modal. While it is open
// the bar manager is in its customising mode (a click on a bar's button selects its link, links
// are dragged along, between and off the bars, commands are dragged from the lists onto them).
// Pages: Toolbars (visibility, new, rename, delete, reset, the two bar options), Commands (the
// categories and their commands), Options (hints, shortcut keys in hints, menu animation, usage
// data) and All commands (shortcut, caption and paint style of every command). Closing ends the
// mode and tells OnClosed. Main thread only.
class TZelvoBarCustomizationForm : public QDialog
{
    Q_OBJECT

public:
    TZelvoBarCustomizationForm(TZelvoBarManager *manager, QWidget *parent);
    ~TZelvoBarCustomizationForm() override;

    // The one open dialog of the manager, made when there is none; it deletes itself on close.
    static TZelvoBarCustomizationForm *Open(TZelvoBarManager *manager, QWidget *parent);
    static TZelvoBarCustomizationForm *OpenForm();

    TZelvoBarManager *Manager() const { return fManager; }
    void Translate();
    // Loads the Options page from the bar manager.
    void UpdateOptions();
    // Fills the All commands list again.
    void RefillAllCommands();
    void SelectPage(int index);

    // Seams; the defaults are the program's dialogs. A question with Yes and No.
    std::function<bool(const QString &question)> AskYesNo;
    // A line of text (the name of a bar); false when cancelled.
    std::function<bool(const QString &caption, const QString &prompt, QString &value)> AskText;
    // The links a built-in bar has in a fresh layout; nothing for a bar of the user's.
    std::function<std::optional<QList<TZelvoItemLink>>(const QString &barName)> FreshLinks;
    // After the dialog closed and the customising mode ended.
    std::function<void()> OnClosed;

    // Whether a key may become a command's shortcut: not a key that types or edits without Ctrl
    // or Alt, which the file list and every edit need.
    static bool IsAllowedShortCut(int shortCut);
    // Gives the command at the All commands row the shortcut; a shortcut another command has
    // moves after a question (the other then has none), or nothing changes. False when nothing
    // changed.
    bool ApplyShortCut(int row, int shortCut);
    // The command of an All commands row.
    TZelvoBarItem *AllCommandsItem(int row) const;
    int AllCommandsRow(const QString &itemName) const;

    // ---- Controls (named as the program's other windows name theirs).
    QTabWidget *PageControl = nullptr;
    QWidget *tsToolbars = nullptr;
    QWidget *tsItems = nullptr;
    QWidget *tsOptions = nullptr;
    QWidget *tsCommands = nullptr;
    QPushButton *BClose = nullptr;
    QPushButton *BHelp = nullptr;
    // Toolbars
    QLabel *LabelToobars = nullptr;
    QListWidget *lbBarsList = nullptr;
    QPushButton *BBarNew = nullptr;
    QPushButton *BBarRename = nullptr;
    QPushButton *BBarDelete = nullptr;
    QPushButton *BBarReset = nullptr;
    QCheckBox *cbStretch = nullptr;
    QCheckBox *cbBarLargeIcons = nullptr;
    // Commands
    QLabel *LabelCategories = nullptr;
    QLabel *LabelCommands = nullptr;
    QListWidget *lbCategories = nullptr;
    QListWidget *lbItems = nullptr;
    // Options
    QWidget *EnhancedOptionsPanel = nullptr;
    QCheckBox *CBHint1Ex = nullptr;
    QCheckBox *CBHint2Ex = nullptr;
    QLabel *LabelAnimationsEx = nullptr;
    QComboBox *ComboBoxMenuAnimationsEx = nullptr;
    QPushButton *BResetUsageData = nullptr;
    // All commands
    QListWidget *LAllCommands = nullptr;
    QLabel *lbShortcut = nullptr;
    QLineEdit *edShortCut = nullptr;
    QToolButton *TntSpeedButton1 = nullptr;
    QToolButton *TntSpeedButton2 = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *edCaption = nullptr;
    QComboBox *cbStyle = nullptr;
    QCheckBox *CBShowCommandsWithShortCut = nullptr;

    // Hides the dialog and ends the customising (whatever closes it).
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void createToolbarsPage();
    void createItemsPage();
    void createOptionsPage();
    void createCommandsPage();

    void fillBars();
    TZelvoBar *selectedBar() const;
    bool isUserBar(const TZelvoBar *bar) const;
    void barSelected();
    void barOptionClicked();
    void newBar();
    void renameBar();
    void deleteBar();
    void resetBar();

    void fillCategories();
    void fillItems();

    void allCommandsRowChanged(int row);
    void shortCutKey(QKeyEvent *event);
    void showShortCut(int shortCut);
    void applyPending();
    void finish();

    QPointer<TZelvoBarManager> fManager;
    int FAllCommandsCaptionWidth = 0;
    int FAllCommandsNameWidth = 0;
    int FAllCommandsLinksCountWidth = 0;
    int FAllCommandsShortCutWidth = 0;
    // The All commands row whose shortcut edit is pending, -1 when none.
    int fAllItemsPreviousIndex = -1;
    // The shortcut edShortCut shows.
    int fEditedShortCut = 0;
    bool fFilling = false;
    bool fClosed = false;
};
