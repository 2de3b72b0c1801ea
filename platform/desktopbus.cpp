#include "platform/desktopbus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QStringList>

#include <cmath>

namespace Platform {

namespace {

const QString kLauncherInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");

} // namespace

bool SessionBusAvailable()
{
    // QDBusConnection::sessionBus() on a display without an address would try libdbus's
    // autolaunch, which may start a bus of its own: it is only asked when one is known.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus")))
            return false;
    }
    return QDBusConnection::sessionBus().isConnected();
}

TLauncherEntry::TLauncherEntry(const QString &desktopId)
    : fAppUri(QStringLiteral("application://") + desktopId)
{
    // Any path will do for the signal; a stable one per program lets a listener match on it.
    fObjectPath = QStringLiteral("/com/canonical/unity/launcherentry/")
                  + QString::number(qChecksum(fAppUri.toUtf8()));
}

void TLauncherEntry::SetProgress(double fraction)
{
    const int percent = fraction < 0 || std::isnan(fraction)
                            ? -1
                            : int(std::lround(std::min(fraction, 1.0) * 100.0));
    if (percent == fProgressPercent)
        return;
    const bool wasVisible = fProgressPercent >= 0;
    fProgressPercent = percent;
    QVariantMap properties;
    if (percent >= 0)
        properties.insert(QStringLiteral("progress"), percent / 100.0);
    if (wasVisible != (percent >= 0))
        properties.insert(QStringLiteral("progress-visible"), percent >= 0);
    send(properties);
}

void TLauncherEntry::SetUrgent(bool urgent)
{
    if (urgent == fUrgent)
        return;
    fUrgent = urgent;
    send({{QStringLiteral("urgent"), urgent}});
}

void TLauncherEntry::send(const QVariantMap &properties)
{
    if (!SessionBusAvailable())
        return;
    QDBusMessage update
        = QDBusMessage::createSignal(fObjectPath, kLauncherInterface, QStringLiteral("Update"));
    update << fAppUri << properties;
    QDBusConnection::sessionBus().send(update);
}

bool ShowDesktopNotification(const QString &appName,
                             const QString &iconName,
                             const QString &title,
                             const QString &text,
                             int timeoutMs)
{
    if (!SessionBusAvailable())
        return false;
    QDBusMessage notify
        = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                         QStringLiteral("/org/freedesktop/Notifications"),
                                         QStringLiteral("org.freedesktop.Notifications"),
                                         QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
    notify << appName << quint32(0) << iconName << title << text << QStringList() << QVariantMap()
           << qint32(timeoutMs);
    // A slow or missing service must not hold the main thread: the reply is not waited for.
    return QDBusConnection::sessionBus().send(notify);
}

} // namespace Platform
