// The glass frame without glass: the margins it keeps and the presses that move the window.
#include "controls/taeroglass.h"

#include <QPushButton>
#include <QTest>
#include <QWindow>

// Each test puts a TAeroGlass on a form of its own and checks its stored properties, the hit test
// IsCursorOnGlass, or what a simulated mouse press leads to. A callback given to SetSystemMove
// receives the window to be moved, so a move shows up as a call that the test can count. QtTest
// pairs a slot with the _data slot of the same name and runs it once for each row.
class tst_AeroGlass : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsWithoutGlass();
    void negativeMarginsAreZero();
    void cursorOnGlass_data();
    void cursorOnGlass();
    void pressMovesWindow_data();
    void pressMovesWindow();
    void controlsKeepTheirPresses();
    void resetLeavesTheForm();
};

void tst_AeroGlass::startsWithoutGlass()
{
    QWidget form;
    // The owner is a child, not the form itself, so the check of Form() shows that the glass goes
    // up to the window. The form deletes this child.
    auto *owner = new QWidget(&form);
    TAeroGlass glass(owner);
    QCOMPARE(glass.Form(), &form);
    QVERIFY(!TAeroGlass::IsAeroGlassAvailable());
    QCOMPARE(glass.MarginLeft(), 0);
    QCOMPARE(glass.MarginTop(), 32);
    QCOMPARE(glass.MarginRight(), 0);
    QCOMPARE(glass.MarginBottom(), 0);
    QCOMPARE(glass.BlurColorKey(), TColor(0xDCDBDA));
    QVERIFY(!glass.SheetOfGlass());
    // Dragging is off at the start, so a test that expects a move has to choose a mode first.
    QCOMPARE(glass.DragGlass(), TDragGlassMode::dgNone);
}

void tst_AeroGlass::negativeMarginsAreZero()
{
    QWidget form;
    TAeroGlass glass(&form);
    glass.SetMarginLeft(-5);
    // The top margin starts at 32, so reading 0 afterwards shows that the negative value was
    // turned into 0 and not just ignored. The other three start at 0 and cannot show the
    // difference.
    glass.SetMarginTop(-5);
    glass.SetMarginRight(-1);
    glass.SetMarginBottom(-100);
    QCOMPARE(glass.MarginLeft(), 0);
    QCOMPARE(glass.MarginTop(), 0);
    QCOMPARE(glass.MarginRight(), 0);
    QCOMPARE(glass.MarginBottom(), 0);
    glass.SetMarginRight(7);
    QCOMPARE(glass.MarginRight(), 7);
}

// Client area 200 x 100 throughout.
void tst_AeroGlass::cursorOnGlass_data()
{
    QTest::addColumn<QList<int>>("margins"); // left, top, right, bottom
    QTest::addColumn<bool>("sheet");
    QTest::addColumn<TDragGlassMode>("mode");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("onGlass");

    const QList<int> top30 = {0, 30, 0, 0};
    const auto glass = TDragGlassMode::dgGlass;
    QTest::newRow("top band, 10 below the top")
        << top30 << false << glass << QPoint(50, 10) << true;
    QTest::newRow("top band, 40 below the top")
        << top30 << false << glass << QPoint(50, 40) << false;
    // The edge belongs to the band: with a margin of 30, y = 30 counts and y = 31 does not.
    QTest::newRow("top band edge included") << top30 << false << glass << QPoint(50, 30) << true;
    QTest::newRow("one below the top band") << top30 << false << glass << QPoint(50, 31) << false;
    // The far end is inclusive too: x = 200 is accepted for a width of 200, and 201 is the first
    // value outside.
    QTest::newRow("right end of the top band") << top30 << false << glass << QPoint(200, 0) << true;
    QTest::newRow("beyond the client width") << top30 << false << glass << QPoint(201, 5) << false;
    QTest::newRow("above the client area") << top30 << false << glass << QPoint(50, -1) << false;
    const QList<int> sides = {5, 0, 6, 7};
    QTest::newRow("left band") << sides << false << glass << QPoint(5, 50) << true;
    QTest::newRow("beside the left band") << sides << false << glass << QPoint(6, 50) << false;
    // The right band starts at 200 - 6 = 194 and the bottom band at 100 - 7 = 93, both included.
    QTest::newRow("right band") << sides << false << glass << QPoint(194, 50) << true;
    QTest::newRow("beside the right band") << sides << false << glass << QPoint(193, 50) << false;
    QTest::newRow("bottom band") << sides << false << glass << QPoint(50, 93) << true;
    QTest::newRow("above the bottom band") << sides << false << glass << QPoint(50, 92) << false;
    // With inclusive edges y = 0 would pass for a top margin of 0, so a zero margin has to be
    // ruled out separately.
    QTest::newRow("a zero margin is no band") << sides << false << glass << QPoint(50, 0) << false;
    QTest::newRow("no margins") << QList<int>{0, 0, 0, 0} << false << glass << QPoint(0, 0)
                                << false;
    // The point lies below the 30 pixel band, so only the sheet flag here, and only the mode in
    // the next row, can make it count.
    QTest::newRow("sheet") << top30 << true << glass << QPoint(100, 60) << true;
    QTest::newRow("whole form") << top30 << false << TDragGlassMode::dgForm << QPoint(100, 60)
                                << true;
}

void tst_AeroGlass::cursorOnGlass()
{
    QFETCH(QList<int>, margins);
    QFETCH(bool, sheet);
    QFETCH(TDragGlassMode, mode);
    QFETCH(QPoint, point);
    QFETCH(bool, onGlass);

    QWidget form;
    TAeroGlass glass(&form);
    glass.SetMarginLeft(margins[0]);
    glass.SetMarginTop(margins[1]);
    glass.SetMarginRight(margins[2]);
    glass.SetMarginBottom(margins[3]);
    glass.SetSheetOfGlass(sheet);
    glass.SetDragGlass(mode);
    // The client size is an argument, so the form needs no size of its own and is never shown.
    QCOMPARE(glass.IsCursorOnGlass(point, QSize(200, 100)), onGlass);
}

void tst_AeroGlass::pressMovesWindow_data()
{
    QTest::addColumn<TDragGlassMode>("mode");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<int>("moves");

    const auto glass = TDragGlassMode::dgGlass;
    QTest::newRow("in the band") << glass << Qt::LeftButton << QPoint(50, 10) << false << 1;
    QTest::newRow("below the band") << glass << Qt::LeftButton << QPoint(50, 40) << false << 0;
    QTest::newRow("right button") << glass << Qt::RightButton << QPoint(50, 10) << false << 0;
    QTest::newRow("dragging off") << TDragGlassMode::dgNone << Qt::LeftButton << QPoint(50, 10)
                                  << false << 0;
    QTest::newRow("whole form") << TDragGlassMode::dgForm << Qt::LeftButton << QPoint(50, 80)
                                << false << 1;
    // The same press as in the first row, so the window state alone decides.
    QTest::newRow("maximised") << glass << Qt::LeftButton << QPoint(50, 10) << true << 0;
}

void tst_AeroGlass::pressMovesWindow()
{
    QFETCH(TDragGlassMode, mode);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, point);
    QFETCH(bool, maximised);
    QFETCH(int, moves);

    QWidget form;
    form.resize(200, 100);
    TAeroGlass glass(&form);
    glass.SetMarginTop(30);
    glass.SetDragGlass(mode);
    QList<QWindow *> moved;
    glass.SetSystemMove([&moved](QWindow *window) {
        moved << window;
        return true;
    });
    if (maximised)
        form.showMaximized();
    else
        form.show();
    // The window must exist before the press: windowHandle(), compared below, is null until the
    // native window is created.
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QTest::mousePress(&form, button, {}, point);
    QCOMPARE(moved.size(), moves);
    // first() must not be called on an empty list, which is the right outcome for the rows with 0
    // moves.
    if (moves)
        QCOMPARE(moved.first(), form.windowHandle());
}

void tst_AeroGlass::controlsKeepTheirPresses()
{
    QWidget form;
    form.resize(200, 100);
    TAeroGlass glass(&form);
    glass.SetMarginTop(30);
    glass.SetDragGlass(TDragGlassMode::dgGlass);
    int moves = 0;
    glass.SetSystemMove([&moves](QWindow *) {
        ++moves;
        return true;
    });
    auto *button = new QPushButton(QStringLiteral("Tab"), &form);
    // The button lies wholly inside the band, so the window stays put only because the button
    // takes the press.
    button->setGeometry(0, 0, 40, 20);
    auto *plain = new QWidget(&form); // takes no presses: they reach the form
    plain->setGeometry(100, 0, 40, 20);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(moves, 0);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    // The point is local to the child: (5, 5) is (105, 5) on the form, inside the band.
    QTest::mousePress(plain, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(moves, 1);
}

void tst_AeroGlass::resetLeavesTheForm()
{
    QWidget form;
    form.resize(200, 100);
    TAeroGlass glass(&form);
    glass.SetDragGlass(TDragGlassMode::dgForm);
    int moves = 0;
    glass.SetSystemMove([&moves](QWindow *) {
        ++moves;
        return true;
    });
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // This press has to move the window, otherwise the unchanged count after Reset() would prove
    // nothing.
    QTest::mousePress(&form, Qt::LeftButton, {}, QPoint(50, 50));
    QCOMPARE(moves, 1);
    QTest::mouseRelease(&form, Qt::LeftButton, {}, QPoint(50, 50));
    glass.Reset();
    QTest::mousePress(&form, Qt::LeftButton, {}, QPoint(50, 50));
    QCOMPARE(moves, 1);
}

// The class is declared in a .cpp file, so the moc output has to be included here, after the
// declaration.
QTEST_MAIN(tst_AeroGlass)
#include "tst_aeroglass.moc"
