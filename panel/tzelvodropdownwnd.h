#pragma once

#include "panel/tzelvodropdownwindow.h"

class QScrollBar;
class TZelvoBrowseButton;
class TZelvoClientBrowse;
class TZelvoCustomBrowse;

// The drop-down list of a bar: a column of entry buttons (the client browse, which owns them)
// that scrolls under a window of at most DropDownCount rows, with a scroll bar shown only when
// the column is higher than the window. A list whose listing did not answer in time shows greyed
// and empty. Made hidden by its bar on first use; rolled up, its entries are freed and the bar
// forgets its open button. Main thread only.
class TZelvoDropDownWnd : public TZelvoDropDownWindow
{
    Q_OBJECT

public:
    // How a scroll request moves the column: one row, 8 rows, the top, the last rows, or to a
    // position (the column's top becomes -position).
    enum class TScrollRequest { LineUp, LineDown, PageUp, PageDown, Top, Bottom, Position };
    static constexpr int PageRows = 8;

    explicit TZelvoDropDownWnd(TZelvoCustomBrowse *parentBrowse);
    ~TZelvoDropDownWnd() override;

    TZelvoClientBrowse *Browse() const { return fBrowse; }
    TZelvoCustomBrowse *ParentBrowse() const { return fParentBrowse; }
    int DropDownCount() const { return fDropDownCount; }
    void SetDropDownCount(int value);
    int RowHeight() const;
    // Greyed: the listing did not answer; the list is empty and shown in grey.
    bool Greyed() const { return fGreyed; }
    void SetGreyed(bool value);

    // Rolls down under alignmentControl; extents (width, height): a height of 0 takes the row
    // count.
    void RollDownEx(QWidget *ownerControl, QWidget *alignmentControl, const QPoint &extents);

    void Scroll(TScrollRequest request, int position = 0);
    // The column's top (0 or below) and whether the scroll bar shows.
    int ContentTop() const;
    bool ScrollBarVisible() const;
    QScrollBar *ScrollBar() const { return fScrollBar; }
    // The rows the window shows (DropDownCount, at least 1).
    int VisibleRows() const;

protected:
    QPoint GetExtents() const override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void realign();
    void refreshScrollBar();
    void setContentTop(int top);

    TZelvoCustomBrowse *fParentBrowse;
    TZelvoClientBrowse *fBrowse;
    QScrollBar *fScrollBar;
    int fDropDownCount = 8;
    bool fGreyed = false;
};
