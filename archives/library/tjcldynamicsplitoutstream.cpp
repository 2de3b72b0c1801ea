/*
 * Presents a series of size-limited volumes as one continuous stream for writing. Write turns the
 * overall position into a volume index and an offset, gets that volume's stream from a callback
 * and cuts the data at volume borders. Seek moves just the overall position, and the next Write
 * brings the volume's own position into line. Volume limits are asked for once and then
 * remembered, so positions keep mapping to the same volumes.
 */
#include "archives/library/tjcldynamicsplitoutstream.h"

namespace Archives {

TJclDynamicSplitOutStream::TJclDynamicSplitOutStream(VolumeEvent onVolume,
                                                     VolumeMaxSizeEvent onVolumeMaxSize,
                                                     bool forcePosition)
    : fOnVolume(std::move(onVolume))
    , fOnVolumeMaxSize(std::move(onVolumeMaxSize))
    , fForcePosition(forcePosition)
{}

// Tells OnError about the failure, then rethrows so that the caller still sees it. The decltype
// return type lets the body return a value or nothing.
template<typename Body>
auto TJclDynamicSplitOutStream::reporting(Body &&body) -> decltype(body())
{
    try {
        return body();
    } catch (const std::exception &e) {
        if (OnError)
            OnError(QString::fromUtf8(e.what()));
        throw;
    }
}

std::int64_t TJclDynamicSplitOutStream::Read(void *, std::int64_t)
{
    throw EJclStreamError(QStringLiteral("The volumes are opened for writing only"));
}

int TJclDynamicSplitOutStream::volumeAt(std::int64_t position,
                                        std::int64_t &start,
                                        std::int64_t &limit)
{
    start = 0;
    for (int index = 0;; ++index) {
        // Limits are fetched in index order as positions reach them. Zero or less means unlimited,
        // which ends the search. With limits 100, 50 and 0, position 120 gives index 1 and start
        // 100, and position 150 gives index 2.
        if (index == fLimits.size())
            fLimits.append(std::max<std::int64_t>(0, fOnVolumeMaxSize(index)));
        limit = fLimits[index];
        if (limit == 0 || position < start + limit)
            return index;
        start += limit;
    }
}

TJclStream *TJclDynamicSplitOutStream::volume(int index)
{
    if (index != fCurrent || !fCurrentStream) {
        fCurrentStream = fOnVolume(index);
        // After a failed open no volume is current, so the next call asks the callback again.
        fCurrent = fCurrentStream ? index : -1;
        if (!fCurrentStream)
            throw EJclStreamError(
                QStringLiteral("The volume %1 could not be opened").arg(index + 1));
    }
    return fCurrentStream;
}

std::int64_t TJclDynamicSplitOutStream::Write(const void *data, std::int64_t count)
{
    std::int64_t done = 0;
    while (done < count) {
        std::int64_t start = 0;
        std::int64_t limit = 0;
        const int index = volumeAt(fPosition, start, limit);
        // Has to be worked out before volume() runs, because that call updates fCurrent.
        const bool switched = index != fCurrent;
        TJclStream *stream = reporting([&] { return volume(index); });
        if (fForcePosition || switched || stream->Position() != fPosition - start)
            stream->Seek(fPosition - start, 0);
        // With a limit of 100, writing 30 bytes at position 90 puts 10 here and leaves 20 for the
        // next volume.
        const std::int64_t room = limit == 0 ? count - done : start + limit - fPosition;
        const std::int64_t want = std::min(count - done, room);
        const std::int64_t n = reporting(
            [&] { return stream->Write(static_cast<const char *>(data) + done, want); });
        // Without this a volume that accepts nothing would keep the loop running forever; a short
        // write just goes round again.
        if (n <= 0)
            throw EJclStreamError(QStringLiteral("A volume took no data"));
        done += n;
        fPosition += n;
        fSize = std::max(fSize, fPosition);
    }
    return done;
}

std::int64_t TJclDynamicSplitOutStream::Seek(std::int64_t offset, int origin)
{
    std::int64_t base = 0;
    if (origin == 1)
        base = fPosition;
    else if (origin == 2)
        base = fSize;
    // May lie past the end; fSize grows only once data is written there.
    const std::int64_t position = base + offset;
    if (position < 0)
        throw EJclStreamError(QStringLiteral("Seek before the start of the volumes"));
    fPosition = position;
    return fPosition;
}

void TJclDynamicSplitOutStream::SetSize(std::int64_t size)
{
    // Cuts the volume holding the new end; volumes after it are left to their owner (7-Zip
    // only ever grows an output it is writing).
    std::int64_t start = 0;
    std::int64_t limit = 0;
    const int index = volumeAt(size, start, limit);
    reporting([&] { volume(index)->SetSize(size - start); });
    fSize = size;
}

} // namespace Archives
