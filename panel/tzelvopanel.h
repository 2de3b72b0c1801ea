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
class TZelvoOperationExtraOptions;
class TZelvoPanel;
class TZelvoTab;
class TZelvoTabFrame;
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

    explicit TZelvoPanel(QWidget *parent = nullptr);
    ~TZelvoPanel() override;

    // Marks the panel initialised, forces its active state to initialActive and shows the tab
    // frame. updateContent is kept for callers and not used.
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
                                         TZelvoOperationExtraOptions *options);
    void Refresh(bool includingDrives);
    void QuickUpdate(bool includingDrives);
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
    // An action button was clicked (its tag, 1 to 9).
    void ActionClicked(int action);
    // A delayed event was dispatched.
    void DelayedEventDispatched(TPanelDelayedEventType type);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createChildren();
    void wireListView();
    void wireBars();
    void createActionButtons();
    void updateActionButtons();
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
    // The selection text waits for the event loop's next turn (one text per bulk selection).
    // While a batch of delayed events is dispatched: a file-focus event comes later in it.
    bool fFocusEventFollows = false;
    TZelvoListView *fListView = nullptr;
    IZelvoPanelHost *fHost = nullptr;
};
