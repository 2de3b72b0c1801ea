#pragma once

#include <QDateTime>
#include <QtGlobal>

// The counted sizes of one folder (or, when summed, of a folder's whole tree).
class TZelvoFolderSizeItem
{
public:
    qint64 Size = 0;
    qint32 FileCount = 0;
    qint32 FolderCount = 0;
    qint32 Status = 0; // 1 valid, 0 invalidated
    QDateTime FileDate;
};
