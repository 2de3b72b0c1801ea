// The type-ahead bar of a panel over a real folder of 100,000 files: the median time of one
// typed character, from the key until the marks, the focus, the counter, the status line and
// the repaint of the list are done (value, ms). The first character of each word opens the bar.
#include "benchfolder.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/zelvoshellfiles.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "tools/tzelvopanelsearchtool.h"
#include "tools/tzelvopanelsearchtoolframe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kEntries = 100000;

// Latin, accented and Cyrillic stems, so that folding has work beyond ASCII.
bool makeFolder(const QByteArray &folder)
{
    // One literal is split after its escapes because b is a hex digit and would be read as part of
    // the last one.
    static const char *const stems[] = {"alpha",
                                        "bravo",
                                        "charlie",
                                        "\xc3\x9c"
                                        "berblick",
                                        "\xd0\xaf\xd0\xb1\xd1\x8a\xd0\xbb\xd0\xba\xd0\xb0",
                                        "my-notes_v"};
    // The stems take turns and the number keeps names unique: i = 7 gives stem 1 and "bravo
    // 000007.txt". The highest number is 099999, so a 0 follows the space in every name.
    return makeEmptyFiles(folder, kEntries, [](int i) {
        return QByteArray(stems[i % 6]) + ' ' + QByteArray::number(i).rightJustified(6, '0')
               + ".txt";
    });
}

// Being idle is not enough: a list that has not been given its folder yet may be idle too.
bool waitIdle(TZelvoListView &list)
{
    return pumpUntil([&] { return listIdle(list) && list.Folder(); });
}

// The character travels in the event's text, so no key code or keyboard layout is needed for
// letters outside Latin. sendEvent delivers it before returning, which puts the handling inside
// the caller's time and lets the event live on the stack.
void typeKey(QWidget *widget, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &press);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitializeFileModel();
    InitializeDiskFiles();
    InitializeShellFiles();
    RegisterPanelSearchTool();

    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + "/many";
    // The folder is tested first, so no files are made when there is no temporary folder.
    if (!dir.isValid() || !makeFolder(folder)) {
        std::fprintf(stderr, "cannot make the files\n");
        return 1;
    }
    auto panel = std::make_unique<TZelvoPanel>();
    panel->resize(800, 600);
    panel->Initialize(true, false);
    panel->show();
    TZelvoListView &list = *panel->ListView();
    list.SetActivated(true);
    const std::unique_ptr<TZelvoFile> item = DiskFileFromPath(QFile::decodeName(folder));
    panel->SetFolderItem(item.get());
    // The list holds one item besides the files, 100,001 in all.
    if (!waitIdle(list) || list.ItemCount() != kEntries + 1) {
        std::fprintf(stderr, "the folder did not list: %d items\n", list.ItemCount());
        return 1;
    }

    // Together 42 characters, so three rounds give 126 times. "bravo 01" ends narrow: among the
    // numbers 010000 to 019999 that stem has 1,667 files.
    const QStringList words = {QStringLiteral("alpha 0"),
                               QStringLiteral("\u00fcberbl"),
                               QStringLiteral("\u044f\u0431\u044a\u043b\u043a"),
                               QStringLiteral("my-notes_"),
                               QStringLiteral("charlie"),
                               QStringLiteral("bravo 01")};
    std::vector<double> perKey;
    // Gathers the checks of the whole run; once false it stays false and decides the exit code at
    // the end.
    bool sound = true;
    for (int round = 0; round < 3; ++round) {
        for (const QString &word : words) {
            for (qsizetype i = 0; i < word.size(); ++i) {
                // Looked up anew for each character, since the first one goes to the list and
                // creates the bar; from then on the keys belong to its edit field. The lookup is
                // done before the clock starts.
                TZelvoPanelSearchTool *tool
                    = panel->Tools().LocateToolFrame<TZelvoPanelSearchTool>();
                QWidget *target
                    = i == 0 || !tool ? static_cast<QWidget *>(&list) : tool->Frame()->edtLocate();
                QElapsedTimer timer;
                timer.start();
                typeKey(target, word.mid(i, 1));
                // Draws the list at once into a picture, so painting is timed without waiting for
                // a paint event. The picture is tested only after the time is taken.
                const QPixmap picture = list.viewport()->grab();
                perKey.push_back(double(timer.nsecsElapsed()) / 1e6);
                sound = sound && !picture.isNull();
            }
            TZelvoPanelSearchTool *tool = panel->Tools().LocateToolFrame<TZelvoPanelSearchTool>();
            // The whole word in the field shows that no character was lost on the way from the
            // list to the bar, and the label shows that matches were counted.
            sound = sound && tool && tool->Frame()->edtLocate()->text() == word
                    && panel->SelectionLabel()->text().endsWith(QStringLiteral("matching files."));
            // Closed so that the next word opens the bar again; the events this leaves behind are
            // handled here, outside the next key's time.
            if (tool)
                tool->CloseFrame(true);
            QApplication::processEvents();
        }
    }
    // Sorting gives both figures: index 63 of the 126 times is the median and the last is the
    // slowest.
    std::sort(perKey.begin(), perKey.end());
    std::printf("BENCH typeahead-key-100k value=%.1f ms (one character typed into the type-ahead "
                "bar over %d files: marks, focus, counter, status line and repaint; median of %d, "
                "slowest %.1f ms; goal under 30 ms)\n",
                perKey[perKey.size() / 2],
                kEntries,
                int(perKey.size()),
                perKey.back());
    // The panel goes before the tool is unregistered and the modules it works with are shut down.
    // The reference list points into it and must not be used from here on.
    panel.reset();
    UnregisterPanelSearchTool();
    FinalizeShellFiles();
    FinalizeDiskFiles();
    FinalizeFileModel();
    if (!sound) {
        std::fprintf(stderr, "the search did not find what was typed\n");
        return 1;
    }
    return 0;
}
