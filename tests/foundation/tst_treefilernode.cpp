// The settings tree: structure, lookups, typed reads and writes, conversions.
#include "foundation/ttreefilernode.h"

#include <QTest>

#include <clocale>
#include <cmath>

namespace {

QString text8(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

// Each test builds its own trees, so no node state passes from one to another. The numeric locale
// is the one process-wide setting changed here, and doublesIgnoreLocale puts it back. Slots ending
// in _data only supply rows for the slot of the same name.
class tst_TreeFilerNode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lookupTakesLastMatchAndCreates()
    {
        TTreeFilerNode root;
        TTreeFilerNode *a1 = root.AddChild(QStringLiteral("A"));
        root.AddChild(QStringLiteral("B"));
        TTreeFilerNode *a2 = root.AddChild(QStringLiteral("A"));
        QVERIFY(a1 != a2);
        // Of two children with the same name the later one wins, so a1 can only be reached by
        // index.
        QCOMPARE(root.GetNodeByName(QStringLiteral("A")), a2);
        QCOMPARE(root.NodeCount(), 3);
        // A lookup that finds nothing appends a new child, which is why the count goes from 3 to
        // 4. GetNodeExists below only asks and creates nothing.
        TTreeFilerNode *c = root.GetNodeByName(QStringLiteral("C"));
        QCOMPARE(root.NodeCount(), 4);
        QCOMPARE(root.GetNodeByIndex(3), c);
        QCOMPARE(c->Parent(), &root);
        // The existence test ignores case: "b" finds "B". GetNodeByName does not, as the next test
        // shows.
        QVERIFY(root.GetNodeExists(QStringLiteral("b")));
        QVERIFY(!root.GetNodeExists(QStringLiteral("D")));
        // The index becomes part of the name, so GetNodes with "Tab" and 2 creates a child called
        // "Tab[2]".
        QCOMPARE(root.GetNodes(QStringLiteral("Tab"), 2)->Name(), QStringLiteral("Tab[2]"));
        QVERIFY(root.GetNodesExists(QStringLiteral("tab"), 2));
    }

    void caseMismatchLeavesEmptyChild()
    {
        TTreeFilerNode root;
        root.SetStoreDefaults(true);
        root.WriteInteger(QStringLiteral("Colors"), 9);
        // "colors" does not match "Colors", so the read returns its default of 5. Because the tree
        // stores defaults, it also adds a second child holding 5. The first child keeps its 9.
        QCOMPARE(root.ReadInteger(QStringLiteral("colors"), 5), 5);
        QCOMPARE(root.NodeCount(), 2);
        QCOMPARE(root.GetNodeByIndex(1)->Name(), QStringLiteral("colors"));
        QCOMPARE(root.GetNodeByIndex(1)->AsInteger(), 5);
        QCOMPARE(root.ReadInteger(QStringLiteral("Colors"), 5), 9);
    }

    void storeDefaults()
    {
        TTreeFilerNode root;
        root.SetStoreDefaults(true);
        TTreeFilerNode *child = root.GetNodeByName(QStringLiteral("List"));
        // A new child takes over the flag from the node that creates it.
        QVERIFY(child->StoreDefaults());
        child->SetAsStringItem(0, QStringLiteral("zero"));
        child->SetAsStringItem(1, QStringLiteral("one"));
        // Slot 2 lies one past the end, so the read returns the default and stores it, growing the
        // list from 2 to 3 slots. The values in front must survive that.
        QCOMPARE(root.ReadString(QStringLiteral("List"), QStringLiteral("def"), 2),
                 QStringLiteral("def"));
        QCOMPARE(child->ValueCount(), 3);
        QCOMPARE(child->GetAsStringItem(0), QStringLiteral("zero"));
        QCOMPARE(child->GetAsStringItem(1), QStringLiteral("one"));
        QCOMPARE(child->GetAsStringItem(2), QStringLiteral("def"));

        // The flag is taken at creation only.
        root.SetStoreDefaults(false);
        QVERIFY(child->StoreDefaults());
        QVERIFY(!root.GetNodeByName(QStringLiteral("Later"))->StoreDefaults());

        // Without the flag nothing is written.
        TTreeFilerNode plain;
        // On a tree without the flag a missing name returns the default and adds no child.
        QCOMPARE(plain.ReadBool(QStringLiteral("Missing"), true), true);
        QCOMPARE(plain.NodeCount(), 0);
    }

    // The trailing underscore keeps the name clear of Qt's slots macro.
    void slots_()
    {
        TTreeFilerNode node;
        QVERIFY(!node.HasValue());
        // Writing slot 3 of an empty node gives four slots, of which 0 to 2 have no value.
        // GetItemExists answers false both for such a gap and for an index past the end, while
        // GetAsStringItem throws for both.
        node.SetAsStringItem(3, QStringLiteral("x"));
        QCOMPARE(node.ValueCount(), 4);
        QVERIFY(node.HasValue());
        QVERIFY(!node.GetItemExists(0));
        QVERIFY(node.GetItemExists(3));
        QVERIFY(!node.GetItemExists(9));
        // Written out by hand because the message is compared too. The node has no name, which
        // leaves two spaces in a row in the text.
        try {
            node.GetAsStringItem(1);
            QFAIL("no exception");
        } catch (const ETreeFilerNodeError &e) {
            QCOMPARE(e.message(), QStringLiteral("Node  item 1 has no value"));
        }
        QVERIFY_THROWS_EXCEPTION(ETreeFilerNodeError, node.GetAsStringItem(7));
        QVERIFY_THROWS_EXCEPTION(ETreeFilerNodeError, node.GetAsStringItem(-1));
        QVERIFY_THROWS_EXCEPTION(ETreeFilerNodeError, node.SetAsStringItem(-1, QString()));
        // The empty name addresses the node itself. A negative index throws here even though a
        // default is supplied.
        QVERIFY_THROWS_EXCEPTION(ETreeFilerNodeError, node.ReadString(QString(), QString(), -1));
        // An empty value is a present value.
        node.SetAsStringItem(0, QString());
        QVERIFY(node.GetItemExists(0));
        QCOMPARE(node.AsString(), QString());
    }

    void storedForm()
    {
        TTreeFilerNode node;
        // A CR LF pair is a line break and is returned unchanged. A lone line feed or a NUL
        // character is dropped, so "lone\nfeed" comes back as "lonefeed".
        node.SetAsString(text8("one\r\ntwo"));
        QCOMPARE(node.AsString(), text8("one\r\ntwo"));
        node.SetAsString(text8("lone\nfeed"));
        QCOMPARE(node.AsString(), QStringLiteral("lonefeed"));
        node.SetAsString(QString::fromUtf8("nul") + QChar(0) + QStringLiteral("x"));
        QCOMPARE(node.AsString(), QStringLiteral("nulx"));
        // U+00FF is an ordinary character, not a line break.
        node.SetAsString(QString::fromUtf8("caf\u00ff\u00ff"));
        QCOMPARE(node.AsString(), QString::fromUtf8("caf\u00ff\u00ff"));
        // Comments follow another rule than values: the CR LF pair comes back as a single CR.
        node.SetComment(text8("first\r\nsecond\u00ff"));
        QCOMPARE(node.Comment(), text8("first\rsecond\u00ff"));
    }

    // Comment and attributes are kept together: setting one, in either order, keeps the other.
    void commentAndAttributes()
    {
        TTreeFilerNode node;
        const QStringList attributes
            = {QStringLiteral("id=b1"), QString::fromUtf8("title=Gr\u00fc\u00dfe \u20ac")};
        node.SetAttributes(attributes);
        node.SetComment(QString::fromUtf8("wide \u20ac"));
        QCOMPARE(node.Attributes(), attributes);
        QCOMPARE(node.Comment(), QString::fromUtf8("wide \u20ac"));
        node.SetAttributes({QStringLiteral("lang=de")});
        QCOMPARE(node.Comment(), QString::fromUtf8("wide \u20ac"));
        // Emptying the comment must not take the attributes with it. The empty attribute list
        // further down checks the opposite direction.
        node.SetComment(QString());
        QCOMPARE(node.Attributes(), QStringList{QStringLiteral("lang=de")});

        // The node has both parts when it is copied, so the copy must carry both. The attributes
        // are then cleared on the source alone, which shows that the two nodes do not share them.
        node.SetComment(QStringLiteral("kept"));
        TTreeFilerNode copy;
        node.AssignTo(copy);
        node.SetAttributes({});
        QVERIFY(node.Attributes().isEmpty());
        QCOMPARE(node.Comment(), QStringLiteral("kept"));
        QCOMPARE(copy.Attributes(), QStringList{QStringLiteral("lang=de")});
        QCOMPARE(copy.Comment(), QStringLiteral("kept"));
    }

    void names()
    {
        TTreeFilerNode root;
        for (const char *bad : {"a\rb", "a\nb", "nul"}) {
            // A C string ends at its first zero byte, so a name containing NUL cannot be written
            // in the list. The entry "nul" stands for it and is swapped for "a" followed by
            // QChar(0).
            QString name = QString::fromUtf8(bad);
            if (name == u"nul")
                name = QStringLiteral("a") + QChar(0);
            try {
                root.SetName(name);
                QFAIL("no exception");
            } catch (const ETreeFilerNodeError &e) {
                QCOMPARE(e.message(), QStringLiteral("Name contains invalid characters"));
            }
            // Lookups and writes refuse the name as well, and do so without leaving a child
            // behind: the count after the loop is still 0.
            QVERIFY_THROWS_EXCEPTION(ETreeFilerNodeError, root.GetNodeByName(name));
            QVERIFY_THROWS_EXCEPTION(ETreeFilerNodeError, root.WriteString(name, QString()));
        }
        QCOMPARE(root.NodeCount(), 0);
        root.SetName(QStringLiteral("ok name"));
        QCOMPARE(root.Name(), QStringLiteral("ok name"));
    }

    // The words for false are accepted in the different cases listed, along with "0" and the empty
    // text. The other rows are true, even "00", so a number equal to zero is not enough to mean
    // false.
    void booleans_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("value");
        QTest::newRow("False") << "False" << false;
        QTest::newRow("FALSE") << "FALSE" << false;
        QTest::newRow("no") << "no" << false;
        QTest::newRow("No") << "No" << false;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("True") << "True" << true;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("yes") << "yes" << true;
        QTest::newRow("00") << "00" << true;
    }
    void booleans()
    {
        QFETCH(QString, text);
        QFETCH(bool, value);
        TTreeFilerNode root;
        root.WriteString(QStringLiteral("B"), text);
        // The default is the opposite of the expected value, so a read that fell back to it would
        // fail.
        QCOMPARE(root.ReadBool(QStringLiteral("B"), !value), value);
        QCOMPARE(root.GetNodeByName(QStringLiteral("B"))->AsBoolean(), value);
    }

    // Text that is not a number as a whole, or does not fit the type, reads as 0. The two columns
    // differ where a value fits 64 bits but not 32.
    void integers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("as32");
        QTest::addColumn<qint64>("as64");
        QTest::newRow("plain") << "42" << qint64(42) << qint64(42);
        QTest::newRow("spaces and sign") << "  -17" << qint64(-17) << qint64(-17);
        QTest::newRow("plus") << "+5" << qint64(5) << qint64(5);
        QTest::newRow("dollar hex") << "$1F" << qint64(31) << qint64(31);
        QTest::newRow("0x hex") << "0x1f" << qint64(31) << qint64(31);
        // Hex digits fill the bits of the type. $FFFFFFFF is therefore -1 in 32 bits and
        // 4294967295 in 64.
        QTest::newRow("hex wraps") << "$FFFFFFFF" << qint64(-1) << qint64(0xFFFFFFFF);
        // The top bit is set here too: 32 bits give -16777211, while 64 bits give 4278190085.
        QTest::newRow("colour") << "$FF000005" << qint64(qint32(0xFF000005)) << qint64(0xFF000005);
        QTest::newRow("trailing letters") << "12abc" << qint64(0) << qint64(0);
        // Leading spaces are accepted, but a trailing one makes the whole text invalid.
        QTest::newRow("trailing space") << "12 " << qint64(0) << qint64(0);
        QTest::newRow("empty") << "" << qint64(0) << qint64(0);
        QTest::newRow("sign only") << "-" << qint64(0) << qint64(0);
        QTest::newRow("max 32") << "2147483647" << qint64(2147483647) << qint64(2147483647);
        QTest::newRow("min 32") << "-2147483648" << qint64(-2147483648LL) << qint64(-2147483648LL);
        // Decimal text does not wrap as hex does. One above the 32-bit maximum gives 0 there and
        // stays whole in 64 bits.
        QTest::newRow("over 32") << "2147483648" << qint64(0) << qint64(2147483648LL);
        // The expected value comes from numeric_limits because C++ has no negative literals: the
        // digits alone would already exceed qint64 before the minus sign applied.
        QTest::newRow("min 64") << "-9223372036854775808" << qint64(0)
                                << std::numeric_limits<qint64>::min();
        QTest::newRow("over 64") << "9223372036854775808" << qint64(0) << qint64(0);
    }
    void integers()
    {
        QFETCH(QString, text);
        QFETCH(qint64, as32);
        QFETCH(qint64, as64);
        TTreeFilerNode root;
        root.WriteString(QStringLiteral("N"), text);
        // No row expects 99, so a result of 0 comes from the conversion and not from the default.
        QCOMPARE(qint64(root.ReadInteger(QStringLiteral("N"), 99)), as32);
        QCOMPARE(root.ReadInt64(QStringLiteral("N"), 99), as64);
    }

    // Unlike integers, a double is read from the front as far as the text makes sense and the rest
    // is ignored. "12abc" gives 12 here but 0 as an integer.
    void doublesRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("point") << "1.5" << 1.5;
        // The comma is not a decimal separator, so reading ends after the 1.
        QTest::newRow("comma stops") << "1,5" << 1.0;
        QTest::newRow("digits then letters") << "12abc" << 12.0;
        QTest::newRow("no digits") << "abc" << 0.0;
        QTest::newRow("exponent") << " -2.5e3xyz" << -2500.0;
        // An exponent mark without digits does not count as part of the number.
        QTest::newRow("bare exponent") << "7e" << 7.0;
        QTest::newRow("leading point") << ".25" << 0.25;
        // This is the form WriteDouble gives large values, with a four-digit exponent.
        QTest::newRow("scientific") << "1E+0020" << 1e20;
    }
    void doublesRead()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(TTreeFilerNode::TextToDouble(text), value);
    }

    // Values are written with up to 15 significant digits. Very small and very large ones switch
    // to E, a sign and four exponent digits.
    void doublesWrite_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("tenth") << 0.1 << "0.1";
        QTest::newRow("whole") << 42.0 << "42";
        QTest::newRow("negative") << -2.5 << "-2.5";
        QTest::newRow("zero") << 0.0 << "0";
        // The switch at the small end lies between this row and the next: 0.00001 stays in fixed
        // notation and 0.000001 becomes "1E-0006".
        QTest::newRow("smallest fixed") << 0.00001 << "0.00001";
        QTest::newRow("below fixed") << 0.000001 << "1E-0006";
        QTest::newRow("15 digits") << 123456789012345.0 << "123456789012345";
        // 1e15 would need 16 digits before the point, so it goes to exponent form, while the
        // 15-digit row above stays fixed.
        QTest::newRow("16 digits") << 1e15 << "1E+0015";
        QTest::newRow("1e20") << 1e20 << "1E+0020";
        QTest::newRow("third") << 1.0 / 3 << "0.333333333333333";
    }
    void doublesWrite()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        TTreeFilerNode root;
        root.WriteDouble(QStringLiteral("D"), value);
        QCOMPARE(root.ReadString(QStringLiteral("D"), QString()), text);
        const double back = root.ReadDouble(QStringLiteral("D"), -1);
        // Fifteen digits do not always give back the same double. One third is stored as
        // 0.333333333333333, a relative error of about 1e-15, which is within the limit. For 0 the
        // limit is 0, so that row must match exactly.
        QVERIFY(std::fabs(back - value) <= std::fabs(value) * 1e-14);
    }

    void doublesIgnoreLocale()
    {
        // With a null pointer setlocale only reports the current setting. The text it returns
        // belongs to the C library and a later call may overwrite it, so it is copied before the
        // locale is changed.
        const char *previous = std::setlocale(LC_NUMERIC, nullptr);
        const QByteArray saved = previous ? QByteArray(previous) : QByteArray("C");
        // French is tried only if German is not available. A failed setlocale changes nothing, so
        // skipping here needs no restore.
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")
            && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
            QSKIP("no locale with a decimal comma is installed");
        TTreeFilerNode root;
        root.WriteDouble(QStringLiteral("D"), 2.75);
        const QString text = root.ReadString(QStringLiteral("D"), QString());
        const double back = root.ReadDouble(QStringLiteral("D"), 0);
        // The locale goes back before anything is compared. A failing QCOMPARE leaves the function
        // and would otherwise leave the decimal comma in force for the tests after it.
        std::setlocale(LC_NUMERIC, saved.constData());
        QCOMPARE(text, QStringLiteral("2.75"));
        QCOMPARE(back, 2.75);
    }

    void nodesMax()
    {
        TTreeFilerNode root;
        // With no matching child the answer is -1, so the result plus one is the next free index
        // even in an empty tree.
        QCOMPARE(root.GetNodesMax(QStringLiteral("Tab")), -1);
        // Only "Tab[0]" and "Tab[7]" count. "Tab[x]" and "Tab[]" hold no number, "tab[9]" differs
        // in case and "Tabs" has no index, so the maximum is 7 and not 9.
        for (const char *name : {"Tab[0]", "Tab[7]", "Tab[x]", "tab[9]", "Tabs", "Tab[]"})
            root.AddChild(QString::fromLatin1(name));
        QCOMPARE(root.GetNodesMax(QStringLiteral("Tab")), 7);
    }

    void wideStrings()
    {
        TTreeFilerNode root;
        // An accented letter and the euro sign are still stored as plain text, so ReadString
        // returns them unchanged.
        const QString western = QString::fromUtf8("Caf\u00e9 \u20ac");
        root.WriteWideString(QStringLiteral("W"), western);
        QCOMPARE(root.ReadString(QStringLiteral("W"), QString()), western);

        // The last character lies outside the basic plane and takes two QChars, so the round trip
        // covers surrogate pairs as well.
        const QString cjk = QString::fromUtf8("\u4e2d\u6587 \U0001F600");
        root.WriteWideString(QStringLiteral("C"), cjk);
        const QString stored = root.ReadString(QStringLiteral("C"), QString());
        // Text that is not stored plainly carries a prefix. ReadString shows the stored form,
        // prefix included, and ReadWideString decodes it.
        QVERIFY(stored.startsWith(QStringLiteral("@Wide:")));
        QCOMPARE(root.ReadWideString(QStringLiteral("C"), QString()), cjk);
        // Text without the prefix is returned as it stands, so ReadWideString works on values
        // written either way.
        QCOMPARE(root.ReadWideString(QStringLiteral("W"), QString()), western);

        root.WriteWideString(QStringLiteral("E"), QString());
        QCOMPARE(root.ReadString(QStringLiteral("E"), QStringLiteral("x")), QString());
        TTreeFilerNode node;
        node.SetAsWideString(QString());
        QCOMPARE(node.AsWideString(), QString());
        node.SetAsWideString(western);
        // SetAsWideString uses the prefixed form even for the western text that WriteWideString
        // leaves plain.
        QVERIFY(node.AsString().startsWith(QStringLiteral("@Wide:")));
        QCOMPARE(node.AsWideString(), western);
    }

    void binary()
    {
        TTreeFilerNode node;
        node.SetBinary("abc", 3, 0);
        QCOMPARE(node.AsString(), QStringLiteral("YWJj"));
        // The Base64 text has no padding: one byte gives "YQ" rather than "YQ==".
        node.SetBinary("a", 1, 1);
        QCOMPARE(node.GetAsStringItem(1), QStringLiteral("YQ"));
        // With a null buffer GetBinary only returns the decoded size. Callers ask for the size
        // first, allocate, and then call again with the buffer.
        QCOMPARE(node.GetBinary(nullptr, 1), 1);

        QByteArray bytes;
        // 37 is odd, so any 256 consecutive steps run through every byte value once. The 300 bytes
        // thus include zeros and values above 127.
        for (int i = 0; i < 300; ++i)
            bytes.append(char(i * 37 + 11));
        node.SetBinary(bytes.constData(), int(bytes.size()), 2);
        QCOMPARE(node.GetBinary(nullptr, 2), int(bytes.size()));
        QByteArray back(bytes.size(), 0);
        node.GetBinary(back.data(), 2);
        QCOMPARE(back, bytes);

        // Decoding stops at the first character outside the alphabet.
        node.SetAsStringItem(3, QStringLiteral("YWJj=garbage"));
        // The four characters before "=" decode to three bytes, and nothing after it is counted.
        QCOMPARE(node.GetBinary(nullptr, 3), 3);
    }

    void writesSetComment()
    {
        TTreeFilerNode root;
        root.WriteString(QStringLiteral("K"), QStringLiteral("v"), QStringLiteral("note"));
        QCOMPARE(root.GetNodeByName(QStringLiteral("K"))->Comment(), QStringLiteral("note"));
        // A write without a comment argument clears the comment the node had, so callers must pass
        // it again to keep it.
        root.WriteInteger(QStringLiteral("K"), 3);
        QCOMPARE(root.GetNodeByName(QStringLiteral("K"))->Comment(), QString());
        // With an empty name the write goes to the node itself and not to a child. True is stored
        // as the text "True".
        root.WriteBool(QString(), true, QStringLiteral("self"));
        QCOMPARE(root.AsString(), QStringLiteral("True"));
        QCOMPARE(root.Comment(), QStringLiteral("self"));
    }

    void stringsDropSurplus()
    {
        TTreeFilerNode root;
        root.WriteStrings(QStringLiteral("L"),
                          {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        // The shorter list must remove slots 1 and 2 of the earlier one, or they would come back
        // on the next read.
        root.WriteStrings(QStringLiteral("L"), {QStringLiteral("x")});
        // The leftover entry shows that ReadStrings replaces the caller's list instead of adding
        // to it.
        QStringList list{QStringLiteral("stale")};
        root.ReadStrings(QStringLiteral("L"), list);
        QCOMPARE(list, QStringList{QStringLiteral("x")});
        root.WriteStrings(QStringLiteral("L"), {});
        root.ReadStrings(QStringLiteral("L"), list);
        QVERIFY(list.isEmpty());
        // ReadStrings creates the node it looks for even on a tree that does not store defaults.
        // ReadBool in storeDefaults leaves such a tree unchanged.
        root.ReadStrings(QStringLiteral("Missing"), list);
        QVERIFY(list.isEmpty());
        QVERIFY(root.GetNodeExists(QStringLiteral("Missing")));
    }

    // Slot counts beyond 16 bits are kept whole, and writing or reading every slot of a long
    // list takes time in proportion to its length.
    void manySlots()
    {
        TTreeFilerNode node;
        // Index 65536 is the first that does not fit 16 bits. A count cut to 16 bits would turn
        // 65537 into 1.
        node.SetAsStringItem(65536, QStringLiteral("x"));
        QCOMPARE(node.ValueCount(), 65537);
        QVERIFY(!node.GetItemExists(0));
        QVERIFY(!node.GetItemExists(65535));
        QCOMPARE(node.GetAsStringItem(65536), QStringLiteral("x"));

        // Several hundred thousand lines: far too slow to finish when each line rewrites or
        // walks the slots before it.
        QStringList lines;
        // Every seventh line is empty, so empty values in the middle of a long list must keep
        // their places.
        for (int i = 0; i < 300000; ++i)
            lines.append(i % 7 == 0 ? QString() : QStringLiteral("line %1").arg(i));
        TTreeFilerNode root;
        root.WriteStrings(QStringLiteral("L"), lines);
        TTreeFilerNode *list = root.GetNodeByName(QStringLiteral("L"));
        QCOMPARE(list->ValueCount(), 300000);
        QStringList back;
        root.ReadStrings(QStringLiteral("L"), back);
        QCOMPARE(back, lines);
        // ReadStrings fetched the list as a whole. This loop reads the same slots one by one, the
        // other access path that has to stay fast.
        for (int i = 0; i < list->ValueCount(); ++i) {
            if (list->GetAsStringItem(i) != lines[i])
                QFAIL(qPrintable(QStringLiteral("slot %1").arg(i)));
        }
    }

    // Reading all lines on a tree that stores defaults fills the slots without value with the
    // empty default and clears the node's comment, as the single reads do.
    void readStringsStoresDefaults()
    {
        TTreeFilerNode root;
        root.SetStoreDefaults(true);
        TTreeFilerNode *list = root.GetNodeByName(QStringLiteral("L"));
        list->SetAsStringItem(0, QStringLiteral("a"));
        // Slot 1 is skipped on purpose and is the gap that the read has to fill.
        list->SetAsStringItem(2, QStringLiteral("c"));
        list->SetComment(QStringLiteral("note"));
        QStringList back;
        root.ReadStrings(QStringLiteral("L"), back);
        QCOMPARE(back, QStringList({QStringLiteral("a"), QString(), QStringLiteral("c")}));
        QVERIFY(list->GetItemExists(1));
        QCOMPARE(list->Comment(), QString());

        // The same read without the flag: the gap appears as an empty string in the result, but
        // the slot stays unset and the comment stays in place.
        TTreeFilerNode plain;
        TTreeFilerNode *other = plain.GetNodeByName(QStringLiteral("L"));
        other->SetAsStringItem(1, QStringLiteral("b"));
        other->SetComment(QStringLiteral("note"));
        plain.ReadStrings(QStringLiteral("L"), back);
        QCOMPARE(back, QStringList({QString(), QStringLiteral("b")}));
        QVERIFY(!other->GetItemExists(0));
        QCOMPARE(other->Comment(), QStringLiteral("note"));
    }

    // Copies of a very deep chain must not exhaust the stack.
    void deepCopy()
    {
        // Both trees are also destroyed when the function returns, so freeing a chain of this
        // depth is exercised along with copying it.
        TTreeFilerNode root;
        TTreeFilerNode *node = &root;
        for (int i = 0; i < 100000; ++i) {
            node = node->AddChild(QStringLiteral("L"));
            // Each node stores its own depth, counted from 0, so the walk below can tell a missing
            // or misplaced level.
            node->SetAsInteger(i);
        }
        TTreeFilerNode copy;
        // The source does not have this flag. The copied nodes must take it from the destination.
        copy.SetStoreDefaults(true);
        root.AssignTo(copy);
        const TTreeFilerNode *c = &copy;
        int levels = 0;
        // The copy is walked in a loop, since a recursive check would itself go 100000 calls deep.
        while (c->NodeCount() == 1) {
            const TTreeFilerNode *child = c->GetNodeByIndex(0);
            if (child->Parent() != c || !child->StoreDefaults() || child->AsInteger() != levels)
                QFAIL(qPrintable(QStringLiteral("level %1").arg(levels)));
            c = child;
            ++levels;
        }
        // The walk ends at the first node without exactly one child, so a chain that was cut short
        // gives a smaller number here.
        QCOMPARE(levels, 100000);
        QCOMPARE(c->NodeCount(), 0);
    }

    void copyAndAssign()
    {
        TTreeFilerNode source;
        source.SetName(QStringLiteral("src"));
        source.SetAsString(QStringLiteral("sv"));
        source.SetComment(QStringLiteral("sc"));
        source.AddChild(QStringLiteral("A"))->WriteInteger(QStringLiteral("X"), 1);
        source.AddChild(QStringLiteral("B"));

        TTreeFilerNode dest;
        dest.SetName(QStringLiteral("dst"));
        dest.SetAsString(QStringLiteral("dv"));
        dest.AddChild(QStringLiteral("Old"));
        dest.SetStoreDefaults(true);
        // CopyTo replaces the children and nothing else: "Old" goes, A and B arrive, and the name
        // and value of dest stay.
        source.CopyTo(dest);
        QCOMPARE(dest.Name(), QStringLiteral("dst"));
        QCOMPARE(dest.AsString(), QStringLiteral("dv"));
        QCOMPARE(dest.NodeCount(), 2);
        QCOMPARE(dest.GetNodeByIndex(0)->ReadInteger(QStringLiteral("X"), 0), 1);
        // The new children follow the destination's flag, although the source never had it set.
        QVERIFY(dest.GetNodeByIndex(0)->StoreDefaults());

        // AssignTo also takes over name, value and comment. The destination keeps its
        // StoreDefaults flag, and its two children are replaced, so the count stays at 2.
        source.AssignTo(dest);
        QCOMPARE(dest.Name(), QStringLiteral("src"));
        QCOMPARE(dest.AsString(), QStringLiteral("sv"));
        QCOMPARE(dest.Comment(), QStringLiteral("sc"));
        QVERIFY(dest.StoreDefaults());
        QCOMPARE(dest.NodeCount(), 2);
        // A deep copy: changing the source leaves the copy alone.
        source.GetNodeByIndex(0)->WriteInteger(QStringLiteral("X"), 2);
        QCOMPARE(dest.GetNodeByIndex(0)->ReadInteger(QStringLiteral("X"), 0), 1);

        QStringList lines;
        // The overload for a string list writes the tree as XML text, one line per entry, with the
        // element named after the node on the second line.
        source.AssignTo(lines);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[1].startsWith(QStringLiteral("<src")));
    }

    void extractRemoveReplace()
    {
        TTreeFilerNode root;
        TTreeFilerNode *a = root.AddChild(QStringLiteral("A"));
        root.AddChild(QStringLiteral("B"));
        // Extract hands the node to the caller without copying it: the address is the same and the
        // parent is cleared. From here on the unique_ptr owns it, and a stays valid only as long
        // as owned does.
        std::unique_ptr<TTreeFilerNode> owned = a->Extract();
        QCOMPARE(owned.get(), a);
        QVERIFY(!a->Parent());
        QCOMPARE(root.NodeCount(), 1);
        // B moved to index 0 when A was taken out. Remove detaches a child from its parent and the
        // tree no longer holds it.
        root.GetNodeByIndex(0)->Remove();
        QCOMPARE(root.NodeCount(), 0);
        root.Remove(); // a root stays

        TTreeFilerNode *target = root.AddChild(QStringLiteral("Target"));
        target->AddChild(QStringLiteral("Gone"));
        TTreeFilerNode *other = root.AddChild(QStringLiteral("Other"));
        other->SetAsString(QStringLiteral("v"));
        other->SetComment(QStringLiteral("c"));
        other->AddChild(QStringLiteral("Kid"));
        // Replace moves the content of other into target, removes other from the tree and sets the
        // caller's pointer to null. target keeps its address and its place, so pointers to it stay
        // valid.
        target->Replace(other);
        QVERIFY(!other);
        QCOMPARE(root.NodeCount(), 1);
        QCOMPARE(target->Name(), QStringLiteral("Other"));
        QCOMPARE(target->AsString(), QStringLiteral("v"));
        QCOMPARE(target->Comment(), QStringLiteral("c"));
        QCOMPARE(target->NodeCount(), 1);
        // The child that was moved over must point to its new parent and not to the node that is
        // gone.
        QCOMPARE(target->GetNodeByIndex(0)->Parent(), target);

        // Replacing a node by one of its own descendants.
        TTreeFilerNode *grand = target->GetNodeByIndex(0)->AddChild(QStringLiteral("Grand"));
        grand->SetAsString(QStringLiteral("g"));
        target->Replace(grand);
        QCOMPARE(target->Name(), QStringLiteral("Grand"));
        QCOMPARE(target->AsString(), QStringLiteral("g"));
        QCOMPARE(target->NodeCount(), 0);

        root.RemoveChilds();
        QCOMPARE(root.NodeCount(), 0);
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(tst_TreeFilerNode)
#include "tst_treefilernode.moc"
