#include "grid/tfloateditinplaceedit.h"

#include "foundation/formatsettings.h"
#include "grid/tfloatgrid.h"

#include <QKeyEvent>
#include <QLoggingCategory>
#include <QScopeGuard>

namespace {

Q_LOGGING_CATEGORY(lcFloatGridEdit, "zelvo.grid.edit")

} // namespace

TFloatEditInplaceEdit::TFloatEditInplaceEdit(QWidget *parent)
    : TInplaceEdit(parent)
{}

TFloatGrid *TFloatEditInplaceEdit::floatGrid() const
{
    return qobject_cast<TFloatGrid *>(Grid());
}

bool TFloatEditInplaceEdit::KeyPress(QChar &ch)
{
    // The grid opens the editor with the null character: it types nothing, and what the user
    // typed follows as a character of its own.
    if (ch.isNull())
        return false;
    if (fNumericalDecimalPressed)
        ch = LocaleFormatSettings().DecimalSeparator;
    return TInplaceEdit::KeyPress(ch);
}

void TFloatEditInplaceEdit::keyPressEvent(QKeyEvent *event)
{
    TFloatGrid *grid = floatGrid();
    if (!grid) {
        TInplaceEdit::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    const Qt::KeyboardModifiers shift = event->modifiers() & ~Qt::KeypadModifier;
    fNumericalDecimalPressed = keypad && (key == Qt::Key_Period || key == Qt::Key_Comma);
    const auto reset = qScopeGuard([this] { fNumericalDecimalPressed = false; });
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // The grid learns of Enter before the editor toggles on its character.
        int gridKey = key;
        try {
            grid->KeyDown(gridKey, shift);
        } catch (const std::exception &error) {
            qCWarning(lcFloatGridEdit) << "key" << error.what();
            GridBeep();
        }
    }
    TInplaceEdit::keyPressEvent(event);
    // The base hands these keys to the grid as keys only; their characters finish the edit.
    if (key == Qt::Key_Escape
        || ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(shift & Qt::AltModifier))) {
        QChar ch = key == Qt::Key_Escape ? QChar(0x1b) : QChar(u'\t');
        try {
            KeyPress(ch);
        } catch (const std::exception &error) {
            qCWarning(lcFloatGridEdit) << "key" << error.what();
            GridBeep();
        }
    }
}
