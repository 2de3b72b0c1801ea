// The search form as a user meets it in the real window: Ctrl+F, a mask and Enter, the searching
// and finished faces over their results, Stop, New search, Enter from a content field and a check
// box, Escape, "?text" in the path bar, the history, and the stored searches' Remove and Clear all
// while a search runs. With ZELVO_SHOTS_DIR set, pictures of the two faces are saved there.
#include "tests/app/handuse.h"

#include "controls/taerobutton.h"
#include "controls/tindicator.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "mainwindow/tzelvomainform.h"
#include "operations/ui/toperationdialog.h"
#include "panel/tzelvobrowse.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvotab.h"
#include "panel/tzelvotabframe.h"
#include "panel/tzelvotabs.h"
#include "tools/search/tzelvosearch.h"
#include "tools/search/tzelvosearchfolder.h"
#include "tools/search/tzelvosearchthread.h"
#include "tools/search/tzelvosearchtool.h"

#include "tests/common/temptree.h"
#include "tests/common/testgate.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>

using namespace HandUse;

namespace {

class TSearchUseTests : public QObject
{
    Q_OBJECT

    TempTree fTree;
    std::unique_ptr<TZelvoMainForm> fForm;
    std::unique_ptr<TGate> fGate;

    TZelvoListView *list() const { return fForm->List(0); }
    TZelvoPanel *panel() const { return fForm->Panel(0); }
    TZelvoSearchTool *tool() const { return panel()->Tools().LocateToolFrame<TZelvoSearchTool>(); }
    TZelvoSearchToolFrame *frame() const { return tool() ? tool()->Frame() : nullptr; }
    std::shared_ptr<TZelvoSearchResult> shown() const
    {
        const auto *item = dynamic_cast<TZelvoSearchFolderItem *>(list()->FolderItem());
        return item ? item->GetSearchResult() : nullptr;
    }
    QStringList names() const
    {
        QStringList result;
        for (int i = 0; i < list()->ItemCount(); ++i) {
            if (!list()->GetFiles(i)->IsUpFolder())
                result << list()->GetFiles(i)->GetName();
        }
        result.sort();
        return result;
    }
    bool searchingFace() const
    {
        return frame() && frame()->MainPanel()->isHidden() && frame()->StopButton()->isVisible()
               && frame()->Indicator()->Active();
    }
    bool finishedFace() const
    {
        return frame() && frame()->MainPanel()->isHidden()
               && frame()->NewSearchButton()->isVisible() && !frame()->StopButton()->isVisible();
    }
    bool formFace() const
    {
        return frame() && frame()->MainPanel()->isVisible() && frame()->SearchEdit()->isVisible();
    }
    // The names the user reads for the shown search: its tab, its ".." line and its first group.
    QStringList shownNames() const
    {
        QStringList result;
        const TZelvoTab *tab = panel()->ZelvoTabs()->DirectoryTabs()->ActiveTab();
        result << (tab ? tab->Caption() : QString());
        for (int i = 0; i < list()->ItemCount(); ++i) {
            if (list()->GetFiles(i)->IsUpFolder())
                result << list()->GetFiles(i)->GetName();
        }
        for (int i = 0; i < list()->GroupCount(); ++i) {
            if (list()->Group(i)->Tag() == TZelvoListView::FirstGroupTag)
                result << list()->Group(i)->Caption();
        }
        return result;
    }
    bool namesSay(const QString &text) const
    {
        const QStringList names = shownNames();
        return names.size() == 3
               && std::all_of(names.begin(), names.end(), [&text](const QString &name) {
                      return name.contains(text);
                  });
    }
    bool press(QWidget *widget) { return Click(widget->mapToGlobal(widget->rect().center())); }
    void shot(const QString &name)
    {
        const QByteArray dir = qgetenv("ZELVO_SHOTS_DIR");
        if (!dir.isEmpty())
            fForm->grab().save(QString::fromLocal8Bit(dir) + u'/' + name);
    }
    // Holds every search before its folder "hold" until the gate opens.
    void holdSearches()
    {
        fGate = std::make_unique<TGate>();
        TGate *gate = fGate.get();
        TZelvoSearchThread::SetFolderHook([gate](const QString &path) {
            if (path.endsWith(QStringLiteral("/hold")))
                gate->Wait();
        });
    }
    void releaseSearches()
    {
        if (fGate)
            fGate->Open();
    }

private Q_SLOTS:
    void initTestCase()
    {
        for (const char *name : {"left/alpha.txt",
                                 "left/beta.txt",
                                 "left/notes.md",
                                 "left/report one.doc",
                                 "left/hold/late.txt",
                                 "right/x.txt"})
            fTree.file(QLatin1String(name), "the content");
        fTree.file(QStringLiteral("left/marked.txt"), "a MARKER inside");
        fForm = OpenForm(fTree.path(QStringLiteral("left")), fTree.path(QStringLiteral("right")));
        QVERIFY(fForm);
    }
    void cleanupTestCase()
    {
        releaseSearches();
        if (fForm)
            QVERIFY(GlobalSearch()->StopAndWait(60000));
        TZelvoSearchThread::SetFolderHook({});
        CloseForm(fForm);
    }
    void init()
    {
        QVERIFY(fForm);
        releaseSearches();
        QVERIFY(GlobalSearch()->StopAndWait(60000));
        TZelvoSearchThread::SetFolderHook({});
        fGate.reset();
        if (tool())
            tool()->CloseFrame(true);
        QVERIFY(WaitFor([this] { return !tool(); }));
        // A search folder's item gives the searched folder's path: the unified path tells.
        if (list()->FolderItem()->ZelvoPath() != fTree.path(QStringLiteral("left"))) {
            const std::unique_ptr<TZelvoFile> left = DiskFileFromPath(fTree.path("left"));
            panel()->SetFolderItem(left.get());
        }
        QVERIFY(WaitFor([this] {
            return Listed(list()) && list()->FolderItem()->ZelvoPath() == fTree.path("left");
        }));
        // The test's window manager gives the keyboard back to no one when a dialog closes.
        if (!fForm->isActiveWindow()) {
            fForm->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(fForm.get(), 20000));
        }
        list()->setFocus();
        QVERIFY(WaitFor([this] { return list()->hasFocus(); }));
        QVERIFY(Settle());
    }

    // Ctrl+F opens the form with the keyboard in the search box; a mask and Enter show the
    // searching face while the results fill the list; Stop ends it with the finished face; New
    // search brings the form back with the keyboard in the box; Escape closes.
    void findStopAndNewSearch()
    {
        holdSearches();
        QVERIFY(Keys({QStringLiteral("ctrl+f")}));
        QVERIFY(WaitFor([this] { return formFace(); }));
        QVERIFY(WaitFor([this] { return HasFocusWithin(frame()->SearchEdit()); }));
        QVERIFY(Keys({QStringLiteral("ctrl+a")}));
        QVERIFY(Type(QStringLiteral("*.txt"), 20));
        QVERIFY(Keys({QStringLiteral("Return")}));
        QVERIFY(WaitFor([this] { return shown() && searchingFace(); }));
        QVERIFY(WaitFor([this] {
            return names() == QStringList{"alpha.txt", "beta.txt", "marked.txt"};
        }));
        QVERIFY(fGate->Reached());
        shot(QStringLiteral("search-searching.png"));
        QVERIFY2(WaitFor([this] { return namesSay(QStringLiteral("Searching for \"*.txt\"")); }),
                 qPrintable(shownNames().join(u'|')));
        const auto result = shown();
        // What the user picked while the search ran stays picked when it ends.
        for (int i = 0; i < list()->ItemCount(); ++i) {
            if (list()->GetFiles(i)->GetName() == QStringLiteral("beta.txt"))
                list()->Item(i)->SetSelected(true);
        }
        QVERIFY(press(frame()->StopButton()));
        releaseSearches();
        QVERIFY(WaitFor([&] { return result->State() == sfsSearched && finishedFace(); }));
        QVERIFY(WaitFor([this] { return Listed(list()); }));
        QVERIFY2(WaitFor([this] { return namesSay(QStringLiteral("Search for \"*.txt\"")); }),
                 qPrintable(shownNames().join(u'|')));
        QCOMPARE(SelectedNames(list()), QStringList{QStringLiteral("beta.txt")});
        shot(QStringLiteral("search-finished.png"));
        QVERIFY(frame()->Info()->text().contains(QStringLiteral("*.txt")));

        QVERIFY(press(frame()->NewSearchButton()));
        QVERIFY(WaitFor([this] { return formFace(); }));
        QVERIFY(WaitFor([this] { return HasFocusWithin(frame()->SearchEdit()); }));
        // Another search of the same folder searches the folder, not the search.
        QCOMPARE(frame()->Browse()->Folder()->GetFileSystemPath(), fTree.path("left"));
        QVERIFY(Keys({QStringLiteral("Escape")}));
        QVERIFY(WaitFor([this] { return !tool(); }));
    }

    // Enter in a content field and on a check box starts the search with the form's criteria.
    void enterFromFieldsStarts()
    {
        QVERIFY(Keys({QStringLiteral("ctrl+f")}));
        QVERIFY(WaitFor([this] { return formFace(); }));
        frame()->SearchEdit()->setEditText(QStringLiteral("*"));
        frame()->ContainingEdit()->setFocus();
        QVERIFY(WaitFor([this] { return frame()->ContainingEdit()->hasFocus(); }));
        QVERIFY(Type(QStringLiteral("marker"), 20));
        QVERIFY(Keys({QStringLiteral("Return")}));
        QVERIFY(WaitFor([this] { return shown() && finishedFace() && Listed(list()); }));
        QCOMPARE(names(), QStringList{"marked.txt"});
        QCOMPARE(shown()->Settings().ContaintsText(), QStringLiteral("marker"));

        QVERIFY(press(frame()->NewSearchButton()));
        QVERIFY(WaitFor([this] { return formFace(); }));
        frame()->SearchEdit()->setEditText(QStringLiteral("notes"));
        frame()->ContainingEdit()->clear();
        frame()->MatchCase()->setFocus();
        QVERIFY(WaitFor([this] { return frame()->MatchCase()->hasFocus(); }));
        const auto before = shown();
        QVERIFY(Keys({QStringLiteral("Return")}));
        QVERIFY(WaitFor([&] { return shown() && shown() != before && Listed(list()); }));
        QCOMPARE(names(), QStringList{"notes.md"});
    }

    // F5 on a found item copies the real file into the other panel's folder, not below a folder
    // of the path it was found under; a content text
    // beyond what the content test can look for is refused with a message.
    void copyFromResultsAndLongText()
    {
        QVERIFY(Keys({QStringLiteral("ctrl+f")}));
        QVERIFY(WaitFor([this] { return formFace(); }));
        QStringList messages;
        TZelvoPanel::SetMessageHook([&messages](const QString &text) { messages << text; });
        const auto unhook = qScopeGuard([] { TZelvoPanel::SetMessageHook({}); });
        frame()->ContainingEdit()->setText(QString(501, u'x'));
        QVERIFY(press(frame()->StartButton()));
        QVERIFY(WaitFor([&messages] { return !messages.isEmpty(); }));
        QVERIFY(messages.first().contains(QStringLiteral("500")));
        QVERIFY(!shown() && formFace());

        frame()->ContainingEdit()->clear();
        frame()->SearchEdit()->setEditText(QStringLiteral("late"));
        QVERIFY(press(frame()->StartButton()));
        QVERIFY(WaitFor([this] { return shown() && finishedFace() && Listed(list()); }));
        QCOMPARE(names(), QStringList{"late.txt"});
        const QPoint point = ItemPoint(list(), QStringLiteral("late.txt"));
        QVERIFY(!point.isNull());
        QVERIFY(Click(point));
        QCOMPARE(FocusedName(list()), QStringLiteral("late.txt"));
        QString dialogText;
        TInDialog steps([&dialogText](QDialog *dialog) {
            dialogText
                = dialog->metaObject()->className() + QStringLiteral(": ") + dialog->windowTitle();
            // The dialog's start button, as a user clicks it.
            if (auto *start = qobject_cast<TOperationDialog *>(dialog))
                Click(start->OkButton()->mapToGlobal(start->OkButton()->rect().center()));
            else
                dialog->reject();
        });
        QVERIFY(Keys({QStringLiteral("F5")}));
        QVERIFY(WaitFor([&steps] { return steps.Ran(); }));
        QVERIFY2(WaitFor([this] { return fTree.exists(QStringLiteral("right/late.txt")); }),
                 qPrintable(dialogText));
        QVERIFY(!fTree.exists(QStringLiteral("right/hold")));
        QCOMPARE(fTree.read(QStringLiteral("right/late.txt")), QByteArray("the content"));
        QVERIFY(fTree.exists(QStringLiteral("left/hold/late.txt")));
    }

    // "?report" typed in the path bar searches the panel's folder for the word, with
    // subfolders and without archives, filters or content; the same query typed again in other
    // letters moves to the top of the history in its new form.
    void questionMarkInPathBar()
    {
        GlobalSearch()->History() = {QStringLiteral("*.*"), QStringLiteral("Report")};
        QVERIFY(Keys({QStringLiteral("grave")}));
        QVERIFY(
            WaitFor([this] { return panel()->Browse()->Mode() == TZelvoBrowseMode::bmEditor; }));
        QVERIFY(Keys({QStringLiteral("ctrl+a")}));
        QVERIFY(Type(QStringLiteral("?report "), 20));
        QVERIFY(Keys({QStringLiteral("Return")}));
        QVERIFY(WaitFor([this] { return shown() && finishedFace() && Listed(list()); }));
        const auto result = shown();
        QCOMPARE(result->Settings().SearchText(), QStringLiteral("report"));
        QVERIFY(result->Settings().IncludeFolders());
        QVERIFY(!result->Settings().IncludeArchives() && !result->Settings().UseFilter());
        QVERIFY(result->Settings().ContaintsText().isEmpty());
        const std::unique_ptr<TZelvoFile> searched = result->CloneSearchedFolder();
        QCOMPARE(searched->GetFileSystemPath(), fTree.path("left"));
        QCOMPARE(names(), QStringList{"report one.doc"});
        QCOMPARE(GlobalSearch()->History(), (QStringList{"report", "*.*"}));
    }

    // In the stored searches a running search cannot be removed, and Clear all keeps it.
    void storedSearchesWhileRunning()
    {
        holdSearches();
        QVERIFY(Keys({QStringLiteral("ctrl+f")}));
        QVERIFY(WaitFor([this] { return formFace(); }));
        frame()->SearchEdit()->setEditText(QStringLiteral("*.txt"));
        QVERIFY(press(frame()->StartButton()));
        QVERIFY(WaitFor([this] { return shown() && fGate->Reached(); }));
        const auto running = shown();
        const std::unique_ptr<TZelvoFile> root = CreateSearchRootItem();
        panel()->SetFolderItem(root.get());
        QVERIFY(WaitFor(
            [this] { return Listed(list()) && list()->FolderItem()->ZelvoPath() == "Search"; }));
        TZelvoSearchHelperTool *helper = panel()->Tools().LocateToolFrame<TZelvoSearchHelperTool>();
        QVERIFY(helper);
        const std::unique_ptr<TZelvoSearchFolderItem> item = running->CloneFolder();
        panel()->SetFocusedFile(item.get());
        QVERIFY(WaitFor([&] {
            return panel()->FocusedFile()
                   && panel()->FocusedFile()->ZelvoPath() == running->ZelvoPath();
        }));
        QVERIFY(WaitFor([&] { return !helper->Frame()->RemoveButton()->isEnabled(); }));
        const int before = GlobalSearch()->Count();
        QVERIFY(before >= 2);
        QVERIFY(press(helper->Frame()->ClearAllButton()));
        QVERIFY(WaitFor([] { return GlobalSearch()->Count() == 1; }));
        QCOMPARE(GlobalSearch()->GetResultByIndex(0), running);
        releaseSearches();
        QVERIFY(WaitFor([&] { return running->State() == sfsSearched; }));
    }
};

} // namespace

std::unique_ptr<QObject> NewSearchUseTests()
{
    return std::make_unique<TSearchUseTests>();
}

#include "handuse_search.moc"
