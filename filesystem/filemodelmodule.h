#pragma once

// Start-up and shut-down of the file model core, for the program's module table: start-up builds
// the date and time display format and makes the folder registry (sources register their classes
// in their own modules, after this one); shut-down frees the registry, the folder icons set by the
// user, the change hub, the extension cache and the folder-size cache, in this order.
void InitializeFileModel();
void FinalizeFileModel();
