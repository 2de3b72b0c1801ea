/*
 * Keeps the file panels of a window in named sets, shows one set at a time, and compares, saves
 * and restores the panels. AddPanel lists a panel and its set's name, and lookups by side or
 * activity go through IsShown, which depends on the active set. Saved panels beyond those already
 * present are created hidden, with their state parked in fPrefetch until their set is shown. The
 * first panel added on a side is its base and lends its tabs to later ones, so it must be deleted
 * after them. Further down are the process-wide collection, the container that steps through
 * neighbouring items, and quick help for list headers and drive buttons.
 */
#include "panel/tzelvopanels.h"

#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofilecollection.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/languages.h"
#include "foundation/tmirelworkerthreads.h"
#include "foundation/tmsgdlgtype.h"
#include "foundation/ttreefilernode.h"
#include "foundation/ui/widemessagedlg.h"
#include "operations/ui/tprogressitems.h"
#include "panel/panelaccessible.h"
#include "panel/teasyeditmanager.h"
#include "panel/teasyheader.h"
#include "panel/tzelvodrivetoolbar.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvolistviewoptions.h"
#include "panel/tzelvotabframe.h"
#include "panel/tzelvotool.h"
#include "panel/zelvopanelthreads.h"

#include <QApplication>
#include <QHash>
#include <QLayout>
#include <QScopeGuard>
#include <QTimer>

#include <utility>

namespace {

const QString kPanelsDefaultSet = QStringLiteral("Default");
const QString kPanelsPanelNode = QStringLiteral("Panel");
const QString kPanelsNode = QStringLiteral("Panels");

// Slot of a side in the two-element arrays fBasePanel and the bounds in showSet: right is 0, left
// is 1.
int panelSideIndex(bool left)
{
    return left ? 1 : 0;
}

// Rows without a file and rows of other types, such as the up-folder, take no part in a compare,
// so they are neither marked nor reported as missing.
bool panelComparable(const TZelvoFile *file)
{
    if (!file)
        return false;
    const TZelvoFileType type = file->GetFileType();
    return type == ftFile || type == ftFolder;
}

// The cast is unchecked: the index must be in range and the row must be a TZelvoListItem. The file
// returned may be null, which callers test for.
TZelvoFile *panelFileAt(const TZelvoListView *list, int index)
{
    return static_cast<const TZelvoListItem *>(list->Item(index))->File();
}

// An item's identity for the compare: its type and its exact name.
QString panelCompareKey(const TZelvoFile &file)
{
    // The type number leads, so a file and a folder both called "src" get different keys. Upper
    // and lower case count as different names.
    return QString::number(int(file.GetFileType())) + u'/' + file.GetName();
}

TZelvoPanels *&globalPanelsInstance()
{
    // Handed out by reference so that GlobalPanels can store the new collection here and
    // FreeGlobalPanels can reset it to null.
    static TZelvoPanels *panels = nullptr;
    return panels;
}

TFindCommandHelp &panelFindCommandHelp()
{
    // Made on first use and empty until SetFindCommandHelp fills it; the help handler tests for
    // that before calling it.
    static TFindCommandHelp find;
    return find;
}

} // namespace

// ---- TZelvoPanels

TZelvoPanels::TZelvoPanels(QObject *parent)
    : QObject(parent)
{
    // The container is told its collection here, so it answers for this one and never falls back
    // to the global one. Registering as a thread owner lets the destructor end the compares
    // started in this object's name.
    fContainer = std::make_shared<TZelvoPanelsContainer>(this);
    WorkerThreads().RegisterThreadOwner(this);
}

TZelvoPanels::~TZelvoPanels()
{
    // Running compares end here; their marks would land on panels about to go.
    WorkerThreads().UnregisterThreadOwner(this);
    fPrefetch.clear();
    // Newest first: panels that borrow a side's project-tab strip let go of it (their tab frames
    // do) before the base panel that owns it goes.
    while (!fList.isEmpty()) {
        // The panel leaves the list before it is deleted, so code that runs during its destruction
        // and walks fList no longer meets it.
        TZelvoPanel *panel = fList.takeLast();
        panel->setParent(nullptr);
        delete panel;
    }
}

// The first panel on a side becomes the base whatever its set. Later panels on that side share the
// base's tabs and, with assignFromBase, start with the data and folder of the panel now shown
// there, or of the base if none is shown.
TZelvoPanel *TZelvoPanels::AddPanel(bool leftPanel, const QString &panelSet, bool assignFromBase)
{
    if (!fPanelSets.contains(panelSet))
        fPanelSets.append(panelSet);
    auto *panel = new TZelvoPanel(fPanelParent);
    panel->SetHost(this);
    panel->SetLeftPanel(leftPanel);
    panel->SetPanelSet(panelSet);
    TZelvoPanel *&base = fBasePanel[size_t(panelSideIndex(leftPanel))];
    if (!base) {
        base = panel;
    } else {
        panel->ZelvoTabs()->SetTabs(base->ZelvoTabs()->Tabs());
        if (assignFromBase) {
            // Looked up while the new panel is not yet in fList; otherwise it could be found as
            // its own source.
            TZelvoPanel *source = shownPanel(leftPanel);
            if (!source)
                source = base;
            panel->AssignData(*source);
            panel->SetStartupFolder(source->FolderItem());
        }
    }
    // The handler runs before the panel joins fList, so lookups it makes on this collection do not
    // find the new panel.
    if (OnPanelCreate)
        OnPanelCreate(this, panel);
    fList.append(panel);
    return panel;
}

// Drops every reference the collection holds (list, parked state, base slot) before deleting, then
// nulls the caller's pointer. Once a base is gone, the next panel AddPanel makes on that side
// becomes the base.
void TZelvoPanels::Remove(TZelvoPanel *&panel)
{
    if (!panel)
        return;
    fList.removeOne(panel);
    fPrefetch.erase(panel);
    for (TZelvoPanel *&base : fBasePanel) {
        if (base == panel)
            base = nullptr;
    }
    // Both timers are stopped before the panel is taken apart, so a pending timeout cannot fire
    // into the teardown.
    panel->DelayedEventTimer()->stop();
    panel->SizeUpdateTimer()->stop();
    panel->setParent(nullptr);
    delete panel;
    panel = nullptr;
}

void TZelvoPanels::Clear()
{
    // Works from the end for the same reason as the destructor: borrowers of a tab strip go before
    // the base that owns it. The names in fPanelSets stay.
    while (!fList.isEmpty()) {
        TZelvoPanel *panel = fList.last();
        try {
            Remove(panel);
        } catch (const std::exception &e) {
            qWarning("A panel was not freed: %s", e.what());
            break;
        }
    }
}

// Asks isHidden() and not isVisible(), because the latter is also false while the surrounding
// window is not on screen yet. Qt reports a new widget as hidden too, so the explicit show/hide
// attribute is needed to tell the two cases apart.
bool TZelvoPanels::IsShown(const TZelvoPanel *panel) const
{
    if (!panel || panel->PanelSet() != ActivePanelSet())
        return false;
    // A panel never shown yet counts; one the collection (or the window) hid does not.
    return !(panel->isHidden() && panel->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

// True from the moment ReadFromFiler parks a panel's saved state until buildPrefetched consumes
// it. Such a panel exists but does not hold its saved folder and settings yet.
bool TZelvoPanels::HasPrefetchData(const TZelvoPanel *panel) const
{
    return fPrefetch.count(panel) > 0;
}

// May change state: when no shown panel is active, the one LeftPanel returns is made active. The
// result is null only if the list is empty.
TZelvoPanel *TZelvoPanels::ActivePanel()
{
    for (TZelvoPanel *panel : std::as_const(fList)) {
        if (panel->Active() && IsShown(panel))
            return panel;
    }
    TZelvoPanel *left = LeftPanel();
    if (left)
        left->SetActive(true);
    return left;
}

// The first shown panel that is not active. Unlike ActivePanel it activates nothing, and with a
// single, active panel it returns null.
TZelvoPanel *TZelvoPanels::InactivePanel() const
{
    for (TZelvoPanel *panel : fList) {
        if (!panel->Active() && IsShown(panel))
            return panel;
    }
    return nullptr;
}

// The first match in list order, with no fallback, so null really means that the side shows
// nothing. LeftPanel and RightPanel add the fallback.
TZelvoPanel *TZelvoPanels::shownPanel(bool left) const
{
    for (TZelvoPanel *panel : fList) {
        if (panel->LeftPanel() == left && IsShown(panel))
            return panel;
    }
    return nullptr;
}

TZelvoPanel *TZelvoPanels::LeftPanel() const
{
    if (TZelvoPanel *panel = shownPanel(true))
        return panel;
    // With nothing shown on the left, the first panel of the list stands in, whatever its side or
    // set. Callers get null only from an empty list.
    return fList.isEmpty() ? nullptr : fList.first();
}

TZelvoPanel *TZelvoPanels::RightPanel() const
{
    if (TZelvoPanel *panel = shownPanel(false))
        return panel;
    // With a lone left panel this is the same panel that LeftPanel returns; ComparePanels allows
    // for that by skipping an item paired with itself.
    return fList.isEmpty() ? nullptr : fList.first();
}

// Passing null is allowed and gives the first shown panel, since no list entry equals null.
TZelvoPanel *TZelvoPanels::Neighbour(const TZelvoPanel *panel) const
{
    for (TZelvoPanel *each : fList) {
        if (each != panel && IsShown(each))
            return each;
    }
    return nullptr;
}

void TZelvoPanels::PanelFolderChanged(TZelvoPanel *panel)
{
    if (OnFolderChanged)
        OnFolderChanged(this, panel);
}

void TZelvoPanels::PanelChanged(TZelvoPanel *panel)
{
    if (OnPanelChanged)
        OnPanelChanged(this, panel);
}

// Empty when the side has no fixed start folder, as LoadSettings clears the path when its switch
// is off.
QString TZelvoPanels::FixedStartFolder(bool left) const
{
    return left ? fLeftPanelFolder : fRightPanelFolder;
}

// ---- compare

bool TZelvoPanels::ComparePanels(TZelvoPanel *panel1, TZelvoPanel *panel2, bool compareOnContent)
{
    // A missing panel counts as equal. The result covers names, dates and file sizes; differences
    // in content are found later on a thread and appear only as marks in the lists, so true does
    // not promise equal contents.
    if (!panel1 || !panel2)
        return true;
    TZelvoListView *list1 = panel1->ListView();
    TZelvoListView *list2 = panel2->ListView();
    const bool select = fSelectFilesOnDiskCompare;
    // The marks of an earlier compare would mix with this one's.
    for (TZelvoListView *list : {list1, list2}) {
        for (int i = 0; i < list->ItemCount(); ++i)
            list->Item(i)->SetBold(false);
        if (select)
            list->ClearSelection();
    }

    // The first item of each type and name, as the lists have them.
    QHash<QString, int> index1;
    QHash<QString, int> index2;
    // Walks backwards because a later insert replaces an earlier one: with the same key in rows 5
    // and 2, row 2 is stored last and stays.
    for (int i = list1->ItemCount(); i-- > 0;) {
        if (const TZelvoFile *file = panelFileAt(list1, i); panelComparable(file))
            index1.insert(panelCompareKey(*file), i);
    }
    for (int i = list2->ItemCount(); i-- > 0;) {
        if (const TZelvoFile *file = panelFileAt(list2, i); panelComparable(file))
            index2.insert(panelCompareKey(*file), i);
    }

    // Left null unless contents are to be compared; the later steps use leftFiles itself as the
    // switch.
    std::unique_ptr<TZelvoFileCollection> leftFiles;
    std::unique_ptr<TZelvoFileCollection> rightFiles;
    if (compareOnContent) {
        leftFiles = std::make_unique<TZelvoFileCollection>();
        rightFiles = std::make_unique<TZelvoFileCollection>();
    }
    bool result = true;
    for (int i = 0; i < list1->ItemCount(); ++i) {
        TEasyItem *itemA = list1->Item(i);
        const TZelvoFile *a = panelFileAt(list1, i);
        if (!panelComparable(a))
            continue;
        // Pairs are found by key and not by row, so the two lists may be sorted differently.
        const auto found = index2.constFind(panelCompareKey(*a));
        if (found == index2.constEnd()) {
            if (select)
                list1->SetSelected(itemA, true);
            itemA->SetBold(true);
            result = false;
            continue;
        }
        TEasyItem *itemB = list2->Item(found.value());
        const TZelvoFile *b = panelFileAt(list2, found.value());
        // Both arguments may be the same panel; a row would then be compared with itself.
        if (itemA == itemB)
            continue;
        const int date = a->CompareDate(*b);
        // A file of the same date but another size is no copy of its partner either.
        const bool sizeDiffers
            = date == 0 && a->GetFileType() == ftFile && a->GetSize() != b->GetSize();
        if (date != 0) {
            // The newer one of the pair is the one to take.
            TEasyItem *newer = date > 0 ? itemA : itemB;
            TEasyItem *older = date > 0 ? itemB : itemA;
            // With selection on, both rows turn bold and the selection points out the newer one.
            // Without it bold is the only mark, so it goes to the newer row alone.
            if (select) {
                newer->ListView()->SetSelected(newer, true);
                older->ListView()->SetSelected(older, false);
                newer->SetBold(true);
                older->SetBold(true);
            } else {
                newer->SetBold(true);
                older->SetBold(false);
            }
            result = false;
        } else if (sizeDiffers) {
            if (select) {
                list1->SetSelected(itemA, true);
                list2->SetSelected(itemB, true);
            }
            itemA->SetBold(true);
            itemB->SetBold(true);
            result = false;
        }
        // Folders have no contents to compare byte by byte.
        if (leftFiles && a->GetFileType() == ftFile) {
            // Both collections grow in the same step, so entry n on the left always belongs to
            // entry n on the right. Clones are handed over because the lists may be refilled while
            // the thread is still reading.
            leftFiles->AddFile(a->Clone().release());
            rightFiles->AddFile(b->Clone().release());
        }
    }
    // The first pass ran over list1 and could not see what exists only in list2. Rows with a
    // partner were judged there and are skipped here.
    for (int i = 0; i < list2->ItemCount(); ++i) {
        const TZelvoFile *b = panelFileAt(list2, i);
        if (!panelComparable(b) || index1.contains(panelCompareKey(*b)))
            continue;
        TEasyItem *itemB = list2->Item(i);
        if (select)
            list2->SetSelected(itemB, true);
        itemB->SetBold(true);
        result = false;
    }

    if (leftFiles && leftFiles->Count() > 0) {
        // The callback may run after a panel was closed. The guarded pointers then turn null,
        // which compareContentPair answers with false.
        QPointer<TZelvoPanel> left = panel1;
        QPointer<TZelvoPanel> right = panel2;
        WorkerThreads().Execute(new TZelvoCompareFolderThread(
            this,
            std::move(leftFiles),
            std::move(rightFiles),
            [this, left, right](const QString &leftPath, const QString &rightPath, bool equal) {
                return compareContentPair(left, right, leftPath, rightPath, equal);
            }));
    }
    return result;
}

// Takes the thread's verdict on one pair and marks both rows. The rows are looked up by path each
// time, since the lists may have been refilled since the compare began and old row pointers would
// be stale.
bool TZelvoPanels::compareContentPair(TZelvoPanel *panel1,
                                      TZelvoPanel *panel2,
                                      const QString &leftPath,
                                      const QString &rightPath,
                                      bool equal)
{
    if (!panel1 || !panel2)
        return false;
    TZelvoListItem *a = panel1->ListView()->Find(leftPath);
    TZelvoListItem *b = panel2->ListView()->Find(rightPath);
    // The user went elsewhere: the rest of the pairs is of no use.
    if (!a || !b)
        return false;
    for (TZelvoListItem *item : {a, b}) {
        // This replaces the marks from the date and size check: a pair with different dates but
        // equal contents loses its bold again, while a pair with different contents gets both rows
        // marked, the older one included.
        item->SetBold(!equal);
        if (fSelectFilesOnDiskCompare)
            item->ListView()->SetSelected(item, !equal);
    }
    return true;
}

// ---- tool classes

void TZelvoPanels::RegisterToolClass(const TZelvoToolClass &toolClass)
{
    ::RegisterToolClass(toolClass);
}

// The leading :: in the body picks the free function; without it the name would resolve to this
// member, which would call itself. The same holds for the other tool class methods.
void TZelvoPanels::UnregisterToolClass(const TZelvoToolClass &toolClass)
{
    ::UnregisterToolClass(toolClass);
}

int TZelvoPanels::ToolClassCount()
{
    return ::ToolClassCount();
}

const TZelvoToolClass *TZelvoPanels::GetToolClass(int index)
{
    return ::GetToolClass(index);
}

const TZelvoToolClass *TZelvoPanels::FindToolClass(const QString &className)
{
    return ::FindToolClass(className);
}

// ---- panel sets

QString TZelvoPanels::ActivePanelSet() const
{
    // An index that fits no set, as when no set exists, gives the default name, so callers always
    // have a name to compare with.
    if (fActivePanelSetIndex >= 0 && fActivePanelSetIndex < fPanelSets.size())
        return fPanelSets.at(fActivePanelSetIndex);
    return kPanelsDefaultSet;
}

// An unknown name is ignored. Unlike SetActivePanelSetIndex, this also marks the lists of the
// shown set as activated.
void TZelvoPanels::SetActivePanelSet(const QString &value)
{
    const qsizetype index = fPanelSets.indexOf(value);
    if (index < 0)
        return;
    SetActivePanelSetIndex(int(index));
    SetActivated();
}

// Showing the current index again is not skipped, and RemovePanelSet relies on that: after set 0
// is removed while shown, the next set has moved to index 0 and still has to be shown.
void TZelvoPanels::SetActivePanelSetIndex(int value)
{
    if (value < 0 || value >= fPanelSets.size())
        return;
    showSet(value);
}

// The order matters: note where the old panels lie, switch the index, build and show the new set,
// move the focus, and hide the rest last.
void TZelvoPanels::showSet(int index)
{
    // One repaint for the whole switch, also when building a panel fails.
    QWidget *parent = fPanelParent;
    // Remembers whether repainting was on, so a parent whose updates the caller had already
    // switched off is left that way.
    const bool updates = parent && parent->updatesEnabled();
    if (updates)
        parent->setUpdatesEnabled(false);
    const auto restore = qScopeGuard([parent, updates] {
        if (updates && parent)
            parent->setUpdatesEnabled(true);
    });

    // Read before the index changes, because shownPanel answers for the active set. A side that
    // showed nothing keeps an invalid rectangle, and the new panel there keeps its own geometry.
    std::array<QRect, 2> bounds;
    for (bool left : {false, true}) {
        if (TZelvoPanel *panel = shownPanel(left))
            bounds[size_t(panelSideIndex(left))] = panel->geometry();
    }
    fActivePanelSetIndex = index;
    const QString set = fPanelSets.at(index);
    // A copy: building a panel may add or remove panels.
    const QList<TZelvoPanel *> panels = fList;
    for (TZelvoPanel *panel : panels) {
        // The copied list may still name a panel deleted by an earlier round, so membership in
        // fList is tested before the pointer is used.
        if (!fList.contains(panel) || panel->PanelSet() != set)
            continue;
        const QRect &rect = bounds[size_t(panelSideIndex(panel->LeftPanel()))];
        if (rect.isValid())
            panel->setGeometry(rect);
        if (HasPrefetchData(panel))
            buildPrefetched(panel);
        // With this setting on, a panel goes back to its startup folder each time its set is
        // shown, including right after its saved state was read.
        if (fFixState && panel->StartupFolder())
            panel->SetFolderItem(panel->StartupFolder());
        TZelvoTabFrame *frame = panel->ZelvoTabs();
        // The tabs belong to the side and are shared between sets, so on every switch they are
        // pointed at the folder of the panel now shown.
        frame->SetTabsActive(true);
        if (TZelvoFile *folderItem = panel->FolderItem()) {
            const TZelvoFolder *folder = panel->Folder();
            frame->SetActiveFolder(
                folderItem, folder ? folder->GroupDisplayName() : QString(), true);
        }
        panel->show();
        panel->raise();
    }
    // Hiding the focused panel would pass the focus to another panel of its set, which would
    // take over as that set's active panel: the focus goes first to the shown set's active
    // panel, or to its panel of the focused side.
    TZelvoPanel *focused = nullptr;
    // The focus normally sits on a child such as the list, so the walk goes up the parents until
    // it meets a panel.
    for (QWidget *w = QApplication::focusWidget(); w && !focused; w = w->parentWidget())
        focused = qobject_cast<TZelvoPanel *>(w);
    if (focused && fList.contains(focused) && focused->PanelSet() != set) {
        TZelvoPanel *target = nullptr;
        for (TZelvoPanel *panel : std::as_const(fList)) {
            if (!target && panel->Active() && IsShown(panel))
                target = panel;
        }
        if (!target)
            target = shownPanel(focused->LeftPanel());
        if (target)
            target->ListView()->setFocus();
    }
    for (TZelvoPanel *panel : std::as_const(fList)) {
        if (panel->PanelSet() != set)
            panel->hide();
    }
}

// Fills a panel from its parked state. The node is taken out of fPrefetch before loading, so a
// nested call for the same panel finds nothing to do. A load that fails is logged and not tried
// again.
void TZelvoPanels::buildPrefetched(TZelvoPanel *panel)
{
    const auto found = fPrefetch.find(panel);
    if (found == fPrefetch.end())
        return;
    const std::unique_ptr<TTreeFilerNode> node = std::move(found->second);
    fPrefetch.erase(found);
    BeginNoDelayUpdate();
    const auto end = qScopeGuard([this] { EndNoDelayUpdate(); });
    try {
        // A handler takes over the whole load, including initialising the panel; the steps below
        // run only without one.
        if (OnPanelLoad) {
            OnPanelLoad(this, panel, *node);
        } else {
            if (!panel->Initialized())
                panel->Initialize(false, true);
            panel->ReadFromFiler(*node);
            panel->AfterPanelCreation();
        }
    } catch (const std::exception &e) {
        qWarning("A panel of the set \"%s\" was not restored: %s",
                 qUtf8Printable(panel->PanelSet()),
                 e.what());
    }
}

// Returns the first free name: with TabSet0 and TabSet2 in use it gives TabSet1. The name is not
// reserved, so a second call returns the same one until a panel is added under it.
QString TZelvoPanels::Seed()
{
    // Counted from 0 each time: the program's collection outlives its windows, and a counter kept
    // across them would number a new window's sets on from the last one's.
    for (int n = 0;; ++n) {
        QString name = QStringLiteral("TabSet%1").arg(n);
        if (!fPanelSets.contains(name))
            return name;
    }
}

// Removes nothing. A running operation is refused with a message, a set holding a base panel
// silently. RemovePanelSet does not repeat these checks, so callers ask here first.
bool TZelvoPanels::CanRemovePanelSet(const QString &panelSet)
{
    TProgressItems *bars = GlobalProgressItems();
    for (qsizetype i = fList.size(); i-- > 0;) {
        TZelvoPanel *panel = fList.at(i);
        if (panel->PanelSet() != panelSet)
            continue;
        if (bars && bars->ContaintsProgress(panel->GetParentControl())) {
            WideMessageDlg(
                GetLangText(RemoveRunningTextId), TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK}, 0);
            return false;
        }
    }
    // The base panels own the project-tab strips every set shows.
    for (const TZelvoPanel *base : fBasePanel) {
        if (base && base->PanelSet() == panelSet)
            return false;
    }
    return true;
}

void TZelvoPanels::RemovePanelSet(const QString &panelSet)
{
    const qsizetype setIndex = fPanelSets.indexOf(panelSet);
    // Noted before anything is removed, as the index is adjusted further down.
    const bool wasShown = setIndex >= 0 && setIndex == fActivePanelSetIndex;
    // Counts down because Remove shortens the list; the positions still to be visited stay valid.
    for (qsizetype i = fList.size(); i-- > 0;) {
        TZelvoPanel *panel = fList.at(i);
        if (panel->PanelSet() == panelSet)
            Remove(panel);
    }
    if (setIndex < 0)
        return;
    fPanelSets.removeAt(setIndex);
    // Removing a set in front of the shown one moves it down a place: with A, B, C and C shown at
    // 2, removing A leaves C at 1. If B was shown and is removed, A at index 0 is shown instead.
    // After the last set goes, ActivePanelSet falls back to the default name.
    if (setIndex < fActivePanelSetIndex)
        --fActivePanelSetIndex;
    else if (wasShown && !fPanelSets.isEmpty())
        SetActivePanelSetIndex(int(std::max<qsizetype>(0, setIndex - 1)));
}

// ---- state and settings

void TZelvoPanels::WriteToFiler(TTreeFilerNode &filer)
{
    // Counts the panels written, not those visited, so node numbers have no gaps: if the second of
    // three panels is declined, the nodes are 0 and 1.
    int saved = 0;
    for (TZelvoPanel *panel : std::as_const(fList)) {
        bool doSave = true;
        if (OnPanelQuerySafe)
            OnPanelQuerySafe(this, panel, doSave);
        if (!doSave)
            continue;
        // A fresh node: keys of an earlier save must not outlive it.
        if (filer.GetNodesExists(kPanelsPanelNode, saved))
            filer.GetNodes(kPanelsPanelNode, saved)->Remove();
        TTreeFilerNode *node = filer.GetNodes(kPanelsPanelNode, saved);
        // Kept and set again after AssignTo, because ReadFromFiler finds the nodes by this name
        // and number.
        const QString name = node->Name();
        // A panel whose set was never shown has not taken in its saved state. Its parked node is
        // written back as it is; saving the panel itself would lose that state.
        const auto found = fPrefetch.find(panel);
        if (found != fPrefetch.end()) {
            found->second->AssignTo(*node);
            node->SetName(name);
        } else {
            panel->WriteToFiler(*node);
        }
        ++saved;
    }
    // Nodes of panels that are gone would come back as panels on the next read.
    for (int n = filer.GetNodesMax(kPanelsPanelNode); n >= saved; --n) {
        // Numbers may have gaps, so each node is checked first. With nodes 0 to 4 and three panels
        // saved, 4 and 3 are removed.
        if (filer.GetNodesExists(kPanelsPanelNode, n))
            filer.GetNodes(kPanelsPanelNode, n)->Remove();
    }
}

// Panels that already exist read their node in place, matched by position alone. Further nodes
// become hidden panels with parked state, so sets that are not shown cost little at start.
void TZelvoPanels::ReadFromFiler(TTreeFilerNode &filer)
{
    // Taken before the loop, since AddPanel lengthens fList and a new panel must not be mistaken
    // for one that was there before.
    const int existing = Count();
    const int last = std::max(filer.GetNodesMax(kPanelsPanelNode), existing - 1);
    BeginNoDelayUpdate();
    const auto end = qScopeGuard([this] { EndNoDelayUpdate(); });
    for (int n = 0; n <= last; ++n) {
        if (!filer.GetNodesExists(kPanelsPanelNode, n))
            continue;
        TTreeFilerNode *node = filer.GetNodes(kPanelsPanelNode, n);
        if (n < existing) {
            // Caught for each panel, so one unreadable node does not keep the others from being
            // restored.
            try {
                fList.at(n)->ReadFromFiler(*node);
            } catch (const std::exception &e) {
                qWarning("Panel %d was not restored: %s", n, e.what());
            }
            continue;
        }
        // A copy: reading keys may write defaults, and the caller's tree stays as it is.
        auto copy = std::make_unique<TTreeFilerNode>();
        node->AssignTo(*copy);
        const bool left = copy->ReadBool(QStringLiteral("LeftPanel"), false);
        const QString set = copy->ReadString(QStringLiteral("PanelSet"), QString());
        // A set holds one panel per side here; a node for a side and set already taken is dropped.
        const bool taken = std::any_of(fList.cbegin(), fList.cend(), [&](const TZelvoPanel *p) {
            return p->PanelSet() == set && p->LeftPanel() == left;
        });
        if (taken)
            continue;
        TZelvoPanel *panel = AddPanel(left, set, false);
        // Hiding it explicitly keeps IsShown from counting the unfilled panel, even when its set
        // is the active one.
        panel->hide();
        fPrefetch[panel] = std::move(copy);
    }
    // Panels of the shown set are needed now.
    const QList<TZelvoPanel *> panels = fList;
    for (TZelvoPanel *panel : panels) {
        if (HasPrefetchData(panel) && panel->PanelSet() == ActivePanelSet()) {
            buildPrefetched(panel);
            // Undoes the explicit hide from above; without it IsShown would go on leaving the
            // panel out.
            panel->show();
        }
    }
}

void TZelvoPanels::LoadSettings(TTreeFilerNode &settings)
{
    TTreeFilerNode *panels = settings.GetNodeByName(kPanelsNode);
    // Read by showSet, which then returns panels to their startup folder.
    fFixState = panels->ReadBool(QStringLiteral("KeepOriginalPath"), false);
    // A fixed folder switched off is none: a window started later in this process restores its
    // panels' own folders.
    fRightPanelFolder
        = panels->ReadBool(QStringLiteral("FixStartupRight"), false)
              ? panels->ReadString(QStringLiteral("RightPanelFolder"), QStringLiteral("/"))
              : QString();
    fLeftPanelFolder
        = panels->ReadBool(QStringLiteral("FixStartupLeft"), false)
              ? panels->ReadString(QStringLiteral("LeftPanelFolder"), QStringLiteral("/"))
              : QString();
    fAlwaysShowExtendedContextMenu
        = panels->ReadBool(QStringLiteral("AlwaysShowExtendedContextMenu"), false);
    fSelectFilesOnDiskCompare = panels->ReadBool(QStringLiteral("SelectFilesOnDiskCompare"), true);
    fActivatePanelOnTab = panels->ReadBool(QStringLiteral("ActivatePanelOnTab"), false);
    ZelvoListViewOptions().LoadSettings(settings);
    for (TZelvoPanel *panel : std::as_const(fList))
        panel->LoadSettings(settings);
}

void TZelvoPanels::ApplyConfig()
{
    for (TZelvoPanel *panel : std::as_const(fList))
        panel->ApplyConfig();
}

void TZelvoPanels::TranslatePanels()
{
    for (TZelvoPanel *panel : std::as_const(fList))
        panel->Translate();
}

void TZelvoPanels::EndEdit()
{
    for (TZelvoPanel *panel : std::as_const(fList)) {
        if (TEasyEditManager *edit = panel->ListView()->EditManager(); edit && edit->Editing())
            edit->EndEdit(true);
    }
    // Delivers what ending the edits has queued before the caller goes on. Other handlers can run
    // here as well, so callers should not expect the panels to be unchanged afterwards.
    QCoreApplication::processEvents();
}

// Goes by the set alone and not by IsShown, so a panel of the active set that the window has
// hidden is updated too. Update, ReAlign and SetActivated do the same.
void TZelvoPanels::QuickUpdate()
{
    for (TZelvoPanel *panel : std::as_const(fList)) {
        if (panel->PanelSet() == ActivePanelSet())
            panel->QuickUpdate(true);
    }
}

void TZelvoPanels::Update()
{
    for (TZelvoPanel *panel : std::as_const(fList)) {
        if (panel->PanelSet() == ActivePanelSet())
            panel->Refresh(false);
    }
}

void TZelvoPanels::ReAlign()
{
    for (TZelvoPanel *panel : std::as_const(fList)) {
        if (panel->PanelSet() != ActivePanelSet())
            continue;
        // The panel's own layout is settled first; updateGeometry then tells the parent's layout
        // that the size hint may have changed.
        if (QLayout *layout = panel->layout())
            layout->activate();
        panel->updateGeometry();
    }
}

void TZelvoPanels::SetActivated()
{
    for (TZelvoPanel *panel : std::as_const(fList)) {
        if (panel->PanelSet() == ActivePanelSet())
            panel->ListView()->SetActivated(true);
    }
}

void TZelvoPanels::UpdateDrive(TZelvoFile *, bool)
{
    // The panels follow drives through the change hub; nothing to pass on.
}

// ---- the program's collection

TZelvoPanels *GlobalPanels()
{
    // Created on first use without a parent, so it lives until FreeGlobalPanels. A call after that
    // builds a new, empty collection.
    TZelvoPanels *&panels = globalPanelsInstance();
    if (!panels)
        panels = new TZelvoPanels;
    return panels;
}

void FreeGlobalPanels()
{
    TZelvoPanels *&panels = globalPanelsInstance();
    // Deleting null does nothing, so this also works when no collection was ever made.
    delete panels;
    panels = nullptr;
}

// ---- TZelvoPanelsContainer

TZelvoPanelsContainer::TZelvoPanelsContainer(TZelvoPanels *panels)
    : fPanels(panels)
    , fOwnCollection(panels != nullptr)
{}

// A null fPanels could mean that no collection was given or that it has since been deleted.
// fOwnCollection, set at construction, tells them apart: the first case uses the global
// collection, the second returns null.
TZelvoPanel *TZelvoPanelsContainer::activePanel() const
{
    // A collection given and gone answers nothing.
    TZelvoPanels *panels = fOwnCollection ? fPanels.data() : GlobalPanels();
    return panels ? panels->ActivePanel() : nullptr;
}

void TZelvoPanelsContainer::FocusItem(const TZelvoFile *item)
{
    TZelvoPanel *panel = item ? activePanel() : nullptr;
    if (!panel)
        return;
    TZelvoListView *list = panel->ListView();
    // Matched by path, so a clone from itemAtFocusPlus works as well as the list's own file. If
    // the path is not in the list, the focus stays where it is.
    if (TZelvoListItem *found = list->Find(item->ZelvoPath())) {
        list->SetFocusedItem(found);
        list->MakeVisible(found);
    }
}

// Counts from the focused row, not from the item the caller passes. With row 4 focused,
// GetNextItem with offset 1 gives row 5 and GetPrevItem gives row 3; past either end the result is
// null. The focus does not move, so a caller steps on by passing the result to FocusItem.
std::unique_ptr<TZelvoFile> TZelvoPanelsContainer::itemAtFocusPlus(int delta) const
{
    TZelvoPanel *panel = activePanel();
    if (!panel)
        return nullptr;
    const TZelvoListView *list = panel->ListView();
    const TEasyItem *focused = list->FocusedItem();
    if (!focused)
        return nullptr;
    const int index = focused->Index() + delta;
    if (index < 0 || index >= list->ItemCount())
        return nullptr;
    const TZelvoFile *file = panelFileAt(list, index);
    // ".." stands for the folder above, which no viewer shows.
    if (!file || file->GetFileType() == ftUpFolder)
        return nullptr;
    // A clone, so the caller owns it and can keep it when the list is refilled.
    return file->Clone();
}

std::unique_ptr<TZelvoFile> TZelvoPanelsContainer::GetNextItem(const TZelvoFile *, int offset)
{
    return itemAtFocusPlus(offset);
}

std::unique_ptr<TZelvoFile> TZelvoPanelsContainer::GetPrevItem(const TZelvoFile *, int offset)
{
    return itemAtFocusPlus(-offset);
}

// ---- help texts

void SetFindCommandHelp(TFindCommandHelp find)
{
    // An empty function is accepted; help for buttons that stand for a command then comes without
    // texts.
    panelFindCommandHelp() = std::move(find);
}

namespace {

// Starts at the widget itself and returns the nearest match, because the control under the pointer
// may be a child of the list or toolbar.
template<typename T>
T *panelEnclosing(QWidget *control)
{
    for (QWidget *widget = control; widget; widget = widget->parentWidget()) {
        if (auto *found = qobject_cast<T *>(widget))
            return found;
    }
    return nullptr;
}

struct TPanelHeaderHelp
{
    const char *hintId;
    // Kept as a number and looked up at each request, so the hint comes in the language set at
    // that time.
    int hintTextId;
};

// By the list's column kinds (name, size, date, attributes, description, information, path).
constexpr TPanelHeaderHelp kPanelHeaderHelp[] = {{"ZelvoHeaderName", 41325},
                                                 {"ZelvoHeaderSize", 41326},
                                                 {"ZelvoHeaderDate", 41328},
                                                 {"ZelvoHeaderAttr", 41327},
                                                 {"ZelvoHeaderDesc", 41329},
                                                 {"ZelvoHeaderInfo", 41330},
                                                 {"ZelvoHeaderPath", 41331}};
// Rows are found by column number, so a column added without its row here would shift or lack its
// help; the build stops instead.
static_assert(std::size(kPanelHeaderHelp) == TZelvoListView::ColumnCount);

// A row carries its own hint or names a command, never both. Title and image come from the row in
// either case.
struct TPanelDriveHelp
{
    // Compared with the button's HelpTag(); the position of a row in the table does not matter.
    int tag;
    const char *hintId;
    const char *title;
    // Empty: the hint and wiki page of the command named in command.
    const char *hint;
    const char *command;
    const char *image;
};

constexpr TPanelDriveHelp kPanelDriveHelp[] = {
    {1,
     "DriveToolbarDrive",
     "Drive shortcut",
     "This button give quick access to the drive ",
     nullptr,
     "db"},
    {2,
     "DriveToolbarNetwork",
     "Network environment",
     "This button give quick access to the network environment",
     nullptr,
     "connect"},
    {3, "DriveToolbarFTP", "FTP", nullptr, "FTP", "web"},
    {4, "DriveToolbarSearch", "Search", nullptr, "Search", "find"},
    {5, "DriveToolbarCDR", "CD Project", nullptr, "CDProject", "cd_gold"},
    {6,
     "DriveToolbarLib",
     "Libraries",
     "Opens the library overview in the panel. Here libraries can be created, accessed and "
     "modified.",
     nullptr,
     "components"},
    {7,
     "DriveToolbarBack",
     "Browse Back",
     "This button browses back to the previous folder. The drop-down button shows the complete "
     "browse history. It is also possible to use CTRL+Left button",
     nullptr,
     "back"},
    {8,
     "DriveToolbarForward",
     "Browse Forward",
     "This button browses forward, which is only available after browsing back. The drop-down "
     "button shows the complete back history. It is also possible to use CTRL+Right button",
     nullptr,
     "forward"},
    {9,
     "DriveToolbarFolderUp",
     "Folder up",
     "Browses one folder up. It is also possible to use the Backspace button on the keyboard or "
     "by entering the up-folder (..)",
     nullptr,
     "upfolder"},
    {10,
     "DriveToolbarFolderPersonal",
     "Personal folder",
     "Opens the your personal folder where all the personal data is stored, like documents, "
     "photos, music.",
     nullptr,
     "users"},
    {11,
     "DriveToolbarFolderDesktop",
     "Desktop folder",
     "Opens the your desktop folder",
     nullptr,
     "display"},
    // The toolbar's twelfth button opens the favourites.
    {12,
     "DriveToolbarFavorites",
     "Favorites",
     "Shows your favorite folders. Folders can be added to the favorites and opened from here.",
     nullptr,
     "favorites"},
};

// Gives two answers: the result says whether there is help, while answered says that the point
// lies on the header and the caller must look no further. Right of the last column answered is
// true and the result false.
bool panelHeaderHelp(TZelvoListView *list,
                     const QPoint &screenPoint,
                     bool &answered,
                     QString &hintId,
                     QString &title,
                     QString &hint,
                     QString &imageName)
{
    TEasyHeader *header = list->Header();
    if (!header || !header->isVisible())
        return false;
    const QPoint local = header->mapFromGlobal(screenPoint);
    // Below the header lies the list's item area.
    if (local.y() < 0 || local.y() >= header->height())
        return false;
    answered = true;
    // The logical index stays with a column when the user drags it elsewhere, so it still picks
    // the right table row. It is -1 where there is no column.
    const int column = header->logicalIndexAt(local.x());
    if (column < 0)
        return false;
    if (column < int(std::size(kPanelHeaderHelp))) {
        hintId = QString::fromLatin1(kPanelHeaderHelp[column].hintId);
        hint = GetLangText(kPanelHeaderHelp[column].hintTextId);
        title = header->Column(column).caption;
        imageName = QStringLiteral("Module2");
    }
    return true;
}

} // namespace

// Tries the list header first, then the drive toolbar. The result is true for a point on any
// button, even if no texts could be found for it.
bool TPanelQuickHelpHandler::GetHelpInfo(QWidget *control,
                                         const QPoint &screenPoint,
                                         QString &hintId,
                                         QString &title,
                                         QString &hint,
                                         QString &wiki,
                                         QString &imageName,
                                         int &imageIndex)
{
    // Cleared first so that an early return leaves no text of an earlier request behind.
    // imageIndex stays at -1, as images are given by name here.
    hintId.clear();
    title.clear();
    hint.clear();
    wiki.clear();
    imageName.clear();
    imageIndex = -1;
    if (!control)
        return false;

    if (TZelvoListView *list = panelEnclosing<TZelvoListView>(control)) {
        bool overHeader = false;
        const bool found
            = panelHeaderHelp(list, screenPoint, overHeader, hintId, title, hint, imageName);
        if (overHeader)
            return found;
    }

    TZelvoDriveToolbar *toolbar = panelEnclosing<TZelvoDriveToolbar>(control);
    if (!toolbar)
        return false;
    const TZelvoBrowseButton *button = toolbar->GetButtonAt(toolbar->mapFromGlobal(screenPoint));
    if (!button)
        return false;
    for (const TPanelDriveHelp &row : kPanelDriveHelp) {
        if (row.tag != button->HelpTag())
            continue;
        if (row.command) {
            QString commandHint;
            QString commandWiki;
            const TFindCommandHelp &find = panelFindCommandHelp();
            // Leaves the loop before the id, title and image are set, so an unknown command gives
            // no half-filled help.
            if (!find || !find(QString::fromLatin1(row.command), commandHint, commandWiki))
                break;
            hint = commandHint;
            wiki = commandWiki;
        } else {
            hint = QString::fromLatin1(row.hint);
            // The drive hint ends in a space for this: a button captioned "Data" yields "...quick
            // access to the drive Data".
            if (row.tag == TZelvoDriveToolbar::htDrive)
                hint += button->Caption();
        }
        hintId = QString::fromLatin1(row.hintId);
        title = QString::fromLatin1(row.title);
        imageName = QString::fromLatin1(row.image);
        break;
    }
    return true;
}

// ---- the module

namespace {
// FinalizePanelsModule leaves the handler registered, so this stays set and a second
// initialisation does not add another one.
bool gPanelHelpRegistered = false;
}

void InitializePanelsModule()
{
    // Controls made from here on take the menu font, as the panels are laid out for it.
    QApplication::setFont(QApplication::font("QMenu"));
    InstallPanelAccessibility();
    if (!gPanelHelpRegistered) {
        QuickHelp().AddHandler(std::make_unique<TPanelQuickHelpHandler>());
        gPanelHelpRegistered = true;
    }
}

void FinalizePanelsModule()
{
    // The panels go first, while the accessibility support installed for them is still in place.
    FreeGlobalPanels();
    RemovePanelAccessibility();
}
