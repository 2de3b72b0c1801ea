#pragma once

// Start-up and shut-down of the disk source, for the program's module table (right after the file
// model core, before the shell and storage sources): start-up registers the disk folder class
// (the first folder class the registry asks) and the disk item class with the folder registry and
// lets the file model make disk items from paths; shut-down takes both back and forgets the
// desktop folder.
void InitializeDiskFiles();
void FinalizeDiskFiles();
