/*
 * Supplies type names and icon indexes for files, folders and drives through a replaceable
 * provider, and caches the answers per extension. The default provider is made on first use unless
 * another was set. LookupExtensionInfo tries the cache, then asks the provider if allowed and
 * stores its answer. Provider and cache share one mutex, and replacing the provider empties the
 * cache.
 */
#include "filesystem/izelvoshellinfo.h"

#include "controls/icons/tzelvoiconlibrary.h"

#include <QHash>
#include <QMimeDatabase>

#include <mutex>

namespace {

// Type names from the shared MIME database; folder and volume pictures from the named icon set.
class TDefaultZelvoShellInfo final : public IZelvoShellInfo
{
public:
    int DefaultFileIcon() override { return -1; }
    int DefaultFolderIcon() override
    {
        return GlobalIconLibrary()->GetImageListIndex(QStringLiteral("Folder"));
    }
    int DriveIcon() override
    {
        return iconFile(QStringLiteral("Drive.ico"), QStringLiteral("Drive_.ico"));
    }
    int StateIcon() override
    {
        return iconFile(QStringLiteral("State.ico"), QStringLiteral("State_.ico"));
    }
    int VirtualFolderIcon() override
    {
        return iconFile(QStringLiteral("VirtualFolder.ico"), QStringLiteral("VirtualFolder_.ico"));
    }
    QString FolderTypeName() override
    {
        return QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory")).comment();
    }
    void ExtensionInfo(const QString &extension, QString &typeName, int &iconIndex) override
    {
        // The icon index stays -1, the same value DefaultFileIcon gives; only the type name is
        // looked up.
        iconIndex = -1;
        typeName.clear();
        if (extension.isEmpty())
            return;
        // The database matches whole file names, so a stem is put in front: ".txt" is looked up as
        // "x.txt". With several matches the first one names the type, and with none the name stays
        // empty.
        const QList<QMimeType> types
            = QMimeDatabase().mimeTypesForFileName(QStringLiteral("x") + extension);
        if (!types.isEmpty())
            typeName = types.first().comment();
    }

private:
    int iconFile(const QString &standard, const QString &flat)
    {
        const int index = GlobalIconLibrary()->GetImageListIndex(StyledIconName(standard, flat));
        // A negative index means the library lacks the picture, so the default file icon stands
        // in.
        return index >= 0 ? index : DefaultFileIcon();
    }
};

struct TShellInfoState
{
    std::mutex fLock;
    std::shared_ptr<IZelvoShellInfo> fInfo;          // guarded by fLock
    QHash<QString, QPair<QString, int>> fExtensions; // guarded by fLock
};

TShellInfoState &shellInfoState()
{
    // A function-local static is built on first call, and C++ makes that initialization
    // thread-safe.
    static TShellInfoState state;
    return state;
}

std::shared_ptr<IZelvoShellInfo> currentShellInfo()
{
    TShellInfoState &state = shellInfoState();
    std::lock_guard lock(state.fLock);
    if (!state.fInfo)
        state.fInfo = std::make_shared<TDefaultZelvoShellInfo>();
    // The caller gets shared ownership, so the provider lives through its call even if
    // SetZelvoShellInfo replaces it meanwhile.
    return state.fInfo;
}

} // namespace

void SetZelvoShellInfo(std::unique_ptr<IZelvoShellInfo> shellInfo)
{
    TShellInfoState &state = shellInfoState();
    std::lock_guard lock(state.fLock);
    // Null is allowed: the next currentShellInfo call then makes the default provider again.
    state.fInfo = std::move(shellInfo);
    // The cached answers came from the previous provider and would otherwise hide those of the new
    // one.
    state.fExtensions.clear();
}

IZelvoShellInfo &ZelvoShellInfo()
{
    return *currentShellInfo();
}

bool LookupExtensionInfo(const QString &extension, bool mayAsk, QString &typeName, int &iconIndex)
{
    TShellInfoState &state = shellInfoState();
    {
        // The lock must end with this block, because currentShellInfo below takes the same
        // non-recursive mutex.
        std::lock_guard lock(state.fLock);
        const auto found = state.fExtensions.constFind(extension);
        if (found != state.fExtensions.constEnd()) {
            typeName = found->first;
            iconIndex = found->second;
            return true;
        }
    }
    typeName.clear();
    iconIndex = -1;
    // Nothing is cached on this path, so a later call with mayAsk set still asks. Until then the
    // caller has an empty name and -1.
    if (!mayAsk)
        return false;
    // Asked outside the lock: the database may take a while, and a second asker only repeats it.
    const std::shared_ptr<IZelvoShellInfo> info = currentShellInfo();
    info->ExtensionInfo(extension, typeName, iconIndex);
    std::lock_guard lock(state.fLock);
    // Empty answers are stored too, so an unknown extension is asked about once and then answers
    // true from the cache.
    state.fExtensions.insert(extension, qMakePair(typeName, iconIndex));
    return true;
}
