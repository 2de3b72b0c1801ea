#include "platform/crashstacks.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <backtrace.h>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <ucontext.h>
#include <unistd.h>

// The runtime's demangler; <cxxabi.h> cannot be included here, since its declaration of
// __cxa_throw differs from the one the compiler makes for throw expressions, which the hook below
// must match.
namespace __cxxabiv1 {
extern "C" char *__cxa_demangle(const char *mangled, char *buffer, size_t *length, int *status);
}

namespace {

constexpr int kMaxFrames = 48;
constexpr int kKeptThrows = 32;

struct TThrowRecord
{
    const void *Object = nullptr;
    int Count = 0;
    void *Frames[kMaxFrames];
};

std::mutex gThrowLock;
TThrowRecord gThrows[kKeptThrows]; // guarded by gThrowLock; a ring
unsigned gNextThrow = 0;           // guarded by gThrowLock
// Read by the fatal-signal handler of the same thread (an uncaught exception ends in SIGABRT).
thread_local TThrowRecord tLastThrow;

using TCxaThrow = void (*)(void *, void *, void (*)(void *));

Platform::TStackAddresses toAddresses(const TThrowRecord &record)
{
    Platform::TStackAddresses stack;
    stack.reserve(record.Count);
    for (int i = 0; i < record.Count; ++i)
        stack.append(reinterpret_cast<uintptr_t>(record.Frames[i]));
    return stack;
}

void ignoreBacktraceError(void *, const char *, int) {}

// Where a captured stack begins: at the frame of start (the caller's return address, or the
// faulting instruction), which leaves out the capturing code and whatever the sanitizer puts
// around backtrace(); from the first frame when start is not found.
int framesFrom(void *const *frames, int count, const void *start)
{
    for (int i = 0; i < count; ++i) {
        if (frames[i] == start)
            return i;
    }
    return 0;
}

// Made once and never freed, as libbacktrace wants; it caches the debug information it reads.
backtrace_state *backtraceState()
{
    static backtrace_state *const state
        = backtrace_create_state(nullptr, 1, ignoreBacktraceError, nullptr);
    return state;
}

QString demangled(const char *name)
{
    if (!name)
        return QString();
    if (std::strncmp(name, "_Z", 2) == 0) {
        int status = -1;
        char *plain = __cxxabiv1::__cxa_demangle(name, nullptr, nullptr, &status);
        if (status == 0 && plain) {
            QString text = QString::fromUtf8(plain);
            std::free(plain);
            return text;
        }
        std::free(plain);
    }
    return QString::fromUtf8(name);
}

} // namespace

// Every throw passes here before the runtime's own __cxa_throw (found next in the lookup order:
// the sanitizer's interceptor or the C++ runtime). Frame 0 is this function.
extern "C" [[noreturn]] void __cxa_throw(void *thrown, void *type, void (*destructor)(void *))
{
    static const auto realThrow = reinterpret_cast<TCxaThrow>(::dlsym(RTLD_NEXT, "__cxa_throw"));
    void *frames[kMaxFrames + 2];
    const int captured = ::backtrace(frames, kMaxFrames + 2);
    const int first = framesFrom(frames, captured, __builtin_return_address(0));
    const int count = std::min(captured - first, kMaxFrames);
    tLastThrow.Object = thrown;
    tLastThrow.Count = count;
    std::memcpy(tLastThrow.Frames, frames + first, sizeof(void *) * size_t(count));
    {
        std::lock_guard lock(gThrowLock);
        gThrows[gNextThrow % kKeptThrows] = tLastThrow;
        ++gNextThrow;
    }
    if (!realThrow)
        std::abort();
    realThrow(thrown, type, destructor);
    __builtin_unreachable();
}

namespace Platform {

TStackAddresses ThrowStack(const void *thrown)
{
    if (!thrown)
        return {};
    std::lock_guard lock(gThrowLock);
    // Newest first: an address may have been used by an older exception already freed.
    const unsigned kept = std::min<unsigned>(gNextThrow, kKeptThrows);
    for (unsigned i = 1; i <= kept; ++i) {
        const TThrowRecord &record = gThrows[(gNextThrow - i) % kKeptThrows];
        if (record.Object == thrown)
            return toAddresses(record);
    }
    return {};
}

TStackAddresses LastThrowStack()
{
    return toAddresses(tLastThrow);
}

QList<TStackFrame> ResolveStack(const TStackAddresses &stack)
{
    struct TLookup
    {
        uintptr_t Address;
        QList<TStackFrame> *Frames;
    };
    QList<TStackFrame> frames;
    backtrace_state *state = backtraceState();
    for (const uintptr_t address : stack) {
        TLookup lookup{address, &frames};
        const qsizetype before = frames.size();
        if (state) {
            // A return address lies after its call: look up the call itself.
            backtrace_pcinfo(
                state,
                address - 1,
                [](void *data, uintptr_t, const char *file, int line, const char *function) {
                    auto *lookup = static_cast<TLookup *>(data);
                    if (!function && !file)
                        return 0;
                    lookup->Frames->append(
                        {lookup->Address, demangled(function), QString::fromUtf8(file), line});
                    return 0;
                },
                ignoreBacktraceError,
                &lookup);
        }
        if (frames.size() > before)
            continue;
        TStackFrame frame{address, QString(), QString(), 0};
        if (state) {
            backtrace_syminfo(
                state,
                address - 1,
                [](void *data, uintptr_t, const char *symbol, uintptr_t, uintptr_t) {
                    static_cast<TStackFrame *>(data)->Function = demangled(symbol);
                },
                ignoreBacktraceError,
                &frame);
        }
        frames.append(frame);
    }
    return frames;
}

QList<TLoadedModule> LoadedModules()
{
    QList<TLoadedModule> modules;
    ::dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            uintptr_t address = info->dlpi_addr;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type == PT_LOAD) {
                    address = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
                    break;
                }
            }
            QString path = QString::fromLocal8Bit(info->dlpi_name);
            if (path.isEmpty())
                path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
            static_cast<QList<TLoadedModule> *>(data)->append({address, path});
            return 0;
        },
        &modules);
    std::sort(modules.begin(), modules.end(), [](const TLoadedModule &a, const TLoadedModule &b) {
        return a.Address < b.Address;
    });
    return modules;
}

// The fatal-signal handler: only async-signal-safe calls (write, open, time, prctl, raise) and
// libbacktrace, which allocates with mmap; names stay mangled, since demangling allocates.
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kAltStackSize = 256 * 1024;

char gLogPath[4096];
char gHeader[2048];
std::atomic<bool> gFatalSignalHandled{false};
std::atomic<bool> gHandlersInstalled{false};
std::atomic<const std::atomic<bool> *> gWaitFor{nullptr};
std::atomic<int> gWaitMs{0};

void writeText(int fd, const char *text)
{
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= size_t(written);
    }
}

void writeNumber(int fd, uint64_t value, unsigned base, int minDigits = 1)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value > 0 && n < 24);
    while (n < minDigits && n < 24)
        digits[n++] = '0';
    char text[25];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    text[n] = '\0';
    writeText(fd, text);
}

void writeAddress(int fd, uintptr_t address)
{
    writeText(fd, "0x");
    writeNumber(fd, address, 16, 16);
}

// UTC, since the local time zone cannot be read safely here.
void writeTime(int fd)
{
    const int64_t now = ::time(nullptr);
    int64_t days = now / 86400;
    const int64_t seconds = now % 86400;
    // Civil date from days since 1970-01-01 (H. Hinnant's algorithm).
    days += 719468;
    const int64_t era = days / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra
        = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    writeNumber(fd, uint64_t(year), 10, 4);
    writeText(fd, "-");
    writeNumber(fd, uint64_t(month), 10, 2);
    writeText(fd, "-");
    writeNumber(fd, uint64_t(day), 10, 2);
    writeText(fd, " ");
    writeNumber(fd, uint64_t(seconds / 3600), 10, 2);
    writeText(fd, ":");
    writeNumber(fd, uint64_t(seconds / 60 % 60), 10, 2);
    writeText(fd, ":");
    writeNumber(fd, uint64_t(seconds % 60), 10, 2);
    writeText(fd, " UTC");
}

const char *signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    }
    return "signal";
}

const char *signalText(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "Invalid memory access";
    case SIGBUS:
        return "Bus error";
    case SIGILL:
        return "Illegal instruction";
    case SIGFPE:
        return "Arithmetic fault";
    case SIGABRT:
        return "The program was aborted";
    }
    return "Fatal signal";
}

struct TFrameWriter
{
    int Fd;
    uintptr_t Address;
    bool Written;
};

void writeFrames(int fd, void *const *frames, int count)
{
    backtrace_state *state = backtraceState();
    for (int i = 0; i < count; ++i) {
        const uintptr_t address = reinterpret_cast<uintptr_t>(frames[i]);
        TFrameWriter writer{fd, address, false};
        if (state) {
            backtrace_pcinfo(
                state,
                address - 1,
                [](void *data, uintptr_t, const char *file, int line, const char *function) {
                    auto *writer = static_cast<TFrameWriter *>(data);
                    if (!function && !file)
                        return 0;
                    writeText(writer->Fd, "[");
                    writeAddress(writer->Fd, writer->Address);
                    writeText(writer->Fd, "] ");
                    writeText(writer->Fd, function ? function : "?");
                    if (file) {
                        writeText(writer->Fd, " (");
                        writeText(writer->Fd, file);
                        writeText(writer->Fd, ":");
                        writeNumber(writer->Fd, uint64_t(line > 0 ? line : 0), 10);
                        writeText(writer->Fd, ")");
                    }
                    writeText(writer->Fd, "\n");
                    writer->Written = true;
                    return 0;
                },
                ignoreBacktraceError,
                &writer);
            if (!writer.Written) {
                backtrace_syminfo(
                    state,
                    address - 1,
                    [](void *data, uintptr_t, const char *symbol, uintptr_t, uintptr_t) {
                        auto *writer = static_cast<TFrameWriter *>(data);
                        if (!symbol)
                            return;
                        writeText(writer->Fd, "[");
                        writeAddress(writer->Fd, writer->Address);
                        writeText(writer->Fd, "] ");
                        writeText(writer->Fd, symbol);
                        writeText(writer->Fd, "\n");
                        writer->Written = true;
                    },
                    ignoreBacktraceError,
                    &writer);
            }
        }
        if (!writer.Written) {
            writeText(fd, "[");
            writeAddress(fd, address);
            writeText(fd, "]\n");
        }
    }
}

void writeSeparator(int fd)
{
    char line[102];
    std::memset(line, '-', 100);
    line[100] = '\n';
    line[101] = '\0';
    writeText(fd, line);
}

void fatalSignalArrived(int signal, siginfo_t *info, void *context)
{
    if (gFatalSignalHandled.exchange(true)) {
        // Another thread is writing its report and ends the program when done.
        for (;;)
            ::pause();
    }
    // The log lies in the user's private settings folder: never through a link put there.
    const int fd = ::open(gLogPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        // The addresses alone first: should resolving them fail, they are on record.
        void *frames[kMaxFrames + 4];
        const int captured = ::backtrace(frames, kMaxFrames + 4);
        const auto *machine = static_cast<const ucontext_t *>(context);
        const void *faultAt
            = machine ? reinterpret_cast<void *>(machine->uc_mcontext.gregs[REG_RIP]) : nullptr;
        const int first = framesFrom(frames, captured, faultAt);
        const int count = std::min(captured - first, kMaxFrames);
        char threadName[17] = {};
        ::prctl(PR_GET_NAME, threadName, 0, 0, 0);

        writeText(fd, "Exception message: ");
        writeText(fd, signalText(signal));
        writeText(fd, " (signal ");
        writeNumber(fd, uint64_t(signal), 10);
        writeText(fd, ").\nException class: ");
        writeText(fd, signalName(signal));
        writeText(fd, "\nThread: ");
        writeText(fd, threadName);
        writeText(fd, " (");
        writeNumber(fd, uint64_t(::gettid()), 10);
        writeText(fd, ")\nException address: ");
        writeAddress(fd, info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0);
        writeText(fd, "\n");
        writeText(fd, gHeader);
        writeSeparator(fd);
        writeText(fd, "Stack list, generated ");
        writeTime(fd);
        writeText(fd, "\nAddresses:");
        for (int i = 0; i < count; ++i) {
            writeText(fd, " ");
            writeAddress(fd, reinterpret_cast<uintptr_t>(frames[first + i]));
        }
        writeText(fd, "\n");
        writeFrames(fd, frames + first, count);
        if (signal == SIGABRT && tLastThrow.Count > 0) {
            // An exception nobody caught ends in abort: where it was thrown tells more.
            writeText(fd, "Last exception thrown on this thread:\n");
            writeFrames(fd, tLastThrow.Frames, tLastThrow.Count);
        }
        writeSeparator(fd);
        ::close(fd);
    }
    writeText(STDERR_FILENO, "Zelvo: fatal ");
    writeText(STDERR_FILENO, signalName(signal));
    writeText(STDERR_FILENO, ", its stack is in ");
    writeText(STDERR_FILENO, gLogPath);
    writeText(STDERR_FILENO, "\n");
    // The other threads run on meanwhile: a save on its way is let reach the disk.
    if (const std::atomic<bool> *saved = gWaitFor.load()) {
        const int limit = gWaitMs.load();
        for (int waited = 0; !saved->load() && waited < limit; waited += 10) {
            const timespec pause{0, 10 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
    }
    // Delivered with the default action once this handler returns (the signal is blocked here).
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void copyText(char *target, size_t size, const QByteArray &text)
{
    const size_t length = std::min(size - 1, size_t(text.size()));
    std::memcpy(target, text.constData(), length);
    target[length] = '\0';
}

} // namespace

void InstallFatalSignalHandlers(const QByteArray &logPath, const QByteArray &header)
{
    copyText(gLogPath, sizeof gLogPath, logPath);
    copyText(gHeader, sizeof gHeader, header);
    if (gHandlersInstalled.exchange(true))
        return;
    // Loads what the handler would otherwise load when it runs: the unwinder and the state.
    void *frame[1];
    ::backtrace(frame, 1);
    backtraceState();
    static void *altStack = nullptr;
    if (!altStack) {
        altStack = ::mmap(
            nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (altStack == MAP_FAILED) {
            altStack = nullptr;
        } else {
            stack_t stack = {};
            stack.ss_sp = altStack;
            stack.ss_size = kAltStackSize;
            ::sigaltstack(&stack, nullptr);
        }
    }
    struct sigaction action = {};
    action.sa_sigaction = fatalSignalArrived;
    sigemptyset(&action.sa_mask);
    // A second fault while the report is written ends the program at once.
    for (const int signal : kFatalSignals)
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (const int signal : kFatalSignals)
        ::sigaction(signal, &action, nullptr);
}

void SetFatalSignalWait(const std::atomic<bool> *saved, int maxMs)
{
    gWaitMs.store(maxMs);
    gWaitFor.store(saved);
}

void RemoveFatalSignalHandlers()
{
    if (!gHandlersInstalled.exchange(false))
        return;
    for (const int signal : kFatalSignals)
        ::signal(signal, SIG_DFL);
}

} // namespace Platform
