// The auto-complete popup: one typed character refiltering a popup of 10,000 hierarchical items
// ("Plant3.Line04.Sensor017"), timed from the new text to the list's repaint, over a typing
// sequence that descends the levels and comes back to the whole list. Prints the median per
// typed character.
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

    // Each text is what the edit field holds after one more typed character (or one deleted,
    // back to the whole list).
    const QString typed = QStringLiteral("Plant3.Line04.Sensor01");
    std::vector<double> times;
    for (int round = 0; round < 15; ++round) {
        for (qsizetype length = 0; length <= typed.size(); ++length) {
            QElapsedTimer clock;
            clock.start();
            popup.UpdateList(typed.left(length));
            popup.ListBox->viewport()->repaint();
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("worst %.2f ms over %zu typed characters\n", times.back(), times.size());
    std::printf("BENCH autocomplete-filter-10k value=%.2f ms\n", median);
    return 0;
}
