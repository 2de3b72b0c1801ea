#pragma once

#include "controls/aeropanelpaint.h"

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;
class TImageList;

// The painted button's picture, apart from the widget so that tests and other controls can draw
// it into an image directly.

enum TAeroButtonState : quint8 { bsNormal, bsHot, bsPressed, bsDisabled };
// bsCheveron keeps its historical spelling.
enum TAeroButtonStyle : quint8 { bsButton, bsSeparator, bsCheveron };

// Everything the button's picture depends on besides its state, with the values of a new button.
struct TAeroButtonLook
{
    TAeroStyle aeroStyle = asGlass;
    TAeroDirection aeroDirection = adTopBottom;
    TColor color = clBtnFace;
    // clWindowText is shown in the colour that contrasts with the background.
    TColor fontColor = clWindowText;
    QFont font;
    QString caption;
    // Not owned; without a list the icon is drawn instead.
    const TImageList *images = nullptr;
    int imageIndex = 0;
    QImage icon;
    TAeroButtonStyle style = bsButton;
    // The right 16 pixels are a zone of their own with a small right-pointing triangle.
    bool hasSubFolderArrow = false;
    bool hasDropDownMenu = false;
    // An outline in the normal state too, on the edges of drawEdgesType.
    bool drawEdges = false;
    TDrawEdges drawEdgesType = TDrawEdges::All();
    TDrawEdge cheveronDirection = deLeft;
    // A plain fill in the normal state.
    bool flat = false;
    // Disabled: a grey background with the font colour instead of silver text.
    bool disabledGray = false;
    bool textShadow = false;
    int lumaOffsetPressed = -50;
    int lumaOffsetHot = -25;
};

// The part of an enclosing panel's picture a UseParent button shows in its normal state.
struct TAeroButtonParent
{
    const QImage *picture = nullptr;
    // The button's top-left corner in the panel's coordinates.
    QPoint offset;
};

// Called between background and content with a painter on the picture; answering false leaves
// the content out.
using TBeforeDrawContent = std::function<bool(QPainter &canvas)>;

// The state a button is drawn in: disabled while not enabled, pressed while enabled and down,
// normal instead of a disabled state left from before, else the state as it is.
TAeroButtonState AeroButtonDrawState(TAeroButtonState state, bool enabled, bool down);

// Draws the button's picture at the size (the image is reallocated when its size differs).
void DrawAeroButton(QImage &picture,
                    const QSize &size,
                    const TAeroButtonLook &look,
                    TAeroButtonState state,
                    const TAeroButtonParent &parent = {},
                    const TBeforeDrawContent &beforeContent = {});

// Draws the list's image (or else the icon) at x (-1 = 4) and y (-1 = centred); in the disabled
// state blended half with the highlight colour, as the platform's image lists show it.
void DrawAeroButtonImage(QPainter &canvas,
                         const QSize &size,
                         const TAeroButtonLook &look,
                         TAeroButtonState state,
                         int x,
                         int y);

// The advance of the text in the font, as QFontMetrics gives it, measured once per font and text
// (buttons ask for their size on every resize of their panel). Main thread only.
int AeroTextWidth(const QFont &font, const QString &text);

// The size caption, image and margins need, (-1, -1) when nothing applies: with a caption,
// text width + 10 (+ image width + 4 with a list, + 16 with an arrow zone or a menu) by text
// height + 6; without a caption but with a list, the image plus 4 each way.
QSize AeroButtonDesiredSize(const TAeroButtonLook &look);

// The size AutoSize gives: text width + image width + 14 with a list, else text width + 10,
// plus 16 with an arrow zone or a menu, by text height + 6.
QSize AeroButtonAutoSize(const TAeroButtonLook &look);

// Where a drop-down menu opens for a button at buttonOnScreen on the monitor: below the button,
// or, when the button's lower edge is lower than three quarters of the monitor's height, above
// it. above says which; the point is then the button's upper left corner, which the menu's lower
// edge meets.
struct TDropDownPlacement
{
    QPoint point;
    bool above = false;
};
TDropDownPlacement DropDownMenuPlacement(const QRect &buttonOnScreen, const QRect &monitor);
