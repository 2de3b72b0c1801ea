// The category buttons: layout and hit tests, scrolling, the colour table, clicks, keys and the
// wheel, dragging with its refusals and copies, removal of referenced buttons, and painting into
// images.
#include "controls/twidecategorybuttons.h"

#include "controls/aeropaint.h"
#include "controls/icons/timagelist.h"

#include <QAction>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <stdexcept>

namespace {

// A shown control without a frame, so that the client is the whole widget while no scroll bar
// shows, with categories of the given button counts.
struct Fixture
{
    // The category captions count from 1 because Count() is read after Add(), while the button
    // captions count from 0. The hint test relies on both, expecting "B0" and "Category 1".
    explicit Fixture(const QList<int> &counts,
                     TWideCatButtonOptions options = boFullSize | boShowCaptions,
                     QSize size = QSize(200, 600))
    {
        control.setFrameShape(QFrame::NoFrame);
        control.SetButtonOptions(options);
        control.resize(size);
        control.show();
        for (int count : counts) {
            TWideButtonCategory *category = control.Categories()->Add();
            category->SetCaption(QStringLiteral("Category %1").arg(control.Categories()->Count()));
            for (int i = 0; i < count; ++i)
                category->Items()->Add()->SetCaption(QStringLiteral("B%1").arg(i));
        }
    }

    // Looks the category up by its present index at each call. Tests that reorder or delete must
    // keep the pointer beforehand if they mean the same object afterwards.
    TWideButtonCategory *category(int index) const { return control.Categories()->Items(index); }
    TWideButtonItem *button(int categoryIndex, int index) const
    {
        return category(categoryIndex)->Items()->Items(index);
    }
    // The rectangle is asked for at the moment of the call, so the point follows scrolling,
    // collapsing and moves. Take it again after any of these, or store it on purpose to probe the
    // old place.
    QPoint centre(const TWideButtonItem *item) const
    {
        return control.GetButtonRect(item).center();
    }
    // Mouse and wheel events go to this widget, the scroll area's viewport, and use its
    // coordinates. Key events are sent to the control itself.
    QWidget *viewport() const { return control.viewport(); }

    TWideCategoryButtons control;
};

// Paints the control into an image of the viewport's size, so that client coordinates are also
// pixel coordinates. The black ground makes an area that Paint leaves out stand apart from white
// or coloured parts.
QImage render(TWideCategoryButtons &control)
{
    QImage image(control.viewport()->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter canvas(&image);
    // A painter on an image starts with the application's font, not the widget's, so the control's
    // font is set by hand.
    canvas.setFont(control.font());
    control.Paint(canvas);
    return image;
}

// Converts the pixel to the control's colour type, so that it compares directly with the values
// given to the colour setters.
TColor pixel(const QImage &image, int x, int y)
{
    return QRgbToColor(image.pixel(x, y));
}

// Sends one wheel event straight to the target. A delta of 120 is one notch, and a negative one
// scrolls towards the end. sendEvent returns after the event was handled, so the caller can check
// the result on its next line.
void wheel(QWidget *target, int delta, Qt::KeyboardModifiers modifiers)
{
    const QPointF at(5, 5);
    QWheelEvent event(at,
                      target->mapToGlobal(at),
                      QPoint(),
                      QPoint(0, delta),
                      Qt::NoButton,
                      modifiers,
                      Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(target, &event);
}

} // namespace

// Qt Test runs the private slots as tests. Most build a control of their own, so little carries
// over from one to the next; what does is set through free functions, the default colour position
// and the panel painter's fault hook, and the tests that use these set them themselves.
class tst_WideCategoryButtons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void gridOfFiveIsTwoByThree();
    void categoryExtentsAndBoundaries();
    void horizontalFlowRunsAlongX();
    void scrollingIsClamped();
    void scrollIntoView();
    void colourTableWrapsAfterTen();
    void clickSelectsAndToggles();
    void upAndDownCrossCategories();
    void wheelScrollsPagesAndSteps();
    // Qt Test pairs this slot with dragOverRefusals by its _data suffix and runs the test once for
    // each row it adds.
    void dragOverRefusals_data();
    void dragOverRefusals();
    void dropMovesButtonsAndCategories();
    void ctrlDropCopies();
    void removalClearsReferences();
    void hints();
    void actionLink();
    void autoScrollZones();
    void paintsCutCornersAndOutline();
    void collapsedSelectedFrame();
    void turnedCaptionNeedsRoom();
    void buttonStatesAndMarks();
    void imageOutOfRangeDrawsNone();
    void panelPainterSwallowsFailures();
};

// Checks the grid without full-size buttons. Two columns need three rows for five buttons, so
// button 4 lies in row 2, column 0, at 2 * 24 = 48 pixels below the area's top. The area is 50
// pixels wide but the columns fill 48, which leaves a strip of 2 pixels on the right.
void tst_WideCategoryButtons::gridOfFiveIsTwoByThree()
{
    // Client width 58 - side buffer 8 = 50: two 24-pixel columns.
    Fixture f({5}, boShowCaptions, QSize(58, 600));
    QCOMPARE(f.control.SideBufferSize(), 8);
    const int g = f.control.GutterSize();
    QRect bounds, area;
    f.control.GetCategoryBounds(f.category(0), 0, bounds, area);
    QCOMPARE(area, RectFromEdges(4, g + 3, 54, g + 3 + 3 * 24));
    QCOMPARE(f.control.GetButtonRect(f.button(0, 4)), QRect(4, g + 3 + 48, 24, 24));
    QCOMPARE(f.control.GetButtonRect(f.button(0, 1)), QRect(28, g + 3, 24, 24));
    QCOMPARE(f.category(0)->End(), 3 * 24 + 5 + g);
    // Hit tests agree with the cells; the empty sixth cell and the strip beyond hit nothing.
    QCOMPARE(f.control.GetButtonAt(5, g + 3 + 49), f.button(0, 4));
    // Row 2, column 1 would be index 5, one past the last button, so the hit test has to check the
    // count as well as the cell.
    QCOMPARE(f.control.GetButtonAt(30, g + 3 + 49), nullptr);
    // Here (53 - 4) / 24 gives column 2, which does not exist. Without a check of the column, 0 *
    // 2 + 2 would hit button 2 in the row below.
    QCOMPARE(f.control.GetButtonAt(53, g + 3), nullptr);
}

// Checks the length of each kind of category and which one owns a boundary pixel. Full-size
// buttons stand one to a row, so two of them take 2 * 24 pixels, plus 5 and the gutter.
void tst_WideCategoryButtons::categoryExtentsAndBoundaries()
{
    Fixture f({2, 0, 1});
    const int g = f.control.GutterSize();
    const int h = f.control.CollapsedHeight();
    // An empty category, and a collapsed one, take the collapsed height + 5.
    QCOMPARE(f.category(1)->End() - f.category(1)->Start(), h + 5);
    f.category(0)->SetCollapsed(true);
    QCOMPARE(f.category(0)->End(), h + 5);
    f.category(0)->SetCollapsed(false);
    QCOMPARE(f.category(0)->End(), 2 * 24 + 5 + g);
    const int end = f.category(0)->End();
    // End() is inclusive: the pixel at End() still belongs to its category and the next category
    // begins one pixel further on.
    QCOMPARE(f.control.GetCategoryAt(10, end), f.category(0));
    QCOMPARE(f.control.GetCategoryAt(10, end + 1), f.category(1));
    QCOMPARE(f.control.GetCategoryAt(10, f.category(2)->End() + 1), nullptr);
    QCOMPARE(f.control.GetCategoryAt(-1, 5), nullptr);
    QCOMPARE(f.control.GetCategoryAt(10, f.control.viewport()->height()), nullptr);
    // A collapsed category hides its buttons from hit tests.
    const QPoint onButton = f.centre(f.button(0, 0));
    // The point was stored while the category was expanded and is used again after the collapse,
    // so the same pixel is tested in both states.
    QCOMPARE(f.control.GetButtonAt(onButton.x(), onButton.y()), f.button(0, 0));
    f.category(0)->SetCollapsed(true);
    QCOMPARE(f.control.GetButtonAt(onButton.x(), onButton.y()), nullptr);
    QVERIFY(!f.control.ScrollBarShown());
}

// Repeats the layout checks with the axes exchanged. The height now decides the number of rows and
// the categories follow each other along X. The gutter lies above the buttons, which is why it is
// part of the side buffer here and not of the category's length.
void tst_WideCategoryButtons::horizontalFlowRunsAlongX()
{
    Fixture f({5, 1}, boShowCaptions, QSize(300, 90));
    f.control.SetButtonFlow(cbfHorizontal);
    const int g = f.control.GutterSize();
    const int side = f.control.SideBufferSize();
    QCOMPARE(side, g + 8);
    const int rows = std::max(1, (90 - side) / 24);
    // Rounds up, so that a partly filled column counts. With a gutter of 16 the side buffer is 24,
    // (90 - 24) / 24 gives 2 rows, (5 + 1) / 2 gives 3 columns, and the category ends at 3 * 24 +
    // 5 = 77.
    const int cols = (5 + rows - 1) / rows;
    QCOMPARE(f.category(0)->End(), cols * 24 + 5);
    QRect bounds, area;
    f.control.GetCategoryBounds(f.category(0), 0, bounds, area);
    QCOMPARE(bounds, RectFromEdges(1, 2, f.category(0)->End() - 1, 87));
    QCOMPARE(area.left(), 3);
    QCOMPARE(area.top(), g + 3);
    // Buttons go row by row across the category's columns.
    QCOMPARE(f.control.GetButtonRect(f.button(0, 1)), QRect(3 + 24, g + 3, 24, 24));
    const int end = f.category(0)->End();
    QCOMPARE(f.control.GetCategoryAt(end, 10), f.category(0));
    QCOMPARE(f.control.GetCategoryAt(end + 1, 10), f.category(1));
    // Too many categories for the width scroll along X.
    for (int i = 0; i < 20; ++i)
        f.control.Categories()->Add()->Items()->Add();
    // A category with one button takes 24 + 5 = 29 pixels along X, so the twenty added ones need
    // 580 where the client has 300.
    QVERIFY(f.control.ScrollBarShown());
    QVERIFY(f.control.horizontalScrollBar()->isVisible());
    QVERIFY(!f.control.verticalScrollBar()->isVisible());
    f.control.Scroll(TWideCategoryButtons::scLineDown);
    // One line of scrolling moves the content by one gutter size, in horizontal flow as well, so
    // the first pixel of the second category is now found that much further left.
    QCOMPARE(f.control.GetCategoryAt(end + 1 - g, 10), f.category(1));
}

// Scroll positions count lines of one gutter size, not pixels. The test works out the page and the
// last position from the layout and then checks that the commands stop at both ends.
void tst_WideCategoryButtons::scrollingIsClamped()
{
    Fixture f({3, 3, 3, 3, 3, 3}, boFullSize | boShowCaptions, QSize(150, 200));
    QVERIFY(f.control.ScrollBarShown());
    const int g = f.control.GutterSize();
    const int total = f.category(5)->End();
    const int extent = f.control.viewport()->height();
    const int nMax = total / g;
    const int page = std::min(extent / g, nMax);
    QCOMPARE(f.control.PageAmount(), page);
    // The extra line makes up for the remainder lost in total / g. With a gutter of 16, a total of
    // 558 and an extent of 200, nMax is 34, the page 12 and the last position 23. Position 22
    // would show the content up to 22 * 16 + 200 = 552, 6 pixels short of its end.
    QCOMPARE(f.control.ScrollMax(), nMax + 1 - page);
    f.control.Scroll(TWideCategoryButtons::scLineUp);
    QCOMPARE(f.control.ScrollPos(), 0);
    f.control.Scroll(TWideCategoryButtons::scPageDown);
    QCOMPARE(f.control.ScrollPos(), page);
    f.control.Scroll(TWideCategoryButtons::scBottom);
    QCOMPARE(f.control.ScrollPos(), f.control.ScrollMax());
    // Already at the last position, neither a line nor a page further may move it.
    f.control.Scroll(TWideCategoryButtons::scLineDown);
    f.control.Scroll(TWideCategoryButtons::scPageDown);
    QCOMPARE(f.control.ScrollPos(), f.control.ScrollMax());
    f.control.Scroll(TWideCategoryButtons::scTop);
    QCOMPARE(f.control.ScrollPos(), 0);
    // A thumb position is taken as it is.
    f.control.Scroll(TWideCategoryButtons::scPosition, 2);
    QCOMPARE(f.control.ScrollPos(), 2);
    // Rectangles and hit tests follow the scrolled place.
    QCOMPARE(f.control.GetButtonRect(f.button(0, 0)).top(), g + 3 - 2 * g);
    // Start() is a place in the unscrolled layout, so two lines are taken off to get the client
    // coordinate. The probes lie one pixel to either side of it and leave the boundary itself to
    // categoryExtentsAndBoundaries.
    const int secondStart = f.category(1)->Start() - 2 * g;
    QCOMPARE(f.control.GetCategoryAt(5, secondStart - 1), f.category(0));
    QCOMPARE(f.control.GetCategoryAt(5, secondStart + 1), f.category(1));
    // A layout with room for everything drops the scroll bar and the position.
    f.control.resize(150, 2000);
    // The position was 2 before the resize, so the zero below shows that it is reset and not
    // merely left alone.
    QVERIFY(!f.control.ScrollBarShown());
    QCOMPARE(f.control.ScrollPos(), 0);
}

// Checks that ScrollIntoView moves by whole lines and by no more than needed, first towards the
// end and then back.
void tst_WideCategoryButtons::scrollIntoView()
{
    Fixture f({3, 3, 3, 3, 3, 3}, boFullSize | boShowCaptions, QSize(150, 200));
    TWideButtonItem *last = f.button(5, 2);
    f.control.ScrollIntoView(last);
    const QRect cell = f.control.GetButtonRect(last);
    QVERIFY2(cell.bottom() < f.control.viewport()->height(), "the last button is shown");
    // The gap below the button is smaller than one line, so one line less would have cut the
    // button off. y() + height() is the exclusive edge, while bottom() in the check above is the
    // last pixel itself.
    QVERIFY(cell.y() + cell.height() > f.control.viewport()->height() - f.control.GutterSize());
    // Back up by the fewest lines that show the first button.
    f.control.ScrollIntoView(f.button(0, 0));
    QVERIFY(f.control.GetButtonRect(f.button(0, 0)).top() >= 0);
    // Unscrolled, the first button's top is at gutter + 3. Coming from below, position 1 already
    // shows it whole with its top at 3, so the control must stop there and not go on to 0.
    QVERIFY(f.control.GetButtonRect(f.button(0, 0)).top() < f.control.GutterSize());
    // A button of a collapsed category brings its category.
    f.category(5)->SetCollapsed(true);
    f.control.ScrollIntoView(last);
    QVERIFY(f.control.GetCategoryRect(f.category(5)).bottom() <= f.control.viewport()->height());
}

// A new category takes its colour from a table of ten by a running position, so the eleventh gets
// the first colour again.
void tst_WideCategoryButtons::colourTableWrapsAfterTen()
{
    // The position is shared between controls and categories added by other tests may have moved
    // it on, so it is set back before the first Add().
    SetDefaultCategoryColorPosition(0);
    TWideCategoryButtons control;
    QList<TColor> colours;
    for (int i = 0; i < 11; ++i)
        colours.append(control.Categories()->Add()->Color());
    QCOMPARE(colours.first(), TColor(0xFFEAFF));
    QCOMPARE(colours[1], TColor(0xF4F4F4));
    QCOMPARE(colours[9], TColor(0xFFEAEA));
    QCOMPARE(colours[10], colours.first());
    QCOMPARE(control.Categories()->Items(0)->TextColor(), clWindowText);
    QCOMPARE(control.Categories()->Items(0)->GradientColor(), clNone);
}

// Follows one control through a series of clicks. Three counters tell apart the click on a button,
// the change of selection and the click on the control as a whole. The steps build on each other,
// so the expected totals depend on their order.
void tst_WideCategoryButtons::clickSelectsAndToggles()
{
    Fixture f({3, 0});
    QList<TWideButtonItem *> clicked;
    QList<TWideButtonItem *> selections;
    int controlClicks = 0;
    // The handlers gather pointers in lists, so the checks below cover both how often an event
    // came and for which object.
    f.control.OnButtonClicked = [&](TWideCategoryButtons *, TWideButtonItem *b, int, int) {
        clicked.append(b);
    };
    f.control.OnSelectedItemChange = [&](TWideCategoryButtons *, TWideButtonItem *b, int, int) {
        selections.append(b);
    };
    f.control.OnClick = [&](QObject *) {
        ++controlClicks;
    };
    TWideButtonItem *b1 = f.button(0, 1);
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, f.centre(b1));
    QCOMPARE(f.control.SelectedItem(), b1);
    QCOMPARE(f.control.FocusedItem(), b1);
    QCOMPARE(clicked, QList<TWideButtonItem *>{b1});
    QCOMPARE(selections, QList<TWideButtonItem *>{b1});
    // A click on the selected button clicks again but changes no selection.
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, f.centre(b1));
    QCOMPARE(clicked.size(), 2);
    QCOMPARE(selections.size(), 1);
    QCOMPARE(controlClicks, 2);
    // Its own handler runs instead of the control's event.
    int own = 0;
    // The button's own handler gets the control as its sender, not the button.
    b1->OnClick = [&](QObject *sender) {
        QCOMPARE(sender, &f.control);
        ++own;
    };
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, f.centre(b1));
    QCOMPARE(own, 1);
    // The total stays at 2: with a handler of its own on the button, the control's OnButtonClicked
    // is not raised.
    QCOMPARE(clicked.size(), 2);
    // Pressed on one button and released on another: the category toggles, nothing is clicked.
    QList<TWideButtonCategory *> collapsedEvents;
    f.control.OnCategoryCollapase = [&](TWideCategoryButtons *, TWideButtonCategory *c) {
        collapsedEvents.append(c);
    };
    // Press and release are sent apart because a click needs both on the same button. The down
    // button is 0 and the release falls on 2, so the release counts for the category.
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, f.centre(f.button(0, 0)));
    QTest::mouseRelease(f.viewport(), Qt::LeftButton, {}, f.centre(f.button(0, 2)));
    QVERIFY(f.category(0)->Collapsed());
    QCOMPARE(collapsedEvents, QList<TWideButtonCategory *>{f.category(0)});
    QCOMPARE(clicked.size(), 2);
    // Anywhere on a category with buttons toggles it; a category without buttons only clicks.
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, QPoint(100, 4));
    QVERIFY(!f.category(0)->Collapsed());
    // Start() is read after the first category was expanded again, since collapsing or expanding
    // it moves the second one.
    const int emptyY = f.category(1)->Start() + 3;
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, QPoint(100, emptyY));
    QVERIFY(!f.category(1)->Collapsed());
    // The event comes for both directions: once for the collapse by press and release, once for
    // the expansion by the click at y = 4. The empty category adds none.
    QCOMPARE(collapsedEvents.size(), 2);
    // Every release so far counted as a click on the control: two on b1, one with its own handler,
    // the one that collapsed, the one that expanded and the one on the empty category.
    QCOMPARE(controlClicks, 6);
}

// Walks the selection through the grid by keys. Up and Down keep the column where they can and
// otherwise go to the last button of the row. The height of 800 leaves room for all categories, as
// a scroll bar would take width from the two columns.
void tst_WideCategoryButtons::upAndDownCrossCategories()
{
    // Two columns: 5 buttons in rows of 2, then 3 buttons, then an empty category, then 1.
    Fixture f({5, 3, 0, 1}, boShowCaptions, QSize(58, 800));
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = {}) {
        QTest::keyClick(&f.control, k, m);
    };
    // With nothing selected Up has no effect, while Down starts at the first button.
    key(Qt::Key_Up);
    QCOMPARE(f.control.SelectedItem(), nullptr);
    key(Qt::Key_Down);
    QCOMPARE(f.control.SelectedItem(), f.button(0, 0));
    key(Qt::Key_Right);
    QCOMPARE(f.control.SelectedItem(), f.button(0, 1));
    // Down adds the number of columns: 1 + 2 = 3.
    key(Qt::Key_Down);
    QCOMPARE(f.control.SelectedItem(), f.button(0, 3));
    key(Qt::Key_Down); // the last row has only column 0
    QCOMPARE(f.control.SelectedItem(), f.button(0, 4));
    key(Qt::Key_Down); // into the next category, same column
    QCOMPARE(f.control.SelectedItem(), f.button(1, 0));
    key(Qt::Key_Right);
    // Column 1 of row 2 would be index 2 * 2 + 1 = 5, but the category ends at 4.
    key(Qt::Key_Up); // back up: column 1 of the last row of the first, held to its count
    QCOMPARE(f.control.SelectedItem(), f.button(0, 4));
    key(Qt::Key_End);
    QCOMPARE(f.control.SelectedItem(), f.button(3, 0));
    // The second category has the rows 0, 1 and 2 alone, so column 0 of its last row is button 2.
    key(Qt::Key_Up); // skips the empty category
    QCOMPARE(f.control.SelectedItem(), f.button(1, 2));
    key(Qt::Key_Home);
    QCOMPARE(f.control.SelectedItem(), f.button(0, 0));
    // Ctrl+Left collapses; on a collapsed category it moves instead; Ctrl+Right expands.
    key(Qt::Key_Right);
    // Collapsing leaves the selection on button 1 although it is hidden now. The second Ctrl+Left
    // below therefore steps from 1 to 0.
    key(Qt::Key_Left, Qt::ControlModifier);
    QVERIFY(f.category(0)->Collapsed());
    QCOMPARE(f.control.SelectedItem(), f.button(0, 1));
    key(Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(f.control.SelectedItem(), f.button(0, 0));
    key(Qt::Key_Right, Qt::ControlModifier);
    QVERIFY(!f.category(0)->Collapsed());
    // Enter expands, selects and clicks.
    f.category(0)->SetCollapsed(true);
    TWideButtonItem *clicked = nullptr;
    f.control.OnButtonClicked = [&](TWideCategoryButtons *, TWideButtonItem *b, int, int) {
        clicked = b;
    };
    // The selected button 0 is hidden in the collapsed category, so Enter has to expand it before
    // the click.
    key(Qt::Key_Return);
    QVERIFY(!f.category(0)->Collapsed());
    QCOMPARE(clicked, f.button(0, 0));
}

// Checks the three uses of the wheel: a notch alone moves one line, with Ctrl one page, and with
// Shift it steps the selection instead.
void tst_WideCategoryButtons::wheelScrollsPagesAndSteps()
{
    Fixture f({3, 3, 3, 3, 3, 3}, boFullSize | boShowCaptions, QSize(150, 200));
    wheel(f.viewport(), -120, Qt::NoModifier);
    QCOMPARE(f.control.ScrollPos(), 1);
    wheel(f.viewport(), 120, Qt::NoModifier);
    QCOMPARE(f.control.ScrollPos(), 0);
    wheel(f.viewport(), -120, Qt::ControlModifier);
    QCOMPARE(f.control.ScrollPos(), f.control.PageAmount());
    // Shift steps the selection, across categories, and scrolls it into view.
    wheel(f.viewport(), -120, Qt::ShiftModifier);
    QCOMPARE(f.control.SelectedItem(), nullptr); // nothing selected: nothing to step from
    // Button 2 is the last of its category, so one step forward has to cross into the next.
    f.control.SetSelectedItem(f.button(0, 2));
    wheel(f.viewport(), -120, Qt::ShiftModifier);
    QCOMPARE(f.control.SelectedItem(), f.button(1, 0));
    // From button 0 of the third category, one step back would reach the last button of the
    // second. That is hidden now, so the step goes on to the last button of the first.
    f.category(1)->SetCollapsed(true);
    f.control.SetSelectedItem(f.button(2, 0));
    wheel(f.viewport(), 120, Qt::ShiftModifier); // passes over the collapsed category
    QCOMPARE(f.control.SelectedItem(), f.button(0, 2));
    QVERIFY(f.control.GetButtonRect(f.button(0, 2)).top() >= 0);
}

// The upper half of a button means the gap before it, the lower half the gap after it. A button at
// index i already lies between gaps i and i + 1, so a move into either changes nothing and is
// refused. Index 3 in the "over" column stands for the single button of the second category.
void tst_WideCategoryButtons::dragOverRefusals_data()
{
    QTest::addColumn<int>("dragged");
    QTest::addColumn<int>("over");
    QTest::addColumn<bool>("lowerHalf");
    QTest::addColumn<bool>("accepted");
    // One column A, B, C in category 0; category 1 holds one button.
    QTest::newRow("onto itself") << 0 << 0 << false << false;
    QTest::newRow("just behind itself") << 0 << 0 << true << false;
    QTest::newRow("next button's upper half") << 0 << 1 << false << false;
    // Gap 2 lies behind B, so the order becomes B, A, C.
    QTest::newRow("next button's lower half") << 0 << 1 << true << true;
    // The end of the button's own category is refused as a target, even for B, which is not the
    // last button.
    QTest::newRow("last button's lower half: own end") << 1 << 2 << true << false;
    // C goes into gap 0, which gives C, A, B.
    QTest::newRow("moving up") << 2 << 0 << false << true;
    // The end of another category is accepted, in contrast to the end of its own.
    QTest::newRow("other category") << 0 << 3 << true << true;
}

// Drives the drag by calling DragOverAt directly. The mouse press must come first, since it is
// what records the dragged button that the refusals are judged against.
void tst_WideCategoryButtons::dragOverRefusals()
{
    QFETCH(int, dragged);
    QFETCH(int, over);
    QFETCH(bool, lowerHalf);
    QFETCH(bool, accepted);
    Fixture f({3, 1}, boFullSize | boShowCaptions | boAllowReorder);
    auto at = [&](int i) {
        return i < 3 ? f.button(0, i) : f.button(1, 0);
    };
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, f.centre(at(dragged)));
    QCOMPARE(f.control.DragButton(), at(dragged));
    const QRect cell = f.control.GetButtonRect(at(over));
    // Stays 2 pixels inside the cell, clear of its edge and far from the middle. A 24-pixel cell
    // with its top at 20 is probed at y = 22 or at y = 41.
    const QPoint point(cell.center().x(), lowerHalf ? cell.bottom() - 2 : cell.top() + 2);
    QCOMPARE(f.control.DragOverAt(point, false), accepted);
    // Accepted drops show where the button lands: a top mark on the button after the gap.
    if (accepted && over < 3 && !lowerHalf)
        QCOMPARE(f.control.InsertionButton(bdsInsertTop), at(over));
    // A refused place must show no mark, so the user sees none where a drop would do nothing.
    if (!accepted)
        QCOMPARE(f.control.InsertionButton(bdsInsertTop), nullptr);
}

// Carries out whole drags, each a press that records the source and a DropAt that ends it. The
// order left by one drag is the starting point of the next.
void tst_WideCategoryButtons::dropMovesButtonsAndCategories()
{
    Fixture f({3, 1, 0}, boFullSize | boShowCaptions | boAllowReorder);
    // Kept as pointers because the indexes change with each drop. A move keeps the button object
    // itself, so these stay valid.
    TWideButtonItem *a = f.button(0, 0), *b = f.button(0, 1), *c = f.button(0, 2);
    QList<QPair<TWideButtonCategory *, TWideButtonCategory *>> moves;
    f.control.OnReorderButton = [&](TWideCategoryButtons *,
                                    TWideButtonItem *,
                                    TWideButtonCategory *s,
                                    TWideButtonCategory *t) {
        moves.append(qMakePair(s, t));
    };
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, f.centre(c));
    f.control.DropAt(f.control.GetButtonRect(a).topLeft() + QPoint(5, 2), false);
    // C was dropped on the upper half of A, so it lands before A and moves the other two down by
    // one.
    QCOMPARE(f.category(0)->Items()->Items(0), c);
    QCOMPARE(f.category(0)->Items()->Items(1), a);
    QCOMPARE(f.category(0)->Items()->Items(2), b);
    QCOMPARE(moves.size(), 1);
    // A drop ends the drag and forgets the dragged button, so each drag below needs a press of its
    // own.
    QCOMPARE(f.control.DragButton(), nullptr);
    // A refused drop (onto itself) moves nothing and raises nothing.
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, f.centre(a));
    f.control.DropAt(f.control.GetButtonRect(a).topLeft() + QPoint(5, 2), false);
    QCOMPARE(a->Index(), 1);
    QCOMPARE(moves.size(), 1);
    // Into another category, before its button; the selection of the moved button survives.
    f.control.SetSelectedItem(a);
    TWideButtonItem *other = f.button(1, 0);
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, f.centre(a));
    f.control.DropAt(f.control.GetButtonRect(other).topLeft() + QPoint(5, 2), false);
    QCOMPARE(a->Category(), f.category(1));
    QCOMPARE(a->Index(), 0);
    QCOMPARE(f.control.SelectedItem(), a);
    // The event passes the source category first and the target second.
    QCOMPARE(moves.last(), qMakePair(f.category(0), f.category(1)));
    // The target has grown to two buttons, so its layout must have been worked out again after the
    // drop.
    QCOMPARE(f.category(1)->End() - f.category(1)->Start(), 2 * 24 + 5 + f.control.GutterSize());
    // A category dragged below the last one goes to the end; the last one cannot.
    TWideButtonCategory *first = f.category(0);
    QList<TWideButtonCategory *> reordered;
    f.control.OnReorderCategory
        = [&](TWideCategoryButtons *, TWideButtonCategory *s, TWideButtonCategory *) {
              reordered.append(s);
          };
    // At y = 3 the press falls on the caption strip above the first button, so it picks up the
    // category and not a button.
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, QPoint(100, 3));
    QCOMPARE(f.control.DragCategory(), first);
    const QPoint below(100, f.category(2)->End() + 10);
    QVERIFY(f.control.DragOverAt(below, false));
    f.control.DropAt(below, false);
    QCOMPARE(f.category(2), first);
    QCOMPARE(reordered, QList<TWideButtonCategory *>{first});
    // The category is pressed at its new place. The point below stays usable, because reordering
    // changes the sequence but not the total length.
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, QPoint(100, first->Start() + 3));
    QCOMPARE(f.control.DragCategory(), first);
    QVERIFY(!f.control.DragOverAt(below, false));
    QVERIFY(f.control.DragOverAt(QPoint(100, 3), false));
}

// Checks a drop with the copy flag set, the second argument of DragOverAt and DropAt. Hint and
// image index get values of their own first, so that the copy can be shown to take them over.
void tst_WideCategoryButtons::ctrlDropCopies()
{
    Fixture f({2}, boFullSize | boShowCaptions | boAllowReorder | boAllowCopyingButtons);
    TWideButtonItem *a = f.button(0, 0);
    a->SetHint(QStringLiteral("hint"));
    a->SetImageIndex(3);
    TWideButtonItem *source = nullptr, *copy = nullptr;
    f.control.OnCopyButton = [&](TWideCategoryButtons *, TWideButtonItem *s, TWideButtonItem *c) {
        source = s;
        copy = c;
    };
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, f.centre(a));
    const QPoint upperHalfOfItself = f.control.GetButtonRect(a).topLeft() + QPoint(5, 2);
    QVERIFY(!f.control.DragOverAt(upperHalfOfItself, false));
    // The same point is refused for a move and accepted for a copy: moving a button onto itself
    // changes nothing, while a copy adds a button there.
    QVERIFY(f.control.DragOverAt(upperHalfOfItself, true));
    f.control.DropAt(upperHalfOfItself, true);
    QCOMPARE(source, a);
    QVERIFY(copy && copy != a);
    QCOMPARE(f.category(0)->Items()->Count(), 3);
    QCOMPARE(copy->Index(), 0); // just before the original
    QCOMPARE(copy->Caption(), a->Caption());
    QCOMPARE(copy->Hint(), QStringLiteral("hint"));
    QCOMPARE(copy->ImageIndex(), 3);
}

// Makes one button selected, focused, hot, pressed and dragged at once and then deletes it. Each
// pointer the control holds to it has to be cleared, or later painting and input would use a
// deleted object.
void tst_WideCategoryButtons::removalClearsReferences()
{
    Fixture f({3}, boFullSize | boShowCaptions | boAllowReorder);
    TWideButtonItem *b = f.button(0, 1);
    QList<TWideButtonItem *> selections;
    f.control.SetSelectedItem(b);
    // Connected after the selection was made, so the list records only what the removals cause.
    f.control.OnSelectedItemChange = [&](TWideCategoryButtons *, TWideButtonItem *s, int, int) {
        selections.append(s);
    };
    // Built by hand with no mouse button held, which makes it a plain hover and sets the hot
    // button.
    QMouseEvent move(QEvent::MouseMove,
                     f.centre(b),
                     f.viewport()->mapToGlobal(f.centre(b)),
                     Qt::NoButton,
                     Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(f.viewport(), &move);
    QCOMPARE(f.control.HotButton(), b);
    QTest::mousePress(f.viewport(), Qt::LeftButton, {}, f.centre(b));
    QCOMPARE(f.control.DownButton(), b);
    QVERIFY(f.control.DragOverAt(f.control.GetButtonRect(f.button(0, 0)).topLeft() + QPoint(5, 2),
                                 false));
    QCOMPARE(f.control.InsertionButton(bdsInsertBottom), nullptr);
    // The drop would go before the first button, so the mark is on that button's top.
    QCOMPARE(f.control.InsertionButton(bdsInsertTop), f.button(0, 0));
    delete f.button(0, 0); // holds a mark
    QCOMPARE(f.control.InsertionButton(bdsInsertTop), nullptr);
    delete b;
    // Exactly one entry: deleting the unselected button 0 raised no change, and deleting the
    // selected one raised a single change to null.
    QCOMPARE(selections, QList<TWideButtonItem *>{nullptr});
    QCOMPARE(f.control.SelectedItem(), nullptr);
    QCOMPARE(f.control.FocusedItem(), nullptr);
    QCOMPARE(f.control.HotButton(), nullptr);
    QCOMPARE(f.control.DownButton(), nullptr);
    QCOMPARE(f.control.DragButton(), nullptr);
    QCOMPARE(f.category(0)->Items()->Count(), 1);
    render(f.control); // paints without the removed buttons
    // Deleting the category of the selected button clears the selection too.
    f.control.SetSelectedItem(f.button(0, 0));
    // The button goes with its category, so the selection must be cleared on this way of removal
    // too.
    delete f.category(0);
    QCOMPARE(f.control.SelectedItem(), nullptr);
    QCOMPARE(selections.last(), nullptr);
    QCOMPARE(f.control.Categories()->Count(), 0);
}

// Checks where the hint text comes from: the button's hint, else its caption, else the category's
// caption over the caption strip. Below the last category HintAt returns false.
void tst_WideCategoryButtons::hints()
{
    Fixture f({2});
    f.button(0, 1)->SetHint(QStringLiteral("second"));
    QString hint;
    QRect area;
    QVERIFY(f.control.HintAt(f.centre(f.button(0, 0)), hint, area));
    QCOMPARE(hint, QStringLiteral("B0")); // no hint: the caption
    QCOMPARE(area, f.control.GetButtonRect(f.button(0, 0)));
    QVERIFY(f.control.HintAt(f.centre(f.button(0, 1)), hint, area));
    QCOMPARE(hint, QStringLiteral("second"));
    QVERIFY(f.control.HintAt(QPoint(50, 3), hint, area));
    QCOMPARE(hint, QStringLiteral("Category 1"));
    QCOMPARE(area.width(), f.control.GutterSize());
    QVERIFY(!f.control.HintAt(QPoint(50, f.category(0)->End() + 5), hint, area));
    // The handler may replace the text through its reference parameters, and setting handled makes
    // its text win over the button's own "second".
    f.control.OnGetHint = [](TWideCategoryButtons *,
                             TWideButtonItem *b,
                             TWideButtonCategory *,
                             QString &text,
                             bool &handled) {
        text = b ? QStringLiteral("mine") : QString();
        handled = true;
    };
    QVERIFY(f.control.HintAt(f.centre(f.button(0, 1)), hint, area));
    QCOMPARE(hint, QStringLiteral("mine"));
}

// Checks that a button with an action shows the action's values wherever it has none of its own,
// and that this link ends when the action is deleted.
void tst_WideCategoryButtons::actionLink()
{
    Fixture f({1});
    TWideButtonItem *button = f.button(0, 0);
    // The fixture gave the button the caption "B0", which would hide the action's text, so it is
    // emptied first.
    button->SetCaption(QString());
    auto *action = new QAction(QStringLiteral("Open"), &f.control);
    action->setToolTip(QStringLiteral("Opens it"));
    // The action's data serves as the image index.
    action->setData(4);
    int triggered = 0;
    connect(action, &QAction::triggered, this, [&] { ++triggered; });
    button->SetAction(action);
    // Empty values take the action's; a value of its own stays.
    QCOMPARE(button->Caption(), QStringLiteral("Open"));
    QCOMPARE(button->Hint(), QStringLiteral("Opens it"));
    QCOMPARE(button->ImageIndex(), 4);
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, f.centre(button));
    QCOMPARE(triggered, 1);
    action->setText(QStringLiteral("Open all"));
    QCOMPARE(button->Caption(), QStringLiteral("Open all"));
    // From here on the caption is the button's own, so the next change of the action's text no
    // longer shows.
    button->SetCaption(QStringLiteral("Mine"));
    action->setText(QStringLiteral("Open again"));
    QCOMPARE(button->Caption(), QStringLiteral("Mine"));
    // The action is a child of the control, but deleting it early is allowed: Qt takes it out of
    // its parent's list. The button must drop its pointer as well, since the click below would
    // otherwise reach a deleted action.
    delete action;
    QCOMPARE(button->Action(), nullptr);
    QTest::mouseClick(f.viewport(), Qt::LeftButton, {}, f.centre(button));
    QCOMPARE(triggered, 1);
}

// Checks the strips at both ends of the client where a drag scrolls by itself. The result is the
// direction, 1 towards the end and -1 towards the start, and the delay runs from 20 at the edge to
// 420 at the inner border. With a gutter of 16 and a height of 200 the lower strip begins at y =
// 168.
void tst_WideCategoryButtons::autoScrollZones()
{
    Fixture f({3, 3, 3, 3, 3, 3}, boFullSize | boShowCaptions, QSize(150, 200));
    const int h = f.control.viewport()->height();
    const int z = std::max(2 * f.control.GutterSize(), 6);
    int delay = 0;
    QCOMPARE(f.control.AutoScrollZone(QPoint(20, h), delay), 1);
    QCOMPARE(delay, 20);
    QCOMPARE(f.control.AutoScrollZone(QPoint(20, h - z), delay), 1);
    QCOMPARE(delay, 420);
    QCOMPARE(f.control.AutoScrollZone(QPoint(20, h - z - 1), delay), 0);
    QCOMPARE(f.control.AutoScrollZone(QPoint(20, 0), delay), 0); // already at the top
    f.control.Scroll(TWideCategoryButtons::scBottom);
    QCOMPARE(f.control.AutoScrollZone(QPoint(20, h), delay), 0); // already at the end
    QCOMPARE(f.control.AutoScrollZone(QPoint(20, 0), delay), -1);
    QCOMPARE(delay, 20);
}

// Probes single pixels of a painted category: the cut corners, the outline, the fill and the
// ground outside.
void tst_WideCategoryButtons::paintsCutCornersAndOutline()
{
    Fixture f({1}, boShowCaptions | boFullSize, QSize(120, 100));
    const TColor base = 0x4080C0;
    f.control.SetColor(clWhite);
    f.category(0)->SetColor(base);
    // Without a caption no text can cover the probed pixels.
    f.category(0)->SetCaption(QString());
    const QImage image = render(f.control);
    QRect bounds, area;
    f.control.GetCategoryBounds(f.category(0), 0, bounds, area);
    const int l = bounds.left(), t = bounds.top();
    // These are the exclusive edges, one more than right() and bottom() of the QRect, because the
    // outline runs along those very pixels.
    const int r = bounds.x() + bounds.width(), b = bounds.y() + bounds.height();
    for (const QPoint &corner : {QPoint(l, t),
                                 QPoint(l + 1, t),
                                 QPoint(l, t + 1),
                                 QPoint(r, t),
                                 QPoint(r - 1, t),
                                 QPoint(r, t + 1),
                                 QPoint(l, b),
                                 QPoint(r, b),
                                 QPoint(r - 1, b),
                                 QPoint(r, b - 1)})
        QCOMPARE(pixel(image, corner.x(), corner.y()), clWhite);
    // The outline is derived from the category's colour. At the top right it runs over the pixel
    // one step in from both edges, which closes the cut corner diagonally.
    const TColor line = Darker(base, 10);
    for (const QPoint &edge : {QPoint(l + 2, t),
                               QPoint(r - 2, t),
                               QPoint(r - 1, t + 1),
                               QPoint(r, t + 2),
                               QPoint(l, b - 2),
                               QPoint(l + 2, b)})
        QCOMPARE(pixel(image, edge.x(), edge.y()), line);
    QCOMPARE(pixel(image, r - 5, t + 5), base);
    QCOMPARE(pixel(image, 5, b + 3), clWhite);
    // Guards the checks above: if Darker returned its input, outline and fill could not be told
    // apart.
    QVERIFY(line != base);
}

// Selecting a button hidden in a collapsed category is shown on the category's frame instead. The
// same pixel is read before and after, so the selection is the only difference.
void tst_WideCategoryButtons::collapsedSelectedFrame()
{
    Fixture f({2}, boShowCaptions | boFullSize, QSize(120, 100));
    const TColor base = 0x4080C0;
    f.category(0)->SetColor(base);
    f.category(0)->SetCollapsed(true);
    const QRect frame = f.control.GetCategoryRect(f.category(0));
    const int probeY = frame.top() + frame.height() - 2;
    QCOMPARE(pixel(render(f.control), frame.left() + 1, probeY), base);
    f.control.SetSelectedItem(f.button(0, 1));
    QCOMPARE(pixel(render(f.control), frame.left() + 1, probeY), Darker(base, 75));
}

void tst_WideCategoryButtons::turnedCaptionNeedsRoom()
{
    // A collapsed category in horizontal flow turns its caption; it shows only with more than
    // 20 pixels of room (the frame's height - 16).
    auto drawn = [](int height) {
        // Renders the same control with and without its caption. Nothing else differs, so unequal
        // images mean that the caption was drawn.
        Fixture f({1}, boShowCaptions, QSize(200, height));
        f.control.SetButtonFlow(cbfHorizontal);
        f.category(0)->SetCollapsed(true);
        f.category(0)->SetTextColor(clBlack);
        f.category(0)->SetCaption(QStringLiteral("WWWWWW"));
        const QImage with = render(f.control);
        f.category(0)->SetCaption(QString());
        return with != render(f.control);
    };
    // Frame height = client height - 5: room = height - 21.
    QVERIFY(!drawn(41));
    // A height of 41 leaves 41 - 21 = 20 pixels, which is not enough; 42 leaves 21, the smallest
    // room that shows the caption.
    QVERIFY(drawn(42));
}

// Draws one button into an image and reads its face, frame and insertion marks. The cell covers x
// from 10 to 49 and y from 2 to 25, and the face with its frame begins one pixel further in.
void tst_WideCategoryButtons::buttonStatesAndMarks()
{
    Fixture f({1}, boShowCaptions | boFullSize);
    TWideButtonItem *button = f.button(0, 0);
    button->SetCaption(QString());
    QImage image(60, 30, QImage::Format_RGB32);
    // Whitens the image each time, because marks may lie outside the cell and would otherwise
    // remain from the previous call. The painter ends with the lambda, before pixels are read.
    auto draw = [&](TWideButtonDrawState state) {
        image.fill(Qt::white);
        QPainter canvas(&image);
        f.control.DrawButton(button, canvas, QRect(10, 2, 40, 24), state);
    };
    draw(0);
    const TColor regular = f.control.RegularButtonColor();
    QCOMPARE(pixel(image, 30, 14), regular);
    QCOMPARE(pixel(image, 11, 3), Darker(regular, 50));
    QCOMPARE(pixel(image, 10, 14), clWhite); // the cell's own border stays
    // The two states combine: hot chooses the base colour and selected darkens it.
    draw(bdsHot | bdsSelected);
    QCOMPARE(pixel(image, 30, 14), Darker(f.control.HotButtonColor(), 10));
    draw(bdsInsertLeft);
    const TColor bar = Darker(Darker(regular, 50), 50);
    // The left mark is two pixels wide across the cell's edge, one outside at x = 9 and one inside
    // at x = 10. The bottom mark further down covers the last two rows of the cell, 24 and 25.
    QCOMPARE(pixel(image, 9, 14), bar);
    QCOMPARE(pixel(image, 10, 14), bar);
    QCOMPARE(pixel(image, 8, 14), clWhite);
    draw(bdsInsertBottom);
    QCOMPARE(pixel(image, 30, 24), bar);
    QCOMPARE(pixel(image, 30, 25), bar);
    // With OnDrawButton nothing of the default drawing happens.
    int calls = 0;
    f.control.OnDrawButton = [&](TWideCategoryButtons *,
                                 TWideButtonItem *,
                                 QPainter &,
                                 const QRect &,
                                 TWideButtonDrawState) {
        ++calls;
    };
    draw(bdsInsertLeft | bdsSelected);
    QCOMPARE(calls, 1);
    QCOMPARE(pixel(image, 30, 14), clWhite);
    QCOMPARE(pixel(image, 9, 14), clWhite);
}

// Uses a list with one image, so that index 0 is valid and 1 is the first beyond the end. Counting
// pixels shows whether the icon was drawn, and the start of the text shows whether room was kept
// for it.
void tst_WideCategoryButtons::imageOutOfRangeDrawsNone()
{
    Fixture f({1}, boShowCaptions | boFullSize);
    TImageList images(16, 16);
    QImage magenta(16, 16, QImage::Format_ARGB32);
    magenta.fill(QColor(255, 0, 255));
    images.Add(magenta);
    f.control.SetImages(&images);
    TWideButtonItem *button = f.button(0, 0);
    auto magentaPixels = [&](int imageIndex, int &textOffset) {
        button->SetImageIndex(imageIndex);
        textOffset = -1;
        // The handler takes the place of the text drawing, so no letters cover the icon, and it
        // reports where the text would begin.
        f.control.OnDrawText = [&](TWideCategoryButtons *,
                                   TWideButtonItem *,
                                   QPainter &,
                                   const QRect &rect,
                                   TWideButtonDrawState) {
            textOffset = rect.left() - (1 + 8); // the text starts after the icon
        };
        QImage image(80, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter canvas(&image);
        f.control.DrawButton(button, canvas, QRect(0, 0, 80, 24), 0);
        // Ends the painting before the image is read, as the painter is still in scope here.
        canvas.end();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) == qRgb(255, 0, 255);
        return count;
    };
    int offset = 0;
    QCOMPARE(magentaPixels(0, offset), 16 * 16);
    // The text moves by the icon's 16 pixels and one more, from 9 to 26. Without a valid image it
    // stays at 9, which gives the offset 0.
    QCOMPARE(offset, 17);
    QCOMPARE(magentaPixels(1, offset), 0);
    QCOMPARE(offset, 0);
    QCOMPARE(magentaPixels(-1, offset), 0);
    // The list is declared after the fixture and so is destroyed first. Taking it off the control
    // here keeps the control from holding a pointer to it while it is torn down itself.
    f.control.SetImages(nullptr);
}

// Checks that an exception inside the panel painter does not reach the caller but ends in a
// warning, with what was painted until then left in place. A second call without the fault shows
// the full picture for comparison.
void tst_WideCategoryButtons::panelPainterSwallowsFailures()
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::black);
    const TColor color = 0x40C080;
    SetDrawCategoryPanelFaultHook([] { throw std::runtime_error("no more pens"); });
    // Must be set before the drawing. It also makes the warning compulsory, since Qt Test fails a
    // test whose expected message does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("category panel failed.*no more pens"));
    {
        QPainter canvas(&image);
        DrawCategoryPanel(canvas,
                          image.rect(),
                          boShowCaptions,
                          cbfVertical,
                          false,
                          TGradientDirection::gdHorizontal,
                          color,
                          color,
                          clWhite,
                          clBlack,
                          QStringLiteral("Info"));
    }
    // The hook is global, so it is cleared before the next check: a failing QCOMPARE returns from
    // the function at once and would leave it set for later callers.
    SetDrawCategoryPanelFaultHook({});
    QCOMPARE(pixel(image, 10, 10), color); // the fill done before the failure stays
    // Unhindered, the whole panel: outline, corners in the back colour, the inner area.
    image.fill(Qt::black);
    {
        QPainter canvas(&image);
        DrawCategoryPanel(canvas,
                          image.rect(),
                          boShowCaptions,
                          cbfVertical,
                          false,
                          TGradientDirection::gdHorizontal,
                          color,
                          color,
                          clWhite,
                          clBlack,
                          QStringLiteral("Info"));
    }
    // The image was black before the call, so white here comes from the painter's back colour in
    // the cut corner. Two pixels further right the outline begins, as in
    // paintsCutCornersAndOutline.
    QCOMPARE(pixel(image, 2, 1), clWhite);
    QCOMPARE(pixel(image, 4, 1), Darker(color, 10));
    QCOMPARE(pixel(image, 50, 40), clWhite);
    QCOMPARE(pixel(image, 5, 40), Darker(clWhite, 20));
}

// Supplies main() with an application object, which widgets need. The moc include has to follow
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(tst_WideCategoryButtons)
#include "tst_widecategorybuttons.moc"
