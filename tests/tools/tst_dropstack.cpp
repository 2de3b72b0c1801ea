// The drop stack: what a drop keeps (every format, copied), what dragging out offers and when an
// entry goes, removal by button and key, and the height kept over closing and reopening.
#include "controls/taerobutton.h"
#include "filesystem/diskfilesmodule.h"
#include "foundation/dpiscaling.h"
#include "foundation/ttreefilernode.h"
#include "operations/tzelvooperationhandler.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/zelvopanelthreads.h"
#include "tests/common/temptree.h"
#include "tools/tzelvodropstack.h"

#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

class tst_DropStack : public QObject
{
    Q_OBJECT

    TempTree fTree;

    static std::unique_ptr<QMimeData> filesData(const QStringList &paths)
    {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls << QUrl::fromLocalFile(path);
        data->setUrls(urls);
        data->setData(QStringLiteral("application/x-zelvo-test"), QByteArray("\x00\x01raw", 5));
        return data;
    }
    // The list's own handler of a drop from another program (the drag itself needs a display).
    struct TDroppable : TZelvoDropStackList
    {
        using TZelvoDropStackList::dropEvent;
    };
    static void drop(TDroppable *target, const QMimeData *data)
    {
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        target->dropEvent(&event);
        QVERIFY(event.isAccepted());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        InitializeDiskFiles();
    }
    void cleanupTestCase()
    {
        FreeGlobalOperationHandler();
        FreeZelvoListWorkers();
        FinalizeDiskFiles();
    }

    // A drop of two files keeps every format byte for byte, whatever the source does later;
    // the entry names the first file and the count; dragging out offers the same bytes.
    void dropKeepsACopyOfEveryFormat()
    {
        const QString a = fTree.file(QStringLiteral("a.txt"), "a");
        const QString b = fTree.file(QStringLiteral("b.txt"), "b");
        TDroppable list;
        list.show();
        std::unique_ptr<QMimeData> data = filesData({a, b});
        const QMap<QString, QByteArray> before = [&] {
            QMap<QString, QByteArray> formats;
            for (const QString &format : data->formats())
                formats.insert(format, data->data(format));
            return formats;
        }();
        drop(&list, data.get());
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.EntryCount(0), 2);
        QVERIFY(list.item(0)->text().startsWith(QStringLiteral("a.txt")));
        data->setData(QStringLiteral("application/x-zelvo-test"), "changed");
        data->setUrls({});

        const std::unique_ptr<QMimeData> out(list.EntryData(0));
        QCOMPARE(out->formats().size(), before.size());
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(out->data(it.key()), it.value());

        std::unique_ptr<QMimeData> text = std::make_unique<QMimeData>();
        text->setText(QStringLiteral("first line\nsecond"));
        drop(&list, text.get());
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.item(1)->text(), QStringLiteral("first line"));
        const std::unique_ptr<QMimeData> textOut(list.EntryData(1));
        QCOMPARE(textOut->text(), QStringLiteral("first line\nsecond"));

        // A source that answers its formats with nothing is not taken.
        QMimeData empty;
        empty.setData(QStringLiteral("text/plain"), QByteArray());
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &empty, Qt::LeftButton, Qt::NoModifier);
        list.dropEvent(&event);
        QVERIFY(!event.isAccepted());
        QCOMPARE(list.count(), 2);
    }

    // Only an entry dragged out with the right button, and taken by a target, goes.
    void dragOutRemoval_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("removed");
        QTest::newRow("right, copied") << int(Qt::RightButton) << int(Qt::CopyAction) << true;
        QTest::newRow("right, moved") << int(Qt::RightButton) << int(Qt::MoveAction) << true;
        QTest::newRow("right, refused") << int(Qt::RightButton) << int(Qt::IgnoreAction) << false;
        QTest::newRow("left, copied") << int(Qt::LeftButton) << int(Qt::CopyAction) << false;
        QTest::newRow("left, moved") << int(Qt::LeftButton) << int(Qt::MoveAction) << false;
    }
    void dragOutRemoval()
    {
        QFETCH(int, button);
        QFETCH(int, action);
        QFETCH(bool, removed);
        TZelvoDropStackList list;
        for (const char *name : {"x.txt", "y.txt"})
            list.AddData(filesData({fTree.file(QString::fromLatin1(name), "x")}).get());
        list.FinishDrag(0, Qt::MouseButton(button), Qt::DropAction(action));
        QCOMPARE(list.count(), removed ? 1 : 2);
        QVERIFY(list.item(list.count() - 1)->text().startsWith(QStringLiteral("y.txt")));
    }

    // Remove with nothing selected changes nothing; with a selection it takes exactly those, as
    // the Delete key does; Clear all empties the list.
    void removeAndClear()
    {
        TZelvoDropStackFrame frame;
        frame.show();
        TZelvoDropStackList *list = frame.VirtualDropStack1();
        for (const char *name : {"1.txt", "2.txt", "3.txt", "4.txt"})
            list->AddData(filesData({fTree.file(QString::fromLatin1(name), "x")}).get());
        list->clearSelection();
        list->RemoveSelected();
        QCOMPARE(list->count(), 4);

        list->item(1)->setSelected(true);
        list->item(3)->setSelected(true);
        list->RemoveSelected();
        QCOMPARE(list->count(), 2);
        QVERIFY(list->item(0)->text().startsWith(QStringLiteral("1.txt")));
        QVERIFY(list->item(1)->text().startsWith(QStringLiteral("3.txt")));

        list->item(0)->setSelected(true);
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(list->count(), 1);

        Q_EMIT frame.BtnClearAll()->OnClick(frame.BtnClearAll());
        QCOMPARE(list->count(), 0);
    }

    // In a panel: docked below the list; the height comes back when the tool opens again.
    void heightKept()
    {
        TZelvoPanel panel;
        panel.resize(700, 500);
        panel.Initialize(true, false);
        panel.show();
        auto *tool = panel.Tools().OpenToolFrame<TZelvoDropStack>(false);
        QVERIFY(tool && tool->Frame());
        QCOMPARE(tool->GetPlacement(), tfpBottom);
        QCOMPARE(tool->Frame()->height(), ScaleForDpi(TZelvoDropStackFrame::DefaultHeight));
        tool->Frame()->resize(tool->Frame()->width(), 151);
        tool->CloseFrame(false);
        QTRY_VERIFY(!panel.Tools().LocateToolFrame<TZelvoDropStack>());
        tool = panel.Tools().OpenToolFrame<TZelvoDropStack>(false);
        QVERIFY(tool);
        QCOMPARE(tool->Frame()->height(), 151);
    }
};

QTEST_MAIN(tst_DropStack)
#include "tst_dropstack.moc"
