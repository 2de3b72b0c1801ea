#pragma once

// The grid module: every grid gets its accessible view; the data grids share their pictures.
void InitializeGridModule();
void FinalizeGridModule();
