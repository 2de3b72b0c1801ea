// A stand-in for a second copy of the program in the "Operations.log" test: it says "ready" on its
// output and waits until the barrier file (ZELVO_HELPER_BARRIER) exists, then two threads each
// finish <blocks> processes whose logs hold <lines> lines, so that every process appends its block
// when it is destroyed.
//   operationslog_helper <id> <blocks> <lines>
// Each line reads "W<id>.<thread> B<block> L<line> " followed by padding, long enough that an
// unguarded append would tear.
#include "operations/tzelvoprocess.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <thread>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    const QString id = args.at(1);
    const int blocks = args.at(2).toInt();
    const int lines = args.at(3).toInt();
    const QString barrier = qEnvironmentVariable("ZELVO_HELPER_BARRIER");
    // Tells the test that this copy waits at the barrier.
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    while (!barrier.isEmpty() && !QFileInfo::exists(barrier))
        QThread::usleep(200);

    const QString padding(400, u'x');
    const auto writer = [&](int thread) {
        for (int block = 0; block < blocks; ++block) {
            auto *process = new TZelvoProcess(nullptr, nullptr);
            for (int line = 0; line < lines; ++line) {
                process->SafeLog(
                    QStringLiteral("W%1.%2 B%3 L%4 ").arg(id).arg(thread).arg(block).arg(line)
                    + padding);
            }
            delete process;
        }
    };
    std::thread first(writer, 1);
    std::thread second(writer, 2);
    first.join();
    second.join();
    return 0;
}
