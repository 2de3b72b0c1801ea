// The file list's item on real files: replacing its file (refused for another path, what is
// kept and what is reset for the same path), the ghosted mark of hidden and vanished files, the
// shared path text, the column-text cache and a file whose attributes cannot be read; and the
// rename editors over such items, which select the name part and toggle with F2.
#include "panel/tzelvolistitem.h"

#include "filesystem/tzelvodiskfile.h"
#include "panel/teasyexplorermemoeditor.h"
#include "panel/teasyexplorerstringeditor.h"
#include "panel/teasylistview.h"

#include "tests/common/temptree.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <memory>

namespace {

// A disk item that counts how many of its kind were freed.
class TCountedFile : public TZelvoDiskFile
{
public:
    using TZelvoDiskFile::TZelvoDiskFile;
    // The count is shared by all instances and only ever grows here, so a test that compares it
    // first sets it to zero, after its own setup.
    ~TCountedFile() override { ++freed; }

    // Matches the factory parameter of DiskFileFromPath. The raw pointer it returns is owned by
    // the caller, which hands it on in a unique_ptr.
    static TZelvoDiskFile *
    make(TDiskFindRecord &&record, const QString &folder, const QByteArray &rawFolder)
    {
        return new TCountedFile(std::move(record), folder, rawFolder);
    }
    static inline int freed = 0;
};

// Only files made through here are counted; a plain DiskFileFromPath leaves the counter alone. A
// path whose file is gone must still give an object, because the "file gone" rows below depend on
// it.
std::unique_ptr<TZelvoFile> counted(const QString &path)
{
    return DiskFileFromPath(path, &TCountedFile::make);
}

// An item whose attributes nobody supplied: reading them raises.
class TNoAttributes : public TZelvoFile
{
public:
    // Only the name and the path are answered. The two differ, which lets the last test tell which
    // of them the exception carries.
    QString GetName() const override { return QStringLiteral("broken.dat"); }
    QString GetZelvoPath() const override { return QStringLiteral("/nowhere/broken.dat"); }
};

// A list of file items named by their files, renamed with the file list's editors: the
// multi-line one in the icon views, the single-line one elsewhere.
class TFileList : public TEasyListview
{
public:
    // The cast is unchecked, so this list may hold nothing but TZelvoListItem. The column is
    // ignored: every column shows the file's name, and that is the text the rename test expects in
    // the editor.
    QString DoItemGetCaption(const TEasyItem *item, int) const override
    {
        return static_cast<const TZelvoListItem *>(item)->File()->GetName();
    }
    std::unique_ptr<TEasyEditor> DoItemCreateEditor(TEasyItem *, int) override
    {
        // The rename test runs one view from each side of this choice: elsIcon gets the memo
        // editor, elsReport falls through to the string editor.
        if (View() == elsIcon || View() == elsThumbnail || View() == elsTile
            || View() == elsReportDetail)
            return std::make_unique<TEasyExplorerMemoEditor>();
        return std::make_unique<TEasyExplorerStringEditor>();
    }
};

// What the running editor has selected.
QString editorSelection(TEasyListview &list)
{
    // Needs a running edit, since the editor is dereferenced at once. A widget that is not a
    // QLineEdit is taken to be a QPlainTextEdit, so a third kind of editor needs its own branch
    // here.
    QWidget *widget = list.EditManager()->Editor()->Widget();
    if (auto *line = qobject_cast<QLineEdit *>(widget))
        return line->selectedText();
    return qobject_cast<QPlainTextEdit *>(widget)->textCursor().selectedText();
}

} // namespace

class TstZelvoListItem : public QObject
{
    Q_OBJECT

private slots:
    void replaceWithAnotherPathIsRefusedAndFreesTheOffer()
    {
        TempTree tree;
        const QString a = tree.file(QStringLiteral("a.txt"), "a");
        const QString b = tree.file(QStringLiteral("b.txt"), "b");
        TZelvoListItem item(counted(a));
        TZelvoFile *held = item.File();
        // The text and the exists flag are set beforehand so that the checks after the refusal can
        // show that neither was touched.
        item.SetColumnText(0, QStringLiteral("a.txt"));
        item.SetItemExists(true);
        TCountedFile::freed = 0;

        QVERIFY(!item.ReplaceFile(counted(b), 1, false));
        // The offer was moved into the call, so a refusal has to free it. The count is exactly 1
        // because the held file for a.txt must stay alive; the pointer comparison below confirms
        // it is still the same object.
        QCOMPARE(TCountedFile::freed, 1);
        QCOMPARE(item.File(), held);
        QCOMPARE(item.ZelvoPath(), a);
        QCOMPARE(item.GetHash(), a);
        QVERIFY(item.HasColumnText(0));
        QVERIFY(item.ItemExists());
    }

    // The modes decide the exists flag after a swap: 0 clears it, 1 sets it even when the file is
    // gone, and 2 follows the disk, giving true with the file there and false without it.
    void replaceWithTheSamePath_data()
    {
        QTest::addColumn<int>("existsMode");
        QTest::addColumn<bool>("removeFirst");
        QTest::addColumn<bool>("itemExists");
        QTest::newRow("mode 0") << 0 << false << false;
        QTest::newRow("mode 1") << 1 << false << true;
        QTest::newRow("mode 1, file gone") << 1 << true << true;
        QTest::newRow("mode 2, file there") << 2 << false << true;
        QTest::newRow("mode 2, file gone") << 2 << true << false;
    }
    void replaceWithTheSamePath()
    {
        QFETCH(int, existsMode);
        QFETCH(bool, removeFirst);
        QFETCH(bool, itemExists);
        TempTree tree;
        const QString path = tree.file(QStringLiteral("report.final.txt"), "text");
        TZelvoListItem item(counted(path));
        // Starts from the opposite of the expected flag, so a replacement that left the flag alone
        // would fail in every row.
        item.SetItemExists(!itemExists);
        TZelvoFile *old = item.File();
        old->SetFolderSize(1234);
        old->SetIcon(7);
        old->SetIconOverlay(2);
        old->SetIconState(icIconLoaded);
        for (int kind = 0; kind < TZelvoListItem::ColumnTextCount; ++kind)
            item.SetColumnText(kind, QString::number(kind));
        // The removal must come before the fresh file is built below, so that the new object is
        // made from a path that no longer exists.
        if (removeFirst)
            QVERIFY(QFile::remove(path));
        TCountedFile::freed = 0;

        // The plain pointer is taken before the move because fresh is empty afterwards. It stays
        // valid since the item owns the file once the replacement succeeds.
        auto fresh = counted(path);
        TZelvoFile *offered = fresh.get();
        QVERIFY(item.ReplaceFile(std::move(fresh), existsMode, false));
        QCOMPARE(TCountedFile::freed, 1); // the old file
        QCOMPARE(item.File(), offered);
        QCOMPARE(item.ItemExists(), itemExists);
        QCOMPARE(offered->GetFolderSize(), 1234);
        QCOMPARE(offered->IconState(), icIconLoaded);
        QCOMPARE(offered->Icon(), 7);
        QCOMPARE(offered->IconOverlay(), 2);
        for (int kind = 0; kind < TZelvoListItem::ColumnTextCount; ++kind)
            QVERIFY(!item.HasColumnText(kind));
        // The replaced file answers for the ghosted mark from now on.
        item.ZelvoItem();
        // The mark follows the file's own attributes, not the exists flag. In the row "mode 1,
        // file gone" ItemExists is true and the item is ghosted all the same; in "mode 0" the flag
        // is false and the item is not ghosted.
        QCOMPARE(item.Ghosted(), removeFirst);
    }

    void anIconNotLoadedIsNotFrozenIntoTheNewFile()
    {
        TempTree tree;
        const QString path = tree.file(QStringLiteral("x.txt"));
        TZelvoListItem item(counted(path));
        QCOMPARE(item.File()->IconState(), icIconNotLoaded);
        QVERIFY(item.ReplaceFile(counted(path), 1, false));
        QCOMPARE(item.File()->IconState(), icIconNotLoaded);
        // File() is asked again after each replacement because the earlier object has been freed.
        // The loading state has to carry over just as the not loaded one did.
        item.File()->SetIconState(icIconLoading);
        QVERIFY(item.ReplaceFile(counted(path), 1, false));
        QCOMPARE(item.File()->IconState(), icIconLoading);
    }

    void theThumbnailStaysUntilTheFileIsWritten()
    {
        TempTree tree;
        const QString path = tree.file(QStringLiteral("p.png"), "old");
        TZelvoListItem item(counted(path));
        QVERIFY(!item.ThumbInfo());
        item.SetThumbInfo(std::make_unique<TThumbInfo>());
        item.SetThumbRequested(true);
        item.SetColumnText(1, QStringLiteral("3 B"));
        QVERIFY(item.ReplaceFile(counted(path), 1, false));
        QVERIFY(item.ThumbInfo());
        QVERIFY(item.ThumbRequested());
        // The texts are the old file's: they go, the thumbnail kept beside them stays.
        QVERIFY(!item.HasColumnText(1));

        QFile file(path);
        // setFileTime needs an open file, and ReadWrite opens it without truncating as WriteOnly
        // alone would. The content stays the same, so the date is what differs.
        QVERIFY(file.open(QIODevice::ReadWrite));
        // A whole hour is far beyond the resolution of file times, so the change is sure to be
        // seen. The new date is the older one, which means a differing date must drop the
        // thumbnail, not just a later one.
        QVERIFY(file.setFileTime(item.File()->GetDate().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
        file.close();
        QVERIFY(item.ReplaceFile(counted(path), 1, false));
        QVERIFY(!item.ThumbInfo());
        QVERIFY(!item.ThumbRequested());
    }

    void hiddenAndVanishedFilesAreGhosted()
    {
        TempTree tree;
        const QString plain = tree.file(QStringLiteral("plain.txt"));
        const QString hidden = tree.file(QStringLiteral(".profile"));
        const QString gone = tree.file(QStringLiteral("gone.txt"));

        TEasyListview list;
        // The list takes ownership of the items; the plain pointers are good for as long as the
        // list lives.
        auto *plainItem = static_cast<TZelvoListItem *>(
            list.AddItem(std::make_unique<TZelvoListItem>(DiskFileFromPath(plain))));
        auto *hiddenItem = static_cast<TZelvoListItem *>(
            list.AddItem(std::make_unique<TZelvoListItem>(DiskFileFromPath(hidden))));
        auto *goneItem = static_cast<TZelvoListItem *>(
            list.AddItem(std::make_unique<TZelvoListItem>(DiskFileFromPath(gone))));
        for (TZelvoListItem *item : {plainItem, hiddenItem, goneItem})
            QVERIFY(!item->Ghosted());

        // The mark is worked out when ZelvoItem() reads the attributes. Before that even the
        // hidden file counts as not ghosted, as the loop above checks.
        QVERIFY(plainItem->ZelvoItem());
        QVERIFY(hiddenItem->ZelvoItem());
        QVERIFY(!plainItem->Ghosted());
        QVERIFY(hiddenItem->Ghosted());

        // The listing finds the file gone: the fresh item says so, and the list item dims.
        QVERIFY(QFile::remove(gone));
        QVERIFY(goneItem->ReplaceFile(DiskFileFromPath(gone), 2, false));
        QVERIFY(!goneItem->ItemExists());
        goneItem->ZelvoItem();
        QVERIFY(goneItem->Ghosted());
        // And back when it reappears.
        tree.file(QStringLiteral("gone.txt"));
        // Replacing the file is not enough to refresh the mark: ZelvoItem() has to follow, here as
        // in the step where the file vanished.
        QVERIFY(goneItem->ReplaceFile(DiskFileFromPath(gone), 2, false));
        goneItem->ZelvoItem();
        QVERIFY(!goneItem->Ghosted());
    }

    void thePathTextIsSharedNotCopied()
    {
        TempTree tree;
        const QString path = tree.file(QStringLiteral("shared.txt"));
        auto file = DiskFileFromPath(path);
        TZelvoFile *raw = file.get();
        TZelvoListItem item(std::move(file));
        QHash<QString, TZelvoListItem *> index;
        index.insert(item.ZelvoPath(), &item);
        QCOMPARE(item.ZelvoPath(), path);
        // Comparing the texts would also pass for a copy. Equal constData() pointers prove one
        // shared buffer for the file, the item and the hash key; constData() is used because
        // data() on a non-const string could detach it.
        QCOMPARE(item.ZelvoPath().constData(), raw->ZelvoPath().constData());
        QCOMPARE(index.constBegin().key().constData(), item.ZelvoPath().constData());
    }

    void columnTextsAreCachedUntilReset()
    {
        TempTree tree;
        TZelvoListItem item(DiskFileFromPath(tree.file(QStringLiteral("c.txt"))));
        for (int kind = 0; kind < TZelvoListItem::ColumnTextCount; ++kind)
            QVERIFY(!item.HasColumnText(kind));
        // A null text is stored on purpose: whether a column is known must be kept apart from
        // whether its text is empty.
        item.SetColumnText(3, QString());
        item.SetColumnText(1, QStringLiteral("12 kB"));
        QVERIFY(item.HasColumnText(3)); // an empty text counts as known
        QCOMPARE(item.ColumnText(3), QString());
        QCOMPARE(item.ColumnText(1), QStringLiteral("12 kB"));
        QVERIFY(!item.HasColumnText(0));
        // Valid kinds run from 0 to ColumnTextCount - 1. Setting one past the end or -1 must be
        // ignored, and asking for one past the end answers false.
        item.SetColumnText(TZelvoListItem::ColumnTextCount, QStringLiteral("out of range"));
        item.SetColumnText(-1, QStringLiteral("out of range"));
        QVERIFY(!item.HasColumnText(TZelvoListItem::ColumnTextCount));
        item.ResetText();
        QVERIFY(!item.HasColumnText(1));
        QVERIFY(!item.HasColumnText(3));
    }

    void renameEditorsSelectTheNamePartAndToggleWithF2_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("namePart");
        // Two views times five names give ten rows. The words "line" and "memo" only label the
        // rows, as in "memo, photos.2023/".
        const std::pair<int, const char *> views[] = {{elsReport, "line"}, {elsIcon, "memo"}};
        // The name part ends before the last dot, so "a.b.c" gives "a.b". A dot at the very start
        // does not count, and a folder's name is taken whole, dots included.
        const struct
        {
            const char *name;
            bool folder;
            const char *namePart;
        } cases[] = {
            {"a.b.c", false, "a.b"},
            {"report.final.txt", false, "report.final"},
            {".profile", false, ".profile"},
            {"README", false, "README"},
            {"photos.2023", true, "photos.2023"},
        };
        for (const auto &[view, kind] : views) {
            for (const auto &c : cases)
                QTest::addRow("%s, %s%s", kind, c.name, c.folder ? "/" : "")
                    << view << QString::fromLatin1(c.name) << c.folder
                    << QString::fromLatin1(c.namePart);
        }
    }
    void renameEditorsSelectTheNamePartAndToggleWithF2()
    {
        QFETCH(int, view);
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(QString, namePart);
        TempTree tree;
        // A real folder or file is created because the item is built from the path alone, so what
        // it is has to come from the disk.
        const QString path = folder ? tree.folder(name) : tree.file(name);
        TFileList list;
        list.resize(400, 300);
        list.SetView(TEasyListStyle(view));
        TEasyColumn column;
        column.caption = QStringLiteral("Name");
        column.width = 300;
        list.AddColumn(column);
        TEasyItem *item = list.AddItem(std::make_unique<TZelvoListItem>(DiskFileFromPath(path)));
        list.show();
        QApplication::setActiveWindow(&list);
        list.EditManager()->SetEnabled(true);
        QVERIFY(list.EditManager()->BeginEdit(item, 0));
        QWidget *editor = list.EditManager()->Editor()->Widget();
        QCOMPARE(editorSelection(list), namePart);

        QTest::keyClick(editor, Qt::Key_F2);
        QVERIFY(list.EditManager()->Editing()); // F2 is the editor's, it ends nothing
        // F2 switches between the name part and the whole name: "a.b", then "a.b.c", then "a.b"
        // again. For README, .profile and the folder both selections are the same text.
        QCOMPARE(editorSelection(list), name);
        QTest::keyClick(editor, Qt::Key_F2);
        QCOMPARE(editorSelection(list), namePart);
        // Other keys still edit: typing replaces the selected name part.
        QTest::keyClicks(editor, QStringLiteral("z"));
        // The editor pointer is not used after Return, since the edit it belongs to has ended.
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(!list.EditManager()->Editing());
    }

    void unreadableAttributesRaiseTheFileName()
    {
        // The item is built outside the try block: creating it must not read the attributes yet,
        // only ZelvoItem() may raise.
        TZelvoListItem item(std::make_unique<TNoAttributes>());
        try {
            item.ZelvoItem();
            // Reached only when nothing was thrown; it records the failure so that a silent return
            // cannot pass.
            QFAIL("no exception");
        } catch (const EZelvoFileException &error) {
            QCOMPARE(error.message(), QStringLiteral("broken.dat"));
        }
    }
};

// The list and its editors are widgets, so the test needs the application object that QTEST_MAIN
// creates.
QTEST_MAIN(TstZelvoListItem)
#include "tst_zelvolistitem.moc"
