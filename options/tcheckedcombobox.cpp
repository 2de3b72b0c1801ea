/*
 * Turns a QComboBox into a list of tick boxes. The ticks live only in the item model, and the
 * closed box works out its text from them at each paint, so there is no second copy to keep in
 * step. eventFilter sees the popup's mouse and key events first and turns them into Toggle calls,
 * holding back those that would close the list.
 */
#include "options/tcheckedcombobox.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStylePainter>

TCheckedComboBox::TCheckedComboBox(QWidget *parent)
    : QComboBox(parent)
    , fModel(new QStandardItemModel(this))
{
    setModel(fModel);
    // Mouse events reach the list's viewport and key events the list itself, so the filter has to
    // sit on both.
    view()->viewport()->installEventFilter(this);
    view()->installEventFilter(this);
}

void TCheckedComboBox::AddEntry(const QString &text, int data)
{
    auto *item = new QStandardItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    // An item without a value in this role is drawn without a check box, so the unticked state is
    // set explicitly.
    item->setData(Qt::Unchecked, Qt::CheckStateRole);
    item->setData(data, Qt::UserRole);
    fModel->appendRow(item);
}

int TCheckedComboBox::EntryCount() const
{
    return fModel->rowCount();
}

// The index must lie between 0 and EntryCount() - 1, as in the other accessors by index: item()
// returns null outside that range. Toggle alone checks it.
QString TCheckedComboBox::EntryText(int index) const
{
    return fModel->item(index)->text();
}

void TCheckedComboBox::SetEntryText(int index, const QString &text)
{
    fModel->item(index)->setText(text);
    update();
}

int TCheckedComboBox::EntryData(int index) const
{
    return fModel->item(index)->data(Qt::UserRole).toInt();
}

bool TCheckedComboBox::Checked(int index) const
{
    return fModel->item(index)->checkState() == Qt::Checked;
}

void TCheckedComboBox::SetChecked(int index, bool value)
{
    fModel->item(index)->setCheckState(value ? Qt::Checked : Qt::Unchecked);
    update();
}

QString TCheckedComboBox::CheckedText() const
{
    QStringList names;
    for (int i = 0; i < fModel->rowCount(); ++i) {
        if (Checked(i))
            names << EntryText(i);
    }
    return names.join(QStringLiteral(", "));
}

void TCheckedComboBox::Toggle(int index)
{
    // Space pressed with no current entry arrives here as row -1 and is ignored.
    if (index < 0 || index >= fModel->rowCount())
        return;
    SetChecked(index, !Checked(index));
    Q_EMIT CheckedChanged();
}

void TCheckedComboBox::showPopup()
{
    // Cleared at each opening, as a press whose release never reached the list would otherwise
    // leave it set.
    fPressedInList = false;
    QComboBox::showPopup();
}

void TCheckedComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText = CheckedText();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool TCheckedComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view()->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            fPressedInList = true;
            // The press goes on to the list, which still makes the entry under the mouse current.
            return false;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            // The release of the click that opened the list ticks nothing.
            const QModelIndex index
                = view()->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
            if (fPressedInList && index.isValid())
                Toggle(index.row());
            fPressedInList = false;
            return true; // the popup stays open
        }
        // The second press of a double click comes as this event and leaves fPressedInList false,
        // so its release ticks nothing: a double click flips an entry once, not twice.
        if (event->type() == QEvent::MouseButtonDblClick)
            return true;
    }
    if (watched == view() && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return
            || key->key() == Qt::Key_Enter) {
            if (key->key() == Qt::Key_Space) {
                // Space is consumed after the flip, so that the list's own handling of a checkable
                // item cannot flip it back.
                Toggle(view()->currentIndex().row());
                return true;
            }
        }
    }
    return QComboBox::eventFilter(watched, event);
}
