/*
 * Carries out put, delete and rename on a disc project by editing its list of lines, not by
 * copying files. Each operation takes the project's change flag, copies the current lines into a
 * TLines, edits that copy and hands the kept lines to WriteEntries in one go. Only after a
 * successful write are the views told, deletions before additions, so a failed save reports
 * nothing. Disk files are never touched here; a line just pairs a path inside the project with its
 * source.
 */
#include "audio/discproject/tzelvocdprojectoperation.h"

#include "audio/discproject/tzelvocdproject.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/pathhelpers.h"
#include "operations/toperationgeneric.h"

#include <QHash>

#include <algorithm>

#include <exception>

namespace cdprojectoperation {

// The project's lines keyed by path, kept in project order; a removed line stays as an empty
// path until the lines are written.
struct TLines
{
    // Positions must stay stable because Index stores them, so lines are blanked or appended but
    // never erased from the vector.
    std::vector<std::pair<QString, QString>> Lines;
    // Maps a path to its position in Lines and has no key for a blanked line.
    QHash<QString, size_t> Index;

    explicit TLines(std::vector<std::pair<QString, QString>> lines)
        : Lines(std::move(lines))
    {
        for (size_t i = 0; i < Lines.size(); ++i)
            Index.insert(Lines[i].first, i);
    }
    bool Has(const QString &path) const { return Index.contains(path); }
    // Blanks the path and drops the key without shifting later lines. An unknown path is ignored,
    // so removing the same path twice does no harm.
    void Remove(const QString &path)
    {
        const auto found = Index.find(path);
        if (found == Index.end())
            return;
        Lines[found.value()].first.clear();
        Index.erase(found);
    }
    // Takes the position before appending, when Lines.size() is still the index the new line will
    // get. The caller makes sure the path is free first.
    void Add(const QString &path, const QString &source)
    {
        Index.insert(path, Lines.size());
        Lines.emplace_back(path, source);
    }
    // Renames a line in place, so it keeps its position in the project's order. The target must be
    // free, or its key would be overwritten while its line remained.
    void Move(const QString &from, const QString &to)
    {
        const auto found = Index.find(from);
        if (found == Index.end())
            return;
        const size_t at = found.value();
        Index.erase(found);
        Lines[at].first = to;
        Index.insert(to, at);
    }
    // Gives the lines to write: project order, with the blanked ones left out.
    std::vector<std::pair<QString, QString>> Kept() const
    {
        std::vector<std::pair<QString, QString>> kept;
        kept.reserve(size_t(Index.size()));
        for (const auto &line : Lines) {
            if (!line.first.isEmpty())
                kept.push_back(line);
        }
        return kept;
    }
};

// Sets the project's change flag for one operation; refused while it is set.
class TChangeGuard
{
public:
    explicit TChangeGuard(std::atomic<bool> &flag)
        : fFlag(flag)
    {
        bool expected = false;
        // Test and set are one atomic step, so of two operations starting together only one gets
        // the flag. The other does not wait; it sees Taken() as false and returns orError.
        fTaken = fFlag.compare_exchange_strong(expected, true);
    }
    ~TChangeGuard()
    {
        // A guard that was refused must leave the flag alone, since it belongs to the operation
        // still running.
        if (fTaken)
            fFlag.store(false);
    }
    bool Taken() const { return fTaken; }

private:
    std::atomic<bool> &fFlag;
    bool fTaken = false;
};

// Builds a fresh entry from path and source, which also works for a line that the project no
// longer holds. release() hands the raw pointer over to the containers' Update.
void report(TZelvoCDProject &project,
            const QString &path,
            const QString &source,
            TZelvoUpdateType type)
{
    GlobalContainers()->Update(
        MakeCDFile(project.Path(), path, source).release(), type, hlNone, -1, true);
}

} // namespace cdprojectoperation

TZelvoCDProjectOperation::TZelvoCDProjectOperation(TZelvoCDProject *project,
                                                   TZelvoProgress *progress)
    : TZelvoPersistentStorageOperation(project, progress)
{}

TZelvoCDProject *TZelvoCDProjectOperation::CDProject() const
{
    // The cast holds because the constructor accepts nothing but a TZelvoCDProject as the storage.
    return static_cast<TZelvoCDProject *>(Storage());
}

void TZelvoCDProjectOperation::log(const QString &line)
{
    if (Progress())
        Progress()->SafeLog(line);
}

bool TZelvoCDProjectOperation::DoExpandSourceFiles(TZelvoStorageOperationType operation,
                                                   bool &doRemoveFileFolders)
{
    // A delete or rename takes a folder with everything below it itself.
    doRemoveFileFolders = operation == sotPut;
    // Put needs its folders expanded to files, because its loop skips folder items and the project
    // stores lines for files only.
    return operation == sotPut;
}

// Adds the source files as lines under destination. An item that cannot be stored is logged and
// turns the result into orError, while the rest still go in.
TZelvoOperationResult TZelvoCDProjectOperation::OperationPut(TZelvoFolder *sourceFolder,
                                                             const QString &destination,
                                                             const QString &specification,
                                                             bool)
{
    using namespace cdprojectoperation;
    TZelvoCDProject &project = *CDProject();
    if (!sourceFolder)
        return orError;
    TChangeGuard guard(project.fChanging);
    if (!guard.Taken())
        return orError;
    TLines lines(project.CurrentLines());
    // Brings the destination into the form entries use: no leading slash, one at the end. "/Music"
    // becomes "Music/", so "a.mp3" lands at "Music/a.mp3"; "/" becomes empty, which is the
    // project's root.
    QString prefix = destination;
    while (prefix.startsWith(u'/'))
        prefix.remove(0, 1);
    if (!prefix.isEmpty() && !prefix.endsWith(u'/'))
        prefix += u'/';
    TZelvoOperationResult result = orSuccess;
    std::vector<std::pair<QString, QString>> added;
    std::vector<std::pair<QString, QString>> replaced;
    for (int i = 0; i < sourceFolder->Count(); ++i) {
        // Stopping leaves only the loop: lines gathered so far are still written and reported
        // below, and the caller gets orAborted.
        if (Aborted()) {
            result = orAborted;
            break;
        }
        TZelvoFile *item = sourceFolder->GetFiles(i);
        if (item->IsFolder())
            continue;
        // A line needs a source path on the disk, so items without one cannot be entered.
        if (!item->IsFileSystem() || item->GetFileSystemPath().isEmpty()) {
            log(QStringLiteral("%1: not a file on the disk").arg(item->ZelvoPath()));
            result = orError;
            continue;
        }
        const QString relative = sourceFolder->GetRelativePath(i);
        QString path;
        try {
            // An empty or match-all specification keeps the relative name; anything else is
            // combined with it as a rename pattern. An exception from this, like a failed
            // normalisation, ends as an empty path and is refused below.
            const QString combined
                = specification.isEmpty() || specification == u"*.*" || specification == u"*"
                      ? prefix + relative
                      : TOperationGeneric::CombineRelativeFileSpecifications(prefix + specification,
                                                                             relative);
            if (!NormalisedEntryPath(combined, path))
                path.clear();
        } catch (const std::exception &) {
            path.clear();
        }
        // In the list file "|" separates path from source and a line break ends the entry, so a
        // path with either could not be read back.
        if (path.isEmpty() || path.contains(u'|') || path.contains(u'\r') || path.contains(u'\n')) {
            log(QStringLiteral("%1: the name cannot be kept in a disc project").arg(relative));
            result = orError;
            continue;
        }
        if (lines.Has(path)) {
            const std::unique_ptr<TZelvoFile> existing = project.FindFile(path);
            TZelvoOperationResult answer = orSuccess;
            const TConfirmationAction action = PreCheckDestination(sourceFolder,
                                                                   nullptr,
                                                                   item,
                                                                   existing.get(),
                                                                   otCopy,
                                                                   NewerOnly(),
                                                                   NonStop(),
                                                                   NonStopError(),
                                                                   NonStopConflict(),
                                                                   answer);
            if (answer == orFatal || answer == orAborted) {
                result = answer;
                break;
            }
            if (answer == orError || action == caNoAction || action == caSkip) {
                item->SetConfirmation(caSkip);
                continue;
            }
            if (action == caRename) {
                // The check runs against the working lines, so the new name also avoids paths
                // added earlier in this same put.
                while (lines.Has(path))
                    path = NextNumberedName(path);
            } else {
                // The old source is copied for the report before Remove blanks the line. The
                // replacement is then appended: replacing the first of three lines blanks position
                // 0 and adds position 3, so the entry moves to the end of the project.
                const auto old
                    = std::find_if(lines.Lines.begin(),
                                   lines.Lines.end(),
                                   [&path](const auto &line) { return line.first == path; });
                if (old != lines.Lines.end())
                    replaced.emplace_back(old->first, old->second);
                lines.Remove(path);
            }
        }
        lines.Add(path, item->GetFileSystemPath());
        added.emplace_back(path, item->GetFileSystemPath());
    }
    QString error;
    if (!project.WriteEntries(lines.Kept(), &error)) {
        log(QStringLiteral("%1: %2").arg(project.FileSystemPath(), error));
        return orError;
    }
    // A replaced path is in both lists. Its deletion has to go first, or it would take the newly
    // added item out of the views again.
    for (const auto &[path, source] : replaced)
        report(project, path, source, utDeleted);
    for (const auto &[path, source] : added)
        report(project, path, source, utAdded);
    return result;
}

// Removes lines by path; a folder stands for every line below it. The source files stay on the
// disk.
TZelvoOperationResult TZelvoCDProjectOperation::OperationDelete(TZelvoFolder *sourceFolder)
{
    using namespace cdprojectoperation;
    TZelvoCDProject &project = *CDProject();
    if (!sourceFolder)
        return orError;
    TChangeGuard guard(project.fChanging);
    // Besides a running operation, a list file that is just being read also refuses the change.
    if (!guard.Taken() || project.IsLocked())
        return orError;
    TLines lines(project.CurrentLines());
    std::vector<std::pair<QString, QString>> removed;
    for (int i = 0; i < sourceFolder->Count(); ++i) {
        const QString inside = InsidePath(sourceFolder->GetFiles(i));
        if (inside.isEmpty())
            continue;
        // The slash keeps the match to whole folder names: "Music/" covers "Music/a.mp3" but not
        // "Music2/a.mp3".
        const QString below = inside + u'/';
        for (const auto &[path, source] : lines.Lines) {
            if (!path.isEmpty() && (path == inside || path.startsWith(below)))
                removed.emplace_back(path, source);
        }
        // Matches are collected first and blanked after the scan. The list spans all items so far,
        // and removing earlier ones again has no effect. A file selected together with its folder
        // is found once, as its line is blank by then.
        for (const auto &line : removed)
            lines.Remove(line.first);
    }
    QString error;
    if (!project.WriteEntries(lines.Kept(), &error)) {
        log(QStringLiteral("%1: %2").arg(project.FileSystemPath(), error));
        return orError;
    }
    for (const auto &[path, source] : removed)
        report(project, path, source, utDeleted);
    // Folders go with their last entry; a view of them hears it.
    for (int i = 0; i < sourceFolder->Count(); ++i) {
        if (sourceFolder->GetFiles(i)->IsFolder())
            GlobalContainers()->UpdateEx(sourceFolder->GetFiles(i), utDeleted, false);
    }
    return orSuccess;
}

// Renames entries in place, so they keep their order. Each item succeeds or fails by itself; a
// failed one makes the result orError and the others are still written.
TZelvoOperationResult TZelvoCDProjectOperation::OperationRename(TZelvoFolder *sourceFolder,
                                                                const QString &newName)
{
    using namespace cdprojectoperation;
    TZelvoCDProject &project = *CDProject();
    if (!sourceFolder || newName.isEmpty())
        return orError;
    TChangeGuard guard(project.fChanging);
    if (!guard.Taken() || project.IsLocked())
        return orError;
    TLines lines(project.CurrentLines());
    TZelvoOperationResult result = orSuccess;
    std::vector<std::pair<QString, QString>> gone;
    std::vector<std::pair<QString, QString>> come;
    for (int i = 0; i < sourceFolder->Count(); ++i) {
        const QString inside = InsidePath(sourceFolder->GetFiles(i));
        if (inside.isEmpty())
            continue;
        QString renamed;
        try {
            if (!NormalisedEntryPath(
                    TOperationGeneric::CombineRelativeFileSpecifications(newName, inside), renamed))
                renamed.clear();
        } catch (const std::exception &) {
            renamed.clear();
        }
        // An unchanged name is refused along with the ones the list file cannot hold.
        if (renamed.isEmpty() || renamed.contains(u'|') || renamed.contains(u'\r')
            || renamed.contains(u'\n') || renamed == inside) {
            result = orError;
            continue;
        }
        // The entry itself, or every entry below a folder.
        const QString below = inside + u'/';
        // For a folder only the leading part is exchanged: with "Music" renamed to "Songs",
        // "Music/CD1/a.mp3" keeps "/CD1/a.mp3" and becomes "Songs/CD1/a.mp3".
        std::vector<std::pair<QString, QString>> moves;
        for (const auto &[path, source] : lines.Lines) {
            if (path == inside)
                moves.emplace_back(path, renamed);
            else if (!path.isEmpty() && path.startsWith(below))
                moves.emplace_back(path, renamed + path.mid(inside.size()));
        }
        // All targets are checked before the first line moves, so a folder is renamed whole or not
        // at all. Renames made by earlier items of this call count as taken too.
        const bool taken = std::any_of(moves.begin(), moves.end(), [&lines](const auto &move) {
            return lines.Has(move.second);
        });
        if (moves.empty() || taken) {
            log(QStringLiteral("%1: %2").arg(inside, renamed));
            result = orError;
            continue;
        }
        for (const auto &[from, to] : moves) {
            // The source has to be read before Move, which drops the key for the old path.
            const QString source = lines.Lines[lines.Index.value(from)].second;
            lines.Move(from, to);
            gone.emplace_back(from, source);
            come.emplace_back(to, source);
        }
    }
    QString error;
    if (!project.WriteEntries(lines.Kept(), &error)) {
        log(QStringLiteral("%1: %2").arg(project.FileSystemPath(), error));
        return orError;
    }
    // All old paths go before any new one appears. If "b" became "c" and then "a" became "b", "b"
    // is in both lists, and a late deletion would remove the new "b".
    for (const auto &[path, source] : gone)
        report(project, path, source, utDeleted);
    for (const auto &[path, source] : come)
        report(project, path, source, utAdded);
    return result;
}
