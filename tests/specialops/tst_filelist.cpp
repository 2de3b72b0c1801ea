// The file list run by a process of its own: the lines for each choice, a target that exists, a
// link at the target's name, the clipboard, and a destination its user cannot write.

#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvoupdateitemcontainer.h"
#include "foundation/languages.h"
#include "operations/filecopyfaults.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoprocess.h"
#include "operations/zelvooperationhooks.h"
#include "platform/rawfiles.h"
#include "specialops/specialopsframehooks.h"
#include "specialops/tzelvofilelistoperation.h"
#include "tests/common/linkednames.h"
#include "tests/common/otheruser.h"
#include "tests/common/rawtempdir.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the file list operation on a small source tree and checks what it leaves behind: the
// written bytes, the reports to the views, the messages and the clipboard text. The tests call
// run(), which builds a process and an operation, answers the dialogs through hooks and goes
// through Prepare and Execute in the calling thread. Paths are kept as raw bytes where it matters,
// since one source name is not valid UTF-8. The hooks and the global containers are shared by the
// process, so each test must leave none of its own behind.
void writeBytes(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // In a helper, a failed check returns from the helper alone; the test is marked as failed but
    // goes on.
    QVERIFY(fd >= 0);
    QCOMPARE(Platform::WriteAllBytes(fd, content), 0);
    ::close(fd);
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // The marker tells a file that cannot be opened from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Counts the added reports that reach the views.
class TAddedReports : public TZelvoUpdateItemContainer
{
public:
    // Registered for as long as the object lives. It stands on a test's stack, so the destructor
    // has to take it out again.
    TAddedReports() { GlobalContainers()->RegisterUpdateItemContainer(this); }
    ~TAddedReports() override { GlobalContainers()->UnRegisterUpdateItemContainer(this); }
    void UpdateItem(TZelvoFile *item, TZelvoUpdateType type, TZelvoHighLight, qint32) override
    {
        if (type == utAdded && item)
            paths << item->ZelvoPath();
    }
    // Reports are queued and reach UpdateItem only through ticks, so the queue is worked off
    // before the paths are returned. The limit of 100 ticks keeps a queue that never empties from
    // hanging the test.
    QStringList delivered()
    {
        for (int i = 0; i < 100 && GlobalContainers()->QueuedCount() > 0; ++i)
            GlobalContainers()->DeliveryTick();
        return paths;
    }
    QStringList paths;
};

// The tests fill this by position, so the order of the fields matters: {false, false, true} means
// relative paths, no folders, with details.
struct TChoices
{
    bool fullPath = true;
    bool folders = false;
    bool details = false;
    bool clipboard = false;
};

} // namespace

class tst_FileList : public QObject
{
    Q_OBJECT

    QTemporaryDir fSettings;
    // One tree per test, replaced in init().
    std::unique_ptr<RawTempDir> fDir;
    QByteArray fRoot;
    QStringList fMessages;

    // Lists the items of src (a.txt, sub, and a name that is not UTF-8) into destination.
    TZelvoOperationResult run(const TChoices &choices,
                              const QString &destination,
                              const QString &specification = QStringLiteral("list.txt"),
                              QList<TConfirmationResult> answers = {})
    {
        // Answers are used up in order, and after the last one every question gets crOneYes. The
        // hook refers to this call's own argument, so it must not outlive the call.
        SetShowConfirmationHook([&](TConfirmationType,
                                    TZelvoFile *,
                                    TZelvoFile *,
                                    bool *,
                                    TZelvoOperationType,
                                    TConfirmationResults) {
            return answers.isEmpty() ? crOneYes : answers.takeFirst();
        });
        SetMessageDlgCheckHook(
            [this](const QString &text, TMsgDlgType, TMsgDlgButtons, int, const QString &, bool &) {
                // Kept for counting; the reply is OK, so no dialog waits for a user.
                fMessages << text;
                return int(mrOk);
            });
        auto *process = new TZelvoProcess(nullptr, nullptr);
        auto *operation = static_cast<TZelvoFileListOperation *>(
            ZelvoOperationClass<TZelvoFileListOperation>().Create(process));
        operation->SetOperationType(otFileList);
        operation->SetChoices(
            choices.fullPath, choices.folders, choices.details, choices.clipboard);
        operation->SetOperationOptions({ooIncludeSubfolders});
        TZelvoFolder *source = DiskFolderFromPath(Platform::PathText(fRoot + "/src"));
        // The files are made from raw paths, as a trip through text could change the byte FF. The
        // folder takes each released file over.
        for (const QByteArray &name :
             {QByteArray("a.txt"), QByteArray("sub"), QByteArray("r\xff.txt")})
            source->AddFile(DiskFileFromRawPath(fRoot + "/src/" + name).release(), false);
        operation->SetSourceFolder(source);
        operation->SetDestinationFolder(DiskFolderFromPath(destination));
        operation->SetDestinationSpecification(specification);
        // Nothing starts the process here, so its state is set by hand before the operation is
        // called.
        process->SetState(psRunning);
        TZelvoOperationResult result = operation->Prepare();
        // A failed Prepare is the result of the whole run, and Execute is not tried.
        if (result == orSuccess)
            result = operation->Execute();
        delete process;
        // Takes out both hooks before the answers they refer to go out of scope.
        ClearOperationHooks();
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Fixes how numbers and dates are written in the details.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        SetLanguageFolder(QStringLiteral(ZELVO_LANGUAGE_DIR));
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
        // Set before the modules are initialised, so settings are looked for in the temporary
        // folder and not in the user's own.
        qputenv("ZELVO_SETTINGS_DIR", fSettings.path().toUtf8() + '/');
        InitializeFileModel();
        InitializeDiskFiles();
        GlobalOperationHandler();
        GlobalContainers();
    }
    void cleanupTestCase()
    {
        // Taken down in the reverse order of the set-up, as the disk files build on the file
        // model.
        FreeGlobalOperationHandler();
        FinalizeDiskFiles();
        FinalizeFileModel();
    }
    void init()
    {
        fDir = std::make_unique<RawTempDir>();
        fRoot = Platform::PathBytes(fDir->path());
        QDir().mkpath(fDir->filePath(QStringLiteral("src/sub")));
        QDir().mkpath(fDir->filePath(QStringLiteral("out")));
        writeBytes(fRoot + "/src/a.txt", "alpha");
        writeBytes(fRoot + "/src/sub/b.txt", QByteArray(3000, 'b'));
        writeBytes(fRoot + "/src/r\xff.txt", "raw");
        fMessages.clear();
    }
    // Runs after a failed test too, so a hook that writes to a test's local variable does not stay
    // behind.
    void cleanup() { SetSpecialOpsFrameHooks({}); }

    void lines_data()
    {
        QTest::addColumn<bool>("fullPath");
        QTest::addColumn<bool>("folders");
        QTest::addColumn<QList<QByteArray>>("lines"); // "@" stands for the source folder
        // The expected lines are in byte order, since the lines read are sorted before they are
        // compared.
        QTest::newRow("full paths")
            << true << false << QList<QByteArray>{"@/a.txt", "@/r\xff.txt", "@/sub/b.txt"};
        QTest::newRow("relative paths")
            << false << false << QList<QByteArray>{"a.txt", "r\xff.txt", "sub/b.txt"};
        QTest::newRow("with folders")
            << false << true << QList<QByteArray>{"a.txt", "r\xff.txt", "sub", "sub/b.txt"};
    }
    void lines()
    {
        QFETCH(bool, fullPath);
        QFETCH(bool, folders);
        QFETCH(QList<QByteArray>, lines);
        TAddedReports reports;
        QCOMPARE(run({fullPath, folders}, fDir->filePath(QStringLiteral("out"))), orSuccess);
        QByteArray written = readBytes(fDir->filePath(QStringLiteral("out/list.txt")));
        QVERIFY(written.endsWith('\n') && !written.contains('\r'));
        // The last newline is cut off first, or the split would add an empty line.
        QList<QByteArray> got = written.chopped(1).split('\n');
        // The order in which the operation lists the files is not part of what is checked.
        std::sort(got.begin(), got.end());
        for (QByteArray &line : lines)
            line.replace('@', fRoot + "/src");
        QCOMPARE(got, lines);
        // Exactly one file is reported as added, the list itself.
        QCOMPARE(reports.delivered(), QStringList{fDir->filePath(QStringLiteral("out/list.txt"))});
    }

    void details()
    {
        QCOMPARE(run({false, false, true}, fDir->filePath(QStringLiteral("out"))), orSuccess);
        const QList<QByteArray> got
            = readBytes(fDir->filePath(QStringLiteral("out/list.txt"))).split('\n');
        const std::unique_ptr<TZelvoDiskFile> b = DiskFileFromPath(fDir->filePath("src/sub/b.txt"));
        // Built from the same size and date texts the program shows, giving the form "sub/b.txt
        // (size - date)".
        const QByteArray expected
            = "sub/b.txt (" + b->SizeStr().toUtf8() + " - " + b->DateStr().toUtf8() + ')';
        QVERIFY2(got.contains(expected), expected.constData());
        // If both texts were empty the comparison could still succeed, so that is ruled out here.
        QVERIFY(!b->SizeStr().isEmpty() && !b->DateStr().isEmpty());
    }

    // Rename takes name(1).txt; the old list stays.
    void existingTargetRenamed()
    {
        writeBytes(fRoot + "/out/list.txt", "old");
        QCOMPARE(
            run({}, fDir->filePath(QStringLiteral("out")), QStringLiteral("list.txt"), {crRename}),
            orSuccess);
        QCOMPARE(readBytes(fDir->filePath(QStringLiteral("out/list.txt"))), QByteArray("old"));
        QVERIFY(readBytes(fDir->filePath(QStringLiteral("out/list(1).txt"))).contains("a.txt"));
    }

    // An entry that comes to the list's name after the look for it (here: a look that finds
    // nothing) is written as the user's file: through a symbolic link into the file it leads to,
    // the link staying; over one of two hard links, the names staying one file.
    void listThroughLinks_data()
    {
        QTest::addColumn<bool>("symbolic");
        QTest::newRow("symbolic link") << true;
        QTest::newRow("hard link") << false;
    }
    void listThroughLinks()
    {
        QFETCH(bool, symbolic);
        const QByteArray real = fRoot + "/real.txt";
        const QByteArray name = fRoot + "/out/list.txt";
        writeBytes(real, "old");
        QVERIFY(linkednames::Make(Platform::PathText(real), Platform::PathText(name), symbolic));
        // The look for the destination is answered with ENOENT although the link is there, so the
        // operation goes on as if the name were free. For other steps 0 lets them run as usual.
        SetFileCopyFaultHook([](TFileCopyStep step, const QByteArray &, qint64) {
            return step == TFileCopyStep::LookUpDestination ? ENOENT : 0;
        });
        const TZelvoOperationResult result = run({false}, fDir->filePath(QStringLiteral("out")));
        // Taken out before the first check, because a failed check leaves the test at once.
        SetFileCopyFaultHook({});
        QCOMPARE(result, orSuccess);
        // Read by the file's first name, which shows the list went into the file the link shares
        // and not into a new one.
        QVERIFY(readBytes(Platform::PathText(real)).contains("sub/b.txt\n"));
        QVERIFY(
            linkednames::StillLinked(Platform::PathText(real), Platform::PathText(name), symbolic));
    }

    void clipboardWritesNoFile()
    {
        QString copied;
        TSpecialOpsFrameHooks hooks;
        // Catches the text, so no real clipboard is needed.
        hooks.SetClipboardText = [&copied](const QString &text) {
            copied = text;
        };
        SetSpecialOpsFrameHooks(hooks);
        QCOMPARE(run({false, false, false, true}, fDir->filePath(QStringLiteral("out"))),
                 orSuccess);
        QVERIFY(copied.contains(QStringLiteral("sub/b.txt\n")));
        // The destination was given as in the other tests and still nothing may be created there.
        QVERIFY(QDir(fDir->filePath(QStringLiteral("out"))).isEmpty());
    }

    // A folder the user may not write in: an error, and no view hears of a file.
    void unwritableDestination()
    {
        if (::geteuid() != 0)
            QSKIP("taking another user's ids needs root");
        // The other user has to be able to read the source, so that the failure comes from the
        // destination.
        QVERIFY(otheruser::GiveTree(fRoot + "/src"));
        QCOMPARE(::chmod(fRoot.constData(), 0755), 0);
        // Others may enter and list the folder, but only its owner may write.
        QCOMPARE(::chmod((fRoot + "/out").constData(), 0755), 0);
        bool ran = false;
        const QByteArray answer = otheruser::Run(
            [this] {
                TAddedReports reports;
                // What earlier runs left queued is theirs.
                reports.delivered();
                // The paths just delivered are dropped too, so the count below is for this run
                // alone.
                reports.paths.clear();
                const TZelvoOperationResult result = run({}, fDir->filePath(QStringLiteral("out")));
                // The findings come back as one text of three numbers: result, added reports,
                // messages. The expected answer is the code of orError, then 0 and 1.
                return QByteArray::number(int(result)) + ' '
                       + QByteArray::number(reports.delivered().size()) + ' '
                       + QByteArray::number(fMessages.size());
            },
            ran);
        QVERIFY(ran);
        QCOMPARE(answer, QByteArray::number(int(orError)) + " 0 1");
        QVERIFY(!QFile::exists(fDir->filePath(QStringLiteral("out/list.txt"))));
    }
};

// A core application is enough: dialogs and clipboard go through hooks.
QTEST_GUILESS_MAIN(tst_FileList)
#include "tst_filelist.moc"
