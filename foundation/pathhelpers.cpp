/*
 * Takes paths and file names apart, joins them, numbers them, shortens them for display and
 * matches them against masks. Nearly everything is plain text work with "/" as the separator; only
 * the existence checks and GetVolumeFileSystem look at the system. Questions about drive letters,
 * servers and shares have fixed answers here, so callers can ask them without a platform check.
 * The mask functions all end in pathHelpersMatchSegment, which compares case-sensitively. No
 * function changes shared state.
 */
#include "foundation/pathhelpers.h"

#include "foundation/tpathprobe.h"

#include "platform/mountinfo.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QStringList>

#include <limits>

namespace {

// A root that ".." does not leave: "/" itself, or a source prefix such as "FTP:/".
bool pathHelpersIsRoot(const QString &path)
{
    // Exactly one "/" is required, so a folder whose name ends in a colon, as in "/a:/", is not
    // taken for a root.
    return path == u"/" || (path.endsWith(QStringLiteral(":/")) && path.count(u'/') == 1);
}

// "FTP:/site/x", "Shell:/Trash": a name of a source, a colon and the path inside that source.
bool pathHelpersHasSourcePrefix(const QString &path)
{
    const qsizetype slash = path.indexOf(u'/');
    // The first "/" must have at least two characters before it. That rules out "/x" and ":/x" and
    // keeps the index in range when there is no "/" at all.
    return slash > 1 && path.at(slash - 1) == u':';
}

// The folder part of path: the text before its last "/", a root keeping its "/".
QString pathHelpersParent(const QString &path)
{
    // A root is its own parent, which stops ".." in ExpandRelativePath from climbing above it.
    if (pathHelpersIsRoot(path))
        return path;
    QString text = path;
    // Without this "/a/b/" would give "/a/b" instead of "/a".
    if (text.size() > 1 && text.endsWith(u'/'))
        text.chop(1);
    const qsizetype slash = text.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    if (slash == 0)
        return QStringLiteral("/");
    // The parent of "FTP:/site" is "FTP:/", with the slash that makes it a root.
    if (text.at(slash - 1) == u':')
        return text.left(slash + 1);
    return text.left(slash);
}

// "*" any run, "?" exactly one character; backtracks to the last "*" on a mismatch, so every
// way of splitting the text among the stars is tried in linear passes.
bool pathHelpersMatchSegment(QStringView pattern, QStringView text)
{
    qsizetype p = 0;
    qsizetype t = 0;
    qsizetype star = -1;
    qsizetype starText = 0;
    while (t < text.size()) {
        // The pattern's "*" is always a wildcard, also where the name holds a "*" of its own:
        // taken as that literal, "*" would miss "*x".
        if (p < pattern.size() && pattern[p] == u'*') {
            // Remembers the star and where its run begins; at first the run is empty.
            star = p++;
            starText = t;
        } else if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (star >= 0) {
            // The star takes one more character and matching resumes behind it. With "a*c" and
            // "abcc" the first "c" is tried, text is left over, and the second try reaches the
            // end.
            p = star + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    // The text is used up, so the rest of the pattern may only be stars, which match nothing.
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// Compares the parts before and behind the last dot separately. A mask without a dot accepts any
// extension, so "read*" matches "readme.txt". A name without a dot has an empty extension, so
// "*.*" matches "README" and "*." matches only names with no extension text.
bool pathHelpersMatchMask(QString mask, const QString &name)
{
    // Repeated because one pass turns "***" into "**". The views below point into mask, so it must
    // not change after this loop.
    while (mask.contains(QStringLiteral("**")))
        mask.replace(QStringLiteral("**"), QStringLiteral("*"));
    const qsizetype maskDot = mask.lastIndexOf(u'.');
    const QStringView maskName = maskDot < 0 ? QStringView(mask) : QStringView(mask).left(maskDot);
    const QStringView maskExt
        = maskDot < 0 ? QStringView(u"*") : QStringView(mask).mid(maskDot + 1);
    const qsizetype nameDot = name.lastIndexOf(u'.');
    const QStringView nameName = nameDot < 0 ? QStringView(name) : QStringView(name).left(nameDot);
    const QStringView nameExt = nameDot < 0 ? QStringView() : QStringView(name).mid(nameDot + 1);
    return pathHelpersMatchSegment(maskName, nameName) && pathHelpersMatchSegment(maskExt, nameExt);
}

// Linux forbids just these two characters in a name; "/" is fine where the text may be a path.
bool pathHelpersHasInvalidChar(const QString &text, bool allowSlash)
{
    for (const QChar c : text) {
        if (c == QChar(0) || (c == u'/' && !allowSlash))
            return true;
    }
    return false;
}

} // namespace

// Any absolute path counts. "FTP:/x" does not, since it starts with the name of its source.
bool IsDrivePath(const QString &path)
{
    return path.startsWith(u'/');
}

bool IsUNCPath(const QString &path)
{
    Q_UNUSED(path)
    return false;
}

bool IsFileSystemPath(const QString &path)
{
    return IsDrivePath(path);
}

bool IsDriveRoot(const QString &path)
{
    return path == u"/";
}

bool EndsWithDriveSpec(const QString &path)
{
    Q_UNUSED(path)
    return false;
}

bool IsServerRoot(const QString &path)
{
    Q_UNUSED(path)
    return false;
}

bool IsShareRoot(const QString &path)
{
    Q_UNUSED(path)
    return false;
}

// letter is left as it was.
bool GetDriveLetter(const QString &path, QChar &letter)
{
    Q_UNUSED(path)
    Q_UNUSED(letter)
    return false;
}

// ASCII only: "Ä" and other letters come back unchanged.
QChar LoCaseChar(QChar c)
{
    return (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + (u'a' - u'A')) : c;
}

QString UpperDriveLetter(const QString &path)
{
    return path;
}

// Empty for relative paths and for paths with a source prefix, which PathRootExists reads as no
// root.
QString GetPathRoot(const QString &path)
{
    return IsDrivePath(path) ? QStringLiteral("/") : QString();
}

QString AddLongPathPrefix(const QString &path)
{
    return path;
}

// Empty stays empty: a slash added to no path would turn it into the root.
QString AddTrailingBackslash(const QString &path)
{
    if (path.isEmpty() || path.endsWith(u'/'))
        return path;
    return path + u'/';
}

// "/" keeps its slash, and so does a text ending in two slashes.
QString RemoveTrailingBackslash(const QString &path)
{
    if (path.size() > 1 && path.endsWith(u'/') && path.at(path.size() - 2) != u'/')
        return path.chopped(1);
    return path;
}

QString JoinPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    if (name.isEmpty())
        return folder;
    return AddTrailingBackslash(folder) + name;
}

// Resolves path part by part against base: "../c/./d" from "/a/b" goes over "/a" to "/a/c/d". An
// absolute path or one with a source prefix ignores base and is returned as it stands.
QString ExpandRelativePath(const QString &base, const QString &path)
{
    if (IsFileSystemPath(path) || pathHelpersHasSourcePrefix(path))
        return path;
    QString result = base;
    const QStringList parts = path.split(u'/');
    for (const QString &part : parts) {
        if (part.isEmpty() || part == u".")
            continue;
        if (part == u"..")
            result = pathHelpersParent(result);
        else
            result = AddTrailingBackslash(result) + part;
    }
    return result;
}

// Compares characters, not path parts: "/data/ab" and "/data/ac" share "/data/a", which need not
// be a folder.
QString GetCommonPrefix(const QString &a, const QString &b)
{
    const qsizetype limit = qMin(a.size(), b.size());
    qsizetype i = 0;
    while (i < limit && a.at(i) == b.at(i))
        ++i;
    return a.left(i);
}

QString GetShortPath(const QString &path)
{
    return path;
}

// "a.txt" becomes "a(1).txt" and that becomes "a(2).txt". The disk is not consulted, so a caller
// looking for a free name has to repeat the call until one is unused.
QString NextNumberedName(const QString &fileName)
{
    const qsizetype slash = fileName.lastIndexOf(u'/');
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // The dot must lie behind the first character of the last part. ".bashrc" thus becomes
    // ".bashrc(1)", and the dot of a folder name is not taken for an extension.
    const bool hasExt = dot > slash + 1;
    QString name = hasExt ? fileName.left(dot) : fileName;
    const QString ext = hasExt ? fileName.mid(dot) : QString();

    qint64 n = 0;
    if (name.endsWith(u')')) {
        // Only within the last path part: a "(" of a folder name is not this name's number.
        const qsizetype open = name.lastIndexOf(u'(', name.size() - 2);
        if (open > slash) {
            const QString digits = name.mid(open + 1, name.size() - open - 2);
            bool isNumber = !digits.isEmpty();
            // isDigit alone also accepts the digits of other scripts.
            for (const QChar c : digits)
                isNumber = isNumber && c.isDigit() && c.unicode() < 128;
            bool fits = false;
            n = isNumber ? digits.toLongLong(&fits) : 0;
            // Guards the increment below against overflow: "a(9223372036854775807)" becomes
            // "a(9223372036854775807)(1)".
            if (isNumber && (!fits || n == std::numeric_limits<qint64>::max())) {
                // A number that cannot be raised stays part of the name and a new count starts
                // behind it, so the next name still differs from this one.
                n = 0;
            } else {
                if (!fits)
                    n = 0;
                name.truncate(open);
            }
        }
    }
    ++n;
    return name + u'(' + QString::number(n) + u')' + ext;
}

// Only characters are checked; an empty name, "." and ".." pass.
bool IsValidFileName(const QString &name)
{
    return !pathHelpersHasInvalidChar(name, false);
}

bool IsValidRelativePath(const QString &path)
{
    return !pathHelpersHasInvalidChar(path, true);
}

// The result can be empty, for instance for "/".
QString RemoveInvalidFileNameChars(const QString &name)
{
    QString result = name;
    result.remove(u'/');
    result.remove(QChar(0));
    return result;
}

// Apply it once only, as signs already doubled are doubled again.
QString EscapePercentSigns(const QString &text)
{
    QString result = text;
    result.replace(QStringLiteral("%"), QStringLiteral("%%"));
    return result;
}

// ext may come with or without its dot, in either case; the entries of list need the dot and no
// blanks around them. The added semicolons make whole entries match, so ".jp" is not found in
// ".jpg;.png".
bool IsExtInList(const QString &ext, const QString &list)
{
    if (ext.isEmpty())
        return false;
    QString dotted = ext.toLower();
    if (!dotted.startsWith(u'.'))
        dotted.prepend(u'.');
    return (u';' + list.toLower() + u';').contains(u';' + dotted + u';');
}

// Positions count from 1 and 0 means not found: "/" in "a/b/c" gives 4. An empty sub is found just
// behind the end.
int LastPos(const QString &sub, const QString &text)
{
    if (sub.isEmpty())
        return int(text.size()) + 1;
    return int(text.lastIndexOf(sub)) + 1;
}

bool MatchFileMasks(const QString &masks, const QString &name)
{
    const QStringList parts = masks.split(u';');
    for (const QString &mask : parts) {
        // An empty part (a list ending in ";") matches nothing rather than dot-files only.
        if (!mask.isEmpty() && pathHelpersMatchMask(mask, name))
            return true;
    }
    return false;
}

// Takes a single mask; a ";" in it is an ordinary character.
bool MatchFileMask(const QString &mask, const QString &name)
{
    return pathHelpersMatchMask(mask, name);
}

// The dot has no special role here: "*.*" needs a dot in the text, unlike in MatchFileMask.
bool MatchWildcards(const QString &pattern, const QString &text)
{
    return pathHelpersMatchSegment(pattern, text);
}

bool MatchFileMaskList(const QString &masks, const QString &name)
{
    return MatchFileMasks(masks, name);
}

// Drops folders from the left until the text fits, keeping the file name to the last.
// "/home/docs/a.txt" goes through "/.../docs/a.txt", "/.../a.txt" and ".../a.txt" to "a.txt".
QString ShortenPathToWidth(const QString &path, const QFontMetrics &metrics, int maxWidth)
{
    const QString marker = QStringLiteral(".../");
    QString result = path;
    const qsizetype slash = path.lastIndexOf(u'/');
    QString dir = path.left(slash + 1);
    const QString file = path.mid(slash + 1);
    while (!dir.isEmpty() && metrics.horizontalAdvance(result) > maxWidth) {
        if (dir == u"/.../") {
            dir = marker;
        } else if (dir == u"/") {
            dir.clear();
        } else {
            const bool leadingSlash = dir.startsWith(u'/');
            if (leadingSlash)
                dir.remove(0, 1);
            // Takes off the marker of the previous round, so that the next real folder is removed
            // and markers do not pile up.
            if (dir.startsWith(marker))
                dir.remove(0, marker.size());
            const qsizetype next = dir.indexOf(u'/');
            dir = next < 0 ? QString() : marker + dir.mid(next + 1);
            if (leadingSlash && !dir.isEmpty())
                dir.prepend(u'/');
        }
        result = dir + file;
    }
    // Reached when even the bare file name is too wide.
    if (metrics.horizontalAdvance(result) > maxWidth)
        return QStringLiteral("...");
    return result;
}

QString ShortenTextToWidth(const QString &text, const QFontMetrics &metrics, int maxWidth)
{
    const int width = metrics.horizontalAdvance(text);
    if (width <= maxWidth)
        return text;
    // The 2 keeps the divisor above zero for an empty text and makes the average a little small,
    // so rather more is dropped. 20 characters of 220 pixels give an average of 10; for 150 pixels
    // 7 are dropped and one more, leaving 12 and the dots.
    const int average = width / int(text.size() + 2);
    if (average <= 0)
        return text; // too narrow to measure per character
    const int drop = (width - maxWidth) / average;
    const int keep = qMax(0, int(text.size()) - drop - 1);
    return text.left(keep) + QStringLiteral("...");
}

// Only a definite perExists counts; any other result of the probe reads as no folder.
bool FolderExists(const QString &path)
{
    // Bounded: a folder on a dead network volume must not stall the caller.
    return !path.isEmpty() && PathExists(path, eftFolder, true) == perExists;
}

// True for whatever takes the name without being a folder. Links are followed, so a link to a
// folder gives false.
bool LongFileExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.exists())
        return !info.isDir();
    return info.isSymLink(); // dangling: the name is taken all the same
}

bool PathRootExists(const QString &path)
{
    const QString root = GetPathRoot(path);
    return !root.isEmpty() && QFileInfo(root).isDir();
}

// Returns 0 for the FAT family, 1 for the listed file systems and 2 for everything else. Names are
// compared exactly, in lower case.
quint8 VolumeFileSystemClass(const QString &fsType)
{
    if (fsType == u"vfat" || fsType == u"msdos" || fsType == u"fat" || fsType == u"umsdos")
        return 0;
    // NTFS, and the Linux file systems that take files above 4 GB: without them every large copy
    // would ask whether the destination can hold it.
    static const QStringList largeFiles
        = {QStringLiteral("ntfs"),   QStringLiteral("ntfs3"),    QStringLiteral("fuseblk"),
           QStringLiteral("ext2"),   QStringLiteral("ext3"),     QStringLiteral("ext4"),
           QStringLiteral("xfs"),    QStringLiteral("btrfs"),    QStringLiteral("zfs"),
           QStringLiteral("f2fs"),   QStringLiteral("jfs"),      QStringLiteral("reiserfs"),
           QStringLiteral("nilfs2"), QStringLiteral("bcachefs"), QStringLiteral("exfat"),
           QStringLiteral("tmpfs"),  QStringLiteral("overlay"),  QStringLiteral("nfs"),
           QStringLiteral("nfs4"),   QStringLiteral("cifs"),     QStringLiteral("smb3")};
    if (largeFiles.contains(fsType))
        return 1;
    return 2;
}

quint8 GetVolumeFileSystem(const QString &root)
{
    // Without a root there is no mount to look up, so the answer is the class for unlisted file
    // systems.
    if (root.isEmpty())
        return 2;
    return VolumeFileSystemClass(Platform::MountOfPath(root).fsType);
}
