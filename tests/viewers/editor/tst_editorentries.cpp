// The editor entries of the viewer registry with the real viewer classes and the real text page:
// what the general editor offers (sizes, kinds of file, content, items in an archive), which class
// the view and edit commands reach, the editor window the registry opens (read-only for viewing),
// the empty editor asked for twice, and a folder handed to the desktop.
#include "archives/storage/tzelvo7ziparchive.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tshellexecuter.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/languages.h"
#include "viewers/editor/tcommandsdatamodule.h"
#include "viewers/editor/teditorform.h"
#include "viewers/editor/teditorhandlerform.h"
#include "viewers/editor/tzelvogeneraleditor.h"
#include "viewers/itemfetch.h"
#include "viewers/tbigfileviewer.h"
#include "viewers/tfoldereditor.h"
#include "viewers/tviewerform.h"
#include "viewers/tzelvosyneditviewer.h"
#include "viewers/tzelvoviewers.h"

#include "tests/common/archivefolders.h"
#include "tests/common/fakedesktop.h"
#include "tests/common/temptree.h"
#include "tests/viewers/messagecatcher.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <Qsci/qsciscintilla.h>

#include <sys/stat.h>

namespace {

const QByteArray kLine = "int value = 42; // a line of text\n";

// Text of exactly size bytes.
QByteArray textOf(qint64 size)
{
    return kLine.repeated(int(size / kLine.size()) + 1).left(qsizetype(size));
}

std::unique_ptr<TZelvoFile> diskItem(const QString &path)
{
    return std::unique_ptr<TZelvoFile>(DiskFileFromPath(path, false, true));
}

TEditorForm *activeTextPage()
{
    TEditorHandlerForm *window = TEditorHandlerForm::Instance();
    return window ? dynamic_cast<TEditorForm *>(window->ActiveEditor()) : nullptr;
}

// What the registry opened: "editor <file> read-only|editable", "viewer <class>" or "nothing".
QString whatOpened()
{
    if (const std::vector<TViewerForm *> forms = GlobalViewers().ViewerForms(); !forms.empty())
        return QStringLiteral("viewer ") + forms.back()->ClientViewer()->ViewerClass().ClassName();
    TEditorForm *page = activeTextPage();
    if (!page)
        return QStringLiteral("nothing");
    return QStringLiteral("editor %1 %2")
        .arg(page->GetItem() ? page->GetItem()->GetName() : page->GetFileTitle(),
             page->SynEditor->isReadOnly() && page->GetIsViewerFile() ? QStringLiteral("read-only")
                                                                      : QStringLiteral("editable"));
}

const QString kNoEditor = QStringLiteral("There is no editor for \"%1\".");

} // namespace

class TestEditorEntries : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fTree.folder(QStringLiteral("config"))));
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
        RegisterStorageFolderClasses();
        RegisterArchiveStorages();
        TEditorHandlerForm::RegisterPageCreator(
            ooText, [](QWidget *owner) -> QWidget * { return new TEditorForm(owner); });
        // In the program's order.
        RegisterGeneralEditor();
        RegisterTextViewer();
        RegisterFolderEditor();
        RegisterBigFileViewer();
    }
    void cleanupTestCase()
    {
        for (const TZelvoViewerClass *viewerClass : {&ZelvoViewerClass<TZelvoGeneralEditor>(),
                                                     &ZelvoViewerClass<TZelvoSynEditViewer>(),
                                                     &ZelvoViewerClass<TFolderEditor>(),
                                                     &ZelvoViewerClass<TBigFileViewer>()})
            GlobalViewers().UnregisterViewer(viewerClass);
        TEditorHandlerForm::RegisterPageCreator(ooText, {});
        FreeCommandsDataModule();
        GlobalFolders().Storages().DeleteAllStorages();
        UnregisterArchiveStorages();
        UnregisterStorageFolderClasses();
        FinalizeDiskFiles();
    }
    void cleanup()
    {
        TEditorHandlerForm::FreeInstance();
        GlobalViewers().CloseViewerForms();
        TEditorHandlerForm::RegisterPageCreator(ooHex, {});
        QTRY_COMPARE(PendingItemTransfers(), 0);
    }

    // The two entries sit by priority among the others, in their modules' order.
    void registrationOrder()
    {
        QStringList names;
        for (int i = 0; i < GlobalViewers().ViewerCount(); ++i)
            names << GlobalViewers().GetViewer(i)->ClassName();
        QCOMPARE(
            names,
            QStringList(
                {"TZelvoGeneralEditor", "TFolderEditor", "TZelvoSynEditViewer", "TBigFileViewer"}));
    }

    // What the general editor offers a local item, and the folder editor beside it.
    void offered_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("hexPage");
        QTest::addColumn<quint8>("editor");       // the general editor's answer to {edit, view}
        QTest::addColumn<quint8>("folderEditor"); // the folder editor's answer

        const quint8 forms = TZelvoViewerCapabilities{vcEditForm, vcViewForm}.ToByte();
        const quint8 external = TZelvoViewerCapabilities{vcEditExternal}.ToByte();
        QTest::newRow("text, 10 MB") << "text" << qint64(10485760) << false << forms << quint8(0);
        QTest::newRow("text, a byte more")
            << "text" << qint64(10485761) << false << quint8(0) << quint8(0);
        QTest::newRow("empty text") << "text" << qint64(0) << false << forms << quint8(0);
        QTest::newRow("binary") << "binary" << qint64(4096) << false << quint8(0) << quint8(0);
        QTest::newRow("binary, a hex page registered")
            << "binary" << qint64(4096) << true << forms << quint8(0);
        QTest::newRow("link to text") << "link" << qint64(100) << false << forms << quint8(0);
        QTest::newRow("dangling link")
            << "dangling" << qint64(0) << false << quint8(0) << quint8(0);
        QTest::newRow("FIFO") << "fifo" << qint64(0) << true << quint8(0) << quint8(0);
        QTest::newRow("folder") << "folder" << qint64(0) << true << quint8(0) << external;
    }
    void offered()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, size);
        QFETCH(bool, hexPage);
        QFETCH(quint8, editor);
        QFETCH(quint8, folderEditor);
        if (hexPage) {
            // Any page will do: only its being registered counts here.
            TEditorHandlerForm::RegisterPageCreator(
                ooHex, [](QWidget *owner) -> QWidget * { return new TEditorForm(owner); });
        }
        TempTree tree;
        const QString path = tree.path(QStringLiteral("item"));
        if (kind == u"text") {
            tree.file(QStringLiteral("item"), textOf(size));
        } else if (kind == u"binary") {
            tree.file(QStringLiteral("item"), QByteArray(int(size), '\0'));
        } else if (kind == u"link") {
            QVERIFY(QFile::link(tree.file(QStringLiteral("target.txt"), textOf(size)), path));
        } else if (kind == u"dangling") {
            QVERIFY(QFile::link(tree.path(QStringLiteral("gone.txt")), path));
        } else if (kind == u"fifo") {
            // Without a writer: a read of it would never return.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        } else {
            tree.folder(QStringLiteral("item"));
        }
        const auto item = diskItem(path);
        QVERIFY(item);
        QCOMPARE(TZelvoGeneralEditor::CanView(item.get(), {vcEditForm, vcViewForm}).ToByte(),
                 editor);
        QCOMPARE(ZelvoViewerClass<TZelvoGeneralEditor>().CanEdit(item.get()), editor != 0);
        // Nothing for a caller asking for frames or pictures only.
        QVERIFY(TZelvoGeneralEditor::CanView(item.get(), {vcFrame, vcGraphic}).Empty());
        QCOMPARE(TFolderEditor::CanView(item.get(), kViewFilter).ToByte(), folderEditor);
    }

    // Without an item the general editor offers editing alone.
    void noItem()
    {
        QCOMPARE(TZelvoGeneralEditor::CanView(nullptr, kViewFilter),
                 TZelvoViewerCapabilities{vcEditForm});
        QVERIFY(TFolderEditor::CanView(nullptr, kEditFilter).Empty());
    }

    // An item in an archive is offered by its size alone, up to 1 MB; the editor window fetches
    // the one it opens and shows its text.
    void archiveItems()
    {
        const QString in = fTree.folder(QStringLiteral("zip"));
        const QByteArray small = textOf(900 * 1024);
        fTree.file(QStringLiteral("zip/small.txt"), small);
        fTree.file(QStringLiteral("zip/large.txt"), textOf(2 * 1024 * 1024));
        const QString archive = fTree.path(QStringLiteral("items.7z"));
        QProcess zip;
        zip.setWorkingDirectory(in);
        zip.start(QStringLiteral("7z"),
                  {QStringLiteral("a"),
                   archive,
                   QStringLiteral("small.txt"),
                   QStringLiteral("large.txt")});
        QVERIFY(zip.waitForFinished(120000));
        QCOMPARE(zip.exitCode(), 0);
        const TZelvoFolderPtr folder = archiveFolder(archive);
        QVERIFY(folder);
        std::unique_ptr<TZelvoFile> smallItem, largeItem;
        {
            TZelvoStorageLock storage(
                GlobalFolders().Storages().GetAndLockStorage(archive, true, true));
            QVERIFY(storage);
            smallItem = storage->FindFile(QStringLiteral("small.txt"));
            largeItem = storage->FindFile(QStringLiteral("large.txt"));
        }
        QVERIFY(smallItem && largeItem && !smallItem->IsFileSystem());
        QCOMPARE(TZelvoGeneralEditor::CanView(smallItem.get(), kEditFilter),
                 TZelvoViewerCapabilities({vcEditForm, vcViewForm}));
        QVERIFY(TZelvoGeneralEditor::CanView(largeItem.get(), kEditFilter).Empty());

        TMessageCatcher messages;
        QVERIFY(!GlobalViewers().OpenEditor(folder.get(), largeItem.get()));
        QCOMPARE(messages.texts, QStringList{kNoEditor.arg(QStringLiteral("large.txt"))});
        QCOMPARE(TEditorHandlerForm::Instance(), nullptr);

        GlobalViewers().OpenEditor(folder.get(), smallItem.get());
        QCOMPARE(whatOpened(), QStringLiteral("editor small.txt editable"));
        QCOMPARE(activeTextPage()->SynEditor->text().toUtf8(), small);
        QVERIFY(activeTextPage()->GetItem() && !activeTextPage()->GetItem()->IsFileSystem());
        QCOMPARE(messages.texts.size(), 1);
    }

    // Which class the view and edit commands reach for a local file, and how it shows it: the
    // editor window ahead of the text and big-file viewers up to 10 MB.
    void opening_data()
    {
        QTest::addColumn<QString>("content"); // "text" or "binary"
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("message"); // %1: the file's name

        const qint64 mb5 = 5 * 1024 * 1024;
        const qint64 mb20 = 20 * 1024 * 1024;
        QTest::newRow("view 5 MB text")
            << "text" << mb5 << false << "editor item.cpp read-only" << QString();
        QTest::newRow("edit 5 MB text")
            << "text" << mb5 << true << "editor item.cpp editable" << QString();
        QTest::newRow("view 20 MB text")
            << "text" << mb20 << false << "viewer TZelvoSynEditViewer" << QString();
        QTest::newRow("edit 20 MB text") << "text" << mb20 << true << "nothing" << kNoEditor;
        QTest::newRow("view binary")
            << "binary" << qint64(4096) << false << "viewer TBigFileViewer" << QString();
        QTest::newRow("edit binary") << "binary" << qint64(4096) << true << "nothing" << kNoEditor;
    }
    void opening()
    {
        QFETCH(QString, content);
        QFETCH(qint64, size);
        QFETCH(bool, edit);
        QFETCH(QString, opened);
        QFETCH(QString, message);
        TempTree tree;
        const QString path
            = tree.file(QStringLiteral("item.cpp"),
                        content == u"text" ? textOf(size) : QByteArray(int(size), '\0'));
        const auto item = diskItem(path);
        TMessageCatcher messages;
        if (edit)
            GlobalViewers().OpenEditor(nullptr, item.get());
        else
            GlobalViewers().OpenViewer(nullptr, item.get(), nullptr);
        QCOMPARE(whatOpened(), opened);
        QCOMPARE(messages.texts,
                 message.isEmpty() ? QStringList() : QStringList{message.arg(u"item.cpp")});
        if (opened.startsWith(u"editor")) {
            // Shown, with the file whole in the page and the keyboard there.
            TEditorHandlerForm *window = TEditorHandlerForm::Instance();
            QVERIFY(window->isVisible());
            QCOMPARE(window->EditorCount(), 1);
            QCOMPARE(activeTextPage()->SynEditor->length(), int(size));
            QCOMPARE(window->focusWidget(), activeTextPage()->SynEditor);
        }
    }

    // "Text edit" on a file without text: no page can take it.
    void textEditOfBinary()
    {
        const QString path = fTree.file(QStringLiteral("bin/data.bin"), QByteArray(64, '\0'));
        const auto item = diskItem(path);
        TMessageCatcher messages;
        EditFileInEditor(item.get(), false, ooAutoText);
        QCOMPARE(messages.texts, QStringList{kNoEditor.arg(u"data.bin")});
        QVERIFY(!TEditorHandlerForm::Instance() || !TEditorHandlerForm::Instance()->isVisible());
    }

    // The empty editor asked for twice: one new untitled page, then the window only shows again,
    // also once it was minimised.
    void emptyEditorTwice()
    {
        EditFileInEditor(nullptr, false, ooText);
        TEditorHandlerForm *window = TEditorHandlerForm::Instance();
        QVERIFY(window && window->isVisible());
        QCOMPARE(window->EditorCount(), 1);
        QVERIFY(activeTextPage()->GetFileName().isEmpty());
        const QString title = activeTextPage()->GetFileTitle();
        window->showMinimized();
        EditFileInEditor(nullptr, false, ooText);
        QCOMPARE(TEditorHandlerForm::Instance(), window);
        QCOMPARE(window->EditorCount(), 1);
        QVERIFY(!window->isMinimized());
        QCOMPARE(activeTextPage()->GetFileTitle(), title);
    }

    // The edit command on a folder hands it to the desktop's opener; nothing else opens.
    void folderToTheDesktop()
    {
        TFakeDesktop desktop;
        QVERIFY(desktop.isValid());
        desktop.addRecorder(QStringLiteral("xdg-open"));
        const QString folder = fTree.folder(QStringLiteral("a folder"));
        const auto item = diskItem(folder);
        TMessageCatcher messages;
        QVERIFY(!GlobalViewers().OpenEditor(nullptr, item.get()));
        QTRY_VERIFY_WITH_TIMEOUT(desktop.started(QStringLiteral("xdg-open")),
                                 TFakeDesktop::kStartTimeout);
        QCOMPARE(desktop.arguments(QStringLiteral("xdg-open")), QStringList{folder});
        QCOMPARE(whatOpened(), QStringLiteral("nothing"));
        QCOMPARE(messages.texts, QStringList());
        QTRY_COMPARE(TShellExecuter::LiveCount(), 0);
    }

private:
    TempTree fTree;
};

QTEST_MAIN(TestEditorEntries)
#include "tst_editorentries.moc"
