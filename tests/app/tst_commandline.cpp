// The command line: the forms the program takes, and what a user gets for one it does not know.
#include "app/commandline.h"
#include "foundation/programversion.h"
#include "tests/common/temptree.h"

#include <QProcess>
#include <QTest>

// check() asks the parser directly, row by row; program() starts the built program and looks at
// its exit code, its output and what it leaves on disk.
class tst_CommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The last column is the argument the parser complains about, and is empty in the rows that
    // are not refused.
    void check_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("refused");
        // The actions travel as int, so that the enum need not be made known to the test's data
        // table.
        const int run = TCommandLineCheck::Run;
        const int refuse = TCommandLineCheck::Refuse;
        QTest::newRow("nothing") << QStringList() << run << QString();
        QTest::newRow("folder") << QStringList{"/home/u/Music"} << run << QString();
        QTest::newRow("relative file") << QStringList{"notes.txt"} << run << QString();
        // A path typed without quotes arrives as two arguments and must still run.
        QTest::newRow("path with blanks")
            << QStringList{"/home/u/My", "Documents"} << run << QString();
        QTest::newRow("language") << QStringList{"/lang:de"} << run << QString();
        QTest::newRow("language in capitals")
            << QStringList{"/LANG:NL", "/tmp"} << run << QString();
        QTest::newRow("elevated restart")
            << QStringList{"/ELEVATE", "/home/u", "FTP:/site/dir"} << run << QString();
        QTest::newRow("Qt option and value")
            << QStringList{"-platform", "offscreen", "/tmp"} << run << QString();
        QTest::newRow("Qt option with two dashes")
            << QStringList{"--style=Fusion", "-reverse"} << run << QString();
        // An option that needs a value is refused when it comes last, and is itself the one named.
        QTest::newRow("Qt option without its value")
            << QStringList{"-platform"} << refuse << QString("-platform");
        // Help counts after a folder as well, not only as the first argument.
        QTest::newRow("help") << QStringList{"/tmp", "--help"} << int(TCommandLineCheck::Help)
                              << QString();
        QTest::newRow("version") << QStringList{"--version"} << int(TCommandLineCheck::Version)
                                 << QString();
        // The option reported is the one not known, not the first argument.
        QTest::newRow("unknown long")
            << QStringList{"/tmp", "--frobnicate"} << refuse << QString("--frobnicate");
        QTest::newRow("unknown short") << QStringList{"-x"} << refuse << QString("-x");
        QTest::newRow("a lone dash") << QStringList{"-"} << refuse << QString("-");
        QTest::newRow("help with one dash") << QStringList{"-help"} << refuse << QString("-help");
        // "-style" takes the next argument as its value whatever it looks like, so the
        // "--frobnicate" refused above passes here.
        QTest::newRow("value taken as the option's")
            << QStringList{"-style", "--frobnicate"} << run << QString();
    }
    void check()
    {
        QFETCH(QStringList, args);
        QFETCH(int, action);
        QFETCH(QString, refused);
        const TCommandLineCheck result = CheckCommandLine(args);
        QCOMPARE(int(result.action), action);
        QCOMPARE(result.option, refused);
    }

    // The real program, without a display: a refused option, the help and the version come
    // before anything starts.
    void program_data()
    {
        // out and err hold how each stream begins; an empty one means that nothing at all may be
        // written there.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // The complaint goes to the error stream, followed by the usage, and the exit code is 2
        // where help and version give 0.
        QTest::newRow("unknown option")
            << QStringList{"--frobnicate"} << 2 << QString()
            << QString("zelvo: unknown option \"--frobnicate\"\nUsage: zelvo [/lang:CODE]");
        QTest::newRow("help") << QStringList{"--help"} << 0
                              << QString("Usage: zelvo [/lang:CODE] [FOLDER or FILE]\n")
                              << QString();
        // The number comes from the same function the rest of the code can ask, so a new version
        // needs no change here.
        QTest::newRow("version") << QStringList{"--version"} << 0
                                 << QStringLiteral("Zelvo %1\n").arg(GetProgramVersion())
                                 << QString();
    }
    void program()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // The folders named below are not created by the test, so finding one afterwards means
        // that the program made it.
        TempTree home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without a display a start would fail at once: the answer must come before.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // Set explicitly, since an inherited platform such as offscreen would let the program
        // start without a display and hide a late answer.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("ZELVO_SETTINGS_DIR"), home.path(QStringLiteral("settings")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path(QStringLiteral("runtime")));
        QProcess zelvo;
        zelvo.setProcessEnvironment(env);
        zelvo.start(QStringLiteral(ZELVO_PROGRAM), args);
        // A program that starts up and keeps running instead of answering fails here after a
        // minute.
        QVERIFY(zelvo.waitForFinished(60000));
        const QString stdOut = QString::fromLocal8Bit(zelvo.readAllStandardOutput());
        const QString stdErr = QString::fromLocal8Bit(zelvo.readAllStandardError());
        // Comes first because the exit code means something only after a normal exit.
        QCOMPARE(zelvo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(zelvo.exitCode(), exitCode);
        // Every text starts with an empty string, so an empty expectation needs its own test: the
        // stream must be empty.
        QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.startsWith(out), qPrintable(stdOut));
        QVERIFY2(err.isEmpty() ? stdErr.isEmpty() : stdErr.startsWith(err), qPrintable(stdErr));
        // Nothing started: no settings folder, no single-instance files.
        QVERIFY(!home.exists(QStringLiteral("settings")));
        QVERIFY(!home.exists(QStringLiteral("runtime")));
        QVERIFY(!home.exists(QStringLiteral("config")));
    }
};

// A main without a GUI application, so these tests need no display themselves.
QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"
