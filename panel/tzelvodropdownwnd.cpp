/*
 * Shows a column of entry buttons in a pop-up and scrolls it by whole rows. The client browse
 * keeps the position as a top row while the scroll bar works in pixels, so ContentTop and Scroll
 * convert between the two. Wheel, keys and scroll bar all go through Scroll to setContentTop,
 * which then brings the bar into line. Size changes end in realign, which places both children.
 * Hiding the window empties the column and tells the parent bar.
 */
#include "panel/tzelvodropdownwnd.h"

#include "panel/tzelvobrowsebuttons.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

TZelvoDropDownWnd::TZelvoDropDownWnd(TZelvoCustomBrowse *parentBrowse)
    : TZelvoDropDownWindow(parentBrowse)
    , fParentBrowse(parentBrowse)
    , fBrowse(new TZelvoClientBrowse(parentBrowse, this))
    , fScrollBar(new QScrollBar(Qt::Vertical, this))
{
    setObjectName(QStringLiteral("BrowseDropDown"));
    fBrowse->move(0, 0);
    // Hidden explicitly, so it does not appear together with the window; refreshScrollBar shows it
    // when the column is higher than the page.
    fScrollBar->hide();
    connect(fScrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        Scroll(TScrollRequest::Position, value);
    });
}

TZelvoDropDownWnd::~TZelvoDropDownWnd() = default;

int TZelvoDropDownWnd::RowHeight() const
{
    // Other methods divide by this height, so it must not be 0 even when the browse reports no
    // button height.
    return std::max(1, fBrowse->ClientButtonHeight());
}

void TZelvoDropDownWnd::SetDropDownCount(int value)
{
    fDropDownCount = std::max(0, value);
}

int TZelvoDropDownWnd::VisibleRows() const
{
    return std::max(1, fDropDownCount);
}

void TZelvoDropDownWnd::SetGreyed(bool value)
{
    fGreyed = value;
    fBrowse->setEnabled(!value);
    update();
}

QPoint TZelvoDropDownWnd::GetExtents() const
{
    // The 2 extra pixels are the frame's top and bottom lines: 8 rows of 20 give 162, and (162 -
    // 2) / 20 is 8 rows again.
    return QPoint(TZelvoCustomBrowse::DropDownWidth, VisibleRows() * RowHeight() + 2);
}

void TZelvoDropDownWnd::RollDownEx(QWidget *ownerControl,
                                   QWidget *alignmentControl,
                                   const QPoint &extents)
{
    QPoint size = extents;
    if (size.x() <= 0)
        size.setX(TZelvoCustomBrowse::DropDownWidth);
    if (size.y() <= 0)
        size.setY(VisibleRows() * RowHeight() + 2);
    RollDown(ownerControl, alignmentControl, size);
    // A roll-down at the size of the previous one may bring no resize event, while the entries can
    // have changed, so the layout is done here as well.
    realign();
}

int TZelvoDropDownWnd::ContentTop() const
{
    return -fBrowse->TopRow() * RowHeight();
}

bool TZelvoDropDownWnd::ScrollBarVisible() const
{
    // Tests the bar's own hidden flag, which gives the right answer even while the whole window is
    // not on screen.
    return !fScrollBar->isHidden();
}

void TZelvoDropDownWnd::Scroll(TScrollRequest request, int position)
{
    const int row = RowHeight();
    const int windowRows = std::max(1, (height() - 2) / row);
    int top = fBrowse->TopRow();
    switch (request) {
    case TScrollRequest::LineUp:
        --top;
        break;
    case TScrollRequest::LineDown:
        ++top;
        break;
    case TScrollRequest::PageUp:
        top -= PageRows;
        break;
    case TScrollRequest::PageDown:
        top += PageRows;
        break;
    case TScrollRequest::Top:
        top = 0;
        break;
    case TScrollRequest::Bottom:
        // Negative when the entries do not fill the window (3 entries in 8 rows give -5);
        // setContentTop raises that to 0.
        top = fBrowse->EntryCount() - windowRows;
        break;
    case TScrollRequest::Position:
        // Rounds to the nearest row: with rows of 20, position 29 gives row 1 and position 30
        // gives row 2.
        top = (position + row / 2) / row;
        break;
    }
    setContentTop(-top * row);
}

void TZelvoDropDownWnd::setContentTop(int top)
{
    const int row = RowHeight();
    // Before the window shows, its height need not be the one it will roll down with, so the
    // configured row count is used.
    const int windowRows = isVisible() ? std::max(1, (height() - 2) / row) : VisibleRows();
    fBrowse->SetVisibleRows(windowRows);
    fBrowse->SetTopRow(std::max(0, -top / row));
    refreshScrollBar();
}

void TZelvoDropDownWnd::refreshScrollBar()
{
    const int row = RowHeight();
    const int page = std::max(row, height() - 2);
    const int content = fBrowse->ContentHeight();
    // setRange and setValue can emit valueChanged, which would lead through Scroll and
    // setContentTop back into this method.
    const QSignalBlocker block(fScrollBar);
    // The largest value is the hidden part of the column: 400 pixels of entries in a page of 160
    // give 240.
    fScrollBar->setRange(0, std::max(0, content - page));
    fScrollBar->setPageStep(page);
    fScrollBar->setSingleStep(row);
    fScrollBar->setValue(-ContentTop());
    fScrollBar->setVisible(content > page);
}

void TZelvoDropDownWnd::realign()
{
    const int row = RowHeight();
    const int rows = std::max(1, (height() - 2) / row);
    fBrowse->SetVisibleRows(rows);
    // Must come before the width is read, because it decides whether the bar shows and so takes
    // room from the entries.
    refreshScrollBar();
    const int barWidth = ScrollBarVisible() ? fScrollBar->sizeHint().width() : 0;
    const bool leftBar = layoutDirection() == Qt::RightToLeft && barWidth > 0;
    fScrollBar->setGeometry(leftBar ? 1 : width() - barWidth - 1, 1, barWidth, height() - 2);
    fBrowse->setGeometry((leftBar ? barWidth : 0) + 1,
                         1,
                         width() - barWidth - 2,
                         std::min(rows, fBrowse->EntryCount()) * row);
    fBrowse->BeginUpdate();
    fBrowse->EndUpdate();
}

void TZelvoDropDownWnd::resizeEvent(QResizeEvent *event)
{
    TZelvoDropDownWindow::resizeEvent(event);
    realign();
}

void TZelvoDropDownWnd::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor frame = palette().color(QPalette::Mid);
    painter.fillRect(rect(),
                     fGreyed ? palette().color(QPalette::Disabled, QPalette::Window)
                             : palette().color(QPalette::Base));
    painter.setPen(frame);
    // A one-pixel pen draws one pixel beyond the given width and height, so the rectangle is
    // shrunk to keep the right and bottom lines inside.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TZelvoDropDownWnd::wheelEvent(QWheelEvent *event)
{
    const int steps = event->angleDelta().y() / 120;
    // A notch of 120 moves three rows: a delta of 240 sends six LineUp requests.
    for (int i = 0; i < std::abs(steps) * 3; ++i)
        Scroll(steps > 0 ? TScrollRequest::LineUp : TScrollRequest::LineDown);
    event->accept();
}

void TZelvoDropDownWnd::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        RollUp();
        return;
    case Qt::Key_PageUp:
        Scroll(TScrollRequest::PageUp);
        return;
    case Qt::Key_PageDown:
        Scroll(TScrollRequest::PageDown);
        return;
    case Qt::Key_Home:
        Scroll(TScrollRequest::Top);
        return;
    case Qt::Key_End:
        Scroll(TScrollRequest::Bottom);
        return;
    default:
        TZelvoDropDownWindow::keyPressEvent(event);
    }
}

void TZelvoDropDownWnd::hideEvent(QHideEvent *event)
{
    TZelvoDropDownWindow::hideEvent(event);
    fBrowse->ClearEntries();
    // The grey state belongs to one listing; it is reset here so that the next roll-down starts
    // enabled.
    fGreyed = false;
    fBrowse->setEnabled(true);
    if (fParentBrowse)
        fParentBrowse->DropDownRolledUp();
}
