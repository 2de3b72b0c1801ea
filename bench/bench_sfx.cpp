// Self-extracting archives: a .run file made from a zip of 2,000 files (about 200 MB: part random,
// part text, so both stored and deflated data are unpacked) unpacking itself with --target,
// against unzip -q of the same zip into a folder, alternating; each run reads its archive cold and
// ends once every file it wrote is on the disk. And the size of the extractor stub.
//
// Everything is made in ZELVO_BENCH_DIR, else in the temporary folder, and removed at the end.

#include "bench/alternate.h"
#include "bench/coldio.h"
#include "specialops/tzelvocreatesfxoperation.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kFiles = 2000;
constexpr int kRounds = 5;

// The failure goes to standard output under the benchmark's own name, where its figure would have
// stood.
[[noreturn]] void fail(const char *what)
{
    std::printf("BENCH sfx-extract-200m failed: %s\n", what);
    std::exit(1);
}

// True only if the program started, ended by itself and returned 0. Its output is discarded, and
// -1 waits without the 30 second limit that waitForFinished has by default.
bool run(const QString &program, const QStringList &arguments, const QString &folder = QString())
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

// 2,000 files of 135 KB: 95 KB of random bytes, then 40 KB of words.
bool makeTree(const QString &root)
{
    static const QList<QByteArray> words = {"archive ", "folder ", "photo ", "extract ", "run\n"};
    // The fixed seed gives the same files in every run of the benchmark.
    QRandomGenerator generator(42);
    for (int i = 0; i < kFiles; ++i) {
        // A hundred files to a folder: number 1234 becomes d12/file1234.dat.
        const QString path = root + QStringLiteral("/d%1/file%2.dat").arg(i / 100).arg(i);
        QDir().mkpath(QFileInfo(path).path());
        QByteArray data(95 * 1024, Qt::Uninitialized);
        // fillRange counts in 32-bit words: 97,280 bytes are 24,320 words with none left over, so
        // no byte stays uninitialized.
        generator.fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
        // Whole words are added until the size is reached, so a file may end up to 7 bytes past
        // 138,240, the longest word having 8 characters.
        while (data.size() < 135 * 1024)
            data += words.at(int(generator.bounded(quint32(words.size()))));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return false;
    }
    return true;
}

qint64 treeBytes(const QString &root)
{
    qint64 bytes = 0;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        bytes += QFileInfo(it.next()).size();
    return bytes;
}

// A failed run ends the benchmark, so every value returned is the time of a completed one.
double seconds(const std::function<bool()> &work)
{
    QElapsedTimer timer;
    timer.start();
    if (!work())
        fail("a run");
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString stubPath = QStringLiteral(ZELVO_SFX_STUB);
    QFile stubFile(stubPath);
    if (!stubFile.open(QIODevice::ReadOnly))
        fail("reading the stub");
    QByteArray stub = stubFile.readAll();
    // Whole kilobytes of 1,024 bytes, rounded down, taken before the stub is patched.
    std::printf("BENCH sfx-stub-size value=%lld KB\n", qint64(stub.size() / 1024));

    const QString base = qEnvironmentVariable("ZELVO_BENCH_DIR", QDir::tempPath());
    QTemporaryDir work(base + QStringLiteral("/zelvo-sfx-XXXXXX"));
    if (!work.isValid())
        fail("making the work folder");
    const QString tree = work.filePath(QStringLiteral("tree"));
    const QString zip = work.filePath(QStringLiteral("photos.zip"));
    const QString runFile = work.filePath(QStringLiteral("photos.run"));
    std::printf("making a zip of %d files\n", kFiles);
    // zip runs inside the tree and is given ".", so the archive holds relative names such as
    // d0/file0.dat.
    if (!makeTree(tree) || !run(QStringLiteral("zip"), {QStringLiteral("-qr"), zip, "."}, tree))
        fail("making the zip");
    // The source files are no longer needed, which leaves their space for the two unpacked copies.
    QDir(tree).removeRecursively();
    TZelvoCreateSFXOperation operation(nullptr);
    bool refused = false;
    // Has to come before the stub is written out below as the head of the .run file.
    operation.PatchStub(stub, refused, QByteArray());
    QFile zipFile(zip);
    QFile out(runFile);
    // The stub goes first, because the system starts the file by its head; the unchanged zip
    // follows it.
    if (!zipFile.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)
        || out.write(stub) != stub.size() || out.write(zipFile.readAll()) != zipFile.size())
        fail("making the .run file");
    // Closing writes out what is still buffered. It is also needed for the start: Linux refuses to
    // execute a file that is open for writing.
    out.close();
    // Only adds the owner's right to execute; the other permissions stay as they were.
    out.setPermissions(out.permissions() | QFileDevice::ExeOwner);
    std::printf("  zip of %lld bytes\n", qint64(zipFile.size()));

    const QString ours = work.filePath(QStringLiteral("ours"));
    const QString reference = work.filePath(QStringLiteral("unzip"));
    const TFigure figure = alternate(
        kRounds,
        [&] {
            // Stands outside the measured call, so the preparation does not count.
            prepareColdRun(runFile, ours);
            // The flush is inside the clock, so data still waiting in memory counts as work to be
            // done. It is skipped when unpacking fails.
            const double taken = seconds([&] {
                return run(runFile, {QStringLiteral("--target"), ours}) && flushTree(ours);
            });
            std::printf("  ours  %.3f s\n", taken);
            return taken;
        },
        [&] {
            prepareColdRun(zip, reference);
            const double taken = seconds([&] {
                return run(QStringLiteral("unzip"), {QStringLiteral("-q"), zip, "-d", reference})
                       && flushTree(reference);
            });
            std::printf("  unzip %.3f s\n", taken);
            return taken;
        });
    // Both folders still hold the output of their last round. The test for zero is needed because
    // two empty folders would also be equal.
    const qint64 oursBytes = treeBytes(ours);
    if (oursBytes == 0 || oursBytes != treeBytes(reference))
        fail("both sides unpacking the same files");
    std::printf("  unpacked %lld bytes\n", oursBytes);
    std::printf("BENCH sfx-extract-200m ratio=%.3f best=%.3f\n", figure.median, figure.best);
    return 0;
}
