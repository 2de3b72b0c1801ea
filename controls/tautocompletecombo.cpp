/*
 * Shows a text beside a drop-down button and leaves list, typing and filtering to a popup it owns.
 * Two child widgets cover its area; the event filter paints them and takes their clicks. DropDown
 * hands the popup its screen rectangle and font before opening it, and a choice comes back through
 * TakeChoice, which stores index and text before Change emits. List entries and the text area both
 * go through DrawItem, so one override serves both. An accessibility interface reports the same
 * text and open state to screen readers.
 */
#include "controls/tautocompletecombo.h"

#include "controls/combobutton.h"
#include "controls/tautocompletecombopopup.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

namespace {

// A screen reader meets a combo box: its text as the value, pressing it opens the list.
class TComboAccessible : public QAccessibleWidget
{
public:
    explicit TComboAccessible(TAutoCompleteCombo *combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox)
    {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return combo()->Text();
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override { return {pressAction(), showMenuAction()}; }

    void doAction(const QString &name) override
    {
        if (name == pressAction() || name == showMenuAction())
            combo()->DropDown();
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = combo()->DroppedDown();
        return state;
    }

private:
    TAutoCompleteCombo *combo() const { return static_cast<TAutoCompleteCombo *>(widget()); }
};

// Qt asks with the object's own class name first and then with those of its base classes, so
// descendants of the combo get this interface too. Null leaves the object to other factories.
QAccessibleInterface *comboFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("TAutoCompleteCombo") && object && object->isWidgetType())
        return new TComboAccessible(static_cast<TAutoCompleteCombo *>(object));
    return nullptr;
}

} // namespace

TAutoCompleteCombo::TAutoCompleteCombo(QWidget *parent)
    : QWidget(parent)
{
    // A function-local static runs its initialiser once, so the factory is installed with the
    // first combo and not again for later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(comboFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    // Created first because Items, DropDown and the painting use it without a null check. As a
    // child of the combo it is destroyed with it.
    fAutoComplete = new TAutoCompleteComboPopup(this);
    // The lambda calls the virtual DrawItem when something is drawn, after construction, so a
    // descendant's override is reached.
    fAutoComplete->SetOnDrawItem(
        [this](QPainter &canvas,
               int index,
               const QString &text,
               const QRect &rect,
               TListItemState state,
               bool &defaultDraw) { DrawItem(canvas, index, text, rect, state, defaultDraw); });
    // The dot splits items into levels: with "Net.In" and "Net.Out", typing "N" offers the single
    // entry "Net".
    fAutoComplete->SetAutoCompleteChars(QStringLiteral("."));
    BtnPaintBox = new QWidget(this);
    EdtPaintBox = new QWidget(this);
    for (QWidget *box : {BtnPaintBox, EdtPaintBox})
        box->installEventFilter(this);
    BtnPaintBox->resize(16, height());
    resize(sizeHint());
}

TAutoCompleteCombo::~TAutoCompleteCombo() = default;

TComboItems &TAutoCompleteCombo::Items()
{
    return fAutoComplete->Items();
}

const TComboItems &TAutoCompleteCombo::Items() const
{
    return fAutoComplete->Items();
}

void TAutoCompleteCombo::SetText(const QString &value)
{
    fText = value;
    EdtPaintBox->update();
}

void TAutoCompleteCombo::SetItemIndex(int value)
{
    fItemIndexx = value;
    // With the other list types the text stays as it was, so a caller that wants both changed also
    // calls SetText. The index is stored even when it is outside the list.
    if (fListType == ltFixed)
        fText = value >= 0 && value < Items().Count() ? Items().Strings(value) : QString();
    EdtPaintBox->update();
}

QString TAutoCompleteCombo::AutoCompleteChars() const
{
    return fAutoComplete->AutoCompleteChars();
}

void TAutoCompleteCombo::SetAutoCompleteChars(const QString &value)
{
    fAutoComplete->SetAutoCompleteChars(value);
}

bool TAutoCompleteCombo::AutoAdjustWidth() const
{
    return fAutoComplete->AutoAdjustWidth();
}

void TAutoCompleteCombo::SetAutoAdjustWidth(bool value)
{
    fAutoComplete->SetAutoAdjustWidth(value);
}

int TAutoCompleteCombo::ItemHeigth() const
{
    return fAutoComplete->ItemHeight();
}

void TAutoCompleteCombo::SetItemHeigth(int value)
{
    fAutoComplete->SetItemHeight(value);
}

void TAutoCompleteCombo::DropDown()
{
    if (DroppedDown() || !isVisible())
        return;
    // Screen coordinates, since the popup is a window of its own. Open derives its row height,
    // least width and direction from this rectangle, and measures entries in the font, so both are
    // set before the call.
    fAutoComplete->AutoCompleteRect = QRect(mapToGlobal(QPoint(0, 0)), size());
    fAutoComplete->setFont(font());
    fAutoComplete->Open();
}

bool TAutoCompleteCombo::DroppedDown() const
{
    return fAutoComplete->isVisible();
}

void TAutoCompleteCombo::DrawItem(QPainter &canvas,
                                  int index,
                                  const QString &text,
                                  const QRect &rect,
                                  TListItemState state,
                                  bool &defaultDraw)
{
    Q_UNUSED(canvas);
    Q_UNUSED(index);
    Q_UNUSED(text);
    Q_UNUSED(rect);
    Q_UNUSED(state);
    defaultDraw = true;
}

void TAutoCompleteCombo::TakeChoice(int index, const QString &text)
{
    // The popup is already hidden here, so OnChange handlers see DroppedDown as false. Index -1
    // means that no row was selected.
    fItemIndexx = index;
    // A fixed list shows its item, whatever the popup's edit field held.
    fText = fListType == ltFixed && index >= 0 && index < Items().Count() ? Items().Strings(index)
                                                                          : text;
    update();
    EdtPaintBox->update();
    Change();
}

QSize TAutoCompleteCombo::sizeHint() const
{
    // A font 13 high gives the minimum of 22; one 20 high gives 28.
    return QSize(150, std::max(22, fontMetrics().height() + 8));
}

void TAutoCompleteCombo::Change()
{
    Q_EMIT OnChange(this);
}

bool TAutoCompleteCombo::eventFilter(QObject *watched, QEvent *event)
{
    // The base class handles whatever comes from other watched objects.
    if (watched != BtnPaintBox && watched != EdtPaintBox)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Paint:
        if (watched == BtnPaintBox)
            paintButton();
        else
            paintEditArea();
        // Consumed, so the plain child widget does not run its own paint handler afterwards.
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: // a second click soon after the first opens it as well
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            setFocus(Qt::MouseFocusReason);
            DropDown();
            return true;
        }
        return false;
    default:
        return false;
    }
}

void TAutoCompleteCombo::keyPressEvent(QKeyEvent *event)
{
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (event->key() == Qt::Key_F4 || (alt && event->key() == Qt::Key_Down)
        || (fListType == ltFixed && event->key() == Qt::Key_Space)) {
        // Space opens only a fixed list. Keys not taken here go to the base class, which leaves
        // them to the parent widget.
        DropDown();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TAutoCompleteCombo::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A combo of 150 by 22 gets a button 21 wide at x 129 and a text area of 129. The bound keeps
    // the width from going negative at height 0.
    const int button = std::max(0, height() - 1);
    BtnPaintBox->setGeometry(width() - button, 0, button, height());
    EdtPaintBox->setGeometry(0, 0, width() - button, height());
}

void TAutoCompleteCombo::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    EdtPaintBox->update();
}

void TAutoCompleteCombo::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    EdtPaintBox->update();
}

void TAutoCompleteCombo::paintButton()
{
    QPainter canvas(BtnPaintBox);
    const QRect all = BtnPaintBox->rect();
    canvas.fillRect(all, palette().button());
    canvas.setPen(palette().color(QPalette::Dark));
    canvas.drawRect(all.adjusted(0, 0, -1, -1));
    DrawComboButton(canvas, all.adjusted(1, 1, -1, -1), BtnPaintBox);
}

void TAutoCompleteCombo::paintEditArea()
{
    QPainter canvas(EdtPaintBox);
    const QRect all = EdtPaintBox->rect();
    canvas.fillRect(all, palette().base());
    canvas.setPen(palette().color(QPalette::Dark));
    // Left, top and bottom: the side next to the button stays open.
    canvas.drawLine(all.topLeft(), all.bottomLeft());
    canvas.drawLine(all.topLeft(), all.topRight());
    canvas.drawLine(all.bottomLeft(), all.bottomRight());
    // The right side is not inset because no frame line is drawn there.
    const QRect inner = all.adjusted(1, 1, 0, -1);
    canvas.setClipRect(inner);
    // Focused: the text drawn as a selected entry, so the keyboard user sees where they are.
    const bool focused = hasFocus();
    // Brush and pen carry the colours: the popup's default drawing fills with the canvas's brush
    // and writes with its pen.
    canvas.setBrush(palette().color(focused ? QPalette::Highlight : QPalette::Base));
    canvas.setPen(palette().color(focused ? QPalette::HighlightedText : QPalette::Text));
    fAutoComplete->DrawItem(
        canvas, fItemIndexx, fText, inner, focused ? TListItemState(odSelected | odFocused) : 0);
}
