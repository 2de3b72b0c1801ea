// The global hot key on an X server of the test's own: the shortcut texts, a key pressed while
// another client holds the focus, a key that another client grabbed first; and a picture of an
// open quick-locate drop-down with ranked results and stars (ZELVO_SHOTS_DIR, else /tmp/shots).
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/tdropdownframe.h"
#include "foundation/settingsfolder.h"
#include "panel/tfavlocatedropdownframe.h"
#include "panel/tzelvofavs.h"
#include "platform/globalhotkey.h"
#include "tests/common/temptree.h"
#include "tests/common/xvfb.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// Another X client with a window of its own that holds the input focus.
class TOtherClient
{
public:
    // A null display name makes xcb use DISPLAY, the same server the test's Qt connection uses.
    // The connection is separate, so the server treats this as another client.
    TOtherClient()
        : fConnection(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(fConnection)).data;
        fRoot = screen->root;
        fWindow = xcb_generate_id(fConnection);
        xcb_create_window(fConnection,
                          XCB_COPY_FROM_PARENT,
                          fWindow,
                          fRoot,
                          0,
                          0,
                          200,
                          200,
                          0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual,
                          0,
                          nullptr);
        // The X server refuses the focus to a window that is not viewable, so it has to be mapped
        // first. The flush sends the requests, which xcb otherwise keeps in its buffer.
        xcb_map_window(fConnection, fWindow);
        xcb_flush(fConnection);
    }
    // Closing the connection also ends the client's key grabs and destroys its window on the
    // server.
    ~TOtherClient() { xcb_disconnect(fConnection); }

    bool focus()
    {
        // The checked request waits for the server's verdict: null means success. An error is
        // allocated by xcb and freed by the caller, and freeing null does nothing.
        xcb_generic_error_t *error = xcb_request_check(
            fConnection,
            xcb_set_input_focus_checked(
                fConnection, XCB_INPUT_FOCUS_POINTER_ROOT, fWindow, XCB_CURRENT_TIME));
        const bool done = !error;
        std::free(error);
        return done;
    }
    // Takes the key on the root window for exactly these modifiers. The server answers with an
    // error, and this returns false, when another client already holds the same combination.
    bool grab(const Platform::THotKeyCode &code, xcb_keycode_t keyCode)
    {
        xcb_generic_error_t *error = xcb_request_check(fConnection,
                                                       xcb_grab_key_checked(fConnection,
                                                                            1,
                                                                            fRoot,
                                                                            code.Modifiers,
                                                                            keyCode,
                                                                            XCB_GRAB_MODE_ASYNC,
                                                                            XCB_GRAB_MODE_ASYNC));
        const bool done = !error;
        std::free(error);
        return done;
    }
    xcb_window_t window() const { return fWindow; }
    xcb_connection_t *connection() const { return fConnection; }

private:
    xcb_connection_t *fConnection;
    xcb_window_t fRoot;
    xcb_window_t fWindow;
};

// Blocks until the program has ended; one that cannot be started or crashes gives a negative code
// and so false. The test's event loop stands still meanwhile, so callers let it run before they
// count key presses.
bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

} // namespace

class TstFavHotKey : public QObject
{
    Q_OBJECT

private:
    TempTree fSettings;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fSettings.isValid());
        // Set before ResetProgramPaths and before any test creates an index, so that the tests use
        // the temporary directory.
        qputenv("ZELVO_SETTINGS_DIR", fSettings.path().toUtf8());
        ResetProgramPaths();
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<uint>("keySym");
        QTest::addColumn<uint>("modifiers");
        // The modifiers are X mask bits added up: 4 for Ctrl, as in the Ctrl+Home row, and 8 for
        // Alt make 12.
        QTest::newRow("default") << "Ctrl+Alt+Space" << true << 0x20u << 12u;
        QTest::newRow("function key") << "Shift+F5" << true << 0xffc2u << 1u;
        // The text has a capital Q but the expected symbol is the lower-case one, which is what
        // the key gives without Shift.
        QTest::newRow("letter, lower-case symbol") << "Meta+Q" << true << uint('q') << 64u;
        QTest::newRow("navigation key") << "Ctrl+Home" << true << 0xff50u << 4u;
        QTest::newRow("empty") << "" << false << 0u << 0u;
        // A sequence of two key presses cannot be grabbed as one key, so it is refused as a whole
        // instead of cut to its first part.
        QTest::newRow("two combinations") << "Ctrl+A, B" << false << 0u << 0u;
        QTest::newRow("no key") << "Ctrl+Alt+Nothing" << false << 0u << 0u;
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(uint, keySym);
        QFETCH(uint, modifiers);
        Platform::THotKeyCode code;
        QCOMPARE(Platform::ParseHotKey(text, code), valid);
        // After a refusal the code is not looked at, so the zeros in the invalid rows are only
        // fillers.
        if (valid) {
            QCOMPARE(code.KeySym, keySym);
            QCOMPARE(uint(code.Modifiers), modifiers);
        }
    }

    // Pressed while another client has the focus, the key reaches the handler; a new registration
    // withdraws the old key.
    void keyReachesHandler()
    {
        TOtherClient other;
        // Tried again until it succeeds, because the focus is refused as long as the window is not
        // viewable.
        QTRY_VERIFY(other.focus());
        TZelvoFavs favs(false);
        int pressed = 0;
        QVERIFY(favs.RegHotKey(QStringLiteral("Ctrl+Alt+Space"), [&pressed] { ++pressed; }));
        QVERIFY(xdotool({"key", "ctrl+alt+space"}));
        QTRY_COMPARE(pressed, 1);
        // With Num Lock on, too.
        QVERIFY(xdotool({"key", "Num_Lock", "ctrl+alt+space", "Num_Lock"}));
        // The server matches grabs on the exact modifier state, and Num Lock is part of it. The
        // last Num_Lock above switches it off again for the keys that follow.
        QTRY_COMPARE(pressed, 2);
        // Alone the key is not ours.
        QVERIFY(xdotool({"key", "space"}));
        // A key that must not arrive cannot be waited for, so the event loop gets a fixed time in
        // which a wrong call would show.
        QTest::qWait(200);
        QCOMPARE(pressed, 2);

        // Adds 10 instead of 1, so the sum tells which handler ran.
        QVERIFY(favs.RegHotKey(QStringLiteral("Ctrl+Shift+K"), [&pressed] { pressed += 10; }));
        QVERIFY(xdotool({"key", "ctrl+alt+space"}));
        QVERIFY(xdotool({"key", "ctrl+shift+k"}));
        // 2 + 10 = 12. Had the old key stayed registered, its press would add 1 through the old
        // handler or 10 through the new one, giving 13 or 22.
        QTRY_COMPARE(pressed, 12);
        // Gives a late extra call time to arrive before the count is compared again.
        QTest::qWait(100);
        QCOMPARE(pressed, 12);
    }

    void keyTakenByAnotherClient()
    {
        // Lives to the end of the test, and its grab with it.
        TOtherClient other;
        Platform::THotKeyCode code;
        QVERIFY(Platform::ParseHotKey(QStringLiteral("Ctrl+Alt+F9"), code));
        bool grabbed = false;
        // X key codes start at 8. They are 8-bit values, so the bound below 255 also keeps the
        // counter from wrapping round.
        for (xcb_keycode_t keyCode = 8; keyCode < 255 && !grabbed; ++keyCode) {
            // F9's key code: the one xdotool also presses.
            xcb_get_keyboard_mapping_reply_t *reply = xcb_get_keyboard_mapping_reply(
                other.connection(),
                xcb_get_keyboard_mapping(other.connection(), keyCode, 1),
                nullptr);
            // Compares the first symbol of the key, the one without modifiers. The symbols lie
            // inside the reply, which is therefore freed only after this.
            if (reply && reply->keysyms_per_keycode > 0
                && xcb_get_keyboard_mapping_keysyms(reply)[0] == code.KeySym)
                grabbed = other.grab(code, keyCode);
            std::free(reply);
        }
        // Without a grab in place the refusal expected below would prove nothing.
        QVERIFY(grabbed);
        TZelvoFavs favs(false);
        QVERIFY(!favs.RegHotKey(QStringLiteral("Ctrl+Alt+F9"), [] {}));
        QVERIFY(!favs.HotKeyRegistered());
        // Another key still can be had.
        QVERIFY(favs.RegHotKey(QStringLiteral("Ctrl+Alt+F10"), [] {}));
    }

    // An open drop-down of ranked results with stars and tags, as the user sees it.
    void picture()
    {
        GlobalIconLibrary()->LoadBuiltInPictures(false);
        TZelvoFavs favs(false);
        // The entries mix stars, a tag, a recorded use and plain paths, so that the picture shows
        // the different kinds of row. All six paths contain "proj".
        favs.Append("/home/ann/projects")->SetStarred(3);
        favs.Append("/home/ann/projects/zelvo");
        favs.Append("/home/ann/projects/website")->SetTags(QStringLiteral("work"));
        favs.Append("/srv/projects/archive 2019");
        favs.Append("/home/ann/Documents/project notes")->SetStarred(1);
        favs.Append("/mnt/data/old projects/photos");
        // Together with its three stars, the use belongs to the entry that is expected in the
        // first row below.
        favs.Item("/home/ann/projects")->SetUsed();
        TZelvoFavItemList items;
        QVERIFY(favs.Find(QStringLiteral("proj"), items));
        QVERIFY(items.size() >= 4);

        QWidget window;
        window.setWindowTitle(QStringLiteral("Quick locate"));
        window.setGeometry(100, 40, 520, 640);
        auto *layout = new QVBoxLayout(&window);
        auto *edit = new QLineEdit(QStringLiteral("proj"), &window);
        layout->addWidget(edit);
        // Keeps the edit at the top of the window, with the space under it free for the drop-down.
        layout->addStretch();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *frame = new TFavLocateDropDownFrame(&window);
        // Only the width is chosen here; the height stays as the frame set it for this window.
        frame->resize(500, frame->height());
        frame->SetItems(items);
        QVERIFY(TDropDownFrame::Execute(edit, {}, frame, true, false, false));
        QTRY_VERIFY(frame->isVisible());
        // Visible does not yet mean painted, so the event loop runs a little longer before the
        // screen is grabbed.
        QTest::qWait(300);
        // Window 0 stands for the whole screen, so the window and the drop-down over it come out
        // in one picture.
        const QImage shot = window.screen()->grabWindow(0).toImage();
        const QByteArray dir = qEnvironmentVariableIsSet("ZELVO_SHOTS_DIR")
                                   ? qgetenv("ZELVO_SHOTS_DIR")
                                   : QByteArray("/tmp/shots");
        QVERIFY(QDir().mkpath(QString::fromLocal8Bit(dir)));
        // The window starts at 100, 40 and is 520 wide, so the cut leaves a margin of 10 pixels at
        // the left, the top and the right. It ends at 30 + 620 = 650, above the window's lower
        // edge at 680.
        QVERIFY(shot.copy(90, 30, 540, 620)
                    .save(QString::fromLocal8Bit(dir) + "/quicklocate-dropdown.png"));
        // The first row is the selected, starred folder.
        QCOMPARE(TFavLocateDropDownListBox::ItemOf(frame->lbItems()->item(0))->ZelvoPath(),
                 QStringLiteral("/home/ann/projects"));
        // Comes last because the check above still reads the rows of the open frame.
        TDropDownFrame::CloseFrame(frame);
    }
};

ZELVO_TEST_MAIN_ON_OWN_DISPLAY(TstFavHotKey)

#include "tst_favhotkey.moc"
