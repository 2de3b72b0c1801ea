// Rich-text pages of items that are not on the disk: an RTF in an archive is edited in its local
// copy and put back when saved; an upload the FTP server refuses is told and keeps the page
// modified.
#include "viewers/editor/tricheditorform.h"

#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "viewers/editor/rtf/rtfreader.h"
#include "viewers/editor/tcommandsdatamodule.h"
#include "viewers/editor/teditorhandlerform.h"
#include "viewers/itemfetch.h"

#include "tests/common/remoteitems.h"
#include "tests/common/temptree.h"
#include "tests/viewers/messagecatcher.h"

#include <QFile>
#include <QTest>
#include <QTextCursor>

namespace {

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
        return fRemote.StartSite(QStringLiteral("docs/a.rtf"), "{\\rtf1 remote}", switches);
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
            ooRTF, [](QWidget *owner) -> QWidget * { return new TRichEditorForm(owner); });
    }
    void cleanupTestCase()
    {
        TEditorHandlerForm::FreeInstance();
        TEditorHandlerForm::RegisterPageCreator(ooRTF, {});
        FreeCommandsDataModule();
        TRemoteItems::Unregister();
    }
    void cleanup()
    {
        TEditorHandlerForm::FreeInstance();
        QTRY_COMPARE(PendingItemTransfers(), 0);
        fRemote.Reset();
    }

    // Saved, the edited copy goes back into the archive as RTF; such a page has no save-as.
    void archiveItem()
    {
        const QString in = fTree.folder(QStringLiteral("zip"));
        fTree.file(QStringLiteral("zip/notes.rtf"), "{\\rtf1 inside}");
        const QString archive = fTree.path(QStringLiteral("items.7z"));
        QVERIFY(TRemoteItems::Make7z(archive, in, QStringLiteral("notes.rtf")));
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

        QCOMPARE(plainOf(TRemoteItems::ReadFrom7z(archive, QStringLiteral("notes.rtf"))),
                 QStringLiteral("inside edited"));
    }

    // A server that refuses the upload: the user is told, the page stays modified and the file on
    // the server keeps its bytes.
    void ftpUploadRefused()
    {
        QVERIFY2(TFtpTestServer::Available(), "python3-pyftpdlib is not installed");
        QVERIFY(startSite({QStringLiteral("--refuse"), QStringLiteral("STOR")}));
        TZelvoStorageLock site(TRemoteItems::LockSite());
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
        QCOMPARE(TRemoteItems::ReadFile(fRemote.Server().Root() + QStringLiteral("/docs/a.rtf")),
                 QByteArray("{\\rtf1 remote}"));
        page->Editor->document()->setModified(false);
    }

private:
    TempTree fTree;
    TRemoteItems fRemote;
};

QTEST_MAIN(TestRichPageRemote)
#include "tst_richpageremote.moc"
