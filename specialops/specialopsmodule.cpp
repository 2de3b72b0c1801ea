#include "specialops/specialopsmodule.h"

#include "specialops/fastcopy/tzelvofastcopyoperation.h"

void RegisterSpecialOperations()
{
    RegisterFastCopyOperation();
}

// The handler keeps its classes until it is freed at the program's end.
void UnregisterSpecialOperations() {}
