// Split and merge run by a process of their own: part sizes and contents, the merge script run by
// /bin/sh, conflicts, the faults that must leave nothing of a file behind, and what a killed split
// leaves.

#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/zelvoleftovers.h"
#include "foundation/languages.h"
#include "operations/filecopyfaults.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoprocess.h"
#include "operations/zelvooperationhooks.h"
#include "platform/entrypaths.h"
#include "platform/rawfiles.h"
#include "specialops/splitparts.h"
#include "specialops/tzelvomergeoperation.h"
#include "specialops/tzelvosplitoperation.h"
#include "tests/common/rawtempdir.h"
#include "tests/common/scratchvolume.h"

#include <QDir>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Collects what one run gave back. The two lists are filled by the hooks while the operation
// works, in the order the questions came, so a test can check both how often the user was asked
// and about what.
struct TOutcome
{
    TZelvoOperationResult result = orSuccess;
    QStringList messages;
    QList<TConfirmationType> asked;
};

// The same size and seed give the same bytes each time, so a failing test fails the same way
// again. The content does not repeat in any simple pattern, so parts joined in the wrong order do
// not compare equal.
QByteArray bytesOf(qsizetype size, quint32 seed = 1)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char(generator.generate() & 0xff);
    // Each byte is the low 8 bits of one 32-bit draw.
    return data;
}

// The checks in here return only from this helper: a failure marks the test as failed, but the
// caller runs on.
void writeBytes(const QByteArray &path, const QByteArray &content)
{
    // roundTrip expects this mode, 0640, on the parts, so the two must change together. O_TRUNC
    // lets a test write the same name again with shorter content.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
    QVERIFY(fd >= 0);
    QCOMPARE(Platform::WriteAllBytes(fd, content), 0);
    ::close(fd);
}

QByteArray readBytes(const QByteArray &path)
{
    QFile file(QString::fromLocal8Bit(path));
    // Names that are not UTF-8 go by descriptor.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    // A missing file gives a text of its own, so it cannot pass for an empty one, such as the
    // empty last part of an exact multiple.
    if (fd < 0)
        return "<missing>";
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    return file.readAll();
}

// The names in folder, sorted.
QList<QByteArray> namesIn(const QByteArray &folder)
{
    QList<QByteArray> names;
    Platform::RawDirectory directory;
    // A folder that cannot be opened gives an empty list, the same answer as for an empty folder.
    if (directory.Open(folder) != 0)
        return names;
    Platform::RawDirectory::Entry entry;
    while (directory.Next(entry))
        names << QByteArray(entry.name, qsizetype(entry.nameLength));
    // The system lists a folder in no fixed order. The sort is by bytes, so capitals come first:
    // "Merge 'b.bin'.sh" stands before "b.bin.000" in the expected lists.
    std::sort(names.begin(), names.end());
    return names;
}

qint64 sizeOf(const QByteArray &path)
{
    struct stat st = {};
    // The -1 keeps a missing file apart from one of 0 bytes.
    return ::stat(path.constData(), &st) == 0 ? qint64(st.st_size) : -1;
}

} // namespace

class tst_SplitMerge : public QObject
{
    Q_OBJECT

private:
    // initTestCase points ZELVO_SETTINGS_DIR here, so the test does not depend on the user's own
    // settings. The folder is removed when the test object goes.
    QTemporaryDir fSettings;

    // One run of the operation class on the named items of sourceFolder (all when none), into
    // destinationFolder; questions answered from the lists (default OK and Yes).
    template<typename TOperation>
    TOutcome run(const QByteArray &sourceFolder,
                 const QList<QByteArray> &names,
                 const QByteArray &destinationFolder,
                 qint64 splitSize = 0,
                 QList<int> messageAnswers = {},
                 QList<TConfirmationResult> confirmations = {})
    {
        TOutcome outcome;
        // The hooks hold references to outcome and to the answer lists of this call, so they have
        // to be cleared before it returns.
        SetShowConfirmationHook([&](TConfirmationType type,
                                    TZelvoFile *,
                                    TZelvoFile *,
                                    bool *,
                                    TZelvoOperationType,
                                    TConfirmationResults) {
            outcome.asked << type;
            // Answers are used up from the front. With {crRename} the first question gets a
            // rename, and a second one would get crOneYes.
            return confirmations.isEmpty() ? crOneYes : confirmations.takeFirst();
        });
        const auto message = [&](const QString &text) {
            outcome.messages << text;
            return messageAnswers.isEmpty() ? int(mrOk) : messageAnswers.takeFirst();
        };
        // Plain messages and those with a check box go through the same function, so they share
        // one list of answers and one list of texts.
        SetMessageDlgHook(
            [&](const QString &text, TMsgDlgType, TMsgDlgButtons, int) { return message(text); });
        SetMessageDlgCheckHook(
            [&](const QString &text, TMsgDlgType, TMsgDlgButtons, int, const QString &, bool &) {
                return message(text);
            });
        auto *process = new TZelvoProcess(nullptr, nullptr);
        // Kept in the object for as long as the run lasts, so that a fault hook called from inside
        // the operation can reach the process and abort it.
        fProcess = process;
        auto *operation
            = static_cast<TOperation *>(ZelvoOperationClass<TOperation>().Create(process));
        // Decided at compile time, so the merge class needs no SetSplitSize. A merge ignores
        // splitSize.
        if constexpr (std::is_same_v<TOperation, TZelvoSplitOperation>) {
            operation->SetOperationType(otSplit);
            operation->SetSplitSize(splitSize);
        } else {
            operation->SetOperationType(otMerge);
        }
        // With names given the folder is not listed: it holds just the items added below, whatever
        // else lies on the disk. The names stay bytes up to DiskFileFromRawPath, so one that is
        // not UTF-8 arrives unchanged.
        TZelvoFolder *source = DiskFolderFromPath(Platform::PathText(sourceFolder));
        if (names.isEmpty())
            source->OpenFolder({});
        for (const QByteArray &name : names)
            source->AddFile(DiskFileFromRawPath(sourceFolder + '/' + name).release(), false);
        operation->SetSourceFolder(source);
        operation->SetDestinationFolder(DiskFolderFromPath(Platform::PathText(destinationFolder)));
        // The process is not started. The state is set by hand, and Prepare and Execute are then
        // called from here, so the fault hooks and answers work within this call.
        process->SetState(psRunning);
        // The steps as the process's run takes them, for their result.
        outcome.result = operation->Prepare();
        // Execute runs only after a successful Prepare; otherwise the result of Prepare is the
        // result of the run.
        if (outcome.result == orSuccess)
            outcome.result = operation->Execute();
        // The result is already in outcome, and operation is not used past this point. fProcess is
        // cleared at once, so a fault hook that is still set finds null instead of a deleted
        // process.
        delete process;
        fProcess = nullptr;
        ClearOperationHooks();
        return outcome;
    }

    // Null except during run. A hook that uses it has to check it first.
    TZelvoProcess *fProcess = nullptr;

    // Runs the script with /bin/sh from another working folder: its exit code.
    static int runScript(QByteArray script)
    {
        // A name that is no text reaches the shell through a link beside it.
        if (QString::fromUtf8(script).toUtf8() != script) {
            // Bytes that are not UTF-8 do not come back the same from a QString, and QProcess
            // takes its arguments as QString. The link lies in the script's own folder, so a
            // script that looks for its parts beside the path it was called by still finds them.
            const QByteArray link = Platform::FolderOfPathBytes(script) + "/run-merge.sh";
            ::unlink(link.constData());
            // The target is the bare name, which a link resolves from its own folder. A link from
            // an earlier call is unlinked first, since symlink fails on an existing name and
            // awkwardNames runs its script twice.
            if (::symlink(Platform::NameOfPathBytes(script).constData(), link.constData()) != 0)
                return -1;
            script = link;
        }
        QProcess shell;
        // The script gets no help from the working folder: called from the root, it has to find
        // its parts and write its result by itself.
        shell.setWorkingDirectory(QDir::rootPath());
        shell.start(QStringLiteral("/bin/sh"), {QString::fromLocal8Bit(script)});
        if (!shell.waitForFinished(60000))
            return -1;
        // A crash, like a timeout above, gives -1, which no shell exit code (0 to 255) can equal.
        return shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        ScratchVolume::PrepareNamespace();
        // In this locale the comma groups digits, yet the rows "comma" and "KB" of splitSizes
        // expect it to be read as a decimal sign.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        SetLanguageFolder(QStringLiteral(ZELVO_LANGUAGE_DIR));
        // Some tests look for English words in messages, such as "is an unfinished file" in
        // killedInsidePart, so the language has to be loaded before them.
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
        // Set before the modules below start, so that it already holds whenever they look for it.
        // The value ends in a slash.
        qputenv("ZELVO_SETTINGS_DIR", fSettings.path().toUtf8() + '/');
        InitializeFileModel();
        InitializeDiskFiles();
        GlobalOperationHandler();
        GlobalContainers();
    }
    void cleanupTestCase()
    {
        // The reverse of the order in initTestCase: the operation handler goes before the disk
        // files, and the file model goes last.
        FreeGlobalOperationHandler();
        FinalizeDiskFiles();
        FinalizeFileModel();
    }
    // Qt Test calls this after each test function and each data row, failed ones too, so a fault
    // hook cannot fire in the next test.
    void cleanup() { SetFileCopyFaultHook({}); }

    void splitSizes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("unit");
        QTest::addColumn<qint64>("bytes");
        const QStringList presets = TZelvoSplitOperation::PresetTexts();
        QCOMPARE(presets.size(), 5);
        // Paired with the presets by position, so a change in their order fails here. The last
        // value is above 2147483647, so the sizes need 64 bits.
        const qint64 expected[] = {1509949, 4152361, 103809024, 664377754, 4252017623};
        for (int i = 0; i < 5; ++i)
            QTest::addRow("preset %d", i) << presets.at(i) << 0 << expected[i];
        // With unit 0 the unit is read from the text itself: 4.5 * 1048576 = 4718592.
        QTest::newRow("comma") << "4,5 MB" << 0 << qint64(4718592);
        QTest::newRow("bytes") << "1000" << 1 << qint64(1000);
        // Units 1 to 5 run from bytes to TB in steps of 1024: 1.5 * 1024 = 1536 here, and 0.5 *
        // 1024^4 = 549755813888 in the row "TB".
        QTest::newRow("KB") << "1,5" << 2 << qint64(1536);
        QTest::newRow("MB") << "2" << 3 << qint64(2097152);
        QTest::newRow("GB") << "4096" << 4 << qint64(4398046511104);
        QTest::newRow("TB") << "0.5" << 5 << qint64(549755813888);
        QTest::newRow("zero") << "0" << 0 << qint64(0);
        // A negative size comes back as it is, and a text without a number gives 0. Telling these
        // from a usable size is left to the caller.
        QTest::newRow("negative") << "-1" << 1 << qint64(-1);
        QTest::newRow("no number") << "abc" << 3 << qint64(0);
    }
    void splitSizes()
    {
        QFETCH(QString, text);
        QFETCH(int, unit);
        QFETCH(qint64, bytes);
        QCOMPARE(splitparts::SplitSizeFromText(text, unit, TZelvoSplitOperation::PresetTexts()),
                 bytes);
    }

    // Asks both classes what they accept. The answer for a merge depends on the names in the
    // source and on the second argument.
    void classAnswers()
    {
        QTemporaryDir dir;
        const QByteArray root = Platform::PathBytes(dir.path());
        writeBytes(root + "/a.bin", "a");
        writeBytes(root + "/b.bin.000", "b");
        TZelvoFolderPtr destination(DiskFolderFromPath(dir.path()));
        // Builds a folder that holds just the given names without listing the disk, so "a.bin"
        // alone can be tried although "b.bin.000" lies beside it.
        const auto folderOf = [&](const QList<QByteArray> &names) {
            TZelvoFolderPtr folder(DiskFolderFromPath(dir.path()));
            for (const QByteArray &name : names)
                folder->AddFile(DiskFileFromRawPath(root + '/' + name).release(), false);
            return folder;
        };
        const TZelvoOperationClass &split = ZelvoOperationClass<TZelvoSplitOperation>();
        const TZelvoOperationClass &merge = ZelvoOperationClass<TZelvoMergeOperation>();
        TZelvoFolderPtr plain = folderOf({"a.bin"});
        TZelvoFolderPtr both = folderOf({"a.bin", "b.bin.000"});
        QCOMPARE(split.CanHandle(otSplit, false, plain.get(), destination.get(), {}), chrFast);
        QCOMPARE(split.CanHandle(otMerge, false, plain.get(), destination.get(), {}), chrNo);
        QCOMPARE(merge.CanHandle(otMerge, false, plain.get(), destination.get(), {}), chrNo);
        // With the second argument true the merge takes even a source without any part. With
        // false, as in the next check, one name ending in .000 is enough, although the other item
        // is no part.
        QCOMPARE(merge.CanHandle(otMerge, true, plain.get(), destination.get(), {}), chrFast);
        QCOMPARE(merge.CanHandle(otMerge, false, both.get(), destination.get(), {}), chrFast);
        QVERIFY(!split.GetAvailableOperationOptions().contains(ooCRCCheck));
        QVERIFY(!merge.GetAvailableOperationOptions().contains(ooCRCCheck));
    }

    // Split, check each part, rebuild with the script from another folder, merge back.
    void roundTrip_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("splitSize");
        QTest::addColumn<QList<qint64>>("parts");
        // Two full parts take 8304722 bytes, which leaves 10000000 - 8304722 = 1695278 for the
        // third.
        QTest::newRow("three parts")
            << qint64(10000000) << qint64(4152361) << QList<qint64>{4152361, 4152361, 1695278};
        // An exact multiple gets an empty part at its end. The last part is thus shorter than the
        // others in this case too, and a merge can tell a complete set from one that has lost its
        // end.
        QTest::newRow("exact multiple")
            << qint64(3000) << qint64(1000) << QList<qint64>{1000, 1000, 1000, 0};
        // Even an empty file gives one part, so there is a .000 to merge from.
        QTest::newRow("empty") << qint64(0) << qint64(1000) << QList<qint64>{0};
        // 1000 parts of 10 bytes and one of 5 make 10005. The last part has number 1000, which no
        // longer fits three digits.
        QList<qint64> many(1000, 10);
        many << 5;
        QTest::newRow("1001 parts") << qint64(10005) << qint64(10) << many;
    }
    void roundTrip()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, splitSize);
        QFETCH(QList<qint64>, parts);
        QTemporaryDir dir;
        const QByteArray root = Platform::PathBytes(dir.path());
        QDir().mkpath(dir.filePath(QStringLiteral("src")));
        QDir().mkpath(dir.filePath(QStringLiteral("out")));
        const QByteArray content = bytesOf(size);
        writeBytes(root + "/src/data.zip", content);
        // The first entry is the access time, the second the modification time. They differ in
        // their nanoseconds, so a copy that mixed up the two or kept whole seconds only would fail
        // the checks of st_mtim below.
        const struct timespec times[2] = {{1500000000, 1}, {1500000000, 123456789}};
        QCOMPARE(::utimensat(AT_FDCWD, (root + "/src/data.zip").constData(), times, 0), 0);

        const TOutcome split
            = run<TZelvoSplitOperation>(root + "/src", {"data.zip"}, root + "/out", splitSize);
        QCOMPARE(split.result, orSuccess);
        QVERIFY(split.messages.isEmpty());
        QList<QByteArray> expectedNames{"Merge 'data.zip'.sh"};
        QByteArray joined;
        for (qsizetype n = 0; n < parts.size(); ++n) {
            const QByteArray part = splitparts::PartPath(root + "/out/data.zip", n);
            expectedNames << Platform::NameOfPathBytes(part);
            QCOMPARE(sizeOf(part), parts.at(n));
            joined += readBytes(part);
            struct stat st = {};
            QCOMPARE(::stat(part.constData(), &st), 0);
            QCOMPARE(st.st_mtim.tv_nsec, 123456789L);
            // The parts take the mode of the source, which writeBytes made.
            QCOMPARE(st.st_mode & 0777, mode_t(0640));
        }
        // Number order is not byte order: "data.zip.1000" sorts between "data.zip.100" and
        // "data.zip.101".
        std::sort(expectedNames.begin(), expectedNames.end());
        // The whole listing is compared, so a temporary file left behind fails the test as well.
        QCOMPARE(namesIn(root + "/out"), expectedNames);
        QVERIFY(joined == content);
        if (parts.size() == 1001)
            QVERIFY(expectedNames.contains("data.zip.1000"));

        // The script names every part, the empty last one too, and rebuilds the file.
        const QByteArray script = root + "/out/Merge 'data.zip'.sh";
        struct stat st = {};
        QCOMPARE(::stat(script.constData(), &st), 0);
        QVERIFY(st.st_mode & S_IXUSR);
        const QByteArray text = readBytes(script);
        QVERIFY(text.startsWith("#!/bin/sh\n"));
        // The shell would take a carriage return as part of the last word on its line, here the
        // name of the rebuilt file.
        QVERIFY(!text.contains('\r'));
        const QByteArray lastPart = splitparts::PartPath("data.zip", parts.size() - 1);
        // The last part stands directly before the redirection. For three parts the text looked
        // for is " 'data.zip.002' > 'data.zip'" and a line end.
        QVERIFY(text.contains(' ' + splitparts::ShellQuote(lastPart) + " > 'data.zip'\n"));
        QCOMPARE(runScript(script), 0);
        QVERIFY(readBytes(root + "/out/data.zip") == content);

        // The merge of the first part gives the file back with its part's time.
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("out/data.zip"))));
        QDir().mkpath(dir.filePath(QStringLiteral("merged")));
        // Only the first part is handed over; the merge finds the others in the folder by their
        // numbers.
        const TOutcome merge
            = run<TZelvoMergeOperation>(root + "/out", {"data.zip.000"}, root + "/merged");
        QCOMPARE(merge.result, orSuccess);
        QVERIFY(merge.messages.isEmpty());
        QCOMPARE(namesIn(root + "/merged"), QList<QByteArray>{"data.zip"});
        QVERIFY(readBytes(root + "/merged/data.zip") == content);
        QCOMPARE(::stat((root + "/merged/data.zip").constData(), &st), 0);
        // The time has gone from the source to the parts and from there to the merged file,
        // nanoseconds included.
        QCOMPARE(st.st_mtim.tv_nsec, 123456789L);
    }

    // Names the shell would take apart: each survives the script and the merge.
    void awkwardNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        // A single quote would end a quoted word in the script, so it needs escaping there.
        QTest::newRow("quote") << QByteArray("it's");
        QTest::newRow("substitution") << QByteArray("$(touch pwned)");
        // Without the "--" that the script gives to cat, this name would be read as an option.
        QTest::newRow("leading dash") << QByteArray("-n file");
        // The bytes ff and fe do not occur in UTF-8, so any step that takes this name through a
        // QString loses it. runScript uses its link for this row.
        QTest::newRow("not utf-8") << QByteArray("raw\xff\xfe name");
    }
    void awkwardNames()
    {
        QFETCH(QByteArray, name);
        RawTempDir dir;
        const QByteArray root = Platform::PathBytes(dir.path());
        // 2500 bytes split at 1000 give parts of 1000, 1000 and 500.
        const QByteArray content = bytesOf(2500, 7);
        writeBytes(root + '/' + name, content);
        QCOMPARE(run<TZelvoSplitOperation>(root, {name}, root, 1000).result, orSuccess);
        // The source has to move away first: the script writes the same name in the same folder
        // and refuses to replace a file.
        QCOMPARE(::rename((root + '/' + name).constData(), (root + "/original").constData()), 0);
        const QByteArray script = root + "/Merge '" + name + "'.sh";
        QCOMPARE(runScript(script), 0);
        QVERIFY(readBytes(root + '/' + name) == content);
        // A command run from the name would leave its file in the shell's starting folder, the
        // root, or in the folder the script changed to, so both are looked at.
        QVERIFY(!QFile::exists(QStringLiteral("/pwned")));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("pwned"))));
        // Run again, the script refuses to replace the file it made.
        writeBytes(root + '/' + name, "keep me");
        QVERIFY(runScript(script) != 0);
        QCOMPARE(readBytes(root + '/' + name), QByteArray("keep me"));
        // With the name free again, the merge meets no conflict and has nothing to ask.
        QCOMPARE(::unlink((root + '/' + name).constData()), 0);
        QCOMPARE(run<TZelvoMergeOperation>(root, {name + ".000"}, root).result, orSuccess);
        QVERIFY(readBytes(root + '/' + name) == content);
    }

    // An abort, a full disk, a source that grows: nothing of the file is left, the next file goes.
    void abortInSecondPart()
    {
        QTemporaryDir dir;
        const QByteArray root = Platform::PathBytes(dir.path());
        const QByteArray content = bytesOf(5000);
        writeBytes(root + "/a.bin", content);
        // The hook is called at the steps of a copy. It returns 0 to let the step go on, or an
        // errno value to make it fail.
        SetFileCopyFaultHook([this](TFileCopyStep step, const QByteArray &, qint64 offset) {
            // By this offset the whole first part, bytes 0 to 1499, has been read, so there is
            // finished work to undo. The read itself is let through; the run ends through the
            // abort of the process.
            if (step == TFileCopyStep::Read && offset >= 2000 && fProcess)
                fProcess->Abort(false);
            return 0;
        });
        const TOutcome outcome = run<TZelvoSplitOperation>(root, {"a.bin"}, root, 1500);
        QCOMPARE(outcome.result, orAborted);
        // The parts were to go into the source's own folder, so this one listing shows that no
        // part, no script and no temporary file stayed.
        QCOMPARE(namesIn(root), QList<QByteArray>{"a.bin"});
        QVERIFY(readBytes(root + "/a.bin") == content);
    }

    // A split killed inside its third part (SIGKILL, on a file system without nameless files)
    // leaves each part it made under a hidden temporary name, since parts get their names only
    // once all are written. The next listing names each one as unfinished, and removing them
    // leaves the source alone in its folder, as before the split.
    void killedInsidePart()
    {
        QTemporaryDir dir;
        const QByteArray root = Platform::PathBytes(dir.path());
        const QByteArray content = bytesOf(5000);
        writeBytes(root + "/a.bin", content);
        // The child reports through the pipe when it has reached the third part, so the parent
        // kills it at a known point and not after a guessed delay.
        int pipeFds[2];
        QCOMPARE(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            SetFileCopyFaultHook([&](TFileCopyStep step, const QByteArray &path, qint64 offset) {
                // The error a file system gives when it cannot make a file without a name. The
                // step carries the folder as its path then, so the making of named files is not
                // hit.
                if (step == TFileCopyStep::CreateDestination && path == root)
                    return EOPNOTSUPP;
                // The third part begins at byte 3000, after two parts of 1500. The child tells the
                // parent and then stands still with that part open.
                if (step == TFileCopyStep::Read && offset >= 3000) {
                    (void)::write(pipeFds[1], "x", 1);
                    ::pause(); // waits for the kill
                }
                return 0;
            });
            // Should the split end without the kill, the child leaves by _exit. That skips
            // destructors, so the child does not delete the temporary folder the parent still
            // works in.
            run<TZelvoSplitOperation>(root, {"a.bin"}, root, 1500);
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        char byte = 0;
        // The parent has closed its own writing end before this. If the child dies early, read
        // therefore returns 0 and the check fails, instead of waiting for ever.
        QCOMPARE(::read(pipeFds[0], &byte, 1), ssize_t(1));
        ::close(pipeFds[0]);
        QCOMPARE(::kill(child, SIGKILL), 0);
        int status = 0;
        // The child is reaped before the folder is listed, so the process id in the leftovers
        // belongs to no process, not even a zombie.
        QCOMPARE(::waitpid(child, &status, 0), child);
        // Makes sure that the signal ended the child, and not its own _exit(0).
        QVERIFY(WIFSIGNALED(status));

        QList<Platform::Leftover> told;
        SetLeftoversFoundHook(
            [&](const QByteArray &folder, const QList<Platform::Leftover> &found) {
                if (folder == root)
                    told += found;
            });
        // The hook refers to the local list told, and a failed check returns early, so the guard
        // takes the hook away on every way out.
        const auto unhook = qScopeGuard([] { SetLeftoversFoundHook({}); });
        TZelvoFolderPtr listed(DiskFolderFromPath(Platform::PathText(root)));
        QVERIFY(listed && listed->OpenFolder({}));
        // The parts at 0, 1500 and 3000 had been begun; the fourth, with the last 500 bytes, had
        // not.
        QCOMPARE(told.size(), 3);
        for (const Platform::Leftover &leftover : std::as_const(told)) {
            QCOMPARE(leftover.kind, Platform::Leftover::Kind::Partial);
            QCOMPARE(leftover.pid, qint64(child));
            const QString text = DescribeLeftover(leftover);
            QVERIFY2(text.contains(QStringLiteral("is an unfinished file")), qPrintable(text));
            QCOMPARE(Platform::RemoveLeftover(root, leftover), 0);
        }
        QCOMPARE(namesIn(root), QList<QByteArray>{"a.bin"});
        QVERIFY(readBytes(root + "/a.bin") == content);
    }

    void fullDisk()
    {
        ScratchVolume volume;
        QString why;
        // The mount can be refused on some machines; the test is then skipped with the reason.
        if (!volume.mountTemporary(why, "size=16k,mode=0755"))
            QSKIP(qPrintable(why));
        QTemporaryDir dir;
        const QByteArray root = Platform::PathBytes(dir.path());
        // 64 KiB would need sixteen full parts of 4 KiB, but the 16 KiB volume holds four at most,
        // so the split of this file fails part of the way.
        writeBytes(root + "/big.bin", bytesOf(64 * 1024));
        writeBytes(root + "/small.bin", bytesOf(1000));
        const QByteArray out = Platform::PathBytes(volume.path());
        // The one message is answered with OK, which gives up big.bin and goes on to small.bin.
        const TOutcome outcome
            = run<TZelvoSplitOperation>(root, {"big.bin", "small.bin"}, out, 4096, {mrOk});
        QCOMPARE(outcome.result, orError);
        QCOMPARE(outcome.messages.size(), 1);
        QVERIFY2(outcome.messages.first().contains(Platform::ErrorText(ENOSPC)),
                 qPrintable(outcome.messages.first()));
        // small.bin and its script fit because the parts of big.bin were removed first. The result
        // is still orError, although the second file succeeded.
        QCOMPARE(namesIn(out), (QList<QByteArray>{"Merge 'small.bin'.sh", "small.bin.000"}));
    }

    void fullDiskAbort()
    {
        ScratchVolume volume;
        QString why;
        if (!volume.mountTemporary(why, "size=16k,mode=0755"))
            QSKIP(qPrintable(why));
        QTemporaryDir dir;
        const QByteArray root = Platform::PathBytes(dir.path());
        writeBytes(root + "/big.bin", bytesOf(64 * 1024));
        writeBytes(root + "/small.bin", bytesOf(1000));
        const QByteArray out = Platform::PathBytes(volume.path());
        // The same failure as in fullDisk, answered with Abort: the whole run ends, and small.bin
        // is not started.
        const TOutcome outcome
            = run<TZelvoSplitOperation>(root, {"big.bin", "small.bin"}, out, 4096, {mrAbort});
        QCOMPARE(outcome.result, orAborted);
        // Abort skips the other files but not the clean-up: the parts of big.bin written so far
        // are gone too.
        QVERIFY(namesIn(out).isEmpty());
    }

    void sourceGrowsMeanwhile()
    {
        QTemporaryDir dir;
        const QByteArray root = Platform::PathBytes(dir.path());
        writeBytes(root + "/a.bin", bytesOf(5000));
        writeBytes(root + "/b.bin", "bee");
        const QByteArray source = root + "/a.bin";
        // The path is captured by value, because the hook stays set until cleanup(), when the
        // locals of this function are gone.
        SetFileCopyFaultHook([source](TFileCopyStep step, const QByteArray &path, qint64 offset) {
            // Offset 2000 is where the third part of 1000 begins. The file grows from 5000 to 5004
            // bytes there, after the split has begun. The path check keeps b.bin out of it.
            if (step == TFileCopyStep::Read && path == source && offset == 2000) {
                const int fd = ::open(source.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
                if (fd >= 0) {
                    Platform::WriteAllBytes(fd, QByteArray("more"));
                    ::close(fd);
                }
            }
            return 0;
        });
        QDir().mkpath(dir.filePath(QStringLiteral("out")));
        const TOutcome outcome
            = run<TZelvoSplitOperation>(root, {"a.bin", "b.bin"}, root + "/out", 1000);
        QCOMPARE(outcome.result, orError);
        QCOMPARE(outcome.messages.size(), 1);
        QVERIFY(outcome.messages.first().contains(QLatin1String("a.bin")));
        QCOMPARE(namesIn(root + "/out"), (QList<QByteArray>{"Merge 'b.bin'.sh", "b.bin.000"}));
    }

    void partChangesWhileMerged()
    {
        QTemporaryDir dir;
        const QByteArray root = Platform::PathBytes(dir.path());
        // 3000 bytes followed by a shorter part of 10 look like a complete set, so the merge
        // starts and the failure comes from the change alone.
        writeBytes(root + "/a.000", bytesOf(3000));
        writeBytes(root + "/a.001", bytesOf(10));
        const QByteArray first = root + "/a.000";
        SetFileCopyFaultHook([first](TFileCopyStep step, const QByteArray &path, qint64 offset) {
            // Cuts the first part to 100 bytes just as its reading starts. Without a check the
            // merged file would have 110 bytes instead of 3010 and no error.
            if (step == TFileCopyStep::Read && path == first && offset == 0)
                QFile::resize(QString::fromLocal8Bit(first), 100);
            return 0;
        });
        QDir().mkpath(dir.filePath(QStringLiteral("out")));
        const TOutcome outcome = run<TZelvoMergeOperation>(root, {"a.000"}, root + "/out");
        QCOMPARE(outcome.result, orError);
        QCOMPARE(outcome.messages.size(), 1);
        QVERIFY(namesIn(root + "/out").isEmpty());
    }

    void mergeWithMissingPart()
    {
        QTemporaryDir dir;
        const QByteArray root = Platform::PathBytes(dir.path());
        // A gap in the numbers: a.002 shows that there was more, so a.001 is the part to be named.
        writeBytes(root + "/a.000", "first");
        writeBytes(root + "/a.002", "third");
        // The last part moved away: every part left is full, as no split's last part is.
        writeBytes(root + "/b.000", "first");
        // Five bytes like b.000. With no shorter part at the end, the merge has to conclude that
        // b.002 is missing.
        writeBytes(root + "/b.001", "secnd");
        QDir().mkpath(dir.filePath(QStringLiteral("out")));
        for (const auto &[first, missing] : {std::pair{"a.000", "a.001"}, {"b.000", "b.002"}}) {
            const TOutcome outcome = run<TZelvoMergeOperation>(root, {first}, root + "/out");
            QCOMPARE(outcome.result, orError);
            QCOMPARE(outcome.messages.size(), 1);
            // The message has to name the missing part, so that the user knows which file to look
            // for.
            QVERIFY2(outcome.messages.first().contains(QLatin1String(missing)),
                     qPrintable(outcome.messages.first()));
            QVERIFY(namesIn(root + "/out").isEmpty());
        }
    }

    // The conflict rule's rename: a new name for the merged file, and for a part, which the
    // script then names.
    void renamedOnConflict()
    {
        QTemporaryDir dir;
        const QByteArray root = Platform::PathBytes(dir.path());
        writeBytes(root + "/a.000", "one");
        writeBytes(root + "/a.001", "tw");
        writeBytes(root + "/a", "old");
        // The target "a" exists already, and the answer is to rename. The parts of 3 and 2 bytes
        // are a complete set, so this is the only question.
        TOutcome outcome = run<TZelvoMergeOperation>(root, {"a.000"}, root, 0, {}, {crRename});
        QCOMPARE(outcome.result, orSuccess);
        QCOMPARE(outcome.asked.size(), 1);
        QCOMPARE(readBytes(root + "/a"), QByteArray("old"));
        QCOMPARE(readBytes(root + "/a(1)"), QByteArray("onetw"));

        QDir().mkpath(dir.filePath(QStringLiteral("out")));
        writeBytes(root + "/data.zip", "abcdef");
        writeBytes(root + "/out/data.zip.000", "existing");
        // Splitting at 4 bytes gives "abcd" and "ef". Only the first part meets an existing file,
        // so only that one gets a new name.
        outcome = run<TZelvoSplitOperation>(root, {"data.zip"}, root + "/out", 4, {}, {crRename});
        QCOMPARE(outcome.result, orSuccess);
        QCOMPARE(readBytes(root + "/out/data.zip.000"), QByteArray("existing"));
        // The number goes before the part's ending and not after it, so the name still ends in
        // .000.
        QCOMPARE(readBytes(root + "/out/data.zip(1).000"), QByteArray("abcd"));
        QCOMPARE(readBytes(root + "/out/data.zip.001"), QByteArray("ef"));
        const QByteArray script = readBytes(root + "/out/Merge 'data.zip'.sh");
        // The script has to use the new name of the first part: with the old one it would join
        // "existing" to "ef".
        QVERIFY2(script.contains("cat -- 'data.zip(1).000' 'data.zip.001' > 'data.zip'\n"),
                 script.constData());
        // Yes replaces the part only once the whole file is split.
        outcome = run<TZelvoSplitOperation>(root, {"data.zip"}, root + "/out", 4, {}, {crAllYes});
        QCOMPARE(outcome.result, orSuccess);
        QCOMPARE(readBytes(root + "/out/data.zip.000"), QByteArray("abcd"));
    }
};

// Runs with a core application only, so the test needs no display.
QTEST_GUILESS_MAIN(tst_SplitMerge)
#include "tst_splitmerge.moc"
