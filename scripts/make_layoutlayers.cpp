// Draws the layers of the layout page's picture: a schematic main window, 438 x 339, one
// transparent PNG per feature, each feature where the page's click areas lie. Run it to draw them
// again; the PNGs are committed.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdio>
#include <functional>

namespace {

// Paints equally sized transparent images, so that a shape drawn at given coordinates in one layer
// lines up with the shapes of the others when they are stacked. For each layer main passes a file
// name and a drawing lambda to save, which sets up the image and painter, runs the lambda and
// writes the file. Layers share only the constants here and no painter state, so their order does
// not matter.
constexpr int kWidth = 438;
constexpr int kHeight = 339;

const QColor kFrame(90, 110, 140);
const QColor kPanel(255, 255, 255);
const QColor kLine(200, 208, 220);
const QColor kAccent(60, 130, 210);

bool save(const char *name, const std::function<void(QPainter &)> &draw)
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels; without this fill the unpainted parts would not be
    // transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    // Painting has to be finished before the image is written below.
    painter.end();
    const QString file
        = QStringLiteral(ZELVO_LAYOUTLAYERS_DIR "/") + QLatin1String(name) + QStringLiteral(".png");
    if (!image.save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    return true;
}

void tab(QPainter &painter, const QRect &rect, const QColor &color, bool active)
{
    QPainterPath path;
    // Leaves a 4 pixel gap between neighbours and lets the shape hang below its cell: a cell at
    // 37, 17 of 60 x 25 becomes 39, 20 of 56 x 26.
    path.addRoundedRect(QRectF(rect).adjusted(2, 3, -2, 4), 5, 5);
    painter.setPen(QPen(kFrame, 1));
    painter.setBrush(active ? color : color.lighter(140));
    painter.drawPath(path);
}

void tabRow(QPainter &painter, int left, int top, const QColor &color)
{
    tab(painter, QRect(left, top, 60, 25), color, true);
    tab(painter, QRect(left + 60, top, 60, 25), color, false);
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    bool ok = true;
    // "&=" does not short-circuit, so the remaining layers are still drawn after one fails, and
    // the exit code reports the failure.
    ok &= save("LAYOUT_BACKGRND", [](QPainter &p) {
        p.setPen(QPen(kFrame, 2));
        p.setBrush(QColor(236, 240, 246));
        p.drawRoundedRect(QRectF(4, 4, kWidth - 8, kHeight - 8), 6, 6);
        // The two panels' lists.
        for (const QRect &panel : {QRect(22, 114, 196, 164), QRect(232, 114, 196, 164)}) {
            p.setPen(QPen(kLine, 1));
            p.setBrush(kPanel);
            p.drawRect(panel);
            // QRect::bottom() is top + height - 1, here 277, so y runs from 126 to 266 and gives
            // 11 lines.
            for (int y = panel.top() + 12; y < panel.bottom() - 4; y += 14)
                p.drawLine(panel.left() + 8, y, panel.right() - 8, y);
        }
        // Path bars.
        p.setBrush(QColor(250, 250, 252));
        // The outline still uses the kLine pen set in the loop above.
        p.drawRect(QRect(22, 68, 196, 16));
        p.drawRect(QRect(232, 68, 196, 16));
    });
    ok &= save("LAYOUT_STATETAB", [](QPainter &p) { tabRow(p, 37, 17, QColor(150, 190, 240)); });
    ok &= save("LAYOUT_FOLDERTAB", [](QPainter &p) {
        tabRow(p, 45, 89, QColor(250, 215, 120));
        tabRow(p, 237, 89, QColor(250, 215, 120));
    });
    ok &= save("LAYOUT_PROJTAB", [](QPainter &p) {
        tabRow(p, 44, 278, QColor(160, 220, 160));
        tabRow(p, 237, 278, QColor(160, 220, 160));
    });
    ok &= save("LAYOUT_PROJCOL", [](QPainter &p) {
        p.setPen(QPen(kFrame, 1));
        p.setBrush(QColor(220, 240, 220));
        p.drawRoundedRect(QRectF(28, 122, 181, 71), 4, 4);
        p.setPen(QPen(QColor(90, 140, 90), 2));
        for (int i = 0; i < 3; ++i)
            p.drawLine(40, 138 + 18 * i, 150, 138 + 18 * i);
    });
    ok &= save("LAYOUT_DRAGFILE", [](QPainter &p) {
        p.setPen(QPen(kFrame, 1));
        for (int i = 0; i < 4; ++i) {
            // The factors 110, 130, 150 and 170 make each box paler than the one to its left.
            p.setBrush(kAccent.lighter(110 + 20 * i));
            p.drawRoundedRect(QRectF(230 + 29 * i, 170, 26, 32), 4, 4);
        }
    });
    ok &= save("LAYOUT_PNLTOOLS", [](QPainter &p) {
        p.setPen(QPen(kFrame, 1));
        p.setBrush(QColor(245, 225, 200));
        p.drawRoundedRect(QRectF(28, 211, 181, 59), 4, 4);
        p.setBrush(QColor(230, 160, 90));
        for (int i = 0; i < 4; ++i)
            p.drawRoundedRect(QRectF(36 + 43 * i, 226, 34, 28), 3, 3);
    });
    ok &= save("LAYOUT_TOOLBAR", [](QPainter &p) {
        p.setPen(QPen(kFrame, 1));
        p.setBrush(QColor(210, 220, 235));
        p.drawRect(QRect(8, 46, kWidth - 16, 18));
        p.setBrush(kAccent);
        // Nine buttons, at x = 14, 36 and so on up to 190.
        for (int x = 14; x < 200; x += 22)
            p.drawRoundedRect(QRectF(x, 49, 14, 12), 2, 2);
    });
    return ok ? 0 : 1;
}
