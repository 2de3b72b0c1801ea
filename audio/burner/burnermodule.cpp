/*
 * Passes the program's end on to the one burner service.
 */
#include "audio/burner/burnermodule.h"

#include "audio/burner/burnerservice.h"

void FinalizeBurner()
{
    TBurnerService::Finish();
}
