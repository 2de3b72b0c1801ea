// The FTP tool's log pump: 10,000 lines waiting in a site's log, taken by one pump tick into the
// log view and painted. Five rounds on a fresh log each; the median and the best.
#include "archives/ftp/tzelvoftpsite.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/settingsfolder.h"
#include "tools/tzelvoftptoolframe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kLines = 10000;
constexpr int kRounds = 5;

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(settings.path()));
    ResetProgramPaths();
    InitializeDiskFiles();
    RegisterFTPSiteStorage();
    {
        // The site is never connected: its log is filled directly, as its threads would.
        TZelvoStorageLock hold(GlobalFolders().Storages().GetAndLockStorage(
            QStringLiteral("FTP:/bench"), true, false));
        auto *site = dynamic_cast<TZelvoFTPSite *>(hold.get());
        if (!site) {
            std::fprintf(stderr, "no site storage\n");
            return 1;
        }
        TZelvoFTPToolFrame frame;
        frame.resize(800, 200);
        frame.show();
        frame.SetStoragePath(site->Path());
        std::vector<double> times;
        for (int round = 0; round < kRounds; ++round) {
            frame.SetConnectedMode(false); // empties the log view
            frame.SetConnectedMode(true);
            frame.SetLogBarOpen(true);
            frame.Timer1()->stop();
            for (int i = 0; i < kLines; ++i)
                site->AddLog(
                    QStringLiteral("150 Opening BINARY mode data connection for file-%1.bin "
                                   "(734003 bytes)")
                        .arg(i));
            QApplication::processEvents();
            QElapsedTimer timer;
            timer.start();
            frame.PumpLog();
            frame.repaint();
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (frame.mmLog()->document()->blockCount() != kLines) {
                std::fprintf(
                    stderr, "the log holds %d lines\n", frame.mmLog()->document()->blockCount());
                return 1;
            }
        }
        std::sort(times.begin(), times.end());
        std::printf("BENCH ftp-log-pump-10k value=%.1f ms\n", times[times.size() / 2]);
        std::printf("  best %.1f ms, worst %.1f ms\n", times.front(), times.back());
    }
    GlobalFolders().Storages().DeleteAllStorages();
    UnregisterFTPSiteStorage();
    FinalizeDiskFiles();
    return 0;
}
