/*
 * Ties the file of an editor page to what the disk holds. Reads, writes and new names store a
 * snapshot in fDiskState, and DiskChange compares it with the file as it is now. Events of the
 * file system go from the shared watch through queueDiskCheck to checkDisk, which emits
 * DiskChanged for a state not told before; CheckBeforeSave makes the same comparison on demand.
 * Around a save, Written has to renew the snapshot before the check queued by SetSaving(false)
 * runs, or the page's own save would be told as a foreign change.
 */
#include "viewers/editor/teditordocument.h"

#include "filesystem/tzelvofile.h"
#include "foundation/contenthelpers.h"
#include "foundation/languages.h"
#include "foundation/ui/widemessagedlg.h"
#include "platform/rawfiles.h"
#include "viewers/editor/tcommandsdatamodule.h"
#include "viewers/editor/teditortabsheet.h"
#include "viewers/itemfetch.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMultiHash>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Snapshots are compared field by field: device and inode show another file under the same name,
// the times a rewrite of the same size. Times are whole nanoseconds, so 5 s and 20 ns become
// 5000000020.
TEditorDiskState stateOf(const struct stat &st)
{
    TEditorDiskState state;
    state.Exists = true;
    state.Size = qint64(st.st_size);
    state.ModifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // The system also moves this time on a change of mode or owner, so that counts as a change of
    // the file too.
    state.ChangedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    state.Device = quint64(st.st_dev);
    state.Inode = quint64(st.st_ino);
    return state;
}

} // namespace

// One watch for every open document: a path is watched once, however many documents ask for it
// (the system allows each user few watchers). Main thread only.
class TEditorDocumentWatch : public QObject
{
public:
    static TEditorDocumentWatch &Instance()
    {
        // Never deleted: documents may outlive the application's objects at the program's end.
        static auto *watch = new TEditorDocumentWatch;
        return *watch;
    }

    void Add(TEditorDocument *document, const QString &path)
    {
        // A document is held once per path, so one event queues one check for it and one Remove
        // ends its use.
        if (path.isEmpty() || fUsers.contains(path, document))
            return;
        // Only the first user of a path starts the watch, so this test must come before the
        // insert. The user is recorded even when nothing exists at the path, which lets a later
        // Renew start the watch.
        if (!fUsers.contains(path) && QFileInfo::exists(path))
            fWatcher.addPath(path);
        fUsers.insert(path, document);
    }
    void Remove(TEditorDocument *document, const QString &path)
    {
        // The watch ends with its last user: of two documents in one folder, closing the first
        // leaves the folder watched for the second.
        if (fUsers.remove(path, document) > 0 && !fUsers.contains(path))
            fWatcher.removePath(path);
    }
    // A file put in place of the old one is a new node: the watch is taken anew, so that it
    // follows the node the name has now.
    void Renew(const QString &path)
    {
        if (!fUsers.contains(path))
            return;
        // Adding a path that is still listed does nothing, so without this removal the watch would
        // stay on the old node.
        fWatcher.removePath(path);
        if (QFileInfo::exists(path))
            fWatcher.addPath(path);
    }

private:
    TEditorDocumentWatch()
    {
        connect(&fWatcher, &QFileSystemWatcher::fileChanged, this, [this](const QString &path) {
            notify(path);
        });
        // A folder is a key in fUsers like a file. Its events reach every document with a file in
        // it, and checkDisk finds out whether that document's own file is concerned.
        connect(&fWatcher,
                &QFileSystemWatcher::directoryChanged,
                this,
                [this](const QString &path) { notify(path); });
    }
    void notify(const QString &path)
    {
        // The loop runs over a copy of the list and the documents only queue their check, so
        // fUsers does not change under it.
        for (TEditorDocument *document : fUsers.values(path))
            document->queueDiskCheck();
    }

    QFileSystemWatcher fWatcher;
    QMultiHash<QString, TEditorDocument *> fUsers;
};

// Every failure of the look at the file gives the default state, so a file that cannot be reached
// counts as one that is not there.
TEditorDiskState TEditorDiskState::OfPath(const QString &path)
{
    struct stat st = {};
    if (path.isEmpty() || Platform::StatBytes(Platform::PathBytes(path), st, true) != 0)
        return {};
    return stateOf(st);
}

TEditorDocument::TEditorDocument(QObject *parent)
    : QObject(parent)
{}

// A held untitled number stays taken: only the user's close and a save under a name give it
// back.
TEditorDocument::~TEditorDocument()
{
    // The shared watch holds plain pointers to its documents, so a document has to leave it before
    // it goes.
    unwatch();
}

bool TEditorDocument::Open(std::unique_ptr<TZelvoFile> item,
                           bool readOnly,
                           bool isDownloaded,
                           QString &error)
{
    fItem = std::move(item);
    fIsDownloaded = isDownloaded;
    fViewerFile = readOnly;
    QString path;
    if (fItem)
        path = isDownloaded ? fItem->LocalFileName() : fItem->GetFileSystemPath();
    error.clear();
    // Takes the snapshot and starts the watch before the tests below, so both are in place even
    // when the file turns out to be unreadable.
    SetFileName(path);
    if (path.isEmpty() || !CanOpenFile(path, false))
        return false;
    // The question about writing is asked only when the page is not a view already.
    fOpensReadOnly = readOnly || !CanOpenFile(path, true);
    return true;
}

bool TEditorDocument::ReadAll(QByteArray &bytes, qint64 maxSize, QString &error)
{
    // Size, content and snapshot all come from this one descriptor, so they belong to the same
    // file even if the name passes to another one meanwhile.
    const Platform::ScopedFd fd(
        ::open(Platform::PathBytes(fFileName).constData(), O_RDONLY | O_CLOEXEC));
    struct stat st = {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
        error = Platform::ErrorText(errno);
        return false;
    }
    // A file of exactly maxSize bytes is still read; one byte more is refused before anything is
    // loaded.
    if (qint64(st.st_size) > maxSize) {
        error = QStringLiteral("The file is larger than %1 MB, more than the editor can hold.")
                    .arg(maxSize / (1024 * 1024));
        return false;
    }
    // Up to the size of the start: a file that grows meanwhile is taken as it was then.
    QFile file;
    // The descriptor belongs to fd, which closes it at the end; QFile must not close it as well.
    if (!file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        error = file.errorString();
        return false;
    }
    // The snapshot was taken before this read, so a write that comes in between leaves it older
    // than the file, and DiskChange reports it. A file that shrank gives fewer bytes.
    bytes = file.read(qint64(st.st_size));
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    // The state of what was read, not of the name: another file may have taken it meanwhile.
    fDiskState = stateOf(st);
    // A new base ends an earlier KeepMyVersion, and with fTold equal to it checkDisk stays silent
    // until the file differs.
    fHasKept = false;
    fTold = fDiskState;
    return true;
}

void TEditorDocument::KeepDiskState()
{
    // If the name holds no file, that absence becomes the base, and a file that appears there
    // later counts as Changed.
    fDiskState = TEditorDiskState::OfPath(fFileName);
    fHasKept = false;
    fTold = fDiskState;
}

void TEditorDocument::SetFileName(const QString &fileName)
{
    // Returning here keeps the snapshot: setting the same name again must not pass off a foreign
    // change as read.
    if (fileName == fFileName)
        return;
    fFileName = fileName;
    if (!fFileName.isEmpty())
        releaseUntitledNumber();
    KeepDiskState();
    watch();
}

QString TEditorDocument::Title()
{
    if (!fFileName.isEmpty())
        return QFileInfo(fFileName).fileName();
    // -1 means that no number is held. It is taken here and not in the constructor, so a document
    // opened under a name uses none up.
    if (fUntitledNumber == -1)
        fUntitledNumber = CommandsDataModule()->GetUntitledNumber();
    return GetLangText(40278) + QString::number(fUntitledNumber);
}

void TEditorDocument::RecordClose()
{
    // A downloaded item is remembered by its own path: reopening the temporary copy would edit
    // something that is never put back.
    if (fIsDownloaded && fItem)
        CommandsDataModule()->AddMRUEntry(fItem->GetZelvoPath());
    else if (!fFileName.isEmpty())
        CommandsDataModule()->AddMRUEntry(fFileName);
    // The number is free for the next new page at once; a call of Title on an untitled document
    // after this would take one again.
    releaseUntitledNumber();
}

void TEditorDocument::releaseUntitledNumber()
{
    if (fUntitledNumber == -1)
        return;
    CommandsDataModule()->ReleaseUntitledNumber(fUntitledNumber);
    // Guards against a second release, which could free the number after another page has taken
    // it.
    fUntitledNumber = -1;
}

void TEditorDocument::SetModified(bool modified)
{
    // Only the step from unmodified to modified voids the answer; for further edits of a modified
    // page ContentChanged does it.
    if (modified && !fModified)
        fChangesAnswered = false;
    fModified = modified;
}

TEditorDocument::TDiskChange TEditorDocument::DiskChange() const
{
    if (fFileName.isEmpty())
        return TDiskChange::None;
    const TEditorDiskState now = TEditorDiskState::OfPath(fFileName);
    // A kept version covers exactly one state: if the user kept theirs over state B, B is quiet,
    // but a later state C is reported. A file that is gone can be kept over in the same way.
    if (now == fDiskState || (fHasKept && now == fKept))
        return TDiskChange::None;
    return now.Exists ? TDiskChange::Changed : TDiskChange::Gone;
}

void TEditorDocument::KeepMyVersion()
{
    fKept = TEditorDiskState::OfPath(fFileName);
    fHasKept = true;
    fTold = fKept;
}

TEditorDocument::TSaveCheck TEditorDocument::CheckBeforeSave(QWidget *owner)
{
    // Yes does not touch the snapshot; only Written does after the save, so a save that fails
    // leads to the question again.
    const TDiskChange change = DiskChange();
    if (change == TDiskChange::None)
        return TSaveCheck::Write;
    const QString name = QFileInfo(fFileName).fileName();
    TEditorQuestion question;
    question.Default = mbCancel;
    if (change == TDiskChange::Gone) {
        question.Text = QStringLiteral("%1 was deleted or renamed by another program since it was "
                                       "read.\n\nSave the page's text under its name again?")
                            .arg(name);
        question.Buttons = {mbYes, mbCancel};
        question.Captions = {{mbYes, QStringLiteral("&Save")}};
    } else {
        question.Text = QStringLiteral("%1 was changed by another program since it was read.\n\n"
                                       "Overwrite it with the page's text, reload it (the page's "
                                       "changes are lost), or cancel the save?")
                            .arg(name);
        question.Buttons = {mbYes, mbRetry, mbCancel};
        question.Captions
            = {{mbYes, QStringLiteral("&Overwrite")}, {mbRetry, QStringLiteral("&Reload")}};
    }
    switch (AskEditorQuestion(question, owner)) {
    case mrYes:
        return TSaveCheck::Write;
    case mrRetry:
        return TSaveCheck::Reload;
    default:
        // Any result other than Yes or Retry ends here, so nothing is written without an explicit
        // choice.
        return TSaveCheck::Cancel;
    }
}

bool TEditorDocument::Write(const QString &fileName,
                            qint64 size,
                            const TSaveSource &source,
                            QString &error,
                            const std::atomic_bool *cancel)
{
    return SaveUserFileFrom(fileName, size, source, error, cancel);
}

bool TEditorDocument::WriteBytes(const QString &fileName, const QByteArray &content, QString &error)
{
    return Write(
        fileName,
        content.size(),
        [&content](qint64 pos, char *data, qint64 size) {
            // The source answers 0 or an errno value. With 10 bytes of content, position 8 and
            // size 3 reach 11 and are refused, so nothing is copied from beyond the end.
            if (pos < 0 || size < 0 || pos + size > content.size())
                return EINVAL;
            std::memcpy(data, content.constData() + pos, size_t(size));
            return 0;
        },
        error);
}

bool TEditorDocument::Written(QWidget *owner)
{
    KeepDiskState();
    // Taken anew in case the save left a new node under the name.
    watch();
    // Until the local copy is back in its place the page stays modified.
    if (fIsDownloaded && fItem) {
        const TItemTransferResult uploaded = UploadItemFile(fItem.get(), owner);
        if (uploaded == TItemTransferResult::Failed)
            WideMessageDlg(QStringLiteral("File cannot be saved to %1").arg(fItem->ZelvoFolder()),
                           TMsgDlgType::mtError,
                           {mbOK},
                           0,
                           owner);
        // Only a failure has a message; other results short of Done return quietly, and the
        // changes stay unanswered.
        if (uploaded != TItemTransferResult::Done)
            return false;
    }
    fChangesAnswered = true;
    return true;
}

void TEditorDocument::unwatch()
{
    TEditorDocumentWatch &watch = TEditorDocumentWatch::Instance();
    watch.Remove(this, fWatchedFile);
    watch.Remove(this, fWatchedFolder);
    // With the paths cleared, a repeated call finds nothing to remove.
    fWatchedFile.clear();
    fWatchedFolder.clear();
}

// The file and its folder: a rename or removal shows only in the folder, and a replaced file
// leaves the watch on its old node.
void TEditorDocument::watch()
{
    unwatch();
    if (fFileName.isEmpty())
        return;
    TEditorDocumentWatch &watch = TEditorDocumentWatch::Instance();
    fWatchedFile = fFileName;
    fWatchedFolder = QFileInfo(fFileName).absolutePath();
    watch.Add(this, fWatchedFolder);
    watch.Add(this, fWatchedFile);
    // Add does nothing for a path that another document watches already, and that watch may sit on
    // an old node.
    watch.Renew(fWatchedFile);
}

// A save by another program comes as several events: one look at the disk for them all.
void TEditorDocument::queueDiskCheck()
{
    if (fCheckQueued)
        return;
    fCheckQueued = true;
    // Runs once control is back in the event loop, so the events that arrive before it find
    // fCheckQueued set and add nothing.
    QMetaObject::invokeMethod(this, &TEditorDocument::checkDisk, Qt::QueuedConnection);
}

void TEditorDocument::SetSaving(bool saving)
{
    fSaving = saving;
    // checkDisk drops what it sees during a save, so one look is owed at its end.
    if (!saving)
        queueDiskCheck();
}

void TEditorDocument::checkDisk()
{
    // Cleared before the look, so an event that arrives from now on queues a check of its own.
    fCheckQueued = false;
    if (fFileName.isEmpty() || fSaving)
        return;
    // The watch is renewed before the state is read: a change that follows the look then raises a
    // new event.
    TEditorDocumentWatch::Instance().Renew(fWatchedFile);
    if (DiskChange() == TDiskChange::None)
        return;
    const TEditorDiskState now = TEditorDiskState::OfPath(fFileName);
    if (now == fTold)
        return;
    // Set before the signal: a receiver that runs an event loop, as a question to the user does,
    // may let another check in, which must not tell the same state twice.
    fTold = now;
    emit DiskChanged();
}
