/*
 * Collects the music files of an expanded selection, asks for a target name and writes their paths
 * as a play list. CreateM3UPlaylist drives the steps in order: expand, filter, ask, shorten the
 * paths where possible, write, and report the new file. The dialog is a replaceable function held
 * in one shared static, so setting it affects later calls throughout the program.
 */
#include "mainwindow/m3uplaylist.h"

#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/languages.h"
#include "foundation/pathhelpers.h"
#include "foundation/settingsfiles.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPlaylist, "zelvo.playlist")

namespace {

const QString kMusicExtensions = QStringLiteral(".mp3;.wma;");

QString
runSaveDialog(const QString &proposedFile, const QString &initialFolder, const QString &title)
{
    QFileDialog dialog(nullptr, title, initialFolder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("m3u"));
    dialog.selectFile(proposedFile);
    // A cancelled dialog and an empty choice both give an empty text, which the caller takes as a
    // cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

TPlaylistSaveDialog &saveDialog()
{
    // Built on first use, so it is ready even if a caller runs during static initialisation.
    static TPlaylistSaveDialog dialog = runSaveDialog;
    return dialog;
}

bool writeLines(const QString &fileName, const QStringList &lines, QString &error)
{
    QByteArray content;
    for (const QString &line : lines)
        content += line.toUtf8() + '\n';
    // The user's document: a new one gets the usual mode of a new file, a link stays a link.
    if (!SaveUserFile(fileName, content, error)) {
        qCWarning(lcPlaylist) << "Cannot write the play list" << fileName << error;
        return false;
    }
    return true;
}

} // namespace

void SetPlaylistSaveDialog(TPlaylistSaveDialog dialog)
{
    // An empty function brings back the standard dialog; calling an empty std::function would
    // throw.
    saveDialog() = dialog ? std::move(dialog) : TPlaylistSaveDialog(runSaveDialog);
}

bool CreateM3UPlaylist(TZelvoFolder *folder, TPlaylistFailure *failure)
{
    TPlaylistFailure ignored;
    TPlaylistFailure &why = failure ? *failure : ignored;
    // Resetting first clears an earlier result and leaves Kind at NoMusic, which the early returns
    // below rely on.
    why = TPlaylistFailure();
    if (!folder || !folder->Folder())
        return false;
    const QString folderPath = folder->Folder()->GetFileSystemPath();
    const QString base = AddTrailingBackslash(folderPath);
    // Must come before the loop, which sees only the items the folder holds by then.
    folder->Expand(true, nullptr, {});

    QStringList music;
    bool relative = true;
    for (int i = 0; i < folder->Count(); ++i) {
        const TZelvoFile *item = folder->GetFiles(i);
        if (!item->IsFileSystem() || !IsExtInList(item->GetExtension(), kMusicExtensions))
            continue;
        const QString path = item->GetFileSystemPath();
        // The separator at the end of base keeps "/music2/a.mp3" from counting as below "/music".
        // One file outside makes all paths full, so a list never mixes both forms.
        if (!path.toLower().startsWith(base.toLower()))
            relative = false;
        music.append(path);
    }
    if (music.isEmpty())
        return false;

    const QString proposed
        = base + ExpandStorageNameTemplate(QStringLiteral("00 - <StorageName>.m3u"), folder, false);
    const QString chosen = saveDialog()(proposed, folderPath, GetLangText(40201));
    if (chosen.isEmpty()) {
        why.Kind = TPlaylistFailure::Cancelled;
        return false;
    }
    // Relative paths are resolved from the list's own folder, so a list saved elsewhere, even in a
    // subfolder, needs full ones.
    if (AddTrailingBackslash(QFileInfo(chosen).absolutePath()).toLower() != base.toLower())
        relative = false;
    if (relative) {
        for (QString &line : music)
            line.remove(0, base.size());
    }
    if (!writeLines(chosen, music, why.Error)) {
        why.Kind = TPlaylistFailure::NotWritten;
        return false; // nothing was added, so nothing is reported to the hub
    }
    const std::unique_ptr<TZelvoDiskFile> item = DiskFileFromPath(chosen);
    GlobalContainers()->Update(item.get(), utAdded, hlHighlight, -1, false);
    return true;
}
