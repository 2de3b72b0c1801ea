#include "specialops/specialopsmodule.h"

#include "specialops/fastcopy/tzelvofastcopyoperation.h"
#include "specialops/tzelvochmodoperation.h"
#include "specialops/tzelvocreatesfxoperation.h"
#include "specialops/tzelvosplitoperation.h"

void RegisterSpecialOperations()
{
    RegisterFastCopyOperation();
    RegisterSplitOperations();
    RegisterCHModAndFileListOperations();
    RegisterSFXOperation();
}

// The handler keeps its classes until it is freed at the program's end.
void UnregisterSpecialOperations() {}
