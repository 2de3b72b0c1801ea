/*
 * Gives the fixed answers of the parent entry: size 0, a null date, the folder attribute, and
 * existence without a look at the disk. Only the caption and the parent's path vary between items,
 * and CreateAs sets both.
 */
#include "filesystem/tzelvoupdiritem.h"

#include "foundation/languages.h"

std::unique_ptr<TZelvoUpdirItem> TZelvoUpdirItem::CreateAs(const QString &aName,
                                                           const QString &aPath)
{
    auto item = std::make_unique<TZelvoUpdirItem>();
    item->fName = aName;
    item->fPath = aPath;
    return item;
}

qint64 TZelvoUpdirItem::GetSize() const
{
    return 0;
}

QString TZelvoUpdirItem::GetName() const
{
    // The caption "docs" gives ".. (docs)".
    if (fName.isEmpty())
        return QStringLiteral("..");
    return FormatLangArg(QStringLiteral(".. (%s)"), fName);
}

QDateTime TZelvoUpdirItem::GetDate() const
{
    return QDateTime();
}

TZelvoFileType TZelvoUpdirItem::GetFileType() const
{
    return ftUpFolder;
}

QString TZelvoUpdirItem::GetFileSystemPath() const
{
    return QStringLiteral("..");
}

TZelvoFileAttributes TZelvoUpdirItem::GetAttributes() const
{
    return {waFolder};
}

QString TZelvoUpdirItem::GetZelvoPath() const
{
    return fPath;
}

bool TZelvoUpdirItem::GetFileExists() const
{
    return true;
}

void TZelvoUpdirItem::Assign(const TZelvoFile &source)
{
    TZelvoFile::Assign(source);
    // A source of another class has neither field, so the caption and path here stay as they were.
    if (const auto *upDir = dynamic_cast<const TZelvoUpdirItem *>(&source)) {
        fName = upDir->fName;
        fPath = upDir->fPath;
    }
}
