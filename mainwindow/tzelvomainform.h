#pragma once

#include "foundation/itranslatable.h"
#include "foundation/ttreefilernode.h"
#include "mainwindow/tcpuusage.h"
#include "platform/desktopbus.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

class QFrame;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class TZelvoContainers;
class TZelvoStatusBar;
enum TZelvoSystemMessageType : uint8_t;
class TMySplitter;
class TZelvoClientPanel;
class TZelvoDriveToolbar;
class TZelvoFile;
class TZelvoHistory;
class TZelvoListView;
class TZelvoMainCommands;
class TZelvoPanel;
class TZelvoPanels;
class TZelvoTab;
class TZelvoTabs;
class TAeroButton;
class TAeroPanel;
class TUpdate;
struct TZelvoHandOver;

// The folders the two panels start in, as the program's parameters name them (bytes, so that a
// name that is not UTF-8 still opens). Empty: the home folder.
struct TZelvoStartFolders
{
    QByteArray Left;
    // A file of Left to focus there; empty for none.
    QByteArray LeftFocus;
    QByteArray Right;
    // "/ELEVATE": the two folders of an elevated restart.
    bool Elevated = false;
};

// The program's one main window. Creating it loads "Zelvo.xml" and "Settings.xml" (honouring
// the safe-mode choice), hands the settings to the modules, builds the default panel set with
// the splitter between its panels and the strip of panel-set tabs above them, restores the state
// and clears the "Starting" mark; it takes command lines handed over by later copies, restarts
// the program elevated when asked, and saves its state and settings when it closes.
//
// The panels belong to the program's panel collection (GlobalPanels); the window places the shown
// pair (ClientPanelLayout), reacts to the collection's events and keeps each set's tab caption
// equal to the folder of the set's active panel. State nodes of services that are not part of
// the program yet ("DisplayDragThroughHint", ...; "Viewers" and "SearchHistory" while no module
// reads them) are written back as they were read. With the search store, the window loads its
// defaults, keeps its query history in "SearchHistory", stops running searches at close and
// writes "Search.xml" with the state. The viewers come in through the command services
// (AttachViewers and its neighbours): their windows are closed before the state is saved. Main
// thread only.
class TZelvoMainForm : public QMainWindow, public ITranslatable
{
    Q_OBJECT

public:
    // "ZelvoVersion" written into "Zelvo.xml"; an older state means a first start.
    static constexpr int StateVersion = 7;
    static const QString DefaultPanelSet;

    explicit TZelvoMainForm(const TZelvoStartFolders &start = {}, QWidget *parent = nullptr);
    ~TZelvoMainForm() override;

    // The start folders of the program's parameters (without the program itself): "/ELEVATE" as
    // the first of three parameters names the left and right folders; otherwise the first
    // parameter that is not a "/lang:" option names the left one: a folder, or a file, whose
    // folder opens with the file focused. A relative path is taken in workingFolder; a path that
    // does not exist is left out (the home folder then).
    static TZelvoStartFolders StartFolders(const QList<QByteArray> &params,
                                           const QByteArray &workingFolder);

    // The panels of the shown set, left (0) and right (1), their lists and histories.
    TZelvoPanel *Panel(int side) const;
    TZelvoListView *List(int side) const;
    TZelvoHistory *History(int side) const;
    // The active panel of the shown set and its list.
    TZelvoPanel *ActivePanel() const;
    TZelvoListView *ActiveList() const;

    TZelvoPanels *Panels() const;
    // The commands: the bar manager's items, bars and menus.
    TZelvoMainCommands *Commands() const { return fCommands; }
    TZelvoTabs *StateTabs() const { return fStateTabs; }
    TMySplitter *Splitter() const { return fSplitter; }
    TZelvoClientPanel *ClientPanel() const { return fClientPanel; }
    QFrame *Shape1() const { return fShape1; }

    // Reads the window's options and hands the options tree to every module that reads options;
    // runs at start-up and whenever the options are applied.
    void LoadSettings(TTreeFilerNode &settings);
    void ReadFromFiler(TTreeFilerNode &state);
    void WriteToFiler(TTreeFilerNode &state);
    // The colour table onto the window's own parts.
    void ApplyConfig();
    // Writes "Zelvo.xml" and "Settings.xml" into the settings folder, each whole or not at all;
    // a file that was damaged at start is not written. What fails is told to the user; false
    // then.
    bool SaveState();
    // The options were applied: read them again and save; false when a file was not written.
    bool ApplyOptions();
    // A page replaced the configuration files: the state, the settings, the toolbar files and
    // the tab links are read again; a file that does not load leaves what is in effect.
    void ReloadConfiguration();
    // After the first start's reveal the wizard, on later starts the offer of the system's theme.
    void StartupOptions(bool firstStart);
    void Translate() override;

    // True when the state read at start had no "ZelvoVersion" of 7 or more.
    bool StartForFirstTime() const { return fStartForFirstTime; }
    // The painting theme read from "AeroTheme".
    int AeroTheme() const { return fAeroTheme; }
    // The window style at once: the program-wide painting theme, the bars and the window repaint.
    void SetWindowStyle(int style);
    // Registers the quick-access hot key; when it cannot be registered the key registered before
    // is registered again and false is answered.
    bool SetQuickLocateKey(const QString &hotKey);
    bool TrayIconMode() const { return fTrayIconMode; }
    void SetTrayIconMode(bool value);
    // A close must really close, also in tray mode.
    void SetMustExit(bool value) { fMustExit = value; }
    // A logout or kill: questions and dialogs waiting in their own loops are dismissed as Escape
    // would (else the process outlives its window until someone answers them), then the window
    // closes for good, also in tray mode. Unsaved pages still ask.
    void CloseForTermination();
    bool Elevating() const { return fElevating; }

    // ---- Panel sets and layout

    // Places the shown pair, the splitter and the top line in the client area.
    void ClientPanelAlignPosition();
    // A new pair of panels for the set name, taking the bounds and the active side of the shown
    // pair, and shows it.
    void NewPanelSet(const QString &name);
    // The folder of the set's active panel onto the set's tab, unless the user named the tab.
    void UpdateStateTabs(TZelvoPanel *panel);
    // The extra entries of a panel's drive toolbar and drive choosers: the FTP sites folder, when
    // that module gave its item (SetFTPFolderItemHook).
    std::unique_ptr<TZelvoFile>
    GetCustomDrive(QObject *sender, int idx, QString &caption, int &helpTag);
    // Restarts the program with administrator rights through pkexec, both panels' folders
    // handed over; a refused or impossible restart leaves this one running with its state
    // saved. The question first (ElevationRequest, text 41282), unless the user is root.
    void RestartElevated();
    void ElevationRequest();

    // The FTP sites folder's item, set by that module; unset, the drive toolbars show none.
    static void SetFTPFolderItemHook(std::function<std::unique_ptr<TZelvoFile>()> hook);

    // ---- Messages, timers, status bar and tray (tzelvomainformservices.cpp)

    TZelvoStatusBar *ZelvoStatusBar() const { return fStatusBar; }
    // Status panel 2: text 40001 with the file items in existence, the window's monitor and the
    // storages' locks, then the start-up time in seconds with two decimals; " - Administrator"
    // when the program runs as root.
    static QString
    StatusText(int fileItems, int monitor, int storageLocks, double startupSeconds, bool admin);
    // A text put after panel 2's text until the program ends (the shares that could not be
    // reconnected at start).
    void AddStatusNotice(const QString &text);
    QStringList StatusNotices() const { return fStatusNotices; }
    // The change hub's completion texts and queries: a balloon while the window is minimized or
    // not in front, and the launcher's mark for a query, for five seconds.
    void ShowSystemMessage(const QString &messageStr, TZelvoSystemMessageType messageType);
    // The quick-locate hot key: quick access in the active panel, the window brought forward.
    void RunDialogHook();
    // Restores the window from the tray or the task bar and brings it to the front.
    void TrayIcon1Click();
    // Seconds the launcher's mark still stays.
    int CompleteIconSecondCount() const { return fCompleteIconSecondCount; }
    Platform::TLauncherEntry *LauncherEntry() const { return fLauncher.get(); }
    // Milliseconds from the window's creation to its first reveal; -1 before.
    qint64 StartupDuration() const { return fStartupDuration; }
    QSystemTrayIcon *TrayIcon() const { return fTrayIcon; }

    // A right click on a bar or a dock: the bars' visibility and the customisation.
    QMenu *createPopupMenu() override;

    // ---- Update check (tzelvomainformupdate.cpp)
    // The checker, from the first idle moment after the reveal on; null before.
    TUpdate *Update() const { return fUpdate; }
    // The update bar under the tabs: its caption tells of a newer version.
    TAeroPanel *UpdateBar() const { return fUpdateBar; }
    TAeroButton *InstallUpdateButton() const { return fInstallUpdate; }
    TAeroButton *UpdateInfoButton() const { return fUpdateInfo; }
    // The check: timed (at the first idle moment) it shows only news; else (after the user type
    // changed) it always answers.
    void UpdateTimer(bool timed);
    // "Check for updates": always answers, with details.
    void btnUpdateClick();
    void btnInstallUpdateClick();
    void UpdateAvailable(QObject *sender,
                         const QString &info,
                         const QString &hintText,
                         bool &openDialog);

Q_SIGNALS:
    // The window is on screen and its start is over (never under ZELVO_QUIT_AFTER_SHOW): work
    // that would only slow the start may begin.
    void Revealed();
    // An elevated restart did not happen (refused, failed, no pkexec): this copy goes on.
    void ElevationCancelled();
    // A balloon was shown (in the tray, or as a desktop notification without one).
    void BalloonShown(const QString &title, const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // ---- tzelvomainformservices.cpp
    void createServices();
    void destroyServices();
    void BlendTimer();
    void TrayIconDisablerTimer();
    void applicationStateChanged(Qt::ApplicationState state);
    void showBalloon(const QString &title, const QString &text);
    QSystemTrayIcon *ensureTrayIcon();
    void updateStatusText();

    // ---- tzelvomainformsets.cpp
    void CreatePanels();
    void createStateTabs();
    void connectPanelEvents();
    void disconnectPanelEvents();
    void PanelCreate(TZelvoPanel *panel);
    void PanelLoad(TZelvoPanel *panel, TTreeFilerNode &node);
    void PanelQuerySave(TZelvoPanel *panel, bool &doSave);
    void StateTabClick(TZelvoTab *tab, bool &canClick);
    void StateTabAdd(TZelvoTab *tab);
    void StateTabPinned(TZelvoTab *tab);
    void StateTabCanDelete(TZelvoTab *tab, bool &canDelete);
    void StateTabDelete(TZelvoTab *tab);
    void refuseShownSetDelete(const QString &set);
    void SplitterDblClick();
    void preparePanel(TZelvoPanel *panel);
    // The panels' own parent is the client area from the first resize on.
    void placePanels();

    // ---- tzelvomainform.cpp
    bool FormCloseQuery();
    void FormClose();
    void loadStateFiles(TTreeFilerNode &state);
    // The command line's folders win over the restored ones; a panel that was not restored opens
    // the home folder.
    void openStartFolders(const TZelvoStartFolders &start);
    // Shows the panel set that was shown when the state was saved, with its tab active.
    void restoreActivePanelSet(TTreeFilerNode &state);
    bool openFolder(TZelvoPanel *panel, const QByteArray &folder, const QByteArray &focus);
    void readWindowPosition(TTreeFilerNode &state);
    void registerQuickLocateKey(TTreeFilerNode &settings);
    // The shown lists follow changed sort and text settings at once.
    void followListSettings(bool resort, bool texts);
    void reveal();
    void HandOver(const TZelvoHandOver &handOver);
    void createCommands();
    void OneSecondTimer();
    static QString stateFileName();
    static QString settingsFileName();

    TZelvoClientPanel *fClientPanel = nullptr;
    QFrame *fShape1 = nullptr;
    TZelvoTabs *fStateTabs = nullptr;
    TMySplitter *fSplitter = nullptr;
    QSystemTrayIcon *fTrayIcon = nullptr;
    QElapsedTimer fStartupTime;
    quint32 fShellNotifyId = 0;
    bool fStartForFirstTime = true;
    bool fElevating = false;
    bool fTrayIconMode = false;
    bool fMustExit = false;
    bool fCreating = false;
    bool fInitialized = false;
    bool fStarted = false;
    bool fPaintedOnce = false; // seen only by the start-up benchmark
    // A file that failed to load is not saved over (the user may still recover it).
    bool fKeepStateFile = false;
    bool fKeepSettingsFile = false;
    int fAeroTheme = 2;
    QString fQuickLocateKey;
    // Messages, timers, status bar and tray (tzelvomainformservices.cpp).
    TZelvoStatusBar *fStatusBar = nullptr;
    QTimer *fBlend = nullptr;            // tmBlend: the reveal, 1 ms after show and restore
    QTimer *fTrayIconDisabler = nullptr; // hides a tray icon shown only for a balloon
    std::unique_ptr<Platform::TLauncherEntry> fLauncher;
    int fOneSecondTag = 0; // 1 from the second tick on: the graphs have samples
    int fCompleteIconSecondCount = 0;
    qint64 fStartupDuration = -1;
    QStringList fStatusNotices;
    bool fDoQuickUpdate = false;
    // The processor sampler and its graphs' history, fed by the one-second timer.
    TCPU *fCPU = nullptr;
    TCPUUsage fCPUUsage;
    // The state tree read at start: the nodes of services not yet in the program go back as read.
    std::unique_ptr<TTreeFilerNode> fLoadedState;
    // The default set's left and right panel were restored from the state.
    std::array<bool, 2> fRestored{};
    TZelvoMainCommands *fCommands = nullptr;
    // The update check (tzelvomainformupdate.cpp).
    QWidget *createUpdateBar();
    void applyUpdateUserType(int userType);
    TUpdate *fUpdate = nullptr;
    TAeroPanel *fUpdateBar = nullptr;
    TAeroButton *fInstallUpdate = nullptr;
    TAeroButton *fUpdateInfo = nullptr;
    TAeroButton *fCloseUpdate = nullptr;
    int fUpdateUserType = 1;
};
