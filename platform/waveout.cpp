#include "platform/waveout.h"

#include <alsa/asoundlib.h>

#include <QMutex>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

snd_pcm_format_t alsaFormat(uint16_t bits)
{
    switch (bits) {
    case 8:
        return SND_PCM_FORMAT_U8;
    case 16:
        return SND_PCM_FORMAT_S16_LE;
    case 24:
        return SND_PCM_FORMAT_S24_3LE;
    case 32:
        return SND_PCM_FORMAT_S32_LE;
    default:
        return SND_PCM_FORMAT_UNKNOWN;
    }
}

QString alsaText(int error)
{
    return QString::fromLocal8Bit(snd_strerror(error));
}

// What the caller's thread and the feeder share. The feeder owns the PCM from the open on and
// closes it when it ends, so a feeder stuck in the device never leaves a closed handle in use.
struct TFeederState
{
    std::mutex lock;
    // The feeder sleeps on workSignal, callers of WaitIdle and Close on idle; each is woken only
    // when someone waits (a wake-up per buffer would cost more than the buffer). The feeder's
    // sleep is a bare futex: a condition variable takes its mutex back as if contended, which
    // costs one more system call for every burst of buffers.
    std::atomic<uint32_t> workSignal{0};
    std::condition_variable idle;
    bool feederWaiting = false;
    int idleWaiters = 0;
    struct TItem
    {
        QByteArray data;
        bool drain = false;
    };
    std::deque<TItem> queue;
    bool busy = false;
    // Read by the feeder between buffers without the lock.
    std::atomic<bool> dropRequested{false};
    std::atomic<bool> stop{false};
    bool finished = false;
    std::atomic<uint32_t> underruns{0};
    // The device failed: nothing reaches it any more.
    bool broken = false;
    QString error;

    std::mutex handlerLock;
    TWaveOutDevice::THandler handler;

    snd_pcm_t *pcm = nullptr;
    size_t frameBytes = 4;

    void report(TWaveOutEvent event)
    {
        std::lock_guard guard(handlerLock);
        if (handler)
            handler(event);
    }

    // With the lock held: whether the feeder is to be woken, once the lock is released (woken
    // under the lock, it would only block on the lock again).
    bool feederAsleep() const { return feederWaiting; }

    void wakeFeeder()
    {
        workSignal.fetch_add(1);
        syscall(SYS_futex, &workSignal, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }

    // With the lock held; answers with it held again.
    void sleepForWork(std::unique_lock<std::mutex> &guard)
    {
        const uint32_t seen = workSignal.load();
        guard.unlock();
        // A wake-up between the unlock and the wait has changed the word: the wait returns.
        syscall(SYS_futex, &workSignal, FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
        guard.lock();
    }
    void wakeIdle()
    {
        if (idleWaiters > 0)
            idle.notify_all();
    }

    // Writes every frame of data; false with error set when the device broke.
    bool writeAll(const QByteArray &data)
    {
        const char *bytes = data.constData();
        snd_pcm_uframes_t left = snd_pcm_uframes_t(size_t(data.size()) / frameBytes);
        while (left > 0) {
            const snd_pcm_sframes_t written = snd_pcm_writei(pcm, bytes, left);
            if (written < 0) {
                if (written == -EPIPE)
                    underruns.fetch_add(1);
                // An underrun (or a suspend) is recovered and the same frames are written again.
                const int recovered = snd_pcm_recover(pcm, int(written), 1);
                if (recovered < 0) {
                    std::lock_guard guard(lock);
                    error = alsaText(recovered);
                    broken = true;
                    return false;
                }
                continue;
            }
            bytes += size_t(written) * frameBytes;
            left -= snd_pcm_uframes_t(written);
        }
        return true;
    }

    // With the lock held: whether the caller's thread may use the PCM itself. The feeder keeps
    // out of it while it is neither busy nor given work, so the order of the buffers holds.
    bool feederIdle() const { return !busy && queue.empty() && !dropRequested && !stop && !broken; }

    // On the caller's thread, the feeder idle and busy claimed: writes as many of buffers as the
    // device takes without waiting and answers their count. A buffer the device takes only in
    // part goes on as its remainder (rest), which stands for it in the reports. Anything else
    // (no room, an underrun, an error) is left to the feeder, which waits and recovers.
    int writeAvailable(const QByteArray *buffers, int count, QByteArray &rest)
    {
        int written = 0;
        for (; written < count; ++written) {
            const QByteArray &data = buffers[written];
            const snd_pcm_uframes_t frames = snd_pcm_uframes_t(size_t(data.size()) / frameBytes);
            const snd_pcm_sframes_t room = snd_pcm_avail_update(pcm);
            if (room < 0 || snd_pcm_uframes_t(room) < frames)
                break;
            const snd_pcm_sframes_t took = snd_pcm_writei(pcm, data.constData(), frames);
            if (took < 0)
                break;
            if (snd_pcm_uframes_t(took) < frames) {
                rest = data.mid(qsizetype(size_t(took) * frameBytes));
                break;
            }
        }
        return written;
    }

    void run()
    {
        std::deque<TItem> batch;
        for (;;) {
            std::unique_lock guard(lock);
            while (!stop && !dropRequested && queue.empty()) {
                feederWaiting = true;
                sleepForWork(guard);
                feederWaiting = false;
            }
            if (stop)
                break;
            if (dropRequested) {
                guard.unlock();
                if (!broken) {
                    snd_pcm_drop(pcm);
                    snd_pcm_prepare(pcm);
                }
                guard.lock();
                dropRequested = false;
                wakeIdle();
                continue;
            }
            batch.swap(queue);
            busy = true;
            guard.unlock();

            // The buffers taken together are reported together: the player then refills them in
            // one go instead of waking once per buffer.
            int done = 0;
            const auto reportDone = [this, &done] {
                for (; done > 0; --done)
                    report(TWaveOutEvent::BufferDone);
            };
            for (TItem &item : batch) {
                if (dropRequested || stop || broken)
                    break;
                if (item.drain) {
                    reportDone();
                    snd_pcm_drain(pcm);
                    snd_pcm_prepare(pcm);
                    report(TWaveOutEvent::Drained);
                } else if (writeAll(item.data)) {
                    // Let go of the buffer before it is reported: the player refills it in place.
                    item.data = QByteArray();
                    ++done;
                } else {
                    // Nothing reaches a broken device any more; its buffers are dropped.
                    reportDone();
                    report(TWaveOutEvent::Failed);
                }
            }
            if (!dropRequested && !stop)
                reportDone();
            batch.clear();

            guard.lock();
            busy = false;
            if (broken)
                queue.clear();
            wakeIdle();
        }
        snd_pcm_drop(pcm);
        snd_pcm_close(pcm);
        pcm = nullptr;
        std::lock_guard guard(lock);
        finished = true;
        wakeIdle();
    }
};

class TAlsaWaveOutDevice final : public TWaveOutDevice
{
public:
    TAlsaWaveOutDevice(QByteArray pcmName, TAlsaFeeding feeding)
        : fPcmName(std::move(pcmName))
        , fFeeding(feeding)
    {}
    ~TAlsaWaveOutDevice() override { Close(); }

    bool Open(const TWaveOutFormat &format, THandler handler) override
    {
        Close();
        fError.clear();
        fUnderruns = 0;
        snd_pcm_t *pcm = nullptr;
        int result = snd_pcm_open(&pcm, fPcmName.constData(), SND_PCM_STREAM_PLAYBACK, 0);
        if (result < 0)
            return fail(QStringLiteral("cannot be opened"), result, nullptr);
        const snd_pcm_format_t sampleFormat = alsaFormat(format.bitsPerSample);
        if (sampleFormat == SND_PCM_FORMAT_UNKNOWN || format.channels == 0)
            return fail(QStringLiteral("does not take this format"), -EINVAL, pcm);

        snd_pcm_hw_params_t *hw = nullptr;
        snd_pcm_hw_params_alloca(&hw);
        unsigned rate = format.sampleRate;
        snd_pcm_uframes_t period = format.framesPerPeriod;
        // Eight periods: a player's whole ring fits, so that a sound server taking its data in
        // bursts of several periods finds them there and not still on their way to the device.
        snd_pcm_uframes_t bufferFrames = snd_pcm_uframes_t(format.framesPerPeriod) * 8;
        if ((result = snd_pcm_hw_params_any(pcm, hw)) < 0
            || (result = snd_pcm_hw_params_set_rate_resample(pcm, hw, 1)) < 0
            || (result = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0
            || (result = snd_pcm_hw_params_set_format(pcm, hw, sampleFormat)) < 0
            || (result = snd_pcm_hw_params_set_channels(pcm, hw, format.channels)) < 0
            || (result = snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr)) < 0
            || (result = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr)) < 0
            || (result = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &bufferFrames)) < 0
            || (result = snd_pcm_hw_params(pcm, hw)) < 0 || (result = snd_pcm_prepare(pcm)) < 0)
            return fail(QStringLiteral("does not take this format"), result, pcm);

        fState = std::make_shared<TFeederState>();
        fState->pcm = pcm;
        fState->frameBytes = size_t(format.channels) * (format.bitsPerSample / 8);
        fState->handler = std::move(handler);
        std::thread([state = fState] { state->run(); }).detach();
        return true;
    }

    void Write(const QByteArray &buffer) override { WriteBuffers(&buffer, 1); }
    void WriteBuffers(const QByteArray *buffers, int count) override
    {
        if (!fState || count <= 0)
            return;
        TFeederState &state = *fState;
        // What the device takes at once is written here: handing it to the feeder would cost two
        // thread switches for every turn of the player's ring.
        int direct = 0;
        QByteArray rest;
        {
            std::unique_lock guard(state.lock);
            if (fFeeding == TAlsaFeeding::DirectWhenRoom && state.feederIdle()) {
                state.busy = true;
                guard.unlock();
                direct = state.writeAvailable(buffers, count, rest);
                guard.lock();
                state.busy = false;
            }
        }
        for (int i = 0; i < direct; ++i)
            state.report(TWaveOutEvent::BufferDone);
        if (direct == count)
            return;
        // One wake-up for the lot: a feeder woken by the first would take them one by one.
        bool wake = false;
        {
            std::lock_guard guard(state.lock);
            int next = direct;
            if (!rest.isNull()) {
                state.queue.push_back({rest, false});
                ++next;
            }
            for (int i = next; i < count; ++i)
                state.queue.push_back({buffers[i], false});
            wake = state.feederAsleep();
        }
        if (wake)
            state.wakeFeeder();
    }
    void Drain() override { push({QByteArray(), true}); }

    void Reset() override
    {
        if (!fState)
            return;
        bool wake = false;
        {
            std::lock_guard guard(fState->lock);
            fState->queue.clear();
            fState->dropRequested = true;
            wake = fState->feederAsleep();
        }
        if (wake)
            fState->wakeFeeder();
    }

    bool WaitIdle(int timeoutMs) override
    {
        if (!fState)
            return true;
        std::unique_lock guard(fState->lock);
        ++fState->idleWaiters;
        const bool idle
            = fState->idle.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] {
                  return fState->finished
                         || (fState->queue.empty() && !fState->busy && !fState->dropRequested);
              });
        --fState->idleWaiters;
        return idle;
    }

    void Close() override
    {
        if (!fState)
            return;
        {
            std::lock_guard guard(fState->handlerLock);
            fState->handler = nullptr;
        }
        {
            std::unique_lock guard(fState->lock);
            fState->stop = true;
            fState->queue.clear();
            if (fState->feederAsleep())
                fState->wakeFeeder();
            // A feeder held up in the device closes it when it comes back.
            ++fState->idleWaiters;
            fState->idle.wait_for(
                guard, std::chrono::milliseconds(2000), [this] { return fState->finished; });
            --fState->idleWaiters;
        }
        fUnderruns += fState->underruns.load();
        fState.reset();
    }

    uint32_t Underruns() const override
    {
        return fUnderruns + (fState ? fState->underruns.load() : 0);
    }

    QString ErrorText() const override
    {
        if (fState) {
            std::lock_guard guard(fState->lock);
            if (!fState->error.isEmpty())
                return fState->error;
        }
        return fError;
    }

private:
    // ALSA's own text alone ("No such file or directory") would read as if the file played were
    // missing: the device is named.
    bool fail(const QString &what, int result, snd_pcm_t *pcm)
    {
        fError = QStringLiteral("The sound device \"%1\" %2: %3")
                     .arg(QString::fromLocal8Bit(fPcmName), what, alsaText(result));
        if (pcm)
            snd_pcm_close(pcm);
        return false;
    }

    void push(TFeederState::TItem item)
    {
        if (!fState)
            return;
        bool wake = false;
        {
            std::lock_guard guard(fState->lock);
            fState->queue.push_back(std::move(item));
            wake = fState->feederAsleep();
        }
        if (wake)
            fState->wakeFeeder();
    }

    QByteArray fPcmName;
    TAlsaFeeding fFeeding;
    QString fError;
    uint32_t fUnderruns = 0; // of the PCMs closed since Open
    std::shared_ptr<TFeederState> fState;
};

QMutex gFactoryLock;
TWaveOutDeviceFactory gFactory;

} // namespace

std::unique_ptr<TWaveOutDevice> CreateAlsaWaveOutDevice(const QByteArray &pcmName,
                                                        TAlsaFeeding feeding)
{
    return std::make_unique<TAlsaWaveOutDevice>(pcmName, feeding);
}

std::unique_ptr<TWaveOutDevice> CreateWaveOutDevice()
{
    TWaveOutDeviceFactory factory;
    {
        QMutexLocker guard(&gFactoryLock);
        factory = gFactory;
    }
    return factory ? factory() : CreateAlsaWaveOutDevice();
}

TWaveOutDeviceFactory SetWaveOutDeviceFactory(TWaveOutDeviceFactory factory)
{
    QMutexLocker guard(&gFactoryLock);
    std::swap(gFactory, factory);
    return factory;
}
