#include "specialops/specialopsmodule.h"

#include "specialops/fastcopy/tzelvofastcopyoperation.h"
#include "specialops/sync/tzelvosyncoperation2.h"
#include "specialops/tzelvochmodoperation.h"
#include "specialops/tzelvocreatesfxoperation.h"
#include "specialops/tzelvosplitoperation.h"

void RegisterSpecialOperations()
{
    RegisterFastCopyOperation();
    RegisterSplitOperations();
    RegisterCHModAndFileListOperations();
    RegisterSyncOperation();
    RegisterSFXOperation();
}

// The handler keeps its classes until it is freed at the program's end.
void UnregisterSpecialOperations() {}
