/*
 * Keeps images in the order they were added; null pointers are dropped, so Items never hands one
 * out.
 */
#include "controls/icons/ticonimagelist.h"

#include "controls/icons/ticonimage.h"

TIconImageList::TIconImageList() = default;
TIconImageList::~TIconImageList() = default;

void TIconImageList::Add(std::unique_ptr<TIconImage> image)
{
    if (image)
        fItems.push_back(std::move(image));
}

void TIconImageList::Clear()
{
    fItems.clear();
}
