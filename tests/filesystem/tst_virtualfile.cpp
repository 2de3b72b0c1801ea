// The virtual item: its data as given, its name and type rules, copying from any kind of item,
// and its stored form (64-bit sizes, attribute bits, dates, defaults of missing keys).
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvovirtualfile.h"
#include "foundation/ttreefilernode.h"
#include "tests/filesystem/testfilesystem.h"

#include <QTest>

namespace {

// A fixed instant in UTC without milliseconds, so the expected dates do not depend on the time
// zone or clock of the machine.
const QDateTime kDate(QDate(2021, 3, 4), QTime(5, 6, 7), Qt::UTC);

} // namespace

// Each slot builds its own items, so the slots share no state but kDate and can run in any order.
// A slot ending in _data fills a table, and the slot of the same name runs once for each of its
// rows.
class tst_VirtualFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dataAsGiven()
    {
        // ftNone leaves the file type to be worked out from the attributes, as fileType checks.
        const auto item = TZelvoVirtualFile::CreateAs(
            QStringLiteral("d/sub/f.txt"), 42, {waReadOnly}, kDate, QStringLiteral("rw-"), ftNone);
        QCOMPARE(item->GetName(), QStringLiteral("f.txt"));
        QCOMPARE(item->GetVirtualPath(), QStringLiteral("d/sub/f.txt"));
        QCOMPARE(item->GetSize(), 42);
        QCOMPARE(item->GetDate(), kDate);
        QCOMPARE(item->GetAttributes(), TZelvoFileAttributes{waReadOnly});
        QCOMPARE(item->GetSpecAttributes(), QStringLiteral("rw-"));
        QVERIFY(item->IsVirtual());
        QVERIFY(!item->IsFileSystem());
        QVERIFY(item->CanFiler());
        // The test creates no such file on disk: an item made with a path counts as existing.
        QVERIFY(item->GetFileExists());
        // Without a slash the name ends at the last colon.
        QCOMPARE(TZelvoVirtualFile::CreateAs(
                     QStringLiteral("disc:track1"), 0, {}, kDate, QString(), ftNone)
                     ->GetName(),
                 QStringLiteral("track1"));
        // An item without a path never exists.
        QVERIFY(!TZelvoVirtualFile().GetFileExists());
    }

    void fileType_data()
    {
        // Enum values travel as int, so the enum needs no metatype declaration; fileType casts the
        // number back.
        QTest::addColumn<int>("given");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("type");
        QTest::newRow("none, a file") << int(ftNone) << false << int(ftFile);
        QTest::newRow("none, a folder") << int(ftNone) << true << int(ftFolder);
        // The two inputs disagree on purpose: waFolder alone would give ftFolder, so ftLink can
        // only come from the given type.
        QTest::newRow("given overrides the attributes") << int(ftLink) << true << int(ftLink);
    }
    void fileType()
    {
        QFETCH(int, given);
        QFETCH(bool, folder);
        QFETCH(int, type);
        TZelvoFileAttributes attributes;
        if (folder)
            attributes.include(waFolder);
        const auto item = TZelvoVirtualFile::CreateAs(
            QStringLiteral("x"), 0, attributes, kDate, QString(), TZelvoFileType(given));
        QCOMPARE(int(item->GetFileType()), type);
    }

    void storedForm_data()
    {
        // The sizes catch a cut to 32 bits: 2147483648 is one past the largest signed value,
        // 5000000000 would shrink to 705032704 and 4294967297 to 1.
        QTest::addColumn<qint64>("size");
        QTest::newRow("zero") << 0LL;
        QTest::newRow("2 GiB") << 2147483648LL;
        QTest::newRow("5,000,000,000") << 5000000000LL;
        QTest::newRow("beyond 4 GiB by one") << 4294967297LL;
    }
    void storedForm()
    {
        QFETCH(qint64, size);
        // Both the link attribute and the link type are given because neither survives storing;
        // the checks below expect them gone.
        const auto item
            = TZelvoVirtualFile::CreateAs(QStringLiteral("d/f.bin"),
                                          size,
                                          {waReadOnly, waHidden, waSystem, waArchive, waLink},
                                          kDate,
                                          QStringLiteral("r-x"),
                                          ftLink);
        TTreeFilerNode node;
        item->WriteToFiler(node);
        QCOMPARE(node.ReadString(QStringLiteral("ClassName"), QString()),
                 QStringLiteral("TZelvoVirtualFile"));
        // 0x27 is read-only 0x01, hidden 0x02, system 0x04 and archive 0x20 added up.
        QCOMPARE(node.ReadInteger(QStringLiteral("Attr"), 0), 0x27); // no bit for a link

        // Through the XML text, as a settings file holds it.
        QStringList lines;
        QVERIFY(node.SaveToXML(lines));
        TTreeFilerNode loaded;
        QVERIFY(loaded.LoadFromXML(lines));
        // Starts as an empty item, so the path, size and attributes compared below must have come
        // from the loaded node.
        TZelvoVirtualFile read;
        QVERIFY(read.ReadFromFiler(loaded));
        QCOMPARE(read.GetSize(), size);
        QCOMPARE(read.GetVirtualPath(), QStringLiteral("d/f.bin"));
        QCOMPARE(read.GetAttributes(),
                 (TZelvoFileAttributes{waReadOnly, waHidden, waSystem, waArchive}));
        QCOMPARE(read.GetSpecAttributes(), QStringLiteral("r-x"));
        QCOMPARE(read.GetDate(), kDate);
        // With waLink lost as well and no waFolder among the attributes, the type falls back to a
        // plain file, although the item was written as ftLink.
        QCOMPARE(read.GetFileType(), ftFile); // the type is not stored
    }

    void readingMissingKeys()
    {
        TTreeFilerNode node;
        node.WriteString(QStringLiteral("ClassName"), QStringLiteral("TZelvoVirtualFile"));
        // The reader has to accept this form of the size too, besides the one that WriteToFiler
        // produces for large values.
        node.WriteInteger(QStringLiteral("Size"), 7); // as a 32-bit value
        TZelvoVirtualFile read;
        // Set before reading, because this text is the one value that a missing key must leave
        // alone; a reader that reset it would fail below.
        read.SetSpecAttributes(QStringLiteral("kept"));
        // The window is a second wider at both ends, so a date cut to whole seconds still falls
        // inside.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        QVERIFY(read.ReadFromFiler(node));
        QCOMPARE(read.GetSize(), 7);
        QVERIFY(read.GetVirtualPath().isEmpty());
        QVERIFY(read.GetAttributes().isEmpty());
        QCOMPARE(read.GetSpecAttributes(), QStringLiteral("kept"));
        // A missing date reads as now.
        QVERIFY(read.GetDate() >= before);
        QVERIFY(read.GetDate() <= QDateTime::currentDateTime().addSecs(1));
    }

    void assignFromAnyItem()
    {
        // A non-virtual item as the source shows that Assign works from another kind of item and
        // not just from its own class.
        const auto disk
            = TTestFile::Make(QStringLiteral("/data/photo.jpg"), 1234, kDate, {waHidden});
        TZelvoVirtualFile copy;
        copy.Assign(*disk);
        QCOMPARE(copy.GetSize(), 1234);
        QCOMPARE(copy.GetDate(), kDate);
        QCOMPARE(copy.GetAttributes(), TZelvoFileAttributes{waHidden});
        // Make is given no such text here. The expected one has four places, with H for the hidden
        // attribute and an underscore in each of the others.
        QCOMPARE(copy.GetSpecAttributes(), QStringLiteral("_H__"));
        QVERIFY(copy.GetVirtualPath().isEmpty()); // a disk item has no virtual path
        QCOMPARE(copy.GetFileType(), ftFile);

        const auto virtualItem = TZelvoVirtualFile::CreateAs(
            QStringLiteral("v/w"), 5, {waFolder}, kDate, QStringLiteral("s"), ftNone);
        // The clone is held through the base class, so the class name checked next shows that the
        // copy is still a virtual item and was not reduced to its base.
        const std::unique_ptr<TZelvoFile> clone = virtualItem->Clone();
        QCOMPARE(clone->ClassName(), QStringLiteral("TZelvoVirtualFile"));
        QCOMPARE(clone->GetVirtualPath(), QStringLiteral("v/w"));
        QCOMPARE(clone->GetSize(), 5);
        // ftNone was given at creation, so the folder type follows from waFolder, which the clone
        // must therefore carry too.
        QCOMPARE(clone->GetFileType(), ftFolder);
        QCOMPARE(clone->GetSpecAttributes(), QStringLiteral("s"));
    }

    void renamingNeedsAParentFolder()
    {
        // A bare virtual item has no parent folder to rename it through.
        auto item = TZelvoVirtualFile::CreateAs(
            QStringLiteral("d/f.txt"), 0, {}, kDate, QString(), ftNone);
        QVERIFY(!item->CanSetName());
        // A refused rename must report false and also leave the path as it was, which the next
        // check confirms.
        QVERIFY(!item->SetName(QStringLiteral("g.txt")));
        QCOMPARE(item->GetVirtualPath(), QStringLiteral("d/f.txt"));
    }

    void windowsAttributeBits_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("attributes");
        QTest::newRow("read-only") << 0x1 << int(TZelvoFileAttributes{waReadOnly}.bits());
        QTest::newRow("hidden system")
            << 0x6 << int(TZelvoFileAttributes{waHidden, waSystem}.bits());
        QTest::newRow("folder archive")
            << 0x30 << int(TZelvoFileAttributes{waFolder, waArchive}.bits());
        // Other bits (compressed 0x800, reparse point 0x400) are dropped.
        QTest::newRow("foreign bits") << 0xC01 << int(TZelvoFileAttributes{waReadOnly}.bits());
    }
    void windowsAttributeBits()
    {
        QFETCH(int, bits);
        QFETCH(int, attributes);
        const TZelvoFileAttributes set = FileAttributesFromWindows(quint32(bits));
        QCOMPARE(int(set.bits()), attributes);
        // The mask 0x37 joins the five known bits 0x01, 0x02, 0x04, 0x10 and 0x20. For the foreign
        // bits row, 0xC01 & 0x37 is 0x01, so only read-only comes back.
        QCOMPARE(int(FileAttributesToWindows(set)), bits & 0x37);
        // A link has no bit in this form, so a set holding nothing else turns into zero. This is
        // why storedForm loses the attribute.
        QCOMPARE(FileAttributesToWindows({waLink}), 0u);
    }
};

QTEST_GUILESS_MAIN(tst_VirtualFile)
#include "tst_virtualfile.moc"
