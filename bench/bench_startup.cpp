// Start-up time: process start to main window shown, for Zelvo and for a bare Qt program, each
// started the same number of times in one run, offscreen.
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Process start to the program's "shown" line (written once its main window is on screen); the
// program's close and exit are not timed.
double medianMs(const QString &program, const QProcessEnvironment &environment, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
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
            std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                         process.readAllStandardError().constData());
            std::exit(1);
        }
        times.push_back(shownMs);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main()
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ZELVO_QUIT_AFTER_SHOW"), QStringLiteral("1"));
    environment.insert(QStringLiteral("ZELVO_SETTINGS_DIR"), home.path() + QStringLiteral("/settings"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());

    const int runs = 9;
    // One start each first: the first start of Zelvo writes its settings files.
    medianMs(QStringLiteral(ZELVO_PROGRAM), environment, 1);
    medianMs(QStringLiteral(BARE_PROGRAM), environment, 1);
    const double zelvo = medianMs(QStringLiteral(ZELVO_PROGRAM), environment, runs);
    const double bare = medianMs(QStringLiteral(BARE_PROGRAM), environment, runs);
    std::printf("start to window shown: Zelvo %.1f ms, bare Qt %.1f ms\n", zelvo, bare);
    std::printf("BENCH startup ratio=%.2f\n", zelvo / bare);
    return 0;
}
