// XML pages of items that are not on the disk: an item in an archive is edited in its local copy
// and put back when saved; an upload the FTP server refuses is told and keeps the page modified.
#include "viewers/editor/txmleditorframe.h"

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

#include <QFile>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>

namespace {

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

    bool startSite(const QStringList &switches)
    {
        return fRemote.StartSite(QStringLiteral("docs/a.xml"), "<r edit=\"old\"/>\n", switches);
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
            ooXML, [](QWidget *owner) -> QWidget * { return new TXMLEditorFrame(owner); });
    }
    void cleanupTestCase()
    {
        TEditorHandlerForm::FreeInstance();
        TEditorHandlerForm::RegisterPageCreator(ooXML, {});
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
        fTree.file(QStringLiteral("zip/conf.xml"), "<r edit=\"old\">\n  <a/>\n</r>\n");
        const QString archive = fTree.path(QStringLiteral("items.7z"));
        QVERIFY(TRemoteItems::Make7z(archive, in, QStringLiteral("conf.xml")));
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

        QCOMPARE(TRemoteItems::ReadFrom7z(archive, QStringLiteral("conf.xml")),
                 QByteArray("<r edit=\"new\">\n  <a/>\n</r>\n"));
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
        QCOMPARE(TRemoteItems::ReadFile(fRemote.Server().Root() + QStringLiteral("/docs/a.xml")),
                 QByteArray("<r edit=\"old\"/>\n"));
        // The window's end asks about the changes; the catcher cancels, and the page goes with
        // the window.
        TEditorHandlerForm::FreeInstance();
    }

private:
    TempTree fTree;
    TRemoteItems fRemote;
};

QTEST_MAIN(TestXMLPageRemote)
#include "tst_xmlpageremote.moc"
