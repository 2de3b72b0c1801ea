#include "archives/storage/tzelvo7ziparchive.h"

#include "archives/library/safeextraction.h"
#include "archives/library/sevenziplibrary.h"
#include "archives/library/tjclcompressionarchive.h"
#include "archives/library/tjclcompressionarchiveformats.h"
#include "archives/library/tjclsafecallinterfacedobject.h"
#include "archives/library/tjclsevenzipcompressarchive.h"
#include "archives/storage/tzelvo7ziparchiveoperation.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefile.h"
#include "filesystem/tzelvostorageoperation.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmainthreadcallqueue.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <dlfcn.h>

using namespace Archives;

static_assert(kAllItemProperties == ~0u, "OpenArchiveReader's default lists every property");

namespace sevenziparchive {

const QByteArray kZipSignature("PK\x03\x04", 4);
const QByteArray k7zSignature("7z\xBC\xAF\x27\x1C", 6);
const QByteArray kRarSignature("Rar!", 4);

// Tested in this order, after the last "." of the path.
const char *const kExtensions[TZelvo7ZipArchive::Extensions]
    = {".bzip2",    ".iso",  ".bz2",   ".rar", ".arj",   ".z",    ".lzh", ".7z",  ".cab",
       ".zip",      ".lzma", ".pe",    ".elf", ".macho", ".udf",  ".xar", ".mub", ".hfs",
       ".compound", ".wim",  ".split", ".rpm", ".deb",   ".cpio", ".tar", ".gzip"};

// Files that a format of the library reads but that the user opens with another program (programs,
// documents, help files, media): claiming them would take Enter away from that program.
const char *const kOpenedElsewhere[]
    = {"exe",   "dll",  "sys",  "bpl",  "obj", "te",  "doc",  "xls",  "ppt",   "aaf",
       "docx",  "xlsx", "pptx", "odt",  "ods", "odp", "odg",  "odf",  "odm",   "odh",
       "odd",   "odb",  "ots",  "otg",  "otp", "sxw", "sxi",  "sxt",  "sxd",   "sxc",
       "sxm",   "sxg",  "stw",  "sti",  "std", "stc", "epub", "jar",  "ear",   "war",
       "apk",   "xpi",  "ipa",  "appx", "crx", "wsz", "wal",  "dfsz", "pcv",   "bsz",
       "mskin", "wmz",  "swf",  "flv",  "chm", "chi", "chq",  "chw",  "hxs",   "hxi",
       "hxr",   "hxq",  "hxw",  "lit",  "img", "b64", "ihex", "scap", "uefif", "safariextz"};

// The extensions (".xz", lower case) that the library's readers know besides the fixed ones.
const QSet<QString> &libraryExtensions()
{
    static const QSet<QString> extensions = [] {
        QSet<QString> found;
        QSet<QString> elsewhere;
        for (const char *extension : kOpenedElsewhere)
            elsewhere.insert(QLatin1String(extension));
        const TJclCompressionArchiveFormats &formats = GetArchiveFormats();
        for (int i = 0; i < formats.DecompressFormatCount(); ++i) {
            const TJclCompressionArchiveClass *format = formats.GetDecompressFormat(i);
            // A file of checksums is no archive.
            if (format->ArchiveName.startsWith(QLatin1String("Hash ")))
                continue;
            for (const QString &mask : format->ArchiveExtensions.split(u';', Qt::SkipEmptyParts)) {
                const QString extension = mask.mid(2).toLower();
                // Numbered parts are volumes: their first one is recognised by its head.
                bool numbered = false;
                extension.toUInt(&numbered);
                if (mask.startsWith(QLatin1String("*.")) && !extension.isEmpty() && !numbered
                    && !extension.contains(u'*') && !extension.contains(u'?')
                    && !elsewhere.contains(extension))
                    found.insert(u'.' + extension);
            }
        }
        return found;
    }();
    return extensions;
}

// The digits after the last "." of a file name ("x.7z.001" gives "001"); empty when it has none.
QString numericExtension(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || path.indexOf(u'/', dot) >= 0)
        return QString();
    const QString extension = path.mid(dot + 1);
    if (extension.isEmpty())
        return QString();
    for (const QChar c : extension) {
        if (!c.isDigit() || c.unicode() > 127)
            return QString();
    }
    return extension;
}

// A FILETIME (100 ns since 1601) as a UTC date; invalid for none.
QDateTime dateOfFileTime(std::uint64_t fileTime)
{
    if (fileTime == 0)
        return QDateTime();
    constexpr qint64 kEpochDifference = 116444736000000000LL; // 1601 to 1970 in 100 ns
    const qint64 ms = (qint64(fileTime) - kEpochDifference) / 10000;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// RAR decoding needs codecs that some builds of the library leave out while still listing the
// format: then every compressed entry fails.
bool libraryHasRarDecoders()
{
    using GetNumberOfMethodsFunc = Sevenzip::HRESULT (*)(std::uint32_t *);
    using GetMethodPropertyFunc
        = Sevenzip::HRESULT (*)(std::uint32_t, Sevenzip::PROPID, Sevenzip::PROPVARIANT *);
    if (!LoadSevenzipLibrary())
        return false;
    void *handle = ::dlopen(SevenzipLibraryPath().constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!handle)
        return false;
    const auto count
        = reinterpret_cast<GetNumberOfMethodsFunc>(::dlsym(handle, "GetNumberOfMethods"));
    const auto property
        = reinterpret_cast<GetMethodPropertyFunc>(::dlsym(handle, "GetMethodProperty"));
    bool found = false;
    std::uint32_t methods = 0;
    if (count && property && count(&methods) == 0) {
        constexpr Sevenzip::PROPID kMethodName = 1;
        for (std::uint32_t i = 0; i < methods && !found; ++i) {
            TSevenzipVariant name;
            if (property(i, kMethodName, &name) == 0 && name.value().vt == Sevenzip::VT_BSTR)
                found = SevenzipStringText(name.value().bstrVal)
                            .startsWith(QLatin1String("Rar"), Qt::CaseInsensitive);
        }
    }
    ::dlclose(handle); // the NOLOAD open counted once more; the library stays loaded
    return found;
}

} // namespace sevenziparchive

TZelvoArchiveFormatChoice TZelvoArchiveFormatChoice::Of(const QString &path)
{
    TZelvoArchiveFormatChoice choice;
    choice.FormatName = path;
    choice.OpenName = path;
    const QByteArray head = TZelvo7ZipArchive::FileHead(path, 6);
    const QString number = sevenziparchive::numericExtension(path);
    if (!number.isEmpty()
        && (head.startsWith(sevenziparchive::k7zSignature)
            || head.startsWith(sevenziparchive::kZipSignature))) {
        choice.VolumeSet = true;
        choice.FormatName = path.left(path.size() - number.size() - 1);
        // "%" in the folder's own name would read as a placeholder.
        QString base = choice.FormatName;
        base.replace(u'%', QStringLiteral("%%"));
        choice.OpenName = base + QStringLiteral(".%.") + QString::number(number.size()) + u'd';
    }
    if (head.startsWith(sevenziparchive::kZipSignature)
        && !choice.FormatName.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        choice.FormatName += QStringLiteral(".zip");
    return choice;
}

std::unique_ptr<TJclCompressionArchive>
OpenArchiveReader(const TZelvoArchiveFormatChoice &choice,
                  QString &error,
                  const std::atomic<bool> *stop,
                  TJclCompressionItemProperties listed,
                  const std::function<bool(QString &password)> &openPassword,
                  const std::function<bool(const TJclCompressionItem *item, int count)> &each)
{
    TJclCompressionArchiveClassArray classes
        = GetArchiveFormats().FindDecompressFormats(choice.FormatName);
    // Then the formats whose signature the file begins with, as 7z goes by the content when the
    // name misleads (a compressed tar under another compressor's extension).
    if (!choice.VolumeSet) {
        const QByteArray head = TZelvo7ZipArchive::FileHead(choice.OpenName, 64);
        const TJclCompressionArchiveFormats &formats = GetArchiveFormats();
        for (int i = 0; i < formats.DecompressFormatCount() && !head.isEmpty(); ++i) {
            const TJclCompressionArchiveClass *format = formats.GetDecompressFormat(i);
            if (classes.contains(format))
                continue;
            QByteArray signature;
            try {
                signature = format->ArchiveSignature();
            } catch (const std::exception &) {
            }
            if (signature.size() >= 2 && head.startsWith(signature))
                classes.append(format);
        }
    }
    for (const TJclCompressionArchiveClass *archiveClass : classes) {
        if (stop && stop->load())
            return nullptr;
        bool encrypted = false;
        try {
            std::unique_ptr<TJclCompressionArchive> archive
                = archiveClass->CreateFromFile(choice.OpenName, 0, choice.VolumeSet);
            auto *reader = dynamic_cast<TJclDecompressArchive *>(archive.get());
            if (!reader)
                continue;
            reader->SetPassword(QString());
            reader->SetListedProperties(listed);
            if (openPassword)
                reader->OnOpenPassword = [&](TJclCompressionArchive &, QString &password) {
                    encrypted = true;
                    return openPassword(password);
                };
            if (stop) {
                reader->OnProgress
                    = [stop](TJclCompressionArchive &source, std::int64_t, std::int64_t) {
                          if (stop->load())
                              source.SetCancelCurrentOperation(true);
                      };
            }
            reader->OnListItem = each;
            reader->ListFiles();
            reader->OnListItem = nullptr;
            reader->OnProgress = nullptr;
            // It refers to this call's locals.
            reader->OnOpenPassword = nullptr;
            return archive;
        } catch (const EJclCompressionCancelled &) {
            return nullptr;
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
            // Its format is known now: another reader would only replace the reason.
            if (encrypted)
                return nullptr;
        }
    }
    return nullptr;
}

bool TZelvo7ZipArchive::IsEmptyTar(const QString &path)
{
    if (!path.endsWith(QLatin1String(".tar"), Qt::CaseInsensitive))
        return false;
    QFile file(path);
    // Nothing but end blocks (tar writes 10 KiB of them for an empty archive).
    constexpr qint64 kMost = 1 << 20;
    if (!file.open(QIODevice::ReadOnly) || file.size() < 1024 || file.size() > kMost
        || file.size() % 512 != 0)
        return false;
    const QByteArray bytes = file.readAll();
    return bytes.size() == file.size()
           && std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return c == 0; });
}

QByteArray TZelvo7ZipArchive::FileHead(const QString &path, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(count);
}

bool TZelvo7ZipArchive::InternalOpen(const TZelvoFile *folderItem)
{
    if (TZelvoArchive::InternalOpen(folderItem))
        return true;
    if (!fWantsPassword.exchange(false))
        return false;
    // Not while holding the listing: the question waits for the user.
    UnlockList();
    QString password;
    bool given = false;
    // The storages' input dialog is the operations' one, asked on the main thread only.
    const auto ask = [&] {
        const TZelvoStorageDialogs &dialogs = StorageDialogs();
        given = dialogs.InputQuery
                && dialogs.InputQuery(
                    PasswordCaption(Path()), QStringLiteral("Password"), password, QChar(u'*'));
    };
    if (TMainThreadCallQueue::IsMainThread())
        ask();
    else
        RunInMainThread(ask);
    if (!given || password.isEmpty()) {
        LockList(); // a failed opening leaves it taken for its caller
        return false;
    }
    setListPassword(password);
    if (TZelvoArchive::InternalOpen(folderItem))
        return true;
    // Wrong: forgotten, so that the next opening asks again.
    setListPassword(QString());
    fWantsPassword = false;
    return false;
}

QString TZelvo7ZipArchive::ListPassword() const
{
    std::lock_guard lock(fPasswordLock);
    return fListPassword;
}

void TZelvo7ZipArchive::setListPassword(const QString &password)
{
    std::lock_guard lock(fPasswordLock);
    fListPassword = password;
}

QString TZelvo7ZipArchive::PasswordCaption(const QString &path)
{
    return QStringLiteral("Enter password for \"%1\"").arg(path);
}

bool TZelvo7ZipArchive::HasRarDecoders()
{
    static const bool has = sevenziparchive::libraryHasRarDecoders();
    return has;
}

bool TZelvo7ZipArchive::IsLocalCopy() const
{
    return IsDownloadedCopy(Path());
}

std::unique_ptr<TZelvoStorageOperation>
TZelvo7ZipArchive::CreateStorageOperation(TZelvoProgress *progress)
{
    Touch();
    auto operation = std::make_unique<TZelvo7ZipArchiveOperation>(this, progress);
    // A new archive made by the pack operation carries the chosen format's options.
    if (Options())
        operation->ArchiveOptions().Assign(Options());
    return operation;
}

bool TZelvo7ZipArchive::IsStorageFile(const QString &path, TPathExistsResult exists, bool byContent)
{
    if (exists != perExists)
        return false;
    // The probe answered for the whole path, which may lie inside the file: look at the file.
    QFileInfo info(path);
    if (!info.isFile())
        return false;
    const qsizetype dot = path.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : path.mid(dot).toLower();
    for (const char *known : sevenziparchive::kExtensions) {
        if (extension != QLatin1String(known))
            continue;
        return extension != QLatin1String(".rar") || HasRarDecoders();
    }
    if (extension != QLatin1String(".rar") && extension != QLatin1String(".r00")
        && sevenziparchive::libraryExtensions().contains(extension))
        return true;
    if (!sevenziparchive::numericExtension(path).isEmpty()) {
        // The first volume of a set; RAR volumes belong to the RAR storage.
        const QByteArray head = FileHead(path, 6);
        if (head.startsWith(sevenziparchive::kRarSignature))
            return false;
        if (head.startsWith(sevenziparchive::k7zSignature)
            || head.startsWith(sevenziparchive::kZipSignature))
            return true;
    }
    return byContent && FileHead(path, 4) == sevenziparchive::kZipSignature;
}

std::unique_ptr<TZelvoArchiveOptions> TZelvo7ZipArchive::GetArchiveOptions(int idx)
{
    static const char *const kWriters[]
        = {"TJclZipCompressArchive", "TJcl7zCompressArchive", "TJclTarCompressArchive"};
    if (idx < 0 || idx >= 3)
        return nullptr;
    GetArchiveFormats();
    const TJclCompressionArchiveClass *format
        = SevenzipCompressFormat(QString::fromLatin1(kWriters[idx]));
    if (!format)
        return nullptr;
    auto options = std::make_unique<TZelvoArchiveOptions>();
    options->SetStorageClass(&ZelvoStorageClass<TZelvo7ZipArchive>());
    options->SetArchiveName(QStringLiteral("%1 (%2)").arg(format->ArchiveName, GetStorageName()));
    QString extension = format->ArchiveExtensions.section(u';', 0, 0);
    const qsizetype star = extension.indexOf(u'*');
    if (star >= 0)
        extension.remove(star, 1);
    options->SetArchiveExt(extension);
    options->SetArchiveCapabilities({acPassword, acCompressionLevel});
    return options;
}

TZelvoStorageOperationCapabilities TZelvo7ZipArchive::OperationCapabilities()
{
    return {socCanGet,
            socCanPut,
            socCanDelete,
            socCanRename,
            socCanCreateFolder,
            socCanArchive,
            socCanUnarchive};
}

QString TZelvo7ZipArchive::GetStorageName()
{
    return GetLangText(40580);
}

bool TZelvo7ZipArchive::ListArchive()
{
    TZelvoPersistentStorage::ListArchive();
    const QString path = Path();
    if (!QFileInfo(path).isFile())
        return true; // a new archive: empty until something is put into it
    QString error;
    const std::atomic<bool> *stop = ListingStopFlag();
    const auto stopped = [stop] {
        return stop && stop->load();
    };
    // What an entry of the listing shows, and no more.
    constexpr TJclCompressionItemProperties kShown
        = PropertyBit(ipPackedName) | PropertyBit(ipAttributes) | PropertyBit(ipFileSize)
          | PropertyBit(ipLastWriteTime);
    const QString kept = ListPassword();
    bool encrypted = false;
    // Each entry goes into the listing as the reader reads it: a copy of every entry held by
    // the reader as well would double what a long listing costs.
    int read = 0;
    const auto add = [&](const TJclCompressionItem *item, int count) {
        if (!item) {
            // A reader that failed part way may have added entries: the next one starts afresh.
            TZelvoPersistentStorage::ListArchive();
            BuildDirectoryList(count);
            return !stopped();
        }
        // Often enough to stop within milliseconds, rarely enough to cost nothing.
        if (++read % 4096 == 0 && stopped())
            return false;
        QString inside;
        // A name that would climb out of the archive is left out; "/abs" lists as "abs".
        if (!NormalisedEntryPath(item->PackedName(), inside))
            return true;
        const bool folder = item->Directory();
        TZelvoFileAttributes attributes = FileAttributesFromWindows(item->Attributes() & 0x37);
        if (folder)
            attributes.include(waFolder);
        else
            attributes.exclude(waFolder);
        AddListEntry(inside,
                     folder ? 0 : item->FileSize(),
                     attributes,
                     sevenziparchive::dateOfFileTime(item->LastWriteTime()));
        return true;
    };
    const std::unique_ptr<TJclCompressionArchive> archive = OpenArchiveReader(
        TZelvoArchiveFormatChoice::Of(path),
        error,
        stop,
        kShown,
        [&](QString &password) {
            // Never asked here: a lookup lists too, and holds the listing meanwhile.
            encrypted = true;
            password = kept;
            return !kept.isEmpty();
        },
        add);
    fWantsPassword = !archive && encrypted;
    if (stopped())
        return false;
    // The library refuses a tar of end blocks only; tar itself lists it as empty.
    if (!archive && IsEmptyTar(path))
        return true;
    if (!archive) {
        SetErrorMessage(
            error.isEmpty()
                ? QStringLiteral("Cannot open archive %1").arg(QFileInfo(path).fileName())
                : error);
        return false;
    }
    FreeDirectoryList();
    return true;
}

void RegisterArchiveStorages()
{
    // Loaded at the first archive: the start only makes sure it could be.
    if (!IsSevenzipLibraryLoaded() && !CheckSevenzipLibraryFile(SevenzipLibraryPath(), nullptr))
        throw EJclCompressionError(QStringLiteral("Cannot load sevenzip library"));
    GlobalFolders().Storages().RegisterStorageClass(ZelvoStorageClass<TZelvo7ZipArchive>());
}

void UnregisterArchiveStorages()
{
    GlobalFolders().Storages().UnregisterStorageClass(ZelvoStorageClass<TZelvo7ZipArchive>());
}
