// Saves an undo history over and over until it is killed: the test of the history kills it with
// SIGKILL at a random moment after its first save ("saved" on its output) and loads what it left.
#include "operations/tzelvoundo.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    TZelvoUndo history(QString::fromLocal8Bit(argv[1]));
    for (int g = 0; g < 50; ++g) {
        TZelvoUndoGroup *group = history.Add(false);
        for (int i = 0; i < 400; ++i)
            group->AddMove("/tmp/zelvo-undo-helper/new" + QByteArray::number(i),
                           "/tmp/zelvo-undo-helper/old" + QByteArray::number(i));
    }
    for (bool first = true;; first = false) {
        history.Add(false)->AddMove("/tmp/a", "/tmp/b");
        if (!history.Save())
            return 1;
        if (first) {
            std::fputs("saved\n", stdout);
            std::fflush(stdout);
        }
    }
}
