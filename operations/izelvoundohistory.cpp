/*
 * Holds the registered undo history in an atomic pointer, so worker threads can read it.
 */
#include "operations/izelvoundohistory.h"

#include <atomic>

namespace {
std::atomic<IZelvoUndoHistory *> registeredUndoHistory{nullptr};
}

void SetZelvoUndoHistory(IZelvoUndoHistory *history)
{
    registeredUndoHistory.store(history);
}

IZelvoUndoHistory *ZelvoUndoHistory()
{
    return registeredUndoHistory.load();
}
