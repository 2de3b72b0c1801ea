#include "controls/taeroglass.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

TAeroGlass::TAeroGlass(QWidget *owner)
    : QObject(owner)
    , fForm(owner ? owner->window() : nullptr)
    , fSystemMove([](QWindow *window) { return window->startSystemMove(); })
{
    // Presses that no control of the form took arrive here too: Qt hands an ignored mouse event
    // on to the parent, through the parent's filters.
    if (fForm)
        fForm->installEventFilter(this);
}

TAeroGlass::~TAeroGlass()
{
    Reset();
}

QWidget *TAeroGlass::Form() const
{
    return fForm;
}

void TAeroGlass::SetMarginLeft(int value)
{
    fMarginLeft = std::max(value, 0);
}

void TAeroGlass::SetMarginTop(int value)
{
    fMarginTop = std::max(value, 0);
}

void TAeroGlass::SetMarginRight(int value)
{
    fMarginRight = std::max(value, 0);
}

void TAeroGlass::SetMarginBottom(int value)
{
    fMarginBottom = std::max(value, 0);
}

bool TAeroGlass::IsCursorOnGlass(const QPoint &point, const QSize &clientSize) const
{
    if (fDragGlass == TDragGlassMode::dgForm || fSheetOfGlass)
        return true;
    const int x = point.x();
    const int y = point.y();
    const int w = clientSize.width();
    const int h = clientSize.height();
    const bool acrossWidth = x >= 0 && x <= w;
    const bool acrossHeight = y >= 0 && y <= h;
    return (fMarginLeft > 0 && x >= 0 && x <= fMarginLeft && acrossHeight)
           || (fMarginTop > 0 && y >= 0 && y <= fMarginTop && acrossWidth)
           || (fMarginRight > 0 && x >= w - fMarginRight && x <= w && acrossHeight)
           || (fMarginBottom > 0 && y >= h - fMarginBottom && y <= h && acrossWidth);
}

void TAeroGlass::Reset()
{
    if (fForm)
        fForm->removeEventFilter(this);
    fForm = nullptr;
}

bool TAeroGlass::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != fForm || event->type() != QEvent::MouseButtonPress
        || fDragGlass == TDragGlassMode::dgNone)
        return false;
    const auto *press = static_cast<QMouseEvent *>(event);
    if (press->button() != Qt::LeftButton)
        return false;
    // A maximised or full-screen window stays where the window manager put it.
    constexpr Qt::WindowStates kPlaced
        = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;
    QWindow *window = fForm->windowHandle();
    if (!window || !fForm->isVisible() || (fForm->windowState() & kPlaced))
        return false;
    if (!IsCursorOnGlass(press->position().toPoint(), fForm->size()))
        return false;
    // Taken by the window manager, the press must not reach the form as well.
    return fSystemMove(window);
}
