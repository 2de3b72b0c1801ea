#pragma once

#include <QLineEdit>

class TCustomGridEx;

// The frameless single-line editor the grid lays over its current cell. It loads its text,
// mask and limit from the grid, writes every user edit back through it and hands navigation
// keys on, so arrows, page keys, Escape and Tab move between cells while it has the focus.
class TInplaceEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TInplaceEdit(QWidget *parent = nullptr);

    TCustomGridEx *Grid() const { return fGrid; }
    void SetGrid(TCustomGridEx *grid);

    // Caret after the last character, nothing selected.
    void Deselect();
    // Repaints the grid under it, hides it, and leaves the focus with the grid.
    void Hide();
    void Invalidate();
    void Move(const QRect &loc);
    void UpdateLoc(const QRect &loc);
    bool PosEqual(const QRect &rect) const;
    void SetFocus();
    bool Visible() const { return isVisible(); }
    int EditLimit() const { return fEditLimit; }

    virtual void BoundsChanged();
    virtual void UpdateContents();

    // The press time of the grid's last left click, for a double click across grid and editor.
    quint64 FClickTime = 0;

    // Runs one character through the editor's character handling, as typed.
    void KeyPressChar(QChar ch);

protected:
    // The editor's character step: false when the character goes no further.
    virtual bool KeyPress(QChar &ch);
    bool EditCanModify() const;

    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    void internalMove(const QRect &loc, bool redraw);
    bool leftSide() const;
    bool rightSide() const;
    void sendToGrid(QKeyEvent *event);

    TCustomGridEx *fGrid = nullptr;
    int fEditLimit = 0;
    bool fLoading = false;
};
