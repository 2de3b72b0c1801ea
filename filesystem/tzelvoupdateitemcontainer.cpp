/*
 * A fallback for receivers: a subclass that does not override UpdateItem raises an error on the
 * first report it gets.
 */
#include "filesystem/tzelvoupdateitemcontainer.h"

void TZelvoUpdateItemContainer::UpdateItem(TZelvoFile *item,
                                           TZelvoUpdateType updateType,
                                           TZelvoHighLight highLight,
                                           qint32 progress)
{
    RaiseAbstractError("TZelvoUpdateItemContainer.UpdateItem");
}
