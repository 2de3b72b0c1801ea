#include "specialops/ui/specialopsframes.h"

void RegisterSpecialOperationFrames() {}

void UnregisterSpecialOperationFrames() {}
