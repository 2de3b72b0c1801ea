#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// "Operations.log" in the settings folder: every process appends one block when it ends: the date
// and time ("dd-MMM-yyyy hh:mm", the locale's month abbreviation), its log lines, an empty line.
// Lines end with CR LF; the text is UTF-8. The file names the user's files: it is created 0600,
// never written through a link, and not written at all in another user's settings folder.
//
// Blocks never interleave: appends are serialised inside the program by a lock, and between
// programs (two copies of Zelvo on one settings folder) by an exclusive flock on the file; each
// block goes to the end of the file in one write.

QString OperationsLogFileName();
// The date line of a block.
QString OperationsLogDateLine(const QDateTime &when);
// Appends the block; false when the file could not be written (the caller ignores it).
bool AppendOperationsLogBlock(const QString &fileName,
                              const QStringList &lines,
                              const QDateTime &when = QDateTime::currentDateTime());
