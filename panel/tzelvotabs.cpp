/*
 * Draws a strip of tabs into an off-screen image and keeps the tab widgets, the strip's height and
 * the plus button in step with it. Changes to tabs, colours, style or size end in Reorder, which
 * measures the captions, deals the tabs out to rows, moves the widgets and paints the image that
 * paintEvent copies. A lock count puts layouts off while several changes are made and stops a
 * running layout from starting another. The Configure methods choose between the three kinds of
 * strip by setting the options that layout, painting, storage and dropping read. Callbacks tell
 * the owner about tab changes and may themselves change the list.
 */
#include "panel/tzelvotabs.h"

#include "controls/aeropaint.h"
#include "controls/icons/bitmaptools.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvocolors.h"
#include "panel/tzelvotab.h"
#include "panel/tzelvotabstyle.h"

#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QWindow>

#include <algorithm>

namespace {

QColor qColor(TColor color)
{
    return QColor(ColorRed(color), ColorGreen(color), ColorBlue(color));
}

// A line from (x1, y1) to (x2, y2) without its end point, as the strip's border lines are drawn.
void lineTo(QPainter &canvas, TColor color, int x1, int y1, int x2, int y2)
{
    // Equal points mean an empty line; without this return drawLine would still set one pixel.
    if (x1 == x2 && y1 == y2)
        return;
    canvas.setPen(qColor(color));
    // QPainter includes the end point, so it is pulled back one pixel towards the start: (0, 0) to
    // (0, 5) paints y 0 to 4. This is exact for horizontal and vertical lines.
    const int dx = x2 > x1 ? -1 : (x2 < x1 ? 1 : 0);
    const int dy = y2 > y1 ? -1 : (y2 < y1 ? 1 : 0);
    canvas.drawLine(x1, y1, x2 + dx, y2 + dy);
}

// A drag of the window from the strip begins once the mouse has moved this far.
constexpr int WindowDragDistance = 4;

} // namespace

TZelvoPlus::TZelvoPlus(QWidget *parent)
    : QWidget(parent)
{
    // Qt fills no background here, so the plus sign that paintStrip puts into the strip's image is
    // not wiped out.
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::ArrowCursor);
    hide();
}

// A press counts as a click only if the left button is released over the button, so the user can
// cancel by moving away first.
void TZelvoPlus::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

TZelvoTabs::TZelvoTabs(QWidget *parent)
    : TZelvoDropTargetCustomPanel(parent)
{
    // The colours are registered before any tab exists, because colorNewTab looks them up by name.
    RegisterTabColors(*ZelvoColors());
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_OpaquePaintEvent);
    fPlus = new TZelvoPlus(this);
    connect(fPlus, &TZelvoPlus::clicked, this, &TZelvoTabs::AddTabClick);
    resize(400, height());
    Reorder(false);
    GlobalTabStyleList()->RegisterTabs(this);
}

TZelvoTabs::~TZelvoTabs()
{
    GlobalTabStyleList()->UnregisterTabs(this);
    fActiveTab = nullptr;
    fTabs.clear();
    // Removed tabs wait for their deferred deletion; they go now, while the strip they point to
    // still exists.
    qDeleteAll(findChildren<TZelvoTab *>(Qt::FindDirectChildrenOnly));
}

// Creates the tab, shows it and puts it into the list, clamping the index to 0..Count(). It does
// not lay out the strip: callers run Reorder once after their last change.
TZelvoTab *TZelvoTabs::insertAt(int index)
{
    auto *tab = new TZelvoTab(this);
    if (tab->parentWidget() != this)
        tab->setParent(this);
    index = std::clamp(index, 0, Count());
    fTabs.insert(fTabs.begin() + index, tab);
    // Must follow the insertion, since the colour number comes from the new count.
    colorNewTab(tab);
    tab->show();
    return tab;
}

TZelvoTab *TZelvoTabs::Add()
{
    return insertAt(Count());
}

TZelvoTab *TZelvoTabs::Insert(int index)
{
    return insertAt(index);
}

// A tab that is not in this strip, or null, gives index -1, and the new tab goes to the end.
TZelvoTab *TZelvoTabs::Insert(TZelvoTab *beforeTab)
{
    const int index = IndexOf(beforeTab);
    return index < 0 ? Add() : insertAt(index);
}

void TZelvoTabs::colorNewTab(TZelvoTab *tab)
{
    TZelvoColors &colors = *ZelvoColors();
    // The number follows the count of tabs, not the position: the first tab gets colour 0, the
    // 30th colour 29 and the 31st colour 0 again.
    if (fUp)
        tab->SetColor(colors.GetColor(QStringLiteral("StatusBar")));
    else
        tab->SetColor(colors.GetColor(QStringLiteral("TabDefaultColor%1").arg((Count() - 1) % 30)));
}

void TZelvoTabs::Remove(TZelvoTab *tab)
{
    RemoveTab(tab);
    Reorder(true);
}

// Takes the tab out without asking for a layout itself, so that layoutAndPaint can use it in its
// loop; Remove adds the layout. Null and tabs of other strips leave the list as it is.
void TZelvoTabs::RemoveTab(TZelvoTab *tab)
{
    if (!tab)
        return;
    if (tab == fActiveTab)
        SetActiveTab(nullptr);
    // Searched for after the active tab was cleared, because a callback may change the list and
    // make an earlier iterator invalid.
    const auto it = std::find(fTabs.begin(), fTabs.end(), tab);
    if (it == fTabs.end())
        return;
    fTabs.erase(it);
    // The tab may be inside one of its own mouse handlers (its close button, its menu).
    tab->hide();
    tab->deleteLater();
}

TZelvoTab *TZelvoTabs::GetZelvoTab(int index) const
{
    return index >= 0 && index < Count() ? fTabs[size_t(index)] : nullptr;
}

int TZelvoTabs::IndexOf(const TZelvoTab *tab) const
{
    const auto it = std::find(fTabs.begin(), fTabs.end(), tab);
    return it == fTabs.end() ? -1 : int(it - fTabs.begin());
}

// In an upward strip the first tab stands in when none is chosen, while fActiveTab stays null.
// ActivateTab compares with fActiveTab, so activating that first tab still runs the callbacks.
TZelvoTab *TZelvoTabs::ActiveTab() const
{
    if (!fActiveTab && fUp && !fTabs.empty())
        return fTabs.front();
    return fActiveTab;
}

void TZelvoTabs::ActivateTab(TZelvoTab *tab, bool force)
{
    if (tab == fActiveTab && !force)
        return;
    TZelvoTab *previous = fActiveTab;
    // Runs while the previous tab is still the active one, so the owner can save state into it;
    // previous may be null.
    if (OnTabDeactivate)
        OnTabDeactivate(this, previous);
    // Set before OnTabChange, so a handler that asks for ActiveTab gets the new tab. The handler
    // also receives null when the choice is cleared.
    fActiveTab = tab;
    if (OnTabChange)
        OnTabChange(this, tab);
    Reorder(true);
}

// The height of one row, by the same sum as tabH in layoutAndPaint; 1 when no style is active.
int TZelvoTabs::GetTabHeight() const
{
    const TZelvoTabStyle *style = GlobalTabStyleList()->Active();
    return style ? style->TabLeft().height() + 1 : 1;
}

// clNone stands for the background of the colour scheme, looked up at each call so that a changed
// scheme takes effect.
TColor TZelvoTabs::ResolvedBackColor() const
{
    return fBackColor == clNone ? ZelvoColors()->BackGroundColor() : fBackColor;
}

void TZelvoTabs::SetColor(TColor value)
{
    fColor = value;
    if (fFixedTabColor) {
        for (TZelvoTab *tab : fTabs)
            tab->SetCurrentTabColor(value);
    }
    if (fUp)
        Reorder(true);
}

void TZelvoTabs::ReloadStyle()
{
    for (TZelvoTab *tab : fTabs)
        tab->LoadStyle();
    Reorder(true);
}

// When the last lock goes, a noted repaint leads to one layout, however many calls to Reorder were
// held back. An extra unlock cannot push the count below zero.
void TZelvoTabs::UnlockReorder()
{
    if (fReorderLockCount > 0)
        --fReorderLockCount;
    if (fReorderLockCount == 0 && fReorderRepaint)
        Reorder(true);
}

// The active tab keeps its full colour; the others are mixed with black on glass and with the
// strip's background elsewhere, so that the active one stands out.
void TZelvoTabs::recolorFixed()
{
    const TZelvoTab *active = ActiveTab();
    const TColor back = ResolvedBackColor();
    for (TZelvoTab *tab : fTabs) {
        const TColor color = tab->GetColor();
        if (tab == active)
            tab->SetCurrentTabColor(color);
        else if (fPaintOnGlass != TPaintOnGlass::pogNone)
            tab->SetCurrentTabColor(BlendColors(color, clBlack, 192));
        else
            tab->SetCurrentTabColor(BlendColors(color, back, 128));
    }
}

// Lays the strip out, unless it is locked, hidden, without width or without a style. While it is
// locked only a request with doRepaint is remembered.
void TZelvoTabs::Reorder(bool doRepaint)
{
    if (fReorderLockCount > 0) {
        if (doRepaint)
            fReorderRepaint = true;
        return;
    }
    const TZelvoTabStyle *style = GlobalTabStyleList()->Active();
    // A hidden strip catches up with its next show or resize.
    if (!style || !isVisible() || width() == 0)
        return;
    // The layout itself can cause calls to Reorder, by removing a tab or changing the height. With
    // the lock held they just set fReorderRepaint.
    ++fReorderLockCount;
    // Lowers the count directly: UnlockReorder would see fReorderRepaint and start the same layout
    // again, without end.
    const auto unlock = qScopeGuard([this] { --fReorderLockCount; });
    fReorderRepaint = doRepaint;
    layoutAndPaint(*style);
}

void TZelvoTabs::layoutAndPaint(const TZelvoTabStyle &style)
{
    // Captions come first, because the widths measured below depend on them.
    for (TZelvoTab *tab : fTabs)
        tab->UpdateDisplayCaption();
    if (fFixedTabColor)
        recolorFixed();

    const int leftW = style.TabLeft().width();
    const int tabH = style.TabLeft().height() + 1;
    const int overlap = style.Overlap();
    const int strip = width();
    // The distance from one tab's left edge to the next. Neighbours share an edge, so with a width
    // of 100, an overlap of 4 and a left edge of 10 the next tab starts 94 further on.
    const auto advance = [&](TZelvoTab *tab) {
        return tab->CalcWidth() + overlap - leftW;
    };

    if (fLimitTabs) {
        // Pinned tabs always stay; of the others the newest (rightmost) that still fit.
        int sum = 0;
        for (TZelvoTab *tab : fTabs) {
            if (tab->Pinned())
                sum += advance(tab);
        }
        // With a strip of 300, pinned tabs taking 100 and others of 80, 90 and 100 from left to
        // right, the 100 and the 90 fit (290) and the 80 is removed. Going backwards keeps the
        // remaining indices valid after a removal.
        for (int i = Count() - 1; i >= 0; --i) {
            TZelvoTab *tab = fTabs[size_t(i)];
            if (tab->Pinned())
                continue;
            const int d = advance(tab);
            if (sum + d > strip)
                RemoveTab(tab);
            else
                sum += d;
        }
    }

    int row = 0;
    int rows = 1;
    int activeRow = 0;
    int x = 0;
    std::vector<int> lefts(fTabs.size());
    // Read after the limit has been applied, since that may have removed the active tab.
    TZelvoTab *active = ActiveTab();
    // Deals the tabs out to rows. With a strip of 300 and three tabs advancing 120 each, the lefts
    // are 0 and 120; the third would reach 360, so it starts row 1 at 0.
    for (size_t i = 0; i < fTabs.size(); ++i) {
        TZelvoTab *tab = fTabs[i];
        int left = x;
        const int d = advance(tab);
        x += d;
        // The first tab of a row stays in it even when it alone is wider than the strip.
        if (x > strip && left > 0 && !fLimitTabs) {
            ++row;
            ++rows;
            left = 0;
            x = d;
        }
        lefts[i] = left;
        tab->SetTabRow(row);
        if (tab == active)
            activeRow = row;
    }

    const int tho = style.TabHeightOffset();
    // With a tabH of 24, a row offset of -4, a top offset of 2 and two rows this gives 48 - 4 + 1
    // + 2 - 2 = 45.
    const int newHeight = tabH * (row + 1) + row * tho + 1 + fTopOffset - 2;
    const int b = style.Border() ? 1 : 0;
    for (size_t i = 0; i < fTabs.size(); ++i) {
        TZelvoTab *tab = fTabs[i];
        // Rotates the rows so that the active tab's row becomes row 0, the one next to the
        // content. With three rows and the active tab in row 1, rows 0, 1 and 2 become 2, 0 and 1.
        int r = tab->TabRow() - activeRow;
        if (r < 0)
            r += rows;
        tab->SetTabRow(r);
        // Row 0 lies at the bottom of an upward strip and at the top of the other kind; further
        // rows lead away from the content.
        const int top = fUp ? newHeight - tabH - (tabH + tho) * r + 1 : (tabH + tho) * r + b;
        tab->move(lefts[i], top);
    }

    if (fBitmap.size() != QSize(strip, newHeight))
        fBitmap = QImage(strip, std::max(newHeight, 1), QImage::Format_RGB32);
    fBitmap.fill(qColor(ResolvedBackColor()));
    paintStrip(style, rows);
    placePlus(style);

    // The active tab takes the mouse over the edges it paints on its neighbours.
    if (active)
        active->raise();
    // The resize event this causes finds the lock held and only notes a repaint, which is why the
    // flag is read after it.
    if (height() != fBitmap.height())
        setFixedHeight(fBitmap.height());
    if (fReorderRepaint)
        update();
}

void TZelvoTabs::paintStrip(const TZelvoTabStyle &style, int rows)
{
    QPainter canvas(&fBitmap);
    canvas.setFont(font());
    const int w = fBitmap.width();
    const int h = fBitmap.height();
    const bool onGlass = fPaintOnGlass != TPaintOnGlass::pogNone;
    // Back to front: the far rows first, and in each row the right tabs first, so that a left tab
    // covers the edge it shares with its right neighbour.
    for (int r = rows - 1; r >= 0; --r) {
        for (int i = Count() - 1; i >= 0; --i) {
            TZelvoTab *tab = fTabs[size_t(i)];
            if (tab->TabRow() != r)
                continue;
            // The first tab of a far row also fills the band between its row and the content edge
            // in its own colour, so the row looks like a sheet behind the nearer rows, which are
            // painted over it later.
            if (r > 0 && tab->x() == 0) {
                const TColor color = tab->CurrentTabColor();
                const int bottom = tab->y() + tab->height();
                if (fUp) {
                    FillSolidRect(canvas, QRect(0, bottom, w, h - bottom), color);
                    if (!onGlass && style.Border()) {
                        lineTo(canvas, tab->BorderColor(), 0, h, 0, bottom);
                        lineTo(canvas, tab->BorderColor(), tab->Right(), bottom, w - 1, bottom);
                        lineTo(canvas, tab->BorderColor(), w - 1, bottom, w - 1, h);
                    }
                } else if (style.Border()) {
                    FillSolidRect(canvas, QRect(0, 0, w, tab->y()), color);
                    lineTo(canvas, tab->BorderColor(), 0, 0, 0, tab->y());
                    lineTo(canvas,
                           tab->BorderColor(),
                           tab->width() - 1,
                           tab->y() - 1,
                           w - 1,
                           tab->y() - 1);
                    lineTo(canvas, tab->BorderColor(), w - 1, tab->y() - 1, w - 1, 0);
                }
            }
            tab->PaintTab(canvas, tab->x(), tab->y());
        }
    }

    TZelvoTab *active = ActiveTab();
    if (active) {
        // Painted a second time, on top, so that it covers the edges shared with both neighbours.
        active->PaintTab(canvas, active->x(), active->y());
        if (style.Border() && (!fUp || fPaintOnGlass != TPaintOnGlass::pogAero)) {
            // The active tab opens into the content: the base line leaves a gap in its colour.
            const int y = fUp ? h - 1 : 0;
            canvas.setPen(qColor(active->BorderColor()));
            canvas.drawLine(0, y, active->x(), y);
            canvas.setPen(qColor(active->CurrentTabColor()));
            canvas.drawLine(active->x(), y, active->Right(), y);
            canvas.setPen(qColor(active->BorderColor()));
            canvas.drawLine(active->Right(), y, w, y);
        }
    } else if (style.Border() && (!fUp || !onGlass)) {
        const TColor color = fColor == clNone ? ResolvedBackColor() : fColor;
        const int y = fUp ? h - 1 : 0;
        canvas.setPen(qColor(AdjustLightness(color, -50)));
        canvas.drawLine(0, y, w, y);
    }

    if (fUp && !fTabs.empty()) {
        const TZelvoTab *last = fTabs.back();
        // placePlus gives the button that takes the clicks the same rectangle; the two formulas
        // must stay equal.
        canvas.drawImage(QPoint(last->Right() + style.PlusOffset(), last->y() + style.PlusTop()),
                         style.TabUpPlus());
    }
}

void TZelvoTabs::placePlus(const TZelvoTabStyle &style)
{
    if (!fUp || fTabs.empty()) {
        fPlus->hide();
        return;
    }
    // Without a repaint the button keeps its last place.
    if (!fReorderRepaint)
        return;
    const TZelvoTab *last = fTabs.back();
    fPlus->setGeometry(
        QRect(QPoint(last->Right() + style.PlusOffset(), last->y() + style.PlusTop()),
              style.TabUpPlus().size()));
    fPlus->setToolTip(GetLangText(40628));
    fPlus->show();
    fPlus->raise();
}

// The new tab starts with the active tab's item, which the owner may replace in OnAddTabClick
// before the tab is activated.
void TZelvoTabs::AddTabClick()
{
    TZelvoTab *active = ActiveTab();
    const TZelvoFile *item = active ? active->Item() : nullptr;
    LockReorder();
    const auto unlock = qScopeGuard([this] { UnlockReorder(); });
    TZelvoTab *tab = Add();
    if (item)
        tab->SetItem(item);
    if (OnAddTabClick)
        OnAddTabClick(this, tab);
    // The owner may have removed the new tab already.
    if (IndexOf(tab) >= 0)
        SetActiveTab(tab);
    // Set before the guard releases the lock at the end of the method, so that the unlock lays out
    // the strip.
    fReorderRepaint = true;
}

void TZelvoTabs::WriteToFiler(TTreeFilerNode &filer)
{
    // Lets the owner bring the active tab up to date before it is written. The null sender tells
    // this call from a real change of tab, where the strip is passed.
    if (OnTabDeactivate)
        OnTabDeactivate(nullptr, fActiveTab);
    // Tabs of an earlier save that are gone now must not come back.
    for (int i = filer.GetNodesMax(QStringLiteral("Tab")); i >= 0; --i) {
        if (filer.GetNodesExists(QStringLiteral("Tab"), i))
            filer.GetNodes(QStringLiteral("Tab"), i)->Remove();
    }
    int index = 0;
    for (TZelvoTab *tab : fTabs) {
        // An upward strip stores its default tab in a node of its own and, of the rest, just the
        // pinned ones; the other kind stores all tabs. The index moves on only for written tabs,
        // so the numbers have no gaps.
        if (fUp && tab->DefaultTab()) {
            TTreeFilerNode *node = filer.GetNodeByName(QStringLiteral("DefaultTab"));
            node->RemoveChilds();
            tab->WriteToFiler(*node);
        } else if (!fUp || tab->Pinned()) {
            tab->WriteToFiler(*filer.GetNodes(QStringLiteral("Tab"), index++));
        }
    }
}

// Replaces the tabs by the stored ones. Default tabs stay and are read again if their node exists.
// The active tab is dropped without callbacks, so the caller has to choose one afterwards.
void TZelvoTabs::ReadFromFiler(TTreeFilerNode &filer)
{
    fActiveTab = nullptr;
    for (int i = Count() - 1; i >= 0; --i) {
        TZelvoTab *tab = fTabs[size_t(i)];
        if (tab->DefaultTab()) {
            if (filer.GetNodeExists(QStringLiteral("DefaultTab")))
                tab->ReadFromFiler(*filer.GetNodeByName(QStringLiteral("DefaultTab")));
        } else {
            fTabs.erase(fTabs.begin() + i);
            tab->hide();
            tab->deleteLater();
        }
    }
    const int last = filer.GetNodesMax(QStringLiteral("Tab"));
    for (int i = 0; i <= last; ++i) {
        if (!filer.GetNodesExists(QStringLiteral("Tab"), i))
            continue;
        TZelvoTab *tab = Add();
        tab->ReadFromFiler(*filer.GetNodes(QStringLiteral("Tab"), i));
        // A tab whose folder could not be rebuilt keeps its stored node and stays, disabled; one
        // that read nothing (the safe mode) has no folder to stand for.
        if (fFileBased && !tab->Item() && !tab->ItemBackup())
            RemoveTab(tab);
    }
    Reorder(false);
}

// Both strips must share a drag group and neither may be painted on glass. A null source is
// refused, which the drag handlers rely on.
bool TZelvoTabs::AcceptsTab(const TZelvoTab *source) const
{
    return source && source->Tabs() && source->Tabs()->TabDragGroup() == fTabDragGroup
           && fPaintOnGlass == TPaintOnGlass::pogNone
           && source->Tabs()->PaintOnGlass() == TPaintOnGlass::pogNone;
}

// A move is a copy into a new tab followed by deleting the source, so callers must go on with the
// returned tab. Null means nothing was changed.
TZelvoTab *TZelvoTabs::DropTab(TZelvoTab *source, TZelvoTab *beforeTab, bool copy)
{
    if (!AcceptsTab(source) || source == beforeTab)
        return nullptr;
    TZelvoTab *tab = beforeTab ? Insert(beforeTab) : Add();
    source->AssignTo(tab);
    Reorder(true);
    if (!copy)
        source->Delete();
    return tab;
}

// Adds tabs at the end for the items that pass both checks and skips the others; the drop position
// and effect play no part.
void TZelvoTabs::DropFiles(TZelvoFolder *files, const QPoint &, TCommonDropEffect)
{
    if (!fFileBased || !files)
        return;
    for (int i = 0; i < files->Count(); ++i) {
        const TZelvoFile *item = files->GetFiles(i);
        if (item && item->IsBrowsable(false) && item->CanFiler())
            Add()->SetItem(item);
    }
    Reorder(true);
}

void TZelvoTabs::ConfigurePanelSetStrip(const TImageList *images, int defaultFileImageIndex)
{
    fUp = true;
    fFileBased = false;
    fFixedTabColor = true;
    fLimitTabs = true;
    fPaintOnGlass = TPaintOnGlass::pogModernUI;
    fTopOffset = 0;
    fTabDragGroup = 1;
    fUserCaptions = true;
    fClickOnDeleteActive = true;
    fImages = images;
    fDefaultImageIndex = -1;
    fDefaultFileImageIndex = defaultFileImageIndex;
    // Checked first so that a second call does not add another default tab. It is inserted at the
    // far left, where ActiveTab finds its fallback.
    const bool hasDefault
        = std::any_of(fTabs.begin(), fTabs.end(), [](TZelvoTab *tab) { return tab->DefaultTab(); });
    if (!hasDefault) {
        TZelvoTab *tab = Insert(0);
        tab->SetDefaultTab(true);
        tab->SetGroup(QStringLiteral("Default"));
    }
    ReloadStyle();
}

// Tabs keep their own colours and wrap into further rows instead of being removed. The drag group
// is the folder strip's, so tabs can be dragged between the two.
void TZelvoTabs::ConfigureProjectStrip()
{
    fUp = false;
    fFileBased = true;
    fFixedTabColor = false;
    fLimitTabs = false;
    fPaintOnGlass = TPaintOnGlass::pogNone;
    fTopOffset = 2;
    fTabDragGroup = 0;
    ReloadStyle();
}

void TZelvoTabs::ConfigureFolderStrip(bool limitFolderTabs)
{
    fUp = true;
    fFileBased = true;
    fFixedTabColor = true;
    fLimitTabs = limitFolderTabs;
    fPaintOnGlass = TPaintOnGlass::pogNone;
    fTopOffset = 0;
    fTabDragGroup = 0;
    ReloadStyle();
}

void TZelvoTabs::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Qt clears nothing for an opaque widget, so the area the image does not cover, as before the
    // first layout, has to be filled here.
    painter.fillRect(rect(), qColor(ResolvedBackColor()));
    painter.drawImage(0, 0, fBitmap);
}

void TZelvoTabs::resizeEvent(QResizeEvent *event)
{
    TZelvoDropTargetCustomPanel::resizeEvent(event);
    Reorder(true);
}

void TZelvoTabs::showEvent(QShowEvent *event)
{
    TZelvoDropTargetCustomPanel::showEvent(event);
    Reorder(true);
}

void TZelvoTabs::mousePressEvent(QMouseEvent *event)
{
    TZelvoDropTargetCustomPanel::mousePressEvent(event);
    fPressPoint = event->position().toPoint();
}

void TZelvoTabs::mouseMoveEvent(QMouseEvent *event)
{
    TZelvoDropTargetCustomPanel::mouseMoveEvent(event);
    // On the window's frame the strip's free space is the title bar: dragging it moves the window.
    if (fPaintOnGlass == TPaintOnGlass::pogNone || !(event->buttons() & Qt::LeftButton))
        return;
    // The distance is the sum of both directions: 2 pixels right and 2 down are enough.
    if ((event->position().toPoint() - fPressPoint).manhattanLength() < WindowDragDistance)
        return;
    if (QWindow *handle = window()->windowHandle())
        handle->startSystemMove();
}

void TZelvoTabs::mouseDoubleClickEvent(QMouseEvent *event)
{
    TZelvoDropTargetCustomPanel::mouseDoubleClickEvent(event);
    if (fPaintOnGlass == TPaintOnGlass::pogNone)
        return;
    QWidget *frame = window();
    // Any state other than normal, full screen included, goes back to normal.
    if (frame->windowState() == Qt::WindowNoState)
        frame->showMaximized();
    else
        frame->showNormal();
}

// Gives null for other data and for a drag from another program, which has no source object here.
TZelvoTab *TZelvoTabs::DraggedTab(const QDropEvent *event)
{
    if (!event->mimeData() || !event->mimeData()->hasFormat(TZelvoTab::MimeType()))
        return nullptr;
    return qobject_cast<TZelvoTab *>(event->source());
}

void TZelvoTabs::dragEnterEvent(QDragEnterEvent *event)
{
    // Tab drags are settled here even when refused, so the base class does not treat them as
    // files.
    if (event->mimeData() && event->mimeData()->hasFormat(TZelvoTab::MimeType())) {
        if (AcceptsTab(DraggedTab(event)))
            event->acceptProposedAction();
        else
            event->ignore();
        return;
    }
    TZelvoDropTargetCustomPanel::dragEnterEvent(event);
}

void TZelvoTabs::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData() && event->mimeData()->hasFormat(TZelvoTab::MimeType())) {
        if (AcceptsTab(DraggedTab(event)))
            event->acceptProposedAction();
        else
            event->ignore();
        return;
    }
    TZelvoDropTargetCustomPanel::dragMoveEvent(event);
}

void TZelvoTabs::dropEvent(QDropEvent *event)
{
    if (event->mimeData() && event->mimeData()->hasFormat(TZelvoTab::MimeType())) {
        // Tabs dropped on the free area go to the end; with Ctrl held the source stays.
        if (DropTab(DraggedTab(event), nullptr, event->modifiers() & Qt::ControlModifier))
            event->acceptProposedAction();
        else
            event->ignore();
        return;
    }
    TZelvoDropTargetCustomPanel::dropEvent(event);
}
