// The item operations on real files in temporary folders: their registration order, a new folder
// (and one that exists), deleting to the trash, item by item and for good with a filter, attributes
// and times read back from the disk, and link files and symbolic links that never replace an
// existing entry.

#include "itemoperationsupport.h"

#include "filesystem/desktoplinkfiles.h"
#include "filesystem/tzelvofilter.h"
#include "foundation/languages.h"
#include "operations/tzelvoexchangeoperation.h"
#include "operations/tzelvooperationconfig.h"
#include "operations/tzelvoundo.h"
#include "operations/zelvostorageoperations.h"
#include "platform/trash.h"

#include <sys/stat.h>

using namespace copytest;
using namespace itemtest;

namespace {

// A folder of memory items that deletes single items and refuses the names in refuse; it records
// the names in the order asked.
class TItemByItemFolder : public TZelvoFolder
{
public:
    using TZelvoFolder::TZelvoFolder;
    // Filled in call order, a name once for each call, so a second try on the same item would show
    // as a repeated name.
    QStringList asked;
    QStringList refuse;
    TZelvoFolderOperationCapabilities OperationCapabilities(const TZelvoFile *) override
    {
        // The answer ignores the file passed in, so the items in refuse look just as deletable as
        // the others until the delete itself is tried.
        return {ocCanDeleteItem};
    }
    bool OperationDeleteItem(const TZelvoFile *item) override
    {
        asked << item->GetName();
        // False is the refusal. Nothing is taken out of the folder in either case, so the
        // operation has only this return value to go by.
        return !refuse.contains(item->GetName());
    }
};

// Reads the permission bits of the entry itself: lstat does not follow a symbolic link. The struct
// starts zeroed and the call's result is not looked at, so a path that does not exist gives 0.
mode_t modeOf(const QString &path)
{
    struct stat st = {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    // The mask drops the file type and keeps the permissions with the setuid, setgid and sticky
    // bits. A regular file with mode 0100644 comes out as 0644.
    return st.st_mode & 07777;
}

} // namespace

// Each test builds its own TempTree and runs one operation class through runClass, then looks at
// the disk and the returned outcome. What the tests share is global: the operation handler, the
// undo history and the two folders at the end of the class.
class TestItemOperations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fData.isValid());
        // A freedesktop trash is kept below XDG_DATA_HOME. The variable has to be set before the
        // modules start and before the first delete, otherwise the trash tests would fill and list
        // the user's own trash.
        qputenv("XDG_DATA_HOME", fData.path().toUtf8());
        initModules(fSettings);
        RegisterItemOperations();
    }
    void cleanupTestCase() { finalizeModules(); }
    // Runs after every test and every data row, also after a failed one. Tests register the
    // address of a history on their own stack, which is gone by now, so the global pointer must
    // not survive into the next test.
    void cleanup() { SetZelvoUndoHistory(nullptr); }

    // Rebuilds the global handler from nothing. The handler made here stays in place for the tests
    // that follow.
    void registeredInTheirOrderBeforeTheFileCopy()
    {
        // initModules registered the file copy and move first; a fresh handler shows the order the
        // program uses.
        FreeGlobalOperationHandler();
        RegisterItemOperations();
        RegisterFileOperations();
        // The whole list is compared, so a class that is added, dropped or moved fails here. The
        // last two names are the file copy and move, registered by the second call.
        const QStringList expected{"TZelvoExchangeCopyOperation",
                                   "TZelvoExchangeMoveOperation",
                                   "TZelvoCreateFolderOperation",
                                   "TZelvoItemDeleteOperation",
                                   "TZelvoAttributesOperation",
                                   "TZelvoStorageGetOperation",
                                   "TZelvoStoragePutOperation",
                                   "TZelvoStorageNewTextOperation",
                                   "TZelvoStorageDeleteOperation",
                                   "TZelvoStorageArchiveOperation",
                                   "TZelvoStorageUnarchiveOperation",
                                   "TZelvoShellLinkOperation",
                                   "TZelvoFileCopyOperation",
                                   "TZelvoFileMoveOperation"};
        QStringList names;
        for (int i = 0; i < GlobalOperationHandler()->OperationCount(); ++i)
            names << GlobalOperationHandler()->GetOperationClass(i)->ClassName();
        QCOMPARE(names, expected);

        // The disk delete is the item delete's (the storage delete needs a storage); a memory
        // folder that can delete nothing is served by none.
        TempTree tree;
        tree.file("a.txt");
        TZelvoFolderPtr disk(diskSource(tree.path()));
        // Compares the address of the class object, so it has to be this very class and not merely
        // one that can delete. The disk folder has no items picked: the folder alone decides.
        QCOMPARE(GlobalOperationHandler()->GetOperation(otDelete, disk.get(), nullptr, QString()),
                 &ZelvoOperationClass<TZelvoItemDeleteOperation>());
        TZelvoFolderPtr memory = MakeMemFolder(QStringLiteral("m"), {QStringLiteral("f")});
        QVERIFY(!GlobalOperationHandler()->CanHandle(otDelete, false, memory.get(), nullptr, {}));
        // The same question is put for a memory folder and a disk folder with otherwise equal
        // arguments, so only the kind of folder can make the difference.
        QVERIFY(
            !GlobalOperationHandler()->CanHandle(otNewFolder, false, memory.get(), nullptr, {}));
        QVERIFY(GlobalOperationHandler()->CanHandle(otNewFolder, false, disk.get(), nullptr, {}));
    }

    // Runs the same lambda twice, first for a path with two missing levels and then for a folder
    // that is already there, and compares reports, messages and undo steps.
    void newFolder()
    {
        TempTree tree;
        tree.folder("old");
        TFakeUndoHistory undo;
        SetZelvoUndoHistory(&undo);
        const auto create = [&](const QString &name) {
            // The folder is both source and destination. The name to create travels as the
            // destination specification and may hold several levels.
            return runClass(
                ZelvoOperationClass<TZelvoCreateFolderOperation>(),
                otNewFolder,
                diskSource(tree.path()),
                DiskFolderFromPath(tree.path()),
                [&](TZelvoOperation &operation) { operation.SetDestinationSpecification(name); });
        };
        // Has to exist before the operation runs, as it can only hold what is reported during its
        // lifetime.
        TReportRecorder recorder;
        const TOutcome made = create(QStringLiteral("new/deeper"));
        QVERIFY(!made.error);
        QVERIFY(QFileInfo(tree.path("new/deeper")).isDir());
        QVERIFY(recorder.reports.contains({utAdded, tree.path("new/deeper")}));
        // Each level made is one step, so undoing takes away exactly what was made.
        QCOMPARE(undo.last()->steps.size(), 2);

        // Emptied so that the report looked for below can only come from the second run.
        recorder.reports.clear();
        const TOutcome existing = create(QStringLiteral("old"));
        QVERIFY(existing.error);
        // An existing folder gives exactly one message: text 40473 closed by a carriage return,
        // with text 40818 somewhere after the start. The folder is then reported as changed, not
        // as added.
        QCOMPARE(existing.messages.size(), 1);
        QVERIFY(existing.messages.first().startsWith(GetLangText(40473) + u'\r'));
        QVERIFY(existing.messages.first().contains(GetLangText(40818)));
        QVERIFY(recorder.reports.contains({utChanged, tree.path("old")}));
        // The failed run has an undo group of its own, and it is empty: last() no longer gives the
        // two steps of the first run. Undoing it therefore cannot take away the folder that was
        // there before.
        QCOMPARE(undo.last()->steps.size(), 0);
    }

    // The new folder's sentences (the dialog's headline, the finish line, the undo entry) name
    // the folder whatever the list has focused or selected, never the item or a count.
    void newFolderSentencesNameTheFolder_data()
    {
        QTest::addColumn<int>("items");
        // Carried as an int and cast back to TZelvoInformationOption where the sentence is asked
        // for.
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing focused") << 0 << int(ioAutomatic) << "docs"
                                         << "Create a new folder in docs";
        QTest::newRow("a file focused") << 1 << int(ioAutomatic) << "docs"
                                        << "Create a new folder in docs";
        QTest::newRow("two selected") << 2 << int(ioAutomatic) << "docs"
                                      << "Create a new folder in docs";
        // A percent sign in the folder's name is expected doubled in the sentence: 50% becomes
        // 50%%.
        QTest::newRow("undo entry, one") << 1 << int(ioSingle) << "50%"
                                         << "Create a new folder in 50%%";
        QTest::newRow("undo entry, several") << 3 << int(ioMultiple) << "docs"
                                             << "Create a new folder in docs";
        // The expected text stops after the space here. The test appends language text 40391,
        // which stands in for the missing name.
        QTest::newRow("unnamed folder") << 0 << int(ioAutomatic) << ""
                                        << "Create a new folder in ";
    }
    void newFolderSentencesNameTheFolder()
    {
        QFETCH(int, items);
        QFETCH(int, option);
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        if (folder.isEmpty())
            expected += GetLangText(40391);
        QStringList names;
        // Makes i0, i1 and so on; three items give i0, i1 and i2. None of these names occurs in an
        // expected sentence, so one that slipped in would fail the comparison.
        for (int i = 0; i < items; ++i)
            names << QStringLiteral("i%1").arg(i);
        TZelvoFolderPtr source = MakeMemFolder(folder, names);
        TZelvoOperationConfig config;
        config.Operation = otNewFolder;
        // The config gets plain pointers while source keeps the ownership, so source has to
        // outlive the config. The same folder is also the destination, as with a new folder made
        // in the list being shown.
        config.SourceFolder = source.get();
        config.DestinationFolder = source.get();
        // The sentences are asked of the class object; no operation is created or run.
        const TZelvoOperationClass &create = ZelvoOperationClass<TZelvoCreateFolderOperation>();
        // The dialog builds its headline from the single sentence and the folder alone.
        QVERIFY(create.GetOperationExOptions(config).contains(ooNoSourceSelection));
        QCOMPARE(create.GetOperationInfo(config, TZelvoInformationOption(option)), expected);
    }

    // Deletes two files and a folder with content, leaves a fourth entry unselected, and then
    // empties the trash of them again by restoring each one.
    void deleteToTheTrash()
    {
        TempTree tree;
        tree.file("a.txt", "a");
        tree.file("b.txt", "b");
        tree.file("dir/c.txt", "c");
        tree.file("stays.txt", "s");
        TFakeUndoHistory undo;
        SetZelvoUndoHistory(&undo);
        const TOutcome outcome
            = runClass(ZelvoOperationClass<TZelvoItemDeleteOperation>(),
                       otDelete,
                       diskSource(tree.path(), {"a.txt", "b.txt", "dir"}),
                       nullptr,
                       [](TZelvoOperation &operation) {
                           // ooAllowUndo is what sends the items to the trash; the filter test
                           // further down leaves it out and deletes for good.
                           operation.SetOperationOptions({ooAllowUndo, ooIncludeSubfolders});
                       });
        QVERIFY2(!outcome.error, qPrintable(outcome.log.join(u'\n')));
        QVERIFY(!tree.exists("a.txt") && !tree.exists("b.txt") && !tree.exists("dir"));
        QCOMPARE(tree.read("stays.txt"), QByteArray("s"));
        // One step for each selected item. The folder dir counts as one although it holds c.txt,
        // because it moves as a whole.
        QCOMPARE(undo.last()->steps.size(), 3);

        // Each of the three lies in the trash and goes back where it was.
        int restored = 0;
        for (const Platform::TrashEntry &entry : Platform::ListTrash()) {
            // The trash can also hold entries from other tests, so only those that came from this
            // tree are counted. The original path is kept as bytes, hence the encoded prefix.
            if (entry.originalPath.startsWith(QFile::encodeName(tree.path()))) {
                QCOMPARE(Platform::RestoreFromTrash(entry), 0);
                ++restored;
            }
        }
        // The loop checks nothing when the list has no match; the count turns that into a failure.
        QCOMPARE(restored, 3);
        QCOMPARE(tree.read("dir/c.txt"), QByteArray("c"));
        QCOMPARE(tree.read("a.txt"), QByteArray("a"));
    }

    // What a delete to the trash and a new folder record, undone through the program's history:
    // the deleted items come back with their content, the new folders go.
    void undoneThroughTheHistory()
    {
        TempTree tree;
        tree.file("a.txt", "a");
        tree.file("dir/c.txt", "c");
        tree.file("stays.txt", "s");
        TZelvoUndo history{QString()};
        SetZelvoUndoHistory(&history);
        // Undoes the newest group in the way the history expects: refresh its view of the trash,
        // lock the group, run the steps, unlock. The steps run from last to first, since a folder
        // made inside another has to go before the outer one.
        const auto undoLast = [&history] {
            const TZelvoUndoGroupPtr group = history.GetGroup(history.Count() - 1);
            history.UpdateRecycleBinList();
            QVERIFY(group->TryLock());
            for (int i = group->Count() - 1; i >= 0; --i)
                QVERIFY(group->GetItem(i)->ExecuteUndo());
            group->Unlock();
        };

        const TOutcome deleted
            = runClass(ZelvoOperationClass<TZelvoItemDeleteOperation>(),
                       otDelete,
                       diskSource(tree.path(), {"a.txt", "dir"}),
                       nullptr,
                       [](TZelvoOperation &operation) {
                           operation.SetOperationOptions({ooAllowUndo, ooIncludeSubfolders});
                       });
        QVERIFY2(!deleted.error, qPrintable(deleted.log.join(u'\n')));
        QVERIFY(!tree.exists("a.txt") && !tree.exists("dir"));
        undoLast();
        QCOMPARE(tree.read("a.txt"), QByteArray("a"));
        QCOMPARE(tree.read("dir/c.txt"), QByteArray("c"));
        QCOMPARE(tree.read("stays.txt"), QByteArray("s"));

        // This run adds a newer group. undoLast works out Count() - 1 afresh, so it reaches this
        // group whether or not the first one is still listed.
        const TOutcome made = runClass(ZelvoOperationClass<TZelvoCreateFolderOperation>(),
                                       otNewFolder,
                                       diskSource(tree.path()),
                                       DiskFolderFromPath(tree.path()),
                                       [](TZelvoOperation &operation) {
                                           operation.SetDestinationSpecification("new/deeper");
                                       });
        QVERIFY(!made.error);
        QVERIFY(QFileInfo(tree.path("new/deeper")).isDir());
        undoLast();
        // Looking for the outer folder covers both levels: if new/deeper were left behind, new
        // would still exist too.
        QVERIFY(!tree.exists("new"));
        QCOMPARE(tree.read("a.txt"), QByteArray("a"));
    }

    void itemByItemReportsEveryRefusal()
    {
        auto *folder = new TItemByItemFolder(TTestFile::Folder(QStringLiteral("MEM:/i"), false));
        for (const char *name : {"one", "two", "three"})
            folder->AddFile(
                TTestFile::Make(
                    QStringLiteral("MEM:/i/") + QLatin1String(name), 1, QDateTime(), {}, false)
                    .release());
        // The refused item is the middle one, so the run meets a success before it and another
        // item after it.
        folder->refuse = {QStringLiteral("two")};
        const TOutcome outcome = runClass(ZelvoOperationClass<TZelvoItemDeleteOperation>(),
                                          otDelete,
                                          folder,
                                          nullptr,
                                          [&](TZelvoOperation &operation) {
                                              operation.SetOperationOptions({ooNonStop});
                                              // The three items are to be taken as they are, with
                                              // no search for further files below them.
                                              operation.SetDoExpandFiles(false);
                                          });
        // A single refusal makes the whole outcome an error even with ooNonStop, and the log has
        // to name the item, here two.
        QVERIFY(outcome.error);
        QVERIFY(outcome.log.join(u'\n').contains(FormatLangArg(GetLangText(40474), "two")));
    }

    void plainDeleteWithFilterKeepsWhatItRefuses()
    {
        TempTree tree;
        tree.file("src/a/keep.txt", "keep");
        tree.file("src/a/old.log", "1");
        tree.file("src/b/old.log", "2");
        tree.file("src/top.log", "3");
        // Handed to the operation by address, so it has to live until runClass has returned.
        TZelvoFilter filter;
        filter.SetIncludeFiles(QStringLiteral("*.log"));
        const TOutcome outcome = runClass(
            ZelvoOperationClass<TZelvoItemDeleteOperation>(),
            otDelete,
            diskSource(tree.path("src")),
            nullptr,
            [&](TZelvoOperation &operation) {
                // ooAllowUndo is missing on purpose of the test's subject: the files go for good.
                // ooUseFilters is needed beside SetFilter for the filter to count.
                operation.SetOperationOptions({ooUseFilters, ooIncludeSubfolders, ooNonStop});
                operation.SetFilter(&filter);
            });
        QCOMPARE(tree.read("src/a/keep.txt"), QByteArray("keep"));
        QVERIFY(!tree.exists("src/a/old.log"));
        QVERIFY(!tree.exists("src/top.log"));
        // b was emptied and goes; a still holds the file the filter kept, and stays as an error.
        QVERIFY(!tree.exists("src/b"));
        // A folder that could not be emptied counts as a failure of the delete. The log names it
        // by its own name, a, with the same text that reports a refused item.
        QVERIFY(outcome.error);
        QVERIFY(outcome.log.join(u'\n').contains(FormatLangArg(GetLangText(40474), "a")));
    }

    void attributesAndTimes_data()
    {
        // The first four columns are what is asked for; the last three say what the disk and the
        // outcome should show afterwards.
        QTest::addColumn<TZelvoFileAttributes>("set");
        QTest::addColumn<TZelvoFileAttributes>("clear");
        QTest::addColumn<bool>("withDate");
        QTest::addColumn<bool>("withCreation");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("error");

        QTest::newRow("read-only") << TZelvoFileAttributes{waReadOnly} << TZelvoFileAttributes{}
                                   << false << false << true << false << false;
        QTest::newRow("hidden and date") << TZelvoFileAttributes{waHidden} << TZelvoFileAttributes{}
                                         << true << false << false << true << false;
        // The system mark has no meaning here: told, and the read-only mark still applies.
        QTest::newRow("system reported")
            << TZelvoFileAttributes{waSystem, waReadOnly} << TZelvoFileAttributes{} << false
            << false << true << false << true;
        // The modification time is asked for as well and is still expected on the file: the part
        // that cannot be done does not hold back the part that can.
        QTest::newRow("creation time reported") << TZelvoFileAttributes{} << TZelvoFileAttributes{}
                                                << true << true << false << false << true;
    }
    void attributesAndTimes()
    {
        QFETCH(TZelvoFileAttributes, set);
        QFETCH(TZelvoFileAttributes, clear);
        QFETCH(bool, withDate);
        QFETCH(bool, withCreation);
        QFETCH(bool, readOnly);
        QFETCH(bool, hidden);
        QFETCH(bool, error);
        TempTree tree;
        tree.file("f.txt", "content");
        tree.file("other.txt", "other");
        // Taken before the operation runs. It also serves for other.txt, since TempTree makes both
        // files in the same way and they start with equal modes.
        const mode_t before = modeOf(tree.path("f.txt"));
        // Whole seconds in UTC. The value read back is turned into UTC before it is compared, so
        // the test gives the same result in any time zone.
        const QDateTime date(QDate(2011, 3, 4), QTime(5, 6, 7), Qt::UTC);
        const TOutcome outcome
            = runClass(ZelvoOperationClass<TZelvoAttributesOperation>(),
                       otAttributes,
                       diskSource(tree.path(), {"f.txt"}),
                       nullptr,
                       [&](TZelvoOperation &operation) {
                           // The cast holds because runClass is given this very class above; the
                           // callback itself only sees the base type.
                           auto &attributes = static_cast<TZelvoAttributesOperation &>(operation);
                           attributes.SetOperationOptions({ooNonStop});
                           attributes.SetSetAttributes(set);
                           attributes.SetClearAttributes(clear);
                           if (withDate)
                               attributes.SetNewDateTime(date);
                           if (withCreation)
                               attributes.SetNewCreationTime(date);
                       });
        QCOMPARE(outcome.error, error);
        const mode_t after = modeOf(tree.path("f.txt"));
        // 0222 is the write bit of owner, group and others, and read-only means that all three are
        // gone: 0444 & 0222 is 0, while 0644 & 0222 leaves 0200.
        QCOMPARE((after & 0222) == 0, readOnly);
        if (!readOnly)
            QCOMPARE(after, before);
        // The hidden mark is a line in the folder's .hidden file, so the file keeps its name.
        // Splitting into lines makes a longer name that merely contains f.txt count as no match.
        QCOMPARE(readAll(tree.path(".hidden")).split('\n').contains("f.txt"), hidden);
        if (withDate)
            QCOMPARE(QFileInfo(tree.path("f.txt")).lastModified().toUTC(), date);
        QCOMPARE(tree.read("f.txt"), QByteArray("content"));
        // The neighbour in the same folder was not selected and must keep its mode.
        QCOMPARE(modeOf(tree.path("other.txt")), before);
        if (error)
            QVERIFY(!outcome.log.isEmpty());
    }

    void linksNeverReplace_data()
    {
        QTest::addColumn<bool>("symbolic");
        QTest::newRow("link file") << false;
        QTest::newRow("symbolic link") << true;
    }
    void linksNeverReplace()
    {
        QFETCH(bool, symbolic);
        TempTree tree;
        tree.file("src/report.txt", "report");
        tree.folder("dst");
        // A link file drops the extension of its target, report.txt giving report.desktop, while a
        // symbolic link keeps the full name. The number for the second one goes before the
        // extension in both cases.
        const QString first
            = symbolic ? QStringLiteral("dst/report.txt") : QStringLiteral("dst/report.desktop");
        const QString second = symbolic ? QStringLiteral("dst/report(2).txt")
                                        : QStringLiteral("dst/report(2).desktop");
        const auto link = [&] {
            return runClass(
                ZelvoOperationClass<TZelvoShellLinkOperation>(),
                otLink,
                diskSource(tree.path("src"), {"report.txt"}),
                DiskFolderFromPath(tree.path("dst")),
                [&](TZelvoOperation &operation) {
                    static_cast<TZelvoShellLinkOperation &>(operation).SetCreateSymbolicLinks(
                        symbolic);
                });
        };
        QVERIFY(!link().error);
        // The same request again. The name is taken now, so the link has to move on to the name
        // with (2) and still end without an error.
        QVERIFY(!link().error);
        // Both are looked at only after the second run, so the first link must have survived it
        // with its target unchanged.
        for (const QString &made : {first, second}) {
            if (symbolic)
                QCOMPARE(QFileInfo(tree.path(made)).symLinkTarget(), tree.path("src/report.txt"));
            else
                QCOMPARE(DesktopLinkFileTarget(QFile::encodeName(tree.path(made))),
                         tree.path("src/report.txt"));
        }
        // A write that went through the first symbolic link would land in the source file; its
        // content shows that none did.
        QCOMPARE(tree.read("src/report.txt"), QByteArray("report"));
    }

private:
    // Members rather than locals, so both folders last through all tests and cleanupTestCase and
    // are removed with the test object.
    QTemporaryDir fSettings;
    QTemporaryDir fData;
};

// Runs with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(TestItemOperations)
#include "tst_itemoperations.moc"
