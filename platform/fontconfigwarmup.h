#pragma once

// Reading the system's font configuration (fontconfig parses its XML files and caches) takes a
// good part of a start, and the first text drawn waits for it. Starting it on a thread of its
// own as the very first thing lets it run while the program sets itself up. Start once at the top
// of main(); Finish (or the end of the process) joins the thread.
namespace Platform {

void StartFontConfigWarmUp();
void FinishFontConfigWarmUp();

} // namespace Platform
