/*
 * Builds a formatting tool bar for a QTextEdit and keeps the two in step. Button clicks and box
 * choices pass through mergeFormat, setAlignment and setBullets, which change the text at the
 * editor's cursor and hand the keyboard back to it. In the other direction the editor's cursor,
 * selection and format signals reach EditorSelectionChange, which sets the buttons and boxes from
 * the text while FUpdating keeps those settings from being written back. The edit commands are
 * enabled separately by updateActions, from the selection, the undo history, the read-only state
 * and the clipboard. The bar has nothing to act on until SetEditor attaches an editor.
 */
#include "viewers/editor/trichedittoolbar.h"

#include "controls/tfastcolorbox.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMimeData>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace {

// The theme's picture, or the text alone where the theme has none.
QAction *newAction(
    QObject *owner, const char *name, const QString &text, const char *icon, const QString &hint)
{
    auto *action = new QAction(text, owner);
    action->setObjectName(QString::fromLatin1(name));
    const QIcon themed = QIcon::fromTheme(QString::fromLatin1(icon));
    if (!themed.isNull())
        action->setIcon(themed);
    // A null hint, as the font action passes, lets Qt make the tool tip from the action's text.
    action->setToolTip(hint);
    action->setStatusTip(hint);
    return action;
}

// The button mirrors its action: text, icon, hint, enabled and checked state all come from it, so
// the rest of the code changes the action and not the button. Its object name is the action's
// without "Cmd", so "EditCutCmd" gives "EditCut", while "BoldButton" stays as it is.
QToolButton *newButton(QToolBar *bar, QAction *action)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(action->objectName().replace(QStringLiteral("Cmd"), QString()));
    button->setDefaultAction(action);
    button->setToolButtonStyle(action->icon().isNull() ? Qt::ToolButtonTextOnly
                                                       : Qt::ToolButtonIconOnly);
    // A click must not take the keyboard from the editor, or typing would stop there.
    button->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(button);
    return button;
}

// The standard and extended colours beside the named ones of the program's colour file.
void fillColors(TFastColorBox *box)
{
    LoadNamedColors();
    box->Items() = NamedColors();
    static const struct
    {
        const char *Name;
        TColor Color;
    } standard[] = {
        {"Black", RGBColor(0, 0, 0)},
        {"Maroon", RGBColor(128, 0, 0)},
        {"Green", RGBColor(0, 128, 0)},
        {"Olive", RGBColor(128, 128, 0)},
        {"Navy", RGBColor(0, 0, 128)},
        {"Purple", RGBColor(128, 0, 128)},
        {"Teal", RGBColor(0, 128, 128)},
        {"Gray", RGBColor(128, 128, 128)},
        {"Silver", RGBColor(192, 192, 192)},
        {"Red", RGBColor(255, 0, 0)},
        {"Lime", RGBColor(0, 255, 0)},
        {"Yellow", RGBColor(255, 255, 0)},
        {"Blue", RGBColor(0, 0, 255)},
        {"Fuchsia", RGBColor(255, 0, 255)},
        {"Aqua", RGBColor(0, 255, 255)},
        {"White", RGBColor(255, 255, 255)},
        {"Money Green", RGBColor(192, 220, 192)},
        {"Sky Blue", RGBColor(166, 202, 240)},
        {"Cream", RGBColor(255, 251, 240)},
        {"Medium Gray", RGBColor(160, 160, 164)},
    };
    TComboItems &items = box->Items();
    // Colours are compared by value and not by name, so one that the list already holds under
    // another name is not added a second time. Those that are absent go to the end, in the order
    // of the table.
    for (const auto &entry : standard) {
        bool present = false;
        // The comparison starts at item 1, so a colour that stands only in item 0 is still added.
        for (int i = 1; i < items.Count() && !present; ++i)
            present = TColor(items.Objects(i)) == entry.Color;
        if (!present)
            items.Insert(items.Count(), QString::fromLatin1(entry.Name), entry.Color);
    }
}

QColor toQColor(TColor color)
{
    return QColor(ColorRed(color), ColorGreen(color), ColorBlue(color));
}

} // namespace

TRichEditToolbar::TRichEditToolbar(QWidget *owner)
    : QWidget(owner)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    StandardToolBar = new QToolBar(this);
    StandardToolBar->setObjectName(QStringLiteral("StandardToolBar"));
    StandardToolBar->setIconSize(QSize(16, 16));
    StandardToolBar->setFloatable(false);
    StandardToolBar->setMovable(false);
    layout->addWidget(StandardToolBar);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    Panel7 = new QLabel(QStringLiteral("Issue description"), StandardToolBar);
    Panel7->setObjectName(QStringLiteral("Panel7"));
    Panel7->setFixedWidth(125);
    QFont bold = Panel7->font();
    bold.setBold(true);
    Panel7->setFont(bold);
    StandardToolBar->addWidget(Panel7);

    EditUndoCmd = newAction(this,
                            "EditUndoCmd",
                            QStringLiteral("&Undo"),
                            "edit-undo",
                            QStringLiteral("Undo the last action"));
    EditCutCmd = newAction(this,
                           "EditCutCmd",
                           QStringLiteral("Cu&t"),
                           "edit-cut",
                           QStringLiteral("Delete selected item"));
    EditCopyCmd = newAction(this,
                            "EditCopyCmd",
                            QStringLiteral("&Copy"),
                            "edit-copy",
                            QStringLiteral("Copy selected item to clipboard"));
    EditPasteCmd = newAction(this,
                             "EditPasteCmd",
                             QStringLiteral("&Paste"),
                             "edit-paste",
                             QStringLiteral("Paste contents of clipboard"));
    EditFontCmd = newAction(
        this, "EditFontCmd", QStringLiteral("&Font..."), "preferences-desktop-font", QString());
    // The keys belong to the window's own edit commands; here they only show in the hints.
    EditUndoCmd->setToolTip(EditUndoCmd->toolTip() + QStringLiteral(" (Ctrl+Z)"));
    EditCutCmd->setToolTip(EditCutCmd->toolTip() + QStringLiteral(" (Ctrl+X)"));
    EditCopyCmd->setToolTip(EditCopyCmd->toolTip() + QStringLiteral(" (Ctrl+C)"));
    EditPasteCmd->setToolTip(EditPasteCmd->toolTip() + QStringLiteral(" (Ctrl+V)"));
    ActionList2 = {EditUndoCmd, EditCutCmd, EditCopyCmd, EditPasteCmd, EditFontCmd};

    CutButton = newButton(StandardToolBar, EditCutCmd);
    CopyButton = newButton(StandardToolBar, EditCopyCmd);
    PasteButton = newButton(StandardToolBar, EditPasteCmd);
    UndoButton = newButton(StandardToolBar, EditUndoCmd);
    StandardToolBar->addSeparator();

    FontName = new QComboBox(StandardToolBar);
    FontName->setObjectName(QStringLiteral("FontName"));
    FontName->setMinimumWidth(173);
    FontName->setMaxVisibleItems(10);
    FontName->setToolTip(QStringLiteral("Font Name"));
    FontName->setStatusTip(QStringLiteral("Select font name"));
    StandardToolBar->addWidget(FontName);
    StandardToolBar->addSeparator();

    // A spin box: only sizes can be typed, so no text ever fails to convert.
    FontSize = new QSpinBox(StandardToolBar);
    FontSize->setObjectName(QStringLiteral("FontSize"));
    FontSize->setRange(1, 1638);
    FontSize->setValue(10);
    // Without this, typing 12 would apply size 1 at the first digit, and mergeFormat would then
    // move the keyboard to the editor before the 2 could be typed. The value is now reported once,
    // when the entry is finished.
    FontSize->setKeyboardTracking(false);
    FontSize->setToolTip(QStringLiteral("Font Size"));
    FontSize->setStatusTip(QStringLiteral("Select font size"));
    StandardToolBar->addWidget(FontSize);
    StandardToolBar->addSeparator();

    auto *bold_ = newAction(
        this, "BoldButton", QStringLiteral("B"), "format-text-bold", QStringLiteral("Bold"));
    auto *italic = newAction(
        this, "ItalicButton", QStringLiteral("I"), "format-text-italic", QStringLiteral("Italic"));
    auto *underline = newAction(this,
                                "UnderlineButton",
                                QStringLiteral("U"),
                                "format-text-underline",
                                QStringLiteral("Underline"));
    for (QAction *action : {bold_, italic, underline})
        action->setCheckable(true);
    BoldButton = newButton(StandardToolBar, bold_);
    ItalicButton = newButton(StandardToolBar, italic);
    UnderlineButton = newButton(StandardToolBar, underline);
    BoldButton->setObjectName(QStringLiteral("BoldButton"));
    ItalicButton->setObjectName(QStringLiteral("ItalicButton"));
    UnderlineButton->setObjectName(QStringLiteral("UnderlineButton"));
    StandardToolBar->addSeparator();

    auto *left = newAction(this,
                           "LeftAlign",
                           QStringLiteral("Left"),
                           "format-justify-left",
                           QStringLiteral("Align Left"));
    auto *center = newAction(this,
                             "CenterAlign",
                             QStringLiteral("Center"),
                             "format-justify-center",
                             QStringLiteral("Center"));
    auto *right = newAction(this,
                            "RightAlign",
                            QStringLiteral("Right"),
                            "format-justify-right",
                            QStringLiteral("Align Right"));
    // One down at a time, or none for a justified paragraph.
    fAlignGroup = new QActionGroup(this);
    fAlignGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    // The numbers are read back by the group's handler below, which turns 1 into right, 2 into
    // centre and anything else into left. They do not follow the order of the buttons on the bar,
    // so change both places together.
    left->setData(0);
    right->setData(1);
    center->setData(2);
    for (QAction *action : {left, center, right}) {
        action->setCheckable(true);
        fAlignGroup->addAction(action);
    }
    LeftAlign = newButton(StandardToolBar, left);
    CenterAlign = newButton(StandardToolBar, center);
    RightAlign = newButton(StandardToolBar, right);
    StandardToolBar->addSeparator();

    auto *bullets = newAction(this,
                              "BulletsButton",
                              QStringLiteral("Bullets"),
                              "format-list-unordered",
                              QStringLiteral("Bullets"));
    bullets->setStatusTip(QStringLiteral("Enter bullet mode"));
    bullets->setCheckable(true);
    // The rich-text keys of the platform's word processors; they act while the control has the
    // keyboard (SetEditor gives it the actions), and the hints show them.
    const std::pair<QAction *, QKeySequence> keys[] = {
        {bold_, QKeySequence(Qt::CTRL | Qt::Key_B)},
        {italic, QKeySequence(Qt::CTRL | Qt::Key_I)},
        {underline, QKeySequence(Qt::CTRL | Qt::Key_U)},
        {left, QKeySequence(Qt::CTRL | Qt::Key_L)},
        {center, QKeySequence(Qt::CTRL | Qt::Key_E)},
        {right, QKeySequence(Qt::CTRL | Qt::Key_R)},
        {bullets, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L)},
    };
    // The key is added to the hint in the platform's own notation, for example "Bold (Ctrl+B)".
    // The actions collected here are the ones SetEditor attaches to an editor and takes off the
    // previous one, so a new formatting key belongs in this table.
    for (const auto &[action, key] : keys) {
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setToolTip(action->toolTip() + QStringLiteral(" (")
                           + key.toString(QKeySequence::NativeText) + u')');
        fFormatActions << action;
    }
    BulletsButton = newButton(StandardToolBar, bullets);
    BulletsButton->setObjectName(QStringLiteral("BulletsButton"));

    ColorBox1 = new TFastColorBox(StandardToolBar);
    ColorBox1->setObjectName(QStringLiteral("ColorBox1"));
    ColorBox1->setFixedWidth(110);
    fillColors(ColorBox1);
    StandardToolBar->addWidget(ColorBox1);

    GetFontNames();

    // The connections are made before there is an editor, so these handlers test for one each time
    // they run.
    connect(EditUndoCmd, &QAction::triggered, this, [this] {
        if (fEditor)
            fEditor->undo();
    });
    connect(EditCutCmd, &QAction::triggered, this, [this] {
        if (fEditor)
            fEditor->cut();
    });
    connect(EditCopyCmd, &QAction::triggered, this, [this] {
        if (fEditor)
            fEditor->copy();
    });
    connect(EditPasteCmd, &QAction::triggered, this, [this] {
        if (fEditor)
            fEditor->paste();
    });
    // The action has already toggled when this arrives, so down is the new state. The format holds
    // the weight alone: merging it leaves font, size, colour and the other properties of the text
    // as they were. The handlers below work in the same way.
    connect(bold_, &QAction::triggered, this, [this](bool down) {
        QTextCharFormat format;
        format.setFontWeight(down ? QFont::Bold : QFont::Normal);
        mergeFormat(format);
    });
    connect(italic, &QAction::triggered, this, [this](bool down) {
        QTextCharFormat format;
        format.setFontItalic(down);
        mergeFormat(format);
    });
    connect(underline, &QAction::triggered, this, [this](bool down) {
        QTextCharFormat format;
        format.setFontUnderline(down);
        mergeFormat(format);
    });
    // One handler on the group serves all three buttons. It tests for an editor itself because
    // setAlignment uses fEditor without asking.
    connect(fAlignGroup, &QActionGroup::triggered, this, [this](QAction *action) {
        if (FUpdating || !fEditor)
            return;
        // A second click on the button that is down keeps it down.
        action->setChecked(true);
        const int tag = action->data().toInt();
        setAlignment(tag == 1 ? Qt::AlignRight : tag == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
    });
    connect(bullets, &QAction::triggered, this, [this](bool down) { setBullets(down); });
    // This signal comes only from a choice by the user, not from setCurrentIndex, so showing the
    // font at the caret does not apply it again.
    connect(FontName, &QComboBox::activated, this, [this](int index) {
        if (index < 0)
            return;
        QTextCharFormat format;
        format.setFontFamilies({FontName->itemText(index)});
        mergeFormat(format);
    });
    // Unlike the font box, this signal also follows setValue. When EditorSelectionChange shows
    // another size, it is the FUpdating test in mergeFormat that keeps the text from being
    // changed.
    connect(FontSize, &QSpinBox::valueChanged, this, [this](int size) {
        QTextCharFormat format;
        format.setFontPointSize(size);
        mergeFormat(format);
    });
    connect(ColorBox1, &TAutoCompleteCombo::OnChange, this, [this] {
        const TColor color = ColorBox1->Selected();
        // With this value selected the text keeps the colour it has.
        if (color == TColor(0xFF000000))
            return;
        QTextCharFormat format;
        format.setForeground(toQColor(color));
        mergeFormat(format);
    });
    // There is no editor yet, so this turns the edit commands off until SetEditor is called.
    updateActions();
}

// Attaches the bar to an editor, which must not be null, and shows the state of its text at once.
// It can be called again to move the bar to another editor.
void TRichEditToolbar::SetEditor(QTextEdit *editor)
{
    Q_ASSERT(editor);
    // The former editor has to lose both its connections and the actions. Otherwise its caret
    // would go on setting the buttons, and its formatting keys would change the text of the new
    // editor.
    if (fEditor) {
        disconnect(fEditor, nullptr, this, nullptr);
        for (QAction *action : std::as_const(fFormatActions))
            fEditor->removeAction(action);
    }
    fEditor = editor;
    editor->addActions(fFormatActions);
    connect(
        editor, &QTextEdit::cursorPositionChanged, this, &TRichEditToolbar::EditorSelectionChange);
    connect(editor, &QTextEdit::selectionChanged, this, &TRichEditToolbar::EditorSelectionChange);
    connect(editor,
            &QTextEdit::currentCharFormatChanged,
            this,
            &TRichEditToolbar::EditorSelectionChange);
    // The flag these signals carry is ignored: updateActions reads the whole state from the editor
    // again.
    connect(editor, &QTextEdit::undoAvailable, this, &TRichEditToolbar::updateActions);
    connect(editor, &QTextEdit::copyAvailable, this, &TRichEditToolbar::updateActions);
    // What can be pasted changes with the clipboard, even while nothing happens in the editor.
    connect(QApplication::clipboard(),
            &QClipboard::dataChanged,
            this,
            &TRichEditToolbar::updateActions);
    EditorSelectionChange();
}

QString TRichEditToolbar::Caption() const
{
    // The label is the only place the caption is kept.
    return Panel7->text();
}

void TRichEditToolbar::SetCaption(const QString &value)
{
    Panel7->setText(value);
    // The panel is narrow: a long caption shows whole in the hint.
    Panel7->setToolTip(value);
}

// The format the buttons and boxes show: that of the first selected character, or, without a
// selection, the one the next typed character will take. Without an editor it is an empty format.
QTextCharFormat TRichEditToolbar::CurrText() const
{
    if (!fEditor)
        return QTextCharFormat();
    const QTextCursor cursor = fEditor->textCursor();
    if (cursor.hasSelection()) {
        // The format the selection starts with.
        QTextCursor first(cursor.document());
        // A cursor reports the format of the character before it, hence the step of one. For a
        // selection from 5 to 9 the cursor goes to 6 and gives the format of the character at 5;
        // at 5 it would describe the text before the selection.
        first.setPosition(cursor.selectionStart() + 1);
        return first.charFormat();
    }
    return fEditor->currentCharFormat();
}

// Sorts the families as the user's language orders them and not by character code. The box is
// cleared first, so another call rebuilds the list instead of doubling it.
void TRichEditToolbar::GetFontNames()
{
    QStringList families = QFontDatabase::families();
    families.removeDuplicates();
    std::sort(families.begin(), families.end(), [](const QString &a, const QString &b) {
        return QString::localeAwareCompare(a, b) < 0;
    });
    FontName->clear();
    FontName->addItems(families);
}

// The common path of bold, italic, underline, font, size and colour. The format should hold only
// the properties to change, since everything set in it overwrites the text's own. Nothing happens
// while the controls are being set from the text.
void TRichEditToolbar::mergeFormat(const QTextCharFormat &format)
{
    // A cursor changes the document even where the control is read-only.
    if (FUpdating || !fEditor || fEditor->isReadOnly())
        return;
    QTextCursor cursor = fEditor->textCursor();
    if (cursor.hasSelection())
        cursor.mergeCharFormat(format);
    // Without a selection only what is typed next takes the format.
    fEditor->mergeCurrentCharFormat(format);
    // The font, size and colour boxes can hold the keyboard; giving it back lets the user type on
    // in the text.
    fEditor->setFocus();
}

// Sets the alignment of the caret's paragraph, or of every paragraph the selection touches. The
// caller makes sure there is an editor.
void TRichEditToolbar::setAlignment(Qt::Alignment alignment)
{
    if (fEditor->isReadOnly())
        return;
    QTextCursor cursor = fEditor->textCursor();
    QTextBlockFormat format;
    format.setAlignment(alignment);
    // Merging changes the alignment alone, so indents and list membership survive.
    cursor.mergeBlockFormat(format);
    fEditor->setFocus();
}

void TRichEditToolbar::setBullets(bool on)
{
    if (FUpdating || !fEditor || fEditor->isReadOnly())
        return;
    QTextCursor cursor = fEditor->textCursor();
    // Everything up to endEditBlock becomes one undo step, however many paragraphs change. A
    // return added in between would leave the block open.
    cursor.beginEditBlock();
    if (on) {
        // A paragraph already in a list keeps that list and its style.
        if (!cursor.currentList()) {
            QTextListFormat format;
            format.setStyle(QTextListFormat::ListDisc);
            cursor.createList(format);
        }
    } else {
        QTextDocument *document = fEditor->document();
        // Walks the paragraphs from the start of the selection to its end, both included. With the
        // selection in paragraphs 3 to 5, the loop handles 3, 4 and 5 and then stops; with a bare
        // caret both ends are the same paragraph and it runs once. Paragraphs outside lists are
        // passed over.
        QTextBlock block = document->findBlock(cursor.selectionStart());
        const QTextBlock last = document->findBlock(cursor.selectionEnd());
        while (block.isValid()) {
            if (QTextList *list = block.textList()) {
                list->remove(block);
                QTextCursor at(block);
                // The format is read after the removal on purpose: one read earlier would still
                // name the list, and setting it would put the paragraph back. Leaving a list also
                // gives the paragraph the list's indent as its own, so it is reset to 0 here.
                QTextBlockFormat format = block.blockFormat();
                format.setIndent(0);
                at.setBlockFormat(format);
            }
            if (block == last)
                break;
            block = block.next();
        }
    }
    cursor.endEditBlock();
    fEditor->setFocus();
}

// Sets every formatting control from the text at the caret. Setting them raises signals of their
// own, and FUpdating, held from here to the end, makes mergeFormat ignore these and stops a nested
// call. An early return in between would leave the bar deaf to later changes.
void TRichEditToolbar::EditorSelectionChange()
{
    if (FUpdating || !fEditor)
        return;
    FUpdating = true;
    const QTextCharFormat format = CurrText();
    const QTextCursor cursor = fEditor->textCursor();
    // Semi-bold text and anything heavier counts as bold; medium weight does not.
    BoldButton->defaultAction()->setChecked(format.fontWeight() >= QFont::DemiBold);
    ItalicButton->defaultAction()->setChecked(format.fontItalic());
    UnderlineButton->defaultAction()->setChecked(format.fontUnderline());
    BulletsButton->defaultAction()->setChecked(cursor.currentList() != nullptr);
    // A size of 0 means the text sets none, and the document's default font decides. The box takes
    // whole numbers, so 10.5 shows as 11 while the text keeps 10.5.
    const qreal size = format.fontPointSize() > 0 ? format.fontPointSize()
                                                  : fEditor->document()->defaultFont().pointSizeF();
    FontSize->setValue(qRound(size));
    QString family = format.fontFamilies().toStringList().value(0);
    if (family.isEmpty())
        family = fEditor->document()->defaultFont().family();
    // A document can name a font that is not installed. The box then shows no choice, rather than
    // the font of the previous caret position.
    const int index = FontName->findText(family);
    if (index >= 0)
        FontName->setCurrentIndex(index);
    else
        FontName->setCurrentIndex(-1);
    // The mask drops the vertical bits, which would otherwise keep the cases from matching.
    // Paragraphs with no alignment set fall to the default and show as left. Checking one action
    // releases the others through the group.
    switch (cursor.blockFormat().alignment() & Qt::AlignHorizontal_Mask) {
    case Qt::AlignJustify:
        // Justified: no button stands for it.
        for (QAction *action : fAlignGroup->actions())
            action->setChecked(false);
        break;
    case Qt::AlignHCenter:
        CenterAlign->defaultAction()->setChecked(true);
        break;
    case Qt::AlignRight:
        RightAlign->defaultAction()->setChecked(true);
        break;
    default:
        LeftAlign->defaultAction()->setChecked(true);
        break;
    }
    // Text without a colour of its own is drawn in the palette's text colour, so that is the one
    // shown.
    const QColor color = format.foreground().style() != Qt::NoBrush
                             ? format.foreground().color()
                             : fEditor->palette().color(QPalette::Text);
    ColorBox1->SetSelected(RGBColor(color.red(), color.green(), color.blue()));
    FUpdating = false;
    // Called after the flag is cleared; it only enables and disables commands and changes no text.
    updateActions();
}

// Works out the edit commands afresh from the editor, so it can be called at any time; without an
// editor all are off. Copying needs only a selection and stays possible in a read-only editor,
// while cutting, undoing and pasting also need one that can be written.
void TRichEditToolbar::updateActions()
{
    const bool selection = fEditor && fEditor->textCursor().hasSelection();
    const bool writable = fEditor && !fEditor->isReadOnly();
    EditCutCmd->setEnabled(selection && writable);
    EditCopyCmd->setEnabled(selection);
    EditUndoCmd->setEnabled(writable && fEditor->document()->isUndoAvailable());
    EditPasteCmd->setEnabled(writable && fEditor->canPaste());
    EditFontCmd->setEnabled(false);
}
