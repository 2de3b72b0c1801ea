#include "filesystem/tzelvofoldersubsize.h"

#include <algorithm>

QString TZelvoFolderSubSize::KeyOf(const QString &path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

void TZelvoFolderSubSize::Add(const QString &folder,
                              qint64 size,
                              qint32 fileCount,
                              qint32 folderCount,
                              const QDateTime &fileDate)
{
    const QString key = KeyOf(folder);
    if (key.isEmpty())
        return;
    std::lock_guard lock(CS);
    TZelvoFolderSizeItem &item = fItems[key];
    item.Size = size;
    item.FileCount = fileCount;
    item.FolderCount = folderCount;
    item.FileDate = fileDate;
    item.Status = 1;
}

bool TZelvoFolderSubSize::GetFolderSizeData(const QString &name, TZelvoFolderSizeItem &item) const
{
    item.Size = 0;
    item.FileCount = 0;
    item.FolderCount = 0;
    const QString key = KeyOf(name);
    if (key.isEmpty())
        return false;
    std::lock_guard lock(CS);
    auto it = fItems.find(key);
    if (it == fItems.end())
        return false;
    // In ordinal order every key that begins with the folder's key follows it as one run.
    item.Status = it->second.Status;
    for (; it != fItems.end() && it->first.startsWith(key); ++it) {
        item.Size += it->second.Size;
        item.FileCount += it->second.FileCount;
        item.FolderCount += it->second.FolderCount;
        item.Status = std::min(item.Status, it->second.Status);
    }
    return true;
}

qint64 TZelvoFolderSubSize::GetFolderSize(const QString &name) const
{
    // A record of this call's own, so that two threads asking at once cannot mix their sums.
    TZelvoFolderSizeItem item;
    return GetFolderSizeData(name, item) ? item.Size : -1;
}

void TZelvoFolderSubSize::Invalidate(const QString &zelvoPath, bool deleted)
{
    Q_UNUSED(deleted)
    const QString key = KeyOf(zelvoPath);
    if (key.isEmpty())
        return;
    std::lock_guard lock(CS);
    auto it = fItems.lower_bound(key);
    if (it != fItems.end() && it->first == key) {
        it->second.Status = 0;
        ++it;
    }
    // Entries below go even when the folder itself was never counted: a later count of it would
    // otherwise sum them in although they may be stale.
    auto below = it;
    auto end = below;
    while (end != fItems.end() && end->first.startsWith(key))
        ++end;
    fItems.erase(below, end);
}

int TZelvoFolderSubSize::Count() const
{
    std::lock_guard lock(CS);
    return int(fItems.size());
}

void TZelvoFolderSubSize::Clear()
{
    std::lock_guard lock(CS);
    fItems.clear();
}

TZelvoFolderSubSize &GlobalFolderSubSize()
{
    static TZelvoFolderSubSize cache;
    return cache;
}
