// Text pages of items that are not on the disk: an item in an archive and a file of an FTP site
// are edited in their local copy and put back when saved; a refused upload is told and keeps the
// page modified; the recently used list remembers the item itself and opens it again.
#include "viewers/editor/teditorform.h"

#include "archives/ftp/tzelvoftpconfig.h"
#include "archives/ftp/tzelvoftpfolder.h"
#include "archives/ftp/tzelvoftpsite.h"
#include "archives/storage/tzelvo7ziparchive.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "viewers/editor/tcommandsdatamodule.h"
#include "viewers/editor/teditorhandlerform.h"
#include "viewers/itemfetch.h"

#include "tests/common/ftptestserver.h"
#include "tests/common/temptree.h"
#include "tests/viewers/messagecatcher.h"

#include <Qsci/qsciscintilla.h>

#include <QFile>
#include <QProcess>
#include <QTest>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

TEditorForm *activePage()
{
    TEditorHandlerForm *window = TEditorHandlerForm::Instance();
    return window ? dynamic_cast<TEditorForm *>(window->ActiveEditor()) : nullptr;
}

} // namespace

class TestEditorRemote : public QObject
{
    Q_OBJECT

    // Opens the item for editing in the editor window: its page, or null.
    TEditorForm *edit(const TZelvoFile *item)
    {
        TEditorHandlerForm *window = TEditorHandlerForm::GetOrCreate();
        if (!window->DoOpenFile(item, false, ooText, true))
            return nullptr;
        return activePage();
    }

    // A site "site" of a server started with switches, holding "docs/a.txt".
    bool startSite(const QStringList &switches)
    {
        fServer = std::make_unique<TFtpTestServer>();
        QDir().mkpath(fServer->Root() + QStringLiteral("/docs"));
        if (!writeAll(fServer->Root() + QStringLiteral("/docs/a.txt"), "remote\n"))
            return false;
        if (!fServer->Start(QStringList{QStringLiteral("--anonymous")} + switches))
            return false;
        auto config = TZelvoFTPConfig::CreateUnchecked(TZelvoFTPConfig::SiteFilePath("site"));
        config->Host = QStringLiteral("127.0.0.1");
        config->Port = fServer->Port();
        config->Anonymous = true;
        return config->SaveConfig();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fTree.folder(QStringLiteral("config"))));
        ResetProgramPaths();
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
        RegisterStorageFolderClasses();
        RegisterArchiveStorages();
        RegisterFTPSites();
        RegisterFTPSiteStorage();
        TEditorHandlerForm::RegisterPageCreator(
            ooText, [](QWidget *owner) -> QWidget * { return new TEditorForm(owner); });
    }
    void cleanupTestCase()
    {
        TEditorHandlerForm::FreeInstance();
        TEditorHandlerForm::RegisterPageCreator(ooText, {});
        FreeCommandsDataModule();
        GlobalFolders().Storages().DeleteAllStorages();
        UnregisterFTPSiteStorage();
        UnregisterFTPSites();
        UnregisterArchiveStorages();
        UnregisterStorageFolderClasses();
        FinalizeDiskFiles();
    }
    void cleanup()
    {
        TEditorHandlerForm::FreeInstance();
        QTRY_COMPARE(PendingItemTransfers(), 0);
        GlobalFolders().Storages().DeleteAllStorages();
        fServer.reset();
    }

    // Saved, the edited copy goes back into the archive; such a page has no save-as.
    void archiveItem()
    {
        const QString in = fTree.folder(QStringLiteral("zip"));
        fTree.file(QStringLiteral("zip/notes.txt"), "inside\n");
        const QString archive = fTree.path(QStringLiteral("items.7z"));
        QProcess zip;
        zip.setWorkingDirectory(in);
        zip.start(QStringLiteral("7z"),
                  {QStringLiteral("a"), archive, QStringLiteral("notes.txt")});
        QVERIFY(zip.waitForFinished(120000));
        QCOMPARE(zip.exitCode(), 0);
        TZelvoStorageLock storage(
            GlobalFolders().Storages().GetAndLockStorage(archive, true, true));
        QVERIFY(storage);
        const std::unique_ptr<TZelvoFile> item = storage->FindFile(QStringLiteral("notes.txt"));
        QVERIFY(item);
        TEditorForm *page = edit(item.get());
        QVERIFY(page);
        QVERIFY(!page->CanSaveAs());
        QVERIFY(page->GetFileName() != archive);
        page->SynEditor->append(QStringLiteral("edited\n"));
        QVERIFY(page->ExecSave());
        QVERIFY(!page->GetModified());

        QProcess list;
        list.start(
            QStringLiteral("7z"),
            {QStringLiteral("x"), QStringLiteral("-so"), archive, QStringLiteral("notes.txt")});
        QVERIFY(list.waitForFinished(120000));
        QCOMPARE(list.exitCode(), 0);
        QCOMPARE(list.readAllStandardOutput(), QByteArray("inside\nedited\n"));
    }

    // Saved, the file goes back to the server. Closed, the page leaves the item's own path in the
    // recently used list, not its local copy's; that entry opens the remote file again.
    void ftpFile()
    {
        if (!TFtpTestServer::Available())
            QSKIP("python3-pyftpdlib is not installed");
        QVERIFY(startSite({}));
        TZelvoStorageLock site(
            GlobalFolders().Storages().GetAndLockStorage(QStringLiteral("FTP:/site")));
        QVERIFY(site);
        const std::unique_ptr<TZelvoFile> item = site->FindFile(QStringLiteral("docs/a.txt"));
        QVERIFY(item);
        const QString sitePath = item->GetZelvoPath();
        QVERIFY2(sitePath.startsWith(QStringLiteral("FTP:/site/")), qPrintable(sitePath));

        TEditorForm *page = edit(item.get());
        QVERIFY(page);
        page->SynEditor->append(QStringLiteral("more\n"));
        QVERIFY(page->ExecSave());
        QCOMPARE(readAll(fServer->Root() + QStringLiteral("/docs/a.txt")),
                 QByteArray("remote\nmore\n"));
        QVERIFY(fServer->Log().contains("STOR"));

        TEditorHandlerForm *window = TEditorHandlerForm::Instance();
        window->ClosePageAt(0);
        QTRY_COMPARE(window->EditorCount(), 0);
        QCOMPARE(CommandsDataModule()->GetMRUEntry(0), sitePath);

        // Changed on the server meanwhile: the entry fetches it anew.
        QVERIFY(writeAll(fServer->Root() + QStringLiteral("/docs/a.txt"), "newer\n"));
        window->OpenMRUFile(0);
        QTRY_COMPARE(window->EditorCount(), 1);
        page = activePage();
        QVERIFY(page);
        QCOMPARE(page->GetItem()->GetZelvoPath(), sitePath);
        QCOMPARE(page->SynEditor->text(), QStringLiteral("newer\n"));
    }

    // A server that refuses the upload: the user is told, the page stays modified and the file on
    // the server keeps its bytes.
    void ftpUploadRefused()
    {
        if (!TFtpTestServer::Available())
            QSKIP("python3-pyftpdlib is not installed");
        QVERIFY(startSite({QStringLiteral("--refuse"), QStringLiteral("STOR")}));
        TZelvoStorageLock site(
            GlobalFolders().Storages().GetAndLockStorage(QStringLiteral("FTP:/site")));
        QVERIFY(site);
        const std::unique_ptr<TZelvoFile> item = site->FindFile(QStringLiteral("docs/a.txt"));
        QVERIFY(item);
        TEditorForm *page = edit(item.get());
        QVERIFY(page);
        page->SynEditor->append(QStringLiteral("more\n"));
        TMessageCatcher messages;
        QVERIFY(!page->ExecSave());
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].contains(QStringLiteral("cannot be saved")),
                 qPrintable(messages.texts[0]));
        QVERIFY(page->GetModified());
        QVERIFY(page->CanSave());
        QCOMPARE(readAll(fServer->Root() + QStringLiteral("/docs/a.txt")), QByteArray("remote\n"));
        // The changes are given up: the window's end asks nothing.
        page->SynEditor->setModified(false);
    }

private:
    TempTree fTree;
    std::unique_ptr<TFtpTestServer> fServer;
};

QTEST_MAIN(TestEditorRemote)
#include "tst_editorremote.moc"
