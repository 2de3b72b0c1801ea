#pragma once

#include <QList>
#include <QPointer>
#include <QTextCharFormat>
#include <QTextEdit>
#include <QWidget>

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QSpinBox;
class QToolBar;
class QToolButton;
class TFastColorBox;

// The formatting tool bar of a rich-text control: clipboard and undo, font name, size and colour,
// bold, italic, underline, alignment and bullets. It shows the format at the caret whenever the
// control's selection or caret moves. A format choice applies to the selection, or without one to
// the typing format only, so no character changes. Main thread only.
class TRichEditToolbar : public QWidget
{
    Q_OBJECT

public:
    explicit TRichEditToolbar(QWidget *owner = nullptr);

    QTextEdit *Editor() const { return fEditor; }
    // The control worked on (not owned); the bar follows its caret from here on.
    void SetEditor(QTextEdit *editor);
    QString Caption() const;
    void SetCaption(const QString &value);

    // The selection's format, or without a selection the typing format.
    QTextCharFormat CurrText() const;
    // Fills FontName with the font families, sorted.
    void GetFontNames();
    // Shows the format at the caret and the state of the edit actions.
    void EditorSelectionChange();

    QToolBar *StandardToolBar = nullptr;
    QLabel *Panel7 = nullptr;
    QToolButton *CutButton = nullptr;
    QToolButton *CopyButton = nullptr;
    QToolButton *PasteButton = nullptr;
    QToolButton *UndoButton = nullptr;
    QComboBox *FontName = nullptr;
    QSpinBox *FontSize = nullptr;
    QToolButton *BoldButton = nullptr;
    QToolButton *ItalicButton = nullptr;
    QToolButton *UnderlineButton = nullptr;
    QToolButton *LeftAlign = nullptr;
    QToolButton *CenterAlign = nullptr;
    QToolButton *RightAlign = nullptr;
    QToolButton *BulletsButton = nullptr;
    TFastColorBox *ColorBox1 = nullptr;

    QList<QAction *> ActionList2;
    QAction *EditUndoCmd = nullptr;
    QAction *EditCutCmd = nullptr;
    QAction *EditCopyCmd = nullptr;
    QAction *EditPasteCmd = nullptr;
    QAction *EditFontCmd = nullptr;

    // True while the bar copies the control's format into its controls: the change handlers then
    // do nothing.
    bool FUpdating = false;

private:
    void mergeFormat(const QTextCharFormat &format);
    void setAlignment(Qt::Alignment alignment);
    void setBullets(bool on);
    void updateActions();

    QPointer<QTextEdit> fEditor;
    QActionGroup *fAlignGroup = nullptr;
    // The actions with keys, which the control carries.
    QList<QAction *> fFormatActions;
};
