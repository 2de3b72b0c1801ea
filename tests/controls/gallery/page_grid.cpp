// The grid base in its three drawing styles, each with a selection and a hot or pressed header,
// once right to left, an editable string grid, and a data grid with every kind of cell, a
// collapsed group, a selection and bold changed rows.
#include "gallery.h"

#include "controls/aeropaint.h"
#include "grid/tdrawgridex.h"
#include "grid/tfloatgrid.h"
#include "grid/tstringgridex.h"

#include <QLabel>
#include <QPainter>

namespace {

// Builds one page of grids at fixed places and gives each its state by code, so that pressed and
// hot headers show without a pointer. makeGridPage takes four grids from sampleGrid and then
// changes each one: a header state through Core(), for the last one also its direction and
// options. It fills a string grid in place and leaves the data grid to dataGrid. Each widget is
// created with the page or the given parent as its parent. The last line registers makeGridPage
// with the gallery.
TDrawGridEx *sampleGrid(QWidget *parent, const QRect &geometry, TGridDrawingStyle style)
{
    auto *grid = new TDrawGridEx(parent);
    grid->setGeometry(geometry);
    grid->SetColCount(6);
    grid->SetRowCount(12);
    grid->SetDefaultColWidth(58);
    grid->SetDefaultRowHeight(20);
    grid->SetDrawingStyle(style);
    // Adds to the options the grid already has; a plain assignment would drop its defaults.
    grid->SetOptions(grid->Options() | goFixedHotTrack);
    grid->SetOnDrawCell(
        [](TCustomDrawGridEx *sender, int col, int row, const QRect &rect, TGridDrawState) {
            // The text is worked out from the cell's place at each call: column 2 of row 3 reads
            // "3.2", row first. The corner matches no branch and stays empty.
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

// The box is 14 pixels high, to fit the 16 pixels left above each grid, and 300 wide, to end
// before the second column of grids at x = 324.
QLabel *caption(QWidget *parent, int x, int y, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(x, y, 300, 14);
    return label;
}

// One data row of every kind, then two groups, the second collapsed.
TFloatGrid *dataGrid(QWidget *parent, const QRect &geometry)
{
    auto *grid = new TFloatGrid(parent);
    grid->setGeometry(geometry);
    // One format per column, in column order. The list also sets the column count, so a new entry
    // needs a header at the same place below, and the widths and cells set by column number after
    // it must move along.
    const QStringList formats{QStringLiteral("$"),
                              QStringLiteral("0.00"),
                              QStringLiteral("i"),
                              QStringLiteral("$"),
                              QStringLiteral("b"),
                              QStringLiteral("[red,green,blue]"),
                              QStringLiteral("&dd-mm-yyyy hh:nn"),
                              QStringLiteral("c"),
                              QStringLiteral("pGo"),
                              QStringLiteral("*"),
                              QStringLiteral("r$"),
                              QStringLiteral("0%"),
                              QStringLiteral("#0.0"),
                              QStringLiteral("f"),
                              QStringLiteral("\"Fixed text\"")};
    grid->SetColCount(int(formats.size()));
    grid->SetRowCount(11);
    grid->SetDefaultColWidth(60);
    grid->SetColWidths(0, 70);
    grid->SetColWidths(6, 120);
    grid->SetColWidths(13, 70);
    grid->SetFormats(formats);
    grid->SetFormatType(ftColumn);
    grid->SetRowHeights(0, 34);
    grid->SetColumnHeaders({QString(),
                            QStringLiteral("Flow [m3/h]"),
                            QStringLiteral("Count"),
                            QStringLiteral("Text"),
                            QStringLiteral("Check"),
                            QStringLiteral("List"),
                            QStringLiteral("Date"),
                            QStringLiteral("Colour"),
                            QStringLiteral("Button"),
                            QStringLiteral("Secret"),
                            QStringLiteral("Read-only"),
                            QStringLiteral("Share [%]"),
                            QStringLiteral("Button"),
                            QStringLiteral("Row name"),
                            QStringLiteral("Fixed")});
    // Rows 4 and 8 head their groups: the whole row is a header band.
    grid->SetOnGetCellFormat(
        [](TFloatGrid *, int, int row, QString &format, const TComboItems *&, bool &) {
            // The row alone decides, so the band replaces the format of every column in rows 4 and
            // 8. For other rows the format stays as it was passed in.
            if (row == 4 || row == 8)
                format = QStringLiteral("h");
        });
    // Each entry is a colour number in decimal, a comma and a name, which is the whole text a cell
    // of column 7 receives.
    const QStringList colours{QString::number(RGBColor(255, 200, 200)) + QStringLiteral(",Rose"),
                              QString::number(RGBColor(200, 255, 200)) + QStringLiteral(",Mint"),
                              QString::number(RGBColor(200, 200, 255)) + QStringLiteral(",Sky")};
    for (int row = 1; row < 11; ++row) {
        // The two group rows get no data cells; their only text is set after the loop.
        if (row == 4 || row == 8)
            continue;
        grid->SetCells(0, row, QStringLiteral("Row %1").arg(row));
        grid->SetCells(1, row, QString::number(row * 12.5));
        grid->SetCells(2, row, QString::number(row * 7));
        grid->SetCells(3, row, QStringLiteral("note %1").arg(row));
        grid->SetCells(4, row, QString::number(row % 2));
        // The remainder stays within 0 to 2, matching the three names in the column's format: row
        // 3 gives 0, row 5 gives 2.
        grid->SetCells(5, row, QString::number(row % 3));
        grid->SetCells(6, row, QString::number(45000 + row + row / 8.0));
        // The remainder keeps the index inside the three colours: row 1 takes Mint, row 2 Sky and
        // row 3 Rose.
        grid->SetCells(7, row, colours.at(row % 3));
        // Rows 3, 6 and 9 get an empty text here, so the column holds both cases.
        grid->SetCells(8, row, row % 3 == 0 ? QString() : QStringLiteral("1"));
        grid->SetCells(9, row, QStringLiteral("secret"));
        grid->SetCells(10, row, QStringLiteral("kept"));
        // Runs from -5 in row 1 to 130 in row 10, so the column has shares below zero and above a
        // hundred.
        grid->SetCells(11, row, QString::number(row * 15 - 20));
        grid->SetCells(12, row, QString::number(row / 4.0));
    }
    grid->SetCells(0, 4, QStringLiteral("Pumps"));
    grid->SetCells(0, 8, QStringLiteral("Valves"));
    // Rows 9 and 10 are all the rows below the header in row 8; their height of -1 is what
    // collapses "Valves". A row added to that group needs the same.
    grid->SetRowHeights(9, -1);
    grid->SetRowHeights(10, -1);
    grid->SetMakeChangedBold(true);
    // The first arguments, 2 and 6, are the rows that the caption in makeGridPage calls bold;
    // change both together.
    grid->SetBoolList(2, 1, true);
    grid->SetBoolList(6, 5, true);
    grid->SetRowColor(5, RGBColor(255, 250, 220));
    grid->SetSelection({1, 5, 4, 6});
    return grid;
}

QWidget *makeGridPage()
{
    auto *page = new QWidget;
    // The data grid ends at 590 + 226 = 816, which leaves 4 pixels below it. All places are
    // absolute, so a taller grid means moving everything under it.
    page->setFixedSize(1040, 570 + 250);
    auto *classic = sampleGrid(page, QRect(0, 16, 310, 170), gdsClassic);
    // The cell is given as column, then row: column 2 of header row 0, held down with the left
    // button. The hot headers below pass false and no button instead.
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
    // Forty rows of 20 pixels need 800, far more than the 170 the grid has, so most rows lie
    // outside the view.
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
    // Starts below the header row and fills columns 0 to 3; "Owner" and "Note" stay empty.
    for (int row = 1; row < 40; ++row) {
        strings->SetCells(0, row, QString::number(row));
        strings->SetCells(1, row, QStringLiteral("file%1.txt").arg(row));
        strings->SetCells(2, row, QString::number(row * 1024));
        strings->SetCells(3, row, QStringLiteral("Text"));
    }
    caption(page, 0, 380, QStringLiteral("string grid: editable, sizing, moving"));
    dataGrid(page, QRect(0, 590, 1036, 226));
    caption(page, 0, 574, QStringLiteral("data grid: bold rows 2 and 6, Valves collapsed"));
    return page;
}

} // namespace

GALLERY_PAGE(80, "grid", makeGridPage);
