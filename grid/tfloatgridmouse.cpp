// The data grid's mouse: check boxes, list squares and row groups on a click, the cell button
// and the cell hints while the pointer moves.
#include "grid/tfloatgrid.h"

#include "grid/tgridbutton.h"

#include <QFontMetrics>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QToolTip>

#include <cstdlib>

namespace {

Q_LOGGING_CATEGORY(lcGridButton, "zelvo.grid")

bool startsWith(const QString &text, const char *prefix)
{
    return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

} // namespace

void TFloatGrid::MouseDown(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    fPrevMouseCoord = MouseCoord(pos.x(), pos.y());
    TStringGridEx::MouseDown(event);
}

void TFloatGrid::MouseUp(QMouseEvent *event)
{
    TStringGridEx::MouseUp(event);
    // The other buttons belong to the context menu.
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const TGridCoord cell = MouseCoord(pos.x(), pos.y());
    if (cell.X < 0 || cell.Y < 0 || cell.X >= ColCount() || cell.Y >= RowCount())
        return;
    const bool samePress = fPrevMouseCoord == cell;
    const QRect r = CellRect(cell.X, cell.Y);
    const int h = r.height();
    const auto near = [&](int x, int y) {
        return std::abs(pos.x() - x) < h / 2 && std::abs(pos.y() - y) < h / 2;
    };
    const QString format = GetFormat(cell.X, cell.Y);
    const QString lower = format.toLower();
    const int middleY = r.top() + h / 2;

    if (samePress && lower == QLatin1String("h") && cell.X == 0) {
        // The group glyph.
        if (near(r.left() + 9, middleY))
            SetRowVisible(cell.Y, !GetRowVisible(cell.Y));
        return;
    }
    if (!samePress || fModel.IsFixedCell(cell.X, cell.Y) || startsWith(format, "r")
        || !GetCellEnabled(cell.X, cell.Y))
        return;
    if (lower == QLatin1String("b")) {
        if (fMayEdit && near(r.left() + r.width() / 2, middleY)) {
            SetCellBool(cell.X, cell.Y, !GetCellBool(cell.X, cell.Y));
            fModel.SetEditingCoords(cell);
            CommitEditedCell();
        }
        return;
    }
    const bool list = lower.startsWith(u'[') || lower.startsWith(QLatin1String("$["))
                      || lower == QLatin1String("listcheckbox")
                      || (fMayEdit && lower.contains(QLatin1String("lookup")));
    // ActivateCell acts on the current cell: only when the press made this cell current.
    if (list && pos.x() > r.left() + r.width() - h && Col() == cell.X && Row() == cell.Y)
        ActivateCell();
}

void TFloatGrid::MouseMove(QMouseEvent *event)
{
    TStringGridEx::MouseMove(event);
    const QPoint pos = event->position().toPoint();
    if (pos != fPrevCursorCoord)
        fPrevCursorCoord = pos;
    const TGridCoord cell = MouseCoord(pos.x(), pos.y());
    if (cell.X < 0 || cell.Y < 0)
        return;
    const QPoint globalPos = event->globalPosition().toPoint();
    const auto hideButton = [this] {
        if (fGridButton)
            fGridButton->hide();
    };

    QString format = GetFormat(cell.X, cell.Y);
    const bool fixedCol = cell.X < FixedCols();
    const bool fixedRow = cell.Y < FixedRows();
    const bool header
        = (fixedCol && GetBoolList(cell.Y, 4)) || (fixedRow && GetBoolList(cell.X, 3));
    if (header)
        format.clear();
    if (!header && (startsWith(format, "r") || !GetCellEnabled(cell.X, cell.Y))) {
        hideButton();
        ShowCellHint(cell, globalPos);
        return;
    }

    bool buttonCell = header;
    const bool square = startsWith(format, "$p") || format.startsWith(u'#');
    if (!fixedCol && !fixedRow) {
        if ((startsWith(format, "p") || startsWith(format, "c"))
            && !Cells(cell.X, cell.Y).isEmpty())
            buttonCell = true;
        if (square)
            buttonCell = true;
    }
    QRect r = CellRect(cell.X, cell.Y);
    if (buttonCell && fixedRow)
        r.adjust(2, 0, -2, 0);
    if (buttonCell && square) {
        r.setLeft(r.left() + r.width() - r.height());
        if (!r.contains(pos))
            buttonCell = false;
    }
    if (!buttonCell) {
        hideButton();
        ShowCellHint(cell, globalPos);
        return;
    }

    if (!fGridButton) {
        fGridButton = new TGridButton(this, viewport());
        connect(fGridButton, &QToolButton::clicked, this, [this] {
            // The owner's handler may fail; its error ends here, as any of the grid's events.
            try {
                GridButtonClick();
            } catch (const std::exception &error) {
                qCWarning(lcGridButton) << "button" << error.what();
                GridBeep();
            }
        });
    }
    fGridButton->setGeometry(r.adjusted(-1, -1, 1, 1));
    // A button keeps the hint asked for its cell while it serves that cell.
    if (fGridButton->Col() != cell.X || fGridButton->Row() != cell.Y) {
        QString hint;
        if (fOnButtonHint)
            fOnButtonHint(this, cell.X, cell.Y, hint);
        fGridButton->setToolTip(hint);
    }
    fGridButton->SetCell(cell.X, cell.Y);
    fGridButton->setText(startsWith(format, "$p") ? QStringLiteral("...") : QString());
    // The pointer is on the button now: a cell hint does not belong there, the button's does.
    HideCellHint();
    fGridButton->show();
    fGridButton->raise();
    fGridButton->update();
    if (!fGridButton->toolTip().isEmpty())
        QToolTip::showText(globalPos, fGridButton->toolTip(), fGridButton);
}

void TFloatGrid::ShowCellHint(const TGridCoord &cell, const QPoint &globalPos)
{
    QString hint;
    if (fOnGridCellHint)
        fOnGridCellHint(this, cell.X, cell.Y, hint);
    const QString lower = GetFormat(cell.X, cell.Y).toLower();
    // A secret is never spelt out, not even when it does not fit.
    if (hint.isEmpty() && lower != QLatin1String("*")) {
        int margin = 10;
        if (lower == QLatin1String("x") || lower == QLatin1String("r") || lower.startsWith(u'[')
            || lower.startsWith(QLatin1String("$[")) || lower.contains(QLatin1String("lookup")))
            margin += RowHeights(cell.Y);
        const QString text = GetDisplayText(cell.X, cell.Y, true);
        if (QFontMetrics(font()).horizontalAdvance(text) > ColWidths(cell.X) - margin)
            hint = text;
    }
    if (hint.isEmpty()) {
        if (FormatType() == ftColumn && cell.Y == 0)
            hint = GetSafeValueHint(cell.X);
        else if (FormatType() == ftRows && cell.X == 0)
            hint = GetSafeValueHint(cell.Y);
    }
    if (!hint.isEmpty() && hint != fPreviousHint && fShowHint) {
        QToolTip::showText(globalPos, hint, viewport());
        fCellHintShown = true;
    } else if (hint.isEmpty() && fCellHintShown) {
        QToolTip::hideText();
        fCellHintShown = false;
    }
    fPreviousHint = hint;
}

void TFloatGrid::HideCellHint()
{
    if (fCellHintShown)
        QToolTip::hideText();
    fCellHintShown = false;
    // Gone, the hint is new again when the pointer comes back.
    fPreviousHint.clear();
}

void TFloatGrid::GridButtonClick()
{
    if (fOnButtonClick && fGridButton)
        fOnButtonClick(this, fGridButton->Col(), fGridButton->Row());
}

void TFloatGrid::TopLeftChanged()
{
    TStringGridEx::TopLeftChanged();
    // The button would lie over another cell now.
    if (fGridButton)
        fGridButton->hide();
    // So would a date editor: it is left, which stores its value.
    hideDateTimeEditors();
}

bool TFloatGrid::viewportEvent(QEvent *event)
{
    const bool handled = TStringGridEx::viewportEvent(event);
    // Entering a child of the viewport (the button, the editor) is no leaving.
    if (event->type() == QEvent::Leave) {
        HideCellHint();
        if (fGridButton)
            fGridButton->hide();
    }
    return handled;
}
