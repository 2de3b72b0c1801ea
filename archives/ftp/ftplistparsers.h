#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>

// What one line of a folder listing describes.
// ditSymbolicLink: a link whose target's kind is not known (until it is opened).
enum TFTPItemType {
    ditFile,
    ditDirectory,
    ditSymbolicLink,
    ditSymbolicLinkDir,
    ditBlockDevice,
    ditCharDevice,
    ditSymbolicLinkFile
};

// One entry of a parsed listing. The name is kept as the server's bytes: the connection's text
// encoding shows it, and the bytes name it again in later commands.
struct TFTPListItem
{
    QByteArray RawName;
    QString FileName; // RawName shown in the connection's encoding
    TFTPItemType ItemType = ditFile;
    qint64 Size = 0;
    QDateTime ModifiedDate; // invalid when the line carries none
    QByteArray PermissionDisplay;
    QByteArray LinkTarget; // a link's target as listed, bytes
};

// Parsers of the listing formats servers send. Each answers false for a line it does not read
// (a "total" line, a banner, another format).
namespace FTPList {

// "drwxr-xr-x 2 owner group 4096 Mar 10 12:34 name" (and "-> target" for links; devices carry
// "major, minor" in place of a size). A date without a year is the latest such date not more
// than a day ahead of now (local time of the server, kept as local time).
bool ParseUnixLine(const QByteArray &line, const QDateTime &now, TFTPListItem &item);
// "03-10-24  01:34PM       <DIR>          name" and "03-10-2024  13:34  1234 name".
bool ParseDosLine(const QByteArray &line, TFTPListItem &item);
// "type=file;size=10;modify=20240310123456; name" (times in UTC); "cdir" and "pdir" entries are
// answered false, as are lines without a name.
bool ParseMlsdLine(const QByteArray &line, TFTPListItem &item);

// A whole LIST reply: each line by the first parser that reads it; unreadable lines are
// skipped. "." and ".." are never listed.
QList<TFTPListItem> ParseList(const QByteArray &reply, const QDateTime &now);
QList<TFTPListItem> ParseMlsd(const QByteArray &reply);

// Links whose target is an entry of the same listing (directly or through its other links) take
// its kind: ditSymbolicLinkDir or ditSymbolicLinkFile. The target may be a bare name, "./name" or
// the full path in folder, the listed folder's path on the server; other links stay
// ditSymbolicLink.
void ResolveLinks(QList<TFTPListItem> &items, const QByteArray &folder);

} // namespace FTPList
