// The big-file viewer: Find from the top to a match near the end of a 1 GiB log, through the
// panel's search worker until its answer arrives, against grep -F -a -b -m1 of the same text, both
// warm, alternating; and the repaint of the panel after each of 1,000 thumb jumps over a 5 GiB
// sparse file with text at every place a jump lands, its median.
#include "viewers/tbigfileviewerpanel.h"

#include "alternate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <vector>

namespace {

const QByteArray kNeedle("ZELVO-FIND-MARKER-0042");

// Log lines of varied words up to size, the needle in the last 64 KiB.
bool writeLog(const QString &path, qint64 size, qint64 &needleAt)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator random(7);
    QByteArray block;
    for (int i = 0; block.size() < (4 << 20); ++i) {
        block += QByteArray::number(i % 86400).rightJustified(6, '0') + " INFO worker-"
                 + QByteArray::number(random.bounded(64)) + " served /static/asset-"
                 + QByteArray::number(random.bounded(100000)) + ".js in "
                 + QByteArray::number(random.bounded(900)) + " ms\n";
    }
    qint64 written = 0;
    while (written + block.size() < size - (64 << 10)) {
        if (file.write(block) != block.size())
            return false;
        written += block.size();
    }
    QByteArray tail = block.left(size - written);
    needleAt = written + tail.size() - 4096;
    tail.replace(needleAt - written, kNeedle.size(), kNeedle);
    return file.write(tail) == tail.size();
}

double findOurs(TBigFileViewerPanel &panel)
{
    panel.Scroll(TBigFileScroll::Top);
    QElapsedTimer timer;
    timer.start();
    const bool found = panel.FindText(QString::fromLatin1(kNeedle));
    const double elapsed = double(timer.nsecsElapsed());
    if (!found) {
        std::fprintf(stderr, "the viewer did not find the text\n");
        std::exit(1);
    }
    return elapsed;
}

double findGrep(const QString &path, qint64 needleAt)
{
    QProcess grep;
    QElapsedTimer timer;
    timer.start();
    grep.start(QStringLiteral("grep"),
               {"-F", "-a", "-b", "-m1", QString::fromLatin1(kNeedle), path});
    grep.waitForFinished(-1);
    const double elapsed = double(timer.nsecsElapsed());
    const qint64 lineAt = grep.readAllStandardOutput().split(':').value(0).toLongLong();
    if (grep.exitCode() != 0 || lineAt > needleAt || needleAt - lineAt > 4096) {
        std::fprintf(stderr, "grep did not find the text where it is\n");
        std::exit(1);
    }
    return elapsed;
}

// Counts the paints of a widget, so that a repaint that draws nothing is caught.
class TPaintCounter : public QObject
{
public:
    int fPaints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        fPaints += event->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;

    {
        const QString log = dir.filePath("big.log");
        qint64 needleAt = 0;
        if (!writeLog(log, 1LL << 30, needleAt)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(log));
            return 1;
        }
        TBigFileViewerPanel panel;
        panel.resize(879, 550);
        panel.show();
        if (!panel.OpenFile(log))
            return 1;
        panel.SetQuickViewMode(qvmHex); // the top lands on the match itself
        findOurs(panel);                // warm the page cache and both programs
        findGrep(log, needleAt);
        if (panel.Position() != needleAt) {
            std::fprintf(
                stderr, "the viewer stopped at %lld, not %lld\n", panel.Position(), needleAt);
            return 1;
        }
        std::vector<double> ours, reference;
        const TFigure figure = alternate(
            7,
            [&] {
                ours.push_back(findOurs(panel));
                return ours.back();
            },
            [&] {
                reference.push_back(findGrep(log, needleAt));
                return reference.back();
            });
        std::printf("bigfile-find-1g: ours %.1f ms, grep %.1f ms (best ratio %.2f)\n",
                    figureOf(ours).median / 1e6,
                    figureOf(reference).median / 1e6,
                    figure.best);
        std::printf("BENCH bigfile-find-1g ratio=%.2f\n", figure.median);
        QFile::remove(log);
    }

    {
        const QString sparse = dir.filePath("sparse.bin");
        const qint64 size = 5LL << 30;
        QRandomGenerator random(11);
        std::vector<int> thumbs(1000);
        for (int &thumb : thumbs)
            thumb = random.bounded(TBigFileViewerCore::kScrollRange + 1);
        QFile file(sparse);
        if (!file.open(QIODevice::ReadWrite) || !file.resize(size))
            return 1;
        // Text wherever a jump lands, so that every repaint draws full rows of characters.
        QByteArray text;
        while (text.size() < 16384)
            text += QByteArray::number(text.size()) + " INFO r\xC3\xA9sum\xC3\xA9 served, 200 OK\n";
        for (const int thumb : thumbs) {
            const qint64 at = std::min<qint64>(size - text.size(), (thumb * size + 15000) / 30000);
            file.seek(at);
            file.write(text);
        }
        file.close();
        TBigFileViewerPanel panel;
        panel.resize(879, 550);
        panel.show();
        if (!panel.OpenFile(sparse) || !QTest::qWaitForWindowExposed(&panel))
            return 1;
        panel.viewport()->repaint();
        TPaintCounter counter;
        panel.viewport()->installEventFilter(&counter);
        std::vector<double> repaints;
        for (const int thumb : thumbs) {
            QElapsedTimer timer;
            timer.start();
            panel.Scroll(TBigFileScroll::Thumb, thumb);
            panel.viewport()->repaint();
            repaints.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        if (counter.fPaints != int(thumbs.size())) {
            std::fprintf(stderr, "%d paints for %zu jumps\n", counter.fPaints, thumbs.size());
            return 1;
        }
        const TFigure figure = figureOf(repaints);
        std::printf("bigfile-page-5g: %d x %d characters, best %.3f ms\n",
                    panel.NumberOfColumns(),
                    panel.NumberOfRows() + 1,
                    figure.best);
        std::printf("BENCH bigfile-page-5g value=%.3f ms\n", figure.median);
    }
    return 0;
}
