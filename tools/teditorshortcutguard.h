#pragma once

#include <QObject>
#include <QPointer>

class QKeyEvent;
class QWidget;

// Keeps the keys of a focused text editor (the path bar's edit, a list's rename editor, a tool's
// field) from the shortcuts of a window's actions: Ctrl+A, the clipboard and undo keys, Home, End,
// Delete, Backspace, Left, Right, F2 and typed text reach the editor as key presses, while the
// same keys in any other widget (the file list) still run the window's commands. Covers the window
// and its floating tool windows (bars), which share its shortcuts. Main thread only.
class TEditorShortcutGuard : public QObject
{
    Q_OBJECT

public:
    explicit TEditorShortcutGuard(QWidget *window, QObject *parent = nullptr);
    ~TEditorShortcutGuard() override;

    // A widget that edits text while it has the focus: a line edit, a text edit, a spin box, an
    // editable combo box.
    static bool IsTextEditor(const QWidget *widget);
    // A key a text editor uses for itself.
    static bool IsEditorKey(const QKeyEvent &key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool sharesWindowShortcuts(const QWidget *widget) const;

    QPointer<QWidget> fWindow;
};
