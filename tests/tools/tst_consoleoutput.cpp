// The console's reading of terminal output, fed in the pieces the reads happen to cut: characters
// and control sequences split across reads, bytes that are no UTF-8, and line ends.
#include "tools/console/tconsoleoutput.h"

#include <QTest>

class tst_ConsoleOutput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decode_data()
    {
        QTest::addColumn<QList<QByteArray>>("reads");
        QTest::addColumn<QString>("shown");
        using L = QList<QByteArray>;
        QTest::newRow("three-byte character over two reads")
            << L{"price \xe2\x82", "\xac 5\n"} << QStringLiteral("price \u20ac 5\n");
        QTest::newRow("four-byte character byte by byte")
            << L{"\xf0", "\x9f", "\x98", "\x80"} << QString::fromUtf8("\xf0\x9f\x98\x80");
        QTest::newRow("no UTF-8: Windows-1252")
            << L{"\xe9t\xe9 \x80\n"} << QStringLiteral("\u00e9t\u00e9 \u20ac\n");
        QTest::newRow("cut-off lead then a plain byte")
            << L{"a\xe2", "b"} << QStringLiteral("a\u00e2b");
        QTest::newRow("colour sequence split") << L{"\x1b[1;3", "2mgreen\x1b[0m"} << "green";
        QTest::newRow("window title, both endings") << L{"\x1b]0;title\x07"
                                                         "a",
                                                         "\x1b]2;t\x1b",
                                                         "\\b"}
                                                    << "ab";
        QTest::newRow("prompt markers") << L{"\x01\x1b[32m\x02me\x01\x1b[0m\x02$ "} << "me$ ";
        QTest::newRow("CR LF is one line end, also split") << L{"a\r\nb\r", "\nc"} << "a\nb\nc";
        QTest::newRow("lone CR kept") << L{"10%\r20%\r", "30%"} << "10%\r20%\r30%";
        QTest::newRow("bell and backspace dropped, tab kept") << L{"a\x07\x08\tb"} << "a\tb";
        QTest::newRow("charset selection") << L{"\x1b(Bx"} << "x";
    }
    void decode()
    {
        QFETCH(QList<QByteArray>, reads);
        QFETCH(QString, shown);
        TConsoleOutputDecoder decoder;
        QString text;
        for (const QByteArray &read : reads)
            text += decoder.Decode(read);
        text += decoder.Flush();
        QCOMPARE(text, shown);
    }

    // A cut-off character is held back until its rest arrives, and shown as bytes at the end.
    void holdsCutOffCharacter()
    {
        TConsoleOutputDecoder decoder;
        QCOMPARE(decoder.Decode("ok\xe2\x82"), QStringLiteral("ok"));
        QCOMPARE(decoder.Flush(), QStringLiteral("\u00e2\u201a"));
    }
};

QTEST_GUILESS_MAIN(tst_ConsoleOutput)
#include "tst_consoleoutput.moc"
