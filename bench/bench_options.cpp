// The options dialog: from its command to the first painted dialog, and the first search, which
// builds every page. Offscreen, the program's own pages registered; medians of several runs.
#include "foundation/languages.h"
#include "options/optionsmodule.h"
#include "options/toptionspagesmain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

class TPaintSpy : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The dialog itself lies under its background panel: any of its widgets painted counts.
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == window)
            painted = true;
        return false;
    }

public:
    QWidget *window = nullptr;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(settings.path()));
    LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
    RegisterOptionsPages();
    const int runs = 15;

    std::vector<double> open;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        TOptionsPagesMain dialog(nullptr);
        TPaintSpy spy;
        spy.window = &dialog;
        qApp->installEventFilter(&spy);
        dialog.SetOnApply([] { return true; });
        dialog.show();
        while (!spy.painted)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        qApp->removeEventFilter(&spy);
        open.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("BENCH options-open value=%.1f ms\n", median(open));

    std::vector<double> search;
    for (int i = 0; i < runs; ++i) {
        TOptionsPagesMain dialog(nullptr);
        dialog.SearchField()->blockSignals(true);
        dialog.SearchField()->setText(QStringLiteral("stat"));
        QElapsedTimer clock;
        clock.start();
        dialog.SetActiveTab(QString());
        search.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("BENCH options-search-all value=%.1f ms\n", median(search));
    return 0;
}
