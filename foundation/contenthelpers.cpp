/*
 * Answers questions about files on disk and converts a few small values. Lookups of one path go
 * through GetSearchRec; work on a folder's entries mostly goes through one walking helper that
 * takes a callback, whose false result ends the walk. The content readers make sure a file is
 * regular before opening it, then fill fixed-size buffers through a loop that evens out short
 * reads. Nothing is kept between calls: files, buffers and search tables are local to each one.
 */
#include "foundation/contenthelpers.h"

#include "foundation/pathhelpers.h"
#include "platform/fileprobe.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <array>
#include <cstring>
#include <vector>

namespace {

// The search advances by this minus the pattern length plus one, 19001 bytes for the longest
// pattern. It must not drop below kContentSearchMaxPattern, or the scan could stop moving forward.
constexpr qint64 kContentSearchBlock = 20000;
constexpr int kContentSearchMaxPattern = 1000;
constexpr qint64 kContentTextTestLimit = 131072;
constexpr qint64 kContentCompareBlock = 32769;
constexpr int kContentFileHeadMax = 1024;

// Our own scrambling constants and digits. Stored site files depend on them: never change them.
constexpr quint16 kScrambleStart = 0xB7E1;
constexpr quint16 kScrambleMultiplier = 0x4E35;
constexpr quint16 kScrambleAddend = 0x9C2B;
constexpr char16_t kScrambleDigits[] = u"K7QmX2pR9tLc4vZh";

bool contentHelpersHasWildcards(const QString &name)
{
    return name.contains(u'*') || name.contains(u'?');
}

// Each non-empty line of the folder's ".hidden" file becomes one exact name. When that file is
// missing or unreadable the set is empty, and only a leading dot hides an entry.
QSet<QString> contentHelpersHiddenNames(const QString &folder)
{
    QSet<QString> names;
    QFile list(AddTrailingBackslash(folder) + QStringLiteral(".hidden"));
    if (list.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : list.readAll().split('\n')) {
            if (!line.isEmpty())
                names.insert(QFile::decodeName(line));
        }
    }
    return names;
}

int contentHelpersAttributes(const QFileInfo &info,
                             const QString &name,
                             const QSet<QString> &hiddenNames)
{
    int attributes = 0;
    if (info.isSymLink())
        attributes |= faSymLink;
    // isDir() follows links, so a link to a folder carries both faSymLink and faDirectory. The
    // link test in the next branch keeps a dangling link from counting as a system file.
    if (info.isDir())
        attributes |= faDirectory;
    else if (!info.isSymLink() && !info.isFile())
        attributes |= faSysFile;
    if (!(info.permissions() & QFile::WriteOwner))
        attributes |= faReadOnly;
    // "." and ".." start with a dot but must not count as hidden, or a listing that asks only for
    // folders would lose them.
    if (name != u"." && name != u".." && (name.startsWith(u'.') || hiddenNames.contains(name)))
        attributes |= faHidden;
    return attributes;
}

// The find filter: an entry with a hidden, system or directory bit that was not asked for is
// left out; plain files always pass.
bool contentHelpersWanted(int entryAttributes, int wanted)
{
    // Read-only and link bits are not in this set and so never exclude an entry. A hidden folder
    // (0x12) asked for with faDirectory (0x10) leaves 0x02 and is rejected.
    const int special = faHidden | faSysFile | faVolumeID | faDirectory;
    return (entryAttributes & ~wanted & special) == 0;
}

void contentHelpersFill(TSearchRec &record,
                        const QFileInfo &info,
                        const QString &name,
                        const QSet<QString> &hiddenNames)
{
    record.Name = name;
    record.Attr = contentHelpersAttributes(info, name, hiddenNames);
    record.Size = info.isFile() ? info.size() : 0;
    // A dangling link has no target to ask: its own time.
    record.Time = info.exists() ? info.lastModified()
                                : Platform::EntryModificationTime(info.absoluteFilePath());
}

// Calls visit(info, name) for every entry of folder matching mask, "." and ".." included;
// false when the folder cannot be read.
template<class Visit>
bool contentHelpersForEach(const QString &folder, const QString &mask, Visit visit)
{
    QDir dir(folder);
    if (!dir.exists() || !dir.isReadable())
        return false;
    // "*.*" is the habitual "every entry", also those without a dot.
    const QString pattern = mask == u"*.*" ? QStringLiteral("*") : mask;
    // The whole list is read before the first visit and is not sorted, so a visitor must not rely
    // on the order.
    const QFileInfoList entries
        = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo &info : entries) {
        const QString name = info.fileName();
        if (MatchWildcards(pattern, name) && !visit(info, name))
            break;
    }
    // A walk that the visitor stopped early is also a success: the result only tells whether the
    // folder could be read.
    return true;
}

// Repeats read() because one call may deliver fewer bytes than asked. A result below size
// therefore means the end of the file, which FileContainsText relies on to stop; an error gives -1
// even if some bytes had already arrived.
qint64 contentHelpersReadFully(QFile &file, char *buffer, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 n = file.read(buffer + done, size - done);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

bool contentHelpersOpenRegular(QFile &file)
{
    return QFileInfo(file.fileName()).isFile()
           && file.open(QIODevice::ReadOnly | QIODevice::ExistingOnly);
}

// Boyer-Moore with the bad-character and the strong good-suffix rule.
class ContentHelpersBoyerMoore
{
public:
    // Builds both shift tables once, so that find() can run over many blocks. The pattern needs at
    // least one byte, since suffix[m - 1] is written unconditionally; FileContainsText turns an
    // empty text away first.
    explicit ContentHelpersBoyerMoore(const QByteArray &pattern)
        : fPattern(pattern)
        , fGoodSuffix(size_t(pattern.size()))
    {
        const int m = int(pattern.size());
        fBadChar.fill(m);
        // Distance from a byte's last occurrence to the pattern's end, later positions overwriting
        // earlier ones. For "abcab" a gets 1, c 2, b 3 and every other byte 5. The final byte is
        // left out because it would get distance 0.
        for (int i = 0; i < m - 1; ++i)
            fBadChar[uchar(pattern[i])] = m - 1 - i;

        // suffix[i] is the length of the longest run ending at i that also ends the pattern: 0, 2,
        // 0, 0, 5 for "abcab". f is where the last compared run ends and g the position just
        // before its start, so positions inside that run can reuse earlier results.
        std::vector<int> suffix(static_cast<size_t>(m));
        suffix[m - 1] = m;
        int g = m - 1;
        int f = 0;
        for (int i = m - 2; i >= 0; --i) {
            if (i > g && suffix[i + m - 1 - f] < i - g) {
                suffix[i] = suffix[i + m - 1 - f];
            } else {
                if (i < g)
                    g = i;
                f = i;
                while (g >= 0 && pattern[g] == pattern[g + m - 1 - f])
                    --g;
                suffix[i] = f - g;
            }
        }
        // Filled from the weakest case to the strongest: m where nothing recurs, then a pattern
        // start that equals its end, then recurrences inside, where a larger i overwrites with a
        // shorter shift. The order matters, since a shift that is too long would skip matches.
        // "abcab" ends up with 3, 3, 3, 5, 1.
        std::fill(fGoodSuffix.begin(), fGoodSuffix.end(), m);
        int j = 0;
        for (int i = m - 1; i >= 0; --i) {
            if (suffix[i] == i + 1) {
                for (; j < m - 1 - i; ++j) {
                    if (fGoodSuffix[j] == m)
                        fGoodSuffix[j] = m - 1 - i;
                }
            }
        }
        for (int i = 0; i <= m - 2; ++i)
            fGoodSuffix[m - 1 - suffix[i]] = m - 1 - i;
    }

    bool find(const char *text, qint64 n) const
    {
        const int m = int(fPattern.size());
        qint64 j = 0;
        // With fewer bytes than the pattern n - m is negative, so the loop does not run and the
        // answer is false.
        while (j <= n - m) {
            int i = m - 1;
            while (i >= 0 && fPattern[i] == text[i + j])
                --i;
            if (i < 0)
                return true;
            // The bad-character part can be negative: for "abcab", a mismatch at i = 0 on the byte
            // b gives 3 - 5 + 1 + 0 = -1. The good-suffix shift is at least 1, so j moves forward
            // every time.
            j += qMax(fGoodSuffix[i], fBadChar[uchar(text[i + j])] - m + 1 + i);
        }
        return false;
    }

private:
    QByteArray fPattern;
    std::array<int, 256> fBadChar;
    std::vector<int> fGoodSuffix;
};

// Bytes from 0x80 up, which form every non-ASCII character in UTF-8, stay as they are, so accented
// letters still compare with their case.
void contentHelpersUpperAscii(char *data, qint64 size)
{
    for (qint64 i = 0; i < size; ++i) {
        if (data[i] >= 'a' && data[i] <= 'z')
            data[i] = char(data[i] - 'a' + 'A');
    }
}

// Each byte is XORed with the high half of a running 16-bit key. The first key half is 0xB7, so
// 0x41 becomes 0xF6, and decoding 0xF6 gives 0x41 again.
QByteArray contentHelpersScramble(const QByteArray &input, bool decode)
{
    QByteArray output;
    output.reserve(input.size());
    quint16 key = kScrambleStart;
    for (const char c : input) {
        const uchar out = uchar(c) ^ uchar(key >> 8);
        // Both directions feed the scrambled byte into the key.
        const uchar scrambled = decode ? uchar(c) : out;
        output.append(char(out));
        // The inner cast wraps the sum to 16 bits, which keeps the product within the range of
        // int; the outer one wraps the new key.
        key = quint16(quint16(key + scrambled) * kScrambleMultiplier + kScrambleAddend);
    }
    return output;
}

} // namespace

bool GetSearchRec(const QString &path, TSearchRec &record)
{
    // Done first, so that a false result leaves a record with only its name set instead of old
    // values.
    InitSearchRec(path, record);
    const QFileInfo info(path);
    const QString folder = info.path();
    const QString name = info.fileName();
    if (name.isEmpty())
        return false;
    const QSet<QString> hiddenNames = contentHelpersHiddenNames(folder);
    if (!contentHelpersHasWildcards(name)) {
        // exists() follows links, so a dangling link is found only through isSymLink().
        if (!info.exists() && !info.isSymLink())
            return false;
        contentHelpersFill(record, info, name, hiddenNames);
        return true;
    }
    bool found = false;
    // Returning false ends the walk at the first match, which is whichever entry the unsorted list
    // has first.
    contentHelpersForEach(folder, name, [&](const QFileInfo &entry, const QString &entryName) {
        contentHelpersFill(record, entry, entryName, hiddenNames);
        found = true;
        return false;
    });
    return found;
}

void InitSearchRec(const QString &path, TSearchRec &record)
{
    record = TSearchRec();
    // Without a slash lastIndexOf() gives -1 and the whole path is the name. A path ending in a
    // slash gives an empty name, which GetSearchRec answers with false.
    record.Name = path.mid(path.lastIndexOf(u'/') + 1);
}

qint64 GetFileSizeOf(const QString &path)
{
    TSearchRec record;
    return GetSearchRec(path, record) ? record.Size : 0;
}

QDateTime GetFileTimeStamp(const QString &path)
{
    TSearchRec record;
    return GetSearchRec(path, record) ? record.Time : QDateTime();
}

bool ListFolderFiles(const QString &folder,
                     const QString &mask,
                     int attributes,
                     QStringList &list,
                     bool clear,
                     bool fullPaths)
{
    if (clear)
        list.clear();
    const QSet<QString> hiddenNames = contentHelpersHiddenNames(folder);
    bool found = false;
    contentHelpersForEach(folder, mask, [&](const QFileInfo &info, const QString &name) {
        if (contentHelpersWanted(contentHelpersAttributes(info, name, hiddenNames), attributes)) {
            list.append(fullPaths ? JoinPath(folder, name) : name);
            found = true;
        }
        return true;
    });
    // Tells about this call only: entries already in list do not count, and an unreadable folder
    // gives the same false as no match.
    return found;
}

bool FolderHasEntries(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    // Only the first entry is asked for, so the whole folder need not be listed.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return it.hasNext();
}

void DeleteFilesByMask(const QString &mask)
{
    const qsizetype slash = mask.lastIndexOf(u'/');
    // "/tmp/a*" gives the folder "/tmp", "/a*" gives "/", and "a*" gives the current folder.
    const QString folder
        = slash < 0 ? QStringLiteral(".") : (slash == 0 ? QStringLiteral("/") : mask.left(slash));
    const QString nameMask = mask.mid(slash + 1);
    QStringList victims;
    contentHelpersForEach(folder, nameMask, [&](const QFileInfo &info, const QString &name) {
        // A link to a folder counts as a folder here and stays; a dangling link does not, and is
        // removed itself.
        if (!info.isDir())
            victims.append(JoinPath(folder, name));
        return true;
    });
    for (const QString &victim : victims)
        QFile::remove(victim);
}

bool CanOpenFile(const QString &fileName, bool forWriting)
{
    if (!QFileInfo(fileName).isFile())
        return false;
    // ExistingOnly matters with ReadWrite, which would otherwise create the file if it vanished
    // after the check above.
    QFile file(fileName);
    return file.open((forWriting ? QIODevice::ReadWrite : QIODevice::ReadOnly)
                     | QIODevice::ExistingOnly);
}

bool SetFileTimeAdjusted(QFileDevice &file,
                         const QDateTime &creation,
                         const QDateTime &lastAccess,
                         const QDateTime &lastWrite)
{
    Q_UNUSED(creation) // a birth time cannot be set on Linux
    if (lastAccess.isValid() && !file.setFileTime(lastAccess, QFileDevice::FileAccessTime))
        return false;
    if (!lastWrite.isValid())
        return true;
    if (!file.setFileTime(lastWrite, QFileDevice::FileModificationTime))
        return false;
    // When the time cannot be read back, there is nothing to correct and the first setting counts
    // as success.
    const QDateTime stored = file.fileTime(QFileDevice::FileModificationTime);
    if (!stored.isValid() || stored == lastWrite)
        return true;
    // The correction starts from the stored time, not the wanted one: wanted 10:00:01 and stored
    // 10:00:03 give 2000, so 10:00:01 is set. A difference of up to one second either way is
    // accepted.
    const qint64 late = lastWrite.msecsTo(stored);
    if (late > 1000)
        return file.setFileTime(stored.addSecs(-2), QFileDevice::FileModificationTime);
    if (late < -1000)
        return file.setFileTime(stored.addSecs(2), QFileDevice::FileModificationTime);
    return true;
}

bool IsTextFileContent(const QString &fileName)
{
    QFile file(fileName);
    if (!contentHelpersOpenRegular(file))
        return false;
    const qint64 limit = qMin(file.size(), kContentTextTestLimit);
    QByteArray data(limit, Qt::Uninitialized);
    const qint64 got = contentHelpersReadFully(file, data.data(), limit);
    if (got < 0)
        return false;
    // The file may have shrunk since its size was taken; the rest of the buffer is uninitialized
    // and must not be examined.
    data.truncate(got);
    const bool utf16 = data.size() >= 2
                       && ((uchar(data[0]) == 0xFF && uchar(data[1]) == 0xFE)
                           || (uchar(data[0]) == 0xFE && uchar(data[1]) == 0xFF));
    // UTF-16 without a byte-order mark ends up here, and its ASCII letters, such as 41 00, make it
    // count as not text.
    if (!utf16)
        return !data.contains('\0');
    // Starts after the mark and steps by whole units, ignoring an odd last byte. A zero unit looks
    // the same in both byte orders, so the order need not be known.
    for (qsizetype i = 2; i + 1 < data.size(); i += 2) {
        if (data[i] == 0 && data[i + 1] == 0)
            return false;
    }
    return true;
}

bool FileContainsText(const QString &fileName,
                      const QString &text,
                      bool caseSensitive,
                      const std::atomic<bool> *abort,
                      bool asUnicode)
{
    if (text.isEmpty())
        return false;
    QByteArray pattern;
    if (asUnicode) {
        // Low byte first, so "A" becomes 41 00; text stored high byte first is not matched.
        for (const QChar c : text) {
            pattern.append(char(c.unicode() & 0xFF));
            pattern.append(char(c.unicode() >> 8));
        }
    } else {
        pattern = text.toUtf8();
    }
    if (pattern.size() > kContentSearchMaxPattern)
        return false;
    // Pattern and blocks must be folded alike, and the pattern before the matcher builds its
    // tables from it.
    if (!caseSensitive)
        contentHelpersUpperAscii(pattern.data(), pattern.size());
    const ContentHelpersBoyerMoore matcher(pattern);

    QFile file(fileName);
    if (!contentHelpersOpenRegular(file))
        return false;
    const qint64 m = pattern.size();
    QByteArray block(kContentSearchBlock, Qt::Uninitialized);
    qint64 position = 0;
    for (;;) {
        // The last read ended past the overlap, so the file has to be moved back to position.
        if (!file.seek(position))
            return false;
        const qint64 got = contentHelpersReadFully(file, block.data(), kContentSearchBlock);
        if (got < 0)
            return false;
        if (abort && abort->load())
            return false;
        if (!caseSensitive)
            contentHelpersUpperAscii(block.data(), got);
        if (matcher.find(block.constData(), got))
            return true;
        // A short block is the end of the file. Otherwise the next block starts m - 1 bytes
        // back, so that a match across the border is seen; m <= 1000 keeps that a step forward.
        if (got < kContentSearchBlock)
            return false;
        // With a 5-byte pattern the second block starts at 19996, reading the last 4 bytes again.
        position += got - (m - 1);
    }
}

qint64 CompareFileContents(const QString &fileName1, const QString &fileName2)
{
    // Only the spelling is compared: two different paths to one file go on and are compared by
    // content.
    if (fileName1 == fileName2)
        return -2;
    if (!QFileInfo(fileName1).isFile() || !QFileInfo(fileName2).isFile())
        return -3;
    QFile file1(fileName1);
    if (!file1.open(QIODevice::ReadOnly | QIODevice::ExistingOnly))
        return -4;
    QFile file2(fileName2);
    if (!file2.open(QIODevice::ReadOnly | QIODevice::ExistingOnly))
        return -5;
    if (file1.size() != file2.size())
        return -6;
    QByteArray block1(kContentCompareBlock, Qt::Uninitialized);
    QByteArray block2(kContentCompareBlock, Qt::Uninitialized);
    qint64 position = 0;
    for (;;) {
        const qint64 got1 = contentHelpersReadFully(file1, block1.data(), kContentCompareBlock);
        const qint64 got2 = contentHelpersReadFully(file2, block2.data(), kContentCompareBlock);
        // Unequal counts: one file changed under us; what we can say is that they differ.
        if (got1 < 0 || got2 < 0 || got1 != got2)
            return -1;
        // Both files ended together without a difference, which also covers two empty files.
        if (got1 == 0)
            return 0;
        for (qint64 i = 0; i < got1; ++i) {
            // position counts the bytes of earlier blocks: a difference in the first byte of the
            // second block returns 32769 + 0 + 1 = 32770.
            if (block1[i] != block2[i])
                return position + i + 1;
        }
        position += got1;
    }
}

QByteArray ReadFileHead(const QString &fileName, int count)
{
    if (count < 1 || count > kContentFileHeadMax)
        return QByteArray();
    QFile file(fileName);
    if (!contentHelpersOpenRegular(file))
        return QByteArray();
    QByteArray head(count, Qt::Uninitialized);
    if (contentHelpersReadFully(file, head.data(), count) != count)
        return QByteArray();
    // A file that begins with a zero byte gives an empty result, just like a failure.
    const qsizetype zero = head.indexOf('\0');
    if (zero >= 0)
        head.truncate(zero);
    return head;
}

QString EncodePassword(const QString &password)
{
    const QByteArray scrambled = contentHelpersScramble(password.toUtf8(), false);
    QString text;
    text.reserve(scrambled.size() * 2);
    for (const char c : scrambled) {
        // High half first: the byte 0xF6 becomes "hp", digits 15 and 6. DecodePassword joins the
        // pairs in the same order.
        text.append(QChar(kScrambleDigits[uchar(c) >> 4]));
        text.append(QChar(kScrambleDigits[uchar(c) & 0x0F]));
    }
    return text;
}

QString DecodePassword(const QString &text)
{
    if (text.size() % 2 != 0)
        return QString();
    // The length of 16 leaves out the literal's closing zero, so a zero character in text is
    // refused like any other foreign one.
    const QStringView digits(kScrambleDigits, 16);
    QByteArray scrambled;
    scrambled.reserve(text.size() / 2);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const qsizetype high = digits.indexOf(text[i]);
        const qsizetype low = digits.indexOf(text[i + 1]);
        if (high < 0 || low < 0)
            return QString();
        scrambled.append(char(high << 4 | low));
    }
    return QString::fromUtf8(contentHelpersScramble(scrambled, true));
}

quint32 ElfHashString(const QString &text)
{
    quint32 hash = 0;
    const auto add = [&hash](uchar byte) {
        // The top four bits are folded back in and then cleared, so the result stays below 2^28.
        // "a" feeds 61 and 00 and gives 0x610.
        hash = (hash << 4) + byte;
        const quint32 high = hash & 0xF0000000u;
        if (high)
            hash ^= high >> 24;
        hash &= ~high;
    };
    for (const QChar c : text) {
        add(uchar(c.unicode() & 0xFF));
        add(uchar(c.unicode() >> 8));
    }
    return hash;
}

quint32 BufferToInt(const void *buffer, int count)
{
    const auto *bytes = static_cast<const uchar *>(buffer);
    quint32 value = 0;
    // Runs from the last byte down, so the first ends up lowest: 34 12 with count 2 gives 0x1234.
    // A count of 0 or less reads nothing and gives 0.
    for (int i = qBound(0, count, 4) - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

void IntToBuffer(quint32 value, void *buffer, int count)
{
    auto *bytes = static_cast<uchar *>(buffer);
    for (int i = 0; i < qBound(0, count, 4); ++i)
        bytes[i] = uchar(value >> (8 * i));
}

void TrimOldLines(QStringList &list, int max)
{
    // Dropping half at once keeps trimming rare: with max 100, the 101st line removes 50, and 49
    // more fit before the next cut.
    if (list.size() > max)
        list.remove(0, qMax(0, max / 2));
}
