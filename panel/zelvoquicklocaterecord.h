#pragma once

#include <functional>

class TZelvoFile;

// Where the file list records a folder the user worked in (opened a file from it, pasted or
// deleted in it). The quick-locate index fills the recorder when its module starts; until then,
// and with no folder, recording does nothing. Main thread only.
using TQuickLocateRecorder = std::function<void(const TZelvoFile &folderItem)>;

void SetQuickLocateRecorder(TQuickLocateRecorder recorder);
void RecordQuickLocate(const TZelvoFile *folderItem);
