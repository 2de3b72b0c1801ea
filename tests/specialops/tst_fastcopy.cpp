// The fast copy engine: what it writes (data, mode, times, attributes) in both routines, cached
// and uncached, on the disk and on a memory volume; how it settles destinations; its faults; abort,
// pause, throttle and progress through its clock seam.

#include "operations/filecopyfaults.h"
#include "platform/rawfiles.h"
#include "specialops/fastcopy/tfastcopy.h"
#include "specialops/fastcopy/tzelvofastcopyoperation.h"
#include "tests/common/otheruser.h"
#include "tests/common/scratchvolume.h"
#include "tests/common/testgate.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// Typed as qint64 so that products such as 24 * kMiB are 64-bit and match the engine's sizes in
// QCOMPARE, which wants both sides of one type.
constexpr qint64 kMiB = 1048576;
// What the second file of a job meets while the first is being ended.
enum { kCopied, kFails, kCancelled };
// The two routines of a job: one buffer read and written in turn, or a reader and a writer thread.
constexpr int kRoutines[] = {fcttSameHDD, fcttDifferentHDD};
const char *routineName(int type)
{
    return type == fcttSameHDD ? "one-buffer" : "reader-writer";
}
// A row per routine, in a "type" column.
void addRoutineRows()
{
    QTest::addColumn<int>("type");
    for (const int type : kRoutines)
        QTest::newRow(routineName(type)) << type;
}
// ThreadSanitizer refuses threads in a forked child: no mounts, no helper programs, no other user.
#if defined(ZELVO_TEST_TSAN)
constexpr bool kForksRefused = true;
#else
// Read by tests and initTestCase before a mount, a helper program or a run as another user. Those
// parts are then skipped with a reason instead of failing.
constexpr bool kForksRefused = false;
#endif

// The same size and seed give the same bytes, so a failure can be repeated. Files of one job get
// different seeds, so a block that lands in the wrong file shows up when contents are compared.
QByteArray randomBytes(qint64 size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    // One 32-bit draw is spent per byte and its low eight bits are kept, so a shorter file made
    // from the same seed is a prefix of a longer one.
    for (qint64 i = 0; i < size; ++i)
        data[i] = char(generator.generate() & 0xff);
    return data;
}

// Makes the parent folders as needed, so tests can name deep paths at once. The checks inside
// return from this helper alone: the test is marked failed but its next lines still run.
void writeFile(const QByteArray &path, const QByteArray &content, mode_t mode = 0644)
{
    QByteArray folder;
    QByteArray name;
    Platform::SplitPathBytes(path, folder, name);
    Platform::MakeFolders(folder);
    // The mode given here is cut by the umask and ignored for a file that already exists, which is
    // why fchmod sets it again below.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    QVERIFY(fd >= 0);
    // One write call must take the whole content; a short count is reported as a failure and not
    // continued.
    QCOMPARE(::write(fd, content.constData(), size_t(content.size())), ssize_t(content.size()));
    ::fchmod(fd, mode);
    ::close(fd);
}

// A file that cannot be opened yields the text "<missing>", so an absent file differs from an
// empty one and tests can compare against either in a single line.
QByteArray readFile(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    QByteArray content;
    char block[65536];
    ssize_t n;
    // The loop ends at the end of the file and equally on a read error. An error therefore gives
    // shortened content, which the comparison in the test then rejects.
    while ((n = ::read(fd, block, sizeof block)) > 0)
        content.append(block, n);
    ::close(fd);
    return content;
}

// The share of a file's pages in the page cache, -1 when it cannot be told.
double residentShare(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    struct stat st = {};
    // An empty file is answered with -1 as well: mmap refuses a length of zero, and a share of no
    // pages has no meaning.
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size == 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    const size_t length = size_t(st.st_size);
    // Mapping alone reads nothing in, so the measurement does not fill the cache it looks at. The
    // mapping keeps the file by itself, and the descriptor can be closed at once.
    void *map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return -1;
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    // mincore fills one byte per page, counting a begun page as whole. With 4096-byte pages a file
    // of 4097 bytes needs (4097 + 4095) / 4096 = 2 entries.
    std::vector<unsigned char> pages((length + page - 1) / page);
    const bool told = ::mincore(map, length, pages.data()) == 0;
    ::munmap(map, length);
    if (!told)
        return -1;
    // Only the lowest bit of an entry tells whether the page is resident; the others are reserved
    // and must be masked off.
    const auto resident
        = std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return (p & 1) != 0; });
    return double(resident) / double(pages.size());
}

// The pages of a file in the page cache: all, dirty and under write-back (cachestat).
struct TCacheState
{
    quint64 cached = 0;
    quint64 dirty = 0;
    quint64 writeback = 0;
};

// Returns false when the file cannot be opened or the kernel does not know the call. The counters
// say nothing then, so the result has to be checked before state is read.
bool cacheState(const QByteArray &path, TCacheState &state)
{
#ifndef __NR_cachestat
    constexpr long __NR_cachestat = 451; // one number on every architecture
#endif
    struct
    {
        quint64 offset = 0;
        quint64 length = 0; // to the end
    } range;
    // The kernel fills all five counters in this order. The last two are not passed on, but they
    // need their place here or the kernel would write past the struct.
    struct
    {
        quint64 cache, dirty, writeback, evicted, recentlyEvicted;
    } answer = {};
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool told = ::syscall(__NR_cachestat, fd, &range, &answer, 0) == 0;
    ::close(fd);
    // Filled even when the call failed, from the zeroed answer. Zero dirty pages therefore count
    // as a finding only together with a true result.
    state = {answer.cache, answer.dirty, answer.writeback};
    return told;
}

// Whether files in folder can be written uncached.
bool takesUncachedWrites(const QByteArray &folder)
{
    const QByteArray probe = folder + "/direct-probe";
    // Opening with O_DIRECT is not proof enough, since a file system may accept the flag and still
    // refuse the write. So one block is really written.
    const int fd
        = ::open(probe.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_DIRECT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    void *block = nullptr;
    // Uncached writes need an aligned buffer and an aligned length. 65536 for both satisfies the
    // usual sector and page sizes. posix_memalign reports success as 0 and its block is freed only
    // in that case.
    bool written = ::posix_memalign(&block, 65536, 65536) == 0;
    if (written) {
        std::memset(block, 0, 65536);
        written = ::write(fd, block, 65536) == 65536;
        std::free(block);
    }
    ::close(fd);
    ::unlink(probe.constData());
    return written;
}

// Unfinished copies anywhere below root.
QStringList leftovers(const QString &root)
{
    QStringList found;
    // Hidden is needed because the names looked for begin with a dot. System adds FIFOs and broken
    // links, which the iterator would otherwise pass over in silence.
    QDirIterator it(root,
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName().startsWith(QStringLiteral(".zelvo-")))
            found << path;
    }
    return found;
}

// A clock the test drives: time moves only when the fault seam or a sleep moves it.
class TDrivenClock final : public TFastCopyClock
{
public:
    // Locked because a job can ask for the time from its own threads while the fault hook moves it
    // from another.
    qint64 NowMs() override
    {
        std::lock_guard lock(fLock);
        return fNow;
    }
    // Called from fault hooks to let each I/O step cost a fixed time. It leaves no entry among the
    // sleeps, so work and rest can be told apart afterwards.
    void Advance(qint64 ms)
    {
        std::lock_guard lock(fLock);
        fNow += ms;
    }
    // Returns at once: the sleep is noted, the time moved forward and the observer told. A test of
    // long pauses therefore takes no real time.
    void SleepMs(qint64 ms, SleepKind kind) override
    {
        // The observer is copied under the lock and called after its release. The mutex is not
        // recursive, so an observer asking this clock for the time would otherwise block itself.
        std::function<void(qint64, SleepKind, qint64)> observer;
        {
            std::lock_guard lock(fLock);
            // The time noted is the one before the sleep, so a sleep ends at at + ms. The throttle
            // test derives the work between two sleeps from this.
            sleeps.append({fNow, ms, kind});
            fNow += ms;
            observer = onSleep;
        }
        if (observer)
            observer(ms, kind, fNow);
    }
    struct TSleep
    {
        qint64 at;
        qint64 ms;
        SleepKind kind;
    };
    // Hands out a copy taken under the lock, which the caller can walk while the clock goes on.
    QList<TSleep> Sleeps()
    {
        std::lock_guard lock(fLock);
        return sleeps;
    }
    // Gets the length of the sleep, its kind and the time after it. It is assigned without the
    // lock, so set it before the job starts.
    std::function<void(qint64, SleepKind, qint64)> onSleep;

private:
    std::mutex fLock;
    qint64 fNow = 1000;
    QList<TSleep> sleeps;
};

// What run() gathers from the callbacks. Its counters are added to and not reset, so passing one
// record to two runs gives their sum.
struct TRecorded
{
    int files = 0;
    qint64 bytes = 0;
    int asked = 0;
};

} // namespace

// The tests share one pattern: build sources in a folder, install a fault hook or clock where
// needed, run a job, then check its error list, the bytes at the destination and the absence of
// unfinished copies. A slot ending in _data supplies the rows for the slot of the same name. The
// hook is global, which is why cleanup() takes it out after each row.
class tst_FastCopy : public QObject
{
    Q_OBJECT

private:
    // Shared by the whole run. The tests keep apart by using differently named folders below it,
    // and many row-driven tests add the row's tag to the folder name, so no row meets another's
    // files.
    QTemporaryDir fRoot;
    // Mounted once in initTestCase and used by several tests, so their file names on it must
    // differ. fHaveMemory says whether it is there.
    ScratchVolume fMemory;
    bool fHaveMemory = false;

    // The engine takes paths as raw bytes, because a Linux file name need not be valid UTF-8. Test
    // names are turned into that form here.
    QByteArray path(const QString &relative) const
    {
        return Platform::PathBytes(fRoot.filePath(relative));
    }

    // Runs a job over the files with the answers given; records progress and questions.
    bool run(TFastCopy &job, TRecorded &recorded, TFastCopyConfirmationResult answer = fccrSkip)
    {
        // The callbacks keep a reference to recorded, so it has to live until the transfer is
        // over. The engine reports what was added since its last call, hence the sums.
        job.OnProgress = [&recorded](TFastCopy *, int files, qint64 bytes, int) {
            recorded.files += files;
            recorded.bytes += bytes;
        };
        // Every question gets the same answer. With the default Skip, an unexpected question
        // leaves the destination alone and shows up both in asked and in the missing copy.
        job.OnConfirmation = [&recorded, answer](TFastCopy *,
                                                 TFastCopyConfirmationType,
                                                 int,
                                                 QByteArray &,
                                                 TFastCopyConfirmationResult &result) {
            ++recorded.asked;
            result = answer;
        };
        // Waits for the end, so files and errors can be looked at right after. The tests expect
        // true even when files failed or the transfer was aborted midway, and false when a
        // question is answered with Abort.
        return job.Execute(true);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Comes before the mount below, which relies on this preparation.
        ScratchVolume::PrepareNamespace();
        QVERIFY(fRoot.isValid());
        QString why = QStringLiteral("ThreadSanitizer refuses forks");
        // When forks are refused the mount is not tried and why keeps the text set above. A
        // missing volume is no failure: it gives a warning here, and the tests that need it skip
        // themselves.
        fHaveMemory = !kForksRefused && fMemory.mountTemporary(why, "size=64m,mode=0755");
        if (!fHaveMemory)
            qWarning("no memory volume: %s", qPrintable(why));
    }

    // Runs after each test and each data row, also when a check returned early. The hooks refer to
    // local variables of the test, so none may stay installed once it has returned.
    void cleanup() { SetFileCopyFaultHook({}); }
    // Names that are not UTF-8 are beyond QTemporaryDir.
    void cleanupTestCase() { Platform::RemoveTree(Platform::PathBytes(fRoot.path())); }

    void copiesContentAndAttributes_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("uncached");
        QTest::addColumn<bool>("memory");
        // Nothing, a single byte, and the lengths just below, at and just above 1 MiB, where an
        // error by one in cutting pieces would show. Seven sizes with two volumes, two routines
        // and two cache settings make 56 rows.
        const qint64 sizes[] = {0, 1, 8192, kMiB - 1, kMiB, kMiB + 1, 3 * kMiB + 1};
        for (const bool memory : {false, true})
            for (const int type : kRoutines)
                for (const bool uncached : {true, false})
                    for (const qint64 size : sizes)
                        QTest::addRow("%s %s %s %lld",
                                      memory ? "memory" : "disk",
                                      routineName(type),
                                      uncached ? "uncached" : "cached",
                                      size)
                            << size << type << uncached << memory;
    }

    // Each file arrives whole, with its mode, its times to the nanosecond, a "user." attribute and
    // an access control list, through buffers of 64 KiB that the larger files pass many times.
    void copiesContentAndAttributes()
    {
        QFETCH(qint64, size);
        QFETCH(int, type);
        QFETCH(bool, uncached);
        QFETCH(bool, memory);
        if (memory && !fHaveMemory)
            QSKIP("no memory volume");
        const QByteArray source = path(QStringLiteral("content/src/file.bin"));
        const QByteArray destFolder
            = memory ? Platform::PathBytes(fMemory.path()) : path(QStringLiteral("content/dst"));
        Platform::MakeFolders(destFolder);
        // All rows for one volume share this name. The copy left by the row before is removed
        // first, or fccrUnknown would lead to a question and the answer Skip.
        const QByteArray destination = destFolder + "/file.bin";
        ::unlink(destination.constData());
        const QByteArray data = randomBytes(size, quint32(size));
        writeFile(source, data, 0640);
        QCOMPARE(::setxattr(source.constData(), "user.origin", "test", 4, 0), 0);
        // An access control list: a named user besides the mode's three classes.
        const bool acl = !kForksRefused
                         && QProcess::execute(QStringLiteral("setfacl"),
                                              {QStringLiteral("-m"),
                                               QStringLiteral("u:nobody:r"),
                                               QString::fromUtf8(source)})
                                == 0;
        // Access time, then modification time. The nanosecond parts use all nine digits, so a copy
        // that rounds to microseconds or seconds would fail the comparison below.
        const struct timespec times[2] = {{1400000000, 111111111}, {1500000000, 987654321}};
        // Set after the content is written, because a later write would move the modification time
        // again.
        QCOMPARE(::utimensat(AT_FDCWD, source.constData(), times, 0), 0);

        TFastCopy job;
        job.SetTransferType(TFastCopyTransferType(type));
        // Small against the larger sizes on purpose: 3 MiB + 1 fills 64 KiB 48 times and leaves
        // one byte for a last, nearly empty piece.
        job.SetBufferSize(65536);
        job.SetWindowsReadBuffering(!uncached);
        job.SetWindowsWriteBuffering(!uncached);
        job.Add(source, destination, size, fccrUnknown);
        TRecorded recorded;
        QVERIFY(run(job, recorded));
        // The error line is asked for only when there is an error; index 0 does not exist in an
        // empty list.
        QVERIFY2(job.ErrorCount() == 0, qPrintable(job.ErrorCount() ? job.GetErrorLine(0) : ""));
        QCOMPARE(readFile(destination), data);
        struct stat st = {};
        QCOMPARE(::stat(destination.constData(), &st), 0);
        QCOMPARE(qint64(st.st_size), size);
        QCOMPARE(st.st_mtim.tv_sec, times[1].tv_sec);
        QCOMPARE(st.st_mtim.tv_nsec, times[1].tv_nsec);
        // With an access control list the group bits show the list's mask. Read for nobody beside
        // read for the group leaves the mask at read, so 0640 holds with and without the list.
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        char value[16] = {};
        // Four is the length of "test" without a terminating zero. The L matches the signed long
        // that getxattr returns, as QCOMPARE needs equal types.
        QCOMPARE(::getxattr(destination.constData(), "user.origin", value, sizeof value), 4L);
        QCOMPARE(QByteArray(value, 4), QByteArray("test"));
        if (acl)
            QVERIFY(::getxattr(destination.constData(), "system.posix_acl_access", nullptr, 0) > 0);
        // The progress relayed adds up to the job.
        QCOMPARE(recorded.files, 1);
        QCOMPARE(recorded.bytes, size);
        QVERIFY(leftovers(QString::fromUtf8(destFolder)).isEmpty());
        QVERIFY(job.Files().front()->Written);
    }

    // The memory a job takes, and the sizes assigned and typed.
    void sizes()
    {
        const QByteArray folder = path(QStringLiteral("sizes"));
        // Copies a file of the given size and hands the job back so its buffers can be examined,
        // or null when the run or the copied size was wrong. The job is for reading only: its
        // callbacks still refer to the local record.
        const auto runOf = [&](qint64 size, TFastCopyTransferType type) {
            writeFile(folder + "/src.bin", QByteArray(size, 'x'));
            ::unlink((folder + "/dst.bin").constData());
            auto job = std::make_unique<TFastCopy>();
            job->SetTransferType(type);
            job->Add(folder + "/src.bin", folder + "/dst.bin", size, fccrUnknown);
            TRecorded recorded;
            if (!run(*job, recorded) || readFile(folder + "/dst.bin").size() != size)
                job.reset();
            return job;
        };
        const std::unique_ptr<TFastCopy> small = runOf(600 * 1024, fcttDifferentHDD);
        QVERIFY(small);
        // A file of 600 KiB gets a single buffer of exactly its own size, although two threads and
        // the default buffer size were asked for.
        QCOMPARE(small->BufferCount(), 1);
        QCOMPARE(small->ActualBufferSize(), qint64(600 * 1024));
        const std::unique_ptr<TFastCopy> ring = runOf(2 * kMiB, fcttDifferentHDD);
        QVERIFY(ring);
        // For 2 MiB the memory is a ring: 2621440 bytes in 8 buffers are 327680 each, which is 5 *
        // 65536. The allocation is one more block of 65536 bytes larger than the buffers together.
        QCOMPARE(ring->ActualBufferSize(), qint64(2621440));
        QCOMPARE(ring->BufferCount(), 8);
        QCOMPARE(ring->ActualBufferSize() / ring->BufferCount(), qint64(327680));
        QCOMPARE(ring->AllocatedSize(), qint64(2621440 + 65536));

        TFastCopy job;
        // The default is 64 MiB. The setter does not refuse a larger value but lowers it to 512
        // MiB, as the 1 GiB assigned next shows.
        QCOMPARE(job.BufferSize(), qint64(67108864));
        job.SetBufferSize(1073741824);
        QCOMPARE(job.BufferSize(), qint64(536870912));
        // Text that is no number falls back to 8 MiB. A number counts as MiB: 4096 * 1048576 =
        // 4294967296, one more than 32 bits can hold, so the result must be 64-bit.
        QCOMPARE(TZelvoFastCopyOperation::BufferSizeFromText(QStringLiteral("abc")), 8 * kMiB);
        QCOMPARE(TZelvoFastCopyOperation::BufferSizeFromText(QStringLiteral("4096")),
                 qint64(4294967296));
        // The parser passes large numbers through and the setter applies the limit. The two are
        // therefore checked together here.
        job.SetBufferSize(TZelvoFastCopyOperation::BufferSizeFromText(QStringLiteral("4096")));
        QCOMPARE(job.BufferSize(), qint64(536870912));
    }

    // The blocks share one folder and build on each other: "old report" must outlive the skip,
    // both renames and the abort. Putting an overwriting case for that file in between would break
    // the later checks.
    void settling()
    {
        const QByteArray folder = path(QStringLiteral("settle"));
        writeFile(folder + "/src/report.txt", "new report");
        writeFile(folder + "/dst/report.txt", "old report");

        // A preset Skip is never asked and leaves the destination alone.
        {
            TFastCopy job;
            job.Add(folder + "/src/report.txt", folder + "/dst/report.txt", 10, fccrSkip);
            TRecorded recorded;
            // The answer offered is Overwrite, so a question asked in spite of the preset would
            // also change the bytes checked below.
            QVERIFY(run(job, recorded, fccrOverwrite));
            QCOMPARE(recorded.asked, 0);
            QVERIFY(job.Files().empty()); // a job all skipped returns
            QCOMPARE(readFile(folder + "/dst/report.txt"), QByteArray("old report"));
        }
        // Rename takes the next free numbered name, each run one more.
        for (const char *expected : {"/dst/report(1).txt", "/dst/report(2).txt"}) {
            // The second pass finds report(1).txt left by the first and has to go on to 2. The
            // passes therefore cannot be swapped or run alone.
            TFastCopy job;
            job.Add(folder + "/src/report.txt", folder + "/dst/report.txt", 10, fccrUnknown);
            TRecorded recorded;
            QVERIFY(run(job, recorded, fccrRename));
            QCOMPARE(recorded.asked, 1);
            QCOMPARE(job.Files().front()->Destination, folder + expected);
            QCOMPARE(readFile(folder + expected), QByteArray("new report"));
        }
        QCOMPARE(readFile(folder + "/dst/report.txt"), QByteArray("old report"));
        // Abort: nothing is written at all.
        {
            writeFile(folder + "/src/other.txt", "other");
            TFastCopy job;
            // This file comes first and has no conflict, yet it must not be copied. That shows all
            // destinations are settled before the first byte is written.
            job.Add(folder + "/src/other.txt", folder + "/dst/other.txt", 5, fccrUnknown);
            job.Add(folder + "/src/report.txt", folder + "/dst/report.txt", 10, fccrUnknown);
            TRecorded recorded;
            QVERIFY(!run(job, recorded, fccrAbort));
            QVERIFY(!Platform::EntryExists(folder + "/dst/other.txt"));
            QCOMPARE(readFile(folder + "/dst/report.txt"), QByteArray("old report"));
        }
        // A file never replaces a folder.
        {
            Platform::MakeFolders(folder + "/dst/folder/inside");
            writeFile(folder + "/src/folder", "a file");
            TFastCopy job;
            // Overwrite is preset, so even given permission is not enough. The conflict is
            // recorded as this file's error, and run() still returns true.
            job.Add(folder + "/src/folder", folder + "/dst/folder", 6, fccrOverwrite);
            TRecorded recorded;
            QVERIFY(run(job, recorded));
            QCOMPARE(job.ErrorCount(), 1);
            QVERIFY(Platform::IsFolderBytes(folder + "/dst/folder/inside"));
        }
        // Overwrite replaces only once the copy is complete: a write failing on the way keeps the
        // old bytes and leaves nothing over.
        {
            // 200 KiB are three pieces of 64 KiB and one of 8192 bytes. Failing the third write
            // hits the file when part of it is already written and part is still to come.
            const QByteArray big = randomBytes(200 * 1024, 7);
            writeFile(folder + "/src/big.bin", big);
            writeFile(folder + "/dst/big.bin", "old big");
            // Atomic, because a hook can be called on the job's own threads and not on the thread
            // of the test.
            std::atomic<int> writes{0};
            // The counter stands last in the condition, so only writes of this file are counted.
            // The hook is given the final destination path, although the data does not go there
            // yet. A return of 0 lets the step proceed; another value becomes its error.
            SetFileCopyFaultHook([&](TFileCopyStep step, const QByteArray &p, qint64) {
                return step == TFileCopyStep::Write && p.endsWith("/dst/big.bin") && ++writes == 3
                           ? EIO
                           : 0;
            });
            TFastCopy job;
            job.SetBufferSize(65536);
            job.Add(folder + "/src/big.bin", folder + "/dst/big.bin", big.size(), fccrOverwrite);
            TRecorded recorded;
            QVERIFY(run(job, recorded));
            QCOMPARE(job.ErrorCount(), 1);
            QCOMPARE(job.Files().front()->Error, fcetCannotCreate);
            QCOMPARE(readFile(folder + "/dst/big.bin"), QByteArray("old big"));
            QVERIFY(leftovers(QString::fromUtf8(folder)).isEmpty());
            // Taken out here because the hook refers to writes, which ends with this block.
            SetFileCopyFaultHook({});
            // Without the fault the same job replaces it.
            TFastCopy again;
            again.Add(folder + "/src/big.bin", folder + "/dst/big.bin", big.size(), fccrOverwrite);
            QVERIFY(run(again, recorded));
            QCOMPARE(again.ErrorCount(), 0);
            QCOMPARE(readFile(folder + "/dst/big.bin"), big);
        }
    }

    // A file without a source stops the run before anything starts.
    void emptySource()
    {
        TFastCopy job;
        job.Add(QByteArray(), path(QStringLiteral("nowhere.txt")), 0, fccrUnknown);
        // A missing source is an error in the call itself, so it is thrown and not entered in the
        // list of errors the way a failed file is.
        QVERIFY_THROWS_EXCEPTION(EFastCopyError, job.Execute(true));
        QVERIFY(!Platform::EntryExists(path(QStringLiteral("nowhere.txt"))));
    }

    // A name another program takes while the copy runs is not replaced: the copy is recorded.
    void nameTakenMeanwhile()
    {
        const QByteArray folder = path(QStringLiteral("taken"));
        writeFile(folder + "/src/a.txt", "mine");
        writeFile(folder + "/src/b.txt", "also mine");
        Platform::MakeFolders(folder + "/dst");
        // By the first write the destination has been settled as free. Putting the other program's
        // file there at that moment leaves only the final naming to notice it. EntryExists makes
        // this happen once; writeFile uses plain system calls and does not come back through the
        // hook.
        SetFileCopyFaultHook([&](TFileCopyStep step, const QByteArray &p, qint64) {
            if (step == TFileCopyStep::Write && p.endsWith("/dst/a.txt")
                && !Platform::EntryExists(p))
                writeFile(p, "theirs");
            return 0;
        });
        TFastCopy job;
        job.Add(folder + "/src/a.txt", folder + "/dst/a.txt", 4, fccrUnknown);
        job.Add(folder + "/src/b.txt", folder + "/dst/b.txt", 9, fccrUnknown);
        TRecorded recorded;
        QVERIFY(run(job, recorded));
        // No question was asked: the name was still free when destinations were settled, and a
        // conflict found later is an error and not a choice.
        QCOMPARE(recorded.asked, 0);
        QCOMPARE(job.ErrorCount(), 1);
        QCOMPARE(job.GetErrorIndex(0), 0);
        QCOMPARE(job.Files()[0]->Error, fcetCannotCreate);
        QCOMPARE(job.GetErrorText(0), Platform::ErrorText(EEXIST));
        QCOMPARE(readFile(folder + "/dst/a.txt"), QByteArray("theirs"));
        QCOMPARE(readFile(folder + "/dst/b.txt"), QByteArray("also mine"));
        QVERIFY(leftovers(QString::fromUtf8(folder)).isEmpty());
    }

    void faults_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<qint64>("offset"); // the call that fails: the first at or after it
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("uncached");
        // Two cache settings, two routines and five failing steps give 20 rows.
        for (const bool uncached : {false, true})
            for (const int type : kRoutines) {
                const QByteArray routine
                    = QByteArray(routineName(type)) + (uncached ? " uncached" : " cached");
                // Enumerators are stored as int because the columns are declared so; faults()
                // compares them as int again.
                const auto row = [&](const char *name, TFileCopyStep step, qint64 at, int kind) {
                    QTest::addRow("%s %s", name, routine.constData())
                        << int(step) << at << type << kind << uncached;
                };
                row("open", TFileCopyStep::OpenSource, 0, fcetCannotOpen);
                row("mid-file read", TFileCopyStep::Read, kMiB, fcetCannotOpen);
                row("create", TFileCopyStep::CreateDestination, 0, fcetCannotCreate);
                // Blocks are counted from zero, so the write that fails is the one at byte 196608,
                // after three blocks have gone out.
                row("write at block 3", TFileCopyStep::Write, 3 * 65536, fcetCannotCreate);
                row("naming", TFileCopyStep::Rename, 0, fcetCannotCreate);
            }
    }

    // One error entry of the right kind, nothing of the failed file under its name or left over,
    // and the other files copied.
    void faults()
    {
        QFETCH(int, step);
        QFETCH(qint64, offset);
        QFETCH(int, type);
        QFETCH(int, kind);
        QFETCH(bool, uncached);
        // The row's tag is part of the path, so each row starts with an empty destination and
        // finds only its own leftovers.
        const QByteArray folder = path(QStringLiteral("faults/") + QTest::currentDataTag());
        // The lengths are no multiples of the buffer size, so both files also end in a short last
        // piece.
        const QByteArray bad = randomBytes(2 * kMiB + 5, 3);
        const QByteArray good = randomBytes(kMiB + 3, 4);
        writeFile(folder + "/src/bad.bin", bad);
        writeFile(folder + "/src/good.bin", good);
        writeFile(folder + "/src/small.txt", "small");
        std::atomic<bool> fired{false};
        std::atomic<int> creates{0};
        SetFileCopyFaultHook([&](TFileCopyStep s, const QByteArray &p, qint64 at) {
            // Calls for another step, or before the wanted offset, pass and are not counted as
            // creations.
            if (int(s) != step || at < offset)
                return 0;
            // A new file is first tried without a name: the second file of the job is the one.
            const bool concerned
                = s == TFileCopyStep::CreateDestination ? ++creates == 2 : p.contains("bad.bin");
            // exchange lets exactly one call fail. If the engine tried again it would succeed, so
            // what the test sees is the effect of a single fault.
            return concerned && !fired.exchange(true) ? EIO : 0;
        });
        TFastCopy job;
        job.SetTransferType(TFastCopyTransferType(type));
        job.SetBufferSize(65536);
        job.SetWindowsReadBuffering(!uncached);
        job.SetWindowsWriteBuffering(!uncached);
        // The order of these three matters: the create fault hits the second file of the job, and
        // the checks below expect index 1 to be the bad one. A good file on either side shows that
        // the fault spreads neither back nor forward.
        job.Add(folder + "/src/good.bin", folder + "/dst/good.bin", good.size(), fccrUnknown);
        job.Add(folder + "/src/bad.bin", folder + "/dst/bad.bin", bad.size(), fccrUnknown);
        job.Add(folder + "/src/small.txt", folder + "/dst/small.txt", 5, fccrUnknown);
        Platform::MakeFolders(folder + "/dst");
        TRecorded recorded;
        QVERIFY(run(job, recorded));
        // Makes sure the fault was really met, so a row whose step or offset is not reached cannot
        // pass for another reason.
        QVERIFY(fired);
        QCOMPARE(job.ErrorCount(), 1);
        QCOMPARE(job.GetErrorIndex(0), 1);
        QCOMPARE(int(job.Files()[1]->Error), kind);
        // The text is that of the error the hook returned, so the cause has to travel unchanged
        // from the failing step to the error list.
        QCOMPARE(job.GetErrorText(0), Platform::ErrorText(EIO));
        QVERIFY(!job.Files()[1]->Written);
        QVERIFY(!Platform::EntryExists(folder + "/dst/bad.bin"));
        QCOMPARE(readFile(folder + "/dst/good.bin"), good);
        QCOMPARE(readFile(folder + "/dst/small.txt"), QByteArray("small"));
        QVERIFY(leftovers(QString::fromUtf8(folder)).isEmpty());
    }

    // A full volume: the older destination stays, the rest is copied.
    void fullVolume()
    {
        ScratchVolume volume;
        QString why = QStringLiteral("ThreadSanitizer refuses forks");
        // If forks are refused the volume is not mounted and why keeps its first text, which then
        // becomes the reason for the skip.
        if (kForksRefused || !volume.mountTemporary(why, "size=16k,mode=0755"))
            QSKIP(qPrintable(why));
        const QByteArray destination = Platform::PathBytes(volume.path());
        writeFile(destination + "/old.bin", "older version");
        const QByteArray folder = path(QStringLiteral("full"));
        // Sixteen times the size of the whole volume, so this copy cannot fit, whether or not the
        // old file's room were given up.
        const QByteArray big = randomBytes(256 * 1024, 9);
        writeFile(folder + "/old.bin", big);
        writeFile(folder + "/tiny.txt", "tiny");
        TFastCopy job;
        job.Add(folder + "/old.bin", destination + "/old.bin", big.size(), fccrOverwrite);
        job.Add(folder + "/tiny.txt", destination + "/tiny.txt", 4, fccrUnknown);
        TRecorded recorded;
        QVERIFY(run(job, recorded));
        QCOMPARE(job.ErrorCount(), 1);
        QCOMPARE(job.Files()[0]->Error, fcetCannotCreate);
        QCOMPARE(job.GetErrorText(0), Platform::ErrorText(ENOSPC));
        QCOMPARE(readFile(destination + "/old.bin"), QByteArray("older version"));
        // tiny.txt finds room only if the failed copy has given back what it had taken, so this
        // also checks that its space is released.
        QCOMPARE(readFile(destination + "/tiny.txt"), QByteArray("tiny"));
        QVERIFY(leftovers(volume.path()).isEmpty());
    }

    void endOfAFileOverlapsTheNext_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("namingFails"); // of the first file
        QTest::addColumn<int>("next");         // what the second file meets meanwhile
        // Three cases for each routine, six rows in all. The cancelled rows let the naming
        // succeed, since there the first file is expected to be complete.
        for (const int type : kRoutines) {
            const char *routine = routineName(type);
            QTest::addRow("naming fails, next copied %s", routine) << type << true << int(kCopied);
            QTest::addRow("naming fails, next fails %s", routine) << type << true << int(kFails);
            QTest::addRow("cancelled %s", routine) << type << false << int(kCancelled);
        }
    }

    // A large file is ended (on the disk, named) while the next one is written: its error is its
    // own and comes before the next one's, a cancel leaves it complete and nothing unfinished.
    void endOfAFileOverlapsTheNext()
    {
        QFETCH(int, type);
        QFETCH(bool, namingFails);
        QFETCH(int, next);
        const QByteArray folder = path(QStringLiteral("overlap/") + QTest::currentDataTag());
        const QByteArray first = randomBytes(2 * kMiB + 7, 21);
        const QByteArray second = randomBytes(3 * kMiB + 1, 22);
        writeFile(folder + "/src/first.bin", first);
        writeFile(folder + "/src/second.bin", second);
        writeFile(folder + "/src/third.txt", "third");
        // Opened by a write of the second file and awaited by the naming of the first. This forces
        // the overlap without depending on timing.
        TGate secondWritten;
        std::atomic<bool> overlapped{false};
        std::atomic<bool> failed{false};
        // Declared ahead of the hook because the hook cancels this very job.
        TFastCopy job;
        SetFileCopyFaultHook([&](TFileCopyStep step, const QByteArray &p, qint64 at) {
            if (step == TFileCopyStep::Rename && p.endsWith("/first.bin")) {
                // The naming is held here until the second file is well under way. That works only
                // if another thread goes on writing; an engine doing one after the other would
                // wait out the 20 seconds and leave overlapped false.
                overlapped = secondWritten.WaitAtMost(std::chrono::seconds(20));
                return namingFails ? EIO : 0;
            }
            // 1 MiB into a file of 3 MiB + 1, so there are written parts to clean up and parts
            // still to come.
            if (step == TFileCopyStep::Write && p.endsWith("/second.bin") && at >= kMiB) {
                // The abort is set before the gate opens. The first file is therefore named in a
                // job that is already cancelled, which is the case to be tested.
                if (next == kCancelled)
                    job.SetAborted(true);
                secondWritten.Open();
                // Fails one write only, the first to get here; the gate is open by then, so the
                // first file is not kept waiting.
                if (next == kFails && !failed.exchange(true))
                    return EIO;
            }
            return 0;
        });
        job.SetTransferType(TFastCopyTransferType(type));
        job.SetBufferSize(65536);
        job.Add(folder + "/src/first.bin", folder + "/dst/first.bin", first.size(), fccrUnknown);
        job.Add(folder + "/src/second.bin", folder + "/dst/second.bin", second.size(), fccrUnknown);
        job.Add(folder + "/src/third.txt", folder + "/dst/third.txt", 5, fccrUnknown);
        Platform::MakeFolders(folder + "/dst");
        TRecorded recorded;
        QVERIFY(run(job, recorded));
        QVERIFY2(overlapped, "the first file was named before the second was written");
        QList<int> errors;
        for (int i = 0; i < job.ErrorCount(); ++i)
            errors << job.GetErrorIndex(i);
        // With both faults the list must be 0, 1 whichever of them struck first, because the
        // errors are to appear in the order of the files.
        QList<int> expected;
        if (namingFails)
            expected << 0;
        if (next == kFails)
            expected << 1;
        QCOMPARE(errors, expected);
        for (int i = 0; i < job.ErrorCount(); ++i) {
            QCOMPARE(job.GetErrorText(i), Platform::ErrorText(EIO));
            QCOMPARE(job.Files()[size_t(errors[i])]->Error, fcetCannotCreate);
        }
        QCOMPARE(job.Files()[0]->Written, !namingFails);
        QCOMPARE(readFile(folder + "/dst/first.bin"),
                 namingFails ? QByteArray("<missing>") : first);
        QCOMPARE(readFile(folder + "/dst/second.bin"),
                 next == kCopied ? second : QByteArray("<missing>"));
        // After a cancel the third file is not copied at all, while a failure of the second does
        // not keep it from being copied.
        QCOMPARE(readFile(folder + "/dst/third.txt"),
                 QByteArray(next == kCancelled ? "<missing>" : "third"));
        QVERIFY(leftovers(QString::fromUtf8(folder)).isEmpty());
    }

    void fullWhileTheFileBeforeIsEnded_data() { addRoutineRows(); }

    // The volume has no room for the next file (in another folder) while the one before is still
    // being ended: that one is complete under its name, the next fails alone and leaves nothing.
    void fullWhileTheFileBeforeIsEnded()
    {
        QFETCH(int, type);
        ScratchVolume volume;
        QString why = QStringLiteral("ThreadSanitizer refuses forks");
        if (kForksRefused || !volume.mountTemporary(why, "size=3m,mode=0755"))
            QSKIP(qPrintable(why));
        const QByteArray destination = Platform::PathBytes(volume.path());
        const QByteArray folder = path(QStringLiteral("fullended/") + QTest::currentDataTag());
        // Two files of 2 MiB on a volume of 3 MiB: the first fits and leaves at most 1 MiB, so the
        // second must run out of room.
        const QByteArray first = randomBytes(2 * kMiB, 31);
        const QByteArray second = randomBytes(2 * kMiB, 32);
        writeFile(folder + "/first.bin", first);
        writeFile(folder + "/second.bin", second);
        writeFile(folder + "/third.txt", "third");
        TGate secondStarted;
        std::atomic<bool> overlapped{false};
        std::atomic<int> creates{0};
        // The first file's naming waits until the second creation is reached. Creations are
        // counted because a new file is first made without a name, so its path could not tell them
        // apart.
        SetFileCopyFaultHook([&](TFileCopyStep step, const QByteArray &p, qint64) {
            if (step == TFileCopyStep::Rename && p.endsWith("/first.bin"))
                overlapped = secondStarted.WaitAtMost(std::chrono::seconds(20));
            else if (step == TFileCopyStep::CreateDestination && ++creates == 2)
                secondStarted.Open();
            return 0;
        });
        TFastCopy job;
        job.SetTransferType(TFastCopyTransferType(type));
        job.SetBufferSize(65536);
        job.Add(folder + "/first.bin", destination + "/first.bin", first.size(), fccrUnknown);
        job.Add(
            folder + "/second.bin", destination + "/more/second.bin", second.size(), fccrUnknown);
        job.Add(folder + "/third.txt", destination + "/more/third.txt", 5, fccrUnknown);
        // Made beforehand, so the job needs no room or step of its own for the folder.
        Platform::MakeFolders(destination + "/more");
        TRecorded recorded;
        QVERIFY(run(job, recorded));
        QVERIFY(overlapped);
        QCOMPARE(job.ErrorCount(), 1);
        QCOMPARE(job.GetErrorIndex(0), 1);
        QCOMPARE(job.GetErrorText(0), Platform::ErrorText(ENOSPC));
        QCOMPARE(readFile(destination + "/first.bin"), first);
        QVERIFY(!Platform::EntryExists(destination + "/more/second.bin"));
        // The room the second file had taken must be free again before this small file can be
        // written.
        QCOMPARE(readFile(destination + "/more/third.txt"), QByteArray("third"));
        QVERIFY(leftovers(volume.path()).isEmpty());
    }

    void sourceChangedWhileRead_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("append");
        QTest::addColumn<bool>("uncached");
        for (const bool uncached : {false, true})
            for (const int type : kRoutines)
                for (const bool append : {true, false})
                    QTest::addRow("%s %s %s",
                                  routineName(type),
                                  uncached ? "uncached" : "cached",
                                  append ? "appended" : "truncated")
                        << type << append << uncached;
    }

    // Another program appends to the source or cuts it while it is read: recorded, never named.
    void sourceChangedWhileRead()
    {
        QFETCH(int, type);
        QFETCH(bool, append);
        QFETCH(bool, uncached);
        const QByteArray folder = path(QStringLiteral("changed/") + QTest::currentDataTag());
        writeFile(folder + "/src/grows.bin", randomBytes(3 * kMiB, 5));
        std::atomic<bool> changed{false};
        SetFileCopyFaultHook([&](TFileCopyStep step, const QByteArray &p, qint64 at) {
            // Strikes once, at the first read at or past 1 MiB, when part of the file has already
            // been taken. For a read step the hook is given the source path, so p is the file to
            // change.
            if (step == TFileCopyStep::Read && at >= kMiB && !changed.exchange(true)) {
                if (append) {
                    const int fd = ::open(p.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
                    // A change that could not be made is returned as EIO. The row then fails on
                    // the error kind and does not pass without having changed anything.
                    if (::write(fd, "more", 4) != 4)
                        return EIO;
                    ::close(fd);
                } else if (::truncate(p.constData(), off_t(kMiB + 10)) != 0) {
                    return EIO;
                }
            }
            return 0;
        });
        TFastCopy job;
        job.SetTransferType(TFastCopyTransferType(type));
        job.SetBufferSize(65536);
        job.SetWindowsReadBuffering(!uncached);
        job.SetWindowsWriteBuffering(!uncached);
        job.Add(folder + "/src/grows.bin", folder + "/dst/grows.bin", 3 * kMiB, fccrUnknown);
        Platform::MakeFolders(folder + "/dst");
        TRecorded recorded;
        QVERIFY(run(job, recorded));
        QVERIFY(changed);
        QCOMPARE(job.ErrorCount(), 1);
        QCOMPARE(job.Files()[0]->Error, fcetChanged);
        // The whole line shown to the user is compared, with the full source path in front, so a
        // change to the wording has to be made here as well.
        QCOMPARE(job.GetErrorLine(0),
                 QString::fromUtf8(folder)
                     + "/src/grows.bin changed while it was being copied: it "
                       "was not copied");
        QVERIFY(!Platform::EntryExists(folder + "/dst/grows.bin"));
        QVERIFY(leftovers(QString::fromUtf8(folder)).isEmpty());
    }

    void abortMidTransfer_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("uncached");
        for (const bool uncached : {false, true}) {
            const char *path = uncached ? "uncached" : "cached";
            for (const int type : kRoutines)
                QTest::addRow("%s %s", routineName(type), path) << type << uncached;
        }
    }

    // Aborted in the middle of a file: no unfinished file anywhere, and nothing half named.
    void abortMidTransfer()
    {
        QFETCH(int, type);
        QFETCH(bool, uncached);
        const QByteArray folder = path(QStringLiteral("abort/") + QTest::currentDataTag());
        writeFile(folder + "/src/first.bin", randomBytes(kMiB, 1));
        writeFile(folder + "/src/second.bin", randomBytes(4 * kMiB, 2));
        writeFile(folder + "/src/third.bin", randomBytes(kMiB, 3));
        // Stands before the hook, which sets the abort on it.
        TFastCopy job;
        SetFileCopyFaultHook([&](TFileCopyStep step, const QByteArray &p, qint64 at) {
            // Halfway through the 4 MiB, so the abort meets a file with data both written and
            // missing. The flag is set from inside the write step, not from the test's thread.
            if (step == TFileCopyStep::Write && p.endsWith("second.bin") && at >= 2 * kMiB)
                job.SetAborted(true);
            return 0;
        });
        job.SetTransferType(TFastCopyTransferType(type));
        job.SetBufferSize(65536);
        job.SetWindowsReadBuffering(!uncached);
        job.SetWindowsWriteBuffering(!uncached);
        for (const char *name : {"first.bin", "second.bin", "third.bin"})
            job.Add(folder + "/src/" + name, folder + "/dst/" + name, kMiB, fccrUnknown);
        Platform::MakeFolders(folder + "/dst");
        TRecorded recorded;
        // An abort during the transfer still returns true; that it was cut short is told by
        // Aborted(). Nothing is checked about first.bin, whose ending may overlap with the second.
        QVERIFY(run(job, recorded));
        QVERIFY(job.Aborted());
        QVERIFY(leftovers(QString::fromUtf8(folder)).isEmpty());
        QVERIFY(!Platform::EntryExists(folder + "/dst/second.bin"));
        QVERIFY(!Platform::EntryExists(folder + "/dst/third.bin"));
    }

    // Paused, the transfer sleeps and does no I/O; resumed, it completes.
    void pauseHoldsTheTransfer()
    {
        const QByteArray folder = path(QStringLiteral("pause"));
        const QByteArray data = randomBytes(6 * kMiB, 11);
        writeFile(folder + "/src/big.bin", data);
        Platform::MakeFolders(folder + "/dst");
        // Declared before the job, because the job keeps a pointer to it and must be destroyed
        // first.
        TDrivenClock clock;
        TFastCopy job;
        job.SetClock(&clock);
        // The one-buffer routine reads and writes in turn, so no second thread can still have a
        // call under way when the pause begins and spoil the count.
        job.SetTransferType(fcttSameHDD);
        job.SetBufferSize(65536);
        std::atomic<int> ioCalls{0};
        SetFileCopyFaultHook([&](TFileCopyStep step, const QByteArray &, qint64 at) {
            ++ioCalls;
            // Each step costs 40 ms of the driven time. Without this the clock would stand still
            // between sleeps.
            clock.Advance(40);
            if (step == TFileCopyStep::Write && at >= kMiB)
                job.SetPaused(true);
            return 0;
        });
        int pauseSleeps = 0;
        int ioAtFirstPause = -1;
        int ioAtThirdPause = -1;
        // Sleeps of another kind and those after the third pause are passed over, so the two
        // counts below stay as they were taken.
        clock.onSleep = [&](qint64, TFastCopyClock::SleepKind kind, qint64) {
            if (kind != TFastCopyClock::SleepKind::Pause || ioAtThirdPause >= 0)
                return;
            if (++pauseSleeps == 1)
                ioAtFirstPause = ioCalls;
            if (pauseSleeps == 3) {
                ioAtThirdPause = ioCalls;
                // Resumed: the hook must not pause it again.
                SetFileCopyFaultHook({});
                job.SetPaused(false);
            }
        };
        job.Add(folder + "/src/big.bin", folder + "/dst/big.bin", data.size(), fccrUnknown);
        TRecorded recorded;
        QVERIFY(run(job, recorded));
        QCOMPARE(pauseSleeps, 3);
        QVERIFY(ioAtFirstPause > 0);
        // Equal counts at the first and third pause sleep prove that not a single I/O step
        // happened between them.
        QCOMPARE(ioAtThirdPause, ioAtFirstPause);
        QCOMPARE(readFile(folder + "/dst/big.bin"), data);
    }

    // At 60 % speed every pause is 40 % of the work since the last one.
    void throttle()
    {
        const QByteArray folder = path(QStringLiteral("throttle"));
        const QByteArray data = randomBytes(2 * kMiB, 12);
        writeFile(folder + "/src/big.bin", data);
        Platform::MakeFolders(folder + "/dst");
        TDrivenClock clock;
        SetFileCopyFaultHook([&](TFileCopyStep, const QByteArray &, qint64) {
            // The only cause of work time here: each step takes 25 ms, so the intervals between
            // sleeps are exact and do not depend on the machine.
            clock.Advance(25);
            return 0;
        });
        TFastCopy job;
        job.SetClock(&clock);
        job.SetTransferType(fcttSameHDD);
        job.SetBufferSize(65536);
        // The argument is the share to be slept and not the speed, hence 100 - 60 = 40.
        job.SetSpeedPerc(100 - 60);
        job.Add(folder + "/src/big.bin", folder + "/dst/big.bin", data.size(), fccrUnknown);
        TRecorded recorded;
        QVERIFY(run(job, recorded));
        QCOMPARE(readFile(folder + "/dst/big.bin"), data);
        const auto sleeps = clock.Sleeps();
        // Guards the loop below, which would pass without checking anything if the job had hardly
        // slept.
        QVERIFY(sleeps.size() > 10);
        // Begins with the second entry, because the work before a sleep is measured from the end
        // of the one before it.
        for (int i = 1; i < sleeps.size(); ++i) {
            QCOMPARE(sleeps[i].kind, TFastCopyClock::SleepKind::Throttle);
            // A sleep of 20 ms at 1050 ends at 1070. If the next one starts at 1120, the work in
            // between was 1120 - 1070 = 50 ms.
            const qint64 worked = sleeps[i].at - (sleeps[i - 1].at + sleeps[i - 1].ms);
            // Adding 50 before the division rounds to the nearest millisecond. For 50 ms of work
            // this is (2000 + 50) / 100 = 20 ms of sleep.
            QCOMPARE(sleeps[i].ms, (worked * 40 + 50) / 100);
        }
    }

    // Several files in both routines: the relayed deltas add up to the job's bytes and files.
    void progressAddsUp_data() { addRoutineRows(); }

    void progressAddsUp()
    {
        QFETCH(int, type);
        const QByteArray folder = path(QStringLiteral("progress/") + QTest::currentDataTag());
        TFastCopy job;
        job.SetTransferType(TFastCopyTransferType(type));
        job.SetBufferSize(65536);
        qint64 total = 0;
        for (int i = 0; i < 40; ++i) {
            // Mixes empty, tiny and large files: i = 0 gives 0 bytes, i = 7 gives 7, and i = 6
            // gives 1800006. Adding i keeps the sizes off round numbers, so a lost tail changes
            // the total.
            const qint64 size = (i % 7) * 300000 + i;
            const QByteArray name = "/f" + QByteArray::number(i);
            writeFile(folder + "/src" + name, randomBytes(size, quint32(i)));
            job.Add(folder + "/src" + name, folder + "/dst" + name, size, fccrUnknown);
            total += size;
        }
        Platform::MakeFolders(folder + "/dst");
        TRecorded recorded;
        QVERIFY(run(job, recorded));
        QCOMPARE(job.ErrorCount(), 0);
        // The empty file counts as a file too, although it adds nothing to the bytes.
        QCOMPARE(recorded.files, 40);
        QCOMPARE(recorded.bytes, total);
        QCOMPARE(job.TotalFiles(), 40);
    }

    // What the engine is handed that is no regular file, or that the user may not read: recorded
    // without blocking (a FIFO is never opened for a writer to come), the rest copied.
    void entriesThatAreNoFiles()
    {
        if (kForksRefused)
            QSKIP("ThreadSanitizer refuses threads in a forked child");
        const QByteArray folder = path(QStringLiteral("nofiles"));
        writeFile(folder + "/src/readable.txt", "readable");
        writeFile(folder + "/src/secret.txt", "secret", 0600);
        // The byte 0xff cannot occur in UTF-8, so this name survives only if it is carried as
        // bytes all the way. The escape ends at the dot, which is no hexadecimal digit.
        writeFile(folder + "/src/raw\xff.txt", "not utf-8");
        QCOMPARE(::mkfifo((folder + "/src/pipe").constData(), 0666), 0);
        // The target is a readable regular file, so a link that was followed would be copied. That
        // it fails shows the link itself is judged.
        QCOMPARE(::symlink("readable.txt", (folder + "/src/link").constData()), 0);
        // Made before the tree is given away, so the other user owns it and can write the copies
        // there.
        Platform::MakeFolders(folder + "/dst");
        // The whole root is handed over, not just this folder, since a temporary folder is closed
        // to other users and they could not pass through it.
        QVERIFY(otheruser::GiveTree(Platform::PathBytes(fRoot.path())));
        // Has to follow GiveTree, which would take the file back. Mode 0600 with owner 0 then
        // keeps the other user from reading it.
        QCOMPARE(::chown((folder + "/src/secret.txt").constData(), 0, 0), 0);
        bool ran = false;
        // The job runs as the other user in a child process. Variables changed there would not
        // change here, so the outcome comes back as bytes.
        const QByteArray answer = otheruser::Run(
            [&] {
                TFastCopy job;
                // The same size is given for all, though it is right for readable.txt alone. The
                // name with the raw byte holds 9 bytes and is still expected whole, so the size
                // given is no limit to what is copied.
                for (const char *name :
                     {"readable.txt", "secret.txt", "pipe", "link", "raw\xff.txt"})
                    job.Add(folder + "/src/" + name, folder + "/dst/" + name, 8, fccrUnknown);
                job.Execute(true);
                QByteArray failed;
                // The folder is cut off the front, leaving names that do not depend on where the
                // temporary folder lies.
                for (int i = 0; i < job.ErrorCount(); ++i)
                    failed += job.Files()[size_t(job.GetErrorIndex(i))]->Source.mid(folder.size())
                              + ' '
                              + QByteArray::number(
                                  int(job.Files()[size_t(job.GetErrorIndex(i))]->Error))
                              + ';';
                return failed;
            },
            ran);
        QVERIFY(ran);
        // The failures are listed in the order the files were added, all with the same error kind.
        // The two files that were copied do not appear.
        QCOMPARE(answer, QByteArray("/src/secret.txt 1;/src/pipe 1;/src/link 1;"));
        QCOMPARE(readFile(folder + "/dst/readable.txt"), QByteArray("readable"));
        QCOMPARE(readFile(folder + "/dst/raw\xff.txt"), QByteArray("not utf-8"));
        for (const char *name : {"secret.txt", "pipe", "link"})
            QVERIFY(!Platform::EntryExists(folder + "/dst/" + name));
        QVERIFY(leftovers(QString::fromUtf8(folder)).isEmpty());
    }

    // A transfer started without blocking runs on; its end is told on the main thread, and not
    // at all once the job is gone.
    void finishedOnTheMainThread()
    {
        const QByteArray folder = path(QStringLiteral("finished"));
        writeFile(folder + "/src/a.txt", "a");
        Platform::MakeFolders(folder + "/dst");
        int told = 0;
        {
            TFastCopy job;
            // The check runs inside the callback, because the thread it arrives on can be told
            // only there.
            job.OnFinised = [&told](TFastCopy *) {
                QCOMPARE(QThread::currentThread(), QCoreApplication::instance()->thread());
                ++told;
            };
            job.Add(folder + "/src/a.txt", folder + "/dst/a.txt", 1, fccrUnknown);
            QVERIFY(job.Execute(false));
            // Runs the event loop while it waits. A plain wait on this thread would keep the
            // callback from being delivered.
            QTRY_COMPARE(told, 1);
            QCOMPARE(readFile(folder + "/dst/a.txt"), QByteArray("a"));
        }
        {
            auto job = std::make_unique<TFastCopy>();
            job->OnFinised = [&told](TFastCopy *) {
                ++told;
            };
            job->Add(folder + "/src/a.txt", folder + "/dst/b.txt", 1, fccrUnknown);
            // The copy is complete on return, but the callback would be delivered only by the
            // event loop, which has not run since.
            QVERIFY(job->Execute(true));
            // The job is destroyed before events are processed. In the other order the callback
            // would be delivered and nothing would be tested.
            job.reset();
            QCoreApplication::processEvents();
            // Still 1 from the block above: the second job's callback was dropped together with
            // it.
            QCOMPARE(told, 1);
        }
    }

    // Uncached (asked for), a large copy passes by the page cache, in both routines: neither the
    // source's pages nor the copy's stay there.
    void uncachedLeavesTheCacheAlone()
    {
        const QByteArray folder = path(QStringLiteral("uncached"));
        Platform::MakeFolders(folder);
        if (!takesUncachedWrites(folder))
            QSKIP("the work folder's volume takes no uncached writes");
        const qint64 size = 24 * kMiB;
        const QByteArray data = randomBytes(size, 7);
        for (const auto type : {fcttSameHDD, fcttDifferentHDD}) {
            const QByteArray source = folder + "/src.bin";
            const QByteArray destination = folder + "/dst-" + QByteArray::number(int(type));
            writeFile(source, data);
            // Written out, the source's clean pages can leave the cache.
            const int fd = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(fd >= 0);
            QCOMPARE(::fdatasync(fd), 0);
            QCOMPARE(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
            ::close(fd);
            // Measured and not taken as zero, since the kernel treats DONTNEED as advice and may
            // keep pages.
            const double before = residentShare(source);
            TFastCopy job;
            job.SetTransferType(type);
            job.SetBufferSize(8 * kMiB);
            job.SetWindowsReadBuffering(false);
            job.SetWindowsWriteBuffering(false);
            job.Add(source, destination, size, fccrUnknown);
            TRecorded recorded;
            QVERIFY(run(job, recorded));
            QCOMPARE(job.ErrorCount(), 0);
            // Both shares have to be measured before readFile below, which would itself bring the
            // copy's pages into the cache.
            const double read = residentShare(source);
            // A tenth is allowed for pages that get in by other ways. With 4 KiB pages the 24 MiB
            // are 6144 pages, so about 614 more are accepted.
            QVERIFY2(read <= before + 0.1, qPrintable(QString::number(read)));
            const double copy = residentShare(destination);
            // The lower bound rules out -1, which would otherwise pass as a very small share.
            QVERIFY2(copy >= 0 && copy < 0.1, qPrintable(QString::number(copy)));
            QCOMPARE(readFile(destination), data);
        }
    }

    // By default a large copy goes through the cache and ends with its data on the disk: its
    // pages are there, none of them dirty or still being written, in both routines.
    void defaultEndsOnTheDisk()
    {
        const QByteArray folder = path(QStringLiteral("ondisk"));
        Platform::MakeFolders(folder);
        struct statfs volume = {};
        QCOMPARE(::statfs(folder.constData(), &volume), 0);
        if (quint64(volume.f_type) == TMPFS_MAGIC)
            QSKIP("a memory volume has no disk to write to");
        // The odd five bytes give the copy a last piece that is no whole page.
        const qint64 size = 24 * kMiB + 5;
        const QByteArray data = randomBytes(size, 13);
        const QByteArray source = folder + "/src.bin";
        writeFile(source, data);
        for (const auto type : {fcttSameHDD, fcttDifferentHDD}) {
            const QByteArray destination = folder + "/dst-" + QByteArray::number(int(type));
            // Neither buffering setter is called on this job, as the defaults are what is being
            // tested.
            TFastCopy job;
            job.SetTransferType(type);
            job.SetBufferSize(8 * kMiB);
            job.Add(source, destination, size, fccrUnknown);
            TRecorded recorded;
            QVERIFY(run(job, recorded));
            QCOMPARE(job.ErrorCount(), 0);
            TCacheState state;
            // Asked before readFile, which would load pages and make the check for cached ones
            // pass whatever the engine had done.
            if (!cacheState(destination, state))
                QSKIP("the kernel tells no page cache state");
            QVERIFY2(state.cached > 0, "written past the cache");
            QCOMPARE(state.dirty, quint64(0));
            QCOMPARE(state.writeback, quint64(0));
            QCOMPARE(readFile(destination), data);
        }
    }

    // Buffers whose size is no multiple of 1 MiB still cut every uncached read and write at the
    // file's 1 MiB marks: a call straddling them made large copies several times slower.
    void piecesKeepToTheFilesBlocks()
    {
        const QByteArray folder = path(QStringLiteral("pieces"));
        Platform::MakeFolders(folder);
        const qint64 size = 7 * kMiB + 5;
        const QByteArray data = randomBytes(size, 11);
        const QByteArray source = folder + "/src.bin";
        writeFile(source, data);
        for (const auto type : {fcttSameHDD, fcttDifferentHDD}) {
            const QByteArray destination = folder + "/dst-" + QByteArray::number(int(type));
            // Reader and writer threads both come through the hook, and one lock covers the two
            // lists.
            std::mutex lock;
            QList<qint64> reads;
            QList<qint64> writes;
            SetFileCopyFaultHook([&](TFileCopyStep step, const QByteArray &, qint64 at) {
                std::lock_guard guard(lock);
                if (step == TFileCopyStep::Read)
                    reads << at;
                else if (step == TFileCopyStep::Write)
                    writes << at;
                return 0;
            });
            TFastCopy job;
            job.SetTransferType(type);
            // 3 MiB and 64 KiB are 3211264 bytes. A buffer filled in one go would run past the
            // mark at 3145728 and the next call would start beyond it.
            job.SetBufferSize(3 * kMiB + 65536);
            job.SetWindowsReadBuffering(false);
            job.SetWindowsWriteBuffering(false);
            job.Add(source, destination, size, fccrUnknown);
            TRecorded recorded;
            QVERIFY(run(job, recorded));
            // Removed before the lists and the lock end with this pass of the loop, since the hook
            // refers to them.
            SetFileCopyFaultHook({});
            QCOMPARE(job.ErrorCount(), 0);
            QCOMPARE(readFile(destination), data);
            for (const QList<qint64> *starts : {&reads, &writes}) {
                // A call that straddled a mark would leave no call starting there, so a start at
                // each mark is the proof. For 7 MiB + 5 the marks are 0 to 7 MiB, eight in all;
                // the last one begins the piece of five bytes.
                for (qint64 mark = 0; mark < size; mark += kMiB)
                    QVERIFY2(starts->contains(mark), qPrintable(QString::number(mark)));
            }
        }
    }

    // Auto: a memory volume is never the same disk as another; the run tells the mode it took.
    void detectsDisks()
    {
        if (!fHaveMemory)
            QSKIP("no memory volume");
        const QByteArray folder = path(QStringLiteral("detect"));
        writeFile(folder + "/src/a.txt", "a");
        TRecorded recorded;
        // No transfer type is set, so the job has to choose by itself. After the run
        // TransferType() gives the mode chosen.
        TFastCopy other;
        other.Add(
            folder + "/src/a.txt", Platform::PathBytes(fMemory.path()) + "/a.txt", 1, fccrUnknown);
        QVERIFY(run(other, recorded));
        QCOMPARE(other.TransferType(), fcttDifferentHDD);
        QCOMPARE(readFile(Platform::PathBytes(fMemory.path()) + "/a.txt"), QByteArray("a"));
    }
};

// Provides a main with a QCoreApplication and no display. The application object is needed by
// finishedOnTheMainThread, which asks for its thread and runs its event loop.
QTEST_GUILESS_MAIN(tst_FastCopy)
#include "tst_fastcopy.moc"
