#include "mainwindow/tzelvoclientpanel.h"

#include "foundation/dpiscaling.h"

#include <cfenv>
#include <cmath>

int RoundHalfEven(double value)
{
    // nearbyint rounds in the current mode; the default mode is to nearest, ties to even.
    const int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    std::fesetround(previous);
    return int(rounded);
}

TClientPanelLayout
ClientPanelLayout(const QSize &clientSize, int splitterWidth, double relativePosition)
{
    const int border = ScaleForDpi(4);
    const int available = clientSize.width() - splitterWidth - ScaleForDpi(8);
    const int height = clientSize.height() - ScaleForDpi(8);
    const int leftWidth = RoundHalfEven(available * relativePosition);
    const int rightWidth = RoundHalfEven(available * (1.0 - relativePosition));

    TClientPanelLayout layout;
    layout.Line = QRect(0, 0, clientSize.width(), 1);
    // The panels' top is 4 at every density: the line above them stays one pixel.
    layout.LeftPanel = QRect(border, 4, leftWidth, height);
    layout.RightPanel = QRect(leftWidth + splitterWidth + border, 4, rightWidth, height);
    layout.Splitter = QRect(border + leftWidth, border, splitterWidth, height);
    return layout;
}

TZelvoClientPanel::TZelvoClientPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ClientPanel"));
    setAutoFillBackground(true);
}

void TZelvoClientPanel::Realign()
{
    if (OnAlign)
        OnAlign();
}

void TZelvoClientPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Realign();
}
