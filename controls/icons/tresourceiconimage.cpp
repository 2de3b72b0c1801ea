#include "controls/icons/tresourceiconimage.h"

#include "controls/icons/icontools.h"

#include <algorithm>

namespace {

TIconResInfo resourceIconImageInfo(TIconResInfo info, const QByteArray &iconData)
{
    info.Width = TResourceIconImage::SizeFromData(iconData);
    info.Height = info.Width;
    return info;
}

} // namespace

TResourceIconImage::TResourceIconImage(const TIconResInfo &groupEntry, const QByteArray &iconData)
    : TIconImage(resourceIconImageInfo(groupEntry, iconData), iconData)
{}

TResourceIconImage::TResourceIconImage(const TIconResInfo &info,
                                       const QByteArray &iconData,
                                       CopyTag)
    : TIconImage(info, iconData)
{}

std::unique_ptr<TIconImage> TResourceIconImage::CreateCopy() const
{
    return std::unique_ptr<TIconImage>(new TResourceIconImage(fInfo, fIconData, CopyTag{}));
}

quint8 TResourceIconImage::SizeFromData(const QByteArray &iconData)
{
    quint32 width = 0, height = 0;
    // A PNG image declares its size in its header; read as a bitmap header it would give a size
    // that matches no icon size at all.
    if (IconTools::PngSize(iconData, width, height))
        return quint8(std::min(width, height));
    if (!IconTools::ReadDWord(iconData, 4, width) || !IconTools::ReadDWord(iconData, 8, height))
        return 0;
    return quint8(std::min<qint32>(qint32(width), qint32(height) / 2));
}
