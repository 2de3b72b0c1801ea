#pragma once

#include "controls/icons/tcolor.h"

#include <QHeaderView>

#include <memory>
#include <vector>

class QAbstractItemModel;

// The glyph a column shows for the order it sorts in.
enum TEasySortDirection : quint8 { esdNone, esdAscending, esdDescending };
// Where the glyph sits: right after the caption, or at the right end of the column.
enum TEasySortGlyphAlign : quint8 { esgaRight, esgaRightEnd };

// One column of the list's header, as its owner defines it. The header keeps a copy; the width
// follows the user's resizing and the position his dragging.
struct TEasyColumn
{
    QString caption;
    int width = 100;
    Qt::Alignment alignment = Qt::AlignLeft;
    bool visible = true;
    // Takes the width the other visible columns leave (never less than width).
    bool autoSpring = false;
    // A click sorts the list on the column, and toggles the column's glyph.
    bool autoSortOnClick = true;
    bool autoToggleSortGlyph = true;
    // A drop-down button at the right end: shown while the mouse is over the column, or always.
    bool dropDownButton = false;
    bool dropDownAlwaysShow = false;
    TEasySortDirection sortDirection = esdNone;
    TEasySortGlyphAlign sortGlyphAlign = esgaRight;
    // In the report views the column's texts behave like links under the mouse: the item
    // turns hot over them and they are drawn underlined.
    bool hotTrackItem = false;
    // Free for the owner.
    qintptr tag = 0;
};

// What a column painter is given: the column, its rectangle in the header, the part left for
// the caption (without the glyph and the drop-down button), and its mouse state.
struct TEasyColumnPaintInfo
{
    const TEasyColumn &column;
    int index;
    QRect rect;
    QRect labelRect;
    bool hot;
    bool pressed;
    TColor headerColor;
    TColor headerTextColor;
};

// Paints a header column's background and chooses the caption's font; an owner that wants
// another look installs its own (TEasyHeader::SetColumnPainter). The default fills the column
// with the shaded background in the header colour, lighter under the mouse and darker while
// pressed.
class TEasyColumnPainter
{
public:
    virtual ~TEasyColumnPainter();
    virtual void LoadTextFont(const TEasyColumnPaintInfo &info, QFont &font, QColor &color);
    virtual void PaintBackground(QPainter &canvas, const TEasyColumnPaintInfo &info);
};

// The header of the list's report views: a QHeaderView over the columns it is given, painted by
// a column painter, with the sort glyph and the drop-down button of each column. Clicks arrive
// as ColumnClicked (with the point inside the column) and DropDownClicked. Main thread only.
class TEasyHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit TEasyHeader(QWidget *parent = nullptr);
    ~TEasyHeader() override;

    // Appends a column and answers its index.
    int AddColumn(const TEasyColumn &column);
    void ClearColumns();
    int ColumnCount() const { return int(fColumns.size()); }
    // The column as defined, its width and visibility as the header shows them now.
    TEasyColumn Column(int index) const;
    // Replaces a column's definition (caption, width, visibility, flags, glyph).
    void SetColumn(int index, const TEasyColumn &column);
    // The column's definition as given, its own width kept (a spring column's least width).
    const TEasyColumn &Definition(int index) const { return fColumns.at(size_t(index)); }
    void SetSortDirection(int index, TEasySortDirection direction);
    void SetSortGlyphAlign(int index, TEasySortGlyphAlign align);
    void SetCaption(int index, const QString &caption);
    void SetAlignment(int index, Qt::Alignment alignment);
    void SetHotTrackItem(int index, bool value);
    // A column that stops springing goes back to its own width.
    void SetAutoSpring(int index, bool value);
    void SetColumnVisible(int index, bool visible);
    void SetColumnWidth(int index, int width);
    // The display position of a column, and moving it there.
    int ColumnPosition(int index) const { return visualIndex(index); }
    void SetColumnPosition(int index, int position);
    // The visible columns in display order.
    std::vector<int> ColumnsInOrder() const;
    // The sum of the visible columns' widths.
    int TotalWidth() const { return length(); }
    // The column's left edge and width in content coordinates (not scrolled).
    int ColumnLeft(int index) const { return sectionPosition(index); }
    int ColumnWidth(int index) const { return sectionSize(index); }

    // Gives spring columns the width the others leave of width.
    void Spring(int width);

    TColor HeaderColor() const { return fHeaderColor; }
    void SetHeaderColor(TColor value);
    TColor HeaderTextColor() const { return fHeaderTextColor; }
    void SetHeaderTextColor(TColor value);
    // Owned; null restores the default painter.
    void SetColumnPainter(std::unique_ptr<TEasyColumnPainter> painter);
    TEasyColumnPainter *ColumnPainter() const { return fPainter.get(); }

    // The part of a column that the caption may use (the room of the sort glyph and the
    // drop-down button left out), where the caption is drawn in it, the sort glyph's box and the
    // drop-down button's rectangle; the last two empty when the column shows none. In header
    // coordinates.
    QRect LabelRect(int index) const;
    QRect CaptionRect(int index) const;
    QRect SortGlyphRect(int index) const;
    QRect DropDownRect(int index) const;
    int HotColumn() const { return fHot; }
    int PressedColumn() const { return fPressed; }

    QSize sizeHint() const override;

signals:
    // A left click on the column (not on its drop-down button); point is inside the column.
    void ColumnClicked(int index, Qt::MouseButton button, const QPoint &point);
    // A press on the column's drop-down button; globalPos is the button's lower left corner.
    void DropDownClicked(int index, const QPoint &globalPos);

protected:
    // The sections, then the part right of the last one in the header colour, shaded like them.
    void paintEvent(QPaintEvent *event) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    class TModel;

    bool showsDropDown(int index) const;
    QRect sectionRect(int index) const;
    // What the column painter is given for the column in rect, and the font and colour it
    // chooses for the caption.
    TEasyColumnPaintInfo paintInfo(int index, const QRect &rect) const;
    QFont captionFont(const TEasyColumnPaintInfo &info, QColor &color) const;
    // The caption as it fits its label, and where it is drawn; both in the caption font.
    QString shownCaption(int index, const QFontMetrics &metrics) const;
    QRect captionRect(int index, const QFontMetrics &metrics) const;
    QRect sortGlyphRect(int index, const QFontMetrics &metrics) const;
    void setHot(int index);

    std::vector<TEasyColumn> fColumns;
    TModel *fModel;
    std::unique_ptr<TEasyColumnPainter> fPainter;
    TColor fHeaderColor;
    TColor fHeaderTextColor;
    int fHot = -1;
    int fPressed = -1;
    bool fSpringing = false;
    // Where the last left release happened, read when the base class reports the click.
    QPoint fReleasePos;
};

// Paints a sort glyph (a small triangle pointing up for ascending, down for descending) centred
// in the rectangle.
void PaintEasySortGlyph(QPainter &canvas,
                        const QRect &rect,
                        TEasySortDirection direction,
                        const QColor &color);
