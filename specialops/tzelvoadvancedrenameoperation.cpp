/*
 * Carries out a batch rename on the rows taken from the options frame. Execute first renames the
 * rows without a path through their item's SetName, then lets plan turn the others into an ordered
 * list of moves and hands these one at a time to runStep. A move goes after the one that vacates
 * its target name, and a cycle of names is broken by a detour through a hidden name. Moves that
 * succeed collect in fDone, from which finish writes the undo script. An error in one row does not
 * end the batch; an abort or a fatal result does.
 */
#include "specialops/tzelvoadvancedrenameoperation.h"

#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/languages.h"
#include "foundation/settingsfiles.h"
#include "operations/tzelvobaseprocess.h"
#include "operations/tzelvooperationconfig.h"
#include "platform/entrypaths.h"
#include "platform/leftovers.h"
#include "platform/rawfiles.h"
#include "specialops/tsearchreplacepair.h"

#include <QAtomicInt>
#include <QHash>
#include <QMutex>
#include <QScopeGuard>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *kMoveErrorKey = "MOVE_ERROR";
constexpr int kTextName = 41122;
constexpr int kTextDialogSingle = 41167;
constexpr int kTextDialogMultiple = 41168;
constexpr int kTextOperationInfo = 41169;
constexpr int kTextAction = 40008;
constexpr int kTextProgress = 40298;
constexpr int kTextMoveFailed = 41121;
constexpr int kTextMove = 40084;

QMutex hookLock;
std::function<void(const QByteArray &)> &beforeMoveHook()
{
    static std::function<void(const QByteArray &)> hook;
    return hook;
}

// Within single quotes sh takes every byte as it is except the quote itself, which has to close
// the string, follow escaped and open it again: it's becomes 'it'\''s'.
QByteArray shellQuoted(const QByteArray &path)
{
    QByteArray quoted = path;
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}

// Compares device and inode, not names. On a file system that ignores case, a.txt and A.txt are
// one entry, so runStep does not take a change of case for a conflict. A path that cannot be read
// counts as different.
bool sameEntry(const QByteArray &a, const QByteArray &b)
{
    struct stat first;
    struct stat second;
    return Platform::StatBytes(a, first, false) == 0 && Platform::StatBytes(b, second, false) == 0
           && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool isFolderEntry(const QByteArray &path)
{
    struct stat info;
    return Platform::StatBytes(path, info, false) == 0 && S_ISDIR(info.st_mode);
}

// A free hidden name in the folder of path, for one side of a swap.
QByteArray temporaryNameBeside(const QByteArray &path)
{
    // Shared by all operations and threads, so that two calls do not try the same number. The name
    // returned is not reserved, it was only free when checked.
    static QAtomicInt counter;
    const QByteArray folder = Platform::FolderOfPathBytes(path);
    while (true) {
        const QByteArray name = Platform::RenameAsideName(counter.fetchAndAddRelaxed(1));
        const QByteArray candidate = folder.endsWith('/') ? folder + name : folder + '/' + name;
        if (!Platform::EntryExists(candidate))
            return candidate;
    }
}

} // namespace

// One rename to carry out. A ToTemporary step keeps the final target in To, for the rename record;
// its FromTemporary partner holds the old name in From until runStep has chosen the hidden one.
// Partner is an index into the list of steps.
struct TZelvoAdvancedRenameOperation::TStep
{
    enum TKind { Plain, ToTemporary, FromTemporary };
    TKind Kind = Plain;
    TSearchReplacePair *Pair = nullptr;
    QByteArray From;
    QByteArray To;
    int Partner = -1; // the other half of a swap through a temporary name
    bool Done = false;
};

TAdvancedRenameFrameHooks &AdvancedRenameFrameHooks()
{
    static TAdvancedRenameFrameHooks hooks;
    return hooks;
}

// Goes from the last move to the first, since a later move may have taken a name that an earlier
// one freed. A swap done as a to t, b to a, t to b is undone as b to t, a to b, t to a. With -n,
// mv overwrites nothing.
QByteArray UndoRenameScript(const QList<QPair<QByteArray, QByteArray>> &renames)
{
    QByteArray script = "#!/bin/sh\n";
    for (qsizetype i = renames.size() - 1; i >= 0; --i)
        script += "mv -n -- " + shellQuoted(renames[i].second) + ' ' + shellQuoted(renames[i].first)
                  + '\n';
    return script;
}

TZelvoAdvancedRenameOperation::TZelvoAdvancedRenameOperation(TZelvoBaseProcess *process)
    : TZelvoFileOperation(process)
{}

TZelvoAdvancedRenameOperation::~TZelvoAdvancedRenameOperation() = default;

// Sets the one hook shared by the whole process. runStep calls it with the lock held, and the lock
// is not recursive, so the hook must not call this method.
void TZelvoAdvancedRenameOperation::SetBeforeMoveHook(std::function<void(const QByteArray &)> hook)
{
    QMutexLocker locker(&hookLock);
    beforeMoveHook() = std::move(hook);
}

TZelvoOperationCanHandleResult TZelvoAdvancedRenameOperation::CanHandle(
    TZelvoOperationType, bool, TZelvoFolder *sourceFolder, TZelvoFolder *, const QString &) const
{
    if (!sourceFolder)
        return chrNo;
    if (sourceFolder->IsFileSystem() && !sourceFolder->IsDesktop())
        return chrSlow;
    for (int i = 0; i < sourceFolder->Count(); ++i) {
        TZelvoFile *item = sourceFolder->GetFiles(i);
        if (item->IsFileSystem() || sourceFolder->OperationCapabilities(item).contains(ocCanRename))
            return chrSlow;
    }
    return chrNo;
}

TZelvoOperationOptions TZelvoAdvancedRenameOperation::GetAvailableOperationOptions() const
{
    return {ooIncludeSubfolders, ooUseFilters, ooLinked};
}

TZelvoOperationExOptions TZelvoAdvancedRenameOperation::GetOperationExOptions() const
{
    return {ooNoSourceSelection, ooSupportsUndo};
}

TZelvoOperationOptions TZelvoAdvancedRenameOperation::GetDefaultOperationOptions() const
{
    return {ooLinked};
}

QString TZelvoAdvancedRenameOperation::GetOperationText(const TZelvoOperationConfig &config,
                                                        TZelvoOperationTextType textType) const
{
    switch (textType) {
    case ottName:
    case ottTitle:
        return GetLangText(kTextName);
    case ottAction:
        return GetLangText(kTextAction);
    case ottProgress:
        return GetLangText(kTextProgress);
    case ottDialogSingle:
        return GetLangText(kTextDialogSingle);
    case ottDialogMultiple:
        return GetLangText(kTextDialogMultiple);
    case ottOperationInfo:
        return GetLangText(kTextOperationInfo);
    case ottIconName:
        break;
    }
    return TZelvoFileOperation::GetOperationText(config, textType);
}

QObject *TZelvoAdvancedRenameOperation::GetOptionsFrame(const TZelvoOperationDialogConfig &config,
                                                        TTreeFilerNode *) const
{
    const TAdvancedRenameFrameHooks &hooks = AdvancedRenameFrameHooks();
    return hooks.MakeFrame ? hooks.MakeFrame(config) : nullptr;
}

void TZelvoAdvancedRenameOperation::ReadOptionsFrame(QObject *frame, TTreeFilerNode *configuration)
{
    TZelvoFileOperation::ReadOptionsFrame(frame, configuration);
    const TAdvancedRenameFrameHooks &hooks = AdvancedRenameFrameHooks();
    if (frame && hooks.TakePairs)
        fRenamePairs = hooks.TakePairs(frame);
}

TZelvoOperationResult TZelvoAdvancedRenameOperation::Prepare()
{
    return orSuccess;
}

// Orders the moves so that a name is vacated before another move takes it. A move waits for one
// other at most, so the waits form a chain, which is placed from its end: a to b and b to c give
// the steps b to c, then a to b. Names held by entries outside the batch play no part here;
// runStep meets them.
std::vector<TZelvoAdvancedRenameOperation::TStep> TZelvoAdvancedRenameOperation::plan()
{
    std::vector<TStep> moves;
    for (const std::unique_ptr<TSearchReplacePair> &pair : fRenamePairs) {
        if (pair->Path.isEmpty())
            continue;
        TStep step;
        step.Pair = pair.get();
        step.From = Platform::PathBytes(pair->Path);
        // The new name is taken as typed: a name may hold "*" or "?" on Linux, so no mask rule
        // applies; a folder part leads into a subfolder, a leading "/" from the root.
        const QByteArray name = pair->TargetName.toUtf8();
        // From /d/a, the new name b gives /d/b, sub/b gives /d/sub/b and /b stays /b. A folder
        // that already ends in a slash gets no second one.
        const QByteArray folder = Platform::FolderOfPathBytes(step.From);
        step.To
            = name.startsWith('/') ? name : (folder.endsWith('/') ? folder : folder + '/') + name;
        // A row whose name is unchanged drops out here, so no move can wait for itself.
        if (step.To != step.From)
            moves.push_back(step);
    }
    // waitsFor[i]: the move whose current name move i takes, which must go first.
    QHash<QByteArray, int> byOldPath;
    for (int i = 0; i < int(moves.size()); ++i)
        byOldPath.insert(moves[size_t(i)].From, i);
    std::vector<int> waitsFor(moves.size(), -1);
    for (int i = 0; i < int(moves.size()); ++i) {
        const int j = byOldPath.value(moves[size_t(i)].To, -1);
        waitsFor[size_t(i)] = j == i ? -1 : j;
    }
    enum { Unseen, OnPath, Placed };
    std::vector<int> state(moves.size(), Unseen);
    std::vector<TStep> steps;
    steps.reserve(moves.size() + 2);
    for (int start = 0; start < int(moves.size()); ++start) {
        if (state[size_t(start)] != Unseen)
            continue;
        // Follow the chain of waits; it ends at a free name, a placed move or a cycle.
        std::vector<int> path{start};
        state[size_t(start)] = OnPath;
        int cycleAt = -1;
        while (true) {
            const int next = waitsFor[size_t(path.back())];
            if (next < 0 || state[size_t(next)] == Placed)
                break;
            // Earlier walks left their moves Placed, so OnPath means met in this walk. The cycle
            // need not begin at start: if moves 0 and 2 both want the name of 1, the path 0, 1, 2
            // closes at 1.
            if (state[size_t(next)] == OnPath) {
                cycleAt = next;
                break;
            }
            state[size_t(next)] = OnPath;
            path.push_back(next);
        }
        qsizetype firstPlain = qsizetype(path.size()) - 1;
        qsizetype cycleIndex = -1;
        if (cycleAt >= 0) {
            cycleIndex = qsizetype(std::find(path.begin(), path.end(), cycleAt) - path.begin());
            // The cycle's first move steps aside to a temporary name, the others follow, then it
            // takes its target from the temporary name.
            TStep aside = moves[size_t(cycleAt)];
            aside.Kind = TStep::ToTemporary;
            // The closing step comes after this one and the cycle's other moves. For a swap of a
            // and b with no steps yet that is 0 + 1 + (2 - 1 - 0) = 2, behind a to temporary at 0
            // and b to a at 1.
            aside.Partner = int(steps.size() + 1 + (path.size() - 1 - size_t(cycleIndex)));
            steps.push_back(aside);
        }
        // Backwards, so that the end of the chain goes first. Moves that lead into a cycle come
        // after its closing step and find their target taken again.
        for (qsizetype k = firstPlain; k >= 0; --k) {
            const int index = path[size_t(k)];
            if (k == cycleIndex) {
                TStep back = moves[size_t(index)];
                back.Kind = TStep::FromTemporary;
                // The reverse of the sum above: in the swap, 2 - 1 - 1 = 0. Both hold only if no
                // other step is pushed in between.
                back.Partner = int(steps.size()) - 1 - int(path.size() - 1 - size_t(cycleIndex));
                steps.push_back(back);
            } else {
                steps.push_back(moves[size_t(index)]);
            }
            state[size_t(index)] = Placed;
        }
    }
    return steps;
}

// Called once a move has succeeded, with the names really used, hidden ones included, so that
// undoing the list backwards retraces each hop. The process gets the pair turned round.
void TZelvoAdvancedRenameOperation::recordMove(const QByteArray &from, const QByteArray &to)
{
    fDone.append({from, to});
    if (fProcess)
        fProcess->AddUndoMoveBytes(to, from);
}

// Returns orSuccess also when the item keeps its name; Done tells whether the entry moved. step
// must lie in steps, since Partner indexes that vector.
TZelvoOperationResult TZelvoAdvancedRenameOperation::runStep(TStep &step, std::vector<TStep> &steps)
{
    QByteArray from = step.From;
    QByteArray to = step.To;
    if (step.Kind == TStep::ToTemporary) {
        to = temporaryNameBeside(step.From);
        // Set before the move is tried; the partner and restoreAside rely on it only once this
        // step is Done.
        steps[size_t(step.Partner)].From = to;
        // A run killed before the swap ends leaves the entry under the hidden name: the record
        // lets the next listing give it its name (platform/leftovers.h).
        if (const int error
            = Platform::WriteRenameRecord(to, Platform::NameOfPathBytes(step.From), step.To)) {
            // Without a record the entry is not moved, so it cannot be stranded under a hidden
            // name nobody can resolve.
            const QString text = FormatLangText(GetLangText(kTextMoveFailed),
                                                {GetLangText(kTextMove), Platform::PathText(to)})
                                 + u'\n' + Platform::ErrorText(error);
            return ReportError(text, QLatin1String(kMoveErrorKey));
        }
    } else if (step.Kind == TStep::FromTemporary && !steps[size_t(step.Partner)].Done) {
        return orSuccess; // it never stepped aside
    }
    // A taken target goes through CheckDestination unless it is the entry itself. A folder in the
    // way raises no question and leaves replace false, so RenameNoReplace handles that move.
    bool replace = false;
    if (step.Kind != TStep::ToTemporary && Platform::EntryExists(to) && !sameEntry(from, to)
        && !isFolderEntry(to)) {
        std::unique_ptr<TZelvoDiskFile> existing = DiskFileFromRawPath(to);
        TZelvoOperationResult result = orSuccess;
        bool mustRename = false;
        TZelvoFile *item = step.Pair->FileItem ? step.Pair->FileItem.get() : existing.get();
        if (!existing
            || !CheckDestination(
                fSourceFolder, fSourceFolder, item, existing.get(), result, mustRename)) {
            // No: this item keeps its name; the batch goes on unless the user stopped it.
            // A file waiting under a temporary name never stays there.
            if (step.Kind != TStep::FromTemporary)
                return result == orAborted ? orAborted : orSuccess;
            to = Platform::NextFreeNameBytes(step.To);
        } else if (mustRename) {
            to = Platform::NextFreeNameBytes(to);
        } else {
            replace = true;
        }
    }
    const QByteArray folder = Platform::FolderOfPathBytes(to);
    if (!folder.isEmpty() && !Platform::EntryExists(folder))
        Platform::MakeFolders(folder);
    {
        QMutexLocker locker(&hookLock);
        if (beforeMoveHook())
            beforeMoveHook()(to);
    }
    const int error
        = replace ? Platform::ReplaceEntry(
              from, to, Platform::NameOfPathBytes(temporaryNameBeside(to)), false, nullptr)
                  : Platform::RenameNoReplace(from, to);
    // The record lives as long as the hidden name holds the entry.
    if (step.Kind == TStep::ToTemporary && error)
        Platform::RemoveRenameRecord(to);
    else if (step.Kind == TStep::FromTemporary && !error)
        Platform::RemoveRenameRecord(from);
    if (error) {
        const QString text = FormatLangText(GetLangText(kTextMoveFailed),
                                            {GetLangText(kTextMove), Platform::PathText(to)})
                             + u'\n' + Platform::ErrorText(error);
        return ReportError(text, QLatin1String(kMoveErrorKey));
    }
    step.Done = true;
    recordMove(from, to);
    return orSuccess;
}

// For rows without a file-system path. Nothing is added to fDone, so the undo script does not
// cover these renames. A missing item or an unchanged name counts as success.
TZelvoOperationResult TZelvoAdvancedRenameOperation::renameOther(TSearchReplacePair &pair)
{
    if (!pair.FileItem || pair.FileItem->GetName() == pair.TargetName)
        return orSuccess;
    if (pair.FileItem->SetName(pair.TargetName))
        return orSuccess;
    QString text
        = FormatLangText(GetLangText(kTextMoveFailed), {GetLangText(kTextMove), pair.TargetName});
    if (!pair.FileItem->SetNameError().isEmpty())
        text += u'\n' + pair.FileItem->SetNameError();
    return ReportError(text, QLatin1String(kMoveErrorKey));
}

// Runs on every way out of Execute, also after a stop. A script that cannot be written is only
// logged, as the renames are already done. The refresh goes out even if fDone is empty, as it is
// when only SetName was used.
void TZelvoAdvancedRenameOperation::finish()
{
    TZelvoFile *folder = fSourceFolder ? fSourceFolder->Folder() : nullptr;
    if (folder && folder->IsFileSystem() && !fDone.isEmpty()) {
        // Nothing renamed leaves an older script as it was.
        const QString path = folder->GetFileSystemPath() + u'/' + UndoScriptName();
        QString error;
        if (!SaveFileReplacing(path, UndoRenameScript(fDone), &error, 0755) && fProcess)
            fProcess->SafeLog(path + QStringLiteral(": ") + error);
    }
    if (folder)
        GlobalContainers()->UpdateEx(folder->Clone().release(), utRefresh, true);
}

TZelvoOperationResult TZelvoAdvancedRenameOperation::Execute()
{
    // Scope guards run in reverse order, so restoreAside, made later, adds its moves to fDone
    // before finish writes the script.
    const auto end = qScopeGuard([this] { finish(); });
    TZelvoOperationResult outcome = orSuccess;
    // Remembers an error for the final result and lets the batch go on; true means stop at once
    // with this result.
    const auto handled = [&outcome](TZelvoOperationResult result) {
        if (result == orError)
            outcome = orError;
        return result == orFatal || result == orAborted;
    };
    for (const std::unique_ptr<TSearchReplacePair> &pair : fRenamePairs) {
        if (!pair->Path.isEmpty())
            continue;
        if (fProcess && fProcess->GetAborted())
            return orAborted;
        UpdateProgressItem(pair->Name, pair->OldFolder, pair->TargetFolder);
        const TZelvoOperationResult result = renameOther(*pair);
        if (handled(result))
            return result;
    }
    std::vector<TStep> steps = plan();
    // However the batch ends, no file stays under a temporary name.
    const auto restoreAside = qScopeGuard([this, &steps] {
        for (TStep &step : steps) {
            if (step.Kind != TStep::FromTemporary || step.Done || !steps[size_t(step.Partner)].Done)
                continue;
            const QByteArray original = steps[size_t(step.Partner)].From;
            // The old name may be taken by now: if a swap of a and b stops after b became a, the
            // entry set aside gets a free name derived from a.
            const QByteArray back = Platform::EntryExists(original)
                                        ? Platform::NextFreeNameBytes(original)
                                        : original;
            // If this fails too, the record stays with the hidden name.
            if (Platform::RenameNoReplace(step.From, back) == 0) {
                Platform::RemoveRenameRecord(step.From);
                step.Done = true;
                recordMove(step.From, back);
            }
        }
    });
    for (TStep &step : steps) {
        if (fProcess && fProcess->GetAborted())
            return orAborted;
        // The name the user knows, also while it passes through a temporary one.
        UpdateProgressItem(step.Pair ? step.Pair->Name
                                     : Platform::PathText(Platform::NameOfPathBytes(step.From)),
                           Platform::PathText(Platform::FolderOfPathBytes(step.From)),
                           Platform::PathText(Platform::FolderOfPathBytes(step.To)));
        const TZelvoOperationResult result = runStep(step, steps);
        if (handled(result))
            return result;
    }
    return outcome;
}
