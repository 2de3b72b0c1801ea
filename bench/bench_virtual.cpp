// The virtual libraries:
// - a library of 10 folders of 10,000 files each, shown as a library, listed in a panel until
//   its 100,000 items are there, against the 10 folders listed in the same panel one after
//   another (ratio, alternating);
// - 1,000 files copied into a library of 10,000 entries until the library's file is written
//   (value, ms; the median of several rounds).
#include "alternate.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofilecollection.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "mainwindow/virtual/tzelvovirtualfolder.h"
#include "mainwindow/virtual/tzelvovirtuallibraries.h"
#include "mainwindow/virtual/tzelvovirtualoperations.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Both measurements draw on the same ten folders on disk. The first lists them in one panel, as a
// library and singly; the second fills a library from folder 0 and copies files of folder 1 into
// it, so no path occurs twice and the final count can be checked. For that, kEntries and kCopied
// must not exceed kPerFolder. The steps report failure through one flag, sound, which main turns
// into the exit code after printing.
constexpr int kFolders = 10;
constexpr int kPerFolder = 10000;
constexpr int kRounds = 5;
constexpr int kEntries = 10000;
constexpr int kCopied = 1000;

// Fails when the folder is already there, and O_EXCL does the same for each file, so success means
// exactly count new empty files. The names, "file 000042.txt" for 42, are built again in main with
// the same six digits; change both together.
bool makeFolder(const QByteArray &folder, int count)
{
    if (::mkdir(folder.constData(), 0755) != 0)
        return false;
    for (int i = 0; i < count; ++i) {
        char name[512];
        std::snprintf(name, sizeof name, "%s/file %06d.txt", folder.constData(), i);
        const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}

// The condition is tested before any event is handled, so one that already holds returns at once.
// After ten minutes (600,000 ms) it gives up with false.
bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 600000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Milliseconds until the list shows the folder's items; count is what it must hold (".."
// included).
double listIn(TZelvoListView &list, TZelvoFolder *folder, int count, bool &sound)
{
    QElapsedTimer timer;
    timer.start();
    list.OpenFolder(folder, nullptr);
    // The count alone would not do: when the folders are listed one after another, the one before
    // also had 10,001 items. The wait stands left of "&& sound" so that it runs even after an
    // earlier failure.
    sound = waitFor([&] {
                return !list.DelayUpdatePending() && list.Busy().isEmpty() && !list.NewFolder()
                       && list.ItemCount() >= count;
            })
            && sound;
    // The wait accepts more items than expected, so that a surplus fails here at once instead of
    // running into the time limit.
    sound = sound && list.ItemCount() == count;
    return double(timer.nsecsElapsed()) / 1e6;
}

// Takes a copy, so sorting leaves the caller's order alone. Needs at least one value; of five it
// returns the third smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    // Set before the program paths and modules are set up, so that the libraries written below go
    // to the temporary folder.
    qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(dir.path()) + "/settings");
    QApplication app(argc, argv);
    ResetProgramPaths();
    SetLanguageFolder(QStringLiteral(ZELVO_LANGUAGE_DIR));
    LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
    InitializeFileModel();
    InitializeDiskFiles();
    InitializeShellFiles();
    RegisterVirtualFolderClasses();

    QStringList folders;
    for (int i = 0; i < kFolders; ++i) {
        const QByteArray folder = QFile::encodeName(dir.path()) + "/folder" + QByteArray::number(i);
        if (!dir.isValid() || !makeFolder(folder, kPerFolder)) {
            std::fprintf(stderr, "cannot make the files\n");
            return 1;
        }
        folders << QFile::decodeName(folder);
    }
    const QString shown = TZelvoVirtualLibraries::PathOf(QStringLiteral("Shown"));
    {
        TZelvoVirtualLibrary library(shown);
        for (const QString &folder : std::as_const(folders))
            library.Files().AddFile(DiskFileFromPath(folder).release(), QString());
        // The display setting comes before Write, so that it is saved in the library's file.
        if (!library.SetDisplayAsLibrary(true) || !library.Write()) {
            std::fprintf(stderr, "cannot write the library\n");
            return 1;
        }
    }
    {
        // The refresh follows the write and runs under the lock, which the block releases before
        // any folder is opened.
        TVirtualLibrariesLock lock(GlobalVirtualLibraries());
        GlobalVirtualLibraries().Refresh();
    }

    TZelvoPanel panel;
    panel.resize(800, 600);
    panel.show();
    panel.Initialize(true, true);
    panel.ListView()->SetActivated(true);
    TZelvoListView &list = *panel.ListView();

    // Shared by every step below and only ever changed from true to false, so one bad round marks
    // the whole run.
    bool sound = true;
    // Expects 10 * 10,000 + 1 = 100,001 items, the one being "..". The folder is created before
    // listIn starts its clock, so its construction is not timed.
    const auto library = [&] {
        std::unique_ptr<TZelvoVirtualFolderItem> item = VirtualFolderItemFromPath(shown);
        TZelvoFolder *folder = GlobalFolders().CreateFolder(item.release(), true, false);
        return listIn(list, folder, kFolders * kPerFolder + 1, sound);
    };
    // Adds up ten separate listings; creating each folder object falls between the clocks and is
    // not counted.
    const auto oneByOne = [&] {
        double ms = 0;
        for (const QString &folder : std::as_const(folders))
            ms += listIn(list, DiskFolderFromPath(folder), kPerFolder + 1, sound);
        return ms;
    };
    library(); // both sides warm
    oneByOne();
    const TFigure figure = alternate(kRounds, library, oneByOne);
    std::printf("BENCH virtual-aslibrary-100k ratio=%.2f best=%.2f (%d folders of %d files shown "
                "as a library until listed in a panel, against the folders listed one after "
                "another in the same panel; goal <= 1.3)\n",
                figure.median,
                figure.best,
                kFolders,
                kPerFolder);

    // A library of 10,000 entries, and 1,000 new files copied into it.
    const QString big = TZelvoVirtualLibraries::PathOf(QStringLiteral("Big"));
    // The library's file as first written, kept so that each copy round can start from the same
    // 10,000 entries.
    QByteArray bigContent;
    {
        TZelvoVirtualLibrary library(big);
        for (int i = 0; i < kEntries; ++i)
            library.Files().AddFile(
                DiskFileFromPathUnchecked(
                    folders[0] + QStringLiteral("/file %1.txt").arg(i, 6, 10, QChar(u'0')), false)
                    .release(),
                QString());
        if (!library.Write())
            return 1;
        QFile file(big);
        file.open(QIODevice::ReadOnly);
        bigContent = file.readAll();
    }
    {
        TVirtualLibrariesLock lock(GlobalVirtualLibraries());
        GlobalVirtualLibraries().Refresh();
    }
    std::vector<double> copies;
    for (int round = 0; round < kRounds; ++round) {
        // Opening for writing empties the file. Without this reset the second round would copy
        // into 11,000 entries, and the check after the loop would find too many.
        QFile file(big);
        if (!file.open(QIODevice::WriteOnly) || file.write(bigContent) != bigContent.size())
            return 1;
        file.close();
        // The source gets only the first 1,000 of the folder's 10,000 files, added by hand rather
        // than by listing it.
        TZelvoFolder *source = DiskFolderFromPath(folders[1]);
        for (int i = 0; i < kCopied; ++i)
            source->AddFile(
                DiskFileFromPath(folders[1]
                                 + QStringLiteral("/file %1.txt").arg(i, 6, 10, QChar(u'0')))
                    .release(),
                false);
        // Made after the file has been restored and closed, so that the destination starts from
        // the full restored content.
        std::unique_ptr<TZelvoVirtualFolderItem> item = VirtualFolderItemFromPath(big);
        TZelvoFolder *destination = GlobalFolders().CreateFolder(item.release(), true, false);
        std::unique_ptr<TZelvoOperation> copy(
            ZelvoOperationClass<TZelvoVirtualCopyOperation>().Create(nullptr));
        copy->SetOperationType(otCopy);
        copy->SetSourceFolder(source);
        copy->SetDestinationFolder(destination);
        // Starts after the source, destination and operation are ready: only Execute is timed.
        QElapsedTimer timer;
        timer.start();
        // Execute stands on the left so that it runs even when sound is already false.
        sound = copy->Execute() == orSuccess && sound;
        copies.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // Reads the file back through a new object and expects 10,000 + 1,000 = 11,000 entries. This
    // sees the last round only; the earlier ones are judged by what Execute returned.
    TZelvoVirtualLibrary after(big);
    after.Refresh();
    sound = sound && after.Files().Count() == kEntries + kCopied;
    std::printf("BENCH virtual-copy-1000 value=%.1f ms (%d files copied into a library of %d "
                "entries until its file is written; goal under 100 ms)\n",
                median(copies),
                kCopied,
                kEntries);
    // Checked after both figures are printed, so they count only when the program returns 0.
    if (!sound) {
        std::fprintf(stderr, "a measured step did not do its work\n");
        return 1;
    }
    return 0;
}
