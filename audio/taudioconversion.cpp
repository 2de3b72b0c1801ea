/*
 * Pulls PCM out of an open decoder, passes it through a TWaveResample into a pending buffer and
 * cuts that buffer into chunks of the encoder's size. Without normalising this is one loop. With
 * it, a first pass measures the levels while filling a scratch file, and a second rescales what it
 * reads back. Both paths end by flushing the converter and then the last short chunk, and only
 * then is the encoder closed. Convert checks the streams and closes what is still open when a run
 * stops early.
 */
#include "audio/taudioconversion.h"

#include "audio/taudio.h"
#include "audio/twaveresample.h"
#include "foundation/settingsfolder.h"
#include "platform/rawfiles.h"

#include <QByteArray>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <vector>

namespace audioconversion {

// The PCM between the two passes of normalising: a file no other process can open, gone when
// its descriptor closes.
class TScratchPcm
{
public:
    // The file is created relative to the folder's descriptor, which is needed only inside this
    // constructor. Failing to open the folder and failing to create the file raise the same error,
    // with the system's text.
    TScratchPcm()
    {
        const QString folder = GetProgramTempFolder();
        int dirFd = -1;
        int error = Platform::OpenFolderPath(Platform::PathBytes(folder), dirFd);
        Platform::ScopedFd dir(dirFd);
        int fd = -1;
        if (error == 0)
            error = Platform::CreateScratchFile(dir.get(), fd);
        if (error != 0)
            throw EAudioError(QStringLiteral("Cannot create a temporary file in %1: %2")
                                  .arg(folder, Platform::ErrorText(error)));
        fFd.reset(fd);
    }

    // The size grows only after the whole block is written, so it never counts bytes of a failed
    // write.
    void append(const char *data, std::size_t size)
    {
        if (const int error = Platform::WriteAllBytes(fFd.get(), data, size))
            throw EAudioError(QStringLiteral("Cannot write the temporary file: %1")
                                  .arg(Platform::ErrorText(error)));
        fSize += int64_t(size);
    }

    // Reads up to size bytes from offset; the count read.
    std::size_t read(char *buffer, std::size_t size, int64_t offset) const
    {
        // pread may return less than asked for, so the loop goes on until the buffer is full; a
        // count below size therefore means the end of the file. It leaves the descriptor's own
        // position alone.
        std::size_t done = 0;
        while (done < size) {
            const ssize_t got
                = ::pread(fFd.get(), buffer + done, size - done, offset + int64_t(done));
            // A signal interrupted the call before anything was read: try the same range again.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw EAudioError(QStringLiteral("Cannot read the temporary file: %1")
                                      .arg(Platform::ErrorText(errno)));
            if (got == 0)
                break;
            done += std::size_t(got);
        }
        return done;
    }

    int64_t size() const { return fSize; }

private:
    Platform::ScopedFd fFd;
    int64_t fSize = 0;
};

} // namespace audioconversion

using audioconversion::TScratchPcm;

// One conversion's state: the encoder's pending chunk and the progress so far.
class TAudioConversion::Run
{
public:
    Run(TAudioConversion &owner)
        : fOwner(owner)
        , fInput(*owner.fInputAudio)
        , fOutput(*owner.fOutputAudio)
    {
        // A duration of 0 would make inputShare divide by zero. With 1 in its place, progress
        // reaches the end of its span as soon as the position reaches 1.
        fReference = fInput.Duration() == 0 ? 1.0 : double(fInput.Duration());
        fBuffer.resize(std::max<std::size_t>(TransferBufferSize, fInput.BufferSize()));
    }

    bool execute()
    {
        fOutput.SetDuration(uint32_t(fReference));
        TWaveResample converter(fInput.AudioFormat());
        converter.ConvertTo(fOutput.AudioFormat());
        const bool done = fOwner.fNormalize ? normalizing(converter) : streaming(converter);
        if (!done)
            return false;
        // After normalising, the input was already closed between the passes. The result of the
        // run hangs on the encoder's close alone.
        fInput.CloseReadStream();
        if (!fOutput.CloseWriteStream())
            return false;
        report(acEncoding, 100, true);
        return true;
    }

private:
    bool read(uint32_t &size)
    {
        // size goes in as the room in the buffer and comes back as the bytes read, so it is set
        // afresh for every call.
        size = uint32_t(fBuffer.size());
        return fInput.ReadFromStream(fBuffer.data(), size);
    }

    // Input position over its duration, scaled into [from, from + span].
    double inputShare(double from, double span) const
    {
        // Position 30 of 120 with from 0 and span 50 gives 12.5. The cap holds when the position
        // runs past the stated duration.
        return from + std::min(1.0, fInput.Position() / fReference) * span;
    }

    void report(TAudioConversionPass pass, double progress, bool final = false)
    {
        // 100 means the encoder has closed.
        if (!final)
            progress = std::min(progress, 99.9);
        fProgress = std::max(fProgress, progress);
        if (fOwner.FOnProgress)
            fOwner.FOnProgress(&fOwner, pass, fProgress);
    }

    // Hands the encoder every whole chunk of its size that is pending; with last, the rest too.
    bool drain(bool last)
    {
        // With a chunk of 4096 and 10000 bytes pending, two chunks go out and 1808 bytes stay for
        // the next call; with last they go out as a short third chunk.
        const qsizetype chunk = qsizetype(fOutput.BufferSize());
        qsizetype offset = 0;
        while (fPending.size() - offset >= chunk || (last && offset < fPending.size())) {
            const qsizetype size = std::min(chunk, fPending.size() - offset);
            if (!fOutput.WriteToStream(fPending.constData() + offset, uint32_t(size)))
                return false;
            offset += size;
        }
        // One removal after the loop, so that the remainder is moved once and not after each
        // chunk.
        fPending.remove(0, offset);
        return true;
    }

    bool streaming(TWaveResample &converter)
    {
        uint32_t size = 0;
        while (read(size)) {
            converter.Process(fBuffer.data(), size, fPending);
            if (!drain(false))
                return false;
            report(acDecoding, inputShare(0, 100));
        }
        // What the converter still holds comes out only here, so this must precede the last drain
        // or the end of the sound is lost.
        converter.Finish(fPending);
        return drain(true);
    }

    // The levels need all of the PCM before the first value can be rescaled: it waits in a
    // scratch file, in the narrower of the two widths' order (the wider side is normalised).
    bool normalizing(TWaveResample &converter)
    {
        // From 24 to 16 bit the input is rescaled before it is narrowed; from 16 to 24 bit, or at
        // equal widths, the converter runs first and its output is rescaled.
        const bool normalizeFirst
            = fOutput.AudioFormat().BitsPerSample() < fInput.AudioFormat().BitsPerSample();
        TWaveResample levels(normalizeFirst ? fInput.AudioFormat() : fOutput.AudioFormat());
        TScratchPcm scratch;
        QByteArray staged;
        uint32_t size = 0;
        // Measures and stores the same bytes, so that the levels describe exactly what the second
        // pass reads.
        auto keep = [&](const char *data, std::size_t length) {
            levels.MeasureLevels(data, length);
            scratch.append(data, length);
        };
        while (read(size)) {
            if (normalizeFirst) {
                keep(fBuffer.data(), size);
            } else {
                staged.clear();
                converter.Process(fBuffer.data(), size, staged);
                keep(staged.constData(), std::size_t(staged.size()));
            }
            report(acNormalizing, inputShare(0, 50));
        }
        // The converter's tail must be measured and stored before the first Normalize, which
        // relies on the levels of the whole sound.
        if (!normalizeFirst) {
            staged.clear();
            converter.Finish(staged);
            keep(staged.constData(), std::size_t(staged.size()));
        }
        fInput.CloseReadStream();

        // Blocks hold whole frames, so no value is split between two Normalize calls. A frame of 4
        // bytes gives 176400, one of 32 bytes gives 5512 * 32 = 176384. The lower bound of 1
        // avoids dividing by zero.
        const std::size_t frame = std::max<std::size_t>(1, levels.Format().BytesPerSample());
        const std::size_t chunk = (TransferBufferSize - 1) / frame * frame;
        std::vector<char> block(chunk);
        const int64_t total = std::max<int64_t>(1, scratch.size());
        int64_t offset = 0;
        for (;;) {
            const std::size_t got = scratch.read(block.data(), chunk, offset);
            if (got == 0)
                break;
            offset += int64_t(got);
            levels.Normalize(block.data(), got);
            if (normalizeFirst)
                converter.Process(block.data(), got, fPending);
            else
                fPending.append(block.data(), qsizetype(got));
            if (!drain(false))
                return false;
            report(acEncoding, 50 + 50.0 * double(offset) / double(total));
        }
        // In this order the converter ran in the second pass, so its tail is still due.
        if (normalizeFirst)
            converter.Finish(fPending);
        return drain(true);
    }

    TAudioConversion &fOwner;
    TAudio &fInput;
    TAudio &fOutput;
    double fReference = 1;
    double fProgress = 0;
    std::vector<char> fBuffer;
    QByteArray fPending; // converted PCM not yet a whole encoder chunk
};

bool TAudioConversion::Convert()
{
    if (!fInputAudio || !fInputAudio->ReadStreamIsOpen())
        throw EAudioError(QStringLiteral("Input audio read stream is not open"));
    if (!fOutputAudio || !fOutputAudio->WriteStreamIsOpen())
        throw EAudioError(QStringLiteral("Output audio write stream is not open"));
    // Set up after the checks, so both pointers are valid here. It also runs when an exception
    // leaves the run; the open tests skip streams that execute has closed.
    const auto closeStreams = qScopeGuard([this] {
        if (fInputAudio->ReadStreamIsOpen())
            fInputAudio->CloseReadStream();
        if (fOutputAudio->WriteStreamIsOpen())
            fOutputAudio->CloseWriteStream();
    });
    Run run(*this);
    return run.execute();
}
