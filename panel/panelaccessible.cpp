#include "panel/panelaccessible.h"

#include "filesystem/tzelvofile.h"
#include "foundation/languages.h"
#include "panel/teasylistaccessible.h"
#include "panel/teasylistview.h"
#include "panel/tzelvobrowsebuttons.h"
#include "panel/tzelvodrivetoolbar.h"
#include "panel/tzelvotab.h"
#include "panel/tzelvotabs.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <algorithm>

namespace {

// A bar or strip whose children a reader meets as they stand on the screen, row by row and left
// to right: the path bar makes its deepest crumb first, and dragged tabs keep their creation
// order.
class TLeftToRightAccessible : public QAccessibleWidget
{
public:
    using QAccessibleWidget::QAccessibleWidget;

    int childCount() const override { return int(ordered().size()); }
    QAccessibleInterface *child(int index) const override { return ordered().value(index); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return int(ordered().indexOf(const_cast<QAccessibleInterface *>(child)));
    }

private:
    QList<QAccessibleInterface *> ordered() const
    {
        QList<QAccessibleInterface *> children;
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
            if (QAccessibleInterface *each = QAccessibleWidget::child(i))
                children.append(each);
        }
        const auto place = [](QAccessibleInterface *each) {
            const auto *w = qobject_cast<const QWidget *>(each->object());
            return w ? std::pair(w->y(), w->x()) : std::pair(0, 0);
        };
        std::stable_sort(
            children.begin(),
            children.end(),
            [&](QAccessibleInterface *a, QAccessibleInterface *b) { return place(a) < place(b); });
        return children;
    }
};

constexpr int kTextBack = 45463;
constexpr int kTextForward = 45464;
constexpr int kTextParentFolder = 45465;
constexpr int kTextDriveScroll = 45530;

// A painted control a reader presses as it would click it.
class TPressableAccessible : public QAccessibleWidget
{
public:
    explicit TPressableAccessible(QWidget *control)
        : QAccessibleWidget(control, QAccessible::Button)
    {}

    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override
    {
        if (name == pressAction())
            press();
        else
            QAccessibleWidget::doAction(name);
    }

protected:
    virtual void press() = 0;
};

// A painted button: its caption, else its folder's name, else its tooltip is what a reader says.
// On the drive bar a volume's button adds where it is mounted (its label alone does not tell),
// and the picture-only history and up buttons say what they do.
class TBrowseButtonAccessible : public TPressableAccessible
{
public:
    explicit TBrowseButtonAccessible(TZelvoBrowseButton *button)
        : TPressableAccessible(button)
    {}

    QAccessible::Role role() const override
    {
        return button()->Style() == TZelvoBrowseButtonStyle::bsSeparator ? QAccessible::Separator
                                                                         : QAccessible::Button;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !widget()->accessibleName().isEmpty())
            return QAccessibleWidget::text(t);
        const bool onDriveBar = qobject_cast<TZelvoDriveToolbar *>(button()->Browse()) != nullptr;
        if (onDriveBar) {
            switch (button()->HelpTag()) {
            case TZelvoDriveToolbar::htBack:
                return GetLangText(kTextBack);
            case TZelvoDriveToolbar::htForward:
                return GetLangText(kTextForward);
            case TZelvoDriveToolbar::htUpFolder:
                return GetLangText(kTextParentFolder);
            default:
                break;
            }
        }
        const TZelvoFile *item = button()->ZelvoItem();
        QString name = button()->Caption();
        if (name.isEmpty() && item)
            name = item->GetDisplayName();
        if (name.isEmpty())
            name = widget()->toolTip();
        if (!onDriveBar || button()->HelpTag() != TZelvoDriveToolbar::htDrive || !item
            || !item->IsFileSystem())
            return name;
        const QString path = item->GetFileSystemPath();
        if (path.isEmpty() || path == name)
            return name;
        return name.isEmpty() ? path : name + QStringLiteral(" (") + path + u')';
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = button()->State() == TZelvoBrowseButtonState::bsPressed;
        s.hasPopup = button()->SubFolderArrow() != TSubFolderArrowType::atNone;
        return s;
    }

    void press() override { button()->Click(); }

private:
    TZelvoBrowseButton *button() const { return static_cast<TZelvoBrowseButton *>(widget()); }
};

// A tab: a button named by the caption it shows, checked while it is its strip's active one.
class TTabAccessible : public TPressableAccessible
{
public:
    explicit TTabAccessible(TZelvoTab *tab)
        : TPressableAccessible(tab)
    {}

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !widget()->accessibleName().isEmpty())
            return QAccessibleWidget::text(t);
        // The shown caption is made at layout; a tab not laid out yet has none.
        const QString shown = tab()->DisplayCaption();
        return shown.isEmpty() ? tab()->ComputeDisplayCaption() : shown;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = tab()->Tabs() && tab()->Active();
        s.disabled = s.disabled || !tab()->TabEnabled();
        return s;
    }

    void press() override { tab()->Click(); }

private:
    TZelvoTab *tab() const { return static_cast<TZelvoTab *>(widget()); }
};

// The strip's new-tab button: named by its tooltip.
class TPlusAccessible : public TPressableAccessible
{
public:
    explicit TPlusAccessible(TZelvoPlus *plus)
        : TPressableAccessible(plus)
    {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return widget()->toolTip();
        return QAccessibleWidget::text(t);
    }

    void press() override { Q_EMIT static_cast<TZelvoPlus *>(widget())->clicked(); }
};

// The drive bar's thin scroller: a scroll bar whose value is the first drive button in view. A
// reader meets it only while some buttons do not fit, as the eye does.
class TDriveScrollAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit TDriveScrollAccessible(TZelvoDriveScroll *scroll)
        : QAccessibleWidget(scroll, QAccessible::ScrollBar)
    {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return GetLangText(kTextDriveScroll);
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = s.invisible || scroll()->DrivesVisible() >= scroll()->DrivesCount();
        return s;
    }

    QVariant currentValue() const override { return scroll()->ActiveDrive(); }
    void setCurrentValue(const QVariant &value) override
    {
        scroll()->SetActiveDrive(value.toInt());
    }
    QVariant maximumValue() const override
    {
        return std::max(scroll()->DrivesCount() - scroll()->DrivesVisible(), 0);
    }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    TZelvoDriveScroll *scroll() const { return static_cast<TZelvoDriveScroll *>(widget()); }
};

QAccessibleInterface *panelFactory(const QString &, QObject *object)
{
    if (auto *list = qobject_cast<TEasyListview *>(object))
        return new TEasyListAccessible(list);
    if (auto *button = qobject_cast<TZelvoBrowseButton *>(object))
        return new TBrowseButtonAccessible(button);
    if (auto *tab = qobject_cast<TZelvoTab *>(object))
        return new TTabAccessible(tab);
    if (auto *plus = qobject_cast<TZelvoPlus *>(object))
        return new TPlusAccessible(plus);
    if (auto *scroll = qobject_cast<TZelvoDriveScroll *>(object))
        return new TDriveScrollAccessible(scroll);
    if (auto *bar = qobject_cast<TZelvoBrowseButtons *>(object))
        return new TLeftToRightAccessible(bar);
    if (auto *strip = qobject_cast<TZelvoTabs *>(object))
        return new TLeftToRightAccessible(strip);
    return nullptr;
}

bool gPanelAccessibilityInstalled = false;

} // namespace

void InstallPanelAccessibility()
{
    if (gPanelAccessibilityInstalled)
        return;
    QAccessible::installFactory(panelFactory);
    gPanelAccessibilityInstalled = true;
}

void RemovePanelAccessibility()
{
    if (!gPanelAccessibilityInstalled)
        return;
    QAccessible::removeFactory(panelFactory);
    gPanelAccessibilityInstalled = false;
}
