// The file-system copy end to end, through StartOperations with direct execution: a whole tree
// checked by content and times, another user's files with their attributes, the change reports
// below and from 100 items, rename conflicts, overwriting, and the faults: a full destination,
// read errors, a source that vanishes, an abort in the middle of a file, a copy killed in the
// middle of a file, a destination that cannot be created.

#include "copytestsupport.h"

#include "filesystem/filemodelhelpers.h"
#include "foundation/languages.h"
#include "operations/tzelvofilecopyoperation.h"

#include <QDateTime>
#include <QProcess>

#include <csignal>

using namespace copytest;

namespace {

QString text(int id, const QString &argument)
{
    return FormatLangArg(GetLangText(id), argument);
}

// Builds a fault message as the operation reports it: the text of the id with its argument, then
// on a second line the system's description of the errno value. Tests compare whole messages with
// it, so both parts have to match.
QString withError(int id, const QString &argument, int error)
{
    return text(id, argument) + u'\n' + Platform::ErrorText(error);
}

// The process of the running operation, asked to stop as the close button would.
void abortRunningProcess()
{
    // abortMidFile calls this from a fault hook, in the middle of a copy. RunInMainThread brings
    // the access to the handler's process list to the main thread, whichever thread the hook was
    // called on.
    RunInMainThread([] {
        // Process 0 is the right one because a test runs one operation at a time. With an empty
        // list there is nothing to stop.
        if (GlobalOperationHandler()->ProcessCount() > 0)
            GlobalOperationHandler()->GetProcess(0)->SetState(psAborted);
    });
}

} // namespace

// A typical test builds a TempTree, describes the run in a TScript (names to copy, options,
// answers to questions) and hands it to runOperation. The TRun that comes back holds the messages,
// the questions asked and the log, and the files on disk are checked beside it. Faults come from
// the hook set with SetFileCopyFaultHook, which returns the errno to fail with, or 0 to go on.
class TestFileCopy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initModules(fSettings); }
    void cleanupTestCase() { finalizeModules(); }
    // The hook is global and outlives the test that set it. A failed check returns early, so
    // removing it at the end of a test would not be enough; here it goes in both cases.
    void cleanup() { SetFileCopyFaultHook({}); }

    void classAnswers()
    {
        TempTree tree;
        tree.file("src/a.txt");
        tree.folder("dst");
        TZelvoFolderPtr source = sourceFolderOf(tree.path("src"), {});
        TZelvoFolderPtr destination(DiskFolderFromPath(tree.path("dst")));
        const TZelvoOperationClass &copy = ZelvoOperationClass<TZelvoFileCopyOperation>();
        // This case is accepted: a copy, with items in the source and a destination folder. The
        // three calls of CanHandle after it change one condition at a time, and each change turns
        // the answer to chrNo.
        QCOMPARE(copy.CanHandle(otCopy, false, source.get(), destination.get(), QString()),
                 chrFast);
        QCOMPARE(copy.CanHandle(otMove, false, source.get(), destination.get(), QString()), chrNo);
        QCOMPARE(copy.CanHandle(otCopy, false, source.get(), nullptr, QString()), chrNo);
        TZelvoFolderPtr empty(DiskFolderFromPath(tree.path("dst")));
        QCOMPARE(copy.CanHandle(otCopy, false, empty.get(), destination.get(), QString()), chrNo);
        QCOMPARE(copy.GetDefaultOperationOptions(), TZelvoOperationOptions{ooIncludeSubfolders});
        QVERIFY(copy.GetAvailableOperationOptions().contains(ooNonStop));
        QVERIFY(!copy.GetAvailableOperationOptions().contains(ooPassword));
        QCOMPARE(copy.GetOperationExOptions(),
                 TZelvoOperationExOptions{ooDestinationSpecification});
    }

    void destinationPathsUnderAMask()
    {
        TempTree tree;
        tree.file("src/sub/a.txt");
        tree.file("src/b.txt");
        tree.file("src/other/deep/c.txt");
        tree.folder("dst");
        // The operation is never started. It is given its folders and asked for paths, so no file
        // is written under dst.
        TZelvoFileCopyOperation operation(nullptr);
        operation.SetSourceFolder(DiskFolderFromPath(tree.path("src")));
        operation.SetDestinationFolder(DiskFolderFromPath(tree.path("dst")));
        TZelvoFolder *source = operation.SourceFolder();
        // release() hands the file over to the source folder, so nothing here deletes it. The
        // second argument tells an item chosen itself (false) from one found by expanding a chosen
        // folder (true), and that decides whether a.txt keeps the folder sub in its destination
        // path.
        source->AddFile(DiskFileFromPath(tree.path("src/sub")).release(), false);
        source->AddFile(DiskFileFromPath(tree.path("src/sub/a.txt")).release(), true);
        source->AddFile(DiskFileFromPath(tree.path("src/b.txt")).release(), false);
        // Pasted from another folder below the source's (files of several folders are held by
        // their common folder): beside the others, and what was expanded below it goes into it.
        source->AddFile(DiskFileFromPath(tree.path("src/other/deep")).release(), false);
        source->AddFile(DiskFileFromPath(tree.path("src/other/deep/c.txt")).release(),
                        QStringLiteral("deep"));
        const auto paths = [&] {
            QStringList result;
            for (int i = 0; i < source->Count(); ++i)
                result << Platform::PathText(operation.DestinationPathOf(*source, i));
            return result;
        };
        // src/other/deep arrives as dst/deep: the part "other" between the common folder and the
        // pasted one is dropped.
        QCOMPARE(paths(),
                 (QStringList{tree.path("dst/sub"),
                              tree.path("dst/sub/a.txt"),
                              tree.path("dst/b.txt"),
                              tree.path("dst/deep"),
                              tree.path("dst/deep/c.txt")}));
        // The name mask renames files only; its folder part takes folders and files alike.
        operation.SetDestinationSpecification(QStringLiteral("old/*.bak"));
        // The mask is split at its slash: "old" becomes a folder under dst, and "*.bak" turns
        // b.txt into b.bak. The folders sub and deep keep their names.
        QCOMPARE(paths(),
                 (QStringList{tree.path("dst/old/sub"),
                              tree.path("dst/old/sub/a.bak"),
                              tree.path("dst/old/b.bak"),
                              tree.path("dst/old/deep"),
                              tree.path("dst/old/deep/c.bak")}));
    }

    void copiesTheWholeTree()
    {
        TempTree tree;
        makeTestTree(tree.path("src"));
        tree.folder("dst");
        // Taken before the copy and compared with both sides afterwards, so a change to the source
        // would show as well as a fault in the copy.
        const TTreeState before = treeState(tree.path("src"));

        const TRun run = runOperation(otCopy, tree.path("src"), tree.path("dst"));
        QCOMPARE(run.start, sorOK);
        QVERIFY2(run.messages.isEmpty(), qPrintable(run.messages.join(u'\n')));
        QVERIFY(run.asked.isEmpty());
        // Content, times, modes and link targets all arrived; the source is untouched.
        QCOMPARE(treeState(tree.path("dst")), before);
        QCOMPARE(treeState(tree.path("src")), before);
        // These three lines look at the test tree and not at the copy. They make sure that it
        // holds a link, a read-only file and a name that is not valid UTF-8; without them the
        // comparison above could pass on a tree that lacks the hard cases.
        QVERIFY(before.value("link") == "link a/top.txt");
        QVERIFY(before.value("ro.txt").endsWith(" 444"));
        QVERIFY(before.contains("raw\xff\xfe.txt"));
        QVERIFY(run.log.join(u'\n').contains(QStringLiteral("Total operation time [ms]: ")));
        QVERIFY(run.log.join(u'\n').contains(GetLangText(40206)));
        // QTemporaryDir cannot remove a name that is not UTF-8.
        QCOMPARE(Platform::RemoveTree(Platform::PathBytes(tree.path())), 0);
    }

    // The links of /proc and /sys have a size of 0 in lstat: their whole target arrives anyway.
    void copiesALinkWhoseSizeIsUnknown_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::newRow("sysfs") << QStringLiteral("/sys/class/net") << QStringLiteral("lo");
        QTest::newRow("procfs") << QStringLiteral("/proc/self") << QStringLiteral("exe");
    }

    void copiesALinkWhoseSizeIsUnknown()
    {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        const QByteArray source = Platform::PathBytes(folder + u'/' + name);
        struct stat st = {};
        // A container may lack these links, so a missing one skips the row and does not fail it.
        if (::lstat(source.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            QSKIP("no such link on this system");
        // readlink adds no terminating zero and returns the length, or -1 on failure. The buffer
        // is cut to that length, and std::max turns a failure into an empty text, which the next
        // check refuses.
        QByteArray expected(4096, '\0');
        expected.truncate(
            qsizetype(std::max<ssize_t>(::readlink(source.constData(), expected.data(), 4096), 0)));
        // A buffer sized from the reported 0 plus one byte would give at most one character, so
        // the target has to be longer than that for the row to prove anything.
        QVERIFY(expected.size() > 1);

        TempTree tree;
        tree.folder("dst");
        TScript script;
        // Without the name, the whole of /proc/self or /sys/class/net would be copied and not just
        // the link.
        script.names = {name};
        const TRun run = runOperation(otCopy, folder, tree.path("dst"), script);
        QCOMPARE(run.start, sorOK);
        QVERIFY2(run.messages.isEmpty(), qPrintable(run.messages.join(u'\n')));
        QCOMPARE(treeState(tree.path("dst")).value(name.toUtf8()), "link " + expected);
    }

    // Root's copy of another user's files: extended attributes, access lists, modes and times
    // come along; the owner does not, nor with it the set-user and set-group bits. Folders were
    // filled while private and still end with their own mode and times.
    void copyOfAnotherUsersFiles()
    {
        TempTree tree;
        makeOtherUsersTree(tree.path("src"));
        tree.folder("dst");
        const TTreeState before = treeState(tree.path("src"));
        const TRun run = runOperation(otCopy, tree.path("src"), tree.path("dst"));
        QVERIFY2(run.messages.isEmpty(), qPrintable(run.messages.join(u'\n')));
        for (const QString &name : {QStringLiteral("prog"),
                                    QStringLiteral("private"),
                                    QStringLiteral("private/notes.txt"),
                                    QStringLiteral("shared"),
                                    QStringLiteral("shared/readme.txt")}) {
            const TEntryAttributes source = entryAttributes(tree.path("src/" + name));
            const TEntryAttributes copy = entryAttributes(tree.path("dst/" + name));
            QCOMPARE(source.uid, kOtherUser);
            QCOMPARE(copy.uid, ::geteuid());
            QCOMPARE(copy.gid, ::getegid());
            QCOMPARE(copy.xattrs, source.xattrs);
            // Folders are in the list too. Adding a file to a folder changes the folder's
            // modification time, so this holds only if the copy sets a folder's time after filling
            // it.
            QCOMPARE(copy.mtime, source.mtime);
        }
        // Access lists are kept as extended attributes. With these two checks the equal sets above
        // are known to contain an access list and a default one, and not to be equal because both
        // are empty.
        QVERIFY(entryAttributes(tree.path("dst/prog")).xattrs.contains("system.posix_acl_access"));
        QVERIFY(
            entryAttributes(tree.path("dst/private")).xattrs.contains("system.posix_acl_default"));
        TTreeState expected = before;
        // 6755 is set-user (4000) and set-group (2000) on top of 755. The copied program belongs
        // to the user who copied it, so keeping the bits would let it run with that user's rights.
        // The rest of the expected tree stays as in the source.
        QVERIFY(expected["prog"].endsWith(" 6755"));
        expected["prog"].replace(" 6755", " 755");
        QCOMPARE(treeState(tree.path("dst")), expected);
        QVERIFY(!run.log.join(u'\n').contains(u"could not be kept"));
    }

    // A copy killed in the middle of a file (SIGKILL: no clean-up runs) leaves nothing under the
    // file's name, a small file neither. A nameless file goes with the process; a hidden temporary
    // stays, and the next copy into the folder removes it once it is a day old.
    void killedCopy_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("killAt");
        QTest::addColumn<bool>("named");
        // Two ways of writing and two sizes give four rows. The small file has 5 bytes and is
        // stopped at offset 0, the large one at 3 MiB of 6.
        for (const bool named : {false, true}) {
            const char *way = named ? "temporary name" : "nameless";
            QTest::addRow("small file, %s", way) << qint64(5) << qint64(0) << named;
            QTest::addRow("large file, %s", way)
                << qint64(6 * 1024 * 1024) << qint64(3 * 1024 * 1024) << named;
        }
    }
    void killedCopy()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, killAt);
        QFETCH(bool, named);
        TempTree tree;
        const QByteArray content = size < 16 ? QByteArray("small") : randomBytes(size);
        writeFile(Platform::PathBytes(tree.path("src/file.bin")), content);
        tree.file("src/next.txt", "next");
        tree.folder("dst");
        // SIGKILL cannot be caught, so the copy to be killed runs in a process of its own; in the
        // test's process it would end the test.
        QProcess helper;
        // The killed helper's scratch folders go with the test's tree.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), tree.folder(QStringLiteral("tmp")));
        helper.setProcessEnvironment(environment);
        helper.start(QStringLiteral(ZELVO_COPYKILL_HELPER),
                     {tree.path("src"),
                      tree.path("dst"),
                      QStringLiteral("file.bin"),
                      QString::number(killAt),
                      named ? QStringLiteral("1") : QStringLiteral("0")});
        QVERIFY(helper.waitForStarted());
        QByteArray output;
        // Waits until the helper reports "copying". The loop also ends when the helper is no
        // longer running, so one that dies early does not hang the test; the check below then
        // shows its error output.
        while (!output.contains("copying") && helper.state() == QProcess::Running)
            if (helper.waitForReadyRead(120000))
                output += helper.readAllStandardOutput();
        QVERIFY2(output.contains("copying"), helper.readAllStandardError().constData());
        QCOMPARE(::kill(pid_t(helper.processId()), SIGKILL), 0);
        QVERIFY(helper.waitForFinished());
        // CrashExit proves that the signal ended the helper. Had it finished by itself, the checks
        // below would say nothing about a killed copy.
        QCOMPARE(helper.exitStatus(), QProcess::CrashExit);

        QVERIFY(!tree.exists("dst/file.bin"));
        QCOMPARE(tree.read("src/file.bin"), content);
        const QList<QByteArray> left = partialFiles(tree.path("dst"));
        QCOMPARE(left.size(), named ? 1 : 0);
        if (!named)
            return;
        const auto backdate = [](const QString &path) {
            // Two days is past the age of one day at which a leftover is removed. utimensat takes
            // the access time first and the modification time second; both are set.
            const qint64 twoDaysAgo = QDateTime::currentSecsSinceEpoch() - 2 * 24 * 3600;
            const struct timespec times[2] = {{twoDaysAgo, 0}, {twoDaysAgo, 0}};
            QCOMPARE(::utimensat(AT_FDCWD, Platform::PathBytes(path).constData(), times, 0), 0);
        };
        backdate(tree.path("dst/" + QString::fromUtf8(left.first())));
        // Younger ones (a copy still running), folders and entries moved aside stay.
        tree.file("dst/.zelvo-young.part", "young");
        backdate(tree.folder("dst/.zelvo-folder.part"));
        // Old enough to be removed, but its name ends in .replaced and not in .part: it stands for
        // a user's old data.
        backdate(tree.file("dst/.zelvo-old.replaced", "old data"));
        // The second run copies next.txt alone, so what disappears from dst is the work of the
        // clean-up and not of file.bin being copied again.
        TScript script;
        script.names = {QStringLiteral("next.txt")};
        runOperation(otCopy, tree.path("src"), tree.path("dst"), script);
        QCOMPARE(tree.read("dst/next.txt"), QByteArray("next"));
        QCOMPARE(
            partialFiles(tree.path("dst")),
            (QList<QByteArray>{".zelvo-folder.part", ".zelvo-old.replaced", ".zelvo-young.part"}));
    }

    void reportsPerFileBelow100()
    {
        // 99 and 100 are the two sides of the limit. 99 files give 99 utAdded reports and no
        // refresh; with 100 there is not one utAdded but a single utRefresh.
        for (const int count : {99, 100}) {
            TempTree tree;
            for (int i = 0; i < count; ++i)
                tree.file(QStringLiteral("src/f%1.txt").arg(i), "x");
            tree.folder("dst");
            // Reports may be delivered later than they are made. This flush gets rid of those from
            // earlier operations before the recorder exists; the one after the run brings in the
            // run's own before they are counted.
            TReportRecorder::flush();
            TReportRecorder recorder;
            runOperation(otCopy, tree.path("src"), tree.path("dst"));
            TReportRecorder::flush();
            if (count == 99) {
                QCOMPARE(recorder.count(utAdded), 99);
                QCOMPARE(recorder.count(utRefresh), 0);
                QVERIFY(recorder.reports.first().second.startsWith(tree.path("dst/")));
            } else {
                QCOMPARE(recorder.count(utAdded), 0);
                QCOMPARE(recorder.count(utRefresh), 1);
                QCOMPARE(recorder.reports.first().second, tree.path("src"));
            }
        }
    }

    void renameConflictNumbersTheCopy()
    {
        TempTree tree;
        tree.file("src/report.txt", "new");
        tree.file("dst/report.txt", "old");
        tree.file("dst/report(1).txt", "older");
        TScript script;
        script.confirmations = {crRename};
        const TRun run = runOperation(otCopy, tree.path("src"), tree.path("dst"), script);
        QCOMPARE(run.asked, QList<TConfirmationType>{ctOverwrite});
        // report.txt and report(1).txt are both taken in dst, so the next free number is 2. The
        // two existing files keep their content.
        QCOMPARE(tree.read("dst/report(2).txt"), QByteArray("new"));
        QCOMPARE(tree.read("dst/report.txt"), QByteArray("old"));
        QCOMPARE(tree.read("dst/report(1).txt"), QByteArray("older"));
        QVERIFY(run.log.contains(text(40931, tree.path("dst/report(2).txt"))));

        // Copying into its own folder: no yes to choose, rename makes the numbered copy.
        script.confirmations = {crRename};
        // In src the number 1 is free, so the copy becomes report(1).txt although dst holds such a
        // name: numbers are sought in the folder copied into.
        const TRun itself = runOperation(otCopy, tree.path("src"), tree.path("src"), script);
        QCOMPARE(itself.asked, QList<TConfirmationType>{ctOverwrite});
        QCOMPARE(tree.read("src/report(1).txt"), QByteArray("new"));
        QCOMPARE(tree.read("src/report.txt"), QByteArray("new"));
    }

    // The check of the whole run looks at each destination once (the question about the existing
    // one included) and asks the destination's volume for its free space once; the copy looks at
    // nothing again.
    void eachDestinationLookedAtOnce()
    {
        TempTree tree;
        const QByteArray source = Platform::PathBytes(tree.path("src"));
        for (const char *name : {"/a.bin", "/b.bin", "/sub/c.bin"})
            writeFile(source + name, randomBytes(1536 * 1024));
        tree.file("src/small.txt", "small");
        tree.file("dst/a.bin", "old a");
        const TLookCounter counter;
        TScript script;
        script.confirmations = {crOneYes};
        const TRun run = runOperation(otCopy, tree.path("src"), tree.path("dst"), script);
        QVERIFY2(run.messages.isEmpty(), qPrintable(run.messages.join(u'\n')));
        QCOMPARE(run.asked, QList<TConfirmationType>{ctOverwrite});
        QCOMPARE(treeState(tree.path("dst")), treeState(tree.path("src")));
        QCOMPARE(counter.lookups(),
                 onceEach(Platform::PathBytes(tree.path("dst")),
                          {"a.bin", "b.bin", "small.txt", "sub", "sub/c.bin"}));
        QCOMPARE(counter.spaceQuestions(), 1);
    }

    // Another program takes a name after the check found it free: the copy never replaces that
    // file unasked. The question comes when the copy meets it, and its answer holds.
    void aNameTakenSinceTheCheckIsDecidedThen_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QByteArray>("kept");    // dst/x.bin afterwards
        QTest::addColumn<QByteArray>("renamed"); // dst/x(1).bin afterwards ("" : none)
        const QByteArray copy = "the copy";
        const QByteArray other = "the other program's";
        QTest::newRow("overwrite") << int(crOneYes) << copy << QByteArray();
        QTest::newRow("rename") << int(crRename) << other << copy;
        QTest::newRow("skip") << int(crOneNo) << other << QByteArray();
    }
    void aNameTakenSinceTheCheckIsDecidedThen()
    {
        QFETCH(int, answer);
        QFETCH(QByteArray, kept);
        QFETCH(QByteArray, renamed);
        TempTree tree;
        tree.file("src/x.bin", "the copy");
        tree.folder("dst");
        const QByteArray taken = Platform::PathBytes(tree.path("dst/x.bin"));
        // The other program's file appears at the moment the source x.bin is opened, which is
        // after the check of the run and before the copy gets its name. The hook then returns 0,
        // so the copy itself meets no fault.
        const TLookCounter counter([taken](TFileCopyStep step, const QByteArray &path, qint64) {
            if (step == TFileCopyStep::OpenSource && path.endsWith("/x.bin"))
                writeFile(taken, "the other program's");
            return 0;
        });
        TScript script;
        script.exclude = {ooAllowUndo};
        script.confirmations = {TConfirmationResult(answer)};
        const TRun run = runOperation(otCopy, tree.path("src"), tree.path("dst"), script);
        QVERIFY2(run.messages.isEmpty(), qPrintable(run.messages.join(u'\n')));
        QCOMPARE(run.asked, QList<TConfirmationType>{ctOverwrite});
        QCOMPARE(tree.read("dst/x.bin"), kept);
        // An empty renamed column means that there must be no x(1).bin at all, so existence is
        // compared before the content is read.
        QCOMPARE(tree.exists("dst/x(1).bin"), !renamed.isEmpty());
        if (!renamed.isEmpty())
            QCOMPARE(tree.read("dst/x(1).bin"), renamed);
        QVERIFY(partialFiles(tree.path("dst")).isEmpty());
        // Once by the check, once when the copy met the file.
        QCOMPARE(counter.lookups().value(taken), 2);
    }

    void overwriteReplacesOnlyWhenComplete()
    {
        TempTree tree;
        const QByteArray content = randomBytes(5 * 1024 * 1024);
        writeFile(Platform::PathBytes(tree.path("src/a.bin")), content);
        tree.file("dst/a.bin", "old content");
        TScript script;
        script.exclude = {ooAllowUndo};

        // A write that fails half-way leaves the old file as it was.
        SetFileCopyFaultHook([](TFileCopyStep step, const QByteArray &, qint64 offset) {
            // Writes succeed up to 2 MiB of 5, so a good part of the new data is already written
            // when the fault comes. Had it gone into dst/a.bin itself, the old content would be
            // lost by now.
            return step == TFileCopyStep::Write && offset >= 2 * 1024 * 1024 ? EIO : 0;
        });
        script.confirmations = {crOneYes};
        const TRun failed = runOperation(otCopy, tree.path("src"), tree.path("dst"), script);
        QCOMPARE(failed.asked, QList<TConfirmationType>{ctOverwrite});
        QCOMPARE(tree.read("dst/a.bin"), QByteArray("old content"));
        QVERIFY(partialFiles(tree.path("dst")).isEmpty());

        SetFileCopyFaultHook({});
        script.confirmations = {crOneYes};
        const TRun replaced = runOperation(otCopy, tree.path("src"), tree.path("dst"), script);
        QVERIFY(replaced.messages.isEmpty());
        QCOMPARE(tree.read("dst/a.bin"), content);
        QCOMPARE(treeState(tree.path("dst")), treeState(tree.path("src")));
    }

    void overwriteWithUndoKeepsTheOldFileInTheTrash()
    {
        TempTree tree;
        tree.file("src/a.txt", "new");
        tree.file("dst/a.txt", "old");
        TScript script;
        script.include = {ooAllowUndo};
        script.confirmations = {crOneYes};
        runOperation(otCopy, tree.path("src"), tree.path("dst"), script);
        QCOMPARE(tree.read("dst/a.txt"), QByteArray("new"));
        bool found = false;
        // The trash may hold other things, so the entry is found by the path it came from. It is
        // removed after the check so that the files of test runs do not pile up there.
        for (const Platform::TrashEntry &entry : Platform::ListTrash())
            if (entry.OriginalPathText() == tree.path("dst/a.txt")) {
                QFile old(Platform::PathText(entry.FilesPath()));
                QVERIFY(old.open(QIODevice::ReadOnly));
                QCOMPARE(old.readAll(), QByteArray("old"));
                found = true;
                Platform::RemoveFromTrash(entry);
            }
        QVERIFY(found);
    }

    void faults_data()
    {
        QTest::addColumn<QString>("failing"); // the file that meets the fault
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("textId");
        QTest::addColumn<QString>("argument"); // "source", "sourceName" or "destination"
        QTest::addColumn<bool>("named");       // written under a temporary name, not nameless
        // Five faults, each with both ways of writing, and two more for a small file make twelve
        // rows. Texts 40378 and 40379 carry a full path, 40380 and 40381 the bare file name. A
        // failed Rename uses the same text as a destination that cannot be created.
        for (const bool named : {false, true}) {
            const char *suffix = named ? " (temporary name)" : "";
            const QString big = QStringLiteral("big.bin");
            QTest::addRow("destination full (injected)%s", suffix)
                << big << int(TFileCopyStep::Write) << ENOSPC << 40378 << "destination" << named;
            QTest::addRow("unreadable source%s", suffix)
                << big << int(TFileCopyStep::Read) << EIO << 40379 << "source" << named;
            QTest::addRow("source cannot be opened%s", suffix)
                << big << int(TFileCopyStep::OpenSource) << EACCES << 40380 << "sourceName"
                << named;
            QTest::addRow("destination cannot be created%s", suffix)
                << big << int(TFileCopyStep::CreateDestination) << EACCES << 40381 << "sourceName"
                << named;
            QTest::addRow("name cannot be given%s", suffix)
                << big << int(TFileCopyStep::Rename) << EPERM << 40381 << "sourceName" << named;
        }
        // A small file takes one block: it fails at once.
        const QString small = QStringLiteral("small.txt");
        QTest::addRow("small file: destination full")
            << small << int(TFileCopyStep::Write) << ENOSPC << 40378 << "destination" << false;
        QTest::addRow("small file: unreadable source")
            << small << int(TFileCopyStep::Read) << EIO << 40379 << "source" << false;
    }
    void faults()
    {
        QFETCH(QString, failing);
        QFETCH(int, step);
        QFETCH(int, error);
        QFETCH(int, textId);
        QFETCH(QString, argument);
        QFETCH(bool, named);
        TempTree tree;
        const QByteArray bigContent = randomBytes(6 * 1024 * 1024);
        writeFile(Platform::PathBytes(tree.path("src/big.bin")), bigContent);
        tree.file("src/small.txt", "small");
        tree.folder("dst");
        const TTreeState before = treeState(tree.path("src"));
        const auto first = std::make_shared<bool>(true);
        const QByteArray failingName = failing.toUtf8();
        SetFileCopyFaultHook([=](TFileCopyStep at, const QByteArray &path, qint64 offset) {
            // A CreateDestination call whose path is a folder is the attempt to open a nameless
            // file in it. For the rows with a temporary name this is answered with EOPNOTSUPP,
            // which sends the copy to its other way. It comes before the test of the step, so when
            // CreateDestination is itself the failing step, the injected error meets the named
            // file.
            const bool folderCall
                = at == TFileCopyStep::CreateDestination && Platform::IsFolderBytes(path);
            if (named && folderCall)
                return EOPNOTSUPP;
            if (int(at) != step)
                return 0;
            switch (at) {
            // std::exchange returns true the first time and false from then on, so one creation
            // fails and that of the next file goes through. This relies on big.bin coming first in
            // script.names.
            case TFileCopyStep::CreateDestination:
                // The new file's path tells nothing of the file: the first one made is big.bin's.
                return std::exchange(*first, false) ? error : 0;
            case TFileCopyStep::Read:
            case TFileCopyStep::Write:
                // The large file fails half-way, the small one at once.
                return path.endsWith(failingName)
                               && (failingName == "small.txt" || offset >= 3 * 1024 * 1024)
                           ? error
                           : 0;
            default:
                return path.endsWith(failingName) ? error : 0;
            }
        });
        TScript script;
        script.names = {QStringLiteral("big.bin"), QStringLiteral("small.txt")};
        const TRun run = runOperation(otCopy, tree.path("src"), tree.path("dst"), script);

        const QString shown = argument == u"source"       ? tree.path("src/" + failing)
                              : argument == u"sourceName" ? failing
                                                          : tree.path("dst/" + failing);
        const QString expected = withError(textId, shown, error);
        QCOMPARE(run.messages, QStringList{expected});
        QVERIFY(run.log.join(u'\n').contains(expected));
        QVERIFY(run.log.join(u'\n').contains(GetLangText(41179)));
        // Nothing of the failed file arrived; the rest went on; the source is whole.
        QVERIFY(!tree.exists("dst/" + failing));
        if (failing == u"big.bin")
            QCOMPARE(tree.read("dst/small.txt"), QByteArray("small"));
        else
            QCOMPARE(tree.read("dst/big.bin"), bigContent);
        QVERIFY(partialFiles(tree.path("dst")).isEmpty());
        QCOMPARE(treeState(tree.path("src")), before);
    }

    void destinationFullOnTmpfs()
    {
        ScratchVolume small;
        QString why;
        if (!small.mountTemporary(why, "size=4m"))
            QSKIP(qPrintable(why + QStringLiteral(" (the injected ENOSPC row covers the fault)")));
        TempTree tree;
        writeFile(Platform::PathBytes(tree.path("src/big.bin")), randomBytes(8 * 1024 * 1024));
        const TTreeState before = treeState(tree.path("src"));
        TScript script;
        script.confirmations = {crAllYes}; // go on although the space looks short
        const TRun run = runOperation(otCopy, tree.path("src"), small.path(), script);
        QCOMPARE(run.asked, QList<TConfirmationType>{ctNotEnoughSpace});
        // No hook is set: 8 MiB go to a volume of 4 MiB and the error comes from the system. The
        // message must have the same form as in the row with the injected ENOSPC.
        QCOMPARE(run.messages,
                 QStringList{withError(40378, small.path(QStringLiteral("big.bin")), ENOSPC)});
        // The part that was written is removed too, so the volume is empty again and the second
        // run starts from the same state.
        QVERIFY(treeState(small.path()).isEmpty());
        QCOMPARE(treeState(tree.path("src")), before);

        // Answering No skips the file before anything is written.
        script.confirmations = {crOneNo};
        const TRun skipped = runOperation(otCopy, tree.path("src"), small.path(), script);
        QVERIFY(skipped.messages.isEmpty());
        QVERIFY(treeState(small.path()).isEmpty());
    }

    // Non-stop mode skips a file for lack of space: the log names the reason, and a file skipped
    // that way is a failure of the run.
    void nonStopSkipForLackOfSpace()
    {
        ScratchVolume small;
        QString why;
        if (!small.mountTemporary(why, "size=4m"))
            QSKIP(qPrintable(why));
        TempTree tree;
        tree.file("src/a.txt", "a");
        // 2 MiB fit into the empty volume of 4 MiB, so the check of the whole run lets b.bin pass.
        writeFile(Platform::PathBytes(tree.path("src/b.bin")), randomBytes(2 * 1024 * 1024));
        TScript script;
        script.nonStop = true;
        script.names = {QStringLiteral("a.txt"), QStringLiteral("b.bin")};
        // Another program takes the space after the check of the whole and before b.bin.
        const QByteArray filler = Platform::PathBytes(small.path(QStringLiteral("filler")));
        SetFileCopyFaultHook([filler](TFileCopyStep step, const QByteArray &path, qint64) {
            // Opening a.txt is the signal because that file comes first in script.names. 3 MiB of
            // filler leave at most 1 MiB, too little for the 2 MiB of b.bin, so the lack of space
            // has to be noticed when its turn comes.
            if (step == TFileCopyStep::OpenSource && path.endsWith("a.txt")) {
                const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                const QByteArray block = randomBytes(3 * 1024 * 1024);
                Platform::WriteAllBytes(fd, block);
                ::close(fd);
            }
            return 0;
        });
        const TRun run = runOperation(otCopy, tree.path("src"), small.path(), script);
        const QString log = run.log.join(u'\n');
        QVERIFY2(log.contains(text(40929, tree.path("src/b.bin")) + u'\n' + GetLangText(40825)),
                 qPrintable(log));
        QVERIFY(!log.contains(u"not supported"));
        QVERIFY(log.contains(GetLangText(41179)));
        // With the filler gone the volume is nearly empty, so c.bin with its 6 MiB is refused for
        // its size alone.
        QCOMPARE(Platform::RemoveEntry(filler), 0);
        QVERIFY(!QFile::exists(small.path(QStringLiteral("b.bin"))));
        QCOMPARE(tree.read("src/b.bin").size(), 2 * 1024 * 1024);

        // Too large from the start: the check of the whole skips it, with the same reason.
        SetFileCopyFaultHook({});
        writeFile(Platform::PathBytes(tree.path("src/c.bin")), randomBytes(6 * 1024 * 1024));
        script.names = {QStringLiteral("c.bin")};
        const TRun tooLarge = runOperation(otCopy, tree.path("src"), small.path(), script);
        QVERIFY(tooLarge.log.join(u'\n').contains(text(40929, tree.path("src/c.bin")) + u'\n'
                                                  + GetLangText(40825)));
        QVERIFY(!QFile::exists(small.path(QStringLiteral("c.bin"))));
    }

    void sourceVanishesMidCopy()
    {
        TempTree tree;
        const QByteArray content = randomBytes(6 * 1024 * 1024);
        writeFile(Platform::PathBytes(tree.path("src/big.bin")), content);
        tree.folder("dst");
        // Removed while its data is read: the open file still gives all of it.
        SetFileCopyFaultHook([](TFileCopyStep step, const QByteArray &path, qint64 offset) {
            // The hook acts at offset 2 MiB exactly, so a read has to start there: a block size
            // that does not divide 2 MiB would pass it by, and the check for the missing source
            // would fail. On Linux the data of an unlinked file stay until its last open
            // descriptor is closed.
            if (step == TFileCopyStep::Read && offset == 2 * 1024 * 1024)
                ::unlink(path.constData());
            return 0;
        });
        const TRun run = runOperation(otCopy, tree.path("src"), tree.path("dst"));
        QVERIFY(run.messages.isEmpty());
        QVERIFY(!tree.exists("src/big.bin"));
        QCOMPARE(tree.read("dst/big.bin"), content);

        // Cut short while read: the copy is refused, nothing is left.
        writeFile(Platform::PathBytes(tree.path("src/cut.bin")), content);
        SetFileCopyFaultHook([](TFileCopyStep step, const QByteArray &path, qint64 offset) {
            // The file shrinks from 6 to 3 MiB when 2 MiB have been read. Reading can go on to 3
            // MiB and then meets the end too early; this is reported with ENODATA as a read error,
            // not taken for a shorter file.
            if (step == TFileCopyStep::Read && offset == 2 * 1024 * 1024)
                ::truncate(path.constData(), 3 * 1024 * 1024);
            return 0;
        });
        const TRun cut = runOperation(otCopy, tree.path("src"), tree.path("dst"));
        QCOMPARE(cut.messages, QStringList{withError(40379, tree.path("src/cut.bin"), ENODATA)});
        QVERIFY(!tree.exists("dst/cut.bin"));
        QVERIFY(partialFiles(tree.path("dst")).isEmpty());
    }

    void abortMidFile()
    {
        TempTree tree;
        writeFile(Platform::PathBytes(tree.path("src/big.bin")), randomBytes(20 * 1024 * 1024));
        tree.file("src/zzz.txt", "after");
        tree.folder("dst");
        const TTreeState before = treeState(tree.path("src"));
        SetFileCopyFaultHook([](TFileCopyStep step, const QByteArray &, qint64 offset) {
            // The hook returns 0, so the read itself succeeds and the copy must stop because of
            // the state psAborted. At 8 of 20 MiB there is unfinished data that has to go.
            if (step == TFileCopyStep::Read && offset == 8 * 1024 * 1024)
                abortRunningProcess();
            return 0;
        });
        TScript script;
        // zzz.txt comes second. The empty dst afterwards shows that an abort ends the run and does
        // not merely skip the current file.
        script.names = {QStringLiteral("big.bin"), QStringLiteral("zzz.txt")};
        const TRun run = runOperation(otCopy, tree.path("src"), tree.path("dst"), script);
        QVERIFY(run.messages.isEmpty());
        QVERIFY(treeState(tree.path("dst")).isEmpty());
        QCOMPARE(treeState(tree.path("src")), before);
        QVERIFY(run.log.join(u'\n').contains(GetLangText(40205)));
    }

    void nonStopLogsInsteadOfAsking()
    {
        TempTree tree;
        tree.file("src/a.txt", "new a");
        tree.file("src/b.txt", "new b");
        tree.file("dst/a.txt", "old a");
        SetFileCopyFaultHook([](TFileCopyStep step, const QByteArray &path, qint64) {
            return step == TFileCopyStep::Read && path.endsWith("b.txt") ? EIO : 0;
        });
        TScript script;
        script.nonStop = true;
        script.conflict = nscSkip;
        const TRun run = runOperation(otCopy, tree.path("src"), tree.path("dst"), script);
        QVERIFY(run.asked.isEmpty());
        QVERIFY(run.messages.isEmpty());
        QCOMPARE(tree.read("dst/a.txt"), QByteArray("old a"));
        QVERIFY(!tree.exists("dst/b.txt"));
        // A file skipped because of a name conflict is logged with its destination path;
        // nonStopSkipForLackOfSpace expects the same text with the source path.
        QVERIFY(run.log.contains(text(40929, tree.path("dst/a.txt"))));
        QVERIFY(run.log.join(u'\n').contains(withError(40379, tree.path("src/b.txt"), EIO)));
    }

    void overwriteLoggedOnceWritten_data()
    {
        QTest::addColumn<bool>("nonStop");
        QTest::newRow("non-stop overwrite rule") << true;
        QTest::newRow("overwrite answered") << false;
    }
    // "Overwritten" tells of a replacement that happened: a copy that fails on a full volume
    // leaves the old file and no such line.
    void overwriteLoggedOnceWritten()
    {
        QFETCH(bool, nonStop);
        TempTree tree;
        tree.file("src/full.txt", "new full");
        tree.file("src/fine.txt", "new fine");
        tree.file("dst/full.txt", "old full");
        tree.file("dst/fine.txt", "old fine");
        SetFileCopyFaultHook([](TFileCopyStep step, const QByteArray &path, qint64) {
            return step == TFileCopyStep::Write && path.endsWith("full.txt") ? ENOSPC : 0;
        });
        TScript script;
        script.nonStop = nonStop;
        // Rule and answer are set in both rows: the non-stop row uses the rule, the other the
        // answer. crAllYes covers both existing files.
        script.conflict = nscOverwrite;
        script.confirmations = {crAllYes};
        const TRun run = runOperation(otCopy, tree.path("src"), tree.path("dst"), script);
        QCOMPARE(tree.read("dst/full.txt"), QByteArray("old full"));
        QCOMPARE(tree.read("dst/fine.txt"), QByteArray("new fine"));
        // contains and count on a QStringList compare whole entries: the exact line must be absent
        // for full.txt and present once for fine.txt.
        QVERIFY2(!run.log.contains(text(40927, tree.path("dst/full.txt"))),
                 qPrintable(run.log.join(u'\n')));
        QCOMPARE(run.log.count(text(40927, tree.path("dst/fine.txt"))), 1);
        QVERIFY(run.log.join(u'\n').contains(withError(40378, tree.path("dst/full.txt"), ENOSPC)));
    }

private:
    // The settings folder given to initModules is a temporary one and goes with the test object,
    // which keeps a user's own settings out of the tests.
    QTemporaryDir fSettings;
};

// A QCoreApplication is enough here: questions are answered from the script and no window opens.
QTEST_GUILESS_MAIN(TestFileCopy)
#include "tst_filecopy.moc"
