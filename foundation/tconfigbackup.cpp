#include "foundation/tconfigbackup.h"

#include "foundation/contenthelpers.h"
#include "foundation/libarchiveondemand.h"
#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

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

void extractFile(archive *a, const QString &target, const QString &fileName)
{
    QFileInfo info(target);
    // Replace a link of that name, never write through it.
    if (info.isSymLink() && !QFile::remove(target))
        throw EConfigBackupError(QStringLiteral("Cannot replace %1").arg(target));
    // Settings files are small: the entry is read whole, so that a damaged archive never
    // leaves a file half restored.
    QByteArray content;
    char buffer[65536];
    for (;;) {
        const la_ssize_t read = ZelvoArchive::archive_read_data(a, buffer, sizeof buffer);
        if (read == 0)
            break;
        if (read < 0)
            throw EConfigBackupError(QStringLiteral("Cannot read %1 from %2: %3")
                                         .arg(target, fileName, archiveError(a)));
        content.append(buffer, read);
    }
    QString error;
    if (!SaveFileReplacing(target, content, &error))
        throw EConfigBackupError(QStringLiteral("Cannot write %1: %2").arg(target, error));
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
}

void TConfigBackup::LoadConfiguration(const QString &fileName, const TIncludeRec &include)
{
    using namespace ConfigBackupZip;
    Q_UNUSED(include)
    if (fileName.isEmpty())
        return;
    const QString folder = GetSettingsFolder();
    const std::unique_ptr<archive, ReaderFree> zip(ZelvoArchive::archive_read_new());
    if (!zip || ZelvoArchive::archive_read_support_format_zip(zip.get()) != ARCHIVE_OK
        || ZelvoArchive::archive_read_open_filename(
               zip.get(), QFile::encodeName(fileName).constData(), 65536)
               != ARCHIVE_OK)
        throw EConfigBackupError(QStringLiteral("Cannot open %1: %2")
                                     .arg(fileName, zip ? archiveError(zip.get()) : QString()));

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
        QString relative;
        if (!safeEntryName(name, relative) || ZelvoArchive::archive_entry_hardlink(entry)
            || (type != AE_IFREG && type != AE_IFDIR) || passesThroughLink(folder, relative)) {
            qWarning("Backup %s: entry \"%s\" not restored, it could lead out of %s",
                     qPrintable(fileName),
                     qPrintable(name),
                     qPrintable(folder));
            continue;
        }
        const QString target = folder + u'/' + relative;
        if (type == AE_IFDIR) {
            if (!QDir().mkpath(target))
                throw EConfigBackupError(QStringLiteral("Cannot create the folder %1").arg(target));
            continue;
        }
        const QString parent = QFileInfo(target).path();
        if (!QDir().mkpath(parent))
            throw EConfigBackupError(QStringLiteral("Cannot create the folder %1").arg(parent));
        extractFile(zip.get(), target, fileName);
    }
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
