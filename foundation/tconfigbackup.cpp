#include "foundation/tconfigbackup.h"

#include "foundation/contenthelpers.h"
#include "foundation/libarchiveondemand.h"
#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"
#include "foundation/treefilerxml.h"
#include "foundation/ttreefilernode.h"
#include "platform/rawfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <archive.h>
#include <archive_entry.h>

#include <cstring>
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

// The fixed names of each group, in list order; "*.ftp" and "*.xvf" come from the folder.
const QStringList kAlways = {QStringLiteral("ZelvoUpd.xml"), QStringLiteral("Search.xml")};
const QStringList kSettings = {QStringLiteral("Settings.xml"),
                               QStringLiteral("Startup.xml"),
                               QStringLiteral("Operations.xml")};
const QStringList kConfig = {QStringLiteral("Zelvo.xml"), QStringLiteral("TabLinks.xml")};
const QStringList kToolbars = {QStringLiteral("Toolbar.xml"), QStringLiteral("ZelvoTB.ini")};
const QString kFtpFiles = QStringLiteral(".ftp");
const QString kVirtualFolders = QStringLiteral(".xvf");

// The settings files of the chosen groups in list order, as full paths.
QStringList configurationFiles(const QString &folder, const TIncludeRec &include)
{
    QStringList names = kAlways;
    if (include.Settings)
        names << kSettings;
    if (include.Config)
        names << kConfig;
    if (include.Toolbars)
        names << kToolbars;
    QStringList paths;
    for (const QString &name : std::as_const(names))
        paths << folder + u'/' + name;
    if (include.FTPfiles)
        ListFolderFiles(folder, u'*' + kFtpFiles, faAnyFile, paths, false, true);
    if (include.VirtualFolders)
        ListFolderFiles(folder, u'*' + kVirtualFolders, faAnyFile, paths, false, true);
    return paths;
}

// Whether a backup of some groups could hold a file of this name (the masks compare exactly, as
// the folder listing does).
bool isBackupFileName(const QString &name)
{
    if (name.isEmpty() || name.contains(u'/'))
        return false;
    return kAlways.contains(name) || kSettings.contains(name) || kConfig.contains(name)
           || kToolbars.contains(name) || name.endsWith(kFtpFiles)
           || name.endsWith(kVirtualFolders);
}

bool isSettingsTree(const QString &name)
{
    return name.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive)
           || name.endsWith(QStringLiteral(".xvf"), Qt::CaseInsensitive);
}

// Why the entry is not restored, or an empty text.
QString refusal(const QString &name, archive_entry *entry)
{
    if (name.startsWith(u'/'))
        return QStringLiteral("an absolute name");
    if (name.split(u'/').contains(QStringLiteral("..")))
        return QStringLiteral("its name leads out of the folder");
    const mode_t type = ZelvoArchive::archive_entry_filetype(entry);
    if (type == AE_IFLNK || ZelvoArchive::archive_entry_hardlink(entry))
        return QStringLiteral("a link");
    if (type != AE_IFREG)
        return QStringLiteral("not a file");
    if (!isBackupFileName(name))
        return QStringLiteral("not a settings file a backup holds");
    return {};
}

QString tooLarge()
{
    return QStringLiteral("larger than %1 MiB").arg(TConfigBackup::MaxEntrySize >> 20);
}

// Whether the file ends with a ZIP end-of-central-directory record (within the longest comment
// it can carry): an archive cut short lacks it, even when it ends between two entries.
bool hasDirectoryEnd(QFile &file)
{
    constexpr qint64 kLongestEnd = 22 + 65535;
    if (!file.seek(std::max<qint64>(0, file.size() - kLongestEnd)))
        return false;
    const QByteArray tail = file.read(kLongestEnd);
    const qsizetype at = tail.lastIndexOf(QByteArrayView("PK\x05\x06", 4));
    return at >= 0 && at + 22 <= tail.size();
}

std::unique_ptr<archive, ReaderFree> openArchive(const QString &fileName)
{
    std::unique_ptr<archive, ReaderFree> zip(ZelvoArchive::archive_read_new());
    if (!zip || ZelvoArchive::archive_read_support_format_zip(zip.get()) != ARCHIVE_OK
        || ZelvoArchive::archive_read_open_filename(
               zip.get(), Platform::PathBytes(fileName).constData(), 65536)
               != ARCHIVE_OK)
        throw EConfigBackupError(QStringLiteral("Cannot open %1: %2")
                                     .arg(fileName, zip ? archiveError(zip.get()) : QString()));
    return zip;
}

// The next entry's header; false at the end.
bool nextEntry(archive *zip, const QString &fileName, archive_entry *&entry)
{
    const int status = ZelvoArchive::archive_read_next_header(zip, &entry);
    if (status == ARCHIVE_EOF)
        return false;
    if (status < ARCHIVE_WARN)
        throw EConfigBackupError(
            QStringLiteral("Cannot read %1: %2").arg(fileName, archiveError(zip)));
    return true;
}

QString entryName(archive_entry *entry)
{
    if (const char *utf8 = ZelvoArchive::archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    const char *raw = ZelvoArchive::archive_entry_pathname(entry);
    return Platform::PathText(raw ? raw : "");
}

// A file to restore: the archive's entry number index, its name and how long it was read to be.
struct PlannedFile
{
    int index = 0;
    QString name;
    qint64 size = 0;
};

struct RestorePlan
{
    std::vector<PlannedFile> files;
    QList<TRefusedEntry> refused;
};

// Reads the archive through once: the entries to restore with their true lengths (what the
// headers claim is not trusted), every settings tree among them parsed, and the entries refused.
// EConfigBackupError when any part cannot be read or a settings tree is damaged.
RestorePlan planRestore(const QString &fileName)
{
    QFile file(fileName);
    // Opening a pipe would wait for a writer.
    if (QFileInfo::exists(fileName) && !QFileInfo(fileName).isFile())
        throw EConfigBackupError(QStringLiteral("Cannot read %1: not a file").arg(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw EConfigBackupError(
            QStringLiteral("Cannot open %1: %2").arg(fileName, file.errorString()));
    if (!hasDirectoryEnd(file))
        throw EConfigBackupError(
            QStringLiteral("Cannot read %1: not a ZIP archive, or one cut short").arg(fileName));
    file.close();

    RestorePlan plan;
    const auto zip = openArchive(fileName);
    archive_entry *entry = nullptr;
    for (int index = 0; nextEntry(zip.get(), fileName, entry); ++index) {
        const QString name = entryName(entry);
        QString why = refusal(name, entry);
        qint64 size = 0;
        if (why.isEmpty()) {
            const bool tree = isSettingsTree(name);
            QByteArray content;
            char buffer[65536];
            for (;;) {
                const la_ssize_t read
                    = ZelvoArchive::archive_read_data(zip.get(), buffer, sizeof buffer);
                if (read == 0)
                    break;
                if (read < 0)
                    throw EConfigBackupError(QStringLiteral("Cannot read %1 from %2: %3")
                                                 .arg(name, fileName, archiveError(zip.get())));
                size += read;
                // The rest is skipped unread by the next header.
                if (size > TConfigBackup::MaxEntrySize)
                    break;
                if (tree)
                    content.append(buffer, read);
            }
            QString error;
            TTreeFilerNode parsed;
            if (size > TConfigBackup::MaxEntrySize)
                why = tooLarge();
            else if (tree && !TTreeFilerXML::Load(parsed, content, false, error))
                throw EConfigBackupError(
                    QStringLiteral("%1 in %2 is damaged: %3").arg(name, fileName, error));
        }
        if (!why.isEmpty()) {
            qWarning("Backup %s: entry \"%s\" not restored: %s",
                     qPrintable(fileName),
                     qPrintable(name),
                     qPrintable(why));
            plan.refused.push_back({name, why});
            continue;
        }
        plan.files.push_back({index, name, size});
    }
    return plan;
}

QString restoreFailure(const QString &message, const QStringList &restored, const QString &kept)
{
    QString text = message;
    if (!restored.isEmpty())
        text += QStringLiteral("\n\nRestored before that: %1.")
                    .arg(restored.join(QStringLiteral(", ")));
    if (!kept.isEmpty())
        text += QStringLiteral("\nThe configuration before the restore is kept as %1.").arg(kept);
    return text;
}

// Streams each planned file from the archive into a temporary in folder, puts them all on the
// disk, and only then gives each its name; the names written. A failure raises
// EConfigBackupError (restoreFailure): before the naming no file is replaced, during it the files
// named before the one that failed stay restored and the rest as they were.
QStringList restoreFiles(const QString &fileName,
                         const QString &folder,
                         const RestorePlan &plan,
                         const QString &kept)
{
    QStringList restored;
    try {
        TReplacingSaves saves;
        const auto zip = openArchive(fileName);
        archive_entry *entry = nullptr;
        auto planned = plan.files.cbegin();
        for (int index = 0; planned != plan.files.cend(); ++index) {
            if (!nextEntry(zip.get(), fileName, entry))
                throw EConfigBackupError(
                    QStringLiteral("Cannot read %1: it changed while it was restored")
                        .arg(fileName));
            if (index != planned->index)
                continue;
            const PlannedFile &file = *planned++;
            const QString target = folder + u'/' + file.name;
            // Read into the save's own blocks: no entry is ever held whole. The length read the
            // first time is the length written; any other means the archive changed.
            QString readError;
            const TSaveSource source = [&](qint64 pos, char *data, qint64 size) {
                for (qint64 done = 0; done < size;) {
                    const la_ssize_t read = ZelvoArchive::archive_read_data(
                        zip.get(), data + done, size_t(size - done));
                    if (read <= 0) {
                        readError = read < 0 ? archiveError(zip.get())
                                             : QStringLiteral("it changed while it was restored");
                        return EIO;
                    }
                    done += read;
                }
                char extra = 0;
                if (pos + size == file.size
                    && ZelvoArchive::archive_read_data(zip.get(), &extra, 1) != 0) {
                    readError = QStringLiteral("it changed while it was restored");
                    return EIO;
                }
                return 0;
            };
            QString error;
            // The FTP sites' files hold passwords: the owner's alone, whatever they replace.
            if (!saves.Add(
                    target, file.size, source, &error, 0600, file.name.endsWith(kFtpFiles))) {
                if (!readError.isEmpty())
                    throw EConfigBackupError(QStringLiteral("Cannot read %1 from %2: %3")
                                                 .arg(file.name, fileName, readError));
                throw EConfigBackupError(QStringLiteral("Cannot write %1: %2").arg(target, error));
            }
        }
        QString error, failed;
        const bool committed = saves.Commit(&error, &failed);
        for (qsizetype i = 0; i < saves.Named(); ++i)
            restored << plan.files[std::size_t(i)].name;
        if (!committed)
            throw EConfigBackupError(QStringLiteral("Cannot write %1: %2")
                                         .arg(failed.isEmpty() ? folder : failed, error));
    } catch (const EConfigBackupError &error) {
        throw EConfigBackupError(restoreFailure(error.message(), restored, kept));
    }
    return restored;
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
    // Root started on a user's settings folder writes nothing there.
    if (IsInForeignSettingsFolder(fileName))
        throw EConfigBackupError(
            QStringLiteral("Cannot write %1: the folder belongs to another user").arg(fileName));
    const QByteArray bytes = ConfigBackupZip::buildArchive(fileName, include);
    // The passwords it holds are never readable by others, not even while it is written: a file
    // that is there is made private first (its mode carries over to the new one), a new one is
    // made private and empty.
    const QByteArray path = Platform::PathBytes(fileName);
    bool created = false;
    struct stat old;
    if (::stat(path.constData(), &old) == 0) {
        if (S_ISREG(old.st_mode) && (old.st_mode & 07777) != 0600
            && ::chmod(path.constData(), 0600) != 0)
            throw EConfigBackupError(QStringLiteral("Cannot make %1 private to its owner: %2")
                                         .arg(fileName, Platform::ErrorText(errno)));
    } else if (errno == ENOENT) {
        const int fd
            = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        created = fd >= 0;
        if (created)
            ::close(fd);
    }
    QString error;
    const bool saved = SaveUserFileFrom(
        fileName,
        bytes.size(),
        [&bytes](qint64 pos, char *data, qint64 size) {
            std::memcpy(data, bytes.constData() + pos, size_t(size));
            return 0;
        },
        error);
    if (!saved) {
        if (created)
            ::unlink(path.constData());
        throw EConfigBackupError(QStringLiteral("Cannot write %1: %2").arg(fileName, error));
    }
    // Where the name could not be prepared (a link leading nowhere becomes a new file).
    struct stat written;
    if (::stat(path.constData(), &written) == 0 && (written.st_mode & 07777) != 0600
        && ::chmod(path.constData(), 0600) != 0)
        throw EConfigBackupError(QStringLiteral("Cannot make %1 private to its owner: %2")
                                     .arg(fileName, Platform::ErrorText(errno)));
}

TConfigRestore TConfigBackup::LoadConfiguration(const QString &fileName,
                                                const TIncludeRec &include,
                                                QString *keptArchive)
{
    Q_UNUSED(include) // the archive's settings files are restored, whichever groups they are of
    if (fileName.isEmpty())
        return {};
    const QString folder = GetSettingsFolder();
    ConfigBackupZip::RestorePlan plan = ConfigBackupZip::planRestore(fileName);
    // Some other archive: nothing to restore, and nothing is touched.
    if (plan.files.empty() && !plan.refused.isEmpty())
        throw EConfigBackupError(QStringLiteral("%1 holds no settings file:\n%2")
                                     .arg(fileName, RefusedText(plan.refused)));
    if (IsInForeignSettingsFolder(folder + QStringLiteral("/Settings.xml")))
        throw EConfigBackupError(
            QStringLiteral("Cannot write into %1: it belongs to another user").arg(folder));
    QDir().mkpath(folder);
    QString kept;
    if (keptArchive)
        *keptArchive = kept = BackupConfiguration();
    TConfigRestore result;
    result.Restored = ConfigBackupZip::restoreFiles(fileName, folder, plan, kept);
    result.Refused = std::move(plan.refused);
    return result;
}

QString TConfigBackup::RefusedText(const QList<TRefusedEntry> &refused, int shown)
{
    QStringList lines;
    for (qsizetype i = 0; i < refused.size() && i < shown; ++i) {
        QString name = refused.at(i).Name;
        // A crafted name must not pass for another line of the message.
        for (QChar &c : name) {
            if (c.category() == QChar::Other_Control || c == QChar::LineSeparator
                || c == QChar::ParagraphSeparator)
                c = QChar::ReplacementCharacter;
        }
        lines << name + QStringLiteral(": ") + refused.at(i).Reason;
    }
    if (refused.size() > shown)
        lines << QStringLiteral("and %1 more").arg(refused.size() - shown);
    return lines.join(u'\n');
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
