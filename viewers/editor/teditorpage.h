#pragma once

#include "viewers/editor/ieditor.h"

#include <QFrame>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QPushButton;
class QVBoxLayout;
class TEditorDocument;
class TEditorHighlighter;

// The line above a page's control that tells what the page learnt about its file: that another
// program changed or removed it (with Reload and Keep my version), or why the page shows it
// read-only. Hidden while there is nothing to tell.
class TEditorNoticeBar : public QFrame
{
    Q_OBJECT

public:
    explicit TEditorNoticeBar(QWidget *parent = nullptr);

    QLabel *Text = nullptr;
    QPushButton *btnReload = nullptr;
    QPushButton *btnKeepMine = nullptr;

    // Shows text, with the Reload button when reload and Keep my version when keep.
    void Tell(const QString &text, bool reload, bool keep);
};

// The protocol every editor page follows, done once: the page's file is a TEditorDocument (name,
// item, untitled number, disk state); the page base answers the window's calls about it (title,
// caption, activation, the save question, the user's close, saving through the document after
// the disk was compared, reloading) and the form's show and close events. A page keeps only its
// control: it loads the document's file into it, gives the bytes to write, and answers the edit
// and search calls it has (the others answer false and do nothing).
//
// A page in a tab (ekInTabsheet) never deletes itself when it closes: it posts its sheet's close
// (TEditorTabSheet::PostClosePage), and the sheet deletes itself and the page later. It emits
// EditorStateChanged whenever its state changes (stateChanged). Main thread only.
class TEditorPage : public QWidget, public IEditor
{
    Q_OBJECT
    Q_INTERFACES(IEditor)

public:
    // The window's edit and search commands, which a page carries out on its control.
    enum class TCommand : quint8 {
        Copy,
        Cut,
        Delete,
        Paste,
        Redo,
        SelectAll,
        Undo,
        Find,
        FindNext,
        FindPrev,
        Replace
    };

    explicit TEditorPage(QWidget *owner = nullptr);
    ~TEditorPage() override;

    TEditorDocument *EditorDocument() const { return fDocument; }
    TEditorNoticeBar *NoticeBar() const { return fNoticeBar; }
    TEditorKind EditorKind() const { return fKind; }

    // Saves under the file name (Save As without one): the page's content after prepareSave,
    // once the disk holds what was read or the user said to overwrite it; a failure is told and
    // the page stays modified.
    bool DoSave();
    // Asks for a name (not for a downloaded item) and saves under it.
    bool DoSaveAs();
    // Reads the file anew into the page, dropping its changes; a failure is told.
    bool ReloadFile();
    // The tab's caption (or the window's title) from the page's title.
    virtual void UpdateCaption();

    void SetEditorKind(TEditorKind kind) override { fKind = kind; }
    void Activate() override;
    void FreeEditor() override;
    bool AskSaveChanges() override;
    void DiscardChanges() override;
    bool CanClose() override { return true; }
    void Close() override;
    QPoint GetCaretPos() override { return {0, 0}; }
    QString GetEditorState() override { return {}; }
    QString GetFileName() override;
    QString GetFileTitle() override;
    bool OpenFile(std::unique_ptr<TZelvoFile> item,
                  bool readOnly,
                  bool isDownloaded,
                  bool verboseError) override;
    TZelvoFile *GetItem() override;
    bool GetIsViewerFile() override;
    bool CanCopy() override { return canRun(TCommand::Copy); }
    bool CanCut() override { return canRun(TCommand::Cut); }
    bool CanDelete() override { return canRun(TCommand::Delete); }
    bool CanPaste() override { return canRun(TCommand::Paste); }
    bool CanRedo() override { return canRun(TCommand::Redo); }
    bool CanSelectAll() override { return canRun(TCommand::SelectAll); }
    bool CanUndo() override { return canRun(TCommand::Undo); }
    void ExecCopy() override { run(TCommand::Copy); }
    void ExecCut() override { run(TCommand::Cut); }
    void ExecDelete() override { run(TCommand::Delete); }
    void ExecPaste() override { run(TCommand::Paste); }
    void ExecRedo() override { run(TCommand::Redo); }
    void ExecSelectAll() override { run(TCommand::SelectAll); }
    void ExecUndo() override { run(TCommand::Undo); }
    bool CanPrint() override { return false; }
    bool CanSave() override;
    bool CanSaveAs() override;
    void ExecClose() override;
    void ExecPrint() override {}
    bool ExecSave() override;
    bool ExecSaveAs() override { return DoSaveAs(); }
    bool CanFind() override { return canRun(TCommand::Find); }
    bool CanFindNext() override { return canRun(TCommand::FindNext); }
    bool CanFindPrev() override { return canRun(TCommand::FindPrev); }
    bool CanReplace() override { return canRun(TCommand::Replace); }
    void ExecFind() override { run(TCommand::Find); }
    void ExecFindNext() override { run(TCommand::FindNext); }
    void ExecFindPrev() override { run(TCommand::FindPrev); }
    void ExecReplace() override { run(TCommand::Replace); }

signals:
    void EditorStateChanged();

protected:
    // Whether the control can carry out command now. By default copy and cut go with a
    // selection, find with text, replace and cut not while read-only (ControlState), and the
    // others are not offered.
    virtual bool canRun(TCommand command);
    // Carries out command on the control; nothing by default.
    virtual void run(TCommand command) { Q_UNUSED(command) }
    // The search commands as a page with the search dialog runs them: Find and Replace ask in
    // the dialog (ask), Find Next repeats searchText forwards (asking without one), Find Previous
    // searches it backwards (search). False, doing nothing, for any other command.
    static bool runSearchCommand(TCommand command,
                                 const QString &searchText,
                                 const std::function<void(bool replace)> &ask,
                                 const std::function<void(bool backwards)> &search);

    // What the page's control shows, as the commands need it. Without a control that reports
    // it (stateChanged with a state) none of them is offered.
    struct TControlState
    {
        bool HasSelection = false;
        bool ReadOnly = false;
        bool Empty = true;
    };
    const TControlState &ControlState() const { return fState; }

    // Where the page puts its control, below the notice bar.
    QVBoxLayout *PageLayout() const { return fLayout; }
    // The popup menu of control with the commands module's edit actions ("pmnuEditor").
    QMenu *CreateEditMenu(QWidget *control);

    // Reads the document's file into the control (TEditorDocument::ReadAll, or its own way after
    // KeepDiskState), leaving it unmodified. False with the reason in error; told: the page has
    // told the user already, or the user cancelled.
    virtual bool loadContent(QString &error, bool &told) = 0;
    // Readies the content for a save (edits not yet in it, questions about what the file cannot
    // hold); false writes nothing.
    virtual bool prepareSave() { return true; }
    // Writes the content to fileName through TEditorDocument::Write; false with the reason in
    // error, or cancelled by the user.
    virtual bool writeContent(const QString &fileName, QString &error, bool &cancelled) = 0;
    // The content reached the disk (before a downloaded copy is put back).
    virtual void contentWritten() {}
    // The highlighter whose file types Save As offers; none by default.
    virtual TEditorHighlighter *saveHighlighter() { return nullptr; }
    // Save As gave the page a new name (before it saves).
    virtual void fileRenamed() {}
    // The control's modified flag is cleared.
    virtual void setUnmodified() = 0;
    // The form shows: the control takes the focus.
    virtual void pageShown();
    // The page closes for good (after the save question): what it started ends.
    virtual void pageClosing() {}
    // Tells the window (and the document) that the page's state changed.
    void stateChanged();
    void stateChanged(const TControlState &state);
    // The content changed: the user's answer to the save question no longer holds.
    void contentChanged();
    // Shows why the page opens read-only, in the notice bar (empty: nothing).
    void tellReadOnly(const QString &why);

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    bool fDestroying = false;

private:
    void diskChanged();
    void tellReadError(const QString &reason);

    TEditorKind fKind = ekBorderless;
    TEditorDocument *fDocument = nullptr;
    QVBoxLayout *fLayout = nullptr;
    TEditorNoticeBar *fNoticeBar = nullptr;
    QString fReadOnlyReason;
    TControlState fState;
};
