// Any XML file read as a settings tree: naming, values, attributes, encodings, hostile documents.
#include "foundation/treefilerxml.h"
#include "foundation/ttreefilernode.h"

#include "tests/common/temptree.h"

#include <QStringEncoder>
#include <QTest>

namespace {

// One line per tree: name, "=" values joined by "|", "#" comment, "@" attributes, "{...}" the
// children joined by ";".
QString dump(const TTreeFilerNode &node)
{
    // The name is written even when it is empty, so a tree with no name and no content dumps as an
    // empty string. missingFileLoadsNothing compares against exactly that.
    QString text = node.Name();
    QStringList values;
    // A slot that is counted but holds no value shows as "-", which keeps a gap apart from an
    // empty string.
    for (int i = 0; i < node.ValueCount(); ++i)
        values.append(node.GetItemExists(i) ? node.GetAsStringItem(i) : QStringLiteral("-"));
    // The list is tested, not the joined text, so a single empty value still yields "=" while a
    // node without slots yields nothing.
    if (!values.isEmpty())
        text += u'=' + values.join(u'|');
    if (!node.Comment().isEmpty())
        text += u'#' + node.Comment();
    if (!node.Attributes().isEmpty())
        text += u'@' + node.Attributes().join(u',');
    // Children follow in tree order. One that dumps to nothing still takes its place between the
    // separators.
    if (node.NodeCount() > 0) {
        QStringList children;
        for (int i = 0; i < node.NodeCount(); ++i)
            children.append(dump(*node.GetNodeByIndex(i)));
        text += u'{' + children.join(u';') + u'}';
    }
    return text;
}

} // namespace

// Qt Test runs reads() and refusals() once for each row added by their _data slots. A failed check
// leaves the current function at once, so within a test the first failing check is the one
// reported.
class TestTreeFilerLenientXml : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void missingFileLoadsNothing();
    void refusals_data();
    void refusals();
    void externalEntityIsNotRead();
};

void TestTreeFilerLenientXml::reads_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("expected");

    // A Name attribute overrides the element name: x becomes foo. The attribute is still listed
    // among the attributes.
    QTest::newRow("Name attribute")
        << QByteArray("<root><x Name=\"foo\"/></root>") << QStringLiteral("root{foo@Name=foo}");
    // The outer NODE and the second inner one have no Name and end up nameless. Only the separator
    // after "a" shows that the second child exists.
    QTest::newRow("NODE element") << QByteArray("<NODE><NODE Name=\"a\"/><NODE/></NODE>")
                                  << QStringLiteral("{a@Name=a;}");
    QTest::newRow("Comment") << QByteArray("<r Comment=\"hi there\"/>")
                             << QStringLiteral("r#hi there@Comment=hi there");
    QTest::newRow("attributes") << QByteArray("<r a=\"1\" b=\"x&amp;y\"/>")
                                << QStringLiteral("r@a=1,b=x&y");
    // The semicolons split the value into three slots, but the attribute list keeps the original
    // text whole.
    QTest::newRow("Value list") << QByteArray("<r Value=\"a;b;c\"/>")
                                << QStringLiteral("r=a|b|c@Value=a;b;c");
    QTest::newRow("Value wins over text")
        << QByteArray("<r Value=\"v\">text</r>") << QStringLiteral("r=v@Value=v");
    // Text in an element without children keeps its outer spaces, unlike the mixed case below.
    QTest::newRow("text") << QByteArray("<r>  hello  </r>") << QStringLiteral("r=  hello  ");
    QTest::newRow("indentation is no value")
        << QByteArray("<r>\n  <c/>\n</r>") << QStringLiteral("r{c}");
    // Leading text takes slot 0 and each VALUE element appends one slot. None of them becomes a
    // child node.
    QTest::newRow("VALUE children")
        << QByteArray("<r>x<VALUE>y</VALUE><VALUE>z</VALUE></r>") << QStringLiteral("r=x|y|z");
    // The text before and after the child is trimmed and joined by one space, and the child keeps
    // its own text.
    QTest::newRow("mixed text and children")
        << QByteArray("<r>\n one\n <c>in</c>\n two\n</r>") << QStringLiteral("r=one two{c=in}");
    QTest::newRow("namespace prefix") << QByteArray("<p:r xmlns:p=\"urn:x\"><p:c/></p:r>")
                                      << QStringLiteral("p:r@xmlns:p=urn:x{p:c}");
    QTest::newRow("CDATA") << QByteArray("<r><![CDATA[<a&b>]]></r>") << QStringLiteral("r=<a&b>");
    QTest::newRow("internal entity")
        << QByteArray("<!DOCTYPE r [<!ENTITY n \"nn\">]><r>&n;-&n;</r>")
        << QStringLiteral("r=nn-nn");
    // The bytes E9 and 80 are é and the euro sign in Windows-1252, so both an attribute and
    // element text depend on the declared encoding being honoured.
    QTest::newRow("Windows-1252") << QByteArray(
        "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r a=\"\xE9\">\x80</r>")
                                  << QString::fromUtf8("r=\xE2\x82\xAC@a=\xC3\xA9");
    // WriteBom puts the byte order mark in front of the first encoded text, so the encoder is used
    // for one document only.
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    QTest::newRow("UTF-16 with mark") << QByteArray(utf16(QString::fromUtf8(
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>\xC3\xA9\xE2\x82\xAC</r>")))
                                      << QString::fromUtf8("r=\xC3\xA9\xE2\x82\xAC");
}

void TestTreeFilerLenientXml::reads()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, expected);
    TempTree tree;
    const QString path = tree.file(QStringLiteral("a.xml"), document);
    TTreeFilerNode node;
    QVERIFY(node.LoadFromXML(path, false));
    QCOMPARE(dump(node), expected);
}

void TestTreeFilerLenientXml::missingFileLoadsNothing()
{
    TempTree tree;
    TTreeFilerNode node;
    // LoadFromXML reports a missing file as success and leaves the node empty. LoadLenient below
    // is what tells Missing apart from Loaded and Failed.
    QVERIFY(node.LoadFromXML(tree.path(QStringLiteral("gone.xml")), false));
    QCOMPARE(dump(node), QString());
    QString error;
    QCOMPARE(TTreeFilerXML::LoadLenient(node, tree.path(QStringLiteral("gone.xml")), error),
             TTreeFilerXML::TLenientResult::Missing);
}

void TestTreeFilerLenientXml::refusals_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("where");

    // The unclosed a element is noticed at the closing tag of r, which stands on the third line.
    QTest::newRow("malformed") << QByteArray("<r>\n<a>\n</r>") << QStringLiteral("line 3");
    // A file that exists but has no bytes is a failure, not an empty tree and not Missing.
    QTest::newRow("empty") << QByteArray() << QStringLiteral("line 1");
    // Each entity names the one below it ten times, so l9 would expand to 10^9 copies of "lol",
    // about three billion characters.
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY l0 \"lol\">\n";
    for (int i = 1; i < 10; ++i) {
        laughs += QStringLiteral("<!ENTITY l%1 \"").arg(i).toLatin1();
        for (int j = 0; j < 10; ++j)
            laughs += QStringLiteral("&l%1;").arg(i - 1).toLatin1();
        laughs += "\">\n";
    }
    laughs += "]>\n<lolz>&l9;</lolz>\n";
    // The row asks only for some line in the message, without fixing which one.
    QTest::newRow("billion laughs") << laughs << QStringLiteral("line");
}

void TestTreeFilerLenientXml::refusals()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, where);
    TempTree tree;
    const QString path = tree.file(QStringLiteral("bad.xml"), document);
    TTreeFilerNode node;
    // The existing child shows whether a failed load clears or changes the node.
    node.WriteString(QStringLiteral("kept"), QStringLiteral("1"));
    QString error;
    QCOMPARE(TTreeFilerXML::LoadLenient(node, path, error), TTreeFilerXML::TLenientResult::Failed);
    QVERIFY2(error.contains(where), qPrintable(error));
    // The same node goes through both entry points before the dump, so neither of them may have
    // touched it.
    QVERIFY(!node.LoadFromXML(path, false));
    // Nothing of the failed document arrives.
    QCOMPARE(dump(node), QStringLiteral("{kept=1}"));
}

void TestTreeFilerLenientXml::externalEntityIsNotRead()
{
    TempTree tree;
    // The file lies in the same tree as the document, so the relative system identifier names
    // something that really exists.
    tree.file(QStringLiteral("secret.txt"), "SECRET");
    const QString path = tree.file(
        QStringLiteral("ext.xml"),
        "<!DOCTYPE r [<!ENTITY e SYSTEM \"secret.txt\">]><r><c>&e;</c><d Value=\"x\"/></r>");
    TTreeFilerNode node;
    QString error;
    const auto result = TTreeFilerXML::LoadLenient(node, path, error);
    // The two leak checks come before the result check, so leaked content is reported as such
    // whatever the result was.
    QVERIFY(!dump(node).contains(QStringLiteral("SECRET")));
    QVERIFY(!error.contains(QStringLiteral("SECRET")));
    // The rest of the document is read around the reference.
    QCOMPARE(result, TTreeFilerXML::TLenientResult::Loaded);
    // The reference leaves c without a value, and d after it is still read.
    QCOMPARE(dump(node), QStringLiteral("r{c;d=x@Value=x}"));
}

QTEST_GUILESS_MAIN(TestTreeFilerLenientXml)
#include "tst_treefilerlenientxml.moc"
