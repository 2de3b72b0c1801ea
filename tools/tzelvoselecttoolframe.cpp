/*
 * Builds the mask bar and turns keys, clicks and focus changes into calls on the select tool.
 * Enter, the Select button and focus moving to another widget of the window end in
 * CloseFrame(false); the close button passes true, and Esc zeroes the tool's key code first so
 * that the selection stays untouched. Height travels from the inside out: the roll-up resizes its
 * section, eventFilter notices, fitHeight resizes the frame and resizeEvent places the controls
 * again. The deselect texts appear only if Translate runs after SetTool and after the key code is
 * set.
 */
#include "tools/tzelvoselecttoolframe.h"

#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taerobutton.h"
#include "controls/tzelvorollup.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "operations/ui/tfilterframe.h"
#include "tools/tzelvoselecttool.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>

namespace zelvoselecttoolframe {

constexpr int kSelectCaption = 40497;
constexpr int kDeselectCaption = 40498;
constexpr int kSelectButtonText = 40455;
constexpr int kDeselectButtonText = 42960;
// The two widths go through ScaleForDpi in layoutControls, unlike the gap below.
constexpr int kSelectEditWidth = 160;
constexpr int kSelectCloseWidth = 20;
// The gaps after the caption and after the mask field (not scaled).
constexpr int kSelectGap = 5;

// Leaves out KeypadModifier, which Qt sets for numeric-pad keys. Ctrl with the pad's plus arrives
// as Control and Keypad together, and unmasked that would not equal ControlModifier.
Qt::KeyboardModifiers selectHeldModifiers(const QKeyEvent &key)
{
    return key.modifiers()
           & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// Plus and minus on the main keyboard carry the same key codes; the keypad flag is what tells them
// apart.
bool isSelectPadKey(const QKeyEvent &key, int code)
{
    return key.key() == code && key.modifiers().testFlag(Qt::KeypadModifier);
}

} // namespace zelvoselecttoolframe

using namespace zelvoselecttoolframe;

const QString TZelvoSelectToolFrame::AllFilesMask = QStringLiteral("*.*");

TZelvoSelectToolFrame::TZelvoSelectToolFrame(QWidget *owner)
    : QWidget(owner)
{
    setObjectName(QStringLiteral("ZelvoSelectToolFrame"));
    setFont(QApplication::font());
    fSection = new QWidget(this);
    fSection->setObjectName(QStringLiteral("Panel1"));
    fZelvoRollUp1 = new TZelvoRollUp(fSection);
    fZelvoRollUp1->setObjectName(QStringLiteral("ZelvoRollUp1"));
    fZelvoRollUp1->SetAeroStyle(asGlass);
    fZelvoRollUp1->SetAeroDirection(adTopBottom);
    fZelvoRollUp1->SetAlignment(taLeftJustify);
    fZelvoRollUp1->SetCollapseMargin(0);
    fZelvoRollUp1->SetImageLeft(4);
    TZelvoIconLibrary *icons = GlobalIconLibrary();
    if (icons && icons->SmallImageList()) {
        fZelvoRollUp1->SetImages(icons->SmallImageList());
        fZelvoRollUp1->SetOpenImageIndex(icons->OpenImageIndex());
        fZelvoRollUp1->SetCloseImageIndex(icons->CloseImageIndex());
    }

    fEdtLocate = new QLineEdit(fZelvoRollUp1);
    fEdtLocate->setObjectName(QStringLiteral("edtLocate"));
    fEdtLocate->setFrame(false);
    fEdtLocate->setText(AllFilesMask);
    fEdtLocate->installEventFilter(this);
    // Focus given to the frame as a whole lands in the mask field.
    setFocusProxy(fEdtLocate);

    fAeroButton1 = new TAeroButton(fZelvoRollUp1);
    fAeroButton1->setObjectName(QStringLiteral("AeroButton1"));
    fAeroButton1->SetUseParent(true);
    connect(fAeroButton1, &TAeroButton::OnClick, this, [this] { AeroButton1Click(); });
    fCloseButton = new TAeroButton(fZelvoRollUp1);
    fCloseButton->setObjectName(QStringLiteral("CloseButton"));
    fCloseButton->SetUseParent(true);
    if (icons && icons->SmallImageList()) {
        fCloseButton->SetImages(icons->SmallImageList());
        fCloseButton->SetImageIndex(icons->CloseWindowImageIndex());
    }
    connect(fCloseButton, &TAeroButton::OnClick, this, [this] { CloseButtonClick(); });

    fFilterFrame1 = new TFilterFrame(fSection);
    fFilterFrame1->setObjectName(QStringLiteral("FilterFrame1"));
    fFilterFrame1->SetWide(true);
    connect(fFilterFrame1, &TFilterFrame::OnCtrlExit, this, [this] { edtLocateExit(); });

    resize(ScaleForDpi(500), ScaleForDpi(SpacerHeight + BarHeight));
    // Called directly because Qt holds back the resize event of a widget that has not been shown
    // yet.
    layoutControls();
    fSection->installEventFilter(this);
    fZelvoRollUp1->SetDefaultIsOpen(false);
    fZelvoRollUp1->Loaded();
    connect(fZelvoRollUp1, &TZelvoRollUp::OnOpenChanged, this, [this] {
        // Rolled shut, the filter's controls are out of sight: the focus goes back to the mask.
        if (!FilterOpen() && fFilterFrame1->IsFocussed())
            fEdtLocate->setFocus(Qt::OtherFocusReason);
    });
    // The filter's controls count as inside, so moving between them and the mask does not close
    // the bar. When the application loses focus, now is null and edtLocateExit returns without
    // closing.
    fFocusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && inside(now))
            fEntered = true;
        else
            edtLocateExit();
    });
    // No tool is set yet, so this puts in the select texts; Initialize calls Translate again once
    // the mode is known.
    Translate();
    RegisterTranslatable(this, true);
}

TZelvoSelectToolFrame::~TZelvoSelectToolFrame()
{
    UnregisterTranslatable(this);
    // The children go after this part of the frame: their focus and signals must not reach it.
    disconnect(fFocusWatch);
    fFilterFrame1->disconnect(this);
    fZelvoRollUp1->disconnect(this);
    fSection->removeEventFilter(this);
    fEdtLocate->removeEventFilter(this);
}

bool TZelvoSelectToolFrame::FilterOpen() const
{
    return fZelvoRollUp1->IsOpen();
}

void TZelvoSelectToolFrame::SetFilterOpen(bool value)
{
    if (value != FilterOpen())
        fZelvoRollUp1->SetIsOpen(value);
}

void TZelvoSelectToolFrame::SetBarColor(TColor color)
{
    fZelvoRollUp1->SetColor(color);
}

void TZelvoSelectToolFrame::AeroButton1Click()
{
    if (fTool)
        fTool->CloseFrame(false);
}

void TZelvoSelectToolFrame::CloseButtonClick()
{
    if (fTool)
        fTool->CloseFrame(true);
}

bool TZelvoSelectToolFrame::inside(const QWidget *widget) const
{
    // isAncestorOf does not count the widget itself, hence the first test, and it stops at window
    // borders: a combo's drop-down list is not inside even if its parents lead here. edtLocateExit
    // covers that case by comparing windows.
    return widget == this || isAncestorOf(widget);
}

void TZelvoSelectToolFrame::edtLocateExit()
{
    // fExitHandled is false once Enter, Esc or an earlier focus change has started a close, and
    // IsClosing covers a close already running in the tool.
    if (!fExitHandled || !fEntered || !fTool || fTool->IsClosing())
        return;
    const QWidget *focus = QApplication::focusWidget();
    // No focus (the window went inactive), the bar itself, or a pop-up window of the filter frame.
    if (!focus || inside(focus) || focus->window() != window())
        return;
    fExitHandled = false;
    // Not from inside the focus change: whoever moved the focus finishes first (the list's
    // rename editor selects its text). Closing hands the focus to the list; it goes back to
    // where it was moved.
    QPointer<TZelvoSelectTool> tool(fTool);
    // The widget may be destroyed or hidden before the queued call gets to it: the pointer then
    // turns null, or isVisible fails, and the focus stays where the close put it.
    QPointer<QWidget> taken(const_cast<QWidget *>(focus));
    QMetaObject::invokeMethod(
        this,
        [tool, taken] {
            if (!tool || tool->IsClosing())
                return;
            tool->CloseFrame(false);
            if (taken && taken->isVisible())
                taken->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

// True means the key is used up and the edit never sees it. False leaves it to the line edit,
// which covers ordinary typing and the pad's plus or minus without Ctrl.
bool TZelvoSelectToolFrame::edtLocateKey(const QKeyEvent &key)
{
    const Qt::KeyboardModifiers held = selectHeldModifiers(key);
    switch (key.key()) {
    case Qt::Key_Delete:
        // Plain Delete edits as usual once the text differs from the last mask; otherwise, or with
        // a modifier held, it resets the mask. At the first opening both are empty, so Delete puts
        // in *.*, and a second Delete then only removes the selected star.
        if (fEdtLocate->text() != TZelvoSelectTool::LastMask() && held == Qt::NoModifier)
            return false;
        fEdtLocate->setText(AllFilesMask);
        // The mask has 3 characters, so the selection starts at 2 with length 1: the last star is
        // marked, and typing t gives *.t.
        fEdtLocate->setSelection(int(AllFilesMask.size()) - 1, 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        fExitHandled = false;
        if (fTool)
            fTool->CloseFrame(false);
        return true;
    case Qt::Key_Escape:
        fExitHandled = false;
        if (fTool) {
            // Closing still remembers the mask; no selection changes.
            fTool->SetCharCode(0);
            fTool->CloseFrame(false);
        }
        return true;
    default:
        break;
    }
    if (held == Qt::ControlModifier && isSelectPadKey(key, Qt::Key_Plus)) {
        SetFilterOpen(true);
        return true;
    }
    if (held == Qt::ControlModifier && isSelectPadKey(key, Qt::Key_Minus)) {
        SetFilterOpen(false);
        return true;
    }
    return false;
}

bool TZelvoSelectToolFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == fSection && event->type() == QEvent::Resize) {
        // The roll-up opened or closed its section: the frame follows, and the panel re-docks.
        fitHeight();
    } else if (watched == fEdtLocate) {
        if (event->type() == QEvent::ShortcutOverride) {
            // The window's shortcuts (Delete deletes files) must not take the bar's keys.
            auto *key = static_cast<QKeyEvent *>(event);
            const int code = key->key();
            // Accepting the override makes Qt deliver the key as a normal KeyPress, which comes
            // back here and goes to edtLocateKey. The two key lists must agree: a key handled
            // there but not claimed here could go to a shortcut instead.
            if (code == Qt::Key_Delete || code == Qt::Key_Return || code == Qt::Key_Enter
                || code == Qt::Key_Escape
                || (selectHeldModifiers(*key) == Qt::ControlModifier
                    && (isSelectPadKey(*key, Qt::Key_Plus)
                        || isSelectPadKey(*key, Qt::Key_Minus)))) {
                event->accept();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            // The handler may close the tool: the frame goes one event-loop turn later.
            return edtLocateKey(*static_cast<QKeyEvent *>(event));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TZelvoSelectToolFrame::layoutControls()
{
    const int w = width();
    const int bar = ScaleForDpi(BarHeight);
    const int top = ScaleForDpi(SpacerHeight);
    // A section never measured yet starts closed.
    fSection->setGeometry(0, top, w, std::max(fSection->height(), bar));
    fZelvoRollUp1->setGeometry(0, 0, w, bar);
    // Has to run before CaptionRight is read below, since the mask field starts where the caption
    // ends.
    fZelvoRollUp1->ComputeCaptionRight();
    const int closeWidth = ScaleForDpi(kSelectCloseWidth);
    // With a width of 500 and no scaling the left edge is 500 - 2 - 20 = 478, which leaves two
    // pixels free at the right.
    fCloseButton->setGeometry(w - 2 - closeWidth, 1, closeWidth, bar - 2);
    const int editLeft = fZelvoRollUp1->CaptionRight() + kSelectGap;
    const int editHeight = std::min(bar - 4, fEdtLocate->sizeHint().height());
    fEdtLocate->setGeometry(
        editLeft, (bar - editHeight) / 2, ScaleForDpi(kSelectEditWidth), editHeight);
    const int buttonWidth = std::max(fAeroButton1->sizeHint().width(), ScaleForDpi(60));
    // right() is the last pixel inside the field, hence the + 1: a field at 100 that is 160 wide
    // has right() 259, and the button starts at 265.
    fAeroButton1->setGeometry(
        fEdtLocate->geometry().right() + 1 + kSelectGap, 1, buttonWidth, bar - 2);
    // The filter frame keeps its full height even while rolled shut; the section, being its
    // parent, clips whatever lies below its own bottom edge.
    fFilterFrame1->setGeometry(0, bar, w, fFilterFrame1->ComputeHeight());
}

// Unscaled, a closed section of 24 gives a frame of 3 + 24 = 27. The early return for an unchanged
// height ends the round trip, because resizing the frame leads through layoutControls back to the
// section's geometry.
void TZelvoSelectToolFrame::fitHeight()
{
    const int height = ScaleForDpi(SpacerHeight) + fSection->height();
    if (height == this->height())
        return;
    resize(width(), height);
    // A layout caches its size information, so it has to be told that the frame's height has
    // changed.
    if (QWidget *parent = parentWidget(); parent && parent->layout())
        parent->layout()->invalidate();
}

void TZelvoSelectToolFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void TZelvoSelectToolFrame::Translate()
{
    const bool deselect = fTool && fTool->CharCode() == TZelvoPanel::KeyDeselect;
    fZelvoRollUp1->SetCaption(GetLangText(deselect ? kDeselectCaption : kSelectCaption));
    fAeroButton1->SetCaption(GetLangText(deselect ? kDeselectButtonText : kSelectButtonText));
    // The new texts may differ in width, and both the mask field and the button are placed from
    // them.
    layoutControls();
    fZelvoRollUp1->FullRepaint();
}
