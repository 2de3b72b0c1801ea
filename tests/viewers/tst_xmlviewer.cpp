// The XML viewer: which files it offers, the labels and detail lines of its tree, rows made only
// where the user expands, a broken or vanished file, and a large file read behind a box with
// Cancel; with a picture of a selected node's details kept for a look.
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "tests/common/temptree.h"
#include "viewers/itemfetch.h"
#include "viewers/txmlfileviewer.h"
#include "viewers/txmlviewerframe.h"
#include "viewers/tzelvoviewers.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

#include <memory>

namespace {

// The caller owns the item; the tests build it anew from a path each time.
std::unique_ptr<TZelvoFile> diskItem(const QString &path)
{
    return std::unique_ptr<TZelvoFile>(DiskFileFromPath(path, false, true));
}

// Takes the way a file manager would, from item and folder through the viewer's factory, and
// returns null when one of the two cannot be made. Used where the reading in CreateViewFrame()
// itself is under test; other tests load a frame directly.
std::unique_ptr<TZelvoViewer> makeViewer(const QString &path)
{
    const auto item = diskItem(path);
    TZelvoFolderPtr folder(GlobalFolders().CreateFolder(
        DiskFileFromPath(QFileInfo(path).absolutePath(), true, true), true, true));
    if (!item || !folder)
        return nullptr;
    return std::unique_ptr<TZelvoViewer>(
        ZelvoViewerClass<TXMLFileViewer>().Create(folder.get(), item.get()));
}

QString label(const QModelIndex &index)
{
    return index.data().toString();
}

} // namespace

// Two ways lead to the tree. Tests of labels, details and rows call LoadFile() on a
// TXMLViewerFrame of their own, while those of a vanished or large file go through a viewer's
// CreateViewFrame(), which may also return no frame at all.
class tst_XMLViewer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The language is loaded first, so that the expected texts can be taken from the same table as
    // the shown ones and no wording is fixed in the tests.
    void initTestCase()
    {
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fSettings.path()));
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
    }
    void cleanupTestCase() { FinalizeDiskFiles(); }

    // The limit itself is still accepted: kMaxSize is offered, one byte more is not.
    void offers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("expected");
        QTest::newRow("xml") << "a.xml" << qint64(10) << true;
        QTest::newRow("upper case") << "a.XML" << qint64(10) << true;
        QTest::newRow("other extension") << "a.xsl" << qint64(10) << false;
        QTest::newRow("at the limit") << "big.xml" << TXMLFileViewer::kMaxSize << true;
        QTest::newRow("above the limit") << "huge.xml" << TXMLFileViewer::kMaxSize + 1 << false;
    }
    void offers()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(bool, expected);
        TempTree tree;
        const QString path = tree.file(name, "<r/>");
        // Growing the 4 bytes of "<r/>" to 10 appends six zero bytes, which is no valid XML, and
        // yet the file is expected to be offered. Name and size decide, not the content.
        QVERIFY(QFile::resize(path, size)); // sparse
        const auto item = diskItem(path);
        QCOMPARE(TXMLFileViewer::CanView(item.get(), kViewFilter).Contains(vcFrame), expected);
        // Holds for every row: the viewer offers a frame but never a form of its own.
        QCOMPARE(TXMLFileViewer::CanView(item.get(), kViewFilter).Contains(vcViewForm), false);
    }

    // One small document covers the cases: a comment, a value list, plain attributes, and text in
    // an element with an upper-case name.
    void labelsAndDetails()
    {
        TempTree tree;
        const QString path = tree.file(QStringLiteral("a.xml"),
                                       "<r Comment=\"top\"><a Value=\"1;2;3\"/>"
                                       "<b x=\"1\" y=\"two\"/><NODE>t</NODE></r>");
        TXMLViewerFrame frame;
        frame.LoadFile(path);
        // The title has only the file's name, not its folder.
        QCOMPARE(frame.windowTitle(), GetLangText(40542) + QStringLiteral(" - [a.xml]"));
        TXMLNodeModel *model = frame.Model();
        const QModelIndex top = model->index(0, 0);
        QCOMPARE(label(top), QStringLiteral("r"));
        QVERIFY(frame.NodeTreeView->isExpanded(top));
        QCOMPARE(model->rowCount(top), 3);
        // A Value attribute follows the name, its semicolons shown as commas. Without value or
        // text the name stands alone, as for b. Text counts as the value too, and the all-capital
        // NODE is shown as Node, while lower-case names stay as they are.
        QCOMPARE(label(model->index(0, 0, top)), QStringLiteral("a = 1, 2, 3"));
        QCOMPARE(label(model->index(1, 0, top)), QStringLiteral("b"));
        QCOMPARE(label(model->index(2, 0, top)), QStringLiteral("Node = t"));

        const QString name = GetLangText(40539), comment = GetLangText(40540),
                      value = GetLangText(40541);
        // The top node is selected on loading.
        QCOMPARE(frame.Memo1->toPlainText(),
                 name + "=\"r\"\n" + comment + "=\"top\"\n\nAttributes\nComment = top");
        frame.NodeTreeView->setCurrentIndex(model->index(0, 0, top));
        // "1;2;3" is split into three lines numbered from 0, while the attribute list keeps the
        // raw text. The comment line is there even when it is empty.
        QCOMPARE(frame.Memo1->toPlainText(),
                 name + "=\"a\"\n" + comment + "=\"\"\n" + value + "[0] = \"1\"\n" + value
                     + "[1] = \"2\"\n" + value + "[2] = \"3\"\n\nAttributes\nValue = 1;2;3");
        frame.NodeTreeView->setCurrentIndex(model->index(1, 0, top));
        QCOMPARE(frame.Memo1->toPlainText(),
                 name + "=\"b\"\n" + comment + "=\"\"\n\nAttributes\nx = 1\ny = two");
        // Folder picture for a node with children, file picture for a leaf.
        QVERIFY(top.data(Qt::DecorationRole).value<QIcon>().cacheKey()
                != model->index(0, 0, top).data(Qt::DecorationRole).value<QIcon>().cacheKey());
    }

    // Walks down the first child of each level and counts the rows the model has made so far,
    // which shows that expanding one node costs only its own children.
    void rowsOnlyAlongExpandedPath()
    {
        // 12 levels; every element has three children, each of which has children of its own.
        std::function<QByteArray(int)> level = [&](int depth) -> QByteArray {
            if (depth == 12)
                return "<leaf/>";
            // The deeper element is written first, so row 0 always leads on down. The two s
            // elements beside it each hold a t, so that they have something to expand.
            const QByteArray inner = level(depth + 1);
            return "<n" + QByteArray::number(depth) + ">" + inner + "<s><t/></s><s><t/></s></n"
                   + QByteArray::number(depth) + ">";
        };
        TempTree tree;
        TXMLViewerFrame frame;
        frame.LoadFile(tree.file(QStringLiteral("deep.xml"), level(0)));
        TXMLNodeModel *model = frame.Model();
        QModelIndex at = model->index(0, 0);
        // The top row and its three children: loading expands the top node.
        QCOMPARE(model->CreatedRows(), 1 + 3);
        // Each step adds three rows: 1 + 3 * 2 = 7 at depth 1 and 1 + 3 * 12 = 37 at depth 11. The
        // whole document has 61 elements; the 24 t elements are never made.
        for (int depth = 1; depth < 12; ++depth) {
            at = model->index(0, 0, at);
            QCOMPARE(label(at), QStringLiteral("n%1").arg(depth));
            frame.NodeTreeView->expand(at);
            QCOMPARE(model->CreatedRows(), 1 + 3 * (depth + 1));
            // The siblings beside the path stay unmade.
            const QModelIndex sibling = model->index(1, 0, at.parent());
            // The model knows of children it has not made, so the view can offer to expand the
            // node without any row for them.
            QVERIFY(model->hasChildren(sibling));
            QCOMPARE(model->rowCount(sibling), 0);
        }
        // The last expansion was that of n11, whose first child ends the nesting.
        QCOMPARE(label(model->index(0, 0, at)), QStringLiteral("leaf"));
    }

    void brokenOrVanishedFile()
    {
        TempTree tree;
        TXMLViewerFrame frame;
        frame.LoadFile(tree.file(QStringLiteral("bad.xml"), "<r>\n<a>\n</r>\n"));
        QCOMPARE(frame.Model()->rowCount(), 0);
        QVERIFY2(frame.Memo1->toPlainText().contains(QStringLiteral("line 3, column")),
                 qPrintable(frame.Memo1->toPlainText()));

        const QString path = tree.file(QStringLiteral("gone.xml"), "<r/>");
        const auto viewer = makeViewer(path);
        QVERIFY(viewer);
        // Removed only after the viewer was made, so the failure comes while reading in
        // CreateViewFrame(). A frame is still expected, with the path in its message; null is kept
        // for a cancelled read.
        QVERIFY(QFile::remove(path));
        std::unique_ptr<QWidget> made(viewer->CreateViewFrame(nullptr));
        auto *shown = qobject_cast<TXMLViewerFrame *>(made.get());
        QVERIFY(shown);
        QCOMPARE(shown->Model()->rowCount(), 0);
        QVERIFY(shown->Memo1->toPlainText().contains(path));
    }

    // 80 MB: the box with Cancel shows while the worker reads, the main thread keeps handling
    // events meanwhile, and Cancel shows nothing.
    void largeFileCancelled()
    {
        TempTree tree;
        const QString path = tree.path(QStringLiteral("large.xml"));
        {
            // The block closes the file, so that everything is written before the viewer reads it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // One line has 56 bytes and a chunk 16384 lines, thus 917504 bytes; the loop passes 80
            // MB with the 92nd chunk.
            const QByteArray chunk
                = QByteArray("<item Name=\"entry\" a=\"1\" b=\"2\">text of the entry</item>\n")
                      .repeated(16384);
            file.write("<root>\n");
            while (file.size() < 80 * 1024 * 1024)
                QCOMPARE(file.write(chunk), chunk.size());
            file.write("</root>\n");
        }
        const auto viewer = makeViewer(path);
        QVERIFY(viewer);

        bool queuedRanDuringRead = false;
        // Queued before the read, so it runs only if CreateViewFrame() handles events itself. Run
        // at any time without a transfer under way, it would leave the flag false.
        QMetaObject::invokeMethod(
            this, [&] { queuedRanDuringRead = PendingItemTransfers() > 0; }, Qt::QueuedConnection);
        bool boxSeen = false;
        QTimer watcher;
        // CreateViewFrame() does not return while the box is open, so the box has to be found and
        // cancelled from a timer that fires inside that call.
        connect(&watcher, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            // Only the visible transfer box is rejected, not some other dialog, and the timer
            // stops first so that this happens once.
            if (box && box->objectName() == u"ItemTransferBox" && box->isVisible()) {
                boxSeen = true;
                watcher.stop();
                box->reject();
            }
        });
        watcher.start(20);
        std::unique_ptr<QWidget> made(viewer->CreateViewFrame(nullptr));
        watcher.stop();
        QVERIFY(queuedRanDuringRead);
        QVERIFY(boxSeen);
        // Cancel gives no frame at all, unlike a file that could not be read.
        QVERIFY(!made);
        // The cancelled worker stops early and leaves.
        QTRY_COMPARE(PendingItemTransfers(), 0);
    }

    // A selected node's details as a user sees them; the picture is kept in ZELVO_SHOTS_DIR
    // (else the temporary folder).
    void pictureOfDetails()
    {
        TempTree tree;
        TXMLViewerFrame frame;
        frame.LoadFile(
            tree.file(QStringLiteral("p.xml"),
                      "<config Comment=\"Program settings\"><window Value=\"10;20;640;480\" "
                      "state=\"normal\"/><recent><file>a.txt</file><file>b.txt</file>"
                      "</recent></config>"));
        // The first child of the top element, with four numbers in its Value.
        const QModelIndex window = frame.Model()->index(0, 0, frame.Model()->index(0, 0));
        frame.NodeTreeView->setCurrentIndex(window);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        const QImage picture = frame.grab().toImage();
        QString folder = qEnvironmentVariable("ZELVO_SHOTS_DIR");
        if (folder.isEmpty())
            folder = QDir::tempPath();
        QVERIFY(picture.save(QDir(folder).filePath(QStringLiteral("xmlviewer-details.png"))));
        // "10;20;640;480" gives the indices 0 to 3, so the last one shows that the whole list was
        // split.
        QVERIFY(frame.Memo1->toPlainText().contains(QStringLiteral("[3] = \"480\"")));
    }

private:
    // Lives as long as the test object, so the settings folder outlasts every test.
    TempTree fSettings;
};

// With widgets in use this creates a QApplication, which the frames and the modal box need.
QTEST_MAIN(tst_XMLViewer)
#include "tst_xmlviewer.moc"
