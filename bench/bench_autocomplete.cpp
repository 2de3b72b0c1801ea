// The auto-complete popup: one typed character refiltering a popup of 10,000 hierarchical items
// ("Plant3.Line04.Sensor017"), timed from the new text to the list's repaint, typing a path that
// descends the levels. Prints the median per typed character.
#include "controls/tautocompletepopup.h"
#include "controls/tlistbox2.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QWidget owner;
    owner.setGeometry(20, 20, 160, 22);
    owner.show();
    TAutoCompletePopup popup(&owner);
    for (int plant = 0; plant < 10; ++plant)
        for (int line = 0; line < 10; ++line)
            for (int sensor = 0; sensor < 100; ++sensor)
                popup.Items().Add(QStringLiteral("Plant%1.Line%2.Sensor%3")
                                      .arg(plant)
                                      .arg(line, 2, 10, QLatin1Char('0'))
                                      .arg(sensor, 3, 10, QLatin1Char('0')));
    popup.AutoCompleteRect = QRect(owner.mapToGlobal(QPoint(0, 0)), owner.size());
    popup.Open();

    // Typed character by character from an empty field: every step filters all 10,000 items.
    // Going back to the empty field (the whole list shown again) is timed apart: no character is
    // typed there.
    const QString typed = QStringLiteral("Plant3.Line04.Sensor01");
    const auto step = [&popup](const QString &text) {
        QElapsedTimer clock;
        clock.start();
        popup.UpdateList(text);
        popup.ListBox->viewport()->repaint();
        return double(clock.nsecsElapsed()) / 1e6;
    };
    std::vector<double> times;
    std::vector<double> wholeList;
    for (int round = 0; round < 15; ++round) {
        wholeList.push_back(step(QString()));
        for (qsizetype length = 1; length <= typed.size(); ++length)
            times.push_back(step(typed.left(length)));
    }
    std::sort(times.begin(), times.end());
    std::sort(wholeList.begin(), wholeList.end());
    std::printf("typed characters: %zu, slowest %.2f ms; the whole list again: median %.2f ms\n",
                times.size(),
                times.back(),
                wholeList[wholeList.size() / 2]);
    std::printf("BENCH autocomplete-filter-10k value=%.2f ms\n", times[times.size() / 2]);
    return 0;
}
