#pragma once

#include "viewers/editor/ieditor.h"

#include <QByteArray>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;
class QsciScintilla;
class TZelvoFile;
struct TTextSearchSettings;

// How the text page holds a file's bytes: the encoding and byte-order mark it was read with and
// its line break. The control holds LF breaks only; the break is put back on saving.
struct TEditorTextFormat
{
    enum class TEncoding { Utf8, Utf16LE, Utf16BE, Ansi };
    enum class TBreak { LF, CR, CRLF, LineSeparator };

    TEncoding Encoding = TEncoding::Utf8;
    bool ByteOrderMark = false;
    TBreak Break = TBreak::LF;
};

// Decodes a file's bytes: a byte-order mark (UTF-8, UTF-16 LE or BE) decides, else UTF-8 when the
// bytes are valid UTF-8, else Windows-1252. The text comes back with LF breaks; format tells how
// to write it back. The break is the line separator when the text holds one, else CR when it holds
// CR but no LF, else CR LF when it holds both (mixed breaks all become CR LF), else LF.
QString DecodeEditorText(const QByteArray &bytes, TEditorTextFormat &format);
// The bytes of a text with LF breaks in format. False when a character cannot be held by the
// encoding (Windows-1252 only); bytes are then left alone.
bool EncodeEditorText(const QString &text, const TEditorTextFormat &format, QByteArray &bytes);

// Writes content over the file fileName so that a crash leaves the old or the new bytes: a new
// file beside it takes the name (SaveFileReplacing), a link's target is the one written. Where
// that would change what the file is (more than one hard link, another owner, a folder the user
// may not write) the file is rewritten in place once space for the new length is reserved, so a
// full disk fails before the old bytes are touched. False with the system's reason in error.
bool SaveEditorFile(const QString &fileName, const QByteArray &content, QString &error);

// Puts the saved local copy of a downloaded item (an archive's item, an FTP site's file) back in
// its place; a failure is told to the user. False until it is back: the page stays modified, so
// the user can save again.
bool UploadEditorCopy(TZelvoFile *item, QWidget *window);

// One search of settings in editor: the next match (backwards: the one before) from the caret
// (fromCaret) or from the start of the scope (the selection with selection only, else the whole
// text) is selected; with replace every match in the scope is replaced in one undo step, each
// offered to askReplace first (mrYes, mrNo, mrYesToAll, anything else stops) unless askReplace
// is empty. Nothing found: a beep, and the selection collapses towards the search direction.
void SearchEditorText(QsciScintilla *editor,
                      const TTextSearchSettings &settings,
                      bool replace,
                      bool backwards,
                      bool fromCaret,
                      const std::function<int(const QString &searchText)> &askReplace);

// The text page of the editor window (kind ooText, and the window's new page): one QScintilla
// control that loads and saves one file, in the encoding and with the line breaks it was read
// with. A file that cannot be opened for writing opens read-only. Saving keeps the page modified
// and tells the system's reason when it fails. Main thread only.
class TEditorForm : public QWidget, public IEditor
{
    Q_OBJECT
    Q_INTERFACES(IEditor)

public:
    explicit TEditorForm(QWidget *owner = nullptr);
    ~TEditorForm() override;

    QsciScintilla *SynEditor = nullptr;

    const TEditorTextFormat &TextFormat() const { return fFormat; }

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
    // The largest file a page loads: its text is held several times over (bytes, decoded text,
    // the control's own copy and undo), and a larger one would exhaust memory.
    static constexpr qint64 kMaxFileSize = qint64(512) * 1024 * 1024;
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

    bool DoSave();
    bool DoSaveAs();
    bool DoAskSaveChanges();
    void UpdateCaption();
    void UpdateHighlighter();
    // Asks for a search (or a replacement) in the shared search settings and runs it after OK.
    void ShowSearchDialog(bool replace);
    // Runs the shared search: the next match is selected, or with replace every match in scope
    // is offered for replacing (one undo step for the run). Nothing found: a beep, the selection
    // collapses towards the search direction.
    void DoSearch(bool replace, bool backwards);

    // The popup menu of the text: the commands module's edit actions.
    QMenu *pmnuEditor = nullptr;
    // The next search starts at the caret; false: it covers the whole text.
    bool SearchFromCaret() const { return fSearchFromCaret; }

signals:
    void EditorStateChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void refreshState();
    void setFileName(const QString &fileName);
    void releaseUntitledNumber();
    // Asks about replacing one match: mrYes, mrNo, mrYesToAll or anything else to stop.
    int askReplace(const QString &searchText);
    QByteArray copyRtf() const;

    TEditorKind fKind = ekBorderless;
    QString fFileName;
    std::unique_ptr<TZelvoFile> fItem;
    bool fIsDownloaded = false;
    bool fHasSelection = false;
    bool fIsReadOnly = false;
    bool fModified = false;
    bool fIsEmpty = true;
    int fUntitledNumber = -1;
    bool fIsViewerFile = false;
    bool fSearchFromCaret = false;
    // A replace run changes the text match by match: the state is refreshed once at its end.
    bool fReplacing = false;
    bool fDestroying = false;
    // The user answered the save question (No, or a save that worked) since the last change.
    bool fChangesAnswered = false;
    TEditorTextFormat fFormat;
};
