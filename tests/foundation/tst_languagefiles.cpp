// The shipped language files: each carries a byte-order mark, so that its text reads as written
// (a file without one is read as Windows-1252 and its "©" shows as "Â©").
#include "foundation/languages.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTest>

namespace {

QString shippedFolder()
{
    return qEnvironmentVariable("ZELVO_SOURCE_DIR") + QStringLiteral("/languages");
}

} // namespace

class tst_LanguageFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shippedFiles_data()
    {
        QTest::addColumn<QString>("file");
        const QDir folder(shippedFolder());
        const QStringList files = folder.entryList({QStringLiteral("lang_*.ini")}, QDir::Files);
        QVERIFY2(!files.isEmpty(), qPrintable(folder.path()));
        for (const QString &name : files)
            QTest::newRow(qPrintable(name)) << folder.filePath(name);
    }

    // A mark at the start, and the lines the program reads are the file's text as its mark says.
    void shippedFiles()
    {
        QFETCH(QString, file);
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        QStringConverter::Encoding encoding = QStringConverter::Utf8;
        qsizetype markSize = 0;
        if (bytes.startsWith("\xEF\xBB\xBF")) {
            markSize = 3;
        } else if (bytes.startsWith("\xFF\xFE")) {
            encoding = QStringConverter::Utf16LE;
            markSize = 2;
        } else if (bytes.startsWith("\xFE\xFF")) {
            encoding = QStringConverter::Utf16BE;
            markSize = 2;
        }
        QVERIFY2(markSize > 0, "the file has no byte-order mark");

        QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(bytes.mid(markSize));
        QVERIFY2(!decoder.hasError(), "the text does not match its mark");
        QStringList lines;
        QVERIFY(ReadLanguageLines(file, lines));
        QStringList expected = text.split(QStringLiteral("\n"));
        for (QString &line : expected) {
            if (line.endsWith(u'\r'))
                line.chop(1);
        }
        if (expected.last().isEmpty())
            expected.removeLast();
        QCOMPARE(lines, expected);
    }

    // The text the splash shows, as the program loads it.
    void copyrightLine()
    {
        SetLanguageFolder(shippedFolder());
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
        const QString copyright = GetLangText(40218);
        QVERIFY2(copyright.startsWith(QStringLiteral("Copyright \u00A9 ")), qPrintable(copyright));
    }
};

QTEST_GUILESS_MAIN(tst_LanguageFiles)
#include "tst_languagefiles.moc"
