#pragma once

#include "operations/tzelvooperation.h"

// The base of the operations that work on items of any folder: the file-system copy and move and
// the item, exchange and storage operations. It adds nothing to the operation base; it groups them.
class TZelvoItemOperation : public TZelvoOperation
{
public:
    explicit TZelvoItemOperation(TZelvoBaseProcess *process)
        : TZelvoOperation(process)
    {}
};
