#pragma once

// Gives the application the program's icon, so that every window (the main window first) shows
// it. The pictures are compiled in at the sizes a desktop asks for.
void SetProgramIcon();
