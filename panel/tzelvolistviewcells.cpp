// What an item of the file list shows: its column texts, search caption and hint, its icon,
// overlay and busy mark, and its thumbnail.
#include "panel/tzelvolistview.h"

#include "controls/aeropaint.h"
#include "controls/tindicator.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvofoldersizeitem.h"
#include "foundation/languages.h"
#include "panel/ticonnamecache.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistviewoptions.h"

#include <QPainter>

#include <exception>

namespace {

const TZelvoListItem *fileItem(const TEasyItem *item)
{
    return static_cast<const TZelvoListItem *>(item);
}

// Where a thumbnail of the item lies in rect as the list's requests draw it: fitted into the
// square, never enlarged, centred.
QRect thumbnailTarget(const TZelvoListItem &item, const QRect &rect)
{
    const TThumbInfo *thumb = item.ThumbInfo();
    if (!thumb || thumb->Image.isNull())
        return rect;
    QSize size = thumb->Image.size();
    if (size.width() > rect.width() || size.height() > rect.height())
        size.scale(rect.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(), size);
    target.moveCenter(rect.center());
    return target;
}

bool fileBusy(const TZelvoFile &file)
{
    try {
        return file.GetBusy();
    } catch (const std::exception &error) {
        qWarning("No busy mark for %s: %s", qUtf8Printable(file.GetName()), error.what());
        return false;
    }
}

} // namespace

// ---- texts

QString TZelvoListView::itemFolderText(const QString &zelvoPath)
{
    return TZelvoFile::FolderPartOf(zelvoPath);
}

QString TZelvoListView::computeCaption(const TZelvoListItem &item, int kind) const
{
    TZelvoFile *file = item.File();
    switch (kind) {
    case colName: {
        const QString name = file->GetDisplayName();
        if (!fFolder || !fFolder->VisibleOptions().contains(voShowPath))
            return name;
        switch (ZelvoListViewOptions().PathView()) {
        case lpvColumn:
        case lpvDetail:
            return name;
        case lpvFullPath: {
            // Relative to the folder the items were gathered from.
            QString root = fFolder->RootFolder();
            if (!root.isEmpty() && !root.endsWith(u'/'))
                root += u'/';
            const QString path = item.ZelvoPath();
            return !root.isEmpty() && path.startsWith(root) ? path.mid(root.size()) : path;
        }
        case lpvPathBehind:
            return QStringLiteral("%1 (%2)").arg(name, itemFolderText(item.ZelvoPath()));
        }
        return name;
    }
    case colSize:
        switch (file->GetFileType()) {
        case ftUpFolder:
            return GetLangText(40491);
        case ftFolder: {
            TZelvoFolderSizeItem sizes;
            if (!file->GetFolderSizeData(sizes))
                return GetLangText(40492);
            // A count still running (or invalidated since) is marked.
            return sizes.Status == 1 ? u'[' + file->FolderSizeStr() + u']'
                                     : u'[' + file->FolderSizeStr() + QStringLiteral("*]");
        }
        case ftLink:
            return GetLangText(40493);
        case ftFile:
            return file->SizeStr();
        case ftNone:
            break;
        }
        return {};
    case colDate:
        return file->DateStr();
    case colAttributes:
        return file->GetSpecAttributes();
    case colDescription:
        return file->Description();
    case colInformation:
        return file->Information();
    case colPath:
        return itemFolderText(item.ZelvoPath());
    case TileFolderKind:
        return QStringLiteral("   ") + itemFolderText(item.ZelvoPath());
    default:
        break;
    }
    return {};
}

QString TZelvoListView::plainCaption(const TEasyItem *item, int column, bool keep) const
{
    if (column < 0 || column >= ColumnKindCount)
        return {};
    // The cache is the item's own, filled on first use.
    auto *listItem = const_cast<TZelvoListItem *>(fileItem(item));
    TZelvoFile *file = listItem->File();
    if (!file)
        return {};
    if (listItem->HasColumnText(column))
        return listItem->ColumnText(column);
    QString text;
    try {
        text = computeCaption(*listItem, column);
    } catch (const std::exception &error) {
        qWarning("No text for %s: %s", qUtf8Printable(listItem->ZelvoPath()), error.what());
        return {};
    }
    if (keep)
        listItem->SetColumnText(column, text);
    return text;
}

QString TZelvoListView::DoItemGetCaption(const TEasyItem *item, int column) const
{
    QString text = plainCaption(item, column);
    // While only matches show, ".." says so; the search text changes, so this is never cached.
    if (column == colName && fModel.ShowMatchingOnly() && !QuickSearchText().isEmpty()) {
        const TZelvoFile *file = fileItem(item)->File();
        if (file && file->GetFileType() == ftUpFolder)
            return QStringLiteral(".. (Partial search results for \"%1\") ").arg(QuickSearchText());
    }
    return text;
}

QString TZelvoListView::DoItemGetSearchCaption(const TEasyItem *item) const
{
    // Never the note on "..", which holds the search text itself. Not cached in the items: a
    // search reads every name of a long list, most of which are never drawn, and the cache would
    // give each of them its block of texts (a third of a gigabyte for a million).
    return plainCaption(item, colName, false);
}

int TZelvoListView::DoItemGetTileDetailCount(const TEasyItem *) const
{
    return 1;
}

int TZelvoListView::DoItemGetTileDetail(const TEasyItem *, int) const
{
    // Under the caption (kind 0), the item's folder.
    return TileFolderKind;
}

QString TZelvoListView::DoItemGetHint(const TEasyItem *item, const TEasyHitInfo &hit)
{
    const TZelvoFile *file = item ? fileItem(item)->File() : nullptr;
    if (!file || file->GetFileType() == ftUpFolder)
        return {};
    QString text = file->ZelvoPath();
    if (text.isEmpty())
        text = file->GetDisplayName();
    text = text.trimmed();
    if (text.isEmpty())
        return {};
    const TEasyHeader *header = Header();
    const bool overLink
        = IsReportView(View()) && hit.column >= 0 && hit.column < header->ColumnCount()
          && !header->isSectionHidden(hit.column) && header->Definition(hit.column).hotTrackItem;
    if (overLink)
        return text;
    return text + u'\n' + GetLangText(40488) + file->SizeStr() + u'\n' + GetLangText(40489)
           + file->DateStr();
}

// ---- images

int TZelvoListView::placeholderIcon(const TZelvoFile &file) const
{
    if (!file.IsFolder())
        return TIconNameCache::GenericIndex;
    TIconNameCache &names = ZelvoIconNames();
    const int count = names.Count();
    const int index = names.IndexOf(QStringLiteral("folder"));
    if (names.Count() != count) {
        // A name numbered just now: the lists the list draws from take its picture.
        for (const TEasyImageSize size :
             {TEasyImageSize::Small, TEasyImageSize::Large, TEasyImageSize::ExtraLarge}) {
            if (const TImageList *list = ImageList(size))
                names.ImageList(list->Height());
        }
    }
    return index;
}

int TZelvoListView::DoItemGetImageIndex(const TEasyItem *item, int column, TEasyImageKind) const
{
    if (column != colName || fDestroying)
        return -1;
    try {
        const TZelvoFile *file = fileItem(item)->File();
        if (!file)
            return -1;
        if (file->GetFileType() == ftUpFolder && fSpecialImageList)
            return fUpFolderImageIndex;
        // The icon requests (TZelvoListRequests) fetch the rest; until then a placeholder.
        if (file->IconState() == icIconLoaded)
            return file->Icon();
        return placeholderIcon(*file);
    } catch (const std::exception &error) {
        qWarning("No image for a list item: %s", error.what());
        return -1;
    }
}

int TZelvoListView::DoItemGetOverlayIndex(const TEasyItem *item, int column) const
{
    if (column != colName || fDestroying)
        return -1;
    const TZelvoFile *file = fileItem(item)->File();
    if (!file || file->GetFileType() == ftUpFolder || file->IconState() != icIconLoaded)
        return -1;
    return file->IconOverlay();
}

const TImageList *
TZelvoListView::DoItemGetImageList(const TEasyItem *item, int column, TEasyImageSize size) const
{
    const TZelvoFile *file = fileItem(item)->File();
    if (file && fSpecialImageList && file->GetFileType() == ftUpFolder)
        return fSpecialImageList;
    return TEasyListview::DoItemGetImageList(item, column, size);
}

void TZelvoListView::DoItemPaintPrepare(const TEasyItem *item, TEasyItemPaint &paint)
{
    const TZelvoFile *file = fileItem(item)->File();
    if (!file || !fileBusy(*file))
        return;
    if (!fBusyImages) {
        // The busy indicator's first frame, drawn once.
        fBusyDrawDB
            = QImage(TIndicator::kSize, TIndicator::kSize, QImage::Format_ARGB32_Premultiplied);
        fBusyDrawDB.fill(Qt::transparent);
        QPainter canvas(&fBusyDrawDB);
        int frame = 0;
        TIndicator::PaintIndicator(canvas, 0, 0, frame);
        canvas.end();
        fBusyImages = std::make_unique<TImageList>(TIndicator::kSize, TIndicator::kSize);
        fBusyImages->Add(fBusyDrawDB);
    }
    paint.images = fBusyImages.get();
    paint.imageIndex = 0;
    paint.overlayIndex = -1;
}

bool TZelvoListView::DoItemPaintImage(QPainter &canvas, const TEasyItem *item, const QRect &rect)
{
    // Only the thumbnail views draw pictures of their own.
    if (View() != elsThumbnail && View() != elsReportThumb)
        return false;
    const TZelvoListItem *listItem = fileItem(item);
    const TZelvoFile *file = listItem->File();
    // A busy item shows the indicator (DoItemPaintPrepare), not its thumbnail.
    if (!file || fileBusy(*file))
        return false;
    canvas.save();
    if (item->Ghosted() || item->Cut())
        canvas.setOpacity(0.5);
    const bool drawn = TEasyListview::DoItemPaintImage(canvas, item, rect);
    canvas.restore();
    if (!drawn)
        return false;
    const QRect target = thumbnailTarget(*listItem, rect);
    if (item->Selected() || item->Hilighted()) {
        // The selection's colour laid over the picture, and its outline.
        QColor tint = EasyColor(Look().selectionTextColor);
        tint.setAlpha(60);
        canvas.fillRect(target, tint);
        DrawRectangleOutline(canvas, target, ColorToRGB(Look().selectionTextColor));
    }
    if (!fActive) {
        // The list of the inactive panel shows its pictures faded into its colour.
        QColor fade = EasyColor(Look().color);
        fade.setAlpha(198);
        canvas.fillRect(target, fade);
    }
    return true;
}

void TZelvoListView::DoThreadCallback(TEasyItem &item, TEasyWorkerResult &result)
{
    // The list's requests apply icons and thumbnails; the list repaints the item afterwards.
    TEasyListview::DoThreadCallback(item, result);
}
