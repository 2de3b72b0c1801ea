/*
 * Opens and closes a collapsible section by changing the height of the header's parent widget, and
 * reads the state back from those heights. SetIsOpen and ImageClick lead to applyIsOpen, which
 * hands over to exchange when there is a partner, starts an animation, or sizes at once through
 * finishSizing. While fAnimation is set, new requests wait in fPending; the last step clears it,
 * finishes the change and lets takePending go on. The helpers above the class treat a section
 * placed by a layout differently from one placed by geometry. Loaded has to record the alignments
 * before an exchange changes them, because collapse restores them.
 */
#include "controls/tzelvorollup.h"

#include <QBoxLayout>
#include <QLayout>

#include <algorithm>
#include <chrono>

namespace {

// One step of the animation: 10 pixels, 5 ms after the step before.
constexpr int StepPixels = 10;
constexpr int StepMs = 5;
// Room left under the lowest child of an opened section.
constexpr int OpenSpace = 3;

// Searches depth first and returns the layout that holds the control directly, not an outer one,
// so ControlAlign can ask that layout for the control's index and stretch. Items that are not
// layouts pass null to the recursion, which ends there. The out parameter is written only on a
// match.
QLayout *findPlacing(QLayout *layout, const QWidget *control, QLayoutItem **placed)
{
    if (!layout)
        return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == control) {
            if (placed)
                *placed = item;
            return layout;
        }
        if (QLayout *inner = findPlacing(item->layout(), control, placed))
            return inner;
    }
    return nullptr;
}

// The layout of the control's container (nested ones included) that places the control.
QLayout *placingLayout(const QWidget *control, QLayoutItem **placed = nullptr)
{
    if (!control || control->isWindow() || !control->parentWidget())
        return nullptr;
    return findPlacing(control->parentWidget()->layout(), control, placed);
}

// Lays the control's container out now, so that the heights read next are the new ones.
void relayout(QWidget *control)
{
    if (QLayout *layout = control->parentWidget()->layout())
        layout->activate();
}

void SetControlAlign(QWidget *control, TAlign align)
{
    if (!placingLayout(control))
        return;
    QSizePolicy policy = control->sizePolicy();
    // This branch must lift the limits that setFixedHeight left behind: ControlAlign tests for
    // equal minimum and maximum first and would go on answering alTop, whatever the policy says.
    if (align == alClient || align == alLeft || align == alRight) {
        policy.setVerticalPolicy(QSizePolicy::Expanding);
        control->setSizePolicy(policy);
        control->setMinimumHeight(0);
        control->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        policy.setVerticalPolicy(QSizePolicy::Fixed);
        control->setSizePolicy(policy);
        // Freezes the height the control has now; a caller that wants another one sets it
        // afterwards, as collapse does.
        control->setFixedHeight(control->height());
    }
    relayout(control);
}

// A control whose height its container decides keeps it.
void SetControlHeight(QWidget *control, int height)
{
    if (!placingLayout(control)) {
        control->resize(control->width(), height);
        return;
    }
    if (ControlAlign(control) == alClient)
        return;
    control->setFixedHeight(height);
    relayout(control);
}

// The header is a child of the section too, so it counts. With a header 20 high at the top and a
// list 100 high at y 20 the result is 120, and applyIsOpen opens the section to 123.
int LowestChildBottom(const QWidget *section)
{
    int bottom = 0;
    for (QObject *child : section->children()) {
        const auto *control = qobject_cast<const QWidget *>(child);
        if (!control || control->isWindow() || control->isHidden())
            continue;
        bottom = std::max(bottom, control->y() + control->height());
    }
    return bottom;
}

// The heights an animation sets on its way up or down: every multiple of the step on the way,
// the start included, and the target. None when the target lies the other way.
std::vector<int> AnimationHeights(int from, int to, bool up)
{
    std::vector<int> heights;
    if (up ? from > to : from < to)
        return heights;
    // Going up from 37 to 62 gives 40, 50, 60, 62; going down from 62 to 37 gives 60, 50, 40, 37.
    // A start that is no multiple of the step is left out, and equal ends give that one height.
    const int direction = up ? 1 : -1;
    for (int h = from;; h += direction) {
        if (h == to || h % StepPixels == 0)
            heights.push_back(h);
        if (h == to)
            break;
    }
    return heights;
}

// A steady clock does not jump when the system time is changed, which would otherwise rush or
// stall the steps.
qint64 SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

TAlign ControlAlign(const QWidget *control)
{
    QLayoutItem *item = nullptr;
    QLayout *layout = placingLayout(control, &item);
    if (!layout)
        return alNone;
    // A fixed height outranks the policy and the stretch below, so the order of these tests
    // matters.
    if (control->minimumHeight() == control->maximumHeight())
        return alTop;
    if (item->alignment() & Qt::AlignVertical_Mask)
        return alTop;
    if (control->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag)
        return alClient;
    if (const auto *box = qobject_cast<const QBoxLayout *>(layout)) {
        const bool column = box->direction() == QBoxLayout::TopToBottom
                            || box->direction() == QBoxLayout::BottomToTop;
        // A row gives its controls its whole height.
        if (!column || box->stretch(box->indexOf(control)) > 0)
            return alClient;
    }
    return alTop;
}

TZelvoRollUp::TZelvoRollUp(QWidget *parent)
    : TAeroPanel(parent)
    , fClock(SteadyMs)
{
    // Single shot, because step works out the delay to the next due time itself and starts the
    // timer again.
    fStepTimer.setSingleShot(true);
    fStepTimer.setTimerType(Qt::PreciseTimer);
    connect(&fStepTimer, &QTimer::timeout, this, &TZelvoRollUp::step);
}

TZelvoRollUp::~TZelvoRollUp() = default;

void TZelvoRollUp::SetExchangePanel(TZelvoRollUp *value)
{
    if (value == fExchangePanel)
        return;
    // The new partner is stored before any call to the others, which ends the mutual recursion.
    // When A leaves B for C, B's call finds A already pointing at C and leaves it alone; C's call
    // back to A meets the equality test above and returns.
    TZelvoRollUp *former = fExchangePanel;
    fExchangePanel = value;
    // A partner still pointing here would close this section when it opens.
    if (former && former->fExchangePanel == this)
        former->SetExchangePanel(nullptr);
    if (value)
        value->SetExchangePanel(this);
}

bool TZelvoRollUp::IsOpen() const
{
    const QWidget *section = parentWidget();
    if (!section)
        return fIsOpen;
    // A closed section is exactly header plus margin high, so the comparison must be strict: with
    // a header of 20 and a margin of 5, 25 is closed and 26 is open.
    return height() + fCollapseMargin < section->height();
}

void TZelvoRollUp::SetIsOpen(bool value)
{
    if (fAnimation) {
        fPending.push_back(value ? TRequest::Open : TRequest::Close);
        return;
    }
    applyIsOpen(value);
}

void TZelvoRollUp::Loaded()
{
    keepAlign();
    // Applying the state changes the partner's section too, so its alignment is kept first.
    if (fExchangePanel)
        fExchangePanel->keepAlign();
    SetIsOpen(fIsOpen);
}

void TZelvoRollUp::keepAlign()
{
    // Only the first call records. A later one could find the alClient that exchange has set and
    // would then restore that on closing.
    if (fAlignKept)
        return;
    fOldAlign = ControlAlign(parentWidget());
    fAlignKept = true;
}

void TZelvoRollUp::DoDraw(TColor color)
{
    SetImageIndex(IsOpen() ? fCloseImageIndex : fOpenImageIndex, 0);
    TAeroPanel::DoDraw(color);
}

void TZelvoRollUp::ImageClick(int image)
{
    // The roll-up may be destroyed during the base call, so the guard is tested before any member
    // is read.
    QPointer<TZelvoRollUp> self(this);
    TAeroPanel::ImageClick(image);
    if (!self || !fRollUpEnabled)
        return;
    if (fAnimation) {
        // Toggled from the state the running change ends in.
        fPending.push_back(TRequest::Toggle);
        return;
    }
    applyIsOpen(!IsOpen());
}

void TZelvoRollUp::applyIsOpen(bool value)
{
    if (fExchangePanel) {
        exchange(value);
        return;
    }
    QWidget *section = parentWidget();
    if (!section)
        return;
    int target;
    if (value) {
        target = LowestChildBottom(section) + OpenSpace;
    } else {
        const TAlign align = ControlAlign(section);
        if (align != alNone && align != alTop && align != alBottom) {
            // The container decides this section's height.
            QPointer<TZelvoRollUp> self(this);
            FullRepaint();
            if (self)
                Q_EMIT OnOpenChanged(this);
            return;
        }
        target = height() + fCollapseMargin;
    }
    if (fAnimate) {
        std::vector<int> heights = AnimationHeights(section->height(), target, value);
        // No heights means the section is already past the target, for example 200 high when
        // opening needs 123; it is then sized at once below.
        if (!heights.empty()) {
            fAnimation = TAnimation{section, std::move(heights), 0, fClock(), target};
            fStepTimer.start(StepMs);
            return;
        }
    }
    finishSizing(section, target);
}

void TZelvoRollUp::step()
{
    if (!fAnimation)
        return;
    TAnimation &animation = *fAnimation;
    if (!animation.section) {
        fAnimation.reset();
        fPending.clear();
        return;
    }
    // Steps are due at fixed times from the start, so a late timer never stretches the whole.
    const qint64 now = fClock();
    // Several steps may be due together. With a start at 1000 and now at 1012, the heights due at
    // 1005 and 1010 are set, and the timer is started for the 3 ms left until 1015.
    while (animation.done < animation.heights.size()
           && animation.start + qint64(animation.done + 1) * StepMs <= now) {
        SetControlHeight(animation.section, animation.heights[animation.done]);
        ++animation.done;
    }
    if (animation.done < animation.heights.size()) {
        const qint64 due = animation.start + qint64(animation.done + 1) * StepMs;
        fStepTimer.start(int(std::max<qint64>(1, due - now)));
        return;
    }
    // Section and target are copied because reset destroys the animation they live in. The reset
    // comes before finishSizing so that a handler of OnOpenChanged can start a new change instead
    // of having it queued.
    QPointer<QWidget> section = animation.section;
    const int target = animation.target;
    fAnimation.reset();
    QPointer<TZelvoRollUp> self(this);
    finishSizing(section, target);
    if (self)
        takePending();
}

void TZelvoRollUp::finishSizing(QWidget *section, int target)
{
    SetControlHeight(section, target);
    QPointer<TZelvoRollUp> self(this);
    FullRepaint();
    if (self)
        Q_EMIT OnOpenChanged(this);
}

void TZelvoRollUp::takePending()
{
    QPointer<TZelvoRollUp> self(this);
    // Stops as soon as a request starts an animation; that animation's last step comes back here
    // for the rest. A toggle reads IsOpen only when its turn comes, so it sees the result of the
    // requests before it.
    while (self && !fAnimation && !fPending.empty()) {
        const TRequest request = fPending.front();
        fPending.pop_front();
        applyIsOpen(request == TRequest::Toggle ? !IsOpen() : request == TRequest::Open);
    }
}

void TZelvoRollUp::collapse()
{
    QWidget *section = parentWidget();
    if (section) {
        // The old alignment goes first: while the section is still alClient, SetControlHeight
        // would leave its height alone.
        SetControlAlign(section, fOldAlign);
        SetControlHeight(section, height() + fCollapseMargin);
    }
    FullRepaint();
}

// Closing this roll-up opens the partner, so one of the two sections is always handed the free
// space. Sizes change at once here, even with Animate set. Repaints and handlers may destroy
// either roll-up, hence the repeated tests of both pointers.
void TZelvoRollUp::exchange(bool value)
{
    QPointer<TZelvoRollUp> self(this);
    QPointer<TZelvoRollUp> partner = fExchangePanel;
    TZelvoRollUp *opened = value ? this : partner.data();
    if (value)
        partner->collapse();
    else
        collapse();
    if (!self || !partner)
        return;
    if (QWidget *section = opened->parentWidget())
        SetControlAlign(section, alClient);
    opened->FullRepaint();
    if (!self || !partner)
        return;
    Q_EMIT OnOpenChanged(this);
    if (self && partner)
        Q_EMIT partner->OnOpenChanged(this);
}
