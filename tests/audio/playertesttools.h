#pragma once

// What the player's and the audio viewer's tests share: WAV files with known data, a wave-out
// device whose completions the test releases, ALSA configurations for the real device and a sound
// server that plays in real time.
#include "platform/waveout.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <csignal>
#include <sys/prctl.h>

namespace PlayerTest {

// A PCM WAV file with bytes of seeded noise as its data; answers the data.
inline QByteArray WriteWav(const QString &path,
                           uint16_t bits,
                           uint16_t channels,
                           uint32_t rate,
                           uint32_t dataBytes,
                           uint32_t seed = 7)
{
    QByteArray data(qsizetype(dataBytes), Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (auto &byte : data)
        byte = char(random.bounded(256));
    const uint16_t align = uint16_t(channels * (bits / 8));
    QByteArray file;
    const auto put16 = [&file](uint16_t v) {
        file.append(char(v & 0xFF)).append(char(v >> 8));
    };
    const auto put32 = [&](uint32_t v) {
        put16(uint16_t(v & 0xFFFF));
        put16(uint16_t(v >> 16));
    };
    file.append("RIFF");
    put32(36 + dataBytes);
    file.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(channels);
    put32(rate);
    put32(rate * align);
    put16(align);
    put16(bits);
    file.append("data");
    put32(dataBytes);
    file.append(data);
    QFile out(path);
    if (out.open(QIODevice::WriteOnly))
        out.write(file);
    return data;
}

// What a scripted device saw; shared with the test after the player dropped the device. The
// buffers and drains come from the player's refill thread.
struct TScriptLog
{
    int opens = 0;
    int closes = 0;
    int resets = 0;
    TWaveOutFormat format;
    bool failOpen = false;
    bool neverIdle = false;
    // Every buffer is reported done inside Write, as a device with room takes it.
    bool completeInWrite = false;
    TWaveOutDevice::THandler handler;

    QList<QByteArray> Written() const
    {
        std::lock_guard guard(lock);
        return written;
    }
    int Drains() const
    {
        std::lock_guard guard(lock);
        return drains;
    }
    // Without running the caller's event loop; false when timeoutMs went by first.
    bool WaitForDrain(int timeoutMs) const
    {
        std::unique_lock guard(lock);
        return changed.wait_for(
            guard, std::chrono::milliseconds(timeoutMs), [this] { return drains > 0; });
    }
    void Append(const QByteArray &buffer)
    {
        std::lock_guard guard(lock);
        written.append(buffer);
    }
    void AddDrain()
    {
        {
            std::lock_guard guard(lock);
            ++drains;
        }
        changed.notify_all();
    }

private:
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    QList<QByteArray> written;
    int drains = 0;
};

class TScriptedDevice final : public TWaveOutDevice
{
public:
    explicit TScriptedDevice(std::shared_ptr<TScriptLog> log)
        : fLog(std::move(log))
    {}
    ~TScriptedDevice() override { Close(); }

    bool Open(const TWaveOutFormat &format, THandler handler) override
    {
        ++fLog->opens;
        fLog->format = format;
        if (fLog->failOpen)
            return false;
        fLog->handler = std::move(handler);
        fOpen = true;
        return true;
    }
    void Write(const QByteArray &buffer) override
    {
        fLog->Append(buffer);
        if (fLog->completeInWrite && fLog->handler)
            fLog->handler(TWaveOutEvent::BufferDone);
    }
    void Drain() override { fLog->AddDrain(); }
    void Reset() override { ++fLog->resets; }
    bool WaitIdle(int timeoutMs) override
    {
        if (!fLog->neverIdle)
            return true;
        // A device stuck in the driver: the caller's whole allowance goes by.
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return false;
    }
    void Close() override
    {
        if (!fOpen)
            return;
        fOpen = false;
        ++fLog->closes;
        fLog->handler = nullptr;
    }
    QString ErrorText() const override
    {
        return fLog->failOpen ? QStringLiteral("No such file or directory") : QString();
    }

private:
    std::shared_ptr<TScriptLog> fLog;
    bool fOpen = false;
};

// Installs the scripted device for every player while it lives.
class TScriptedDevices
{
public:
    TScriptedDevices()
        : log(std::make_shared<TScriptLog>())
    {
        SetWaveOutDeviceFactory([log = log] { return std::make_unique<TScriptedDevice>(log); });
    }
    ~TScriptedDevices() { SetWaveOutDeviceFactory(nullptr); }

    // The device reports count buffers done (or the drain's end), as its thread would.
    void Complete(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            if (log->handler)
                log->handler(TWaveOutEvent::BufferDone);
    }
    void FinishDrain()
    {
        if (log->handler)
            log->handler(TWaveOutEvent::Drained);
    }

    std::shared_ptr<TScriptLog> log;
};

// An ALSA configuration in folder whose default PCM is body; the path to put in ALSA_CONFIG_PATH.
inline QString AlsaConfig(const QString &folder, const QString &name, const QByteArray &body)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("pcm.!default " + body + "\n");
    return path;
}

inline QByteArray FileCapture(const QString &capture)
{
    return "{ type file slave.pcm { type null } file \"" + QFile::encodeName(capture)
           + "\" format \"raw\" }";
}

// The buffers a device took, counted where the test's thread can wait for them without its event
// loop.
struct TTaken
{
    void Add()
    {
        {
            std::lock_guard guard(lock);
            ++count;
        }
        changed.notify_all();
    }
    int Count()
    {
        std::lock_guard guard(lock);
        return count;
    }
    bool WaitFor(int atLeast, int timeoutMs)
    {
        std::unique_lock guard(lock);
        return changed.wait_for(
            guard, std::chrono::milliseconds(timeoutMs), [&] { return count >= atLeast; });
    }

    std::mutex lock;
    std::condition_variable changed;
    int count = 0;
};

class TCountingDevice final : public TWaveOutDevice
{
public:
    TCountingDevice(std::unique_ptr<TWaveOutDevice> device, std::shared_ptr<TTaken> taken)
        : fDevice(std::move(device))
        , fTaken(std::move(taken))
    {}

    bool Open(const TWaveOutFormat &format, THandler handler) override
    {
        return fDevice->Open(format,
                             [handler = std::move(handler), taken = fTaken](TWaveOutEvent event) {
                                 if (event == TWaveOutEvent::BufferDone)
                                     taken->Add();
                                 handler(event);
                             });
    }
    void Write(const QByteArray &buffer) override { fDevice->Write(buffer); }
    void WriteBuffers(const QByteArray *buffers, int count) override
    {
        fDevice->WriteBuffers(buffers, count);
    }
    void Drain() override { fDevice->Drain(); }
    void Reset() override { fDevice->Reset(); }
    bool WaitIdle(int timeoutMs) override { return fDevice->WaitIdle(timeoutMs); }
    void Close() override { fDevice->Close(); }
    QString ErrorText() const override { return fDevice->ErrorText(); }
    uint32_t Underruns() const override { return fDevice->Underruns(); }

private:
    std::unique_ptr<TWaveOutDevice> fDevice;
    std::shared_ptr<TTaken> fTaken;
};

// A sound server of the test's own whose only sink is a null sink: it plays in real time, as a
// sound card does, and tells its ALSA clients when they left it without data.
class TSoundServer
{
public:
    explicit TSoundServer(const QString &folder)
        : fFolder(folder)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), folder);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
        environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"),
                           folder + QStringLiteral("/runtime"));
        environment.insert(QStringLiteral("PULSE_STATE_PATH"), folder + QStringLiteral("/state"));
        environment.insert(QStringLiteral("PULSE_CONFIG_PATH"), folder + QStringLiteral("/config"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        fProcess.setProcessEnvironment(environment);
        fProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Ends with the test even when the test dies: a server left behind would hold the test
        // runner's output pipe open.
        fProcess.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        fProcess.start(
            QStringLiteral("pulseaudio"),
            {QStringLiteral("-n"),
             QStringLiteral("--daemonize=no"),
             QStringLiteral("--exit-idle-time=-1"),
             QStringLiteral("--use-pid-file=no"),
             QStringLiteral("--disable-shm=yes"),
             QStringLiteral("--log-level=error"),
             QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=")
                 + Socket(),
             QStringLiteral("--load=module-null-sink")});
    }
    ~TSoundServer()
    {
        fProcess.terminate();
        if (!fProcess.waitForFinished(10000))
            fProcess.kill();
        fProcess.waitForFinished(10000);
    }
    bool Running() const { return fProcess.state() != QProcess::NotRunning; }
    QString Socket() const { return fFolder + QStringLiteral("/native"); }
    // An underrun is reported to the client as ALSA's -EPIPE, not covered with silence.
    QByteArray AlsaPcm() const
    {
        return "{ type pulse server \"unix:" + QFile::encodeName(Socket())
               + "\" handle_underrun true }";
    }

private:
    QString fFolder;
    QProcess fProcess;
};

// The player's devices on the ALSA "default" of a sound server of the test's own in folder,
// counting the buffers each one takes; the device factory is given back at the end.
class TServedDevices
{
public:
    explicit TServedDevices(const QString &folder)
        : fFolder([&] {
            QDir().mkpath(folder);
            return folder;
        }())
        , fServer(folder)
    {}
    ~TServedDevices() { SetWaveOutDeviceFactory(nullptr); }
    // Waits for the server, then points ALSA and the player's devices at it; false when the
    // server did not start.
    bool Start()
    {
        const bool listening = QTest::qWaitFor(
            [this] { return QFile::exists(fServer.Socket()) || !fServer.Running(); }, 60000);
        if (!listening || !fServer.Running())
            return false;
        qputenv("ALSA_CONFIG_PATH",
                QFile::encodeName(
                    AlsaConfig(fFolder, QStringLiteral("server.conf"), fServer.AlsaPcm())));
        SetWaveOutDeviceFactory([taken = Taken] {
            return std::make_unique<TCountingDevice>(CreateAlsaWaveOutDevice(), taken);
        });
        return true;
    }

    const std::shared_ptr<TTaken> Taken = std::make_shared<TTaken>();

private:
    QString fFolder;
    TSoundServer fServer;
};

} // namespace PlayerTest
