#pragma once

#include "controls/tautocompletepopup.h"

#include <QPointer>

class TFloatGrid;
class TFloatEditInplaceEdit;

// The data grid's list popup over a cell or over the word at the caret of its cell editor.
// DataType says what the cell holds and what a choice writes into it:
//   0 a lookup list storing the item's text (fixed list),
//   1 an inline choice list or a lookup list storing the item's position (fixed list),
//   2 a lookup list storing the item's object number (fixed list),
//   3 a suggestion list or an editable lookup: free text, the entry chosen in the list or the
//     typed text,
//   4 word completion in the cell editor: the chosen text replaces the word at the caret.
// A choice marks the cell changed, reports it (OnChange, then OnChanged once). Escape and a
// click outside write nothing. Main thread only.
class TFloatGridPopup : public TAutoCompletePopup
{
    Q_OBJECT

public:
    explicit TFloatGridPopup(TFloatGrid *grid);

    TFloatGrid *FloatGrid = nullptr;
    int Row = -1;
    int Col = -1;
    int DataType = 0;
    // The cell editor whose word is completed (DataType 4).
    QPointer<TFloatEditInplaceEdit> InplaceEdit;

    void DrawItem(QPainter &canvas,
                  int index,
                  const QString &text,
                  const QRect &rect,
                  TListItemState state) override;
    void CloseUp(bool escaped) override;
    TAutoCompleteListType GetListType() const override;
    int GetInitialItemIndex() const override;
    QString GetInitialText() const override;
    void DoGetItems(const QString &line, TComboItems &items, QString &prefix) override;
    void Open() override;

protected:
    QWidget *FocusOwner() const override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The selected entry with the level it lies on ("Tank1." + "Temp"); empty without one.
    QString chosenText() const;
    // The position among the items of the item named text; -1 when none is.
    int itemPosition(const QString &text) const;
    // The cell's integer, or -1 when its text is no integer.
    int cellInteger() const;
    // Stores text as the cell's own and reports the cell as the user's change.
    void writeCell(const QString &text);
    void clearEditorFlag();

    // The window was shown since the last Open: an in-place list that came out empty at once
    // closes before anything was offered, and takes nothing over.
    bool fShown = false;
};
