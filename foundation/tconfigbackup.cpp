#include "foundation/tconfigbackup.h"

#include "foundation/contenthelpers.h"
#include "foundation/libarchiveondemand.h"
#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"
#include "foundation/treefilerxml.h"
#include "foundation/ttreefilernode.h"
#include "platform/filewriter.h"
#include "platform/rawfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <archive.h>
#include <archive_entry.h>

#include <map>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

EConfigBackupError::EConfigBackupError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

namespace ConfigBackupZip {

struct WriterFree
{
    void operator()(archive *a) const { ZelvoArchive::archive_write_free(a); }
};
struct ReaderFree
{
    void operator()(archive *a) const { ZelvoArchive::archive_read_free(a); }
};
struct EntryFree
{
    void operator()(archive_entry *e) const { ZelvoArchive::archive_entry_free(e); }
};

QString archiveError(archive *a)
{
    const char *text = ZelvoArchive::archive_error_string(a);
    return text ? QString::fromUtf8(text) : QStringLiteral("unknown error");
}

la_ssize_t appendToBytes(archive *, void *clientData, const void *buffer, size_t length)
{
    static_cast<QByteArray *>(clientData)
        ->append(static_cast<const char *>(buffer), qsizetype(length));
    return la_ssize_t(length);
}

// The settings files of the chosen groups in list order, as full paths.
QStringList configurationFiles(const QString &folder, const TIncludeRec &include)
{
    QStringList names = {QStringLiteral("ZelvoUpd.xml"), QStringLiteral("Search.xml")};
    if (include.Settings)
        names << QStringLiteral("Settings.xml") << QStringLiteral("Startup.xml")
              << QStringLiteral("Operations.xml");
    if (include.Config)
        names << QStringLiteral("Zelvo.xml") << QStringLiteral("TabLinks.xml");
    if (include.Toolbars)
        names << QStringLiteral("Toolbar.xml") << QStringLiteral("ZelvoTB.ini");
    QStringList paths;
    for (const QString &name : std::as_const(names))
        paths << folder + u'/' + name;
    if (include.FTPfiles)
        ListFolderFiles(folder, QStringLiteral("*.ftp"), faAnyFile, paths, false, true);
    if (include.VirtualFolders)
        ListFolderFiles(folder, QStringLiteral("*.xvf"), faAnyFile, paths, false, true);
    return paths;
}

// Whether the entry name stays inside the folder it is joined to: relative, without "." or ".."
// parts. Empty parts (a doubled or trailing "/") are dropped; the cleaned name is given back.
bool safeEntryName(const QString &name, QString &cleaned)
{
    if (name.isEmpty() || name.startsWith(u'/'))
        return false;
    QStringList parts;
    for (const QString &part : name.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"." || part == u"..")
            return false;
        parts << part;
    }
    if (parts.isEmpty())
        return false;
    cleaned = parts.join(u'/');
    return true;
}

// Whether a folder of the path below root is a link (it could lead out of root).
bool passesThroughLink(const QString &root, const QString &relative)
{
    const QStringList parts = relative.split(u'/');
    QString path = root;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        path += u'/' + parts.at(i);
        const QFileInfo info(path);
        if (info.isSymLink())
            return true;
        if (!info.exists())
            return false;
    }
    return false;
}

// One entry to restore, read whole from the archive.
struct RestoredEntry
{
    QString relative; // below the settings folder, checked safe
    QByteArray content;
    bool folder = false;
};

bool isSettingsTree(const QString &name)
{
    return name.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive)
           || name.endsWith(QStringLiteral(".xvf"), Qt::CaseInsensitive);
}

// Whether the bytes end with a ZIP end-of-central-directory record (within the longest comment
// it can carry): an archive cut short lacks it, even when it ends between two entries.
bool hasDirectoryEnd(const QByteArray &bytes)
{
    const qsizetype from = std::max<qsizetype>(0, bytes.size() - (22 + 65535));
    const qsizetype at = bytes.lastIndexOf(QByteArrayView("PK\x05\x06", 4));
    return at >= from && at + 22 <= bytes.size();
}

// The archive's entries that stay inside folder, each read whole; the unsafe ones are skipped
// with a warning. EConfigBackupError when any part cannot be read.
std::vector<RestoredEntry> readArchive(const QString &fileName, const QString &folder)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EConfigBackupError(
            QStringLiteral("Cannot open %1: %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EConfigBackupError(
            QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()));
    file.close();
    if (!hasDirectoryEnd(bytes))
        throw EConfigBackupError(
            QStringLiteral("Cannot read %1: not a ZIP archive, or one cut short").arg(fileName));

    const std::unique_ptr<archive, ReaderFree> zip(ZelvoArchive::archive_read_new());
    if (!zip || ZelvoArchive::archive_read_support_format_zip(zip.get()) != ARCHIVE_OK
        || ZelvoArchive::archive_read_open_memory(
               zip.get(), bytes.constData(), size_t(bytes.size()))
               != ARCHIVE_OK)
        throw EConfigBackupError(QStringLiteral("Cannot open %1: %2")
                                     .arg(fileName, zip ? archiveError(zip.get()) : QString()));
    std::vector<RestoredEntry> entries;
    archive_entry *entry = nullptr;
    for (;;) {
        const int status = ZelvoArchive::archive_read_next_header(zip.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            throw EConfigBackupError(
                QStringLiteral("Cannot read %1: %2").arg(fileName, archiveError(zip.get())));
        const char *utf8 = ZelvoArchive::archive_entry_pathname_utf8(entry);
        const char *raw = ZelvoArchive::archive_entry_pathname(entry);
        const QString name
            = utf8 ? QString::fromUtf8(utf8) : QString::fromLocal8Bit(raw ? raw : "");
        const mode_t type = ZelvoArchive::archive_entry_filetype(entry);
        RestoredEntry restored;
        if (!safeEntryName(name, restored.relative) || ZelvoArchive::archive_entry_hardlink(entry)
            || (type != AE_IFREG && type != AE_IFDIR)
            || passesThroughLink(folder, restored.relative)) {
            qWarning("Backup %s: entry \"%s\" not restored, it could lead out of %s",
                     qPrintable(fileName),
                     qPrintable(name),
                     qPrintable(folder));
            continue;
        }
        restored.folder = type == AE_IFDIR;
        if (!restored.folder) {
            char buffer[65536];
            for (;;) {
                const la_ssize_t read
                    = ZelvoArchive::archive_read_data(zip.get(), buffer, sizeof buffer);
                if (read == 0)
                    break;
                if (read < 0)
                    throw EConfigBackupError(QStringLiteral("Cannot read %1 from %2: %3")
                                                 .arg(name, fileName, archiveError(zip.get())));
                restored.content.append(buffer, read);
            }
            QString error;
            TTreeFilerNode tree;
            if (isSettingsTree(restored.relative)
                && !TTreeFilerXML::Load(tree, restored.content, false, error))
                throw EConfigBackupError(
                    QStringLiteral("%1 in %2 is damaged: %3").arg(name, fileName, error));
        }
        entries.push_back(std::move(restored));
    }
    return entries;
}

// Closes the folders a restore writes into.
struct FolderDescriptors
{
    std::map<QString, int> fds;
    ~FolderDescriptors()
    {
        for (const auto &[path, fd] : fds)
            ::close(fd);
    }
    int open(const QString &path)
    {
        if (const auto it = fds.find(path); it != fds.end())
            return it->second;
        const int fd
            = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            throw EConfigBackupError(QStringLiteral("Cannot open the folder %1: %2")
                                         .arg(path, Platform::ErrorText(errno)));
        fds.emplace(path, fd);
        return fd;
    }
};

// Writes the entries into folder. Every file is written under a temporary name first; one flush
// of the file system then brings them all to the disk (one per file would cost a journal commit
// each), and only then do they take their names. A failure before the names are taken leaves
// every file as it was.
void replaceFiles(const QString &folder, const std::vector<RestoredEntry> &entries)
{
    if (IsInForeignSettingsFolder(folder + QStringLiteral("/Settings.xml")))
        throw EConfigBackupError(
            QStringLiteral("Cannot write into %1: it belongs to another user").arg(folder));
    for (const RestoredEntry &entry : entries) {
        const QString path = folder + u'/' + entry.relative;
        const QString parent = entry.folder ? path : QFileInfo(path).path();
        if (!QDir().mkpath(parent))
            throw EConfigBackupError(QStringLiteral("Cannot create the folder %1").arg(parent));
    }

    struct Pending
    {
        std::unique_ptr<Platform::FileWriter> writer;
        QByteArray name;
        QString target;
    };
    FolderDescriptors folders;
    std::vector<Pending> pending; // destroyed first: unfinished temporaries are removed
    for (const RestoredEntry &entry : entries) {
        if (entry.folder)
            continue;
        const QString target = folder + u'/' + entry.relative;
        const QFileInfo info(target);
        const int dirFd = folders.open(info.path());
        const QByteArray name = QFile::encodeName(info.fileName());
        unsigned mode = 0600;
        struct stat old;
        if (!entry.relative.endsWith(QStringLiteral(".ftp"), Qt::CaseInsensitive)
            && ::fstatat(dirFd, name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(old.st_mode))
            mode = old.st_mode & 07777;
        auto writer = std::make_unique<Platform::FileWriter>();
        writer->UseFolder(dirFd);
        writer->SetDurable(false);
        int error = writer->Create(mode);
        if (!error)
            error = ::fchmod(writer->Descriptor(), mode) == 0 ? 0 : errno;
        if (!error)
            error = writer->Write(entry.content);
        if (!error)
            error = writer->CloseNamed();
        if (error)
            throw EConfigBackupError(
                QStringLiteral("Cannot write %1: %2").arg(target, Platform::ErrorText(error)));
        pending.push_back({std::move(writer), name, target});
    }
    // A full disk may show only when the data is written back.
    for (const auto &[path, fd] : folders.fds) {
        if (::syncfs(fd) != 0)
            throw EConfigBackupError(
                QStringLiteral("Cannot write into %1: %2").arg(path, Platform::ErrorText(errno)));
    }
    for (Pending &file : pending) {
        if (const int error = file.writer->CommitReplacing(file.name))
            throw EConfigBackupError(
                QStringLiteral("Cannot write %1: %2").arg(file.target, Platform::ErrorText(error)));
    }
    // The new names are on the disk once the folders are.
    for (const auto &[path, fd] : folders.fds)
        ::fsync(fd);
}

// The archive of the chosen groups, built in memory.
QByteArray buildArchive(const QString &fileName, const TIncludeRec &include)
{
    const QStringList paths = configurationFiles(GetSettingsFolder(), include);
    QByteArray bytes;
    const std::unique_ptr<archive, WriterFree> zip(ZelvoArchive::archive_write_new());
    if (!zip || ZelvoArchive::archive_write_set_format_zip(zip.get()) != ARCHIVE_OK
        || ZelvoArchive::archive_write_zip_set_compression_deflate(zip.get()) != ARCHIVE_OK
        || ZelvoArchive::archive_write_set_bytes_in_last_block(zip.get(), 1) != ARCHIVE_OK
        || ZelvoArchive::archive_write_open(zip.get(), &bytes, nullptr, &appendToBytes, nullptr)
               != ARCHIVE_OK)
        throw EConfigBackupError(QStringLiteral("Cannot create %1: %2")
                                     .arg(fileName, zip ? archiveError(zip.get()) : QString()));

    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.isFile())
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw EConfigBackupError(
                QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
        const QByteArray content = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw EConfigBackupError(
                QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));

        const std::unique_ptr<archive_entry, EntryFree> entry(ZelvoArchive::archive_entry_new());
        ZelvoArchive::archive_entry_set_pathname_utf8(entry.get(),
                                                      info.fileName().toUtf8().constData());
        ZelvoArchive::archive_entry_set_filetype(entry.get(), AE_IFREG);
        ZelvoArchive::archive_entry_set_perm(entry.get(), 0644);
        ZelvoArchive::archive_entry_set_size(entry.get(), content.size());
        ZelvoArchive::archive_entry_set_mtime(
            entry.get(), info.lastModified().toSecsSinceEpoch(), 0);
        if (ZelvoArchive::archive_write_header(zip.get(), entry.get()) != ARCHIVE_OK
            || ZelvoArchive::archive_write_data(
                   zip.get(), content.constData(), size_t(content.size()))
                   != la_ssize_t(content.size()))
            throw EConfigBackupError(
                QStringLiteral("Cannot write %1: %2").arg(fileName, archiveError(zip.get())));
    }
    if (ZelvoArchive::archive_write_close(zip.get()) != ARCHIVE_OK)
        throw EConfigBackupError(
            QStringLiteral("Cannot write %1: %2").arg(fileName, archiveError(zip.get())));
    return bytes;
}

} // namespace ConfigBackupZip

void TConfigBackup::SaveConfiguration(const QString &fileName, const TIncludeRec &include)
{
    const QByteArray bytes = ConfigBackupZip::buildArchive(fileName, include);
    QString error;
    if (!SaveFileReplacing(fileName, bytes, &error))
        throw EConfigBackupError(QStringLiteral("Cannot write %1: %2").arg(fileName, error));
    // A replaced file keeps its mode: one that others could read must not go on holding the
    // passwords.
    const QByteArray path = QFile::encodeName(fileName);
    struct stat written;
    if (::stat(path.constData(), &written) == 0 && (written.st_mode & 07777) != 0600
        && ::chmod(path.constData(), 0600) != 0)
        throw EConfigBackupError(QStringLiteral("Cannot make %1 private to its owner: %2")
                                     .arg(fileName, Platform::ErrorText(errno)));
}

void TConfigBackup::LoadConfiguration(const QString &fileName,
                                      const TIncludeRec &include,
                                      QString *keptArchive)
{
    Q_UNUSED(include)
    if (fileName.isEmpty())
        return;
    const QString folder = GetSettingsFolder();
    const std::vector<ConfigBackupZip::RestoredEntry> entries
        = ConfigBackupZip::readArchive(fileName, folder);
    if (keptArchive)
        *keptArchive = BackupConfiguration();
    ConfigBackupZip::replaceFiles(folder, entries);
}

QString TConfigBackup::BackupConfiguration()
{
    TIncludeRec all;
    all.Settings = true;
    all.Config = true;
    all.Toolbars = true;
    all.FTPfiles = true;
    all.VirtualFolders = true;
    const QString fileName = DefaultFileName();
    const QByteArray bytes = ConfigBackupZip::buildArchive(fileName, all);
    // An earlier backup of the same day may be the only copy of what the user had.
    QString error;
    const QString written = SaveFileAsNew(fileName, bytes, BackupSuffix(), &error);
    if (written.isEmpty())
        throw EConfigBackupError(QStringLiteral("Cannot write %1: %2").arg(fileName, error));
    return written;
}

QString TConfigBackup::BackupSuffix()
{
    return QStringLiteral(".config.zip");
}

QString TConfigBackup::DefaultFileName()
{
    return DefaultFileName(QDate::currentDate());
}

QString TConfigBackup::DefaultFileName(const QDate &date)
{
    const QString text = QLocale().toString(date, QStringLiteral("dd-MMM-yyyy"));
    return GetSettingsFolder() + u'/' + QStringLiteral("Backup (%1).config.zip").arg(text);
}
