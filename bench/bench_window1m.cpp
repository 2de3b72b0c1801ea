// The main window at a million files as a desktop sees it: on an X server of its own (Xvfb), a
// second connection sends the window a _NET_WM_PING every 10 ms, as a window manager does to tell
// a hung window, and times each answer (the window's event loop answers it on the main thread).
// The figure of each step is the latest answer of the pings sent while it ran, in milliseconds:
// - window-1m-listing-stall: the left panel opens a folder of 1,000,000 files until it is listed
//   and sorted;
// - window-1m-select-all-stall: Ctrl+A (xdotool, real key presses) until the status line tells
//   the million (median of three, worst printed);
// - window-1m-sort-date-stall, -size-, -name-: a click on the column's header until the list is
//   sorted by it.
// A ping unanswered for 100 ms is a window a user sees frozen; goal: every figure under 100 ms.
// Each line also gives the longest gap of a 5 ms timer in the window's own event loop: the part of
// the figure that is the main thread's work rather than the way to and from the X server.
#include "app/zelvomodules.h"
#include "bench/millionfolder.h"
#include "bench/stallmeter.h"
#include "bench/waitfor.h"
#include "filesystem/tzelvodiskfile.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "mainwindow/tzelvoapplication.h"
#include "mainwindow/tzelvomainform.h"
#include "panel/teasyheader.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "tests/common/xvfb.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// Pings one window from a connection and a thread of its own, so that the answers are timed
// however busy the window's main thread is.
class TPinger
{
public:
    ~TPinger() { Stop(); }

    bool Start(xcb_window_t window)
    {
        fConnection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(fConnection))
            return false;
        fRoot = xcb_setup_roots_iterator(xcb_get_setup(fConnection)).data->root;
        fProtocols = internAtom(fConnection, "WM_PROTOCOLS");
        fPing = internAtom(fConnection, "_NET_WM_PING");
        // The window answers to the root window for its structure (or, in other versions of the
        // toolkit, substructure) listeners; the window manager holds the redirection, the
        // notifications are free to select.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(fConnection, fRoot, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(fConnection);
        fWindow = window;
        fThread = std::thread([this] { run(); });
        return true;
    }

    void Stop()
    {
        if (fThread.joinable()) {
            fStop = true;
            fThread.join();
        }
        if (fConnection) {
            xcb_disconnect(fConnection);
            fConnection = nullptr;
        }
    }

    // The pings from now on belong to the next step.
    void Mark()
    {
        std::lock_guard lock(fMutex);
        fFirst = fSent.size();
    }

    // Waits (running the window's event loop) until every ping sent up to now has been answered;
    // then the latest answer of the pings since Mark, in ms; -1 when they were not answered.
    double Longest()
    {
        size_t last = 0;
        {
            std::lock_guard lock(fMutex);
            last = fSent.size();
        }
        const bool answered = waitFor([&] {
            std::lock_guard lock(fMutex);
            return std::all_of(fAnswered.begin() + long(fFirst),
                               fAnswered.begin() + long(std::min(last, fAnswered.size())),
                               [](TClock::time_point t) { return t != TClock::time_point(); })
                   && fAnswered.size() >= last;
        });
        if (!answered)
            return -1;
        std::lock_guard lock(fMutex);
        double longest = 0;
        for (size_t i = fFirst; i < last; ++i)
            longest = std::max(
                longest,
                std::chrono::duration<double, std::milli>(fAnswered[i] - fSent[i]).count());
        return longest;
    }

    size_t Answers() const
    {
        std::lock_guard lock(fMutex);
        return size_t(std::count_if(fAnswered.begin(), fAnswered.end(), [](TClock::time_point t) {
            return t != TClock::time_point();
        }));
    }

private:
    void send()
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = fWindow;
        event.type = fProtocols;
        event.data.data32[0] = fPing;
        {
            std::lock_guard lock(fMutex);
            // The timestamp field carries the ping's number back.
            event.data.data32[1] = uint32_t(fSent.size());
            fSent.push_back(TClock::now());
            fAnswered.push_back({});
        }
        event.data.data32[2] = fWindow;
        xcb_send_event(fConnection,
                       0,
                       fWindow,
                       XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&event));
        xcb_flush(fConnection);
    }

    void drain()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(fConnection)) {
            const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && message->type == fProtocols
                && message->data.data32[0] == fPing) {
                const TClock::time_point now = TClock::now();
                std::lock_guard lock(fMutex);
                const size_t number = message->data.data32[1];
                if (number < fAnswered.size() && fAnswered[number] == TClock::time_point())
                    fAnswered[number] = now;
            }
            free(event);
        }
    }

    void run()
    {
        const auto period = std::chrono::milliseconds(10);
        TClock::time_point next = TClock::now();
        while (!fStop) {
            if (TClock::now() >= next) {
                send();
                next = std::max(next + period, TClock::now());
            }
            drain();
            const auto wait
                = std::chrono::duration_cast<std::chrono::milliseconds>(next - TClock::now());
            pollfd in{xcb_get_file_descriptor(fConnection), POLLIN, 0};
            ::poll(&in, 1, int(std::max<long>(1, wait.count())));
            drain();
        }
    }

    xcb_connection_t *fConnection = nullptr;
    xcb_window_t fRoot = 0;
    xcb_window_t fWindow = 0;
    xcb_atom_t fProtocols = 0;
    xcb_atom_t fPing = 0;
    std::thread fThread;
    std::atomic<bool> fStop{false};
    mutable std::mutex fMutex;
    size_t fFirst = 0;
    std::vector<TClock::time_point> fSent;
    std::vector<TClock::time_point> fAnswered;
};

// Real input, as a user's keyboard and mouse give it; the window's event loop runs meanwhile.
bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return waitFor([&] { return process.state() == QProcess::NotRunning; })
           && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Done listing or sorting, nothing waiting.
bool atRest(TZelvoListView *list)
{
    return !list->DelayUpdatePending() && list->Busy().isEmpty() && !list->NewFolder()
           && !list->SortPending() && !list->SortReading();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int fail(const char *what)
{
    std::fprintf(stderr, "bench_window1m: %s\n", what);
    return 1;
}

int run(const QByteArray &million, const QString &small)
{
    TZelvoStartFolders start;
    start.Left = QFile::encodeName(small);
    start.Right = QFile::encodeName(small);
    TZelvoMainForm form(start);
    form.setGeometry(0, 0, 1280, 760);
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form, 30000))
        return fail("the main window was not activated");
    TZelvoPanel *panel = form.Panel(0);
    TZelvoListView *list = form.List(0);
    list->setFocus();
    if (!waitFor([&] { return atRest(list) && atRest(form.List(1)); }))
        return fail("the start folders did not list");

    TPinger pinger;
    if (!pinger.Start(xcb_window_t(form.winId())))
        return fail("no connection to the X server for the pings");
    if (!waitFor([&] { return pinger.Answers() > 0; }))
        return fail("the window never answered a ping");

    StallMeter meter;
    pinger.Mark();
    meter.Start();
    list->OpenFolder(DiskFolderFromPath(QFile::decodeName(million)), nullptr);
    if (!waitFor([&] { return atRest(list) && list->ItemCount() == kMillionFiles + 1; }))
        return fail("the million did not list");
    const double listing = pinger.Longest();
    if (listing < 0)
        return fail("pings sent while listing were never answered");
    std::printf("BENCH window-1m-listing-stall value=%.0f ms (latest answer to a ping every 10 ms "
                "while the window listed 1,000,000 files; event loop %.0f ms; goal under 100 ms)\n",
                listing,
                meter.LongestMs());

    std::vector<double> selects;
    std::vector<double> selectLoops;
    const QString told = QStringLiteral("1000000");
    for (int round = 0; round < 3; ++round) {
        pinger.Mark();
        meter.Start();
        if (!xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")}))
            return fail("xdotool did not press Ctrl+A");
        if (!waitFor([&] {
                return list->SelectedCount() == kMillionFiles
                       && panel->SelectionLabel()->text().contains(told);
            }))
            return fail("Ctrl+A did not select the million");
        selects.push_back(pinger.Longest());
        if (selects.back() < 0)
            return fail("pings sent while selecting were never answered");
        selectLoops.push_back(meter.LongestMs());
        list->ClearSelection();
        if (!waitFor([&] { return !panel->SelectionLabel()->text().contains(told); }))
            return fail("the selection did not clear");
    }
    std::printf("BENCH window-1m-select-all-stall value=%.0f ms (latest answer to a ping while "
                "Ctrl+A selected 1,000,000 files, median of %zu, worst %.0f ms; event loop %.0f "
                "ms; goal under 100 ms)\n",
                median(selects),
                selects.size(),
                *std::max_element(selects.begin(), selects.end()),
                median(selectLoops));

    TEasyHeader *header = list->Header();
    const struct
    {
        const char *name;
        int column;
        TZelvoFileSortType sort;
    } sorts[] = {{"date", TZelvoListView::colDate, stTimeAsc},
                 {"size", TZelvoListView::colSize, stSizeAsc},
                 {"name", TZelvoListView::colName, stNameAsc}};
    for (const auto &sort : sorts) {
        const int left = header->sectionViewportPosition(sort.column);
        const int width = header->ColumnWidth(sort.column);
        if (left < 0 || left + width / 4 >= header->width())
            return fail("a column to sort by is not shown");
        // The name's header sorts by extension on its right half.
        const QPoint at = header->mapToGlobal(QPoint(left + width / 4, header->height() / 2));
        pinger.Mark();
        meter.Start();
        if (!xdotool({QStringLiteral("mousemove"),
                      QString::number(at.x()),
                      QString::number(at.y()),
                      QStringLiteral("click"),
                      QStringLiteral("1")}))
            return fail("xdotool did not click the header");
        if (!waitFor([&] { return list->SortType() == sort.sort && atRest(list); }))
            return fail("the click on the header did not sort");
        const double sorting = pinger.Longest();
        if (sorting < 0)
            return fail("pings sent while sorting were never answered");
        std::printf("BENCH window-1m-sort-%s-stall value=%.0f ms (latest answer to a ping while "
                    "a click on the header sorted 1,000,000 files by %s; event loop %.0f ms; goal "
                    "under 100 ms)\n",
                    sort.name,
                    sorting,
                    sort.name,
                    meter.LongestMs());
        // Away from the header, so that the next click is no double click.
        xdotool({QStringLiteral("mousemove"), QStringLiteral("600"), QStringLiteral("700")});
    }
    pinger.Stop();
    form.close();
    return 0;
}

} // namespace

ZELVO_OWN_DISPLAY_LEAKS

int main(int argc, char **argv)
{
    const QByteArray million = QByteArrayLiteral(ZELVO_BENCH_DATA_DIR) + "/listview-1m";
    if (!ensureMillionFolder(million))
        return fail("cannot make the million files");
    TXvfb xvfb;
    TMiniWindowManager windowManager;
    if (!UseOwnDisplay(xvfb, windowManager))
        return 1;
    QTemporaryDir home;
    for (const char *name : {"settings", "config", "data", "cache"})
        QDir(home.path()).mkpath(QString::fromLatin1(name));
    qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(home.path() + QStringLiteral("/settings")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + QStringLiteral("/cache")));
    // A first start would ask its questions first.
    qputenv("ZELVO_NO_WIZARD", "1");
    const QString small = home.path() + QStringLiteral("/small");
    QDir().mkpath(small);
    TZelvoApplication app(argc, argv);
    ResetProgramPaths();
    InitializeModules();
    SetLanguageFolder(QStringLiteral(ZELVO_LANGUAGE_DIR));
    LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
    const int result = run(million, small);
    FinalizeModules();
    return result;
}
