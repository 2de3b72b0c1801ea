/*
 * Slides a knob through a row of pictures, one timed step at a time. A left press starts a slide,
 * or is counted while one runs. A step moves the picture by one and schedules the next; the last
 * one sets the new state, raises OnChange and starts another slide if a click is waiting.
 * SetChecked cuts this short by raising fSlide, which turns pending steps into no-ops.
 */
#include "controls/tsmootswitch.h"

#include "controls/icons/bitmaptools.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QtDebug>

namespace {

QList<QImage> loadSwitchPictures()
{
    QList<QImage> pictures;
    for (int i = 0; i < TSmootSwitch::kPictureCount; ++i) {
        const QString name
            = QStringLiteral(":/zelvo/anim/SWITCH%1.png").arg(i, 2, 10, QLatin1Char('0'));
        QImage picture(name);
        if (picture.isNull()) {
            qWarning() << "Switch: cannot load" << name;
            // A blank picture takes the place of one that failed to load, so the list keeps its 20
            // entries and Render's index stays in range.
            picture = QImage(88, 19, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
        }
        pictures << picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return pictures;
}

} // namespace

TSmootSwitch::TSmootSwitch(QWidget *parent)
    : QWidget(parent)
    , fScheduler([this](int delay, std::function<void()> step) {
        // With the switch as context, a step still pending when it is destroyed is never called.
        QTimer::singleShot(delay, Qt::PreciseTimer, this, std::move(step));
    })
{
    resize(kDesignSize);
    setAttribute(Qt::WA_NoSystemBackground);
    Pictures();
}

void TSmootSwitch::SetChecked(bool value)
{
    ++fSlide;
    fSliding = false;
    fWaitingClicks = 0;
    fChecked = value;
    fIndex = value ? kOnPicture : kOffPicture;
    update();
}

const QList<QImage> &TSmootSwitch::Pictures()
{
    static const QList<QImage> pictures = loadSwitchPictures();
    return pictures;
}

QImage TSmootSwitch::Render(int index, bool enabled, const QColor &background, const QSize &size)
{
    QImage design(kDesignSize, QImage::Format_RGB32);
    design.fill(background);
    if (enabled) {
        QPainter painter(&design);
        painter.drawImage(0, 0, Pictures()[std::clamp(index, kOnPicture, kOffPicture)]);
    }
    QImage scaled(size, QImage::Format_RGB32);
    scaled.fill(background);
    SmoothStretchBitmap(QRect(QPoint(0, 0), size), design, scaled);
    return scaled;
}

QColor TSmootSwitch::ParentColour() const
{
    const QWidget *from = parentWidget() ? parentWidget() : this;
    return from->palette().color(from->backgroundRole());
}

void TSmootSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(0, 0, Render(fIndex, isEnabled(), ParentColour(), size()));
}

void TSmootSwitch::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // After the base call, which ignores the event and would pass the press on to the parent.
    event->accept();
    if (fSliding)
        ++fWaitingClicks;
    else
        StartSlide();
}

void TSmootSwitch::StartSlide()
{
    ++fSlide;
    fSliding = true;
    fTarget = !fChecked;
    fStep = 0;
    ScheduleStep();
}

void TSmootSwitch::ScheduleStep()
{
    // Every slide starts from one end (Checked snaps the picture), so it takes all 19 steps.
    fScheduler(kSmootSwitchDelays[fStep], [this, slide = fSlide] { SlideStep(slide); });
}

void TSmootSwitch::SlideStep(quint64 slide)
{
    if (slide != fSlide)
        return;
    ++fStep;
    // On is picture 0, so sliding on counts from 19 down to 0 and sliding off counts up.
    fIndex += fTarget ? -1 : 1;
    update();
    if (fIndex == (fTarget ? kOnPicture : kOffPicture))
        EndSlide();
    else
        ScheduleStep();
}

void TSmootSwitch::EndSlide()
{
    fSliding = false;
    // Read first, because SetChecked clears the count. With 2 clicks waiting, one starts the next
    // slide and 1 stays.
    const int waiting = fWaitingClicks;
    SetChecked(fTarget);
    // Read after SetChecked, which raises fSlide itself.
    const quint64 slide = fSlide;
    emit OnChange(this);
    // A handler that set Checked itself dropped the clicks still waiting.
    if (slide != fSlide || fSliding)
        return;
    if (waiting > 0) {
        fWaitingClicks = waiting - 1;
        StartSlide();
    }
}
