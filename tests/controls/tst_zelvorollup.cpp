// The roll-up panel: the open state read from the heights, opening to fit the children and
// closing to the header, sections whose container decides their height, exchange partners, image
// clicks, and the stepped animation running from a timer while the event loop keeps turning.
#include "controls/tzelvorollup.h"

#include "controls/icons/timagelist.h"

#include <QBoxLayout>
#include <QSignalSpy>
#include <QTest>

#include <vector>

namespace {

constexpr int Header = 26;
constexpr int Margin = 5;

// A section placed by geometry in a window: a 26-pixel roll-up at its top and a content child
// ending at contentBottom.
struct TSection
{
    QWidget *section;
    TZelvoRollUp *rollUp;
    QWidget *content;
};

TSection makeSection(QWidget *container, int height, int contentBottom = 180)
{
    auto *section = new QWidget(container);
    section->setGeometry(0, 0, 200, height);
    auto *rollUp = new TZelvoRollUp(section);
    rollUp->setGeometry(0, 0, 200, Header);
    rollUp->SetCloseImageIndex(1);
    rollUp->SetOpenImageIndex(2);
    auto *content = new QWidget(section);
    content->setGeometry(4, 40, 190, contentBottom - 40);
    return {section, rollUp, content};
}

// The heights the animation sets, one per 5 ms step: every multiple of 10 from the current
// height towards the target, the start included, and the target; none when the target lies the
// other way.
std::vector<int> expectedSteps(int from, int to, bool opening)
{
    std::vector<int> steps;
    if (opening) {
        for (int h = from; h <= to; ++h)
            if (h % 10 == 0 || h == to)
                steps.push_back(h);
    } else {
        for (int h = from; h >= to; --h)
            if (h % 10 == 0 || h == to)
                steps.push_back(h);
    }
    return steps;
}

// Records the section's heights as they change, with the test clock's time.
class THeightLog : public QObject
{
public:
    THeightLog(QWidget *watched, const qint64 *clock)
        : fClock(clock)
    {
        watched->installEventFilter(this);
    }
    struct Entry
    {
        qint64 at;
        int height;
    };
    std::vector<Entry> entries;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            entries.push_back({*fClock, static_cast<QWidget *>(watched)->height()});
        return QObject::eventFilter(watched, event);
    }

private:
    const qint64 *fClock;
};

} // namespace

class tst_ZelvoRollUp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isOpenFromHeights_data();
    void isOpenFromHeights();
    void opensToFitAndClosesToHeader_data();
    void opensToFitAndClosesToHeader();
    void containerDecidesHeight_data();
    void containerDecidesHeight();
    void loadedAppliesDefaultIsOpen();
    void partnersExchange();
    void partnerCoupling();
    void imageClick();
    void animationSteps_data();
    void animationSteps();
    void requestsDuringAnimationComeAfter();
};

void tst_ZelvoRollUp::isOpenFromHeights_data()
{
    QTest::addColumn<int>("sectionHeight");
    QTest::addColumn<int>("margin");
    // Open while header + margin < section height.
    QTest::newRow("30, margin 5") << 30 << 5;
    QTest::newRow("31, margin 5") << 31 << 5;
    QTest::newRow("32, margin 5") << 32 << 5;
    QTest::newRow("26, margin 0") << 26 << 0;
    QTest::newRow("27, margin 0") << 27 << 0;
}

void tst_ZelvoRollUp::isOpenFromHeights()
{
    QFETCH(int, sectionHeight);
    QFETCH(int, margin);
    QWidget window;
    const TSection s = makeSection(&window, sectionHeight);
    s.rollUp->SetCollapseMargin(margin);
    QCOMPARE(s.rollUp->IsOpen(), Header + margin < sectionHeight);

    // Without a parent the state is DefaultIsOpen.
    TZelvoRollUp alone;
    alone.resize(200, Header);
    QVERIFY(!alone.IsOpen());
    alone.SetDefaultIsOpen(true);
    QVERIFY(alone.IsOpen());
    alone.SetIsOpen(false);
    QVERIFY(alone.IsOpen());
}

void tst_ZelvoRollUp::opensToFitAndClosesToHeader_data()
{
    QTest::addColumn<bool>("inColumn");
    QTest::newRow("placed by geometry") << false;
    QTest::newRow("in a column layout") << true;
}

void tst_ZelvoRollUp::opensToFitAndClosesToHeader()
{
    QFETCH(bool, inColumn);
    QWidget window;
    window.resize(200, 400);
    const TSection s = makeSection(&window, Header + Margin);
    // A hidden child lower than the content does not count.
    auto *hidden = new QWidget(s.section);
    hidden->setGeometry(0, 200, 10, 100);
    hidden->hide();
    if (inColumn) {
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(s.section);
        column->addStretch();
        s.section->setFixedHeight(Header + Margin);
    }
    QCOMPARE(ControlAlign(s.section), inColumn ? alTop : alNone);
    QSignalSpy changed(s.rollUp, &TZelvoRollUp::OnOpenChanged);

    s.rollUp->SetIsOpen(true);
    QCOMPARE(s.section->height(), 180 + 3);
    QVERIFY(s.rollUp->IsOpen());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<TZelvoRollUp *>(), s.rollUp);
    QCOMPARE(s.rollUp->ImageIndex(0), 1);

    s.rollUp->SetIsOpen(false);
    QCOMPARE(s.section->height(), Header + Margin);
    QVERIFY(!s.rollUp->IsOpen());
    QCOMPARE(changed.count(), 2);
    QCOMPARE(s.rollUp->ImageIndex(0), 2);
    // The children keep their places while closed, so opening again fits them the same way.
    QCOMPARE(s.content->geometry().bottom() + 1, 180);
    s.rollUp->SetCollapseMargin(0);
    s.rollUp->SetIsOpen(true);
    QCOMPARE(s.section->height(), 183);
    s.rollUp->SetIsOpen(false);
    QCOMPARE(s.section->height(), Header);
}

void tst_ZelvoRollUp::containerDecidesHeight_data()
{
    QTest::addColumn<int>("placement");
    QTest::newRow("expanding in a column") << 0;
    QTest::newRow("stretched in a column") << 1;
    QTest::newRow("in a row") << 2;
}

void tst_ZelvoRollUp::containerDecidesHeight()
{
    QFETCH(int, placement);
    QWidget window;
    window.resize(400, 300);
    const TSection s = makeSection(&window, 100);
    auto *box = new QBoxLayout(placement == 2 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom,
                               &window);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(s.section, placement == 1 ? 1 : 0);
    if (placement == 0)
        s.section->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    box->addWidget(new QWidget(&window));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(ControlAlign(s.section), alClient);
    const int before = s.section->height();
    QVERIFY(before > Header + Margin);
    QSignalSpy changed(s.rollUp, &TZelvoRollUp::OnOpenChanged);

    for (bool animate : {false, true}) {
        s.rollUp->SetAnimate(animate);
        s.rollUp->SetIsOpen(false);
        // Nothing waits: the container's height stands, and the event comes at once.
        QCOMPARE(changed.count(), animate ? 2 : 1);
        QCOMPARE(s.section->height(), before);
        QVERIFY(s.rollUp->IsOpen());
    }
    QTest::qWait(20);
    QCOMPARE(s.section->height(), before);
    QCOMPARE(changed.count(), 2);
}

void tst_ZelvoRollUp::loadedAppliesDefaultIsOpen()
{
    QWidget window;
    const TSection closed = makeSection(&window, 120);
    const TSection opened = makeSection(&window, Header + Margin, 150);
    opened.section->move(0, 200);
    opened.rollUp->SetDefaultIsOpen(true);
    QSignalSpy closedChanged(closed.rollUp, &TZelvoRollUp::OnOpenChanged);
    QSignalSpy openedChanged(opened.rollUp, &TZelvoRollUp::OnOpenChanged);
    closed.rollUp->Loaded();
    opened.rollUp->Loaded();
    QCOMPARE(closed.section->height(), Header + Margin);
    QCOMPARE(opened.section->height(), 153);
    QCOMPARE(closedChanged.count(), 1);
    QCOMPARE(openedChanged.count(), 1);
}

void tst_ZelvoRollUp::partnersExchange()
{
    // Two sections stacked in a column of 300 pixels, each with a height of its own at first.
    QWidget window;
    window.resize(200, 300);
    const TSection a = makeSection(&window, 120);
    const TSection b = makeSection(&window, 150, 120);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(a.section);
    column->addWidget(b.section);
    a.section->setFixedHeight(120);
    b.section->setFixedHeight(150);
    b.rollUp->SetCollapseMargin(8);
    a.rollUp->SetExchangePanel(b.rollUp);
    a.rollUp->Loaded();
    b.rollUp->Loaded();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Both closed by default: b closed last, which gave a the column. b's own alignment was
    // kept when a's Loaded changed it, so b closes to a height of its own.
    QCOMPARE(b.section->height(), Header + 8);
    QCOMPARE(a.section->height(), 300 - (Header + 8));

    std::vector<std::pair<QString, TZelvoRollUp *>> events;
    for (TZelvoRollUp *r : {a.rollUp, b.rollUp}) {
        const QString name = r == a.rollUp ? QStringLiteral("a") : QStringLiteral("b");
        connect(r, &TZelvoRollUp::OnOpenChanged, this, [&events, name](TZelvoRollUp *sender) {
            events.emplace_back(name, sender);
        });
    }

    events.clear();
    a.rollUp->SetIsOpen(true);
    // b shrinks to its header and margin; a takes the rest of the column.
    QCOMPARE(b.section->height(), Header + 8);
    QCOMPARE(a.section->height(), 300 - (Header + 8));
    QVERIFY(a.rollUp->IsOpen());
    QVERIFY(!b.rollUp->IsOpen());
    QCOMPARE(ControlAlign(a.section), alClient);
    QCOMPARE(ControlAlign(b.section), alTop);
    using Events = std::vector<std::pair<QString, TZelvoRollUp *>>;
    QCOMPARE(events, (Events{{"a", a.rollUp}, {"b", a.rollUp}}));
    QCOMPARE(a.rollUp->ImageIndex(0), 1);
    QCOMPARE(b.rollUp->ImageIndex(0), 2);

    // Opening b from its side swaps the other way.
    events.clear();
    b.rollUp->SetIsOpen(true);
    QCOMPARE(a.section->height(), Header + Margin);
    QCOMPARE(b.section->height(), 300 - (Header + Margin));
    QCOMPARE(events, (Events{{"b", b.rollUp}, {"a", b.rollUp}}));

    // Closing b opens a; both events name b, the one that was closed.
    events.clear();
    b.rollUp->SetIsOpen(false);
    QCOMPARE(b.section->height(), Header + 8);
    QCOMPARE(a.section->height(), 300 - (Header + 8));
    QCOMPARE(events, (Events{{"b", b.rollUp}, {"a", b.rollUp}}));
}

void tst_ZelvoRollUp::partnerCoupling()
{
    QWidget window;
    auto *a = new TZelvoRollUp(&window);
    auto *b = new TZelvoRollUp(&window);
    auto *c = new TZelvoRollUp(&window);
    auto *d = new TZelvoRollUp(&window);

    a->SetExchangePanel(b);
    QCOMPARE(b->ExchangePanel(), a);
    a->SetExchangePanel(nullptr);
    QCOMPARE(a->ExchangePanel(), nullptr);
    QCOMPARE(b->ExchangePanel(), nullptr);

    // A new partner lets go of the former partners of both sides.
    a->SetExchangePanel(b);
    c->SetExchangePanel(d);
    a->SetExchangePanel(c);
    QCOMPARE(a->ExchangePanel(), c);
    QCOMPARE(c->ExchangePanel(), a);
    QCOMPARE(b->ExchangePanel(), nullptr);
    QCOMPARE(d->ExchangePanel(), nullptr);

    // A deleted partner leaves no dangling link: the roll-up opens on its own again.
    const TSection s = makeSection(&window, Header + Margin);
    auto *partner = new TZelvoRollUp(&window);
    s.rollUp->SetExchangePanel(partner);
    delete partner;
    QCOMPARE(s.rollUp->ExchangePanel(), nullptr);
    s.rollUp->SetIsOpen(true);
    QCOMPARE(s.section->height(), 183);
}

void tst_ZelvoRollUp::imageClick()
{
    TImageList images(16, 16);
    QImage square(16, 16, QImage::Format_ARGB32);
    square.fill(Qt::black);
    for (int i = 0; i < 3; ++i)
        images.Add(square);
    QWidget window;
    const TSection s = makeSection(&window, Header + Margin);
    s.rollUp->SetImages(&images, 0);
    s.rollUp->SetImageLeft(4);
    s.rollUp->DoDraw();
    const QPoint onImage = s.rollUp->ImageRect(0).center();
    QVERIFY(!s.rollUp->ImageRect(0).isNull());
    QStringList order;
    connect(s.rollUp, &TAeroPanel::OnImageClick, this, [&order](TAeroPanel *, int image) {
        order << QStringLiteral("image %1").arg(image);
    });
    connect(s.rollUp, &TZelvoRollUp::OnOpenChanged, this, [&order, &s](TZelvoRollUp *) {
        order << QStringLiteral("open changed at %1").arg(s.section->height());
    });

    QTest::mouseClick(s.rollUp, Qt::LeftButton, {}, onImage);
    QCOMPARE(order, QStringList({"image 0", "open changed at 183"}));
    QTest::mouseClick(s.rollUp, Qt::LeftButton, {}, onImage);
    QCOMPARE(s.section->height(), Header + Margin);

    order.clear();
    s.rollUp->SetRollUpEnabled(false);
    QTest::mouseClick(s.rollUp, Qt::LeftButton, {}, onImage);
    QCOMPARE(order, QStringList({"image 0"}));
    QCOMPARE(s.section->height(), Header + Margin);
}

void tst_ZelvoRollUp::animationSteps_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("opening");
    QTest::addColumn<int>("target");
    QTest::newRow("opening from closed") << Header + Margin << true << 183;
    QTest::newRow("opening from a multiple of ten") << 60 << true << 183;
    QTest::newRow("closing") << 183 << false << Header + Margin;
    QTest::newRow("closing from a multiple of ten") << 100 << false << Header + Margin;
}

void tst_ZelvoRollUp::animationSteps()
{
    QFETCH(int, from);
    QFETCH(bool, opening);
    QFETCH(int, target);
    QWidget window;
    window.resize(220, 400);
    const TSection s = makeSection(&window, from);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Time moves only when the test's 1 ms timer fires: the animation can end only if the event
    // loop keeps turning while it runs.
    qint64 now = 1000;
    int ticks = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    connect(&tick, &QTimer::timeout, this, [&] {
        ++now;
        ++ticks;
    });
    s.rollUp->SetAnimationClock([&now] { return now; });
    s.rollUp->SetAnimate(true);
    THeightLog log(s.section, &now);
    qint64 endedAt = -1;
    int ticksAtEnd = -1;
    bool openAtEnd = !opening;
    int heightAtEnd = -1;
    connect(s.rollUp, &TZelvoRollUp::OnOpenChanged, this, [&](TZelvoRollUp *sender) {
        endedAt = now;
        ticksAtEnd = ticks;
        openAtEnd = sender->IsOpen();
        heightAtEnd = s.section->height();
    });

    tick.start();
    const qint64 start = now;
    s.rollUp->SetIsOpen(opening);
    // Nothing moved yet: the call returned at once.
    QCOMPARE(s.section->height(), from);
    QCOMPARE(endedAt, qint64(-1));
    QTRY_VERIFY_WITH_TIMEOUT(endedAt >= 0, 60000);

    const std::vector<int> steps = expectedSteps(from, target, opening);
    // Step k (from 1) is due 5k ms after the start; a step to the height already there shows
    // no change but still takes its 5 ms.
    std::vector<int> shownHeights;
    std::vector<qint64> due;
    int previous = from;
    for (size_t k = 0; k < steps.size(); ++k) {
        if (steps[k] == previous)
            continue;
        shownHeights.push_back(steps[k]);
        due.push_back(start + 5 * qint64(k + 1));
        previous = steps[k];
    }
    std::vector<int> seenHeights;
    for (const auto &entry : log.entries)
        seenHeights.push_back(entry.height);
    QCOMPARE(seenHeights, shownHeights);
    for (size_t i = 0; i < due.size(); ++i) {
        // Never before its time, and never so late that it runs into the next step's.
        QVERIFY2(log.entries[i].at >= due[i] && log.entries[i].at < due[i] + 5,
                 qPrintable(QStringLiteral("step to %1 at %2, due at %3")
                                .arg(log.entries[i].height)
                                .arg(log.entries[i].at)
                                .arg(due[i])));
    }
    const qint64 whole = 5 * qint64(steps.size());
    QVERIFY(endedAt >= start + whole);
    QVERIFY(ticksAtEnd >= whole);
    QCOMPARE(heightAtEnd, target);
    QCOMPARE(openAtEnd, opening);
}

void tst_ZelvoRollUp::requestsDuringAnimationComeAfter()
{
    QWidget window;
    window.resize(220, 400);
    const TSection s = makeSection(&window, Header + Margin);
    s.rollUp->SetAnimate(true);
    std::vector<int> heightsAtEvents;
    connect(s.rollUp, &TZelvoRollUp::OnOpenChanged, this, [&](TZelvoRollUp *) {
        heightsAtEvents.push_back(s.section->height());
    });
    s.rollUp->SetIsOpen(true);
    s.rollUp->SetIsOpen(false);
    QVERIFY(heightsAtEvents.empty());
    QTRY_COMPARE_WITH_TIMEOUT(heightsAtEvents.size(), size_t(2), 60000);
    QCOMPARE(heightsAtEvents, (std::vector<int>{183, Header + Margin}));
    QTest::qWait(30);
    QCOMPARE(heightsAtEvents.size(), size_t(2));
}

QTEST_MAIN(tst_ZelvoRollUp)
#include "tst_zelvorollup.moc"
