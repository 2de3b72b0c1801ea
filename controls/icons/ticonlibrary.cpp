/*
 * Tells the kind of a library from its signatures, has the matching reader parse the file, and
 * gathers the icons in a local list. Only a finished list is swapped in, so a failure or an
 * exception on the way leaves the held icons and the file name alone.
 */
#include "controls/icons/ticonlibrary.h"

#include "controls/icons/eiconlibraryerror.h"
#include "controls/icons/icontools.h"
#include "controls/icons/t16bitreader.h"
#include "controls/icons/t32bitreader.h"
#include "controls/icons/tadvancedicon.h"

#include <QFile>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcIconLibrary, "zelvo.icons")

TIconLibrary::TIconLibrary() = default;
TIconLibrary::~TIconLibrary() = default;

TIconLibrary::TIconLibraryKind TIconLibrary::IsIconLibraryFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EIconLibraryError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    // 64 bytes are enough to hold the offset word, which takes bytes 60 and 61.
    const QByteArray stub = file.read(64);
    quint16 signature = 0, offset = 0;
    if (!IconTools::ReadWord(stub, 0, signature) || signature != 0x5A4D
        || !IconTools::ReadWord(stub, 60, offset))
        return ilkNone;
    if (!file.seek(offset))
        return ilkNone;
    const QByteArray header = file.read(2);
    if (!IconTools::ReadWord(header, 0, signature))
        return ilkNone;
    // Words are read low byte first: "P" is 0x50 and "E" is 0x45, which gives 0x4550.
    if (signature == 0x4550)
        return ilk32Bit;
    if (signature == 0x454E)
        return ilk16Bit;
    return ilkNone;
}

bool TIconLibrary::LoadFromFile(const QString &fileName)
{
    std::unique_ptr<TICLReader> reader;
    switch (IsIconLibraryFile(fileName)) {
    case ilkNone:
        return false;
    case ilk16Bit:
        reader = std::make_unique<T16BitReader>(fileName);
        break;
    case ilk32Bit:
        reader = std::make_unique<T32BitReader>(fileName);
        break;
    }
    if (!reader->Execute()) {
        qCWarning(lcIconLibrary) << "Cannot read the icon library" << fileName << ":"
                                 << reader->LastError();
        return false;
    }
    TIconList icons;
    // Of names that differ only in letter case, the first one read keeps its icon.
    for (auto &[name, icon] : reader->TakeIcons())
        icons.AddObject(name, std::move(icon));
    fIcons.Swap(icons);
    fFilename = fileName;
    return true;
}
