// The command help: the help file's name per language and its fallback, its encodings and topic
// rules, a missing file, the shipped English file against the icon table, the browser's entries
// and search, its buttons, and the bars' quick help.
#include "tools/toolbar/tzelvotoolswiki.h"
#include "tools/toolbar/zelvocommandhelp.h"

#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taerobutton.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "tools/tzelvobarcontrol.h"
#include "tools/tzelvobarmanager.h"
#include "tools/tzelvotoolbar.h"
#include "tools/zelvoshortcuts.h"

#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Writes the bytes untouched, so that a test decides on encoding and line ends itself. An existing
// file is replaced, which lets a test change the help between two loads.
void writeFile(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Three topics that between them hold the parser's special cases: several help lines, two wiki
// lines in different case, a line without "=", both kinds of line end, and a topic name with a
// blank. The browser, search and quick help tests count on these exact texts.
const char kHelpFile[] = "[CopyFiles]\n"
                         "help=Copies the items.\n"
                         "help=Asks where to.\n"
                         "help=Third line.\n"
                         "keywords=duplicate,files\n"
                         "wiki=https://old.example.org/\n"
                         "WIKI=https://wiki.example.org/Copy\n"
                         "a line without an equals sign\n"
                         "[Refresh]\r\n"
                         "help=Reads the folder again.\r\n"
                         "[Keyboard shortcuts]\n"
                         "help=F5 copies.\n"
                         "shortcut=F1\n";

// A window with a bar of three commands, one of them without an icon row, and the program's
// toolbar manager over it.
struct TWindow
{
    // Declared before the manager, whose constructor takes this window's address.
    QMainWindow window;
    TZelvoBarManager *manager;
    TZelvoBar *standard;

    // Builds the bar first and hands the manager to the global toolbar last, when all the items
    // exist and are docked. A browser created afterwards finds its commands through that toolbar.
    TWindow()
        : manager(new TZelvoBarManager(&window, &window))
    {
        window.resize(800, 400);
        standard = manager->AddBar(QStringLiteral("BarStandard"), QStringLiteral("Standard"));
        const struct
        {
            const char *name;
            const char *caption;
            const char *hint;
            // A virtual key code, or 0 for none. The function keys are numbered in a row, so VK_F1
            // + 4 is F5, and the browser shows "Copy (F5)".
            int shortCut;
        } commands[] = {{"btnCopyFiles", "Copy", "Copy the selected", VK_F1 + 4},
                        {"btnRefresh", "Refresh", "Read again", 0},
                        {"btnCloseTab", "Close tab", "Close the tab", 0}};
        for (const auto &command : commands) {
            TZelvoBarItem *item = manager->AddLargeButton(
                QLatin1String(command.name), QLatin1String(command.caption), command.shortCut);
            item->SetHint(QLatin1String(command.hint));
            standard->ItemLinks().Add(item);
        }
        manager->DockBars();
        GlobalToolbar()->SetManager(manager);
        GlobalToolbar()->GetImages();
    }
    // The global toolbar outlives this struct. The destructor's body runs before the members are
    // destroyed, so the toolbar lets go of the manager while it still exists.
    ~TWindow() { GlobalToolbar()->SetManager(nullptr); }
};

// Asks isHidden() and not isVisible(): children of a window that was never shown are not visible,
// but they count as hidden only when hidden explicitly. The search test never shows its browser
// and relies on this.
QStringList shownWikiNames(const TZelvoToolsWiki &browser)
{
    QStringList names;
    for (int i = 0; i < browser.Count(); ++i) {
        if (!browser.GetItem(i)->isHidden())
            names << browser.GetItem(i)->WikiName;
    }
    return names;
}

} // namespace

// Tests how help files are found, decoded and parsed, and then what the browser and the bars make
// of them. The help folder, the loaded topics and the toolbar are global, so each test that reads
// help writes a file to its own temporary folder and calls SetCommandHelpFolder first. Tests with
// widgets must do so before they create the browser or ask the handler, since these read the
// topics that are current at that moment.
class TstCommandHelp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(fSettings.isValid());
        qputenv("ZELVO_SETTINGS_DIR", fSettings.path().toUtf8());
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        // The pictures are needed by browserEntries(), which looks up the index of "Help2" in the
        // library.
        GlobalIconLibrary()->LoadBuiltInPictures(false);
    }
    void cleanupTestCase()
    {
        // Drops the path to the last test's folder, which has been deleted by now.
        SetCommandHelpFolder(QString());
        FreeGlobalToolbar();
    }

    // The code is put in lower case and a trailing star, the mark of a user's language file, is
    // dropped: "DE*" gives "help_de.ini".
    void fileNameOfCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("EN") << "EN"
                            << "help_en.ini";
        QTest::newRow("DE") << "DE"
                            << "help_de.ini";
        QTest::newRow("user DE*") << "DE*"
                                  << "help_de.ini";
    }
    void fileNameOfCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, fileName);
        QCOMPARE(CommandHelpFileName(code), fileName);
    }

    // "DE" and "DE*" take help_de.ini when there is one, English otherwise.
    void languageFileAndFallback()
    {
        QTemporaryDir folder;
        // Only the English file exists at first, so loading DE has to fall back to it.
        writeFile(folder.filePath(QStringLiteral("help_en.ini")), "[Refresh]\nhelp=English\n");
        SetCommandHelpFolder(folder.path());
        LoadCommandHelpFor(QStringLiteral("DE"));
        QString help;
        QString wiki;
        QVERIFY(CommandHelpTopic(QStringLiteral("refresh")));
        // The blank at the end is part of the result, because one is added after each help line,
        // the last included.
        QCOMPARE(CommandHelpTopic(QStringLiteral("Refresh"))->Help, QStringLiteral("English "));

        writeFile(folder.filePath(QStringLiteral("help_de.ini")), "[Refresh]\nhelp=Deutsch\n");
        // Loaded for DE already: nothing is read again until the language changes.
        LoadCommandHelpFor(QStringLiteral("DE"));
        QCOMPARE(CommandHelpTopic(QStringLiteral("Refresh"))->Help, QStringLiteral("English "));
        // "DE*" names the same help file as "DE" but is a different code, so it counts as a change
        // of language and the new German file is read.
        LoadCommandHelpFor(QStringLiteral("DE*"));
        QCOMPARE(CommandHelpTopic(QStringLiteral("Refresh"))->Help, QStringLiteral("Deutsch "));
    }

    // Help lines joined with a blank after each, the last wiki, names without regard to case, a
    // line without "=" skipped, and a bracket line that is no topic ending the one before.
    void topicRules()
    {
        QTemporaryDir folder;
        // "[broken" has no closing bracket and follows the keyboard topic. Were it ignored as a
        // plain line, its help would be added to that topic, which the check of the last topic's
        // text below would catch.
        writeFile(folder.filePath(QStringLiteral("help_en.ini")),
                  QByteArray(kHelpFile) + "[broken\nhelp=belongs to no topic\n");
        SetCommandHelpFolder(folder.path());
        QString help;
        QString wiki;
        LoadCommandHelpFor(QStringLiteral("EN"));
        const TCommandHelpTopic *copy = CommandHelpTopic(QStringLiteral("COPYFILES"));
        QVERIFY(copy);
        QCOMPARE(copy->Help, QStringLiteral("Copies the items. Asks where to. Third line. "));
        // The fixture has "wiki=" and then "WIKI=". Keys are compared without regard to case, and
        // the later address replaces the earlier one, whereas help lines add up.
        QCOMPARE(copy->Wiki, QStringLiteral("https://wiki.example.org/Copy"));
        QCOMPARE(copy->Keywords, QStringLiteral("duplicate,files"));
        // This topic's lines end in CR LF. The CR must not stay in the text.
        QCOMPARE(CommandHelpTopic(QStringLiteral("Refresh"))->Help,
                 QStringLiteral("Reads the folder again. "));
        QCOMPARE(CommandHelpTopic(QStringLiteral("Keyboard shortcuts"))->ShortCut,
                 QStringLiteral("F1"));
        // Neither the broken bracket line nor the help after it makes a fourth topic.
        QCOMPARE(CommandHelpTopics().size(), 3);
        QCOMPARE(CommandHelpTopics().last().Help, QStringLiteral("F5 copies. "));
        // "Copy" is only the beginning of "CopyFiles"; names have to match as a whole.
        QVERIFY(!CommandHelpTopic(QStringLiteral("Copy")));
    }

    // The same text in five forms, told apart by the mark at the start or, without one, by whether
    // the bytes are valid UTF-8. The dash and the euro sign matter: Windows-1252 has them at 96
    // and 80, where Latin-1 has control characters, so a Latin-1 decoder would fail the last row.
    void encodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QString text = QStringLiteral("[Refresh]\r\nhelp=Größe – 5 €\r\n");
        QStringEncoder utf16(QStringEncoder::Utf16LE);
        // The encoder writes no byte order mark unless told to, so it is put in front by hand.
        QTest::newRow("UTF-16 with BOM") << QByteArray("\xFF\xFE") + QByteArray(utf16(text));
        QStringEncoder utf16be(QStringEncoder::Utf16BE);
        QTest::newRow("UTF-16 BE with BOM") << QByteArray("\xFE\xFF") + QByteArray(utf16be(text));
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        QTest::newRow("UTF-8") << text.toUtf8();
        // The literal is split after \xDF because a hex escape takes in all hex digits that
        // follow, and the "e" of "Größe" is one.
        QTest::newRow("Windows-1252") << QByteArray("[Refresh]\r\nhelp=Gr\xF6\xDF"
                                                    "e \x96 5 \x80\r\n");
    }
    void encodings()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir folder;
        writeFile(folder.filePath(QStringLiteral("help_en.ini")), bytes);
        SetCommandHelpFolder(folder.path());
        QString help;
        QString wiki;
        LoadCommandHelpFor(QStringLiteral("EN"));
        QVERIFY(FindCommandHelp(QStringLiteral("Refresh"), help, wiki));
        QCOMPARE(help, QStringLiteral("Größe – 5 € "));
    }

    // No file at all: no topics, a line in the log, nothing thrown.
    void missingFile()
    {
        QTemporaryDir folder;
        SetCommandHelpFolder(folder.path());
        // Announced before the load that causes it. The test also fails if the warning does not
        // come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Command help: .*help_en.ini"));
        LoadCommandHelpFor(QStringLiteral("EN"));
        QVERIFY(CommandHelpTopics().isEmpty());
        // Filled beforehand to show that a failed search empties both results and doesn't leave
        // the caller with old text.
        QString help = QStringLiteral("old");
        QString wiki = QStringLiteral("old");
        QVERIFY(!FindCommandHelp(QStringLiteral("Refresh"), help, wiki));
        QVERIFY(help.isEmpty() && wiki.isEmpty());
    }

    // The shipped English file has a topic with help for every command of the icon table, and
    // the keyboard topic.
    void shippedFileCoversIconTable()
    {
        // The path to the source tree comes from the environment; without it the test fails and
        // does not pass unchecked.
        const QString source = qEnvironmentVariable("ZELVO_SOURCE_DIR");
        QVERIFY(!source.isEmpty());
        SetCommandHelpFolder(source + QStringLiteral("/languages"));
        LoadCommandHelpFor(QStringLiteral("EN"));
        QStringList missing;
        for (const TZelvoToolbar::IconRow &row : TZelvoToolbar::IconTable()) {
            // Topics are named like the commands without their three-letter prefix: "btnCopyFiles"
            // is looked up as "CopyFiles".
            const TCommandHelpTopic *topic = CommandHelpTopic(QString::fromLatin1(row.Item).mid(3));
            // Help has a blank after each line, so a topic with nothing but an empty help line is
            // not an empty string. Trimming catches it. Names are collected so that one run
            // reports every gap.
            if (!topic || topic->Help.trimmed().isEmpty())
                missing << QLatin1String(row.Item);
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u' ')));
        QVERIFY(CommandHelpTopic(QStringLiteral("Keyboard shortcuts")));
    }

    // Entries: commands with an icon row in item order, then the extra topics; the close-tab
    // command has none. Wiki addresses and the extra topic's names and icon.
    void browserEntries()
    {
        QTemporaryDir folder;
        writeFile(folder.filePath(QStringLiteral("help_en.ini")), kHelpFile);
        SetCommandHelpFolder(folder.path());
        TWindow w;
        TZelvoToolsWiki browser(&w.window, GlobalToolbar());
        // Two of the three commands have an icon row, and the keyboard topic belongs to no
        // command: 2 + 1.
        QCOMPARE(browser.Count(), 3);
        QCOMPARE(browser.GetItem(0)->WikiName, QStringLiteral("CopyFiles"));
        QCOMPARE(browser.GetItem(1)->WikiName, QStringLiteral("Refresh"));
        const TZelvoToolWiki *copy = browser.GetItem(0);
        QCOMPARE(copy->Item(), w.manager->ItemByName(QStringLiteral("btnCopyFiles")));
        QCOMPARE(copy->Button()->Caption(), QStringLiteral("Copy (F5)"));
        QCOMPARE(copy->Memo()->toPlainText(),
                 QStringLiteral("Copies the items. Asks where to. Third line. "));
        QCOMPARE(copy->WikiURL, QStringLiteral("https://wiki.example.org/Copy"));
        // Refresh has no wiki line in the fixture, so its address is put together from the base
        // address in the language texts, the page, and the topic as anchor.
        QCOMPARE(browser.GetItem(1)->WikiURL,
                 GetLangText(40639) + QStringLiteral("index.php/All_Zelvo_functions#Refresh"));

        const TZelvoToolWiki *keys = browser.GetItem(2);
        QVERIFY(!keys->Item());
        // The blank in a topic name is treated in three ways: dropped in WikiName, kept in
        // WikiTitle, and turned into an underscore in the anchor.
        QCOMPARE(keys->WikiName, QStringLiteral("Keyboardshortcuts"));
        QCOMPARE(keys->WikiTitle, QStringLiteral("Keyboard shortcuts"));
        QVERIFY(keys->WikiURL.endsWith(QStringLiteral("#Keyboard_shortcuts")));
        // There is no command to take a shortcut from, so the one in brackets comes from the
        // topic's own "shortcut=" line.
        QCOMPARE(keys->Button()->Caption(), QStringLiteral("Keyboard shortcuts (F1)"));
        QCOMPARE(keys->Button()->ImageIndex(),
                 GlobalIconLibrary()->GetImageListIndex(QStringLiteral("Help2")));
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        const QStringList all{"CopyFiles", "Refresh", "Keyboardshortcuts"};
        QTest::newRow("empty") << QString() << all;
        QTest::newRow("copy") << "copy" << QStringList{"CopyFiles"};
        QTest::newRow("COPY") << "COPY" << QStringList{"CopyFiles"};
        // Copy is found by its shortcut, as its help doesn't mention F5. The keyboard topic is
        // found by its help, "F5 copies."
        QTest::newRow("f5") << "f5" << QStringList{"CopyFiles", "Keyboardshortcuts"};
        // In the fixture no comma follows "files", so this matches only if the searched text puts
        // one between its parts.
        QTest::newRow("across the keywords' comma") << "files," << QStringList{"CopyFiles"};
        // The hint "Copy the selected" and the help "Copies the items." are joined with nothing in
        // between, so a query can run across the seam.
        QTest::newRow("end of hint, start of help") << "selectedCopies" << QStringList{"CopyFiles"};
        QTest::newRow("item name") << "btnRefresh" << QStringList{"Refresh"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        QTemporaryDir folder;
        writeFile(folder.filePath(QStringLiteral("help_en.ini")), kHelpFile);
        SetCommandHelpFolder(folder.path());
        TWindow w;
        TZelvoToolsWiki browser(&w.window, GlobalToolbar());
        // Timer1 delays the search. The spy is connected before the event loop runs, so the
        // timeout after opening can't be missed, and waiting for that one first makes sure that
        // the second belongs to the query.
        QSignalSpy searched(browser.Timer1, &QTimer::timeout);
        QTRY_COMPARE(searched.count(), 1); // the search of the opening
        browser.EdSearch->setText(query);
        // Setting an empty text in an empty field changes nothing and starts no second search, so
        // the count stays at 1 for that row.
        QTRY_COMPARE(searched.count(), query.isEmpty() ? 1 : 2);
        QCOMPARE(shownWikiNames(browser), shown);
        // Shown entries stack from the top.
        int top = 0;
        for (int i = 0; i < browser.Count(); ++i) {
            // Hidden entries take up no room: the expected top grows by the heights of the shown
            // ones alone, so a gap left by a filtered entry fails the next comparison.
            if (browser.GetItem(i)->isHidden())
                continue;
            QCOMPARE(browser.GetItem(i)->y(), top);
            top += browser.GetItem(i)->height();
        }
    }

    // The command button runs the command, an extra topic's does nothing, a disabled command's
    // button is disabled; the wiki button opens http and https addresses only.
    void entryButtons()
    {
        QTemporaryDir folder;
        writeFile(folder.filePath(QStringLiteral("help_en.ini")), kHelpFile);
        SetCommandHelpFolder(folder.path());
        TWindow w;
        // Disabled before the browser is created, so its button has to take over the state the
        // command already has.
        w.manager->ItemByName(QStringLiteral("btnRefresh"))->SetEnabled(false);
        QStringList clicked;
        connect(w.manager, &TZelvoBarManager::itemClicked, this, [&](TZelvoBarItem *item) {
            clicked << item->Name();
        });
        QStringList opened;
        // Replaces the opening of addresses, so that the test starts no real web browser. It holds
        // a reference to the local list and is therefore reset at the end of the test.
        TZelvoToolsWiki::OpenAddress = [&](const QString &url) {
            opened << url;
            return true;
        };
        TZelvoToolsWiki browser(&w.window, GlobalToolbar());
        browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&browser));
        const auto click = [](TAeroButton *button) {
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        };
        click(browser.GetItem(0)->Button());
        QCOMPARE(clicked, QStringList{"btnCopyFiles"});
        QVERIFY(!browser.GetItem(1)->Button()->isEnabled());
        // The keyboard topic has no command, so the list must still hold just the first click.
        click(browser.GetItem(2)->Button());
        QCOMPARE(clicked, QStringList{"btnCopyFiles"});

        click(browser.GetItem(0)->WikiButton());
        // Set directly on the entry, so the check has to happen at the click and not only when the
        // help is read. The address must not reach OpenAddress, and the list keeps the one https
        // address.
        browser.GetItem(1)->WikiURL = QStringLiteral("file:///etc/passwd");
        click(browser.GetItem(1)->WikiButton());
        QCOMPARE(opened, QStringList{"https://wiki.example.org/Copy"});
        TZelvoToolsWiki::OpenAddress = {};
    }

    // Over a command: its help; over an empty part of a bar: true and nothing; elsewhere false.
    void quickHelpOverBars()
    {
        QTemporaryDir folder;
        writeFile(folder.filePath(QStringLiteral("help_en.ini")), kHelpFile);
        SetCommandHelpFolder(folder.path());
        TWindow w;
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        TZelvoBarControl *bar = w.standard->Control();
        TToobarQuickHelpHandler handler;
        QString hintId, title, hint, wiki, imageName;
        // An arbitrary start value. For a command the handler reports a picture by name and leaves
        // the index alone, so 7 must still be there afterwards.
        int imageIndex = 7;
        // Links keep the order in which TWindow added the commands: 0 is Copy, 1 is Refresh.
        QWidget *copy = w.standard->LinkWidget(0);
        QVERIFY(handler.GetHelpInfo(copy,
                                    copy->mapToGlobal(copy->rect().center()),
                                    hintId,
                                    title,
                                    hint,
                                    wiki,
                                    imageName,
                                    imageIndex));
        QCOMPARE(hintId, QStringLiteral("btnCopyFiles"));
        QCOMPARE(title, QStringLiteral("Copy"));
        QCOMPARE(hint, QStringLiteral("Copies the items. Asks where to. Third line. "));
        QCOMPARE(wiki, QStringLiteral("https://wiki.example.org/Copy"));
        QCOMPARE(imageName, QStringLiteral("Copy"));
        QCOMPARE(imageIndex, 7);

        QWidget *refresh = w.standard->LinkWidget(1);
        QVERIFY(handler.GetHelpInfo(refresh,
                                    refresh->mapToGlobal(refresh->rect().center()),
                                    hintId,
                                    title,
                                    hint,
                                    wiki,
                                    imageName,
                                    imageIndex));
        QVERIFY(wiki.endsWith(QStringLiteral("#Refresh")));
        // A wiki line that is no web address is not handed to the balloon's link.
        writeFile(folder.filePath(QStringLiteral("help_en.ini")),
                  "[Refresh]\nhelp=Again.\nwiki=file:///etc/passwd\n");
        // Setting the folder again, even the same one, discards the loaded topics. Without it the
        // handler would go on answering from the first version of the file.
        SetCommandHelpFolder(folder.path());
        QVERIFY(handler.GetHelpInfo(refresh,
                                    refresh->mapToGlobal(refresh->rect().center()),
                                    hintId,
                                    title,
                                    hint,
                                    wiki,
                                    imageName,
                                    imageIndex));
        QCOMPARE(hint, QStringLiteral("Again. "));
        QCOMPARE(wiki,
                 GetLangText(40639) + QStringLiteral("index.php/All_Zelvo_functions#Refresh"));

        // Three pixels from the right edge at half height, beyond the last button. The LinkAt
        // check confirms that the point really is empty, as the next call would otherwise test a
        // command.
        const QPoint empty = bar->mapToGlobal(QPoint(bar->width() - 3, bar->height() / 2));
        QCOMPARE(bar->LinkAt(bar->mapFromGlobal(empty)), -1);
        // The strings still hold the results for Refresh, so finding them empty shows that the
        // handler clears them itself.
        QVERIFY(handler.GetHelpInfo(bar, empty, hintId, title, hint, wiki, imageName, imageIndex));
        QVERIFY(hintId.isEmpty() && title.isEmpty() && hint.isEmpty() && wiki.isEmpty()
                && imageName.isEmpty());

        // A plain child of the same window: being in the window is not enough, the widget has to
        // belong to a bar.
        QWidget other(&w.window);
        QVERIFY(!handler.GetHelpInfo(
            &other, QPoint(1, 1), hintId, title, hint, wiki, imageName, imageIndex));
    }

private:
    // A member, so that the settings folder exists until the last test is done; the folder is
    // deleted with the object.
    QTemporaryDir fSettings;
};

QTEST_MAIN(TstCommandHelp)
#include "tst_commandhelp.moc"
