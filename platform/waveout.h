#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// PCM as the device takes it: interleaved, little-endian; 8-bit unsigned, 16-, 24- (three bytes)
// and 32-bit signed.
struct TWaveOutFormat
{
    uint16_t bitsPerSample = 16;
    uint16_t channels = 2;
    uint32_t sampleRate = 44100;
    uint32_t framesPerPeriod = 1024;
};

// What a device reports about the buffers handed to it.
enum class TWaveOutEvent : uint8_t {
    BufferDone, // one buffer was taken, in the order of Write
    Drained,    // everything written before Drain has been played out
    Failed      // the device broke (ErrorText); the buffers still queued are dropped
};

// A sound output that plays queued buffers. Write and Drain return at once: the device reports
// each taken buffer and the end of a drain through the handler, which may run on a thread of the
// device's own or, for buffers taken at once, inside Write; it must not call back into the
// device. Reset drops what is queued. Open, Write, Drain, Reset, WaitIdle and Close are never
// called at the same time (a player may call them from two threads, one after the other); after
// Close the handler is never called again.
class TWaveOutDevice
{
public:
    using THandler = std::function<void(TWaveOutEvent event)>;

    virtual ~TWaveOutDevice() = default;

    // False with ErrorText set when the device cannot play the format.
    virtual bool Open(const TWaveOutFormat &format, THandler handler) = 0;
    virtual void Write(const QByteArray &buffer) = 0;
    // Queues several buffers at once, in order.
    virtual void WriteBuffers(const QByteArray *buffers, int count)
    {
        for (int i = 0; i < count; ++i)
            Write(buffers[i]);
    }
    virtual void Drain() = 0;
    virtual void Reset() = 0;
    // Waits until the device holds nothing more to report, at most timeoutMs; false on timeout.
    virtual bool WaitIdle(int timeoutMs) = 0;
    virtual void Close() = 0;
    virtual QString ErrorText() const = 0;
    // The times the device ran out of data while playing, since Open; also after Close.
    virtual uint32_t Underruns() const { return 0; }
};

// How buffers reach an ALSA device: what it has room for inside Write and the rest by the
// feeder, or every buffer by the feeder (as a sound card that is always full takes them).
enum class TAlsaFeeding : uint8_t { DirectWhenRoom, FeederOnly };

// The system's default sound output (the ALSA PCM "default"; ALSA_CONFIG_PATH chooses another
// configuration). A feeder thread writes with blocking writes and recovers an underrun, so that
// playing goes on.
std::unique_ptr<TWaveOutDevice> CreateAlsaWaveOutDevice(const QByteArray &pcmName = "default",
                                                        TAlsaFeeding feeding
                                                        = TAlsaFeeding::DirectWhenRoom);

// The maker of the devices players open; the ALSA default unless replaced (tests script their own).
using TWaveOutDeviceFactory = std::function<std::unique_ptr<TWaveOutDevice>()>;
std::unique_ptr<TWaveOutDevice> CreateWaveOutDevice();
// An empty factory restores the ALSA default; answers the factory that was set.
TWaveOutDeviceFactory SetWaveOutDeviceFactory(TWaveOutDeviceFactory factory);
