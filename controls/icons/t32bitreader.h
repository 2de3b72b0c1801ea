#pragma once

#include "controls/icons/ticlreader.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <vector>

// Reads a 32-bit (portable-executable) icon library, such as a resource-only library, through a
// reader of the file's resource directory of its own: the file is never loaded as a program. A
// file whose layout is broken answers false; an icon group that names an icon image the file
// lacks raises EIconLibraryError to the caller (as loading the resource would have).
class T32BitReader : public TICLReader
{
public:
    explicit T32BitReader(const QString &fileName);

    bool Execute() override;

private:
    struct Section
    {
        quint32 virtualAddress = 0;
        quint32 virtualSize = 0;
        quint32 rawSize = 0;
        quint32 rawOffset = 0;
    };
    struct DirectoryEntry
    {
        bool named = false;
        quint32 id = 0;
        QString name;
        bool subdirectory = false;
        quint32 target = 0; // offset from the start of the resource directory
    };

    void read(QByteArrayView file);
    // The part of the file behind a relative virtual address; false when it lies outside.
    bool slice(quint32 rva, quint32 size, QByteArrayView &part) const;
    std::vector<DirectoryEntry> directory(quint32 offset) const;
    // The data of the first language of a resource entry at the second level; false when broken.
    bool firstLanguageData(const DirectoryEntry &entry, QByteArrayView &data) const;

    // Instance: the file's bytes while it is read.
    QByteArrayView fFile;
    std::vector<Section> fSections;
    QByteArrayView fResources;
};
