/*
 * Reads the properties of pictures and music files as named texts and caches them by path.
 * ReadFile filters by extension and file kind, then RefreshFile lets the two readers fill the
 * entries. GetFileData checks the cached size and time against the disk, reads again when they
 * differ, and returns the data locked so that purging leaves it alone. The cache's maps and its
 * tick source are guarded by fLock.
 */
#include "specialops/tzelvofiledata.h"

#include "foundation/datetimetexts.h"
#include "specialops/exifreader.h"
#include "specialops/musicreader.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

constexpr quint32 kPurgeEveryMs = 3000;
constexpr quint32 kKeepMs = 30000;

// Milliseconds cut to 32 bits, which wrap after about 49.7 days. Ages must be taken as unsigned
// differences: from 4294967196 to 100 is still 200 ms.
quint32 systemTick()
{
    return quint32(QDeadlineTimer::current().deadline());
}

// Size and change time of a regular file (not followed when a link names no such file);
// false for everything else, which is never opened.
bool regularFileStamp(const QString &path, qint64 &size, qint64 &changeTime)
{
    struct stat info;
    // stat follows links and opens nothing, so a pipe, whose opening could block, is turned away
    // here. On failure size and changeTime keep the caller's values, which GetFileData relies on.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    size = info.st_size;
    // This is the modification time in nanoseconds, so two writes within the same second can still
    // be told apart.
    changeTime = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

std::unique_ptr<TZelvoFileDataCache> &globalCache()
{
    static std::unique_ptr<TZelvoFileDataCache> cache;
    return cache;
}

} // namespace

// --- TZelvoFileData ---

QString TZelvoFileData::PropertyName(TProperty property)
{
    // Indexed by TProperty, so the order must follow that enumeration.
    static const char *const names[PropertyCount] = {"exif.date",
                                                     "exif.width",
                                                     "exif.height",
                                                     "exif.orientation",
                                                     "exif.type",
                                                     "music.album",
                                                     "music.artist",
                                                     "music.genre",
                                                     "music.title",
                                                     "music.bitrate",
                                                     "music.vbr",
                                                     "music.track"};
    return property >= 0 && property < PropertyCount ? QString::fromLatin1(names[property])
                                                     : QString();
}

std::unique_ptr<TZelvoFileData> TZelvoFileData::ReadFile(const QString &path)
{
    static const QStringList extensions = {QStringLiteral("jpg"),
                                           QStringLiteral("jpeg"),
                                           QStringLiteral("png"),
                                           QStringLiteral("mp3"),
                                           QStringLiteral("wma")};
    // The name is tested before the disk is touched, so other extensions cost no stat.
    if (!extensions.contains(QFileInfo(path).suffix(), Qt::CaseInsensitive))
        return nullptr;
    qint64 size = 0;
    qint64 changeTime = 0;
    if (!regularFileStamp(path, size, changeTime))
        return nullptr;
    auto data = std::make_unique<TZelvoFileData>();
    if (!data->RefreshFile(path))
        return nullptr;
    return data;
}

bool TZelvoFileData::RefreshFile(const QString &path)
{
    Clear();
    // The music reader is tried only when the picture reader finds nothing.
    const bool read = ReadExifFile(path, *this) || ReadMusicFile(path, *this);
    fLastUpdated = systemTick();
    return read;
}

QString TZelvoFileData::GetValue(const QString &name) const
{
    for (const TEntry &entry : fEntries) {
        if (entry.Name.compare(name, Qt::CaseInsensitive) == 0)
            return entry.Value;
    }
    return QString();
}

QDate TZelvoFileData::ExifDateValue() const
{
    for (const TEntry &entry : fEntries) {
        if (entry.Name.compare(QLatin1String("exif.date"), Qt::CaseInsensitive) == 0)
            return DateOfDayNumber(entry.DayNumber);
    }
    return DateOfDayNumber(0);
}

// Names are not checked for duplicates; the lookups return the first match.
void TZelvoFileData::Append(const QString &name, const QString &value, qint64 dayNumber)
{
    fEntries.append({name, value, dayNumber});
}

// --- TZelvoFileDataCache ---

TZelvoFileDataCache::TZelvoFileDataCache() = default;

TZelvoFileDataCache::~TZelvoFileDataCache() = default;

// Takes no lock itself: its callers here already hold fLock, which also guards fTickSource.
quint32 TZelvoFileDataCache::tick() const
{
    return fTickSource ? fTickSource() : systemTick();
}

void TZelvoFileDataCache::SetTickSource(TTickSource source)
{
    QMutexLocker locker(&fLock);
    fTickSource = std::move(source);
}

int TZelvoFileDataCache::Count() const
{
    QMutexLocker locker(&fLock);
    return int(fEntries.size());
}

TZelvoFileData *TZelvoFileDataCache::GetFileData(const QString &path)
{
    // Called before the lock is taken, because it tries for the same lock.
    PurgeExpired();
    QMutexLocker locker(&fLock);
    qint64 size = -1;
    qint64 changeTime = 0;
    const bool regular = regularFileStamp(path, size, changeTime);
    auto found = fEntries.find(path);
    if (found != fEntries.end()
        && (found->second.Size != size || found->second.ChangeTime != changeTime)) {
        // Changed on disk: read again; a caller still holding the old values keeps them alive.
        if (found->second.Data && found->second.Data->Locked())
            fRetired.push_back(std::move(found->second.Data));
        fEntries.erase(found);
        found = fEntries.end();
    }
    if (found == fEntries.end()) {
        // A file without values is stored too, with null data, so it is not read again until a
        // purge or a change. A missing file is stored with size -1 and time 0, and its appearance
        // later counts as a change.
        TEntry entry;
        entry.Size = size;
        entry.ChangeTime = changeTime;
        if (regular) {
            ++fReadCount;
            entry.Data = TZelvoFileData::ReadFile(path);
            // Replaces the system time set by RefreshFile with the cache's own tick, so that
            // PurgeExpired compares times of one clock.
            if (entry.Data)
                entry.Data->SetLastUpdated(tick());
        }
        found = fEntries.emplace(path, std::move(entry)).first;
    }
    TZelvoFileData *data = found->second.Data.get();
    // Locked while fLock is still held, so no purge on another thread can free the data before the
    // caller has it.
    if (data)
        data->Lock();
    return data;
}

void TZelvoFileDataCache::PurgeExpired()
{
    // A busy cache is not waited for; a later call does the purge.
    if (!fLock.tryLock())
        return;
    const quint32 now = tick();
    if (quint32(now - fLastPurge) > kPurgeEveryMs) {
        fLastPurge = now;
        for (auto it = fEntries.begin(); it != fEntries.end();) {
            const TZelvoFileData *data = it->second.Data.get();
            // Entries without data go at each purge, whatever their age. Unlocked data read at
            // tick 1000 is kept at 31000 and dropped from 31001 on.
            if (!data || (!data->Locked() && quint32(now - data->LastUpdated()) > kKeepMs))
                it = fEntries.erase(it);
            else
                ++it;
        }
        std::erase_if(fRetired,
                      [](const std::unique_ptr<TZelvoFileData> &data) { return !data->Locked(); });
    }
    fLock.unlock();
}

TZelvoFileDataCache &FileDataCache()
{
    std::unique_ptr<TZelvoFileDataCache> &cache = globalCache();
    if (!cache)
        cache = std::make_unique<TZelvoFileDataCache>();
    return *cache;
}

// Destroys the data even where it is still locked, so no pointer from GetFileData may be used
// afterwards. A later FileDataCache call starts an empty cache.
void FreeFileDataCache()
{
    globalCache().reset();
}
