#pragma once

#include <QToolButton>

class TFloatGrid;

// The data grid's one flat speed button, placed by the grid over the button cell under the
// pointer. It paints the cell's own face under its caption, so that a cell keeps its look while
// the button lies over it, and a raised or sunken edge as a flat button does when hot.
class TGridButton : public QToolButton
{
    Q_OBJECT

public:
    TGridButton(TFloatGrid *grid, QWidget *parent);

    // The cell it serves; -1, -1 when none.
    int Col() const { return fCol; }
    int Row() const { return fRow; }
    void SetCell(int ACol, int ARow);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TFloatGrid *fGrid;
    int fCol = -1;
    int fRow = -1;
};
