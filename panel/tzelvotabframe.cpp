/*
 * Builds one side's frame: a folder tab strip on top, a client widget in the middle, a project tab
 * strip at the bottom and a collapsible column with an info panel and folder links at the right.
 * Clicks and tab changes in these parts arrive in handlers set here, which update the column and
 * the colours and then call the frame's own handlers. SetActiveFolder works the other way, from a
 * folder to the tabs that should show it. Several frames can share one project strip: the owner
 * creates, stores and deletes it, while the others receive it through SetTabs and take it over
 * with SetTabsActive(true). Relayout computes the geometry and UpdateColors hands out the colours.
 */
#include "panel/tzelvotabframe.h"

#include "controls/aeropaint.h"
#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taerobutton.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvoshellitem.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvocolors.h"
#include "panel/tinfopanel.h"
#include "panel/tzelvocategorybuttons.h"
#include "panel/tzelvotab.h"
#include "panel/tzelvotabstyle.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QScopeGuard>

#include <algorithm>

namespace {

QColor frameQColor(TColor color)
{
    return QColor::fromRgb(ColorToQRgb(ColorToRGB(color)));
}

TColor frameNamedColor(const char *name)
{
    return ZelvoColors()->GetColor(QString::fromLatin1(name));
}

// A plain container (not a list or another control of its own look) takes the frame's colour.
bool isPlainFramePanel(const QWidget *widget)
{
    // The meta objects are compared for identity, so a class derived with Q_OBJECT does not match
    // and keeps its own look. A derived class without Q_OBJECT reports its base's meta object and
    // counts as plain.
    return widget
           && (widget->metaObject() == &QWidget::staticMetaObject
               || widget->metaObject() == &QFrame::staticMetaObject);
}

bool sameFolderItem(const TZelvoFile *a, const TZelvoFile *b)
{
    // False when either side is null, so a tab without an item never matches a folder, not even a
    // missing one.
    return a && b && a->EqualItemAbsolute(b, false);
}

// The tab's item lies above the folder.
bool tabContains(const TZelvoTab *tab, const TZelvoFile *folder)
{
    return tab && tab->Item() && tab->Item()->IsChild(folder, false);
}

} // namespace

TZelvoTabFrame::TZelvoTabFrame(QWidget *parent)
    : QFrame(parent)
{
    // Has to come before the first lookup of a colour by name further down.
    RegisterTabColors(*ZelvoColors());
    setFrameShape(QFrame::NoFrame);
    // paintEvent fills the whole rectangle first, so Qt need not erase the background before it.
    setAttribute(Qt::WA_OpaquePaintEvent);

    fButtonGroup = new TZelvoCategoryButtons(this);
    fButtonGroup->setFont(QApplication::font());
    if (TZelvoIconLibrary *icons = GlobalIconLibrary())
        fButtonGroup->SetImages(icons->SmallImageList());
    fButtonGroup->hide();
    fButtonGroup->setFrameShape(QFrame::NoFrame);
    fButtonGroup->setFocusPolicy(Qt::NoFocus);
    fButtonGroup->SetButtonOptions(boAllowReorder | boFullSize | boGradientFill | boShowCaptions);
    // The collapsed panel (32 wide) leaves 21 pixels inside the category frame; a wider cell
    // would not be hit there at all.
    fButtonGroup->SetButtonWidth(ScaleForDpi(20));
    fButtonGroup->OnButtonClicked
        = [this](TWideCategoryButtons *, TWideButtonItem *button, int x, int y) {
              LinkButtonClicked(button, x, y);
          };
    // A button's caption wins over that of its category. With neither under the mouse, handled is
    // false and hint stays as it was.
    fButtonGroup->OnGetHint = [](TWideCategoryButtons *,
                                 TWideButtonItem *button,
                                 TWideButtonCategory *category,
                                 QString &hint,
                                 bool &handled) {
        if (button)
            hint = button->Caption();
        else if (category)
            hint = category->Caption();
        handled = button || category;
    };
    fButtonGroup->OnDrawText = [this](TWideCategoryButtons *,
                                      TWideButtonItem *button,
                                      QPainter &canvas,
                                      const QRect &rect,
                                      TWideButtonDrawState) {
        linkDrawText(button, canvas, rect);
    };
    fButtonGroup->OnAfterDrawButton = [this](TWideCategoryButtons *,
                                             TWideButtonItem *button,
                                             QPainter &canvas,
                                             const QRect &rect,
                                             TWideButtonDrawState) {
        linkAfterDrawButton(button, canvas, rect);
    };
    fButtonGroup->OnButtonDrop
        = [this](TZelvoLinkButtonItem *, TZelvoFile *target, TZelvoFolder *items) {
              if (OnButtonDrop)
                  OnButtonDrop(fButtonGroup, target, items);
          };

    fInfoPanel = new TInfoPanel(this);
    fInfoPanel->setFont(QApplication::font());
    fInfoPanel->SetCategoryButtons(fButtonGroup);
    fInfoPanel->OnOpenButtonClick = [this](TZelvoFile *item) {
        if (OnButtonClick)
            OnButtonClick(this, item, {});
    };
    fInfoPanel->OnLayoutChanged = [this] {
        Relayout();
    };
    fButtonGroup->SetInfoPanel(fInfoPanel);

    fCollapseButton = new TAeroButton(this);
    fCollapseButton->hide();
    fCollapseButton->SetStyle(bsCheveron);
    fCollapseButton->SetAeroStyle(asRound);
    fCollapseButton->SetUseParent(true);
    fCollapseButton->SetFlat(true);
    fCollapseButton->SetDrawEdges(true);
    fCollapseButton->SetDrawEdgesType(TDrawEdges::All());
    fCollapseButton->SetCheveronDirection(deRight);
    connect(fCollapseButton, &TAeroButton::OnClick, this, [this] {
        SetLinksCollapsed(!fLinksCollapsed);
    });

    fColor = frameNamedColor("TabStandardColor");
    // Has to precede addDefaultLinks, which gives its new category the group's HighColor.
    fButtonGroup->SetHighColor(Lighter(fColor, 25));
    addDefaultLinks();

    fTabs = new TZelvoTabs(this);
    fTabs->ConfigureProjectStrip();
    // True until SetTabs replaces the strip. The flag decides who deletes the strip and who reads
    // and writes its tabs.
    fTabsOwner = true;
    connectProjectStrip();

    fDirectoryTabs = new TZelvoTabs(this);
    fDirectoryTabs->ConfigureFolderStrip(true);
    fDirectoryTabs->hide();
    // The folder strip reports only clicks and added tabs. Changes of its active tab do not touch
    // the link column, which follows the project strip alone.
    fDirectoryTabs->OnTabClick = [this](QObject *, TZelvoTab *tab, bool other, bool &canClick) {
        tabClick(tab, other, canClick);
    };
    fDirectoryTabs->OnAddTabClick = [this](QObject *, TZelvoTab *tab) {
        folderTabAdd(tab);
    };

    // A strip that wraps into more rows changes its height: the frame follows.
    fTabs->installEventFilter(this);
    fDirectoryTabs->installEventFilter(this);

    // Sibling widgets created later lie above earlier ones, so the info panel is lifted over the
    // strips again. SetClientControl does the same after adding its widget.
    fInfoPanel->raise();
    RegisterTranslatable(this, false);
}

TZelvoTabFrame::~TZelvoTabFrame()
{
    // Undoes the registration made at the end of the constructor, so no change of language reaches
    // a destroyed frame.
    UnregisterTranslatable(this);
    // Qt deletes the children of a dying widget, so a borrowed strip still parented here has to be
    // detached first. If another frame has taken it meanwhile, its parent differs and its handlers
    // already point to that frame, so nothing is done.
    if (fTabs && !fTabsOwner && fTabs->parentWidget() == this) {
        // The strip belongs to another frame of the side: it outlives this one, without handlers
        // that point here.
        fTabs->removeEventFilter(this);
        fTabs->hide();
        fTabs->setParent(nullptr);
        fTabs->OnTabClick = nullptr;
        fTabs->OnTabChange = nullptr;
        fTabs->OnTabModified = nullptr;
        fTabs->OnTabDeactivate = nullptr;
    } else if (fTabs && fTabsOwner) {
        // Frames of other panel sets may hold it as their parent.
        delete fTabs.data();
    }
}

// Each handler of the strip holds a single function, so connecting here replaces the handlers of
// the frame that had the strip before. Of the frames sharing a strip, the last one to call this
// gets its events.
void TZelvoTabFrame::connectProjectStrip()
{
    fTabs->OnTabClick = [this](QObject *, TZelvoTab *tab, bool other, bool &canClick) {
        tabClick(tab, other, canClick);
    };
    fTabs->OnTabChange = [this](QObject *, TZelvoTab *tab) {
        projectTabChange(tab);
    };
    fTabs->OnTabModified = [this](QObject *, TZelvoTab *tab) {
        projectTabModified(tab);
    };
    fTabs->OnTabDeactivate = [this](QObject *, TZelvoTab *tab) {
        projectTabDeactivate(tab);
    };
}

// Adds one category with two links, the root folder and the desktop. A folder for which no item
// can be made is left out.
void TZelvoTabFrame::addDefaultLinks()
{
    TWideButtonCategory *category = fButtonGroup->Categories()->Add();
    category->SetColor(fButtonGroup->HighColor());
    category->SetCaption(GetLangText(40506));
    const auto addLink = [category](const TZelvoFile *item) {
        if (!item)
            return;
        // The cast relies on the category's items being TZelvoLinkButtonItem, the item type of
        // TZelvoCategoryButtons.
        auto *button = static_cast<TZelvoLinkButtonItem *>(category->Items()->Add());
        button->SetZelvoFile(item);
    };
    // The item is a temporary that dies at the end of this statement, so the button may not keep
    // the bare pointer it is given.
    addLink(DiskFileFromPath(QDir::rootPath()).get());
    addLink(CreateDesktopItem().get());
}

// Gives an owned strip without stored tabs a first one. When the personal folder is unknown or is
// not a directory, the home folder is used; when no item can be made for the path either, the
// strip stays empty.
void TZelvoTabFrame::addDocumentsTab()
{
    QString path = GetSpecialFolder(CSIDL_PERSONAL);
    if (path.isEmpty() || !QFileInfo(path).isDir())
        path = QDir::homePath();
    const std::unique_ptr<TZelvoFile> documents = DiskFileFromPath(path);
    if (!documents)
        return;
    TZelvoTab *tab = fTabs->Add();
    tab->SetItem(documents.get());
}

// Keys that are not stored switch on the page colour, the project panel and the project tabs, and
// leave the folder tabs, their limit and the tab per group off.
void TZelvoTabFrame::LoadSettings(TTreeFilerNode &settings)
{
    TTreeFilerNode &node = *settings.GetNodeByName(QStringLiteral("Panels"));
    SetChangePageColor(node.ReadBool(QStringLiteral("TabChangePageColor"), true));
    SetProjectPanelVisible(node.ReadBool(QStringLiteral("ShowProjectPanel"), true));
    SetFolderTabsVisible(node.ReadBool(QStringLiteral("ShowFolderTabs"), false));
    SetProjectTabsVisible(node.ReadBool(QStringLiteral("ShowProjectTabs"), true));
    fDirectoryTabs->SetLimitTabs(node.ReadBool(QStringLiteral("LimitFolderTabs"), false));
    SetFolderTabPerGroup(node.ReadBool(QStringLiteral("FolderTabPerGroup"), false));
    Relayout();
}

void TZelvoTabFrame::ApplyConfig()
{
    update();
    if (fTabs)
        fTabs->Reorder(true);
    UpdateColors();
    repaint();
}

// Makes this frame look like another one. The visibility flags are copied as fields, then the
// widgets are set to match; the project strip itself is not touched, since SetTabs and
// SetTabsActive handle it.
void TZelvoTabFrame::AssignData(const TZelvoTabFrame &source)
{
    SetFolderTabsVisible(source.fFolderTabsVisible);
    fLinks = source.fLinks;
    fLinksCollapsed = source.fLinksCollapsed;
    fChangePageColor = source.fChangePageColor;
    fProjectPanelVisible = source.fProjectPanelVisible;
    fProjectTabsVisible = source.fProjectTabsVisible;
    fFolderTabsVisible = source.fFolderTabsVisible;
    fFolderTabPerGroup = source.fFolderTabPerGroup;
    // isHidden gives the widget's own flag. isVisible would also be false while the source frame
    // or one of its parents is not shown, and the parts would then wrongly be hidden here.
    fCollapseButton->setVisible(!source.fCollapseButton->isHidden());
    fCollapseButton->SetCheveronDirection(source.fCollapseButton->CheveronDirection());
    fInfoPanel->AssignData(*source.fInfoPanel);
    // The copied rectangles are provisional, because Relayout at the end sets the same four again
    // from this frame's size. Of their values it reads only the height of the folder strip.
    fInfoPanel->setGeometry(source.fInfoPanel->geometry());
    fCollapseButton->setGeometry(source.fCollapseButton->geometry());
    fButtonGroup->setGeometry(source.fButtonGroup->geometry());
    fDirectoryTabs->setGeometry(source.fDirectoryTabs->geometry());
    if (!source.fButtonGroup->isHidden())
        fButtonGroup->AssignData(*source.fButtonGroup);
    fButtonGroup->setVisible(!source.fButtonGroup->isHidden());
    // Sets the options directly instead of through SetLinksCollapsed, which does nothing without
    // an active project tab and would write the state into that tab. Only the two size and caption
    // options change; the others stay.
    TWideCatButtonOptions options = fButtonGroup->ButtonOptions();
    if (fLinksCollapsed)
        options &= ~TWideCatButtonOptions(boFullSize | boShowCaptions);
    else
        options |= boFullSize | boShowCaptions;
    fButtonGroup->SetButtonOptions(options);
    Relayout();
}

// A borrowed strip is left to its owner, both here and in WriteToFiler, so its tabs are loaded and
// stored once. The folder strip belongs to each frame and is handled regardless of that.
void TZelvoTabFrame::ReadFromFiler(TTreeFilerNode &node)
{
    if (fTabsOwner && fTabs) {
        if (node.GetNodeExists(QStringLiteral("Tabs")))
            fTabs->ReadFromFiler(*node.GetNodeByName(QStringLiteral("Tabs")));
        else
            addDocumentsTab();
    }
    if (node.GetNodeExists(QStringLiteral("DirectoryTabs")))
        fDirectoryTabs->ReadFromFiler(*node.GetNodeByName(QStringLiteral("DirectoryTabs")));
}

void TZelvoTabFrame::WriteToFiler(TTreeFilerNode &node)
{
    if (fTabsOwner && fTabs)
        fTabs->WriteToFiler(*node.GetNodeByName(QStringLiteral("Tabs")));
    fDirectoryTabs->WriteToFiler(*node.GetNodeByName(QStringLiteral("DirectoryTabs")));
}

TZelvoTab *TZelvoTabFrame::ActiveProjectTab() const
{
    return fTabs ? fTabs->ActiveTab() : nullptr;
}

// Chooses a project tab for the folder, then a folder tab. The result concerns the project strip
// only: true when ActivateTab was called, or when the active tab hides its settings and contains
// the folder, in which case it is kept.
bool TZelvoTabFrame::SetActiveFolder(const TZelvoFile *folderFile, const QString &group, bool force)
{
    // projectTabChange is still running, so the folder comes from the tab just activated. Choosing
    // again here could switch to another tab in the middle of that change.
    if (fChanging)
        return true;
    bool result = false;

    TZelvoTab *active = ActiveProjectTab();
    // A virtual active tab stays active whatever the folder is; only the folder strip below
    // follows.
    if (fTabs && !(active && active->VirtualTab())) {
        if (active && active->HideTabSettings() && tabContains(active, folderFile)) {
            result = true;
        } else {
            TZelvoTab *chosen = nullptr;
            // An equal item ends the search; otherwise the deepest tab containing the folder wins.
            // With tabs /a, /a/b and /a and the folder /a/b/c, the first is chosen, the second
            // replaces it, and the third does not, since it lies above /a/b.
            for (int i = 0; i < fTabs->Count(); ++i) {
                TZelvoTab *tab = fTabs->GetZelvoTab(i);
                if (!tab->Item())
                    continue;
                if (sameFolderItem(tab->Item(), folderFile)) {
                    chosen = tab;
                    break;
                }
                // A shallower tab never replaces a deeper one; one of the same depth does.
                if (tabContains(tab, folderFile)
                    && !(chosen && tab->Item()->IsChild(chosen->Item(), false)))
                    chosen = tab;
            }
            // When no tab fits, chosen is null, and an active tab then gives way to none. With
            // force, the tab already active is activated once more.
            if (chosen != active || force) {
                fTabs->ActivateTab(chosen, force);
                result = true;
            }
        }
    }

    TZelvoTabs &strip = *fDirectoryTabs;
    TZelvoTab *reuse = nullptr;
    TZelvoTab *current = strip.ActiveTab();
    // A pinned tab may be reused only for the folder it already shows; an unpinned one may take
    // any folder.
    const auto reusable = [folderFile](TZelvoTab *tab) {
        return tab && (!tab->Pinned() || sameFolderItem(tab->Item(), folderFile));
    };
    if (fFolderTabPerGroup) {
        TZelvoTab *candidate = nullptr;
        if (current && current->Group() == group && reusable(current))
            reuse = current;
        // From the right: an equal item ends the scan; otherwise the leftmost unpinned tab of
        // the group wins.
        for (int i = strip.Count() - 1; !reuse && i >= 0; --i) {
            TZelvoTab *tab = strip.GetZelvoTab(i);
            // This match ignores both the group and the pin. A tab that already shows the folder
            // is therefore preferred to a candidate found further right.
            if (sameFolderItem(tab->Item(), folderFile)) {
                reuse = tab;
                break;
            }
            if (!tab->Pinned() && tab->Group() == group)
                candidate = tab;
        }
        if (!reuse)
            reuse = candidate;
    } else if (reusable(current)) {
        reuse = current;
    }

    {
        strip.LockReorder();
        const auto unlock = qScopeGuard([&strip] { strip.UnlockReorder(); });
        // A pinned tab gets here only when it already shows the folder, so its item is left alone.
        // With one tab per group, the tab found also keeps its group, which may differ from the
        // one asked for when the tab was matched by folder.
        if (reuse) {
            if (!fFolderTabPerGroup)
                reuse->SetGroup(group);
            strip.SetActiveTab(reuse);
            if (!reuse->Pinned())
                reuse->SetItem(folderFile);
        } else {
            TZelvoTab *tab = strip.Add();
            tab->SetItem(folderFile);
            tab->SetGroup(group);
            strip.SetActiveTab(tab);
        }
        strip.Reorder(true);
    }

    // A limited strip may have dropped the tab just chosen.
    TZelvoTab *last = strip.ActiveTab();
    strip.LockReorder();
    const auto unlock = qScopeGuard([&strip] { strip.UnlockReorder(); });
    // If the strip now has no active tab, or a pinned one for another folder, a new tab is added
    // so that the pinned tab keeps its folder. Otherwise the active tab takes the folder.
    if (!last || (last->Pinned() && !sameFolderItem(last->Item(), folderFile))) {
        TZelvoTab *tab = strip.Add();
        tab->SetItem(folderFile);
        strip.SetActiveTab(tab);
    } else {
        last->SetItem(folderFile);
        strip.Reorder(true);
    }
    return result;
}

// Compares each tab's enabled state with whether its folder exists, and lays a strip out once at
// the end if anything changed. Tabs without an item are skipped, so one whose stored item could
// not be rebuilt stays disabled.
void TZelvoTabFrame::UpdateTabs()
{
    for (TZelvoTabs *strip : {static_cast<TZelvoTabs *>(fDirectoryTabs), fTabs.data()}) {
        if (!strip)
            continue;
        bool changed = false;
        for (int i = 0; i < strip->Count(); ++i) {
            TZelvoTab *tab = strip->GetZelvoTab(i);
            if (!tab->Item())
                continue;
            const bool exists = tab->Item()->GetFileExists();
            if (exists != tab->TabEnabled()) {
                tab->SetTabEnabled(exists);
                changed = true;
            }
        }
        if (changed)
            strip->Reorder(true);
    }
}

// Ignores its arguments and checks the tabs of both strips again.
void TZelvoTabFrame::UpdateTabsAvailable(const TZelvoFile *, bool)
{
    UpdateTabs();
}

// Deletes the strip this frame owned, then refers to the given one without owning it. The new
// strip is neither reparented nor connected here; that happens in SetTabsActive(true).
void TZelvoTabFrame::SetTabs(TZelvoTabs *value)
{
    if (value == fTabs)
        return;
    if (fTabsOwner && fTabs) {
        fTabs->setParent(nullptr);
        delete fTabs.data();
    }
    fTabs = value;
    fTabsOwner = false;
}

void TZelvoTabFrame::SetClientControl(QWidget *value)
{
    fClientControl = value;
    if (!value)
        return;
    value->setParent(this);
    value->show();
    if (isPlainFramePanel(value)) {
        value->setAutoFillBackground(true);
        colorClient(frameNamedColor("TabStandardColor"));
    }
    fInfoPanel->raise();
    Relayout();
}

void TZelvoTabFrame::SetTopClientControl(QWidget *value)
{
    fTopClientControl = value;
    if (!value)
        return;
    value->setParent(this);
    value->setAutoFillBackground(true);
    QPalette palette = value->palette();
    palette.setColor(QPalette::Window, frameQColor(frameNamedColor("TabStandardColor")));
    value->setPalette(palette);
    value->show();
    Relayout();
}

void TZelvoTabFrame::colorClient(TColor color)
{
    if (!isPlainFramePanel(fClientControl))
        return;
    QPalette palette = fClientControl->palette();
    palette.setColor(QPalette::Window, frameQColor(color));
    fClientControl->setPalette(palette);
    fClientControl->update();
}

// value is only the wish to show the column, which also needs the project panel and the project
// tabs to be on. Other setters call this with fLinks unchanged to test the three again. It does
// not lay out; the callers do.
void TZelvoTabFrame::SetLinks(bool value)
{
    fLinks = value;
    // Relayout tests the same condition for the column's width, so the two have to change
    // together. Otherwise a hidden column would take up room, or a shown one would have no width.
    const bool shown = fLinks && fProjectPanelVisible && fProjectTabsVisible;
    fButtonGroup->setVisible(shown);
    fCollapseButton->setVisible(shown);
    fInfoPanel->setVisible(shown);
    if (shown)
        fCollapseButton->FullRefresh();
}

void TZelvoTabFrame::SetActive(bool value)
{
    fActive = value;
    fColor = ActiveColor();
    colorClient(fColor);
    UpdateColors();
    update();
}

// Inactivity comes first: an inactive frame has the inactive colour even if its tab has one of its
// own. The tab's colour counts only while fChangePageColor is set.
TColor TZelvoTabFrame::ActiveColor() const
{
    if (!fActive)
        return frameNamedColor("InactivePanelColor");
    if (TZelvoTab *tab = ActiveProjectTab(); tab && fChangePageColor)
        return tab->GetColor();
    return frameNamedColor("TabStandardColor");
}

bool TZelvoTabFrame::modernLook() const
{
    return AeroTheme() == 2;
}

// Works out fColor afresh and hands it to the children, so it can be called at any time after a
// change of state. Categories get the lighter shade, by 12 in the modern look and by 25 otherwise.
void TZelvoTabFrame::UpdateColors()
{
    fColor = ActiveColor();
    const TColor high = Lighter(fColor, modernLook() ? 12 : 25);
    fButtonGroup->SetHighColor(high);
    colorClient(fColor);
    fButtonGroup->SetColor(fColor);
    fButtonGroup->SetSelectedButtonColor(fColor);
    fButtonGroup->SetRegularButtonColor(fColor);
    for (int i = 0; i < fButtonGroup->Categories()->Count(); ++i)
        fButtonGroup->Categories()->Items(i)->SetColor(high);
    fInfoPanel->SetPanelColor(modernLook() ? high : fColor);
    fCollapseButton->SetColor(fColor);
    fCollapseButton->FullRefresh();
    if (fTabs)
        fTabs->SetColor(fColor);
    fDirectoryTabs->SetColor(fColor);
    update();
}

// The state belongs to the active project tab, so nothing happens without one. projectTabChange
// calls this with the new tab's own value, which restores the state that tab was left in.
void TZelvoTabFrame::SetLinksCollapsed(bool value)
{
    TZelvoTab *tab = ActiveProjectTab();
    if (!tab)
        return;
    fLinksCollapsed = value;
    tab->SetLinksCollapsed(value);
    TWideCatButtonOptions options = fButtonGroup->ButtonOptions();
    if (value)
        options &= ~TWideCatButtonOptions(boFullSize | boShowCaptions);
    else
        options |= boFullSize | boShowCaptions;
    fButtonGroup->SetButtonOptions(options);
    fInfoPanel->SetProjectPanelCollapsed(value);
    fCollapseButton->SetCheveronDirection(value ? deLeft : deRight);
    fCollapseButton->FullRefresh();
    Relayout();
}

void TZelvoTabFrame::SetProjectPanelVisible(bool value)
{
    if (value == fProjectPanelVisible)
        return;
    fProjectPanelVisible = value;
    SetLinks(fLinks);
    Relayout();
}

void TZelvoTabFrame::SetProjectTabsVisible(bool value)
{
    fProjectTabsVisible = value;
    // A strip currently held by another frame is not shown or hidden from here. SetTabsActive
    // applies the flag once the strip comes over.
    if (fTabs && fTabs->parentWidget() == this)
        fTabs->setVisible(value);
    SetLinks(fLinks);
    Relayout();
}

void TZelvoTabFrame::SetFolderTabsVisible(bool value)
{
    fFolderTabsVisible = value;
    fDirectoryTabs->setVisible(value);
    Relayout();
}

void TZelvoTabFrame::SetFont(const QFont &value)
{
    setFont(value);
    fInfoPanel->setFont(value);
    if (fTabs)
        fTabs->setFont(value);
    fDirectoryTabs->setFont(value);
    fButtonGroup->setFont(value);
}

bool TZelvoTabFrame::TabsActive() const
{
    return fTabs && fTabs->parentWidget() == this;
}

// Only true has an effect: a frame loses the strip when another one takes it.
void TZelvoTabFrame::SetTabsActive(bool value)
{
    if (!value || !fTabs)
        return;
    if (fTabs->parentWidget() != this) {
        fTabs->setParent(this);
        fTabs->installEventFilter(this);
    }
    // setParent hides a widget even if it was visible before, so the strip has to be shown again.
    fTabs->setVisible(fProjectTabsVisible);
    connectProjectStrip();
    Relayout();
}

// The frame's handler can refuse the click through canClick, which keeps its value when no handler
// is set. The guard clears fClicking however the handler is left.
void TZelvoTabFrame::tabClick(TZelvoTab *tab, bool openInOtherPanel, bool &canClick)
{
    if (!OnTabClick)
        return;
    fClicking = true;
    const auto reset = qScopeGuard([this] { fClicking = false; });
    OnTabClick(this, tab, openInOtherPanel, canClick);
}

void TZelvoTabFrame::showProjectPanel(bool shown)
{
    fButtonGroup->setVisible(shown);
    fInfoPanel->setVisible(shown);
    fCollapseButton->setVisible(shown);
}

void TZelvoTabFrame::projectTabChange(TZelvoTab *tab)
{
    // Makes SetActiveFolder return at once while OnTabChange handlers run, as they may open the
    // new tab's folder. The guard clears the flag on every way out.
    fChanging = true;
    const auto done = qScopeGuard([this] {
        update();
        fChanging = false;
    });
    if (tab) {
        if (fActive && fChangePageColor) {
            colorClient(tab->GetColor());
            UpdateColors();
        }
        fInfoPanel->SetTab(tab);
        fButtonGroup->SetProjectTab(tab);
        fButtonGroup->LoadFromFolder();
        SetLinksCollapsed(tab->LinksCollapsed());
        // SetLinksCollapsed has just laid out with fLinks perhaps still false, which gives the
        // column no width. If the column was hidden until now, it needs a second Relayout after
        // SetLinks(true).
        const bool wasHidden = fButtonGroup->isHidden() || fInfoPanel->isHidden();
        SetLinks(true);
        if (wasHidden && fProjectPanelVisible && fProjectTabsVisible) {
            showProjectPanel(true);
            Relayout();
        }
        fButtonGroup->viewport()->update();
        if (OnTabChange)
            OnTabChange(this, tab);
    } else {
        SetLinks(false);
        fButtonGroup->SetProjectTab(nullptr);
        fInfoPanel->SetTab(nullptr);
        showProjectPanel(false);
        Relayout();
        if (fActive && fChangePageColor) {
            colorClient(fColor);
            UpdateColors();
        }
        if (OnTabChange)
            OnTabChange(this, nullptr);
    }
}

void TZelvoTabFrame::projectTabModified(TZelvoTab *tab)
{
    // The info panel shows the active tab only, so a change to another tab must not overwrite its
    // caption field.
    if (tab && tab == ActiveProjectTab())
        fInfoPanel->CaptionEdit()->setText(tab->Caption());
}

void TZelvoTabFrame::projectTabDeactivate(TZelvoTab *tab)
{
    if (!tab)
        return;
    // Comes before OnTabDeactivate, so that the handler gets the tab with the info panel's
    // contents already stored in it.
    fInfoPanel->StoreToTab(tab);
    if (OnTabDeactivate)
        OnTabDeactivate(this, tab);
}

// Puts an added folder tab into the group of the tab that was active. With one tab per group,
// SetActiveFolder can then find it for that group.
void TZelvoTabFrame::folderTabAdd(TZelvoTab *tab)
{
    // The strip has not yet moved its active tab to the new one.
    const TZelvoTab *before = fDirectoryTabs->ActiveTab();
    if (tab && before && before != tab)
        tab->SetGroup(before->Group());
}

bool TZelvoTabFrame::linkArrowShown(const TWideButtonItem *button) const
{
    const auto *link = dynamic_cast<const TZelvoLinkButtonItem *>(button);
    return !fLinksCollapsed && link && link->ZelvoFile();
}

void TZelvoTabFrame::LinkButtonClicked(TWideButtonItem *button, int x, int)
{
    if (!OnButtonClick || !button)
        return;
    auto *link = dynamic_cast<TZelvoLinkButtonItem *>(button);
    TZelvoFile *item = link ? link->ZelvoFile() : nullptr;
    TTabButtonClickOptions options;
    const QRect r = fButtonGroup->GetButtonRect(button);
    // x is measured like the button's rectangle. For a button at 3 with a width of 140, the arrow
    // part begins beyond 143 - LinkArrowWidth, at the line drawn by linkAfterDrawButton. Browsable
    // items open in the other panel; the rest are located there. A collapsed column has no arrow
    // part.
    if (!fLinksCollapsed && x > r.x() + r.width() - LinkArrowWidth) {
        if (item && item->IsBrowsable(false))
            options = bcoOtherPanel;
        else
            options = bcoOtherPanelLocate;
    }
    OnButtonClick(this, item, options);
}

void TZelvoTabFrame::linkDrawText(TWideButtonItem *button, QPainter &canvas, const QRect &rect)
{
    QRect area = rect;
    // The text rectangle ends 2 pixels inside the button.
    if (linkArrowShown(button))
        area.setRight(std::min(area.right(), rect.right() + 2 - LinkArrowWidth));
    // On a narrow button the arrow can take up all the room for the text.
    if (area.width() <= 0)
        return;
    canvas.setPen(frameQColor(ContrastTextColor(fButtonGroup->Color())));
    const QString text
        = canvas.fontMetrics().elidedText(button->Caption(), Qt::ElideRight, area.width());
    canvas.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

void TZelvoTabFrame::linkAfterDrawButton(TWideButtonItem *button,
                                         QPainter &canvas,
                                         const QRect &rect)
{
    if (!linkArrowShown(button))
        return;
    // Uses the brush the button was painted with, so the line and arrow are a darker shade of its
    // present background. Without a brush, the group's colour is used.
    const QColor brush = canvas.brush().style() == Qt::NoBrush ? frameQColor(fButtonGroup->Color())
                                                               : canvas.brush().color();
    const QColor pen = frameQColor(Darker(QRgbToColor(brush.rgb()), 50));
    const int right = rect.x() + rect.width();
    const int top = rect.y();
    const int bottom = rect.y() + rect.height();
    canvas.save();
    canvas.setPen(pen);
    canvas.drawLine(right - LinkArrowWidth, top + 1, right - LinkArrowWidth, bottom - 2);
    // A small arrow pointing right, two pixels each way from its tip's row.
    const int x = right - 10;
    // Centres the arrow, which is five rows high. With top 0 and bottom 22, y is 9 and the three
    // columns cover rows 9 to 13, 10 to 12 and 11.
    const int y = (top + bottom - 4) / 2;
    for (int i = 0; i <= 2; ++i)
        canvas.drawLine(x + i, y + i, x + i, y + 4 - i);
    canvas.restore();
}

bool TZelvoTabFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize
        && (watched == fDirectoryTabs || (fTabs && watched == fTabs.data()))) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        // Relayout itself changes the widths of the strips, so reacting to width would make it
        // call itself for nothing. Only a new height, as when tabs wrap into another row, moves
        // the other parts.
        if (resize->size().height() != resize->oldSize().height())
            Relayout();
    }
    return QFrame::eventFilter(watched, event);
}

void TZelvoTabFrame::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    Relayout();
}

// For a frame of 400 x 600 at normal scale, with a 22 high project strip, the column expanded and
// no folder tabs or top client, lw is 150 and b is 3. The client is then placed at (3, 6), 244
// wide and 569 high, and ends 3 pixels above the strip at 578.
void TZelvoTabFrame::Relayout()
{
    const int cw = width();
    const int ch = height();
    const bool panelShown = fLinks && fProjectPanelVisible && fProjectTabsVisible;
    const int lw = panelShown ? ScaleForDpi(fLinksCollapsed ? 32 : 150) : 0;
    int ih = 0;
    if (!fLinksCollapsed) {
        fInfoPanel->UpdateExpandedHeight();
        ih = fInfoPanel->Colapsed() ? 20 : fInfoPanel->ExpandedPanelHeight();
    }
    const int fh = fFolderTabsVisible ? fDirectoryTabs->height() : 0;
    // Room is kept for the project strip even while another frame holds it, so the client does not
    // change size when the strip arrives.
    const int ph = fProjectTabsVisible && fTabs ? fTabs->height() : 0;
    int b = 3;
    if (fTopClientControl) {
        for (QWidget *child :
             fTopClientControl->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            // isHidden also works before the frame is first shown, when isVisible would be false
            // for each child. One shown child 24 high makes b 27, so the top client is 23 high and
            // the client starts at fh + 30.
            if (!child->isHidden())
                b += child->height();
        }
        fTopClientControl->setGeometry(3, fh + 3, cw - 6, b - 4);
    }
    fCollapseButton->setGeometry(cw - lw, fh + b + 1, 16, 16);
    fInfoPanel->setGeometry(cw - lw, fh + b + 20, std::max(lw - 3, 0), ih);
    const int linksTop = ih + fh + b + (modernLook() ? 24 : 19);
    // The lower bounds of 0 here and for the client keep sizes from going negative when the frame
    // is smaller than its fixed parts.
    fButtonGroup->setGeometry(
        cw - lw, linksTop, std::max(lw - 3, 0), std::max(ch - linksTop - ph - 6, 0));
    if (TabsActive())
        fTabs->setGeometry(0, ch - ph, cw, fTabs->height());
    fDirectoryTabs->setGeometry(0, 0, cw, fDirectoryTabs->height());
    if (fClientControl)
        fClientControl->setGeometry(
            3, fh + b + 3, std::max(cw - lw - 6, 0), std::max(ch - fh - ph - b - 6, 0));
    update();
}

void TZelvoTabFrame::paintEvent(QPaintEvent *)
{
    QPainter canvas(this);
    canvas.fillRect(rect(), frameQColor(fColor));
    const int w = width();
    // The page ends where the project strip begins, but only if the strip is in this frame and
    // shown.
    const int h = height() - (fTabs && TabsActive() && fProjectTabsVisible ? fTabs->height() : 0);
    TZelvoTab *tab = ActiveProjectTab();
    TColor fill;
    TColor border;
    if (fActive && tab && fChangePageColor) {
        fill = tab->GetColor();
        border = tab->BorderColor();
    } else {
        fill = frameNamedColor(fActive ? "TabStandardColor" : "InactivePanelColor");
        const TZelvoTabStyle *style = GlobalTabStyleList()->Active();
        // On a style without borders the border equals the fill, so the lines drawn below do not
        // stand out.
        border = style && style->Border() ? AdjustLightness(fill, -50) : fill;
    }
    // QRect::right() is the last column inside the rectangle, so 1 is added to get the edge where
    // the column's background starts.
    const int clientRight = fClientControl ? fClientControl->geometry().right() + 1 : w;
    FillSolidRect(canvas, RectFromEdges(0, 0, 5, h), fill);
    FillSolidRect(canvas, RectFromEdges(0, 0, w, 5), fill);
    FillSolidRect(canvas, RectFromEdges(0, h - 5, w, h), fill);
    FillSolidRect(canvas, RectFromEdges(clientRight, 0, w, h), fill);

    if (AeroTheme() <= 1) {
        canvas.setPen(frameQColor(border));
        // With folder tabs shown, the side lines start beside the strip's lower edge and there is
        // no top line; without them, the border also runs along the top.
        if (fFolderTabsVisible) {
            const int fh = fDirectoryTabs->height();
            canvas.drawLine(0, fh + 1, 0, h);
            canvas.drawLine(w - 1, fh, w - 1, h + 1);
        } else {
            canvas.drawLine(0, h + 1, 0, 0);
            canvas.drawLine(0, 0, w - 1, 0);
            canvas.drawLine(w - 1, 0, w - 1, h + 1);
        }
    }
    if (!fActive && fTabs && TabsActive() && fProjectTabsVisible) {
        canvas.setPen(frameQColor(border));
        canvas.drawLine(0, h, w, h);
    }
}
