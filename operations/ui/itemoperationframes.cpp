/*
 * Links the item operations to the option widgets through a table of hooks. For each of three
 * kinds of frame, a make hook builds and fills a widget and returns it as a plain QObject, and a
 * read hook later takes that object back and copies the user's choices out. The read hooks check
 * the object's type themselves, so null or a foreign frame gives false or null. Registering and
 * unregistering both fetch the current table, change these six entries and store it again.
 */
#include "operations/ui/itemoperationframes.h"

#include "filesystem/tzelvoarchiveoptions.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "operations/ui/tattributesframe.h"
#include "operations/ui/tcompressionoptionsframe.h"
#include "operations/ui/tlinkframe.h"
#include "operations/zelvoitemoperations.h"

#include <QDateTime>

namespace {

// A null singleItem means there is no one item whose state could be shown: the boxes then start
// grayed, and those left so ask for no change. The frame has no parent, so the receiver must
// parent or delete it.
QObject *makeAttributesFrame(const TZelvoFile *singleItem, bool fat)
{
    auto *frame = new TAttributesFrame;
    frame->SetFatAttributes(fat);
    if (singleItem)
        frame->ShowSelection(true, singleItem->GetAttributes(), singleItem->GetDate());
    else
        frame->ShowSelection(false, {}, QDateTime::currentDateTime());
    return frame;
}

bool readAttributesFrame(QObject *object,
                         TZelvoFileAttributes &toSet,
                         TZelvoFileAttributes &toClear,
                         QDateTime &date,
                         bool &folders)
{
    const auto *frame = qobject_cast<const TAttributesFrame *>(object);
    if (!frame)
        return false;
    frame->ReadChoices(toSet, toClear);
    // The pickers hold a date even while disabled, so a null date is what tells the caller that
    // the date box was off.
    date = frame->DateTimeEnabled() ? frame->DateTime() : QDateTime();
    folders = frame->SetFolderAttributes();
    return true;
}

QObject *makeLinkFrame(bool sourceIsFileSystem, bool destinationIsFileSystem)
{
    auto *frame = new TLinkFrame;
    frame->SetFolders(sourceIsFileSystem, destinationIsFileSystem);
    return frame;
}

bool readLinkFrame(QObject *object, bool &symbolicLink)
{
    const auto *frame = qobject_cast<const TLinkFrame *>(object);
    if (!frame)
        return false;
    symbolicLink = frame->CreateSymLink();
    return true;
}

QObject *makeCompressionFrame(TTreeFilerNode *configuration)
{
    auto *frame = new TCompressionOptionsFrame;
    frame->LoadFormats(GlobalFolders().Storages(), configuration);
    return frame;
}

// Null stands for a foreign object as well as for a frame with no format selected; configuration
// is then left unwritten. Otherwise the caller owns the result.
std::unique_ptr<TZelvoArchiveOptions> readCompressionFrame(QObject *object,
                                                           TTreeFilerNode *configuration)
{
    auto *frame = qobject_cast<TCompressionOptionsFrame *>(object);
    const TZelvoArchiveOptions *selected = frame ? frame->Selected() : nullptr;
    if (!selected)
        return nullptr;
    if (configuration)
        frame->SaveChoices(*configuration);
    // The frame keeps its entries; the run gets its own copy, with what the format supports.
    std::unique_ptr<TZelvoArchiveOptions> copy = selected->Clone();
    copy->SetArchiveCapabilities(selected->ArchiveCapabilities());
    return copy;
}

} // namespace

// The folder-icon hooks belong to whoever makes that frame: they are kept as they are.
void RegisterItemOperationFrames()
{
    itemoperations::TItemOperationFrames frames = itemoperations::ItemOperationFrames();
    frames.MakeAttributesFrame = makeAttributesFrame;
    frames.ReadAttributesFrame = readAttributesFrame;
    frames.MakeLinkFrame = makeLinkFrame;
    frames.ReadLinkFrame = readLinkFrame;
    frames.MakeCompressionFrame = makeCompressionFrame;
    frames.ReadCompressionFrame = readCompressionFrame;
    itemoperations::SetItemOperationFrames(std::move(frames));
}

void UnregisterItemOperationFrames()
{
    // Starts from the current table, since an empty one would carry none of the hooks set by
    // others.
    itemoperations::TItemOperationFrames frames = itemoperations::ItemOperationFrames();
    frames.MakeAttributesFrame = nullptr;
    frames.ReadAttributesFrame = nullptr;
    frames.MakeLinkFrame = nullptr;
    frames.ReadLinkFrame = nullptr;
    frames.MakeCompressionFrame = nullptr;
    frames.ReadCompressionFrame = nullptr;
    itemoperations::SetItemOperationFrames(std::move(frames));
}
