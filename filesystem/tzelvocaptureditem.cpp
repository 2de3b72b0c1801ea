/*
 * Forwards questions about a file item to a wrapped item that may so far exist only as a stored
 * settings node. The forwarding methods go through GetCapturedItem, which swaps the node for a
 * live object on first need, or marks the restore as failed and keeps the node. Saving and loading
 * work on the item and node members directly, so neither of them causes a rebuild. Code that
 * replaces, renames or updates the wrapped item also resets the path cache, because a cached path
 * may stem from the item's former state.
 */
#include "filesystem/tzelvocaptureditem.h"

#include "filesystem/zelvofilefiler.h"
#include "foundation/ttreefilernode.h"

#include <exception>

namespace zelvocaptureditem {

const QString &capturedNodeName()
{
    // Built once on the first call and shared by reader and writer, so both use the same key.
    static const QString name = QStringLiteral("Captured");
    return name;
}

std::unique_ptr<TTreeFilerNode> copyOfNode(const TTreeFilerNode &node)
{
    // The caller keeps its own node; the wrapper needs one whose lifetime it controls, since the
    // rebuild may come much later.
    auto copy = std::make_unique<TTreeFilerNode>();
    node.AssignTo(*copy);
    return copy;
}

} // namespace zelvocaptureditem

TZelvoCapturedItem::TZelvoCapturedItem() = default;

// Defaulted here, where the node's header is included, because unique_ptr needs the complete type
// to delete fCapturedData.
TZelvoCapturedItem::~TZelvoCapturedItem() = default;

std::unique_ptr<TZelvoCapturedItem> TZelvoCapturedItem::CreateAs(const TTreeFilerNode &filer)
{
    auto item = std::make_unique<TZelvoCapturedItem>();
    item->fCapturedData = zelvocaptureditem::copyOfNode(filer);
    return item;
}

std::unique_ptr<TZelvoCapturedItem> TZelvoCapturedItem::CreateAs(TZelvoFile *capturedItem,
                                                                 bool transferOwner)
{
    auto item = std::make_unique<TZelvoCapturedItem>();
    // A null item gives an empty wrapper. Otherwise SetCapturedItem takes ownership of a raw
    // pointer, hence the release() on the clone.
    if (capturedItem)
        item->SetCapturedItem(transferOwner ? capturedItem : capturedItem->Clone().release());
    return item;
}

void TZelvoCapturedItem::SetCapturedItem(TZelvoFile *item)
{
    // Resetting a unique_ptr to the pointer it already holds would delete the object and leave it
    // dangling.
    if (item != fCapturedItem.get())
        fCapturedItem.reset(item);
    ResetZelvoPathCache();
}

TZelvoFile *TZelvoCapturedItem::GetCapturedItem() const
{
    // Rebuilds only when there is a node, no item yet and no earlier failure. The members are
    // mutable because const getters get here too.
    if (!fCapturedItem && fCapturedData && !fRestoreFailed) {
        TZelvoFile *item = nullptr;
        try {
            item = CreateFileFromFiler(*fCapturedData, false, true);
        } catch (const std::exception &e) {
            // An exception ends like a null result: item stays null and the failure branch below
            // runs.
            qWarning("A stored item could not be restored: %s", e.what());
        }
        if (item) {
            fCapturedItem.reset(item);
            // From here on the live item is what gets saved; a later rename would make the node
            // stale.
            fCapturedData.reset();
        } else {
            // Kept, so that saving writes the item back as it was read.
            fRestoreFailed = true;
        }
        ResetZelvoPathCache();
    }
    // The wrapper still owns the item, so callers must not delete it or keep the pointer past a
    // replacement.
    return fCapturedItem.get();
}

qint64 TZelvoCapturedItem::GetSize() const
{
    // Even this plain getter may trigger the rebuild, and so can the ones below.
    const TZelvoFile *item = GetCapturedItem();
    return item ? item->GetSize() : 0;
}

QString TZelvoCapturedItem::GetName() const
{
    const TZelvoFile *item = GetCapturedItem();
    return item ? item->GetName() : QString();
}

QDateTime TZelvoCapturedItem::GetDate() const
{
    const TZelvoFile *item = GetCapturedItem();
    return item ? item->GetDate() : QDateTime();
}

TZelvoFileType TZelvoCapturedItem::GetFileType() const
{
    const TZelvoFile *item = GetCapturedItem();
    return item ? item->GetFileType() : ftFile;
}

QString TZelvoCapturedItem::GetFileSystemPath() const
{
    const TZelvoFile *item = GetCapturedItem();
    return item ? item->GetFileSystemPath() : QString();
}

TZelvoFileAttributes TZelvoCapturedItem::GetAttributes() const
{
    const TZelvoFile *item = GetCapturedItem();
    return item ? item->GetAttributes() : TZelvoFileAttributes();
}

TZelvoNameSpace *TZelvoCapturedItem::GetNameSpace() const
{
    const TZelvoFile *item = GetCapturedItem();
    return item ? item->GetNameSpace() : nullptr;
}

bool TZelvoCapturedItem::GetFileExists() const
{
    const TZelvoFile *item = GetCapturedItem();
    return item && item->GetFileExists();
}

bool TZelvoCapturedItem::HasParent() const
{
    const TZelvoFile *item = GetCapturedItem();
    return item && item->HasParent();
}

std::unique_ptr<TZelvoFile> TZelvoCapturedItem::GetParent() const
{
    const TZelvoFile *item = GetCapturedItem();
    return item ? item->GetParent() : nullptr;
}

bool TZelvoCapturedItem::IsFolder() const
{
    const TZelvoFile *item = GetCapturedItem();
    return item && item->IsFolder();
}

bool TZelvoCapturedItem::IsBrowsable(bool quick) const
{
    const TZelvoFile *item = GetCapturedItem();
    return item && item->IsBrowsable(quick);
}

bool TZelvoCapturedItem::IsFileSystem() const
{
    const TZelvoFile *item = GetCapturedItem();
    return item && item->IsFileSystem();
}

bool TZelvoCapturedItem::IsVirtual() const
{
    const TZelvoFile *item = GetCapturedItem();
    return item && item->IsVirtual();
}

bool TZelvoCapturedItem::IsNameSpace() const
{
    const TZelvoFile *item = GetCapturedItem();
    return item && item->IsNameSpace();
}

bool TZelvoCapturedItem::IsDrive() const
{
    const TZelvoFile *item = GetCapturedItem();
    return item && item->IsDrive();
}

bool TZelvoCapturedItem::IsSlowFolder() const
{
    const TZelvoFile *item = GetCapturedItem();
    return item && item->IsSlowFolder();
}

bool TZelvoCapturedItem::SetName(const QString &newName)
{
    TZelvoFile *item = GetCapturedItem();
    if (!item)
        return false;
    const bool result = item->SetName(newName);
    // Must follow the rename, so that no path computed before it stays cached.
    ResetZelvoPathCache();
    return result;
}

bool TZelvoCapturedItem::CanSetName() const
{
    const TZelvoFile *item = GetCapturedItem();
    return item && item->CanSetName();
}

bool TZelvoCapturedItem::Update()
{
    TZelvoFile *item = GetCapturedItem();
    if (!item)
        return false;
    ResetZelvoPathCache();
    return item->Update();
}

void TZelvoCapturedItem::Assign(const TZelvoFile &source)
{
    // Without this check the resets below would destroy the very item that is to be cloned.
    if (&source == this)
        return;
    TZelvoFile::Assign(source);
    fCapturedItem.reset();
    fCapturedData.reset();
    fRestoreFailed = false;
    // A source of another class passes on only its base part, and this wrapper ends up empty.
    if (const auto *captured = dynamic_cast<const TZelvoCapturedItem *>(&source)) {
        if (const TZelvoFile *item = captured->GetCapturedItem()) {
            SetCapturedItem(item->Clone().release());
        } else if (captured->fCapturedData) {
            // Reached after the source's own restore attempt gave no item; copying the flag as
            // well spares this object the same futile attempt.
            fCapturedData = zelvocaptureditem::copyOfNode(*captured->fCapturedData);
            fRestoreFailed = captured->fRestoreFailed;
        }
    }
    ResetZelvoPathCache();
}

void TZelvoCapturedItem::WriteToFiler(TTreeFilerNode &filer) const
{
    TZelvoFile::WriteToFiler(filer);
    // Tests the members, not GetCapturedItem, so an item never used is saved without being
    // rebuilt.
    if (!fCapturedItem && !fCapturedData)
        return;
    TTreeFilerNode *child = filer.GetNodeByName(zelvocaptureditem::capturedNodeName());
    if (fCapturedItem) {
        fCapturedItem->WriteToFiler(*child);
    } else {
        fCapturedData->AssignTo(*child);
        // ReadFromFiler looks the child up by this name, whatever the kept node was called.
        child->SetName(zelvocaptureditem::capturedNodeName());
    }
}

bool TZelvoCapturedItem::ReadFromFiler(TTreeFilerNode &filer)
{
    TZelvoFile::ReadFromFiler(filer);
    fCapturedItem.reset();
    fCapturedData.reset();
    // A newly read node gets its own restore attempt, even if the previous one failed.
    fRestoreFailed = false;
    const QString &name = zelvocaptureditem::capturedNodeName();
    // Without the child the wrapper stays empty, and the read still returns true.
    if (filer.GetNodeExists(name))
        fCapturedData = zelvocaptureditem::copyOfNode(*filer.GetNodeByName(name));
    return true;
}
