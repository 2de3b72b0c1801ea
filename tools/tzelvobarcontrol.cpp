/*
 * Shows a bar as a Qt tool bar and its links as tool buttons, following the bar, item and manager
 * objects. A change of an item or its action reaches the button by signal, and the button works
 * out its look again; a change of length, orientation or floating state makes the bar share its
 * room among the large buttons anew. While the manager is customising, the mouse selects and drags
 * links instead of running commands, and drops of links or items go to the manager. Other drops go
 * to one handler that the bars share.
 */
#include "tools/tzelvobarcontrol.h"

#include "controls/icons/timagelist.h"
#include "filesystem/tzelvodataobject.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLinearGradient>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {

// One handler for the whole program, empty until SetDropHandler is called; while it is empty, file
// drags are refused.
TZelvoBarControl::DropHandler &dropHandler()
{
    static TZelvoBarControl::DropHandler handler;
    return handler;
}

// Room a bar keeps for its handle and ends (the figure the stretch rule takes off).
constexpr int kStretchReserve = 30;

} // namespace

// TZelvoBarControl

TZelvoBarControl::TZelvoBarControl(TZelvoBar *bar, QWidget *parent)
    : QToolBar(parent)
    , fBar(bar)
{
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(this, &QToolBar::topLevelChanged, this, [this] { UpdateStretch(); });
    connect(this, &QToolBar::orientationChanged, this, [this] { UpdateStretch(); });
}

void TZelvoBarControl::setVisible(bool visible)
{
    // Runs before the base call, so that what the bar has put off is done before Qt shows it.
    if (visible && fBar)
        fBar->BuildPending();
    QToolBar::setVisible(visible);
}

void TZelvoBarControl::SetDropHandler(DropHandler handler)
{
    dropHandler() = std::move(handler);
}

// With a length of 400, other links taking 130 and three large buttons, 400 - 130 - 30 leaves 240,
// so each gets 80. The division drops any remainder. 0 means no stretching, also when no room is
// left.
int TZelvoBarControl::StretchWidth(int barLength, int otherLinksWidth, int largeButtonCount)
{
    if (largeButtonCount <= 0)
        return 0;
    const int room = barLength - otherLinksWidth - kStretchReserve;
    return room > 0 ? room / largeButtonCount : 0;
}

int TZelvoBarControl::BarLength() const
{
    return orientation() == Qt::Horizontal ? width() : height();
}

// Sorts the visible widgets into large buttons, which share the room, and others, whose size hints
// along the bar are summed. Hidden ones take no room and are passed over.
void TZelvoBarControl::UpdateStretch()
{
    QList<TZelvoButtonControl *> buttons;
    int others = 0;
    const bool horizontal = orientation() == Qt::Horizontal;
    for (QAction *action : actions()) {
        QWidget *widget = widgetForAction(action);
        if (!widget || !action->isVisible())
            continue;
        // Null for a widget that is no link button, such as a separator; that one counts among the
        // others.
        auto *button = qobject_cast<TZelvoButtonControl *>(widget);
        if (button && button->Item()->IsLargeButton()) {
            buttons.append(button);
        } else {
            const QSize size = widget->sizeHint();
            others += horizontal ? size.width() : size.height();
        }
    }
    // On a floating bar, or without boStretch, the width stays 0, and SetStretchWidth then gives
    // each button its own width back.
    const bool stretch = fBar->Options().contains(boStretch) && !isFloating();
    const int width = stretch ? StretchWidth(BarLength(), others, int(buttons.size())) : 0;
    // Recorded before the widths are set: setting them can resize the bar, and resizeEvent
    // compares with this value to avoid another round.
    fStretchLength = BarLength();
    for (TZelvoButtonControl *button : buttons)
        button->SetStretchWidth(width);
}

// Links without a visible widget are passed over but still counted, so the result is an index into
// ItemLinks. Where two links touch, the earlier wins: with one at x 0 to 49 and the next from 50,
// x = 50 belongs to the first.
int TZelvoBarControl::LinkAt(const QPoint &point) const
{
    for (int i = 0; i < fBar->ItemLinks().Count(); ++i) {
        const QWidget *widget = fBar->LinkWidget(i);
        if (!widget || !widget->isVisible())
            continue;
        // Edges included: the right and bottom edge belong to the link as well.
        const QRect rect = widget->geometry().adjusted(0, 0, 1, 1);
        if (rect.contains(point))
            return i;
    }
    return -1;
}

int TZelvoBarControl::InsertIndexAt(const QPoint &point) const
{
    const int link = LinkAt(point);
    // A point on no link, even in a gap between two, means the end of the bar.
    if (link < 0)
        return fBar->ItemLinks().Count();
    const QRect rect = fBar->LinkWidget(link)->geometry();
    // A link 50 wide at x = 0 has its centre at 24: a drop at 24 goes before it, one at 25 after
    // it.
    const bool after = orientation() == Qt::Horizontal ? point.x() > rect.center().x()
                                                       : point.y() > rect.center().y();
    return after ? link + 1 : link;
}

// True only while customising; at other times a link or item drag is judged like any foreign data.
bool TZelvoBarControl::customDrag(const QMimeData *data) const
{
    return fBar->Manager()->Customizing() && data
           && (data->hasFormat(QLatin1String(kBarLinkMimeType))
               || data->hasFormat(QLatin1String(kBarItemMimeType)));
}

void TZelvoBarControl::paintEvent(QPaintEvent *event)
{
    const TZelvoBarPalette &palette = fBar->Manager()->Palette();
    if (fBar->Manager()->Style() == TZelvoBarStyle::Office2003 && palette.Bar[0].isValid()) {
        QPainter painter(this);
        const bool horizontal = orientation() == Qt::Horizontal;
        // Runs across the bar's thickness: top to bottom on a horizontal bar, left to right on a
        // vertical one. The fill must cover the whole rectangle, since WA_OpaquePaintEvent stops
        // Qt from clearing the background first.
        QLinearGradient gradient(0, 0, horizontal ? 0 : width(), horizontal ? height() : 0);
        gradient.setColorAt(0, palette.Bar[0]);
        // Without an end colour both stops are equal and the fill is flat.
        gradient.setColorAt(
            1, palette.BarGradientEnd.isValid() ? palette.BarGradientEnd : palette.Bar[0]);
        painter.fillRect(rect(), gradient);
        if (palette.Pairs[0][1].isValid()) {
            painter.setPen(palette.Pairs[0][1]);
            painter.drawLine(rect().bottomLeft(), rect().bottomRight());
        }
        return;
    }
    QToolBar::paintEvent(event);
}

void TZelvoBarControl::resizeEvent(QResizeEvent *event)
{
    QToolBar::resizeEvent(event);
    // Setting widths relays the bar; only a new length needs new widths.
    if (BarLength() != fStretchLength)
        UpdateStretch();
}

void TZelvoBarControl::dragEnterEvent(QDragEnterEvent *event)
{
    // Tested before the files, so a link or item drag in customising mode needs no drop handler.
    if (customDrag(event->mimeData())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    if (!dropHandler() || !DataObjectHasFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    // Only Ctrl by itself moves; Ctrl with Shift does not equal the value and copies.
    event->setDropAction(event->modifiers() == Qt::ControlModifier ? Qt::MoveAction
                                                                   : Qt::CopyAction);
    event->accept();
}

void TZelvoBarControl::dragMoveEvent(QDragMoveEvent *event)
{
    if (customDrag(event->mimeData())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    if (!dropHandler() || !DataObjectHasFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    // Worked out again on each move, since the keys can change during the drag.
    event->setDropAction(event->modifiers() == Qt::ControlModifier ? Qt::MoveAction
                                                                   : Qt::CopyAction);
    event->accept();
}

void TZelvoBarControl::dropEvent(QDropEvent *event)
{
    if (customDrag(event->mimeData())) {
        TZelvoBarManager *manager = fBar->Manager();
        const QMimeData *data = event->mimeData();
        // Taken before the manager changes the links, while the widgets still lie where the user
        // dropped.
        const int index = InsertIndexAt(event->position().toPoint());
        // Accepting as a move makes the exec call in startLinkDrag return something other than
        // IgnoreAction, so the source does not remove the link as well.
        event->setDropAction(Qt::MoveAction);
        event->accept();
        if (data->hasFormat(QLatin1String(kBarLinkMimeType))) {
            // The bar name and link index written by startLinkDrag; a missing index becomes -1.
            const QStringList parts
                = QString::fromUtf8(data->data(QLatin1String(kBarLinkMimeType))).split(u'\n');
            manager->MoveLink(manager->BarByName(parts.value(0)),
                              parts.value(1, QStringLiteral("-1")).toInt(),
                              fBar,
                              index);
        } else {
            manager->InsertLink(fBar,
                                index,
                                manager->ItemByName(QString::fromUtf8(
                                    data->data(QLatin1String(kBarItemMimeType)))));
        }
        return;
    }
    if (!dropHandler()) {
        event->ignore();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    event->setDropAction(modifiers == Qt::ControlModifier ? Qt::MoveAction : Qt::CopyAction);
    // The handler may rebuild this bar; keep a copy of what it needs.
    const DropHandler handler = dropHandler();
    // The handler's answer decides whether the drag's source sees the drop as taken.
    if (handler(fBar, event->position().toPoint(), event->mimeData(), modifiers))
        event->accept();
    else
        event->ignore();
}

// TZelvoButtonControl

TZelvoButtonControl::TZelvoButtonControl(TZelvoBarItem *item,
                                         TZelvoBar *bar,
                                         TZelvoPaintStyle linkStyle,
                                         QWidget *parent)
    : QToolButton(parent)
    , fItem(item)
    , fBar(bar)
    , fLinkStyle(linkStyle)
{
    setAutoRaise(true);
    // An item with a menu opens it at the press and gets no click connection, so Click is not
    // called from here for it.
    if (QMenu *menu = item->Menu()) {
        setMenu(menu);
        setPopupMode(QToolButton::InstantPopup);
    } else {
        connect(this, &QToolButton::clicked, item, [item] { item->Click(); });
    }
    connect(item, &TZelvoBarItem::changed, this, [this] { UpdateLook(); });
    connect(item->Action(), &QAction::changed, this, [this] { syncAction(); });
    UpdateLook();
}

TZelvoBarOptions TZelvoButtonControl::BarOptions() const
{
    return fBar ? fBar->Options() : TZelvoBarOptions{};
}

// Copies the action's state to the button. It runs at each change of the action and at the end of
// UpdateLook.
void TZelvoButtonControl::syncAction()
{
    const QAction *action = fItem->Action();
    // A command that cannot run now is still moved while the bars are customised.
    setEnabled(action->isEnabled() || customizing());
    // A button off its bar (not yet placed, or taken off and waiting for deletion) has no
    // parent: shown, it would come up as a window of its own. One not yet placed is hidden only
    // for a hidden command, which tells the bar to keep the link hidden.
    if (parentWidget() || !action->isVisible())
        setVisible(action->isVisible() && parentWidget());
    setCheckable(action->isCheckable());
    setChecked(action->isChecked());
    const TZelvoBarManager *manager = fItem->Manager();
    // An empty text turns the tip off when the manager shows no hints; without a manager the
    // action's tip is used.
    setToolTip(manager && !manager->ShowHint() ? QString() : action->toolTip());
}

// Works out icon, size, caption and style from the item and the bar's options. The width is not
// set here but in SetStretchWidth.
void TZelvoButtonControl::UpdateLook()
{
    const bool small = BarOptions().contains(boSmallIcons);
    const TZelvoBarManager *manager = fItem->Manager();
    const TImageList *list
        = manager ? (small ? manager->Images() : manager->LargeImages()) : nullptr;
    // Without an image list the icon is 16 pixels for small icons and 32 for large ones.
    const int size = list ? list->Width() : (small ? 16 : 32);
    setIcon(fItem->Icon(!small));
    setIconSize(QSize(size, size));
    setText(fItem->Caption());

    // What the link shows: glyph, caption or both; a large button's own ShowCaption has the
    // last word on the caption.
    TZelvoPaintStyle style = fLinkStyle;
    // psStandard on the link means it has no wish of its own, so the item's style counts.
    if (style == psStandard)
        style = fItem->PaintStyle();
    const bool captionAllowed = fItem->ShowCaption() && !fItem->Caption().isEmpty();
    const bool hasIcon = !icon().isNull();
    // With an icon, an allowed caption and psStandard, large icons put the text below unless
    // GlyphLeft is set; small icons put it beside. With psStandard and no icon, an allowed caption
    // is shown alone.
    Qt::ToolButtonStyle buttonStyle = Qt::ToolButtonIconOnly;
    if (style == psCaption || (!hasIcon && captionAllowed))
        buttonStyle = Qt::ToolButtonTextOnly;
    else if (captionAllowed && (style == psCaptionGlyph || style == psStandard))
        buttonStyle = fItem->GlyphLeft() || small ? Qt::ToolButtonTextBesideIcon
                                                  : Qt::ToolButtonTextUnderIcon;
    setToolButtonStyle(buttonStyle);
    if (fItem->Height() > 0)
        setFixedHeight(fItem->Height());
    syncAction();
    // A button without a fixed size changes the bar's layout; one with a fixed size only itself.
    if (fItem->Width() > 0 && fItem->Height() > 0)
        update();
    else if (auto *bar = fBar ? fBar->Control() : nullptr)
        bar->update();
}

// A positive width fixes the button; otherwise the item's own width counts, if it has one.
void TZelvoButtonControl::SetStretchWidth(int width)
{
    if (width > 0) {
        setFixedWidth(width);
    } else if (fItem->Width() > 0) {
        setFixedWidth(fItem->Width());
    } else {
        // setFixedWidth sets both minimum and maximum, so both must be reset to let the layout
        // choose again.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

// False without a bar or manager, so the mouse and paint handlers may use both once this is true.
bool TZelvoButtonControl::customizing() const
{
    return fBar && fBar->Manager() && fBar->Manager()->Customizing();
}

// Read from a dynamic property of the widget; when it is not set, the result is 0.
int TZelvoButtonControl::linkIndex() const
{
    return property("zelvoLink").toInt();
}

// In customising mode the base class does not see the press, so no command runs and no menu opens.
// Other buttons than the left are swallowed without selecting.
void TZelvoButtonControl::mousePressEvent(QMouseEvent *event)
{
    if (!customizing()) {
        QToolButton::mousePressEvent(event);
        return;
    }
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    fPressed = true;
    // Serves as the start for the drag distance and later as the drag picture's hot spot.
    fPressPoint = event->position().toPoint();
    fBar->Manager()->SelectLink(fBar, linkIndex());
}

void TZelvoButtonControl::mouseMoveEvent(QMouseEvent *event)
{
    if (!customizing()) {
        QToolButton::mouseMoveEvent(event);
        return;
    }
    event->accept();
    // The distance is the sum of both axes: with a start distance of 10, 6 across and 4 down begin
    // a drag.
    if (fPressed && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - fPressPoint).manhattanLength()
               >= QApplication::startDragDistance()) {
        // Cleared first, because the drag takes over the mouse and the release may not reach this
        // button.
        fPressed = false;
        startLinkDrag();
    }
}

void TZelvoButtonControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (!customizing()) {
        QToolButton::mouseReleaseEvent(event);
        return;
    }
    fPressed = false;
    event->accept();
}

void TZelvoButtonControl::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!customizing())
        QToolButton::mouseDoubleClickEvent(event);
    else
        event->accept();
}

void TZelvoButtonControl::startLinkDrag()
{
    // The drop rebuilds the bars, so this button may be gone once the drag returns.
    QPointer<TZelvoBar> bar = fBar;
    // Manager and index are taken before exec; afterwards the button's own members must not be
    // read.
    TZelvoBarManager *manager = fBar->Manager();
    const int index = linkIndex();
    auto *drag = new QDrag(this);
    auto *data = new QMimeData;
    // Link 2 of a bar named Main travels as "Main", a line feed and "2". The bar goes by name, and
    // dropEvent looks it up again.
    data->setData(QLatin1String(kBarLinkMimeType),
                  (fBar->Name() + u'\n' + QString::number(index)).toUtf8());
    drag->setMimeData(data);
    drag->setPixmap(grab());
    drag->setHotSpot(fPressPoint);
    // Dropped where no bar takes it: the link leaves its bar.
    if (drag->exec(Qt::MoveAction) == Qt::IgnoreAction && bar && manager->Customizing())
        manager->RemoveLink(bar, index);
}

// Draws the selection frame over the finished button, only while customising and only for the link
// the manager has selected.
void TZelvoButtonControl::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    if (!customizing())
        return;
    const TZelvoBarManager *manager = fBar->Manager();
    if (manager->SelectedBar() == fBar && manager->SelectedLink() == linkIndex()) {
        QPainter painter(this);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        // Moved in by one pixel so that the pen, 2 wide, is not cut off at the widget's edge.
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}
