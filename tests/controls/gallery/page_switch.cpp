// The animated on/off switch: both states, disabled, over a coloured parent and scaled.
#include "gallery.h"

#include "controls/tsmootswitch.h"

#include <QFrame>
#include <QLabel>
#include <QPalette>

namespace {

QLabel *caption(QWidget *parent, int x, int y, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(x, y, 100, 14);
    return label;
}

TSmootSwitch *smootSwitch(QWidget *parent, const QRect &geometry, bool on, bool enabled = true)
{
    auto *s = new TSmootSwitch(parent);
    s->setGeometry(geometry);
    s->SetChecked(on);
    s->setEnabled(enabled);
    return s;
}

QWidget *makeSwitchPage()
{
    auto *page = new QWidget;
    page->setFixedSize(430, 150);
    const QSize design = TSmootSwitch::kDesignSize;
    // On and off at the drawn size.
    smootSwitch(page, QRect(QPoint(0, 0), design), true);
    caption(page, 0, 28, QStringLiteral("on"));
    smootSwitch(page, QRect(QPoint(106, 0), design), false);
    caption(page, 106, 28, QStringLiteral("off"));
    // Disabled, it shows its parent's colour alone: the box marks where it is.
    auto *box = new QFrame(page);
    box->setFrameShape(QFrame::Box);
    box->setGeometry(QRect(QPoint(212, 0), design + QSize(2, 2)));
    smootSwitch(box, QRect(QPoint(1, 1), design), true, false);
    caption(page, 212, 28, QStringLiteral("disabled"));
    // The pictures are drawn over the parent's colour.
    auto *sand = new QWidget(page);
    sand->setGeometry(0, 50, 212, 52);
    QPalette palette = sand->palette();
    palette.setColor(QPalette::Window, QColor(240, 208, 160));
    sand->setPalette(palette);
    sand->setAutoFillBackground(true);
    smootSwitch(sand, QRect(QPoint(8, 6), design), true);
    smootSwitch(sand, QRect(QPoint(110, 6), design), false);
    caption(sand, 8, 34, QStringLiteral("on sand: on, off"));
    // Any size, smoothly scaled from the drawn size.
    smootSwitch(page, QRect(224, 50, 45, 13), true);
    smootSwitch(page, QRect(224, 68, 45, 13), false);
    smootSwitch(page, QRect(280, 50, 135, 38), true);
    caption(page, 224, 90, QStringLiteral("45 x 13 and 135 x 38"))->resize(200, 14);
    auto *hint
        = new QLabel(QStringLiteral("A click slides the knob over in 19 steps (263 ms)."), page);
    hint->setGeometry(0, 116, 430, 14);
    return page;
}

} // namespace

GALLERY_PAGE(40, "Switch", makeSwitchPage);
