#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class TTreeFilerNode;

// How the settings and state files reach the disk and come back, so that the user's settings are
// never lost on the way: a save either replaces the file with all of its new content or leaves it
// as it was; a backup or kept-aside copy never replaces a file; a file that cannot be loaded is
// kept aside and left in place. Problems are told to the user through one handler (the program's
// message dialog, set by its start-up dialogs) and always written to the log. Safe on any thread,
// except that the handler is called on the thread that reports.

// Replaces fileName with content. The content goes to a new temporary "<name>.XXXXXX" beside it,
// created afresh (never through a link) and locked while it is written (see
// platform/filewriter.h), and is flushed to the disk before it takes the name. The old file's
// permissions, group, "user." extended attributes and access control lists carry over as far as
// the system lets them; a new file gets newMode less the umask (by default the owner's alone).
// A symbolic link at fileName whose links and final file all belong to the user who runs the
// program (settings kept in a folder of dotfiles) is saved through: that file is replaced and the
// link stays. Any other link is replaced by the file, never followed: one planted by another user
// must not lead the save into their files. When writing, flushing or renaming fails the temporary
// is removed, the old file stays as it was, and the answer is false with the system's reason in
// error. Temporaries of the same file that earlier saves left behind (a killed process) are
// removed first: only those no process holds locked and that are more than a few seconds old, so
// a copy of the program that is saving right now keeps its own. Nothing is written into a
// settings folder that belongs to another user (IsInForeignSettingsFolder).
bool SaveFileReplacing(const QString &fileName,
                       const QByteArray &content,
                       QString *error = nullptr,
                       unsigned newMode = 0600);

// Where a streamed save takes its bytes: fills data with size bytes of the content from pos;
// 0 or the errno. Called in order from pos 0, in blocks of at most 1 MiB, on the saving thread; a
// save that must take another way after a failure reads the content again from pos 0.
using TSaveSource = std::function<int(qint64 pos, char *data, qint64 size)>;

// The source of content held in memory, which must outlive the save.
TSaveSource SaveSourceOf(const QByteArray &content);

// SaveFileReplacing with content of size bytes taken from source block by block, so that a large
// file never sits in memory whole; blocks of zeros stay holes. cancel (when given) set stops the
// save with ECANCELED, the old file as it was.
bool SaveFileReplacingFrom(const QString &fileName,
                           qint64 size,
                           const TSaveSource &source,
                           QString *error = nullptr,
                           unsigned newMode = 0600,
                           const std::atomic_bool *cancel = nullptr);

// SaveFileReplacingFrom for many files as one (a restore of the settings): each file's content
// goes to its temporary as there (links saved through or replaced alike, the old file's owner,
// group, attributes and permissions carried over), then every temporary is put on the disk
// together (one sync of each file system), and only then does each take its name, in the order
// added; each folder is synced once at the end. Until Commit no file in place is touched, and a
// batch dropped before it, or whose Commit failed, leaves no temporary behind.
class TReplacingSaves
{
public:
    TReplacingSaves();
    ~TReplacingSaves();
    TReplacingSaves(const TReplacingSaves &) = delete;
    TReplacingSaves &operator=(const TReplacingSaves &) = delete;

    // Writes the temporary of fileName: newMode for a new file (less the umask); with ownMode
    // exactly newMode whatever the file it replaces had. False with the system's reason in error
    // (the batch is then to be dropped).
    bool Add(const QString &fileName,
             qint64 size,
             const TSaveSource &source,
             QString *error = nullptr,
             unsigned newMode = 0600,
             bool ownMode = false);
    // Puts every temporary on the disk and names them. False with the system's reason in error:
    // failedFile empty when they could not be put on the disk (none took its name), else the
    // file that could not take its name; the Named() before it did.
    bool Commit(QString *error = nullptr, QString *failedFile = nullptr);
    // How many files took their names.
    qsizetype Named() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// Saves a file the user chose (a document, a list, an export) so that it stays the file it was.
// A symbolic link is followed to the file it leads to, which is the one written; the link stays.
// Normally a new file beside it takes the name, as in SaveFileReplacingFrom (new files 0666 less
// the umask), once it was given the old file's group, permissions, "user." extended attributes
// and access control lists. Where that would change what the file is (more than one hard link,
// another owner, a folder the user may not write, an attribute the new file cannot be given) the
// file is rewritten in place instead, crash-safe through a recovery copy: the complete new
// content is first written and synced to a copy (saverecovery.h), space for the new length is
// reserved (a full disk fails before the old bytes are touched), the file is rewritten and synced,
// and only then the copy removed. A crash therefore leaves the old file, the new one, or a partly
// rewritten file beside a complete copy, which FindSaveRecovery finds and the program offers.
// False with the system's reason in error; where the file was partly rewritten the reason also
// names the copy that holds the new content. cancel stops the save only before the old bytes are
// touched.
bool SaveUserFileFrom(const QString &fileName,
                      qint64 size,
                      const TSaveSource &source,
                      QString &error,
                      const std::atomic_bool *cancel = nullptr);
// The same with content held in memory.
bool SaveUserFile(const QString &fileName, const QByteArray &content, QString &error);
// The same for a path given as its bytes (a name that is not UTF-8).
bool SaveUserPathFrom(const QByteArray &path,
                      qint64 size,
                      const TSaveSource &source,
                      QString &error,
                      const std::atomic_bool *cancel = nullptr);

// The steps of SaveUserFileFrom's rewrite in place where a test may step in.
enum class TUserSaveStep {
    RecoveryBeside, // before the recovery copy is written beside the file: an errno sends it to
                    // the program's recovery folder instead
    Rewrite         // before each block written over the old bytes (offset: the bytes rewritten)
};
// Called on the saving thread; an answer other than 0 makes the step fail with that errno. It may
// also wait there (a test kills the process mid-rewrite).
using TUserSaveFaultHook = std::function<int(TUserSaveStep step, qint64 offset)>;
// Test seam: one hook for the whole program; an empty one removes it. Set it while no save runs.
void SetUserSaveFaultHook(TUserSaveFaultHook hook);
// What the hook answers for the step (0 without a hook).
int UserSaveFault(TUserSaveStep step, qint64 offset);

// Writes content as a new file with mode: fileName when no entry has that name, else the first
// free numbered name (NumberedFileName). Never replaces anything, never follows a link. Returns
// the name written, or an empty text with the reason in error.
QString SaveFileAsNew(const QString &fileName,
                      const QByteArray &content,
                      const QString &suffix,
                      QString *error = nullptr,
                      unsigned mode = 0600);

// fileName for n <= 1, else " (n)" put before suffix, which must end fileName:
// ("Backup (1-Jan-2026).config.zip", 2, ".config.zip") -> "Backup (1-Jan-2026) (2).config.zip".
QString NumberedFileName(const QString &fileName, int n, const QString &suffix);

// The outcome of LoadSettingsFile.
enum class TSettingsFileLoad { sflMissing, sflLoaded, sflDamaged };

// Loads a settings or state file into tree (see TTreeFilerNode::LoadFromXML). A file that is there
// but cannot be read or is not a valid document is damaged: its bytes are kept aside as
// "<name>.damaged-<yyyy-MM-dd>" with the file's own permissions (the next numbered name when that
// exists; nothing new when a kept copy already holds the same bytes), the user is told which file,
// why and where the copy is, and sflDamaged is answered. The caller must then leave the file alone
// until the settings are saved anew.
TSettingsFileLoad LoadSettingsFile(TTreeFilerNode &tree, const QString &fileName);

// Keeps a file that is there but that its reader could not take (reason) aside as
// LoadSettingsFile does, and tells the user.
void KeepDamagedSettingsFile(const QString &fileName, const QString &reason);

// The name a damaged file is first kept aside under, for the date given.
QString DamagedFileName(const QString &fileName, const QDate &date);

// Whether fileName lies in the settings folder (or below it) and that folder belongs to another
// user than the one the process runs as (root started with a user's folder): the program then
// reads its settings but writes nothing there.
bool IsInForeignSettingsFolder(const QString &fileName);

// Receives each problem with the settings folder or its files as one message for the user. The
// program's dialogs set it at start-up; without one the log is all.
void SetSettingsProblemHandler(std::function<void(const QString &message)> handler);
// Writes the message to the log and hands it to the handler.
void ReportSettingsProblem(const QString &message);
