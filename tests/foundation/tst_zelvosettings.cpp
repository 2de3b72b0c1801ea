// The global settings tree and the theme file choice.
#include "foundation/settingsfolder.h"
#include "foundation/tzelvosettings.h"

#include "tests/common/temptree.h"

#include <QTest>

// Checks the global settings tree and the choice of the theme file for a Windows version class.
// ZelvoSettings() creates the tree when it is needed and then hands out the same one until
// FreeZelvoSettings drops it. Values read with a default are stored in the tree, which is how they
// reach the saved XML file.
class tst_ZelvoSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Drops the tree after each test and each data row, so that the next one starts with an empty
    // tree.
    void cleanup() { FreeZelvoSettings(); }

    void themeFiles_data()
    {
        QTest::addColumn<int>("versionClass");
        QTest::addColumn<QString>("file");
        // Classes 0 to 2 share the XP theme; from 3 on each class has a file of its own.
        QTest::newRow("not NT") << 0 << "Theme/Windows XP.xml";
        QTest::newRow("old NT") << 1 << "Theme/Windows XP.xml";
        QTest::newRow("XP") << 2 << "Theme/Windows XP.xml";
        QTest::newRow("Vista") << 3 << "Theme/Windows Vista.xml";
        QTest::newRow("7") << 4 << "Theme/Windows 7.xml";
        QTest::newRow("8") << 5 << "Theme/Windows 8.xml";
        QTest::newRow("10") << 6 << "Theme/Windows 10.xml";
        QTest::newRow("11") << 7 << "Theme/Windows 11.xml";
    }
    void themeFiles()
    {
        QFETCH(int, versionClass);
        QFETCH(QString, file);
        QCOMPARE(ThemeFileNameForVersion(versionClass), GetProgramFolderPath(file));
    }

    void linuxTakesTheNewestTheme()
    {
        QVERIFY(GetThemeFileName().endsWith(QStringLiteral("/Theme/Windows 11.xml")));
    }

    void defaultsAreStored()
    {
        TempTree dir;
        TZelvoSettings &settings = ZelvoSettings();
        QVERIFY(settings.StoreDefaults());
        QCOMPARE(&settings, &ZelvoSettings());
        // This read also stores 42 under NewOption, and the save below relies on that.
        QCOMPARE(settings.ReadInteger(QStringLiteral("NewOption"), 42), 42);
        QCOMPARE(
            settings.GetNodeByName(QStringLiteral("Panel"))->ReadBool(QStringLiteral("Flat"), true),
            true);
        const QString file = dir.path(QStringLiteral("Settings.xml"));
        QVERIFY(settings.SaveToXML(file));
        const QByteArray saved = dir.read(QStringLiteral("Settings.xml"));
        QVERIFY(saved.contains("<NewOption>42</NewOption>"));
        QVERIFY(saved.contains("<Flat>True</Flat>"));

        FreeZelvoSettings();
        // The new tree is empty, and the last read passes 0 as its default, so the 42 can only
        // come from the file.
        QCOMPARE(ZelvoSettings().NodeCount(), 0);
        QVERIFY(ZelvoSettings().LoadFromXML(file));
        QCOMPARE(ZelvoSettings().ReadInteger(QStringLiteral("NewOption"), 0), 42);
    }
};

QTEST_GUILESS_MAIN(tst_ZelvoSettings)
#include "tst_zelvosettings.moc"
