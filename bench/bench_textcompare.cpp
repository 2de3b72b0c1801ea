// The text compare on two 100,000-line files with 1,000 scattered changes: the engine (read,
// decode, line ids, differences) against diff -w --minimal on the same files, alternating; and
// the compare window from the command until its panes are filled and its overview has painted.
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

#include <cstdio>

namespace {

constexpr int kLines = 100000;
constexpr int kChanges = 1000;

bool writeFiles(const QString &left, const QString &right)
{
    QByteArray one;
    QByteArray two;
    QRandomGenerator random(4711);
    QList<int> changed;
    for (int i = 0; i < kChanges; ++i)
        changed << random.bounded(kLines);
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
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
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
    auto ours = [&] {
        QElapsedTimer timer;
        timer.start();
        const QStringList a = readLines(left);
        const QStringList b = readLines(right);
        TLineIds ids;
        const std::vector<qint32> x = ids.Ids(a);
        const std::vector<qint32> y = ids.Ids(b);
        TDiff diff;
        if (!diff.Execute(x.data(), y.data(), int(x.size()), int(y.size()))) {
            std::fprintf(stderr, "the comparison failed\n");
            std::exit(1);
        }
        oursChanges = diff.ChangeCount();
        return oursTimes.emplace_back(double(timer.nsecsElapsed()));
    };
    auto reference = [&] {
        QElapsedTimer timer;
        timer.start();
        QProcess diff;
        diff.start(QStringLiteral("diff"),
                   {QStringLiteral("-w"), QStringLiteral("--minimal"), left, right});
        if (!diff.waitForFinished(600000) || diff.exitCode() != 1) {
            std::fprintf(stderr, "diff failed\n");
            std::exit(1);
        }
        const QByteArray out = diff.readAllStandardOutput();
        const double elapsed = double(timer.nsecsElapsed());
        referenceHunks = 0;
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
    FinalizeDiskFiles();
    return 0;
}
