// The audio player: a ten-minute WAV played into a "null" default, against aplay doing the same
// (both sides alternating), and the audio viewer opening a five-minute MP3 until its first buffer
// reaches the device (warm, median of 20).
#include "alternate.h"
#include "audiobench.h"

#include "audio/audiomodule.h"
#include "audio/taudioplayer.h"
#include "audio/taudiowav.h"
#include "foundation/languages.h"
#include "platform/waveout.h"
#include "viewers/tzelvoaudioviewer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The ALSA device, timing the first buffer handed to it.
class TTimedDevice final : public TWaveOutDevice
{
public:
    // The wrapper owns the real ALSA device but only borrows the two pointers, so the clock and
    // the result variable have to outlive every device made with them.
    explicit TTimedDevice(qint64 *firstWrite, const QElapsedTimer *clock)
        : fInner(CreateAlsaWaveOutDevice())
        , fFirstWrite(firstWrite)
        , fClock(clock)
    {}
    bool Open(const TWaveOutFormat &format, THandler handler) override
    {
        return fInner->Open(format, std::move(handler));
    }
    void Write(const QByteArray &buffer) override
    {
        // A negative value means that no buffer has come yet, so later buffers leave the first
        // time alone. The clock is read before the buffer is passed on, which keeps the cost of
        // the inner write out of the figure.
        if (*fFirstWrite < 0)
            *fFirstWrite = fClock->nsecsElapsed();
        fInner->Write(buffer);
    }
    void Drain() override { fInner->Drain(); }
    void Reset() override { fInner->Reset(); }
    bool WaitIdle(int timeoutMs) override { return fInner->WaitIdle(timeoutMs); }
    void Close() override { fInner->Close(); }
    QString ErrorText() const override { return fInner->ErrorText(); }

private:
    std::unique_ptr<TWaveOutDevice> fInner;
    // Shared with main, which sets it back to -1 before each open. Without that reset a new round
    // would keep the time of the previous one.
    qint64 *fFirstWrite;
    const QElapsedTimer *fClock;
};

// Plays the file through the default device and returns once the end callback has run, or false if
// playback did not start. The audio object is declared before the player, so it is destroyed after
// the player that uses it.
bool playToEnd(const QString &path)
{
    std::unique_ptr<TAudio> audio = AudioWAVClass().Create();
    audio->SetStreamName(path);
    TAudioPlayer player;
    QEventLoop loop;
    bool ended = false;
    // Set before Play, so that an end reported early is not missed. The lambda refers to locals of
    // this function and is valid only while they live.
    player.SetOnPlayEnd([&](TAudioPlayer *) {
        ended = true;
        loop.quit();
    });
    player.SetInputAudio(audio.get());
    player.Play();
    // Without this return a failed start would leave the event loop below waiting for an end that
    // never comes.
    if (player.Mode() != plmPlaying)
        return false;
    // Calling quit on a loop that is not yet running has no effect. If the end came during Play,
    // entering the loop now would block forever, hence the flag.
    if (!ended)
        loop.exec();
    player.Clear(false);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this must come first. A
    // platform already chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
    RegisterAudioCodecs();
    QTemporaryDir dir;
    const QString conf = dir.filePath(QStringLiteral("asound.conf"));
    {
        QFile file(conf);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        // This file takes the place of the system's ALSA configuration, so it has to define the
        // "null" device that aplay is given by name as well as the default one the player opens.
        // The enclosing block closes the file, and so flushes it, before anything reads it.
        file.write("pcm.!default { type null }\npcm.null { type null }\n");
    }
    // ALSA reads this variable when it loads its configuration, so it must be set before the first
    // device is opened.
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(conf));

    // Ten minutes of CD audio (a tone with noise, as sox makes it).
    const QString wav = dir.filePath(QStringLiteral("ten.wav"));
    // 600 seconds at 44,100 frames of 4 bytes make about 106 MB of samples.
    if (!audiobench::runTool(QStringLiteral("sox"),
                             {QStringLiteral("-n"),
                              QStringLiteral("-r"),
                              QStringLiteral("44100"),
                              QStringLiteral("-c"),
                              QStringLiteral("2"),
                              QStringLiteral("-b"),
                              QStringLiteral("16"),
                              wav,
                              QStringLiteral("synth"),
                              QStringLiteral("600"),
                              QStringLiteral("sine"),
                              QStringLiteral("440"),
                              QStringLiteral("pinknoise")}))
        return 1;
    audiobench::warm(wav);
    std::vector<double> ours;
    std::vector<double> theirs;
    // Nine short rounds: the median of fewer is at the mercy of other work on the machine.
    const TFigure play = alternate(
        9,
        [&] {
            // Each time is returned for the ratio and also stored, because the report prints the
            // medians in milliseconds too.
            ours.push_back(audiobench::timed([&] { return playToEnd(wav); }));
            return ours.back();
        },
        [&] {
            theirs.push_back(audiobench::timed([&] {
                return audiobench::runTool(
                    QStringLiteral("aplay"),
                    {QStringLiteral("-q"), QStringLiteral("-D"), QStringLiteral("null"), wav});
            }));
            return theirs.back();
        });
    std::printf("BENCH play-null-10min ratio=%.3f (best %.3f; %.1f ms against %.1f ms)\n",
                play.median,
                play.best,
                figureOf(ours).median / 1e6,
                figureOf(theirs).median / 1e6);

    // Five minutes of MP3 made by lame.
    const QString source = dir.filePath(QStringLiteral("five.wav"));
    const QString mp3 = dir.filePath(QStringLiteral("five.mp3"));
    // The second tool runs only if the first succeeded. At 192 kbit/s, 300 seconds come to about
    // 7.2 MB of MP3.
    if (!audiobench::runTool(QStringLiteral("sox"),
                             {QStringLiteral("-n"),
                              QStringLiteral("-r"),
                              QStringLiteral("44100"),
                              QStringLiteral("-c"),
                              QStringLiteral("2"),
                              QStringLiteral("-b"),
                              QStringLiteral("16"),
                              source,
                              QStringLiteral("synth"),
                              QStringLiteral("300"),
                              QStringLiteral("sine"),
                              QStringLiteral("440")})
        || !audiobench::runTool(
            QStringLiteral("lame"),
            {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("192"), source, mp3}))
        return 1;
    audiobench::warm(mp3);
    QElapsedTimer clock;
    qint64 firstWrite = -1;
    // Installed only now, so the WAV rounds above ran on the device without the timing wrapper.
    // The lambda hands out the addresses of clock and firstWrite, which are declared before the
    // frame and therefore outlive it.
    SetWaveOutDeviceFactory([&] { return std::make_unique<TTimedDevice>(&firstWrite, &clock); });
    std::vector<double> opens;
    TAudioViewFrame frame;
    for (int round = 0; round < 21; ++round) {
        firstWrite = -1;
        clock.start();
        // No event loop runs between the open and this check, so the first buffer must have
        // reached the device by the time OpenFile returns. A value still at -1 counts as a
        // failure.
        if (!frame.OpenFile(mp3, false) || firstWrite < 0) {
            std::fprintf(stderr, "the MP3 did not play\n");
            return 1;
        }
        // Of the 21 rounds, round 0 is left out and 20 times remain for the median.
        if (round > 0) // the first open loads FFmpeg
            opens.push_back(double(firstWrite) / 1e6);
        frame.CloseAudio();
    }
    // The factory refers to locals of main, so it is taken out before they go.
    SetWaveOutDeviceFactory(nullptr);
    const TFigure open = figureOf(opens);
    std::printf("BENCH audio-open-mp3 value=%.2f ms (best %.2f)\n", open.median, open.best);
    return 0;
}
