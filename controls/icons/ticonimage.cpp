/*
 * Decodes stored icon bytes into an image on demand and builds the icon object from that image,
 * keeping both results for later calls.
 */
#include "controls/icons/ticonimage.h"

#include "controls/icons/icontools.h"
#include "controls/icons/thiresicon.h"

TIconImage::TIconImage(const TIconResInfo &info, const QByteArray &iconData)
    : fInfo(info)
    , fIconData(iconData)
{}

TIconImage::~TIconImage() = default;

QImage TIconImage::GetHandle()
{
    // A flag rather than a null check, so that data that does not decode is tried only once.
    if (!fHandleMade) {
        fHandle = MakeHandle();
        fHandleMade = true;
    }
    return fHandle;
}

THiResIcon *TIconImage::GetIcon()
{
    if (!fIcon)
        fIcon = std::make_unique<THiResIcon>(GetHandle());
    return fIcon.get();
}

std::unique_ptr<TIconImage> TIconImage::CreateCopy() const
{
    return std::make_unique<TIconImage>(fInfo, fIconData);
}

QImage TIconImage::MakeHandle() const
{
    return IconTools::DecodeIconImage(fIconData, fInfo.Width, fInfo.Height);
}
