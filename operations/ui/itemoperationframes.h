#pragma once

// Gives the item and storage operations their options frames: the attributes frame, the link
// frame and the compression frame of a new archive (itemoperations::SetItemOperationFrames). The
// program calls the first at start-up, after the operation classes registered, and the second
// when it ends. Main thread.
void RegisterItemOperationFrames();
void UnregisterItemOperationFrames();
