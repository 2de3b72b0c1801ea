/*
 * Sorts the program's parameters into run, help, version or refuse before an application object
 * exists. HandleCommandLine decodes argv, hands the words to CheckCommandLine and turns the answer
 * into output and an exit status, or into nullopt so that main goes on. CheckCommandLine walks the
 * words from left to right and lets qtOptionLength measure Qt's options, so that their values are
 * stepped over too. argv is only read here, so Qt still finds its options there afterwards.
 */
#include "app/commandline.h"

#include "foundation/programversion.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// Qt's own options (QGuiApplication, its X11 platform and QApplication), which it takes out of
// the arguments itself: those that are followed by a value, and those that stand alone.
const char *const kQtOptionsWithValue[] = {"platform",
                                           "platformpluginpath",
                                           "platformtheme",
                                           "plugin",
                                           "qwindowgeometry",
                                           "qwindowicon",
                                           "qwindowtitle",
                                           "session",
                                           "display",
                                           "geometry",
                                           "style",
                                           "stylesheet",
                                           "qmljsdebugger",
                                           "name",
                                           "title",
                                           "visual",
                                           "fontengine",
                                           "dialogs"};
const char *const kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// How many of the arguments from `at` on form one Qt option (0: not one of Qt's).
int qtOptionLength(const QStringList &args, qsizetype at)
{
    // The caller has checked for the leading "-". A lone "-" leaves an empty name, which matches
    // nothing and gives 0.
    QStringView arg = args.at(at);
    // Qt takes its options with one dash or two.
    arg = arg.mid(arg.startsWith(u"--") ? 2 : 1);
    const qsizetype eq = arg.indexOf(u'=');
    const QStringView name = eq < 0 ? arg : arg.left(eq);
    for (const char *flag : kQtFlags) {
        // A flag takes no value: "-sync" counts, "-sync=1" falls through to 0.
        if (eq < 0 && name == QLatin1String(flag))
            return 1;
    }
    for (const char *option : kQtOptionsWithValue) {
        // "-style=Fusion" is one word, "-style Fusion" two, and "-style" as the last word gives 0.
        // The following word is taken as the value unseen, even when it begins with "-".
        if (name == QLatin1String(option))
            return eq >= 0 ? 1 : at + 1 < args.size() ? 2 : 0;
    }
    return 0;
}

} // namespace

TCommandLineCheck CheckCommandLine(const QStringList &args)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // The first deciding word wins: "--help -x" shows the help, "-x --help" refuses "-x".
        if (arg == u"--help")
            return {TCommandLineCheck::Help, {}};
        if (arg == u"--version")
            return {TCommandLineCheck::Version, {}};
        // Paths, "/lang:xx" and "/ELEVATE" all begin with "/".
        if (!arg.startsWith(u'-'))
            continue;
        const int length = qtOptionLength(args, i);
        if (length == 0)
            return {TCommandLineCheck::Refuse, arg};
        // The loop's own ++i steps over one word, so only the value is added here: length 2 at i =
        // 0 goes on at 2.
        i += length - 1;
    }
    return {};
}

QString CommandLineUsage(const QString &program)
{
    // One arg() call fills all three %1.
    return QStringLiteral("Usage: %1 [/lang:CODE] [FOLDER or FILE]\n"
                          "       %1 /ELEVATE LEFT-FOLDER RIGHT-FOLDER\n"
                          "       %1 --help | --version\n"
                          "Qt's own options (-platform NAME, -style NAME, ...) are accepted too.\n")
        .arg(program);
}

std::optional<int> HandleCommandLine(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QFile::decodeName(argv[i]));
    const TCommandLineCheck check = CheckCommandLine(args);
    // argc may be 0, and argv[0] is then null.
    const QString program = QFileInfo(QFile::decodeName(argc > 0 ? argv[0] : "zelvo")).fileName();
    switch (check.action) {
    case TCommandLineCheck::Run:
        return std::nullopt;
    case TCommandLineCheck::Help:
        std::fputs(qPrintable(CommandLineUsage(program)), stdout);
        return 0;
    case TCommandLineCheck::Version:
        std::printf("Zelvo %s\n", qPrintable(GetProgramVersion()));
        return 0;
    case TCommandLineCheck::Refuse:
        std::fprintf(stderr,
                     "%s: unknown option \"%s\"\n%s",
                     qPrintable(program),
                     qPrintable(check.option),
                     qPrintable(CommandLineUsage(program)));
        return 2;
    }
    // Reached only by a value outside the enum, since each case returns.
    return std::nullopt;
}
