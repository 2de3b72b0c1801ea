#pragma once

#include <QDialog>
#include <QPixmap>
#include <QPoint>

// A window that shows a picture (a copy of the screen) and waits for a mouse press: the first
// press of any button records where it happened and accepts the form. Closed any other way
// (Escape, the window manager), the capture point stays 0, 0. Made without a frame or layout of
// its own; the caller sizes it and sets its cursor. Main thread only.
class TCaptureForm : public QDialog
{
    Q_OBJECT

public:
    explicit TCaptureForm(QWidget *parent = nullptr);

    // The picture shown at 0, 0; the caller keeps its own copy.
    const QPixmap &Bitmap() const { return fBitmap; }
    void SetBitmap(const QPixmap &bitmap);
    // Where the press was, in the form's coordinates; 0, 0 until then.
    QPoint CapturePoint() const { return fCapturePoint; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap fBitmap;
    QPoint fCapturePoint;
};
