// Split, merge, file lists and permissions as a user meets them: Ctrl+L onto the clipboard (read
// back by another X client), F11 on a disk file and on an FTP item, the encryption commands, the
// merge of a file that is no first part, and the split page that waits for a size. The split
// dialog is saved as a picture (split-dialog.png in the working folder) for a look.
#include "tests/app/handuse.h"

#include "archives/ftp/tzelvoftpconfig.h"
#include "controls/tzelvorollup.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "mainwindow/tzelvomaincommands.h"
#include "mainwindow/tzelvomainform.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/ui/toperationdialog.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvopanels.h"
#include "specialops/ui/tchmodframe.h"
#include "specialops/ui/tfilelistframe.h"
#include "specialops/ui/tsplitframe.h"
#include "tests/common/ftptestserver.h"
#include "tests/common/temptree.h"
#include "tests/viewers/messagecatcher.h"
#include "tools/tzelvobarcontrol.h"
#include "tools/tzelvobarmanager.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

QPoint centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// Runs steps once the operation dialog is active with an options frame of type T.
template<typename T>
class TOnPage : public QObject
{
public:
    // Polls from a timer, because the modal dialog runs an event loop of its own in which only
    // events such as timeouts still reach the test. Make the object before the key or command that
    // opens the dialog, and keep it alive until the dialog has gone.
    explicit TOnPage(std::function<void(TOperationDialog *, T *)> steps)
        : fSteps(std::move(steps))
    {
        connect(&fTimer, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<TOperationDialog *>(QApplication::activeModalWidget());
            // Keys go to the active window, so a dialog that is up but not yet active is left for
            // a later tick.
            if (!dialog || !dialog->isActiveWindow() || fRan)
                return;
            // A dialog can be up before it has its frame; that is no wrong page yet, only one to
            // ask again in 20 ms.
            if (!fOther.isEmpty() || !dialog->OptionsFrame())
                return;
            auto *frame = qobject_cast<T *>(dialog->OptionsFrame());
            // Set before anything below runs. The steps process events, and a further timeout in
            // there would otherwise start them a second time on the same dialog.
            fRan = true;
            fTimer.stop();
            // A page of another type is recorded by its class name and the dialog is rejected, so
            // that its loop ends and the test can go on to report the name instead of waiting on
            // an open dialog.
            if (!frame) {
                fOther = QLatin1String(dialog->OptionsFrame()->metaObject()->className());
                dialog->reject();
                return;
            }
            // The steps click and type into the page, so its section is opened and laid out first.
            dialog->SectionRollUp(TOperationDialog::spExtra)->SetIsOpen(true);
            QApplication::processEvents();
            fSteps(dialog, frame);
        });
        fTimer.start(20);
    }
    // Turns true before the steps have run, and for a page of the wrong type too. A test that
    // needs the right page also looks at Other() or at a value set by its steps.
    bool Ran() const { return fRan; }
    // The class of a frame that was not of type T.
    QString Other() const { return fOther; }

private:
    std::function<void(TOperationDialog *, T *)> fSteps;
    QTimer fTimer;
    bool fRan = false;
    QString fOther;
};

} // namespace

class TSplitMergeUseTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Ctrl+L with the clipboard box ticked: no file, and another client reads the list.
    void ctrlLPutsTheListOnTheClipboard()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
            QSKIP("xclip is not installed");
        TempTree tree;
        tree.file(QStringLiteral("from/listed.txt"), "x");
        tree.folder(QStringLiteral("to"));
        std::unique_ptr<TZelvoMainForm> form
            = HandUse::OpenForm(tree.path(QStringLiteral("from")), tree.path(QStringLiteral("to")));
        QVERIFY(form);
        // Runs on each way out of the test, a failed QVERIFY included, while the form still
        // exists.
        const auto close = qScopeGuard([&form] { HandUse::CloseForm(form); });
        QVERIFY(HandUse::ClickItem(form->List(0), QStringLiteral("listed.txt")));
        // Carried out of the steps and checked in the test body, since a QVERIFY inside the lambda
        // would only leave the lambda.
        bool ticked = false;
        TOnPage<TFileListFrame> page([&](TOperationDialog *, TFileListFrame *frame) {
            // Space toggles, so it is pressed only when the box is off; on a ticked box it would
            // do the opposite.
            if (!frame->cbCopyToClipboard->isChecked()) {
                frame->cbCopyToClipboard->setFocus();
                HandUse::Keys({QStringLiteral("space")});
            }
            ticked = frame->cbCopyToClipboard->isChecked();
            HandUse::Keys({QStringLiteral("Return")});
        });
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+l")}));
        QVERIFY(HandUse::WaitFor([&] { return page.Ran(); }));
        QVERIFY(ticked);
        // The list is made by an operation, so both the empty folder and the clipboard mean
        // something only once none is left.
        QVERIFY(HandUse::WaitFor([] { return GlobalOperationHandler()->ProcessCount() == 0; }));
        QVERIFY(QDir(tree.path(QStringLiteral("to"))).isEmpty());
        // A separate process has to ask the X server for the selection, where reading QClipboard
        // here could be answered from the program's own data. Waiting with waitForFinished would
        // stop the event loop that has to serve xclip, and the two would wait for each other.
        QProcess xclip;
        xclip.start(
            QStringLiteral("xclip"),
            {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        // The program answers xclip's request from its event loop.
        QVERIFY(HandUse::WaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 60000));
        // The list holds the full path of the file, with a line end after the last entry too.
        QCOMPARE(QString::fromUtf8(xclip.readAllStandardOutput()),
                 tree.path(QStringLiteral("from/listed.txt")) + u'\n');
    }

    // F11: a disk file gets the attributes page, an item of an FTP site the permission page,
    // started from the item's listed mode.
    void f11ShowsThePageOfTheItem()
    {
        TempTree tree;
        tree.file(QStringLiteral("from/local.txt"), "x");
        tree.folder(QStringLiteral("to"));
        std::unique_ptr<TZelvoMainForm> form
            = HandUse::OpenForm(tree.path(QStringLiteral("from")), tree.path(QStringLiteral("to")));
        QVERIFY(form);
        const auto close = qScopeGuard([&form] { HandUse::CloseForm(form); });
        QVERIFY(HandUse::ClickItem(form->List(0), QStringLiteral("local.txt")));
        // Asks for TCHModFrame on purpose although the attributes page is expected: TOnPage then
        // takes its other branch, closes the dialog and keeps the class name. Were the permission
        // page to come up, the lambda would close it and Other() would stay empty, failing the
        // comparison below.
        TOnPage<TCHModFrame> diskPage(
            [](TOperationDialog *dialog, TCHModFrame *) { dialog->reject(); });
        QVERIFY(HandUse::Keys({QStringLiteral("F11")}));
        QVERIFY(HandUse::WaitFor([&] { return diskPage.Ran(); }));
        QCOMPARE(diskPage.Other(), QStringLiteral("TAttributesFrame"));

        // Skipping only here leaves the disk half of the test in force on a machine without the
        // server.
        if (!TFtpTestServer::Available())
            QSKIP("python3-pyftpdlib is not installed");
        TFtpTestServer server;
        QDir().mkpath(server.Root());
        QFile remote(server.Root() + QStringLiteral("/remote.txt"));
        QVERIFY(remote.open(QIODevice::WriteOnly) && remote.write("r") == 1);
        remote.close();
        // Read and write for the owner is 4 + 2 = 6, read for the group is 4 and others get 0,
        // which is the 640 looked for at the end.
        QVERIFY(QFile::setPermissions(server.Root() + QStringLiteral("/remote.txt"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ReadGroup));
        QVERIFY(server.Start({QStringLiteral("--anonymous")}));
        // Saved under the settings folder as perm.ftp, which is what the path FTP:/perm names
        // below; the configuration has to be on disk before that path is resolved with perExists.
        auto config
            = TZelvoFTPConfig::CreateUnchecked(GetSettingsFolder() + QStringLiteral("/perm.ftp"));
        config->Host = QStringLiteral("127.0.0.1");
        config->Port = server.Port();
        config->Anonymous = true;
        config->ListAllFeature = true; // the listing with modes
        QVERIFY(config->SaveConfig());
        // The test keeps ownership of the site item; the panel is handed only a bare pointer, and
        // the item lives until the test returns.
        const std::unique_ptr<TZelvoFile> site(
            TZelvoFTPConfig::CreateFromZelvoPath(QStringLiteral("FTP:/perm"), perExists));
        QVERIFY(site);
        TZelvoPanel *panel = form->Panels()->ActivePanel();
        panel->SetFolderItem(site.get());
        TZelvoListView *list = panel->ListView();
        // The listing comes from the server while events run, so the wait is for the file itself
        // to have a place in the list and not just for the folder to change.
        QVERIFY(HandUse::WaitFor([&] {
            return HandUse::Listed(list) && !HandUse::ItemPoint(list, "remote.txt").isNull();
        }));
        QVERIFY(HandUse::ClickItem(list, QStringLiteral("remote.txt")));
        // Serves only the failure message, where the listed mode beside the shown one tells
        // whether the listing or the page went wrong.
        const QString mode = list->GetFiles(list->ItemIndex())->GetSpecAttributes();
        QString shown;
        TOnPage<TCHModFrame> ftpPage([&](TOperationDialog *dialog, TCHModFrame *frame) {
            shown = frame->edPermissions->text();
            dialog->reject();
        });
        QVERIFY(HandUse::Keys({QStringLiteral("F11")}));
        QVERIFY(HandUse::WaitFor([&] { return ftpPage.Ran(); }));
        // An empty name means the frame was a TCHModFrame and the steps ran, so the text in shown
        // was really read from the page.
        QVERIFY2(ftpPage.Other().isEmpty(), qPrintable(ftpPage.Other()));
        QVERIFY2(shown == QStringLiteral("640"), qPrintable(mode + u' ' + shown));
    }

    // Encryption is not offered; Merge on a file that is no first part says what it needs.
    void encryptionOffAndMergeTellsWhy()
    {
        TempTree tree;
        tree.file(QStringLiteral("from/plain.bin"), "x");
        tree.folder(QStringLiteral("to"));
        std::unique_ptr<TZelvoMainForm> form
            = HandUse::OpenForm(tree.path(QStringLiteral("from")), tree.path(QStringLiteral("to")));
        QVERIFY(form);
        const auto close = qScopeGuard([&form] { HandUse::CloseForm(form); });
        TZelvoMainCommands *commands = form->Commands();
        QVERIFY(!commands->Item(QStringLiteral("btnEncrypt"))->Enabled());
        QVERIFY(!commands->Item(QStringLiteral("btnDecrypt"))->Enabled());
        // The name goes along as the failure message, because the line number is the same for all
        // three commands.
        for (const char *name : {"btnSplit", "btnMerge", "btnCreateFileList"})
            QVERIFY2(commands->Item(QLatin1String(name))->Enabled(), name);
        QVERIFY(HandUse::ClickItem(form->List(0), QStringLiteral("plain.bin")));
        // In place before Merge runs, so that its message is collected as a text that can be
        // compared.
        TMessageCatcher catcher;
        QVERIFY(commands->Execute(QStringLiteral("btnMerge")));
        QVERIFY(HandUse::WaitFor([&] { return !catcher.texts.isEmpty(); }));
        QCOMPARE(catcher.texts, QStringList{GetLangText(42633)});
    }

    // The split page keeps the dialog from confirming a size of nothing, even by Enter; with a
    // size it splits into the other panel's folder.
    void splitWaitsForASize()
    {
        TempTree tree;
        // 2500 bytes at 1000 a part give 1000 + 1000 + 500, hence the three numbered files
        // expected at the end.
        tree.file(QStringLiteral("from/data.bin"), QByteArray(2500, 'd'));
        tree.folder(QStringLiteral("to"));
        std::unique_ptr<TZelvoMainForm> form
            = HandUse::OpenForm(tree.path(QStringLiteral("from")), tree.path(QStringLiteral("to")));
        QVERIFY(form);
        const auto close = qScopeGuard([&form] { HandUse::CloseForm(form); });
        QVERIFY(HandUse::ClickItem(form->List(0), QStringLiteral("data.bin")));
        bool heldOnNothing = false;
        TOnPage<TSplitFrame> page([&](TOperationDialog *dialog, TSplitFrame *frame) {
            // The size box is an editable combo box, so clicks and typing go to its line edit.
            QLineEdit *edit = frame->cbSplitSize->lineEdit();
            HandUse::Click(centreOf(edit));
            // Selecting all first makes the typed text replace whatever size the box came up with.
            HandUse::Keys({QStringLiteral("ctrl+a")});
            HandUse::Type(QStringLiteral("0"), 20);
            HandUse::Keys({QStringLiteral("Return")});
            // Both halves matter: the dialog must have outlived Enter, and the page must really
            // have read the text as no size, or the first half would prove nothing.
            heldOnNothing = dialog->isVisible() && frame->SplitSize() < 1;
            QApplication::processEvents();
            dialog->grab().save(QStringLiteral("split-dialog.png"));
            // No new click is needed, since the refused Enter is expected to leave the focus in
            // the edit.
            HandUse::Keys({QStringLiteral("ctrl+a")});
            HandUse::Type(QStringLiteral("1000 bytes"), 20);
            HandUse::Keys({QStringLiteral("Return")});
        });
        QVERIFY(commands(form)->Execute(QStringLiteral("btnSplit")));
        // Checked without a wait, so Execute has to run the dialog to its end before it returns.
        QVERIFY(page.Ran());
        QVERIFY(heldOnNothing);
        // Confirming only starts the split; the folder is listed once the operation has ended.
        QVERIFY(HandUse::WaitFor([] { return GlobalOperationHandler()->ProcessCount() == 0; }));
        QStringList made = QDir(tree.path(QStringLiteral("to"))).entryList(QDir::Files);
        // Sorting is by character code, which puts the capital M of the script before the
        // lower-case names of the parts.
        made.sort();
        QCOMPARE(
            made,
            (QStringList{"Merge 'data.bin'.sh", "data.bin.000", "data.bin.001", "data.bin.002"}));
    }

private:
    static TZelvoMainCommands *commands(const std::unique_ptr<TZelvoMainForm> &form)
    {
        return form->Commands();
    }
};

std::unique_ptr<QObject> NewSplitMergeUseTests()
{
    return std::make_unique<TSplitMergeUseTests>();
}

#include "handuse_splitmerge.moc"
