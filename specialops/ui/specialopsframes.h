#pragma once

// Gives the special operations their options frames; the program calls the first at start-up,
// after the operation classes registered, and the second when it ends. Main thread.
void RegisterSpecialOperationFrames();
void UnregisterSpecialOperationFrames();
