/*
 * Presents a disc project, a text list of "path in the project|source file" lines, as a storage
 * that can be browsed and edited. ListArchive decodes the list file, probes each source on the
 * disk and adds one TZelvoCDFile per usable line; Entries and CurrentLines hand that listing out
 * again. Saving runs the other way: EncodeListFile makes the bytes, SaveUserFile stores them, and
 * MarkUnlisted follows, as the listing may no longer match the file. The default project has two
 * names, the root "CDProject:/" and a file in the settings folder, and FileSystemPath and
 * GetZelvoPath translate between them. The flag fLocked lets one reading run at a time.
 */
#include "audio/discproject/tzelvocdproject.h"

#include "audio/discproject/tzelvocdprojectoperation.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/languages.h"
#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"
#include "foundation/tzelvocolors.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QTimeZone>

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <limits>

// Path of the default project. It is not a disk path: FileSystemPath turns it into
// DefaultProjectFileName() before a file is opened.
const QString TZelvoCDProject::DefaultRoot = QStringLiteral("CDProject:/");

namespace cdproject {

constexpr int kTextProjectName = 40013;
// Key of the optional first line of a list file. ListArchive compares it exactly, including the
// case of its letters.
const QString kDiskSizeKey = QStringLiteral("TotalDiskSize");
const QString kExtension = QStringLiteral(".zcd");

// Windows-1252 from 0x80 to 0x9F; the rest of the page is Latin-1. 0 where the page has none.
constexpr char16_t kCp1252High[32]
    = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
       0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
       0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Turns each byte into exactly one character, so it cannot fail, which makes it fit as the last
// resort for text that is not valid UTF-8.
QString fromCp1252(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char byte : bytes) {
        // char may be signed, and a byte such as 0x85 would then be negative and miss the range
        // test.
        const auto code = static_cast<unsigned char>(byte);
        // Byte 0x85 takes entry 5 of the table, 0x2026. A byte whose entry is 0 falls through and
        // keeps its own value as the character code.
        if (code >= 0x80 && code < 0xA0 && kCp1252High[code - 0x80] != 0)
            text += QChar(kCp1252High[code - 0x80]);
        else
            text += QChar(char16_t(code));
    }
    return text;
}

QString decode(QStringDecoder decoder, QByteArrayView bytes)
{
    // The conversion to QString happens here, while the decoder is still alive; decode() itself
    // returns an object that refers to the decoder.
    return decoder.decode(bytes);
}

// Whether a path inside the project can be written as a line and read back as the same path.
bool writablePath(const QString &path)
{
    // ListArchive cuts a line at its first "|", so a bar in the path would move the rest into the
    // source, and a line break would split the entry in two.
    return !path.isEmpty() && !path.contains(u'|') && !path.contains(u'\r')
           && !path.contains(u'\n');
}

// What the disk says of a source file: found, with size, attributes and date; the bounded probe
// goes first so that a dead mount answers "not found" quickly.
struct TSourceInfo
{
    // While this is false the other fields keep their defaults, so a missing source has size 0 and
    // no attributes.
    bool Exists = false;
    qint64 Size = 0;
    TZelvoFileAttributes Attributes;
    QDateTime Date;
};

// The folders of the sources met in one reading and whether the bounded probe found them: a
// list names many files of few folders, and only a folder on a mount that does not answer may
// stall a look.
using TFolderProbes = QHash<QString, bool>;

// With a probe table the source's folder is probed, once per folder; without one the file itself
// is probed. Only after that may stat be called, which can hang on a mount that does not answer.
TSourceInfo sourceInfo(const QString &source, TFolderProbes *probes = nullptr)
{
    TSourceInfo info;
    if (source.isEmpty())
        return info;
    if (probes) {
        // "/music/a.flac" gives "/music". For "/a.flac" the slash is at 0, and the lower limit of
        // 1 keeps "/" as the folder instead of an empty string.
        const QString folder = source.left(std::max<qsizetype>(source.lastIndexOf(u'/'), 1));
        auto found = probes->find(folder);
        // A negative answer is remembered too, so a hundred files in one unreachable folder cost
        // one wait and not a hundred.
        if (found == probes->end())
            found = probes->insert(folder, PathExistsQuick(folder, eftFolder));
        if (!found.value())
            return info;
    } else if (!PathExistsQuick(source, eftFile)) {
        return info;
    }
    struct stat status = {};
    // stat follows links, so a link to a regular file is accepted, while folders and devices count
    // as not found.
    if (::stat(QFile::encodeName(source).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return info;
    info.Exists = true;
    info.Size = status.st_size;
    info.Attributes = {waArchive};
    // Only the owner's write bit decides; the rights of the group and others are not considered.
    if ((status.st_mode & S_IWUSR) == 0)
        info.Attributes.include(waReadOnly);
    // Nanoseconds are cut to milliseconds: 1 second and 234,567,890 nanoseconds become 1234.
    info.Date = QDateTime::fromMSecsSinceEpoch(
        qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000, Qt::UTC);
    return info;
}

std::function<void()> &readingHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace cdproject

void TZelvoCDProject::SetReadingHook(std::function<void()> hook)
{
    // The hook is called at the start of a reading, after fLocked is taken and before the file is
    // opened. An empty function switches it off.
    cdproject::readingHook() = std::move(hook);
}

// ---- TZelvoCDFile

bool TZelvoCDFile::GetFileExists() const
{
    // The cheap tests come first, so the disk is probed only for an entry that could exist. The
    // probe runs on each call, so the answer may change between two calls.
    return TZelvoStorageFile::GetFileExists() && !GetVirtualPath().isEmpty()
           && PathExistsQuick(fFileSystemPath, eftFile);
}

void TZelvoCDFile::Assign(const TZelvoFile &source)
{
    if (&source == this)
        return;
    TZelvoStorageFile::Assign(source);
    // Only another TZelvoCDFile has a source path to copy. After assignment from a different kind
    // of item the old source path stays, which is why makeCDFile sets it itself.
    if (const auto *entry = dynamic_cast<const TZelvoCDFile *>(&source))
        fFileSystemPath = entry->fFileSystemPath;
}

namespace cdproject {

std::unique_ptr<TZelvoCDFile> makeCDFile(const QString &storagePath,
                                         const QString &path,
                                         const QString &source,
                                         TFolderProbes *probes)
{
    const cdproject::TSourceInfo info = cdproject::sourceInfo(source, probes);
    // A missing source lists as an empty record that the burn and image runs report.
    const std::unique_ptr<TZelvoStorageFile> base = TZelvoStorageFile::CreateAs(
        storagePath,
        path,
        info.Size,
        info.Attributes,
        info.Exists ? info.Date : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
        QString(),
        ftNone);
    // CreateAs returns a plain storage record, so its fields are copied into the derived object,
    // and the source path, unknown to the base record, is added last.
    auto entry = std::make_unique<TZelvoCDFile>();
    entry->Assign(*base);
    entry->SetFileSystemPath(source);
    return entry;
}

// A list file is the user's document: a link stays a link, a hard link stays linked.
bool saveListFile(const QString &fileName, const QByteArray &bytes, QString *error)
{
    // The reason is always fetched, but the caller may pass a null error when it needs only the
    // result.
    QString reason;
    if (SaveUserFile(fileName, bytes, reason))
        return true;
    if (error)
        *error = reason;
    return false;
}

} // namespace cdproject

std::unique_ptr<TZelvoCDFile>
MakeCDFile(const QString &storagePath, const QString &path, const QString &source)
{
    // No probe table here: for a single entry the file itself is probed.
    return cdproject::makeCDFile(storagePath, path, source, nullptr);
}

// ---- TZelvoCDProjectFile

TZelvoCDProjectFile::TZelvoCDProjectFile(TDiskFindRecord &&record,
                                         const QString &folder,
                                         const QByteArray &rawFolder)
    : TZelvoDiskFile(std::move(record), folder, rawFolder)
{}

// Has the form DiskFileFromPath expects of a factory, so items looked up on the disk come out as
// this class. The caller takes over the new object.
TZelvoDiskFile *TZelvoCDProjectFile::CreateAs(TDiskFindRecord &&record,
                                              const QString &folder,
                                              const QByteArray &rawFolder)
{
    return new TZelvoCDProjectFile(std::move(record), folder, rawFolder);
}

// Recognises the default root and absolute paths that end in ".zcd", in any letter case. For
// anything else it returns null; otherwise the caller owns the item.
TZelvoFile *TZelvoCDProjectFile::CreateFromZelvoPath(const QString &zelvoPath, TPathExistsResult)
{
    if (zelvoPath == TZelvoCDProject::DefaultRoot)
        return DiskFileFromPath(DefaultProjectFileName(), &TZelvoCDProjectFile::CreateAs).release();
    if (zelvoPath.startsWith(u'/')
        && zelvoPath.endsWith(cdproject::kExtension, Qt::CaseInsensitive))
        return DiskFileFromPath(zelvoPath, &TZelvoCDProjectFile::CreateAs).release();
    return nullptr;
}

QString TZelvoCDProjectFile::GetName() const
{
    return GetLangText(cdproject::kTextProjectName);
}

QString TZelvoCDProjectFile::GetZelvoPath() const
{
    const QString path = GetFileSystemPath();
    // The reverse of FileSystemPath: the default project's file answers with the root, so that one
    // project does not appear under two paths.
    return path == DefaultProjectFileName() ? TZelvoCDProject::DefaultRoot : path;
}

// ---- TZelvoCDProject

TZelvoCDProject::TZelvoCDProject(const QString &path, bool locked)
    : TZelvoPersistentStorage(path, locked)
{}

QString TZelvoCDProject::FileSystemPath() const
{
    const QString path = Path();
    return path == DefaultRoot ? DefaultProjectFileName() : path;
}

// Finds the encoding from the byte order mark, or by trying UTF-8 first if there is none, and
// returns the lines without their line ends.
QStringList TZelvoCDProject::DecodeListFile(const QByteArray &bytes)
{
    QString text;
    if (bytes.startsWith("\xFF\xFE"))
        text = cdproject::decode(QStringDecoder(QStringConverter::Utf16LE),
                                 QByteArrayView(bytes).sliced(2));
    else if (bytes.startsWith("\xFE\xFF"))
        text = cdproject::decode(QStringDecoder(QStringConverter::Utf16BE),
                                 QByteArrayView(bytes).sliced(2));
    else if (bytes.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(QByteArrayView(bytes).sliced(3));
    else {
        // Stateless treats the bytes as the whole text, so a character cut off at the end counts
        // as an error instead of waiting for more input.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = utf8.decode(bytes);
        // A single invalid sequence makes the whole text be read again as Windows-1252, so the two
        // encodings are not mixed within one file.
        if (utf8.hasError())
            text = cdproject::fromCp1252(bytes);
    }
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        // Splitting at "\n" and dropping one "\r" accepts both kinds of line end.
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    // "A\r\nB\r\n" splits into A, B and an empty string, and the last is removed. Empty lines in
    // the middle stay, and ListArchive skips them.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Writes UTF-16 with the low byte first, behind a byte order mark that DecodeListFile recognises.
// The size line has to come first, because ListArchive looks for it nowhere else.
QByteArray TZelvoCDProject::EncodeListFile(qint64 totalDiskSize,
                                           const std::vector<std::pair<QString, QString>> &lines)
{
    QString text
        = cdproject::kDiskSizeKey + u'=' + QString::number(totalDiskSize) + QStringLiteral("\r\n");
    for (const auto &[path, source] : lines)
        text += path + u'|' + source + QStringLiteral("\r\n");
    QByteArray bytes("\xFF\xFE", 2);
    bytes.reserve(2 + text.size() * 2);
    for (const QChar c : std::as_const(text)) {
        // Taken apart by hand, so the byte order does not depend on the machine: 0x00E9 is stored
        // as E9 00.
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

bool TZelvoCDProject::ListArchive()
{
    TZelvoPersistentStorage::ListArchive();
    bool expected = false;
    // Whoever finds the flag already set returns at once with true and reads nothing. This also
    // stops a reading that is started again from within the reading hook.
    if (!fLocked.compare_exchange_strong(expected, true))
        return true;
    struct TUnlock
    {
        std::atomic<bool> &flag;
        // Clears the flag on every way out, including the early returns below; a flag left set
        // would block all later readings.
        ~TUnlock() { flag.store(false); }
    } unlock{fLocked};
    if (cdproject::readingHook())
        cdproject::readingHook()();
    const QString fileName = FileSystemPath();
    QFile file(fileName);
    if (!file.exists())
        return true; // a project not saved yet: empty, its disc size kept
    if (!file.open(QIODevice::ReadOnly)) {
        SetErrorMessage(file.errorString());
        return false;
    }
    QStringList lines = DecodeListFile(file.readAll());
    const std::atomic<bool> *stop = ListingStopFlag();
    if (!lines.isEmpty()) {
        const QString &first = lines.first();
        const qsizetype equals = first.indexOf(u'=');
        // The size line is optional. If the first line has another key or no "=", it stays in the
        // list and is read as an entry.
        if (equals >= 0 && first.left(equals) == cdproject::kDiskSizeKey) {
            bool ok = false;
            // Text that is no number, a negative value or one above the qint64 range falls back to
            // DefaultDiskSize.
            const qulonglong size = first.mid(equals + 1).trimmed().toULongLong(&ok);
            fTotalDiskSize.store(ok && size <= qulonglong(std::numeric_limits<qint64>::max())
                                     ? qint64(size)
                                     : DefaultDiskSize);
            // Removed so that the loop does not take it for an entry. The reference first is no
            // longer valid after this.
            lines.removeFirst();
        }
    }
    BuildDirectoryList(lines.size());
    // Holds the final names given out so far, after numbering, and keeps paths unique within the
    // project.
    QSet<QString> read;
    read.reserve(lines.size());
    cdproject::TFolderProbes probes;
    const QString storagePath = Path();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i % 4096 == 0 && stop && stop->load())
            return false;
        const QString &line = lines.at(i);
        if (line.isEmpty())
            continue;
        // "Music/a.flac|/data/x|y.flac" splits into the path "Music/a.flac" and the source
        // "/data/x|y.flac". A line without a bar is all path, and its empty source makes it a
        // missing entry.
        const qsizetype bar = line.indexOf(u'|');
        // A Linux file name may hold "|": the source is all that follows the first one.
        const QString source = bar < 0 ? QString() : line.mid(bar + 1);
        QString path;
        // A path that cannot be normalised is dropped, and the rest of the list is still read.
        if (!NormalisedEntryPath(bar < 0 ? line : line.left(bar), path))
            continue;
        // A repeated path is kept under a numbered name: three lines for "a.mp3" become "a.mp3",
        // "a.mp3 (1)" and "a.mp3 (2)". The number goes behind the extension.
        if (read.contains(path)) {
            QString numbered;
            for (int n = 1;; ++n) {
                numbered = QStringLiteral("%1 (%2)").arg(path).arg(n);
                if (!read.contains(numbered))
                    break;
            }
            path = numbered;
        }
        read.insert(path);
        AddListItem(cdproject::makeCDFile(storagePath, path, source, &probes));
    }
    FreeDirectoryList();
    return true;
}

// Returns the files of the current listing in its order, without folders. The shared pointers keep
// the entries alive even if the project is listed again meanwhile.
std::vector<std::shared_ptr<const TZelvoCDFile>> TZelvoCDProject::Entries()
{
    std::vector<std::shared_ptr<const TZelvoCDFile>> entries;
    const std::shared_ptr<const TZelvoArchiveListing> listing = CurrentListing();
    entries.reserve(listing->Files.size());
    for (const std::shared_ptr<TZelvoStorageFile> &file : listing->Files) {
        if (file->IsFolder())
            continue;
        if (auto entry = std::dynamic_pointer_cast<const TZelvoCDFile>(
                std::shared_ptr<const TZelvoStorageFile>(file)))
            entries.push_back(std::move(entry));
    }
    return entries;
}

// Gives the pairs in the form EncodeListFile takes, so an unchanged project can be written back
// from them.
std::vector<std::pair<QString, QString>> TZelvoCDProject::CurrentLines()
{
    std::vector<std::pair<QString, QString>> lines;
    for (const auto &entry : Entries())
        lines.emplace_back(entry->GetVirtualPath(), entry->GetFileSystemPath());
    return lines;
}

qint64 TZelvoCDProject::TotalSize()
{
    // Missing sources add 0, since their records are made with an empty size.
    return CurrentListing()->TotalFileSize;
}

// Answers -1 for a null item or one with no path inside the project. The index belongs to the
// listing current at this call and must not be kept across a new listing.
qsizetype TZelvoCDProject::Locate(const TZelvoFile *item)
{
    if (!item)
        return -1;
    const QString inside = TZelvoPersistentStorageOperation::InsidePath(item);
    const std::shared_ptr<const TZelvoArchiveListing> listing = CurrentListing();
    return inside.isEmpty() ? -1 : listing->Find(inside);
}

bool TZelvoCDProject::WriteEntries(const std::vector<std::pair<QString, QString>> &lines,
                                   QString *error)
{
    const bool saved
        = cdproject::saveListFile(FileSystemPath(), EncodeListFile(TotalDiskSize(), lines), error);
    // Done even if saving failed, so the listing in memory is not relied on after an attempt to
    // write.
    MarkUnlisted();
    return saved;
}

bool TZelvoCDProject::SaveToFile(const QString &fileName, QString *error)
{
    // The registry keeps the project open while it is written.
    BeginLock();
    const TZelvoStorageLock hold(this);
    // Collected before anything is written, because the target may be the very file the project is
    // read from.
    const std::vector<std::pair<QString, QString>> lines = CurrentLines();
    // On failure the project keeps its name and its listing.
    if (!cdproject::saveListFile(fileName, EncodeListFile(TotalDiskSize(), lines), error))
        return false;
    // Saving under a new name moves the project to that name. The default file is excepted,
    // because the default project is known by its root path and not by the file's name.
    if (fileName != DefaultProjectFileName() && fileName != Path())
        Rename(fileName);
    MarkUnlisted();
    return true;
}

bool TZelvoCDProject::Reset(qint64 totalDiskSize, QString *error)
{
    // The size has to be set before WriteEntries, which puts the current TotalDiskSize() into the
    // file. It stays set even if the write fails.
    SetTotalDiskSize(totalDiskSize);
    return WriteEntries({}, error);
}

std::unique_ptr<TZelvoStorageOperation>
TZelvoCDProject::CreateStorageOperation(TZelvoProgress *progress)
{
    Touch();
    return std::make_unique<TZelvoCDProjectOperation>(this, progress);
}

TColor TZelvoCDProject::GetColor() const
{
    return ZelvoColors()->GetColor(QStringLiteral("Burn"));
}

QString TZelvoCDProject::GetGroup() const
{
    return QStringLiteral("CD");
}

bool TZelvoCDProject::GetFreeSpace(qint64 &totalFree, qint64 &totalSize)
{
    totalSize = TotalDiskSize();
    // Can be negative: 800 bytes of entries in a project of 700 give -100, which shows by how much
    // it is too full.
    totalFree = totalSize - TotalSize();
    return true;
}

bool TZelvoCDProject::IsStorageFile(const QString &path, TPathExistsResult exists, bool)
{
    if (path == DefaultRoot)
        return true;
    // Besides the extension the path must be a regular file, so a folder whose name ends in ".zcd"
    // is not taken for a project. The disk is asked last.
    return exists == perExists && path.endsWith(cdproject::kExtension, Qt::CaseInsensitive)
           && QFileInfo(path).isFile();
}

QString TZelvoCDProject::ExtractStorageRoot(const QString &path)
{
    if (path.startsWith(DefaultRoot))
        return DefaultRoot;
    // Cuts the path behind the first ".zcd" that is followed by a slash:
    // "/data/mix.zcd/Music/a.flac" has it at 9, and 9 + 4 characters give "/data/mix.zcd". Without
    // such a slash the whole path is the root if it ends in the extension; otherwise the result is
    // empty.
    const qsizetype at = path.indexOf(cdproject::kExtension + u'/', 0, Qt::CaseInsensitive);
    if (at >= 0)
        return path.left(at + cdproject::kExtension.size());
    return path.endsWith(cdproject::kExtension, Qt::CaseInsensitive) ? path : QString();
}

QString TZelvoCDProject::GetStorageName()
{
    return GetLangText(cdproject::kTextProjectName);
}

TZelvoStorageOperationCapabilities TZelvoCDProject::OperationCapabilities()
{
    return {socCanPut, socCanDelete, socCanRename, socCanCreateFolder};
}

// Rewrites the backslash form in place: "CDProject:\Music\a.flac" becomes
// "CDProject:/Music/a.flac". Other paths stay as they are, and false says that nothing was
// changed.
bool TZelvoCDProject::UpgradeStoragePath(QString &storagePath)
{
    static const QString old = QStringLiteral("CDProject:\\");
    if (!storagePath.startsWith(old))
        return false;
    QString rest = storagePath.mid(old.size());
    rest.replace(u'\\', u'/');
    storagePath = DefaultRoot + rest;
    return true;
}

const TZelvoFileClass *TZelvoCDProject::StoragePathClass()
{
    return &ZelvoFileClass<TZelvoCDProjectFile>();
}

QString DefaultProjectFileName()
{
    return JoinPath(GetSettingsFolder(), QStringLiteral("Untitled.zcd"));
}

std::unique_ptr<TZelvoFile> ProjectFileItem(const QString &path)
{
    // An empty path and the root both mean the default project, so callers can pass Path() as it
    // is.
    const QString file
        = path.isEmpty() || path == TZelvoCDProject::DefaultRoot ? DefaultProjectFileName() : path;
    return DiskFileFromPath(file, &TZelvoCDProjectFile::CreateAs);
}

void RegisterDiscProjectStorage()
{
    GlobalFolders().Storages().RegisterStorageClass(ZelvoStorageClass<TZelvoCDProject>());
    GlobalFolders().AddFile(ZelvoFileClass<TZelvoCDProjectFile>());
    GlobalFolders().AddFile(ZelvoFileClass<TZelvoCDFile>());
}

// Takes everything out in the reverse order of registration, with the storage class last.
void UnregisterDiscProjectStorage()
{
    GlobalFolders().RemoveFile(ZelvoFileClass<TZelvoCDFile>());
    GlobalFolders().RemoveFile(ZelvoFileClass<TZelvoCDProjectFile>());
    GlobalFolders().Storages().UnregisterStorageClass(ZelvoStorageClass<TZelvoCDProject>());
}
