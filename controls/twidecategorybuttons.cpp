// The category buttons' data model, metrics, layout, hit tests and scrolling. Painting lies in
// twidecategorybuttonspaint.cpp, mouse, keys and dragging in twidecategorybuttonsinput.cpp.
#include "controls/twidecategorybuttons.h"

#include "controls/aeropaint.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QScrollBar>

#include <algorithm>
#include <array>

namespace {

int clampLightness(int lightness)
{
    return std::clamp(lightness, 0, 240);
}

const std::array<TColor, 10> kDefaultCategoryColors = {0xFFEAFF,
                                                       0xF4F4F4,
                                                       0xEAEBFF,
                                                       0xFFEAFF,
                                                       0xFFEAEA,
                                                       0xEAFFFF,
                                                       0xFFFFEA,
                                                       0xEAEBFF,
                                                       0xEBFFEA,
                                                       0xFFEAEA};
// Shared by all controls in the process. A new category takes the colour at this position and
// moves it on, even when the colour is replaced right afterwards, as in the category list's
// Assign.
int gDefaultColorPosition = 0;

// Rounds up for a non-negative a, so 7 buttons in rows of 3 need 3 rows. A divisor of zero or less
// gives 0 instead of a division by zero.
int ceilDiv(int a, int b)
{
    return b > 0 ? (a + b - 1) / b : 0;
}

} // namespace

TColor Darker(TColor color, int n)
{
    // Both of the platform's ways (its luma step below saturation 160, a plain lightness step
    // above) come to the lightness lowered by n on the 0..240 scale, limited to it.
    const THLSColor hls = ColorRGBToHLS(color);
    return ColorHLSToRGB(hls.hue, clampLightness(hls.lightness - n), hls.saturation);
}

TColor Lighter(TColor color, int n)
{
    const THLSColor hls = ColorRGBToHLS(color);
    return ColorHLSToRGB(hls.hue, clampLightness(hls.lightness + n), hls.saturation);
}

TColor NextDefaultCategoryColor()
{
    const TColor color = kDefaultCategoryColors[size_t(gDefaultColorPosition)];
    gDefaultColorPosition = (gDefaultColorPosition + 1) % int(kDefaultCategoryColors.size());
    return color;
}

// Fixes which colour the next new category gets. Positions outside the table are pulled to its
// ends, so 12 becomes 9 and -1 becomes 0.
void SetDefaultCategoryColorPosition(int position)
{
    gDefaultColorPosition = std::clamp(position, 0, int(kDefaultCategoryColors.size()) - 1);
}

// ---- TWideButtonItem

TWideButtonItem::TWideButtonItem(TWideButtonCollection *collection)
    : fCollection(nullptr)
{
    Q_UNUSED(collection); // the collection attaches the item itself
}

// A button may be deleted directly: it leaves its collection by itself, which is what lets the
// collections empty themselves with plain deletes. The connections are cut first because their
// lambdas hold this button's bare pointer.
TWideButtonItem::~TWideButtonItem()
{
    QObject::disconnect(fActionChanged);
    QObject::disconnect(fActionGone);
    if (fCollection)
        fCollection->detach(this);
}

void TWideButtonItem::SetCaption(const QString &value)
{
    if (value == fCaption)
        return;
    fCaption = value;
    Changed();
}

void TWideButtonItem::SetImageIndex(int value)
{
    if (value == fImageIndex)
        return;
    fImageIndex = value;
    Changed();
}

// Only asks for this button to be repainted. The buttons of a control share one size, so a caption
// or image can't move the others and no layout is needed.
void TWideButtonItem::Changed()
{
    if (fCollection)
        fCollection->itemChanged(this);
}

QString TWideButtonItem::DisplayName() const
{
    return fCaption.isEmpty() ? QStringLiteral("TWideButtonItem") : fCaption;
}

// The action and OnClick are not copied. Caption and image go through their setters and so repaint
// the button; the other fields are copied silently.
void TWideButtonItem::Assign(const TWideButtonItem &source)
{
    SetCaption(source.fCaption);
    SetImageIndex(source.fImageIndex);
    fHint = source.fHint;
    fData = source.fData;
    fInterfaceData = source.fInterfaceData;
}

TWideButtonCategory *TWideButtonItem::Category() const
{
    return fCollection ? fCollection->Category() : nullptr;
}

TWideCategoryButtons *TWideButtonItem::ButtonGroup() const
{
    TWideButtonCategory *category = Category();
    return category ? category->ButtonGroup() : nullptr;
}

int TWideButtonItem::Index() const
{
    return fCollection ? fCollection->IndexOf(this) : -1;
}

void TWideButtonItem::SetIndex(int value)
{
    if (fCollection)
        fCollection->Move(Index(), value);
}

void TWideButtonItem::ScrollIntoView()
{
    if (TWideCategoryButtons *control = ButtonGroup())
        control->ScrollIntoView(this);
}

// Ties the button to an action, whose values fill the unset fields now and follow later changes as
// long as the button's own value was not altered. With null the tie is cut and the values already
// taken stay.
void TWideButtonItem::SetAction(QAction *action)
{
    if (action == fAction)
        return;
    QObject::disconnect(fActionChanged);
    QObject::disconnect(fActionGone);
    fAction = action;
    if (!action)
        return;
    ActionChange(true);
    // The values still equal to the action's follow it; those the button changed stay its own.
    auto lastCaption = std::make_shared<QString>(action->text());
    auto lastHint = std::make_shared<QString>(action->toolTip());
    auto lastImage
        = std::make_shared<int>(action->data().canConvert<int>() ? action->data().toInt() : -1);
    fActionChanged = QObject::connect(
        action, &QAction::changed, action, [this, action, lastCaption, lastHint, lastImage] {
            // With both at "Open", renaming the action to "Save" renames the button; a button
            // captioned "Mine" keeps that, since it doesn't match the action's last text.
            if (fCaption == *lastCaption)
                SetCaption(action->text());
            if (fHint == *lastHint)
                fHint = action->toolTip();
            const int image = action->data().canConvert<int>() ? action->data().toInt() : -1;
            if (fImageIndex == *lastImage)
                SetImageIndex(image);
            *lastCaption = action->text();
            *lastHint = action->toolTip();
            *lastImage = image;
        });
    // Once the action is gone the button lets go of it. OnClick is cleared too, whoever set it.
    fActionGone = QObject::connect(action, &QObject::destroyed, [this] {
        QObject::disconnect(fActionChanged);
        fAction = nullptr;
        OnClick = nullptr;
    });
}

// With checkDefaults, fills only what is unset: an empty caption or hint, an image index of -1, a
// missing OnClick. Without it, the action's values replace all four.
void TWideButtonItem::ActionChange(bool checkDefaults)
{
    QAction *action = fAction;
    if (!action)
        return;
    if (!checkDefaults || fCaption.isEmpty())
        SetCaption(action->text());
    if (!checkDefaults || fHint.isEmpty())
        fHint = action->toolTip();
    const int image = action->data().canConvert<int>() ? action->data().toInt() : -1;
    if (!checkDefaults || fImageIndex == -1)
        SetImageIndex(image);
    if (!checkDefaults || !OnClick) {
        // A click after the action was freed does nothing, since the guarded pointer is then null.
        QPointer<QAction> guarded(action);
        OnClick = [guarded](QObject *) {
            if (guarded)
                guarded->trigger();
        };
    }
}

// ---- TWideButtonCollection

TWideButtonCollection::TWideButtonCollection(TWideButtonCategory *category)
    : fCategory(category)
{}

TWideButtonCollection::~TWideButtonCollection()
{
    ++fUpdateCount; // no layout runs while the buttons go
    // Each delete shortens the list, because the button's destructor detaches it. Going from the
    // back spares moving the rest.
    while (!fItems.empty())
        delete fItems.back();
}

int TWideButtonCollection::IndexOf(const TWideButtonItem *item) const
{
    const auto it = std::find(fItems.begin(), fItems.end(), item);
    return it == fItems.end() ? -1 : int(it - fItems.begin());
}

TWideButtonItem *TWideButtonCollection::Add()
{
    return AddItem(nullptr, -1);
}

// Takes ownership of the button; null makes a new one, through the control if there is one. A
// button that already has a collection leaves it first, so within one collection the index counts
// without it: adding A at 2 in A, B, C gives B, C, A.
TWideButtonItem *TWideButtonCollection::AddItem(TWideButtonItem *item, int index)
{
    if (!item) {
        TWideCategoryButtons *control = fCategory ? fCategory->ButtonGroup() : nullptr;
        item = control ? control->CreateButtonItem(this) : new TWideButtonItem(this);
    } else if (item->fCollection) {
        item->fCollection->detach(item);
    }
    attach(item, index);
    return item;
}

void TWideButtonCollection::Delete(int index)
{
    delete Items(index);
}

void TWideButtonCollection::Clear()
{
    BeginUpdate();
    while (!fItems.empty())
        delete fItems.back();
    EndUpdate();
}

// Copies the buttons rather than sharing them. Clear's own update pair is nested in this one, so
// the control lays out once, at the end.
void TWideButtonCollection::Assign(const TWideButtonCollection &source)
{
    if (&source == this)
        return;
    BeginUpdate();
    Clear();
    for (const TWideButtonItem *item : source.fItems)
        Add()->Assign(*item);
    EndUpdate();
}

// The target is the index after the move: in A, B, C, D moving 0 to 2 gives B, C, A, D. A bad
// source index does nothing; a target outside the list goes to the nearest end.
void TWideButtonCollection::Move(int from, int to)
{
    if (from < 0 || from >= Count())
        return;
    to = std::clamp(to, 0, Count() - 1);
    if (from == to)
        return;
    TWideButtonItem *item = fItems[size_t(from)];
    fItems.erase(fItems.begin() + from);
    fItems.insert(fItems.begin() + to, item);
    changed();
}

// Calls nest, and only the outermost one reports the change. One call too many is ignored, as the
// count never drops below zero.
void TWideButtonCollection::EndUpdate()
{
    if (fUpdateCount > 0 && --fUpdateCount == 0)
        changed();
}

void TWideButtonCollection::attach(TWideButtonItem *item, int index)
{
    if (index < 0 || index > Count())
        index = Count();
    fItems.insert(fItems.begin() + index, item);
    item->fCollection = this;
    changed();
}

// Takes the button out without freeing it. The control drops its pointers to the button before
// changed() lays out and repaints, so neither meets a button that has gone.
void TWideButtonCollection::detach(TWideButtonItem *item)
{
    const int index = IndexOf(item);
    if (index < 0)
        return;
    fItems.erase(fItems.begin() + index);
    item->fCollection = nullptr;
    if (TWideCategoryButtons *control = fCategory ? fCategory->ButtonGroup() : nullptr)
        control->itemRemoved(item);
    changed();
}

void TWideButtonCollection::itemChanged(TWideButtonItem *item)
{
    TWideCategoryButtons *control = fCategory ? fCategory->ButtonGroup() : nullptr;
    if (!control || Updating() || control->Categories()->Updating() || control->fIgnoreUpdates)
        return;
    control->UpdateButton(item);
}

// For changes to the number or order of buttons, which can alter the category's length and so move
// those behind it. While updates are held it does nothing; the last EndUpdate calls it again.
void TWideButtonCollection::changed()
{
    TWideCategoryButtons *control = fCategory ? fCategory->ButtonGroup() : nullptr;
    if (!control || Updating() || control->Categories()->Updating() || control->fIgnoreUpdates)
        return;
    control->collectionChanged();
}

// ---- TWideButtonCategory

TWideButtonCategory::TWideButtonCategory(TWideButtonCategories *categories)
    : fColor(NextDefaultCategoryColor())
    , fTextColor(clWindowText)
    , fItems(std::make_unique<TWideButtonCollection>(this))
{
    Q_UNUSED(categories); // the collection attaches the category itself
}

// The buttons must go while fCategories is still set, since they reach the control through it to
// have its pointers cleared. The selection is dropped even earlier, while the selected button
// still knows its category.
TWideButtonCategory::~TWideButtonCategory()
{
    TWideCategoryButtons *control = ButtonGroup();
    if (control && control->SelectedItem() && control->SelectedItem()->Category() == this)
        control->SetSelectedItem(nullptr);
    fItems.reset();
    if (fCategories)
        fCategories->detach(this);
}

void TWideButtonCategory::SetCaption(const QString &value)
{
    if (value == fCaption)
        return;
    fCaption = value;
    changed();
}

// The layout comes first, so a handler of OnCategoryCollapase finds the new positions. If updates
// are held the layout waits, but the event is still raised.
void TWideButtonCategory::SetCollapsed(bool value)
{
    if (value == fCollapsed)
        return;
    fCollapsed = value;
    fItems->changed();
    TWideCategoryButtons *control = ButtonGroup();
    if (control && control->OnCategoryCollapase)
        control->OnCategoryCollapase(control, this);
}

void TWideButtonCategory::SetColor(TColor value)
{
    if (value == fColor)
        return;
    fColor = value;
    changed();
}

void TWideButtonCategory::SetGradientColor(TColor value)
{
    if (value == fGradientColor)
        return;
    fGradientColor = value;
    changed();
}

void TWideButtonCategory::SetTextColor(TColor value)
{
    if (value == fTextColor)
        return;
    fTextColor = value;
    changed();
}

void TWideButtonCategory::changed()
{
    if (fCategories)
        fCategories->changed();
}

// Writes the fields directly so that just one change is reported. The buttons are not copied here;
// the category list's Assign does that as a second step.
void TWideButtonCategory::Assign(const TWideButtonCategory &source)
{
    fCaption = source.fCaption;
    fColor = source.fColor;
    fGradientColor = source.fGradientColor;
    fTextColor = source.fTextColor;
    fCollapsed = source.fCollapsed;
    fData = source.fData;
    fInterfaceData = source.fInterfaceData;
    changed();
}

int TWideButtonCategory::IndexOf(const QString &caption) const
{
    for (int i = 0; i < fItems->Count(); ++i) {
        if (fItems->Items(i)->Caption().compare(caption, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void TWideButtonCategory::ScrollIntoView()
{
    if (TWideCategoryButtons *control = ButtonGroup())
        control->ScrollIntoView(this);
}

TWideCategoryButtons *TWideButtonCategory::ButtonGroup() const
{
    return fCategories ? fCategories->ButtonGroup() : nullptr;
}

int TWideButtonCategory::Index() const
{
    return fCategories ? fCategories->IndexOf(this) : -1;
}

// Moves the category and raises OnReorderCategory. The position is compared again after limiting
// it: with 3 categories, asking for 7 on the last one changes nothing and raises nothing.
void TWideButtonCategory::SetIndex(int value)
{
    const int index = Index();
    if (!fCategories || value == index)
        return;
    value = std::clamp(value, 0, fCategories->Count() - 1);
    if (value == index)
        return;
    // Fetched before the move, after which this place holds the moved category itself.
    TWideButtonCategory *displaced = fCategories->Items(value);
    fCategories->Move(index, value);
    ScrollIntoView();
    TWideCategoryButtons *control = ButtonGroup();
    if (control && control->OnReorderCategory)
        control->OnReorderCategory(control, this, displaced);
}

// ---- TWideButtonCategories

TWideButtonCategories::TWideButtonCategories(TWideCategoryButtons *buttonGroup)
    : fButtonGroup(buttonGroup)
{}

TWideButtonCategories::~TWideButtonCategories()
{
    ++fUpdateCount;
    while (!fItems.empty())
        delete fItems.back();
}

int TWideButtonCategories::IndexOf(const TWideButtonCategory *category) const
{
    const auto it = std::find(fItems.begin(), fItems.end(), category);
    return it == fItems.end() ? -1 : int(it - fItems.begin());
}

int TWideButtonCategories::IndexOf(const QString &caption) const
{
    for (int i = 0; i < Count(); ++i) {
        if (fItems[size_t(i)]->Caption().compare(caption, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

TWideButtonCategory *TWideButtonCategories::Add()
{
    return AddItem(nullptr, -1);
}

// Null makes a new category, and one from another list is detached first. Its buttons come along,
// because they belong to the category's own collection.
TWideButtonCategory *TWideButtonCategories::AddItem(TWideButtonCategory *category, int index)
{
    if (!category)
        category = fButtonGroup ? fButtonGroup->CreateButtonCategory(this)
                                : new TWideButtonCategory(this);
    else if (category->fCategories)
        category->fCategories->detach(category);
    attach(category, index);
    return category;
}

void TWideButtonCategories::Delete(int index)
{
    delete Items(index);
}

void TWideButtonCategories::Clear()
{
    BeginUpdate();
    while (!fItems.empty())
        delete fItems.back();
    EndUpdate();
}

void TWideButtonCategories::Assign(const TWideButtonCategories &source)
{
    if (&source == this)
        return;
    BeginUpdate();
    Clear();
    // A copy joins the list before its buttons are made, so that the control can make them. The
    // button collections stay quiet too, because they ask this list's Updating.
    for (const TWideButtonCategory *category : source.fItems) {
        TWideButtonCategory *copy = Add();
        copy->Assign(*category);
        copy->Items()->Assign(*category->Items());
    }
    EndUpdate();
}

void TWideButtonCategories::Move(int from, int to)
{
    if (from < 0 || from >= Count())
        return;
    to = std::clamp(to, 0, Count() - 1);
    if (from == to)
        return;
    TWideButtonCategory *category = fItems[size_t(from)];
    fItems.erase(fItems.begin() + from);
    fItems.insert(fItems.begin() + to, category);
    changed();
}

void TWideButtonCategories::EndUpdate()
{
    if (fUpdateCount > 0 && --fUpdateCount == 0)
        changed();
}

void TWideButtonCategories::attach(TWideButtonCategory *category, int index)
{
    if (index < 0 || index > Count())
        index = Count();
    fItems.insert(fItems.begin() + index, category);
    category->fCategories = this;
    changed();
}

// Frees nothing. The control lets go of a category being dragged before the layout runs.
void TWideButtonCategories::detach(TWideButtonCategory *category)
{
    const int index = IndexOf(category);
    if (index < 0)
        return;
    fItems.erase(fItems.begin() + index);
    category->fCategories = nullptr;
    if (fButtonGroup)
        fButtonGroup->categoryRemoved(category);
    changed();
}

void TWideButtonCategories::changed()
{
    if (!fButtonGroup || Updating() || fButtonGroup->fIgnoreUpdates)
        return;
    fButtonGroup->collectionChanged();
}

// ---- TWideCategoryButtons

TWideCategoryButtons::TWideCategoryButtons(QWidget *parent)
    : QAbstractScrollArea(parent)
    , fColor(clWindow)
    , fSelectedButtonColor(Darker(clBtnFace, 10))
    , fRegularButtonColor(Lighter(clBtnFace, 15))
{
    fButtonCategories.reset(CreateButtonCategories());
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::TabFocus); // a click never takes the focus
    setAcceptDrops(true);
    // Without tracking, the viewport would get mouse moves only while a mouse button is held.
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    resize(100, 100);
    fAutoScrollTimer.setSingleShot(true);
    connect(&fAutoScrollTimer, &QTimer::timeout, this, &TWideCategoryButtons::autoScrollStep);
    UpdateMetrics();
}

TWideCategoryButtons::~TWideCategoryButtons()
{
    // Set before the categories go: dying buttons and categories still call back into the control,
    // and itemRemoved and collectionChanged then return at once.
    fDestroying = true;
    // Freed here rather than with the members, while the other fields those calls touch still
    // exist.
    fButtonCategories.reset();
    fSelectedItem = nullptr;
    fFocusedItem = nullptr;
}

TWideButtonCategories *TWideCategoryButtons::CreateButtonCategories()
{
    return new TWideButtonCategories(this);
}

TWideButtonCategory *TWideCategoryButtons::CreateButtonCategory(TWideButtonCategories *categories)
{
    return new TWideButtonCategory(categories);
}

TWideButtonItem *TWideCategoryButtons::CreateButtonItem(TWideButtonCollection *collection)
{
    return new TWideButtonItem(collection);
}

// Takes over the button sizes, the options and the categories; colours, flow and images stay. The
// metrics come before the categories, whose Assign ends in a layout that uses them.
void TWideCategoryButtons::Assign(const TWideCategoryButtons &source)
{
    fButtonHeight = source.fButtonHeight;
    fButtonWidth = source.fButtonWidth;
    fButtonOptions = source.fButtonOptions;
    UpdateMetrics();
    fButtonCategories->Assign(*source.fButtonCategories);
}

void TWideCategoryButtons::SetButtonFlow(TWideCatButtonFlow value)
{
    if (value == fButtonFlow)
        return;
    fButtonFlow = value;
    UpdateMetrics();
    // The old position counted along the other axis, so it means nothing now.
    fScrollPos = 0;
    // Hides the old axis's bar before Relayout measures the client, which would otherwise lack the
    // bar's room.
    showScrollBar(false);
    Relayout();
    viewport()->update();
}

void TWideCategoryButtons::SetButtonOptions(TWideCatButtonOptions value)
{
    if (value == fButtonOptions)
        return;
    fButtonOptions = value;
    UpdateMetrics();
    Relayout();
    viewport()->update();
}

void TWideCategoryButtons::SetButtonWidth(int value)
{
    // A zero or negative width is refused because columns and the hit test divide by it.
    if (value <= 0 || value == fButtonWidth)
        return;
    fButtonWidth = value;
    Relayout();
    viewport()->update();
}

void TWideCategoryButtons::SetButtonHeight(int value)
{
    if (value <= 0 || value == fButtonHeight)
        return;
    fButtonHeight = value;
    Relayout();
    viewport()->update();
}

void TWideCategoryButtons::SetImages(TImageList *value)
{
    fImages = value;
    viewport()->update();
}

// For values that only alter the painting: unlike the size setters these need no Relayout, and
// setting the same value again costs no repaint.
#define ZELVO_REPAINTING_SETTER(Name, field, Type)                                                 \
    void TWideCategoryButtons::Set##Name(Type value)                                               \
    {                                                                                              \
        if (value == field)                                                                        \
            return;                                                                                \
        field = value;                                                                             \
        viewport()->update();                                                                      \
    }
ZELVO_REPAINTING_SETTER(Color, fColor, TColor)
ZELVO_REPAINTING_SETTER(HotButtonColor, fHotButtonColor, TColor)
ZELVO_REPAINTING_SETTER(SelectedButtonColor, fSelectedButtonColor, TColor)
ZELVO_REPAINTING_SETTER(RegularButtonColor, fRegularButtonColor, TColor)
ZELVO_REPAINTING_SETTER(GradientDirection, fGradientDirection, TGradientDirection)
ZELVO_REPAINTING_SETTER(BackgroundGradientColor, fBackgroundGradientColor, TColor)
ZELVO_REPAINTING_SETTER(BackgroundGradientDirection,
                        fBackgroundGradientDirection,
                        TGradientDirection)
#undef ZELVO_REPAINTING_SETTER

int TWideCategoryButtons::clientWidth() const
{
    return viewport()->width();
}

int TWideCategoryButtons::clientHeight() const
{
    return viewport()->height();
}

// Derives the measures from the font and must run before the first layout. The gutter, one pixel
// more than the text height, is both the caption strip and the scroll step.
void TWideCategoryButtons::UpdateMetrics()
{
    const int h = QFontMetrics(font()).height(); // the height of "Wg"
    fCollapsedHeight = h;
    fGutterSize = h + 1;
    const bool vcc = fButtonOptions & boVerticalCategoryCaptions;
    // Room lost across the flow. The caption strip counts here when it lies beside the buttons:
    // vertical captions in a vertical flow, or horizontal ones in a horizontal flow. With h = 16
    // that gives 25, otherwise 8.
    fSideBufferSize = (vertical() == vcc) ? h + 1 + 8 : 8;
}

// At least one, so that callers can divide by it even in a client too narrow for a button. A
// client of 208 with a side buffer of 8 and buttons of 60 has 200 / 60 = 3 columns.
int TWideCategoryButtons::columns() const
{
    if (fButtonOptions & boFullSize)
        return 1;
    return std::max(1, (clientWidth() - fSideBufferSize) / fButtonWidth);
}

int TWideCategoryButtons::rows() const
{
    return std::max(1, (clientHeight() - fSideBufferSize) / fButtonHeight);
}

// The length along the flow in pixels; an empty category is as short as a collapsed one. In a
// vertical flow, 7 buttons in 3 columns, 24 high, with a horizontal caption and a gutter of 17,
// take 3 * 24 + 5 + 17 = 94.
int TWideCategoryButtons::categorySize(const TWideButtonCategory *category) const
{
    const int n = category->Items()->Count();
    if (category->Collapsed() || n == 0)
        return fCollapsedHeight + 5;
    const bool vcc = fButtonOptions & boVerticalCategoryCaptions;
    if (vertical())
        return ceilDiv(n, columns()) * fButtonHeight + 5 + (vcc ? 0 : fGutterSize);
    return ceilDiv(n, rows()) * fButtonWidth + 5 + (vcc ? fGutterSize : 0);
}

// Lines the categories up from 0 in unscrolled pixels, then decides whether a scroll bar is
// needed. The rectangles and hit tests read the starts and ends stored here.
void TWideCategoryButtons::Relayout()
{
    // No metrics yet, and the gutter is a divisor below.
    if (fGutterSize <= 0)
        return;
    int sum = 0;
    for (int i = 0; i < fButtonCategories->Count(); ++i) {
        TWideButtonCategory *category = fButtonCategories->Items(i);
        category->fStart = sum;
        sum += categorySize(category);
        category->fEnd = sum;
    }
    const int extent = flowExtent();
    if (extent < sum) {
        const int nMax = sum / fGutterSize;
        fPageAmount = std::min(extent / fGutterSize, nMax);
        // One extra step makes the end reachable although the divisions round down. With a gutter
        // of 17, content of 400 and a client of 200: nMax is 23, the page 11 and the maximum 13,
        // and 13 * 17 = 221 covers the 200 pixels that don't fit.
        fScrollMax = nMax + 1 - fPageAmount;
        fScrollPos = std::min(fScrollPos, fScrollMax);
        QScrollBar *bar = vertical() ? verticalScrollBar() : horizontalScrollBar();
        // Keeps scrollContentsBy from taking these values for the user's, for example when the new
        // range limits the old value.
        fSettingScrollBar = true;
        bar->setRange(0, fScrollMax);
        bar->setPageStep(fPageAmount);
        bar->setSingleStep(1);
        bar->setValue(fScrollPos);
        fSettingScrollBar = false;
        showScrollBar(true);
    } else {
        fScrollPos = 0;
        fScrollMax = 0;
        showScrollBar(false);
    }
}

void TWideCategoryButtons::showScrollBar(bool shown)
{
    const Qt::ScrollBarPolicy along = shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    const Qt::ScrollBarPolicy across = Qt::ScrollBarAlwaysOff;
    // The policies are compared too: after a change of flow the flag may be right while the bar
    // belongs to the other axis.
    if (shown == fScrollBarShown && verticalScrollBarPolicy() == (vertical() ? along : across)
        && horizontalScrollBarPolicy() == (vertical() ? across : along))
        return;
    // Set first: showing the bar resizes the client, which lays out again inside this call.
    fScrollBarShown = shown;
    setVerticalScrollBarPolicy(vertical() ? along : across);
    setHorizontalScrollBarPolicy(vertical() ? across : along);
}

void TWideCategoryButtons::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    Relayout();
}

void TWideCategoryButtons::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        UpdateMetrics();
        viewport()->update();
    }
}

void TWideCategoryButtons::collectionChanged()
{
    if (fDestroying)
        return;
    Relayout();
    viewport()->update();
}

// Clears the control's own pointers to the button. A new field that holds a button has to be
// cleared here as well, or it would dangle after a delete.
void TWideCategoryButtons::itemRemoved(TWideButtonItem *item)
{
    // A button moved to another category by a reordering stays the control's.
    if (fDestroying || fIgnoreUpdates)
        return;
    if (fDownButton == item)
        fDownButton = nullptr;
    if (fDragButton == item)
        fDragButton = nullptr;
    if (fHotButton == item)
        fHotButton = nullptr;
    if (fSelectedItem == item)
        SetSelectedItem(nullptr);
    if (fFocusedItem == item)
        fFocusedItem = nullptr;
    // A mark left on a deleted button would be painted through a dangling pointer.
    for (TWideButtonItem **mark : {&fInsertLeft, &fInsertTop, &fInsertRight, &fInsertBottom}) {
        if (*mark == item)
            *mark = nullptr;
    }
}

void TWideCategoryButtons::categoryRemoved(TWideButtonCategory *category)
{
    if (fDragCategory == category)
        fDragCategory = nullptr;
}

// Both results are relative to startingPos: callers pass the start less the scroll offset for
// client positions, or the plain start for unscrolled ones. A collapsed category gets an empty
// button area.
void TWideCategoryButtons::GetCategoryBounds(const TWideButtonCategory *category,
                                             int startingPos,
                                             QRect &categoryBounds,
                                             QRect &buttonBounds) const
{
    const int w = clientWidth();
    const int h = clientHeight();
    const int g = fGutterSize;
    const int n = category->Items()->Count();
    const int size = categorySize(category);
    const bool vcc = fButtonOptions & boVerticalCategoryCaptions;
    buttonBounds = QRect();
    if (vertical()) {
        const int c = columns();
        int bottom = startingPos + size - 1;
        if (category->Collapsed()) {
            categoryBounds = RectFromEdges(2, startingPos + 1, w - 3, bottom);
            return;
        }
        if (fButtonOptions & boCaptionOnlyBorder)
            bottom = startingPos + size + 2;
        categoryBounds = RectFromEdges(2, startingPos + 1, w - 3, bottom);
        const int left = vcc ? g + 3 : 4;
        int top = vcc ? startingPos + 3 : startingPos + g + 3;
        // A partly filled last row counts in full: 7 buttons in 3 columns, 24 high, give 2 * 24 +
        // 24 = 72.
        const int areaBottom = top + (n / c) * fButtonHeight + (n % c != 0 ? fButtonHeight : 0);
        if (fButtonOptions & boCaptionOnlyBorder)
            top += 3;
        buttonBounds = RectFromEdges(left, top, w - 4, areaBottom);
        return;
    }
    const int r = rows();
    categoryBounds = RectFromEdges(startingPos + 1, 2, startingPos + size - 1, h - 3);
    if (category->Collapsed())
        return;
    const int left = vcc ? startingPos + g + 3 : startingPos + 3;
    const int top = vcc ? 4 : g + 3;
    const int right = left + (n / r) * fButtonWidth + (n % r != 0 ? fButtonWidth : 0);
    buttonBounds = RectFromEdges(left, top, right, h - 4);
}

QRect TWideCategoryButtons::GetCategoryRect(const TWideButtonCategory *category) const
{
    QRect bounds, area;
    GetCategoryBounds(category, category->Start() - scrollOffset(), bounds, area);
    return bounds;
}

// Gives client pixels, or an empty rectangle for a button without a category. Buttons run left to
// right and then down in both flows: with 3 in a row, button 4 stands in row 1, column 1.
QRect TWideCategoryButtons::GetButtonRect(const TWideButtonItem *button) const
{
    const TWideButtonCategory *category = button ? button->Category() : nullptr;
    if (!category)
        return QRect();
    QRect bounds, area;
    GetCategoryBounds(category, category->Start() - scrollOffset(), bounds, area);
    // In the horizontal flow a collapsed category's area has no width; the minimum of one avoids a
    // division by zero below.
    const int k = vertical() ? columns() : std::max(1, area.width() / fButtonWidth);
    const int i = button->Index();
    const int top = (i / k) * fButtonHeight + area.top();
    if (vertical() && (fButtonOptions & boFullSize))
        return RectFromEdges(area.left(), top, area.x() + area.width(), top + fButtonHeight);
    const int left = (i % k) * fButtonWidth + area.left();
    return RectFromEdges(left, top, left + fButtonWidth, top + fButtonHeight);
}

// Looks only along the flow, so a point in the margin beside a category still finds it. The first
// category whose end reaches the point wins, so a shared edge goes to the earlier one. Behind the
// last category the result is null.
TWideButtonCategory *TWideCategoryButtons::GetCategoryAt(int x, int y) const
{
    if (x < 0 || x >= clientWidth() || y < 0 || y >= clientHeight())
        return nullptr;
    const int p = (vertical() ? y : x) + scrollOffset();
    for (int i = 0; i < fButtonCategories->Count(); ++i) {
        TWideButtonCategory *category = fButtonCategories->Items(i);
        if (category->End() >= p)
            return category;
    }
    return nullptr;
}

// Calculates the button's row and column instead of testing each rectangle. The point comes in
// client pixels and is moved to unscrolled ones, to match the category's plain start. Without a
// category, the one under the point is used.
TWideButtonItem *
TWideCategoryButtons::GetButtonAt(int x, int y, TWideButtonCategory *category) const
{
    if (!category)
        category = GetCategoryAt(x, y);
    if (!category || category->Collapsed())
        return nullptr;
    if (vertical())
        y += scrollOffset();
    else
        x += scrollOffset();
    QRect bounds, area;
    GetCategoryBounds(category, category->Start(), bounds, area);
    const int areaRight = area.x() + area.width();
    const int areaBottom = area.y() + area.height();
    if (x < area.left() || x > areaRight || y < area.top() || y > areaBottom)
        return nullptr;
    const int row = (y - area.top()) / fButtonHeight;
    int col = 0;
    if (!vertical() || !(fButtonOptions & boFullSize)) {
        col = (x - area.left()) / fButtonWidth;
        // Right of the last whole column there is no button: with buttons of 60 from left 4 and an
        // area ending at 204, x = 190 gives column 3, which would end at 244.
        if ((col + 1) * fButtonWidth + area.left() > areaRight)
            return nullptr;
    }
    const int k = vertical() ? columns() : std::max(1, area.width() / fButtonWidth);
    const int index = col + row * k;
    TWideButtonCollection *items = category->Items();
    // The empty places of the last row lie past the count.
    return index < items->Count() ? items->Items(index) : nullptr;
}

void TWideCategoryButtons::ScrollIntoView(const TWideButtonCategory *category)
{
    if (category && fGutterSize > 0)
        scrollRectIntoView(GetCategoryRect(category));
}

// The buttons of a collapsed category have no place of their own, so the category is shown
// instead.
void TWideCategoryButtons::ScrollIntoView(const TWideButtonItem *button)
{
    if (!button || !button->Category() || fGutterSize <= 0)
        return;
    if (button->Category()->Collapsed())
        ScrollIntoView(button->Category());
    else
        scrollRectIntoView(GetButtonRect(button));
}

void TWideCategoryButtons::scrollRectIntoView(const QRect &rect)
{
    const int lo = vertical() ? rect.top() : rect.left();
    const int hi = vertical() ? rect.y() + rect.height() : rect.x() + rect.width();
    const int extent = flowExtent();
    int position = fScrollPos;
    if (lo < 0) {
        // A rectangle starting 30 pixels above the client takes 2 steps with a gutter of 17, but
        // never more than lead back to 0.
        position -= std::min(ceilDiv(-lo, fGutterSize), fScrollPos);
    } else if (lo <= extent && hi <= extent) {
        return;
    } else {
        // Far below: a rectangle longer than the client comes to its top, else to its bottom.
        const int steps = lo > extent && hi - lo > extent ? ceilDiv(lo, fGutterSize)
                                                          : ceilDiv(hi - extent, fGutterSize);
        // An end at 250 in a client of 200 lacks 50 pixels, which takes 3 steps of 17.
        position = std::min(position + steps, fScrollMax);
    }
    Scroll(scPosition, position);
}

void TWideCategoryButtons::UpdateButton(const TWideButtonItem *button)
{
    if (button && button->Category())
        viewport()->update(GetButtonRect(button));
}

void TWideCategoryButtons::UpdateAllButtons()
{
    viewport()->update();
}

void TWideCategoryButtons::updateCategory(const TWideButtonCategory *category)
{
    if (category)
        viewport()->update(GetCategoryRect(category).adjusted(0, 0, 1, 1));
}

// Steps and pages stop at 0 and fScrollMax. scPosition is taken as given, so its caller must stay
// within that range, as scrollRectIntoView does.
void TWideCategoryButtons::Scroll(TScrollCode code, int position)
{
    int next = fScrollPos;
    switch (code) {
    case scLineUp:
        next = std::max(0, fScrollPos - 1);
        break;
    case scLineDown:
        next = std::min(fScrollMax, fScrollPos + 1);
        break;
    case scPageUp:
        next = std::max(0, fScrollPos - fPageAmount);
        break;
    case scPageDown:
        next = std::min(fScrollMax, fScrollPos + fPageAmount);
        break;
    case scPosition:
        next = position;
        break;
    case scTop:
        next = 0;
        break;
    case scBottom:
        next = fScrollMax;
        break;
    }
    applyScrollPos(next);
}

void TWideCategoryButtons::applyScrollPos(int position)
{
    if (position == fScrollPos)
        return;
    fScrollPos = position;
    // setValue leads back into scrollContentsBy, which has to know that the position is already
    // set.
    fSettingScrollBar = true;
    (vertical() ? verticalScrollBar() : horizontalScrollBar())->setValue(position);
    fSettingScrollBar = false;
    viewport()->update();
}

// The bar counts gutter steps, not pixels, so dx and dy are no use for shifting the content; the
// viewport is painted anew from fScrollPos.
void TWideCategoryButtons::scrollContentsBy(int dx, int dy)
{
    Q_UNUSED(dx);
    Q_UNUSED(dy);
    if (fSettingScrollBar)
        return;
    // The user moved the scroll bar.
    fScrollPos = (vertical() ? verticalScrollBar() : horizontalScrollBar())->value();
    viewport()->update();
}
