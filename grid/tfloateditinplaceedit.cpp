#include "grid/tfloateditinplaceedit.h"

#include "foundation/formatsettings.h"
#include "grid/tfloatgrid.h"
#include "grid/tfloatgridpopup.h"

#include <QKeyEvent>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTimer>

namespace {

Q_LOGGING_CATEGORY(lcFloatGridEdit, "zelvo.grid.edit")

} // namespace

TFloatEditInplaceEdit::TFloatEditInplaceEdit(QWidget *parent)
    : TInplaceEdit(parent)
    , fAutoCompleteTimer(new QTimer(this))
{
    fAutoCompleteTimer->setSingleShot(true);
    fAutoCompleteTimer->setInterval(500);
    connect(fAutoCompleteTimer, &QTimer::timeout, this, [this] {
        try {
            ShowAutoComplete();
        } catch (const std::exception &error) {
            qCWarning(lcFloatGridEdit) << "completion" << error.what();
        }
    });
}

void TFloatEditInplaceEdit::splitAtCaret(QString &head, QString &word, QString &rest) const
{
    const QString all = text();
    head = all.left(TFloatGrid::LastNonWordChar(all.left(cursorPosition())));
    const QString tail = all.mid(head.size());
    const int end = TFloatGrid::FirstNonWordChar(tail);
    word = end > 0 ? tail.left(end - 1) : tail;
    rest = tail.mid(word.size());
}

void TFloatEditInplaceEdit::ShowAutoComplete()
{
    fAutoCompleteTimer->stop();
    TFloatGrid *grid = floatGrid();
    if (!grid || !isVisible())
        return;
    const int col = grid->Col();
    const int row = grid->Row();
    const TComboItems *items = grid->GetCellStrings(col, row);
    if (!items && !grid->OnAutoCompleteGetItems())
        return;
    QString head;
    QString rest;
    splitAtCaret(head, fAutoCompleteTxt, rest);
    TFloatGridPopup *popup = grid->GridPopup();
    popup->Items() = items ? *items : TComboItems();
    // Without a list of its own the grid's supplier decides what matches.
    if (items && !popup->AnyItemContains(fAutoCompleteTxt))
        return;
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    popup->AutoCompleteRect
        = QRect(origin.x() + fontMetrics().horizontalAdvance(head) + 2, origin.y(), 100, height());
    popup->InplaceEdit = this;
    popup->Row = row;
    popup->Col = col;
    popup->DataType = 4;
    popup->Open();
    // Set only once something was offered, so that no keystroke is lost when nothing was.
    InAutoComplete = popup->isVisible();
}

void TFloatEditInplaceEdit::ApplyAutoComplete(const QString &value)
{
    QString head;
    QString word;
    QString rest;
    splitAtCaret(head, word, rest);
    setText(head + value + rest);
    setCursorPosition(int(head.size() + value.size()));
    deselect();
}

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
    if (InAutoComplete) {
        InAutoComplete = false;
        return false;
    }
    if (fNumericalDecimalPressed)
        ch = LocaleFormatSettings().DecimalSeparator;
    if (!TInplaceEdit::KeyPress(ch))
        return false;
    const TFloatGrid *grid = floatGrid();
    if (grid && !ch.isNull() && grid->AutoCompleteActivationChars().contains(ch))
        fAutoCompleteTimer->start();
    return true;
}

void TFloatEditInplaceEdit::keyPressEvent(QKeyEvent *event)
{
    TFloatGrid *grid = floatGrid();
    if (!grid) {
        TInplaceEdit::keyPressEvent(event);
        return;
    }
    fAutoCompleteTimer->stop();
    const int key = event->key();
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    const Qt::KeyboardModifiers shift = event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Space && shift == Qt::ControlModifier) {
        event->accept();
        try {
            ShowAutoComplete();
        } catch (const std::exception &error) {
            qCWarning(lcFloatGridEdit) << "completion" << error.what();
            GridBeep();
        }
        return;
    }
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
