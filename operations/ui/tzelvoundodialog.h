#pragma once

#include "operations/tzelvoundo.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QMenu;
class QPushButton;
class QTreeView;
class TZelvoUndoModel;

// Opens the undo dialog modally and frees it afterwards: at the group numbered selectedId when it
// is 1 or more, else at the newest group that mode (umUndo or umRedo) can act on. The main
// window's "Undo" and "Redo" commands and a finished progress bar's undo button call it. Main
// thread.
void ShowUndoDialog(TZelvoUndoMode mode, qint64 selectedId = 0);

// The undo history as a tree: groups as radio rows, each group's steps as checked rows filled when
// first needed. Undo and Redo act on the checked steps of the checked group, the context menu on
// the selected rows, Delete removes the selected steps from the history, and the two clear
// buttons empty the history (the second after emptying the trash).
//
// Every change of a group's steps is made while the dialog holds that group's lock (TryLock), so
// the validity check never works on a group that the dialog is changing; a group it cannot lock
// is left alone. Main thread only.
class TZelvoUndoDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TZelvoUndoDialog(TZelvoUndo *history, QWidget *parent = nullptr);
    ~TZelvoUndoDialog() override;

    TZelvoUndoMode Mode() const { return fMode; }
    void SetMode(TZelvoUndoMode value) { fMode = value; }
    qint64 SelectedUndoID() const { return fSelectedUndoID; }
    void SetSelectedUndoID(qint64 value) { fSelectedUndoID = value; }

    // Prepares the dialog as Execute does, without running it (tests, pictures).
    void Prepare();
    // Prepare, then runs the dialog modally; true only for an OK end, which nothing gives.
    bool Execute();
    void Translate();

    // The pieces, for tests.
    QTreeView *Tree() const { return fTree; }
    TZelvoUndoModel *Model() const { return fModel; }
    QPushButton *UndoButton() const { return fBtnUndo; }
    QPushButton *RedoButton() const { return fBtnRedo; }
    QPushButton *ClearButton() const { return fBtnClear; }
    QPushButton *ClearTrashButton() const { return fBtnClearRecycleBin; }
    QLabel *TrashLabel() const { return fLabel2; }
    // The context menu as it would open now (its two actions enabled for the selection).
    QMenu *PreparedPopupMenu();
    QAction *UndoAction() const { return fUndo1; }
    QAction *RedoAction() const { return fRedo1; }

    void SelectDefaultGroup(bool redo);
    void UpdateButtons();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void undoClicked(bool redo);
    void menuUndoClicked(bool redo);
    void clearClicked(bool emptyTrash);
    void deleteSelected();
    void PerformUndoRedo(const QList<TZelvoUndoItem *> &items, bool redo);
    void GroupCheckDone(TZelvoUndoGroup *group);

    TZelvoUndo *fHistory; // not owned
    qint64 fSelectedUndoID = 0;
    TZelvoUndoMode fMode = umUndo;
    bool fPrepared = false;
    bool fInstalledAsk = false; // the message-box answerer is ours to take back

    TZelvoUndoModel *fModel = nullptr;
    QTreeView *fTree = nullptr;
    QPushButton *fBtnUndo = nullptr;
    QPushButton *fBtnRedo = nullptr;
    QPushButton *fBtnClear = nullptr;
    QPushButton *fBtnClearRecycleBin = nullptr;
    QPushButton *fBtnClose = nullptr;
    QLabel *fLabel2 = nullptr;
    QMenu *fPopupMenu1 = nullptr;
    QAction *fUndo1 = nullptr;
    QAction *fRedo1 = nullptr;
};
