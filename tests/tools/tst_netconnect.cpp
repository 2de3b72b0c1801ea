/*
 * Exercises network shares end to end: reading and writing their settings nodes, building their
 * addresses, and connecting them through the form, TShareReconnect and the Platform gio functions.
 * Before each test, init puts a shell script named gio first on PATH; it logs its arguments to one
 * file and the password it reads to another, and the tests judge behaviour from those logs. System
 * mounts come from a mountinfo file written once in initTestCase. The last test switches back to
 * the real PATH and mounts from an FTP server on a private session bus. Calls that block in a
 * modal dialog are driven by a polling timer started beforehand.
 */
#include "foundation/contenthelpers.h"
#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "foundation/ui/twidemessageform.h"
#include "platform/networkshares.h"
#include "tests/common/ftptestserver.h"
#include "tests/common/mountlines.h"
#include "tests/common/privatebus.h"
#include "tools/tnetconnectform.h"
#include "tools/tsharereconnect.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Writes one share as the settings hold it, under the numbered Share child that GetNodes supplies
// for the index. Reconnect is never written here, so a test that needs a marked share sets it on
// the node afterwards.
void addShare(TTreeFilerNode &node,
              int index,
              const QString &description,
              const QString &share,
              const QString &group = QString(),
              const QString &password = QString(),
              bool scrambled = false)
{
    TTreeFilerNode &child = *node.GetNodes(QStringLiteral("Share"), index);
    child.WriteString(QStringLiteral("Description"), description);
    child.WriteString(QStringLiteral("Share"), share);
    // A user of "-" makes the connection anonymous: gio is then expected to be called with
    // --anonymous and no user in the address. A test that needs a named user overwrites this
    // value.
    child.WriteString(QStringLiteral("User"), QStringLiteral("-"));
    child.WriteString(QStringLiteral("Password"), scrambled ? EncodePassword(password) : password);
    // The flag is written only for a scrambled password, so a plain entry has no PasswordScrambled
    // key at all and tests that its password is taken as it stands.
    if (scrambled)
        child.WriteBool(QStringLiteral("PasswordScrambled"), true);
    child.WriteString(QStringLiteral("DefaultDrive"), QStringLiteral("x:"));
    // An empty group leaves the key out, which lets roundTrip check that such a share lands in the
    // General group.
    if (!group.isEmpty())
        child.WriteString(QStringLiteral("Group"), group);
}

// A file that is missing or can't be opened gives an empty array, the same as an empty file. A
// test that must know the log was never created asks QFile::exists instead.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The texts of the message dialog on screen, and closes it.
QString takeMessage()
{
    // With no modal window, or one of another class, the cast gives null and the result is empty,
    // so a polling caller can simply try again at its next tick.
    auto *dialog = qobject_cast<TWideMessageForm *>(QApplication::activeModalWidget());
    if (!dialog)
        return {};
    QStringList texts;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        texts.append(label->text());
    // Rejecting ends the dialog's modal loop, which lets the call under test return. The label
    // texts are collected first, while the dialog is certain to exist.
    dialog->reject();
    return texts.join(u'\n');
}

} // namespace

// Qt Test runs the private slots in the order declared, with init before each test and
// initTestCase and cleanupTestCase once around them all.
class TestNetConnect : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void roundTrip();
    void shareAddresses();
    void deleteTexts();
    void systemMountsByExactSource();
    void passwordOnlyOnStandardInput();
    void refusalShowsGiosText();
    void connectGroupConnectsOnlyTheUnconnected();
    void escapeStillSaves();
    void reconnectMountsTheMarkedShares();
    void realGioMountOfAnFtpServer();

private:
    void fakeGio(const QByteArray &mounted = QByteArray());
    // Only builds a path inside the temporary folder; nothing is created, which is how "empty" can
    // serve as a PATH entry that holds no gio.
    QString file(const char *name) const { return fDir.filePath(QLatin1String(name)); }

    QTemporaryDir fDir;
    // PATH as it was before the first test. fakeGio builds on this value, not on the current PATH,
    // so repeated calls don't pile up entries and a PATH changed by an earlier test is undone.
    QByteArray fPath;
};

void TestNetConnect::initTestCase()
{
    QVERIFY(fDir.isValid());
    // The expected messages further down are English texts, so the language is fixed before any of
    // them is compared.
    LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
    fPath = qgetenv("PATH");
    QVERIFY(QDir().mkpath(file("bin")));
    QFile mounts(file("mountinfo"));
    QVERIFY(mounts.open(QIODevice::WriteOnly));
    mounts.write(
        MountLine(20, QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/sda1")));
    // This is the one share the system has mounted. The space in its mount point checks that the
    // path comes back whole, as "/mnt/srv share", when systemMountsByExactSource reads it.
    mounts.write(MountLine(21,
                           QStringLiteral("/mnt/srv share"),
                           QStringLiteral("cifs"),
                           QStringLiteral("//srv/share")));
    mounts.close();
    // Both classes hold their own setting for this file, so both must be pointed at the test's
    // copy; otherwise the results would depend on what the machine has mounted.
    TNetConnectForm::SetMountInfoFile(file("mountinfo"));
    TShareReconnect::SetMountInfoFile(file("mountinfo"));
}

void TestNetConnect::init()
{
    // The script appends to its logs, so they have to go before each test or lines from the
    // previous one would be counted.
    QFile::remove(file("args"));
    QFile::remove(file("stdin"));
    fakeGio();
}

void TestNetConnect::cleanupTestCase()
{
    qputenv("PATH", fPath);
    TNetConnectForm::SetMountInfoFile(QString());
    TShareReconnect::SetMountInfoFile(QString());
}

namespace {

// Runs a reconnection of node's marked shares to its end: the failures' texts and how many were
// mounted.
QStringList reconnect(TTreeFilerNode &node, int &connected)
{
    TShareReconnect reconnect;
    // Both spies are attached before Start, so a signal emitted while Start is still running is
    // recorded too.
    QSignalSpy failed(&reconnect, &TShareReconnect::Failed);
    QSignalSpy finished(&reconnect, &TShareReconnect::Finished);
    reconnect.Start(node);
    // Stays -1 if the run never finishes, which sets that case apart from a finished run that
    // mounted nothing and reports 0.
    connected = -1;
    // gio's own limit bounds each mount; this only guards against a test that never ends.
    if (!reconnect.Running() || !finished.wait(300000))
        return {QStringLiteral("(did not run)")};
    connected = finished.first().first().toInt();
    QStringList texts;
    for (const QList<QVariant> &signal : std::as_const(failed))
        texts.append(signal.first().toString());
    return texts;
}

} // namespace

// A gio of the test's own first on PATH: it records its arguments and what it read, lists the
// given mounts, and accepts the password "secret" only.
void TestNetConnect::fakeGio(const QByteArray &mounted)
{
    const QString gio = file("bin/gio");
    QFile script(gio);
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("#!/bin/sh\n"
                 "echo \"$*\" >> '"
                 + QFile::encodeName(file("args"))
                 + "'\n"
                   "if [ \"$1 $2\" = \"mount -l\" ]; then printf '%s' '"
                 + mounted
                 + "'; exit 0; fi\n"
                   "if [ \"$1\" = info ]; then exit 1; fi\n"
                   "if [ \"$1 $2\" = \"mount -u\" ]; then exit 0; fi\n"
                   "printf 'Password: '\n"
                   "read answer\n"
                   "echo \"$answer\" >> '"
                 + QFile::encodeName(file("stdin"))
                 + "'\n"
                   "[ \"$answer\" = secret ] && exit 0\n"
                   "for last; do :; done\n"
                   "echo \"gio: $last: Permission denied\" >&2\n"
                   "exit 2\n");
    // The file must be closed before it is run, since Linux refuses to execute a file still open
    // for writing.
    script.close();
    QFile::setPermissions(gio, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The first match on PATH wins, so this hides an installed gio from every process started
    // afterwards.
    qputenv("PATH", QFile::encodeName(file("bin")) + ':' + fPath);
}

void TestNetConnect::roundTrip()
{
    TTreeFilerNode node;
    addShare(node,
             0,
             QStringLiteral("Old"),
             QStringLiteral("//h/old"),
             QString(),
             QStringLiteral("plain"));
    addShare(node,
             1,
             QStringLiteral("Office"),
             QStringLiteral("\\\\h\\office"),
             QStringLiteral("Work"),
             QStringLiteral("s3cret"),
             true);
    addShare(node,
             2,
             QStringLiteral("Also general"),
             QStringLiteral("//h/two"),
             QStringLiteral("General"));
    TNetConnectForm form;
    form.ReadFromFiler(node);
    QList<TShare *> shares = form.Shares();
    // Shares come back ordered by group: the two General ones first, then Work. Office was stored
    // at index 1 and is therefore found at index 2, both here and in the written node.
    QCOMPARE(shares.size(), 3);
    QCOMPARE(shares[0]->Description, QStringLiteral("Old"));
    QCOMPARE(shares[0]->Group, QStringLiteral("General"));
    QCOMPARE(shares[0]->Password, QStringLiteral("plain"));
    QCOMPARE(shares[0]->User, QStringLiteral("-"));
    QCOMPARE(shares[1]->Description, QStringLiteral("Also general"));
    QCOMPARE(shares[2]->Password, QStringLiteral("s3cret"));
    QCOMPARE(shares[2]->Drive, QStringLiteral("x:"));
    // The top level of the list holds the groups, General and Work, with the shares beneath them.
    QCOMPARE(form.ListView1->topLevelItemCount(), 2);

    TTreeFilerNode written;
    written.GetNodes(QStringLiteral("Share"), 7); // stale children go
    form.WriteToFiler(written);
    // GetNodesMax gives the highest index, not a count: three shares are 0 to 2. A result of 7
    // would mean the child made above had survived the writing.
    QCOMPARE(written.GetNodesMax(QStringLiteral("Share")), 2);
    TTreeFilerNode &office = *written.GetNodes(QStringLiteral("Share"), 2);
    QVERIFY(office.ReadBool(QStringLiteral("PasswordScrambled"), false));
    QVERIFY(office.ReadString(QStringLiteral("Password"), QString()) != QLatin1String("s3cret"));
    QStringList order;
    for (int i = 0; i < office.NodeCount(); ++i)
        order.append(office.GetNodeByIndex(i)->Name());
    // Pins the order of the keys as well as their names. Reconnect is written although the node
    // that was read had none.
    QCOMPARE(order,
             (QStringList{"Description",
                          "Share",
                          "User",
                          "Password",
                          "PasswordScrambled",
                          "DefaultDrive",
                          "Group",
                          "Reconnect"}));
    TNetConnectForm again;
    again.ReadFromFiler(written);
    QCOMPARE(again.Shares()[2]->Password, QStringLiteral("s3cret"));
    QCOMPARE(again.Shares()[0]->Password, QStringLiteral("plain"));
}

void TestNetConnect::shareAddresses()
{
    // Backslashes, a trailing slash and the host:/path form of NFS each have to end in one normal
    // address without a final slash, because mounted addresses are compared with it as text. An
    // address that already has a scheme keeps it, and its port.
    QCOMPARE(Platform::ShareURI(QStringLiteral("\\\\server\\share")),
             QStringLiteral("smb://server/share"));
    QCOMPARE(Platform::ShareURI(QStringLiteral("//server/share/")),
             QStringLiteral("smb://server/share"));
    QCOMPARE(Platform::ShareURI(QStringLiteral("host:/export")),
             QStringLiteral("nfs://host/export"));
    QCOMPARE(Platform::ShareURI(QStringLiteral("ftp://127.0.0.1:21/")),
             QStringLiteral("ftp://127.0.0.1:21"));
}

void TestNetConnect::deleteTexts()
{
    // The name matters only when exactly one connection is selected: with three the text gives the
    // count, and with none it asks for a selection.
    QCOMPARE(TNetConnectForm::DeleteQuestion(0, QString()),
             QStringLiteral("Please select a network connection to delete"));
    QCOMPARE(TNetConnectForm::DeleteQuestion(1, QStringLiteral("Office")),
             QStringLiteral("Delete network connection \"Office\"?"));
    QCOMPARE(TNetConnectForm::DeleteQuestion(3, QStringLiteral("Office")),
             QStringLiteral("Delete 3 network connections?"));
}

void TestNetConnect::systemMountsByExactSource()
{
    TTreeFilerNode node;
    addShare(node, 0, QStringLiteral("Mounted"), QStringLiteral("//srv/share"));
    addShare(node, 1, QStringLiteral("Other case"), QStringLiteral("//SRV/share"));
    addShare(node, 2, QStringLiteral("Backslashes"), QStringLiteral("\\\\srv\\share"));
    TNetConnectForm form;
    form.ReadFromFiler(node);
    const QList<TShare *> shares = form.Shares();
    QVERIFY(form.IsConnected(shares[0]));
    QCOMPARE(form.ConnectedAt(shares[0]), QStringLiteral("/mnt/srv share"));
    QCOMPARE(form.ItemOf(shares[0])->text(1), QStringLiteral("/mnt/srv share"));
    QCOMPARE(form.ItemOf(shares[0])->text(4), GetLangText(41096));
    // The source is compared with regard to case, so //SRV/share is not taken for the mounted
    // //srv/share. Backslashes, by contrast, are only another spelling and do match.
    QVERIFY(!form.IsConnected(shares[1]));
    QVERIFY(form.IsConnected(shares[2]));
}

void TestNetConnect::passwordOnlyOnStandardInput()
{
    TTreeFilerNode node;
    addShare(node,
             0,
             QStringLiteral("Secret"),
             QStringLiteral("//h/s"),
             QString(),
             QStringLiteral("secret"),
             true);
    node.GetNodes(QStringLiteral("Share"), 0)
        ->WriteString(QStringLiteral("User"), QStringLiteral("anna"));
    addShare(node,
             1,
             QStringLiteral("Anonymous"),
             QStringLiteral("//h/anon"),
             QString(),
             QStringLiteral("secret"));
    TNetConnectForm form;
    form.ReadFromFiler(node);
    for (TShare *share : form.Shares())
        QVERIFY(form.ConnectItem(form.ItemOf(share), true, false));
    const QByteArray args = readAll(file("args"));
    QVERIFY(args.contains("mount smb://anna@h/s"));
    QVERIFY(args.contains("mount --anonymous smb://h/anon"));
    // Arguments can be read by other processes in the process list, so the password may not appear
    // in any gio call. The search covers the whole log, listing calls included.
    QVERIFY(!args.contains("secret"));
    // One line for each share: the scrambled password arrives decoded, and the anonymous share's
    // password is handed over as well.
    QCOMPARE(readAll(file("stdin")), QByteArray("secret\nsecret\n"));
}

void TestNetConnect::refusalShowsGiosText()
{
    TTreeFilerNode node;
    addShare(node,
             0,
             QStringLiteral("Wrong"),
             QStringLiteral("//h/w"),
             QString(),
             QStringLiteral("nope"));
    TNetConnectForm form;
    form.ReadFromFiler(node);
    QString message;
    QTimer poll;
    // ConnectItem doesn't return until its message is closed, so the timer has to read and dismiss
    // the dialog from inside that modal loop. Once a text is held, later ticks do nothing.
    connect(&poll, &QTimer::timeout, this, [&] {
        if (message.isEmpty())
            message = takeMessage();
    });
    poll.start(20);
    QVERIFY(!form.ConnectItem(form.ItemOf(form.Shares()[0]), true, true));
    QVERIFY2(message.contains(QStringLiteral("//h/w")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("gio: smb://h/w: Permission denied")),
             qPrintable(message));
    QVERIFY(!form.IsConnected(form.Shares()[0]));
    // Without gio the reason says what to install.
    qputenv("PATH", QFile::encodeName(file("empty")));
    QString error;
    QVERIFY(!Platform::GioMount(QStringLiteral("smb://h/w"), QString(), QString(), error));
    QVERIFY(error.contains(QStringLiteral("gvfs-backends")));
}

void TestNetConnect::connectGroupConnectsOnlyTheUnconnected()
{
    fakeGio("Mount(0): b on h -> smb://h/b/\n");
    TTreeFilerNode node;
    addShare(node,
             0,
             QStringLiteral("A"),
             QStringLiteral("//h/a"),
             QStringLiteral("G"),
             QStringLiteral("secret"));
    addShare(node,
             1,
             QStringLiteral("B"),
             QStringLiteral("//h/b"),
             QStringLiteral("G"),
             QStringLiteral("secret"));
    addShare(node,
             2,
             QStringLiteral("C"),
             QStringLiteral("//srv/share"),
             QStringLiteral("G"),
             QStringLiteral("secret"));
    addShare(node,
             3,
             QStringLiteral("D"),
             QStringLiteral("//h/d"),
             QStringLiteral("G"),
             QStringLiteral("secret"));
    addShare(node,
             4,
             QStringLiteral("Elsewhere"),
             QStringLiteral("//h/e"),
             QStringLiteral("H"),
             QStringLiteral("secret"));
    TNetConnectForm form;
    form.ReadFromFiler(node);
    QVERIFY(form.IsConnected(form.Shares()[1]));
    // The current item decides which group is connected: A stands for G, which leaves Elsewhere in
    // H alone.
    form.ListView1->setCurrentItem(form.ItemOf(form.Shares()[0]));
    QFile::remove(file("args"));
    form.ConnectGroup(true);
    QStringList mounts;
    // Calls that only list mounts are logged too, so just the anonymous mount lines are compared.
    // B is skipped because gio lists it and C because the mountinfo file does, which leaves A and
    // D in their stored order.
    for (const QByteArray &line : readAll(file("args")).split('\n'))
        if (line.startsWith("mount --anonymous"))
            mounts.append(QString::fromUtf8(line));
    QCOMPARE(mounts, (QStringList{"mount --anonymous smb://h/a", "mount --anonymous smb://h/d"}));
    // Only with this variable set is the window shown and its picture saved to the named folder;
    // an ordinary run skips this.
    const QString shots = qEnvironmentVariable("ZELVO_SHOTS_DIR");
    if (!shots.isEmpty()) {
        form.Translate();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.grab().save(shots + QStringLiteral("/netconnect.png")));
    }
}

void TestNetConnect::escapeStillSaves()
{
    TTreeFilerNode settings;
    addShare(*settings.GetNodeByName(QStringLiteral("NetConnect")),
             0,
             QStringLiteral("Kept"),
             QStringLiteral("//h/k"));
    // Counts the progress of the dialogs: 0 waits for the form, 1 has asked for a new connection,
    // 2 has accepted the edit dialog, 3 has pressed Escape. Each stage moves on before acting or
    // only once, so repeated ticks can't add a second share.
    int step = 0;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *edit = qobject_cast<TNetConnectEdit *>(modal)) {
            QCOMPARE(edit->Group(), QStringLiteral("General"));
            QVERIFY(!edit->UserName().isEmpty());
            edit->SetDescription(QStringLiteral("Added"));
            edit->SetShare(QStringLiteral("//h/added"));
            edit->accept();
            step = 2;
        } else if (auto *form = qobject_cast<TNetConnectForm *>(modal)) {
            if (step == 0) {
                step = 1;
                // Posted instead of called directly, so this handler returns before the edit
                // dialog opens its own modal loop. Qt doesn't fire a timer again while its handler
                // is running, and the poll is needed to fill in that dialog.
                QTimer::singleShot(0, form, [form] { form->AddConnection(); });
            } else if (step == 2) {
                step = 3;
                QTest::keyClick(form, Qt::Key_Escape);
            }
        }
    });
    poll.start(20);
    // Blocks until the form closes, so the timer must already be running. The checks below see
    // what was saved after Escape.
    ShowNetConnect(settings);
    QCOMPARE(step, 3);
    TTreeFilerNode &node = *settings.GetNodeByName(QStringLiteral("NetConnect"));
    // The highest index is 1, so there are two shares: the one kept and the one added before
    // Escape.
    QCOMPARE(node.GetNodesMax(QStringLiteral("Share")), 1);
    QStringList shares;
    for (int i = 0; i < 2; ++i)
        shares.append(
            node.GetNodes(QStringLiteral("Share"), i)->ReadString(QStringLiteral("Share"), {}));
    QCOMPARE(shares, (QStringList{"//h/k", "//h/added"}));
}

// At start only the shares marked to reconnect are mounted, those connected already (here: by
// the system) are left, and each one gio refuses is named with gio's reason.
void TestNetConnect::reconnectMountsTheMarkedShares()
{
    TTreeFilerNode node;
    addShare(node, 0, QStringLiteral("Good"), QStringLiteral("//h/good"), {}, "secret", true);
    addShare(node, 1, QStringLiteral("Refused"), QStringLiteral("//h/refused"), {}, "wrong", true);
    addShare(node, 2, QStringLiteral("Unmarked"), QStringLiteral("//h/unmarked"), {}, "secret");
    addShare(node, 3, QStringLiteral("System"), QStringLiteral("//srv/share"), {}, "secret");
    // System is marked as well, so it is left out below because the mountinfo file shows it
    // mounted, not for want of the mark.
    for (int marked : {0, 1, 3})
        node.GetNodes(QStringLiteral("Share"), marked)
            ->WriteBool(QStringLiteral("Reconnect"), true);
    int connected = 0;
    QCOMPARE(reconnect(node, connected),
             QStringList{QStringLiteral(
                 "Cannot connect Refused: gio: smb://h/refused: Permission denied")});
    QCOMPARE(connected, 1);
    // The exact log shows that the mounts are listed once, before any attempt, and that shares are
    // then tried in stored order, with a refusal or a skipped share starting no further call.
    QCOMPARE(readAll(file("args")),
             QByteArray(
                 "mount -l\nmount --anonymous smb://h/good\nmount --anonymous smb://h/refused\n"));
    QCOMPARE(readAll(file("stdin")), QByteArray("secret\nwrong\n"));

    // Without gio every marked share is named with the reason.
    qputenv("PATH", QFile::encodeName(file("empty")));
    QStringList texts = reconnect(node, connected);
    qputenv("PATH", QFile::encodeName(file("bin")) + ':' + fPath);
    // Two, though three shares are marked: System is still found in the mountinfo file, which
    // needs no gio.
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts.first().startsWith(QStringLiteral("Cannot connect Good: ")),
             qPrintable(texts.first()));
    QCOMPARE(connected, 0);

    // Nothing marked: nothing runs, not even the list of mounts.
    TTreeFilerNode none;
    addShare(none, 0, QStringLiteral("Unmarked"), QStringLiteral("//h/unmarked"));
    QFile::remove(file("args"));
    TShareReconnect idle;
    idle.Start(none);
    QVERIFY(!idle.Running());
    QVERIFY(!QFile::exists(file("args")));
}

void TestNetConnect::realGioMountOfAnFtpServer()
{
    // Takes the script that init has just installed off PATH, so that the real gio is found.
    qputenv("PATH", fPath);
    // gvfs keeps its sockets in the runtime folder.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QDir().mkpath(runtime);
    if (Platform::GioProgram().isEmpty())
        QSKIP("gio is not installed (libglib2.0-bin)");
    if (!QFile::exists(QStringLiteral("/usr/libexec/gvfsd")))
        QSKIP("gvfsd is not installed (gvfs-daemons, gvfs-backends)");
    if (!TFtpTestServer::Available())
        QSKIP("the FTP test server needs python3-pyftpdlib");
    TPrivateBus bus;
    if (!bus.start())
        QSKIP("no private session bus could start (dbus-daemon)");
    // Set before the first mount, because gio processes started from here inherit it and so reach
    // gvfs on the private bus rather than on the user's session.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address());
    TFtpTestServer server;
    QVERIFY(server.Start({QStringLiteral("--anonymous")}));
    const QString uri = QStringLiteral("ftp://127.0.0.1:%1").arg(server.Port());
    QString error;
    if (!Platform::GioMount(uri, QStringLiteral("-"), QString(), error))
        QSKIP(qPrintable(QStringLiteral("gvfs cannot mount here: ") + error));
    QVERIFY(Platform::GioMountedURIs().contains(uri));
    QVERIFY(Platform::GioUnmount(uri, error));
    QVERIFY2(!Platform::GioMountedURIs().contains(uri), qPrintable(error));

    // Reconnected at start: the server's share is mounted again, one nobody serves is named.
    TFtpTestServer closed;
    // Started only to obtain a port and then stopped, so nothing answers there. The first server
    // is still running on its own port, so the two addresses can't be the same.
    QVERIFY(closed.Start({QStringLiteral("--anonymous")}));
    const QString gone = QStringLiteral("ftp://127.0.0.1:%1").arg(closed.Port());
    closed.Stop();
    TTreeFilerNode node;
    addShare(node, 0, QStringLiteral("Served"), uri);
    addShare(node, 1, QStringLiteral("Gone"), gone);
    for (int marked : {0, 1})
        node.GetNodes(QStringLiteral("Share"), marked)
            ->WriteBool(QStringLiteral("Reconnect"), true);
    int connected = 0;
    const QStringList failures = reconnect(node, connected);
    QCOMPARE(connected, 1);
    QCOMPARE(failures.size(), 1);
    QVERIFY2(failures.first().startsWith(QStringLiteral("Cannot connect Gone: ")),
             qPrintable(failures.first()));
    QVERIFY(Platform::GioMountedURIs().contains(uri));
    QVERIFY(!Platform::GioMountedURIs().contains(gone));
    // Undoes the mount made by the reconnection while the server and the bus are still alive; both
    // end with this function.
    QVERIFY(Platform::GioUnmount(uri, error));
}

// The class is declared in this source file, so the moc output has to be included below it for its
// slots to be known to Qt Test.
QTEST_MAIN(TestNetConnect)
#include "tst_netconnect.moc"
