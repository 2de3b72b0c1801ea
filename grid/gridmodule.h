#pragma once

// The grid module: every grid gets its accessible view.
void InitializeGridModule();
void FinalizeGridModule();
