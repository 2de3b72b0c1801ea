#pragma once

#include <QDate>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// A file's descriptive metadata as named values: the EXIF data of a JPEG photograph or the tags
// of an MP3 or WMA file. Names are compared without regard to case; a lookup finds the first
// entry of its name. The entry "exif.date" also carries its day number (days since 30 December
// 1899, foundation/datetimetexts.h).
//
// An object handed out by FileDataCache() is locked once for its caller, who copies what it needs
// and calls Release; the cache frees it only while it is not Locked.
class TZelvoFileData
{
public:
    struct TEntry
    {
        QString Name;
        QString Value;
        qint64 DayNumber = 0; // only for "exif.date"
    };

    // The indexed properties and their names.
    enum TProperty {
        ExifDate,
        ExifWidth,
        ExifHeight,
        ExifOrientation,
        ExifType,
        MusicAlbum,
        MusicArtist,
        MusicGenre,
        MusicTitle,
        MusicBitrate,
        MusicVbr,
        MusicTrack,
        PropertyCount
    };
    static QString PropertyName(TProperty property);

    // The metadata of path when its extension is one of ".jpg;.jpeg;.png;.mp3;.wma" (any case)
    // and one of the readers found some; null otherwise.
    static std::unique_ptr<TZelvoFileData> ReadFile(const QString &path);

    // Clears the values, runs the EXIF reader and, when it found nothing, the music reader; sets
    // LastUpdated in every case. Whether a reader succeeded.
    bool RefreshFile(const QString &path);

    QString GetValue(const QString &name) const;
    QString Property(TProperty property) const { return GetValue(PropertyName(property)); }
    // The EXIF date; 30 December 1899 (day 0) when there is none.
    QDate ExifDateValue() const;

    const QList<TEntry> &Entries() const { return fEntries; }
    void Append(const QString &name, const QString &value, qint64 dayNumber = 0);
    void Clear() { fEntries.clear(); }

    quint32 LastUpdated() const { return fLastUpdated; }
    void SetLastUpdated(quint32 tick) { fLastUpdated = tick; }
    void Lock() { ++fLockCount; }
    void Release() { --fLockCount; }
    bool Locked() const { return fLockCount > 0; }

private:
    QList<TEntry> fEntries;
    quint32 fLastUpdated = 0;
    std::atomic<int> fLockCount{0};
};

// The process-wide cache of file metadata. An entry is keyed by the exact path and remembers the
// file's size and change time: a file that changed is read again, and "A.jpg" and "a.jpg" are two
// files. A path that is no regular file (a FIFO, a device) gives nothing without being opened.
//
// Threads: any; the list is guarded by fLock. A purge never waits for the lock.
class TZelvoFileDataCache
{
public:
    using TTickSource = std::function<quint32()>;

    TZelvoFileDataCache();
    ~TZelvoFileDataCache();

    // The metadata of path, locked once for the caller (who calls Release), or null. Purges
    // first.
    TZelvoFileData *GetFileData(const QString &path);
    // More than 3,000 ms after the last purge: drops entries without metadata and unlocked ones
    // read more than 30,000 ms ago. Does nothing while another thread holds the lock.
    void PurgeExpired();

    int Count() const;
    // Files read so far (for tests: a cached answer reads nothing).
    int ReadCount() const { return fReadCount; }
    // The millisecond tick count (a test drives its own).
    void SetTickSource(TTickSource source);

private:
    struct TEntry
    {
        qint64 Size = -1;
        qint64 ChangeTime = 0;
        std::unique_ptr<TZelvoFileData> Data;
    };
    quint32 tick() const;

    mutable QMutex fLock;
    std::map<QString, TEntry> fEntries;                    // guarded by fLock
    std::vector<std::unique_ptr<TZelvoFileData>> fRetired; // guarded by fLock: stale, still locked
    quint32 fLastPurge = 0;                                // guarded by fLock
    std::atomic<int> fReadCount{0};
    TTickSource fTickSource;
};

// The global cache, made when the special operations module starts (or at first use) and freed
// at the end of the program.
TZelvoFileDataCache &FileDataCache();
void FreeFileDataCache();
