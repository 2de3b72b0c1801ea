#include "audio/taudioplayer.h"

#include "audio/taudio.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

Q_LOGGING_CATEGORY(lcPlayer, "zelvo.audio.player")

// A codec that keeps answering "more" with nothing is taken as ended after this many empty reads.
constexpr int kMaxEmptyReads = 64;

int32_t scaled(int32_t sample, uint16_t volume)
{
    return int32_t(int64_t(sample) * volume / 65535);
}

// A device that takes buffers as fast as they come completes them inside Write: its next
// completions are taken in the same call, this many turns of the ring at most (the owner's
// thread waits for the lock meanwhile), rather than a trip through the event loop for each turn.
constexpr int kTurnsPerCall = 8;

} // namespace

// Buffers the device finished that the player has not taken yet.
struct TAudioPlayer::TCompletions
{
    std::atomic<uint32_t> count{0};
    std::atomic<bool> posted{false};
};

// On the refill thread.
void TAudioPlayer::takeCompletions(uint64_t generation, const std::shared_ptr<TCompletions> &done)
{
    std::lock_guard guard(fLock);
    for (int turn = 0; turn < kTurnsPerCall; ++turn) {
        // Any report of a device closed since is dropped.
        if (generation != fGeneration)
            break;
        const uint32_t count = done->count.exchange(0);
        if (count == 0)
            break;
        buffersDone(count);
    }
    // Completions counted while posted was held are taken by a call of their own.
    done->posted.store(false);
    if (generation == fGeneration && done->count.load() > 0 && !done->posted.exchange(true))
        QMetaObject::invokeMethod(
            fRefillContext,
            [this, generation, done] { takeCompletions(generation, done); },
            Qt::QueuedConnection);
}

TAudioPlayer::TAudioPlayer(QObject *owner)
    : QObject(owner)
    , fRefillThread(new QThread(this))
    , fRefillContext(new QObject)
{
    fRefillThread->setObjectName(QStringLiteral("zelvo-audio-refill"));
    fRefillContext->moveToThread(fRefillThread);
    fRefillThread->start();
}

TAudioPlayer::~TAudioPlayer()
{
    {
        std::lock_guard guard(fLock);
        if (fDevice) {
            fDevice->Close();
            fDevice.reset();
        }
        ++fGeneration;
    }
    fRefillThread->quit();
    fRefillThread->wait();
    // The refill thread touched this player only under the lock; taking it once more after the
    // join states the join's order to ThreadSanitizer, which cannot see Qt's.
    {
        std::lock_guard guard(fLock);
    }
    delete fRefillContext;
}

uint32_t TAudioPlayer::BlockAlign() const
{
    // Whole bytes per sample: a 24-bit frame is three bytes a channel.
    return uint32_t(fChannels) * ((fAudioResolution + 7u) / 8u);
}

void TAudioPlayer::SetInputAudio(TAudio *value)
{
    std::lock_guard guard(fLock);
    if (value == fInputAudio)
        return;
    if (fInitialized) {
        if (fDevice)
            closeDevice();
        else
            releaseDecodeBuffer();
    }
    fInputAudio = value;
    ++fInputGeneration;
    fPositionPosted = false;
    fPositionPending = false;
}

bool TAudioPlayer::initialise()
{
    if (!fInputAudio)
        return false;
    if (!fInputAudio->ReadStreamIsOpen() && !fInputAudio->OpenReadStream())
        return false;
    try {
        fEndOfFile = false;
        fBuffer = QByteArray(qsizetype(std::max<uint32_t>(fInputAudio->BufferSize(), 1)),
                             Qt::Uninitialized);
        fBufferPos = 0;
        fBufferSubSize = 0;
        const TAudioFormat &format = fInputAudio->AudioFormat();
        fAudioResolution = format.BitsPerSample();
        fNoSamples = kFramesPerBuffer;
        fChannels = format.Channels();
        fSampleRate = format.SampleRate();
        fWaveBufSize = fNoSamples * BlockAlign();
        fPlayerMode = plmStopped;
        fCurrentPosition = 0;
        if (fOnPosChange)
            fOnPosChange(this, 0);
    } catch (const std::exception &error) {
        qCWarning(lcPlayer) << "cannot set up playing:" << error.what();
        return false;
    }
    fInitialized = true;
    return true;
}

void TAudioPlayer::Play()
{
    std::lock_guard guard(fLock);
    if (!fInitialized && !initialise())
        return;
    if (fPlayerMode == plmPlaying)
        return;
    if (fDevice && !fContinueProcessing) {
        resume();
        fPlayerMode = plmPlaying;
        return;
    }
    if (!start())
        return;
    fPlayerMode = plmPlaying;
}

bool TAudioPlayer::start()
{
    fCurrentPosition = 0;
    if (!fDevice) {
        std::unique_ptr<TWaveOutDevice> device = CreateWaveOutDevice();
        TWaveOutFormat format;
        format.bitsPerSample = fAudioResolution;
        format.channels = fChannels;
        format.sampleRate = fSampleRate;
        format.framesPerPeriod = fNoSamples;
        const uint64_t generation = ++fGeneration;
        // Completions are counted on the device's thread and taken in one call: one post per
        // burst, not one per buffer.
        auto done = std::make_shared<TCompletions>();
        const bool opened = device->Open(format, [this, generation, done](TWaveOutEvent event) {
            if (event == TWaveOutEvent::BufferDone) {
                done->count.fetch_add(1);
                if (done->posted.exchange(true))
                    return;
                QMetaObject::invokeMethod(
                    fRefillContext,
                    [this, generation, done] { takeCompletions(generation, done); },
                    Qt::QueuedConnection);
                return;
            }
            QMetaObject::invokeMethod(
                this,
                [this, generation, event] {
                    std::lock_guard guard(fLock);
                    if (generation == fGeneration)
                        deviceEvent(event);
                },
                Qt::QueuedConnection);
        });
        if (!opened) {
            fDeviceError = device->ErrorText();
            qCInfo(lcPlayer) << "no sound device:" << fDeviceError;
            return false;
        }
        fDeviceError.clear();
        fDevice = std::move(device);
        fQueuedBuffers = 0;
        fDrainRequested = false;
    }
    // A seek asked for before playing (the viewer's keys while stopped) is kept for the first fill.
    fForwardIndex = 0;
    fContinueProcessing = true;

    QByteArray primed[kBufferCount];
    int filled = 0;
    while (filled < kBufferCount && fContinueProcessing && fillBuffer(primed[filled]))
        ++filled;
    if (filled == 0) {
        // Nothing to play: the device goes again without a playback having begun.
        fContinueProcessing = false;
        fDevice->Close();
        fDevice.reset();
        ++fGeneration;
        return false;
    }
    fQueuedBuffers = 0;
    queueBuffers(primed, filled);
    fForwardIndex = filled % kBufferCount;
    drainWhenEmpty();
    return true;
}

void TAudioPlayer::resume()
{
    fContinueProcessing = true;
    refillFree();
    drainWhenEmpty();
}

void TAudioPlayer::refillFree()
{
    // Buffers that completed while refilling was off are filled again, so a resumed playback
    // keeps the whole ring queued.
    if (!fDevice)
        return;
    QByteArray buffers[kBufferCount];
    int filled = 0;
    while (fContinueProcessing && fQueuedBuffers + uint32_t(filled) < uint32_t(kBufferCount)
           && fillBuffer(buffers[filled]))
        ++filled;
    queueBuffers(buffers, filled);
}

void TAudioPlayer::Stop()
{
    std::lock_guard guard(fLock);
    if (fPlayerMode != plmPlaying)
        return;
    fContinueProcessing = false;
    fPlayerMode = plmStopped;
    drainWhenEmpty();
}

void TAudioPlayer::Clear(bool freeInputAudio)
{
    std::lock_guard guard(fLock);
    fContinueProcessing = false;
    if (fDevice) {
        if (fQueuedBuffers > 0 || fDrainRequested)
            fDevice->Reset();
        // The device is waited for here, not through the event loop: the caller may be tearing
        // down the window that would otherwise be re-entered.
        if (!fDevice->WaitIdle(1000))
            qCWarning(lcPlayer) << "the sound device did not stop in time";
        closeDevice();
    } else {
        releaseDecodeBuffer();
    }
    fPlayerMode = plmStopped;
    fNewWaveTime = kNoSeek;
    if (fInputAudio) {
        if (fInputAudio->ReadStreamIsOpen())
            fInputAudio->CloseReadStream();
        if (freeInputAudio) {
            delete fInputAudio;
            fInputAudio = nullptr;
        }
    }
    ++fInputGeneration;
    fPositionPosted = false;
    fPositionPending = false;
}

bool TAudioPlayer::fillBuffer(QByteArray &buffer)
{
    if (fNewWaveTime != kNoSeek && fInputAudio) {
        const uint32_t target = fNewWaveTime;
        fNewWaveTime = kNoSeek;
        try {
            fInputAudio->SetReadStreamPosition(target);
            fEndOfFile = false;
        } catch (const std::exception &error) {
            qCWarning(lcPlayer) << "seek failed:" << error.what();
        }
        fBufferSubSize = 0;
        fBufferPos = 0;
        fCurrentPosition = 0;
    }
    // The ring's own buffer, taken again once the device let go of it (no copy then).
    QByteArray &ring = fWaveBuffers[fForwardIndex];
    ring.resize(qsizetype(fWaveBufSize));
    uint32_t copied = 0;
    int emptyReads = 0;
    while (copied < fWaveBufSize) {
        if (fBufferSubSize == 0) {
            if (fEndOfFile || !fInputAudio)
                break;
            uint32_t size = uint32_t(fBuffer.size());
            bool more = false;
            try {
                more = fInputAudio->ReadFromStream(fBuffer.data(), size);
            } catch (const std::exception &error) {
                qCWarning(lcPlayer) << "decoding failed:" << error.what();
                size = 0;
            }
            if (!more)
                fEndOfFile = true;
            size = std::min<uint32_t>(size, uint32_t(fBuffer.size()));
            fBufferPos = 0;
            fBufferSubSize = size;
            postPosition(fInputAudio->Position());
            if (size == 0 && more && ++emptyReads >= kMaxEmptyReads)
                fEndOfFile = true;
            continue;
        }
        const uint32_t count = std::min(fBufferSubSize, fWaveBufSize - copied);
        std::memcpy(ring.data() + copied, fBuffer.constData() + fBufferPos, count);
        copied += count;
        fBufferPos += count;
        fBufferSubSize -= count;
    }
    if (copied == 0) {
        fContinueProcessing = false;
        buffer.clear();
        return false;
    }
    ring.truncate(qsizetype(copied));
    applyVolume(ring);
    buffer = ring;
    fForwardIndex = (fForwardIndex + 1) % kBufferCount;
    return true;
}

void TAudioPlayer::applyVolume(QByteArray &buffer) const
{
    if (fLeftVolume == 65535 && fRightVolume == 65535)
        return;
    const uint32_t bytes = (fAudioResolution + 7u) / 8u;
    const uint32_t frame = BlockAlign();
    if (bytes == 0 || frame == 0)
        return;
    auto *data = reinterpret_cast<uint8_t *>(buffer.data());
    const size_t samples = size_t(buffer.size()) / bytes;
    for (size_t i = 0; i < samples; ++i) {
        // Channel 0 (and every even one) takes the left volume, the odd ones the right.
        const uint16_t volume = ((i % fChannels) % 2 == 0) ? fLeftVolume : fRightVolume;
        uint8_t *p = data + i * bytes;
        switch (bytes) {
        case 1:
            p[0] = uint8_t(scaled(int32_t(p[0]) - 128, volume) + 128);
            break;
        case 2: {
            const int32_t value = scaled(int16_t(uint16_t(p[0] | (p[1] << 8))), volume);
            p[0] = uint8_t(value);
            p[1] = uint8_t(value >> 8);
            break;
        }
        case 3: {
            int32_t raw = int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16));
            if (raw & 0x800000)
                raw -= 0x1000000;
            const int32_t value = scaled(raw, volume);
            p[0] = uint8_t(value);
            p[1] = uint8_t(value >> 8);
            p[2] = uint8_t(value >> 16);
            break;
        }
        case 4: {
            int32_t raw;
            std::memcpy(&raw, p, 4);
            raw = scaled(raw, volume);
            std::memcpy(p, &raw, 4);
            break;
        }
        default:
            return;
        }
    }
}

void TAudioPlayer::queueBuffers(const QByteArray *buffers, int count)
{
    if (count <= 0)
        return;
    fQueuedBuffers += uint32_t(count);
    fDevice->WriteBuffers(buffers, count);
}

void TAudioPlayer::drainWhenEmpty()
{
    if (fDevice && !fContinueProcessing && fQueuedBuffers == 0 && !fDrainRequested) {
        fDrainRequested = true;
        fDevice->Drain();
    }
}

void TAudioPlayer::deviceEvent(TWaveOutEvent event)
{
    if (!fDevice)
        return;
    switch (event) {
    case TWaveOutEvent::BufferDone:
        buffersDone(1);
        break;
    case TWaveOutEvent::Drained:
        fDrainRequested = false;
        if (fContinueProcessing) {
            // Play came while the device drained: go on with the same device.
            refillFree();
            if (fQueuedBuffers > 0)
                return;
        }
        closeDevice();
        break;
    case TWaveOutEvent::Failed:
        fDeviceError = fDevice->ErrorText();
        qCWarning(lcPlayer) << "the sound device failed:" << fDeviceError;
        closeDevice();
        break;
    }
}

void TAudioPlayer::buffersDone(uint32_t count)
{
    if (!fDevice)
        return;
    fQueuedBuffers -= std::min(count, fQueuedBuffers);
    // Each completed buffer is filled again; they go to the device together.
    QByteArray buffers[kBufferCount];
    int filled = 0;
    while (fContinueProcessing && filled < int(std::min<uint32_t>(count, kBufferCount))
           && fillBuffer(buffers[filled]))
        ++filled;
    queueBuffers(buffers, filled);
    drainWhenEmpty();
}

void TAudioPlayer::postPosition(uint32_t milliseconds)
{
    // One report waits at a time and carries the latest position. Reports outlive the device
    // (the last ones may come after it closed at the end), not the input.
    fReportedPosition = milliseconds;
    fPositionPending = true;
    if (fPositionPosted)
        return;
    fPositionPosted = true;
    const uint64_t generation = fInputGeneration;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            {
                std::lock_guard guard(fLock);
                if (generation != fInputGeneration)
                    return;
                fPositionPosted = false;
            }
            deliverPosition();
        },
        Qt::QueuedConnection);
}

void TAudioPlayer::deliverPosition()
{
    uint32_t position = 0;
    {
        // Not held through the event: the refill goes on while the window shows the position.
        std::lock_guard guard(fLock);
        if (!fPositionPending)
            return;
        fPositionPending = false;
        fCurrentPosition = fReportedPosition;
        position = fCurrentPosition;
    }
    if (fOnPosChange)
        fOnPosChange(this, position);
}

void TAudioPlayer::closeDevice()
{
    fContinueProcessing = false;
    if (fDevice) {
        fDevice->Close();
        fClosedUnderruns += fDevice->Underruns();
        fDevice.reset();
    }
    ++fGeneration;
    fQueuedBuffers = 0;
    fDrainRequested = false;
    releaseDecodeBuffer();
    DoPlayEnd();
}

void TAudioPlayer::releaseDecodeBuffer()
{
    fBuffer = QByteArray();
    for (QByteArray &buffer : fWaveBuffers)
        buffer = QByteArray();
    fBufferPos = 0;
    fBufferSubSize = 0;
    fInitialized = false;
}

void TAudioPlayer::DoPlayEnd()
{
    fPlayerMode = plmStopped;
    if (fOnPlayEnd) {
        const TPlayerNotifyEvent event = fOnPlayEnd;
        event(this);
    }
}

uint32_t TAudioPlayer::Underruns() const
{
    std::lock_guard guard(fLock);
    return fClosedUnderruns + (fDevice ? fDevice->Underruns() : 0);
}

uint32_t TAudioPlayer::QueuedBuffers() const
{
    std::lock_guard guard(fLock);
    return fQueuedBuffers;
}

uint32_t TAudioPlayer::PendingPosition() const
{
    std::lock_guard guard(fLock);
    return fNewWaveTime;
}

uint32_t TAudioPlayer::Position() const
{
    std::lock_guard guard(fLock);
    if (fNewWaveTime != kNoSeek)
        return 0;
    if (!fInputAudio)
        return 0xFFFFFFFFu;
    return fCurrentPosition;
}

void TAudioPlayer::SetPosition(uint32_t milliseconds)
{
    std::lock_guard guard(fLock);
    fNewWaveTime = milliseconds;
}

double TAudioPlayer::PositionFraction() const
{
    std::lock_guard guard(fLock);
    const uint32_t duration = Duration();
    if (duration == 0)
        return 0.0;
    return double(Position()) / double(duration);
}

void TAudioPlayer::SetPositionFraction(double value)
{
    if (!(value >= 0.0))
        value = 0.0;
    value = std::min(value, 1.0);
    SetPosition(uint32_t(std::llround(value * double(Duration()))));
}

uint32_t TAudioPlayer::Duration() const
{
    std::lock_guard guard(fLock);
    return fInputAudio ? fInputAudio->Duration() : 0;
}

void TAudioPlayer::GetVolume(uint16_t &leftVolume, uint16_t &rightVolume) const
{
    std::lock_guard guard(fLock);
    leftVolume = fLeftVolume;
    rightVolume = fRightVolume;
}

void TAudioPlayer::SetVolume(uint16_t leftVolume, uint16_t rightVolume)
{
    std::lock_guard guard(fLock);
    fLeftVolume = leftVolume;
    fRightVolume = rightVolume;
}

void TAudioPlayer::ChangeVolume(int32_t amount)
{
    std::lock_guard guard(fLock);
    const auto change = [amount](uint16_t volume) {
        return uint16_t(std::clamp<int64_t>(int64_t(volume) + amount, 0, 65535));
    };
    SetVolume(change(fLeftVolume), change(fRightVolume));
}
