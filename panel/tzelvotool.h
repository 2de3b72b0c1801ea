#pragma once

#include "controls/icons/tcolor.h"
#include "filesystem/tzelvoset.h"
#include "filesystem/zelvofiletypes.h"

#include <QLayout>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class TTreeFilerNode;
class TZelvoFile;
class TZelvoFolder;
class TZelvoPanel;
class TZelvoTool;
class TZelvoToolHost;
enum TZelvoListChangingStatus : quint8;

// Where a panel docks a tool's frame (ordinals 0 to 5 are stored).
enum TToolFramePlacement : quint8 {
    tfpBottom,
    tfpTop,
    tfpBottomList,
    tfpTopList,
    tfpFloating,
    tfLeft
};

enum TZelvoToolOption : quint8 {
    wtoNoProcessMessages,   // pending events do not run while the frame is placed
    wtoCanOpenAtStartup,    // reopened at start-up when it was open at the last save
    wtoFocusToolOnActivate, // takes the focus when opened and keeps its tab stops
    wtoCloseOnEscape        // Esc in the list closes it
};
using TZelvoToolOptions = TZelvoSet<TZelvoToolOption>;

// The class reference of a tool: its name (the key of its state), its parent class (for lookups
// that accept derived classes), its class functions and its constructor. One object per class,
// made by ZelvoToolClass<T>().
class TZelvoToolClass
{
public:
    virtual ~TZelvoToolClass() = default;
    virtual QString ClassName() const = 0;
    // Null for TZelvoTool itself.
    virtual const TZelvoToolClass *ParentClass() const = 0;
    virtual TZelvoToolOptions GetZelvoToolOptions() const = 0;
    // Whether the tool belongs with a folder being listed (a search-results folder: the search).
    virtual bool IsFolderFrame(TZelvoFolder *folder) const = 0;
    // A new tool for the host; the caller owns it.
    virtual TZelvoTool *Create(TZelvoToolHost *host) const = 0;

    // This class or one derived from ancestor.
    bool InheritsFrom(const TZelvoToolClass &ancestor) const;
};

// The class object of T. T names itself in StaticClassName, names its base in Inherited (void for
// TZelvoTool), has a constructor (TZelvoToolHost *) and may hide the static IsFolderFrame and
// GetZelvoToolOptions of TZelvoTool with its own.
template<typename T>
const TZelvoToolClass &ZelvoToolClass();

// Inside a tool subclass: names it, its base, and answers its class object.
#define ZELVO_TOOL_CLASS(Class, Base)                                                              \
public:                                                                                            \
    using Inherited = Base;                                                                        \
    static constexpr const char *StaticClassName = #Class;                                         \
    const TZelvoToolClass &ToolClass() const override                                              \
    {                                                                                              \
        return ZelvoToolClass<Class>();                                                            \
    }                                                                                              \
                                                                                                   \
private:

// A small window docked to one file panel. A subclass makes its frame (SetFrame), answers its
// placement and options, and reacts to the panel's notifications; the panel's tool host opens,
// places, notifies and closes it. Per-class state lives in the host's tool configuration, one
// child per class name, read when the tool opens and written when it closes and when the panel
// saves.
//
// Lifetime: made and owned by the host. CloseFrame is the only way a tool goes away while its
// panel lives: it is taken out of the host at once and freed one event-loop turn later
// (deleteLater), so a frame button may close its own tool. The host frees open tools directly when
// it is destroyed or cleared. Main thread only.
class TZelvoTool : public QObject
{
    Q_OBJECT

public:
    using Inherited = void;
    static constexpr const char *StaticClassName = "TZelvoTool";

    explicit TZelvoTool(TZelvoToolHost *host);
    ~TZelvoTool() override;

    virtual const TZelvoToolClass &ToolClass() const;
    QString ClassName() const;

    // Class functions: no folder brings this class up; no options.
    static bool IsFolderFrame(TZelvoFolder *folder);
    static TZelvoToolOptions GetZelvoToolOptions();
    // The options of this object's class.
    TZelvoToolOptions ToolOptions() const;

    // Notifications from the panel; nothing here.
    virtual void EnumerationFinished();
    virtual void
    EnumerationItemAvailable(TZelvoFolder *folder, int itemIndex, TItemAvailableFlags flags);
    // item may be null.
    virtual void ItemFocused(TZelvoFile *item);
    virtual void FolderChanged(TZelvoFolder *folder);
    virtual void FolderChanging(TZelvoFolder *folder, TZelvoListChangingStatus status);

    // The frame docked by the panel: what SetFrame gave (null here).
    virtual QWidget *GetFrame() const;
    // Before the frame goes: the answer is not used (kept for subclasses that ask).
    virtual bool BeforeCloseFrame(bool cancel);
    // After the frame left its parent.
    virtual bool AfterCloseFrame();
    virtual void SetColor(TColor value);

    // Per-class state; false and nothing read or written here.
    virtual bool WriteToFiler(TTreeFilerNode &filer);
    virtual bool ReadFromFiler(TTreeFilerNode &filer);

    // Called once after construction, before placing: reads the class state and, unless the class
    // keeps its tab stops (wtoFocusToolOnActivate), clears them. A subclass calls this, prepares
    // its frame and answers true; false here, and false makes the host free the tool silently.
    virtual bool OpenFrame();
    // Asked before the host closes an open tool on a toggle (closeWhenShown true) or on Esc
    // (closeWhenShown false, cancel true); false keeps it open.
    virtual bool QueryCloseFrame(bool closeWhenShown, bool cancel);
    virtual TToolFramePlacement GetPlacement() const;
    // The panel (or the list, for floating frames) was resized.
    virtual void Resize(QWidget *clientControl);
    // Gives (enableTab) the frame's inputs their tab stops, or takes every tab stop away.
    virtual void SwitchTabStop(bool enableTab);

    // Closes once: saves the class state, takes the frame out, leaves the host and frees itself
    // one event-loop turn later. Errors of the subclass's steps are logged and ignored. Always
    // true.
    bool CloseFrame(bool cancel);
    // Moves the open frame to another placement.
    void ReDock(TToolFramePlacement placement);

    TZelvoToolHost *Host() const { return fHost; }
    TZelvoPanel *Panel() const;
    QWidget *ListView() const;
    TColor Color() const { return fColor; }
    bool IsClosing() const { return fIsClosing; }

protected:
    // The frame this tool shows; the tool owns it (freed with the tool unless Qt freed it first).
    void SetFrame(QWidget *frame);
    // The handler that ran when the frame is entered before the host hooked it (may be empty).
    std::function<void()> HookFrameEnter;

private:
    friend class TZelvoToolHost;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void frameEntered();

    TZelvoToolHost *const fHost;
    TColor fColor = 0;
    QPointer<QWidget> fFrame;
    TToolFramePlacement fPlacement = tfpBottom; // as last placed
    bool fIsClosing = false;
};

// Enables (every edit, combo box, text edit, check box and list box) or clears (every widget that
// has one) the tab stops below root.
void SetChildTabStops(QWidget *root, bool enableTab);

// The client area's layout: docked frames (tfpTop above, tfpBottom and tfpBottomList below,
// tfLeft at the left, in docking order from the edge inwards) around the list view, which takes
// the rest; tfpTopList frames lie over the top of the list, across its width. The host installs
// it on a client area that has no layout.
class TZelvoToolDockLayout : public QLayout
{
    Q_OBJECT

public:
    TZelvoToolDockLayout(QWidget *clientPanel, QWidget *listView);
    ~TZelvoToolDockLayout() override;

    // Docks frame (a child of the client area, or of the list for tfpTopList) at placement;
    // again with another placement moves it.
    void dock(QWidget *frame, TToolFramePlacement placement);

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    struct Dock
    {
        QLayoutItem *item;
        TToolFramePlacement placement;
        // The size the frame wants (its own, or what its splitter gave it) and the size the
        // layout last gave it: a panel too small for a while does not shrink it for good.
        QSize wanted = {};
        QSize given = {};
    };
    QPointer<QWidget> fListView;
    QList<Dock> fDocks; // fDocks[0] is the list view
    QList<QPointer<QWidget>> fOverList;
};

// The tools of one panel: opening, locating, placing, notifying, closing, and their per-class
// state under the node the panel saves as "Tool". The panel owns one host and forwards its
// OpenToolFrame, LocateToolFrame, GetActiveFrame and ActiveFrameCount to it.
//
// The panel supplies its list view and client area (the frames dock around the list inside the
// client area) and, through the functions below, its colours and its focused item.
// Main thread only.
class TZelvoToolHost
{
public:
    // panel may be null (tests host tools without a panel). The list view is a child of the
    // client area; a client area without a layout gets a TZelvoToolDockLayout.
    TZelvoToolHost(TZelvoPanel *panel, QWidget *clientPanel, QWidget *listView);
    // Frees every open tool directly.
    ~TZelvoToolHost();

    TZelvoToolHost(const TZelvoToolHost &) = delete;
    TZelvoToolHost &operator=(const TZelvoToolHost &) = delete;

    TZelvoPanel *Panel() const { return fPanel; }
    QWidget *ClientPanel() const { return fClientPanel; }
    QWidget *ListView() const { return fListView; }

    // The tab frame's active colour, the colour table's "Background" and the list's focused item.
    // Empty: 0x1FFFFFFF (the default colour) and no item.
    std::function<TColor()> ActiveColor;
    std::function<TColor()> BackgroundColor;
    std::function<TZelvoFile *()> FocusedItem;
    // Runs for every new tool before its OpenFrame (the panel hands a drive chooser its event).
    std::function<void(TZelvoTool *tool)> OnToolCreated;

    // The node saved as the panel's "Tool" node; one child per class name.
    TTreeFilerNode &ToolConfig() { return *fToolConfig; }
    // The class's child of ToolConfig, made on first use.
    TTreeFilerNode &ClassConfig(const QString &className);

    // The open tool of toolClass: with closeWhenShown it is closed instead (when it agrees) and the
    // answer is null. When none is open one is made, opened and placed; null when it refused.
    TZelvoTool *OpenToolFrame(const TZelvoToolClass &toolClass, bool closeWhenShown);
    template<typename T>
    T *OpenToolFrame(bool closeWhenShown)
    {
        return static_cast<T *>(OpenToolFrame(ZelvoToolClass<T>(), closeWhenShown));
    }
    // The newest open tool of toolClass or a class derived from it; null when none.
    TZelvoTool *LocateToolFrame(const TZelvoToolClass &toolClass) const;
    template<typename T>
    T *LocateToolFrame() const
    {
        return static_cast<T *>(LocateToolFrame(ZelvoToolClass<T>()));
    }
    // The open tools in opening order (closing tools are no longer among them).
    int ActiveFrameCount() const { return int(fTools.size()); }
    TZelvoTool *GetActiveFrame(int index) const { return fTools.at(size_t(index)); }

    // Re-docks an open tool's frame.
    void PlaceToolFrame(TZelvoTool *tool, TToolFramePlacement placement);
    // Takes the tool out of the open tools; frees it when freeTool.
    void RemoveToolFrame(TZelvoTool *tool, bool freeTool);
    // Frees every open tool directly, without closing (the panel restoring its state).
    void FreeAllTools();
    // Writes each open tool's state into its class's child (the panel's save).
    void WriteOpenTools();
    // The class names of the open tools, oldest first (the panel's "ToolVisible").
    QStringList OpenToolNames() const;

    // Notifications from the panel, in the order each one asks.
    void FolderChanging(TZelvoFolder *folder, TZelvoListChangingStatus status); // newest first
    void FolderChanged(TZelvoFolder *folder);                                   // newest first
    void EnumerationItemAvailable(TZelvoFolder *folder,
                                  int itemIndex,
                                  TItemAvailableFlags flags); // oldest first
    void EnumerationFinished();                               // newest first
    void ItemFocused(TZelvoFile *item);                       // oldest first
    // The list view took the focus: no tool frame keeps a tab stop.
    void ListViewEntered();
    // The panel was resized: floating frames get the list, the others the panel.
    void PanelResized(QWidget *panel);
    // The panel's colours were applied.
    void ApplyColor(TColor activeColor);
    // Esc in the list: closes, newest first, each wtoCloseOnEscape tool that agrees. True when
    // any closed.
    bool CloseOnEscape();
    // A folder starts listing: each class in order that claims it is opened (or left open).
    void OpenFolderFrames(TZelvoFolder *folder, const QList<const TZelvoToolClass *> &classes);
    // Start-up: opens the named classes that may reopen (wtoCanOpenAtStartup), in class order.
    void OpenStartupTools(const QStringList &visibleNames,
                          const QList<const TZelvoToolClass *> &classes);

    // The list view takes the focus; errors are logged and ignored.
    void FocusListView();

private:
    TColor activeColor() const;
    TColor backgroundColor() const;
    void runPendingEvents(const TZelvoTool *tool, bool always);
    void firstPlacement(TZelvoTool *tool);

    TZelvoPanel *const fPanel;
    QPointer<QWidget> fClientPanel;
    QPointer<QWidget> fListView;
    std::unique_ptr<TTreeFilerNode> fToolConfig;
    std::vector<TZelvoTool *> fTools; // open tools, oldest first; owned
    QPointer<TZelvoToolDockLayout> fDock;
};

// Tells who follows the registered tool classes (the panels' tool buttons) that they changed.
class TZelvoToolClassNotifier : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    // After a class was registered or withdrawn.
    void Changed();
};
TZelvoToolClassNotifier &ToolClassNotifier();

// The registered tool classes in module order (the panel collection's RegisterToolClass forwards
// here). Main thread; filled at start-up.
void RegisterToolClass(const TZelvoToolClass &toolClass);
void UnregisterToolClass(const TZelvoToolClass &toolClass);
int ToolClassCount();
const TZelvoToolClass *GetToolClass(int index);
QList<const TZelvoToolClass *> ToolClasses();
// The registered class of that name; null when none.
const TZelvoToolClass *FindToolClass(const QString &className);

template<typename T>
const TZelvoToolClass &ZelvoToolClass()
{
    struct Class final : TZelvoToolClass
    {
        QString ClassName() const override { return QString::fromLatin1(T::StaticClassName); }
        const TZelvoToolClass *ParentClass() const override
        {
            if constexpr (std::is_void_v<typename T::Inherited>)
                return nullptr;
            else
                return &ZelvoToolClass<typename T::Inherited>();
        }
        TZelvoToolOptions GetZelvoToolOptions() const override { return T::GetZelvoToolOptions(); }
        bool IsFolderFrame(TZelvoFolder *folder) const override { return T::IsFolderFrame(folder); }
        TZelvoTool *Create(TZelvoToolHost *host) const override { return new T(host); }
    };
    static const Class instance;
    return instance;
}
