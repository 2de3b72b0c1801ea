#include "controls/tindicator.h"

#include <QPainter>
#include <QTimer>
#include <QtDebug>

#include <algorithm>

namespace {

QList<QImage> loadIndicatorFrames()
{
    QList<QImage> frames;
    const QString digits = QStringLiteral("0123456789AB");
    for (int i = 0; i < TIndicator::kFrameCount; ++i) {
        const QString name = QStringLiteral(":/zelvo/anim/INDICATOR%1.png").arg(digits[i]);
        QImage frame(name);
        if (frame.isNull()) {
            qWarning() << "Busy indicator: cannot load" << name;
            frame
                = QImage(TIndicator::kSize, TIndicator::kSize, QImage::Format_ARGB32_Premultiplied);
            frame.fill(Qt::transparent);
        }
        frames << frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return frames;
}

} // namespace

TIndicator::TIndicator(QWidget *parent)
    : QWidget(parent)
    , fTimer(new QTimer(this))
{
    resize(kSize, kSize);
    // Painted over the copy of the parent, never filled by the widget itself.
    setAttribute(Qt::WA_NoSystemBackground);
    // Ticks only while spinning: an inactive indicator shows its background whatever the frame.
    connect(fTimer, &QTimer::timeout, this, &TIndicator::Step);
    SetSpeed(10);
}

void TIndicator::SetActive(bool value)
{
    if (!fActive)
        GrabBackGround();
    fActive = value;
    if (value)
        fTimer->start();
    else
        fTimer->stop();
    update();
}

void TIndicator::SetSpeed(int value)
{
    fSpeed = std::max(value, 1);
    fTimer->setInterval(Interval());
}

int TIndicator::Interval() const
{
    // Above 1000 frames per second the quotient is 0, a timer that would fire without pause.
    return std::max(1000 / fSpeed, 1);
}

void TIndicator::GrabBackGround()
{
    if (!fNeedsGrabbing)
        return;
    fNeedsGrabbing = false;
    fBackGround = QImage(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    fBackGround.fill(Qt::transparent);
    // The parent's own painting of the rectangle under this control. Its other children are left
    // out: this control's first paint takes the copy, and a widget cannot be painted again from
    // within its own paint event.
    if (QWidget *parent = parentWidget()) {
        parent->render(&fBackGround,
                       QPoint(),
                       QRegion(QRect(pos(), QSize(kSize, kSize))),
                       QWidget::DrawWindowBackground);
    }
}

void TIndicator::FillBackGround(const QColor &colour)
{
    fNeedsGrabbing = false;
    fBackGround = QImage(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    fBackGround.fill(colour);
    update();
}

void TIndicator::Step()
{
    fIndex = (fIndex + 1) % kFrameCount;
    update();
}

const QList<QImage> &TIndicator::Frames()
{
    static const QList<QImage> frames = loadIndicatorFrames();
    return frames;
}

void TIndicator::PaintIndicator(QPainter &canvas, int x, int y, int &index)
{
    // A caller counting down, or from an uninitialised -1, still lands on a frame.
    index = ((index % kFrameCount) + kFrameCount) % kFrameCount;
    canvas.drawImage(x, y, Frames()[index]);
}

QImage TIndicator::Compose(const QImage &background, bool active, int index)
{
    QImage result = background.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (active) {
        QPainter painter(&result);
        PaintIndicator(painter, 0, 0, index);
    }
    return result;
}

void TIndicator::paintEvent(QPaintEvent *)
{
    GrabBackGround();
    QPainter painter(this);
    painter.drawImage(0, 0, Compose(fBackGround, fActive, fIndex));
}
