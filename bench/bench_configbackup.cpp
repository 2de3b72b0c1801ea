// The configuration backup against zip and unzip on a settings folder with a 5 MB "Settings.xml"
// (a tree of many small nodes, as the program writes it) and 500 FTP site files. Saving: the
// archive of every group by SaveConfiguration (which puts it on the disk before it takes its
// name) against "zip -q -r" of the same files followed by "sync" of the archive. Restoring: the
// archive into a fresh settings folder by LoadConfiguration (read whole, every settings tree
// parsed, all files on the disk before any takes its name) against "unzip -o -q" into a fresh
// folder followed by "sync". The sides take turns (ours first in even rounds); the figure is the
// median and the best of the per-round ratios ours/reference. The folders are made in
// ZELVO_BENCH_DIR, else in the temporary folder.
#include "bench/alternate.h"
#include "foundation/settingsfolder.h"
#include "foundation/tconfigbackup.h"
#include "foundation/treefilerxml.h"
#include "foundation/ttreefilernode.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kRounds = 10;
constexpr int kSites = 500;

bool run(const QString &program, const QStringList &arguments, const QString &folder = {})
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitCode() != 0) {
        std::fprintf(stderr,
                     "%s failed: %s\n",
                     qPrintable(program),
                     process.readAllStandardError().constData());
        return false;
    }
    return true;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// A settings tree of about the size asked for, of the program's own shape: nodes of keys with
// short values.
QByteArray settingsDocument(qint64 size)
{
    TTreeFilerNode tree;
    QByteArray document;
    for (int block = 0; document.size() < size; ++block) {
        TTreeFilerNode *node = tree.GetNodeByName(QStringLiteral("Block%1").arg(block));
        for (int i = 0; i < 2000; ++i) {
            TTreeFilerNode *item = node->GetNodes(QStringLiteral("Item"), i);
            item->WriteString(QStringLiteral("Name"),
                              QStringLiteral("entry %1 of %2").arg(i).arg(block));
            item->WriteInteger(QStringLiteral("Color"), i * 7919 % 16777216);
            item->WriteBool(QStringLiteral("Visible"), i % 3 == 0);
        }
        document = TTreeFilerXML::Save(tree);
    }
    return document;
}

QStringList fileNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString base = qEnvironmentVariable("ZELVO_BENCH_DIR");
    QTemporaryDir root(base.isEmpty() ? QDir::tempPath() + QStringLiteral("/configbackup-XXXXXX")
                                      : base + QStringLiteral("/configbackup-XXXXXX"));
    if (!root.isValid())
        return 1;
    const QString settings = root.filePath(QStringLiteral("settings"));
    QDir().mkpath(settings);
    qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(settings));
    ResetProgramPaths();

    const QByteArray document = settingsDocument(5 * 1024 * 1024);
    writeFile(settings + QStringLiteral("/Settings.xml"), document);
    const QByteArray small = TTreeFilerXML::Save(TTreeFilerNode());
    for (const char *name :
         {"Zelvo.xml", "Startup.xml", "TabLinks.xml", "Toolbar.xml", "Search.xml"})
        writeFile(settings + u'/' + QLatin1String(name), small);
    writeFile(settings + QStringLiteral("/ZelvoTB.ini"), "[Bar0]\nVisible=1\n");
    for (int i = 0; i < kSites; ++i)
        writeFile(
            settings + QStringLiteral("/Site %1.ftp").arg(i),
            QStringLiteral("Host=ftp%1.example.org\nUser=user%1\nPassword=x1y2z3%1\nPort=21\n")
                .arg(i)
                .toUtf8());
    const QStringList files = fileNames(settings);
    std::printf("settings folder: %lld files, Settings.xml %lld bytes\n",
                qlonglong(files.size()),
                qlonglong(document.size()));

    TIncludeRec all;
    all.Settings = all.Config = all.Toolbars = all.FTPfiles = all.VirtualFolders = true;
    const QString ours = root.filePath(QStringLiteral("ours.config.zip"));
    const QString reference = root.filePath(QStringLiteral("reference.zip"));
    ::sync();

    const TFigure save = alternate(
        kRounds,
        [&] {
            QFile::remove(ours);
            QElapsedTimer timer;
            timer.start();
            TConfigBackup::SaveConfiguration(ours, all);
            return double(timer.nsecsElapsed());
        },
        [&] {
            QFile::remove(reference);
            QElapsedTimer timer;
            timer.start();
            run(QStringLiteral("zip"),
                QStringList{QStringLiteral("-q"), QStringLiteral("-r"), reference} + files,
                settings);
            run(QStringLiteral("sync"), {reference});
            return double(timer.nsecsElapsed());
        });
    std::printf("archive: ours %lld bytes, zip %lld bytes\n",
                qlonglong(QFileInfo(ours).size()),
                qlonglong(QFileInfo(reference).size()));
    std::printf("BENCH configbackup-save ratio=%.2f (best %.2f)\n", save.median, save.best);

    int round = 0;
    const auto fresh = [&root, &round](const char *side) {
        const QString folder
            = root.filePath(QStringLiteral("%1-%2").arg(QLatin1String(side)).arg(++round));
        QDir().mkpath(folder);
        return folder;
    };
    QStringList made;
    const TFigure restore = alternate(
        kRounds,
        [&] {
            const QString folder = fresh("ours");
            made << folder;
            qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(folder));
            ResetProgramPaths();
            ::sync();
            QElapsedTimer timer;
            timer.start();
            TConfigBackup::LoadConfiguration(ours, all);
            const double elapsed = double(timer.nsecsElapsed());
            if (fileNames(folder) != files)
                std::fprintf(stderr, "the restore is incomplete\n");
            return elapsed;
        },
        [&] {
            const QString folder = fresh("unzip");
            made << folder;
            ::sync();
            QElapsedTimer timer;
            timer.start();
            run(QStringLiteral("unzip"),
                {QStringLiteral("-o"), QStringLiteral("-q"), ours, QStringLiteral("-d"), folder});
            run(QStringLiteral("sync"), {});
            return double(timer.nsecsElapsed());
        });
    std::printf(
        "BENCH configbackup-restore ratio=%.2f (best %.2f)\n", restore.median, restore.best);
    return 0;
}
