// The link buttons of a project tab on real folders: the set kept in the tab's folder and seen by
// another panel, the shared file for folders that cannot take it (read-only, a foreign "tab.xml",
// a folder inside a storage), drops that add links or go to a link, and a stored link whose
// target cannot be rebuilt.

#include "panel/tzelvocategorybuttons.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/izelvoshellinfo.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/zelvofilefiler.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmirelworkerthreads.h"
#include "foundation/ttreefilernode.h"
#include "panel/tzelvotab.h"
#include "panel/tzelvotabs.h"
#include "tests/common/scratchvolume.h"
#include "tests/common/temptree.h"
#include "tests/filesystem/teststorage.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

// One panel's project strip with one tab on a folder, and the link panel showing its set.
struct LinkPanel
{
    // links is declared after strip and so is destroyed first, while the strip and the tab it was
    // given still exist. Keep this order when adding members.
    std::unique_ptr<TZelvoTabs> strip;
    TZelvoTab *tab = nullptr;
    std::unique_ptr<TZelvoCategoryButtons> links;
};

// The tab gets its item before the link panel gets the tab, and only then is the set loaded,
// because the load depends on the tab's folder. Several tests pass a temporary item that dies with
// the calling statement, so the panel must not rely on the reference after the return.
std::unique_ptr<LinkPanel> openPanel(const TZelvoFile &folder)
{
    auto panel = std::make_unique<LinkPanel>();
    panel->strip = std::make_unique<TZelvoTabs>();
    panel->strip->ConfigureProjectStrip();
    panel->tab = panel->strip->Add();
    panel->tab->SetItem(&folder);
    panel->links = std::make_unique<TZelvoCategoryButtons>();
    // The size matters though the widget is never shown here: the tests drop at (50, 300), which
    // has to lie inside the viewport and below the few buttons they create.
    panel->links->resize(200, 400);
    panel->links->SetProjectTab(panel->tab);
    panel->links->LoadFromFolder();
    return panel;
}

std::unique_ptr<TZelvoFile> diskItem(const QString &path)
{
    return std::unique_ptr<TZelvoFile>(DiskFileFromPath(path, true, true));
}

// Waits until the rebuild jobs have delivered.
bool rebuildsDone()
{
    // qWaitFor keeps the event loop running, so results posted to the main thread can arrive while
    // it polls. The count covers all worker threads, not just those of one panel, and the result
    // is false if some still run after 60 seconds.
    return QTest::qWaitFor([] { return WorkerThreads().ThreadCount() == 0; }, 60000);
}

// "Caption: link, link" per category.
QStringList contentOf(const TZelvoCategoryButtons &links)
{
    // A set without categories gives an empty list, which the isEmpty() checks rely on. A category
    // without links still gives a line, for example "Work: ".
    QStringList lines;
    for (int i = 0; i < links.Categories()->Count(); ++i) {
        TWideButtonCategory *category = links.Categories()->Items(i);
        QStringList captions;
        for (int j = 0; j < category->Items()->Count(); ++j)
            captions << category->Items()->Items(j)->Caption();
        lines << category->Caption() + QStringLiteral(": ") + captions.join(QStringLiteral(", "));
    }
    return lines;
}

// Neither the indices nor the type is checked, so the category and button must already exist.
TZelvoLinkButtonItem *linkAt(const TZelvoCategoryButtons &links, int category, int button)
{
    return static_cast<TZelvoLinkButtonItem *>(
        links.Categories()->Items(category)->Items()->Items(button));
}

// A drop of local files from another program at a viewport point.
void dropFiles(TZelvoCategoryButtons &links, const QStringList &paths, const QPoint &at)
{
    // The events keep only a pointer to the data. That is enough because sendEvent returns after
    // the handler has run, while mime is still in scope.
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    mime.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(links.viewport(), &enter);
    // A failed check returns from this helper only. The failure is recorded, but the calling test
    // carries on with its next statement.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(links.viewport(), &drop);
    QVERIFY(drop.isAccepted());
}

QByteArray readAll(const QString &fileName)
{
    QFile file(fileName);
    // A file that cannot be opened gives the same empty array as a file without content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The "Link" node of category 0, button index, as XML text.
QStringList storedLink(TTreeFilerNode &set, int index)
{
    // Comparing the node as XML lines also covers fields the link code does not understand. The
    // set is not const because these are the same getters that build missing nodes when a test
    // composes a set.
    QStringList lines;
    set.GetNodes(QStringLiteral("Category"), 0)
        ->GetNodes(QStringLiteral("Button"), index)
        ->GetNodeByName(QStringLiteral("Link"))
        ->SaveToXML(lines);
    return lines;
}

} // namespace

// Each test makes its own folders and checks what was stored by opening a fresh panel or reading
// the file itself. What the tests share is the temporary settings folder and the shared link file,
// which cleanup() removes so that no test sees the entries of the one before.
class tst_TabLinks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        ScratchVolume::PrepareNamespace();
        QVERIFY(fSettings.isValid());
        // The variable has to be set before the settings folder is first used. The comparison
        // below confirms that it took effect; if it fails, Qt Test runs none of the test
        // functions, so none of them works on the user's own settings.
        qputenv("ZELVO_SETTINGS_DIR", fSettings.path().toLocal8Bit());
        QCOMPARE(GetSettingsFolder(), fSettings.path());
        InitializeDiskFiles();
    }
    void cleanupTestCase() { FinalizeDiskFiles(); }
    void cleanup()
    {
        // Runs after every test function and every data row. Waiting comes first so that no
        // rebuild job reaches into the next test. The result of the removal is ignored because
        // some tests never create the shared file.
        QVERIFY(rebuildsDone());
        QFile::remove(TZelvoCategoryButtons::SharedFileName());
    }

    void setInFolderSeenByOtherPanel()
    {
        TempTree tree;
        const QString project = tree.folder(QStringLiteral("project"));
        const QString docs = tree.folder(QStringLiteral("docs"));
        const QString music = tree.folder(QStringLiteral("music"));
        const std::unique_ptr<TZelvoFile> folder = diskItem(project);

        const auto left = openPanel(*folder);
        QVERIFY(contentOf(*left->links).isEmpty());
        dropFiles(*left->links, {docs, music}, QPoint(50, 300));
        // The panel had no category, so the drop creates one captioned with language text 40506
        // and adds both folders to it in the order they were dropped.
        const QStringList expected{GetLangText(40506) + QStringLiteral(": docs, music")};
        QCOMPARE(contentOf(*left->links), expected);
        QVERIFY(QFileInfo(project + QStringLiteral("/tab.xml")).isFile());
        QVERIFY(!QFileInfo::exists(TZelvoCategoryButtons::SharedFileName()));

        // The other panel's own tab on the same folder.
        const auto right = openPanel(*diskItem(project));
        // Targets read from a stored set are rebuilt by worker threads, so ZelvoFile() can be
        // checked only after they have finished.
        QVERIFY(rebuildsDone());
        QCOMPARE(contentOf(*right->links), expected);
        QVERIFY(linkAt(*right->links, 0, 1)->ZelvoFile());
        QCOMPARE(linkAt(*right->links, 0, 1)->ZelvoFile()->ZelvoPath(), music);

        // A cloned panel gets its own copies.
        TZelvoCategoryButtons clone;
        clone.AssignData(*right->links);
        QCOMPARE(contentOf(clone), expected);
        QVERIFY(linkAt(clone, 0, 0)->ZelvoFile() != linkAt(*right->links, 0, 0)->ZelvoFile());

        // Deleting the category empties the stored set at once.
        const QRect header = right->links->GetCategoryRect(right->links->Categories()->Items(0));
        // DeleteAt picks its victim by position; four pixels in from the corner is inside the
        // category's header rather than on one of its links.
        right->links->DeleteAt(header.topLeft() + QPoint(4, 4));
        QVERIFY(contentOf(*right->links).isEmpty());
        // The fresh panel reads the folder again, which proves the deletion was stored without a
        // call to SaveToFolder.
        QVERIFY(contentOf(*openPanel(*folder)->links).isEmpty());
    }

    void readOnlyFolderUsesSharedFile()
    {
        ScratchVolume volume;
        QString why;
        // Not being able to mount is a limit of the machine and skips the test. Once mounted,
        // failing to become read-only is a real failure.
        if (!volume.mountTemporary(why))
            QSKIP(qPrintable(why));
        QVERIFY2(volume.remountReadOnly(why), qPrintable(why));
        TempTree tree;
        const QString docs = tree.folder(QStringLiteral("docs"));
        const std::unique_ptr<TZelvoFile> folder = diskItem(volume.path());

        const auto first = openPanel(*folder);
        dropFiles(*first->links, {docs}, QPoint(50, 300));
        QVERIFY(!QFileInfo::exists(volume.path(QStringLiteral("tab.xml"))));

        TTreeFilerNode shared;
        QVERIFY(shared.LoadFromXML(TZelvoCategoryButtons::SharedFileName()));
        // Each "Tabs" node carries the path of its folder as its value. Index 0 is this folder
        // because cleanup() leaves no earlier entries.
        QCOMPARE(shared.GetNodes(QStringLiteral("Tabs"), 0)->AsWideString(), folder->ZelvoPath());
        QCOMPARE(contentOf(*openPanel(*folder)->links), contentOf(*first->links));
    }

    void foreignTabFileStaysUntouched_data()
    {
        QTest::addColumn<QByteArray>("content");
        // This row is well-formed and even has a "Category" element, so neither valid XML nor that
        // name may be enough to take the file for a link set.
        QTest::newRow("another program's XML")
            << QByteArray("<?xml version=\"1.0\"?>\n<tabs><Category>x</Category><tab/></tabs>\n");
        QTest::newRow("not XML") << QByteArray("tab width = 4\n");
        QTest::newRow("empty") << QByteArray();
    }
    void foreignTabFileStaysUntouched()
    {
        QFETCH(QByteArray, content);
        TempTree tree;
        const QString project = tree.folder(QStringLiteral("project"));
        // The file must be there before the panel opens, so that both loading and saving meet it.
        const QString tabFile = tree.file(QStringLiteral("project/tab.xml"), content);
        const QString docs = tree.folder(QStringLiteral("docs"));
        const std::unique_ptr<TZelvoFile> folder = diskItem(project);

        const auto first = openPanel(*folder);
        QVERIFY(contentOf(*first->links).isEmpty());
        dropFiles(*first->links, {docs}, QPoint(50, 300));
        QCOMPARE(readAll(tabFile), content);
        // The folder's own file is unchanged, yet a new panel shows the dropped link, so the set
        // must have been kept elsewhere.
        QCOMPARE(contentOf(*openPanel(*folder)->links), contentOf(*first->links));
    }

    void dropOnLinkGoesToItsTarget()
    {
        TempTree tree;
        const QString project = tree.folder(QStringLiteral("project"));
        const QString target = tree.folder(QStringLiteral("target"));
        const QString dropped = tree.file(QStringLiteral("note.txt"), "n");
        const auto panel = openPanel(*diskItem(project));
        dropFiles(*panel->links, {target}, QPoint(50, 300));
        // Taken after the link was added, so the comparison at the end shows any rewrite caused by
        // the second drop.
        const QByteArray stored = readAll(project + QStringLiteral("/tab.xml"));

        TZelvoLinkButtonItem *link = linkAt(*panel->links, 0, 0);
        QStringList handed;
        QString handedTarget;
        panel->links->OnButtonDrop
            = [&](TZelvoLinkButtonItem *sender, TZelvoFile *linkTarget, TZelvoFolder *items) {
                  QCOMPARE(sender, link);
                  handedTarget = linkTarget ? linkTarget->ZelvoPath() : QString();
                  for (int i = 0; i < items->Count(); ++i)
                      handed << items->GetFiles(i)->ZelvoPath();
              };
        // The centre of the button hits the link itself, whereas the earlier drop on free space
        // added one. If the handler were not called, handedTarget would stay empty and the next
        // comparison would fail.
        dropFiles(*panel->links, {dropped}, panel->links->GetButtonRect(link).center());
        QCOMPARE(handedTarget, target);
        QCOMPARE(handed, QStringList{dropped});
        // The set itself is unchanged.
        QCOMPARE(contentOf(*panel->links).size(), 1);
        QCOMPARE(panel->links->Categories()->Items(0)->Items()->Count(), 1);
        QCOMPARE(readAll(project + QStringLiteral("/tab.xml")), stored);
    }

    void targetThatCannotBeRebuiltKeepsItsNode()
    {
        TempTree tree;
        const QString project = tree.folder(QStringLiteral("project"));
        const QString docs = tree.folder(QStringLiteral("docs"));

        // A set written before: a link to a class this program no longer knows, and a good one.
        TTreeFilerNode set;
        TTreeFilerNode &category = *set.GetNodes(QStringLiteral("Category"), 0);
        category.SetAsWideString(QStringLiteral("Work"));
        TTreeFilerNode &lost = *category.GetNodes(QStringLiteral("Button"), 0);
        TTreeFilerNode &lostLink = *lost.GetNodeByName(QStringLiteral("Link"));
        lostLink.WriteString(QStringLiteral("ClassName"), QStringLiteral("TRetiredPlaceFile"));
        lostLink.WriteWideString(QStringLiteral("Address"), QStringLiteral("retired://box/share"));
        lost.WriteWideString(QStringLiteral("Caption"), QStringLiteral("Old share"));
        TTreeFilerNode &good = *category.GetNodes(QStringLiteral("Button"), 1);
        diskItem(docs)->WriteToFiler(*good.GetNodeByName(QStringLiteral("Link")));
        // The caption differs from the folder's name "docs" on purpose: a rebuild that replaced
        // the caption with the target's name would show up in the content check.
        good.WriteWideString(QStringLiteral("Caption"), QStringLiteral("My docs"));
        const QStringList lostXml = storedLink(set, 0);
        QVERIFY(set.SaveToXML(project + QStringLiteral("/tab.xml")));

        const auto panel = openPanel(*diskItem(project));
        QVERIFY(rebuildsDone());
        QCOMPARE(contentOf(*panel->links), QStringList{QStringLiteral("Work: Old share, My docs")});
        TZelvoLinkButtonItem *lostButton = linkAt(*panel->links, 0, 0);
        QVERIFY(!lostButton->ZelvoFile());
        QCOMPARE(lostButton->ImageIndex(), ZelvoShellInfo().DefaultFileIcon());
        // The rebuilt link keeps the name the user gave it.
        QVERIFY(linkAt(*panel->links, 0, 1)->ZelvoFile());
        QCOMPARE(linkAt(*panel->links, 0, 1)->ZelvoFile()->ZelvoPath(), docs);

        // Saving rewrites the file from the buttons, so the lost link can come back identical only
        // if its button kept the original node.
        QVERIFY(panel->links->SaveToFolder());
        TTreeFilerNode saved;
        QVERIFY(saved.LoadFromXML(project + QStringLiteral("/tab.xml")));
        QCOMPARE(storedLink(saved, 0), lostXml);
    }

    void storageFolderKeepsSetAcrossRestart()
    {
        TTestStorageSetup storages;
        TempTree tree;
        const QString archive = TTestArchive::Write(
            tree.path(QStringLiteral("a.ztst")),
            {{QStringLiteral("d/"), QByteArray()}, {QStringLiteral("d/f.txt"), "inner"}});
        const QString docs = tree.folder(QStringLiteral("docs"));
        std::unique_ptr<TZelvoFile> inside = storageItem(archive, QStringLiteral("d"));
        QVERIFY(inside);
        // Makes sure the item really is inside a storage: its own path must differ from the one in
        // the file system.
        QVERIFY(inside->ZelvoPath() != inside->GetFileSystemPath());

        TTreeFilerNode state; // the tab's item as the panel state keeps it
        {
            // The inner block destroys the panel and its tab before the item is released and the
            // storages are deleted, leaving only the node, as after a restart.
            const auto panel = openPanel(*inside);
            dropFiles(*panel->links, {docs}, QPoint(50, 300));
            panel->tab->Item()->WriteToFiler(state);
        }
        inside.reset();
        GlobalFolders().Storages().DeleteAllStorages();

        // With the storages gone, the item has to be rebuilt from its node alone. The new panel
        // finds the set only if the rebuilt item leads to the same stored entry.
        const std::unique_ptr<TZelvoFile> restored(CreateFileFromFiler(state, true, false));
        QVERIFY(restored);
        const auto panel = openPanel(*restored);
        QCOMPARE(contentOf(*panel->links), QStringList{GetLangText(40506) + ": docs"});
    }

private:
    // Lives as long as the test object, so the folder outlasts every test and is deleted after
    // cleanupTestCase().
    QTemporaryDir fSettings;
};

QTEST_MAIN(tst_TabLinks)
#include "tst_tablinks.moc"
