#pragma once

#include "filesystem/tzelvofile.h"

// An item whose data is held in the item itself instead of being read from a file system: its
// path inside some container ("d/f.txt", no leading "/"), size, attributes, date, special
// attribute text and type. Items inside storages derive from it.
class TZelvoVirtualFile : public TZelvoFile
{
    ZELVO_FILE_CLASS(TZelvoVirtualFile)

public:
    TZelvoVirtualFile() = default;
    static std::unique_ptr<TZelvoVirtualFile> CreateAs(const QString &path,
                                                       qint64 size,
                                                       TZelvoFileAttributes attributes,
                                                       const QDateTime &date,
                                                       const QString &specAttributes,
                                                       TZelvoFileType fileType);

    qint64 GetSize() const override;
    // The last part of the virtual path (after its last "/", or else its last ":").
    QString GetName() const override;
    QDateTime GetDate() const override;
    // The type given, or the base rule's while it is ftNone.
    TZelvoFileType GetFileType() const override;
    TZelvoFileAttributes GetAttributes() const override;
    QString GetSpecAttributes() const override;
    QString GetVirtualPath() const override;
    // False for an empty virtual path.
    bool GetFileExists() const override;
    // Takes the virtual data from the getters of any kind of item.
    void Assign(const TZelvoFile &source) override;
    // The base keys, then "VirtualPath", "Size" (64-bit), "Attr" (attribute bits), "SpecAttr",
    // "DateTime". The type is not stored.
    void WriteToFiler(TTreeFilerNode &filer) const override;
    bool ReadFromFiler(TTreeFilerNode &filer) override;
    bool CanFiler() const override;
    bool IsFileSystem() const override;
    bool IsVirtual() const override;
    // Renames through the parent folder; on success the last part of the virtual path becomes
    // newName.
    bool SetName(const QString &newName) override;

    void SetSpecAttributes(const QString &value) { fSpecAttributes = value; }

protected:
    void setVirtualData(const QString &path,
                        qint64 size,
                        TZelvoFileAttributes attributes,
                        const QDateTime &date,
                        const QString &specAttributes,
                        TZelvoFileType fileType);

private:
    QString fVirtualPath;
    qint64 fSize = 0;
    TZelvoFileAttributes fAttributes;
    QString fSpecAttributes;
    QDateTime fDate;
    TZelvoFileType fFileType = ftNone;
};
