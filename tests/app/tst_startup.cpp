// The program as a user starts it: its main window comes up, closing it (or a logout's SIGTERM)
// saves the settings and state, and a second copy with a path hands it to the first and ends.
#include "tests/common/ftptestserver.h"
#include "tests/common/scratchvolume.h"
#include "tests/common/temptree.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

namespace {

const int kStartTimeout = 60000; // sanitizer builds start slowly

const QByteArray kDecl = "<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\r\n";

// A text of the shipped English language file.
QString langText(int id)
{
    QFile file(qEnvironmentVariable("ZELVO_SOURCE_DIR") + QStringLiteral("/languages/lang_en.ini"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray key = QByteArray::number(id) + '=';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return QString::fromUtf8(line.mid(key.size())).trimmed();
    }
    return {};
}

// The temporaries a save may leave: "<name>.XXXXXX".
QStringList temporaries(const QString &folder)
{
    return QDir(folder)
        .entryList(QDir::Files | QDir::Hidden)
        .filter(QRegularExpression(QStringLiteral("^.+\\.[A-Za-z0-9]{6}$")));
}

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

    // Starts the program on settingsFolder until its window shows, then lets it close as the
    // user would; the messages it would have shown in dialogs come back in told.
    void runAndClose(const QString &settingsFolder, QString &told, QByteArray &errors)
    {
        const QString log = fHome.path(QStringLiteral("messages.log"));
        QFile::remove(log);
        QProcessEnvironment env = environment(true);
        env.insert(QStringLiteral("ZELVO_SETTINGS_DIR"), settingsFolder);
        env.insert(QStringLiteral("ZELVO_TEST_MESSAGE_LOG"), log);
        QProcess zelvo;
        zelvo.setProcessEnvironment(env);
        zelvo.start(QStringLiteral(ZELVO_PROGRAM), {});
        QVERIFY(zelvo.waitForFinished(kStartTimeout));
        errors = zelvo.readAllStandardError();
        QCOMPARE(zelvo.exitStatus(), QProcess::NormalExit);
        QVERIFY2(zelvo.exitCode() == 0, errors.constData());
        told = QString::fromUtf8(fHome.read(QStringLiteral("messages.log")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        ScratchVolume::PrepareNamespace();
        fHome.folder(QStringLiteral("runtime"));
        QFile::setPermissions(fHome.path(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                  | QFileDevice::ExeOwner);
    }

    // A first start and a second one on what the first saved; neither asks the icon set for a
    // picture it does not have.
    void startAndClose()
    {
        for (int run = 0; run < 2; ++run) {
            QProcess zelvo;
            zelvo.setProcessEnvironment(environment(true));
            zelvo.start(QStringLiteral(ZELVO_PROGRAM), {});
            QVERIFY(zelvo.waitForFinished(kStartTimeout));
            const QByteArray errors = zelvo.readAllStandardError();
            QCOMPARE(zelvo.exitStatus(), QProcess::NormalExit);
            QVERIFY2(zelvo.exitCode() == 0, errors.constData());
            QVERIFY2(!errors.contains("No picture named"), errors.constData());
        }
        QVERIFY(fHome.exists(QStringLiteral("settings/Settings.xml")));
        QVERIFY(fHome.read(QStringLiteral("settings/Zelvo.xml")).contains("<ZelvoVersion>"));
        QVERIFY(startup().contains("<Starting>0</Starting>"));
    }

    // The libraries of the network, the player, disc burning, the resampler, RAR and 7-Zip
    // archives, the XML page, EXIF photos, sound and music tags come at their first call: a start
    // that shows the window and closes loads none of them (the loader's own trace tells what it
    // loaded).
    void startLoadsNoDeferredLibrary()
    {
        const QString trace = fHome.path(QStringLiteral("loader"));
        QProcessEnvironment env = environment(true);
        env.insert(QStringLiteral("ZELVO_UPDATE_INDEX"), QString());
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        env.insert(QStringLiteral("LD_DEBUG_OUTPUT"), trace);
        QProcess zelvo;
        zelvo.setProcessEnvironment(env);
        zelvo.start(QStringLiteral(ZELVO_PROGRAM), {});
        QVERIFY(zelvo.waitForStarted(kStartTimeout));
        const qint64 pid = zelvo.processId();
        QVERIFY(zelvo.waitForFinished(kStartTimeout));
        const QByteArray errors = zelvo.readAllStandardError();
        QCOMPARE(zelvo.exitStatus(), QProcess::NormalExit);
        QVERIFY2(zelvo.exitCode() == 0, errors.constData());
        const QByteArray loaded = fHome.read(QStringLiteral("loader.%1").arg(pid));
        QVERIFY2(loaded.contains("file=libQt6Widgets.so"), "no trace of the loader");
        for (const char *library : {"libcurl.so",
                                    "libssl.so",
                                    "libcrypto.so",
                                    "libQt6Multimedia.so",
                                    "libQt6MultimediaWidgets.so",
                                    "libburn.so",
                                    "libisofs.so",
                                    "libisoburn.so",
                                    "libswresample.so",
                                    "libavutil.so",
                                    "libarchive.so",
                                    "libxml2.so",
                                    "libexif.so",
                                    "libasound.so",
                                    "libtag.so"})
            QVERIFY2(!loaded.contains(QByteArray("file=") + library), library);
        // Named by their full paths. The image plugins (twenty libraries with theirs) load once
        // the window is on screen, which a start that closes at once never gets to.
        QVERIFY(!loaded.contains("/7z.so "));
        QVERIFY(!loaded.contains("/imageformats/"));
    }

    // Without a usable archive library the start ends with the reason told and a failing exit
    // code, before any window or settings file.
    void noArchiveLibraryEndsTheStart_data()
    {
        QTest::addColumn<QString>("library");
        QTest::newRow("missing") << fHome.path(QStringLiteral("missing/7z.so"));
        QTest::newRow("lacks an entry point")
            << QStringLiteral(ZELVO_SEVENZIP_STUB_DIR "/libsevenzipstub_no_CreateObject.so");
    }
    void noArchiveLibraryEndsTheStart()
    {
        QFETCH(QString, library);
        const QString log = fHome.path(QStringLiteral("messages.log"));
        QFile::remove(log);
        QProcessEnvironment env = environment(true);
        env.insert(QStringLiteral("ZELVO_SETTINGS_DIR"), fHome.path(QStringLiteral("no7z")));
        env.insert(QStringLiteral("ZELVO_TEST_MESSAGE_LOG"), log);
        env.insert(QStringLiteral("ZELVO_7Z_LIBRARY"), library);
        QProcess zelvo;
        zelvo.setProcessEnvironment(env);
        zelvo.start(QStringLiteral(ZELVO_PROGRAM), {});
        QVERIFY(zelvo.waitForFinished(kStartTimeout));
        QCOMPARE(zelvo.exitStatus(), QProcess::NormalExit);
        QCOMPARE(zelvo.exitCode(), 1);
        QVERIFY(zelvo.readAllStandardError().contains("Cannot load sevenzip library"));
        QVERIFY(
            fHome.read(QStringLiteral("messages.log")).contains("Cannot load sevenzip library"));
        QVERIFY(!fHome.exists(QStringLiteral("no7z/Zelvo.xml")));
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

    // A disk that is full when the program closes: both files keep their old content byte for
    // byte, no temporary is left, and the user is told which files and why.
    void fullDiskAtClose()
    {
        ScratchVolume volume;
        QString why;
        const QString folder = fHome.path(QStringLiteral("full"));
        // Four pages: the two old files take three, the start-up mark the last.
        if (!volume.mount(folder, why, "size=16k,mode=0755"))
            QSKIP(qPrintable(why));
        const QByteArray settings
            = kDecl + "<NODE>\r\n  <Mine>" + QByteArray(5000, 'm') + "</Mine>\r\n</NODE>\r\n";
        const QByteArray state
            = kDecl + "<NODE>\r\n  <ZelvoVersion>7</ZelvoVersion>\r\n</NODE>\r\n";
        QFile::remove(folder + QStringLiteral("/Startup.xml"));
        QVERIFY(writeFile(folder + QStringLiteral("/Settings.xml"), settings));
        QVERIFY(writeFile(folder + QStringLiteral("/Zelvo.xml"), state));

        QString told;
        QByteArray errors;
        runAndClose(folder, told, errors);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(readFile(folder + QStringLiteral("/Settings.xml")), settings);
        QCOMPARE(readFile(folder + QStringLiteral("/Zelvo.xml")), state);
        QCOMPARE(temporaries(folder), QStringList());
        const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
        QVERIFY2(told.contains(langText(41960)), qPrintable(told));
        QVERIFY2(told.contains(folder + QStringLiteral("/Settings.xml\n") + noSpace),
                 qPrintable(told));
        QVERIFY2(told.contains(folder + QStringLiteral("/Zelvo.xml\n") + noSpace),
                 qPrintable(told));
        QVERIFY(errors.contains(langText(41960).toUtf8()));
    }

    // A settings or state file that cannot be loaded (half a file, garbage, empty) is kept aside,
    // told at start, and not saved over at close; the other file is saved as usual.
    void damagedFileIsKeptAside_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("damaged");
        const QByteArray whole = kDecl
                                 + "<NODE>\r\n  <ZelvoVersion>7</ZelvoVersion>\r\n  <Window>\r\n"
                                   "    <Width>640</Width>\r\n  </Window>\r\n</NODE>\r\n";
        const QByteArray garbage("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\xff\xfe<<>>&&", 24);
        for (const char *name : {"Settings.xml", "Zelvo.xml"}) {
            QTest::addRow("%s, half a file", name) << name << whole.left(whole.size() / 2);
            QTest::addRow("%s, garbage", name) << name << garbage;
            QTest::addRow("%s, empty", name) << name << QByteArray();
        }
    }
    void damagedFileIsKeptAside()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, damaged);
        const QString folder = fHome.path(QStringLiteral("damaged"));
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        const QString other = name == u"Settings.xml" ? QStringLiteral("Zelvo.xml")
                                                      : QStringLiteral("Settings.xml");
        QVERIFY(writeFile(folder + u'/' + name, damaged));

        QString told;
        QByteArray errors;
        runAndClose(folder, told, errors);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(readFile(folder + u'/' + name), damaged);
        const QStringList kept
            = QDir(folder).entryList({name + QStringLiteral(".damaged-*")}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(readFile(folder + u'/' + kept.first()), damaged);
        QVERIFY2(told.contains(langText(41961)), qPrintable(told));
        QVERIFY2(told.contains(folder + u'/' + name), qPrintable(told));
        QVERIFY2(told.contains(folder + u'/' + kept.first()), qPrintable(told));
        QVERIFY(readFile(folder + u'/' + other).contains("<NODE>"));
    }

    // A settings folder the program cannot use is told at start; the program still runs and
    // tells at close that nothing could be saved.
    void unusableSettingsFolder_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("read-only volume") << "read-only";
        QTest::newRow("cannot be made") << "under a file";
    }
    void unusableSettingsFolder()
    {
        QFETCH(QString, situation);
        ScratchVolume volume;
        QString why;
        QString folder = fHome.path(QStringLiteral("readonly"));
        if (situation == u"read-only") {
            if (!volume.mount(folder, why) || !volume.remountReadOnly(why))
                QSKIP(qPrintable(why));
        } else {
            folder = fHome.file(QStringLiteral("blocker"), "x") + QStringLiteral("/Config");
        }
        QString told;
        QByteArray errors;
        runAndClose(folder, told, errors);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(told.contains(langText(41964) + QStringLiteral("\n\n") + folder),
                 qPrintable(told));
        QVERIFY2(told.contains(langText(41960)), qPrintable(told));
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

    // A panel left on an FTP site: each start lists it (the site's tool opening meanwhile) and
    // runs on until it is closed, this time and the next.
    void startsAgainOnAnFtpSite()
    {
        if (!TFtpTestServer::Available())
            QSKIP("python3-pyftpdlib is not installed");
        TFtpTestServer server;
        QVERIFY(QDir().mkpath(server.Root() + QStringLiteral("/docs")));
        QVERIFY(writeFile(server.Root() + QStringLiteral("/docs/a.txt"), "a"));
        QVERIFY(server.Start({QStringLiteral("--anonymous")}));
        const QString settings = fHome.folder(QStringLiteral("ftpsettings"));
        const QString siteFile = settings + QStringLiteral("/site.ftp");
        QVERIFY(
            writeFile(siteFile,
                      "Version=5.0\r\nHost=127.0.0.1\r\nport=" + QByteArray::number(server.Port())
                          + "\r\nAnonymous=yes\r\nUseInitialFolder=no\r\nPassive=yes\r\n"));
        QString told;
        QByteArray errors;
        runAndClose(settings, told, errors);
        // The left panel shows the site, as a close there leaves it.
        const QString state = settings + QStringLiteral("/Zelvo.xml");
        QString xml = QString::fromLatin1(readFile(state));
        static const QRegularExpression disk(QStringLiteral(
            "(<Folder>\\s*<ClassName>)TZelvoDiskFile(</ClassName>\\s*<Path>)[^<]*(</Path>)"));
        const QRegularExpressionMatch folder = disk.match(xml);
        QVERIFY(folder.hasMatch());
        xml.replace(folder.capturedStart(),
                    folder.capturedLength(),
                    folder.captured(1) + QStringLiteral("TZelvoFTPConfig") + folder.captured(2)
                        + siteFile + folder.captured(3));
        QVERIFY(writeFile(state, xml.toLatin1()));

        for (int run = 1; run <= 2; ++run) {
            QProcessEnvironment env = environment(false);
            env.insert(QStringLiteral("ZELVO_SETTINGS_DIR"), settings);
            QProcess zelvo;
            zelvo.setProcessEnvironment(env);
            zelvo.start(QStringLiteral(ZELVO_PROGRAM), {});
            QVERIFY(zelvo.waitForStarted());
            // Listed: the folder asked after the listing comes last.
            QTRY_VERIFY_WITH_TIMEOUT(server.Log().count("MLSD") >= run
                                         && server.Log().lastIndexOf("PWD")
                                                > server.Log().lastIndexOf("MLSD"),
                                     kStartTimeout);
            QVERIFY2(zelvo.state() == QProcess::Running, zelvo.readAllStandardError().constData());
            ::kill(pid_t(zelvo.processId()), SIGTERM);
            QVERIFY(zelvo.waitForFinished(kStartTimeout));
            const QByteArray stderrText = zelvo.readAllStandardError();
            QCOMPARE(zelvo.exitStatus(), QProcess::NormalExit);
            QVERIFY2(zelvo.exitCode() == 0, stderrText.constData());
            QVERIFY(readFile(state).contains(QFile::encodeName(siteFile)));
        }
    }

    // The keys the start-up page writes into "Startup.xml": with "MultipleInstances" 0 a second
    // copy runs a window of its own, with 1 it hands over to the first and ends;
    // "StartingInstances" 123 starts without the splash, any other value with it.
    void startupFileKeys()
    {
        QFile::remove(fHome.path(QStringLiteral("settings/Startup.xml")));
        QProcess first;
        first.setProcessEnvironment(environment(false));
        first.start(QStringLiteral(ZELVO_PROGRAM), {});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(startup().contains("<Starting>0</Starting>"), kStartTimeout);
        const auto setKeys = [this](int multiple, int starting) {
            QByteArray xml = startup();
            static const QRegularExpression old(
                QStringLiteral("<(MultipleInstances|StartingInstances)>[^<]*</\\1>\\s*"));
            xml = QString::fromLatin1(xml).remove(old).toLatin1();
            const qsizetype at = xml.indexOf("<Starting>");
            if (at < 0)
                return false;
            xml.insert(at,
                       "<MultipleInstances>" + QByteArray::number(multiple)
                           + "</MultipleInstances><StartingInstances>"
                           + QByteArray::number(starting) + "</StartingInstances>");
            return writeFile(fHome.path(QStringLiteral("settings/Startup.xml")), xml);
        };
        const auto runSecond = [this](QByteArray &out, QByteArray &err) {
            QProcessEnvironment env = environment(true);
            env.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("zelvo.handover.info=true;zelvo.splash.info=true"));
            QProcess second;
            second.setProcessEnvironment(env);
            second.start(QStringLiteral(ZELVO_PROGRAM), {});
            if (!second.waitForFinished(kStartTimeout))
                return -1;
            out = second.readAllStandardOutput();
            err = second.readAllStandardError();
            return second.exitCode();
        };
        QByteArray out;
        QByteArray err;
        QVERIFY(setKeys(0, 123));
        QCOMPARE(runSecond(out, err), 0);
        QVERIFY2(out.contains("shown"), err.constData());
        QVERIFY2(!err.contains("Splash shown"), err.constData());
        QVERIFY(setKeys(0, 32));
        QCOMPARE(runSecond(out, err), 0);
        QVERIFY2(out.contains("shown"), err.constData());
        QVERIFY2(err.contains("Splash shown"), err.constData());
        QVERIFY(setKeys(1, 32));
        QCOMPARE(runSecond(out, err), 0);
        QVERIFY2(!out.contains("shown"), err.constData());
        QCOMPARE(first.state(), QProcess::Running);

        ::kill(pid_t(first.processId()), SIGTERM);
        QVERIFY(first.waitForFinished(kStartTimeout));
        QCOMPARE(first.exitCode(), 0);
        QVERIFY(first.readAllStandardError().contains("Handed over"));
    }

private:
    static bool writeFile(const QString &fileName, const QByteArray &content)
    {
        QFile file(fileName);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }
    static QByteArray readFile(const QString &fileName)
    {
        QFile file(fileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    TempTree fHome;
};

QTEST_GUILESS_MAIN(tst_Startup)
#include "tst_startup.moc"
