/*
 * Resizes widgets from the design density to the screen's by passing each coordinate through
 * ScaleForDpi. The form and control entry points share one recursive walk, while the bounds
 * function handles a single control without its children. Nothing records that a widget was
 * scaled, so scaling it twice compounds the factor.
 */
#include "foundation/ui/dpiwidgets.h"

#include "foundation/dpiscaling.h"

#include <QLabel>
#include <QLayout>
#include <QWidget>

namespace {

void scaleBy(QWidget *widget)
{
    const QRect r = widget->geometry();
    widget->setGeometry(
        ScaleForDpi(r.x()), ScaleForDpi(r.y()), ScaleForDpi(r.width()), ScaleForDpi(r.height()));
    QFont font = widget->font();
    // Only a font sized in pixels needs scaling: a point size is independent of the device in Qt,
    // and such a font reports -1 as its pixel size.
    if (font.pointSizeF() <= 0 && font.pixelSize() > 0) {
        font.setPixelSize(ScaleForDpi(font.pixelSize()));
        widget->setFont(font);
    }
    for (QObject *child : widget->children()) {
        // A child that is a window has its own place on the screen, not one relative to this
        // widget.
        if (auto *w = qobject_cast<QWidget *>(child); w && !w->isWindow())
            scaleBy(w);
    }
}

} // namespace

void ScaleControlBoundsForDpi(QWidget *control, bool withPosition)
{
    if (!control)
        return;
    const QRect r = control->geometry();
    QRect bounds = r;
    if (qobject_cast<QLabel *>(control)) {
        if (!withPosition)
            return;
        bounds.moveTo(ScaleForDpi(r.x()), ScaleForDpi(r.y()));
    } else if (withPosition) {
        bounds = QRect(ScaleForDpi(r.x()),
                       ScaleForDpi(r.y()),
                       ScaleForDpi(r.width()),
                       ScaleForDpi(r.height()));
    } else {
        bounds.setSize(QSize(ScaleForDpi(r.width()), ScaleForDpi(r.height())));
    }
    control->setGeometry(bounds);
}

void ScaleFormForDpi(QWidget *form)
{
    if (!form || form->layout() || ScreenDpi == DesignDpi)
        return;
    scaleBy(form);
}

void ScaleControlForDpi(QWidget *control)
{
    if (!control || ScreenDpi == DesignDpi)
        return;
    scaleBy(control);
}
