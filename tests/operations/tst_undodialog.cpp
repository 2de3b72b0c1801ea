/*
 * Runs the undo dialog over a real history whose steps name files in a temporary tree, then checks
 * the files, the group modes and what the model shows. The tree and the history are the shared
 * state; init makes both anew before each test and cleanup drops them. A test fills the history,
 * mostly through createdGroup, builds the dialog on the raw history pointer and calls Prepare
 * before it reads the checked group or presses a button. WaitForCheck stands where a background
 * check could still be at work, so that results do not hang on timing.
 */
#include "operations/tzelvoundo.h"
#include "operations/ui/tzelvoundodialog.h"
#include "operations/ui/tzelvoundomodel.h"
#include "platform/rawfiles.h"
#include "tests/common/temptree.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

#include <memory>

class tst_UndoDialog : public QObject
{
    Q_OBJECT

private:
    // Declared before fHistory and so destroyed after it, in the same order that cleanup uses.
    std::unique_ptr<TempTree> fTree;
    std::unique_ptr<TZelvoUndo> fHistory;

    // Gives the byte form of a path that AddCreate and AddMove take, so that a step names the very
    // file fTree wrote.
    QByteArray at(const QString &relative) const
    {
        return Platform::PathBytes(fTree->path(relative));
    }

    // A finished group of created files, one step per name.
    TZelvoUndoGroup *createdGroup(const QStringList &names)
    {
        // false leaves the group unlocked; lockedAndEmptyGroupsHidden passes true and has to call
        // Unlock itself.
        TZelvoUndoGroup *group = fHistory->Add(false);
        // Each file holds its own name as content, so a file that was redone or spared can be
        // recognised: a.txt must read back as "a.txt".
        for (const QString &name : names) {
            fTree->file(name, name.toUtf8());
            group->AddCreate(at(name), false);
        }
        return group;
    }

    static QString iconName(const QAbstractItemModel *model, const QModelIndex &index)
    {
        return model->data(index, TZelvoUndoModel::IconNameRole).toString();
    }

private slots:
    void init()
    {
        fTree = std::make_unique<TempTree>();
        // A home trash under XDG_DATA_HOME then lies inside the temporary tree and not among the
        // user's own files.
        qputenv("XDG_DATA_HOME", fTree->path(QStringLiteral("data")).toUtf8());
        fTree->folder(QStringLiteral("data"));
        fHistory = std::make_unique<TZelvoUndo>(fTree->path(QStringLiteral("ZelvoUndo.xml")));
    }

    void cleanup()
    {
        // The history goes first, since its XML file and the files it names lie in the tree.
        fHistory.reset();
        fTree.reset();
    }

    // With ZELVO_SHOTS_DIR set, a picture of the dialog over a short history is saved there.
    void pictures()
    {
        const QByteArray folder = qgetenv("ZELVO_SHOTS_DIR");
        if (folder.isEmpty())
            QSKIP("ZELVO_SHOTS_DIR is not set");
        TZelvoUndoGroup *copied
            = createdGroup({QStringLiteral("report.odt"), QStringLiteral("budget.ods")});
        copied->SetFormatMulti(QStringLiteral("Copy %d items"));
        copied->SetFormatSingle(QStringLiteral("Copy %s"));
        copied->SetIconName(QStringLiteral("Copy"));
        TZelvoUndoGroup *made = createdGroup({QStringLiteral("notes.txt")});
        made->SetFormatMulti(QStringLiteral("Create %d items"));
        made->SetFormatSingle(QStringLiteral("Create %s"));
        made->SetIconName(QStringLiteral("NewFolder"));
        TZelvoUndoDialog dialog(fHistory.get());
        dialog.SetMode(umUndo);
        dialog.Prepare();
        dialog.resize(520, 360);
        dialog.show();
        // Groups are opened before the grab so that their steps are in the picture.
        dialog.Tree()->expandAll();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.grab().save(QString::fromLocal8Bit(folder)
                                   + QStringLiteral("/undo-dialog.png")));
    }

    // With everything undone, "Redo" still offers a group: the oldest undone, so that redo goes
    // in the order the operations ran.
    void redoWithNoUndoableGroup()
    {
        TZelvoUndoGroup *older = createdGroup({QStringLiteral("a.txt")});
        TZelvoUndoGroup *newer = createdGroup({QStringLiteral("b.txt")});
        // Undone newest first, the reverse of the order they ran in. The steps are undone without
        // the dialog, so each group's mode is brought up to date by hand.
        for (TZelvoUndoGroup *group : {newer, older}) {
            QVERIFY(group->GetItem(0)->ExecuteUndo());
            group->UpdateGroupMode();
            QCOMPARE(group->Mode(), umRedo);
        }
        TZelvoUndoDialog dialog(fHistory.get());
        // Made before Prepare, so that the tester also watches the model being filled and not just
        // later changes.
        QAbstractItemModelTester tester(dialog.Model());
        dialog.SetMode(umRedo);
        dialog.Prepare();
        QCOMPARE(dialog.Model()->GroupOf(dialog.Model()->CheckedGroup()), older);
        QVERIFY(dialog.RedoButton()->isEnabled());
        QVERIFY(!dialog.UndoButton()->isEnabled());
        QTest::mouseClick(dialog.RedoButton(), Qt::LeftButton);
        QCOMPARE(fTree->read(QStringLiteral("a.txt")), QByteArray("a.txt"));
        QVERIFY(!fTree->exists(QStringLiteral("b.txt")));
        QCOMPARE(older->Mode(), umUndo);
        // The next to redo is the group after the one now undoable.
        QCOMPARE(dialog.Model()->GroupOf(dialog.Model()->CheckedGroup()), newer);
        QVERIFY(fHistory->WaitForCheck(10000));
        // And "Undo" picks the newest group that can be undone.
        dialog.SelectDefaultGroup(false);
        // older is umUndo again while newer is still umRedo, so the newest group that can be
        // undone is the older one.
        QCOMPARE(dialog.Model()->GroupOf(dialog.Model()->CheckedGroup()), older);
        QVERIFY(dialog.UndoButton()->isEnabled());
    }

    // Unchecked steps stay; the group then mixes modes and shows the error icon, and the check
    // moves to the newest group that can still be undone.
    void partialUndo()
    {
        TZelvoUndoGroup *older = createdGroup({QStringLiteral("old.txt")});
        TZelvoUndoGroup *group = createdGroup(
            {QStringLiteral("1.txt"), QStringLiteral("2.txt"), QStringLiteral("3.txt")});
        TZelvoUndoDialog dialog(fHistory.get());
        QAbstractItemModelTester tester(dialog.Model());
        dialog.Prepare();
        TZelvoUndoModel *model = dialog.Model();
        // With no SetMode call the check falls on the later of two groups that can both be undone.
        const QModelIndex groupRow = model->CheckedGroup();
        QCOMPARE(model->GroupOf(groupRow), group);
        QVERIFY(dialog.UndoButton()->isEnabled());
        dialog.Tree()->expand(groupRow);
        QCOMPARE(model->rowCount(groupRow), 3);
        // Takes the check off 2.txt, the middle step, so that the undo has to skip a step and go
        // on with the next.
        QVERIFY(model->setData(model->index(1, 0, groupRow), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(fHistory->WaitForCheck(10000));

        QTest::mouseClick(dialog.UndoButton(), Qt::LeftButton);
        QVERIFY(!fTree->exists(QStringLiteral("1.txt")));
        QCOMPARE(fTree->read(QStringLiteral("2.txt")), QByteArray("2.txt"));
        QVERIFY(!fTree->exists(QStringLiteral("3.txt")));
        QCOMPARE(group->Mode(), umNone);
        // Looked up anew, because a plain QModelIndex such as groupRow need not stay valid once
        // the undo has changed the model.
        const QModelIndex row = model->GroupIndex(group);
        QCOMPARE(iconName(model, row), QStringLiteral("UndoError"));
        QCOMPARE(iconName(model, model->index(0, 0, row)), QStringLiteral("Redo"));
        QCOMPARE(iconName(model, model->index(1, 0, row)), QStringLiteral("Undo"));
        QCOMPARE(model->GroupOf(model->CheckedGroup()), older);
        QVERIFY(dialog.UndoButton()->isEnabled());
    }

    // Steps undone for good (no trash took the files, so nothing can be redone) are fully undone:
    // the group says "(undone)" with no error icon, also after the validity check.
    void undoneForGood()
    {
        TZelvoUndoGroup *group = createdGroup({QStringLiteral("1.txt"), QStringLiteral("2.txt")});
        // Sets by hand what such an undo leaves behind: no mode to run, but a state of success.
        for (int i = 0; i < group->Count(); ++i) {
            group->GetItem(i)->SetMode(umNone);
            group->GetItem(i)->SetState(usSucces);
        }
        TZelvoUndoDialog dialog(fHistory.get());
        dialog.Prepare();
        QVERIFY(fHistory->WaitForCheck(10000));
        TZelvoUndoModel *model = dialog.Model();
        const QModelIndex row = model->GroupIndex(group);
        QCOMPARE(iconName(model, row), QStringLiteral("OK"));
        QVERIFY(group->FullyUndone());
        QVERIFY2(group->Title().endsWith(QLatin1String("(undone)")), qPrintable(group->Title()));

        // One step still to undo: that is a partly undone group.
        group->GetItem(1)->SetMode(umUndo);
        // The steps are now umNone and umUndo; the group has to be updated after a step's mode is
        // set directly.
        group->UpdateGroupMode();
        QVERIFY(!group->FullyUndone());
        QVERIFY2(group->Title().endsWith(QLatin1String("(partly undone)")),
                 qPrintable(group->Title()));
    }

    void deleteOnGroupNode()
    {
        TZelvoUndoGroup *kept = createdGroup({QStringLiteral("k.txt")});
        TZelvoUndoGroup *group = createdGroup({QStringLiteral("x.txt"), QStringLiteral("y.txt")});
        TZelvoUndoDialog dialog(fHistory.get());
        QAbstractItemModelTester tester(dialog.Model());
        dialog.Prepare();
        QVERIFY(fHistory->WaitForCheck(10000));
        TZelvoUndoModel *model = dialog.Model();
        // Selects the group's row and nothing else, so that Delete acts on the whole group and not
        // on one step.
        dialog.Tree()->selectionModel()->select(model->GroupIndex(group),
                                                QItemSelectionModel::ClearAndSelect
                                                    | QItemSelectionModel::Rows);
        QTest::keyClick(dialog.Tree(), Qt::Key_Delete);
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->GroupOf(model->index(0, 0)), kept);
        // The group object is still read after the deletion, so this relies on deletion emptying
        // the group and not freeing it at once.
        QCOMPARE(group->Count(), 0);
        // The files stay; only the history forgets them.
        QCOMPARE(fTree->read(QStringLiteral("x.txt")), QByteArray("x.txt"));
        QVERIFY(fHistory->Save());
        // A second history on the same file shows what was really saved: one group, with its ID
        // kept.
        TZelvoUndo reread(fHistory->FileName());
        QVERIFY(reread.Read());
        QCOMPARE(reread.Count(), 1);
        QCOMPARE(reread.GetGroup(0)->ID(), kept->ID());
    }

    void lockedAndEmptyGroupsHidden()
    {
        TZelvoUndoGroup *shown = createdGroup({QStringLiteral("s.txt")});
        fHistory->Add(false); // empty
        TZelvoUndoGroup *running = fHistory->Add(true);
        running->AddMove(at("n"), at("o"));
        TZelvoUndoDialog dialog(fHistory.get());
        QAbstractItemModelTester tester(dialog.Model());
        dialog.SetSelectedUndoID(running->ID());
        dialog.Prepare();
        QCOMPARE(dialog.Model()->rowCount(), 1);
        QCOMPARE(dialog.Model()->GroupOf(dialog.Model()->index(0, 0)), shown);
        // A group asked for that is not listed leaves the default check as it was.
        QCOMPARE(dialog.Model()->GroupOf(dialog.Model()->CheckedGroup()), shown);
        QVERIFY(fHistory->WaitForCheck(10000));
        // The group was added locked, so it is released before the history is dropped.
        running->Unlock();
    }

    void contextMenuFollowsSelection()
    {
        TZelvoUndoGroup *group = createdGroup({QStringLiteral("m.txt")});
        TZelvoUndoDialog dialog(fHistory.get());
        dialog.Prepare();
        QVERIFY(fHistory->WaitForCheck(10000));
        const QModelIndex row = dialog.Model()->GroupIndex(group);
        dialog.Tree()->selectionModel()->select(
            row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Sets the actions by the selected group. It is called again after the undo, when the same
        // group has turned from undoable to redoable.
        dialog.PreparedPopupMenu();
        QVERIFY(dialog.UndoAction()->isEnabled());
        QVERIFY(!dialog.RedoAction()->isEnabled());
        dialog.UndoAction()->trigger();
        QVERIFY(!fTree->exists(QStringLiteral("m.txt")));
        dialog.PreparedPopupMenu();
        QVERIFY(!dialog.UndoAction()->isEnabled());
        QVERIFY(dialog.RedoAction()->isEnabled());
        QVERIFY(fHistory->WaitForCheck(10000));
    }
};

QTEST_MAIN(tst_UndoDialog)
#include "tst_undodialog.moc"
