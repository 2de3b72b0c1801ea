// A stand-in for the program's start in the two-process tests of the single-instance check: it
// runs CheckOtherInstance over its own parameters, as bytes, as main() does and reports on
// standard output.
//   ZELVO_SETTINGS_DIR, XDG_RUNTIME_DIR  set by the test, so that every test has its own copies;
//   ZELVO_HELPER_ANSWER  "yes" or "no": the answer to the "MultipleInstances" = 2 question;
//   ZELVO_HELPER_STAY    "1": a copy that starts keeps running and reports every hand-over it
//                        takes, until "quit" arrives on standard input or it closes;
//   ZELVO_HELPER_BARRIER a file: the check waits until it exists, so that copies started one
//                        after the other run their checks at the same moment.
// Lines written: "ASKED", "RESULT handover", "RESULT start notfinished=N splash=N",
// "RECEIVED x<folder> x<argument> x<argument> ..." (every string as x and its bytes in hex: the
// sender's working folder, then the arguments as taken), "CLEARED".
#include "foundation/tmsgdlgtype.h"
#include "foundation/zelvootherinstance.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QByteArray answer = qgetenv("ZELVO_HELPER_ANSWER");
    SetOtherInstanceQuestion([answer] {
        say(QStringLiteral("ASKED"));
        return answer == "yes" ? int(mrYes) : int(mrNo);
    });

    const QString barrier = qEnvironmentVariable("ZELVO_HELPER_BARRIER");
    if (!barrier.isEmpty()) {
        say(QStringLiteral("WAITING"));
        while (!QFileInfo::exists(barrier))
            QThread::usleep(200);
    }

    QList<QByteArray> params;
    for (int i = 1; i < argc; ++i)
        params.append(QByteArray(argv[i]));
    bool startNotFinished = false;
    if (CheckOtherInstance(startNotFinished, params)) {
        say(QStringLiteral("RESULT handover"));
        return 0;
    }
    WaitForStartingFlag(); // the tests read the mark as soon as this line comes
    say(QStringLiteral("RESULT start notfinished=%1 splash=%2")
            .arg(int(startNotFinished))
            .arg(int(SplashEnabled)));
    if (qgetenv("ZELVO_HELPER_STAY") != "1") {
        FinalizeOtherInstance();
        return 0;
    }

    SetHandOverHandler([](const TZelvoHandOver &handOver) {
        QString line
            = QStringLiteral("RECEIVED x") + QString::fromLatin1(handOver.RawWorkingFolder.toHex());
        for (const QByteArray &argument : handOver.RawArguments)
            line += QStringLiteral(" x") + QString::fromLatin1(argument.toHex());
        say(line);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app, &input] {
        char buffer[256];
        const ssize_t read = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
        if (read <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        const QByteArray commands(buffer, read);
        if (commands.contains("clear")) {
            ClearStartingFlag();
            say(QStringLiteral("CLEARED"));
        }
        if (commands.contains("quit"))
            app.quit();
    });
    const int result = app.exec();
    FinalizeOtherInstance();
    return result;
}
