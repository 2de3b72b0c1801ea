#pragma once

// The panels' first file-type pictures come from the icon theme through a reader that asks every
// image plugin whether it reads the picture's format: all of them are loaded then, with their
// libraries, in the middle of building the panels. Start once the application object exists, to
// load them on a thread of their own while the program sets itself up; Finish joins the thread
// (before the application object goes).
void StartImagePluginWarmUp();
void FinishImagePluginWarmUp();
