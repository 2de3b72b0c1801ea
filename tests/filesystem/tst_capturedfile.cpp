// The captured item: rebuilt from its stored node only when first needed, saved unchanged while
// it has not been, keeping its node when rebuilding fails, copied with its item or its node, and
// the cached reading of collections built on it.
#include "filesystem/tzelvocaptureditem.h"
#include "filesystem/tzelvofilecollection.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/ttreefilernode.h"
#include "tests/filesystem/testfilesystem.h"

#include <QTest>

namespace {

// A test item that counts how often it is read from a node and freed.
class TCountingFile : public TTestFile
{
    ZELVO_FILE_CLASS(TCountingFile)

public:
    static std::unique_ptr<TCountingFile> Make(const QString &path, qint64 size)
    {
        auto item = std::make_unique<TCountingFile>();
        item->SetPath(path);
        item->SetSize(size);
        return item;
    }
    ~TCountingFile() override { ++Freed(); }
    bool ReadFromFiler(TTreeFilerNode &filer) override
    {
        ++Reads();
        return TTestFile::ReadFromFiler(filer);
    }
    static int &Reads()
    {
        static int count = 0;
        return count;
    }
    static int &Freed()
    {
        static int count = 0;
        return count;
    }
};

QStringList xmlOf(const TTreeFilerNode &node)
{
    QStringList lines;
    node.SaveToXML(lines);
    return lines;
}

// The node a TCountingFile stores itself in.
std::unique_ptr<TTreeFilerNode> nodeOf(const QString &path, qint64 size)
{
    auto node = std::make_unique<TTreeFilerNode>();
    TCountingFile::Make(path, size)->WriteToFiler(*node);
    return node;
}

} // namespace

class tst_CapturedFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        TCountingFile::Reads() = 0;
        TCountingFile::Freed() = 0;
    }

    void restoredOnFirstUse()
    {
        TRegisteredClasses classes;
        classes.file(ZelvoFileClass<TCountingFile>());
        const auto node = nodeOf(QStringLiteral("/data/x.txt"), 5);
        const auto captured = TZelvoCapturedItem::CreateAs(*node);
        QVERIFY(captured->HasCapturedData());
        QCOMPARE(TCountingFile::Reads(), 0);

        QCOMPARE(captured->GetName(), QStringLiteral("x.txt"));
        QCOMPARE(TCountingFile::Reads(), 1);
        QVERIFY(!captured->HasCapturedData()); // the node went with the rebuilding
        QCOMPARE(captured->GetSize(), 5);
        QVERIFY(captured->IsFileSystem());
        QCOMPARE(captured->GetFileSystemPath(), QStringLiteral("/data/x.txt"));
        QCOMPARE(captured->ZelvoPath(), QStringLiteral("/data/x.txt"));
        QCOMPARE(captured->GetCapturedItem()->ClassName(), QStringLiteral("TCountingFile"));
        QCOMPARE(TCountingFile::Reads(), 1);

        // Saved after rebuilding, the item writes itself under "Captured".
        TTreeFilerNode out;
        captured->WriteToFiler(out);
        QCOMPARE(out.ReadString(QStringLiteral("ClassName"), QString()),
                 QStringLiteral("TZelvoCapturedItem"));
        QCOMPARE(out.GetNodeByName(QStringLiteral("Captured"))
                     ->ReadWideString(QStringLiteral("Path"), QString()),
                 QStringLiteral("/data/x.txt"));
    }

    void savedUnchangedUntilUsed()
    {
        TRegisteredClasses classes;
        classes.file(ZelvoFileClass<TCountingFile>());
        const auto node = nodeOf(QStringLiteral("/data/y.txt"), 9);
        node->WriteString(QStringLiteral("Unknown"), QStringLiteral("a key the class never reads"));
        const auto captured = TZelvoCapturedItem::CreateAs(*node);
        TTreeFilerNode out;
        captured->WriteToFiler(out);
        QCOMPARE(TCountingFile::Reads(), 0); // nothing was rebuilt for saving

        TTreeFilerNode expected;
        expected.WriteString(QStringLiteral("ClassName"), QStringLiteral("TZelvoCapturedItem"));
        TTreeFilerNode *child = expected.GetNodeByName(QStringLiteral("Captured"));
        node->AssignTo(*child);
        child->SetName(QStringLiteral("Captured"));
        QCOMPARE(xmlOf(out), xmlOf(expected));

        // Read back, it is captured again and rebuilds from the same node.
        TZelvoCapturedItem again;
        QVERIFY(again.ReadFromFiler(out));
        QVERIFY(again.HasCapturedData());
        QCOMPARE(again.GetName(), QStringLiteral("y.txt"));
    }

    void failedRestoreKeepsTheNode()
    {
        const auto node = nodeOf(QStringLiteral("/gone/z.txt"), 3);
        const auto captured = TZelvoCapturedItem::CreateAs(*node);
        // The class is not registered: every question gets the empty answer.
        QVERIFY(captured->GetName().isEmpty());
        QVERIFY(captured->RestoreFailed());
        QVERIFY(!captured->GetCapturedItem());
        QCOMPARE(captured->GetSize(), 0);
        QVERIFY(!captured->GetDate().isValid());
        QCOMPARE(captured->GetFileType(), ftFile);
        QVERIFY(captured->GetFileSystemPath().isEmpty());
        QVERIFY(captured->GetAttributes().isEmpty());
        QVERIFY(!captured->GetFileExists());
        QVERIFY(!captured->HasParent());
        QVERIFY(!captured->GetParent());
        QVERIFY(!captured->IsFolder());
        QVERIFY(!captured->IsBrowsable(false));
        QVERIFY(!captured->IsFileSystem());
        QVERIFY(!captured->IsVirtual());
        QVERIFY(!captured->IsDrive());
        QVERIFY(!captured->SetName(QStringLiteral("w.txt")));
        QVERIFY(!captured->CanSetName());
        QVERIFY(!captured->Update());

        // Saving does not lose it: the node is written back as read.
        QVERIFY(captured->HasCapturedData());
        TTreeFilerNode out;
        captured->WriteToFiler(out);
        QVERIFY(out.GetNodeExists(QStringLiteral("Captured")));
        QCOMPARE(out.GetNodeByName(QStringLiteral("Captured"))
                     ->ReadWideString(QStringLiteral("Path"), QString()),
                 QStringLiteral("/gone/z.txt"));

        // Once the class is back, the saved item restores.
        TRegisteredClasses classes;
        classes.file(ZelvoFileClass<TCountingFile>());
        TZelvoCapturedItem later;
        later.ReadFromFiler(out);
        QCOMPARE(later.GetName(), QStringLiteral("z.txt"));
        QCOMPARE(later.GetSize(), 3);
    }

    void assignCopiesItemOrNode()
    {
        TRegisteredClasses classes;
        classes.file(ZelvoFileClass<TCountingFile>());
        const auto source = TZelvoCapturedItem::CreateAs(*nodeOf(QStringLiteral("/a/b.txt"), 1));
        TZelvoCapturedItem copy;
        copy.Assign(*source);
        // The source was rebuilt and the copy holds a clone of its item.
        QVERIFY(!source->HasCapturedData());
        QVERIFY(copy.GetCapturedItem());
        QVERIFY(copy.GetCapturedItem() != source->GetCapturedItem());
        QCOMPARE(copy.GetName(), QStringLiteral("b.txt"));

        // A source that cannot be rebuilt hands over its node, so a clone saves it too.
        auto lostNode = nodeOf(QStringLiteral("/a/lost.txt"), 1);
        lostNode->WriteString(QStringLiteral("ClassName"), QStringLiteral("TNoSuchClass"));
        const auto lost = TZelvoCapturedItem::CreateAs(*lostNode);
        const std::unique_ptr<TZelvoFile> clone = lost->Clone();
        auto *capturedClone = dynamic_cast<TZelvoCapturedItem *>(clone.get());
        QVERIFY(capturedClone);
        QVERIFY(capturedClone->HasCapturedData());
        QVERIFY(capturedClone->RestoreFailed());
        TTreeFilerNode out;
        capturedClone->WriteToFiler(out);
        QCOMPARE(out.GetNodeByName(QStringLiteral("Captured"))
                     ->ReadWideString(QStringLiteral("Path"), QString()),
                 QStringLiteral("/a/lost.txt"));

        // Assigning another kind of item leaves nothing captured.
        copy.Assign(*TTestFile::Make(QStringLiteral("/plain")));
        QVERIFY(!copy.GetCapturedItem());
        QVERIFY(!copy.HasCapturedData());
    }

    void wrappedItemOwnership()
    {
        auto *first = TCountingFile::Make(QStringLiteral("/1"), 1).release();
        auto captured = TZelvoCapturedItem::CreateAs(first, true);
        QCOMPARE(captured->GetCapturedItem(), first);
        auto *second = TCountingFile::Make(QStringLiteral("/2"), 2).release();
        captured->SetCapturedItem(second);
        QCOMPARE(TCountingFile::Freed(), 1); // the one it replaced
        captured->SetCapturedItem(second);
        QCOMPARE(TCountingFile::Freed(), 1);
        QCOMPARE(captured->ZelvoPath(), QStringLiteral("/2"));

        // Without taking it over, the item is cloned.
        const auto kept = TCountingFile::Make(QStringLiteral("/3"), 3);
        const auto cloned = TZelvoCapturedItem::CreateAs(kept.get(), false);
        QVERIFY(cloned->GetCapturedItem() != kept.get());
        QCOMPARE(cloned->GetName(), QStringLiteral("3"));
        captured.reset();
        QCOMPARE(TCountingFile::Freed(), 2);
    }

    void collectionReadWithCachedItems()
    {
        TRegisteredClasses classes;
        classes.file(ZelvoFileClass<TCountingFile>()).file(ZelvoFileClass<TZelvoCapturedItem>());
        TZelvoFileCollection written;
        written.AddFile(TCountingFile::Make(QStringLiteral("/r/one.txt"), 1).release());
        written.AddFile(TCountingFile::Make(QStringLiteral("/r/sub/two.txt"), 2).release(),
                        QStringLiteral("sub"));
        TTreeFilerNode stored;
        written.WriteToFiler(stored);

        // Reading touches no item; each is rebuilt when it is asked.
        TZelvoFileCollection cached;
        cached.ReadFromFiler(stored, true);
        QCOMPARE(cached.Count(), 2);
        QCOMPARE(TCountingFile::Reads(), 0);
        QCOMPARE(cached.GetFiles(1)->ClassName(), QStringLiteral("TZelvoCapturedItem"));
        QCOMPARE(cached.GetRelativeFolder(1), QStringLiteral("sub"));
        QCOMPARE(cached.GetFiles(1)->GetName(), QStringLiteral("two.txt"));
        QCOMPARE(TCountingFile::Reads(), 1);

        // Saved and read again with cached items, they are not wrapped twice.
        TTreeFilerNode resaved;
        cached.WriteToFiler(resaved);
        TZelvoFileCollection again;
        again.ReadFromFiler(resaved, true);
        QCOMPARE(again.Count(), 2);
        TTreeFilerNode third;
        again.WriteToFiler(third);
        TTreeFilerNode *first = third.GetNodes(QStringLiteral("Files"), 0);
        QCOMPARE(first->ReadString(QStringLiteral("ClassName"), QString()),
                 QStringLiteral("TZelvoCapturedItem"));
        QCOMPARE(first->GetNodeByName(QStringLiteral("Captured"))
                     ->ReadString(QStringLiteral("ClassName"), QString()),
                 QStringLiteral("TCountingFile"));
        QCOMPARE(NamesOf(again), (QStringList{"one.txt", "two.txt"}));

        // Read without cache, the saved captured items come back as captured items.
        TZelvoFileCollection plain;
        plain.ReadFromFiler(resaved, false);
        QCOMPARE(NamesOf(plain), (QStringList{"one.txt", "two.txt"}));
    }
};

QTEST_GUILESS_MAIN(tst_CapturedFile)
#include "tst_capturedfile.moc"
