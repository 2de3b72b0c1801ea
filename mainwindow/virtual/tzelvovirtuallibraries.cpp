/*
 * Keeps lists of files as XML files in the settings folder and guards them for use from several
 * threads. A caller takes the global list, locks it, finds a library by path, calls its Refresh to
 * load the file, and only then reads or changes it. Changes go out in two ways: Write rebuilds the
 * file from the object, while the setters and AddEntries normally edit the tree just loaded and
 * leave its other nodes alone. Damage met under the lock is collected in the list and told by
 * Unlock, once the mutex is free.
 */
#include "mainwindow/virtual/tzelvovirtuallibraries.h"

#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofilecollection.h"
#include "filesystem/zelvofilefiler.h"
#include "foundation/languages.h"
#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"
#include "foundation/treefilerxml.h"
#include "foundation/ttreefilernode.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace {

const QString kFiles = QStringLiteral("Files");
const QString kDisplayAsLibrary = QStringLiteral("DisplayAsLibrary");
const QString kIconPath = QStringLiteral("IconPath");

std::unique_ptr<TZelvoVirtualLibraries> &globalList()
{
    static std::unique_ptr<TZelvoVirtualLibraries> list;
    return list;
}

std::mutex &globalListLock()
{
    static std::mutex lock;
    return lock;
}

// Malformed alone comes with the file's full bytes, so it alone leads to keepAside; a missing file
// counts as Loaded.
enum class TLoad { Loaded, Unreadable, Malformed };

// The "Files[i]" children in the order of i, found in one pass (a lookup by name per index
// would walk the children each time).
std::vector<TTreeFilerNode *> entryNodes(const TTreeFilerNode &tree)
{
    std::vector<std::pair<int, TTreeFilerNode *>> found;
    const QString prefix = kFiles + u'[';
    for (int i = 0; i < tree.NodeCount(); ++i) {
        TTreeFilerNode *node = tree.GetNodeByIndex(i);
        const QString name = node->Name();
        if (!name.startsWith(prefix) || !name.endsWith(u']'))
            continue;
        bool ok = false;
        // For "Files[12]" the prefix takes 6 of 9 characters, so mid(6, 2) gives "12"; "Files[]"
        // leaves an empty text, which toInt rejects.
        const int index
            = QStringView(name).mid(prefix.size(), name.size() - prefix.size() - 1).toInt(&ok);
        if (ok && index >= 0)
            found.emplace_back(index, node);
    }
    // A name given twice counts once, as the last of them (a lookup by name finds that one).
    std::stable_sort(
        found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<TTreeFilerNode *> nodes;
    for (size_t i = 0; i < found.size(); ++i) {
        // Equal indices kept their file order in the stable sort, so for 0, 2, 2 the first 2 is
        // skipped and the second stays.
        if (i + 1 < found.size() && found[i + 1].first == found[i].first)
            continue;
        nodes.push_back(found[i].second);
    }
    return nodes;
}

// Reads the file's tree; a missing file is an empty tree. content receives the bytes read.
TLoad loadTree(const QString &path, TTreeFilerNode &tree, QByteArray &content, QString &reason)
{
    QFile file(path);
    // exists() follows links, so a dangling link would pass for a missing file; with the second
    // test it goes on to open(), fails there and counts as Unreadable.
    if (!file.exists() && !QFileInfo(path).isSymLink())
        return TLoad::Loaded;
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
        return TLoad::Unreadable;
    }
    content = file.readAll();
    // readAll returns what it got even when reading broke off; without this test a cut-off file
    // would be parsed as if whole.
    if (file.error() != QFileDevice::NoError) {
        reason = file.errorString();
        return TLoad::Unreadable;
    }
    return TTreeFilerXML::Load(tree, content, false, reason) ? TLoad::Loaded : TLoad::Malformed;
}

// Keeps the bytes of a damaged file beside it (an earlier copy of the same bytes serves), before
// anything may replace it.
QString keepAside(const QString &path, const QByteArray &content, QString &error)
{
    const QFileInfo info(path);
    const QDir folder = info.dir();
    const QStringList copies = folder.entryList({info.fileName() + QStringLiteral(".damaged-*")},
                                                QDir::Files | QDir::Hidden);
    for (const QString &name : copies) {
        QFile copy(folder.filePath(name));
        if (copy.size() == content.size() && copy.open(QIODevice::ReadOnly)
            && copy.readAll() == content)
            return copy.fileName();
    }
    return SaveFileAsNew(DamagedFileName(path, QDate::currentDate()),
                         content,
                         QString(),
                         &error,
                         unsigned(info.permissions() & 0777) | 0600);
}

bool saveTree(const QString &path, const TTreeFilerNode &tree, QString *error)
{
    QByteArray document;
    if (!TTreeFilerXML::Save(tree, document)) {
        if (error)
            *error = QStringLiteral("The library is nested too deeply to be saved.");
        return false;
    }
    QString reason;
    const bool saved = SaveFileReplacing(path, document, &reason);
    if (!saved) {
        qWarning("Library %s not saved: %s", qUtf8Printable(path), qUtf8Printable(reason));
        if (error)
            *error = reason;
    }
    return saved;
}

} // namespace

// ---- TZelvoVirtualLibrary

TZelvoVirtualLibrary::TZelvoVirtualLibrary(const QString &path, TZelvoVirtualLibraries *list)
    : fFiles(std::make_unique<TZelvoFileCollection>())
    , fList(list)
    , fPath(path)
{}

TZelvoVirtualLibrary::~TZelvoVirtualLibrary() = default;

QString TZelvoVirtualLibrary::Name() const
{
    const QString fileName = QFileInfo(fPath).fileName();
    const int dot = fileName.lastIndexOf(u'.');
    // Cuts at the last dot unless that is the first character: "Work.v2.xvf" gives "Work.v2", and
    // ".xvf" stays whole.
    return dot > 0 ? fileName.left(dot) : fileName;
}

void TZelvoVirtualLibrary::Refresh()
{
    // Emptied before loading, so a damaged file leaves an empty library and not the entries of the
    // previous read.
    fFiles->Clear();
    fDisplayAsLibrary = false;
    fIconPath.clear();
    TTreeFilerNode tree;
    QByteArray content;
    TVirtualLibraryDamage damage{fPath, QString(), QString(), QString()};
    const TLoad load = loadTree(fPath, tree, content, damage.Reason);
    fDamaged = load != TLoad::Loaded;
    fUnreadable = load == TLoad::Unreadable;
    if (fDamaged) {
        if (load == TLoad::Malformed)
            damage.Kept = keepAside(fPath, content, damage.KeptError);
        // With a list the report waits for its Unlock; without one it is told here, so the caller
        // may hold no lock.
        if (fList)
            fList->NoteDamaged(damage);
        else
            TZelvoVirtualLibraries::ReportDamaged(damage);
        return;
    }
    int position = 0;
    for (TTreeFilerNode *node : entryNodes(tree)) {
        std::unique_ptr<TZelvoFile> item;
        try {
            item.reset(CreateFileFromFiler(*node, false, true));
        } catch (const std::exception &e) {
            qWarning(
                "Library %s: entry %d left out: %s", qUtf8Printable(fPath), position, e.what());
        }
        // Counts failed entries too, so the logged number is the place in sorted order, not the
        // index in the node's name.
        ++position;
        // The collection owns the entry only once AddFile has accepted it; a refused one is
        // deleted with item.
        if (item && fFiles->AddFile(item.get(), QString()))
            item.release();
    }
    fDisplayAsLibrary = tree.ReadBool(kDisplayAsLibrary, false);
    fIconPath = tree.ReadWideString(kIconPath, QString());
}

// Extends the file's own tree when that loads. A damaged file goes through Refresh instead, which
// empties fFiles; a malformed one is then replaced by the new entries, an unreadable one is left
// alone.
int TZelvoVirtualLibrary::AddEntries(const std::vector<const TZelvoFile *> &items, QString *error)
{
    TTreeFilerNode tree;
    QByteArray content;
    QString reason;
    const TLoad load = loadTree(fPath, tree, content, reason);
    if (load != TLoad::Loaded) {
        // Damaged: kept aside and told as any read tells; the new entries make the library.
        Refresh();
        if (fUnreadable) {
            if (error)
                *error = reason;
            return -1;
        }
        QSet<QString> known;
        int added = 0;
        for (const TZelvoFile *item : items) {
            const QString path = item->ZelvoPath();
            if (known.contains(path))
                continue;
            known.insert(path);
            if (fFiles->AddFile(item->Clone().release(), QString()))
                ++added;
        }
        return added == 0 ? 0 : (Write(error) ? added : -1);
    }
    // The stored entries stay as stored; only their unified paths are needed, and a disk entry
    // names its own in "Path" (restoring it would look at the disk for each).
    const QString diskClass = QLatin1String(TZelvoDiskFile::StaticClassName);
    const QString className = QStringLiteral("ClassName");
    const QString pathKey = QStringLiteral("Path");
    QSet<QString> known;
    int next = 0;
    for (TTreeFilerNode *node : entryNodes(tree)) {
        const QString name = node->Name();
        // entryNodes has already checked the number. With entries 0 and 7 the next one becomes
        // "Files[8]": gaps are not filled, and the index of an entry removed below is not reused.
        next = std::max(next, QStringView(name).mid(kFiles.size() + 1).chopped(1).toInt() + 1);
        const QString cls = node->ReadString(className, QString());
        if (cls == diskClass) {
            QString path = node->ReadWideString(pathKey, QString());
            // "/data/" is remembered as "/data"; the size test keeps the root "/" from becoming
            // empty.
            if (path.size() > 1 && path.endsWith(u'/'))
                path.chop(1);
            known.insert(path);
            continue;
        }
        std::unique_ptr<TZelvoFile> item;
        try {
            item.reset(CreateFileFromFiler(*node, false, true));
        } catch (const std::exception &) {
        }
        if (item)
            known.insert(item->ZelvoPath());
        else
            node->Remove(); // an entry of no registered class goes, as a write drops it
    }
    int added = 0;
    for (const TZelvoFile *item : items) {
        const QString path = item->ZelvoPath();
        if (known.contains(path))
            continue;
        // New paths join the known ones, so an item passed twice is added once.
        known.insert(path);
        TTreeFilerNode *node = tree.AddChild(kFiles + u'[' + QString::number(next++) + u']');
        item->WriteToFiler(*node);
        node->SetAsString(QString());
        ++added;
    }
    // Entries removed from the tree above then stay in the file, as nothing is saved.
    if (added == 0)
        return 0;
    // The flags stay after the entries, as a write puts them.
    fDisplayAsLibrary = tree.ReadBool(kDisplayAsLibrary, false);
    fIconPath = tree.ReadWideString(kIconPath, QString());
    // Loops because a name can occur more than once; the values were read above, before their
    // nodes go.
    for (const QString &flag : {kDisplayAsLibrary, kIconPath}) {
        while (tree.GetNodeExists(flag))
            tree.GetNodeByName(flag)->Remove();
    }
    tree.WriteBool(kDisplayAsLibrary, fDisplayAsLibrary);
    tree.WriteWideString(kIconPath, fIconPath);
    // fFiles does not get the new entries: the object shows them only after another Refresh.
    return saveTree(fPath, tree, error) ? added : -1;
}

QString TZelvoVirtualLibrary::ReadIconPath(const QString &path)
{
    TTreeFilerNode tree;
    QByteArray content;
    QString reason;
    // The file is replaced whole on every save: a read sees one state of it, with no lock.
    if (loadTree(path, tree, content, reason) != TLoad::Loaded)
        return QString();
    return tree.ReadWideString(kIconPath, QString());
}

bool TZelvoVirtualLibrary::Write(QString *error)
{
    // What could not be read is never replaced by what was not read.
    if (fUnreadable) {
        if (error)
            *error = QStringLiteral("The library file could not be read.");
        return false;
    }
    TTreeFilerNode tree;
    // Starts from an empty tree: entries that Refresh left out and nodes this class does not know
    // are lost from the file, which setNode avoids.
    fFiles->WriteToFiler(tree);
    tree.WriteBool(kDisplayAsLibrary, fDisplayAsLibrary);
    tree.WriteWideString(kIconPath, fIconPath);
    const bool saved = saveTree(fPath, tree, error);
    if (saved)
        fDamaged = false;
    return saved;
}

// Changes one node in a freshly loaded tree, so everything else in the file survives, entries left
// out by Refresh included. A missing file is created with just this node.
bool TZelvoVirtualLibrary::setNode(
    const QString &name, bool isBool, bool boolValue, const QString &text, QString *error)
{
    TTreeFilerNode tree;
    QByteArray content;
    QString reason;
    // A damaged file was kept aside when it was read: the object's state replaces it.
    if (fDamaged || loadTree(fPath, tree, content, reason) != TLoad::Loaded)
        return Write(error);
    if (isBool)
        tree.WriteBool(name, boolValue);
    else
        tree.WriteWideString(name, text);
    return saveTree(fPath, tree, error);
}

bool TZelvoVirtualLibrary::SetDisplayAsLibrary(bool value, QString *error)
{
    // The comparison is with the value this object holds, so call Refresh under the same lock
    // first.
    if (value == fDisplayAsLibrary)
        return true;
    // Set before saving, because setNode may fall back to Write, which takes the flag from this
    // field.
    fDisplayAsLibrary = value;
    return setNode(kDisplayAsLibrary, true, value, QString(), error);
}

bool TZelvoVirtualLibrary::SetIconPath(const QString &value, QString *error)
{
    if (value == fIconPath)
        return true;
    fIconPath = value;
    return setNode(kIconPath, false, false, value, error);
}

// ---- TZelvoVirtualLibraries

TZelvoVirtualLibraries::TZelvoVirtualLibraries() = default;

TZelvoVirtualLibraries::~TZelvoVirtualLibraries() = default;

void TZelvoVirtualLibraries::Lock()
{
    // std::mutex is not recursive: a thread that already holds this lock must not call it again.
    fCS.lock();
}

void TZelvoVirtualLibraries::Unlock()
{
    QList<TVirtualLibraryDamage> damaged;
    // The notes are taken while still locked and told from the local copy, so other threads can
    // use the list during a report.
    damaged.swap(fDamaged);
    fCS.unlock();
    for (const TVirtualLibraryDamage &damage : std::as_const(damaged))
        ReportDamaged(damage);
}

void TZelvoVirtualLibraries::NoteDamaged(const TVirtualLibraryDamage &damage)
{
    fDamaged << damage;
}

void TZelvoVirtualLibraries::ReportDamaged(const TVirtualLibraryDamage &damage)
{
    // A library is read at every listing: the user hears of one state of a file once.
    static std::mutex lock;
    static QHash<QString, QPair<qint64, qint64>> told;
    const QFileInfo info(damage.Path);
    // Size and modification time stand for the state, so a file damaged anew after a change is
    // told again.
    const QPair<qint64, qint64> state(info.size(), info.lastModified().toMSecsSinceEpoch());
    {
        std::lock_guard guard(lock);
        auto it = told.constFind(damage.Path);
        if (it != told.cend() && *it == state)
            return;
        // Recorded before the report goes out, so a second thread with the same damage returns
        // above instead of telling it twice.
        told.insert(damage.Path, state);
    }
    QString message
        = GetLangText(41961) + QStringLiteral("\n\n") + damage.Path + u'\n' + damage.Reason;
    // Both texts are empty for an unreadable file; the message then ends with the reason.
    if (!damage.Kept.isEmpty())
        message += QStringLiteral("\n\n") + GetLangText(41962) + u'\n' + damage.Kept;
    else if (!damage.KeptError.isEmpty())
        message += QStringLiteral("\n\n") + GetLangText(41963) + u'\n' + damage.KeptError;
    ReportSettingsProblem(message);
}

QString TZelvoVirtualLibraries::Folder()
{
    try {
        return GetSettingsFolder();
    } catch (const std::exception &e) {
        qWarning("No settings folder for the libraries: %s", e.what());
        return QString();
    }
}

QString TZelvoVirtualLibraries::PathOf(const QString &name)
{
    // Checks neither part: with no settings folder "Work" would give "/Work.xvf", so Add tests
    // Folder() first.
    return Folder() + u'/' + name + QLatin1String(Extension);
}

bool TZelvoVirtualLibraries::ValidName(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/')
           && !name.contains(QChar(0));
}

void TZelvoVirtualLibraries::Refresh()
{
    // Destroys every library object: pointers from GetLib, GetItem or DropBoxLibrary are invalid
    // afterwards.
    fItems.clear();
    const QString folder = Folder();
    if (folder.isEmpty())
        return;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (!name.endsWith(QLatin1String(Extension), Qt::CaseInsensitive))
            continue;
        fItems.push_back(std::make_unique<TZelvoVirtualLibrary>(folder + u'/' + name, this));
    }
}

bool TZelvoVirtualLibraries::Add(const QString &name, QString *error, bool *existed)
{
    if (existed)
        *existed = false;
    if (Folder().isEmpty()) {
        if (error)
            *error = QStringLiteral("There is no settings folder.");
        return false;
    }
    const QString path = PathOf(name);
    const QFileInfo info(path);
    // A dangling link counts as existing too, so it is not replaced by an empty library.
    if (info.exists() || info.isSymLink()) {
        if (existed)
            *existed = true;
        return true;
    }
    TTreeFilerNode tree;
    return saveTree(path, tree, error);
}

TZelvoVirtualLibrary *TZelvoVirtualLibraries::GetLib(const QString &path) const
{
    for (const auto &library : fItems) {
        if (library->Path() == path)
            return library.get();
    }
    return nullptr;
}

TZelvoVirtualLibrary *TZelvoVirtualLibraries::DropBoxLibrary()
{
    const QString path = PathOf(QLatin1String(ClipBoxName));
    if (TZelvoVirtualLibrary *library = GetLib(path))
        return library;
    // A file that exists but is not in the list yet passes Add untouched and is picked up by the
    // Refresh.
    if (!Add(QLatin1String(ClipBoxName)))
        return nullptr;
    Refresh();
    return GetLib(path);
}

TZelvoVirtualLibraries &GlobalVirtualLibraries()
{
    {
        std::lock_guard guard(globalListLock());
        if (globalList())
            return *globalList();
    }
    // Read before it is published and outside the global lock: a caller holding the list's lock
    // may ask for the list again, so the two locks are never taken in the other order.
    auto fresh = std::make_unique<TZelvoVirtualLibraries>();
    fresh->Lock();
    fresh->Refresh();
    fresh->Unlock();
    std::lock_guard guard(globalListLock());
    std::unique_ptr<TZelvoVirtualLibraries> &list = globalList();
    // Two threads may both have built a list: the first to get here publishes its own, the other's
    // is destroyed on return.
    if (!list)
        list = std::move(fresh);
    return *list;
}

void FreeGlobalVirtualLibraries()
{
    // Only the global lock is taken, so no thread may still use the list or a library from it.
    std::lock_guard guard(globalListLock());
    globalList().reset();
}
