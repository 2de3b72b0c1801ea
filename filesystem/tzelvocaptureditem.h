#pragma once

#include "filesystem/tzelvofile.h"

// An item that stands for another item: it holds that item, or only the settings node it was
// stored in and rebuilds it on first use, so that reading a long stored list opens no file and
// touches no network path until an item is really needed. Most questions (name, size, date, type,
// kind tests, parent, rename) pass through to the wrapped item; without one they get empty
// answers. The unified path, icons and the rest are the captured item's own base behaviour.
//
// A restore that fails is not tried again, but the node is kept, so the item is saved exactly as
// it was read and nothing is lost when its class or its source is missing for a while.
//
// Used from one thread at a time.
class TZelvoCapturedItem : public TZelvoFile
{
    ZELVO_FILE_CLASS(TZelvoCapturedItem)

public:
    TZelvoCapturedItem();
    ~TZelvoCapturedItem() override;

    // Keeps a copy of filer (the wrapped item's node); nothing is rebuilt yet.
    static std::unique_ptr<TZelvoCapturedItem> CreateAs(const TTreeFilerNode &filer);
    // Wraps capturedItem itself (transferOwner) or a clone of it.
    static std::unique_ptr<TZelvoCapturedItem> CreateAs(TZelvoFile *capturedItem,
                                                        bool transferOwner);

    // Takes item as the wrapped item (a different previous one is freed).
    virtual void SetCapturedItem(TZelvoFile *item);
    // The wrapped item, rebuilt from the kept node on first use (slow classes on a thread waited
    // for at most 1000 ms); null when there is none or it could not be rebuilt.
    virtual TZelvoFile *GetCapturedItem() const;

    // Restoring was tried and failed; the node is still kept.
    bool RestoreFailed() const { return fRestoreFailed; }
    // A node is kept (not rebuilt yet, or failed).
    bool HasCapturedData() const { return fCapturedData != nullptr; }

    qint64 GetSize() const override;
    QString GetName() const override;
    QDateTime GetDate() const override;
    // ftFile without an item.
    TZelvoFileType GetFileType() const override;
    QString GetFileSystemPath() const override;
    TZelvoFileAttributes GetAttributes() const override;
    TZelvoNameSpace *GetNameSpace() const override;
    bool GetFileExists() const override;
    bool HasParent() const override;
    std::unique_ptr<TZelvoFile> GetParent() const override;
    bool IsFolder() const override;
    bool IsBrowsable(bool quick) const override;
    bool IsFileSystem() const override;
    bool IsVirtual() const override;
    bool IsNameSpace() const override;
    bool IsDrive() const override;
    bool IsSlowFolder() const override;
    bool SetName(const QString &newName) override;
    bool CanSetName() const override;
    bool Update() override;

    // The base copy, then a clone of the source's wrapped item (rebuilding it), or a copy of the
    // source's node when it has no item.
    void Assign(const TZelvoFile &source) override;
    // The base keys, then the wrapped item (or the kept node, unchanged) as the child "Captured".
    void WriteToFiler(TTreeFilerNode &filer) const override;
    // The base keys; the wrapped item goes and a copy of the child "Captured" is kept.
    bool ReadFromFiler(TTreeFilerNode &filer) override;

private:
    mutable std::unique_ptr<TZelvoFile> fCapturedItem;
    mutable std::unique_ptr<TTreeFilerNode> fCapturedData;
    mutable bool fRestoreFailed = false;
};
