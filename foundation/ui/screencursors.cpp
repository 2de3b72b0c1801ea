#include "foundation/ui/screencursors.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSvgRenderer>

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
    SetScreenCursor(crColorPick,
                    cursorFromPicture(QStringLiteral(":/zelvo/cursors/COLORPICK.svg"), {2, 29}));
}

QCursor ScreenCursor(int number)
{
    return cursors().value(number, QCursor(Qt::ArrowCursor));
}

void SetScreenCursor(int number, const QCursor &cursor)
{
    cursors().insert(number, cursor);
}
