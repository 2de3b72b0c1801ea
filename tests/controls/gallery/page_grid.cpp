// The grid base in its three drawing styles, each with a selection and a hot or pressed header,
// and once right to left.
#include "gallery.h"

#include "grid/tdrawgridex.h"

#include <QLabel>
#include <QPainter>

namespace {

TDrawGridEx *sampleGrid(QWidget *parent, const QRect &geometry, TGridDrawingStyle style)
{
    auto *grid = new TDrawGridEx(parent);
    grid->setGeometry(geometry);
    grid->SetColCount(6);
    grid->SetRowCount(12);
    grid->SetDefaultColWidth(58);
    grid->SetDefaultRowHeight(20);
    grid->SetDrawingStyle(style);
    grid->SetOptions(grid->Options() | goFixedHotTrack);
    grid->SetOnDrawCell(
        [](TCustomDrawGridEx *sender, int col, int row, const QRect &rect, TGridDrawState) {
            QString text;
            if (row == 0 && col > 0)
                text = QStringLiteral("Col %1").arg(col);
            else if (col == 0 && row > 0)
                text = QString::number(row);
            else if (col > 0)
                text = QStringLiteral("%1.%2").arg(row).arg(col);
            sender->Canvas()->drawText(
                rect.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
        });
    // Set as a whole: moving the current cell would scroll it into the view before the grid has
    // its size.
    grid->SetSelection({1, 2, 3, 4});
    return grid;
}

QLabel *caption(QWidget *parent, int x, int y, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(x, y, 300, 14);
    return label;
}

QWidget *makeGridPage()
{
    auto *page = new QWidget;
    page->setFixedSize(640, 380);
    auto *classic = sampleGrid(page, QRect(0, 16, 310, 170), gdsClassic);
    classic->Core().SetHotTrackCell({{2, 0}, true, Qt::LeftButton});
    caption(page, 0, 0, QStringLiteral("classic: column 2 pressed"));
    auto *themed = sampleGrid(page, QRect(324, 16, 310, 170), gdsThemed);
    themed->Core().SetHotTrackCell({{1, 0}, false, Qt::NoButton});
    caption(page, 324, 0, QStringLiteral("themed: column 1 hot"));
    auto *gradient = sampleGrid(page, QRect(0, 206, 310, 170), gdsGradient);
    gradient->Core().SetHotTrackCell({{3, 0}, true, Qt::LeftButton});
    caption(page, 0, 190, QStringLiteral("gradient: column 3 pressed"));
    auto *mirrored = sampleGrid(page, QRect(324, 206, 310, 170), gdsGradient);
    mirrored->setLayoutDirection(Qt::RightToLeft);
    mirrored->SetOptions(mirrored->Options() | goRowSelect);
    mirrored->Core().SetHotTrackCell({{1, 0}, false, Qt::NoButton});
    mirrored->setFocus();
    caption(page, 324, 190, QStringLiteral("right to left, row select, focused"));
    return page;
}

} // namespace

GALLERY_PAGE(80, "grid", makeGridPage);
