#include "panel/teasyheader.h"

#include "panel/teasypaint.h"

#include <QAbstractTableModel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Pixels: the caption's inset, the glyph's box, the space between a caption and the glyph that
// follows it, and the drop-down button.
constexpr int LabelInset = 4;
constexpr int GlyphWidth = 12;
constexpr int GlyphGap = 4;
constexpr int DropDownWidth = 16;

} // namespace

// The header's sections come from a model; this one only answers the column captions.
class TEasyHeader::TModel : public QAbstractTableModel
{
public:
    explicit TModel(const std::vector<TEasyColumn> &columns, QObject *parent)
        : QAbstractTableModel(parent)
        , fColumns(columns)
    {}

    int rowCount(const QModelIndex &) const override { return 0; }
    int columnCount(const QModelIndex &parent) const override
    {
        return parent.isValid() ? 0 : int(fColumns.size());
    }
    QVariant data(const QModelIndex &, int) const override { return {}; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
            && section < int(fColumns.size()))
            return fColumns[size_t(section)].caption;
        return {};
    }

    void insertColumnAt(int index, const std::function<void()> &insert)
    {
        beginInsertColumns({}, index, index);
        insert();
        endInsertColumns();
    }
    void reset(const std::function<void()> &change)
    {
        beginResetModel();
        change();
        endResetModel();
    }
    void captionChanged(int index) { emit headerDataChanged(Qt::Horizontal, index, index); }

private:
    const std::vector<TEasyColumn> &fColumns;
};

TEasyColumnPainter::~TEasyColumnPainter() = default;

void TEasyColumnPainter::LoadTextFont(const TEasyColumnPaintInfo &info, QFont &, QColor &color)
{
    color = EasyColor(info.headerTextColor);
}

void TEasyColumnPainter::PaintBackground(QPainter &canvas, const TEasyColumnPaintInfo &info)
{
    const TColor base = ColorToRGB(info.headerColor);
    const TColor fill = info.pressed ? AdjustLightness(base, -20)
                        : info.hot   ? AdjustLightness(base, 15)
                                     : base;
    PaintAeroGradient(canvas, info.rect, asFadeToDark, adTopBottom, fill);
    // The divider at the right edge and the line along the bottom.
    const QColor line = EasyColor(AdjustLightness(base, -40));
    canvas.fillRect(QRect(info.rect.right(), info.rect.top() + 3, 1, info.rect.height() - 6), line);
    canvas.fillRect(QRect(info.rect.left(), info.rect.bottom(), info.rect.width(), 1), line);
}

void PaintEasySortGlyph(QPainter &canvas,
                        const QRect &rect,
                        TEasySortDirection direction,
                        const QColor &color)
{
    if (direction == esdNone || rect.width() < 5)
        return;
    const QPointF centre = QRectF(rect).center();
    constexpr double half = 4;
    constexpr double rise = 2.5;
    QPainterPath path;
    if (direction == esdAscending) {
        path.moveTo(centre.x() - half, centre.y() + rise);
        path.lineTo(centre.x() + half, centre.y() + rise);
        path.lineTo(centre.x(), centre.y() - rise);
    } else {
        path.moveTo(centre.x() - half, centre.y() - rise);
        path.lineTo(centre.x() + half, centre.y() - rise);
        path.lineTo(centre.x(), centre.y() + rise);
    }
    path.closeSubpath();
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.fillPath(path, color);
    canvas.restore();
}

TEasyHeader::TEasyHeader(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
    , fModel(new TModel(fColumns, this))
    , fPainter(std::make_unique<TEasyColumnPainter>())
    , fHeaderColor(clBtnFace)
    , fHeaderTextColor(clBtnText)
{
    setModel(fModel);
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(false);
    setStretchLastSection(false);
    setMouseTracking(true);
    setMinimumSectionSize(8);
    connect(this, &QHeaderView::sectionResized, this, [this](int index, int, int size) {
        // Hiding a section first shrinks it to 0 while it still counts as shown; the column
        // keeps its width for when it shows again.
        if (!fSpringing && size > 0 && index >= 0 && index < ColumnCount()
            && !isSectionHidden(index) && !fColumns[size_t(index)].autoSpring)
            fColumns[size_t(index)].width = size;
    });
    connect(this, &QHeaderView::sectionClicked, this, [this](int index) {
        if (index < 0 || index >= ColumnCount())
            return;
        emit ColumnClicked(index, Qt::LeftButton, fReleasePos - sectionRect(index).topLeft());
    });
}

TEasyHeader::~TEasyHeader() = default;

int TEasyHeader::AddColumn(const TEasyColumn &column)
{
    const int index = ColumnCount();
    fModel->insertColumnAt(index, [&] { fColumns.push_back(column); });
    resizeSection(index, std::max(0, column.width));
    setSectionHidden(index, !column.visible);
    return index;
}

void TEasyHeader::ClearColumns()
{
    fModel->reset([this] { fColumns.clear(); });
    fHot = fPressed = -1;
}

TEasyColumn TEasyHeader::Column(int index) const
{
    TEasyColumn column = fColumns.at(size_t(index));
    column.visible = !isSectionHidden(index);
    if (column.visible)
        column.width = sectionSize(index);
    return column;
}

void TEasyHeader::SetColumn(int index, const TEasyColumn &column)
{
    TEasyColumn &held = fColumns.at(size_t(index));
    const bool captionChanged = held.caption != column.caption;
    held = column;
    if (captionChanged)
        fModel->captionChanged(index);
    setSectionHidden(index, !column.visible);
    resizeSection(index, std::max(0, column.width));
    viewport()->update();
}

void TEasyHeader::SetSortDirection(int index, TEasySortDirection direction)
{
    fColumns.at(size_t(index)).sortDirection = direction;
    viewport()->update();
}

void TEasyHeader::SetSortGlyphAlign(int index, TEasySortGlyphAlign align)
{
    fColumns.at(size_t(index)).sortGlyphAlign = align;
    viewport()->update();
}

void TEasyHeader::SetCaption(int index, const QString &caption)
{
    TEasyColumn &column = fColumns.at(size_t(index));
    if (column.caption == caption)
        return;
    column.caption = caption;
    fModel->captionChanged(index);
    viewport()->update();
}

void TEasyHeader::SetAlignment(int index, Qt::Alignment alignment)
{
    fColumns.at(size_t(index)).alignment = alignment;
    viewport()->update();
}

void TEasyHeader::SetHotTrackItem(int index, bool value)
{
    fColumns.at(size_t(index)).hotTrackItem = value;
}

void TEasyHeader::SetAutoSpring(int index, bool value)
{
    TEasyColumn &column = fColumns.at(size_t(index));
    if (column.autoSpring == value)
        return;
    column.autoSpring = value;
    if (!value && !isSectionHidden(index))
        resizeSection(index, std::max(0, column.width));
}

void TEasyHeader::SetColumnVisible(int index, bool visible)
{
    fColumns.at(size_t(index)).visible = visible;
    setSectionHidden(index, !visible);
    if (visible)
        resizeSection(index, std::max(0, fColumns[size_t(index)].width));
}

void TEasyHeader::SetColumnWidth(int index, int width)
{
    fColumns.at(size_t(index)).width = std::max(0, width);
    resizeSection(index, std::max(0, width));
}

void TEasyHeader::SetColumnPosition(int index, int position)
{
    moveSection(visualIndex(index), std::clamp(position, 0, ColumnCount() - 1));
}

std::vector<int> TEasyHeader::ColumnsInOrder() const
{
    std::vector<int> order;
    for (int visual = 0; visual < count(); ++visual) {
        const int index = logicalIndex(visual);
        if (!isSectionHidden(index))
            order.push_back(index);
    }
    return order;
}

void TEasyHeader::Spring(int width)
{
    int others = 0;
    std::vector<int> springs;
    for (int index = 0; index < ColumnCount(); ++index) {
        if (isSectionHidden(index))
            continue;
        if (fColumns[size_t(index)].autoSpring)
            springs.push_back(index);
        else
            others += sectionSize(index);
    }
    if (springs.empty())
        return;
    // Several springs share what is left alike.
    const int share = std::max(0, width - others) / int(springs.size());
    fSpringing = true;
    for (int index : springs)
        resizeSection(index, std::max(fColumns[size_t(index)].width, share));
    fSpringing = false;
}

void TEasyHeader::SetHeaderColor(TColor value)
{
    fHeaderColor = value;
    viewport()->update();
}

void TEasyHeader::SetHeaderTextColor(TColor value)
{
    fHeaderTextColor = value;
    viewport()->update();
}

void TEasyHeader::SetColumnPainter(std::unique_ptr<TEasyColumnPainter> painter)
{
    fPainter = painter ? std::move(painter) : std::make_unique<TEasyColumnPainter>();
    viewport()->update();
}

QRect TEasyHeader::sectionRect(int index) const
{
    return QRect(sectionViewportPosition(index), 0, sectionSize(index), viewport()->height());
}

bool TEasyHeader::showsDropDown(int index) const
{
    const TEasyColumn &column = fColumns[size_t(index)];
    return column.dropDownButton && (column.dropDownAlwaysShow || fHot == index);
}

QRect TEasyHeader::DropDownRect(int index) const
{
    if (index < 0 || index >= ColumnCount() || !showsDropDown(index))
        return {};
    const QRect rect = sectionRect(index);
    return QRect(rect.right() + 1 - DropDownWidth, rect.top(), DropDownWidth, rect.height());
}

QRect TEasyHeader::LabelRect(int index) const
{
    QRect rect = sectionRect(index).adjusted(LabelInset, 0, -LabelInset, 0);
    if (showsDropDown(index))
        rect.setRight(rect.right() - DropDownWidth + LabelInset);
    // The glyph's room is kept whatever the caption's alignment: a right-aligned caption, or
    // one that fills the label, would otherwise run under it.
    const TEasyColumn &column = fColumns[size_t(index)];
    if (column.sortDirection != esdNone)
        rect.setRight(rect.right() - GlyphWidth
                      - (column.sortGlyphAlign == esgaRight ? GlyphGap : 0));
    if (rect.width() < 0)
        rect.setWidth(0);
    return rect;
}

TEasyColumnPaintInfo TEasyHeader::paintInfo(int index, const QRect &rect) const
{
    // LabelRect works in viewport coordinates, like the section rectangles.
    const QRect label = LabelRect(index);
    return {fColumns[size_t(index)],
            index,
            rect,
            QRect(label.left(), rect.top(), label.width(), rect.height()),
            fHot == index,
            fPressed == index,
            fHeaderColor,
            fHeaderTextColor};
}

QFont TEasyHeader::captionFont(const TEasyColumnPaintInfo &info, QColor &color) const
{
    QFont font = this->font();
    fPainter->LoadTextFont(info, font, color);
    return font;
}

QString TEasyHeader::shownCaption(int index, const QFontMetrics &metrics) const
{
    return metrics.elidedText(
        fColumns[size_t(index)].caption, Qt::ElideRight, std::max(0, LabelRect(index).width()));
}

QRect TEasyHeader::captionRect(int index, const QFontMetrics &metrics) const
{
    const QRect label = LabelRect(index);
    const int flags
        = int(fColumns[size_t(index)].alignment | Qt::AlignVCenter) | Qt::TextSingleLine;
    return metrics.boundingRect(label, flags, shownCaption(index, metrics));
}

QRect TEasyHeader::sortGlyphRect(int index, const QFontMetrics &metrics) const
{
    const TEasyColumn &column = fColumns[size_t(index)];
    if (column.sortDirection == esdNone || isSectionHidden(index))
        return {};
    const QRect label = LabelRect(index);
    if (column.sortGlyphAlign == esgaRightEnd)
        return QRect(label.right() + 1, label.top(), GlyphWidth, label.height());
    // Right after the caption as drawn, inside the room the label left for it.
    const QRect caption = captionRect(index, metrics);
    const int left = std::min(caption.right(), label.right()) + 1 + GlyphGap;
    return QRect(left, label.top(), GlyphWidth, label.height());
}

QRect TEasyHeader::CaptionRect(int index) const
{
    if (index < 0 || index >= ColumnCount())
        return {};
    QColor color;
    return captionRect(index,
                       QFontMetrics(captionFont(paintInfo(index, sectionRect(index)), color)));
}

QRect TEasyHeader::SortGlyphRect(int index) const
{
    if (index < 0 || index >= ColumnCount())
        return {};
    QColor color;
    return sortGlyphRect(index,
                         QFontMetrics(captionFont(paintInfo(index, sectionRect(index)), color)));
}

QSize TEasyHeader::sizeHint() const
{
    int width = 0;
    for (int index = 0; index < ColumnCount(); ++index) {
        if (!isSectionHidden(index))
            width += sectionSize(index);
    }
    return QSize(width, std::max(22, fontMetrics().height() + 8));
}

void TEasyHeader::paintEvent(QPaintEvent *event)
{
    QHeaderView::paintEvent(event);
    const int end = length() - offset();
    const QRect rest(end, 0, viewport()->width() - end, viewport()->height());
    if (rest.width() <= 0)
        return;
    QPainter canvas(viewport());
    PaintAeroGradient(canvas, rest, asGlass, adTopBottom, ColorToRGB(fHeaderColor));
}

void TEasyHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (logicalIndex < 0 || logicalIndex >= ColumnCount())
        return;
    const TEasyColumn &column = fColumns[size_t(logicalIndex)];
    const TEasyColumnPaintInfo info = paintInfo(logicalIndex, rect);
    painter->save();
    painter->setClipRect(rect);
    fPainter->PaintBackground(*painter, info);
    QColor color;
    const QFont font = captionFont(info, color);
    painter->setFont(font);
    painter->setPen(color);
    const QFontMetrics metrics(font);
    painter->drawText(info.labelRect,
                      int(column.alignment | Qt::AlignVCenter) | Qt::TextSingleLine,
                      shownCaption(logicalIndex, metrics));
    if (column.sortDirection != esdNone) {
        const QRect glyph = sortGlyphRect(logicalIndex, metrics);
        PaintEasySortGlyph(*painter,
                           QRect(glyph.left(), rect.top(), glyph.width(), rect.height()),
                           column.sortDirection,
                           color);
    }
    if (showsDropDown(logicalIndex)) {
        const QRect button = DropDownRect(logicalIndex).translated(0, rect.top());
        const QColor line = EasyColor(AdjustLightness(ColorToRGB(fHeaderColor), -40));
        painter->fillRect(QRect(button.left(), button.top() + 3, 1, button.height() - 6), line);
        PaintEasySortGlyph(*painter, button.adjusted(1, 0, 0, 0), esdDescending, color);
    }
    painter->restore();
}

void TEasyHeader::setHot(int index)
{
    if (fHot == index)
        return;
    fHot = index;
    viewport()->update();
}

void TEasyHeader::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const int index = logicalIndexAt(pos);
    if (event->button() == Qt::LeftButton && index >= 0 && DropDownRect(index).contains(pos)) {
        emit DropDownClicked(index, mapToGlobal(DropDownRect(index).bottomLeft()));
        event->accept();
        return;
    }
    // A press on a divider resizes and is no press on a column.
    const bool onDivider
        = cursor().shape() == Qt::SplitHCursor || viewport()->cursor().shape() == Qt::SplitHCursor;
    if (event->button() == Qt::LeftButton && !onDivider) {
        fPressed = index;
        viewport()->update();
    }
    QHeaderView::mousePressEvent(event);
}

void TEasyHeader::mouseMoveEvent(QMouseEvent *event)
{
    setHot(logicalIndexAt(event->position().toPoint()));
    QHeaderView::mouseMoveEvent(event);
}

void TEasyHeader::mouseReleaseEvent(QMouseEvent *event)
{
    fReleasePos = event->position().toPoint();
    QHeaderView::mouseReleaseEvent(event);
    if (fPressed >= 0) {
        fPressed = -1;
        viewport()->update();
    }
}

void TEasyHeader::leaveEvent(QEvent *event)
{
    setHot(-1);
    QHeaderView::leaveEvent(event);
}
