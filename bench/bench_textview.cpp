// The text viewer on a 50 MB UTF-8 log, warm file, alternating rounds, median of the rounds'
// ratios; offscreen unless QT_QPA_PLATFORM says otherwise.
// - textview-open-50m: from the request until its frame has painted and the whole file is in the
//   editor control, against a QPlainTextEdit given the same file with setPlainText and shown.
// - textview-first-screen-50m: from the request to view until the text has painted once in the
//   viewer window (chosen, built and shown as for the user, closed between rounds), against less
//   started on the same file in a pseudo-terminal of 50 rows, until it has written its first
//   screen (the 49th line and its prompt after it).
#include "bench/firstpaint.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/languages.h"
#include "viewers/tsyneditframe.h"
#include "viewers/tviewerform.h"
#include "viewers/tzelvosyneditviewer.h"
#include "viewers/tzelvoviewers.h"

#include "alternate.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;
#include <utility>
#include <vector>

namespace {

constexpr qint64 kLogSize = 50 * 1000 * 1000;

QByteArray makeLog()
{
    QByteArray log;
    log.reserve(kLogSize + 200);
    for (int line = 0; log.size() < kLogSize; ++line) {
        log += QStringLiteral("2026-12-13 07:%1:%2.%3 INFO [worker-%4] request %5 served in %6 ms "
                              "– user “müller” ✓\n")
                   .arg(line / 60000 % 60, 2, 10, QLatin1Char('0'))
                   .arg(line / 1000 % 60, 2, 10, QLatin1Char('0'))
                   .arg(line % 1000, 3, 10, QLatin1Char('0'))
                   .arg(line % 8)
                   .arg(line)
                   .arg(line % 97)
                   .toUtf8();
    }
    return log;
}

constexpr int kTerminalRows = 50;

// Nanoseconds from starting less on path in a pseudo-terminal until it has written the first
// screen; negative when it did not. The preprocessor and options of the environment are left out.
// Spawned without a fork: copying this process's page tables would count against less, and the
// write-protected pages left behind would count against the viewer's next round.
double lessFirstScreen(const QString &path, const QByteArray &lastShown)
{
    const QByteArray file = QFile::encodeName(path);
    winsize size{};
    size.ws_row = kTerminalRows;
    size.ws_col = 120;
    std::vector<QByteArray> environment{"TERM=xterm"};
    for (char **variable = environ; *variable; ++variable) {
        const QByteArray entry(*variable);
        if (!entry.startsWith("TERM=") && !entry.startsWith("LESS=")
            && !entry.startsWith("LESSOPEN=") && !entry.startsWith("LESSCLOSE="))
            environment.push_back(entry);
    }
    std::vector<char *> envp;
    for (QByteArray &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char lessName[] = "less";
    char *argv[] = {lessName, const_cast<char *>(file.constData()), nullptr};
    QElapsedTimer timer;
    timer.start();
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0
        || ::ioctl(master, TIOCSWINSZ, &size) != 0) {
        if (master >= 0)
            ::close(master);
        return -1;
    }
    const QByteArray terminal(::ptsname(master));
    // A session of its own whose controlling terminal is the one opened first.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, terminal.constData(), O_RDWR, 0);
    ::posix_spawn_file_actions_adddup2(&actions, 0, 1);
    ::posix_spawn_file_actions_adddup2(&actions, 0, 2);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, "less", &actions, &attributes, argv, envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        ::close(master);
        return -1;
    }
    // The prompt after the screen's last line names the file.
    const QByteArray prompt = QFileInfo(path).fileName().toUtf8();
    QByteArray output;
    double elapsed = -1;
    char buffer[65536];
    for (;;) {
        pollfd wait{master, POLLIN, 0};
        if (::poll(&wait, 1, 60000) <= 0)
            break;
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        output.append(buffer, n);
        const qsizetype last = output.indexOf(lastShown);
        if (last >= 0 && output.indexOf(prompt, last) >= 0) {
            elapsed = double(timer.nsecsElapsed());
            break;
        }
    }
    if (::write(master, "q", 1) != 1 || elapsed < 0)
        ::kill(child, SIGTERM);
    // Its last words must be read, or it may wait on a full terminal.
    while (::waitpid(child, nullptr, WNOHANG) == 0) {
        pollfd wait{master, POLLIN, 0};
        if (::poll(&wait, 1, 100) > 0 && ::read(master, buffer, sizeof buffer) <= 0)
            break;
    }
    ::waitpid(child, nullptr, 0);
    ::close(master);
    return elapsed;
}

// The text of a line of the log, as it shows on a screen (from its number, 0-based).
QByteArray logLine(const QByteArray &log, int line)
{
    qsizetype start = 0;
    for (int i = 0; i < line; ++i)
        start = log.indexOf('\n', start) + 1;
    return log.mid(start, log.indexOf('\n', start) - start);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The viewer window reads and writes settings: none of the user's.
    QTemporaryDir settings;
    qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(settings.path()));
    QApplication app(argc, argv);
    LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
    InitializeDiskFiles();
    RegisterTextViewer();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("server.log"));
    const QByteArray log = makeLog();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(log) < kLogSize) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    const std::unique_ptr<TZelvoFile> item(DiskFileFromPath(path, false, true));
    TZelvoFolderPtr folder(
        GlobalFolders().CreateFolder(DiskFileFromPath(dir.path(), true, true), true, true));
    if (!item || !folder
        || !TZelvoSynEditViewer::CanView(item.get(), kViewFilter).Contains(vcFrame)) {
        std::fprintf(stderr, "the text viewer does not offer the log\n");
        return 1;
    }

    auto openViewer = [&](QWidget *&top, TSynEditFrame *&frame) -> QWidget * {
        std::unique_ptr<TZelvoViewer> viewer(
            ZelvoViewerClass<TZelvoSynEditViewer>().Create(folder.get(), item.get()));
        frame = static_cast<TSynEditFrame *>(viewer->CreateViewFrame(nullptr));
        top = frame->SynEdit1->window();
        return frame->SynEdit1->viewport();
    };

    // The whole file in the control and shown.
    std::vector<double> oursTimes, referenceTimes;
    qsizetype oursLength = 0;
    qsizetype referenceLength = 0;
    auto ours = [&] {
        return oursTimes.emplace_back() = untilPainted([&](QWidget *&top) -> QWidget * {
                   TSynEditFrame *frame = nullptr;
                   QWidget *viewport = openViewer(top, frame);
                   if (frame->Loading()) {
                       QEventLoop loop;
                       QObject::connect(frame, &TSynEditFrame::Loaded, &loop, &QEventLoop::quit);
                       loop.exec();
                   }
                   oursLength = frame->SynEdit1->length();
                   return viewport;
               });
    };
    auto reference = [&] {
        return referenceTimes.emplace_back() = untilPainted([&](QWidget *&top) -> QWidget * {
                   QFile file(path);
                   if (!file.open(QIODevice::ReadOnly))
                       return nullptr;
                   auto *edit = new QPlainTextEdit;
                   edit->setReadOnly(true);
                   edit->setPlainText(QString::fromUtf8(file.readAll()));
                   referenceLength = edit->document()->characterCount();
                   top = edit;
                   return edit->viewport();
               });
    };
    // Warm the file and the fonts alike.
    ours();
    reference();
    const TFigure figure = alternate(5, ours, reference);
    if (oursLength < kLogSize || referenceLength < kLogSize / 2) {
        std::fprintf(stderr,
                     "not everything was loaded (%lld, %lld)\n",
                     qint64(oursLength),
                     qint64(referenceLength));
        return 1;
    }
    std::printf("textview-open-50m: ours %.0f ms, QPlainTextEdit %.0f ms (medians); ratio median "
                "%.3f, best %.3f\n",
                figureOf(oursTimes).median / 1e6,
                figureOf(referenceTimes).median / 1e6,
                figure.median,
                figure.best);
    std::printf("BENCH textview-open-50m ratio=%.3f\n", figure.median);

    // The first screen.
    const QByteArray lastShown = logLine(log, kTerminalRows - 2);
    std::vector<double> firstTimes, lessTimes;
    qint64 firstLength = 0;
    auto first = [&] {
        return firstTimes.emplace_back() = untilPainted([&](QWidget *&top) -> QWidget * {
                   TSynEditFrame *frame = nullptr;
                   if (GlobalViewers().OpenViewer(folder.get(), item.get(), nullptr)) {
                       TViewerForm *form = GlobalViewers().ViewerForms().back();
                       frame = qobject_cast<TSynEditFrame *>(form->Frame());
                       top = form;
                   }
                   if (!frame) {
                       std::fprintf(stderr, "the text viewer's window did not open\n");
                       std::exit(1);
                   }
                   firstLength = frame->SynEdit1->length();
                   return frame->SynEdit1->viewport();
               });
    };
    bool lessShown = true;
    auto less = [&] {
        const double elapsed = lessFirstScreen(path, lastShown);
        lessShown = lessShown && elapsed > 0;
        return lessTimes.emplace_back() = elapsed;
    };
    first();
    less();
    const TFigure screen = alternate(11, first, less);
    if (!lessShown || firstLength < lastShown.size() * (kTerminalRows - 1)) {
        std::fprintf(stderr,
                     "a first screen was not shown (less %d, ours %lld bytes)\n",
                     int(lessShown),
                     firstLength);
        return 1;
    }
    std::printf("textview-first-screen-50m: ours %.1f ms, less %.1f ms (medians); ratio median "
                "%.3f, best %.3f\n",
                figureOf(firstTimes).median / 1e6,
                figureOf(lessTimes).median / 1e6,
                screen.median,
                screen.best);
    std::printf("BENCH textview-first-screen-50m ratio=%.3f\n", screen.median);
    folder.reset();
    FinalizeDiskFiles();
    return 0;
}
