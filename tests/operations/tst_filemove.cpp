// The file-system move end to end, through StartOperations with direct execution: within one
// volume by rename, across volumes (a tmpfs) by copy, check and delete with owner, attributes,
// modes and times kept, merging into an existing folder, folders moved into themselves, rename
// conflicts, and the faults: an abort half-way through a move across volumes, a failed copy, a
// source that another program changes while it is moved, and a volume that keeps no extended
// attributes, after which no byte of the source is lost.
// Also the rules the copy shares with the move: a file never replaces a folder (nor a folder a
// file), a folder never lands inside itself (also through a bind mount), a failed item never ends
// as "Completed", and what no trash can take goes for good only when the user says so (run as
// another user on a volume whose top folder that user cannot write).

#include "copytestsupport.h"

#include "foundation/languages.h"
#include "foundation/toperationtypesmodule.h"
#include "operations/tzelvofilemoveoperation.h"
#include "tests/common/scratchvolume.h"

#include <QProcess>

#include <grp.h>

using namespace copytest;

namespace {

// Set (to a user id) in the environment of this program started again as that user.
constexpr char kAsUser[] = "ZELVO_TEST_AS_USER";

// The end of the run as the log's last line tells it: the text after " - ".
QString finishOf(const TRun &run)
{
    for (qsizetype i = run.log.size() - 1; i >= 0; --i) {
        const qsizetype dash = run.log.at(i).lastIndexOf(QStringLiteral(" - "));
        if (dash >= 0)
            return run.log.at(i).mid(dash + 3);
    }
    return QString();
}

QByteArray fileBytes(const QByteArray &path)
{
    QFile file(Platform::PathText(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hands a folder and everything below it to the user (links themselves, never their targets).
bool giveTree(const QByteArray &root, uid_t user)
{
    if (::lchown(root.constData(), user, user) != 0)
        return false;
    const TTreeState state = treeState(Platform::PathText(root));
    for (auto it = state.begin(); it != state.end(); ++it)
        if (::lchown((root + '/' + it.key()).constData(), user, user) != 0)
            return false;
    return true;
}

// The entries of state at or below name.
TTreeState subtree(const TTreeState &state, const QByteArray &name)
{
    TTreeState part;
    for (auto it = state.begin(); it != state.end(); ++it)
        if (it.key() == name || it.key().startsWith(name + '/'))
            part.insert(it.key(), it.value());
    return part;
}

// The same entries under another top name.
TTreeState renamedTop(const TTreeState &state, const QByteArray &from, const QByteArray &to)
{
    TTreeState renamed;
    for (auto it = state.begin(); it != state.end(); ++it)
        renamed.insert(to + it.key().mid(from.size()), it.value());
    return renamed;
}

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
    void initTestCase()
    {
        // A mount namespace of its own needs a process of one thread: first thing.
        ScratchVolume::PrepareNamespace();
        initModules(fSettings);
    }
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
        ScratchVolume other;
        QString why;
        if (!other.otherVolume(QDir::tempPath(), why, "size=128m"))
            QSKIP(qPrintable(why));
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
        ScratchVolume other;
        QString why;
        if (!other.otherVolume(QDir::tempPath(), why, "size=64m"))
            QSKIP(qPrintable(why));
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
        ScratchVolume other;
        QString why;
        if (!other.mountTemporary(why, "size=64m", "ramfs"))
            QSKIP(qPrintable(why));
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
        QVERIFY2(log.contains(lost(42106, other.path(QStringLiteral("prog")))), qPrintable(log));
        QVERIFY(log.contains(lost(42107, other.path(QStringLiteral("prog")))));
        QVERIFY(log.contains(lost(42107, other.path(QStringLiteral("private")))));
        QVERIFY(!log.contains(GetLangText(42105).left(10)));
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
        ScratchVolume other;
        QString why;
        if (!other.otherVolume(QDir::tempPath(), why, "size=64m"))
            QSKIP(qPrintable(why));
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
                 QStringList{FormatLangArg(GetLangText(42108), tree.path("src/doc.bin"))});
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
        ScratchVolume other;
        QString why;
        if (!other.otherVolume(QDir::tempPath(), why, "size=128m"))
            QSKIP(qPrintable(why));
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
        ScratchVolume other;
        QString why;
        if (!other.otherVolume(QDir::tempPath(), why, "size=64m"))
            QSKIP(qPrintable(why));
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
        ScratchVolume other;
        QString why;
        if (!other.otherVolume(QDir::tempPath(), why, "size=64m"))
            QSKIP(qPrintable(why));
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

    // The source's volume goes away while its copy is made: the source is no longer found, but
    // it was not removed either, and comes back with its volume. The copy stays; the run says so.
    void aSourceNoLongerFoundWasNotRemoved()
    {
        TempTree tree;
        tree.file("src/a.txt", "first");
        tree.file("src/b.txt", "second");
        tree.folder("dst");
        tree.folder("away");
        const QByteArray sourcePath = Platform::PathBytes(tree.path("src/a.txt"));
        const QByteArray awayPath = Platform::PathBytes(tree.path("away/a.txt"));
        const QByteArray destination = Platform::PathBytes(tree.path("dst"));
        SetFileCopyFaultHook([=](TFileCopyStep step, const QByteArray &path, qint64) {
            if (step != TFileCopyStep::Rename)
                return 0;
            // Another volume for the move, so that it copies.
            if (path.startsWith(sourcePath))
                return EXDEV;
            if (path.startsWith(destination) && path.endsWith("/a.txt"))
                ::rename(sourcePath.constData(), awayPath.constData());
            return 0;
        });
        TScript script;
        script.names = {QStringLiteral("a.txt"), QStringLiteral("b.txt")};
        script.exclude = {ooAllowUndo};
        const TRun run = runOperation(otMove, tree.path("src"), tree.path("dst"), script);
        QCOMPARE(run.messages.size(), 1);
        QVERIFY2(run.messages.first().contains(tree.path("dst/a.txt"))
                     && run.messages.first().endsWith(Platform::ErrorText(ENOENT)),
                 qPrintable(run.messages.first()));
        QCOMPARE(finishOf(run), GetLangText(41179));
        QCOMPARE(tree.read("dst/a.txt"), QByteArray("first"));
        QCOMPARE(tree.read("away/a.txt"), QByteArray("first"));
        QCOMPARE(tree.read("dst/b.txt"), QByteArray("second"));
        QVERIFY(!tree.exists("src/b.txt"));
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

    // Each destination is looked at once: by the rename of a whole item within one volume, or by
    // the check of the copy across volumes (whose volume is asked for its free space once); an
    // item that meets an existing one is looked at by its rename only.
    void eachDestinationLookedAtOnce()
    {
        TempTree tree;
        const QByteArray source = Platform::PathBytes(tree.path("src"));
        for (const char *name : {"/a.bin", "/b.bin", "/sub/c.bin"})
            writeFile(source + name, randomBytes(1536 * 1024));
        tree.file("dst/a.bin", "old a");
        TScript script;
        script.exclude = {ooAllowUndo};
        script.confirmations = {crOneYes};
        const QByteArray destination = Platform::PathBytes(tree.path("dst"));
        {
            const TLookCounter counter;
            const TRun run = runOperation(otMove, tree.path("src"), tree.path("dst"), script);
            QVERIFY2(run.messages.isEmpty(), qPrintable(run.messages.join(u'\n')));
            QCOMPARE(run.asked, QList<TConfirmationType>{ctOverwrite});
            QCOMPARE(counter.lookups(), onceEach(destination, {"a.bin", "b.bin", "sub"}));
            QCOMPARE(counter.spaceQuestions(), 0);
        }

        ScratchVolume other;
        QString why;
        if (!other.otherVolume(QDir::tempPath(), why, "size=16m"))
            QSKIP(qPrintable(why));
        const TTreeState moved = treeState(tree.path("dst"));
        writeFile(Platform::PathBytes(other.path(QStringLiteral("a.bin"))), "old a");
        const TLookCounter counter;
        const TRun run = runOperation(otMove, tree.path("dst"), other.path(), script);
        QVERIFY2(run.messages.isEmpty(), qPrintable(run.messages.join(u'\n')));
        QCOMPARE(run.asked, QList<TConfirmationType>{ctOverwrite});
        QCOMPARE(treeState(other.path()), moved);
        QVERIFY(treeState(tree.path("dst")).isEmpty());
        QCOMPARE(
            counter.lookups(),
            onceEach(Platform::PathBytes(other.path()), {"a.bin", "b.bin", "sub", "sub/c.bin"}));
        QCOMPARE(counter.spaceQuestions(), 1);
    }

    // Another program takes a name in a folder being merged after the check found it free: the
    // move asks when it meets it and never replaces that file unasked.
    void aNameTakenWhileMergingIsDecidedThen()
    {
        TempTree tree;
        tree.file("src/a/x.txt", "new x");
        tree.file("src/a/y.txt", "new y");
        tree.file("dst/a/z.txt", "z");
        const QByteArray taken = Platform::PathBytes(tree.path("dst/a/x.txt"));
        const auto once = std::make_shared<std::atomic<bool>>(false);
        const TLookCounter counter([taken,
                                    once](TFileCopyStep step, const QByteArray &path, qint64) {
            if (step == TFileCopyStep::Rename && path.endsWith("/a/x.txt") && !once->exchange(true))
                writeFile(taken, "the other program's");
            return 0;
        });
        TScript script;
        script.exclude = {ooAllowUndo};
        script.confirmations = {crOneYes, crOneNo}; // the folder merges, x.txt stays
        const TRun run = runOperation(otMove, tree.path("src"), tree.path("dst"), script);
        QCOMPARE(run.asked, (QList<TConfirmationType>{ctOverwrite, ctOverwrite}));
        QCOMPARE(tree.read("dst/a/x.txt"), QByteArray("the other program's"));
        QCOMPARE(tree.read("src/a/x.txt"), QByteArray("new x"));
        QCOMPARE(tree.read("dst/a/y.txt"), QByteArray("new y"));
        QVERIFY(!tree.exists("src/a/y.txt"));
        // Once by the check, once when the move met the file.
        QCOMPARE(counter.lookups().value(taken), 2);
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

    // A file meeting a folder of its name, or a folder a file, is never an overwrite: not by a yes
    // remembered from an ordinary conflict, not by the non-stop policy. The item fails, or takes a
    // new name when the user asks so; the other side is never touched.
    void otherKindNeverReplaced_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<bool>("fileOntoFolder");
        QTest::addColumn<bool>("acrossVolumes");
        QTest::addColumn<bool>("rememberedYes");
        QTest::addColumn<int>("answer"); // -1: non-stop with the overwrite policy
        const int no = crOneNo;
        const int rename = crRename;
        const int nonStop = -1;
        QTest::newRow("move file onto folder, no") << int(otMove) << true << false << false << no;
        QTest::newRow("move file onto folder, yes to all before, no")
            << int(otMove) << true << false << true << no;
        QTest::newRow("move file onto folder, yes to all before, rename")
            << int(otMove) << true << false << true << rename;
        QTest::newRow("move folder onto file, yes to all before, no")
            << int(otMove) << false << false << true << no;
        QTest::newRow("move folder onto file, rename")
            << int(otMove) << false << false << false << rename;
        QTest::newRow("move across volumes, file onto folder, yes to all before, no")
            << int(otMove) << true << true << true << no;
        QTest::newRow("move across volumes, folder onto file, rename")
            << int(otMove) << false << true << false << rename;
        QTest::newRow("move file onto folder, non-stop overwrite")
            << int(otMove) << true << false << true << nonStop;
        QTest::newRow("copy file onto folder, yes to all before, no")
            << int(otCopy) << true << false << true << no;
        QTest::newRow("copy file onto folder, rename")
            << int(otCopy) << true << false << false << rename;
        QTest::newRow("copy folder onto file, yes to all before, no")
            << int(otCopy) << false << false << true << no;
        QTest::newRow("copy folder onto file, rename")
            << int(otCopy) << false << false << false << rename;
        QTest::newRow("copy folder onto file, non-stop overwrite")
            << int(otCopy) << false << false << false << nonStop;
    }
    void otherKindNeverReplaced()
    {
        QFETCH(int, operation);
        QFETCH(bool, fileOntoFolder);
        QFETCH(bool, acrossVolumes);
        QFETCH(bool, rememberedYes);
        QFETCH(int, answer);
        ScratchVolume other;
        QString why;
        if (acrossVolumes && !other.otherVolume(QDir::tempPath(), why, "size=16m"))
            QSKIP(qPrintable(why));
        TempTree tree;
        const QString destination = acrossVolumes ? other.path() : tree.path("dst");
        const QByteArray destinationBytes = Platform::PathBytes(destination);
        writeFile(Platform::PathBytes(tree.path("src/a.txt")), "new a");
        writeFile(destinationBytes + "/a.txt", "old a");
        if (fileOntoFolder) {
            writeFile(Platform::PathBytes(tree.path("src/x")), randomBytes(3000));
            writeFile(destinationBytes + "/x/keep.txt", "keep");
            writeFile(destinationBytes + "/x/deeper/more.txt", "more");
        } else {
            writeFile(Platform::PathBytes(tree.path("src/x/inner.txt")), randomBytes(3000));
            writeFile(Platform::PathBytes(tree.path("src/x/sub/deep.txt")), "deep");
            writeFile(destinationBytes + "/x", "keep");
        }
        const TTreeState sourceBefore = subtree(treeState(tree.path("src")), "x");
        const TTreeState destinationBefore = subtree(treeState(destination), "x");

        TScript script;
        script.include = {ooAllowUndo};
        script.names = rememberedYes ? QStringList{QStringLiteral("a.txt"), QStringLiteral("x")}
                                     : QStringList{QStringLiteral("x")};
        if (answer < 0) {
            script.nonStop = true;
            script.conflict = nscOverwrite;
        } else {
            script.confirmations = {TConfirmationResult(answer)};
            if (rememberedYes)
                script.confirmations.prepend(crAllYes);
        }
        const TRun run
            = runOperation(TZelvoOperationType(operation), tree.path("src"), destination, script);
        QCOMPARE(run.start, sorOK);

        QList<TConfirmationType> asked;
        if (answer >= 0) {
            asked = {ctOverwrite};
            if (rememberedYes)
                asked.prepend(ctOverwrite);
        }
        QCOMPARE(run.asked, asked);
        const TTreeState sourceAfter = subtree(treeState(tree.path("src")), "x");
        const TTreeState destinationAfter = treeState(destination);
        // What was in the destination's place is there as it was.
        QCOMPARE(subtree(destinationAfter, "x"), destinationBefore);
        // The ordinary conflict before it was overwritten.
        if (rememberedYes)
            QCOMPARE(fileBytes(destinationBytes + "/a.txt"), QByteArray("new a"));
        if (answer == crRename) {
            QCOMPARE(subtree(destinationAfter, "x(1)"), renamedTop(sourceBefore, "x", "x(1)"));
            QCOMPARE(sourceAfter.isEmpty(), operation == otMove);
            QCOMPARE(finishOf(run), GetLangText(40206));
        } else {
            QVERIFY(!destinationAfter.contains("x(1)"));
            QCOMPARE(sourceAfter, sourceBefore);
            QCOMPARE(finishOf(run), GetLangText(41179));
            const QString reason = FormatLangArg(GetLangText(fileOntoFolder ? 41261 : 41262),
                                                 Platform::PathText(destinationBytes + "/x"));
            QVERIFY2(run.log.contains(reason), qPrintable(run.log.join(u'\n')));
        }
        QVERIFY(partialFiles(destination).isEmpty());
    }

    // Any item that failed makes the run "Completed with errors", whatever the items after it did;
    // the log says why.
    void failureIsNeverCompleted_data()
    {
        QTest::addColumn<bool>("nonStop");
        QTest::newRow("asked") << false;
        QTest::newRow("non-stop") << true;
    }
    void failureIsNeverCompleted()
    {
        QFETCH(bool, nonStop);
        TempTree tree;
        tree.file("src/a.txt", "first");
        tree.file("src/b.txt", "second");
        tree.folder("dst");
        SetFileCopyFaultHook([](TFileCopyStep step, const QByteArray &path, qint64) {
            return step == TFileCopyStep::Rename && path.endsWith("/a.txt") ? EACCES : 0;
        });
        TScript script;
        script.names = {QStringLiteral("a.txt"), QStringLiteral("b.txt")};
        script.nonStop = nonStop;
        const TRun run = runOperation(otMove, tree.path("src"), tree.path("dst"), script);
        QCOMPARE(finishOf(run), GetLangText(41179));
        QVERIFY(run.log.join(u'\n').contains(Platform::ErrorText(EACCES)));
        QCOMPARE(tree.read("src/a.txt"), QByteArray("first"));
        QVERIFY(!tree.exists("dst/a.txt"));
        QCOMPARE(tree.read("dst/b.txt"), QByteArray("second"));
        QVERIFY(!tree.exists("src/b.txt"));
    }

    // A failed rename into a free name and one in place of an existing item are told apart: each
    // has its own text, and an answer remembered for one does not answer the other.
    void renameFailuresApart()
    {
        TempTree tree;
        tree.file("src/a.txt", "new a");
        tree.file("src/b.txt", "b");
        tree.file("src/c.txt", "c");
        tree.file("dst/a.txt", "old a");
        const QByteArray sourceFolder = Platform::PathBytes(tree.path("src"));
        SetFileCopyFaultHook([sourceFolder](TFileCopyStep step, const QByteArray &path, qint64) {
            return step == TFileCopyStep::Rename && path.startsWith(sourceFolder + '/') ? EACCES
                                                                                        : 0;
        });
        TScript script;
        script.exclude = {ooAllowUndo};
        script.names = {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")};
        script.rememberAnswers = true;
        const TRun run = runOperation(otMove, tree.path("src"), tree.path("dst"), script);
        const auto message = [&](int id, const char *name) {
            return FormatLangText(GetLangText(id),
                                  {OperationTypeText(otMove, ottAction), tree.path(name)})
                   + u'\n' + Platform::ErrorText(EACCES);
        };
        QCOMPARE(run.messages,
                 (QStringList{message(42101, "dst/a.txt"), message(42100, "dst/b.txt")}));
        // c.txt took the answer remembered for b.txt.
        QVERIFY2(run.log.contains(message(42100, "dst/c.txt") + QStringLiteral(" Reply:OK")),
                 qPrintable(run.log.join(u'\n')));
        QCOMPARE(tree.read("dst/a.txt"), QByteArray("old a"));
        for (const char *name : {"src/a.txt", "src/b.txt", "src/c.txt"})
            QVERIFY(tree.exists(name));
    }

    // Non-stop with "skip on error": a file the destination has no room for is skipped, named in
    // the log with the reason, and the run does not end as "Completed".
    void noRoomIsAnError()
    {
        ScratchVolume small;
        QString why;
        if (!small.mountTemporary(why, "size=1m"))
            QSKIP(qPrintable(why));
        TempTree tree;
        writeFile(Platform::PathBytes(tree.path("src/big.bin")), randomBytes(3 * 1024 * 1024));
        tree.file("src/small.txt", "fits");
        const TTreeState before = treeState(tree.path("src"));
        TScript script;
        script.nonStop = true;
        script.error = nseSkipOnError;
        const TRun run = runOperation(otMove, tree.path("src"), small.path(), script);
        QCOMPARE(finishOf(run), GetLangText(41179));
        const QString skipped = FormatLangArg(GetLangText(40929), tree.path("src/big.bin")) + u'\n'
                                + GetLangText(40825);
        QVERIFY2(run.log.contains(skipped), qPrintable(run.log.join(u'\n')));
        QCOMPARE(treeState(tree.path("src")).value("big.bin"), before.value("big.bin"));
        QCOMPARE(treeState(small.path()).value("small.txt"), before.value("small.txt"));
        QVERIFY(!treeState(small.path()).contains("big.bin"));
        QVERIFY(partialFiles(small.path()).isEmpty());
    }

    // A folder never lands inside itself: not by a move or a copy into its own subfolder, and not
    // through a bind mount of that subfolder elsewhere (whose path shares nothing with it).
    void neverInsideItself_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<bool>("throughBindMount");
        QTest::newRow("move through a bind mount") << int(otMove) << true;
        QTest::newRow("copy through a bind mount") << int(otCopy) << true;
        QTest::newRow("copy into its subfolder") << int(otCopy) << false;
    }
    void neverInsideItself()
    {
        QFETCH(int, operation);
        QFETCH(bool, throughBindMount);
        TempTree tree;
        tree.file("A/B/x.txt", "x");
        tree.file("A/top.txt", "top");
        ScratchVolume bind;
        QString why;
        if (throughBindMount && !bind.bind(tree.path("A/B"), tree.path("mnt"), why))
            QSKIP(qPrintable(why));
        const TTreeState before = treeState(tree.path("A"));
        TScript script;
        script.names = {QStringLiteral("A")};
        script.confirmations = {crOneYes}; // skip this folder
        const TRun run = runOperation(TZelvoOperationType(operation),
                                      tree.path(),
                                      throughBindMount ? tree.path("mnt") : tree.path("A/B"),
                                      script);
        QCOMPARE(run.asked, QList<TConfirmationType>{ctMoveSourceIsDestination});
        QCOMPARE(treeState(tree.path("A")), before);
    }

    // Where no trash can be made (the user cannot write the volume's top folder), what an overwrite
    // or a move would put in the trash goes for good only when the user says so, asked once per
    // run; a no keeps it and fails the item. Run as another user in a child process.
    void noTrashAsksOnce_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<bool>("awayFromVolume"); // else onto existing files on it
        QTest::addColumn<int>("answer");
        QTest::newRow("move away, yes") << int(otMove) << true << int(crAllYes);
        QTest::newRow("move away, no") << int(otMove) << true << int(crAllNo);
        QTest::newRow("copy overwriting, yes") << int(otCopy) << false << int(crAllYes);
        QTest::newRow("copy overwriting, no") << int(otCopy) << false << int(crAllNo);
        QTest::newRow("move overwriting within it, yes") << int(otMove) << false << int(crAllYes);
        QTest::newRow("move overwriting within it, no") << int(otMove) << false << int(crAllNo);
    }
    void noTrashAsksOnce()
    {
        QFETCH(int, operation);
        QFETCH(bool, awayFromVolume);
        QFETCH(int, answer);
        constexpr uid_t kUser = 65534;
        // The mount point outlives the volume, so that it is empty when it is removed.
        QTemporaryDir volumeDir;
        ScratchVolume volume;
        QString why;
        if (!volume.mount(volumeDir.path(), why))
            QSKIP(qPrintable(why));
        const QByteArray top = Platform::PathBytes(volumeDir.path());
        // The user's own side: another volume, holding the home trash.
        QTemporaryDir home;
        const QByteArray homeBytes = Platform::PathBytes(home.path());
        const QByteArray user = top + "/user";
        const QByteArray source = awayFromVolume ? user + "/src" : homeBytes + "/src";
        const QByteArray target = awayFromVolume ? homeBytes + "/dst" : user + "/dst";
        const QByteArray moveSource
            = operation == otMove && !awayFromVolume ? user + "/src" : source;
        writeFile(moveSource + "/a.txt", randomBytes(5000));
        writeFile(moveSource + "/b.txt", "new b");
        Platform::MakeFolders(target);
        if (!awayFromVolume) {
            writeFile(target + "/a.txt", "old a");
            writeFile(target + "/b.txt", "old b");
        }
        // The language files, where the user can read them: the clone may sit in a folder only
        // its owner may enter.
        const QString languages = Platform::PathText(homeBytes + "/languages");
        QVERIFY(QDir().mkpath(languages));
        const QDir languageFolder(GetLanguageFolder());
        const QStringList languageFiles
            = languageFolder.entryList({QStringLiteral("lang_*.ini")}, QDir::Files | QDir::Hidden);
        QVERIFY2(!languageFiles.isEmpty(), qPrintable(languageFolder.path()));
        for (const QString &name : languageFiles)
            QVERIFY(QFile::copy(languageFolder.filePath(name), languages + u'/' + name));
        for (const QByteArray &path : {user, homeBytes})
            QVERIFY(giveTree(path, kUser));
        const TTreeState sourceBefore = treeState(Platform::PathText(moveSource));
        const TTreeState targetBefore = treeState(Platform::PathText(target));

        // The operation runs as the user in this program started again (a fresh process, so that
        // no thread of this one is copied in a state it cannot leave).
        QList<TConfirmationResult> answers{TConfirmationResult(answer)};
        if (!awayFromVolume)
            answers.prepend(crAllYes); // overwrite both
        QStringList answerTexts;
        for (const TConfirmationResult each : answers)
            answerTexts << QString::number(int(each));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kAsUser), QString::number(kUser));
        environment.insert(QStringLiteral("ZELVO_TEST_OPERATION"), QString::number(operation));
        environment.insert(QStringLiteral("ZELVO_TEST_SOURCE"), Platform::PathText(moveSource));
        environment.insert(QStringLiteral("ZELVO_TEST_TARGET"), Platform::PathText(target));
        environment.insert(QStringLiteral("ZELVO_TEST_ANSWERS"), answerTexts.join(u','));
        environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           Platform::PathText(homeBytes + "/data"));
        environment.insert(QStringLiteral("HOME"), Platform::PathText(homeBytes));
        environment.insert(QStringLiteral("ZELVO_LANGUAGE_DIR"), languages);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(240000));
        const QByteArray text = child.readAllStandardOutput();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 (text + child.readAllStandardError()).constData());
        const QList<QByteArray> lines = text.split('\n');
        QVERIFY(lines.size() >= 3);
        const QByteArray finish = lines.at(0);
        const QByteArray asked = lines.at(1).trimmed();
        const QString log = QString::fromUtf8(lines.at(2));

        // No trash folder was made on the volume, and the question came once for both files.
        QVERIFY(!Platform::EntryExists(top + "/.Trash-65534"));
        QCOMPARE(asked,
                 awayFromVolume ? QByteArray::number(int(ctDelete))
                                : QByteArray::number(int(ctOverwrite)) + ' '
                                      + QByteArray::number(int(ctDelete)));
        QVERIFY2(log.contains(FormatLangArg(GetLangText(41263), QString())), text.constData());
        const TTreeState sourceAfter = treeState(Platform::PathText(moveSource));
        const TTreeState targetAfter = treeState(Platform::PathText(target));
        if (answer == crAllYes) {
            QCOMPARE(QString::fromUtf8(finish), GetLangText(40206));
            // Everything arrived; what was replaced or moved away is gone for good.
            QCOMPARE(targetAfter.value("a.txt"), sourceBefore.value("a.txt"));
            QCOMPARE(targetAfter.value("b.txt"), sourceBefore.value("b.txt"));
            if (operation == otMove)
                QVERIFY(sourceAfter.isEmpty());
        } else {
            QCOMPARE(QString::fromUtf8(finish), GetLangText(41179));
            QVERIFY2(log.contains(FormatLangArg(GetLangText(41264), QString())), text.constData());
            // Nothing that could not go to the trash is gone.
            if (awayFromVolume) {
                QCOMPARE(sourceAfter, sourceBefore);
            } else {
                QCOMPARE(targetAfter, targetBefore);
                QCOMPARE(sourceAfter, sourceBefore);
            }
        }
        QVERIFY(partialFiles(Platform::PathText(target)).isEmpty());
    }

private:
    QTemporaryDir fSettings;
};

// The other user's side of noTrashAsksOnce: this program, started again with kAsUser set, becomes
// that user before anything else runs, moves or copies as it is told, and prints the end of the
// run, the questions asked and the log.
int runAsUser(int argc, char *argv[])
{
    const uid_t user = uid_t(qEnvironmentVariableIntValue(kAsUser));
    if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0
        || ::setresuid(user, user, user) != 0)
        return 100;
    QCoreApplication app(argc, argv);
    QTemporaryDir settings;
    initModules(settings);
    TScript script;
    script.include = {ooAllowUndo};
    for (const QString &each : qEnvironmentVariable("ZELVO_TEST_ANSWERS").split(u','))
        script.confirmations << TConfirmationResult(each.toInt());
    const TRun run
        = runOperation(TZelvoOperationType(qEnvironmentVariableIntValue("ZELVO_TEST_OPERATION")),
                       qEnvironmentVariable("ZELVO_TEST_SOURCE"),
                       qEnvironmentVariable("ZELVO_TEST_TARGET"),
                       script);
    finalizeModules();
    QByteArray text = finishOf(run).toUtf8() + '\n';
    for (const TConfirmationType type : run.asked)
        text += QByteArray::number(int(type)) + ' ';
    text += '\n' + run.log.join(u'|').toUtf8() + '\n';
    QFile out;
    return out.open(stdout, QIODevice::WriteOnly) && out.write(text) == text.size() ? 0 : 101;
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kAsUser))
        return runAsUser(argc, argv);
    QCoreApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestFileMove test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_filemove.moc"
