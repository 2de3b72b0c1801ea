/*
 * Sets up accessibility, then pictures, and takes them down in reverse order.
 */
#include "grid/gridmodule.h"

#include "grid/gridpictures.h"
#include "grid/tgridaccessible.h"

void InitializeGridModule()
{
    InstallGridAccessibility();
    LoadGridPictures();
}

void FinalizeGridModule()
{
    FreeGridPictures();
    RemoveGridAccessibility();
}
