// Helpers the audio benchmarks share: a reference tool run to its end, a side timed, a file read
// once so that its pages are in the cache.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace audiobench {

inline bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    const bool ok = tool.waitForFinished(-1) && tool.exitStatus() == QProcess::NormalExit
                    && tool.exitCode() == 0;
    if (!ok)
        std::fprintf(stderr,
                     "%s failed: %s\n",
                     qPrintable(program),
                     tool.readAllStandardError().constData());
    return ok;
}

inline double timed(const std::function<bool()> &work)
{
    QElapsedTimer timer;
    timer.start();
    if (!work()) {
        std::fprintf(stderr, "a side failed\n");
        std::exit(1);
    }
    return double(timer.nsecsElapsed());
}

inline void warm(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    while (!file.read(1 << 20).isEmpty()) {
    }
}

} // namespace audiobench
