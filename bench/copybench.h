#pragma once

// Shared by the copy benchmarks: the test trees, a cold start for each run, Zelvo's copy through
// the operation handler, the times of one side and the comparison of two trees.

#include <QByteArray>
#include <QList>
#include <QString>

namespace copybench {

constexpr qint64 kLargeFileSize = 128 * 1024 * 1024;
constexpr int kLargeFiles = 8; // 1 GiB
constexpr int kSmallFiles = 20000;
constexpr int kSmallFilesPerFolder = 500;
constexpr int kFlatFiles = 100000;

// The modules a copy through the operation handler needs, with settings in settingsPath.
void initializeModules(const QString &settingsPath);
void finalizeModules();

// kLargeFiles files of kLargeFileSize below root.
bool makeLargeTree(const QByteArray &root);
// kSmallFiles files of 512 bytes to 16 KiB in folders of kSmallFilesPerFolder below root; totalSize
// receives the bytes written.
bool makeSmallTree(const QByteArray &root, qint64 &totalSize);

// kFlatFiles empty files, all in the one folder root: what each file costs beyond its data.
bool makeFlatTree(const QByteArray &root);

// Before every timed run: a fresh empty destination, everything dirty on the disk and the source's
// files out of the page cache, so that each copy reads its source from the disk. False when a page
// of the source's files stayed in the cache (checked with mincore), as on tmpfs: the run then read
// a warm source.
bool prepareRun(const QByteArray &source, const QByteArray &destination);

// Zelvo's copy of the folder source into destination (a start through the operation handler with
// direct execution: expansion, destination checks and the copy on the process's thread); the
// milliseconds until the process has gone, -1 on failure.
qint64 zelvoCopy(const QString &source, const QString &destination);
// cp with the given option (-r, -a) of source into destination; the milliseconds, -1 on failure.
qint64 cpCopy(const QString &option, const QString &source, const QString &destination);

// One side of a comparison: its name and the milliseconds of its runs.
struct TSide
{
    const char *name;
    QList<qint64> times;

    qint64 median() const;
    qint64 best() const;
};

// ours / reference, the reference at least 1 ms.
double ratio(qint64 ours, qint64 reference);
// The ratios of the runs made in the same round (ours / reference of run i), their median and
// the best.
void pairedRatios(const TSide &ours, const TSide &reference, double &median, double &best);
// Writes out what the file system of path holds dirty (syncfs); the milliseconds it took.
qint64 syncMs(const QString &path);

// Writes the data of every file below root to the disk and waits for it (fdatasync of each, after
// the write-back of all was started, so the disk is handed them together): what a copy wrote,
// without the rest of the volume's dirty pages that a syncfs would wait for. False on an error.
bool syncTreeData(const QByteArray &root);

// The two trees hold the same names and contents.
bool sameTree(const QString &a, const QString &b);

// The three sides of a small-files comparison (ours, cp -a, cp -r): one run's times, and the
// medians, bests and the two BENCH lines "BENCH <name> ..." and "BENCH <name>-vs-cp-r ...".
void printRun(int run, const TSide &zelvo, const TSide &cpA, const TSide &cpR);
void printRatios(const char *name, const TSide &zelvo, const TSide &cpA, const TSide &cpR);

} // namespace copybench
