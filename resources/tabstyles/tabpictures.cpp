#include "tabpictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <functional>

namespace {

// The grey a tab body is drawn in: recolouring maps 124 onto the tab colour, lighter greys onto
// lighter shades of it.
constexpr int BodyTop = 150;
constexpr int BodyBottom = 124;
constexpr int BorderGrey = 70;

// One side of an Up tab (standing on the bottom edge, open downwards): the outline from its foot
// on the bottom edge (a moveTo) to the point where the flat top starts, in a picture of the left
// part's width w. The right side is its mirror image.
using SideFunction = std::function<void(QPainterPath &path, double w, double h)>;

struct TStyleShape
{
    QString suffix;
    int partWidth;
    int height;
    SideFunction side;
    bool border = true;
    bool shadow = false;
    bool bevel = false;
};

QImage newPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The whole tab: left part, a one-pixel centre and the right part side by side.
QImage drawUpTab(const TStyleShape &shape)
{
    const int w = shape.partWidth;
    const int h = shape.height;
    const int total = 2 * w + 1;
    QImage image = newPicture(total, h);

    QPainterPath left;
    shape.side(left, w, h);
    // The right side: the left one mirrored, walked back from the top to the bottom.
    const QPainterPath right = QTransform(-1, 0, 0, 1, total, 0).map(left).toReversed();
    QPainterPath outline = left;
    outline.connectPath(right);

    QPainterPath body = outline;
    body.closeSubpath();

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (shape.shadow) {
        for (int step = 3; step >= 1; --step) {
            painter.setPen(
                QPen(QColor(0, 0, 0, 28), 2 * step, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(outline);
        }
    }
    QLinearGradient shade(0, 0, 0, h);
    shade.setColorAt(0, QColor(BodyTop, BodyTop, BodyTop));
    shade.setColorAt(1, QColor(BodyBottom, BodyBottom, BodyBottom));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    painter.drawPath(body);
    if (shape.bevel) {
        // A light inner edge on the left and top, a dark one on the right.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(230, 230, 230), 1));
        painter.drawPath(QTransform::fromTranslate(1, 1).map(left));
        painter.drawLine(QPointF(w - 2, 1.5), QPointF(total - w + 2, 1.5));
        painter.setPen(QPen(QColor(96, 96, 96), 1));
        painter.drawPath(QTransform(-1, 0, 0, 1, total - 1, 1).map(left));
    }
    if (shape.border) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(BorderGrey, BorderGrey, BorderGrey), 1));
        painter.drawPath(QTransform::fromTranslate(0.5, 0.5).map(outline));
    }
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

void addParts(QMap<QString, QImage> &pictures, const TStyleShape &shape)
{
    const QImage up = drawUpTab(shape);
    const int w = shape.partWidth;
    const QImage upLeft = up.copy(0, 0, w, shape.height);
    const QImage upCenter = up.copy(w, 0, 1, shape.height);
    const QImage upRight = up.copy(w + 1, 0, w, shape.height);
    pictures.insert("TABPARTUPLEFT" + shape.suffix, upLeft);
    pictures.insert("TABPARTUPCENTER" + shape.suffix, upCenter);
    pictures.insert("TABPARTUPRIGHT" + shape.suffix, upRight);
    // Tabs hanging from a top edge are the standing ones upside down.
    pictures.insert("TABPARTLEFT" + shape.suffix, upLeft.mirrored(false, true));
    pictures.insert("TABPARTCENTER" + shape.suffix, upCenter.mirrored(false, true));
    pictures.insert("TABPARTRIGHT" + shape.suffix, upRight.mirrored(false, true));
}

// The sides, from the foot to the start of the flat top.
void slantSide(QPainterPath &path, double w, double h, double foot, double shoulder)
{
    path.moveTo(foot, h);
    path.lineTo(shoulder - 2, 2);
    path.quadTo(shoulder - 1, 0, shoulder + 1, 0);
    path.lineTo(w, 0);
}

void curvedSide(QPainterPath &path, double w, double h)
{
    // Flares out at the foot, rounds into the top.
    path.moveTo(0, h);
    path.cubicTo(4, h, 5, h - 3, 6, h - 7);
    path.lineTo(8, 5);
    path.cubicTo(9, 1, 11, 0, 14, 0);
    path.lineTo(w, 0);
}

void squareSide(QPainterPath &path, double w, double h)
{
    path.moveTo(1, h);
    path.lineTo(1, 2);
    path.quadTo(1, 0, 3, 0);
    path.lineTo(w, 0);
}

void roundCornerSide(QPainterPath &path, double w, double h)
{
    path.moveTo(3, h);
    path.lineTo(3, 7);
    path.arcTo(3, 0, 14, 14, 180, -90);
    path.lineTo(w, 0);
}

void roundEdgeSide(QPainterPath &path, double w, double h)
{
    path.moveTo(0, h);
    path.quadTo(4, h, 5, h - 4);
    path.lineTo(9, 5);
    path.quadTo(11, 0, 16, 0);
    path.lineTo(w, 0);
}

void waveSide(QPainterPath &path, double w, double h)
{
    path.moveTo(0, h);
    path.cubicTo(7, h, 5, 2, 13, 0);
    path.lineTo(w, 0);
}

QImage drawPlusGlyph(QImage image, QRectF box, int grey)
{
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(grey, grey, grey));
    const QPointF c = box.center();
    const double arm = std::min(box.width(), box.height()) / 2;
    painter.drawRect(QRectF(c.x() - arm, c.y() - 1, 2 * arm, 2).toRect());
    painter.drawRect(QRectF(c.x() - 1, c.y() - arm, 2, 2 * arm).toRect());
    painter.end();
    return image;
}

// A slanted button after the last tab, with a plus on it.
QImage drawUpPlus()
{
    QImage image = newPicture(36, 16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.moveTo(1.5, 15.5);
    body.lineTo(7.5, 1.5);
    body.lineTo(34.5, 1.5);
    body.lineTo(28.5, 15.5);
    body.closeSubpath();
    QLinearGradient shade(0, 0, 0, 16);
    shade.setColorAt(0, QColor(236, 236, 236));
    shade.setColorAt(1, QColor(200, 200, 200));
    painter.setBrush(shade);
    painter.setPen(QPen(QColor(120, 120, 120), 1));
    painter.drawPath(body);
    painter.end();
    return drawPlusGlyph(image, QRectF(12, 3, 12, 10), 70).convertToFormat(QImage::Format_ARGB32);
}

QImage drawUpPlusSquare()
{
    QImage image = newPicture(13, 20);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shade(0, 0, 0, 20);
    shade.setColorAt(0, QColor(236, 236, 236));
    shade.setColorAt(1, QColor(200, 200, 200));
    painter.setBrush(shade);
    painter.setPen(QPen(QColor(120, 120, 120), 1));
    painter.drawRoundedRect(QRectF(0.5, 2.5, 12, 17), 2, 2);
    painter.end();
    return drawPlusGlyph(image, QRectF(2, 6, 9, 9), 70).convertToFormat(QImage::Format_ARGB32);
}

// The round new-tab button, kept as a palette picture: strips draw it at its own size.
QImage drawNewTab()
{
    QImage image = newPicture(16, 16);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QColor(110, 110, 110));
    painter.setBrush(QColor(224, 224, 224));
    painter.drawEllipse(QRect(1, 1, 13, 13));
    painter.end();
    image = drawPlusGlyph(image, QRectF(4, 4, 8, 8), 60);
    QList<QRgb> palette{
        qRgba(0, 0, 0, 0), qRgb(110, 110, 110), qRgb(224, 224, 224), qRgb(60, 60, 60)};
    return image.convertToFormat(QImage::Format_ARGB32)
        .convertToFormat(QImage::Format_Indexed8, palette, Qt::ThresholdDither);
}

// Pins, 7 × 7: a filled head with its needle (pinned), or an open head (not pinned).
QImage drawPin(bool pinned)
{
    QImage image = newPicture(7, 7);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 60, 60), 1));
    painter.setBrush(pinned ? QBrush(QColor(60, 60, 60)) : QBrush(QColor(250, 250, 250)));
    if (pinned) {
        painter.drawEllipse(QRectF(1.5, 0.5, 4, 4));
        painter.drawLine(QPointF(3.5, 4.5), QPointF(3.5, 6.5));
    } else {
        painter.drawEllipse(QRectF(2.5, 1.5, 4, 4));
        painter.drawLine(QPointF(2.5, 4.5), QPointF(0.5, 6.5));
    }
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

QMap<QString, QImage> DrawTabPictures()
{
    const std::vector<TStyleShape> shapes{
        {"",
         25,
         21,
         [](QPainterPath &p, double w, double h) {
             slantSide(p, w, h, 2, 14);
         }},
        {"6", 20, 20, curvedSide},
        {"SQUARE", 12, 20, squareSide},
        {"SQUARE_LG", 12, 36, squareSide},
        {"RNDCOR", 20, 19, roundCornerSide},
        {"RNDEDG", 20, 19, roundEdgeSide},
        {"4",
         20,
         20,
         [](QPainterPath &p, double w, double h) {
             slantSide(p, w, h, 1, 16);
         }},
        {"6n", 20, 20, curvedSide, false},
        {"6Shadow", 20, 20, curvedSide, true, true},
        {"WAVE", 20, 20, waveSide},
        {"WAVENL", 20, 20, waveSide, false},
        {"OLD",
         20,
         20,
         [](QPainterPath &p, double w, double h) { slantSide(p, w, h, 3, 12); },
         true,
         false,
         true},
    };
    QMap<QString, QImage> pictures;
    for (const TStyleShape &shape : shapes)
        addParts(pictures, shape);
    pictures.insert("TABPARTUPPLUS", drawUpPlus());
    pictures.insert("TABPARTUPPLUSSQUARE", drawUpPlusSquare());
    pictures.insert("TABNEW", drawNewTab());
    pictures.insert("TABPIN", drawPin(true));
    pictures.insert("TABUNPIN", drawPin(false));
    return pictures;
}
