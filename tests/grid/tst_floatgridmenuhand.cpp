// The data grid's context menu in an activated window on an X server of the test's own, opened
// and used by xdotool as a user would, with the clipboard set by another program.
#include "grid/tfloatgrid.h"
#include "tests/common/answermodal.h"
#include "tests/common/xdo.h"
#include "tests/common/xvfb.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>

namespace {

QStringList at(const QPoint &global)
{
    return {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())};
}

// Another program puts text on the clipboard and keeps serving it until the next owner.
bool setClipboardElsewhere(const QByteArray &text)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i")});
    if (!xclip.waitForStarted())
        return false;
    xclip.write(text);
    xclip.closeWriteChannel();
    // xclip forks to serve the selection; the first process ends once it has.
    return xclip.waitForFinished(60000) && xclip.exitCode() == 0;
}

struct TWindow
{
    QWidget window;
    TFloatGrid *grid;

    TWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        grid = new TFloatGrid(&window);
        layout->addWidget(grid);
        grid->SetColCount(4);
        grid->SetRowCount(4);
        grid->SetMayAddDelRows(true);
        window.setGeometry(40, 40, 420, 220);
        window.show();
        window.activateWindow();
        grid->setFocus();
    }
    bool ready() { return QTest::qWaitForWindowActive(&window, 20000) && Xdo::Send({}); }
    QPoint cell(int col, int row) const
    {
        return grid->viewport()->mapToGlobal(grid->CellRect(col, row).center());
    }
};

} // namespace

class TFloatGridMenuHandTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A right click opens the menu at the pointer, the menu key at the current cell; Escape
    // closes it and leaves the keyboard with the grid.
    void opensWhereAsked()
    {
        TWindow w;
        QVERIFY(w.ready());
        QMenu *menu = w.grid->PopupMenu();
        const QPoint pointer = w.cell(2, 2);
        QVERIFY(Xdo::Send(at(pointer) + QStringList{QStringLiteral("click"), QStringLiteral("3")}));
        QVERIFY(QTest::qWaitFor([menu] { return menu->isVisible(); }, 20000));
        QCOMPARE(menu->pos(), pointer);
        QVERIFY(Xdo::Keys({QStringLiteral("Escape")}));
        QVERIFY(QTest::qWaitFor([menu] { return !menu->isVisible(); }, 20000));

        w.grid->SetCol(3);
        w.grid->SetRow(1);
        QVERIFY(Xdo::Keys({QStringLiteral("Menu")}));
        QVERIFY(QTest::qWaitFor([menu] { return menu->isVisible(); }, 20000));
        QCOMPARE(menu->pos(), w.grid->viewport()->mapToGlobal(w.grid->CellRect(3, 1).bottomLeft()));
        QVERIFY(Xdo::Keys({QStringLiteral("Escape")}));
        QVERIFY(QTest::qWaitFor([menu] { return !menu->isVisible(); }, 20000));
        QCOMPARE(QApplication::focusWidget(), w.grid);
    }

    // "Import Data", chosen with the keys, opens the import dialog over the grid; closing it
    // gives the keyboard back to the grid.
    void importChosenByKeys()
    {
        TWindow w;
        QVERIFY(w.ready());
        QVERIFY(Xdo::Keys({QStringLiteral("Menu")}));
        QMenu *menu = w.grid->PopupMenu();
        QVERIFY(QTest::qWaitFor([menu] { return menu->isVisible(); }, 20000));
        QVERIFY(Xdo::Keys({QStringLiteral("Down")}));
        QVERIFY(menu->activeAction());
        QCOMPARE(menu->activeAction()->objectName(), QStringLiteral("import"));
        QString shown;
        AnswerNextModal([&shown](QWidget *dialog) {
            shown = dialog->objectName() + u'|' + dialog->windowTitle();
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        });
        QVERIFY(Xdo::Keys({QStringLiteral("Return")}));
        QVERIFY(QTest::qWaitFor([&shown] { return !shown.isEmpty(); }, 20000));
        QCOMPARE(shown, QStringLiteral("ImportTableForm|Import data from text"));
        QVERIFY(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, 20000));
        w.window.activateWindow();
        QVERIFY(QTest::qWaitFor([&w] { return QApplication::focusWidget() == w.grid; }, 20000));
    }

    // Text another program put on the clipboard, pasted by choosing "Paste" with the keys.
    void pasteChosenByKeys()
    {
        TWindow w;
        QVERIFY(w.ready());
        QVERIFY(setClipboardElsewhere("1\t2\r\n3\t4\r\n"));
        w.grid->SetCol(1);
        w.grid->SetRow(1);
        QVERIFY(Xdo::Keys({QStringLiteral("shift+F10")}));
        QMenu *menu = w.grid->PopupMenu();
        QVERIFY(QTest::qWaitFor([menu] { return menu->isVisible(); }, 20000));
        // Down to "Paste", past the separators.
        QStringList downs;
        for (const QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            downs << QStringLiteral("Down");
            if (action->objectName() == QLatin1String("PasteFromClipboard"))
                break;
        }
        QVERIFY(Xdo::Keys(downs));
        QVERIFY(menu->activeAction());
        QCOMPARE(menu->activeAction()->objectName(), QStringLiteral("PasteFromClipboard"));
        QVERIFY(Xdo::Keys({QStringLiteral("Return")}));
        QVERIFY(QTest::qWaitFor([&w] { return w.grid->GetCell(2, 2) == 4; }, 20000));
        QCOMPARE(w.grid->GetCell(1, 1), 1.0);
        QCOMPARE(w.grid->GetCell(2, 1), 2.0);
        QCOMPARE(w.grid->GetCell(1, 2), 3.0);
        QCOMPARE(w.grid->Cells(3, 3), QString());
        QVERIFY(!menu->isVisible());
        QCOMPARE(QApplication::focusWidget(), w.grid);
    }
};

ZELVO_TEST_MAIN_ON_OWN_DISPLAY(TFloatGridMenuHandTest)

#include "tst_floatgridmenuhand.moc"
