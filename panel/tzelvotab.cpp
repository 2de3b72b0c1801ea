/*
 * Draws one tab of a strip, reacts to the mouse over it and stores it between sessions. The strip
 * does the painting: it calls PaintTab with its own canvas, while the widget paints nothing
 * itself. LoadStyle takes the active style's pictures and SetCurrentTabColor tints copies of them;
 * CalcWidth then sizes the tab and PaintTab draws it, noting where the pin and close button lie. A
 * mouse release is tested against those noted rectangles and ends in Delete, SetPinned or Click.
 * What happens next is decided with the strip, through its event handlers and its active tab. For
 * a file-based strip the tab also owns a clone of its file item.
 */
#include "panel/tzelvotab.h"

#include "controls/aeropaint.h"
#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/zelvofilefiler.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "foundation/safemodes.h"
#include "foundation/ttreefilernode.h"
#include "panel/ttabeditorform.h"
#include "panel/tzelvobrowsebuttons.h"
#include "panel/tzelvotabs.h"
#include "panel/tzelvotabstyle.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>
#include <exception>

namespace {

// Made on first use and shared by all tabs. While it is empty, startDrag runs an ordinary QDrag.
TZelvoTabDragStarter &dragStarter()
{
    static TZelvoTabDragStarter starter;
    return starter;
}

// The recolour formula per channel, with integer division as the tabs have always drawn it.
int recolorChannel(int source, int colour, int k)
{
    // A source value of 124 gives exactly the wanted colour, lighter or darker values shift it,
    // and k sets how much of that shading is lost. For source 224 and colour 100, k = 25 gives
    // (200 * 75 + 100 * 25) / 100 = 175, and k = 50 gives 150. The sum can leave the byte range at
    // either end, hence the clamp.
    return std::clamp(((source + colour - 124) * (100 - k) + colour * k) / 100, 0, 255);
}

// Recolours columns [0, columns) of source into target (same size, ARGB32); alpha kept.
void recolorPicture(const QImage &source, QImage &target, int columns, TColor rgb, int k)
{
    // A null source leaves target as it was.
    if (source.isNull())
        return;
    const QImage src = source.convertToFormat(QImage::Format_ARGB32);
    // Columns beyond the requested ones keep what target already holds. Only a target of another
    // size or format is first replaced by a copy of the source.
    if (target.format() != QImage::Format_ARGB32 || target.size() != src.size())
        target = src.copy();
    const int r = ColorRed(rgb), g = ColorGreen(rgb), b = ColorBlue(rgb);
    columns = std::min(columns, src.width());
    for (int y = 0; y < src.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(target.scanLine(y));
        for (int x = 0; x < columns; ++x) {
            // Read from the untouched source and not from target, so that repeated colour changes
            // do not add up.
            const QRgb p = in[x];
            out[x] = qRgba(recolorChannel(qRed(p), r, k),
                           recolorChannel(qGreen(p), g, k),
                           recolorChannel(qBlue(p), b, k),
                           qAlpha(p));
        }
    }
}

// The platform's point-in-rectangle: right and bottom edges excluded, or included when asked.
bool pointIn(const QRect &rect, const QPoint &p, bool withEdges)
{
    // Computed by hand because QRect::right() is x + width - 1. For x = 10 and width 16 this is
    // 26: a point at 26 is inside with edges, and 25 is the last one inside without them.
    const int right = rect.x() + rect.width();
    const int bottom = rect.y() + rect.height();
    if (withEdges)
        return p.x() >= rect.x() && p.x() <= right && p.y() >= rect.y() && p.y() <= bottom;
    return p.x() >= rect.x() && p.x() < right && p.y() >= rect.y() && p.y() < bottom;
}

TZelvoTabStyle *activeStyle()
{
    return GlobalTabStyleList()->Active();
}

// Whole pixels that hold the text: rounding the advance down would elide a caption that fits.
int captionWidth(const QFont &font, const QString &text)
{
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

} // namespace

// Replaces the built-in drag for all tabs from the next drag on; an empty starter brings the
// built-in one back.
void SetTabDragStarter(TZelvoTabDragStarter starter)
{
    dragStarter() = std::move(starter);
}

QString TZelvoTab::MimeType()
{
    return QStringLiteral("application/x-zelvo-tab");
}

// The owner must not be null: it is dereferenced for nearly every question about the tab, and
// LoadStyle already needs it here.
TZelvoTab::TZelvoTab(TZelvoTabs *owner)
    : QWidget(owner)
    , fTabs(owner)
{
    Q_ASSERT(owner);
    // The strip paints the tab; the widget only takes the mouse over its bounds.
    setAttribute(Qt::WA_NoSystemBackground);
    setAcceptDrops(true);
    resize(ScaleForDpi(50), ScaleForDpi(22));
    fCaption = GetLangText(40502);

    // PreparePopupMenu finds these actions by position, so adding or moving one means adapting its
    // indexes. As a child of the tab, the menu goes with it.
    fPopupMenu = new QMenu(this);
    QAction *edit = fPopupMenu->addAction(GetLangText(40579));
    connect(edit, &QAction::triggered, this, [this] {
        if (Edit())
            fTabs->Reorder(true);
    });
    QAction *remove = fPopupMenu->addAction(GetLangText(30175));
    connect(remove, &QAction::triggered, this, [this] { Delete(); });
    QAction *other = fPopupMenu->addAction(GetLangText(40865));
    connect(other, &QAction::triggered, this, [this] {
        if (fTabs->OnTabClick) {
            // The answer does not matter: the other panel decides.
            bool canClick = true;
            // The third argument is true only for this menu command; Click and Delete pass false.
            fTabs->OnTabClick(fTabs, this, true, canClick);
        }
    });

    LoadStyle();
    RegisterTranslatable(this, false);
}

TZelvoTab::~TZelvoTab()
{
    // Pairs with the registration in the constructor, so that the list of translatable objects
    // keeps no pointer to a freed tab.
    UnregisterTranslatable(this);
}

void TZelvoTab::SetCaption(const QString &value)
{
    fCaption = value;
    // The strip is asked to repaint, since the tab's own paintEvent draws nothing.
    fTabs->update();
}

// A caption given by the user wins over all else. Otherwise a file-based Up strip puts the group
// in front, so group "Work" and caption "Docs" give "Work: Docs". The result is only returned;
// fDisplayCaption, which CalcWidth and PaintTab use, is not set here.
QString TZelvoTab::ComputeDisplayCaption() const
{
    if (!fUserCaption.isEmpty())
        return fUserCaption;
    if (fTabs->Filebased() && fTabs->Up() && !fGroup.isEmpty())
        return fGroup + QStringLiteral(": ") + fCaption;
    return fCaption;
}

bool TZelvoTab::Active() const
{
    return fTabs->ActiveTab() == this;
}

int TZelvoTab::TabIndex() const
{
    return fTabs->IndexOf(this);
}

// Keeps a clone, so the caller's item stays the caller's. A null value, or a strip that is not
// file-based, leaves the tab without an item and its caption and enabled state as they were. A
// user caption survives and still hides the new item's name.
void TZelvoTab::SetItem(const TZelvoFile *value)
{
    // Makes the next PaintTab ask the new item for its icon.
    fFileImageIndex = -1;
    // Cloned before the old item goes: value may be the tab's own item.
    std::unique_ptr<TZelvoFile> item;
    if (fTabs->Filebased() && value)
        item = value->Clone();
    fItem = std::move(item);
    // A new item replaces whatever was stored.
    fItemBackup.reset();
    if (fItem) {
        SetCaption(fItem->GetName());
        fTabEnabled = fItem->GetFileExists();
    }
}

// Strips with a fixed tab colour answer for all their tabs; the tab's own colour is then neither
// used nor changed.
TColor TZelvoTab::GetColor() const
{
    return fTabs->FixedTabColor() ? fTabs->Color() : fOwnColor;
}

void TZelvoTab::SetColor(TColor value)
{
    if (fTabs->FixedTabColor())
        return;
    fOwnColor = value;
    SetCurrentTabColor(value);
}

bool TZelvoTab::HasPin() const
{
    return fTabs->Up() && (fTabs->Filebased() || !fDefaultTab);
}

// On a file-based strip the button disappears with the second-last tab, matching Delete, which
// refuses to remove the last tab of an Up strip.
bool TZelvoTab::HasCloseButton() const
{
    if (fTabs->Filebased())
        return fTabs->Up() && fTabs->Count() > 1;
    return !fDefaultTab;
}

// Setting the same value again raises no event and does not reorder. The handler runs before the
// reorder, so it still sees the old tab order.
void TZelvoTab::SetPinned(bool value)
{
    if (value == fPinned)
        return;
    fPinned = value;
    if (fTabs->OnTabPinned)
        fTabs->OnTabPinned(fTabs, this);
    fTabs->Reorder(true);
}

// Must run again whenever another style becomes active, because the tab keeps pointers to the
// pictures inside the style and SetCurrentTabColor reads them at each colour change. The height
// follows the centre picture; the width is left to CalcWidth.
void TZelvoTab::LoadStyle()
{
    const TZelvoTabStyle *style = activeStyle();
    const bool up = fTabs->Up();
    fOrgTabLeft = up ? &style->TabUpLeft() : &style->TabLeft();
    fOrgTabRight = up ? &style->TabUpRight() : &style->TabRight();
    fOrgTabCenter = up ? &style->TabUpCenterPng() : &style->TabCenterPng();
    fTabLeft = fOrgTabLeft->convertToFormat(QImage::Format_ARGB32);
    fTabRight = fOrgTabRight->convertToFormat(QImage::Format_ARGB32);
    fTabCenter = fOrgTabCenter->convertToFormat(QImage::Format_ARGB32);
    resize(width(), fOrgTabCenter->height());
    // Forgets the last colour. Without this, SetCurrentTabColor would return early for an
    // unchanged colour and leave the fresh pictures untinted.
    fCurrentTabColor = -1;
    SetCurrentTabColor(GetColor());
}

// Changes what is shown, not fOwnColor, so the colour that GetColor reports and WriteToFiler
// stores stays the same.
void TZelvoTab::SetCurrentTabColor(TColor colour)
{
    if (colour == fCurrentTabColor)
        return;
    fCurrentTabColor = colour;
    const TColor rgb = ColorToRGB(colour);
    // Light colours get the flatter mix, darker ones keep more of the picture's shading.
    const int k = ColorLightness(rgb) > 128 ? 50 : 25;
    recolorPicture(*fOrgTabLeft, fTabLeft, fOrgTabLeft->width(), rgb, k);
    recolorPicture(*fOrgTabRight, fTabRight, fOrgTabRight->width(), rgb, k);
    // The centre is stretched sideways when painted: its first column is all that shows.
    recolorPicture(*fOrgTabCenter, fTabCenter, 1, rgb, k);
    fBorderColor = activeStyle()->Border() ? AdjustLightness(rgb, -25) : colour;
}

bool TZelvoTab::isLargeStyle() const
{
    return activeStyle()->IsLarge();
}

int TZelvoTab::captionLimit() const
{
    return ScaleForDpi(isLargeStyle() ? 200 : 100);
}

// Measures fDisplayCaption, which must be up to date by then. In a small style without screen
// scaling, side pictures of 10 pixels each, a 60-pixel caption, an icon, a pin and a close button
// give 10 + 10 + 60 + 20 + 10 + 10 = 120.
int TZelvoTab::CalcWidth()
{
    int textWidth = captionWidth(QApplication::font(), fDisplayCaption);
    const int limit = captionLimit();
    // The tooltip shows the full caption only when it gets cut. At a limit of 100, a caption of
    // 150 pixels counts as 100 and gets the tooltip.
    if (textWidth > limit) {
        setToolTip(fDisplayCaption);
        textWidth = limit;
    } else {
        setToolTip(QString());
    }
    int w = fTabLeft.width() + fTabRight.width() + textWidth;
    // On strips that are not file-based the image list alone reserves the room, even for a tab
    // that has no image of its own.
    const bool iconRoom = fTabs->Filebased() ? fItem != nullptr : fTabs->Images() != nullptr;
    if (iconRoom)
        w += ScaleForDpi(isLargeStyle() ? 36 : 20);
    if (HasPin())
        w += ScaleForDpi(10);
    if (HasCloseButton())
        w += ScaleForDpi(10);
    if (w != width())
        resize(w, height());
    return w;
}

// left and top are the tab's place on the strip's canvas. Drawing adds them, while the button
// rectangles are stored relative to the tab, because mouse positions arrive that way.
void TZelvoTab::PaintTab(QPainter &canvas, int left, int top)
{
    const TZelvoTabStyle *style = activeStyle();
    const int lw = fTabLeft.width();
    const int rw = fTabRight.width();
    const int w = width();
    const int h = height();
    // The style's text offset moves the content down on Up strips and up by the same amount on the
    // others.
    const int dy = fTabs->Up() ? style->TextTop() : -style->TextTop();

    canvas.save();
    canvas.setFont(QApplication::font());
    // No smoothing: the one-pixel centre is repeated column by column.
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
    canvas.drawImage(QRect(left + lw, top, w - lw - rw, fTabCenter.height()), fTabCenter);
    canvas.drawImage(left, top, fTabLeft);
    canvas.drawImage(left + w - rw, top, fTabRight);

    int x = lw;
    // Asked once and kept: -1 means not known yet. SetItem, and ReadFromFiler on a file-based
    // strip, put it back to -1.
    if (fTabs->Filebased() && fItem && fFileImageIndex == -1)
        fFileImageIndex = fItem->GetIconIndex(false, false);
    if (fFileImageIndex >= 0) {
        const TImageList *large = TZelvoBrowseButtons::SystemImageList(true);
        // System icons above 32 pixels are not used even in a large style; the small list takes
        // their place.
        const TImageList *list = style->IsLarge() && large && large->Width() <= 32
                                     ? large
                                     : TZelvoBrowseButtons::SystemImageList(false);
        if (list) {
            list->Draw(canvas, left + lw, (h - list->Width()) / 2 + top + dy, fFileImageIndex);
            x = lw + list->Width() + ScaleForDpi(4);
        }
    } else if (fTabs->Images() && fImageIndex >= 0) {
        const TImageList *images = fTabs->Images();
        images->Draw(canvas, left + lw, (h - images->Width()) / 2 + top + dy, fImageIndex);
        x = lw + images->Width();
    }

    // A file-based tab without an item looks disabled whatever fTabEnabled says, in line with
    // Click, which ignores it.
    const bool enabledLook = fTabs->Filebased() ? fItem && fTabEnabled : fTabEnabled;
    const TColor back = ColorToRGB(fCurrentTabColor);
    const TColor textColor = enabledLook ? ContrastTextColor(back) : ContrastGrayColor(back);

    // Drawn without mnemonics, so "&" shows as it is.
    const QFontMetrics metrics(canvas.font());
    // Uses the same measure and limit as CalcWidth, so that the text fills exactly the room that
    // was reserved for it.
    const int textWidth = std::min(captionWidth(canvas.font(), fDisplayCaption), captionLimit());
    const int th = metrics.height();
    const QRect textRect = RectFromEdges(
        left + x, (h - th) / 2 + top + dy, left + x + textWidth, (h + th) / 2 + top + dy);
    canvas.setPen(QColor(ColorToQRgb(textColor)));
    canvas.drawText(textRect,
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    metrics.elidedText(fDisplayCaption, Qt::ElideRight, textWidth));

    // From here on l is the running left edge on the canvas, and subtracting left turns it into a
    // tab position.
    int l = left + x + textWidth + 2;
    const int s2 = ScaleForDpi(2), s8 = ScaleForDpi(8), s10 = ScaleForDpi(10),
              s12 = ScaleForDpi(12), s16 = ScaleForDpi(16);
    if (HasPin()) {
        const QImage &pin = fPinned ? style->TabPin() : style->TabUnpin();
        canvas.drawImage(l + s2, (h - s8) / 2 + top + dy, pin);
        // Unscaled, with l - left at 100, the pin area runs from 102 to 112 and the close area
        // from 110 to 126. Where they overlap the close button wins, because handleRelease tests
        // it first.
        fPinButtonRect
            = RectFromEdges(l - left + s2, (h - s8) / 2 + dy, l - left + s12, (h + s8) / 2 + dy);
        l += s10;
    }
    if (HasCloseButton()) {
        TZelvoIconLibrary *icons = GlobalIconLibrary();
        const int close = icons->GetImageListIndex(QStringLiteral("Smallgrayclose"));
        const TImageList *list = icons->SmallImageList();
        // Centred by the glyph's own size: the image list is not scaled with the screen.
        if (close >= 0 && list)
            list->Draw(canvas, l, (h - list->Width()) / 2 + top + dy, close);
    }
    // Set even when no button is drawn; handleRelease therefore asks HasCloseButton before it uses
    // the rectangle.
    fCloseButtonRect = RectFromEdges(l - left, (h - s16) / 2, l - left + s16, (h + s16) / 2);
    canvas.restore();
}

// Offers the item only on file-based strips and the colour only where it is not fixed. True means
// the dialog changed the tab; the handler has then already run, and reordering is left to the
// caller.
bool TZelvoTab::Edit()
{
    TTabEditorForm editor(nullptr);
    editor.SetCanEditItem(fTabs->Filebased());
    editor.SetCanEditColor(!fTabs->FixedTabColor());
    editor.SetCanEditCaption(true);
    const bool changed = editor.Execute(this);
    if (changed && fTabs->OnTabModified)
        fTabs->OnTabModified(fTabs, this);
    return changed;
}

// Asks the handler first, then picks a successor, then reports and removes. Used by both the menu
// and the close button.
void TZelvoTab::Delete()
{
    TZelvoTabs *strip = fTabs;
    if (strip->OnTabCanDelete) {
        bool canDelete = true;
        strip->OnTabCanDelete(strip, this, canDelete);
        if (!canDelete)
            return;
    }
    // The last tab of an Up strip stays.
    if (strip->Up() && strip->Count() < 2)
        return;
    // The tab to the left takes over, or the one to the right when this is the first: deleting
    // index 2 activates 1, deleting index 0 activates the present 1. The successor passes through
    // OnTabClick like a real click, so the handler can follow it or refuse.
    if (strip->ActiveTab() == this) {
        const int index = TabIndex();
        TZelvoTab *successor = nullptr;
        if (index > 0)
            successor = strip->GetZelvoTab(index - 1);
        else if (index + 1 < strip->Count())
            successor = strip->GetZelvoTab(index + 1);
        if (successor) {
            bool canClick = true;
            if (strip->OnTabClick)
                strip->OnTabClick(strip, successor, false, canClick);
            if (canClick)
                strip->SetActiveTab(successor);
        } else {
            strip->SetActiveTab(nullptr);
        }
    }
    // Raised while the tab is still in the strip, so the handler can still ask for its index and
    // item. Removal comes last, and nothing touches the tab afterwards.
    if (strip->OnTabDelete)
        strip->OnTabDelete(strip, this);
    strip->Remove(this);
}

// A null target or the tab itself is ignored. The user caption, the pin and a stored item node are
// not copied.
void TZelvoTab::AssignTo(TZelvoTab *dest) const
{
    if (!dest || dest == this)
        return;
    dest->SetCaption(fCaption);
    dest->fGroup = fGroup;
    // Puts the item's name into the caption, so the caption copied above lasts only when there is
    // no item. It also resets the icon index, which is why that one is copied afterwards.
    dest->SetItem(fItem.get());
    dest->fFileImageIndex = fFileImageIndex;
    dest->SetColor(GetColor());
    dest->fVirtualTab = fVirtualTab;
    dest->fImageFileName = fImageFileName;
}

// Missing keys leave caption, user caption and colour as they are, while the other keys fall back
// to fixed defaults. In the safe mode that clears tabs nothing is read at all.
void TZelvoTab::ReadFromFiler(TTreeFilerNode &filer)
{
    if (SafeModes.contains(smClearTabs))
        return;
    SetCaption(filer.ReadWideString(QStringLiteral("Caption"), fCaption));
    fUserCaption = filer.ReadWideString(QStringLiteral("UserCaption"), fUserCaption);
    SetColor(filer.ReadInteger(QStringLiteral("Color"), GetColor()));
    fLinksCollapsed = filer.ReadBool(QStringLiteral("LinksCollapsed"), true);
    fHideTabSettings = filer.ReadBool(QStringLiteral("HideTabSettings"), false);
    fVirtualTab = filer.ReadBool(QStringLiteral("VirtualTab"), false);
    fImageFileName = filer.ReadWideString(QStringLiteral("ImageFileName"), QString());
    if (!fDefaultTab)
        fGroup = filer.ReadWideString(QStringLiteral("Group"), QString());
    // Only pinned tabs are stored on Up strips.
    if (fTabs->Up())
        fPinned = true;

    if (!fTabs->Filebased()) {
        fTabEnabled = true;
        fImageIndex = fTabs->DefaultImageIndex();
        // The strip's file icon serves only as a substitute when it names no default image.
        if (fImageIndex == -1)
            fFileImageIndex = fTabs->DefaultFileImageIndex();
        return;
    }
    fItem.reset();
    fItemBackup.reset();
    fFileImageIndex = -1;
    // A tab stored without an item ends up with neither item nor backup.
    if (!filer.GetNodeExists(QStringLiteral("Item")))
        return;
    TTreeFilerNode &node = *filer.GetNodeByName(QStringLiteral("Item"));
    // A failure costs only this item: fItem was reset above and stays null, and loading goes on.
    try {
        fItem.reset(CreateFileFromFiler(node, true, true));
    } catch (const std::exception &error) {
        qWarning("A stored tab item could not be restored: %s", error.what());
    }
    if (fItem)
        fTabEnabled = fItem->GetFileExists();
    else
        fTabEnabled = false;
    // A folder that is gone, or an item that cannot be rebuilt, keeps its stored node to be
    // written back unchanged: the folder may return (a drive plugged in again).
    if (!fItem || !fTabEnabled) {
        fItemBackup = std::make_unique<TTreeFilerNode>();
        node.CopyTo(*fItemBackup);
    }
}

// Mirrors ReadFromFiler key by key; the default tab neither writes nor reads a group.
void TZelvoTab::WriteToFiler(TTreeFilerNode &filer) const
{
    filer.WriteWideString(QStringLiteral("Caption"), fCaption);
    filer.WriteWideString(QStringLiteral("UserCaption"), fUserCaption);
    filer.WriteInteger(QStringLiteral("Color"), GetColor());
    filer.WriteBool(QStringLiteral("LinksCollapsed"), fLinksCollapsed);
    filer.WriteBool(QStringLiteral("HideTabSettings"), fHideTabSettings);
    filer.WriteBool(QStringLiteral("VirtualTab"), fVirtualTab);
    filer.WriteWideString(QStringLiteral("ImageFileName"), fImageFileName);
    if (!fDefaultTab)
        filer.WriteWideString(QStringLiteral("Group"), fGroup);
    // The backup comes first, even when an item was rebuilt: for a folder that was missing at
    // load, the stored node is what has to survive.
    if (fItemBackup) {
        fItemBackup->CopyTo(*filer.GetNodeByName(QStringLiteral("Item")));
    } else if (fItem) {
        TTreeFilerNode &node = *filer.GetNodeByName(QStringLiteral("Item"));
        // Clears the children of an item stored earlier, so that they do not mix with those of the
        // new one.
        node.RemoveChilds();
        fItem->WriteToFiler(node);
    }
}

// Run before each showing, because the default tab and the kind of strip decide what is offered.
// Position 1 is the delete command, 2 the click for the other panel.
void TZelvoTab::PreparePopupMenu()
{
    const QList<QAction *> actions = fPopupMenu->actions();
    const bool fileBased = fTabs->Filebased();
    actions.at(1)->setEnabled(fileBased || !fDefaultTab);
    actions.at(2)->setVisible(fileBased);
}

// Copes with null, which stands for a drag that is not a tab. Tabs may cross between strips as
// long as both have the same drag group.
bool TZelvoTab::AcceptsDrag(const TZelvoTab *source) const
{
    return source && source != this && source->Tabs()
           && source->Tabs()->TabDragGroup() == fTabs->TabDragGroup();
}

// Checks again for itself, so callers other than dropEvent get the same rules. Strips painted on
// glass take no drops, just as mouseMoveEvent starts no drag on them.
void TZelvoTab::DropTab(TZelvoTab *source, bool copy)
{
    if (fTabs->PaintOnGlass() != TPaintOnGlass::pogNone || !AcceptsDrag(source))
        return;
    fTabs->DropTab(source, this, copy);
}

void TZelvoTab::paintEvent(QPaintEvent *event)
{
    // The strip's picture shows the tab.
    Q_UNUSED(event);
}

// A left press only notes the starting point; the action follows on release, so that it can still
// become a drag.
void TZelvoTab::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    fLastPoint = event->position().toPoint();
    // A drag that ended elsewhere leaves no trace on the next click.
    fDragging = false;
    if (event->button() == Qt::RightButton) {
        PreparePopupMenu();
        fPopupMenu->popup(event->globalPosition().toPoint());
    }
}

void TZelvoTab::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    if (fTabs->PaintOnGlass() != TPaintOnGlass::pogNone)
        return;
    const QPoint p = event->position().toPoint();
    // Horizontal and vertical distance are added: a move by 2 and 1 makes 3 and is still a click,
    // 2 and 2 makes 4 and starts the drag.
    if ((event->buttons() & Qt::LeftButton)
        && std::abs(p.x() - fLastPoint.x()) + std::abs(p.y() - fLastPoint.y()) > 3) {
        fDragging = true;
        // The drag may end with this tab moved away and deleted: nothing after it.
        startDrag();
        return;
    }
    fDragging = false;
}

void TZelvoTab::startDrag()
{
    if (dragStarter()) {
        dragStarter()(this);
        return;
    }
    // The drag names this tab as its source, but belongs to nobody: a move deletes the tab
    // while the drag still runs.
    auto *drag = new QDrag(this);
    drag->setParent(nullptr);
    auto *data = new QMimeData;
    // The payload is empty, as the tab itself is not serialised; the format alone marks this as a
    // tab drag.
    data->setData(MimeType(), QByteArray());
    drag->setMimeData(data);
    // Blocks until the drag ends. Moving is the default action; dropEvent turns it into a copy
    // when Ctrl is held.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    delete drag;
}

void TZelvoTab::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (fDragging)
        return;
    handleRelease(event->position().toPoint(), event->button());
}

// Takes pos relative to this tab. Passing a release on goes one step at most, because the
// neighbour is not the active tab.
void TZelvoTab::handleRelease(const QPoint &pos, Qt::MouseButton button)
{
    if (Active()) {
        // The active tab covers its neighbours' edges: a release there belongs to them.
        const TZelvoTabStyle *style = activeStyle();
        const bool up = fTabs->Up();
        const int halfLeft = (up ? style->TabUpLeft() : style->TabLeft()).width() / 2;
        const int halfRight = (up ? style->TabUpRight() : style->TabRight()).width() / 2;
        const int index = TabIndex();
        TZelvoTab *neighbour = nullptr;
        // Half of each side picture counts as the neighbour's. With a width of 120 and a right
        // picture of 20 pixels, a release beyond x = 110 goes to the next tab.
        if (pos.x() < halfLeft && index > 0)
            neighbour = fTabs->GetZelvoTab(index - 1);
        else if (pos.x() > width() - halfRight && index >= 0 && index + 1 < fTabs->Count())
            neighbour = fTabs->GetZelvoTab(index + 1);
        if (neighbour) {
            // Converts by way of the strip's coordinates: a release at 3 in a tab at 100 becomes 3
            // + 100 - 40 = 63 in a neighbour at 40.
            neighbour->handleRelease(pos + this->pos() - neighbour->pos(), button);
            return;
        }
    }
    if (button != Qt::LeftButton)
        return;
    if (HasCloseButton() && pointIn(fCloseButtonRect, pos, true)) {
        // The tab may no longer exist after this, so the method returns without touching a member.
        Delete();
        return;
    }
    if (HasPin() && pointIn(fPinButtonRect, pos, false)) {
        SetPinned(!fPinned);
        return;
    }
    Click();
}

// Disabled tabs, and file-based ones without an item, do nothing. The handler can refuse the
// change by clearing canClick; without a handler the tab simply becomes active.
void TZelvoTab::Click()
{
    if (!fTabEnabled || (fTabs->Filebased() && !fItem))
        return;
    bool canClick = true;
    if (fTabs->OnTabClick)
        fTabs->OnTabClick(fTabs, this, false, canClick);
    if (canClick)
        fTabs->SetActiveTab(this);
}

// Qt delivers the first press and release before this event, so the tab has normally been clicked
// already when the editor opens.
void TZelvoTab::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
    Edit();
}

// A drag ignored here is offered by Qt to the parent widget, which is the strip, provided that it
// accepts drops.
void TZelvoTab::dragEnterEvent(QDragEnterEvent *event)
{
    if (AcceptsDrag(TZelvoTabs::DraggedTab(event)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TZelvoTab::dragMoveEvent(QDragMoveEvent *event)
{
    if (AcceptsDrag(TZelvoTabs::DraggedTab(event)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TZelvoTab::dropEvent(QDropEvent *event)
{
    TZelvoTab *source = TZelvoTabs::DraggedTab(event);
    if (!AcceptsDrag(source)) {
        event->ignore();
        return;
    }
    // Accepted before the drop is carried out, since a move can delete the source tab.
    event->acceptProposedAction();
    DropTab(source, event->modifiers() & Qt::ControlModifier);
}
