// The folder viewer's count of a tree of 200,000 empty files in 200 folders, from the start of
// the count until its finished event, against "du -sb" on the same tree (what a user would run
// instead); both warm, alternating rounds, median of the rounds' ratios. Offscreen unless
// QT_QPA_PLATFORM says otherwise.
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "foundation/languages.h"
#include "viewers/tfolderviewer.h"

#include "alternate.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool makeTree(const QString &root, int count)
{
    for (int i = 0; i < count; ++i) {
        const QString folder = root + QStringLiteral("/d%1").arg(i / 1000);
        if (i % 1000 == 0 && !QDir().mkpath(folder))
            return false;
        const QByteArray name = QFile::encodeName(folder + QStringLiteral("/f%1").arg(i));
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}

double oursMs(const QString &root)
{
    const auto item = DiskFileFromPath(root);
    TFolderViewerFrame frame;
    QElapsedTimer clock;
    clock.start();
    frame.OpenFolder(item.get());
    // The count is over at the finished event, which forgets the iterator.
    while (frame.Iterator())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (!frame.TntLabel1()->text().contains(QStringLiteral("200,000")))
        std::fprintf(stderr, "unexpected totals: %s\n", qPrintable(frame.TntLabel1()->text()));
    return ms;
}

double duMs(const QString &root)
{
    QElapsedTimer clock;
    clock.start();
    QProcess du;
    du.start(QStringLiteral("du"), {QStringLiteral("-sb"), root});
    du.waitForFinished(-1);
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
    InitializeDiskFiles();
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/tree");
    if (!dir.isValid() || !makeTree(root, 200000)) {
        std::fprintf(stderr, "cannot make the tree\n");
        return 1;
    }
    // Warm: both sides read the tree once before the rounds.
    oursMs(root);
    duMs(root);
    const TFigure figure = alternate(
        7, [&] { return oursMs(root); }, [&] { return duMs(root); });
    std::printf("BENCH folderview-count-200k ratio=%.2f (best %.2f)\n", figure.median, figure.best);
    FinalizeDiskFiles();
    return 0;
}
