/*
 * Runs the bar between two file panels and its column of drop areas. The mask of operation types,
 * the bottom offset and the switch button's direction together decide the layout: SetBottomOffset,
 * ReadFromFiler, ToggleOperationType and each resize end in ArrangeAreas, which works out the
 * areas' places and visibility from them anew. The panels are looked up at each call and not kept,
 * so they may come and go between calls. The constructor creates the areas before the first
 * layout, because the layout code uses them without a null test.
 */
#include "mainwindow/tdragsplitter.h"

#include "controls/taerobutton.h"
#include "foundation/toperationtypesmodule.h"
#include "foundation/ttreefilernode.h"
#include "mainwindow/toperationpopupform.h"
#include "mainwindow/tzelvodragarea.h"
#include "panel/tzelvopanel.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

namespace {

// One bit for each area, so 3 areas would give binary 111; the shift needs an AreaCount below 32.
constexpr quint32 AllTypes = (1u << TDragSplitter::AreaCount) - 1;

// Rounded a * b / c for positive c, halves away from zero.
int mulDiv(int a, int b, int c)
{
    // The 64-bit product cannot overflow. Doubling it and adding c before dividing by 2c adds one
    // half: 100 * 1 / 8 gives (200 + 8) / 16 = 13 for 12.5, and -100 gives -13.
    const qint64 product = qint64(a) * b;
    return int((product * 2 + (product < 0 ? -c : c)) / (qint64(c) * 2));
}

} // namespace

TDragSplitter::TDragSplitter(QWidget *parent)
    : TWinSplitter(parent)
    , fSwitchButton(new TAeroButton(this))
    , fPopupMenu(new QMenu(this))
{
    // It always sits between the two panels, which the owner lays out from RelativePosition.
    SetAlign(alCustom);
    // Without tracking, moves arrive only while a button is held, and the hint would not be
    // updated on a plain hover.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);

    fSwitchButton->SetStyle(bsCheveron);
    fSwitchButton->SetCheveronDirection(deBottom);
    fSwitchButton->SetDrawEdges(false);
    fSwitchButton->SetUseParent(false);
    connect(fSwitchButton, &TAeroButton::OnClick, this, [this] { SetDragVisible(!DragVisible()); });

    for (int i = 0; i < AreaCount; ++i) {
        const auto type = TZelvoOperationType(i);
        QAction *action = fPopupMenu->addAction(OperationTypeTexts(type, ottTitle));
        action->setCheckable(true);
        action->setData(i);
        action->setChecked(HasType(type));
        // Qt flips the check mark of the clicked item itself; ToggleOperationType then sets it
        // again from the mask, which is what counts.
        connect(action, &QAction::triggered, this, [this, type] { ToggleOperationType(type); });
    }
    connect(fPopupMenu, &QMenu::aboutToShow, this, &TDragSplitter::refreshMenuChecks);

    for (int i = 0; i < AreaCount; ++i) {
        auto *area = new TZelvoDragArea(this);
        area->hide();
        area->SetOperationType(TZelvoOperationType(i));
        fAreas[size_t(i)] = area;
    }
    SetDragVisible(true);
}

TDragSplitter::~TDragSplitter() = default;

TZelvoPanel *TDragSplitter::findPanel(bool left) const
{
    if (PanelLocator)
        return PanelLocator(left);
    QWidget *parent = parentWidget();
    if (!parent)
        return nullptr;
    for (QObject *child : parent->children()) {
        auto *panel = qobject_cast<TZelvoPanel *>(child);
        // isHidden is false for a panel whose parent is merely not shown yet, so the lookup works
        // before the first show.
        if (panel && !panel->isHidden() && panel->LeftPanel() == left)
            return panel;
    }
    return nullptr;
}

TZelvoPanel *TDragSplitter::LeftControl() const
{
    return findPanel(true);
}

TZelvoPanel *TDragSplitter::RightControl() const
{
    return findPanel(false);
}

TZelvoPanel *TDragSplitter::SourcePanel() const
{
    TZelvoPanel *left = LeftControl();
    if (left && left->Active())
        return left;
    TZelvoPanel *right = RightControl();
    if (right && right->Active())
        return right;
    return nullptr;
}

TZelvoPanel *TDragSplitter::DestinationPanel() const
{
    TZelvoPanel *source = SourcePanel();
    if (!source)
        return nullptr;
    return source == LeftControl() ? RightControl() : LeftControl();
}

QWidget *TDragSplitter::FindControl()
{
    if (Align() != alCustom)
        return TWinSplitter::FindControl();
    if (PanelLocator)
        return LeftControl();
    // The last visible left-hand panel of the parent, as the owner lays its panels out.
    TZelvoPanel *found = nullptr;
    if (QWidget *parent = parentWidget()) {
        for (QObject *child : parent->children()) {
            auto *panel = qobject_cast<TZelvoPanel *>(child);
            if (panel && !panel->isHidden() && panel->LeftPanel())
                found = panel;
        }
    }
    return found;
}

bool TDragSplitter::DragVisible() const
{
    // The button's chevron is the only store of this state, so it must be changed through
    // SetDragVisible.
    return fSwitchButton->CheveronDirection() == deBottom;
}

void TDragSplitter::SetDragVisible(bool value)
{
    // Set before the resize: the resize event runs ArrangeAreas, which reads the state back
    // through DragVisible.
    fSwitchButton->SetCheveronDirection(value ? deBottom : deTop);
    for (int i = 0; i < AreaCount; ++i) {
        if (HasType(TZelvoOperationType(i)))
            fAreas[size_t(i)]->setVisible(value);
    }
    const int newWidth = value ? WidthShown : WidthHidden;
    // Compared before the resize; going from 12 to 3 tells the owner, a repeated call with the
    // same value does not.
    const bool changed = newWidth != width();
    resize(newWidth, height());
    fSwitchButton->setGeometry(0, 0, width(), SwitchHeight);
    fSwitchButton->FullRefresh();
    if (changed)
        emit OnWidthChanged(this);
}

void TDragSplitter::SetBottomOffset(int value)
{
    fBottomOffset = value;
    ArrangeAreas();
}

void TDragSplitter::SetColor(const QColor &value)
{
    TWinSplitter::SetColor(value);
    fSwitchButton->SetColor(RGBColor(value.red(), value.green(), value.blue()));
    fSwitchButton->FullRefresh();
}

void TDragSplitter::ReadFromFiler(TTreeFilerNode &filer)
{
    // Still works with the old mask; ArrangeAreas below corrects the areas once the stored mask is
    // in.
    SetDragVisible(filer.ReadBool(QStringLiteral("SplitDragIcons"), DragVisible()));
    // Bits beyond the known types would name no area.
    fDragOperationTypes = quint32(filer.ReadInteger(QStringLiteral("DragOperationTypes"),
                                                    qint32(fDragOperationTypes)))
                          & AllTypes;
    ArrangeAreas();
}

void TDragSplitter::WriteToFiler(TTreeFilerNode &filer) const
{
    filer.WriteBool(QStringLiteral("SplitDragIcons"), DragVisible());
    filer.WriteInteger(QStringLiteral("DragOperationTypes"), qint32(fDragOperationTypes));
}

void TDragSplitter::ArrangeAreas()
{
    const bool shown = DragVisible();
    // With height 400 and offset 100 the first masked area lands at y 272 and the next at 244,
    // with a 4 pixel gap between them. Types outside the mask take no slot.
    int y = height() - fBottomOffset;
    // From the highest ordinal upwards, so the lowest ordinal in the mask is the top-most area.
    for (int i = AreaCount - 1; i >= 0; --i) {
        TZelvoDragArea *area = fAreas[size_t(i)];
        if (!HasType(TZelvoOperationType(i))) {
            area->hide();
            continue;
        }
        y -= AreaStep;
        area->setGeometry(0, y, AreaWidth, AreaHeight);
        area->setVisible(shown);
    }
    fSwitchButton->setGeometry(0, 0, width(), SwitchHeight);
}

void TDragSplitter::ToggleOperationType(TZelvoOperationType type)
{
    // With mask 183, type 1 gives 181, and a second call gives 183 again.
    fDragOperationTypes ^= 1u << type;
    refreshMenuChecks();
    ArrangeAreas();
}

void TDragSplitter::refreshMenuChecks()
{
    // The captions are fetched again too, so they follow a change of language.
    for (QAction *action : fPopupMenu->actions()) {
        const auto type = TZelvoOperationType(action->data().toInt());
        action->setText(OperationTypeTexts(type, ottTitle));
        action->setChecked(HasType(type));
    }
}

bool TDragSplitter::UpdateHint()
{
    TZelvoPanel *left = LeftControl();
    TZelvoPanel *right = RightControl();
    // Panels 300 and 600 wide give 33% - 67%; a zero sum must leave here, since mulDiv divides by
    // it.
    const int sum = left && right ? left->width() + right->width() : 0;
    if (sum <= 0) {
        setToolTip(QString());
        return false;
    }
    setToolTip(QString::asprintf(
        "%d%% - %d%%", mulDiv(100, left->width(), sum), mulDiv(100, right->width(), sum)));
    return true;
}

void TDragSplitter::CloseOtherPopups(const TZelvoDragArea *except)
{
    for (int i = 0; i < AreaCount; ++i) {
        TZelvoDragArea *area = fAreas[size_t(i)];
        if (area != except && HasType(TZelvoOperationType(i)) && area->PopupForm())
            area->StartCloseTimer(100);
    }
}

void TDragSplitter::resizeEvent(QResizeEvent *event)
{
    TWinSplitter::resizeEvent(event);
    ArrangeAreas();
}

void TDragSplitter::mouseMoveEvent(QMouseEvent *event)
{
    TWinSplitter::mouseMoveEvent(event);
    UpdateHint();
}

void TDragSplitter::contextMenuEvent(QContextMenuEvent *event)
{
    refreshMenuChecks();
    // Returns at once; the choice comes later through the actions' triggered signal.
    fPopupMenu->popup(event->globalPos());
    event->accept();
}
