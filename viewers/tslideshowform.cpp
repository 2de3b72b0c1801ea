/*
 * Shows a folder's pictures full screen by composing them in fBuffer, which paintEvent copies to
 * the window. Moves go through moveTo, which asks the picture list for a picture or its thumbnail;
 * one still being decoded arrives later through OnPictureLoaded. Blend puts an image up at once or
 * starts a fade, in which fadeStep mixes fNewImage into fBuffer until finishFade replaces it. One
 * timer drives the advance, the other the fade. The list needs its folder before the form is
 * shown.
 */
#include "viewers/tslideshowform.h"

#include "controls/icons/bitmaptools.h"
#include "viewers/tpicturelist.h"
#include "viewers/tzelvoviewers.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

TSlideShowForm::TSlideShowForm(QScreen *screen, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint)
    , fPictureList(std::make_unique<TPictureList>())
{
    setObjectName(QStringLiteral("SlideShowForm"));
    // Qt need not clear the window before a paint, since fBuffer covers it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    setScreen(screen);
    setGeometry(area);
    setWindowState(Qt::WindowFullScreen);
    // Screen geometry is in logical units: 1920 x 1080 at a ratio of 1.5 makes buffers of 2880 x
    // 1620.
    const QSize pixels = (QSizeF(area.size()) * ratio).toSize();
    fBuffer = QImage(pixels, QImage::Format_RGB32);
    fBuffer.fill(Qt::black);
    fBuffer.setDevicePixelRatio(ratio);
    fNewImage = QImage(pixels, QImage::Format_RGB32);
    fNewImage.setDevicePixelRatio(ratio);
    fPictureList->SetScreenSize(pixels);
    fPictureList->OnPictureLoaded = [this] {
        pictureLoaded();
    };

    fTimer1 = new QTimer(this);
    fTimer1->setObjectName(QStringLiteral("Timer1"));
    fTimer1->setInterval(kAdvanceMs);
    // At the last picture Next changes nothing, and the timer keeps running.
    connect(fTimer1, &QTimer::timeout, this, [this] { Next(true); });
    fTimer1->start();
    fFadeTimer = new QTimer(this);
    fFadeTimer->setInterval(kFadeStepMs);
    connect(fFadeTimer, &QTimer::timeout, this, &TSlideShowForm::fadeStep);
}

TSlideShowForm::~TSlideShowForm() = default;

bool TSlideShowForm::Fading() const
{
    return fFadeTimer->isActive();
}

int TSlideShowForm::PictureIndex() const
{
    return fPictureList->PictureIndex();
}

void TSlideShowForm::SetPictureIndex(int index)
{
    // Only this method records fValidIndex; Next leaves it alone, and Previous reads it back as
    // its result.
    fValidIndex = moveTo(index, false);
}

bool TSlideShowForm::Next(bool smooth)
{
    return moveTo(PictureIndex() + 1, smooth);
}

bool TSlideShowForm::Previous()
{
    SetPictureIndex(PictureIndex() - 1);
    return fValidIndex;
}

// A thumbnail goes up without a fade even when smooth is asked for; the picture itself then fades
// in over it from pictureLoaded.
bool TSlideShowForm::moveTo(int index, bool smooth)
{
    QImage show;
    bool loaded = false;
    if (!fPictureList->MoveTo(index, show, loaded))
        return false;
    // Without a small picture the window keeps what it shows until the picture arrives.
    if (!show.isNull())
        Blend(show, smooth && loaded);
    return true;
}

void TSlideShowForm::pictureLoaded()
{
    const QImage picture = fPictureList->CurrentPicture();
    if (!picture.isNull())
        Blend(picture, true);
}

void TSlideShowForm::Blend(const QImage &picture, bool smooth)
{
    // BlendByMMX refills fNewImage and restarts the step count, so a running fade has to land on
    // its own picture first.
    if (Fading())
        finishFade();
    if (smooth)
        BlendByMMX(picture);
    else
        BlendNone(picture);
}

void TSlideShowForm::BlendNone(const QImage &picture)
{
    // Assigning picture to fBuffer brings that image's ratio along, so the screen's is kept here
    // and set again below.
    const qreal ratio = fBuffer.devicePixelRatio();
    if (picture.size() == fBuffer.size() && picture.format() == fBuffer.format()) {
        // A loaded picture is already drawn to the screen's size.
        fBuffer = picture;
    } else {
        fBuffer.fill(Qt::black);
        QImage copy = picture;
        SmoothStretchBitmap(FitPictureRect(picture.size(), fBuffer.size()), copy, fBuffer);
    }
    fBuffer.setDevicePixelRatio(ratio);
    update();
    emit PictureShown(PictureIndex());
}

void TSlideShowForm::BlendByMMX(const QImage &picture)
{
    // Clears the previous picture, which would otherwise show beside a narrower one.
    fNewImage.fill(Qt::black);
    {
        QPainter painter(&fNewImage);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        const QRect target = picture.size() == fNewImage.size()
                                 ? QRect(QPoint(0, 0), picture.size())
                                 : FitPictureRect(picture.size(), fNewImage.size());
        // Painting in device pixels: the picture's own ratio must not scale it again.
        QImage source = picture;
        source.setDevicePixelRatio(1.0);
        // A painter on an image of ratio 2 doubles coordinates; scaling by 1/2 cancels that, so
        // target counts device pixels.
        painter.scale(1.0 / fNewImage.devicePixelRatio(), 1.0 / fNewImage.devicePixelRatio());
        painter.drawImage(target, source);
    }
    // Nothing changes on screen until the first tick, and PictureShown waits for finishFade.
    fFadeStep = 0;
    fFadeTimer->start();
}

void TSlideShowForm::fadeStep()
{
    ++fFadeStep;
    // Ticks 1 to 25 mix and tick 26 finishes, so a fade takes about 260 ms.
    if (fFadeStep > kFadeSteps) {
        finishFade();
        return;
    }
    {
        QPainter painter(&fBuffer);
        // Opacity rises from 10/255 to 250/255, but each step paints over the mix left by the one
        // before, so the old picture goes faster than the numbers suggest: after five steps about
        // 53% of it is left.
        painter.setOpacity(10.0 * fFadeStep / 255.0);
        painter.drawImage(QPoint(0, 0), fNewImage);
    }
    update();
}

void TSlideShowForm::finishFade()
{
    // Stopped before the signal goes out, so a receiver that calls Blend does not find a fade
    // still running.
    fFadeTimer->stop();
    // The last blend step, at full strength, is the new picture itself.
    fBuffer = fNewImage.copy();
    update();
    emit PictureShown(PictureIndex());
}

void TSlideShowForm::keyPressEvent(QKeyEvent *event)
{
    if (Fading())
        finishFade();
    switch (event->key()) {
    case Qt::Key_Escape:
        reject();
        return;
    case Qt::Key_Right:
        // Stepping by hand ends the automatic advance until Enter starts it again, with a full
        // interval before the next move.
        fTimer1->stop();
        Next(false);
        return;
    case Qt::Key_Left:
        fTimer1->stop();
        Previous();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (fTimer1->isActive())
            fTimer1->stop();
        else
            fTimer1->start();
        return;
    default:
        // Other keys are swallowed here and do not reach QDialog's own key handling.
        event->accept();
        return;
    }
}

void TSlideShowForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The buffer carries the screen's ratio, so its device pixels land on the window's logical
    // size unscaled.
    painter.drawImage(QPoint(0, 0), fBuffer);
}

void TSlideShowForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Moves to the index it already has, which puts up the picture itself if it has loaded since
    // the last call.
    SetPictureIndex(PictureIndex());
    activateWindow();
    raise();
}

bool ShowSlideShow(TZelvoFolder *folder, int &index)
{
    if (!folder || index < 0)
        return false;
    QWidget *mainWindow = GlobalViewers().MainWindow();
    QScreen *screen = mainWindow ? mainWindow->screen() : QGuiApplication::primaryScreen();
    auto form = std::make_unique<TSlideShowForm>(screen);
    form->PictureList()->SetFolder(folder, index);
    // Tried before exec so that a folder without a picture from index on opens no window; index is
    // changed only on success.
    form->SetPictureIndex(index);
    if (!form->ValidIndex())
        return false;
    form->exec();
    index = form->PictureIndex();
    return true;
}
