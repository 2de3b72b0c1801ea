// The copy that the killed-copy test kills: copies one file of a folder into another through
// StartOperations, and when the write of that file reaches <offset> bytes it prints "copying" and
// waits to be killed. With <named> 1 the file system is taken to make no nameless files, so the
// copy is written under a hidden temporary name.
//   copykill_helper <source folder> <destination folder> <file name> <offset> <named>
#include "copytestsupport.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6)
        return 2;
    const QByteArray name = args.at(3).toUtf8();
    const qint64 offset = args.at(4).toLongLong();
    const bool named = args.at(5) == u"1";
    QTemporaryDir settings;
    copytest::initModules(settings);
    SetFileCopyFaultHook([=](TFileCopyStep step, const QByteArray &path, qint64 at) {
        if (named && step == TFileCopyStep::CreateDestination && Platform::IsFolderBytes(path))
            return EOPNOTSUPP;
        if (step == TFileCopyStep::Write && path.endsWith(name) && at >= offset) {
            std::fputs("copying\n", stdout);
            std::fflush(stdout);
            for (;;)
                ::pause();
        }
        return 0;
    });
    copytest::TScript script;
    script.names = {args.at(3)};
    copytest::runOperation(otCopy, args.at(1), args.at(2), script);
    return 1; // never reached before the kill
}
