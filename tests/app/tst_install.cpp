// An install: `cmake --install` into a prefix of its own, then the installed program started far
// from the build tree finds its languages and theme files under share/zelvo.
#include "app/programicon.h"
#include "foundation/programversion.h"
#include "tests/common/temptree.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMainWindow>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

class tst_Install : public QObject
{
    Q_OBJECT

private:
    TempTree fPrefix;

    QProcessEnvironment environment(const TempTree &home) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The tests point the language search at the build; an installed program has only itself.
        env.remove(QStringLiteral("ZELVO_LANGUAGE_DIR"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ZELVO_QUIT_AFTER_SHOW"), QStringLiteral("1"));
        env.insert(QStringLiteral("ZELVO_SETTINGS_DIR"), home.path(QStringLiteral("settings")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path(QStringLiteral("runtime")));
        return env;
    }

    QString installed(const QString &relative) const { return fPrefix.path(relative); }

private Q_SLOTS:
    void initTestCase()
    {
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(ZELVO_CMAKE),
                      {QStringLiteral("--install"),
                       QStringLiteral(ZELVO_BUILD_DIR),
                       QStringLiteral("--prefix"),
                       fPrefix.path()});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());
    }

    void files_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("program") << "bin/zelvo";
        QTest::newRow("English") << "share/zelvo/lang_en.ini";
        QTest::newRow("language codes") << "share/zelvo/Languages/Codes.ini";
        QTest::newRow("theme") << "share/zelvo/Theme/Windows 11.xml";
        QTest::newRow("extractor stub") << "share/zelvo/sfx_en.bin";
        QTest::newRow("desktop entry") << "share/applications/zelvo.desktop";
        QTest::newRow("scalable icon") << "share/icons/hicolor/scalable/apps/zelvo.svg";
        for (const int size : {16, 24, 32, 48, 64, 128, 256})
            QTest::newRow(qPrintable(QStringLiteral("icon %1").arg(size)))
                << QStringLiteral("share/icons/hicolor/%1x%1/apps/zelvo.png").arg(size);
    }
    void files()
    {
        QFETCH(QString, file);
        QVERIFY2(QFileInfo(installed(file)).isFile(), qPrintable(file));
        const QRegularExpression size(QStringLiteral("/(\\d+)x\\1/"));
        if (const QRegularExpressionMatch match = size.match(file); match.hasMatch()) {
            const QImage icon(installed(file));
            QCOMPARE(icon.width(), match.captured(1).toInt());
            QVERIFY(icon.pixelColor(icon.width() / 2, icon.height() / 2).alpha() == 255);
        }
    }

    // The entry a menu shows: it starts the installed program by name, with its icon.
    void desktopEntry()
    {
        QSettings entry(installed(QStringLiteral("share/applications/zelvo.desktop")),
                        QSettings::IniFormat);
        entry.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
        QCOMPARE(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("Zelvo"));
        QCOMPARE(entry.value(QStringLiteral("Exec")).toString().section(u' ', 0, 0),
                 QStringLiteral("zelvo"));
        QCOMPARE(entry.value(QStringLiteral("Icon")).toString(), QStringLiteral("zelvo"));
    }

    void versionFromAfar()
    {
        QProcess zelvo;
        TempTree home;
        zelvo.setProcessEnvironment(environment(home));
        zelvo.setWorkingDirectory(home.path());
        zelvo.start(installed(QStringLiteral("bin/zelvo")), {QStringLiteral("--version")});
        QVERIFY(zelvo.waitForFinished(60000));
        QCOMPARE(zelvo.exitCode(), 0);
        QCOMPARE(zelvo.readAllStandardOutput(), "Zelvo " + GetProgramVersion().toLatin1() + '\n');
    }

    // A real start of the installed program: every text is found (a missing one is logged to
    // "...Lang.Err" in the settings folder) and the installed theme file gives the first settings.
    void startFromAfar()
    {
        // A theme value the program would not choose itself.
        QFile theme(installed(QStringLiteral("share/zelvo/Theme/Windows 11.xml")));
        QVERIFY(theme.open(QIODevice::ReadWrite));
        QByteArray content = theme.readAll();
        QVERIFY(content.contains("<AeroTheme>2</AeroTheme>"));
        content.replace("<AeroTheme>2</AeroTheme>", "<AeroTheme>1</AeroTheme>");
        QVERIFY(theme.resize(0) && theme.write(content) == content.size());
        theme.close();
        TempTree home;
        QProcess zelvo;
        zelvo.setProcessEnvironment(environment(home));
        zelvo.setWorkingDirectory(home.path());
        zelvo.start(installed(QStringLiteral("bin/zelvo")), {QStringLiteral("/lang:en")});
        QVERIFY(zelvo.waitForFinished(60000));
        const QByteArray err = zelvo.readAllStandardError();
        QVERIFY2(zelvo.exitCode() == 0, err.constData());
        QVERIFY(zelvo.readAllStandardOutput().contains("shown"));
        QVERIFY2(!err.contains("not found"), err.constData());
        const QStringList logs = QDir(home.path(QStringLiteral("settings")))
                                     .entryList({QStringLiteral("*Lang.Err")}, QDir::Files);
        QVERIFY2(logs.isEmpty(),
                 qPrintable(home.read(QStringLiteral("settings/") + logs.value(0))));
        QVERIFY(home.read(QStringLiteral("settings/Settings.xml"))
                    .contains("<AeroTheme>1</AeroTheme>"));
    }

    // The windows of the program carry its icon, the main window first, whether its pictures
    // were decoded ahead on a thread (as the program starts) or at once.
    void mainWindowIcon_data()
    {
        QTest::addColumn<bool>("ahead");
        QTest::newRow("decoded ahead") << true;
        QTest::newRow("decoded at once") << false;
    }

    void mainWindowIcon()
    {
        QFETCH(bool, ahead);
        QApplication::setWindowIcon(QIcon());
        if (ahead)
            StartProgramIconWarmUp();
        SetProgramIcon();
        QMainWindow window;
        const QIcon icon = window.windowIcon();
        QCOMPARE(icon.availableSizes().size(), 5);
        const QImage picture = icon.pixmap(48, 48).toImage();
        QCOMPARE(picture.size(), QSize(48, 48));
        QCOMPARE(picture,
                 QImage(installed(QStringLiteral("share/icons/hicolor/48x48/apps/zelvo.png")))
                     .convertToFormat(picture.format()));
    }
};

QTEST_MAIN(tst_Install)
#include "tst_install.moc"
