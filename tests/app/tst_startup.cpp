// The program as a user starts it: its main window comes up, closing it (or a logout's SIGTERM)
// saves the settings and state, and a second copy with a path hands it to the first and ends.
#include "tests/common/temptree.h"

#include <QProcess>
#include <QTest>

#include <csignal>

namespace {

const int kStartTimeout = 60000; // sanitizer builds start slowly

} // namespace

class tst_Startup : public QObject
{
    Q_OBJECT

private:
    QProcessEnvironment environment(bool quitAfterShow) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ZELVO_SETTINGS_DIR"), fHome.path(QStringLiteral("settings")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), fHome.path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), fHome.path(QStringLiteral("runtime")));
        if (quitAfterShow)
            env.insert(QStringLiteral("ZELVO_QUIT_AFTER_SHOW"), QStringLiteral("1"));
        else
            env.remove(QStringLiteral("ZELVO_QUIT_AFTER_SHOW"));
        return env;
    }

    QByteArray startup() const { return fHome.read(QStringLiteral("settings/Startup.xml")); }

private Q_SLOTS:
    void initTestCase()
    {
        fHome.folder(QStringLiteral("runtime"));
        QFile::setPermissions(fHome.path(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void startAndClose()
    {
        QProcess zelvo;
        zelvo.setProcessEnvironment(environment(true));
        zelvo.start(QStringLiteral(ZELVO_PROGRAM), {});
        QVERIFY(zelvo.waitForFinished(kStartTimeout));
        QCOMPARE(zelvo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(zelvo.exitCode(), 0);
        QVERIFY(fHome.exists(QStringLiteral("settings/Settings.xml")));
        QVERIFY(fHome.read(QStringLiteral("settings/Zelvo.xml")).contains("<ZelvoVersion>"));
        QVERIFY(startup().contains("<Starting>0</Starting>"));
    }

    void terminationClosesCleanlyAndHandsOver()
    {
        QFile::remove(fHome.path(QStringLiteral("settings/Zelvo.xml")));
        // The mark of the earlier start would otherwise say the window is there already.
        QFile::remove(fHome.path(QStringLiteral("settings/Startup.xml")));
        QProcess first;
        first.setProcessEnvironment(environment(false));
        first.start(QStringLiteral(ZELVO_PROGRAM), {});
        QVERIFY(first.waitForStarted());
        // The instance check sets the mark, the main window clears it once it is created.
        QTRY_VERIFY_WITH_TIMEOUT(startup().contains("<Starting>0</Starting>"), kStartTimeout);

        QProcess second;
        second.setProcessEnvironment(environment(false));
        second.start(QStringLiteral(ZELVO_PROGRAM), {fHome.path()});
        QVERIFY(second.waitForFinished(kStartTimeout));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        ::kill(pid_t(first.processId()), SIGTERM);
        QVERIFY(first.waitForFinished(kStartTimeout));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QVERIFY(fHome.exists(QStringLiteral("settings/Zelvo.xml")));
    }

    // What only a backup needs is loaded when a backup is made, not by every start.
    void startLoadsNoBackupLibrary()
    {
        QFile::remove(fHome.path(QStringLiteral("settings/Startup.xml")));
        QProcess zelvo;
        zelvo.setProcessEnvironment(environment(false));
        zelvo.start(QStringLiteral(ZELVO_PROGRAM), {});
        QVERIFY(zelvo.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(startup().contains("<Starting>0</Starting>"), kStartTimeout);
        QFile maps(QStringLiteral("/proc/%1/maps").arg(zelvo.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY(mapped.contains("libQt6Widgets"));
        QVERIFY(!mapped.contains("libarchive"));
        ::kill(pid_t(zelvo.processId()), SIGTERM);
        QVERIFY(zelvo.waitForFinished(kStartTimeout));
        QCOMPARE(zelvo.exitCode(), 0);
    }

private:
    TempTree fHome;
};

QTEST_GUILESS_MAIN(tst_Startup)
#include "tst_startup.moc"
