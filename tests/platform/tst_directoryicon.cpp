// A folder's ".directory": the icon read from its "[Desktop Entry]" group, set and removed with
// every other line kept as it was.
#include "platform/directoryicon.h"

#include <QTest>

// Checks the reader and the writer of a folder's icon line on byte arrays held in memory. Qt Test
// runs read and write once for each row added by the slot of the same name ending in _data, and
// QFETCH finds the columns by name. Each written result is also read back, so both functions must
// agree on the group and its key.
class tst_DirectoryIcon : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void read_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("icon");
        QTest::newRow("none") << QByteArray() << QString();
        QTest::newRow("plain") << QByteArray("[Desktop Entry]\nIcon=folder-red\n") << "folder-red";
        // Blanks around the value and the CR are dropped, while the space inside "/a b/x.ico"
        // stays.
        QTest::newRow("spaces and CR")
            << QByteArray("[Desktop Entry]\r\nIcon = /a b/x.ico \r\n") << "/a b/x.ico";
        QTest::newRow("other group") << QByteArray("[Dolphin]\nIcon=nope\n") << QString();
        QTest::newRow("localized key only")
            << QByteArray("[Desktop Entry]\nIcon[de]=rot\n") << QString();
    }
    void read()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, icon);
        QCOMPARE(Platform::DirectoryIconOf(text), icon);
    }

    void write_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QByteArray>("result");
        QTest::newRow("new file") << QByteArray() << "/i/a.ico"
                                  << QByteArray("[Desktop Entry]\nIcon=/i/a.ico\n");
        // The text ends without a newline, so one has to come before the new header or it would
        // join "ViewMode=1".
        QTest::newRow("group added after others")
            << QByteArray("[Dolphin]\nViewMode=1") << "x"
            << QByteArray("[Dolphin]\nViewMode=1\n[Desktop Entry]\nIcon=x\n");
        // The line goes after the group's last key, not after the blank line that separates the
        // groups.
        QTest::newRow("into the group, before the next")
            << QByteArray("[Desktop Entry]\nName=n\n\n[Dolphin]\nA=1\n") << "x"
            << QByteArray("[Desktop Entry]\nName=n\nIcon=x\n\n[Dolphin]\nA=1\n");
        QTest::newRow("replaced, CR kept")
            << QByteArray("[Desktop Entry]\r\nIcon=old\r\nName=n\r\n") << "new"
            << QByteArray("[Desktop Entry]\r\nIcon=new\r\nName=n\r\n");
        // A null icon asks for removal; the header stays although its group is now empty.
        QTest::newRow("removed") << QByteArray("[Dolphin]\nA=1\n[Desktop Entry]\nIcon=old\n")
                                 << QString() << QByteArray("[Dolphin]\nA=1\n[Desktop Entry]\n");
        QTest::newRow("other group's Icon stays")
            << QByteArray("[X]\nIcon=keep\n[Desktop Entry]\nIcon=old\n") << QString()
            << QByteArray("[X]\nIcon=keep\n[Desktop Entry]\n");
    }
    void write()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, icon);
        QFETCH(QByteArray, result);
        QCOMPARE(Platform::WithDirectoryIcon(text, icon), result);
        // After a removal this expects no icon; QString compares null and empty as equal.
        QCOMPARE(Platform::DirectoryIconOf(result), icon);
    }

    void emptyText()
    {
        // A header and blank lines alone count as empty, but one remaining key does not.
        QVERIFY(Platform::DirectoryTextIsEmpty("[Desktop Entry]\n\n"));
        QVERIFY(!Platform::DirectoryTextIsEmpty("[Desktop Entry]\nName=x\n"));
    }
};

QTEST_GUILESS_MAIN(tst_DirectoryIcon)
#include "tst_directoryicon.moc"
