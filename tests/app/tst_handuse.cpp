// The main window as a user meets it, on an X server of the test's own: the groups of
// handuse_*.cpp, run one after another with the program's modules registered once.
// ZELVO_HANDUSE_GROUPS="selection,pathbar" runs only the groups named; ZELVO_HANDUSE_PART="2/3"
// runs every third group from the second on (ctest runs the parts side by side).
#include "tests/app/handuse.h"

#include "tests/common/xvfb.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

ZELVO_OWN_DISPLAY_LEAKS

int main(int argc, char **argv)
{
    return HandUse::RunOnOwnDisplay(argc, argv, [argc, argv] {
        const struct
        {
            const char *name;
            std::unique_ptr<QObject> (*make)();
        } groups[] = {// First: after the other groups its download page never opened (not yet
                      // understood).
                      {"update", NewUpdateUseTests},
                      {"selection", NewSelectionUseTests},
                      {"pathbar", NewPathBarUseTests},
                      {"commands", NewCommandUseTests},
                      {"open", NewOpenUseTests},
                      {"typeahead", NewTypeAheadUseTests},
                      {"selecttools", NewSelectToolsUseTests},
                      {"editor", NewEditorUseTests},
                      {"fastcopy", NewFastCopyUseTests},
                      {"search", NewSearchUseTests},
                      {"rename", NewRenameUseTests},
                      {"splitmerge", NewSplitMergeUseTests},
                      {"console", NewConsoleUseTests},
                      {"sync", NewSyncUseTests},
                      {"tools", NewToolsUseTests},
                      {"sfx", NewSFXUseTests},
                      {"virtual", NewVirtualUseTests},
                      {"toolbar", NewToolbarUseTests},
                      {"options", NewOptionsUseTests},
                      {"discproject", NewDiscProjectUseTests},
                      {"convert", NewConvertUseTests},
                      {"audio", NewAudioUseTests},
                      {"settingspages", NewSettingsPagesUseTests},
                      {"appearance", NewAppearanceUseTests},
                      {"language", NewLanguageUseTests}};
        const QStringList chosen = QString::fromLocal8Bit(qgetenv("ZELVO_HANDUSE_GROUPS"))
                                       .split(QLatin1Char(','), Qt::SkipEmptyParts);
        int part = 0;
        int parts = 1;
        if (const QByteArray given = qgetenv("ZELVO_HANDUSE_PART"); !given.isEmpty()) {
            // A mistyped part must not pass by running every group or none.
            const QList<QByteArray> numbers = given.split('/');
            part = numbers.value(0).toInt() - 1;
            parts = numbers.size() == 2 ? numbers[1].toInt() : 0;
            if (parts < 1 || part < 0 || part >= parts) {
                std::fprintf(stderr, "ZELVO_HANDUSE_PART is not <part>/<parts>\n");
                return 1;
            }
        }
        // Each group's log is also kept in a file, so the failures can be repeated at the end:
        // a shortened log (as CI keeps it) shows only its head and tail.
        QTemporaryDir logs;
        QStringList failures;
        int failed = 0;
        int index = -1;
        for (const auto &group : groups) {
            if (++index % parts != part)
                continue;
            if (!chosen.isEmpty() && !chosen.contains(QLatin1String(group.name)))
                continue;
            const std::unique_ptr<QObject> test = group.make();
            const QString logPath
                = logs.filePath(QLatin1String(group.name) + QLatin1String(".txt"));
            QStringList arguments;
            for (int i = 0; i < argc; ++i)
                arguments << QString::fromLocal8Bit(argv[i]);
            if (logs.isValid())
                arguments << QStringLiteral("-o") << QStringLiteral("-,txt") << QStringLiteral("-o")
                          << logPath + QLatin1String(",txt");
            if (QTest::qExec(test.get(), arguments) == 0)
                continue;
            ++failed;
            QFile log(logPath);
            if (!log.open(QIODevice::ReadOnly)) {
                failures << QLatin1String(group.name) + QLatin1String(": failed");
                continue;
            }
            bool inFailure = false;
            for (const QByteArray &line : log.readAll().split('\n')) {
                if (line.startsWith("FAIL!"))
                    inFailure = true;
                else if (!line.startsWith(' '))
                    inFailure = false;
                if (inFailure)
                    failures << QLatin1String(group.name) + QLatin1String(": ")
                                    + QString::fromLocal8Bit(line);
            }
        }
        if (!failures.isEmpty())
            std::fprintf(stdout,
                         "Failures of all groups:\n%s\n",
                         qPrintable(failures.join(QLatin1Char('\n'))));
        std::fflush(stdout);
        return failed;
    });
}
