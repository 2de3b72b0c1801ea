/*
 * Finds out, on a worker, what a list row shows of a file besides its name. A request holds its
 * own clone of the file; HandleRequest runs lookAtFile, which fills the result fields, and turns
 * an exception into one fixed failure result. For disk entries the type comes from
 * ZelvoMimeTypeOfFile, which goes by the kind of entry and reads contents only through
 * TZelvoRegularFile. The file has to be set before the request is handled.
 */
#include "panel/tzelvothreadrequest.h"

#include "platform/directoryicon.h"

#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "foundation/tmirelthread.h"
#include "platform/rawfiles.h"

#include <QFile>
#include <QMimeDatabase>

#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The shortcut overlay, as the file model gives links.
constexpr int kLinkOverlay = 2;

} // namespace

// Defined here because the header only declares TZelvoFile, and unique_ptr needs the complete type
// to delete it.
TZelvoThreadRequest::TZelvoThreadRequest() = default;

TZelvoThreadRequest::~TZelvoThreadRequest() = default;

void TZelvoThreadRequest::Assign(const TListThreadRequest &source)
{
    TListThreadRequest::Assign(source);
    // A source of another request kind leaves the held file as it is.
    if (const auto *other = dynamic_cast<const TZelvoThreadRequest *>(&source))
        SetZelvoFile(other->ZelvoFile());
}

void TZelvoThreadRequest::SetZelvoFile(const TZelvoFile *file)
{
    // The clone is made before the old copy goes, so file may be this request's own ZelvoFile().
    FZelvoFile = file ? file->Clone() : nullptr;
}

TZelvoIconThreadRequest::TZelvoIconThreadRequest()
{
    SetPriority(IconRequestPriority);
    SetRequestType(IconRequestKind);
}

void TZelvoIconThreadRequest::Assign(const TListThreadRequest &source)
{
    TZelvoThreadRequest::Assign(source);
    // Only the wishes are copied; the results stay as they were until this request is handled.
    if (const auto *other = dynamic_cast<const TZelvoIconThreadRequest *>(&source)) {
        FLarge = other->FLarge;
        FOpen = other->FOpen;
    }
}

bool TZelvoIconThreadRequest::HandleRequest()
{
    try {
        lookAtFile();
    } catch (...) {
        qWarning("No icon for a list item: %s",
                 qUtf8Printable(TMirelThread::ExceptionText(std::current_exception())));
        // lookAtFile may have raised halfway, with some results already filled, so all seven are
        // reset.
        FImageIndex = 0;
        FOverlayIndex = -1;
        fDescription.clear();
        fInformation.clear();
        fMimeType.clear();
        fIconName.clear();
        fGenericIconName.clear();
    }
    return true;
}

void TZelvoIconThreadRequest::lookAtFile()
{
    if (!FZelvoFile)
        throw std::runtime_error("The request holds no file");
    TZelvoFile &file = *FZelvoFile;
    const TZelvoFileAttributes attributes = file.GetAttributes();
    const bool folder = file.IsFolder();
    const QMimeDatabase database;
    QMimeType type;
    // This gives the type without a look at the disk, so a folder that is gone is caught by the
    // check further down.
    if (folder) {
        type = database.mimeTypeForName(QStringLiteral("inode/directory"));
    } else if (file.IsFileSystem()) {
        type = ZelvoMimeTypeOfFile(DiskPathBytes(file));
        if (!type.isValid())
            throw std::runtime_error(("The file " + file.GetName() + " is gone").toStdString());
    } else {
        // Off the disk there is only the name to go by, and MatchExtension keeps the database from
        // opening anything.
        type = database.mimeTypeForFile(file.GetName(), QMimeDatabase::MatchExtension);
    }
    if (folder && file.IsFileSystem() && !Platform::EntryExists(DiskPathBytes(file)))
        throw std::runtime_error(("The folder " + file.GetName() + " is gone").toStdString());

    file.ExtractDescription();
    // Files by what they hold; folders, the parent entry and volumes as the file model names
    // them.
    fDescription = folder || !DebugExtractInfo() ? file.Description() : type.comment();
    fInformation = file.Information();
    fMimeType = type.name();
    if (folder) {
        // A folder's own icon, as the desktop's file managers set it.
        const QString own = file.IsFileSystem() && !file.IsDrive()
                                ? Platform::ReadDirectoryIcon(DiskPathBytes(file))
                                : QString();
        // A folder's own icon wins over the open state; the generic name stays "folder" as the
        // fallback.
        if (!own.isEmpty())
            fIconName = own;
        else
            fIconName = FOpen ? QStringLiteral("folder-open") : QStringLiteral("folder");
        fGenericIconName = QStringLiteral("folder");
    } else {
        fIconName = type.iconName();
        fGenericIconName = type.genericIconName();
    }
    FImageIndex = -1;
    FOverlayIndex = attributes.contains(waLink) ? kLinkOverlay : -1;
}

TZelvoRegularFile::~TZelvoRegularFile()
{
    // The QFile uses the descriptor without owning it, so it goes before the descriptor is closed.
    fFile.reset();
    if (fDescriptor >= 0)
        ::close(fDescriptor);
}

bool TZelvoRegularFile::Open(const QByteArray &path)
{
    // One object opens one file: a second call fails and leaves the first descriptor alone.
    if (fDescriptor >= 0)
        return false;
    fDescriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fDescriptor < 0)
        return false;
    // The kind is checked on the open descriptor, since the entry may have been replaced after the
    // caller's stat. Device() may be used only once this has answered true.
    struct stat st = {};
    fFile = std::make_unique<QFile>();
    return ::fstat(fDescriptor, &st) == 0 && S_ISREG(st.st_mode)
           && fFile->open(fDescriptor, QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
}

QMimeType ZelvoMimeTypeOfFile(const QByteArray &path)
{
    const QMimeDatabase database;
    struct stat st = {};
    if (Platform::StatBytes(path, st, false) != 0)
        return QMimeType();
    // "/home/a.txt" has its last slash at 5, so the name starts at 6; without a slash, -1 + 1
    // takes the whole path.
    const QString name = Platform::PathText(path.mid(path.lastIndexOf('/') + 1));
    // A link answers for what it leads to; a dangling one by its name.
    if (S_ISLNK(st.st_mode) && Platform::StatBytes(path, st, true) != 0)
        return database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    // For a link, st now describes the target, so a link to a folder gives inode/directory, while
    // name is still the link's own.
    const char *kind = nullptr;
    if (S_ISDIR(st.st_mode))
        kind = "inode/directory";
    else if (S_ISCHR(st.st_mode))
        kind = "inode/chardevice";
    else if (S_ISBLK(st.st_mode))
        kind = "inode/blockdevice";
    else if (S_ISFIFO(st.st_mode))
        kind = "inode/fifo";
    else if (S_ISSOCK(st.st_mode))
        kind = "inode/socket";
    if (kind)
        return database.mimeTypeForName(QString::fromLatin1(kind));
    TZelvoRegularFile file;
    if (file.Open(path))
        return database.mimeTypeForFileNameAndData(name, &file.Device());
    // Reached when the file may not be read or is no longer a regular one.
    return database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
}
