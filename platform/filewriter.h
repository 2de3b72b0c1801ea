#pragma once

#include <QByteArray>

#include <cstddef>
#include <functional>

// The one way the program writes a file, for the user or for itself: the content goes to a new
// temporary in the folder, which takes the file's name only once it is whole. The folder is pinned
// (O_PATH) and every step names entries relative to it, so a folder swapped for a link meanwhile
// cannot send the file elsewhere. The temporary is a nameless file (O_TMPFILE) where the file
// system can make one, else a fresh random name created with O_EXCL | O_NOFOLLOW: nothing another
// user planted at a predictable name is ever opened or followed. A committed file was synced (when
// durable), closed with its close checked, and only then renamed; whatever is not committed is
// removed when the writer goes. Answers are 0 or an errno, as in rawfiles.h; FailedStep tells
// which step an error came from. One writer per file, on one thread at a time.
namespace Platform {

class FileWriter
{
public:
    enum class Step { None, Pin, Create, Write, Sync, Close, Name };
    // Called before each attempt at creating the temporary with the name tried (empty for the
    // nameless file); an answer other than 0 makes that attempt fail with it, EOPNOTSUPP for the
    // nameless one making the writer go on with names. A seam for tests of the callers.
    using CreateHook = std::function<int(const QByteArray &name)>;

    FileWriter();
    // Removes an unfinished file.
    ~FileWriter();
    FileWriter(const FileWriter &) = delete;
    FileWriter &operator=(const FileWriter &) = delete;

    // Opens folder for the writer's own use (links on its path followed: the folder as it is
    // now is the one written into).
    int PinFolder(const QByteArray &folder);
    // Uses a folder the caller holds open (O_PATH suffices) for as long as the writer lives.
    void UseFolder(int dirFd);
    // The names a named temporary gets: prefix, the process's id, '-', random letters, suffix
    // (".zelvo-" and ".part" by default), so that what a killed writer left can be recognised.
    void SetTemporaryAffixes(const QByteArray &prefix, const QByteArray &suffix);
    // Or names of the caller's own making, fresh at each call (an empty function: the affixes).
    void SetTemporaryNamer(std::function<QByteArray()> namer) { fNamer = std::move(namer); }
    // Whether a commit syncs the data and then the folder to the disk (true by default). Off for
    // a caller that syncs on its own terms (a move syncs before its source goes), or whose files
    // are many and can be made again (extraction, caches).
    void SetDurable(bool durable) { fDurable = durable; }
    // Whether a nameless file is tried first (true by default).
    void SetNamelessAllowed(bool allowed) { fNamelessAllowed = allowed; }

    // Creates the temporary with the mode (less the umask), open for writing.
    int Create(unsigned mode, const CreateHook &hook = {});
    // The open temporary; -1 before Create and after the file was closed.
    int Descriptor() const { return fFd; }
    bool IsNameless() const { return fFd >= 0 && fTemporary.isEmpty(); }
    // The temporary's name in the folder; empty while it has none.
    const QByteArray &TemporaryName() const { return fTemporary; }
    int Folder() const { return fDirFd; }

    int Write(const char *data, std::size_t size);
    int Write(const QByteArray &data);

    // Gives the file its name, never replacing an entry there: EEXIST (Step::Name) leaves the
    // file as it was, unfinished, to be committed again.
    int CommitNoReplace(const QByteArray &name);
    // Gives the file its name in place of whatever has it: a link there is replaced, never
    // followed. The old file stays whole when this fails.
    int CommitReplacing(const QByteArray &name);
    // Closes the file under a temporary name (the nameless file gets one) for the caller to move
    // into place by a rename of its own; the caller then calls Release.
    int CloseNamed();
    // The file is the caller's now: the writer removes nothing.
    void Release();
    // Removes the unfinished file.
    void Discard();

    Step FailedStep() const { return fFailedStep; }

private:
    int fail(Step step, int error);
    QByteArray freshName() const;
    int finishData();
    int syncFolder();

    int fDirFd = -1;
    bool fOwnsFolder = false;
    int fFd = -1;
    QByteArray fTemporary; // the temporary's name once it has one
    QByteArray fPrefix;
    QByteArray fSuffix;
    std::function<QByteArray()> fNamer;
    bool fDurable = true;
    bool fNamelessAllowed = true;
    bool fSynced = false;
    Step fFailedStep = Step::None;
};

// A fresh random name prefix + letters + suffix, for an entry created exclusively (the caller tries
// again on EEXIST).
QByteArray RandomEntryName(const QByteArray &prefix, const QByteArray &suffix);
// 64 random bits for a name created exclusively: distinct within the process (any thread) and
// unlikely to meet another process's. Not for secrets: seeded once from the kernel's start-up bytes
// (AT_RANDOM), the clock and the process id, with no call of the processor's random instruction,
// which a virtual machine may trap at a cost of milliseconds.
quint64 RandomNameBits();

} // namespace Platform
