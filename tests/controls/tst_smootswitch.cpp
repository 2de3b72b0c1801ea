// The animated switch: its slides step by step on a hand-driven clock, clicks during a slide, the
// silent setter, and its picture.
#include "controls/tsmootswitch.h"

#include "controls/icons/bitmaptools.h"

#include <QPainter>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <deque>
#include <numeric>

namespace {

// The delays before the 19 steps of a slide, as the switch must use them.
const QList<int> kDelays
    = {30, 25, 21, 17, 15, 13, 11, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 13, 18};

// Holds the steps a switch schedules until the test runs them.
struct ManualClock
{
    // Steps wait here in the order they were scheduled, each with the delay the switch asked for.
    // No time passes in these tests: a delay is only recorded, and a step runs when the test calls
    // for it.
    std::deque<std::pair<int, std::function<void()>>> pending;

    // The callback keeps a pointer to this clock, so the clock must not be copied or moved once
    // attached.
    void attach(TSmootSwitch &sw)
    {
        sw.SetScheduler([this](int delay, std::function<void()> step) {
            pending.emplace_back(delay, std::move(step));
        });
    }
    // Runs the oldest step and answers its delay.
    int runNext()
    {
        // The entry is moved out and removed before the step runs, because a step may append the
        // next one to the same queue. Calling this with an empty queue is not allowed.
        auto [delay, step] = std::move(pending.front());
        pending.pop_front();
        step();
        return delay;
    }
    // Runs steps until none is left; answers how many ran.
    int runAll()
    {
        int steps = 0;
        // The queue is tested again after each step, so steps scheduled during the run are
        // executed and counted too.
        for (; !pending.empty(); ++steps)
            runNext();
        return steps;
    }
};

void click(TSmootSwitch &sw, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(&sw, button, {}, QPoint(40, 10));
}

QImage switchPicture(int index)
{
    // The number is padded to two digits, so index 9 gives SWITCH09.png.
    return QImage(QStringLiteral(":/zelvo/anim/SWITCH%1.png").arg(index, 2, 10, QLatin1Char('0')));
}

// The picture at drawn size over the colour, scaled by the bilinear stretch.
QImage expectedRender(int index, bool enabled, const QColor &background, const QSize &size)
{
    // The design area is larger than the 88 by 19 picture, so two columns on the right and six
    // rows at the bottom keep the plain background.
    QImage design(90, 25, QImage::Format_RGB32);
    design.fill(background);
    // A disabled switch gets no picture at all, only the colour. The inner scope ends the painter
    // before the image is read for scaling.
    if (enabled) {
        QPainter painter(&design);
        painter.drawImage(0, 0, switchPicture(index));
    }
    QImage scaled(size, QImage::Format_RGB32);
    // The picture is laid over the colour before scaling, so that its edges blend with the
    // background as they are stretched.
    SmoothStretchBitmap(QRect(QPoint(0, 0), size), design, scaled);
    return scaled;
}

} // namespace

class tst_SmootSwitch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsOff();
    void picturesAreTheResources();
    void clickSlidesInNineteenSteps_data();
    void clickSlidesInNineteenSteps();
    void setterIsSilent();
    void setterDropsSlide();
    void twoQuickClicksEndWhereTheyBegan();
    void rightClickDoesNothing();
    void slideLeavesTheLoopRunning();
    void render_data();
    void render();
    void paintsParentColour();
};

void tst_SmootSwitch::startsOff()
{
    TSmootSwitch sw;
    QVERIFY(!sw.Checked());
    // The off picture, not the on picture, for a switch that is off.
    QCOMPARE(sw.Index(), 19);
    QCOMPARE(sw.size(), QSize(90, 25));
    QVERIFY(!sw.IsSliding());
}

void tst_SmootSwitch::picturesAreTheResources()
{
    const QList<QImage> &pictures = TSmootSwitch::Pictures();
    QCOMPARE(pictures.size(), 20);
    for (const QImage &picture : pictures) {
        QCOMPARE(picture.size(), QSize(88, 19));
        QVERIFY(picture.hasAlphaChannel());
    }
    // Image equality also depends on the pixel format, hence the conversion of the loaded file
    // before comparing.
    QCOMPARE(pictures[13], switchPicture(13).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    QVERIFY(pictures[0] != pictures[19]);
}

void tst_SmootSwitch::clickSlidesInNineteenSteps_data()
{
    QTest::addColumn<bool>("checked");
    QTest::newRow("off to on") << false;
    QTest::newRow("on to off") << true;
}

void tst_SmootSwitch::clickSlidesInNineteenSteps()
{
    QFETCH(bool, checked);

    TSmootSwitch sw;
    ManualClock clock;
    clock.attach(sw);
    // The start state is set before the spy exists and puts the picture at its end: 0 for on, 19
    // for off.
    sw.SetChecked(checked);
    QList<bool> checkedAtChange;
    // Reads the state from inside the signal, which proves that the new value is already in place
    // when listeners are told.
    connect(&sw, &TSmootSwitch::OnChange, &sw, [&] { checkedAtChange << sw.Checked(); });
    QSignalSpy changes(&sw, &TSmootSwitch::OnChange);

    click(sw);
    QVERIFY(sw.IsSliding());
    QList<int> delays;
    int expectedIndex = checked ? 0 : 19;
    // Until the last step has run, the old state must hold and no signal may come. The picture
    // moves by one per step: from off it goes 19, 18 and so on down to 0, from on it goes up.
    while (!clock.pending.empty()) {
        QCOMPARE(changes.count(), 0);
        QCOMPARE(sw.Checked(), checked);
        delays << clock.runNext();
        expectedIndex += checked ? 1 : -1;
        QCOMPARE(sw.Index(), expectedIndex);
    }
    QCOMPARE(delays, kDelays);
    QCOMPARE(std::accumulate(delays.begin(), delays.end(), 0), 263);
    QCOMPARE(sw.Index(), checked ? 19 : 0);
    QCOMPARE(sw.Checked(), !checked);
    QVERIFY(!sw.IsSliding());
    QCOMPARE(changes.count(), 1);
    // The signal's first argument is the switch itself.
    QCOMPARE(changes.first().first().value<QObject *>(), &sw);
    QCOMPARE(checkedAtChange, QList<bool>{!checked});
}

void tst_SmootSwitch::setterIsSilent()
{
    TSmootSwitch sw;
    ManualClock clock;
    clock.attach(sw);
    QSignalSpy changes(&sw, &TSmootSwitch::OnChange);

    sw.SetChecked(true);
    QCOMPARE(sw.Index(), 0);
    QVERIFY(sw.Checked());
    sw.SetChecked(false);
    QCOMPARE(sw.Index(), 19);
    QVERIFY(!sw.Checked());
    QVERIFY(clock.pending.empty());
    QCOMPARE(changes.count(), 0);
}

void tst_SmootSwitch::setterDropsSlide()
{
    TSmootSwitch sw;
    ManualClock clock;
    clock.attach(sw);
    QSignalSpy changes(&sw, &TSmootSwitch::OnChange);

    click(sw);
    // Five steps take the picture from 19 to 14.
    for (int i = 0; i < 5; ++i)
        clock.runNext();
    click(sw); // waits for the slide
    QCOMPARE(sw.Index(), 14);
    // The state is still off here, as it changes only when a slide ends. Setting the same value
    // must nevertheless stop the slide, forget the waiting click and put the picture back.
    sw.SetChecked(false);
    QCOMPARE(sw.Index(), 19);
    QVERIFY(!sw.IsSliding());
    QCOMPARE(clock.runAll(), 1); // the dropped slide's step does nothing
    QCOMPARE(sw.Index(), 19);
    QVERIFY(!sw.Checked());
    QCOMPARE(changes.count(), 0);
}

void tst_SmootSwitch::twoQuickClicksEndWhereTheyBegan()
{
    TSmootSwitch sw;
    ManualClock clock;
    clock.attach(sw);
    QList<bool> checkedAtChange;
    connect(&sw, &TSmootSwitch::OnChange, &sw, [&] { checkedAtChange << sw.Checked(); });

    click(sw);
    clock.runNext();
    clock.runNext();
    click(sw);
    QCOMPARE(sw.Index(), 17); // the second click waits; the first slide goes on
    // Two of the first slide's 19 steps have run, so 17 remain, and the waiting click then adds a
    // full slide of 19.
    QCOMPARE(clock.runAll(), 17 + 19);
    QCOMPARE(checkedAtChange, (QList<bool>{true, false}));
    QVERIFY(!sw.Checked());
    QCOMPARE(sw.Index(), 19);
}

void tst_SmootSwitch::rightClickDoesNothing()
{
    TSmootSwitch sw;
    ManualClock clock;
    clock.attach(sw);
    QSignalSpy changes(&sw, &TSmootSwitch::OnChange);
    click(sw, Qt::RightButton);
    click(sw, Qt::MiddleButton);
    QVERIFY(clock.pending.empty());
    QVERIFY(!sw.IsSliding());
    QCOMPARE(sw.Index(), 19);
    QCOMPARE(changes.count(), 0);
}

// No manual clock is attached here, so the switch runs on its own scheduler and the real event
// loop.
void tst_SmootSwitch::slideLeavesTheLoopRunning()
{
    TSmootSwitch sw;
    QSignalSpy changes(&sw, &TSmootSwitch::OnChange);
    // Another timer of the loop notes where the knob stood whenever it fired mid-slide.
    QSet<bool> servedDuring; // the state a slide started from
    QTimer ticker;
    ticker.setInterval(1);
    connect(&ticker, &QTimer::timeout, &sw, [&] {
        // The end pictures are left out because a slide that has not yet taken a step also counts
        // as sliding.
        if (sw.IsSliding() && sw.Index() != TSmootSwitch::kOnPicture
            && sw.Index() != TSmootSwitch::kOffPicture)
            servedDuring << sw.Checked();
    });
    ticker.start();

    click(sw);
    click(sw);
    // Both clicks came back at once.
    QVERIFY(sw.IsSliding());
    QCOMPARE(changes.count(), 0);
    // Leaves room for one step at most from picture 19 while the clicks were delivered.
    QVERIFY(sw.Index() >= 18);

    // Waits by running the event loop. The two slides' delays add up to 526 ms, so the limit is
    // generous for slow machines.
    QTRY_COMPARE_WITH_TIMEOUT(changes.count(), 2, 60000);
    // The loop ran on in the middle of each of the two slides.
    QCOMPARE(servedDuring, (QSet<bool>{false, true}));
    QVERIFY(!sw.Checked());
    QCOMPARE(sw.Index(), 19);
}

void tst_SmootSwitch::render_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QSize>("size");

    QTest::newRow("on, drawn size") << 0 << true << QSize(90, 25);
    QTest::newRow("half way, drawn size") << 9 << true << QSize(90, 25);
    // This size shrinks the 90 by 25 design, while the next row enlarges it.
    QTest::newRow("off, as forms place it") << 19 << true << QSize(85, 20);
    QTest::newRow("on, wider") << 0 << true << QSize(120, 30);
    QTest::newRow("disabled") << 0 << false << QSize(85, 20);
}

void tst_SmootSwitch::render()
{
    QFETCH(int, index);
    QFETCH(bool, enabled);
    QFETCH(QSize, size);

    const QColor panel(236, 233, 216);
    const QImage shown = TSmootSwitch::Render(index, enabled, panel, size);
    QCOMPARE(shown.size(), size);
    QCOMPARE(shown.convertToFormat(QImage::Format_RGB32),
             expectedRender(index, enabled, panel, size));
    if (!enabled) {
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                QCOMPARE(shown.pixelColor(x, y), panel);
    } else {
        // The first pixel is the picture's first pixel over the colour, unscaled.
        QImage corner(1, 1, QImage::Format_RGB32);
        corner.fill(panel);
        // The temporary painter is gone at the end of the statement, so the pixel can be read on
        // the next line. This check does not go through the stretch that the expected image relies
        // on.
        QPainter(&corner).drawImage(0, 0, switchPicture(index).copy(0, 0, 1, 1));
        QCOMPARE(shown.pixelColor(0, 0), corner.pixelColor(0, 0));
    }
}

void tst_SmootSwitch::paintsParentColour()
{
    QWidget parent;
    QPalette palette = parent.palette();
    const QColor panel(200, 210, 190);
    palette.setColor(QPalette::Window, panel);
    parent.setPalette(palette);
    // The parent owns the switch and deletes it.
    auto *sw = new TSmootSwitch(&parent);
    sw->resize(85, 20);
    sw->SetChecked(true);

    QCOMPARE(sw->grab().toImage().convertToFormat(QImage::Format_RGB32),
             expectedRender(0, true, panel, QSize(85, 20)));
    sw->setEnabled(false);
    const QImage disabled = sw->grab().toImage();
    // One point in the middle and the last pixel of the 85 by 20 area must both show the parent's
    // colour.
    QCOMPARE(disabled.pixelColor(40, 10), panel);
    QCOMPARE(disabled.pixelColor(84, 19), panel);
}

QTEST_MAIN(tst_SmootSwitch)
#include "tst_smootswitch.moc"
