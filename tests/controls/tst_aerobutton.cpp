// The painted button: its states under synthesized mouse events, clicks, the drop-down menu's
// placement, automatic and desired sizes, and its picture in each state and style.
#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "controls/tzelvostyle.h"

#include "controls/icons/timagelist.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleOption>
#include <QTest>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

// A grey in the HLS model: lightness ((2v)·240 + 255) div 510; back (l·255 + 120) div 240.
TColor greyAdjusted(TColor greyColor, int delta)
{
    // Integer steps throughout, so the rounding matches to the last unit. For grey 220 and a delta
    // of -25, 105855 / 510 gives lightness 207, less 25 is 182, and 46530 / 240 gives 193. With a
    // delta of 0 the same path returns 220.
    const int v = ColorRed(greyColor);
    const int l = std::clamp((2 * v * 240 + 255) / 510 + delta, 0, 255);
    // Lightness 240 already comes back as 255, while the clamp above lets values up to 255
    // through, so the cap catches 241 to 255, which would otherwise leave the byte range.
    const int out = std::min(255, (l * 255 + 120) / 240);
    return RGBColor(out, out, out);
}

TColor grey(int v)
{
    return RGBColor(v, v, v);
}

// Turns an image pixel into the form RGBColor gives, so that it compares directly with the
// expected colours. Alpha is dropped and plays no part in the comparisons.
TColor pixel(const QImage &image, int x, int y)
{
    const QRgb p = image.pixel(x, y);
    return RGBColor(qRed(p), qGreen(p), qBlue(p));
}

// The caller owns the list and hands the button a bare pointer, so the tests declare the list
// before the button: locals are destroyed in reverse order and the list outlives its user. Colours
// made with qRgb are fully opaque.
std::unique_ptr<TImageList> solidList(QRgb color, int size = 16)
{
    auto list = std::make_unique<TImageList>(size, size);
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    list->Add(image);
    return list;
}

// The expected sizes are measured with the widget's own size and weight but the application's font
// family. Measuring with widget.font() as it is would give other widths wherever the two families
// differ.
QFont measureFont(const QWidget &widget)
{
    QFont font = widget.font();
    font.setFamily(QApplication::font().family());
    return font;
}

// Sends the event synchronously, so the state can be checked as soon as this returns, and the real
// mouse pointer need not be anywhere near the widget.
void enter(QWidget &widget)
{
    QEnterEvent event(
        QPointF(2, 2), widget.mapToGlobal(QPointF(2, 2)), widget.mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(&widget, &event);
}

// A leave event carries no position, so a plain QEvent of that type is enough.
void leave(QWidget &widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&widget, &event);
}

// The look of a plain grey button in a state: a flat fill when normal, else a box whose inside is
// shifted by the state's offset and whose outline by the offset less 25 once more.
struct Look
{
    // Compared with pixel (0, 0), which lies on the outline when the button has a box.
    TColor corner;
    // Compared with pixel (3, 3), far enough in to miss the outline.
    TColor inside;
};
// Works out both colours for a button in style asNone. For grey 220, hot gives 193 inside and 140
// at the corner; pressed gives 167 and 87.
Look expectedLook(TAeroButtonState state, TColor color)
{
    const int offset = state == bsHot ? -25 : state == bsPressed ? -50 : 0;
    // Normal and disabled both end here, so the two states are expected to look alike on a button
    // without image or caption.
    if (offset == 0)
        return {color, color};
    const TColor inside = greyAdjusted(color, offset);
    // The outline starts from the already shifted inside colour, not from the button's own: for
    // hot, 220 goes to 193 by -25, and 193 then goes to 140 by -50. Applying both shifts to 220 at
    // once would round differently.
    return {greyAdjusted(inside, offset - 25), inside};
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data fills
// the table whose rows feed the test of the same name. Tests that check colours mostly choose
// asNone and a plain grey, so that the expected pixels can be calculated.
class tst_AeroButton : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test and each data row, so all of them start from theme 0 whatever ran
    // earlier.
    void init() { SetAeroTheme(0); }

    // First: nothing before it may have loaded the image plugins.
    void styleExtensionArrowsWithoutImagePlugins();

    void stateTable();
    void rightClickPressesWithoutClick();
    void releaseOutsideCancels();
    void subFolderArrowZone_data();
    void subFolderArrowZone();
    void dropDownPlacement_data();
    void dropDownPlacement();
    void dropDownMenuOpensAboveNearTheBottom();
    void autoSize_data();
    void autoSize();
    void desiredSize();
    void textWidthsKeptPerFontAndText();
    void imageOnlyButton_data();
    void imageOnlyButton();
    void disabledLooks();
    void useParentShowsThePanelUntilHot();
    void chevrons_data();
    void chevrons();
    void separatorStyle();
    void settersMarkThePicture();

private:
    // A shown window holding one button, so that synthesized events reach it as from a user.
    struct Harness
    {
        QWidget window;
        // A child of window, which deletes it. The window is declared first because members are
        // built in that order and the button's constructor is given its address.
        TAeroButton *button;
        Harness()
            : button(new TAeroButton(&window))
        {
            window.resize(200, 60);
            // The tests count on this size: x = 80 and y = 24 are the first column and row outside
            // the button, and the arrow zone is reckoned from the width of 80.
            button->setGeometry(10, 10, 80, 24);
            button->SetAeroStyle(asNone);
            button->SetColor(grey(220));
            window.show();
        }
    };
};

// Walks one button through a whole visit of the mouse and a spell of being disabled, checking
// state, signals and picture after each step.
void tst_AeroButton::stateTable()
{
    Harness h;
    QVERIFY(QTest::qWaitForWindowExposed(&h.window));
    TAeroButton &button = *h.button;
    QSignalSpy clicks(&button, &TAeroButton::OnClick);
    QSignalSpy buttonClicks(&button, &TAeroButton::OnButtonClick);
    const QPoint inside(40, 12);

    // The steps build on each other: each one starts from the state its predecessor left, and
    // clicks is the running total, not the number for that step. Inserting or moving a step
    // changes what the later rows must expect.
    struct Step
    {
        const char *name;
        std::function<void()> act;
        TAeroButtonState state;
        int clicks;
    };
    const Step steps[] = {
        {"enter", [&] { enter(button); }, bsHot, 0},
        {"down", [&] { QTest::mousePress(&button, Qt::LeftButton, {}, inside); }, bsPressed, 0},
        {"up", [&] { QTest::mouseRelease(&button, Qt::LeftButton, {}, inside); }, bsHot, 1},
        {"leave", [&] { leave(button); }, bsNormal, 1},
        {"disabled", [&] { button.setEnabled(false); }, bsDisabled, 1},
        {"enter while disabled", [&] { enter(button); }, bsDisabled, 1},
        {"enabled again", [&] { button.setEnabled(true); }, bsNormal, 1},
    };
    for (const Step &step : steps) {
        step.act();
        button.grab(); // paints, drawing a marked picture
        QVERIFY2(button.State() == step.state, step.name);
        QVERIFY2(clicks.size() == step.clicks, step.name);
        // Without an arrow zone the two signals go together, one button click for each click.
        QCOMPARE(buttonClicks.size(), clicks.size());
        const Look look = expectedLook(step.state, grey(220));
        QVERIFY2(pixel(button.DoubleBuffer(), 0, 0) == look.corner, step.name);
        QVERIFY2(pixel(button.DoubleBuffer(), 3, 3) == look.inside, step.name);
    }
    // The signal's first argument is the button that sent it. By now the spy holds exactly one
    // click, so first() has something to return.
    QCOMPARE(clicks.first().at(0).value<TAeroButton *>(), &button);
}

// The right button drives the same states as the left, pressed and then hot after a release
// inside, but neither signal may be sent.
void tst_AeroButton::rightClickPressesWithoutClick()
{
    Harness h;
    QVERIFY(QTest::qWaitForWindowExposed(&h.window));
    TAeroButton &button = *h.button;
    QSignalSpy clicks(&button, &TAeroButton::OnClick);
    QSignalSpy buttonClicks(&button, &TAeroButton::OnButtonClick);
    QTest::mousePress(&button, Qt::RightButton, {}, QPoint(20, 12));
    QCOMPARE(button.State(), bsPressed);
    // There is no grab between the press and this read, unlike in stateTable, so the picture has
    // to be up to date without a paint asked for by the test.
    QCOMPARE(pixel(button.DoubleBuffer(), 3, 3), expectedLook(bsPressed, grey(220)).inside);
    QTest::mouseRelease(&button, Qt::RightButton, {}, QPoint(20, 12));
    QCOMPARE(button.State(), bsHot);
    QCOMPARE(clicks.size(), 0);
    QCOMPARE(buttonClicks.size(), 0);
}

void tst_AeroButton::releaseOutsideCancels()
{
    Harness h;
    QVERIFY(QTest::qWaitForWindowExposed(&h.window));
    TAeroButton &button = *h.button;
    QSignalSpy clicks(&button, &TAeroButton::OnClick);
    QSignalSpy buttonClicks(&button, &TAeroButton::OnButtonClick);
    // One point beyond the left edge, then the first column past the right edge and the first row
    // past the lower one. The last two fail if the bounds check includes the far edge.
    for (const QPoint &outside : {QPoint(-5, 12), QPoint(80, 12), QPoint(40, 24)}) {
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(40, 12));
        QTest::mouseRelease(&button, Qt::LeftButton, {}, outside);
        // The state is normal rather than hot, since the pointer was released off the button.
        QCOMPARE(button.State(), bsNormal);
        QCOMPARE(pixel(button.DoubleBuffer(), 0, 0), grey(220));
    }
    QCOMPARE(clicks.size(), 0);
    QCOMPARE(buttonClicks.size(), 0);
}

// The zone is the last 16 pixels: on a button 80 wide it covers x = 64 to 79, so 64 is its first
// column and 63 the last one of the button proper. The chevron row clicks at x = 10, far from the
// zone, to show that the style alone holds back the button click.
void tst_AeroButton::subFolderArrowZone_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("x");
    QTest::addColumn<bool>("buttonClick");
    QTest::newRow("width - 10: arrow zone") << int(bsButton) << 80 - 10 << false;
    QTest::newRow("width - 16: arrow zone") << int(bsButton) << 80 - 16 << false;
    QTest::newRow("width - 17: the button") << int(bsButton) << 80 - 17 << true;
    QTest::newRow("chevron: never a button click") << int(bsCheveron) << 10 << false;
}

void tst_AeroButton::subFolderArrowZone()
{
    QFETCH(int, style);
    QFETCH(int, x);
    QFETCH(bool, buttonClick);
    Harness h;
    QVERIFY(QTest::qWaitForWindowExposed(&h.window));
    TAeroButton &button = *h.button;
    button.SetHasSubFolderArrow(true);
    button.SetStyle(TAeroButtonStyle(style));
    QSignalSpy clicks(&button, &TAeroButton::OnClick);
    QSignalSpy buttonClicks(&button, &TAeroButton::OnButtonClick);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(x, 12));
    // OnClick comes in all rows; the zone and the style decide about OnButtonClick alone.
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(buttonClicks.size(), buttonClick ? 1 : 0);
}

// Below, the expected point is the button's lower left corner; above, it is the upper left one.
// The lower edge decides: 576 + 24 = 600 still opens below, 577 + 24 = 601 opens above. On the
// lower monitor 874 counts as 74 from its top, and 1524 as 724, past 600.
void tst_AeroButton::dropDownPlacement_data()
{
    QTest::addColumn<QRect>("button");
    QTest::addColumn<QRect>("monitor");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("above");
    const QRect monitor(0, 0, 1280, 800); // three quarters: 600
    QTest::newRow("high up") << QRect(100, 100, 80, 24) << monitor << QPoint(100, 124) << false;
    QTest::newRow("lower edge at 600")
        << QRect(100, 576, 80, 24) << monitor << QPoint(100, 600) << false;
    QTest::newRow("lower edge at 601")
        << QRect(100, 577, 80, 24) << monitor << QPoint(100, 577) << true;
    // 3/4 of 1001 is 750.75, rounded 751.
    QTest::newRow("odd height") << QRect(0, 727, 80, 24) << QRect(0, 0, 1280, 1001)
                                << QPoint(0, 751) << false;
    QTest::newRow("odd height, below")
        << QRect(0, 728, 80, 24) << QRect(0, 0, 1280, 1001) << QPoint(0, 728) << true;
    // A monitor below another one is judged from its own top.
    QTest::newRow("lower monitor, near its top")
        << QRect(300, 850, 80, 24) << QRect(0, 800, 1280, 800) << QPoint(300, 874) << false;
    QTest::newRow("lower monitor, near its bottom")
        << QRect(300, 1500, 80, 24) << QRect(0, 800, 1280, 800) << QPoint(300, 1500) << true;
}

// The placement is worked out from two rectangles alone, so monitors of any size and position can
// be tried without a window or such a screen.
void tst_AeroButton::dropDownPlacement()
{
    QFETCH(QRect, button);
    QFETCH(QRect, monitor);
    const TDropDownPlacement placement = DropDownMenuPlacement(button, monitor);
    QTEST(placement.point, "point");
    QTEST(placement.above, "above");
}

// Checks with a real menu what dropDownPlacement checks by calculation. Both rounds share the menu
// but use a new button each, so the menu must also follow the button that opened it last.
void tst_AeroButton::dropDownMenuOpensAboveNearTheBottom()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QMenu menu;
    menu.addAction(QStringLiteral("First"));
    menu.addAction(QStringLiteral("Second"));
    for (const bool nearBottom : {false, true}) {
        TAeroButton button;
        button.SetCaption(QStringLiteral("Menu"));
        button.SetDropDownMenu(&menu);
        // Near the bottom the button's lower edge ends 36 pixels above the screen's, which is past
        // three quarters of any screen taller than 144 pixels.
        const int top = nearBottom ? screen.y() + screen.height() - 60 : screen.y() + 40;
        button.setGeometry(screen.x() + 30, top, 90, 24);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // No release follows. The press has to return while the menu is open, or the checks below
        // would not be reached in time.
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 12));
        QTRY_VERIFY(menu.isVisible());
        // The menu is a window of its own with a geometry in screen coordinates, so the button's
        // rectangle is mapped to the screen before they are compared.
        const QRect onScreen(button.mapToGlobal(QPoint(0, 0)), button.size());
        // QRect's bottom() is the last row inside the rectangle, so the differences of 1 mean that
        // menu and button touch without overlapping or leaving a gap.
        if (nearBottom)
            QCOMPARE(menu.geometry().bottom(), onScreen.top() - 1);
        else
            QCOMPARE(menu.geometry().top(), onScreen.bottom() + 1);
        QCOMPARE(menu.geometry().left(), onScreen.left());
        QCOMPARE(menu.property("PopupComponent").value<QObject *>(), &button);
        QCOMPARE(button.State(), bsPressed);
        menu.hide();
        // Closing the menu has to release the button too. Which state follows is left open, and
        // the wait allows for it to happen a little later.
        QTRY_VERIFY(button.State() != bsPressed);
    }
}

// The extras add up from parts: 10 around the text, the image width plus 4 for a list, and 16 each
// for a menu or an arrow zone. List and menu together give 10 + 20 + 16 = 46.
void tst_AeroButton::autoSize_data()
{
    QTest::addColumn<bool>("withList");
    QTest::addColumn<bool>("withMenu");
    QTest::addColumn<bool>("withArrow");
    QTest::addColumn<int>("extra"); // over the text width
    QTest::newRow("caption only") << false << false << false << 10;
    QTest::newRow("16-pixel list") << true << false << false << 30;
    QTest::newRow("list and menu") << true << true << false << 46;
    QTest::newRow("arrow zone") << false << false << true << 26;
}

void tst_AeroButton::autoSize()
{
    QFETCH(bool, withList);
    QFETCH(bool, withMenu);
    QFETCH(bool, withArrow);
    QFETCH(int, extra);
    const auto list = solidList(qRgb(0, 0, 0));
    QMenu menu;
    TAeroButton button;
    button.setGeometry(7, 9, 10, 10);
    if (withList)
        button.SetImages(list.get());
    if (withMenu)
        button.SetDropDownMenu(&menu);
    button.SetHasSubFolderArrow(withArrow);
    // Switched on before the caption is set, so SetCaption itself has to resize the button. The
    // position (7, 9) must stay, while the 10 by 10 size gives way.
    button.SetAutoSize(true);
    const QString caption = QStringLiteral("Copy files");
    button.SetCaption(caption);
    const QFontMetrics metrics(measureFont(button));
    QCOMPARE(button.geometry(),
             QRect(7, 9, metrics.horizontalAdvance(caption) + extra, metrics.height() + 6));
}

void tst_AeroButton::desiredSize()
{
    const auto list = solidList(qRgb(0, 0, 0), 20);
    QMenu menu;
    TAeroButton button;
    // With neither image nor caption there is no desired size, which is reported as -1 in both
    // directions.
    QCOMPARE(button.GetDesiredSize(), QSize(-1, -1));
    button.SetImages(list.get());
    // An image alone asks for its size plus 4 each way: 20 + 4 = 24.
    QCOMPARE(button.GetDesiredSize(), QSize(24, 24));
    button.SetCaption(QStringLiteral("Move"));
    button.SetDropDownMenu(&menu);
    const QFontMetrics metrics(measureFont(button));
    const int text = metrics.horizontalAdvance(QStringLiteral("Move"));
    // With a caption the height follows from the text alone; the image adds its 24 to the width
    // but does not enter the height.
    QCOMPARE(button.GetDesiredSize(), QSize(text + 10 + 24 + 16, metrics.height() + 6));
}

void tst_AeroButton::textWidthsKeptPerFontAndText()
{
    QFont small = QApplication::font();
    small.setPointSize(8);
    QFont large = small;
    large.setPointSize(20);
    large.setBold(true);
    // The empty text is included as a key of its own and must measure 0 wide, not repeat the width
    // measured before it.
    const QStringList texts{QStringLiteral("Copy"), QStringLiteral("Copy files"), QString()};
    // Twice each, fonts and texts interleaved: a width kept for one must not answer another.
    for (int round = 0; round < 2; ++round) {
        for (const QString &text : texts) {
            for (const QFont &font : {small, large}) {
                QCOMPARE(AeroTextWidth(font, text), QFontMetrics(font).horizontalAdvance(text));
            }
        }
    }
    // A button's size follows a change of its font.
    TAeroButton button;
    button.SetCaption(QStringLiteral("Copy files"));
    button.setFont(small);
    const int before = button.GetDesiredSize().width();
    button.setFont(large);
    QVERIFY(button.GetDesiredSize().width() > before);
}

// The button is 40 wide and the image 16: (40 - 16) / 2 = 12. The arrow zone first takes 16 away,
// leaving (24 - 16) / 2 = 4.
void tst_AeroButton::imageOnlyButton_data()
{
    QTest::addColumn<bool>("arrow");
    QTest::addColumn<int>("imageX");
    QTest::newRow("centred") << false << 12;
    QTest::newRow("centred left of the arrow zone") << true << 4;
}

void tst_AeroButton::imageOnlyButton()
{
    QFETCH(bool, arrow);
    QFETCH(int, imageX);
    const auto list = solidList(qRgb(200, 0, 0));
    TAeroButton button;
    button.SetAeroStyle(asNone);
    button.SetColor(grey(220));
    button.resize(40, 24);
    button.SetImages(list.get());
    button.SetHasSubFolderArrow(arrow);
    // The button is never shown here, so the picture is drawn by a direct call instead of a paint
    // event.
    button.DoDraw();
    const QImage &image = button.DoubleBuffer();
    // The four reads pin the image down exactly: background just left and right of it, and its
    // colour at its top left and bottom right pixels. Vertically it is centred as well, (24 - 16)
    // / 2 = 4, so it covers rows 4 to 19.
    QCOMPARE(pixel(image, imageX - 1, 12), grey(220));
    QCOMPARE(pixel(image, imageX, 4), RGBColor(200, 0, 0));
    QCOMPARE(pixel(image, imageX + 15, 19), RGBColor(200, 0, 0));
    QCOMPARE(pixel(image, imageX + 16, 12), grey(220));
}

void tst_AeroButton::disabledLooks()
{
    const auto list = solidList(qRgb(200, 0, 0));
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    TAeroButton button;
    button.SetAeroStyle(asNone);
    button.SetColor(grey(220));
    button.resize(60, 24);
    button.SetImages(list.get());
    button.SetCaption(QStringLiteral("Go"));
    // Set while the button is still enabled and never taken back, so the end of the test can show
    // that being down outlasts being disabled.
    button.SetDown(true);
    button.setEnabled(false);
    button.DoDraw();
    // Down on a disabled button shows the disabled look: the image half mixed with the highlight.
    QCOMPARE(button.State(), bsDisabled);
    QCOMPARE(pixel(button.DoubleBuffer(), 0, 0), grey(220));
    QCOMPARE(pixel(button.DoubleBuffer(), 4, 4),
             RGBColor((200 + highlight.red()) / 2, highlight.green() / 2, highlight.blue() / 2));
    // With DisabledGray the background turns 0xBBBBBB.
    button.SetDisabledGray(true);
    button.DoDraw();
    QCOMPARE(pixel(button.DoubleBuffer(), 0, 0), TColor(0xBBBBBB));
    // Enabled again and still down: pressed.
    button.setEnabled(true);
    button.DoDraw();
    QCOMPARE(button.State(), bsPressed);
}

// With UseParent the button borrows the picture of the panel it lies on, and draws its own only
// when hot.
void tst_AeroButton::useParentShowsThePanelUntilHot()
{
    QWidget window;
    window.resize(200, 60);
    auto *panel = new TAeroPanel(&window);
    panel->setGeometry(0, 0, 200, 40);
    panel->SetColor(grey(200));
    auto *button = new TAeroButton(panel);
    button->setGeometry(20, 8, 60, 24);
    button->SetUseParent(true);
    // Differs from the panel's 200, so a button drawing its own colour too early shows up. Once
    // hot, the corner comes to 70: 150 to 123 by the first shift and 123 to 70 by the second.
    button->SetColor(grey(150));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Paints the panel and the button together, so both buffers are filled before they are
    // compared.
    window.grab();
    // Normal: the panel's glass under the button.
    QCOMPARE(button->DoubleBuffer(), panel->DoubleBuffer().copy(QRect(20, 8, 60, 24)));
    enter(*button);
    button->grab();
    QCOMPARE(button->State(), bsHot);
    // Hot: its own box, with the outline from the button's colour shifted by −25, then −50.
    QCOMPARE(pixel(button->DoubleBuffer(), 0, 0), greyAdjusted(greyAdjusted(grey(150), -25), -50));
}

// Offsets are counted from the corner of a 6 by 6 box centred in the button, and some reach one
// pixel outside it, such as (3, -1). Each chevron is 4 pixels deep, so a shift of 4 puts the
// second right behind the first.
void tst_AeroButton::chevrons_data()
{
    QTest::addColumn<int>("direction");
    QTest::addColumn<QList<QPoint>>("pixels");
    QTest::addColumn<QPoint>("second"); // the second chevron's shift
    QTest::newRow("left") << int(deLeft)
                          << QList<QPoint>{{0, 2},
                                           {1, 1},
                                           {1, 2},
                                           {1, 3},
                                           {2, 0},
                                           {2, 1},
                                           {2, 3},
                                           {2, 4},
                                           {3, -1},
                                           {3, 0},
                                           {3, 4},
                                           {3, 5}}
                          << QPoint(4, 0);
    QTest::newRow("right") << int(deRight)
                           << QList<QPoint>{{0, -1},
                                            {0, 0},
                                            {0, 4},
                                            {0, 5},
                                            {1, 0},
                                            {1, 1},
                                            {1, 3},
                                            {1, 4},
                                            {2, 1},
                                            {2, 2},
                                            {2, 3},
                                            {3, 2}}
                           << QPoint(4, 0);
    // The tip is at (2, 3), the lowest row, so this chevron points down. It is the "right" shape
    // with x and y exchanged, and "bottom" is the "left" shape exchanged the same way, pointing
    // up.
    QTest::newRow("top") << int(deTop)
                         << QList<QPoint>{{-1, 0},
                                          {0, 0},
                                          {4, 0},
                                          {5, 0},
                                          {0, 1},
                                          {1, 1},
                                          {3, 1},
                                          {4, 1},
                                          {1, 2},
                                          {2, 2},
                                          {3, 2},
                                          {2, 3}}
                         << QPoint(0, 4);
    QTest::newRow("bottom") << int(deBottom)
                            << QList<QPoint>{{2, 0},
                                             {1, 1},
                                             {2, 1},
                                             {3, 1},
                                             {0, 2},
                                             {1, 2},
                                             {3, 2},
                                             {4, 2},
                                             {-1, 3},
                                             {0, 3},
                                             {4, 3},
                                             {5, 3}}
                            << QPoint(0, 4);
}

void tst_AeroButton::chevrons()
{
    QFETCH(int, direction);
    QFETCH(QList<QPoint>, pixels);
    QFETCH(QPoint, second);
    TAeroButton button;
    button.SetStyle(bsCheveron);
    button.SetCheveronDirection(TDrawEdge(direction));
    button.SetAeroStyle(asNone);
    button.SetColor(grey(180));
    button.resize(21, 17);
    button.DoDraw();
    // The odd sizes test the rounding of the centring: (21 - 6) / 2 = 7 and (17 - 6) / 2 = 5, both
    // rounded down.
    const QPoint origin((21 - 6) / 2, (17 - 6) / 2);
    QSet<QPair<int, int>> marked;
    for (const QPoint &offset : pixels) {
        for (const QPoint &p : {origin + offset, origin + offset + second})
            marked.insert({p.x(), p.y()});
    }
    // Grey 180 has lightness 169; less 50 that is 119, which comes back as grey 126.
    const TColor k = greyAdjusted(grey(180), -50);
    // The whole picture is compared, not just the marked pixels, so a stray pixel outside the two
    // chevrons fails the test too.
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 21; ++x)
            QCOMPARE(pixel(button.DoubleBuffer(), x, y), marked.contains({x, y}) ? k : grey(180));
}

// A light line in column 0 and a dark one in column 1, both fading towards the ends, with plain
// background beside them.
void tst_AeroButton::separatorStyle()
{
    TAeroButton button;
    button.SetStyle(bsSeparator);
    button.SetAeroStyle(asNone);
    button.SetColor(grey(200));
    button.resize(6, 11);
    enter(button); // a separator keeps its background in every state
    button.DoDraw();
    const QImage &image = button.DoubleBuffer();
    for (int y = 0; y < 11; ++y) {
        // The squared sine is 0 at the top row and largest in the middle. At y = 5 it is about
        // 0.98, giving shifts of 15 and -24, so grey 200 becomes 216 in the light column and 174
        // in the dark one.
        const double s = std::sin(std::numbers::pi * y / 11);
        QCOMPARE(pixel(image, 0, y), greyAdjusted(grey(200), int(std::nearbyint(15 * s * s))));
        QCOMPARE(pixel(image, 1, y), greyAdjusted(grey(200), int(std::nearbyint(-25 * s * s))));
        QCOMPARE(pixel(image, 2, y), grey(200));
    }
}

// A setter that changes the look has to mark the picture as outdated, or the button would go on
// showing the old one.
void tst_AeroButton::settersMarkThePicture()
{
    TAeroButton button;
    button.resize(30, 20);
    QMenu menu;
    // All changes act on the same button one after another, so each entry must set something that
    // the earlier ones have not already set. The name is printed when its setter fails to mark.
    const std::vector<std::pair<const char *, std::function<void()>>> marking = {
        {"style",
         [&] {
             button.SetAeroStyle(asRound);
         }},
        {"direction",
         [&] {
             button.SetAeroDirection(adLeftRight);
         }},
        {"colour",
         [&] {
             button.SetColor(0x336699);
         }},
        {"edges",
         [&] {
             button.SetDrawEdges(true);
         }},
        {"button style",
         [&] {
             button.SetStyle(bsCheveron);
         }},
        {"arrow",
         [&] {
             button.SetHasSubFolderArrow(true);
         }},
        {"menu",
         [&] {
             button.SetDropDownMenu(&menu);
         }},
        {"caption",
         [&] {
             button.SetCaption(QStringLiteral("x"));
         }},
        {"enabled",
         [&] {
             button.setEnabled(false);
         }},
    };
    for (const auto &[name, change] : marking) {
        // Clears the mark left by the previous change; otherwise the check after change() would
        // pass whatever the setter did.
        button.DoDraw();
        QVERIFY(!button.RequiresUpdate());
        change();
        QVERIFY2(button.RequiresUpdate(), name);
    }
    // Down changes the state alone.
    button.setEnabled(true);
    // Enabling marks the picture as well, so it is drawn once more before the check that SetDown
    // leaves it unmarked.
    button.DoDraw();
    button.SetDown(true);
    QVERIFY(!button.RequiresUpdate());
    QCOMPARE(button.State(), bsPressed);
}

namespace {

// On Linux this file lists all libraries mapped into the process, and Qt keeps its image plugins
// in a directory named imageformats. Where the file cannot be opened the answer is false.
bool imagePluginsLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

// Asks the style for a standard icon under the given layout direction, which reaches it through
// the option, and returns it as a 16 by 16 image.
QImage
iconPicture(const QStyle &style, QStyle::StandardPixmap pixmap, Qt::LayoutDirection direction)
{
    QStyleOption option;
    option.direction = direction;
    return style.standardIcon(pixmap, &option).pixmap(QSize(16, 16)).toImage();
}

} // namespace

// The program's style gives a tool bar's and a menu bar's extension arrow the platform style's
// own pictures, without loading the image plugins that the platform style's reading of them does.
void tst_AeroButton::styleExtensionArrowsWithoutImagePlugins()
{
    // The rest of the test proves nothing if a plugin is already loaded, which is why this slot is
    // declared first.
    QVERIFY(!imagePluginsLoaded());
    TZelvoStyle style;
    const std::pair<QStyle::StandardPixmap, Qt::LayoutDirection> cases[] = {
        {QStyle::SP_ToolBarHorizontalExtensionButton, Qt::LeftToRight},
        {QStyle::SP_ToolBarHorizontalExtensionButton, Qt::RightToLeft},
        {QStyle::SP_ToolBarVerticalExtensionButton, Qt::LeftToRight},
    };
    // All pictures of the program's style are collected before the platform style is asked for
    // any, because that reading loads the plugins. The second plugin check has to stay between the
    // two loops for the same reason.
    QList<QImage> ours;
    for (const auto &[pixmap, direction] : cases) {
        ours.append(iconPicture(style, pixmap, direction));
        QVERIFY(!ours.last().isNull());
    }
    QVERIFY(!imagePluginsLoaded());
    QVERIFY(ours[0] != ours[1]); // the right-to-left arrow points the other way
    for (int i = 0; i < ours.size(); ++i) {
        const auto &[pixmap, direction] = cases[i];
        // Both sides are brought to one pixel format, so a difference in how they are stored does
        // not count as a difference in the picture.
        QCOMPARE(ours[i].convertToFormat(QImage::Format_ARGB32),
                 iconPicture(*style.baseStyle(), pixmap, direction)
                     .convertToFormat(QImage::Format_ARGB32));
    }
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included because
// the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(tst_AeroButton)
#include "tst_aerobutton.moc"
