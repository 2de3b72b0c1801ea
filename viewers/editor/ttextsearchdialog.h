#pragma once

#include "foundation/itranslatable.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QRadioButton;

// The question of an editor page before a search: the text with its history and the options.
// The dialog remembers nothing itself: the page fills its properties from its search settings
// and reads them back after OK (ExecuteTextSearchDialog does both). OK puts the typed text at the
// top of the history (an entry equal but for letter case gives way to it); Cancel changes
// nothing. Modal to the owner's window and centred on it, the search text focused and selected;
// Enter is OK, Escape Cancel. Main thread only.
class TTextSearchDialog : public QDialog, public ITranslatable
{
    Q_OBJECT

public:
    explicit TTextSearchDialog(QWidget *owner);
    ~TTextSearchDialog() override;

    bool SearchBackwards() const;
    void SetSearchBackwards(bool value);
    bool SearchCaseSensitive() const;
    void SetSearchCaseSensitive(bool value);
    bool SearchWholeWords() const;
    void SetSearchWholeWords(bool value);
    bool SearchFromCursor() const;
    void SetSearchFromCursor(bool value);
    bool SearchInSelectionOnly() const;
    void SetSearchInSelectionOnly(bool value);
    bool SearchRegularExpression() const;
    void SetSearchRegularExpression(bool value);
    QString SearchText() const;
    void SetSearchText(const QString &value);
    // The first 10 entries of the history, joined by CR LF; writing replaces the whole list by
    // the lines of the text (the typed text stays).
    QString SearchTextHistory() const;
    void SetSearchTextHistory(const QString &value);

    void Translate() override;
    void accept() override;

    QLabel *Label1 = nullptr;
    QComboBox *cbSearchText = nullptr;
    QGroupBox *gbSearchOptions = nullptr;
    QCheckBox *cbSearchCaseSensitive = nullptr;
    QCheckBox *cbSearchWholeWords = nullptr;
    QCheckBox *cbSearchFromCursor = nullptr;
    QCheckBox *cbSearchSelectedOnly = nullptr;
    QCheckBox *cbRegularExpression = nullptr;
    QGroupBox *rgSearchDirection = nullptr;
    QRadioButton *rbForward = nullptr;
    QRadioButton *rbBackward = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    // For the replace dialog: adds its row below the search text and registers for texts.
    struct TReplaceTag
    {
    };
    TTextSearchDialog(QWidget *owner, TReplaceTag);

    // The grid of the text rows (label, combo box), for the replace dialog's row.
    QGridLayout *fTextGrid = nullptr;

    void showEvent(QShowEvent *event) override;
    // Puts the combo box's typed text at the top of its list (see the class comment).
    static void PutTextOnTop(QComboBox *combo);
    static QString HistoryOf(const QComboBox *combo);
    static void SetHistoryOf(QComboBox *combo, const QString &value);
    static QComboBox *NewTextCombo(QWidget *parent);

private:
    void build();

    QButtonGroup *fDirection = nullptr;
    bool fCentred = false;
};
