/*
 * Burns file trees and ready-made images, erases media and makes ISO image files through libisofs,
 * libisoburn and libburn. Execute, WriteISO and Erase take the drive with grabSelectedDrive, start
 * a job on a library thread and stay in followDrive until the drive is idle; CreateISO needs no
 * drive and pulls the image stream itself. Execute and CreateISO share addEntries, which uses
 * folderOf and importedTwin to merge the burner's file list into the image tree. Library messages
 * are drained by flushMessages, which also latches fSourceFailed, so that a source lost midway is
 * still known at the end of a burn.
 */
#include "audio/burner/burnerjob.h"

#include "audio/burner/burnerlibs.h"
#include "platform/filewriter.h"
#include "platform/rawfiles.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// ISO 9660 level 2 keeps a file in one extent: below 4 GiB.
constexpr qint64 kLargestFile = (qint64(1) << 32) - 1;
// libisofs' long Joliet names.
constexpr int kJolietNameLength = 103;
// The pause between two looks at the drive in followDrive, so a cancel or a failed source takes
// effect up to about this much later.
constexpr auto kReportInterval = std::chrono::milliseconds(100);
// CreateISO reports at most once per MiB.
constexpr qint64 kReportBytes = 1 << 20;

// The words are matched with their spaces and colon, so a file merely named FATAL does not count.
// Lines of lower severity, such as WARNING or NOTE, give false.
bool isFailure(const QString &line)
{
    // The library lines carry their severity after the library's name.
    static const char *const severe[]
        = {" SORRY: ", " MISHAP: ", " FAILURE: ", " FATAL: ", " ABORT: "};
    for (const char *word : severe) {
        if (line.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

// A status without a phase of its own keeps the last one, so followDrive, which logs changes only,
// stays quiet about it.
TBurnerProgressType progressTypeOf(burn::burn_drive_status status, TBurnerProgressType last)
{
    switch (status) {
    case burn::BURN_DRIVE_SPAWNING:
    case burn::BURN_DRIVE_GRABBING:
        return bptValidatingMedia;
    case burn::BURN_DRIVE_FORMATTING:
    case burn::BURN_DRIVE_ERASING:
        return bptFormatingMedia;
    case burn::BURN_DRIVE_WRITING:
    case burn::BURN_DRIVE_WRITING_LEADIN:
    case burn::BURN_DRIVE_WRITING_LEADOUT:
    case burn::BURN_DRIVE_WRITING_PREGAP:
        return bptWritingData;
    case burn::BURN_DRIVE_CLOSING_TRACK:
    case burn::BURN_DRIVE_CLOSING_SESSION:
        return bptFinalization;
    default:
        return last;
    }
}

// A notice only: the callers log it after the entry was added and go on.
QString nameTooLongLine(const QString &name)
{
    return QStringLiteral("Name \"%1\" is longer than %2 characters: the Joliet name is cut")
        .arg(name)
        .arg(kJolietNameLength);
}

} // namespace

// The drive is let go before the flush, so that messages queued by the release still reach the
// log. The burner must therefore outlive the job.
TBurnerJob::~TBurnerJob()
{
    fDrive.reset();
    flushMessages();
}

// The answer concerns the lines taken by this call alone, while fSourceFailed keeps a failure for
// the rest of the job. Taken lines are gone from the queue, so without that flag a failure drained
// by one call would be lost to later checks.
bool TBurnerJob::flushMessages()
{
    bool failed = false;
    for (const QString &line : TBurnerService::Instance().TakeMessages()) {
        fBurner.Log(line);
        // A file or folder the image could not hold: the write goes on without it.
        if (line.startsWith(QLatin1String("libisofs "))
            && line.contains(QLatin1String("can't be added")))
            fBurner.fLeftOut = true;
        // The queue is shared by every job: a source of this job's, named by libisofs.
        if (line.startsWith(QLatin1String("libisofs ")) && isFailure(line)) {
            // The disk path is looked for with its quotes, so a line about "/a/bc" does not count
            // against the source "/a/b".
            for (const auto &entry : fBurner.Files()) {
                if (line.contains(QLatin1Char('"') + entry.first + QLatin1Char('"')))
                    failed = true;
            }
        }
    }
    fSourceFailed = fSourceFailed || failed;
    return failed;
}

// Must succeed before anything uses fDrive. Every way out with false has logged its reason, so the
// callers just return.
bool TBurnerJob::grabSelectedDrive()
{
    if (!fBurner.HasSelectedDrive()) {
        fBurner.Log(QStringLiteral("No drive is selected"));
        return false;
    }
    const TBurnerDrive &drive = fBurner.SelectedDrive();
    if (!drive.Writer()) {
        fBurner.Log(
            QStringLiteral("Selected CD drive \"%1\" is not a recorder...").arg(drive.Name()));
        return false;
    }
    // A file posing as a disc that cannot be written: said in the system's words before the
    // library's write fails half-started.
    if (drive.ID().startsWith(QLatin1String("stdio:"))) {
        // A trial opening without O_CREAT or O_TRUNC: it creates nothing and leaves an existing
        // image's bytes alone. errno is looked at straight after it, before another call can
        // change it.
        const QByteArray file = Platform::PathBytes(drive.Drive());
        int error = 0;
        const int fd = ::open(file.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) {
            ::close(fd);
        } else if (errno == ENOENT) {
            QByteArray folder;
            QByteArray name;
            Platform::SplitPathBytes(file, folder, name);
            // A file that does not exist yet is fine when its folder can be written and entered.
            // If the folder is missing too, access fails and its errno becomes the reason. An
            // empty folder part means the current folder.
            if (::access(folder.isEmpty() ? "." : folder.constData(), W_OK | X_OK) != 0)
                error = errno;
        } else {
            error = errno;
        }
        if (error != 0) {
            fBurner.Log(QStringLiteral("Drive \"%1\" cannot be written: %2")
                            .arg(drive.Drive(), Platform::ErrorText(error)));
            return false;
        }
    }
    QString why;
    fDrive = TBurnerService::Instance().Grab(drive.ID(), why);
    if (!fDrive) {
        fBurner.Log(why);
        return false;
    }
    fBurner.Log(QStringLiteral("ActiveRecorder: %1").arg(drive.Name()));
    flushMessages();
    return true;
}

// Finds the imported node that the disc holds under a converted form of the name. The name goes
// through the library's own conversion and the result is looked up in parent. Under ISO 9660
// names, "my file.txt" is thus looked for as "MY_FILE.TXT". Null means there is no such node, or
// that the conversion failed; the callers then treat the name as new.
Iso_Node *TBurnerJob::importedTwin(Iso_Dir *parent, const QString &name, bool folder) const
{
    if (fImportedNames == 0)
        return nullptr;
    IsoWriteOpts *options = nullptr;
    if (iso_write_opts_new(&options, 0) < 0 || !options)
        return nullptr;
    // The naming of the images this job writes.
    iso_write_opts_set_iso_level(options, 2);
    // These options have to stay in step with those in Execute and CreateISO. If they drift apart,
    // the converted names no longer match the names on discs written here, and an old file would
    // remain beside its replacement.
    iso_write_opts_set_joliet(options, 1);
    iso_write_opts_set_joliet_long_names(options, 1);
    iso_write_opts_set_omit_version_numbers(options, 2);
    iso_write_opts_set_no_force_dots(options, 2);
    QByteArray bytes = name.toUtf8();
    char *converted = nullptr;
    std::size_t length = 0;
    // The name space (2 Joliet in UCS-2 big-endian, 3 ISO 9660); bit 8 a folder's, bit 9 quiet.
    const int answer = iso_conv_name_chars(options,
                                           bytes.data(),
                                           std::size_t(bytes.size()),
                                           &converted,
                                           &length,
                                           fImportedNames | (folder ? 256 : 0) | 512);
    // The converted name is an allocation of its own, so the options can go first; the text is
    // released with free once it has been copied.
    iso_write_opts_free(options);
    if (answer < 0 || !converted)
        return nullptr;
    QString text;
    if (fImportedNames == 2) {
        // Two bytes make one character, the high one first: 0x04 0x16 gives U+0416. The bound i +
        // 1 keeps a stray last byte from being read as half a pair.
        for (std::size_t i = 0; i + 1 < length; i += 2)
            text += QChar(char16_t((uchar(converted[i]) << 8) | uchar(converted[i + 1])));
    } else {
        text = QString::fromLatin1(converted, qsizetype(length));
    }
    ::free(converted);
    // Read back without its version, as the imported tree names it.
    if (text.endsWith(QLatin1String(";1")))
        text.chop(2);
    // ISO 9660 writes a dot even without an extension: "README.;1" first loses ";1", then the dot,
    // leaving "README". In the other order the dot would not be at the end and would stay.
    if (fImportedNames == 3 && text.endsWith(u'.'))
        text.chop(1);
    IsoNode *node = nullptr;
    // An unchanged name is no twin, as the callers have already looked for it exactly. Nodes in
    // fAdded are passed over: with "A_B" and "a b" in the list, the second converts to "A_B" and
    // would otherwise remove the first. The node is tested for null before its type is asked, so
    // the order of the tests matters.
    if (text.isEmpty() || text == name
        || iso_dir_get_node(parent, text.toUtf8().constData(), &node) != 1 || !node
        || fAdded.contains(node) || (iso_node_get_type(node) == LIBISO_DIR) != folder)
        return nullptr;
    return node;
}

// Walks the first count parts down from root, reusing or making each folder, and returns the last
// one; a count of 0 returns root itself. For "a/b/c.txt" with a count of 2, fFolders gains "a" and
// "a/b", which later entries find at once. Null means a folder could not be made and the reason is
// logged. The folders belong to the image tree.
Iso_Dir *TBurnerJob::folderOf(Iso_Dir *root, const QStringList &parts, qsizetype count, bool joliet)
{
    Iso_Dir *parent = root;
    QString path;
    // Each folder once: the path compared exactly, as Linux names are.
    for (qsizetype i = 0; i < count; ++i) {
        path += (i ? QStringLiteral("/") : QString()) + parts[i];
        if (Iso_Dir *known = fFolders.value(path)) {
            parent = known;
            continue;
        }
        const QByteArray name = parts[i].toUtf8();
        IsoNode *existing = nullptr;
        IsoDir *dir = nullptr;
        // The exact name is tried before the converted one, so a folder that already bears the
        // right name is never passed over for a twin.
        if (iso_dir_get_node(parent, name.constData(), &existing) == 1 && existing) {
            if (iso_node_get_type(existing) == LIBISO_DIR) {
                dir = reinterpret_cast<IsoDir *>(existing);
            } else {
                // A file of the previous session in the way of a folder: the folder wins.
                iso_node_remove(existing);
            }
        } else if (IsoNode *twin = importedTwin(parent, parts[i], true)) {
            // The same folder under the disc's name: it takes its own name back, files and all.
            if (iso_node_set_name(twin, name.constData()) == 1)
                dir = reinterpret_cast<IsoDir *>(twin);
        }
        // dir is still null when nothing matched, when a file was just removed, or when the twin
        // did not accept the new name. Each of these cases leads to a new folder.
        if (dir) {
            // A reused folder counts as this job's from now on, so importedTwin will not offer it
            // for a different name later.
            fAdded.insert(reinterpret_cast<IsoNode *>(dir));
        } else {
            const int answer = iso_tree_add_new_dir(parent, name.constData(), &dir);
            if (answer < 0 || !dir) {
                fBurner.Log(QStringLiteral("Folder \"%1\" cannot be added: %2")
                                .arg(path, QString::fromLocal8Bit(iso_error_to_msg(answer))));
                return nullptr;
            }
            fAdded.insert(reinterpret_cast<IsoNode *>(dir));
            // The length is counted in UTF-16 units: 103 passes silently, 104 is the first to be
            // reported. Only new folders come here, so a reused one is not reported.
            if (joliet && parts[i].size() > kJolietNameLength)
                fBurner.Log(nameTooLongLine(parts[i]));
        }
        fFolders.insert(path, dir);
        parent = dir;
    }
    return parent;
}

// Works in two passes over the same list: the first checks each entry and notes whether it is a
// folder, the second changes the image tree. The list must not change in between, because the
// notes are matched by position. Both maps are emptied first, since their nodes belong to one
// image tree.
bool TBurnerJob::addEntries(Iso_Image *image, Iso_Dir *root, bool joliet)
{
    fBurner.Log(QStringLiteral("Adding Tree"));
    fFolders.clear();
    fAdded.clear();
    std::vector<bool> folders;
    // Every source is checked before anything is written: a source found unreadable half-way
    // through a write-once disc would leave a coaster.
    for (const auto &[diskFile, imageFile] : fBurner.Files()) {
        const QStringList parts = imageFile.split(QLatin1Char('/'));
        // The split keeps empty parts, so "/a", "a/" and "a//b" are refused along with "a/../b",
        // while "a/b.txt" passes. The second pass relies on this: it has at least one part, and
        // the last is a usable name.
        bool wellFormed = !imageFile.isEmpty();
        for (const QString &part : parts) {
            if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
                wellFormed = false;
        }
        if (!wellFormed) {
            fBurner.Log(QStringLiteral("Path \"%1\" is badly formed or contains invalid characters")
                            .arg(imageFile));
            return false;
        }
        const QByteArray diskBytes = Platform::PathBytes(diskFile);
        // Opening the source proves that it can be read, which its attributes alone would not. It
        // follows links, as the image tree is set to do by both callers, so the checks below
        // concern the target.
        const int fd = ::open(diskBytes.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        int error = fd < 0 ? errno : 0;
        struct stat st
        {
        };
        if (fd >= 0) {
            // Only regular files and folders can go on; devices, sockets and pipes are turned away
            // as EINVAL.
            if (::fstat(fd, &st) != 0)
                error = errno;
            else if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
                error = EINVAL;
            ::close(fd);
        }
        if (error != 0) {
            fBurner.Log(QStringLiteral("File %1 cannot be added: %2")
                            .arg(diskFile, Platform::ErrorText(error)));
            return false;
        }
        folders.push_back(S_ISDIR(st.st_mode));
        // 4294967295 bytes still pass, one more is refused. A folder's own size means nothing here
        // and is not compared.
        if (!folders.back() && qint64(st.st_size) > kLargestFile) {
            fBurner.Log(QStringLiteral("File \"%1\" too big").arg(diskFile));
            return false;
        }
    }
    std::size_t index = 0;
    for (const auto &[diskFile, imageFile] : fBurner.Files()) {
        const QStringList parts = imageFile.split(QLatin1Char('/'));
        // A folder entry is a folder of the image, empty unless other entries fill it.
        const bool folder = folders[index++];
        // A file entry needs the folders above it, a folder entry its whole path: "x/y.txt" asks
        // for one part, the folder "x/y" for both.
        Iso_Dir *parent = folderOf(root, parts, parts.size() - (folder ? 0 : 1), joliet);
        if (!parent)
            return false;
        if (folder)
            continue;
        const QByteArray name = parts.last().toUtf8();
        IsoNode *existing = nullptr;
        // A later entry, or a file of the imported session, of the same name is replaced; so is
        // the imported file that the disc holds under a name of its own for this one.
        if (iso_dir_get_node(parent, name.constData(), &existing) == 1 && existing)
            iso_node_remove(existing);
        else if (IsoNode *twin = importedTwin(parent, parts.last(), false))
            iso_node_remove(twin);
        // libisofs reads a file's contents when the image is generated, not when the node is
        // added. The sources must therefore stay in place and unchanged until the write ends, and
        // one can still fail long after this call.
        IsoNode *node = nullptr;
        const QByteArray diskBytes = Platform::PathBytes(diskFile);
        const int answer
            = iso_tree_add_new_node(image, parent, name.constData(), diskBytes.constData(), &node);
        if (answer < 0) {
            fBurner.Log(QStringLiteral("File %1 cannot be added: %2")
                            .arg(diskFile, QString::fromLocal8Bit(iso_error_to_msg(answer))));
            flushMessages();
            return false;
        }
        fAdded.insert(node);
        if (joliet && parts.last().size() > kJolietNameLength)
            fBurner.Log(nameTooLongLine(parts.last()));
    }
    // The answer is not looked at here; a failure found by this call stays in fSourceFailed, which
    // followDrive reads.
    flushMessages();
    return true;
}

// Blocks until the drive is idle, so that the callers may then free what the job was using. True
// means neither cancelled nor hit by a failed source; whether the medium took the data is for the
// caller to ask. A job must have been started on fDrive before the call.
bool TBurnerJob::followDrive(bool erasing)
{
    burn::burn_drive *drive = fDrive->Drive();
    // The job is spawned on a thread of the library's; until it runs the drive says so.
    while (burn::burn_drive_get_status(drive, nullptr) == burn::BURN_DRIVE_SPAWNING)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Each change of the type is logged; the first, validating, goes unsaid.
    TBurnerProgressType last = bptValidatingMedia;
    bool cancelled = false;
    for (;;) {
        burn::burn_progress state{};
        const burn::burn_drive_status status = burn::burn_drive_get_status(drive, &state);
        if (status == burn::BURN_DRIVE_IDLE)
            break;
        // After a cancel only the wait goes on: the library's thread still works on the drive
        // until it is idle, and the cancel request and the progress calls are not repeated.
        if (!cancelled) {
            TBurnerProgress progress;
            progress.fProgressType = progressTypeOf(status, last);
            if (progress.fProgressType != last) {
                last = progress.fProgressType;
                fBurner.Log(BurnerProgressTypeName(last));
            }
            if (erasing) {
                // A percentage: the library counts erasing in steps of its own.
                progress.fSectorCount = 100;
                // Sector 500 of 2000 gives 25. The product is made in 64 bits because an int would
                // overflow beyond some 21 million sectors; a total still at 0 gives 0.
                progress.fLastWrittenLba
                    = state.sectors > 0 ? int(qint64(state.sector) * 100 / state.sectors) : 0;
            } else {
                progress.fSectorCount = state.sectors;
                progress.fLastWrittenLba = state.sector;
                progress.fTotalSystemBuffer = int(state.buffer_capacity);
                progress.fFreeSystemBuffer = int(state.buffer_available);
                progress.fUsedSystemBuffer = int(state.buffer_capacity - state.buffer_available);
            }
            progress.fStartLba = 0;
            // A source that changed or failed on the way: stop rather than write on.
            const bool failed = flushMessages();
            // The messages were taken into a variable first, so they are drained even when the
            // report asks to stop. Either cause leads to the same single cancel.
            if (!fBurner.reportProgress(progress) || failed) {
                cancelled = true;
                burn::burn_drive_cancel(drive);
            }
        }
        std::this_thread::sleep_for(kReportInterval);
    }
    // Picks up what was queued between the last look and the idle state. It has to come before the
    // return, which reads the flag this call may set.
    flushMessages();
    return !cancelled && !fSourceFailed;
}

// Adds the burner's files to the medium as a session. The order is fixed: grab the drive, read the
// old tree, merge the entries, prepare the disc, set the write options, write, then activate the
// session. True needs all of these to succeed, except that a simulation skips the activation.
bool TBurnerJob::Execute()
{
    if (!grabSelectedDrive())
        return false;
    burn::burn_drive *drive = fDrive->Drive();
    // libisoburn is asked rather than libburn because it can present overwriteable media that
    // already hold an image as appendable, and so lets them take a further session.
    const burn::burn_disc_status status = isoburn_disc_get_status(burnlibs::iso(drive));
    if (status != burn::BURN_DISC_BLANK && status != burn::BURN_DISC_APPENDABLE) {
        fBurner.Log(QStringLiteral("Current media IS NOT supported."));
        return false;
    }
    fBurner.Log(QStringLiteral("Current media IS supported."));
    const bool blank = status == burn::BURN_DISC_BLANK;
    fBurner.Log(blank ? QStringLiteral("Media is Blank") : QStringLiteral("Media is not Blank."));

    isoburn_read_opts *readOptions = nullptr;
    isoburn_ropt_new(&readOptions, 0);
    int readExtensions = isoburn_ropt_noacl | isoburn_ropt_noea | isoburn_ropt_noaaip;
    // Without the previous tree the new session holds the new files alone.
    if (!blank && !fBurner.ImportPreviousSession())
        readExtensions |= isoburn_ropt_pretend_blank;
    isoburn_ropt_set_extensions(readOptions, readExtensions);
    IsoImage *image = nullptr;
    const int read = isoburn_read_image(burnlibs::iso(drive), readOptions, &image);
    uint32_t blocks = 0;
    int held = 0;
    // Has to be asked before the read options are destroyed. When there is no answer, Rock Ridge
    // names are assumed, which leaves fImportedNames at 0 and turns the search for twins off.
    if (read > 0 && isoburn_ropt_get_size_what(readOptions, &blocks, &held) <= 0)
        held = isoburn_ropt_has_rockridge;
    isoburn_ropt_destroy(&readOptions, 0);
    if (read <= 0 || !image) {
        flushMessages();
        fBurner.Log(QStringLiteral("The disc's file system cannot be read"));
        return false;
    }
    // Gives the image back on every return below. Locals go in reverse order, so the generator
    // options declared later are destroyed before the image.
    struct ImageRef
    {
        IsoImage *image;
        ~ImageRef() { iso_image_unref(image); }
    } imageRef{image};
    iso_tree_set_follow_symlinks(image, 1);
    iso_image_set_ignore_aclea(image, 3);
    // The tree is read by its Rock Ridge names, else its Joliet ones, else its ISO 9660 ones;
    // only the last two differ from the names written.
    fImportedNames = 0;
    // 2 and 3 are also the name space numbers that importedTwin passes to the library, so they
    // cannot be chosen freely. The field must be set before addEntries, whose lookups depend on
    // it.
    if (!blank && fBurner.ImportPreviousSession() && !(held & isoburn_ropt_has_rockridge))
        fImportedNames = held & isoburn_ropt_has_joliet ? 2 : 3;
    if (!addEntries(image, iso_image_get_root(image), fBurner.Joliet()))
        return false;

    fBurner.Log(QStringLiteral("Creating image"));
    // An empty label leaves the image's present volume id alone.
    if (!fBurner.VolumeLabel().isEmpty())
        iso_image_set_volume_id(image, fBurner.VolumeLabel().toUtf8().constData());
    isoburn_imgen_opts *options = nullptr;
    isoburn_igopt_new(&options, 0);
    struct OptionsRef
    {
        isoburn_imgen_opts *options;
        ~OptionsRef() { isoburn_igopt_destroy(&options, 0); }
    } optionsRef{options};
    isoburn_igopt_set_level(options, 2);
    isoburn_igopt_set_extensions(options, fBurner.Joliet() ? isoburn_igopt_joliet : 0);
    // Folders deeper than 8 levels and paths over 255 bytes stay in the ISO 9660 tree.
    isoburn_igopt_set_relaxed(options,
                              isoburn_igopt_joliet_long_names | isoburn_igopt_only_iso_versions
                                  | isoburn_igopt_no_j_force_dots | isoburn_igopt_allow_deep_paths
                                  | isoburn_igopt_allow_longer_paths);
    burn::burn_disc *disc = nullptr;
    // Once this succeeds the image stream is prepared, and leaving without a write has to revoke
    // it, as the branch for an unusable write type does.
    if (isoburn_prepare_disc(burnlibs::iso(drive), burnlibs::iso(&disc), options) <= 0 || !disc) {
        flushMessages();
        fBurner.Log(QStringLiteral("The image cannot be made"));
        return false;
    }
    burn::burn_write_opts *writeOptions = burn::burn_write_opts_new(drive);
    burn::burn_write_opts_set_perform_opc(writeOptions, 0);
    // Files and overwriteable media get their sessions from libisoburn, not from the drive.
    const bool generic = isoburn_needs_emulation(burnlibs::iso(drive)) == 0;
    // 1 leaves the medium open for further sessions. That takes both a medium whose sessions the
    // drive manages and a burner not told to close the disc.
    burn::burn_write_opts_set_multi(writeOptions, generic && !fBurner.CloseDisk() ? 1 : 0);
    burn::burn_write_opts_set_simulate(writeOptions, fBurner.Simulate() ? 1 : 0);
    burn::burn_write_opts_set_underrun_proof(writeOptions,
                                             fBurner.BufferUnderrunProtection() ? 1 : 0);
    char reasons[BURN_REASONS_LEN] = {};
    // Picks a write type that fits the disc and the options set so far, so it comes after them. On
    // failure reasons holds the explanation for the log; it starts zeroed and thus is a valid
    // string in any case.
    if (burn::burn_write_opts_auto_write_type(writeOptions, disc, reasons, 0)
        == burn::BURN_WRITE_NONE) {
        flushMessages();
        fBurner.Log(QStringLiteral("The medium cannot be written: %1")
                        .arg(QString::fromLocal8Bit(reasons)));
        isoburn_cancel_prepared_write(burnlibs::iso(drive), burnlibs::iso(drive), 0);
        burn::burn_write_opts_free(writeOptions);
        burn::burn_disc_free(disc);
        return false;
    }
    int speed = 0; // the drive's fastest
    const TBurnerDrive &selected = fBurner.SelectedDrive();
    // Speed() is an index into the drive's list, not a speed. An index outside the list, such as
    // -1, keeps 0; a listed 11080000 becomes 11080, as libburn counts in kB/s.
    if (fBurner.Speed() >= 0 && fBurner.Speed() < selected.DriveSpeedCount())
        speed = int(selected.GetDrivespeed(fBurner.Speed()) / 1000);
    burn::burn_drive_set_speed(drive, 0, speed);

    fBurner.Log(QStringLiteral("Starting write"));
    flushMessages();
    // Only starts the write, which then runs on a library thread. The options and the disc have to
    // live until followDrive returns.
    isoburn_disc_write(burnlibs::iso(writeOptions), burnlibs::iso(disc));
    bool ok = followDrive(false);
    // A cancelled or failed write leaves libisofs' producer waiting to hand over the rest, and
    // libburn's thread waiting with it.
    if (!ok || fSourceFailed || isoburn_drive_wrote_well(burnlibs::iso(drive)) <= 0) {
        isoburn_cancel_prepared_write(burnlibs::iso(drive), burnlibs::iso(drive), 0);
        fDrive->SetQuarantined();
    }
    burn::burn_write_opts_free(writeOptions);
    burn::burn_disc_free(disc);
    // followDrive's answer does not cover the drive's own verdict, so that is asked as well. The
    // session is activated only after a write known to be complete.
    ok = ok && !fSourceFailed && isoburn_drive_wrote_well(burnlibs::iso(drive)) > 0;
    // A test recording writes nothing, and a session start written now would change the medium.
    if (ok && !fBurner.Simulate())
        ok = isoburn_activate_session(burnlibs::iso(drive)) > 0;
    flushMessages();
    if (!ok)
        fBurner.Log(fBurner.WasAborted() ? QStringLiteral("The write was cancelled")
                                         : QStringLiteral("The write failed"));
    return ok;
}

// Writes an existing image file as one data track, byte for byte and without looking at its
// contents. It uses libburn directly, so there is no image tree, no prepared stream to revoke and
// no session to activate afterwards.
bool TBurnerJob::WriteISO(const QString &fileName)
{
    if (!grabSelectedDrive())
        return false;
    burn::burn_drive *drive = fDrive->Drive();
    // libburn's own view: an image on a file posing as a disc is overwritten from its start.
    const burn::burn_disc_status status = burn::burn_disc_get_status(drive);
    if (status != burn::BURN_DISC_BLANK && status != burn::BURN_DISC_APPENDABLE) {
        fBurner.Log(QStringLiteral("Current media IS NOT supported."));
        return false;
    }
    fBurner.Log(QStringLiteral("Current media IS supported."));
    fBurner.Log(isoburn_disc_get_status(burnlibs::iso(drive)) == burn::BURN_DISC_BLANK
                    ? QStringLiteral("Media is Blank")
                    : QStringLiteral("Media is not Blank."));
    const QByteArray path = Platform::PathBytes(fileName);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    struct stat st
    {
    };
    int error = fd < 0 ? errno : 0;
    // If the opening failed, none of these branches applies and its errno stays. An empty file is
    // reported as ENODATA, since it would make a track without data.
    if (fd >= 0 && ::fstat(fd, &st) != 0)
        error = errno;
    else if (fd >= 0 && !S_ISREG(st.st_mode))
        error = EINVAL;
    else if (fd >= 0 && st.st_size == 0)
        error = ENODATA;
    if (error != 0) {
        if (fd >= 0)
            ::close(fd);
        fBurner.Log(QStringLiteral("Cannot create ISO read stream."));
        fBurner.Log(QStringLiteral("%1: %2").arg(fileName, Platform::ErrorText(error)));
        return false;
    }
    // On success the source owns the descriptor and closes it when freed, so only the failure
    // branch closes it by hand. The size is fixed here; bytes appended to the file later are not
    // written.
    burn::burn_source *source = burn::burn_fd_source_new(fd, -1, st.st_size);
    if (!source) {
        ::close(fd);
        fBurner.Log(QStringLiteral("Cannot create ISO read stream."));
        return false;
    }
    burn::burn_disc *disc = burn::burn_disc_create();
    burn::burn_session *session = burn::burn_session_create();
    burn::burn_track *track = burn::burn_track_create();
    // The 1 asks for padding of the last sector: an image of 5000 bytes takes three sectors of
    // 2048, the last filled up with 1144 zero bytes.
    burn::burn_track_define_data(track, 0, 0, 1, BURN_MODE1);
    burn::burn_track_set_source(track, source);
    burn::burn_session_add_track(session, track, BURN_POS_END);
    burn::burn_disc_add_session(disc, session, BURN_POS_END);
    // The track holds a reference of its own, so this drops only the local one and the source
    // lives on with the track.
    burn::burn_source_free(source);
    burn::burn_write_opts *writeOptions = burn::burn_write_opts_new(drive);
    burn::burn_write_opts_set_perform_opc(writeOptions, 0);
    // Files and overwriteable media get their sessions from libisoburn, not from the drive.
    const bool generic = isoburn_needs_emulation(burnlibs::iso(drive)) == 0;
    burn::burn_write_opts_set_multi(writeOptions, generic && !fBurner.CloseDisk() ? 1 : 0);
    burn::burn_write_opts_set_simulate(writeOptions, fBurner.Simulate() ? 1 : 0);
    burn::burn_write_opts_set_underrun_proof(writeOptions,
                                             fBurner.BufferUnderrunProtection() ? 1 : 0);
    // A file posing as a disc ends where the image ends.
    isoburn_set_truncate(burnlibs::iso(drive), 1 | 2);
    char reasons[BURN_REASONS_LEN] = {};
    bool ok = burn::burn_write_opts_auto_write_type(writeOptions, disc, reasons, 0)
              != burn::BURN_WRITE_NONE;
    if (!ok) {
        flushMessages();
        fBurner.Log(QStringLiteral("The medium cannot be written: %1")
                        .arg(QString::fromLocal8Bit(reasons)));
    } else {
        int speed = 0;
        const TBurnerDrive &selected = fBurner.SelectedDrive();
        if (fBurner.Speed() >= 0 && fBurner.Speed() < selected.DriveSpeedCount())
            speed = int(selected.GetDrivespeed(fBurner.Speed()) / 1000);
        burn::burn_drive_set_speed(drive, 0, speed);
        fBurner.Log(QStringLiteral("Starting write"));
        flushMessages();
        burn::burn_disc_write(writeOptions, disc);
        // The drive's verdict counts only once it is idle, hence the order; after a cancel it is
        // not asked at all.
        ok = followDrive(false) && burn::burn_drive_wrote_well(drive) > 0;
        if (!ok)
            fBurner.Log(fBurner.WasAborted() ? QStringLiteral("The write was cancelled")
                                             : QStringLiteral("The write failed"));
    }
    // Both branches meet here. With a write started, followDrive has already waited for its end,
    // so nothing is still using these objects.
    burn::burn_write_opts_free(writeOptions);
    burn::burn_track_free(track);
    burn::burn_session_free(session);
    burn::burn_disc_free(disc);
    flushMessages();
    return ok;
}

// A medium that is already blank counts as success without being touched. Otherwise the result is
// judged by reading the medium's state again, not by the erase job's own report.
bool TBurnerJob::Erase(bool fast)
{
    if (!grabSelectedDrive())
        return false;
    burn::burn_drive *drive = fDrive->Drive();
    const burn::burn_disc_status status = isoburn_disc_get_status(burnlibs::iso(drive));
    if (status == burn::BURN_DISC_BLANK) {
        fBurner.Log(QStringLiteral("Media is Blank"));
        return true;
    }
    if (!isoburn_disc_erasable(burnlibs::iso(drive))) {
        fBurner.Log(QStringLiteral("Current media IS NOT supported."));
        return false;
    }
    fBurner.Log(QStringLiteral("Current media IS supported."));
    fBurner.Log(QStringLiteral("Media is not Blank."));
    isoburn_disc_erase(burnlibs::iso(drive), fast ? 1 : 0);
    // After a cancel or failure the medium is not reassessed. The last test asks fDrive for its
    // handle again instead of using the local one, which was taken before Reassess.
    bool ok = followDrive(true);
    // libisoburn reads the medium's state anew: a file's invalidated image shows only then.
    ok = ok && TBurnerService::Instance().Reassess(*fDrive)
         && isoburn_disc_get_status(burnlibs::iso(fDrive->Drive())) == burn::BURN_DISC_BLANK;
    flushMessages();
    if (!ok)
        fBurner.Log(QStringLiteral("The medium was not erased"));
    return ok;
}

// Makes the image as a file, with no drive involved. The service has to be started first, as the
// library calls below depend on it; true means the complete image has taken the target's name.
bool TBurnerJob::CreateISO(const QString &fileName)
{
    QString why;
    if (!TBurnerService::Instance().Start(why)) {
        fBurner.Log(why);
        return false;
    }
    IsoImage *image = nullptr;
    if (iso_image_new(fBurner.VolumeLabel().toUtf8().constData(), &image) < 0 || !image) {
        flushMessages();
        return false;
    }
    struct ImageRef
    {
        IsoImage *image;
        ~ImageRef() { iso_image_unref(image); }
    } imageRef{image};
    iso_tree_set_follow_symlinks(image, 1);
    iso_image_set_ignore_aclea(image, 3);
    // Joliet whatever the setting says: an image file is read on any system.
    if (!addEntries(image, iso_image_get_root(image), true))
        return false;

    fBurner.Log(QStringLiteral("Creating image"));
    IsoWriteOpts *options = nullptr;
    iso_write_opts_new(&options, 0);
    iso_write_opts_set_iso_level(options, 2);
    iso_write_opts_set_joliet(options, 1);
    iso_write_opts_set_joliet_long_names(options, 1);
    // Joliet names as the files have them: no ";1", no dot added.
    iso_write_opts_set_omit_version_numbers(options, 2);
    iso_write_opts_set_no_force_dots(options, 2);
    // Folders deeper than 8 levels and paths over 255 bytes stay in the ISO 9660 tree.
    iso_write_opts_set_allow_deep_paths(options, 1);
    iso_write_opts_set_allow_longer_paths(options, 1);
    ::burn_source *isoSource = nullptr;
    const int made = iso_image_create_burn_source(image, options, &isoSource);
    burn::burn_source *source = burnlibs::burnSource(isoSource);
    iso_write_opts_free(options);
    if (made < 0 || !source) {
        flushMessages();
        fBurner.Log(QStringLiteral("The image cannot be made: %1")
                        .arg(QString::fromLocal8Bit(iso_error_to_msg(made))));
        return false;
    }
    // The layout is settled once the source exists, so the size is known before the first byte is
    // read. The loop counts up to it, and only a matching total allows the commit.
    const qint64 size = source->get_size(source);
    bool ok = false;
    // The image goes to a hidden temporary beside the file and takes its name when whole: an
    // existing image stays as it was until then, and a failure leaves nothing.
    Platform::FileWriter writer;
    writer.SetNamelessAllowed(false);
    const QByteArray target = Platform::PathBytes(fileName);
    QByteArray folder;
    QByteArray name;
    Platform::SplitPathBytes(target, folder, name);
    // An empty folder part stands for the current folder. From here on error holds the first
    // failure, and 0 lets the next step run.
    int error = writer.PinFolder(folder.isEmpty() ? QByteArray(".") : folder);
    if (error == 0)
        error = writer.Create(0666);
    bool readFailed = false;
    if (error == 0) {
        TBurnerProgress progress;
        progress.fProgressType = bptWritingData;
        // Progress is counted in sectors of 2048 bytes: an image of 734003200 bytes has 358400.
        progress.fSectorCount = std::int32_t(size / 2048);
        QByteArray buffer(64 * 1024, Qt::Uninitialized);
        qint64 written = 0;
        qint64 reported = 0;
        bool aborted = false;
        for (;;) {
            // The image stream answers nothing to a read that goes beyond its end: ask for
            // exactly what is left.
            const int want = int(std::min<qint64>(buffer.size(), size - written));
            // With 102400 bytes in all, the rounds ask for 65536, then 36864, then 0, which ends
            // the loop.
            if (want <= 0)
                break;
            int got = 0;
            // One read may bring less than asked, so the chunk is filled in several. A negative
            // answer replaces the count and marks the failure; a 0 ends the filling, and what was
            // gathered is still written.
            while (got < want) {
                auto *into = reinterpret_cast<unsigned char *>(buffer.data() + got);
                const int n = source->read_xt ? source->read_xt(source, into, want - got)
                                              : source->read(source, into, want - got);
                if (n < 0) {
                    got = n;
                    break;
                }
                if (n == 0)
                    break;
                got += n;
            }
            if (got < 0) {
                readFailed = true;
                break;
            }
            // The stream ended early. No flag is set here; the comparison of written with size
            // after the loop turns this into a failed read.
            if (got == 0)
                break;
            error = writer.Write(buffer.constData(), std::size_t(got));
            if (error != 0)
                break;
            written += got;
            // With chunks of 64 KiB this holds at every sixteenth one, and once more at the end so
            // that the last report shows the full size.
            if (written - reported >= kReportBytes || written >= size) {
                reported = written;
                progress.fLastWrittenLba = std::int32_t(written / 2048);
                progress.fAborted = false;
                if (!fBurner.reportProgress(progress)) {
                    aborted = true;
                    break;
                }
            }
            // libisofs can go on delivering bytes for a source that failed, so the byte count
            // alone would not show it; its message does, and the image is given up.
            if (flushMessages()) {
                readFailed = true;
                break;
            }
        }
        // The commit can fail too; its error then makes ok false in the next step.
        if (!aborted && !readFailed && error == 0 && written == size)
            error = writer.CommitReplacing(name);
        ok = !aborted && !readFailed && error == 0 && written == size;
        if (!ok && written != size && error == 0 && !aborted)
            readFailed = true;
        // The stream's producer may still be waiting to hand over data, so it is told to stop
        // before the source is freed. The cancel function is optional in a source, hence the test.
        if (!ok && (aborted || readFailed || error != 0) && source->cancel)
            source->cancel(source);
    }
    burn::burn_source_free(source);
    flushMessages();
    // The library's own lines were logged just before, so this summary follows them. An abort
    // alone sets neither condition and adds no line here.
    if (error != 0)
        fBurner.Log(QStringLiteral("%1: %2").arg(fileName, Platform::ErrorText(error)));
    else if (readFailed)
        fBurner.Log(QStringLiteral("The image of %1 could not be made whole").arg(fileName));
    return ok;
}
