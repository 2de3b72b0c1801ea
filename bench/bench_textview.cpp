// The text viewer on a 50 MB UTF-8 log: from the request until its frame has painted once (read,
// decoded, loaded into the editor control, shown), against a QPlainTextEdit given the same file
// with setPlainText and shown. Warm file, alternating rounds, median of the rounds' ratios;
// offscreen unless QT_QPA_PLATFORM says otherwise.
#include "bench/firstpaint.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "viewers/tsyneditframe.h"
#include "viewers/tzelvosyneditviewer.h"

#include "alternate.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr qint64 kLogSize = 50 * 1000 * 1000;

QByteArray makeLog()
{
    QByteArray log;
    log.reserve(kLogSize + 200);
    for (int line = 0; log.size() < kLogSize; ++line) {
        log += QStringLiteral("2026-12-13 07:%1:%2.%3 INFO [worker-%4] request %5 served in %6 ms "
                              "– user “müller” ✓\n")
                   .arg(line / 60000 % 60, 2, 10, QLatin1Char('0'))
                   .arg(line / 1000 % 60, 2, 10, QLatin1Char('0'))
                   .arg(line % 1000, 3, 10, QLatin1Char('0'))
                   .arg(line % 8)
                   .arg(line)
                   .arg(line % 97)
                   .toUtf8();
    }
    return log;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitializeDiskFiles();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("server.log"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(makeLog()) < kLogSize) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    const std::unique_ptr<TZelvoFile> item(DiskFileFromPath(path, false, true));
    TZelvoFolderPtr folder(
        GlobalFolders().CreateFolder(DiskFileFromPath(dir.path(), true, true), true, true));
    if (!item || !folder
        || !TZelvoSynEditViewer::CanView(item.get(), kViewFilter).Contains(vcFrame)) {
        std::fprintf(stderr, "the text viewer does not offer the log\n");
        return 1;
    }

    std::vector<double> oursTimes, referenceTimes;
    qsizetype oursLength = 0;
    qsizetype referenceLength = 0;
    auto ours = [&] {
        return oursTimes.emplace_back() = untilPainted([&](QWidget *&top) -> QWidget * {
                   std::unique_ptr<TZelvoViewer> viewer(
                       ZelvoViewerClass<TZelvoSynEditViewer>().Create(folder.get(), item.get()));
                   auto *frame = static_cast<TSynEditFrame *>(viewer->CreateViewFrame(nullptr));
                   oursLength = frame->SynEdit1->length();
                   top = frame->SynEdit1->window();
                   return frame->SynEdit1->viewport();
               });
    };
    auto reference = [&] {
        return referenceTimes.emplace_back() = untilPainted([&](QWidget *&top) -> QWidget * {
                   QFile file(path);
                   if (!file.open(QIODevice::ReadOnly))
                       return nullptr;
                   auto *edit = new QPlainTextEdit;
                   edit->setReadOnly(true);
                   edit->setPlainText(QString::fromUtf8(file.readAll()));
                   referenceLength = edit->document()->characterCount();
                   top = edit;
                   return edit->viewport();
               });
    };
    // Warm the file and the fonts alike.
    ours();
    reference();
    const TFigure figure = alternate(5, ours, reference);
    if (oursLength < kLogSize || referenceLength < kLogSize / 2) {
        std::fprintf(stderr,
                     "not everything was loaded (%lld, %lld)\n",
                     qint64(oursLength),
                     qint64(referenceLength));
        return 1;
    }
    std::printf("textview-open-50m: ours %.0f ms, QPlainTextEdit %.0f ms (medians); ratio median "
                "%.3f, best %.3f\n",
                figureOf(oursTimes).median / 1e6,
                figureOf(referenceTimes).median / 1e6,
                figure.median,
                figure.best);
    std::printf("BENCH textview-open-50m ratio=%.3f\n", figure.median);
    folder.reset();
    FinalizeDiskFiles();
    return 0;
}
