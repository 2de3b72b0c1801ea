// The batch rename on real files: clashes, chains and swaps, the undo steps and the undo script,
// a name taken meanwhile, an abort, a refused move, a run killed inside a swap and items inside an
// archive.
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/zelvoleftovers.h"
#include "foundation/languages.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoprocess.h"
#include "operations/tzelvoundo.h"
#include "operations/zelvooperationhooks.h"
#include "specialops/tsearchreplacepair.h"
#include "specialops/tzelvoadvancedrenameoperation.h"
#include "tests/common/otheruser.h"
#include "tests/common/temptree.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One line of a batch. From may lie in a subfolder, and To may hold a slash, which moves the file
// into a subfolder.
struct TRename
{
    QString From; // relative to the folder
    QString To;   // the new name as typed
};

struct TOutcome
{
    QList<TConfirmationType> asked;
    QStringList messages;
    // Borrowed from the undo history, so it must not be deleted or kept past cleanupTestCase. Null
    // when the run added no group to the history.
    TZelvoUndoGroup *group = nullptr;
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A marker instead of an empty array, so that a missing file can't pass for an empty one in a
    // comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The files of folder (hidden ones too, the script left out) with their contents.
QMap<QString, QByteArray> contentsOf(const QString &folder)
{
    // Sorted by name, so two states compare equal whatever order the disk lists them in. Hidden
    // files are included so that a temporary name left behind breaks a comparison; subfolders are
    // not looked into.
    QMap<QString, QByteArray> out;
    const QDir dir(folder);
    for (const QString &name :
         dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (name != TZelvoAdvancedRenameOperation::UndoScriptName())
            out.insert(name, readFile(dir.filePath(name)));
    }
    return out;
}

} // namespace

// Each test lays out files with newFolder, runs a real operation through rename and compares what
// contentsOf then finds. The file contents identify the files: after a swap "x" must hold "Y",
// which the names alone would not show. The file model, the undo history and the settings folder
// are shared by the whole run, while each test gets its own folder and hooks.
class tst_AdvancedRename : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fSettings;
    // Every folder of the run lives here, so that nothing is left behind.
    QTemporaryDir fFolders;
    // The history the operation records its steps in once initTestCase has registered it. rename
    // reads its count to find the group a run added.
    std::unique_ptr<TZelvoUndo> fUndo;
    int fRun = 0;

    QString newFolder(const QMap<QString, QByteArray> &files)
    {
        // The counter never goes back, so the rows of a data test don't see each other's files or
        // undo scripts.
        const QString folder = fFolders.filePath(QStringLiteral("run-%1").arg(++fRun));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (auto it = files.begin(); it != files.end(); ++it) {
            QFile file(folder + u'/' + it.key());
            if (file.open(QIODevice::WriteOnly))
                file.write(it.value());
        }
        return folder;
    }

    // Runs the batch on folder's pairs, answering questions from the script.
    TOutcome rename(const QString &folder,
                    const QList<TRename> &renames,
                    QList<TConfirmationResult> answers = {},
                    QList<int> messageAnswers = {},
                    const std::function<void(TZelvoBaseProcess *)> &before = {})
    {
        // The hooks below refer to this object and to the answer lists, which die with this call;
        // that is why they are cleared before it returns.
        TOutcome outcome;
        SetShowConfirmationHook([&](TConfirmationType type,
                                    TZelvoFile *,
                                    TZelvoFile *,
                                    bool *,
                                    TZelvoOperationType,
                                    TConfirmationResults) {
            outcome.asked << type;
            // Answers are used up in order. When they run out, the reply is Yes, so an unexpected
            // question doesn't stop the run; it shows up in asked, which the test has to check.
            return answers.isEmpty() ? crOneYes : answers.takeFirst();
        });
        // Both message hooks end here, so the texts land in one list in the order shown and draw
        // on one list of answers.
        const auto message = [&](const QString &text) {
            outcome.messages << text;
            return messageAnswers.isEmpty() ? int(mrOk) : messageAnswers.takeFirst();
        };
        SetMessageDlgHook(
            [&](const QString &text, TMsgDlgType, TMsgDlgButtons, int) { return message(text); });
        SetMessageDlgCheckHook(
            [&](const QString &text, TMsgDlgType, TMsgDlgButtons, int, const QString &, bool &) {
                return message(text);
            });
        auto *process = new TZelvoProcess(nullptr, nullptr);
        auto *operation = static_cast<TZelvoAdvancedRenameOperation *>(
            ZelvoOperationClass<TZelvoAdvancedRenameOperation>().Create(process));
        operation->SetOperationType(otMove);
        TZelvoFolder *source = DiskFolderFromPath(folder);
        for (const TRename &rename : renames) {
            auto pair = std::make_unique<TSearchReplacePair>(
                std::unique_ptr<TZelvoFile>(DiskFileFromPath(folder + u'/' + rename.From)),
                QString());
            pair->TargetName = rename.To;
            // The dialog isn't involved in this run, so the pair gets its target name and both
            // flags by hand.
            pair->WillRename = pair->TakesPart = true;
            operation->RenamePairs().push_back(std::move(pair));
        }
        operation->SetSourceFolder(source);
        // The process exists but hasn't started yet: a test can keep the pointer here to act on
        // the run from a move hook. The pointer is dead once rename returns.
        if (before)
            before(process);
        const int groups = fUndo->Count();
        process->SetState(psRunning);
        process->Execute(false);
        // A run that recorded nothing leaves the count as it was, and the group stays null rather
        // than pointing at an earlier run's group.
        if (fUndo->Count() > groups)
            outcome.group = fUndo->GetGroup(fUndo->Count() - 1).get();
        delete process;
        ClearOperationHooks();
        return outcome;
    }

private Q_SLOTS:
    // The English texts are loaded because tests look for words in messages. The settings folder
    // is redirected before the modules start, and the undo history is registered last.
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        SetLanguageFolder(QStringLiteral(ZELVO_LANGUAGE_DIR));
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
        qputenv("ZELVO_SETTINGS_DIR", fSettings.path().toUtf8() + '/');
        InitializeFileModel();
        InitializeDiskFiles();
        GlobalOperationHandler();
        GlobalContainers();
        fUndo = std::make_unique<TZelvoUndo>(fSettings.filePath(QStringLiteral("undo.xml")));
        SetZelvoUndoHistory(fUndo.get());
    }
    void cleanupTestCase()
    {
        // Unregistered before it is destroyed, so that the global pointer never leads to a dead
        // history.
        SetZelvoUndoHistory(nullptr);
        fUndo.reset();
        FreeGlobalOperationHandler();
        FinalizeDiskFiles();
        FinalizeFileModel();
    }
    // Several move hooks capture locals of their test by reference. QTest calls this after each
    // test function and data row, a failed one too, so no hook outlives what it refers to.
    void cleanup() { TZelvoAdvancedRenameOperation::SetBeforeMoveHook({}); }

    // A change of case alone is no clash with the file itself, and a target with a slash creates
    // the missing subfolder. Neither may ask or report anything.
    void caseOnlyAndSubfolder()
    {
        const QString folder = newFolder({{"photo.jpg", "P"}, {"name.txt", "N"}});
        const TOutcome outcome
            = rename(folder, {{"photo.jpg", "Photo.JPG"}, {"name.txt", "sub/name.txt"}});
        QVERIFY(outcome.asked.isEmpty());
        QVERIFY(outcome.messages.isEmpty());
        QCOMPARE(contentsOf(folder), (QMap<QString, QByteArray>{{"Photo.JPG", "P"}}));
        QCOMPARE(readFile(folder + QStringLiteral("/sub/name.txt")), QByteArray("N"));
    }

    // "a.txt" beside "A.txt" is another file: renaming to it asks.
    void clashes_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("files"); // name=content after the run
        // With Yes the moved file replaces the other one, so three files become two and "a.txt"
        // holds "old A".
        QTest::newRow("yes") << int(crOneYes) << QStringList{"a.txt=old A", "b.txt=B"};
        QTest::newRow("no") << int(crOneNo) << QStringList{"A.txt=old A", "a.txt=a", "b.txt=B"};
        // With Rename both files stay, and the newcomer gets a number before its extension.
        QTest::newRow("rename") << int(crRename)
                                << QStringList{"a(1).txt=old A", "a.txt=a", "b.txt=B"};
    }
    void clashes()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, files);
        const QString folder = newFolder({{"A.txt", "old A"}, {"a.txt", "a"}, {"b.txt", "B"}});
        // A.txt takes a.txt's name; b.txt follows with no clash at all.
        const TOutcome outcome = rename(
            folder, {{"A.txt", "a.txt"}, {"b.txt", "b.txt"}}, {TConfirmationResult(answer)});
        // One question for the real clash, none for b.txt, whose target is the name it already
        // has.
        QCOMPARE(outcome.asked.size(), 1);
        QMap<QString, QByteArray> expected;
        // Splits at the first equals sign: "a.txt=old A" gives the name "a.txt" and the content
        // "old A".
        for (const QString &file : files)
            expected.insert(file.section(u'=', 0, 0), file.section(u'=', 1).toUtf8());
        QCOMPARE(contentsOf(folder), expected);
    }

    // The batch has to order its own moves: c must leave before b can take its name, and b before
    // a. A swap has no such order, so one file steps aside under a temporary name first.
    void chainAndSwapThenUndo()
    {
        const QMap<QString, QByteArray> before
            = {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"x", "X"}, {"y", "Y"}, {"p", "P"}, {"q", "Q"}};
        const QString folder = newFolder(before);
        // a to b to c to d (a chain, listed in the worst order), x and y swapped, and a cycle
        // of three.
        const TOutcome outcome = rename(
            folder,
            {{"a", "b"}, {"b", "c"}, {"c", "d"}, {"x", "y"}, {"y", "x"}, {"p", "q"}, {"q", "r"}});
        QVERIFY2(outcome.asked.isEmpty(), "no question for a name the batch frees");
        QVERIFY(outcome.messages.isEmpty());
        QCOMPARE(contentsOf(folder),
                 (QMap<QString, QByteArray>{{"b", "1"},
                                            {"c", "2"},
                                            {"d", "3"},
                                            {"x", "Y"},
                                            {"y", "X"},
                                            {"q", "P"},
                                            {"r", "Q"}}));
        // The script holds a line for each step, temporary names included, last first.
        const QByteArray script
            = readFile(folder + u'/' + TZelvoAdvancedRenameOperation::UndoScriptName());
        QVERIFY(script.startsWith("#!/bin/sh\n"));
        // The first line plus one for each move: three for a, b and c, two for p and q, since r is
        // free, and three for the swap with its step aside. Counting lines works because none of
        // these names holds a line break.
        QCOMPARE(script.count('\n'), 1 + 8);

        // The undo dialog's way: the steps in reverse.
        QVERIFY(outcome.group);
        // The order matters: a to b was the last step of its chain, so it has to go back first to
        // free "b" for the file now called "c". Going forward, the first step undone would find
        // its old name still taken.
        for (int i = outcome.group->Count() - 1; i >= 0; --i)
            QVERIFY(outcome.group->GetItem(i)->ExecuteUndo());
        QCOMPARE(contentsOf(folder), before);
    }

    // Names that a shell would split, expand or take for options unless the script quotes them: a
    // quote, a command substitution, a line break, a leading dash and a backslash. Each file holds
    // its own name, so a mix-up shows in the contents.
    void undoScriptRestoresOddNames()
    {
        const QByteArray odd[]
            = {"it's.txt", "$(touch pwned).txt", "two\nlines.txt", "-rf.txt", "back\\slash.txt"};
        QMap<QString, QByteArray> files;
        QList<TRename> renames;
        for (const QByteArray &name : odd) {
            files.insert(QString::fromUtf8(name), name);
            renames.append(
                {QString::fromUtf8(name), QStringLiteral("renamed-") + QString::fromUtf8(name)});
        }
        const QString folder = newFolder(files);
        rename(folder, renames);
        QCOMPARE(contentsOf(folder).size(), files.size());
        // Shows that the renames took place; without it the comparison at the end would also hold
        // if nothing had ever moved.
        QVERIFY(!contentsOf(folder).contains(QString::fromUtf8(odd[0])));
        const QString script = folder + u'/' + TZelvoAdvancedRenameOperation::UndoScriptName();
        // Checked apart, since the run below hands the script to /bin/sh and would work without
        // the execute bit.
        QVERIFY(QFileInfo(script).isExecutable());
        QProcess shell;
        // Not the folder of the files, so the script has to find them by itself. It is also where
        // the touch in the second name would leave its file if a shell ever expanded that name.
        shell.setWorkingDirectory(QDir::tempPath());
        shell.start(QStringLiteral("/bin/sh"), {script});
        QVERIFY(shell.waitForFinished(60000));
        QCOMPARE(shell.exitCode(), 0);
        QCOMPARE(contentsOf(folder), files);
        QVERIFY(!QFileInfo::exists(QDir::tempPath() + QStringLiteral("/pwned).txt")));
        QVERIFY(!QFileInfo::exists(QDir::tempPath() + QStringLiteral("/pwned")));
    }

    // A run without a single move must not overwrite the script of an earlier one, which may still
    // be needed to undo that run.
    void nothingRenamedKeepsTheOlderScript()
    {
        const QString folder = newFolder({{"a.txt", "A"}, {"b.txt", "B"}});
        const QString script = folder + u'/' + TZelvoAdvancedRenameOperation::UndoScriptName();
        QFile older(script);
        QVERIFY(older.open(QIODevice::WriteOnly));
        older.write("older\n");
        older.close();
        // Same name, and a clash answered No.
        rename(folder, {{"a.txt", "a.txt"}, {"a.txt", "b.txt"}}, {crOneNo});
        QCOMPARE(readFile(script), QByteArray("older\n"));
    }

    // The hook runs right before a move, after the batch has found the name free. Creating the
    // target there imitates another program that takes the name in between.
    void nameTakenMeanwhileIsNotReplaced()
    {
        const QString folder = newFolder({{"a.txt", "A"}, {"b.txt", "B"}});
        TZelvoAdvancedRenameOperation::SetBeforeMoveHook([](const QByteArray &target) {
            if (target.endsWith("/new-a.txt")) {
                QFile other(QString::fromUtf8(target));
                // NewOnly fails on an existing file, so the hook can't overwrite anything itself.
                if (other.open(QIODevice::NewOnly))
                    other.write("other program");
            }
        });
        const TOutcome outcome = rename(folder, {{"a.txt", "new-a.txt"}, {"b.txt", "new-b.txt"}});
        // One message, naming the taken target; a.txt keeps its name and the rest of the batch
        // goes on.
        QCOMPARE(outcome.messages.size(), 1);
        QVERIFY(outcome.messages[0].contains(QStringLiteral("new-a.txt")));
        QCOMPARE(contentsOf(folder),
                 (QMap<QString, QByteArray>{
                     {"a.txt", "A"}, {"new-a.txt", "other program"}, {"new-b.txt", "B"}}));
    }

    void abortAfterTheSecond()
    {
        const QString folder
            = newFolder({{"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "4"}, {"5", "5"}});
        // Filled by the function passed as the last argument, before the run starts, so the hook
        // finds it set at the first move.
        TZelvoBaseProcess *running = nullptr;
        int moves = 0;
        QStringList shown; // the progress line's file name and source folder at each move
        TZelvoAdvancedRenameOperation::SetBeforeMoveHook([&](const QByteArray &) {
            const TZelvoProgressInfo progress
                = static_cast<TZelvoProcess *>(running)->ProgressInfo();
            shown << progress.FileName + u' ' + progress.SourceFolder;
            // The call comes before the second move, yet that move is still carried out: an abort
            // takes effect between items, which gives 1x and 2x but leaves 3 to 5 alone.
            if (++moves == 2)
                static_cast<TZelvoProcess *>(running)->Abort(false);
        });
        rename(folder,
               {{"1", "1x"}, {"2", "2x"}, {"3", "3x"}, {"4", "4x"}, {"5", "5x"}},
               {},
               {},
               [&running](TZelvoBaseProcess *process) { running = process; });
        QCOMPARE(contentsOf(folder).keys(), (QStringList{"1x", "2x", "3", "4", "5"}));
        // Two entries: the hook isn't reached for a third item, and the progress already names the
        // item about to move.
        QCOMPARE(shown, (QStringList{"1 " + folder, "2 " + folder}));
        const QByteArray script
            = readFile(folder + u'/' + TZelvoAdvancedRenameOperation::UndoScriptName());
        // The script must cover the moves done before the abort, and no others, so that an aborted
        // batch can be undone too.
        QCOMPARE(script.count("mv -n -- "), 2);
    }

    // A run killed inside a swap (SIGKILL: nothing of its own clean-up runs) leaves one file under
    // a hidden name. The next listing of the folder tells what it holds and where it was going,
    // once; finishing puts it where the swap had got to, with nothing hidden left.
    void killedInsideSwap_data()
    {
        // The number of the move before which the child stops. In this swap move 1 takes x aside,
        // move 2 gives y the name x, and move 3 gives the hidden file the name y.
        QTest::addColumn<int>("killAtMove");
        QTest::addColumn<QStringList>("finished"); // name=content
        // x stepped aside, y not moved yet: x gets its own name back.
        QTest::newRow("aside") << 2 << QStringList{"x=X", "y=Y"};
        // y took x's name too: x's content goes on to y, the swap complete.
        QTest::newRow("half") << 3 << QStringList{"x=Y", "y=X"};
    }
    void killedInsideSwap()
    {
        QFETCH(int, killAtMove);
        QFETCH(QStringList, finished);
        const QString folder = newFolder({{"x", "X"}, {"y", "Y"}});
        // Carries one byte from child to parent, so the kill comes exactly when the child stands
        // before the wanted move, with no waiting time to guess.
        int pipeFds[2];
        QCOMPARE(::pipe(pipeFds), 0);
        // The child has its own copy of the hooks and the undo history, so the parent's stay
        // untouched. It must leave through _exit, or it would go on running the remaining tests.
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFds[0]);
            int moves = 0;
            TZelvoAdvancedRenameOperation::SetBeforeMoveHook([&](const QByteArray &) {
                if (++moves == killAtMove) {
                    (void)::write(pipeFds[1], "x", 1);
                    ::pause(); // waits for the kill
                }
            });
            rename(folder, {{"x", "y"}, {"y", "x"}});
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        char byte = 0;
        // The parent has closed its own writing end, so a child that ends without reaching the
        // move makes this read return 0 and the test fails instead of hanging.
        QCOMPARE(::read(pipeFds[0], &byte, 1), ssize_t(1));
        ::close(pipeFds[0]);
        QCOMPARE(::kill(child, SIGKILL), 0);
        int status = 0;
        // Also collects the child, so that its process number no longer belongs to a zombie when
        // the folder is listed.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));

        QList<Platform::Leftover> told;
        QByteArray toldFolder;
        SetLeftoversFoundHook([&](const QByteArray &in, const QList<Platform::Leftover> &found) {
            toldFolder = in;
            // Appended rather than assigned, so that a leftover told twice in one listing would
            // make the size 2.
            told += found;
        });
        // Clears the hook on each way out, a failed check included, because it refers to the two
        // locals above.
        const auto unhook = qScopeGuard([] { SetLeftoversFoundHook({}); });
        // Builds a new folder object for each call, so "told once" has to hold across objects and
        // not just within one.
        const auto list = [&folder] {
            TZelvoFolderPtr listed(DiskFolderFromPath(folder));
            return listed && listed->OpenFolder({});
        };
        QVERIFY(list());
        QCOMPARE(told.size(), 1);
        QCOMPARE(toldFolder, QFile::encodeName(folder));
        const Platform::Leftover leftover = told.first();
        QCOMPARE(leftover.kind, Platform::Leftover::Kind::RenameAside);
        QCOMPARE(leftover.pid, qint64(child));
        const QString text = DescribeLeftover(leftover);
        QVERIFY2(text.contains(QStringLiteral("holds \"x\", which was being renamed to \"") + folder
                               + QStringLiteral("/y\"")),
                 qPrintable(text));
        told.clear();
        QVERIFY(list());
        QVERIFY2(told.isEmpty(), "each leftover is told once");

        // Returns 0 on success. Comparing the whole folder afterwards also shows that the hidden
        // file is gone, since contentsOf lists hidden names.
        QCOMPARE(Platform::FinishLeftover(QFile::encodeName(folder), leftover), 0);
        QMap<QString, QByteArray> expected;
        for (const QString &file : finished)
            expected.insert(file.section(u'=', 0, 0), file.section(u'=', 1).toUtf8());
        QCOMPARE(contentsOf(folder), expected);
    }

    // Another user renames in a folder it may write and in one it may not: the refusal is
    // reported and the batch goes on.
    void refusedMoveIsReported()
    {
        const QString root = newFolder({});
        QVERIFY(QDir().mkpath(root + QStringLiteral("/open")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/closed")));
        QFile(root + QStringLiteral("/closed/x.txt")).open(QIODevice::WriteOnly);
        QFile(root + QStringLiteral("/open/y.txt")).open(QIODevice::WriteOnly);
        // Renaming needs write permission on the folder, not on the file, so the owner of each
        // folder decides: "open" goes to the other user, "closed" stays as it is.
        QVERIFY(otheruser::GiveTree(QFile::encodeName(root + QStringLiteral("/open"))));
        // QTemporaryDir makes its folder for the owner alone. Without these two modes the other
        // user couldn't even reach the subfolders, and both renames would fail.
        QVERIFY(::chmod(QFile::encodeName(fFolders.path()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(root).constData(), 0755) == 0);
        bool ran = false;
        const QByteArray answer = otheruser::Run(
            [&]() {
                const TOutcome outcome
                    = rename(root, {{"closed/x.txt", "x2.txt"}, {"open/y.txt", "y2.txt"}});
                return outcome.messages.join(u'|').toUtf8();
            },
            ran);
        // Without this check a callback that never ran would leave the later checks to fail for a
        // misleading reason.
        QVERIFY(ran);
        QVERIFY2(answer.contains("closed/x2.txt"), answer.constData());
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/closed/x2.txt")));
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/closed/x.txt")));
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/open/y2.txt")));
    }
};

QTEST_GUILESS_MAIN(tst_AdvancedRename)
#include "tst_advancedrename.moc"
