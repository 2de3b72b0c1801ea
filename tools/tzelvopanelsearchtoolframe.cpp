/*
 * Builds the search bar and turns keys, clicks and edits in its field into calls on the tool and
 * its list. Printable keys are caught in eventFilter before the field sees them: editKeyPress
 * sorts them, and typeCharacter lets a character in only when Locate accepts the resulting text.
 * Other edits reach the field first and are searched afterwards through textEdited. The hide
 * button's down state serves as the matching-only flag for both the tool's searches and the field
 * colour. Until a tool is set, keys go to the field unfiltered and the buttons other than the hide
 * button do nothing.
 */
#include "tools/tzelvopanelsearchtoolframe.h"

#include "controls/aeropaint.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "panel/teasypaint.h"
#include "panel/tzelvolistview.h"
#include "tools/tzelvopanelsearchtool.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>

namespace {

constexpr int kPanelSearchSpacerHeight = 3;
constexpr int kPanelSearchHeaderHeight = 24;
constexpr int kSearchButtonSize = 20;
constexpr int kSearchCounterWidth = 50;
constexpr int kSearchStripWidth = 105;

// An empty icon name selects the close image. Without an icon library or its small images the
// button is still created, just without a picture.
TAeroButton *searchStripButton(QWidget *parent, const QString &name, const QString &icon)
{
    auto *button = new TAeroButton(parent);
    button->setObjectName(name);
    button->resize(ScaleForDpi(kSearchButtonSize), ScaleForDpi(kSearchButtonSize));
    if (TZelvoIconLibrary *icons = GlobalIconLibrary(); icons && icons->SmallImageList()) {
        button->SetImages(icons->SmallImageList());
        button->SetImageIndex(icon.isEmpty() ? icons->CloseWindowImageIndex()
                                             : icons->GetImageListIndex(icon));
    }
    return button;
}

// Plain widgets and labels take their background from Window, the line edit from Base, so both
// roles get the colour. Auto fill is needed because a child widget otherwise lets its parent show
// through.
void searchFillWith(QWidget *widget, TColor color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, EasyColor(color));
    palette.setColor(QPalette::Base, EasyColor(color));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// A printable character of a key typed without Ctrl, Alt or Meta; empty for any other key.
QString searchTypedCharacter(const QKeyEvent *event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return {};
    const QString text = event->text();
    if (text.isEmpty())
        return {};
    // Counted in code points, so that a character outside the basic plane passes although it takes
    // two QChars. Two letters such as "ab" also have size 2, but the first needs no surrogates, so
    // the limit is 1 and they are refused. Control characters such as Tab fail isPrint.
    const char32_t code = text.toUcs4().value(0);
    if (text.size() > (QChar::requiresSurrogates(code) ? 2 : 1) || !QChar::isPrint(code))
        return {};
    return text;
}

} // namespace

TZelvoPanelSearchToolFrame::TZelvoPanelSearchToolFrame(QWidget *owner)
    : QWidget(owner)
{
    setObjectName(QStringLiteral("ZelvoPanelSearchToolFrame"));
    setFont(QApplication::font());
    // Has to run first: the caption, the counter and the layout all reach into the controls made
    // here.
    createControls();
    fAeroPanel1->SetCaption(GetLangText(40519));
    SetCounter(0, 0);
    resize(ScaleForDpi(400), ScaleForDpi(kPanelSearchSpacerHeight + kPanelSearchHeaderHeight));
    // Equal minimum and maximum pin the height at the scaled 3 + 24, so only the width follows the
    // panel.
    setMinimumHeight(height());
    setMaximumHeight(height());
    // Registered last, because Translate uses the controls and lays out the field.
    RegisterTranslatable(this, true);
}

TZelvoPanelSearchToolFrame::~TZelvoPanelSearchToolFrame()
{
    UnregisterTranslatable(this);
    // The field is a child and is deleted only later, by the QWidget destructor; with the filter
    // off, events it gets during teardown no longer come here.
    fEdtLocate->removeEventFilter(this);
}

void TZelvoPanelSearchToolFrame::createControls()
{
    fSpacer = new QWidget(this);
    fSpacer->setObjectName(QStringLiteral("Spacer"));
    fAeroPanel1 = new TAeroPanel(this);
    fAeroPanel1->setObjectName(QStringLiteral("AeroPanel1"));
    fAeroPanel1->SetAeroStyle(asGlass);
    fAeroPanel1->SetAeroDirection(adTopBottom);
    if (TZelvoIconLibrary *icons = GlobalIconLibrary(); icons && icons->SmallImageList()) {
        fAeroPanel1->SetImages(icons->SmallImageList());
        fAeroPanel1->SetImageIndex(icons->GetImageListIndex(QStringLiteral("FindText")));
    }
    fAeroPanel1->SetImageLeft(4);
    fAeroPanel1->SetAlignment(taLeftJustify);
    fCloseButton = searchStripButton(fAeroPanel1, QStringLiteral("CloseButton"), QString());
    fCloseButton->SetUseParent(true);

    fAeroPanel2 = new QWidget(fAeroPanel1);
    fAeroPanel2->setObjectName(QStringLiteral("AeroPanel2"));
    fEdtLocate = new QLineEdit(fAeroPanel2);
    fEdtLocate->setObjectName(QStringLiteral("edtLocate"));
    fEdtLocate->setFrame(false);
    fEdtLocate->setFont(QApplication::font());
    fEdtLocate->installEventFilter(this);
    // Focus given to the frame as a whole lands in the field.
    setFocusProxy(fEdtLocate);
    fPanel2 = new QLabel(fAeroPanel2);
    fPanel2->setObjectName(QStringLiteral("Panel2"));
    fPanel2->setAlignment(Qt::AlignCenter);
    fPanel3 = new QWidget(fAeroPanel2);
    fPanel3->setObjectName(QStringLiteral("Panel3"));
    fBtnPrevious
        = searchStripButton(fPanel3, QStringLiteral("btnPrevious"), QStringLiteral("ButtonBack"));
    fBtnNext
        = searchStripButton(fPanel3, QStringLiteral("btnNext"), QStringLiteral("ButtonForward"));
    fBtnSelect
        = searchStripButton(fPanel3, QStringLiteral("BtnSelect"), QStringLiteral("SelectAll"));
    fBtnDeselect
        = searchStripButton(fPanel3, QStringLiteral("btnDeselect"), QStringLiteral("SelectNone"));
    fBtnHide = searchStripButton(fPanel3, QStringLiteral("btnHide"), QStringLiteral("Find"));
    // The horizontal places are set once here; layoutField later changes only the vertical ones.
    // Five buttons of 20 take 100 of the strip's 105 before scaling.
    int left = 0;
    for (TAeroButton *button : {fBtnPrevious, fBtnNext, fBtnSelect, fBtnDeselect, fBtnHide}) {
        button->move(left, 0);
        left += button->width();
    }

    connect(fCloseButton, &TAeroButton::OnClick, this, [this] {
        if (fTool)
            fTool->CloseFrame(true);
    });
    connect(fBtnNext, &TAeroButton::OnClick, this, [this] { btnNextClick(); });
    connect(fBtnPrevious, &TAeroButton::OnClick, this, [this] { btnPreviousClick(); });
    connect(fBtnSelect, &TAeroButton::OnClick, this, [this] { selectMatches(true); });
    connect(fBtnDeselect, &TAeroButton::OnClick, this, [this] { selectMatches(false); });
    connect(fBtnHide, &TAeroButton::OnClick, this, [this] { btnHideClick(); });
    // Typed characters are searched before they go in (eventFilter); every other change of the
    // text (Backspace, Delete, a paste) is searched after it.
    connect(fEdtLocate, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (fTool)
            fTool->Locate(text, true, qmNone);
    });
    // Paints the field, the counter and the strip's buttons, so it has to follow their creation.
    applyFieldColor();
}

void TZelvoPanelSearchToolFrame::Translate()
{
    fAeroPanel1->SetCaption(GetLangText(40999));
    fCloseButton->setToolTip(GetLangText(30130));
    fBtnPrevious->setToolTip(GetLangText(41000));
    fBtnSelect->setToolTip(GetLangText(41001));
    fBtnNext->setToolTip(GetLangText(41002));
    fBtnDeselect->setToolTip(GetLangText(41003));
    fBtnHide->setToolTip(QStringLiteral("Show only matching files"));
    // A caption in another language has another width, and the field starts where the caption
    // ends.
    layoutField();
}

bool TZelvoPanelSearchToolFrame::ShowMatchingOnly() const
{
    return fBtnHide->Down();
}

// Changes only the button and the colour. The list's own flag is set by the tool, which calls this
// as part of its SetShowMatchingOnly.
void TZelvoPanelSearchToolFrame::SetShowMatchingOnly(bool value)
{
    fBtnHide->SetDown(value);
    applyFieldColor();
}

void TZelvoPanelSearchToolFrame::SetBarColor(TColor value)
{
    fBarColor = value;
    fAeroPanel1->SetColor(value);
    fCloseButton->SetColor(value);
    applyFieldColor();
}

void TZelvoPanelSearchToolFrame::applyFieldColor()
{
    // MatchingOnlyColor takes precedence over the shade of the bar, so the field itself shows that
    // hiding is on. Both the bar colour and the button state feed into this, hence the call after
    // either changes.
    fFieldColor = ShowMatchingOnly() ? MatchingOnlyColor : AdjustLightness(fBarColor, 10);
    for (QWidget *widget : {static_cast<QWidget *>(fEdtLocate),
                            fAeroPanel2,
                            static_cast<QWidget *>(fPanel2),
                            fPanel3})
        searchFillWith(widget, fFieldColor);
    for (TAeroButton *button : {fBtnPrevious, fBtnNext, fBtnSelect, fBtnDeselect, fBtnHide})
        button->SetColor(fFieldColor);
    QFont bold = fEdtLocate->font();
    bold.setBold(true);
    fPanel2->setFont(bold);
    QPalette palette = fPanel2->palette();
    // Derived from the bar colour rather than the field colour, so the counter's text stays the
    // same when hiding is switched.
    palette.setColor(QPalette::WindowText, EasyColor(AdjustLightness(fBarColor, -50)));
    fPanel2->setPalette(palette);
}

void TZelvoPanelSearchToolFrame::SetCounter(int matchIndex, int matchCount)
{
    fPanel2->setText(FormatLangText(GetLangText(41177),
                                    {QString::number(matchIndex), QString::number(matchCount)}));
}

void TZelvoPanelSearchToolFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int spacer = ScaleForDpi(kPanelSearchSpacerHeight);
    fSpacer->setGeometry(0, 0, width(), spacer);
    fAeroPanel1->setGeometry(0, spacer, width(), height() - spacer);
    layoutField();
}

// Places the close button at the right edge and gives the field's panel the room between it and
// the caption. Unscaled example: with a bar 400 wide and a caption ending at 90, the panel runs
// from 100 to 368 and is 268 wide; in it the strip starts at 163, the counter at 113, and the edit
// is 107 wide from 3, which leaves 3 free before the counter.
void TZelvoPanelSearchToolFrame::layoutField()
{
    const int header = fAeroPanel1->height();
    const int button = ScaleForDpi(kSearchButtonSize);
    fCloseButton->move(fAeroPanel1->width() - fCloseButton->width() - 2,
                       (header - fCloseButton->height()) / 2);
    // CaptionRight is read just below and must reflect the current caption, so it is computed anew
    // first.
    fAeroPanel1->ComputeCaptionRight();
    const int left = fAeroPanel1->CaptionRight() + 10;
    const int right = fAeroPanel1->width() - 12 - fCloseButton->width();
    fAeroPanel2->setGeometry(left, 1, std::max(0, right - left), header - 2);
    const int fieldHeight = fAeroPanel2->height();
    const int strip = ScaleForDpi(kSearchStripWidth);
    const int counter = ScaleForDpi(kSearchCounterWidth);
    fPanel3->setGeometry(fAeroPanel2->width() - strip, 0, strip, fieldHeight);
    fPanel2->setGeometry(fPanel3->x() - counter, 0, counter, fieldHeight);
    for (TAeroButton *b : {fBtnPrevious, fBtnNext, fBtnSelect, fBtnDeselect, fBtnHide})
        b->move(b->x(), (fieldHeight - button) / 2);
    // On a narrow bar the difference goes below zero; the limit then gives the edit no width
    // instead of a negative one.
    fEdtLocate->setGeometry(
        3, 0, std::max(0, fAeroPanel2->width() - counter - strip - 6), fieldHeight);
}

// Moves the focus to the nearest marked item in the given direction, wrapping at the ends. With 5
// items and index 3 focused, forward tries 4, 0, 1, 2 and backward tries 2, 1, 0, 4. When no other
// item is marked the focus stays put.
void TZelvoPanelSearchToolFrame::stepMatch(bool forward)
{
    TZelvoListView *list = fTool ? fTool->List() : nullptr;
    const int count = list ? list->Model().ItemCount() : 0;
    if (count == 0)
        return;
    TEasyItem *focused = list->FocusedItem();
    // Without a focused item the start lies just outside the list, so the first step lands on item
    // 0 going forward or on the last one going backward; the loop then runs one step longer to
    // cover the whole list.
    const int at = focused ? focused->Index() : (forward ? -1 : count);
    // Every marked item counts here, also one marked further in while only starts match.
    for (int k = 1; k < count + (focused ? 0 : 1); ++k) {
        // The remainder of a negative number is negative in C++, hence the added count: from 0
        // backward in 5 items, -1 becomes 4.
        const int i = ((at + (forward ? k : -k)) % count + count) % count;
        TEasyItem *item = list->Model().Item(i);
        if (item->QuickSearchMatch() == qmNone)
            continue;
        list->SetFocusedItem(item);
        list->SetAnchorItem(item);
        list->MakeVisible(item, emvAuto);
        break;
    }
    // fTool is not null here, because without a tool the count is 0 and the method has returned.
    fTool->UpdateCounter();
}

void TZelvoPanelSearchToolFrame::btnNextClick()
{
    stepMatch(true);
}

void TZelvoPanelSearchToolFrame::btnPreviousClick()
{
    stepMatch(false);
}

void TZelvoPanelSearchToolFrame::selectMatches(bool select)
{
    TZelvoListView *list = fTool ? fTool->List() : nullptr;
    if (!list)
        return;
    // Goes by the marks the last search left, so it does not search again and covers matches of
    // either kind.
    list->Model().ChangeSelection(
        select ? TEasySelectChange::Select : TEasySelectChange::Deselect,
        [](const TEasyItem *item) { return item->QuickSearchMatch() != qmNone; });
}

void TZelvoPanelSearchToolFrame::btnHideClick()
{
    // The tool updates both the list and this button; without a tool only the button and the
    // colour can follow.
    if (fTool)
        fTool->SetShowMatchingOnly(!ShowMatchingOnly());
    else
        SetShowMatchingOnly(!ShowMatchingOnly());
}

// Sees the field's events before the field does; returning true keeps an event from it. Besides
// passing key presses on, it recognises Shift pressed and released by itself, which switches
// between qmFirst and qmFree.
bool TZelvoPanelSearchToolFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != fEdtLocate || !fTool)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Shift) {
            // Whether Shift itself counts among the modifiers of its own press differs between
            // systems: only the others tell.
            if (!key->isAutoRepeat())
                fShiftAlone = !(key->modifiers()
                                & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
            return false;
        }
        // Any other key makes Shift part of a combination: after Shift+A the release of Shift must
        // not switch the mode.
        fShiftAlone = false;
        return editKeyPress(key);
    }
    if (event->type() == QEvent::KeyRelease) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Shift && !key->isAutoRepeat() && fShiftAlone) {
            fShiftAlone = false;
            if (TZelvoListView *list = fTool->List()) {
                TZelvoListModel &model = list->Model();
                // The mode is set before the search because Locate, given qmNone, reads it back
                // from the model.
                model.SetQuickSearchTextMode(model.QuickSearchTextMode() == qmFree ? qmFirst
                                                                                   : qmFree);
                fTool->Locate(fEdtLocate->text(), true, qmNone);
                // Locate updates the counter only when something matches; this covers the case
                // where it refuses the text in the new mode.
                fTool->UpdateCounter();
            }
        }
        return false;
    }
    // The release of Shift may go to another widget, and a flag left set would let a later release
    // switch the mode.
    if (event->type() == QEvent::FocusOut)
        fShiftAlone = false;
    return QWidget::eventFilter(watched, event);
}

// Returns true for a key that is used up here and false for one the field should handle itself.
bool TZelvoPanelSearchToolFrame::editKeyPress(QKeyEvent *event)
{
    TZelvoPanelSearchTool *tool = fTool;
    TZelvoListView *list = tool->List();
    if (!list)
        return false;
    const int key = event->key();
    // Other modifiers are masked out, above all the keypad one, so that the exact comparison with
    // Ctrl also holds for keys on the number pad.
    const Qt::KeyboardModifiers mods
        = event->modifiers()
          & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_End:
        case Qt::Key_Home:
        case Qt::Key_Up:
        case Qt::Key_Down:
            // Stepping with Ctrl switches the list to qmFree, and the mode stays that way for the
            // searches that follow.
            list->Model().SetQuickSearchTextMode(qmFree);
            if (key == Qt::Key_End)
                list->LastMatching();
            else if (key == Qt::Key_Home)
                list->FirstMatching();
            else if (key == Qt::Key_Up)
                list->PrevMatching();
            else
                list->NextMatching();
            tool->UpdateCounter();
            return true;
        case Qt::Key_Delete:
            fEdtLocate->setText(QStringLiteral("*.*"));
            // With everything selected, the next typed character replaces the whole text, as
            // typeCharacter puts it in place of the selection.
            fEdtLocate->selectAll();
            return true;
        default:
            break;
        }
    }
    const bool ctrlOrAlt = mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (ctrlOrAlt)
            return false;
        // Closing comes first: it ends the search and its hiding, and the list then handles the
        // key in its ordinary state.
        tool->CloseFrame(false);
        list->HandleKey(key);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (ctrlOrAlt)
            return false;
        // Without RequireEnter, Enter closes the bar and goes on to the list in one stroke.
        // Otherwise it only hands the focus to the list, and in qmFree the bar stays open with its
        // marks.
        if (!tool->RequireEnter()) {
            tool->CloseFrame(false);
            list->HandleKey(key);
            return true;
        }
        list->setFocus(Qt::OtherFocusReason);
        if (list->Model().QuickSearchTextMode() != qmFree)
            tool->CloseFrame(false);
        return true;
    case Qt::Key_Escape:
        // The list takes the focus before the bar goes, so it is not left in a field that is
        // closing.
        list->setFocus(Qt::OtherFocusReason);
        tool->CloseFrame(false);
        return true;
    // The field deletes by itself, and textEdited then searches the shortened text.
    case Qt::Key_Backspace:
        return false;
    default:
        break;
    }
    const QString typed = searchTypedCharacter(event);
    if (typed.isEmpty())
        return false;
    // The key counts as used even when the character is refused; passing it on would let the field
    // insert it after all.
    typeCharacter(typed);
    return true;
}

// Works out the text the field would have and searches that before changing anything. With "abc"
// and the "b" selected, X gives "axc"; with no selection and the cursor after the "a", it gives
// "axbc". If Locate refuses, the field and its selection stay as they are.
bool TZelvoPanelSearchToolFrame::typeCharacter(const QString &typed)
{
    // The field after the key: the character in lower case in place of the selection.
    const QString character = typed.toLower();
    QString text = fEdtLocate->text();
    if (fEdtLocate->hasSelectedText())
        text.replace(fEdtLocate->selectionStart(), fEdtLocate->selectedText().size(), character);
    else
        text.insert(fEdtLocate->cursorPosition(), character);
    if (!fTool->Locate(text, true, qmNone))
        return false;
    // insert would emit textEdited and so search the same text again; the blocker holds until the
    // method returns.
    const QSignalBlocker quiet(fEdtLocate);
    // insert replaces the selection just as the trial text did, and unlike setText it keeps the
    // field's undo history.
    fEdtLocate->insert(character);
    return true;
}
