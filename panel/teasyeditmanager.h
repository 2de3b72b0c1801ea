#pragma once

#include <QFont>
#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <memory>

class QKeyEvent;
class QWidget;
class TEasyItem;
class TEasyListview;

// An in-place editor over an item's text. The edit manager creates it through the list
// (DoItemCreateEditor), places it and routes the keys: a key first goes to EditorKeyPress,
// which may consume it; Enter then accepts, Escape cancels, and losing the focus accepts.
class TEasyEditor
{
public:
    virtual ~TEasyEditor();

    // Makes the editing widget as a child of parent over rect, holding text in font.
    virtual void Create(QWidget *parent, const QRect &rect, const QString &text, const QFont &font)
        = 0;
    virtual QWidget *Widget() const = 0;
    virtual QString Text() const = 0;
    // Focuses the widget and selects what the user is most likely to change; false when the
    // widget cannot take the focus.
    virtual bool SetEditorFocus();
    // Sees each key before the widget; true consumes it.
    virtual bool EditorKeyPress(QKeyEvent *event);

    TEasyItem *Item() const { return fItem; }
    int Column() const { return fColumn; }

private:
    friend class TEasyEditManager;

    TEasyItem *fItem = nullptr;
    int fColumn = 0;
};

// A single-line editor (the report and list views).
class TEasyStringEditor : public TEasyEditor
{
public:
    ~TEasyStringEditor() override;
    void
    Create(QWidget *parent, const QRect &rect, const QString &text, const QFont &font) override;
    QWidget *Widget() const override;
    QString Text() const override;
    bool SetEditorFocus() override;

protected:
    QLineEdit *Edit() const { return fEdit; }

private:
    QPointer<QLineEdit> fEdit;
};

// A multi-line editor whose text wraps under the item (the icon views); Enter still accepts, so
// the text never holds a line break.
class TEasyMemoEditor : public TEasyEditor
{
public:
    ~TEasyMemoEditor() override;
    void
    Create(QWidget *parent, const QRect &rect, const QString &text, const QFont &font) override;
    QWidget *Widget() const override;
    QString Text() const override;
    bool SetEditorFocus() override;

protected:
    QPlainTextEdit *Edit() const { return fEdit; }

private:
    QPointer<QPlainTextEdit> fEdit;
};

// Runs the in-place editing of one list: begins and ends an edit, and arms the delayed edit of a
// click on the caption of an item that was already the only one selected (ClickDelay ms later,
// unless a double click or another press comes first). Main thread only.
class TEasyEditManager : public QObject
{
    Q_OBJECT

public:
    explicit TEasyEditManager(TEasyListview *listView);
    ~TEasyEditManager() override;

    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool value);
    int ClickDelay() const { return fClickTimer.interval(); }
    void SetClickDelay(int ms) { fClickTimer.setInterval(ms); }
    // The editor's font; the list's font when not set.
    QFont Font() const;
    void SetFont(const QFont &font);

    // Starts editing the item's column: asks the list (DoItemEditBegin), takes the text to edit
    // from it (DoItemGetEditCaption) and shows its editor (DoItemCreateEditor). False when
    // disabled, refused or the item is not shown. A running edit is accepted first.
    bool BeginEdit(TEasyItem *item, int column = 0);
    // Ends the edit; accepted with a changed text, the list sets the new text
    // (DoItemSetCaption). Nothing happens without an edit.
    void EndEdit(bool accept);
    bool Editing() const { return fEditor != nullptr; }
    TEasyEditor *Editor() const { return fEditor.get(); }
    TEasyItem *EditItem() const { return fEditor ? fEditor->Item() : nullptr; }

    // The delayed edit of a click.
    void ArmClick(TEasyItem *item);
    void CancelClick();
    bool ClickArmed() const { return fClickTimer.isActive(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TEasyListview *fListView;
    std::unique_ptr<TEasyEditor> fEditor;
    QString fStartText;
    QTimer fClickTimer;
    TEasyItem *fClickItem = nullptr;
    QFont fFont;
    bool fFontSet = false;
    bool fEnabled = false;
    bool fEnding = false;
    // An edit ended from a focus handler while its editor takes the focus: the editor is still
    // running its own code, so it is freed once that returns.
    bool fFocusing = false;
    std::unique_ptr<TEasyEditor> fEndedWhileFocusing;
};
