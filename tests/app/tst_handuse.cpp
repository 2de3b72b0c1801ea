// The main window as a user meets it, on an X server of the test's own: the groups of
// handuse_*.cpp, run one after another with the program's modules registered once.
// ZELVO_HANDUSE_GROUPS="selection,pathbar" runs only the groups named.
#include "tests/app/handuse.h"

#include "tests/common/xvfb.h"

#include <QTest>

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
                      {"settingspages", NewSettingsPagesUseTests}};
        const QStringList chosen = QString::fromLocal8Bit(qgetenv("ZELVO_HANDUSE_GROUPS"))
                                       .split(QLatin1Char(','), Qt::SkipEmptyParts);
        int failed = 0;
        for (const auto &group : groups) {
            if (!chosen.isEmpty() && !chosen.contains(QLatin1String(group.name)))
                continue;
            const std::unique_ptr<QObject> test = group.make();
            failed += QTest::qExec(test.get(), argc, argv) != 0;
        }
        return failed;
    });
}
