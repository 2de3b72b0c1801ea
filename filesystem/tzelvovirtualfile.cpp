/*
 * Answers the getters from fields held in the item, so size, date and attributes need no file
 * system. The fields are filled by setVirtualData, by Assign from another item's getters, or by
 * ReadFromFiler from a saved node. The path is the central value: the name is cut from its end,
 * and SetName rewrites that same end after the base has done the rename.
 */
#include "filesystem/tzelvovirtualfile.h"

#include "filesystem/filemodelhelpers.h"
#include "foundation/ttreefilernode.h"

std::unique_ptr<TZelvoVirtualFile> TZelvoVirtualFile::CreateAs(const QString &path,
                                                               qint64 size,
                                                               TZelvoFileAttributes attributes,
                                                               const QDateTime &date,
                                                               const QString &specAttributes,
                                                               TZelvoFileType fileType)
{
    auto item = std::make_unique<TZelvoVirtualFile>();
    item->setVirtualData(path, size, attributes, date, specAttributes, fileType);
    return item;
}

void TZelvoVirtualFile::setVirtualData(const QString &path,
                                       qint64 size,
                                       TZelvoFileAttributes attributes,
                                       const QDateTime &date,
                                       const QString &specAttributes,
                                       TZelvoFileType fileType)
{
    fVirtualPath = path;
    fSize = size;
    fAttributes = attributes;
    fDate = date;
    fSpecAttributes = specAttributes;
    fFileType = fileType;
    // Comes after the new path is set, so that a unified path cached earlier is not used for it.
    ResetZelvoPathCache();
}

qint64 TZelvoVirtualFile::GetSize() const
{
    return fSize;
}

QString TZelvoVirtualFile::GetName() const
{
    // "d/f.txt" is cut at 1 and gives "f.txt"; "a:b" has no slash and gives "b". With neither
    // separator cut is -1 and the whole path is the name.
    qsizetype cut = fVirtualPath.lastIndexOf(u'/');
    if (cut < 0)
        cut = fVirtualPath.lastIndexOf(u':');
    return cut < 0 ? fVirtualPath : fVirtualPath.mid(cut + 1);
}

QDateTime TZelvoVirtualFile::GetDate() const
{
    return fDate;
}

TZelvoFileType TZelvoVirtualFile::GetFileType() const
{
    return fFileType == ftNone ? TZelvoFile::GetFileType() : fFileType;
}

TZelvoFileAttributes TZelvoVirtualFile::GetAttributes() const
{
    return fAttributes;
}

QString TZelvoVirtualFile::GetSpecAttributes() const
{
    return fSpecAttributes;
}

QString TZelvoVirtualFile::GetVirtualPath() const
{
    return fVirtualPath;
}

bool TZelvoVirtualFile::GetFileExists() const
{
    return !fVirtualPath.isEmpty() && TZelvoFile::GetFileExists();
}

void TZelvoVirtualFile::Assign(const TZelvoFile &source)
{
    if (&source == this)
        return;
    TZelvoFile::Assign(source);
    fVirtualPath = source.GetVirtualPath();
    fSize = source.GetSize();
    fAttributes = source.GetAttributes();
    fSpecAttributes = source.GetSpecAttributes();
    fDate = source.GetDate();
    // Stores the source's answer, not its field: where a virtual source holds ftNone, the type
    // worked out by the base rule becomes fixed here.
    fFileType = source.GetFileType();
    ResetZelvoPathCache();
}

void TZelvoVirtualFile::WriteToFiler(TTreeFilerNode &filer) const
{
    TZelvoFile::WriteToFiler(filer);
    filer.WriteWideString(QStringLiteral("VirtualPath"), fVirtualPath);
    // 64 bits: sizes of 2 GiB and more must survive a save (a 32-bit value reads back the same).
    filer.WriteInt64(QStringLiteral("Size"), fSize);
    // The bits pass through a signed 32-bit value; ReadFromFiler casts back to quint32, so the top
    // bit survives.
    filer.WriteInteger(QStringLiteral("Attr"), qint32(FileAttributesToWindows(fAttributes)));
    filer.WriteString(QStringLiteral("SpecAttr"), fSpecAttributes);
    filer.WriteDouble(QStringLiteral("DateTime"), DateTimeToZelvoDate(fDate));
}

bool TZelvoVirtualFile::ReadFromFiler(TTreeFilerNode &filer)
{
    TZelvoFile::ReadFromFiler(filer);
    fVirtualPath = filer.ReadWideString(QStringLiteral("VirtualPath"), QString());
    fSize = filer.ReadInt64(QStringLiteral("Size"), 0);
    fAttributes = FileAttributesFromWindows(quint32(filer.ReadInteger(QStringLiteral("Attr"), 0)));
    // A node without "DateTime" gets the current time, not a null date.
    fDate = ZelvoDateToDateTime(filer.ReadDouble(
        QStringLiteral("DateTime"), DateTimeToZelvoDate(QDateTime::currentDateTime())));
    // The default is the present text, so a missing key keeps it, whereas a missing path or size
    // becomes empty or 0.
    fSpecAttributes = filer.ReadString(QStringLiteral("SpecAttr"), fSpecAttributes);
    return true;
}

bool TZelvoVirtualFile::CanFiler() const
{
    return true;
}

bool TZelvoVirtualFile::IsFileSystem() const
{
    return false;
}

bool TZelvoVirtualFile::IsVirtual() const
{
    return true;
}

bool TZelvoVirtualFile::SetName(const QString &newName)
{
    // When the base refuses the rename, the path must stay as it was.
    if (!TZelvoFile::SetName(newName))
        return false;
    const qsizetype slash = fVirtualPath.lastIndexOf(u'/');
    // "d/f.txt" renamed to "g.txt": slash is 1, left(2) keeps "d/", and the path becomes
    // "d/g.txt".
    fVirtualPath = slash < 0 ? newName : fVirtualPath.left(slash + 1) + newName;
    ResetZelvoPathCache();
    return true;
}
