/*
 * Turns the names, times and contents stored in an archive into files, links and folders below one
 * destination folder. A packed name is first split into checked byte components; the parent folder
 * is then opened one component at a time without following links, and its descriptor goes to a
 * TSafeOutput. That object gathers the data under a temporary name, or in memory for a link, and
 * Commit sets the attributes and renames the result into place. Folder attributes come last,
 * because writing into a folder changes its times. Failures are reported through an error text,
 * and an output that was not committed is removed by its destructor.
 */
#include "archives/library/safeextraction.h"

#include "platform/filewriter.h"
#include "platform/leftovers.h"
#include "platform/rawfiles.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace Archives {

namespace {

constexpr std::int64_t kFileTimeUnixEpoch = 116444736000000000LL; // 1970 in 100 ns since 1601

QString ComponentText(const QByteArray &bytes)
{
    return Platform::PathText(bytes);
}

// The umask, read once without changing it (umask() would race with other threads' file creation).
mode_t CurrentUmask()
{
    // A static local is initialised once even when several threads arrive together, so a later
    // change of the process umask goes unnoticed here.
    static mode_t mask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                // The value is octal: "Umask:" followed by 0022 gives 022. If the file cannot be
                // read or has no such line, 022 is used.
                if (line.startsWith("Umask:"))
                    return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
            }
        }
        return mode_t(022);
    }();
    return mask;
}

} // namespace

// Converts 100 ns units since 1601 to nanoseconds since 1970. Zero counts as no time, and the
// range is checked before the multiplication by 100, which would otherwise overflow. For example,
// 116444736000000001 becomes 100.
std::int64_t FileTimeToUnixNs(std::uint64_t fileTime)
{
    // The 64-bit range of nanoseconds reaches from 1677 to 2262; times outside it are not set.
    constexpr std::int64_t kLimit = INT64_MAX / 100;
    if (fileTime == 0 || fileTime > std::uint64_t(INT64_MAX))
        return kNoFileTime;
    const std::int64_t units = std::int64_t(fileTime) - kFileTimeUnixEpoch;
    if (units < -kLimit || units > kLimit)
        return kNoFileTime;
    return units * 100;
}

// C++ division cuts toward zero, so a negative remainder takes one more unit off: -150 ns gives -1
// - 1 = -2 units, not -1. The input must be a real time, not kNoFileTime.
std::uint64_t UnixNsToFileTime(std::int64_t ns)
{
    // Rounded down also before 1970.
    const std::int64_t units = ns / 100 - (ns % 100 < 0 ? 1 : 0);
    return std::uint64_t(units + kFileTimeUnixEpoch);
}

timespec UnixNsTimeSpec(std::int64_t ns)
{
    timespec ts;
    if (ns == kNoFileTime) {
        ts.tv_sec = 0;
        // UTIME_OMIT tells utimensat and futimens to leave that time as it is, so an unknown time
        // needs no separate path in the callers.
        ts.tv_nsec = UTIME_OMIT;
        return ts;
    }
    ts.tv_sec = time_t(ns / 1000000000);
    ts.tv_nsec = long(ns % 1000000000);
    // tv_nsec must lie in 0 to 999999999, so a time before 1970 borrows a second: -1 ns becomes -1
    // s and 999999999 ns.
    if (ts.tv_nsec < 0) {
        ts.tv_nsec += 1000000000;
        ts.tv_sec -= 1;
    }
    return ts;
}

// Restores the exact bytes of a name: characters U+EF80 to U+EFFF stand for the single bytes 0x80
// to 0xFF, so U+EFE9 becomes 0xE9, and the rest is written as UTF-8. This is the inverse of
// SevenzipNameText.
QByteArray SevenzipNameBytes(const QString &name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    QString run;
    // Ordinary characters are gathered and encoded as a run, because encoding them one at a time
    // would split surrogate pairs. The run is flushed before each raw byte to keep the order.
    auto flush = [&] {
        bytes += run.toUtf8();
        run.clear();
    };
    for (const QChar c : name) {
        if (c.unicode() >= 0xEF80 && c.unicode() <= 0xEFFF) {
            flush();
            bytes += char(c.unicode() - 0xEF00);
        } else {
            run += c;
        }
    }
    flush();
    return bytes;
}

// Decodes UTF-8 by hand so that no byte is lost: one that starts no valid sequence becomes U+EF00
// plus its value. The bytes E2 82 AC give U+20AC, while E2 82 41 give U+EFE2, U+EF82 and "A".
QString SevenzipNameText(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size());
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            text += QChar(lead);
            ++i;
            continue;
        }
        // One UTF-8 sequence: its length, the smallest code point it may carry (no overlong
        // forms), then its continuation bytes.
        int length = 0;
        char32_t code = 0;
        char32_t least = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
            least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
            least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
            least = 0x10000;
        }
        bool valid = length > 0 && i + length <= size;
        for (int k = 1; valid && k < length; ++k) {
            valid = (data[i + k] & 0xC0) == 0x80;
            code = (code << 6) | (data[i + k] & 0x3F);
        }
        // Surrogates and overlong forms are refused, so C0 AF does not turn into a slash. A
        // genuine U+EF80 to U+EFFF is refused too and escaped byte by byte; otherwise
        // SevenzipNameBytes would take it for one raw byte and the name would not survive the
        // round trip.
        valid = valid && code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)
                && !(code >= 0xEF80 && code <= 0xEFFF);
        if (!valid) {
            text += QChar(char16_t(0xEF00 + lead));
            // Just one byte is consumed, so the following byte gets its own chance to start a
            // sequence.
            ++i;
            continue;
        }
        text += QString::fromUcs4(&code, 1);
        i += length;
    }
    return text;
}

// For messages only: the escaped bytes become the replacement character U+FFFD, so the result can
// no longer be turned back into the name.
QString SevenzipDisplayName(const QString &name)
{
    QString text = name;
    for (QChar &c : text) {
        if (c.unicode() >= 0xEF80 && c.unicode() <= 0xEFFF)
            c = QChar(0xFFFD);
    }
    return text;
}

// Splits the name after conversion to bytes, so the check sees the same bytes that reach the file
// system. Empty parts and "." are dropped, which also makes an absolute name relative: "/a//./b"
// gives a and b. Any ".." refuses the whole entry, and components is empty whenever the result is
// false.
bool SafeEntryComponents(const QString &packedName, QList<QByteArray> &components, QString &error)
{
    components.clear();
    const QByteArray bytes = SevenzipNameBytes(packedName);
    for (const QByteArray &part : bytes.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            error = QStringLiteral(
                        "The entry \"%1\" names a folder above the destination and was not written")
                        .arg(SevenzipDisplayName(packedName));
            components.clear();
            return false;
        }
        components.append(part);
    }
    if (components.isEmpty()) {
        error = QStringLiteral("The entry \"%1\" has no name to write")
                    .arg(SevenzipDisplayName(packedName));
        return false;
    }
    return true;
}

// Judges the target by its text alone, without touching the disk. For the link a/b/l the depth is
// 2, so "../../x" passes, "../../../x" does not, and "x/../y" is refused because x may itself be a
// link. The components must include the link's own name.
bool IsLinkTargetInside(const QList<QByteArray> &components, const QByteArray &target)
{
    if (target.isEmpty() || target.startsWith('/') || target.contains('\0'))
        return false;
    const int depth = int(components.size()) - 1; // folders above the link, below the destination
    int ups = 0;
    bool named = false;
    for (const QByteArray &part : target.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (named)
                return false; // a ".." after a name could climb out through a link
            ++ups;
        } else {
            named = true;
        }
    }
    return ups <= depth;
}

// Opens the first count components below rootFd and returns a descriptor the caller must close, or
// -1 with error set. With create, absent folders are made on the way. A count of 0 yields a
// duplicate of the root.
int OpenFolderBelow(
    int rootFd, const QList<QByteArray> &components, int count, bool create, QString &error)
{
    // Working on a duplicate lets the loop close each parent as it descends while rootFd stays
    // open for the caller.
    int fd = ::fcntl(rootFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        error = Platform::ErrorText(errno);
        return -1;
    }
    QByteArray shown;
    for (int i = 0; i < count; ++i) {
        const QByteArray &part = components[i];
        shown += (i ? "/" : "") + part;
        // Each step opens one component relative to the folder already held. O_NOFOLLOW guards
        // just the last component of a path, so opening the joined path at once would still follow
        // links in the middle.
        int next = ::openat(fd, part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            // EEXIST is accepted because another thread or process may have made the entry since
            // the first open; the second open still refuses a link or a file there.
            if (::mkdirat(fd, part.constData(), 0777) != 0 && errno != EEXIST) {
                error = QStringLiteral("Cannot create the folder \"%1\": %2")
                            .arg(ComponentText(shown), Platform::ErrorText(errno));
                ::close(fd);
                return -1;
            }
            next = ::openat(fd, part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            const int e = errno;
            if (e == ELOOP || e == ENOTDIR)
                error = QStringLiteral("\"%1\" is a symbolic link or not a folder: nothing is "
                                       "written through it")
                            .arg(ComponentText(shown));
            else
                error = QStringLiteral("Cannot open the folder \"%1\": %2")
                            .arg(ComponentText(shown), Platform::ErrorText(e));
            ::close(fd);
            return -1;
        }
        ::close(fd);
        fd = next;
    }
    return fd;
}

// Takes over folderFd at once, also when it fails and returns null, so the caller must not close
// it afterwards. A link needs no file yet: its target is collected in a memory stream until
// Commit.
std::unique_ptr<TSafeOutput> TSafeOutput::Create(
    int folderFd, const QByteArray &name, const QString &displayPath, bool isLink, QString &error)
{
    std::unique_ptr<TSafeOutput> output(new TSafeOutput);
    output->fFolderFd = folderFd;
    output->fName = name;
    output->fDisplayPath = displayPath;
    output->fIsLink = isLink;
    if (isLink) {
        output->fStream = std::make_unique<TJclMemoryStream>();
        return output;
    }
    output->fFile = std::make_unique<Platform::FileWriter>();
    output->fFile->UseFolder(folderFd);
    output->fFile->SetTemporaryAffixes(".zelvo-extract-", QByteArray());
    // Thousands of small files: their data reaches the disk when the system writes it back.
    output->fFile->SetDurable(false);
    // The temporary file is readable and writable by its owner alone while data arrives; Commit
    // gives it the final mode.
    if (const int created = output->fFile->Create(0600)) {
        error = QStringLiteral("Cannot create \"%1\": %2")
                    .arg(displayPath, Platform::ErrorText(created));
        return nullptr; // the destructor closes folderFd
    }
    output->fStream
        = std::make_unique<TJclFileStream>(output->fFile->Descriptor(), displayPath, false);
    return output;
}

TSafeOutput::~TSafeOutput()
{
    // Must run before the folder is closed, since removing a temporary link needs fFolderFd.
    Discard();
    if (fFolderFd >= 0)
        ::close(fFolderFd);
}

void TSafeOutput::Discard()
{
    // The stream was built on the file's descriptor, so it goes before the file. Repeated calls
    // are harmless for a link, as its temporary name is cleared after the removal.
    fStream.reset();
    if (fFile)
        fFile->Discard();
    if (!fTempName.isEmpty())
        ::unlinkat(fFolderFd, fTempName.constData(), 0);
    fTempName.clear();
}

// Finishes the output once its data is complete; call it once, since the stream is given up on the
// way. A negative mode means none is known, and linkInside matters just for a link. On false the
// final name has not been given to this output.
bool TSafeOutput::Commit(
    int mode, std::int64_t accessTimeNs, std::int64_t writeTimeNs, bool linkInside, QString &error)
{
    if (fIsLink) {
        const QByteArray target = static_cast<TJclMemoryStream *>(fStream.get())->Data();
        fStream.reset();
        if (target.isEmpty()) {
            error = QStringLiteral("The link \"%1\" was not made: its target is unknown")
                        .arg(fDisplayPath);
            return false;
        }
        if (!linkInside) {
            error = QStringLiteral(
                        "The link \"%1\" points outside the destination (\"%2\") and was not made")
                        .arg(fDisplayPath, Platform::PathText(target));
            return false;
        }
        // A new link cannot replace an existing name, so it is made under a temporary one and
        // renamed later. A taken name leads to another attempt, up to 100; any other error ends
        // the loop.
        for (int attempt = 0; attempt < 100 && fTempName.isEmpty(); ++attempt) {
            const QByteArray temp = Platform::TemporaryEntryName({}, "extract");
            if (::symlinkat(target.constData(), fFolderFd, temp.constData()) == 0)
                fTempName = temp;
            else if (errno != EEXIST)
                break;
        }
        if (fTempName.isEmpty()) {
            error = QStringLiteral("Cannot create the link \"%1\": %2")
                        .arg(fDisplayPath, Platform::ErrorText(errno));
            return false;
        }
        // Without AT_SYMLINK_NOFOLLOW the times would land on the target. The result is ignored,
        // so a link is still made when its times cannot be set.
        const timespec times[2] = {UnixNsTimeSpec(accessTimeNs), UnixNsTimeSpec(writeTimeNs)};
        ::utimensat(fFolderFd, fTempName.constData(), times, AT_SYMLINK_NOFOLLOW);
    } else {
        const int fd = fFile->Descriptor();
        // The mask 0777 drops the set-user-ID, set-group-ID and sticky bits: 04755 becomes 0755.
        // Without a mode the usual default applies, 0644 under a umask of 022.
        const mode_t bits = mode >= 0 ? mode_t(mode & 0777) : mode_t(0666 & ~CurrentUmask());
        const timespec times[2] = {UnixNsTimeSpec(accessTimeNs), UnixNsTimeSpec(writeTimeNs)};
        // Set through the descriptor before the rename, so the file appears under its final name
        // with mode and times in place. They follow the last write, which would change the write
        // time again.
        if (::fchmod(fd, bits) != 0 || ::futimens(fd, times) != 0) {
            error = QStringLiteral("Cannot set the attributes of \"%1\": %2")
                        .arg(fDisplayPath, Platform::ErrorText(errno));
            Discard();
            return false;
        }
        fStream.reset();
        if (const int failed = fFile->CommitReplacing(fName)) {
            error = QStringLiteral("Cannot write \"%1\": %2")
                        .arg(fDisplayPath, Platform::ErrorText(failed));
            Discard();
            return false;
        }
        return true;
    }
    // Reached by links alone, as the file branch has returned. The rename replaces an existing
    // file or link in one step but fails on a folder.
    if (::renameat(fFolderFd, fTempName.constData(), fFolderFd, fName.constData()) != 0) {
        error = QStringLiteral("Cannot write \"%1\": %2")
                    .arg(fDisplayPath, Platform::ErrorText(errno));
        Discard();
        return false;
    }
    // The temporary name no longer exists, so clearing it keeps the destructor from trying to
    // unlink it.
    fTempName.clear();
    return true;
}

// Call it after the folder's contents are written: a new entry would change the write time, and a
// mode without owner write permission could block it. Nothing is created here, so an absent folder
// is an error.
bool ApplyFolderAttributes(int rootFd,
                           const QList<QByteArray> &components,
                           int mode,
                           std::int64_t accessTimeNs,
                           std::int64_t writeTimeNs,
                           QString &error)
{
    const int fd = OpenFolderBelow(rootFd, components, int(components.size()), false, error);
    if (fd < 0)
        return false;
    bool ok = true;
    if (mode >= 0 && ::fchmod(fd, mode_t(mode & 0777)) != 0)
        ok = false;
    const timespec times[2] = {UnixNsTimeSpec(accessTimeNs), UnixNsTimeSpec(writeTimeNs)};
    // Times are skipped once the mode has failed, so one failure is reported.
    if (ok && ::futimens(fd, times) != 0)
        ok = false;
    if (!ok)
        error = QStringLiteral("Cannot set the attributes of the folder \"%1\": %2")
                    .arg(Platform::PathText(components.join('/')), Platform::ErrorText(errno));
    ::close(fd);
    return ok;
}

} // namespace Archives
