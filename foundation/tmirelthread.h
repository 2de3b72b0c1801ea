#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

// Raised for a thread used against its contract.
class EMirelThreadError : public std::runtime_error
{
public:
    explicit EMirelThreadError(const QString &message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The base of the program's threads: a named std::thread running Execute once (the OS thread
// carries the name's first 15 bytes, as /proc and debuggers show it), with the end processing on
// the ending thread (DoTerminate: OnTerminate on the main thread, then the report of an exception
// that ended Execute).
//
// Lifetime: a thread is made not started and runs from Start. Its owner never deletes it; it calls
// Release, which frees an ended (or never started) thread at once and otherwise lets the thread
// free itself when it ends, delivering nothing more. SetFreeOnTerminate(true) before Start makes a
// thread that frees itself; nobody may touch such a thread once it may have ended (WaitOrKill
// included).
//
// Calls into the main thread go through the call queue (tmainthreadcallqueue.h), so a main thread
// that waits in WaitOrKill keeps serving the thread's Synchronize calls and OnTerminate.
class TMirelThread
{
public:
    // Receives an exception that ended a thread's Execute (or its end processing), on the main
    // thread while the thread waits; the thread is alive during the call. A handler that does not
    // want an exception (an ignored class) just returns.
    using TExceptionHandler = std::function<void(TMirelThread *thread, std::exception_ptr error)>;

    explicit TMirelThread(const QString &name = QString());

    TMirelThread(const TMirelThread &) = delete;
    TMirelThread &operator=(const TMirelThread &) = delete;

    // Runs Execute on a new thread (once; a second call fails). A thread terminated before it
    // starts skips Execute but still runs its end processing.
    virtual void Start();
    // Asks Execute to stop: sets the flag that Execute polls. Does not wait.
    virtual void Terminate();
    bool Terminated() const { return fTerminated.load(); }
    // The terminated flag itself, for engines that poll an abort flag of their own.
    const std::atomic<bool> *TerminatedFlag() const { return &fTerminated; }

    QString ThreadName() const { return fName; }
    bool Started() const;
    // The end processing has run.
    bool Finished() const;
    // Set before Start; see the class comment.
    bool FreeOnTerminate() const;
    void SetFreeOnTerminate(bool value);
    // What ended Execute, null when it returned; read it once the thread has finished.
    std::exception_ptr FatalException() const { return fFatalException; }

    // Waits until the thread has finished; true when it did. On the main thread the wait is bounded
    // by timeoutMs (negative: none) and serves the call queue meanwhile. When it times out and kill
    // is set, the thread is asked to terminate and given 100 ms more; if it still runs it is
    // abandoned, since Linux cannot end one thread of a process safely: it keeps running, its
    // Synchronize calls are refused and its OnTerminate is dropped, and its owner should Release
    // it, after which it frees itself when it ends. The result is false whenever the first wait
    // timed out. On any other thread the wait has no limit and timeoutMs and kill play no part.
    bool WaitOrKill(int timeoutMs, bool kill);

    // Frees the thread now when it has ended or never started; otherwise it delivers nothing more
    // and frees itself when it ends. The caller must not use it afterwards.
    void Release();

    // Raised on the main thread after Execute, unless the thread was abandoned or released.
    std::function<void(TMirelThread *sender)> OnTerminate;

    // The thread object running the caller, null on threads not made by this class. Lets a crash
    // report name the thread it runs on.
    static TMirelThread *CurrentThread();

    // Main thread. An empty handler restores the default, which logs the exception with qCritical.
    static void SetExceptionHandler(TExceptionHandler handler);
    // The message of an exception, for logs and reports.
    static QString ExceptionText(std::exception_ptr error);

protected:
    // Deleted by Release or, when it frees itself, by the ending thread.
    virtual ~TMirelThread();

    // The job, on the thread. Poll Terminated() in long loops.
    virtual void Execute() = 0;
    // The end processing, on the ending thread after Execute: OnTerminate on the main thread, then
    // the report of the exception that ended Execute.
    virtual void DoTerminate();

    // Runs call on the main thread and waits for it (at once on the main thread). False when the
    // call did not run: the thread was abandoned or released, or the program is shutting down.
    // Rethrows what the call threw.
    bool Synchronize(const std::function<void()> &call);

    // Hands an exception of this thread to the exception handler on the main thread, or logs it
    // here when the main thread no longer takes calls.
    void ReportException(std::exception_ptr error);

    // Released or abandoned: events to the owner are suppressed.
    bool Abandoned() const;

private:
    void ThreadProc();

    const QString fName;
    std::atomic<bool> fTerminated{false};
    std::exception_ptr fFatalException; // the thread's own until Finished

    mutable std::mutex fLock;
    std::condition_variable fEnded;
    std::thread fThread;           // guarded by fLock until the thread has started
    bool fStarted = false;         // guarded by fLock
    bool fFinished = false;        // guarded by fLock
    bool fFreeOnTerminate = false; // guarded by fLock
    bool fAbandoned = false;       // guarded by fLock
};
