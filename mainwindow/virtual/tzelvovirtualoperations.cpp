/*
 * Two operations edit the list of the library that a virtual folder shows: one adds entries, the
 * other takes them out. CanHandle claims a request by the kind of its folders. Execute then goes
 * from the folder to its library item, looks the library up by path in the global list under that
 * list's lock, changes it and refreshes the view once the lock is released. When the library can't
 * be written, notWritten logs the reason and the run ends as orError.
 */
#include "mainwindow/virtual/tzelvovirtualoperations.h"

#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvofolder.h"
#include "mainwindow/virtual/tzelvovirtualfolder.h"
#include "mainwindow/virtual/tzelvovirtuallibraries.h"
#include "operations/tzelvobaseprocess.h"
#include "operations/tzelvooperationhandler.h"

#include <QSet>

namespace {

// Null for a null folder as well as for one of another class, because dynamic_cast passes null
// through; callers need only one test.
TZelvoVirtualFolderItem *libraryItemOf(TZelvoFolder *folder)
{
    auto *virtualFolder = dynamic_cast<TZelvoVirtualFolder *>(folder);
    return virtualFolder ? virtualFolder->VirtualFolder() : nullptr;
}

void refreshView(const TZelvoFile *item)
{
    if (item && GlobalContainersAssigned())
        GlobalContainers()->Update(
            const_cast<TZelvoFile *>(item), utRefresh, hlHighlight, -1, false);
}

// Answers orError itself, so a caller can log and fail in one expression. Without a process the
// reason is dropped.
TZelvoOperationResult
notWritten(TZelvoOperation &operation, const QString &path, const QString &error)
{
    if (TZelvoBaseProcess *process = operation.Process())
        process->SafeLog(path + QStringLiteral(": ") + error);
    return orError;
}

} // namespace

// ---- TZelvoVirtualCopyOperation

TZelvoVirtualCopyOperation::TZelvoVirtualCopyOperation(TZelvoBaseProcess *process)
    : TZelvoOperation(process)
{}

TZelvoOperationCanHandleResult
TZelvoVirtualCopyOperation::CanHandle(TZelvoOperationType operation,
                                      bool,
                                      TZelvoFolder *sourceFolder,
                                      TZelvoFolder *destinationFolder,
                                      const QString &) const
{
    // A null destination fails the cast and gives chrNo, so the destination needs no test of its
    // own.
    return operation == otCopy && sourceFolder && sourceFolder->IsFileSystem()
                   && dynamic_cast<TZelvoVirtualFolder *>(destinationFolder)
               ? chrFastest
               : chrNo;
}

TZelvoOperationOptions TZelvoVirtualCopyOperation::GetAvailableOperationOptions() const
{
    return {ooUseFilters, ooLinked, ooNonStop};
}

TZelvoOperationExOptions TZelvoVirtualCopyOperation::GetOperationExOptions() const
{
    return {ooExecuteDirect, ooNoProgress};
}

TZelvoOperationResult TZelvoVirtualCopyOperation::Execute()
{
    const TZelvoVirtualFolderItem *item = libraryItemOf(DestinationFolder());
    TZelvoFolder *source = SourceFolder();
    if (!item || !source)
        return orError;
    // Stays orError, with no log line, when the item is no library or the list has none at its
    // path.
    TZelvoOperationResult result = orError;
    QString error;
    bool written = true;
    if (item->IsZelvoLibrary()) {
        TZelvoVirtualLibraries &list = GlobalVirtualLibraries();
        // Held from the lookup until the entries are in, because the pointer from GetLib belongs
        // to the shared list.
        TVirtualLibrariesLock lock(list);
        if (TZelvoVirtualLibrary *library = list.GetLib(item->GetFileSystemPath())) {
            std::vector<const TZelvoFile *> items;
            items.reserve(size_t(source->Count()));
            // The up entry only leads to the parent folder and must not become a library entry.
            for (int i = 0; i < source->Count(); ++i)
                if (!source->GetFiles(i)->IsUpFolder())
                    items.push_back(source->GetFiles(i));
            const int added = library->AddEntries(items, &error);
            // A negative count means the write failed. For example, 3 gives orSuccess, 0 gives
            // orError without a log line, and -1 gives orError with the reason logged.
            written = added >= 0;
            result = added > 0 ? orSuccess : orError;
        }
    }
    if (!written)
        notWritten(*this, item->GetFileSystemPath(), error);
    refreshView(item);
    return result;
}

// ---- TZelvoVirtualDeleteOperation

TZelvoVirtualDeleteOperation::TZelvoVirtualDeleteOperation(TZelvoBaseProcess *process)
    : TZelvoOperation(process)
{}

TZelvoOperationCanHandleResult
TZelvoVirtualDeleteOperation::CanHandle(TZelvoOperationType operation,
                                        bool,
                                        TZelvoFolder *sourceFolder,
                                        TZelvoFolder *,
                                        const QString &) const
{
    return operation == otDelete && dynamic_cast<TZelvoVirtualFolder *>(sourceFolder) ? chrFastest
                                                                                      : chrNo;
}

TZelvoOperationExOptions TZelvoVirtualDeleteOperation::GetOperationExOptions() const
{
    return {ooExecuteDirect, ooNoProgress};
}

TZelvoOperationResult TZelvoVirtualDeleteOperation::Execute()
{
    TZelvoFolder *source = SourceFolder();
    const TZelvoVirtualFolderItem *item = libraryItemOf(source);
    // This also catches a null source, so source can be used freely below.
    if (!item)
        return orError;
    QString error;
    bool written = true;
    if (item->IsZelvoLibrary()) {
        TZelvoVirtualLibraries &list = GlobalVirtualLibraries();
        TVirtualLibrariesLock lock(list);
        if (TZelvoVirtualLibrary *library = list.GetLib(item->GetFileSystemPath())) {
            // Comes before the paths are gathered, so that entries and the removal below work on
            // the same state of the list.
            library->Refresh();
            // Shown as a library, a listed item stands for the folder entry that holds it,
            // unless it is an entry itself (a file entry lists as it is).
            QSet<QString> entries;
            for (int i = 0; i < library->Files().Count(); ++i)
                entries.insert(library->Files().GetFiles(i)->ZelvoPath());
            // A set, because several selected items may lead to the same entry: two files from one
            // folder add its path once.
            QSet<QString> gone;
            for (int i = source->Count() - 1; i >= 0; --i) {
                const TZelvoFile *selected = source->GetFiles(i);
                const QString own = selected->ZelvoPath();
                // With the folder /a/docs as an entry, a selected /a/docs/x.txt is not in entries,
                // so its parent /a/docs is marked and the whole folder leaves the library. A
                // selected /a/y.txt that is an entry itself is marked by its own path.
                if (library->DisplayAsLibrary() && !entries.contains(own)) {
                    if (const std::unique_ptr<TZelvoFile> parent = selected->GetParent())
                        gone.insert(parent->ZelvoPath());
                } else {
                    gone.insert(own);
                }
            }
            // Entries are matched by path, as the selected items are other objects than the
            // library's. A marked path without an entry removes nothing.
            const int removed = library->Files().DeleteFilesIf(
                [&gone](int, const TZelvoFile *entry) { return gone.contains(entry->ZelvoPath()); },
                true);
            // An unchanged list is not written; written then stays true and the run ends as
            // orSuccess.
            if (removed > 0)
                written = library->Write(&error);
        }
    }
    refreshView(item);
    return written ? orSuccess : notWritten(*this, item->GetFileSystemPath(), error);
}

void RegisterVirtualOperations()
{
    GlobalOperationHandler()->AddOperation({&ZelvoOperationClass<TZelvoVirtualCopyOperation>(),
                                            &ZelvoOperationClass<TZelvoVirtualDeleteOperation>()});
}
