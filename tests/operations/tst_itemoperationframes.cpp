// The options frames of the attributes, link and pack operations inside the operation dialog, with
// a scripted user: the dialog shows the class's frame filled from the selection and the remembered
// choice, and the operation it builds does what the frame showed, checked on the disk.

#include "itemoperationsupport.h"

#include "filesystem/desktoplinkfiles.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvoarchiveoptions.h"
#include "filesystem/tzelvodiskfile.h"
#include "foundation/contenthelpers.h"
#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "operations/ui/itemoperationframes.h"
#include "operations/ui/operationdialogmemory.h"
#include "operations/ui/tattributesframe.h"
#include "operations/ui/tcompressionoptionsframe.h"
#include "operations/ui/tlinkframe.h"
#include "operations/ui/toperationdialog.h"
#include "operations/zelvostorageoperations.h"
#include "platform/fatattributes.h"
#include "tests/filesystem/teststorage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimeEdit>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

using namespace copytest;
using namespace itemtest;

namespace {

// Builds the options for one format. The extension is a dot plus the first three letters of the
// name in lower case, so "Sealed" gives ".sea" and "Plain" gives ".pla"; compressionFrame looks
// for its archive under that extension.
std::unique_ptr<TZelvoArchiveOptions> format(const QString &name, TZelvoArchiveCapabilities caps)
{
    auto options = std::make_unique<TZelvoArchiveOptions>();
    options->SetArchiveName(name);
    options->SetArchiveExt(QLatin1Char('.') + name.left(3).toLower());
    options->SetArchiveCapabilities(caps);
    return options;
}

// Test archives in two formats; a new archive starts empty.
class TPackStorage : public TTestStorage
{
    ZELVO_STORAGE_CLASS(TPackStorage)

public:
    TPackStorage(const QString &path, bool locked)
        : TTestStorage(path, locked)
    {
        // An existing file is left as it is, so opening an archive again keeps its entries. A
        // missing one is written at once, after the base constructor has already run with the same
        // path.
        if (!QFileInfo::exists(path))
            TTestArchive().Save(path);
    }
    // Says no to every path, so the class claims no file found on the disk through this check. The
    // tests reach it through the options that GetArchiveOptions hands out.
    static bool IsStorageFile(const QString &, TPathExistsResult, bool) { return false; }
    // Index 0 is "Sealed", 1 is "Plain", and any other index gives null. Only "Sealed" has
    // acPassword, which is why compressionFrame switches to it before it enters a password.
    static std::unique_ptr<TZelvoArchiveOptions> GetArchiveOptions(int idx)
    {
        std::unique_ptr<TZelvoArchiveOptions> options;
        if (idx == 0)
            options = format(QStringLiteral("Sealed"), {acPassword, acCompressionLevel});
        else if (idx == 1)
            options = format(QStringLiteral("Plain"), {acCompressionLevel});
        // Ties the format to this storage class. An index without a format leaves options null,
        // and there is nothing to set then.
        if (options)
            options->SetStorageClass(&ZelvoStorageClass<TPackStorage>());
        return options;
    }
};

// Runs Execute; act plays the user once the dialog is shown. Modal boxes the user's clicks open
// (the move-to-archive warning) are closed at once.
bool executeWith(TOperationDialog &dialog, const std::function<void(TOperationDialog &)> &act)
{
    // A timer is not re-entered while its slot runs: the closer has one of its own.
    QTimer closer;
    closer.setInterval(5);
    // The dialog under test can itself be the active modal widget, so it is left out; otherwise
    // this timer would close it before act has clicked anything.
    QObject::connect(&closer, &QTimer::timeout, [&dialog] {
        if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != &dialog)
            modal->close();
    });
    closer.start();
    QTimer poll;
    poll.setInterval(5);
    // Execute does not return while the dialog is open, so act has to be started from a timer that
    // fires inside its event loop. Ticks before the dialog is visible do nothing.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!dialog.isVisible())
            return;
        // Stopped before act runs: if act leaves the dialog open, a further tick would play the
        // user a second time.
        poll.stop();
        act(dialog);
        // A failed QVERIFY or QCOMPARE in act only returns from act, so the click on OK after it
        // never happens. Without this reject, Execute would go on waiting and the test would hang
        // instead of failing.
        if (QTest::currentTestFailed() && dialog.isVisible())
            dialog.reject();
    });
    poll.start();
    return dialog.Execute();
}

// Builds the operation the dialog describes and runs it as a direct start would.
TOutcome runFromDialog(TOperationDialog &dialog,
                       const std::function<void(TZelvoOperation &)> &check = {})
{
    // The process is created here and deleted on both ways out. The log and the error flag are
    // copied into the outcome first, so callers can read them after the process is gone.
    TOutcome outcome;
    auto *process = new TZelvoProcess(nullptr, nullptr);
    TZelvoOperation *operation = dialog.CreateOperation(process);
    // No operation counts as an error with an empty log, so the callers' check of outcome.error
    // catches it.
    if (!operation) {
        delete process;
        outcome.error = true;
        return outcome;
    }
    // check sees the operation as the dialog filled it, before anything on the disk has changed. A
    // failed comparison inside check marks the test as failed but does not stop the run below.
    if (check)
        check(*operation);
    process->SetState(psRunning);
    process->Execute(false);
    outcome.error = process->ErrorOccurred();
    outcome.log = process->OperationLog();
    delete process;
    return outcome;
}

TZelvoFolderPtr selection(const QString &folder, const QStringList &names)
{
    return TZelvoFolderPtr(diskSource(folder, names));
}

} // namespace

// The modules, operations, frames and the pack storage are registered once for all tests, while
// each test gets a new dialog and no remembered choices. A test that needs a remembered choice
// must write fConfigFile itself, after init and before it initializes the dialog.
class TestItemOperationFrames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fData.isValid());
        // Set before initModules, so that whatever looks up the user's data folder from there on
        // finds the temporary one and not the real one.
        qputenv("XDG_DATA_HOME", fData.path().toUtf8());
        initModules(fSettings);
        RegisterItemOperations();
        RegisterItemOperationFrames();
        // Adds "Sealed" and "Plain" to the registry from which the compression frame fills its
        // list of formats.
        GlobalFolders().Storages().RegisterStorageClass(ZelvoStorageClass<TPackStorage>());
        fConfigFile = fSettings.path() + QStringLiteral("/Operations.xml");
    }
    void cleanupTestCase()
    {
        // Undoes initTestCase in reverse: first the storage class, then the frames, and the
        // modules last, since the registry and the hooks are still used until then.
        GlobalFolders().Storages().UnregisterStorageClass(ZelvoStorageClass<TPackStorage>());
        UnregisterItemOperationFrames();
        // Unregistering must also empty the hook that makes the compression frame.
        QVERIFY(!itemoperations::ItemOperationFrames().MakeCompressionFrame);
        finalizeModules();
    }
    void init()
    {
        // The dialog remembers choices in this file, so one left by an earlier test would change
        // what the next dialog shows.
        QFile::remove(fConfigFile);
        fDialog = std::make_unique<TOperationDialog>();
        fDialog->SetConfigurationFile(fConfigFile);
    }
    void cleanup()
    {
        // The dialog is finalized and destroyed before the hooks are cleared, so it never outlives
        // them.
        fDialog->Finalize();
        fDialog.reset();
        ClearOperationHooks();
    }

    // One file: two-state boxes showing its marks and its date; the user's ticks and date reach
    // the file. Several items: grayed boxes that, left alone, change nothing.
    void attributesFrame()
    {
        TempTree tree;
        tree.file("src/f.txt", "content");
        tree.file("src/g.txt", "other");
        // A past date with non-zero seconds: the frame can only show it by reading the file, and a
        // picker that dropped the seconds would fail the comparison.
        const QDateTime written(QDate(2015, 6, 7), QTime(8, 9, 10));
        {
            // setFileTime needs an open file. The inner block closes it again before the dialog
            // looks at the file.
            QFile file(tree.path("src/f.txt"));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(written, QFileDevice::FileModificationTime));
        }
        const QDateTime chosen(QDate(2011, 3, 4), QTime(5, 6, 7));

        TZelvoFolderPtr source = selection(tree.path("src"), {"f.txt"});
        TZelvoFolderPtr none;
        fDialog->Initialize(source, none);
        fDialog->SetRequest(otAttributes, false, QString(), nullptr, true);
        QVERIFY(executeWith(*fDialog, [&](TOperationDialog &d) {
            auto *frame = qobject_cast<TAttributesFrame *>(d.OptionsFrame());
            QVERIFY(frame);
            QVERIFY(frame->isVisibleTo(&d));
            QCOMPARE(frame->GetState(waReadOnly), Qt::Unchecked);
            QCOMPARE(frame->GetState(waHidden), Qt::Unchecked);
            QCOMPARE(frame->DateTime(), written);
            // Not a FAT volume: system and archive are disabled, and the frame says why.
            QVERIFY(!frame->AttributeBox(waSystem)->isEnabled());
            QVERIFY(!frame->AttributeBox(waArchive)->isEnabled());
            QVERIFY(frame->FatOnlyLabel()->isVisibleTo(frame));
            QCOMPARE(frame->FatOnlyLabel()->text(), GetLangText(45270));
            // Both boxes start unchecked, so one click checks each. The operation must then set
            // exactly these two attributes and clear none.
            frame->AttributeBox(waReadOnly)->click();
            frame->AttributeBox(waHidden)->click();
            frame->DateTimeBox()->setChecked(true);
            frame->DatePicker()->setDate(chosen.date());
            frame->TimePicker()->setTime(chosen.time());
            d.OkButton()->click();
        }));
        const TOutcome single = runFromDialog(*fDialog, [](TZelvoOperation &operation) {
            auto &attributes = dynamic_cast<TZelvoAttributesOperation &>(operation);
            // The extra parentheses keep the comma inside the braces from splitting the macro's
            // arguments.
            QCOMPARE(attributes.SetAttributes(), (TZelvoFileAttributes{waReadOnly, waHidden}));
            QCOMPARE(attributes.ClearAttributes(), TZelvoFileAttributes{});
        });
        QVERIFY2(!single.error, qPrintable(single.log.join(u'\n')));
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(tree.path("src/f.txt")).constData(), &st), 0);
        // 0222 covers the write bits of owner, group and others, and read-only means all three are
        // gone: a file with mode 0644 becomes 0444, and 0444 & 0222 is 0. The mode is read
        // directly because root may write to a file whatever its mode says.
        QCOMPARE(st.st_mode & 0222, 0u);
        // The hidden mark is a line with the file's name in the folder's .hidden file; the file
        // itself keeps its name.
        QVERIFY(readAll(tree.path("src/.hidden")).split('\n').contains("f.txt"));
        QCOMPARE(QFileInfo(tree.path("src/f.txt")).lastModified(), chosen);
        QCOMPARE(tree.read("src/f.txt"), QByteArray("content"));

        fDialog->Finalize();
        // Taken after the first run, when f.txt is already listed, so the comparison at the end
        // shows that the second run neither added nor removed a name.
        const QByteArray hiddenBefore = readAll(tree.path("src/.hidden"));
        // After the first run f.txt is read-only and hidden while g.txt is neither, so no single
        // tick would be true for both.
        TZelvoFolderPtr both = selection(tree.path("src"), {"f.txt", "g.txt"});
        fDialog->Initialize(both, none);
        fDialog->SetRequest(otAttributes, false, QString(), nullptr, true);
        QVERIFY(executeWith(*fDialog, [](TOperationDialog &d) {
            auto *frame = qobject_cast<TAttributesFrame *>(d.OptionsFrame());
            QVERIFY(frame);
            QCOMPARE(frame->GetState(waReadOnly), Qt::PartiallyChecked);
            QCOMPARE(frame->GetState(waHidden), Qt::PartiallyChecked);
            d.OkButton()->click();
        }));
        const TOutcome several = runFromDialog(*fDialog, [](TZelvoOperation &operation) {
            auto &attributes = dynamic_cast<TZelvoAttributesOperation &>(operation);
            // A grayed box must land in neither set: in the first it would mark g.txt, in the
            // second it would take the marks from f.txt.
            QCOMPARE(attributes.SetAttributes(), TZelvoFileAttributes{});
            QCOMPARE(attributes.ClearAttributes(), TZelvoFileAttributes{});
            QVERIFY(!attributes.NewDateTime().isValid());
        });
        QVERIFY(!several.error);
        QVERIFY(QFileInfo(tree.path("src/g.txt")).isWritable());
        QCOMPARE(readAll(tree.path("src/.hidden")), hiddenBefore);
        QCOMPARE(QFileInfo(tree.path("src/f.txt")).lastModified(), chosen);
    }

    // On a FAT volume (an image mounted through a loop device) the system and archive boxes show
    // the driver's marks, and what the user ticks reaches them.
    void fatVolumeSystemAndArchive()
    {
        // The folders are named because the sbin ones are often not in an ordinary user's PATH.
        const QString mkfs = QStandardPaths::findExecutable(
            QStringLiteral("mkfs.vfat"), {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
        if (mkfs.isEmpty())
            QSKIP("mkfs.vfat is not installed (dosfstools)");
        if (::geteuid() != 0)
            QSKIP("mounting a loop device needs root");
        TempTree tree;
        const QString image = tree.path("fat.img");
        const QString mountPoint = tree.path("mnt");
        QVERIFY(QDir().mkpath(mountPoint));
        QProcess make;
        // -C makes the image file itself, and the size is given in blocks of 1024 bytes: 2048
        // blocks are 2 MiB.
        make.start(mkfs, {"-C", image, "2048"});
        QVERIFY(make.waitForFinished(60000) && make.exitCode() == 0);
        QProcess mount;
        mount.start(QStringLiteral("mount"), {"-t", "vfat", "-o", "loop", image, mountPoint});
        // Even root may have no loop device or vfat driver, in a container for example, so a
        // failed mount skips the test and does not fail it.
        if (!mount.waitForFinished(60000) || mount.exitCode() != 0)
            QSKIP(qPrintable(QStringLiteral("a vfat image cannot be mounted here: ")
                             + QString::fromLocal8Bit(mount.readAllStandardError()).trimmed()));
        // Unmounts on every way out, including the early return of a failed check. It is declared
        // after tree and so destroyed before it, which frees the mount point before the tree goes.
        struct Unmount
        {
            QString at;
            ~Unmount() { QProcess::execute(QStringLiteral("umount"), {at}); }
        } unmount{mountPoint};
        tree.file("mnt/f.txt", "content");
        const QByteArray file = QFile::encodeName(tree.path("mnt/f.txt"));
        quint32 bits = 0;
        // A result of 0 means the read succeeded; only then does bits hold the file's marks.
        QCOMPARE(Platform::ReadFatAttributes(file, bits), 0);
        // The driver marks a new file for archiving.
        QVERIFY(bits & Platform::FatArchiveBit);
        QVERIFY(!(bits & Platform::FatSystemBit));

        TZelvoFolderPtr source = selection(mountPoint, {"f.txt"});
        TZelvoFolderPtr none;
        fDialog->Initialize(source, none);
        fDialog->SetRequest(otAttributes, false, QString(), nullptr, true);
        QVERIFY(executeWith(*fDialog, [](TOperationDialog &d) {
            auto *frame = qobject_cast<TAttributesFrame *>(d.OptionsFrame());
            QVERIFY(frame);
            QVERIFY(frame->AttributeBox(waSystem)->isEnabled());
            QVERIFY(frame->AttributeBox(waArchive)->isEnabled());
            QVERIFY(!frame->FatOnlyLabel()->isVisibleTo(frame));
            QCOMPARE(frame->GetState(waSystem), Qt::Unchecked);
            QCOMPARE(frame->GetState(waArchive), Qt::Checked);
            // The two clicks go in opposite directions, system from off to on and archive from on
            // to off, so both setting and clearing a mark are tried.
            frame->AttributeBox(waSystem)->click();
            frame->AttributeBox(waArchive)->click();
            d.OkButton()->click();
        }));
        const TOutcome outcome = runFromDialog(*fDialog);
        QVERIFY2(!outcome.error, qPrintable(outcome.log.join(u'\n')));
        // Read again from the driver, so the checks see what reached the volume and not what the
        // dialog believed.
        QCOMPARE(Platform::ReadFatAttributes(file, bits), 0);
        QVERIFY(bits & Platform::FatSystemBit);
        QVERIFY(!(bits & Platform::FatArchiveBit));
        // A new look at the file shows the marks, and the disk item still is a plain file.
        std::unique_ptr<TZelvoDiskFile> item = DiskFileFromPath(tree.path("mnt/f.txt"));
        QVERIFY(item);
        QCOMPARE(AttributesText(item->GetAttributes()), QStringLiteral("__S_"));
        QVERIFY(!(item->RecordAttr() & faSysFile));
        QCOMPARE(tree.read("mnt/f.txt"), QByteArray("content"));
    }

    void linkFrame_data()
    {
        // The same steps run once for each state of the box; only the checks on the result differ.
        QTest::addColumn<bool>("symbolic");
        QTest::newRow("link file") << false;
        QTest::newRow("symbolic link") << true;
    }
    // Both folders on the disk: the box is usable, and what it says is what is made.
    void linkFrame()
    {
        QFETCH(bool, symbolic);
        TempTree tree;
        tree.file("src/report.txt", "report");
        tree.folder("dst");
        TZelvoFolderPtr source = selection(tree.path("src"), {"report.txt"});
        TZelvoFolderPtr destination(DiskFolderFromPath(tree.path("dst")));
        fDialog->Initialize(source, destination);
        fDialog->SetRequest(otLink, false, QString(), nullptr, true);
        QVERIFY(executeWith(*fDialog, [&](TOperationDialog &d) {
            auto *frame = qobject_cast<TLinkFrame *>(d.OptionsFrame());
            QVERIFY(frame);
            QVERIFY(frame->SymLinkBox()->isEnabled());
            frame->SymLinkBox()->setChecked(symbolic);
            d.OkButton()->click();
        }));
        const TOutcome outcome = runFromDialog(*fDialog);
        QVERIFY2(!outcome.error, qPrintable(outcome.log.join(u'\n')));
        if (symbolic) {
            // The link carries the name of its source and points to it by its full path.
            QCOMPARE(QFileInfo(tree.path("dst/report.txt")).symLinkTarget(),
                     tree.path("src/report.txt"));
        } else {
            // A link file replaces the extension of its source, so report.txt gives report.desktop
            // and nothing called report.txt may appear in dst.
            QVERIFY(!tree.exists("dst/report.txt"));
            QCOMPARE(DesktopLinkFileTarget(QFile::encodeName(tree.path("dst/report.desktop"))),
                     tree.path("src/report.txt"));
        }
    }

    // The formats of the registry with the remembered one chosen; the user's format, level,
    // password and move choice reach the operation and are remembered (the password never), the
    // operation XML carries them back to a new operation, and the archive is made in that format
    // with the sources moved into it, named after the source folder.
    void compressionFrame()
    {
        // Written before the dialog is initialized, so that it finds a remembered choice. Format
        // and level both differ from what the user picks later ("Plain" and 2 against "Sealed" and
        // 3), so a choice that was not taken over would show.
        TTreeFilerNode seed;
        seed.WriteString(QStringLiteral("CompressionMethod"), QStringLiteral("Plain"));
        seed.WriteInteger(QStringLiteral("Compressionlevel"), 2);
        QVERIFY(SaveOperationsFile(seed, fConfigFile));

        TempTree tree;
        tree.file("src/a.txt", "a");
        tree.folder("dst");
        TZelvoFolderPtr source = selection(tree.path("src"), {"a.txt"});
        TZelvoFolderPtr destination(DiskFolderFromPath(tree.path("dst")));
        fDialog->Initialize(source, destination);
        fDialog->SetRequest(otArchive, false, QString(), nullptr, true);
        QVERIFY(executeWith(*fDialog, [](TOperationDialog &d) {
            auto *frame = qobject_cast<TCompressionOptionsFrame *>(d.OptionsFrame());
            QVERIFY(frame);
            // At least two, not exactly two: the registry may hold other formats beside those of
            // TPackStorage.
            QVERIFY(frame->ItemCount() >= 2);
            QCOMPARE(frame->MethodCombo()->currentText(), QStringLiteral("Plain"));
            QCOMPARE(frame->LevelCombo()->currentIndex(), 2);
            QVERIFY(!frame->MoveBox()->isChecked());
            frame->MethodCombo()->setCurrentIndex(frame->MethodCombo()->findText("Sealed"));
            frame->LevelCombo()->setCurrentIndex(3);
            frame->PasswordEdit()->setText(QStringLiteral("secret"));
            // The click opens the move-to-archive warning, which the closer in executeWith
            // dismisses. The box must still be checked after that.
            frame->MoveBox()->click();
            QVERIFY(frame->MoveBox()->isChecked());
            d.OkButton()->click();
        }));

        const QString xml = fDialog->CreateOperationXML();
        TTreeFilerNode request;
        // The XML comes as one text with CR LF between its lines, while LoadFromXML takes a list
        // of lines.
        QVERIFY(request.LoadFromXML(xml.split(QStringLiteral("\r\n"))));
        TTreeFilerNode *settings = request.GetNodeByName(QStringLiteral("Settings"));
        QCOMPARE(settings->ReadString(QStringLiteral("CompressionMethod"), {}), "Sealed");
        QCOMPARE(settings->ReadInteger(QStringLiteral("Compressionlevel"), 0), 3);
        QVERIFY(settings->ReadBool(QStringLiteral("MoveToArchive"), false));
        // The whole text is searched, so the password may not turn up under any key.
        QVERIFY(!xml.contains(QStringLiteral("secret")));
        // An operation made without the dialog, filled from the Settings node alone. It shows that
        // the XML is enough to restore format, level and move choice.
        std::unique_ptr<TZelvoOperation> fromXml(
            ZelvoOperationClass<TZelvoStorageArchiveOperation>().Create(nullptr));
        fromXml->ReadOptionsFromFiler(*settings);
        const TZelvoArchiveOptions *described
            = static_cast<TZelvoStorageArchiveOperation &>(*fromXml).ArchiveOptions();
        QVERIFY(described);
        QCOMPARE(described->ArchiveName(), QStringLiteral("Sealed"));
        // Index 3 of the level box, stored as the number 3, comes back as clBestCompression.
        QCOMPARE(described->CompressionLevel(), clBestCompression);
        QVERIFY(described->MoveToArchive());

        const TOutcome outcome = runFromDialog(*fDialog, [](TZelvoOperation &operation) {
            const TZelvoArchiveOptions *options
                = static_cast<TZelvoStorageArchiveOperation &>(operation).ArchiveOptions();
            QVERIFY(options);
            QCOMPARE(options->ArchiveName(), QStringLiteral("Sealed"));
            QCOMPARE(options->CompressionLevel(), clBestCompression);
            // The password goes straight from the dialog to the operation, the one place where it
            // must arrive.
            QCOMPARE(options->Password(), QStringLiteral("secret"));
            QVERIFY(options->MoveToArchive());
            QVERIFY(options->ArchiveCapabilities().contains(acPassword));
        });
        QVERIFY2(!outcome.error, qPrintable(outcome.log.join(u'\n')));
        TTestArchive made;
        // "src" is the name of the source folder and ".sea" the extension of "Sealed", so the path
        // checks the naming and the chosen format together.
        QVERIFY(made.Load(tree.path("dst/src.sea")));
        QCOMPARE(made.entries.size(), 1);
        QCOMPARE(made.entries.first().data, QByteArray("a"));
        // The source may only be gone because its content is in the archive, which the lines above
        // have just checked.
        QVERIFY(!tree.exists("src/a.txt"));

        TTreeFilerNode remembered;
        QVERIFY(LoadOperationsFile(remembered, fConfigFile));
        QCOMPARE(remembered.ReadString(QStringLiteral("CompressionMethod"), {}), "Sealed");
        QCOMPARE(remembered.ReadInteger(QStringLiteral("Compressionlevel"), 0), 3);
        // Searches the raw bytes of the file, so the password is found wherever it might have been
        // written.
        QVERIFY(!readAll(fConfigFile).contains("secret"));
    }

private:
    // Both folders last as long as the test object, since the modules are set up only once;
    // Operations.xml lies in this one.
    QTemporaryDir fSettings;
    QTemporaryDir fData;
    QString fConfigFile;
    // Made in init and released in cleanup, so no test sees the dialog of another.
    std::unique_ptr<TOperationDialog> fDialog;
};

QTEST_MAIN(TestItemOperationFrames)
#include "tst_itemoperationframes.moc"
