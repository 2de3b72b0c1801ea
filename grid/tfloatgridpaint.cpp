#include "grid/tfloatgrid.h"

#include "controls/aeropaint.h"
#include "controls/combobutton.h"
#include "foundation/formatsettings.h"
#include "foundation/numbertexts.h"
#include "grid/gridpictures.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

QColor qcolor(TColor color)
{
    return QColor(ColorToQRgb(ColorToRGB(color)));
}

TColor tcolor(const QColor &color)
{
    return RGBColor(color.red(), color.green(), color.blue());
}

void setBrushColor(QPainter &canvas, const QColor &color)
{
    canvas.setBrush(color);
}

void setFontColor(QPainter &canvas, const QColor &color)
{
    canvas.setPen(color);
}

// The format without a duration unit ("&h:").
QString withoutDurationUnit(QString format)
{
    if (format.size() >= 3 && format.at(0) == u'&' && format.at(2) == u':')
        format.remove(0, 3);
    return format;
}

bool isModifier(QChar c)
{
    const QChar lower = c.toLower();
    return lower == u'r' || lower == u'd' || c == u'#';
}

// One line, no mnemonics, cut with an ellipsis where it does not fit.
void drawLine(QPainter &canvas,
              const QRect &rect,
              Qt::Alignment alignment,
              const QString &text,
              Qt::TextElideMode elide = Qt::ElideRight)
{
    if (text.isEmpty() || rect.width() <= 0)
        return;
    const QString shown = canvas.fontMetrics().elidedText(text, elide, rect.width());
    canvas.drawText(rect, int(alignment | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

} // namespace

void TFloatGrid::UpdateDrawingStyle()
{
    fFixedGridLineColor = InternalDrawingStyle() == gdsClassic
                              ? clBlack
                              : AdjustHLS(ColorToRGB(clBtnFace), 0, -45, 0);
}

void TFloatGrid::DoGetCellColor(int ACol, int ARow, TColor &Color)
{
    if (fOnGetCellColor)
        fOnGetCellColor(this, ACol, ARow, Color);
}

void TFloatGrid::ApplyCellColor(QPainter &Canvas, int ACol, int ARow, TGridDrawState State)
{
    TColor color = tcolor(Canvas.brush().color());
    DoGetCellColor(ACol, ARow, color);
    color = ColorToRGB(color);
    if (State & gdSelected)
        color = AdjustHLS(color, 0, fSelectionLumaOffset, 0);
    setBrushColor(Canvas, qcolor(color));
}

void TFloatGrid::ApplyTextColor(QPainter &Canvas, int ACol, int ARow)
{
    if (fOnGetTextColor) {
        TColor color = tcolor(Canvas.pen().color());
        fOnGetTextColor(this, ACol, ARow, color);
        setFontColor(Canvas, qcolor(color));
    }
    if (fOnGetCellFont) {
        QFont font = Canvas.font();
        fOnGetCellFont(this, ACol, ARow, font);
        Canvas.setFont(font);
    }
}

void TFloatGrid::DrawCell(int ACol, int ARow, const QRect &ARect, TGridDrawState AState)
{
    if (fLockCount > 0 || !Canvas())
        return;
    PaintCell(*Canvas(), ACol, ARow, ARect, AState, true, 0, true);
}

void TFloatGrid::PaintCell(QPainter &Canvas,
                           int ACol,
                           int ARow,
                           const QRect &Rect,
                           TGridDrawState State,
                           bool OnScreen,
                           double Scale,
                           bool WithButtons)
{
    if (RowHeights(ARow) == -1)
        return;
    const bool fixed = fModel.IsFixedCell(ACol, ARow);
    const QString raw = withoutDurationUnit(GetFormat(ACol, ARow));
    QString f = raw.toLower();
    const QChar first = f.isEmpty() ? QChar() : f.at(0);
    const bool fixedLook = fixed ? !OnScreen
                                 : first == u'"' || first == u's' || f == QLatin1String("f")
                                       || f == QLatin1String("h");
    bool disabled = !isEnabled() || !fModel.CellsEnabled() || !GetCellEnabled(ACol, ARow);
    bool button = false;
    if (f.size() >= 2 && f.at(0) == u'#') {
        button = true;
        f.remove(0, 1);
    }
    if (f.size() >= 2 && f.at(0) == u'r')
        f.remove(0, 1);
    if (f.size() >= 2 && f.at(0) == u'd') {
        disabled = true;
        f.remove(0, 1);
    }

    // The canvas's tools come back as they were, whatever the cell did with them.
    Canvas.save();
    const TColor rowColor = GetRowColor(ARow);
    setBrushColor(Canvas, qcolor(fixed || fixedLook ? FixedColor() : rowColor));
    setFontColor(Canvas, palette().color(fixed ? QPalette::ButtonText : QPalette::Text));

    QRect rect = Rect;
    if (!fixed && WithButtons && fMayEdit
        && (f.startsWith(u'[') || f.startsWith(QLatin1String("$["))
            || f.contains(QLatin1String("lookup")) || f.contains(QLatin1String("listcheckbox")))) {
        const QRect square(
            Rect.right() - Rect.height() + 1, Rect.top(), Rect.height(), Rect.height());
        if (!hasFocus())
            Canvas.fillRect(square, qcolor(clWindow));
        DrawComboButton(Canvas, square.adjusted(1, 1, -1, -1), this);
        rect.setRight(square.left() - 1);
    }

    if (fOnDrawCell) {
        bool defaultDraw = true;
        if (!hasFocus() && (State & gdSelected)) {
            setBrushColor(Canvas, qcolor(clWindow));
            setFontColor(Canvas, qcolor(clWindowText));
            State = {};
        }
        if (disabled)
            setFontColor(Canvas, qcolor(fixed ? fReadOnlyColorFixed : fReadOnlyColor));
        ApplyCellColor(Canvas, ACol, ARow, State);
        ApplyTextColor(Canvas, ACol, ARow);
        Canvas.save();
        fOnDrawCell(this, &Canvas, ARow, ACol, rect, State, disabled, defaultDraw);
        Canvas.restore();
        if (!defaultDraw) {
            Canvas.restore();
            return;
        }
    }

    // The format again as written, less one modifier.
    QString format = raw;
    if (format.size() >= 2 && isModifier(format.at(0)))
        format.remove(0, 1);
    const QString lower = format.toLower();
    const QChar c = lower.isEmpty() ? QChar() : lower.at(0);
    int srcCol = ACol;
    int srcRow = ARow;
    if (lower == QLatin1String("f")) {
        if (FormatType() == ftColumn && ARow >= FixedRows())
            srcCol = 0;
        else if (FormatType() == ftRows && ACol >= FixedCols())
            srcRow = 0;
    }

    QFont cellFont = Canvas.font();
    cellFont.setBold((fModel.GetBoolList(ARow, 1) && fMakeChangedBold)
                     || fModel.GetBoolList(ARow, 5));
    Canvas.setFont(cellFont);

    const bool stringCode = IsStringFormat(format);
    if (!OnScreen) {
        if (!fixedLook) {
            setFontColor(Canvas, stringCode ? qcolor(fStringColor) : QColor(Qt::black));
            setBrushColor(Canvas, qcolor(rowColor));
            ApplyCellColor(Canvas, ACol, ARow, State);
            ApplyTextColor(Canvas, ACol, ARow);
        } else {
            setFontColor(Canvas, Qt::black);
        }
    } else if (!fixed && !fixedLook) {
        setBrushColor(Canvas, qcolor(rowColor));
        setFontColor(Canvas, stringCode ? qcolor(fStringColor) : palette().color(QPalette::Text));
        ApplyCellColor(Canvas, ACol, ARow, State);
        ApplyTextColor(Canvas, ACol, ARow);
    }
    if (disabled) {
        setFontColor(Canvas, qcolor(fixed || fixedLook ? fReadOnlyColorFixed : fReadOnlyColor));
        ApplyTextColor(Canvas, ACol, ARow);
    }

    QString text = Cells(srcCol, srcRow);
    Qt::Alignment alignment = Qt::AlignHCenter;
    if (!fixed) {
        text = GetDisplayText(srcCol, srcRow, true);
        if (lower == QLatin1String("*"))
            text = QString(std::min<qsizetype>(text.size(), 12), u'*');
        alignment = Qt::AlignRight;
        if (stringCode || c == u'[' || c == u'*' || lower.startsWith(QLatin1String("lookup")))
            alignment = Qt::AlignLeft;
    } else if (ACol < FixedCols() && ARow >= FixedRows()) {
        alignment = fAlignmentFixedCol;
    } else if (ARow < FixedRows() && ACol >= FixedCols()) {
        alignment = fAlignmentFixedRow;
    }

    QString unit;
    if (ARow == 0 && RowHeights(0) > 30) {
        const qsizetype bracket = text.indexOf(u'[');
        if (bracket >= 0) {
            unit = text.mid(bracket, 100).trimmed();
            text = text.left(bracket).trimmed();
        }
    }

    const int margin = Scale > 0 ? int(std::lround(std::fabs(Scale) * 3)) : 3;
    QRect textRect = rect.adjusted(margin, 0, -margin, 0);
    // Only a scrolling cell has the button's square to make room for.
    if (button && !fixed)
        textRect.setRight(textRect.right() - rect.height());

    if (fixedLook) {
        if (!OnScreen || &Canvas != this->Canvas())
            Canvas.fillRect(rect, qcolor(FixedColor()));
        else
            DrawCellBackground(rect, qcolor(FixedColor()), State | gdFixed, ACol, ARow);
    }

    const QColor brush = Canvas.brush().color();
    const bool gradient = InternalDrawingStyle() == gdsGradient;
    if (lower == QLatin1String("h") && ACol == 0) {
        // The glyph says whether the group below, up to the next header, has a hidden row.
        const int rows = TStringGridEx::RowCount();
        if (ARow < rows - 1) {
            bool collapsed = false;
            for (int r = ARow + 1; r < rows; ++r) {
                if (GetFormat(0, r).toLower() == QLatin1String("h"))
                    break;
                if (RowHeights(r) == -1) {
                    collapsed = true;
                    break;
                }
            }
            const QPixmap &glyph
                = GridPicture(collapsed ? TGridPicture::Expand : TGridPicture::Collapse);
            Canvas.drawPixmap(QRect(rect.left() + 4,
                                    rect.top() + (rect.height() - GridGlyphSize) / 2,
                                    GridGlyphSize,
                                    GridGlyphSize),
                              glyph);
        }
        const QString caption = Cells(0, ARow);
        if (!caption.isEmpty()) {
            if (!(ARow == 0 && HeaderCollapse() && FixedRows() >= 1))
                setFontColor(Canvas, qcolor(clBtnShadow));
            drawLine(Canvas,
                     QRect(QPoint(rect.left() + 16, rect.top()), rect.bottomRight()),
                     Qt::AlignLeft,
                     caption);
        }
    } else if (lower == QLatin1String("b") && !fixed) {
        Canvas.fillRect(rect, brush);
        const bool on = GetCellBool(ACol, ARow);
        const QPixmap &box = GridPicture(
            disabled ? (on ? TGridPicture::CheckTrueDisabled : TGridPicture::CheckFalseDisabled)
                     : (on ? TGridPicture::CheckTrue : TGridPicture::CheckFalse));
        if (Scale >= 1.5) {
            int side = GridCheckSize * int(std::lround(Scale));
            if (side > 0.95 * rect.height())
                side = GridCheckSize * int(Scale);
            QRect target(0, 0, side, side);
            target.moveCenter(rect.center());
            Canvas.drawPixmap(target, box);
        } else {
            Canvas.drawPixmap(QRect((2 * rect.left() + rect.width() - GridCheckSize) / 2,
                                    (2 * rect.top() + rect.height() - GridCheckSize) / 2,
                                    GridCheckSize,
                                    GridCheckSize),
                              box);
        }
    } else if (format.contains(u'%') && !format.contains(u'"') && !fixed
               && GetCellIsValid(srcCol, srcRow)) {
        const double value = ConvertCellValue(srcCol, srcRow, GetCell(srcCol, srcRow), false);
        Canvas.fillRect(rect, brush);
        // An infinite value fills the cell or shows no bar; one that is no number shows none.
        const double share = double(rect.width()) * value / 100.0;
        const double bar = std::isnan(share) ? 0.0 : std::clamp(share, 0.0, double(rect.width()));
        const int barWidth = int(std::lround(bar));
        if (barWidth > 0)
            Canvas.fillRect(QRect(rect.left(), rect.top(), barWidth, rect.height()),
                            QColor(238, 238, 255));
        QString mask = format;
        if (mask.startsWith(QLatin1String("$p"), Qt::CaseInsensitive))
            mask.remove(0, 2);
        const QString shown = std::fabs(value) < 1e-9
                                  ? QStringLiteral("-")
                                  : FormatFloat(mask, value, LocaleFormatSettings());
        drawLine(Canvas, textRect, Qt::AlignRight, shown);
    } else if (c == u'p' && !fixed) {
        const QString caption
            = lower == QLatin1String("p") ? GetCellString(srcCol, srcRow) : format.mid(1, 100);
        QFont plain = Canvas.font();
        plain.setBold(false);
        Canvas.setFont(plain);
        // The cell's own brush keeps a selection shaded where the style leaves the face clear.
        Canvas.fillRect(rect, gradient ? qcolor(clBtnFace) : brush);
        if (Cells(srcCol, srcRow).isEmpty()) {
            setFontColor(Canvas, qcolor(clBtnHighlight));
            drawLine(Canvas, rect, Qt::AlignHCenter, caption);
            setFontColor(Canvas, qcolor(clBtnShadow));
            drawLine(Canvas, rect.adjusted(0, 0, -2, -2), Qt::AlignHCenter, caption);
        } else {
            drawLine(Canvas, rect, Qt::AlignHCenter, caption);
        }
        Canvas.setFont(cellFont);
    } else if (c == u'c' && !fixed) {
        const QString stored = Cells(srcCol, srcRow);
        const qsizetype comma = stored.indexOf(u',');
        const QString number = comma < 0 ? stored : stored.left(comma);
        const QString caption = comma < 0 ? QString() : stored.mid(comma + 1);
        const TColor swatch = number.trimmed().isEmpty() ? Color() : TColor(number.toInt());
        Canvas.fillRect(rect, qcolor(swatch));
        drawLine(Canvas, rect, Qt::AlignHCenter, caption);
    } else {
        // On screen a fixed cell keeps the background the style gave it.
        if (!fixedLook && !(fixed && OnScreen))
            Canvas.fillRect(rect, brush);
        if (button && !fixed) {
            const QRect square(
                rect.right() - rect.height() + 1, rect.top(), rect.height(), rect.height());
            Canvas.fillRect(square, qcolor(clBtnFace));
            Canvas.save();
            Canvas.setPen(qcolor(clBtnShadow));
            Canvas.setBrush(Qt::NoBrush);
            Canvas.drawRect(square.adjusted(0, 0, -1, -1));
            Canvas.restore();
            Canvas.drawText(
                square, int(Qt::AlignCenter | Qt::TextSingleLine), QStringLiteral("..."));
        }
        if (ARow == 0 && RowHeights(0) > DefaultRowHeight()) {
            QRect upper = textRect;
            upper.setHeight(textRect.height() / 2);
            QRect below = textRect;
            below.setTop(upper.bottom() + 1);
            drawLine(Canvas, upper, alignment, text);
            drawLine(Canvas, below, alignment, unit);
        } else {
            drawLine(Canvas,
                     textRect,
                     alignment,
                     text,
                     format == QLatin1String("$\\") ? Qt::ElideMiddle : Qt::ElideRight);
        }
    }
    Canvas.restore();
}

void TFloatGrid::DrawGridToEx(QPainter &Canvas, int Left, int Top, TGridRect Range, double Scale)
{
    if (Scale < 1e-9)
        Scale = 1;
    UpdateDrawingStyle();
    Canvas.save();
    if (&Canvas != this->Canvas()) {
        QFont scaled = font();
        if (Scale > 1.1) {
            if (scaled.pixelSize() > 0)
                scaled.setPixelSize(int(std::lround(scaled.pixelSize() * Scale)));
            else
                scaled.setPointSize(int(std::lround(scaled.pointSizeF() * Scale)));
        }
        Canvas.setFont(scaled);
    }
    const int fixedRows = FixedRows();
    const int fixedCols = FixedCols();
    Range.Top = std::max(Range.Top, fixedRows);
    Range.Left = std::max(Range.Left, fixedCols);
    Range.Bottom = std::min(Range.Bottom, TStringGridEx::RowCount() - 1);
    Range.Right = std::min(Range.Right, ColCount() - 1);

    std::vector<int> rows;
    for (int r = 0; r < fixedRows; ++r)
        rows.push_back(r);
    for (int r = Range.Top; r <= Range.Bottom; ++r)
        rows.push_back(r);
    std::vector<int> cols;
    for (int c = 0; c < fixedCols; ++c)
        cols.push_back(c);
    for (int c = Range.Left; c <= Range.Right; ++c)
        cols.push_back(c);

    const int lineWidth = GridLineWidth();
    auto rowHeight = [&](int r) {
        return int(std::lround((RowHeights(r) + 1) * Scale));
    };
    auto colWidth = [&](int c) {
        return int(std::lround(Scale * (ColWidths(c) + lineWidth)));
    };
    auto outline = [&](const QRect &cell, bool fixed) {
        if (lineWidth <= 0 || cell.isEmpty())
            return;
        QPen pen(qcolor(fixed ? fFixedGridLineColor : clBtnFace));
        pen.setWidth(lineWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        Canvas.save();
        Canvas.setPen(pen);
        Canvas.setBrush(Qt::NoBrush);
        Canvas.drawRect(cell.adjusted(0, 0, -1, -1));
        Canvas.restore();
    };

    int y = Top;
    int width = 0;
    for (int r : rows) {
        const int h = rowHeight(r);
        int x = Left;
        for (int c : cols) {
            const int w = colWidth(c);
            const QRect cell(x, y, w, h);
            if (!cell.isEmpty()) {
                PaintCell(Canvas, c, r, cell, {}, false, Scale, false);
                outline(cell, c < fixedCols || r < fixedRows);
            }
            x += w;
        }
        width = x - Left;
        // The fixed columns' lines lie over their neighbours'.
        x = Left;
        for (int c = 0; c < fixedCols; ++c) {
            const int w = colWidth(c);
            outline(QRect(x, y, w, h), true);
            x += w;
        }
        y += h;
    }
    const int height = y - Top;
    y = Top;
    for (int r = 0; r < fixedRows; ++r) {
        const int h = rowHeight(r);
        int x = Left;
        for (int c : cols) {
            const int w = colWidth(c);
            outline(QRect(x, y, w, h), true);
            x += w;
        }
        y += h;
    }
    if (width > 0 && height > 0) {
        Canvas.setPen(Qt::black);
        Canvas.setBrush(Qt::NoBrush);
        Canvas.drawRect(QRect(Left, Top, width, height).adjusted(0, 0, -1, -1));
    }
    Canvas.restore();
}
