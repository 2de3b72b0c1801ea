// The file list's settings: its colour, the list options applied, its stored state, and the
// copy of another list.
#include "panel/tzelvolistview.h"

#include "controls/aeropaint.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/dpiscaling.h"
#include "foundation/ttreefilernode.h"
#include "panel/ticonnamecache.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistviewcolors.h"
#include "panel/tzelvolistviewoptions.h"

#include <QMenu>
#include <QResizeEvent>

#include <algorithm>

namespace {

// The stored "View" values: a style's place in this table, fixed for good. New styles are
// appended; the enumeration's order does not matter here.
constexpr std::array<TEasyListStyle, 7> kStoredViews
    = {elsIcon, elsList, elsReport, elsThumbnail, elsTile, elsReportThumb, elsReportDetail};

// Gives the position in kStoredViews, so elsReport is stored as 2 wherever the enumeration puts
// it. A style missing from the table gives -1, which ReadFromFiler refuses like any other number
// outside the table.
int storedView(TEasyListStyle view)
{
    const auto found = std::find(kStoredViews.begin(), kStoredViews.end(), view);
    return found == kStoredViews.end() ? -1 : int(found - kStoredViews.begin());
}

// The stored "SortDirection" values: 0 none, 1 ascending, 2 descending.
int storedDirection(TEasySortDirection direction)
{
    switch (direction) {
    case esdAscending:
        return 1;
    case esdDescending:
        return 2;
    case esdNone:
        break;
    }
    return 0;
}

// The highest sort type ReadFromFiler accepts. A type added to the enumeration after stPathDesc is
// ignored on reading until this constant moves with it.
constexpr int kLastSortType = int(stPathDesc);

} // namespace

// ---- colours, size and options

TColor TZelvoListView::Color() const
{
    return Look().color;
}

// One colour serves as background, selection and inactive selection, borders included. The change
// is made on a copy of the look, so the font, the text colour and whatever else the look holds
// keep their values.
void TZelvoListView::SetColor(TColor value)
{
    TEasyPaintLook look = Look();
    look.color = value;
    look.selectionColor = value;
    look.selectionBorderColor = value;
    look.inactiveColor = value;
    look.inactiveBorderColor = value;
    SetLook(look);
}

// Copies the focus colours for the current state out of fColors. The copies do not follow by
// themselves: after a change of fActive or fColors this has to run again to show it.
void TZelvoListView::UpdateColors()
{
    if (fActive) {
        SetFocusColor(fColors->ActiveFocusColor());
        SetFocusTextColor(fColors->ActiveFocusTextColor());
    } else {
        SetFocusColor(fColors->InactiveFocusColor());
        SetFocusTextColor(fColors->InactiveFocusTextColor());
    }
    // An anchor that lay on another item is replaced by the focused one on each call.
    SetAnchorItem(FocusedItem());
}

void TZelvoListView::resizeEvent(QResizeEvent *event)
{
    TEasyListview::resizeEvent(event);
    // Report cells may take up to 60 percent of the whole widget's width, frame included: a list
    // 800 pixels wide allows 480.
    fMaxReportCellWidth = qRound(width() * 0.6);
    SetMaxReportCellWidth(fMaxReportCellWidth);
}

void TZelvoListView::UpdateSettings()
{
    const TZelvoListViewOptions &options = ZelvoListViewOptions();
    TEasyHeader *header = Header();
    // AutoSpring is split over two switches: 1 springs the name column here, 2 turns on the
    // report's own cell sizing further down, and 0 turns both off. The two are therefore not on
    // together through this method.
    header->SetAutoSpring(colName, options.AutoSpring() == 1);
    SetZelvoSelection(options.ZelvoSelection());
    SetFirstColumnFileEllipsis(options.FirstColumnFileEllipsis());

    // The flat look has no border.
    if (AeroTheme() == 2) {
        setFrameShape(QFrame::NoFrame);
    } else {
        setFrameShape(QFrame::StyledPanel);
        setFrameShadow(QFrame::Sunken);
    }

    QFont listFont = font();
    if (!options.FontName().isEmpty())
        listFont.setFamily(options.FontName());
    if (options.FontSize() > 0)
        listFont.setPointSize(options.FontSize());
    // The styles are set either way, so one cleared in the options also goes from a list that had
    // it.
    listFont.setBold(options.FontStyle().testFlag(fsBold));
    listFont.setItalic(options.FontStyle().testFlag(fsItalic));
    listFont.setUnderline(options.FontStyle().testFlag(fsUnderline));
    setFont(listFont);
    TEasyPaintLook look = Look();
    // The look carries a font of its own beside the widget's. Both get the same one, since the row
    // height below is measured from listFont.
    look.font = listFont;
    if (options.HasFontColor())
        look.textColor = options.FontColor();
    SetLook(look);

    // A changed option decides; otherwise the user's own choice (the menu, the stored state)
    // stands.
    if (fHiddenFilesOption != int(options.ShowHiddenFiles())) {
        // Negative means that neither an option nor a stored state has been applied yet.
        // Afterwards the field holds the last option seen, not the list's present state. Example:
        // the option is off (0) and the user shows hidden files by the menu; the next update
        // compares 0 with 0 and leaves the menu's choice alone.
        const bool firstApplication = fHiddenFilesOption < 0;
        fHiddenFilesOption = int(options.ShowHiddenFiles());
        if (firstApplication) {
            // The flag works the other way round from the option: eoVisibleOnly present means
            // hidden files are left out. WriteToFiler turns it back when it stores the state.
            FEnumerationOptions = options.ShowHiddenFiles()
                                      ? TZelvoEnumerationOption{eoAddUpFolder}
                                      : TZelvoEnumerationOption{eoAddUpFolder, eoVisibleOnly};
            fmiHiddenFiles->setChecked(options.ShowHiddenFiles());
        } else {
            // The new choice shows at once, not at the next change of folder.
            fModel.SetHiddenFilesShown(options.ShowHiddenFiles());
        }
    }

    // Rows as high as the text or the small icon; from the 16-pixel icon each time, so that a
    // smaller font brings the small icons back.
    const int text = QFontMetrics(listFont).height() + ScaleForDpi(2);
    // Example without scaling: a font 15 pixels high gives max(17, 17) = 17 and the 16-pixel
    // icons; one 40 pixels high gives 42 and the 32-pixel icons. A row of exactly 32 still uses
    // the small ones.
    const int rowHeight = std::max(text, 16 + ScaleForDpi(1));
    const int small = rowHeight > 32 ? 32 : 16;
    // The call takes all three sizes at once, so the two larger lists are handed back as they are.
    SetImageLists(&ZelvoIconNames().ImageList(small),
                  ImageList(TEasyImageSize::Large),
                  ImageList(TEasyImageSize::ExtraLarge));
    SetCellSize(elsReport, QSize(0, rowHeight));

    SetReportAutoSize(options.AutoSpring() == 2);
    SetAutoSizeHeaderColumns(options.AutoSizeAdditionalColumns());

    header->SetHotTrackItem(colName, options.HotTrackItem());
    SetShowHotTrackRect(options.ShowHotTrackRect());
    SetFullRowSelect(options.FullRowSelect());
    if (options.AutoSpring() == 1)
        header->Spring(viewport()->width());
    viewport()->update();
}

// ---- stored state

void TZelvoListView::ReadFromFiler(TTreeFilerNode &filer)
{
    // The defaults are mostly the list's present values, so an entry that is missing changes
    // nothing. If the present view has no stored number the default is -1, and the range check
    // then keeps the view.
    const int stored = filer.ReadInteger(QStringLiteral("View"), storedView(View()));
    if (stored >= 0 && stored < int(kStoredViews.size())) {
        const TEasyListStyle view = kStoredViews[size_t(stored)];
        SetView(view);
        // The detail view is not taken as PreviousView, because WriteToFiler stores PreviousView
        // in its place.
        if (view != elsReportDetail)
            PreviousView = view;
    }
    syncViewChecks();

    TEasyHeader *header = Header();
    // Positions go in ascending order of place, so that each move leaves the earlier ones be.
    std::vector<std::pair<int, int>> positions;
    for (int index = 0; index < header->ColumnCount(); ++index) {
        // A column without a node keeps its width, visibility and place, and takes no part in the
        // ordering below.
        if (!filer.GetNodesExists(QStringLiteral("Column"), index))
            continue;
        TTreeFilerNode *column = filer.GetNodes(QStringLiteral("Column"), index);
        // A column stored without a width keeps the one it has.
        const int own = header->Definition(index).width;
        // A negative stored width counts as 0.
        const int width = std::max(0, column->ReadInteger(QStringLiteral("Width"), own));
        if (width != own)
            header->SetColumnWidth(index, width);
        // Column 0 is left out, so a stored state cannot hide it. The size check covers a header
        // with more columns than fColumnVisible has entries.
        if (index > 0 && index < int(fColumnVisible.size())) {
            fColumnVisible[size_t(index)]
                = column->ReadBool(QStringLiteral("Visible"), fColumnVisible[size_t(index)]);
            header->SetColumnVisible(index, fColumnVisible[size_t(index)]);
        }
        positions.emplace_back(
            column->ReadInteger(QStringLiteral("Position"), header->ColumnPosition(index)), index);
    }
    // Pairs sort by position, then by column index, so of two columns stored at the same place the
    // lower index moves first. Example: columns 0, 1, 2 stored at 2, 0, 1 are moved in the order
    // 1, 2, 0.
    std::sort(positions.begin(), positions.end());
    for (const auto &[position, index] : positions)
        header->SetColumnPosition(index, position);
    // Only now are widths, visibility and order settled, on which the remaining width depends.
    if (header->ColumnCount() > 0 && header->Definition(colName).autoSpring)
        header->Spring(viewport()->width());

    // A number out of range leaves the present sort type, instead of being cast to a value the
    // enumeration does not have.
    const int sortType = filer.ReadInteger(QStringLiteral("SortType"), int(fSortType));
    if (sortType >= 0 && sortType <= kLastSortType)
        SetSortType(TZelvoFileSortType(sortType));
    SetShowGroups(filer.ReadBool(QStringLiteral("ShowGroups"), fShowGroups));
    fPreviousPathVisible = filer.ReadBool(QStringLiteral("PreviousPathVisible"), false);
    // The path column of search results shows whatever was stored.
    UpdateColumnVisibility();

    // The stored choice outlives the option's first application, which may come after this.
    if (fHiddenFilesOption < 0)
        fHiddenFilesOption = int(ZelvoListViewOptions().ShowHiddenFiles());
    fModel.SetHiddenFilesShown(
        filer.ReadBool(QStringLiteral("ShowHiddenFiles"), fModel.HiddenFilesShown()));
}

// Writes what ReadFromFiler takes back. Columns are keyed by their index in the header, with the
// displayed place stored apart as "Position"; renumbering the columns would hand existing stored
// values to the wrong ones. A list in the detail view is stored with the view it had before.
void TZelvoListView::WriteToFiler(TTreeFilerNode &filer) const
{
    filer.WriteInteger(QStringLiteral("View"),
                       storedView(View() == elsReportDetail ? PreviousView : View()));
    const TEasyHeader *header = Header();
    for (int index = 0; index < header->ColumnCount(); ++index) {
        TTreeFilerNode *column = filer.GetNodes(QStringLiteral("Column"), index);
        const TEasyColumn shown = header->Column(index);
        // A spring column keeps its own width; the sprung one depends on the window.
        const int width = shown.autoSpring ? header->Definition(index).width : shown.width;
        column->WriteInteger(QStringLiteral("Width"), width);
        // Stores the kept choice, not what the header shows, as the two can differ for the path
        // column of search results. The header's state serves only columns beyond fColumnVisible.
        column->WriteBool(QStringLiteral("Visible"),
                          index < int(fColumnVisible.size()) ? fColumnVisible[size_t(index)]
                                                             : shown.visible);
        column->WriteInteger(QStringLiteral("SortDirection"), storedDirection(shown.sortDirection));
        column->WriteInteger(QStringLiteral("Position"), header->ColumnPosition(index));
    }
    filer.WriteBool(QStringLiteral("PreviousPathVisible"), fPreviousPathVisible);
    filer.WriteBool(QStringLiteral("ShowGroups"), fShowGroups);
    filer.WriteInteger(QStringLiteral("SortType"), int(fSortType));
    filer.WriteBool(QStringLiteral("ShowHiddenFiles"),
                    !FEnumerationOptions.contains(eoVisibleOnly));
}

// ---- copying

void TZelvoListView::AssignData(const TZelvoListView &source)
{
    // Makes this list a copy of source in two stages: first the settings, then the folder and the
    // rows. Folder, files and items are clones, so neither list touches the other's. The image
    // lists are passed on as pointers and stay shared, so they have to outlive both lists.
    TEasyHeader *header = Header();
    const TEasyHeader *sourceHeader = source.Header();
    fColumnVisible = source.fColumnVisible;
    for (int index = 0; index < header->ColumnCount() && index < sourceHeader->ColumnCount();
         ++index) {
        const TEasyColumn column = sourceHeader->Column(index);
        header->SetColumnVisible(index, column.visible);
        header->SetColumnWidth(
            index, column.autoSpring ? sourceHeader->Definition(index).width : column.width);
        header->SetSortGlyphAlign(index, column.sortGlyphAlign);
        header->SetAlignment(index, column.alignment);
        header->SetHotTrackItem(index, column.hotTrackItem);
        header->SetAutoSpring(index, column.autoSpring);
    }
    SetZelvoSelection(source.ZelvoSelection());
    setFont(source.font());
    TEasyPaintLook look = Look();
    look.font = source.Look().font;
    look.textColor = source.Look().textColor;
    SetLook(look);
    fColors->AssignData(*source.fColors);
    // SetColor starts from the current look, so it comes after SetLook and keeps the font and text
    // colour just copied.
    SetColor(source.Color());
    FEnumerationOptions = source.FEnumerationOptions;
    // Goes along with the enumeration options: without it the next UpdateSettings could take the
    // option for a changed one and override the copied choice.
    fHiddenFilesOption = source.fHiddenFilesOption;
    fmiHiddenFiles->setChecked(source.fmiHiddenFiles->isChecked());
    SetImageLists(source.ImageList(TEasyImageSize::Small),
                  source.ImageList(TEasyImageSize::Large),
                  source.ImageList(TEasyImageSize::ExtraLarge));
    SetCellSize(elsReport, source.CellSize(elsReport));
    SetReportAutoSize(source.ReportAutoSize());
    SetAutoSizeHeaderColumns(source.AutoSizeHeaderColumns());
    SetShowHotTrackRect(source.ShowHotTrackRect());
    SetFullRowSelect(source.FullRowSelect());
    InitialView = source.InitialView;
    PreviousView = source.PreviousView;
    fSpecialImageList = source.fSpecialImageList;
    fUpFolderImageIndex = source.fUpFolderImageIndex;
    fPreviousPathVisible = source.fPreviousPathVisible;
    fClearIconImageIndex = source.fClearIconImageIndex;
    fCanBrowse = source.fCanBrowse;
    // The widths copied above are the columns' own; the sprung width is worked out anew for this
    // list's viewport.
    if (header->Definition(colName).autoSpring)
        header->Spring(viewport()->width());

    // Both locks hold until all rows are in, and are released in reverse order at the end. A
    // return added in between would leave the list locked.
    BeginUpdate();
    LockSort();
    clearList();
    fFolder = source.fFolder ? source.fFolder->Clone(true).release() : nullptr;
    fWatch.WatchShown(FolderItem());
    // The sort type goes straight to the model, with glyphs and grouping brought in line by hand;
    // the sorting itself waits until the rows are there.
    fModel.SetSortType(source.fSortType);
    applySortGlyphs();
    applyGrouping();
    TZelvoListItem *focus = nullptr;
    for (int index = 0; index < source.ItemCount(); ++index) {
        const auto *from = static_cast<const TZelvoListItem *>(source.Item(index));
        // Items without a file are not copied, so this list can end up with fewer rows than
        // source.
        if (!from->File())
            continue;
        std::unique_ptr<TZelvoFile> file = from->File()->Clone();
        // A request still running for the source is not this list's: the copy asks anew.
        const bool iconLoading = file->IconState() == icIconLoading;
        if (iconLoading)
            file->SetIconState(icIconNotLoaded);
        // The clone is handed over here, so from now on it is reached only through the item, and
        // addItem may give none.
        TZelvoListItem *item = addItem(file.release(), true);
        if (!item)
            continue;
        item->SetItemExists(from->ItemExists());
        // Only texts the source already has are copied, so that a text still missing does not
        // become an empty one that counts as present.
        for (int kind = 0; kind < TZelvoListItem::ColumnTextCount; ++kind) {
            if (from->HasColumnText(kind))
                item->SetColumnText(kind, from->ColumnText(kind));
        }
        // A row whose icon request was dropped must not count as handled, or its icon would stay
        // at icIconNotLoaded.
        item->SetHandled(from->Handled() && !iconLoading);
        item->SetImageIndex(from->ImageIndex());
        item->SetOverlayIndex(from->OverlayIndex());
        // The focused item belongs to source, so its counterpart here is remembered while the rows
        // are being added.
        if (from == source.FocusedItem())
            focus = item;
    }
    if (focus) {
        SetFocusedItem(focus);
        SetAnchorItem(focus);
    }
    // The sort runs once over the finished rows, after its lock is lifted but still inside the
    // update, so that the unsorted order is not laid out first.
    UnlockSort();
    sortAndRegroup();
    EndUpdate();
}
