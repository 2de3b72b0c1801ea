#pragma once

#include "platform/waveout.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class QThread;
class TAudio;
class TAudioPlayer;

enum TPlayerMode { plmStopped, plmPlaying };

using TNotifyPosChangeEvent = std::function<void(TAudioPlayer *sender, uint32_t newPos)>;
using TPlayerNotifyEvent = std::function<void(TAudioPlayer *sender)>;

// Plays the PCM of one decoder through the wave-out device (platform/waveout.h), keeping a ring
// of eight buffers of 1,024 frames queued. The buffers the device finished are decoded and queued
// again on a thread of the player's own: a window thread held up for longer than the ring lasts
// (a slow repaint, a modal loop starting) must not starve the sound card. Every other state change
// and all the events happen on the thread that made the player, which must run an event loop: the
// device's other reports and the positions arrive there as queued calls, and a report meant for a
// device (or an input) that was replaced since is dropped.
//
// The volume is the player's own gain, applied to each buffer as it is filled (65,535 leaves the
// samples as they are); the system mixer is never touched. Without a device (or when it cannot
// take the format) Play does nothing and DeviceErrorText says why. A device that breaks while
// playing ends the playback as the end of the file does.
class TAudioPlayer : public QObject
{
public:
    static constexpr int kBufferCount = 8;
    static constexpr uint32_t kFramesPerBuffer = 1024;
    static constexpr uint32_t kNoSeek = 0xFFFFFFFFu;

    // The owner only parents the player's event context.
    explicit TAudioPlayer(QObject *owner = nullptr);
    // Closes the device without OnPlayEnd; the input is not freed.
    ~TAudioPlayer() override;

    TPlayerMode Mode() const { return fPlayerMode; }
    // Initialises for the input when needed, resumes a draining device or starts playing.
    void Play();
    // Stops refilling: the queued buffers play out, then the device closes and OnPlayEnd fires.
    void Stop();
    // Stops at once (the queued buffers are dropped, waiting at most 1,000 ms for the device
    // without running the event loop), closes the input's read stream and, with freeInputAudio,
    // deletes the input.
    void Clear(bool freeInputAudio);

    TAudio *InputAudio() const { return fInputAudio; }
    // Not owned (but see Clear). A different input releases the playback of the current one.
    void SetInputAudio(TAudio *value);

    // Milliseconds: 0 while a seek is pending, 4,294,967,295 without an input.
    uint32_t Position() const;
    // Takes effect at the next fill, also before the first Play.
    void SetPosition(uint32_t milliseconds);
    // The seek waiting for the next fill; kNoSeek when none is.
    uint32_t PendingPosition() const;
    double PositionFraction() const;
    // Held to 0..1.
    void SetPositionFraction(double value);
    uint32_t Duration() const;

    void GetVolume(uint16_t &leftVolume, uint16_t &rightVolume) const;
    void SetVolume(uint16_t leftVolume, uint16_t rightVolume);
    // Adds amount to both channels, each held to 0..65,535.
    void ChangeVolume(int32_t amount);

    TNotifyPosChangeEvent OnPosChange() const { return fOnPosChange; }
    void SetOnPosChange(TNotifyPosChangeEvent event) { fOnPosChange = std::move(event); }
    TPlayerNotifyEvent OnPlayEnd() const { return fOnPlayEnd; }
    void SetOnPlayEnd(TPlayerNotifyEvent event) { fOnPlayEnd = std::move(event); }

    // The device's geometry for the current input.
    uint32_t BlockAlign() const;
    uint32_t WaveBufSize() const { return fWaveBufSize; }
    uint32_t QueuedBuffers() const;
    bool Active() const { return bool(fDevice); }
    bool Initialized() const { return fInitialized; }
    // Why the device could not open or broke; empty while all is well.
    QString DeviceErrorText() const { return fDeviceError; }
    // The times the devices of this player ran out of data while playing.
    uint32_t Underruns() const;

protected:
    // Mode becomes stopped, then OnPlayEnd fires.
    virtual void DoPlayEnd();

private:
    struct TCompletions;

    bool initialise();
    bool start();
    void resume();
    // Fills the buffer at ForwardIndex; false (refilling off) when nothing was left.
    bool fillBuffer(QByteArray &buffer);
    void applyVolume(QByteArray &buffer) const;
    void queueBuffers(const QByteArray *buffers, int count);
    void refillFree();
    void drainWhenEmpty();
    void deviceEvent(TWaveOutEvent event);
    void buffersDone(uint32_t count);
    void takeCompletions(uint64_t generation, const std::shared_ptr<TCompletions> &done);
    void postPosition(uint32_t milliseconds);
    void deliverPosition();
    // Closes the device and ends the playback (OnPlayEnd last).
    void closeDevice();
    void releaseDecodeBuffer();

    // Held by the refill thread while it refills and by the owner's thread while it changes what
    // the refill reads; recursive, as the owner's callers re-enter from the events.
    mutable std::recursive_mutex fLock;
    QThread *fRefillThread = nullptr;
    QObject *fRefillContext = nullptr; // lives in fRefillThread
    std::unique_ptr<TWaveOutDevice> fDevice;
    uint32_t fClosedUnderruns = 0;         // of the devices closed since
    QByteArray fWaveBuffers[kBufferCount]; // the ring; shared with the device while queued
    uint64_t fGeneration = 0;              // of the device: its reports
    uint64_t fInputGeneration = 0;         // of the input: the position reports
    int fForwardIndex = 0;
    uint16_t fChannels = 2;
    uint16_t fAudioResolution = 16;
    uint32_t fSampleRate = 44100;
    uint32_t fNoSamples = 8192;
    uint32_t fWaveBufSize = 0;
    uint32_t fQueuedBuffers = 0;
    bool fContinueProcessing = false;
    bool fDrainRequested = false;
    TAudio *fInputAudio = nullptr;
    bool fEndOfFile = false;
    TPlayerMode fPlayerMode = plmStopped;
    bool fInitialized = false;
    uint32_t fNewWaveTime = kNoSeek;
    TNotifyPosChangeEvent fOnPosChange;
    TPlayerNotifyEvent fOnPlayEnd;
    QByteArray fBuffer;
    uint32_t fBufferPos = 0;
    uint32_t fBufferSubSize = 0;
    uint32_t fCurrentPosition = 0;
    uint32_t fReportedPosition = 0; // the latest, for the report waiting to be delivered
    bool fPositionPending = false;  // a report waits to be delivered
    bool fPositionPosted = false;   // and a queued call will deliver it
    uint16_t fLeftVolume = 65535;
    uint16_t fRightVolume = 65535;
    QString fDeviceError;
};
