#pragma once

#include "controls/icons/ticlreader.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <vector>

// Reads a 16-bit (new-executable) icon library, the classic ".icl" file. Every fault of the file
// ends the read with false and one of the texts "Not a valid ICL File", "Invalid Windows 16
// Offset", "Invalid Windows 16 Header", "No Resources in file", "Names Table not found",
// "ResourceTable has an Error" or "Icon Resource Not Found"; nothing is read outside the file.
class T16BitReader : public TICLReader
{
public:
    // One resource record of the resource table.
    struct TNameRec
    {
        quint16 rnOffset = 0; // in alignment units from the start of the file
        quint16 rnLength = 0; // in alignment units
        quint16 rnFlags = 0;
        quint16 rnID = 0; // the high bit marks an integer id
        quint16 rnHandle = 0;
        quint16 rnUsage = 0;
    };

    explicit T16BitReader(const QString &fileName);

    bool Execute() override;

private:
    void read(QByteArrayView file);
    void readHeader(QByteArrayView file);
    // Reads the type records and answers the offset just after them.
    qint64 readResourceTable(QByteArrayView file);
    QStringList readNames(QByteArrayView file, qint64 offset) const;
    QByteArrayView
    resourceData(QByteArrayView file, const TNameRec &record, const char *error) const;

    quint16 fAlignShift = 0;
    quint16 fWin16Offset = 0;
    quint32 fResourceTableStart = 0;
    quint32 fNamestableStart = 0;
    quint16 fIconCount = 0;
    quint16 fGroupIconCount = 0;
    QString fICLName;
    std::vector<TNameRec> fIconsRes;
    std::vector<TNameRec> fGroupIconsRes;
};
