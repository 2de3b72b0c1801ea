/*
 * Draws the grids' check boxes and branch signs with the application's current style and keeps
 * them as one shared set. GridPicture loads the set on first demand and hands out references into
 * it, which hold only until the set is loaded again or freed. Without a widget application nothing
 * is loaded and an empty pixmap is returned.
 */
#include "grid/gridpictures.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <array>
#include <memory>

namespace {

// Null means not loaded. Pixmaps need the GUI application, so the set should be freed while that
// still exists.
std::unique_ptr<std::array<QPixmap, 6>> gPictures;

QPixmap blank(int side, qreal ratio)
{
    // The size is in device pixels: side 16 at ratio 2 makes 32 by 32, while painting still uses 0
    // to 16.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap checkPicture(bool checked, bool enabled, qreal ratio)
{
    QPixmap pixmap = blank(GridCheckSize, ratio);
    QPainter painter(&pixmap);
    QStyleOptionButton option;
    option.palette = QApplication::palette();
    if (!enabled)
        option.palette.setCurrentColorGroup(QPalette::Disabled);
    option.rect = QRect(0, 0, GridCheckSize, GridCheckSize);
    option.state = checked ? QStyle::State_On : QStyle::State_Off;
    if (enabled)
        option.state |= QStyle::State_Enabled;
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
    return pixmap;
}

QPixmap branchPicture(bool open, qreal ratio)
{
    QPixmap pixmap = blank(GridGlyphSize, ratio);
    QPainter painter(&pixmap);
    QStyleOption option;
    option.palette = QApplication::palette();
    option.rect = QRect(0, 0, GridGlyphSize, GridGlyphSize);
    // State_Children asks the style for the expand sign; without it a branch has none.
    option.state = QStyle::State_Enabled | QStyle::State_Children;
    if (open)
        option.state |= QStyle::State_Open;
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorBranch, &option, &painter);
    return pixmap;
}

} // namespace

void LoadGridPictures()
{
    // The desktop style needs the widget application; without one the first grid makes them.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    const qreal ratio = qApp->devicePixelRatio();
    // Filled aside and moved in at the end, so an older set is replaced as a whole.
    auto pictures = std::make_unique<std::array<QPixmap, 6>>();
    (*pictures)[size_t(TGridPicture::CheckTrue)] = checkPicture(true, true, ratio);
    (*pictures)[size_t(TGridPicture::CheckFalse)] = checkPicture(false, true, ratio);
    (*pictures)[size_t(TGridPicture::CheckTrueDisabled)] = checkPicture(true, false, ratio);
    (*pictures)[size_t(TGridPicture::CheckFalseDisabled)] = checkPicture(false, false, ratio);
    (*pictures)[size_t(TGridPicture::Expand)] = branchPicture(false, ratio);
    (*pictures)[size_t(TGridPicture::Collapse)] = branchPicture(true, ratio);
    gPictures = std::move(pictures);
}

void FreeGridPictures()
{
    gPictures.reset();
}

bool GridPicturesLoaded()
{
    return gPictures != nullptr;
}

const QPixmap &GridPicture(TGridPicture picture)
{
    if (!gPictures)
        LoadGridPictures();
    if (!gPictures) {
        // Static, so the returned reference stays valid; the next call tries to load again.
        static const QPixmap none;
        return none;
    }
    return (*gPictures)[size_t(picture)];
}
