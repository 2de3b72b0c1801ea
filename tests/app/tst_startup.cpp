// The program as a user starts it: its main window comes up, closing it (or a logout's SIGTERM)
// saves the settings and state, and a second copy with a path hands it to the first and ends.
#include "tests/common/temptree.h"

#include <QDebug>
#include <QFile>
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
    QProcessEnvironment environment(bool quitAfterShow,
                                    const QString &display = QStringLiteral(":91")) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Each hand-over taken is traced on standard error, the message alone.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("zelvo.handover.info=true"));
        env.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{message}"));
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

    // Later copies started in a working folder of their own hand their arguments over as they
    // got them: a quoted path with a blank stays one, a relative path is joined to that folder.
    // A copy on another display starts a window of its own instead.
    void handOverKeepsTheArguments()
    {
        QFile::remove(fHome.path(QStringLiteral("settings/Startup.xml")));
        const QString workingFolder = fHome.folder(QStringLiteral("wd"));
        QProcess first;
        first.setProcessEnvironment(environment(false));
        first.start(QStringLiteral(ZELVO_PROGRAM), {});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(startup().contains("<Starting>0</Starting>"), kStartTimeout);

        const QList<QStringList> commandLines{
            {QStringLiteral("/x/a b"), QStringLiteral("c")},
            {QStringLiteral("/x/a"), QStringLiteral("b"), QStringLiteral("c")}};
        for (const QStringList &arguments : commandLines) {
            QProcess later;
            later.setProcessEnvironment(environment(false));
            later.setWorkingDirectory(workingFolder);
            later.start(QStringLiteral(ZELVO_PROGRAM), arguments);
            QVERIFY(later.waitForFinished(kStartTimeout));
            QCOMPARE(later.exitCode(), 0);
        }
        QProcess elsewhere;
        elsewhere.setProcessEnvironment(environment(true, QStringLiteral(":92")));
        elsewhere.setWorkingDirectory(workingFolder);
        elsewhere.start(QStringLiteral(ZELVO_PROGRAM), {QStringLiteral("/x/a b")});
        QVERIFY(elsewhere.waitForFinished(kStartTimeout));
        QCOMPARE(elsewhere.exitCode(), 0);
        QVERIFY(elsewhere.readAllStandardOutput().contains("shown"));

        ::kill(pid_t(first.processId()), SIGTERM);
        QVERIFY(first.waitForFinished(kStartTimeout));
        QCOMPARE(first.exitCode(), 0);
        QStringList taken;
        for (const QByteArray &line : first.readAllStandardError().split('\n')) {
            if (line.startsWith("Handed over"))
                taken.append(QString::fromUtf8(line).trimmed());
        }
        const QByteArray folder = QFile::encodeName(workingFolder);
        QStringList expected;
        for (const QList<QByteArray> &arguments :
             {QList<QByteArray>{"/x/a b", folder + "/c"},
              QList<QByteArray>{"/x/a", folder + "/b", folder + "/c"}}) {
            QString line;
            QDebug(&line) << "Handed over from" << folder << ":" << arguments;
            expected.append(line.trimmed());
        }
        QCOMPARE(taken, expected);
    }

private:
    TempTree fHome;
};

QTEST_GUILESS_MAIN(tst_Startup)
#include "tst_startup.moc"
