// The selection bar on a panel of 100,000 files, every other one a ".txt": "*.txt" applied with
// Return, from the key until the bar has selected every match (value, ms; the median of several
// rounds, each from no selection and a freshly opened bar).
#include "alternate.h"
#include "benchfolder.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "tools/tzelvoselecttool.h"
#include "tools/tzelvoselecttoolframe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// An even count, so that exactly half of the files, 50,000, match "*.txt"; the check in each round
// compares with kEntries / 2.
constexpr int kEntries = 100000;
constexpr int kRounds = 9;

bool makeFolder(const QByteArray &folder)
{
    // Even numbers become ".txt" and odd ones ".dat": "file 000000.txt", "file 000001.dat" and so
    // on.
    return makeEmptyFiles(folder, kEntries, [](int i) {
        return QByteArray("file ") + QByteArray::number(i).rightJustified(6, '0')
               + (i % 2 ? ".dat" : ".txt");
    });
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt picks its platform while QApplication is constructed, so the variable has to be set
    // before that. A platform already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(dir.path()) + "/settings");
    QApplication app(argc, argv);
    ResetProgramPaths();
    SetLanguageFolder(QStringLiteral(ZELVO_LANGUAGE_DIR));
    LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
    InitializeFileModel();
    InitializeDiskFiles();
    InitializeShellFiles();
    RegisterSelectTool();

    const QByteArray folder = QFile::encodeName(dir.path()) + "/many";
    if (!dir.isValid() || !makeFolder(folder)) {
        std::fprintf(stderr, "cannot make the files\n");
        return 1;
    }
    TZelvoPanel panel;
    panel.resize(800, 600);
    panel.show();
    panel.Initialize(true, true);
    TZelvoListView &list = *panel.ListView();
    list.SetActivated(true);
    list.OpenFolder(DiskFolderFromPath(QFile::decodeName(folder)), nullptr);
    // The complete listing holds one item more than the files made, hence 100,001.
    if (!pumpUntil([&] { return listIdle(list); }) || list.ItemCount() != kEntries + 1) {
        std::fprintf(stderr, "the folder did not list: %d items\n", list.ItemCount());
        return 1;
    }

    // Gathers the checks of all rounds. A failed check does not stop the rounds; it turns the exit
    // code to 1 after the figure is printed.
    bool sound = true;
    std::vector<double> applied;
    for (int round = 0; round < kRounds; ++round) {
        list.ClearSelection();
        // The wait stands left of the && so that it runs even when sound is already false. It lets
        // the delayed work of the cleared selection finish before the clock starts.
        sound = pumpUntil([&] {
                    return panel.PendingDelayedEvents().isEmpty()
                           && !panel.DelayedEventTimer()->isActive();
                })
                && sound;
        panel.SelectAction(4);
        // Looked up anew in each round, because applying the mask is expected to close the bar.
        auto *tool = panel.Tools().LocateToolFrame<TZelvoSelectTool>();
        if (!tool) {
            std::fprintf(stderr, "the bar did not open\n");
            return 1;
        }
        QLineEdit *edit = tool->Frame()->edtLocate();
        edit->setText(QStringLiteral("*.txt"));
        // Built before the clock starts. sendEvent handles the key before it returns, so the time
        // covers just the work done inside that call.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QElapsedTimer timer;
        timer.start();
        QApplication::sendEvent(edit, &press);
        applied.push_back(double(timer.nsecsElapsed()) / 1e6);
        sound = sound && list.SelectedCount() == kEntries / 2
                && !panel.Tools().LocateToolFrame<TZelvoSelectTool>();
        // Events left over from the closed bar are handled here, outside the measured time.
        QApplication::processEvents();
    }
    std::printf("BENCH selectgroup-100k value=%.1f ms (\"*.txt\" applied by the selection bar to "
                "%d items, half of them matching; goal under 100 ms)\n",
                figureOf(applied).median,
                kEntries);
    UnregisterSelectTool();
    if (!sound) {
        std::fprintf(stderr, "a measured step did not do its work\n");
        return 1;
    }
    return 0;
}
