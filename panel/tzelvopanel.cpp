/*
 * Builds a file panel from a tab frame, bars, a list and a status line, and joins them with
 * handlers. The list holds the shown folder; what it reports about folder, focus and selection
 * goes as events into fDelayedEvents, is thinned out when a timer fires and reaches
 * OnDelayedEvent, which brings tabs, bars, tools and host up to date. Drive values take another
 * way, through a worker thread whose result DriveInformationDone takes in. WriteToFiler and
 * ReadFromFiler carry the state from one run to the next. The children must exist before the
 * wiring, and fHost may be null.
 */
#include "panel/tzelvopanel.h"

#include "controls/aeropaint.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "controls/tindicator.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvohistory.h"
#include "filesystem/tzelvooperationextraoptions.h"
#include "filesystem/zelvofilefiler.h"
#include "foundation/languages.h"
#include "foundation/tmirelworkerthreads.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvocolors.h"
#include "operations/tzelvooperationhandler.h"
#include "panel/tzelvobrowse.h"
#include "panel/tzelvodrivetoolbar.h"
#include "panel/tzelvofavs.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvolistviewcolors.h"
#include "panel/tzelvotab.h"
#include "panel/tzelvotabframe.h"
#include "panel/tzelvotabs.h"
#include "panel/tzelvotool.h"
#include "panel/zelvopanelthreads.h"

#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>

#include <set>
#include <sys/stat.h>

namespace {

// Panels of this set alone take a start folder from the command line or from the host's fixed
// folder; see commandLineFolder and ReadFromFiler.
const QString kDefaultSet = QStringLiteral("Default");

// A size as "#,0": digits grouped by thousands.
QString groupedNumber(qint64 value)
{
    QString digits = QString::number(value < 0 ? -value : value);
    // Goes from right to left, so an insertion does not shift the places still to come: 1234567
    // gets a comma at 4, then at 1, and becomes 1,234,567. With three digits or fewer the loop
    // does not run.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return value < 0 ? u'-' + digits : digits;
}

// A plain child widget does not paint its palette's window colour by itself; autoFillBackground
// turns that on. The widgets later given to setColor are made here for that reason.
QWidget *plainPanel(QWidget *parent)
{
    auto *panel = new QWidget(parent);
    panel->setAutoFillBackground(true);
    return panel;
}

// A stored item node, rebuilt; null when missing or not rebuilt.
std::unique_ptr<TZelvoFile> itemFromNode(TTreeFilerNode &filer, const QString &key)
{
    if (!filer.GetNodeExists(key))
        return nullptr;
    // An item that cannot be rebuilt costs no more than itself: the warning names its key, and
    // ReadFromFiler goes on to its next choice of folder.
    try {
        return std::unique_ptr<TZelvoFile>(
            CreateFileFromFiler(*filer.GetNodeByName(key), true, true));
    } catch (const std::exception &e) {
        qWarning("The panel's \"%s\" item was not restored: %s", qUtf8Printable(key), e.what());
        return nullptr;
    }
}

void setColor(QWidget *widget, TColor color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ColorToRGB(color));
    widget->setPalette(palette);
}

// A screen reader names the list by its folder; the name's change is told to it.
void nameListByFolder(TZelvoListView *list)
{
    const TZelvoFile *folder = list->FolderItem();
    QString name;
    if (folder)
        name = folder->IsFileSystem() ? folder->GetFileSystemPath() : folder->GetDisplayName();
    if (list->accessibleName() != name)
        list->setAccessibleName(name);
}

} // namespace

TZelvoPanel::TZelvoPanel(QWidget *parent)
    : QFrame(parent)
    , fDelayedEvents(std::make_unique<std::vector<std::unique_ptr<TPanelDelayedEvent>>>())
    , fHistory(std::make_unique<TZelvoHistory>())
{
    // The children come first: the tool host is given the client panel and the list, and the
    // handlers wired below reach into all of them. The event queue is made even earlier, in the
    // initialiser list, so a child may already raise an event.
    createChildren();
    fToolHost = std::make_unique<TZelvoToolHost>(this, fClientPanel, fListView);
    fToolHost->ActiveColor = [this] {
        return fZelvoTabs->ActiveColor();
    };
    fToolHost->BackgroundColor = [] {
        return ZelvoColors()->BackGroundColor();
    };
    fToolHost->FocusedItem = [this]() -> TZelvoFile * {
        // FocusedFile is asked only while the list has a focused item; otherwise the tools get
        // null.
        return fListView->FocusedItem() ? fListView->FocusedFile() : nullptr;
    };
    fToolHost->OnToolCreated = [this](TZelvoTool *tool) {
        // A tool takes the handler as it stands when the tool is created, so SetOnGetCustomDrive
        // has to be called before that for the tool to have it.
        if (auto *chooser = dynamic_cast<IZelvoDriveSelectTool *>(tool))
            chooser->SetOnGetCustomDrive(fOnGetCustomDrive);
    };
    WorkerThreads().RegisterThreadOwner(this);
    wireListView();
    wireBars();
    CreateActionButtons();
    // Tool modules may register after the panels exist (and tests withdraw theirs).
    connect(&ToolClassNotifier(), &TZelvoToolClassNotifier::Changed, this, [this] {
        UpdateToolButtons();
    });

    fSizeUpdateTimer = new QTimer(this);
    fSizeUpdateTimer->setInterval(SizeUpdateInterval);
    connect(fSizeUpdateTimer, &QTimer::timeout, this, [this] { UpdateDriveStatus(false, false); });
    fSizeUpdateTimer->start();
    fDelayedEventTimer = new QTimer(this);
    fDelayedEventTimer->setInterval(DelayedEventInterval);
    // The timer repeats by nature; stopping it before the dispatch makes every start good for one
    // run.
    connect(fDelayedEventTimer, &QTimer::timeout, this, [this] {
        fDelayedEventTimer->stop();
        HandleDelayEvents();
    });
    // From here on outside registries hold this panel, so children, tool host and timers are
    // complete by now. The destructor takes the panel out of them again.
    GlobalContainers()->RegisterContainer(this);
    RegisterTranslatable(this, false);
}

TZelvoPanel::~TZelvoPanel()
{
    UnregisterTranslatable(this);
    // Ends a running drive-information thread; its result is not delivered.
    WorkerThreads().UnregisterThreadOwner(this);
    fSizeUpdateThread = nullptr;
    // Events raised while the children go are dropped.
    fDelayedEvents.reset();
    // The tool host goes while the client panel and the list it was given are still there.
    fToolHost.reset();
    fDelayedEventTimer->stop();
    fSizeUpdateTimer->stop();
    // Both bars hold the list as their container and let go of it before the tab frame, under
    // which all three were created, is deleted.
    fDriveToolbar->SetContainer(nullptr);
    fBrowse->SetContainer(nullptr);
    GlobalContainers()->UnRegisterContainer(this);
    // The list and the toolbar record into the history: they go before it.
    delete fZelvoTabs;
    fZelvoTabs = nullptr;
}

// Builds the widgets from top to bottom: spacer, tab frame, spacer, status panel. The tab frame
// carries the browse bar and drive toolbar above, and below them the client area with the list, a
// spacer and the action panel. Toolbar and list get the history as a bare pointer, so fHistory has
// to outlive both, which is why the destructor deletes the tab frame itself and does not leave it
// to Qt's child clean-up.
void TZelvoPanel::createChildren()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    fSpacerTop = plainPanel(this);
    fSpacerTop->setObjectName(QStringLiteral("SpacerTop"));
    fSpacerTop->setFixedHeight(0);
    layout->addWidget(fSpacerTop);

    fZelvoTabs = new TZelvoTabFrame(this);
    fZelvoTabs->setObjectName(QStringLiteral("ZelvoTabs"));
    fZelvoTabs->SetProjectTabsVisible(true);
    fZelvoTabs->SetFolderTabsVisible(true);
    fZelvoTabs->setFocusPolicy(Qt::NoFocus);
    // Stays hidden until Initialize shows it.
    fZelvoTabs->hide();
    layout->addWidget(fZelvoTabs, 1);

    fBrowsePanel = new QWidget(fZelvoTabs);
    fBrowsePanel->setObjectName(QStringLiteral("BrowsePanel"));
    auto *browseLayout = new QVBoxLayout(fBrowsePanel);
    browseLayout->setContentsMargins(0, 0, 0, 0);
    browseLayout->setSpacing(0);
    fBrowse = new TZelvoBrowse(fBrowsePanel);
    fBrowse->setObjectName(QStringLiteral("Browse"));
    fBrowse->setFixedHeight(22);
    fBrowse->setFocusPolicy(Qt::NoFocus);
    fBrowse->SetAllowURL(true);
    browseLayout->addWidget(fBrowse);
    fDriveToolbar = new TZelvoDriveToolbar(fBrowsePanel);
    fDriveToolbar->setObjectName(QStringLiteral("DriveToolbar"));
    fDriveToolbar->setFixedHeight(28);
    fDriveToolbar->setFocusPolicy(Qt::NoFocus);
    fDriveToolbar->SetHistory(fHistory.get());
    browseLayout->addWidget(fDriveToolbar);
    fZelvoTabs->SetTopClientControl(fBrowsePanel);

    fClientPanelBase = plainPanel(fZelvoTabs);
    fClientPanelBase->setObjectName(QStringLiteral("ClientPanelBase"));
    auto *baseLayout = new QVBoxLayout(fClientPanelBase);
    baseLayout->setContentsMargins(0, 0, 0, 0);
    baseLayout->setSpacing(0);
    fClientPanel = plainPanel(fClientPanelBase);
    fClientPanel->setObjectName(QStringLiteral("ClientPanel"));
    // The tool host lays the client area out: tool frames dock around the list.
    fListView = new TZelvoListView(fClientPanel);
    fListView->setObjectName(QStringLiteral("ListView"));
    baseLayout->addWidget(fClientPanel, 1);
    fSpacer1 = plainPanel(fClientPanelBase);
    fSpacer1->setFixedHeight(3);
    baseLayout->addWidget(fSpacer1);
    fActionPanel = new TAeroPanel(fClientPanelBase);
    fActionPanel->setObjectName(QStringLiteral("ActionPanel"));
    baseLayout->addWidget(fActionPanel);
    fZelvoTabs->SetClientControl(fClientPanelBase);

    fSpacer2 = plainPanel(this);
    fSpacer2->setFixedHeight(4);
    layout->addWidget(fSpacer2);
    fStatusPanel = new TAeroPanel(this);
    fStatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    // 20 pixels at 96 dpi; at 144 dpi the sum is 20 * 144 / 96 = 30.
    fStatusPanel->setFixedHeight(20 * logicalDpiY() / 96);
    fStatusPanel->SetProgressColorOffset(-25);
    // The drive icon (one of the file icons) sits at the start, before the caption.
    fStatusPanel->SetImages(GlobalIconLibrary()->SmallImageList());
    fStatusPanel->SetImageLeft(3);
    // No layout manages the labels and the bar inside the status panel, so eventFilter watches for
    // its resize and places them by hand.
    fStatusPanel->installEventFilter(this);
    layout->addWidget(fStatusPanel);
    fStatusCaption = new QLabel(fStatusPanel);
    fStatusCaption->setObjectName(QStringLiteral("StatusCaption"));
    fIndicator1 = new TIndicator(fStatusPanel);
    fIndicator1->setFixedSize(16, 16);
    fSizeProgress = new TAeroPanel(fStatusPanel);
    fSizeProgress->setObjectName(QStringLiteral("SizeProgress"));
    fSizeProgress->hide();
    fSelection = new QLabel(fStatusPanel);
    fSelection->setObjectName(QStringLiteral("lbSelection"));

    // The list's look as the panel wants it.
    TZelvoIconLibrary *icons = GlobalIconLibrary();
    fListView->SetSpecialImageList(icons->SmallImageList());
    fListView->SetUpFolderImageIndex(icons->GetImageListIndex(QStringLiteral("Updir")));
    fListView->SetClearIconImageIndex(icons->GetImageListIndex(QStringLiteral("Clear")));
    fListView->SetMultiSelect(true);
    fListView->SetDragEnabled(true);
    fListView->SetHistory(fHistory.get());
    fListView->SetIndicator(fIndicator1);
    fBrowse->SetContainer(fListView);
    fDriveToolbar->SetContainer(fListView);
}

// Sets the list's handlers. The tool host hears of enumeration steps at once, as frames have to
// open while the listing runs. Folder, focus and selection changes are queued with
// StartDelayedEvent instead, so a burst of them costs one update.
void TZelvoPanel::wireListView()
{
    TZelvoListView *list = fListView;
    list->installEventFilter(this);
    list->OnFolderStartChange
        = [this](QObject *, TZelvoFolder *folder, TZelvoListChangingStatus status) {
              fToolHost->FolderChanging(folder, status);
          };
    list->OnEnumerationStart = [this, list](QObject *) {
        fToolHost->OpenFolderFrames(list->Folder(), ToolClasses());
    };
    list->OnEnumerationItemAvailable
        = [this](TZelvoFolder *folder, int &itemIndex, TItemAvailableFlags flags) {
              fToolHost->EnumerationItemAvailable(folder, itemIndex, flags);
          };
    list->OnEnumerationFinished = [this](QObject *) {
        fToolHost->EnumerationFinished();
    };
    list->OnSpecialKeyAction = [this](QObject *, quint16 charCode, bool) {
        // 27 is the character code of Escape.
        if (charCode == 27)
            fToolHost->CloseOnEscape();
    };
    list->OnFolderRenamed = [this, list](QObject *sender) {
        nameListByFolder(list);
        StartDelayedEvent(sender, deFolderChange, nullptr);
    };
    list->OnFolderChanged = [this, list](QObject *sender) {
        nameListByFolder(list);
        TZelvoFile *item = list->FolderItem();
        if (item && item->IsFileSystem())
            GlobalFolders().SetCurrentDirectory(item->GetFileSystemPath());
        fToolHost->FolderChanged(list->Folder());
        // Back and forward move the list themselves with the history locked; a listing in the
        // background reports the change later, when the history already stands on that folder.
        const TZelvoFile *current = fHistory->CurrentFolder();
        // Compares paths, so a folder on which the history already stands is not recorded a second
        // time, even when the history is no longer locked as the late report comes in.
        const bool recorded = item && current && current->ZelvoPath() == item->ZelvoPath();
        if (!fHistory->HistoryLocked() && !recorded)
            fHistory->ChangeFolder(item);
        StartDelayedEvent(sender, deFolderChange, nullptr);
    };
    list->OnFileFocus = [this, list](TZelvoFolder *, TZelvoFile *item) {
        StartDelayedEvent(list, deFileFocus, item);
    };
    list->OnItemSelectionChanged = [this](QObject *sender) {
        StartDelayedEvent(sender, deSelectionChanged, nullptr);
    };
    list->OnFileLocate = [this](QObject *, const QString &text, bool shift) {
        // A lone space typed in the list opens quick access; other text goes to the search tool.
        if (text == u" ") {
            StartQuickAccess();
            return;
        }
        // The cast gives null both when no tool was opened and when the tool has no search
        // interface, and the text is then dropped.
        if (auto *tool
            = dynamic_cast<IZelvoPanelSearchTool *>(OpenToolFrame(PanelSearchToolClass, false)))
            tool->Initialize(text, shift);
    };
    list->OnDblShift = [this](QObject *) {
        fBrowse->SwitchMode(TZelvoBrowseMode::bmEditor, nullptr, false);
        fBrowse->SetFocus();
    };
    list->OnAddDirectoryTab = [this](QObject *) {
        addDirectoryTab();
    };
    list->OnItemHotClick = [this](TZelvoFolder *folder, TZelvoFile *file) {
        hotClick(folder, file);
    };
    list->OnGetDestinationEvent = [this](TZelvoFile *&destination) {
        // Without a host or a neighbour the destination stays as the caller set it. The pointer
        // handed out still belongs to the neighbour's list.
        if (fHost) {
            if (TZelvoPanel *neighbour = fHost->Neighbour(this))
                destination = neighbour->FolderItem();
        }
    };
    list->OnDelayUpdate = [this](QObject *) {
        fDriveToolbar->Initialize();
    };
    list->OnDrivesClick = [this](QObject *) {
        OpenToolFrame(DriveSelectToolClass, true);
    };
}

void TZelvoPanel::wireBars()
{
    fBrowse->OnItemClick = [this](QObject *, TZelvoFile *item) {
        browseItemClick(item);
    };
    fBrowse->OnDblShift = [this](QObject *) {
        fListView->setFocus();
    };
    fBrowse->OnSearchClick = [this](QObject *) {
        OpenToolFrame(SearchToolClass, true);
    };
    fBrowse->TypedPathBase = [this] {
        return shownDiskFolder();
    };
    fBrowse->OnTextAction = [this](QObject *sender,
                                   const QString &text,
                                   Qt::KeyboardModifiers shift,
                                   bool beforeExecute,
                                   bool &handled) {
        OnBrowseTextAction(sender, text, shift, beforeExecute, handled);
    };
    fDriveToolbar->SetOnItemClick(
        [this](TZelvoDriveToolbar *, TZelvoFile *item) { browseItemClick(item); });
    fDriveToolbar->SetOnUpFolderClick([this](TZelvoDriveToolbar *) { fListView->UpFolder(); });
    fZelvoTabs->OnTabClick = [this](QObject *, TZelvoTab *tab, bool other, bool &mayClick) {
        tabClick(tab, other, mayClick);
    };
    fZelvoTabs->OnTabChange = [this](QObject *, TZelvoTab *) {
        UpdatePanelColors();
    };
    fZelvoTabs->OnButtonClick = [this](QObject *, TZelvoFile *file, TTabButtonClickOptions o) {
        tabFrameButtonClick(file, int(o));
    };
    fZelvoTabs->OnButtonDrop = [this](QObject *, TZelvoFile *file, TZelvoFolder *source) {
        if (file)
            file->Execute(source, this, otCopy);
    };
}

void TZelvoPanel::SetOnGetCustomDrive(TZelvoGetCustomDrive handler)
{
    fOnGetCustomDrive = std::move(handler);
    if (!fOnGetCustomDrive) {
        fDriveToolbar->SetOnGetCustomDrive({});
        return;
    }
    // The toolbar gets a forwarder that looks at fOnGetCustomDrive on every call and answers null
    // if it is empty. An empty handler is passed on as empty above, so the toolbar can tell that
    // there is none.
    fDriveToolbar->SetOnGetCustomDrive(
        [this](TZelvoDriveToolbar *sender, int idx, QString &caption, int &helpTag) {
            return fOnGetCustomDrive ? fOnGetCustomDrive(sender, idx, caption, helpTag) : nullptr;
        });
}

void TZelvoPanel::SetActionButtonMode(int value)
{
    fActionButtonMode = value;
    UpdateActionButtons();
}

void TZelvoPanel::Initialize(bool initialActive, bool)
{
    // Set before SetActive is called, which otherwise stops after noting the flag.
    fInitialized = true;
    // Forced: SetActive runs even when the flag already matches.
    fActive = !initialActive;
    SetActive(initialActive);
    fZelvoTabs->SetActive(initialActive);
    fZelvoTabs->show();
}

void TZelvoPanel::AfterPanelCreation()
{
    ApplyConfig();
    fListView->UpdateSettings();
    ApplyActiveState();
    UpdateDriveStatus(true, true);
}

// Makes the panel active or inactive and, when active, switches off the others of its set. Those
// are called with false, and the walk over the panels happens for true alone, so the calls do not
// go round in circles. Colours and the host's notice follow later through dePanelPostActive.
void TZelvoPanel::SetActive(bool value)
{
    if (value == fActive)
        return;
    fActive = value;
    if (!fInitialized)
        return;
    fListView->SetActive(value);
    if (value) {
        // Giving the list the focus brings a FocusIn to eventFilter, which calls SetActive(true)
        // again; fActive is already set by then, so that call returns at its first test. A panel
        // that is a window of its own does not take the focus here.
        if (isVisible() && window() != this)
            fListView->setFocus();
        if (fHost) {
            for (TZelvoPanel *other : fHost->Panels()) {
                // Panels of another set keep their state, so two sets can have an active panel
                // each.
                if (other != this && other->PanelSet() == fPanelSet)
                    other->SetActive(false);
            }
        }
    }
    if (isVisible())
        StartDelayedEvent(this, dePanelPostActive, nullptr);
}

void TZelvoPanel::ApplyActiveState()
{
    fZelvoTabs->SetActive(fActive);
    UpdatePanelColors();
}

// ---- delayed events

void TZelvoPanel::StartDelayedEvent(QObject *sender,
                                    TPanelDelayedEventType eventType,
                                    const TZelvoFile *file)
{
    if (!fDelayedEvents)
        return;
    // While the host holds updates back, a folder change is handled on the spot and other events
    // are dropped, not kept for later.
    if (fHost && fHost->NoDelayUpdate() > 0) {
        if (eventType == deFolderChange)
            OnDelayedEvent(sender, eventType, const_cast<TZelvoFile *>(file));
        return;
    }
    if (eventType == deNone)
        return;
    // The newest of a type survives anyway: a repeat of the last entry replaces it, which keeps a
    // bulk selection to one entry.
    if (!fDelayedEvents->empty() && fDelayedEvents->back()->Event == eventType)
        fDelayedEvents->pop_back();
    auto event = std::make_unique<TPanelDelayedEvent>();
    event->Sender = sender;
    event->Event = eventType;
    // A copy is kept, because the caller's file may be gone when the timer fires.
    if (file)
        event->EventFile = file->Clone();
    fDelayedEvents->push_back(std::move(event));
    // Starting a running timer begins its interval anew, so the dispatch waits until no event has
    // come for one whole DelayedEventInterval.
    fDelayedEventTimer->start();
}

QList<TPanelDelayedEventType> TZelvoPanel::PendingDelayedEvents() const
{
    QList<TPanelDelayedEventType> types;
    if (fDelayedEvents) {
        for (const auto &event : *fDelayedEvents)
            types.append(event->Event);
    }
    return types;
}

// Walks the queue from newest to oldest, keeps the newest event of each type and dispatches what
// is left in its old order. For focus A, folder change, selection, focus B, the walk keeps B, the
// selection and the folder change and drops A; the dispatch then runs folder change, selection,
// focus B. For focus A, folder change, nothing is left of A either, since a folder change marks
// older focus events as seen.
void TZelvoPanel::HandleDelayEvents()
{
    if (!fDelayedEvents)
        return;
    std::vector<std::unique_ptr<TPanelDelayedEvent>> &queue = *fDelayedEvents;
    std::set<TPanelDelayedEventType> seen;
    std::vector<bool> keep(queue.size(), false);
    for (size_t i = queue.size(); i-- > 0;) {
        const TPanelDelayedEventType type = queue[i]->Event;
        if (!seen.count(type)) {
            seen.insert(type);
            keep[i] = true;
        }
        // A focus older than the newest folder change belongs to the folder left.
        if (seen.count(deFolderChange))
            seen.insert(deFileFocus);
    }
    // The kept events are moved out before the first handler runs, because a handler may call
    // StartDelayedEvent, which changes the queue.
    std::vector<std::unique_ptr<TPanelDelayedEvent>> dispatch;
    for (size_t i = 0; i < queue.size(); ++i) {
        if (keep[i])
            dispatch.push_back(std::move(queue[i]));
    }
    queue.clear();
    for (size_t i = 0; i < dispatch.size(); ++i) {
        const auto &event = dispatch[i];
        // Tells the deFolderChange case whether a focus event is still to come in this batch, so
        // that it does not hand the tools an item that is replaced a moment later.
        fFocusEventFollows
            = std::any_of(dispatch.begin() + qsizetype(i) + 1,
                          dispatch.end(),
                          [](const auto &later) { return later->Event == deFileFocus; });
        if (event->Event != deNone)
            OnDelayedEvent(event->Sender, event->Event, event->EventFile.get());
        // The panel may be going: its queue is gone then.
        if (!fDelayedEvents)
            return;
    }
    // What the dispatch queued is dropped.
    fDelayedEvents->clear();
}

void TZelvoPanel::OnDelayedEvent(QObject *, TPanelDelayedEventType eventType, TZelvoFile *file)
{
    switch (eventType) {
    case deFolderChange: {
        TZelvoFile *item = FolderItem();
        TZelvoFolder *folder = Folder();
        if (item) {
            // A list without a folder leaves the tab and the browse bar showing the one before.
            fZelvoTabs->SetActiveFolder(
                item, folder ? folder->GroupDisplayName() : QString(), false);
            fBrowse->SetFolderItem(item);
        }
        const TColor color = folder ? folder->Color() : TColor(-1);
        // -1 stands for no folder. The colours are worked out again only if the folder's colour
        // differs from that of the last change, as a recolouring touches most of the panel.
        if (color != fBrowseColor) {
            fBrowseColor = color;
            UpdatePanelColors();
        }
        UpdateDriveStatus(true, false);
        // The history took the folder when the list reported it. By now the list may be on its way
        // back or forward already: recording the folder shown here would cut the forward list.
        // A newer focus event brings its own item.
        if (!fFocusEventFollows)
            fToolHost->ItemFocused(fListView->FocusedItem() ? fListView->FocusedFile() : nullptr);
        if (fHost)
            fHost->PanelFolderChanged(this);
        break;
    }
    case dePanelPostActive:
        // A failure while colours are applied is logged and goes no further, so the host still
        // hears that the panel changed.
        try {
            ApplyActiveState();
        } catch (const std::exception &e) {
            qWarning("The panel's active state was not applied: %s", e.what());
        }
        if (fHost)
            fHost->PanelChanged(this);
        break;
    case dePanelActive:
        SetActive(fActive);
        break;
    case deSelectionChanged:
        UpdateSelectionStatus();
        break;
    case deFileFocus:
        fToolHost->ItemFocused(file);
        // Without a selection the line speaks of the focused item.
        if (fListView->SelectedCount() == 0)
            UpdateSelectionStatus();
        break;
    case deSetColor:
    case deNone:
        break;
    }
    // Sent after the work is done, so a listener finds the panel already up to date.
    emit DelayedEventDispatched(eventType);
}

// ---- the status line

void TZelvoPanel::UpdateDriveStatus(bool folderChange, bool forceUpdate)
{
    // The timer also ticks for hidden panels, which then do nothing. forceUpdate gets past this,
    // as in AfterPanelCreation, where the panel may not be visible yet.
    if (!forceUpdate && !isVisible())
        return;
    // Comes before the thread test, so the selection text is brought up to date even while a drive
    // query is still running.
    UpdateSelectionStatus();
    // One run at a time: the next timer tick catches up.
    TZelvoFolder *folder = Folder();
    if (fSizeUpdateThread || !folder)
        return;
    // What the thread starts from is copied into it here, before Execute: a clone of the folder,
    // the last drive values and the texts shown now. DriveInformationDone carries the results back
    // into the members and widgets.
    auto *thread = new TZelvoDriveInformationThread(
        this, folder->Clone(true), [this](TMirelWorkerThread *sender) {
            DriveInformationDone(sender);
        });
    thread->FolderChange = folderChange;
    thread->ForceUpdate = forceUpdate;
    thread->fCurrentStatusDrive = fCurrentStatusDrive;
    thread->fCurrentStatusDriveMayUpdate = fCurrentStatusDriveMayUpdate;
    thread->fLastTotalFree = fLastTotalFree;
    thread->fSizeProgressProgress = fSizeProgress->Progress();
    thread->fStatusPanelCaption = fStatusCaption->text();
    // Set before Execute, because DriveInformationDone ignores a sender that is not the thread
    // noted here.
    fSizeUpdateThread = thread;
    WorkerThreads().Execute(thread);
}

void TZelvoPanel::DriveInformationDone(TMirelWorkerThread *sender)
{
    auto *thread = static_cast<TZelvoDriveInformationThread *>(sender);
    // A result from a thread that is no longer the current one is dropped. Clearing the member
    // below is what lets UpdateDriveStatus start the next run.
    if (thread != fSizeUpdateThread)
        return;
    fSizeUpdateThread = nullptr;
    fCurrentStatusDrive = thread->fCurrentStatusDrive;
    fCurrentStatusDriveMayUpdate = thread->fCurrentStatusDriveMayUpdate;
    fLastTotalFree = thread->fLastTotalFree;
    // The bar repaints at once when set: on every tick of the status timer that is work for nothing
    // while the free space stays.
    if (fSizeProgress->Progress() != thread->fSizeProgressProgress)
        fSizeProgress->SetProgress(thread->fSizeProgressProgress);
    // An index below -99 means that the icon stays as it is.
    if (thread->fStatusPanelImageIndex >= -99) {
        fStatusPanel->SetImageIndex(thread->fStatusPanelImageIndex);
        fStatusPanel->FullRefresh();
    }
    fStatusCaption->setText(thread->fStatusPanelCaption);
    // 1 shows the bar and -1 hides it; another value leaves it as it was. When hiding, the caption
    // set just above is replaced by the folder's group name and the selection text is emptied, so
    // the next UpdateSelectionStatus writes it again.
    if (thread->fSizeProgressShow == 1) {
        fSizeProgress->show();
        fStatusPanel->update();
        layoutStatusLine();
    } else if (thread->fSizeProgressShow == -1) {
        fSizeProgress->hide();
        fSelection->clear();
        TZelvoFolder *folder = Folder();
        fStatusCaption->setText(folder ? folder->GroupDisplayName() : QString());
        fStatusPanel->SetProgress(0);
        fStatusPanel->update();
        layoutStatusLine();
    }
}

// Picks one of three texts: the sizes and count of the selection, the number of quick search
// matches, or the focused item's size. It runs on timer ticks as well as on events, so it returns
// early wherever the label already says the same.
void TZelvoPanel::UpdateSelectionStatus()
{
    const int count = fListView->SelectedCount();
    QString text;
    if (count > 0) {
        const qint64 files = fListView->GetFileSelectionSize();
        // The folder figure of the list includes the files, so they are taken off: 5000 in all
        // with 2000 in files leaves 3000 for folders, and 2000 in all leaves 0, which picks the
        // shorter text.
        const qint64 folders = fListView->GetFolderSelectionSize() - files;
        // The label stays while it already tells this selection (the sizes too: one item
        // swapped for another keeps the count).
        if (count == fListViewSelectionCount && files == fListViewSelectionFiles
            && folders == fListViewSelectionFolders && !fSelection->text().isEmpty())
            return;
        fListViewSelectionFiles = files;
        fListViewSelectionFolders = folders;
        if (folders > 0)
            text = FormatLangText(
                GetLangText(40806),
                {groupedNumber(files), QString::number(count), groupedNumber(folders)});
        else
            text = FormatLangText(GetLangText(40807),
                                  {groupedNumber(files), QString::number(count)});
        fListViewSelectionCount = count;
    } else if (!fListView->QuickSearchText().isEmpty()) {
        // A count of 0 cannot equal a later selection's count, so the early return above does not
        // mistake a new selection for the one shown before.
        fListViewSelectionCount = 0;
        // A name that begins with the text matches a search anywhere in names too.
        int matching = 0;
        for (int i = 0; i < fListView->ItemCount(); ++i)
            matching += fListView->IsMatching(fListView->Item(i));
        text = QStringLiteral("%1 matching files.").arg(matching);
    } else {
        fListViewSelectionCount = 0;
        // Without a selection the commands act on the focused item; ".." is none of them.
        const TZelvoFile *focused = fListView->FocusedItem() ? fListView->FocusedFile() : nullptr;
        // Items that a command cannot act on count as none: a focused file of size 1536 gives
        // "1,536" and "1", while ".." gives "0" and "0". A negative size is shown as 0.
        const bool acted = focused && !focused->IsUpFolder() && focused->GetFileType() != ftNone;
        text = FormatLangText(GetLangText(40807),
                              {groupedNumber(acted ? std::max<qint64>(focused->GetSize(), 0) : 0),
                               acted ? QStringLiteral("1") : QStringLiteral("0")});
    }
    // The status timer asks twice a second: the same text needs no new layout of the line.
    if (text == fSelection->text())
        return;
    // The label must have its new width before the line is laid out, as the bar takes the room the
    // label leaves.
    fSelection->setText(text);
    fSelection->adjustSize();
    layoutStatusLine();
}

void TZelvoPanel::layoutStatusLine()
{
    fStatusCaption->adjustSize();
    const int captionRight = fStatusCaption->x() + fStatusCaption->width();
    if (fSizeProgress->isVisible()) {
        // The bar fills what caption and selection leave. With the caption ending at 100, a panel
        // 500 wide and a selection 120 wide, it starts at 105 and is 500 - 120 - 105 - 5 = 270
        // wide; the selection then starts at 100 + 270 + 10 = 380 and ends at 500. If there is no
        // room, the width is 0 and not negative.
        fSizeProgress->setGeometry(
            captionRight + 5,
            2,
            std::max(0, fStatusPanel->width() - fSelection->width() - (captionRight + 5) - 5),
            fStatusPanel->height() - 4);
        fSelection->move(captionRight + fSizeProgress->width() + 10, fSelection->y());
    } else {
        fSelection->move(captionRight + 5, fSelection->y());
    }
    // Comes last, once the labels have their sizes, because it centres them by their heights.
    statusPanelResize();
}

void TZelvoPanel::statusPanelResize()
{
    const int height = fStatusPanel->height();
    fIndicator1->move(fStatusPanel->width() - 20, (height - fIndicator1->height()) / 2);
    // The label keeps the x it has, which layoutStatusLine set just before; this line changes its
    // height in the panel alone. The caption has a fixed start at 22, to the right of the drive
    // icon.
    fSelection->move(fSelection->x(), (height - fSelection->height()) / 2);
    fStatusCaption->move(22, (height - fStatusCaption->height()) / 2);
}

// Watches the status panel for resizes and the list for keys and focus. A Tab that went to the
// neighbour is consumed here; other events go on to their widget.
bool TZelvoPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == fStatusPanel && event->type() == QEvent::Resize)
        layoutStatusLine();
    else if (watched == fListView && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (tabToNeighbour(*key))
            return true;
        int code = key->key();
        Qt::KeyboardModifiers shift = key->modifiers();
        bool doDefault = true;
        ListViewOnKeyAction(fListView, code, shift, doDefault);
    } else if (watched == fListView && event->type() == QEvent::FocusIn) {
        // Keyboard focus decides which panel is active: however the list came by it, by mouse, by
        // Tab or from code, its panel becomes the active one.
        SetActive(true);
        fToolHost->ListViewEntered();
    }
    return QFrame::eventFilter(watched, event);
}

bool TZelvoPanel::tabToNeighbour(const QKeyEvent &key)
{
    // Qt reports Shift+Tab as Key_Backtab, and Shift may be held, so it is not among the modifiers
    // that rule the key out. Ctrl, Alt and Meta combinations are left to others.
    if ((key.key() != Qt::Key_Tab && key.key() != Qt::Key_Backtab)
        || (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    // Tab and Shift+Tab go from list to list, past the bars, toolbars and tool frames between.
    TZelvoPanel *other = fHost ? fHost->Neighbour(this) : nullptr;
    // With false the key stays with Qt's usual way through the widgets.
    if (!other || !other->isVisible() || !other->ListView()->isEnabled())
        return false;
    // The other list's FocusIn then activates its panel through that panel's own eventFilter, so
    // SetActive is not called here.
    other->ListView()->setFocus(key.key() == Qt::Key_Tab ? Qt::TabFocusReason
                                                         : Qt::BacktabFocusReason);
    return true;
}

void TZelvoPanel::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // A resize can arrive without a tool host, which is made after the children and released
    // before they go.
    if (fToolHost)
        fToolHost->PanelResized(this);
    UpdateActionButtons();
    layoutStatusLine();
}

// ---- commands

TStartOperationResult
TZelvoPanel::StartOperation(TZelvoOperationType operationType,
                            const TZelvoFolder *destination,
                            IZelvoFileContainer *progressContainer,
                            std::unique_ptr<TZelvoOperationExtraOptions> options)
{
    TZelvoFolderPtr source(fListView->GetSelectionFolder());
    // No selection folder means that there is nothing to work on, and neither the favourites nor
    // the operation handler are touched.
    if (!source)
        return sorNotSupported;
    AppendFav();
    TOperationRequest request(operationType, std::move(source), nullptr);
    if (destination) {
        if (destination->Folder())
            GlobalFavs().Append(*destination->Folder());
        // The request gets a copy of its own, so the caller's folder need not outlive the call.
        request.destination = destination->Clone(true);
    }
    // Without a container from the caller, the list is the one that goes with the operation.
    request.SetContainer(progressContainer ? progressContainer : fListView);
    const TZelvoFile *shown = FolderItem();
    request.sourceFolderText = shown ? shown->GetName() : QString();
    request.options = std::move(options);
    const TStartOperationResult result
        = GlobalOperationHandler()->StartOperations(std::move(request));
    // The selection is cleared once the operation was taken on, with or without errors. After
    // other results it stays, so the same files can be used again.
    if (result == sorOK || result == sorOKWithError)
        fListView->ClearSelection();
    return result;
}

void TZelvoPanel::Refresh(bool includingDrives)
{
    fListView->Refresh();
    if (includingDrives) {
        fDriveToolbar->RefreshDrives();
        fZelvoTabs->UpdateTabs();
    }
}

void TZelvoPanel::QuickUpdate(bool includingDrives)
{
    // With false the list may leave out the refresh, for instance while it is busy, for a slow
    // folder, or when its watch finds the folder unchanged; Refresh above asks without such
    // conditions.
    fListView->QuickUpdate(false);
    if (includingDrives)
        fDriveToolbar->QuickRefreshDrives();
}

void TZelvoPanel::Rename()
{
    fListView->Rename();
    AppendFav();
}

void TZelvoPanel::AppendFav()
{
    if (TZelvoFile *item = FolderItem())
        GlobalFavs().Append(*item);
}

void TZelvoPanel::DoShellExecute(TZelvoFile *zelvoFile)
{
    if (!zelvoFile)
        return;
    // A folder opens in this panel; anything else is left to the list to run.
    if (zelvoFile->IsFolder())
        SetFolderItem(zelvoFile);
    else
        fListView->DoShellExecute(zelvoFile);
}

// Gives a copy of the shown folder to which the files are added in the order of the list's items.
// The files are clones, so the result does not depend on the list. The pointer is released from
// its owner, so the caller has to delete it; it is null when no folder is shown.
TZelvoFolder *TZelvoPanel::CreateSortedFolder() const
{
    TZelvoFolder *folder = Folder();
    if (!folder)
        return nullptr;
    TZelvoFolder *sorted = folder->Clone(true).release();
    for (int i = 0; i < fListView->ItemCount(); ++i) {
        if (TZelvoFile *file = fListView->GetFiles(i))
            sorted->AddFile(file->Clone().release(), false);
    }
    return sorted;
}

void TZelvoPanel::StartQuickAccess()
{
    fBrowse->StartQuickAccess();
}

void TZelvoPanel::AppendTabPaths(QStringList &list) const
{
    TZelvoTabs *tabs = fZelvoTabs->Tabs();
    if (!tabs)
        return;
    for (int i = 0; i < tabs->Count(); ++i) {
        const TZelvoTab *tab = tabs->GetZelvoTab(i);
        if (!tab->Item() || !tab->Item()->IsFileSystem())
            continue;
        // An entry reads like "/data/work;Tab: Work". The caption is part of it, so one path under
        // two captions gives two entries, while an equal entry already in the list, perhaps from
        // another panel, is not added again.
        const QString entry
            = tab->Item()->GetFileSystemPath() + QStringLiteral(";Tab: ") + tab->Caption();
        if (!list.contains(entry))
            list.append(entry);
    }
}

void TZelvoPanel::AssignData(const TZelvoPanel &source)
{
    fCurrentStatusDrive = source.fCurrentStatusDrive;
    fCurrentStatusDriveMayUpdate = source.fCurrentStatusDriveMayUpdate;
    fBrowseColor = source.fBrowseColor;
    fLeftPanel = source.fLeftPanel;
    fZelvoTabs->AssignData(*source.fZelvoTabs);
    // Copied directly, so a copy of an initialised panel answers SetActive fully without a call to
    // Initialize. The button mode on the next line goes through its setter, because the buttons
    // have to be rebuilt for it.
    fInitialized = source.fInitialized;
    SetActionButtonMode(source.fActionButtonMode);
    fLastTotalFree = source.fLastTotalFree;
    fListViewSelectionCount = source.fListViewSelectionCount;
    fListView->AssignData(*source.fListView);
    fDriveToolbar->AssignData(source.fDriveToolbar);
    if (TZelvoFile *folder = source.fBrowse->Folder())
        fBrowse->SetFolderItem(folder);
}

// ---- events of the bars and the list

void TZelvoPanel::browseItemClick(TZelvoFile *item)
{
    if (!item)
        return;
    // Something that can be browsed opens itself. A file without a parent also ends at
    // SetFolderItem below, as there is no folder to open in its place.
    if (!item->IsBrowsable(true) && item->HasParent()) {
        // A file: its folder opens with it focused.
        const std::unique_ptr<TZelvoFile> parentItem = item->GetParent();
        if (parentItem) {
            fListView->OpenFolderItem(parentItem.get(), item);
            return;
        }
    }
    SetFolderItem(item);
}

// Opens the tab's folder here or in the neighbour and tells the tab frame through mayClick whether
// the click counts. It does not when the tab has no item or the item is gone from the disk. A
// virtual tab counts but opens no folder.
void TZelvoPanel::tabClick(TZelvoTab *tab, bool openInOtherPanel, bool &mayClick)
{
    mayClick = false;
    if (!tab || !tab->Item() || !tab->Item()->GetFileExists())
        return;
    if (!tab->VirtualTab()) {
        TZelvoPanel *target = this;
        // The neighbour may be null; then no folder opens, though this panel can still become
        // active.
        if (openInOtherPanel && fHost)
            target = fHost->Neighbour(this);
        if (target)
            target->SetFolderItem(tab->Item());
        if (fHost && fHost->ActivatePanelOnTab())
            SetActive(true);
    }
    mayClick = true;
}

// options is a set of bits. bcoOtherPanel is looked at first and so wins if both are set;
// bcoOtherPanelLocate opens the file's folder over there with the file focused. Without a
// neighbour both fall back to opening in this panel's list.
void TZelvoPanel::tabFrameButtonClick(TZelvoFile *file, int options)
{
    if (!file || !file->GetFileExists())
        return;
    TZelvoPanel *neighbour = fHost ? fHost->Neighbour(this) : nullptr;
    if ((options & bcoOtherPanel) && neighbour) {
        neighbour->ListView()->DoShellExecute(file);
    } else if ((options & bcoOtherPanelLocate) && neighbour) {
        if (const std::unique_ptr<TZelvoFile> parentItem = file->GetParent())
            neighbour->ListView()->OpenFolderItem(parentItem.get(), file);
    } else {
        fListView->DoShellExecute(file);
    }
}

// Shows in another panel where the clicked item lies. A click on /a/b/c.txt opens /a/b there with
// c.txt focused; a click on ".." while /a/b is shown opens /a with b focused. This panel keeps its
// folder and its focus.
void TZelvoPanel::hotClick(TZelvoFolder *folder, TZelvoFile *file)
{
    if (!file)
        return;
    std::unique_ptr<TZelvoFile> target;
    const TZelvoFile *focus = file;
    switch (file->GetFileType()) {
    case ftUpFolder:
        // ".." names no folder of its own: it stands for the parent of the folder shown, which
        // opens with the folder left focused, as going up does.
        if (folder && folder->Folder()) {
            target = folder->Folder()->GetParent();
            focus = folder->Folder();
        }
        // Without a parent folder to go to, the ".." item itself is handed on.
        if (!target)
            target = file->Clone();
        break;
    case ftFolder:
    case ftLink:
    case ftFile:
        target = file->GetParent();
        break;
    case ftNone:
        return;
    }
    if (!target || !fHost)
        return;
    for (TZelvoPanel *panel : fHost->Panels()) {
        if (panel == this)
            continue;
        // The list opens its folders late: the focus goes with the folder, or the listing would
        // replace it.
        panel->ListView()->OpenFolderItem(target.get(), focus);
        // The first panel in the host's list that is not this one gets the folder, whatever set it
        // belongs to; the rest are left alone.
        break;
    }
}

void TZelvoPanel::addDirectoryTab()
{
    TZelvoFile *focused = fListView->FocusedItem() ? fListView->FocusedFile() : nullptr;
    // A tab has to lead to a folder that can be browsed. ".." is left out although it can be
    // followed, because what it stands for depends on the folder shown.
    if (!focused || !focused->IsBrowsable(true) || focused->GetFileType() == ftUpFolder)
        return;
    TZelvoTabs *tabs = fZelvoTabs->DirectoryTabs();
    TZelvoTab *tab = tabs->Add();
    tab->SetItem(focused);
    tabs->Reorder(true);
}

// Reports about files are the list's concern; the panel itself cares about drives, whose coming
// and going changes the free space shown and which tabs can be used. The status part is skipped
// while the panel is hidden, the tabs are updated all the same.
void TZelvoPanel::UpdateItem(TZelvoFile *item, TZelvoUpdateType updateType, TZelvoHighLight, qint32)
{
    if (!item || !item->IsDrive())
        return;
    UpdateDriveStatus(false, false);
    if (updateType == utAdded)
        fZelvoTabs->UpdateTabsAvailable(item, true);
    else if (updateType == utDeleted)
        fZelvoTabs->UpdateTabsAvailable(item, false);
}

QObject *TZelvoPanel::GetParentControl()
{
    return fClientPanel;
}

void TZelvoPanel::Translate()
{
    UpdateActionButtons();
    fListView->Translate();
}

// ---- properties

TZelvoFolder *TZelvoPanel::Folder() const
{
    // The panel keeps no copy of the shown folder: these accessors pass straight through to the
    // list, so the two cannot disagree.
    return fListView->Folder();
}

TZelvoFile *TZelvoPanel::FolderItem() const
{
    return fListView->FolderItem();
}

void TZelvoPanel::SetFolderItem(const TZelvoFile *value)
{
    fListView->SetFolderItem(value);
}

TZelvoFile *TZelvoPanel::FocusedFile() const
{
    return fListView->FocusedFile();
}

void TZelvoPanel::SetFocusedFile(const TZelvoFile *value)
{
    fListView->SetFocusedFile(value);
}

void TZelvoPanel::SetStartupFolder(const TZelvoFile *value)
{
    // Keeps a copy, so the caller's item may go; null clears the start folder.
    fStartupFolder = value ? value->Clone() : nullptr;
}

// ---- colours and settings

void TZelvoPanel::LoadSettings(TTreeFilerNode &settings)
{
    fListView->UpdateSettings();
    fZelvoTabs->LoadSettings(settings);
    TTreeFilerNode *panels = settings.GetNodeByName(QStringLiteral("Panels"));
    // The icon size is set on the class and so is shared by all drive toolbars; UpdateSizes then
    // fits this panel's toolbar to it.
    TZelvoDriveToolbar::SetToolbarIconSize(
        panels->ReadInteger(QStringLiteral("ToolbarIconSize"), 0));
    fDriveToolbar->UpdateSizes();
    // A missing key reads as the Boolean true of old files.
    fActionButtonMode = panels->ReadInteger(QStringLiteral("ShowPanelTools"), 1);
    // Theme 2 draws the status panel and the size bar without edges, other themes with all four.
    const TDrawEdges edges
        = AeroTheme() == 2 ? TDrawEdges() : TDrawEdges{deLeft, deTop, deRight, deBottom};
    fSizeProgress->SetDrawEdges(edges);
    fStatusPanel->SetDrawEdges(edges);
    UpdateActionButtons();
}

void TZelvoPanel::ApplyConfig()
{
    TZelvoColors *colors = ZelvoColors();
    const TColor background = colors->GetColor(QStringLiteral("PanelBackground"));
    fListView->SetColor(background);
    const TColor statusBar = colors->GetColor(QStringLiteral("StatusBar"));
    fStatusPanel->SetColor(statusBar);
    QPalette palette = fSelection->palette();
    // The text colour is derived from the status bar's colour, so it stays readable on light and
    // dark settings; both labels share the palette.
    palette.setColor(QPalette::WindowText, ColorToRGB(ContrastTextColor(statusBar)));
    fSelection->setPalette(palette);
    fStatusCaption->setPalette(palette);
    TColor bar = AdjustLightness(statusBar, -25);
    const QColor rgb = ColorToRGB(bar);
    // The bar is normally 25 darker than the status bar. If that comes out too dark, with a
    // channel average below 50, it is made 50 lighter than the status bar instead: 40, 50, 45
    // averages 45 and switches, 60, 60, 60 does not.
    if ((rgb.red() + rgb.green() + rgb.blue()) / 3 < 50)
        bar = AdjustLightness(statusBar, 50);
    fSizeProgress->SetColor(bar);
    setColor(fSpacer2, colors->BackGroundColor());
    fListView->Colors()->AssignNamedColors(*colors);
    fActionPanel->SetDrawEdges(AeroTheme() == 2 ? TDrawEdges()
                                                : TDrawEdges{deLeft, deTop, deRight, deBottom});
    // Without folder tabs a strip of 4 pixels keeps the frame off the top edge.
    fSpacerTop->setFixedHeight(fZelvoTabs->FolderTabsVisible() ? 0 : 4);
    fZelvoTabs->ApplyConfig();
    // Runs after the tab frame took its settings, because the panel's colours start from the
    // frame's ActiveColor.
    UpdatePanelColors();
}

// Derives the colours of the client area, list header, bars and tools from the active tab's
// colour. It therefore has to run whenever that colour may have changed: on a tab change, an
// activation, a folder of another colour and new settings.
void TZelvoPanel::UpdatePanelColors()
{
    const TColor active = fZelvoTabs->ActiveColor();
    setColor(fClientPanel, active);
    setColor(fClientPanelBase, active);
    fActionPanel->SetColor(active);
    const TColor header = AdjustLightnessOrFlip(active, -20, true);
    // Set before UpdateColors, so that the list picks up the new header colour with the rest.
    fListView->Colors()->SetHeaderColor(header);
    fListView->UpdateColors();
    fBrowse->SetHighColor(AeroTheme() == 2 ? active : header);
    fDriveToolbar->SetHighColor(active);
    fToolHost->ApplyColor(active);
    setColor(fSpacerTop, active);
}

// ---- state

namespace {

// The keys of a stored panel. Writing and reading both go by these texts, so a changed text leaves
// states that are already stored unread under that key.
const QString kTabs = QStringLiteral("Tabs");
const QString kListView = QStringLiteral("ListView");
const QString kActive = QStringLiteral("Active");
const QString kStartupFolder = QStringLiteral("StartupFolder");
const QString kFolder = QStringLiteral("Folder");
const QString kActiveItem = QStringLiteral("ActiveItem");
const QString kBrowseMode = QStringLiteral("BrowseMode");
const QString kBrowseOldMode = QStringLiteral("BrowseOldMode");
const QString kToolVisible = QStringLiteral("ToolVisible");
const QString kTool = QStringLiteral("Tool");
const QString kLeftPanel = QStringLiteral("LeftPanel");
const QString kPanelSet = QStringLiteral("PanelSet");

// Takes the path as raw bytes, so a name that is not valid text can be tested too. stat follows
// links: a link whose target is gone counts as missing, and so does an empty path.
bool pathExists(const QByteArray &path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(path.constData(), &st) == 0;
}

} // namespace

void TZelvoPanel::WriteToFiler(TTreeFilerNode &filer) const
{
    fZelvoTabs->WriteToFiler(*filer.GetNodeByName(kTabs));
    fListView->WriteToFiler(*filer.GetNodeByName(kListView));
    filer.WriteBool(kActive, fActive);
    const TZelvoFile *folderItem = FolderItem();
    // A shown folder that cannot be stored also keeps the start folder and the focused item out of
    // the state.
    const bool storable = folderItem && folderItem->CanFiler();
    if (fStartupFolder && storable && fStartupFolder->CanFiler())
        fStartupFolder->WriteToFiler(*filer.GetNodeByName(kStartupFolder));
    if (storable) {
        folderItem->WriteToFiler(*filer.GetNodeByName(kFolder));
        const TZelvoFile *focused = fListView->FocusedItem() ? fListView->FocusedFile() : nullptr;
        if (focused && focused->CanFiler())
            focused->WriteToFiler(*filer.GetNodeByName(kActiveItem));
    }
    filer.WriteInteger(kBrowseMode, int(fBrowse->Mode()));
    filer.WriteInteger(kBrowseOldMode, int(fBrowse->OldMode()));
    // The open tools write their settings into ToolConfig first; the copy of it below would
    // otherwise hold the older ones.
    fToolHost->WriteOpenTools();
    TTreeFilerNode *visible = filer.GetNodeByName(kToolVisible);
    // Open tools alone are listed. ReadFromFiler goes by the names of the nodes and does not look
    // at their values.
    for (const QString &name : fToolHost->OpenToolNames())
        visible->WriteBool(name, true);
    fToolHost->ToolConfig().CopyTo(*filer.GetNodeByName(kTool));
    filer.WriteBool(kLeftPanel, fLeftPanel);
    filer.WriteString(kPanelSet, fPanelSet);
}

// Restores the panel and settles on a start folder. The command line comes first, then the host's
// fixed folder for the default set. Without either it is the stored start folder if the host's
// FixState is on, then the last folder shown, or the start folder when no last one could be read.
// If none of them opens, the system drive's root does. Tabs, list and browse mode are read before
// the folder opens, the tools after it.
void TZelvoPanel::ReadFromFiler(TTreeFilerNode &filer)
{
    fToolHost->FreeAllTools();
    fLeftPanel = filer.ReadBool(kLeftPanel, fLeftPanel);
    fPanelSet = filer.ReadString(kPanelSet, fPanelSet);
    if (filer.GetNodeExists(kTabs))
        fZelvoTabs->ReadFromFiler(*filer.GetNodeByName(kTabs));
    if (filer.GetNodeExists(kListView))
        fListView->ReadFromFiler(*filer.GetNodeByName(kListView));
    // A stored number out of range is brought back into 0 to 2, so 7 is read as 2.
    const auto mode = TZelvoBrowseMode(std::clamp(filer.ReadInteger(kBrowseMode, 0), 0, 2));
    fBrowse->SetMode(mode);
    // The mode to go back to matters for quick access, and is limited to 0 and 1. In other modes
    // the old mode is simply the current one.
    if (mode == TZelvoBrowseMode::bmQuickAccess)
        fBrowse->SetOldMode(
            TZelvoBrowseMode(std::clamp(filer.ReadInteger(kBrowseOldMode, 0), 0, 1)));
    else
        fBrowse->SetOldMode(mode);

    // Read before the folder is chosen, since commandLineFolder gives a plain path parameter only
    // to the panel that was active.
    const bool savedActive = filer.ReadBool(kActive, false);
    std::unique_ptr<TZelvoFile> given = commandLineFolder(savedActive);
    if (!given && fPanelSet == kDefaultSet && fHost) {
        const QString fixed = fHost->FixedStartFolder(fLeftPanel);
        if (!fixed.isEmpty() && pathExists(QFile::encodeName(fixed)))
            given = DiskFileFromPath(fixed);
    }
    bool opened = false;
    if (given) {
        // A folder given from outside opens without a focus item, because the stored one belongs
        // to the folder shown last.
        opened = openStartFolder(given.get(), nullptr);
    } else {
        const std::unique_ptr<TZelvoFile> activeItem = itemFromNode(filer, kActiveItem);
        const bool keepOriginal = fHost && fHost->FixState();
        std::unique_ptr<TZelvoFile> startup = itemFromNode(filer, kStartupFolder);
        if (startup) {
            SetStartupFolder(startup.get());
            if (keepOriginal && startup->GetFileExists())
                opened = openStartFolder(startup.get(), activeItem.get());
        }
        // With "KeepOriginalPath" and a vanished start folder the last folder is still better
        // than the root.
        if (!opened) {
            std::unique_ptr<TZelvoFile> last = itemFromNode(filer, kFolder);
            // startup may be given away here: SetStartupFolder has taken its own copy.
            if (!last && startup)
                last = std::move(startup);
            if (last && last->GetFileExists())
                opened = openStartFolder(last.get(), activeItem.get());
        }
    }
    if (!opened) {
        const std::unique_ptr<TZelvoDiskFile> root = SystemDriveRootItem();
        openStartFolder(root.get(), nullptr);
    }
    // Works one way: a panel stored as inactive is not switched off here.
    if (savedActive)
        SetActive(true);

    // The stored tool settings are in place before OpenStartupTools opens the tools that were
    // visible.
    if (filer.GetNodeExists(kTool))
        filer.GetNodeByName(kTool)->CopyTo(fToolHost->ToolConfig());
    if (filer.GetNodeExists(kToolVisible)) {
        TTreeFilerNode *visible = filer.GetNodeByName(kToolVisible);
        QStringList names;
        for (int i = 0; i < visible->NodeCount(); ++i)
            names.append(visible->GetNodeByIndex(i)->Name());
        fToolHost->OpenStartupTools(names, ToolClasses());
    }
}

bool TZelvoPanel::openStartFolder(const TZelvoFile *folderItem, const TZelvoFile *focus)
{
    return fListView->OpenFolderItem(folderItem, focus);
}

// Finds the folder the program's parameters name for this panel, or null when there is none, which
// leaves the choice to ReadFromFiler.
std::unique_ptr<TZelvoFile> TZelvoPanel::commandLineFolder(bool savedActive) const
{
    if (fPanelSet != kDefaultSet || !fHost)
        return nullptr;
    const QList<QByteArray> params = fHost->Parameters();
    if (params.isEmpty())
        return nullptr;
    QByteArray path;
    if (params.first() == "/ELEVATE") {
        // After "/ELEVATE" the left panel's path comes first and the right one's second: with
        // "/ELEVATE", "/a", "/b" the left panel gets /a and the right one /b, whichever was
        // active. A missing parameter leaves the path empty.
        const qsizetype index = fLeftPanel ? 1 : 2;
        if (index < params.size())
            path = params.at(index);
    } else if (savedActive) {
        // Each parameter stands as given: the first that names something opens.
        for (const QByteArray &param : params) {
            // With "-x", "/gone", "/data", of which the last alone exists on the disk, this picks
            // /data: the first is not absolute, the second fails pathExists.
            if (param.startsWith('/') && pathExists(param)) {
                path = param;
                break;
            }
        }
    }
    // Catches an empty path as well as an "/ELEVATE" folder that is not there.
    if (!pathExists(path))
        return nullptr;
    // The bytes are used as given, with no detour through text that might change them.
    return DiskFileFromRawPath(path);
}
