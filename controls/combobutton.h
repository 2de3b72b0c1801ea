#pragma once

class QPainter;
class QRect;
class QWidget;

// Draws a combo box's drop-down button into rect: the style's button face with its down arrow
// (the style of widget, else the application's).
void DrawComboButton(QPainter &canvas, const QRect &rect, const QWidget *widget = nullptr);
