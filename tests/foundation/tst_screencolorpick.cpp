// Picking a colour from the screen as a user does it: on a real X server (Xvfb) with windows of
// known colours, the click or key sent by xdotool (another X client) while the pick runs its
// modal loop; the modifier keys held on that server's keyboard.
#include "foundation/guihelpers.h"
#include "foundation/ui/screencursors.h"
#include "foundation/ui/tcaptureform.h"
#include "foundation/ui/windowhelpers.h"
#include "tests/common/xvfb.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// The environment variable that makes this program a probe instead of the test: it prints
// whether picking is available and what PickScreenColor answers, on whatever platform it runs.
constexpr char kProbe[] = "ZELVO_PICK_PROBE";

// A frameless window of one colour.
class TColorWindow : public QWidget
{
public:
    TColorWindow(const QColor &color, const QRect &geometry)
        : QWidget(nullptr, Qt::FramelessWindowHint)
        , fColor(color)
    {
        setGeometry(geometry);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), fColor); }

private:
    QColor fColor;
};

// Records the shift states as a key handler sees them.
class TKeyWidget : public QWidget
{
public:
    TShiftState fMessageState;
    TShiftState fCurrentState;
    int fKeys = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() != Qt::Key_A)
            return;
        fMessageState = KeyMessageShiftState(*event);
        fCurrentState = CurrentShiftState();
        ++fKeys;
    }
};

// $00BBGGRR.
TColor colorValue(const QColor &color)
{
    return TColor(color.red() | (color.green() << 8) | (color.blue() << 16));
}

TCaptureForm *shownCaptureForm()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *form = qobject_cast<TCaptureForm *>(widget);
        if (form && form->isVisible() && form->windowHandle() && form->windowHandle()->isExposed())
            return form;
    }
    return nullptr;
}

// What a window manager sends when the user closes a window (Alt+F4, the close button), from
// a connection of its own.
bool askToClose(WId window)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const auto atom = [connection](const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    };
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window);
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection,
                   0,
                   xcb_window_t(window),
                   XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&message));
    const bool sent = xcb_flush(connection) > 0;
    xcb_disconnect(connection);
    return sent;
}

int runXdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments);
}

int probe(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const bool available = ScreenColorPickAvailable();
    const TColor color = PickScreenColor();
    std::printf("%d %d\n", available ? 1 : 0, int(color));
    return 0;
}

} // namespace

class tst_ScreenColorPick : public QObject
{
    Q_OBJECT

private:
    const QColor fTopLeftColor{200, 40, 90};
    const QColor fOtherColor{30, 160, 220};
    std::unique_ptr<TColorWindow> fTopLeft;
    std::unique_ptr<TColorWindow> fOther;

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        InitScreenCursors();
        fTopLeft = std::make_unique<TColorWindow>(fTopLeftColor, QRect(0, 0, 160, 120));
        fOther = std::make_unique<TColorWindow>(fOtherColor, QRect(500, 400, 200, 150));
        fTopLeft->show();
        fOther->show();
        QVERIFY(QTest::qWaitForWindowExposed(fTopLeft.get()));
        QVERIFY(QTest::qWaitForWindowExposed(fOther.get()));
        // Both are on the screen before any pick.
        QScreen *screen = QGuiApplication::primaryScreen();
        QTRY_COMPARE(screen->grabWindow(0).toImage().pixelColor(0, 0), fTopLeftColor);
        QTRY_COMPARE(screen->grabWindow(0).toImage().pixelColor(600, 475), fOtherColor);
        QVERIFY(ScreenColorPickAvailable());
    }

    void cleanup() { runXdotool({QStringLiteral("keyup"), QStringLiteral("shift+alt+ctrl")}); }

    void pick_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("xdotool");
        QTest::addColumn<bool>("onTopLeft");
        // Asked through PickScreenColorOrNone: nothing unless a button was pressed.
        QTest::addColumn<bool>("orNone");
        const auto click = [](int x, int y, int button) {
            return QStringList{QStringLiteral("mousemove"),
                               QStringLiteral("--sync"),
                               QString::number(x),
                               QString::number(y),
                               QStringLiteral("click"),
                               QString::number(button)};
        };
        QTest::newRow("click on a window") << "click" << click(600, 475, 1) << false << false;
        QTest::newRow("right click") << "click" << click(520, 540, 3) << false << false;
        QTest::newRow("click on the top-left window")
            << "click" << click(150, 110, 1) << true << false;
        QTest::newRow("Escape") << "key"
                                << QStringList{QStringLiteral("key"), QStringLiteral("Escape")}
                                << true << false;
        QTest::newRow("closed by the window manager") << "close" << QStringList() << true << false;
        QTest::newRow("or none: click") << "click" << click(600, 475, 1) << false << true;
        QTest::newRow("or none: Escape")
            << "key" << QStringList{QStringLiteral("key"), QStringLiteral("Escape")} << true
            << true;
        QTest::newRow("or none: closed") << "close" << QStringList() << true << true;
    }
    void pick()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, xdotool);
        QFETCH(bool, onTopLeft);
        QFETCH(bool, orNone);

        bool acted = false;
        bool timedOut = false;
        QRect formGeometry;
        qint64 formCursor = 0;
        QProcess sender;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            TCaptureForm *form = shownCaptureForm();
            // A key goes to the window that has the keyboard; a window manager closes only a
            // window it manages, which it has once it made the window active.
            if (acted || !form
                || ((action == u"key" || action == u"close") && !form->isActiveWindow()))
                return;
            acted = true;
            formGeometry = form->geometry();
            formCursor = form->cursor().pixmap().cacheKey();
            if (action == u"close") {
                // As a user's close would come: a while after the window came up, and again
                // while it stays (under heavy load Xvfb + Qt now and then drop the first one).
                auto *again = new QTimer(form);
                connect(again, &QTimer::timeout, form, [form] { askToClose(form->winId()); });
                again->start(300);
            } else
                sender.start(QStringLiteral("xdotool"), xdotool);
        });
        // A pick nobody ends would wait for ever.
        QTimer::singleShot(90000, this, [&] {
            timedOut = true;
            if (TCaptureForm *form = shownCaptureForm())
                form->reject();
        });
        poll.start();

        const std::optional<TColor> picked
            = orNone ? PickScreenColorOrNone() : std::optional<TColor>(PickScreenColor());

        poll.stop();
        QVERIFY(!timedOut);
        QVERIFY(acted);
        if (sender.state() != QProcess::NotRunning || sender.exitStatus() != QProcess::NormalExit)
            QVERIFY(sender.waitForFinished(10000));
        QCOMPARE(sender.exitCode(), 0);
        QCOMPARE(formGeometry, QGuiApplication::primaryScreen()->geometry());
        QCOMPARE(formCursor, ScreenCursor(crColorPick).pixmap().cacheKey());
        if (orNone && action != u"click") {
            QVERIFY(!picked);
            return;
        }
        QVERIFY(picked);
        QCOMPARE(*picked, colorValue(onTopLeft ? fTopLeftColor : fOtherColor));
    }

    // Without a screen copy the answer is white at once, and picking is reported unavailable.
    void noScreenCopy_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::newRow("no screen copy") << "minimal" << QByteArray();
        QTest::newRow("X server of a Wayland session") << "xcb" << QByteArray("wayland-9");
    }
    void noScreenCopy()
    {
        QFETCH(QString, platform);
        QFETCH(QByteArray, waylandDisplay);
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kProbe), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        if (!waylandDisplay.isEmpty())
            environment.insert(QStringLiteral("WAYLAND_DISPLAY"),
                               QString::fromLatin1(waylandDisplay));
        probe.setProcessEnvironment(environment);
        probe.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.exitCode(), 0);
        const QList<QByteArray> answer = probe.readAllStandardOutput().trimmed().split(' ');
        QCOMPARE(answer.size(), 2);
        QCOMPARE(answer[0], QByteArray("0"));
        QCOMPARE(answer[1].toInt(), colorValue(Qt::white));
    }

    // The keys held on the server's keyboard while a key is typed.
    void shiftStateOfHeldKeys()
    {
        TKeyWidget widget;
        widget.setGeometry(200, 200, 100, 100);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        widget.activateWindow();
        QTRY_VERIFY(widget.isActiveWindow());

        // Each step holds its keys and types "a"; Qt's state follows the key events.
        const struct
        {
            const char *keys;
            TShiftState message;
            TShiftState current;
        } steps[] = {
            {"keydown shift+alt", ssShift | ssAlt, ssShift},
            {"keydown ctrl", ssShift | ssAlt | ssCtrl, ssShift | ssCtrl},
            {"keyup shift", ssAlt | ssCtrl, ssCtrl},
            {"keyup alt+ctrl", {}, {}},
        };
        for (const auto &step : steps) {
            const int keys = widget.fKeys;
            QStringList arguments = QString::fromLatin1(step.keys).split(u' ');
            arguments << QStringLiteral("key") << QStringLiteral("a");
            QCOMPARE(runXdotool(arguments), 0);
            QTRY_COMPARE(widget.fKeys, keys + 1);
            QCOMPARE(widget.fMessageState, step.message);
            QCOMPARE(widget.fCurrentState, step.current);
        }
    }
};

ZELVO_OWN_DISPLAY_LEAKS

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kProbe))
        return probe(argc, argv);
    TXvfb xvfb;
    TMiniWindowManager windowManager;
    if (!UseOwnDisplay(xvfb, windowManager))
        return 1;
    QApplication app(argc, argv);
    tst_ScreenColorPick test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screencolorpick.moc"
