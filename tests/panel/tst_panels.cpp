// The panel collection: panel sets (activation, names, switching with the shared project strips,
// lazy building and what is written back, removal), comparing two panels, the help texts of the
// list headers and drive buttons, and the viewers' adaptor of the active panel.

#include "panel/tzelvopanels.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmirelworkerthreads.h"
#include "foundation/ttreefilernode.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/ui/tprogressitems.h"
#include "panel/teasyheader.h"
#include "panel/tzelvobrowsebuttons.h"
#include "panel/tzelvodrivetoolbar.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvotabframe.h"
#include "panel/tzelvotabs.h"
#include "tests/common/temptree.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace {

const QString kDefault = QStringLiteral("Default");

std::unique_ptr<TZelvoFile> item(const QString &path)
{
    return DiskFileFromPath(path);
}

QString shownPath(const TZelvoPanel *panel)
{
    return panel && panel->FolderItem() ? panel->FolderItem()->GetFileSystemPath() : QString();
}

bool listed(const TZelvoListView *list)
{
    return list->Activated() && !list->DelayUpdatePending() && list->Busy().isEmpty()
           && list->FolderItem() && list->ItemCount() > 0;
}

// Opens the folder in the panel's list and waits until it is listed.
bool openListed(TZelvoPanel *panel, const QString &path)
{
    const auto folder = item(path);
    if (!panel->ListView()->OpenFolderItem(folder.get(), nullptr))
        return false;
    panel->ListView()->SetActivated(true);
    return QTest::qWaitFor([&] { return listed(panel->ListView()) && shownPath(panel) == path; },
                           10000);
}

void setModified(const QString &path, const QDateTime &when)
{
    const qint64 ms = when.toMSecsSinceEpoch();
    const timespec stamp{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    const timespec times[2] = {stamp, stamp};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// The names of the list's items shown bold / selected, in list order.
QStringList marked(TZelvoListView *list, bool selected)
{
    QStringList names;
    for (int i = 0; i < list->ItemCount(); ++i) {
        TEasyItem *entry = list->Item(i);
        if (selected ? entry->Selected() : entry->Bold())
            names << static_cast<TZelvoListItem *>(entry)->File()->GetName();
    }
    names.sort();
    return names;
}

QStringList xmlOf(const TTreeFilerNode &node)
{
    QStringList lines;
    node.SaveToXML(lines);
    return lines;
}

// Answers the next modal dialog with Enter, keeping the texts of its labels.
void answerNextMessage(QStringList &texts)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, &texts] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            texts.append(label->text());
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
    });
    timer->start();
}

// A window with a collection whose "Default" set has its two panels, as the main window makes
// them.
struct Window
{
    QWidget widget;
    TZelvoPanels panels;
    TZelvoPanel *left = nullptr;
    TZelvoPanel *right = nullptr;

    Window()
    {
        panels.SetPanelParent(&widget);
        panels.OnPanelCreate = [](TZelvoPanels *, TZelvoPanel *panel) {
            panel->Initialize(false, true);
        };
        left = panels.AddPanel(true, kDefault, false);
        right = panels.AddPanel(false, kDefault, false);
        left->setGeometry(0, 0, 400, 500);
        right->setGeometry(400, 0, 400, 500);
        widget.resize(800, 500);
    }
};

} // namespace

class TestPanels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("ZELVO_SETTINGS_DIR", fTree.folder(QStringLiteral("settings")).toUtf8());
        ResetProgramPaths();
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
        InitializeShellFiles();
        QVERIFY(fTree.isValid());
        for (const char *name : {"one", "two", "three", "four"})
            fTree.file(QString::fromLatin1(name) + QStringLiteral("/x.txt"), "x");
    }
    void cleanupTestCase()
    {
        FreeGlobalOperationHandler();
        FreeZelvoListWorkers();
        FinalizeShellFiles();
        FinalizeDiskFiles();
    }

    // With no active panel shown the left one is made active; switching sets hides the other set,
    // hands the side's shared project strip to the shown panel of the side and makes Neighbour and
    // ActivePanel answer within the shown set.
    void setsActivateAndSwitch()
    {
        Window w;
        w.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.widget));
        // Showing may have focused a list, which activates its panel.
        w.left->SetActive(false);
        w.right->SetActive(false);
        QCOMPARE(w.panels.ActivePanel(), w.left);
        QVERIFY(w.left->Active());
        QCOMPARE(w.panels.InactivePanel(), w.right);
        QCOMPARE(w.panels.Neighbour(w.right), w.left);
        QVERIFY(openListed(w.left, fTree.path(QStringLiteral("one"))));
        QVERIFY(openListed(w.right, fTree.path(QStringLiteral("two"))));

        w.panels.AddPanel(true, QStringLiteral("TabSet2"), false);
        TZelvoPanel *spare = w.panels.GetPanel(2);
        w.panels.Remove(spare);
        QVERIFY(!spare);

        const QString work = QStringLiteral("Work");
        TZelvoPanel *left1 = w.panels.AddPanel(true, work, true);
        TZelvoPanel *right1 = w.panels.AddPanel(false, work, true);
        QCOMPARE(w.panels.PanelSets(), (QStringList{kDefault, QStringLiteral("TabSet2"), work}));
        // A cloned panel starts where its side's shown panel is.
        QVERIFY(left1->StartupFolder());
        QCOMPARE(left1->StartupFolder()->GetFileSystemPath(), fTree.path(QStringLiteral("one")));
        TZelvoTabs *leftStrip = w.left->ZelvoTabs()->Tabs();
        QVERIFY(leftStrip && leftStrip != w.right->ZelvoTabs()->Tabs());
        QCOMPARE(left1->ZelvoTabs()->Tabs(), leftStrip);
        QCOMPARE(right1->ZelvoTabs()->Tabs(), w.right->ZelvoTabs()->Tabs());
        QVERIFY(w.left->ZelvoTabs()->TabsActive());
        // Not shown yet: the Default set still answers.
        QCOMPARE(w.panels.Neighbour(w.left), w.right);
        QCOMPARE(w.panels.LeftPanel(), w.left);

        w.panels.SetActivePanelSet(work);
        QCOMPARE(w.panels.ActivePanelSetIndex(), 2);
        QVERIFY(w.left->isHidden() && w.right->isHidden());
        QVERIFY(left1->isVisible() && right1->isVisible());
        QCOMPARE(left1->geometry(), w.left->geometry());
        QCOMPARE(right1->geometry(), w.right->geometry());
        QVERIFY(left1->ZelvoTabs()->TabsActive());
        QVERIFY(!w.left->ZelvoTabs()->TabsActive());
        QCOMPARE(leftStrip->parentWidget(), left1->ZelvoTabs());
        QCOMPARE(w.panels.LeftPanel(), left1);
        QCOMPARE(w.panels.RightPanel(), right1);
        QCOMPARE(w.panels.Neighbour(left1), right1);
        QCOMPARE(w.panels.Neighbour(right1), left1);
        // The set's lists list what they were given.
        QVERIFY(left1->ListView()->Activated());
        // Default's left panel stays active, but it is not shown: the shown left one takes over.
        QCOMPARE(w.panels.ActivePanel(), left1);
        QVERIFY(w.left->Active());
        right1->SetActive(true);
        QCOMPARE(w.panels.ActivePanel(), right1);
        QVERIFY(!left1->Active());

        w.panels.SetActivePanelSetIndex(0);
        QCOMPARE(w.panels.ActivePanelSet(), kDefault);
        QVERIFY(left1->isHidden() && !w.left->isHidden());
        QCOMPARE(leftStrip->parentWidget(), w.left->ZelvoTabs());
        QCOMPARE(w.panels.ActivePanel(), w.left);
        QCOMPARE(w.panels.Neighbour(w.left), w.right);
        // Unknown names and indexes switch nothing.
        w.panels.SetActivePanelSet(QStringLiteral("nothing"));
        w.panels.SetActivePanelSetIndex(7);
        QCOMPARE(w.panels.ActivePanelSetIndex(), 0);
    }

    // A new set's name is the first "TabSet<n>" not in use: asking twice before a set takes it
    // answers the same name, gaps are filled, and a removed set's name is free again. Once the
    // sets are gone (as when a window closes) the next window's first set is "TabSet0" again.
    void seedNamesTheFirstFreeSet()
    {
        const auto set = [](int n) {
            return QStringLiteral("TabSet%1").arg(n);
        };
        Window w;
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(w.panels.Seed(), set(0));
            QCOMPARE(w.panels.Seed(), set(0));
            for (int n : {0, 2}) {
                w.panels.AddPanel(true, set(n), false);
                w.panels.AddPanel(false, set(n), false);
            }
            QCOMPARE(w.panels.Seed(), set(1));
            w.panels.AddPanel(true, w.panels.Seed(), false);
            QCOMPARE(w.panels.Seed(), set(3));
            w.panels.RemovePanelSet(set(0));
            QCOMPARE(w.panels.Seed(), set(0));
            for (int n : {1, 2})
                w.panels.RemovePanelSet(set(n));
            QCOMPARE(w.panels.PanelSets(), QStringList{kDefault});
            QCOMPARE(w.panels.Count(), 2);
        }
    }

    // A saved state with three sets: the other sets' panels wait hidden with their node, are
    // written back unchanged until their set is shown, and are built when it is. A panel the
    // window does not want saved gives its number to the next one, and nodes of panels gone do not
    // stay behind.
    void lazySetsAndWhatIsWritten()
    {
        TTreeFilerNode state;
        {
            Window w;
            QVERIFY(openListed(w.left, fTree.path(QStringLiteral("one"))));
            QVERIFY(openListed(w.right, fTree.path(QStringLiteral("two"))));
            const QStringList folders{QStringLiteral("three"),
                                      QStringLiteral("four"),
                                      QStringLiteral("two"),
                                      QStringLiteral("one")};
            int next = 0;
            for (const QString &set : {QStringLiteral("Work"), QStringLiteral("Spare")}) {
                for (bool left : {true, false}) {
                    TZelvoPanel *panel = w.panels.AddPanel(left, set, false);
                    QVERIFY(openListed(panel, fTree.path(folders.at(next++))));
                }
            }
            w.panels.WriteToFiler(state);
        }
        QCOMPARE(state.GetNodesMax(QStringLiteral("Panel")), 5);

        Window w;
        QStringList loaded;
        w.panels.OnPanelLoad = [&loaded](TZelvoPanels *, TZelvoPanel *panel, TTreeFilerNode &node) {
            loaded << panel->PanelSet();
            panel->ReadFromFiler(node);
        };
        const QStringList before = xmlOf(state);
        w.panels.ReadFromFiler(state);
        QCOMPARE(xmlOf(state), before);
        QCOMPARE(w.panels.Count(), 6);
        QCOMPARE(shownPath(w.left), fTree.path(QStringLiteral("one")));
        QCOMPARE(w.panels.PanelSets(),
                 (QStringList{kDefault, QStringLiteral("Work"), QStringLiteral("Spare")}));
        for (int i = 2; i < 6; ++i) {
            TZelvoPanel *panel = w.panels.GetPanel(i);
            QVERIFY(w.panels.HasPrefetchData(panel));
            QVERIFY(panel->isHidden());
            QCOMPARE(panel->LeftPanel(), i % 2 == 0);
        }
        QVERIFY(loaded.isEmpty());

        // Never shown: each node goes back as it came.
        TTreeFilerNode saved;
        w.panels.WriteToFiler(saved);
        for (int i = 2; i < 6; ++i)
            QCOMPARE(xmlOf(*saved.GetNodes(QStringLiteral("Panel"), i)),
                     xmlOf(*state.GetNodes(QStringLiteral("Panel"), i)));

        w.panels.SetActivePanelSet(QStringLiteral("Work"));
        QCOMPARE(loaded, (QStringList{QStringLiteral("Work"), QStringLiteral("Work")}));
        QCOMPARE(shownPath(w.panels.LeftPanel()), fTree.path(QStringLiteral("three")));
        QCOMPARE(shownPath(w.panels.RightPanel()), fTree.path(QStringLiteral("four")));
        QVERIFY(!w.panels.HasPrefetchData(w.panels.GetPanel(2)));
        QVERIFY(w.panels.HasPrefetchData(w.panels.GetPanel(4)));
        // Shown again: built once only.
        w.panels.SetActivePanelSetIndex(0);
        w.panels.SetActivePanelSet(QStringLiteral("Work"));
        QCOMPARE(loaded.size(), 2);

        TTreeFilerNode again;
        w.panels.WriteToFiler(again);
        for (int i = 4; i < 6; ++i)
            QCOMPARE(xmlOf(*again.GetNodes(QStringLiteral("Panel"), i)),
                     xmlOf(*state.GetNodes(QStringLiteral("Panel"), i)));

        // The first panel refused: the second one is "Panel[0]", and the sixth node goes.
        w.panels.OnPanelQuerySafe = [&w](TZelvoPanels *, TZelvoPanel *panel, bool &doSave) {
            doSave = panel != w.left;
        };
        w.panels.WriteToFiler(again);
        QCOMPARE(again.GetNodesMax(QStringLiteral("Panel")), 4);
        TTreeFilerNode *first = again.GetNodes(QStringLiteral("Panel"), 0);
        QCOMPARE(first->ReadBool(QStringLiteral("LeftPanel"), true), false);
        QCOMPARE(first->ReadString(QStringLiteral("PanelSet"), QString()), kDefault);
        QCOMPARE(xmlOf(*again.GetNodes(QStringLiteral("Panel"), 4))
                     .join(u'\n')
                     .replace(QStringLiteral("Panel[4]"), QStringLiteral("Panel[5]")),
                 xmlOf(*state.GetNodes(QStringLiteral("Panel"), 5)).join(u'\n'));
    }

    // A set whose panel shows a progress bar is kept, with message 40915; once the bar is gone it
    // goes with its name, and the set before it is shown. The set of the base panels stays.
    void removingASet()
    {
        RegisterProgressBars();
        Window w;
        w.widget.show();
        const QString work = QStringLiteral("Work");
        TZelvoPanel *left1 = w.panels.AddPanel(true, work, true);
        w.panels.AddPanel(false, work, true);
        w.panels.SetActivePanelSet(work);
        auto *client = qobject_cast<QWidget *>(left1->GetParentControl());
        QVERIFY(client);
        TProgressItem *bar = GlobalProgressItems()->Add(client);

        QStringList texts;
        answerNextMessage(texts);
        QVERIFY(!w.panels.CanRemovePanelSet(work));
        QVERIFY2(texts.contains(GetLangText(TZelvoPanels::RemoveRunningTextId)),
                 qPrintable(texts.join(u'|')));
        QCOMPARE(w.panels.Count(), 4);

        delete bar;
        QVERIFY(w.panels.CanRemovePanelSet(work));
        w.panels.RemovePanelSet(work);
        QCOMPARE(w.panels.Count(), 2);
        QCOMPARE(w.panels.PanelSets(), QStringList{kDefault});
        QCOMPARE(w.panels.ActivePanelSet(), kDefault);
        QVERIFY(!w.left->isHidden());
        QCOMPARE(w.panels.Neighbour(w.left), w.right);
        // The base panels own the strips every set uses.
        QVERIFY(!w.panels.CanRemovePanelSet(kDefault));
        UnregisterProgressBars();
    }

    // Two real folders compared by name, date and size: items on one side only, the newer of a
    // pair and both of a pair of other sizes are marked; with "SelectFilesOnDiskCompare" they are
    // selected too (the older of a pair deselected). Names are compared exactly and only between
    // items of the same type.
    void compareByNameDateAndSize_data()
    {
        QTest::addColumn<bool>("select");
        QTest::addColumn<QStringList>("boldLeft");
        QTest::addColumn<QStringList>("boldRight");
        QTest::addColumn<QStringList>("selectedLeft");
        QTest::addColumn<QStringList>("selectedRight");
        QTest::newRow("selecting")
            << true
            << QStringList{"Case.txt",
                           "dual",
                           "newer.txt",
                           "older.txt",
                           "only-left.txt",
                           "size.txt",
                           "touched.txt"}
            << QStringList{"case.txt",
                           "dual",
                           "newer.txt",
                           "older.txt",
                           "only-right",
                           "size.txt",
                           "touched.txt"}
            << QStringList{"Case.txt",
                           "dual",
                           "newer.txt",
                           "only-left.txt",
                           "size.txt",
                           "touched.txt"}
            << QStringList{"case.txt", "dual", "older.txt", "only-right", "size.txt"};
        QTest::newRow("marking only")
            << false
            << QStringList{"Case.txt",
                           "dual",
                           "newer.txt",
                           "only-left.txt",
                           "size.txt",
                           "touched.txt"}
            << QStringList{"case.txt", "dual", "older.txt", "only-right", "size.txt"}
            << QStringList{} << QStringList{};
    }
    void compareByNameDateAndSize()
    {
        QFETCH(bool, select);
        QFETCH(QStringList, boldLeft);
        QFETCH(QStringList, boldRight);
        QFETCH(QStringList, selectedLeft);
        QFETCH(QStringList, selectedRight);
        TempTree tree;
        makeCompareTrees(tree);
        Window w;
        w.panels.SetSelectFilesOnDiskCompare(select);
        QVERIFY(openListed(w.left, tree.path(QStringLiteral("l"))));
        QVERIFY(openListed(w.right, tree.path(QStringLiteral("r"))));

        QVERIFY(!w.panels.ComparePanels(w.left, w.right, false));
        QCOMPARE(marked(w.left->ListView(), false), boldLeft);
        QCOMPARE(marked(w.right->ListView(), false), boldRight);
        QCOMPARE(marked(w.left->ListView(), true), selectedLeft);
        QCOMPARE(marked(w.right->ListView(), true), selectedRight);

        // The folder against itself: nothing differs, and the first marks are gone.
        QVERIFY(openListed(w.right, tree.path(QStringLiteral("l"))));
        QVERIFY(w.panels.ComparePanels(w.left, w.right, false));
        for (TZelvoPanel *panel : {w.left, w.right}) {
            QCOMPARE(marked(panel->ListView(), false), QStringList());
            QCOMPARE(marked(panel->ListView(), true), QStringList());
        }
    }

    // By content the pairs of files are read on a worker thread: a pair whose bytes differ though
    // date and size agree becomes marked, one of the same bytes loses the mark its dates gave it.
    void compareByContent()
    {
        TempTree tree;
        makeCompareTrees(tree);
        Window w;
        QVERIFY(openListed(w.left, tree.path(QStringLiteral("l"))));
        QVERIFY(openListed(w.right, tree.path(QStringLiteral("r"))));
        QVERIFY(!w.panels.ComparePanels(w.left, w.right, true));
        QTRY_VERIFY_WITH_TIMEOUT(marked(w.left->ListView(), false).contains("content.txt")
                                     && !marked(w.left->ListView(), false).contains("touched.txt"),
                                 10000);
        QTRY_COMPARE(WorkerThreads().ThreadCount(), 0);
        const QStringList boldLeft{"Case.txt",
                                   "content.txt",
                                   "dual",
                                   "newer.txt",
                                   "older.txt",
                                   "only-left.txt",
                                   "size.txt"};
        QCOMPARE(marked(w.left->ListView(), false), boldLeft);
        QCOMPARE(marked(w.right->ListView(), false),
                 (QStringList{"case.txt",
                              "content.txt",
                              "dual",
                              "newer.txt",
                              "older.txt",
                              "only-right",
                              "size.txt"}));
        QVERIFY(marked(w.right->ListView(), true).contains("content.txt"));
        QVERIFY(!marked(w.right->ListView(), true).contains("touched.txt"));
        QVERIFY(!marked(w.left->ListView(), false).contains("same.txt"));
    }

    // The header columns answer their help by meaning, titled with their caption; the item area
    // has none. Each drive-toolbar button answers by its tag, a drive with its caption at the
    // end; a command-help row answers its command's help, or empty texts without an entry.
    void helpTexts()
    {
        TPanelQuickHelpHandler handler;
        QString hintId, title, hint, wiki, image;
        int imageIndex = 0;

        TZelvoListView list;
        const auto folder = item(fTree.path(QStringLiteral("one")));
        QVERIFY(list.OpenFolderItem(folder.get(), nullptr));
        list.SetActivated(true);
        for (int column = 0; column < TZelvoListView::ColumnCount; ++column)
            list.SetColumnVisible(column, true);
        list.resize(1400, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QTRY_VERIFY(listed(&list));
        TEasyHeader *header = list.Header();
        const QList<QPair<int, QPair<QString, int>>> columns{
            {TZelvoListView::colName, {"ZelvoHeaderName", 41325}},
            {TZelvoListView::colSize, {"ZelvoHeaderSize", 41326}},
            {TZelvoListView::colAttributes, {"ZelvoHeaderAttr", 41327}},
            {TZelvoListView::colDate, {"ZelvoHeaderDate", 41328}},
            {TZelvoListView::colDescription, {"ZelvoHeaderDesc", 41329}},
            {TZelvoListView::colInformation, {"ZelvoHeaderInfo", 41330}},
            {TZelvoListView::colPath, {"ZelvoHeaderPath", 41331}}};
        for (const auto &[column, expected] : columns) {
            const QPoint at = header->viewport()->mapToGlobal(
                QPoint(header->sectionViewportPosition(column) + header->ColumnWidth(column) / 2,
                       header->height() / 2));
            QVERIFY(handler.GetHelpInfo(
                header->viewport(), at, hintId, title, hint, wiki, image, imageIndex));
            QCOMPARE(hintId, expected.first);
            QCOMPARE(hint, GetLangText(expected.second));
            QVERIFY2(!hint.isEmpty() && !hint.startsWith(u'#'), qPrintable(hint));
            QCOMPARE(title, header->Column(column).caption);
            QCOMPARE(image, QStringLiteral("Module2"));
            QVERIFY(wiki.isEmpty());
        }
        const QPoint items = list.viewport()->mapToGlobal(list.viewport()->rect().center());
        QVERIFY(!handler.GetHelpInfo(
            list.viewport(), items, hintId, title, hint, wiki, image, imageIndex));
        QVERIFY(hintId.isEmpty() && hint.isEmpty());

        SetFindCommandHelp([](const QString &name, QString &help, QString &wikiPage) {
            if (name != QStringLiteral("FTP") && name != QStringLiteral("Search"))
                return false;
            help = name + QStringLiteral(" help");
            wikiPage = name + QStringLiteral("Page");
            return true;
        });
        // The personal and desktop buttons need their folders.
        QVERIFY(QDir().mkpath(GetSpecialFolder(CSIDL_PERSONAL)));
        QVERIFY(QDir().mkpath(GetSpecialFolder(CSIDL_DESKTOP)));
        TZelvoDriveToolbar toolbar;
        toolbar.SetOnGetCustomDrive([this](TZelvoDriveToolbar *,
                                           int idx,
                                           QString &caption,
                                           int &helpTag) -> std::unique_ptr<TZelvoFile> {
            if (idx >= 6)
                return nullptr;
            caption = QStringLiteral("Custom%1").arg(idx + 1);
            helpTag = idx + 1;
            return item(fTree.path(QStringLiteral("two")));
        });
        toolbar.resize(4000, 28);
        toolbar.Initialize();
        toolbar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toolbar));
        QList<TZelvoBrowseButton *> buttons{toolbar.BackButton(),
                                            toolbar.ForwardButton(),
                                            toolbar.UpFolderButton(),
                                            toolbar.PersonalButton(),
                                            toolbar.DesktopButton(),
                                            toolbar.FavoritesButton()};
        for (int i = 0; i < toolbar.ButtonCount(); ++i)
            buttons << toolbar.GetButtons(i);
        const QHash<int, QString> ids{{1, "DriveToolbarDrive"},
                                      {2, "DriveToolbarNetwork"},
                                      {3, "DriveToolbarFTP"},
                                      {4, "DriveToolbarSearch"},
                                      {5, "DriveToolbarCDR"},
                                      {6, "DriveToolbarLib"},
                                      {7, "DriveToolbarBack"},
                                      {8, "DriveToolbarForward"},
                                      {9, "DriveToolbarFolderUp"},
                                      {10, "DriveToolbarFolderPersonal"},
                                      {11, "DriveToolbarFolderDesktop"},
                                      {12, "DriveToolbarFavorites"}};
        QSet<int> seen;
        for (TZelvoBrowseButton *button : buttons) {
            if (!button || !button->isVisibleTo(&toolbar) || button->HelpTag() == 0)
                continue;
            const int tag = button->HelpTag();
            seen << tag;
            const QPoint at = button->mapToGlobal(button->rect().center());
            QVERIFY(handler.GetHelpInfo(button, at, hintId, title, hint, wiki, image, imageIndex));
            if (tag == 5) {
                // No command help for the disc project: nothing to show, but the button is ours.
                QVERIFY(hintId.isEmpty() && title.isEmpty() && hint.isEmpty());
                continue;
            }
            QCOMPARE(hintId, ids.value(tag));
            QVERIFY(!title.isEmpty() && !hint.isEmpty() && !image.isEmpty());
            if (tag == 1)
                QVERIFY2(hint.endsWith(u' ' + button->Caption()), qPrintable(hint));
            if (tag == 3 || tag == 4) {
                QCOMPARE(hint,
                         (tag == 3 ? QStringLiteral("FTP") : QStringLiteral("Search"))
                             + QStringLiteral(" help"));
                QVERIFY(!wiki.isEmpty());
            } else {
                QVERIFY(wiki.isEmpty());
            }
        }
        SetFindCommandHelp({});
        for (int tag = 1; tag <= 12; ++tag)
            QVERIFY2(seen.contains(tag), qPrintable(QString::number(tag)));
        // Between buttons (past the last one): no help.
        QVERIFY(!handler.GetHelpInfo(&toolbar,
                                     toolbar.mapToGlobal(QPoint(3990, 2)),
                                     hintId,
                                     title,
                                     hint,
                                     wiki,
                                     image,
                                     imageIndex));
    }

    // The viewers step through the active panel's list from its focused item; past either end,
    // onto "..", or without a focused item there is nothing. Focusing an item moves the focus.
    void containerStepsThroughTheActivePanel()
    {
        TempTree tree;
        for (const char *name : {"a", "b", "c"})
            tree.file(QString::fromLatin1(name), "x");
        Window w;
        QVERIFY(openListed(w.right, tree.path()));
        QVERIFY(openListed(w.left, fTree.path(QStringLiteral("one"))));
        w.right->SetActive(true);
        std::shared_ptr<IZelvoFileActiveContainer> viewer = w.panels.Container();
        TZelvoListView *list = w.right->ListView();
        list->SetFocusedItem(nullptr);
        QVERIFY(!viewer->GetNextItem(nullptr, 1));
        QVERIFY(!viewer->GetPrevItem(nullptr, 1));

        const auto b = item(tree.path(QStringLiteral("b")));
        viewer->FocusItem(b.get());
        QVERIFY(list->FocusedItem());
        QCOMPARE(static_cast<TZelvoListItem *>(list->FocusedItem())->File()->GetName(), "b");
        const auto next = viewer->GetNextItem(nullptr, 1);
        const auto prev = viewer->GetPrevItem(b.get(), 1);
        QVERIFY(next && prev);
        QCOMPARE(next->GetName(), QStringLiteral("c"));
        QCOMPARE(prev->GetName(), QStringLiteral("a"));
        QVERIFY(!viewer->GetNextItem(nullptr, 2));
        // Before "a" comes ".." only.
        QVERIFY(!viewer->GetPrevItem(nullptr, 2));
        QVERIFY(!viewer->GetPrevItem(nullptr, 10));
    }

private:
    // l/ and r/ with pairs that agree, differ by date, size or bytes, and items of one side.
    static void makeCompareTrees(TempTree &tree)
    {
        const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-3);
        // 1000 s is no whole number of hours, which would pass as a time-zone shift.
        const QDateTime later = base.addSecs(1000);
        struct Entry
        {
            const char *path;
            QByteArray content;
            QDateTime when;
        };
        const QList<Entry> entries{
            {"l/same.txt", "same", base},
            {"r/same.txt", "same", base},
            {"l/newer.txt", "new", later},
            {"r/newer.txt", "old", base},
            {"l/older.txt", "old", base},
            {"r/older.txt", "new", later},
            {"l/touched.txt", "same", later},
            {"r/touched.txt", "same", base},
            {"l/size.txt", "abc", base},
            {"r/size.txt", "abcd", base},
            {"l/content.txt", "aaaa", base},
            {"r/content.txt", "bbbb", base},
            {"l/only-left.txt", "x", base},
            {"r/only-right", "x", base},
            {"l/Case.txt", "x", base},
            {"r/case.txt", "x", base},
            {"r/dual", "a file here", base},
        };
        for (const Entry &entry : entries)
            tree.file(QString::fromLatin1(entry.path), entry.content);
        tree.folder(QStringLiteral("l/dual"));
        tree.folder(QStringLiteral("l/sub"));
        tree.folder(QStringLiteral("r/sub"));
        for (const Entry &entry : entries)
            setModified(tree.path(QString::fromLatin1(entry.path)), entry.when);
        for (const char *path : {"l/dual", "l/sub", "r/sub"})
            setModified(tree.path(QString::fromLatin1(path)), base);
    }

    TempTree fTree;
};

QTEST_MAIN(TestPanels)
#include "tst_panels.moc"
