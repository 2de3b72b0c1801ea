// Start-up time, Zelvo against a plain Qt main window (bare_window) started the same way,
// offscreen, the two alternating (and taking turns at going first) so that both meet the same load
// of the machine: process start to the main window shown ("startup"), and process start to both
// panels painted with a folder of 10,000 files each, against two tree views over item models
// filled by readdir from the same folders ("startup-two-panels").
#include "alternate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Process start to the program's first line starting with marker ("shown": its main window is on
// screen; "listed": both of its lists are painted); the program's close and exit are not timed.
// line receives that line.
double startMs(const QString &program,
               const QStringList &arguments,
               const QProcessEnvironment &environment,
               const QByteArray &marker = "shown",
               QByteArray *line = nullptr)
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
    const auto zelvoStart = [&] {
        QByteArray line;
        const double ms = startMs(zelvo, zelvoArguments, environment, "listed", &line);
        checkListed("Zelvo", line, files);
        return ms;
    };
    const auto bareStart = [&] {
        QByteArray line;
        const double ms = startMs(bare, bareArguments, environment, "listed", &line);
        checkListed("The plain Qt window", line, files);
        return ms;
    };
    zelvoStart();
    bareStart();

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
}

} // namespace

int main()
{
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
