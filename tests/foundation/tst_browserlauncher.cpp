// The browser launcher: which desktop entry is the default browser, and what the started
// program receives. Real programs start: fake ones, first on PATH, that record their arguments.
#include "foundation/browserlauncher.h"

#include "tests/common/fakedesktop.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>

using TFiles = QList<QPair<QString, QByteArray>>;

namespace {

// The lookup goes by this type alone; a default given just for https does not count, as one row of
// defaultBrowser shows.
const QByteArray kHttp = "x-scheme-handler/http";

// Builds one group with a single key. For example, the name "Default Applications" and the id
// "a.desktop" give the header [Default Applications] and the line x-scheme-handler/http=a.desktop.
// Several ids are parted by semicolons, and one at the end is allowed.
QByteArray group(const QByteArray &name, const QByteArray &ids, const QByteArray &type = kHttp)
{
    return '[' + name + "]\n" + type + '=' + ids + '\n';
}

QByteArray defaults(const QByteArray &ids)
{
    return group("Default Applications", ids);
}

// Added associations count only after the defaults of all files have been tried.
QByteArray added(const QByteArray &ids)
{
    return group("Added Associations", ids);
}

// Removed associations take an entry out of the files that come later in the search order, not out
// of earlier ones.
QByteArray removed(const QByteArray &ids)
{
    return group("Removed Associations", ids);
}

} // namespace

// Every test follows the same order: place recorders and desktop files, call the launcher, wait
// until the program has left its record, then read the arguments. The programs run as separate
// processes, so reading without the wait could come too early.
class tst_BrowserLauncher : public QObject
{
    Q_OBJECT

private:
    // Made anew by init and dropped by cleanup around every data row, so no file or record of one
    // row can reach the next.
    std::unique_ptr<TFakeDesktop> fDesktop;

    // The default browser is "browser.desktop", running exec.
    void setBrowser(const QString &exec)
    {
        // Puts the entry first in the user's configuration. The program itself is not made here: a
        // test has to add a recorder or a broken program of that name before the launcher looks
        // for it.
        fDesktop->file(QStringLiteral("config/mimeapps.list"), defaults("browser.desktop;"));
        fDesktop->file(QStringLiteral("data/applications/browser.desktop"),
                       TFakeDesktop::entry(exec));
    }

    void waitFor(const QString &program)
    {
        // OpenURL returns once the program is started, not when it has written its record, so this
        // polls until the record is there or the time is up.
        QTRY_VERIFY_WITH_TIMEOUT(fDesktop->started(program), TFakeDesktop::kStartTimeout);
    }

private Q_SLOTS:
    void init()
    {
        fDesktop = std::make_unique<TFakeDesktop>();
        QVERIFY(fDesktop->isValid());
    }

    // Runs after a failed row as well, so its fake desktop does not stay behind.
    void cleanup() { fDesktop.reset(); }

    // Which entry the association files name. Installed: first.desktop and second.desktop in
    // the user's data folder, third.desktop in the second system data folder; gone.desktop runs
    // a program that is not there, hidden.desktop is hidden, tryexec.desktop tries a missing
    // program.
    void defaultBrowser_data()
    {
        // Pairs of a path within the fake desktop and the content to write there. They come on top
        // of the entries that defaultBrowser installs for every row.
        QTest::addColumn<TFiles>("files");
        QTest::addColumn<QString>("expected"); // the program's name; empty: none

        QTest::newRow("no association") << TFiles{} << QString();
        QTest::newRow("user default")
            << TFiles{{"config/mimeapps.list", defaults("second.desktop")}} << "secondbrowser";
        QTest::newRow("user over system")
            << TFiles{{"config/mimeapps.list", defaults("first.desktop")},
                      {"datadirs1/applications/mimeapps.list", defaults("second.desktop")}}
            << "firstbrowser";
        QTest::newRow("system configuration")
            << TFiles{{"configdirs/mimeapps.list", defaults("third.desktop;")}} << "thirdbrowser";
        // The system's configuration folder is asked before the user's data folder: the kind of
        // folder counts more than whose it is.
        QTest::newRow("configuration before data")
            << TFiles{{"data/applications/mimeapps.list", defaults("first.desktop")},
                      {"configdirs/mimeapps.list", defaults("second.desktop")}}
            << "secondbrowser";
        // The files are listed against the search order, so a result that merely followed the
        // order of writing would be the wrong one.
        QTest::newRow("data folders in their order")
            << TFiles{{"datadirs2/applications/mimeapps.list", defaults("first.desktop")},
                      {"datadirs1/applications/mimeapps.list", defaults("third.desktop")}}
            << "thirdbrowser";
        // The list is walked from the left: none.desktop has no file, gone.desktop lacks its
        // program, hidden.desktop is hidden and the TryExec program of tryexec.desktop is missing.
        // That leaves second.desktop, and first.desktop behind it is no longer asked.
        QTest::newRow("first installed of the list")
            << TFiles{{"config/mimeapps.list",
                       defaults("none.desktop;gone.desktop;hidden.desktop;tryexec.desktop;"
                                "second.desktop;first.desktop;")}}
            << "secondbrowser";
        QTest::newRow("next file when none is installed")
            << TFiles{{"config/mimeapps.list", defaults("gone.desktop")},
                      {"data/applications/mimeapps.list", defaults("first.desktop")}}
            << "firstbrowser";
        // A file with the desktop's name in front of mimeapps.list goes before the plain one in
        // the same folder.
        QTest::newRow("current desktop first")
            << TFiles{{"config/mimeapps.list", defaults("first.desktop")},
                      {"config/test-mimeapps.list", defaults("second.desktop")}}
            << "secondbrowser";
        QTest::newRow("https is another type")
            << TFiles{{"config/mimeapps.list",
                       group("Default Applications", "first.desktop", "x-scheme-handler/https")}}
            << QString();
        QTest::newRow("added association")
            << TFiles{{"config/mimeapps.list", added("first.desktop")}} << "firstbrowser";
        // The added association stands in the highest file and the default in a low one, yet the
        // default wins. The search therefore has to go through all files for defaults before it
        // looks at added associations.
        QTest::newRow("any default before added")
            << TFiles{{"config/mimeapps.list", added("first.desktop")},
                      {"datadirs2/applications/mimeapps.list", defaults("second.desktop")}}
            << "secondbrowser";
        // The lower file offers first.desktop and then second.desktop. The removal above it
        // strikes out the first, so the second is taken.
        QTest::newRow("removed from lower files")
            << TFiles{{"config/mimeapps.list", removed("first.desktop")},
                      {"datadirs1/applications/mimeapps.list",
                       added("first.desktop;second.desktop")}}
            << "secondbrowser";
        QTest::newRow("removal does not reach higher files")
            << TFiles{{"config/mimeapps.list", added("first.desktop")},
                      {"datadirs1/applications/mimeapps.list", removed("first.desktop")}}
            << "firstbrowser";
        // In a file that carries the desktop's name only defaults are read, so this association is
        // passed over and no browser is found.
        QTest::newRow("desktop files add nothing")
            << TFiles{{"config/test-mimeapps.list", added("first.desktop")}} << QString();
        // The user's file has the same id as the system's third.desktop and replaces it entirely.
        // As it is hidden, the result is no browser, not a return to the system's entry.
        QTest::newRow("user entry hides the system's")
            << TFiles{{"data/applications/third.desktop",
                       TFakeDesktop::entry("secondbrowser %u", "Hidden=true\n")},
                      {"config/mimeapps.list", defaults("third.desktop")}}
            << QString();
        // Its Exec line names a program that is there, so only the type Link can be the reason for
        // turning the entry down.
        QTest::newRow("not an application")
            << TFiles{{"data/applications/link.desktop",
                       "[Desktop Entry]\nType=Link\nURL=https://example.org/\n"
                       "Exec=firstbrowser %u\n"},
                      {"config/mimeapps.list", defaults("link.desktop")}}
            << QString();
        // The quote is never closed, so the command cannot be split into arguments and the entry
        // is passed over, although its program exists.
        QTest::newRow("unbalanced quote")
            << TFiles{{"data/applications/quote.desktop", TFakeDesktop::entry("\"firstbrowser %u")},
                      {"config/mimeapps.list", defaults("quote.desktop")}}
            << QString();
        // Joined to the applications folder, this id would lead to the installed first.desktop. An
        // id is a name and not a path, so nothing may be found.
        QTest::newRow("no path in an id")
            << TFiles{{"config/mimeapps.list", defaults("../applications/first.desktop")}}
            << QString();
        // Lines that must not count all name second.desktop: those under another group, under a
        // header without its closing bracket, and later repeats of the key or group. The one that
        // counts has blanks around its header, key and ids, and every line ends in a carriage
        // return and a line feed.
        QTest::newRow("file syntax")
            << TFiles{{"config/mimeapps.list",
                       "# comment\r\n\r\n[Other]\r\nx-scheme-handler/http=second.desktop\r\n"
                       "[Default Applications\r\nx-scheme-handler/http=second.desktop\r\n"
                       " [Default Applications] \r\n"
                       "  x-scheme-handler/http = first.desktop ; second.desktop\r\n"
                       "x-scheme-handler/http=second.desktop\r\n"
                       "[Default Applications]\r\nx-scheme-handler/http=second.desktop\r\n"}}
            << "firstbrowser";
    }

    void defaultBrowser()
    {
        QFETCH(TFiles, files);
        QFETCH(QString, expected);
        // No recorder is made for missingbrowser, which is what keeps gone.desktop and
        // tryexec.desktop from counting as installed.
        for (const char *name : {"firstbrowser", "secondbrowser", "thirdbrowser"})
            fDesktop->addRecorder(QString::fromLatin1(name));
        fDesktop->file(QStringLiteral("data/applications/first.desktop"),
                       TFakeDesktop::entry(QStringLiteral("firstbrowser %u")));
        fDesktop->file(QStringLiteral("data/applications/second.desktop"),
                       TFakeDesktop::entry(QStringLiteral("secondbrowser %u")));
        fDesktop->file(QStringLiteral("datadirs2/applications/third.desktop"),
                       TFakeDesktop::entry(QStringLiteral("thirdbrowser %u")));
        fDesktop->file(QStringLiteral("data/applications/gone.desktop"),
                       TFakeDesktop::entry(QStringLiteral("missingbrowser %u")));
        fDesktop->file(QStringLiteral("data/applications/hidden.desktop"),
                       TFakeDesktop::entry(QStringLiteral("firstbrowser %u"), "Hidden=true\n"));
        fDesktop->file(
            QStringLiteral("data/applications/tryexec.desktop"),
            TFakeDesktop::entry(QStringLiteral("firstbrowser %u"), "TryExec=missingbrowser\n"));
        // Everything has to be in place before the lookup below, which is the first call into the
        // launcher for this row.
        for (const auto &[path, content] : files)
            fDesktop->file(path, content);
        // The lookup gives the full path of the program, not the name in the Exec line, and an
        // empty string when there is none.
        QCOMPARE(FindDefaultBrowser(),
                 expected.isEmpty() ? QString() : fDesktop->bin() + u'/' + expected);
    }

    // What the default browser is started with. "@" in the Exec line stands for the fake bin
    // folder.
    void launch_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::addColumn<bool>("newWindow");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("probe"); // ZELVO_PROBE as the program saw it

        const QString web = QStringLiteral("https://zelvo.example.org/help");
        // The browsers known to the launcher take the same option, placed directly before the
        // address.
        const QStringList newWindow{QStringLiteral("--new-window"), web};
        QTest::newRow("chrome, new window")
            << "google-chrome-stable"
            << "google-chrome-stable %U" << true << web << newWindow << "";
        QTest::newRow("chrome") << "google-chrome-stable"
                                << "google-chrome-stable %U" << false << web << QStringList{web}
                                << "";
        QTest::newRow("chromium, new window") << "chromium"
                                              << "chromium %U" << true << web << newWindow << "";
        // The Exec line holds a full path here, so the browser must be recognised by its file name
        // alone.
        QTest::newRow("edge, new window")
            << "microsoft-edge-stable"
            << "@/microsoft-edge-stable %U" << true << web << newWindow << "";
        QTest::newRow("firefox, new window") << "firefox-esr"
                                             << "firefox-esr %u" << true << web << newWindow << "";
        QTest::newRow("firefox") << "firefox"
                                 << "firefox %u" << false << web << QStringList{web} << "";
        // A program the launcher does not know gets no option, even though a new window is asked
        // for; it might not understand one.
        QTest::newRow("other browser, new window")
            << "webbrowser"
            << "webbrowser %u" << true << web << QStringList{web} << "";
        // The name begins with firefox but goes on as the same word, unlike firefox-esr, where a
        // hyphen follows. It must be treated as an unknown browser.
        QTest::newRow("name inside another word")
            << "firefoxish"
            << "firefoxish %u" << true << web << QStringList{web} << "";
        // The address must arrive as one argument with every character unchanged, which also shows
        // that no shell takes part in the start.
        QTest::newRow("blanks and shell characters")
            << "webbrowser"
            << "webbrowser %u" << false << "https://x.example/a b?q=$(id)&r='s' \"t\";u"
            << QStringList{"https://x.example/a b?q=$(id)&r='s' \"t\";u"} << "";
        // The address takes the place of %u, so --last stays behind it, and the quoted words
        // remain one argument.
        QTest::newRow("entry's own arguments")
            << "webbrowser"
            << "webbrowser --profile \"my profile\" %u --last" << true << web
            << QStringList{"--profile", "my profile", web, "--last"} << "";
        // Without a field code to mark the place, the option and the address go to the end, after
        // the entry's own arguments.
        QTest::newRow("no field code")
            << "firefox"
            << "firefox --flag" << true << web << QStringList{"--flag", "--new-window", web} << "";
        // %i and %k vanish as whole arguments, while %c leaves the text around it, so "--name="
        // remains. %% becomes a single percent sign. The address goes in at %u, and the %U after
        // it does not add it a second time.
        QTest::newRow("other field codes")
            << "webbrowser"
            << "webbrowser %i --name=%c %k --percent=100%% %u %U" << false << web
            << QStringList{"--name=", "--percent=100%", web} << "";
        // Two layers come off in turn. The line reads "a\\\\b" \"c\sd, and the escapes of the file
        // format turn it into "a\\b" \"c d. The quoting rules of Exec then give three arguments:
        // a\b, a quote followed by c, and d.
        QTest::newRow("escapes") << "webbrowser"
                                 << "webbrowser \"a\\\\\\\\b\" \\\"c\\sd %u" << false << web
                                 << QStringList{"a\\b", "\"c", "d", web} << "";
        // The browser has to be recognised behind env, so it still gets the option for a new
        // window. The probe shows that env really ran, with its quoted assignment as one argument.
        QTest::newRow("env in front") << "firefox"
                                      << "env \"ZELVO_PROBE=set by env\" @/firefox %u" << true
                                      << web << newWindow << "set by env";
    }

    void launch()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QFETCH(bool, newWindow);
        QFETCH(QString, address);
        QFETCH(QStringList, expected);
        QFETCH(QString, probe);
        // Comes before the lookup, since an entry whose program is not there does not count as
        // installed.
        fDesktop->addRecorder(program);
        // The opener is made available, so a wrong turn to the fallback would leave a record and
        // fail the last check.
        fDesktop->addRecorder(QStringLiteral("xdg-open"));
        setBrowser(exec.replace(u'@', fDesktop->bin()));
        // Checked before the start, so that a wrong lookup shows up here and not as a puzzling set
        // of arguments.
        QCOMPARE(FindDefaultBrowser(), fDesktop->bin() + u'/' + program);
        QVERIFY(OpenURL(address, newWindow));
        waitFor(program);
        QCOMPARE(fDesktop->arguments(program), expected);
        QCOMPARE(fDesktop->probe(program), probe);
        // Asked after the browser's record has arrived, when the start is known to have gone to
        // the browser.
        QVERIFY(!fDesktop->started(QStringLiteral("xdg-open")));
    }

    // A mail link goes to the mail handler in one piece, its scheme in lower case, whatever the
    // default browser.
    void mailLinks_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("expected");
        QTest::newRow("upper case") << "MAILTO:x"
                                    << "mailto:x";
        QTest::newRow("mixed case") << "Mailto:someone@example.org"
                                    << "mailto:someone@example.org";
        // Only the scheme may change. The blank, the ampersand and the dollar sign have to reach
        // the mail handler as they are.
        QTest::newRow("subject with blanks") << "mailto:a@example.org?subject=Hello world&body=$x"
                                             << "mailto:a@example.org?subject=Hello world&body=$x";
    }

    void mailLinks()
    {
        QFETCH(QString, address);
        QFETCH(QString, expected);
        fDesktop->addRecorder(QStringLiteral("xdg-email"));
        // A working default browser is set up on purpose: if the link went there, the last check
        // of the test would find its record.
        fDesktop->addRecorder(QStringLiteral("firefox"));
        setBrowser(QStringLiteral("firefox %u"));
        // The request for a new window has no meaning for mail, and the single argument expected
        // below shows that no option is added.
        QVERIFY(OpenURL(address, true));
        waitFor(QStringLiteral("xdg-email"));
        QCOMPARE(fDesktop->arguments(QStringLiteral("xdg-email")), QStringList{expected});
        QVERIFY(!fDesktop->started(QStringLiteral("firefox")));
    }

    // Without a browser that starts, the desktop's opener takes the address; false only when
    // nothing could be started.
    void fallbacks_data()
    {
        QTest::addColumn<QString>("browser"); // "": no entry; "broken": cannot start
        QTest::addColumn<bool>("opener");     // a fake xdg-open; without, PATH is only the fakes
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("expected");

        // The blank in the address shows that the opener too gets it as one argument.
        const QString web = QStringLiteral("https://zelvo.example.org/a b");
        QTest::newRow("no entry") << "" << true << web << true;
        QTest::newRow("browser cannot start") << "broken" << true << web << true;
        QTest::newRow("browser cannot start, no opener") << "broken" << false << web << false;
        QTest::newRow("nothing") << "" << false << web << false;
        QTest::newRow("no mail handler") << "" << false << "mailto:x" << false;
        // The opener is there, so the refusal is due to the address itself: with its leading
        // hyphens a program would take it for an option.
        QTest::newRow("address like an option")
            << "" << true << "--remote-debugging-port=9" << false;
    }

    void fallbacks()
    {
        QFETCH(QString, browser);
        QFETCH(bool, opener);
        QFETCH(QString, address);
        QFETCH(bool, expected);
        if (browser == u"broken") {
            fDesktop->addBroken(QStringLiteral("firefox"));
            setBrowser(QStringLiteral("firefox %u"));
            // The broken program still passes for installed. Its fault shows only when it is
            // started, which is the case in which OpenURL has to go on to the opener.
            QCOMPARE(FindDefaultBrowser(), fDesktop->bin() + QStringLiteral("/firefox"));
        }
        if (opener)
            fDesktop->addRecorder(QStringLiteral("xdg-open"));
        else
            fDesktop->isolatePath();
        // PATH has been reduced for the rows without an opener, as otherwise the machine's own
        // xdg-open could start and turn the expected false into true.
        QCOMPARE(OpenURL(address, true), expected);
        if (expected) {
            waitFor(QStringLiteral("xdg-open"));
            QCOMPARE(fDesktop->arguments(QStringLiteral("xdg-open")), QStringList{address});
        } else {
            // This matters for the address like an option, the one refused row that has a recorder
            // for the opener.
            QVERIFY(!fDesktop->started(QStringLiteral("xdg-open")));
        }
    }

    // A helper that is missing or ends with a failure is told, once, with its name; the one that
    // does its work is not. A start that failed makes OpenURL false, a late failure does not.
    void failingHelperIsReported_data()
    {
        QTest::addColumn<QString>("helper");
        QTest::addColumn<QByteArray>("script"); // empty: the helper is missing
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("reported");
        const QString web = QStringLiteral("https://zelvo.example.org/");
        QTest::newRow("no xdg-open") << "xdg-open" << QByteArray() << web << false << true;
        // Exit code 3 comes after a successful start, so OpenURL has already returned true and the
        // failure can only reach the reporter later.
        QTest::newRow("no program for the address")
            << "xdg-open" << QByteArray("#!/bin/sh\nexit 3\n") << web << true << true;
        QTest::newRow("no mail program")
            << "xdg-email" << QByteArray("#!/bin/sh\nexit 3\n") << "mailto:a@b.c" << true << true;
        QTest::newRow("opened") << "xdg-open" << QByteArray("#!/bin/sh\nexit 0\n") << web << true
                                << false;
    }
    void failingHelperIsReported()
    {
        QFETCH(QString, helper);
        QFETCH(QByteArray, script);
        QFETCH(QString, address);
        QFETCH(bool, started);
        QFETCH(bool, reported);
        // Keeps the helpers of the real machine out of reach. The scripts still run, because they
        // name /bin/sh by its full path.
        fDesktop->isolatePath();
        if (!script.isEmpty()) {
            const QString program = fDesktop->file(QStringLiteral("bin/") + helper, script);
            // The owner needs both rights: execution to start the script, and reading because the
            // shell opens the file itself.
            QVERIFY(QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        QStringList told;
        SetHelperFailureReporter([&told](const QString &text) { told << text; });
        // The reporter holds a reference to the local list. The guard is declared after the list
        // and so runs first, taking the reporter away before the list is gone, also when a check
        // returns early.
        const auto restore = qScopeGuard([] { SetHelperFailureReporter({}); });
        QCOMPARE(OpenURL(address, false), started);
        if (reported) {
            // Waiting in this way keeps events running, which lets the end of a helper be noticed
            // after OpenURL has returned.
            QTRY_COMPARE(told.size(), 1);
            QVERIFY2(told.first().contains(helper), qPrintable(told.first()));
        } else {
            // A helper that succeeded and one that failed end alike: a failing twin run after it
            // shows that its end was seen, and nothing was said for it.
            fDesktop->file(QStringLiteral("bin/xdg-email"), "#!/bin/sh\nexit 4\n");
            QVERIFY(QFile::setPermissions(fDesktop->bin() + QStringLiteral("/xdg-email"),
                                          QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            // A mail link starts the twin under another name, xdg-email, so the text tells which
            // of the two helpers was reported.
            QVERIFY(OpenURL(QStringLiteral("mailto:a@b.c"), false));
            QTRY_COMPARE(told.size(), 1);
            // Had the successful xdg-open been reported as well, the count would pass one or the
            // first text would name the wrong helper.
            QVERIFY2(told.first().contains(QLatin1String("xdg-email")), qPrintable(told.first()));
        }
    }
};

QTEST_GUILESS_MAIN(tst_BrowserLauncher)
#include "tst_browserlauncher.moc"
