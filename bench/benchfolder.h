#pragma once

// Helpers of the benchmarks over a real folder of many files shown in a list.

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

// Makes folder with count empty files named by name(i).
inline bool
makeEmptyFiles(const QByteArray &folder, int count, const std::function<QByteArray(int)> &name)
{
    if (::mkdir(folder.constData(), 0755) != 0)
        return false;
    for (int i = 0; i < count; ++i) {
        const QByteArray path = folder + '/' + name(i);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}

// Serves events until done() holds; false after ten minutes.
inline bool pumpUntil(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 600000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Whether a file list is at rest: no listing deferred or running, and its order in place (the
// last merge of a large listing runs on a thread and lands later, the rows unsorted till then).
template<typename List>
inline bool listIdle(const List &list)
{
    return !list.DelayUpdatePending() && list.Busy().isEmpty() && !list.NewFolder()
           && !list.SortPending();
}
