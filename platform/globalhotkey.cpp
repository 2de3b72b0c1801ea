/*
 * Turns a shortcut text into X11 key grabs on the root window and runs a handler when the key is
 * pressed. RegisterGlobalHotKey parses the text, looks up the key code in the server's keyboard
 * mapping, grabs it for each lock state and stores the grab under a new handle. A single event
 * filter, installed on the application at first use, compares incoming key presses with the stored
 * grabs. UnregisterGlobalHotKey gives the key back and drops the entry. The filter's map is shared
 * by all of these without a lock.
 */
#include "platform/globalhotkey.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QKeySequence>

#include <xcb/xcb.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace Platform {

namespace {

// The modifiers that tell one shortcut from another; the event filter masks a key press with the
// same four, so a modifier added here must be added there too.
constexpr quint16 kShift = XCB_MOD_MASK_SHIFT;
constexpr quint16 kControl = XCB_MOD_MASK_CONTROL;
constexpr quint16 kAlt = XCB_MOD_MASK_1;
constexpr quint16 kSuper = XCB_MOD_MASK_4;
// Caps Lock and Num Lock (Mod2 on every common layout) must not stop the key: each grab is made
// for every combination of the two.
constexpr quint16 kLockMasks[]
    = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// Returns the X11 key symbol of a Qt key, or 0 when there is none here, which makes ParseHotKey
// refuse the text.
quint32 keySymFor(Qt::Key key)
{
    // Letters come before the Latin-1 range that also holds them, because the unshifted symbol is
    // the small letter: Key_Q (0x51) becomes 'q' (0x71).
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return quint32(key - Qt::Key_A + 'a');
    // The function key symbols are consecutive from F1 at 0xffbe, so F5 gives 0xffbe + 4 = 0xffc2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return 0xffbe + quint32(key - Qt::Key_F1);
    // Printable Latin-1 keys have the same number as their key symbol.
    if (key >= Qt::Key_Space && key <= Qt::Key_ydiaeresis)
        return quint32(key);
    static const std::map<int, quint32> special = {{Qt::Key_Escape, 0xff1b},
                                                   {Qt::Key_Tab, 0xff09},
                                                   {Qt::Key_Backspace, 0xff08},
                                                   {Qt::Key_Return, 0xff0d},
                                                   {Qt::Key_Enter, 0xff8d},
                                                   {Qt::Key_Insert, 0xff63},
                                                   {Qt::Key_Delete, 0xffff},
                                                   {Qt::Key_Pause, 0xff13},
                                                   {Qt::Key_Print, 0xff61},
                                                   {Qt::Key_Home, 0xff50},
                                                   {Qt::Key_End, 0xff57},
                                                   {Qt::Key_Left, 0xff51},
                                                   {Qt::Key_Up, 0xff52},
                                                   {Qt::Key_Right, 0xff53},
                                                   {Qt::Key_Down, 0xff54},
                                                   {Qt::Key_PageUp, 0xff55},
                                                   {Qt::Key_PageDown, 0xff56},
                                                   {Qt::Key_Menu, 0xff67},
                                                   {Qt::Key_ScrollLock, 0xff14}};
    const auto it = special.find(key);
    return it == special.end() ? 0 : it->second;
}

// One registered key. The modifiers hold no lock bits, since they are compared with a state from
// which those were removed.
struct TGrab
{
    xcb_keycode_t keyCode = 0;
    quint16 modifiers = 0;
    std::function<void()> handler;
};

// Null before the application object exists and on any platform but xcb; callers take that as
// having no grabs to make or release.
xcb_connection_t *x11Connection()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The root of the first screen the server lists; grabbing and ungrabbing must use the same window.
xcb_window_t rootWindow(xcb_connection_t *connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// The first key code that gives the symbol without a modifier level: the one a user presses.
xcb_keycode_t keyCodeFor(xcb_connection_t *connection, quint32 keySym)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const int first = setup->min_keycode;
    // Both ends count: key codes 8 to 255 make 248, which still fits the request's 8-bit count.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *reply = xcb_get_keyboard_mapping_reply(
        connection,
        xcb_get_keyboard_mapping(connection, xcb_keycode_t(first), quint8(count)),
        nullptr);
    if (!reply)
        return 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int perCode = reply->keysyms_per_keycode;
    xcb_keycode_t found = 0;
    // The level is the outer loop, so every key's unshifted symbol is tried before any shifted
    // one. The table holds perCode symbols for each key: with 7 per key, level 1 of the third key
    // (i = 2) is syms[15].
    for (int level = 0; level < perCode && !found; ++level)
        for (int i = 0; i < count && !found; ++i)
            if (syms[i * perCode + level] == keySym)
                found = xcb_keycode_t(first + i);
    std::free(reply);
    // Still 0 when no key gives the symbol; X11 key codes start at 8, so 0 cannot be a real one.
    return found;
}

class THotKeyFilter : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        // The top bit only marks events sent by another client with SendEvent; it is masked off to
        // get the event type.
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
            return false;
        const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
        // Lock and pointer button bits are dropped. Ctrl+Alt with Num Lock on arrives as 4 + 8 +
        // 16 = 28 and becomes 12, the value stored in the grab.
        const quint16 state = press->state & (kShift | kControl | kAlt | kSuper);
        for (const auto &[handle, grab] : grabs) {
            if (grab.keyCode == press->detail && grab.modifiers == state) {
                // The handler may withdraw this very grab: run a copy.
                const std::function<void()> handler = grab.handler;
                if (handler)
                    handler();
                // Returning at once is needed as well as the copy: the handler may have erased the
                // entry the loop stands on. True also keeps Qt from handling the key press
                // further.
                return true;
            }
        }
        return false;
    }

    std::map<quintptr, TGrab> grabs;
};

// Needs a live qGuiApp, so callers check for the application first. The filter is created once and
// stays for the rest of the process.
THotKeyFilter *filter()
{
    static THotKeyFilter *instance = nullptr;
    if (!instance) {
        instance = new THotKeyFilter;
        qGuiApp->installNativeEventFilter(instance);
    }
    return instance;
}

void ungrab(xcb_connection_t *connection, const TGrab &grab)
{
    const xcb_window_t root = rootWindow(connection);
    // Releases the same four lock combinations that registration grabs; both must go through
    // kLockMasks or some grabs would remain.
    for (const quint16 lock : kLockMasks)
        xcb_ungrab_key(connection, grab.keyCode, root, grab.modifiers | lock);
    // No reply is awaited here, so without the flush the requests could sit in xcb's buffer and
    // the key would stay taken.
    xcb_flush(connection);
}

} // namespace

bool ParseHotKey(const QString &text, THotKeyCode &code)
{
    const QKeySequence sequence
        = QKeySequence::fromString(text.trimmed(), QKeySequence::PortableText);
    // An empty text counts 0 combinations and "Ctrl+K, Ctrl+C" counts 2; both are refused.
    if (sequence.count() != 1)
        return false;
    const QKeyCombination combination = sequence[0];
    const quint32 keySym = keySymFor(combination.key());
    if (keySym == 0)
        return false;
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    // The result is written only after the last check, so a refused text leaves code untouched.
    // "Ctrl+Alt+Space" gives symbol 0x20 and modifiers 4 + 8 = 12.
    code.KeySym = keySym;
    code.Modifiers = 0;
    if (modifiers & Qt::ShiftModifier)
        code.Modifiers |= kShift;
    if (modifiers & Qt::ControlModifier)
        code.Modifiers |= kControl;
    if (modifiers & Qt::AltModifier)
        code.Modifiers |= kAlt;
    if (modifiers & Qt::MetaModifier)
        code.Modifiers |= kSuper;
    return true;
}

quintptr RegisterGlobalHotKey(const QString &text, std::function<void()> handler)
{
    THotKeyCode code;
    xcb_connection_t *connection = x11Connection();
    if (!connection || !ParseHotKey(text, code))
        return 0;
    const xcb_keycode_t keyCode = keyCodeFor(connection, code.KeySym);
    if (keyCode == 0)
        return 0;
    TGrab grab{keyCode, code.Modifiers, std::move(handler)};
    const xcb_window_t root = rootWindow(connection);
    // All four requests are sent before the first answer is awaited, which saves a round trip to
    // the server for each.
    std::vector<xcb_void_cookie_t> cookies;
    for (const quint16 lock : kLockMasks)
        cookies.push_back(xcb_grab_key_checked(connection,
                                               1,
                                               root,
                                               code.Modifiers | lock,
                                               keyCode,
                                               XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
    bool refused = false;
    // The loop goes on after a refusal so that each request's error is fetched and freed.
    for (const xcb_void_cookie_t &cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    if (refused) {
        // Another client holds the key (for some lock state): give back whatever was taken.
        ungrab(connection, grab);
        return 0;
    }
    // Counting starts at 1, which keeps 0 free to mean failure.
    static quintptr lastHandle = 0;
    const quintptr handle = ++lastHandle;
    filter()->grabs.emplace(handle, std::move(grab));
    return handle;
}

void UnregisterGlobalHotKey(quintptr handle)
{
    if (handle == 0 || !qGuiApp)
        return;
    THotKeyFilter *keys = filter();
    const auto it = keys->grabs.find(handle);
    if (it == keys->grabs.end())
        return;
    // The entry is erased even without a connection, so the handler can no longer run.
    if (xcb_connection_t *connection = x11Connection())
        ungrab(connection, it->second);
    keys->grabs.erase(it);
}

} // namespace Platform
