#pragma once

#include "filesystem/zelvofiletypes.h"

class TZelvoFile;

// A receiver of change reports without a window (the search store, the favourites settings).
// Registered with the change hub's RegisterUpdateItemContainer; gets every report on the main
// thread. The item stays the hub's and is valid only during the call.
class TZelvoUpdateItemContainer
{
public:
    virtual ~TZelvoUpdateItemContainer() = default;

    // The base raises "TZelvoUpdateItemContainer.UpdateItem not implemented".
    virtual void UpdateItem(TZelvoFile *item,
                            TZelvoUpdateType updateType,
                            TZelvoHighLight highLight,
                            qint32 progress);
};
