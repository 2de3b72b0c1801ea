/*
 * Paints a panel from a cached picture and can lay out its children as a wrapping flow. Setters
 * write into fLook; those that mark the picture leave the redraw to the next paintEvent, where
 * DoDraw rebuilds fDoubleBuffer along with the image rectangles that mousePressEvent tests. Child
 * events and the event filter queue one AlignControls run through scheduleAlign, while a resize of
 * the panel aligns directly. fAligning keeps the moves AlignControls makes from starting another
 * run.
 */
#include "controls/taeropanel.h"

#include "controls/taerobutton.h"

#include <QChildEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>

#include <exception>

Q_LOGGING_CATEGORY(lcAeroPanel, "zelvo.aeropanel")

TAeroPanel::TAeroPanel(QWidget *parent)
    : QWidget(parent)
{
    // The picture covers every pixel: nothing of the parent needs to show through.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TAeroPanel::~TAeroPanel() = default;

void TAeroPanel::SetAeroStyle(TAeroStyle value)
{
    fLook.aeroStyle = value;
    markForUpdate();
}

void TAeroPanel::SetAeroDirection(TAeroDirection value)
{
    fLook.aeroDirection = value;
    markForUpdate();
}

void TAeroPanel::SetColor(TColor value)
{
    fLook.color = value;
    markForUpdate();
}

void TAeroPanel::SetDrawEdges(TDrawEdges value)
{
    fLook.drawEdges = value;
    markForUpdate();
}

void TAeroPanel::SetProgress(int value)
{
    // The value is stored as given. repaint() paints synchronously, so progress shows even while a
    // long operation keeps the event loop from running.
    fLook.progress = value;
    DoDraw();
    repaint();
}

const TImageList *TAeroPanel::Images(int slot) const
{
    // A slot outside 0 to 3 reads as no list, and SetImages ignores it.
    return slot >= 0 && slot < 4 ? fLook.images[size_t(slot)].images : nullptr;
}

void TAeroPanel::SetImages(const TImageList *images, int slot)
{
    if (slot >= 0 && slot < 4)
        fLook.images[size_t(slot)].images = images;
}

int TAeroPanel::ImageIndex(int slot) const
{
    return slot >= 0 && slot < 4 ? fLook.images[size_t(slot)].imageIndex : -1;
}

void TAeroPanel::SetImageIndex(int index, int slot)
{
    if (slot >= 0 && slot < 4)
        fLook.images[size_t(slot)].imageIndex = index;
}

void TAeroPanel::SetCaption(const QString &value)
{
    fLook.caption = value;
    markForUpdate();
    // The drawing that would measure the caption waits for the next paint, so the right edge is
    // estimated now for a caller that reads CaptionRight straight away.
    ComputeCaptionRight();
    // Nothing else may repaint the panel: a player's new title would stay unpainted.
    update();
}

void TAeroPanel::SetUseFlowPanel(bool value)
{
    fUseFlowPanel = value;
    AlignControls();
}

void TAeroPanel::SetAutoSizeHeight(bool value)
{
    fAutoSizeHeight = value;
    // A layout would otherwise stretch the panel away from the rows' height.
    QSizePolicy policy = sizePolicy();
    policy.setVerticalPolicy(value ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    setSizePolicy(policy);
    // With -1, sizeHint falls back to the base hint. Switching on computes no height here; the
    // next AlignControls does.
    if (!value)
        fAutoHeight = -1;
    updateGeometry();
}

QRect TAeroPanel::ImageRect(int slot) const
{
    return slot >= 0 && slot < 4 ? fImageRects[size_t(slot)] : QRect();
}

void TAeroPanel::DoDraw(TColor color)
{
    // fLook carries its own font, so the widget's current one is copied in before measuring, here
    // and in ComputeCaptionRight.
    fLook.font = font();
    const TAeroPanelDrawing drawing = DrawAeroPanel(fDoubleBuffer, size(), fLook, color);
    fImageRects = drawing.imageRects;
    fCaptionRight = drawing.captionRight;
    // A null image cannot be painted on, so OnPaint is skipped then. The block ends the painter
    // before the buttons copy the picture.
    if (!fDoubleBuffer.isNull()) {
        QPainter canvas(&fDoubleBuffer);
        Q_EMIT OnPaint(this, canvas);
    }
    fRequiresUpdate = false;
    // Last, so that buttons copy a picture that includes what the owner added in OnPaint.
    redrawButtons();
}

void TAeroPanel::redrawButtons()
{
    // Buttons that copy this picture as their background take the new one.
    const QList<TAeroButton *> buttons = findChildren<TAeroButton *>();
    for (TAeroButton *button : buttons) {
        // DoDraw can run inside paintEvent, and exceptions must not pass through Qt's event
        // delivery. The first failure ends the loop, leaving the remaining buttons as they were.
        try {
            button->DoDraw();
            button->update();
        } catch (const std::exception &error) {
            qCWarning(lcAeroPanel)
                << "Redrawing a button of" << objectName() << "failed:" << error.what();
            return;
        } catch (...) {
            qCWarning(lcAeroPanel) << "Redrawing a button of" << objectName() << "failed";
            return;
        }
    }
}

void TAeroPanel::FullRefresh()
{
    DoDraw();
    repaint();
}

void TAeroPanel::ComputeCaptionRight()
{
    fLook.font = font();
    fCaptionRight = AeroPanelCaptionRight(fLook, width());
}

void TAeroPanel::ImageClick(int image)
{
    Q_EMIT OnImageClick(this, image);
}

void TAeroPanel::paintEvent(QPaintEvent *)
{
    if (fRequiresUpdate)
        DoDraw(fLook.color);
    QPainter painter(this);
    painter.drawImage(0, 0, fDoubleBuffer);
}

void TAeroPanel::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    for (int slot = 0; slot < 4; ++slot) {
        // A rectangle at x 10 with width 16 takes x from 10 to 26, where QRect::contains would
        // stop at 25. Overlapping images each report the press.
        const QRect &r = fImageRects[size_t(slot)];
        if (r.isNull())
            continue;
        // The right and bottom edges count as inside.
        if (at.x() >= r.x() && at.x() <= r.x() + r.width() && at.y() >= r.y()
            && at.y() <= r.y() + r.height())
            ImageClick(slot);
    }
}

void TAeroPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The buffer has the old size, and with WA_OpaquePaintEvent Qt does not clear the widget
    // before painting.
    markForUpdate();
    if (!fAligning)
        AlignControls();
}

void TAeroPanel::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    markForUpdate();
}

void TAeroPanel::childEvent(QChildEvent *event)
{
    QWidget::childEvent(event);
    // The child may still be inside its QObject constructor, so only QObject functions are called
    // on it and the layout is queued until later.
    if (event->added()) {
        event->child()->installEventFilter(this);
        scheduleAlign();
    } else if (event->removed()) {
        event->child()->removeEventFilter(this);
        scheduleAlign();
    }
}

bool TAeroPanel::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Resize:
        if (!fAligning && watched->parent() == this)
            scheduleAlign();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TAeroPanel::scheduleAlign()
{
    if (!fUseFlowPanel || fAlignPending)
        return;
    fAlignPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before aligning, so a later change can queue a new run. With the panel as
            // context object, Qt drops the call if the panel is destroyed first.
            fAlignPending = false;
            AlignControls();
        },
        Qt::QueuedConnection);
}

void TAeroPanel::AlignControls()
{
    if (!fUseFlowPanel || fAligning)
        return;
    std::vector<QWidget *> controls;
    std::vector<QSize> sizes;
    for (QObject *child : children()) {
        QWidget *control = qobject_cast<QWidget *>(child);
        // isHidden rather than !isVisible: children of a panel not yet shown still count. The flow
        // follows children() order.
        if (!control || control->isWindow() || control->isHidden())
            continue;
        controls.push_back(control);
        sizes.push_back(control->size());
    }
    if (controls.empty())
        return;
    const int bw = fLook.borderWidth;
    // A width of 200 with a border of 2 leaves 196 for the flow.
    const QRect area = contentsRect().adjusted(bw, bw, -bw, -bw);
    const TFlowPlacement placement = FlowPlace(area, fFlowStyle, fAutoWrap, sizes);
    fAligning = true;
    for (size_t i = 0; i < controls.size(); ++i) {
        controls[i]->setGeometry(placement.places[i]);
        // Drawn at the next paint: a panel aligns on every resize, and a drawing measures and
        // shapes the caption again.
        auto *button = qobject_cast<TAeroButton *>(controls[i]);
        if (button && button->UseParent())
            button->Invalidate();
    }
    if (fAutoSizeHeight) {
        // Rows whose last one starts at y 30 and is 22 high give 54. The resize below must happen
        // while fAligning is set, or resizeEvent would align again.
        fAutoHeight = placement.y + placement.maxHeight + 2;
        if (height() != fAutoHeight) {
            updateGeometry();
            resize(width(), fAutoHeight);
        }
    }
    fAligning = false;
}

QSize TAeroPanel::sizeHint() const
{
    const QSize base = QWidget::sizeHint();
    return fAutoHeight >= 0 ? QSize(base.width(), fAutoHeight) : base;
}
