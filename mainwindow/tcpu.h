#pragma once

#include "platform/processortimes.h"

#include <QList>
#include <QObject>

#include <functional>

class TCPUSamplerThread;

// The load of every logical processor, sampled once a second on a thread of its own from the
// kernel's processor times, for the main window's processor history. The values reach the main
// thread in one synchronous call per sample; Value, Count and Average are read on the main thread.
//
// Count stays 0 until the first sample, which comes one interval after creation (a load needs two
// readings, so no round of zeros is ever reported), and for good when the times cannot be read.
// The processors are those listed by the first reading; one that goes offline later reads -1
// until it is back.
//
// Main thread only. Destroying the sampler stops its thread at once, also during its wait.
class TCPU : public QObject
{
    Q_OBJECT

public:
    // Reads the cumulative times of the processors; called on the sampler thread.
    using TSource = std::function<QList<Platform::TProcessorTime>()>;

    explicit TCPU(QObject *parent = nullptr);
    // A sampler over other readings than /proc/stat, every intervalMs.
    TCPU(TSource source, int intervalMs, QObject *parent = nullptr);
    ~TCPU() override;

    // Load of processor idx in percent; -1 when idx is out of range or the processor could not be
    // measured.
    double Value(int idx) const;
    int Count() const { return int(fCPUValue.size()); }
    // The mean of the measured values (those not -1); 0 when there is none.
    double Average() const;

Q_SIGNALS:
    // After every sample.
    void OnUpdate();

private:
    friend class TCPUSamplerThread;
    // Main thread, inside the sampler's synchronous call.
    void HandOver(const QList<double> &values);

    TCPUSamplerThread *fThread = nullptr; // released in the destructor
    QList<double> fCPUValue;              // main thread only
};
