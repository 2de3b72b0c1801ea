// The grid base in its three drawing styles, each with a selection and a hot or pressed header,
// once right to left, and an editable string grid.
#include "gallery.h"

#include "grid/tdrawgridex.h"
#include "grid/tstringgridex.h"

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
    page->setFixedSize(640, 570);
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
    auto *strings = new TStringGridEx(page);
    strings->setGeometry(0, 396, 634, 170);
    strings->SetColCount(6);
    strings->SetRowCount(40);
    strings->SetDefaultRowHeight(20);
    strings->SetOptions(strings->Options() | goEditing | goTabs | goColSizing | goRowSizing
                        | goColMoving | goRowMoving);
    const QStringList headers{QString(),
                              QStringLiteral("Name"),
                              QStringLiteral("Size"),
                              QStringLiteral("Kind"),
                              QStringLiteral("Owner"),
                              QStringLiteral("Note")};
    strings->SetRows(0, headers);
    for (int row = 1; row < 40; ++row) {
        strings->SetCells(0, row, QString::number(row));
        strings->SetCells(1, row, QStringLiteral("file%1.txt").arg(row));
        strings->SetCells(2, row, QString::number(row * 1024));
        strings->SetCells(3, row, QStringLiteral("Text"));
    }
    caption(page, 0, 380, QStringLiteral("string grid: editable, sizing, moving"));
    return page;
}

} // namespace

GALLERY_PAGE(80, "grid", makeGridPage);
