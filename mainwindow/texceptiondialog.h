#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

#include <cstdint>
#include <exception>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TMirelThread;

// The report of an exception nobody handled: the message, the details (exception, the stack where
// it was thrown, the system, the loaded modules, the focused control's chain), Details, Send (mail
// through xdg-email with the report attached) and OK, a count-down that closes it after 31
// seconds unless the user turned to it, and Ctrl+C anywhere copying the report. Each report is
// appended to the exception log.
//
// At most one is open; exceptions while it is open or being built are not reported (only
// logged). Main thread only.
class TExceptionDialog : public QDialog
{
    Q_OBJECT

public:
    // Shows the dialog modally for error, thrown on thread (null: the main thread); nothing while
    // one is shown.
    static void ShowException(std::exception_ptr error, TMirelThread *thread = nullptr);
    // The dialog being shown, null otherwise.
    static TExceptionDialog *Current();

    // Where reports are appended; empty: nowhere.
    static void SetLogPath(const QString &path);
    static QString LogPath();
    // The address that Send mails to.
    static void SetMailRecipient(const QString &address);

    bool DetailsVisible() const { return fDetailsVisible; }
    void SetDetailsVisible(bool visible);
    // The message, a blank line and the details.
    QString ReportAsText() const;
    void CopyReportToClipboard();

    // The parts, for tests and screenshots.
    QPlainTextEdit *TextLabel() const { return fTextLabel; }
    QPlainTextEdit *DetailsMemo() const { return fDetailsMemo; }
    QLabel *CloseLabel() const { return fLbClose; }
    QPushButton *OkButton() const { return fOkBtn; }
    QPushButton *DetailsButton() const { return fDetailsBtn; }
    QPushButton *SendButton() const { return fButton1; }
    QTimer *CountdownTimer() const { return fTimer1; }
    // The details have been built (and logged).
    bool DetailsReady() const { return fDetailsReady; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TExceptionDialog(std::exception_ptr error, TMirelThread *thread);

    void BuildDetails();
    void AppendToLog();
    void CountdownTick();
    void StopCountdown();
    void Send();

    std::exception_ptr fError;
    QList<uintptr_t> fStack; // where the exception was thrown, innermost first
    QPointer<QWidget> fLastActiveControl;
    bool fDetailsVisible = true;
    bool fDetailsReady = false;
    int fNonDetailsHeight = 0;
    int fFullHeight = 0;
    int fTag = 31;

    QLabel *fImage1;
    QLabel *fLabel1;
    QPlainTextEdit *fTextLabel;
    QLabel *fLbClose;
    QPushButton *fOkBtn;
    QPushButton *fDetailsBtn;
    QPushButton *fButton1;
    QPlainTextEdit *fDetailsMemo;
    QTimer *fTimer1;
};

// The entry points: an exception that escaped an event handler (sender: its receiver), and one
// that ended one of the program's threads (delivered on the main thread while the thread waits).
// Both do nothing while one is being handled, and only log while the handlers are not registered.
void ExceptionHandler(QObject *sender, std::exception_ptr error);
void ExceptionThreadHandler(TMirelThread *thread, std::exception_ptr error);

// Module start and exit: the log path (settings folder + "Exception.log" in the program), the
// threads' handler and the fatal-signal handlers, which write to the same log.
void RegisterExceptionHandlers(const QString &logPath);
void UnregisterExceptionHandlers();
