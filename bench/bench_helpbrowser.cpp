// The command help browser: from F1 in a window with the program's commands (every command of the
// icon table on the bar manager, the English help file of the language folder) until the browser's
// list has painted with every entry. The help file is read anew in each round, as on the first F1
// of a run. Median of 15 rounds; the goal is under 300 ms.
#include "controls/icons/tzelvoiconlibrary.h"
#include "foundation/languages.h"
#include "tools/toolbar/tzelvotoolswiki.h"
#include "tools/toolbar/zelvocommandhelp.h"
#include "tools/tzelvobarmanager.h"
#include "tools/tzelvotoolbar.h"

#include "alternate.h"
#include "firstpaint.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QScrollArea>
#include <QTest>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
    GlobalIconLibrary()->LoadBuiltInPictures(false);

    QMainWindow window;
    window.resize(1000, 700);
    auto *manager = new TZelvoBarManager(&window, &window);
    TZelvoBar *bar = manager->AddBar(QStringLiteral("BarStandard"), QStringLiteral("Standard"));
    for (const TZelvoToolbar::IconRow &row : TZelvoToolbar::IconTable()) {
        const QString name = QLatin1String(row.Item);
        if (manager->ItemByName(name))
            continue;
        TZelvoBarItem *item = manager->AddLargeButton(name, name.mid(3));
        item->SetHint(QStringLiteral("Runs ") + name.mid(3));
        bar->ItemLinks().Add(item);
    }
    manager->DockBars();
    GlobalToolbar()->SetManager(manager);
    GlobalToolbar()->GetImages();

    TZelvoToolsWiki *browser = nullptr;
    auto *help = new QAction(&window);
    help->setShortcut(Qt::Key_F1);
    window.addAction(help);
    QObject::connect(
        help, &QAction::triggered, &window, [&] { browser = TZelvoToolsWiki::Open(&window); });
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) {
        std::fprintf(stderr, "the window never became active\n");
        return 1;
    }

    std::vector<double> rounds;
    for (int round = 0; round < 15; ++round) {
        SetCommandHelpFolder(QString());
        QEventLoop loop;
        TFirstPaint painted(loop);
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(&window, Qt::Key_F1);
        if (!browser) {
            std::fprintf(stderr, "F1 opened nothing\n");
            return 1;
        }
        // Opening is synchronous; the list paints once the event loop runs.
        browser->ScrollBox1->viewport()->installEventFilter(&painted);
        loop.exec();
        const double elapsed = double(clock.nsecsElapsed()) / 1e6;
        if (browser->VisibleCount() != browser->Count() || browser->Count() < 70) {
            std::fprintf(stderr, "the list lacks entries\n");
            return 1;
        }
        rounds.push_back(elapsed);
        browser->close();
        browser = nullptr;
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window.activateWindow();
        QTest::qWaitForWindowActive(&window);
    }
    GlobalToolbar()->SetManager(nullptr);
    std::printf("BENCH helpbrowser-open value=%.1f ms\n", figureOf(rounds).median);
    return 0;
}
