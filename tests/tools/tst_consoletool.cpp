// The console tool in a real panel: the folder it starts in, the panel and the shell following
// each other, the relisting after commands, the path bar's leftover text put on the line and never
// run, dropped names, the stored height, Esc and "exit".
#include "archives/ftp/tzelvoftpfolder.h"
#include "archives/storage/tzelvo7ziparchive.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvoshellitem.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"
#include "filesystem/ui/tzelvodroptargetpanel.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/languages.h"
#include "operations/tzelvooperationhandler.h"
#include "panel/teasylistview.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/zelvopanelthreads.h"
#include "tests/common/temptree.h"
#include "tools/console/tconsole.h"
#include "tools/console/tzelvoconsole.h"
#include "tools/console/tzelvoconsoletoolframe.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include <memory>

namespace {

QString shellFolder(qint64 pid)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid));
}

} // namespace

class tst_ConsoleTool : public QObject
{
    Q_OBJECT

    TempTree fTree;
    std::unique_ptr<TZelvoPanel> fPanel;

    TZelvoListView *list() const { return fPanel->ListView(); }
    TZelvoConsole *tool() const { return fPanel->Tools().LocateToolFrame<TZelvoConsole>(); }
    TConsole *console() const { return tool() ? tool()->Console() : nullptr; }
    QString shownPath() const
    {
        const TZelvoFile *item = fPanel->FolderItem();
        return item && item->IsFileSystem() ? item->GetFileSystemPath() : QString();
    }
    bool listed() const
    {
        return list()->Activated() && !list()->DelayUpdatePending() && list()->Busy().isEmpty()
               && list()->FolderItem() && list()->Folder();
    }
    void show(const QString &path)
    {
        const std::unique_ptr<TZelvoFile> folder = DiskFileFromPath(path);
        fPanel->SetFolderItem(folder.get());
        QTRY_VERIFY(listed() && shownPath() == path);
    }
    bool listShows(const QString &name) const
    {
        for (int i = 0; i < list()->ItemCount(); ++i)
            if (list()->Item(i)->Caption(0) == name)
                return true;
        return false;
    }
    // The tool as Ctrl+E opens it, its shell at the first prompt.
    TConsole *openConsole()
    {
        fPanel->OpenToolFrame(TZelvoPanel::ConsoleToolClass, false);
        if (!console())
            return nullptr;
        if (!QTest::qWaitFor([this] { return console() && console()->AtPrompt(); }, 60000))
            return nullptr;
        return console();
    }
    void runLine(const QString &line)
    {
        QSignalSpy ended(console(), &TConsole::OnConsoleComplete);
        QTextCursor caret = console()->textCursor();
        caret.movePosition(QTextCursor::End);
        console()->setTextCursor(caret);
        QTest::keyClicks(console(), line);
        QTest::keyClick(console(), Qt::Key_Return);
        QTRY_VERIFY(ended.count() > 0 && console()->AtPrompt());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        qputenv("ZELVO_SETTINGS_DIR", fTree.folder(QStringLiteral("settings")).toUtf8());
        qputenv("HOME", fTree.folder(QStringLiteral("home")).toUtf8());
        qputenv("SHELL", "/bin/bash");
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
        InitializeShellFiles();
        RegisterFTPSites();
        RegisterStorageFolderClasses();
        RegisterArchiveStorages();
        RegisterConsoleTool();
    }
    void cleanupTestCase()
    {
        UnregisterConsoleTool();
        GlobalFolders().Storages().DeleteAllStorages();
        UnregisterArchiveStorages();
        UnregisterStorageFolderClasses();
        UnregisterFTPSites();
        FreeGlobalOperationHandler();
        FreeZelvoListWorkers();
        FinalizeShellFiles();
        FinalizeDiskFiles();
    }
    void init()
    {
        fPanel = std::make_unique<TZelvoPanel>();
        fPanel->resize(760, 560);
        fPanel->Initialize(true, false);
        fPanel->show();
        list()->SetActivated(true);
    }
    void cleanup() { fPanel.reset(); }

    // The shell starts in the panel's folder; the panel moving sends the
    // shell along; "cd" in the shell moves the panel; a command that ends relists the panel once.
    void followsAndRefreshes()
    {
        const QString a = fTree.folder(QStringLiteral("p/a"));
        const QString b = fTree.folder(QStringLiteral("p/b"));
        show(a);
        QVERIFY(openConsole());
        QCOMPARE(shellFolder(console()->ShellPid()), a);

        show(b);
        QTRY_COMPARE(shellFolder(console()->ShellPid()), b);
        QTRY_VERIFY(console()->toPlainText().contains(QStringLiteral("cd '")));

        runLine(QStringLiteral("cd ../a"));
        QTRY_VERIFY(listed() && shownPath() == a);
        QCOMPARE(console()->Directory(), a);

        runLine(QStringLiteral("touch new"));
        QTRY_VERIFY(listShows(QStringLiteral("new")));

        const int listings = tool()->ListingCount();
        runLine(QStringLiteral("seq 1 300000"));
        QTRY_COMPARE(tool()->ListingCount(), listings + 1);
        // One more command and one more listing: seq's flood of output made no others.
        runLine(QStringLiteral("true"));
        QTRY_COMPARE(tool()->ListingCount(), listings + 2);
    }

    // Places that are no folders on the disk start the shell in the home folder.
    void startsAtHome_data()
    {
        QTest::addColumn<QString>("place");
        QTest::newRow("FTP sites") << "FTP";
        QTest::newRow("Trash") << "Trash";
        QTest::newRow("7z archive") << "7z";
    }
    void startsAtHome()
    {
        QFETCH(QString, place);
        std::unique_ptr<TZelvoFile> item;
        if (place == u"7z") {
            fTree.file(QStringLiteral("pack/in/a.txt"), "a");
            const QString archive = fTree.path(QStringLiteral("pack/a.7z"));
            QProcess sevenZip;
            sevenZip.setWorkingDirectory(fTree.path(QStringLiteral("pack/in")));
            sevenZip.start(QStringLiteral("7z"),
                           {QStringLiteral("a"), archive, QStringLiteral("a.txt")});
            QVERIFY(sevenZip.waitForFinished(120000));
            QCOMPARE(sevenZip.exitCode(), 0);
            item = DiskFileFromPath(archive);
        } else {
            item = place == u"FTP" ? CreateFTPFolderItem() : ShellItemFromCSIDL(CSIDL_BITBUCKET);
        }
        fPanel->SetFolderItem(item.get());
        QTRY_VERIFY(listed() && list()->FolderItem()->ZelvoPath() == item->ZelvoPath());
        QVERIFY(openConsole());
        QCOMPARE(shellFolder(console()->ShellPid()), QDir::homePath());
    }

    // The path bar's leftover text opens the console with it on the line and runs nothing; with
    // the console open it replaces the line.
    void leftoverText()
    {
        const QString folder = fTree.folder(QStringLiteral("make"));
        show(folder);
        bool handled = false;
        fPanel->OnBrowseTextAction(nullptr, QStringLiteral("touch made"), {}, false, handled);
        QVERIFY(handled);
        QVERIFY(tool());
        QTRY_VERIFY(console()->AtPrompt());
        QTRY_COMPARE(console()->InputText(), QStringLiteral("touch made"));
        QVERIFY(console()->document()->lastBlock().text().size() > 10);

        handled = false;
        fPanel->OnBrowseTextAction(nullptr, QStringLiteral("touch other"), {}, false, handled);
        QVERIFY(handled);
        QCOMPARE(console()->InputText(), QStringLiteral("touch other"));
        // Only Return runs it, and only what is on the line.
        runLine(QString());
        QTRY_VERIFY(QFile::exists(folder + QStringLiteral("/other")));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/made")));
    }

    // Dropped items: their names, quoted where needed, at the caret.
    void dropNames()
    {
        const QString folder = fTree.folder(QStringLiteral("drop"));
        fTree.file(QStringLiteral("drop/a b.txt"));
        fTree.file(QStringLiteral("drop/c.txt"));
        show(folder);
        QVERIFY(openConsole());
        const TZelvoFolderPtr dropped(new TZelvoFolder(DiskFileFromPath(folder)));
        dropped->AddFile(DiskFileFromPath(folder + QStringLiteral("/a b.txt")).release(), false);
        dropped->AddFile(DiskFileFromPath(folder + QStringLiteral("/c.txt")).release(), false);
        TZelvoDropTargetPanel *target = tool()->Frame()->DropTargetPanel();
        target->OnDropFiles()(target, dropped.get(), QPoint(), cdeCopy);
        QCOMPARE(console()->InputText(), QStringLiteral("'a b.txt' c.txt"));
    }

    // The height is kept; Esc in the list closes the tool; "exit" closes it once.
    void heightEscapeAndExit()
    {
        show(fTree.folder(QStringLiteral("h")));
        QVERIFY(openConsole());
        tool()->Frame()->resize(tool()->Frame()->width(), 177);
        QTest::keyClick(list(), Qt::Key_Escape);
        QTRY_VERIFY(!tool());

        QVERIFY(openConsole());
        QCOMPARE(tool()->Frame()->height(), 177);
        QPointer<TZelvoConsole> open(tool());
        QSignalSpy closed(console(), &TConsole::OnClose);
        QTest::keyClicks(console(), QStringLiteral("exit"));
        QTest::keyClick(console(), Qt::Key_Return);
        QTRY_VERIFY(!open);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!tool());
    }
};

QTEST_MAIN(tst_ConsoleTool)
#include "tst_consoletool.moc"
