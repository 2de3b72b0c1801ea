// The crash report: an exception escaping a slot or ending a worker opens the dialog with the
// stack of its thrower and goes into "Exception.log"; one dialog at a time; the count-down, the
// keys, Send; and a child that dies of a fatal signal leaves its stack in its log.
#include "foundation/tmirelthread.h"
#include "mainwindow/texceptiondialog.h"
#include "mainwindow/tzelvoapplication.h"
#include "platform/crashstacks.h"
#include "tests/common/temptree.h"

#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

// Kept out of line so that the throw has a frame of its own: the tests look for this function's
// name in the report's first frame and in the child's log. If it were inlined, the frame could
// carry the caller's name instead.
[[gnu::noinline]] void throwFromTheNamedThrower(const char *message)
{
    throw std::runtime_error(message);
}

// Nothing in Execute catches the throw, so the exception leaves it and ends the worker. The
// thread's name is what the test later finds in the report as Thread: "Thrower".
class TThrowingThread : public TMirelThread
{
public:
    TThrowingThread()
        : TMirelThread(QStringLiteral("Thrower"))
    {}

protected:
    void Execute() override { throwFromTheNamedThrower("worker failed"); }
};

// Crash modes of the child process: each dies in a function named for the log.
[[gnu::noinline]] void crashByNullWrite()
{
    // Not null, which the sanitizer would catch first: the first page is never mapped.
    volatile int *nothing = reinterpret_cast<volatile int *>(uintptr_t(16));
    *nothing = 1;
}

// Neither runCrashChild nor main catches this, so the C++ runtime calls std::terminate, which
// aborts: the child ends by SIGABRT, not by the exception itself.
[[gnu::noinline]] void crashByUncaughtThrow()
{
    throwFromTheNamedThrower("nobody catches this");
}

[[gnu::noinline]] void crashByTrap()
{
    __builtin_trap();
}

// Runs in the child process instead of the tests. A mode that crashes does not come back from
// here; an unknown mode returns 0, which the parent's check for 128 + signal then rejects.
int runCrashChild(const QString &mode, const QString &logPath)
{
    // Must come before the crash, and with the child's own log path, so that the parent can read
    // this log apart from the one its own reports go to.
    RegisterExceptionHandlers(logPath);
    if (mode == u"segv")
        crashByNullWrite();
    else if (mode == u"abort")
        crashByUncaughtThrow();
    else if (mode == u"ill")
        crashByTrap();
    else if (mode == u"save") {
        // A save on another thread that waits for the test's word, given once the handler has
        // reported the crash: the handler must let it finish.
        static std::atomic<bool> saved{false};
        // The flag is static, so its address stays valid for the handler and the detached thread,
        // whichever of them uses it last. It has to be handed over before the crash below.
        Platform::SetFatalSignalWait(&saved, 60000);
        // The path is captured by value because the thread is detached and must not depend on this
        // function's frame.
        std::thread([logPath] {
            while (!QFile::exists(logPath + QStringLiteral(".go")))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            QFile file(logPath + QStringLiteral(".saved"));
            if (file.open(QIODevice::WriteOnly))
                file.write("saved");
            file.close();
            // Set only after close(), which flushes QFile's buffer. Set any earlier, the flag
            // could let the process end with the file still empty.
            saved = true;
        }).detach();
        // Crashes this thread while the other still polls for the ".go" file, so the save is
        // certain to be unfinished when the signal arrives.
        crashByNullWrite();
    }
    return 0;
}

// A file that can't be opened reads as an empty text. A missing log therefore fails a comparison
// with a report, but would pass a check that something is absent.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// The tests share one application, one log path and the message to throw. The log is removed
// before each test, but fMessage keeps its last value, so a test that cares about the text sets it
// first.
class tst_ExceptionDialog : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    // std::runtime_error copies the text, so a test may change fMessage while the report of an
    // earlier throw is still open.
    void throwingSlot() { throwFromTheNamedThrower(fMessage.constData()); }

private:
    QByteArray fMessage = "Disk exploded";
    QTemporaryDir fDir;
    QString fLog;

    // The report is modal: check runs from inside its loop once it is shown and built. True
    // when check ran and the report has closed since.
    static bool withReport(const std::function<void()> &trigger,
                           const std::function<void(TExceptionDialog *)> &check)
    {
        // The flag, the timer and check are captured by reference. That holds because this
        // function does not return before the wait below has ended, and the timer dies with its
        // frame.
        bool ran = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&ran, &poll, &check] {
            TExceptionDialog *dialog = TExceptionDialog::Current();
            if (!dialog || !dialog->DetailsReady())
                return;
            // Stopped before check runs: a check may spin the event loop itself, as the one that
            // waits 100 ms does, and the 10 ms timer would then call it again from inside.
            poll.stop();
            ran = true;
            check(dialog);
        });
        poll.start();
        trigger();
        // Both conditions are needed: before the report opens there is no current dialog either,
        // and without ran the wait would end at once. A failed QCOMPARE inside check leaves only
        // the lambda, so the test goes on after this wait.
        return QTest::qWaitFor([&ran] { return ran && !TExceptionDialog::Current(); }, 60000);
    }
    bool withSlotReport(const std::function<void(TExceptionDialog *)> &check)
    {
        // The zero timer delays the throw until the event loop runs in withReport's wait. The
        // exception then escapes from a slot called by the loop, not through the frames of
        // withReport.
        return withReport(
            [this] { QTimer::singleShot(0, this, &tst_ExceptionDialog::throwingSlot); }, check);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fDir.isValid());
        fLog = fDir.filePath(QStringLiteral("Exception.log"));
        RegisterExceptionHandlers(fLog);
    }
    void cleanupTestCase() { UnregisterExceptionHandlers(); }
    // Runs before each data row too, so a test can compare the whole file with just the reports it
    // caused itself.
    void init() { QFile::remove(fLog); }
    // If a test ended early with its report still open, this gives the dialog time to close, so
    // that the next test does not take it for its own.
    void cleanup() { QTRY_VERIFY(!TExceptionDialog::Current()); }

    void slotExceptionOpensTheReport_data()
    {
        // A full stop is added only where the message has none, and both "\r\n" and a lone "\r"
        // become "\n": "One\r\nTwo\rThree" is shown as three lines ending in "Three.".
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("full stop added") << QByteArray("Disk exploded") << "Disk exploded.";
        QTest::newRow("full stop kept") << QByteArray("Disk exploded.") << "Disk exploded.";
        QTest::newRow("line breaks") << QByteArray("One\r\nTwo\rThree") << "One\nTwo\nThree.";
    }
    void slotExceptionOpensTheReport()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, shown);
        fMessage = message;
        QWidget window;
        window.setObjectName(QStringLiteral("FocusedWindow"));
        auto *edit = new QLineEdit(&window);
        edit->setObjectName(QStringLiteral("FocusedThing"));
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        // The focus has to be in place before the throw, because the report is expected to list
        // the focused control and then its parents.
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        QString report;
        QVERIFY(withSlotReport([&](TExceptionDialog *dialog) {
            // Copied here because the dialog can't be asked any more once the report has closed;
            // the log is compared with this copy.
            report = dialog->ReportAsText();
            QCOMPARE(dialog->TextLabel()->toPlainText(), shown);
            const QString details = dialog->DetailsMemo()->toPlainText();
            QVERIFY2(details.contains(QStringLiteral("Exception class: std::runtime_error")),
                     qPrintable(details));
            // The first frame of the stack is the function that threw.
            const QString firstFrame
                = details.section(QStringLiteral("Stack list, generated "), 1).section(u'\n', 1, 1);
            QVERIFY2(firstFrame.contains(QStringLiteral("throwFromTheNamedThrower")),
                     qPrintable(details));
            // The file name followed by a colon shows that the frame was resolved to a source
            // position, which needs debug information in the test program.
            QVERIFY(firstFrame.contains(QStringLiteral("tst_exceptiondialog.cpp:")));
            QVERIFY(details.contains(QStringLiteral("throwingSlot")));
            QVERIFY(details.contains(QStringLiteral("System   : ")));
            QVERIFY(details.contains(QStringLiteral("Processor: ")));
            QVERIFY(details.contains(QStringLiteral("List of loaded modules:")));
            QVERIFY(details.contains(QStringLiteral("libQt6Core.so")));
            QVERIFY2(details.contains(
                         QStringLiteral("Active Controls hierarchy:\nQLineEdit \"FocusedThing\"\n"
                                        "QWidget \"FocusedWindow\"\n---")),
                     qPrintable(details));
            QVERIFY(dialog->OkButton()->isEnabled());
            QVERIFY(dialog->DetailsButton()->isEnabled());
            QVERIFY(!dialog->DetailsVisible());
            dialog->OkButton()->click();
        }));
        // The log holds the whole report; a second report is appended.
        QCOMPARE(readAll(fLog), report + u'\n');
        QString second;
        QVERIFY(withSlotReport([&](TExceptionDialog *dialog) {
            second = dialog->ReportAsText();
            dialog->accept();
        }));
        // Each report ends with one added line break, and the first must still stand unchanged in
        // front of the second.
        QCOMPARE(readAll(fLog), report + u'\n' + second + u'\n');
    }

    void secondExceptionWhileOpenIsNotReported()
    {
        fMessage = "first";
        QVERIFY(withSlotReport([this](TExceptionDialog *dialog) {
            fMessage = "second";
            // Also a check: QtTest fails the test if an expected message never comes, so the
            // second exception must have been caught and logged.
            QTest::ignoreMessage(QtCriticalMsg, "Unhandled exception, not reported: second");
            // Queued, so that the slot throws from the event loop that runs during the wait below,
            // while the first report is open. A direct call would throw right through this check.
            QMetaObject::invokeMethod(
                this, &tst_ExceptionDialog::throwingSlot, Qt::QueuedConnection);
            QTest::qWait(100);
            QCOMPARE(TExceptionDialog::Current(), dialog);
            QVERIFY(dialog->TextLabel()->toPlainText().startsWith(QStringLiteral("first")));
            dialog->accept();
        }));
        QCOMPARE(readAll(fLog).count(QStringLiteral("Exception message: ")), 1);
        QVERIFY(!readAll(fLog).contains(QStringLiteral("Exception message: second")));
    }

    void countdownClosesAfter31Ticks()
    {
        QStringList seen;
        // This check returns without closing the dialog: the count-down has to do it, or
        // withReport runs into its time limit.
        QVERIFY(withSlotReport([&seen](TExceptionDialog *dialog) {
            QObject::connect(dialog->CountdownTimer(), &QTimer::timeout, dialog, [&seen, dialog] {
                seen << dialog->CloseLabel()->text();
            });
            // Shortens the ticks to 5 ms, so the 31 of them take about 155 ms. The texts count
            // ticks, not real time, and stay the same.
            dialog->CountdownTimer()->setInterval(5);
        }));
        // Each entry is the text after that tick (connected after the dialog's own handler):
        // the first shows 30, the 31st reaches 0 and closes.
        QCOMPARE(seen.size(), 31);
        // 30 down to 0 makes 31 texts, so a count-down that closed at 1 would leave only 30
        // entries here.
        QCOMPARE(seen.first(), QStringLiteral("Dialog will automatically close in 30 seconds"));
        QCOMPARE(seen.last(), QStringLiteral("Dialog will automatically close in 0 seconds"));
    }

    void detailsStopTheCountdown()
    {
        QVERIFY(withSlotReport([](TExceptionDialog *dialog) {
            // Taken before the details are opened: the dialog must grow by at least 100 and come
            // back to exactly this height.
            const int hiddenHeight = dialog->height();
            QCOMPARE(dialog->DetailsButton()->text(), QStringLiteral("&Details >>"));
            dialog->DetailsButton()->click();
            QVERIFY(dialog->DetailsVisible());
            QCOMPARE(dialog->DetailsButton()->text(), QStringLiteral("<< &Details"));
            QVERIFY(!dialog->CountdownTimer()->isActive());
            QVERIFY(dialog->CloseLabel()->text().isEmpty());
            QVERIFY(dialog->DetailsMemo()->isVisible());
            QVERIFY(dialog->height() >= hiddenHeight + 100);
            dialog->DetailsButton()->click();
            QCOMPARE(dialog->height(), hiddenHeight);
            // The details have stopped the count-down, so the test closes the dialog itself.
            dialog->accept();
        }));
    }

    void ctrlCCopiesTheReport_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        // The explicit conversion matters: the value's type must be the column's, and
        // Qt::ControlModifier alone is a plain enumerator. The combination in the next row already
        // has the flags type.
        QTest::newRow("Ctrl") << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("Ctrl+Shift") << (Qt::ControlModifier | Qt::ShiftModifier);
    }
    void ctrlCCopiesTheReport()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        // A known text first, so that a report left on the clipboard by the row before can't make
        // the comparison pass.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        QVERIFY(withSlotReport([modifiers](TExceptionDialog *dialog) {
            dialog->SetDetailsVisible(true);
            // On the details memo, whose own Ctrl+C would copy only its selection.
            QTest::keyClick(dialog->DetailsMemo(), Qt::Key_C, modifiers);
            QCOMPARE(QApplication::clipboard()->text(), dialog->ReportAsText());
            // The report is the message, an empty line and the details; startsWith leaves room for
            // more after them.
            QVERIFY(dialog->ReportAsText().startsWith(dialog->TextLabel()->toPlainText() + "\n\n"
                                                      + dialog->DetailsMemo()->toPlainText()));
            dialog->accept();
        }));
    }

    void sendMailsTheReport_data()
    {
        QTest::addColumn<bool>("mailProgram");
        QTest::newRow("xdg-email") << true;
        QTest::newRow("no mail program") << false;
    }
    void sendMailsTheReport()
    {
        QFETCH(bool, mailProgram);
        TempTree bin;
        const QString record = bin.path(QStringLiteral("args"));
        if (mailProgram) {
            bin.file(QStringLiteral("xdg-email"),
                     "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done > '"
                         + record.toUtf8() + ".part' && /bin/mv '" + record.toUtf8() + ".part' '"
                         + record.toUtf8() + "'\n");
            QFile::setPermissions(bin.path(QStringLiteral("xdg-email")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QByteArray oldPath = qgetenv("PATH");
        // With this folder as the whole PATH, a mail program installed on the machine is not
        // found: the first row can start only the script, the second finds none.
        qputenv("PATH", bin.path().toUtf8());
        // Restores PATH on every way out, including a failed check, so that later tests and their
        // child processes get the real one.
        const auto restorePath = qScopeGuard([&oldPath] { qputenv("PATH", oldPath); });
        TExceptionDialog::SetMailRecipient(QStringLiteral("crash@example.org"));

        QString report;
        if (!mailProgram)
            QTest::ignoreMessage(QtWarningMsg,
                                 "No mail program to send the crash report with (xdg-email)");
        QVERIFY(withSlotReport([&report](TExceptionDialog *dialog) {
            report = dialog->ReportAsText();
            // Nothing else here closes the dialog. As withReport is true only after it has closed,
            // Send has to close it, with or without a mail program.
            dialog->SendButton()->click();
        }));
        if (!mailProgram)
            return;
        // The script runs in its own process and may still be busy when the dialog is gone, hence
        // the wait.
        QTRY_VERIFY(QFile::exists(record));
        const QStringList args = readAll(record).split(QStringLiteral("\n--\n"));
        // The value is the entry after its option. If the option is missing, indexOf gives -1 and
        // the first argument is compared instead, which does not match.
        QCOMPARE(args.value(args.indexOf(QStringLiteral("--subject")) + 1),
                 QStringLiteral("Zelvo Error Report"));
        QVERIFY(args.value(args.indexOf(QStringLiteral("--body")) + 1)
                    .startsWith(QStringLiteral("[Please type additional information here")));
        const QString attachment = args.value(args.indexOf(QStringLiteral("--attach")) + 1);
        // Read after the dialog has closed, so the attached file must outlive the dialog for the
        // mail program to pick it up.
        QCOMPARE(readAll(attachment), report);
        // The record ends with a separator, so the split leaves an empty last entry: arguments a
        // and b give "a", "b", "", and the last real one is at size - 2.
        QCOMPARE(args.value(args.size() - 2), QStringLiteral("crash@example.org"));
    }

    void workerExceptionReachesTheReport()
    {
        auto *thread = new TThrowingThread;
        QVERIFY(withReport(
            [thread] { thread->Start(); },
            [thread](TExceptionDialog *dialog) {
                const QString details = dialog->DetailsMemo()->toPlainText();
                QCOMPARE(dialog->TextLabel()->toPlainText(), QStringLiteral("worker failed."));
                QVERIFY2(details.contains(QStringLiteral("Thread: \"Thrower\" (")),
                         qPrintable(details));
                // Thrown on the worker, shown on the main thread: still the
                // thrower's stack.
                const QString firstFrame
                    = details.section(QStringLiteral("Stack list, generated "), 1)
                          .section(u'\n', 1, 1);
                QVERIFY2(firstFrame.contains(QStringLiteral("throwFromTheNamedThrower")),
                         qPrintable(details));
                // The frame's name, bare or with its signature as the debug information gives it.
                QVERIFY2(
                    details.contains(QRegularExpression(QStringLiteral(R"(Execute(\(\))? \()"))),
                    qPrintable(details));
                // The thread waits for the report to close.
                QVERIFY(!thread->Finished());
                dialog->accept();
            }));
        // Only now can the thread end, as the report it waited for has closed. The test then gives
        // it up with Release() and does not delete it.
        QVERIFY(thread->WaitOrKill(5000, false));
        thread->Release();
        QVERIFY(readAll(fLog).contains(QStringLiteral("Thread: \"Thrower\"")));
    }

    void noLogPathWritesNothing()
    {
        TExceptionDialog::SetLogPath(QString());
        // The path is shared by all reports, so it is put back even when a check fails; otherwise
        // later tests would find no log.
        const auto restore = qScopeGuard([this] { TExceptionDialog::SetLogPath(fLog); });
        QVERIFY(withSlotReport([](TExceptionDialog *dialog) { dialog->accept(); }));
        QVERIFY(!QFile::exists(fLog));
    }

    void fatalSignalLeavesTheStack_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QStringList>("functions");
        // The functions are listed in the order the log must show them, innermost first.
        QTest::newRow("null write") << "segv" << int(SIGSEGV) << "SIGSEGV"
                                    << QStringList{"crashByNullWrite", "runCrashChild"};
        // The abort happens after the throw, in the runtime, so the thrower is looked for below
        // the heading of the last exception, which must come first.
        QTest::newRow("uncaught exception") << "abort" << int(SIGABRT) << "SIGABRT"
                                            << QStringList{"Last exception thrown on this thread:",
                                                           "throwFromTheNamedThrower",
                                                           "crashByUncaughtThrow"};
        QTest::newRow("illegal instruction")
            << "ill" << int(SIGILL) << "SIGILL" << QStringList{"crashByTrap", "runCrashChild"};
    }
    void fatalSignalLeavesTheStack()
    {
        QFETCH(QString, mode);
        QFETCH(int, signal);
        QFETCH(QString, className);
        QFETCH(QStringList, functions);
        const QString log = fDir.filePath(QStringLiteral("child-%1.log").arg(mode));
        // init() removes only the log of this process; a child's log left from before could pass
        // for a new one.
        QFile::remove(log);
        QFile::remove(fDir.filePath(QStringLiteral("status")));
        // Through a shell that reports how the child ended (QProcess only tells a crash).
        QProcess shell;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The sanitizer must leave these signals to the program's own handlers.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           QStringLiteral("handle_segv=0:handle_abort=0:handle_sigill=0:"
                                          "allow_user_segv_handler=1:detect_leaks=0"));
        shell.setProcessEnvironment(environment);
        // With sh -c, the first argument after the script becomes $0: here the test program, then
        // the mode as $1 and the log as $2. The quotes keep paths with spaces whole.
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("\"$0\" --crash-child \"$1\" \"$2\"; echo $?"),
                     QCoreApplication::applicationFilePath(),
                     mode,
                     log});
        QVERIFY(shell.waitForFinished(60000));
        // SIGSEGV is 11 on Linux, so the null write must give 139. Output that is no number reads
        // as 0 and fails as well.
        const int status = shell.readAllStandardOutput().trimmed().toInt();
        // The shell gives 128 + signal for a child ended by it.
        QCOMPARE(status, 128 + signal);
        const QString text = readAll(log);
        QVERIFY2(text.contains(QStringLiteral("Exception class: ") + className), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Stack list, generated ")));
        QVERIFY(text.contains(QStringLiteral("Application version: ")));
        qsizetype at = 0;
        for (const QString &function : functions) {
            // In this order: the crashing function before its caller.
            const qsizetype found = text.indexOf(function, at);
            QVERIFY2(found >= 0, qPrintable(function + u'\n' + text));
            // The next search starts at this hit, so a name that stands only further up in the log
            // does not count.
            at = found;
        }
    }

    // A save on its way when the program dies of a fatal signal reaches the disk before the
    // program ends (the start's mark, which tells the next start that this one failed).
    void fatalSignalWaitsForASave()
    {
        const QString log = fDir.filePath(QStringLiteral("child-save.log"));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(
            QStringLiteral("ASAN_OPTIONS"),
            QStringLiteral("handle_segv=0:allow_user_segv_handler=1:detect_leaks=0"));
        child.setProcessEnvironment(environment);
        // The handler's message comes on the error output; merged, it can be read with the plain
        // readAll() below.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--crash-child"), QStringLiteral("save"), log});
        // The handler says on its error output that its report is written.
        QByteArray said;
        // The message may arrive in pieces, so they are collected until it is complete. If the
        // child ends or stays silent first, the test fails and shows what it said so far.
        while (!said.contains("Zelvo: fatal SIGSEGV")) {
            QVERIFY2(child.waitForReadyRead(60000), said.constData());
            said += child.readAll();
        }
        // The crash is reported and the save has not happened yet, so a file found later was
        // written while the handler waited.
        QVERIFY(!QFile::exists(log + QStringLiteral(".saved")));
        QFile go(log + QStringLiteral(".go"));
        QVERIFY(go.open(QIODevice::WriteOnly));
        // The thread looks only for the file's existence, so an empty one is enough to let it
        // save.
        go.close();
        QVERIFY(child.waitForFinished(60000));
        // Waiting for the save must not turn the crash into a normal exit: the child still has to
        // end by its signal.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(readAll(log + QStringLiteral(".saved")), QStringLiteral("saved"));
    }
};

int main(int argc, char *argv[])
{
    // Decided before the application object is created, so the child has only the handlers that
    // runCrashChild registers. Four arguments are the program, the switch, the mode and the log;
    // anything else goes on to QtTest.
    if (argc == 4 && qstrcmp(argv[1], "--crash-child") == 0)
        return runCrashChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TZelvoApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    tst_ExceptionDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_exceptiondialog.moc"
