/*
 * Runs the update check against a local HTTP server and compares what comes back with fixed
 * expectations, from plain string helpers up to the modal dialog and the browser launch. index()
 * publishes an index document and one document per channel, and input() builds the request that
 * matches it. A test then either calls TCheckUpdateThread::Check directly and reads the result it
 * fills, or drives a TUpdate through Execute and waits for CheckEnded. The server and the state
 * file are shared by the tests, so init() removes the state file, and a test that stops the server
 * starts it again at its end.
 */
#include "controls/taerobutton.h"
#include "controls/tzelvorollup.h"
#include "foundation/ttreefilernode.h"
#include "mainwindow/tmireldownload.h"
#include "mainwindow/tupdate.h"
#include "mainwindow/tupdateform.h"
#include "tests/common/fakedesktop.h"
#include "tests/common/httptestserver.h"
#include "tests/viewers/messagecatcher.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Nothing is escaped here, so the arguments must already be valid XML text. The extra markup goes
// in just before the closing root tag, which lets a caller add messages or sheer bulk. The change
// text has no line breaks: the OnUpdateAvailable test expects it back unchanged, while the dialog
// test expects a new line at each dash.
QByteArray pad(const QString &version,
               const QByteArray &more = QByteArray(),
               const QByteArray &download = "http://127.0.0.1:1/dl/setup.exe")
{
    return "<?xml version=\"1.0\"?>\n<XML_DIZ_INFO><Program_Info><Program_Name>Zelvo</Program_Name>"
           "<Program_Version>"
           + version.toUtf8()
           + "</Program_Version><Program_Release_Status>Major Update</Program_Release_Status>"
             "<Program_Change_Info>Faster</Program_Change_Info></Program_Info>"
             "<Web_Info><Download_URLs><Primary_Download_URL>"
           + download
           + "</Primary_Download_URL></Download_URLs></Web_Info>"
             "<ZelvoChanges>- one- two</ZelvoChanges>"
           + more + "</XML_DIZ_INFO>\n";
}

} // namespace

// QTest calls initTestCase() once, then init() before each test function and again before each
// data row. A slot ending in _data supplies the rows for the slot of the same name.
class TestUpdate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void helpers();
    void comparesVersions_data();
    void comparesVersions();
    void followsTheChannelsOfTheUserType_data();
    void followsTheChannelsOfTheUserType();
    void showsEachMessageOnce();
    void refusesHostileDocuments_data();
    void refusesHostileDocuments();
    void aFailedIndexShowsNothing();
    void anAbandonedCheckNeverPresents();
    void freeingTheCheckerDuringACheck();
    void directCheckShowsTheDialog();
    void directCheckThatFailsSaysSo();
    void installOpensTheBrowserAndDownloadsNothing();

private:
    TCheckUpdateInput input(TUpdateOptions options) const;
    void index(const QByteArray &main,
               const QByteArray &beta = QByteArray(),
               const QByteArray &alpha = QByteArray());

    // Holds ZelvoUpd.xml, the state file in which a check keeps LastMessageID.
    QTemporaryDir fDir;
    THttpTestServer fServer;
};

void TestUpdate::initTestCase()
{
    QVERIFY(fDir.isValid());
    QVERIFY(fServer.Start());
}

// A LastMessageID left by one test could hide a message the next one expects. The result of the
// removal is ignored because the file need not exist yet.
void TestUpdate::init()
{
    QFile::remove(fDir.filePath(QStringLiteral("ZelvoUpd.xml")));
}

TCheckUpdateInput TestUpdate::input(TUpdateOptions options) const
{
    TCheckUpdateInput in;
    in.SoftwareURL = fServer.Url(QStringLiteral("/software.xml"));
    in.SoftwareKey = QStringLiteral("Zelvo5");
    in.ConfigFile = fDir.filePath(QStringLiteral("ZelvoUpd.xml"));
    in.EXEVersion = QStringLiteral("5.0.1.23");
    in.UserType = utMinor;
    in.Options = options;
    return in;
}

// A channel with empty content is left out of the index, which is how a test publishes the main
// channel alone. Call this before the check starts, since the check reads the index from the
// server.
void TestUpdate::index(const QByteArray &main, const QByteArray &beta, const QByteArray &alpha)
{
    // The MAIN entry under Other is a decoy: a lookup that ignored the software key and took the
    // first MAIN would follow an address that does not belong to the test server.
    QByteArray doc = "<?xml version=\"1.0\"?><Software><Other><MAIN>http://127.0.0.1:1/x</MAIN>"
                     "</Other><Zelvo5>";
    const auto channel = [&](const char *name, const QByteArray &content) {
        if (content.isEmpty())
            return;
        // A failing QVERIFY returns from the lambda, not from index(), so the remaining channels
        // are still published while the test is already marked as failed.
        QVERIFY(fServer.Put(QStringLiteral("%1.xml").arg(QLatin1String(name)), content));
        doc += QByteArray("<") + name + ">"
               + fServer.Url(QStringLiteral("/%1.xml").arg(QLatin1String(name))).toUtf8() + "</"
               + name + ">";
    };
    channel("MAIN", main);
    channel("BETA", beta);
    channel("ALPHA", alpha);
    doc += "</Zelvo5></Software>";
    QVERIFY(fServer.Put(QStringLiteral("software.xml"), doc));
}

void TestUpdate::helpers()
{
    QCOMPARE(InsertSuffix(QStringLiteral("http://h.org/dl/setup.exe"), QStringLiteral("_x64")),
             QStringLiteral("http://h.org/dl/setup_x64.exe"));
    // The last path segment has no extension, so the suffix goes at the very end; the dot in the
    // host name must not be taken for the start of an extension.
    QCOMPARE(InsertSuffix(QStringLiteral("http://h.org/dl/setup"), QStringLiteral("_x64")),
             QStringLiteral("http://h.org/dl/setup_x64"));
    QCOMPARE(PHPAddress(QStringLiteral("http://h.org/pad/zelvo.xml"), true),
             QStringLiteral("http://h.org/pad/zelvo.php"));
    // %d is filled from a string just like %s, and %% comes out as a single percent sign.
    QCOMPARE(UpdateFormat(QStringLiteral("An update to %s version %s: %d%%"),
                          {QStringLiteral("Zelvo"), QStringLiteral("5.1"), QStringLiteral("50")}),
             QStringLiteral("An update to Zelvo version 5.1: 50%"));
    // The program has no 64-bit installer of its own.
    TUpdate update;
    QVERIFY(update.Suffix64().isEmpty());
    QVERIFY(update.SoftwareURL().isEmpty()); // the test runner empties ZELVO_UPDATE_INDEX
}

void TestUpdate::comparesVersions_data()
{
    QTest::addColumn<QString>("padVersion");
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("runForm");
    QTest::newRow("same, timed") << "5.0.1.23" << 8 << int(urNone) << false;
    QTest::newRow("same, direct") << "5.0.1.23" << 9 << int(urNone) << true;
    QTest::newRow("5.0.2 is newer") << "5.0.2" << 8 << int(urNewVersionAvailable) << true;
    QTest::newRow("5.0.1 is older") << "5.0.1" << 8 << int(urExeIsNewer) << false;
    QTest::newRow("5.0.1 direct") << "5.0.1" << 9 << int(urExeIsNewer) << true;
}

void TestUpdate::comparesVersions()
{
    QFETCH(QString, padVersion);
    QFETCH(int, options);
    QFETCH(int, result);
    QFETCH(bool, runForm);
    index(pad(padVersion));
    TCheckUpdateResult out;
    std::atomic_bool abandoned{false};
    // Called directly rather than through TUpdate, so the result can be read as soon as the call
    // returns, with no event loop involved.
    TCheckUpdateThread::Check(input(TUpdateOptions(options)), out, abandoned);
    QCOMPARE(int(out.UpdateResult), result);
    QCOMPARE(out.RunForm, runForm);
    QCOMPARE(out.ProgramName, QStringLiteral("Zelvo"));
    // Parts are compared as numbers from the left: 1 against 0 in the second place decides before
    // 1000 is reached. A missing part equals zero, so 5.0 and 5 are the same version.
    QCOMPARE(CompareVersions(QStringLiteral("5.1"), QStringLiteral("5.0.1000")), 1);
    QCOMPARE(CompareVersions(QStringLiteral("5.0"), QStringLiteral("5")), 0);
}

void TestUpdate::followsTheChannelsOfTheUserType_data()
{
    QTest::addColumn<int>("userType");
    QTest::addColumn<QString>("version");
    QTest::newRow("main only") << int(utFull) << "5.0.1.20";
    QTest::newRow("beta") << int(utMinor) << "5.0.3";
    QTest::newRow("alpha") << int(utAlpha) << "5.0.4";
}

void TestUpdate::followsTheChannelsOfTheUserType()
{
    QFETCH(int, userType);
    QFETCH(QString, version);
    // The three channels carry different versions, so the version found in the result tells which
    // document the check followed.
    index(pad(QStringLiteral("5.0.1.20")),
          pad(QStringLiteral("5.0.3")),
          pad(QStringLiteral("5.0.4")));
    TCheckUpdateInput in = input(uoShowAlways);
    in.UserType = TUpdateUserType(userType);
    TCheckUpdateResult out;
    std::atomic_bool abandoned{false};
    TCheckUpdateThread::Check(in, out, abandoned);
    QCOMPARE(PADString(*out.PAD, QStringLiteral("Program_Info/Program_Version")), version);
}

void TestUpdate::showsEachMessageOnce()
{
    const QString state = fDir.filePath(QStringLiteral("ZelvoUpd.xml"));
    {
        // Seeds the file that input() names as ConfigFile, as if message 7 had been shown before.
        TTreeFilerNode tree;
        tree.WriteInteger(QStringLiteral("LastMessageID"), 7);
        QVERIFY(tree.SaveToXML(state));
    }
    // The published version equals the running one, so there is no update to report and RunForm
    // can turn true only because of a message.
    const auto check = [&](const QByteArray &messages) {
        index(pad(QStringLiteral("5.0.1.23"), messages));
        TCheckUpdateResult out;
        std::atomic_bool abandoned{false};
        TCheckUpdateThread::Check(input(uoInstallSilent), out, abandoned);
        return out;
    };
    // Already seen: nothing to show.
    TCheckUpdateResult out = check("<Message>Old news<ID>7</ID></Message>");
    QVERIFY(out.MessageStr.isEmpty());
    QVERIFY(!out.RunForm);
    // A new one is shown once, with its caption and link.
    out = check("<Message>Read this\\nplease<ID>8</ID><Caption>Hello</Caption>"
                "<URL>http://127.0.0.1/support</URL></Message>");
    // The doubled backslash stands for a literal backslash followed by n, which the check passes
    // on as it is; the line break appears only in the dialog, as directCheckShowsTheDialog()
    // expects.
    QCOMPARE(out.MessageStr, QStringLiteral("Read this\\nplease"));
    QCOMPARE(out.MessageCaption, QStringLiteral("Hello"));
    // MessageURL receives a fixed text, while the address from the URL element arrives in
    // SupportURL.
    QCOMPARE(out.MessageURL, UpdateText(12010));
    QCOMPARE(out.SupportURL, QStringLiteral("http://127.0.0.1/support"));
    QVERIFY(out.RunForm);
    {
        TTreeFilerNode tree;
        // The check itself must have written the new number, 8 in place of the seeded 7; that is
        // what keeps the same message quiet on the next call.
        QVERIFY(tree.LoadFromXML(state));
        QCOMPARE(tree.ReadInteger(QStringLiteral("LastMessageID"), 0), 8);
    }
    out = check("<Message>Read this<ID>8</ID></Message>");
    QVERIFY(out.MessageStr.isEmpty());
    // The message for this very version, once too.
    const QByteArray versionMessage = "<Message5.0.1.23>For you<ID>3</ID></Message5.0.1.23>";
    // The element name contains the running version. Its ID 3 is lower than the stored 8 and the
    // message is still shown, so it is not measured against LastMessageID. Having no Caption, it
    // gets the default text 12009.
    out = check(versionMessage);
    QCOMPARE(out.MessageStr, QStringLiteral("For you"));
    QCOMPARE(out.MessageCaption, UpdateText(12009));
    out = check(versionMessage);
    QVERIFY(out.MessageStr.isEmpty());
}

void TestUpdate::refusesHostileDocuments_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("5 MiB") << pad(QStringLiteral("9.0"),
                                  "<Program_Descriptions>" + QByteArray(5 << 20, 'a')
                                      + "</Program_Descriptions>");
    // The entities multiply: a is 10 characters, b is 10 times that, and c reaches 1,000. The
    // expanded text is still small, so this row does not depend on the size of the document.
    QTest::newRow("nested entities")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\">"
                      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                      "<XML_DIZ_INFO><Program_Info><Program_Version>9.0</Program_Version>"
                      "<Program_Name>&c;</Program_Name></Program_Info></XML_DIZ_INFO>");
}

void TestUpdate::refusesHostileDocuments()
{
    QFETCH(QByteArray, document);
    index(document);
    TCheckUpdateResult out;
    std::atomic_bool abandoned{false};
    TCheckUpdateThread::Check(input(uoShowAlways), out, abandoned);
    QCOMPARE(int(out.UpdateResult), int(urError));
    QVERIFY(!out.RunForm);
    // PAD is dereferenced even after a refusal, so the check must leave a valid but empty tree
    // there, not a null pointer.
    QVERIFY(PADString(*out.PAD, QStringLiteral("Program_Info/Program_Version")).isEmpty());
}

void TestUpdate::aFailedIndexShowsNothing()
{
    TCheckUpdateInput in = input(uoShowAlways);
    // No test publishes this name. An index that cannot be fetched gives urErrorNoInternet, as
    // distinct from urError for a document that arrived and was refused.
    in.SoftwareURL = fServer.Url(QStringLiteral("/none.xml"));
    TCheckUpdateResult out;
    std::atomic_bool abandoned{false};
    TCheckUpdateThread::Check(in, out, abandoned);
    QCOMPARE(int(out.UpdateResult), int(urErrorNoInternet));
    QVERIFY(!out.RunForm);
}

void TestUpdate::anAbandonedCheckNeverPresents()
{
    index(pad(QStringLiteral("6.0")));
    TUpdate update;
    update.SetSoftwareKey(QStringLiteral("Zelvo5"));
    update.SetConfigFile(fDir.filePath(QStringLiteral("ZelvoUpd.xml")));
    update.SetEXEVersion(QStringLiteral("5.0.1.23"));
    QStringList presented;
    // The captured list and the comparisons run inside the callback, so a failing QCOMPARE leaves
    // the callback and not the test; the checks on the list afterwards still run.
    update.OnUpdateAvailable
        = [&](QObject *sender, const QString &info, const QString &hint, bool &open) {
              QCOMPARE(sender, &update);
              presented.append(info);
              QCOMPARE(hint, QStringLiteral("- one- two"));
              open = false;
          };
    QSignalSpy ended(&update, &TUpdate::CheckEnded);
    // The first check hangs on a server that stops sending.
    update.SetSoftwareURL(fServer.Url(QStringLiteral("/stall")));
    update.Execute(uoInstallSilent);
    // Wait until the request has reached the server. Starting the second check earlier could
    // replace the first before it hangs, and the stalled case would go untested.
    QTRY_VERIFY(fServer.Log().contains("GET /stall"));
    update.SetSoftwareURL(fServer.Url(QStringLiteral("/software.xml")));
    update.Execute(uoInstallSilent);
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(presented,
             QStringList{UpdateFormat(UpdateText(12011),
                                      {QStringLiteral("Zelvo"), QStringLiteral("6.0")})});
    QCOMPARE(update.UpdateResult(), urNewVersionAvailable);
    QCOMPARE(update.PADVersion(), QStringLiteral("6.0"));
    // The stalled one ends when its server goes, and presents nothing.
    fServer.Stop();
    // The order matters: first the worker has to end, then processEvents() delivers anything it
    // queued. Only after that do the unchanged counts show that the late result was dropped.
    QTRY_COMPARE(TCheckUpdateThread::Running(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(ended.count(), 1);
    QCOMPARE(presented.size(), 1);
    QVERIFY(fServer.Start());
}

void TestUpdate::freeingTheCheckerDuringACheck()
{
    auto *update = new TUpdate;
    // The query makes this request distinguishable in the server's log from the stalled one in the
    // previous test.
    update->SetSoftwareURL(fServer.Url(QStringLiteral("/stall?freed")));
    update->SetConfigFile(fDir.filePath(QStringLiteral("ZelvoUpd.xml")));
    bool presented = false;
    update->OnUpdateAvailable = [&](QObject *, const QString &, const QString &, bool &open) {
        presented = true;
        open = false;
    };
    update->Execute(uoInstallSilent);
    QTRY_VERIFY(fServer.Log().contains("GET /stall?freed"));
    // The checker goes away while its worker still waits for the server. Stopping the server
    // afterwards lets the worker finish with no owner left, and the callback must stay silent.
    delete update;
    fServer.Stop();
    QTRY_COMPARE(TCheckUpdateThread::Running(), 0);
    QCoreApplication::processEvents();
    QVERIFY(!presented);
    QVERIFY(fServer.Start());
}

void TestUpdate::directCheckShowsTheDialog()
{
    // The version is the running one, so the result is urNone and the dialog comes from
    // uoShowAlways.
    index(pad(QStringLiteral("5.0.1.23"), "<Message>News\\nhere<ID>99</ID></Message>"));
    TUpdate update;
    update.SetSoftwareURL(fServer.Url(QStringLiteral("/software.xml")));
    update.SetSoftwareKey(QStringLiteral("Zelvo5"));
    update.SetConfigFile(fDir.filePath(QStringLiteral("ZelvoUpd.xml")));
    update.SetEXEVersion(QStringLiteral("5.0.1.23"));
    QString label1, message, caption, memo;
    bool detailsOpen = false;
    QTimer poll;
    // The dialog blocks in its own event loop, where this timer keeps firing. A tick before the
    // form is up finds no matching modal widget and does nothing. The texts are copied out before
    // reject(), since the form may be gone once it closes; without the reject, the dialog would
    // stay open.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *form = qobject_cast<TUpdateForm *>(QApplication::activeModalWidget());
        if (!form)
            return;
        label1 = form->Label1->text();
        message = form->mmMessage->toPlainText();
        caption = form->windowTitle();
        memo = form->Memo1->toPlainText();
        detailsOpen = form->ZelvoRollUp1->IsOpen();
        // Saves a picture of the dialog only when the variable names a folder.
        const QString shots = qEnvironmentVariable("ZELVO_SHOTS_DIR");
        if (!shots.isEmpty())
            form->grab().save(shots + QStringLiteral("/update-dialog-offscreen.png"));
        form->reject();
    });
    poll.start(20);
    QSignalSpy ended(&update, &TUpdate::CheckEnded);
    update.Execute(uoShowAlways | uoShowDetails | uoInstallSilent);
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(label1, UpdateText(12014));
    QCOMPARE(message, QStringLiteral("News\nhere"));
    QCOMPARE(caption, QStringLiteral("Zelvo updater"));
    QVERIFY(memo.contains(QStringLiteral("5.0.1.23 - Major Update")));
    // The change text "- one- two" is split so that each dash starts its own line.
    QVERIFY(memo.contains(QStringLiteral("\n- one\n- two")));
    QVERIFY(detailsOpen);
    QCOMPARE(update.UpdateResult(), urNone);
}

// A check the user asked for whose index cannot be fetched says so; a timed one stays silent.
void TestUpdate::directCheckThatFailsSaysSo()
{
    // The first pass is the check the user asked for and expects exactly one message, text 12007;
    // the second, with no options, expects none.
    for (const TUpdateOptions options : {TUpdateOptions(uoShowAlways), TUpdateOptions(0)}) {
        TUpdate update;
        update.SetSoftwareURL(fServer.Url(QStringLiteral("/missing.xml")));
        update.SetConfigFile(fDir.filePath(QStringLiteral("ZelvoUpd.xml")));
        TMessageCatcher messages;
        QSignalSpy ended(&update, &TUpdate::CheckEnded);
        update.Execute(options);
        // Wait for the end before reading the messages, or the empty list in the silent pass would
        // prove nothing.
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(messages.texts,
                 options & uoShowAlways ? QStringList({UpdateText(12007)}) : QStringList());
    }
}

void TestUpdate::installOpensTheBrowserAndDownloadsNothing()
{
    TFakeDesktop desktop;
    // The recorder for xdg-open has to be in place before the button is clicked, so that the
    // launch is recorded instead of opening a real browser.
    desktop.isolatePath();
    desktop.addRecorder(QStringLiteral("xdg-open"));
    // The download address points at the test server, so that any attempt by the program to fetch
    // the installer would show up in the server's log.
    index(pad(QStringLiteral("6.0"), {}, fServer.Url(QStringLiteral("/dl/setup.exe")).toUtf8()));
    TCheckUpdateResult out;
    std::atomic_bool abandoned{false};
    TCheckUpdateThread::Check(input(uoShowAlways), out, abandoned);
    QVERIFY(out.RunForm);
    TUpdate update;
    update.SetSuffix64(QStringLiteral("_x64"));
    // This TUpdate never runs a check of its own, so the document from the direct call is copied
    // into it before the form is filled.
    update.PAD().Assign(*out.PAD);
    TUpdateForm form;
    form.Fill(update, out);
    // The zero timer fires only once an event loop runs, which is inside the modal Execute()
    // below; the click therefore reaches a dialog that is already running.
    QTimer::singleShot(0, &form, [&] { Q_EMIT form.AeroButton1->OnClick(form.AeroButton1); });
    QCOMPARE(form.Execute(update, uoShowAlways), int(QDialog::Accepted));
    // The suffix turns /dl/setup.exe into /dl/setup_x64.exe, and the label and the browser's
    // argument must agree on it.
    QCOMPARE(form.Label6->text(), fServer.Url(QStringLiteral("/dl/setup_x64.exe")));
    // The launch happens in a separate process, so wait for it before reading its arguments.
    QTRY_VERIFY_WITH_TIMEOUT(desktop.started(QStringLiteral("xdg-open")),
                             TFakeDesktop::kStartTimeout);
    QCOMPARE(desktop.arguments(QStringLiteral("xdg-open")),
             QStringList{fServer.Url(QStringLiteral("/dl/setup_x64.exe"))});
    QVERIFY(!fServer.Log().contains("/dl/"));
    // A support link that is not a web address opens nothing.
    QVERIFY(!TUpdateForm::OpenWebAddress(QStringLiteral("file:///x")));
    QVERIFY(!TUpdateForm::OpenWebAddress(QStringLiteral("javascript:alert(1)")));
}

QTEST_MAIN(TestUpdate)
#include "tst_update.moc"
