#pragma once

#include "viewers/editor/ieditor.h"
#include "viewers/editor/tmarqueeprogressbar.h"

#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <memory>

class QCheckBox;
class QDialog;
class QLineEdit;
class QRadioButton;
class TRichEditToolbar;
class TRichFindReplaceDialog;
class TZelvoFile;
struct TTextSearchSettings;

// The rich-text control of the page: its copies carry RTF ("text/rtf") beside HTML and plain
// text, and it pastes RTF that comes without HTML.
class TRichEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit TRichEdit(QWidget *parent = nullptr);

signals:
    void EscapePressed();

protected:
    QMimeData *createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// The search settings of the rich-text pages, one set for the whole run, apart from those the
// text pages share.
TTextSearchSettings &RichTextSearchSettings();

// The rich-text page of the editor window (kind ooRTF): RTF files under a formatting tool bar,
// read and written by the program's own RTF reader and writer. A ".doc" file is converted to RTF
// by LibreOffice, run headless as a process of its own, while a small dialog shows; the copy
// then opens as an untitled document and the ".doc" is never written. Main thread only.
class TRichEditorForm : public QWidget, public IEditor
{
    Q_OBJECT
    Q_INTERFACES(IEditor)

public:
    explicit TRichEditorForm(QWidget *owner = nullptr);
    ~TRichEditorForm() override;

    TRichEditToolbar *fToolbar = nullptr;
    TRichEdit *Editor = nullptr;

    void SetEditorKind(TEditorKind kind) override;
    void Activate() override;
    void FreeEditor() override;
    bool AskSaveChanges() override;
    bool CanClose() override { return true; }
    void Close() override;
    QPoint GetCaretPos() override;
    QString GetEditorState() override;
    QString GetFileName() override { return fFileName; }
    QString GetFileTitle() override;
    bool GetModified() override;
    bool OpenFile(std::unique_ptr<TZelvoFile> item,
                  bool readOnly,
                  bool isDownloaded,
                  bool verboseError) override;
    TZelvoFile *GetItem() override { return fItem.get(); }
    bool GetIsViewerFile() override { return fIsViewerFile; }
    bool CanCopy() override { return fHasSelection; }
    bool CanCut() override { return fHasSelection && !fIsReadOnly; }
    bool CanDelete() override { return false; }
    bool CanPaste() override;
    bool CanRedo() override;
    bool CanSelectAll() override { return true; }
    bool CanUndo() override;
    void ExecCopy() override;
    void ExecCut() override;
    void ExecDelete() override;
    void ExecPaste() override;
    void ExecRedo() override;
    void ExecSelectAll() override;
    void ExecUndo() override;
    bool CanPrint() override { return false; }
    bool CanSave() override { return fModified || fFileName.isEmpty(); }
    bool CanSaveAs() override { return !fIsDownloaded; }
    void ExecClose() override;
    void ExecPrint() override {}
    bool ExecSave() override;
    bool ExecSaveAs() override;
    bool CanFind() override { return !fIsEmpty; }
    bool CanFindNext() override { return !fIsEmpty; }
    bool CanFindPrev() override { return !fIsEmpty; }
    bool CanReplace() override { return !fIsReadOnly && !fIsEmpty; }
    void ExecFind() override;
    void ExecFindNext() override;
    void ExecFindPrev() override;
    void ExecReplace() override;

    // Starts converting a Word document; the page shows it once the copy is made.
    void OpenWordFile(const QString &fileName);
    // The converted copy when a conversion has ended; empty otherwise.
    QString ConvertedFileName() const { return fConverted ? fDummyFileName : QString(); }
    // The progress dialog while a conversion runs.
    TMarqueeProgressBarDialog *ProgressDialog() const { return fMPBD; }
    // The control's own find-and-replace dialog, once opened.
    TRichFindReplaceDialog *FindReplaceDialog() const { return fFindDialog; }
    // The loaded file held text or pictures the page cannot show.
    bool IsLossy() const { return !fLossyFileName.isEmpty(); }

    bool DoSave();
    bool DoSaveAs();
    void UpdateCaption();

signals:
    void EditorStateChanged();
    // A conversion ended: the copy is shown, or the page closes after telling why.
    void ConversionFinished(bool converted);
    // A conversion's progress dialog was made (before it shows).
    void ProgressDialogShown(TMarqueeProgressBarDialog *dialog);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    friend class TDocConversionQueue;
    void refreshState();
    void setFileName(const QString &fileName);
    void releaseUntitledNumber();
    bool loadRtf(const QString &fileName, QString &error);
    void showSearchDialog(bool replace);
    void showFindReplace();
    // The completion step: the converted copy (empty when the conversion failed, with why).
    void conversionDone(const QString &copy, const QString &error);
    void conversionStage(const QString &caption);

    TEditorKind fKind = ekBorderless;
    QString fFileName;
    QString fDummyFileName;
    std::unique_ptr<TZelvoFile> fItem;
    bool fIsDownloaded = false;
    bool fHasSelection = false;
    bool fIsEmpty = true;
    bool fIsReadOnly = false;
    bool fModified = false;
    int fUntitledNumber = -1;
    bool fIsViewerFile = false;
    // Also a child of the editor window, which may go first at the program's end.
    QPointer<TMarqueeProgressBarDialog> fMPBD;
    bool fConverted = false;
    bool fDestroying = false;
    bool fChangesAnswered = false;
    QString fLossyFileName;
    QPointer<TRichFindReplaceDialog> fFindDialog;
};

// The control's find-and-replace dialog: modeless, one per page, preset from the rich-text search
// settings. It finds and replaces in the control by itself.
class TRichFindReplaceDialog : public QWidget
{
    Q_OBJECT

public:
    TRichFindReplaceDialog(QTextEdit *editor, QWidget *owner);

    void Preset(const QString &searchText, const QString &replaceText);
    // The next match from the caret in the chosen direction; false (and a beep) when none.
    bool FindNext();
    void Replace();
    // Every match, one undo step; the count replaced.
    int ReplaceAll();

    QLineEdit *FindWhat = nullptr;
    QLineEdit *ReplaceWith = nullptr;
    QCheckBox *MatchCase = nullptr;
    QCheckBox *WholeWord = nullptr;
    QRadioButton *Up = nullptr;
    QRadioButton *Down = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    int findFlags() const;

    QPointer<QTextEdit> fEditor;
};
