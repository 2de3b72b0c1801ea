#pragma once

#include <QIcon>
#include <QProxyStyle>

// The program's style: the platform's own, but with the tool bars' extension arrows read as the
// PNG pictures they are. The common style names those pictures by file and lets the image reader
// guess their format, which asks every image plugin about the file and so loads all of them
// (some twenty libraries) when the first tool bar or menu bar is made, in the middle of the start.
class TZelvoStyle : public QProxyStyle
{
public:
    TZelvoStyle() = default;

    QIcon standardIcon(StandardPixmap pixmap,
                       const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;

private:
    // main thread only; null until first asked for
    mutable QIcon fExtensionHorizontal;
    mutable QIcon fExtensionHorizontalRtl;
    mutable QIcon fExtensionVertical;
};
