#pragma once

#include "tools/tzelvobarmanager.h"

#include <QToolBar>
#include <QToolButton>

#include <functional>

class QMimeData;
class TZelvoBar;
class TZelvoBarItem;

// What a drag carries while the bars are customised: a link of a bar ("<bar name>\n<index>"),
// or a command from the customisation dialog's lists (the item name).
inline constexpr char kBarLinkMimeType[] = "application/x-zelvo-bar-link";
inline constexpr char kBarItemMimeType[] = "application/x-zelvo-bar-item";

// The window of a docked or floating bar: paints the bar's colours, sizes large buttons for a
// stretched bar, and takes dropped files (handed to the toolbar manager, see TZelvoToolbar).
class TZelvoBarControl : public QToolBar
{
    Q_OBJECT

public:
    TZelvoBarControl(TZelvoBar *bar, QWidget *parent);

    TZelvoBar *Bar() const { return fBar; }
    // The width of each large button of a stretched bar: what the other links leave of the bar,
    // less 30 pixels, shared evenly (integer division). 0 when nothing is left or no button.
    static int StretchWidth(int barLength, int otherLinksWidth, int largeButtonCount);
    // The bar's length along its dock: width at top or bottom, height at left or right.
    int BarLength() const;
    // Sets the large buttons' widths again (after a resize, a change of options or links).
    void UpdateStretch();

    // The link under a point of the bar (edges included), or -1.
    int LinkAt(const QPoint &point) const;
    // Where a link dropped at point goes: before the link under it, or after it past its
    // middle; the end where there is none.
    int InsertIndexAt(const QPoint &point) const;

    // The handler of dropped files: the bar, the point and the drop. Installed by the toolbar
    // manager; without one the bar takes no drops.
    using DropHandler = std::function<bool(TZelvoBar *bar,
                                           const QPoint &point,
                                           const QMimeData *data,
                                           Qt::KeyboardModifiers modifiers)>;
    static void SetDropHandler(DropHandler handler);

    // Shown, the bar first builds the buttons it put off while hidden.
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // A drag of a link or a command while customising.
    bool customDrag(const QMimeData *data) const;

    TZelvoBar *fBar;
    int fStretchLength = -1;
};

// Draws one large button, command and user buttons alike, on a bar. Made without a parent, it
// stays hidden until the bar places it.
class TZelvoButtonControl : public QToolButton
{
    Q_OBJECT

public:
    TZelvoButtonControl(TZelvoBarItem *item,
                        TZelvoBar *bar,
                        TZelvoPaintStyle linkStyle,
                        QWidget *parent);

    TZelvoBarItem *Item() const { return fItem; }
    TZelvoBar *Bar() const { return fBar; }
    // The options of the bar (main-menu bar: small icons); empty without a bar.
    TZelvoBarOptions BarOptions() const;
    // Takes picture, size and caption from the item and the bar's options.
    void UpdateLook();
    // The width a stretched bar gave the button; 0 for the bar's own choice.
    void SetStretchWidth(int width);

protected:
    // While the bars are customised a press selects the link, a drag moves it, and nothing runs.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void syncAction();
    bool customizing() const;
    int linkIndex() const;
    void startLinkDrag();
    QPoint fPressPoint;
    bool fPressed = false;

    TZelvoBarItem *fItem;
    TZelvoBar *fBar;
    TZelvoPaintStyle fLinkStyle;
};
