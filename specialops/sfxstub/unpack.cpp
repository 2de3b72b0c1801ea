/*
 * Extracts archive entries one after another below an already open target folder and can delete a
 * tree again. UnpackAll builds one TUnpacker and calls Run, which asks CheckEntry about an entry,
 * splits its name into parts and passes it to unpackFolder or unpackFile. Both reach their folder
 * through openFolder, whose cached descriptor is shared state between entries. File data goes from
 * the archive through copyData into a temporary file that giveName renames at the end. Folder
 * modes are collected on the way and applied after the last entry.
 */
#include "specialops/sfxstub/unpack.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zlib.h>

namespace sfxunpack {

namespace {

// The size of one read from the archive and of one write.
constexpr size_t kChunk = 256 * 1024;

// Loops because write may take only part of the data. On false, errno is set, so callers can put
// strerror in their message.
bool writeAll(int fd, const unsigned char *data, size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that takes nothing sets no errno of its own; EIO stands in, so that the caller
        // doesn't report a stale error.
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        length -= size_t(n);
    }
    return true;
}

// The parts of a stored name: "", "." and the slashes between them dropped.
std::vector<std::string> partsOf(const std::string &name)
{
    // "a//./b/" gives "a" and "b", and "./" gives no parts at all. A ".." would be kept, so
    // CheckEntry has to refuse it before this runs. Only "/" separates here: a backslash stays
    // part of a name.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t stop = name.find('/', start);
        if (stop == std::string::npos)
            stop = name.size();
        if (stop > start && name.compare(start, stop - start, ".") != 0)
            parts.push_back(name.substr(start, stop - start));
        start = stop + 1;
    }
    return parts;
}

// The modification time the entry records: its extended timestamp (UTC), else its DOS date and
// time, which are local.
time_t modifiedOf(const sfxzip::TEntry &entry)
{
    // A negative stamp, whether absent or before 1970, falls through to the DOS fields.
    if (entry.ModifiedUtc >= 0)
        return time_t(entry.ModifiedUtc);
    struct tm local = {};
    // DOS years count from 1980 and tm_year from 1900, hence the 80; DOS months start at 1 and
    // tm_mon at 0.
    local.tm_year = ((entry.DosDate >> 9) & 0x7f) + 80;
    local.tm_mon = ((entry.DosDate >> 5) & 0x0f) - 1;
    local.tm_mday = entry.DosDate & 0x1f;
    // The time packs hours, minutes and two-second steps: 0x6b3d gives 13, 25 and 29, so 13:25:58.
    local.tm_hour = (entry.DosTime >> 11) & 0x1f;
    local.tm_min = (entry.DosTime >> 5) & 0x3f;
    local.tm_sec = (entry.DosTime & 0x1f) * 2;
    // Lets mktime work out whether daylight saving time applied at that local time.
    local.tm_isdst = -1;
    return ::mktime(&local);
}

// The state of one extraction run. It borrows both descriptors, the archive and the program name,
// which must outlive it; the one descriptor it owns between entries is the cached folder.
class TUnpacker
{
public:
    TUnpacker(int archiveFd,
              const sfxzip::TArchive &archive,
              int targetFd,
              bool overwrite,
              const char *program)
        : fArchiveFd(archiveFd)
        , fArchive(archive)
        , fTargetFd(targetFd)
        , fOverwrite(overwrite)
        , fProgram(program)
        , fInput(kChunk)
        , fOutput(kChunk)
    {
        // umask can only be read by setting it, so it is put back at once. The mask belongs to the
        // whole process: a file created by another thread between the two calls would get a mask
        // of 0.
        fUmask = ::umask(0);
        ::umask(fUmask);
    }
    ~TUnpacker() { closeCached(); }
    TUnpacker(const TUnpacker &) = delete;
    TUnpacker &operator=(const TUnpacker &) = delete;

    TResult Run()
    {
        for (const sfxzip::TEntry &entry : fArchive.Entries) {
            // The check comes before the name is split or touches the file system; the later steps
            // rely on there being no ".." part, no NUL byte and no method but 0 and 8.
            const sfxzip::TProblem problem = sfxzip::CheckEntry(entry);
            if (problem != sfxzip::TProblem::None) {
                fail(entry, sfxzip::ProblemText(problem));
                continue;
            }
            const std::vector<std::string> parts = partsOf(entry.Name);
            // A name such as "." has no parts left and stands for the target itself. It must not
            // reach unpackFile, which takes the last part as the file's name.
            if (entry.IsDirectory() || parts.empty())
                unpackFolder(entry, parts);
            else
                unpackFile(entry, parts);
        }
        // Folders get their own modes last, the deepest first: one without write permission would
        // have kept its files out, one without search permission its subfolders.
        std::stable_sort(
            fFolderModes.begin(), fFolderModes.end(), [](const auto &a, const auto &b) {
                // The number of parts is the depth. The sort is stable, so for a folder listed
                // twice the later entry's mode is set last and wins.
                return a.first.size() > b.first.size();
            });
        for (const auto &[parts, mode] : fFolderModes) {
            // The descriptor belongs to the cache and must not be closed here. A mode that can't
            // be set is reported but doesn't count as a failed entry.
            const int folder = openFolder(parts, parts.size());
            if (folder >= 0 && ::fchmod(folder, mode) != 0)
                std::fprintf(stderr,
                             "%s: %s: mode not set: %s\n",
                             fProgram,
                             Printable(join(parts, parts.size())).c_str(),
                             std::strerror(errno));
        }
        return fResult;
    }

private:
    static std::string join(const std::vector<std::string> &parts, size_t count)
    {
        std::string path;
        for (size_t i = 0; i < count; ++i)
            path += (i ? "/" : "") + parts[i];
        return path;
    }

    // Counts the entry as failed and reports it. Called once per entry at most, with a return or
    // continue right after, so Failed counts entries and not messages.
    void fail(const sfxzip::TEntry &entry, const std::string &why)
    {
        ++fResult.Failed;
        std::fprintf(stderr, "%s: %s: %s\n", fProgram, Printable(entry.Name).c_str(), why.c_str());
    }

    // Also called when nothing is cached. fTargetFd never becomes the cached descriptor, so the
    // caller's folder stays open.
    void closeCached()
    {
        if (fCachedFd >= 0)
            ::close(fCachedFd);
        fCachedFd = -1;
        fCachedPath.clear();
    }

    // The folder of the first count parts below the target, made where missing and opened
    // without following a link: -1 with errno. The last folder is kept open for the next entry.
    int openFolder(const std::vector<std::string> &parts, size_t count)
    {
        // The target itself, for entries at the top level; it is returned without touching the
        // cache.
        if (count == 0)
            return fTargetFd;
        const std::string path = join(parts, count);
        // Entries of one folder usually follow each other in an archive, which saves walking the
        // path again for each file. Callers may use the descriptor until the next openFolder call
        // and must not close it.
        if (fCachedFd >= 0 && path == fCachedPath)
            return fCachedFd;
        closeCached();
        int folder = fTargetFd;
        for (size_t i = 0; i < count; ++i) {
            const char *name = parts[i].c_str();
            // EEXIST is no error yet: a folder, a file or a link may stand there, and the openat
            // below tells them apart.
            if (::mkdirat(folder, name, 0777 & ~fUmask) != 0 && errno != EEXIST) {
                // close may change errno, so the value is saved and put back for folderError.
                const int error = errno;
                if (folder != fTargetFd)
                    ::close(folder);
                errno = error;
                return -1;
            }
            // O_NOFOLLOW guards only the last part of a path. Opening one part at a time, relative
            // to the folder before it, extends that to the whole path.
            const int next
                = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // Saved before fstatat and close, which may both overwrite errno.
            int error = errno;
            // With O_DIRECTORY a link answers ENOTDIR, as a file would.
            struct stat st = {};
            if (next < 0 && error == ENOTDIR
                && ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                error = ELOOP;
            // The parent is no longer needed whether or not the open succeeded; the target is
            // spared because the caller owns it.
            if (folder != fTargetFd)
                ::close(folder);
            if (next < 0) {
                errno = error;
                return -1;
            }
            folder = next;
        }
        fCachedFd = folder;
        fCachedPath = path;
        return folder;
    }

    // Relies on openFolder turning ENOTDIR into ELOOP for a link, so that a link and a plain file
    // get different messages.
    static std::string folderError(int error)
    {
        if (error == ELOOP)
            return "its folder is reached through a symbolic link: not unpacked";
        if (error == ENOTDIR)
            return "a file stands where its folder goes";
        return std::string("cannot make its folder: ") + std::strerror(error);
    }

    void unpackFolder(const sfxzip::TEntry &entry, const std::vector<std::string> &parts)
    {
        if (openFolder(parts, parts.size()) < 0) {
            fail(entry, folderError(errno));
            return;
        }
        ++fResult.Folders;
        // Only noted here; Run sets it at the end. A mode of 0 means the archive recorded none,
        // and without parts the folder is the target, whose mode is left alone. The mask drops the
        // set-user-ID, set-group-ID and sticky bits.
        if (const uint32_t mode = entry.UnixMode(); mode != 0 && !parts.empty())
            fFolderModes.emplace_back(parts, mode & 0777);
    }

    void unpackFile(const sfxzip::TEntry &entry, const std::vector<std::string> &parts)
    {
        // The last part is the file's name; Run made sure there is one, so the subtraction can't
        // wrap.
        const int folder = openFolder(parts, parts.size() - 1);
        if (folder < 0) {
            fail(entry, folderError(errno));
            return;
        }
        const char *name = parts.back().c_str();
        struct stat existing = {};
        // Looks at the name itself, not at what a link points to. This early look spares the work
        // of unpacking and gives a clear message; giveName enforces the no-replace rule again when
        // the file is finished. A name that occurs twice in the archive fails here the second
        // time, unless overwriting.
        if (::fstatat(folder, name, &existing, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!fOverwrite) {
                fail(entry, "exists: not replaced (--overwrite replaces it)");
                return;
            }
            if (S_ISDIR(existing.st_mode)) {
                fail(entry, "a folder of its name exists: not replaced");
                return;
            }
        }
        // Found before any file is created, so a bad local header leaves nothing to clean up.
        uint64_t dataOffset = 0;
        if (std::string why = sfxzip::DataOffset(fArchiveFd, fArchive, entry, dataOffset);
            !why.empty()) {
            fail(entry, why);
            return;
        }
        std::string temporary;
        int output = -1;
        // A leftover file of the same name answers EEXIST, and the next counter value is tried;
        // any other error would only repeat, so it ends the loop. The file lies in its final
        // folder, so the rename stays within one file system.
        for (int attempt = 0; output < 0 && attempt < 100; ++attempt) {
            temporary
                = ".sfx-" + std::to_string(::getpid()) + '-' + std::to_string(++fCounter) + ".part";
            output = ::openat(folder,
                              temporary.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0600);
            if (output < 0 && errno != EEXIST)
                break;
        }
        if (output < 0) {
            fail(entry, std::string("cannot create it: ") + std::strerror(errno));
            return;
        }
        // From here to the close nothing returns early: why carries the first failure, later steps
        // are skipped, and the descriptor is closed once in every case.
        std::string why = copyData(entry, dataOffset, output);
        const uint32_t unixMode = entry.UnixMode();
        // fchmod ignores the umask, so it is applied by hand when the archive has no Unix mode:
        // 0666 with a umask of 022 gives 0644. A recorded 0100755 becomes 0755, without the umask.
        const mode_t mode = unixMode != 0 ? mode_t(unixMode & 0777) : mode_t(0666 & ~fUmask);
        if (why.empty() && ::fchmod(output, mode) != 0)
            why = std::string("cannot set its mode: ") + std::strerror(errno);
        if (why.empty()) {
            // Set after the last write, which would otherwise change the time again. The result is
            // ignored: a file with the wrong time still counts as unpacked.
            const struct timespec times[2] = {{modifiedOf(entry), 0}, {modifiedOf(entry), 0}};
            ::futimens(output, times);
        }
        // A network volume reports a failed write as late as this.
        if (::close(output) != 0 && why.empty())
            why = std::string("cannot write it: ") + std::strerror(errno);
        if (why.empty() && !giveName(folder, temporary, name))
            why = std::string("cannot give it its name: ") + std::strerror(errno);
        // The temporary file still exists under its own name on each path that leads here, so it
        // is removed and the entry leaves no partial file.
        if (!why.empty()) {
            ::unlinkat(folder, temporary.c_str(), 0);
            fail(entry, why);
            return;
        }
        ++fResult.Files;
    }

    // The finished file takes its name: in place of what is there only when overwriting.
    bool giveName(int folder, const std::string &temporary, const char *name)
    {
        // renameat swaps the name in one step, so the old file stays until the new one is
        // complete. A link of that name is itself replaced; its target isn't touched.
        if (fOverwrite)
            return ::renameat(folder, temporary.c_str(), folder, name) == 0;
        // The kernel refuses with EEXIST if the name was taken since unpackFile looked.
        if (::renameat2(folder, temporary.c_str(), folder, name, RENAME_NOREPLACE) == 0)
            return true;
        // EINVAL and ENOSYS mean that the file system or the kernel doesn't know the flag; other
        // errors, EEXIST among them, are real answers.
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        // A file system without the no-replace rename: a hard link never replaces either.
        if (::linkat(folder, temporary.c_str(), folder, name, 0) != 0)
            return false;
        ::unlinkat(folder, temporary.c_str(), 0);
        return true;
    }

    // Writes the entry's data to output, checking its size and CRC-32; an empty text, or why not.
    std::string copyData(const sfxzip::TEntry &entry, uint64_t offset, int output)
    {
        uint64_t remaining = entry.CompressedSize;
        uint64_t written = 0;
        uLong crc = ::crc32(0L, Z_NULL, 0);
        // Each block passes through here before it is written. As written never exceeds
        // entry.Size, the subtraction can't wrap, and a small entry that inflates without end
        // stops at its recorded size.
        const auto emit = [&](const unsigned char *data, size_t length) -> std::string {
            if (length > entry.Size - written)
                return "it holds more data than recorded: damaged";
            crc = ::crc32_z(crc, data, length);
            written += length;
            if (!writeAll(output, data, length))
                return std::string("cannot write it: ") + std::strerror(errno);
            return {};
        };
        // Takes the next chunk of at most kChunk bytes and moves offset and remaining on: 600,000
        // bytes come as 262,144, 262,144 and 75,712.
        const auto readChunk = [&](size_t &length) -> std::string {
            length = size_t(std::min<uint64_t>(remaining, fInput.size()));
            if (!sfxzip::ReadAt(fArchiveFd, offset, fInput.data(), length))
                return std::string("cannot read it from the archive: ")
                       + (errno == ENODATA ? "the archive is truncated" : std::strerror(errno));
            offset += length;
            remaining -= length;
            return {};
        };
        if (entry.Method == 0) {
            if (entry.CompressedSize != entry.Size)
                return "its stored size differs from its size: damaged";
            while (remaining > 0) {
                size_t length = 0;
                if (std::string why = readChunk(length); !why.empty())
                    return why;
                if (std::string why = emit(fInput.data(), length); !why.empty())
                    return why;
            }
        } else {
            z_stream stream = {};
            // Negative window bits select raw deflate, as zip stores it, without zlib's header and
            // checksum.
            if (::inflateInit2(&stream, -MAX_WBITS) != Z_OK)
                return "cannot start decompressing it";
            int status = Z_OK;
            std::string why;
            // Errors inside the loop set why and leave it instead of returning, so that inflateEnd
            // always frees the stream's memory.
            while (status != Z_STREAM_END && why.empty()) {
                // next_in points into fInput, so a new chunk may be read only after inflate has
                // used up the last one.
                if (stream.avail_in == 0) {
                    if (remaining == 0) {
                        why = "its data ends too early: damaged or truncated";
                        break;
                    }
                    size_t length = 0;
                    if (!(why = readChunk(length)).empty())
                        break;
                    stream.next_in = fInput.data();
                    stream.avail_in = uInt(length);
                }
                stream.next_out = fOutput.data();
                stream.avail_out = uInt(fOutput.size());
                status = ::inflate(&stream, Z_NO_FLUSH);
                if (status != Z_OK && status != Z_STREAM_END) {
                    why = "its compressed data is damaged";
                    break;
                }
                why = emit(fOutput.data(), fOutput.size() - stream.avail_out);
            }
            ::inflateEnd(&stream);
            if (!why.empty())
                return why;
        }
        // emit already refused anything longer, so a difference can only mean too little data.
        if (written != entry.Size)
            return "it is shorter than recorded: damaged or truncated";
        if (uint32_t(crc) != entry.Crc)
            return "its CRC-32 does not match: damaged";
        return {};
    }

    const int fArchiveFd;
    const sfxzip::TArchive &fArchive;
    const int fTargetFd;
    const bool fOverwrite;
    const char *fProgram;
    // Applied by hand wherever a mode is chosen for an entry without one.
    mode_t fUmask = 022;
    std::vector<unsigned char> fInput;
    std::vector<unsigned char> fOutput;
    std::string fCachedPath;
    int fCachedFd = -1;
    // Never reset during a run, so the temporary names of two entries differ.
    unsigned fCounter = 0;
    std::vector<std::pair<std::vector<std::string>, mode_t>> fFolderModes;
    TResult fResult;
};

} // namespace

// The descriptors stay open and remain the caller's.
TResult UnpackAll(int archiveFd,
                  const sfxzip::TArchive &archive,
                  int targetFd,
                  bool overwrite,
                  const char *program)
{
    TUnpacker unpacker(archiveFd, archive, targetFd, overwrite, program);
    return unpacker.Run();
}

bool RemoveTree(int parentFd, const char *name)
{
    struct stat st = {};
    // A name that doesn't exist counts as removed, so a repeated call succeeds.
    if (::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    // Unlinks files and also links, which fstatat reported as links and not as what they point to.
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(parentFd, name, 0) == 0;
    const int folder = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return false;
    // A folder that the archive made read-only still goes.
    ::fchmod(folder, 0700);
    // On success the listing owns the descriptor, and closedir closes it; only on failure must it
    // be closed here.
    DIR *listing = ::fdopendir(folder);
    if (!listing) {
        ::close(folder);
        return false;
    }
    bool removed = true;
    // The names are gathered first, because what readdir returns while entries are being removed
    // is unspecified.
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    // The recursive call stands left of &&, so the remaining children are still removed after one
    // has failed. One descriptor stays open for each level of nesting.
    for (const std::string &child : names)
        removed = RemoveTree(::dirfd(listing), child.c_str()) && removed;
    ::closedir(listing);
    return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0 && removed;
}

std::string Printable(const std::string &name)
{
    std::string shown = name;
    // The cast matters where char is signed: bytes from 0x80 up would be negative, count as below
    // 0x20, and turn UTF-8 letters into question marks.
    for (char &c : shown)
        if ((unsigned char)c < 0x20 || c == 0x7f)
            c = '?';
    return shown;
}

} // namespace sfxunpack
