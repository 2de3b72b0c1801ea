#include "archives/rar/tzelvorararchive.h"

#include "archives/rar/tzelvorararchiveoperation.h"
#include "archives/rar/unrarbinding.h"
#include "archives/storage/tzelvo7ziparchive.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvoarchiveoptions.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefile.h"
#include "filesystem/tzelvostorageoperation.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/languages.h"
#include "foundation/pathhelpers.h"
#include "foundation/sizetexts.h"
#include "foundation/tmainthreadcallqueue.h"
#include "platform/rawfiles.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace rararchive {

const QByteArray kRarSignature("Rar!", 4);
constexpr int kArchiveNameText = 40262;
constexpr int kVolumeQuestionText = 40591;

bool startsWithSignature(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == kRarSignature;
}

// Closes the handle however the pass ends.
struct THandleGuard
{
    Unrar::HANDLE Handle = nullptr;
    ~THandleGuard()
    {
        if (Handle)
            Unrar::RARCloseArchive(Handle);
    }
};

} // namespace rararchive

bool IsNumericExtension(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || path.indexOf(u'/', dot) >= 0 || dot + 1 >= path.size())
        return false;
    for (qsizetype i = dot + 1; i < path.size(); ++i) {
        const char16_t c = path.at(i).unicode();
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

QString NextRarVolumeName(const QString &name, int volumeIndex)
{
    const qsizetype nameStart = name.lastIndexOf(u'/') + 1;
    qsizetype end = name.size();
    while (end > nameStart && !name.at(end - 1).isDigit())
        --end;
    qsizetype start = end;
    while (start > nameStart && name.at(start - 1).isDigit())
        --start;
    if (end > nameStart && start > nameStart) {
        // Counted up keeping the run's width, so a guess names real zero-padded volumes.
        QString digits = name.mid(start, end - start);
        int i = int(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[i] != u'9') {
                digits[i] = QChar(digits[i].unicode() + 1);
                break;
            }
            digits[i] = u'0';
        }
        if (i < 0)
            digits.prepend(u'1');
        return name.left(start) + digits + name.mid(end);
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > nameStart ? name.left(dot) : name;
    return stem + QStringLiteral(".R%1").arg(volumeIndex, 2, 10, QLatin1Char('0'));
}

int RarCallback(unsigned msg, std::intptr_t userData, std::intptr_t p1, std::intptr_t p2)
{
    auto *data = reinterpret_cast<TZelvoRarCallbackData *>(userData);
    if (!data)
        return 0;
    TZelvoStorageOperation *operation = data->Operation;
    if (operation && operation->Aborted())
        return -1;
    switch (msg) {
    case Unrar::UCM_CHANGEVOLUME: {
        char *buffer = reinterpret_cast<char *>(p1);
        const QString offered = Platform::PathText(QByteArray(buffer));
        TZelvoRarVolumes &volumes = data->Volumes;
        volumes.LastVolume = PathRootExists(offered)
                                 ? offered
                                 : NextRarVolumeName(volumes.LastVolume, volumes.LastVolumeIdx);
        if (p2 == Unrar::RAR_VOL_ASK && !QFileInfo::exists(volumes.LastVolume)) {
            const QString caption = GetLangText(rararchive::kVolumeQuestionText)
                                        .replace(QLatin1String("%s"), volumes.LastVolume);
            QString chosen = volumes.LastVolume;
            bool answered = false;
            if (operation) {
                answered = operation->DoQueryFile(caption, QStringLiteral("*.*"), chosen);
            } else if (TMainThreadCallQueue::IsMainThread() && StorageDialogs().QueryFile) {
                answered = StorageDialogs().QueryFile(caption, QStringLiteral("*.*"), chosen);
            }
            if (!answered)
                return -1;
            volumes.LastVolume = chosen;
            const QByteArray bytes = Platform::PathBytes(chosen);
            if (bytes.size() >= Unrar::kVolumeNameSize)
                return -1;
            std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
            buffer[bytes.size()] = '\0';
        }
        ++volumes.LastVolumeIdx;
        return 0;
    }
    case Unrar::UCM_PROCESSDATA:
        if (operation)
            operation->DoProgress(QString(), qint64(p2), 0, {poDeltaProgress});
        return 0;
    case Unrar::UCM_NEEDPASSWORD:
        // A password could not be used: libarchive cannot decrypt RAR.
        return -1;
    default:
        return 0;
    }
}

std::unique_ptr<TZelvoStorageOperation>
TZelvoRarArchive::CreateStorageOperation(TZelvoProgress *progress)
{
    Touch();
    return std::make_unique<TZelvoRarArchiveOperation>(this, progress);
}

bool TZelvoRarArchive::IsStorageFile(const QString &path, TPathExistsResult exists, bool byContent)
{
    if (!Unrar::RarLibraryAvailable() || exists != perExists || !QFileInfo(path).isFile())
        return false;
    const qsizetype dot = path.lastIndexOf(u'.');
    const qsizetype slash = path.lastIndexOf(u'/');
    if (dot > slash && path.mid(dot).toLower() == QLatin1String(".rar"))
        return true;
    if (IsNumericExtension(path) && rararchive::startsWithSignature(path))
        return true;
    return byContent && rararchive::startsWithSignature(path);
}

std::unique_ptr<TZelvoArchiveOptions> TZelvoRarArchive::GetArchiveOptions(int idx)
{
    if (idx != 0)
        return nullptr;
    auto options = std::make_unique<TZelvoArchiveOptions>();
    options->SetStorageClass(&ZelvoStorageClass<TZelvoRarArchive>());
    options->SetArchiveName(GetLangText(rararchive::kArchiveNameText));
    options->SetArchiveExt(QStringLiteral(".rar"));
    options->SetArchiveCapabilities({});
    return options;
}

TZelvoStorageOperationCapabilities TZelvoRarArchive::OperationCapabilities()
{
    return {socCanGet, socCanUnarchive};
}

QString TZelvoRarArchive::GetStorageName()
{
    return QString();
}

TZelvoRarVolumes TZelvoRarArchive::ResetVolumes() const
{
    return TZelvoRarVolumes{0, Path()};
}

std::unique_ptr<TZelvoStorageFile>
TZelvoRarArchive::CreateArchiveFile(const Unrar::RARHeaderDataEx &header) const
{
    QString inside;
    if (!NormalisedEntryPath(header.FileNameW, inside))
        inside = header.FileNameW;
    const qint64 size = qint64(quint64(header.UnpSize) | quint64(header.UnpSizeHigh) << 32);
    TZelvoFileAttributes attributes = FileAttributesFromWindows(header.FileAttr & 0x37);
    if (header.Flags & Unrar::RHDF_DIRECTORY)
        attributes.include(waFolder);
    // The exact time in UTC where the archive has one; the DOS time is local and of 2 s steps.
    QDateTime date;
    if (const quint64 units = quint64(header.MtimeHigh) << 32 | header.MtimeLow) {
        constexpr qint64 kEpochDifference = 116444736000000000LL; // 1601 to 1970 in 100 ns
        date = QDateTime::fromMSecsSinceEpoch((qint64(units) - kEpochDifference) / 10000, Qt::UTC);
    } else if (header.FileTime) {
        date = SafeFileDateToDateTime(header.FileTime);
    }
    return TZelvoStorageFile::CreateAs(Path(),
                                       inside,
                                       (header.Flags & Unrar::RHDF_DIRECTORY) ? 0 : size,
                                       attributes,
                                       date,
                                       QString(),
                                       ftNone);
}

bool TZelvoRarArchive::ListArchive()
{
    TZelvoPersistentStorage::ListArchive();
    const QString path = Path();
    if (!QFileInfo(path).isFile())
        return false;
    TZelvoRarCallbackData callback{this, nullptr, ResetVolumes()};
    const QByteArray name = Platform::PathBytes(path);
    Unrar::RAROpenArchiveDataEx open;
    open.ArcName = name.constData();
    open.OpenMode = Unrar::RAR_OM_LIST;
    rararchive::THandleGuard guard{Unrar::RAROpenArchiveEx(&open)};
    if (!guard.Handle || open.OpenResult != Unrar::ERAR_SUCCESS) {
        if (open.OpenResult == Unrar::ERAR_MISSING_PASSWORD)
            SetErrorMessage(Unrar::DecryptionUnsupportedText());
        else
            SetErrorMessage(
                QStringLiteral("Cannot open archive %1").arg(QFileInfo(path).fileName()));
        return false;
    }
    const std::atomic<bool> *stop = ListingStopFlag();
    BuildDirectoryList();
    Unrar::RARSetCallback(guard.Handle, &RarCallback, std::intptr_t(&callback));
    bool result = true;
    Unrar::RARHeaderDataEx header;
    int read = Unrar::ERAR_SUCCESS;
    for (int count = 0;; ++count) {
        if (count % 4096 == 0 && stop && stop->load()) {
            result = false;
            break;
        }
        read = Unrar::RARReadHeaderEx(guard.Handle, &header);
        if (read != Unrar::ERAR_SUCCESS)
            break;
        QString inside;
        // A name that would climb out of the archive is left out; "/abs" lists as "abs".
        if (NormalisedEntryPath(header.FileNameW, inside))
            AddListItem(CreateArchiveFile(header));
        else
            AddRefusedEntry(header.FileNameW);
        if (Unrar::RARProcessFileW(guard.Handle, Unrar::RAR_SKIP, nullptr, nullptr)
            != Unrar::ERAR_SUCCESS) {
            result = false;
            break;
        }
    }
    if (read != Unrar::ERAR_SUCCESS && read != Unrar::ERAR_END_ARCHIVE) {
        // Bad data, or a volume that could not be had: the listing is not whole.
        const QString why = Unrar::RARGetLastError(guard.Handle);
        SetErrorMessage(
            why.isEmpty()
                ? QStringLiteral("The archive %1 is damaged").arg(QFileInfo(path).fileName())
                : why);
        result = false;
    }
    FreeDirectoryList();
    return result;
}

void RegisterRarStorage()
{
    GlobalFolders().Storages().RegisterStorageClass(ZelvoStorageClass<TZelvoRarArchive>());
}

void UnregisterRarStorage()
{
    GlobalFolders().Storages().UnregisterStorageClass(ZelvoStorageClass<TZelvoRarArchive>());
}
