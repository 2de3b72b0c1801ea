// The search folders in a real panel: the list fills while a search held at a gate runs, the
// groups by first-level folder, the stored searches newest first, deleting and removing entries,
// and operations that reach the folders the found items live in.
#include "controls/taerobutton.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "operations/tzelvooperationhandler.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/zelvopanelthreads.h"
#include "tests/common/temptree.h"
#include "tests/common/testgate.h"
#include "tools/search/tzelvosearch.h"
#include "tools/search/tzelvosearchfolder.h"
#include "tools/search/tzelvosearchthread.h"
#include "tools/search/tzelvosearchtool.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

bool listed(const TZelvoListView *list)
{
    return list->Activated() && !list->DelayUpdatePending() && list->Busy().isEmpty()
           && list->FolderItem() && list->Folder();
}

// What keeps a list from counting as listed, for a failure message.
QByteArray listState(const TZelvoListView *list)
{
    return QStringLiteral("activated %1, delayed update %2, busy %3/%4, folder item %5, folder %6")
        .arg(list->Activated())
        .arg(list->DelayUpdatePending())
        .arg(list->Busy().contains(lvbUpdate))
        .arg(list->Busy().contains(lvbUpdateThreaded))
        .arg(list->FolderItem() ? list->FolderItem()->ZelvoPath() : QStringLiteral("none"))
        .arg(list->Folder() != nullptr)
        .toUtf8();
}

QStringList listNames(TZelvoListView *list)
{
    QStringList result;
    for (int i = 0; i < list->ItemCount(); ++i) {
        if (!list->GetFiles(i)->IsUpFolder())
            result << list->GetFiles(i)->GetName();
    }
    result.sort();
    return result;
}

std::shared_ptr<TZelvoSearchResult> newSearch(const QString &folder, const QString &text)
{
    const std::unique_ptr<TZelvoFile> item = DiskFileFromPath(folder);
    std::shared_ptr<TZelvoSearchResult> result = GlobalSearch()->AddResult(*item);
    result->Reset();
    result->Settings().SetIncludeFolders(true);
    result->Settings().SetSearchText(text);
    return result;
}

bool ended(const TZelvoSearchResult &result)
{
    return result.State() == sfsSearched && !result.HasThread();
}

TZelvoFolderPtr folderOf(const TZelvoSearchResult &result)
{
    const std::unique_ptr<TZelvoSearchFolderItem> item = result.CloneFolder();
    return TZelvoFolderPtr(GlobalFolders().CreateFolder(item.get(), false, false));
}

} // namespace

class tst_SearchFolder : public QObject
{
    Q_OBJECT

    TempTree fSettings;
    std::unique_ptr<TZelvoPanel> fPanel;

    TZelvoListView *list() const { return fPanel->ListView(); }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fSettings.path()));
        ResetProgramPaths();
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
        InitializeShellFiles();
        RegisterStorageFolderClasses();
        RegisterSearchFolders();
    }
    void cleanupTestCase()
    {
        fPanel.reset();
        UnregisterSearchFolders();
        UnregisterStorageFolderClasses();
        FreeGlobalOperationHandler();
        FreeZelvoListWorkers();
        FinalizeShellFiles();
        FinalizeDiskFiles();
    }
    void init()
    {
        GlobalSearch();
        fPanel = std::make_unique<TZelvoPanel>();
        fPanel->resize(760, 560);
        fPanel->Initialize(true, false);
        fPanel->show();
        list()->SetActivated(true);
    }
    void cleanup()
    {
        fPanel.reset();
        TZelvoSearchThread::SetFolderHook({});
        QVERIFY(GlobalSearch()->StopAndWait(60000));
        FreeGlobalSearch();
        for (const QString &name : QDir(GetSettingsFolder()).entryList(QDir::Files))
            QFile::remove(GetSettingsFolder() + u'/' + name);
    }

    // The list grows while the search runs (held at a gate before its subfolder) and the
    // listing ends with the search; the search tool comes with the folder.
    void listFillsWhileSearching()
    {
        TempTree tree;
        for (const char *name : {"a.txt", "b.txt", "c.txt", "sub/d.txt"})
            tree.file(QLatin1String(name), "x");
        TGate gate;
        TZelvoSearchThread::SetFolderHook([&](const QString &path) {
            if (path.endsWith(QStringLiteral("/sub")))
                gate.Wait();
        });
        const auto result = newSearch(tree.path(), QStringLiteral("*.txt"));
        const std::unique_ptr<TZelvoSearchFolderItem> item = result->CloneFolder();
        fPanel->SetFolderItem(item.get());
        QTRY_VERIFY(gate.Reached());
        QCOMPARE(result->State(), sfsSearching);
        QTRY_COMPARE(listNames(list()), (QStringList{"a.txt", "b.txt", "c.txt"}));
        QVERIFY(!listed(list()));
        QVERIFY(fPanel->Tools().LocateToolFrame<TZelvoSearchTool>());
        gate.Open();
        QTRY_VERIFY(listed(list()) && ended(*result));
        QCOMPARE(listNames(list()), (QStringList{"a.txt", "b.txt", "c.txt", "d.txt"}));
        // The finished face: header only, with the result text.
        TZelvoSearchTool *tool = fPanel->Tools().LocateToolFrame<TZelvoSearchTool>();
        QTRY_VERIFY(tool->Frame()->MainPanel()->isHidden()
                    && tool->Frame()->NewSearchButton()->isVisible());

        // Listing the same folder on the main thread yields nothing: it is for its thread.
        const TZelvoFolderPtr folder = folderOf(*result);
        QVERIFY(folder->OpenFolder({}));
        QCOMPARE(folder->Count(), 0);
        // The folder item tells the search's state and count.
        QVERIFY(item->GetName().startsWith(QStringLiteral("Search for")));
        QVERIFY(item->GetInformationText().startsWith(QStringLiteral("4")));
        QCOMPARE(item->GetSize(), 4);
    }

    // Items found directly in the folder searched form the group of its path, sort index -1;
    // the others are grouped by the first-level folder they were found under. "/" stays "/".
    void groups()
    {
        TempTree tree;
        const auto result = newSearch(tree.path(), QStringLiteral("x"));
        const TZelvoFolderPtr folder = folderOf(*result);
        QVERIFY(folder->HasDisplayGroupInfo());
        const auto top = DiskFileFromPath(tree.file(QStringLiteral("top.txt"), "x"));
        const auto deep = DiskFileFromPath(tree.file(QStringLiteral("one/two/deep.txt"), "x"));
        int index = 0;
        QCOMPARE(folder->GetDisplayGroupInfo(top.get(), index), tree.path() + u'/');
        QCOMPARE(index, -1);
        index = 0;
        QCOMPARE(folder->GetDisplayGroupInfo(deep.get(), index), tree.path(QStringLiteral("one")));
        QCOMPARE(index, 0);

        const auto rootSearch = newSearch(QStringLiteral("/"), QStringLiteral("x"));
        const TZelvoFolderPtr rootFolder = folderOf(*rootSearch);
        const auto usr = DiskFileFromPath(QStringLiteral("/usr/bin"));
        const auto etc = DiskFileFromPath(QStringLiteral("/etc"));
        index = 0;
        QCOMPARE(rootFolder->GetDisplayGroupInfo(usr.get(), index), QStringLiteral("/usr"));
        QCOMPARE(rootFolder->GetDisplayGroupInfo(etc.get(), index), QStringLiteral("/"));
        QCOMPARE(index, -1);
    }

    // The stored searches: newest first whatever the sort order; deleting an entry removes the
    // search and its result file; a removed search's folder lists nothing and says so.
    void storedSearches()
    {
        TempTree tree;
        tree.file(QStringLiteral("a.txt"), "a");
        QStringList paths;
        for (int i = 0; i < 3; ++i) {
            const auto result = newSearch(tree.path(), QStringLiteral("a"));
            result->StartSearch();
            QTRY_VERIFY(ended(*result));
            std::unique_ptr<TZelvoSearchFolderItem> item = result->CloneFolder();
            // Days apart, the middle one the newest.
            item->SetSearchDate(QDateTime::currentDateTime().addDays(i == 1 ? 5 : -i));
            result->TakeFolder(item.release(), true);
            paths << result->ZelvoPath();
        }
        QString error;
        QVERIFY(GlobalSearch()->Save(&error));
        const QString file = GlobalSearch()->GetResultByPath(paths[0])->ResultsFileName();
        QVERIFY(QFile::exists(file));

        const std::unique_ptr<TZelvoFile> root = CreateSearchRootItem();
        const TZelvoFolderPtr stored(GlobalFolders().CreateFolder(root.get(), false, false));
        QVERIFY(dynamic_cast<TZelvoSearchResultsFolder *>(stored.get()));
        QVERIFY(stored->OpenFolder({}));
        QCOMPARE(stored->Count(), 3);
        for (const TZelvoFileSortType sort : {stNameAsc, stNameDesc, stTimeAsc, stSizeDesc}) {
            stored->SortItems(sort);
            QStringList order;
            for (int i = 0; i < stored->Count(); ++i)
                order << stored->GetFiles(i)->ZelvoPath();
            QCOMPARE(order, (QStringList{paths[1], paths[0], paths[2]}));
        }
        QCOMPARE(stored->OperationCapabilities(stored->GetFiles(0)),
                 TZelvoFolderOperationCapabilities{ocCanDeleteItem});

        const TZelvoFolderPtr removedFolder = folderOf(*GlobalSearch()->GetResultByPath(paths[0]));
        const int at = stored->FindFileIndexByZelvoPath(paths[0]);
        QVERIFY(stored->OperationDeleteItem(stored->GetFiles(at)));
        QVERIFY(!GlobalSearch()->GetResultByPath(paths[0]));
        QCOMPARE(GlobalSearch()->Count(), 2);
        QVERIFY(!QFile::exists(file));
        QCOMPARE(removedFolder->GetUpFolderName(), QStringLiteral("Search results not available"));
        QCOMPARE(removedFolder->Folder()->GetName(), GetLangText(40048));

        // The panel shows the removed search empty and ends its listing. The report of the
        // removal is delivered first: reaching a panel that shows the search, it would take the
        // panel up to the folder above, as for any folder deleted while shown.
        QTRY_COMPARE(GlobalContainers()->QueuedCount(), 0);
        fPanel->SetFolderItem(removedFolder->Folder());
        QTRY_VERIFY2(listed(list()) && list()->FolderItem()->ZelvoPath() == paths[0],
                     listState(list()).constData());
        QCOMPARE(listNames(list()), QStringList());
    }

    // Found items are worked on by the folders they live in; no new folder is made here.
    void operationsReachTheRealFolder()
    {
        TempTree tree;
        tree.file(QStringLiteral("sub/real.txt"), "real content");
        const auto result = newSearch(tree.path(), QStringLiteral("real"));
        result->StartSearch();
        QTRY_VERIFY(ended(*result));
        QCOMPARE(result->FoundCount(), 1);
        const TZelvoFolderPtr folder = folderOf(*result);
        const std::unique_ptr<TZelvoFile> item = result->CloneFound(0);
        const TZelvoFolderOperationCapabilities capabilities
            = folder->OperationCapabilities(item.get());
        QVERIFY(!capabilities.contains(ocCanCreateFolder));
        QVERIFY(capabilities.contains(ocCanGet));
        QVERIFY(folder->OperationRename(item.get(), QStringLiteral("renamed.txt")));
        QVERIFY(tree.exists(QStringLiteral("sub/renamed.txt")));
        QVERIFY(!tree.exists(QStringLiteral("sub/real.txt")));
        const auto renamed = DiskFileFromPath(tree.path(QStringLiteral("sub/renamed.txt")));
        QVERIFY(folder->OperationDelete(renamed.get()));
        QVERIFY(!tree.exists(QStringLiteral("sub/renamed.txt")));
        QVERIFY(tree.exists(QStringLiteral("sub")));
    }
};

QTEST_MAIN(tst_SearchFolder)
#include "tst_searchfolder.moc"
