#pragma once

// Start-up and shut-down of the file model core, for the program's module table: start-up builds
// the date and time display format, makes the folder registry (sources register their classes
// in their own modules, after this one) and reads the folder sizes of earlier runs
// ("FolderSizes.dat" in the settings folder); shut-down frees the registry, the folder icons set
// by the user, the change hub and the extension cache, saves the folder sizes when they changed
// and frees them, in this order.
void InitializeFileModel();
void FinalizeFileModel();
