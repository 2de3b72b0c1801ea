// The busy indicator: its twelve frames, over a plain parent, over a painted panel and over a
// colour of its own.
#include "gallery.h"

#include "controls/taeropanel.h"
#include "controls/tindicator.h"

#include <QLabel>
#include <QTimer>

namespace {

// Spinning, but held on one frame, so that every picture of the gallery is the same: the control
// keeps its timer to itself, and stopping it leaves the control active.
TIndicator *heldIndicator(QWidget *parent, int x, int y, int frame, const QColor &fill = {})
{
    auto *indicator = new TIndicator(parent);
    indicator->move(x, y);
    if (fill.isValid())
        indicator->FillBackGround(fill);
    indicator->SetActive(true);
    for (int i = 0; i < frame; ++i)
        indicator->Step();
    if (auto *timer = indicator->findChild<QTimer *>())
        timer->stop();
    return indicator;
}

QLabel *note(QWidget *parent, const QRect &geometry, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(geometry);
    return label;
}

QWidget *makeIndicatorPage()
{
    auto *page = new QWidget;
    page->setFixedSize(430, 128);
    note(page, QRect(0, 0, 430, 14), QStringLiteral("the twelve frames, INDICATOR0 to INDICATORB"));
    const QString digits = QStringLiteral("0123456789AB");
    for (int i = 0; i < TIndicator::kFrameCount; ++i) {
        heldIndicator(page, i * 30 + 4, 18, i);
        auto *digit = note(page, QRect(i * 30, 36, 24, 14), digits.mid(i, 1));
        digit->setAlignment(Qt::AlignHCenter);
    }

    // Over a painted panel the indicator shows the copy of the panel taken at its start.
    note(page,
         QRect(0, 58, 430, 14),
         QStringLiteral("on a panel: frames 0, 3, 6, 9; stopped; over a colour of its own"));
    auto *panel = new TAeroPanel(page);
    panel->setGeometry(0, 76, 426, 28);
    panel->SetColor(0xF0D8B8);
    panel->SetCaption(QString());
    for (int i = 0; i < 4; ++i)
        heldIndicator(panel, 8 + i * 28, 6, i * 3);
    auto *stopped = new TIndicator(panel);
    stopped->move(8 + 4 * 28, 6);
    stopped->SetActive(false);
    heldIndicator(panel, 8 + 5 * 28, 6, 0, Qt::white);
    note(page,
         QRect(0, 108, 430, 14),
         QStringLiteral("Running, they step every 1000 / Speed ms (10 per second)."));
    return page;
}

} // namespace

GALLERY_PAGE(50, "Indicator", makeIndicatorPage);
