#include "filesystem/tfoldersizeiterator.h"

#include "filesystem/tfoldersizeiteratorthread.h"
#include "filesystem/tzelvofilecollection.h"
#include "filesystem/zelvofiletypes.h"

TFolderSizeIterator::TFolderSizeIterator() = default;

TFolderSizeIterator::~TFolderSizeIterator()
{
    if (fThread) {
        fThread->DetachIterator();
        fThread->Terminate();
    }
}

void TFolderSizeIterator::Iterate(const TZelvoFileCollection &folders)
{
    if (fIterated)
        throw EZelvoFileException(QStringLiteral("Cannot call more than once"));
    fIterated = true;

    auto copy = std::make_unique<TZelvoFileCollection>();
    copy->Assign(folders, false);
    auto *thread = new TFolderSizeIteratorThread(this, std::move(copy));
    thread->SetFreeOnTerminate(true);
    // Runs on the main thread when the thread ends, after Abort too: the iterator ends with it.
    thread->OnTerminate = [this](TMirelThread *) {
        fThread = nullptr;
        delete this; // last: the call runs no event loop and touches nothing after
    };
    fThread = thread;
    thread->Start();
}

void TFolderSizeIterator::Abort()
{
    if (!fThread) {
        // Nothing will ever free an iterator without a thread but this.
        if (!fIterated)
            delete this;
        return;
    }
    fThread->DetachIterator();
    fThread->Terminate();
    fThread = nullptr;
}
