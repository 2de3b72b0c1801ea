// Split and merge of 1 GiB into parts of 100,000,000 bytes through the whole operation (parts under
// hidden names, then named, and the merge script), against split -b of the same file; the merge
// of those parts against cat into one file. The file list of 100,000 files in 100 folders,
// relative paths with sizes and dates, against find -printf writing the same kind of lines. The
// two sides alternate, each onto a fresh folder; nothing is synced by either.
#include "alternate.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/languages.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoprocess.h"
#include "platform/rawfiles.h"
#include "specialops/tzelvofilelistoperation.h"
#include "specialops/tzelvomergeoperation.h"
#include "specialops/tzelvosplitoperation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// 1,073,741,824 bytes, which makes ten full parts and a last one of 73,741,824.
constexpr qint64 kFileSize = qint64(1) << 30;
constexpr qint64 kPartSize = 100000000;
constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 1000;

// Runs one operation from start to end without a window: it creates the process and the operation,
// applies setUp, fills in the source and destination, then prepares and executes. True only if
// both steps report success.
template<typename T>
bool runOperation(const QString &source,
                  const QStringList &names,
                  const QString &destination,
                  const std::function<void(T *)> &setUp)
{
    auto *process = new TZelvoProcess(nullptr, nullptr);
    // The cast holds because the object comes from the class entry of the same T.
    auto *operation = static_cast<T *>(ZelvoOperationClass<T>().Create(process));
    setUp(operation);
    TZelvoFolder *folder = DiskFolderFromPath(source);
    // Each name is joined to the source path. release() gives up the file's ownership here as it
    // is handed to the folder.
    for (const QString &name : names)
        folder->AddFile(DiskFileFromPath(source + u'/' + name).release(), false);
    operation->SetSourceFolder(folder);
    operation->SetDestinationFolder(DiskFolderFromPath(destination));
    process->SetState(psRunning);
    // Execute is reached only after a successful Prepare; otherwise Prepare's result is the one
    // returned.
    TZelvoOperationResult result = operation->Prepare();
    if (result == orSuccess)
        result = operation->Execute();
    // The result is already in a local variable, so nothing of the operation is needed after this.
    delete process;
    // The views' reports are not what is measured.
    while (GlobalContainers()->QueuedCount() > 0)
        GlobalContainers()->DeliveryTick();
    return result == orSuccess;
}

// The tool runs inside folder, so relative output names land there. A tool that cannot start,
// crashes or returns anything but 0 counts as failed.
bool runTool(const QString &program, const QStringList &arguments, const QString &folder)
{
    QProcess tool;
    tool.setWorkingDirectory(folder);
    tool.start(program, arguments);
    return tool.waitForFinished(-1) && tool.exitStatus() == QProcess::NormalExit
           && tool.exitCode() == 0;
}

// Gives milliseconds, or -1 for a failed side, a value no real run can have.
double timed(const std::function<bool()> &work)
{
    QElapsedTimer timer;
    timer.start();
    if (!work()) {
        std::fprintf(stderr, "a side failed\n");
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

void fresh(const QString &folder)
{
    // On the first round there is nothing to remove, which does no harm; mkpath then makes the
    // folder and any missing parents.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

QStringList partNames()
{
    QStringList names;
    // Multiplying instead of dividing counts the short last part as well: 10 * 100,000,000 is
    // still below the file size and 11 * 100,000,000 is not, so the names run from data.bin.000 to
    // data.bin.010.
    for (qint64 n = 0; n * kPartSize < kFileSize; ++n)
        names << QStringLiteral("data.bin.%1").arg(n, 3, 10, QChar(u'0'));
    return names;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    SetLanguageFolder(qEnvironmentVariable("ZELVO_LANGUAGE_DIR"));
    LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
    QTemporaryDir settings;
    // Set before the modules below are initialized, so the settings folder is a temporary one from
    // the start.
    qputenv("ZELVO_SETTINGS_DIR", settings.path().toUtf8() + '/');
    InitializeFileModel();
    InitializeDiskFiles();
    // The results of these two calls are not used; making them here keeps whatever a first call
    // sets up out of the measured times.
    GlobalOperationHandler();
    GlobalContainers();

    // Made in the current folder, so the disk that is measured is the one the program is started
    // on.
    QTemporaryDir work(QDir::currentPath() + QStringLiteral("/bench-split-XXXXXX"));
    const QString source = work.filePath(QStringLiteral("src"));
    QDir().mkpath(source);
    {
        // The inner block ends this object's life, which writes out its buffer and closes the file
        // before the first split reads it.
        QFile file(source + QStringLiteral("/data.bin"));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block(1 << 20, Qt::Uninitialized);
        QRandomGenerator generator(7);
        // 1,024 blocks of 1 MiB give the size exactly. Each is filled with new random data, so no
        // block repeats the one before.
        for (qint64 done = 0; done < kFileSize; done += block.size()) {
            generator.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            file.write(block);
        }
    }
    const QString ourParts = work.filePath(QStringLiteral("ours"));
    const QString theirParts = work.filePath(QStringLiteral("theirs"));

    // The last round leaves both sets of parts in place, and the merge below reads them, so the
    // split has to come first.
    const TFigure split = alternate(
        4,
        [&] {
            // Emptying the folder is done before the clock starts, on both sides.
            fresh(ourParts);
            return timed([&] {
                return runOperation<TZelvoSplitOperation>(
                    source, {QStringLiteral("data.bin")}, ourParts, [](TZelvoSplitOperation *op) {
                        op->SetOperationType(otSplit);
                        op->SetSplitSize(kPartSize);
                    });
            });
        },
        [&] {
            fresh(theirParts);
            return timed([&] {
                // Three-digit numeric suffixes starting at 000 give the names that partNames
                // lists; the cat side of the merge depends on that match.
                return runTool(QStringLiteral("split"),
                               {QStringLiteral("-b"),
                                QString::number(kPartSize),
                                QStringLiteral("-d"),
                                QStringLiteral("-a"),
                                QStringLiteral("3"),
                                source + QStringLiteral("/data.bin"),
                                QStringLiteral("data.bin.")},
                               theirParts);
            });
        });
    std::printf("BENCH split-1g ratio=%.3f (best %.3f)\n", split.median, split.best);
    // Shows the figure at once even when the output goes to a pipe or file, since the next
    // measurement takes a while.
    std::fflush(stdout);

    const QString ourMerge = work.filePath(QStringLiteral("merged-ours"));
    const QString theirMerge = work.filePath(QStringLiteral("merged-theirs"));
    const TFigure merge = alternate(
        4,
        [&] {
            fresh(ourMerge);
            return timed([&] {
                // Only the first part is handed over. That the others were merged too shows in the
                // size check further down.
                return runOperation<TZelvoMergeOperation>(
                    ourParts,
                    {QStringLiteral("data.bin.000")},
                    ourMerge,
                    [](TZelvoMergeOperation *op) { op->SetOperationType(otMerge); });
            });
        },
        [&] {
            fresh(theirMerge);
            // With -c, the shell takes "sh" as its own name, $0, so the parts begin at $1 and "$@"
            // covers them all. The redirection creates data.bin in the working folder, theirMerge.
            QStringList arguments{QStringLiteral("-c"),
                                  QStringLiteral("cat -- \"$@\" > data.bin"),
                                  QStringLiteral("sh")};
            // cat joins its arguments in the order given, so the names must come in rising order.
            for (const QString &name : partNames())
                arguments << theirParts + u'/' + name;
            return timed([&] { return runTool(QStringLiteral("/bin/sh"), arguments, theirMerge); });
        });
    std::printf("BENCH merge-1g ratio=%.3f (best %.3f)\n", merge.median, merge.best);
    std::fflush(stdout);
    // Compares the size, not the contents, and has to run before the folders are removed.
    if (QFileInfo(ourMerge + QStringLiteral("/data.bin")).size() != kFileSize)
        std::fprintf(stderr, "the merged file is not whole\n");
    // The source, two sets of parts and two merged files take 5 GiB together; that is freed before
    // the small files are made.
    QDir(ourParts).removeRecursively();
    QDir(theirParts).removeRecursively();
    QDir(ourMerge).removeRecursively();
    QDir(theirMerge).removeRecursively();
    QFile::remove(source + QStringLiteral("/data.bin"));

    // 100,000 files in 100 folders.
    const QString tree = work.filePath(QStringLiteral("tree"));
    QStringList folders;
    for (int f = 0; f < kFolders; ++f) {
        const QString name = QStringLiteral("folder%1").arg(f, 3, 10, QChar(u'0'));
        folders << name;
        const QByteArray path = Platform::PathBytes(tree + u'/' + name);
        // Nothing has made the tree folder yet, so the first call has to create it along with
        // folder000.
        Platform::MakeFolders(path);
        for (int i = 0; i < kFilesPerFolder; ++i) {
            const QByteArray file = path + "/file" + QByteArray::number(i) + ".txt";
            const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) {
                // The content is the file's number, so sizes run from 1 byte for file0.txt to 3
                // bytes for file999.txt and the lists show differing sizes.
                Platform::WriteAllBytes(fd, QByteArray::number(i));
                ::close(fd);
            }
        }
    }
    // Both sides write list.txt into this one folder; fresh removes the other side's list before
    // each run.
    const QString lists = work.filePath(QStringLiteral("lists"));
    const TFigure list = alternate(
        5,
        [&] {
            fresh(lists);
            return timed([&] {
                // The names passed are the 100 folders, not files, so the files are reached only
                // through ooIncludeSubfolders.
                return runOperation<TZelvoFileListOperation>(
                    tree, folders, lists, [](TZelvoFileListOperation *op) {
                        op->SetOperationType(otFileList);
                        op->SetOperationOptions({ooIncludeSubfolders});
                        op->SetChoices(false, false, true, false);
                        op->SetDestinationSpecification(QStringLiteral("list.txt"));
                    });
            });
        },
        [&] {
            fresh(lists);
            return timed([&] {
                // find starts in the tree, and %P leaves out the leading "./", so a line begins
                // like "folder007/file12.txt (2 - ". The list is written outside the tree and so
                // does not list itself.
                return runTool(QStringLiteral("/bin/sh"),
                               {QStringLiteral("-c"),
                                QStringLiteral("find . -type f -printf '%P (%s - %TY-%Tm-%Td "
                                               "%TH:%TM)\\n' > ")
                                    + lists + QStringLiteral("/list.txt")},
                               tree);
            });
        });
    std::printf("BENCH filelist-100k ratio=%.3f (best %.3f)\n", list.median, list.best);

    // Taken down in the reverse order of the set-up: the handler, then the disk files, then the
    // file model.
    FreeGlobalOperationHandler();
    FinalizeDiskFiles();
    FinalizeFileModel();
    return 0;
}
