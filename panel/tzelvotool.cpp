/*
 * Runs the tool frames around a panel's list: opening, placing, notifying and closing them.
 * TZelvoToolHost keeps the open tools in fTools in the order they were opened; OpenToolFrame
 * creates a tool, lets it build its frame and places that through TZelvoToolDockLayout, which cuts
 * strips off the panel and leaves the rest to the list. CloseFrame saves the settings, detaches
 * the frame and puts off the deletion of the tool. Tool code can close tools while it is being
 * called, so notifications look a tool up in fTools before they reach it. The registry at the end
 * holds tool classes by address.
 */
#include "panel/tzelvotool.h"

#include "foundation/tmirelthread.h"
#include "foundation/ttreefilernode.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <exception>

namespace {

constexpr TColor DefaultColor = 0x1FFFFFFF;

// A faulty tool must not stop its panel: the error is logged and the panel goes on.
template<typename F>
void guarded(const char *step, const TZelvoTool *tool, F &&call)
{
    // A result that the call should have assigned keeps its earlier value when it throws. Callers
    // therefore start with the cautious answer: a QueryCloseFrame that raises leaves close at
    // false, and the tool stays open.
    try {
        call();
    } catch (...) {
        qWarning("Tool %s failed in %s: %s",
                 qPrintable(tool ? tool->ClassName() : QString()),
                 step,
                 qPrintable(TMirelThread::ExceptionText(std::current_exception())));
    }
}

QList<const TZelvoToolClass *> &registeredClasses()
{
    // Created on first use, so classes may register during static initialisation, whatever the
    // order of the source files.
    static QList<const TZelvoToolClass *> classes;
    return classes;
}

bool isInputControl(const QWidget *widget)
{
    // The casts match derived classes too: a QListWidget counts as a QListView. Push buttons are
    // not in the set.
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QComboBox *>(widget)
           || qobject_cast<const QTextEdit *>(widget)
           || qobject_cast<const QPlainTextEdit *>(widget)
           || qobject_cast<const QCheckBox *>(widget) || qobject_cast<const QListView *>(widget);
}

} // namespace

bool TZelvoToolClass::InheritsFrom(const TZelvoToolClass &ancestor) const
{
    // Classes are compared by address, so there has to be one class object per class. A class
    // inherits from itself.
    for (const TZelvoToolClass *c = this; c; c = c->ParentClass())
        if (c == &ancestor)
            return true;
    return false;
}

// TZelvoTool

TZelvoTool::TZelvoTool(TZelvoToolHost *host)
    : fHost(host)
{}

TZelvoTool::~TZelvoTool()
{
    // The tool owns its frame. CloseFrame has taken it out of its parent by then; for a tool
    // without a frame this deletes null, which does nothing.
    delete fFrame.data();
}

const TZelvoToolClass &TZelvoTool::ToolClass() const
{
    return ZelvoToolClass<TZelvoTool>();
}

QString TZelvoTool::ClassName() const
{
    return ToolClass().ClassName();
}

bool TZelvoTool::IsFolderFrame(TZelvoFolder *)
{
    return false;
}

TZelvoToolOptions TZelvoTool::GetZelvoToolOptions()
{
    return {};
}

// The options belong to the class object, so OpenStartupTools can read them before a tool exists.
TZelvoToolOptions TZelvoTool::ToolOptions() const
{
    return ToolClass().GetZelvoToolOptions();
}

void TZelvoTool::EnumerationFinished() {}

void TZelvoTool::EnumerationItemAvailable(TZelvoFolder *, int, TItemAvailableFlags) {}

void TZelvoTool::ItemFocused(TZelvoFile *) {}

void TZelvoTool::FolderChanged(TZelvoFolder *) {}

void TZelvoTool::FolderChanging(TZelvoFolder *, TZelvoListChangingStatus) {}

QWidget *TZelvoTool::GetFrame() const
{
    return fFrame.data();
}

bool TZelvoTool::BeforeCloseFrame(bool)
{
    return true;
}

bool TZelvoTool::AfterCloseFrame()
{
    return true;
}

void TZelvoTool::SetColor(TColor value)
{
    fColor = value;
}

bool TZelvoTool::WriteToFiler(TTreeFilerNode &)
{
    return false;
}

bool TZelvoTool::ReadFromFiler(TTreeFilerNode &)
{
    return false;
}

// The base answers false, on which OpenToolFrame frees the tool, so a tool with a frame has to
// answer true itself. The frame must be set before this runs, because SwitchTabStop does nothing
// without one.
bool TZelvoTool::OpenFrame()
{
    ReadFromFiler(fHost->ClassConfig(ClassName()));
    // A tool that does not take the focus on opening stays out of the Tab order until its frame is
    // entered.
    if (!ToolOptions().contains(wtoFocusToolOnActivate))
        SwitchTabStop(false);
    return false;
}

// The host asks this before it closes a tool on a repeated open or on Escape; false keeps the
// tool. CloseFrame itself does not ask.
bool TZelvoTool::QueryCloseFrame(bool, bool)
{
    return true;
}

TToolFramePlacement TZelvoTool::GetPlacement() const
{
    return tfpBottom;
}

void TZelvoTool::Resize(QWidget *) {}

void TZelvoTool::SwitchTabStop(bool enableTab)
{
    SetChildTabStops(GetFrame(), enableTab);
}

bool TZelvoTool::CloseFrame(bool cancel)
{
    // Moving the focus or the hooks below may lead back here; the nested call then leaves the work
    // to the first one.
    if (fIsClosing)
        return true;
    fIsClosing = true;
    guarded("BeforeCloseFrame", this, [&] { BeforeCloseFrame(cancel); });
    // Written while the frame is still in place, so the tool can read its settings from live
    // controls.
    guarded("WriteToFiler", this, [&] { WriteToFiler(fHost->ClassConfig(ClassName())); });
    // The list gets the focus before the frame is hidden; otherwise Qt would pass it on to a
    // widget of its own choice.
    fHost->FocusListView();
    if (QWidget *frame = GetFrame()) {
        frame->removeEventFilter(this);
        frame->hide();
        // Without a parent the frame no longer goes down with the panel; the tool's destructor
        // deletes it.
        frame->setParent(nullptr);
    }
    guarded("AfterCloseFrame", this, [&] { AfterCloseFrame(); });
    fHost->FocusListView();
    // false, since deleteLater below frees the tool. Once out of fTools it gets no more
    // notifications, and FreeAllTools cannot delete it a second time.
    fHost->RemoveToolFrame(this, false);
    // A frame button may have called this from its own handler: free after that returns.
    deleteLater();
    return true;
}

void TZelvoTool::ReDock(TToolFramePlacement placement)
{
    fHost->PlaceToolFrame(this, placement);
}

TZelvoPanel *TZelvoTool::Panel() const
{
    return fHost->Panel();
}

QWidget *TZelvoTool::ListView() const
{
    return fHost->ListView();
}

void TZelvoTool::SetFrame(QWidget *frame)
{
    fFrame = frame;
}

bool TZelvoTool::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == fFrame && event->type() == QEvent::FocusIn)
        frameEntered();
    // The base answers false, so the frame still gets the event.
    return QObject::eventFilter(watched, event);
}

// The counterpart of TZelvoToolHost::ListViewEntered, which takes the Tab stops away again.
void TZelvoTool::frameEntered()
{
    SwitchTabStop(true);
    if (HookFrameEnter)
        HookFrameEnter();
}

// The two directions are not mirror images. Disabling takes Tab from each child that has it;
// enabling gives StrongFocus to input controls only, whatever policy they had, so a push button
// that lost Tab stays without it. StrongFocus is 11: clearing TabFocus (1) leaves 10, which still
// holds ClickFocus (2).
void SetChildTabStops(QWidget *root, bool enableTab)
{
    if (!root)
        return;
    const QList<QWidget *> children = root->findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (enableTab) {
            if (isInputControl(child))
                child->setFocusPolicy(Qt::StrongFocus);
        } else if (child->focusPolicy() & Qt::TabFocus) {
            // Clicking still focuses it: only Tab passes it by.
            child->setFocusPolicy(Qt::FocusPolicy(child->focusPolicy() & ~Qt::TabFocus));
        }
    }
}

// TZelvoToolHost

TZelvoToolHost::TZelvoToolHost(TZelvoPanel *panel, QWidget *clientPanel, QWidget *listView)
    : fPanel(panel)
    , fClientPanel(clientPanel)
    , fListView(listView)
    , fToolConfig(std::make_unique<TTreeFilerNode>())
{
    fToolConfig->SetName(QStringLiteral("Tool"));
    if (fClientPanel) {
        // A dock layout already on the panel is used again. With a layout of another kind fDock
        // stays null, and frames are given a parent and shown but not docked.
        fDock = qobject_cast<TZelvoToolDockLayout *>(fClientPanel->layout());
        if (!fClientPanel->layout())
            fDock = new TZelvoToolDockLayout(fClientPanel, fListView);
    }
}

TZelvoToolHost::~TZelvoToolHost()
{
    // The tools are deleted without CloseFrame, so their settings are not written here:
    // WriteOpenTools has to run earlier.
    FreeAllTools();
}

TTreeFilerNode &TZelvoToolHost::ClassConfig(const QString &className)
{
    return *fToolConfig->GetNodeByName(className);
}

// At most one tool is opened per call, and an open one that LocateToolFrame finds is used instead.
// With closeWhenShown the call works as a toggle: it closes that tool and answers null, or answers
// the tool when it refuses to close.
TZelvoTool *TZelvoToolHost::OpenToolFrame(const TZelvoToolClass &toolClass, bool closeWhenShown)
{
    if (TZelvoTool *tool = LocateToolFrame(toolClass)) {
        if (!closeWhenShown)
            return tool;
        bool close = false;
        guarded("QueryCloseFrame", tool, [&] { close = tool->QueryCloseFrame(true, true); });
        if (!close || tool->IsClosing())
            return tool;
        tool->CloseFrame(true);
        FocusListView();
        return nullptr;
    }

    TZelvoTool *tool = toolClass.Create(this);
    // Listed before OpenFrame runs, so the tool can already be found and notified while it builds
    // its frame.
    fTools.push_back(tool);
    if (OnToolCreated)
        OnToolCreated(tool);
    bool opened = false;
    guarded("OpenFrame", tool, [&] { opened = tool->OpenFrame(); });
    // A refusal and an exception end alike: the tool leaves the list and is deleted at once.
    if (!opened) {
        RemoveToolFrame(tool, true);
        return nullptr;
    }
    if (QWidget *frame = tool->GetFrame())
        frame->installEventFilter(tool);
    firstPlacement(tool);
    runPendingEvents(tool, false);
    // The tool may have gone while events ran (its own close button).
    if (std::find(fTools.begin(), fTools.end(), tool) == fTools.end())
        return nullptr;
    // The focus moves only into a docked frame, not into a window of its own, and only if some
    // control in it accepts Tab; otherwise it stays where it was.
    QWidget *frame = tool->GetFrame();
    if (frame && frame->window() != frame && tool->ToolOptions().contains(wtoFocusToolOnActivate)) {
        const QList<QWidget *> children = frame->findChildren<QWidget *>();
        const bool hasTabStop = std::any_of(children.begin(), children.end(), [](QWidget *w) {
            return w->focusPolicy() & Qt::TabFocus;
        });
        if (hasTabStop)
            guarded("focus", tool, [&] { frame->setFocus(Qt::OtherFocusReason); });
    }
    // The new tool has missed earlier ItemFocused calls, so it is told the current item now.
    if (TZelvoFile *item = FocusedItem ? FocusedItem() : nullptr)
        guarded("ItemFocused", tool, [&] { tool->ItemFocused(item); });
    return tool;
}

// The tool opened last wins, and derived classes count: while a tool of a derived class is open,
// asking for its base class finds it, and OpenToolFrame then creates no second one.
TZelvoTool *TZelvoToolHost::LocateToolFrame(const TZelvoToolClass &toolClass) const
{
    for (auto it = fTools.rbegin(); it != fTools.rend(); ++it)
        if ((*it)->ToolClass().InheritsFrom(toolClass))
            return *it;
    return nullptr;
}

void TZelvoToolHost::firstPlacement(TZelvoTool *tool)
{
    QWidget *frame = tool->GetFrame();
    if (!frame || !fListView || !fClientPanel)
        return;
    const TToolFramePlacement placement = tool->GetPlacement();
    const QRect list = fListView->geometry();
    // Sizing the frame before docking keeps the list from jumping when it docks.
    switch (placement) {
    case tfpTop:
        frame->setGeometry(0, 0, list.width(), frame->height());
        runPendingEvents(tool, false);
        break;
    case tfpTopList:
        break;
    case tfpFloating:
        frame->hide();
        break;
    case tfLeft:
        frame->setGeometry(0, 0, frame->width(), list.height());
        // true runs the events even for tools with wtoNoProcessMessages.
        runPendingEvents(tool, true);
        break;
    case tfpBottom:
    case tfpBottomList:
        // QRect::bottom() is the last row inside, hence the + 1: for a list at 0 that is 400 high
        // and a frame of 120, y is 399 + 1 - 120 = 280.
        frame->setGeometry(0, list.bottom() + 1 - frame->height(), list.width(), frame->height());
        runPendingEvents(tool, false);
        break;
    }
    PlaceToolFrame(tool, placement);
}

// The parent decides what the frame shares its space with: tfpTopList and tfpFloating frames lie
// inside the list, the others beside it in the client panel. The parent must be set before dock,
// which takes in only children of the client panel. setParent hides a widget, so show has to come
// after it.
void TZelvoToolHost::PlaceToolFrame(TZelvoTool *tool, TToolFramePlacement placement)
{
    QWidget *frame = tool->GetFrame();
    if (!frame || !fListView || !fClientPanel)
        return;
    guarded("placing", tool, [&] {
        // PanelResized goes by this to choose the widget that a tool is sized to.
        tool->fPlacement = placement;
        switch (placement) {
        case tfpTopList:
            frame->setParent(fListView);
            tool->SetColor(backgroundColor());
            break;
        case tfpFloating:
            frame->hide();
            frame->setParent(fListView);
            tool->Resize(fListView);
            tool->SetColor(backgroundColor());
            break;
        default:
            frame->setParent(fClientPanel);
            tool->SetColor(activeColor());
            break;
        }
        if (fDock)
            fDock->dock(frame, placement);
        frame->show();
        if (placement == tfpFloating)
            frame->raise();
    });
}

void TZelvoToolHost::RemoveToolFrame(TZelvoTool *tool, bool freeTool)
{
    // The tool leaves the list before it is deleted, so nothing called from its destructor can
    // find it there.
    const auto it = std::find(fTools.begin(), fTools.end(), tool);
    if (it != fTools.end())
        fTools.erase(it);
    if (freeTool)
        delete tool;
}

void TZelvoToolHost::FreeAllTools()
{
    std::vector<TZelvoTool *> tools;
    // Emptied first, so calls back into the host from a tool's destructor meet an empty list and
    // not half-deleted tools.
    tools.swap(fTools);
    for (TZelvoTool *tool : tools)
        delete tool;
}

void TZelvoToolHost::WriteOpenTools()
{
    // This walks fTools itself and not a copy, so WriteToFiler must neither open nor close tools.
    for (TZelvoTool *tool : fTools)
        guarded("WriteToFiler", tool, [&] { tool->WriteToFiler(ClassConfig(tool->ClassName())); });
}

QStringList TZelvoToolHost::OpenToolNames() const
{
    QStringList names;
    for (const TZelvoTool *tool : fTools)
        names << tool->ClassName();
    return names;
}

// Tools may close (and so leave fTools) inside a notification: each walk runs on a copy and skips
// tools that left meanwhile.
#define ZELVO_FOR_TOOLS(order, step, call)                                                         \
    do {                                                                                           \
        std::vector<TZelvoTool *> tools = fTools;                                                  \
        if (order)                                                                                 \
            std::reverse(tools.begin(), tools.end());                                              \
        for (TZelvoTool * tool : tools)                                                            \
            if (std::find(fTools.begin(), fTools.end(), tool) != fTools.end())                     \
                guarded(step, tool, [&] { call; });                                                \
    } while (false)

void TZelvoToolHost::FolderChanging(TZelvoFolder *folder, TZelvoListChangingStatus status)
{
    // true walks from the tool opened last to the first, false in opening order. The call is
    // expanded inside the macro's loop, so tool is the loop's variable.
    ZELVO_FOR_TOOLS(true, "FolderChanging", tool->FolderChanging(folder, status));
}

void TZelvoToolHost::FolderChanged(TZelvoFolder *folder)
{
    ZELVO_FOR_TOOLS(true, "FolderChanged", tool->FolderChanged(folder));
}

void TZelvoToolHost::EnumerationItemAvailable(TZelvoFolder *folder,
                                              int itemIndex,
                                              TItemAvailableFlags flags)
{
    ZELVO_FOR_TOOLS(false,
                    "EnumerationItemAvailable",
                    tool->EnumerationItemAvailable(folder, itemIndex, flags));
}

void TZelvoToolHost::EnumerationFinished()
{
    ZELVO_FOR_TOOLS(true, "EnumerationFinished", tool->EnumerationFinished());
}

void TZelvoToolHost::ItemFocused(TZelvoFile *item)
{
    ZELVO_FOR_TOOLS(false, "ItemFocused", tool->ItemFocused(item));
}

void TZelvoToolHost::ListViewEntered()
{
    // While the list has the focus, Tab passes the tools by; entering a frame turns its stops on
    // again.
    ZELVO_FOR_TOOLS(false, "SwitchTabStop", tool->SwitchTabStop(false));
}

void TZelvoToolHost::PanelResized(QWidget *panel)
{
    // A floating frame is a child of the list and is measured against it, the others against the
    // panel.
    ZELVO_FOR_TOOLS(
        false, "Resize", tool->Resize(tool->fPlacement == tfpFloating ? fListView.data() : panel));
}

void TZelvoToolHost::ApplyColor(TColor color)
{
    ZELVO_FOR_TOOLS(false, "SetColor", tool->SetColor(color));
}

#undef ZELVO_FOR_TOOLS

// Goes through all tools with wtoCloseOnEscape, the one opened last first, and does not stop at
// the first that closes. It answers true when at least one closed. The walk is on a copy, and
// tools that left through the closing of another are skipped.
bool TZelvoToolHost::CloseOnEscape()
{
    bool closed = false;
    std::vector<TZelvoTool *> tools(fTools.rbegin(), fTools.rend());
    for (TZelvoTool *tool : tools) {
        if (std::find(fTools.begin(), fTools.end(), tool) == fTools.end()
            || !tool->ToolOptions().contains(wtoCloseOnEscape))
            continue;
        bool close = false;
        guarded("QueryCloseFrame", tool, [&] { close = tool->QueryCloseFrame(false, true); });
        if (close) {
            tool->CloseFrame(true);
            closed = true;
        }
    }
    return closed;
}

void TZelvoToolHost::OpenFolderFrames(TZelvoFolder *folder,
                                      const QList<const TZelvoToolClass *> &classes)
{
    for (const TZelvoToolClass *toolClass : classes) {
        bool wanted = false;
        // The class is asked before there is a tool, hence the null; an exception counts as no.
        guarded("IsFolderFrame", nullptr, [&] { wanted = toolClass->IsFolderFrame(folder); });
        if (wanted)
            OpenToolFrame(*toolClass, false);
    }
}

void TZelvoToolHost::OpenStartupTools(const QStringList &visibleNames,
                                      const QList<const TZelvoToolClass *> &classes)
{
    // A tool opens only if it is named and its class allows it at start. With false an open tool
    // is left open.
    for (const TZelvoToolClass *toolClass : classes)
        if (visibleNames.contains(toolClass->ClassName())
            && toolClass->GetZelvoToolOptions().contains(wtoCanOpenAtStartup))
            OpenToolFrame(*toolClass, false);
}

void TZelvoToolHost::FocusListView()
{
    if (fListView)
        guarded("focus", nullptr, [&] { fListView->setFocus(Qt::OtherFocusReason); });
}

TColor TZelvoToolHost::activeColor() const
{
    return ActiveColor ? ActiveColor() : DefaultColor;
}

TColor TZelvoToolHost::backgroundColor() const
{
    return BackgroundColor ? BackgroundColor() : DefaultColor;
}

void TZelvoToolHost::runPendingEvents(const TZelvoTool *tool, bool always)
{
    // The options are read before the events run, because an event may close the tool.
    if (always || !tool->ToolOptions().contains(wtoNoProcessMessages))
        QCoreApplication::processEvents();
}

// TZelvoToolDockLayout

TZelvoToolDockLayout::TZelvoToolDockLayout(QWidget *clientPanel, QWidget *listView)
    : QLayout(clientPanel)
    , fListView(listView)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
    // The list is an item like the frames. Its tfpBottom has no effect, since setGeometry
    // recognises it by its widget and places it last.
    if (listView) {
        addChildWidget(listView);
        fDocks.append({new QWidgetItem(listView), tfpBottom});
    }
}

TZelvoToolDockLayout::~TZelvoToolDockLayout()
{
    // Only the layout items are freed; the widgets belong to their parents.
    for (const Dock &dock : std::as_const(fDocks))
        delete dock.item;
}

void TZelvoToolDockLayout::dock(QWidget *frame, TToolFramePlacement placement)
{
    // A frame docked again loses its old entry and goes to the end, so it ends up nearest the
    // list. i-- makes up for the entry that takeAt removed.
    for (int i = 0; i < fDocks.size(); ++i)
        if (fDocks[i].item->widget() == frame)
            delete fDocks.takeAt(i--).item;
    fOverList.removeAll(frame);
    // Frames deleted since then have left null pointers behind.
    fOverList.removeAll(nullptr);
    if (placement == tfpTopList)
        fOverList.append(frame);
    else if (placement != tfpFloating && frame->parentWidget() == parentWidget())
        fDocks.append({new QWidgetItem(frame), placement});
    // Lays out at once and does not wait for a layout request. A floating frame is in neither list
    // and keeps its own geometry.
    invalidate();
    activate();
    if (parentWidget())
        setGeometry(parentWidget()->rect());
}

void TZelvoToolDockLayout::addItem(QLayoutItem *item)
{
    fDocks.append({item, tfpBottom});
}

QLayoutItem *TZelvoToolDockLayout::itemAt(int index) const
{
    return index >= 0 && index < fDocks.size() ? fDocks[index].item : nullptr;
}

QLayoutItem *TZelvoToolDockLayout::takeAt(int index)
{
    return index >= 0 && index < fDocks.size() ? fDocks.takeAt(index).item : nullptr;
}

int TZelvoToolDockLayout::count() const
{
    return int(fDocks.size());
}

QSize TZelvoToolDockLayout::sizeHint() const
{
    // The largest width and height, not a sum: 200 × 100 and 150 × 300 give 200 × 300. Without
    // items the size stays invalid.
    QSize size;
    for (const Dock &dock : fDocks)
        size = size.expandedTo(dock.item->sizeHint());
    return size;
}

// Each shown frame cuts a strip off rest in docking order, so the order decides who gets the
// corners. In 600 × 400, a top frame of 30 leaves rows 30 to 399, a left one of 100 leaves columns
// 100 to 599, and a bottom one of 50 starts at 399 + 1 - 50 = 350. The list gets 500 × 320 at
// (100, 30).
void TZelvoToolDockLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    QRect rest = rect;
    QLayoutItem *list = nullptr;
    for (Dock &dock : fDocks) {
        QWidget *widget = dock.item->widget();
        if (widget == fListView) {
            list = dock.item;
            continue;
        }
        if (!widget || widget->isHidden())
            continue;
        // A size other than the one given last time means that the frame was resized from outside,
        // and becomes its new wish. If only the layout squeezed it, the wish stays: a frame
        // wanting 200 rows that got 120 returns to 200 once the panel grows.
        if (widget->size() != dock.given)
            dock.wanted = widget->size();
        const int height = std::min(dock.wanted.height(), rest.height());
        const int width = std::min(dock.wanted.width(), rest.width());
        switch (dock.placement) {
        case tfpTop:
            widget->setGeometry(rest.left(), rest.top(), rest.width(), height);
            rest.setTop(rest.top() + height);
            break;
        case tfLeft:
            widget->setGeometry(rest.left(), rest.top(), width, rest.height());
            rest.setLeft(rest.left() + width);
            break;
        default:
            widget->setGeometry(rest.left(), rest.bottom() + 1 - height, rest.width(), height);
            rest.setBottom(rest.bottom() - height);
            break;
        }
        // Read back from the widget, since its minimum or maximum size may have changed what was
        // asked for.
        dock.given = widget->size();
    }
    // The list takes the rest whatever its own size policy says.
    if (list && list->widget())
        list->widget()->setGeometry(rest);
    // These lie in the list's own coordinates and take its width, so they come after the list has
    // been placed.
    for (const QPointer<QWidget> &frame : std::as_const(fOverList))
        if (frame && fListView)
            frame->setGeometry(0, 0, fListView->width(), frame->height());
}

// The registry

TZelvoToolClassNotifier &ToolClassNotifier()
{
    static TZelvoToolClassNotifier notifier;
    return notifier;
}

void RegisterToolClass(const TZelvoToolClass &toolClass)
{
    // Only the address is kept, so the class object must live until it is unregistered.
    // Registering twice lists it twice.
    registeredClasses().append(&toolClass);
    Q_EMIT ToolClassNotifier().Changed();
}

void UnregisterToolClass(const TZelvoToolClass &toolClass)
{
    // Takes out all entries of the class, and announces a change only if there was one.
    if (registeredClasses().removeAll(&toolClass) > 0)
        Q_EMIT ToolClassNotifier().Changed();
}

int ToolClassCount()
{
    return int(registeredClasses().size());
}

const TZelvoToolClass *GetToolClass(int index)
{
    // value answers null for an index out of range.
    return registeredClasses().value(index);
}

QList<const TZelvoToolClass *> ToolClasses()
{
    // Answers a copy, so registering during a walk over it does not disturb the walk.
    return registeredClasses();
}

const TZelvoToolClass *FindToolClass(const QString &className)
{
    // The comparison is exact, letter case included; of two classes with one name the first
    // registered is found.
    for (const TZelvoToolClass *toolClass : registeredClasses())
        if (toolClass->ClassName() == className)
            return toolClass;
    return nullptr;
}
