#pragma once

#include "foundation/tmirelthread.h"
#include "platform/pseudoterminal.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class TConsole;
class TConsoleOutputDecoder;
class TConsoleThread;

// What the reader thread saw of the shell after output: told to the console without waiting.
struct TConsoleStatus
{
    QString Folder; // the shell's folder, from /proc
    Platform::TFolderIdentity Identity;
    bool SecretInput = false;  // the reader of the terminal does not echo
    bool AtPrompt = false;     // the shell waits for a command line
    bool CommandEnded = false; // a line the user sent has been dealt with
    quint64 FolderDone = 0;    // the newest folder request the shell has followed
};

// The console control: a shell running in a pseudo-terminal, its output shown here, and the line
// after the output's end sent to it on Return.
//
// The last block of the document is the shell's last line followed by what the user types; the
// output ends at column fInputColumn of it, and output arriving meanwhile goes in front of the
// typed text. Keys that would change anything before that point are swallowed.
//
// The reader thread (TConsoleThread) owns the terminal. It hands output here synchronously and
// the shell's state without waiting; a console being destroyed detaches it first, so that nothing
// reaches it after, then hangs the session up (SIGKILL to what is left after 1 s). Main thread
// only, except RC_LineIn.
class TConsole : public QPlainTextEdit
{
    Q_OBJECT

public:
    static constexpr int MaxLines = 10000;
    static constexpr int StatusIntervalMs = 100;
    static constexpr int KillDelayMs = 1000;

    explicit TConsole(QWidget *owner = nullptr);
    ~TConsole() override;

    // Starts the shell (a path or a name in PATH) in Directory; nothing when one runs.
    void RC_Run(const QString &command);
    bool Running() const { return fThread != nullptr; }
    // Queues one line for the shell; any thread. The echo of it is not shown.
    void RC_LineIn(const QString &text);
    // Shows a piece of the shell's output.
    void RC_LineOut(const QString &text);
    // Stops the foreground command, as the terminal's interrupt key does.
    void RC_Interrupt();

    QString Directory() const { return fDirectory; }
    // Moves the shell there: "cd" and the quoted path, sent once the shell waits at its prompt
    // (the newest folder wins while a command runs). Without a shell only the start folder.
    void SetDirectory(const QString &value);
    // Hangs the session up, as a closing terminal does.
    void Close();

    // Inserts text where the user types, as if typed.
    void InsertAtCaret(const QString &text);

    QString LastResponse() const { return LastResponseText; }
    QString LastCommand() const;
    QString TextBuffer() const { return fTextBuffer; }
    // The text the user has typed after the output's end.
    QString InputText() const;
    int InputStart() const;
    // Whoever reads the terminal now reads without echo (asked of the terminal itself).
    bool SecretInput() const;
    bool AtPrompt() const { return fAtPrompt; }
    // The shell's process id while it runs, else -1.
    qint64 ShellPid() const { return fShellPid; }

    // "cd " and path quoted for a POSIX shell.
    static QString ChangeFolderLine(const QString &path);
    // A word quoted for a POSIX shell when it needs it.
    static QString QuoteWord(const QString &word);

    std::function<void(TConsole *sender, const QString &text)> OnConsoleText;

Q_SIGNALS:
    // The shell has ended (not when it could not start: its message stays).
    void OnClose();
    // A command line the user sent has been dealt with: the shell is back at its prompt.
    void OnConsoleComplete();
    // The shell moved to another folder (Directory holds it).
    void OnDirectoryChange();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class TConsoleThread;
    void statusArrived(const TConsoleStatus &status);
    void threadEnded(bool started);
    void showError(const QString &text);
    void returnPressed();
    void writeOutput(const QString &text);
    void sendFolder(const QString &path);
    void sendWindowSize();
    bool caretInInput() const;
    void moveCaretToEnd();

    // Guarded by the console lock (consoleLock()).
    QString RC_SendBuf;
    QString fLastCommand;
    bool fInterruptRequested = false;
    QString fFolderRequest;
    quint64 fFolderRequestSerial = 0; // the newest request; the thread takes it when above its own
    int fColumns = 80;
    int fRows = 24;
    bool fSizeChanged = false;

    // Main thread only.
    QString fTextBuffer;
    QString fDirectory;
    QString LastResponseText;
    QString fEchoPending; // the echo of the line just sent that has not arrived yet
    QString fSecretText;  // typed while the terminal does not echo
    TConsoleThread *fThread = nullptr;
    quint64 fFolderSerial = 0; // counts SetDirectory calls
    qint64 fShellPid = -1;
    int fInputColumn = 0;  // where the output ends in the last block
    int fOutputColumn = 0; // where the next output goes (before fInputColumn after a CR)
    bool fSecretInput = false;
    bool fAtPrompt = false;
};

// The reader thread of one console: starts the shell in its terminal, waits with poll() for
// output, input, the shell's end and its own end, and tells the console what happened.
class TConsoleThread : public TMirelThread
{
public:
    TConsoleThread(TConsole *console,
                   const QString &command,
                   const QString &directory,
                   quint64 folderSerial);

    void Terminate() override;
    // Wakes the thread to write what waits in the console's send buffer.
    void Wake();
    // Hang the session up (the console's Close).
    void RequestHangup();

protected:
    ~TConsoleThread() override;
    void Execute() override;

private:
    friend class TConsole;
    bool start();
    void takeInput(QByteArray &pending);
    void readOutput();
    void checkStatus();
    void endSession();

    TConsole *Console; // main thread reads and writes it; null once detached
    const QString Command;
    const QString Directory;
    Platform::TPseudoTerminal fTerminal;
    int fWakeFd = -1;
    std::atomic<bool> fHangup{false};
    QPointer<TConsole> fGuard; // checked on the main thread by what is posted there
    // Thread only.
    std::unique_ptr<TConsoleOutputDecoder> fDecoder;
    quint64 fFolderTaken = 0;  // the newest request written to the shell
    quint64 fFolderDone = 0;   // the newest request followed by a prompt
    quint64 fOutputSerial = 0; // counts reads of output
    quint64 fWriteMark = 0;    // fOutputSerial when a line was last written
    bool fMasterOpen = true;
    qint64 fLastStatusMs = 0;
    bool fBusy = true;          // a line was written and no prompt seen since
    bool fUserLineSent = false; // one of those lines came from the user
    bool fFolderInFlight = false;
    bool fOutputEndsOpen = false; // the last output did not end with a line end
    bool fStatusDue = false;
    std::atomic<bool> fStarted{false};
};
