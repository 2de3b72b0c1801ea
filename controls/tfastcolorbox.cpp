/*
 * Reads named colours from a text file into one shared list and runs a combo box that draws each
 * colour as a swatch beside its name. A line is decoded, split at '=', has its hex pairs swapped
 * and is checked before it becomes an entry. LoadNamedColors has to run before NamedColors and the
 * glyph getters have anything to give. In the box, row 0 holds the custom colour, which a
 * replaceable dialog changes.
 */
#include "controls/tfastcolorbox.h"

#include "controls/aeropaint.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "foundation/programdata.h"

#include <QColorDialog>
#include <QFile>
#include <QPainter>
#include <QStringDecoder>

#include <cctype>

namespace {

// Windows-1252 at 0x80..0x9F; the rest of the page is Latin-1. Zero marks an unused byte.
constexpr char16_t kCp1252High[32]
    = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
       0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
       0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

QString decodeCp1252(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // Unsigned first, since a signed char would make negative indexes from 0x80 up. 0x80 reads
        // slot 0, the euro sign; 0x81 finds a zero there and becomes U+FFFD.
        const auto b = uchar(c);
        const char16_t mapped = b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b);
        text.append(QChar(mapped ? mapped : char16_t(0xFFFD)));
    }
    return text;
}

QString decodeText(QByteArray content)
{
    if (content.startsWith("\xEF\xBB\xBF"))
        content.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding runs when the result turns into a QString, so hasError has its answer only after
    // this line. Stateless makes a sequence cut off at the end an error too.
    QString text = utf8.decode(content);
    if (!utf8.hasError())
        return text;
    return decodeCp1252(content);
}

// Characters below 33 removed at both ends.
QString trimControls(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start].unicode() < 33)
        ++start;
    while (end > start && text[end - 1].unicode() < 33)
        --end;
    return text.mid(start, end - start);
}

TComboItems &namedColorList()
{
    static TComboItems list;
    return list;
}

QImage &pickGlyph()
{
    static QImage glyph;
    return glyph;
}

QImage &undoGlyph()
{
    static QImage glyph;
    return glyph;
}

std::optional<TColor> runColorDialog(TColor start, const QString &customColors)
{
    QColorDialog dialog;
    const QColor startColor = QColor::fromRgb(ColorToQRgb(start));
    // "ColorA=rrggbb" read back: slot 0 of the dialog's custom colours.
    const QString slot = customColors.section(QLatin1Char('='), 1);
    bool ok = false;
    const uint rgb = slot.toUInt(&ok, 16);
    // Without a hex number after '=' the slot keeps its colour. The line carries eight digits; the
    // mask drops the top two.
    if (ok)
        QColorDialog::setCustomColor(0, QColor::fromRgb(ColorToQRgb(TColor(rgb & 0xFFFFFF))));
    dialog.setCurrentColor(startColor);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return QRgbToColor(dialog.currentColor().rgb());
}

TCustomColorDialog &customColorDialog()
{
    static TCustomColorDialog dialog = runColorDialog;
    return dialog;
}

} // namespace

// Turns RRGGBB, with or without '$', into $BBGGRR: "FF8000" gives "$0080FF". Empty text leaves a
// bare '$', which ReadHexInteger refuses.
QString SwapHexColorText(const QString &text)
{
    QString rest = text;
    const qsizetype dollar = rest.indexOf(QLatin1Char('$'));
    if (dollar >= 0)
        rest.remove(dollar, 1);
    return QLatin1Char('$') + rest.mid(4, 2) + rest.mid(2, 2) + rest.mid(0, 2);
}

// Takes one to eight digits after '$', so the number fits 32 bits; from $80000000 on it comes out
// negative, $FFFFFFFF as -1.
std::optional<qint32> ReadHexInteger(const QString &text)
{
    if (!text.startsWith(QLatin1Char('$')) || text.size() < 2 || text.size() > 9)
        return std::nullopt;
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (!isxdigit(text[i].toLatin1()))
            return std::nullopt;
    }
    return qint32(text.mid(1).toUInt(nullptr, 16));
}

QString CustomColorLine(TColor rgb)
{
    return QStringLiteral("ColorA=")
           + QStringLiteral("%1").arg(quint32(rgb), 8, 16, QLatin1Char('0')).toUpper();
}

// Keeps the file's order and duplicates, and skips a line without '=' or with an unreadable value.
// "Orange=FF8000" is stored as $0080FF, 33023. Trimming also removes the '\r' of Windows line
// ends.
TComboItems ParseNamedColors(const QByteArray &content)
{
    TComboItems entries;
    const QString text = decodeText(content);
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString name = trimControls(line.left(equals));
        const auto value = ReadHexInteger(SwapHexColorText(trimControls(line.mid(equals + 1))));
        if (!value)
            continue;
        entries.Add(name, *value);
    }
    return entries;
}

void LoadNamedColors()
{
    static bool loaded = false;
    if (loaded)
        return;
    // Set before the work, so a missing file is not tried again; the list then holds just the
    // entry inserted below.
    loaded = true;
    TComboItems &list = namedColorList();
    QFile file(GetProgramDataPath(QStringLiteral("Colors.ini")));
    if (file.open(QIODevice::ReadOnly))
        list = ParseNamedColors(file.readAll());
    const QColor face = QColor::fromRgb(ColorToQRgb(ColorToRGB(clBtnFace)));
    pickGlyph() = GlobalIconLibrary()->CreateGlyph(QStringLiteral("ColorPick"), ic16, -1, face);
    undoGlyph() = GlobalIconLibrary()->CreateGlyph(QStringLiteral("Undo"), ic16, -1, face);
    // Inserted last, because the parsed list replaces the whole content.
    list.Insert(0, GetLangText(40616), 0);
}

const TComboItems &NamedColors()
{
    return namedColorList();
}

QImage ColorPickGlyph()
{
    return pickGlyph();
}

QImage ColorUndoGlyph()
{
    return undoGlyph();
}

void SetCustomColorDialog(TCustomColorDialog dialog)
{
    // An empty function brings back the built-in dialog, so Change has one to call.
    customColorDialog() = dialog ? std::move(dialog) : TCustomColorDialog(runColorDialog);
}

// ---- TFastColorBox

TFastColorBox::TFastColorBox(QWidget *parent)
    : TAutoCompleteCombo(parent)
{
    SetListType(ltFixed);
    SetAutoAdjustWidth(false);
}

TColor TFastColorBox::Selected() const
{
    const int index = ItemIndex();
    if (index < 0 || index >= Items().Count())
        return TColor(0xFF000000);
    return GetColor(index);
}

void TFastColorBox::SetSelected(TColor value)
{
    TComboItems &items = Items();
    int index = -1;
    for (int i = 0; i < items.Count() && index < 0; ++i) {
        if (TColor(items.Objects(i)) == value)
            index = i;
    }
    // A colour that no row has becomes the custom one in row 0. With an empty list the index stays
    // -1.
    if (index < 0 && items.Count() > 0) {
        items.SetObject(0, value);
        index = 0;
    }
    if (index == 0) {
        // A named entry wins over the custom one.
        for (int i = 1; i < items.Count(); ++i) {
            // If rows 0 and 5 both hold 255, row 5 is chosen; among several equal names the first
            // wins.
            if (TColor(items.Objects(i)) == value) {
                index = i;
                break;
            }
        }
    }
    if (ItemIndex() != 0 || index != 0)
        SetItemIndex(index);
    fSelected = value;
    update();
}

void TFastColorBox::Change()
{
    TAutoCompleteCombo::Change();
    const int index = ItemIndex();
    if (index > 0) {
        SetSelected(GetColor(index));
        return;
    }
    if (index < 0 || Items().Count() == 0)
        return;
    // Row 0 was picked: the dialog starts from its colour, and leaving it without a choice keeps
    // the old number.
    const TColor custom = ColorToRGB(GetColor(0));
    if (const auto chosen = customColorDialog()(custom, CustomColorLine(custom))) {
        Items().SetObject(0, *chosen);
        update();
    }
}

void TFastColorBox::DrawItem(QPainter &canvas,
                             int index,
                             const QString &text,
                             const QRect &rect,
                             TListItemState state,
                             bool &defaultDraw)
{
    if (index < 0 || index >= Items().Count()) {
        defaultDraw = true;
        return;
    }
    defaultDraw = false;
    const QBrush rowBrush = canvas.brush();
    canvas.fillRect(rect, rowBrush);
    // A square one pixel inside the row: a row 20 high at 0,0 gives 18 by 18 at 1,1.
    const QRect swatch
        = QRect(rect.left(), rect.top(), rect.height(), rect.height()).adjusted(1, 1, -1, -1);
    const TColor rgb = ColorToRGB(GetColor(index));
    FillSolidRect(canvas, swatch, rgb);
    // With the swatch's own colour the outline does not show. One channel above 192 is enough for
    // black; darker swatches get white, but only on a selected row.
    TColor frame = rgb;
    if (ColorRed(rgb) > 192 || ColorGreen(rgb) > 192 || ColorBlue(rgb) > 192)
        frame = clBlack;
    else if (state & odSelected)
        frame = clWhite;
    DrawRectangleOutline(canvas, swatch, frame);
    canvas.setBrush(rowBrush);
    const QFontMetrics metrics = canvas.fontMetrics();
    const int x = swatch.x() + swatch.width() + ScaleForDpi(5);
    const int y = rect.top() + (rect.height() - metrics.height()) / 2;
    // The width is counted from x() + width(), as QRect's right() lies one pixel short of the
    // edge.
    canvas.drawText(QRect(x, y, rect.x() + rect.width() - x, metrics.height()),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    text);
}
