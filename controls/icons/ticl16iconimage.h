#pragma once

#include "controls/icons/ticonimage.h"

// An image read from a 16-bit icon library: its size is the width its group entry gives.
class TICL16IconImage : public TIconImage
{
public:
    using TIconImage::TIconImage;

    std::unique_ptr<TIconImage> CreateCopy() const override
    {
        return std::make_unique<TICL16IconImage>(fInfo, fIconData);
    }
};
