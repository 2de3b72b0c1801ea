#pragma once

#include "filesystem/tzelvoset.h"

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QWidget;
class TImageList;
class TZelvoBar;
class TZelvoBarControl;
class TZelvoBarManager;

// The program's bar manager: named items (one QAction each), bars that link to them (QMainWindow
// tool bars, and a QMenuBar for the main-menu bar), sub-menus that link to them (QMenu), and the
// bar layout file. Item and bar names are unique; a link is an item's place on a bar or in a
// sub-menu, so one item can stand in many places. Main thread only.

// How a link shows its item outside menus.
enum TZelvoPaintStyle { psStandard, psCaption, psCaptionInMenu, psCaptionGlyph };

enum class TZelvoBarItemKind {
    Button,      // a plain button (check buttons too)
    LargeButton, // a command button with a small and a large image
    SubItem,     // a sub-menu with links of its own
    Separator,   // a captioned separator
    Edit         // a text field
};

struct TZelvoItemLink
{
    class TZelvoBarItem *Item = nullptr;
    bool BeginGroup = false; // a separator stands before it
    TZelvoPaintStyle PaintStyle = psStandard;
};

// The ordered links of a bar or a sub-menu. Every change tells the owner, which rebuilds its
// widgets (at once, or at the end of the manager's update bracket).
class TZelvoItemLinks
{
public:
    explicit TZelvoItemLinks(std::function<void()> changed);
    int Count() const { return int(fLinks.size()); }
    const TZelvoItemLink &At(int index) const { return fLinks.at(index); }
    const QList<TZelvoItemLink> &List() const { return fLinks; }
    void Add(TZelvoBarItem *item, bool beginGroup = false, TZelvoPaintStyle style = psStandard);
    void Insert(int index, const TZelvoItemLink &link);
    void RemoveAt(int index);
    // Removes every link to the item; true when there was one.
    bool RemoveItem(const TZelvoBarItem *item);
    // Index of the first link to the item, or -1.
    int IndexOf(const TZelvoBarItem *item) const;
    void Clear();
    void Assign(const QList<TZelvoItemLink> &links);

private:
    QList<TZelvoItemLink> fLinks;
    std::function<void()> fChanged;
};

// One item of the manager. Made with its manager, which keeps it in item order and frees it; a
// deleted item leaves every bar and sub-menu that linked to it.
class TZelvoBarItem : public QObject
{
    Q_OBJECT

public:
    TZelvoBarItem(TZelvoBarManager *manager, TZelvoBarItemKind kind, const QString &name);
    ~TZelvoBarItem() override;

    TZelvoBarManager *Manager() const { return fManager; }
    TZelvoBarItemKind Kind() const { return fKind; }
    bool IsLargeButton() const { return fKind == TZelvoBarItemKind::LargeButton; }
    virtual bool IsUserButton() const { return false; }
    // The action that stands for the item in every menu and bar (for a sub-item its menu action).
    QAction *Action() const { return fAction; }
    // The sub-menu of a sub-item; null for other kinds.
    QMenu *Menu() const { return fMenu; }
    // The links of a sub-item's menu (empty and unused for other kinds).
    TZelvoItemLinks &ItemLinks() { return fLinks; }
    const TZelvoItemLinks &ItemLinks() const { return fLinks; }

    QString Name() const { return objectName(); }
    // Renaming to a name another item has raises std::invalid_argument.
    void SetName(const QString &name);
    // The caption shown: the user's own when set, else the one the program gave (the language's).
    QString Caption() const { return fCustomCaption.isEmpty() ? fCaption : fCustomCaption; }
    void SetCaption(const QString &caption);
    // The caption the user typed; empty for none. It wins over SetCaption until cleared.
    QString CustomCaption() const { return fCustomCaption; }
    // The caption the program gave, whatever the user's own.
    QString ProgramCaption() const { return fCaption; }
    void SetCustomCaption(const QString &caption);
    QString Hint() const { return fHint; }
    void SetHint(const QString &hint);
    // The stored shortcut word (zelvoshortcuts.h); 0 for none.
    int ShortCut() const { return fShortCut; }
    void SetShortCut(int shortCut);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    bool Visible() const;
    void SetVisible(bool visible);
    bool Checkable() const;
    void SetCheckable(bool checkable);
    bool Down() const;
    void SetDown(bool down);
    int Category() const { return fCategory; }
    void SetCategory(int category) { fCategory = category; }
    // Text of an edit item.
    QString Text() const { return fText; }
    void SetText(const QString &text);

    // Images: indexes into the manager's small and large image lists (-1: none).
    int ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int index);
    int LargeImageIndex() const { return fLargeImageIndex; }
    void SetLargeImageIndex(int index);
    // The picture at the size; the default takes the manager's lists.
    virtual QIcon Icon(bool large) const;

    // Look of a large button.
    bool ShowCaption() const { return fShowCaption; }
    void SetShowCaption(bool show);
    TZelvoPaintStyle PaintStyle() const { return fPaintStyle; }
    void SetPaintStyle(TZelvoPaintStyle style);
    bool AutoGrayScale() const { return fAutoGrayScale; }
    void SetAutoGrayScale(bool value) { fAutoGrayScale = value; }
    bool GlyphLeft() const { return fGlyphLeft; }
    void SetGlyphLeft(bool value) { fGlyphLeft = value; }
    bool SyncImageIndex() const { return fSyncImageIndex; }
    void SetSyncImageIndex(bool value) { fSyncImageIndex = value; }
    // A fixed width (and height) in pixels; 0 lets the bar decide.
    int Width() const { return fWidth; }
    void SetWidth(int width);
    int Height() const { return fHeight; }
    void SetHeight(int height);
    // Times the item was clicked since the usage data was last reset.
    int ClickCount() const { return fClickCount; }
    void SetClickCount(int count) { fClickCount = count; }

    // Runs the item as a click does.
    void Click();
    // Refreshes action and widgets after a change of the images or lists.
    void UpdateLook();

signals:
    void clicked(TZelvoBarItem *item);
    void changed(TZelvoBarItem *item);

private:
    friend class TZelvoBarManager;
    void updateToolTip();

    TZelvoBarManager *fManager;
    TZelvoBarItemKind fKind;
    QAction *fAction = nullptr; // owned (child)
    QMenu *fMenu = nullptr;     // sub-items only; owned
    TZelvoItemLinks fLinks;
    QString fCaption;
    QString fCustomCaption;
    QString fHint;
    QString fText;
    int fShortCut = 0;
    int fCategory = 0;
    int fImageIndex = -1;
    int fLargeImageIndex = -1;
    int fWidth = 0;
    int fHeight = 0;
    int fClickCount = 0;
    TZelvoPaintStyle fPaintStyle = psStandard;
    bool fShowCaption = true;
    bool fAutoGrayScale = true;
    bool fGlyphLeft = false;
    bool fSyncImageIndex = false;
};

// The two options of a bar, kept in its Tag as the set's bits plus 1 (so Tag 1 is no option, 4
// both); Tag 0, a bar never touched, reads as no option. Only the two low bits count.
enum TZelvoBarOption { boSmallIcons, boStretch };
using TZelvoBarOptions = TZelvoSet<TZelvoBarOption>;
int BarOptionsToTag(TZelvoBarOptions options);
TZelvoBarOptions TagToBarOptions(int tag);

// One bar. The main-menu bar shows as the window's menu bar; every other bar as a tool bar
// (TZelvoBarControl) docked in the window. Made and freed by its manager.
class TZelvoBar : public QObject
{
    Q_OBJECT

public:
    TZelvoBar(TZelvoBarManager *manager, const QString &name, bool mainMenu);
    ~TZelvoBar() override;

    TZelvoBarManager *Manager() const { return fManager; }
    QString Name() const { return objectName(); }
    QString Caption() const { return fCaption; }
    void SetCaption(const QString &caption);
    bool IsMainMenu() const { return fMainMenu; }
    // The two bar options as a number (see TZelvoToolbar); 0 for a bar never touched.
    int Tag() const { return fTag; }
    void SetTag(int tag);
    // The options of the Tag; the main-menu bar always has small icons only.
    TZelvoBarOptions Options() const;
    void SetOptions(TZelvoBarOptions options) { SetTag(BarOptionsToTag(options)); }
    bool Visible() const { return fVisible; }
    void SetVisible(bool visible);
    Qt::ToolBarArea DockArea() const { return fDockArea; }
    void SetDockArea(Qt::ToolBarArea area) { fDockArea = area; }
    // Row in its dock of a fresh layout; bars of one row keep the order they were made in.
    int Row() const { return fRow; }
    void SetRow(int row) { fRow = row; }
    bool WholeRow() const { return fWholeRow; }
    void SetWholeRow(bool value) { fWholeRow = value; }
    bool AllowClose() const { return fAllowClose; }
    void SetAllowClose(bool value);
    TZelvoItemLinks &ItemLinks() { return fLinks; }
    const TZelvoItemLinks &ItemLinks() const { return fLinks; }

    // The window of the bar: the tool bar, or null for the main-menu bar.
    TZelvoBarControl *Control() const { return fControl; }
    QMenuBar *MenuBar() const { return fMenuBar; }
    // The widget showing the link at index, or null (menu bar entries and hidden links). A
    // hidden bar's widgets are built by this first ask.
    QWidget *LinkWidget(int index);
    // Rebuilds the actions of the window from the links. A hidden tool bar only notes it: its
    // widgets are built when it is shown (or its links' widgets are asked for).
    void Rebuild();
    // Builds the widgets a hidden tool bar put off; nothing when none are due.
    void BuildPending();

private:
    friend class TZelvoBarManager;
    TZelvoBarManager *fManager;
    QString fCaption;
    TZelvoItemLinks fLinks;
    QPointer<TZelvoBarControl> fControl;
    QPointer<QMenuBar> fMenuBar;
    Qt::ToolBarArea fDockArea = Qt::TopToolBarArea;
    int fTag = 0;
    int fRow = 0;
    bool fMainMenu;
    bool fVisible = true;
    bool fWholeRow = false;
    bool fAllowClose = true;
    bool fBuildPending = false;

    void build();
};

// The colours the bars are painted with. Dock colours fill the docks, text colours the captions,
// and the rest shade the bars, their buttons and menus.
struct TZelvoBarPalette
{
    std::array<QColor, 2> Dock;
    std::array<QColor, 6> Text;
    std::array<QColor, 2> Bar; // the bar's colour, and its menu's
    QColor BarGradientEnd;     // where a bar's gradient ends (the bar colour when flat)
    std::array<std::array<QColor, 3>, 4> Gradients3; // hot, pressed, checked, and a flat one
    std::array<QColor, 2> Gradient2;                 // a menu's side strip
    std::array<std::array<QColor, 2>, 2> Pairs;      // bar edges light and dark
    std::array<QColor, 2> Edges;                     // separator dark and light
    std::array<QColor, 4> Brushes;                   // menu background, highlight, frame, border
};

enum class TZelvoBarStyle { Standard, Office2003 };

// How menus open. Qt has one menu effect: every kind but none switches it on.
enum TZelvoMenuAnimation { maNone, maRandom, maUnfold, maSlide };

class TZelvoBarManager : public QObject
{
    Q_OBJECT

public:
    // The bars dock in the window; it may be null when no bar is made (tests of the item model).
    explicit TZelvoBarManager(QMainWindow *window, QObject *parent = nullptr);
    ~TZelvoBarManager() override;

    // Null once the window is being destroyed (the manager may be one of its children).
    QMainWindow *Window() const { return qobject_cast<QMainWindow *>(fWindow.data()); }

    // Items, in the order they were made.
    int ItemCount() const { return int(fItems.size()); }
    TZelvoBarItem *Item(int index) const { return fItems.at(index); }
    const QList<TZelvoBarItem *> &Items() const { return fItems; }
    TZelvoBarItem *ItemByName(const QString &name) const;
    // A name no item has: prefix followed by the lowest number from 1 up.
    QString UniqueItemName(const QString &prefix) const;
    // Shorthands: a new item of the kind. A name in use raises std::invalid_argument.
    TZelvoBarItem *
    AddLargeButton(const QString &name, const QString &caption = {}, int shortCut = 0);
    TZelvoBarItem *AddButton(const QString &name, const QString &caption = {}, int shortCut = 0);
    TZelvoBarItem *AddSubItem(const QString &name, const QString &caption = {});
    TZelvoBarItem *AddSeparator(const QString &name, const QString &caption = {});
    TZelvoBarItem *AddEdit(const QString &name, const QString &text = {});

    // Bars, in the order they were made.
    int BarCount() const { return int(fBars.size()); }
    TZelvoBar *Bar(int index) const { return fBars.at(index); }
    const QList<TZelvoBar *> &Bars() const { return fBars; }
    TZelvoBar *BarByName(const QString &name) const;
    // A new bar; a main-menu bar becomes the window's menu bar. A name in use raises
    // std::invalid_argument.
    TZelvoBar *AddBar(const QString &name,
                      const QString &caption,
                      Qt::ToolBarArea area = Qt::TopToolBarArea,
                      int row = 0,
                      bool mainMenu = false);
    // A bar the user makes: OnBarAdd is told.
    TZelvoBar *AddUserBar(const QString &caption);
    void RemoveBar(TZelvoBar *bar);
    // The bar whose window is the widget, or null.
    TZelvoBar *BarOfControl(const QWidget *control) const;
    // Places every bar in its window (rows, breaks) as a fresh layout has them.
    void DockBars();

    // Categories of the customisation dialog.
    QStringList Categories() const { return fCategories; }
    void SetCategories(const QStringList &categories) { fCategories = categories; }

    // The image lists items draw from (not owned; null: no images).
    TImageList *Images() const { return fImages; }
    void SetImages(TImageList *images);
    TImageList *LargeImages() const { return fLargeImages; }
    void SetLargeImages(TImageList *images);

    // Changes inside a bracket rebuild the bars once, at the end.
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return fUpdateCount > 0; }

    // Look.
    bool ShowCloseButton() const { return fShowCloseButton; }
    void SetShowCloseButton(bool value);
    bool ShowShortCutsInHints() const { return fShowShortCutsInHints; }
    void SetShowShortCutsInHints(bool value);
    // Tool tips on the bars' buttons.
    bool ShowHint() const { return fShowHint; }
    void SetShowHint(bool value);
    TZelvoMenuAnimation MenuAnimation() const { return fMenuAnimation; }
    void SetMenuAnimation(TZelvoMenuAnimation value);
    TZelvoBarStyle Style() const { return fStyle; }
    void SetStyle(TZelvoBarStyle style);
    const TZelvoBarPalette &Palette() const { return fPalette; }
    void SetPalette(const TZelvoBarPalette &palette);
    QColor DockColor() const { return fPalette.Dock[0]; }
    void SetDockColor(const QColor &color);
    // Repaints every bar.
    void RepaintBars();

    // The layout file: bars with their captions, docks, rows, order and visibility, their links,
    // the sub-menus' links and the usage data. Loading creates bars the file has and the
    // manager lacks (the user's own bars) and skips links to unknown items. False for a file that
    // cannot be read or written, or that is not a layout; the manager then stays as it was.
    // Loaded inside an update bracket, the bars take their places in the window at its end.
    bool SaveToIniFile(const QString &fileName) const;
    bool LoadFromIniFile(const QString &fileName);
    // Forgets the usage data (click counts).
    void ResetUsageData();

    // Customising: while on, a click on a bar's button selects its link and runs nothing, and
    // links are dragged along a bar, onto another bar or off every bar (removed).
    bool Customizing() const { return fCustomizing; }
    void SetCustomizing(bool value);
    // The selected link while customising (null bar: none).
    TZelvoBar *SelectedBar() const { return fSelectedBar; }
    int SelectedLink() const { return fSelectedLink; }
    void SelectLink(TZelvoBar *bar, int index);
    // Moves the link at fromIndex of from to index toIndex of to, counted before the move, so
    // that index == Count() puts it at the end. False when there is no such link.
    bool MoveLink(TZelvoBar *from, int fromIndex, TZelvoBar *to, int toIndex);
    // A new link to item at index (clamped) of bar.
    void InsertLink(TZelvoBar *bar, int index, TZelvoBarItem *item);
    void RemoveLink(TZelvoBar *bar, int index);
    // The pop-up of a right click on a bar or a dock: every bar but the main menu with its
    // visibility, then "&Customize..." (OnCustomize; left out without one). Owned by parent.
    QMenu *CreateBarsPopup(QWidget *parent);

    // Told when the user makes a bar (AddUserBar).
    std::function<void(TZelvoBar *bar)> OnBarAdd;
    // Opens the customisation dialog.
    std::function<void()> OnCustomize;
    // The text of the pop-up's customise entry.
    QString CustomizeText = QStringLiteral("&Customize...");

signals:
    // Every click on any item.
    void itemClicked(TZelvoBarItem *item);
    void paletteChanged();
    void customizingChanged(bool customizing);
    void linkSelected(TZelvoBar *bar, int index);
    // A bar's links, a bar's list, an item's caption, shortcut or style changed.
    void layoutChanged();

private:
    friend class TZelvoBarItem;
    friend class TZelvoBar;
    void registerItem(TZelvoBarItem *item);
    void unregisterItem(TZelvoBarItem *item);
    void checkNewName(const QString &name) const;
    // Rebuilds the owner of changed links now, or at the end of the bracket.
    void linksChanged(QObject *owner);
    void rebuildPending();
    // Places the bars as the last layout file loaded had them, once they are built.
    void restorePendingState();
    void createBarWindow(TZelvoBar *bar);

    QPointer<QWidget> fWindow;
    QList<TZelvoBarItem *> fItems;
    QHash<QString, TZelvoBarItem *> fItemNames;
    QList<TZelvoBar *> fBars;
    QList<QPointer<QObject>> fPending;       // bars and sub-items whose links changed in a bracket
    std::optional<QByteArray> fPendingState; // the window state of a layout loaded in a bracket
    QStringList fCategories;
    TImageList *fImages = nullptr;
    TImageList *fLargeImages = nullptr;
    TZelvoBarPalette fPalette;
    TZelvoBarStyle fStyle = TZelvoBarStyle::Office2003;
    int fUpdateCount = 0;
    bool fShowCloseButton = true;
    bool fShowShortCutsInHints = true;
    bool fShowHint = true;
    bool fRepaintPending = false;
    bool fCustomizing = false;
    TZelvoMenuAnimation fMenuAnimation = maNone;
    QPointer<TZelvoBar> fSelectedBar;
    int fSelectedLink = -1;
};
