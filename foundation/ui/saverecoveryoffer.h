#pragma once

class QString;
class QWidget;

// The question a recovery copy (foundation/saverecovery.h) puts to the user: which file's save
// did not finish and where the copy of its new content is, with three answers. Restore saves the
// copy's content in place of the file and deletes the copy; Keep both (also Enter, Esc and the
// close box, as it loses nothing) leaves both, to be offered again; Discard deletes the copy. A
// copy that the file already matches is deleted without a question. A failure is told in the
// program's message dialog. Main thread only.

// Offers the copy an unfinished save of fileName left, when there is one. True when the file
// now holds the copy's content: a caller that shows the file reads it again.
bool OfferSaveRecovery(const QString &fileName, QWidget *parent);
// Offers, one after the other, the copies recorded in the program's recovery folder: at start.
void OfferRecordedSaveRecoveries(QWidget *parent);
