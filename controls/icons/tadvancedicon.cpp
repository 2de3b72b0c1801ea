/*
 * Fills one icon with copies of another's images, sharing none.
 */
#include "controls/icons/tadvancedicon.h"

#include "controls/icons/ticonimage.h"

TAdvancedIcon::TAdvancedIcon() = default;
TAdvancedIcon::~TAdvancedIcon() = default;

void TAdvancedIcon::Assign(const TAdvancedIcon &source)
{
    // Clearing first would destroy the very images to be copied.
    if (&source == this)
        return;
    fImages.Clear();
    for (int i = 0; i < source.Images().Count(); ++i)
        fImages.Add(source.Images().Items(i)->CreateCopy());
}
