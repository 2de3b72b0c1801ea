// The path bar used from outside: a path typed key by key into a panel's bar and into the copy
// dialog's destination (a folder not there yet for an unpacking too), Escape in the bar, quick
// access opened by its keys, and Tab between the two lists before and after the bars were used.
#include "tests/app/handuse.h"

#include "controls/taeropanel.h"
#include "controls/tdropdownframe.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/ui/twidemessageform.h"
#include "mainwindow/tzelvomainform.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/ui/toperationdialog.h"
#include "operations/ui/tprogressitems.h"
#include "panel/tfavlocatedropdownframe.h"
#include "panel/tzelvobrowse.h"
#include "panel/tzelvofavs.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "tools/console/tconsole.h"
#include "tools/console/tzelvoconsole.h"
#include "tools/tzelvobarcontrol.h"
#include "tools/tzelvobarmanager.h"

#include "tests/common/temptree.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

using namespace HandUse;

namespace {

QString shownPath(TZelvoListView *list)
{
    TZelvoFile *item = list->FolderItem();
    return item ? item->ZelvoPath() : QString();
}

// A list of completions on screen, whichever kind of window shows it.
bool completionListShown()
{
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](QWidget *w) {
        return w->isVisible() && qobject_cast<QAbstractItemView *>(w);
    });
}

// Keys that close a pop-up, then the harness's marker once the pop-up has gone: a marker sent
// while the pop-up still holds the keyboard is reported to its window, which may be deleted
// before the marker is handled (the harness's Keys then waits for it in vain).
bool keysClosingPopup(const QStringList &keys, const std::function<bool()> &gone)
{
    QProcess xdotool;
    xdotool.start(
        QStringLiteral("xdotool"),
        QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")} + keys);
    if (!xdotool.waitForStarted()
        || !WaitFor([&] { return xdotool.state() == QProcess::NotRunning; })
        || xdotool.exitCode() != 0)
        return false;
    return WaitFor(gone) && Settle();
}

QString messageText(QWidget *box)
{
    QString text;
    for (const QLabel *label : box->findChildren<QLabel *>())
        text += label->text();
    return text;
}

class TPathBarUseTests : public QObject
{
    Q_OBJECT

private:
    TempTree fTree;
    QString fLeft;
    QString fRight;
    std::unique_ptr<TZelvoMainForm> fForm;

    TZelvoPanel *panel(int side) const { return fForm->Panel(side); }
    TZelvoBrowse *bar(int side) const { return fForm->Panel(side)->Browse(); }

    bool showFolder(int side, const QString &path)
    {
        TZelvoListView *list = fForm->List(side);
        if (shownPath(list) != path) {
            const std::unique_ptr<TZelvoFile> item(
                GlobalFolders().CreateFileFromZelvoPath(path, nullptr, false));
            panel(side)->SetFolderItem(item.get());
        }
        return WaitFor([list, path] { return shownPath(list) == path; }) && Listed(list);
    }

    // Both panels on their own folders, their bars showing breadcrumbs, the left list focused.
    bool reset()
    {
        if (!fForm)
            return false;
        for (int side : {0, 1}) {
            if (!showFolder(side, side == 0 ? fLeft : fRight))
                return false;
            if (bar(side)->Mode() != TZelvoBrowseMode::bmBreadCrumbs)
                bar(side)->SwitchMode(TZelvoBrowseMode::bmBreadCrumbs, nullptr, true);
        }
        // The test's window manager gives the keyboard back to no one when a dialog closes; a
        // desktop's gives it to the window below.
        if (!fForm->isActiveWindow()) {
            fForm->activateWindow();
            if (!QTest::qWaitForWindowActive(fForm.get(), 20000))
                return false;
        }
        TZelvoListView *left = fForm->List(0);
        left->setFocus();
        if (!WaitFor([left] { return left->hasFocus(); })) {
            qWarning("the left list did not take the focus");
            return false;
        }
        return Settle();
    }

    // The path editor of the focused list's bar, opened with the key left of 1.
    bool openEditor(int side)
    {
        TZelvoBrowse *browse = bar(side);
        return Keys({QStringLiteral("grave")}) && browse->Mode() == TZelvoBrowseMode::bmEditor
               && HasFocusWithin(browse->Editor());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        fLeft = fTree.folder(QStringLiteral("left"));
        fRight = fTree.folder(QStringLiteral("right"));
        fTree.file(QStringLiteral("left/one.txt"), "1");
        fTree.folder(QStringLiteral("left/sub"));
        fTree.file(QStringLiteral("right/two.txt"), "2");
        // Completions all the way: "share" beside "shadow", "doc" beside "docs-old".
        fTree.file(QStringLiteral("deep/share/doc/readme.txt"), "r");
        fTree.folder(QStringLiteral("deep/share/docs-old"));
        fTree.folder(QStringLiteral("deep/shadow"));
        fTree.folder(QStringLiteral("places/quokkanest"));
        fTree.folder(QStringLiteral("places/quokkaden"));
        fForm = OpenForm(fLeft, fRight);
        QVERIFY(fForm);
    }

    void cleanupTestCase() { CloseForm(fForm); }

    // A path typed key by key into the panel's bar is the typed text whatever the completions
    // do meanwhile; one Enter opens a folder (the completion list open at that moment goes) or
    // focuses a file in its folder, and the list has the focus again.
    void typedPathInPanel_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("focused");
        QTest::addColumn<bool>("completing");
        QTest::newRow("folder, 10 ms") << 10 << "deep/share/doc"
                                       << "deep/share/doc" << QString() << true;
        QTest::newRow("folder, 150 ms") << 150 << "deep/share/doc"
                                        << "deep/share/doc" << QString() << true;
        QTest::newRow("file, 10 ms") << 10 << "deep/share/doc/readme.txt"
                                     << "deep/share/doc"
                                     << "readme.txt" << false;
    }
    void typedPathInPanel()
    {
        QFETCH(int, delay);
        QFETCH(QString, typed);
        QFETCH(QString, folder);
        QFETCH(QString, focused);
        QFETCH(bool, completing);
        QVERIFY(reset());
        QVERIFY(openEditor(0));
        TZelvoBrowse *browse = bar(0);
        const QString text = fTree.path(typed);
        QVERIFY(Type(text, delay));
        QCOMPARE(browse->Editor()->text(), text);
        QVERIFY(!browse->Editor()->hasSelectedText());
        // "docs-old" is offered below "doc" when Enter comes.
        if (completing)
            QVERIFY(WaitFor(completionListShown));

        QVERIFY(Keys({QStringLiteral("Return")}));
        TZelvoListView *list = fForm->List(0);
        QTRY_COMPARE(shownPath(list), fTree.path(folder));
        QVERIFY(Listed(list));
        if (!focused.isEmpty())
            QTRY_COMPARE(FocusedName(list), focused);
        QVERIFY(!completionListShown());
        QCOMPARE(FocusOwner(), list);
        QCOMPARE(browse->Mode(), TZelvoBrowseMode::bmBreadCrumbs);
    }

    // The copy dialog's destination takes a path typed key by key as typed; Enter copies there.
    void typedPathInCopyDialog_data()
    {
        QTest::addColumn<int>("delay");
        QTest::newRow("10 ms") << 10;
        QTest::newRow("150 ms") << 150;
    }
    void typedPathInCopyDialog()
    {
        QFETCH(int, delay);
        QVERIFY(reset());
        TZelvoListView *list = fForm->List(0);
        const QPoint one = ItemPoint(list, QStringLiteral("one.txt"));
        QVERIFY(!one.isNull());
        QVERIFY(Click(one));
        QCOMPARE(FocusedName(list), QStringLiteral("one.txt"));
        const QString target = fTree.path(QStringLiteral("deep/share/doc"));
        QFile::remove(target + QStringLiteral("/one.txt"));

        QString typedText;
        bool typed = false;
        TInDialog steps([&](QDialog *dialog) {
            auto *browse = dialog->findChild<TZelvoBrowse *>();
            if (!browse || !HasFocusWithin(browse->Editor())) {
                dialog->reject();
                return;
            }
            typed = Type(target, delay);
            typedText = browse->Editor()->text();
            if (typedText != target || !Keys({QStringLiteral("Return")}))
                dialog->reject();
        });
        QVERIFY(Keys({QStringLiteral("F5")}));
        QVERIFY(steps.Ran());
        QVERIFY(typed);
        QCOMPARE(typedText, target);
        QTRY_VERIFY(fTree.exists(QStringLiteral("deep/share/doc/one.txt")));
    }

    // F5 on an archive, Decompress chosen (the title says so), a folder that is not there yet
    // typed as the destination, Enter: the folder is made and the archive unpacks into it, as
    // its bar says.
    void typedNewFolderForDecompress()
    {
        const QString staging = fTree.folder(QStringLiteral("packing"));
        fTree.file(QStringLiteral("packing/x.txt"), "x");
        fTree.file(QStringLiteral("packing/sub/y.txt"), "y");
        const QString archives = fTree.folder(QStringLiteral("archives"));
        const QString out = fTree.folder(QStringLiteral("archives/out"));
        QCOMPARE(QProcess::execute(QStringLiteral("tar"),
                                   {QStringLiteral("-cf"),
                                    archives + QStringLiteral("/hard.tar"),
                                    QStringLiteral("-C"),
                                    staging,
                                    QStringLiteral("x.txt"),
                                    QStringLiteral("sub")}),
                 0);
        QVERIFY(reset());
        QVERIFY(showFolder(0, archives));
        QVERIFY(showFolder(1, out));
        TZelvoListView *list = fForm->List(0);
        const QPoint archive = ItemPoint(list, QStringLiteral("hard.tar"));
        QVERIFY(!archive.isNull());
        QVERIFY(Click(archive));
        QCOMPARE(FocusedName(list), QStringLiteral("hard.tar"));
        const QString target = out + QStringLiteral("/hard2");

        QString title;
        QString typedText;
        TInDialog steps([&](QDialog *dialog) {
            auto *operation = qobject_cast<TOperationDialog *>(dialog);
            QWidget *entry = operation ? operation->OperationEntry(otUnarchive) : nullptr;
            if (!entry || !entry->isVisible()
                || !Click(entry->mapToGlobal(entry->rect().center()))) {
                dialog->reject();
                return;
            }
            title = dialog->windowTitle();
            auto *browse = dialog->findChild<TZelvoBrowse *>();
            if (!browse || !HasFocusWithin(browse->Editor()) || !Keys({QStringLiteral("ctrl+a")})
                || !Type(target, 10)) {
                dialog->reject();
                return;
            }
            typedText = browse->Editor()->text();
            if (typedText != target || !Keys({QStringLiteral("Return")}))
                dialog->reject();
        });
        QVERIFY(Keys({QStringLiteral("F5")}));
        QVERIFY(steps.Ran());
        QCOMPARE(title, QStringLiteral("Decompress"));
        QCOMPARE(typedText, target);
        QVERIFY(WaitFor([] { return GlobalOperationHandler()->ProcessCount() == 0; }));
        QCOMPARE(fTree.read(QStringLiteral("archives/out/hard2/x.txt")), QByteArray("x"));
        QCOMPARE(fTree.read(QStringLiteral("archives/out/hard2/sub/y.txt")), QByteArray("y"));
        QVERIFY(!fTree.exists(QStringLiteral("archives/out/x.txt")));
        QVERIFY(!fTree.exists(QStringLiteral("archives/out/sub")));
        // The bar of the unpacking names where the archive lies and where it went (each entry's
        // name has followed the archive's own on it).
        const TProgressItems *bars = GlobalProgressItems();
        const TProgressItem *bar = nullptr;
        for (int i = 0; i < bars->Count(); ++i)
            if (bars->GetItem(i)->ProgressRecord().DestinationFolder.startsWith(out))
                bar = bars->GetItem(i);
        QVERIFY(bar);
        QCOMPARE(bar->ProgressRecord().SourceFolder, archives);
        QCOMPARE(bar->ProgressRecord().DestinationFolder, target);
    }

    // Escape in the panel's path editor drops the typing: the panel's own path, breadcrumbs, and
    // the list has the focus again.
    void escapeLeavesEditor()
    {
        QVERIFY(reset());
        QVERIFY(openEditor(0));
        TZelvoBrowse *browse = bar(0);
        QVERIFY(Type(fTree.path(QStringLiteral("deep/sha")), 10));
        QVERIFY(Keys({QStringLiteral("Escape")}));
        QCOMPARE(browse->Mode(), TZelvoBrowseMode::bmBreadCrumbs);
        QVERIFY(!browse->Editor()->isVisible());
        QCOMPARE(browse->Editor()->text(), fLeft);
        QVERIFY(!browse->Edited());
        QCOMPARE(FocusOwner(), fForm->List(0));
        QCOMPARE(shownPath(fForm->List(0)), fLeft);
        QVERIFY(!completionListShown());
        QVERIFY(browse->ButtonCount() > 0);
    }

    // Quick access, opened by each of its keys: the typed letters stay in its edit, the results
    // show under it, and Enter opens the first in the panel (Down first: the second).
    void quickAccess_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QStringList>("choose");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("delay");
        const QStringList enter{QStringLiteral("Return")};
        QTest::newRow("Space in the list, 10 ms") << "space" << enter << "places/quokkanest" << 10;
        QTest::newRow("toolbar button, second result, 150 ms")
            << "button" << QStringList{QStringLiteral("Down"), QStringLiteral("Return")}
            << "places/quokkaden" << 150;
        QTest::newRow("Ctrl+Alt+Space, 10 ms")
            << "ctrl+alt+space" << enter << "places/quokkanest" << 10;
    }
    void quickAccess()
    {
        QFETCH(QString, opener);
        QFETCH(QStringList, choose);
        QFETCH(QString, chosen);
        QFETCH(int, delay);
        QVERIFY(reset());
        const QString nest = fTree.path(QStringLiteral("places/quokkanest"));
        QVERIFY(GlobalFavs().Append(nest));
        // Each row opens a result once more: the other entry stays below it.
        QVERIFY(GlobalFavs().Append(fTree.path(QStringLiteral("places/quokkaden"))));
        TZelvoFavItem *entry = GlobalFavs().Item(nest);
        QVERIFY(entry);
        for (int i = 0; i < 5; ++i)
            entry->SetUsed();

        if (opener == QLatin1String("button")) {
            QPoint at;
            for (auto *button : fForm->findChildren<TZelvoButtonControl *>()) {
                if (button->isVisible() && button->Item()
                    && button->Item()->Name() == QLatin1String("btnQuickAccess"))
                    at = button->mapToGlobal(button->rect().center());
            }
            QVERIFY2(!at.isNull(), "no quick access button on the toolbars");
            QVERIFY(Click(at));
        } else {
            QVERIFY(Keys({opener}));
        }
        TZelvoBrowse *browse = bar(0);
        QTRY_COMPARE(browse->Mode(), TZelvoBrowseMode::bmQuickAccess);
        QVERIFY(HasFocusWithin(browse->QuickAccessEdit()));

        QVERIFY(Type(QStringLiteral("quokka"), delay));
        QCOMPARE(browse->QuickAccessEdit()->text(), QStringLiteral("quokka"));
        QCOMPARE(browse->Mode(), TZelvoBrowseMode::bmQuickAccess);
        QVERIFY(browse->DropDownFrameShown());
        TFavLocateDropDownFrame *results = browse->DropDownFrame();
        QVERIFY(results && results->isVisible());
        QCOMPARE(results->lbItems()->count(), 2);
        QCOMPARE(results->lbItems()->currentRow(), 0);
        QCOMPARE(results->lbItems()->item(0)->text(), nest);

        QVERIFY(keysClosingPopup(choose, [&] {
            return !TDropDownFrame::DropDownOf(results) && !QApplication::activePopupWidget();
        }));
        TZelvoListView *list = fForm->List(0);
        QTRY_COMPARE(shownPath(list), fTree.path(chosen));
        QVERIFY(!results->isVisible());
        QTRY_COMPARE(FocusOwner(), list);
        QCOMPARE(browse->Mode(), TZelvoBrowseMode::bmBreadCrumbs);
    }

    // A mistyped path, Enter: the window says the folder is missing, the typing stays in the
    // bar for correcting, and nothing reaches a shell (the "touch" would leave its file).
    void typedMissingPath_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("missing");
        QTest::newRow("absolute") << "<tree>/left/Documnets; touch <tree>/ran"
                                  << "<tree>/left/Documnets; touch <tree>/ran";
        QTest::newRow("below the home folder") << "~/Documnets"
                                               << "<home>/Documnets";
        QTest::newRow("below the shown folder") << "./Documnets"
                                                << "<tree>/left/Documnets";
        QTest::newRow("in a folder of the shown one")
            << "sub/Documnets; touch <tree>/ran"
            << "<tree>/left/sub/Documnets; touch <tree>/ran";
    }
    void typedMissingPath()
    {
        QFETCH(QString, typed);
        QFETCH(QString, missing);
        for (QString *text : {&typed, &missing}) {
            text->replace(QStringLiteral("<tree>"), fTree.path());
            text->replace(QStringLiteral("<home>"), QDir::homePath());
        }
        QVERIFY(reset());
        QVERIFY(openEditor(0));
        TZelvoBrowse *browse = bar(0);
        QVERIFY(Type(typed, 10));
        QCOMPARE(browse->Editor()->text(), typed);

        QString told;
        TInDialog steps([&](QDialog *dialog) {
            if (auto *box = qobject_cast<TWideMessageForm *>(dialog))
                told = messageText(box);
            dialog->accept();
        });
        QVERIFY(Keys({QStringLiteral("Return")}));
        QVERIFY(steps.Ran());
        QCOMPARE(told, QStringLiteral("No such folder: ") + missing);
        QCOMPARE(browse->Mode(), TZelvoBrowseMode::bmEditor);
        QCOMPARE(browse->Editor()->text(), typed);
        QCOMPARE(shownPath(fForm->List(0)), fLeft);
        QVERIFY(!panel(0)->Tools().LocateToolFrame<TZelvoConsole>());
        QVERIFY(Settle());
        QVERIFY(!fTree.exists(QStringLiteral("ran")));
    }

    // A command typed into the bar still goes to the console's line, for the user to run.
    void typedCommand()
    {
        const QByteArray shell = qgetenv("SHELL");
        qputenv("SHELL", "/bin/sh");
        const auto restore = qScopeGuard([&] {
            qputenv("SHELL", shell);
            if (TZelvoConsole *console = panel(0)->Tools().LocateToolFrame<TZelvoConsole>())
                console->CloseFrame(false);
        });
        QVERIFY(reset());
        QVERIFY(openEditor(0));
        const QString command = QStringLiteral("touch ") + fTree.path(QStringLiteral("ran"));
        QVERIFY(Type(command, 10));
        QVERIFY(Keys({QStringLiteral("Return")}));
        TZelvoConsole *console = nullptr;
        QVERIFY(WaitFor([&] {
            console = panel(0)->Tools().LocateToolFrame<TZelvoConsole>();
            return console && console->Console()->InputText() == command;
        }));
        QVERIFY(!fTree.exists(QStringLiteral("ran")));
    }

    // Tab and Shift+Tab go from list to list, also after both bars were used as editors and
    // were left with their key while still showing the typed text.
    void tabBetweenLists_data()
    {
        QTest::addColumn<bool>("barsUsed");
        QTest::addColumn<QString>("key");
        QTest::newRow("Tab") << false << "Tab";
        QTest::newRow("Shift+Tab") << false << "shift+Tab";
        QTest::newRow("Tab after the bars were used") << true << "Tab";
        QTest::newRow("Shift+Tab after the bars were used") << true << "shift+Tab";
    }
    void tabBetweenLists()
    {
        QFETCH(bool, barsUsed);
        QFETCH(QString, key);
        QVERIFY(reset());
        TZelvoListView *left = fForm->List(0);
        TZelvoListView *right = fForm->List(1);
        if (barsUsed) {
            for (int side : {1, 0}) {
                fForm->List(side)->setFocus();
                QVERIFY(WaitFor([&] { return fForm->List(side)->hasFocus(); }));
                QVERIFY(openEditor(side));
                QVERIFY(Type(QStringLiteral("notes"), 10));
                // The key left of 1 goes back to the list; the editor stays as it was.
                QVERIFY(Keys({QStringLiteral("grave")}));
                QCOMPARE(FocusOwner(), fForm->List(side));
                QVERIFY(bar(side)->Editor()->isVisible());
            }
        }
        QCOMPARE(FocusOwner(), left);
        for (TZelvoListView *next : {right, left, right, left}) {
            QVERIFY(Keys({key}));
            QCOMPARE(FocusOwner(), next);
        }
    }

    // Shift+Tab in the path editor hands the focus to its list and goes on from there, as it
    // does in the list: to the other list.
    void shiftTabInEditor()
    {
        QVERIFY(reset());
        QVERIFY(openEditor(0));
        QVERIFY(Type(QStringLiteral("notes"), 10));
        QVERIFY(Keys({QStringLiteral("shift+Tab")}));
        QCOMPARE(FocusOwner(), fForm->List(1));
        QVERIFY(Keys({QStringLiteral("shift+Tab")}));
        QCOMPARE(FocusOwner(), fForm->List(0));
    }
};

} // namespace

std::unique_ptr<QObject> NewPathBarUseTests()
{
    return std::make_unique<TPathBarUseTests>();
}

#include "handuse_pathbar.moc"
