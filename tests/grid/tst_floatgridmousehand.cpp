// The data grid in an activated window on an X server of the test's own, pointed at and clicked
// by xdotool as a user would: check boxes, a list's square, the cell button, the cell hints and
// a row group's glyph.
#include "grid/tfloatgrid.h"
#include "grid/tgridbutton.h"
#include "grid/tinplaceedit.h"
#include "tests/common/xdo.h"
#include "tests/common/xvfb.h"

#include <QApplication>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// The words of one xdotool command, in screen coordinates. The lists are joined with +, so that a
// move and the click after it go out in one Send.
QStringList at(const QPoint &global)
{
    return {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())};
}

QStringList click()
{
    return {QStringLiteral("click"), QStringLiteral("1")};
}

// A window with a data grid of four columns and five rows (one fixed of each), shown, active.
struct TWindow
{
    QWidget window;
    TFloatGrid *grid;
    int changes = 0;

    // The changed handler holds this window's address, so a TWindow must stay where it was built.
    // The window is only asked to become active here; ready() has to succeed before a point is
    // mapped to the screen.
    explicit TWindow(const QStringList &formats, TFormatType type = ftColumn)
    {
        auto *layout = new QVBoxLayout(&window);
        grid = new TFloatGrid(&window);
        layout->addWidget(grid);
        grid->SetFormatType(type);
        grid->SetFormats(formats);
        grid->SetColCount(4);
        // With ftRows a format belongs to the row of its index, so six formats need six rows;
        // typed by column the grid has five rows whatever the formats.
        grid->SetRowCount(type == ftRows ? int(formats.size()) : 5);
        for (int c = 0; c < 4; ++c)
            grid->SetColWidths(c, 90);
        grid->SetOnChanged([this](TFloatGrid *) { ++changes; });
        window.setGeometry(40, 40, 460, 220);
        window.show();
        window.activateWindow();
        grid->setFocus();
    }
    // The wait comes first and is cut off at 20 seconds; if it fails, nothing is sent.
    bool ready() { return QTest::qWaitForWindowActive(&window, 20000) && Xdo::Send({}); }
    QRect rect(int col, int row) const { return grid->CellRect(col, row); }
    QPoint global(const QPoint &local) const { return grid->viewport()->mapToGlobal(local); }
    // The middle of the square at the right end of a cell. The square is as wide as the row is
    // high, so its middle lies half a row height left of the edge: 9 pixels in a row of 18.
    QPoint square(int col, int row) const
    {
        const QRect r = rect(col, row);
        return global(QPoint(r.right() - r.height() / 2, r.center().y()));
    }
    // The grid may have no button object yet, which counts as not shown.
    bool buttonShown() const { return grid->GridButton() && grid->GridButton()->isVisible(); }
};

bool tipShows(const QString &text)
{
    return QToolTip::isVisible() && QToolTip::text() == text;
}

// As a tooltip does when its time is up.
bool tipExpired()
{
    // hideText lets the tip go a moment later, from a timer, so the event loop has to run until it
    // is really gone.
    QToolTip::hideText();
    return QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 20000);
}

} // namespace

class TestFloatGridMouseHand : public QObject
{
    Q_OBJECT

private slots:
    void checkBoxes()
    {
        TWindow w({"$", "b", "b", "[a,b,c]"});
        QVERIFY(w.ready());
        const QPoint box = w.global(w.rect(1, 1).center());
        QVERIFY(Xdo::Send(at(box) + click()));
        // There is no wait here: the check counts on the grid having handled the click by the time
        // Send returns.
        QVERIFY(w.grid->GetCellBool(1, 1));
        QCOMPARE(w.changes, 1);

        // Far from the box in the same cell; pressed on one box and released on the next.
        QVERIFY(Xdo::Send(at(w.global(w.rect(1, 2).topLeft() + QPoint(3, 3))) + click()));
        QVERIFY(!w.grid->GetCellBool(1, 2));
        // Press, move and release go out as one sequence, so the button stays down from column 1
        // to column 2.
        QVERIFY(Xdo::Send(at(w.global(w.rect(1, 3).center())) + QStringList{"mousedown", "1"}
                          + at(w.global(w.rect(2, 3).center())) + QStringList{"mouseup", "1"}));
        QVERIFY(!w.grid->GetCellBool(1, 3));
        QVERIFY(!w.grid->GetCellBool(2, 3));
        // Still the one change of the first click: neither of the later attempts was reported.
        QCOMPARE(w.changes, 1);
    }

    void listSquareOnAReadOnlyGrid()
    {
        TWindow w({"$", "b", "b", "[a,b,c]"});
        w.grid->SetMayEdit(false);
        w.grid->SetCells(3, 1, QStringLiteral("1"));
        QVERIFY(w.ready());
        QVERIFY(Xdo::Send(at(w.square(3, 1)) + click()));
        // The click did reach the grid, for it moved the current cell. Without this the checks
        // below would also pass for a click that went astray.
        QCOMPARE(QPoint(w.grid->Col(), w.grid->Row()), QPoint(3, 1));
        QCOMPARE(w.grid->Cells(3, 1), QStringLiteral("1"));
        QVERIFY(!w.grid->InplaceEditor() || !w.grid->InplaceEditor()->isVisible());
        QCOMPARE(QApplication::activeWindow(), &w.window);
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(w.changes, 0);
    }

    void cellButton()
    {
        TWindow w({"$", "$p0.00", "0.00", "0.00"});
        QList<QPoint> clicked;
        w.grid->SetOnButtonClick([&](TFloatGrid *, int c, int r) { clicked << QPoint(c, r); });
        w.grid->SetOnButtonHint([](TFloatGrid *, int, int r, QString &hint) {
            // The row in the text shows that the handler was asked about the cell under the
            // pointer.
            hint = QStringLiteral("Choose the value of row %1").arg(r);
        });
        QVERIFY(w.ready());
        QVERIFY(Xdo::Send(at(w.square(1, 2))));
        QVERIFY(w.buttonShown());
        QCOMPARE(w.grid->GridButton()->text(), QStringLiteral("..."));
        QTRY_VERIFY(tipShows(QStringLiteral("Choose the value of row 2")));
        QVERIFY(Xdo::Send(at(w.global(w.rect(1, 2).topLeft() + QPoint(4, 4)))));
        QVERIFY(!w.buttonShown());
        QVERIFY(Xdo::Send(at(w.square(1, 2))));
        QVERIFY(w.buttonShown());
        // No move is needed: the pointer already rests on the button, which now lies over the
        // square.
        QVERIFY(Xdo::Send(click()));
        QCOMPARE(clicked, QList<QPoint>{QPoint(1, 2)});
        // Out of the window the button goes.
        QVERIFY(Xdo::Send(at(QPoint(800, 700))));
        QVERIFY(!w.buttonShown());
    }

    void hints()
    {
        TWindow w({"$", "$", "0.00", "0.00"});
        // One hint per column, counted from 0, so the third belongs to the header at column 2.
        w.grid->SetValueHints({QString(), QString(), QStringLiteral("Price in euros")});
        const QString longText = QStringLiteral("a name much longer than its column is wide");
        w.grid->SetCells(1, 1, longText);
        w.grid->SetCells(1, 2, longText);
        w.grid->SetCells(1, 3, QStringLiteral("short"));
        QVERIFY(w.ready());

        QVERIFY(Xdo::Send(at(w.global(w.rect(1, 1).center()))));
        QTRY_VERIFY(tipShows(longText));
        QVERIFY(Xdo::Send(at(w.global(w.rect(1, 3).center()))));
        QTRY_VERIFY(!QToolTip::isVisible());
        QVERIFY(Xdo::Send(at(w.global(w.rect(2, 0).center()))));
        QTRY_VERIFY(tipShows(QStringLiteral("Price in euros")));

        // The same text on a second cell comes once: gone, it stays away there.
        QVERIFY(Xdo::Send(at(w.global(w.rect(1, 1).center()))));
        // The long text counts as new again because the header's hint was shown in between.
        QTRY_VERIFY(tipShows(longText));
        QVERIFY(tipExpired());
        QVERIFY(Xdo::Send(at(w.global(w.rect(1, 2).center()))));
        QVERIFY(!QToolTip::isVisible());
        QVERIFY(Xdo::Send(at(w.global(w.rect(2, 0).center()))));
        // Another text still shows, so the silence on the second cell came from the repetition and
        // not from hints having stopped.
        QTRY_VERIFY(tipShows(QStringLiteral("Price in euros")));
    }

    void groupGlyph()
    {
        // Rows 1 and 4 are the headers: the first group holds rows 2 and 3, the second holds row
        // 5.
        TWindow w({"$", "h", "0.00", "0.00", "h", "0.00"}, ftRows);
        QVERIFY(w.ready());
        const QRect header = w.rect(0, 1);
        // Both ends of the glyph: far enough apart that the second click is no double click.
        const QPoint right = w.global(QPoint(header.left() + 12, header.center().y()));
        const QPoint left = w.global(QPoint(header.left() + 5, header.center().y()));
        QVERIFY(Xdo::Send(at(right) + click()));
        // Asked of a header row, GetRowVisible tells whether its group is open; the header itself
        // stays on screen and can be clicked again. The rows of a closed group have the height -1.
        QVERIFY(!w.grid->GetRowVisible(1));
        QCOMPARE(w.grid->RowHeights(2), -1);
        QVERIFY(w.grid->GetRowVisible(5));
        QVERIFY(Xdo::Send(at(left) + click()));
        QVERIFY(w.grid->GetRowVisible(1));
        QVERIFY(w.grid->RowHeights(2) > 0);
    }
};

ZELVO_TEST_MAIN_ON_OWN_DISPLAY(TestFloatGridMouseHand)
#include "tst_floatgridmousehand.moc"
