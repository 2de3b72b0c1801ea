// The data grid's mouse on the offscreen platform: check boxes, list squares and row groups
// clicked, the cell button placed, clicked and hidden, and the cell hints.
#include "grid/tfloatgrid.h"
#include "grid/tgridbutton.h"
#include "grid/tinplaceedit.h"

#include <QApplication>
#include <QCursor>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <functional>
#include <stdexcept>

namespace {

// A shown grid of three data columns and four data rows, typed by column.
struct TGrid
{
    QWidget window;
    TFloatGrid *grid;
    int changes = 0;
    QList<QPoint> changed;

    explicit TGrid(const QStringList &formats, TFormatType type = ftColumn)
    {
        grid = new TFloatGrid(&window);
        grid->SetFormatType(type);
        grid->SetFormats(formats);
        grid->SetColCount(4);
        grid->SetRowCount(5);
        for (int c = 0; c < 4; ++c)
            grid->SetColWidths(c, 80);
        grid->SetOnChanged([this](TFloatGrid *g) {
            ++changes;
            changed << QPoint(g->ChangedCol(), g->ChangedRow());
        });
        grid->setGeometry(0, 0, 400, 200);
        window.resize(400, 200);
        window.show();
    }
    QWidget *port() const { return grid->viewport(); }
    QRect rect(int col, int row) const { return grid->CellRect(col, row); }
    void click(const QPoint &at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(port(), button, {}, at);
    }
    void move(const QPoint &at) { QTest::mouseMove(port(), at); }
    TGridButton *button() const { return grid->GridButton(); }
    bool buttonShown() const { return button() && button()->isVisible(); }
};

QPoint boxOf(const QRect &r)
{
    return r.center();
}

QPoint squareOf(const QRect &r)
{
    return {r.right() - r.height() / 2, r.center().y()};
}

int gBeeps = 0;
void countBeep()
{
    ++gBeeps;
}

bool tipShows(const QString &text)
{
    return QToolTip::isVisible() && QToolTip::text() == text;
}

// The tooltip of an earlier case, gone before the next one looks.
bool tipGone()
{
    QToolTip::hideText();
    return QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 20000);
}

} // namespace

class TestFloatGridMouse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SetGridBeep(countBeep); }
    void init()
    {
        QVERIFY(tipGone());
        // Out of every window, so that the first move of a case is a move.
        QCursor::setPos(QPoint(780, 580));
    }

    // A click on the box toggles the cell and reports it once; anywhere else nothing happens.
    void checkBoxClicks()
    {
        TGrid g({"$", "b", "b", "rb"});
        const QRect r = g.rect(1, 1);
        g.click(boxOf(r));
        QVERIFY(g.grid->GetCellBool(1, 1));
        QCOMPARE(g.changes, 1);
        QCOMPARE(g.changed.value(0), QPoint(1, 1));
        QCOMPARE(g.grid->ChangedCol(), -1);
        g.click(boxOf(r));
        QVERIFY(!g.grid->GetCellBool(1, 1));

        struct TCase
        {
            const char *what;
            std::function<void(TGrid &)> act;
        };
        const QList<TCase> nothing{
            {"far from the box",
             [](TGrid &t) {
                 t.click(t.rect(1, 1).topLeft() + QPoint(2, 2));
             }},
            {"right button",
             [](TGrid &t) {
                 t.click(boxOf(t.rect(1, 1)), Qt::RightButton);
             }},
            {"pressed on one, released on another",
             [](TGrid &t) {
                 QTest::mousePress(t.port(), Qt::LeftButton, {}, boxOf(t.rect(1, 1)));
                 QTest::mouseMove(t.port(), boxOf(t.rect(2, 1)));
                 QTest::mouseRelease(t.port(), Qt::LeftButton, {}, boxOf(t.rect(2, 1)));
             }},
            {"read-only cell",
             [](TGrid &t) {
                 t.click(boxOf(t.rect(3, 1)));
             }},
            {"grid not editable",
             [](TGrid &t) {
                 t.grid->SetMayEdit(false);
                 t.click(boxOf(t.rect(1, 1)));
             }},
            {"cells disabled",
             [](TGrid &t) {
                 t.grid->SetCellsEnabled(false);
                 t.click(boxOf(t.rect(1, 1)));
             }},
        };
        for (const TCase &c : nothing) {
            TGrid fresh({"$", "b", "b", "rb"});
            c.act(fresh);
            for (int col = 1; col < 4; ++col)
                QVERIFY2(!fresh.grid->GetCellBool(col, 1), c.what);
            QVERIFY2(fresh.changes == 0, c.what);
        }
    }

    // A list's square on a grid that may not be edited opens nothing and changes nothing.
    void listSquareOnAReadOnlyGrid()
    {
        for (const QString &format : {QStringLiteral("[a,b,c]"),
                                      QStringLiteral("$[a,b]"),
                                      QStringLiteral("listcheckbox"),
                                      QStringLiteral("lookuplist index")}) {
            TGrid g({"$", format, "0.00", "0.00"});
            g.grid->SetMayEdit(false);
            g.grid->SetCells(1, 1, QStringLiteral("1"));
            int clicks = 0;
            g.grid->SetOnButtonClick([&](TFloatGrid *, int, int) { ++clicks; });
            const auto before = QApplication::topLevelWidgets().size();
            g.click(squareOf(g.rect(1, 1)));
            QVERIFY2(!g.grid->InplaceEditor() || !g.grid->InplaceEditor()->isVisible(),
                     qPrintable(format));
            QCOMPARE(g.grid->Cells(1, 1), QStringLiteral("1"));
            QCOMPARE(QApplication::topLevelWidgets().size(), before);
            QCOMPARE(clicks, 0);
            QCOMPARE(g.changes, 0);
        }
    }

    // The glyph of a group header closes its group and opens it again; the rest of the header
    // and another group stay as they are.
    void groupGlyph()
    {
        TGrid g({"$", "h", "0.00", "0.00", "h"}, ftRows);
        g.grid->SetRowCount(6);
        g.grid->SetFormats(QStringList{"$", "h", "0.00", "0.00", "h", "0.00"});
        const QRect header = g.rect(0, 1);
        const QPoint glyph(header.left() + 9, header.center().y());
        g.click(glyph);
        QCOMPARE(g.grid->RowHeights(2), -1);
        QCOMPARE(g.grid->RowHeights(3), -1);
        QVERIFY(!g.grid->GetRowVisible(1));
        QVERIFY(g.grid->GetRowVisible(5));
        g.click(glyph);
        QVERIFY(g.grid->GetRowVisible(1));
        QVERIFY(g.grid->RowHeights(2) > 0);

        g.click(QPoint(header.right() - 4, header.center().y()));
        QVERIFY(g.grid->GetRowVisible(1));
        // Pressed on another cell and released on the glyph.
        QTest::mousePress(g.port(), Qt::LeftButton, {}, g.rect(1, 2).center());
        QTest::mouseMove(g.port(), glyph);
        QTest::mouseRelease(g.port(), Qt::LeftButton, {}, glyph);
        QVERIFY(g.grid->GetRowVisible(1));
    }

    // The button lies over the square of a "$p" cell while the pointer is there, over a whole
    // "p" or "c" cell that holds a text, over a header that acts as a button; its click names
    // the cell.
    void buttonPlacedAndClicked()
    {
        TGrid g({"$", "$p0.00", "p", "c"});
        g.grid->SetCells(2, 1, QStringLiteral("Go"));
        QList<QPoint> clicked;
        g.grid->SetOnButtonClick([&](TFloatGrid *, int c, int r) { clicked << QPoint(c, r); });
        QStringList asked;
        g.grid->SetOnButtonHint([&](TFloatGrid *, int c, int r, QString &hint) {
            asked << QStringLiteral("%1,%2").arg(c).arg(r);
            hint = c == 1 ? QStringLiteral("Choose") : QString();
        });

        const QRect dollar = g.rect(1, 2);
        g.move(dollar.topLeft() + QPoint(3, 3));
        QVERIFY(!g.buttonShown());
        g.move(squareOf(dollar));
        QVERIFY(g.buttonShown());
        QCOMPARE(g.button()->objectName(), QStringLiteral("GridButton"));
        QCOMPARE(g.button()->geometry(),
                 QRect(dollar.right() - dollar.height() + 1,
                       dollar.top(),
                       dollar.height(),
                       dollar.height())
                     .adjusted(-1, -1, 1, 1));
        QCOMPARE(g.button()->text(), QStringLiteral("..."));
        QCOMPARE(g.button()->toolTip(), QStringLiteral("Choose"));
        QCOMPARE(QPoint(g.button()->Col(), g.button()->Row()), QPoint(1, 2));
        QTest::mouseClick(g.button(), Qt::LeftButton);
        QCOMPARE(clicked, QList<QPoint>{QPoint(1, 2)});
        // A handler that fails is heard as a beep, and the grid goes on.
        gBeeps = 0;
        g.grid->SetOnButtonClick(
            [&](TFloatGrid *, int, int) -> void { throw std::runtime_error("no file chosen"); });
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no file chosen"));
        QTest::mouseClick(g.button(), Qt::LeftButton);
        QCOMPARE(gBeeps, 1);
        g.grid->SetOnButtonClick([&](TFloatGrid *, int c, int r) { clicked << QPoint(c, r); });
        // Elsewhere on the cell the button goes; back on the square the hint is not asked again.
        g.move(dollar.topLeft() + QPoint(3, 3));
        QVERIFY(!g.buttonShown());
        g.move(squareOf(dollar));
        QVERIFY(g.buttonShown());
        QCOMPARE(asked, QStringList{"1,2"});
        QCOMPARE(g.button()->toolTip(), QStringLiteral("Choose"));

        // "p" with a text: the whole cell, no caption, a hint of its own; without a text none.
        g.move(g.rect(2, 1).topLeft() + QPoint(3, 3));
        QVERIFY(g.buttonShown());
        QCOMPARE(g.button()->geometry(), g.rect(2, 1).adjusted(-1, -1, 1, 1));
        QCOMPARE(g.button()->text(), QString());
        QCOMPARE(g.button()->toolTip(), QString());
        QTest::mouseClick(g.button(), Qt::LeftButton);
        QCOMPARE(clicked.value(1), QPoint(2, 1));
        g.move(g.rect(2, 2).center());
        QVERIFY(!g.buttonShown());
        g.move(g.rect(3, 2).center());
        QVERIFY(!g.buttonShown());

        // A header of a column in list 3 is a button, narrowed by 2 pixels on each side.
        g.grid->SetBoolList(2, 3, true);
        g.move(g.rect(2, 0).center());
        QVERIFY(g.buttonShown());
        QCOMPARE(g.button()->geometry(), g.rect(2, 0).adjusted(1, -1, -1, 1));
        QTest::mouseClick(g.button(), Qt::LeftButton);
        QCOMPARE(clicked.value(2), QPoint(2, 0));
        g.move(g.rect(1, 0).center());
        QVERIFY(!g.buttonShown());
    }

    // A disabled button cell gets no button; scrolling and the pointer leaving hide it.
    void buttonHidden()
    {
        TGrid g({"$", "$p0.00", "$p0.00", "0.00"});
        g.grid->SetBoolList(2, 6, true);
        g.move(squareOf(g.rect(2, 1)));
        QVERIFY(!g.buttonShown());

        g.move(squareOf(g.rect(1, 1)));
        QVERIFY(g.buttonShown());
        g.move(squareOf(g.rect(2, 1)));
        QVERIFY(!g.buttonShown());
        g.move(squareOf(g.rect(1, 1)));
        QVERIFY(g.buttonShown());
        g.grid->SetRowCount(40);
        g.grid->SetTopRow(3);
        QVERIFY(!g.buttonShown());

        g.move(squareOf(g.rect(1, 4)));
        QVERIFY(g.buttonShown());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(g.port(), &leave);
        QVERIFY(!g.buttonShown());
    }

    // A text that does not fit shows as the tooltip, the owner's hint before it, the value hint
    // of a header after it; one that fits, a secret or a grid without hints shows none.
    void cellHints()
    {
        TGrid g({"$", "$", "0.00", "*"});
        g.grid->SetValueHints({QString(), QStringLiteral("Name of the item"), QString()});
        const QString longText = QStringLiteral("a text far too long for a column of eighty");
        g.grid->SetCells(1, 1, longText);
        g.grid->SetCells(1, 2, QStringLiteral("short"));
        g.grid->SetCells(3, 1, longText);

        g.move(g.rect(1, 1).center());
        QTRY_VERIFY(tipShows(longText));
        g.move(g.rect(1, 2).center());
        QTRY_VERIFY(!QToolTip::isVisible());
        g.move(g.rect(1, 0).center());
        QTRY_VERIFY(tipShows(QStringLiteral("Name of the item")));
        g.move(g.rect(2, 0).center());
        QTRY_VERIFY(!QToolTip::isVisible());
        g.move(g.rect(3, 1).center());
        QVERIFY(!QToolTip::isVisible());

        g.grid->SetOnGridCellHint([](TFloatGrid *, int c, int r, QString &hint) {
            if (c == 1 && r == 2)
                hint = QStringLiteral("from the owner");
        });
        g.move(g.rect(1, 2).center());
        QTRY_VERIFY(tipShows(QStringLiteral("from the owner")));
        QVERIFY(tipGone());

        g.grid->SetShowHint(false);
        g.move(g.rect(1, 1).center());
        QVERIFY(!QToolTip::isVisible());
    }

    // The same hint on the next cell is not shown again; another one is, and after the pointer
    // left the grid the first is new again.
    void sameHintNotAgain()
    {
        TGrid g({"$", "$", "$", "$"});
        g.grid->SetOnGridCellHint([](TFloatGrid *, int c, int, QString &hint) {
            hint = c == 3 ? QStringLiteral("other") : QStringLiteral("same");
        });
        g.move(g.rect(1, 1).center());
        QTRY_VERIFY(tipShows(QStringLiteral("same")));
        QVERIFY(tipGone());
        g.move(g.rect(2, 1).center());
        g.move(g.rect(1, 2).center());
        QVERIFY(!QToolTip::isVisible());
        g.move(g.rect(3, 1).center());
        QTRY_VERIFY(tipShows(QStringLiteral("other")));
        g.move(g.rect(2, 1).center());
        QTRY_VERIFY(tipShows(QStringLiteral("same")));

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(g.port(), &leave);
        QTRY_VERIFY(!QToolTip::isVisible());
        // Back in (the pointer never left: a move to where it is makes no event).
        g.move(g.rect(2, 1).center() + QPoint(3, 0));
        QTRY_VERIFY(tipShows(QStringLiteral("same")));
    }
};

QTEST_MAIN(TestFloatGridMouse)
#include "tst_floatgridmouse.moc"
