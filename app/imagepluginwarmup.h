#pragma once

// The panels' file-type pictures come from the icon theme through a reader that asks every image
// plugin whether it reads the picture's format: all of them are loaded then, with their
// libraries. Start to load them on a thread of their own; Finish joins the thread (before the
// application object goes).
void StartImagePluginWarmUp();
void FinishImagePluginWarmUp();
