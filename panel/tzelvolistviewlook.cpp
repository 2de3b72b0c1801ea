// The file list's look: its columns and the header menu, sorting and grouping, the views,
// the menus and the translation of its texts.
#include "panel/tzelvolistview.h"

#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/contenthelpers.h"
#include "foundation/languages.h"
#include "panel/teasydragselectmanager.h"
#include "panel/teasyeditmanager.h"
#include "panel/tformcolumnsettings.h"
#include "panel/ticonnamecache.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistviewcolors.h"
#include "panel/tzelvolistviewoptions.h"
#include "panel/tzelvoviewcolumn.h"

#include <QActionGroup>
#include <QDateTime>
#include <QLocale>
#include <QMenu>

#include <algorithm>

namespace {

// Text ids of the column titles, by column index. Column 4 (the type) has a title of its own:
// 40479 names the report view in the header menu.
constexpr std::array<int, TZelvoListView::ColumnCount> kColumnTitles
    = {40478, 40432, 40484, 40485, 40476, 30019, 40486};

// The header menu in order: text id (0 for a separator) and tag.
struct TMenuEntry
{
    int text;
    // The argument handed to ViewByTag or SortByTag. The entries between those two blocks have tag
    // 0 and are told apart by their position instead.
    int tag;
};
// Position matters here: createPanelMenu wires each row by its index, and Translate pairs the rows
// with the menu's actions by the same index.
constexpr TMenuEntry kMenu[] = {
    {40479, 1}, {40480, 2}, {40481, 3}, {40482, 4}, {41075, 5}, // the views
    {0, 0},     {40483, 0},                                     // column settings
    {0, 0},     {40808, 0}, {41323, 0},                         // hidden files, groups
    {0, 0},     {40809, 0},                                     // drives
    {0, 0},     {41382, 1}, {41383, 2}, {41384, 3}, {41385, 4}, {41386, 5}, {41387, 0}, // sorts
};
// These are indexes into kMenu with separators counted: the views take 0 to 4 and a separator 5,
// so the column settings are 6. A row added or removed above an entry shifts its constant and
// those after it.
constexpr int kFirstViewEntry = 0;
constexpr int kColumnSettingsEntry = 6;
constexpr int kHiddenFilesEntry = 8;
constexpr int kShowGroupsEntry = 9;
constexpr int kDrivesEntry = 11;
constexpr int kFirstSortEntry = 13;

// The view item that carries the check mark for a view; -1 for views without one.
int viewEntry(TEasyListStyle view)
{
    // The numbers index fmiView, whose order is that of the first five kMenu rows. The report
    // detail view falls to the default and gives -1.
    switch (view) {
    case elsReport:
        return 0;
    case elsList:
        return 1;
    case elsIcon:
        return 2;
    case elsThumbnail:
        return 3;
    case elsReportThumb:
        return 4;
    default:
        break;
    }
    return -1;
}

// The ascending sort types are the odd values, each followed by its descending partner.
bool ascendingSort(TZelvoFileSortType type)
{
    return type != stNone && (int(type) % 2) == 1;
}

// An ascending type, or its descending partner when it is the current one.
TZelvoFileSortType toggled(TZelvoFileSortType chosen, TZelvoFileSortType current)
{
    // Choosing stNameAsc while it is current gives the next value, stNameDesc. Choosing it once
    // more finds stNameDesc current, which differs, so the order is ascending again. A sort by
    // another key therefore starts ascending.
    return chosen == current ? TZelvoFileSortType(int(chosen) + 1) : chosen;
}

const TZelvoListItem *lookItem(const TEasyItem *item)
{
    // The cast is unchecked, so it relies on the items of this list being TZelvoListItem objects.
    return static_cast<const TZelvoListItem *>(item);
}

} // namespace

// ---- creation

void TZelvoListView::initLook()
{
    // The colours must exist before createColumns, whose column painter is built on a reference to
    // them.
    if (!fColors)
        fColors = std::make_unique<TZelvoListViewColors>(this);

    // The border follows the theme (UpdateSettings).
    setFrameShape(QFrame::NoFrame);
    EditManager()->SetEnabled(true);
    EditManager()->SetClickDelay(300);
    SetFullRowSelect(false);
    SetUseAutoItemVisible(true);
    SetDragEnabled(true);

    TEasyGroupLook groups = GroupLook();
    groups.bandBlended = true;
    groups.bandThickness = 1;
    groups.bandColor = clBtnShadow;
    groups.bandColorFade = clBtnFace;
    groups.bandFullWidth = true;
    SetGroupLook(groups);

    // The menu comes first because the steps below set check marks on its actions, and
    // fmiHiddenFiles is used at the end without a null test. The columns have to exist before
    // SetSortType puts a glyph on one of them.
    createPanelMenu();
    createColumns();
    SetShowGroups(true);

    SetHotTrack(true);
    SetHeaderInAllViews(true);
    SetHeaderVisible(true);
    // The sort type carries the direction; the control always sorts ascending on column 0.
    SetSortColumn(0);
    SetSortDirection(esdAscending);
    SetSortType(stNameAsc);

    DragSelect()->SetEnabled(true);
    SetMultiSelect(true);
    TEasyPaintLook look = Look();
    look.hotUnderline = true;
    // Selected items show by their blue text on the window colour.
    look.selectionTextColor = TZelvoListViewColors::DefaultSelectionColor;
    look.inactiveTextColor = TZelvoListViewColors::DefaultSelectionColor;
    look.selectionColor = clWindow;
    look.selectionBorderColor = clWindow;
    look.blendSelection = false;
    SetLook(look);

    SetView(elsReport);
    // InitialView is where the thumbnail toggle returns to, and PreviousView is where the list
    // goes on leaving the report detail view. Both need a usable value before the user has chosen
    // any view.
    InitialView = elsReport;
    PreviousView = elsReport;
    syncViewChecks();
    SetZebraColor(TZelvoListViewColors::DefaultZebraColor);
    // The menu says what the listing options do.
    fmiHiddenFiles->setChecked(!FEnumerationOptions.contains(eoVisibleOnly));
}

// Columns are added in index order, so one index serves the header, looks, kColumnTitles and
// fColumnVisible alike. Clearing the header first keeps that true if columns were there already.
void TZelvoListView::createColumns()
{
    TEasyHeader *header = Header();
    header->ClearColumns();
    header->SetColumnPainter(std::make_unique<TZelvoViewColumn>(*fColors));
    const QFontMetrics metrics(font());
    struct TColumnLook
    {
        // In pixels, and used just for columns with neither a sample nor a date. The 0 in the
        // other rows is a filler.
        int width;
        const char *sample; // the width is this text's in the list's font
        Qt::Alignment alignment;
        bool visible;
    };
    const TColumnLook looks[ColumnCount] = {
        {200, nullptr, Qt::AlignLeft, true},
        {0, "_[SUB-FOLDER]_", Qt::AlignRight, true},
        {0, nullptr, Qt::AlignLeft, true}, // a date in the display format, below
        {0, "________", Qt::AlignHCenter, false},
        {150, nullptr, Qt::AlignLeft, false},
        {100, nullptr, Qt::AlignLeft, false},
        {150, nullptr, Qt::AlignLeft, false},
    };
    // Dates are as wide as the display format makes them (month names, seconds, an evening
    // marker): the 28th of every month at 23:59:59, the widest of them.
    int dateWidth = 0;
    const QLocale locale;
    const QString dateFormat = DateTimeDisplayFormat();
    for (int month = 1; month <= 12; ++month) {
        // Day 28 exists in each month, February included, so every date built here is valid.
        const QString date
            = locale.toString(QDateTime(QDate(2026, month, 28), QTime(23, 59, 59)), dateFormat);
        // The underscores on both sides widen the column a little, so that a date does not touch
        // its neighbours.
        dateWidth = std::max(dateWidth, metrics.horizontalAdvance(u'_' + date + u'_'));
    }
    fColumnVisible.fill(false);
    for (int index = 0; index < ColumnCount; ++index) {
        const TColumnLook &look = looks[index];
        TEasyColumn column;
        column.caption = GetLangText(kColumnTitles[size_t(index)]);
        // A sample text wins, then the measured date width, then the fixed width. The size column
        // thus takes the width of its sample, while the name column, having no sample, gets 200.
        column.width = look.sample ? metrics.horizontalAdvance(QString::fromLatin1(look.sample))
                       : index == colDate ? dateWidth
                                          : look.width;
        column.alignment = look.alignment;
        column.visible = look.visible;
        // The list sorts itself by its sort type.
        column.autoSortOnClick = false;
        column.autoToggleSortGlyph = false;
        column.tag = index;
        if (index == colName) {
            column.dropDownButton = true;
            column.dropDownAlwaysShow = true;
            column.sortGlyphAlign = esgaRightEnd;
        }
        // The folder of search results opens from its column like a link.
        column.hotTrackItem = index == colPath;
        // Keeps the wanted state apart from the header's, because UpdateColumnVisibility may show
        // the path column without the user having chosen it.
        fColumnVisible[size_t(index)] = look.visible;
        AddColumn(column);
    }
}

void TZelvoListView::createPanelMenu()
{
    fPanelMenu = new QMenu(this);
    auto *views = new QActionGroup(fPanelMenu);
    // No view item is checked while the report detail view shows.
    views->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    // Shortcuts of the menu work while the list holds the focus.
    auto withShortcut = [this](QAction *action, const QKeySequence &keys) {
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // A shortcut with this context answers to the focus of the widgets its action was added
        // to. Without adding it to the list, the keys would depend on the menu alone.
        addAction(action);
    };
    int entry = 0;
    for (const TMenuEntry &item : kMenu) {
        if (item.text == 0) {
            fPanelMenu->addSeparator();
            // Separators count as well, so that entry stays equal to the row's index in kMenu.
            ++entry;
            continue;
        }
        QAction *action = fPanelMenu->addAction(GetLangText(item.text));
        const int tag = item.tag;
        if (entry < kColumnSettingsEntry) {
            action->setCheckable(true);
            views->addAction(action);
            fmiView[size_t(entry - kFirstViewEntry)] = action;
            // The triggered signal comes from a user's choice or from trigger(), not from
            // setChecked(). That lets syncViewChecks set the marks without switching the view
            // again.
            connect(action, &QAction::triggered, this, [this, tag] { ViewByTag(tag); });
            if (tag == 4)
                withShortcut(action, QKeySequence(Qt::CTRL | Qt::Key_T));
        } else if (entry == kColumnSettingsEntry) {
            connect(action, &QAction::triggered, this, [this] { ShowColumnSettings(); });
        } else if (entry == kHiddenFilesEntry) {
            fmiHiddenFiles = action;
            action->setCheckable(true);
            connect(action, &QAction::triggered, this, [this](bool checked) {
                fModel.SetHiddenFilesShown(checked);
            });
        } else if (entry == kShowGroupsEntry) {
            fmiShowGroups = action;
            action->setCheckable(true);
            action->setChecked(fShowGroups);
            connect(action, &QAction::triggered, this, [this](bool checked) {
                SetShowGroups(checked);
                QuickUpdate(true);
            });
        } else if (entry == kDrivesEntry) {
            fmiDrives = action;
            connect(action, &QAction::triggered, this, [this] {
                if (OnDrivesClick)
                    OnDrivesClick(this);
            });
        } else if (entry >= kFirstSortEntry) {
            connect(action, &QAction::triggered, this, [this, tag] { SortByTag(tag); });
            // The digit keys have consecutive codes, so tags 0 to 5 become Ctrl+Shift+0 to
            // Ctrl+Shift+5. A tag above 9 would land on a key that is not a digit.
            withShortcut(action, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key(Qt::Key_0 + tag)));
        }
        ++entry;
    }
}

// ---- sorting

void TZelvoListView::SetSortType(TZelvoFileSortType value)
{
    // The type goes in first, as the glyphs and the grouping below are both worked out from
    // fSortType.
    fModel.SetSortType(value);
    // Automatic sorting is off while glyphs and groups change, so the list is not sorted in
    // between with the new type and the old grouping.
    SetAutoSort(false);
    applySortGlyphs();
    applyGrouping();
    // Switching automatic sorting on sorts (and regroups) at once, or once the update ends.
    SetAutoSort(true);
}

void TZelvoListView::applySortGlyphs()
{
    // With stNone this stays -1, which matches no header index, so the loop below clears the glyph
    // of every column.
    int column = -1;
    TEasySortGlyphAlign align = esgaRight;
    switch (fSortType) {
    case stNameAsc:
    case stNameDesc:
        column = colName;
        break;
    case stExtensionAsc:
    case StExtensionDesc:
        column = colName;
        // Name and extension share one column. The glyph at the right end marks the extension
        // order, on the side where DoColumnClick takes a click for it.
        align = esgaRightEnd;
        break;
    case stTimeAsc:
    case stTimeDesc:
        column = colDate;
        break;
    case stSizeAsc:
    case stSizeDesc:
        column = colSize;
        break;
    case stAttrAsc:
    case stAttrDesc:
        column = colAttributes;
        break;
    case stTypeAsc:
    case stTypeDesc:
        column = colDescription;
        break;
    case stPathAsc:
    case stPathDesc:
        column = colPath;
        break;
    case stNone:
        break;
    }
    // Ascending orders show the descending glyph and the other way round.
    const TEasySortDirection glyph = ascendingSort(fSortType) ? esdDescending : esdAscending;
    TEasyHeader *header = Header();
    for (int index = 0; index < header->ColumnCount(); ++index) {
        // Columns other than the sorted one are reset too, which removes the glyph of the order
        // before.
        header->SetSortDirection(index, index == column ? glyph : esdNone);
        if (index == column)
            header->SetSortGlyphAlign(index, align);
    }
}

// Tags 1 to 5 flip the direction when their order is already the ascending one. Tag 0 sets the
// time order descending however often it is chosen. Unknown tags change nothing.
void TZelvoListView::SortByTag(int tag)
{
    switch (tag) {
    case 0:
        SetSortType(stTimeDesc);
        break;
    case 1:
        SetSortType(toggled(stNameAsc, fSortType));
        break;
    case 2:
        SetSortType(toggled(stExtensionAsc, fSortType));
        break;
    case 3:
        SetSortType(toggled(stSizeAsc, fSortType));
        break;
    case 4:
        SetSortType(toggled(stTimeAsc, fSortType));
        break;
    case 5:
        SetSortType(toggled(stAttrAsc, fSortType));
        break;
    default:
        break;
    }
}

// The header's own sorting on click was switched off in createColumns, so a left click does
// nothing but choose a new sort type here. Clicks with other buttons are ignored.
void TZelvoListView::DoColumnClick(int column, Qt::MouseButton button, const QPoint &point)
{
    if (button != Qt::LeftButton)
        return;
    switch (column) {
    // With a column 200 wide, x = 99 sorts by name and x = 100 by extension.
    case colName:
        // The left half sorts by name, the right half (under ".ext") by extension.
        SetSortType(
            toggled(point.x() < Header()->ColumnWidth(colName) / 2 ? stNameAsc : stExtensionAsc,
                    fSortType));
        break;
    case colSize:
        SetSortType(toggled(stSizeAsc, fSortType));
        break;
    case colDate:
        SetSortType(toggled(stTimeAsc, fSortType));
        break;
    case colAttributes:
        SetSortType(toggled(stAttrAsc, fSortType));
        break;
    case colDescription:
        SetSortType(toggled(stTypeAsc, fSortType));
        break;
    case colPath:
        SetSortType(fSortType == stPathAsc ? stPathDesc : stPathAsc);
        break;
    default:
        // The information column does not sort.
        break;
    }
}

int TZelvoListView::DoItemCompare(const TEasyItem *a, const TEasyItem *b, int column) const
{
    const TZelvoFile *first = lookItem(a)->File();
    const TZelvoFile *second = lookItem(b)->File();
    // Without a folder, or with an item that has no file, there is nothing for the folder to
    // compare, so the base class decides.
    if (!fFolder || !first || !second)
        return TEasyListview::DoItemCompare(a, b, column);
    // The sort type already holds both key and direction, so neither the column nor a direction is
    // passed on.
    return fFolder->CompareItems(first, second, fSortType);
}

bool TZelvoListView::DoSortItems(std::vector<TEasyItem *> &items, int, TEasySortDirection direction)
{
    return sortItemsByValues(items, direction);
}

// ---- groups

bool TZelvoListView::GroupingWanted() const
{
    if (!fShowGroups || !fFolder)
        return false;
    // Orders by size, date, extension, attributes or type show no groups even when the user wants
    // them. fShowGroups is left as it is, so the groups come back with the next order by name or
    // path.
    switch (fSortType) {
    case stNone:
    case stNameAsc:
    case stNameDesc:
    case stPathAsc:
    case stPathDesc:
        return fFolder->HasDisplayGroupInfo();
    default:
        return false;
    }
}

void TZelvoListView::applyGrouping()
{
    const bool wanted = GroupingWanted();
    SetGroupColumn(colName);
    SetAutoRegroup(wanted);
    if (!wanted)
        MergeGroups();
    // The base method is named on purpose: it gets the effective state, while fShowGroups keeps
    // the user's wish. Calling this class's own SetShowGroups would overwrite that wish and come
    // back here without end.
    TEasyListview::SetShowGroups(wanted);
}

void TZelvoListView::SetShowGroups(bool value)
{
    // Compared before the assignment, since afterwards the two are equal and SortAll would not
    // run.
    const bool changed = fShowGroups != value;
    fShowGroups = value;
    if (fmiShowGroups)
        fmiShowGroups->setChecked(value);
    applyGrouping();
    // The grouping shows at once, not only at the next listing.
    if (changed)
        SortAll();
}

void TZelvoListView::ToggleShowGroups()
{
    // Triggering the action flips its check mark and runs the same handler as a click in the menu,
    // so the shortcut way and the menu way cannot drift apart.
    fmiShowGroups->trigger();
}

QString TZelvoListView::groupText(const TEasyItem *item, int &sortIndex) const
{
    // Set before the early return, so the caller gets a defined index along with the empty text.
    sortIndex = 0;
    const TZelvoFile *file = lookItem(item)->File();
    if (!file || !fFolder || file->GetFileType() == ftUpFolder)
        return {};
    return fFolder->GetDisplayGroupInfo(file, sortIndex);
}

quint32 TZelvoListView::DoItemGetGroupKey(const TEasyItem *item, int column) const
{
    if (column != colName)
        return TEasyListview::DoItemGetGroupKey(item, column);
    int sortIndex = 0;
    // Equal texts give equal keys and so one group. The empty text is hashed like any other, which
    // brings \"..\" and items without a group text together.
    return ElfHashString(groupText(item, sortIndex));
}

std::unique_ptr<TEasyGroup>
TZelvoListView::DoAutoGroupCreate(const TEasyItem *item, int column, quint32 key)
{
    if (column != colName)
        return TEasyListview::DoAutoGroupCreate(item, column, key);
    int sortIndex = 0;
    // The caption comes from the same groupText as the key in DoItemGetGroupKey. If one of them
    // changes, the other must follow, or items end up under a caption that is not theirs.
    const QString text = groupText(item, sortIndex);
    auto group = std::make_unique<TEasyGroup>();
    if (!text.isEmpty()) {
        group->SetCaption(text);
        group->SetTag(sortIndex);
    } else {
        // The folder's own items (and "..") come first under the folder's name.
        group->SetCaption(fFolder && fFolder->Folder() ? fFolder->Folder()->GetDisplayName()
                                                       : QString());
        group->SetTag(FirstGroupTag);
    }
    TIconNameCache &names = ZelvoIconNames();
    group->SetImageIndex(names.IndexOf(QStringLiteral("folder")));
    if (const TImageList *small = ImageList(TEasyImageSize::Small))
        names.ImageList(small->Height());
    return group;
}

int TZelvoListView::DoGroupCompare(const TEasyGroup *a, const TEasyGroup *b) const
{
    // The tag outranks whatever the base class compares: tags 2 and 5 give -1 at once. Just groups
    // with equal tags are left to the base class.
    if (a->Tag() != b->Tag())
        return a->Tag() < b->Tag() ? -1 : 1;
    return TEasyListview::DoGroupCompare(a, b);
}

// ---- views and columns

void TZelvoListView::ViewByTag(int tag)
{
    switch (tag) {
    case 1:
        SetView(elsReport);
        InitialView = elsReport;
        break;
    case 2:
        SetView(elsList);
        // The list view returns from thumbnails to the report view, not to itself: tags 2, 4 and 4
        // in turn end in elsReport.
        InitialView = elsReport;
        break;
    case 3:
        SetView(elsIcon);
        InitialView = elsIcon;
        break;
    case 4:
        // A toggle, so InitialView is left alone: it has to still name the view to go back to when
        // tag 4 comes again.
        SetView(View() == elsThumbnail ? InitialView : elsThumbnail);
        break;
    case 5:
        SetView(elsReportThumb);
        InitialView = elsReport;
        break;
    default:
        return;
    }
    PreviousView = View();
    // Needed even if the view stays the same: the action group is optional, so choosing the
    // checked item again takes its mark off, and this puts it back.
    syncViewChecks();
}

void TZelvoListView::syncViewChecks()
{
    const int checked = viewEntry(View());
    for (int index = 0; index < int(fmiView.size()); ++index) {
        if (fmiView[size_t(index)])
            fmiView[size_t(index)]->setChecked(index == checked);
    }
}

void TZelvoListView::DoViewChange()
{
    syncViewChecks();
    if (OnViewChange)
        OnViewChange(this);
}

void TZelvoListView::SetColumnVisible(int index, bool value)
{
    // The name column always shows.
    if (index <= 0 || index >= int(fColumnVisible.size()))
        return;
    fColumnVisible[size_t(index)] = value;
    // fColumnVisible is carried over to the header in the lpvColumn mode. In the other modes the
    // choice is stored and the header's columns stay as they are.
    UpdateColumnVisibility();
}

void TZelvoListView::UpdateColumnVisibility()
{
    const bool showPath = fFolder && fFolder->VisibleOptions().contains(voShowPath);
    TEasyHeader *header = Header();
    switch (ZelvoListViewOptions().PathView()) {
    case lpvColumn:
        for (int index = 1; index < header->ColumnCount() && index < ColumnCount; ++index) {
            // A folder that asks for the path shows that column even if the user has not chosen
            // it. As fColumnVisible is not touched, the column hides again in the next folder that
            // does not ask.
            const bool visible = (index == colPath && showPath) || fColumnVisible[size_t(index)];
            // Hidden equal to wanted visible means that the two disagree, so the header is changed
            // just where it has to be.
            if (header->isSectionHidden(index) == visible)
                header->SetColumnVisible(index, visible);
        }
        break;
    case lpvDetail:
        if (showPath) {
            if (View() != elsReportDetail) {
                // Saved only when coming from another view. Storing elsReportDetail here would
                // leave no view to return to.
                PreviousView = View();
                SetView(elsReportDetail);
            }
        } else if (View() == elsReportDetail) {
            SetView(PreviousView);
        }
        break;
    case lpvFullPath:
    case lpvPathBehind:
        // The path is part of the name.
        break;
    }
    // Runs in each path mode, because whether groups are possible depends on the folder as well as
    // on the sort type.
    applyGrouping();
}

bool TZelvoListView::ShowColumnSettings()
{
    TFormColumnSettings form(this);
    const TEasyHeader *header = Header();
    form.SetMinimumColumnWidth(std::max(1, header->minimumSectionSize()));
    std::vector<int> order(size_t(header->ColumnCount()));
    // Turns the map from column to position round, so that the dialog lists columns as they stand
    // on screen. If columns 0, 1 and 2 are at positions 1, 2 and 0, order becomes 2, 0, 1.
    for (int index = 0; index < header->ColumnCount(); ++index)
        order[size_t(header->ColumnPosition(index))] = index;
    for (const int index : order) {
        const TEasyColumn column = header->Column(index);
        if (column.caption.isEmpty())
            continue;
        // The user's choice, not what the folder shows (the path column of search results).
        const bool chosen
            = index == colName
              || (index < int(fColumnVisible.size()) && fColumnVisible[size_t(index)]);
        form.AddColumn({column.caption, chosen, column.width, index});
    }
    if (form.exec() != QDialog::Accepted)
        return false;
    ApplyColumnSettings(form, *this);
    for (const TColumnData &row : form.Columns()) {
        // Rows come back in the dialog's order, so the stored columnIndex finds the entry, not the
        // row number. Index 0, the name column, is left out as it cannot be hidden.
        if (row.columnIndex > 0 && row.columnIndex < int(fColumnVisible.size()))
            fColumnVisible[size_t(row.columnIndex)] = row.visible;
    }
    // Last, so that a path column the folder needs is shown again even if the dialog has just
    // hidden it.
    UpdateColumnVisibility();
    return true;
}

void TZelvoListView::ModelFilterChanged()
{
    // setChecked does not emit triggered, so taking the state from the model does not send it back
    // there.
    fmiHiddenFiles->setChecked(fModel.HiddenFilesShown());
    QuickUpdate(true);
}

// ---- menus

void TZelvoListView::DoColumnDropDown(int, const QPoint &globalPos)
{
    fPanelMenu->popup(globalPos);
}

void TZelvoListView::DoContextMenu(const QPoint &globalPos, bool &handled)
{
    handled = true;
    showBackgroundMenu(globalPos);
}

void TZelvoListView::Translate()
{
    TEasyHeader *header = Header();
    for (int index = 0; index < header->ColumnCount() && index < ColumnCount; ++index)
        header->SetCaption(index, GetLangText(kColumnTitles[size_t(index)]));
    const QList<QAction *> actions = fPanelMenu->actions();
    // The menu's actions include its separators, so both lists run in step by index. The double
    // bound leaves alone any actions that follow the rows of kMenu.
    for (qsizetype entry = 0; entry < actions.size() && entry < qsizetype(std::size(kMenu));
         ++entry) {
        if (kMenu[entry].text != 0)
            actions[entry]->setText(GetLangText(kMenu[entry].text));
    }
}
