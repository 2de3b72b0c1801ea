// The hex page: opening for viewing and editing, searching bytes and text, replacing, saving
// soundly (a full volume, a killed save, links and owners kept, a 3 GiB sparse file), a full
// temporary folder, the work file's end, and an item in an archive put back after saving.
#include "viewers/editor/thexeditorform.h"

#include "archives/storage/tzelvo7ziparchive.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/ui/twidemessageform.h"
#include "platform/rawfiles.h"
#include "viewers/editor/tcommandsdatamodule.h"
#include "viewers/editor/teditorhandlerform.h"
#include "viewers/editor/teditorpage.h"
#include "viewers/editor/ttextsearchsettings.h"
#include "viewers/hex/thexeditor.h"
#include "viewers/hex/thexeditordata.h"
#include "viewers/itemfetch.h"

#include "tests/common/otheruser.h"
#include "tests/common/scratchvolume.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Answers the program's message boxes while it lives with a modal result, keeping their texts.
class TMessageAnswerer : public QObject
{
public:
    // A message box runs its own event loop inside the call under test, so the test function
    // cannot act until that call returns. The timer still fires in that loop and answers from
    // there, which is why the object must exist before the call that may ask.
    explicit TMessageAnswerer(int answer)
    {
        connect(&fTimer, &QTimer::timeout, this, [this, answer] {
            auto *dialog = qobject_cast<TWideMessageForm *>(QApplication::activeModalWidget());
            // Another kind of modal widget, or a box not shown yet, is left alone; the next tick,
            // 10 ms later, looks again.
            if (!dialog || !dialog->isVisible())
                return;
            const auto *label = dialog->findChild<QLabel *>(QStringLiteral("Message"));
            // The window title stands in when there is no label, so the size of texts still counts
            // the boxes answered. The text is taken before done() ends the dialog.
            texts << (label ? label->text() : dialog->windowTitle());
            dialog->done(answer);
        });
        fTimer.start(10);
    }
    QStringList texts;

private:
    QTimer fTimer;
};

// A file that cannot be opened gives a marker instead of an empty array, so a failed read is not
// mistaken for an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Rewrites the file in place: Truncate drops the old tail, and the local QFile is closed on
// return, so the bytes are out before the test goes on.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

// Returns null when OpenFile refuses, and the half-opened page is destroyed with the local
// pointer. The file item is handed over to the page; the page has no parent widget, so the
// caller's unique_ptr is its owner.
std::unique_ptr<THexEditorForm> openPage(const QString &path, bool readOnly = false)
{
    auto page = std::make_unique<THexEditorForm>();
    std::unique_ptr<TZelvoFile> item(DiskFileFromPathEx(path).release());
    if (!page->OpenFile(std::move(item), readOnly, false, true))
        return nullptr;
    return page;
}

// The settings come back by reference and outlive a single page, so all three fields are set on
// each call; otherwise a replacement or case flag from an earlier test would carry over.
void search(const QString &text, const QString &replacement = QString(), bool matchCase = false)
{
    TTextSearchSettings &settings = THexEditorForm::HexSearchSettings();
    settings.SearchText = text;
    settings.ReplaceText = replacement;
    settings.SearchCaseSensitive = matchCase;
}

} // namespace

// The tests share one temporary directory, the process environment and the hex search settings. Qt
// Test runs the slots in the order declared, so each test works on file names of its own and sets
// the search settings before it searches.
class TestHexPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ScratchVolume::PrepareNamespace();
        QVERIFY(fDir.isValid());
        // Qt takes TMPDIR as it is and does not create the folder, so it has to exist before the
        // variable points to it. Both variables are set before ResetProgramPaths and the
        // registrations that follow.
        QVERIFY(QDir().mkpath(fDir.filePath(QStringLiteral("tmp"))));
        qputenv("TMPDIR", QFile::encodeName(fDir.filePath(QStringLiteral("tmp"))));
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fDir.filePath(QStringLiteral("config"))));
        ResetProgramPaths();
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
        RegisterStorageFolderClasses();
        RegisterArchiveStorages();
        // Most tests build the page themselves; archiveItem opens through the editor window, which
        // needs this creator to make a hex page.
        TEditorHandlerForm::RegisterPageCreator(
            ooHex, [](QWidget *owner) -> QWidget * { return new THexEditorForm(owner); });
    }
    void cleanupTestCase()
    {
        // The window goes first, while the page creator and storages are still there; the storages
        // are deleted before their classes are unregistered.
        TEditorHandlerForm::FreeInstance();
        TEditorHandlerForm::RegisterPageCreator(ooHex, {});
        FreeCommandsDataModule();
        GlobalFolders().Storages().DeleteAllStorages();
        UnregisterArchiveStorages();
        UnregisterStorageFolderClasses();
        FinalizeDiskFiles();
    }
    // Runs after each test and each data row, and processes events until no item transfer is
    // pending, so that none runs on into the next test.
    void cleanup() { QTRY_COMPARE(PendingItemTransfers(), 0); }

    // Opened for viewing, or a file that cannot be written: nothing the page offers changes it.
    void readOnlyView()
    {
        const QString path = fDir.filePath(QStringLiteral("view.bin"));
        // The length is given because the first byte is zero: built from the bare literal, the
        // array would end there and be empty.
        QVERIFY(writeAll(path, QByteArray("\x00\x41\x42\x43", 4)));
        const auto page = openPage(path, true);
        QVERIFY(page);
        QCOMPARE(page->GetEditorState(), GetLangText(40228));
        QCOMPARE(page->GetCaretPos(), QPoint(-1, -1));
        THexEditorData *data = page->HexEditor1->Data();
        page->ExecSelectAll();
        QTRY_VERIFY(page->CanFind());
        QVERIFY(!page->CanDelete());
        QVERIFY(!page->CanReplace());
        QVERIFY(!page->CanCopy());
        page->ExecDelete();
        page->ExecUndo();
        // "A" is the byte 0x41 at offset 1, so there is a match to replace; a replacement that
        // went through would show as Z in the comparison below.
        search(QStringLiteral("A"), QStringLiteral("Z"));
        page->DoSearch(true);
        // These are valid hex digits, so on an editable page they would change the byte at the
        // cursor.
        QTest::keyClicks(page->HexEditor1, QStringLiteral("ff"));
        QCOMPARE(data->AsText(), QByteArray("\x00\x41\x42\x43", 4));
        QVERIFY(!page->GetModified());

        // The same file opened without the read-only flag shows another state text, and Insert
        // switches it to the second typing mode.
        const auto editable = openPage(path);
        QVERIFY(editable);
        QCOMPARE(editable->GetEditorState(), GetLangText(40277));
        QTest::keyClick(editable->HexEditor1, Qt::Key_Insert);
        QTRY_COMPARE(editable->GetEditorState(), GetLangText(40276));
    }

    // The text "4D 5A" finds the two bytes; case is ignored unless asked; F3 goes on after the
    // match, Shift+F3 goes back.
    void searching()
    {
        const QString path = fDir.filePath(QStringLiteral("search.bin"));
        // The offsets checked below: MZ at 2, 13 and 24, "hello" at 6 and "HELLO" at 17.
        QVERIFY(writeAll(path, QByteArray("..MZ..hello..MZ..HELLO..MZ", 26)));
        const auto page = openPage(path);
        QVERIFY(page);
        THexEditorData *data = page->HexEditor1->Data();
        search(QStringLiteral("4D 5A"));
        page->DoSearch(false);
        QCOMPARE(data->SelFirst(), 2);
        // The last selected offset is inclusive: two bytes found at 2 give 2 and 3.
        QCOMPARE(data->SelLast(), 3);
        page->ExecFindNext();
        QCOMPARE(data->SelFirst(), 13);
        page->ExecFindNext();
        QCOMPARE(data->SelFirst(), 24);
        page->ExecFindPrev();
        QCOMPARE(data->SelFirst(), 13);

        search(QStringLiteral("HELLO"));
        // The selection still stands on the match at 13. Going on from there would reach the
        // "HELLO" at 17, not the "hello" at 6, so the start is put back to 0.
        data->SetSelStart(0);
        page->ExecFindNext();
        QCOMPARE(data->SelFirst(), 6);
        search(QStringLiteral("HELLO"), QString(), true);
        data->SetSelStart(0);
        page->ExecFindNext();
        QCOMPARE(data->SelFirst(), 17);
        QVERIFY(!page->GetModified());
    }

    // A one-byte pattern replaced by a text holding it: Yes to all ends, each match once.
    void replaceAll()
    {
        const QString path = fDir.filePath(QStringLiteral("replace.bin"));
        QVERIFY(writeAll(path, "xAyAz"));
        const auto page = openPage(path);
        QVERIFY(page);
        search(QStringLiteral("A"), QStringLiteral("AB"), true);
        {
            // The answerer lives just for this block. The first match brings up a box; Yes to all
            // covers the second, hence one text for two replacements.
            TMessageAnswerer yesToAll(mrYesToAll);
            page->DoSearch(true);
            QCOMPARE(yesToAll.texts.size(), 1);
        }
        // The search has to go on after the inserted text. Resuming at the replaced offset would
        // find the A of the new "AB" again and not come to an end.
        QCOMPARE(page->HexEditor1->Data()->AsText(), QByteArray("xAByABz"));
        // Each replacement is an undo step of its own, so two matches take two undos.
        page->ExecUndo();
        page->ExecUndo();
        QCOMPARE(page->HexEditor1->Data()->AsText(), QByteArray("xAyAz"));
    }

    // The temporary folder cannot hold the copy: nothing opens, the reason is told.
    void fullTemporaryFolder()
    {
        ScratchVolume volume;
        QString why;
        // The small volume is mounted over the program's temporary folder itself. Where mounting
        // is not possible the test is skipped, not failed.
        if (!volume.mount(GetProgramTempFolder(), why, "size=16k,mode=0700"))
            QSKIP(qPrintable(why));
        const QString path = fDir.filePath(QStringLiteral("big.bin"));
        // The source lies outside the 16 KiB volume, so its 256 KiB can be written; it is the
        // page's copy that does not fit.
        QVERIFY(writeAll(path, QByteArray(256 * 1024, 'b')));
        TMessageAnswerer messages(mrOk);
        QVERIFY(!openPage(path));
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].contains(QStringLiteral("Error while reading file")),
                 qPrintable(messages.texts[0]));
        // The general sentence is not enough: the system's own text for ENOSPC has to be in the
        // same message.
        QVERIFY2(messages.texts[0].contains(Platform::ErrorText(ENOSPC)),
                 qPrintable(messages.texts[0]));
        // The partly written copy must be gone as well, or failed openings would go on filling the
        // folder.
        QCOMPARE(QDir(GetProgramTempFolder()).entryList(QDir::Files), QStringList());
    }

    // Another program wrote the file while the page had it: the save asks first. Cancel (also
    // Enter's answer) writes nothing; Overwrite writes the page's bytes; Reload shows the disk's.
    void changedOnDiskMeanwhile_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QByteArray>("onDisk");
        QTest::addColumn<QByteArray>("shown");
        // The columns are the answer, the file's bytes afterwards and the page's bytes afterwards.
        // After Cancel the two differ, so the page stays modified.
        QTest::newRow("Cancel") << int(mrCancel) << QByteArray("theirs") << QByteArray("OURS");
        QTest::newRow("Overwrite") << int(mrYes) << QByteArray("OURS") << QByteArray("OURS");
        QTest::newRow("Reload") << int(mrRetry) << QByteArray("theirs") << QByteArray("theirs");
    }
    void changedOnDiskMeanwhile()
    {
        QFETCH(int, answer);
        QFETCH(QByteArray, onDisk);
        QFETCH(QByteArray, shown);
        const QString path = fDir.filePath(QStringLiteral("changed.bin"));
        QVERIFY(writeAll(path, "ours"));
        const auto page = openPage(path);
        QVERIFY(page);
        THexEditorData *data = page->HexEditor1->Data();
        // Both ends are inclusive, so 0 to 3 covers the four bytes of "ours", and the replacement
        // keeps the length.
        data->SetSelection(0, 3);
        data->ReplaceSelection("OURS", 4);
        QVERIFY(page->GetModified());
        QVERIFY(writeAll(path, "theirs"));
        // The change is noticed through the event loop, some time after the write. Waiting for the
        // notice bar makes sure the page knows of it before the save.
        QTRY_VERIFY(!page->NoticeBar()->isHidden());
        {
            TMessageAnswerer answerer(answer);
            // DoSave reports true just for Overwrite; Reload also leaves the page unmodified, but
            // nothing was written.
            QCOMPARE(page->DoSave(), answer == mrYes);
            QCOMPARE(answerer.texts.size(), 1);
        }
        QCOMPARE(readAll(path), onDisk);
        QCOMPARE(data->AsText(), shown);
        QCOMPARE(page->GetModified(), answer == mrCancel);
    }

    // Saving onto a full volume: the old file stays whole, the page modified, the reason told.
    void saveOnFullVolume()
    {
        ScratchVolume volume;
        QString why;
        // Locals are destroyed in reverse order, so the page declared below goes before the volume
        // its file is on.
        if (!volume.mountTemporary(why, "size=16k,mode=0755"))
            QSKIP(qPrintable(why));
        const QString path = volume.path(QStringLiteral("file.bin"));
        QVERIFY(writeAll(path, "old"));
        const auto page = openPage(path);
        QVERIFY(page);
        // The 3 bytes of "old" fit into 16 KiB, the 64 KiB appended here do not. The append itself
        // succeeds, and the lack of room shows at the save.
        const QByteArray more(64 * 1024, 'x');
        page->HexEditor1->Data()->AppendBuffer(more.constData(), more.size());
        TMessageAnswerer messages(mrOk);
        QVERIFY(!page->DoSave());
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].contains(Platform::ErrorText(ENOSPC)),
                 qPrintable(messages.texts[0]));
        QCOMPARE(readAll(path), QByteArray("old"));
        QVERIFY(page->GetModified());
    }

    // A save keeps what the file is: both hard links show the change, another user's file keeps
    // its owner.
    void keepsLinksAndOwner()
    {
        QTemporaryDir dir(fDir.filePath(QStringLiteral("shared-XXXXXX")));
        const QString file = dir.filePath(QStringLiteral("file.bin"));
        const QString link = dir.filePath(QStringLiteral("link.bin"));
        const QString owned = dir.filePath(QStringLiteral("owned.bin"));
        QVERIFY(writeAll(file, "abc"));
        QVERIFY(writeAll(owned, "abc"));
        QCOMPARE(::link(QFile::encodeName(file), QFile::encodeName(link)), 0);
        // Giving a file to another user needs privilege over ownership, so this step fails the
        // test where the process lacks it.
        QCOMPARE(::chown(QFile::encodeName(owned), otheruser::kUid, otheruser::kGid), 0);
        for (const QString &path : {file, owned}) {
            struct stat before;
            QCOMPARE(::stat(QFile::encodeName(path), &before), 0);
            const auto page = openPage(path);
            QVERIFY(page);
            page->HexEditor1->Data()->OverwriteByte(1, 'Z');
            QVERIFY(page->DoSave());
            QVERIFY(!page->GetModified());
            QCOMPARE(readAll(path), QByteArray("aZc"));
            struct stat after;
            QCOMPARE(::stat(QFile::encodeName(path), &after), 0);
            // The same inode means the file was written in place. Putting a new file under the old
            // name would give another inode, leave link.bin with "abc" and could change the owner.
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(after.st_uid, before.st_uid);
            QCOMPARE(after.st_nlink, before.st_nlink);
        }
        QCOMPARE(readAll(link), QByteArray("aZc"));
    }

    // A child saving in a loop, killed in the middle of a save, leaves the old or the new bytes.
    void killedWhileSaving()
    {
        const QString path = fDir.filePath(QStringLiteral("killed.bin"));
        // The two contents differ in both letter and length, so a mixture or a cut file equals
        // neither. The second is shorter, so the saves shrink and grow the file by turns.
        const QByteArray first(3 * 1024 * 1024 + 5, 'a');
        const QByteArray second(2 * 1024 * 1024 + 7, 'b');
        QVERIFY(writeAll(path, first));
        const QString firstPath = fDir.filePath(QStringLiteral("first.bin"));
        const QString secondPath = fDir.filePath(QStringLiteral("second.bin"));
        QVERIFY(writeAll(firstPath, first));
        QVERIFY(writeAll(secondPath, second));
        // Both are loaded before the fork, so the child inherits them ready and its loop does
        // nothing but save.
        THexEditorData one(GetProgramTempFolder()), two(GetProgramTempFolder());
        QVERIFY(one.LoadFromFile(firstPath));
        QVERIFY(two.LoadFromFile(secondPath));
        for (int round = 0; round < 8; ++round) {
            int started[2];
            QCOMPARE(::pipe(started), 0);
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                ::close(started[0]);
                for (int i = 0;; ++i) {
                    const char mark = 's';
                    // The mark goes out before the save starts, so a mark read by the parent means
                    // that this save is about to begin or already running.
                    if (::write(started[1], &mark, 1) != 1)
                        ::_exit(1);
                    QString error;
                    // Even turns write the second content, odd turns the first, so the first save
                    // already changes the file. The child leaves through _exit, which skips the
                    // destructors and exit handlers it shares with the parent.
                    if (!(i % 2 ? one : two).WriteFile(path, error))
                        ::_exit(2);
                }
            }
            ::close(started[1]);
            char mark = 0;
            bool saving = true;
            // Round n waits for n + 1 marks, so round 0 kills around the first save and round 7
            // around the eighth. The parent has closed its own write end; otherwise a child that
            // had stopped would leave this read waiting instead of giving end of file.
            for (int n = 0; n <= round && saving; ++n)
                saving = ::read(started[0], &mark, 1) == 1;
            ::kill(child, SIGKILL);
            // The signal takes effect some time after kill returns. Reaping the child first makes
            // sure it writes nothing more when the file is read.
            int status = 0;
            ::waitpid(child, &status, 0);
            ::close(started[0]);
            QVERIFY2(saving, "the child stopped saving");
            // A child that ended through _exit after a failed write or save was not signalled, and
            // is told apart here from one killed at work.
            QVERIFY(WIFSIGNALED(status));
            const QByteArray now = readAll(path);
            QVERIFY2(now == first || now == second, qPrintable(QString::number(now.size())));
        }
    }

    // A 3 GiB sparse file opens without 3 GiB written to the temporary folder; the search reaches
    // a marker near its end, and one byte changed there is the only difference after saving.
    void sparseThreeGiB()
    {
        const qint64 size = 3LL << 30;
        // 2.9 GiB cut to whole bytes is 3113851289, beyond what a signed 32-bit offset can hold.
        const qint64 at = qint64(2.9 * (1LL << 30));
        const QString path = fDir.filePath(QStringLiteral("sparse.bin"));
        const QString original = fDir.filePath(QStringLiteral("sparse.orig"));
        for (const QString &name : {path, original}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Resizing leaves a hole, so on a file system with sparse files just the blocks around
            // the marker take up room.
            QVERIFY(file.resize(size));
            QVERIFY(file.seek(at));
            QCOMPARE(file.write("ZELVOMARK"), 9);
        }
        const auto page = openPage(path);
        QVERIFY(page);
        THexEditorData *data = page->HexEditor1->Data();
        QCOMPARE(data->DataSize(), size);
        struct stat work;
        QCOMPARE(::stat(QFile::encodeName(data->WorkFileName()), &work), 0);
        // st_blocks counts units of 512 bytes really allocated, while st_size would give the full
        // length even for a sparse copy. The limit of 64 MiB is 131072 such units.
        QVERIFY2(work.st_blocks * 512 < 64 * 1024 * 1024,
                 qPrintable(QString::number(work.st_blocks)));

        // Given in lower case with case ignored, the pattern still finds the capitals in the file.
        search(QStringLiteral("zelvomark"));
        page->DoSearch(false);
        QCOMPARE(data->SelFirst(), at);
        data->OverwriteByte(at + 1, 'e');
        QVERIFY(page->DoSave());
        QProcess cmp;
        cmp.start(QStringLiteral("cmp"), {QStringLiteral("-l"), original, path});
        QVERIFY(cmp.waitForFinished(600000));
        const QList<QByteArray> lines = cmp.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(lines.size(), 1);
        // cmp -l counts bytes from 1 and prints values in octal: offset at + 1 becomes at + 2, E
        // (0x45) is 105 and e (0x65) is 145. simplified() evens out the padding between the
        // columns.
        QCOMPARE(lines[0].simplified(), QByteArray::number(at + 2) + " 105 145");
        QFile::remove(original);
        QFile::remove(path);
    }

    // Closed modified with No: the changes go, and the work file with the page.
    void closeDiscardsTheWorkFile()
    {
        const QString path = fDir.filePath(QStringLiteral("close.bin"));
        QVERIFY(writeAll(path, "abc"));
        auto page = openPage(path);
        QVERIFY(page);
        page->HexEditor1->Data()->OverwriteByte(0, 'x');
        // The name is taken now, since the page and its data are gone by the time the file is
        // looked for again.
        const QString work = page->HexEditor1->Data()->WorkFileName();
        QVERIFY(QFile::exists(work));
        // The page is destroyed as a result of Close, so the unique_ptr must give it up or it
        // would be deleted twice. The QPointer turns null when that happens, which may be only
        // after further events.
        QPointer<THexEditorForm> watched = page.release();
        {
            TMessageAnswerer no(mrNo);
            watched->Close();
            QCOMPARE(no.texts.size(), 1);
        }
        QTRY_VERIFY(!watched);
        QVERIFY(!QFile::exists(work));
        QCOMPARE(readAll(path), QByteArray("abc"));
    }

    // An item in an archive: edited in its local copy, saved, changed in the archive.
    void archiveItem()
    {
        const QString folder = fDir.filePath(QStringLiteral("zip"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeAll(folder + QStringLiteral("/data.bin"), QByteArray("\x00\x01\x02\xFF", 4)));
        const QString archive = fDir.filePath(QStringLiteral("items.7z"));
        QProcess zip;
        // Run from inside the folder, 7z stores the entry as plain "data.bin", the name that
        // FindFile and the extraction below ask for.
        zip.setWorkingDirectory(folder);
        zip.start(QStringLiteral("7z"), {QStringLiteral("a"), archive, QStringLiteral("data.bin")});
        QVERIFY(zip.waitForFinished(120000));
        QCOMPARE(zip.exitCode(), 0);
        TZelvoStorageLock storage(
            GlobalFolders().Storages().GetAndLockStorage(archive, true, true));
        QVERIFY(storage);
        const std::unique_ptr<TZelvoFile> item = storage->FindFile(QStringLiteral("data.bin"));
        QVERIFY(item);
        TEditorHandlerForm *window = TEditorHandlerForm::GetOrCreate();
        // The window gets a plain pointer and the test keeps the item. The type is left to ooAuto,
        // so the cast below also checks that this binary item ends up in a hex page.
        QVERIFY(window->DoOpenFile(item.get(), false, ooAuto, true));
        auto *page = dynamic_cast<THexEditorForm *>(window->ActiveEditor());
        QVERIFY(page);
        QVERIFY(!page->CanSaveAs());
        page->HexEditor1->Data()->OverwriteByte(1, 0x41);
        QVERIFY(page->ExecSave());
        QVERIFY(!page->GetModified());
        QProcess extract;
        // A separate 7z process reads the entry from the archive on disk, so the check does not
        // lean on the storage object or the page's local copy.
        extract.start(
            QStringLiteral("7z"),
            {QStringLiteral("x"), QStringLiteral("-so"), archive, QStringLiteral("data.bin")});
        QVERIFY(extract.waitForFinished(120000));
        QCOMPARE(extract.readAllStandardOutput(), QByteArray("\x00\x41\x02\xFF", 4));
        // Closes the window while the item and the storage lock are still alive; both are released
        // when the function returns.
        TEditorHandlerForm::FreeInstance();
    }

private:
    // Removed with everything in it when the test object is destroyed, after cleanupTestCase.
    QTemporaryDir fDir;
};

QTEST_MAIN(TestHexPage)
#include "tst_hexpage.moc"
