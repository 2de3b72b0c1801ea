#include "tools/tzelvobutton.h"

#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "filesystem/izelvoshellinfo.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/zelvofilefiler.h"
#include "foundation/ttreefilernode.h"
#include "panel/ticonnamecache.h"
#include "panel/tzelvothreadrequest.h"

#include <QAction>
#include <QDebug>
#include <QMimeDatabase>
#include <QPixmap>

TZelvoButton::TZelvoButton(TZelvoBarManager *manager, const QString &name)
    : TZelvoBarItem(manager, TZelvoBarItemKind::LargeButton, name)
{
    SetAutoGrayScale(false);
    SetGlyphLeft(true);
    SetSyncImageIndex(false);
    SetShowCaption(false);
}

TZelvoButton::~TZelvoButton() = default;

namespace {

// The theme picture the file lists give the item's type: folders and files by what they are,
// a file that is gone by its name.
int typeIcon(const TZelvoFile &item)
{
    TIconNameCache &names = ZelvoIconNames();
    if (item.IsFolder())
        return names.IndexOf(QStringLiteral("folder"));
    QMimeType type;
    if (item.IsFileSystem() && item.FileExistsFlag())
        type = ZelvoMimeTypeOfFile(DiskPathBytes(item));
    if (!type.isValid())
        type = QMimeDatabase().mimeTypeForFile(item.GetName(), QMimeDatabase::MatchExtension);
    return names.IndexOf(type.iconName(), type.genericIconName());
}

} // namespace

void TZelvoButton::SetZelvoItem(const TZelvoFile *item)
{
    fZelvoItem.reset();
    fTypeIcon = TIconNameCache::GenericIndex;
    if (item) {
        fZelvoItem = item->Clone();
        fTypeIcon = typeIcon(*fZelvoItem);
        QString caption = fZelvoItem->GetName();
        const QString extension = fZelvoItem->GetExtension();
        if (!extension.isEmpty() && !fZelvoItem->IsFolder()
            && caption.endsWith(extension, Qt::CaseInsensitive)
            && caption.size() > extension.size())
            caption.chop(extension.size());
        SetCaption(caption);
    } else {
        SetCaption(QStringLiteral("Invalid"));
    }
    // The caption is the hint and the menu text; the bar shows the icon alone.
    SetShowCaption(false);
    UpdateLook();
}

int TZelvoButton::ItemIconIndex(bool large) const
{
    if (!fZelvoItem)
        return -1;
    return fZelvoItem->GetIconIndex(false, large);
}

QIcon TZelvoButton::Icon(bool large) const
{
    const TZelvoIconLibrary *library = GlobalIconLibrary();
    const TImageList *list = large ? library->LargeImageList() : library->SmallImageList();
    int index = ItemIconIndex(large);
    if (index < 0)
        index = fZelvoItem && fZelvoItem->IsFolder() ? ZelvoShellInfo().DefaultFolderIcon()
                                                     : ZelvoShellInfo().DefaultFileIcon();
    if (list && index >= 0 && index < list->Count())
        return QIcon(QPixmap::fromImage(list->Image(index)));
    // The named set has no file pictures: without one the bar would fall back on the caption.
    const int size = list ? list->Width() : (large ? 32 : 16);
    const QImage image = ZelvoIconNames().ImageList(size).Image(fTypeIcon);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

void TZelvoButton::WriteToFiler(TTreeFilerNode &node) const
{
    TTreeFilerNode *file = node.GetNodeByName(QStringLiteral("File"));
    if (fZelvoItemBackup) {
        fZelvoItemBackup->AssignTo(*file);
        file->SetName(QStringLiteral("File"));
    } else if (fZelvoItem) {
        fZelvoItem->WriteToFiler(*file);
    }
    node.WriteString(QStringLiteral("Name"), Name());
    node.WriteString(QStringLiteral("Caption"), Caption());
    node.WriteInteger(QStringLiteral("SmallImageIdx"), ImageIndex());
    node.WriteInteger(QStringLiteral("LargeImageIdx"), LargeImageIndex());
    node.WriteInteger(QStringLiteral("ShortCut"), ShortCut());
}

void TZelvoButton::ReadFromFiler(TTreeFilerNode &node)
{
    SetImageIndex(node.ReadInteger(QStringLiteral("SmallImageIdx"), -1));
    SetLargeImageIndex(node.ReadInteger(QStringLiteral("LargeImageIdx"), -1));
    fZelvoItemBackup.reset();
    std::unique_ptr<TZelvoFile> item;
    if (node.GetNodeExists(QStringLiteral("File"))) {
        TTreeFilerNode *file = node.GetNodeByName(QStringLiteral("File"));
        try {
            item.reset(CreateFileFromFiler(*file, false, true));
        } catch (const std::exception &error) {
            qWarning() << "TZelvoButton: stored item not restored:" << error.what();
        }
        // A disk item whose path is gone comes back as a name alone: it counts as not rebuilt,
        // so the stored node survives until the file is back.
        if (!item || !item->FileExistsFlag()) {
            fZelvoItemBackup = std::make_unique<TTreeFilerNode>();
            file->AssignTo(*fZelvoItemBackup);
        }
    }
    SetEnabled(!fZelvoItemBackup && item);
    SetZelvoItem(item.get());
    SetCaption(node.ReadString(QStringLiteral("Caption"), Caption()));
    const QString name = node.ReadString(QStringLiteral("Name"), Name());
    // A stored name that another item took keeps the button's own.
    if (name != Name() && !Manager()->ItemByName(name) && !name.isEmpty())
        SetName(name);
    SetShortCut(node.ReadInteger(QStringLiteral("ShortCut"), ShortCut()));
}
