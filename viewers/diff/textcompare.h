#pragma once

class QWidget;
class TTextDiffForm;
class TZelvoFile;

// The two ways into the text compare window. Both open file1 on the left and file2 on the right
// and compare them; a file that cannot be read leaves its side empty.

// Not modal: the window shows beside owner (the main window) and lives until the user closes it.
TTextDiffForm *OpenTextCompare(QWidget *owner, const TZelvoFile *file1, const TZelvoFile *file2);

// Read-only and modal: nothing can be edited or saved, closing asks nothing; returns when the
// window has closed.
void ShowTextCompareReadOnly(QWidget *owner, const TZelvoFile *file1, const TZelvoFile *file2);
