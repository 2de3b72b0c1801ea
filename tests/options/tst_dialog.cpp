// The options dialog with the program's own pages, offscreen: the wizard's steps, applying (with
// spies on the apply event, never the clock), the theme offer, loading theme and layout trees,
// the check-list pages and the welcome page.
#include "controls/tsmootswitch.h"
#include "foundation/languages.h"
#include "foundation/toperationtypesmodule.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvosettings.h"
#include "foundation/ui/tinternetlink.h"
#include "operations/zelvooperationhooks.h"
#include "options/optionsmodule.h"
#include "options/tcheckedcombobox.h"
#include "options/toptionchecklistpages.h"
#include "options/toptionintroductionpage.h"
#include "options/toptionpagesselectlanguage.h"
#include "options/toptionsbooleanpages.h"
#include "options/toptionspagesmain.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The twelve on/off keys: node, key, default, taken from a theme, taken from a layout.
struct TBooleanRow
{
    // An empty string stands for the root of the tree, any other value names a child node of it.
    // It is never null, because rowNode reads its first character.
    const char *node;
    const char *key;
    // The value the tests pass as fallback when reading the key. transfer writes its opposite, so
    // a key that was taken over differs from one left alone.
    bool def;
    bool theme;
    bool layout;
};
const TBooleanRow kBooleanRows[] = {
    {"Panels", "WindowsSelection", false, false, false},
    {"", "SplitDragIcons", true, true, true},
    {"", "ShowStatusBar", true, true, false},
    {"", "DeleteToRecycleBin", true, false, false},
    {"", "ConfirmationYesToAllDefault", false, false, false},
    {"", "UseFastCopy", false, false, false},
    {"", "GenerateWebCompatibleArchiveName", false, false, false},
    {"Synchronize", "ActivePanelSource", false, false, false},
    {"", "LongTimeFormat", false, false, false},
    {"", "DisplaySizeInBytes", false, false, false},
    {"", "StrictTimeCompare", false, false, false},
    {"", "NaturalSortOrder", false, false, false},
};

// Returns the node that holds the row's key, in either a test tree or the live settings. Callers
// use the result unchecked, even on a fresh tree, so GetNodeByName has to return a node there too.
// "Panels" gives that child, "" gives the tree itself.
TTreeFilerNode *rowNode(TTreeFilerNode &tree, const TBooleanRow &row)
{
    return *row.node ? tree.GetNodeByName(QLatin1String(row.node)) : &tree;
}

// Returns the first page of type T in the dialog's page order, or nullptr. The name matters only
// for types with several instances, such as the boolean pages; left empty, it matches any object
// name. The pointer is borrowed and must not outlive the dialog.
template<class T>
T *findPage(TOptionsPagesMain &dialog, const QString &name = {})
{
    for (TOptionsPagesCustomItem *page : dialog.Pages().Pages()) {
        if (auto *typed = qobject_cast<T *>(page))
            if (name.isEmpty() || page->objectName() == name)
                return typed;
    }
    return nullptr;
}

// Relies on boolean pages having the object name "Boolean" plus their key, so "UseFastCopy" looks
// for "BooleanUseFastCopy". Renaming those objects makes this return nullptr.
TOptionsPagesBooleanItem *booleanPage(TOptionsPagesMain &dialog, const char *key)
{
    return findPage<TOptionsPagesBooleanItem>(dialog,
                                              QStringLiteral("Boolean") + QLatin1String(key));
}

// Answers each question with answer and keeps the texts asked.
struct TAnswerer
{
    // Read when a question comes up, not when the hook is installed, so it may be set before or
    // after install().
    int answer = mrYes;
    QStringList asked;
    void install()
    {
        // The hook keeps a plain pointer to this object. It must be replaced before the object
        // goes out of scope, or the next question would write into dead memory.
        SetMessageDlgHook([this](const QString &msg, TMsgDlgType, TMsgDlgButtons, int) {
            asked << msg;
            return answer;
        });
    }
};

} // namespace

// Each private slot below is one test. The test library calls initTestCase once, init before every
// test and every data row, and cleanupTestCase at the end. A failed check returns from its
// function at once, so shared state is best restored before the checks.
class tst_Dialog : public QObject
{
    Q_OBJECT

    QTemporaryDir fSettings;
    QString fThemeFolder;
    // Counts calls of the apply callback that newDialog installs. Unlike the Applied signal it
    // also shows applies that happen while no spy is attached.
    int fApplied = 0;
    // What the callback reports back: true for everything written, false for a failed write. It is
    // read at the moment of the apply, so a test can change it after creating its dialog.
    bool fApplyAnswer = true;

    void resetSettings()
    {
        // The settings tree is shared by the whole process. Without emptying it, a value stored by
        // one test would reach the next, and checks that expect defaults would depend on the test
        // order.
        ZelvoSettings().RemoveChilds();
        fApplied = 0;
        fApplyAnswer = true;
    }

    // Creates a dialog with the counting callback in place, since Execute() throws without one.
    // Settings that the pages should pick up on creation, as in operationMenuPage, must be written
    // before this call.
    std::unique_ptr<TOptionsPagesMain> newDialog(bool wizard = false)
    {
        auto dialog = std::make_unique<TOptionsPagesMain>(nullptr);
        dialog->SetOnApply([this] {
            ++fApplied;
            return fApplyAnswer;
        });
        dialog->SetWizardMode(wizard);
        return dialog;
    }

    // Closes the dialog from its own event loop once it runs.
    static void closeWhenShown(TOptionsPagesMain *dialog, std::function<void()> before = {})
    {
        // A zero timer fires on the next pass of an event loop, so this must be called before the
        // blocking Execute(), with no processEvents() in between. With the dialog as context, the
        // call is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, dialog, [dialog, before] {
            if (before)
                before();
            // Sent straight after before() in the same callback, so no timer can fire between the
            // change a test makes and the close.
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Must come before the first use of the settings here, so that the tests work in the
        // temporary folder and not in the user's own settings.
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fSettings.path()));
        // Several tests compare English texts such as "Saving settings" or search for "welcome",
        // so the language is fixed and not left to the system.
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        // Has to run before the first newDialog(), because the tests expect each dialog to come
        // with the registered pages.
        RegisterOptionsPages();
        fThemeFolder = QCoreApplication::applicationDirPath() + QStringLiteral("/Theme");
        // themeUpdate saves theme files, and saving does not have to create missing folders.
        // mkpath also succeeds when the folder is already there.
        QDir().mkpath(fThemeFolder);
    }

    void cleanupTestCase()
    {
        // Clears a hook that could remain if a test ended early.
        SetMessageDlgHook({});
        // Deletes the folder next to the test program with everything in it, so nothing worth
        // keeping belongs there.
        QDir(fThemeFolder).removeRecursively();
        // Counterpart of RegisterOptionsPages. It comes last because each test's dialog is a local
        // that is gone by now.
        FreeGlobalOptionsPages();
    }

    void init() { resetSettings(); }

    // Back and Next step through the wizard's tabs, clamped at both ends, each disabled there.
    void wizardSteps()
    {
        const auto dialog = newDialog(true);
        const QStringList expected
            = {"Introduction", "Update", "Themes", "Visual", "Settings", "Panel"};
        // Compares names and order. The loop below depends on it, as it expects the i-th click on
        // Next to reach expected[i].
        QCOMPARE(dialog->ShownTabNames(), expected);
        QCOMPARE(dialog->ActiveTab(), QStringLiteral("Introduction"));
        QVERIFY(!dialog->BackButton()->isEnabled());
        dialog->BackButton()->click(); // disabled: nothing
        QCOMPARE(dialog->ActiveTab(), QStringLiteral("Introduction"));
        // Calls the step directly, because a disabled button swallows the click and would hide a
        // missing clamp in WizardStep itself.
        dialog->WizardStep(-1);
        QCOMPARE(dialog->ActiveTab(), QStringLiteral("Introduction"));
        QVERIFY(!dialog->BackButton()->isEnabled());
        for (int i = 1; i < expected.size(); ++i) {
            dialog->NextButton()->click();
            QCOMPARE(dialog->ActiveTab(), expected[i]);
            QVERIFY(dialog->BackButton()->isEnabled());
            // With six tabs the last index is 5: Next stays enabled for i = 1 to 4 and is disabled
            // at i = 5, on "Panel".
            QCOMPARE(dialog->NextButton()->isEnabled(), i < expected.size() - 1);
        }
        dialog->WizardStep(1);
        QCOMPARE(dialog->ActiveTab(), QStringLiteral("Panel"));
        QVERIFY(!dialog->NextButton()->isEnabled());
        dialog->BackButton()->click();
        QCOMPARE(dialog->ActiveTab(), QStringLiteral("Settings"));
        // Tab clicks do nothing in the wizard; the Tools tab and normal-only pages never show.
        Q_EMIT dialog->TabButton(QStringLiteral("Visual"))
            ->OnTabClick(dialog->TabButton(QStringLiteral("Visual")));
        // The step back above left "Settings" active, so a click that did work would show here as
        // "Visual".
        QCOMPARE(dialog->ActiveTab(), QStringLiteral("Settings"));
        QVERIFY(dialog->TabButton(QStringLiteral("Tools"))->isHidden());
        QStringList shown;
        for (TOptionsPagesCustomItem *page : dialog->ShownPages())
            shown << page->objectName();
        // The list comparison covers order as well as membership, so adding a wizard page to this
        // tab or reordering the pages means updating it.
        QCOMPARE(shown,
                 QStringList({"StartupPage",
                              "PanelSearchPage",
                              "QuickLocatePage",
                              "SyncPage",
                              "BooleanDeleteToRecycleBin"}));
        // Unlike a tab click, SetActiveTab moves to any tab in wizard mode, which saves stepping
        // back with the button.
        dialog->SetActiveTab(QStringLiteral("Visual"));
        shown.clear();
        for (TOptionsPagesCustomItem *page : dialog->ShownPages())
            shown << page->objectName();
        QCOMPARE(shown,
                 QStringList({"ColorPage",
                              "BooleanShowStatusBar",
                              "TabStylePage",
                              "GradientThemePage",
                              "GradientIconPackPage"}));
    }

    // Changes within the apply timer's second are applied together, once.
    void threeChangesOneApply()
    {
        const auto dialog = newDialog();
        QSignalSpy applied(dialog.get(), &TOptionsPagesMain::Applied);
        TOptionsPagesBooleanItem *page = booleanPage(*dialog, "ShowStatusBar");
        // No tab was chosen, so this also checks that the pages of the tab a normal dialog starts
        // on are built right away.
        QVERIFY(page && page->ControlsCreated());
        // Ends on false, the opposite of the key's default, so the stored result can be told from
        // a missing key.
        for (bool value : {false, true, false}) {
            page->SetSettingEnabled(value);
            page->ButtonClicked(0);
        }
        // The page stores its value at once and only the apply is delayed. The fallback is true,
        // so reading false proves that the key was written.
        QVERIFY(!ZelvoSettings().ReadBool(QStringLiteral("ShowStatusBar"), true));
        // Runs the event loop until the signal arrives. The 30 seconds are only an upper limit for
        // slow machines, not a wait.
        QVERIFY(applied.wait(30000));
        QCOMPARE(fApplied, 1);
        QCOMPARE(applied.first().first().toBool(), true);
        // Checked before the event loop runs again, because the text is replaced a little later.
        QCOMPARE(dialog->SavingLabel()->text(), QStringLiteral("Saving settings"));
        // The saved message follows an apply that wrote every file.
        QTRY_COMPARE_WITH_TIMEOUT(
            dialog->SavingLabel()->text(), QStringLiteral("Settings saved..."), 30000);
        QVERIFY(!dialog->ApplyTimer().isActive());
        // The count is checked again because the wait for the saved message kept the event loop
        // running, where a second apply could have come through.
        QCOMPARE(fApplied, 1);
    }

    // A change applied on close is applied once, after the dialog closed.
    void changedOnCloseAppliesAtClose()
    {
        const auto dialog = newDialog();
        // Activating the tab builds its pages' controls, which the change below works with.
        dialog->SetActiveTab(QStringLiteral("Settings"));
        TOptionsPagesBooleanItem *page = booleanPage(*dialog, "UseFastCopy");
        QVERIFY(page);
        page->SetSettingEnabled(true);
        page->ButtonClicked(0);
        QVERIFY(ZelvoSettings().ReadBool(QStringLiteral("UseFastCopy"), false));
        QVERIFY(dialog->ApplyOnClose());
        QCoreApplication::processEvents();
        // The change is stored and marked for the close, but even after pending events are handled
        // nothing has been applied.
        QCOMPARE(fApplied, 0);
        // -1 means the callback never ran. Starting from 0 would let the check below pass without
        // the dialog ever having been open.
        int appliedWhileOpen = -1;
        closeWhenShown(dialog.get(), [&] { appliedWhileOpen = fApplied; });
        QVERIFY(dialog->Execute());
        QCOMPARE(appliedWhileOpen, 0);
        // Checked right after Execute() returns, so the apply belongs to the call itself. The
        // events processed next would reveal a second, queued one.
        QCOMPARE(fApplied, 1);
        QCoreApplication::processEvents();
        QCOMPARE(fApplied, 1);
    }

    // A change whose second has not passed when Escape closes the dialog is applied at the close,
    // exactly once.
    void changedThenEscapeAppliesOnce()
    {
        const auto dialog = newDialog();
        TOptionsPagesBooleanItem *page = booleanPage(*dialog, "ShowStatusBar");
        // The change is made inside the running dialog, so its apply timer has only just started
        // when Escape arrives.
        closeWhenShown(dialog.get(), [&] {
            page->SetSettingEnabled(false);
            page->ButtonClicked(0);
        });
        dialog->Execute();
        QCOMPARE(fApplied, 1);
        QVERIFY(!dialog->ApplyTimer().isActive());
        // Attached after the close on purpose: the apply made there is already counted in
        // fApplied, and this spy sees only late extra ones.
        QSignalSpy applied(dialog.get(), &TOptionsPagesMain::Applied);
        QCoreApplication::processEvents();
        QCOMPARE(applied.count(), 0);
    }

    // An apply whose files were not all written never claims the settings saved.
    void failedApplyNeverSaysSaved()
    {
        fApplyAnswer = false;
        const auto dialog = newDialog();
        QSignalSpy applied(dialog.get(), &TOptionsPagesMain::Applied);
        QStringList texts;
        // Records the label's text at each timeout of the saved timer, so the saved message would
        // be noticed even if it were replaced again quickly.
        connect(&dialog->SavedTimer(), &QTimer::timeout, dialog.get(), [&] {
            texts << dialog->SavingLabel()->text();
        });
        TOptionsPagesBooleanItem *page = booleanPage(*dialog, "ShowStatusBar");
        page->SetSettingEnabled(false);
        page->ButtonClicked(0);
        QVERIFY(applied.wait(30000));
        QCOMPARE(applied.first().first().toBool(), false);
        QVERIFY(dialog->SavingLabel()->isHidden());
        // The saved timer is not running after a failed apply, so no timeout is pending that could
        // still bring up the message.
        QVERIFY(!dialog->SavedTimer().isActive());
        QVERIFY(!texts.contains(QStringLiteral("Settings saved...")));
    }

    void executeWithoutApplyThrows()
    {
        // Built directly, because newDialog always sets the apply callback that has to be absent
        // here.
        TOptionsPagesMain dialog(nullptr);
        QVERIFY_THROWS_EXCEPTION(std::logic_error, dialog.Execute());
        QVERIFY(!dialog.isVisible());
    }

    // A theme file turning all twelve keys away from their defaults: a theme load takes rows 2
    // and 3 only, a layout tree row 2 only.
    void transfer_data()
    {
        QTest::addColumn<int>("option");
        // The enum value travels as an int, a type the test library can store in a column without
        // registration, and is cast back in transfer().
        QTest::newRow("theme") << int(soTheme);
        QTest::newRow("layout") << int(soLayout);
    }
    void transfer()
    {
        QFETCH(int, option);
        const auto store = TOptionsPagesStoreOption(option);
        TTreeFilerNode tree;
        // Example: ShowStatusBar defaults to true and is written as false. A theme load must then
        // give false, while a layout load must leave it at true.
        for (const TBooleanRow &row : kBooleanRows)
            rowNode(tree, row)->WriteBool(QLatin1String(row.key), !row.def);
        const QString file = fSettings.filePath(QStringLiteral("transfer.xml"));
        QVERIFY(tree.SaveToXML(file));
        const auto dialog = newDialog();
        // The two branches cover both entry points: a theme is read from the saved file, a layout
        // is handed over as a tree in memory.
        if (store == soTheme) {
            QVERIFY(dialog->LoadConfiguration(file, store));
        } else {
            dialog->LoadConfigurationNode(tree, store);
        }
        // Loading only schedules the apply, in contrast to ExecuteThemeUpdate, which applies
        // before it returns.
        QVERIFY(dialog->ApplyTimer().isActive());
        for (const TBooleanRow &row : kBooleanRows) {
            const bool taken = store == soTheme ? row.theme : row.layout;
            // Using the row's default as fallback makes an untouched key read as its default,
            // whether or not the load wrote it.
            QCOMPARE(rowNode(ZelvoSettings(), row)->ReadBool(QLatin1String(row.key), row.def),
                     taken ? !row.def : row.def);
            // The page must follow the stored value, or the dialog would show the old state after
            // a load.
            QCOMPARE(booleanPage(*dialog, row.key)->SettingEnabled(), taken ? !row.def : row.def);
        }
        // Neither check-list page takes anything from either.
        auto *menu = findPage<TOptionPagesOperationMenu>(*dialog);
        QVERIFY(menu->SettingEnabled());
    }

    void damagedConfigurationChangesNothing()
    {
        const QString file = fSettings.filePath(QStringLiteral("damaged.xml"));
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("<?xml version=\"1.0\"?><Settings><ShowStatusBar");
        // Closing flushes the bytes to disk before the dialog reads the file.
        damaged.close();
        // A value other than the default, so that a failed load which reset the key would be
        // noticed.
        ZelvoSettings().WriteBool(QStringLiteral("ShowStatusBar"), false);
        const auto dialog = newDialog();
        QVERIFY(!dialog->LoadConfiguration(file, soTheme));
        QVERIFY(!dialog->ApplyTimer().isActive());
        QVERIFY(!ZelvoSettings().ReadBool(QStringLiteral("ShowStatusBar"), true));
        // A missing file is an empty tree: the theme's rows take their defaults.
        QVERIFY(dialog->LoadConfiguration(fSettings.filePath(QStringLiteral("none.xml")), soTheme));
        // The fallback is false here, so true can only come from a default that was really written
        // over the earlier false.
        QVERIFY(ZelvoSettings().ReadBool(QStringLiteral("ShowStatusBar"), false));
    }

    // The offer of the system's theme: asked with the current theme's name ("Unknown" for none);
    // Yes loads it and applies before the call returns; the other cases ask nothing or change
    // nothing.
    void themeUpdate_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("content"); // "" no file, "damaged", else "good"
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<bool>("changes");
        QTest::newRow("no theme yet, yes") << ""
                                           << "good" << int(mrYes) << true << true;
        QTest::newRow("older theme, yes") << "Windows 7"
                                          << "good" << int(mrYes) << true << true;
        QTest::newRow("no") << ""
                            << "good" << int(mrNo) << true << false;
        QTest::newRow("same theme") << "<same>"
                                    << "good" << int(mrYes) << false << false;
        QTest::newRow("missing file") << ""
                                      << "" << int(mrYes) << false << false;
        QTest::newRow("damaged file") << ""
                                      << "damaged" << int(mrYes) << true << false;
    }
    void themeUpdate()
    {
        QFETCH(QString, current);
        QFETCH(QString, content);
        QFETCH(int, answer);
        QFETCH(bool, asks);
        QFETCH(bool, changes);
        const QString file = GetThemeFileName();
        const QString name = QFileInfo(file).completeBaseName();
        // Every row starts without a file, which is all the "missing file" row needs.
        QFile::remove(file);
        if (content == u"good") {
            TTreeFilerNode theme;
            theme.WriteBool(QStringLiteral("ShowStatusBar"), false);
            // A key that themes do not carry, included to show that it is ignored on load.
            theme.WriteBool(QStringLiteral("UseFastCopy"), true);
            QVERIFY(theme.SaveToXML(file));
        } else if (content == u"damaged") {
            QFile damaged(file);
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            damaged.write("<Settings><ShowStatusBar");
        }
        // The theme's name is known only at run time, so the data table uses a marker that is
        // replaced here.
        if (current == u"<same>")
            current = name;
        // With an empty name no Theme key is written at all, which is the case where the question
        // says "Unknown".
        if (!current.isEmpty())
            ZelvoSettings().WriteString(QStringLiteral("Theme"), current);
        TAnswerer answerer;
        answerer.answer = answer;
        answerer.install();
        const auto dialog = newDialog();
        dialog->ExecuteThemeUpdate();
        // The hook and the file are removed before the checks, because a failing check would leave
        // the function while the hook still pointed to the local answerer.
        SetMessageDlgHook({});
        QFile::remove(file);
        // In the "damaged file" row the question is asked and answered with Yes, yet nothing
        // changes: the damage does not prevent the offer, only the load.
        QCOMPARE(answerer.asked.size(), asks ? 1 : 0);
        if (asks)
            QVERIFY(answerer.asked.first().contains(QStringLiteral("\"%1\"").arg(
                current.isEmpty() ? QStringLiteral("Unknown") : current)));
        QCOMPARE(fApplied, changes ? 1 : 0);
        QCOMPARE(!ZelvoSettings().ReadBool(QStringLiteral("ShowStatusBar"), true), changes);
        // Only the theme's own keys come from it.
        QVERIFY(!ZelvoSettings().ReadBool(QStringLiteral("UseFastCopy"), false));
        // A refused or failed offer keeps the old name, so only a successful load records the new
        // one. With no theme set, both sides are empty.
        QCOMPARE(ZelvoSettings().ReadString(QStringLiteral("Theme"), QString()),
                 changes ? name : current);
        // The apply already happened inside the call, so a running timer would mean a second one
        // to come.
        QVERIFY(!dialog->ApplyTimer().isActive());
    }

    // The operation menu: its switch, the list's state and entries, its keys.
    void operationMenuPage()
    {
        // Written before the dialog exists, so the page has to pick up the off state when it is
        // built.
        ZelvoSettings().WriteBool(QStringLiteral("ShowOperationMenu"), false);
        const auto dialog = newDialog();
        dialog->SetActiveTab(QStringLiteral("Settings"));
        auto *page = findPage<TOptionPagesOperationMenu>(*dialog);
        QVERIFY(page && page->ControlsCreated());
        TCheckedComboBox *list = page->CheckListBox();
        QVERIFY(!page->SettingEnabled());
        QVERIFY(!page->EnableSwitch()->Checked());
        QCOMPARE(page->Color(), kOptionsDisabledColor);
        QVERIFY(!list->isEnabled());
        // otArchive to the last type with a name: the nameless last type is left out.
        QCOMPARE(list->EntryCount(), int(otNewTextFile - otArchive));
        for (int i = 0; i < list->EntryCount(); ++i) {
            // Nothing is stored about single operations yet, so every entry starts ticked, the
            // opposite of the confirmations page.
            QVERIFY(list->Checked(i));
            QVERIFY(!list->EntryText(i).isEmpty());
        }
        // n names joined by ", " contain n - 1 separators, for example two for three names. This
        // holds as long as no name contains ", " itself.
        QCOMPARE(list->CheckedText().count(QStringLiteral(", ")), list->EntryCount() - 1);
        page->SetSettingEnabled(true);
        page->ButtonClicked(0);
        QVERIFY(list->isEnabled());
        QVERIFY(ZelvoSettings().ReadBool(QStringLiteral("ShowOperationMenu"), false));
        // Entry 0 is otArchive, the first type in the list, so this unticks it. The result is
        // stored at once and the apply is left for the close.
        list->Toggle(0);
        QVERIFY(dialog->ApplyOnClose());
        TTreeFilerNode *visible = ZelvoSettings()
                                      .GetNodeByName(QStringLiteral("Operations"))
                                      ->GetNodeByName(QStringLiteral("VisibleOperations"));
        // The fallbacks here and in the next check are the opposite of the expected values, so
        // both the unticked and the still ticked types must really be stored.
        QVERIFY(!visible->ReadBool(QLatin1String(OperationTypeNames[otArchive]), true));
        QVERIFY(visible->ReadBool(QLatin1String(OperationTypeNames[otUnarchive]), false));
        QVERIFY(!visible->GetNodeExists(QString()));
    }

    // The confirmations: nothing ticked without the node; a language change keeps the ticks; a
    // search finds a type's name once the page is built.
    void confirmationsPage()
    {
        const auto dialog = newDialog();
        auto *page = findPage<TOptionPageConfirmations>(*dialog);
        // Pages on tabs not yet opened have no controls, so their list entries cannot be searched
        // yet.
        QVERIFY(!page->ControlsCreated());
        // Despite the variable's name this is the title of otSynchronize. The & marks a menu
        // shortcut and is removed because the list shows plain text.
        const QString copyName = OperationTypeTexts(otSynchronize, ottTitle).remove(u'&');
        QVERIFY(!page->SearchText().contains(copyName));
        dialog->SetActiveTab(QStringLiteral("Settings"));
        TCheckedComboBox *list = page->CheckListBox();
        QCOMPARE(list->EntryCount(), int(otNewTextFile - otCopy));
        for (int i = 0; i < list->EntryCount(); ++i)
            QVERIFY(!list->Checked(i));
        QVERIFY(page->SearchText().contains(copyName));
        list->Toggle(0);
        QVERIFY(ZelvoSettings()
                    .GetNodeByName(QStringLiteral("Operations"))
                    ->GetNodeByName(QStringLiteral("Confirmations"))
                    ->ReadBool(QStringLiteral("Copy"), false));
        // A wrong text makes sure that RefreshTexts really writes the entry again and does not
        // merely leave it correct.
        list->SetEntryText(0, QStringLiteral("stale"));
        page->RefreshTexts();
        QCOMPARE(list->EntryText(0), OperationTypeTexts(otCopy, ottTitle).remove(u'&'));
        QVERIFY(list->Checked(0));
        // A search for the type's name shows the page.
        dialog->SearchField()->setText(copyName.toUpper());
        // An empty tab name shows the search result at once, so the test need not wait for the
        // dialog to react to the typed text. The upper-case search also shows that case is
        // ignored.
        dialog->SetActiveTab(QString());
        QVERIFY(dialog->ShownPages().contains(page));
        QVERIFY(dialog->ActiveTab().isEmpty());
    }

    // The welcome page: only in the wizard, never found; each link 3 pixels after its label.
    void introductionPage()
    {
        const auto dialog = newDialog();
        auto *page = findPage<TOptionIntroductionPage>(*dialog);
        QVERIFY(page);
        dialog->SearchField()->setText(QStringLiteral("welcome"));
        dialog->SetActiveTab(QString());
        QVERIFY(!dialog->ShownPages().contains(page));
        // The page is built, so it is missing from the result because it is excluded, not because
        // its texts do not exist yet.
        QVERIFY(page->ControlsCreated());
        dialog->SetWizardMode(true);
        // The language page shares the wizard's first tab.
        QCOMPARE(dialog->ShownPages(),
                 QList<TOptionsPagesCustomItem *>(
                     {page, findPage<TOptionPagesSelectLanguage>(*dialog)}));
        TOptionIntroductionPageFrame *frame = page->Frame();
        // Makes the label narrow first, so the links end up in the right place only if
        // RefreshTexts measures the new, longer text and moves them.
        frame->Label2->setText(QStringLiteral("x"));
        SetLangText(41369, QStringLiteral("A much longer help text than before:"));
        page->RefreshTexts();
        // QRect::right() is the last pixel inside the label, hence the + 1. A label at x = 10 with
        // width 50 has right() = 59, so the link starts at 63.
        QCOMPARE(frame->internetLink1->x(), frame->Label2->geometry().right() + 1 + 3);
        QCOMPARE(frame->internetLink2->x(), frame->Label3->geometry().right() + 1 + 3);
        QCOMPARE(frame->internetLink1->Link(), QStringLiteral("https://zelvo.example.org/help"));
        // SetLangText changed the shared language table, so the language is loaded again for the
        // tests that follow.
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
    }

    // A search with no match shows nothing and no active tab; clearing it shows Visual.
    void searchResults()
    {
        const auto dialog = newDialog();
        dialog->SearchField()->setText(QStringLiteral("no such option anywhere"));
        dialog->SetActiveTab(QString());
        QVERIFY(dialog->ShownPages().isEmpty());
        QVERIFY(dialog->ActiveTab().isEmpty());
        QVERIFY(!dialog->findChild<QWidget *>(QStringLiteral("pnlTab"))->isVisible()
                || dialog->findChild<QWidget *>(QStringLiteral("pnlTab"))->isHidden());
        // Created after the first search, so it counts only what clearing the field causes. Going
        // back to the tabs must not be reported as a search.
        QSignalSpy searched(dialog.get(), &TOptionsPagesMain::Searched);
        dialog->SearchField()->clear();
        // Clearing the field takes effect through the event loop, so the tab is polled until it
        // changes.
        QTRY_COMPARE_WITH_TIMEOUT(dialog->ActiveTab(), QStringLiteral("Visual"), 30000);
        QCOMPARE(searched.count(), 0);
        QVERIFY(!dialog->ShownPages().isEmpty());
    }
};

// Creates the application object that widgets need and runs the slots in the order they are
// declared. The moc include after it is required because the Q_OBJECT class is defined in a source
// file.
QTEST_MAIN(tst_Dialog)
#include "tst_dialog.moc"
