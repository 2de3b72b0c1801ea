#pragma once

#include "archives/library/tjclstream.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <ctime>
#include <memory>

namespace Platform {
class FileWriter;
}

// Writing archive entries to disk without letting an archive reach outside the destination, and
// without ever leaving a partial file or harming the user's file of the same name. Also used by
// the RAR storage, whose entries arrive through another library.
namespace Archives {

// A time that is not set (the entry stores none).
constexpr std::int64_t kNoFileTime = INT64_MIN;

// 7-Zip hands over names whose bytes are not UTF-8 with each such byte b as U+EF00 + b
// (U+EF80..U+EFFF). These map back to the raw bytes on disk and show as U+FFFD.
QByteArray SevenzipNameBytes(const QString &name);
// The reverse, for names read from the disk: valid UTF-8 as text, every other byte escaped, and
// so are the bytes of a character U+EF80..U+EFFF itself, so the bytes always come back exactly.
QString SevenzipNameText(QByteArrayView bytes);
QString SevenzipDisplayName(const QString &name);

// The components of an entry name below the destination: "/" separates, a leading "/" is dropped
// (as tar does), empty and "." components vanish. False with the reason in error when a ".."
// component would leave the folder it is written to, or when nothing is left.
bool SafeEntryComponents(const QString &packedName, QList<QByteArray> &components, QString &error);

// Whether a symbolic link at components (below the destination) with this target stays inside:
// relative, ".." only as leading components and never more of them than the link's depth.
bool IsLinkTargetInside(const QList<QByteArray> &components, const QByteArray &target);

// Opens the folder that components[0..count) name below rootFd, one openat with O_NOFOLLOW per
// step, so no symbolic link below the destination is ever followed; missing folders are made
// when create is set. The descriptor (to close) or -1 with the reason in error.
int OpenFolderBelow(
    int rootFd, const QList<QByteArray> &components, int count, bool create, QString &error);

// One entry's output: a temporary file in the target's folder (or, for a link entry, the target
// text in memory) that Commit puts in place of the target with one rename. Discard, or
// destruction without Commit, leaves the target untouched and no temporary file.
class TSafeOutput
{
public:
    // folderFd is taken over (closed by the object). isLink: the data is a link target.
    static std::unique_ptr<TSafeOutput> Create(int folderFd,
                                               const QByteArray &name,
                                               const QString &displayPath,
                                               bool isLink,
                                               QString &error);
    ~TSafeOutput();
    TSafeOutput(const TSafeOutput &) = delete;
    TSafeOutput &operator=(const TSafeOutput &) = delete;

    TJclStream *Stream() const { return fStream.get(); }
    bool IsLink() const { return fIsLink; }
    // mode: POSIX permission bits to apply (& 0777), or -1 for the default (0666 less the umask).
    // Times in nanoseconds since 1970 (negative before), or kNoFileTime to leave one unset. For a
    // link, linkInside says whether its target may be made (see IsLinkTargetInside).
    bool Commit(int mode,
                std::int64_t accessTimeNs,
                std::int64_t writeTimeNs,
                bool linkInside,
                QString &error);
    void Discard();

private:
    TSafeOutput() = default;
    int fFolderFd = -1;
    QByteArray fName;
    QByteArray fTempName;
    QString fDisplayPath;
    bool fIsLink = false;
    std::unique_ptr<Platform::FileWriter> fFile; // a regular file until it has its name
    std::unique_ptr<TJclStream> fStream;
};

// Sets mode and times of a folder entry below rootFd (links not followed); false with error.
bool ApplyFolderAttributes(int rootFd,
                           const QList<QByteArray> &components,
                           int mode,
                           std::int64_t accessTimeNs,
                           std::int64_t writeTimeNs,
                           QString &error);

// FILETIME (100 ns since 1601) to nanoseconds since 1970, negative before 1970; kNoFileTime for
// a zero time ("not stored").
std::int64_t FileTimeToUnixNs(std::uint64_t fileTime);
std::uint64_t UnixNsToFileTime(std::int64_t ns);
// A time for utimensat and futimens; kNoFileTime leaves the time as it is.
timespec UnixNsTimeSpec(std::int64_t ns);

} // namespace Archives
