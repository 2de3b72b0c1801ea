// The customisation of the bars: the bar options, shortcuts (captured, applied on a change of row,
// refused, moved after a question, cleared and saved), the list's filter, captions and paint
// styles and options kept in the layout file across a restart and a change of language, reset
// and user bars, the customising mode (clicks run nothing, links move and go), and a damaged
// layout file kept aside.
#include "tools/toolbar/tzelvobarcustomizationform.h"

#include "controls/icons/tzelvoiconlibrary.h"
#include "foundation/languages.h"
#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"
#include "foundation/ttreefilernode.h"
#include "tools/tzelvobarcontrol.h"
#include "tools/tzelvotoolbar.h"
#include "tools/zelvoshortcuts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <optional>

namespace {

// n counts from one, so F(5) is VK_F1 + 4. Works because the function key codes follow one
// another.
constexpr int F(int n)
{
    return VK_F1 + n - 1;
}

// Builds links in the order of the names, which becomes their order on the bar. The items must
// already be added to the manager, because the pointer from ItemByName goes into the link
// unchecked and namesOf later reads through it.
QList<TZelvoItemLink> linksOf(TZelvoBarManager *manager, const QStringList &names)
{
    QList<TZelvoItemLink> links;
    for (const QString &name : names)
        links.append(TZelvoItemLink{manager->ItemByName(name), false, psStandard});
    return links;
}

// Gives the item names in link order, so a comparison with it checks the order of a bar as well as
// its contents.
QStringList namesOf(const TZelvoBar *bar)
{
    QStringList names;
    for (const TZelvoItemLink &link : bar->ItemLinks().List())
        names << link.Item->Name();
    return names;
}

// A window with the main menu, two bars and a few commands, under a toolbar manager that has
// read the stored files.
struct TWindow
{
    // Declared first because the manager is built on its address. Members go in reverse order, so
    // the toolbar is destroyed while the window still exists.
    QMainWindow window;
    TZelvoBarManager *manager;
    TZelvoBar *menu;
    TZelvoBar *standard;
    TZelvoBar *tools;
    TZelvoToolbar toolbar;

    // The one source for the design of BarStandard: the constructor assigns it, the dialog's
    // FreshLinks returns it and tests compare with it. Its order matters to tests that use
    // positions, as LinkWidget(1) is btnViewFile and LinkWidget(2) is btnRefresh.
    static QStringList standardDesign() { return {"btnSearch", "btnViewFile", "btnRefresh"}; }

    // Builds the design first and reads the stored files last, so that saved settings are applied
    // over it. A second TWindow on the same settings folder therefore stands for a restart of the
    // program.
    TWindow()
        : manager(new TZelvoBarManager(&window, &window))
    {
        window.resize(1000, 600);
        manager->SetCategories({QStringLiteral("Default"), QStringLiteral("Files")});
        menu = manager->AddBar(
            QStringLiteral("BarMenu"), QStringLiteral("Menu"), Qt::TopToolBarArea, 0, true);
        standard = manager->AddBar(
            QStringLiteral("BarStandard"), QStringLiteral("Standard"), Qt::TopToolBarArea, 1);
        tools = manager->AddBar(
            QStringLiteral("BarTools"), QStringLiteral("Tools"), Qt::BottomToolBarArea, 0);
        TZelvoBarItem *files
            = manager->AddSubItem(QStringLiteral("btnFilesMenu"), QStringLiteral("Files"));
        menu->ItemLinks().Add(files);
        const struct
        {
            const char *name;
            const char *caption;
            int shortCut;
        } commands[] = {{"btnCopyFiles", "Copy", F(5)},
                        {"btnMoveFiles", "Move", F(6)},
                        {"btnViewFile", "View", F(3)},
                        {"btnRefresh", "Refresh", ZelvoShortCut('R', false, true)},
                        {"btnSearch", "Search", ZelvoShortCut('F', false, true)}};
        for (const auto &command : commands) {
            TZelvoBarItem *item = manager->AddLargeButton(
                QLatin1String(command.name), QLatin1String(command.caption), command.shortCut);
            // The five commands also hang under the Files submenu, so they exist independently of
            // what the two bars show.
            files->ItemLinks().Add(item);
        }
        tools->ItemLinks().Assign(linksOf(manager, {"btnCopyFiles", "btnMoveFiles"}));
        standard->ItemLinks().Assign(linksOf(manager, standardDesign()));
        manager->DockBars();
        toolbar.SetManager(manager);
        toolbar.GetImages();
        toolbar.ReadFromFiler();
    }
    TZelvoBarItem *item(const char *name) const { return manager->ItemByName(QLatin1String(name)); }
};

// The dialog over the window, answering questions from a script and recording them.
struct TDialog
{
    TZelvoBarCustomizationForm form;
    QStringList questions;
    // The scripted reply to the form's yes/no questions: Yes unless a test sets it to false
    // beforehand.
    bool answer = true;
    int closed = 0;

    // The hooks keep the address of this object and of the window, so the dialog must stay where
    // it was built and the TWindow must be declared before it and outlive it.
    explicit TDialog(TWindow &w)
        : form(w.manager, &w.window)
    {
        form.AskYesNo = [this](const QString &question) {
            questions << question;
            return answer;
        };
        // Makes the links anew at each call, so changes to the bar during a test can't alter what
        // a reset gives back. No value means that a bar has no design here.
        form.FreshLinks = [&w](const QString &bar) -> std::optional<QList<TZelvoItemLink>> {
            if (bar == QLatin1String("BarStandard"))
                return linksOf(w.manager, TWindow::standardDesign());
            return std::nullopt;
        };
        form.OnClosed = [this] {
            ++closed;
        };
    }
    // Looks for the bar's name in the item data, not the caption shown in the list. A name that
    // isn't listed leaves the selection as it was, with no failure reported.
    void selectBar(const QString &name)
    {
        for (int i = 0; i < form.lbBarsList->count(); ++i) {
            if (form.lbBarsList->item(i)->data(Qt::UserRole + 1).toString() == name)
                form.lbBarsList->setCurrentRow(i);
        }
    }
    void selectCommand(const char *name)
    {
        const int row = form.AllCommandsRow(QLatin1String(name));
        // AllCommandsRow gives -1 for a command the list doesn't show. QVERIFY returns from this
        // helper alone: the failure is recorded, but the calling test runs on.
        QVERIFY(row >= 0);
        form.LAllCommands->setCurrentRow(row);
    }
};

// Asks for the folder at each call, so it must be used after initTestCase has set
// ZELVO_SETTINGS_DIR.
QString settingsFile(const QString &name)
{
    return GetSettingsFolder() + u'/' + name;
}

} // namespace

// The tests share one temporary settings folder and the list of reported problems. Both are
// emptied before each test, so the tests don't depend on their order; effects set on QApplication,
// however, outlive a test.
class TstBarCustomization : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(fSettings.isValid());
        // Set before anything else is loaded, so that the tests work in the temporary folder
        // instead of the user's own settings.
        qputenv("ZELVO_SETTINGS_DIR", fSettings.path().toUtf8());
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        GlobalIconLibrary()->LoadBuiltInPictures(false);
        // Collects the messages so that a test can count them, as damagedLayoutKeptAside does.
        SetSettingsProblemHandler([this](const QString &message) { fProblems << message; });
    }
    // QtTest calls this before each test function and also before each data row, so every row of
    // refusedKeys starts without stored files. Subfolders are left alone; plain and hidden files
    // go.
    void init()
    {
        fProblems.clear();
        const QStringList files = QDir(fSettings.path()).entryList(QDir::Files | QDir::Hidden);
        for (const QString &name : files)
            QFile::remove(fSettings.filePath(name));
    }

    // The main menu has no options; BarTools has both; the boxes alone make the new Tag.
    void barOptions()
    {
        TWindow w;
        TDialog d(w);
        d.selectBar(QStringLiteral("BarMenu"));
        QVERIFY(!d.form.cbStretch->isEnabled());
        QVERIFY(!d.form.cbBarLargeIcons->isEnabled());
        d.selectBar(QStringLiteral("BarTools"));
        QVERIFY(d.form.cbStretch->isEnabled());
        QVERIFY(d.form.cbStretch->isChecked());
        QVERIFY(!d.form.cbBarLargeIcons->isChecked());

        d.selectBar(QStringLiteral("BarStandard"));
        // Tag 1 stands for large icons without stretching. The values name combinations and aren't
        // flags to add up: clearing large icons gives 2, with both boxes off, and then ticking
        // stretch gives 4.
        QCOMPARE(w.standard->Tag(), 1);
        QVERIFY(d.form.cbBarLargeIcons->isChecked());
        QVERIFY(!d.form.cbStretch->isChecked());
        d.form.cbBarLargeIcons->click();
        QCOMPARE(w.standard->Tag(), 2);
        d.form.cbStretch->click();
        QCOMPARE(w.standard->Tag(), 4);
    }

    // Ctrl+K typed in the edit shows; clicking another row applies it to the first.
    void shortCutAppliedOnRowChange()
    {
        TWindow w;
        TDialog d(w);
        d.selectCommand("btnSearch");
        QCOMPARE(d.form.edShortCut->text(), ShortCutToText(ZelvoShortCut('F', false, true)));
        QTest::keyClick(d.form.edShortCut, Qt::Key_K, Qt::ControlModifier);
        const int ctrlK = ZelvoShortCut('K', false, true);
        QCOMPARE(d.form.edShortCut->text(), ShortCutToText(ctrlK));
        // Typing changes the edit alone; the command keeps Ctrl+F until the row changes.
        QCOMPARE(w.item("btnSearch")->ShortCut(), ZelvoShortCut('F', false, true));
        d.selectCommand("btnRefresh");
        QCOMPARE(w.item("btnSearch")->ShortCut(), ctrlK);
        // The pending key must land on the row being left, not on the one just selected.
        QCOMPARE(w.item("btnRefresh")->ShortCut(), ZelvoShortCut('R', false, true));
        // Ctrl+K belongs to no other command, so applying it needs no question.
        QVERIFY(d.questions.isEmpty());
    }

    // Keys that type or edit are refused; function keys alone and modifier combinations taken.
    void refusedKeys_data()
    {
        // Keys and modifiers travel as plain ints and are cast back in refusedKeys, which spares
        // registering the Qt types for the table.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("taken");
        QTest::newRow("K") << int(Qt::Key_K) << 0 << false;
        // Shift with a letter still types text, so it doesn't count as a shortcut, whereas
        // Shift+F9 below does.
        QTest::newRow("Shift+K") << int(Qt::Key_K) << int(Qt::ShiftModifier) << false;
        QTest::newRow("5") << int(Qt::Key_5) << 0 << false;
        QTest::newRow("Space") << int(Qt::Key_Space) << 0 << false;
        QTest::newRow("Return") << int(Qt::Key_Return) << 0 << false;
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 0 << false;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << 0 << false;
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << false;
        QTest::newRow("Left") << int(Qt::Key_Left) << 0 << false;
        QTest::newRow("F9") << int(Qt::Key_F9) << 0 << true;
        QTest::newRow("Shift+F9") << int(Qt::Key_F9) << int(Qt::ShiftModifier) << true;
        QTest::newRow("Alt+K") << int(Qt::Key_K) << int(Qt::AltModifier) << true;
        QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << true;
    }
    void refusedKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, taken);
        TWindow w;
        TDialog d(w);
        // The starting key is Ctrl+R. A new row marked as taken must differ from it, or the text
        // would look unchanged, and must also avoid the other commands' keys F3, F5, F6 and
        // Ctrl+F, which would bring up the question.
        d.selectCommand("btnRefresh");
        const QString before = d.form.edShortCut->text();
        QTest::keyClick(d.form.edShortCut, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // Checked twice: here on the text of the edit, then on the command itself once the change
        // of row has applied it.
        QCOMPARE(d.form.edShortCut->text() != before, taken);
        d.selectCommand("btnSearch");
        QCOMPARE(w.item("btnRefresh")->ShortCut() != ZelvoShortCut('R', false, true), taken);
    }

    // A shortcut another command has: the question names it; Yes moves it, No changes nothing.
    void shortCutOfAnotherCommand()
    {
        TWindow w;
        TDialog d(w);
        const int ctrlF = ZelvoShortCut('F', false, true);
        d.answer = false;
        d.selectCommand("btnRefresh");
        QTest::keyClick(d.form.edShortCut, Qt::Key_F, Qt::ControlModifier);
        // This button applies the typed key at once, without a change of row.
        d.form.TntSpeedButton1->click();
        QCOMPARE(d.questions.size(), 1);
        QVERIFY(d.questions[0].contains(QStringLiteral("\"Search\"")));
        QVERIFY(d.questions[0].contains(ShortCutToText(ctrlF)));
        QCOMPARE(w.item("btnRefresh")->ShortCut(), ZelvoShortCut('R', false, true));
        QCOMPARE(w.item("btnSearch")->ShortCut(), ctrlF);

        d.answer = true;
        // Typed again so that the second round doesn't depend on what the edit shows after a No.
        QTest::keyClick(d.form.edShortCut, Qt::Key_F, Qt::ControlModifier);
        d.form.TntSpeedButton1->click();
        QCOMPARE(d.questions.size(), 2);
        QCOMPARE(w.item("btnRefresh")->ShortCut(), ctrlF);
        // 0 means no shortcut. The action must lose the key too, because Qt treats a key held by
        // two active actions as ambiguous and triggers neither.
        QCOMPARE(w.item("btnSearch")->ShortCut(), 0);
        // Only one action holds the key now.
        QCOMPARE(w.item("btnSearch")->Action()->shortcut(), QKeySequence());
    }

    // Clearing F3 of the view command writes "ShortCut" 0 into "Toolbar.xml".
    void clearedShortCutSaved()
    {
        {
            // The inner block ends the first session, so the dialog and window are gone before the
            // file is read back.
            TWindow w;
            TDialog d(w);
            d.selectCommand("btnViewFile");
            d.form.TntSpeedButton2->click();
            QCOMPARE(d.form.edShortCut->text(), QString());
            QCOMPARE(w.item("btnViewFile")->ShortCut(), 0);
            // Leaving the row applies the edit again; an empty edit must keep the shortcut cleared
            // and not bring F3 back.
            d.selectCommand("btnSearch");
            QCOMPARE(w.item("btnViewFile")->ShortCut(), 0);
            d.form.close();
            w.toolbar.WriteToFiler();
        }
        TTreeFilerNode tree;
        QCOMPARE(LoadSettingsFile(tree, settingsFile(QStringLiteral("Toolbar.xml"))),
                 TSettingsFileLoad::sflLoaded);
        QVERIFY(tree.GetNodeExists(QStringLiteral("btnViewFile")));
        // The default of -1 tells a missing value from a stored 0.
        QCOMPARE(tree.GetNodeByName(QStringLiteral("btnViewFile"))
                     ->ReadInteger(QStringLiteral("ShortCut"), -1),
                 0);
        // The constructor gives the command F3 again, so 0 here proves that the stored value
        // replaces the design.
        TWindow again;
        QCOMPARE(again.item("btnViewFile")->ShortCut(), 0);
    }

    void filterListsSubItems()
    {
        TWindow w;
        TDialog d(w);
        // Submenus stay out of the list until the box is ticked.
        QCOMPARE(d.form.AllCommandsRow(QStringLiteral("btnFilesMenu")), -1);
        QVERIFY(d.form.AllCommandsRow(QStringLiteral("btnCopyFiles")) >= 0);
        d.form.CBShowCommandsWithShortCut->click();
        QVERIFY(d.form.AllCommandsRow(QStringLiteral("btnFilesMenu")) >= 0);
        // Five commands plus btnFilesMenu.
        QCOMPARE(d.form.LAllCommands->count(), 6);
    }

    // A caption and a paint style the user set come back at the next start and stay when the
    // language gives the items their captions again; the options come back too.
    void captionStyleAndOptionsKept()
    {
        {
            TWindow w;
            TDialog d(w);
            d.selectCommand("btnRefresh");
            // Selected first so that the typed text replaces the old caption instead of adding to
            // it.
            d.form.edCaption->selectAll();
            QTest::keyClicks(d.form.edCaption, QStringLiteral("Reload"));
            // Unlike a shortcut, the caption reaches the item while it is typed, with no button or
            // change of row.
            QCOMPARE(w.item("btnRefresh")->Caption(), QStringLiteral("Reload"));
            // Qt emits activated for a user's choice but not for setCurrentIndex, so the test
            // emits it by hand. The other combo box below needs the same.
            d.form.cbStyle->setCurrentIndex(1);
            emit d.form.cbStyle->activated(1);
            QCOMPARE(w.item("btnRefresh")->PaintStyle(), psCaption);
            // Shortcuts in hints go off before hints themselves: switching hints off disables this
            // box, and click() does nothing on a disabled button.
            d.form.CBHint2Ex->click();
            d.form.CBHint1Ex->click();
            QVERIFY(!d.form.CBHint2Ex->isEnabled());
            d.form.ComboBoxMenuAnimationsEx->setCurrentIndex(2);
            emit d.form.ComboBoxMenuAnimationsEx->activated(2);
            QVERIFY(QApplication::isEffectEnabled(Qt::UI_AnimateMenu));
            QCOMPARE(w.standard->LinkWidget(2)->toolTip(), QString());
            d.form.close();
            w.toolbar.WriteToFiler();
        }
        // The effect belongs to the whole application and is still on from the first session.
        // Without switching it off, the check below would pass even if the stored animation were
        // not read.
        QApplication::setEffectEnabled(Qt::UI_AnimateMenu, false);
        TWindow w;
        TZelvoBarItem *refresh = w.item("btnRefresh");
        QCOMPARE(refresh->Caption(), QStringLiteral("Reload"));
        QCOMPARE(refresh->PaintStyle(), psCaption);
        // SetCaption changes the program's caption. The user's caption lies over it, so Caption()
        // and the text of the action stay "Reload".
        refresh->SetCaption(QStringLiteral("Actualiser")); // another language
        QCOMPARE(refresh->Caption(), QStringLiteral("Reload"));
        QCOMPARE(refresh->Action()->text(), QStringLiteral("Reload"));
        QVERIFY(!w.manager->ShowHint());
        QVERIFY(!w.manager->ShowShortCutsInHints());
        QCOMPARE(w.standard->LinkWidget(2)->toolTip(), QString());
        // The third entry of the combo box, index 2, chosen before the restart.
        QCOMPARE(w.manager->MenuAnimation(), maUnfold);
        QVERIFY(QApplication::isEffectEnabled(Qt::UI_AnimateMenu));
        TDialog d(w);
        QVERIFY(!d.form.CBHint1Ex->isChecked());
        QCOMPARE(d.form.ComboBoxMenuAnimationsEx->currentIndex(), 2);
        // Typing the program's caption back gives the language its say again.
        d.selectCommand("btnRefresh");
        d.form.edCaption->selectAll();
        QTest::keyClicks(d.form.edCaption, QStringLiteral("Actualiser"));
        // A text equal to the program's caption isn't kept as a custom one, so the stored caption
        // becomes empty and later changes of language show again.
        QCOMPARE(refresh->CustomCaption(), QString());
        d.form.ComboBoxMenuAnimationsEx->setCurrentIndex(0);
        emit d.form.ComboBoxMenuAnimationsEx->activated(0);
        QVERIFY(!QApplication::isEffectEnabled(Qt::UI_AnimateMenu));
    }

    // Reset asks, then gives a built-in bar its fresh links; user bars are made, renamed and
    // deleted, built-in bars are neither renamed nor deleted.
    void resetAndUserBars()
    {
        TWindow w;
        TDialog d(w);
        // Takes Search off the front and puts Move at the end, which leaves View, Refresh, Move. A
        // refused reset must keep exactly that.
        w.standard->ItemLinks().RemoveAt(0);
        w.standard->ItemLinks().Add(w.item("btnMoveFiles"));
        d.selectBar(QStringLiteral("BarStandard"));
        QVERIFY(!d.form.BBarRename->isEnabled());
        QVERIFY(!d.form.BBarDelete->isEnabled());
        d.answer = false;
        d.form.BBarReset->click();
        QCOMPARE(d.questions.size(), 1);
        QVERIFY(d.questions[0].contains(QStringLiteral("'Standard'")));
        QCOMPARE(namesOf(w.standard), (QStringList{"btnViewFile", "btnRefresh", "btnMoveFiles"}));
        d.answer = true;
        d.form.BBarReset->click();
        QCOMPARE(namesOf(w.standard), TWindow::standardDesign());

        QStringList names{QStringLiteral("Mine"), QStringLiteral("Renamed")};
        // Hands out the names in order: "Mine" to BBarNew, "Renamed" to BBarRename. There is no
        // third name, so the form may ask for text just twice in this test.
        d.form.AskText = [&names](const QString &, const QString &, QString &value) {
            value = names.takeFirst();
            return true;
        };
        const int bars = w.manager->BarCount();
        d.form.BBarNew->click();
        QCOMPARE(w.manager->BarCount(), bars + 1);
        // The new bar is added at the end, so the old count is its index.
        TZelvoBar *mine = w.manager->Bar(bars);
        QCOMPARE(mine->Caption(), QStringLiteral("Mine"));
        // The new bar must be the current row, because the rename and delete below act on the
        // selection.
        QCOMPARE(d.form.lbBarsList->currentItem()->text(), QStringLiteral("Mine"));
        QVERIFY(!d.form.BBarReset->isEnabled());
        // Empty, it still shows while customising, so that commands can be dropped on it.
        QVERIFY(mine->Control()->isVisibleTo(&w.window));
        d.form.BBarRename->click();
        QCOMPARE(mine->Caption(), QStringLiteral("Renamed"));
        d.form.BBarDelete->click();
        QCOMPARE(w.manager->BarCount(), bars);
        QVERIFY(!w.manager->BarByName(QStringLiteral("CustomBar1")));
    }

    // While customising a click selects and runs nothing; links move along and between bars, a
    // command dropped from a list is inserted there; closing ends the mode and reports.
    void customisingMode()
    {
        TWindow w;
        w.window.show();
        // The clicks and the drop rely on real widget positions, so the window has to be on screen
        // first.
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QStringList clicked;
        connect(w.manager, &TZelvoBarManager::itemClicked, this, [&](TZelvoBarItem *item) {
            clicked << item->Name();
        });
        // Held in an optional so that the dialog can be destroyed halfway while the window lives
        // on. emplace builds it in place, which its hooks need because they hold its address.
        std::optional<TDialog> d;
        d.emplace(w);
        QVERIFY(w.manager->Customizing());
        QWidget *view = w.standard->LinkWidget(1);
        QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
        QVERIFY(clicked.isEmpty());
        QCOMPARE(w.manager->SelectedBar(), w.standard);
        QCOMPARE(w.manager->SelectedLink(), 1);
        // Selecting a link on a bar also selects its command in the list of the dialog.
        QCOMPARE(d->form.LAllCommands->currentItem()->data(Qt::UserRole).toString(),
                 QStringLiteral("btnViewFile"));

        // The target position is counted before the link is taken out: with Search, View, Refresh,
        // moving 0 to 3 means the end and gives View, Refresh, Search.
        QVERIFY(w.manager->MoveLink(w.standard, 0, w.standard, 3));
        QCOMPARE(namesOf(w.standard), (QStringList{"btnViewFile", "btnRefresh", "btnSearch"}));
        // Takes Search from position 2 and inserts it before btnMoveFiles, so a move between bars
        // removes the link from its source.
        QVERIFY(w.manager->MoveLink(w.standard, 2, w.tools, 1));
        QCOMPARE(namesOf(w.tools), (QStringList{"btnCopyFiles", "btnSearch", "btnMoveFiles"}));

        // A command from the list dropped on the first half of the bar's first button.
        QApplication::processEvents();
        TZelvoBarControl *bar = w.standard->Control();
        // Read after the moves, since the first button is now btnViewFile. The geometry is in the
        // coordinates of the button's parent, and the events are sent with the same numbers.
        const QRect first = w.standard->LinkWidget(0)->geometry();
        QMimeData data;
        // The data is just the item's name under the program's own MIME type.
        data.setData(QLatin1String(kBarItemMimeType), "btnCopyFiles");
        // Two pixels inside the left edge lies in the first half, so the command goes before the
        // button: View, Refresh becomes Copy, View, Refresh.
        const QPoint point(first.left() + 2, first.center().y());
        QDragEnterEvent enter(point, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(point), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(namesOf(w.standard), (QStringList{"btnCopyFiles", "btnViewFile", "btnRefresh"}));

        d->form.close();
        QCOMPARE(d->closed, 1);
        QVERIFY(!w.manager->Customizing());
        d.reset();
        QApplication::processEvents();
        // Fetched anew because position 0 now belongs to the dropped command.
        QWidget *copy = w.standard->LinkWidget(0);
        QTest::mouseClick(copy, Qt::LeftButton, {}, copy->rect().center());
        // The list has not been cleared since the start, so a single entry also proves that
        // nothing ran during customising.
        QCOMPARE(clicked, QStringList{"btnCopyFiles"});
    }

    // A layout file that is not a layout: the design layout, and the file kept aside with its
    // bytes before a save replaces it.
    void damagedLayoutKeptAside()
    {
        // Control bytes, a byte that is invalid in UTF-8 and a section header without its closing
        // bracket. There is no zero byte, which would cut the array short when built from a
        // literal.
        const QByteArray garbage("\x01\x02 not a layout \xFF\n[Bar0\nLinks=");
        QFile ini(settingsFile(QStringLiteral("ZelvoTB.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(garbage);
        ini.close();
        TWindow w;
        QCOMPARE(namesOf(w.standard), TWindow::standardDesign());
        // The constructor of TWindow has read the file by now and must have reported it once.
        QCOMPARE(fProblems.size(), 1);
        const QString kept
            = DamagedFileName(settingsFile(QStringLiteral("ZelvoTB.ini")), QDate::currentDate());
        QFile copy(kept);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        // Compared byte for byte, so the copy must not pass through any text conversion.
        QCOMPARE(copy.readAll(), garbage);
        // The save puts a proper layout in place of the damaged one, so the next start reports
        // nothing and the count stays at 1.
        w.toolbar.WriteToFiler();
        TWindow again;
        QCOMPARE(fProblems.size(), 1);
    }

private:
    // Deletes the folder and its contents when the test object is destroyed.
    QTemporaryDir fSettings;
    QStringList fProblems;
};

QTEST_MAIN(TstBarCustomization)
#include "tst_barcustomization.moc"
