// Rich-text pages of items that are not on the disk: an RTF in an archive is edited in its local
// copy and put back when saved; an upload the FTP server refuses is told and keeps the page
// modified.
#include "viewers/editor/tricheditorform.h"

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
#include "viewers/editor/rtf/rtfreader.h"
#include "viewers/editor/tcommandsdatamodule.h"
#include "viewers/editor/teditorhandlerform.h"
#include "viewers/itemfetch.h"

#include "tests/common/ftptestserver.h"
#include "tests/common/temptree.h"
#include "tests/viewers/messagecatcher.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTextCursor>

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

QString plainOf(const QByteArray &rtf)
{
    QTextDocument document;
    ReadRtfDocument(rtf, document);
    return document.toPlainText();
}

} // namespace

class TestRichPageRemote : public QObject
{
    Q_OBJECT

    // Opens the item as F4 does: its page, or null.
    TRichEditorForm *edit(const TZelvoFile *item)
    {
        TEditorHandlerForm *window = TEditorHandlerForm::GetOrCreate();
        if (!window->DoOpenFile(item, false, ooAuto, true))
            return nullptr;
        return dynamic_cast<TRichEditorForm *>(window->ActiveEditor());
    }

    bool startSite(const QStringList &switches)
    {
        fServer = std::make_unique<TFtpTestServer>();
        QDir().mkpath(fServer->Root() + QStringLiteral("/docs"));
        if (!writeAll(fServer->Root() + QStringLiteral("/docs/a.rtf"), "{\\rtf1 remote}"))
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
            ooRTF, [](QWidget *owner) -> QWidget * { return new TRichEditorForm(owner); });
    }
    void cleanupTestCase()
    {
        TEditorHandlerForm::FreeInstance();
        TEditorHandlerForm::RegisterPageCreator(ooRTF, {});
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

    // Saved, the edited copy goes back into the archive as RTF; such a page has no save-as.
    void archiveItem()
    {
        const QString in = fTree.folder(QStringLiteral("zip"));
        fTree.file(QStringLiteral("zip/notes.rtf"), "{\\rtf1 inside}");
        const QString archive = fTree.path(QStringLiteral("items.7z"));
        QProcess zip;
        zip.setWorkingDirectory(in);
        zip.start(QStringLiteral("7z"),
                  {QStringLiteral("a"), archive, QStringLiteral("notes.rtf")});
        QVERIFY(zip.waitForFinished(120000));
        QCOMPARE(zip.exitCode(), 0);
        TZelvoStorageLock storage(
            GlobalFolders().Storages().GetAndLockStorage(archive, true, true));
        QVERIFY(storage);
        const std::unique_ptr<TZelvoFile> item = storage->FindFile(QStringLiteral("notes.rtf"));
        QVERIFY(item);
        TRichEditorForm *page = edit(item.get());
        QVERIFY(page);
        QVERIFY(!page->CanSaveAs());
        QVERIFY(!page->ExecSaveAs());
        QCOMPARE(page->Editor->toPlainText(), QStringLiteral("inside"));
        QTextCursor cursor = page->Editor->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral(" edited"));
        QVERIFY(page->ExecSave());
        QVERIFY(!page->GetModified());

        QProcess list;
        list.start(
            QStringLiteral("7z"),
            {QStringLiteral("x"), QStringLiteral("-so"), archive, QStringLiteral("notes.rtf")});
        QVERIFY(list.waitForFinished(120000));
        QCOMPARE(list.exitCode(), 0);
        QCOMPARE(plainOf(list.readAllStandardOutput()), QStringLiteral("inside edited"));
    }

    // A server that refuses the upload: the user is told, the page stays modified and the file on
    // the server keeps its bytes.
    void ftpUploadRefused()
    {
        QVERIFY2(TFtpTestServer::Available(), "python3-pyftpdlib is not installed");
        QVERIFY(startSite({QStringLiteral("--refuse"), QStringLiteral("STOR")}));
        TZelvoStorageLock site(
            GlobalFolders().Storages().GetAndLockStorage(QStringLiteral("FTP:/site")));
        QVERIFY(site);
        const std::unique_ptr<TZelvoFile> item = site->FindFile(QStringLiteral("docs/a.rtf"));
        QVERIFY(item);
        TRichEditorForm *page = edit(item.get());
        QVERIFY(page);
        page->Editor->textCursor().insertText(QStringLiteral("more "));
        TMessageCatcher messages;
        QVERIFY(!page->ExecSave());
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].contains(QStringLiteral("cannot be saved")),
                 qPrintable(messages.texts[0]));
        QVERIFY(page->GetModified());
        QVERIFY(page->CanSave());
        QCOMPARE(readAll(fServer->Root() + QStringLiteral("/docs/a.rtf")),
                 QByteArray("{\\rtf1 remote}"));
        page->Editor->document()->setModified(false);
    }

private:
    TempTree fTree;
    std::unique_ptr<TFtpTestServer> fServer;
};

QTEST_MAIN(TestRichPageRemote)
#include "tst_richpageremote.moc"
