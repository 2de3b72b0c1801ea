// Closing the main window while an operation runs asks first, and No keeps the window, the
// operation and the files as they were; a program killed (SIGKILL) at any point of its saves
// leaves "Zelvo.xml" and "Settings.xml" that the next start loads whole.
#include "mainwindow/tzelvomainform.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvofile.h"
#include "foundation/languages.h"
#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvosettings.h"
#include "foundation/ui/twidemessageform.h"
#include "operations/tzelvooperationhandler.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"

#include "tests/common/temptree.h"
#include "tests/operations/enginefakes.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

const char kSaveLoopSwitch[] = "--save-loop";

bool listed(TZelvoListView *list)
{
    return QTest::qWaitFor(
        [list] {
            return list->Activated() && !list->DelayUpdatePending() && list->Busy().isEmpty()
                   && list->FolderItem() && list->ItemCount() > 1;
        },
        20000);
}

bool selectNamed(TZelvoListView *list, const QString &name)
{
    for (int i = 0; i < list->ItemCount(); ++i) {
        if (list->GetFiles(i)->GetName() == name) {
            list->SetSelected(list->Item(i), true);
            return true;
        }
    }
    return false;
}

// The temporaries of the two files' saves now in folder that are not in known.
QStringList newTemporaries(const QString &folder, const QSet<QString> &known)
{
    QStringList found;
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        if ((name.startsWith(QStringLiteral("Zelvo.xml."))
             || name.startsWith(QStringLiteral("Settings.xml.")))
            && !name.contains(QStringLiteral("damaged")) && !known.contains(name))
            found << name;
    }
    return found;
}

// Waits until the process is stopped (a SIGSTOP sent to it has taken hold).
bool waitStopped(pid_t pid)
{
    const QString statPath = QStringLiteral("/proc/%1/stat").arg(pid);
    const QDeadlineTimer safetyNet(60000);
    while (!safetyNet.hasExpired()) {
        QFile stat(statPath);
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        // "pid (name) S ...": the state follows the last parenthesis.
        const QByteArray line = stat.readAll();
        const qsizetype end = line.lastIndexOf(')');
        if (end >= 0 && end + 2 < line.size() && (line[end + 2] == 'T' || line[end + 2] == 't'))
            return true;
        QThread::usleep(200);
    }
    return false;
}

// What one round of the save loop writes: a settings payload whose length and a window whose
// size both follow the round, so that a file holding parts of two rounds shows.
int payloadLength(int round)
{
    return (round % 40) * 2000;
}
QSize windowSize(int round)
{
    return {700 + round % 150, 500 + round % 150};
}

// The child's side of killedWhileSaving: the main window saving its state again and again, each
// round changing both files, until it is killed. "saving" goes out once the first round is on
// the disk.
int saveLoop(int argc, char **argv)
{
    QApplication app(argc, argv);
    ResetProgramPaths();
    InitializeFileModel();
    InitializeDiskFiles();
    TZelvoMainForm form;
    form.setWindowState(Qt::WindowNoState);
    for (int round = 1;; ++round) {
        ZelvoSettings().WriteInteger(QStringLiteral("SaveRound"), round);
        ZelvoSettings().WriteString(QStringLiteral("SavePayload"),
                                    QString(payloadLength(round), u'p'));
        form.resize(windowSize(round));
        if (!form.SaveState())
            return 2;
        if (round == 1) {
            std::fputs("saving\n", stdout);
            std::fflush(stdout);
        }
    }
}

} // namespace

class tst_MainFormClose : public QObject
{
    Q_OBJECT

    TempTree fTree;
    TempTree fSettings;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid() && fSettings.isValid());
        qputenv("ZELVO_SETTINGS_DIR", fSettings.path().toUtf8());
        ResetProgramPaths();
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        MainThreadCalls();
        InitializeFileModel();
        InitializeDiskFiles();
        fTree.file(QStringLiteral("left/a.txt"), "a");
        fTree.file(QStringLiteral("left/b.txt"), "b");
        fTree.folder(QStringLiteral("right"));
    }
    void cleanupTestCase()
    {
        FreeGlobalOperationHandler();
        ResetFakeScript();
        FreeZelvoListWorkers();
        FinalizeDiskFiles();
        FinalizeFileModel();
    }
    void init()
    {
        FreeZelvoSettings();
        for (const QString &name : QDir(fSettings.path()).entryList(QDir::Files))
            QFile::remove(fSettings.path(name));
    }

    // With no operation the window closes without a question. With one running the close asks
    // 40705, No being the default: No keeps the window shown, the operation running and the
    // state unsaved, and once the operation is over the close goes through without asking;
    // Yes closes and saves.
    void closeWhileAnOperationRuns_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("answerYes");
        QTest::newRow("no operation") << false << false;
        QTest::newRow("running, No") << true << false;
        QTest::newRow("running, Yes") << true << true;
    }
    void closeWhileAnOperationRuns()
    {
        QFETCH(bool, running);
        QFETCH(bool, answerYes);
        // The only operation copies nothing and runs until it is aborted.
        FreeGlobalOperationHandler();
        ResetFakeScript();
        GlobalOperationHandler()->AddOperation({&ZelvoOperationClass<TFakeOperation>()});
        FakeScript().execute = [](TZelvoOperation &operation) {
            while (!operation.Process()->GetAborted())
                QThread::msleep(5);
            return orSuccess;
        };

        TZelvoStartFolders start;
        start.Left = QFile::encodeName(fTree.path(QStringLiteral("left")));
        start.Right = QFile::encodeName(fTree.path(QStringLiteral("right")));
        TZelvoMainForm form(start);
        form.setWindowState(Qt::WindowNoState);
        form.resize(900, 600);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(listed(form.List(0)));

        if (running) {
            QVERIFY(selectNamed(form.List(0), QStringLiteral("a.txt")));
            TZelvoPanel *right = form.Panel(1);
            QCOMPARE(form.Panel(0)->StartOperation(otCopy, right->Folder(), right, nullptr), sorOK);
            QTRY_COMPARE(FakeScript().executed.load(), 1);
            QCOMPARE(GlobalOperationHandler()->GetProcessesRunning(), 1);
        }

        // The question is answered as the user would, its text and default button kept.
        QStringList asked;
        bool noIsDefault = false;
        bool answer = answerYes;
        QTimer answerer;
        answerer.setInterval(10);
        connect(&answerer, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<TWideMessageForm *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            asked << dialog->findChild<QLabel *>(QStringLiteral("Message"))->text();
            noIsDefault = dialog->CancelButton() && dialog->CancelButton()->isDefault()
                          && !(dialog->DefaultButton() && dialog->DefaultButton()->isDefault());
            (answer ? dialog->DefaultButton() : dialog->CancelButton())->click();
        });
        answerer.start();

        const bool closed = form.close();
        if (!running) {
            QVERIFY(closed);
            QVERIFY(asked.isEmpty());
            QVERIFY(fSettings.exists(QStringLiteral("Zelvo.xml")));
            return;
        }
        QCOMPARE(asked,
                 QStringList{QStringLiteral("Operations are still running. Close Zelvo anyway?")});
        QVERIFY(noIsDefault);
        QCOMPARE(closed, answerYes);
        QCOMPARE(form.isVisible(), !answerYes);
        // Closing saves; a refused close has not begun to.
        QCOMPARE(fSettings.exists(QStringLiteral("Zelvo.xml")), answerYes);
        if (answerYes)
            return;

        // Kept: the operation goes on, the window works, and the next close asks again.
        QTest::qWait(100);
        QCOMPARE(GlobalOperationHandler()->GetProcessesRunning(), 1);
        QCOMPARE(FakeScript().finalized.load(), 0);
        QVERIFY(form.List(0)->FolderItem());
        answer = false;
        QVERIFY(!form.close());
        QCOMPARE(asked.size(), 2);
        QVERIFY(form.isVisible());

        // Over: no question any more.
        GlobalOperationHandler()->Clear();
        QTRY_COMPARE(GlobalOperationHandler()->GetProcessesRunning(), 0);
        QVERIFY(form.close());
        QCOMPARE(asked.size(), 2);
        QVERIFY(!form.isVisible());
        QVERIFY(fSettings.exists(QStringLiteral("Zelvo.xml")));
    }

    // A copy of the program saving its state in a loop is killed, at random moments and just
    // after a save has begun to write, until several kills have left a save's temporary behind;
    // after each kill both files load whole, each with one round's content, and the next start
    // reads them without keeping a damaged copy aside.
    void killedWhileSaving()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZELVO_SETTINGS_DIR"), fSettings.path());
        // A killed copy leaves its scratch folders behind: they go with the test's own tree.
        environment.insert(QStringLiteral("TMPDIR"), fSettings.folder(QStringLiteral("tmp")));
        const QString zelvoXml = fSettings.path(QStringLiteral("Zelvo.xml"));
        const QString settingsXml = fSettings.path(QStringLiteral("Settings.xml"));
        QSet<QString> temporaries;
        int kills = 0;
        int killsMidSave = 0;
        int lastRound = 0;
        // Kills until enough of them fell inside a save, within a bound.
        while ((kills < 10 || killsMidSave < 4) && kills < 40) {
            QProcess child;
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QString::fromLatin1(kSaveLoopSwitch)});
            QVERIFY(child.waitForStarted());
            QByteArray out;
            while (!out.contains("saving\n") && child.waitForReadyRead(30000))
                out += child.readAllStandardOutput();
            QVERIFY2(out.contains("saving\n"), "the saving copy did not start");
            // Every other kill at a random moment, the others as soon as a save has begun
            // writing its temporary.
            if (kills % 2 == 0) {
                QThread::usleep(QRandomGenerator::global()->bounded(60000));
            } else {
                // Frozen as soon as a new temporary shows, and killed if it is still there: then
                // the kill lands inside that save. A save that ended first is let go on.
                const pid_t pid = pid_t(child.processId());
                const QDeadlineTimer safetyNet(120000);
                for (;;) {
                    while (newTemporaries(fSettings.path(), temporaries).isEmpty()
                           && !safetyNet.hasExpired()) {
                    }
                    ::kill(pid, SIGSTOP);
                    QVERIFY(waitStopped(pid));
                    if (!newTemporaries(fSettings.path(), temporaries).isEmpty()
                        || safetyNet.hasExpired())
                        break;
                    ::kill(pid, SIGCONT);
                }
            }
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished(10000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            ++kills;

            // A temporary not seen before: this kill came in the middle of a save.
            const QStringList leftBehind = newTemporaries(fSettings.path(), temporaries);
            for (const QString &name : leftBehind)
                temporaries.insert(name);
            const bool midSave = !leftBehind.isEmpty();
            killsMidSave += midSave ? 1 : 0;

            TTreeFilerNode settings;
            QCOMPARE(LoadSettingsFile(settings, settingsXml), TSettingsFileLoad::sflLoaded);
            const int round = settings.ReadInteger(QStringLiteral("SaveRound"), 0);
            QVERIFY(round >= 1);
            QCOMPARE(settings.ReadString(QStringLiteral("SavePayload"), QString()).size(),
                     payloadLength(round));
            TTreeFilerNode state;
            QCOMPARE(LoadSettingsFile(state, zelvoXml), TSettingsFileLoad::sflLoaded);
            QCOMPARE(state.ReadInteger(QStringLiteral("ZelvoVersion"), 0),
                     TZelvoMainForm::StateVersion);
            TTreeFilerNode *position = state.GetNodeByName(QStringLiteral("Position"));
            const int width = position->ReadInteger(QStringLiteral("Width"), 0);
            const int height = position->ReadInteger(QStringLiteral("Height"), 0);
            QCOMPARE(width - 700, height - 500);
            lastRound = round;
        }
        qInfo("%d kills, %d of them inside a save", kills, killsMidSave);
        QVERIFY2(killsMidSave >= 4,
                 qPrintable(
                     QStringLiteral("%1 of %2 kills inside a save").arg(killsMidSave).arg(kills)));

        // The window starts from what the last kill left, and nothing was kept aside as damaged.
        {
            TZelvoMainForm form;
            QVERIFY(!form.StartForFirstTime());
            QCOMPARE(ZelvoSettings().ReadInteger(QStringLiteral("SaveRound"), 0), lastRound);
        }
        const QStringList damaged
            = QDir(fSettings.path()).entryList({QStringLiteral("*damaged*")}, QDir::Files);
        QVERIFY2(damaged.isEmpty(), qPrintable(damaged.join(u' ')));
    }
};

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], kSaveLoopSwitch) == 0)
        return saveLoop(argc, argv);
    QApplication app(argc, argv);
    tst_MainFormClose test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainformclose.moc"
