/*
 * Add stores each node as XML lines, and Execute turns them back into items one by one on the
 * worker. Each success goes through SubWorkDone to DoSubWorkDone, which calls OnReadFile.
 */
#include "filesystem/tzelvoreadfilesthread.h"

#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvoreadfile.h"
#include "filesystem/zelvofilefiler.h"
#include "foundation/tmirelthread.h"
#include "foundation/ttreefilernode.h"

TZelvoReadFilesThread::TZelvoReadFilesThread(void *owner)
    : TMirelWorkerThread(owner)
{}

TZelvoReadFilesThread::~TZelvoReadFilesThread() = default;

void TZelvoReadFilesThread::Add(void *owner, const TTreeFilerNode &xml)
{
    QStringList lines;
    xml.AssignTo(lines);
    fList.push_back(std::make_unique<TZelvoReadFile>(owner, lines));
}

void TZelvoReadFilesThread::Execute()
{
    for (const std::unique_ptr<TZelvoReadFile> &entry : fList) {
        // Checked between entries only, so a rebuild under way is finished first.
        if (Terminated())
            break;
        try {
            // A node of its own per entry: loading appends to what a node already holds.
            TTreeFilerNode node;
            if (!node.LoadFromXML(entry->fXML))
                continue;
            // Restored here on the worker: no thread of its own for slow classes.
            entry->fZelvoFile.reset(CreateFileFromFiler(node, false, false));
        } catch (...) {
            qWarning("A saved item not restored: %s",
                     qUtf8Printable(TMirelThread::ExceptionText(std::current_exception())));
            // A failed entry must stay empty, and the loop goes on with the next one.
            entry->fZelvoFile.reset();
            continue;
        }
        if (!entry->fZelvoFile)
            continue;
        fSyncItem = entry.get();
        SubWorkDone(entry.get());
        fSyncItem = nullptr;
    }
}

void TZelvoReadFilesThread::DoSubWorkDone(const std::any &data)
{
    // The cast needs exactly the pointer type that Execute passed to SubWorkDone; another type
    // would throw std::bad_any_cast.
    if (OnReadFile)
        OnReadFile(this, std::any_cast<TZelvoReadFile *>(data));
}
