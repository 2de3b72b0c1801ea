// The disc burner against the burning libraries' pseudo-drives (files posing as discs) and image
// files, read back from outside with isoinfo and xorriso: the tables, the entries and their
// failures, the image file's temporary and cancel, blank and multi-session burns, test recording,
// writing an image, erasing, two drives at once, and the drive list kept while a drive is in use.
#include "audio/burner/burnerservice.h"
#include "audio/burner/tburner.h"
#include "tests/common/otheruser.h"
#include "tests/common/scratchvolume.h"
#include "tests/common/temptree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <fcntl.h>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace {

// Exercises TBurner on pseudo-drives, plain files that libburn writes as if they were discs, and
// on image files. A test selects a drive, adds sources with their paths on the disc, runs the job
// and reads the result back with outside programs started by run(). A Recorder collects the log
// and can step in during a progress report, to cancel, to shorten a source or to start a second
// job. The pseudo-drives keep their content from slot to slot, and Qt Test runs slots in the order
// of declaration, so a test that needs a blank drive must come before those that fill it.
struct Run
{
    // Stays at -1 when the program could not be started, ran too long or crashed, so a check for 0
    // fails in each of these cases.
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// Waits for the program to end and keeps both output channels apart, so messages on the error
// channel do not get into a listing or a file's content.
Run run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    Run result;
    // Also false when the program could not be started at all. After two minutes it gives up, and
    // the QProcess destructor kills what still runs.
    if (!process.waitForFinished(120000))
        return result;
    // The exit code of a crashed process has no meaning, so it is replaced by -1.
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// The ISO 9660 tree of an image as isoinfo lists it ("/A/B/C.TXT;1").
QStringList isoFiles(const QString &image)
{
    QStringList files;
    for (const QByteArray &line :
         run(QStringLiteral("isoinfo"), {"-f", "-i", image}).out.split('\n')) {
        // The output ends with a line break, which leaves an empty last piece after the split.
        if (!line.isEmpty())
            files << QString::fromUtf8(line);
    }
    return files;
}

// The files of an image by their Joliet paths, as isoinfo lists them ("/a/b/c.txt").
QStringList jolietFiles(const QString &image, int *code = nullptr)
{
    // The -J option makes isoinfo read the Joliet tree. Folders are listed along with files, so
    // the expected lists name them too. The exit code is passed out because an empty list alone
    // does not tell an empty tree from an image that cannot be read.
    const Run r = run(QStringLiteral("isoinfo"), {"-J", "-f", "-i", image});
    if (code)
        *code = r.code;
    QStringList files;
    for (const QByteArray &line : r.out.split('\n')) {
        if (!line.isEmpty())
            files << QString::fromUtf8(line);
    }
    // Sorted, so that tests can compare with a fixed list whatever the order on the disc.
    files.sort();
    return files;
}

QByteArray jolietContent(const QString &image, const QString &path)
{
    // The -x option writes the file's bytes to standard output, so random binary data can be
    // compared as well as text.
    return run(QStringLiteral("isoinfo"), {"-J", "-x", path, "-i", image}).out;
}

// Every file of the image's tree (as xorriso reads it) with its content, by path below the root.
QMap<QString, QByteArray> xorrisoTree(const QString &image, const QString &scratch)
{
    // The tests extract into the same folder one after another; files left from an earlier image
    // would be counted in this one.
    QDir(scratch).removeRecursively();
    // The character set is named so that Cyrillic names do not depend on the locale of the test
    // run, and -osirrox on is needed because xorriso refuses to copy files out to the disk without
    // it.
    const Run r = run(QStringLiteral("xorriso"),
                      {"-local_charset",
                       "UTF-8",
                       "-abort_on",
                       "FAILURE",
                       "-osirrox",
                       "on",
                       "-indev",
                       image,
                       "-extract",
                       "/",
                       scratch});
    QMap<QString, QByteArray> tree;
    // A failed extraction gives an empty map, not a partial one, so the checks on its size fail.
    if (r.code != 0)
        return tree;
    QDir root(scratch);
    // Held in a std::function because the lambda calls itself, which it could not do through an
    // auto variable.
    std::function<void(const QString &)> walk = [&](const QString &relative) {
        const QDir dir(root.filePath(relative));
        // Hidden entries are included, so a stray dot file on the disc would be counted too.
        // Folders are entered but not recorded: an empty one leaves no trace in the map, and tests
        // for those use the isoinfo lists.
        for (const QFileInfo &info :
             dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            // Keys have no leading slash, as in "a/b/c.txt", while the isoinfo lists begin with
            // one.
            const QString path = relative.isEmpty() ? info.fileName()
                                                    : relative + QLatin1Char('/') + info.fileName();
            if (info.isDir()) {
                walk(path);
            } else {
                QFile file(info.filePath());
                file.open(QIODevice::ReadOnly);
                tree.insert(path, file.readAll());
            }
        }
    };
    walk(QString());
    return tree;
}

// The same seed gives the same bytes on every run, so a failure can be repeated. The generator
// fills whole 32-bit words, so size must be a multiple of 4; the last one to three bytes would
// otherwise stay uninitialised.
QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// Resizing a new file reserves no blocks on common Linux file systems, so gigabytes cost almost no
// space or time; reading gives zeros.
bool sparseFile(const QString &path, qint64 size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

// Returns nothing for a file that cannot be opened, the same as for an empty one, so callers
// compare with content they know.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The temporary names start with a dot, so without QDir::Hidden the list would be empty even while
// a part file exists.
QStringList partFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".zelvo-*")}, QDir::Files | QDir::Hidden);
}

// Collects a burner's log and lets a test act on progress reports.
struct Recorder
{
    QStringList log;
    QList<TBurnerProgressType> types;
    std::function<void(TBurnerProgress &)> onProgress;

    // Both callbacks hold a pointer to this recorder, so it has to stay alive for as long as the
    // burner may run a job.
    void attach(TBurner &burner)
    {
        burner.SetOnLog([this](TBurner *, const QString &line) { log << line; });
        burner.SetOnProgress([this](TBurner *, TBurnerProgress &progress) {
            // Recorded before the hook runs, so a report that cancels the job is itself counted:
            // createIsoAbortAtFirstReport expects exactly one.
            types << progress.ProgressType();
            if (onProgress)
                onProgress(progress);
        });
    }
    // The lines of our own, without the libraries' messages.
    QStringList own() const
    {
        // The lines of the libraries are told by their prefix, "libburn " or "libisofs ". Their
        // number and wording belong to the libraries, so exact comparisons use this list and not
        // the whole log.
        QStringList lines;
        for (const QString &line : log) {
            if (!line.startsWith(QLatin1String("libburn "))
                && !line.startsWith(QLatin1String("libisofs ")))
                lines << line;
        }
        return lines;
    }
};

const QString kCyrillic = QString::fromUtf8("Привет мир.txt");
// 66 letters and ".txt" make 70 characters, above the 64 of the basic Joliet rules; createIso
// expects this name whole.
const QString kName70 = QString(66, QLatin1Char('n')) + QStringLiteral(".txt");
// 116 letters and ".txt" make 120 characters, which is too long for the Joliet tree; createIso
// expects this one cut.
const QString kName120 = QString(116, QLatin1Char('l')) + QStringLiteral(".txt");

} // namespace

class TestBurner : public QObject
{
    Q_OBJECT

    TempTree fTree;        // sources
    QTemporaryDir fDrives; // the pseudo-drives' files
    QString fReadOnly;     // a read-only volume holding a pseudo-drive's place
    ScratchVolume fReadOnlyVolume;
    // Mounting may be refused in some environments, so the answer is kept and
    // pseudoDriveOnReadOnlyVolume is skipped then, while the other tests still run.
    bool fReadOnlyMounted = false;

    QString drive(const QString &name) const { return fDrives.filePath(name); }
    // The prefix "stdio:" is how libburn is told to treat a path as a drive.
    static QString address(const QString &file) { return QStringLiteral("stdio:") + file; }

    // A burner on the pseudo-drive of the file.
    bool select(TBurner &burner, const QString &file)
    {
        return burner.SetSelectedDriveAddress(address(file));
    }

    // One plain burn of one file onto the pseudo-drive: empty when it went well, else the log.
    QString burnOnce(const QString &file, const QString &source, const QString &imagePath)
    {
        TBurner burner;
        Recorder recorder;
        recorder.attach(burner);
        if (!select(burner, file))
            return QStringLiteral("no drive %1").arg(file);
        burner.AddFile(source, imagePath);
        if (burner.Execute())
            return QString();
        return QStringLiteral("failed:\n") + recorder.log.join('\n');
    }

    // Sources of the common tree: two files in nested folders, unusual names.
    void fillCommonTree(TBurner &burner)
    {
        // The second argument is the path on the disc, and the folders in it need no entries of
        // their own. Most source files are called differently from their entries, so a name
        // wrongly taken from the source would show. There are six entries, the number createIso
        // checks at the end.
        burner.AddFile(fTree.file("src/c.txt", "c content"), "a/b/c.txt");
        burner.AddFile(fTree.file("src/d.txt", "d content"), "a/d.txt");
        burner.AddFile(fTree.file("src/cyr.txt", "cyrillic"), QStringLiteral("a/") + kCyrillic);
        burner.AddFile(fTree.file("src/n70.txt", "seventy"), kName70);
        burner.AddFile(fTree.file("src/n120.txt", "long"), kName120);
        burner.AddFile(fTree.file("src/tab.txt", "tabbed"), QStringLiteral("tab\tname.txt"));
    }

private slots:
    void initTestCase()
    {
        ScratchVolume::PrepareNamespace();
        QVERIFY(fTree.isValid());
        QVERIFY(fDrives.isValid());
        fReadOnly = fDrives.filePath(QStringLiteral("readonly"));
        QVERIFY(QDir().mkpath(fReadOnly));
        QString why;
        fReadOnlyMounted
            = fReadOnlyVolume.mount(fReadOnly, why, "size=64k,mode=0755", "tmpfs", MS_RDONLY);
        // Every pseudo-drive is listed at the first use of the service, so all are named now.
        QStringList addresses;
        // Each name belongs to one test or one data row, apart from twin1.iso, which two tests use
        // in turn, and blank-joliet.iso, which pseudoDrivesListed looks at before burnBlank writes
        // to it.
        for (const char *name : {"blank-joliet.iso",
                                 "blank-plain.iso",
                                 "multi-import.iso",
                                 "multi-new.iso",
                                 "simulate.iso",
                                 "writeiso.iso",
                                 "abort.iso",
                                 "erase.iso",
                                 "twin1.iso",
                                 "twin2.iso",
                                 "logged.iso",
                                 "changing.iso",
                                 "deep.iso",
                                 "renamed-joliet.iso",
                                 "renamed-plain.iso",
                                 "distinct-joliet.iso",
                                 "distinct-rr.iso"})
            addresses << address(drive(QLatin1String(name)));
        addresses << address(fReadOnly + QStringLiteral("/drive.iso"));
        // Must be set before the first TBurner is made, because the service reads its drives then;
        // the paths are joined by semicolons.
        qputenv("ZELVO_BURN_DRIVES", addresses.join(QLatin1Char(';')).toLocal8Bit());
    }

    void cleanupTestCase() { TBurnerService::Finish(); }

    void tables()
    {
        const QStringList names = {"No disk in drive",
                                   "Unknown",
                                   "CD-ROM",
                                   "CD-R",
                                   "CD-RW",
                                   "DVD-ROM",
                                   "DVD-RAM",
                                   "DVD+R",
                                   "DVD+RW",
                                   "DVD+R Dual Layer",
                                   "DVD-R",
                                   "DVD-RW",
                                   "DVD-R Dual Layer",
                                   "DISK",
                                   "DVD+RW Dual Layer",
                                   "HD-DVD-ROM",
                                   "HD-DVD-R",
                                   "HD-DVD-RAM",
                                   "BD-ROM",
                                   "BDR",
                                   "BDRE",
                                   "MAX"};
        // Runs up to and including bmMAX, so the list needs a name for each value in the order of
        // the enum: bmNoDisc first at 0, "MAX" last.
        for (int i = 0; i <= bmMAX; ++i)
            QCOMPARE(BurnerMediumName(TBurnerMedium(i)), names[i]);

        // The numbers are the profile codes drives report under the MMC standard. Several codes
        // can share one medium, such as 0x13 and 0x14 for the two ways of writing DVD-RW. The last
        // three are special: 0xFFFF is a pseudo-drive, 0 no disc, and 0x30 a code that stands for
        // no known medium.
        const QList<QPair<int, TBurnerMedium>> profiles = {{0x08, bmCDROM},
                                                           {0x09, bmCDR},
                                                           {0x0A, bmCDRW},
                                                           {0x10, bmDVDROM},
                                                           {0x11, bmDVDDashR},
                                                           {0x12, bmDVDRAM},
                                                           {0x13, bmDVDDashRW},
                                                           {0x14, bmDVDDashRW},
                                                           {0x15, bmDVDDashRDualLayer},
                                                           {0x16, bmDVDDashRDualLayer},
                                                           {0x1A, bmDVDPlusRW},
                                                           {0x1B, bmDVDPlusR},
                                                           {0x2A, bmDVDPlusRWDualLayer},
                                                           {0x2B, bmDVDPLusRDualLayer},
                                                           {0x40, bmBDROM},
                                                           {0x41, bmBDR},
                                                           {0x42, bmBDR},
                                                           {0x43, bmBDRE},
                                                           {0x50, bmHDDVDROM},
                                                           {0x51, bmHDDVDR},
                                                           {0x52, bmHDDVDRAM},
                                                           {0xFFFF, bmDisk},
                                                           {0, bmNoDisc},
                                                           {0x30, bmUnknown}};
        for (const auto &[profile, medium] : profiles)
            QCOMPARE(BurnerMediumOfProfile(profile), medium);

        // libburn's disc states: 1 blank, 2 empty, 3 appendable, 4 full, 6 unsuitable.
        QCOMPARE(BurnerMediaStatusOf(1, 0x09), (TBurnerMediaStatus{bmsBlank}));
        // A disc that already holds data also gets bmsNonEmptySession, whether it can take more,
        // as here, or is closed, as in the next check.
        QCOMPARE(BurnerMediaStatusOf(3, 0x09),
                 (TBurnerMediaStatus{bmsAppendable, bmsNonEmptySession}));
        QCOMPARE(BurnerMediaStatusOf(4, 0x1B),
                 (TBurnerMediaStatus{bmsFinalized, bmsNonEmptySession}));
        QCOMPARE(BurnerMediaStatusOf(6, 0x09), (TBurnerMediaStatus{bmsUnsupportedMedia}));
        // The state comes from the first argument, the writing abilities from the profile: DVD+RW
        // can be overwritten anywhere, so a blank one carries three flags.
        QCOMPARE(BurnerMediaStatusOf(1, 0x1A),
                 (TBurnerMediaStatus{bmsBlank, bmsOverwriteOnly, bmsRandomlyWritable}));
        QCOMPARE(BurnerMediaStatusOf(3, 0xFFFF),
                 (TBurnerMediaStatus{
                     bmsAppendable, bmsNonEmptySession, bmsOverwriteOnly, bmsRandomlyWritable}));
        // State 2 with no profile sets no flag at all, not even the one for an unsuitable medium.
        QVERIFY(BurnerMediaStatusOf(2, 0).isEmpty());
        // Fixes the place of the flag in the number: changing the order of the enum would change
        // the value 32.
        QCOMPARE(TBurnerMediaStatus{bmsBlank}.bits(), 1u << 5);

        TBurnerDrive drive;
        // Speeds are held in sectors per second: 300 sectors of 2,048 bytes are the 614,400 bytes
        // per second expected below.
        drive.fDriveSpeed = {300};
        drive.fWriter = true;
        QCOMPARE(drive.GetDrivespeed(0), std::int64_t(614400));
        // The same 614,400 bytes per second give another multiple for each family of media. For
        // DVD it is 614.4 / 1,385 = 0.44, shown with one decimal as 0.4. A pseudo-drive is rated
        // like a DVD, and an empty drive falls into the last group together with the blue-laser
        // discs.
        const QList<QPair<TBurnerMedium, double>> multipliers = {{bmCDR, 3.4},
                                                                 {bmCDRW, 3.4},
                                                                 {bmDVDROM, 0.4},
                                                                 {bmDVDPlusR, 0.4},
                                                                 {bmDisk, 0.4},
                                                                 {bmDVDPlusRWDualLayer, 0.4},
                                                                 {bmBDR, 0.1},
                                                                 {bmNoDisc, 0.1},
                                                                 {bmHDDVDR, 0.1}};
        for (const auto &[medium, multiplier] : multipliers) {
            drive.fMedium = medium;
            QCOMPARE(drive.GetDrivespeedMultiplier(0), multiplier);
        }
        // kB/s of 1,000 bytes into sectors per second, rounded: 1x CD 176.4 kB/s, 1x DVD 1,385.
        QCOMPARE(BurnerSectorsPerSecond(7056), 3445);
        QCOMPARE(BurnerSectorsPerSecond(1385), 676);
        QCOMPARE(BurnerSectorsPerSecond(0), 0);

        drive.fDrive = "/dev/sr0";
        drive.fVendorId = "VENDOR";
        drive.fProductId = "WRITER";
        // The name is made of the path, the vendor and the product, and the suffix appears only
        // when the drive can write, as the check after fWriter = false shows.
        QCOMPARE(drive.Name(), QStringLiteral("/dev/sr0 VENDOR WRITER (recorder)"));
        drive.fWriter = false;
        QCOMPARE(drive.Name(), QStringLiteral("/dev/sr0 VENDOR WRITER"));
        for (int i = 0; i < 8; ++i)
            QVERIFY(!BurnerProgressTypeName(TBurnerProgressType(i)).isEmpty());
        QCOMPARE(BurnerProgressTypeName(bptWritingData), QStringLiteral("Writing data"));
    }

    // Looks at a pseudo-drive nothing has been written to yet, so it has to stay in front of
    // burnBlank, which uses the same file.
    void pseudoDrivesListed()
    {
        TBurner burner;
        QVERIFY(select(burner, drive("blank-joliet.iso")));
        // A reference into the burner, valid only while that burner lives and keeps its selection.
        const TBurnerDrive &d = burner.SelectedDrive();
        QVERIFY(d.Writer());
        QCOMPARE(d.Medium(), bmDisk);
        QVERIFY(d.MediaStatus().contains(bmsBlank));
        QVERIFY(d.MediaStatus().contains(bmsRandomlyWritable));
        QCOMPARE(d.Drive(), drive("blank-joliet.iso"));
        // A pseudo-drive offers no list of speeds, so code that shows speeds has to cope with
        // none.
        QCOMPARE(d.DriveSpeedCount(), 0);
        QVERIFY(d.FreeSectors() > 0);
        // Nothing is used on a blank medium, so both numbers agree; burnBlank checks that they
        // differ once a session is there.
        QCOMPARE(d.TotalSectors(), d.FreeSectors());
        QVERIFY(d.Name().endsWith(QLatin1String(" (recorder)")));
    }

    void createIso()
    {
        TBurner burner;
        Recorder recorder;
        recorder.attach(burner);
        fillCommonTree(burner);
        burner.SetJoliet(false); // an image file has Joliet whatever the setting says
        const QString image = fTree.path("out/tree.iso");
        QDir().mkpath(fTree.path("out"));
        QVERIFY2(burner.CreateISO(image), qPrintable(recorder.log.join('\n')));
        // The hidden part file must be gone after success, since it becomes the image.
        QVERIFY(partFiles(fTree.path("out")).isEmpty());

        const QStringList files = jolietFiles(image);
        QVERIFY2(files.contains("/a/b/c.txt") && files.contains("/a/d.txt"),
                 qPrintable(files.join('\n')));
        QVERIFY(files.contains(QStringLiteral("/") + kName70));
        // Joliet has no control characters: the TAB is kept apart from the path, then replaced.
        QVERIFY(files.contains(QStringLiteral("/tab_name.txt")));
        QVERIFY(!files.contains(QStringLiteral("/") + kName120));
        QCOMPARE(jolietContent(image, "/a/b/c.txt"), QByteArray("c content"));
        // The long name is cut, and the log says so.
        bool cut = false;
        // The listed path has a leading slash, so a name left whole would be 121 characters long.
        // Anything under 120 that starts with "/lll" can only be the shortened one.
        for (const QString &file : files)
            cut = cut || (file.startsWith(QStringLiteral("/lll")) && file.size() < kName120.size());
        QVERIFY(cut);
        // The log has to give the full original name, as the shortened one would not tell the user
        // which file was meant.
        QVERIFY(recorder.log.join('\n').contains(kName120));

        const QMap<QString, QByteArray> tree = xorrisoTree(image, fTree.path("extract"));
        QCOMPARE(tree.value("a/b/c.txt"), QByteArray("c content"));
        QCOMPARE(tree.value("a/d.txt"), QByteArray("d content"));
        QCOMPARE(tree.value(kName70), QByteArray("seventy"));
        // isoinfo cannot print UTF-8 names; xorriso reads the Joliet name whole.
        QCOMPARE(tree.value(QStringLiteral("a/") + kCyrillic), QByteArray("cyrillic"));
        // All six entries are there, so the file with the shortened name was kept and not dropped.
        QCOMPARE(tree.size(), 6);
    }

    void createIsoEmptyList()
    {
        TBurner burner;
        const QString image = fTree.path("empty.iso");
        // A list without entries is no error: the result is a valid image with an empty tree. The
        // exit code checked below proves that isoinfo could read it and that the empty list is not
        // the result of a failure.
        QVERIFY(burner.CreateISO(image));
        int code = -1;
        QVERIFY(jolietFiles(image, &code).isEmpty());
        QCOMPARE(code, 0);
        QVERIFY(QFileInfo(image).size() > 0);
    }

    // Folders below the eighth level stay in the ISO 9660 tree of an image and of a burn, folder
    // entries are kept when empty, and what the image still cannot hold (a Joliet path over 240
    // characters) is named and leaves the write marked.
    void deepAndEmptyFolders()
    {
        const QString deepPath = QStringLiteral("1/2/3/4/5/6/7/8/9/10/deep.txt");
        const QString source = fTree.file("deep-src.txt", "deep");
        const QString emptyFolder = fTree.folder("deep-empty");
        const QString image = fTree.path("deep-out.iso");
        // The same entries go once into an image file and once onto a pseudo-drive, as CreateISO
        // and Execute both have to keep deep folders.
        for (const bool burn : {false, true}) {
            TBurner burner;
            Recorder recorder;
            recorder.attach(burner);
            burner.AddFile(source, deepPath);
            burner.AddFile(emptyFolder, QStringLiteral("e/empty"));
            const QString target = burn ? drive("deep.iso") : image;
            if (burn)
                QVERIFY(select(burner, target));
            QVERIFY2(burn ? burner.Execute() : burner.CreateISO(target),
                     qPrintable(recorder.log.join('\n')));
            QVERIFY(!burner.LeftOut());
            const QStringList iso = isoFiles(target);
            // The plain ISO 9660 tree has upper-case names and a version after the semicolon. The
            // path has ten folders, two more than the eight levels the standard allows, and must
            // not be moved elsewhere.
            QVERIFY2(iso.contains(QStringLiteral("/1/2/3/4/5/6/7/8/9/10/DEEP.TXT;1")),
                     qPrintable(iso.join('\n')));
            // The folder has no files, so it is on the disc only because it was added as an entry
            // itself. A folder has no version number.
            QVERIFY(iso.contains(QStringLiteral("/E/EMPTY")));
            const QStringList joliet = jolietFiles(target);
            QVERIFY(joliet.contains(QStringLiteral("/") + deepPath));
            QVERIFY(joliet.contains(QStringLiteral("/e/empty")));
            QCOMPARE(jolietContent(target, QStringLiteral("/") + deepPath), QByteArray("deep"));
        }

        TBurner burner;
        Recorder recorder;
        recorder.attach(burner);
        // Three folders of 90 letters, two slashes between them and "/far.txt" give 270 + 2 + 8 =
        // 280 characters, over the limit of 240, although each single name would fit.
        const QString folder = QString(90, QLatin1Char('f'));
        burner.AddFile(source, folder + u'/' + folder + u'/' + folder + QStringLiteral("/far.txt"));
        burner.AddFile(fTree.file("near-src.txt", "near"), QStringLiteral("near.txt"));
        // The call still succeeds, because the other entries are written. A caller who needs to
        // know whether something is missing has to ask LeftOut() as well.
        QVERIFY2(burner.CreateISO(image), qPrintable(recorder.log.join('\n')));
        QVERIFY(burner.LeftOut());
        QVERIFY2(recorder.log.join('\n').contains(QLatin1String("can't be added to Joliet tree")),
                 qPrintable(recorder.log.join('\n')));
        QCOMPARE(jolietContent(image, QStringLiteral("/near.txt")), QByteArray("near"));
    }

    // An empty second column marks the row with the missing source; the test builds that message
    // itself, since it contains a path of the temporary tree.
    void createIsoFailures_data()
    {
        QTest::addColumn<QString>("imagePath");
        QTest::addColumn<QString>("line");
        QTest::newRow("empty part")
            << "a//b.txt"
            << "Path \"a//b.txt\" is badly formed or contains invalid characters";
        QTest::newRow("dot") << "./b.txt"
                             << "Path \"./b.txt\" is badly formed or contains invalid characters";
        QTest::newRow("dot dot")
            << "a/../b.txt"
            << "Path \"a/../b.txt\" is badly formed or contains invalid characters";
        QTest::newRow("trailing slash")
            << "a/"
            << "Path \"a/\" is badly formed or contains invalid characters";
        QTest::newRow("missing source") << "missing"
                                        << "";
    }

    void createIsoFailures()
    {
        QFETCH(QString, imagePath);
        QFETCH(QString, line);
        TBurner burner;
        Recorder recorder;
        recorder.attach(burner);
        // A folder of its own for each row, so the check that nothing was left behind sees only
        // this row's files.
        const QString folder = fTree.folder(QStringLiteral("fail-%1").arg(QTest::currentDataTag()));
        QString source = fTree.file("ok.txt", "ok");
        if (line.isEmpty()) {
            source = fTree.path("no-such-file");
            // The system's own text is used for the error, so the expected line is right in any
            // language.
            line = QStringLiteral("File %1 cannot be added: %2")
                       .arg(source, QString::fromLocal8Bit(strerror(ENOENT)));
        }
        // A good entry comes first, so the failure is found when part of the tree has already been
        // built, and still nothing may be written.
        burner.AddFile(fTree.file("first.txt", "first"), "first.txt");
        burner.AddFile(source, imagePath);
        QVERIFY(!burner.CreateISO(folder + "/x.iso"));
        QVERIFY2(recorder.log.contains(line), qPrintable(recorder.log.join('\n')));
        // Looks for hidden files too, which would reveal a part file left after the failure.
        QVERIFY(QDir(folder)
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
    }

    void createIsoTooBig()
    {
        const QString big = fTree.path("big.bin");
        // 4 GiB is 4,294,967,296 bytes, one more than a 32-bit length can state, so this is the
        // smallest size that has to be refused. The cast is needed because 4 << 30 does not fit
        // into an int.
        QVERIFY(sparseFile(big, qint64(4) << 30));
        TBurner burner;
        Recorder recorder;
        recorder.attach(burner);
        burner.AddFile(big, "big.bin");
        QVERIFY(!burner.CreateISO(fTree.path("big.iso")));
        QVERIFY(recorder.log.contains(QStringLiteral("File \"%1\" too big").arg(big)));
        QVERIFY(!QFile::exists(fTree.path("big.iso")));
        // Removed at once, so that nothing later in the shared tree reads or copies 4 GiB.
        QFile::remove(big);
    }

    void createIsoAbortAtFirstReport()
    {
        const QString folder = fTree.folder("abort-iso");
        TBurner burner;
        Recorder recorder;
        recorder.attach(burner);
        recorder.onProgress = [](TBurnerProgress &progress) {
            progress.Abort();
        };
        // Three MiB would bring several reports, as createIsoReplacesOnlyAtTheEnd shows, so the
        // single one counted below proves that the job stopped at the cancel.
        burner.AddFile(fTree.file("abort-src.bin", randomBytes(3 << 20, 1)), "data.bin");
        QVERIFY(!burner.CreateISO(folder + "/x.iso"));
        QCOMPARE(recorder.types.size(), 1);
        // CreateISO returns false for a cancel as for an error; this is how a caller tells them
        // apart.
        QVERIFY(burner.WasAborted());
        QVERIFY(QDir(folder)
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
    }

    void createIsoReplacesOnlyAtTheEnd()
    {
        const QString folder = fTree.folder("replace-iso");
        const QString image = folder + "/x.iso";
        QFile old(image);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the old image");
        old.close();
        const QByteArray data = randomBytes(3 << 20, 2);
        TBurner burner;
        Recorder recorder;
        recorder.attach(burner);
        burner.AddFile(fTree.file("replace-src.bin", data), "data.bin");
        // Mid-write the old image is whole and the new one grows under a hidden name; a process
        // killed here would leave the old one.
        QByteArray seenMidWrite;
        QStringList partsMidWrite;
        recorder.onProgress = [&](TBurnerProgress &progress) {
            // Takes one look only, at the first report before the last sector, since seenMidWrite
            // is no longer empty afterwards. At the final report the data would be complete and
            // the check would say nothing.
            if (seenMidWrite.isEmpty() && progress.CurrentSector() < progress.SectorCount()) {
                seenMidWrite = readAll(image);
                partsMidWrite = partFiles(folder);
            }
        };
        QVERIFY(burner.CreateISO(image));
        QCOMPARE(seenMidWrite, QByteArray("the old image"));
        // Exactly one part file, in the folder of the image itself: staying on the same file
        // system lets it take the image's place by a rename.
        QCOMPARE(partsMidWrite.size(), 1);
        QVERIFY(partsMidWrite.first().endsWith(QLatin1String(".part")));
        QVERIFY(partFiles(folder).isEmpty());
        QCOMPARE(jolietContent(image, "/data.bin"), data);
        // 3 MiB of data bring three reports; up to two more are accepted for the sectors of the
        // directory tree and the end.
        QVERIFY(recorder.types.size() >= 3 && recorder.types.size() <= 5); // once per MiB
    }

    void createIsoSourceChangingSize()
    {
        const QString folder = fTree.folder("changing");
        const QString shrinking = fTree.file("changing-b.bin", randomBytes(2 << 20, 7));
        TBurner burner;
        Recorder recorder;
        recorder.attach(burner);
        burner.AddFile(fTree.file("changing-a.bin", randomBytes(3 << 20, 6)), "a.bin");
        // Added as the second entry, behind 3 MiB of other data, so it has not been read yet when
        // the first report arrives.
        burner.AddFile(shrinking, "b.bin");
        // Another program cuts the second file while the first is being written.
        recorder.onProgress = [&](TBurnerProgress &) {
            // Cuts the file once: afterwards its size is 100 and the condition no longer holds.
            if (QFileInfo(shrinking).size() > 100)
                QVERIFY(QFile::resize(shrinking, 100));
        };
        // The sectors of each file are laid out from its size before the data is written, so a
        // file that has become shorter cannot fill its place. The image must fail and not be
        // padded silently.
        QVERIFY(!burner.CreateISO(folder + "/x.iso"));
        QVERIFY(QDir(folder)
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
        QVERIFY2(recorder.log.join('\n').contains("libisofs"), qPrintable(recorder.log.join('\n')));
    }

    void createIsoUnreadableForOtherUser()
    {
        const QString folder = fTree.folder("other-user");
        // The other user gets the target folder, so being unable to write there cannot be the
        // cause of the failure expected below.
        QVERIFY(otheruser::GiveTree(QFile::encodeName(folder)));
        const QString secret = fTree.file("other-user-secret.txt", "secret");
        QVERIFY(::chmod(QFile::encodeName(secret).constData(), 0600) == 0);
        // Opens the way through the temporary tree, so that the second file is refused for its own
        // mode 0600 and the first one can be read.
        QVERIFY(::chmod(QFile::encodeName(fTree.path()).constData(), 0755) == 0);
        const QString readable = fTree.file("src/d.txt", "d content");
        bool ran = false;
        // The result and the log come back as one text, with "true" or "false" on the first line,
        // because the function returns a single byte array to the test.
        const QByteArray answer = otheruser::Run(
            [&] {
                TBurner burner;
                QStringList log;
                burner.SetOnLog([&](TBurner *, const QString &line) { log << line; });
                burner.AddFile(readable, "d.txt");
                burner.AddFile(secret, "secret.txt");
                const bool ok = burner.CreateISO(folder + "/x.iso");
                return QByteArray(ok ? "true\n" : "false\n") + log.join('\n').toUtf8();
            },
            ran);
        QVERIFY(ran);
        QVERIFY2(answer.startsWith("false\n"), answer.constData());
        // The message must name the file and the reason, EACCES, and not just say that the image
        // failed.
        QVERIFY(answer.contains(QStringLiteral("File %1 cannot be added: %2")
                                    .arg(secret, QString::fromLocal8Bit(strerror(EACCES)))
                                    .toUtf8()));
        QVERIFY(QDir(folder)
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
    }

    // Each row has a pseudo-drive of its own, as both need a blank one.
    void burnBlank_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("joliet");
        QTest::newRow("joliet") << "blank-joliet.iso" << true;
        QTest::newRow("iso 9660 only") << "blank-plain.iso" << false;
    }

    void burnBlank()
    {
        QFETCH(QString, file);
        QFETCH(bool, joliet);
        TBurner burner;
        QVERIFY(select(burner, drive(file)));
        Recorder recorder;
        recorder.attach(burner);
        burner.AddFile(fTree.file("src/c.txt", "c content"), "a/b/c.txt");
        burner.AddFile(fTree.file("src/d.txt", "d content"), "a/d.txt");
        burner.SetJoliet(joliet);
        burner.SetVolumeLabel(QStringLiteral("ZELVO_TEST"));
        QVERIFY2(burner.Execute(), qPrintable(recorder.log.join('\n')));
        int code = -1;
        // The pseudo-drive's file is itself a readable image after the burn, so the outside
        // programs open it directly.
        const QStringList files = jolietFiles(drive(file), &code);
        if (joliet) {
            QCOMPARE(code, 0);
            QCOMPARE(files, (QStringList{"/a", "/a/b", "/a/b/c.txt", "/a/d.txt"}));
            QCOMPARE(jolietContent(drive(file), "/a/d.txt"), QByteArray("d content"));
        } else {
            // Without a Joliet tree isoinfo may either report an error or list nothing; both mean
            // that none was written.
            QVERIFY2(code != 0 || files.isEmpty(), qPrintable(files.join('\n')));
        }
        const QMap<QString, QByteArray> tree = xorrisoTree(drive(file), fTree.path("extract"));
        QCOMPARE(tree.size(), 2);
        // Only the contents are compared, without their paths, since on the disc without Joliet
        // the names may appear in the altered ISO 9660 form.
        QCOMPARE(QSet<QByteArray>(tree.begin(), tree.end()),
                 (QSet<QByteArray>{"c content", "d content"}));
        // The medium now holds a session: listed as appendable with its volume name.
        TBurner again(true);
        // The argument true above asks for a fresh scan of the drives
        // (oneJobPerDriveAndNoScanWhileGrabbed counts these), so the state seen is the one after
        // the burn.
        QVERIFY(select(again, drive(file)));
        QVERIFY(again.SelectedDrive().MediaStatus().contains(bmsAppendable));
        QCOMPARE(again.SelectedDrive().VolumeName(), QStringLiteral("ZELVO_TEST"));
        // Part of the space is taken now, whereas on the blank medium both numbers were equal.
        QVERIFY(again.SelectedDrive().TotalSectors() > again.SelectedDrive().FreeSectors());
    }

    void burnSecondSession_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("import");
        QTest::newRow("import") << "multi-import.iso" << true;
        QTest::newRow("new tree alone") << "multi-new.iso" << false;
    }

    void burnSecondSession()
    {
        QFETCH(QString, file);
        QFETCH(bool, import);
        // Makes the first session with a burner of its own; its result would be the whole log,
        // shown by the comparison, if it went wrong.
        QCOMPARE(burnOnce(drive(file), fTree.file("src/old.txt", "old"), "old/old.txt"), QString());
        TBurner second;
        QVERIFY(select(second, drive(file)));
        Recorder recorder;
        recorder.attach(second);
        second.SetImportPreviousSession(import);
        second.AddFile(fTree.file("src/new.txt", "new"), "new.txt");
        QVERIFY2(second.Execute(), qPrintable(recorder.log.join('\n')));
        QVERIFY(recorder.own().contains("Media is not Blank."));
        // With the import the new tree refers to the old files as well. Without it only the new
        // file can be seen, although the first session stays on the medium. The list has the
        // folder "/old" too.
        const QStringList expected
            = import ? QStringList{"/new.txt", "/old", "/old/old.txt"} : QStringList{"/new.txt"};
        QCOMPARE(jolietFiles(drive(file)), expected);
        // Counts files only, so the folder of the first session does not appear: 2 with the
        // import, 1 without.
        QCOMPARE(xorrisoTree(drive(file), fTree.path("extract")).size(), import ? 2 : 1);
    }

    // A second session of the same entries, the previous one imported: a name the disc had to
    // change (no ";" in Joliet, upper case and 31 characters in ISO 9660, a cut long name) is the
    // same file, replaced rather than written beside it.
    void secondSessionKnowsTheDiscsNames_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("joliet");
        QTest::newRow("joliet") << "renamed-joliet.iso" << true;
        QTest::newRow("iso 9660 only") << "renamed-plain.iso" << false;
    }

    void secondSessionKnowsTheDiscsNames()
    {
        QFETCH(QString, file);
        QFETCH(bool, joliet);
        // Each name is altered in its own way: a forbidden character in a file, in a folder on the
        // way and in an empty folder, mixed case, and a length over the limit. The last one is a
        // folder and is added separately.
        const QStringList names{QStringLiteral("a;b.txt"),
                                QStringLiteral("x;y/in.txt"),
                                QStringLiteral("Mixed Case.txt"),
                                kName120,
                                QStringLiteral("empty;folder")};
        // Both sessions use the same names but different content, "first0" and "second0" for the
        // first entry, so the later check can tell which of them survived.
        for (const QByteArray session : {"first", "second"}) {
            TBurner burner;
            QVERIFY(select(burner, drive(file)));
            Recorder recorder;
            recorder.attach(burner);
            burner.SetJoliet(joliet);
            for (int i = 0; i < names.size() - 1; ++i)
                burner.AddFile(
                    fTree.file(QStringLiteral("renamed/%1-%2").arg(QLatin1String(session)).arg(i),
                               session + QByteArray::number(i)),
                    names[i]);
            burner.AddFile(fTree.folder("renamed-empty"), names.last());
            QVERIFY2(burner.Execute(), qPrintable(recorder.log.join('\n')));
        }
        const QMap<QString, QByteArray> tree = xorrisoTree(drive(file), fTree.path("extract"));
        // Four files were added each time. A name not recognised as the same would leave its old
        // file beside the new one, up to eight in all.
        QVERIFY2(tree.size() == 4, qPrintable(QStringList(tree.keys()).join('\n')));
        QCOMPARE(QSet<QByteArray>(tree.begin(), tree.end()),
                 (QSet<QByteArray>{"second0", "second1", "second2", "second3"}));
        // Folders too, the empty one included: five names at the top, one in x;y.
        QStringList top;
        for (const QString &path : isoFiles(drive(file))) {
            // Paths start with a slash, so exactly one slash means the top level. Expected there
            // are three files, the folder x;y and the empty folder.
            if (path.count(u'/') == 1)
                top << path;
        }
        QVERIFY2(top.size() == 5, qPrintable(top.join('\n')));
    }

    // Names that differ on the disc stay apart: upper and lower case on a Joliet disc, and
    // "a;b.txt" beside "a_b.txt" of a disc whose Rock Ridge names are exact.
    void secondSessionKeepsDistinctNames()
    {
        // The second burn imports the first by default, so an upper-case name compared without
        // regard to case would be replaced here and one file lost.
        QCOMPARE(burnOnce(drive("distinct-joliet.iso"),
                          fTree.file("src/upper.txt", "upper"),
                          "README.TXT"),
                 QString());
        QCOMPARE(burnOnce(drive("distinct-joliet.iso"),
                          fTree.file("src/lower.txt", "lower"),
                          "readme.txt"),
                 QString());
        QCOMPARE(jolietFiles(drive("distinct-joliet.iso")),
                 (QStringList{"/README.TXT", "/readme.txt"}));

        const QString rr = drive("distinct-rr.iso");
        // This first session is made by xorriso, which adds Rock Ridge names, so the disc states
        // exactly that the file is called a_b.txt.
        QCOMPARE(run("xorriso",
                     {"-outdev",
                      "stdio:" + rr,
                      "-joliet",
                      "on",
                      "-map",
                      fTree.file("src/ab.txt", "ab"),
                      "/a_b.txt"})
                     .code,
                 0);
        // In Joliet the semicolon becomes "_", so the new name looks like the one already there.
        // The exact Rock Ridge name shows that they are two files, and the old one must not be
        // replaced.
        QCOMPARE(burnOnce(rr, fTree.file("src/semi.txt", "semi"), "a;b.txt"), QString());
        const QMap<QString, QByteArray> tree = xorrisoTree(rr, fTree.path("extract"));
        // Both kept (Joliet tells them apart by a number).
        QCOMPARE(QSet<QByteArray>(tree.begin(), tree.end()), (QSet<QByteArray>{"ab", "semi"}));
    }

    void simulateLeavesTheFile()
    {
        const QString file = drive("simulate.iso");
        // A real session comes first, so there is content that a test recording could damage.
        QCOMPARE(burnOnce(file, fTree.file("src/old.txt", "old"), "old.txt"), QString());
        const QByteArray before = readAll(file);
        TBurner burner;
        QVERIFY(select(burner, file));
        burner.SetSimulate(true);
        burner.AddFile(fTree.file("src/new.txt", "new"), "new.txt");
        QVERIFY(burner.Execute());
        // The whole file is compared byte for byte, which would also reveal data appended behind
        // the old session.
        QCOMPARE(readAll(file), before);
    }

    void writeIsoMadeByXorriso()
    {
        TempTree source;
        source.file("x/one.txt", "one");
        source.file("two.bin", randomBytes(300000, 4));
        const QString image = fTree.path("xorriso.iso");
        QCOMPARE(run("xorriso", {"-as", "mkisofs", "-J", "-o", image, source.path()}).code, 0);
        TBurner burner;
        QVERIFY(select(burner, drive("writeiso.iso")));
        Recorder recorder;
        recorder.attach(burner);
        QVERIFY2(burner.WriteISO(image), qPrintable(recorder.log.join('\n')));
        // cmp ends with 0 only when length and content both agree, so the image must arrive
        // without padding behind it.
        QCOMPARE(run("cmp", {image, drive("writeiso.iso")}).code, 0);

        // A missing image is refused before anything is written.
        Recorder missing;
        // Attaching another recorder to the same burner redirects its log, so the message below
        // cannot come from the successful job before.
        missing.attach(burner);
        QVERIFY(!burner.WriteISO(fTree.path("no-such.iso")));
        QVERIFY(missing.log.contains("Cannot create ISO read stream."));
        // The disc still equals the first image, so the refused job changed nothing on it.
        QCOMPARE(run("cmp", {image, drive("writeiso.iso")}).code, 0);
    }

    void abortAtFirstWritingReport()
    {
        const QString big = fTree.path("abort-big.bin");
        // 256 MiB of zeros take long enough to write that the cancel comes while data is still
        // flowing.
        QVERIFY(sparseFile(big, qint64(256) << 20));
        TBurner burner;
        QVERIFY(select(burner, drive("abort.iso")));
        Recorder recorder;
        recorder.attach(burner);
        recorder.onProgress = [](TBurnerProgress &progress) {
            // Earlier stages report too, so only a report of writing is answered with a cancel;
            // the test is about stopping once the medium is being written.
            if (progress.ProgressType() == bptWritingData)
                progress.Abort();
        };
        burner.AddFile(big, "big.bin");
        QVERIFY(!burner.Execute());
        QVERIFY(burner.WasAborted());
        // No further report of writing may follow the cancelled one.
        QCOMPARE(recorder.types.count(bptWritingData), 1);
        QVERIFY2(recorder.own().contains("The write was cancelled"),
                 qPrintable(recorder.log.join('\n')));
        // After the cancel the same drive is burnt again below, although its file holds a broken
        // session, so a cancelled job must release the drive and leave it usable.
        QFile::remove(big);
        // The drive serves the next job, and so does another one.
        QCOMPARE(burnOnce(drive("abort.iso"), fTree.file("src/d.txt", "d content"), "d.txt"),
                 QString());
        QCOMPARE(jolietContent(drive("abort.iso"), "/d.txt"), QByteArray("d content"));
    }

    void pseudoDriveOnReadOnlyVolume()
    {
        // Without the mount the path would lie on a writable volume and the burn would simply
        // succeed.
        if (!fReadOnlyMounted)
            QSKIP("no read-only volume could be mounted");
        TBurner burner;
        // The drive can still be selected; that its file cannot be written shows only when the job
        // runs.
        QVERIFY(select(burner, fReadOnly + "/drive.iso"));
        Recorder recorder;
        recorder.attach(burner);
        burner.AddFile(fTree.file("src/d.txt", "d content"), "d.txt");
        QVERIFY(!burner.Execute());
        // The reason of the system, a read-only file system, has to reach the log and not only a
        // general failure.
        QVERIFY2(recorder.log.join('\n').contains(QString::fromLocal8Bit(strerror(EROFS))),
                 qPrintable(recorder.log.join('\n')));
    }

    void burnSourceChangingSize()
    {
        const QString big = fTree.path("changing-big.bin");
        // 128 MiB in front of the shrinking file keep the writer busy, so the cut is made before
        // that file's turn comes.
        QVERIFY(sparseFile(big, qint64(128) << 20));
        const QString shrinking = fTree.file("changing-late.bin", randomBytes(2 << 20, 8));
        TBurner burner;
        QVERIFY(select(burner, drive("changing.iso")));
        Recorder recorder;
        recorder.attach(burner);
        burner.AddFile(big, "big.bin");
        burner.AddFile(shrinking, "late.bin");
        recorder.onProgress = [&](TBurnerProgress &) {
            // The condition limits the cut to one report, as the file has 100 bytes from then on.
            if (QFileInfo(shrinking).size() > 100)
                QVERIFY(QFile::resize(shrinking, 100));
        };
        QVERIFY2(!burner.Execute(), qPrintable(recorder.log.join('\n')));
        // By now part of the disc has been written, so the job cannot be undone as with an image
        // file; it has to end as failed and say so.
        QVERIFY(recorder.own().contains("The write failed"));
        QFile::remove(big);
    }

    void eraseMakesItBlank()
    {
        const QString file = drive("erase.iso");
        QCOMPARE(burnOnce(file, fTree.file("src/old.txt", "old"), "old.txt"), QString());
        TBurner burner(true);
        QVERIFY(select(burner, file));
        // Makes sure that the disc really holds a session, or finding it blank at the end would
        // prove nothing.
        QVERIFY(burner.SelectedDrive().MediaStatus().contains(bmsAppendable));
        Recorder recorder;
        recorder.attach(burner);
        QVERIFY2(burner.Erase(true), qPrintable(recorder.log.join('\n')));
        // A new burner with a fresh scan, so the blank state is read from the medium and not
        // remembered by the one that erased it.
        TBurner after(true);
        QVERIFY(select(after, file));
        QVERIFY(after.SelectedDrive().MediaStatus().contains(bmsBlank));
    }

    void twoDrivesAtOnce()
    {
        const QString data = fTree.file("src/twin.bin", randomBytes(8 << 20, 5));
        // Each thread writes only to its own element of the two arrays, so no lock is needed, and
        // the main thread reads them after both joins.
        bool answers[2] = {false, false};
        QStringList logs[2];
        // Checks are left to the main thread: a failing QVERIFY in here would merely return from
        // the lambda. A drive that cannot be selected leaves the answer false.
        auto burn = [&](int index) {
            TBurner burner;
            burner.SetOnLog([&](TBurner *, const QString &line) { logs[index] << line; });
            if (!select(burner, drive(QStringLiteral("twin%1.iso").arg(index + 1))))
                return;
            burner.AddFile(data, "twin.bin");
            answers[index] = burner.Execute();
        };
        std::thread first(burn, 0);
        std::thread second(burn, 1);
        first.join();
        second.join();
        QVERIFY2(answers[0], qPrintable(logs[0].join('\n')));
        QVERIFY2(answers[1], qPrintable(logs[1].join('\n')));
        // Both discs are compared with the whole 8 MiB source, so data mixed up between the two
        // jobs would be found.
        QCOMPARE(jolietContent(drive("twin1.iso"), "/twin.bin"), readAll(data));
        QCOMPARE(jolietContent(drive("twin2.iso"), "/twin.bin"), readAll(data));
    }

    void oneJobPerDriveAndNoScanWhileGrabbed()
    {
        const QString big = fTree.path("scan-big.bin");
        QVERIFY(sparseFile(big, qint64(64) << 20));
        TBurner burner;
        QVERIFY(select(burner, drive("twin1.iso")));
        Recorder recorder;
        recorder.attach(burner);
        // The value -1 stands for "not measured yet": it lets the hook run once and shows
        // afterwards whether it ran at all.
        int scansBefore = -1;
        int scansDuring = -1;
        int drivesDuring = -1;
        bool secondJob = true;
        QStringList secondLog;
        recorder.onProgress = [&](TBurnerProgress &) {
            // The rest is done at the first report only; each further one would start another
            // second job.
            if (scansBefore >= 0)
                return;
            scansBefore = TBurnerService::Instance().ScanCount();
            // Asks for a new scan while the drive is writing. The service must answer from the
            // list it has, so the number of scans does not change and the drives stay listed.
            TBurner during(true);
            scansDuring = TBurnerService::Instance().ScanCount();
            drivesDuring = during.Drives().Count();
            // The drive in use refuses a second job, naming itself.
            during.SetSelectedDriveAddress(address(drive("twin1.iso")));
            during.SetOnLog([&](TBurner *, const QString &line) { secondLog << line; });
            during.AddFile(fTree.file("src/d.txt", "d content"), "d.txt");
            // Runs inside the callback of the first job, which cannot go on until this returns.
            // The second job therefore has to be refused at once; waiting for the drive would
            // never end.
            secondJob = during.Execute();
        };
        burner.AddFile(big, "big.bin");
        // twin1.iso still holds the disc written by twoDrivesAtOnce, which this job does not need.
        burner.SetImportPreviousSession(false);
        QVERIFY2(burner.Execute(), qPrintable(recorder.log.join('\n')));
        // Also proves that a report arrived and the hook did its work, as the number would still
        // be -1 otherwise.
        QVERIFY(scansBefore >= 1);
        QCOMPARE(scansDuring, scansBefore);
        QCOMPARE(drivesDuring, burner.Drives().Count());
        QVERIFY(!secondJob);
        QVERIFY2(secondLog.join('\n').contains(drive("twin1.iso")),
                 qPrintable(secondLog.join('\n')));
        TBurner later(true);
        // Exactly one scan more: the request made during the job was dropped, not put off, and
        // once the drive is free scanning works again.
        QCOMPARE(TBurnerService::Instance().ScanCount(), scansBefore + 1);
        QFile::remove(big);
    }

    void logOfABlankBurn()
    {
        const QString big = fTree.path("log-big.bin");
        QVERIFY(sparseFile(big, qint64(64) << 20));
        TBurner burner;
        QVERIFY(select(burner, drive("logged.iso")));
        Recorder recorder;
        recorder.attach(burner);
        burner.AddFile(big, "big.bin");
        QVERIFY(burner.Execute());
        // Compared as a whole, so order and number matter: "Writing data" is logged once however
        // many progress reports the 64 MiB bring, and no further line of the burner's own may
        // appear.
        const QStringList expected = {
            QStringLiteral("ActiveRecorder: %1").arg(burner.SelectedDrive().Name()),
            "Current media IS supported.",
            "Media is Blank",
            "Adding Tree",
            "Creating image",
            "Starting write",
            "Writing data",
        };
        QCOMPARE(recorder.own(), expected);
        QFile::remove(big);
    }

    void createIsoDiskFull()
    {
        ScratchVolume volume;
        QString why;
        // Mounting can be refused, and filling the real disk is no substitute, so the test is
        // skipped then with the reason.
        if (!volume.mountTemporary(why, "size=512k,mode=0755"))
            QSKIP(qPrintable(why));
        TBurner burner;
        Recorder recorder;
        recorder.attach(burner);
        // The 2 MiB source lies in the normal tree; only the image goes to the volume of 512 KiB,
        // so space runs out while it is written.
        burner.AddFile(fTree.file("full-src.bin", randomBytes(2 << 20, 3)), "data.bin");
        QVERIFY(!burner.CreateISO(volume.path() + "/x.iso"));
        QVERIFY2(recorder.log.join('\n').contains(QString::fromLocal8Bit(strerror(ENOSPC))),
                 qPrintable(recorder.log.join('\n')));
        // The part file has to be removed after the failure, or it would keep the volume full.
        QVERIFY(QDir(volume.path())
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBurner)
#include "tst_burner.moc"
