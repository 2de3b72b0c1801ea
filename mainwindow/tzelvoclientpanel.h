#pragma once

#include <QRect>
#include <QWidget>

#include <functional>

// Where the children of the window's client area go: the shown pair of panels with the splitter
// between them and the one-pixel line on top.
struct TClientPanelLayout
{
    QRect LeftPanel;
    QRect Splitter;
    QRect RightPanel;
    QRect Line;
};

// The layout for a client area of clientSize, a splitter splitterWidth wide and the left panel's
// share relativePosition of the width the panels have (the client width less the splitter and an
// 8-pixel border, scaled). Widths are rounded to the nearest whole pixel, a half to the even one,
// so that both panels and the splitter always fill the room exactly once.
TClientPanelLayout
ClientPanelLayout(const QSize &clientSize, int splitterWidth, double relativePosition);

// Rounds to the nearest whole number, a half to the even neighbour (3.5 -> 4, 2.5 -> 2).
int RoundHalfEven(double value);

// The window's client area: parent of the panels of every set, the splitter and the top line. It
// places nothing itself; every resize asks the owner to lay its children out (OnAlign).
class TZelvoClientPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TZelvoClientPanel(QWidget *parent = nullptr);

    std::function<void()> OnAlign;

    // Lays the children out now (a splitter move, a new set).
    void Realign();

protected:
    void resizeEvent(QResizeEvent *event) override;
};
