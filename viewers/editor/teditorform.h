#pragma once

#include "viewers/editor/teditorpage.h"

#include <QByteArray>
#include <QFont>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;
class QsciLexer;
class QsciScintilla;
struct TTextSearchSettings;

// How the text page holds a file's bytes: the encoding and byte-order mark it was read with and
// its line break: the one new lines get.
struct TEditorTextFormat
{
    enum class TEncoding { Utf8, Utf16LE, Utf16BE, Ansi };
    enum class TBreak { LF, CR, CRLF, LineSeparator };

    TEncoding Encoding = TEncoding::Utf8;
    bool ByteOrderMark = false;
    TBreak Break = TBreak::LF;
};

// How decoding treats line breaks. Kept: every break stays as the file has it (a line the user
// did not touch keeps its bytes) and Break is the most frequent one (LF without any). Unified:
// every break becomes LF and Break tells how to write them back: the line separator when the text
// holds one, else CR when it holds CR but no LF, else CR LF when it holds both, else LF.
enum class TEditorBreaks { Kept, Unified };

// Decodes a file's bytes: a byte-order mark (UTF-8, UTF-16 LE or BE) decides, else UTF-8 when the
// bytes are valid UTF-8, else Windows-1252. format tells how to write the text back.
QString DecodeEditorText(const QByteArray &bytes,
                         TEditorTextFormat &format,
                         TEditorBreaks breaks = TEditorBreaks::Unified);
// The bytes of a text in format (with Unified, its LF breaks become format's break). False when a
// character cannot be held by the encoding (Windows-1252 only); bytes are then left alone.
bool EncodeEditorText(const QString &text,
                      const TEditorTextFormat &format,
                      QByteArray &bytes,
                      TEditorBreaks breaks = TEditorBreaks::Unified);
// The text with every break in it (LF, CR or CR LF) made lineBreak.
QString WithEditorBreaks(QString text, TEditorTextFormat::TBreak lineBreak);
// EncodeEditorText with the breaks kept; a character the encoding lacks is never written as "?":
// the user is asked (over owner, naming fileName) to save the whole text as UTF-8 instead, and
// format becomes UTF-8 on Yes. False when the user declined.
bool EncodeEditorTextAsking(const QString &text,
                            TEditorTextFormat &format,
                            QByteArray &bytes,
                            const QString &fileName,
                            QWidget *owner);
// Whether a text page can hold bytes and write them back unchanged: decoded with the breaks kept,
// without a NUL character (the text control ends a text there) and encoded again they are the
// same bytes.
bool IsLosslessEditorText(const QByteArray &bytes);

// The name of format's encoding as browsers know it ("utf-8", "windows-1252").
QString EditorEncodingName(const TEditorTextFormat &format);

// The text pages' font: the desktop's fixed-pitch font at 13 pixels.
QFont EditorFont();
// Every style of lexer in font: the lexer's own fonts are proportional, so each style keeps only
// its weight and slant.
void SetEditorLexerFont(QsciLexer *lexer, const QFont &font);

// The edit commands of a text control that need nothing else: Copy (plain text), Cut, Delete,
// Paste, Redo, SelectAll and Undo; the others do nothing.
void RunEditorTextCommand(QsciScintilla *editor, TEditorPage::TCommand command);

// Writes content over fileName through the user-file writer (TEditorDocument::WriteBytes): a
// crash leaves the old or the new bytes, links are followed, hard links and owner kept.
bool SaveEditorFile(const QString &fileName, const QByteArray &content, QString &error);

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
// control that loads and saves one file, in the encoding it was read with and with every line
// break as it stands (new lines get the file's most frequent one). A file that cannot be opened
// for writing opens read-only; so does one whose bytes would not come back unchanged from the
// text, with a line above it that says why. Main thread only.
class TEditorForm : public TEditorPage
{
    Q_OBJECT

public:
    explicit TEditorForm(QWidget *owner = nullptr);
    ~TEditorForm() override;

    QsciScintilla *SynEditor = nullptr;

    const TEditorTextFormat &TextFormat() const { return fFormat; }

    QPoint GetCaretPos() override;
    QString GetEditorState() override;
    bool GetModified() override;
    // The largest file a page loads: its text is held several times over (bytes, decoded text,
    // the control's own copy and undo), and a larger one would exhaust memory.
    static constexpr qint64 kMaxFileSize = qint64(512) * 1024 * 1024;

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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool canRun(TCommand command) override;
    void run(TCommand command) override;
    bool loadContent(QString &error, bool &told) override;
    bool writeContent(const QString &fileName, QString &error, bool &cancelled) override;
    void setUnmodified() override;
    TEditorHighlighter *saveHighlighter() override;
    void fileRenamed() override { UpdateHighlighter(); }

private:
    void refreshState();
    // Asks about replacing one match: mrYes, mrNo, mrYesToAll or anything else to stop.
    int askReplace(const QString &searchText);
    // The selection as plain text and, with a highlighter, as rich text in its colours.
    void copy();
    QByteArray copyRtf() const;

    bool fSearchFromCaret = false;
    // A replace run changes the text match by match: the state is refreshed once at its end.
    bool fReplacing = false;
    TEditorTextFormat fFormat;
};

// Puts the text of bytes into a text control with every break kept, the control's new lines
// taking format's break; readOnly as asked, or when the control does not give the bytes back
// (why then tells it). The control is left unmodified with no undo.
void LoadEditorText(QsciScintilla *editor,
                    const QByteArray &bytes,
                    TEditorTextFormat &format,
                    bool readOnly,
                    QString &why);
