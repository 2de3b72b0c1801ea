// The data grid as text: export to delimited and fixed-width files, lines read into the cells, the
// grid's own tab-separated file, one row as aligned text, and a picture on the clipboard.
#include "grid/tfloatgrid.h"

#include "grid/floatgridtextfile.h"

#include "foundation/formatsettings.h"
#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"
#include "platform/ansicodepage.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QSvgGenerator>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isBlank(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= u' '; });
}

// A field as every reader of comma-separated files takes it back.
QString quotedField(const QString &text, const QString &delimiter)
{
    if (!text.contains(delimiter) && !text.contains(u'"') && !text.contains(u'\r')
        && !text.contains(u'\n'))
        return text;
    QString doubled = text;
    doubled.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + doubled + u'"';
}

QByteArray linesToUtf8(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines) {
        bytes += line.toUtf8();
        bytes += '\n';
    }
    return bytes;
}

// Fields between tabs; a tab at the end of the line gives no empty field after it.
QStringList tabFields(const QString &line)
{
    QStringList fields = line.split(u'\t');
    if (fields.size() > 1 && fields.last().isEmpty())
        fields.removeLast();
    return fields;
}

} // namespace

QString FloatGridDecodeText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return Platform::fromAnsi(bytes);
    return text;
}

bool FloatGridReadFile(const QString &fileName, QByteArray &bytes, QString &error)
{
    // Opened without waiting, so that a pipe does not hold the window until a writer comes; the
    // open file is then asked what it is.
    const int fd
        = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = QStringLiteral("Not a regular file");
        return false;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error = file.errorString();
        return false;
    }
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return false;
    }
    return true;
}

QStringList FloatGridTextLines(const QString &text)
{
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

QString TFloatGrid::exportCellText(int ACol, int ARow, bool Formated) const
{
    // A secret stays one; a header is a caption, not a secret.
    if (ACol >= FixedCols() && ARow >= FixedRows() && GetFormat(ACol, ARow) == QLatin1String("*"))
        return QStringLiteral("***");
    return TFloatGridModel::TrimBlanks(Formated ? GetDisplayText(ACol, ARow, false)
                                                : Cells(ACol, ARow));
}

bool TFloatGrid::ExportData(QString delimiter,
                            QString FileName,
                            QStringList *Data,
                            bool ExportSelection,
                            bool Formated,
                            bool IncludeHeaders,
                            QString *Error)
{
    const QString listSeparator = QString(LocaleFormatSettings().ListSeparator);
    if (FileName.isEmpty() && !Data) {
        const QString csvFilter = QStringLiteral("Comma separated file (*.csv)");
        const QString tabFilter = QStringLiteral("Tab delimited file (*.txt)");
        QFileDialog dialog(this, QStringLiteral("Export to"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters({csvFilter, tabFilter});
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        FileName = dialog.selectedFiles().constFirst();
        const bool noSuffix = QFileInfo(FileName).suffix().isEmpty();
        if (dialog.selectedNameFilter() == csvFilter) {
            delimiter = listSeparator;
            if (noSuffix)
                FileName += QStringLiteral(".csv");
        } else if (dialog.selectedNameFilter() == tabFilter) {
            delimiter = QStringLiteral("\t");
            if (noSuffix)
                FileName += QStringLiteral(".txt");
        }
    }

    const int firstRow = IncludeHeaders ? 0 : FixedRows();
    const int firstCol = IncludeHeaders ? 0 : FixedCols();
    const int rows = RowCount();
    const int cols = ColCount();
    const bool fixedWidth = delimiter == QLatin1String("f");
    const bool quoting = !fixedWidth && delimiter != QLatin1String("\t") && !delimiter.isEmpty();

    // A width for every column, from all exported rows, also when only a selection goes out;
    // taken from what is written, so that a secret's width does not tell its length.
    std::vector<int> widths(size_t(std::max(cols, 0)), 0);
    if (fixedWidth) {
        for (int r = firstRow; r < rows; ++r) {
            for (int c = firstCol; c < cols; ++c)
                widths[size_t(c)]
                    = std::max(widths[size_t(c)], int(exportCellText(c, r, Formated).size()));
        }
    }

    TGridRect range{firstCol, firstRow, cols - 1, rows - 1};
    const TGridRect selection = Selection();
    const bool onlySelection
        = ExportSelection
          && (selection.Top != selection.Bottom || selection.Left != selection.Right);
    if (onlySelection)
        range = selection;

    QStringList lines;
    for (int r = range.Top; r <= range.Bottom; ++r) {
        QString line;
        for (int c = range.Left; c <= range.Right; ++c) {
            QString text = exportCellText(c, r, Formated);
            if (quoting)
                text = quotedField(text, delimiter);
            if (fixedWidth) {
                const int width = widths[size_t(c)];
                if (onlySelection)
                    line += text + QString(std::clamp(width + 1 - int(text.size()), 0, 69), u' ');
                else
                    line += PadLeft(text, std::min(width, 65)) + u' ';
            } else {
                if (c > range.Left)
                    line += delimiter;
                line += text;
            }
        }
        if (fixedWidth && !line.isEmpty())
            line.chop(1);
        lines << line;
    }

    if (Data) {
        *Data << lines;
        return true;
    }
    QString why;
    if (!SaveUserFile(FileName, linesToUtf8(lines), why)) {
        if (Error)
            *Error = QStringLiteral("Cannot write %1: %2").arg(FileName, why);
        return false;
    }
    return true;
}

bool TFloatGrid::WriteToStrings(QStringList *Data, bool IncludeHeaders)
{
    return ExportData(QString(LocaleFormatSettings().ListSeparator),
                      QString(),
                      Data,
                      false,
                      false,
                      IncludeHeaders);
}

bool TFloatGrid::ReadFromStrings(const QStringList &Data, bool IncludeHeaders, bool AdaptSize)
{
    const int firstRow = IncludeHeaders ? 0 : FixedRows();
    const int firstCol = IncludeHeaders ? 0 : FixedCols();
    const QString listSeparator = QString(LocaleFormatSettings().ListSeparator);
    QString separator;
    const bool hasTab = std::any_of(
        Data.begin(), Data.end(), [](const QString &line) { return line.contains(u'\t'); });
    if (hasTab)
        separator = QStringLiteral("\t");
    else if (std::any_of(Data.begin(), Data.end(), [&](const QString &line) {
                 return line.contains(listSeparator);
             }))
        separator = listSeparator;

    // Trailing blank lines add no rows.
    int last = int(Data.size()) - 1;
    while (last > 0 && isBlank(Data.at(last)))
        --last;
    int row = firstRow;
    for (int i = 0; i <= last; ++i) {
        QString line = Data.at(i);
        if (separator == QLatin1String(" "))
            line = TFloatGridModel::TrimBlanks(line);
        const QStringList fields = separator.isEmpty() ? QStringList{line} : line.split(separator);
        int col = firstCol;
        for (const QString &field : fields) {
            if (col >= ColCount()) {
                if (!AdaptSize)
                    break;
                SetColCount(col + 1);
            }
            SetCells(col, row, field);
            ++col;
        }
        if (i == last)
            break;
        ++row;
        if (row >= RowCount()) {
            if (!AdaptSize)
                break;
            SetRowCount(row + 1);
        }
    }
    NotifyChange();
    return true;
}

bool TFloatGrid::isFileNumberCell(int ACol, int ARow, bool Saving) const
{
    if (ACol < FixedCols() || ARow < FixedRows())
        return false;
    const QString format = GetFormat(ACol, ARow);
    if (IsStringFormat(format) || format.startsWith(u't', Qt::CaseInsensitive))
        return false;
    return !(Saving && format.startsWith(u'*'));
}

void TFloatGrid::SaveToFile(const QString &Filename)
{
    const TFormatSettings locale = LocaleFormatSettings();
    QStringList lines;
    lines.reserve(RowCount());
    for (int r = 0; r < RowCount(); ++r) {
        QString line;
        for (int c = 0; c < ColCount(); ++c) {
            if (c > 0)
                line += u'\t';
            QString text = Cells(c, r);
            if (isFileNumberCell(c, r, true)) {
                if (text.contains(locale.ThousandSeparator))
                    throw EFloatGridError(QStringLiteral("Should not be there"));
                text.replace(locale.DecimalSeparator, u'.');
            }
            line += text;
        }
        lines << line;
    }
    QString why;
    if (!SaveUserFile(Filename, linesToUtf8(lines), why))
        throw EInOutError(QStringLiteral("Cannot write %1: %2").arg(Filename, why), EIO);
}

void TFloatGrid::LoadFromFile(const QString &Filename, bool OverwriteFixed)
{
    QByteArray bytes;
    QString why;
    if (!FloatGridReadFile(Filename, bytes, why))
        throw EInOutError(QStringLiteral("Cannot read %1: %2").arg(Filename, why), EIO);

    QStringList lines = FloatGridTextLines(FloatGridDecodeText(bytes));
    lines.removeIf([](const QString &line) { return line.isEmpty(); });
    // One repaint at the end instead of one per cell.
    const bool wasUpdating = FUpdating;
    FUpdating = true;
    const auto repaint = qScopeGuard([this, wasUpdating] {
        FUpdating = wasUpdating;
        if (!wasUpdating && FNeedsUpdating) {
            FNeedsUpdating = false;
            InvalidateGrid();
        }
    });
    int lastCol = -1;
    for (const QString &line : lines)
        lastCol = std::max(lastCol, int(tabFields(line).size()) - 1);
    // The grid grows once to the file's size rather than line by line.
    if (fMayAddDelRows && lines.size() > RowCount())
        SetRowCount(int(lines.size()));
    if (fMayAddDelCols && lastCol + 1 > ColCount())
        SetColCount(lastCol + 1);

    const QChar decimal = LocaleFormatSettings().DecimalSeparator;
    // Without a handler a column's cells share their column's format.
    const bool byColumn = FormatType() == ftColumn && !fModel.OnGetCellFormat();
    std::vector<char> numberColumn;
    if (byColumn) {
        for (int c = 0; c < ColCount(); ++c)
            numberColumn.push_back(isFileNumberCell(c, FixedRows(), false));
    }
    const int rowCount = RowCount();
    const int colCount = ColCount();
    for (int r = 0; r < lines.size(); ++r) {
        SetBoolList(r, 1, true);
        if (r >= rowCount)
            continue;
        const QStringList fields = tabFields(lines.at(r));
        for (int c = 0; c < fields.size() && c < colCount; ++c) {
            const bool dataCell = c >= FixedCols() && r >= FixedRows();
            if (!dataCell && !OverwriteFixed)
                continue;
            QString text = fields.at(c);
            if (dataCell
                && (byColumn ? bool(numberColumn[size_t(c)]) : isFileNumberCell(c, r, false))) {
                text.remove(u',');
                if (decimal != u'.')
                    text.replace(u'.', decimal);
            }
            SetCells(c, r, text);
        }
    }
    if (fMayAddDelCols)
        SetColCount(lastCol + 1);
    if (fMayAddDelRows)
        SetRowCount(int(lines.size()));
    for (int c = FixedCols(); c < ColCount(); ++c)
        SetBoolList(c, 2, true);
}

QString TFloatGrid::RowToText(int ARow, bool IncludeFixed, int ColumnWidth) const
{
    QString text;
    for (int c = IncludeFixed ? 0 : FixedCols(); c < ColCount(); ++c) {
        const QString cell = GetCellDisplay(c, ARow);
        if (cell.size() >= ColumnWidth)
            text += cell.right(std::max(ColumnWidth, 0));
        else
            text += QString(std::min(ColumnWidth - int(cell.size()), 65), u' ') + cell;
        text += u' ';
    }
    return text;
}

void TFloatGrid::CopyToClipboardAsPicture()
{
    int width = 1;
    for (int c = 0; c < ColCount(); ++c)
        width += std::max(ColWidths(c), 0);
    int height = 1;
    for (int r = 0; r < TStringGridEx::RowCount(); ++r)
        height += std::max(RowHeights(r), 0);
    const TGridRect all{0, 0, ColCount() - 1, TStringGridEx::RowCount() - 1};
    // Lines half the scale wide, halves to the even neighbour.
    auto draw = [&](QPainter &painter, double scale) {
        QPen pen = painter.pen();
        pen.setWidth(int(std::nearbyint(scale / 2)));
        painter.setPen(pen);
        painter.setFont(QApplication::font());
        DrawGridToEx(painter, 0, 0, all, scale);
    };

    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        draw(painter, 1);
    }
    QByteArray png;
    QBuffer pngBuffer(&png);
    pngBuffer.open(QIODevice::WriteOnly);
    image.save(&pngBuffer, "PNG");

    QByteArray svg;
    QBuffer svgBuffer(&svg);
    QSvgGenerator generator;
    generator.setOutputDevice(&svgBuffer);
    generator.setSize(QSize(width * 10, height * 10));
    generator.setViewBox(QRect(0, 0, width * 10, height * 10));
    {
        QPainter painter(&generator);
        draw(painter, 10);
    }

    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("image/svg+xml"), svg);
    mime->setData(QStringLiteral("image/png"), png);
    QApplication::clipboard()->setMimeData(mime);
}
