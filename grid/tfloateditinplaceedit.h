#pragma once

#include "grid/tinplaceedit.h"

class TFloatGrid;

// The data grid's in-place editor: Enter reaches the grid's own key handling first, so that the
// grid can finish the edit and move on, and the numeric pad's decimal key types the locale's
// decimal separator whatever the keyboard layout sends.
class TFloatEditInplaceEdit : public TInplaceEdit
{
    Q_OBJECT

public:
    explicit TFloatEditInplaceEdit(QWidget *parent = nullptr);

protected:
    bool KeyPress(QChar &ch) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    TFloatGrid *floatGrid() const;

    // The key in hand is the numeric pad's decimal key.
    bool fNumericalDecimalPressed = false;
};
