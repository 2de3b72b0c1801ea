#pragma once

#include <QLineEdit>

#include <functional>

// The data grid's masked editor for date, time, date-time and duration cells. Its input mask
// follows the kind of value, Space jumps to the time part, and Up and Down step the selected
// digit while the text stays a valid value. The grid binds it to a cell and stores its value
// when it is left.
class TDateTimeInplaceEdit : public QLineEdit
{
    Q_OBJECT

public:
    // Key, with the key's shift state; the handler sets key to 0 when it took the key.
    using TKeyEvent = std::function<void(QWidget *Sender, int &Key, Qt::KeyboardModifiers Shift)>;
    using TNotifyEvent = std::function<void(QWidget *Sender)>;

    explicit TDateTimeInplaceEdit(QWidget *parent = nullptr);

    // The text's value when it reads as one of the kind, else the last valid value. A text left
    // as it was set gives back the value set, to the millisecond, even where the text shows
    // less (seconds, hours beyond the mask).
    double DateTime();
    void SetDateTime(double value);
    // The kind of value: a word containing "date", "time", "duration", "durationlong" or
    // "durationhours", any case.
    const QString &FormatStr() const { return fFormatStr; }
    void SetFormatStr(const QString &value);

    // The bound cell; -1, -1 when none.
    int Col() const { return fCol; }
    int Row() const { return fRow; }
    void SetCell(int ACol, int ARow)
    {
        fCol = ACol;
        fRow = ARow;
    }
    // 2 after Space (its character is not typed), 1 while a digit step is handled, else 0.
    int Special() const { return fSpecial; }

    // The text for a value of the kind.
    static QString GetDateTimeStr(const QString &Format, double Value);
    // Reads Text as a value of the kind; Value changes only on success.
    static bool GetDateTimeValue(const QString &Format, const QString &Text, double &Value);
    // The input mask for a kind: every field letter of the picture a required digit, the other
    // characters literals, a blank for an empty position.
    static QString EditMaskFor(const QString &Format);

    void SetOnKeyDown(TKeyEvent handler) { fOnKeyDown = std::move(handler); }
    void SetOnExit(TNotifyEvent handler) { fOnExit = std::move(handler); }

protected:
    void UpdateEditMask();
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // True when the key was taken.
    bool stepDigit(int delta);
    QString fittedText(double value) const;

    double fDateTime = 0;
    // The value last set and the text it showed then.
    double fSetValue = 0;
    QString fSetText;
    QString fFormatStr;
    int fCol = -1;
    int fRow = -1;
    int fSpecial = 0;
    TKeyEvent fOnKeyDown;
    TNotifyEvent fOnExit;
};
