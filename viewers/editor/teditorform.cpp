/*
 * Loads a text file into a QScintilla control, lets the user edit, copy and search it, and writes
 * the text back in the encoding and line breaks it came with. DecodeEditorText turns bytes into a
 * string and a TEditorTextFormat; a save sends the control's text and that same format through
 * EncodeEditorText. Loading tries this round trip at once and makes the control read-only when the
 * bytes differ. Signals of the control lead to refreshState, which DoSearch holds back with
 * fReplacing during a replacement. fSearchFromCaret carries over from one search to the next
 * whether to go on from the caret.
 */
#include "viewers/editor/teditorform.h"

#include "filesystem/tzelvofile.h"
#include "foundation/contenthelpers.h"
#include "foundation/languages.h"
#include "foundation/ui/widemessagedlg.h"
#include "platform/ansicodepage.h"
#include "viewers/editor/tcommandsdatamodule.h"
#include "viewers/editor/teditordocument.h"
#include "viewers/editor/teditorrtf.h"
#include "viewers/editor/ttextsearchsettings.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

constexpr char16_t kLineSeparator = u'\u2028';
// The question when a character does not exist in the file's encoding.
constexpr int kTextNotInEncoding = 42693;

QString breakText(TEditorTextFormat::TBreak lineBreak)
{
    switch (lineBreak) {
    case TEditorTextFormat::TBreak::CR:
        return QStringLiteral("\r");
    case TEditorTextFormat::TBreak::CRLF:
        return QStringLiteral("\r\n");
    case TEditorTextFormat::TBreak::LineSeparator:
        return QString(QChar(kLineSeparator));
    case TEditorTextFormat::TBreak::LF:
        break;
    }
    return QStringLiteral("\n");
}

// The break the text uses most; LF without any, and on a tie the one of the system.
TEditorTextFormat::TBreak mostFrequentBreak(QStringView text)
{
    qsizetype lf = 0, cr = 0, crlf = 0, separator = 0;
    // A CR directly followed by LF is counted once, as CRLF, and the LF is skipped. "a\r\nb\rc"
    // gives one CRLF and one CR, not two CRs and an LF.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n') {
                ++crlf;
                ++i;
            } else {
                ++cr;
            }
        } else if (c == u'\n') {
            ++lf;
        } else if (c == kLineSeparator) {
            ++separator;
        }
    }
    using TBreak = TEditorTextFormat::TBreak;
    TBreak most = TBreak::LF;
    qsizetype count = lf;
    for (const auto &[kind, n] : {std::pair{TBreak::CRLF, crlf},
                                  std::pair{TBreak::CR, cr},
                                  std::pair{TBreak::LineSeparator, separator}}) {
        // Strictly more is needed to displace the current choice, so on a tie the earlier
        // candidate stays: LF first, then CRLF, CR and the line separator. Three LF and three CRLF
        // give LF.
        if (n > count) {
            most = kind;
            count = n;
        }
    }
    return most;
}

// The control has no mode for U+2028, so such a file gets EolUnix: breaks already in the text
// stay, but a new line typed there ends in LF.
QsciScintilla::EolMode eolModeOf(TEditorTextFormat::TBreak lineBreak)
{
    switch (lineBreak) {
    case TEditorTextFormat::TBreak::CR:
        return QsciScintilla::EolMac;
    case TEditorTextFormat::TBreak::CRLF:
        return QsciScintilla::EolWindows;
    case TEditorTextFormat::TBreak::LF:
    case TEditorTextFormat::TBreak::LineSeparator:
        break;
    }
    return QsciScintilla::EolUnix;
}

} // namespace

QString EditorEncodingName(const TEditorTextFormat &format)
{
    switch (format.Encoding) {
    case TEditorTextFormat::TEncoding::Ansi:
        return QStringLiteral("windows-1252");
    case TEditorTextFormat::TEncoding::Utf16LE:
        return QStringLiteral("utf-16le");
    case TEditorTextFormat::TEncoding::Utf16BE:
        return QStringLiteral("utf-16be");
    case TEditorTextFormat::TEncoding::Utf8:
        break;
    }
    return QStringLiteral("utf-8");
}

// Fills format from scratch, so nothing of an earlier file survives in it. A byte order mark
// decides the encoding; without one the bytes are tried as UTF-8 and fall back to the ANSI code
// page. With TEditorBreaks::Kept the text keeps its breaks as they are, otherwise they all become
// LF and format.Break holds the one kind to write back.
QString DecodeEditorText(const QByteArray &bytes, TEditorTextFormat &format, TEditorBreaks breaks)
{
    format = TEditorTextFormat();
    QString text;
    // The mark is cut off before decoding and remembered in the format, so the text never starts
    // with it and EncodeEditorText can put it back. Malformed bytes after the mark do not switch
    // the encoding; a round trip shows them as a difference.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        format.ByteOrderMark = true;
        text = QString::fromUtf8(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        format.ByteOrderMark = true;
        const bool little = bytes.startsWith("\xFF\xFE");
        format.Encoding = little ? TEditorTextFormat::TEncoding::Utf16LE
                                 : TEditorTextFormat::TEncoding::Utf16BE;
        QStringDecoder decoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::Stateless);
        text = decoder(bytes.mid(2));
    } else {
        // Stateless makes a sequence cut off at the end of the bytes count as an error too,
        // instead of being held back for a next call that never comes.
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = decoder(bytes);
        // The error flag means something only after the conversion above has run. A lone byte E9,
        // for instance, is not valid UTF-8, so the whole file is read again as ANSI.
        if (decoder.hasError()) {
            format.Encoding = TEditorTextFormat::TEncoding::Ansi;
            text = Platform::fromAnsi(bytes);
        }
    }

    // Mixed breaks stay mixed in the text here, and format.Break only tells which kind new lines
    // should get.
    if (breaks == TEditorBreaks::Kept) {
        format.Break = mostFrequentBreak(text);
        return text;
    }
    // Presence decides here, not frequency: one U+2028 anywhere wins, and a CR and an LF anywhere
    // in the text make it CRLF, even when they are not side by side.
    const bool hasCR = text.contains(u'\r');
    const bool hasLF = text.contains(u'\n');
    if (text.contains(QChar(kLineSeparator)))
        format.Break = TEditorTextFormat::TBreak::LineSeparator;
    else if (hasCR && !hasLF)
        format.Break = TEditorTextFormat::TBreak::CR;
    else if (hasCR && hasLF)
        format.Break = TEditorTextFormat::TBreak::CRLF;
    else
        format.Break = TEditorTextFormat::TBreak::LF;

    // The pair must go first. Replacing the single CR before it would turn each "\r\n" into two
    // line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QChar(kLineSeparator), QChar(u'\n'));
    return text;
}

// Writes the byte order mark only if the format asks for one. When a character has no place in the
// ANSI code page it returns false and leaves bytes as they were; the Unicode encodings do not fail
// here.
bool EncodeEditorText(const QString &text,
                      const TEditorTextFormat &format,
                      QByteArray &bytes,
                      TEditorBreaks breaks)
{
    // For Unified the text must hold LF alone, as DecodeEditorText leaves it. A "\r\n" still in it
    // would come out as "\r\r\n" with the CRLF format.
    QString content = text;
    if (breaks == TEditorBreaks::Unified && format.Break != TEditorTextFormat::TBreak::LF)
        content.replace(QStringLiteral("\n"), breakText(format.Break));
    switch (format.Encoding) {
    case TEditorTextFormat::TEncoding::Ansi: {
        // Encoded into a local first, so a failure halfway does not leave part of the text in the
        // caller's bytes.
        QByteArray out;
        if (!Platform::appendAnsi(content, out))
            return false;
        bytes = out;
        return true;
    }
    case TEditorTextFormat::TEncoding::Utf16LE:
    case TEditorTextFormat::TEncoding::Utf16BE: {
        const bool little = format.Encoding == TEditorTextFormat::TEncoding::Utf16LE;
        QStringEncoder encoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::Stateless);
        QByteArray out
            = format.ByteOrderMark ? QByteArray(little ? "\xFF\xFE" : "\xFE\xFF", 2) : QByteArray();
        out += QByteArray(encoder(content));
        bytes = out;
        return true;
    }
    case TEditorTextFormat::TEncoding::Utf8:
        break;
    }
    bytes = (format.ByteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + content.toUtf8();
    return true;
}

QString WithEditorBreaks(QString text, TEditorTextFormat::TBreak lineBreak)
{
    // All CR and CRLF become LF before the wanted break goes in. Without this step "a\r\nb" with
    // CRLF would turn into "a\r\r\nb".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    if (lineBreak != TEditorTextFormat::TBreak::LF)
        text.replace(QStringLiteral("\n"), breakText(lineBreak));
    return text;
}

// Tries the file's own encoding first and asks only when that fails. After a Yes the caller's
// format itself changes to UTF-8 without a mark, so later saves go straight through without a new
// question. On any other answer it returns false and leaves format and bytes untouched.
bool EncodeEditorTextAsking(const QString &text,
                            TEditorTextFormat &format,
                            QByteArray &bytes,
                            const QString &fileName,
                            QWidget *owner)
{
    if (EncodeEditorText(text, format, bytes, TEditorBreaks::Kept))
        return true;
    // UTF-8 holds every character.
    const int answer = WideMessageDlg(
        FormatLangText(GetLangText(kTextNotInEncoding), {QFileInfo(fileName).fileName()}),
        TMsgDlgType::mtConfirmation,
        {mbYes, mbCancel},
        0,
        owner);
    if (answer != mrYes)
        return false;
    format.Encoding = TEditorTextFormat::TEncoding::Utf8;
    format.ByteOrderMark = false;
    return EncodeEditorText(text, format, bytes, TEditorBreaks::Kept);
}

// True only if decoding and encoding give back the very same bytes and the text can also pass
// through UTF-8 unchanged. A text with a zero character is refused before that. An empty array
// passes: it decodes to an empty text and encodes to nothing.
bool IsLosslessEditorText(const QByteArray &bytes)
{
    TEditorTextFormat format;
    const QString text = DecodeEditorText(bytes, format, TEditorBreaks::Kept);
    if (text.contains(QChar(u'\0')))
        return false;
    // The control holds UTF-8: a lone surrogate would not come back.
    if (QString::fromUtf8(text.toUtf8()) != text)
        return false;
    QByteArray again;
    return EncodeEditorText(text, format, again, TEditorBreaks::Kept) && again == bytes;
}

void RunEditorTextCommand(QsciScintilla *editor, TEditorPage::TCommand command)
{
    using TCommand = TEditorPage::TCommand;
    switch (command) {
    case TCommand::Copy:
        editor->copy();
        break;
    case TCommand::Cut:
        editor->cut();
        break;
    case TCommand::Delete:
        editor->removeSelectedText();
        break;
    case TCommand::Paste:
        editor->paste();
        break;
    case TCommand::Redo:
        editor->redo();
        break;
    case TCommand::SelectAll:
        editor->selectAll(true);
        break;
    case TCommand::Undo:
        editor->undo();
        break;
    // These need search settings and a dialog, which the bare control lacks; TEditorForm::run
    // offers them to runSearchCommand before it comes here.
    case TCommand::Find:
    case TCommand::FindNext:
    case TCommand::FindPrev:
    case TCommand::Replace:
        break;
    }
}

bool SaveEditorFile(const QString &fileName, const QByteArray &content, QString &error)
{
    return TEditorDocument::WriteBytes(fileName, content, error);
}

// Puts the bytes into the control and sets format to match. When the control's text does not
// encode back to the same bytes, why receives the reason and the control becomes read-only even if
// readOnly is false; otherwise why ends up empty.
void LoadEditorText(QsciScintilla *editor,
                    const QByteArray &bytes,
                    TEditorTextFormat &format,
                    bool readOnly,
                    QString &why)
{
    const QString text = DecodeEditorText(bytes, format, TEditorBreaks::Kept);
    // A read-only control refuses changes to its text, and it may still be read-only from an
    // earlier load, so the lock comes off first and is set again at the end.
    editor->setReadOnly(false);
    editor->setText(text);
    // This sets the break for lines typed from now on; it does not convert those already in the
    // text.
    editor->setEolMode(eolModeOf(format.Break));
    // What the control gives back is what a save writes: the bytes must survive it whole.
    QByteArray again;
    why.clear();
    if (!EncodeEditorText(editor->text(), format, again, TEditorBreaks::Kept) || again != bytes)
        why = QStringLiteral("Not all of this file's bytes can be shown as %1 text, so it is open "
                             "read-only: saving it would change them. The hex editor edits every "
                             "byte.")
                  .arg(EditorEncodingName(format));
    editor->setReadOnly(readOnly || !why.isEmpty());
    editor->setCursorPosition(0, 0);
    // Without this the first Undo after opening would take back the loading itself and leave the
    // control with its former text.
    editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    editor->setModified(false);
}

// Scintilla sizes its styles in points only (a font given in pixels showed at a size of
// nothing), so the pixels become points here.
QFont EditorFont()
{
    // The size works out as 13 pixels: at 96 dots per inch 13 * 72 / 96 is 9.75 points, at 144 it
    // is 6.5. A missing screen or a resolution of zero counts as 96, which also avoids dividing by
    // zero.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    font.setPointSizeF(13.0 * 72.0 / (dpi > 0 ? dpi : 96.0));
    return font;
}

// Gives every style of the lexer the same family and size, while bold and italic stay as the lexer
// had them.
void SetEditorLexerFont(QsciLexer *lexer, const QFont &font)
{
    lexer->setDefaultFont(font);
    for (int style = 0; style < 128; ++style) {
        // An empty description marks a style number the lexer does not use.
        if (lexer->description(style).isEmpty())
            continue;
        // Bold and italic are read from the lexer before setFont overwrites that style's font;
        // after it they would be lost.
        QFont styled = font;
        styled.setBold(lexer->font(style).bold());
        styled.setItalic(lexer->font(style).italic());
        lexer->setFont(styled, style);
    }
}

TEditorForm::TEditorForm(QWidget *owner)
    : TEditorPage(owner)
{
    SynEditor = new QsciScintilla(this);
    SynEditor->setObjectName(QStringLiteral("SynEditor"));
    PageLayout()->addWidget(SynEditor, 1);
    setFocusProxy(SynEditor);

    // The control then holds its text as UTF-8 and counts positions in bytes. SearchEditorText and
    // copyRtf rely on this when they convert between QString and positions.
    SynEditor->setUtf8(true);
    SynEditor->setEolMode(QsciScintilla::EolUnix);
    SynEditor->setFont(EditorFont());
    SynEditor->setAutoIndent(true);
    SynEditor->setIndentationsUseTabs(false);
    SynEditor->setBackspaceUnindents(true);
    SynEditor->setMarginLineNumbers(0, true);
    SynEditor->setMarginWidth(0, QStringLiteral("00000"));
    // Alt and a drag select a column; the caret may go past the end of a line.
    SynEditor->SendScintilla(QsciScintillaBase::SCI_SETRECTANGULARSELECTIONMODIFIER,
                             QsciScintillaBase::SCMOD_ALT);
    SynEditor->SendScintilla(QsciScintillaBase::SCI_SETVIRTUALSPACEOPTIONS,
                             QsciScintillaBase::SCVS_RECTANGULARSELECTION
                                 | QsciScintillaBase::SCVS_USERACCESSIBLE);
    // Shift+Backspace, Shift+Enter and F1 do nothing in the page. The keys of the window's edit
    // actions run those actions, once: the control's own copy would put no rich text on the
    // clipboard.
    for (const int key : {(Qt::SHIFT | Qt::Key_Backspace).toCombined(),
                          (Qt::SHIFT | Qt::Key_Return).toCombined(),
                          (Qt::SHIFT | Qt::Key_Enter).toCombined(),
                          int(Qt::Key_F1),
                          (Qt::CTRL | Qt::Key_C).toCombined(),
                          (Qt::CTRL | Qt::Key_X).toCombined(),
                          (Qt::CTRL | Qt::Key_V).toCombined(),
                          (Qt::CTRL | Qt::Key_Z).toCombined(),
                          (Qt::CTRL | Qt::Key_A).toCombined(),
                          (Qt::CTRL | Qt::Key_Y).toCombined(),
                          (Qt::CTRL | Qt::SHIFT | Qt::Key_Z).toCombined()}) {
        // A command can hold two keys, and either may be one of those listed, so both are checked
        // and cleared on their own.
        for (QsciCommand *command : SynEditor->standardCommands()->commands()) {
            if (command->key() == key)
                command->setKey(0);
            if (command->alternateKey() == key)
                command->setAlternateKey(0);
        }
    }

    pmnuEditor = CreateEditMenu(SynEditor);

    // Only a starting value: a search dialog sets it anew, and it turns true once a search from
    // the dialog or a Find Next has run.
    fSearchFromCaret = SharedSearchSettings().SearchFromCursor;

    // Slots on the same signal run in the order they were connected, so on textChanged the control
    // state is up to date before contentChanged runs.
    connect(SynEditor, &QsciScintilla::modificationChanged, this, &TEditorForm::refreshState);
    connect(SynEditor, &QsciScintilla::selectionChanged, this, &TEditorForm::refreshState);
    connect(SynEditor, &QsciScintilla::textChanged, this, &TEditorForm::refreshState);
    connect(SynEditor, &QsciScintilla::textChanged, this, &TEditorForm::contentChanged);
    connect(SynEditor, &QsciScintilla::cursorPositionChanged, this, &TEditorForm::refreshState);
    // The control tells no one when Insert turns overwriting on or off: the page turns it.
    SynEditor->installEventFilter(this);
    refreshState();
}

TEditorForm::~TEditorForm() = default;

// Collects selection, read-only and emptiness from the control and hands them to stateChanged.
// Setting read-only or overwrite mode raises none of the signals connected in the constructor, so
// code that changes these calls this method itself.
void TEditorForm::refreshState()
{
    // Each replacement changes text, selection and caret; DoSearch calls here once when the whole
    // replacement is over.
    if (fReplacing)
        return;
    TControlState state;
    state.HasSelection = SynEditor->hasSelectedText();
    state.ReadOnly = SynEditor->isReadOnly();
    // Only line breaks in the control (of one or two characters each): lines of spaces count as
    // text.
    state.Empty = SynEditor->length() <= 2L * (SynEditor->lines() - 1) && [this] {
        const QString text = SynEditor->text();
        return std::all_of(
            text.begin(), text.end(), [](QChar c) { return c == u'\r' || c == u'\n'; });
    }();
    stateChanged(state);
}

bool TEditorForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == SynEditor && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
            SynEditor->setOverwriteMode(!SynEditor->overwriteMode());
            refreshState();
            // Returning true keeps the key from the control, which would otherwise switch the mode
            // a second time and undo the change. Insert with a modifier, as for copy or paste,
            // passes on unchanged.
            return true;
        }
    }
    return TEditorPage::eventFilter(watched, event);
}

QPoint TEditorForm::GetCaretPos()
{
    int line = 0, index = 0;
    SynEditor->getCursorPosition(&line, &index);
    // The control counts from 0, the page from 1: the start of the text is {1, 1}, with the column
    // in x and the line in y.
    return {index + 1, line + 1};
}

QString TEditorForm::GetEditorState()
{
    // Read-only comes before the insert and overwrite texts, as the typing mode has no effect
    // while nothing can be typed.
    if (ControlState().ReadOnly)
        return GetLangText(40228);
    return GetLangText(SynEditor->overwriteMode() ? 40277 : 40276);
}

bool TEditorForm::GetModified()
{
    return SynEditor->isModified();
}

bool TEditorForm::loadContent(QString &error, bool &told)
{
    Q_UNUSED(told)
    QByteArray bytes;
    // The bytes are read in full before the control is touched, so a failed read leaves the text
    // and fFormat as they were.
    if (!EditorDocument()->ReadAll(bytes, kMaxFileSize, error))
        return false;
    QString why;
    LoadEditorText(SynEditor, bytes, fFormat, EditorDocument()->OpensReadOnly(), why);
    tellReadOnly(why);
    // This comes after the text is in, and refreshState last, so that the state passed on includes
    // the read-only flag LoadEditorText may have set.
    UpdateHighlighter();
    refreshState();
    return true;
}

bool TEditorForm::canRun(TCommand command)
{
    switch (command) {
    case TCommand::Paste:
        // SCI_CANPASTE takes the control's read-only state into account, so no separate test is
        // needed.
        return SynEditor->SendScintilla(QsciScintillaBase::SCI_CANPASTE) != 0;
    case TCommand::Redo:
        return SynEditor->isRedoAvailable();
    case TCommand::Undo:
        return SynEditor->isUndoAvailable();
    case TCommand::SelectAll:
        return true;
    default:
        return TEditorPage::canRun(command);
    }
}

void TEditorForm::run(TCommand command)
{
    // Copy goes to the page's own method for the sake of the rich text. The search commands are
    // offered next, with the dialog and DoSearch as callbacks; what is not taken there goes to the
    // control.
    if (command == TCommand::Copy) {
        copy();
    } else if (runSearchCommand(
                   command,
                   SharedSearchSettings().SearchText,
                   [this](bool replace) { ShowSearchDialog(replace); },
                   [this](bool backwards) { DoSearch(false, backwards); })) {
        // The next search goes on from the match.
        if (command == TCommand::FindNext)
            fSearchFromCaret = true;
    } else {
        RunEditorTextCommand(SynEditor, command);
    }
}

void TEditorForm::copy()
{
    // Leaving here keeps what is already on the clipboard when nothing is selected.
    if (!SynEditor->hasSelectedText())
        return;
    auto *data = new QMimeData;
    // The colours come from the lexer, and copyRtf uses it without a check, so it may be called
    // only while one is set. Other text goes out as plain text alone.
    if (SynEditor->lexer())
        data->setData(QStringLiteral("text/rtf"), copyRtf());
    data->setText(SynEditor->selectedText());
    // The clipboard takes ownership of data, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(data);
}

// The selection in the lexer's colours and the page's font.
QByteArray TEditorForm::copyRtf() const
{
    QsciLexer *lexer = SynEditor->lexer();
    const long start = SynEditor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    const long end = SynEditor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
    // Scintilla styles text only as far as it has had to show it. Without this a selection
    // reaching below the visible part would be copied with styles not yet worked out.
    SynEditor->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, end);
    const auto *bytes = reinterpret_cast<const char *>(SynEditor->SendScintilla(
        QsciScintillaBase::SCI_GETRANGEPOINTER, (unsigned long)start, end - start));
    QList<TRtfRun> runs;
    long runStart = start;
    while (bytes && runStart < end) {
        // Neighbouring bytes of the same style form one run. Styles 5 5 5 0 0 give two runs, of 3
        // and 2 bytes; the offset into bytes is runStart - start, as the pointer begins at the
        // selection.
        const int style
            = int(SynEditor->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, runStart));
        long runEnd = runStart + 1;
        while (runEnd < end
               && SynEditor->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, runEnd) == style)
            ++runEnd;
        const QFont font = lexer->font(style);
        runs.append({QString::fromUtf8(bytes + (runStart - start), runEnd - runStart),
                     lexer->color(style),
                     font.bold(),
                     font.italic()});
        runStart = runEnd;
    }
    return WriteEditorRtf(runs, QFontDatabase::systemFont(QFontDatabase::FixedFont).family(), 13);
}

bool TEditorForm::writeContent(const QString &fileName, QString &error, bool &cancelled)
{
    QByteArray bytes;
    // False here means the user declined the change to UTF-8, as UTF-8 itself does not fail. So
    // cancelled is set and error stays untouched, while a failed write reports through error.
    // fFormat may have become UTF-8 by the time the bytes are written.
    if (!EncodeEditorTextAsking(SynEditor->text(), fFormat, bytes, fileName, window())) {
        cancelled = true;
        return false;
    }
    return TEditorDocument::WriteBytes(fileName, bytes, error);
}

void TEditorForm::setUnmodified()
{
    SynEditor->setModified(false);
}

TEditorHighlighter *TEditorForm::saveHighlighter()
{
    return GetFileName().isEmpty() ? nullptr
                                   : CommandsDataModule()->GetHighlighterForFile(GetFileName());
}

// Chooses the lexer by file name and puts the page's font on it; a file with no name or no
// highlighter gets none and is shown plain. It builds a new lexer on every call, so it can be
// called again when the name or the highlighter changes.
void TEditorForm::UpdateHighlighter()
{
    TEditorHighlighter *highlighter = saveHighlighter();
    const QFont fixed = EditorFont();
    QsciLexer *lexer = highlighter ? highlighter->CreateLexer(SynEditor) : nullptr;
    if (lexer)
        SetEditorLexerFont(lexer, fixed);
    // The old lexer is fetched before setLexer replaces it and deleted only after, so the control
    // never points at a deleted one. It is null the first time, and deleting null does nothing.
    QsciLexer *old = SynEditor->lexer();
    SynEditor->setLexer(lexer);
    delete old;
    if (!lexer)
        SynEditor->setFont(fixed);
    // The numbers take the new font: measured with the old one they were cut at the left.
    SynEditor->setMarginWidth(0, QStringLiteral("00000"));
}

void TEditorForm::ShowSearchDialog(bool replace)
{
    TTextSearchSettings &settings = SharedSearchSettings();
    if (!ExecuteTextSearchDialog(this, settings, replace, true))
        return;
    // The user's choice of where to start holds for the first search only. After that the caret
    // stands at the match, and starting from the edge of the text again would find the same one
    // each time.
    fSearchFromCaret = settings.SearchFromCursor;
    if (!settings.SearchText.isEmpty()) {
        DoSearch(replace, settings.SearchBackwards);
        fSearchFromCaret = true;
    }
}

// SearchEditorText goes on after Yes, No and Yes to all. Any other answer, No to all included,
// ends the loop there and keeps the replacements already made.
int TEditorForm::askReplace(const QString &searchText)
{
    return WideMessageDlg(FormatLangText(GetLangText(40279), {searchText}),
                          TMsgDlgType::mtConfirmation,
                          {mbYes, mbNo, mbNoToAll, mbYesToAll},
                          0,
                          this);
}

namespace {

// A regular expression's replacement with its groups put in: \0 to \9 the groups, \\ a
// backslash, \n \r \t the control characters; any other character as it stands.
QByteArray expandReplacement(const QsciScintilla *editor, const QByteArray &replacement)
{
    QByteArray out;
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const char c = replacement[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != '\\' || i + 1 == replacement.size()) {
            out += c;
            continue;
        }
        const char next = replacement[++i];
        if (next >= '0' && next <= '9') {
            // The groups belong to the control's latest search, so the expansion must run before
            // another one. The first call, without a buffer, gives only the length; the second
            // needs one more byte for the closing zero, which truncate removes. With groups "ab"
            // and "cd", "\2-\1" becomes "cd-ab"; an empty group adds nothing.
            const long length = editor->SendScintilla(QsciScintillaBase::SCI_GETTAG,
                                                      (unsigned long)(next - '0'),
                                                      static_cast<void *>(nullptr));
            if (length > 0) {
                QByteArray group(length + 1, '\0');
                editor->SendScintilla(QsciScintillaBase::SCI_GETTAG,
                                      (unsigned long)(next - '0'),
                                      static_cast<void *>(group.data()));
                group.truncate(length);
                out += group;
            }
        } else if (next == 'n') {
            out += '\n';
        } else if (next == 'r') {
            out += '\r';
        } else if (next == 't') {
            out += '\t';
        } else {
            out += next;
        }
    }
    return out;
}

} // namespace

// Finds one match and selects it, or with replace goes through all matches from the starting point
// to the end of the scope. There is no wrapping round. Positions are byte offsets into the
// control's UTF-8 text. The lambdas share from, scopeEnd, matchStart and matchEnd by reference:
// findNext reads the first two and sets the last two, and the loop moves from on. An empty
// askReplace replaces without asking.
void SearchEditorText(QsciScintilla *editor,
                      const TTextSearchSettings &settings,
                      bool replace,
                      bool backwards,
                      bool fromCaret,
                      const std::function<int(const QString &searchText)> &askReplace)
{
    if (settings.SearchText.isEmpty()) {
        QApplication::beep();
        return;
    }
    const auto send = [editor](unsigned int message, unsigned long w = 0, long l = 0) {
        return editor->SendScintilla(message, w, l);
    };
    const QByteArray needle = settings.SearchText.toUtf8();
    const QByteArray replacement = settings.ReplaceText.toUtf8();
    const bool regex = settings.SearchRegularExpression;
    int flags = 0;
    if (settings.SearchCaseSensitive)
        flags |= QsciScintillaBase::SCFIND_MATCHCASE;
    // Whole words is left out of the flags for a regular expression; findNext tests that itself,
    // match by match.
    if (regex)
        flags |= QsciScintillaBase::SCFIND_REGEXP | QsciScintillaBase::SCFIND_CXX11REGEX;
    else if (settings.SearchWholeWords)
        flags |= QsciScintillaBase::SCFIND_WHOLEWORD;
    send(QsciScintillaBase::SCI_SETSEARCHFLAGS, (unsigned long)flags);

    // Taken once before the loop, since showing a match for the question moves the selection and
    // would otherwise shrink the scope to that match.
    const long selStart = send(QsciScintillaBase::SCI_GETSELECTIONSTART);
    const long selEnd = send(QsciScintillaBase::SCI_GETSELECTIONEND);
    long scopeBegin = 0;
    long scopeEnd = send(QsciScintillaBase::SCI_GETLENGTH);
    if (settings.SearchInSelectionOnly && selStart != selEnd) {
        scopeBegin = selStart;
        scopeEnd = selEnd;
    }
    // Forwards the search runs in [from, scopeEnd), backwards in [scopeBegin, from).
    long from = backwards ? scopeEnd : scopeBegin;
    // Starting beyond the selection keeps a match just found from being found again. With 10 to 14
    // selected, a forward search starts at 14 and a backward one at 10.
    if (fromCaret)
        from = std::clamp(backwards ? selStart : selEnd, scopeBegin, scopeEnd);

    // The next match at or after (before) from; false when there is none.
    long matchStart = 0, matchEnd = 0;
    // The control folds the letter case of ASCII only: a search text with other letters is
    // matched ignoring case by Qt, in the text of the range.
    const bool foldByQt
        = !regex && !settings.SearchCaseSensitive
          && std::any_of(needle.begin(), needle.end(), [](char c) { return uchar(c) >= 0x80; });
    const auto searchByQt = [&](long at) -> bool {
        const long low = backwards ? scopeBegin : at;
        const long high = backwards ? at : scopeEnd;
        const auto *bytes = reinterpret_cast<const char *>(
            send(QsciScintillaBase::SCI_GETRANGEPOINTER, (unsigned long)low, high - low));
        const QString range = QString::fromUtf8(bytes, high - low);
        const qsizetype index
            = backwards ? range.lastIndexOf(settings.SearchText, -1, Qt::CaseInsensitive)
                        : range.indexOf(settings.SearchText, 0, Qt::CaseInsensitive);
        if (index < 0)
            return false;
        // Qt counts UTF-16 units, the control bytes, so the text before the match and the match
        // itself are measured as UTF-8. Searching "É" in "üé" gives index 1, but "ü" takes 2
        // bytes: the match runs from low + 2 to low + 4.
        matchStart = low + range.left(index).toUtf8().size();
        matchEnd = matchStart + range.mid(index, settings.SearchText.size()).toUtf8().size();
        return true;
    };
    // Leaves from alone and moves only its own at, so the caller has to step on after each match
    // or it gets the same one again.
    const auto findNext = [&]() -> bool {
        long at = from;
        for (;;) {
            if (foldByQt) {
                if (!searchByQt(at))
                    return false;
            } else {
                // A target whose start lies after its end makes the control search backwards, so
                // the limits are passed in that order here.
                if (backwards)
                    send(QsciScintillaBase::SCI_SETTARGETRANGE, (unsigned long)at, scopeBegin);
                else
                    send(QsciScintillaBase::SCI_SETTARGETRANGE, (unsigned long)at, scopeEnd);
                const long found = editor->SendScintilla(QsciScintillaBase::SCI_SEARCHINTARGET,
                                                         uintptr_t(needle.size()),
                                                         needle.constData());
                if (found < 0)
                    return false;
                // Both ends are read back from the control, since a regular expression can match
                // more or fewer bytes than the pattern has.
                matchStart = send(QsciScintillaBase::SCI_GETTARGETSTART);
                matchEnd = send(QsciScintillaBase::SCI_GETTARGETEND);
            }
            // Only the control's plain search knows whole words: a match inside a word is
            // passed over here.
            if (!(regex || foldByQt) || !settings.SearchWholeWords
                || send(QsciScintillaBase::SCI_ISRANGEWORD, (unsigned long)matchStart, matchEnd))
                return true;
            // Only one character is passed over, not the whole match, so an overlapping match is
            // still found. For a rejected match from 5 to 9 in plain ASCII a forward search goes
            // on at 6 and a backward one at 8.
            at = backwards ? send(QsciScintillaBase::SCI_POSITIONBEFORE, (unsigned long)matchEnd)
                           : send(QsciScintillaBase::SCI_POSITIONAFTER, (unsigned long)matchStart);
            if (backwards ? at <= scopeBegin : at >= scopeEnd)
                return false;
        }
    };
    const auto notFound = [&] {
        QApplication::beep();
        // Nothing was replaced when this runs, so the positions taken at the start still fit. The
        // selection collapses to the edge where a further search in this direction would begin.
        const long at = backwards ? selStart : selEnd;
        send(QsciScintillaBase::SCI_SETEMPTYSELECTION, (unsigned long)at);
    };

    if (!replace) {
        if (!findNext()) {
            notFound();
            return;
        }
        // SCI_SETSEL takes the anchor first and the caret second. Backwards the caret lands at the
        // start of the match, forwards at its end.
        if (backwards)
            send(QsciScintillaBase::SCI_SETSEL, (unsigned long)matchEnd, matchStart);
        else
            send(QsciScintillaBase::SCI_SETSEL, (unsigned long)matchStart, matchEnd);
        editor->SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
        return;
    }

    bool found = false;
    bool ask = bool(askReplace);
    bool changed = false;
    long caret = -1;
    QByteArray bulk;
    long bulkStart = -1, copyFrom = -1;
    // Backwards, the pieces come from the end: kept in that order and joined reversed.
    std::vector<QByteArray> backPieces;
    long backEnd = -1, copyTo = -1;
    // One Undo takes back the whole replacement. The loop below is left by break and never by
    // return, so the matching end call is always reached.
    send(QsciScintillaBase::SCI_BEGINUNDOACTION);
    while (findNext()) {
        found = true;
        // A copy, as the pointer leads into the control's own buffer and does not outlast a change
        // of the text.
        const QByteArray text(
            reinterpret_cast<const char *>(send(QsciScintillaBase::SCI_GETRANGEPOINTER,
                                                (unsigned long)matchStart,
                                                matchEnd - matchStart)),
            matchEnd - matchStart);
        const QByteArray with = regex ? expandReplacement(editor, replacement) : replacement;
        // A match that already equals its replacement raises no question and no change of its own,
        // but still counts as found, so there is no beep.
        bool replaceThis = text != with;
        if (replaceThis && ask) {
            send(QsciScintillaBase::SCI_SETSEL, (unsigned long)matchStart, matchEnd);
            editor->SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
            const int answer = askReplace(settings.SearchText);
            if (answer == mrYesToAll)
                ask = false;
            else if (answer == mrNo)
                replaceThis = false;
            else if (answer != mrYes)
                break;
        }
        // In "a-b-c" with "-" to become "+", the first match sets bulkStart to 1 and adds "+", the
        // second adds "b" and "+" and leaves copyFrom at 4. After the loop "+b+" replaces bytes 1
        // to 4. The control's text does not change meanwhile, so all positions stay valid.
        if (!ask && !backwards) {
            // Yes to all: the rest is gathered and the text changed once, as a change per match
            // costs the control time in the length of the text.
            if (bulkStart < 0)
                bulkStart = copyFrom = matchStart;
            bulk.append(reinterpret_cast<const char *>(send(QsciScintillaBase::SCI_GETRANGEPOINTER,
                                                            (unsigned long)copyFrom,
                                                            matchStart - copyFrom)),
                        matchStart - copyFrom);
            bulk += replaceThis ? with : text;
            copyFrom = matchEnd;
            from = matchEnd;
            // An empty match would be found again at the same place for ever, so the search steps
            // one character on. copyFrom stays behind, and the skipped character is still copied
            // with the next piece.
            if (matchStart == matchEnd) {
                if (matchEnd >= scopeEnd)
                    break;
                from = send(QsciScintillaBase::SCI_POSITIONAFTER, (unsigned long)matchEnd);
            }
            continue;
        }
        if (!ask) {
            if (backEnd < 0)
                backEnd = copyTo = matchEnd;
            // The text after the match goes in before the replacement, because the list is read
            // from its end later. For "a-b-c" the pieces are "", "+", "b", "+", which joined in
            // reverse give "+b+" for bytes 1 to 4.
            backPieces.emplace_back(
                reinterpret_cast<const char *>(send(QsciScintillaBase::SCI_GETRANGEPOINTER,
                                                    (unsigned long)matchEnd,
                                                    copyTo - matchEnd)),
                copyTo - matchEnd);
            backPieces.push_back(replaceThis ? with : text);
            copyTo = matchStart;
            from = matchStart;
            if (matchStart == matchEnd) {
                if (matchStart <= scopeBegin)
                    break;
                from = send(QsciScintillaBase::SCI_POSITIONBEFORE, (unsigned long)matchStart);
            }
            continue;
        }
        long next = matchEnd;
        if (replaceThis) {
            send(QsciScintillaBase::SCI_SETTARGETRANGE, (unsigned long)matchStart, matchEnd);
            editor->SendScintilla(
                QsciScintillaBase::SCI_REPLACETARGET, uintptr_t(with.size()), with.constData());
            // The forward search resumes behind the inserted text; otherwise replacing "a" by "aa"
            // would find its own result without end. The scope moves with the text: 5 bytes in
            // place of 3 push scopeEnd 2 further.
            next = matchStart + with.size();
            scopeEnd += with.size() - (matchEnd - matchStart);
            changed = true;
            caret = next;
        }
        if (backwards) {
            from = matchStart;
            // An empty match would be found again where it is.
            if (matchStart == matchEnd)
                from = send(QsciScintillaBase::SCI_POSITIONBEFORE, (unsigned long)matchStart);
            if (from <= scopeBegin && matchStart == matchEnd)
                break;
        } else {
            from = next;
            // An empty match needs an extra step past the next character. Putting "-" at position
            // 0 of "ab" gives "-ab" with next at 1, and the search goes on at 2.
            if (matchStart == matchEnd)
                from = send(QsciScintillaBase::SCI_POSITIONAFTER, (unsigned long)next);
            if (from > scopeEnd || (matchStart == matchEnd && next >= scopeEnd))
                break;
        }
    }
    // The direction is fixed for the whole call, so at most one of the two gathered results
    // exists. Matches confirmed singly before Yes to all are already in the text and lie outside
    // the gathered range.
    if (backEnd >= 0) {
        for (auto piece = backPieces.rbegin(); piece != backPieces.rend(); ++piece)
            bulk += *piece;
        send(QsciScintillaBase::SCI_SETTARGETRANGE, (unsigned long)copyTo, backEnd);
        editor->SendScintilla(
            QsciScintillaBase::SCI_REPLACETARGET, uintptr_t(bulk.size()), bulk.constData());
        changed = true;
        // The last piece added is the replacement nearest the start of the text, so the caret ends
        // right behind it, where the backward run stopped.
        caret = copyTo + backPieces.back().size();
    } else if (bulkStart >= 0) {
        send(QsciScintillaBase::SCI_SETTARGETRANGE, (unsigned long)bulkStart, copyFrom);
        editor->SendScintilla(
            QsciScintillaBase::SCI_REPLACETARGET, uintptr_t(bulk.size()), bulk.constData());
        changed = true;
        caret = bulkStart + bulk.size();
    }
    send(QsciScintillaBase::SCI_ENDUNDOACTION);
    // When matches were found but none was changed, caret is still -1 and the selection stays at
    // the match last shown.
    if (!found)
        notFound();
    else if (caret >= 0)
        send(QsciScintillaBase::SCI_SETEMPTYSELECTION, (unsigned long)caret);
    if (changed || !found)
        editor->SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
}

void TEditorForm::DoSearch(bool replace, bool backwards)
{
    // Searching stays possible in a read-only text; only replacing is refused, silently and before
    // any question.
    if (replace && SynEditor->isReadOnly())
        return;
    fReplacing = replace;
    SearchEditorText(SynEditor,
                     SharedSearchSettings(),
                     replace,
                     backwards,
                     fSearchFromCaret,
                     [this](const QString &searchText) { return askReplace(searchText); });
    // The flag must be cleared before refreshState, which would otherwise return at once and leave
    // the page with its state from before the replacement. A plain search never sets it, so the
    // signals refresh the page as usual.
    fReplacing = false;
    refreshState();
}
