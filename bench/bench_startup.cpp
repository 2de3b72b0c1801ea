// Start-up time, Zelvo against a plain Qt main window (bare_window) started the same way,
// offscreen, the two alternating (and taking turns at going first) so that both meet the same load
// of the machine: process start to the main window shown ("startup"), and process start to both
// panels painted with a folder of 10,000 files each, against two tree views over item models
// filled by readdir from the same folders, both sorted the same way ("startup-two-panels", see
// bare_window.cpp). Both programs run on the same two processors (ZELVO_BENCH_CORES); the two
// panels also print the ratio of the processor time each program used until its lists were
// painted ("-cpu"), as Zelvo lists on several threads and the plain window on one.
#include "alternate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// Process start to the program's first line starting with marker ("shown": its main window is on
// screen; "listed": both of its lists are painted); the program's close and exit are not timed.
// line receives that line.
// The processor time a running (or not yet reaped) process has used, all its threads, in ms;
// -1 when unknown. Read when its marker line arrives, so that its close is not counted.
double processCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    return ticks * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

double startMs(const QString &program,
               const QStringList &arguments,
               const QProcessEnvironment &environment,
               const QByteArray &marker = "shown",
               QByteArray *line = nullptr,
               double *cpuMs = nullptr)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    double markMs = -1;
    while (markMs < 0 && process.waitForReadyRead(60000)) {
        while (process.canReadLine()) {
            const QByteArray read = process.readLine();
            if (read.startsWith(marker)) {
                markMs = double(timer.nsecsElapsed()) / 1e6;
                if (cpuMs)
                    *cpuMs = processCpuMs(process.processId());
                if (line)
                    *line = read.trimmed();
                break;
            }
        }
    }
    if (markMs < 0 || !process.waitForFinished(60000) || process.exitCode() != 0) {
        std::fprintf(stderr,
                     "%s failed: %s\n",
                     qPrintable(program),
                     process.readAllStandardError().constData());
        std::exit(1);
    }
    return markMs;
}

double median(std::vector<double> values)
{
    return figureOf(std::move(values)).median;
}

// A folder of count small files of common types.
void makeFolder(const QString &path, int count)
{
    static const char *const types[]
        = {"txt", "jpg", "pdf", "cpp", "zip", "png", "mp3", "html", "odt", "log"};
    QDir().mkpath(path);
    for (int i = 0; i < count; ++i) {
        QFile file(path + QStringLiteral("/file %1.").arg(i, 5, 10, QLatin1Char('0'))
                   + QLatin1String(types[i % 10]));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(i % 700, 'x')) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            std::exit(1);
        }
    }
}

// The two counts of a "listed <left> <right>" line each hold the folder's files (a list may add
// its ".." item), so that a program that listed other folders or stopped early is not timed.
void checkListed(const char *who, const QByteArray &line, int files)
{
    const QList<QByteArray> parts = line.split(' ');
    const auto holds = [files](const QByteArray &part) {
        const int count = part.toInt();
        return count == files || count == files + 1;
    };
    if (parts.size() != 3 || !holds(parts[1]) || !holds(parts[2])) {
        std::fprintf(stderr, "%s listed something else: %s\n", who, line.constData());
        std::exit(1);
    }
}

// Process start to both panels painted, each with a folder of 10,000 files. Zelvo gets the left
// folder as its parameter; its first start (not timed) opens the right panel on the home folder
// (HOME set to the right folder) and saves both into a settings folder of its own, so that every
// timed start restores them.
void twoPanels(const QString &zelvo,
               const QString &bare,
               QProcessEnvironment environment,
               const QString &root)
{
    const int files = 10000;
    const QString left = root + QStringLiteral("/left");
    const QString right = root + QStringLiteral("/right");
    makeFolder(left, files);
    makeFolder(right, files);
    environment.insert(QStringLiteral("ZELVO_SETTINGS_DIR"),
                       root + QStringLiteral("/settings-two-panels"));
    environment.insert(QStringLiteral("ZELVO_QUIT_WHEN_LISTED"), QStringLiteral("1"));
    environment.insert(QStringLiteral("HOME"), right);
    const QStringList zelvoArguments{left};
    const QStringList bareArguments{left, right};
    // The processor time each side's process used until its marker, run by run.
    std::vector<double> zelvoCpu, bareCpu;
    const auto zelvoStart = [&] {
        QByteArray line;
        double cpu = -1;
        const double ms = startMs(zelvo, zelvoArguments, environment, "listed", &line, &cpu);
        checkListed("Zelvo", line, files);
        zelvoCpu.push_back(cpu);
        return ms;
    };
    const auto bareStart = [&] {
        QByteArray line;
        double cpu = -1;
        const double ms = startMs(bare, bareArguments, environment, "listed", &line, &cpu);
        checkListed("The plain Qt window", line, files);
        bareCpu.push_back(cpu);
        return ms;
    };
    zelvoStart();
    bareStart();
    zelvoCpu.clear();
    bareCpu.clear();

    const int runs = 15;
    std::vector<double> zelvoMs, bareMs;
    const TFigure figure = alternate(
        runs,
        [&] {
            zelvoMs.push_back(zelvoStart());
            return zelvoMs.back();
        },
        [&] {
            bareMs.push_back(bareStart());
            return bareMs.back();
        });
    std::printf("start to both panels painted with 10,000 files each (median of %d alternating "
                "runs): Zelvo %.1f ms, plain Qt window with two tree views %.1f ms; best %.1f ms "
                "against %.1f ms\n",
                runs,
                median(zelvoMs),
                median(bareMs),
                *std::min_element(zelvoMs.begin(), zelvoMs.end()),
                *std::min_element(bareMs.begin(), bareMs.end()));
    std::printf("BENCH startup-two-panels ratio=%.2f best=%.2f\n", figure.median, figure.best);
    std::vector<double> cpuRatios;
    for (size_t run = 0; run < zelvoCpu.size() && run < bareCpu.size(); ++run) {
        if (zelvoCpu[run] < 0 || bareCpu[run] <= 0) {
            std::fprintf(stderr, "no processor time read for run %zu\n", run);
            std::exit(1);
        }
        cpuRatios.push_back(zelvoCpu[run] / bareCpu[run]);
    }
    const TFigure cpu = figureOf(cpuRatios);
    std::printf("processor time until both lists painted (medians): Zelvo %.0f ms, plain Qt "
                "window %.0f ms\n",
                median(zelvoCpu),
                median(bareCpu));
    std::printf("BENCH startup-two-panels-cpu ratio=%.2f best=%.2f (the processor time of the "
                "same, every thread)\n",
                cpu.median,
                cpu.best);
}

} // namespace

int main()
{
    // Both programs inherit the same processors.
    const int cores = pinToSameCores();
    std::printf("both sides on %d processors\n", cores);
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ZELVO_QUIT_AFTER_SHOW"), QStringLiteral("1"));
    environment.insert(QStringLiteral("ZELVO_SETTINGS_DIR"),
                       home.path() + QStringLiteral("/settings"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    // The language file lies beside the program, as in an install.
    environment.remove(QStringLiteral("ZELVO_LANGUAGE_DIR"));

    const QString zelvo = QStringLiteral(ZELVO_PROGRAM);
    const QString bare = QStringLiteral(BARE_PROGRAM);
    // One start each first: Zelvo's first start writes its settings files, and both fill the
    // system's file cache, so that every timed start is a warm one on both sides.
    startMs(zelvo, {}, environment);
    startMs(bare, {}, environment);

    const int runs = 15;
    std::vector<double> zelvoMs, bareMs;
    const TFigure figure = alternate(
        runs,
        [&] {
            zelvoMs.push_back(startMs(zelvo, {}, environment));
            return zelvoMs.back();
        },
        [&] {
            bareMs.push_back(startMs(bare, {}, environment));
            return bareMs.back();
        });
    std::printf("start to window shown (median of %d alternating runs): Zelvo %.1f ms, "
                "plain Qt window %.1f ms; best %.1f ms against %.1f ms\n",
                runs,
                median(zelvoMs),
                median(bareMs),
                *std::min_element(zelvoMs.begin(), zelvoMs.end()),
                *std::min_element(bareMs.begin(), bareMs.end()));
    std::printf("BENCH startup ratio=%.2f best=%.2f\n", figure.median, figure.best);

    twoPanels(zelvo, bare, environment, home.path());
    return 0;
}
