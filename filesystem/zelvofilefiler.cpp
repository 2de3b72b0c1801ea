#include "filesystem/zelvofilefiler.h"

#include "filesystem/filemodelhelpers.h"
#include "filesystem/tcreatefromfilerthread.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/ttreefilernode.h"

#include <memory>

namespace zelvofilefiler {
// How long a caller waits for an item whose restoring may be slow.
constexpr int SlowRestoreWaitMs = 1000;
} // namespace zelvofilefiler

TZelvoFile *CreateFileFromFiler(TTreeFilerNode &node, bool browsableDefault, bool allowThread)
{
    const QString className = node.ReadString(QStringLiteral("ClassName"), QString());
    // A disk item whose path text cannot give its bytes back restores itself from them.
    if (className == QLatin1String("TZelvoDiskFile")
        && !node.GetNodeExists(QStringLiteral("RawPath"))) {
        const QString path = node.ReadWideString(QStringLiteral("Path"), QString());
        const bool browsable = node.ReadBool(QStringLiteral("Browsable"), browsableDefault);
        const bool exists = ProbePathQuick(path, eftBoth) == perExists;
        return DiskFileFromPath(path, browsable, exists);
    }
    if (className.isEmpty())
        return nullptr;
    const TZelvoFileClass *fileClass = GlobalFolders().GetFileClassByName(className);
    if (!fileClass)
        return nullptr;

    if (fileClass->PossibleSlowFiler() && allowThread) {
        auto *thread = new TCreateFromFilerThread(node);
        std::unique_ptr<TZelvoFile> item;
        try {
            thread->Start();
            if (thread->WaitDone(zelvofilefiler::SlowRestoreWaitMs))
                item = thread->TakeFile();
        } catch (...) {
            thread->Release();
            throw;
        }
        // Ended: freed now. Still running: it frees itself and its item when it ends.
        thread->Release();
        return item.release();
    }

    std::unique_ptr<TZelvoFile> item(fileClass->Create());
    item->ReadFromFiler(node);
    return item.release();
}

TZelvoFile *RestoreFileFromNode(TTreeFilerNode &node)
{
    const QString className = node.ReadString(QStringLiteral("ClassName"), QString());
    if (className.isEmpty())
        return nullptr;
    std::unique_ptr<TZelvoFile> item(GlobalFolders().CreateFile(className));
    if (!item)
        return nullptr;
    try {
        if (!item->ReadFromFiler(node))
            return nullptr;
    } catch (const EZelvoFileException &) {
        return nullptr;
    }
    return item.release();
}
