#include "grid/tgriddatetimepicker.h"

#include "foundation/formatsettings.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>

TGridDateTimePicker::TGridDateTimePicker(QWidget *parent)
    : QDateTimeEdit(parent)
{
    const QLocale locale;
    setDisplayFormat(locale.dateFormat(QLocale::ShortFormat) + u' '
                     + locale.timeFormat(QLocale::ShortFormat));
    setCalendarPopup(true);
}

double TGridDateTimePicker::DateTime() const
{
    const QDateTime now = dateTime();
    if (now == fSetDateTime)
        return fSetValue;
    return DateTimeFromQDateTime(now);
}

void TGridDateTimePicker::SetDateTime(double value)
{
    QDateTime shown = QDateTimeFromDateTime(value);
    if (!shown.isValid())
        shown = QDateTime::currentDateTime();
    setDateTime(shown);
    // What the widget made of it, which a clamp to its range may have changed.
    fSetDateTime = dateTime();
    fSetValue = fSetDateTime == shown ? value : DateTimeFromQDateTime(fSetDateTime);
}

bool TGridDateTimePicker::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            return true;
        default:
            break;
        }
    } else if (event->type() == QEvent::KeyPress) {
        // Tab is the picker's, not a move to the next control.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            keyPressEvent(static_cast<QKeyEvent *>(event));
            return true;
        }
    }
    return QDateTimeEdit::event(event);
}

void TGridDateTimePicker::keyPressEvent(QKeyEvent *event)
{
    int key = event->key();
    event->accept();
    if (fOnKeyDown) {
        fOnKeyDown(this, key, event->modifiers() & ~Qt::KeypadModifier);
        if (key == 0)
            return;
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
        return;
    const Qt::KeyboardModifiers shift = event->modifiers() & ~Qt::KeypadModifier;
    if ((key == Qt::Key_F4 && shift == Qt::NoModifier)
        || (key == Qt::Key_Down && shift == Qt::AltModifier)) {
        // The calendar drops down from the keyboard too; the widget opens it only for a press
        // on its arrow.
        QStyleOptionComboBox option;
        option.initFrom(this);
        option.editable = true;
        option.subControls = QStyle::SC_All;
        const QPoint arrow
            = style()
                  ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this)
                  .center();
        QMouseEvent press(QEvent::MouseButtonPress,
                          QPointF(arrow),
                          QPointF(mapToGlobal(arrow)),
                          Qt::LeftButton,
                          Qt::LeftButton,
                          Qt::NoModifier);
        mousePressEvent(&press);
        return;
    }
    QDateTimeEdit::keyPressEvent(event);
    // The grid under it must not act on a key meant for the picker.
    event->accept();
}

void TGridDateTimePicker::focusOutEvent(QFocusEvent *event)
{
    QDateTimeEdit::focusOutEvent(event);
    // Its own calendar or another program's window does not end the edit.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    if (fOnExit)
        fOnExit(this);
}
