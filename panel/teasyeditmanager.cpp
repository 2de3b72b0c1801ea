#include "panel/teasyeditmanager.h"

#include "panel/teasylistview.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

TEasyEditor::~TEasyEditor() = default;

bool TEasyEditor::SetEditorFocus()
{
    QWidget *widget = Widget();
    if (!widget)
        return false;
    widget->setFocus(Qt::OtherFocusReason);
    return true;
}

bool TEasyEditor::EditorKeyPress(QKeyEvent *)
{
    return false;
}

TEasyStringEditor::~TEasyStringEditor()
{
    // The widget may be in the middle of its own event (losing the focus ended the edit).
    if (fEdit)
        fEdit->deleteLater();
}

void TEasyStringEditor::Create(QWidget *parent,
                               const QRect &rect,
                               const QString &text,
                               const QFont &font)
{
    fEdit = new QLineEdit(parent);
    fEdit->setFont(font);
    fEdit->setFrame(true);
    fEdit->setText(text);
    const int height = std::max(rect.height(), fEdit->sizeHint().height());
    fEdit->setGeometry(rect.left(), rect.center().y() + 1 - height / 2, rect.width(), height);
    fEdit->show();
}

QWidget *TEasyStringEditor::Widget() const
{
    return fEdit;
}

QString TEasyStringEditor::Text() const
{
    return fEdit ? fEdit->text() : QString();
}

bool TEasyStringEditor::SetEditorFocus()
{
    if (!TEasyEditor::SetEditorFocus())
        return false;
    fEdit->selectAll();
    return true;
}

TEasyMemoEditor::~TEasyMemoEditor()
{
    if (fEdit)
        fEdit->deleteLater();
}

void TEasyMemoEditor::Create(QWidget *parent,
                             const QRect &rect,
                             const QString &text,
                             const QFont &font)
{
    fEdit = new QPlainTextEdit(parent);
    fEdit->setFont(font);
    fEdit->setPlainText(text);
    fEdit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    fEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fEdit->setGeometry(rect);
    fEdit->show();
}

QWidget *TEasyMemoEditor::Widget() const
{
    return fEdit;
}

QString TEasyMemoEditor::Text() const
{
    return fEdit ? fEdit->toPlainText() : QString();
}

bool TEasyMemoEditor::SetEditorFocus()
{
    if (!TEasyEditor::SetEditorFocus())
        return false;
    fEdit->selectAll();
    return true;
}

TEasyEditManager::TEasyEditManager(TEasyListview *listView)
    : QObject(listView)
    , fListView(listView)
{
    fClickTimer.setSingleShot(true);
    fClickTimer.setInterval(300);
    connect(&fClickTimer, &QTimer::timeout, this, [this] {
        TEasyItem *item = fClickItem;
        fClickItem = nullptr;
        if (item)
            BeginEdit(item, 0);
    });
}

TEasyEditManager::~TEasyEditManager()
{
    // Dropped without asking the list, which may be going away.
    if (fEditor && fEditor->Widget())
        fEditor->Widget()->removeEventFilter(this);
    fEditor.reset();
}

void TEasyEditManager::SetEnabled(bool value)
{
    fEnabled = value;
    if (!value) {
        CancelClick();
        EndEdit(false);
    }
}

QFont TEasyEditManager::Font() const
{
    return fFontSet ? fFont : fListView->Look().font;
}

void TEasyEditManager::SetFont(const QFont &font)
{
    fFont = font;
    fFontSet = true;
}

bool TEasyEditManager::BeginEdit(TEasyItem *item, int column)
{
    CancelClick();
    if (!fEnabled || !item || item->ListView() != fListView || fEnding)
        return false;
    if (fEditor)
        EndEdit(true);
    if (!fListView->DoItemEditBegin(item, column))
        return false;
    fListView->MakeVisible(item, emvAuto);
    const TEasyItemGeometry geometry = fListView->ItemGeometry(item);
    if (geometry.edit.isEmpty())
        return false;
    std::unique_ptr<TEasyEditor> editor = fListView->DoItemCreateEditor(item, column);
    if (!editor)
        return false;
    editor->fItem = item;
    editor->fColumn = column;
    fStartText = fListView->DoItemGetEditCaption(item, column);
    editor->Create(fListView->viewport(), geometry.edit, fStartText, Font());
    QWidget *widget = editor->Widget();
    if (!widget)
        return false;
    widget->installEventFilter(this);
    fEditor = std::move(editor);
    TEasyEditor *focusing = fEditor.get();
    fFocusing = true;
    const bool focused = focusing->SetEditorFocus();
    fFocusing = false;
    if (fEditor.get() != focusing) {
        fEndedWhileFocusing.reset();
        return false;
    }
    if (!focused) {
        EndEdit(false);
        return false;
    }
    return true;
}

void TEasyEditManager::EndEdit(bool accept)
{
    if (!fEditor || fEnding)
        return;
    fEnding = true;
    std::unique_ptr<TEasyEditor> editor = std::move(fEditor);
    QWidget *widget = editor->Widget();
    if (widget)
        widget->removeEventFilter(this);
    const bool hadFocus = widget && widget->hasFocus();
    const QString text = editor->Text();
    if (accept && text != fStartText)
        fListView->DoItemSetCaption(editor->Item(), editor->Column(), text);
    if (widget)
        widget->hide();
    if (fFocusing)
        fEndedWhileFocusing = std::move(editor);
    else
        editor.reset();
    if (hadFocus)
        fListView->setFocus(Qt::OtherFocusReason);
    fEnding = false;
}

void TEasyEditManager::ArmClick(TEasyItem *item)
{
    if (!fEnabled || !item)
        return;
    fClickItem = item;
    fClickTimer.start();
}

void TEasyEditManager::CancelClick()
{
    fClickTimer.stop();
    fClickItem = nullptr;
}

bool TEasyEditManager::eventFilter(QObject *watched, QEvent *event)
{
    if (!fEditor || watched != fEditor->Widget())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (fEditor->EditorKeyPress(key))
            return true;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            EndEdit(true);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            EndEdit(false);
            return true;
        }
        break;
    }
    case QEvent::FocusOut:
        EndEdit(true);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
