/*
 * Keeps a mountinfo file open and turns the exceptional state of its descriptor into mountsChanged
 * through a socket notifier.
 */
#include "platform/mountwatcher.h"

#include <QFile>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace Platform {

MountWatcher::MountWatcher(const QString &mountInfoFile, QObject *parent)
    : QObject(parent)
{
    fFd = ::open(QFile::encodeName(mountInfoFile).constData(), O_RDONLY | O_CLOEXEC);
    if (fFd < 0)
        return;
    fNotifier = new QSocketNotifier(fFd, QSocketNotifier::Exception, this);
    connect(fNotifier, &QSocketNotifier::activated, this, &MountWatcher::mountsChanged);
}

MountWatcher::~MountWatcher()
{
    // The notifier is a child, deleted only after this body, so it must stop before its descriptor
    // closes.
    if (fNotifier)
        fNotifier->setEnabled(false);
    if (fFd >= 0)
        ::close(fFd);
}

} // namespace Platform
