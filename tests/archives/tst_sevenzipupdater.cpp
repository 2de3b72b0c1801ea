// Updating real archives through 7z.so: the update table checked by 7z's listing and content,
// the update callback's answers, and the faults after which the archive must be byte-identical
// with no temporary file left.
#include "archives/library/jclarchivesettings.h"
#include "archives/library/sevenziplibrary.h"
#include "archives/library/tjclsevenzipcompressarchive.h"
#include "archives/library/tjclsevenzipupdatearchive.h"
#include "archives/library/tjclsevenzipupdatecallback.h"
#include "platform/leftovers.h"
#include "platform/rawfiles.h"
#include "tests/common/temptree.h"
#include "writertree.h"

#include <QDirIterator>
#include <QRandomGenerator>
#include <QTest>

#include <functional>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>

using namespace Archives;
using namespace Archives::Sevenzip;
using namespace WriterTree;

namespace {

// Picks the update format from the file name and opens the archive with it. Returns null when no
// format that can update matches, so callers that use the result at once must pass a name with a
// supported extension, as the .7z and .zip names here have.
std::unique_ptr<TJclSevenzipUpdateArchive> OpenUpdater(const QString &file)
{
    const TJclCompressionArchiveClass *c = GetArchiveFormats().FindUpdateFormat(file);
    if (!c)
        return nullptr;
    auto archive = c->CreateFromFile(file, 0, false);
    // release() gives up ownership before the new pointer takes it, so there is one owner
    // throughout. The cast is unchecked and relies on the class found above creating a
    // TJclSevenzipUpdateArchive.
    return std::unique_ptr<TJclSevenzipUpdateArchive>(
        static_cast<TJclSevenzipUpdateArchive *>(archive.release()));
}

// Turns the outcome of an action into text: the message of a compression error, or an empty string
// when the action finishes. A cancellation is caught here too, as its class derives from the
// compression error. Other exceptions pass through to the caller.
QString ErrorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EJclCompressionError &e) {
        return e.Message();
    }
    return QString();
}

// Entry paths of an archive as 7z lists them, sorted so that they can be compared directly with an
// expected list that was sorted the same way.
QStringList Paths(const QString &archive)
{
    QStringList paths = Listing(archive).keys();
    paths.sort();
    return paths;
}

// Finds an item by its current packed name, with an exact, case-sensitive match, so a renamed item
// is found under the new name and "docs" does not find "DOCS". Returns -1 when nothing matches;
// the tests pass the result straight on as an index, so they must ask for names that are in the
// list.
int IndexOf(TJclCompressionArchive &archive, const QString &name)
{
    for (int i = 0; i < archive.ItemCount(); ++i) {
        if (archive.Items(i)->PackedName() == name)
            return i;
    }
    return -1;
}

} // namespace

// Runs the updater against archives that the 7z tool has just made, and lets the same tool judge
// the result. The tests share the source tree and the extra file from initTestCase, while each
// works on an archive of its own. Several look for temporary files in the whole of fTree, so a
// test that leaves one behind also fails those that run after it.
class tst_SevenzipUpdater : public QObject
{
    Q_OBJECT

    TempTree fTree;
    // Root of the tree that makeArchive packs. Tests read from it but must not change it, because
    // expected contents are worked out from the file names.
    QString fSource;
    // Lies outside fSource, so that adding it brings in a file that no fresh archive holds.
    QString fExtra;

    // A fresh archive made by 7z from the source tree.
    QString makeArchive(const QString &name)
    {
        const QString file = fTree.path(name);
        // The 7z command "a" adds to an archive that already exists. The rows of a table reuse one
        // name, so without this the entries of an earlier row would show up in the next.
        QFile::remove(file);
        const QString type
            = name.endsWith(u".zip") ? QStringLiteral("-tzip") : QStringLiteral("-t7z");
        // The tool runs inside fSource and packs ".", which stores the paths relative to it, such
        // as "docs/a". An empty return value tells the test that the tool failed.
        if (!ArchiveFixtures::Run(
                QStringLiteral("7z"),
                {QStringLiteral("a"), type, QStringLiteral("-mx=1"), file, QStringLiteral(".")},
                fSource))
            return QString();
        return file;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(LoadSevenzipLibrary(), qPrintable(SevenzipLibraryError()));
        fSource = fTree.folder(QStringLiteral("source"));
        // "docs", "DOCS" and "docs2" differ by case or by a suffix alone, so removing one of them
        // shows whether the match ignores case or stops at a plain prefix. Each file holds its own
        // name 100 times, which lets a test derive the content from the name: "docs/a" gives 600
        // bytes.
        for (const char *name : {"docs/a", "docs/b/c", "DOCS/x", "docs2/x", "top.txt"})
            fTree.file(QStringLiteral("source/") + QLatin1String(name),
                       QByteArray(name).repeated(100));
        // 4 MiB of data make an update long enough to be cancelled, killed or run out of space
        // part way. The seed 21 lets a later test build the same bytes again for comparison.
        fTree.file(QStringLiteral("source/big.bin"), RandomBytes(4 * 1024 * 1024, 21));
        // 11 bytes long, and given mode 0750 on the next line. callbackAnswers checks both
        // numbers, and the "add" row checks that the execute bit comes back out of the archive.
        fExtra = fTree.file(QStringLiteral("extra/new.txt"), "a new file\n");
        ::chmod(QFile::encodeName(fExtra).constData(), 0750);
    }

    // The update table, on 7z and zip: each row changes the item list, then the archive is
    // written and compared by 7z's listing and content.
    void updateTable_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("action");
        // Two formats times nine actions give 18 rows. The tag, such as "zip rename", also ends up
        // in the name of the output folder, so tags must stay unique and free of slashes.
        for (const char *ext : {"7z", "zip"}) {
            for (const char *action : {"add",
                                       "overwrite",
                                       "skip",
                                       "error",
                                       "delete docs",
                                       "remove unknown",
                                       "remove DOCS",
                                       "rename",
                                       "nothing"})
                QTest::newRow(QByteArray(ext) + ' ' + action)
                    << QString::fromLatin1(ext) << QString::fromLatin1(action);
        }
    }

    void updateTable()
    {
        QFETCH(QString, extension);
        QFETCH(QString, action);
        const QString file = makeArchive(QStringLiteral("table.") + extension);
        QVERIFY(!file.isEmpty());
        const auto before = Listing(file);
        auto updater = OpenUpdater(file);
        updater->ListFiles();
        // The updater must see as many entries as the 7z listing has, folders included. The index
        // checks further down count from this number.
        QCOMPARE(updater->ItemCount(), before.size());
        // Starts as the old listing, and each branch edits it to match its change. A branch that
        // leaves it alone, such as "nothing" or "remove unknown", thereby demands that no path
        // appears or vanishes.
        QStringList expectedPaths = before.keys();
        QString expectedError;
        // Does two jobs: these files are read back after extraction, and their entries are left
        // out of the comparison with the old CRC and packed size.
        QMap<QString, QByteArray> expectedContent; // path in archive -> content
        if (action == u"add") {
            // A new item goes to the end of the list, so its index equals the old number of items.
            QCOMPARE(updater->AddFile(QStringLiteral("extra/new.txt"), fExtra), before.size());
            expectedPaths << QStringLiteral("extra/new.txt");
            expectedContent.insert(QStringLiteral("extra/new.txt"), "a new file\n");
        } else if (action == u"overwrite" || action == u"skip" || action == u"error") {
            updater->SetDuplicateAction(
                action == u"overwrite" ? TJclCompressionDuplicateAction::daOverwrite
                : action == u"skip"    ? TJclCompressionDuplicateAction::daSkip
                                       : TJclCompressionDuplicateAction::daError);
            // With daError the call throws before the comparison inside the lambda runs, so the
            // index is checked just for the other two actions: -1 when the file is skipped, the
            // last index when it overwrites.
            const QString error = ErrorOf([&] {
                const int index = updater->AddFile(QStringLiteral("top.txt"), fExtra);
                QCOMPARE(index, action == u"skip" ? -1 : updater->ItemCount() - 1);
            });
            if (action == u"error")
                QCOMPARE(error, QStringLiteral("The file top.txt already exists in the archive"));
            // Skipping and refusing both leave the old entry in place, which is "top.txt" 100
            // times, or 700 bytes. The list of paths stays the same in all three cases.
            expectedContent.insert(QStringLiteral("top.txt"),
                                   action == u"overwrite" ? QByteArray("a new file\n")
                                                          : QByteArray("top.txt").repeated(100));
        } else if (action == u"delete docs") {
            // Deleting a folder's item must take everything below it as well, down to "docs/b/c".
            // The two content checks that follow make sure that the neighbours "DOCS" and "docs2"
            // survive.
            updater->DeleteItem(IndexOf(*updater, QStringLiteral("docs")));
            for (const char *gone : {"docs", "docs/a", "docs/b", "docs/b/c"})
                expectedPaths.removeAll(QLatin1String(gone));
            expectedContent.insert(QStringLiteral("DOCS/x"), QByteArray("DOCS/x").repeated(100));
            expectedContent.insert(QStringLiteral("docs2/x"), QByteArray("docs2/x").repeated(100));
        } else if (action == u"remove unknown") {
            // Neither name exists in the archive: "Docs" matches "docs" and "DOCS" by nothing but
            // a case-blind comparison. Both calls must return without an error and without
            // touching the list.
            updater->RemoveItem(QStringLiteral("Docs"));
            updater->RemoveItem(QStringLiteral("nothing/here"));
        } else if (action == u"remove DOCS") {
            updater->RemoveItem(QStringLiteral("DOCS"));
            expectedPaths.removeAll(QStringLiteral("DOCS"));
            expectedPaths.removeAll(QStringLiteral("DOCS/x"));
            expectedContent.insert(QStringLiteral("docs/a"), QByteArray("docs/a").repeated(100));
        } else if (action == u"rename") {
            // Changes the name in the item list alone. The data stays that of the old entry, so
            // the content expected under the new name is still "top.txt" repeated.
            updater->Items(IndexOf(*updater, QStringLiteral("top.txt")))
                ->SetPackedName(QStringLiteral("renamed.txt"));
            expectedPaths.removeAll(QStringLiteral("top.txt"));
            expectedPaths << QStringLiteral("renamed.txt");
            expectedContent.insert(QStringLiteral("renamed.txt"),
                                   QByteArray("top.txt").repeated(100));
            // Only the renamed entry reports new properties; nothing reports new data.
            TSevenzipPtr<IArchiveUpdateCallback> callback(
                new TJclSevenzipUpdateCallback(updater.get()));
            for (int i = 0; i < updater->ItemCount(); ++i) {
                // -1 is neither of the two valid answers, so a flag that the callback fails to set
                // is caught by the comparisons below.
                std::int32_t newData = -1;
                std::int32_t newProperties = -1;
                std::uint32_t indexInArchive = 0;
                QCOMPARE(callback->GetUpdateItemInfo(
                             std::uint32_t(i), &newData, &newProperties, &indexInArchive),
                         S_OK);
                QCOMPARE(newData, 0);
                QCOMPARE(newProperties, updater->Items(i)->PackedName() == u"renamed.txt" ? 1 : 0);
                // Without new data the handler copies the old entry, and this index tells it which
                // one. A wrong index would put another file's data under this name.
                QCOMPARE(indexInArchive, updater->Items(i)->PackedIndex());
            }
        }
        updater->Compress();
        // The updater is destroyed before the checks, so they see what remains on disk once its
        // destructor has run as well.
        updater.reset();
        QVERIFY(TmpFiles(fTree.path()).isEmpty());
        QVERIFY(Test(file));
        const auto after = Listing(file);
        expectedPaths.sort();
        QCOMPARE(Paths(file), expectedPaths);
        // Entries not touched keep their CRC and (copied, not recompressed) packed size.
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (!after.contains(it.key()) || expectedContent.contains(it.key()))
                continue;
            QCOMPARE(after.value(it.key()).value(QStringLiteral("CRC")),
                     it->value(QStringLiteral("CRC")));
            // Compared for zip alone, because there each entry is compressed by itself. In 7z
            // several files can share one solid block, so the listing has no packed size of its
            // own for each of them.
            if (extension == u"zip")
                QCOMPARE(after.value(it.key()).value(QStringLiteral("Packed Size")),
                         it->value(QStringLiteral("Packed Size")));
        }
        const QString out = fTree.path(QStringLiteral("out-") + QTest::currentDataTag());
        QVERIFY(Extract(file, out));
        for (auto it = expectedContent.cbegin(); it != expectedContent.cend(); ++it) {
            QFile f(out + u'/' + it.key());
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(it.key()));
            QCOMPARE(f.readAll(), it.value());
        }
        // The mode 0750 of the added file has to travel through the stored attributes and come
        // back from the 7z tool. The owner's execute bit stands for it here.
        if (action == u"add")
            QCOMPARE(QFileInfo(out + QStringLiteral("/extra/new.txt")).permissions()
                         & QFile::ExeOwner,
                     QFile::ExeOwner);
    }

    // A zip whose names lack the UTF-8 flag keeps their bytes through an update.
    void zipNamesWithoutUtf8Flag()
    {
        const QString file = fTree.path(QStringLiteral("latin.zip"));
        // The byte E9 is "é" in Latin-1 and is not valid UTF-8 when a dot follows it, so any
        // conversion of the name on the way through the update changes the bytes.
        const QByteArray latin("caf\xe9.txt");
        QVERIFY(ArchiveFixtures::WriteStoredZip(file, {{latin, "coffee"}, {"plain.txt", "plain"}}));
        auto updater = OpenUpdater(file);
        updater->ListFiles();
        // Adding a file makes the updater write a new archive, in which the two old names have to
        // be written again.
        updater->AddFile(QStringLiteral("new.txt"), fExtra);
        updater->Compress();
        updater.reset();
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.contains(latin));
        // C3 A9 would appear if the name had been converted to UTF-8 once. C3 83 would appear if
        // it had been converted twice: "é" becomes C3 A9, and C3 read as Latin-1 becomes C3 83.
        QVERIFY(!bytes.contains(QByteArray("caf\xc3\xa9")));
        QVERIFY(!bytes.contains(QByteArray("caf\xc3\x83")));
    }

    // What the update callback answers for a listed and a new item.
    void callbackAnswers()
    {
        const QString file = makeArchive(QStringLiteral("answers.7z"));
        auto updater = OpenUpdater(file);
        updater->ListFiles();
        const int added = updater->AddFile(QStringLiteral("extra/new.txt"), fExtra);
        const int listed = IndexOf(*updater, QStringLiteral("docs/a"));
        // Changes a property of a listed entry without touching its data, so the callback should
        // report new properties but no new data.
        updater->Items(listed)->SetComment(QStringLiteral("note"));
        // The callback is given a plain pointer to the updater, which therefore has to outlive it.
        // Declared later, it is destroyed first.
        TSevenzipPtr<IArchiveUpdateCallback> callback(
            new TJclSevenzipUpdateCallback(updater.get()));
        std::int32_t newData = -1;
        std::int32_t newProperties = -1;
        std::uint32_t index = 0;
        callback->GetUpdateItemInfo(std::uint32_t(added), &newData, &newProperties, &index);
        QCOMPARE(newData, 1);
        // The largest 32-bit value, 4294967295, says that the item has no counterpart in the old
        // archive.
        QCOMPARE(index, std::uint32_t(-1));
        callback->GetUpdateItemInfo(std::uint32_t(listed), &newData, &newProperties, &index);
        QCOMPARE(newData, 0);
        QCOMPARE(newProperties, 1); // the comment
        // Asks about the added item alone. The variant is returned as the callback filled it, so a
        // caller that asks for a string has to free it; the numbers and flags below need no
        // freeing.
        auto property = [&](PROPID id, HRESULT *result = nullptr) {
            PROPVARIANT value;
            const HRESULT r = callback->GetProperty(std::uint32_t(added), id, &value);
            if (result)
                *result = r;
            return value;
        };
        PROPVARIANT path = property(kpidPath);
        QCOMPARE(path.vt, VT_BSTR);
        QCOMPARE(SevenzipStringText(path.bstrVal), QStringLiteral("extra/new.txt"));
        SevenzipClearVariant(path);
        QCOMPARE(property(kpidNoProperty).vt, VT_NULL);
        QCOMPARE(property(kpidIsDir).boolVal, std::int16_t(0));
        QCOMPARE(property(kpidSize).uhVal, std::uint64_t(11));
        const std::uint32_t attributes = property(kpidAttrib).ulVal;
        // The upper 16 bits carry the Unix mode, and the bit 0x8000 in the lower half says that
        // they do. For a regular file with mode 0750 the upper half is 0x81E8.
        QCOMPARE(attributes & 0x8000u, 0x8000u);
        QCOMPARE(attributes >> 16, std::uint32_t(S_IFREG | 0750));
        QCOMPARE(property(kpidPosixAttrib).ulVal, std::uint32_t(S_IFREG | 0750));
        QCOMPARE(property(kpidMTime).vt, VT_FILETIME);
        // In a variant true is -1, with all bits set, and not 1.
        QCOMPARE(property(kpidSolid).boolVal, std::int16_t(-1));
        QCOMPARE(property(kpidIsAnti).boolVal, std::int16_t(0));
        QCOMPARE(property(kpidTimeType).ulVal, 0u);
        // Set to something other than S_OK beforehand, so that the check below proves the callback
        // returned S_OK itself.
        HRESULT result = S_FALSE;
        QCOMPARE(property(kpidName, &result).vt, VT_EMPTY);
        QCOMPARE(result, S_OK); // handlers stop the write at any other answer
        std::int32_t defined = -1;
        BSTR password = nullptr;
        // Set after the callback was created, so the callback has to ask the updater at the time
        // of the call. The umlauts show that the text survives the conversion to a BSTR and back.
        updater->SetPassword(QStringLiteral("pässwörd"));
        // The two interfaces are separate bases of the callback class, so the cast first goes down
        // to that class and then up to the other interface. A direct static_cast between them
        // would not compile.
        static_cast<ICryptoGetTextPassword2 *>(
            static_cast<TJclSevenzipUpdateCallback *>(callback.get()))
            ->CryptoGetTextPassword2(&defined, &password);
        QCOMPARE(defined, 1);
        QCOMPARE(SevenzipStringText(password), QStringLiteral("pässwörd"));
        // Wraps the password, which now belongs to the caller, in a variant so that
        // SevenzipClearVariant frees it like any other string.
        PROPVARIANT holder;
        holder.vt = VT_BSTR;
        holder.bstrVal = password;
        SevenzipClearVariant(holder);
    }

    // Extracting through an updater after items were added, deleted and renamed: every listed
    // entry's data lands under its item's name, a deleted entry nowhere, an added item (not in
    // the archive yet) nowhere.
    void extractAfterChanges_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("all");
        for (const char *ext : {"7z", "zip"}) {
            QTest::newRow(QByteArray(ext) + " all") << QString::fromLatin1(ext) << true;
            QTest::newRow(QByteArray(ext) + " selected") << QString::fromLatin1(ext) << false;
        }
    }

    void extractAfterChanges()
    {
        QFETCH(QString, extension);
        QFETCH(bool, all);
        const QString file = makeArchive(QStringLiteral("changed.") + extension);
        auto updater = OpenUpdater(file);
        updater->ListFiles();
        updater->AddFile(QStringLiteral("extra/new.txt"), fExtra);
        updater->DeleteItem(IndexOf(*updater, QStringLiteral("docs/a")));
        updater->RemoveItem(QStringLiteral("DOCS"));
        updater->Items(IndexOf(*updater, QStringLiteral("top.txt")))
            ->SetPackedName(QStringLiteral("renamed.txt"));
        // Entry name -> where it should land.
        QMap<QString, QString> expected{
            {"docs/b/c", "docs/b/c"}, {"docs2/x", "docs2/x"}, {"top.txt", "renamed.txt"}};
        // With everything extracted big.bin must appear as well. In the "selected" rows it is left
        // unselected, and its absence shows that the selection counts.
        if (all) {
            expected.insert(QStringLiteral("big.bin"), QStringLiteral("big.bin"));
        } else {
            // "renamed.txt" is looked up by its new name, since IndexOf goes by the current one.
            // "extra/new.txt" is selected too but is missing from the expected files: it has no
            // data in the archive to extract.
            updater->UnselectAll();
            for (const char *name : {"docs/b/c", "docs2/x", "renamed.txt", "extra/new.txt"})
                updater->Items(IndexOf(*updater, QLatin1String(name)))->SetSelected(true);
        }
        const QString out = fTree.path(QStringLiteral("changed-out-") + QTest::currentDataTag());
        if (all)
            updater->ExtractAll(out);
        else
            updater->ExtractSelected(out);
        // Selecting an item that is not in the archive yet must not count as an error either.
        QVERIFY2(updater->LastErrors().isEmpty(), qPrintable(updater->LastErrors().join(u'\n')));
        QStringList files;
        QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(out).relativeFilePath(it.next());
        files.sort();
        QStringList expectedFiles = expected.values();
        // The map is ordered by the old entry names, so the new names have to be sorted before
        // they are compared with the sorted list from disk.
        expectedFiles.sort();
        QCOMPARE(files, expectedFiles);
        for (auto entry = expected.cbegin(); entry != expected.cend(); ++entry) {
            QFile f(out + u'/' + entry.value());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray data = f.readAll();
            // The text files are checked against the entry name and not the new one: "renamed.txt"
            // must hold "top.txt" 100 times. big.bin is generated again from its seed.
            if (entry.key() == u"big.bin")
                QCOMPARE(data, RandomBytes(4 * 1024 * 1024, 21));
            else
                QCOMPARE(data, entry.key().toUtf8().repeated(100));
        }
        // The changes still write as they would have without the extraction.
        updater->Compress();
        // Closes the updater before 7z reads the archive that it has written.
        updater.reset();
        QStringList paths = Paths(file);
        QVERIFY(paths.contains(QStringLiteral("renamed.txt")));
        QVERIFY(paths.contains(QStringLiteral("extra/new.txt")));
        QVERIFY(!paths.contains(QStringLiteral("docs/a")));
        QVERIFY(!paths.contains(QStringLiteral("DOCS/x")));
    }

    // An update of a split archive that needs more volumes than it had, or fewer: every volume
    // but the last full, none beyond the last, and the content by 7z.
    void volumeCountChanges_data()
    {
        QTest::addColumn<bool>("grow");
        QTest::newRow("more volumes") << true;
        QTest::newRow("fewer volumes") << false;
    }

    void volumeCountChanges()
    {
        QFETCH(bool, grow);
        constexpr qint64 kVolume = 100 * 1024;
        // Random bytes cannot be packed noticeably smaller, so the number of volumes follows from
        // the input sizes. The sizes used are multiples of 4, which leaves no unfilled tail.
        auto incompressible = [](int size, quint32 seed) {
            QByteArray data(size, '\0');
            QRandomGenerator(seed).fillRange(reinterpret_cast<quint32 *>(data.data()), size / 4);
            return data;
        };
        const QString tag = grow ? QStringLiteral("grow") : QStringLiteral("shrink");
        const QString folder = fTree.folder(QStringLiteral("split-") + tag);
        const QByteArray first = incompressible(150 * 1024, 31);
        const QByteArray added = incompressible(200 * 1024, 32);
        fTree.file(QStringLiteral("split-source-%1/a.bin").arg(tag), first);
        fTree.file(QStringLiteral("split-source-%1/t.txt").arg(tag), "text");
        const QString source = fTree.path(QStringLiteral("split-source-") + tag);
        const QString addedFile = fTree.file(QStringLiteral("split-added-%1.bin").arg(tag), added);
        QVERIFY(ArchiveFixtures::Run(QStringLiteral("7z"),
                                     {QStringLiteral("a"),
                                      QStringLiteral("-mx=0"),
                                      QStringLiteral("-v%1b").arg(kVolume),
                                      folder + QStringLiteral("/v.7z"),
                                      QStringLiteral(".")},
                                     source));
        // 150 KB in volumes of 100 KB need two of them. The pair of checks confirms this starting
        // point; otherwise growing or shrinking might go unnoticed.
        QVERIFY(QFile::exists(folder + QStringLiteral("/v.7z.002")));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/v.7z.003")));
        auto modeOf = [](const QString &path) {
            struct stat st;
            // A file that cannot be read by stat gives 0, which no existing file has as its mode,
            // so a missing volume fails the comparison.
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
        };
        const mode_t mode = modeOf(folder + QStringLiteral("/v.7z.001"));

        // The name is a pattern that takes the volume number in three digits, giving .001, .002
        // and so on. The volume size passed here must be the one that 7z used, because the check
        // below expects full volumes of exactly that size.
        auto archive = SevenzipUpdateFormat(QStringLiteral("TJcl7zUpdateArchive"))
                           ->CreateFromFile(folder + QStringLiteral("/v.7z.%.3d"), kVolume, true);
        // Points into the object that archive owns, so it must not be used after archive.reset().
        auto *updater = static_cast<TJclSevenzipUpdateArchive *>(archive.get());
        updater->ListFiles();
        QCOMPARE(updater->ItemCount(), 2);
        // Level 0 stores data without compressing it, which keeps the count of volumes
        // predictable.
        dynamic_cast<IJclArchiveCompressionLevel *>(updater)->SetCompressionLevel(0);
        if (grow)
            updater->AddFile(QStringLiteral("b.bin"), addedFile);
        else
            updater->RemoveItem(QStringLiteral("a.bin"));
        updater->Compress();
        archive.reset();

        QVERIFY(TmpFiles(folder).isEmpty());
        const QStringList volumes
            = QDir(folder).entryList({QStringLiteral("v.7z.*")}, QDir::Files, QDir::Name);
        // 350 KB of data fill three volumes and half of a fourth. When a.bin is removed, 4 bytes
        // of text and the headers fit into one, and the old second volume has to disappear.
        QCOMPARE(volumes.size(), grow ? 4 : 1); // 150 + 200 KB at 100 KB; 4 bytes of text
        for (int i = 0; i < volumes.size(); ++i) {
            // The number is padded to three digits, so i = 0 gives "v.7z.001". As the folder
            // listing is sorted by name, a gap in the numbering fails here.
            QCOMPARE(volumes[i], QStringLiteral("v.7z.%1").arg(i + 1, 3, 10, QLatin1Char('0')));
            if (i + 1 < volumes.size())
                QCOMPARE(QFileInfo(folder + u'/' + volumes[i]).size(), kVolume);
            QCOMPARE(modeOf(folder + u'/' + volumes[i]), mode); // a new volume too, not 0600
        }
        const QString first001 = folder + QStringLiteral("/v.7z.001");
        QVERIFY(Test(first001));
        const QString out = folder + QStringLiteral("-out");
        QVERIFY(Extract(first001, out));
        QMap<QByteArray, QByteArray> expected{{"t.txt", "text"}};
        if (grow) {
            expected.insert("a.bin", first);
            expected.insert("b.bin", added);
        }
        // Compares the whole extracted tree, so in the shrinking case a.bin would be noticed if it
        // were still there.
        QCOMPARE(RawTree(QFile::encodeName(out)), expected);
    }

    // A setter while the updater extracts raises, and changes nothing.
    void settersRefusedWhileExtracting()
    {
        const QString file = makeArchive(QStringLiteral("busy.7z"));
        auto updater = OpenUpdater(file);
        updater->ListFiles();
        auto *level = dynamic_cast<IJclArchiveCompressionLevel *>(updater.get());
        QStringList errors;
        // The report arrives while ExtractAll is still at work, the moment at which these calls
        // have to be refused. The list is empty just for the first report, so the three attempts
        // are made once.
        updater->OnProgress = [&](TJclCompressionArchive &, std::int64_t, std::int64_t) {
            if (errors.isEmpty())
                errors << ErrorOf([&] { level->SetCompressionLevel(1); })
                       << ErrorOf([&] { updater->Compress(); })
                       << ErrorOf([&] { updater->ListFiles(); });
        };
        updater->ExtractAll(fTree.path(QStringLiteral("busy-out")));
        QCOMPARE(errors,
                 QStringList(3, QStringLiteral("Operation is not supported while decompressing")));
        // The attempt to set 1 must have had no effect: the level is still the 6 that the updater
        // started with.
        QCOMPARE(level->GetCompressionLevel(), 6u);
    }

    // Each fault ends with the archive byte-identical and no temporary file left.
    void faults_data()
    {
        QTest::addColumn<QString>("fault");
        for (const char *fault :
             {"cancel", "unreadable source", "disk full", "no write permission"})
            QTest::newRow(fault) << QString::fromLatin1(fault);
    }

    void faults()
    {
        QFETCH(QString, fault);
        // The rows share this folder, so each must hand it back unmounted and writable.
        QString folder = fTree.folder(QStringLiteral("faults"));
        bool mounted = false;
        // Runs on every way out, including the early returns inside QVERIFY and QSKIP. Without it
        // a failed row would leave the folder mounted or read-only for the next. MNT_DETACH lets
        // the unmount succeed even if a file there is still open.
        auto unmount = qScopeGuard([&] {
            if (mounted)
                ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
            ::chmod(QFile::encodeName(folder).constData(), 0755);
        });
        const QString made = makeArchive(QStringLiteral("fault.7z"));
        if (fault == u"disk full") {
            // Room for the old archive and little more.
            const QByteArray options
                = "size=" + QByteArray::number(QFileInfo(made).size() + 512 * 1024);
            // Mounting takes privileges that an ordinary user lacks, so the row is skipped and not
            // failed without them.
            if (::mount(
                    "tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData())
                != 0)
                QSKIP("cannot mount a small tmpfs here");
            mounted = true;
        }
        const QString file = folder + QStringLiteral("/fault.7z");
        // QFile::copy refuses to overwrite, and an earlier row leaves its archive in the folder.
        QFile::remove(file);
        QVERIFY(QFile::copy(made, file));
        const QByteArray sha = Sha256(file);
        auto updater = OpenUpdater(file);
        updater->ListFiles();
        // At level 0 the added data is stored as it is, which saves time and gives the update its
        // full size on disk.
        dynamic_cast<IJclArchiveCompressionLevel *>(updater.get())->SetCompressionLevel(0);
        QString expectInErrors;
        if (fault == u"cancel") {
            updater->AddFile(QStringLiteral("big2.bin"), fSource + QStringLiteral("/big.bin"));
            updater->OnProgress
                = [](TJclCompressionArchive &a, std::int64_t value, std::int64_t max) {
                      // By the second half of the work part of the new archive should have been
                      // written, so the cancellation has something to clean up.
                      if (value > max / 2)
                          a.SetCancelCurrentOperation(true);
                  };
        } else if (fault == u"unreadable source") {
            // The file exists when it is added and is gone when Compress wants to read it. The
            // error has to name it, so that a user can tell which file failed.
            const QString gone = fTree.file(QStringLiteral("gone.txt"), "soon gone");
            updater->AddFile(QStringLiteral("gone.txt"), gone);
            QFile::remove(gone);
            expectInErrors = QStringLiteral("gone.txt");
        } else if (fault == u"disk full") {
            updater->AddFile(QStringLiteral("big2.bin"), fSource + QStringLiteral("/big.bin"));
            expectInErrors = Platform::ErrorText(ENOSPC);
        } else if (fault == u"no write permission") {
            ::chmod(QFile::encodeName(folder).constData(), 0555);
            // The folder was made read-only after the archive had been copied and opened. What
            // fails is therefore the creation of the new file beside it.
            updater->AddFile(QStringLiteral("extra.txt"), fExtra);
            if (::geteuid() == 0) {
                // Root writes anywhere: the update runs as another user in a child.
                updater.reset();
                ::chmod(QFile::encodeName(fTree.path()).constData(), 0755);
                // The updater was closed before the fork, so the child does not inherit an open
                // one and starts with its own.
                const pid_t child = ::fork();
                if (child == 0) {
                    // The group goes first, because a process that has given up user 0 may no
                    // longer change its groups. Exit code 2 keeps a failure here apart from a
                    // wrong error message, which gives 1.
                    if (::setresgid(65534, 65534, 65534) != 0
                        || ::setresuid(65534, 65534, 65534) != 0)
                        ::_exit(2);
                    auto other = OpenUpdater(file);
                    other->ListFiles();
                    // The extra file's mode 0750 gives other users no access, so the child adds a
                    // file from the source tree. Otherwise the error might come from reading the
                    // source and not from writing to the folder.
                    other->AddFile(QStringLiteral("extra.txt"),
                                   fSource + QStringLiteral("/top.txt"));
                    // The child reports through its exit code, since a failed check in it would
                    // not reach the parent. It leaves with _exit, which runs no destructors and so
                    // does not clean up the folders that the parent still uses.
                    const QString text = ErrorOf([&] { other->Compress(); });
                    if (!text.contains(Platform::ErrorText(EACCES)))
                        qWarning("%s", qPrintable(text));
                    ::_exit(text.contains(Platform::ErrorText(EACCES)) ? 0 : 1);
                }
                int status = -1;
                ::waitpid(child, &status, 0);
                QVERIFY(WIFEXITED(status));
                QCOMPARE(WEXITSTATUS(status), 0);
                QCOMPARE(Sha256(file), sha);
                QCOMPARE(TmpFiles(folder), QStringList());
                // The child has done the update and the parent's updater is already gone, so the
                // common part below has nothing to work on.
                return;
            }
            expectInErrors = Platform::ErrorText(EACCES);
        }
        bool cancelled = false;
        QString error;
        // The cancellation has to be caught first: as a kind of compression error it would
        // otherwise land in the second handler and look like a failure.
        try {
            updater->Compress();
        } catch (const EJclCompressionCancelled &) {
            cancelled = true;
        } catch (const EJclCompressionError &e) {
            error = e.Message();
        }
        QVERIFY2(cancelled || !error.isEmpty(), "the update reported success");
        QCOMPARE(cancelled, fault == u"cancel");
        if (!expectInErrors.isEmpty()) {
            QVERIFY2(error.contains(expectInErrors), qPrintable(error));
            // The cause must reach the user in two ways, through the exception and through the
            // list of errors.
            QVERIFY(updater->LastErrors().join(u'\n').contains(expectInErrors));
        }
        updater.reset();
        QCOMPARE(Sha256(file), sha);
        QCOMPARE(TmpFiles(folder), QStringList());
        // Looks at hidden files too, and so finds a leftover even if TmpFiles does not know its
        // name.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"fault.7z"});
    }

    // 7-Zip's own threads ("MT" = 4) calling our streams and callbacks while progress is
    // reported, for a complete write and update and for a cancelled one.
    void multithreaded()
    {
        for (const bool cancel : {false, true}) {
            const QString file = fTree.path(QStringLiteral("mt.7z"));
            QFile::remove(file);
            auto writer = SevenzipCompressFormat(QStringLiteral("TJcl7zCompressArchive"))
                              ->CreateFromFile(file, 0, false);
            dynamic_cast<IJclArchiveNumberOfThreads *>(writer.get())->SetNumberOfThreads(4);
            dynamic_cast<IJclArchiveSolid *>(writer.get())->SetSolidBlockSize(1024 * 1024);
            static_cast<TJclCompressArchive *>(writer.get())
                ->AddDirectory(QString(), fSource, true, true);
            // Starts below zero so that a first report of 0 counts as ordered; equal values in a
            // row are accepted as well. The callback changes these variables without a lock, so
            // reports must not overlap.
            std::int64_t last = -1;
            bool ordered = true;
            writer->OnProgress
                = [&](TJclCompressionArchive &a, std::int64_t value, std::int64_t max) {
                      ordered = ordered && value >= last;
                      last = value;
                      if (cancel && value > max / 2)
                          a.SetCancelCurrentOperation(true);
                  };
            bool cancelled = false;
            try {
                static_cast<TJclCompressArchive *>(writer.get())->Compress();
            } catch (const EJclCompressionCancelled &) {
                cancelled = true;
            }
            writer.reset();
            QCOMPARE(cancelled, cancel);
            QVERIFY(ordered);
            // A cancelled first write must leave nothing under the final name, not even a partial
            // archive.
            QCOMPARE(QFile::exists(file), !cancel);
            QVERIFY(TmpFiles(fTree.path()).isEmpty());
            // After a cancelled write there is no archive to update.
            if (cancel)
                continue;
            QVERIFY(Test(file));
            const QByteArray sha = Sha256(file);
            // The cancelled update comes first because it must leave the bytes unchanged, which
            // lets the second one start from the same archive. In the other order sha would no
            // longer describe the file when the cancelled update is checked.
            for (const bool cancelUpdate : {true, false}) {
                auto updater = OpenUpdater(file);
                dynamic_cast<IJclArchiveNumberOfThreads *>(updater.get())->SetNumberOfThreads(4);
                updater->ListFiles();
                updater->AddFile(QStringLiteral("again/big.bin"),
                                 fSource + QStringLiteral("/big.bin"));
                updater->OnProgress
                    = [&](TJclCompressionArchive &a, std::int64_t value, std::int64_t max) {
                          if (cancelUpdate && value > max / 2)
                              a.SetCancelCurrentOperation(true);
                      };
                // A cancellation arrives here as a message, so an empty string means that the
                // update was completed.
                const QString error = ErrorOf([&] { updater->Compress(); });
                updater.reset();
                QCOMPARE(error.isEmpty(), !cancelUpdate);
                // Checks both directions: the cancelled update must keep the hash and the
                // completed one must change it.
                QCOMPARE(Sha256(file) == sha, cancelUpdate);
                QVERIFY(TmpFiles(fTree.path()).isEmpty());
            }
            QVERIFY(Listing(file).contains(QStringLiteral("again/big.bin")));
        }
    }

    // An archive reached through a link stays a link; a 0600 archive stays 0600.
    void keepsLinkAndMode()
    {
        const QString real = makeArchive(QStringLiteral("real.7z"));
        ::chmod(QFile::encodeName(real).constData(), 0600);
        const QString link = fTree.path(QStringLiteral("link.7z"));
        QVERIFY(QFile::link(real, link));
        auto updater = OpenUpdater(link);
        updater->ListFiles();
        updater->AddFile(QStringLiteral("extra/new.txt"), fExtra);
        updater->Compress();
        updater.reset();
        // If the new archive were moved over the path that was opened, a regular file would
        // replace the link and the real archive would stay old. The listing of the real file below
        // rules out the second half of that.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).symLinkTarget(), real);
        QVERIFY(Listing(real).contains(QStringLiteral("extra/new.txt")));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(real).constData(), &st), 0);
        // The mask drops the file type and keeps the permission bits. A new file with default
        // permissions would open a private archive to others.
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
        QVERIFY(TmpFiles(fTree.path()).isEmpty());
    }

    // A child killed mid-update leaves the original intact; a stale temporary file is the only
    // trace, known by its name as the unfinished update of that archive by a process that is gone,
    // and removing it leaves the archive as it was.
    void killedMidUpdate()
    {
        const QString file = makeArchive(QStringLiteral("killed.7z"));
        const QByteArray sha = Sha256(file);
        // Lets the child say when it is in the middle of the update. A kill after a fixed delay
        // could come before the temporary file exists or after the update has finished.
        int pipeFds[2];
        QCOMPARE(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            auto updater = OpenUpdater(file);
            updater->ListFiles();
            updater->AddFile(QStringLiteral("big2.bin"), fSource + QStringLiteral("/big.bin"));
            bool told = false;
            updater->OnProgress
                = [&](TJclCompressionArchive &, std::int64_t value, std::int64_t max) {
                      // The first report past a third of the work stops the child inside Compress,
                      // with the new archive begun and the old one not yet replaced. The flag
                      // keeps it from writing to the pipe again.
                      if (!told && value > max / 3) {
                          told = true;
                          (void)::write(pipeFds[1], "x", 1);
                          ::pause(); // waits for the kill
                      }
                  };
            // Reached in full just if the kill never comes. The child then exits normally, and the
            // parent notices because the status shows no signal.
            updater->Compress();
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        char byte = 0;
        // The parent has closed its own copy of the writing end, so if the child dies early this
        // returns 0 and the test fails, where it would otherwise wait forever.
        QCOMPARE(::read(pipeFds[0], &byte, 1), ssize_t(1));
        ::kill(child, SIGKILL);
        // Waiting also removes the dead child from the process table. Until then its pid would
        // still exist, and the leftover could pass for the work of a running process.
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(pipeFds[0]);
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(Sha256(file), sha);
        QVERIFY(Test(file));
        const QStringList stale = TmpFiles(fTree.path());
        // The name carries the archive's name and the pid of the process that wrote it.
        // DeadLeftovers can take both from it, as the checks on original and pid below show.
        QCOMPARE(stale, QStringList{QStringLiteral("killed.7z.zelvo-%1.tmp").arg(child)});
        const QByteArray folder = QFile::encodeName(fTree.path());
        // The archive's own name is passed along with the stale one. Just one result may come
        // back, so the archive itself must not be taken for a leftover.
        const QList<Platform::Leftover> found
            = Platform::DeadLeftovers(folder, {QFile::encodeName(stale.first()), "killed.7z"});
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].kind, Platform::Leftover::Kind::ArchiveUpdate);
        QCOMPARE(found[0].original, QByteArray("killed.7z"));
        QCOMPARE(found[0].pid, qint64(child));
        QCOMPARE(Platform::RemoveLeftover(folder, found[0]), 0);
        QVERIFY(TmpFiles(fTree.path()).isEmpty());
        QCOMPARE(Sha256(file), sha);
    }
};

QTEST_GUILESS_MAIN(tst_SevenzipUpdater)
#include "tst_sevenzipupdater.moc"
