#include "mainwindow/tcpu.h"

#include "foundation/tmirelthread.h"

#include <QHash>

#include <chrono>
#include <condition_variable>
#include <mutex>

// Reads the processor times, waits an interval (cut short by Terminate), reads again and hands the
// loads over.
class TCPUSamplerThread : public TMirelThread
{
public:
    TCPUSamplerThread(TCPU *owner, TCPU::TSource source, int intervalMs)
        : TMirelThread(QStringLiteral("CPU sampler"))
        , fOwner(owner)
        , fSource(std::move(source))
        , fIntervalMs(intervalMs)
    {}

    void Terminate() override
    {
        TMirelThread::Terminate();
        std::lock_guard lock(fStopLock);
        fStop = true;
        fStopEvent.notify_all();
    }

    // Main thread: the owner is going; no hand-over reaches it from now on.
    void Detach() { fOwner = nullptr; }

protected:
    void Execute() override
    {
        QList<Platform::TProcessorTime> first = fSource();
        if (first.isEmpty())
            return;
        // The processor indexes: the order of the first reading.
        QList<int> numbers;
        QHash<int, Platform::TProcessorTime> previous;
        for (const Platform::TProcessorTime &time : std::as_const(first)) {
            numbers.append(time.Number);
            previous.insert(time.Number, time);
        }
        QList<double> values(numbers.size(), -1.0);
        while (Wait()) {
            QHash<int, Platform::TProcessorTime> current;
            for (const Platform::TProcessorTime &time : fSource())
                current.insert(time.Number, time);
            for (qsizetype i = 0; i < numbers.size(); ++i) {
                const auto now = current.constFind(numbers[i]);
                const auto before = previous.constFind(numbers[i]);
                if (now == current.cend() || before == previous.cend()) {
                    values[i] = -1.0;
                } else {
                    values[i] = Platform::ProcessorLoad(*before, *now);
                }
                if (now != current.cend())
                    previous.insert(numbers[i], *now);
            }
            Synchronize([this, &values] {
                if (fOwner)
                    fOwner->HandOver(values);
            });
        }
    }

private:
    // False when asked to stop.
    bool Wait()
    {
        std::unique_lock lock(fStopLock);
        return !fStopEvent.wait_for(
            lock, std::chrono::milliseconds(fIntervalMs), [this] { return fStop; });
    }

    TCPU *fOwner; // main thread only (read inside synchronous calls)
    const TCPU::TSource fSource;
    const int fIntervalMs;
    std::mutex fStopLock;
    std::condition_variable fStopEvent;
    bool fStop = false; // guarded by fStopLock
};

TCPU::TCPU(QObject *parent)
    : TCPU(&Platform::ReadProcessorTimes, 1000, parent)
{}

TCPU::TCPU(TSource source, int intervalMs, QObject *parent)
    : QObject(parent)
    , fThread(new TCPUSamplerThread(this, std::move(source), intervalMs))
{
    fThread->Start();
}

TCPU::~TCPU()
{
    fThread->Detach();
    fThread->Terminate();
    // The wait serves the call queue, so a hand-over under way cannot block it; a reading stuck
    // in the kernel is abandoned after a second.
    fThread->WaitOrKill(1000, true);
    fThread->Release();
}

double TCPU::Value(int idx) const
{
    if (idx < 0 || idx >= Count())
        return -1.0;
    return fCPUValue[idx];
}

double TCPU::Average() const
{
    double sum = 0.0;
    int measured = 0;
    for (const double value : fCPUValue) {
        if (value >= 0.0) {
            sum += value;
            ++measured;
        }
    }
    return measured > 0 ? sum / measured : 0.0;
}

void TCPU::HandOver(const QList<double> &values)
{
    fCPUValue = values;
    Q_EMIT OnUpdate();
}
