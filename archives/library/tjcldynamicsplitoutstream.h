#pragma once

#include "archives/library/tjclstream.h"

#include <QList>

#include <functional>

namespace Archives {

// One stream written into numbered volumes. Volume n is asked for when the position first
// reaches it; its size limit (0: none, it is then the last) is asked once. A write that would
// cross a limit is cut there and goes on in the next volume; seeking back (7z rewrites its start
// header) finds the volume again. With forced positioning every write seeks its volume first,
// so a volume stream that someone else moved is still written at the right place.
class TJclDynamicSplitOutStream : public TJclStream
{
public:
    using VolumeEvent = std::function<TJclStream *(int index)>;
    using VolumeMaxSizeEvent = std::function<std::int64_t(int index)>;

    TJclDynamicSplitOutStream(VolumeEvent onVolume,
                              VolumeMaxSizeEvent onVolumeMaxSize,
                              bool forcePosition);
    std::int64_t Read(void *data, std::int64_t count) override;
    std::int64_t Write(const void *data, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, int origin) override;
    std::int64_t Size() override { return fSize; }
    void SetSize(std::int64_t size) override;

    // Told the text of a failed volume write before the error passes on (a full disk would
    // otherwise reach the caller only as 7-Zip's "Unspecified error").
    std::function<void(const QString &)> OnError;

private:
    template<typename Body>
    auto reporting(Body &&body) -> decltype(body());
    // The volume holding position (limits learnt up to it); its offset in the whole in start.
    int volumeAt(std::int64_t position, std::int64_t &start, std::int64_t &limit);
    TJclStream *volume(int index);
    VolumeEvent fOnVolume;
    VolumeMaxSizeEvent fOnVolumeMaxSize;
    bool fForcePosition;
    QList<std::int64_t> fLimits; // per volume learnt so far; 0 = no limit
    int fCurrent = -1;
    TJclStream *fCurrentStream = nullptr;
    std::int64_t fPosition = 0;
    std::int64_t fSize = 0;
};

} // namespace Archives
