// The extractor at the front of a self-extracting archive: finds the zip archive behind itself and
// unpacks it as its fields say (stubfields.h): into a folder, then showing the readme; or into a
// private temporary folder, then running a file from it, which is removed when that ends.
//
//   photos.run [--target DIR] [--overwrite]   unpack (DIR: there, and nothing is run)
//   photos.run --list                         list the entries
//   photos.run --help
//
// Exit status: 0 when every entry was written and checked; 1 when any failed; 2 for a wrong
// command line or a stub that holds no archive; in autorun mode, once everything was written, the
// status of the program that ran.

#include "specialops/sfxstub/stubfields.h"
#include "specialops/sfxstub/unpack.h"
#include "specialops/sfxstub/zipdirectory.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The prefix of the messages below. main points it into argv[0], which lives as long as the
// process, so nothing is copied or freed.
const char *gProgram = "sfx";

struct TCommandLine
{
    bool Help = false;
    bool List = false;
    bool Overwrite = false;
    std::string Target;
    std::string Wrong; // the argument that was not understood
};

// Scans all arguments without acting on them; a repeated --target keeps the last value, while
// Wrong keeps the first argument not understood. A "--target" without a following non-empty value,
// or a bare "--target=" (9 characters), also ends up in Wrong.
TCommandLine parse(int argc, char **argv)
{
    TCommandLine line;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h")
            line.Help = true;
        else if (argument == "--list" || argument == "-l")
            line.List = true;
        else if (argument == "--overwrite")
            line.Overwrite = true;
        else if (argument == "--target" && i + 1 < argc && argv[i + 1][0] != '\0')
            line.Target = argv[++i];
        else if (argument.rfind("--target=", 0) == 0 && argument.size() > 9)
            line.Target = argument.substr(9);
        else if (line.Wrong.empty())
            line.Wrong = argument;
    }
    return line;
}

void usage(FILE *out)
{
    std::fprintf(out,
                 "Usage: %s [--target DIR] [--overwrite] | --list | --help\n"
                 "A self-extracting zip archive.\n"
                 "  (no option)    unpack as the archive was made to: into its folder, or into a\n"
                 "                 temporary folder and run its setup file from there\n"
                 "  --target DIR   unpack into DIR (made when missing); nothing is run\n"
                 "  --overwrite    replace files that exist (never done otherwise)\n"
                 "  --list         list the entries\n"
                 "  --help         show this text\n"
                 "Exit status: 0 when every entry was unpacked and checked, 1 when any failed.\n",
                 gProgram);
}

// Makes the folder and its missing parents (the user's own choice of path: links are followed).
bool makeFolders(const std::string &path)
{
    // Each prefix that ends before a slash or at the end of the path is made in turn: "a/b/c"
    // gives "a", "a/b" and "a/b/c". Starting at 1 keeps the leading slash of an absolute path from
    // yielding an empty name.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        // EEXIST is also reported for a plain file of that name; extract finds that out when it
        // opens the path with O_DIRECTORY. Other errors leave errno for the caller's message.
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// Only name is lowered, so start and end must be given in lower case. An empty start matches any
// name, which autorun uses to test for ".sh" alone.
bool lowerStartsEnds(std::string name, const char *start, const char *end)
{
    // The parameter is unsigned char because tolower is undefined for negative values, which bytes
    // of UTF-8 names can be.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) {
        return char(std::tolower(c));
    });
    const size_t endLength = std::strlen(end);
    return name.rfind(start, 0) == 0 && name.size() >= endLength
           && name.compare(name.size() - endLength, endLength, end) == 0;
}

// Starts the program and waits for it; its exit status (128 + the signal for a killed one),
// 127 when it could not start.
int runAndWait(const std::vector<std::string> &arguments, const std::string &folder)
{
    // The pointers borrow the strings of arguments, which outlive the call. The list is complete
    // before fork, so the child needs to build nothing.
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    // Ctrl+C goes to the program; the extractor stays to clean up after it.
    struct sigaction ignore = {}, oldInt = {}, oldQuit = {};
    // Set before fork, so that there is no moment at which Ctrl+C could end the extractor while
    // the child runs. Ignored signals stay ignored across exec, hence the child puts the old
    // handling back first.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &ignore, &oldInt);
    ::sigaction(SIGQUIT, &ignore, &oldQuit);
    const pid_t child = ::fork();
    if (child == 0) {
        ::sigaction(SIGINT, &oldInt, nullptr);
        ::sigaction(SIGQUIT, &oldQuit, nullptr);
        // Only the child changes folder; the extractor's own current folder stays as it was.
        if (!folder.empty() && ::chdir(folder.c_str()) != 0)
            ::_exit(127);
        ::execvp(argv[0], argv.data());
        // Reached only when execvp failed, since it does not return otherwise. _exit then leaves
        // without flushing output buffers copied from the parent, which would print their text
        // twice.
        std::fprintf(stderr, "%s: cannot start %s: %s\n", gProgram, argv[0], std::strerror(errno));
        ::_exit(127);
    }
    int status = 0;
    if (child < 0) {
        std::fprintf(stderr, "%s: cannot start %s: %s\n", gProgram, argv[0], std::strerror(errno));
        // Laid out like the wait status of a normal exit, with the code in the second byte, so the
        // decoding below yields 127.
        status = 127 << 8;
    } else {
        // A signal handled during the wait interrupts it without the child having ended, so the
        // wait is repeated.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    // WEXITSTATUS means something only for a normal exit, so a killed program is dealt with first:
    // SIGTERM (15) gives 143.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// A variable that is set but empty counts as no display.
bool hasDisplay()
{
    const char *x = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// Prints the file to the standard output.
void printFile(int folder, const std::string &name)
{
    // The name is looked up relative to the open folder, and a symbolic link in its last part is
    // refused rather than followed.
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    char buffer[65536];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        if (std::fwrite(buffer, 1, size_t(n), stdout) != size_t(n))
            break;
    ::close(fd);
    std::fflush(stdout);
}

// With a null buffer realpath allocates the result, which is freed here. When it fails the path is
// returned as given, and free accepts the null pointer.
std::string absoluteFolder(const std::string &folder)
{
    char *resolved = ::realpath(folder.c_str(), nullptr);
    const std::string path = resolved ? resolved : folder;
    std::free(resolved);
    return path;
}

// The first readme text file at the top of the archive ("readme*.txt", letter case ignored).
const sfxzip::TEntry *readmeOf(const sfxzip::TArchive &archive)
{
    // A slash means the entry lies in a folder or is written with a leading "./", so it is passed
    // over. The result points into archive.Entries and is valid only as long as that is unchanged.
    for (const sfxzip::TEntry &entry : archive.Entries)
        if (entry.Name.find('/') == std::string::npos
            && lowerStartsEnds(entry.Name, "readme", ".txt"))
            return &entry;
    return nullptr;
}

// Whether the folder's volume holds what the archive unpacks to; a bomb that claims more is
// refused before anything is written.
bool roomFor(int folder, const sfxzip::TArchive &archive)
{
    uint64_t needed = 0;
    // The sum stops at UINT64_MAX instead of wrapping round to a small number: with 10 left to the
    // maximum, an entry of 50 adds just 10.
    for (const sfxzip::TEntry &entry : archive.Entries)
        needed += std::min<uint64_t>(entry.Size, UINT64_MAX - needed);
    struct statvfs volume = {};
    // When the free space cannot be determined, unpacking goes ahead.
    if (::fstatvfs(folder, &volume) != 0)
        return true;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 100 blocks of 4096
    // are 409600 bytes. Widening first keeps the product in 64 bits.
    const uint64_t available = uint64_t(volume.f_bavail) * volume.f_frsize;
    if (needed <= available)
        return true;
    std::fprintf(stderr,
                 "%s: the archive unpacks to %llu bytes, but only %llu bytes are free there: "
                 "nothing unpacked\n",
                 gProgram,
                 (unsigned long long)needed,
                 (unsigned long long)available);
    return false;
}

// Unpacks into the open folder; true when every entry was written and checked.
bool unpackInto(int archiveFd,
                const sfxzip::TArchive &archive,
                int folder,
                const std::string &shown,
                bool overwrite)
{
    if (!roomFor(folder, archive))
        return false;
    // With too little room this point is not reached, so no summary is printed; otherwise the
    // summary appears even when entries failed.
    const sfxunpack::TResult result
        = sfxunpack::UnpackAll(archiveFd, archive, folder, overwrite, gProgram);
    std::printf("%llu files unpacked into %s",
                (unsigned long long)result.Files,
                sfxunpack::Printable(shown).c_str());
    if (result.Failed)
        std::printf("; %llu entries failed", (unsigned long long)result.Failed);
    std::printf("\n");
    std::fflush(stdout);
    return result.Failed == 0;
}

// Unpacks into target, or into the current folder when it is empty, and shows the readme if asked
// to. The exit status depends on the unpacking alone, not on whether the readme could be shown.
int extract(int archiveFd,
            const sfxzip::TArchive &archive,
            const std::string &target,
            bool overwrite,
            bool readme)
{
    const std::string folderPath = target.empty() ? std::string(".") : target;
    if (!makeFolders(folderPath)) {
        std::fprintf(stderr,
                     "%s: cannot make the folder %s: %s\n",
                     gProgram,
                     sfxunpack::Printable(folderPath).c_str(),
                     std::strerror(errno));
        return 1;
    }
    // Unpacking and the readme check work through this descriptor; O_CLOEXEC keeps it from being
    // passed on to xdg-open.
    const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        std::fprintf(stderr,
                     "%s: cannot open the folder %s: %s\n",
                     gProgram,
                     sfxunpack::Printable(folderPath).c_str(),
                     std::strerror(errno));
        return 1;
    }
    const std::string shown = absoluteFolder(folderPath);
    const bool complete = unpackInto(archiveFd, archive, folder, shown, overwrite);
    // This is done even after an incomplete unpacking, so the file's presence has to be checked
    // first.
    if (const sfxzip::TEntry *entry = readme ? readmeOf(archive) : nullptr) {
        struct stat st = {};
        // Links are not followed here, so only a regular file counts as the readme; a missing one
        // is passed over silently.
        if (::fstatat(folder, entry->Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(st.st_mode)) {
            if (hasDisplay())
                runAndWait({"xdg-open", shown + '/' + entry->Name}, std::string());
            else
                printFile(folder, entry->Name);
        }
    }
    ::close(folder);
    return complete ? 0 : 1;
}

// Asks on the terminal whether to run the file; false without a terminal.
bool askToRun(const std::string &file, const std::string &folder)
{
    if (!::isatty(STDIN_FILENO)) {
        std::printf("No terminal to ask whether to run %s: nothing was run. The files are in %s\n",
                    sfxunpack::Printable(file).c_str(),
                    folder.c_str());
        return false;
    }
    std::printf("Run %s now? [y/N] ", sfxunpack::Printable(file).c_str());
    std::fflush(stdout);
    // Only the first character decides, so "yes" is accepted as well as "y"; an empty line or the
    // end of input means no.
    char answer[16] = {};
    if (!std::fgets(answer, sizeof answer, stdin) || (answer[0] != 'y' && answer[0] != 'Y')) {
        std::printf("Nothing was run. The files are in %s\n", folder.c_str());
        return false;
    }
    return true;
}

// Unpacks into a fresh folder, finds the file, asks if required, runs it and returns its status.
// The folder is removed after a failed unpacking or a direct run, but kept when the file is not
// found, the user declines or xdg-open was used, since the user may still want the files.
int autorun(int archiveFd, const sfxzip::TArchive &archive, const std::string &file, bool ask)
{
    const char *base = std::getenv("TMPDIR");
    // A relative TMPDIR is not used: the child changes into the folder before exec, and a relative
    // path to the program would no longer lead there.
    std::string folderPath = (base && base[0] == '/') ? base : "/tmp";
    folderPath += "/sfx-XXXXXX";
    // mkdtemp replaces the six X in the string itself, so folderPath holds the real name from here
    // on.
    if (!::mkdtemp(folderPath.data())) {
        std::fprintf(
            stderr, "%s: cannot make a temporary folder: %s\n", gProgram, std::strerror(errno));
        return 1;
    }
    const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Splits the path into parent and last name, as RemoveTree takes an open parent and a name:
    // "/tmp/sfx-a1B2c3" has its last slash at 4, giving "/tmp" and "sfx-a1B2c3".
    const auto removeFolder = [&folderPath] {
        const size_t slash = folderPath.rfind('/');
        const std::string parent = folderPath.substr(0, slash ? slash : 1);
        const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parentFd < 0 || !sfxunpack::RemoveTree(parentFd, folderPath.c_str() + slash + 1))
            std::fprintf(
                stderr, "%s: %s was not removed completely\n", gProgram, folderPath.c_str());
        if (parentFd >= 0)
            ::close(parentFd);
    };
    if (folder < 0) {
        std::fprintf(
            stderr, "%s: cannot open %s: %s\n", gProgram, folderPath.c_str(), std::strerror(errno));
        removeFolder();
        return 1;
    }
    const bool complete = unpackInto(archiveFd, archive, folder, folderPath, false);
    ::close(folder);
    if (!complete) {
        std::fprintf(stderr,
                     "%s: nothing was run, since the archive was not unpacked completely\n",
                     gProgram);
        removeFolder();
        return 1;
    }
    // The comparison is exact, letter case included; "setup.sh" also finds an entry stored as
    // "./setup.sh".
    const auto found = std::find_if(
        archive.Entries.begin(), archive.Entries.end(), [&file](const sfxzip::TEntry &entry) {
            return entry.Name == file || entry.Name == "./" + file;
        });
    // The test against end() must come before found is dereferenced.
    if (file.empty() || found == archive.Entries.end() || found->IsDirectory()) {
        std::fprintf(stderr,
                     "%s: the archive holds no file %s to run; the files are in %s\n",
                     gProgram,
                     sfxunpack::Printable(file).c_str(),
                     folderPath.c_str());
        return 1;
    }
    // Declining is not an error: the status is 0, and the files stay where the message says.
    if (ask && !askToRun(file, folderPath))
        return 0;
    const std::string path = folderPath + '/' + file;
    std::vector<std::string> command;
    bool keep = false;
    // The owner's execute bit has precedence, so a script that carries it is started directly; a
    // ".sh" file without it is handed to the shell, which needs only to read it.
    if (found->UnixMode() & S_IXUSR)
        command = {path};
    else if (lowerStartsEnds(file, "", ".sh"))
        command = {"/bin/sh", path};
    else {
        // The program that opens it may read it long after xdg-open has returned.
        command = {"xdg-open", path};
        keep = true;
    }
    const int status = runAndWait(command, folderPath);
    if (keep)
        std::printf("The files stay in %s\n", folderPath.c_str());
    else
        removeFolder();
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    // argv may be empty, in which case the default name stays. "/opt/photos.run" becomes
    // "photos.run".
    if (argc > 0 && argv[0]) {
        const char *slash = std::strrchr(argv[0], '/');
        gProgram = slash ? slash + 1 : argv[0];
    }
    const TCommandLine line = parse(argc, argv);
    // Checked before Help, so a wrong argument gives status 2 even next to --help.
    if (!line.Wrong.empty()) {
        std::fprintf(stderr, "%s: unknown argument %s\n", gProgram, line.Wrong.c_str());
        usage(stderr);
        return 2;
    }
    if (line.Help) {
        usage(stdout);
        return 0;
    }
    if (const std::string about = stubfields::About(); !about.empty())
        std::printf("%s\n\n", about.c_str());
    // Standard output may be buffered when it is not a terminal; flushing puts the text ahead of
    // later error messages and of what a started program prints.
    std::fflush(stdout);
    if (!stubfields::Patched()) {
        std::fprintf(stderr,
                     "%s: this is the extractor of self-extracting archives; it holds no archive\n",
                     gProgram);
        return 2;
    }
    // Opens the running executable itself, however it was named or found through PATH; the archive
    // is behind the stub in that same file.
    const int archiveFd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    struct stat st = {};
    if (archiveFd < 0 || ::fstat(archiveFd, &st) != 0) {
        std::fprintf(stderr, "%s: cannot read itself: %s\n", gProgram, std::strerror(errno));
        return 1;
    }
    sfxzip::TArchive archive;
    // An empty string means success; otherwise it is the message to show.
    if (const std::string why = sfxzip::ReadDirectory(archiveFd, uint64_t(st.st_size), archive);
        !why.empty()) {
        std::fprintf(stderr, "%s: %s\n", gProgram, why.c_str());
        return 1;
    }
    // Comes before the target is looked at, so --list together with --target only lists.
    if (line.List) {
        for (const sfxzip::TEntry &entry : archive.Entries)
            std::printf("%12llu  %s\n",
                        (unsigned long long)entry.Size,
                        sfxunpack::Printable(entry.Name).c_str());
        std::printf("%zu entries\n", archive.Entries.size());
        return 0;
    }
    // The first two characters are the mode and the rest its argument: "&@setup.sh" gives "&@" and
    // "setup.sh", "%%photos" gives "%%" and "photos". The length test keeps substr(2) from
    // throwing on an action shorter than two characters.
    const std::string action = stubfields::Action();
    const std::string argument = action.size() > 2 ? action.substr(2) : std::string();
    const std::string mode = action.substr(0, 2);
    // Tested before the mode, so that a folder named by the user prevents autorun; the readme is
    // not shown either.
    if (!line.Target.empty())
        return extract(archiveFd, archive, line.Target, line.Overwrite, false);
    if (mode == "&@" || mode == "@@")
        return autorun(archiveFd, archive, argument, mode == "@@");
    // Takes any mode other than the two autorun ones. An empty action therefore unpacks into the
    // current folder without showing a readme.
    return extract(archiveFd, archive, argument, line.Overwrite, mode == "%$");
}
