#include "foundation/ui/screencursors.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSvgRenderer>

#include <functional>

namespace {

QHash<int, QCursor> &cursors()
{
    static QHash<int, QCursor> registered;
    static const bool clearedAtEnd = [] {
        // Cursor pictures must go while the window system is still there.
        qAddPostRoutine([] { cursors().clear(); });
        return true;
    }();
    Q_UNUSED(clearedAtEnd);
    return registered;
}

// Cursors registered by picture and not drawn yet: drawing one costs a millisecond and more at
// start (the SVG parsed and painted), while a cursor is first asked for when a tool that shows it
// opens.
QHash<int, std::function<QCursor()>> &undrawnCursors()
{
    static QHash<int, std::function<QCursor()>> undrawn;
    return undrawn;
}

// A cursor drawn from its 32-pixel picture at the screen's pixel density; hotSpot is in the
// picture's own pixels.
QCursor cursorFromPicture(const QString &path, const QPoint &hotSpot)
{
    QSvgRenderer picture(path);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    const int side = qRound(32 * ratio);
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    if (picture.isValid()) {
        QPainter painter(&pixmap);
        picture.render(&painter);
    }
    pixmap.setDevicePixelRatio(ratio);
    return QCursor(pixmap, hotSpot.x(), hotSpot.y());
}

} // namespace

void InitScreenCursors()
{
    cursors().remove(crColorPick);
    undrawnCursors().insert(crColorPick, [] {
        return cursorFromPicture(QStringLiteral(":/zelvo/cursors/COLORPICK.svg"), {2, 29});
    });
}

QCursor ScreenCursor(int number)
{
    if (const auto undrawn = undrawnCursors().constFind(number);
        undrawn != undrawnCursors().constEnd()) {
        const std::function<QCursor()> draw = *undrawn;
        undrawnCursors().erase(undrawn);
        cursors().insert(number, draw());
    }
    return cursors().value(number, QCursor(Qt::ArrowCursor));
}

void SetScreenCursor(int number, const QCursor &cursor)
{
    undrawnCursors().remove(number);
    cursors().insert(number, cursor);
}
