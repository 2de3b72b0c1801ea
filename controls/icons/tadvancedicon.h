#pragma once

#include "controls/icons/ticonimagelist.h"

// One icon with all of its images (sizes and colour depths), which it owns.
class TAdvancedIcon
{
public:
    TAdvancedIcon();
    virtual ~TAdvancedIcon();

    TAdvancedIcon(const TAdvancedIcon &) = delete;
    TAdvancedIcon &operator=(const TAdvancedIcon &) = delete;

    // Replaces the images with copies of the source's images.
    virtual void Assign(const TAdvancedIcon &source);

    TIconImageList &Images() { return fImages; }
    const TIconImageList &Images() const { return fImages; }

private:
    TIconImageList fImages;
};
