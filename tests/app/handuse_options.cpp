// The options dialog as a user meets it in the real window: opened by the Options command it is
// the active window with its six tabs; typing searches once per burst; a wheel over a drop-down
// leaves its value; Escape first closes an open check-list, then the dialog. A first start shows
// the wizard after the main window, and the next start asks nothing. Switches set by a click are
// in Settings.xml and in effect without a restart, and shown again after one. With
// ZELVO_SHOTS_DIR set, pictures of the Settings tab, the wizard and a search result are saved.
#include "tests/app/handuse.h"

#include "controls/tsmootswitch.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/sizetexts.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvosettings.h"
#include "mainwindow/tmysplitter.h"
#include "mainwindow/tzelvomaincommands.h"
#include "mainwindow/tzelvomainform.h"
#include "operations/tzelvooperationhandler.h"
#include "options/tcheckedcombobox.h"
#include "options/toptionchecklistpages.h"
#include "options/toptionsbooleanpages.h"
#include "options/toptionspagesmain.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvolistviewoptions.h"

#include "tools/toolbar/tzelvobarcustomizationform.h"
#include "tools/tzelvobarcontrol.h"

#include "tests/common/scratchvolume.h"
#include "tests/common/temptree.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace HandUse;

namespace {

// Runs a real main window and works its options dialog from inside, then judges what was seen once
// the dialog is gone. A test opens the window with open(), sets up TSteps, and only then runs the
// command or start that brings the dialog, because the checks after Execute() count on the dialog
// having come and gone within that call. The step finds the dialog here, acts on it, notes its
// findings in the test's locals and closes it. The tests share the settings folder and the
// ZelvoSettings() tree, so changed values are put back. The roundTrips() table feeds the clicks,
// the file checks and the restart checks alike.
TOptionsPagesMain *activeOptions()
{
    return static_cast<TOptionsPagesMain *>(ActiveDialog("OptionsPagesMain"));
}

// Screen coordinates, as Click() and the xdotool mousemove need them. The point holds only until
// the dialog scrolls or moves, so callers let the window settle before they ask for it.
QPoint centre(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

void shot(QWidget *window, const QString &name)
{
    // With the variable unset or empty no picture is grabbed, so an ordinary run writes no files
    // here.
    const QString folder = qEnvironmentVariable("ZELVO_SHOTS_DIR");
    if (!folder.isEmpty())
        window->grab().save(folder + u'/' + name);
}

// Finds a page by its object name, "Boolean" followed by the settings key, such as
// "BooleanShowStatusBar". The cast is unchecked and rests on that name alone. An unknown key gives
// null, and the callers use the result at once, so a key passed here must have its page.
TOptionsPagesBooleanItem *booleanPage(TOptionsPagesMain *dialog, const QString &key)
{
    for (TOptionsPagesCustomItem *page : dialog->Pages().Pages()) {
        if (page->objectName() == QStringLiteral("Boolean") + key)
            return static_cast<TOptionsPagesBooleanItem *>(page);
    }
    return nullptr;
}

// Gives the first page whose type is T or derives from it, or null. It looks through the dialog's
// whole page list and not just the pages shown, so a page on a tab not opened yet is found too.
// qobject_cast needs T to carry Q_OBJECT.
template<class T>
T *findPage(TOptionsPagesMain *dialog)
{
    for (TOptionsPagesCustomItem *page : dialog->Pages().Pages()) {
        if (auto *typed = qobject_cast<T *>(page))
            return typed;
    }
    return nullptr;
}

// Names in the order of the list's rows, which is what the NaturalSortOrder probe compares. Rows
// without a file are left out, so an index in the result need not be the row number.
QStringList listNames(TZelvoListView *list)
{
    QStringList names;
    for (int i = 0; i < list->ItemCount(); ++i) {
        auto *item = static_cast<TZelvoListItem *>(list->Item(i));
        if (item->File())
            names << item->File()->GetName();
    }
    return names;
}

// The settings file on disk, read afresh.
bool storedBool(const QString &key, bool def)
{
    // A tree of its own is loaded, so the answer comes from the file and not from the settings
    // held in memory. It looks at the top level only; keys kept in a child node have to be read
    // through that node. Callers pass the default as def and expect its opposite, so a key missing
    // from the file counts as a failure.
    TTreeFilerNode tree;
    tree.LoadFromXML(SettingsFolder() + QStringLiteral("/Settings.xml"));
    return tree.ReadBool(key, def);
}

// One key a user sets with a click on its page's switch, and what the running window shows of it.
struct TRoundTrip
{
    // Names the settings key, the page through booleanPage(), and the row in a failure message.
    const char *key;
    // The tab that must be opened before the page's switch can be clicked.
    const char *tab;
    // The value expected before the click. One click must turn it round, so the checks afterwards
    // look for !def.
    bool def;
    std::function<bool(TZelvoMainForm *, bool value)> probe; // null: the page and the file only
};

// Qt Test runs the private slots below in the order they stand, with initTestCase() once before
// them and cleanup() after each. The folder tree is shared by the tests, while each one opens a
// window of its own.
class TOptionsUseTests : public QObject
{
    Q_OBJECT

    TempTree fTree;
    // Empty until open() is called. A test that restarts the program closes the window itself, and
    // cleanup() then calls CloseForm() once more on what is left.
    std::unique_ptr<TZelvoMainForm> fForm;

    // The assignment makes the new window before it would destroy an old one, so a test must call
    // CloseForm() first if two windows are not to live side by side.
    void open(TStart start)
    {
        fForm = OpenForm(
            fTree.path(QStringLiteral("left")), fTree.path(QStringLiteral("right")), start);
    }

    // Built at the first call and kept until the program ends. The probes take the window as an
    // argument and capture nothing, so the same rows serve the window before the restart and the
    // one after it.
    static const std::vector<TRoundTrip> &roundTrips()
    {
        static const std::vector<TRoundTrip> rows = {
            {"ShowStatusBar",
             "Visual",
             true,
             [](TZelvoMainForm *form, bool value) {
                 // isVisible() is also false while the main window itself is not on screen, so the
                 // true case holds only once the window is shown.
                 return form->statusBar()->isVisible() == value;
             }},
            {"NaturalSortOrder",
             "Panel",
             false,
             [](TZelvoMainForm *form, bool value) {
                 const QStringList names = listNames(form->List(0));
                 const qsizetype a2 = names.indexOf(QStringLiteral("a2"));
                 const qsizetype a10 = names.indexOf(QStringLiteral("a10"));
                 // Compared as text, a10 comes before a2 because '1' sorts before '2'; compared as
                 // numbers, 2 comes before 10 and a2 is first. So a2 < a10 must equal the setting.
                 // Without the tests for >= 0 a list still empty would give -1 < -1, which is
                 // false, and pass for the setting turned off.
                 return a2 >= 0 && a10 >= 0 && (a2 < a10) == value;
             }},
            {"WindowsSelection",
             "Panel",
             false,
             [](TZelvoMainForm *, bool value) {
                 // The option in memory has the opposite sense: with the key false
                 // ZelvoSelection() must be true, and true != false holds.
                 return ZelvoListViewOptions().ZelvoSelection() != value;
             }},
            {"SplitDragIcons",
             "Panel",
             true,
             [](TZelvoMainForm *form, bool value) {
                 return form->Splitter()->DragVisible() == value;
             }},
            {"DeleteToRecycleBin",
             "Settings",
             true,
             [](TZelvoMainForm *, bool value) {
                 return GlobalOperationHandler()->DefaultDeleteToRecycleBin() == value;
             }},
            {"ConfirmationYesToAllDefault",
             "Settings",
             false,
             [](TZelvoMainForm *, bool value) {
                 return ConfirmationYesToAllDefault == value;
             }},
            // A copy reads the settings tree when it is made.
            {"UseFastCopy",
             "Settings",
             false,
             [](TZelvoMainForm *, bool value) {
                 return ZelvoSettings().ReadBool(QStringLiteral("UseFastCopy"), false) == value;
             }},
            {"GenerateWebCompatibleArchiveName",
             "Settings",
             false,
             [](TZelvoMainForm *, bool value) {
                 return GlobalOperationHandler()->GenerateWebCompatibleArchiveName() == value;
             }},
            // The synchronise command reads the settings tree when it runs.
            {"ActivePanelSource",
             "Settings",
             false,
             [](TZelvoMainForm *, bool value) {
                 // This key lies in the Synchronize node and not at the top level, so roundTrip()
                 // treats it apart when it reads the file and when it puts the default back.
                 TTreeFilerNode *node
                     = ZelvoSettings().GetNodeByName(QStringLiteral("Synchronize"));
                 return node->ReadBool(QStringLiteral("ActivePanelSource"), false) == value;
             }},
            {"LongTimeFormat",
             "Panel",
             false,
             [](TZelvoMainForm *, bool value) {
                 return LongTimeFormat() == value;
             }},
            {"DisplaySizeInBytes",
             "Panel",
             false,
             [](TZelvoMainForm *, bool value) {
                 // With the setting off the text ends in "kB", so true != false holds; with it on
                 // the ending must be gone, and false != true holds.
                 return FormatSizeKB(2560).endsWith(QStringLiteral("kB")) != value;
             }},
            {"StrictTimeCompare",
             "Panel",
             false,
             [](TZelvoMainForm *, bool value) {
                 return StrictTimeCompare() == value;
             }},
        };
        return rows;
    }

private Q_SLOTS:
    // The left folder holds the pair of names that the NaturalSortOrder probe looks for. The right
    // folder comes into being with its file.
    void initTestCase()
    {
        fTree.folder(QStringLiteral("left"));
        fTree.file(QStringLiteral("left/a10"), "x");
        fTree.file(QStringLiteral("left/a2"), "x");
        fTree.file(QStringLiteral("right/b.txt"), "b");
    }

    // Qt Test calls this also after a test that a failed check ended early, so the next test does
    // not start beside a window left open.
    void cleanup() { CloseForm(fForm); }

    // A real first start: the wizard comes after the main window is on screen; the next start
    // asks nothing.
    void firstStartWizard()
    {
        // Both files must be gone, or the start would find settings from an earlier run and would
        // not count as a first one.
        QFile::remove(SettingsFolder() + QStringLiteral("/Settings.xml"));
        QFile::remove(SettingsFolder() + QStringLiteral("/Zelvo.xml"));
        qunsetenv("ZELVO_NO_WIZARD");
        // The guard sets the variable again on every way out, a failed check included; otherwise
        // the windows opened by later tests could be met by the wizard. It stays unset for the
        // second start below as well, so the silence there is not owed to the variable.
        const auto restore = qScopeGuard([] { qputenv("ZELVO_NO_WIZARD", "1"); });
        bool wizard = false;
        bool formShown = false;
        QString tab;
        QStringList tabs;
        TSteps steps({{[] { return activeOptions() != nullptr; },
                       [&] {
                           TOptionsPagesMain *dialog = activeOptions();
                           wizard = dialog->WizardMode();
                           // The dialog's parent is the main window, so its being visible now
                           // shows that the wizard did not come before it.
                           formShown
                               = dialog->parentWidget() && dialog->parentWidget()->isVisible();
                           tab = dialog->ActiveTab();
                           tabs = dialog->ShownTabNames();
                           shot(dialog, QStringLiteral("options-wizard.png"));
                           // Not through the X server: the closed dialog leaves no window with
                           // the keyboard until the main window takes it back.
                           QTest::mouseClick(dialog->FinishButton(), Qt::LeftButton);
                       }}});
        // The step is set up before this call because the wizard may appear while the window is
        // still being opened. It may also come after open() has returned, hence the wait for
        // steps.Done.
        open(TStart::First);
        QVERIFY(fForm);
        QVERIFY(WaitFor([&] { return steps.Done == 1; }));
        QVERIFY(wizard);
        QVERIFY(formShown);
        QCOMPARE(tab, QStringLiteral("Introduction"));
        QCOMPARE(tabs,
                 QStringList({"Introduction", "Update", "Themes", "Visual", "Settings", "Panel"}));
        // Read with a default of 0, so a value that was never written fails the check.
        QCOMPARE(ZelvoSettings().ReadInteger(QStringLiteral("ThemeUpdate"), 0), 1);
        CloseForm(fForm);

        int asked = 0;
        // The condition takes any modal window, not just the options dialog, so another question
        // at the start would be counted too. It is closed so that a failing run goes on to the
        // check instead of standing still.
        TSteps none({{[] { return QApplication::activeModalWidget() != nullptr; },
                      [&] {
                          ++asked;
                          QApplication::activeModalWidget()->close();
                      }}});
        open(TStart::Restored);
        QVERIFY(fForm);
        // Gives a late dialog its chance to appear; a count taken straight after open() could be 0
        // too early.
        QVERIFY(Settle());
        QCOMPARE(asked, 0);
    }

    // The Options command: the dialog is active with its six tabs; typing searches; the wheel and
    // Escape keep to what is under them.
    void dialogByCommand()
    {
        open(TStart::First);
        QVERIFY(fForm);
        // Each of these locals starts with a value that its check below refuses, such as true for
        // settingsBuiltAtStart, -1 for the searches and "?" for the tab. If the step stops short
        // or never runs, the test cannot pass. The checks stand outside the step because a failing
        // QVERIFY there would leave just the lambda, with the dialog still open.
        bool active = false;
        QStringList tabs;
        QString firstTab;
        bool settingsBuiltAtStart = true;
        int searchesForBurst = -1;
        bool statusRowFound = false;
        QString afterClear;
        bool emptyResult = false;
        QString noMatchTab = QStringLiteral("?");
        QString qFromSwitch;
        bool qFocusInField = false;
        QString qFromEdit;
        bool wheelKeptValue = false;
        bool popupOpened = false;
        bool firstEscapeKeptDialog = false;
        bool listHasFocus = false;
        bool escapeClosed = false;
        TSteps steps(
            {{[] { return activeOptions() != nullptr; },
              [&] {
                  TOptionsPagesMain *dialog = activeOptions();
                  active = QApplication::activeWindow() == dialog;
                  tabs = dialog->ShownTabNames();
                  firstTab = dialog->ActiveTab();
                  // Pages build their controls late: this one belongs to the Settings tab, which
                  // has not been opened, so nothing of it may exist yet.
                  settingsBuiltAtStart
                      = findPage<TOptionPageConfirmations>(dialog)->ControlsCreated();
                  // The search: typed with a switch focused, in one burst.
                  TOptionsPagesBooleanItem *status
                      = booleanPage(dialog, QStringLiteral("ShowStatusBar"));
                  // The focus is put on a switch so that the letters have to find their own way
                  // into the search field.
                  status->EnableSwitch()->setFocus();
                  const int before = dialog->SearchCount();
                  Type(QStringLiteral("stat"), 30);
                  // Four letters come 30 ms apart. Waiting for the count to rise and for the timer
                  // to rest lets any further search of the burst be counted; one search for each
                  // letter would give 4 instead of 1. The result of the wait is not used, since
                  // the values read next decide.
                  WaitFor([&] {
                      return dialog->SearchCount() > before && !dialog->SearchTimer().isActive();
                  });
                  searchesForBurst = dialog->SearchCount() - before;
                  // While a search is shown no tab is active, so ActiveTab() is empty.
                  statusRowFound
                      = dialog->ShownPages().contains(status) && dialog->ActiveTab().isEmpty();
                  shot(dialog, QStringLiteral("options-search.png"));
                  dialog->SearchField()->clear();
                  // Clearing the field must lead back to the tab that was active before the
                  // search.
                  WaitFor([&] { return dialog->ActiveTab() == QStringLiteral("Visual"); });
                  afterClear = dialog->ActiveTab();
                  // No match: an empty column and no active tab.
                  dialog->SearchField()->setText(QStringLiteral("zzzz no such option"));
                  WaitFor([&] {
                      return dialog->ActiveTab().isEmpty() && !dialog->SearchTimer().isActive();
                  });
                  emptyResult = dialog->ShownPages().isEmpty();
                  noMatchTab = dialog->ActiveTab();
                  dialog->SearchField()->clear();
                  WaitFor([&] { return dialog->ActiveTab() == QStringLiteral("Visual"); });
                  // "q" with a switch focused lands once in the field; typed into an edit it
                  // stays there.
                  status->EnableSwitch()->setFocus();
                  Type(QStringLiteral("q"), 30);
                  qFromSwitch = dialog->SearchField()->text();
                  qFocusInField = dialog->SearchField()->hasFocus();
                  dialog->SearchField()->clear();
                  WaitFor([&] { return dialog->ActiveTab() == QStringLiteral("Visual"); });
                  // A passing guest in the page, there to have an edit that is not the search
                  // field. It is deleted before the test goes on, which also takes it out of the
                  // layout.
                  auto *edit = new QLineEdit(status->ControlPanel());
                  status->ControlLayout()->addWidget(edit);
                  edit->show();
                  edit->setFocus();
                  Type(QStringLiteral("q"), 30);
                  // Both fields in one string: "|q" means the search field stayed empty and the
                  // edit took the letter, while "q|" would mean the reverse.
                  qFromEdit = dialog->SearchField()->text() + u'|' + edit->text();
                  delete edit;
                  // The wheel over a closed drop-down scrolls, never changes its value.
                  dialog->TabButton(QStringLiteral("Settings"))
                      ->OnTabClick(dialog->TabButton(QStringLiteral("Settings")));
                  auto *confirmations = findPage<TOptionPageConfirmations>(dialog);
                  TCheckedComboBox *list = confirmations->CheckListBox();
                  dialog->ScrollIntoView(confirmations);
                  // The wheel goes to a point on the screen, so the scrolling must be over before
                  // the list's place is read.
                  Settle();
                  const int index = list->currentIndex();
                  const QString checked = list->CheckedText();
                  // Button 5 is one wheel step down in X11. A plain QComboBox would move to its
                  // next entry on such a step.
                  Xdo({QStringLiteral("mousemove"),
                       QString::number(centre(list).x()),
                       QString::number(centre(list).y()),
                       QStringLiteral("click"),
                       QStringLiteral("5"),
                       QStringLiteral("click"),
                       QStringLiteral("5")});
                  // Three places could betray a change: the current row, the text of the checked
                  // entries, and the stored Copy confirmation, which must still read as false.
                  wheelKeptValue = list->currentIndex() == index && list->CheckedText() == checked
                                   && !ZelvoSettings()
                                           .GetNodeByName(QStringLiteral("Operations"))
                                           ->GetNodeByName(QStringLiteral("Confirmations"))
                                           ->ReadBool(QStringLiteral("Copy"), false);
                  // Escape in the open check-list closes only the list.
                  dialog->ScrollIntoView(confirmations);
                  // The list has the focus before it opens, so the later check can tell whether
                  // closing it gave the focus back.
                  list->setFocus();
                  list->showPopup();
                  WaitFor([&] { return list->view()->isVisible(); });
                  popupOpened = list->view()->isVisible();
                  Keys({QStringLiteral("Escape")});
                  WaitFor([&] { return !list->view()->isVisible(); });
                  firstEscapeKeptDialog = dialog->isVisible();
                  listHasFocus = list->hasFocus();
                  // The last key closes the dialog: sent without waiting for a marker that no
                  // window could take before the main window is active again.
                  QWidget *focus = QApplication::focusWidget();
                  // With no focused widget the key goes to the dialog itself.
                  QTest::keyClick(focus ? focus : dialog, Qt::Key_Escape);
              }}});
        QVERIFY(fForm->Commands()->Execute(QStringLiteral("btnOptions")));
        // Read without a wait, since Execute() returns after the dialog has closed. The count
        // shows that the step ran to its end.
        escapeClosed = steps.Done == 1 && !activeOptions();
        QVERIFY(active);
        // Unlike the wizard's tabs, these lack Introduction and end with Tools.
        QCOMPARE(tabs, QStringList({"Update", "Themes", "Visual", "Settings", "Panel", "Tools"}));
        // The dialog opens on Visual although Update is the first tab in the row.
        QCOMPARE(firstTab, QStringLiteral("Visual"));
        QVERIFY(!settingsBuiltAtStart);
        QCOMPARE(searchesForBurst, 1);
        QVERIFY(statusRowFound);
        QCOMPARE(afterClear, QStringLiteral("Visual"));
        QVERIFY(emptyResult);
        QCOMPARE(noMatchTab, QString());
        QCOMPARE(qFromSwitch, QStringLiteral("q"));
        QVERIFY(qFocusInField);
        QCOMPARE(qFromEdit, QStringLiteral("|q"));
        QVERIFY(wheelKeptValue);
        QVERIFY(popupOpened);
        QVERIFY(firstEscapeKeptDialog);
        QVERIFY(listHasFocus);
        QVERIFY(escapeClosed);
    }

    // The toolbar editor page's button closes the dialog and opens the bars' customisation.
    void toolbarEditorPage()
    {
        open(TStart::First);
        QVERIFY(fForm);
        bool enabled = false;
        TSteps steps({{[] { return activeOptions() != nullptr; },
                       [&] {
                           TOptionsPagesMain *dialog = activeOptions();
                           auto *page = findPage<TOptionsPagesEditToolbarItem>(dialog);
                           // No tab is clicked before this, so the page must be among those shown
                           // when the dialog opens, with its controls built.
                           enabled = page->ControlsCreated() && page->OptionsButton()->isEnabled()
                                     && dialog->ShownPages().contains(page);
                           QTest::mouseClick(page->OptionsButton(), Qt::LeftButton);
                       }}});
        QVERIFY(fForm->Commands()->Execute(QStringLiteral("btnOptions")));
        QVERIFY(enabled);
        QVERIFY(!activeOptions());
        TZelvoBarCustomizationForm *customisation = nullptr;
        // The customisation window may come some time after the dialog has closed, so it is polled
        // for. The same poll after close() accepts either no window or a hidden one.
        QVERIFY(WaitFor([&customisation] {
            customisation = TZelvoBarCustomizationForm::OpenForm();
            return customisation && customisation->isVisible();
        }));
        customisation->close();
        QVERIFY(WaitFor([] {
            return !TZelvoBarCustomizationForm::OpenForm()
                   || !TZelvoBarCustomizationForm::OpenForm()->isVisible();
        }));
    }

    // The settings folder on a full volume: the apply writes nothing over Settings.xml, never says
    // the settings were saved, and the window's message names the file.
    void fullDiskApply()
    {
        open(TStart::First);
        QVERIFY(fForm);
        // The window is run and closed first, so the files listed below are in the state that a
        // finished run leaves.
        CloseForm(fForm);
        const QString folder = SettingsFolder();
        // Mounting over the settings folder hides what lies in it, so the files are copied out
        // here and copied into the volume afterwards.
        QTemporaryDir backup;
        const QStringList files = QDir(folder).entryList(QDir::Files);
        for (const QString &file : files)
            QVERIFY(QFile::copy(folder + u'/' + file, backup.filePath(file)));
        ScratchVolume volume;
        QString why;
        // Where no volume can be mounted the test is skipped with the reason and not failed.
        if (!volume.mount(folder, why, "size=2m,mode=0755"))
            QSKIP(qPrintable(why));
        // Runs on every way out and uncovers the original files again. The file objects are
        // declared after it and so are destroyed, and closed, before the volume is unmounted.
        const auto unmount = qScopeGuard([&volume] { volume.unmount(); });
        for (const QString &file : files)
            QVERIFY(QFile::copy(backup.filePath(file), folder + u'/' + file));
        QFile filler(folder + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // Fills the volume until a write falls short or a flush fails. The flush is needed because
        // QFile buffers: a write can succeed in memory while the volume is already full. 2 MiB
        // hold at most 512 blocks of 4096 bytes, fewer with the settings files beside them.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        QFile settingsFile(folder + QStringLiteral("/Settings.xml"));
        QVERIFY(settingsFile.open(QIODevice::ReadOnly));
        const QByteArray before = settingsFile.readAll();
        settingsFile.close();
        // The log lies outside the full volume, or the message about the failed save could not be
        // recorded either. The variable is set before the window opens.
        QTemporaryDir logFolder;
        const QString log = logFolder.filePath(QStringLiteral("messages.log"));
        qputenv("ZELVO_TEST_MESSAGE_LOG", QFile::encodeName(log));
        const auto noLog = qScopeGuard([] { qunsetenv("ZELVO_TEST_MESSAGE_LOG"); });

        open(TStart::Restored);
        QVERIFY(fForm);
        QStringList labels;
        int applies = 0;
        // Starts as true, so an apply that never reports back fails the check.
        bool answer = true;
        TSteps steps({{[] { return activeOptions() != nullptr; },
                       [&] {
                           TOptionsPagesMain *dialog = activeOptions();
                           // The label is read whenever this timer fires and once more at the end,
                           // so a "Settings saved..." that shows only for a while is caught as
                           // well. Passing the dialog as context ends the connection with it.
                           connect(&dialog->SavedTimer(),
                                   &QTimer::timeout,
                                   dialog,
                                   [&labels, dialog] { labels << dialog->SavingLabel()->text(); });
                           connect(dialog, &TOptionsPagesMain::Applied, dialog, [&](bool ok) {
                               ++applies;
                               answer = ok;
                           });
                           TOptionsPagesBooleanItem *page
                               = booleanPage(dialog, QStringLiteral("ShowStatusBar"));
                           dialog->ScrollIntoView(page);
                           // The window manager's placing of the dialog is handled first, or
                           // the click goes where the switch was.
                           Settle();
                           Click(centre(page->EnableSwitch()));
                           WaitFor([&] { return applies > 0; });
                           // The timer must have run out before the last reading, or a text set by
                           // it would come too late to be seen.
                           WaitFor([&] { return !dialog->SavedTimer().isActive(); });
                           labels << dialog->SavingLabel()->text();
                           QTest::keyClick(dialog, Qt::Key_Escape);
                       }}});
        QVERIFY(fForm->Commands()->Execute(QStringLiteral("btnOptions")));
        // One click makes one apply: the failed one may not be repeated when the dialog closes.
        QCOMPARE(applies, 1);
        QVERIFY(!answer);
        QVERIFY2(!labels.contains(QStringLiteral("Settings saved...")),
                 qPrintable(labels.join(u'|')));
        // Opened anew by its name, so a file put in the place of the old one would be compared
        // too, byte for byte.
        QVERIFY(settingsFile.open(QIODevice::ReadOnly));
        QCOMPARE(settingsFile.readAll(), before);
        settingsFile.close();
        QFile messages(log);
        QVERIFY(messages.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(messages.readAll()).contains(QStringLiteral("Settings.xml")));
        // Closed here and not left to cleanup(), which runs after the guard has unmounted the
        // volume.
        CloseForm(fForm);
        // The settings tree outlives the window, so the value that the click turned is put back to
        // its default for the next test.
        ZelvoSettings().WriteBool(QStringLiteral("ShowStatusBar"), true);
    }

    // Each switch clicked in the dialog: on disk after the apply, in effect without a restart, and
    // shown on its page after one.
    void roundTrip()
    {
        open(TStart::First);
        QVERIFY(fForm);
        // Each probe must first hold for the default; one that already showed the other value
        // would prove nothing after the click. The wait allows for lists that are still being
        // filled.
        for (const TRoundTrip &row : roundTrips()) {
            if (row.probe)
                QVERIFY2(WaitFor([&] { return row.probe(fForm.get(), row.def); }), row.key);
        }
        bool done = false;
        TSteps steps({{[] { return activeOptions() != nullptr; },
                       [&] {
                           TOptionsPagesMain *dialog = activeOptions();
                           for (const TRoundTrip &row : roundTrips()) {
                               // The handler is called directly with the button as its argument;
                               // only the switch itself gets a real click.
                               dialog->TabButton(QLatin1String(row.tab))
                                   ->OnTabClick(dialog->TabButton(QLatin1String(row.tab)));
                               TOptionsPagesBooleanItem *page
                                   = booleanPage(dialog, QLatin1String(row.key));
                               dialog->ScrollIntoView(page);
                               // The switch must have come to rest before its centre is read, or
                               // the click lands where it was.
                               Settle();
                               if (row.tab == QLatin1String("Settings") && !done)
                                   shot(dialog, QStringLiteral("options-settings.png"));
                               Click(centre(page->EnableSwitch()));
                               // If the click missed, this wait runs out and the loop goes on; the
                               // checks after the dialog then name the key.
                               WaitFor([&] { return page->SettingEnabled() != row.def; });
                           }
                           done = true;
                           QTest::keyClick(dialog, Qt::Key_Escape);
                       }}});
        QVERIFY(fForm->Commands()->Execute(QStringLiteral("btnOptions")));
        QVERIFY(done);
        for (const TRoundTrip &row : roundTrips()) {
            const QString key = QLatin1String(row.key);
            const bool wanted = !row.def;
            // Two keys lie in child nodes, WindowsSelection in Panels and ActivePanelSource in
            // Synchronize, where storedBool() does not look. For ShowStatusBar, with a default of
            // true, the file must now say false.
            if (key == u"WindowsSelection") {
                TTreeFilerNode tree;
                tree.LoadFromXML(SettingsFolder() + QStringLiteral("/Settings.xml"));
                QCOMPARE(tree.GetNodeByName(QStringLiteral("Panels"))->ReadBool(key, row.def),
                         wanted);
            } else if (key == u"ActivePanelSource") {
                TTreeFilerNode tree;
                tree.LoadFromXML(SettingsFolder() + QStringLiteral("/Settings.xml"));
                QCOMPARE(tree.GetNodeByName(QStringLiteral("Synchronize"))->ReadBool(key, row.def),
                         wanted);
            } else {
                QVERIFY2(storedBool(key, row.def) == wanted, row.key);
            }
            // Asked of the same window that was open during the clicks, which shows that no
            // restart was needed.
            if (row.probe)
                QVERIFY2(WaitFor([&] { return row.probe(fForm.get(), wanted); }), row.key);
        }
        CloseForm(fForm);
        // After a restart from the same folder every page shows its value and every probe holds.
        open(TStart::Restored);
        QVERIFY(fForm);
        for (const TRoundTrip &row : roundTrips()) {
            if (row.probe)
                QVERIFY2(WaitFor([&] { return row.probe(fForm.get(), !row.def); }), row.key);
        }
        QStringList wrong;
        TSteps check({{[] { return activeOptions() != nullptr; },
                       [&] {
                           TOptionsPagesMain *dialog = activeOptions();
                           dialog->SearchField()->setText(QStringLiteral("."));
                           // No tab is clicked in this pass: with no tab active, the pages of
                           // Visual, Panel and Settings are read in one go.
                           dialog->SetActiveTab(QString());
                           for (const TRoundTrip &row : roundTrips()) {
                               // Keys that came back with their default are gathered, so one run
                               // names all of them and not just the first.
                               if (booleanPage(dialog, QLatin1String(row.key))->SettingEnabled()
                                   == row.def)
                                   wrong << QLatin1String(row.key);
                           }
                           QTest::keyClick(dialog, Qt::Key_Escape);
                       }}});
        QVERIFY(fForm->Commands()->Execute(QStringLiteral("btnOptions")));
        // Comes before the look at the list, because the list would also be empty if the step had
        // never run.
        QCOMPARE(check.Done, 1);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u' ')));
        // The defaults again for the groups after this one.
        for (const TRoundTrip &row : roundTrips()) {
            const QString key = QLatin1String(row.key);
            // Starts at the top of the settings in memory and steps down for the two keys kept in
            // child nodes, so each default is written where the key is read.
            TTreeFilerNode *node = &ZelvoSettings();
            if (key == u"WindowsSelection")
                node = node->GetNodeByName(QStringLiteral("Panels"));
            else if (key == u"ActivePanelSource")
                node = node->GetNodeByName(QStringLiteral("Synchronize"));
            node->WriteBool(key, row.def);
        }
    }
};

} // namespace

// The test class is hidden in the unnamed namespace, so the runner gets it as a plain QObject and
// owns it.
std::unique_ptr<QObject> NewOptionsUseTests()
{
    return std::make_unique<TOptionsUseTests>();
}

#include "handuse_options.moc"
