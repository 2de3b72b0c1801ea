#pragma once

#include <QList>

#include <array>

class TCPU;

// The processor history of the status bar: rings of 31 samples, index 30 the newest, values as
// fractions 0..1 and -1 for "no sample" (drawn as nothing). With up to 8 processors there is one
// ring per processor, above 8 a single ring of their average.
class TCPUUsage
{
public:
    static constexpr int kSamples = 31;
    using TRing = std::array<double, kSamples>;

    // One tick of the status timer: the rings follow the sampler's count (a new ring starts
    // empty), each shifts by one and takes the newest value. Nothing before the first sample.
    void Record(const TCPU &cpu);

    const QList<TRing> &Rings() const { return fRings; }
    // How many of the newest samples each ring's graph shows: 16 with 8 rings (room for eight
    // graphs), otherwise all 31.
    int GraphSamples() const;

private:
    QList<TRing> fRings;
};
