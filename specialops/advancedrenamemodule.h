#pragma once

class TZelvoOperationClass;

// The batch rename's part of the special operations module: the file metadata cache lives from
// Register to Unregister. The class is not registered with the operation handler; the program
// hands AdvancedRenameOperationClass to the main commands instead. Main thread.
void RegisterAdvancedRename();
void UnregisterAdvancedRename();
const TZelvoOperationClass &AdvancedRenameOperationClass();
