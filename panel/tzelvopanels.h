#pragma once

#include "controls/tquickhelp.h"
#include "filesystem/izelvofileactivecontainer.h"
#include "panel/tzelvopanel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <memory>

class TTreeFilerNode;
class TZelvoFile;
class TZelvoPanel;
class TZelvoToolClass;

// The file panels of the window and their panel sets (pairs of panels switched together by the
// window's strip of panel-set tabs). It answers which panel is left, right, active or the
// neighbour of another, creates, saves and restores panels, builds the panels of a set only when
// the set is first shown (until then a panel keeps its saved node and writes it back unchanged),
// keeps the registry of tool classes, compares two panels, and raises the panel events the main
// window handles.
//
// A panel counts as shown when it belongs to the shown set and was not hidden; panels of other
// sets are hidden by the collection. All panels of one side share the project-tab strip of the
// side's first panel (its base panel).
//
// One collection serves the program (GlobalPanels); tests may make their own. Registered as a
// worker-thread owner, so content compares end with it. Main thread only.
class TZelvoPanels : public QObject, public IZelvoPanelHost
{
    Q_OBJECT

public:
    static constexpr int RemoveRunningTextId = 40915;

    // The events. Sender is the collection.
    using TPanelOnFolderChanged = std::function<void(TZelvoPanels *sender, TZelvoPanel *panel)>;
    using TPanelOnPanelChanged
        = std::function<void(TZelvoPanels *sender, TZelvoPanel *activePanel)>;
    // A prefetched panel must be built from its saved node (the node stays the collection's and
    // is freed after the call). Without a handler the panel reads the node itself.
    using TPanelOnLoad
        = std::function<void(TZelvoPanels *sender, TZelvoPanel *panel, TTreeFilerNode &node)>;
    using TPanelOnCreate = std::function<void(TZelvoPanels *sender, TZelvoPanel *panel)>;
    // Asked before a panel is saved; clearing doSave leaves it out.
    using TPanelQuerySave
        = std::function<void(TZelvoPanels *sender, TZelvoPanel *panel, bool &doSave)>;

    explicit TZelvoPanels(QObject *parent = nullptr);
    // Ends running compares, then frees every panel, newest first.
    ~TZelvoPanels() override;

    // ---- Panels

    // A new panel of the side and set (the set name is added when new), hosted by the collection
    // and placed on PanelParent. The side's first panel becomes its base panel and owns the
    // side's project-tab strip; later panels use that strip. With assignFromBase a later panel
    // copies the state of the side's shown panel (the base panel when none is shown) and takes
    // its folder as start folder. OnPanelCreate runs before the panel is appended.
    TZelvoPanel *AddPanel(bool leftPanel, const QString &panelSet, bool assignFromBase);
    // Takes the panel out, stops its timers, frees it and clears the pointer.
    void Remove(TZelvoPanel *&panel);
    // Frees every panel, newest first.
    void Clear();
    int Count() const { return int(fList.size()); }
    TZelvoPanel *GetPanel(int index) const { return fList.at(index); }

    // The first shown active panel; when none, the left panel is made active (null without
    // panels).
    TZelvoPanel *ActivePanel();
    // The first shown panel that is not active, or null.
    TZelvoPanel *InactivePanel() const;
    // The shown panel of the side; when none is shown, the first panel (null without panels).
    TZelvoPanel *LeftPanel() const;
    TZelvoPanel *RightPanel() const;
    // The side's base panel, or null.
    TZelvoPanel *BasePanel(bool leftPanel) const { return fBasePanel[leftPanel ? 1 : 0]; }
    // Whether the panel belongs to the shown set and was not hidden.
    bool IsShown(const TZelvoPanel *panel) const;
    // Whether the panel still waits for its set to be shown to be built from its saved node.
    bool HasPrefetchData(const TZelvoPanel *panel) const;

    // Compares the items (files and folders; not "..", links or items without a type) of the two
    // panels by exact name and type: an item on one side only is marked bold (and selected with
    // "SelectFilesOnDiskCompare"), of a pair the newer file (or both files of a pair whose size
    // differs) likewise. The marks of an earlier compare are cleared first. With compareOnContent
    // the pairs of files are compared byte by byte afterwards on a worker thread, which marks or
    // unmarks them as it goes. True when names, dates and sizes showed no difference.
    bool ComparePanels(TZelvoPanel *panel1, TZelvoPanel *panel2, bool compareOnContent);

    // ---- Tool classes (forwarded to the program's registry of tool classes)

    static void RegisterToolClass(const TZelvoToolClass &toolClass);
    static void UnregisterToolClass(const TZelvoToolClass &toolClass);
    static int ToolClassCount();
    static const TZelvoToolClass *GetToolClass(int index);
    // The registered class of that name; null when none (a tool of a later module).
    static const TZelvoToolClass *FindToolClass(const QString &className);

    // ---- Panel sets

    QStringList PanelSets() const { return fPanelSets; }
    int ActivePanelSetIndex() const { return fActivePanelSetIndex; }
    // Shows the set at value (out of range: nothing): its panels take the bounds of the shown
    // panels of their side, are built from their saved nodes when still prefetched, take over the
    // side's project-tab strip and are shown; the panels of other sets are hidden.
    void SetActivePanelSetIndex(int value);
    // The shown set's name; "Default" when the index is outside the list.
    QString ActivePanelSet() const;
    // Switches to a known set, then activates its lists (SetActivated); an unknown name does
    // nothing.
    void SetActivePanelSet(const QString &value);
    // The first free set name: "TabSet<n>" with the lowest n from 0 not in use. Only a set made
    // with the name takes it: asked again before, it answers the same name.
    QString Seed();
    // False, with message 40915, while an operation shows its progress bar in a panel of the set;
    // false without message for the set of the base panels (they own the sides' project-tab
    // strips that all sets share).
    bool CanRemovePanelSet(const QString &panelSet);
    // Removes the set's panels, newest first, and its name; when it was shown the set before it
    // is shown.
    void RemovePanelSet(const QString &panelSet);

    // ---- State and settings

    // Each panel in list order, unless OnPanelQuerySafe refuses it, into "Panel[n]", n counting
    // the saved panels from 0. A panel still prefetched writes its saved node back unchanged.
    void WriteToFiler(TTreeFilerNode &filer);
    // Existing panels read "Panel[n]" of their index; further nodes make hidden panels of their
    // side and set (unless the set already has one of that side) that keep a copy of their node
    // until their set is shown. filer itself is not changed.
    void ReadFromFiler(TTreeFilerNode &filer);
    // The "Panels" keys, the list-view options and every panel's settings.
    void LoadSettings(TTreeFilerNode &settings);
    void ApplyConfig();
    void TranslatePanels();
    // Ends every list's in-place rename, then lets pending events run.
    void EndEdit();
    // Over the panels of the shown set.
    void QuickUpdate();
    void Update();
    void ReAlign();
    // The shown set's lists list their folders.
    void SetActivated();
    void UpdateDrive(TZelvoFile *drive, bool driveRemoved);

    // ---- Properties

    bool SelectFilesOnDiskCompare() const { return fSelectFilesOnDiskCompare; }
    void SetSelectFilesOnDiskCompare(bool value) { fSelectFilesOnDiskCompare = value; }
    bool AlwaysShowExtendedContextMenu() const { return fAlwaysShowExtendedContextMenu; }
    QWidget *PanelParent() const { return fPanelParent; }
    void SetPanelParent(QWidget *value) { fPanelParent = value; }
    // The adaptor the viewers step through; it always answers for the active panel.
    std::shared_ptr<IZelvoFileActiveContainer> Container() const { return fContainer; }
    // The program's parameters, handed to panels choosing their start folder.
    void SetParameters(const QList<QByteArray> &params) { fParameters = params; }

    // While above 0 (the window creating or loading panels) panels handle folder changes at once
    // and drop their other delayed events. Nested.
    void BeginNoDelayUpdate() { ++fNoDelayUpdate; }
    void EndNoDelayUpdate() { fNoDelayUpdate = std::max(0, fNoDelayUpdate - 1); }

    TPanelOnFolderChanged OnFolderChanged;
    TPanelOnPanelChanged OnPanelChanged;
    TPanelOnLoad OnPanelLoad;
    TPanelOnCreate OnPanelCreate;
    TPanelQuerySave OnPanelQuerySafe;

    // ---- IZelvoPanelHost
    int NoDelayUpdate() const override { return fNoDelayUpdate; }
    QList<TZelvoPanel *> Panels() const override { return fList; }
    // The first shown panel other than panel, or null.
    TZelvoPanel *Neighbour(const TZelvoPanel *panel) const override;
    void PanelFolderChanged(TZelvoPanel *panel) override;
    void PanelChanged(TZelvoPanel *panel) override;
    bool ActivatePanelOnTab() const override { return fActivatePanelOnTab; }
    bool FixState() const override { return fFixState; }
    QString FixedStartFolder(bool left) const override;
    QList<QByteArray> Parameters() const override { return fParameters; }

private:
    void showSet(int index);
    void buildPrefetched(TZelvoPanel *panel);
    TZelvoPanel *shownPanel(bool left) const;
    bool compareContentPair(TZelvoPanel *panel1,
                            TZelvoPanel *panel2,
                            const QString &leftPath,
                            const QString &rightPath,
                            bool equal);

    std::shared_ptr<IZelvoFileActiveContainer> fContainer;
    QList<TZelvoPanel *> fList; // owned; creation order
    QStringList fPanelSets;
    int fActivePanelSetIndex = 0;
    QPointer<QWidget> fPanelParent;
    bool fSelectFilesOnDiskCompare = true;
    bool fActivatePanelOnTab = false;
    bool fAlwaysShowExtendedContextMenu = false;
    // Indexed by side: 0 right, 1 left.
    std::array<TZelvoPanel *, 2> fBasePanel{};
    bool fFixState = false;
    QString fRightPanelFolder;
    QString fLeftPanelFolder;
    int fNoDelayUpdate = 0;
    QList<QByteArray> fParameters;
    // The saved node of each panel whose set was not shown yet.
    std::map<const TZelvoPanel *, std::unique_ptr<TTreeFilerNode>> fPrefetch;
};

// The program's collection, made on first use.
TZelvoPanels *GlobalPanels();
// Frees it (the panel module's clean-up); nothing when it was never made.
void FreeGlobalPanels();

// Answers the viewers for the active panel of a collection (GlobalPanels when none is given).
class TZelvoPanelsContainer : public IZelvoFileActiveContainer
{
public:
    explicit TZelvoPanelsContainer(TZelvoPanels *panels = nullptr);

    void FocusItem(const TZelvoFile *item) override;
    std::unique_ptr<TZelvoFile> GetNextItem(const TZelvoFile *item, int offset) override;
    std::unique_ptr<TZelvoFile> GetPrevItem(const TZelvoFile *item, int offset) override;

private:
    TZelvoPanel *activePanel() const;
    std::unique_ptr<TZelvoFile> itemAtFocusPlus(int delta) const;

    QPointer<TZelvoPanels> fPanels;
    const bool fOwnCollection;
};

// A command's help text and wiki page from the program's command-help list; false when the
// command has none. Set by the module that keeps that list; unset, no command has help.
using TFindCommandHelp = std::function<bool(const QString &name, QString &help, QString &wiki)>;
void SetFindCommandHelp(TFindCommandHelp find);

// The context help of the file lists' column headers and of the drive toolbars' buttons.
class TPanelQuickHelpHandler : public TQuickHelpHandler
{
public:
    bool GetHelpInfo(QWidget *control,
                     const QPoint &screenPoint,
                     QString &hintId,
                     QString &title,
                     QString &hint,
                     QString &wiki,
                     QString &imageName,
                     int &imageIndex) override;
};

// The panel module's start-up: controls made afterwards take the menu font, and the context-help
// service gets a TPanelQuickHelpHandler. The clean-up frees the program's panel collection.
void InitializePanelsModule();
void FinalizePanelsModule();
