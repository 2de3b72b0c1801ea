// The splash as a user sees it: on a real X server (Xvfb) with a window manager in between (which
// maps a new window a moment after the program asked), read back by another client, while the
// program goes on building its main window without returning to the event loop.
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/ui/tzelvosplashform.h"
#include "platform/registrystore.h"
#include "tests/common/temptree.h"

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <xcb/xcb.h>

#include <csignal>
#include <memory>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An X server of the test's own; the display is chosen by the server.
class TXvfb
{
public:
    bool start()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        fPid = ::fork();
        if (fPid == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb",
                     "Xvfb",
                     "-displayfd",
                     fd.c_str(),
                     "-screen",
                     "0",
                     "1024x768x24",
                     "-nolisten",
                     "tcp",
                     static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (fPid < 0) {
            ::close(fds[0]);
            return false;
        }
        std::string number;
        pollfd in{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&in, 1, 20000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        fDisplay = number.empty() ? QByteArray() : ":" + QByteArray::fromStdString(number);
        return !fDisplay.isEmpty();
    }
    ~TXvfb()
    {
        if (fPid > 0) {
            ::kill(fPid, SIGTERM);
            ::waitpid(fPid, nullptr, 0);
        }
    }
    QByteArray display() const { return fDisplay; }

private:
    pid_t fPid = -1;
    QByteArray fDisplay;
};

// The part of a window manager that matters here: it takes over the mapping of new windows and
// maps each one 50 ms after it was asked to, as a desktop's manager does once it has framed it.
// Runs in a child process until killed.
class TMiniWindowManager
{
public:
    bool start(const QByteArray &display)
    {
        // The child connects on its own: a connection shared across fork would be shut down by
        // the parent's disconnect.
        int ready[2];
        if (::pipe(ready) != 0)
            return false;
        fPid = ::fork();
        if (fPid != 0) {
            ::close(ready[1]);
            char answer = 0;
            const bool started = fPid > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
            ::close(ready[0]);
            return started;
        }
        ::close(ready[0]);
        xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_generic_error_t *error = xcb_request_check(
            connection,
            xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask));
        const char answer = xcb_connection_has_error(connection) || error ? 'n' : 'y';
        if (::write(ready[1], &answer, 1) != 1 || answer != 'y')
            ::_exit(1);
        while (xcb_generic_event_t *event = xcb_wait_for_event(connection)) {
            switch (event->response_type & 0x7f) {
            case XCB_MAP_REQUEST:
                ::usleep(50000);
                xcb_map_window(connection,
                               reinterpret_cast<xcb_map_request_event_t *>(event)->window);
                break;
            case XCB_CONFIGURE_REQUEST: {
                const auto *request = reinterpret_cast<xcb_configure_request_event_t *>(event);
                const uint32_t values[]
                    = {uint32_t(request->x), uint32_t(request->y), request->width, request->height};
                xcb_configure_window(connection,
                                     request->window,
                                     XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y
                                         | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                     values);
                break;
            }
            default:
                break;
            }
            free(event);
            xcb_flush(connection);
        }
        ::_exit(0);
    }
    ~TMiniWindowManager()
    {
        if (fPid > 0) {
            ::kill(fPid, SIGTERM);
            ::waitpid(fPid, nullptr, 0);
        }
    }

private:
    pid_t fPid = -1;
};

// The screen as another X client reads it: what the user sees, whatever this process buffered.
QImage grabScreenFromOutside()
{
    QProcess grab;
    grab.start(QStringLiteral("/bin/sh"),
               {QStringLiteral("-c"), QStringLiteral("xwd -root -silent | xwdtopnm 2>/dev/null")});
    if (!grab.waitForFinished(20000) || grab.exitCode() != 0)
        return {};
    return QImage::fromData(grab.readAllStandardOutput(), "PPM")
        .convertToFormat(QImage::Format_RGB32);
}

// The share of pixels that differ by more than a rounding step in any channel.
double differentShare(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 1.0;
    qint64 different = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (qAbs(qRed(p) - qRed(q)) > 2 || qAbs(qGreen(p) - qGreen(q)) > 2
                || qAbs(qBlue(p) - qBlue(q)) > 2)
                ++different;
        }
    }
    return double(different) / (double(a.width()) * a.height());
}

int whitePixels(const QImage &image, int y)
{
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
        count += image.pixel(x, y) == qRgb(255, 255, 255) ? 1 : 0;
    return count;
}

} // namespace

class tst_SplashScreen : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempTree> fTree;

private Q_SLOTS:
    void initTestCase()
    {
        fTree = std::make_unique<TempTree>();
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fTree->path(QStringLiteral("settings"))));
        ResetProgramPaths();
        Platform::SetRegistryFile(fTree->path(QStringLiteral("registry.ini")));
        SetLanguageFolder(qEnvironmentVariable("ZELVO_SOURCE_DIR") + QStringLiteral("/languages"));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    // The splash is on screen, fully drawn, before the main window is built; a start-up step
    // reaches the screen at once too.
    void paintedBeforeTheMainWindow()
    {
        ShowSplash();
        TZelvoSplashForm *form = SplashForm();
        QVERIFY(form);
        // From here the program builds its main window: no event is handled.
        QThread::msleep(300);
        const QImage screen = grabScreenFromOutside();
        QVERIFY(!screen.isNull());
        const QRect at = form->geometry();
        const QImage expected = form->PaintBuffer().convertToFormat(QImage::Format_RGB32);
        const QImage shown = screen.copy(at);
        QVERIFY2(differentShare(shown, expected) < 0.02,
                 qPrintable(QStringLiteral("%1 of the splash differs from its picture")
                                .arg(differentShare(shown, expected))));

        SplashProgress(QStringLiteral("Loading settings"));
        QThread::msleep(100);
        const QImage step = grabScreenFromOutside().copy(at);
        const int lineY = at.height() - 10;
        QCOMPARE(whitePixels(step, lineY), whitePixels(form->PaintBuffer(), lineY));
        QVERIFY(whitePixels(step, lineY) > 0);
        CloseSplash();
    }
};

// The X platform's session-bus connection keeps a buffer of libdbus to the end of the process.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

int main(int argc, char *argv[])
{
    TXvfb xvfb;
    if (!xvfb.start()) {
        std::fprintf(stderr, "Cannot start Xvfb\n");
        return 1;
    }
    TMiniWindowManager windowManager;
    if (!windowManager.start(xvfb.display())) {
        std::fprintf(stderr, "Cannot manage the windows of Xvfb\n");
        return 1;
    }
    qputenv("DISPLAY", xvfb.display());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    tst_SplashScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_splashscreen.moc"
