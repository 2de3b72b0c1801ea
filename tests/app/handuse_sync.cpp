// Synchronisation as a user meets it: Ctrl+Y opens the dialog with the busy sign while the
// comparison runs (Enter confirms nothing then) and the rows come; a double-click on a pair of text
// files shows them compared in a window that takes no change. The dialog with copy, delete and
// notice rows is saved as a picture (sync-dialog.png in the working folder) for a look.
#include "tests/app/handuse.h"

#include "controls/tindicator.h"
#include "filesystem/tzelvofile.h"
#include "mainwindow/tzelvomainform.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/ui/toperationdialog.h"
#include "specialops/sync/tzelvosyncengine.h"
#include "specialops/ui/tsyncengineframe.h"
#include "tests/common/temptree.h"
#include "tests/common/testgate.h"
#include "viewers/diff/ttextdiffform.h"

#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <Qsci/qsciscintilla.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets access and modification time alike, in whole seconds. A link gets the time itself and its
// target is left alone.
void setTime(const QString &path, time_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

// Null as well while the compare window is up, because that one is then the modal widget and not
// the operation dialog.
TOperationDialog *activeSyncDialog()
{
    auto *dialog = qobject_cast<TOperationDialog *>(QApplication::activeModalWidget());
    return dialog && qobject_cast<TSyncEngineFrame *>(dialog->OptionsFrame()) ? dialog : nullptr;
}

// Takes null, so it can be put straight around activeSyncDialog() while the dialog may not be
// there.
TSyncEngineFrame *frameOf(TOperationDialog *dialog)
{
    return dialog ? qobject_cast<TSyncEngineFrame *>(dialog->OptionsFrame()) : nullptr;
}

// Gives the first row whose item has this name, or -1. A row without an item is passed over, and
// one with no source goes by its destination, which is how stale.log, present on the right only,
// is found. Folders are not compared, so names have to be unique across the tree.
int lineOf(TSyncEngineFrame *frame, const QString &name)
{
    for (int i = 0; i < frame->Model()->rowCount(); ++i) {
        const TZelvoSyncItem *row = frame->Model()->Row(i);
        const TZelvoFile *item
            = row ? (row->Source() ? row->Source() : row->Destination()) : nullptr;
        if (item && item->GetName() == name)
            return i;
    }
    return -1;
}

// Being the active window is asked for too, because the keys typed by the step go to whichever
// window has the focus.
TTextDiffForm *activeCompare()
{
    auto *form = qobject_cast<TTextDiffForm *>(QApplication::activeModalWidget());
    return form && form->isVisible() && QApplication::activeWindow() == form ? form : nullptr;
}

} // namespace

class TSyncUseTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ctrlYComparesAndShowsAPair()
    {
        constexpr time_t kBase = 1600000000;
        TempTree tree;
        // Both texts are 19 bytes long, so their size does not tell them apart; the left one is
        // 100 seconds newer.
        setTime(tree.file(QStringLiteral("left/notes.txt"), "new line\nsame line\n"), kBase + 100);
        setTime(tree.file(QStringLiteral("right/notes.txt"), "old line\nsame line\n"), kBase);
        tree.file(QStringLiteral("left/only here.txt"), "copy me");
        tree.file(QStringLiteral("left/folder/inside.txt"), "inside");
        tree.file(QStringLiteral("right/stale.log"), "delete me in force mode");
        // A link to a folder against a real folder: a notice row.
        tree.file(QStringLiteral("right/linked/kept.txt"), "k");
        tree.folder(QStringLiteral("target"));
        QCOMPARE(::symlink(QFile::encodeName(tree.path(QStringLiteral("target"))).constData(),
                           QFile::encodeName(tree.path(QStringLiteral("left/linked"))).constData()),
                 0);
        std::unique_ptr<TZelvoMainForm> form = HandUse::OpenForm(
            tree.path(QStringLiteral("left")), tree.path(QStringLiteral("right")));
        QVERIFY(form);
        const auto close = qScopeGuard([&form] { HandUse::CloseForm(form); });

        TGate gate;
        // The comparison stops in this hook until the gate is opened, which holds the busy state
        // for as long as the checks need instead of racing against a comparison of a few small
        // files.
        TZelvoSyncEngine::SetPairHook([&gate] { gate.Wait(); });
        // The hook refers to the local gate and is set on the class, so it would outlast the test.
        // Declared after the gate, this guard takes the hook away before the gate is destroyed.
        const auto unhook = qScopeGuard([] { TZelvoSyncEngine::SetPairHook({}); });
        bool spinning = false;
        bool okDisabled = false;
        bool stillOpen = false;
        bool rowsShown = false;
        bool compareShown = false;
        bool compareUnchanged = false;
        bool comparedClosed = false;
        // Becomes null by itself should Enter close and destroy the dialog, so that the later look
        // at it does not touch a dead object.
        QPointer<TOperationDialog> shown;
        // The steps only fill flags, which the test body checks afterwards: a QVERIFY in a lambda
        // would leave just the lambda, with the dialog still open.
        HandUse::TSteps steps(
            {{[&] { return activeSyncDialog() && gate.Reached(); },
              [&] {
                  shown = activeSyncDialog();
                  TSyncEngineFrame *frame = frameOf(shown);
                  spinning = frame->Indicator1->isVisible() && frame->Indicator1->Active();
                  okDisabled = !shown->OkButton()->isEnabled();
                  // Enter while comparing confirms nothing.
                  HandUse::Keys({QStringLiteral("Return")});
                  // Gives Enter the time to take effect; read at once, the dialog would look open
                  // even if it were about to close.
                  HandUse::Settle();
                  stillOpen = shown && shown->isVisible();
                  // Comes last, because the busy sign and the disabled button are there only while
                  // the comparison is held.
                  gate.Open();
              }},
             {[&] {
                  TSyncEngineFrame *frame = frameOf(activeSyncDialog());
                  return frame && frame->SizeCalculationDone();
              },
              [&] {
                  TSyncEngineFrame *frame = frameOf(activeSyncDialog());
                  // Force to destination shows copy, delete and notice rows together.
                  frame->cbSyncMode->setCurrentIndex(smForceToDestination);
                  // One name stands for a copy and one for a deletion. The lookup follows the mode
                  // change directly, so the model has to hold the new rows by then.
                  rowsShown = lineOf(frame, QStringLiteral("notes.txt")) >= 0
                              && lineOf(frame, QStringLiteral("stale.log")) >= 0;
                  // Lets the list paint its new rows before the picture is taken.
                  HandUse::Settle();
                  activeSyncDialog()->grab().save(QStringLiteral("sync-dialog.png"));
                  // The compare window runs its own loop inside this step; the steps below
                  // drive it from there.
                  QListView *view = frame->cbItems;
                  const QModelIndex index
                      = view->model()->index(lineOf(frame, QStringLiteral("notes.txt")), 0);
                  // Has to come before visualRect, since a row outside the view has its rectangle
                  // outside the viewport and the click would miss it.
                  view->scrollTo(index);
                  const QPoint at = view->viewport()->mapToGlobal(view->visualRect(index).center());
                  // Pointer move and both presses of button 1 go in one call, which keeps the
                  // presses close enough together to count as a double-click.
                  HandUse::Xdo({QStringLiteral("mousemove"),
                                QString::number(at.x()),
                                QString::number(at.y()),
                                QStringLiteral("click"),
                                QStringLiteral("--repeat"),
                                QStringLiteral("2"),
                                QStringLiteral("1")});
                  comparedClosed
                      = HandUse::WaitFor([] { return TTextDiffForm::Forms().isEmpty(); });
                  // Leaves by rejecting, so none of the listed copies and deletions is carried
                  // out.
                  if (TOperationDialog *dialog = activeSyncDialog())
                      dialog->reject();
              }}});
        // A set of its own, because it has to run while the second step above is still busy with
        // the compare window. It is made before Ctrl+Y, so it is watching when that window opens.
        HandUse::TSteps inCompare(
            {{[] { return activeCompare() != nullptr; },
              [&] {
                  TTextDiffForm *form = activeCompare();
                  // Kept to compare with after the typing; the two texts also show that the left
                  // file is in the first pane and the right one in the second.
                  const QString before1 = form->SynEdit1->text();
                  const QString before2 = form->SynEdit2->text();
                  compareShown = before1.contains(QStringLiteral("new line"))
                                 && before2.contains(QStringLiteral("old line"));
                  QsciScintilla *pane = form->SynEdit2;
                  // A real click puts the caret in the text, so that the letters and both deleting
                  // keys have something to work on if the pane takes changes.
                  HandUse::Click(pane->viewport()->mapToGlobal(pane->viewport()->rect().center()));
                  HandUse::Type(QStringLiteral("xyz"), 20);
                  HandUse::Keys({QStringLiteral("Delete"), QStringLiteral("BackSpace")});
                  // The modified flags are asked besides the texts, since typing followed by
                  // deleting could end in the same text.
                  compareUnchanged = form->SynEdit1->text() == before1
                                     && form->SynEdit2->text() == before2 && !form->IsModified(1)
                                     && !form->IsModified(2);
                  // A changed side would ask about saving; the check has failed already.
                  if (compareUnchanged)
                      HandUse::Keys({QStringLiteral("Escape")});
                  else
                      form->deleteLater();
              }}});
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+y")}));
        // The second step ends only after the compare window has closed, so this covers the work
        // of inCompare too.
        QVERIFY(HandUse::WaitFor([&] { return steps.Done == 2; }, 60000));
        QVERIFY(spinning);
        QVERIFY(okDisabled);
        QVERIFY(stillOpen);
        QVERIFY(rowsShown);
        QCOMPARE(inCompare.Done, 1);
        QVERIFY(compareShown);
        QVERIFY(compareUnchanged);
        QVERIFY(comparedClosed);
        QVERIFY(HandUse::WaitFor([] { return GlobalOperationHandler()->ProcessCount() == 0; }));
        // Nothing ran: the dialog was closed.
        QCOMPARE(tree.read(QStringLiteral("left/notes.txt")), QByteArray("new line\nsame line\n"));
        QCOMPARE(tree.read(QStringLiteral("right/notes.txt")), QByteArray("old line\nsame line\n"));
        // Force mode listed this file for deletion, so its presence shows that closing the dialog
        // started nothing.
        QVERIFY(tree.exists(QStringLiteral("right/stale.log")));
    }
};

std::unique_ptr<QObject> NewSyncUseTests()
{
    return std::make_unique<TSyncUseTests>();
}

#include "handuse_sync.moc"
