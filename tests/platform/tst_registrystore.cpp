// The per-user value store and the ANSI code page.
#include "platform/ansicodepage.h"
#include "platform/registrystore.h"

#include "tests/common/temptree.h"

#include <QTest>

// Checks that string values come back from a file-backed store by key and name, and that the
// Windows-1252 conversions agree in both directions. The store test works through one sequence on
// one file: later checks depend on what earlier steps wrote or deleted. The code page test is
// independent of it and touches no file.
class tst_RegistryStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valuesByKeyAndName()
    {
        TempTree tree;
        // Has to come before the other store calls, so that they work on a file in the temporary
        // tree.
        Platform::SetRegistryFile(tree.path(QStringLiteral("sub/registry.ini")));
        const QString key = QStringLiteral("\\Software\\Zelvo");
        QVERIFY(!Platform::RegistryValueExists(key, QStringLiteral("DataFolder")));
        QCOMPARE(
            Platform::ReadRegistryString(key, QStringLiteral("DataFolder"), QStringLiteral("d")),
            QStringLiteral("d"));
        QVERIFY(Platform::WriteRegistryValue(
            key, QStringLiteral("DataFolder"), QStringLiteral("/data/zelvo")));
        // A second key, used below to show that lookups do not cross keys and that a delete leaves
        // other keys alone.
        QVERIFY(Platform::WriteRegistryValue(QStringLiteral("\\Software\\MirelVizovAvove"),
                                             QStringLiteral("Language"),
                                             QStringLiteral("NL")));
        // Written with a leading backslash, looked up with a trailing one: both spellings reach
        // the same key.
        QVERIFY(Platform::RegistryValueExists(QStringLiteral("Software\\Zelvo\\"),
                                              QStringLiteral("DataFolder")));
        QCOMPARE(Platform::ReadRegistryString(key, QStringLiteral("DataFolder")),
                 QStringLiteral("/data/zelvo"));
        // Names are exact: another key or letter case is another value.
        QVERIFY(!Platform::RegistryValueExists(key, QStringLiteral("Language")));
        QVERIFY(!Platform::RegistryValueExists(key, QStringLiteral("datafolder")));
        // Read past the store's own functions, so the value must already be in the file.
        QVERIFY(tree.read(QStringLiteral("sub/registry.ini")).contains("DataFolder"));
        QVERIFY(Platform::DeleteRegistryValue(key, QStringLiteral("DataFolder")));
        QVERIFY(!Platform::RegistryValueExists(key, QStringLiteral("DataFolder")));
        QCOMPARE(Platform::ReadRegistryString(QStringLiteral("\\Software\\MirelVizovAvove"),
                                              QStringLiteral("Language")),
                 QStringLiteral("NL"));
    }

    void codePage()
    {
        // Bytes 0x80..0x9F are the Windows-1252 letters, the five holes map to C1 controls.
        QCOMPARE(Platform::ansiToUnicode(0x80), char16_t(0x20AC));
        QCOMPARE(Platform::ansiToUnicode(0x81), char16_t(0x0081));
        QCOMPARE(Platform::ansiToUnicode(0xE9), char16_t(0x00E9));
        // The full round trip also proves that no two bytes share a character.
        for (int b = 0; b < 256; ++b)
            QCOMPARE(Platform::unicodeToAnsi(Platform::ansiToUnicode(uchar(b))), b);
        // Byte 0x80 is the euro sign, so U+0080 has no byte; -1 lies outside 0..255.
        QCOMPARE(Platform::unicodeToAnsi(0x0080), -1);
        QCOMPARE(Platform::unicodeToAnsi(0x4E2D), -1);
        QByteArray out;
        // False reports the loss, yet the output is filled: a stays, the euro becomes 0x80, U+4E2D
        // becomes a question mark.
        QVERIFY(!Platform::appendAnsi(QString::fromUtf8("a\u20ac\u4e2d"), out));
        QCOMPARE(out, QByteArray("a\x80?"));
        QVERIFY(Platform::isAnsiRepresentable(QString::fromUtf8("Caf\u00e9 \u2122")));
        QVERIFY(!Platform::isAnsiRepresentable(QString::fromUtf8("\u0100")));
        QCOMPARE(Platform::fromAnsi(QByteArray("\x93q\x94")), QString::fromUtf8("\u201cq\u201d"));
    }
};

QTEST_GUILESS_MAIN(tst_RegistryStore)
#include "tst_registrystore.moc"
