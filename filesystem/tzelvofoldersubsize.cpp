/*
 * Caches the counted figures of folders in an ordered map and sums a folder's tree from it on
 * request. Counting code puts entries in through Add, changes on disk take them out or mark them
 * through Invalidate, and the text form carries them from one run to the next. Each path goes
 * through KeyOf first, because the trailing "/" is what makes a folder and its descendants one
 * unbroken run of keys. One mutex guards the map and the changed flag; it is not recursive, so
 * methods that call other locking methods do so without holding it.
 */
#include "filesystem/tzelvofoldersubsize.h"

#include "foundation/settingsfiles.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <optional>

QString TZelvoFolderSubSize::KeyOf(const QString &path)
{
    // An empty path stays empty, which callers treat as "no folder". The added "/" keeps siblings
    // apart: "/a/" is a prefix of "/a/b/" but not of "/ab/".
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
    // Makes a zeroed entry when there is none. An existing one is overwritten, and an invalidated
    // one becomes valid again.
    TZelvoFolderSizeItem &item = fItems[key];
    item.Size = size;
    item.FileCount = fileCount;
    item.FolderCount = folderCount;
    item.FileDate = fileDate;
    item.Status = 1;
    fChanged = true;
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
    // The first entry met is the folder's own, since its key begins with itself. With sizes 10 for
    // "/a/", 5 for "/a/b/" and 1 for "/a/c/", asking for "/a" gives 16; a status 0 on "/a/b/"
    // alone makes the whole answer 0.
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
    // A counted folder without files gives 0, so -1 is left to mean "never counted".
    return GetFolderSizeData(name, item) ? item.Size : -1;
}

void TZelvoFolderSubSize::Invalidate(const QString &zelvoPath, bool deleted)
{
    Q_UNUSED(deleted)
    const QString key = KeyOf(zelvoPath);
    if (key.isEmpty())
        return;
    std::lock_guard lock(CS);
    // Unlike find, lower_bound also gives the place where the descendants start when the folder
    // has no entry of its own.
    auto it = fItems.lower_bound(key);
    if (it != fItems.end() && it->first == key) {
        // Looks at the old status before it is overwritten, so invalidating an entry twice does
        // not ask for another save.
        fChanged = fChanged || it->second.Status != 0;
        it->second.Status = 0;
        // Steps past the folder's own entry so that the erase below spares it. It stays with
        // status 0 and makes the sums of the folders above read as invalid.
        ++it;
    }
    // Entries below go even when the folder itself was never counted: a later count of it would
    // otherwise sum them in although they may be stale.
    auto below = it;
    auto end = below;
    while (end != fItems.end() && end->first.startsWith(key))
        ++end;
    fChanged = fChanged || below != end;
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
    // Emptying does not count as a change, so a SaveToFile right after it writes nothing.
    fChanged = false;
}

namespace {

// A decimal number of the file within [low, high]; nothing for anything else (signs, blanks).
std::optional<qint64> fieldNumber(QByteArrayView text, qint64 low, qint64 high)
{
    if (text.isEmpty() || text.size() > 19)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace

QByteArray TZelvoFolderSubSize::SaveToBytes() const
{
    std::lock_guard lock(CS);
    QByteArray bytes;
    for (const auto &[key, item] : fItems) {
        // A line break ends a record, so such a path would be read back as two broken lines.
        if (key.contains(u'\n') || key.contains(u'\r'))
            continue;
        bytes += key.toUtf8();
        bytes += '|' + QByteArray::number(item.Size) + '|' + QByteArray::number(item.FileCount)
                 + '|' + QByteArray::number(item.FolderCount) + '|'
                 + QByteArray::number(item.Status) + '\n';
    }
    return bytes;
}

void TZelvoFolderSubSize::LoadFromBytes(const QByteArray &bytes)
{
    constexpr qint64 maxCount = std::numeric_limits<qint32>::max();
    std::lock_guard lock(CS);
    const QByteArrayView all(bytes);
    for (qsizetype start = 0; start < all.size();) {
        qsizetype end = all.indexOf('\n', start);
        if (end < 0)
            end = all.size();
        QByteArrayView line = all.sliced(start, end - start);
        // Set before the checks, so that a skipped line still moves the loop on. A last line
        // without a line break is read as well.
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        // The four numbers from the right; what is left of them is the path.
        QByteArrayView fields[4];
        bool whole = true;
        for (int i = 3; i >= 0 && whole; --i) {
            // Cutting from the right leaves bars in the path alone: "/a|b/|10|2|1|1" yields status
            // 1, folders 1, files 2 and size 10, and "/a|b/" remains.
            const qsizetype bar = line.lastIndexOf('|');
            whole = bar >= 0;
            if (whole) {
                fields[i] = line.sliced(bar + 1);
                line.truncate(bar);
            }
        }
        const std::optional<qint64> size
            = whole ? fieldNumber(fields[0], 0, std::numeric_limits<qint64>::max()) : std::nullopt;
        const std::optional<qint64> files = fieldNumber(fields[1], 0, maxCount);
        const std::optional<qint64> folders = fieldNumber(fields[2], 0, maxCount);
        const std::optional<qint64> status = fieldNumber(fields[3], 0, 1);
        // Fields that were not reached are empty and give no number, so a short line is dropped
        // here as a whole before the map is touched.
        if (!whole || !size || !files || !folders || !status || line.isEmpty()
            || line.contains('\0'))
            continue;
        const QString key = KeyOf(QString::fromUtf8(line));
        // A line for a folder already in the cache replaces its figures, and of two lines for one
        // folder the later wins.
        TZelvoFolderSizeItem &item = fItems[key];
        item.Size = *size;
        // The range checks above keep these casts from changing the value.
        item.FileCount = qint32(*files);
        item.FolderCount = qint32(*folders);
        item.Status = qint32(*status);
    }
}

void TZelvoFolderSubSize::LoadFromFile(const QString &fileName)
{
    const QFileInfo info(fileName);
    // Checked before opening, since opening a pipe could block until something writes to it.
    if (!info.isFile() || info.size() > MaxFileSize)
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Read no further than the limit even when the file grew after the look.
    LoadFromBytes(file.read(MaxFileSize));
    // Taken only now because LoadFromBytes locks for itself. The early returns above leave the
    // flag as it was.
    std::lock_guard lock(CS);
    fChanged = false;
}

bool TZelvoFolderSubSize::SaveToFile(const QString &fileName)
{
    // An unchanged cache counts as saved, and the file is not touched.
    if (!Changed())
        return true;
    QString error;
    if (!SaveFileReplacing(fileName, SaveToBytes(), &error)) {
        ReportSettingsProblem(QStringLiteral("Cannot save %1: %2").arg(fileName, error));
        // The flag stays set after a failure, so the next call tries again.
        return false;
    }
    std::lock_guard lock(CS);
    fChanged = false;
    return true;
}

bool TZelvoFolderSubSize::Changed() const
{
    std::lock_guard lock(CS);
    return fChanged;
}

TZelvoFolderSubSize &GlobalFolderSubSize()
{
    // C++ guarantees that a local static is built once even when several threads make the first
    // call together.
    static TZelvoFolderSubSize cache;
    return cache;
}
