#pragma once

#include <QComboBox>

class QStandardItemModel;

// A drop-down list with a check box per entry. Its popup stays open while entries are ticked (a
// click or Space); the closed box shows the ticked entries' texts joined by ", ". Only a user's
// tick raises CheckedChanged; SetChecked from code raises nothing. Main thread only.
class TCheckedComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TCheckedComboBox(QWidget *parent = nullptr);

    // Appends an entry carrying data, not ticked.
    void AddEntry(const QString &text, int data);
    int EntryCount() const;
    QString EntryText(int index) const;
    void SetEntryText(int index, const QString &text);
    int EntryData(int index) const;
    bool Checked(int index) const;
    void SetChecked(int index, bool value);
    // The ticked entries' texts joined by ", ".
    QString CheckedText() const;
    // Flips an entry as a user's tick does (raises CheckedChanged).
    void Toggle(int index);

    void showPopup() override;
    void paintEvent(QPaintEvent *event) override;

Q_SIGNALS:
    void CheckedChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QStandardItemModel *fModel;
    bool fPressedInList = false;
};
