// The file-system move end to end, through StartOperations with direct execution: within one
// volume by rename, across volumes (a tmpfs) by copy, check and delete with owner, attributes,
// modes and times kept, merging into an existing folder, folders moved into themselves, rename
// conflicts, and the faults: an abort half-way through a move across volumes, a failed copy, a
// source that another program changes while it is moved, and a volume that keeps no extended
// attributes, after which no byte of the source is lost.

#include "copytestsupport.h"

#include "filesystem/filemodelhelpers.h"
#include "foundation/languages.h"
#include "operations/tzelvofilemoveoperation.h"

using namespace copytest;

namespace {

QString withError(int id, const QString &argument, int error)
{
    return FormatLangArg(GetLangText(id), argument) + u'\n' + Platform::ErrorText(error);
}

void abortRunningProcess()
{
    RunInMainThread([] {
        if (GlobalOperationHandler()->ProcessCount() > 0)
            GlobalOperationHandler()->GetProcess(0)->SetState(psAborted);
    });
}

ino_t inodeOf(const QString &path)
{
    struct stat st = {};
    return Platform::StatBytes(Platform::PathBytes(path), st, false) == 0 ? st.st_ino : 0;
}

// Every entry of before is found unchanged in one of the two trees (folders may be in both).
void verifyNothingLost(const TTreeState &before,
                       const TTreeState &source,
                       const TTreeState &destination)
{
    for (auto it = before.begin(); it != before.end(); ++it) {
        const bool inSource = source.value(it.key()) == it.value();
        const bool inDestination = destination.value(it.key()) == it.value();
        QVERIFY2(inSource || inDestination, it.key().constData());
    }
    for (auto it = destination.begin(); it != destination.end(); ++it)
        QVERIFY2(before.value(it.key()) == it.value(), it.key().constData());
}

} // namespace

class TestFileMove : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initModules(fSettings); }
    void cleanupTestCase() { finalizeModules(); }
    void cleanup() { SetFileCopyFaultHook({}); }

    void classAnswers()
    {
        TempTree tree;
        tree.file("src/a.txt");
        tree.folder("dst");
        TZelvoFolderPtr source = sourceFolderOf(tree.path("src"), {});
        TZelvoFolderPtr destination(DiskFolderFromPath(tree.path("dst")));
        const TZelvoOperationClass &move = ZelvoOperationClass<TZelvoFileMoveOperation>();
        QCOMPARE(move.CanHandle(otMove, false, source.get(), destination.get(), QString()),
                 chrFast);
        QCOMPARE(move.CanHandle(otCopy, false, source.get(), destination.get(), QString()), chrNo);
        QCOMPARE(move.GetOperationExOptions(),
                 TZelvoOperationExOptions{ooDestinationSpecification});
    }

    void withinOneVolume()
    {
        TempTree tree;
        makeTestTree(tree.path("src"));
        tree.folder("dst");
        const TTreeState before = treeState(tree.path("src"));
        const ino_t folderInode = inodeOf(tree.path("src/a"));
        TScript script;
        script.exclude = {ooAllowUndo};
        const TRun run = runOperation(otMove, tree.path("src"), tree.path("dst"), script);
        QCOMPARE(run.start, sorOK);
        QVERIFY2(run.messages.isEmpty(), qPrintable(run.messages.join(u'\n')));
        QVERIFY(run.asked.isEmpty());
        QCOMPARE(treeState(tree.path("dst")), before);
        QVERIFY(treeState(tree.path("src")).isEmpty());
        // A whole folder moved with one rename: the same folder, not a copy.
        QCOMPARE(inodeOf(tree.path("dst/a")), folderInode);
        QCOMPARE(Platform::RemoveTree(Platform::PathBytes(tree.path())), 0);
    }

    void acrossVolumes()
    {
        TTmpfs other(QStringLiteral("128m"));
        if (!other.isMounted())
            QSKIP("tmpfs cannot be mounted here");
        TempTree tree;
        makeTestTree(tree.path("src"));
        const TTreeState before = treeState(tree.path("src"));
        TScript script;
        script.exclude = {ooAllowUndo};
        const TRun run = runOperation(otMove, tree.path("src"), other.path(), script);
        QVERIFY2(run.messages.isEmpty(), qPrintable(run.messages.join(u'\n')));
        QCOMPARE(treeState(other.path()), before);
        // Every source went after its copy, the emptied folders last.
        QVERIFY(treeState(tree.path("src")).isEmpty());
        // Deleting the sources asked about the protected ones (read-only, hidden).
        QCOMPARE(run.asked, (QList<TConfirmationType>{ctDeleteSystem, ctDeleteSystem}));
        QVERIFY(run.log.join(u'\n').contains(GetLangText(40206)));
        Platform::RemoveTree(Platform::PathBytes(other.path(QStringLiteral("raw\xff\xfe.txt"))));
    }

    // Another user's files moved by root: owner, group, set-id bits, extended attributes, access
    // lists, modes and times all arrive; the private folder stays private.
    void acrossVolumesKeepsOwnerAndAttributes()
    {
        TTmpfs other(QStringLiteral("64m"));
        if (!other.isMounted())
            QSKIP("tmpfs cannot be mounted here");
        TempTree tree;
        makeOtherUsersTree(tree.path("src"));
        const TTreeState before = treeState(tree.path("src"));
        const QStringList names{QStringLiteral("prog"),
                                QStringLiteral("private"),
                                QStringLiteral("private/notes.txt"),
                                QStringLiteral("shared"),
                                QStringLiteral("shared/readme.txt")};
        QMap<QString, TEntryAttributes> sources;
        for (const QString &name : names)
            sources.insert(name, entryAttributes(tree.path("src/" + name)));
        TScript script;
        script.exclude = {ooAllowUndo};
        const TRun run = runOperation(otMove, tree.path("src"), other.path(), script);
        QVERIFY2(run.messages.isEmpty(), qPrintable(run.messages.join(u'\n')));
        QCOMPARE(treeState(other.path()), before);
        QVERIFY(treeState(tree.path("src")).isEmpty());
        for (const QString &name : names) {
            const TEntryAttributes moved = entryAttributes(other.path(name));
            const TEntryAttributes &source = sources.value(name);
            QCOMPARE(moved.uid, kOtherUser);
            QCOMPARE(moved.gid, kOtherGroup);
            QCOMPARE(moved.mode, source.mode);
            QCOMPARE(moved.mtime, source.mtime);
            QCOMPARE(moved.xattrs, source.xattrs);
        }
        QCOMPARE(sources.value(QStringLiteral("prog")).mode, QByteArray("6755"));
        QVERIFY(!run.log.join(u'\n').contains(u"could not be kept"));
    }

    // A volume that keeps no extended attributes (ramfs): the move goes on, and the log names
    // what stayed behind.
    void acrossVolumesReportsWhatCouldNotBeKept()
    {
        TTmpfs other(QStringLiteral("64m"), "ramfs");
        if (!other.isMounted())
            QSKIP("ramfs cannot be mounted here");
        TempTree tree;
        makeOtherUsersTree(tree.path("src"));
        const TTreeState before = treeState(tree.path("src"));
        TScript script;
        script.exclude = {ooAllowUndo};
        const TRun run = runOperation(otMove, tree.path("src"), other.path(), script);
        QVERIFY2(run.messages.isEmpty(), qPrintable(run.messages.join(u'\n')));
        QCOMPARE(treeState(other.path()), before);
        const QString log = run.log.join(u'\n');
        const auto lost = [](int id, const QString &path) {
            return withError(id, path, EOPNOTSUPP);
        };
        QVERIFY2(log.contains(lost(40385, other.path(QStringLiteral("prog")))), qPrintable(log));
        QVERIFY(log.contains(lost(40386, other.path(QStringLiteral("prog")))));
        QVERIFY(log.contains(lost(40386, other.path(QStringLiteral("private")))));
        QVERIFY(!log.contains(GetLangText(40384).left(10)));
        QCOMPARE(entryAttributes(other.path(QStringLiteral("prog"))).uid, kOtherUser);
    }

    // Another program changes the source while it is moved across volumes: it saves a new version
    // (write and rename over it), appends, or writes into the part already copied; or it appends
    // after the copy was complete. The source stays with the new data, the item fails, the run
    // ends with errors. A copy made before the change is whole and may stay; one made while the
    // source changed never gets its name.
    void acrossVolumesKeepsASourceThatChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("step");
        const int read = int(TFileCopyStep::Read);
        QTest::newRow("saved over while read") << QStringLiteral("save") << read;
        QTest::newRow("appended while read") << QStringLiteral("append") << read;
        QTest::newRow("written into while read") << QStringLiteral("edit") << read;
        QTest::newRow("appended after the copy")
            << QStringLiteral("append") << int(TFileCopyStep::Rename);
    }
    void acrossVolumesKeepsASourceThatChanged()
    {
        QFETCH(QString, change);
        QFETCH(int, step);
        TTmpfs other(QStringLiteral("64m"));
        if (!other.isMounted())
            QSKIP("tmpfs cannot be mounted here");
        TempTree tree;
        const QByteArray old = randomBytes(6 * 1024 * 1024);
        const QByteArray sourcePath = Platform::PathBytes(tree.path("src/doc.bin"));
        writeFile(sourcePath, old);
        tree.file("src/other.txt", "other");
        // A time in the past: whatever writes to the file later changes it.
        const struct timespec past[2] = {{1500000000, 0}, {1500000000, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, sourcePath.constData(), past, 0), 0);

        QByteArray changed = old;
        QByteArray written;
        if (change == u"save") {
            changed = randomBytes(1024 * 1024 + 4);
        } else if (change == u"append") {
            written = "appended";
            changed += written;
        } else {
            written = "EDITED!!";
            changed.replace(100, written.size(), written);
        }
        const QByteArray destination = Platform::PathBytes(other.path());
        const auto done = std::make_shared<std::atomic<bool>>(false);
        SetFileCopyFaultHook([=](TFileCopyStep at, const QByteArray &path, qint64 offset) {
            // The copy's own steps only (the move tries a rename of the source first).
            const bool copying
                = at == TFileCopyStep::Read ? path == sourcePath : path.startsWith(destination);
            if (int(at) != step || !copying || !path.endsWith("doc.bin")
                || (at == TFileCopyStep::Read && offset < 3 * 1024 * 1024) || done->exchange(true))
                return 0;
            if (change == u"save") {
                const QByteArray next = sourcePath + ".new";
                const int fd = ::open(next.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                Platform::WriteAllBytes(fd, changed);
                ::close(fd);
                ::rename(next.constData(), sourcePath.constData());
            } else {
                const int fd = ::open(sourcePath.constData(),
                                      O_WRONLY | O_CLOEXEC | (change == u"append" ? O_APPEND : 0));
                if (change == u"append")
                    Platform::WriteAllBytes(fd, written);
                else
                    ::pwrite(fd, written.constData(), size_t(written.size()), 100);
                ::close(fd);
            }
            return 0;
        });
        TScript script;
        script.exclude = {ooAllowUndo};
        script.names = {QStringLiteral("doc.bin"), QStringLiteral("other.txt")};
        const TRun run = runOperation(otMove, tree.path("src"), other.path(), script);
        QVERIFY(done->load());
        QCOMPARE(run.messages,
                 QStringList{FormatLangArg(GetLangText(40387), tree.path("src/doc.bin"))});
        QVERIFY(run.log.join(u'\n').contains(GetLangText(41179)));
        const auto sha256 = [](const QByteArray &data) {
            return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
        };
        QCOMPARE(fileDigest(sourcePath), sha256(changed));
        const QByteArray copy = Platform::PathBytes(other.path(QStringLiteral("doc.bin")));
        if (step == int(TFileCopyStep::Read))
            QVERIFY(!Platform::EntryExists(copy));
        else
            QCOMPARE(fileDigest(copy), sha256(old));
        QVERIFY(partialFiles(other.path()).isEmpty());
        // The other file moved.
        QVERIFY(!tree.exists("src/other.txt"));
        QCOMPARE(fileDigest(Platform::PathBytes(other.path(QStringLiteral("other.txt")))),
                 sha256("other"));
    }

    void acrossVolumesAbortedHalfway()
    {
        TTmpfs other(QStringLiteral("128m"));
        if (!other.isMounted())
            QSKIP("tmpfs cannot be mounted here");
        TempTree tree;
        makeTestTree(tree.path("src"));
        const TTreeState before = treeState(tree.path("src"));
        // Stop after 300 sources went.
        const auto deleted = std::make_shared<std::atomic<int>>(0);
        SetFileCopyFaultHook([deleted](TFileCopyStep step, const QByteArray &, qint64) {
            if (step == TFileCopyStep::DeleteSource && ++*deleted == 300)
                abortRunningProcess();
            return 0;
        });
        TScript script;
        script.exclude = {ooAllowUndo};
        const TRun run = runOperation(otMove, tree.path("src"), other.path(), script);
        QVERIFY(run.messages.isEmpty());
        const TTreeState source = treeState(tree.path("src"));
        const TTreeState destination = treeState(other.path());
        verifyNothingLost(before, source, destination);
        QVERIFY(partialFiles(other.path()).isEmpty());
        QVERIFY(source.size() < before.size());
        QVERIFY(destination.size() < before.size());
        QVERIFY(run.log.join(u'\n').contains(GetLangText(40205)));
        Platform::RemoveTree(Platform::PathBytes(tree.path()));
        Platform::RemoveTree(Platform::PathBytes(other.path(QStringLiteral("raw\xff\xfe.txt"))));
    }

    void acrossVolumesAbortedMidFile()
    {
        TTmpfs other(QStringLiteral("64m"));
        if (!other.isMounted())
            QSKIP("tmpfs cannot be mounted here");
        TempTree tree;
        writeFile(Platform::PathBytes(tree.path("src/big.bin")), randomBytes(20 * 1024 * 1024));
        const TTreeState before = treeState(tree.path("src"));
        SetFileCopyFaultHook([](TFileCopyStep step, const QByteArray &, qint64 offset) {
            if (step == TFileCopyStep::Read && offset == 8 * 1024 * 1024)
                abortRunningProcess();
            return 0;
        });
        runOperation(otMove, tree.path("src"), other.path());
        QCOMPARE(treeState(tree.path("src")), before);
        QVERIFY(treeState(other.path()).isEmpty());
    }

    void acrossVolumesWithAFailedCopy()
    {
        TTmpfs other(QStringLiteral("64m"));
        if (!other.isMounted())
            QSKIP("tmpfs cannot be mounted here");
        TempTree tree;
        writeFile(Platform::PathBytes(tree.path("src/d/big.bin")), randomBytes(6 * 1024 * 1024));
        tree.file("src/d/small.txt", "small");
        const TTreeState before = treeState(tree.path("src"));
        SetFileCopyFaultHook([](TFileCopyStep step, const QByteArray &path, qint64 offset) {
            return step == TFileCopyStep::Write && path.endsWith("big.bin") && offset > 0 ? EIO : 0;
        });
        const TRun run = runOperation(otMove, tree.path("src"), other.path());
        QCOMPARE(run.messages,
                 QStringList{withError(40378, other.path(QStringLiteral("d/big.bin")), EIO)});
        QVERIFY(run.log.join(u'\n').contains(GetLangText(41179)));
        // The file that failed stays whole where it was, with its folder; the other one moved.
        QCOMPARE(treeState(tree.path("src")).value("d/big.bin"), before.value("d/big.bin"));
        QVERIFY(!treeState(tree.path("src")).contains("d/small.txt"));
        QCOMPARE(treeState(other.path()).value("d/small.txt"), before.value("d/small.txt"));
        QVERIFY(partialFiles(other.path()).isEmpty());
    }

    void folderIntoItself()
    {
        TempTree tree;
        tree.file("A/B/x.txt", "x");
        QVERIFY(QFile::link(tree.path("A"), tree.path("L")));
        const TTreeState before = treeState(tree.path("A"));
        for (const QString &into : {QStringLiteral("A/B"), QStringLiteral("L/B")}) {
            TScript script;
            script.names = {QStringLiteral("A")};
            script.confirmations = {crOneYes}; // skip this folder
            const TRun run = runOperation(otMove, tree.path(), tree.path(into), script);
            QCOMPARE(run.asked, QList<TConfirmationType>{ctMoveSourceIsDestination});
            QCOMPARE(treeState(tree.path("A")), before);
        }
    }

    void mergesIntoAnExistingFolder()
    {
        TempTree tree;
        tree.file("src/a/y.txt", "new y");
        tree.file("src/a/x.txt", "new x");
        tree.file("dst/a/x.txt", "old x");
        tree.file("dst/a/z.txt", "z");
        TScript script;
        script.exclude = {ooAllowUndo};
        script.confirmations = {crOneYes, crOneYes}; // the folder, then x.txt
        const TRun run = runOperation(otMove, tree.path("src"), tree.path("dst"), script);
        QCOMPARE(run.asked, (QList<TConfirmationType>{ctOverwrite, ctOverwrite}));
        QCOMPARE(tree.read("dst/a/x.txt"), QByteArray("new x"));
        QCOMPARE(tree.read("dst/a/y.txt"), QByteArray("new y"));
        QCOMPARE(tree.read("dst/a/z.txt"), QByteArray("z"));
        QVERIFY(!tree.exists("src/a"));
    }

    void renameConflict()
    {
        TempTree tree;
        tree.file("src/report.txt", "new");
        tree.file("dst/report.txt", "old");
        tree.file("dst/report(1).txt", "older");
        TScript script;
        script.confirmations = {crRename};
        runOperation(otMove, tree.path("src"), tree.path("dst"), script);
        QCOMPARE(tree.read("dst/report(2).txt"), QByteArray("new"));
        QCOMPARE(tree.read("dst/report.txt"), QByteArray("old"));
        QVERIFY(!tree.exists("src/report.txt"));
    }

private:
    QTemporaryDir fSettings;
};

QTEST_GUILESS_MAIN(TestFileMove)
#include "tst_filemove.moc"
