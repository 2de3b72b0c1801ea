// The disc project: its list file read in every form it may come in and written back (over links
// too), the project as a storage under the operations engine (put, conflicts, delete, rename), a
// list file changed by another program, a stored old path, and images made of a project and of a
// plain selection, read back with isoinfo.
#include "audio/burner/burnerservice.h"
#include "audio/discproject/tzelvocdburnoperations.h"
#include "audio/discproject/tzelvocdproject.h"
#include "audio/discproject/tzelvocdprojectoperation.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefile.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/languages.h"
#include "foundation/settingsfiles.h"
#include "operations/tzelvobaseprocess.h"
#include "operations/zelvoitemoperations.h"
#include "operations/zelvostorageoperations.h"
#include "tests/common/linkednames.h"
#include "tests/common/operationrequest.h"
#include "tests/common/testgate.h"
#include "tests/operations/copytestsupport.h"

#include <QProcess>

#include <csignal>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Builds a list file's bytes by hand: the mark FF FE, then each UTF-16 unit with its low byte
// first, so é (U+00E9) becomes E9 00. Expected files are built here rather than with
// EncodeListFile, so the project's own encoder is checked against an independent result.
QByteArray utf16le(const QString &text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

// The same text with the mark FE FF and the high byte first, so é becomes 00 E9. It serves as
// input for the reading test; what the project writes is compared with utf16le.
QByteArray utf16be(const QString &text)
{
    QByteArray bytes("\xFE\xFF", 2);
    for (const QChar c : text) {
        bytes += char(c.unicode() >> 8);
        bytes += char(c.unicode() & 0xFF);
    }
    return bytes;
}

// A file that cannot be opened gives the marker "<missing>" instead of an empty array, so a
// comparison can tell an absent file from an empty one.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The project of a list file (or of "CDProject:/"), locked for the caller.
TZelvoStorageLock project(const QString &path)
{
    return TZelvoStorageLock(GlobalFolders().Storages().GetAndLockStorage(path, true, false));
}

// Null when the lock holds nothing or a storage of another class, which is why most tests check
// the result before using it. The pointer is borrowed from the lock: use it while the lock is in
// scope.
TZelvoCDProject *asProject(const TZelvoStorageLock &lock)
{
    return dynamic_cast<TZelvoCDProject *>(lock.get());
}

// path inside the project -> source, in project order.
QList<QPair<QString, QString>> entriesOf(TZelvoCDProject &cd)
{
    // Goes through CurrentLines, which reads the list again when the file has changed, so a call
    // can do more than copy. The pairs become a QList of QPair so that tests can compare them with
    // a literal list, order included.
    QList<QPair<QString, QString>> entries;
    for (const auto &[path, source] : cd.CurrentLines())
        entries.append({path, source});
    return entries;
}

// The project's folder as a panel opens it: its own item, or a folder inside it.
TZelvoFolderPtr projectFolder(const QString &path, const QString &inside = QString())
{
    // An empty path stands for the default project, the one that is also reached as DefaultRoot.
    std::unique_ptr<TZelvoFile> item = ProjectFileItem(path);
    if (!inside.isEmpty()) {
        // The project is locked just for the lookup; the lock ends with this block, before the
        // folder is created. With no storage or no such entry the item becomes null and the caller
        // gets a null folder.
        TZelvoStorageLock storage = project(item->ZelvoPath());
        item = storage ? storage->FindFile(inside) : nullptr;
    }
    if (!item)
        return nullptr;
    // With true as second argument the folder takes over the item, so the unique_ptr lets go of it
    // once a folder has come back. If creation gives null, the item is still owned here and is
    // deleted on return. pathsAndOldForms passes false and keeps its item.
    TZelvoFolder *folder = GlobalFolders().CreateFolder(item.get(), true, false);
    if (folder)
        item.release();
    return TZelvoFolderPtr(folder);
}

// The project folder holding just the entries at paths (a selection in a panel).
TZelvoFolderPtr chosen(const QString &path, const QStringList &paths)
{
    // The folder is the project's top even when the chosen entries lie deeper, as with
    // "Music/Live": the paths are looked up from the root of the project. Entries found are handed
    // to the folder; one not found leaves a warning and a smaller selection.
    TZelvoFolderPtr folder = projectFolder(path);
    TZelvoStorageLock storage = project(ProjectFileItem(path)->ZelvoPath());
    for (const QString &inside : paths) {
        std::unique_ptr<TZelvoFile> entry = storage->FindFile(inside);
        if (entry)
            folder->AddFile(entry.release(), false);
        else
            qWarning("no entry %s", qPrintable(inside));
    }
    return folder;
}

// What one engine run left behind for the checks. The start result only says whether the run could
// begin: a run aborted at a question still has sorOK, so the outcome has to be read from the log,
// the messages and the files.
struct TStarted
{
    // Starts as a refusal, so a run that never got as far as StartOperations cannot pass for
    // sorOK.
    TStartOperationResult start = sorNotSupported;
    QStringList log;
    QStringList messages;
    QList<TConfirmationResults> offered; // the answers each confirmation offered
};

// One start through the engine, direct, with scripted answers.
TStarted startOperation(TZelvoOperationType type,
                        TZelvoFolder *source,
                        TZelvoFolder *destination,
                        QList<TConfirmationResult> confirmations = {},
                        QList<int> answers = {},
                        std::optional<TZelvoNonStopConflict> nonStop = {})
{
    // The hooks below hold references to this object and to the answer lists, which are locals.
    // They must therefore be cleared before the function returns, and not before the operation has
    // ended.
    TStarted run;
    SetShowConfirmationHook([&](TConfirmationType,
                                TZelvoFile *,
                                TZelvoFile *,
                                bool *,
                                TZelvoOperationType,
                                TConfirmationResults offered) {
        // The choices offered are noted before the answer is given, so tests can check both that a
        // question came and what it allowed. Answers are used up in order; once the list is empty
        // each further conflict gets crOneYes, which overwrites.
        run.offered << offered;
        return confirmations.isEmpty() ? crOneYes : confirmations.takeFirst();
    });
    // Both kinds of message box take from the same answers list, so a script is in order of
    // appearance whichever kind is shown. Without an answer left they return mrOk.
    SetMessageDlgCheckHook(
        [&](const QString &msg, TMsgDlgType, TMsgDlgButtons, int, const QString &, bool &) {
            run.messages << msg;
            return answers.isEmpty() ? int(mrOk) : answers.takeFirst();
        });
    SetMessageDlgHook([&](const QString &msg, TMsgDlgType, TMsgDlgButtons, int) {
        run.messages << msg;
        return answers.isEmpty() ? int(mrOk) : answers.takeFirst();
    });
    // The log of an earlier run is removed first, so the lines read at the end belong to this run
    // alone.
    const QString logFile = OperationsLogFileName();
    QFile::remove(logFile);
    auto extra = std::make_unique<TZelvoOperationExtraOptions>();
    extra->SetExecuteDirect(true);
    // With a policy given the run must decide conflicts without asking; the confirmation hook
    // stays installed, so a question asked anyway would show up in offered.
    if (nonStop) {
        extra->SetNonStop(true);
        extra->SetNonStopConflict(*nonStop);
    }
    // The request gets what CloneOf returns, and the caller keeps its own folders. Tests rely on
    // this when they pass one destination to several runs in a row.
    run.start = GlobalOperationHandler()->StartOperations(MakeRequest(
        type, CloneOf(source, false), CloneOf(destination, true), nullptr, std::move(extra)));
    // Waits up to 300,000 ms, five minutes, for the process count to drop to zero. Clearing the
    // hooks or reading the log earlier could meet an operation that is still running.
    WaitInMainThread([] { return GlobalOperationHandler()->ProcessCount() == 0; }, 300000);
    ClearOperationHooks();
    QFile file(logFile);
    // The log's lines end in CR LF. If no log was written the list stays empty, which tests then
    // see as missing text.
    if (file.open(QIODevice::ReadOnly))
        run.log = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    return run;
}

// isoinfo's Joliet listing of an image: "/a/b.txt" for each file, sorted.
QStringList isoFiles(const QString &image)
{
    // isoinfo must be installed on the machine. When it cannot be started or takes more than two
    // minutes, the marker is returned as the single line, which matches no expected listing.
    QProcess isoinfo;
    isoinfo.start(QStringLiteral("isoinfo"),
                  {QStringLiteral("-J"), QStringLiteral("-f"), QStringLiteral("-i"), image});
    if (!isoinfo.waitForFinished(120000))
        return {QStringLiteral("<isoinfo failed>")};
    QStringList files;
    // The listing names folders as well as files, so tests interested in files filter for ".txt".
    // Empty lines, such as the one after the last line break, are dropped.
    for (const QString &line : QString::fromUtf8(isoinfo.readAllStandardOutput()).split(u'\n')) {
        if (!line.isEmpty())
            files << line;
    }
    // Sorted so that expectations do not depend on the order in which the image stores its
    // entries.
    files.sort();
    return files;
}

// Extracts one file through isoinfo's -x, which sends the content to standard output. The path is
// the Joliet one as isoFiles lists it, with a leading slash.
QByteArray isoFile(const QString &image, const QString &path)
{
    QProcess isoinfo;
    isoinfo.start(QStringLiteral("isoinfo"),
                  {QStringLiteral("-J"), QStringLiteral("-i"), image, QStringLiteral("-x"), path});
    if (!isoinfo.waitForFinished(120000))
        return "<isoinfo failed>";
    return isoinfo.readAllStandardOutput();
}

// A process that records what a run reports; questions get the scripted answers.
class TRecordingProcess : public TZelvoBaseProcess
{
public:
    QStringList Log;
    QStringList Actions;
    QList<int> Answers;
    QStringList Questions;
    // Done and Total are sums of the reported steps, not last values, so a byte count reported
    // twice would show as too large a number.
    qint64 Done = 0;
    qint64 Total = 0;
    QList<int> Hardware;

    void SafeProgress(const QString &, qint64 size, qint32, TZelvoProgressOptions options) override
    {
        // The two options are tested separately: a call may move the progress, the total, or both.
        // Calls carrying neither leave the sums alone.
        if (options.contains(poDeltaProgress))
            Done += size;
        if (options.contains(poDeltaTotal))
            Total += size;
    }
    void SafeLog(const QString &line) override { Log << line; }
    void SafeUpdateProgressItem(const QString &action,
                                const QString &,
                                const QString &,
                                const QString &,
                                const QString &) override
    {
        // An action repeated by successive progress reports is kept once. The list thus shows the
        // changes of action in order, and its last element is the current one.
        if (Actions.isEmpty() || Actions.last() != action)
            Actions << action;
    }
    // Keeps each report's second number, the fill of the burner's buffer; burnProgress checks it
    // as a percentage, with 255 for unknown.
    void SafeUpdateProgressItemExtra(quint8, quint8 hardware) override { Hardware << hardware; }
    int SafeMessageDlg(const QString &msg, TMsgDlgType, TMsgDlgButtons, int, bool) override
    {
        Questions << msg;
        return Answers.isEmpty() ? int(mrOk) : Answers.takeFirst();
    }
};

// The address form under which a plain file serves as a recorder. The same form must be used when
// the drives are announced and when one is chosen, as drives are looked up by it.
QString address(const QString &file)
{
    return QStringLiteral("stdio:") + file;
}

// The burn operation over a source folder with the frame's choices, run step by step.
TZelvoOperationResult
runBurn(TRecordingProcess &process, TZelvoFolderPtr source, const TCDBurnFrameValues &values)
{
    // The operation lives just for this call while the process belongs to the caller, so its log
    // and sums can be checked afterwards.
    TZelvoCDBurnIMAPIOperation operation(&process);
    operation.SetOperationType(otBurn);
    // The operation takes over the folder here. The source must not be used after this line.
    operation.SetSourceFolder(source.release());
    operation.SetValues(values);
    // Prepare has to succeed before Execute may run. Its result is passed on as it is, so an
    // orError seen by a test may come from either step.
    const TZelvoOperationResult prepared = operation.Prepare();
    if (prepared != orSuccess)
        return prepared;
    return operation.Execute();
}

} // namespace

// The settings and the pseudo-drives last for the whole run, while the temporary tree is made anew
// for each test. What a test burns onto a drive therefore stays there, and each burn in
// burnsOntoPseudoDrives picks its drive with that in mind.
class TestDiscProject : public QObject
{
    Q_OBJECT

    QTemporaryDir fSettings;
    QTemporaryDir fDrives; // the pseudo-drives' files
    std::unique_ptr<TempTree> fTree;

    // Gives the path of a pseudo-drive's file without creating it.
    QString drive(const char *name) const { return fDrives.filePath(QLatin1String(name)); }

    // Only builds a path in the test's tree and creates nothing, which is how tests name sources
    // that do not exist; fTree->file is the call that writes one.
    QString path(const QString &relative) const { return fTree->path(relative); }

private slots:
    void initTestCase()
    {
        ScratchVolume::PrepareNamespace();
        // Every pseudo-drive is listed at the service's first scan, so all are named now.
        QStringList addresses;
        // "gone.iso" is deliberately not among these names: burnsOntoPseudoDrives uses it later as
        // a drive the service does not know.
        for (const char *name : {"data.iso", "image.iso", "simulate.iso"})
            addresses << address(drive(name));
        // Set before the modules start, and so before anything can make the burner service scan.
        // The addresses are joined by semicolons.
        qputenv("ZELVO_BURN_DRIVES", addresses.join(u';').toLocal8Bit());
        copytest::initModules(fSettings);
        // The storage and operation classes must be registered before the first test opens a
        // project or asks the engine for a copy, an image or a burn.
        RegisterItemOperations();
        RegisterStorageFolderClasses();
        RegisterDiscProjectStorage();
        RegisterDiscBurnOperations();
    }
    void cleanupTestCase()
    {
        // Open projects go first, while their class is still registered; then the registrations
        // are undone, the modules closed and the burner service ended.
        GlobalFolders().Storages().DeleteAllStorages();
        UnregisterDiscProjectStorage();
        UnregisterStorageFolderClasses();
        copytest::finalizeModules();
        TBurnerService::Finish();
    }
    void init()
    {
        fTree = std::make_unique<TempTree>();
        // The default list file is not part of the temporary tree, so it would outlive a test.
        // Removing it gives each test an empty default project to begin with.
        QFile::remove(DefaultProjectFileName());
    }
    void cleanup()
    {
        // Projects are closed before the tree that holds their list files is deleted, so none
        // stays open over a file that has gone.
        GlobalFolders().Storages().DeleteAllStorages();
        fTree.reset();
    }

    void readsListFiles_data()
    {
        // The raw bytes of the file on the left, and what the project must make of them: the disc
        // size, the paths inside the project and, in the same order, their sources.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("diskSize");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("sources");

        const QString x = QStringLiteral("/x/a.mp3");
        const QString y = QStringLiteral("/y/a.mp3");
        // Two lines with the same path both stay; the second gets a number after the whole name,
        // "Music/a.mp3 (1)". This differs from the rename answer in a conflict, which puts the
        // number before the extension: "a(1).mp3".
        QTest::newRow("duplicates numbered")
            << utf16le("TotalDiskSize=681574400\r\nMusic/a.mp3|" + x + "\r\nMusic/a.mp3|" + y
                       + "\r\n")
            << qint64(681574400) << QStringList{"Music/a.mp3", "Music/a.mp3 (1)"}
            << QStringList{x, y};
        // Without a header the size is the default 4,707,319,808, and the first line must be kept
        // as an entry, not swallowed as a header.
        QTest::newRow("no header") << utf16le("Music/a.mp3|" + x + "\r\n") << qint64(4707319808LL)
                                   << QStringList{"Music/a.mp3"} << QStringList{x};
        // A header with an unreadable size still counts as the header: the size falls back to the
        // default and no entry is made of the line.
        QTest::newRow("size not a number")
            << utf16le("TotalDiskSize=abc\r\nb|" + x + "\r\n") << qint64(4707319808LL)
            << QStringList{"b"} << QStringList{x};
        // The byte order mark alone tells the two UTF-16 orders apart; the é shows that the bytes
        // of a unit were put together the right way round.
        QTest::newRow("utf-16be") << utf16be("TotalDiskSize=737280000\r\nM/\u00e9.mp3|" + x
                                             + "\r\n")
                                  << qint64(737280000) << QStringList{"M/\u00e9.mp3"}
                                  << QStringList{x};
        // Lines ending in a bare LF are accepted here, as well as the CR LF of the other rows. The
        // mark must not end up in front of "TotalDiskSize", or the header would not be recognised.
        QTest::newRow("utf-8 with mark")
            << QByteArray("\xEF\xBB\xBFTotalDiskSize=100\nCaf\xC3\xA9/a|/s/Caf\xC3\xA9\n")
            << qint64(100) << QStringList{"Caf\u00e9/a"} << QStringList{"/s/Caf\u00e9"};
        // There is no mark, and E9 followed by a bar is not valid UTF-8, so the bytes are read as
        // windows-1252. The byte 80 settles which single-byte set is meant: it is the euro sign
        // there but a control character in Latin-1.
        QTest::newRow("windows-1252")
            << QByteArray("TotalDiskSize=100\r\nCaf\xE9|/s/\x80.txt\r\n") << qint64(100)
            << QStringList{"Caf\u00e9"} << QStringList{"/s/\u20ac.txt"};
        // The first bar ends the path and the rest of the line is the source, bars included. Hence
        // a source may hold a bar but a path inside the project may not, the rule
        // refusesWhatCannotBeKept checks from the other side.
        QTest::newRow("source holding a bar")
            << utf16le("TotalDiskSize=100\r\na.txt|/s/one|two.txt\r\n") << qint64(100)
            << QStringList{"a.txt"} << QStringList{"/s/one|two.txt"};
        // Such a line is kept as an entry with an empty source rather than dropped.
        QTest::newRow("line without a bar")
            << utf16le("TotalDiskSize=100\r\nlonely.txt\r\n") << qint64(100)
            << QStringList{"lonely.txt"} << QStringList{QString()};
        // A path that leads out of the project with ".." is skipped, and the lines after it are
        // still read.
        QTest::newRow("climbing path left out")
            << utf16le("TotalDiskSize=100\r\n../up.txt|/s/u\r\nok.txt|/s/o\r\n") << qint64(100)
            << QStringList{"ok.txt"} << QStringList{"/s/o"};
    }
    void readsListFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, diskSize);
        QFETCH(QStringList, paths);
        QFETCH(QStringList, sources);
        const QString file = path("p.zcd");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        TZelvoStorageLock lock = project(file);
        TZelvoCDProject *cd = asProject(lock);
        QVERIFY(cd);
        // The entries are fetched before the size is compared, so the list has been read by the
        // time TotalDiskSize is asked.
        const auto entries = entriesOf(*cd);
        QCOMPARE(cd->TotalDiskSize(), diskSize);
        QStringList gotPaths;
        QStringList gotSources;
        for (const auto &[inside, source] : entries) {
            gotPaths << inside;
            gotSources << source;
        }
        QCOMPARE(gotPaths, paths);
        QCOMPARE(gotSources, sources);
    }

    void savesWhatItRead()
    {
        const QString a = fTree->file(QStringLiteral("src/a.mp3"), "12345");
        const QString file = path("p.zcd");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Both lines use the same path, and the second source is never created. One file thus
        // covers numbering, a source with a size and a source without one.
        out.write(utf16le("TotalDiskSize=681574400\r\nMusic/a.mp3|" + a + "\r\nMusic/a.mp3|"
                          + path("gone.mp3") + "\r\n"));
        out.close();
        TZelvoStorageLock lock = project(file);
        TZelvoCDProject *cd = asProject(lock);
        QVERIFY(cd);
        // The existing source has its size; the missing one none and does not exist.
        const std::unique_ptr<TZelvoFile> present = cd->FindFile(QStringLiteral("Music/a.mp3"));
        const std::unique_ptr<TZelvoFile> missing = cd->FindFile(QStringLiteral("Music/a.mp3 (1)"));
        QVERIFY(present && missing);
        QCOMPARE(present->GetSize(), qint64(5));
        QVERIFY(present->GetFileExists());
        QVERIFY(present->IsFileSystem());
        QCOMPARE(present->GetFileSystemPath(), a);
        QCOMPARE(missing->GetSize(), qint64(0));
        QVERIFY(!missing->GetFileExists());
        // An entry's full path is the list file's path followed by the path inside, while
        // GetFileSystemPath gives the source on the disk.
        QCOMPARE(present->ZelvoPath(), file + QStringLiteral("/Music/a.mp3"));

        const QString copy = path("copy.zcd");
        QVERIFY(cd->SaveToFile(copy));
        // The number given on reading is written out, so the saved list has no duplicate left and
        // gives the same names when read again. The missing source keeps its line.
        QCOMPARE(fileBytes(copy),
                 utf16le("TotalDiskSize=681574400\r\nMusic/a.mp3|" + a + "\r\nMusic/a.mp3 (1)|"
                         + path("gone.mp3") + "\r\n"));
        // Saved under another name, the open project is that file now.
        QCOMPARE(cd->Path(), copy);
        // The storage list must answer for the new path with this same object, not just the object
        // report the new name.
        QVERIFY(GlobalFolders().Storages().FindOpenStorage(copy) == cd);
    }

    // The list file is the user's document: saved over a symbolic link, the file the link leads
    // to gets the list and the link stays; saved over one of two hard links, the names stay one
    // file. Both writes go that way: the project saved under the name, and a change written back
    // to the open project's file.
    void savesThroughLinks_data()
    {
        QTest::addColumn<bool>("symbolic");
        QTest::newRow("symbolic link") << true;
        QTest::newRow("hard link") << false;
    }
    void savesThroughLinks()
    {
        QFETCH(bool, symbolic);
        // The target starts with the content "old", so finding the list in it proves that the
        // write went through the link.
        const QString real = fTree->file(QStringLiteral("lists/real.zcd"), "old");
        const QString name = path("name.zcd");
        QVERIFY(linkednames::Make(real, name, symbolic));
        // Asked after each of the two writes, because each could by itself replace the link with a
        // separate file.
        const auto stillLinked = [&] {
            return linkednames::StillLinked(real, name, symbolic);
        };
        const QString a = fTree->file(QStringLiteral("src/a.mp3"), "12345");
        const QByteArray list = utf16le("TotalDiskSize=681574400\r\nMusic/a.mp3|" + a + "\r\n");
        const QString file = path("p.zcd");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(list) == list.size());
        out.close();
        TZelvoStorageLock lock = project(file);
        TZelvoCDProject *cd = asProject(lock);
        QVERIFY(cd);

        // After this the open project belongs to name, so the Reset that follows writes to the
        // link as well and not to p.zcd.
        QVERIFY(cd->SaveToFile(name));
        QCOMPARE(fileBytes(real), list);
        QVERIFY(stillLinked());
        // Reset drops the entries, sets the size and writes the file at once: the list with one
        // entry becomes the single line "TotalDiskSize=200".
        QVERIFY(cd->Reset(200));
        QCOMPARE(fileBytes(real), utf16le("TotalDiskSize=200\r\n"));
        QVERIFY(stillLinked());
    }

    void freeSpaceGoesBelowZero()
    {
        QStringList lines{QStringLiteral("TotalDiskSize=4707319808")};
        for (int i = 0; i < 5; ++i) {
            const QString source = fTree->file(QStringLiteral("big%1.bin").arg(i));
            // Sets the length without writing the data, so a file of 1,000,000,000 bytes costs
            // next to no time. The project counts the size of the source, not its content.
            QVERIFY(::truncate(QFile::encodeName(source).constData(), 1000000000) == 0);
            lines << QStringLiteral("big%1.bin|%2").arg(i).arg(source);
        }
        const QString file = path("big.zcd");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(utf16le(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        out.close();
        TZelvoStorageLock lock = project(file);
        TZelvoCDProject *cd = asProject(lock);
        QVERIFY(cd);
        qint64 free = 0;
        qint64 total = 0;
        QVERIFY(cd->GetFreeSpace(free, total));
        QCOMPARE(total, qint64(4707319808LL));
        // Five sources make 5,000,000,000 bytes, and 4,707,319,808 less that is -292,680,192. The
        // free space must stay signed and must not be cut off at zero, so a caller can see by how
        // much the disc is overfull.
        QCOMPARE(free, qint64(-292680192));
    }

    // A folder made in the project shows until the project is read again; the file never
    // holds it.
    void madeFolderIsNotWritten()
    {
        TZelvoStorageLock lock = project(TZelvoCDProject::DefaultRoot);
        TZelvoCDProject *cd = asProject(lock);
        QVERIFY(cd);
        // Besides emptying the project this writes its list file, which init had removed; the
        // check of the file's bytes further down needs it to exist.
        QVERIFY(cd->Reset(TZelvoCDProject::DefaultDiskSize));
        TZelvoFolderPtr top = projectFolder(QString());
        QVERIFY(top);
        std::unique_ptr<TZelvoStorageOperation> operation = cd->CreateStorageOperation(nullptr);
        TZelvoFile *made = nullptr;
        QCOMPARE(operation->OperationCreateFolder(top.get(), QStringLiteral("Empty"), made),
                 orSuccess);
        // The item for the new folder belongs to the caller. Deleting it leaves the folder in the
        // project, as the next check shows.
        delete made;
        QVERIFY(cd->FindFileExists(QStringLiteral("Empty")));
        QCOMPARE(fileBytes(DefaultProjectFileName()), utf16le("TotalDiskSize=4707319808\r\n"));
        // Makes the project forget what it has read, so the next lookup goes to the file. The
        // folder was known in memory only and is gone after that.
        cd->MarkUnlisted();
        QVERIFY(!cd->FindFileExists(QStringLiteral("Empty")));
    }

    // Saving over and over while the process is killed leaves a list file that reads.
    void killedDuringSavesLeavesALoadableFile()
    {
        const QString file = path("k.zcd");
        std::vector<std::pair<QString, QString>> lines;
        for (int i = 0; i < 2000; ++i)
            lines.emplace_back(QStringLiteral("f%1.txt").arg(i), QStringLiteral("/s/f%1").arg(i));
        const QByteArray bytes = TZelvoCDProject::EncodeListFile(100, lines);
        // A complete file is in place before the child starts, so there is a good list to find
        // even if the child were killed in its very first save.
        QVERIFY(SaveFileReplacing(file, bytes));
        // The pipe lets the child say that it is well into its saving; without it the kill could
        // come before the first write and prove nothing.
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(ready[0]);
            // The loop has no end on purpose: the child must never return into the test code it
            // shares with the parent. It signals once, after its fourth save, and goes on until it
            // is killed.
            for (int round = 0;; ++round) {
                SaveFileReplacing(file, bytes);
                if (round == 3)
                    (void)!::write(ready[1], "x", 1);
            }
        }
        ::close(ready[1]);
        char mark = 0;
        // Blocks until the child's byte arrives. As the parent has closed its own writing end, a
        // child that died early makes this return 0 instead of waiting for ever.
        QCOMPARE(::read(ready[0], &mark, 1), ssize_t(1));
        ::close(ready[0]);
        ::kill(child, SIGKILL);
        // Waiting for the child makes sure it is gone, and so no longer writing, before the file
        // is read.
        int status = 0;
        ::waitpid(child, &status, 0);
        TZelvoStorageLock lock = project(file);
        TZelvoCDProject *cd = asProject(lock);
        QVERIFY(cd);
        // Old and new content are the same 2,000 lines, so at whatever point of a save the kill
        // fell, a whole file must give that count; a partly written one would give fewer.
        QCOMPARE(cd->CurrentLines().size(), size_t(2000));
    }

    // Copying a folder tree into the project through the engine, then a conflict settled by
    // rename and by overwrite, a delete and a rename with a mask.
    void putDeleteAndRenameThroughTheEngine()
    {
        // The contents have lengths that can be told apart in sums: the two files under src/Music
        // have 2 bytes each, which gives the total of 4 checked after the copy.
        fTree->file(QStringLiteral("src/Music/a.mp3"), "a1");
        fTree->file(QStringLiteral("src/Music/Live/b.mp3"), "bb");
        fTree->file(QStringLiteral("other/a.mp3"), "a-other");
        TZelvoFolderPtr top = projectFolder(QString());
        QVERIFY(top);
        TZelvoFolderPtr music = copytest::sourceFolderOf(path("src"), {"Music"});
        TStarted run = startOperation(otCopy, music.get(), top.get());
        QCOMPARE(run.start, sorOK);
        {
            TZelvoStorageLock lock = project(TZelvoCDProject::DefaultRoot);
            TZelvoCDProject *cd = asProject(lock);
            QVERIFY(cd);
            // Copying into a project stores where the sources are, not their content: each line
            // pairs the path in the project with the file on the disk. The scope around these
            // checks drops the lock before the next operation starts on the same project.
            QCOMPARE(entriesOf(*cd),
                     (QList<QPair<QString, QString>>{
                         {"Music/a.mp3", path("src/Music/a.mp3")},
                         {"Music/Live/b.mp3", path("src/Music/Live/b.mp3")}}));
            QCOMPARE(cd->TotalSize(), qint64(4));
        }

        // Onto the existing entry: rename, then overwrite.
        TZelvoFolderPtr musicFolder = projectFolder(QString(), QStringLiteral("Music"));
        QVERIFY(musicFolder);
        TZelvoFolderPtr other = copytest::sourceFolderOf(path("other"), {"a.mp3"});
        // The renamed newcomer becomes "a(1).mp3" and the entry already there is left alone.
        run = startOperation(otCopy, other.get(), musicFolder.get(), {crRename});
        QCOMPARE(run.start, sorOK);
        other = copytest::sourceFolderOf(path("other"), {"a.mp3"});
        run = startOperation(otCopy, other.get(), musicFolder.get(), {crOneYes});
        {
            TZelvoStorageLock lock = project(TZelvoCDProject::DefaultRoot);
            TZelvoCDProject *cd = asProject(lock);
            // Overwriting does not keep the old entry's place: it is removed and the new one is
            // added at the end. So "Music/a.mp3", once first, now follows "a(1).mp3" and has the
            // source from the other folder.
            QCOMPARE(
                entriesOf(*cd),
                (QList<QPair<QString, QString>>{{"Music/Live/b.mp3", path("src/Music/Live/b.mp3")},
                                                {"Music/a(1).mp3", path("other/a.mp3")},
                                                {"Music/a.mp3", path("other/a.mp3")}}));
        }

        // Delete a folder with its entries.
        TZelvoFolderPtr doomed = chosen(QString(), {"Music/Live"});
        run = startOperation(otDelete, doomed.get(), nullptr);
        QCOMPARE(run.start, sorOK);
        {
            TZelvoStorageLock lock = project(TZelvoCDProject::DefaultRoot);
            TZelvoCDProject *cd = asProject(lock);
            QCOMPARE(cd->CurrentLines().size(), size_t(2));
            QVERIFY(!cd->FindFileExists(QStringLiteral("Music/Live/b.mp3")));

            // Rename with a mask.
            TZelvoFolderPtr renamed = chosen(QString(), {"Music/a.mp3"});
            std::unique_ptr<TZelvoStorageOperation> operation = cd->CreateStorageOperation(nullptr);
            // The star stands for the name without its extension, so "*.ogg" turns a.mp3 into
            // a.ogg. The folder part "Music" is not touched by the mask.
            QCOMPARE(operation->OperationRename(renamed.get(), QStringLiteral("*.ogg")), orSuccess);
            QVERIFY(cd->FindFileExists(QStringLiteral("Music/a.ogg")));
            QVERIFY(!cd->FindFileExists(QStringLiteral("Music/a.mp3")));
        }
        // The file holds the result.
        const QStringList written
            = TZelvoCDProject::DecodeListFile(fileBytes(DefaultProjectFileName()));
        // The decoded list begins with the header line. Renaming changed the path inside the
        // project only: a.ogg still has other/a.mp3 as its source.
        QCOMPARE(written,
                 (QStringList{"TotalDiskSize=4707319808",
                              "Music/a(1).mp3|" + path("other/a.mp3"),
                              "Music/a.ogg|" + path("other/a.mp3")}));
    }

    // A name that could not be read back is refused; a source off the disk too.
    void refusesWhatCannotBeKept()
    {
        fTree->file(QStringLiteral("src/bar|name.txt"), "x");
        fTree->file(QStringLiteral("src/fine.txt"), "y");
        TZelvoStorageLock lock = project(TZelvoCDProject::DefaultRoot);
        TZelvoCDProject *cd = asProject(lock);
        TZelvoFolderPtr source
            = copytest::sourceFolderOf(path("src"), {"bar|name.txt", "fine.txt"});
        std::unique_ptr<TZelvoStorageOperation> operation = cd->CreateStorageOperation(nullptr);
        // One refused name makes the whole result orError, yet the put goes on: fine.txt is in the
        // project afterwards. Written out, "bar|name.txt" would be read back as the path "bar"
        // with a source beginning "name.txt".
        QCOMPARE(operation->OperationPut(source.get(), QString(), QString(), false), orError);
        QCOMPARE(entriesOf(*cd),
                 (QList<QPair<QString, QString>>{{"fine.txt", path("src/fine.txt")}}));
    }

    // A delete or rename while the list is being read on another thread is refused.
    void changesRefusedWhileReading()
    {
        const QString file = path("p.zcd");
        QVERIFY(SaveFileReplacing(file, utf16le("TotalDiskSize=100\r\none|/s/1\r\ntwo|/s/2\r\n")));
        TZelvoStorageLock lock = project(file);
        TZelvoCDProject *cd = asProject(lock);
        // The selection is made before the hook is set. Looking up the entry reads the list, and
        // with the hook in place this thread would wait at its own gate.
        TZelvoFolderPtr doomed = chosen(file, {"one"});
        TGate gate;
        // The hook runs inside the reading of the list and holds the reader there until the gate
        // opens, which fixes a moment that is otherwise too short to hit.
        TZelvoCDProject::SetReadingHook([&gate] { gate.Wait(); });
        // Takes the hook away on an early return too; it refers to the local gate and must not
        // outlive it.
        const auto unhook = qScopeGuard([] { TZelvoCDProject::SetReadingHook({}); });
        // The list has already been read, so without this the thread would find nothing to read
        // and never reach the gate.
        cd->MarkUnlisted();
        std::thread reader([cd] { cd->CurrentLines(); });
        // From here on the reader is known to be in the middle of reading.
        QVERIFY(QTest::qWaitFor([&gate] { return gate.Reached(); }, 60000));
        std::unique_ptr<TZelvoStorageOperation> operation = cd->CreateStorageOperation(nullptr);
        // The changes must come back with an error at once. If they waited for the reader instead,
        // the test would hang, as the gate is opened further down by this same thread.
        QCOMPARE(operation->OperationDelete(doomed.get()), orError);
        QCOMPARE(operation->OperationRename(doomed.get(), QStringLiteral("x")), orError);
        gate.Open();
        reader.join();
        TZelvoCDProject::SetReadingHook({});
        // Both entries are still there, so the refused calls changed nothing. The same operation
        // and selection then succeed, which shows that the refusal was due to the reading alone.
        QCOMPARE(cd->CurrentLines().size(), size_t(2));
        QCOMPARE(operation->OperationDelete(doomed.get()), orSuccess);
        QCOMPARE(entriesOf(*cd), (QList<QPair<QString, QString>>{{"two", "/s/2"}}));
    }

    // Another program rewrites the list file: the next look reads it again.
    void rereadsAChangedListFile()
    {
        const QString file = path("p.zcd");
        QVERIFY(SaveFileReplacing(file, utf16le("TotalDiskSize=100\r\none|/s/1\r\n")));
        TZelvoStorageLock lock = project(file);
        TZelvoCDProject *cd = asProject(lock);
        QCOMPARE(cd->CurrentLines().size(), size_t(1));
        // Nothing tells the project about this write. CurrentLines has to notice by itself that
        // the file is no longer the one it read, and the size from the header must follow along
        // with the entries.
        QVERIFY(SaveFileReplacing(file, utf16le("TotalDiskSize=200\r\none|/s/1\r\ntwo|/s/2\r\n")));
        QCOMPARE(cd->CurrentLines().size(), size_t(2));
        QCOMPARE(cd->TotalDiskSize(), qint64(200));
    }

    void pathsAndOldForms()
    {
        QString stored = QStringLiteral("CDProject:\\Music\\a.mp3");
        // Rewrites the string in place and returns true when it was an old form: the backslashes
        // become slashes and the rest stays.
        QVERIFY(GlobalFolders().Storages().UpgradeStoragePath(stored));
        QCOMPARE(stored, QStringLiteral("CDProject:/Music/a.mp3"));
        QCOMPARE(TZelvoCDProject::ExtractStorageRoot(stored), TZelvoCDProject::DefaultRoot);
        // The root ends after the list file's name, whatever follows inside the project. The
        // extension is recognised in capitals, and the path keeps its spelling.
        QCOMPARE(TZelvoCDProject::ExtractStorageRoot(QStringLiteral("/d/x.ZCD/M/a")),
                 QStringLiteral("/d/x.ZCD"));
        // The default project counts as a storage even before its file exists, as is the case here
        // after init; a named list file has to exist, as the check on "none.zcd" shows.
        QVERIFY(
            TZelvoCDProject::IsStorageFile(TZelvoCDProject::DefaultRoot, perPathNotExist, false));
        // An empty file is enough: the name and the file's existence decide, not the content.
        const QString upper = fTree->file(QStringLiteral("Disc.ZCD"), "");
        QVERIFY(TZelvoCDProject::IsStorageFile(upper, perExists, false));
        QVERIFY(!TZelvoCDProject::IsStorageFile(path("none.zcd"), perPathNotExist, false));

        // The stored old root opens the default project.
        QString root = QStringLiteral("CDProject:\\");
        QVERIFY(GlobalFolders().Storages().UpgradeStoragePath(root));
        std::unique_ptr<TZelvoFile> item(
            GlobalFolders().CreateFileFromZelvoPath(root, nullptr, true));
        QVERIFY(item);
        QCOMPARE(item->ZelvoPath(), TZelvoCDProject::DefaultRoot);
        QCOMPARE(item->GetFileSystemPath(), DefaultProjectFileName());
        // With false as second argument the folder does not take over the item, so the unique_ptr
        // keeps it. The folder is declared after the item and is therefore destroyed before it.
        TZelvoFolderPtr folder(GlobalFolders().CreateFolder(item.get(), false, false));
        QVERIFY(folder);
        QVERIFY(dynamic_cast<TZelvoStorageFolder *>(folder.get()));
    }

    // Images of a project (with a missing source asked about) and of a plain selection.
    void imagesOfProjectsAndSelections()
    {
        const QString a = fTree->file(QStringLiteral("src/a.txt"), "alpha");
        const QString b = fTree->file(QStringLiteral("src/deep/b.txt"), "beta");
        // Two sources exist and two, g1 and g2, do not. The paths in the project differ from those
        // on the disk, so the listing shows which of them the image uses.
        QVERIFY(SaveFileReplacing(DefaultProjectFileName(),
                                  utf16le("TotalDiskSize=100000\r\nMusic/a.txt|" + a
                                          + "\r\nMusic/x/b.txt|" + b + "\r\ngone1|" + path("g1")
                                          + "\r\ngone2|" + path("g2") + "\r\n")));
        const QString out = fTree->folder(QStringLiteral("out"));
        TZelvoFolderPtr destination(DiskFolderFromPath(out));

        // Abort at the question: no image.
        TZelvoFolderPtr source = projectFolder(QString());
        TStarted run = startOperation(otCreateISO, source.get(), destination.get(), {}, {mrAbort});
        QCOMPARE(run.start, sorOK);
        // One question covers both missing sources, while the log names each on its own line.
        // sorOK only means that the run was started.
        QCOMPARE(run.messages.size(), 1);
        QCOMPARE(run.log.filter(QStringLiteral("gone")).size(), 2);
        QVERIFY(!QFile::exists(out + QStringLiteral("/Untitled.iso")));

        // Ignore: the rest is written.
        source = projectFolder(QString());
        // Ignoring leaves out the two missing sources and writes the others under their paths in
        // the project.
        run = startOperation(otCreateISO, source.get(), destination.get(), {}, {mrIgnore});
        QCOMPARE(run.start, sorOK);
        // The project is named by its list file.
        const QString image = out + QStringLiteral("/Untitled.iso");
        QVERIFY2(QFile::exists(image), qPrintable(run.log.join(u'\n')));
        QCOMPARE(isoFiles(image).filter(QStringLiteral(".txt")),
                 (QStringList{"/Music/a.txt", "/Music/x/b.txt"}));
        QCOMPARE(isoFile(image, QStringLiteral("/Music/x/b.txt")), QByteArray("beta"));

        // An existing image is asked about, with replace and keep offered: No keeps it.
        const QByteArray before = fileBytes(image);
        source = projectFolder(QString());
        run = startOperation(otCreateISO, source.get(), destination.get(), {crOneNo}, {mrIgnore});
        QCOMPARE(fileBytes(image), before);
        QCOMPARE(run.offered.size(), 1);
        QVERIFY(run.offered[0].contains(crOneYes) && run.offered[0].contains(crOneNo));
        // Yes replaces it with the project as it is now.
        QVERIFY(SaveFileReplacing(DefaultProjectFileName(),
                                  utf16le("TotalDiskSize=100000\r\nNew/a.txt|" + a + "\r\n")));
        // The project folder is fetched again after each change of the list file, so the run works
        // on the entries as they are now. This list has no missing source, hence no message answer
        // is scripted.
        source = projectFolder(QString());
        run = startOperation(otCreateISO, source.get(), destination.get(), {crOneYes});
        QCOMPARE(run.offered.size(), 1);
        QCOMPARE(isoFiles(image).filter(QStringLiteral(".txt")), QStringList{"/New/a.txt"});
        // Without questions the conflict policy decides, and the log says what it did.
        QVERIFY(SaveFileReplacing(DefaultProjectFileName(),
                                  utf16le("TotalDiskSize=100000\r\nPolicy/a.txt|" + a + "\r\n")));
        source = projectFolder(QString());
        // Each version of the list uses its own folder name, New and then Policy, so the listing
        // tells which run wrote the image. After a skip it must still be New; after the overwrite
        // below it is Policy.
        run = startOperation(otCreateISO, source.get(), destination.get(), {}, {}, nscSkip);
        QVERIFY(run.offered.isEmpty());
        QCOMPARE(isoFiles(image).filter(QStringLiteral(".txt")), QStringList{"/New/a.txt"});
        QVERIFY2(run.log.join(u'\n').contains(FormatLangArg(GetLangText(40929), image)),
                 qPrintable(run.log.join(u'\n')));
        source = projectFolder(QString());
        run = startOperation(otCreateISO, source.get(), destination.get(), {}, {}, nscOverwrite);
        QVERIFY(run.offered.isEmpty());
        QCOMPARE(isoFiles(image).filter(QStringLiteral(".txt")), QStringList{"/Policy/a.txt"});

        // A plain selection with folders: its files with their relative paths, and its empty
        // folders, selected or inside a selected one.
        fTree->folder(QStringLiteral("src/deep/hollow"));
        // Two kinds of empty folder: "bare" is selected itself, while "hollow" lies inside the
        // selected "deep".
        fTree->folder(QStringLiteral("src/bare"));
        TZelvoFolderPtr plain = copytest::sourceFolderOf(path("src"), {"a.txt", "deep", "bare"});
        run = startOperation(otCreateISO, plain.get(), destination.get());
        // "a" and "deep" share nothing: the folder names the image.
        const QString plainImage = out + QStringLiteral("/src.iso");
        QVERIFY2(QFile::exists(plainImage), qPrintable(run.log.join(u'\n')));
        // Compared without the ".txt" filter, because here the folders matter: both empty ones
        // must be present in the image.
        QCOMPARE(isoFiles(plainImage),
                 (QStringList{"/a.txt", "/bare", "/deep", "/deep/b.txt", "/deep/hollow"}));
        QCOMPARE(isoFile(plainImage, QStringLiteral("/a.txt")), QByteArray("alpha"));
    }

    // An image of a selection that the image cannot hold whole (a Joliet path over 240
    // characters) is still made, and the run ends with errors naming what was left out.
    void imageLeavingOutEndsWithErrors()
    {
        // Each name of 90 characters is fine on the disk, but three nested folders and the file
        // make 3 x 91 + 8 = 281 characters with the slashes, well over the limit of 240.
        const QString name(90, u'f');
        fTree->file(QStringLiteral("src/%1/%1/%1/far.txt").arg(name), "far");
        fTree->file(QStringLiteral("src/near.txt"), "near");
        const QString out = fTree->folder(QStringLiteral("out"));
        TZelvoFolderPtr destination(DiskFolderFromPath(out));
        TZelvoFolderPtr plain = copytest::sourceFolderOf(path("src"), {name, "near.txt"});
        const TStarted run = startOperation(otCreateISO, plain.get(), destination.get());
        const QString image = out + QStringLiteral("/src.iso");
        QVERIFY2(QFile::exists(image), qPrintable(run.log.join(u'\n')));
        // The short file must be in the image with its content: one path that is too long costs
        // that file, not the image.
        QCOMPARE(isoFile(image, QStringLiteral("/near.txt")), QByteArray("near"));
        const QString said = run.log.join(u'\n');
        // The log has to give the reason for the omission as well as the closing text of a run
        // with errors; the reason alone would not show how the run ended.
        QVERIFY2(said.contains(QLatin1String("can't be added to Joliet tree")), qPrintable(said));
        QVERIFY2(said.contains(QLatin1String(" - ") + GetLangText(41179)), qPrintable(said));
    }

    // A data burn of a project and of a selection with a folder, an image burn, an erase of the
    // drive that holds it, and a test recording that leaves its drive as it was.
    void burnsOntoPseudoDrives()
    {
        const QString a = fTree->file(QStringLiteral("src/a.txt"), "alpha");
        const QString b = fTree->file(QStringLiteral("src/deep/b.txt"), "beta");
        QVERIFY(SaveFileReplacing(DefaultProjectFileName(),
                                  utf16le("TotalDiskSize=100000\r\nMusic/a.txt|" + a
                                          + "\r\nMusic/x/b.txt|" + b + "\r\n")));
        // One set of values is used for all the burns below and changed between them, so a mode
        // set for one step has to be cleared before the next.
        TCDBurnFrameValues values;
        values.DriveAddress = address(drive("data.iso"));
        TRecordingProcess process;
        QCOMPARE(runBurn(process, projectFolder(QString()), values), orSuccess);
        QCOMPARE(isoFiles(drive("data.iso")).filter(QStringLiteral(".txt")),
                 (QStringList{"/Music/a.txt", "/Music/x/b.txt"}));
        QCOMPARE(isoFile(drive("data.iso"), QStringLiteral("/Music/x/b.txt")), QByteArray("beta"));
        // Nine bytes is the size of the sources, 5 for "alpha" and 4 for "beta". Done need not
        // match it: the burner reports whole sectors of 2,048 bytes, so just the divisibility is
        // checked.
        QCOMPARE(process.Total, qint64(9));
        QVERIFY(process.Done % 2048 == 0);

        // An image written to a drive as it is.
        const QString image = fTree->path(QStringLiteral("disc.iso"));
        {
            // The image is made directly with the burner, not with the operation under test. The
            // inner scope ends the maker before the image is burnt.
            TBurner maker;
            maker.AddFile(a, QStringLiteral("only/a.txt"));
            QVERIFY(maker.CreateISO(image));
        }
        values.DriveAddress = address(drive("image.iso"));
        // A file name here selects the image mode: the content of disc.iso goes onto the drive, so
        // the listing shows only/a.txt and not a file called disc.iso.
        values.ISOFileName = image;
        TRecordingProcess imageRun;
        QCOMPARE(runBurn(imageRun, copytest::sourceFolderOf(fTree->path(), {"disc.iso"}), values),
                 orSuccess);
        QCOMPARE(isoFiles(drive("image.iso")).filter(QStringLiteral(".txt")),
                 QStringList{"/only/a.txt"});

        // Erase mode blanks that drive.
        values.ISOFileName.clear();
        values.ClearClick = true;
        TRecordingProcess eraseRun;
        QCOMPARE(runBurn(eraseRun, copytest::sourceFolderOf(fTree->path(), {"disc.iso"}), values),
                 orSuccess);
        {
            // A second burner with its own scan looks at the drive, so the blank state comes from
            // the medium and not from what the erase run reported.
            TBurner rescan(true);
            const int at = rescan.Drives().IndexOfAddress(address(drive("image.iso")));
            QVERIFY(at >= 0);
            QVERIFY(rescan.Drives()[at].MediaStatus().contains(bmsBlank));
        }

        // A test recording writes nothing onto a drive that holds a session.
        values.ClearClick = false;
        values.DriveAddress = address(drive("simulate.iso"));
        TRecordingProcess first;
        // A real burn first, so that there is a session to lose. The test recording afterwards
        // uses another source, the project, so a write that did take place would change the
        // drive's bytes.
        QCOMPARE(runBurn(first, copytest::sourceFolderOf(fTree->path("src"), {"a.txt"}), values),
                 orSuccess);
        const QByteArray before = fileBytes(drive("simulate.iso"));
        values.TestRecording = true;
        TRecordingProcess simulated;
        QCOMPARE(runBurn(simulated, projectFolder(QString()), values), orSuccess);
        QCOMPARE(fileBytes(drive("simulate.iso")), before);

        // A drive gone meanwhile fails the run with its reason.
        values.TestRecording = false;
        // This address was not among the drives named in initTestCase. The run must end with
        // orError and put the burner's own reason in the log.
        values.DriveAddress = address(drive("gone.iso"));
        TRecordingProcess gone;
        QCOMPARE(runBurn(gone, projectFolder(QString()), values), orError);
        QVERIFY(gone.Log.join(u'\n').contains(QLatin1String("is not a recorder")));
    }

    // The burner's reports as the process sees them: bytes are sectors of 2,048 added once, the
    // buffer fill beside them, and the action of each step.
    void burnProgress()
    {
        TRecordingProcess process;
        TZelvoCDBurnIMAPIOperation operation(&process);
        TBurnerProgress report;
        report.fProgressType = bptWritingData;
        report.fLastWrittenLba = 10;
        report.fUsedSystemBuffer = 50;
        report.fTotalSystemBuffer = 200;
        // The report is passed in directly, with no drive involved. Ten sectors of 2,048 are
        // 20,480 bytes, and 50 of 200 in the buffer is 25 percent.
        operation.BurnProgress(report);
        QCOMPARE(process.Done, qint64(20480));
        QCOMPARE(process.Hardware.last(), 25);
        QCOMPARE(process.Actions.last(), GetLangText(40364));
        // The sector number is a position, not an amount: from 10 to 15 adds 5 x 2,048 = 10,240
        // bytes, giving 30,720. Adding 15 sectors would count the first ten twice.
        report.fLastWrittenLba = 15;
        report.fProgressType = bptFinalization;
        // With no buffer size there is nothing to divide by, so the fill is reported as 255.
        report.fTotalSystemBuffer = 0;
        operation.BurnProgress(report);
        QCOMPARE(process.Done, qint64(30720));
        QCOMPARE(process.Hardware.last(), 255); // unknown
        QVERIFY(process.Actions.contains(GetLangText(40354)));
        QCOMPARE(process.Actions.last(), QStringLiteral("Finalizing"));
        report.fProgressType = bptCalibratingPower;
        operation.BurnProgress(report);
        QCOMPARE(process.Actions.last(), BurnerProgressTypeName(bptCalibratingPower));
        // The position was still 15 in this report, so nothing was added: a repeated report
        // changes the action but not the sum.
        QCOMPARE(process.Done, qint64(30720));
        QVERIFY(!report.Aborted());
        // An abort travels back through the report: the process is marked as aborted, and the next
        // BurnProgress call sets the flag that the burner can read.
        process.SetState(psAborted);
        operation.BurnProgress(report);
        QVERIFY(report.Aborted());
    }

    // One ".iso" selected opens the frame in image mode with the image's size; two are data.
    void frameRequests()
    {
        const QString one = fTree->file(QStringLiteral("one.iso"), QByteArray(4096, 'i'));
        fTree->file(QStringLiteral("two.ISO"), "x");
        QList<TCDBurnFrameRequest> requests;
        // The hook notes what the frame would be opened with and returns no frame, so the choice
        // of mode can be checked without any widgets.
        CDBurnFrameHooks().MakeFrame = [&requests](const TCDBurnFrameRequest &request) {
            requests << request;
            return nullptr;
        };
        // The hook refers to the local list of requests and so must be gone when the test ends,
        // whichever way it ends.
        const auto unset = qScopeGuard([] { CDBurnFrameHooks() = {}; });
        const TZelvoCDBurnIMAPIOperation prototype(nullptr);
        TZelvoFolderPtr single = copytest::sourceFolderOf(fTree->path(), {"one.iso"});
        TZelvoOperationDialogConfig config;
        // The configuration holds a plain pointer, so the folders and the options assigned below
        // have to stay alive until the last call that uses it.
        config.SourceFolder = single.get();
        prototype.GetOptionsFrame(config, nullptr);
        TZelvoFolderPtr both = copytest::sourceFolderOf(fTree->path(), {"one.iso", "two.ISO"});
        config.SourceFolder = both.get();
        prototype.GetOptionsFrame(config, nullptr);
        // The options carry the erase request and a size of their own. The selection is still the
        // two images, yet the request must show 77, the size from the options.
        TZelvoCDBurnerExtraOptions erase;
        erase.SetEraseCD(true);
        erase.SetProjectSize(77);
        config.ExtraOptions = &erase;
        prototype.GetOptionsFrame(config, nullptr);
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[0].ISOFileName, one);
        QCOMPARE(requests[0].ProjectSize, qint64(4096));
        QVERIFY(requests[1].ISOFileName.isEmpty());
        // With two files selected no image name is passed on, and the size is left at -1 instead
        // of being added up.
        QCOMPARE(requests[1].ProjectSize, qint64(-1));
        QVERIFY(requests[2].EraseCD);
        QCOMPARE(requests[2].ProjectSize, qint64(77));
        // The operation's name follows the same options: with the erase flag set it is called
        // "EraseCD".
        QCOMPARE(prototype.GetOperationText(config, ottName), QStringLiteral("EraseCD"));
    }

    void imageNames()
    {
        QCOMPARE(TZelvoCDBurnISOCreateIMAPIOperation::ImageFileName("/o", "Holiday"),
                 QStringLiteral("/o/Holiday.iso"));
        // An extension on the suggested name is replaced, not added to, so "Holiday.zip" does not
        // become "Holiday.zip.iso".
        QCOMPARE(TZelvoCDBurnISOCreateIMAPIOperation::ImageFileName("/o", "Holiday.zip"),
                 QStringLiteral("/o/Holiday.iso"));
        // A leading dot does not begin an extension. Treated as one, ".hidden" would leave an
        // empty name and the image would be called ".iso".
        QCOMPARE(TZelvoCDBurnISOCreateIMAPIOperation::ImageFileName("/o", ".hidden"),
                 QStringLiteral("/o/.hidden.iso"));
    }
};

// Runs without a GUI application, so no test may create a widget; the questions and frames that
// would need one are answered by hooks or by TRecordingProcess.
QTEST_GUILESS_MAIN(TestDiscProject)
#include "tst_discproject.moc"
