// Start-up time: process start to main window shown, Zelvo against a plain Qt main window that
// draws text (bare_window), started the same way, offscreen, the two alternating (and taking
// turns at going first) so that both meet the same load of the machine.
#include "alternate.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Process start to the program's "shown" line (written once its main window is on screen); the
// program's close and exit are not timed.
double startMs(const QString &program, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    double shownMs = -1;
    while (shownMs < 0 && process.waitForReadyRead(60000)) {
        while (process.canReadLine()) {
            if (process.readLine().startsWith("shown")) {
                shownMs = double(timer.nsecsElapsed()) / 1e6;
                break;
            }
        }
    }
    if (shownMs < 0 || !process.waitForFinished(60000) || process.exitCode() != 0) {
        std::fprintf(stderr,
                     "%s failed: %s\n",
                     qPrintable(program),
                     process.readAllStandardError().constData());
        std::exit(1);
    }
    return shownMs;
}

double median(std::vector<double> values)
{
    return figureOf(std::move(values)).median;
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
    startMs(zelvo, environment);
    startMs(bare, environment);

    const int runs = 15;
    std::vector<double> zelvoMs, bareMs;
    const TFigure figure = alternate(
        runs,
        [&] {
            zelvoMs.push_back(startMs(zelvo, environment));
            return zelvoMs.back();
        },
        [&] {
            bareMs.push_back(startMs(bare, environment));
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
    return 0;
}
