// The painted button of the path bar and the drive toolbar.
#include "controls/aeropaint.h"
#include "controls/icons/timagelist.h"
#include "filesystem/tzelvofile.h"
#include "foundation/guihelpers.h"
#include "panel/tzelvobrowsebuttons.h"
#include "panel/tzelvodropdownwnd.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace {

QColor browseColor(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    return QColor(ColorRed(rgb), ColorGreen(rgb), ColorBlue(rgb));
}

enum class TPointing { Left, Right, Down };

// A filled triangle without outline, w wide and h high, its box's top left at (x, y).
void fillBrowseTriangle(
    QPainter &canvas, int x, int y, int w, int h, TPointing towards, QColor color)
{
    QPolygon polygon;
    switch (towards) {
    case TPointing::Right:
        polygon << QPoint(x, y) << QPoint(x + w, y + h / 2) << QPoint(x, y + h);
        break;
    case TPointing::Left:
        polygon << QPoint(x + w, y) << QPoint(x, y + h / 2) << QPoint(x + w, y + h);
        break;
    case TPointing::Down:
        polygon << QPoint(x, y) << QPoint(x + w, y) << QPoint(x + w / 2, y + h);
        break;
    }
    canvas.save();
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(color);
    canvas.drawPolygon(polygon);
    canvas.restore();
}

bool isBrowseBarStyle(TZelvoBrowseButtonStyle style)
{
    using S = TZelvoBrowseButtonStyle;
    return style == S::bsFolder || style == S::bsBackButton || style == S::bsForwardButton
           || style == S::bsBrowseSpecial || style == S::bsDrive || style == S::bsDriveSpecial
           || style == S::bsSeparator;
}

} // namespace

TZelvoBrowseButton::TZelvoBrowseButton(TZelvoBrowseButtons *browse, TZelvoBrowseButtonStyle style)
    : QWidget(nullptr)
    , fBrowse(browse)
    , fStyle(style)
{
    setFont(QApplication::font());
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TZelvoBrowseButton::~TZelvoBrowseButton() = default;

void TZelvoBrowseButton::AssignData(const TZelvoBrowseButton *source, TZelvoBrowseButtons *bar)
{
    if (!source || !bar)
        return;
    fBrowse = bar;
    setGeometry(source->geometry());
    fImageIndex = source->fImageIndex;
    fCaption = source->fCaption;
    AssignItem(source->fZelvoItem.get());
    fState = source->fState;
    fStyle = source->fStyle;
    fCollapsed = source->fCollapsed;
    fPopupDown = source->fPopupDown;
    fSubFolderArrow = source->fSubFolderArrow;
    fButtonWidth = source->fButtonWidth;
    fOverlayIndex = source->fOverlayIndex;
    fSystemOnly = source->fSystemOnly;
    fExists = source->fExists;
    fHelpTag = source->fHelpTag;
    fTag = source->fTag;
    fSmallImageList = source->fSmallImageList;
    fLargeImageList = source->fLargeImageList;
    fOnButtonClick = source->fOnButtonClick;
    setToolTip(source->toolTip());
    update();
}

void TZelvoBrowseButton::AssignItem(const TZelvoFile *item)
{
    fZelvoItem = item ? item->Clone() : nullptr;
}

void TZelvoBrowseButton::TakeItem(std::unique_ptr<TZelvoFile> item)
{
    fZelvoItem = std::move(item);
}

void TZelvoBrowseButton::SetStyle(TZelvoBrowseButtonStyle value)
{
    fStyle = value;
    update();
}

void TZelvoBrowseButton::SetState(TZelvoBrowseButtonState value)
{
    if (fState == value)
        return;
    fState = value;
    update();
}

void TZelvoBrowseButton::SetCaption(const QString &value)
{
    fCaption = value;
    update();
}

void TZelvoBrowseButton::SetImageIndex(int value)
{
    fImageIndex = value;
    update();
}

void TZelvoBrowseButton::SetOverlayIndex(int value)
{
    fOverlayIndex = value;
    update();
}

void TZelvoBrowseButton::SetCollapsed(bool value)
{
    fCollapsed = value;
    update();
}

void TZelvoBrowseButton::SetSubFolderArrow(TSubFolderArrowType value)
{
    fSubFolderArrow = value;
    update();
}

void TZelvoBrowseButton::SetExists(bool value)
{
    fExists = value;
    update();
}

void TZelvoBrowseButton::SetImageLists(TImageList *small, TImageList *large)
{
    fSmallImageList = small;
    fLargeImageList = large;
    update();
}

TImageList *TZelvoBrowseButton::GetImageList() const
{
    if (fBrowse && fBrowse->LargeImages())
        return fLargeImageList ? fLargeImageList : TZelvoBrowseButtons::SystemImageList(true);
    return fSmallImageList ? fSmallImageList : TZelvoBrowseButtons::SystemImageList(false);
}

int TZelvoBrowseButton::GetNaturalWidth()
{
    if (!parentWidget() || !fBrowse)
        return 0;
    using S = TZelvoBrowseButtonStyle;
    int width = 0;
    switch (fStyle) {
    case S::bsRoot:
        width = fBrowse->SmallButtonWidth();
        break;
    case S::bsFolder:
    case S::bsDrive:
        if (fCollapsed)
            width = fBrowse->SmallButtonWidth();
        else
            width = fBrowse->SmallImageWidth()
                    + QFontMetrics(QApplication::font()).horizontalAdvance(fCaption) + 12;
        break;
    case S::bsSeparator:
        width = 4;
        break;
    default:
        break;
    }
    if (fSubFolderArrow != TSubFolderArrowType::atNone)
        width += ArrowZone;
    fButtonWidth = width;
    return width;
}

bool TZelvoBrowseButton::InArrowZone(const QPoint &point) const
{
    return point.x() > width() - ArrowZone;
}

void TZelvoBrowseButton::Click()
{
    if (fOnButtonClick)
        fOnButtonClick(this);
}

void TZelvoBrowseButton::Paint(QPainter &canvas) const
{
    if (!parentWidget())
        return;
    using S = TZelvoBrowseButtonStyle;
    const QRect area(0, 0, width(), height());
    const TColor highColor = fBrowse ? fBrowse->HighColor() : TZelvoBrowseButtons::DefaultHighColor;
    const bool pathBar = fBrowse && fBrowse->BrowseKind() == TZelvoBrowseKind::bkPathBar;
    const bool enabled = isEnabled();
    canvas.setFont(QApplication::font());

    QColor text = palette().color(QPalette::WindowText);
    if (fStyle == S::bsDropDownFolder && fState == TZelvoBrowseButtonState::bsNormal)
        text = Qt::black;
    if (!enabled)
        text = browseColor(clBtnShadow);

    // Background.
    if (fStyle == S::bsEdit) {
        FillSolidRect(canvas, area, highColor);
        if (!(AeroTheme() == 2 && fBrowse && !fBrowse->Highlighted())) {
            canvas.setPen(browseColor(AdjustLightness(highColor, -50)));
            canvas.drawLine(0, 0, 0, height() - 1);
            canvas.drawLine(width() - 1, 0, width() - 1, height() - 1);
        }
    } else if (fState == TZelvoBrowseButtonState::bsNormal || fStyle == S::bsSeparator
               || !enabled) {
        if (isBrowseBarStyle(fStyle)) {
            if (pathBar)
                PaintAeroGradient(canvas, area, asGlass, adTopBottom, highColor);
            else
                FillSolidRect(canvas, area, highColor);
        } else {
            FillSolidRect(canvas, area, fStyle == S::bsDropDownFolder ? clWindow : highColor);
        }
    } else {
        PaintAeroBox(canvas, area, asGlass, adTopBottom, highColor, -20, true);
        if (fSubFolderArrow != TSubFolderArrowType::atNone
            && fSubFolderArrow != TSubFolderArrowType::atDown2)
            PaintAeroSeparator(canvas, QRect(width() - ArrowZone, 0, 3, height()));
    }

    // Foreground.
    const TImageList *list = GetImageList();
    const int imageSize = list ? list->Width() : 16;
    const int smallButtonWidth = fBrowse ? fBrowse->SmallButtonWidth() : imageSize + 8;
    auto drawImage = [&](int x, int y, bool overlay) {
        if (list)
            DrawImageOverlay(
                canvas, x, y, *list, fImageIndex, overlay ? fOverlayIndex : -1, enabled);
    };
    auto drawCaption = [&](const QColor &color) {
        if (fCollapsed || fCaption.isEmpty())
            return;
        canvas.setPen(color);
        const int right
            = fSubFolderArrow != TSubFolderArrowType::atNone ? width() - ArrowZone : width();
        canvas.drawText(QRect(smallButtonWidth, 0, right - smallButtonWidth, height()),
                        Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                        fCaption);
    };
    const int centreY = (height() - imageSize) / 2;
    switch (fStyle) {
    case S::bsRoot:
        break;
    case S::bsBackButton:
        fillBrowseTriangle(
            canvas, (width() - 4) / 2, (height() - 8) / 2, 4, 8, TPointing::Left, text);
        break;
    case S::bsForwardButton:
        fillBrowseTriangle(
            canvas, (width() - 4) / 2, (height() - 8) / 2, 4, 8, TPointing::Right, text);
        break;
    case S::bsBrowseSpecial:
        if (fImageIndex < 1)
            fillBrowseTriangle(
                canvas, (width() - 8) / 2, (height() - 4) / 2, 8, 4, TPointing::Down, text);
        else
            drawImage((width() - imageSize) / 2, centreY, false);
        break;
    case S::bsEdit:
        if (fImageIndex > 0)
            drawImage(4, centreY, true);
        drawCaption(text);
        if (fSubFolderArrow != TSubFolderArrowType::atNone)
            fillBrowseTriangle(
                canvas, width() - 10, (height() - 8) / 2, 4, 8, TPointing::Right, text);
        break;
    case S::bsDriveSpecial:
        if (fSubFolderArrow != TSubFolderArrowType::atNone) {
            if (fImageIndex > 0)
                drawImage((width() - ArrowZone - imageSize) / 2, centreY, false);
            fillBrowseTriangle(canvas,
                               width() - 8 - 3,
                               (height() - 3) / 2,
                               6,
                               3,
                               TPointing::Down,
                               enabled ? text : QColor(0x80, 0x80, 0x80));
        } else if (fImageIndex > 0) {
            drawImage((width() - imageSize) / 2, centreY, false);
        }
        break;
    case S::bsSeparator:
        PaintAeroSeparator(canvas, QRect(width() / 2 - 1, 0, 3, height()));
        break;
    case S::bsFolder:
    case S::bsDropDownFolder:
    case S::bsDrive:
        drawImage(4, centreY, true);
        drawCaption(fExists ? text : browseColor(clGrayText));
        if (fSubFolderArrow == TSubFolderArrowType::atRight)
            fillBrowseTriangle(
                canvas, width() - 10, (height() - 8) / 2, 4, 8, TPointing::Right, text);
        else if (fSubFolderArrow != TSubFolderArrowType::atNone)
            fillBrowseTriangle(
                canvas, width() - 11, (height() - 3) / 2, 6, 3, TPointing::Down, text);
        break;
    }
}

void TZelvoBrowseButton::paintEvent(QPaintEvent *)
{
    // Painted into an image first: the glow separator reads back the pixels under it.
    const qreal ratio = devicePixelRatioF();
    QImage image(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter canvas(&image);
        Paint(canvas);
    }
    QPainter painter(this);
    painter.drawImage(0, 0, image);
}

void TZelvoBrowseButton::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (!fBrowse)
        return;
    if (fBrowse->BrowseKind() == TZelvoBrowseKind::bkPathBar)
        fBrowse->SetHighlighted(true);
    SetState(TZelvoBrowseButtonState::bsHot);
    // Along the breadcrumbs an open list follows the mouse, as a menu bar does.
    auto *bar = qobject_cast<TZelvoCustomBrowse *>(fBrowse.data());
    if (bar && fBrowse->BrowseKind() == TZelvoBrowseKind::bkPathBar && bar->PopupButton()
        && bar->PopupButton() != this && fSubFolderArrow != TSubFolderArrowType::atNone
        && fStyle == TZelvoBrowseButtonStyle::bsFolder) {
        const bool listOpen
            = (bar->ExistingDropDownWnd() && bar->ExistingDropDownWnd()->isVisible())
              || bar->SubFoldersPending();
        if (listOpen) {
            bar->CloseDropDown();
            bar->ShowSubFolders(this);
        }
    }
}

void TZelvoBrowseButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    SetState(fPopupDown ? TZelvoBrowseButtonState::bsPressed : TZelvoBrowseButtonState::bsNormal);
}

void TZelvoBrowseButton::mousePressEvent(QMouseEvent *event)
{
    SetState(TZelvoBrowseButtonState::bsPressed);
    using S = TZelvoBrowseButtonStyle;
    const QPoint pos = event->position().toPoint();
    auto *bar = qobject_cast<TZelvoCustomBrowse *>(fBrowse.data());
    const bool arrow = fSubFolderArrow != TSubFolderArrowType::atNone;
    if (event->button() == Qt::LeftButton && bar && arrow) {
        const bool zone = InArrowZone(pos);
        if (fStyle == S::bsFolder && zone)
            bar->ShowSubFolders(this);
        else if (fStyle == S::bsDrive && (zone || fSubFolderArrow == TSubFolderArrowType::atDown2))
            bar->ShowFavorites(this);
        else if (fStyle == S::bsDriveSpecial
                 && (zone || fSubFolderArrow == TSubFolderArrowType::atDown2))
            bar->ShowHistory(this);
    } else if (event->button() == Qt::RightButton && fOnContextMenu) {
        fOnContextMenu(this, event->globalPosition().toPoint());
    }
    event->accept();
}

void TZelvoBrowseButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    SetState(TZelvoBrowseButtonState::bsHot);
    const QPoint pos = event->position().toPoint();
    if (!rect().contains(pos))
        return;
    const bool arrow = fSubFolderArrow != TSubFolderArrowType::atNone;
    if (fStyle == TZelvoBrowseButtonStyle::bsFolder) {
        if (!(arrow && InArrowZone(pos)) && fBrowse)
            fBrowse->ButtonItemClick(this);
    } else if (!arrow || (!InArrowZone(pos) && fSubFolderArrow != TSubFolderArrowType::atDown2)) {
        Click();
    }
}

void TZelvoBrowseButton::contextMenuEvent(QContextMenuEvent *event)
{
    // A button with a menu of its own showed it on the press: the bar's menu stays closed.
    if (fOnContextMenu)
        event->accept();
    else
        event->ignore();
}

void TZelvoBrowseButton::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}
