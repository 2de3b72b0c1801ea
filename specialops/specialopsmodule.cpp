#include "specialops/specialopsmodule.h"

void RegisterSpecialOperations() {}

void UnregisterSpecialOperations() {}
