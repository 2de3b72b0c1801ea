/*
 * Runs an interactive shell in a pseudo-terminal and shows it in a text control, where the user
 * types behind the shell's last output. The control belongs to the main thread; a reader thread
 * polls the terminal, the shell's exit and an eventfd. Lines, folder requests, interrupts and
 * sizes cross over in fields guarded by consoleLock(): the control stores them and calls Wake(),
 * and takeInput() collects them. Output comes back through Synchronize to RC_LineOut, shell state
 * through a queued call to statusArrived. RC_Run starts a session, and threadEnded clears fThread
 * so that RC_Run can start the next.
 */
#include "tools/console/tconsole.h"

#include "tools/console/tconsoleoutput.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tconsole {

// One lock for the send buffers of every console; held only for short copies.
std::mutex &consoleLock()
{
    static std::mutex lock;
    return lock;
}

// Upper limit for one readOutput() call. A command that prints without pause still lets the loop
// in Execute() get round to input and hang-up between chunks.
constexpr qsizetype kReadChunk = 64 * 1024;

// Milliseconds since the first call, unaffected by changes of the wall clock. Differences between
// two values are what callers use.
qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

bool isSafeShellWord(const QString &word)
{
    // The plus refuses an empty word, so QuoteWord gives it a pair of quotes instead of letting
    // the argument vanish from the command line.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_./,:+@%=-]+$"));
    return safe.match(word).hasMatch();
}

} // namespace tconsole

using namespace tconsole;

// ---- the control

TConsole::TConsole(QWidget *owner)
    : QPlainTextEdit(owner)
{
    setObjectName(QStringLiteral("Console"));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Undo would change the text without moving fInputColumn and fOutputColumn, which must keep
    // matching the last block.
    setUndoRedoEnabled(false);
    // Old blocks fall off the top, which shifts absolute positions. That is why positions are
    // worked out from the last block or from the document's end.
    setMaximumBlockCount(MaxLines);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Dropped files go to the drop-target panel around the control.
    setAcceptDrops(false);
}

TConsole::~TConsole()
{
    if (fThread) {
        {
            // takeInput() holds this lock while it uses Console, so the pointer cannot be cleared
            // in the middle of its copying.
            const std::lock_guard<std::mutex> guard(consoleLock());
            fThread->Console = nullptr;
        }
        fThread->Terminate();
        fThread->Release();
        fThread = nullptr;
    }
}

void TConsole::RC_Run(const QString &command)
{
    if (fThread)
        return;
    // Passing the current serial marks the start folder as already taken. After two SetDirectory
    // calls the thread starts at 2, and a cd is typed only for request 3 or later.
    fThread = new TConsoleThread(this, command, fDirectory, fFolderSerial);
    // Console is null here when the control was destroyed first; then there is nobody left to
    // tell.
    fThread->OnTerminate = [](TMirelThread *sender) {
        auto *thread = static_cast<TConsoleThread *>(sender);
        if (TConsole *console = thread->Console)
            console->threadEnded(thread->fStarted);
    };
    sendWindowSize();
    fThread->Start();
}

void TConsole::RC_LineIn(const QString &text)
{
    TConsoleThread *thread = nullptr;
    {
        const std::lock_guard<std::mutex> guard(consoleLock());
        fLastCommand = text + u'\n';
        // Appending keeps lines in order until takeInput() empties the buffer: "a" and then "b"
        // leave as "a\nb\n". Without a shell the text stays for the next one.
        RC_SendBuf += text + u'\n';
        thread = fThread;
    }
    if (thread)
        thread->Wake();
}

void TConsole::RC_Interrupt()
{
    fSecretText.clear();
    {
        const std::lock_guard<std::mutex> guard(consoleLock());
        // A flag and not a character in RC_SendBuf, so that takeInput() can put the interrupt
        // ahead of lines still queued. Several requests before the thread looks become one.
        fInterruptRequested = true;
    }
    if (fThread)
        fThread->Wake();
}

QString TConsole::LastCommand() const
{
    const std::lock_guard<std::mutex> guard(consoleLock());
    return fLastCommand;
}

void TConsole::SetDirectory(const QString &value)
{
    if (value == fDirectory)
        return;
    fDirectory = value;
    // Counted without a shell too, since the next thread starts from this number. From here on
    // statusArrived() ignores folder reports until FolderDone has caught up.
    ++fFolderSerial;
    if (!fThread)
        return;
    sendFolder(value);
}

void TConsole::sendFolder(const QString &path)
{
    {
        const std::lock_guard<std::mutex> guard(consoleLock());
        // There is one slot, not a queue: two changes during a running command leave a single cd,
        // to the second folder.
        fFolderRequest = path;
        fFolderRequestSerial = fFolderSerial;
    }
    fThread->Wake();
}

void TConsole::Close()
{
    if (fThread)
        fThread->RequestHangup();
}

// Inside single quotes the shell takes everything literally except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'. The line end is added by takeInput().
QString TConsole::ChangeFolderLine(const QString &path)
{
    QString quoted = path;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return QStringLiteral("cd '") + quoted + u'\'';
}

QString TConsole::QuoteWord(const QString &word)
{
    if (isSafeShellWord(word))
        return word;
    QString quoted = word;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

int TConsole::InputStart() const
{
    // An absolute document position: with the last block starting at 120 and a prompt of 2
    // characters, typing starts at 122.
    return document()->lastBlock().position() + fInputColumn;
}

QString TConsole::InputText() const
{
    return document()->lastBlock().text().mid(fInputColumn);
}

void TConsole::RC_LineOut(const QString &text)
{
    QString shown = text;
    // The terminal echoes the line just sent; it is on the screen already.
    if (!fEchoPending.isEmpty()) {
        // Counts how far output and expected echo agree. With "ls\n" pending, "ls\na.txt\n" agrees
        // for 3 characters and "a.txt\n" is shown. If only "l" has come, nothing is shown and
        // "s\n" stays pending for the next piece.
        qsizetype same = 0;
        while (same < shown.size() && same < fEchoPending.size()
               && shown[same] == fEchoPending[same])
            ++same;
        // Both sides have text left, so they differ here. With "ls\npwd\n" pending and "ls\nfoo"
        // arriving, the cut falls after the first line end and "foo" is shown. The test for zero
        // matters because lastIndexOf() takes -1 as a search from the end.
        if (same < shown.size() && same < fEchoPending.size()) {
            // Whole echoed lines are taken off; the rest of the echo is not coming.
            same = same > 0 ? fEchoPending.lastIndexOf(u'\n', same - 1) + 1 : 0;
            shown.remove(0, same);
            fEchoPending.clear();
        } else {
            shown.remove(0, same);
            fEchoPending.remove(0, same);
        }
    }
    // A piece that was nothing but echo leaves LastResponseText alone and does not reach
    // OnConsoleText.
    if (shown.isEmpty())
        return;
    writeOutput(shown);
    LastResponseText = shown;
    if (OnConsoleText)
        OnConsoleText(this, shown);
}

void TConsole::writeOutput(const QString &text)
{
    QScrollBar *bar = verticalScrollBar();
    // The view follows new output only if it was within two steps of the bottom, so a user who has
    // scrolled up to read is not pulled down.
    const bool atBottom = bar->value() >= bar->maximum() - 2;
    // Output goes in before the typed text, so the caret's distance from the end survives. With 50
    // characters and the caret at 47 it is 3; after 10 more characters the caret belongs at 57.
    const int caretFromEnd = document()->characterCount() - textCursor().position();
    const bool caretInInputBefore = caretInInput();

    QTextCursor cursor(document());
    cursor.beginEditBlock();
    // Each part after the first begins at column 0 of the last line, so "10%\r20%" ends up as
    // "20%".
    const QStringList parts = text.split(u'\r');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            fOutputColumn = 0;
        QString part = parts[i];
        // Looked up again for each part, because the part before it may have added lines.
        const QTextBlock last = document()->lastBlock();
        if (fOutputColumn < fInputColumn) {
            // After a CR the line's old output is written over, never the typed text.
            const qsizetype lineEnd = part.indexOf(u'\n');
            const QString head = part.left(lineEnd < 0 ? part.size() : lineEnd);
            // Limited to the old output still to the right of fOutputColumn. Over "10%", the text
            // "100%" replaces 3 characters and inserts 4, so fInputColumn moves from 3 to 4. The
            // shorter "ok" leaves "ok%", as on a terminal.
            const int over = int(qMin<qsizetype>(head.size(), fInputColumn - fOutputColumn));
            cursor.setPosition(last.position() + fOutputColumn);
            cursor.setPosition(last.position() + fOutputColumn + over, QTextCursor::KeepAnchor);
            cursor.insertText(head);
            fOutputColumn += int(head.size());
            fInputColumn += int(head.size()) - over;
            part.remove(0, head.size());
        }
        if (part.isEmpty())
            continue;
        // The rest goes in front of the typed text in one insertion: the fast path.
        cursor.setPosition(document()->lastBlock().position() + fInputColumn);
        cursor.insertText(part);
        // Only what follows the last line end counts for the new column: "a\nbc" gives 4 - 1 - 1 =
        // 2. Typed text moves along into the new last block.
        const qsizetype lastBreak = part.lastIndexOf(u'\n');
        fInputColumn
            = lastBreak < 0 ? fInputColumn + int(part.size()) : int(part.size() - lastBreak - 1);
        fOutputColumn = fInputColumn;
    }
    cursor.endEditBlock();

    if (caretInInputBefore) {
        QTextCursor caret = textCursor();
        // The lower bound keeps the caret from landing in the output.
        caret.setPosition(qMax(InputStart(), document()->characterCount() - caretFromEnd));
        setTextCursor(caret);
    }
    if (atBottom)
        bar->setValue(bar->maximum());
}

bool TConsole::caretInInput() const
{
    const QTextCursor caret = textCursor();
    // The start of the selection decides, so a selection that reaches back into the output counts
    // as outside and a key cannot replace it.
    return caret.selectionStart() >= InputStart();
}

void TConsole::moveCaretToEnd()
{
    QTextCursor caret = textCursor();
    caret.movePosition(QTextCursor::End);
    setTextCursor(caret);
}

bool TConsole::SecretInput() const
{
    // Asked at the key, not taken from the last output: a program turns echo off silently.
    // The thread object and its terminal live until fThread is released here.
    return fThread ? fThread->fTerminal.SecretInput() : fSecretInput;
}

void TConsole::InsertAtCaret(const QString &text)
{
    if (!caretInInput())
        moveCaretToEnd();
    QString line = text;
    // Line breaks become spaces, so pasted text stays on one input line and nothing is sent before
    // Return: "ab\ncd" becomes "ab cd".
    line.replace(u'\n', u' ');
    line.remove(u'\r');
    // Once hidden typing has begun the rest of the line is hidden too, even if the terminal turns
    // its echo back on meanwhile.
    if (!fSecretText.isEmpty() || SecretInput()) {
        fSecretText += line;
        // One star for each character, so that Backspace can take one off the screen and one off
        // fSecretText.
        line.fill(u'*');
    }
    textCursor().insertText(line);
    ensureCursorVisible();
}

void TConsole::returnPressed()
{
    // Return sends the whole line wherever the caret stands, so the line break must not split it.
    moveCaretToEnd();
    const bool secret = !fSecretText.isEmpty() || SecretInput();
    QString line = secret ? fSecretText : InputText();
    fSecretText.clear();
    if (secret) {
        // Nothing of a hidden answer stays in the control.
        QTextCursor cursor = textCursor();
        cursor.setPosition(InputStart(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        fTextBuffer.clear();
    } else {
        fTextBuffer = line;
    }
    textCursor().insertText(QStringLiteral("\n"));
    // The last block is now empty, and the next output starts at its first column.
    fInputColumn = 0;
    fOutputColumn = 0;
    // The control clears the screen itself and sends an empty line, which makes the shell print a
    // new prompt. "CLS" matches in either case, "clear" only in lower case.
    const QString command = line.trimmed();
    if (!secret
        && (command.compare(QStringLiteral("cls"), Qt::CaseInsensitive) == 0
            || command == QStringLiteral("clear"))) {
        clear();
        fInputColumn = 0;
        fOutputColumn = 0;
        line.clear();
    }
    // Without echo the terminal shows nothing of the line; lines typed ahead echo in turn.
    if (!secret)
        fEchoPending += line + u'\n';
    RC_LineIn(line);
    if (secret) {
        const std::lock_guard<std::mutex> guard(consoleLock());
        // RC_LineIn() has just stored the line here; a hidden answer must not be returned by
        // LastCommand().
        fLastCommand.clear();
    }
}

bool TConsole::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The window's command keys stay the window's (Ctrl+E closes the console again).
        if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            && !key->matches(QKeySequence::Copy) && !key->matches(QKeySequence::Paste)
            && !key->matches(QKeySequence::Cut) && !key->matches(QKeySequence::SelectAll)
            && key->key() != Qt::Key_Backspace && key->key() != Qt::Key_Delete
            && !key->text().isEmpty()) {
            // An ignored override lets Qt try the key as a shortcut. An accepted one would come to
            // keyPressEvent() as ordinary input.
            event->ignore();
            return false;
        }
    }
    return QPlainTextEdit::event(event);
}

void TConsole::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        returnPressed();
        return;
    }
    // With a selection the key copies. Without one, Ctrl+C interrupts the command, while another
    // copy key such as Ctrl+Insert does nothing.
    if (event->matches(QKeySequence::Copy)) {
        if (textCursor().hasSelection())
            copy();
        else if (event->key() == Qt::Key_C)
            RC_Interrupt();
        return;
    }
    const bool paste = event->matches(QKeySequence::Paste);
    const bool cut = event->matches(QKeySequence::Cut);
    const bool erase = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    if ((event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && !paste
        && !cut && !erase) {
        // Moving and selecting pass; other command keys are the window's, never text.
        if (event->matches(QKeySequence::SelectAll) || event->text().isEmpty())
            QPlainTextEdit::keyPressEvent(event);
        else
            event->ignore();
        return;
    }
    const bool edits = !event->text().isEmpty() || erase || paste || cut;
    // Keys without text, such as the arrows, may act anywhere in the document. Escape is named
    // because it does carry a text character.
    if (!edits || event->key() == Qt::Key_Escape) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    if (!caretInInput())
        return;
    const QTextCursor caret = textCursor();
    // Backspace at the first typed character would eat the end of the prompt. Delete works forward
    // and needs no such check.
    if (event->key() == Qt::Key_Backspace && !caret.hasSelection()
        && caret.position() <= InputStart())
        return;
    if (paste) {
        // Qt's paste() comes back through insertFromMimeData() to InsertAtCaret(), which deals
        // with line breaks and hidden input.
        QPlainTextEdit::paste();
        return;
    }
    // A hidden line can be changed only at its end: Backspace drops the last character and its
    // star, and Delete and Cut are swallowed.
    if (!fSecretText.isEmpty() || SecretInput()) {
        if (event->key() == Qt::Key_Backspace) {
            if (!fSecretText.isEmpty()) {
                fSecretText.chop(1);
                moveCaretToEnd();
                textCursor().deletePreviousChar();
            }
        } else if (event->key() != Qt::Key_Delete && !event->matches(QKeySequence::Cut)) {
            InsertAtCaret(event->text());
        }
        return;
    }
    if ((event->modifiers() & Qt::ControlModifier) && event->key() == Qt::Key_Backspace) {
        // A word back, never past where the typing starts.
        QTextCursor word = caret;
        word.movePosition(QTextCursor::PreviousWord, QTextCursor::KeepAnchor);
        // The previous word may begin in the prompt. The anchor stays at the caret, and the moving
        // end is brought back to the first typed character.
        if (word.selectionStart() < InputStart())
            word.setPosition(InputStart(), QTextCursor::KeepAnchor);
        word.removeSelectedText();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool TConsole::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasText();
}

void TConsole::insertFromMimeData(const QMimeData *source)
{
    if (source->hasText())
        InsertAtCaret(source->text());
}

void TConsole::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    sendWindowSize();
}

void TConsole::sendWindowSize()
{
    const QFontMetrics metrics(font());
    // The lower bounds keep a control not yet laid out from announcing a tiny terminal: 100 pixels
    // at 8 each make 12 columns, reported as 20. The inner qMax prevents a division by zero.
    const int columns = qMax(20, viewport()->width() / qMax(1, metrics.horizontalAdvance(u'x')));
    const int rows = qMax(5, viewport()->height() / qMax(1, metrics.lineSpacing()));
    {
        const std::lock_guard<std::mutex> guard(consoleLock());
        if (columns == fColumns && rows == fRows && !fSizeChanged && fThread)
            return;
        fColumns = columns;
        fRows = rows;
        fSizeChanged = true;
    }
    if (fThread)
        fThread->Wake();
}

void TConsole::statusArrived(const TConsoleStatus &status)
{
    fSecretInput = status.SecretInput;
    fAtPrompt = status.AtPrompt;
    // While a cd of ours is on its way the shell's old folder says nothing.
    if (status.FolderDone == fFolderSerial && status.Identity.Valid
        && !(status.Identity == Platform::FolderIdentityOf(fDirectory))) {
        // Assigned directly, because SetDirectory() would send the shell a cd to the folder it is
        // already in.
        fDirectory = status.Folder;
        Q_EMIT OnDirectoryChange();
    }
    // Comes after the folder update, so a listener finds the new Directory() when a cd completes.
    if (status.CommandEnded)
        Q_EMIT OnConsoleComplete();
}

void TConsole::threadEnded(bool started)
{
    fThread->Release();
    // Cleared before OnClose, so a handler can call RC_Run() at once.
    fThread = nullptr;
    fShellPid = -1;
    fAtPrompt = false;
    // A shell that never started leaves its message in view.
    if (started)
        Q_EMIT OnClose();
}

void TConsole::showError(const QString &text)
{
    qWarning("console: %s", qPrintable(text));
    // Skips RC_LineOut(), so the message is neither compared with a pending echo nor passed to
    // OnConsoleText as shell output.
    writeOutput(text + u'\n');
}

// ---- the reader thread

TConsoleThread::TConsoleThread(TConsole *console,
                               const QString &command,
                               const QString &directory,
                               quint64 folderSerial)
    : TMirelThread(QStringLiteral("Console"))
    , Console(console)
    , Command(command)
    , Directory(directory)
    , fGuard(console)
    , fDecoder(std::make_unique<TConsoleOutputDecoder>())
    , fFolderTaken(folderSerial)
    , fFolderDone(folderSerial)
{
    // The eventfd adds wake-ups into one counter, so three calls to Wake() before the thread looks
    // cost one pass. Non-blocking mode keeps both sides from stalling, and close-on-exec keeps it
    // out of the shell.
    fWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

TConsoleThread::~TConsoleThread()
{
    if (fWakeFd >= 0)
        ::close(fWakeFd);
}

void TConsoleThread::Terminate()
{
    // The flag goes first: a thread woken before it was set could find nothing to do and go back
    // to an endless poll().
    TMirelThread::Terminate();
    Wake();
}

void TConsoleThread::Wake()
{
    if (fWakeFd >= 0) {
        const quint64 one = 1;
        (void)::write(fWakeFd, &one, sizeof one);
    }
}

void TConsoleThread::RequestHangup()
{
    fHangup = true;
    Wake();
}

bool TConsoleThread::start()
{
    QStringList args{QStringLiteral("-i")};
    // Without its line editor bash reads lines the terminal has edited and echoed, as sh does.
    if (QFileInfo(Command).fileName() == QStringLiteral("bash"))
        args.prepend(QStringLiteral("--noediting"));
    QString reason;
    const auto error
        = fTerminal.Start(Command, args, Directory, {QStringLiteral("TERM=dumb")}, reason);
    if (error == Platform::TPseudoTerminal::TStartError::None)
        return true;
    const QString text = error == Platform::TPseudoTerminal::TStartError::NoTerminal
                             ? QStringLiteral("Error creating Pipe A for Console")
                             : QStringLiteral("Error creating process: ") + Command + u' '
                                   + args.join(u' ') + QStringLiteral(" (") + reason + u')';
    Synchronize([this, text] {
        if (Console)
            Console->showError(text);
    });
    // Execute() then returns with fStarted still false, and threadEnded() does not emit OnClose.
    return false;
}

void TConsoleThread::Execute()
{
    if (!start())
        return;
    fStarted = true;
    Synchronize([this] {
        if (Console)
            Console->fShellPid = fTerminal.Pid();
    });
    // Bytes the terminal has not accepted yet; they are kept from one pass to the next.
    QByteArray pending;
    bool exited = false;
    while (!Terminated() && !fHangup && !exited) {
        pollfd fds[3] = {};
        // poll() skips a negative descriptor. A hung-up terminal left in the set would end every
        // wait at once.
        fds[0].fd = fMasterOpen ? fTerminal.MasterFd() : -1;
        // POLLOUT is asked for only while bytes wait; a terminal ready for writing would otherwise
        // keep the loop spinning.
        fds[0].events = POLLIN | (pending.isEmpty() ? 0 : POLLOUT);
        fds[1].fd = fTerminal.ExitFd();
        fds[1].events = POLLIN;
        fds[2].fd = fWakeFd;
        fds[2].events = POLLIN;
        int timeout = -1;
        // Waits just for the rest of the interval: with the last check at 1000 ms and the clock at
        // 1040, that is 60 ms. An overdue check gives 0.
        if (fStatusDue)
            timeout
                = int(qMax<qint64>(0, fLastStatusMs + TConsole::StatusIntervalMs - monotonicMs()));
        else if (fTerminal.ExitFd() < 0 && !fMasterOpen)
            timeout = 50; // no way to wait for the shell's end here
        const int ready = ::poll(fds, 3, timeout);
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[2].revents & POLLIN) {
            // Reading sets the counter back to zero; left alone, it would make the next poll()
            // return immediately.
            quint64 count;
            (void)::read(fWakeFd, &count, sizeof count);
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
            readOutput();
        if (fds[1].revents & POLLIN)
            exited = true;
        else if (fTerminal.ExitFd() < 0 && fTerminal.Reap())
            exited = true;
        if (fStatusDue && monotonicMs() - fLastStatusMs >= TConsole::StatusIntervalMs)
            checkStatus();
        // Runs on every pass and after checkStatus(), which may just have cleared fBusy and so
        // opened the way for a waiting cd.
        takeInput(pending);
        while (!pending.isEmpty() && fMasterOpen) {
            const ssize_t written
                = ::write(fTerminal.MasterFd(), pending.constData(), size_t(pending.size()));
            // A full terminal ends the writing for now; the rest stays in pending and POLLOUT
            // brings the loop back.
            if (written <= 0)
                break;
            pending.remove(0, written);
        }
    }
    if (exited) {
        // What the shell wrote last is still shown.
        readOutput();
    }
    const QString rest = fDecoder->Flush();
    if (!rest.isEmpty())
        Synchronize([this, rest] {
            if (Console)
                Console->RC_LineOut(rest);
        });
    endSession();
}

void TConsoleThread::readOutput()
{
    if (!fMasterOpen)
        return;
    QByteArray bytes;
    bytes.resize(kReadChunk);
    qsizetype got = 0;
    while (got < kReadChunk) {
        const ssize_t n
            = ::read(fTerminal.MasterFd(), bytes.data() + got, size_t(kReadChunk - got));
        if (n > 0) {
            got += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EIO: nothing holds the terminal any more.
        if (n == 0 || errno != EAGAIN)
            fMasterOpen = false;
        break;
    }
    if (got == 0)
        return;
    bytes.truncate(got);
    ++fOutputSerial;
    // A prompt normally leaves its line open, such as "$ ", so output ending in a line end is not
    // taken for one.
    fOutputEndsOpen = !bytes.endsWith('\n');
    fStatusDue = true;
    const QString text = fDecoder->Decode(bytes);
    if (text.isEmpty())
        return;
    // Capturing by reference works because Synchronize returns only after the call has run.
    Synchronize([this, &text] {
        if (Console)
            Console->RC_LineOut(text);
    });
}

void TConsoleThread::takeInput(QByteArray &pending)
{
    QString line;
    QString folder;
    bool interrupt = false;
    bool takeFolder = false;
    {
        const std::lock_guard<std::mutex> guard(consoleLock());
        // Tested under the lock that the control's destructor takes to clear the pointer.
        if (!Console)
            return;
        line = Console->RC_SendBuf;
        Console->RC_SendBuf.clear();
        interrupt = Console->fInterruptRequested;
        Console->fInterruptRequested = false;
        if (Console->fSizeChanged) {
            fTerminal.SetWindowSize(Console->fColumns, Console->fRows);
            Console->fSizeChanged = false;
        }
        // The folder waits while a command reads the terminal: a cd typed into it would be
        // that command's input.
        if (Console->fFolderRequestSerial > fFolderTaken && !fBusy
            && fTerminal.ProgramInForeground() && !fTerminal.SecretInput()) {
            folder = Console->fFolderRequest;
            // Keeps the same request from being typed twice; a later SetDirectory() brings a
            // higher serial.
            fFolderTaken = Console->fFolderRequestSerial;
            takeFolder = true;
        }
    }
    // The order is interrupt, cd, user's line, so a line queued together with a folder change runs
    // in the new folder.
    if (interrupt)
        pending.append(fTerminal.InterruptCharacter());
    if (takeFolder) {
        pending.append(TConsole::ChangeFolderLine(folder).toUtf8()).append('\n');
        fBusy = true;
        // Remembers the output count at the time of sending, for checkStatus() to tell the old
        // prompt from a new one.
        fWriteMark = fOutputSerial;
    }
    if (!line.isEmpty()) {
        pending.append(line.toUtf8());
        fBusy = true;
        fUserLineSent = true;
        fWriteMark = fOutputSerial;
    }
}

void TConsoleThread::checkStatus()
{
    fStatusDue = false;
    fLastStatusMs = monotonicMs();
    TConsoleStatus status;
    status.SecretInput = fTerminal.SecretInput();
    const bool foreground = fTerminal.ProgramInForeground();
    status.AtPrompt
        = fOutputEndsOpen && !status.SecretInput && foreground && fTerminal.WaitingForInput();
    // A shell between its prompt and its read is looked at again.
    if (fBusy && fOutputEndsOpen && foreground && !status.SecretInput && !status.AtPrompt)
        fStatusDue = true;
    status.Folder = fTerminal.CurrentFolder();
    status.Identity = fTerminal.CurrentFolderIdentity();
    // With a line sent at count 7, a prompt counts only from 8 on; until then it is the one the
    // line was typed at.
    if (fBusy && status.AtPrompt && fOutputSerial > fWriteMark) {
        fBusy = false;
        // A cd sent by the control alone is not reported as a finished command.
        status.CommandEnded = fUserLineSent;
        fUserLineSent = false;
        fFolderDone = fFolderTaken;
    }
    status.FolderDone = fFolderDone;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // Not waited for: the shell's state is news, not a hand-over.
    QMetaObject::invokeMethod(
        app,
        [guard = fGuard, self = this, status] {
            // By the time this runs the control may be gone or may have a new shell. The old
            // thread's pointer is only compared, never followed, as that thread may have ended.
            if (guard && guard->fThread == self)
                guard->statusArrived(status);
        },
        Qt::QueuedConnection);
}

void TConsoleThread::endSession()
{
    if (fTerminal.Pid() <= 0)
        return;
    // As a closing terminal: a hang-up, then what is left is killed.
    fTerminal.SignalSession(SIGHUP);
    // Processes get this long to leave after the hang-up; the loop stops sooner once the session
    // is empty.
    const qint64 until = monotonicMs() + TConsole::KillDelayMs;
    while (monotonicMs() < until) {
        fTerminal.Reap();
        if (fTerminal.SessionProcesses().isEmpty())
            break;
        // Serves as a pause of up to 20 ms that the shell's exit cuts short. After the end the
        // descriptor is left out, since it would stay readable and turn the pause into a busy
        // loop.
        pollfd exitFd = {fTerminal.ExitFd(), POLLIN, 0};
        ::poll(&exitFd, exitFd.fd >= 0 && !fTerminal.Ended() ? 1 : 0, 20);
    }
    fTerminal.SignalSession(SIGKILL);
    // The thread stays until the shell has been reaped, so no zombie process is left behind.
    while (!fTerminal.Reap()) {
        pollfd exitFd = {fTerminal.ExitFd(), POLLIN, 0};
        ::poll(&exitFd, exitFd.fd >= 0 && !fTerminal.Ended() ? 1 : 0, 20);
    }
}
