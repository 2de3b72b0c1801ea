// Helpers the audio and disc benchmarks share: a reference tool run to its end, a side timed, a
// file read once so that its pages are in the cache, a written file put on the disk.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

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

inline bool syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace audiobench
