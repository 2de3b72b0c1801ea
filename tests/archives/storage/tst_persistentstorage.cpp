// The persistent storage over a scripted listing: implied folders, folder filters, relisting when
// the file changes, folders made in the listing, sizes, exact paths, and lookups from another
// thread while the listing is replaced.
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvostoragefile.h"
#include "filesystem/tzelvostoragefolder.h"
#include "operations/tzelvopersistentstorage.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

namespace {

// Converts implicitly from a path, so a script can be a plain brace list. With the path alone, an
// entry is an empty file with no special attributes and an invalid date, which ListArchive turns
// into the current time.
struct TScriptEntry
{
    TScriptEntry(const QString &path_,
                 bool folder_ = false,
                 qint64 size_ = 0,
                 QDateTime date_ = {},
                 QString spec_ = {})
        : path(path_)
        , folder(folder_)
        , size(size_)
        , date(date_)
        , spec(spec_)
    {}
    QString path;
    bool folder = false;
    qint64 size = 0;
    QDateTime date;
    QString spec;
};

// Lists the entries of Script, counting the listings; fails while Fail is set.
class TScriptedStorage : public TZelvoPersistentStorage
{
public:
    using TZelvoPersistentStorage::TZelvoPersistentStorage;
    // Read by ListArchive alone, so a change here shows up at the next listing and not in the
    // current one.
    QList<TScriptEntry> Script;
    std::atomic<bool> Fail{false};
    std::atomic<int> Listings{0};

    // Runs the inherited listing first, then adds the scripted entries in script order between
    // BuildDirectoryList and FreeDirectoryList. The order matters, as the tests check positions
    // within the listing.
    bool ListArchive() override
    {
        TZelvoPersistentStorage::ListArchive();
        // Counted ahead of the Fail check, so a failing attempt counts as a listing too.
        ++Listings;
        if (Fail)
            return false;
        BuildDirectoryList();
        for (const TScriptEntry &entry : std::as_const(Script))
            AddListItem(TZelvoStorageFile::CreateAs(
                *this,
                entry.path,
                entry.size,
                entry.folder ? TZelvoFileAttributes{waFolder} : TZelvoFileAttributes{},
                entry.date.isValid() ? entry.date : QDateTime::currentDateTimeUtc(),
                entry.spec,
                ftNone));
        FreeDirectoryList();
        return true;
    }
};

// True if the file opened and took all the bytes. The QFile is closed on return, which flushes it,
// so a setTime that follows is not undone by a late write.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

// Sets the file's modification time to the nanosecond.
bool setTime(const QString &path, qint64 seconds, long nanoseconds)
{
    // The first element is the access time and the second the modification time; both get the same
    // value.
    const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

} // namespace

// Each test starts with a freshly written archive file from init. Tests that need a storage call
// make before anything else touches storage(), which dereferences fStorage unchecked.
class tst_PersistentStorage : public QObject
{
    Q_OBJECT

    QTemporaryDir fDir;
    QString fPath;
    // Null until make runs and again after cleanup, so no listing or count carries over from one
    // test to the next.
    std::unique_ptr<TScriptedStorage> fStorage;

    TScriptedStorage &storage() { return *fStorage; }
    // Replaces the storage, so Listings starts again at zero. The script is set after construction
    // and before the first listing; a test may call this more than once, as totalFileSize does.
    void make(const QList<TScriptEntry> &script)
    {
        fStorage = std::make_unique<TScriptedStorage>(fPath, true);
        fStorage->Script = script;
    }
    // The paths a folder lists (the top for an empty path).
    QStringList list(const QString &folder)
    {
        // Stays null for the top folder, which is how InternalOpen is asked for it.
        std::unique_ptr<TZelvoFile> item;
        // The folder item is built by hand and not looked up, so a test can also ask for a folder
        // that the archive does not have.
        if (!folder.isEmpty())
            item = TZelvoStorageFile::CreateAs(
                storage(), folder, 0, {waFolder}, QDateTime(), QString(), ftNone);
        QStringList paths;
        // A failed open is followed by UnlockList in place of InternalClose. The marker text keeps
        // a failure apart from an empty folder, which gives an empty list.
        if (!storage().InternalOpen(item.get())) {
            storage().UnlockList();
            return {QStringLiteral("<failed>")};
        }
        TZelvoFile *entry = nullptr;
        // The caller owns each item handed out, so it is deleted once its path is copied.
        while (storage().IterateItem(entry)) {
            paths.append(entry->GetVirtualPath());
            delete entry;
        }
        storage().InternalClose();
        return paths;
    }
    // Wraps a hand-made folder item, without a lookup, as the parent folder for operations. The
    // returned folder takes over the item.
    TZelvoFolderPtr folderOf(const QString &inside)
    {
        std::unique_ptr<TZelvoFile> item = TZelvoStorageFile::CreateAs(
            storage(), inside, 0, {waFolder}, QDateTime(), QString(), ftNone);
        return TZelvoFolderPtr(new TZelvoStorageFolder(std::move(item)));
    }

private Q_SLOTS:
    // The directory lives as long as the test object, so the file is put back to its five bytes
    // here, even after a test has replaced it.
    void init()
    {
        fPath = fDir.filePath(QStringLiteral("data.arc"));
        QVERIFY(writeFile(fPath, "first"));
    }
    void cleanup() { fStorage.reset(); }

    void impliedFoldersFollowTheirEntry()
    {
        make({{QStringLiteral("docs/img/a.png"), false, 7}});
        // One second early, to leave slack for dates kept more coarsely than the clock reads.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        const auto listing = storage().CurrentListing();
        QCOMPARE(listing->Count(), 3);
        // The entry itself comes first, then its missing parents from the nearest up to the top:
        // positions 0, 1 and 2.
        const QStringList expected = {"docs/img/a.png", "docs/img", "docs"};
        for (int i = 0; i < 3; ++i) {
            const std::unique_ptr<TZelvoStorageFile> item = listing->ItemAt(i);
            const TZelvoStorageFile &entry = *item;
            QCOMPARE(entry.GetVirtualPath(), expected.at(i));
            QCOMPARE(entry.IsFolder(), i > 0);
            if (i > 0) {
                QCOMPARE(entry.GetSize(), 0);
                QVERIFY(entry.GetDate() >= before);
            }
        }
        // The implied folders have size 0, so the one file's 7 bytes are the whole total.
        QCOMPARE(storage().TotalFileSize(), 7);
    }

    void lateFolderEntryTakesTheImpliedPlace()
    {
        const QDateTime listed(QDate(2021, 3, 4), QTime(5, 6), Qt::UTC);
        // The first entry implies docs, dated at the time of listing. The explicit docs entry then
        // takes over that place, which leaves three entries and not four, with the date from the
        // script.
        make({{QStringLiteral("docs/a.txt"), false, 1},
              {QStringLiteral("docs"), true, 0, listed},
              {QStringLiteral("docs/b.txt"), false, 2}});
        const auto listing = storage().CurrentListing();
        QCOMPARE(listing->Count(), 3);
        QCOMPARE(storage().FindFileByPath(QStringLiteral("docs"))->GetDate(), listed);
        QCOMPARE(list(QString()), QStringList{"docs"});
        QCOMPARE(list(QStringLiteral("docs")), (QStringList{"docs/a.txt", "docs/b.txt"}));
    }

    void foldersListTheirOwnEntriesOnly()
    {
        make({{QStringLiteral("top.txt")},
              {QStringLiteral("docs/img/a.png")},
              {QStringLiteral("docs/b.txt")}});
        // The folder docs stands after top.txt because the second entry is the first to imply it.
        QCOMPARE(list(QString()), (QStringList{"top.txt", "docs"}));
        // docs/img comes before docs/b.txt for the same reason: docs/img/a.png implied it earlier.
        QCOMPARE(list(QStringLiteral("docs")), (QStringList{"docs/img", "docs/b.txt"}));
        QCOMPARE(list(QStringLiteral("docs/img")), QStringList{"docs/img/a.png"});
        // An unknown folder opens and lists nothing; it is not a failure.
        QCOMPARE(list(QStringLiteral("none")), QStringList());
        QCOMPARE(storage().ArchiveFolder(), QString());
    }

    // Paths are compared exactly, so Docs matches neither docs nor DOCS.
    void namesDifferingInCaseAreTwoFolders()
    {
        make({{QStringLiteral("docs/a.txt")}, {QStringLiteral("DOCS/b.txt")}});
        QCOMPARE(list(QString()), (QStringList{"docs", "DOCS"}));
        QCOMPARE(list(QStringLiteral("docs")), QStringList{"docs/a.txt"});
        QCOMPARE(list(QStringLiteral("DOCS")), QStringList{"DOCS/b.txt"});
        QVERIFY(!storage().FindFileExists(QStringLiteral("Docs")));
    }

    void changesOfTheFileRelist()
    {
        make({{QStringLiteral("a.txt")}});
        // The time is fixed before the first listing, so later steps can change one property of
        // the file at a time.
        QVERIFY(setTime(fPath, 1600000000, 100));
        list(QString());
        QCOMPARE(storage().Listings.load(), 1);
        // With the file unchanged, a second folder listing and a lookup both use the first
        // listing, and the count stays at 1.
        list(QString());
        storage().FindFileExists(QStringLiteral("a.txt"));
        QCOMPARE(storage().Listings.load(), 1);
        // Another time, in nanoseconds only.
        QVERIFY(setTime(fPath, 1600000000, 200));
        list(QString());
        QCOMPARE(storage().Listings.load(), 2);
        // The same time with another size: a quick rewrite.
        QVERIFY(writeFile(fPath, "second, longer"));
        // Set after the write, since writing moves the modification time. Now the time is the same
        // as before and the size differs, 14 bytes against 5.
        QVERIFY(setTime(fPath, 1600000000, 200));
        // The new entry appears in the next list call only if the storage has really listed again.
        storage().Script.append(TScriptEntry(QStringLiteral("b.txt")));
        QCOMPARE(list(QString()), (QStringList{"a.txt", "b.txt"}));
        QCOMPARE(storage().Listings.load(), 3);
        // Replaced by another file of the same size and time.
        const QString other = fDir.filePath(QStringLiteral("other"));
        QVERIFY(writeFile(other, "second, longer"));
        QVERIFY(setTime(other, 1600000000, 200));
        // A rename keeps the size and modification time of the moved file, so neither gives the
        // change away; the path now leads to a different file.
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(fPath).constData())
                == 0);
        list(QString());
        QCOMPARE(storage().Listings.load(), 4);
        // Forces a listing although the file has not changed.
        storage().MarkUnlisted();
        list(QString());
        QCOMPARE(storage().Listings.load(), 5);
    }

    void newFoldersLiveInTheListing()
    {
        make({{QStringLiteral("docs/a.txt")}});
        auto operation = storage().CreateStorageOperation(nullptr);
        const TZelvoFolderPtr docs = folderOf(QStringLiteral("docs"));
        TZelvoFile *item = nullptr;
        QCOMPARE(operation->OperationCreateFolder(docs.get(), QStringLiteral("new"), item),
                 orSuccess);
        QVERIFY(item);
        QCOMPARE(item->GetVirtualPath(), QStringLiteral("docs/new"));
        QVERIFY(item->IsFolder());
        // The created item belongs to the caller, apart from the folder entry, which stays in the
        // listing and is seen by the next check.
        delete item;
        QCOMPARE(list(QStringLiteral("docs")), (QStringList{"docs/a.txt", "docs/new"}));

        // Creating the same folder again is an error, but the item still comes back and describes
        // the folder already there.
        QCOMPARE(operation->OperationCreateFolder(docs.get(), QStringLiteral("new"), item),
                 orError);
        QVERIFY(item);
        QCOMPARE(item->GetVirtualPath(), QStringLiteral("docs/new"));
        delete item;

        // Refused names: one with a separator, the two dot names, an empty one and one with a null
        // character.
        for (const QString &name : {QStringLiteral("a/b"),
                                    QStringLiteral(".."),
                                    QStringLiteral("."),
                                    QString(),
                                    QStringLiteral("x") + QChar(0)}) {
            QCOMPARE(operation->OperationCreateFolder(docs.get(), name, item), orError);
            // On the first round item still holds the pointer deleted above, so this also proves
            // that the operation clears it when it refuses a name.
            QVERIFY(!item);
        }
        // Any other character is part of a Linux name.
        QCOMPARE(operation->OperationCreateFolder(docs.get(), QStringLiteral("why?"), item),
                 orSuccess);
        delete item;
        // Gone at the next listing: the file holds nothing below it.
        storage().MarkUnlisted();
        QCOMPARE(list(QStringLiteral("docs")), QStringList{"docs/a.txt"});
    }

    void entryPaths_data()
    {
        QTest::addColumn<QString>("packed");
        QTest::addColumn<QString>("path"); // empty: left out of listings
        QTest::newRow("plain") << "docs/a.txt"
                               << "docs/a.txt";
        // The leading slash is dropped, which turns an absolute path into one inside the archive.
        QTest::newRow("absolute") << "/etc/passwd"
                                  << "etc/passwd";
        // Empty parts and single dots go, including those left by the trailing slash, so docs and
        // a.txt remain.
        QTest::newRow("doubled and dot") << "./docs//./a.txt/"
                                         << "docs/a.txt";
        // Dots matter only when they make up a whole part, so these names pass unchanged.
        QTest::newRow("dots in names") << "..a/b../.c"
                                       << "..a/b../.c";
        QTest::newRow("climbs") << "docs/../../x" << QString();
        // Refused even though it would lead no higher than the top of the archive: a part of two
        // dots is not resolved against the one before it.
        QTest::newRow("climbs at the end") << "docs/.." << QString();
        // Nothing is left once the empty and dot parts are gone, and an entry needs a path.
        QTest::newRow("nothing") << "/./" << QString();
    }
    void entryPaths()
    {
        QFETCH(QString, packed);
        QFETCH(QString, path);
        QString normalised;
        // The return value tells whether the path was accepted. The output is compared for
        // accepted paths only.
        QCOMPARE(NormalisedEntryPath(packed, normalised), !path.isEmpty());
        if (!path.isEmpty())
            QCOMPARE(normalised, path);
    }

    void totalFileSize()
    {
        make({});
        QCOMPARE(storage().TotalFileSize(), 0);
        // The folder claims 99 bytes, but folders do not count, so the total is 5.
        make({{QStringLiteral("a"), false, 5}, {QStringLiteral("d"), true, 99}});
        QCOMPARE(storage().TotalFileSize(), 5);
        storage().Fail = true;
        // Fail takes effect when the storage lists again, so the good listing has to be dropped
        // first.
        storage().MarkUnlisted();
        // A failed listing gives -1, which keeps it apart from the 0 of an empty archive.
        QCOMPARE(storage().TotalFileSize(), -1);
        QVERIFY(!storage().FindFileExists(QStringLiteral("a")));
        QCOMPARE(list(QString()), QStringList{"<failed>"});
    }

    // Lookups from an operation's thread while the listing thread relists: each lookup sees one
    // whole listing (run under ThreadSanitizer by scripts/test-tsan).
    void lookupsDuringARelist()
    {
        QList<TScriptEntry> script;
        // Spreads 2000 files over 20 folders, 100 in each. For example, 43 becomes d3/f43.txt.
        for (int i = 0; i < 2000; ++i)
            script.append(TScriptEntry(QStringLiteral("d%1/f%2.txt").arg(i % 20).arg(i)));
        make(script);
        // Lists once before the thread starts, so its lookups have a complete listing to work with
        // from the beginning.
        storage().CurrentListing();
        std::atomic<bool> stop{false};
        std::atomic<int> misses{0};
        std::atomic<int> lookups{0};
        std::thread operation([&] {
            while (!stop) {
                const int i = lookups % 2000;
                const auto entry
                    = storage().FindFileByPath(QStringLiteral("d%1/f%2.txt").arg(i % 20).arg(i));
                // The item is used after the lookup has returned, when the listing it came from
                // may already have been replaced.
                if (!entry || entry->GetVirtualPath().isEmpty())
                    ++misses;
                ++lookups;
            }
        });
        for (int round = 0; round < 20; ++round) {
            // A new modification time in each round makes the list call below relist while the
            // other thread keeps looking up.
            QVERIFY(setTime(fPath, 1600000000 + round, 0));
            QCOMPARE(list(QStringLiteral("d3")).size(), 100);
        }
        stop = true;
        operation.join();
        QVERIFY(storage().Listings.load() >= 20);
        // Without at least one lookup, the zero misses checked next would prove nothing.
        QVERIFY(lookups.load() > 0);
        QCOMPARE(misses.load(), 0);
    }

    // Entries of one folder apart from each other, folders coming back after others, a file and
    // a folder of one name: each folder still lists its own entries in the order they came.
    void foldersInterleaved()
    {
        make({{QStringLiteral("a/1")},
              {QStringLiteral("b/1")},
              {QStringLiteral("a/2")},
              {QStringLiteral("a/x/1")},
              {QStringLiteral("b/2")},
              {QStringLiteral("a/3")},
              {QStringLiteral("a/x/2")},
              {QStringLiteral("c"), false, 5},
              {QStringLiteral("c/1")},
              {QStringLiteral("a/1")}});
        QCOMPARE(list(QString()), (QStringList{"a", "b", "c"}));
        // a/x stands where a/x/1 first implied it, between a/2 and a/3. The repeated a/1 is kept
        // as an entry of its own at the end.
        QCOMPARE(list(QStringLiteral("a")), (QStringList{"a/1", "a/2", "a/x", "a/3", "a/1"}));
        QCOMPARE(list(QStringLiteral("a/x")), (QStringList{"a/x/1", "a/x/2"}));
        QCOMPARE(list(QStringLiteral("b")), (QStringList{"b/1", "b/2"}));
        // The path c belongs to a file, yet it can be opened as a folder and lists what lies below
        // it.
        QCOMPARE(list(QStringLiteral("c")), QStringList{"c/1"});
        QCOMPARE(storage().FindFileByPath(QStringLiteral("c"))->GetSize(), 5);
        // Ten scripted entries and the implied a, b and a/x. The file c already holds its path, so
        // c/1 adds no folder for it.
        QCOMPARE(storage().CurrentListing()->Count(), 13);
    }

    // Entries come back as they were added, through lookups and folder listings alike, whether
    // the listing keeps them as records or as items: odd names, local and UTC dates, special
    // attributes, duplicates and folders named only in paths.
    void entriesComeBackAsAdded()
    {
        const QDateTime utc(QDate(2020, 1, 2), QTime(3, 4, 5, 678), Qt::UTC);
        const QDateTime local(QDate(2019, 6, 7), QTime(8, 9, 10), Qt::LocalTime);
        // Non-ASCII, a space, a backslash, wildcards, a surrogate pair and a private-use
        // character. It serves as both folder and file name below, so none of these may act as a
        // separator or pattern.
        const QString odd
            = QStringLiteral("\u00fc \\*?") + QChar(0xD83D) + QChar(0xDE00) + QChar(0xE080);
        const QList<TScriptEntry> script = {
            {QStringLiteral("plain.txt"), false, 3, utc},
            {QStringLiteral("when/local.txt"), false, 4, local},
            {QStringLiteral("when/spec.txt"), false, 5, utc, QStringLiteral("rwx")},
            {odd + u'/' + odd, false, 6, utc},
            {QStringLiteral("a/a/a"), true, 0, utc},
            {QStringLiteral("plain.txt"), false, 7, utc},
        };
        make(script);
        // Borrowed pointers; the items themselves are kept alive by owned.
        QHash<QString, TZelvoFile *> listed;
        const QStringList folders = {QString(), "when", odd, "a", "a/a"};
        std::vector<std::unique_ptr<TZelvoFile>> owned;
        for (const QString &folder : folders) {
            std::unique_ptr<TZelvoFile> item;
            if (!folder.isEmpty())
                item = storage().FindFile(folder);
            QVERIFY(storage().InternalOpen(item.get()));
            TZelvoFile *entry = nullptr;
            while (storage().IterateItem(entry)) {
                owned.emplace_back(entry);
                // Keeps the first item of a path, as a lookup does, so plain.txt stands for the
                // entry of size 3 and not the later one of size 7.
                if (!listed.contains(entry->GetVirtualPath()))
                    listed.insert(entry->GetVirtualPath(), entry);
            }
            storage().InternalClose();
        }
        QCOMPARE(listed.size(), 9); // two of one path, three implied folders
        // Leaves out the second plain.txt, since a lookup by path returns the first one.
        for (const TScriptEntry &entry : script.first(5)) {
            const auto found = storage().FindFileByPath(entry.path);
            QVERIFY2(found, qPrintable(entry.path));
            // The same checks run on the item from the lookup and on the one from the folder
            // listing, so both ways must agree with the script.
            for (const TZelvoFile *item : {static_cast<const TZelvoFile *>(found.get()),
                                           static_cast<const TZelvoFile *>(listed[entry.path])}) {
                QVERIFY2(item, qPrintable(entry.path));
                QCOMPARE(item->GetVirtualPath(), entry.path);
                QCOMPARE(item->GetName(), entry.path.section(u'/', -1));
                QCOMPARE(item->GetSize(), entry.size);
                QCOMPARE(item->IsFolder(), entry.folder);
                QCOMPARE(item->GetDate(), entry.date);
                // Two QDateTime values are equal if they mean the same instant, so a local date
                // returned as UTC would pass the check above. This one catches it.
                QCOMPARE(item->GetDate().timeSpec(), entry.date.timeSpec());
                QCOMPARE(item->GetSpecAttributes(), entry.spec);
                QCOMPARE(item->GetZelvoPath(), fPath + u'/' + entry.path);
            }
        }
        for (const QString &implied : {QStringLiteral("when"), odd, QStringLiteral("a/a")}) {
            QVERIFY2(listed.value(implied) && listed[implied]->IsFolder(), qPrintable(implied));
            QCOMPARE(listed[implied]->GetName(), implied.section(u'/', -1));
        }
        // Both entries named plain.txt count, 3 and 7, for a total of 25.
        QCOMPARE(storage().TotalFileSize(), 3 + 4 + 5 + 6 + 7);
    }

    // An entry has exactly its own path: not a part of it, not more, not another entry's.
    void entriesHaveExactlyTheirPaths()
    {
        // One character made of two code units. Chopping one unit off the path splits it, and the
        // half that remains must not match.
        const QString pair = QString(QChar(0xD83D)) + QChar(0xDE00);
        make({{QStringLiteral("a/a/a")},
              {QStringLiteral("a/aa")},
              {QStringLiteral("aa/a")},
              {QStringLiteral("b/") + pair},
              {QStringLiteral("a")}});
        const auto listing = storage().CurrentListing();
        QCOMPARE(listing->Count(), 9); // three implied folders, "a" twice
        for (qsizetype at = 0; at < listing->Count(); ++at) {
            const QString path = listing->PathOf(at);
            QVERIFY(listing->HasPath(at, path));
            for (const QString &other : {u'x' + path,
                                         path.mid(1),
                                         path.chopped(1),
                                         u'/' + path,
                                         path + u'/',
                                         QString(path).replace(u'/', QStringLiteral("//"))}) {
                // Some variants leave the path as it was: a has no slash to double. Those are
                // skipped, as they rightly match.
                if (other != path)
                    QVERIFY2(!listing->HasPath(at, other), qPrintable(path + u' ' + other));
            }
            for (qsizetype another = 0; another < listing->Count(); ++another) {
                if (listing->PathOf(another) != path)
                    QVERIFY(!listing->HasPath(at, listing->PathOf(another)));
            }
            // The first entry of a path is the one found.
            QCOMPARE(listing->Find(path), path == u"a" ? 2 : at);
        }
    }

    // The path index against a hash of the same claims: first claims win, parts of longer paths
    // are found without copies, and it grows from empty past many sizes.
    void pathIndexAgreesWithAHash()
    {
        // The fixed seed gives the same paths on each run. There are 40 * 30 * 20 = 24000 possible
        // paths for 30000 draws, so repeated claims are certain.
        QRandomGenerator random(11);
        std::vector<QString> paths;
        TZelvoEntryPathIndex index;
        QHash<QString, qsizetype> reference;
        // The index is given positions and asks this callback whether the path at a position is
        // the one sought.
        const auto pathAt = [&paths](qsizetype at, QStringView path) {
            return QStringView(paths[size_t(at)]) == path;
        };
        for (int i = 0; i < 30000; ++i) {
            const QString path = QStringLiteral("d%1/s%2/f%3")
                                     .arg(random.bounded(40))
                                     .arg(random.bounded(30))
                                     .arg(random.bounded(20));
            const qsizetype position = qsizetype(paths.size());
            // Added before the claim, so the callback can already read the path at this position.
            paths.push_back(path);
            const qsizetype claimed = index.claim(path, position, pathAt);
            const auto known = reference.constFind(path);
            // A new path gives -1; a repeated one gives the position of its first claim, which
            // stays in force.
            QCOMPARE(claimed, known == reference.cend() ? -1 : *known);
            if (known == reference.cend())
                reference.insert(path, position);
        }
        QCOMPARE(index.size(), reference.size());
        for (auto it = reference.cbegin(); it != reference.cend(); ++it) {
            const QString longer = it.key() + QStringLiteral("/more");
            // The key is passed as a view into a longer string, so the index must go by the length
            // of the view and not read on into the rest.
            QCOMPARE(index.find(QStringView(longer).left(it.key().size()), pathAt), it.value());
            QCOMPARE(index.find(longer, pathAt), -1);
        }
        // Claimed paths lie below this one, but it was never claimed itself; the index does not
        // imply parents.
        QCOMPARE(index.find(u"d1/s1", pathAt), -1);
        // An index that has never held a claim must answer as well.
        QCOMPARE(TZelvoEntryPathIndex().find(u"d1", pathAt), -1);
    }
};

QTEST_GUILESS_MAIN(tst_PersistentStorage)
#include "tst_persistentstorage.moc"
