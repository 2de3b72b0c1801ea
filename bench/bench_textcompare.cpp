// The text compare on two 100,000-line files with 1,000 scattered changes: the engine (read,
// decode, line ids, differences, the panes' lines and codes) against diff -w --minimal writing
// its hunks on the same files, alternating; and
// the compare window from the command until its panes are filled and its overview has painted.
// Then two 2 GiB files (sparse, so any disk holds them) opened in the window: the longest time
// the main thread went without handling its events, and the memory the window leaves held once
// closed; the same for two text files just below the limit of a line comparison.
// Warm files; offscreen unless QT_QPA_PLATFORM says otherwise.
#include "bench/firstpaint.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "viewers/diff/tdiff.h"
#include "viewers/diff/ttextdiffform.h"
#include "viewers/editor/teditorform.h"

#include "alternate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kLines = 100000;
constexpr int kChanges = 1000;

bool writeFiles(const QString &left, const QString &right)
{
    QByteArray one;
    QByteArray two;
    // The fixed seed gives the same changes at each start, so figures of different runs come from
    // the same files.
    QRandomGenerator random(4711);
    QList<int> changed;
    for (int i = 0; i < kChanges; ++i)
        changed << random.bounded(kLines);
    // The loop below goes through the lines once and looks only at the next entry, which works
    // only in ascending order.
    std::sort(changed.begin(), changed.end());
    qsizetype next = 0;
    for (int i = 0; i < kLines; ++i) {
        const QByteArray line = "    value" + QByteArray::number(i) + " = compute("
                                + QByteArray::number(i % 977) + ", \"text\");\n";
        one += line;
        int hits = 0;
        while (next < changed.size() && changed.at(next) == i) {
            ++next;
            ++hits;
        }
        if (hits == 0) {
            two += line;
        } else {
            // A third each: changed, dropped, or a line put in before it.
            switch (i % 3) {
            case 0:
                two += "    changed" + QByteArray::number(i) + ";\n";
                break;
            case 1:
                break;
            default:
                two += "    inserted" + QByteArray::number(i) + ";\n" + line;
            }
        }
    }
    QFile a(left);
    QFile b(right);
    return a.open(QIODevice::WriteOnly) && a.write(one) == one.size()
           && b.open(QIODevice::WriteOnly) && b.write(two) == two.size();
}

QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    TEditorTextFormat format;
    QString text = DecodeEditorText(file.readAll(), format);
    // Without this the break at the end of the file would add an empty last line: "a\nb\n" has to
    // give two lines, not three.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

double residentMegabytes()
{
    // The second field of statm is the number of resident pages: 25,600 pages of 4,096 bytes are
    // 100 MB. A file that cannot be read gives 0.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / 1048576.0
                             : 0;
}

// The result of one openAndClose. HeldMb is a difference of two readings and can be negative when
// the process holds less after the close than before the open.
struct TOpenFigures
{
    double LongestStallMs = 0;
    double HeldMb = 0;
    QString Status;
};

// Opens the window on the two files as the command does and closes it: the longest gap between
// two turns of the main thread's event loop from the start until the comparison is shown, and
// the resident memory after the close against before the open.
TOpenFigures openAndClose(const QString &left, const QString &right)
{
    // The window gets plain pointers to these two, which therefore stay alive until the function
    // returns, after the window's close.
    const auto one = DiskFileFromPathEx(left);
    const auto two = DiskFileFromPathEx(right);
    // processEvents alone does not carry out deleteLater calls made outside a running event loop,
    // so these are sent by hand. Several turns, because handling one event can post others.
    auto settle = [] {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    };
    settle();
    const double before = residentMegabytes();
    TOpenFigures figures;
    QElapsedTimer clock;
    clock.start();
    // Counting from 0 puts the time before the first tick into the first gap, with the window's
    // construction and the loading of both files. Ticks at 3, 5 and 60 ms give gaps of 3, 2 and 55
    // ms, of which 55 is kept.
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticks;
    // The interval is also the finest the measure gets: an idle event loop still shows gaps of
    // about 1 ms.
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticks.start();
    auto *form = new TTextDiffForm;
    form->show();
    form->DoOpenFile(1, one.get());
    form->DoOpenFile(2, two.get());
    // The timer ticks only when events are handled while this call runs; work on the main thread
    // that does not let them through shows up as one long gap.
    if (!form->Compare1Click()) {
        std::fprintf(stderr, "the window did not compare\n");
        std::exit(1);
    }
    // The stretch from the last tick to the return has no tick to end it, so it is added by hand.
    // If no tick came at all, it is the whole time.
    longest = std::max(longest, clock.nsecsElapsed() - last);
    ticks.stop();
    figures.LongestStallMs = double(longest) / 1e6;
    // A message shown in the window goes before the text of the status bar. Both are read before
    // the close, after which the form may be gone.
    figures.Status = form->MessageText().isEmpty() ? form->StatusText(3) : form->MessageText();
    form->close();
    settle();
    figures.HeldMb = residentMegabytes() - before;
    return figures;
}

// Lines of program text up to about bytes, every 500th changed in the second file.
bool writeTextPair(const QString &left, const QString &right, qint64 bytes)
{
    QFile a(left);
    QFile b(right);
    if (!a.open(QIODevice::WriteOnly) || !b.open(QIODevice::WriteOnly))
        return false;
    QByteArray one;
    QByteArray two;
    // The length is what has been written to the first file plus what still waits in one, so the
    // first file ends less than a line above bytes. The second comes out a little shorter, as its
    // changed lines are shorter than the ones they replace.
    for (qint64 i = 0; a.size() + one.size() < bytes; ++i) {
        const QByteArray line = "    value" + QByteArray::number(i) + " = compute("
                                + QByteArray::number(i % 977) + ", \"text\");\n";
        one += line;
        two += i % 500 == 7 ? "    changed" + QByteArray::number(i) + ";\n" : line;
        // Written in pieces of about 1 MB, so that the process never holds the whole text, which
        // would disturb the memory readings that follow.
        if (one.size() > (1 << 20)) {
            if (a.write(one) != one.size() || b.write(two) != two.size())
                return false;
            one.clear();
            two.clear();
        }
    }
    // Writes the rest below the last full piece; an empty rest succeeds as well, with 0 equal to
    // 0.
    return a.write(one) == one.size() && b.write(two) == two.size();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitializeDiskFiles();
    QTemporaryDir dir;
    const QString left = dir.filePath(QStringLiteral("left.txt"));
    const QString right = dir.filePath(QStringLiteral("right.txt"));
    if (!writeFiles(left, right)) {
        std::fprintf(stderr, "cannot write the files\n");
        return 1;
    }

    int oursChanges = 0;
    int referenceHunks = 0;
    std::vector<double> oursTimes;
    std::vector<double> referenceTimes;
    // One timed round of our side, from the files on disk to the filled codes of both panes,
    // without a window. A failed comparison ends the program, so no figure comes from a partial
    // result.
    auto ours = [&] {
        QElapsedTimer timer;
        timer.start();
        const QStringList a = readLines(left);
        const QStringList b = readLines(right);
        // One object numbers the lines of both files, so that equal lines get equal numbers on
        // both sides. TDiff sees only these numbers; two separate objects would make them
        // meaningless to each other.
        TLineIds ids;
        const std::vector<qint32> x = ids.Ids(a);
        const std::vector<qint32> y = ids.Ids(b);
        TDiff diff;
        if (!diff.Execute(x.data(), y.data(), int(x.size()), int(y.size()))) {
            std::fprintf(stderr, "the comparison failed\n");
            std::exit(1);
        }
        // What the window's panes are filled with, as diff writes its hunks.
        std::vector<TChangeRec> changes;
        changes.reserve(std::size_t(diff.ChangeCount()));
        for (int i = 0; i < diff.ChangeCount(); ++i)
            changes.push_back(diff.GetChanges(i));
        const TTextDiffForm::TPaneFill fill = TTextDiffForm::BuildPaneFill(a, b, changes);
        oursChanges = fill.ChangeCount;
        // Each pane needs a code for every line of its file and may have more, for the gaps
        // opposite inserted lines. Fewer would mean that lines were lost.
        if (fill.Codes[0].size() < x.size() || fill.Codes[1].size() < y.size()) {
            std::fprintf(stderr, "the panes lack lines\n");
            std::exit(1);
        }
        // emplace_back returns the stored element, so the same figure goes to alternate and into
        // the list for the printed median.
        return oursTimes.emplace_back(double(timer.nsecsElapsed()));
    };
    auto reference = [&] {
        QElapsedTimer timer;
        timer.start();
        QProcess diff;
        diff.start(QStringLiteral("diff"),
                   {QStringLiteral("-w"), QStringLiteral("--minimal"), left, right});
        // diff exits with 1 when the files differ, which they must here; 0 would mean no
        // difference and 2 an error.
        if (!diff.waitForFinished(600000) || diff.exitCode() != 1) {
            std::fprintf(stderr, "diff failed\n");
            std::exit(1);
        }
        const QByteArray out = diff.readAllStandardOutput();
        // Taken before the hunks are counted, so that the time covers diff's start, its work and
        // the reading of its output, but not the count.
        const double elapsed = double(timer.nsecsElapsed());
        referenceHunks = 0;
        // In diff's normal output a hunk starts with its line numbers, as in "12c12", while its
        // other lines start with "<", ">" or "-". A first digit therefore marks one hunk.
        for (const QByteArray &line : out.split('\n'))
            referenceHunks += !line.isEmpty() && line.at(0) >= '0' && line.at(0) <= '9';
        return referenceTimes.emplace_back(elapsed);
    };
    ours();
    reference();
    const TFigure figure = alternate(7, ours, reference);
    std::printf("diff-100k: ours %.1f ms (%d records), diff -w --minimal %.1f ms (%d hunks); "
                "ratio median %.3f, best %.3f\n",
                figureOf(oursTimes).median / 1e6,
                oursChanges,
                figureOf(referenceTimes).median / 1e6,
                referenceHunks,
                figure.median,
                figure.best);
    std::printf("BENCH diff-100k ratio=%.3f\n", figure.median);

    const auto one = DiskFileFromPathEx(left);
    const auto two = DiskFileFromPathEx(right);
    std::vector<double> openTimes;
    QString status;
    for (int round = 0; round < 5; ++round) {
        // top receives the window and the return value is the widget whose painting is waited for,
        // PaintBox1. The files are loaded and compared inside the lambda, so both belong to the
        // measured time.
        openTimes.push_back(untilPainted([&](QWidget *&top) -> QWidget * {
            auto *form = new TTextDiffForm;
            top = form;
            form->DoOpenFile(1, one.get());
            form->DoOpenFile(2, two.get());
            if (!form->Compare1Click()) {
                std::fprintf(stderr, "the window did not compare\n");
                std::exit(1);
            }
            status = form->StatusText(3);
            return form->PaintBox1;
        }));
    }
    // Where the time goes, in one more round.
    {
        QElapsedTimer phase;
        phase.start();
        auto *form = new TTextDiffForm;
        form->DoOpenFile(1, one.get());
        form->DoOpenFile(2, two.get());
        const double opened = double(phase.nsecsElapsed()) / 1e6;
        form->Compare1Click();
        // The clock runs on, so the first reading is taken off: 40 ms at the first and 100 ms at
        // the second give 60 ms for the comparison. The window is never shown here, so no painting
        // is included.
        const double compared = double(phase.nsecsElapsed()) / 1e6 - opened;
        std::printf("textcompare-open-100k phases: both sides loaded %.0f ms, compared and panes "
                    "filled %.0f ms\n",
                    opened,
                    compared);
        delete form;
    }
    const double openMs = figureOf(openTimes).median / 1e6;
    std::printf("textcompare-open-100k: %.0f ms to filled panes and overview (median of 5, "
                "status \"%s\")\n",
                openMs,
                qPrintable(status));
    std::printf("BENCH textcompare-open-100k value=%.0f ms\n", openMs);

    {
        // The cast comes before the shift because 2 << 30 does not fit into an int.
        const qint64 size = qint64(2) << 30;
        const QString big1 = dir.filePath(QStringLiteral("big1.bin"));
        const QString big2 = dir.filePath(QStringLiteral("big2.bin"));
        QFile first(big1);
        QFile second(big2);
        // resize gives the length without writing the data, and the one byte makes the files
        // differ while their sizes stay equal. It lies 4,096 bytes before the end, so a comparison
        // from the start has to pass nearly all of the 2 GiB to find it.
        if (!first.open(QIODevice::WriteOnly) || !first.resize(size)
            || !second.open(QIODevice::WriteOnly) || !second.resize(size)
            || !second.seek(size - 4096) || second.write("x", 1) != 1) {
            std::fprintf(stderr, "cannot make the 2 GiB files\n");
            return 1;
        }
        // Closing writes out the buffered byte, which the window would otherwise not find in the
        // file.
        first.close();
        second.close();
        // One small pair first: what the first window of the program sets up once stays.
        openAndClose(left, right);
        const TOpenFigures big = openAndClose(big1, big2);
        std::printf("textcompare-open-2g: two 2 GiB files, longest main-thread stall %.0f ms, "
                    "%.1f MB held after the close (\"%s\")\n",
                    big.LongestStallMs,
                    big.HeldMb,
                    qPrintable(big.Status));
        QFile::remove(big1);
        QFile::remove(big2);

        const QString text1 = dir.filePath(QStringLiteral("text1.txt"));
        const QString text2 = dir.filePath(QStringLiteral("text2.txt"));
        // 1 MB below the limit leaves room for the last line, which may reach past the requested
        // length.
        if (!writeTextPair(text1, text2, TTextDiffForm::LineCompareLimit - (1 << 20))) {
            std::fprintf(stderr, "cannot write the text files\n");
            return 1;
        }
        const TOpenFigures text = openAndClose(text1, text2);
        std::printf("textcompare-open-text-at-limit: two %lld MB text files, longest main-thread "
                    "stall %.0f ms, %.1f MB held after the close (status \"%s\")\n",
                    TTextDiffForm::LineCompareLimit >> 20,
                    text.LongestStallMs,
                    text.HeldMb,
                    qPrintable(text.Status));
        std::printf("BENCH textcompare-open-2g value=%.0f ms\n", big.LongestStallMs);
        // The larger of the two cases counts, so memory kept after either the big files or the
        // long texts shows in the figure.
        std::printf("BENCH textcompare-close-memory value=%.1f MB\n",
                    std::max(big.HeldMb, text.HeldMb));
    }
    FinalizeDiskFiles();
    return 0;
}
