#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>

// The steps of the file copy and move where a test may make the system call fail.
enum class TFileCopyStep : uint8_t {
    OpenSource,        // opening the source for reading
    CreateDestination, // creating the new file: first with the destination folder's path (a
                       // nameless file; EOPNOTSUPP here makes the copy use a temporary name),
                       // then with each temporary name tried
    Read,              // before each block read from the source
    Write,             // before each block written to the destination
    Rename,            // giving the finished file its name, or moving an item within a volume
    DeleteSource,      // removing the source after a move that copied it
    LookUpDestination, // looking whether something is at a destination path (a failed look
                       // finds nothing there)
    VolumeSpace        // asking a destination volume for its free space (the path is the
                       // destination folder's; a failed question leaves the space unknown)
};
// Called on the thread of the step before its system call with the path concerned and the bytes
// copied so far; an answer other than 0 makes the call fail with that errno. The hook may also act
// (remove the source, abort the process) before the call runs.
using TFileCopyFaultHook
    = std::function<int(TFileCopyStep step, const QByteArray &path, qint64 offset)>;
// Test seam: one hook for the whole program; an empty one removes it. Set it while no copy runs.
void SetFileCopyFaultHook(TFileCopyFaultHook hook);

// What the hook answers for the step (0 without a hook). Any thread.
int FileCopyFault(TFileCopyStep step, const QByteArray &path, qint64 offset);
