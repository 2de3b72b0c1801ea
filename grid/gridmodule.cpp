#include "grid/gridmodule.h"

#include "grid/tgridaccessible.h"

void InitializeGridModule()
{
    InstallGridAccessibility();
}

void FinalizeGridModule()
{
    RemoveGridAccessibility();
}
