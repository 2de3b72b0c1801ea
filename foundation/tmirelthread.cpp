/*
 * Runs a job on its own std::thread and brings its ending back to the main thread. ThreadProc runs
 * Execute and then DoTerminate, and sets fFinished after both, so the end processing works on a
 * live object. WaitOrKill and Release meet that ending from other threads; fLock orders them, and
 * after a Release the later of the two sides deletes the object. Calls to the main thread pass
 * through MainThreadCalls(), which may refuse them, so Synchronize and ReportException both deal
 * with a false result.
 */
#include "foundation/tmirelthread.h"

#include "foundation/tmainthreadcallqueue.h"

#include <QtGlobal>

#include <pthread.h>

namespace {
thread_local TMirelThread *tlsCurrentMirelThread = nullptr;

std::mutex &mirelThreadHandlerLock()
{
    static std::mutex lock;
    return lock;
}

TMirelThread::TExceptionHandler &mirelThreadHandler()
{
    static TMirelThread::TExceptionHandler handler;
    return handler;
}

// Names the calling OS thread, so that debuggers, top -H and crash reports show it. Linux keeps
// 15 bytes; a cut never splits a UTF-8 sequence.
void setOsThreadName(const QString &name)
{
    if (name.isEmpty())
        return;
    QByteArray bytes = name.toUtf8();
    if (bytes.size() > 15) {
        // With a two-byte character at bytes 14 and 15, bytes[15] is a continuation byte, so end
        // drops to 14, where the lead byte stops the loop, and 14 bytes are kept.
        qsizetype end = 15;
        while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
            --end;
        bytes.truncate(end);
    }
    pthread_setname_np(pthread_self(), bytes.constData());
}

void logMirelThreadException(TMirelThread *thread, std::exception_ptr error)
{
    qCritical("Thread \"%s\" ended with an exception: %s",
              qUtf8Printable(thread->ThreadName()),
              qUtf8Printable(TMirelThread::ExceptionText(error)));
}
} // namespace

EMirelThreadError::EMirelThreadError(const QString &message)
    : std::runtime_error(message.toStdString())
{}

TMirelThread::TMirelThread(const QString &name)
    : fName(name)
{}

TMirelThread::~TMirelThread()
{
    std::unique_lock lock(fLock);
    // False for a thread that never started and for one that detached itself, so a deletion from
    // ThreadProc does not try to join its own thread.
    if (fThread.joinable()) {
        // A running thread would go on using what is being destroyed.
        if (!fFinished)
            qFatal("Thread \"%s\" destroyed while it runs; end it with Release",
                   qUtf8Printable(fName));
        std::thread ended = std::move(fThread);
        lock.unlock();
        // It has finished its end processing and is only returning.
        ended.join();
    }
}

void TMirelThread::Start()
{
    std::lock_guard lock(fLock);
    if (fStarted)
        throw EMirelThreadError(QStringLiteral("Thread already started"));
    // Made under fLock: the new thread takes fLock before it touches fThread.
    fThread = std::thread(&TMirelThread::ThreadProc, this);
    // Set last: if std::thread throws, the object still counts as not started and Release can
    // delete it.
    fStarted = true;
}

void TMirelThread::Terminate()
{
    fTerminated.store(true);
}

bool TMirelThread::Started() const
{
    std::lock_guard lock(fLock);
    return fStarted;
}

bool TMirelThread::Finished() const
{
    std::lock_guard lock(fLock);
    return fFinished;
}

bool TMirelThread::FreeOnTerminate() const
{
    std::lock_guard lock(fLock);
    return fFreeOnTerminate;
}

void TMirelThread::SetFreeOnTerminate(bool value)
{
    std::lock_guard lock(fLock);
    fFreeOnTerminate = value;
}

bool TMirelThread::Abandoned() const
{
    std::lock_guard lock(fLock);
    return fAbandoned;
}

void TMirelThread::ThreadProc()
{
    tlsCurrentMirelThread = this;
    setOsThreadName(fName);
    try {
        if (!Terminated())
            Execute();
    } catch (...) {
        fFatalException = std::current_exception();
    }
    try {
        DoTerminate();
    } catch (...) {
        ReportException(std::current_exception());
    }
    tlsCurrentMirelThread = nullptr;

    bool freeSelf;
    {
        std::lock_guard lock(fLock);
        fFinished = true;
        // Read in the same locked step that sets fFinished: a Release before it has set the flag
        // and leaves the deletion to this thread, a Release after it sees fFinished and deletes
        // the object itself.
        freeSelf = fFreeOnTerminate;
        if (freeSelf)
            fThread.detach();
        // Notified under the lock: once it is released an owner may free this object, and its
        // destructor then joins, so nothing below may touch a member.
        fEnded.notify_all();
    }
    // A main thread in WaitOrKill sleeps on the queue's condition, not on fEnded. The queue is
    // global, so this touches no member.
    MainThreadCalls().Wake();
    if (freeSelf)
        delete this;
}

void TMirelThread::DoTerminate()
{
    std::exception_ptr terminateError;
    try {
        Synchronize([this] {
            if (OnTerminate)
                OnTerminate(this);
        });
    } catch (...) {
        terminateError = std::current_exception();
    }
    // Kept back until now so that OnTerminate runs before the report, and an error of its own is
    // reported second.
    if (fFatalException)
        ReportException(fFatalException);
    if (terminateError)
        ReportException(terminateError);
}

bool TMirelThread::Synchronize(const std::function<void()> &call)
{
    bool ran = false;
    // The check runs on the main thread, where abandoning happens, so no call slips past it.
    const bool queued = MainThreadCalls().Run([this, &call, &ran] {
        if (Abandoned())
            return;
        ran = true;
        call();
    });
    // True from Run means the lambda ran, which for an abandoned thread still skipped the call.
    return queued && ran;
}

void TMirelThread::ReportException(std::exception_ptr error)
{
    bool reported = false;
    try {
        // Goes to the queue directly instead of through Synchronize, so an abandoned thread's
        // exception is still reported.
        reported = MainThreadCalls().Run([this, error] {
            TExceptionHandler handler;
            {
                // Copied so that the lock is free while the handler runs; one that calls
                // SetExceptionHandler would otherwise deadlock.
                std::lock_guard lock(mirelThreadHandlerLock());
                handler = mirelThreadHandler();
            }
            if (handler)
                handler(this, error);
            else
                logMirelThreadException(this, error);
        });
    } catch (...) {
        qCritical("The exception handler failed for thread \"%s\": %s",
                  qUtf8Printable(fName),
                  qUtf8Printable(ExceptionText(std::current_exception())));
        logMirelThreadException(this, error);
        return;
    }
    if (!reported)
        logMirelThreadException(this, error);
}

bool TMirelThread::WaitOrKill(int timeoutMs, bool kill)
{
    if (!TMainThreadCallQueue::IsMainThread()) {
        std::unique_lock lock(fLock);
        fEnded.wait(lock, [this] { return fFinished; });
        return true;
    }
    const auto finished = [this] {
        return Finished();
    };
    if (MainThreadCalls().WaitFor(finished, timeoutMs))
        return true;
    if (kill) {
        Terminate();
        MainThreadCalls().WaitFor(finished, 100);
        // Looked at again under the lock, since the thread may have ended after the second wait
        // gave up.
        std::lock_guard lock(fLock);
        if (!fFinished)
            fAbandoned = true;
    }
    return false;
}

void TMirelThread::Release()
{
    {
        std::lock_guard lock(fLock);
        if (fStarted && !fFinished) {
            // Once the lock is released the ending thread may delete this object, so Release must
            // return without touching it.
            fAbandoned = true;
            fFreeOnTerminate = true;
            return;
        }
    }
    delete this;
}

TMirelThread *TMirelThread::CurrentThread()
{
    return tlsCurrentMirelThread;
}

void TMirelThread::SetExceptionHandler(TExceptionHandler handler)
{
    std::lock_guard lock(mirelThreadHandlerLock());
    mirelThreadHandler() = std::move(handler);
}

QString TMirelThread::ExceptionText(std::exception_ptr error)
{
    // Rethrowing a null exception_ptr is undefined.
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}
