#include "filesystem/fileactions.h"

#include "filesystem/desktoplinkfiles.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/izelvodroptarget.h"
#include "filesystem/izelvofilecontainer.h"
#include "filesystem/operationstarter.h"
#include "filesystem/tzelvodataobject.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvoshelldroptarget.h"
#include "filesystem/tzelvoshellitem.h"
#include "filesystem/tzelvoshellnamespace.h"
#include "filesystem/tzelvostorage.h"
#include "filesystem/tzelvostoragefile.h"
#include "filesystem/tzelvostorageoperation.h"
#include "filesystem/windowsshortcuts.h"
#include "foundation/browserlauncher.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmirelthread.h"
#include "platform/rawfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileactions {

// The local copies fetched in this run, by device and inode: a name in the temporary folder
// alone says nothing (new archives, dropped files and mail attachments are made there too).
std::mutex gDownloadedLock;
std::set<std::pair<dev_t, ino_t>> gDownloaded; // guarded by gDownloadedLock

std::optional<std::pair<dev_t, ino_t>> fileIdentity(const QString &path)
{
    struct stat st;
    if (::lstat(Platform::PathBytes(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return std::make_pair(st.st_dev, st.st_ino);
}

// The text of a path for calls that take text; false when the bytes are not UTF-8 and the text
// would name another file.
bool pathAsText(const QByteArray &path, QString &text)
{
    text = QFile::decodeName(path);
    return QFile::encodeName(text) == path;
}

bool startOpener(const QByteArray &path, const QString &workingFolder)
{
    QString target;
    // A name that is not UTF-8 travels as a file URI, which carries its bytes percent-encoded.
    if (!pathAsText(path, target))
        target = QString::fromLatin1(FileUriFromPath(path));
    return QProcess::startDetached(ZelvoOpenerProgram(), {target}, workingFolder);
}

// "No program is set to open %s"
constexpr int kTextNoProgram = 42682;
// "%s cannot be opened: %s"
constexpr int kTextCannotOpen = 42683;
// "%s is not started: ..." (a launcher that is not trusted)
constexpr int kTextLauncherNotTrusted = 42684;
// "its program is not there" (a launcher without a program)
constexpr int kTextLauncherBroken = 42685;
// "%s could not be started"
constexpr int kTextNotStarted = 42686;
// "the opener ended with code %s"
constexpr int kTextOpenerCode = 42687;
// The opener's answer for "no method available" (xdg-open's documented exit code).
constexpr int kOpenerFoundNothing = 3;
// "The shortcut's target cannot be reached from here: %s"
constexpr int kTextShortcutUnreachable = 45246;

// Runs the opener for the file and waits for its answer: the reason the file was not opened, or
// an empty text. Its error output goes to a file in memory, not a pipe: the program it starts
// may inherit it and outlive this call, and would die writing to a closed pipe.
QString runOpener(const QByteArray &path, const QString &name, const QString &workingFolder)
{
    QString target;
    // A name that is not UTF-8 travels as a file URI, which carries its bytes percent-encoded.
    if (!pathAsText(path, target))
        target = QString::fromLatin1(FileUriFromPath(path));
    const int errors = ::memfd_create("opener-errors", MFD_CLOEXEC);
    const auto closeErrors = qScopeGuard([errors] {
        if (errors >= 0)
            ::close(errors);
    });
    QProcess opener;
    opener.setProgram(ZelvoOpenerProgram());
    opener.setArguments({target});
    opener.setWorkingDirectory(workingFolder);
    opener.setStandardInputFile(QProcess::nullDevice());
    opener.setStandardOutputFile(QProcess::nullDevice());
    if (errors >= 0)
        opener.setStandardErrorFile(QStringLiteral("/proc/self/fd/%1").arg(errors));
    opener.start();
    if (!opener.waitForStarted(-1))
        return FormatLangArg(GetLangText(kTextNoProgram), name);
    // Some openers run the program to the end before they answer: the wait is as long.
    opener.waitForFinished(-1);
    if (opener.exitStatus() == QProcess::NormalExit && opener.exitCode() == 0)
        return QString();
    if (opener.exitStatus() == QProcess::NormalExit && opener.exitCode() == kOpenerFoundNothing)
        return FormatLangArg(GetLangText(kTextNoProgram), name);
    // The system's own words, without the opener's name in front.
    QByteArray said(4096, Qt::Uninitialized);
    const ssize_t got = errors >= 0 ? ::pread(errors, said.data(), size_t(said.size()), 0) : -1;
    said.truncate(got > 0 ? qsizetype(got) : 0);
    QString reason = QString::fromLocal8Bit(said).trimmed();
    const QString prefix = QFileInfo(ZelvoOpenerProgram()).fileName() + QStringLiteral(": ");
    if (reason.startsWith(prefix))
        reason = reason.mid(prefix.size());
    if (reason.isEmpty())
        reason
            = opener.exitStatus() == QProcess::NormalExit
                  ? FormatLangArg(GetLangText(kTextOpenerCode), QString::number(opener.exitCode()))
                  : opener.errorString();
    return FormatLangText(GetLangText(kTextCannotOpen), {name, reason});
}

// Whether the entry is there, asked through the bounded path probe, so that a volume that does
// not answer costs at most the probe's wait. A name that text cannot hold is vouched for by its
// nearest folder that text can hold; the executer looks at the entry itself.
bool foundInTime(const QByteArray &path)
{
    QByteArray probed = path;
    QString text;
    bool exact = true;
    while (!pathAsText(probed, text)) {
        exact = false;
        const qsizetype slash = probed.lastIndexOf('/');
        probed.truncate(slash > 0 ? slash : 0);
        if (probed.isEmpty()) {
            text = QStringLiteral("/");
            break;
        }
    }
    return ProbePathQuick(text, exact ? eftBoth : eftFolder) == perExists;
}

// The text the operations engine gets as the source folder's name.
QString sourceFolderText(const TZelvoFolder *folder)
{
    return folder && folder->Folder() ? folder->Folder()->GetFileSystemPath() : QString();
}

// The folder the registry makes for the item itself; the caller releases it.
TZelvoFolder *folderOfItem(const TZelvoFile *item)
{
    return GlobalFolders().CreateFolder(const_cast<TZelvoFile *>(item), false, false);
}

} // namespace fileactions

QString ZelvoOpenerProgram()
{
    return QStringLiteral("xdg-open");
}

bool IsExecutableProgram(const QByteArray &path)
{
    struct stat status
    {
    };
    if (path.isEmpty() || ::stat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode)
        || ::access(path.constData(), X_OK) != 0)
        return false;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    char head[4] = {};
    const ssize_t got = ::read(fd, head, sizeof head);
    ::close(fd);
    if (got >= 4 && head[0] == '\x7f' && head[1] == 'E' && head[2] == 'L' && head[3] == 'F')
        return true;
    return got >= 2 && head[0] == '#' && head[1] == '!';
}

bool ShellRunPath(const QByteArray &path,
                  const QStringList &arguments,
                  const QString &workingFolder)
{
    if (path.isEmpty())
        return false;
    QString program;
    if (IsExecutableProgram(path) && fileactions::pathAsText(path, program)
        && QProcess::startDetached(program, arguments, workingFolder))
        return true;
    // What the default action refuses is tried once more as a plain open.
    return fileactions::startOpener(path, workingFolder);
}

bool IsTrustedLauncher(const QByteArray &path)
{
    using namespace fileactions;
    // The launcher itself decides, wherever a link to it lies (a desktop often holds links to
    // the system's launchers).
    const QByteArray real
        = Platform::PathBytes(QFileInfo(QFile::decodeName(path)).canonicalFilePath());
    struct stat status
    {
    };
    if (real.isEmpty() || ::stat(real.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    const QString folder = QFileInfo(QFile::decodeName(real)).path();
    const auto inside = [&folder](const QString &place) {
        const QString canonical = QFileInfo(place).canonicalFilePath();
        return !canonical.isEmpty() && (folder == canonical || folder.startsWith(canonical + u'/'));
    };
    // What the user made a program of in the user's own places.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (status.st_uid == ::geteuid() && (status.st_mode & S_IXUSR) != 0
        && (folder
                == QFileInfo(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation))
                       .canonicalFilePath()
            || inside(data + QStringLiteral("/applications"))))
        return true;
    // What the system installed for every user, which no one else could have changed.
    if (status.st_uid != 0 || (status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return false;
    const QStringList systemData
        = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation).mid(1);
    return std::any_of(systemData.cbegin(), systemData.cend(), [&inside](const QString &place) {
        return inside(place + QStringLiteral("/applications"));
    });
}

QString
ShellOpenPath(const QByteArray &path, const QStringList &arguments, const QString &workingFolder)
{
    using namespace fileactions;
    const QString name = QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
    struct stat status
    {
    };
    // A link that leads nowhere, or a file gone meanwhile: the system's reason.
    if (::stat(path.constData(), &status) != 0)
        return FormatLangText(GetLangText(kTextCannotOpen), {name, Platform::ErrorText(errno)});
    QString program;
    if (IsExecutableProgram(path) && pathAsText(path, program)
        && QProcess::startDetached(program, arguments, workingFolder))
        return QString();
    // A launcher runs its program itself, and only one the user or the system put in place:
    // anyone may leave a file named "photo.desktop" in a download folder.
    if (IsDesktopApplicationFile(path)) {
        if (!IsTrustedLauncher(path))
            return FormatLangArg(GetLangText(kTextLauncherNotTrusted), name);
        const std::optional<TDesktopApplication> application
            = DesktopApplicationOfFile(QFile::decodeName(path));
        if (!application)
            return FormatLangText(GetLangText(kTextCannotOpen),
                                  {name, GetLangText(kTextLauncherBroken)});
        if (StartDesktopLauncher(*application, arguments, workingFolder))
            return QString();
        return FormatLangText(
            GetLangText(kTextCannotOpen),
            {name, FormatLangArg(GetLangText(kTextNotStarted), application->Program)});
    }
    return runOpener(path, name, workingFolder);
}

QByteArray ShellPathOf(const TZelvoFile &item)
{
    if (item.IsFileSystem()) {
        if (item.GetFileSystemPath().isEmpty())
            return QByteArray();
        return DiskPathBytes(item);
    }
    if (const auto *shellItem = dynamic_cast<const TZelvoShellItem *>(&item)) {
        if (const TZelvoShellNameSpace *nameSpace = shellItem->ShellNameSpace())
            return nameSpace->FileSystemBytes();
    }
    return QByteArray();
}

bool ItemHasShellObject(const TZelvoFile &item)
{
    if (item.GetNameSpace())
        return true;
    const QByteArray path = ShellPathOf(item);
    struct stat status
    {
    };
    return !path.isEmpty() && ::stat(path.constData(), &status) == 0;
}

bool ShellObjectIsDropTarget(const TZelvoFile &item)
{
    if (!ItemHasShellObject(item))
        return false;
    const QByteArray path = ShellPathOf(item);
    struct stat status
    {
    };
    if (path.isEmpty() || ::stat(path.constData(), &status) != 0)
        return false;
    return S_ISDIR(status.st_mode) || IsExecutableProgram(path);
}

QStringList ShellParameters(TZelvoFolder *files)
{
    QStringList parameters;
    if (!files)
        return parameters;
    for (int i = 0; i < files->Count(); ++i) {
        TZelvoFile *item = files->GetFiles(i);
        if (item->IsVirtual()) {
            const QString local = item->GetLocalFileName();
            if (!local.isEmpty())
                parameters.append(local);
        } else if (item->IsFileSystem()) {
            // Arguments travel as text: a name that is not UTF-8 would arrive as another name.
            QString path;
            if (fileactions::pathAsText(DiskPathBytes(*item), path))
                parameters.append(path);
            else
                qWarning("Not passed to the program (name not UTF-8): %s",
                         DiskPathBytes(*item).constData());
        }
    }
    return parameters;
}

// The actions of TZelvoFile.

std::unique_ptr<IZelvoDropTarget> TZelvoFile::GetDropTargetInterface() const
{
    if (!ShellObjectIsDropTarget(*this))
        return nullptr;
    return std::make_unique<TZelvoShellDropTarget>(Clone());
}

bool TZelvoFile::IsDropTarget() const
{
    return ShellObjectIsDropTarget(*this);
}

int TZelvoFile::DragEffect(int grfKeyState) const
{
    const bool shift = (grfKeyState & ZelvoKeyShift) != 0;
    const bool control = (grfKeyState & ZelvoKeyControl) != 0;
    if (shift && control)
        return ZelvoDropEffectLink;
    if (shift)
        return ZelvoDropEffectMove;
    return ZelvoDropEffectCopy;
}

int TZelvoFile::AdjustDragKeyState(int grfKeyState)
{
    const bool shift = (grfKeyState & ZelvoKeyShift) != 0;
    const bool control = (grfKeyState & ZelvoKeyControl) != 0;
    if (!shift && !control)
        return grfKeyState | ZelvoKeyControl;
    if (control && !shift)
        return grfKeyState & ~ZelvoKeyControl;
    return grfKeyState;
}

int TZelvoFile::DragEnter(const QMimeData *dataObj,
                          int grfKeyState,
                          const QPoint &pt,
                          int &dwEffect)
{
    const int keyState = AdjustDragKeyState(grfKeyState);
    int result = 0;
    if (!DataObjectLacksFiles(dataObj) && IsDropTarget()) {
        if (const std::unique_ptr<IZelvoDropTarget> target = GetDropTargetInterface())
            result = target->DragEnter(dataObj, keyState, pt, dwEffect);
    }
    dwEffect = DragEffect(keyState);
    return result;
}

int TZelvoFile::DragLeave()
{
    if (IsDropTarget()) {
        if (const std::unique_ptr<IZelvoDropTarget> target = GetDropTargetInterface())
            return target->DragLeave();
    }
    return 0;
}

int TZelvoFile::DragOver(int grfKeyState, const QPoint &pt, int &dwEffect)
{
    const int keyState = AdjustDragKeyState(grfKeyState);
    int result = 0;
    if (IsDropTarget()) {
        if (const std::unique_ptr<IZelvoDropTarget> target = GetDropTargetInterface())
            result = target->DragOver(keyState, pt, dwEffect);
    }
    dwEffect = DragEffect(keyState);
    return result;
}

int TZelvoFile::Drop(const QMimeData *dataObj,
                     int grfKeyState,
                     const QPoint &pt,
                     int &dwEffect,
                     IZelvoFileContainer *container)
{
    const int keyState = AdjustDragKeyState(grfKeyState);
    const int effect = DragEffect(keyState);
    TZelvoFolders &registry = GlobalFolders();
    if (effect == ZelvoDropEffectCopy || effect == ZelvoDropEffectMove
        || registry.UseSelectedDragOperation()) {
        TZelvoFolderPtr files(FilesFromDataObject(dataObj));
        if (!files)
            return 0;
        const TZelvoOperationType operationType
            = registry.UseSelectedDragOperation()
                  ? registry.SelectedDragOperation()
                  : (effect == ZelvoDropEffectMove ? otMove : otCopy);
        registry.SetUseSelectedDragOperation(false);
        TZelvoFolderPtr destination(fileactions::folderOfItem(this));
        if (!destination)
            return 0;
        const QString text = fileactions::sourceFolderText(files.get());
        TOperationRequest request(operationType, std::move(files), std::move(destination));
        request.sourceFolderText = text;
        request.SetContainer(container);
        if (StartOperations(std::move(request)) == sorOK)
            dwEffect = effect;
        return 0;
    }
    if (IsDropTarget()) {
        if (const std::unique_ptr<IZelvoDropTarget> target = GetDropTargetInterface())
            return target->Drop(dataObj, keyState, pt, dwEffect);
    }
    dwEffect = ZelvoDropEffectNone;
    return 0;
}

bool TZelvoFile::DropFiles(TZelvoFolder *files,
                           TCommonDropEffect effect,
                           IZelvoFileContainer *container)
{
    if (!files || (effect != cdeCopy && effect != cdeMove))
        return false;
    TZelvoFolderPtr destination(fileactions::folderOfItem(this));
    if (!destination)
        return false;
    TOperationRequest request(
        effect == cdeMove ? otMove : otCopy, files->Clone(false), std::move(destination));
    request.sourceFolderText = fileactions::sourceFolderText(files);
    request.SetContainer(container);
    return StartOperations(std::move(request)) == sorOK;
}

bool TZelvoFile::Paste(TZelvoFolder *sourceFolder, bool move, IZelvoFileContainer *container)
{
    if (!sourceFolder)
        return false;
    TZelvoFolderPtr destination(fileactions::folderOfItem(this));
    if (!destination)
        return false;
    TOperationRequest request(
        move ? otMove : otCopy, sourceFolder->Clone(false), std::move(destination));
    request.sourceFolderText = fileactions::sourceFolderText(sourceFolder);
    request.SetContainer(container);
    return StartOperations(std::move(request)) == sorOK;
}

bool TZelvoFile::Execute(TZelvoFolder *files,
                         IZelvoFileContainer *container,
                         TZelvoOperationType operationType)
{
    if (IsBrowsable(false) && container) {
        if (!files || files->Count() == 0)
            return container->LocateItem(this, nullptr);
        TZelvoFolderPtr destination(fileactions::folderOfItem(this));
        if (!destination)
            return false;
        TOperationRequest request(operationType, files->Clone(false), std::move(destination));
        request.sourceFolderText = fileactions::sourceFolderText(files);
        request.SetContainer(container);
        return StartOperations(std::move(request)) == sorOK;
    }

    if (IsVirtual()) {
        // A link whose target's kind is known only now: a folder is browsed, not fetched.
        if (container && GetAttributes().contains(waLink)) {
            if (const auto *inside = dynamic_cast<const TZelvoStorageFile *>(this)) {
                const TZelvoStorageLock storage(inside->LockItemStorage());
                const std::unique_ptr<TZelvoFile> target
                    = storage ? storage->ResolveLink(*this) : nullptr;
                if (target && target->IsFolder())
                    return container->LocateItem(target.get(), nullptr);
            }
        }
        const QString local = DownloadFile();
        if (local.isEmpty() || !FileExistsQuick(local))
            return false;
        const std::unique_ptr<TZelvoDiskFile> copy = DiskFileFromPath(local);
        return copy->Execute(files, container, operationType);
    }

    if (GetExtension() == QLatin1String(".encrypted") && container) {
        TZelvoFolderPtr source(GlobalFolders().CreateParentFolder(this));
        if (!source)
            return false;
        source->AddFile(Clone().release());
        TZelvoFile *destinationItem = container->GetDestination();
        TZelvoFolderPtr destination(
            destinationItem ? GlobalFolders().CreateFolder(destinationItem, false, false)
                            : nullptr);
        if (!destination)
            return false;
        const QString text = fileactions::sourceFolderText(source.get());
        TOperationRequest request(otDecrypt, std::move(source), std::move(destination));
        request.sourceFolderText = text;
        request.SetContainer(container);
        const TStartOperationResult started = StartOperations(std::move(request));
        // No class decrypts: the file opens as any other.
        if (started != sorNotSupported)
            return started == sorOK;
    }

    // Only the bounded probe looks at the disk here: the rest of opening (reading the file's
    // head, starting its program) happens on the executer's thread.
    QByteArray path = ShellPathOf(*this);
    if (path.isEmpty() || !fileactions::foundInTime(path))
        return false;
    // A link to a folder browses the view to the folder; a link to anything else (or to
    // nothing) is handed to the desktop like any file. A link file is opened as its target:
    // handed on as it stands, the desktop might edit or run the link file instead.
    if (GetAttributes().contains(waLink)) {
        const auto *disk = dynamic_cast<const TZelvoDiskFile *>(this);
        const bool linkFile = disk && (disk->IsDesktopLink() || disk->IsWindowsShortcut());
        if (const std::unique_ptr<TZelvoFile> target = ResolveLinkItem(this)) {
            if (container && target->IsFolder())
                return container->LocateItem(target.get(), nullptr);
            if (linkFile)
                path = ShellPathOf(*target);
        } else if (disk && disk->IsWindowsShortcut()) {
            // A drive letter or share of another machine: the desktop could only open the
            // shortcut's bytes, so the user is told where it leads instead.
            QString unreachable;
            WindowsShortcutTarget(path, &unreachable);
            if (const auto &show = StorageDialogs().ShowMessage)
                show(FormatLangArg(GetLangText(fileactions::kTextShortcutUnreachable), unreachable),
                     TMsgDlgType::mtError);
            return false;
        }
    }
    ShellOpenAsync(path, FolderPartOf(QFile::decodeName(path)), ShellParameters(files));
    return true;
}

QString TZelvoFile::GetLocalFileName()
{
    if (IsFileSystem())
        return GetFileSystemPath();
    const QString kept = keptLocalFileName();
    if (!kept.isEmpty() && FileExistsQuick(kept))
        return kept;
    const QString fetched = DownloadFile();
    SetLocalFileName(fetched);
    return !fetched.isEmpty() && FileExistsQuick(fetched) ? fetched : QString();
}

bool TZelvoFile::IsRemoteFile() const
{
    return !IsFileSystem() && !keptLocalFileName().isEmpty();
}

QString TZelvoFile::DownloadFile()
{
    if (IsFileSystem())
        return GetFileSystemPath();
    const QString kept = keptLocalFileName();
    if (!kept.isEmpty() && FileExistsQuick(kept))
        return kept;
    // Without a name the free name would be the temporary folder itself.
    const QString name = GetName();
    if (name.isEmpty())
        return QString();
    const TZelvoFolderPtr folder(GlobalFolders().CreateParentFolder(this));
    if (!folder || !folder->OperationCapabilities(this).contains(ocCanGet))
        return QString();
    const QString target = GetTempFileFor(name);
    const QFileInfo targetInfo(target);
    if (!folder->OperationGet(this, targetInfo.path(), targetInfo.fileName(), nullptr))
        return QString();
    if (const auto identity = fileactions::fileIdentity(target)) {
        std::lock_guard lock(fileactions::gDownloadedLock);
        fileactions::gDownloaded.insert(*identity);
    }
    SetLocalFileName(target);
    return target;
}

bool TZelvoFile::UploadFile()
{
    if (IsFileSystem())
        return false;
    const QString kept = keptLocalFileName();
    if (kept.isEmpty() || !FileExistsQuick(kept))
        return false;
    const TZelvoFolderPtr folder(GlobalFolders().CreateParentFolder(this));
    if (!folder || !folder->OperationCapabilities(this).contains(ocCanPut))
        return false;
    try {
        const std::unique_ptr<TZelvoDiskFile> local = DiskFileFromPath(kept);
        if (!folder->OperationPut(local.get(), QString(), GetName(), nullptr, false, true))
            return false;
    } catch (...) {
        // The upload failed: the disk item is gone with the scope, the answer says so.
        qWarning("Upload of %s failed: %s",
                 qUtf8Printable(kept),
                 qUtf8Printable(TMirelThread::ExceptionText(std::current_exception())));
        return false;
    }
    Update();
    return true;
}

bool IsDownloadedCopy(const QString &path)
{
    const auto identity = fileactions::fileIdentity(path);
    if (!identity)
        return false;
    std::lock_guard lock(fileactions::gDownloadedLock);
    return fileactions::gDownloaded.count(*identity) > 0;
}
