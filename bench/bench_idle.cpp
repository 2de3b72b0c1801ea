// Idle cost: Zelvo left alone for 30 s with two panels of 10,000 files each (offscreen), the
// processor time its process used in that time, in percent of one processor. Nothing to compare
// with: the goal is under 1 %.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

constexpr int kFiles = 10000;
constexpr int kIdleSeconds = 30;
// Start-up and listing both folders are done well within this.
constexpr int kSettleSeconds = 10;

void fill(const QString &folder)
{
    QDir().mkpath(folder);
    for (int i = 0; i < kFiles; ++i) {
        QFile file(folder + QStringLiteral("/file%1.txt").arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            std::exit(1);
        }
    }
}

// User and system time of the process so far, in clock ticks; -1 when it is gone.
long long processorTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The name may hold blanks and parentheses: the fields count from its last ')'.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // State is field 3 of the line; utime and stime are fields 14 and 15.
    if (fields.size() < 13)
        return -1;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

} // namespace

int main()
{
    QTemporaryDir root;
    const QString left = root.path() + QStringLiteral("/left");
    const QString home = root.path() + QStringLiteral("/home");
    fill(left);
    // The right panel of a first start opens the home folder.
    fill(home);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("ZELVO_SETTINGS_DIR"),
                       root.path() + QStringLiteral("/settings"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root.path() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root.path() + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.path());
    environment.remove(QStringLiteral("ZELVO_QUIT_AFTER_SHOW"));
    environment.insert(QStringLiteral("ZELVO_NO_WIZARD"), QStringLiteral("1"));
    environment.remove(QStringLiteral("ZELVO_LANGUAGE_DIR"));

    QProcess zelvo;
    zelvo.setProcessEnvironment(environment);
    zelvo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    zelvo.start(QStringLiteral(ZELVO_PROGRAM), {left});
    if (!zelvo.waitForStarted(20000)) {
        std::fprintf(stderr, "Zelvo did not start\n");
        return 1;
    }
    const qint64 pid = zelvo.processId();
    QThread::sleep(kSettleSeconds);
    const long long before = processorTicks(pid);
    QThread::sleep(kIdleSeconds);
    const long long after = processorTicks(pid);
    if (before < 0 || after < 0 || zelvo.state() != QProcess::Running) {
        std::fprintf(stderr, "Zelvo ended while idle\n");
        return 1;
    }
    zelvo.terminate();
    if (!zelvo.waitForFinished(20000))
        zelvo.kill();

    const double seconds = double(after - before) / double(::sysconf(_SC_CLK_TCK));
    // The start's own cost shows that both folders were listed before the idle time began.
    std::printf("start-up and listing: %.2f s of processor time\n",
                double(before) / double(::sysconf(_SC_CLK_TCK)));
    std::printf("Zelvo idle for %d s with two panels of %d files: %.2f s of processor time\n",
                kIdleSeconds,
                kFiles,
                seconds);
    std::printf("BENCH idle-cpu value=%.2f %%\n", seconds * 100.0 / kIdleSeconds);
    return 0;
}
