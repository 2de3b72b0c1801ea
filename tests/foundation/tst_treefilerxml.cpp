// The settings tree's XML form: byte-exact output, reading, lossless round trips, malformed input.
#include "foundation/treefilerxml.h"
#include "foundation/ttreefilernode.h"

#include "tests/common/temptree.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTest>

#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace {

// The declaration says ISO8859-1, yet the expected bytes below hold the euro sign as the single
// byte 0x80, so the text really follows the Windows-1252 layout. The constant ends in CR LF
// itself, because doc() converts only the body it is given.
const QByteArray kDecl = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\r\n");

// Expected documents are written with "\n"; the files use CR LF.
QByteArray doc(const char *body)
{
    // Each "\n" becomes CR LF wherever it stands, so a body must not contain CR LF of its own:
    // "a\r\n" would come out as "a\r\r\n".
    QByteArray text(body);
    text.replace("\n", "\r\n");
    return kDecl + text;
}

QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// For tests that care only about success: the error text is dropped. Tests that check or print the
// message call TTreeFilerXML::Load themselves.
bool load(TTreeFilerNode &tree, const QByteArray &document)
{
    QString error;
    return TTreeFilerXML::Load(tree, document, false, error);
}

// Names, comments, slots and children, recursively; attributes are not part of the saved form.
bool sameTree(const TTreeFilerNode &a, const TTreeFilerNode &b, QString &where)
{
    const QString path = where + u'/' + a.Name();
    auto differ = [&](const QString &what) {
        where = path + QStringLiteral(": ") + what;
        return false;
    };
    if (a.Name() != b.Name())
        return differ(QStringLiteral("name '%1' vs '%2'").arg(a.Name(), b.Name()));
    if (a.Comment() != b.Comment())
        return differ(QStringLiteral("comment '%1' vs '%2'").arg(a.Comment(), b.Comment()));
    // The counts must agree before the loop runs, so that index i exists in both nodes. The child
    // count further down guards its loop in the same way.
    if (a.ValueCount() != b.ValueCount())
        return differ(
            QStringLiteral("slot count %1 vs %2").arg(a.ValueCount()).arg(b.ValueCount()));
    for (int i = 0; i < a.ValueCount(); ++i) {
        if (a.GetItemExists(i) != b.GetItemExists(i))
            return differ(QStringLiteral("slot %1 presence").arg(i));
        // A slot without value and a slot with empty text are different states, so presence is
        // compared first and the texts only when both slots have one. The two texts go into a
        // single arg() call because they may contain "%1" themselves, which a second call would
        // replace.
        if (a.GetItemExists(i) && a.StoredSlot(i) != b.StoredSlot(i))
            return differ(QStringLiteral("slot %1 '%2' vs '%3'")
                              .arg(i)
                              .arg(a.StoredSlot(i), b.StoredSlot(i)));
    }
    if (a.NodeCount() != b.NodeCount())
        return differ(QStringLiteral("child count %1 vs %2").arg(a.NodeCount()).arg(b.NodeCount()));
    for (int i = 0; i < a.NodeCount(); ++i) {
        // Each child starts from a fresh copy of this node's path. The copy turns into the message
        // only if the child differs, and is then handed up unchanged through every level.
        QString sub = path;
        if (!sameTree(*a.GetNodeByIndex(i), *b.GetNodeByIndex(i), sub)) {
            where = sub;
            return false;
        }
    }
    return true;
}

// Texts that the grammar has a hard time with.
QString randomText(QRandomGenerator &rng, bool allowBreaks)
{
    // The list mixes blanks, markup, ready-made escapes such as "%41" and "&#32;", and the
    // reserved element names, so a writer that escaped too little would have its output decoded
    // into something else. U+0080 must stay apart from the euro sign, which is written as byte
    // 0x80. 0xD800 is half a surrogate pair and 0x01 and 0x1F are control characters, none of
    // which XML 1.0 allows as text.
    static const QStringList pieces = {QStringLiteral(" "),
                                       QStringLiteral("\t"),
                                       QStringLiteral("  "),
                                       QStringLiteral("a"),
                                       QStringLiteral("word"),
                                       QStringLiteral("&"),
                                       QStringLiteral("<br/>"),
                                       QStringLiteral("&#32;"),
                                       QStringLiteral("\""),
                                       QStringLiteral("'"),
                                       QStringLiteral("<"),
                                       QStringLiteral(">"),
                                       QStringLiteral("%"),
                                       QStringLiteral("%u0041"),
                                       QStringLiteral("%41"),
                                       QStringLiteral("="),
                                       QStringLiteral("Tab[1]"),
                                       QStringLiteral("VALUE"),
                                       QStringLiteral("NODE"),
                                       QStringLiteral("br"),
                                       u8("\u00ff"),
                                       u8("\u00e9"),
                                       u8("\u20ac"),
                                       u8("\u0080"),
                                       u8("\u0081"),
                                       u8("\u4e2d\u6587"),
                                       u8("\U0001F600"),
                                       QString(QChar(0x01)),
                                       QString(QChar(0x1F)),
                                       QString(QChar(0xD800)),
                                       QStringLiteral("xml:space=\"preserve\""),
                                       QStringLiteral("/>"),
                                       QStringLiteral("]]>")};
    QString text;
    const int n = int(rng.bounded(7));
    for (int i = 0; i < n; ++i) {
        if (allowBreaks && rng.bounded(5) == 0)
            text += u'\r';
        else
            text += pieces[int(rng.bounded(pieces.size()))];
    }
    return text;
}

// Fills one node in place and recurses into new children. The root gets up to five children and
// other nodes up to three; nodes at depth 4 get none, so a call that starts at depth 4 fills just
// the node itself.
void fillRandom(TTreeFilerNode &node, QRandomGenerator &rng, int depth)
{
    node.SetName(randomText(rng, false));
    if (rng.bounded(3) == 0)
        node.SetComment(randomText(rng, true));
    // Some slots stay without value, the last one included.
    const int slotCount = int(rng.bounded(4));
    for (int i = 0; i < slotCount; ++i) {
        // One slot in four is skipped and stays without value, which is not the same as holding an
        // empty text.
        if (rng.bounded(4) != 0)
            node.SetAsStringItem(i, randomText(rng, true));
    }
    // Writing one slot past the end and cutting it off again fixes the count even if the last
    // slots were skipped. With slotCount 3 and only slot 0 written, the node would otherwise have
    // one slot; writing slot 3 makes four, and the truncation leaves three, two of them without
    // value.
    if (slotCount > 0) {
        node.SetAsStringItem(slotCount, QString());
        node.TruncateValues(slotCount);
    }
    if (depth < 4) {
        const int children = int(rng.bounded(depth == 0 ? 6 : 4));
        for (int i = 0; i < children; ++i)
            fillRandom(*node.AddChild(QString()), rng, depth + 1);
    }
}

} // namespace

// Qt Test runs the private slots one by one and calls a function once per row if a matching
// "_data" function exists. Most tests follow one path: build a tree, save it, load the bytes into
// a second tree and compare the two with sameTree. The others feed hand-written documents to the
// reader, or check what a failed load or save leaves behind. The tests share no state, because
// each makes its own trees and its own temporary folder.
class tst_TreeFilerXML : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void golden_data()
    {
        // A row carries the code that builds its tree. The lambdas are wrapped in Build because
        // the type streamed into a row has to be exactly the column's type, and a bare lambda has
        // a type of its own.
        QTest::addColumn<std::function<void(TTreeFilerNode &)>>("build");
        QTest::addColumn<QByteArray>("expected");
        using Build = std::function<void(TTreeFilerNode &)>;

        // A root written as an empty element would read back as a child of an unnamed root.
        QTest::newRow("empty tree") << Build([](TTreeFilerNode &) {}) << doc("<NODE></NODE>\n");
        // "MultipleInstances" can serve as an element name. "Tab[0]" cannot, because of its
        // brackets, so it moves into the Name attribute of a NODE element.
        QTest::newRow("startup example")
            << Build([](TTreeFilerNode &t) {
                   t.WriteInteger(QStringLiteral("MultipleInstances"), 0);
                   t.AddChild(QStringLiteral("Tab[0]"));
               })
            << doc("<NODE>\n  <MultipleInstances>0</MultipleInstances>\n  <NODE "
                   "Name=\"Tab[0]\"/>\n</NODE>\n");
        // In the Name attribute a blank stays as it is, "=" becomes "%3D" from its code 0x3D, "%"
        // is doubled, and a character beyond one byte takes the form "%u" with four hex digits.
        QTest::newRow("escaped names")
            << Build([](TTreeFilerNode &t) {
                   t.SetName(QStringLiteral("Root"));
                   t.AddChild(QStringLiteral("My Panel"));
                   t.AddChild(QStringLiteral("a=b"));
                   t.AddChild(QStringLiteral("100%"));
                   t.AddChild(u8("\u4e2d"));
               })
            << doc("<Root>\n  <NODE Name=\"My Panel\"/>\n  <NODE Name=\"a%3Db\"/>\n"
                   "  <NODE Name=\"100%%\"/>\n  <NODE Name=\"%u4E2D\"/>\n</Root>\n");
        // Written as elements of their own, these names would clash with the format: VALUE marks a
        // slot, NODE an element whose name is elsewhere, and "<br/>" a line break. They go through
        // the Name attribute although they are valid element names.
        QTest::newRow("reserved names")
            << Build([](TTreeFilerNode &t) {
                   t.WriteInteger(QStringLiteral("VALUE"), 1);
                   t.AddChild(QStringLiteral("NODE"));
                   t.AddChild(QStringLiteral("br"));
               })
            << doc("<NODE>\n  <NODE Name=\"VALUE\">1</NODE>\n  <NODE Name=\"NODE\"/>\n"
                   "  <NODE Name=\"br\"/>\n</NODE>\n");
        // Characters with a place in the single-byte encoding are written as that byte: 0xE9 for
        // the e with acute, 0x80 for the euro sign. U+4E2D has none and becomes the decimal
        // reference 20013. The double quote is escaped but the apostrophe is not.
        QTest::newRow("text escapes") << Build([](TTreeFilerNode &t) {
            t.WriteString(QStringLiteral("V"), u8("a & b <c> \"q\" it's \u00e9\u20ac\u4e2d"));
        })
                                      << doc("<NODE>\n  <V>a &amp; b &lt;c&gt; &quot;q&quot; it's "
                                             "\xe9\x80&#20013;</V>\n</NODE>\n");
        // A blank next to a line break is written as "&#32;", but only the outermost one: of the
        // two blanks before "b" the first is escaped, of the two after "a" the last. The blank on
        // the inner side is then no longer at an edge.
        QTest::newRow("lines") << Build([](TTreeFilerNode &t) {
            t.WriteString(QStringLiteral("M"), u8("one\r\ntwo"));
            t.WriteString(QStringLiteral("L"), u8("a\r\n  b"));
            t.WriteString(QStringLiteral("T"), u8("a  \r\nb"));
        })
                               << doc("<NODE>\n  <M>one<br/>two</M>\n  <L>a<br/>&#32; b</L>\n  "
                                      "<T>a &#32;<br/>b</T>\n</NODE>\n");
        // One line of text with blanks at its ends gets xml:space instead of escapes. An empty
        // text needs the EmptyLine mark, since a bare "<E/>" is how a node without any value is
        // written.
        QTest::newRow("preserve and empty") << Build([](TTreeFilerNode &t) {
            t.WriteString(QStringLiteral("P"), QStringLiteral(" x\t"));
            t.WriteString(QStringLiteral("E"), QString());
        })
                                            << doc("<NODE>\n  <P xml:space=\"preserve\"> x\t</P>\n "
                                                   " <E EmptyLine=\"1\"/>\n</NODE>\n");
        // A node with several slots writes one VALUE element per slot, in order. Slot 1 was never
        // set and becomes "<VALUE/>", while slot 2 holds an empty text and carries EmptyLine. A
        // node whose only slot is slot 0 keeps the value on its own element, as "Lone" shows.
        QTest::newRow("slots") << Build([](TTreeFilerNode &t) {
            TTreeFilerNode *s = t.AddChild(QStringLiteral("S"));
            s->SetAsStringItem(0, QStringLiteral("a"));
            s->SetAsStringItem(2, QString());
            s->SetAsStringItem(3, QStringLiteral(" p"));
            t.AddChild(QStringLiteral("Lone"))->SetAsStringItem(0, QString());
        })
                               << doc("<NODE>\n  <S>\n    <VALUE>a</VALUE>\n    <VALUE/>\n    "
                                      "<VALUE EmptyLine=\"1\"/>\n"
                                      "    <VALUE xml:space=\"preserve\"> p</VALUE>\n  </S>\n  "
                                      "<Lone EmptyLine=\"1\"/>\n</NODE>\n");
        // The value starts with a blank, but xml:space is not used here: with children, the
        // indentation before the first child is part of the same element's text. The blank is
        // escaped as "&#32;" instead. In the comment, ":" becomes "%3A" and the blank stays.
        QTest::newRow("comment and children")
            << Build([](TTreeFilerNode &t) {
                   TTreeFilerNode *p = t.AddChild(QStringLiteral("Parent"));
                   p->SetAsString(QStringLiteral(" v"));
                   p->SetComment(QStringLiteral("note: x"));
                   p->WriteInteger(QStringLiteral("Child"), 1);
               })
            << doc("<NODE>\n  <Parent Comment=\"note%3A x\">&#32;v\n    <Child>1</Child>\n  "
                   "</Parent>\n</NODE>\n");
        // A line break in a comment is "%0D"; "%FF" meant a line break in older files, so U+00FF
        // takes the wide form.
        QTest::newRow("comment breaks") << Build([](TTreeFilerNode &t) {
            t.AddChild(QStringLiteral("C"))->SetComment(u8("a\u00ffb\r\nc"));
        }) << doc("<NODE>\n  <C Comment=\"a%u00FFb%0Dc\"/>\n</NODE>\n");
    }
    void golden()
    {
        QFETCH(std::function<void(TTreeFilerNode &)>, build);
        QFETCH(QByteArray, expected);
        TTreeFilerNode tree;
        build(tree);
        QCOMPARE(TTreeFilerXML::Save(tree), expected);

        // The expected bytes are read back as well, so a row proves both directions: the writer
        // gives exactly this form, and the reader gets the same tree from it.
        TTreeFilerNode back;
        QVERIFY(load(back, expected));
        QString where;
        QVERIFY2(sameTree(tree, back, where), qPrintable(where));
    }

    void slotWithoutValueKeepsItsPlace()
    {
        TTreeFilerNode tree;
        TTreeFilerNode *x = tree.AddChild(QStringLiteral("X"));
        x->SetAsStringItem(1, QStringLiteral("b"));
        x->SetAsStringItem(0, QString());
        x->TruncateValues(2);
        // Setting slot 1 makes two slots, and cutting back to one leaves slot 0, which was never
        // set. The writer has to spend a "<VALUE/>" on it, because "<Absent/>" would read back as
        // a node with no slots at all.
        TTreeFilerNode *absent = tree.AddChild(QStringLiteral("Absent"));
        absent->SetAsStringItem(1, QStringLiteral("b"));
        absent->TruncateValues(1); // one slot, without value
        QCOMPARE(absent->ValueCount(), 1);
        const QByteArray saved = TTreeFilerXML::Save(tree);
        QVERIFY(saved.contains("<Absent>\r\n    <VALUE/>\r\n  </Absent>"));
        TTreeFilerNode back;
        QVERIFY(load(back, saved));
        QString where;
        QVERIFY2(sameTree(tree, back, where), qPrintable(where));
    }

    void reading()
    {
        // Only the exact "<br/>" is a line break; "<br />" is an element named br.
        TTreeFilerNode t1;
        QVERIFY(load(t1, "<R><A>x<br />y</A></R>"));
        TTreeFilerNode *a = t1.GetNodeByName(QStringLiteral("A"));
        // The texts before and after the child element are joined as two lines, so the value holds
        // a break although the element also became a child.
        QCOMPARE(a->AsString(), u8("x\r\ny"));
        QCOMPARE(a->NodeCount(), 1);
        QCOMPARE(a->GetNodeByIndex(0)->Name(), QStringLiteral("br"));

        // Every <br/> counts, also at the ends and one after the other.
        TTreeFilerNode t2;
        QVERIFY(load(t2, "<R><A><br/>a<br/><br/>b<br/></A><B><br/></B></R>"));
        QCOMPARE(t2.ReadString(QStringLiteral("A"), QString()), u8("\r\na\r\n\r\nb\r\n"));
        // The default "none" shows that the value is really there: a node read as having no value
        // would return it.
        QCOMPARE(t2.ReadString(QStringLiteral("B"), QStringLiteral("none")), u8("\r\n"));

        // Entities are decoded once; numeric references too.
        TTreeFilerNode t3;
        // "&amp;lt;" must end as the four characters "&lt;"; a second pass would turn them into
        // "<". Reference 128512 is U+1F600, which needs a surrogate pair, and a name the reader
        // does not know stays in the text as written.
        QVERIFY(load(t3, "<R><A>&amp;lt; &#65;&#x42;&#128512; &unknown;</A></R>"));
        QCOMPARE(t3.ReadString(QStringLiteral("A"), QString()), u8("&lt; AB\U0001F600 &unknown;"));

        // The older Value/DataType form.
        TTreeFilerNode t4;
        // Both attributes are lists split at ";" and matched by position. A type of dtNone leaves
        // the slot without value whatever text stands there, so the "x" in A is ignored, and B,
        // with dtNone alone, has no slots. D names one type for two values, and the second value
        // is still read.
        QVERIFY(load(t4,
                     "<R><A Value=\"1;x;3\" DataType=\"dtInteger;dtNone;dtString\"/>"
                     "<B Value=\"5\" DataType=\"dtNone\"/><C Value=\"7\" DataType=\"dtInteger\"/>"
                     "<D Value=\"1;2\" DataType=\"dtString\"/></R>"));
        TTreeFilerNode *oldA = t4.GetNodeByName(QStringLiteral("A"));
        QCOMPARE(oldA->ValueCount(), 3);
        QCOMPARE(oldA->GetAsStringItem(0), QStringLiteral("1"));
        QVERIFY(!oldA->GetItemExists(1));
        QCOMPARE(oldA->GetAsStringItem(2), QStringLiteral("3"));
        QCOMPARE(t4.GetNodeByName(QStringLiteral("B"))->ValueCount(), 0);
        QCOMPARE(t4.ReadInteger(QStringLiteral("C"), 0), 7);
        QCOMPARE(t4.GetNodeByName(QStringLiteral("D"))->GetAsStringItem(1), QStringLiteral("2"));

        // Attributes are kept as name=value texts.
        QCOMPARE(t4.GetNodeByName(QStringLiteral("C"))->Attributes(),
                 QStringList({QStringLiteral("Value=7"), QStringLiteral("DataType=dtInteger")}));

        // A root written as an empty element: an unnamed root with one child.
        TTreeFilerNode t5;
        QVERIFY(load(t5, kDecl + "<NODE/>\r\n"));
        QCOMPARE(t5.Name(), QString());
        QCOMPARE(t5.NodeCount(), 1);
        QCOMPARE(t5.GetNodeByIndex(0)->Name(), QString());
    }

    void encodings()
    {
        // The same bytes are read under different encodings. 0xC3 0xA9 is one character in UTF-8
        // but two in the single-byte encoding. The lone 0xE9 in B is not valid UTF-8, so the UTF-8
        // cases also show that a bad byte does not make the load fail.
        const QByteArray body = "<R><A>caf\xc3\xa9</A><B Name=\"x\">\xe9</B></R>";
        TTreeFilerNode ansi;
        QVERIFY(load(ansi, kDecl + body));
        QCOMPARE(ansi.ReadString(QStringLiteral("A"), QString()), u8("caf\u00c3\u00a9"));
        TTreeFilerNode utf8;
        QVERIFY(load(utf8, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n" + body));
        QCOMPARE(utf8.ReadString(QStringLiteral("A"), QString()), u8("caf\u00e9"));
        // A byte-order mark means UTF-8 too.
        TTreeFilerNode bom;
        QVERIFY(load(bom, "\xEF\xBB\xBF" + body));
        QCOMPARE(bom.ReadString(QStringLiteral("A"), QString()), u8("caf\u00e9"));
    }

    void preservedTextBeforeChildren()
    {
        // Files written before edge blanks were escaped: the children's indentation is not value.
        TTreeFilerNode tree;
        // The text of A is " v ", then a break and four blanks of indentation. The blanks around
        // "v" are kept, and what follows from the break on is dropped.
        QVERIFY(
            load(tree, doc("<R>\n  <A xml:space=\"preserve\"> v \n    <B>1</B>\n  </A>\n</R>\n")));
        TTreeFilerNode *a = tree.GetNodeByName(QStringLiteral("A"));
        QCOMPARE(a->AsString(), QStringLiteral(" v "));
        QCOMPARE(a->ReadInteger(QStringLiteral("B"), 0), 1);
    }

    void loadingAppends()
    {
        TempTree dir;
        TTreeFilerNode tree;
        tree.SetName(QStringLiteral("Cfg"));
        tree.WriteInteger(QStringLiteral("X"), 1);
        const QString file = dir.path(QStringLiteral("a.xml"));
        QVERIFY(tree.SaveToXML(file));

        // Loading adds the file's nodes to those already there. The first copy of X is changed to
        // 5 between the loads so that the two copies can be told apart: reading X by name then
        // gives 1, from the second load.
        TTreeFilerNode twice;
        QVERIFY(twice.LoadFromXML(file));
        twice.GetNodeByName(QStringLiteral("X"))->SetAsInteger(5);
        QVERIFY(twice.LoadFromXML(file));
        QCOMPARE(twice.NodeCount(), 2);
        QCOMPARE(twice.ReadInteger(QStringLiteral("X"), 0), 1); // the later copy wins
        QCOMPARE(twice.Name(), QStringLiteral("Cfg"));

        // A file that does not exist loads as success without change.
        QVERIFY(twice.LoadFromXML(dir.path(QStringLiteral("missing.xml"))));
        QCOMPARE(twice.NodeCount(), 2);

        // The root in this file cannot be an empty element, since that would load as an unnamed
        // root with one child, and the count here is 0.
        QVERIFY(TTreeFilerNode::CreateEmptyXML(dir.path(QStringLiteral("empty.xml"))));
        TTreeFilerNode empty;
        QVERIFY(empty.LoadFromXML(dir.path(QStringLiteral("empty.xml"))));
        QCOMPARE(empty.NodeCount(), 0);
        QCOMPARE(empty.Name(), QString());
    }

    void lines()
    {
        TTreeFilerNode tree;
        tree.WriteString(QStringLiteral("A"), u8("\u00e9 \u4e2d\r\nx"));
        tree.AddChild(QStringLiteral("Tab[0]"))->WriteBool(QStringLiteral("On"), true);
        // The old entry must be gone afterwards: saving into a list replaces its content. The
        // result is two strings, the declaration and the whole remaining document, which keeps its
        // CR LF breaks inside the second string.
        QStringList lines{QStringLiteral("old")};
        QVERIFY(tree.SaveToXML(lines));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>"));
        QVERIFY(lines[1].startsWith(QStringLiteral("<NODE>\r\n")));
        TTreeFilerNode back;
        QVERIFY(back.LoadFromXML(lines));
        QString where;
        QVERIFY2(sameTree(tree, back, where), qPrintable(where));
    }

    // Random trees full of awkward names, comments and values survive a save and a load.
    void roundTripProperty()
    {
        // The seed fixes the whole tree, so the number in a failure message is enough to build the
        // same tree again.
        for (quint32 seed = 1; seed <= 300; ++seed) {
            QRandomGenerator rng(seed);
            TTreeFilerNode tree;
            fillRandom(tree, rng, 0);
            TTreeFilerNode back;
            QString error;
            const QByteArray saved = TTreeFilerXML::Save(tree);
            QVERIFY2(TTreeFilerXML::Load(back, saved, false, error),
                     qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(error)));
            QString where;
            // The path and the saved text are passed in one arg() call because both may contain
            // "%" followed by digits, which a further call would take for a placeholder.
            QVERIFY2(sameTree(tree, back, where),
                     qPrintable(QStringLiteral("seed %1 %2\n%3")
                                    .arg(seed)
                                    .arg(where, QString::fromLatin1(saved))));
            // A copy holds the same.
            TTreeFilerNode copy;
            // Copying starts from the loaded tree while the comparison uses the original, so a
            // loss in either the load or the copy shows up.
            back.AssignTo(copy);
            QVERIFY2(sameTree(tree, copy, where), qPrintable(where));
        }
    }

    // Larger random trees up to what the reader takes: long names, comments and values, many
    // slots with and without value, a deep chain.
    void roundTripLarge()
    {
        for (quint32 seed = 1; seed <= 8; ++seed) {
            QRandomGenerator rng(seed);
            // Appends pieces until a random length between 30000 and 129999 is reached. The last
            // round may overshoot it, as whole texts are added.
            auto longText = [&](bool allowBreaks) {
                const qsizetype size = 30000 + rng.bounded(100000);
                QString text;
                while (text.size() < size)
                    text += randomText(rng, allowBreaks);
                return text;
            };
            TTreeFilerNode tree;
            fillRandom(tree, rng, 0);
            TTreeFilerNode *named = tree.AddChild(longText(false));
            named->SetComment(longText(true));
            named->SetAsString(longText(true));

            QStringList slotTexts;
            const int slotCount = 1000 + int(rng.bounded(40000));
            for (int i = 0; i < slotCount; ++i) {
                // SetLoaded takes texts in their stored form, hence ToStored. The "x" at the end
                // keeps a present text from being empty, so it cannot be mistaken for the empty
                // entries, which stand for slots without value.
                slotTexts.append(rng.bounded(5) == 0
                                     ? QString()
                                     : TTreeFilerNode::ToStored(randomText(rng, true) + u'x'));
            }
            tree.AddChild(QString())->SetLoaded(QStringLiteral("List"), slotTexts);

            // The chain ends at most MaxDepth - 2 nodes below the root. The root itself takes one
            // level and a VALUE element in the last node may take another, which together just
            // reach MaxDepth.
            const int depth = 1 + int(rng.bounded(TTreeFilerXML::MaxDepth - 2));
            TTreeFilerNode *node = &tree;
            for (int i = 0; i < depth; ++i) {
                node = node->AddChild(randomText(rng, false));
                if (rng.bounded(8) == 0)
                    node->SetAsStringItem(int(rng.bounded(3)), randomText(rng, true));
            }
            // Depth 4 makes this fill the last node without adding children, so the chain does not
            // grow past the bound chosen above.
            fillRandom(*node, rng, 4);

            QByteArray saved;
            QVERIFY(TTreeFilerXML::Save(tree, saved));
            TTreeFilerNode back;
            QString error;
            QVERIFY2(TTreeFilerXML::Load(back, saved, false, error),
                     qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(error)));
            QString where;
            QVERIFY2(sameTree(tree, back, where),
                     qPrintable(QStringLiteral("seed %1 %2").arg(seed).arg(where.left(300))));
        }
    }

    void longValues()
    {
        // Longer than one readable line: the writer breaks the text where the reader drops breaks.
        QString value;
        // Each line ends in a blank before its break, so the writer has to escape 60000 edge
        // blanks as well as split a value of about 700000 characters.
        for (int i = 0; i < 60000; ++i)
            value += QStringLiteral("line %1 \r").arg(i);
        TTreeFilerNode tree;
        tree.WriteString(QStringLiteral("Big"), value);
        // A single run of 500000 letters offers no blank or line break at which to split, and the
        // blank at the end must still survive.
        tree.WriteString(QStringLiteral("Flat"), QString(500000, u'x') + u' ');
        const QByteArray saved = TTreeFilerXML::Save(tree);
        QVERIFY(saved.size() > TTreeFilerXML::MaxLineLength);
        TTreeFilerNode back;
        QVERIFY(load(back, saved));
        QString where;
        QVERIFY2(sameTree(tree, back, where), qPrintable(where.left(200)));
    }

    // Comments of files written before a line break was held as a single CR: "%FF" there is a
    // line break. Names never held line breaks, so "%FF" stays U+00FF in a name.
    void olderCommentBreaks()
    {
        TTreeFilerNode tree;
        // Hex digits count in either case, so "%FF" and "%fF" are both breaks in the comment, as
        // is "%0D". "%u00FF" is the way to write the character itself there.
        QVERIFY(load(tree, "<R><A Name=\"x%FF\" Comment=\"one%FFtwo%fFthree%0Dfour%u00FF\"/></R>"));
        const TTreeFilerNode *a = tree.GetNodeByIndex(0);
        QCOMPARE(a->Comment(), u8("one\rtwo\rthree\rfour\u00ff"));
        QCOMPARE(a->Name(), u8("x\u00ff"));
    }

    // "&#" without its ";" nearby is plain text, and a text full of them reads in time
    // proportional to its length (scanning the rest of the text for ";" at each one did not
    // finish).
    void manyEntityStarts()
    {
        // One line is 65536 characters, and 160 of them make about ten million. The line breaks
        // between them keep each line within the reader's bound and are not part of the value.
        const QByteArray line = QByteArray("&#").repeated(32768);
        QByteArray document = "<R><A>&#65;";
        for (int i = 0; i < 160; ++i)
            document += line + "\r\n";
        document += "&#x42;&#12345678901;&#;&#x;</A></R>";
        TTreeFilerNode tree;
        QVERIFY(load(tree, document));
        const QString value = tree.ReadString(QStringLiteral("A"), QString());
        // The value is "A", then 160 lines of 65536 characters, "B", and three starts that decode
        // to nothing: 14 characters for the number beyond the Unicode range, 3 for "&#;" and 4 for
        // "&#x;", together 21. Those three also explain the "+ 3" in the count of "&#" below.
        QCOMPARE(value.size(), 1 + 160 * 65536 + 1 + 21);
        QCOMPARE(value.left(3), QStringLiteral("A&#"));
        QCOMPARE(value.right(22), QStringLiteral("B&#12345678901;&#;&#x;"));
        QCOMPARE(value.count(QStringLiteral("&#")), 160 * 32768 + 3);
    }

    // More VALUE elements than 16 bits can count are all kept, through a load and a save.
    void manyValueElements()
    {
        QByteArray document = "<R><A>";
        // 65537 is one more than 16 bits can count, so a counter of that width would wrap to 1.
        // The text of the last slot, index 65536, shows that the order holds too.
        for (int i = 0; i < 65537; ++i)
            document += "<VALUE>v" + QByteArray::number(i) + "</VALUE>\r\n";
        document += "</A></R>";
        TTreeFilerNode tree;
        QVERIFY(load(tree, document));
        const TTreeFilerNode *a = tree.GetNodeByIndex(0);
        QCOMPARE(a->ValueCount(), 65537);
        QCOMPARE(a->GetAsStringItem(65536), QStringLiteral("v65536"));

        TTreeFilerNode back;
        QVERIFY(load(back, TTreeFilerXML::Save(tree)));
        QString where;
        QVERIFY2(sameTree(tree, back, where), qPrintable(where));
    }

    // What the writer writes, the reader reads: no line grows beyond what the reader takes.
    void longLines_data()
    {
        QTest::addColumn<std::function<void(TTreeFilerNode &)>>("build");
        using Build = std::function<void(TTreeFilerNode &)>;
        // Escaping multiplies this length: "%" doubles to 820000 characters, "=" as "%3D" gives
        // 1230000, and U+4E2D as "%u4E2D" gives 2460000. Being static and constexpr, it can be
        // used in the lambdas without a capture.
        static constexpr int n = 410000;
        QTest::newRow("line breaks only") << Build(
            [](TTreeFilerNode &t) { t.WriteString(QStringLiteral("V"), QString(90000, u'\r')); });
        // Each CR is written as the five characters "<br/>", so 90000 of them make 450000. A blank
        // in front adds "&#32;" and doubles that to 900000 for slot 1.
        QTest::newRow("line breaks in slots") << Build([](TTreeFilerNode &t) {
            TTreeFilerNode *v = t.AddChild(QStringLiteral("V"));
            v->SetAsStringItem(0, QString(90000, u'\r'));
            v->SetAsStringItem(1, u8(" \r").repeated(90000));
        });
        QTest::newRow("plain name") << Build([](TTreeFilerNode &t) {
            t.AddChild(QString(n, u'n'))->SetAsString(QStringLiteral("1"));
        });
        QTest::newRow("escaped name") << Build(
            [](TTreeFilerNode &t) { t.AddChild(QString(n, u'='))->AddChild(QStringLiteral("C")); });
        QTest::newRow("wide name")
            << Build([](TTreeFilerNode &t) { t.AddChild(QString(n, QChar(0x4e2d))); });
        // The blank at the end rules the name out as an element name, so the root too has to carry
        // it in a Name attribute.
        QTest::newRow("root name")
            << Build([](TTreeFilerNode &t) { t.SetName(QString(n, u'r') + u' '); });
        QTest::newRow("comment") << Build([](TTreeFilerNode &t) {
            TTreeFilerNode *c = t.AddChild(QStringLiteral("C"));
            c->SetComment(QString(n, u'c') + u8("\r\n%\u00ff"));
            c->SetAsString(QString(n, u'v'));
        });
        // Inside an attribute a break is "%0D", three characters, so 140000 breaks take 420000.
        QTest::newRow("comment of breaks")
            << Build([](TTreeFilerNode &t) { t.SetComment(QString(140000, u'\r')); });
        // Two long attributes meet on the same element here, so splitting each one from the
        // element's name is not enough: they must also be kept apart from each other.
        QTest::newRow("name and comment") << Build([](TTreeFilerNode &t) {
            TTreeFilerNode *c = t.AddChild(QString(n, u'%'));
            c->SetComment(QString(n, u' '));
            c->SetAsString(QStringLiteral(" x "));
        });
    }
    void longLines()
    {
        QFETCH(std::function<void(TTreeFilerNode &)>, build);
        TTreeFilerNode tree;
        build(tree);
        const QByteArray saved = TTreeFilerXML::Save(tree);
        TTreeFilerNode back;
        QString error;
        QVERIFY2(TTreeFilerXML::Load(back, saved, false, error), qPrintable(error));
        QString where;
        QVERIFY2(sameTree(tree, back, where), qPrintable(where.left(200)));
        // The lines form too, which travels as UTF-8.
        QStringList lines;
        QVERIFY(tree.SaveToXML(lines));
        TTreeFilerNode fromLines;
        QVERIFY(fromLines.LoadFromXML(lines));
        QVERIFY2(sameTree(tree, fromLines, where), qPrintable(where.left(200)));
    }

    // A tree deeper than the reader takes is not saved: the save fails and the old file stays.
    // The deepest level counts only where it opens an element the reader must nest.
    void deepTrees_data()
    {
        QTest::addColumn<int>("levels"); // nodes below the root
        QTest::addColumn<QString>("leaf");
        QTest::addColumn<bool>("saves");
        const int d = TTreeFilerXML::MaxDepth;
        // The root counts as one level, so a value d - 1 nodes below it sits in the d-th open
        // element, which is the limit. One node further is refused.
        QTest::newRow("deepest value") << d - 1 << QStringLiteral("value") << true;
        QTest::newRow("value too deep") << d << QStringLiteral("value") << false;
        // A leaf without value is written as an empty element and opens no level, so it may stand
        // one node lower than a value. At d + 1 its parent is the element too many.
        QTest::newRow("empty leaf below the deepest") << d << QStringLiteral("empty") << true;
        QTest::newRow("empty leaf too deep") << d + 1 << QStringLiteral("empty") << false;
        // Slots with text add a VALUE element below the node, so the node must stay one level
        // higher: the root, d - 2 nodes and VALUE make d. Slots without text are empty elements
        // and cost no level, which lets the node go down to d - 1.
        QTest::newRow("deepest slots") << d - 2 << QStringLiteral("slots") << true;
        QTest::newRow("slots too deep") << d - 1 << QStringLiteral("slots") << false;
        QTest::newRow("slots without text") << d - 1 << QStringLiteral("empty slots") << true;
        QTest::newRow("very deep") << 30000 << QStringLiteral("value") << false;
    }
    void deepTrees()
    {
        QFETCH(int, levels);
        QFETCH(QString, leaf);
        QFETCH(bool, saves);
        TTreeFilerNode tree;
        TTreeFilerNode *node = &tree;
        for (int i = 0; i < levels; ++i)
            node = node->AddChild(QStringLiteral("L"));
        if (leaf == u"value") {
            node->SetAsInteger(7);
        } else if (leaf == u"slots") {
            node->SetAsStringItem(0, QStringLiteral("a"));
            node->SetAsStringItem(1, QStringLiteral("b"));
        } else if (leaf == u"empty slots") {
            // Setting only slot 1 gives two slots, the first without value and the second with
            // empty text. Neither has text to put between tags.
            node->SetAsStringItem(1, QString());
        }

        TempTree dir;
        const QString file = dir.path(QStringLiteral("Deep.xml"));
        TTreeFilerNode old;
        old.WriteString(QStringLiteral("A"), QStringLiteral("old"));
        QVERIFY(old.SaveToXML(file));
        const QByteArray oldBytes = dir.read(QStringLiteral("Deep.xml"));

        // The file, the list and the byte form have to agree on whether the tree fits, so none of
        // them can produce a document that the reader would refuse.
        QCOMPARE(tree.SaveToXML(file), saves);
        QStringList lines;
        QCOMPARE(tree.SaveToXML(lines), saves);
        QByteArray document;
        QCOMPARE(TTreeFilerXML::Save(tree, document), saves);
        if (!saves) {
            // The depth must be found out before the target is touched: after a failed save the
            // earlier file still has its bytes and the list has gained nothing.
            QCOMPARE(dir.read(QStringLiteral("Deep.xml")), oldBytes);
            QVERIFY(lines.isEmpty());
            return;
        }
        TTreeFilerNode back;
        QVERIFY(back.LoadFromXML(file));
        QString where;
        QVERIFY2(sameTree(tree, back, where), qPrintable(where.left(200)));
    }

    void malformed_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("declaration only") << kDecl;
        QTest::newRow("blanks only") << QByteArray(" \r\n\t ");
        QTest::newRow("truncated tag") << QByteArray("<R><A");
        QTest::newRow("truncated end tag") << QByteArray("<R><A>1</A></R");
        QTest::newRow("unclosed element") << QByteArray("<R><A>1</A>");
        QTest::newRow("stray end tag first") << QByteArray("</R>");
        QTest::newRow("end tag after root") << QByteArray("<R></R></S>");
        QTest::newRow("element after root") << QByteArray("<R></R><S/>");
        QTest::newRow("text after root") << QByteArray("<R></R>tail");
        QTest::newRow("text before root") << QByteArray("garbage<R></R>");
        QTest::newRow("text only") << QByteArray("just some words");
        QTest::newRow("break outside root") << QByteArray("<br/><R></R>");
        QTest::newRow("name with line break") << QByteArray("<R><A Name=\"x%0Dy\"/></R>");
        QTest::newRow("over-long line")
            << QByteArray("<R>" + QByteArray(TTreeFilerXML::MaxLineLength + 1, 'x') + "</R>");
        QTest::newRow("huge attribute") << QByteArray("<R A=\"" + QByteArray(500000, 'y') + "\"/>");
        // One element more than the limit, with all end tags in place, so depth is the only thing
        // wrong with the document.
        QTest::newRow("too deep") << QByteArray("<A>").repeated(TTreeFilerXML::MaxDepth + 1)
                                         + QByteArray("</A>").repeated(TTreeFilerXML::MaxDepth + 1);
        // The length is passed because a zero byte would otherwise end the text at once. The ten
        // bytes are the nine written ones and the literal's closing zero.
        QTest::newRow("binary") << QByteArray("\x00\x01<\xff\xfe>\x00</", 10);
    }
    void malformed()
    {
        QFETCH(QByteArray, document);
        TTreeFilerNode tree;
        // The tree already has content, so the comparison at the end can show a partly loaded
        // document; an empty tree would reveal less.
        tree.SetName(QStringLiteral("Keep"));
        tree.WriteString(QStringLiteral("A"), QStringLiteral("1"));
        const QByteArray before = TTreeFilerXML::Save(tree);
        QString error;
        QVERIFY(!TTreeFilerXML::Load(tree, document, false, error));
        QVERIFY(!error.isEmpty());
        // The row with a line break in a name is exempt, so after that error the test promises
        // only the failure and a message, not an unchanged tree.
        if (QByteArray(QTest::currentDataTag()) != "name with line break")
            QCOMPARE(TTreeFilerXML::Save(tree), before);
    }

    void lineTooLongMessage()
    {
        TTreeFilerNode tree;
        QString error;
        const QByteArray document
            = "<R>\r\n\r\n" + QByteArray(TTreeFilerXML::MaxLineLength + 5, 'x') + "\r\n</R>";
        QVERIFY(!TTreeFilerXML::Load(tree, document, false, error));
        QCOMPARE(error, QStringLiteral("Line too long on line 3"));
        // Just within the bound reads.
        const QByteArray fits
            = "<R>\r\n" + QByteArray(TTreeFilerXML::MaxLineLength - 1, 'x') + "\r\n</R>";
        QVERIFY(TTreeFilerXML::Load(tree, fits, false, error));
        // A large attribute on a line of its own is fine.
        TTreeFilerNode wide;
        // The 300000 characters fit because the tag starts on a new line; the bound applies to a
        // line of the document, not to an attribute as such.
        QVERIFY(load(wide, "<R>\r\n<A Name=\"" + QByteArray(300000, 'n') + "\"/>\r\n</R>"));
        QCOMPARE(wide.GetNodeByIndex(0)->Name().size(), 300000);
    }

    // Random bytes never crash the reader, and a failed load leaves the tree as it was.
    void garbage()
    {
        // Markup characters and the letters of the format's own words are used so that many inputs
        // get past the first checks. One byte in four is arbitrary instead. The index range leaves
        // out the literal's closing zero.
        static const char alphabet[] = "<>/?!-=\" \r\n\tAbr&;#x0VALUENODE%";
        for (quint32 seed = 1; seed <= 400; ++seed) {
            QRandomGenerator rng(seed);
            QByteArray bytes;
            const int n = int(rng.bounded(200));
            for (int i = 0; i < n; ++i)
                bytes.append(rng.bounded(4) == 0 ? char(rng.bounded(256))
                                                 : alphabet[rng.bounded(int(sizeof alphabet - 1))]);
            TTreeFilerNode tree;
            tree.WriteInteger(QStringLiteral("Before"), 1);
            const QByteArray before = TTreeFilerXML::Save(tree);
            QString error;
            // A load that succeeds is accepted too, since some random inputs may be valid. Errors
            // that begin with "Name" are exempt, as in malformed().
            if (!TTreeFilerXML::Load(tree, bytes, false, error) && !error.startsWith(u"Name"))
                QCOMPARE(TTreeFilerXML::Save(tree), before);
        }
    }

    void saveReplacesWhole()
    {
        TempTree dir;
        const QString file = dir.path(QStringLiteral("Settings.xml"));
        TTreeFilerNode first;
        first.WriteString(QStringLiteral("A"), QStringLiteral("old"));
        QVERIFY(first.SaveToXML(file));
        const QByteArray oldBytes = dir.read(QStringLiteral("Settings.xml"));

        // Saving into a folder that does not exist fails without side effects.
        QVERIFY(!first.SaveToXML(dir.path(QStringLiteral("no/such/folder/x.xml"))));

        // A save that cannot complete (the file-size limit stands in for a full disk) returns
        // false and leaves the old file whole.
        TTreeFilerNode big;
        big.WriteString(QStringLiteral("Big"), QString(200000, u'z'));
        struct rlimit saved;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Going over the file-size limit raises SIGXFSZ, which by default ends the process. With
        // the signal ignored, the write fails with an error instead, and that is the failure
        // SaveToXML must report.
        auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        // Only the soft limit is lowered. The hard limit stays, because a process without
        // privileges could not raise it again afterwards.
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        // The result is kept and checked only after the limit and the signal handler are restored.
        // A failing check leaves the function at once and would let the small limit spoil the
        // tests that follow.
        const bool savedBig = big.SaveToXML(file);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        QVERIFY(!savedBig);
        QCOMPARE(dir.read(QStringLiteral("Settings.xml")), oldBytes);

        // A good save replaces the file and leaves nothing else behind.
        QVERIFY(big.SaveToXML(file));
        TTreeFilerNode back;
        QVERIFY(back.LoadFromXML(file));
        QCOMPARE(back.ReadString(QStringLiteral("Big"), QString()).size(), 200000);
        // The folder must hold just this one file, so a helper file left over from either the
        // failed or the good save would show here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                 QStringList{QStringLiteral("Settings.xml")});
    }
};

// Runs the tests with a core application only, so no display is needed. The .moc file has to be
// included below because the class with Q_OBJECT is defined in this source file rather than in a
// header.
QTEST_GUILESS_MAIN(tst_TreeFilerXML)
#include "tst_treefilerxml.moc"
