#pragma once

#include "filesystem/tzelvofile.h"

// The ".." entry that a listing puts first when asked to and the folder item has a parent. It
// stands for the parent folder: its unified path is the parent's path, so opening it goes up; it
// sorts before everything else, and the operations drop it from the head of their sources.
class TZelvoUpdirItem : public TZelvoFile
{
    ZELVO_FILE_CLASS(TZelvoUpdirItem)

public:
    TZelvoUpdirItem() = default;
    // aName: a caption shown beside ".." (empty for none); aPath: the parent's unified path.
    static std::unique_ptr<TZelvoUpdirItem> CreateAs(const QString &aName, const QString &aPath);

    qint64 GetSize() const override;
    // ".." or ".. (caption)".
    QString GetName() const override;
    QDateTime GetDate() const override;
    TZelvoFileType GetFileType() const override;
    QString GetFileSystemPath() const override;
    TZelvoFileAttributes GetAttributes() const override;
    QString GetZelvoPath() const override;
    bool GetFileExists() const override;
    void Assign(const TZelvoFile &source) override;

    // Writes the caption (the item's Name property; SetName of the base renames items).
    void SetCaption(const QString &value) { fName = value; }
    QString Path() const { return fPath; }

private:
    QString fName;
    QString fPath;
};
