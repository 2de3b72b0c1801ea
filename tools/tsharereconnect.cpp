/*
 * Picks the saved shares marked for reconnection, mounts those not yet mounted in one thread pool
 * job and sends the results back as queued calls. The job works on copies and reaches the object
 * only inside those calls, so fRunning is read and written on the main thread alone and needs no
 * lock.
 */
#include "tools/tsharereconnect.h"

#include "foundation/languages.h"
#include "platform/networkshares.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace {

QString gReconnectMountInfo = QStringLiteral("/proc/self/mountinfo");

} // namespace

TShareReconnect::TShareReconnect(QObject *parent)
    : QObject(parent)
{}

void TShareReconnect::SetMountInfoFile(const QString &file)
{
    gReconnectMountInfo = file.isEmpty() ? QStringLiteral("/proc/self/mountinfo") : file;
}

QString TShareReconnect::FailureText(const TShare &share, const QString &error)
{
    QString text = GetLangText(41023);
    // Only the first placeholder is replaced here, so the next one is left for the error.
    const qsizetype first = text.indexOf(QLatin1String("%s"));
    if (first >= 0)
        text.replace(first, 2, share.Description.isEmpty() ? share.Share : share.Description);
    return text.replace(QLatin1String("%s"), error);
}

void TShareReconnect::Start(TTreeFilerNode &netConnect)
{
    QList<TShare> marked;
    for (const TShare &share : ReadSavedShares(netConnect))
        if (share.Reconnect)
            marked.append(share);
    Start(marked);
}

// An empty list or a run in progress makes this return without a signal, so no Finished answers
// such a call.
void TShareReconnect::Start(const QList<TShare> &shares)
{
    if (shares.isEmpty() || fRunning)
        return;
    fRunning = true;
    QPointer<TShareReconnect> self(this);
    // Copied here so that the job does not read the global while SetMountInfoFile may be changing
    // it.
    const QString mountInfo = gReconnectMountInfo;
    QThreadPool::globalInstance()->start([self, shares, mountInfo] {
        const auto tell = [self](auto &&step) {
            // The application is the context because this object may be gone by then. self is
            // tested on the main thread, just before the step uses it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, step] {
                    if (self)
                        step(*self);
                },
                Qt::QueuedConnection);
        };
        const bool haveGio = !Platform::GioProgram().isEmpty();
        const QStringList mounted = haveGio ? Platform::GioMountedURIs() : QStringList();
        int connected = 0;
        for (const TShare &share : shares) {
            const QString uri = Platform::ShareURI(share.Share);
            if (mounted.contains(uri)
                || !Platform::KernelMountOfShare(share.Share, mountInfo).isEmpty())
                continue;
            QString error;
            if (Platform::GioMount(uri, share.User, share.Password, error)) {
                ++connected;
                continue;
            }
            tell([share, error](TShareReconnect &reconnect) {
                emit reconnect.Failed(FailureText(share, error));
            });
        }
        // Queued last, so it arrives after every Failed. fRunning is cleared before the signal, so
        // a slot may call Start again. Of three shares, one already mounted, one failing and one
        // mounted now, Finished reports 1.
        tell([connected](TShareReconnect &reconnect) {
            reconnect.fRunning = false;
            emit reconnect.Finished(connected);
        });
    });
}
