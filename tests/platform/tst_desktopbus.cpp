// The launcher entry and notifications on a session bus of the test's own (dbus-daemon), seen by
// a second connection that listens for the entry's signals and serves the notification service;
// and nothing at all without a bus.
#include "platform/desktopbus.h"

#include "tests/common/privatebus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

// The desktop's side: the notification service, and a listener of the launcher entry's signal.
class TDesktopSide : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct TNotice
    {
        QString AppName, Icon, Title, Text;
        int Timeout = 0;
    };
    QList<TNotice> Notices;
    QList<QPair<QString, QVariantMap>> Updates;
    QStringList Paths;

public Q_SLOTS:
    uint Notify(const QString &appName,
                uint replacesId,
                const QString &icon,
                const QString &summary,
                const QString &body,
                const QStringList &actions,
                const QVariantMap &hints,
                int timeout)
    {
        Notices.append({appName, icon, summary, body, timeout});
        return uint(Notices.size());
    }
    void Update(const QString &appUri, const QVariantMap &properties)
    {
        Updates.append({appUri, properties});
    }
};

// A notification service that takes calls on a thread of its own and holds every answer: a
// caller that waits for the answer stays inside its call until a watchdog answers, after 15 s
// (a safety net that marks that it had to, well before a caller's own 25 s wait runs out).
class THeldNotifications : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    std::atomic<int> Calls{0};
    std::atomic<bool> AnsweredByWatchdog{false};

public Q_SLOTS:
    uint Notify(const QString &,
                uint,
                const QString &,
                const QString &,
                const QString &,
                const QStringList &,
                const QVariantMap &,
                int)
    {
        setDelayedReply(true);
        const QDBusMessage reply = message().createReply(uint(1));
        QDBusConnection bus = connection();
        QTimer::singleShot(15000, this, [this, reply, bus]() mutable {
            AnsweredByWatchdog = true;
            bus.send(reply);
        });
        ++Calls;
        return 0;
    }
};

class tst_DesktopBus : public QObject
{
    Q_OBJECT

    TPrivateBus fBus;

private Q_SLOTS:
    void noBus()
    {
        // Before any bus is named: nothing is sent and no bus is started.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", "/nonexistent-runtime");
        QVERIFY(!Platform::SessionBusAvailable());
        QVERIFY(!Platform::ShowDesktopNotification(
            QStringLiteral("Zelvo"), QString(), QStringLiteral("t"), QStringLiteral("x"), 5000));
        Platform::TLauncherEntry entry(QStringLiteral("zelvo.desktop"));
        entry.SetProgress(0.5);
        entry.SetUrgent(true);
        // The state is kept, so the first bus message after a bus appears is right.
        QCOMPARE(entry.ProgressPercent(), 50);
        QVERIFY(entry.Urgent());
        qputenv("XDG_RUNTIME_DIR", runtime);
    }

    void launcherAndNotifications()
    {
        QVERIFY(fBus.start());
        qputenv("DBUS_SESSION_BUS_ADDRESS", fBus.address());
        QVERIFY(Platform::SessionBusAvailable());

        TDesktopSide desktop;
        QDBusConnection side = QDBusConnection::connectToBus(QString::fromUtf8(fBus.address()),
                                                             QStringLiteral("desktop"));
        QVERIFY(side.isConnected());
        QVERIFY(side.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                    &desktop,
                                    QDBusConnection::ExportAllSlots));
        QVERIFY(side.registerService(QStringLiteral("org.freedesktop.Notifications")));
        QVERIFY(side.connect(QString(),
                             QString(),
                             QStringLiteral("com.canonical.Unity.LauncherEntry"),
                             QStringLiteral("Update"),
                             &desktop,
                             SLOT(Update(QString, QVariantMap))));

        Platform::TLauncherEntry entry(QStringLiteral("zelvo.desktop"));
        entry.SetProgress(0.25);
        entry.SetProgress(0.251); // the same whole percent: nothing sent
        entry.SetProgress(0.5);
        entry.SetProgress(-1);
        entry.SetUrgent(true);
        entry.SetUrgent(true);
        entry.SetUrgent(false);
        QTRY_COMPARE(desktop.Updates.size(), 5);
        const QString uri = QStringLiteral("application://zelvo.desktop");
        for (const auto &update : std::as_const(desktop.Updates))
            QCOMPARE(update.first, uri);
        QCOMPARE(desktop.Updates[0].second,
                 (QVariantMap{{QStringLiteral("progress"), 0.25},
                              {QStringLiteral("progress-visible"), true}}));
        QCOMPARE(desktop.Updates[1].second, (QVariantMap{{QStringLiteral("progress"), 0.5}}));
        QCOMPARE(desktop.Updates[2].second,
                 (QVariantMap{{QStringLiteral("progress-visible"), false}}));
        QCOMPARE(desktop.Updates[3].second, (QVariantMap{{QStringLiteral("urgent"), true}}));
        QCOMPARE(desktop.Updates[4].second, (QVariantMap{{QStringLiteral("urgent"), false}}));

        QVERIFY(Platform::ShowDesktopNotification(QStringLiteral("Zelvo"),
                                                  QStringLiteral("zelvo"),
                                                  QStringLiteral("Zelvo"),
                                                  QStringLiteral("Copy - Done"),
                                                  5000));
        QTRY_COMPARE(desktop.Notices.size(), 1);
        QCOMPARE(desktop.Notices[0].AppName, QStringLiteral("Zelvo"));
        QCOMPARE(desktop.Notices[0].Icon, QStringLiteral("zelvo"));
        QCOMPARE(desktop.Notices[0].Title, QStringLiteral("Zelvo"));
        QCOMPARE(desktop.Notices[0].Text, QStringLiteral("Copy - Done"));
        QCOMPARE(desktop.Notices[0].Timeout, 5000);

        // A service that does not answer: the call is sent and nothing waits for the answer.
        QVERIFY(side.unregisterService(QStringLiteral("org.freedesktop.Notifications")));
        QThread serviceThread;
        auto *held = new THeldNotifications;
        held->moveToThread(&serviceThread);
        QObject::connect(&serviceThread, &QThread::finished, held, &QObject::deleteLater);
        serviceThread.start();
        QDBusConnection heldBus = QDBusConnection::connectToBus(QString::fromUtf8(fBus.address()),
                                                                QStringLiteral("held"));
        // Also when a check fails: a running thread must not be destroyed.
        const auto endService = qScopeGuard([&] {
            heldBus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            QDBusConnection::disconnectFromBus(QStringLiteral("held"));
            serviceThread.quit();
            serviceThread.wait();
        });
        QVERIFY(heldBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                       held,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(heldBus.registerService(QStringLiteral("org.freedesktop.Notifications")));
        QVERIFY(Platform::ShowDesktopNotification(
            QStringLiteral("Zelvo"), QString(), QStringLiteral("t"), QStringLiteral("x"), 5000));
        QVERIFY(!held->AnsweredByWatchdog);
        QTRY_COMPARE_WITH_TIMEOUT(held->Calls.load(), 1, 60000);
        QVERIFY(!held->AnsweredByWatchdog);
        QCOMPARE(desktop.Notices.size(), 1);
        QDBusConnection::disconnectFromBus(QStringLiteral("desktop"));
    }
};

QTEST_GUILESS_MAIN(tst_DesktopBus)
#include "tst_desktopbus.moc"
