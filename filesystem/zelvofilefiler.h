#pragma once

class TTreeFilerNode;
class TZelvoFile;

// Rebuilding a file item from the settings node its WriteToFiler wrote.

// The item stored in node; the caller owns it; null for an empty or unknown class name.
// - "TZelvoDiskFile" nodes are restored from "Path" and "Browsable" (default browsableDefault)
//   through the disk source, checked when the path exists and unchecked (touching no disk)
//   otherwise, so a disk item comes back quickly even when its volume is gone.
// - Otherwise the registered file class named by "ClassName" is made and reads the node; its
//   answer does not matter and an exception passes to the caller.
// - A class whose restoring may be slow is, with allowThread, restored from a copy of the node on a
//   thread of its own that is waited for at most 1000 ms: null when it takes longer (the thread
//   then frees what it makes). The main thread serves the call queue while it waits.
TZelvoFile *CreateFileFromFiler(TTreeFilerNode &node, bool browsableDefault, bool allowThread);

// The registry's class of the node's "ClassName" made and read; null for an empty or unknown
// name, or when reading answers false or raises EZelvoFileException (the item is then freed).
TZelvoFile *RestoreFileFromNode(TTreeFilerNode &node);
