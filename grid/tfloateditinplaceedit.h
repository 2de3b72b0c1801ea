#pragma once

#include "grid/tinplaceedit.h"

class QTimer;
class TFloatGrid;

// The data grid's in-place editor: Enter reaches the grid's own key handling first, so that the
// grid can finish the edit and move on, and the numeric pad's decimal key types the locale's
// decimal separator whatever the keyboard layout sends. It completes the word at the caret from
// the cell's item list: on Ctrl+Space at once, or half a second after one of the grid's
// activation characters was typed.
class TFloatEditInplaceEdit : public TInplaceEdit
{
    Q_OBJECT

public:
    explicit TFloatEditInplaceEdit(QWidget *parent = nullptr);

    // Set while the grid's popup completes a word here; a character typed meanwhile is eaten.
    // The popup clears it when it closes.
    bool InAutoComplete = false;
    // The word being completed.
    const QString &AutoCompleteTxt() const { return fAutoCompleteTxt; }
    QTimer *AutoCompleteTimer() const { return fAutoCompleteTimer; }

    // Opens the grid's popup on the word at the caret, when the cell has items (or the grid a
    // supplier of them) and some item contains the word.
    void ShowAutoComplete();
    // Replaces the word at the caret by text; the caret goes after it.
    void ApplyAutoComplete(const QString &text);

protected:
    bool KeyPress(QChar &ch) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    TFloatGrid *floatGrid() const;
    // The text before the caret up to and including its last non-word character, and the word
    // that follows it.
    void splitAtCaret(QString &head, QString &word, QString &rest) const;

    QString fAutoCompleteTxt;
    QTimer *fAutoCompleteTimer = nullptr;
    // The key in hand is the numeric pad's decimal key.
    bool fNumericalDecimalPressed = false;
};
