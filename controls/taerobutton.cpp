/*
 * Keeps a widget's look, state and off-screen picture in step with its setters, the mouse and a
 * drop-down menu. Setters store into fLook, and several of them mark the picture as out of date;
 * DoDraw then renders fLook and the state into fDoubleBuffer, and paintEvent copies that buffer,
 * drawing first only when it is marked. Hover, menu closing and enabling mark and schedule a
 * paint, while press and release go through FullRefresh and show at once. A left release inside
 * the button ends in the click signals.
 */
#include "controls/taerobutton.h"

#include "controls/taeropanel.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

TAeroButton::TAeroButton(QWidget *parent)
    : QWidget(parent)
{
    // Qt no longer clears the widget before a paint, so the copied picture has to cover all of it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TAeroButton::~TAeroButton() = default;

void TAeroButton::SetCaption(const QString &value)
{
    fLook.caption = value;
    fitToCaption();
    markForUpdate();
    update();
}

void TAeroButton::SetImages(const TImageList *value)
{
    fLook.images = value;
    fitToCaption();
}

void TAeroButton::SetImageIndex(int value)
{
    fLook.imageIndex = value;
    fitToCaption();
}

void TAeroButton::SetStyle(TAeroButtonStyle value)
{
    fLook.style = value;
    markForUpdate();
}

void TAeroButton::SetAeroStyle(TAeroStyle value)
{
    fLook.aeroStyle = value;
    markForUpdate();
}

void TAeroButton::SetAeroDirection(TAeroDirection value)
{
    fLook.aeroDirection = value;
    markForUpdate();
}

void TAeroButton::SetColor(TColor value)
{
    fLook.color = value;
    markForUpdate();
}

void TAeroButton::SetDown(bool value)
{
    fDown = value;
    fState = value ? bsPressed : bsNormal;
}

void TAeroButton::SetDrawEdges(bool value)
{
    fLook.drawEdges = value;
    markForUpdate();
}

void TAeroButton::SetHasSubFolderArrow(bool value)
{
    fLook.hasSubFolderArrow = value;
    markForUpdate();
}

void TAeroButton::SetDropDownMenu(QMenu *menu)
{
    // Dropping the old connections first keeps a replaced menu from calling menuClosed, and leaves
    // a single connection when the same menu is set again.
    if (fDropDownMenu)
        disconnect(fDropDownMenu, nullptr, this, nullptr);
    fDropDownMenu = menu;
    fLook.hasDropDownMenu = menu != nullptr;
    if (menu)
        connect(menu, &QMenu::aboutToHide, this, &TAeroButton::menuClosed);
    markForUpdate();
}

void TAeroButton::SetAutoSize(bool value)
{
    fAutoSize = value;
    // Setting the caption to itself runs the fit, the mark and the repaint in one go. Switching
    // AutoSize off keeps the current size, because fitToCaption then returns early.
    SetCaption(fLook.caption);
}

void TAeroButton::fitToCaption()
{
    if (!fAutoSize)
        return;
    fLook.font = font();
    const QSize wanted = AeroButtonAutoSize(fLook);
    if (wanted != size())
        resize(wanted);
    updateGeometry();
}

TAeroPanel *TAeroButton::ParentPanel() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *panel = qobject_cast<TAeroPanel *>(w))
            return panel;
    }
    return nullptr;
}

void TAeroButton::DoDraw()
{
    fRequiresUpdate = false;
    fLook.font = font();
    // The resolved state is stored back, so State() reports what was last drawn.
    fState = AeroButtonDrawState(fState, isEnabled(), fDown);
    TAeroButtonParent parent;
    if (fUseParent) {
        if (TAeroPanel *panel = ParentPanel()) {
            parent.picture = &panel->DoubleBuffer();
            // mapTo needs an ancestor of this widget, which ParentPanel guarantees by walking up
            // the parents.
            parent.offset = mapTo(panel, QPoint(0, 0));
        }
    }
    DrawAeroButton(fDoubleBuffer, size(), fLook, fState, parent, [this](QPainter &canvas) {
        return BeforeDrawContent(canvas);
    });
}

bool TAeroButton::BeforeDrawContent(QPainter &)
{
    return true;
}

void TAeroButton::FullRefresh()
{
    DoDraw();
    repaint();
}

QSize TAeroButton::GetDesiredSize() const
{
    TAeroButtonLook look = fLook;
    look.font = font();
    return AeroButtonDesiredSize(look);
}

QSize TAeroButton::sizeHint() const
{
    // Works on a copy of the look with the current font, since fLook.font is only refreshed by
    // fitToCaption and DoDraw.
    if (fAutoSize) {
        TAeroButtonLook look = fLook;
        look.font = font();
        return AeroButtonAutoSize(look);
    }
    const QSize desired = GetDesiredSize();
    return desired.isValid() ? desired : QWidget::sizeHint();
}

void TAeroButton::paintEvent(QPaintEvent *)
{
    if (fRequiresUpdate)
        DoDraw();
    QPainter painter(this);
    painter.drawImage(0, 0, fDoubleBuffer);
}

void TAeroButton::enterEvent(QEnterEvent *event)
{
    if (isEnabled()) {
        fState = bsHot;
        markForUpdate();
        update();
    }
    QWidget::enterEvent(event);
}

void TAeroButton::leaveEvent(QEvent *event)
{
    if (isEnabled()) {
        fState = bsNormal;
        markForUpdate();
        update();
    }
    QWidget::leaveEvent(event);
}

void TAeroButton::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    fState = bsPressed;
    // Repaints before the menu opens, so the pressed look is already on screen.
    FullRefresh();
    if (event->button() == Qt::LeftButton && fLook.style == bsButton && fDropDownMenu)
        showDropDownMenu();
}

void TAeroButton::showDropDownMenu()
{
    const QRect onScreen(mapToGlobal(QPoint(0, 0)), size());
    // The first row under the button: at y 700 with height 24 this is 724, whereas QRect::bottom()
    // would give 723.
    const QPoint below(onScreen.x(), onScreen.y() + onScreen.height());
    const QScreen *monitor = QGuiApplication::screenAt(below);
    // No screen contains the point when the button touches the lower edge of the lowest one; the
    // button's own screen serves then.
    if (!monitor)
        monitor = screen();
    const TDropDownPlacement placement = DropDownMenuPlacement(onScreen, monitor->geometry());
    // Handlers of the menu's actions learn which button opened it.
    fDropDownMenu->setProperty("PopupComponent", QVariant::fromValue<QObject *>(this));
    QPoint at = placement.point;
    // popup takes the menu's top left corner, so opening above means going up by the menu's
    // height.
    if (placement.above)
        at.ry() -= fDropDownMenu->sizeHint().height();
    fDropDownMenu->popup(at);
}

void TAeroButton::menuClosed()
{
    // The release that ended the menu may not have reached the button, so the pointer's position
    // decides the state.
    fState = underMouse() ? bsHot : bsNormal;
    markForUpdate();
    update();
}

void TAeroButton::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const bool inside = rect().contains(at);
    // Released outside, the press is cancelled rather than clicked.
    fState = inside ? bsHot : bsNormal;
    // Drawn before the signals, as nothing of the button may be touched once a handler has deleted
    // it.
    FullRefresh();
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !inside)
        return;
    // A handler may delete the button.
    QPointer<TAeroButton> alive(this);
    Q_EMIT OnClick(this);
    // alive is tested first, so fLook is not read from a deleted button.
    if (!alive || fLook.style != bsButton)
        return;
    // The arrow zone is the last 16 pixels: on a button 100 wide, a release at x 84 to 99 gives
    // OnClick alone.
    if (fLook.hasSubFolderArrow && at.x() >= width() - 16)
        return;
    Q_EMIT OnButtonClick(this);
}

void TAeroButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // DoDraw reads isEnabled() itself, so a mark is enough to change the state shown.
        markForUpdate();
        update();
    }
    QWidget::changeEvent(event);
}
