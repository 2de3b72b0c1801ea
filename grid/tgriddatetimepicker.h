#pragma once

#include <QDateTimeEdit>

#include <functional>

// The data grid's date-time picker for "&" cells with a picture of their own: the locale's short
// date and time, with a calendar that drops down. The grid binds it to a cell and stores its
// value when it is left.
class TGridDateTimePicker : public QDateTimeEdit
{
    Q_OBJECT

public:
    using TKeyEvent = std::function<void(QWidget *Sender, int &Key, Qt::KeyboardModifiers Shift)>;
    using TNotifyEvent = std::function<void(QWidget *Sender)>;

    explicit TGridDateTimePicker(QWidget *parent = nullptr);

    // The value set, to the millisecond, until the user changes it.
    double DateTime() const;
    void SetDateTime(double value);

    // The bound cell; -1, -1 when none.
    int Col() const { return fCol; }
    int Row() const { return fRow; }
    void SetCell(int ACol, int ARow)
    {
        fCol = ACol;
        fRow = ARow;
    }

    void SetOnKeyDown(TKeyEvent handler) { fOnKeyDown = std::move(handler); }
    void SetOnExit(TNotifyEvent handler) { fOnExit = std::move(handler); }

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    double fSetValue = 0;
    QDateTime fSetDateTime;
    int fCol = -1;
    int fRow = -1;
    TKeyEvent fOnKeyDown;
    TNotifyEvent fOnExit;
};
