#pragma once

#include "controls/icons/ticonimage.h"

// An image read from an icon resource of a 32-bit library. Its size comes from its own data, not
// from the group entry: the smaller of the bitmap's width and half its height (the height counts
// the mask too), or the width a PNG image declares; kept as one byte in Width and Height.
class TResourceIconImage : public TIconImage
{
public:
    TResourceIconImage(const TIconResInfo &groupEntry, const QByteArray &iconData);

    std::unique_ptr<TIconImage> CreateCopy() const override;

    // The size byte that image data gives (see above); 0 when the data is too short to say.
    static quint8 SizeFromData(const QByteArray &iconData);

private:
    struct CopyTag
    {
    };
    TResourceIconImage(const TIconResInfo &info, const QByteArray &iconData, CopyTag);
};
