#pragma once

// Gives the application the program's icon, so that every window (the main window first) shows
// it. The pictures are compiled in at the sizes a desktop asks for.
void SetProgramIcon();

// Decodes the icon's pictures on a thread of their own while the program sets itself up;
// SetProgramIcon then joins it and takes them. Start once the application object exists.
// FinishProgramIconWarmUp joins the thread (also when SetProgramIcon is never reached).
void StartProgramIconWarmUp();
void FinishProgramIconWarmUp();
