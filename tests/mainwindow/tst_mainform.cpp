// The main window's start and close: which settings and state files it reads, what it saves, and
// the copies of unfinished saves it offers.
#include "mainwindow/tzelvomainform.h"

#include "controls/aeropaint.h"
#include "controls/tquickhelp.h"
#include "foundation/safemodes.h"
#include "foundation/settingsfolder.h"
#include "foundation/tzelvosettings.h"

#include "foundation/languages.h"
#include "foundation/saverecovery.h"
#include "foundation/settingsfiles.h"
#include "foundation/treefilerxml.h"
#include "foundation/ttreefilernode.h"
#include "foundation/ui/startupdialogs.h"
#include "foundation/ui/twidemessageform.h"
#include "foundation/zelvootherinstance.h"

#include "tests/common/scratchvolume.h"
#include "tests/common/temptree.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <cerrno>
#include <unistd.h>

namespace {

const QByteArray kDecl = "<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\r\n";

} // namespace

class tst_MainForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        ScratchVolume::PrepareNamespace();
        QVERIFY(fSettings.isValid());
        qputenv("ZELVO_SETTINGS_DIR", fSettings.path().toUtf8());
        ResetProgramPaths();
        // The theme file lies beside the program: here, beside the test.
        fTheme = GetThemeFileName();
        QDir().mkpath(QFileInfo(fTheme).absolutePath());
        QFile theme(fTheme);
        QVERIFY(theme.open(QIODevice::WriteOnly));
        theme.write(
            kDecl
            + "<NODE>\r\n  <AeroTheme>1</AeroTheme>\r\n  <FromTheme>7</FromTheme>\r\n</NODE>\r\n");
    }
    void cleanupTestCase()
    {
        FreeQuickHelp();
        QFile::remove(fTheme);
        QDir().rmdir(QFileInfo(fTheme).absolutePath());
    }
    void init()
    {
        SafeModes.clear();
        FreeZelvoSettings();
        // Each test is a fresh program run as far as the help service goes.
        FreeQuickHelp();
        for (const QString &name : QDir(fSettings.path()).entryList(QDir::Files))
            QFile::remove(fSettings.path(name));
    }

    void firstStartTakesTheTheme()
    {
        {
            TZelvoMainForm form;
            QVERIFY(form.StartForFirstTime());
            QCOMPARE(form.AeroTheme(), 1);
            // The painted controls draw in it from now on.
            QCOMPARE(::AeroTheme(), 1);
            QCOMPARE(ZelvoSettings().ReadInteger(QStringLiteral("FromTheme"), 0), 7);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            form.close();
        }
        // Closing saved both files; the settings now list the theme's values and the defaults.
        QVERIFY(fSettings.exists(QStringLiteral("Zelvo.xml")));
        const QByteArray settings = fSettings.read(QStringLiteral("Settings.xml"));
        QVERIFY(settings.contains("<FromTheme>7</FromTheme>"));
        QVERIFY(settings.contains("<AeroTheme>1</AeroTheme>"));
        QVERIFY(settings.contains("<Colors>"));
    }

    // A logout reaching the program while a question waits over a dialog: both are dismissed
    // as Escape would dismiss them and the window closes, saving its state.
    void terminationDismissesOpenQuestions()
    {
        TZelvoMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QDialog dialog(&form);
        QMessageBox question(QMessageBox::Question,
                             QStringLiteral("Zelvo"),
                             QStringLiteral("Go on?"),
                             QMessageBox::Yes | QMessageBox::No,
                             &dialog);
        int questionResult = -1;
        QTimer::singleShot(0, &dialog, [&] {
            // In the question's own loop, as the termination call arrives from the event loop.
            QTimer::singleShot(0, &form, [&] { form.CloseForTermination(); });
            questionResult = question.exec();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY(questionResult != -1); // its loop has ended
        QVERIFY(!question.isVisible());
        QVERIFY(!form.isVisible());
        QVERIFY(fSettings.exists(QStringLiteral("Zelvo.xml")));
    }

    // A second window of one process (a restart in place) reads the file instead of adding it
    // to the settings already held: each close would otherwise save every node twice over.
    void secondWindowReadsTheFileAgain()
    {
        for (int run = 0; run < 3; ++run) {
            TZelvoMainForm form;
            form.close();
        }
        const QByteArray settings = fSettings.read(QStringLiteral("Settings.xml"));
        QCOMPARE(settings.count("<Colors>"), 1);
        QCOMPARE(settings.count("<Panels>"), 1);
    }

    void laterStartReadsSettingsAndState()
    {
        fSettings.file(QStringLiteral("Settings.xml"),
                       kDecl + "<NODE>\r\n  <AeroTheme>0</AeroTheme>\r\n</NODE>\r\n");
        fSettings.file(
            QStringLiteral("Zelvo.xml"),
            kDecl
                + "<NODE>\r\n  <ZelvoVersion>7</ZelvoVersion>\r\n  <Maximized>False</Maximized>\r\n"
                  "  <Position>\r\n    <Left>40</Left>\r\n    <Top>50</Top>\r\n"
                  "    <Width>640</Width>\r\n    <Height>480</Height>\r\n  </Position>\r\n"
                  "</NODE>\r\n");
        TZelvoMainForm form;
        QVERIFY(!form.StartForFirstTime());
        QCOMPARE(form.AeroTheme(), 0);
        QCOMPARE(::AeroTheme(), 0);
        QCOMPARE(ZelvoSettings().ReadInteger(QStringLiteral("FromTheme"), 0), 0);
        QCOMPARE(form.size(), QSize(640, 480));
    }

    void safeModes()
    {
        fSettings.file(QStringLiteral("Settings.xml"),
                       kDecl + "<NODE>\r\n  <AeroTheme>0</AeroTheme>\r\n</NODE>\r\n");
        fSettings.file(QStringLiteral("Zelvo.xml"),
                       kDecl
                           + "<NODE>\r\n  <ZelvoVersion>7</ZelvoVersion>\r\n  "
                             "<Maximized>False</Maximized>\r\n  <Position>\r\n"
                             "    <Width>640</Width>\r\n    <Height>480</Height>\r\n  "
                             "</Position>\r\n</NODE>\r\n");
        fSettings.file(QStringLiteral("Toolbar.xml"), kDecl + "<NODE></NODE>\r\n");

        SafeModes = TZelvoSafeModes{smClearSettings, smClearConfig, smClearToolbar};
        TZelvoMainForm form;
        QCOMPARE(form.AeroTheme(), 1); // from the theme, not from "Settings.xml"
        QVERIFY(form.size() != QSize(640, 480));
        QVERIFY(!fSettings.exists(QStringLiteral("Toolbar.xml")));

        FreeZelvoSettings();
        SafeModes = TZelvoSafeModes{smResetScreen};
        TZelvoMainForm reset;
        QCOMPARE(reset.AeroTheme(), 0);
        QVERIFY(reset.size() != QSize(640, 480));
    }

    void startingMarkIsCleared()
    {
        fSettings.file(QStringLiteral("Startup.xml"),
                       kDecl + "<NODE>\r\n  <Starting>1</Starting>\r\n</NODE>\r\n");
        TZelvoMainForm form;
        WaitForStartingFlag(); // cleared on a thread of its own
        QVERIFY(fSettings.read(QStringLiteral("Startup.xml")).contains("<Starting>0</Starting>"));
    }

    // Closing on a full disk keeps both files as they were and tells the user in the program's
    // message dialog, the one the start-up dialogs connect.
    void fullDiskAtCloseShowsMessage()
    {
        ScratchVolume volume;
        QString why;
        const QString folder = fSettings.path(QStringLiteral("volume"));
        if (!volume.mount(folder, why, "size=12k,mode=0755"))
            QSKIP(qPrintable(why));
        qputenv("ZELVO_SETTINGS_DIR", folder.toUtf8());
        ResetProgramPaths();
        const auto restore = qScopeGuard([this] {
            qputenv("ZELVO_SETTINGS_DIR", fSettings.path().toUtf8());
            ResetProgramPaths();
            SetSettingsProblemHandler({});
        });
        const QByteArray settings = kDecl + "<NODE>\r\n  <AeroTheme>0</AeroTheme>\r\n  <Mine>"
                                    + QByteArray(5000, 'm') + "</Mine>\r\n</NODE>\r\n";
        const QByteArray state
            = kDecl + "<NODE>\r\n  <ZelvoVersion>7</ZelvoVersion>\r\n</NODE>\r\n";
        QFile file(folder + QStringLiteral("/Settings.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(settings) == settings.size());
        file.close();
        QFile stateFile(folder + QStringLiteral("/Zelvo.xml"));
        QVERIFY(stateFile.open(QIODevice::WriteOnly) && stateFile.write(state) == state.size());
        stateFile.close();
        QVERIFY(qEnvironmentVariableIsEmpty("ZELVO_TEST_MESSAGE_LOG"));
        RegisterStartupDialogs();

        QStringList shown;
        QTimer answerer;
        connect(&answerer, &QTimer::timeout, [&shown] {
            auto *dialog = qobject_cast<TWideMessageForm *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            shown << dialog->findChild<QLabel *>(QStringLiteral("Message"))->text();
            dialog->DefaultButton()->click();
        });
        answerer.start(10);
        {
            TZelvoMainForm form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            QVERIFY(!form.SaveState());
            form.close();
        }
        QCOMPARE(shown.size(), 2); // the explicit save and the close
        QVERIFY(shown.first().startsWith(GetLangText(41960)));
        QVERIFY(shown.first().contains(folder + QStringLiteral("/Settings.xml")));
        QVERIFY(shown.first().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))));
        QFile check(folder + QStringLiteral("/Settings.xml"));
        QVERIFY(check.open(QIODevice::ReadOnly));
        QCOMPARE(check.readAll(), settings);
        QCOMPARE(QDir(folder).entryList(QDir::Files).filter(QStringLiteral(".xml.")),
                 QStringList());
    }

    // A state file damaged at start is told, kept aside and not saved over at close.
    void damagedStateIsNotSavedOver()
    {
        QStringList told;
        SetSettingsProblemHandler([&told](const QString &message) { told << message; });
        const auto restore = qScopeGuard([] { SetSettingsProblemHandler({}); });
        const QByteArray damaged = kDecl + "<NODE>\r\n  <ZelvoVersion>7</Zelvo";
        fSettings.file(QStringLiteral("Zelvo.xml"), damaged);
        {
            TZelvoMainForm form;
            QCOMPARE(told.size(), 1);
            QVERIFY(form.SaveState());
        }
        QCOMPARE(fSettings.read(QStringLiteral("Zelvo.xml")), damaged);
        QVERIFY(fSettings.exists(QStringLiteral("Settings.xml")));
        QCOMPARE(QDir(fSettings.path()).entryList({QStringLiteral("Zelvo.xml.damaged-*")}).size(),
                 1);
    }

    // The context-help service's "Hints" node goes into "Zelvo.xml" at close and comes back at
    // the next start: a hint asked for with F1 in the main window is known then, outside the help
    // mode asked for again it waits for no balloon, and the "Hints" value is kept.
    void hintsSurviveARestart()
    {
        {
            TZelvoMainForm form;
            auto *edit = new QLineEdit(&form);
            form.addToolBar(QStringLiteral("Edit"))->addWidget(edit);
            QVERIFY(QuickHelp().AddHelpObject(edit,
                                              QStringLiteral("MainFormEdit"),
                                              QStringLiteral("Type a path here"),
                                              QStringLiteral("Path"),
                                              QString(),
                                              QString(),
                                              -1));
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            form.activateWindow();
            edit->setFocus();
            QTRY_VERIFY(edit->hasFocus());
            QTest::keyClick(edit, Qt::Key_F1);
            QCOMPARE(QuickHelp().DisplayedHints(), QStringList{QStringLiteral("MainFormEdit")});
            QVERIFY(QuickHelp().HintPending());
            QuickHelp().SetEnabled(false);
            QuickHelp().SetContextHelp(true);
            form.close();
            // Closing leaves the help mode, and with it the help cursor.
            QVERIFY(!QuickHelp().ContextHelp());
        }
        // The node as the file keeps it.
        TTreeFilerNode saved;
        QVERIFY(saved.LoadFromXML(fSettings.path(QStringLiteral("Zelvo.xml"))));
        QVERIFY(saved.GetNodeExists(QStringLiteral("Hints")));
        TTreeFilerNode *hints = saved.GetNodeByName(QStringLiteral("Hints"));
        QCOMPARE(hints->ReadBool(QStringLiteral("Hints"), true), false);
        QCOMPARE(hints->GetNodesMax(QStringLiteral("DisplayedHints")), 0);
        QCOMPARE(hints->GetNodes(QStringLiteral("DisplayedHints"), 0)->AsString(),
                 QStringLiteral("MainFormEdit"));

        // The next run; the hints do not depend on the window's position being restored.
        for (const TZelvoSafeModes &modes : {TZelvoSafeModes(), TZelvoSafeModes{smResetScreen}}) {
            FreeQuickHelp();
            SafeModes = modes;
            TZelvoMainForm next;
            TQuickHelp &help = QuickHelp();
            QCOMPARE(help.DisplayedHints(), QStringList{QStringLiteral("MainFormEdit")});
            QVERIFY(!help.Enabled());
            help.ShowHelp(QStringLiteral("MainFormEdit"),
                          QStringLiteral("text"),
                          QString(),
                          QString(),
                          QString(),
                          -1,
                          QPoint(),
                          false);
            QVERIFY(!help.HintPending());
            // An id met for the first time still is.
            help.ShowHelp(QStringLiteral("Unseen"),
                          QStringLiteral("text"),
                          QString(),
                          QString(),
                          QString(),
                          -1,
                          QPoint(),
                          false);
            QVERIFY(help.HintPending());
            help.CancelHint();
        }
    }

    // A missing or damaged "Hints" node leaves the service as it starts (hints on, none shown);
    // the rest of the state file is read all the same.
    void damagedHintsNodeLeavesDefaults_data()
    {
        QTest::addColumn<int>("damage");
        QTest::addColumn<bool>("fileReadable");
        QTest::newRow("no node") << 0 << true;
        QTest::newRow("a value, not a node") << 1 << true;
        QTest::newRow("children that are no entries") << 2 << true;
        QTest::newRow("the file cut short") << 3 << false;
    }
    void damagedHintsNodeLeavesDefaults()
    {
        QFETCH(int, damage);
        QFETCH(bool, fileReadable);
        TTreeFilerNode state;
        state.WriteInteger(QStringLiteral("ZelvoVersion"), 7);
        state.WriteBool(QStringLiteral("Maximized"), false);
        TTreeFilerNode *window = state.GetNodeByName(QStringLiteral("Position"));
        window->WriteInteger(QStringLiteral("Width"), 640);
        window->WriteInteger(QStringLiteral("Height"), 480);
        if (damage == 1)
            state.WriteString(QStringLiteral("Hints"), QStringLiteral("False"));
        if (damage == 2) {
            TTreeFilerNode *hints = state.GetNodeByName(QStringLiteral("Hints"));
            hints->AddChild(QStringLiteral("DisplayedHints"))->SetAsString(QStringLiteral("bare"));
            hints->AddChild(QStringLiteral("DisplayedHints[x]"))->SetAsString(QStringLiteral("x"));
            hints->AddChild(QStringLiteral("DisplayedHints[-1]"))->SetAsString(QStringLiteral("m"));
            hints->AddChild(QStringLiteral("DisplayedHints[0]")); // no value
            hints->AddChild(QStringLiteral("Hints"))->AddChild(QStringLiteral("Deeper"));
        }
        QByteArray file = TTreeFilerXML::Save(state);
        if (damage == 3)
            file.chop(20);
        fSettings.file(QStringLiteral("Zelvo.xml"), file);

        SetSettingsProblemHandler([](const QString &) {});
        const auto restore = qScopeGuard([] { SetSettingsProblemHandler({}); });
        TZelvoMainForm form;
        QVERIFY(QuickHelp().Enabled());
        QCOMPARE(QuickHelp().DisplayedHints(), QStringList());
        QCOMPARE(form.size() == QSize(640, 480), fileReadable);
    }

    // A save in place that did not finish, its copy kept in the program's recovery folder, is
    // offered once the window is on screen; Restore puts the copy's content in place.
    void unfinishedSaveOfferedAtStart()
    {
        TempTree documents;
        const QString file = documents.file(QStringLiteral("notes.txt"), "old notes");
        QCOMPARE(
            ::link(QFile::encodeName(file).constData(),
                   QFile::encodeName(documents.path(QStringLiteral("partner.txt"))).constData()),
            0);
        // Whatever this test leaves would be offered to the windows of the tests after it.
        const auto noCopyLeft = qScopeGuard([] {
            SetUserSaveFaultHook({});
            QString ignored;
            for (const TSaveRecovery &recovery : ListSaveRecoveries())
                DiscardSaveRecovery(recovery, ignored);
        });
        SetUserSaveFaultHook([](TUserSaveStep step, qint64) {
            return step == TUserSaveStep::RecoveryBeside ? EACCES : EIO;
        });
        QString error;
        QVERIFY(!SaveUserFile(file, "new notes", error));
        SetUserSaveFaultHook({});
        QCOMPARE(ListSaveRecoveries().size(), 1);

        QString shown;
        QTimer answerer;
        connect(&answerer, &QTimer::timeout, [&shown] {
            auto *dialog = qobject_cast<TWideMessageForm *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            shown = dialog->findChild<QLabel *>(QStringLiteral("Message"))->text();
            dialog->findChild<QPushButton *>(QStringLiteral("Yes"))->click();
        });
        answerer.start(10);
        TZelvoMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_VERIFY(!shown.isEmpty());
        answerer.stop();
        QVERIFY2(shown.contains(file), qPrintable(shown));
        QCOMPARE(documents.read(QStringLiteral("partner.txt")), QByteArray("new notes"));
        QVERIFY(ListSaveRecoveries().isEmpty());
        form.close();
    }

private:
    TempTree fSettings;
    QString fTheme;
};

QTEST_MAIN(tst_MainForm)
#include "tst_mainform.moc"
