#pragma once

// Fills the batch rename's frame hooks (specialops/tzelvoadvancedrenameoperation.h) with the
// options frame of this library; Unregister empties them. Main thread, at module registration.
void RegisterAdvancedRenameFrame();
void UnregisterAdvancedRenameFrame();
