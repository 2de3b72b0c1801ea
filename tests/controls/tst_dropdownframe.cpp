// The drop-down host: where it opens, what closes it, the reopen guard and the update marker.
#include "controls/tdropdownframe.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Milliseconds that the cases hand to the drop-down as its clock. It stands still unless a case
// adds to it, so the time limits can be met to the exact millisecond, and it carries on from one
// case to the next.
qint64 fakeNow = 100000;

// Notes what the close handler was told. The count shows a missing or a doubled call, which the
// last values alone would not.
struct CloseUp
{
    int count = 0;
    QWidget *frame = nullptr;
    bool cancelled = false;

    // The returned function holds a bare pointer to this object, so the object must stay alive and
    // in place as long as a drop-down may call it.
    TDropDownFrameOnClose handler()
    {
        return [this](QWidget *closedFrame, bool wasCancelled) {
            ++count;
            frame = closedFrame;
            cancelled = wasCancelled;
        };
    }
};

// A frame with one edit box, as the drop-downs of the path bar have.
QWidget *makeFrame(QWidget *home = nullptr)
{
    // With a home, the frame is deleted along with that parent. Without one, the caller has to
    // delete it.
    auto *frame = new QWidget(home);
    // The drop-down takes this size for its own, so the geometry expected further down uses 200 by
    // 120.
    frame->resize(200, 120);
    auto *layout = new QVBoxLayout(frame);
    layout->addWidget(new QLineEdit(frame));
    return frame;
}

// A click as the system delivers it, to the window under the mouse, so that an open pop-up sees
// it first (QTest's widget overload would hand it to the widget itself).
void clickAt(QWidget *widget, QPoint local = QPoint(5, 5))
{
    // The window handle exists only once the window has been shown. The position is turned into
    // window coordinates: for a host at (20, 20) the default point (5, 5) becomes (25, 25).
    QTest::mouseClick(widget->window()->windowHandle(),
                      Qt::LeftButton,
                      {},
                      widget->mapTo(widget->window(), local));
}

} // namespace

// Qt Test runs each case between init() and cleanup(), so a case gets a new window and new
// controls but shares the clock and the drop-down's static state with the cases before it.
class tst_DropDownFrame : public QObject
{
    Q_OBJECT

private:
    // Owns the two controls below and, in nearly all cases, the frame too. Deleting it in
    // cleanup() therefore clears these away.
    QWidget *fWindow = nullptr;
    QPushButton *fHost = nullptr;
    QLineEdit *fOther = nullptr;

    QPoint hostGlobal() const { return fHost->mapToGlobal(QPoint(0, 0)); }

private Q_SLOTS:
    void initTestCase()
    {
        // The function reads fakeNow at the time of the call, so a later change counts without
        // setting the clock again.
        TDropDownFrame::SetClock([] { return fakeNow; });
    }

    void cleanupTestCase() { TDropDownFrame::SetClock({}); }

    void init()
    {
        // Every case starts well past the guard of the case before.
        fakeNow += 5000;
        fWindow = new QWidget;
        fWindow->setGeometry(100, 100, 400, 300);
        fHost = new QPushButton(QStringLiteral("Host"), fWindow);
        fHost->setGeometry(20, 20, 80, 24);
        fOther = new QLineEdit(fWindow);
        // Far enough down to stay clear of a drop-down under the host, which covers y 41 to 160 of
        // the window (20 + 24 - 3, then 120 high). A click here is thus a click outside it.
        fOther->setGeometry(20, 200, 150, 24);
        fWindow->show();
        // The cases need the native window and its final place on the screen, both for sending
        // clicks and for comparing global positions.
        QVERIFY(QTest::qWaitForWindowExposed(fWindow));
    }

    void cleanup()
    {
        delete fWindow;
        // Deletions asked for with deleteLater() are carried out now, so that no drop-down of this
        // case lingers into the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // In the rows' notes, bottom and right mean the edge just past the host, top + height and left
    // + width. That is one more than QRect::bottom() and QRect::right() return: a host at 200 and
    // 22 high has its bottom at 222, and 222 - 3 gives the top 219.
    void placement_data()
    {
        QTest::addColumn<QRect>("host");
        QTest::addColumn<QSize>("form");
        // The area the form has to stay within. It need not start at zero: the rows include one
        // that starts at x 1920 and one that starts at y 40.
        QTest::addColumn<QRect>("monitor");
        QTest::addColumn<bool>("adjustLeft");
        QTest::addColumn<QRect>("expected");

        const QRect fullHd(0, 0, 1920, 1080);
        // left = host.left - 2, top = host.bottom - 3 (bottom = 200 + 22)
        QTest::newRow("below") << QRect(100, 200, 80, 22) << QSize(300, 200) << fullHd << false
                               << QRect(98, 219, 300, 200);
        // left = host.right (580) - 300 + 2
        QTest::newRow("right edges lined up") << QRect(500, 200, 80, 22) << QSize(300, 200)
                                              << fullHd << true << QRect(282, 219, 300, 200);
        // 919 + 200 passes 1080 and 900 above is more than 158 below: top = 900 - 200
        QTest::newRow("flipped above") << QRect(100, 900, 80, 22) << QSize(300, 200) << fullHd
                                       << false << QRect(98, 700, 300, 200);
        // 500 above is less than 558 below: stays below, cut at the bottom (1080 - 519)
        QTest::newRow("more room below, cut") << QRect(100, 500, 80, 22) << QSize(300, 700)
                                              << fullHd << false << QRect(98, 519, 300, 561);
        // 1848 + 300 passes 1920: moved left to 1920 - 300
        QTest::newRow("clamped at the right edge") << QRect(1850, 200, 60, 22) << QSize(300, 200)
                                                   << fullHd << false << QRect(1620, 219, 300, 200);
        // the same on a second monitor right of the first: 3200 - 300
        QTest::newRow("right edge of a second monitor")
            << QRect(3150, 100, 40, 20) << QSize(300, 200) << QRect(1920, 0, 1280, 1024) << false
            << QRect(2900, 117, 300, 200);
        // host.left - 2 would start 2 pixels off the monitor
        QTest::newRow("clamped at the left edge") << QRect(0, 100, 50, 20) << QSize(300, 200)
                                                  << fullHd << false << QRect(0, 117, 300, 200);
        // wider than the monitor: its width, from the monitor's left
        QTest::newRow("wider than the monitor") << QRect(100, 200, 80, 22) << QSize(2500, 100)
                                                << fullHd << false << QRect(0, 219, 1920, 100);
        // flipped to 600 - 700 = -100, above the work area (top 40): cut by 140, top 40
        QTest::newRow("higher than the room above")
            << QRect(100, 600, 80, 22) << QSize(300, 700) << QRect(0, 40, 1920, 1040) << false
            << QRect(98, 40, 300, 560);
        // higher than the monitor: flipped (1000 above), top -500 cut to 0, height 1500 - 500
        QTest::newRow("higher than the monitor") << QRect(100, 1000, 80, 22) << QSize(300, 1500)
                                                 << fullHd << false << QRect(98, 0, 300, 1000);
    }

    // Placement() gets everything as arguments, so these results don't depend on the screen the
    // test runs on.
    void placement()
    {
        QFETCH(QRect, host);
        QFETCH(QSize, form);
        QFETCH(QRect, monitor);
        QFETCH(bool, adjustLeft);
        QFETCH(QRect, expected);
        QCOMPARE(TDropDownFrame::Placement(host, form, monitor, adjustLeft), expected);
    }

    void opensUnderItsHostAndShowsTheFrame()
    {
        // A parent other than the window itself, so that the check at the end can tell a return to
        // the old parent from a move to the host's window.
        QWidget *home = new QWidget(fWindow);
        // A QPointer turns null when its widget is deleted, which lets the end of the case prove
        // that the frame survived the close.
        QPointer<QWidget> frame = makeFrame(home);
        CloseUp closeUp;
        QVERIFY(TDropDownFrame::ExecuteEx(fHost, closeUp.handler(), frame, ddFocusFrame));
        TDropDownFrame *form = TDropDownFrame::DropDownOf(frame);
        QVERIFY(form);
        QVERIFY(form->isVisible());
        QVERIFY(form->windowFlags().testFlag(Qt::Popup));
        QCOMPARE(form->HostControl(), fHost);
        const QRect screen = fHost->screen()->availableGeometry();
        // A precondition of the exact comparison that follows: with less room, the form would be
        // moved, cut or flipped above the host.
        QVERIFY(screen.contains(QRect(hostGlobal(), QSize(300, 300))));
        QCOMPARE(form->geometry(),
                 QRect(hostGlobal().x() - 2, hostGlobal().y() + fHost->height() - 3, 200, 120));
        QCOMPARE(frame->geometry(), QRect(0, 0, 200, 120));
        // Focus arrives through events after the form is shown, so this has to wait rather than
        // check once.
        QTRY_VERIFY(frame->findChild<QLineEdit *>()->hasFocus());

        // A second request for a frame already open opens nothing more.
        fakeNow += 5000;
        // The clock has moved past the reopen guard, so it is the open frame that stops this
        // request. The empty handler doesn't replace the first one, which still gets its call
        // below.
        TDropDownFrame::ExecuteEx(fHost, {}, frame, {});
        QCOMPARE(TDropDownFrame::DropDownOf(frame), form);

        TDropDownFrame::CloseFrame(frame);
        QVERIFY(TDropDownFrame::DropDownOf(frame)); // the close comes after the caller returns
        QTRY_COMPARE(closeUp.count, 1);
        QCOMPARE(closeUp.frame, frame.data());
        // No Enter came before the close, so a close by CloseFrame() is reported as cancelled.
        QVERIFY(closeUp.cancelled);
        // The caller keeps the frame: back home, hidden.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(frame);
        QCOMPARE(frame->parentWidget(), home);
        QVERIFY(!frame->isVisible());
    }

    // The case walks through the guard in time. With the first close at T, a request at T + 999 is
    // refused but one by typing opens. Closing that one starts the guard anew, so T + 1998 is
    // refused and T + 1999 opens.
    void clickOnTheHostClosesWithoutReopening()
    {
        QPointer<QWidget> frame = makeFrame(fWindow);
        CloseUp closeUp;
        int clicks = 0;
        connect(fHost, &QPushButton::clicked, this, [&] {
            ++clicks;
            TDropDownFrame::ExecuteEx(fHost, closeUp.handler(), frame, {});
        });

        clickAt(fHost);
        QCOMPARE(clicks, 1);
        QVERIFY(TDropDownFrame::DropDownOf(frame));
        // The next click must find the pop-up active, or it would go to the host as an ordinary
        // click.
        QTRY_VERIFY(QApplication::activePopupWidget());

        // The same instant: the press goes to the open drop-down and closes it.
        clickAt(fHost);
        QTRY_COMPARE(closeUp.count, 1);
        QVERIFY(!TDropDownFrame::DropDownOf(frame));
        QVERIFY(!QApplication::activePopupWidget());
        // Systems that replay that press onto the host make it a click there: the guard
        // keeps it from opening the drop-down again.
        QTest::mouseClick(fHost, Qt::LeftButton);
        // The second click did reach the host and did ask for the drop-down, so it's the guard
        // that refused it and not a lost click.
        QCOMPARE(clicks, 2);
        QCoreApplication::processEvents();
        QVERIFY(!TDropDownFrame::DropDownOf(frame));
        QCOMPARE(closeUp.count, 1);

        // A request 999 ms after the close is refused, one 1000 ms after it opens; one made by
        // typing opens at once.
        fakeNow += 999;
        TDropDownFrame::ExecuteEx(fHost, closeUp.handler(), frame, {});
        QVERIFY(!TDropDownFrame::DropDownOf(frame));
        // The clock has not moved since the refusal just before, so the option alone makes the
        // difference.
        TDropDownFrame::ExecuteEx(fHost, closeUp.handler(), frame, ddOpenByTyping);
        QVERIFY(TDropDownFrame::DropDownOf(frame));
        TDropDownFrame::CloseFrame(frame);
        QTRY_COMPARE(closeUp.count, 2);
        fakeNow += 999;
        TDropDownFrame::ExecuteEx(fHost, closeUp.handler(), frame, {});
        QVERIFY(!TDropDownFrame::DropDownOf(frame));
        fakeNow += 1;
        TDropDownFrame::ExecuteEx(fHost, closeUp.handler(), frame, {});
        QVERIFY(TDropDownFrame::DropDownOf(frame));
        TDropDownFrame::CloseFrame(frame);
        QTRY_COMPARE(closeUp.count, 3);
    }

    void canClickAfter250ms()
    {
        QPointer<QWidget> frame = makeFrame(fWindow);
        TDropDownFrame::ExecuteEx(fHost, {}, frame, {});
        // Opening does not block clicks. Only a recent close does, and init() has put the last one
        // at least 5000 ms back.
        QVERIFY(TDropDownFrame::CanClick());
        TDropDownFrame::CloseFrame(frame);
        QTRY_VERIFY(!TDropDownFrame::DropDownOf(frame));
        QVERIFY(!TDropDownFrame::CanClick());
        fakeNow += 250;
        // The limit itself still counts as too early: 250 ms after the close is refused and 251 ms
        // is accepted. The reopen guard differs, as it lets a request through at exactly 1000 ms.
        QVERIFY(!TDropDownFrame::CanClick());
        fakeNow += 1;
        QVERIFY(TDropDownFrame::CanClick());
    }

    void clickElsewhereCloses()
    {
        QPointer<QWidget> frame = makeFrame(fWindow);
        CloseUp closeUp;
        TDropDownFrame::ExecuteEx(fHost, closeUp.handler(), frame, ddFocusFrame);
        // Until the pop-up is active, the click would go straight to the window below and close
        // nothing.
        QTRY_VERIFY(QApplication::activePopupWidget());
        clickAt(fOther);
        QTRY_COMPARE(closeUp.count, 1);
        QVERIFY(closeUp.cancelled);
        QVERIFY(!TDropDownFrame::DropDownOf(frame));
    }

    void enterAndEscape_data()
    {
        QTest::addColumn<bool>("closeOnReturn");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("closes");
        // For rows that close, this is what the handler is told. For the others it is what
        // Cancelled() returns while the form stays open.
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("Enter closes, confirmed") << true << int(Qt::Key_Return) << true << false;
        QTest::newRow("keypad Enter") << true << int(Qt::Key_Enter) << true << false;
        QTest::newRow("Esc closes, cancelled") << true << int(Qt::Key_Escape) << true << true;
        QTest::newRow("Enter only confirms") << false << int(Qt::Key_Return) << false << false;
        QTest::newRow("Esc only cancels") << false << int(Qt::Key_Escape) << false << true;
    }

    void enterAndEscape()
    {
        QFETCH(bool, closeOnReturn);
        QFETCH(int, key);
        QFETCH(bool, closes);
        QFETCH(bool, cancelled);

        QPointer<QWidget> frame = makeFrame(fWindow);
        CloseUp closeUp;
        TDropDownFrameOptions options = ddFocusFrame;
        // Set or cleared by the row. Without it, the keys only change the cancelled state and
        // leave the form open.
        options.setFlag(ddCloseOnReturnPressed, closeOnReturn);
        TDropDownFrame::ExecuteEx(fHost, closeUp.handler(), frame, options);
        TDropDownFrame *form = TDropDownFrame::DropDownOf(frame);
        QVERIFY(form);
        // Enter first, so that a cancel afterwards is seen to be set by the key.
        if (key == Qt::Key_Escape && !closeOnReturn)
            QTest::keyClick(frame->findChild<QLineEdit *>(), Qt::Key_Return);

        // The key goes to the edit box inside the frame, so the form has to catch it from a child
        // that has the focus.
        QTest::keyClick(frame->findChild<QLineEdit *>(), Qt::Key(key));
        if (closes) {
            QTRY_COMPARE(closeUp.count, 1);
            QCOMPARE(closeUp.cancelled, cancelled);
            QVERIFY(!TDropDownFrame::DropDownOf(frame));
        } else {
            // A close is carried out later through the event loop, so pending events must run
            // before a count of 0 proves that none was asked for.
            QCoreApplication::processEvents();
            QCOMPARE(closeUp.count, 0);
            QCOMPARE(TDropDownFrame::DropDownOf(frame), form);
            QCOMPARE(form->Cancelled(), cancelled);
            QVERIFY(form->isVisible());
        }
    }

    void hostEditKeepsItsDropDown()
    {
        auto *edit = new QLineEdit(fWindow);
        edit->setGeometry(200, 20, 150, 24);
        edit->show();
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QPointer<QWidget> frame = makeFrame(fWindow);
        CloseUp closeUp;
        // Without ddFocusFrame the focus stays in the host, and ddNoCloseOnHostFocus keeps a click
        // there from closing the form.
        TDropDownFrame::ExecuteEx(edit, closeUp.handler(), frame, ddNoCloseOnHostFocus);
        TDropDownFrame *form = TDropDownFrame::DropDownOf(frame);
        QVERIFY(form);

        // Typing goes on in the host while its results show.
        QTest::keyClicks(form, QStringLiteral("ab"));
        QCOMPARE(edit->text(), QStringLiteral("ab"));
        clickAt(edit);
        QCoreApplication::processEvents();
        QCOMPARE(TDropDownFrame::DropDownOf(frame), form);
        QCOMPARE(closeUp.count, 0);
        QCOMPARE(QApplication::focusWidget(), edit);

        // A click anywhere else closes it.
        clickAt(fOther);
        QTRY_COMPARE(closeUp.count, 1);
    }

    void closeAskedDuringUpdateWaitsForStopUpdate()
    {
        QPointer<QWidget> frame = makeFrame(fWindow);
        CloseUp closeUp;
        TDropDownFrame::ExecuteEx(fHost, closeUp.handler(), frame, ddFocusFrame);
        TDropDownFrame *form = TDropDownFrame::DropDownOf(frame);
        QVERIFY(form);

        TDropDownFrame::StartUpdate(frame);
        QCOMPARE(TDropDownFrame::FrameTag(frame), TDropDownFrame::kUpdating);
        // While the frame is marked as updating, this only adds kCloseAsked to the marker. The
        // form stays open and visible, and the handler isn't called.
        TDropDownFrame::CloseFrame(frame);
        QCoreApplication::processEvents();
        QCOMPARE(TDropDownFrame::DropDownOf(frame), form);
        QVERIFY(form->isVisible());
        QCOMPARE(TDropDownFrame::FrameTag(frame),
                 TDropDownFrame::kUpdating | TDropDownFrame::kCloseAsked);
        QCOMPARE(closeUp.count, 0);

        TDropDownFrame::StopUpdate(frame);
        // The marker is cleared at once, while the close that was put off still comes through the
        // event loop, hence the wait on the next line.
        QCOMPARE(TDropDownFrame::FrameTag(frame), 0);
        QTRY_COMPARE(closeUp.count, 1);
        QVERIFY(!TDropDownFrame::DropDownOf(frame));
    }

    void clickAwayDuringUpdateReturnsTheFocus()
    {
        QPointer<QWidget> frame = makeFrame(fWindow);
        auto *edit = frame->findChild<QLineEdit *>();
        CloseUp closeUp;
        TDropDownFrame::ExecuteEx(fHost, closeUp.handler(), frame, ddFocusFrame);
        TDropDownFrame *form = TDropDownFrame::DropDownOf(frame);
        QVERIFY(form);
        QTRY_VERIFY(edit->hasFocus());

        TDropDownFrame::StartUpdate(frame);
        clickAt(fOther);
        QCoreApplication::processEvents();
        // Out of the way, not closed.
        QCOMPARE(TDropDownFrame::DropDownOf(frame), form);
        // The frame has not been handed back to its old parent, which would be the sign of a real
        // close.
        QCOMPARE(frame->parentWidget(), form);
        QCOMPARE(TDropDownFrame::FrameTag(frame),
                 TDropDownFrame::kUpdating | TDropDownFrame::kDeactivated);
        // In between the frame's own dialog had the focus.
        fOther->setFocus();

        // Finding kDeactivated in the marker, this brings the form back and moves the focus from
        // the other edit box into the frame again.
        TDropDownFrame::StopUpdate(frame);
        QCOMPARE(TDropDownFrame::FrameTag(frame), 0);
        QVERIFY(form->isVisible());
        QTRY_VERIFY(edit->hasFocus());
        QCoreApplication::processEvents();
        QCOMPARE(TDropDownFrame::DropDownOf(frame), form);
        QCOMPARE(closeUp.count, 0);

        // Without anything in between, StopUpdate only clears the marker.
        TDropDownFrame::StartUpdate(frame);
        TDropDownFrame::StopUpdate(frame);
        QCoreApplication::processEvents();
        QCOMPARE(TDropDownFrame::DropDownOf(frame), form);
        TDropDownFrame::CloseFrame(frame);
        QTRY_COMPARE(closeUp.count, 1);
    }

    void framesOwnDialogWorksDuringAnUpdate()
    {
        QPointer<QWidget> frame = makeFrame(fWindow);
        auto *edit = frame->findChild<QLineEdit *>();
        CloseUp closeUp;
        TDropDownFrame::ExecuteEx(fHost, closeUp.handler(), frame, ddFocusFrame);
        TDropDownFrame *form = TDropDownFrame::DropDownOf(frame);
        QVERIFY(form);

        // As a frame asking a question in a message box.
        TDropDownFrame::StartUpdate(frame);
        // The frame is its parent, but the dialog lives on the stack. It is gone before cleanup()
        // deletes the frame, so it's not deleted twice.
        QDialog dialog(frame);
        auto *answer = new QPushButton(QStringLiteral("Yes"), &dialog);
        answer->setGeometry(10, 10, 60, 24);
        int answered = 0;
        connect(answer, &QPushButton::clicked, &dialog, [&] {
            ++answered;
            dialog.accept();
        });
        // Starts where the 400 by 300 window at (100, 100) ends, so the dialog covers neither the
        // window nor the drop-down.
        dialog.setGeometry(500, 400, 100, 60);
        // Shown with show() and not exec(), which would block here until the dialog closed and
        // leave no chance to click its button.
        dialog.setModal(true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        clickAt(answer);
        QTRY_COMPARE(answered, 1);
        QVERIFY(!dialog.isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(closeUp.count, 0);
        QCOMPARE(TDropDownFrame::DropDownOf(frame), form);

        TDropDownFrame::StopUpdate(frame);
        QVERIFY(form->isVisible());
        // Being visible is not enough: the form must be the active pop-up again, or a click
        // elsewhere would no longer reach it first.
        QCOMPARE(QApplication::activePopupWidget(), form);
        QTRY_VERIFY(edit->hasFocus());
        QCOMPARE(closeUp.count, 0);
        TDropDownFrame::CloseFrame(frame);
        QTRY_COMPARE(closeUp.count, 1);
    }

    void freeOnCloseFreesTheFrameAfterTheCloseUp()
    {
        QPointer<QWidget> frame = makeFrame(fWindow);
        bool aliveInHandler = false;
        TDropDownFrame::ExecuteEx(
            fHost,
            [&](QWidget *closed, bool) { aliveInHandler = closed && closed == frame.data(); },
            frame,
            ddFreeOnClose);
        TDropDownFrame::CloseFrame(frame);
        // The handler still gets a live frame, so a caller can read its contents there. The
        // deletion follows only after that call.
        QTRY_VERIFY(aliveInHandler);
        QTRY_VERIFY(frame.isNull());
    }

    void hostGivenAsAWindow()
    {
        QPointer<QWidget> frame = makeFrame(fWindow);
        CloseUp closeUp;
        QWindow *host = fWindow->windowHandle();
        TDropDownFrame::ExecuteEx2(host, closeUp.handler(), frame, {});
        TDropDownFrame *form = TDropDownFrame::DropDownOf(frame);
        QVERIFY(form);
        // No owner: the pop-up stands on its own, tied to the host window only for placing.
        QVERIFY(!form->parent());
        QCOMPARE(form->windowHandle()->transientParent(), host);
        // The outer rectangle with title bar and borders, so the pop-up is placed below the whole
        // window and not below its contents.
        const QRect frameRect = host->frameGeometry();
        // QRect::bottom() is the last row inside, so 1 is added to get the edge: a frame from y
        // 100 and 300 high gives 399, and the form's top is 400 - 3 = 397.
        QCOMPARE(form->pos(), QPoint(frameRect.left() - 2, frameRect.bottom() + 1 - 3));
        TDropDownFrame::CloseFrame(frame);
        QTRY_COMPARE(closeUp.count, 1);
        QCOMPARE(frame->parentWidget(), fWindow);
    }

    void hiddenWithItsWindowCountsAsClosed()
    {
        // Without a home nothing else owns the frame, so it must come back with no parent and be
        // deleted by hand at the end.
        QPointer<QWidget> frame = makeFrame();
        CloseUp closeUp;
        auto *host = new QWidget(fWindow);
        host->setGeometry(200, 100, 40, 20);
        host->show();
        TDropDownFrame::ExecuteEx(host, closeUp.handler(), frame, {});
        QPointer<TDropDownFrame> form = TDropDownFrame::DropDownOf(frame);
        QVERIFY(form);
        // Hidden directly and not through CloseFrame(), as when its window goes away. The handler
        // must be called all the same, and the form must then delete itself.
        form->hide();
        QTRY_COMPARE(closeUp.count, 1);
        QVERIFY(frame);
        QCOMPARE(frame->parentWidget(), nullptr);
        QTRY_VERIFY(form.isNull());
        delete frame;
    }
};

// Creates the QApplication that widgets need and runs the private slots as cases. The include
// after it is needed because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(tst_DropDownFrame)
#include "tst_dropdownframe.moc"
