/*
 * Holds one replaceable callback for the whole program and hands it each non-null folder once one
 * is set.
 */
#include "panel/zelvoquicklocaterecord.h"

namespace {

TQuickLocateRecorder &recorder()
{
    static TQuickLocateRecorder instance;
    return instance;
}

} // namespace

void SetQuickLocateRecorder(TQuickLocateRecorder value)
{
    recorder() = std::move(value);
}

void RecordQuickLocate(const TZelvoFile *folderItem)
{
    if (folderItem && recorder())
        recorder()(*folderItem);
}
