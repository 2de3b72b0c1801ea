#include "viewers/editor/teditorform.h"

#include "filesystem/tzelvofile.h"
#include "foundation/contenthelpers.h"
#include "foundation/languages.h"
#include "foundation/settingsfiles.h"
#include "foundation/ui/widemessagedlg.h"
#include "platform/ansicodepage.h"
#include "platform/rawfiles.h"
#include "viewers/editor/tcommandsdatamodule.h"
#include "viewers/editor/teditorrtf.h"
#include "viewers/editor/teditortabsheet.h"
#include "viewers/editor/ttextsearchsettings.h"
#include "viewers/itemfetch.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QStringDecoder>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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

int writeAll(int fd, const QByteArray &content)
{
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n
            = ::pwrite(fd, content.constData() + done, size_t(content.size() - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        done += n;
    }
    return 0;
}

// Rewrites the file in place: its identity (links, owner, mode) stays. Space for the new length
// is reserved first, so a full disk fails while the old bytes are still whole.
int rewriteInPlace(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int code = 0;
    if (!content.isEmpty())
        code = ::posix_fallocate(fd, 0, off_t(content.size()));
    if (code == 0)
        code = writeAll(fd, content);
    if (code == 0 && ::ftruncate(fd, off_t(content.size())) != 0)
        code = errno;
    if (code == 0 && ::fsync(fd) != 0)
        code = errno;
    if (::close(fd) != 0 && code == 0 && errno != EINTR)
        code = errno;
    return code;
}

} // namespace

QString DecodeEditorText(const QByteArray &bytes, TEditorTextFormat &format)
{
    format = TEditorTextFormat();
    QString text;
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
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = decoder(bytes);
        if (decoder.hasError()) {
            format.Encoding = TEditorTextFormat::TEncoding::Ansi;
            text = Platform::fromAnsi(bytes);
        }
    }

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

    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QChar(kLineSeparator), QChar(u'\n'));
    return text;
}

bool EncodeEditorText(const QString &text, const TEditorTextFormat &format, QByteArray &bytes)
{
    QString content = text;
    if (format.Break != TEditorTextFormat::TBreak::LF)
        content.replace(QStringLiteral("\n"), breakText(format.Break));
    switch (format.Encoding) {
    case TEditorTextFormat::TEncoding::Ansi: {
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

bool UploadEditorCopy(TZelvoFile *item, QWidget *window)
{
    const TItemTransferResult uploaded = UploadItemFile(item, window);
    if (uploaded == TItemTransferResult::Failed)
        WideMessageDlg(QStringLiteral("File cannot be saved to %1").arg(item->ZelvoFolder()),
                       TMsgDlgType::mtError,
                       {mbOK},
                       0,
                       window);
    return uploaded == TItemTransferResult::Done;
}

bool SaveEditorFile(const QString &fileName, const QByteArray &content, QString &error)
{
    // A link is saved to the file it leads to and stays a link.
    QString target = fileName;
    const QFileInfo info(fileName);
    if (info.isSymLink()) {
        const QString resolved = info.canonicalFilePath();
        if (!resolved.isEmpty())
            target = resolved;
    }
    const QByteArray path = QFile::encodeName(target);
    struct stat st;
    if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
        const bool keepInPlace = st.st_nlink > 1 || st.st_uid != ::geteuid()
                                 || ::access(folder.constData(), W_OK) != 0;
        if (keepInPlace) {
            const int code = rewriteInPlace(path, content);
            if (code != 0)
                error = Platform::ErrorText(code);
            return code == 0;
        }
    }
    return SaveFileReplacing(target, content, &error, 0666);
}

namespace {

// The desktop's fixed-pitch font at 13 pixels. Scintilla sizes its styles in points only (a
// font given in pixels showed at a size of nothing), so the pixels become points here.
QFont editorFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    font.setPointSizeF(13.0 * 72.0 / (dpi > 0 ? dpi : 96.0));
    return font;
}

} // namespace

TEditorForm::TEditorForm(QWidget *owner)
    : QWidget(owner)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    SynEditor = new QsciScintilla(this);
    SynEditor->setObjectName(QStringLiteral("SynEditor"));
    layout->addWidget(SynEditor);
    setFocusProxy(SynEditor);

    SynEditor->setUtf8(true);
    SynEditor->setEolMode(QsciScintilla::EolUnix);
    SynEditor->setFont(editorFont());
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
        for (QsciCommand *command : SynEditor->standardCommands()->commands()) {
            if (command->key() == key)
                command->setKey(0);
            if (command->alternateKey() == key)
                command->setAlternateKey(0);
        }
    }

    TCommandsDataModule *commands = CommandsDataModule();
    pmnuEditor = new QMenu(this);
    pmnuEditor->setObjectName(QStringLiteral("pmnuEditor"));
    pmnuEditor->addAction(commands->actEditUndo);
    pmnuEditor->addAction(commands->actEditRedo);
    pmnuEditor->addSeparator();
    pmnuEditor->addAction(commands->actEditCut);
    pmnuEditor->addAction(commands->actEditCopy);
    pmnuEditor->addAction(commands->actEditPaste);
    pmnuEditor->addAction(commands->actEditDelete);
    pmnuEditor->addSeparator();
    pmnuEditor->addAction(commands->actEditSelectAll);
    SynEditor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(SynEditor, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        pmnuEditor->popup(SynEditor->mapToGlobal(at));
    });

    fSearchFromCaret = SharedSearchSettings().SearchFromCursor;

    connect(SynEditor, &QsciScintilla::modificationChanged, this, &TEditorForm::refreshState);
    connect(SynEditor, &QsciScintilla::selectionChanged, this, &TEditorForm::refreshState);
    connect(SynEditor, &QsciScintilla::textChanged, this, &TEditorForm::refreshState);
    connect(SynEditor, &QsciScintilla::cursorPositionChanged, this, &TEditorForm::refreshState);
    refreshState();
}

// A held untitled number stays taken: only Close and a save under a name give it back.
TEditorForm::~TEditorForm()
{
    fDestroying = true;
}

void TEditorForm::refreshState()
{
    if (fReplacing)
        return;
    fHasSelection = SynEditor->hasSelectedText();
    fIsReadOnly = SynEditor->isReadOnly();
    fModified = SynEditor->isModified();
    // Only line breaks in the control: lines of spaces count as text.
    fIsEmpty = SynEditor->length() <= SynEditor->lines() - 1;
    if (fModified)
        fChangesAnswered = false;
    emit EditorStateChanged();
}

void TEditorForm::SetEditorKind(TEditorKind kind)
{
    fKind = kind;
}

void TEditorForm::Activate()
{
    ActivateEditorPage(this, fKind);
}

void TEditorForm::FreeEditor()
{
    delete this;
}

bool TEditorForm::AskSaveChanges()
{
    return DoAskSaveChanges();
}

void TEditorForm::Close()
{
    // A downloaded item is remembered by its own path: reopening the temporary copy would edit
    // something that is never put back.
    if (fIsDownloaded && fItem)
        CommandsDataModule()->AddMRUEntry(fItem->GetZelvoPath());
    else if (!fFileName.isEmpty())
        CommandsDataModule()->AddMRUEntry(fFileName);
    releaseUntitledNumber();
    close();
}

void TEditorForm::ExecClose()
{
    close();
}

void TEditorForm::releaseUntitledNumber()
{
    if (fUntitledNumber == -1)
        return;
    CommandsDataModule()->ReleaseUntitledNumber(fUntitledNumber);
    fUntitledNumber = -1;
}

QPoint TEditorForm::GetCaretPos()
{
    int line = 0, index = 0;
    SynEditor->getCursorPosition(&line, &index);
    return {index + 1, line + 1};
}

QString TEditorForm::GetEditorState()
{
    if (fIsReadOnly)
        return GetLangText(40228);
    return GetLangText(SynEditor->overwriteMode() ? 40277 : 40276);
}

QString TEditorForm::GetFileTitle()
{
    if (!fFileName.isEmpty())
        return QFileInfo(fFileName).fileName();
    if (fUntitledNumber == -1)
        fUntitledNumber = CommandsDataModule()->GetUntitledNumber();
    return GetLangText(40278) + QString::number(fUntitledNumber);
}

bool TEditorForm::GetModified()
{
    return SynEditor->isModified();
}

bool TEditorForm::OpenFile(std::unique_ptr<TZelvoFile> item,
                           bool readOnly,
                           bool isDownloaded,
                           bool verboseError)
{
    fItem = std::move(item);
    fIsDownloaded = isDownloaded;
    QString path;
    if (fItem)
        path = isDownloaded ? fItem->LocalFileName() : fItem->GetFileSystemPath();
    fIsViewerFile = readOnly;
    const bool openReadOnly = readOnly || !CanOpenFile(path, true);

    QFile file(path);
    if (path.isEmpty() || !CanOpenFile(path, false) || !file.open(QIODevice::ReadOnly)) {
        if (verboseError)
            WideMessageDlg(QStringLiteral("Error while reading file %1").arg(path),
                           TMsgDlgType::mtError,
                           {mbOK},
                           0,
                           window());
        return false;
    }
    const auto refuse = [&](const QString &reason) {
        if (verboseError)
            WideMessageDlg(QStringLiteral("Error while reading file %1").arg(path)
                               + QStringLiteral("\n\n") + reason,
                           TMsgDlgType::mtError,
                           {mbOK},
                           0,
                           window());
        return false;
    };
    if (file.size() > kMaxFileSize)
        return refuse(
            QStringLiteral("The file is larger than %1 MB, more than the editor can hold.")
                .arg(kMaxFileSize / (1024 * 1024)));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return refuse(file.errorString());
    setFileName(path);
    SynEditor->setReadOnly(false);
    SynEditor->setText(DecodeEditorText(bytes, fFormat));
    SynEditor->setReadOnly(openReadOnly);
    SynEditor->setCursorPosition(0, 0);
    SynEditor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    SynEditor->setModified(false);
    UpdateCaption();
    UpdateHighlighter();
    refreshState();
    return true;
}

void TEditorForm::setFileName(const QString &fileName)
{
    if (fileName == fFileName)
        return;
    fFileName = fileName;
    releaseUntitledNumber();
}

bool TEditorForm::CanPaste()
{
    return SynEditor->SendScintilla(QsciScintillaBase::SCI_CANPASTE) != 0;
}

bool TEditorForm::CanRedo()
{
    return SynEditor->isRedoAvailable();
}

bool TEditorForm::CanUndo()
{
    return SynEditor->isUndoAvailable();
}

void TEditorForm::ExecCopy()
{
    if (!SynEditor->hasSelectedText())
        return;
    auto *data = new QMimeData;
    if (SynEditor->lexer())
        data->setData(QStringLiteral("text/rtf"), copyRtf());
    data->setText(SynEditor->selectedText());
    QApplication::clipboard()->setMimeData(data);
}

// The selection in the lexer's colours and the page's font.
QByteArray TEditorForm::copyRtf() const
{
    QsciLexer *lexer = SynEditor->lexer();
    const long start = SynEditor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    const long end = SynEditor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
    SynEditor->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, end);
    const auto *bytes = reinterpret_cast<const char *>(SynEditor->SendScintilla(
        QsciScintillaBase::SCI_GETRANGEPOINTER, (unsigned long)start, end - start));
    QList<TRtfRun> runs;
    long runStart = start;
    while (bytes && runStart < end) {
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

void TEditorForm::ExecCut()
{
    SynEditor->cut();
}

void TEditorForm::ExecDelete()
{
    SynEditor->removeSelectedText();
}

void TEditorForm::ExecPaste()
{
    SynEditor->paste();
}

void TEditorForm::ExecRedo()
{
    SynEditor->redo();
}

void TEditorForm::ExecSelectAll()
{
    SynEditor->selectAll(true);
}

void TEditorForm::ExecUndo()
{
    SynEditor->undo();
}

bool TEditorForm::ExecSave()
{
    if (!fFileName.isEmpty() || fIsDownloaded)
        return DoSave();
    return DoSaveAs();
}

bool TEditorForm::ExecSaveAs()
{
    return DoSaveAs();
}

bool TEditorForm::DoSave()
{
    QByteArray bytes;
    if (!EncodeEditorText(SynEditor->text(), fFormat, bytes)) {
        // Never a '?' for a character the file's encoding lacks: UTF-8 holds every one.
        const int answer = WideMessageDlg(
            FormatLangText(GetLangText(kTextNotInEncoding), {QFileInfo(fFileName).fileName()}),
            TMsgDlgType::mtConfirmation,
            {mbYes, mbCancel},
            0,
            window());
        if (answer != mrYes)
            return false;
        TEditorTextFormat utf8 = fFormat;
        utf8.Encoding = TEditorTextFormat::TEncoding::Utf8;
        utf8.ByteOrderMark = false;
        EncodeEditorText(SynEditor->text(), utf8, bytes);
        fFormat = utf8;
    }

    QString error;
    if (!SaveEditorFile(fFileName, bytes, error)) {
        WideMessageDlg(
            fFileName + QStringLiteral("\n\n") + error, TMsgDlgType::mtError, {mbOK}, 0, window());
        return false;
    }
    // Until the local copy is back in its place the page stays modified.
    if (fIsDownloaded && fItem && !UploadEditorCopy(fItem.get(), window()))
        return false;
    SynEditor->setModified(false);
    refreshState();
    return true;
}

bool TEditorForm::DoSaveAs()
{
    QString newName = fFileName;
    TEditorHighlighter *highlighter
        = fFileName.isEmpty() ? nullptr : CommandsDataModule()->GetHighlighterForFile(fFileName);
    if (!CommandsDataModule()->GetSaveFileName(newName, highlighter))
        return false;
    setFileName(newName);
    UpdateCaption();
    UpdateHighlighter();
    return DoSave();
}

bool TEditorForm::DoAskSaveChanges()
{
    if (!GetModified() || fChangesAnswered)
        return true;
    Activate();
    return AskSaveEditorPage(this, QFileInfo(GetFileTitle()).fileName(), fChangesAnswered, [this] {
        return ExecSave();
    });
}

void TEditorForm::UpdateCaption()
{
    ShowEditorPageTitle(this, fKind, GetFileTitle());
}

void TEditorForm::UpdateHighlighter()
{
    TEditorHighlighter *highlighter
        = fFileName.isEmpty() ? nullptr : CommandsDataModule()->GetHighlighterForFile(fFileName);
    const QFont fixed = editorFont();
    QsciLexer *lexer = highlighter ? highlighter->CreateLexer(SynEditor) : nullptr;
    if (lexer) {
        // The lexer's own fonts are proportional: every style keeps only its weight and slant.
        lexer->setDefaultFont(fixed);
        for (int style = 0; style < 128; ++style) {
            if (lexer->description(style).isEmpty())
                continue;
            QFont font = fixed;
            font.setBold(lexer->font(style).bold());
            font.setItalic(lexer->font(style).italic());
            lexer->setFont(font, style);
        }
    }
    QsciLexer *old = SynEditor->lexer();
    SynEditor->setLexer(lexer);
    delete old;
    if (!lexer)
        SynEditor->setFont(fixed);
    // The numbers take the new font: measured with the old one they were cut at the left.
    SynEditor->setMarginWidth(0, QStringLiteral("00000"));
}

void TEditorForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first tab shows while the tab control is still adding it, before the tab has a caption
    // to set.
    QMetaObject::invokeMethod(this, &TEditorForm::UpdateCaption, Qt::QueuedConnection);
    SynEditor->setFocus();
}

void TEditorForm::closeEvent(QCloseEvent *event)
{
    if (!fDestroying && !DoAskSaveChanges()) {
        event->ignore();
        return;
    }
    if (fKind == ekInTabsheet) {
        // The sheet deletes itself and the page later.
        TEditorTabSheet::PostClosePage(this);
        event->ignore();
        return;
    }
    event->accept();
    deleteLater();
}

void TEditorForm::ExecFind()
{
    ShowSearchDialog(false);
}

void TEditorForm::ExecFindNext()
{
    if (!SharedSearchSettings().SearchText.isEmpty())
        DoSearch(false, false);
    else
        ShowSearchDialog(false);
    fSearchFromCaret = true;
}

void TEditorForm::ExecFindPrev()
{
    DoSearch(false, true);
}

void TEditorForm::ExecReplace()
{
    ShowSearchDialog(true);
}

void TEditorForm::ShowSearchDialog(bool replace)
{
    TTextSearchSettings &settings = SharedSearchSettings();
    if (!ExecuteTextSearchDialog(this, settings, replace, true))
        return;
    fSearchFromCaret = settings.SearchFromCursor;
    if (!settings.SearchText.isEmpty()) {
        DoSearch(replace, settings.SearchBackwards);
        fSearchFromCaret = true;
    }
}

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
        if (c != '\\' || i + 1 == replacement.size()) {
            out += c;
            continue;
        }
        const char next = replacement[++i];
        if (next >= '0' && next <= '9') {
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
    if (regex)
        flags |= QsciScintillaBase::SCFIND_REGEXP | QsciScintillaBase::SCFIND_CXX11REGEX;
    else if (settings.SearchWholeWords)
        flags |= QsciScintillaBase::SCFIND_WHOLEWORD;
    send(QsciScintillaBase::SCI_SETSEARCHFLAGS, (unsigned long)flags);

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
        matchStart = low + range.left(index).toUtf8().size();
        matchEnd = matchStart + range.mid(index, settings.SearchText.size()).toUtf8().size();
        return true;
    };
    const auto findNext = [&]() -> bool {
        long at = from;
        for (;;) {
            if (foldByQt) {
                if (!searchByQt(at))
                    return false;
            } else {
                if (backwards)
                    send(QsciScintillaBase::SCI_SETTARGETRANGE, (unsigned long)at, scopeBegin);
                else
                    send(QsciScintillaBase::SCI_SETTARGETRANGE, (unsigned long)at, scopeEnd);
                const long found = editor->SendScintilla(QsciScintillaBase::SCI_SEARCHINTARGET,
                                                         uintptr_t(needle.size()),
                                                         needle.constData());
                if (found < 0)
                    return false;
                matchStart = send(QsciScintillaBase::SCI_GETTARGETSTART);
                matchEnd = send(QsciScintillaBase::SCI_GETTARGETEND);
            }
            // Only the control's plain search knows whole words: a match inside a word is
            // passed over here.
            if (!(regex || foldByQt) || !settings.SearchWholeWords
                || send(QsciScintillaBase::SCI_ISRANGEWORD, (unsigned long)matchStart, matchEnd))
                return true;
            at = backwards ? send(QsciScintillaBase::SCI_POSITIONBEFORE, (unsigned long)matchEnd)
                           : send(QsciScintillaBase::SCI_POSITIONAFTER, (unsigned long)matchStart);
            if (backwards ? at <= scopeBegin : at >= scopeEnd)
                return false;
        }
    };
    const auto notFound = [&] {
        QApplication::beep();
        const long at = backwards ? selStart : selEnd;
        send(QsciScintillaBase::SCI_SETEMPTYSELECTION, (unsigned long)at);
    };

    if (!replace) {
        if (!findNext()) {
            notFound();
            return;
        }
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
    send(QsciScintillaBase::SCI_BEGINUNDOACTION);
    while (findNext()) {
        found = true;
        const QByteArray text(
            reinterpret_cast<const char *>(send(QsciScintillaBase::SCI_GETRANGEPOINTER,
                                                (unsigned long)matchStart,
                                                matchEnd - matchStart)),
            matchEnd - matchStart);
        const QByteArray with = regex ? expandReplacement(editor, replacement) : replacement;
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
            if (matchStart == matchEnd)
                from = send(QsciScintillaBase::SCI_POSITIONAFTER, (unsigned long)next);
            if (from > scopeEnd || (matchStart == matchEnd && next >= scopeEnd))
                break;
        }
    }
    if (backEnd >= 0) {
        for (auto piece = backPieces.rbegin(); piece != backPieces.rend(); ++piece)
            bulk += *piece;
        send(QsciScintillaBase::SCI_SETTARGETRANGE, (unsigned long)copyTo, backEnd);
        editor->SendScintilla(
            QsciScintillaBase::SCI_REPLACETARGET, uintptr_t(bulk.size()), bulk.constData());
        changed = true;
        caret = copyTo + backPieces.back().size();
    } else if (bulkStart >= 0) {
        send(QsciScintillaBase::SCI_SETTARGETRANGE, (unsigned long)bulkStart, copyFrom);
        editor->SendScintilla(
            QsciScintillaBase::SCI_REPLACETARGET, uintptr_t(bulk.size()), bulk.constData());
        changed = true;
        caret = bulkStart + bulk.size();
    }
    send(QsciScintillaBase::SCI_ENDUNDOACTION);
    if (!found)
        notFound();
    else if (caret >= 0)
        send(QsciScintillaBase::SCI_SETEMPTYSELECTION, (unsigned long)caret);
    if (changed || !found)
        editor->SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
}

void TEditorForm::DoSearch(bool replace, bool backwards)
{
    if (replace && SynEditor->isReadOnly())
        return;
    fReplacing = replace;
    SearchEditorText(SynEditor,
                     SharedSearchSettings(),
                     replace,
                     backwards,
                     fSearchFromCaret,
                     [this](const QString &searchText) { return askReplace(searchText); });
    fReplacing = false;
    refreshState();
}
