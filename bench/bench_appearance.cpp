// The appearance pages: applying a theme from the theme page with every page registered, until
// the pages have saved into the settings and the main window has applied and written them
// (alternately a shipped theme and the default entry, so each apply changes values); and building
// the colour page's rows. Offscreen; the median of several runs; goals under 200 ms and 100 ms.
#include "waitfor.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "foundation/languages.h"
#include "foundation/tmainthreadcallqueue.h"
#include "foundation/tzelvosettings.h"
#include "mainwindow/tzelvomainform.h"
#include "options/optionsmodule.h"
#include "options/toptionpagecolor.h"
#include "options/toptionpagetheme.h"
#include "options/toptionspagesmain.h"
#include "panel/tzelvolistview.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// With 15 runs the last index is 14, an even one, so the theme loop ends on the bench theme; the
// settings check after it depends on this parity.
constexpr int kRuns = 15;

// Takes a copy because sorting reorders the values. The vector must not be empty. Of 15 runs it
// returns element 7, the true middle; an even count would give the upper of the two middle ones.
double median(std::vector<double> runs)
{
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication is constructed, which reads the variable; a platform already
    // set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Line buffering lets each line out as soon as it is complete, even into a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir work;
    QTemporaryDir settings;
    if (!work.isValid() || !settings.isValid() || !QDir(work.path()).mkpath("Theme")
        || !QDir(work.path()).mkpath("left") || !QDir(work.path()).mkpath("right")) {
        std::printf("cannot make the work folders\n");
        return 1;
    }
    // Both variables point into temporary folders, set before the modules and the form start, so
    // the run works on its own settings and themes.
    qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(settings.path()));
    qputenv("ZELVO_DATA_DIR", QFile::encodeName(work.path()));
    // A theme that sets keys of several pages off their defaults.
    QFile theme(work.path() + QStringLiteral("/Theme/Bench.xml"));
    // write returns -1 on an error, so the comparison with 0 catches that as well as an empty
    // write.
    if (!theme.open(QIODevice::WriteOnly)
        || theme.write("<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\n<NODE>\n"
                       "  <AeroTheme>1</AeroTheme>\n"
                       "  <Colors>\n    <PanelBackground>3368601</PanelBackground>\n  </Colors>\n"
                       "  <Panels>\n    <FontBold>True</FontBold>\n"
                       "    <ShowFolderTabs>True</ShowFolderTabs>\n  </Panels>\n</NODE>\n")
               <= 0) {
        std::printf("cannot write the theme\n");
        return 1;
    }
    // Flushes the buffered text, so the theme is complete on disk before the theme page looks for
    // it.
    theme.close();
    SetLanguageFolder(QStringLiteral(ZELVO_LANGUAGE_DIR));
    LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
    InitializeFileModel();
    InitializeDiskFiles();
    MainThreadCalls();
    RegisterOptionsPages();

    TZelvoStartFolders start;
    start.Left = QFile::encodeName(work.path() + QStringLiteral("/left"));
    start.Right = QFile::encodeName(work.path() + QStringLiteral("/right"));
    TZelvoMainForm form(start);
    form.resize(1200, 800);
    form.show();
    if (!waitFor([&] { return form.List(0)->Activated() && form.List(1)->Activated(); })) {
        std::printf("the panels did not come up\n");
        return 1;
    }

    TOptionsPagesMain dialog(&form);
    // The lambda holds a reference to the form, which is declared before the dialog and therefore
    // outlives it.
    dialog.SetOnApply([&form] { return form.ApplyOptions(); });
    TOptionPageTheme *themePage = nullptr;
    TOptionPageColor *colorPage = nullptr;
    // Pages are found by type, so their order in the dialog doesn't matter; a pointer still null
    // afterwards means that page is missing.
    for (TOptionsPagesCustomItem *page : dialog.Pages().Pages()) {
        if (auto *typed = qobject_cast<TOptionPageTheme *>(page))
            themePage = typed;
        if (auto *typed = qobject_cast<TOptionPageColor *>(page))
            colorPage = typed;
    }
    if (!themePage || !colorPage) {
        std::printf("the appearance pages are not registered\n");
        return 1;
    }
    themePage->BuildControls();
    colorPage->BuildControls();
    TFrame3 *frame = themePage->Frame();
    const int bench = frame->cbThemes->findText(QStringLiteral("Bench"));
    // findText gives -1 for a missing entry, and index 0 is the default entry, so only a positive
    // index can be the bench theme.
    if (bench <= 0) {
        std::printf("the theme is not listed\n");
        return 1;
    }

    std::vector<double> applies;
    for (int run = 0; run < kRuns; ++run) {
        // Runs 0, 2, up to 14 select the bench theme and the odd ones the default entry. The
        // selection is made before the clock starts, so its cost isn't counted.
        frame->cbThemes->setCurrentIndex(run % 2 == 0 ? bench : 0);
        QElapsedTimer clock;
        clock.start();
        frame->ApplyClick();
        // The dialog's one-second wait before the apply is the user's grace, not work.
        dialog.ApplyTimer().stop();
        if (!dialog.ApplyNow()) {
            std::printf("the apply failed\n");
            return 1;
        }
        // Events queued by the apply are handled inside the timed span and count towards it.
        QApplication::processEvents();
        applies.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    // After 15 runs the right side is true, so an empty setting fails. With an even count the
    // default entry would come last, and a setting that isn't empty would fail instead.
    if (ZelvoSettings().ReadString(QStringLiteral("Theme"), QString()).isEmpty()
        == (kRuns % 2 == 1)) {
        std::printf("the theme did not reach the settings\n");
        return 1;
    }

    std::vector<double> builds;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer clock;
        clock.start();
        colorPage->Frame()->RecreateColorGUI();
        builds.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    // The goals are not enforced here: the medians are only printed, and the exit code stays 0
    // however slow they are.
    std::printf("BENCH options-theme-apply value=%.1f ms\n", median(applies));
    std::printf("BENCH options-colour-rows value=%.1f ms\n", median(builds));
    return 0;
}
