// The FTP tool in a real panel against a real FTP server on 127.0.0.1: the settings view that
// writes the site file at every edit, the anonymous login's round trip, new sites, the log pump,
// the view switches and the buttons, the advanced options dialog, and the panel's FTP command.
// With ZELVO_SHOTS_DIR set, pictures of the three views are saved there (run under a display
// server: QT_QPA_PLATFORM=xcb).
#include "archives/ftp/tzelvoftp.h"
#include "archives/ftp/tzelvoftpconfig.h"
#include "archives/ftp/tzelvoftpfolder.h"
#include "archives/ftp/tzelvoftpsite.h"
#include "controls/taerobutton.h"
#include "controls/tzelvorollup.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/ttreefilernode.h"
#include "operations/tzelvooperationhandler.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/zelvopanelthreads.h"
#include "tests/common/ftptestserver.h"
#include "tests/common/temptree.h"
#include "tools/tftpadvancedform.h"
#include "tools/tzelvoftptool.h"
#include "tools/tzelvoftptoolframe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <thread>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The "key=value" lines of a site file's bytes, by key.
QMap<QString, QString> keysOf(const QByteArray &bytes)
{
    QMap<QString, QString> result;
    const QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            result.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return result;
}

QMap<QString, QString> keys(const QString &path)
{
    return keysOf(readAll(path));
}

std::unique_ptr<TZelvoFTPConfig> loadSite(const QString &name)
{
    auto config = TZelvoFTPConfig::CreateUnchecked(TZelvoFTPConfig::SiteFilePath(name));
    config->LoadConfig();
    return config;
}

bool listed(const TZelvoListView *list)
{
    return list->Activated() && !list->DelayUpdatePending() && list->Busy().isEmpty()
           && list->FolderItem() && list->Folder();
}

QStringList names(TZelvoListView *list)
{
    QStringList result;
    for (int i = 0; i < list->ItemCount(); ++i)
        result << list->GetFiles(i)->GetName();
    return result;
}

// A click of a painted button, as the mouse gives it.
void press(TAeroButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

QString focusedName(const TZelvoListView *list)
{
    const auto *focused = static_cast<const TZelvoListItem *>(list->FocusedItem());
    return focused ? focused->File()->GetName() : QString();
}

} // namespace

class tst_FTPTool : public QObject
{
    Q_OBJECT

    TempTree fTree;
    QStringList fAnswers;  // the input dialog's answers, in order
    QStringList fMessages; // the messages shown
    QStringList fListMessages;
    std::unique_ptr<TFtpTestServer> fServer;
    std::unique_ptr<TZelvoPanel> fPanel;

    TZelvoListView *list() const { return fPanel->ListView(); }
    TZelvoFTPTool *tool() const { return fPanel->Tools().LocateToolFrame<TZelvoFTPTool>(); }
    TZelvoFTPToolFrame *frame() const { return tool() ? tool()->Frame() : nullptr; }

    QString sitePath(const QString &name) const
    {
        return GetSettingsFolder() + u'/' + name + QStringLiteral(".ftp");
    }
    void writeSite(const QString &name, const std::function<void(TZelvoFTPConfig &)> &edit = {})
    {
        auto config = TZelvoFTPConfig::CreateUnchecked(sitePath(name));
        config->Host = QStringLiteral("127.0.0.1");
        config->Port = fServer ? fServer->Port() : 1;
        config->Anonymous = true;
        if (edit)
            edit(*config);
        QVERIFY(config->SaveConfig());
    }
    bool startServer(const QStringList &switches = {})
    {
        fServer = std::make_unique<TFtpTestServer>();
        QFile file(fServer->Root() + QStringLiteral("/readme.txt"));
        if (!file.open(QIODevice::WriteOnly) || file.write("hello") != 5)
            return false;
        file.close();
        return fServer->Start(QStringList{QStringLiteral("--anonymous")} + switches);
    }

    // The panel lists the sites folder, with the FTP tool open under it.
    void openSites()
    {
        const std::unique_ptr<TZelvoFile> sites = CreateFTPFolderItem();
        fPanel->SetFolderItem(sites.get());
        QTRY_VERIFY(listed(list()) && IsFTPSitesFolder(list()->Folder()));
        QTRY_VERIFY(frame() && !frame()->ConnectedMode());
    }
    void openLocal(const QString &relative)
    {
        const std::unique_ptr<TZelvoFile> folder = DiskFileFromPath(fTree.path(relative));
        fPanel->SetFolderItem(folder.get());
        QTRY_VERIFY(listed(list())
                    && list()->FolderItem()->GetFileSystemPath() == fTree.path(relative));
    }
    // Focuses the site named name in the sites folder; the frame shows it.
    void focusSite(const QString &name)
    {
        const std::unique_ptr<TZelvoFile> item(
            TZelvoFTPConfig::CreateFromZelvoPath(QStringLiteral("FTP:/") + name, perExists));
        QVERIFY(item);
        fPanel->SetFocusedFile(item.get());
        QTRY_COMPARE(focusedName(list()), name + QStringLiteral(".ftp"));
        QTRY_VERIFY(frame()->Config() && frame()->Config()->GetFileSystemPath() == sitePath(name));
    }
    // Enters the site through the Connect button.
    void enterSite(const QString &name)
    {
        focusSite(name);
        press(frame()->btnConnect());
        QTRY_VERIFY_WITH_TIMEOUT(
            listed(list()) && list()->FolderItem()->ZelvoPath() == QStringLiteral("FTP:/") + name,
            15000);
        QTRY_VERIFY(frame() && frame()->ConnectedMode());
    }
    void typeInto(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        qputenv("ZELVO_SETTINGS_DIR", fTree.folder(QStringLiteral("settings")).toUtf8());
        ResetProgramPaths();
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
        InitializeShellFiles();
        RegisterStorageFolderClasses();
        RegisterFTPSiteStorage();
        RegisterFTPSites();
        RegisterFTPTool();
        SetFTPInputQueryHook([this](const QString &, const QString &, QString &value, QChar) {
            if (fAnswers.isEmpty())
                return false;
            value = fAnswers.takeFirst();
            return true;
        });
        SetFTPMessageHook([this](const QString &text) { fMessages << text; });
        // A site that cannot be listed reports it: recorded, not shown.
        TZelvoListView::SetMessageHook([this](const QString &text) { fListMessages << text; });
        TZelvoPanel::SetMessageHook([this](const QString &text) { fListMessages << text; });
        fTree.file(QStringLiteral("local/one.txt"), "1");
        fTree.folder(QStringLiteral("other"));
    }
    void cleanupTestCase()
    {
        fPanel.reset();
        GlobalFolders().Storages().DeleteAllStorages();
        SetFTPMessageHook({});
        SetFTPInputQueryHook({});
        TZelvoListView::SetMessageHook({});
        TZelvoPanel::SetMessageHook({});
        UnregisterFTPTool();
        UnregisterFTPSites();
        UnregisterFTPSiteStorage();
        UnregisterStorageFolderClasses();
        FreeGlobalOperationHandler();
        FreeZelvoListWorkers();
        FinalizeShellFiles();
        FinalizeDiskFiles();
    }
    void init()
    {
        // Every site file goes: each test makes its own.
        for (const QString &name : QDir(GetSettingsFolder()).entryList({QStringLiteral("*.ftp")}))
            QFile::remove(GetSettingsFolder() + u'/' + name);
        fAnswers.clear();
        fMessages.clear();
        fPanel = std::make_unique<TZelvoPanel>();
        fPanel->resize(760, 560);
        fPanel->Initialize(true, false);
        fPanel->show();
        fPanel->ListView()->SetActivated(true);
    }
    void cleanup()
    {
        fPanel.reset();
        // A listing still on its thread holds its storage until it ends.
        QTRY_VERIFY_WITH_TIMEOUT(GlobalFolders().Storages().ObtainCount() == 0, 60000);
        GlobalFolders().Storages().DeleteAllStorages();
        fServer.reset();
    }

    // The tool comes with the sites folder, shows the focused site read freshly from its file,
    // and goes with any other folder.
    void focusShowsTheSiteFromItsFile()
    {
        writeSite(QStringLiteral("alpha"), [](TZelvoFTPConfig &c) {
            c.Host = QStringLiteral("alpha.example");
            c.Port = 2121;
            c.Anonymous = false;
            c.Username = QStringLiteral("ann");
            c.Password = QStringLiteral("pw-1");
            c.Passive = false;
            c.Comment = {QStringLiteral("first"), QStringLiteral("second")};
        });
        writeSite(QStringLiteral("beta"), [](TZelvoFTPConfig &c) {
            c.Host = QStringLiteral("beta.example");
            c.UseIPv6 = true;
        });
        openLocal(QStringLiteral("local"));
        QVERIFY(!tool());
        openSites();
        QCOMPARE(names(list()), (QStringList{"New...", "alpha.ftp", "beta.ftp"}));
        focusSite(QStringLiteral("alpha"));
        TZelvoFTPToolFrame *f = frame();
        QCOMPARE(f->edtHost()->text(), QStringLiteral("alpha.example"));
        QCOMPARE(f->edtPort()->text(), QStringLiteral("2121"));
        QCOMPARE(f->edtUser()->text(), QStringLiteral("ann"));
        QCOMPARE(f->edtPassword()->text(), QStringLiteral("pw-1"));
        QCOMPARE(f->edtPassword()->echoMode(), QLineEdit::Password);
        QVERIFY(!f->cbAnonymous()->isChecked() && !f->cbPassive()->isChecked());
        QVERIFY(!f->cbUseIPv6()->isChecked());
        QCOMPARE(f->mmComment()->toPlainText(), QStringLiteral("first\nsecond"));
        QVERIFY(f->ZelvoRollUp1()->Caption().endsWith(QStringLiteral("alpha.example")));

        // Changed behind the tool's back: the next focus reads the file again.
        writeSite(QStringLiteral("beta"), [](TZelvoFTPConfig &c) {
            c.Host = QStringLiteral("beta-2.example");
            c.Port = 990;
            c.UseIPv6 = true;
        });
        const QByteArray alphaBefore = readAll(sitePath(QStringLiteral("alpha")));
        focusSite(QStringLiteral("beta"));
        QCOMPARE(f->edtHost()->text(), QStringLiteral("beta-2.example"));
        QVERIFY(f->cbUseIPv6()->isChecked() && f->cbAnonymous()->isChecked());
        QCOMPARE(f->edtPort()->text(), QStringLiteral("990"));
        // Showing a site writes nothing.
        QCOMPARE(readAll(sitePath(QStringLiteral("alpha"))), alphaBefore);

        openLocal(QStringLiteral("other"));
        QTRY_VERIFY(!tool());
    }

    // Each keystroke in the host rewrites the file and drops the open site's connection on a
    // worker: the server sees QUIT and never answers it, and the typing goes on while the
    // connection still waits for that answer (it ends only at the client's read time-out).
    void hostTypingSavesAndDisconnects()
    {
        QVERIFY(startServer({QStringLiteral("--stall"),
                             QStringLiteral("QUIT:100"),
                             QStringLiteral("--log-close")}));
        writeSite(QStringLiteral("live"));
        openSites();
        enterSite(QStringLiteral("live"));
        QVERIFY(fServer->Log().contains("USER anonymous"));
        press(frame()->btnDisconnect());
        QTRY_VERIFY(listed(list()) && IsFTPSitesFolder(list()->Folder()));
        QTRY_COMPARE(focusedName(list()), QStringLiteral("live.ftp"));
        focusSite(QStringLiteral("live"));
        QVERIFY(GlobalFolders().Storages().FindOpenStorage(QStringLiteral("FTP:/live")));
        QVERIFY(!fServer->Log().contains("QUIT"));

        QLineEdit *host = frame()->edtHost();
        host->setFocus();
        host->end(false);
        for (const QChar c : QStringLiteral(".x")) {
            QTest::keyClick(host, c.toLatin1());
            QCOMPARE(keys(sitePath(QStringLiteral("live"))).value(QStringLiteral("Host")),
                     host->text());
            QTest::qWait(30);
        }
        QCOMPARE(host->text(), QStringLiteral("127.0.0.1.x"));
        QTRY_VERIFY(fServer->Log().contains("QUIT"));
        // Had QUIT gone out on this thread, the typing would have waited for the time-out and
        // the server would have seen the connection close by now.
        QVERIFY2(!fServer->Log().contains("(closed)"), fServer->Log().constData());
        QCOMPARE(loadSite(QStringLiteral("live"))->Host, QStringLiteral("127.0.0.1.x"));
    }

    // Anonymous hides the typed login behind "anonymous" and the placeholder address; the file
    // keeps the real user and password all along.
    void anonymousRoundTrip()
    {
        writeSite(QStringLiteral("login"), [](TZelvoFTPConfig &c) {
            c.Anonymous = false;
            c.Username = QStringLiteral("ann");
            c.Password = QStringLiteral("s3cret");
        });
        openSites();
        focusSite(QStringLiteral("login"));
        TZelvoFTPToolFrame *f = frame();
        // A user typed before the box is checked is what comes back.
        f->edtUser()->selectAll();
        typeInto(f->edtUser(), QStringLiteral("bob"));
        QCOMPARE(loadSite(QStringLiteral("login"))->Username, QStringLiteral("bob"));

        f->cbAnonymous()->click();
        QCOMPARE(f->edtUser()->text(), TZelvoFTPToolFrame::AnonymousUser);
        QCOMPARE(f->edtPassword()->text(), TZelvoFTPToolFrame::AnonymousPlaceholder);
        QCOMPARE(f->edtPassword()->echoMode(), QLineEdit::Normal);
        QVERIFY(!f->edtUser()->isEnabled() && !f->edtPassword()->isEnabled());
        std::unique_ptr<TZelvoFTPConfig> saved = loadSite(QStringLiteral("login"));
        QVERIFY(saved->Anonymous);
        QCOMPARE(saved->Username, QStringLiteral("bob"));
        QCOMPARE(saved->Password, QStringLiteral("s3cret"));
        QVERIFY(!readAll(sitePath(QStringLiteral("login"))).contains("s3cret"));

        // Another edit while anonymous still keeps the real login.
        typeInto(f->edtPort(), QStringLiteral("0"));
        saved = loadSite(QStringLiteral("login"));
        QCOMPARE(saved->Username, QStringLiteral("bob"));
        QCOMPARE(saved->Password, QStringLiteral("s3cret"));

        f->cbAnonymous()->click();
        QCOMPARE(f->edtUser()->text(), QStringLiteral("bob"));
        QCOMPARE(f->edtPassword()->text(), QStringLiteral("s3cret"));
        QCOMPARE(f->edtPassword()->echoMode(), QLineEdit::Password);
        QVERIFY(f->edtUser()->isEnabled() && f->edtPassword()->isEnabled());
        saved = loadSite(QStringLiteral("login"));
        QVERIFY(!saved->Anonymous);
        QCOMPARE(saved->Password, QStringLiteral("s3cret"));
    }

    // An empty port saves 21; passive and IPv6 clicks are saved.
    void portAndBoxesAreSaved()
    {
        writeSite(QStringLiteral("ports"), [](TZelvoFTPConfig &c) { c.Port = 2121; });
        openSites();
        focusSite(QStringLiteral("ports"));
        TZelvoFTPToolFrame *f = frame();
        f->edtPort()->setFocus();
        f->edtPort()->selectAll();
        QTest::keyClick(f->edtPort(), Qt::Key_Delete);
        QCOMPARE(f->edtPort()->text(), QString());
        QCOMPARE(keys(sitePath(QStringLiteral("ports"))).value(QStringLiteral("port")),
                 QStringLiteral("21"));
        typeInto(f->edtPort(), QStringLiteral("x1"));
        QCOMPARE(loadSite(QStringLiteral("ports"))->Port, 21);
        const bool passive = f->cbPassive()->isChecked();
        f->cbPassive()->click();
        f->cbUseIPv6()->click();
        std::unique_ptr<TZelvoFTPConfig> saved = loadSite(QStringLiteral("ports"));
        QCOMPARE(saved->Passive, !passive);
        QVERIFY(saved->UseIPv6);
    }

    // A certificate trusted by a listing while the tool showed the site survives the tool's
    // next save; a new host forgets it.
    void trustStoredMeanwhileSurvivesAnEdit()
    {
        writeSite(QStringLiteral("trusted"), [](TZelvoFTPConfig &c) { c.Port = 2121; });
        openSites();
        focusSite(QStringLiteral("trusted"));
        {
            std::unique_ptr<TZelvoFTPConfig> listing = loadSite(QStringLiteral("trusted"));
            listing->TrustedCertificate = QStringLiteral("AB:CD");
            QVERIFY(listing->SaveConfig());
        }
        TZelvoFTPToolFrame *f = frame();
        typeInto(f->edtPort(), QStringLiteral("2"));
        QCOMPARE(loadSite(QStringLiteral("trusted"))->TrustedCertificate, QStringLiteral("AB:CD"));
        typeInto(f->edtHost(), QStringLiteral("x"));
        QCOMPARE(loadSite(QStringLiteral("trusted"))->TrustedCertificate, QString());
    }

    // "New": the refused characters leave the name; an empty result or an existing site is
    // refused with a message, and nothing is written.
    void newSites()
    {
        writeSite(QStringLiteral("kept"), [](TZelvoFTPConfig &c) { c.Port = 4021; });
        openSites();
        focusSite(QStringLiteral("kept"));
        const QByteArray kept = readAll(sitePath(QStringLiteral("kept")));
        fAnswers = {QStringLiteral("a/b")};
        press(frame()->btnNew());
        QVERIFY(fMessages.isEmpty());
        QVERIFY(QFile::exists(sitePath(QStringLiteral("ab"))));
        QCOMPARE(loadSite(QStringLiteral("ab"))->Host, QStringLiteral("a/b"));
        // The new site is focused and shown; the site shown before kept its file.
        QTRY_COMPARE(focusedName(list()), QStringLiteral("ab.ftp"));
        QTRY_COMPARE(frame()->Config()->GetFileSystemPath(), sitePath(QStringLiteral("ab")));
        QCOMPARE(frame()->edtHost()->text(), QStringLiteral("a/b"));
        QCOMPARE(readAll(sitePath(QStringLiteral("kept"))), kept);

        const QStringList before = QDir(GetSettingsFolder()).entryList(QDir::Files);
        const QByteArray ab = readAll(sitePath(QStringLiteral("ab")));
        for (const QString &refused : {QStringLiteral("//"),
                                       QStringLiteral("a:b"),
                                       QStringLiteral("kept"),
                                       QStringLiteral("\"?*")}) {
            fMessages.clear();
            fAnswers = {refused};
            press(frame()->btnNew());
            // "a:b" names the existing "ab".
            QCOMPARE(fMessages.size(), 1);
            QVERIFY(fMessages.first().contains(refused));
        }
        QCOMPARE(QDir(GetSettingsFolder()).entryList(QDir::Files), before);
        QCOMPARE(readAll(sitePath(QStringLiteral("kept"))), kept);
        QCOMPARE(readAll(sitePath(QStringLiteral("ab"))), ab);
        // Cancel does nothing.
        fMessages.clear();
        press(frame()->btnNew());
        QVERIFY(fMessages.isEmpty());
        QCOMPARE(QDir(GetSettingsFolder()).entryList(QDir::Files), before);
    }

    // The pump: 1,100 lines keep the last 600 and the new ones follow; a held log lock skips the
    // round; "TLS not available..." marks the bar.
    void logPump()
    {
        writeSite(QStringLiteral("pump"),
                  [](TZelvoFTPConfig &c) { c.Host = QStringLiteral("pump.example"); });
        openSites();
        focusSite(QStringLiteral("pump"));
        TZelvoStorageLock hold(
            GlobalFolders().Storages().GetAndLockStorage(QStringLiteral("FTP:/pump"), true, false));
        auto *site = dynamic_cast<TZelvoFTPSite *>(hold.get());
        QVERIFY(site);
        TZelvoFTPToolFrame *f = frame();
        f->SetStoragePath(site->Path());
        f->SetConnectedMode(true);
        QVERIFY(f->Timer1()->isActive());
        QCOMPARE(f->Timer1()->interval(), 250);
        f->Timer1()->stop(); // driven by hand below

        for (int i = 0; i < 1100; ++i)
            site->AddLog(QStringLiteral("line %1").arg(i));
        f->PumpLog();
        QCOMPARE(f->mmLog()->document()->blockCount(), 1100);
        QCOMPARE(f->mmLog()->document()->firstBlock().text(), QStringLiteral("line 0"));
        f->PumpLog(); // nothing came: nothing trimmed
        QCOMPARE(f->mmLog()->document()->blockCount(), 1100);
        site->AddLog(QStringLiteral("new 1"));
        site->AddLog(QStringLiteral("<b>new 2</b>"));
        f->PumpLog();
        QTextDocument *log = f->mmLog()->document();
        QCOMPARE(log->blockCount(), 602);
        QCOMPARE(log->firstBlock().text(), QStringLiteral("line 500"));
        QCOMPARE(log->lastBlock().previous().text(), QStringLiteral("new 1"));
        QCOMPARE(log->lastBlock().text(), QStringLiteral("<b>new 2</b>"));
        QCOMPARE(f->mmLog()->textCursor().position(), log->characterCount() - 1);

        // A writer holding the lock: the round takes nothing and does not wait.
        site->AddLog(TZelvoFTPToolFrame::TLSNotAvailableLine);
        std::mutex &lock = site->Log()->Lock;
        std::atomic<bool> held{false};
        std::atomic<bool> release{false};
        std::thread writer([&] {
            std::lock_guard guard(lock);
            held = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        QTRY_VERIFY(held.load());
        // Returns at all only if it does not wait: the writer lets go after this round.
        f->PumpLog();
        QCOMPARE(log->blockCount(), 602);
        QVERIFY(!f->ZelvoRollUp3()->Caption().contains(QStringLiteral("Not secure")));
        release = true;
        writer.join();
        f->PumpLog();
        QCOMPARE(log->lastBlock().text(), TZelvoFTPToolFrame::TLSNotAvailableLine);
        QCOMPARE(f->ZelvoRollUp3()->Caption(),
                 GetLangText(40304) + QStringLiteral(" pump.example - (Not secure)"));

        // Back in the settings view the log is emptied and the pump stops.
        f->SetConnectedMode(false);
        QVERIFY(!f->Timer1()->isActive());
        QVERIFY(f->mmLog()->toPlainText().isEmpty());
        QVERIFY(f->Panel4()->isVisibleTo(f) && !f->Panel1()->isVisibleTo(f));
    }

    // A server that refuses TLS under "Explicit TLS (when available)": the site log says so and
    // the log bar's caption becomes the host and " - (Not secure)".
    void serverRefusingTLSMarksTheBar()
    {
        QVERIFY(startServer());
        writeSite(QStringLiteral("plain"),
                  [](TZelvoFTPConfig &c) { c.UseTLS = wutUseExplicitTLS; });
        openSites();
        enterSite(QStringLiteral("plain"));
        TZelvoFTPToolFrame *f = frame();
        QCOMPARE(f->StoragePath(), QStringLiteral("FTP:/plain"));
        QVERIFY(f->Timer1()->isActive());
        QTRY_VERIFY(f->mmLog()->toPlainText().contains(TZelvoFTPToolFrame::TLSNotAvailableLine));
        QCOMPARE(f->ZelvoRollUp3()->Caption(),
                 GetLangText(40304) + QStringLiteral(" 127.0.0.1 - (Not secure)"));
        QVERIFY(f->btnNew()->isEnabled() == false);
    }

    // The buttons: Connect opens the focused site, Disconnect goes back to the sites folder with
    // the site focused, the close buttons back to the last local folder; a failed open returns
    // to the settings view; "ShowFTPLog" is kept in the panel's tool state.
    void buttonsViewsAndState()
    {
        QVERIFY(startServer());
        writeSite(QStringLiteral("site"));
        writeSite(QStringLiteral("dead"), [](TZelvoFTPConfig &c) { c.Port = 1; });
        openLocal(QStringLiteral("local"));
        openSites();
        enterSite(QStringLiteral("site"));
        QVERIFY(!frame()->Panel4()->isVisibleTo(frame()));
        QVERIFY(frame()->Panel1()->isVisibleTo(frame()));
        QVERIFY(!frame()->btnNew()->isEnabled());

        press(frame()->btnDisconnect());
        QTRY_VERIFY(listed(list()) && IsFTPSitesFolder(list()->Folder()));
        QTRY_COMPARE(focusedName(list()), QStringLiteral("site.ftp"));
        QTRY_VERIFY(!frame()->ConnectedMode());
        QVERIFY(frame()->btnNew()->isEnabled());

        // The log bar's state goes with the tool and comes back with it.
        frame()->SetLogBarOpen(true);
        QVERIFY(frame()->LogBarOpen());
        press(frame()->CloseButton());
        QTRY_VERIFY(listed(list())
                    && list()->FolderItem()->GetFileSystemPath() == fTree.path("local"));
        QTRY_VERIFY(!tool());
        QVERIFY(fPanel->Tools()
                    .ClassConfig(QStringLiteral("TZelvoFTPTool"))
                    .ReadBool(QStringLiteral("ShowFTPLog"), false));
        openSites();
        QVERIFY(frame()->LogBarOpen());
        frame()->SetLogBarOpen(false);
        press(frame()->CloseButton());
        QTRY_VERIFY(!tool());
        QVERIFY(!fPanel->Tools()
                     .ClassConfig(QStringLiteral("TZelvoFTPTool"))
                     .ReadBool(QStringLiteral("ShowFTPLog"), true));

        // The tool told of a site's folder: beginning switches to the log view, failing back.
        openSites();
        focusSite(QStringLiteral("dead"));
        {
            TZelvoFolderPtr folder(GlobalFolders().CreateFolder(
                TZelvoFTPConfig::CreateFromZelvoPath(QStringLiteral("FTP:/dead"), perExists),
                true,
                false));
            QVERIFY(folder && IsFTPSiteFolder(folder.get()));
            tool()->FolderChanging(folder.get(), lcsStart);
            QVERIFY(frame()->ConnectedMode());
            QCOMPARE(frame()->StoragePath(), QStringLiteral("FTP:/dead"));
            tool()->FolderChanging(folder.get(), lcsFinish);
            QVERIFY(frame()->ConnectedMode());
            tool()->FolderChanging(folder.get(), lcsFailed);
            QVERIFY(!frame()->ConnectedMode());
            QVERIFY(frame()->Panel4()->isVisibleTo(frame()));
        }
        // A site that cannot be reached, for real: the frame goes back to the settings view.
        press(frame()->btnConnect());
        QTRY_VERIFY_WITH_TIMEOUT(!fListMessages.isEmpty(), 60000);
        QTRY_VERIFY(frame() && !frame()->ConnectedMode());
        QVERIFY(frame()->Panel4()->isVisibleTo(frame()));

        // From inside a site, the second close button leaves the FTP view too.
        openSites();
        enterSite(QStringLiteral("site"));
        press(frame()->CloseButton2());
        QTRY_VERIFY(listed(list())
                    && list()->FolderItem()->GetFileSystemPath() == fTree.path("local"));
        QTRY_VERIFY(!tool());
    }

    // The panel's FTP command: a local folder, the sites folder, back; from inside a site back
    // to the last local folder.
    void toggleFTPFolder()
    {
        QVERIFY(startServer());
        writeSite(QStringLiteral("site"));
        openLocal(QStringLiteral("local"));
        ToggleFTPFolder(fPanel.get());
        QTRY_VERIFY(listed(list()) && IsFTPSitesFolder(list()->Folder()));
        ToggleFTPFolder(fPanel.get());
        QTRY_VERIFY(listed(list())
                    && list()->FolderItem()->GetFileSystemPath() == fTree.path("local"));

        openLocal(QStringLiteral("other"));
        ToggleFTPFolder(fPanel.get());
        QTRY_VERIFY(listed(list()) && IsFTPSitesFolder(list()->Folder()));
        QTRY_VERIFY(frame());
        enterSite(QStringLiteral("site"));
        QVERIFY(IsFTPSiteFolder(list()->Folder()));
        ToggleFTPFolder(fPanel.get());
        QTRY_VERIFY(listed(list())
                    && list()->FolderItem()->GetFileSystemPath() == fTree.path("other"));
    }

    // Each list's index is the ordinal stored in the site file, in both directions.
    void advancedListsFollowTheOrdinals()
    {
        QCOMPARE(TFTPAdvancedForm::EncodingTexts().size(), int(teANSI874) + 1);
        QCOMPARE(TFTPAdvancedForm::TLSTexts().size(), int(wutUseImplicitTLS) + 1);
        QCOMPARE(TFTPAdvancedForm::ProxyTypeTexts().size(), int(fpcmHttpProxyWithFtp) + 1);
        TFTPAdvancedForm form;
        QCOMPARE(form.cbEncoding()->count(), 14);
        QCOMPARE(form.cbUseTLS()->count(), 4);
        QCOMPARE(form.cbProxyType()->count(), 9);
        QCOMPARE(form.cbTransferType()->count(), 3);
        QCOMPARE(form.cbTransferType()->itemText(2), GetLangText(40575));
        QCOMPARE(form.cbEncoding()->itemText(teUTF8), QStringLiteral("UTF8 (UNICODE)"));
        QCOMPARE(form.cbEncoding()->itemText(teANSI874), QStringLiteral("ANSI 874 (Thai)"));
        QCOMPARE(form.cbProxyType()->itemText(fpcmHttpProxyWithFtp).left(16),
                 QStringLiteral("HttpProxyWithFtp"));
        const auto config = TZelvoFTPConfig::CreateUnchecked(sitePath(QStringLiteral("lists")));
        for (int i = 0; i < 14; ++i) {
            config->Encoding = TZelvoFTPTextEncoding(i);
            config->UseTLS = TZelvoUseTLS(i % 4);
            config->ProxyType = TZelvoFTPProxyType(i % 9);
            config->TransferType = TZelvoFTPTransferType(i % 3);
            form.Fill(*config);
            QCOMPARE(form.cbEncoding()->currentIndex(), i);
            QCOMPARE(form.cbUseTLS()->currentIndex(), i % 4);
            QCOMPARE(form.cbProxyType()->currentIndex(), i % 9);
            QCOMPARE(form.cbTransferType()->currentIndex(), i % 3);
            const auto back = TZelvoFTPConfig::CreateUnchecked(sitePath(QStringLiteral("lists")));
            form.cbEncoding()->setCurrentIndex(13 - i);
            form.Apply(*back);
            QCOMPARE(int(back->Encoding), 13 - i);
            QCOMPARE(int(back->UseTLS), i % 4);
            QCOMPARE(int(back->ProxyType), i % 9);
            QCOMPARE(int(back->TransferType), i % 3);
        }
        // A translation keeps every list's choice.
        form.cbEncoding()->setCurrentIndex(teANSI1253);
        form.cbProxyType()->setCurrentIndex(fpcmOpen);
        form.cbTransferType()->setCurrentIndex(ttBinary);
        form.Translate();
        QCOMPARE(form.cbEncoding()->currentIndex(), int(teANSI1253));
        QCOMPARE(form.cbProxyType()->currentIndex(), int(fpcmOpen));
        QCOMPARE(form.cbTransferType()->currentIndex(), int(ttBinary));
    }

    void advancedEnablingRules_data()
    {
        QTest::addColumn<int>("proxyType");
        QTest::addColumn<int>("tls");
        QTest::addColumn<bool>("initialFolder");
        QTest::addColumn<bool>("proxyFields");
        QTest::addColumn<bool>("secureData");
        QTest::newRow("nothing") << 0 << 0 << false << false << false;
        QTest::newRow("proxy, no TLS") << int(fpcmUserSite) << 0 << false << true << false;
        QTest::newRow("last proxy, explicit TLS")
            << int(fpcmHttpProxyWithFtp) << int(wutUseExplicitTLS) << true << true << true;
        QTest::newRow("no proxy, required TLS")
            << 0 << int(wutUseRequireTLS) << true << false << true;
        QTest::newRow("implicit TLS") << 0 << int(wutUseImplicitTLS) << false << false << true;
    }
    void advancedEnablingRules()
    {
        QFETCH(int, proxyType);
        QFETCH(int, tls);
        QFETCH(bool, initialFolder);
        QFETCH(bool, proxyFields);
        QFETCH(bool, secureData);
        TFTPAdvancedForm form;
        // Opposite states first, so that every rule has to change something.
        const auto config = TZelvoFTPConfig::CreateUnchecked(sitePath(QStringLiteral("rules")));
        config->ProxyType = proxyFields ? fpcmNone : fpcmSite;
        config->UseTLS = secureData ? wutNoTLSSupport : wutUseRequireTLS;
        config->UseInitialFolder = !initialFolder;
        form.Fill(*config);
        form.cbProxyType()->setCurrentIndex(proxyType);
        form.cbUseTLS()->setCurrentIndex(tls);
        form.cbInitialFolder()->setChecked(initialFolder);
        for (QWidget *w : {static_cast<QWidget *>(form.edProxyHost()),
                           static_cast<QWidget *>(form.edProxyPort()),
                           static_cast<QWidget *>(form.edProxyUser()),
                           static_cast<QWidget *>(form.edProxyPassword()),
                           static_cast<QWidget *>(form.ProxyLabel(0)),
                           static_cast<QWidget *>(form.ProxyLabel(1)),
                           static_cast<QWidget *>(form.ProxyLabel(2)),
                           static_cast<QWidget *>(form.ProxyLabel(3))})
            QCOMPARE(w->isEnabled(), proxyFields);
        QCOMPARE(form.cbEncryptDatastream()->isEnabled(), secureData);
        QCOMPARE(form.edtInitialFolder()->isEnabled(), initialFolder);
        QCOMPARE(form.edProxyPassword()->echoMode(), QLineEdit::Password);
    }

    // OK writes only what was edited; Cancel leaves the file byte for byte; OK while the site is
    // shown makes the next listing use the new settings.
    void advancedOkAndCancel()
    {
        QVERIFY(startServer());
        writeSite(QStringLiteral("adv"), [](TZelvoFTPConfig &c) {
            c.Comment = {QStringLiteral("note")};
            c.ProxyPassword = QStringLiteral("proxy-pw");
        });
        openSites();
        enterSite(QStringLiteral("adv"));
        QTRY_VERIFY(fServer->Log().contains("LIST") || fServer->Log().contains("MLSD"));
        QVERIFY(!fServer->Log().contains("LIST -al"));
        TZelvoFTPToolFrame *f = frame();
        const QString path = sitePath(QStringLiteral("adv"));
        const QByteArray before = readAll(path);

        const auto answer = [&](const std::function<void(TFTPAdvancedForm &)> &edit) {
            QMetaObject::Connection c = connect(
                f, &TZelvoFTPToolFrame::AdvancedFormShown, this, [edit](TFTPAdvancedForm *form) {
                    QTimer::singleShot(0, form, [form, edit] { edit(*form); });
                });
            const bool accepted = f->AdvancedClick();
            disconnect(c);
            return accepted;
        };
        QVERIFY(!answer([](TFTPAdvancedForm &form) {
            QCOMPARE(form.edProxyPassword()->text(), QStringLiteral("proxy-pw"));
            form.edtAccount()->setText(QStringLiteral("never"));
            form.Button2()->click();
        }));
        QCOMPARE(readAll(path), before);
        QVERIFY(!f->AdvancedForm());

        QVERIFY(answer([](TFTPAdvancedForm &form) {
            form.cbEncoding()->setCurrentIndex(teUTF8);
            form.cbUseListAllOption()->setChecked(true);
            form.Button1()->click();
        }));
        // Key by key: only the two edited ones differ.
        const QMap<QString, QString> was = keysOf(before);
        const QMap<QString, QString> now = keys(path);
        QStringList changed;
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            if (was.value(it.key()) != it.value())
                changed << it.key();
        }
        QCOMPARE(changed, (QStringList{"Encoding", "UseListAllOption"}));
        QCOMPARE(now.size(), was.size());

        // The panel lists the site again: a new connection with "-al".
        list()->Refresh();
        QTRY_VERIFY_WITH_TIMEOUT(fServer->Log().contains("LIST -al"), 60000);
    }

    // The trusted certificate: shown, forgotten by the button or by a new host, after which a
    // client set up from the site file asks again.
    void certificateForgotten()
    {
        QTemporaryDir certs;
        QProcess openssl;
        openssl.setWorkingDirectory(certs.path());
        openssl.start(QStringLiteral("openssl"),
                      {"req",
                       "-x509",
                       "-newkey",
                       "ec",
                       "-pkeyopt",
                       "ec_paramgen_curve:prime256v1",
                       "-nodes",
                       "-keyout",
                       "site.key",
                       "-subj",
                       "/CN=site",
                       "-days",
                       "2",
                       "-addext",
                       "subjectAltName=IP:127.0.0.1",
                       "-out",
                       "site.pem"});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            QSKIP("openssl could not make a certificate");
        QVERIFY(startServer({QStringLiteral("--tls"),
                             QStringLiteral("explicit"),
                             QStringLiteral("--cert"),
                             certs.filePath(QStringLiteral("site.pem")),
                             QStringLiteral("--key"),
                             certs.filePath(QStringLiteral("site.key"))}));
        int questions = 0;
        QString offered;
        const auto connectFromFile = [&] {
            TZelvoFTP client;
            client.ApplyConfig(*loadSite(QStringLiteral("tls")));
            client.ReadTimeout = 5000;
            client.OnCertificateQuestion
                = [&](const QString &, const QString &fingerprint, const QString &) {
                      ++questions;
                      offered = fingerprint;
                      return false;
                  };
            try {
                client.Connect();
                return client.Connected();
            } catch (const EZelvoFTPError &) {
                return false;
            }
        };
        writeSite(QStringLiteral("tls"), [](TZelvoFTPConfig &c) { c.UseTLS = wutUseRequireTLS; });
        writeSite(QStringLiteral("other"));
        QVERIFY(!connectFromFile());
        QCOMPARE(questions, 1);
        writeSite(QStringLiteral("tls"), [&](TZelvoFTPConfig &c) {
            c.UseTLS = wutUseRequireTLS;
            c.TrustedCertificate = offered;
        });
        QVERIFY(connectFromFile());
        QCOMPARE(questions, 1);

        openSites();
        focusSite(QStringLiteral("tls"));
        TZelvoFTPToolFrame *f = frame();
        QMetaObject::Connection c
            = connect(f, &TZelvoFTPToolFrame::AdvancedFormShown, this, [&](TFTPAdvancedForm *form) {
                  QTimer::singleShot(0, form, [form, &offered] {
                      QCOMPARE(form->edtCertificate()->text(), offered);
                      form->btnForgetCertificate()->click();
                      QCOMPARE(form->edtCertificate()->text(), GetLangText(42607));
                      QVERIFY(!form->btnForgetCertificate()->isEnabled());
                      form->Button1()->click();
                  });
              });
        QVERIFY(f->AdvancedClick());
        disconnect(c);
        QVERIFY(loadSite(QStringLiteral("tls"))->TrustedCertificate.isEmpty());
        QVERIFY(!connectFromFile());
        QCOMPARE(questions, 2);

        // Trusted again, then the host changes: forgotten.
        writeSite(QStringLiteral("tls"), [&](TZelvoFTPConfig &c) {
            c.UseTLS = wutUseRequireTLS;
            c.TrustedCertificate = offered;
        });
        // Another site and back: shown again from the file.
        focusSite(QStringLiteral("other"));
        focusSite(QStringLiteral("tls"));
        QCOMPARE(frame()->Config()->TrustedCertificate, offered);
        frame()->edtHost()->selectAll();
        typeInto(frame()->edtHost(), QStringLiteral("localhost"));
        QVERIFY(loadSite(QStringLiteral("tls"))->TrustedCertificate.isEmpty());
        QVERIFY(!connectFromFile());
        QCOMPARE(questions, 3);
    }

    // Pictures for a look by eye.
    void pictures()
    {
        const QString folder = qEnvironmentVariable("ZELVO_SHOTS_DIR");
        if (folder.isEmpty())
            QSKIP("ZELVO_SHOTS_DIR not set");
        QVERIFY(startServer());
        writeSite(QStringLiteral("demo"), [](TZelvoFTPConfig &c) {
            c.Comment = {QStringLiteral("The demo server of the tests.")};
        });
        writeSite(QStringLiteral("work"), [](TZelvoFTPConfig &c) {
            c.Host = QStringLiteral("ftp.example.org");
            c.Anonymous = false;
            c.Username = QStringLiteral("ann");
            c.Password = QStringLiteral("secret");
        });
        openSites();
        focusSite(QStringLiteral("work"));
        QTest::qWait(300);
        QVERIFY(fPanel->grab().save(folder + QStringLiteral("/ftp-tool-settings.png")));
        focusSite(QStringLiteral("demo"));
        enterSite(QStringLiteral("demo"));
        frame()->SetLogBarOpen(true);
        QTRY_VERIFY(!frame()->mmLog()->toPlainText().isEmpty());
        QTest::qWait(300);
        QVERIFY(fPanel->grab().save(folder + QStringLiteral("/ftp-tool-log.png")));
        press(frame()->btnDisconnect());
        QTRY_VERIFY(listed(list()) && IsFTPSitesFolder(list()->Folder()));
        focusSite(QStringLiteral("work"));
        QMetaObject::Connection c = connect(
            frame(), &TZelvoFTPToolFrame::AdvancedFormShown, this, [&](TFTPAdvancedForm *form) {
                QTimer::singleShot(400, form, [form, folder] {
                    form->grab().save(folder + QStringLiteral("/ftp-advanced.png"));
                    form->reject();
                });
            });
        frame()->AdvancedClick();
        disconnect(c);
        QVERIFY(QFile::exists(folder + QStringLiteral("/ftp-advanced.png")));
    }
};

QTEST_MAIN(tst_FTPTool)
#include "tst_ftptool.moc"
