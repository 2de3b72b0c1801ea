// Drag and drop between the two lists of the main window on an X server of the test's own, the
// mouse driven by xdotool: a file dragged from the left list into the right one is copied after
// the operation dialog (answered here), with a progress bar under the right list; dropped onto a
// folder item it goes into that folder; dropped onto a file item, into the shown folder.
#include "mainwindow/tzelvomainform.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvofile.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmainthreadcallqueue.h"
#include "operations/izelvoprogressbar.h"
#include "operations/tzelvofileoperation.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoundo.h"
#include "operations/ui/toperationdialog.h"
#include "operations/ui/tprogressitems.h"
#include "operations/ui/zelvooperationdialogs.h"
#include "operations/zelvoitemoperations.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistview.h"

#include "tests/common/temptree.h"
#include "tests/common/xvfb.h"
#include "tests/mainwindow/operationmodules.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

namespace {

QPoint centreOf(TZelvoListView *list, const QString &name)
{
    for (int i = 0; i < list->ItemCount(); ++i) {
        auto *item = static_cast<TZelvoListItem *>(list->Item(i));
        if (item->File()->GetName() == name) {
            const TEasyItemGeometry geometry = list->ItemGeometry(item);
            return list->viewport()->mapToGlobal(geometry.label.center());
        }
    }
    return {};
}

QPoint besideItems(TZelvoListView *list)
{
    const QRect area = list->viewport()->rect();
    return list->viewport()->mapToGlobal(QPoint(area.width() / 2, area.height() - 10));
}

QStringList at(const QPoint &point)
{
    return {QStringLiteral("mousemove"),
            QString::number(point.x()),
            QString::number(point.y()),
            QStringLiteral("sleep"),
            QStringLiteral("0.15")};
}

} // namespace

class TstMainFormDragDrop : public QObject
{
    Q_OBJECT

    TempTree fTree;

    bool listed(TZelvoListView *list)
    {
        return QTest::qWaitFor(
            [list] {
                return list->Activated() && !list->DelayUpdatePending() && list->Busy().isEmpty()
                       && list->FolderItem() && list->ItemCount() > 1;
            },
            20000);
    }

private slots:
    void initTestCase() { StartOperationModules(fTree.folder(QStringLiteral("settings"))); }
    void cleanupTestCase() { StopOperationModules(); }

    void dropBetweenLists_data()
    {
        QTest::addColumn<QString>("onto");     // the right list's item under the drop; "": beside
        QTest::addColumn<QString>("expected"); // where the copy lands
        QTest::newRow("beside the items") << ""
                                          << "right/a.txt";
        QTest::newRow("onto a folder item") << "sub"
                                            << "right/sub/a.txt";
        QTest::newRow("onto a file item") << "r.txt"
                                          << "right/a.txt";
    }
    void dropBetweenLists()
    {
        QFETCH(QString, onto);
        QFETCH(QString, expected);
        QDir(fTree.path(QStringLiteral("left"))).removeRecursively();
        QDir(fTree.path(QStringLiteral("right"))).removeRecursively();
        fTree.file(QStringLiteral("left/a.txt"), "dragged content");
        fTree.file(QStringLiteral("left/other.txt"), "stays");
        fTree.file(QStringLiteral("right/r.txt"), "there");
        fTree.folder(QStringLiteral("right/sub"));
        // Each row starts as a first start: a second window of one process restoring the first's
        // bar layout is not exposed within the wait on the test's bare window manager.
        QFile::remove(fTree.path(QStringLiteral("settings/ZelvoTB.ini")));

        TZelvoStartFolders start;
        start.Left = QFile::encodeName(fTree.path(QStringLiteral("left")));
        start.Right = QFile::encodeName(fTree.path(QStringLiteral("right")));
        TZelvoMainForm form(start);
        form.setGeometry(20, 20, 900, 600);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        TZelvoListView *left = form.List(0);
        TZelvoListView *right = form.List(1);
        QVERIFY(listed(left) && listed(right));
        const QPoint from = centreOf(left, QStringLiteral("a.txt"));
        const QPoint to = onto.isEmpty() ? besideItems(right) : centreOf(right, onto);
        QVERIFY(!from.isNull() && !to.isNull());

        // The dialog is answered once it shows; the bars made under the right list are counted.
        int dialogs = 0;
        int bars = 0;
        const TZelvoProgressBarFactory factory = GlobalOperationHandler()->ProgressBarFactory();
        QWidget *rightBox = right->parentWidget();
        GlobalOperationHandler()->SetProgressBarFactory(
            [&, factory](TZelvoProcess *process, QObject *parent) {
                IZelvoProgressBar *bar = factory(process, parent);
                if (bar && parent == rightBox)
                    ++bars;
                return bar;
            });
        const auto restore
            = qScopeGuard([factory] { GlobalOperationHandler()->SetProgressBarFactory(factory); });
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [&] {
            TOperationDialog *dialog = GlobalOperationDialog();
            if (dialog->isVisible() && dialog->OkButton()->isEnabled()) {
                ++dialogs;
                dialog->OkButton()->click();
            }
        });
        poll.start();

        QStringList steps = at(from);
        steps << QStringLiteral("mousedown") << QStringLiteral("1");
        // Far enough to start the drag, then across in steps as a hand would.
        steps << at(from + QPoint(20, 5)) << at(from + QPoint(60, 10)) << at((from + to) / 2);
        steps << at(to - QPoint(5, 0)) << at(to);
        steps << QStringLiteral("mouseup") << QStringLiteral("1");
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), steps);
        QVERIFY(xdotool.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(xdotool.exitCode(), 0);

        QTRY_COMPARE_WITH_TIMEOUT(fTree.read(expected), QByteArray("dragged content"), 60000);
        QCOMPARE(dialogs, 1);
        QCOMPARE(bars, 1);
        QCOMPARE(fTree.read(QStringLiteral("left/a.txt")), QByteArray("dragged content"));
        QCOMPARE(fTree.read(QStringLiteral("right/r.txt")), QByteArray("there"));
        QTRY_COMPARE_WITH_TIMEOUT(GlobalOperationHandler()->GetProcessesRunning(), 0, 60000);
        form.close();
    }
};

ZELVO_TEST_MAIN_ON_OWN_DISPLAY(TstMainFormDragDrop)

#include "tst_mainformdragdrop.moc"
