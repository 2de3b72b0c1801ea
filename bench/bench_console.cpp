// The console: from Return on "seq 1 1000000" until the shell's next prompt is there (a million
// lines read from the terminal, decoded and shown, the last 10,000 kept), against xterm -e running
// the same seq to its end, both on one Xvfb of the benchmark's own. Alternating rounds, median of
// the rounds' ratios.
#include "tests/common/xvfb.h"
#include "tools/console/tconsole.h"

#include "alternate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

int main(int argc, char **argv)
{
    TXvfb xvfb;
    if (!xvfb.start()) {
        std::fprintf(stderr, "no Xvfb\n");
        return 1;
    }
    qputenv("DISPLAY", xvfb.display());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QTemporaryDir home;
    // No start-up files of the machine's user in the shell.
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    if (QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty()) {
        std::fprintf(stderr, "no xterm\n");
        return 1;
    }

    TConsole console;
    console.resize(800, 600);
    console.show();
    console.SetDirectory(home.path());
    console.RC_Run(QStringLiteral("/bin/bash"));
    if (!QTest::qWaitFor([&] { return console.AtPrompt(); }, 60000)) {
        std::fprintf(stderr, "no prompt\n");
        return 1;
    }
    const QString command = QStringLiteral("seq 1 1000000");
    const auto ours = [&] {
        QSignalSpy ended(&console, &TConsole::OnConsoleComplete);
        console.InsertAtCaret(command);
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(&console, Qt::Key_Return);
        if (!QTest::qWaitFor([&] { return ended.count() > 0; }, 600000))
            std::fprintf(stderr, "no prompt after seq\n");
        return double(clock.nsecsElapsed());
    };
    const auto reference = [&] {
        QProcess xterm;
        QElapsedTimer clock;
        clock.start();
        xterm.start(QStringLiteral("xterm"),
                    {QStringLiteral("-e"),
                     QStringLiteral("seq"),
                     QStringLiteral("1"),
                     QStringLiteral("1000000")});
        xterm.waitForFinished(-1);
        return double(clock.nsecsElapsed());
    };
    const TFigure figure = alternate(6, ours, reference);
    std::printf("BENCH console-seq-1m ratio=%.3f\n", figure.median);
    std::printf("(best round %.3f)\n", figure.best);
    return 0;
}
