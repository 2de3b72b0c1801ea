#pragma once

#include "controls/icons/tcolor.h"
#include "filesystem/izelvofilecontainer.h"
#include "filesystem/operationstarter.h"
#include "foundation/itranslatable.h"

#include <QFrame>
#include <QList>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QLabel;
class QTimer;
class TAeroButton;
class TAeroPanel;
class TIndicator;
class TTreeFilerNode;
class TZelvoBrowse;
class TZelvoDriveToolbar;
class TZelvoFile;
class TZelvoFolder;
class TZelvoHistory;
class TZelvoListView;
class TZelvoPanel;
class TZelvoTab;
class TZelvoTabFrame;
class TZelvoTool;
class TZelvoToolHost;
class TMirelWorkerThread;

// The slow list-view events a panel handles late, coalesced (see HandleDelayEvents).
enum TPanelDelayedEventType : quint8 {
    deNone,
    deFolderChange,
    dePanelActive,
    dePanelPostActive,
    deFileFocus,
    deSetColor,
    deSelectionChanged
};

struct TPanelDelayedEvent
{
    QObject *Sender = nullptr;
    TPanelDelayedEventType Event = deNone;
    // A clone of the event's file, or null.
    std::unique_ptr<TZelvoFile> EventFile;
};

// What a panel needs of the collection that holds it. The collection itself comes later; until
// then the interim main window (and tests) answer for it. Main thread only.
class IZelvoPanelHost
{
public:
    virtual ~IZelvoPanelHost() = default;
    // Above 0 while the window creates or loads panels: folder changes are handled at once and the
    // other delayed events dropped.
    virtual int NoDelayUpdate() const { return 0; }
    // Every panel, in collection order.
    virtual QList<TZelvoPanel *> Panels() const = 0;
    // The panel beside this one (its pair in the same set), or null.
    virtual TZelvoPanel *Neighbour(const TZelvoPanel *panel) const = 0;
    // The panel's folder changed (after the delayed handling) / its active state settled.
    virtual void PanelFolderChanged(TZelvoPanel *) {}
    virtual void PanelChanged(TZelvoPanel *) {}
    // "ActivatePanelOnTab": a tab click makes its panel active.
    virtual bool ActivatePanelOnTab() const { return false; }
    // "KeepOriginalPath": panels reopen the folder they first showed.
    virtual bool FixState() const { return false; }
    // The fixed start folder of a side ("FixStartupLeft"/"LeftPanelFolder", likewise right);
    // empty when the side has none.
    virtual QString FixedStartFolder(bool left) const
    {
        Q_UNUSED(left);
        return {};
    }
    // The program's parameters (argv without the program), each entry as given.
    virtual QList<QByteArray> Parameters() const { return {}; }
};

// What the panel's commands ask of the tool classes of later modules, which they find by class
// name among the registered tool classes (until such a class is registered its commands do
// nothing). A tool class implements the interface of its role.
class IZelvoSelectTool
{
public:
    virtual ~IZelvoSelectTool() = default;
    // keyCode: TZelvoPanel::KeySelect opens in select mode, KeyDeselect in deselect mode.
    virtual void Initialize(int keyCode) = 0;
};

// An extra entry of the drive choosers and the drive toolbar, asked for idx 0, 1, 2, ... until it
// answers null: the item (the caller takes it over) with its caption and help tag.
using TZelvoGetCustomDrive = std::function<std::unique_ptr<TZelvoFile>(
    QObject *sender, int idx, QString &caption, int &helpTag)>;

class IZelvoDriveSelectTool
{
public:
    virtual ~IZelvoDriveSelectTool() = default;
    // The panel hands each new chooser its extra entries before the chooser opens.
    virtual void SetOnGetCustomDrive(TZelvoGetCustomDrive handler) = 0;
};

class IZelvoSearchTool
{
public:
    virtual ~IZelvoSearchTool() = default;
    virtual void SearchFor(const QString &text) = 0;
};

class IZelvoPanelSearchTool
{
public:
    virtual ~IZelvoPanelSearchTool() = default;
    // A character typed into the list starts (or goes on with) the search; shift: typed with
    // Shift held.
    virtual void Initialize(const QString &firstChar, bool shift) = 0;
    // Whether only matching items are shown, kept by the tool and the list together.
    virtual bool ShowMatchingOnly() const = 0;
    virtual void SetShowMatchingOnly(bool value) = 0;
};

class IZelvoConsoleTool
{
public:
    virtual ~IZelvoConsoleTool() = default;
    // Puts text into the console's command line for the user to check; never runs it.
    virtual void SetCommandText(const QString &text) = 0;
};

// One file panel: the file list inside the tab frame, with the path bar and the drive toolbar
// above it, a row of action buttons under it and a status line at the bottom (drive icon and
// caption, the used part of the drive, a busy spinner, the selection summary).
//
// The list view's slow events (folder changed, item focused, selection changed, activation
// settled) go through a queue emptied by a 1 ms timer, so that a burst of them costs one update
// of path bar, tabs, tools and status line. The panel owns its list, bars, tab frame, history and
// queue. Registered with the change hub from construction to destruction. Main thread only.
class TZelvoPanel : public QFrame, public IZelvoFileContainer, public ITranslatable
{
    Q_OBJECT

public:
    static constexpr int DelayedEventInterval = 1;
    static constexpr int SizeUpdateInterval = 500;
    static constexpr int ActionButtonCount = 9;
    // The key codes of the numeric-pad keys handed to the selection tool: select, deselect.
    static constexpr int KeySelect = 107;
    static constexpr int KeyDeselect = 109;
    // The class names under which the tools of the commands register.
    static const QString SelectToolClass;
    static const QString SearchToolClass;
    static const QString PanelSearchToolClass;
    static const QString ConsoleToolClass;
    static const QString DriveSelectToolClass;

    explicit TZelvoPanel(QWidget *parent = nullptr);
    ~TZelvoPanel() override;

    // Marks the panel initialised, forces its active state to initialActive and shows the tab
    // frame. updateContent is kept for callers and not used. Until then a shown panel shows only
    // its status line: the list, its tools and its progress bars are in the tab frame.
    void Initialize(bool initialActive, bool updateContent);
    void AfterPanelCreation();

    bool Active() const { return fActive; }
    void SetActive(bool value);
    bool Initialized() const { return fInitialized; }

    // Starts an operation on the selection (or the focused item): both folders are recorded in
    // the quick-locate index; destination (not owned; null: none) is given as an empty clone;
    // progress goes to progressContainer, or to the panel's list. The selection is cleared when
    // the operation started (sorOK, sorOKWithError).
    TStartOperationResult StartOperation(TZelvoOperationType operationType,
                                         const TZelvoFolder *destination,
                                         IZelvoFileContainer *progressContainer,
                                         std::unique_ptr<TZelvoOperationExtraOptions> options);
    void Refresh(bool includingDrives);
    void QuickUpdate(bool includingDrives);
    // Navigation for tools and commands: the list lists the folder and, once it is listed,
    // focuses the item of focus's path (focus stays the caller's; null: the list's own choice).
    // Shows folder, which passes to the list whatever the answer.
    bool OpenFolder(TZelvoFolder *folder, const TZelvoFile *focus = nullptr);
    // The registry's folder for folderFile (kept by the caller); false when none results.
    bool OpenFolderItem(const TZelvoFile *folderFile, const TZelvoFile *focus = nullptr);
    // Browses into a folder or an archive, goes up for "..", opens anything else with its
    // program.
    bool OpenExecute(TZelvoFile *file);
    // Adds file to the shown folder's items in its sort place; focus: it is focused and scrolled
    // to; rename: its name is edited at once. False, the file freed, when its path is shown.
    bool AddFile(std::unique_ptr<TZelvoFile> file, bool focus, bool rename);
    void Rename();
    // Records the shown folder in the quick-locate index.
    void AppendFav();
    // A folder becomes the shown one; anything else is opened by the list.
    void DoShellExecute(TZelvoFile *zelvoFile);
    // An empty clone of the shown folder holding clones of all list items in list order; the
    // caller releases it. Null without a folder.
    TZelvoFolder *CreateSortedFolder() const;
    void StartQuickAccess();
    // Adds "<path>;Tab: <caption>" for every project tab on a file-system item, once.
    void AppendTabPaths(QStringList &list) const;
    // Copies the look and state of another panel (a cloned panel set).
    void AssignData(const TZelvoPanel &source);

    // ---- Commands (tzelvopanelcommands.cpp).
    // The numbered commands of the action buttons (1 to 9) and of the main window: 1 select all,
    // 2 deselect all, 3 invert, 4 and 5 the selection tool selecting or deselecting, 6 the search
    // tool (toggled), 7 refresh, 8 the focused item in the neighbour panel, 9 the type-ahead
    // search, 100 select the focused item's extension (or all folders). Others do nothing.
    void SelectAction(int action);
    // The list's numeric-pad keys (*, + and - with the keypad modifier): invert, and select,
    // deselect or toggle by the focused item's kind, extension or name. key and shift are the
    // key event's; doDefault is left as it is, so the list still sees the key.
    void
    ListViewOnKeyAction(QObject *sender, int &key, Qt::KeyboardModifiers &shift, bool &doDefault);
    // The nine action buttons, made once (mode 1), and their captions, hints and places.
    void CreateActionButtons();
    void UpdateActionButtons();
    // SelectAction(the button's tag).
    void ActButtonClick(QObject *sender);
    // Creates an empty text file in the shown folder under a free name (never over an existing
    // file) and opens its name for editing; inside storages the storage creates it through the
    // new-text-file operation. A failure is shown in an error message.
    void NewTextFile();
    // Text typed into the path bar: before the bar tries it as a path, "?word" goes to the search
    // tool and web addresses to the browser (handled); after it was no path, the text is put into
    // the console's line, never run.
    void OnBrowseTextAction(QObject *sender,
                            const QString &text,
                            Qt::KeyboardModifiers shift,
                            bool beforeExecute,
                            bool &handled);
    // The tool of the registered class of that name (see TZelvoToolHost::OpenToolFrame); null
    // when the class is not registered.
    TZelvoTool *OpenToolFrame(const QString &className, bool closeWhenShown);
    // An error message, or a notice, with an OK button (tests record the texts instead; null:
    // shown).
    using TMessageHook = std::function<void(const QString &message)>;
    static void SetMessageHook(TMessageHook hook);
    static void ShowErrorMessage(const QString &message);
    // Over owner's window, which has the keyboard again once the message is closed.
    static void ShowInfoMessage(const QString &message, QWidget *owner = nullptr);
    // Opens a web address in the browser (tests record it instead; null: OpenURL).
    using TOpenURLHook = std::function<bool(const QString &url)>;
    static void SetOpenURLHook(TOpenURLHook hook);

    // The delayed-event queue.
    void
    StartDelayedEvent(QObject *sender, TPanelDelayedEventType eventType, const TZelvoFile *file);
    // Empties the queue (the timer's work): keeps the newest event of each type, drops a focus
    // event older than the newest folder change, dispatches the rest oldest first and drops what
    // the dispatch queued.
    void HandleDelayEvents();
    // The queued event types, oldest first (for the owner's checks).
    QList<TPanelDelayedEventType> PendingDelayedEvents() const;

    // State and settings.
    void ReadFromFiler(TTreeFilerNode &filer);
    void WriteToFiler(TTreeFilerNode &filer) const;
    void LoadSettings(TTreeFilerNode &settings);
    // Applies the colour table.
    void ApplyConfig();
    void UpdatePanelColors();

    // The status line.
    void UpdateDriveStatus(bool folderChange, bool forceUpdate);
    void UpdateSelectionStatus();

    // Parts and properties.
    TZelvoListView *ListView() const { return fListView; }
    TZelvoTabFrame *ZelvoTabs() const { return fZelvoTabs; }
    TZelvoBrowse *Browse() const { return fBrowse; }
    TZelvoDriveToolbar *DriveToolbar() const { return fDriveToolbar; }
    TZelvoHistory *History() const { return fHistory.get(); }
    QWidget *ClientPanel() const { return fClientPanel; }
    TAeroPanel *StatusPanel() const { return fStatusPanel; }
    TAeroPanel *SizeProgress() const { return fSizeProgress; }
    TAeroPanel *ActionPanel() const { return fActionPanel; }
    TIndicator *Indicator() const { return fIndicator1; }
    QLabel *SelectionLabel() const { return fSelection; }
    TAeroButton *ActionButton(int index) const { return fActionButton[size_t(index)]; }
    QTimer *DelayedEventTimer() const { return fDelayedEventTimer; }
    QTimer *SizeUpdateTimer() const { return fSizeUpdateTimer; }

    TZelvoFolder *Folder() const;
    TZelvoFile *FolderItem() const;
    void SetFolderItem(const TZelvoFile *value);
    TZelvoFile *FocusedFile() const;
    void SetFocusedFile(const TZelvoFile *value);
    bool LeftPanel() const { return fLeftPanel; }
    void SetLeftPanel(bool value) { fLeftPanel = value; }
    QString PanelSet() const { return fPanelSet; }
    void SetPanelSet(const QString &value) { fPanelSet = value; }
    // The folder reopened with "KeepOriginalPath"; a clone is kept (null allowed).
    TZelvoFile *StartupFolder() const { return fStartupFolder.get(); }
    void SetStartupFolder(const TZelvoFile *value);
    int ActionButtonMode() const { return fActionButtonMode; }
    void SetActionButtonMode(int value);
    QString CurrentStatusDrive() const { return fCurrentStatusDrive; }
    qint64 LastTotalFree() const { return fLastTotalFree; }
    TColor BrowseColor() const { return fBrowseColor; }
    // The open tools and their per-class state.
    TZelvoToolHost &Tools() const { return *fToolHost; }
    // A drive-information run is on its way.
    bool DriveStatusRunning() const { return fSizeUpdateThread != nullptr; }

    IZelvoPanelHost *Host() const { return fHost; }
    void SetHost(IZelvoPanelHost *host) { fHost = host; }

    // The owner's extra drive entries: the drive toolbar's buttons and each new drive chooser's
    // entries come from it (empty: none).
    const TZelvoGetCustomDrive &OnGetCustomDrive() const { return fOnGetCustomDrive; }
    void SetOnGetCustomDrive(TZelvoGetCustomDrive handler);
    // Enables the action buttons and shows the path bar's search button by whether the tool
    // classes behind them are registered (again whenever the registered classes change).
    void UpdateToolButtons();

    // IZelvoFileContainer
    QObject *GetParentControl() override;
    bool LocateItem(TZelvoFile *, TZelvoFile *) override { return false; }
    void UpdateItem(TZelvoFile *item,
                    TZelvoUpdateType updateType,
                    TZelvoHighLight highLight,
                    qint32 progress) override;
    void BaseFolderChanged(TZelvoFile *, TZelvoFile *) override {}
    TZelvoFile *GetFolderItem() override { return FolderItem(); }
    TZelvoFile *GetDestination() override { return nullptr; }
    QObject *GetControl() override { return this; }
    bool IsActive() override { return false; }

    void Translate() override;

signals:
    // A delayed event was dispatched.
    void DelayedEventDispatched(TPanelDelayedEventType type);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createChildren();
    void wireListView();
    // Tab in the list: the other panel's list takes the focus.
    bool tabToNeighbour(const QKeyEvent &key);
    void wireBars();
    // The focused item's file; null when no item has the focus.
    TZelvoFile *focusedItemFile() const;
    // Selects (1), deselects (0) or toggles (2) the items matching the focused item by kind
    // (folders: all folders), else by the given rule; nothing without a focused item.
    enum class TSelectRule : quint8 { AllFiles, SameExtension, SameName };
    void selectLikeFocused(TSelectRule fileRule, quint8 mode);
    void openSelectTool(int keyCode);
    bool typedTextIsWebAddress(const QString &text, Qt::KeyboardModifiers shift) const;
    // The shown folder's path on the disk without a trailing slash; empty for other items.
    QString shownDiskFolder() const;
    // The absolute path typed text names when it is shaped like a path, else empty.
    QString typedPath(const QString &text) const;
    void OnDelayedEvent(QObject *sender, TPanelDelayedEventType eventType, TZelvoFile *file);
    void ApplyActiveState();
    void layoutStatusLine();
    void DriveInformationDone(TMirelWorkerThread *sender);
    void statusPanelResize();
    void browseItemClick(TZelvoFile *item);
    void tabClick(TZelvoTab *tab, bool openInOtherPanel, bool &mayClick);
    void tabFrameButtonClick(TZelvoFile *file, int options);
    void hotClick(TZelvoFolder *folder, TZelvoFile *file);
    void addDirectoryTab();
    // Opens folderItem's folder in the list, focusing focus (may be null); false when no folder
    // class takes it.
    bool openStartFolder(const TZelvoFile *folderItem, const TZelvoFile *focus);
    std::unique_ptr<TZelvoFile> commandLineFolder(bool savedActive) const;

    TAeroPanel *fActionPanel = nullptr;
    TAeroPanel *fStatusPanel = nullptr;
    QWidget *fSpacer2 = nullptr;
    TAeroPanel *fSizeProgress = nullptr;
    TIndicator *fIndicator1 = nullptr;
    QLabel *fSelection = nullptr;
    QLabel *fStatusCaption = nullptr;
    QTimer *fSizeUpdateTimer = nullptr;
    QTimer *fDelayedEventTimer = nullptr;
    bool fActive = false;
    int fActionButtonMode = 1;
    QString fCurrentStatusDrive;
    int fCurrentStatusDriveMayUpdate = 0;
    std::unique_ptr<TZelvoFile> fStartupFolder;
    TColor fBrowseColor = TColor(-1);
    bool fLeftPanel = true;
    QString fPanelSet = QStringLiteral("Default");
    TZelvoTabFrame *fZelvoTabs = nullptr;
    QWidget *fClientPanel = nullptr;
    QWidget *fClientPanelBase = nullptr;
    QWidget *fBrowsePanel = nullptr;
    TZelvoBrowse *fBrowse = nullptr;
    TZelvoDriveToolbar *fDriveToolbar = nullptr;
    // Null during destruction: events queued then are dropped.
    std::unique_ptr<std::vector<std::unique_ptr<TPanelDelayedEvent>>> fDelayedEvents;
    bool fInitialized = false;
    std::unique_ptr<TZelvoHistory> fHistory;
    QWidget *fSpacer1 = nullptr;
    QWidget *fSpacerTop = nullptr;
    std::unique_ptr<TZelvoToolHost> fToolHost;
    // The running drive-information thread; null when none.
    TMirelWorkerThread *fSizeUpdateThread = nullptr;
    std::array<TAeroButton *, ActionButtonCount> fActionButton{};
    qint64 fLastTotalFree = -1;
    int fListViewSelectionCount = 0;
    qint64 fListViewSelectionFiles = 0;
    qint64 fListViewSelectionFolders = 0;
    // The selection text waits for the event loop's next turn (one text per bulk selection).
    // While a batch of delayed events is dispatched: a file-focus event comes later in it.
    bool fFocusEventFollows = false;
    TZelvoListView *fListView = nullptr;
    IZelvoPanelHost *fHost = nullptr;
    TZelvoGetCustomDrive fOnGetCustomDrive;
};
