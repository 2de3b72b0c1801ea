// Text pages of items that are not on the disk: an item in an archive and a file of an FTP site
// are edited in their local copy and put back when saved; a refused upload is told and keeps the
// page modified; the recently used list remembers the item itself and opens it again.
#include "viewers/editor/teditorform.h"

#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "viewers/editor/tcommandsdatamodule.h"
#include "viewers/editor/teditorhandlerform.h"
#include "viewers/itemfetch.h"

#include "tests/common/remoteitems.h"
#include "tests/common/temptree.h"
#include "tests/viewers/messagecatcher.h"

#include <Qsci/qsciscintilla.h>

#include <QFile>
#include <QTest>

namespace {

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

    bool startSite(const QStringList &switches)
    {
        return fRemote.StartSite(QStringLiteral("docs/a.txt"), "remote\n", switches);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fTree.folder(QStringLiteral("config"))));
        ResetProgramPaths();
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        TRemoteItems::Register();
        TEditorHandlerForm::RegisterPageCreator(
            ooText, [](QWidget *owner) -> QWidget * { return new TEditorForm(owner); });
    }
    void cleanupTestCase()
    {
        TEditorHandlerForm::FreeInstance();
        TEditorHandlerForm::RegisterPageCreator(ooText, {});
        FreeCommandsDataModule();
        TRemoteItems::Unregister();
    }
    void cleanup()
    {
        TEditorHandlerForm::FreeInstance();
        QTRY_COMPARE(PendingItemTransfers(), 0);
        fRemote.Reset();
    }

    // Saved, the edited copy goes back into the archive; such a page has no save-as.
    void archiveItem()
    {
        const QString in = fTree.folder(QStringLiteral("zip"));
        fTree.file(QStringLiteral("zip/notes.txt"), "inside\n");
        const QString archive = fTree.path(QStringLiteral("items.7z"));
        QVERIFY(TRemoteItems::Make7z(archive, in, QStringLiteral("notes.txt")));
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

        QCOMPARE(TRemoteItems::ReadFrom7z(archive, QStringLiteral("notes.txt")),
                 QByteArray("inside\nedited\n"));
    }

    // Saved, the file goes back to the server. Closed, the page leaves the item's own path in the
    // recently used list, not its local copy's; that entry opens the remote file again.
    void ftpFile()
    {
        if (!TFtpTestServer::Available())
            QSKIP("python3-pyftpdlib is not installed");
        QVERIFY(startSite({}));
        TZelvoStorageLock site(TRemoteItems::LockSite());
        QVERIFY(site);
        const std::unique_ptr<TZelvoFile> item = site->FindFile(QStringLiteral("docs/a.txt"));
        QVERIFY(item);
        const QString sitePath = item->GetZelvoPath();
        QVERIFY2(sitePath.startsWith(QStringLiteral("FTP:/site/")), qPrintable(sitePath));

        TEditorForm *page = edit(item.get());
        QVERIFY(page);
        page->SynEditor->append(QStringLiteral("more\n"));
        QVERIFY(page->ExecSave());
        QCOMPARE(TRemoteItems::ReadFile(fRemote.Server().Root() + QStringLiteral("/docs/a.txt")),
                 QByteArray("remote\nmore\n"));
        QVERIFY(fRemote.Server().Log().contains("STOR"));

        TEditorHandlerForm *window = TEditorHandlerForm::Instance();
        window->ClosePageAt(0);
        QTRY_COMPARE(window->EditorCount(), 0);
        QCOMPARE(CommandsDataModule()->GetMRUEntry(0), sitePath);

        // Changed on the server meanwhile: the entry fetches it anew.
        QVERIFY(TRemoteItems::WriteFile(fRemote.Server().Root() + QStringLiteral("/docs/a.txt"),
                                        "newer\n"));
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
        TZelvoStorageLock site(TRemoteItems::LockSite());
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
        QCOMPARE(TRemoteItems::ReadFile(fRemote.Server().Root() + QStringLiteral("/docs/a.txt")),
                 QByteArray("remote\n"));
        // The changes are given up: the window's end asks nothing.
        page->SynEditor->setModified(false);
    }

private:
    TempTree fTree;
    TRemoteItems fRemote;
};

QTEST_MAIN(TestEditorRemote)
#include "tst_editorremote.moc"
