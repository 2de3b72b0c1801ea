#pragma once

// Registers the special operation classes with the operation handler, after the file copy and
// move registered, and takes them back when the program ends. Main thread.
void RegisterSpecialOperations();
void UnregisterSpecialOperations();
