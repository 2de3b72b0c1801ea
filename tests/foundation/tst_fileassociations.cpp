// The edit of a mimeapps.list that sets or removes one type's default: only that line changes,
// whatever the file's line ends, groups and comments.
#include "foundation/fileassociations.h"

#include <QTest>

// Drives two text functions with tables of input and expected output. Each _data method fills the
// table for the test of the same name, which Qt Test then runs once per row.
// WithDefaultApplications gets a file's bytes, a type and the ids to store, and the result is
// compared byte by byte, so blanks and line ends count. No file is read or written here.
class tst_FileAssociations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withDefaultApplications_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QByteArray>("expected");
        const QStringList ours{QStringLiteral("zelvo.desktop"), QStringLiteral("a.desktop")};
        const QByteArray line = "application/zip=zelvo.desktop;a.desktop;";

        QTest::newRow("empty file")
            << QByteArray() << ours << "[Default Applications]\n" + line + '\n';
        // The unfinished last line gets its end first, then a blank line sets the new group apart.
        QTest::newRow("no group, no last line end")
            << QByteArray("# mine\n[Added Associations]\ntext/plain=b.desktop;") << ours
            << "# mine\n[Added Associations]\ntext/plain=b.desktop;\n\n[Default Applications]\n"
                   + line + '\n';
        // The key is replaced in the first [Default Applications] group; the same key in the other
        // group, and in the second group of that name, stays as it was.
        QTest::newRow("replaced, blanks around the key, other groups and comments kept")
            << QByteArray("[Added Associations]\napplication/zip=b.desktop;\n\n"
                          "[Default Applications]\n# note\n application/zip = b.desktop;\n"
                          "text/plain=b.desktop;\n[Default Applications]\napplication/zip=c;\n")
            << ours
            << "[Added Associations]\napplication/zip=b.desktop;\n\n[Default Applications]\n"
               "# note\n"
                   + line + "\ntext/plain=b.desktop;\n[Default Applications]\napplication/zip=c;\n";
        QTest::newRow("added after the group's last key, before its blank line")
            << QByteArray("[Default Applications]\ntext/plain=b;\n\n# next\n[Other]\nk=v\n") << ours
            << "[Default Applications]\ntext/plain=b;\n" + line + "\n\n# next\n[Other]\nk=v\n";
        QTest::newRow("header as the last line without its end")
            << QByteArray("[Default Applications]") << ours
            << "[Default Applications]\n" + line + '\n';
        // The new line takes the file's own line end, so the result does not mix the two kinds.
        QTest::newRow("CRLF line ends kept")
            << QByteArray("[Default Applications]\r\napplication/zip=b;\r\nx/y=c;\r\n") << ours
            << "[Default Applications]\r\n" + line + "\r\nx/y=c;\r\n";
        // An empty id list means removal: the line goes together with its end, while the group
        // header stays.
        QTest::newRow("removed") << QByteArray(
            "[Default Applications]\napplication/zip=zelvo.desktop;\nx/y=c;\n")
                                 << QStringList() << QByteArray("[Default Applications]\nx/y=c;\n");
        // Here even the missing last line end is not supplied, unlike when a line is added.
        QTest::newRow("removing what is not there changes nothing")
            << QByteArray("# only\n[Default Applications]\nx/y=c;") << QStringList()
            << QByteArray("# only\n[Default Applications]\nx/y=c;");
        // With no key in the group the new line goes right below the header, above the comment.
        QTest::newRow("a commented-out line is no key")
            << QByteArray("[Default Applications]\n#application/zip=b;\n") << ours
            << "[Default Applications]\n" + line + "\n#application/zip=b;\n";
    }

    void withDefaultApplications()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, ids);
        QFETCH(QByteArray, expected);
        QCOMPARE(WithDefaultApplications(content, QStringLiteral("application/zip"), ids),
                 expected);
    }

    // The Exec word of a program path: quoted only when it must be, escaped for the quoting and
    // for a string value, percent signs doubled.
    void quoteExecArgument_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "/usr/bin/zelvo"
                               << "/usr/bin/zelvo";
        QTest::newRow("blank") << "/opt/my apps/zelvo"
                               << "\"/opt/my apps/zelvo\"";
        QTest::newRow("percent") << "/opt/100%/zelvo"
                                 << "/opt/100%%/zelvo";
        // Each special character gets a backslash for the quoting, and the string value then
        // doubles every backslash: the dollar sign ends up behind two, and the one backslash
        // before d becomes two and then four.
        QTest::newRow("escaped in quotes") << "/o/$a\"b`c\\d"
                                           << "\"/o/\\\\$a\\\\\"b\\\\`c\\\\\\\\d\"";
    }

    void quoteExecArgument()
    {
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        QCOMPARE(QuoteExecArgument(argument), expected);
    }
};

QTEST_GUILESS_MAIN(tst_FileAssociations)
#include "tst_fileassociations.moc"
