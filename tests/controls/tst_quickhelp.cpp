// The context-help service and its balloon, on a test clock and a test cursor: when a balloon
// opens, what it shows, where it stands, how it goes, and what the window state keeps.
#include "controls/tquickhelp.h"
#include "controls/tquickhelpform.h"
#include "controls/tquickhelptimer.h"
#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

namespace {

qint64 fakeNow = 1000000;

// Moves the test clock in 10 ms steps, firing the timers as real time would.
void advance(int ms)
{
    for (int passed = 0; passed < ms; passed += 10) {
        fakeNow += std::min(10, ms - passed);
        CheckQuickHelpTimers();
    }
}

// Answers for one control only, and counts every question.
class CountingHandler : public TQuickHelpHandler
{
public:
    QWidget *answersFor = nullptr;
    QString id = QStringLiteral("HandlerHint");
    int asked = 0;
    bool sawClearedOutputs = true;

    bool GetHelpInfo(QWidget *control,
                     const QPoint &,
                     QString &hintId,
                     QString &title,
                     QString &hint,
                     QString &wiki,
                     QString &imageName,
                     int &imageIndex) override
    {
        ++asked;
        sawClearedOutputs = sawClearedOutputs && hintId.isEmpty() && title.isEmpty()
                            && hint.isEmpty() && wiki.isEmpty() && imageName.isEmpty()
                            && imageIndex == -1;
        // Leaves rubbish behind for the next handler when it does not answer.
        hintId = QStringLiteral("rubbish");
        imageIndex = 7;
        if (control != answersFor)
            return false;
        hintId = id;
        title = QStringLiteral("Handler title");
        hint = QStringLiteral("Handler text");
        return true;
    }
};

} // namespace

class tst_QuickHelp : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TQuickHelp> fHelp;
    std::unique_ptr<QWidget> fWindow;
    QWidget *fTarget = nullptr; // the control under the test cursor
    QWidget *fOther = nullptr;
    QWidget *fUnder = nullptr;
    QPoint fCursor;

    // Help mode on, the cursor resting on the target; the balloon's first request comes with
    // the first poll.
    void restOnTarget(const QPoint &point)
    {
        fCursor = point;
        fUnder = fTarget;
        fHelp->SetContextHelp(true);
        advance(250);
    }

private Q_SLOTS:
    void initTestCase()
    {
        SetQuickHelpClock([] { return fakeNow; });
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
    }

    void cleanupTestCase() { SetQuickHelpClock({}); }

    void init()
    {
        fHelp = std::make_unique<TQuickHelp>();
        fHelp->SetCursorSource([this] { return fCursor; },
                               [this](const QPoint &) { return fUnder; });
        fWindow = std::make_unique<QWidget>();
        fWindow->resize(300, 200);
        fTarget = new QWidget(fWindow.get());
        fOther = new QWidget(fWindow.get());
        fWindow->show();
        fUnder = nullptr;
        fCursor = QPoint();
    }

    void cleanup()
    {
        fHelp.reset();
        fWindow.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void restingOpensTheBalloonAfter500ms()
    {
        QVERIFY(fHelp->AddHelpObject(fTarget,
                                     QStringLiteral("Target"),
                                     QStringLiteral("Its text"),
                                     QStringLiteral("Its title"),
                                     QString(),
                                     QString(),
                                     -1));
        restOnTarget(QPoint(400, 300));
        QVERIFY(fHelp->HintPending());
        QCOMPARE(fHelp->DisplayedHints(), QStringList{QStringLiteral("Target")});

        advance(490);
        QVERIFY(!fHelp->HelpWindow());
        advance(10);
        TQuickHelpForm *balloon = fHelp->HelpWindow();
        QVERIFY(balloon);
        QVERIFY(balloon->isVisible());
        QCOMPARE(balloon->Title(), QStringLiteral("Its title"));
        QCOMPARE(balloon->Hint(), QStringLiteral("Its text"));
        QVERIFY(!fHelp->HintPending());
    }

    void smallMovesAreNotLookedAt()
    {
        auto handler = std::make_unique<CountingHandler>();
        CountingHandler *counter = handler.get();
        fHelp->AddHandler(std::move(handler));
        restOnTarget(QPoint(400, 300));
        QCOMPARE(counter->asked, 1);

        // 4 and 5 pixels (both axes summed) are no move; 6 are.
        fCursor = QPoint(402, 302);
        advance(500);
        QCOMPARE(counter->asked, 1);
        fCursor = QPoint(403, 302);
        advance(250);
        QCOMPARE(counter->asked, 1);
        fCursor = QPoint(404, 302);
        advance(250);
        QCOMPARE(counter->asked, 2);
        // Measured from where it last reacted, not from the last poll.
        fCursor = QPoint(407, 302);
        advance(250);
        QCOMPARE(counter->asked, 2);

        // Nothing under the cursor: no question, and no reaction point moved.
        fUnder = nullptr;
        fCursor = QPoint(500, 500);
        advance(250);
        QCOMPARE(counter->asked, 2);
    }

    void sameHintOnlyMovesThePoint()
    {
        auto handler = std::make_unique<CountingHandler>();
        handler->answersFor = fTarget;
        fHelp->AddHandler(std::move(handler));
        restOnTarget(QPoint(400, 300)); // pending until 500 ms after this
        QCOMPARE(fHelp->PendingPoint(), QPoint(400, 300));

        advance(240);
        fCursor = QPoint(420, 310);
        advance(10); // the next poll sees the move
        QCOMPARE(fHelp->PendingPoint(), QPoint(420, 310));
        // The countdown went on: the balloon opens 500 ms after the first request.
        advance(240);
        QVERIFY(!fHelp->HelpWindow());
        advance(10);
        QPointer<TQuickHelpForm> balloon = fHelp->HelpWindow();
        QVERIFY(balloon);
        QCOMPARE(balloon->Title(), QStringLiteral("Handler title"));
        const QPoint shownAt = balloon->pos();

        // Once shown, the same hint brings nothing more.
        fCursor = QPoint(460, 330);
        advance(1000);
        QVERIFY(!fHelp->HintPending());
        QCOMPARE(fHelp->HelpWindow(), balloon.data());
        QCOMPARE(balloon->pos(), shownAt);
    }

    void barSplitsTextAndTitle()
    {
        fHelp->AddHelpObject(fTarget,
                             QStringLiteral("Bar"),
                             QStringLiteral("a|b"),
                             QStringLiteral("c"),
                             QString(),
                             QString(),
                             -1);
        restOnTarget(QPoint(300, 200));
        advance(500);
        QVERIFY(fHelp->HelpWindow());
        QCOMPARE(fHelp->HelpWindow()->Hint(), QStringLiteral("a"));
        QCOMPARE(fHelp->HelpWindow()->Title(), QStringLiteral("b"));
    }

    void languageTextsOfARecord()
    {
        // Two ids of the English table, set for this test.
        SetLangText(42990, QStringLiteral("Opens the folder.|Open"));
        SetLangText(42991, QStringLiteral("Not this title"));
        fHelp->AddHelpObject(
            fTarget, QStringLiteral("Lang"), 42990, 42991, QString(), QString(), -1);
        restOnTarget(QPoint(300, 200));
        advance(500);
        QVERIFY(fHelp->HelpWindow());
        QCOMPARE(fHelp->HelpWindow()->Hint(), QStringLiteral("Opens the folder."));
        QCOMPARE(fHelp->HelpWindow()->Title(), QStringLiteral("Open"));
        SetLangText(42990, QString());
        SetLangText(42991, QString());
    }

    void handlersComeBeforeRecords()
    {
        auto silent = std::make_unique<CountingHandler>();
        CountingHandler *first = silent.get();
        auto answering = std::make_unique<CountingHandler>();
        CountingHandler *second = answering.get();
        second->answersFor = fTarget;
        fHelp->AddHandler(std::move(silent));
        fHelp->AddHandler(std::move(answering));
        fHelp->AddHelpObject(fTarget,
                             QStringLiteral("Record"),
                             QStringLiteral("Record text"),
                             QStringLiteral("Record title"),
                             QString(),
                             QString(),
                             -1);
        fHelp->AddHelpObject(fOther,
                             QStringLiteral("Other"),
                             QStringLiteral("Other text"),
                             QStringLiteral("Other title"),
                             QString(),
                             QString(),
                             -1);
        fHelp->SetContextHelp(true);

        fHelp->ShowHelp(fTarget, QPoint(10, 10), true);
        QCOMPARE(fHelp->DisplayedHints().last(), QStringLiteral("HandlerHint"));
        // The second handler saw its outputs cleared after the first left rubbish.
        QVERIFY(second->sawClearedOutputs);
        advance(500);
        QCOMPARE(fHelp->HelpWindow()->Title(), QStringLiteral("Handler title"));

        // No handler answers for the other control: its record does.
        fHelp->ShowHelp(fOther, QPoint(10, 10), true);
        QCOMPARE(fHelp->DisplayedHints().last(), QStringLiteral("Other"));
        QCOMPARE(first->asked, 2);
        QCOMPARE(second->asked, 2);
        // A control with neither: nothing happens.
        fHelp->ShowHelp(fWindow.get(), QPoint(10, 10), true);
        QCOMPARE(fHelp->DisplayedHints().size(), 2);
    }

    void requestRules()
    {
        // Help mode off: a new id is recorded and made pending, but no balloon opens.
        fHelp->ShowHelp(QStringLiteral("One"),
                        QStringLiteral("t"),
                        QString(),
                        QString(),
                        QString(),
                        -1,
                        QPoint(1, 1),
                        false);
        QVERIFY(fHelp->HintPending());
        advance(500);
        QVERIFY(!fHelp->HelpWindow());
        QCOMPARE(fHelp->DisplayedHints(), QStringList{QStringLiteral("One")});

        // A known id waits only when forced (or in help mode).
        fHelp->ShowHelp(QStringLiteral("Two"),
                        QStringLiteral("t"),
                        QString(),
                        QString(),
                        QString(),
                        -1,
                        QPoint(1, 1),
                        false);
        advance(500);
        fHelp->ShowHelp(QStringLiteral("One"),
                        QStringLiteral("t"),
                        QString(),
                        QString(),
                        QString(),
                        -1,
                        QPoint(1, 1),
                        false);
        QVERIFY(!fHelp->HintPending());
        fHelp->ShowHelp(QStringLiteral("Two"),
                        QStringLiteral("t"),
                        QString(),
                        QString(),
                        QString(),
                        -1,
                        QPoint(1, 1),
                        true);
        QVERIFY(fHelp->HintPending());

        // By language ids: a known id only when forced, a running countdown goes on. A new id
        // is the program's one-time hint: its balloon opens with help mode off.
        advance(300);
        fHelp->ShowHelp(
            QStringLiteral("Three"), 42510, 42511, QString(), QString(), -1, QPoint(5, 5), false);
        QCOMPARE(fHelp->PendingPoint(), QPoint(5, 5));
        advance(190);
        QVERIFY(fHelp->HintPending());
        QVERIFY(!fHelp->HelpWindow());
        advance(10);
        QVERIFY(!fHelp->HintPending());
        QVERIFY(fHelp->HelpWindow());
        QCOMPARE(fHelp->HelpWindow()->Hint(), GetLangText(42510));
        fHelp->HelpWindow()->CloseNow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        fHelp->ShowHelp(
            QStringLiteral("One"), 42510, 42511, QString(), QString(), -1, QPoint(6, 6), false);
        QVERIFY(!fHelp->HintPending());
        // Known and forced: pending, yet with help mode off no balloon.
        fHelp->ShowHelp(
            QStringLiteral("Three"), 42510, 42511, QString(), QString(), -1, QPoint(6, 6), true);
        QVERIFY(fHelp->HintPending());
        advance(500);
        QVERIFY(!fHelp->HintPending());
        QVERIFY(!fHelp->HelpWindow());

        // CancelHint drops a pending balloon.
        fHelp->ShowHelp(QStringLiteral("Four"),
                        QStringLiteral("t"),
                        QString(),
                        QString(),
                        QString(),
                        -1,
                        QPoint(1, 1),
                        true);
        QVERIFY(fHelp->HintPending());
        fHelp->CancelHint();
        QVERIFY(!fHelp->HintPending());
        QCOMPARE(fHelp->DisplayedHints(),
                 (QStringList{QStringLiteral("One"),
                              QStringLiteral("Two"),
                              QStringLiteral("Three"),
                              QStringLiteral("Four")}));
    }

    void helpModeAndCursor()
    {
        QVERIFY(!fHelp->ContextHelp());
        fHelp->SetContextHelp(true);
        fHelp->SetContextHelp(true);
        QVERIFY(fHelp->ContextHelp());
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->pixmap().size(), QSize(32, 32));
        fHelp->SetContextHelp(false);
        QVERIFY(!fHelp->ContextHelp());
        // One switch on, one cursor: off restores what was there before.
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void oneRecordPerControl()
    {
        QVERIFY(fHelp->AddHelpObject(fTarget,
                                     QStringLiteral("First"),
                                     QStringLiteral("1"),
                                     QString(),
                                     QString(),
                                     QString(),
                                     -1));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("refused")));
        QVERIFY(!fHelp->AddHelpObject(fTarget,
                                      QStringLiteral("Second"),
                                      QStringLiteral("2"),
                                      QString(),
                                      QString(),
                                      QString(),
                                      -1));
        QCOMPARE(fHelp->Item(fTarget)->HintID(), QStringLiteral("First"));

        // A freed control takes its record along; the address may serve another control.
        delete fTarget;
        QCOMPARE(fHelp->ItemCount(), 0);
        fTarget = new QWidget(fWindow.get());
        QVERIFY(fHelp->AddHelpObject(fTarget,
                                     QStringLiteral("Again"),
                                     QStringLiteral("3"),
                                     QString(),
                                     QString(),
                                     QString(),
                                     -1));
        fHelp->RemoveHintControl(fTarget);
        QVERIFY(!fHelp->Item(fTarget));
    }

    void helpKey()
    {
        fHelp->AddHelpObject(fTarget,
                             QStringLiteral("F1"),
                             QStringLiteral("text"),
                             QString(),
                             QString(),
                             QString(),
                             -1);
        QWidget *asked = nullptr;
        bool keepDefault = false;
        fHelp->SetOnHelp([&](TQuickHelp &, QWidget *control, bool &defaultHelp) {
            asked = control;
            defaultHelp = keepDefault;
        });
        fTarget->setFocusPolicy(Qt::StrongFocus);
        fWindow->activateWindow();
        fTarget->setFocus();
        QTRY_VERIFY(fTarget->hasFocus());

        QTest::keyClick(fTarget, Qt::Key_F1);
        QCOMPARE(asked, fTarget);
        QVERIFY(fHelp->DisplayedHints().isEmpty());

        keepDefault = true;
        fCursor = QPoint(33, 44);
        QTest::keyClick(fTarget, Qt::Key_F1);
        QCOMPARE(fHelp->DisplayedHints(), QStringList{QStringLiteral("F1")});
        QCOMPARE(fHelp->PendingPoint(), QPoint(33, 44));
    }

    void windowStateRoundTrip()
    {
        fHelp->SetEnabled(false);
        for (const char *id : {"ZelvoHeaderName", "DriveToolbarBack", "Ünïcödé ☂"}) {
            fHelp->ShowHelp(QString::fromUtf8(id),
                            QStringLiteral("t"),
                            QString(),
                            QString(),
                            QString(),
                            -1,
                            QPoint(),
                            false);
        }
        TTreeFilerNode written;
        fHelp->WriteToFiler(*written.GetNodeByName(QStringLiteral("Hints")));
        QStringList lines;
        QVERIFY(written.SaveToXML(lines));

        TTreeFilerNode read;
        QVERIFY(read.LoadFromXML(lines));
        TTreeFilerNode *node = read.GetNodeByName(QStringLiteral("Hints"));
        QCOMPARE(node->GetNodesMax(QStringLiteral("DisplayedHints")), 2);
        TQuickHelp other;
        QVERIFY(other.Enabled());
        other.ReadFromFiler(*node);
        QVERIFY(!other.Enabled());
        QCOMPARE(other.DisplayedHints(), fHelp->DisplayedHints());
        // Reading again adds no id twice: written and read back by every window of a process,
        // the list would otherwise double each time.
        other.ReadFromFiler(*node);
        QCOMPARE(other.DisplayedHints(), fHelp->DisplayedHints());
    }

    // A hand-edited or damaged node: entries are taken by their numbers, gaps and names that
    // GetNodes never makes are passed over, and a number near the top of the range costs no
    // more than a small one (counting up to it would hang the start).
    void damagedDisplayedHints()
    {
        auto node = std::make_shared<TTreeFilerNode>();
        const auto entry = [&node](const char *name, const char *value) {
            TTreeFilerNode *child = node->AddChild(QString::fromLatin1(name));
            if (value)
                child->SetAsString(QString::fromLatin1(value));
        };
        entry("DisplayedHints[2147483647]", "Far");
        entry("DisplayedHints[1]", "One");
        entry("DisplayedHints[0]", "Zero");
        entry("DisplayedHints[2]", nullptr); // no value
        entry("DisplayedHints[-1]", "Negative");
        entry("DisplayedHints[+3]", "Plus");
        entry("DisplayedHints[$4]", "Hex");
        entry("DisplayedHints[x]", "Letter");
        entry("DisplayedHints[]", "Empty");
        entry("DisplayedHints", "Bare");
        entry("Hints", "no");

        // Read on a thread so that a reader counting up to the highest number shows as a read
        // that does not end, not as a test that hangs; left running then, it owns what it reads.
        auto help = std::make_shared<TQuickHelp>();
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread reader([help, node, done] {
            help->ReadFromFiler(*node);
            *done = true;
        });
        if (!QTest::qWaitFor([&done] { return done->load(); }, 60000)) {
            reader.detach();
            QFAIL("the reader counted up to the highest number");
        }
        reader.join();
        QCOMPARE(
            help->DisplayedHints(),
            (QStringList{QStringLiteral("Zero"), QStringLiteral("One"), QStringLiteral("Far")}));
        QVERIFY(!help->Enabled());
    }

    void balloonPlacement_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QPoint>("topLeft");
        QTest::addColumn<bool>("topStem");
        const QSize screen(1920, 1080);
        QTest::newRow("upper half: below the point")
            << QPoint(500, 300) << screen << QPoint(400, 300) << true;
        QTest::newRow("at the middle: still below")
            << QPoint(500, 540) << screen << QPoint(400, 540) << true;
        QTest::newRow("lower half: above the point")
            << QPoint(500, 541) << screen << QPoint(400, 541 - 226) << false;
        QTest::newRow("near the left edge") << QPoint(40, 100) << screen << QPoint(10, 100) << true;
        QTest::newRow("near the right edge")
            << QPoint(1900, 900) << screen << QPoint(1920 - 476 - 10, 900 - 226) << false;
        QTest::newRow("screen narrower than the balloon")
            << QPoint(200, 100) << QSize(400, 300) << QPoint(400 - 476 - 10, 100) << true;
    }

    void balloonPlacement()
    {
        QFETCH(QPoint, point);
        QFETCH(QSize, screen);
        QFETCH(QPoint, topLeft);
        QFETCH(bool, topStem);
        const TQuickHelpForm::TPlacement placement
            = TQuickHelpForm::Placement(point, QSize(476, 226), screen);
        QCOMPARE(placement.topLeft, topLeft);
        QCOMPARE(placement.topStem, topStem);
    }

    void balloonOnThePrimaryScreen()
    {
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        fHelp->AddHelpObject(fTarget,
                             QStringLiteral("Low"),
                             QStringLiteral("text"),
                             QString(),
                             QString(),
                             QString(),
                             -1);
        const QPoint low(screen.width() / 2, screen.height() - 20);
        restOnTarget(low);
        advance(500);
        TQuickHelpForm *balloon = fHelp->HelpWindow();
        QVERIFY(balloon);
        QVERIFY(!balloon->TopStem());
        QCOMPARE(balloon->pos(), QPoint(low.x() - 100, low.y() - balloon->height()));
        // Its outline follows the stem to the bottom.
        QCOMPARE(balloon->mask(), TQuickHelpForm::Shape(balloon->size(), false));
    }

    // The window is only the body and the stem: without a compositing window manager the
    // see-through rest would show black.
    void balloonShape()
    {
        const QSize size(476, 226);
        const QRegion top = TQuickHelpForm::Shape(size, true);
        const QRegion bottom = TQuickHelpForm::Shape(size, false);
        for (const QRegion &shape : {top, bottom}) {
            QVERIFY(shape.contains(QPoint(238, 113)));  // the body's middle
            QVERIFY(shape.contains(QPoint(2, 113)));    // its left edge
            QVERIFY(shape.contains(QPoint(473, 113)));  // its right edge
            QVERIFY(!shape.contains(QPoint(0, 25)));    // a rounded corner
            QVERIFY(!shape.contains(QPoint(475, 200))); // another
            QVERIFY(!shape.contains(QPoint(300, 10)));  // above the body, away from a stem
            QVERIFY(!shape.contains(QPoint(300, 215))); // below it
        }
        // The stem's tip, 100 pixels from the left, and the space beside it.
        QVERIFY(top.contains(QPoint(101, 2)));
        QVERIFY(!top.contains(QPoint(110, 2)));
        QVERIFY(!top.contains(QPoint(101, 223)));
        QVERIFY(bottom.contains(QPoint(101, 223)));
        QVERIFY(!bottom.contains(QPoint(110, 223)));
        QVERIFY(!bottom.contains(QPoint(101, 2)));
    }

    void balloonFitsItsText()
    {
        TQuickHelpForm balloon(fHelp.get());
        const QFontMetrics metrics(balloon.font());
        const int lineHeight = metrics.height();

        // One short line: half the text panel's width (206), the balloon narrower by as much.
        balloon.SetTexts(
            QStringLiteral("Title"), QStringLiteral("Short"), QString(), QStringLiteral("More"));
        QCOMPARE(balloon.MemoLineCount(), 1);
        QCOMPARE(balloon.MemoPanelSize(), QSize(206, lineHeight + 10));
        QCOMPARE(balloon.width(), 476 - 206);
        QCOMPARE(balloon.height(), 226 + lineHeight + 10 - 107);
        QVERIFY(!balloon.WikiButton()->isVisibleTo(&balloon));

        // One line wider than half the panel: its width + 10.
        TQuickHelpForm wide(fHelp.get());
        const QString line = QStringLiteral("A line of text that is wider than half of the panel");
        QVERIFY(metrics.horizontalAdvance(line) + 10 > 206);
        wide.SetTexts(QString(), line, QString(), QString());
        QCOMPARE(wide.MemoPanelSize().width(), metrics.horizontalAdvance(line) + 10);

        // Several lines keep the width; the height follows the lines.
        TQuickHelpForm tall(fHelp.get());
        tall.SetTexts(QString(),
                      QStringLiteral("First line\nSecond line\nThird line"),
                      QStringLiteral("Page"),
                      QStringLiteral("More"));
        QCOMPARE(tall.MemoLineCount(), 3);
        QCOMPARE(tall.MemoPanelSize(), QSize(412, 3 * lineHeight + 10));
        QCOMPARE(tall.width(), 476);
        QCOMPARE(tall.height(), 226 + 3 * lineHeight + 10 - 107);
        QVERIFY(tall.WikiButton()->isVisibleTo(&tall));
    }

    void fadesInInTenMillisecondSteps()
    {
        fHelp->AddHelpObject(fTarget,
                             QStringLiteral("Fade"),
                             QStringLiteral("text"),
                             QString(),
                             QString(),
                             QString(),
                             -1);
        restOnTarget(QPoint(300, 200));
        advance(500);
        TQuickHelpForm *balloon = fHelp->HelpWindow();
        QVERIFY(balloon);
        QList<int> seen{balloon->Alpha()};
        for (int step = 0; step < 26; ++step) {
            advance(10);
            seen << balloon->Alpha();
        }
        QList<int> expected;
        for (int alpha = 0; alpha <= 250; alpha += 10)
            expected << alpha;
        expected << 255; // blending off
        QCOMPARE(seen, expected);
    }

    void moreHelpRaisesOnMoreInfo()
    {
        QStringList pages;
        fHelp->SetOnMoreInfo([&](TQuickHelp &, const QString &wiki) { pages << wiki; });
        fHelp->AddHelpObject(fTarget,
                             QStringLiteral("Wiki"),
                             QStringLiteral("text"),
                             QString(),
                             QStringLiteral("Copy_files"),
                             QString(),
                             -1);
        restOnTarget(QPoint(300, 200));
        advance(500);
        QPointer<TQuickHelpForm> balloon = fHelp->HelpWindow();
        QVERIFY(balloon);
        QVERIFY(balloon->WikiButton()->isVisible());
        QCOMPARE(balloon->WikiButton()->text(), QStringLiteral("More help..."));
        QCOMPARE(balloon->DisplayHintsBox()->text(), QStringLiteral("Show hints"));

        balloon->WikiButton()->click();
        QCOMPARE(pages, QStringList{QStringLiteral("Copy_files")});
        QVERIFY(balloon->FadingOut());
        advance(26 * 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(balloon.isNull());
        QVERIFY(!fHelp->HelpWindow());
    }

    void closesAfterTenSeconds()
    {
        fHelp->AddHelpObject(fTarget,
                             QStringLiteral("Life"),
                             QStringLiteral("text"),
                             QString(),
                             QString(),
                             QString(),
                             -1);
        restOnTarget(QPoint(300, 200));
        advance(500);
        QPointer<TQuickHelpForm> balloon = fHelp->HelpWindow();
        QVERIFY(balloon);
        advance(9990);
        QVERIFY(!balloon->FadingOut());
        advance(10);
        QVERIFY(balloon->FadingOut());
        QCOMPARE(balloon->BlendTick(), 30);
        QCOMPARE(balloon->Alpha(), 250);
        // 250 down to 0 in 30 ms steps, then gone.
        advance(25 * 30);
        QCOMPARE(balloon->Alpha(), 0);
        QVERIFY(balloon->isVisible());
        advance(30);
        QVERIFY(!balloon->isVisible());
        QVERIFY(!fHelp->HelpWindow());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(balloon.isNull());
    }

    void newBalloonReplacesTheOld()
    {
        fHelp->AddHelpObject(
            fTarget, QStringLiteral("A"), QStringLiteral("a"), QString(), QString(), QString(), -1);
        fHelp->AddHelpObject(
            fOther, QStringLiteral("B"), QStringLiteral("b"), QString(), QString(), QString(), -1);
        restOnTarget(QPoint(300, 200));
        advance(500);
        QPointer<TQuickHelpForm> first = fHelp->HelpWindow();
        QVERIFY(first);
        fUnder = fOther;
        fCursor = QPoint(600, 200);
        advance(750);
        QPointer<TQuickHelpForm> second = fHelp->HelpWindow();
        QVERIFY(second && second != first);
        QCOMPARE(second->Hint(), QStringLiteral("b"));
        QVERIFY(!first || first->FadingOut());
        advance(300);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());
        // The old balloon's end leaves the new one the service's balloon.
        QCOMPARE(fHelp->HelpWindow(), second.data());
    }

    void balloonCheckBoxLeavesHelpMode()
    {
        fHelp->AddHelpObject(fTarget,
                             QStringLiteral("Box"),
                             QStringLiteral("text"),
                             QString(),
                             QString(),
                             QString(),
                             -1);
        restOnTarget(QPoint(300, 200));
        advance(500);
        QVERIFY(fHelp->HelpWindow());
        QVERIFY(fHelp->HelpWindow()->DisplayHintsBox()->isChecked());
        fHelp->HelpWindow()->DisplayHintsBox()->click();
        QVERIFY(!fHelp->ContextHelp());
    }

    // The application asks every window to close before it ends (the main window's close ends it
    // so), and one window refusing keeps the program running without a window. The balloon,
    // which refuses while it fades out, goes at once. Last: the quit request leaves the
    // application quitting.
    void quitClosesTheBalloonAtOnce()
    {
        fHelp->AddHelpObject(fTarget,
                             QStringLiteral("Quit"),
                             QStringLiteral("text"),
                             QString(),
                             QString(),
                             QString(),
                             -1);
        restOnTarget(QPoint(300, 200));
        advance(500);
        QPointer<TQuickHelpForm> balloon = fHelp->HelpWindow();
        QVERIFY(balloon && balloon->isVisible());
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
        QVERIFY2(quit.isAccepted(), "a window refused to close");
        QVERIFY(!fHelp->HelpWindow());
        QVERIFY(!balloon->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!balloon);
    }
};

QTEST_MAIN(tst_QuickHelp)
#include "tst_quickhelp.moc"
