#pragma once

#include <QString>
#include <QVariantMap>

// What the program tells the desktop over the session bus: the progress and attention mark of
// its launcher entry, and notifications where no tray shows balloons. Nothing here starts a bus:
// without one every call does nothing. Main thread.
namespace Platform {

// Whether a session bus is there to talk to: DBUS_SESSION_BUS_ADDRESS names one, or the user's
// runtime folder holds its socket "bus", and a connection to it stands.
bool SessionBusAvailable();

// The program's entry in the launcher or task bar (com.canonical.Unity.LauncherEntry): a signal
// "Update" with the entry's "application://<desktop id>" and the changed properties, sent only
// when a value the entry shows changed.
class TLauncherEntry
{
public:
    explicit TLauncherEntry(const QString &desktopId);

    // Progress in whole percent of fraction (0..1); a negative fraction hides the progress.
    void SetProgress(double fraction);
    // The attention mark ("urgent").
    void SetUrgent(bool urgent);

    // The state last sent: percent, -1 while hidden.
    int ProgressPercent() const { return fProgressPercent; }
    bool Urgent() const { return fUrgent; }
    QString AppUri() const { return fAppUri; }
    QString ObjectPath() const { return fObjectPath; }

private:
    void send(const QVariantMap &properties);

    QString fAppUri;
    QString fObjectPath;
    int fProgressPercent = -1;
    bool fUrgent = false;
};

// Asks the desktop's notification service (org.freedesktop.Notifications) to show title and
// text for timeoutMs. The answer is not waited for. False when there is no session bus.
bool ShowDesktopNotification(const QString &appName,
                             const QString &iconName,
                             const QString &title,
                             const QString &text,
                             int timeoutMs);

} // namespace Platform
