#include "grid/tfloatgrid.h"

#include "foundation/ui/wideinputquery.h"
#include "foundation/ui/widemessagedlg.h"

#include <QContextMenuEvent>
#include <QMenu>

#include <climits>

namespace {

// Whole numbers of at least 0 only: anything else would silently empty the grid.
bool readRowCount(const QString &text, int &count)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 0)
        return false;
    count = value;
    return true;
}

} // namespace

void TFloatGrid::BuildPopupMenu()
{
    if (!fPopupMenu)
        return;
    fPopupMenu->clear();
    const auto add = [this](const char *name, const char *caption) {
        QAction *action = fPopupMenu->addAction(QString::fromLatin1(caption));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [this, action] { PopupMenuClick(action); });
    };
    if (fMayEdit)
        add("import", "Import Data");
    add("export", "Export Data");
    fPopupMenu->addSeparator();
    add("copytoclipboard", "Copy");
    add("copyalltoclipboard", "Copy All");
    add("copytoclipboardaspicture", "Copy to Clipboard as picture");
    if (fMayEdit) {
        add("cuttoclipboard", "Cut");
        add("PasteFromClipboard", "Paste");
    }
    const bool rowsAndCols = fMayEdit && CellsEnabled() && isEnabled();
    if (rowsAndCols && fMayAddDelRows) {
        fPopupMenu->addSeparator();
        add("addrow", "Add Row");
        add("addmultiplerow", "Set number of rows");
        add("deleterow", "Delete Row");
    }
    if (rowsAndCols && fMayAddDelCols) {
        fPopupMenu->addSeparator();
        add("addcol", "Add Column");
        add("deletecol", "Delete last Column");
    }
}

void TFloatGrid::contextMenuEvent(QContextMenuEvent *event)
{
    if (!fPopupMenu || fPopupMenu->isEmpty()) {
        event->ignore();
        return;
    }
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const QRect cell = CellRect(Col(), Row());
        at = viewport()->mapToGlobal(cell.isEmpty() ? QPoint(0, 0) : cell.bottomLeft());
    }
    event->accept();
    fPopupMenu->popup(at);
}

void TFloatGrid::PopupMenuClick(QAction *Sender)
{
    // A command the grid refuses (too many rows, a file it cannot read) is told, not thrown
    // into the event loop.
    try {
        runMenuCommand(Sender->objectName());
    } catch (const std::exception &error) {
        WideMessageDlgOK(QString::fromUtf8(error.what()), TMsgDlgType::mtError);
    }
}

void TFloatGrid::runMenuCommand(const QString &name)
{
    if (name == QLatin1String("import")) {
        ImportData();
    } else if (name == QLatin1String("export")) {
        // The selection, as shown, with its headers, to a file the user picks.
        QString error;
        if (!ExportData(QString(), QString(), nullptr, true, true, true, &error)
            && !error.isEmpty())
            WideMessageDlgOK(error, TMsgDlgType::mtError);
    } else if (name == QLatin1String("copytoclipboardaspicture")) {
        CopyToClipboardAsPicture();
    } else if (name == QLatin1String("copytoclipboard")) {
        CopyToClipboard(false);
    } else if (name == QLatin1String("copyalltoclipboard")) {
        CopyAlltoClipboard(true);
    } else if (name == QLatin1String("cuttoclipboard")) {
        CopyToClipboard(false);
        if (fMayEdit)
            ClearSelection(false);
    } else if (name == QLatin1String("PasteFromClipboard")) {
        PasteFromClipboard();
    } else if (name == QLatin1String("addrow")) {
        SetRowCount(RowCount() + 1);
        SetRow(RowCount() - 1);
    } else if (name == QLatin1String("addmultiplerow")) {
        // The question counts data rows, so the proposal does too.
        QString answer = QString::number(RowCount() - FixedRows());
        int rows = 0;
        if (!WideInputQuery(QStringLiteral("Set Rows"), QStringLiteral("How many rows:"), answer)
            || !readRowCount(answer, rows))
            return;
        SetRowCount(int(std::min<qint64>(qint64(rows) + FixedRows(), INT_MAX)));
        if (RowCount() > FixedRows())
            SetRow(RowCount() - 1);
    } else if (name == QLatin1String("deleterow")) {
        // The last data row stays.
        if (RowCount() - FixedRows() > 1 && Row() >= FixedRows())
            RemoveRow(Row());
    } else if (name == QLatin1String("addcol")) {
        SetColCount(ColCount() + 1);
        SetCol(ColCount() - 1);
    } else if (name == QLatin1String("deletecol")) {
        // As with rows, the last data column stays: a grid of fixed columns only has no cell to
        // be current.
        if (ColCount() - FixedCols() > 1) {
            SetColCount(ColCount() - 1);
            SetCol(ColCount() - 1);
        }
    }
}
