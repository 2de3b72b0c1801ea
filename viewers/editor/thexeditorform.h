#pragma once

#include "viewers/editor/ieditor.h"

#include <QByteArray>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class QMenu;
class THexEditor;
class TZelvoFile;
struct TTextSearchSettings;

// The hex page of the editor window (kind ooHex, and ooAuto / ooAutoText for content that is not
// text): one hex control that edits one file, or the local copy of an item that lives elsewhere
// (put back after saving). Loading, saving and long searches run on a worker with a box that
// offers Cancel after half a second; a cancelled load opens nothing, a cancelled save leaves the
// file as it was and the page modified. A file that cannot be opened for writing, or one opened
// for viewing, is a read-only view: nothing in it changes. Main thread only.
class THexEditorForm : public QWidget, public IEditor
{
    Q_OBJECT
    Q_INTERFACES(IEditor)

public:
    explicit THexEditorForm(QWidget *owner = nullptr);
    ~THexEditorForm() override;

    THexEditor *HexEditor1 = nullptr;
    QMenu *pmnuEditor = nullptr;

    void SetEditorKind(TEditorKind kind) override { fKind = kind; }
    void Activate() override { DoActivate(); }
    void FreeEditor() override;
    bool AskSaveChanges() override { return DoAskSaveChanges(); }
    bool CanClose() override { return true; }
    void Close() override;
    QPoint GetCaretPos() override { return {-1, -1}; }
    QString GetEditorState() override;
    QString GetFileName() override { return fFileName; }
    QString GetFileTitle() override;
    bool GetModified() override;
    bool OpenFile(std::unique_ptr<TZelvoFile> item,
                  bool readOnly,
                  bool isDownloaded,
                  bool verboseError) override;
    TZelvoFile *GetItem() override { return fItem.get(); }
    bool GetIsViewerFile() override { return fViewerFile; }
    // The page has no clipboard: nothing offered does nothing.
    bool CanCopy() override { return false; }
    bool CanCut() override { return false; }
    bool CanDelete() override { return fHasSelection && !fIsReadOnly; }
    bool CanPaste() override { return false; }
    bool CanRedo() override { return false; }
    bool CanSelectAll() override { return true; }
    bool CanUndo() override;
    void ExecCopy() override {}
    void ExecCut() override {}
    void ExecDelete() override;
    void ExecPaste() override {}
    void ExecRedo() override {}
    void ExecSelectAll() override;
    void ExecUndo() override;
    bool CanPrint() override { return false; }
    bool CanSave() override;
    bool CanSaveAs() override { return !fIsDownloaded; }
    void ExecClose() override;
    void ExecPrint() override {}
    bool ExecSave() override;
    bool ExecSaveAs() override { return DoSaveAs(); }
    bool CanFind() override { return !fIsEmpty; }
    bool CanFindNext() override { return !fIsEmpty; }
    bool CanFindPrev() override { return !fIsEmpty; }
    bool CanReplace() override { return !fIsReadOnly && !fIsEmpty; }
    void ExecFind() override { ShowSearchDialog(false); }
    void ExecFindNext() override;
    void ExecFindPrev() override { DoSearch(false, true); }
    void ExecReplace() override { ShowSearchDialog(true); }

    void DoActivate();
    bool DoSave();
    bool DoSaveAs();
    bool DoAskSaveChanges();
    void UpdateCaption();
    void ShowSearchDialog(bool replace);
    // Searches the hex pages' search text from after the last match (backwards: from before the
    // selection); with replace, offers each match for replacing.
    void DoSearch(bool replace, bool backwards = false);

    // The search settings all hex pages share for the run.
    static TTextSearchSettings &HexSearchSettings();
    // Work beyond this many bytes runs on a worker with the box.
    static constexpr qint64 kWorkerThreshold = 1 << 20;

signals:
    void EditorStateChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void refreshState();
    void setFileName(const QString &fileName);
    void releaseUntitledNumber();
    // Runs job on a worker with the box when large, else here; false when it failed or the user
    // cancelled (cancelled set then).
    bool runJob(bool large,
                const std::function<bool(const std::atomic_bool &cancel)> &job,
                bool *cancelled = nullptr);
    qint64 find(const QByteArray &pattern, qint64 start, bool ignoreCase, bool backwards);

    TEditorKind fKind = ekBorderless;
    QString fFileName;
    std::unique_ptr<TZelvoFile> fItem;
    bool fIsDownloaded = false;
    bool fViewerFile = false;
    bool fHasSelection = false;
    bool fIsReadOnly = false;
    bool fIsEmpty = false;
    bool fModified = false;
    int fUntitledNumber = -1;
    bool fSearchFromCaret = false;
    bool fDestroying = false;
    bool fChangesAnswered = false;
    // The last match, so that the next search starts after it: its first byte and length.
    qint64 fLastMatch = -1;
    qint64 fLastLength = 0;
};
