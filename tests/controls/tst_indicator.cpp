// The busy indicator: its frames, its timer and the background it takes from its parent once.
#include "controls/tindicator.h"

#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// A parent whose rows have colours of their own, so that a copy shifted by a pixel shows; it
// counts how often it paints.
class StripedParent : public QWidget
{
public:
    // Neighbouring rows differ by 4 in red: row 20 gives 80, row 21 gives 84. The colours repeat
    // after 64 rows, so a parent must stay lower than that for a row to be known by its colour;
    // the tallest here is 60.
    static QColor rowColour(int y) { return QColor(4 * y % 256, 100, 200); }

    // Counts paint events from any source, be it a copy taken by the indicator or the window being
    // shown.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        QPainter painter(this);
        for (int y = 0; y < height(); ++y)
            painter.fillRect(0, y, width(), 1, rowColour(y));
    }
};

// Converted to the format of the images it is compared with, since QImage's equality also looks at
// the format.
QImage resourceFrame(const char *name)
{
    QImage frame(QStringLiteral(":/zelvo/anim/%1.png").arg(QLatin1String(name)));
    return frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// frame laid over a background of one colour, the way alpha drawing works.
QImage over(const QImage &frame, const QColor &background)
{
    // Starts from an opaque background and relies on the painter's default mode, which blends by
    // alpha.
    QImage expected(frame.size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(background);
    QPainter painter(&expected);
    painter.drawImage(0, 0, frame);
    return expected;
}

} // namespace

class tst_Indicator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test and each data row. It has to, as failOnWarning holds just for the test
    // then running.
    void init();
    void framesAreTheResources();
    void paintIndicatorWraps_data();
    void paintIndicatorWraps();
    void stepWrapsAtTwelve();
    void speedGivesInterval_data();
    void speedGivesInterval();
    void timerSpinsOnlyWhileActive();
    void backgroundIsGrabbedOnce();
    void firstPaintGrabs();
    void shownOnItsParent();
    void fillBackGroundStopsGrabbing();
    void composeShowsFrameOnlyWhenActive();
};

void tst_Indicator::init()
{
    // Painting a widget again from within its own paint event only warns, and paints nothing.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void tst_Indicator::framesAreTheResources()
{
    const QList<QImage> &frames = TIndicator::Frames();
    QCOMPARE(frames.size(), 12);
    for (const QImage &frame : frames) {
        QCOMPARE(frame.size(), QSize(16, 16));
        QVERIFY(frame.hasAlphaChannel());
    }
    // The resource names count in hexadecimal, so frame 10 is INDICATORA and the last, 11,
    // INDICATORB.
    QCOMPARE(frames[10], resourceFrame("INDICATORA"));
    // Catches a loader that puts one picture into every place.
    QVERIFY(frames[0] != frames[1]);
}

void tst_Indicator::paintIndicatorWraps_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("wrapped");
    QTest::addColumn<QString>("picture");

    QTest::newRow("first") << 0 << 0 << "INDICATOR0";
    QTest::newRow("last") << 11 << 11 << "INDICATORB";
    QTest::newRow("one past the last") << 12 << 0 << "INDICATOR0";
    // 29 is two full turns of 12 and 5 more.
    QTest::newRow("second turn") << 29 << 5 << "INDICATOR5";
    // In C++ -1 % 12 is -1, so a bare remainder would not give the 11 expected here.
    QTest::newRow("below zero") << -1 << 11 << "INDICATORB";
}

void tst_Indicator::paintIndicatorWraps()
{
    QFETCH(int, index);
    QFETCH(int, wrapped);
    QFETCH(QString, picture);

    const QColor white(Qt::white);
    // At 5, 3 the 16-pixel frame ends at column 20 and row 18, so the canvas shows some background
    // on all four sides.
    QImage canvas(24, 20, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(white);
    {
        QPainter painter(&canvas);
        TIndicator::PaintIndicator(painter, 5, 3, index);
    }
    // PaintIndicator takes the index by reference and writes the wrapped value back, so a caller
    // can go on counting from it.
    QCOMPARE(index, wrapped);
    QCOMPARE(canvas.copy(5, 3, 16, 16), over(resourceFrame(qPrintable(picture)), white));
    QCOMPARE(canvas.pixelColor(4, 10), white); // nothing beside the frame
}

void tst_Indicator::stepWrapsAtTwelve()
{
    TIndicator indicator;
    QList<int> seen;
    // Thirteen steps from 0 pass the end once: the twelfth gives 0 and the thirteenth 1.
    for (int i = 0; i < 13; ++i) {
        indicator.Step();
        seen << indicator.Index();
    }
    QCOMPARE(seen, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1}));
}

// The interval is 1000 / speed in whole milliseconds, so 3 gives 333. Speeds below 1 are stored as
// 1, which also rules out a division by zero.
void tst_Indicator::speedGivesInterval_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("storedSpeed");
    QTest::addColumn<int>("interval");

    QTest::newRow("10 per second") << 10 << 10 << 100;
    QTest::newRow("4 per second") << 4 << 4 << 250;
    QTest::newRow("3 per second") << 3 << 3 << 333;
    QTest::newRow("0 counts as 1") << 0 << 1 << 1000;
    QTest::newRow("negative counts as 1") << -7 << 1 << 1000;
    // 1000 / 5000 is 0 and is raised to 1, while the speed itself is stored unchanged. A Qt timer
    // with interval 0 would fire whenever the event loop is idle.
    QTest::newRow("faster than a millisecond") << 5000 << 5000 << 1;
}

void tst_Indicator::speedGivesInterval()
{
    QFETCH(int, speed);
    QFETCH(int, storedSpeed);
    QFETCH(int, interval);

    TIndicator indicator;
    QCOMPARE(indicator.Speed(), 10);
    QCOMPARE(indicator.Interval(), 100);
    indicator.SetSpeed(speed);
    QCOMPARE(indicator.Speed(), storedSpeed);
    QCOMPARE(indicator.Interval(), interval);
}

void tst_Indicator::timerSpinsOnlyWhileActive()
{
    QWidget parent;
    auto *indicator = new TIndicator(&parent);
    indicator->SetSpeed(200); // 5 ms a frame
    // Room for about six frames at 5 ms, so an index still at 0 means the timer is not running
    // yet.
    QTest::qWait(30);
    QCOMPARE(indicator->Index(), 0);

    indicator->SetActive(true);
    // Waits in the event loop, without which the timer could not fire. The parent is never shown,
    // so spinning depends on SetActive and not on being visible.
    QTRY_VERIFY(indicator->Index() >= 3);

    indicator->SetActive(false);
    const int stopped = indicator->Index();
    QTest::qWait(30);
    QCOMPARE(indicator->Index(), stopped);
}

void tst_Indicator::backgroundIsGrabbedOnce()
{
    StripedParent parent;
    parent.resize(60, 60);
    auto *indicator = new TIndicator(&parent);
    indicator->move(10, 20);

    indicator->SetActive(true);
    indicator->SetActive(true);
    // The first activation makes the hidden parent paint once for the copy; the second finds the
    // copy in place.
    QCOMPARE(parent.paints, 1);

    // The copy holds exactly the part of the parent under the control.
    const QImage &background = indicator->BackGround();
    QCOMPARE(background.size(), QSize(16, 16));
    for (int y = 0; y < 16; ++y) {
        // The control stands at y = 20, so its rows 0 to 15 are the parent's rows 20 to 35. Both
        // edge columns are checked.
        QCOMPARE(background.pixelColor(0, y), StripedParent::rowColour(20 + y));
        QCOMPARE(background.pixelColor(15, y), StripedParent::rowColour(20 + y));
    }

    // Painting the control reuses the copy and does not ask the parent again.
    indicator->move(10, 30);
    const QImage shown
        = indicator->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(parent.paints, 1);
    // The control has moved to y = 30 but still shows rows 20 to 35: moving does not renew the
    // copy. No events are handled in between, so the timer cannot change the index.
    QCOMPARE(shown, TIndicator::Compose(background, true, indicator->Index()));
}

void tst_Indicator::firstPaintGrabs()
{
    StripedParent parent;
    parent.resize(40, 40);
    auto *indicator = new TIndicator(&parent);
    indicator->move(3, 7);
    // The control was never activated, so here it is the paint itself that has to fetch the
    // background.
    const QImage shown = indicator->grab().toImage();
    QCOMPARE(parent.paints, 1);
    QCOMPARE(shown.pixelColor(8, 0), StripedParent::rowColour(7));
    // The last of the 16 rows: 7 + 15 = 22.
    QCOMPARE(shown.pixelColor(8, 15), StripedParent::rowColour(22));
    (void)indicator->grab();
    QCOMPARE(parent.paints, 1);
}

void tst_Indicator::shownOnItsParent()
{
    StripedParent parent;
    parent.resize(40, 40);
    auto *indicator = new TIndicator(&parent);
    indicator->move(20, 4);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    // The copy may come shortly after the window is exposed, hence the wait. The paint count is
    // not checked, since showing the window makes the parent paint for itself too.
    QTRY_VERIFY(!indicator->BackGround().isNull());
    QCOMPARE(indicator->BackGround().pixelColor(0, 0), StripedParent::rowColour(4));
    QCOMPARE(indicator->BackGround().pixelColor(15, 15), StripedParent::rowColour(19));
}

void tst_Indicator::fillBackGroundStopsGrabbing()
{
    StripedParent parent;
    parent.resize(40, 40);
    auto *indicator = new TIndicator(&parent);
    const QColor panel(30, 60, 90);
    // Must come before SetActive: with a background already set, neither the activation nor the
    // paint asks the parent for one.
    indicator->FillBackGround(panel);
    indicator->SetActive(true);
    (void)indicator->grab();
    QCOMPARE(parent.paints, 0);
    QCOMPARE(indicator->BackGround().pixelColor(0, 0), panel);
    QCOMPARE(indicator->BackGround().pixelColor(15, 15), panel);
}

void tst_Indicator::composeShowsFrameOnlyWhenActive()
{
    const QColor shade(210, 220, 230);
    QImage background(16, 16, QImage::Format_ARGB32_Premultiplied);
    background.fill(shade);

    // When inactive the background comes back unchanged, whatever the index.
    QCOMPARE(TIndicator::Compose(background, false, 4), background);
    QCOMPARE(TIndicator::Compose(background, true, 4), over(resourceFrame("INDICATOR4"), shade));
    // The index wraps here as well: 16 - 12 = 4.
    QCOMPARE(TIndicator::Compose(background, true, 16), over(resourceFrame("INDICATOR4"), shade));
}

QTEST_MAIN(tst_Indicator)
#include "tst_indicator.moc"
