/*
 * Paints a pixmap from the top left corner of a dialog and ends the dialog on a mouse press.
 */
#include "foundation/ui/tcaptureform.h"

#include <QMouseEvent>
#include <QPainter>

TCaptureForm::TCaptureForm(QWidget *parent)
    : QDialog(parent)
{}

void TCaptureForm::SetBitmap(const QPixmap &bitmap)
{
    fBitmap = bitmap;
    update();
}

void TCaptureForm::mousePressEvent(QMouseEvent *event)
{
    QDialog::mousePressEvent(event);
    // Stored before accept(), so the point is set when the caller sees the dialog finish.
    fCapturePoint = event->position().toPoint();
    accept();
}

void TCaptureForm::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.drawPixmap(0, 0, fBitmap);
}
