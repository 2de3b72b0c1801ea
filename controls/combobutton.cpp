/*
 * Draws a drop-down button in two passes through the widget's or application's style, first the
 * raised face and then a centred arrow, reusing one style option whose rectangle shrinks in
 * between.
 */
#include "controls/combobutton.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

void DrawComboButton(QPainter &canvas, const QRect &rect, const QWidget *widget)
{
    if (rect.isEmpty())
        return;
    QStyle *style = widget ? widget->style() : QApplication::style();
    QStyleOption option;
    if (widget)
        option.initFrom(widget);
    else
        option.palette = QApplication::palette();
    option.rect = rect;
    // Added after initFrom, so that even a disabled widget gets an enabled-looking button.
    option.state |= QStyle::State_Enabled | QStyle::State_Raised;
    style->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &canvas, widget);
    // The arrow in the middle third, as a combo box draws it.
    const int side = std::max(5, std::min(rect.width(), rect.height()) / 2);
    // A 20x30 rect gives a side of 10.
    option.rect = QRect(0, 0, side, side);
    option.rect.moveCenter(rect.center());
    style->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &canvas, widget);
}
