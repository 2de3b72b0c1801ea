// The operation dialog with fake operation classes and a scripted user: which types it lists, what
// its option boxes and policies hand to the operation, its totals count on the worker, what it
// remembers in "Operations.xml", and a real copy confirmed through it.

#include "controls/taeropanel.h"
#include "controls/tzelvorollup.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvoexpandfilethread.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvooperationextraoptions.h"
#include "foundation/languages.h"
#include "foundation/sizetexts.h"
#include "foundation/ttreefilernode.h"
#include "operations/tzelvofileoperation.h"
#include "operations/tzelvooperation.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoprocess.h"
#include "operations/ui/operationdialogmemory.h"
#include "operations/ui/tattributesframe.h"
#include "operations/ui/tfilterframe.h"
#include "operations/ui/toperationdialog.h"
#include "operations/ui/toperationpathbar.h"
#include "operations/zelvooperationhooks.h"
#include "tests/common/operationrequest.h"
#include "tests/common/temptree.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <array>
#include <functional>

namespace {

// What TDialogFake answers; each test sets what it needs (reset in init).
struct TDialogScript
{
    // Six types are handled from the start. otLink is not among them, so a test that wants it has
    // to add it.
    TZelvoOperationTypes handles{otCopy, otDelete, otMove, otNewFolder, otMerge, otAttributes};
    TZelvoOperationTypes refusedWhenQuick; // handled, but not listed
    TZelvoOperationOptions available{ooIncludeSubfolders, ooUseFilters, ooAllowUndo, ooNonStop};
    // Empty unless a test fills it, so the class itself then asks for no option to be switched on.
    TZelvoOperationOptions defaults;
    TZelvoOperationExOptions exOptions;
    // Called for every frame wanted and expected to return a new object each time. Left empty, the
    // class has no frame of its own.
    std::function<QObject *()> frame;
};

// One script for the whole program. The dialog gets its operations from the handler, so a test
// never holds the TDialogFake it asks and can steer it only from here.
TDialogScript &Script()
{
    static TDialogScript script;
    return script;
}

// Keeps no answers of its own: every call reads the script at that moment. A test therefore has to
// change the script before it calls start, where the dialog begins to ask.
class TDialogFake : public TZelvoOperation
{
    ZELVO_OPERATION_CLASS(TDialogFake)

public:
    explicit TDialogFake(TZelvoBaseProcess *process)
        : TZelvoOperation(process)
    {}
    TZelvoOperationCanHandleResult CanHandle(TZelvoOperationType operation,
                                             bool quick,
                                             TZelvoFolder *,
                                             TZelvoFolder *,
                                             const QString &) const override
    {
        // A type outside handles is refused however it is asked. With otLink in both sets, the
        // quick question gets chrNo and the thorough one chrFastest, which is the case the list of
        // types has to leave out.
        if (!Script().handles.contains(operation))
            return chrNo;
        return quick && Script().refusedWhenQuick.contains(operation) ? chrNo : chrFastest;
    }
    TZelvoOperationOptions GetAvailableOperationOptions() const override
    {
        return Script().available;
    }
    TZelvoOperationOptions GetDefaultOperationOptions() const override { return Script().defaults; }
    TZelvoOperationExOptions GetOperationExOptions() const override { return Script().exOptions; }
    QObject *GetOptionsFrame(const TZelvoOperationDialogConfig &, TTreeFilerNode *) const override
    {
        // Calling an empty std::function throws, so it is tested first.
        return Script().frame ? Script().frame() : nullptr;
    }
    // Lets the dialog pass its counted list on to the operation; the worker test relies on it when
    // it finds all 100,001 items in the operation's source.
    bool AllowExpandedSource() const override { return true; }
};

// A count held until the test lets it go.
class TGatedExpandThread : public TZelvoExpandFileThread
{
public:
    // The gate is held by reference and has to outlive the thread. Everything else goes on to the
    // base class, which does the actual count.
    TGatedExpandThread(QSemaphore &gate,
                       void *owner,
                       const TZelvoFileCollection &files,
                       bool includeSubFolders,
                       const TZelvoFilter *filter,
                       TWorkDoneEvent done)
        : TZelvoExpandFileThread(owner, files, false, includeSubFolders, filter, std::move(done))
        , fGate(gate)
    {}

protected:
    void Execute() override
    {
        // Blocks the worker, not the dialog's thread, until the test releases the gate once. A
        // gate that is never released would keep the thread from ending.
        fGate.acquire();
        TZelvoExpandFileThread::Execute();
    }

private:
    QSemaphore &fGate;
};

// Runs Execute; act works on the dialog once it is shown (shown tells whether it ever was).
bool executeWith(TOperationDialog &dialog,
                 const std::function<void(TOperationDialog &)> &act,
                 bool *shown = nullptr)
{
    bool wasShown = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Not on the screen yet, so the next tick looks again. If Execute returns without a
        // window, act is never run and shown becomes false.
        if (!dialog.isVisible())
            return;
        // Stopped before act is called: act may wait for signals in an event loop of its own, and
        // a running timer would then start act a second time.
        poll.stop();
        wasShown = true;
        act(dialog);
        // A failed check inside act must not leave the test waiting on the window.
        if (QTest::currentTestFailed() && dialog.isVisible())
            dialog.reject();
    });
    poll.start();
    const bool result = dialog.Execute();
    if (shown)
        *shown = wasShown;
    return result;
}

// Builds a source folder holding the named entries of a disk folder. A name may be a file or a
// folder; the contents of a folder are not added, which leaves the counting to the dialog.
TZelvoFolderPtr diskSelection(const QString &folder, const QStringList &names)
{
    TZelvoFolderPtr source(DiskFolderFromPath(folder));
    for (const QString &name : names)
        source->AddFile(DiskFileFromPath(folder + u'/' + name).release(), false);
    return source;
}

// An unreadable file gives an empty array. A SHA-256 result has 32 bytes, so a missing copy cannot
// equal the checksum of an existing file.
QByteArray checksum(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Collects the types in the order of the enum, so an expected list has to be written in that order
// too.
QList<TZelvoOperationType> listed(const TOperationDialog &dialog)
{
    QList<TZelvoOperationType> types;
    // isHidden looks at the entry's own state. isVisible would also be false when the whole column
    // is hidden, and an exclusive request could then not be told from an empty list.
    for (int i = 0; i < ZelvoOperationTypeCount; ++i)
        if (!dialog.OperationEntry(TZelvoOperationType(i))->isHidden())
            types << TZelvoOperationType(i);
    return types;
}

} // namespace

// Every test gets a new dialog from init, sets the script, calls start to hand over a request, and
// works on the shown window through executeWith. Results are read between the end of Execute and
// Finalize, while the dialog still holds the request.
class TestOperationDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fSettings.isValid());
        // Set before the modules start, so that settings are looked for in the temporary folder
        // and not in the user's own.
        qputenv("ZELVO_SETTINGS_DIR", fSettings.path().toUtf8());
        InitializeFileModel();
        InitializeDiskFiles();
        // The fake is the only class until the last test registers the file operations, so it
        // decides alone which types can be served.
        GlobalOperationHandler()->AddOperation({&ZelvoOperationClass<TDialogFake>()});
        fConfigFile = fSettings.path() + QStringLiteral("/Operations.xml");
        // One small tree serves as the source for most tests. These only confirm the dialog and
        // run no operation on it, so it stays as it is made here.
        fSource = fTree.folder(QStringLiteral("src"));
        fTree.file(QStringLiteral("src/a.txt"), "alpha");
        fTree.file(QStringLiteral("src/b.txt"), "bravo!");
        fTree.file(QStringLiteral("src/sub/c.txt"), "charlie");
        fDestination = fTree.folder(QStringLiteral("dst"));
    }
    void cleanupTestCase()
    {
        // Taken down from the top: the dialog before the handler that hands it out, and the two
        // modules in the reverse of the order in which they were started.
        FreeGlobalOperationDialog();
        ClearOperationHooks();
        FreeGlobalOperationHandler();
        FinalizeDiskFiles();
        FinalizeFileModel();
    }
    void init()
    {
        // Reset before the dialog is made, so nothing a former test scripted can reach it.
        Script() = TDialogScript();
        fDialog = std::make_unique<TOperationDialog>();
        fDialog->SetConfigurationFile(fConfigFile);
        // An earlier test that pressed OK may have saved its choices here; they would preset the
        // boxes and lists of this one.
        QFile::remove(fConfigFile);
    }
    void cleanup()
    {
        // Several tests have already called Finalize at this point, so it has to bear a second
        // call without a request.
        fDialog->Finalize();
        fDialog.reset();
    }

    // Only types the class serves when asked quickly are listed; copy stays whatever the settings
    // say, merge can be hidden, and an exclusive request lists its own type alone with no column.
    void listsTypesTheClassServes()
    {
        TTreeFilerNode settings;
        TTreeFilerNode *visible = settings.GetNodeByName(QStringLiteral("Operations"))
                                      ->GetNodeByName(QStringLiteral("VisibleOperations"));
        // Copy is switched off as well, to show that this setting has no effect on it, unlike the
        // same value for Merge.
        visible->WriteBool(QStringLiteral("Copy"), false);
        visible->WriteBool(QStringLiteral("Merge"), false);
        fDialog->LoadSettings(settings);
        Script().handles = {otCopy, otMove, otMerge, otLink};
        Script().refusedWhenQuick = {otLink};
        start(otCopy, {QStringLiteral("a.txt")});
        QVERIFY(executeWith(*fDialog, [](TOperationDialog &d) {
            // Of the four handled types, Merge falls to the setting and Link to the quick
            // question. Copy and Move are left.
            QCOMPARE(listed(d), (QList<TZelvoOperationType>{otCopy, otMove}));
            QVERIFY(d.OperationColumn()->isVisibleTo(&d));
            d.OkButton()->click();
        }));

        // The same dialog is used for a second request, and the first has to be closed before
        // start initializes it again.
        fDialog->Finalize();
        auto extra = std::make_unique<TZelvoOperationExtraOptions>();
        extra->SetExclusiveOperationType(true);
        start(otMove, {QStringLiteral("a.txt")}, std::move(extra));
        QVERIFY(executeWith(*fDialog,
                            [](TOperationDialog &d) {
                                QCOMPARE(listed(d), QList<TZelvoOperationType>{otMove});
                                QVERIFY(!d.OperationColumn()->isVisibleTo(&d));
                                d.CancelButton()->click();
                            })
                == false);
    }

    // An option the class does not offer has no box: it reads false, ignores settings and never
    // reaches the operation. Non-stop unchecked: the policy lists show disabled and still pass
    // their indexes; extra options with NonStop override them even without a box.
    void optionsAndPolicies()
    {
        // ooCRCCheck is left out, which makes it the option without a box in the checks that
        // follow.
        Script().available = {ooIncludeSubfolders, ooNonStop};
        start(otCopy, {QStringLiteral("a.txt")});
        QVERIFY(executeWith(*fDialog, [](TOperationDialog &d) {
            QVERIFY(!d.OptionBox(ooCRCCheck));
            // Setting an option that has no box is accepted and has no effect, so callers need not
            // ask first whether it is offered.
            d.SetOptionBool(ooCRCCheck, 1, true);
            QVERIFY(!d.GetOptionBool(ooCRCCheck, 1));
            QVERIFY(!d.OperationOptions().contains(ooCRCCheck));
            QVERIFY(!d.OptionBox(ooNonStop)->isChecked());
            QVERIFY(d.ErrorActionCombo()->isVisible());
            QVERIFY(!d.ErrorActionCombo()->isEnabled());
            QVERIFY(!d.ConflictActionCombo()->isEnabled());
            // The indexes of both lists are the enum values themselves. Setting them from code
            // works while the lists are disabled, which a user could not do.
            d.ErrorActionCombo()->setCurrentIndex(nseAbortOnError);
            d.ConflictActionCombo()->setCurrentIndex(nscOverwriteOlder);
            d.OkButton()->click();
        }));
        // Made after the window has closed and before Finalize, from what the dialog still holds.
        // The caller owns the result.
        std::unique_ptr<TZelvoOperation> operation(fDialog->CreateOperation(nullptr));
        QCOMPARE(operation->NonStopError(), nseAbortOnError);
        QCOMPARE(operation->NonStopConflict(), nscOverwriteOlder);
        QVERIFY(!operation->OperationOptions().contains(ooNonStop));
        // The attempt to switch it on inside the dialog must not show up here either.
        QVERIFY(!operation->OperationOptions().contains(ooCRCCheck));

        fDialog->Finalize();
        // Now ooNonStop has no box either, so only the extra options can bring it to the
        // operation.
        Script().available = {ooIncludeSubfolders};
        auto extra = std::make_unique<TZelvoOperationExtraOptions>();
        extra->SetNonStop(true);
        extra->SetNonStopError(nseSkipOnError);
        extra->SetNonStopConflict(nscRename);
        start(otCopy, {QStringLiteral("a.txt")}, std::move(extra));
        QVERIFY(executeWith(*fDialog, [](TOperationDialog &d) { d.OkButton()->click(); }));
        operation.reset(fDialog->CreateOperation(nullptr));
        QVERIFY(operation->OperationOptions().contains(ooNonStop));
        QCOMPARE(operation->NonStopError(), nseSkipOnError);
        QCOMPARE(operation->NonStopConflict(), nscRename);
    }

    // A settled filter change with use-filters unchecked checks it and counts again; code 4 of the
    // notify channel shows a frame's totals.
    void filterChangeAndNotifiedTotals()
    {
        // Includes a folder, so the count has more to do than read the selected file.
        start(otCopy, {QStringLiteral("a.txt"), QStringLiteral("sub")});
        QVERIFY(executeWith(*fDialog, [](TOperationDialog &d) {
            QVERIFY(!d.GetOptionBool(ooUseFilters, 1));
            // Set up before the change, so a count that ends quickly cannot signal unseen.
            QSignalSpy totals(&d, &TOperationDialog::TotalsUpdated);
            // Emits the frame's signal directly, in place of a user's edit in the filter.
            emit d.FilterFrame()->OnFilterChanged();
            QVERIFY(d.GetOptionBool(ooUseFilters, 1));
            // Text 41202 stands in the label while a count is running, and it has to be there at
            // once, before the worker has delivered anything.
            QCOMPARE(d.TotalsLabel()->text(), GetLangText(41202));
            QVERIFY(totals.wait());

            // The first two fields change places: the 5 fills the first gap of text 40960, the 2
            // the second. The third field is a size and goes through FormatSizeKB.
            d.DialogNotifyEvent(nullptr, 4, QStringLiteral("2,5,1048576"));
            QCOMPARE(
                d.TotalsLabel()->text(),
                FormatLangText(GetLangText(40960),
                               {QStringLiteral("5"), QStringLiteral("2"), FormatSizeKB(1048576)}));
            QVERIFY(FormatSizeKB(1048576).startsWith(QStringLiteral("1")));
            // Code 2 disables OK. Code 3 is sent before code 1, so the dialog is not asked to
            // close as OK while in that state.
            d.DialogNotifyEvent(nullptr, 2, {});
            QVERIFY(!d.OkButton()->isEnabled());
            d.DialogNotifyEvent(nullptr, 3, {});
            d.DialogNotifyEvent(nullptr, 1, {}); // closes as OK
        }));
    }

    // Confirmed types skip the window; a new folder then gets the next free numbered name.
    void autoConfirmedSkipsTheDialog()
    {
        TTreeFilerNode settings;
        TTreeFilerNode *confirmations = settings.GetNodeByName(QStringLiteral("Operations"))
                                            ->GetNodeByName(QStringLiteral("Confirmations"));
        // Under Confirmations, true means that the type counts as confirmed already and needs no
        // window.
        confirmations->WriteBool(QStringLiteral("Delete"), true);
        confirmations->WriteBool(QStringLiteral("NewFolder"), true);
        fDialog->LoadSettings(settings);
        TempTree tree;
        // The plain name and number 1 are taken, so the first free name is New Folder(2).
        tree.folder(QStringLiteral("New Folder"));
        tree.folder(QStringLiteral("New Folder(1)"));

        for (TZelvoOperationType type : {otDelete, otNewFolder}) {
            // A new folder has no items to work on, so its source is the folder itself. For the
            // delete a.txt is only named: no operation is created, and the file remains.
            TZelvoFolderPtr source = type == otNewFolder
                                         ? TZelvoFolderPtr(DiskFolderFromPath(tree.path()))
                                         : diskSelection(fSource, {QStringLiteral("a.txt")});
            TZelvoFolderPtr destination(DiskFolderFromPath(tree.path()));
            fDialog->Initialize(source, destination);
            fDialog->SetRequest(type, false, QString(), nullptr, true);
            // Starts as true, so the check below passes only if executeWith has really reported
            // that no window came.
            bool shown = true;
            QVERIFY(executeWith(
                *fDialog, [](TOperationDialog &d) { d.reject(); }, &shown));
            QVERIFY(!shown);
            if (type == otNewFolder)
                QCOMPARE(fDialog->DestinationSpecification(), QStringLiteral("New Folder(2)"));
            // Ends the request before the folders of this round go out of scope and the next round
            // initializes the dialog again.
            fDialog->Finalize();
        }
    }

    // Cancel writes nothing; OK remembers the five keys, and the operation XML lists the request in
    // its fixed order with the options as a number.
    void memoryAndOperationXml()
    {
        QFile seed(fConfigFile);
        QVERIFY(seed.open(QIODevice::WriteOnly));
        // Gives the file a known content, so that a save on cancel would change its checksum.
        seed.write("<?xml version=\"1.0\"?>\n<Root><ShowLog>T</ShowLog></Root>\n");
        seed.close();
        const QByteArray before = checksum(fConfigFile);
        start(otCopy, {QStringLiteral("a.txt")});
        QVERIFY(!executeWith(*fDialog, [](TOperationDialog &d) {
            // Changes a value that OK would remember. Without a change, a save on cancel might
            // write the same content and go unnoticed.
            d.SetShowLogAfterOperations(!d.ShowLogAfterOperations());
            d.CancelButton()->click();
        }));
        QCOMPARE(checksum(fConfigFile), before);

        fDialog->Finalize();
        Script().available = {ooIncludeSubfolders, ooUseFilters, ooAllowUndo, ooNonStop};
        start(otCopy, {QStringLiteral("a.txt")});
        QVERIFY(executeWith(*fDialog, [](TOperationDialog &d) {
            // These three choices come back twice below: as the number in the operation XML and,
            // for the values that are remembered, in the saved file.
            d.SetOperationOptions({ooIncludeSubfolders, ooUseFilters, ooAllowUndo});
            d.SetNonStopConflict(nscRename);
            d.SetShowLogAfterOperations(true);
            d.OkButton()->click();
        }));
        // Taken while the dialog still holds the request; Finalize follows only in cleanup.
        const QString xml = fDialog->CreateOperationXML();
        TTreeFilerNode saved;
        QVERIFY(LoadOperationsFile(saved, fConfigFile));
        // Read with -1 as the default, so a missing key cannot pass for a valid choice.
        QCOMPARE(saved.ReadInteger(QStringLiteral("ConflictAction"), -1), int(nscRename));
        QVERIFY(saved.ReadBool(QStringLiteral("ShowLog"), false));
        QVERIFY(saved.GetNodeExists(QStringLiteral("OptionsPanelOpen")));

        TTreeFilerNode root;
        // The XML is one string with its lines parted by carriage return and line feed, while
        // LoadFromXML takes a list of lines.
        QVERIFY(root.LoadFromXML(xml.split(QStringLiteral("\r\n"))));
        QStringList order;
        // Walks the nodes by index rather than by name, because their order is part of what is
        // checked.
        for (int i = 0; i < root.NodeCount(); ++i)
            order << root.GetNodeByIndex(i)->Name();
        QCOMPARE(order,
                 (QStringList{"OperationClass",
                              "OperationType",
                              "DestinationFolder",
                              "DestinationSpecification",
                              "OperationOptions",
                              "ZelvoNonStopError",
                              "NonStopConflict",
                              "Filter",
                              "ShowLogAfterCompletion",
                              "SourceFolder"}));
        // Each option is one bit of the number: the three options set above give 64 + 2 + 1 = 67.
        QCOMPARE(root.ReadInteger(QStringLiteral("OperationOptions"), 0), 67);
        QCOMPARE(root.ReadString(QStringLiteral("OperationClass"), {}),
                 QStringLiteral("TDialogFake"));
        QCOMPARE(root.ReadInteger(QStringLiteral("NonStopConflict"), -1), int(nscRename));
    }

    // The size limit: 102,399 bytes are read, 102,400 are not and are kept aside at the next save.
    void sizeLimit_data()
    {
        // The two rows sit on either side of the limit, one byte apart.
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("read");
        QTest::newRow("below") << int(OperationsFileLimit - 1) << true;
        QTest::newRow("at the limit") << int(OperationsFileLimit) << false;
    }
    void sizeLimit()
    {
        QFETCH(int, size);
        QFETCH(bool, read);
        QByteArray head("<?xml version=\"1.0\"?>\n<Root><ErrorAction>1</ErrorAction><!--");
        const QByteArray tail("--></Root>\n");
        // The filler lies inside an XML comment, so the file stays well formed at any size. Its
        // length is what head and tail leave over, which makes the total exactly size.
        QByteArray content = head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
        QCOMPARE(content.size(), size);
        QFile file(fConfigFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        const QString kept = OperationsKeptFileName(fConfigFile);
        // A kept file left by another row or run would spoil the check for its existence.
        QFile::remove(kept);

        TTreeFilerNode tree;
        QCOMPARE(LoadOperationsFile(tree, fConfigFile), read);
        // The key holds 1 in the file. A file that was not read leaves the tree without it, and
        // the default 0 comes back.
        QCOMPARE(tree.ReadInteger(QStringLiteral("ErrorAction"), 0), read ? 1 : 0);
        // The save is what moves the unread file aside, so a user's file that is too large is not
        // lost when new values are written.
        QVERIFY(SaveOperationsFile(tree, fConfigFile));
        QCOMPARE(QFile::exists(kept), !read);
        if (!read) {
            QFile keptFile(kept);
            QVERIFY(keptFile.open(QIODevice::ReadOnly));
            // The kept file is the old one byte for byte, filler included.
            QCOMPARE(keptFile.readAll(), content);
        }
        // Whatever size the old file had, the new one has to be below the limit, or the next start
        // could not read it.
        QVERIFY(QFileInfo(fConfigFile).size() < OperationsFileLimit);
    }

    // A typed destination that resolves to nothing is said and the dialog stays; one that resolves
    // reaches the operation.
    void typedDestination()
    {
        // Without this option the class would not announce that it takes a name or mask beside the
        // destination folder.
        Script().exOptions = {ooDestinationSpecification};
        QStringList messages;
        // Takes the place of the message box, which would block the test. It answers OK and writes
        // into a local list, so the hook has to be cleared before that list goes.
        SetMessageDlgHook([&](const QString &msg, TMsgDlgType, TMsgDlgButtons, int) {
            messages << msg;
            return int(mrOk);
        });
        start(otCopy, {QStringLiteral("a.txt")});
        const QString target = fTree.folder(QStringLiteral("typed"));
        QVERIFY(executeWith(*fDialog, [&](TOperationDialog &d) {
            auto *bar = qobject_cast<TEditorPathBar *>(d.PathBar());
            QVERIFY(bar);
            // Selects the path already in the editor, so the typed text replaces it instead of
            // being added.
            QTest::keyClick(bar->Editor(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(bar->Editor(), QStringLiteral("/no/such/place/x"));
            d.OkButton()->click();
            // The refused OK gives one message and leaves the window open, so the user can correct
            // the path in place.
            QCOMPARE(messages.size(), 1);
            QVERIFY(d.isVisible());
            bar->Editor()->clear();
            // The existing folder and the mask are typed as one text. The part after the last
            // slash becomes the destination specification, the rest the folder.
            QTest::keyClicks(bar->Editor(), target + QStringLiteral("/*.txt"));
            d.OkButton()->click();
        }));
        std::unique_ptr<TZelvoOperation> operation(fDialog->CreateOperation(nullptr));
        QVERIFY(operation->DestinationFolder());
        QCOMPARE(operation->DestinationFolder()->Folder()->ZelvoPath(), target);
        QCOMPARE(operation->DestinationSpecification(), QStringLiteral("*.txt"));
        ClearOperationHooks();
    }

    // 100,000 files: the dialog shows while the count is held, the totals come once it is let go;
    // switching subfolders off starts another count, and the first one, let go afterwards, never
    // reaches the dialog or the operation.
    void totalsOnAWorker()
    {
        TempTree tree;
        const QString big = tree.folder(QStringLiteral("big"));
        // The files are empty, since only their number matters; each one is closed at the end of
        // its round.
        for (int i = 0; i < 100000; ++i) {
            QFile file(big + QStringLiteral("/f%1").arg(i));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // One gate per count, in the order the counts start.
        std::array<QSemaphore, 3> gates;
        // Counts the threads made and picks the gate for each: the first count waits at gate 0,
        // the second at gate 1. A fourth count would make at() throw.
        int made = 0;
        fDialog->SetExpandThreadFactory([&](void *owner,
                                            const TZelvoFileCollection &files,
                                            bool recursive,
                                            const TZelvoFilter *filter,
                                            TMirelWorkerThread::TWorkDoneEvent done) {
            return new TGatedExpandThread(
                gates.at(size_t(made++)), owner, files, recursive, filter, std::move(done));
        });
        // Makes the first count go down into big; without it the subfolder box would start
        // unchecked.
        Script().defaults = {ooIncludeSubfolders};
        TZelvoFolderPtr source = diskSelection(tree.path(), {QStringLiteral("big")});
        TZelvoFolderPtr destination(DiskFolderFromPath(fDestination));
        // start always takes its source from the shared tree, so the request for this one is put
        // together here.
        fDialog->Initialize(source, destination);
        fDialog->SetRequest(otCopy, false, QString(), nullptr, true);
        QVERIFY(executeWith(*fDialog, [&](TOperationDialog &d) {
            // Gate 0 is still closed, so the window has come up without waiting for the count.
            QCOMPARE(d.TotalsLabel()->text(), GetLangText(41202));
            QSignalSpy totals(&d, &TOperationDialog::TotalsUpdated);
            gates[0].release();
            QVERIFY(totals.wait(60000));
            // The space after the number matters: without it a longer number with the same
            // beginning would match too.
            QVERIFY2(d.TotalsLabel()->text().startsWith(QStringLiteral("100000 ")),
                     qPrintable(d.TotalsLabel()->text()));
            // The 100,000 files and the folder big itself.
            QCOMPARE(d.ExpandedSource()->Count(), 100001);

            // Off, then on again: the flat count is stale before it ends.
            d.OptionBox(ooIncludeSubfolders)->click();
            // The old list is dropped at once with the click, so an OK during the new count cannot
            // hand over totals for the former setting.
            QVERIFY(!d.ExpandedSource());
            d.OptionBox(ooIncludeSubfolders)->click();
            // Takes out the signal of the first count, so that any entry found below comes from
            // the stale one.
            totals.clear();
            // Lets the flat count end after its request has been replaced. The wait gives its
            // result time to arrive; the label, the spy and the list have to show that it was
            // dropped.
            gates[1].release();
            QTest::qWait(300);
            QCOMPARE(d.TotalsLabel()->text(), GetLangText(41202));
            QVERIFY(totals.isEmpty());
            QVERIFY(!d.ExpandedSource());
            gates[2].release();
            QVERIFY(totals.wait(60000));
            QCOMPARE(d.ExpandedSource()->Count(), 100001);
            d.OkButton()->click();
        }));
        // One count for the start and one for each click; nothing else may have begun another.
        QCOMPARE(made, 3);
        std::unique_ptr<TZelvoOperation> operation(fDialog->CreateOperation(nullptr));
        QCOMPARE(operation->SourceFolder()->Count(), 100001);
        // Index 100000 is the last of the 100,001 items, and it keeps its place relative to the
        // source folder.
        QCOMPARE(operation->SourceFolder()->GetRelativeFolder(100000), QStringLiteral("big"));
        // The source already holds every item, so the operation must not search the folders again.
        // The subfolder option itself stays set.
        QVERIFY(!operation->DoExpandFiles());
        QVERIFY(operation->OperationOptions().contains(ooIncludeSubfolders));
    }

    // A delete says whether the items go to the trash or for good, following the box; its
    // totals count one file or folder in the singular.
    void deleteSaysWhereTheItemsGo_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("trashOffered");
        // Only the beginning of the label, up to the comma before the size.
        QTest::addColumn<QString>("totals");
        QTest::newRow("one file, to the trash") << QStringList{QStringLiteral("a.txt")} << true
                                                << QStringLiteral("1 file, 0 folders, ");
        // Zero files although sub holds c.txt: subfolders are not offered in this test, so the
        // folder counts for itself alone.
        QTest::newRow("one folder, for good")
            << QStringList{QStringLiteral("sub")} << false << QStringLiteral("0 files, 1 folder, ");
        QTest::newRow("one of each") << QStringList{QStringLiteral("a.txt"), QStringLiteral("sub")}
                                     << true << QStringLiteral("1 file, 1 folder, ");
        QTest::newRow("two files") << QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}
                                   << true << QStringLiteral("2 files, 0 folders, ");
    }
    void deleteSaysWhereTheItemsGo()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, trashOffered);
        QFETCH(QString, totals);
        // Leaving out ooAllowUndo takes the box away, and with it the way to the trash.
        Script().available = trashOffered ? TZelvoOperationOptions{ooAllowUndo, ooNonStop}
                                          : TZelvoOperationOptions{ooNonStop};
        // As the disk's delete: undoable in itself, to the trash only with the box checked.
        Script().exOptions = {ooSupportsUndo};
        start(otDelete, names);
        // Asks for both: the label has to be on the screen and hold the words, as a hidden label
        // could still carry an old text.
        const auto says = [](TOperationDialog &d, const char *words) {
            return d.UndoWarning()->isVisible()
                   && d.UndoWarning()->text().contains(QLatin1String(words));
        };
        QVERIFY(!executeWith(*fDialog, [&](TOperationDialog &d) {
            QVERIFY2(d.TotalsLabel()->text().startsWith(totals),
                     qPrintable(d.TotalsLabel()->text()));
            if (trashOffered) {
                // Asked before any click, so the box has to start checked even though the script
                // names no default options.
                QVERIFY2(says(d, "go to the trash"), qPrintable(d.UndoWarning()->text()));
                d.OptionBox(ooAllowUndo)->click();
            }
            // Reached in two ways: with the box just unchecked, or with no box at all. Both have
            // to give the same warning.
            QVERIFY2(says(d, "deleted for good"), qPrintable(d.UndoWarning()->text()));
            if (trashOffered) {
                // Checked again, to see that the text follows the box in both directions.
                d.OptionBox(ooAllowUndo)->click();
                QVERIFY2(says(d, "go to the trash"), qPrintable(d.UndoWarning()->text()));
            }
            d.reject();
        }));
    }

    // Pictures of the dialog for a look by eye, when ZELVO_SHOTS_DIR names a folder (run under a
    // display server: QT_QPA_PLATFORM=xcb).
    void pictures_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("copy") << int(otCopy);
        QTest::newRow("delete") << int(otDelete);
        QTest::newRow("newfolder") << int(otNewFolder);
        QTest::newRow("attributes") << int(otAttributes);
    }
    void pictures()
    {
        const QString folder = qEnvironmentVariable("ZELVO_SHOTS_DIR");
        // An ordinary test run sets no folder and skips every row.
        if (folder.isEmpty())
            QSKIP("ZELVO_SHOTS_DIR not set");
        QFETCH(int, type);
        // The full set is for the copy. The other types narrow it below to what suits them.
        Script().available = {ooIncludeSubfolders,
                              ooUseFilters,
                              ooCRCCheck,
                              ooOnlyNewerFiles,
                              ooAllowUndo,
                              ooNonStop};
        if (type == otNewFolder) {
            Script().available = {};
            Script().exOptions = {ooDestinationSpecification};
        } else if (type == otAttributes) {
            Script().available = {ooIncludeSubfolders};
            // Returns a new frame at each call, as the dialog may ask again for the next request.
            Script().frame = [] {
                return new TAttributesFrame;
            };
        } else if (type == otDelete) {
            Script().available = {ooAllowUndo, ooNonStop};
        }
        start(TZelvoOperationType(type), {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
        QVERIFY(!executeWith(*fDialog, [&](TOperationDialog &d) {
            // Both sections are opened so that their contents are in the picture, and the wait
            // gives the window time to settle first.
            d.SectionRollUp(TOperationDialog::spOptions)->SetIsOpen(true);
            d.SectionRollUp(TOperationDialog::spFilters)->SetIsOpen(true);
            QTest::qWait(400);
            // The row's name goes into the file name, so the first row gives dialog-copy.png and
            // no row overwrites another.
            const QString name = QStringLiteral("%1/dialog-%2.png")
                                     .arg(folder, QString::fromLatin1(QTest::currentDataTag()));
            QVERIFY(d.grab().save(name));
            d.reject();
        }));
    }

    // Registering and reading the settings make no window; the handler's first request makes it
    // with the settings read before it existed, later reads reach it directly, and a dialog made
    // after a free starts from the defaults again.
    void madeOnFirstRequest()
    {
        // This test works on the global dialog, not on fDialog, and needs to begin without one.
        FreeGlobalOperationDialog();
        // Also frees the dialog when a failed check leaves the function early.
        const auto freed = qScopeGuard([] { FreeGlobalOperationDialog(); });
        RegisterOperationDialog();
        // Writes the one setting the test looks at and loads it in the way the program does,
        // whether or not a dialog exists.
        const auto confirming = [](bool deleteConfirmed) {
            TTreeFilerNode settings;
            settings.GetNodeByName(QStringLiteral("Operations"))
                ->GetNodeByName(QStringLiteral("Confirmations"))
                ->WriteBool(QStringLiteral("Delete"), deleteConfirmed);
            LoadOperationDialogSettings(settings);
        };
        confirming(true);
        // The handler holds an object that answers for the dialog. Asking it whether it is active
        // must not make the window, which the next check confirms.
        IZelvoOperationDialog *handlerDialog = GlobalOperationHandler()->OperationDialog();
        QVERIFY(!handlerDialog->IsActive());
        QVERIFY(!OperationDialogMade());

        TZelvoFolderPtr source = diskSelection(fSource, {QStringLiteral("a.txt")});
        TZelvoFolderPtr destination(DiskFolderFromPath(fDestination));
        // The first call that needs the dialog. The setting read before is kept until now and has
        // to be in force at once.
        handlerDialog->Initialize(source, destination);
        QVERIFY(OperationDialogMade());
        TOperationDialog *dialog = GlobalOperationDialog();
        QVERIFY(dialog->AutoConfirmOperation().contains(otDelete));
        handlerDialog->SetRequest(otDelete, false, QString(), nullptr, true);
        bool shown = true;
        QVERIFY(executeWith(
            *dialog, [](TOperationDialog &d) { d.reject(); }, &shown));
        // The kept confirmation also works through the handler's object: the delete is accepted
        // without a window.
        QVERIFY(!shown);
        handlerDialog->Finalize();

        confirming(false);
        QVERIFY(!dialog->AutoConfirmOperation().contains(otDelete));
        // Switched on again just before the free, so that the dialog made next would show it if
        // the setting had been carried over.
        confirming(true);
        FreeGlobalOperationDialog();
        // Only the address is compared. The same address is expected again once the dialog is
        // registered anew.
        QVERIFY(GlobalOperationHandler()->OperationDialog() != handlerDialog);
        QVERIFY(!GlobalOperationDialog()->AutoConfirmOperation().contains(otDelete));

        // Taken out again even when it never made the window.
        FreeGlobalOperationDialog();
        RegisterOperationDialog();
        QCOMPARE(GlobalOperationHandler()->OperationDialog(), handlerDialog);
        UnregisterOperationDialog();
        QVERIFY(GlobalOperationHandler()->OperationDialog() != handlerDialog);
        // The object was registered and taken out without a request between, so no window may have
        // come of it.
        QVERIFY(!OperationDialogMade());
    }

    // A real copy between two folders through StartOperations with the dialog shown and OK pressed.
    void copiesThroughTheDialog()
    {
        // The fake now refuses every type, which leaves the copy to the file operations registered
        // next.
        Script().handles = {};
        RegisterFileOperations();
        RegisterOperationDialog();
        const auto unregister = qScopeGuard([] { UnregisterOperationDialog(); });
        TOperationDialog *dialog = GlobalOperationDialog();
        // The global dialog does not pass through init, so it has to be pointed at the test's file
        // here.
        dialog->SetConfigurationFile(fConfigFile);
        TempTree tree;
        tree.file(QStringLiteral("from/one.bin"), QByteArray(300000, 'q'));
        tree.file(QStringLiteral("from/deep/two.txt"), "two");
        const QString to = tree.folder(QStringLiteral("to"));
        TZelvoFolderPtr source = diskSelection(tree.path(QStringLiteral("from")),
                                               {QStringLiteral("one.bin"), QStringLiteral("deep")});
        TZelvoFolderPtr destination(DiskFolderFromPath(to));
        bool shown = false;
        bool subfolders = false;
        // The dialog is run from inside StartOperations this time, so executeWith cannot be used
        // and a timer of the test's own presses OK.
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, [&] {
            if (!dialog->isVisible())
                return;
            poll.stop();
            shown = true;
            // Read before OK is pressed. Whether subfolders are on by default is left open here,
            // and the checks at the end follow the value found.
            subfolders = dialog->GetOptionBool(ooIncludeSubfolders, 1);
            dialog->OkButton()->click();
        });
        poll.start();
        const TStartOperationResult result = GlobalOperationHandler()->StartOperations(
            MakeRequest(otCopy, CloneOf(source.get(), false), CloneOf(destination.get(), true)));
        QCOMPARE(result, sorOK);
        QVERIFY(shown);
        // sorOK only says that the operation was started. The copy runs on in a process, so the
        // files can be compared only after the handler has none left.
        QVERIFY(
            QTest::qWaitFor([] { return GlobalOperationHandler()->ProcessCount() == 0; }, 60000));
        QCOMPARE(checksum(to + QStringLiteral("/one.bin")),
                 checksum(tree.path(QStringLiteral("from/one.bin"))));
        // The file in the subfolder has to be there exactly when subfolders were included; a copy
        // made without the option would be as wrong as a missing one.
        QCOMPARE(QFile::exists(to + QStringLiteral("/deep/two.txt")), subfolders);
        if (subfolders)
            QCOMPARE(checksum(to + QStringLiteral("/deep/two.txt")),
                     checksum(tree.path(QStringLiteral("from/deep/two.txt"))));
    }

private:
    // Hands a request on the shared source and destination to the dialog without showing it.
    // Initialize comes first, SetRequest second. The script and settings have to be ready by then,
    // and a former request has to be finalized.
    void start(TZelvoOperationType type,
               const QStringList &names,
               std::unique_ptr<TZelvoOperationExtraOptions> extra = nullptr)
    {
        TZelvoFolderPtr source = diskSelection(fSource, names);
        TZelvoFolderPtr destination(DiskFolderFromPath(fDestination));
        fDialog->Initialize(source, destination);
        fDialog->SetRequest(type, false, QString(), std::move(extra), true);
    }

    // Made once for the whole run, unlike fDialog below, which init replaces for each test.
    QTemporaryDir fSettings;
    TempTree fTree;
    QString fSource;
    QString fDestination;
    QString fConfigFile;
    std::unique_ptr<TOperationDialog> fDialog;
};

// The dialog is a widget, so unlike a test of plain operations this needs a full QApplication and
// a platform plugin to show it on.
QTEST_MAIN(TestOperationDialog)
#include "tst_operationdialog.moc"
