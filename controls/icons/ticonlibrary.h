#pragma once

#include "controls/icons/ticonlist.h"

#include <QString>

// Icons read from an icon library file: a Windows executable-format file that holds nothing but
// icon resources, either a 16-bit (NE) ".icl" library or a 32-bit (PE) resource library. Reading
// only. The icons are kept by name (any letter case), each with all of its images.
class TIconLibrary
{
public:
    enum TIconLibraryKind { ilkNone, ilk16Bit, ilk32Bit };

    TIconLibrary();
    virtual ~TIconLibrary();

    TIconLibrary(const TIconLibrary &) = delete;
    TIconLibrary &operator=(const TIconLibrary &) = delete;

    // Reads the file. On success its icons replace the held ones and Filename is the file; a file
    // that is neither kind of library, or that cannot be read, changes nothing (false). Raises
    // EIconLibraryError when the file cannot be opened, or when a 32-bit library names an icon
    // image it lacks; the library then stays as it was too.
    bool LoadFromFile(const QString &fileName);

    // The kind of library by the signatures: "MZ" at 0, then "NE" or "PE" at the offset held in
    // the 16 bits at 60. Raises EIconLibraryError when the file cannot be opened.
    static TIconLibraryKind IsIconLibraryFile(const QString &fileName);

    QString Filename() const { return fFilename; }
    TIconList &Icons() { return fIcons; }
    const TIconList &Icons() const { return fIcons; }

protected:
    QString fFilename;
    TIconList fIcons;
};
