// The XML viewer on a 50 MB XML file: from the request until its tree has painted the top node
// (read on the worker, settings tree built, frame shown), against `xmllint --noout` parsing the
// same file. Warm file, alternating rounds, median of the rounds' ratios; then the viewer's peak
// memory (the process's high-water mark). Offscreen unless QT_QPA_PLATFORM says otherwise.
#include "bench/firstpaint.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "viewers/txmlfileviewer.h"
#include "viewers/txmlviewerframe.h"

#include "alternate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeView>

#include <cstdio>
#include <memory>

namespace {

constexpr qint64 kFileSize = 50 * 1000 * 1000;

QByteArray makeDocument()
{
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalog>\n";
    doc.reserve(kFileSize + 4096);
    for (int i = 0; doc.size() < kFileSize; ++i) {
        doc += QStringLiteral(
                   "  <book id=\"b%1\" lang=\"de\">\n    <title>Grüße %1</title>\n"
                   "    <price currency=\"EUR\">%2</price>\n    <tags Value=\"a;b;c\"/>\n"
                   "  </book>\n")
                   .arg(i)
                   .arg(i % 100)
                   .toUtf8();
    }
    return doc + "</catalog>\n";
}

double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitializeDiskFiles();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("catalog.xml"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(makeDocument()) < kFileSize) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    const std::unique_ptr<TZelvoFile> item(DiskFileFromPath(path, false, true));
    TZelvoFolderPtr folder(
        GlobalFolders().CreateFolder(DiskFileFromPath(dir.path(), true, true), true, true));
    if (!item || !folder || !TXMLFileViewer::CanView(item.get(), kViewFilter).Contains(vcFrame)) {
        std::fprintf(stderr, "the XML viewer does not offer the file\n");
        return 1;
    }

    std::vector<double> oursTimes, referenceTimes;
    int topRows = 0;
    auto ours = [&] {
        return oursTimes.emplace_back() = untilPainted([&](QWidget *&top) -> QWidget * {
                   std::unique_ptr<TZelvoViewer> viewer(
                       ZelvoViewerClass<TXMLFileViewer>().Create(folder.get(), item.get()));
                   auto *frame = static_cast<TXMLViewerFrame *>(viewer->CreateViewFrame(nullptr));
                   topRows = frame->Model()->rowCount(frame->Model()->index(0, 0));
                   top = frame;
                   return frame->NodeTreeView->viewport();
               });
    };
    bool referenceFailed = false;
    auto reference = [&] {
        QElapsedTimer timer;
        timer.start();
        QProcess lint;
        lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
        referenceFailed |= !lint.waitForFinished(-1) || lint.exitCode() != 0;
        return referenceTimes.emplace_back() = double(timer.nsecsElapsed());
    };
    ours();
    reference();
    if (referenceFailed || topRows < 100000) {
        std::fprintf(stderr, "xmllint failed or the tree is short (%d rows)\n", topRows);
        return 1;
    }
    const TFigure figure = alternate(5, ours, reference);
    std::printf("xmlview-open-50m: ours %.0f ms, xmllint --noout %.0f ms (medians); ratio median "
                "%.3f, best %.3f\n",
                figureOf(oursTimes).median / 1e6,
                figureOf(referenceTimes).median / 1e6,
                figure.median,
                figure.best);
    std::printf("BENCH xmlview-open-50m ratio=%.3f\n", figure.median);
    std::printf("BENCH xmlview-rss-50m value=%.0f MB\n", peakMegabytes());
    folder.reset();
    FinalizeDiskFiles();
    return 0;
}
