#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace Platform {

// Tells when the process's mount table changes. The kernel marks an open mountinfo file as
// exceptional (POLLPRI) after every mount and unmount until it is polled again, so no reading is
// needed. Reports on the thread that owns the watcher; several changes may come as one report.
class MountWatcher : public QObject
{
    Q_OBJECT

public:
    explicit MountWatcher(const QString &mountInfoFile = QStringLiteral("/proc/self/mountinfo"),
                          QObject *parent = nullptr);
    ~MountWatcher() override;

    // Whether the file could be opened for watching.
    bool isValid() const { return fFd >= 0; }

Q_SIGNALS:
    void mountsChanged();

private:
    int fFd = -1;
    QSocketNotifier *fNotifier = nullptr;
};

} // namespace Platform
