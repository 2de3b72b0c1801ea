// The disc project: a list file of 100,000 entries opened as a folder until its top is listed
// (the time of one open), and Record to Iso of a 2 GiB project in 2,000 files through the
// operation handler against xorriso's mkisofs emulation writing the same pairs (-graft-points),
// both from a warm source, rounds alternating which side goes first (ZELVO_BENCH_ROUNDS, 2 by
// default).
#include "alternate.h"
#include "audio/burner/burnerservice.h"
#include "audio/discproject/tzelvocdburnoperations.h"
#include "audio/discproject/tzelvocdproject.h"
#include "audiobench.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvooperationextraoptions.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/settingsfiles.h"
#include "foundation/tmainthreadcallqueue.h"
#include "operations/tzelvofileoperation.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/zelvooperationhooks.h"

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

constexpr int kEntries = 100000;
constexpr int kImageFiles = 2000;
constexpr int kFileSize = 1 << 20;

using audiobench::runTool;
using audiobench::syncFile;

void warm(const QStringList &files)
{
    for (const QString &file : files) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            while (!f.read(1 << 20).isEmpty()) {
            }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = qEnvironmentVariableIntValue("ZELVO_BENCH_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("ZELVO_BENCH_ROUNDS")
                           : 2;
    QTemporaryDir work(QDir::currentPath() + QStringLiteral("/bench-discproject-XXXXXX"));
    qputenv("ZELVO_SETTINGS_DIR", work.filePath(QStringLiteral("settings")).toUtf8());
    QDir().mkpath(work.filePath(QStringLiteral("settings")));
    InitializeFileModel();
    InitializeDiskFiles();
    GlobalOperationHandler();
    RegisterStorageFolderClasses();
    RegisterDiscProjectStorage();
    RegisterDiscBurnOperations();
    GlobalContainers();

    // ---- a list file of 100,000 entries over 1,000 sources, opened until listed
    const QString sources = work.filePath(QStringLiteral("sources"));
    QDir().mkpath(sources);
    QStringList sourceFiles;
    for (int i = 0; i < 1000; ++i) {
        const QString file = QStringLiteral("%1/s%2.mp3").arg(sources).arg(i);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write("x") != 1)
            return 1;
        sourceFiles << file;
    }
    std::vector<std::pair<QString, QString>> lines;
    lines.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i)
        lines.emplace_back(QStringLiteral("d%1/e%2.mp3").arg(i / 1000).arg(i),
                           sourceFiles[i % 1000]);
    const QString big = work.filePath(QStringLiteral("big.zcd"));
    if (!SaveFileReplacing(big, TZelvoCDProject::EncodeListFile(4707319808LL, lines)))
        return 1;
    std::vector<double> opens;
    for (int round = 0; round < rounds; ++round) {
        GlobalFolders().Storages().DeleteAllStorages();
        QElapsedTimer timer;
        timer.start();
        const std::unique_ptr<TZelvoFile> item = ProjectFileItem(big);
        TZelvoFolderPtr folder(GlobalFolders().CreateFolder(item->Clone().release(), true, false));
        if (!folder || !folder->OpenFolder({}) || folder->Count() != 100) {
            std::fprintf(stderr, "the project did not list (%d)\n", folder ? folder->Count() : -1);
            return 1;
        }
        opens.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("BENCH zcd-open-100k value=%.1f ms (median of %d, best %.1f)\n",
                figureOf(opens).median,
                rounds,
                figureOf(opens).best);
    std::fflush(stdout);

    // ---- Record to Iso of a 2 GiB project against xorriso with the same pairs
    const QString tree = work.filePath(QStringLiteral("tree"));
    QRandomGenerator generator(77);
    QByteArray block(kFileSize, Qt::Uninitialized);
    std::vector<std::pair<QString, QString>> pairs;
    QStringList treeFiles;
    for (int i = 0; i < kImageFiles; ++i) {
        const QString file = QStringLiteral("%1/f%2.bin").arg(tree).arg(i, 4, 10, QLatin1Char('0'));
        QDir().mkpath(tree);
        generator.fillRange(reinterpret_cast<quint32 *>(block.data()), kFileSize / 4);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(block) != block.size())
            return 1;
        treeFiles << file;
        pairs.emplace_back(QStringLiteral("d%1/f%2.bin").arg(i / 100).arg(i), file);
    }
    const QString project = work.filePath(QStringLiteral("settings/Untitled.zcd"));
    if (!SaveFileReplacing(project, TZelvoCDProject::EncodeListFile(4707319808LL, pairs)))
        return 1;
    const QString pathList = work.filePath(QStringLiteral("pairs.txt"));
    {
        QFile list(pathList);
        if (!list.open(QIODevice::WriteOnly))
            return 1;
        for (const auto &[inside, source] : pairs)
            list.write((inside + u'=' + source + u'\n').toUtf8());
    }
    const QString out = work.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    const QString ours = out + QStringLiteral("/Untitled.iso");
    const QString reference = work.filePath(QStringLiteral("reference.iso"));
    warm(treeFiles);
    const TFigure iso = alternate(
        rounds,
        [&] {
            QFile::remove(ours);
            QElapsedTimer timer;
            timer.start();
            const std::unique_ptr<TZelvoFile> item = ProjectFileItem(QString());
            TZelvoFolderPtr source(
                GlobalFolders().CreateFolder(item->Clone().release(), true, false));
            TZelvoFolderPtr destination(DiskFolderFromPath(out));
            auto extra = std::make_unique<TZelvoCDBurnerExtraOptions>();
            extra->SetExecuteDirect(true);
            TOperationRequest request(
                otCreateISO, std::move(source), destination ? destination->Clone(true) : nullptr);
            request.options = std::move(extra);
            GlobalOperationHandler()->StartOperations(std::move(request));
            WaitInMainThread([] { return GlobalOperationHandler()->ProcessCount() == 0; }, 3600000);
            if (!QFile::exists(ours) || !syncFile(ours)) {
                std::fprintf(stderr, "no image\n");
                std::exit(1);
            }
            return double(timer.nsecsElapsed());
        },
        [&] {
            QFile::remove(reference);
            QElapsedTimer timer;
            timer.start();
            if (!runTool(QStringLiteral("xorriso"),
                         {"-as",
                          "mkisofs",
                          "-quiet",
                          "-J",
                          "-graft-points",
                          "-o",
                          reference,
                          "-path-list",
                          pathList})
                || !syncFile(reference))
                std::exit(1);
            return double(timer.nsecsElapsed());
        });
    std::printf("BENCH project-iso-2g ratio=%.3f (warm source, best %.3f)\n", iso.median, iso.best);
    std::fflush(stdout);
    GlobalFolders().Storages().DeleteAllStorages();
    FreeGlobalOperationHandler();
    TBurnerService::Finish();
    return 0;
}
