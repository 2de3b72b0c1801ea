#pragma once

#include "filesystem/tzelvofoldersizeitem.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <mutex>

// The cache of counted folder sizes, kept between runs in a file of the settings folder. Each
// entry holds, for one folder, the size
// and number of the files directly in it and the number of its direct subfolders; the total of a
// folder is summed on demand over its entry and the entries below it. Keys are unified paths with
// a trailing "/", kept in plain ordinal order (exact, case-sensitive), so every folder's
// descendants follow it as one run.
//
// Safe on any thread: every operation takes the cache's lock.
class TZelvoFolderSubSize
{
public:
    TZelvoFolderSubSize() = default;
    TZelvoFolderSubSize(const TZelvoFolderSubSize &) = delete;
    TZelvoFolderSubSize &operator=(const TZelvoFolderSubSize &) = delete;

    // Makes the folder's entry when missing, sets its figures and marks it valid.
    void Add(const QString &folder,
             qint64 size,
             qint32 fileCount,
             qint32 folderCount,
             const QDateTime &fileDate);
    // Sums the entries of the folder's whole tree into item; Status is the smallest status met.
    // False (item zeroed) when the folder has no entry.
    bool GetFolderSizeData(const QString &name, TZelvoFolderSizeItem &item) const;
    // The summed size, or -1 when the folder has no entry; validity is not looked at.
    qint64 GetFolderSize(const QString &name) const;
    // Marks the folder's entry invalid and drops the entries below it, so every folder above it
    // reads as invalid too while keeping its own figures. deleted changes nothing.
    void Invalidate(const QString &zelvoPath, bool deleted = false);

    int Count() const;
    void Clear();

    // The cache as kept between runs: one line per folder, "path|size|files|folders|status" in
    // UTF-8 (the path read from the right, so it may hold "|"). Paths with a line break are left
    // out; the folders' dates are not kept.
    QByteArray SaveToBytes() const;
    // Adds the entries of such a text; a line that does not read as one whole entry (a field
    // missing, a count out of range, a status other than 0 or 1) is skipped.
    void LoadFromBytes(const QByteArray &bytes);
    // Reads a regular file of up to MaxFileSize bytes; anything else (missing, a folder, a pipe,
    // larger) adds nothing.
    void LoadFromFile(const QString &fileName);
    // Replaces the file whole (through a temporary) when the cache changed since it was last read
    // or saved; false with the reason logged when that failed.
    bool SaveToFile(const QString &fileName);
    // Added to or invalidated since the last load or save.
    bool Changed() const;

    static constexpr qint64 MaxFileSize = 64 * 1024 * 1024;

    // The key of a path: the path with a trailing "/" added when missing.
    static QString KeyOf(const QString &path);

private:
    mutable std::mutex CS;
    std::map<QString, TZelvoFolderSizeItem> fItems; // guarded by CS
    bool fChanged = false;                          // guarded by CS
};

// The program's cache; made on first use, lives until the program ends.
TZelvoFolderSubSize &GlobalFolderSubSize();
