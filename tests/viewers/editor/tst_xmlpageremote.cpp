// XML pages of items that are not on the disk: an item in an archive is edited in its local copy
// and put back when saved; an upload the FTP server refuses is told and keeps the page modified.
#include "viewers/editor/txmleditorframe.h"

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

#include <QFile>
#include <QProcess>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>

namespace {

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

TXMLEditorFrame *activePage()
{
    TEditorHandlerForm *window = TEditorHandlerForm::Instance();
    return window ? dynamic_cast<TXMLEditorFrame *>(window->ActiveEditor()) : nullptr;
}

// The root's attribute "edit" set to "new" in the attribute list (the save writes it back).
void editRoot(TXMLEditorFrame *page)
{
    page->XMLTree->setCurrentIndex(page->Model()->index(0, 0));
    page->vleAttributes->item(0, 1)->setText(QStringLiteral("new"));
}

} // namespace

class TestXMLPageRemote : public QObject
{
    Q_OBJECT

    // Opens the item in the editor window as F4 does (the window picks the page): its XML page,
    // or null.
    TXMLEditorFrame *edit(const TZelvoFile *item)
    {
        TEditorHandlerForm *window = TEditorHandlerForm::GetOrCreate();
        if (!window->DoOpenFile(item, false, ooAuto, true))
            return nullptr;
        return activePage();
    }

    // A site "site" of a server started with switches, holding "docs/a.xml".
    bool startSite(const QStringList &switches)
    {
        fServer = std::make_unique<TFtpTestServer>();
        QDir().mkpath(fServer->Root() + QStringLiteral("/docs"));
        if (!writeAll(fServer->Root() + QStringLiteral("/docs/a.xml"), "<r edit=\"old\"/>\n"))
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
            ooXML, [](QWidget *owner) -> QWidget * { return new TXMLEditorFrame(owner); });
    }
    void cleanupTestCase()
    {
        TEditorHandlerForm::FreeInstance();
        TEditorHandlerForm::RegisterPageCreator(ooXML, {});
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
        fTree.file(QStringLiteral("zip/conf.xml"), "<r edit=\"old\">\n  <a/>\n</r>\n");
        const QString archive = fTree.path(QStringLiteral("items.7z"));
        QProcess zip;
        zip.setWorkingDirectory(in);
        zip.start(QStringLiteral("7z"), {QStringLiteral("a"), archive, QStringLiteral("conf.xml")});
        QVERIFY(zip.waitForFinished(120000));
        QCOMPARE(zip.exitCode(), 0);
        TZelvoStorageLock storage(
            GlobalFolders().Storages().GetAndLockStorage(archive, true, true));
        QVERIFY(storage);
        const std::unique_ptr<TZelvoFile> item = storage->FindFile(QStringLiteral("conf.xml"));
        QVERIFY(item);
        TXMLEditorFrame *page = edit(item.get());
        QVERIFY(page);
        QVERIFY(!page->CanSaveAs());
        editRoot(page);
        QVERIFY(page->ExecSave());
        QVERIFY(!page->GetModified());

        QProcess list;
        list.start(
            QStringLiteral("7z"),
            {QStringLiteral("x"), QStringLiteral("-so"), archive, QStringLiteral("conf.xml")});
        QVERIFY(list.waitForFinished(120000));
        QCOMPARE(list.exitCode(), 0);
        QCOMPARE(list.readAllStandardOutput(), QByteArray("<r edit=\"new\">\n  <a/>\n</r>\n"));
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
        const std::unique_ptr<TZelvoFile> item = site->FindFile(QStringLiteral("docs/a.xml"));
        QVERIFY(item);
        TXMLEditorFrame *page = edit(item.get());
        QVERIFY(page);
        editRoot(page);
        TMessageCatcher messages;
        QVERIFY(!page->ExecSave());
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].contains(QStringLiteral("cannot be saved")),
                 qPrintable(messages.texts[0]));
        QVERIFY(page->GetModified());
        QVERIFY(page->CanSave());
        QCOMPARE(readAll(fServer->Root() + QStringLiteral("/docs/a.xml")),
                 QByteArray("<r edit=\"old\"/>\n"));
        // The window's end asks about the changes; the catcher cancels, and the page goes with
        // the window.
        TEditorHandlerForm::FreeInstance();
    }

private:
    TempTree fTree;
    std::unique_ptr<TFtpTestServer> fServer;
};

QTEST_MAIN(TestXMLPageRemote)
#include "tst_xmlpageremote.moc"
