/*
 * Records what file operations did as groups of steps, undoes and redoes single steps, and keeps
 * the history in an XML file between runs. A process fills a locked group with steps; each step
 * carries a mode (what can be done next) and a state (how the last try or check went), and the
 * group's own mode is derived from them. A worker thread checks whether the steps can still be
 * carried out and reports each checked group to the main thread. The list, a group's steps, the
 * groups' locked flags and the check's control block have a mutex each. Whoever works on a group
 * holds its locked flag, which keeps the check, RemoveGroup and Clear away from it. At the end of
 * the program the check must stop before the history is saved and freed.
 */
#include "operations/tzelvoundo.h"

#include "filesystem/filemodelhelpers.h"
#include "foundation/languages.h"
#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmainthreadcallqueue.h"
#include "foundation/tmirelworkerthread.h"
#include "foundation/tmirelworkerthreads.h"
#include "foundation/treefilerxml.h"
#include "foundation/ttreefilernode.h"
#include "platform/entrypaths.h"
#include "platform/rawfiles.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <sys/stat.h>
#include <thread>

namespace zelvoundo {

// Text numbers for GetLangText, looked up each time a step name or group title is built; only the
// default plural format is fetched once, when a group is made.
constexpr int kTextMultiDefault = 41131;
constexpr int kTextTitleUndo = 41132;
constexpr int kTextTitleRedo = 41133;
constexpr int kTextTitleNone = 41134;
constexpr int kTextMoveName = 41135;
constexpr int kTextDeleteName = 41136;
constexpr int kTextCopyName = 41137;
constexpr int kTextFolderName = 41138;

// Day counts since 1899-12-30 in local time, as the history file keeps dates.
constexpr double kUnixEpochDays = 25569.0;
constexpr double kMsPerDay = 86400000.0;

// The local offset is added before dividing, so the number stands for the wall clock. Midnight of
// 1970-01-01 local time gives 25569.0, and noon of the next day gives 25570.5, whatever the time
// zone.
double toDays(const QDateTime &value)
{
    const QDateTime local = value.toLocalTime();
    const qint64 localMs = local.toMSecsSinceEpoch() + qint64(local.offsetFromUtc()) * 1000;
    return double(localMs) / kMsPerDay + kUnixEpochDays;
}

// The reverse of toDays. 25570.5 becomes 129600000 ms, which read as UTC shows 1970-01-02 12:00;
// that date and time are then taken as local.
QDateTime fromDays(double days)
{
    const qint64 localMs = qint64((days - kUnixEpochDays) * kMsPerDay);
    // The local wall time back to an instant.
    QDateTime utc = QDateTime::fromMSecsSinceEpoch(localMs, Qt::UTC);
    // UTC serves only as a carrier for the date and time fields here. If they are not a valid
    // local time, the same count is converted from UTC instead.
    QDateTime local(utc.date(), utc.time(), Qt::LocalTime);
    return local.isValid() ? local : utc.toLocalTime();
}

QString pathText(const QByteArray &path)
{
    return Platform::PathText(path);
}

QString fileNamePart(const QByteArray &path)
{
    return Platform::PathText(Platform::NameOfPathBytes(path));
}

// Indexed children ("Items[3]") in index order, read in one pass over the children.
QList<TTreeFilerNode *> indexedChildren(const TTreeFilerNode &node, const QString &name)
{
    // Sorting by the parsed number puts "Items[10]" after "Items[2]", which sorting by text would
    // not. Gaps in the numbering do no harm, and children with equal numbers keep their order in
    // the file.
    QList<QPair<int, TTreeFilerNode *>> found;
    const QString prefix = name + u'[';
    for (int i = 0; i < node.NodeCount(); ++i) {
        TTreeFilerNode *child = node.GetNodeByIndex(i);
        const QString childName = child->Name();
        if (!childName.startsWith(prefix, Qt::CaseInsensitive) || !childName.endsWith(u']'))
            continue;
        bool ok = false;
        // For "Items[3]" the prefix "Items[" has 6 characters and the name 8, so mid(6, 1) gives
        // "3". A child whose brackets hold no number, or a negative one, is left out.
        const int index
            = childName.mid(prefix.size(), childName.size() - prefix.size() - 1).toInt(&ok);
        if (ok && index >= 0)
            found.append({index, child});
    }
    std::stable_sort(
        found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<TTreeFilerNode *> result;
    result.reserve(found.size());
    for (const auto &entry : std::as_const(found))
        result.append(entry.second);
    return result;
}

QString indexedName(const QString &name, int index)
{
    return name + u'[' + QString::number(index) + u']';
}

// The size and last write time of a regular file (links not followed); false for anything else.
bool stampOf(const QByteArray &path, qint64 &size, qint64 &writeNs)
{
    struct stat st = {};
    if (Platform::StatBytes(path, st, false) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Size and time are written only on success; on false the caller's values stay as they were.
    // The time keeps its nanoseconds, so a change within the same second still shows.
    size = qint64(st.st_size);
    writeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec);
    return true;
}

// Links are not followed here either: a link to a folder does not count as a folder.
bool isFolder(const QByteArray &path)
{
    struct stat st = {};
    return Platform::StatBytes(path, st, false) == 0 && S_ISDIR(st.st_mode);
}

// "<trash>/files/<name>" split into the trash folder and the entry name.
bool splitTrashPath(const QByteArray &filesPath, QByteArray &trashDir, QByteArray &name)
{
    QByteArray folder;
    Platform::SplitPathBytes(filesPath, folder, name);
    if (name.isEmpty() || !folder.endsWith("/files"))
        return false;
    trashDir = folder.left(folder.size() - 6);
    return !trashDir.isEmpty();
}

// False for a path that does not have the trash layout as well as for an entry that is no longer
// there. Callers also compare originalPath, since the name inside the trash may by now belong to
// another file.
bool entryAt(const QByteArray &filesPath, Platform::TrashEntry &entry)
{
    QByteArray trashDir;
    QByteArray name;
    return splitTrashPath(filesPath, trashDir, name)
           && Platform::FindTrashEntry(trashDir, name, entry) == 0;
}

} // namespace zelvoundo

using namespace zelvoundo;

// --- Steps ---

TZelvoUndo *TZelvoUndoItem::History() const
{
    // Null for a step that is in no group; the steps then go without questions and trash lookups
    // and treat both as refused.
    return fGroup ? fGroup->History() : nullptr;
}

// Runs DoUndo only when the mode is umUndo; otherwise the state is left alone. After a failure the
// mode stays umUndo, so the step can be tried again. fLastAction tells afterwards whether this
// very call achieved something.
bool TZelvoUndoItem::ExecuteUndo()
{
    fLastAction = umNone;
    if (Mode() != umUndo)
        return false;
    const bool done = DoUndo();
    if (done) {
        SetState(usSucces);
        fLastAction = umUndo;
        // A step that was undone but cannot be redone ends in umNone with usSucces. FullyUndone
        // relies on this pair to tell it from a step that was never carried out.
        SetMode(CanRedo() ? umRedo : umNone);
    } else {
        SetState(usFailed);
    }
    return done;
}

// The counterpart of ExecuteUndo: a success leads back to umUndo without a further condition,
// while a failure keeps umRedo for another try.
bool TZelvoUndoItem::ExecuteRedo()
{
    fLastAction = umNone;
    if (Mode() != umRedo)
        return false;
    const bool done = DoRedo();
    if (done) {
        SetState(usSucces);
        fLastAction = umRedo;
        SetMode(umUndo);
    } else {
        SetState(usFailed);
    }
    return done;
}

void TZelvoUndoItem::Delete()
{
    // Removing the step from its group destroys it, because the group owns it. Nothing of the
    // object may be used after either branch, by this method or by its caller.
    if (fGroup)
        fGroup->Remove(this);
    else
        delete this;
}

void TZelvoUndoItem::WriteToFiler(TTreeFilerNode &node) const
{
    // TZelvoUndoGroup::CreateItem chooses the class by this name when the file is read, so
    // renaming a class makes its stored steps unreadable unless CreateItem still accepts the old
    // name.
    node.WriteString(QStringLiteral("ClassName"), ClassName());
    node.WriteInteger(QStringLiteral("State"), int(State()));
    node.WriteInteger(QStringLiteral("Mode"), int(Mode()));
}

void TZelvoUndoItem::ReadFromFiler(TTreeFilerNode &node)
{
    const int state = node.ReadInteger(QStringLiteral("State"), int(State()));
    const int mode = node.ReadInteger(QStringLiteral("Mode"), int(Mode()));
    // A number outside the enumeration, as a damaged file may hold, is ignored and the current
    // value kept. The test covers the range from the first to the last enumerator, so a value
    // added outside that range would be dropped here.
    if (state >= usNone && state <= usInvalid)
        SetState(TZelvoUndoState(state));
    if (mode >= umUndo && mode <= umNone)
        SetMode(TZelvoUndoMode(mode));
}

void TZelvoUndoItem::WritePath(TTreeFilerNode &node, const QString &key, const QByteArray &path)
{
    // The readable text is written in any case; the exact bytes are added under a second key when
    // the text alone could not restore them. A path with the byte FF under "Path" therefore also
    // gets a "RawPath" entry.
    const QString text = Platform::PathText(path);
    node.WriteWideString(key, text);
    // The stored text drops line feeds and NULs and cannot hold bytes that are not UTF-8.
    if (!Platform::IsTextRoundTrip(path) || text.contains(u'\n') || text.contains(u'\r'))
        node.WriteString(QStringLiteral("Raw") + key,
                         TTreeFilerNode::EncodeBase64(path.constData(), int(path.size())));
}

QByteArray TZelvoUndoItem::ReadPath(TTreeFilerNode &node, const QString &key)
{
    // The raw bytes win over the text when both exist, because the text was then found unable to
    // give the path back.
    const QString raw = node.ReadString(QStringLiteral("Raw") + key, QString());
    if (!raw.isEmpty())
        return TTreeFilerNode::DecodeBase64(raw);
    return Platform::PathBytes(node.ReadWideString(key, QString()));
}

TZelvoUndoItemMove::TZelvoUndoItemMove(const QByteArray &newPath, const QByteArray &restorePath)
    : fRestorePath(restorePath)
    , fNewPath(newPath)
{}

QString TZelvoUndoItemMove::GetName() const
{
    return FormatLangText(GetLangText(kTextMoveName), {pathText(fRestorePath), pathText(fNewPath)});
}

QString TZelvoUndoItemMove::GetFileName() const
{
    return fileNamePart(fRestorePath);
}

// Looks only at the path the next rename would start from. Whether the target place is free is
// decided by the rename itself, since a check made earlier could be out of date by then.
bool TZelvoUndoItemMove::IsValid() const
{
    switch (Mode()) {
    case umUndo:
        return TZelvoUndo::PathExistsBounded(fNewPath);
    case umRedo:
        return TZelvoUndo::PathExistsBounded(fRestorePath);
    default:
        return false;
    }
}

bool TZelvoUndoItemMove::DoUndo()
{
    // Never over what took the old place meanwhile.
    return Platform::RenameNoReplace(fNewPath, fRestorePath) == 0;
}

bool TZelvoUndoItemMove::DoRedo()
{
    // Redo follows the same rule as undo: an entry that now stands at fNewPath makes the rename
    // fail instead of being replaced.
    return Platform::RenameNoReplace(fRestorePath, fNewPath) == 0;
}

void TZelvoUndoItemMove::WriteToFiler(TTreeFilerNode &node) const
{
    TZelvoUndoItem::WriteToFiler(node);
    WritePath(node, QStringLiteral("RestorePath"), fRestorePath);
    WritePath(node, QStringLiteral("NewPath"), fNewPath);
}

void TZelvoUndoItemMove::ReadFromFiler(TTreeFilerNode &node)
{
    TZelvoUndoItem::ReadFromFiler(node);
    fRestorePath = ReadPath(node, QStringLiteral("RestorePath"));
    fNewPath = ReadPath(node, QStringLiteral("NewPath"));
}

TZelvoUndoItemCreate::TZelvoUndoItemCreate(const QByteArray &path)
    : fPath(path)
{
    // The file has to be finished when the step is made, or a later undo finds another size or
    // time and asks. Folders, links and missing entries get no stamp, and their undo skips that
    // question.
    fHasStamp = stampOf(fPath, fSize, fWriteTimeNs);
}

QString TZelvoUndoItemCreate::GetName() const
{
    return FormatLangArg(QStringLiteral("Create %s "), pathText(fPath));
}

QString TZelvoUndoItemCreate::GetFileName() const
{
    return fileNamePart(fPath);
}

bool TZelvoUndoItemCreate::IsValid() const
{
    switch (Mode()) {
    case umUndo:
        return TZelvoUndo::PathExistsBounded(fPath);
    case umRedo: {
        Platform::TrashEntry entry;
        // Comparing the original path keeps a redo from bringing back a different file that took
        // the same name in the trash after ours had left it.
        return entryAt(fTempPath, entry) && entry.originalPath == fPath;
    }
    default:
        return false;
    }
}

// Takes the created entry away: to the trash where that is possible, for good only after the user
// agrees. Each refusal or failure returns false, and fTempPath changes only once the entry is gone
// from its place.
bool TZelvoUndoItemCreate::DoUndo()
{
    TZelvoUndo *history = History();
    const QString text = pathText(fPath);
    if (fHasStamp) {
        qint64 size = 0;
        qint64 writeNs = 0;
        // A file stamped with 120 bytes that now has 130 leads to the question, as does one of
        // equal size with another write time, or a folder or link in its place. Without a history
        // to ask, the undo is refused.
        const bool regular = stampOf(fPath, size, writeNs);
        // Changed since it was made: the user's work is not taken without asking.
        if ((!regular || size != fSize || writeNs != fWriteTimeNs)
            && !(history && history->Ask(TZelvoUndoQuestion::ChangedSince, text)))
            return false;
    }
    // Tested before the move so that the user is asked about a lasting removal in advance, and not
    // after a failed attempt.
    if (Platform::PrepareTrashFor(fPath) != 0) {
        if (!(history && history->Ask(TZelvoUndoQuestion::NoTrash, text)))
            return false;
        if (Platform::RemoveTree(fPath) != 0)
            return false;
        // An empty trash path records that no copy is left to bring back.
        fTempPath.clear();
        return true;
    }
    Platform::TrashEntry entry;
    if (Platform::MoveToTrash(fPath, &entry) != 0)
        return false;
    // The place in the trash is taken from the entry, as the trash can store a file under a name
    // other than its own. DoRedo finds the entry by this path.
    fTempPath = entry.FilesPath();
    return true;
}

bool TZelvoUndoItemCreate::DoRedo()
{
    // Looks the entry up afresh, since the trash may have been emptied or the entry restored by
    // another program after the undo.
    Platform::TrashEntry entry;
    if (!entryAt(fTempPath, entry) || entry.originalPath != fPath)
        return false;
    if (Platform::RestoreFromTrash(entry) != 0)
        return false;
    fTempPath.clear();
    // What comes back is what was made: its stamp holds again.
    fHasStamp = stampOf(fPath, fSize, fWriteTimeNs);
    return true;
}

void TZelvoUndoItemCreate::WriteToFiler(TTreeFilerNode &node) const
{
    TZelvoUndoItem::WriteToFiler(node);
    WritePath(node, QStringLiteral("Path"), fPath);
    // Left out when empty (it reads back empty): a copy of many files keeps its file small.
    if (!fTempPath.isEmpty())
        WritePath(node, QStringLiteral("TempPath"), fTempPath);
    // The presence of both keys stands for fHasStamp. Without them ReadFromFiler leaves the step
    // unstamped, so a size of 0 is a real value and not a sign of a missing stamp.
    if (fHasStamp) {
        node.WriteInt64(QStringLiteral("Size"), fSize);
        node.WriteInt64(QStringLiteral("WriteTime"), fWriteTimeNs);
    }
}

void TZelvoUndoItemCreate::ReadFromFiler(TTreeFilerNode &node)
{
    TZelvoUndoItem::ReadFromFiler(node);
    fPath = ReadPath(node, QStringLiteral("Path"));
    fTempPath = ReadPath(node, QStringLiteral("TempPath"));
    fHasStamp = node.GetNodeExists(QStringLiteral("Size"))
                && node.GetNodeExists(QStringLiteral("WriteTime"));
    if (fHasStamp) {
        fSize = node.ReadInt64(QStringLiteral("Size"), 0);
        fWriteTimeNs = node.ReadInt64(QStringLiteral("WriteTime"), 0);
    }
}

// Undo, redo and validity are those of a created file; the name shown is its own, and CreateItem
// does not make this class from the file.
TZelvoUndoItemCopy::TZelvoUndoItemCopy(const QByteArray &path)
    : TZelvoUndoItemCreate(path)
{}

QString TZelvoUndoItemCopy::GetName() const
{
    return FormatLangArg(GetLangText(kTextCopyName), pathText(fPath));
}

// trashPath may be empty when the place in the trash is not known. The recording time then serves
// to pick the right entry among several with the same original path.
TZelvoUndoItemDelete::TZelvoUndoItemDelete(const QByteArray &path, const QByteArray &trashPath)
    : fPath(path)
    , fTempPath(trashPath)
    , fRecordedMs(QDateTime::currentMSecsSinceEpoch())
{}

QString TZelvoUndoItemDelete::GetName() const
{
    return FormatLangArg(GetLangText(kTextDeleteName), pathText(fPath));
}

QString TZelvoUndoItemDelete::GetFileName() const
{
    return fileNamePart(fPath);
}

// A known trash path has to match exactly, with no fallback to a search, so that an older deletion
// of the same path is not restored by mistake. Without one, the search uses the list made by
// UpdateRecycleBinList, which has to be called beforehand.
bool TZelvoUndoItemDelete::FindEntry(Platform::TrashEntry &entry) const
{
    if (!fTempPath.isEmpty())
        return entryAt(fTempPath, entry) && entry.originalPath == fPath;
    TZelvoUndo *history = History();
    return history && history->FindInRecycleBin(fPath, fRecordedMs, entry);
}

bool TZelvoUndoItemDelete::IsValid() const
{
    switch (Mode()) {
    case umUndo: {
        if (!fTempPath.isEmpty()) {
            Platform::TrashEntry entry;
            return entryAt(fTempPath, entry) && entry.originalPath == fPath;
        }
        // The check runs on a worker thread, so this asks the guarded set that RunCheck fills and
        // not the unguarded list FindEntry uses. The set is emptied when a check ends; outside a
        // check the answer here is false.
        TZelvoUndo *history = History();
        return history && history->IsInCheckedRecycleBin(fPath);
    }
    case umRedo:
        return TZelvoUndo::PathExistsBounded(fPath);
    default:
        return false;
    }
}

bool TZelvoUndoItemDelete::DoUndo()
{
    Platform::TrashEntry entry;
    if (!FindEntry(entry))
        return false;
    // Never over what took the place meanwhile (EEXIST).
    if (Platform::RestoreFromTrash(entry) != 0)
        return false;
    // The old place in the trash is void after the restore. A redo moves the file there again and
    // records the new place.
    fTempPath.clear();
    return true;
}

// fTempPath is known after this even if the first deletion was recorded without one, so the next
// undo goes straight to the entry and needs no search.
bool TZelvoUndoItemDelete::DoRedo()
{
    Platform::TrashEntry entry;
    if (Platform::MoveToTrash(fPath, &entry) != 0)
        return false;
    fTempPath = entry.FilesPath();
    return true;
}

void TZelvoUndoItemDelete::WriteToFiler(TTreeFilerNode &node) const
{
    TZelvoUndoItem::WriteToFiler(node);
    WritePath(node, QStringLiteral("Path"), fPath);
    WritePath(node, QStringLiteral("TempPath"), fTempPath);
    // A file without this value reads back as 0, for which FindInRecycleBin takes the newest
    // matching entry.
    node.WriteInt64(QStringLiteral("Recorded"), fRecordedMs);
}

void TZelvoUndoItemDelete::ReadFromFiler(TTreeFilerNode &node)
{
    TZelvoUndoItem::ReadFromFiler(node);
    fPath = ReadPath(node, QStringLiteral("Path"));
    fTempPath = ReadPath(node, QStringLiteral("TempPath"));
    fRecordedMs = node.ReadInt64(QStringLiteral("Recorded"), 0);
}

TZelvoUndoFolderCreate::TZelvoUndoFolderCreate(const QByteArray &path)
    : fPath(path)
{}

QString TZelvoUndoFolderCreate::GetName() const
{
    return FormatLangArg(GetLangText(kTextFolderName), pathText(fPath));
}

QString TZelvoUndoFolderCreate::GetFileName() const
{
    return fileNamePart(fPath);
}

// An undo is valid as long as something exists at the path, a redo as long as nothing does. That
// the folder is empty is not checked here; DoUndo finds out by trying.
bool TZelvoUndoFolderCreate::IsValid() const
{
    switch (Mode()) {
    case umUndo:
        return TZelvoUndo::PathExistsBounded(fPath);
    case umRedo:
        return !TZelvoUndo::PathExistsBounded(fPath);
    default:
        return false;
    }
}

bool TZelvoUndoFolderCreate::DoUndo()
{
    // rmdir takes only an empty folder; never anything that is not a folder.
    return isFolder(fPath) && Platform::RemoveEntry(fPath) == 0;
}

bool TZelvoUndoFolderCreate::DoRedo()
{
    QList<QByteArray> created;
    // An existing entry makes the redo fail. Otherwise a folder that somebody else made meanwhile
    // would count as ours, and the next undo would remove it if empty.
    return !Platform::EntryExists(fPath) && Platform::MakeFolders(fPath, &created) == 0;
}

void TZelvoUndoFolderCreate::WriteToFiler(TTreeFilerNode &node) const
{
    TZelvoUndoItem::WriteToFiler(node);
    WritePath(node, QStringLiteral("Path"), fPath);
}

void TZelvoUndoFolderCreate::ReadFromFiler(TTreeFilerNode &node)
{
    TZelvoUndoItem::ReadFromFiler(node);
    fPath = ReadPath(node, QStringLiteral("Path"));
}

// --- Groups ---

std::mutex &UndoLock()
{
    // One mutex for the locked flags of all groups. It is held only while a flag is read or set,
    // never during the work the flag protects. Being a local static, it is created on first use,
    // which C++ makes thread-safe.
    static std::mutex lock;
    return lock;
}

// The date comes from the history's clock when there is one. It appears in the title and decides
// at the next start whether the steps are still young enough to read.
TZelvoUndoGroup::TZelvoUndoGroup(TZelvoUndo *history)
    : fHistory(history)
    , fFormatMulti(GetLangText(kTextMultiDefault))
    , fFormatSingle(QStringLiteral("\"%s\""))
    , fDateTime(history ? history->Now() : QDateTime::currentDateTime())
{}

TZelvoUndoGroup::~TZelvoUndoGroup() = default;

void TZelvoUndoGroup::AddCopy(const QByteArray &newPath)
{
    Add(std::make_unique<TZelvoUndoItemCopy>(newPath));
}

// A created file is stamped as its step is made, so call this after the file has been completely
// written. A created folder has no stamp; its undo succeeds only while it is empty.
void TZelvoUndoGroup::AddCreate(const QByteArray &newPath, bool createFolder)
{
    if (createFolder)
        Add(std::make_unique<TZelvoUndoFolderCreate>(newPath));
    else
        Add(std::make_unique<TZelvoUndoItemCreate>(newPath));
}

void TZelvoUndoGroup::AddDelete(const QByteArray &path, const QByteArray &trashPath)
{
    Add(std::make_unique<TZelvoUndoItemDelete>(path, trashPath));
}

// The place the entry has now comes first, the place it came from second. Swapped arguments would
// make the undo start from a path where nothing is.
void TZelvoUndoGroup::AddMove(const QByteArray &newPath, const QByteArray &restorePath)
{
    Add(std::make_unique<TZelvoUndoItemMove>(newPath, restorePath));
}

void TZelvoUndoGroup::Add(std::unique_ptr<TZelvoUndoItem> item)
{
    if (!item)
        return;
    // The link to the group is set before the step becomes visible in the list, so a reader never
    // meets a listed step without its group. The group's own mode is not refreshed here;
    // UpdateGroupMode does that.
    item->fGroup = this;
    std::lock_guard guard(fItemsLock);
    fItems.push_back(std::move(item));
}

int TZelvoUndoGroup::Count() const
{
    std::lock_guard guard(fItemsLock);
    return int(fItems.size());
}

// The group keeps ownership, and the lock ends with this call. The pointer holds until the step is
// removed or the steps are cleared, so the caller should hold the group's locked flag while using
// it. An index out of range gives null.
TZelvoUndoItem *TZelvoUndoGroup::GetItem(int index) const
{
    std::lock_guard guard(fItemsLock);
    return index >= 0 && index < int(fItems.size()) ? fItems[size_t(index)].get() : nullptr;
}

int TZelvoUndoGroup::IndexOf(const TZelvoUndoItem *item) const
{
    std::lock_guard guard(fItemsLock);
    for (size_t i = 0; i < fItems.size(); ++i)
        if (fItems[i].get() == item)
            return int(i);
    return -1;
}

void TZelvoUndoGroup::Remove(TZelvoUndoItem *item)
{
    // Declared outside the block so that the step is destroyed after fItemsLock is released. A
    // step that is not in this group is left alone.
    std::unique_ptr<TZelvoUndoItem> taken;
    {
        std::lock_guard guard(fItemsLock);
        auto it = std::find_if(
            fItems.begin(), fItems.end(), [item](const auto &held) { return held.get() == item; });
        if (it == fItems.end())
            return;
        taken = std::move(*it);
        fItems.erase(it);
    }
}

void TZelvoUndoGroup::ClearItems()
{
    // The order of these two declarations matters: the guard is destroyed first, so the old steps
    // are freed without the lock being held.
    std::vector<std::unique_ptr<TZelvoUndoItem>> taken;
    std::lock_guard guard(fItemsLock);
    taken.swap(fItems);
}

// Marks the group as in use. This is a flag and not a held mutex: it may stay set for a whole run
// and be cleared from another thread. Use it where a second user would be a programming error, and
// TryLock where the group may rightly be busy.
void TZelvoUndoGroup::Lock()
{
    std::lock_guard guard(UndoLock());
    if (fLocked)
        throw EZelvoUndoError("undo group already locked");
    fLocked = true;
}

bool TZelvoUndoGroup::TryLock()
{
    std::lock_guard guard(UndoLock());
    if (fLocked)
        return false;
    fLocked = true;
    return true;
}

// Clears the flag without checking who set it, so only the caller whose Lock or TryLock succeeded
// may call this.
void TZelvoUndoGroup::Unlock()
{
    std::lock_guard guard(UndoLock());
    fLocked = false;
}

bool TZelvoUndoGroup::Locked() const
{
    std::lock_guard guard(UndoLock());
    return fLocked;
}

// The group can be undone or redone only as a whole: the steps have to agree on one mode and none
// may be invalid. Modes undo, undo, redo give umNone, as does a single usInvalid step. A group
// without steps keeps the mode it has.
void TZelvoUndoGroup::UpdateGroupMode()
{
    std::lock_guard guard(fItemsLock);
    if (fItems.empty())
        return;
    TZelvoUndoMode mode = fItems.front()->Mode();
    for (const auto &item : fItems) {
        if (item->Mode() != mode || item->State() == usInvalid) {
            mode = umNone;
            break;
        }
    }
    fMode.store(mode);
}

// Also true for a group with mixed modes. If one created file went to the trash (umRedo) and
// another was removed for good (umNone with usSucces), UpdateGroupMode gives umNone, yet nothing
// is left to undo.
bool TZelvoUndoGroup::FullyUndone() const
{
    std::lock_guard guard(fItemsLock);
    return !fItems.empty() && std::all_of(fItems.cbegin(), fItems.cend(), [](const auto &item) {
        const TZelvoUndoMode mode = item->Mode();
        const TZelvoUndoState state = item->State();
        return (mode == umRedo && state != usInvalid) || (mode == umNone && state == usSucces);
    });
}

QString TZelvoUndoGroup::Title() const
{
    QString base;
    const int count = Count();
    // The single format needs exactly one step with a file name to show. A group with several
    // steps, none, or one without a name falls back to the plural format with its count.
    const TZelvoUndoItem *only = count == 1 ? GetItem(0) : nullptr;
    const QString fileName = only ? only->FileName() : QString();
    if (!fileName.isEmpty())
        base = FormatLangArg(fFormatSingle, fileName);
    else
        base = FormatLangText(fFormatMulti, {QString::number(count)});
    // FullyUndone is asked because a completely undone group can have the mode umNone, and it
    // should still be titled as undone.
    const int id = Mode() == umUndo                    ? kTextTitleUndo
                   : Mode() == umRedo || FullyUndone() ? kTextTitleRedo
                                                       : kTextTitleNone;
    return FormatLangText(GetLangText(id),
                          {base, QLocale().toString(fDateTime, QLocale::ShortFormat)});
}

void TZelvoUndoGroup::WriteToFiler(TTreeFilerNode &node) const
{
    node.WriteWideString(QStringLiteral("FormatSingle"), fFormatSingle);
    node.WriteWideString(QStringLiteral("FormatMulti"), fFormatMulti);
    node.WriteWideString(QStringLiteral("IconName"), fIconName);
    node.WriteDouble(QStringLiteral("DateTime"), toDays(fDateTime));
    node.WriteDouble(QStringLiteral("UndoGroup"), double(ID()));
    // The steps a restart would drop are not written: a copy of many files would otherwise fill
    // the file and push older groups that can be brought back out of it.
    std::lock_guard guard(fItemsLock);
    // The index advances only for written steps, which keeps the numbers without gaps: for a move,
    // a copy and a creation, the move becomes "Items[0]" and the creation "Items[1]".
    int index = 0;
    for (const auto &item : fItems) {
        if (CreateItem(item->ClassName()))
            item->WriteToFiler(*node.AddChild(indexedName(QStringLiteral("Items"), index++)));
    }
}

// Counts with the same test WriteToFiler applies, so Save can leave out a group that would be
// written without steps.
int TZelvoUndoGroup::RestorableCount() const
{
    std::lock_guard guard(fItemsLock);
    return int(std::count_if(fItems.begin(), fItems.end(), [](const auto &item) {
        return CreateItem(item->ClassName()) != nullptr;
    }));
}

// Both the factory for reading and the test for what is worth writing: null means the class does
// not outlive a restart. A new kind of step that should be kept has to be added here. The names
// are compared without regard to case.
std::unique_ptr<TZelvoUndoItem> TZelvoUndoGroup::CreateItem(const QString &className)
{
    // Copies and created folders are not brought back after a restart.
    if (className.compare(QStringLiteral("TZelvoUndoItemMove"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TZelvoUndoItemMove>();
    if (className.compare(QStringLiteral("TZelvoUndoItemCreate"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TZelvoUndoItemCreate>();
    if (className.compare(QStringLiteral("TZelvoUndoItemDelete"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TZelvoUndoItemDelete>();
    return nullptr;
}

// Replaces the steps and header values with those of the node. NextID locks the history's list, so
// the caller must not hold fListLock.
void TZelvoUndoGroup::ReadFromFiler(TTreeFilerNode &node)
{
    ClearItems();
    const QDateTime now = fHistory ? fHistory->Now() : QDateTime::currentDateTime();
    fFormatSingle = node.ReadWideString(QStringLiteral("FormatSingle"), QString());
    fFormatMulti = node.ReadWideString(QStringLiteral("FormatMulti"), QString());
    fIconName = node.ReadWideString(QStringLiteral("IconName"), QString());
    // A missing date counts as now, which keeps the steps.
    const double days = node.ReadDouble(QStringLiteral("DateTime"), toDays(now));
    fDateTime = fromDays(days);

    qint64 id = 0;
    // A missing, negative or unreadable number is replaced by a fresh one from the history, or by
    // 0 without a history.
    const QString idText = node.ReadString(QStringLiteral("UndoGroup"), QString()).trimmed();
    if (!idText.isEmpty()
        && TTreeFilerNode::ParseInt64(idText, 0, std::numeric_limits<qint64>::max(), id))
        SetID(id);
    else
        SetID(fHistory ? fHistory->NextID() : 0);

    // Steps older than one day are not brought back. With now at 45000.5, a group dated 44999.4 is
    // 1.1 days old and stays empty, and Read then drops it; one dated 44999.6 keeps its steps.
    if (toDays(now) - days > 1.0)
        return;
    for (TTreeFilerNode *child : indexedChildren(node, QStringLiteral("Items"))) {
        // A node with an unknown or missing class name is skipped, and the remaining steps are
        // still read.
        std::unique_ptr<TZelvoUndoItem> item
            = CreateItem(child->ReadString(QStringLiteral("ClassName"), QString()));
        if (!item)
            continue;
        item->ReadFromFiler(*child);
        Add(std::move(item));
    }
    UpdateGroupMode();
    RemoveFinishedStates();
}

// --- The validity check ---

struct TZelvoUndo::TCheckControl
{
    std::mutex lock;
    bool running = false; // guarded by lock
    bool again = false;   // guarded by lock
    std::atomic<bool> stop{false};
};

// Checks every group once (again when asked meanwhile), reporting each to the main thread.
class TZelvoUndoCheckThread : public TMirelWorkerThread
{
public:
    TZelvoUndoCheckThread(TZelvoUndo *history, std::shared_ptr<TZelvoUndo::TCheckControl> control)
        : TMirelWorkerThread(history)
        , fHistory(history)
        , fControl(std::move(control))
    {}

protected:
    void Execute() override
    {
        // Each turn is a full pass over the groups. Several requests made during one pass lead to
        // a single further pass, since they only set the same flag.
        for (;;) {
            fHistory->RunCheck(fControl->stop, [this](TZelvoUndoGroup *group) {
                SyncMethod([this, group] { fHistory->CheckDone(group); });
            });
            // The test for another pass and the clearing of running happen under one lock. A
            // request from Check therefore either is seen here or finds running false and starts a
            // new thread; it cannot get lost in between.
            std::lock_guard guard(fControl->lock);
            if (fControl->again && !fControl->stop.load() && !Terminated()) {
                fControl->again = false;
                continue;
            }
            // From here on the history may go: nothing of it is touched any more.
            fControl->running = false;
            fControl->again = false;
            break;
        }
        // Lets a main thread waiting in WaitForCheck look at the running flag again.
        MainThreadCalls().Wake();
    }

private:
    TZelvoUndo *const fHistory;
    const std::shared_ptr<TZelvoUndo::TCheckControl> fControl;
};

// --- The history ---

TZelvoUndo::TZelvoUndo(const QString &fileName)
    : fFileName(fileName)
    , fCheck(std::make_shared<TCheckControl>())
{
    WorkerThreads().RegisterThreadOwner(this);
}

TZelvoUndo::~TZelvoUndo()
{
    // Comes before the members are destroyed, because a running pass still uses the groups and the
    // checked trash set.
    StopCheck();
    // A job that never got to run its end keeps no way back to us.
    WorkerThreads().UnregisterThreadOwner(this);
}

IZelvoUndoGroup *TZelvoUndo::AddLockedGroup(const QString &multiFormat,
                                            const QString &singleFormat,
                                            const QString &iconName)
{
    auto group = std::make_shared<TZelvoUndoGroup>(this);
    group->SetFormatMulti(multiFormat);
    group->SetFormatSingle(singleFormat);
    group->SetIconName(iconName);
    // Locked before it is listed. In the other order the check or Clear could take the group
    // before the process has it. The list owns the group; the returned pointer stays good while
    // the group is locked, as RemoveGroup and Clear pass over locked groups.
    group->Lock();
    std::lock_guard guard(fListLock);
    group->SetID(++fLastID);
    fGroups.push_back(group);
    return group.get();
}

// Like AddLockedGroup but with the default formats. Without the lock, another thread may remove
// the group at once, so the returned pointer then has no protection.
TZelvoUndoGroup *TZelvoUndo::Add(bool locked)
{
    auto group = std::make_shared<TZelvoUndoGroup>(this);
    if (locked)
        group->Lock();
    std::lock_guard guard(fListLock);
    group->SetID(++fLastID);
    fGroups.push_back(group);
    return group.get();
}

// Numbers only rise and are not reused when a group is removed, so an old number cannot point to a
// newer group.
qint64 TZelvoUndo::NextID()
{
    std::lock_guard guard(fListLock);
    return ++fLastID;
}

qint64 TZelvoUndo::LastID() const
{
    std::lock_guard guard(fListLock);
    return fLastID;
}

int TZelvoUndo::Count() const
{
    std::lock_guard guard(fListLock);
    return int(fGroups.size());
}

// The shared pointer keeps the group alive even if it is removed from the list meanwhile. An index
// out of range gives null.
TZelvoUndoGroupPtr TZelvoUndo::GetGroup(int index) const
{
    std::lock_guard guard(fListLock);
    return index >= 0 && index < int(fGroups.size()) ? fGroups[size_t(index)] : nullptr;
}

// A copy of the list, so callers can go through the groups without holding fListLock while steps
// are checked or written.
QList<TZelvoUndoGroupPtr> TZelvoUndo::Groups() const
{
    std::lock_guard guard(fListLock);
    return QList<TZelvoUndoGroupPtr>(fGroups.begin(), fGroups.end());
}

TZelvoUndoGroupPtr TZelvoUndo::FindGroup(qint64 id) const
{
    std::lock_guard guard(fListLock);
    for (const TZelvoUndoGroupPtr &group : fGroups)
        if (group->ID() == id)
            return group;
    return nullptr;
}

// False for null, for a group in use and for one that is not in the list. After a success the
// caller's pointer may be dangling unless it holds a shared pointer of its own.
bool TZelvoUndo::RemoveGroup(TZelvoUndoGroup *group)
{
    if (!group || !group->TryLock())
        return false;
    // Keeps the group alive past its removal from the list, because Unlock below still needs it.
    TZelvoUndoGroupPtr taken;
    {
        std::lock_guard guard(fListLock);
        auto it = std::find_if(fGroups.begin(), fGroups.end(), [group](const auto &held) {
            return held.get() == group;
        });
        if (it != fGroups.end()) {
            taken = *it;
            fGroups.erase(it);
        }
    }
    group->Unlock();
    return bool(taken);
}

// Clock, when set, replaces the system time for new groups and for the age test on reading.
QDateTime TZelvoUndo::Now() const
{
    return Clock ? Clock() : QDateTime::currentDateTime();
}

// Adds the stored groups behind those already listed; calling it twice would list them twice.
// False without a file name and for a file that is missing, larger than MaxFileSize or not
// readable as XML.
bool TZelvoUndo::Read()
{
    if (fFileName.isEmpty())
        return false;
    const QFileInfo info(fFileName);
    if (!info.exists() || info.size() > MaxFileSize)
        return false;
    TTreeFilerNode tree;
    if (!tree.LoadFromXML(fFileName))
        return false;
    const qint64 storedLast = tree.ReadInt64(QStringLiteral("LastID"), 0);
    {
        std::lock_guard guard(fListLock);
        // Raised before the groups are read, so that a group without a usable number gets one
        // above the stored last number.
        fLastID = std::max(fLastID, storedLast);
    }
    // The groups are built without fListLock, since reading one may call NextID, which takes that
    // lock. Groups left without steps, for instance because of their age, are not listed.
    std::vector<TZelvoUndoGroupPtr> read;
    for (TTreeFilerNode *child : indexedChildren(tree, QStringLiteral("Group"))) {
        auto group = std::make_shared<TZelvoUndoGroup>(this);
        group->ReadFromFiler(*child);
        if (group->Count() > 0)
            read.push_back(std::move(group));
    }
    std::lock_guard guard(fListLock);
    for (const TZelvoUndoGroupPtr &group : read) {
        // A number read beyond the stored last one must not be given out again.
        fLastID = std::max(fLastID, group->ID());
        fGroups.push_back(group);
    }
    return true;
}

// Writes the groups to memory first and replaces the file only when the result is complete and
// within MaxFileSize, the limit Read applies. Returns false without a file name.
bool TZelvoUndo::Save() const
{
    if (fFileName.isEmpty())
        return false;
    const QList<TZelvoUndoGroupPtr> groups = Groups();
    const qint64 lastID = LastID();
    // Builds the whole document from the group at position first onwards. Skipped groups use up no
    // index, so the numbering in the file has no gaps.
    auto document = [&](qsizetype first) {
        TTreeFilerNode tree;
        tree.WriteInt64(QStringLiteral("LastID"), lastID);
        int index = 0;
        for (qsizetype i = first; i < groups.size(); ++i) {
            groups[i]->RemoveFinishedStates();
            if (groups[i]->RestorableCount() == 0)
                continue;
            groups[i]->WriteToFiler(*tree.AddChild(indexedName(QStringLiteral("Group"), index++)));
        }
        QByteArray bytes;
        TTreeFilerXML::Save(tree, bytes);
        return bytes;
    };

    qsizetype first = 0;
    QByteArray bytes = document(first);
    if (bytes.size() > MaxFileSize) {
        // Too big to be read back: the oldest groups go, so the next start keeps the newest.
        // Each group's share is measured alone, and the cut is made once from those sizes.
        const qsizetype base = document(groups.size()).size();
        QList<qsizetype> sizes;
        qsizetype total = base;
        for (const TZelvoUndoGroupPtr &group : groups) {
            TTreeFilerNode alone;
            group->WriteToFiler(*alone.AddChild(indexedName(QStringLiteral("Group"), 0)));
            QByteArray part;
            TTreeFilerXML::Save(alone, part);
            const qsizetype size = std::max<qsizetype>(0, part.size() - base) + 16;
            sizes.append(size);
            total += size;
        }
        // With a base of 100, shares of 500, 300 and 200 and a limit of 700, the total starts at
        // 1100; dropping the first group leaves 600, and the cut is done.
        while (first < groups.size() && total > MaxFileSize)
            total -= sizes[first++];
        bytes = document(first);
        // The shares are only estimates, so the real document is measured again and further groups
        // go one at a time until it fits or none is left.
        while (bytes.size() > MaxFileSize && first < groups.size())
            bytes = document(++first);
    }
    if (bytes.isEmpty())
        return false;
    QString error;
    if (!SaveFileReplacing(fFileName, bytes, &error)) {
        qWarning("Cannot save the undo history %s: %s", qPrintable(fFileName), qPrintable(error));
        return false;
    }
    return true;
}

// Asks for a check and returns at once. While one is running, the request is left with that
// thread, so two checks never run side by side.
void TZelvoUndo::Check()
{
    {
        std::lock_guard guard(fCheck->lock);
        if (fCheck->running) {
            fCheck->again = true;
            return;
        }
        fCheck->running = true;
        // Clears the stop left by an earlier StopCheck; otherwise the new pass would end before
        // its first group.
        fCheck->stop.store(false);
    }
    StartCheckThread();
}

void TZelvoUndo::StartCheckThread()
{
    auto *thread = new TZelvoUndoCheckThread(this, fCheck);
    try {
        WorkerThreads().Execute(thread);
    } catch (const std::exception &error) {
        qWarning("The undo check did not start: %s", error.what());
        // The thread will not run its end, so its object is released and running is reset here.
        // Left set, the flag would block later checks and make StopCheck wait forever.
        thread->Release();
        std::lock_guard guard(fCheck->lock);
        fCheck->running = false;
    }
}

bool TZelvoUndo::CheckRunning() const
{
    std::lock_guard guard(fCheck->lock);
    return fCheck->running;
}

bool TZelvoUndo::WaitForCheck(int timeoutMs)
{
    // A copy of the shared pointer, so the condition can be tested without touching the history
    // itself.
    auto control = fCheck;
    auto done = [control] {
        std::lock_guard guard(control->lock);
        return !control->running;
    };
    // On the main thread a plain sleep would deadlock: the check delivers its reports there and
    // could not finish while nobody serves them.
    if (TMainThreadCallQueue::IsMainThread())
        return WaitInMainThread(done, timeoutMs);
    // Off the main thread nothing calls back into us: a plain poll does.
    while (!done())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
}

void TZelvoUndo::StopCheck()
{
    fCheck->stop.store(true);
    {
        std::lock_guard guard(fCheck->lock);
        // Withdraws a waiting request, so that no pass is left over to be started after this stop.
        fCheck->again = false;
    }
    // Never abandoned: the check reads our groups until it ends. The wait serves its calls into
    // the main thread.
    WaitForCheck(-1);
    fCheck->stop.store(false);
}

// Runs on the check thread. It takes the trash listing once, then tests the steps of each free
// group and reports that group. The step states it sets feed UpdateGroupMode, which decides what
// the group offers.
void TZelvoUndo::RunCheck(const std::atomic<bool> &stop,
                          const std::function<void(TZelvoUndoGroup *)> &done)
{
    // Collected before the lock is taken, because listing the trash reads from disk and would hold
    // up callers of IsInCheckedRecycleBin.
    QSet<QByteArray> keys;
    for (const Platform::TrashEntry &entry : Platform::ListTrash())
        keys.insert(entry.originalPath);
    {
        std::lock_guard guard(fCheckListLock);
        fCheckRecycleBin = std::move(keys);
    }
    // The copy holds shared pointers, so a group removed during the pass stays alive until it has
    // been tested and reported.
    const QList<TZelvoUndoGroupPtr> groups = Groups();
    for (const TZelvoUndoGroupPtr &group : groups) {
        if (stop.load())
            break;
        // A group in use is skipped without a report; its steps may be changing just now. It keeps
        // its mode until a later check.
        if (!group->TryLock())
            continue;
        bool complete = true;
        for (int i = 0; i < group->Count(); ++i) {
            if (stop.load()) {
                complete = false;
                break;
            }
            TZelvoUndoItem *item = group->GetItem(i);
            // A step undone for good has nothing left to carry out, and is not at fault.
            if (item->Mode() == umNone)
                continue;
            if (item->IsValid()) {
                // A step that was invalid or failed earlier gets a new chance once its files are
                // back in place. usSucces is kept, as FullyUndone may need it.
                if (item->State() == usFailed || item->State() == usInvalid)
                    item->SetState(usNone);
            } else {
                item->SetState(usInvalid);
            }
        }
        // After an early stop only some steps have fresh states, so the group's mode is left as it
        // was.
        if (complete)
            group->UpdateGroupMode();
        // Released before the report, so that the receiver can lock the group itself.
        group->Unlock();
        done(group.get());
    }
    std::lock_guard guard(fCheckListLock);
    fCheckRecycleBin.clear();
}

void TZelvoUndo::CheckDone(TZelvoUndoGroup *group)
{
    if (OnCheckDone)
        OnCheckDone(group);
}

void TZelvoUndo::UpdateGroupUndoMode()
{
    for (const TZelvoUndoGroupPtr &group : Groups())
        group->UpdateGroupMode();
}

// Makes the list FindInRecycleBin searches. It reflects the trash at this moment and is not
// guarded by a lock. One path can have several entries, one for each time it was trashed.
void TZelvoUndo::UpdateRecycleBinList()
{
    fRecycleBin.clear();
    for (const Platform::TrashEntry &entry : Platform::ListTrash())
        fRecycleBin[entry.originalPath].append(entry);
}

bool TZelvoUndo::FindInRecycleBin(const QByteArray &path,
                                  qint64 nearMs,
                                  Platform::TrashEntry &entry) const
{
    const auto it = fRecycleBin.constFind(path);
    if (it == fRecycleBin.constEnd() || it->isEmpty())
        return false;
    // A path trashed more than once: the entry deleted nearest to when the step was recorded.
    qint64 best = std::numeric_limits<qint64>::max();
    bool found = false;
    for (const Platform::TrashEntry &candidate : *it) {
        const qint64 at
            = candidate.deletionDate.isValid() ? candidate.deletionDate.toMSecsSinceEpoch() : 0;
        // Recorded at 5000, entries deleted at 4000 and 9000 have distances 1000 and 4000, so the
        // first wins. Without a recorded time the distances are -4000 and -9000, and the smaller
        // one picks the newest. An entry without a valid date counts as time 0.
        const qint64 distance = nearMs > 0 ? std::llabs(at - nearMs) : -at;
        // The first candidate is taken whatever its distance, so a non-empty list gives a result
        // even without usable dates.
        if (!found || distance < best) {
            best = distance;
            entry = candidate;
            found = true;
        }
    }
    return found;
}

bool TZelvoUndo::IsInCheckedRecycleBin(const QByteArray &path) const
{
    std::lock_guard guard(fCheckListLock);
    return fCheckRecycleBin.contains(path);
}

bool TZelvoUndo::DeleteToRecycleBin(const QByteArray &path, Platform::TrashEntry *entry)
{
    return Platform::MoveToTrash(path, entry) == 0;
}

// trashPath comes back in the "<trash>/files/<name>" form that entryAt takes apart, ready to be
// passed to AddDelete. It is empty after a failure.
bool TZelvoUndo::DeleteLongFile(const QByteArray &fileName, QByteArray &trashPath)
{
    trashPath.clear();
    Platform::TrashEntry entry;
    if (!DeleteToRecycleBin(fileName, &entry))
        return false;
    trashPath = entry.FilesPath();
    return true;
}

bool TZelvoUndo::PathExistsBounded(const QByteArray &path)
{
    if (path.isEmpty())
        return false;
    if (Platform::IsTextRoundTrip(path))
        return PathExistsQuick(Platform::PathText(path), eftBoth);
    // A name text cannot hold: its folder through the probe, then the entry itself.
    const QByteArray folder = Platform::FolderOfPathBytes(path);
    // The folder is probed first, because EntryExists is a direct file system call without the
    // probe in front of it. If the folder is missing, the entry need not be looked up.
    if (Platform::IsTextRoundTrip(folder)
        && !PathExistsQuick(Platform::PathText(folder), eftFolder))
        return false;
    return Platform::EntryExists(path);
}

// False when there is no trash folder at all; count and size are 0 then.
bool TZelvoUndo::TrashSummary(qint64 &count, qint64 &size)
{
    count = 0;
    size = 0;
    const QList<QByteArray> dirs = Platform::TrashDirs();
    if (dirs.isEmpty())
        return false;
    for (const QByteArray &dir : dirs) {
        for (const Platform::TrashEntry &entry : Platform::ListTrashDir(dir)) {
            ++count;
            struct stat st = {};
            // A trashed folder adds to the count but not to the size, as its contents are not
            // walked. A link adds its own size and not that of its target, and an entry that
            // cannot be read is counted without a size.
            if (Platform::StatBytes(entry.FilesPath(), st, false) == 0 && !S_ISDIR(st.st_mode))
                size += qint64(st.st_size);
        }
    }
    return true;
}

// Without a handler the answer is no, so nothing that needs consent happens unasked.
bool TZelvoUndo::Ask(TZelvoUndoQuestion question, const QString &path) const
{
    return OnAsk && OnAsk(question, path);
}

bool TZelvoUndo::Clear(bool emptyRecycleBin)
{
    // The trash comes first: if the user declines or an entry cannot be removed, the method ends
    // here with the history untouched, and entries still in the trash keep their undo steps.
    if (emptyRecycleBin) {
        if (!Ask(TZelvoUndoQuestion::EmptyTrash, QString()))
            return false;
        bool emptied = true;
        // A failure does not end the loop; the remaining entries are still removed.
        for (const Platform::TrashEntry &entry : Platform::ListTrash())
            if (Platform::RemoveFromTrash(entry) != 0)
                emptied = false;
        // Counted afresh, since a successful loop covers only the entries it listed and others may
        // have arrived meanwhile.
        qint64 count = 0;
        qint64 size = 0;
        if (!emptied || !TrashSummary(count, size) || count > 0)
            return false;
    }
    // Declared before the guard, so the removed groups and their steps are freed after fListLock
    // is released.
    std::vector<TZelvoUndoGroupPtr> removed;
    std::lock_guard guard(fListLock);
    std::vector<TZelvoUndoGroupPtr> kept;
    for (const TZelvoUndoGroupPtr &group : fGroups) {
        // A group that a process or the check holds stays.
        if (group->TryLock())
            removed.push_back(group);
        else
            kept.push_back(group);
    }
    fGroups.swap(kept);
    // The groups are out of the list by now, so nobody can find them there; the flag is cleared
    // for those who still hold a shared pointer.
    for (const TZelvoUndoGroupPtr &group : removed)
        group->Unlock();
    return true;
}

// --- The program's history ---

namespace {
TZelvoUndo *globalUndo = nullptr; // main thread
}

// Made at the first call and meant for the main thread, as the pointer has no lock. The stored
// groups are not loaded here; that takes a call of Read.
TZelvoUndo *GlobalUndo()
{
    if (!globalUndo) {
        // Stays empty when the settings file cannot be named. Read and Save then return false
        // without touching the disk.
        QString fileName;
        try {
            fileName = GetSettingsFile(QStringLiteral("ZelvoUndo"), QStringLiteral(".xml"));
        } catch (const std::exception &e) {
            // The start has told the user about the settings folder; the history lives on in
            // memory for this run.
            qWarning("The undo history will not be kept: %s", e.what());
        }
        globalUndo = new TZelvoUndo(fileName);
    }
    return globalUndo;
}

void RegisterUndoHistory()
{
    SetZelvoUndoHistory(GlobalUndo());
}

void FreeUndoHistory()
{
    if (!globalUndo)
        return;
    // The order matters. The registration ends first, so no new process gets a history about to be
    // freed; then the check stops, since it changes the step states that Save looks at; the file
    // is written last before the object goes.
    SetZelvoUndoHistory(nullptr);
    globalUndo->StopCheck();
    globalUndo->Save();
    delete globalUndo;
    // Makes a second call harmless. A later GlobalUndo would create a new history, so it should
    // not be called after this.
    globalUndo = nullptr;
}
