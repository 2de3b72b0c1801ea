#pragma once

#include "grid/tcustomdrawgridex.h"
#include "grid/tsparselist.h"

#include <QStringList>

class TStringGridEx;

// One row or one column of a string grid seen as a string list. It holds no data: every read and
// write goes to the grid's cells. It never grows or shrinks.
class TStringGridStrings
{
public:
    // index > 0: row index - 1; index < 0: column ~index.
    TStringGridStrings(TStringGridEx *grid, int index);

    int Count() const;
    QString Get(int index) const;
    void Put(int index, const QString &s);
    qintptr GetObject(int index) const;
    void PutObject(int index, qintptr object);
    // Stores s (" " for an empty text) at the first empty index and answers it; -1 when full.
    int Add(const QString &s);
    void Assign(const TStringGridStrings &source);
    void Assign(const QStringList &source);
    void Clear();
    // Refused: a grid's rows and columns are not inserted through a view.
    void Insert(int index, const QString &s);
    void Delete(int index);
    // While a block lasts, cell repaints wait and the grid repaints once at its end.
    void BeginUpdate();
    void EndUpdate();
    QStringList ToStringList() const;

private:
    TStringGridEx *FGrid;
    int FIndex;
    int fUpdateCount = 0;
};

// The grid with a text and an object per cell, in sparse storage: a grid mostly empty costs
// memory only for the cells that hold something. Objects are pointer-sized integers, never owned.
// A negative index throws EListError; cells beyond the counts stay stored, unseen.
class TStringGridEx : public TCustomDrawGridEx
{
    Q_OBJECT

public:
    explicit TStringGridEx(QWidget *parent = nullptr);
    ~TStringGridEx() override;

    QString Cells(int ACol, int ARow) const;
    void SetCells(int ACol, int ARow, const QString &value);
    qintptr Objects(int ACol, int ARow) const;
    void SetObjects(int ACol, int ARow, qintptr value);
    // The views, made on first request and kept.
    TStringGridStrings &Rows(int index);
    TStringGridStrings &Cols(int index);
    void SetRows(int index, const QStringList &value) { Rows(index).Assign(value); }
    void SetCols(int index, const QStringList &value) { Cols(index).Assign(value); }
    // Many row (column) moves in one step: index first + i takes the row (column) that was at
    // order[i], a permutation of that range, with its cells, objects and extent; the current
    // cell and the anchor follow. One repaint and no OnRowMoved (OnColumnMoved).
    void PermuteRows(int first, const std::vector<int> &order);
    void PermuteColumns(int first, const std::vector<int> &order);

    // For tests: the row list of a row (null when never written) and the views made.
    const TStringSparseList *RowList(int ARow) const;
    int RowViewCount() const;
    int ColViewCount() const;

    QString GetAccessibleCellText(int ACol, int ARow) const override;

protected:
    friend class TStringGridStrings;

    void DrawCell(int ACol, int ARow, const QRect &ARect, TGridDrawState AState) override;
    QString GetEditText(int ACol, int ARow) override;
    void SetEditText(int ACol, int ARow, const QString &value) override;
    void ColumnMoved(int fromIndex, int toIndex) override;
    void RowMoved(int fromIndex, int toIndex) override;

    bool FUpdating = false;
    bool FNeedsUpdating = false;
    int FEditUpdate = 0;

private:
    TStringSparseList *ensureRow(int ARow);
    void cellChanged(int ACol, int ARow);
    void setUpdateState(bool updating);

    TSparseList FData;
    TSparseList FRows;
    TSparseList FCols;
};
