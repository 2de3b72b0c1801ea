// The disc project bar in a real panel: it docks at the panel's bottom with a project and goes
// with any other folder; New empties the default project for the chosen disc size and leaves
// another project's file alone; Save moves the shown project to the chosen file; Close goes to
// the system's root.
#include "audio/discproject/tzelvocdproject.h"
#include "controls/taerobutton.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/languages.h"
#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"
#include "operations/tzelvooperationhandler.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/zelvopanelthreads.h"
#include "tests/common/temptree.h"
#include "tools/tzelvocdprojecttool.h"

#include <QFile>
#include <QMenu>
#include <QTest>

namespace {

// Returns the text as UTF-16 with the low byte first and the FF FE mark in front, the form in
// which the tests write and expect project files. Splitting each unit by hand keeps the result the
// same on any host: "€" (20AC) becomes AC 20.
QByteArray utf16le(const QString &text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

// A file that can't be opened yields an empty array, just as an empty file does, so a comparison
// with expected bytes fails instead of breaking off.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Polled by the tests, since a listing is finished some time after the folder was set. The two
// pointer checks come last and let callers go on to FolderItem(). It may still be true for the
// previous folder, so a caller who has changed folders must compare the path as well.
bool listed(const TZelvoListView *list)
{
    return list->Activated() && !list->DelayUpdatePending() && list->Busy().isEmpty()
           && list->FolderItem() && list->Folder();
}

// Leaves out the parent entry and sorts, so that expectations don't depend on the list's own
// order. The sort is by character code, which puts "Music" before "b.mp3".
QStringList names(TZelvoListView *list)
{
    QStringList result;
    for (int i = 0; i < list->ItemCount(); ++i)
        result << list->GetFiles(i)->GetName();
    result.removeAll(QStringLiteral(".."));
    result.sort();
    return result;
}

} // namespace

// Drives the disc project tool through a real panel. The program's classes are registered once for
// the whole run, while init() rewrites the default project file and builds a new panel for every
// test, so no test sees what another one changed. Tests put their dialog answer in fAnswer before
// they click.
class tst_CDProjectTool : public QObject
{
    Q_OBJECT

    TempTree fTree;
    std::unique_ptr<TZelvoPanel> fPanel;
    QString fAnswer; // the file dialog's answer; empty: cancelled

    TZelvoListView *list() const { return fPanel->ListView(); }
    TZelvoCDProjectTool *tool() const
    {
        return fPanel->Tools().LocateToolFrame<TZelvoCDProjectTool>();
    }

    // Opens a project and waits for its listing. The path is compared too, because listed() alone
    // could be satisfied by the folder shown before. The item is owned here and lives until the
    // wait is over.
    void show(const QString &zelvoPathOrFile)
    {
        const std::unique_ptr<TZelvoFile> item = ProjectFileItem(zelvoPathOrFile);
        fPanel->SetFolderItem(item.get());
        QTRY_VERIFY(listed(list()) && list()->FolderItem()->ZelvoPath() == item->ZelvoPath());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        // Must come before ResetProgramPaths and the first use of the default project's file name,
        // so that the settings lie in the test's own tree.
        qputenv("ZELVO_SETTINGS_DIR", fTree.folder(QStringLiteral("settings")).toUtf8());
        ResetProgramPaths();
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
        InitializeShellFiles();
        RegisterStorageFolderClasses();
        RegisterDiscProjectStorage();
        RegisterCDProjectTool();
        // Stands in for the file dialog: false means cancelled, true hands over the chosen name.
        // The lambda holds this object, so cleanupTestCase() has to take it out again.
        TZelvoCDProjectTool::SetFileQueryHook([this](bool, QString &fileName) {
            if (fAnswer.isEmpty())
                return false;
            fileName = fAnswer;
            return true;
        });
        fTree.file(QStringLiteral("src/a.mp3"), "aaa");
        fTree.file(QStringLiteral("src/b.mp3"), "bb");
        fTree.folder(QStringLiteral("other"));
    }
    void cleanupTestCase()
    {
        // The panel goes first because it uses everything below. The registrations are then undone
        // in the reverse order of initTestCase().
        fPanel.reset();
        GlobalFolders().Storages().DeleteAllStorages();
        TZelvoCDProjectTool::SetFileQueryHook({});
        UnregisterCDProjectTool();
        UnregisterDiscProjectStorage();
        UnregisterStorageFolderClasses();
        FreeGlobalOperationHandler();
        FreeZelvoListWorkers();
        FinalizeShellFiles();
        FinalizeDiskFiles();
    }
    void init()
    {
        // The first line holds the disc size, and each further line a name in the project, a bar
        // and the source path. "Music/a.mp3" makes a folder, so the project's root lists "Music"
        // and "b.mp3". The file has to be there before a test opens the project.
        QVERIFY(SaveFileReplacing(DefaultProjectFileName(),
                                  utf16le("TotalDiskSize=4707319808\r\nMusic/a.mp3|"
                                          + fTree.path("src/a.mp3") + "\r\nb.mp3|"
                                          + fTree.path("src/b.mp3") + "\r\n")));
        fAnswer.clear();
        fPanel = std::make_unique<TZelvoPanel>();
        fPanel->resize(760, 560);
        fPanel->Initialize(true, false);
        fPanel->show();
        // listed() requires an activated list, so without this every wait would time out.
        fPanel->ListView()->SetActivated(true);
    }
    void cleanup()
    {
        fPanel.reset();
        // Storages may be released some time after the panel is gone, so the count is awaited, for
        // up to a minute, before the rest is deleted.
        QTRY_VERIFY_WITH_TIMEOUT(GlobalFolders().Storages().ObtainCount() == 0, 60000);
        GlobalFolders().Storages().DeleteAllStorages();
    }

    void barComesWithAProjectAndGoesWithAnotherFolder()
    {
        show(TZelvoCDProject::DefaultRoot);
        QCOMPARE(names(list()), (QStringList{"Music", "b.mp3"}));
        QTRY_VERIFY(tool() && tool()->Frame() && tool()->Frame()->isVisible());
        TZelvoCDProjectFrame *frame = tool()->Frame();
        // Docked at the bottom, under the list.
        const QPoint frameTop = frame->mapTo(fPanel.get(), QPoint(0, 0));
        // Both points are in panel coordinates. The list's height is one past its last row, so a
        // bar that touches the list directly still passes.
        const QPoint listBottom = list()->mapTo(fPanel.get(), QPoint(0, list()->height()));
        QVERIFY2(frameTop.y() >= listBottom.y(),
                 qPrintable(QStringLiteral("%1 %2").arg(frameTop.y()).arg(listBottom.y())));
        QCOMPARE(frame->btnRecordIso->Caption(), GetLangText(40246));
        QCOMPARE(frame->PopupMenu1->actions().size(), 8);

        const std::unique_ptr<TZelvoFile> other = DiskFileFromPath(fTree.path("other"));
        fPanel->SetFolderItem(other.get());
        // The file system path is compared because the project's listing could satisfy listed()
        // before the panel has moved on.
        QTRY_VERIFY(listed(list())
                    && list()->FolderItem()->GetFileSystemPath() == fTree.path("other"));
        QTRY_VERIFY(!tool());
    }

    void newEmptiesTheDefaultProject()
    {
        show(TZelvoCDProject::DefaultRoot);
        QTRY_VERIFY(tool());
        tool()->Frame()->PopupMenu1->actions().at(1)->trigger(); // 703 MB
        // Read without waiting: the file must be rewritten by the time trigger() returns. Only the
        // size line is left, with 737280000 / 1048576 = 703.125 MB.
        QCOMPARE(readAll(DefaultProjectFileName()), utf16le("TotalDiskSize=737280000\r\n"));
        QTRY_VERIFY(listed(list()) && names(list()).isEmpty());
        QCOMPARE(list()->FolderItem()->ZelvoPath(), TZelvoCDProject::DefaultRoot);

        // From another project: that file stays, the panel goes to the default project.
        const QString disc = fTree.path("Disc.zcd");
        // The odd size and the single entry differ from both the default project and an emptied
        // one, so any write to this file would show in the final comparison.
        const QByteArray discBytes
            = utf16le("TotalDiskSize=100\r\nx.mp3|" + fTree.path("src/a.mp3") + "\r\n");
        QVERIFY(SaveFileReplacing(disc, discBytes));
        show(disc);
        QCOMPARE(names(list()), QStringList{"x.mp3"});
        QTRY_VERIFY(tool());
        tool()->Frame()->PopupMenu1->actions().at(0)->trigger(); // 650 MB
        QTRY_VERIFY(listed(list())
                    && list()->FolderItem()->ZelvoPath() == TZelvoCDProject::DefaultRoot);
        QCOMPARE(readAll(disc), discBytes);
        // 650 * 1048576 = 681574400.
        QCOMPARE(readAll(DefaultProjectFileName()), utf16le("TotalDiskSize=681574400\r\n"));
    }

    void saveMovesTheProjectToTheChosenFile()
    {
        show(TZelvoCDProject::DefaultRoot);
        QTRY_VERIFY(tool());
        const QString chosen = fTree.path("Saved.zcd");
        // Set before the click, since the hook is asked while the click is being handled.
        fAnswer = chosen;
        QTest::mouseClick(tool()->Frame()->btnSave,
                          Qt::LeftButton,
                          {},
                          tool()->Frame()->btnSave->rect().center());
        QVERIFY(QFile::exists(chosen));
        // Three lines: the size and the two entries that init() wrote.
        QCOMPARE(TZelvoCDProject::DecodeListFile(readAll(chosen)).size(), 3);
        QTRY_VERIFY(listed(list()) && list()->FolderItem()->ZelvoPath() == chosen);
        QCOMPARE(names(list()), (QStringList{"Music", "b.mp3"}));

        // A cancelled dialog changes nothing.
        fAnswer.clear();
        // With fAnswer empty the hook returns false, so this second click must leave the file as
        // the first one wrote it.
        const QByteArray before = readAll(chosen);
        QTest::mouseClick(tool()->Frame()->btnSave,
                          Qt::LeftButton,
                          {},
                          tool()->Frame()->btnSave->rect().center());
        QCOMPARE(readAll(chosen), before);
    }

    void closeGoesToTheRoot()
    {
        show(TZelvoCDProject::DefaultRoot);
        QTRY_VERIFY(tool());
        QTest::mouseClick(tool()->Frame()->CloseButton,
                          Qt::LeftButton,
                          {},
                          tool()->Frame()->CloseButton->rect().center());
        // Leaving the project for the root also has to remove the bar, which may happen after the
        // listing is done, hence the separate wait.
        QTRY_VERIFY(listed(list()) && list()->FolderItem()->GetFileSystemPath() == u"/");
        QTRY_VERIFY(!tool());
    }
};

QTEST_MAIN(tst_CDProjectTool)
#include "tst_cdprojecttool.moc"
