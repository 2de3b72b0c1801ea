// The start-up cost of lister plugins: LoadPlugins over a plugin folder of 20 copies of the test
// plugin (each library loaded, its entry points looked up, its detect string and settings file
// handed over). The median of several cold loads of the list (every library unloaded between).
#include "foundation/settingsfolder.h"
#include "viewers/tpluginlist.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QTemporaryDir settings;
    qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(settings.path()));
    QCoreApplication app(argc, argv);
    const QString folder = TPluginList::PluginFolder();
    QDir().mkpath(folder);
    for (int i = 0; i < 20; ++i) {
        const QString name = QStringLiteral("%1/plugin%2.wlx").arg(folder).arg(i, 2, 10, u'0');
        if (!QFile::copy(QStringLiteral(ZELVO_TEST_LISTER), name)) {
            std::fprintf(stderr, "cannot copy the test plugin\n");
            return 1;
        }
    }
    std::vector<double> runs;
    for (int round = 0; round < 9; ++round) {
        TPluginList list;
        QElapsedTimer clock;
        clock.start();
        list.LoadPlugins();
        runs.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (list.Count() != 20 || !list.Detect(QStringLiteral(".txt"))) {
            std::fprintf(stderr, "the plugins did not load\n");
            return 1;
        }
    }
    std::sort(runs.begin(), runs.end());
    std::printf("BENCH listerplugins-load-20 value=%.2f ms\n", runs[runs.size() / 2]);
    return 0;
}
