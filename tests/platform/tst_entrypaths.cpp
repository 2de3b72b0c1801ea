// The free numbered name beside an entry, as copy and move choose it for "rename": the number
// goes before the extension, a hidden file's leading dot starts none, taken numbers are passed
// over, and a number too large to raise stays part of the name.
#include "platform/entrypaths.h"

#include "tests/common/temptree.h"

#include <QTest>

class tst_EntryPaths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nextFreeName_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first") << QStringList{"report.txt"} << "report.txt"
                               << "report(1).txt";
        QTest::newRow("taken numbers passed over")
            << QStringList{"report.txt", "report(1).txt", "report(2).txt"} << "report.txt"
            << "report(3).txt";
        QTest::newRow("counts on from its own number")
            << QStringList{"report(7).txt"} << "report(7).txt"
            << "report(8).txt";
        QTest::newRow("hidden file") << QStringList{".bashrc"} << ".bashrc"
                                     << ".bashrc(1)";
        QTest::newRow("no extension") << QStringList{"notes"} << "notes"
                                      << "notes(1)";
        QTest::newRow("not a number") << QStringList{"a(b).txt"} << "a(b).txt"
                                      << "a(b)(1).txt";
        QTest::newRow("largest number")
            << QStringList{"a(9223372036854775807).txt"} << "a(9223372036854775807).txt"
            << "a(9223372036854775807)(1).txt";
        QTest::newRow("beyond 64 bits")
            << QStringList{"a(99999999999999999999).txt"} << "a(99999999999999999999).txt"
            << "a(99999999999999999999)(1).txt";
    }

    void nextFreeName()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        TempTree tree;
        for (const QString &entry : std::as_const(existing))
            tree.file(entry, "x");
        const QByteArray folder = QFile::encodeName(tree.path());
        const QByteArray next = Platform::NextFreeNameBytes(folder + '/' + QFile::encodeName(name));
        QCOMPARE(Platform::FolderOfPathBytes(next), folder);
        QCOMPARE(QFile::decodeName(Platform::NameOfPathBytes(next)), expected);
    }
};

QTEST_GUILESS_MAIN(tst_EntryPaths)
#include "tst_entrypaths.moc"
