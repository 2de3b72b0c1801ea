#include "grid/tdatetimeinplaceedit.h"

#include "grid/floatgriddates.h"
#include "grid/floatgriddatetime.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace {

struct TDtKind
{
    bool date = false;
    bool time = false;
    bool duration = false;
    bool longHours = false; // four hour digits
};

TDtKind dtKind(const QString &format)
{
    const QString word = format.toLower();
    TDtKind kind;
    kind.date = word.contains(QLatin1String("date"));
    kind.time = word.contains(QLatin1String("time"));
    kind.longHours = word.contains(QLatin1String("durationlong"))
                     || word.contains(QLatin1String("durationhours"));
    kind.duration = !kind.date && !kind.time && word.contains(QLatin1String("duration"));
    return kind;
}

// The picture of a kind, without its leading "!": field letters and literals.
QString dtPicture(const TDtKind &kind)
{
    const QString date = GridShortDateSettings().ShortDateFormat;
    const QString time = QStringLiteral("hh:mm");
    if (kind.date && kind.time)
        return date + u' ' + time;
    if (kind.date)
        return date;
    if (kind.longHours && kind.duration)
        return QStringLiteral("hh") + time;
    return time;
}

// A character the input mask would read as a letter of its own.
bool dtMaskSpecial(QChar c)
{
    return QStringLiteral("AaNnXx90Dd#HhBb<>![]{}\\;").contains(c);
}

int dtHourDigits(const TDtKind &kind)
{
    return kind.duration && kind.longHours ? 4 : 2;
}

} // namespace

TDateTimeInplaceEdit::TDateTimeInplaceEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setFrame(false);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetFormatStr(QStringLiteral("DateTime"));
}

QString TDateTimeInplaceEdit::GetDateTimeStr(const QString &Format, double Value)
{
    return GridDateTimeToStr(Format, Value, false);
}

bool TDateTimeInplaceEdit::GetDateTimeValue(const QString &Format,
                                            const QString &Text,
                                            double &Value)
{
    const TDtKind kind = dtKind(Format);
    const TFormatSettings &settings = GridShortDateSettings();
    double value = 0;
    bool ok = false;
    if (kind.date && kind.time)
        ok = TryStrToDateTimeFS(Text, value, settings);
    else if (kind.time)
        ok = TryStrToTimeFS(Text, value, settings);
    else if (kind.date)
        ok = TryStrToDateFS(Text, value, settings);
    else if (kind.duration)
        ok = TryStrToDuration(Text, value);
    if (ok)
        Value = value;
    return ok;
}

QString TDateTimeInplaceEdit::EditMaskFor(const QString &Format)
{
    const TDtKind kind = dtKind(Format);
    const TFormatSettings &settings = GridShortDateSettings();
    QString mask;
    for (const QChar c : dtPicture(kind)) {
        if (QStringLiteral("dmyhs").contains(c.toLower())) {
            mask += u'9';
            continue;
        }
        // The separators as the grid writes them; a duration's hours and minutes always
        // part at ":".
        QChar literal = c;
        if (c == u'/')
            literal = settings.DateSeparator;
        else if (c == u':' && !kind.duration)
            literal = settings.TimeSeparator;
        if (dtMaskSpecial(literal))
            mask += u'\\';
        mask += literal;
    }
    return mask + QStringLiteral("; ");
}

void TDateTimeInplaceEdit::UpdateEditMask()
{
    InitDateFormats();
    setInputMask(EditMaskFor(fFormatStr));
}

void TDateTimeInplaceEdit::SetFormatStr(const QString &value)
{
    fFormatStr = value;
    UpdateEditMask();
}

QString TDateTimeInplaceEdit::fittedText(double value) const
{
    QString text = GetDateTimeStr(fFormatStr, value);
    const TDtKind kind = dtKind(fFormatStr);
    if (kind.duration) {
        // The mask has a place for every hour digit: short hours are filled with zeros.
        const qsizetype colon = text.indexOf(u':');
        const int digits = dtHourDigits(kind);
        if (colon >= 0 && colon < digits && !text.startsWith(u'-'))
            text.prepend(QString(digits - colon, u'0'));
    }
    return text;
}

double TDateTimeInplaceEdit::DateTime()
{
    const QString shown = displayText();
    // Untouched, the text may show less than the value holds; the value stays whole.
    if (shown == fSetText) {
        fDateTime = fSetValue;
        return fDateTime;
    }
    GetDateTimeValue(fFormatStr, shown, fDateTime);
    return fDateTime;
}

void TDateTimeInplaceEdit::SetDateTime(double value)
{
    fDateTime = value;
    setText(fittedText(value));
    fSetValue = value;
    fSetText = displayText();
}

bool TDateTimeInplaceEdit::stepDigit(int delta)
{
    fSpecial = 1;
    const int pos = selectionStart();
    QString stepped = displayText();
    if (pos < 0 || pos >= stepped.size()) {
        fSpecial = 0;
        return false;
    }
    const QChar digit(u'0' + (stepped.at(pos).digitValue() + delta + 10) % 10);
    stepped[pos] = digit;
    double value = 0;
    const bool valid = GetDateTimeValue(fFormatStr, stepped, value);
    if (valid) {
        // As if typed over the selection, so that undo and the modified flag see it.
        insert(QString(digit));
        setSelection(pos, 1);
    }
    fSpecial = 0;
    return valid;
}

bool TDateTimeInplaceEdit::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Space:
            event->accept();
            return true;
        default:
            break;
        }
    } else if (event->type() == QEvent::KeyPress) {
        // Tab is the editor's, not a move to the next control.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            keyPressEvent(static_cast<QKeyEvent *>(event));
            return true;
        }
    }
    return QLineEdit::event(event);
}

void TDateTimeInplaceEdit::keyPressEvent(QKeyEvent *event)
{
    fSpecial = 0;
    int key = event->key();
    const Qt::KeyboardModifiers shift = event->modifiers() & ~Qt::KeypadModifier;
    event->accept();
    if (key == Qt::Key_Space && !(shift & (Qt::ControlModifier | Qt::AltModifier))) {
        // On to the time part: the character after the first blank.
        const QString shown = displayText();
        const qsizetype blank = shown.indexOf(u' ');
        const int pos = blank < 0 ? 0 : int(blank) + 1;
        if (pos < shown.size())
            setSelection(pos, 1);
        fSpecial = 2;
        return;
    }
    if (key == Qt::Key_Escape && shift == Qt::NoModifier && isModified()) {
        // As a masked edit does: what was typed is undone.
        SetDateTime(fSetValue);
        return;
    }
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && selectionLength() == 1
        && displayText().at(selectionStart()).isDigit() && stepDigit(key == Qt::Key_Up ? 1 : -1))
        return;
    if (fOnKeyDown) {
        fOnKeyDown(this, key, shift);
        if (key == 0)
            return;
    }
    // A Tab nobody took goes nowhere; the editor keeps the focus.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return;
    QLineEdit::keyPressEvent(event);
    // Keys the mask edit leaves alone end here: the grid under it must not move meanwhile.
    event->accept();
}

void TDateTimeInplaceEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // A menu of its own or another program's window does not end the edit.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    if (fOnExit)
        fOnExit(this);
}
