#pragma once

// The virtual libraries' module: the item and folder classes, the tool, the folder icons, the
// "Virtual" command, the favourites' libraries root. The operations register with the other
// operation classes (RegisterVirtualOperations). Main thread, at start and end.
void RegisterVirtualFolders();
void UnregisterVirtualFolders();
