#include "controls/tzelvostyle.h"

#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QStyleOption>
#include <QWidget>

#include <array>

namespace {

// The pictures of the common style, each read as a PNG. Null when one is missing (a
// Qt that renamed them): the base style then makes the icon as it would.
QIcon extensionIcon(const char *stem, bool vertical)
{
    QIcon icon;
    for (const int size : vertical ? std::array{5, 10, 20} : std::array{8, 16, 32}) {
        QImageReader reader(QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png")
                                .arg(QLatin1String(stem))
                                .arg(size),
                            "png");
        // A format named still lets the reader ask the plugins first, unless it may not guess.
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (image.isNull())
            return QIcon();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

QIcon TZelvoStyle::standardIcon(StandardPixmap pixmap,
                                const QStyleOption *option,
                                const QWidget *widget) const
{
    QIcon *icon = nullptr;
    const char *stem = nullptr;
    if (pixmap == SP_ToolBarHorizontalExtensionButton) {
        Qt::LayoutDirection direction = QGuiApplication::layoutDirection();
        if (option)
            direction = option->direction;
        else if (widget)
            direction = widget->layoutDirection();
        const bool rtl = direction == Qt::RightToLeft;
        icon = rtl ? &fExtensionHorizontalRtl : &fExtensionHorizontal;
        stem = rtl ? "toolbar-ext-h-rtl" : "toolbar-ext-h";
    } else if (pixmap == SP_ToolBarVerticalExtensionButton) {
        icon = &fExtensionVertical;
        stem = "toolbar-ext-v";
    }
    if (!icon)
        return QProxyStyle::standardIcon(pixmap, option, widget);
    if (icon->isNull())
        *icon = extensionIcon(stem, pixmap == SP_ToolBarVerticalExtensionButton);
    return icon->isNull() ? QProxyStyle::standardIcon(pixmap, option, widget) : *icon;
}
