/*
 * Shows the current picture of an image viewer, shrunk to fit or scrolled at actual size, and runs
 * the commands on it. A step or a deletion moves the viewer to another file; showCurrent then has
 * LoadPicture decode that file in a worker and hands the result, or the reason for its absence, to
 * the image widget, which places it while painting. The display mode lives in two places, the
 * widget's proportional flag and the scroll box's resizable flag, and ToggleFit must change both
 * together. Until SetViewer has been called, stepping, opening and deleting do nothing.
 */
#include "viewers/timageviewerframe.h"

#include "filesystem/tzelvofile.h"
#include "foundation/languages.h"
#include "foundation/tmsgdlgtype.h"
#include "foundation/ui/widemessagedlg.h"
#include "viewers/itemfetch.h"
#include "viewers/tzelvoimageviewer.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

TImageViewerImage::TImageViewerImage(QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(false);
}

void TImageViewerImage::SetPicture(const QImage &picture, QSize fullSize)
{
    fPicture = picture;
    // Without a valid fullSize the picture counts as a full decode, so Reduced() is false. A null
    // picture ignores fullSize for the same reason.
    fFullSize = fullSize.isValid() && !picture.isNull() ? fullSize : picture.size();
    // While proportional, the scroll box sizes the widget; only at actual size does the widget
    // take the picture's own size.
    if (!fProportional)
        resize(fPicture.isNull() ? QSize(0, 0) : fPicture.size());
    update();
}

void TImageViewerImage::SetMessage(const QString &text)
{
    fMessage = text;
    update();
}

void TImageViewerImage::SetProportional(bool value)
{
    fProportional = value;
    update();
}

QRect TImageViewerImage::PictureRect() const
{
    if (fPicture.isNull())
        return {};
    if (!fProportional)
        return QRect(QPoint(0, 0), fPicture.size());
    // A reduced picture stands where its full size would.
    QSize size = fFullSize;
    // A full size of 4000 by 3000 in a widget of 1000 by 600 becomes 800 by 600, drawn from x =
    // 100. The lower bound of one pixel keeps very flat pictures visible: 5000 by 1 would
    // otherwise shrink to a height of 0.
    if (size.width() > width() || size.height() > height())
        size = size.scaled(this->size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void TImageViewerImage::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    if (!fPicture.isNull()) {
        painter.drawImage(PictureRect(), fPicture);
    } else if (!fMessage.isEmpty()) {
        // In what shows of the box: the widget may be larger than the window at actual size.
        const QWidget *box = parentWidget();
        const QRect shown = box ? QRect(mapFrom(box, QPoint(0, 0)), box->size()) : rect();
        painter.setPen(Qt::black);
        painter.drawText(
            shown.adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap, fMessage);
    }
    painter.end();
    // Emitted after the painter has ended, so a handler finds the painting complete.
    emit Painted();
}

TImageViewerFrame::TImageViewerFrame(QWidget *parent)
    : TViewerFrame(parent)
{
    setObjectName(QStringLiteral("ImageViewerFrame"));
    // The window follows the frame's size at first (AutoSize), then the frame fills it.
    SetAlign(alClient);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fScrollBox1 = new QScrollArea(this);
    fScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    fScrollBox1->setFrameShape(QFrame::NoFrame);
    fScrollBox1->setPalette(white);
    fScrollBox1->setBackgroundRole(QPalette::Window);
    fScrollBox1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Must match the widget's initial fProportional, which is true.
    fScrollBox1->setWidgetResizable(true);
    fImage = new TImageViewerImage;
    fImage->setObjectName(QStringLiteral("Image"));
    fScrollBox1->setWidget(fImage);
    fScrollBox1->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(fScrollBox1);
    setFocusProxy(fScrollBox1);
    RegisterTranslatable(this, false);
}

TImageViewerFrame::~TImageViewerFrame()
{
    UnregisterTranslatable(this);
}

void TImageViewerFrame::Translate() {}

bool TImageViewerFrame::LoadPicture(TZelvoImageViewer *viewer,
                                    QWidget *owner,
                                    QImage &picture,
                                    QSize bound,
                                    QSize *fullSize,
                                    QString *why)
{
    picture = QImage();
    if (fullSize)
        *fullSize = QSize();
    if (why)
        why->clear();
    // Nothing to decode is not a cancel: the answer is true with a null picture, and why is filled
    // only when there is an item to name.
    if (!viewer || !viewer->Item() || viewer->FileName().isEmpty()) {
        if (why && viewer && viewer->Item())
            *why = FetchFailedText(viewer->Item());
        return true;
    }
    // The worker decodes on its own: after a cancel it may outlive the viewer.
    struct TDecoded
    {
        QImage Picture;
        QSize FullSize;
        QString Why;
    };
    auto result = std::make_shared<TDecoded>();
    // The job is made here, before the transfer starts; the worker's lambda holds copies of it and
    // of the result pointer, not the viewer.
    const std::function<QImage(QSize *, QString *)> decode = viewer->GraphicJob(bound);
    const TItemTransferResult answer = RunItemTransfer(
        viewer->Item(),
        [result, decode](TZelvoFile &) {
            // A failed decode still counts as a finished transfer; the null picture and Why carry
            // the failure.
            result->Picture = decode(&result->FullSize, &result->Why);
            return true;
        },
        nullptr,
        owner);
    // The worker may still be writing to result after a cancel, so it is not read here. The
    // outputs were already cleared above.
    if (answer == TItemTransferResult::Cancelled)
        return false;
    picture = result->Picture;
    if (fullSize)
        *fullSize = result->FullSize;
    if (why && picture.isNull())
        *why = result->Why;
    return true;
}

QSize TImageViewerFrame::FitBound()
{
    int side = 0;
    for (const QScreen *screen : QGuiApplication::screens()) {
        // Logical size times the pixel ratio gives device pixels: 1280 by 720 at ratio 2 is 2560
        // by 1440, which makes the bound 2560 by 2560.
        const QSize pixels = screen->size() * screen->devicePixelRatio();
        side = std::max({side, pixels.width(), pixels.height()});
    }
    return side > 0 ? QSize(side, side) : QSize();
}

void TImageViewerFrame::Previous()
{
    step(false);
}

void TImageViewerFrame::Next()
{
    step(true);
}

void TImageViewerFrame::step(bool forward)
{
    if (!fViewer)
        return;
    // At either end the viewer does not move, and the picture shown is left alone without another
    // decode.
    if (forward ? fViewer->Next() : fViewer->Prev())
        showCurrent();
}

void TImageViewerFrame::showCurrent()
{
    QImage picture;
    QSize fullSize;
    QString why;
    // Only the fitted view passes a bound; at actual size the empty one asks for the full decode.
    LoadPicture(
        fViewer, this, picture, fImage->Proportional() ? FitBound() : QSize(), &fullSize, &why);
    fImage->SetPicture(picture, fullSize);
    fImage->SetMessage(picture.isNull() && fViewer->Item()
                           ? TZelvoImageViewer::CannotShowText(fViewer->Item(), why)
                           : QString());
    fViewer->UpdateFormCaption(this);
}

void TImageViewerFrame::ToggleFit()
{
    const bool proportional = !fImage->Proportional();
    if (!proportional && fImage->Reduced()) {
        // The actual size wants every pixel: the full decode, once.
        QImage full;
        // Leaving here on a cancel or a failed decode changes nothing: mode and reduced picture
        // stay as they were.
        if (!LoadPicture(fViewer, this, full) || full.isNull())
            return;
        fImage->SetPicture(full);
    }
    fImage->SetProportional(proportional);
    // Has to come before the resize below: a resizable scroll box would set the widget back to the
    // viewport's size.
    fScrollBox1->setWidgetResizable(proportional);
    if (!proportional) {
        const QImage picture = fImage->Picture();
        fImage->resize(picture.isNull() ? QSize(0, 0) : picture.size());
        fImage->move(0, 0);
    }
}

void TImageViewerFrame::Open()
{
    if (fViewer && fViewer->Item())
        fViewer->Item()->Execute(nullptr, nullptr, otCopy);
}

void TImageViewerFrame::Delete()
{
    if (!fViewer || !fViewer->Item())
        return;
    const QString question
        = QStringLiteral("Delete file '%1'?").arg(TZelvoViewer::ItemCaptionName(fViewer->Item()));
    if (WideMessageDlg(question, TMsgDlgType::mtConfirmation, {mbYes, mbNo}, 0, window()) != mrYes)
        return;
    // The picture to show next is found while the file is still listed: once the panel has seen
    // it go, the step from it would find nothing, or skip one. After the last one the previous
    // one follows.
    const std::unique_ptr<TZelvoFile> doomed = fViewer->Item()->Clone();
    const bool forward = fViewer->Next();
    if (forward || fViewer->Prev()) {
        // When the deletion fails, the opposite step returns the viewer to the file, whose picture
        // is still on display.
        if (!fViewer->DeleteFile(doomed.get())) {
            if (forward)
                fViewer->Prev();
            else
                fViewer->Next();
            return;
        }
        showCurrent();
        return;
    }
    // No picture left to show.
    if (fViewer->Delete())
        Close();
}

void TImageViewerFrame::Close()
{
    // A frame without a parent is its own window and is not closed from here.
    if (QWidget *host = window(); host && host != this)
        host->close();
}

bool TImageViewerFrame::FrameKeyDown(QKeyEvent *event)
{
    // Shift is not in the mask, so Shift with Delete deletes as well. Keys answered with false are
    // left to the caller.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (event->key()) {
    case Qt::Key_Left:
        Previous();
        return true;
    case Qt::Key_Right:
        Next();
        return true;
    case Qt::Key_Delete:
        Delete();
        return true;
    default:
        return false;
    }
}
