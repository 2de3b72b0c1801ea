// The wave-out player: its ring of buffers, draining, resuming, seeking, volume and clearing
// against a device whose completions the test releases, then the ALSA device itself with a
// "file" default whose capture must hold exactly the frames played, and a sound server's sink
// that plays in real time.
#include "audio/taudioplayer.h"
#include "audio/taudiowav.h"
#include "foundation/threadcheck.h"
#include "playertesttools.h"
#include "tests/common/temptree.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTest>

#include <memory>

#ifdef ZELVO_THREAD_CHECK
// ThreadSanitizer's options for this test (the rest come from the environment): the refill thread
// posts a call for nearly every buffer, and the default history forgets where such a call was
// made before its receiver reads it, which the queued-call suppression needs to see.
extern "C" const char *__tsan_default_options()
{
    return "history_size=7";
}
#endif

using namespace PlayerTest;

namespace {

// An input the player does not own until Clear(true) takes it.
struct TInput
{
    // The file has to be written before this runs, as in every test here. The input is declared
    // ahead of the player, so it is destroyed after it and the player can't outlive the audio it
    // reads.
    explicit TInput(const QString &path)
        : audio(AudioWAVClass().Create())
    {
        audio->SetStreamName(path);
    }
    TAudio *get() const { return audio.get(); }
    // Left public because a test that calls Clear(true) must release() it. The player has then
    // deleted the object, and a second delete from this pointer would corrupt the heap.
    std::unique_ptr<TAudio> audio;
};

// Glues the device's separate writes back into one stream, so that a comparison with the file's
// data also catches a lost, repeated or swapped buffer. A start index at or past the end gives an
// empty array.
QByteArray joined(const QList<QByteArray> &buffers, qsizetype from = 0)
{
    QByteArray all;
    for (qsizetype i = from; i < buffers.size(); ++i)
        all += buffers.at(i);
    return all;
}

// The player's gain on 16-bit little-endian samples, as the test computes it.
QByteArray scaled16(const QByteArray &data, uint16_t volume)
{
    // The copy is changed in place. The loop needs two bytes per step, so an odd byte at the end
    // would stay as it was.
    QByteArray out = data;
    for (qsizetype i = 0; i + 1 < out.size(); i += 2) {
        // The uchar casts stop a negative char from filling the upper bits with ones: 0xFF as the
        // low byte must add 255, not -1. The outer int16_t then brings back the sample's sign.
        const auto sample = int16_t(uint16_t(uchar(out[i]) | (uchar(out[i + 1]) << 8)));
        // Division rounds towards zero. At volume 32,767 a sample of 1000 gives 32,767,000 /
        // 65,535 = 499, and -1000 gives -499, where a right shift would give -500. The captured
        // bytes are compared exactly, so the rounding matters.
        const auto value = int32_t(int64_t(sample) * volume / 65535);
        out[i] = char(value & 0xFF);
        out[i + 1] = char((value >> 8) & 0xFF);
    }
    return out;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot whose name ends in
// _data supplies the rows of its namesake. A failed QCOMPARE or QVERIFY returns from the slot at
// once, so cleanup that must happen belongs in a destructor or scope guard.
class tst_AudioPlayer : public QObject
{
    Q_OBJECT

private slots:
    void shortFileQueuesWhatItHas();
    void stopThenPlayResumesWhileDraining();
    void playAfterCloseGoesOnFromTheDecoder();
    void seekTakesEffectAtTheNextFill();
    void changeVolume_data();
    void changeVolume();
    void clearDropsQueuedBuffersAndLateReports();
    void clearReturnsWhenTheDeviceNeverStops();
    void refillGoesOnWhileTheOwnerIsBlocked();
    void geometry_data();
    void geometry();
    void noDeviceLeavesThePlayerStopped();

    void alsaCaptureHoldsTheData_data();
    void alsaCaptureHoldsTheData();
    void alsaNullEndsOnce();
    void alsaDefaultThatCannotOpen();
    void soundServerPlaysThroughABlockedOwner();

private:
    // One tree serves all the slots, which is why each test picks file names of its own.
    TempTree fTree;
};

// The 10,240 bytes make two full buffers of 4096 and one of 2048, so fewer buffers are queued than
// the ring can hold. The end must wait for the device to drain: completing the last buffer starts
// the drain, and only its finish reports the end and closes the device.
void tst_AudioPlayer::shortFileQueuesWhatItHas()
{
    TScriptedDevices devices;
    const QString path = fTree.path(QStringLiteral("short.wav"));
    const QByteArray data = WriteWav(path, 16, 2, 44100, 4096 * 2 + 2048);
    TInput input(path);
    TAudioPlayer player;
    int ends = 0;
    player.SetOnPlayEnd([&ends](TAudioPlayer *) { ++ends; });
    player.SetInputAudio(input.get());
    player.Play();
    QCOMPARE(player.Mode(), plmPlaying);
    QCOMPARE(devices.log->Written().size(), 3);
    QCOMPARE(devices.log->Written().at(2).size(), 2048);
    QCOMPARE(joined(devices.log->Written()), data);
    devices.Complete(3);
    QTRY_COMPARE(devices.log->Drains(), 1);
    QCOMPARE(ends, 0);
    devices.FinishDrain();
    QTRY_COMPARE(ends, 1);
    QCOMPARE(devices.log->closes, 1);
    QCOMPARE(player.Mode(), plmStopped);
    QVERIFY(!player.Active());
    // Gives a second end report, had one been posted, the chance to arrive before the count is
    // checked again.
    QCoreApplication::processEvents();
    QCOMPARE(ends, 1);
}

// Stop lets the queued buffers run out without refilling, and Play during that time takes up the
// same open device. Of 8 buffers two complete, 6 stay queued, and Play adds two more: 10 writes in
// all, still one opening.
void tst_AudioPlayer::stopThenPlayResumesWhileDraining()
{
    TScriptedDevices devices;
    const QString path = fTree.path(QStringLiteral("resume.wav"));
    const QByteArray data = WriteWav(path, 16, 2, 44100, 4096 * 20);
    TInput input(path);
    TAudioPlayer player;
    player.SetInputAudio(input.get());
    player.Play();
    QCOMPARE(devices.log->Written().size(), TAudioPlayer::kBufferCount);
    player.Stop();
    QCOMPARE(player.Mode(), plmStopped);
    devices.Complete(2);
    QTRY_COMPARE(player.QueuedBuffers(), 6u);
    QCOMPARE(devices.log->Written().size(), TAudioPlayer::kBufferCount); // draining: no refill
    player.Play();
    QCOMPARE(player.Mode(), plmPlaying);
    QCOMPARE(devices.log->opens, 1);
    QCOMPARE(devices.log->Written().size(), 10); // the ring is whole again
    // The first ten buffers' worth of data in order, so the pause neither skipped nor repeated
    // anything.
    QCOMPARE(joined(devices.log->Written()), data.left(4096 * 10));
    // One more completion shows that refilling works again after the resume, and not just the
    // top-up made inside Play.
    devices.Complete(1);
    QTRY_COMPARE(devices.log->Written().size(), 11);
}

// Once the stopped device has drained and closed, a new Play opens a second one but doesn't rewind
// the input. The sound goes on from wherever the decoder stands.
void tst_AudioPlayer::playAfterCloseGoesOnFromTheDecoder()
{
    TScriptedDevices devices;
    const QString path = fTree.path(QStringLiteral("again.wav"));
    const QByteArray data = WriteWav(path, 16, 2, 44100, 4096 * 40);
    TInput input(path);
    TAudioPlayer player;
    int ends = 0;
    player.SetOnPlayEnd([&ends](TAudioPlayer *) { ++ends; });
    player.SetInputAudio(input.get());
    player.Play();
    player.Stop();
    devices.Complete(TAudioPlayer::kBufferCount);
    QTRY_COMPARE(devices.log->Drains(), 1);
    devices.FinishDrain();
    QTRY_COMPARE(ends, 1);
    QVERIFY(!player.Initialized());
    // Read before the second Play, which moves the decoder on. The number of writes is kept too,
    // because the log runs on over both openings and this count is the index of the second
    // opening's first buffer.
    const qsizetype decoded = qsizetype(input.audio->BytePosition());
    const qsizetype before = devices.log->Written().size();
    player.Play();
    QCOMPARE(devices.log->opens, 2);
    QCOMPARE(player.Mode(), plmPlaying);
    QCOMPARE(devices.log->Written().at(before), data.mid(decoded, 4096));
}

// A seek during playback is just noted. The position stays at 0, even after a turn of the event
// loop, until a completed buffer makes the player fill again. That fill reads from byte 16 *
// 30,000 = 480,000, and a buffer holds 1024 frames of 2 bytes, so 2048 bytes are compared.
void tst_AudioPlayer::seekTakesEffectAtTheNextFill()
{
    TScriptedDevices devices;
    const QString path = fTree.path(QStringLiteral("seek.wav"));
    // 16-bit mono at 8 kHz: 16 bytes a millisecond, 40 seconds.
    const QByteArray data = WriteWav(path, 16, 1, 8000, 16 * 40000);
    TInput input(path);
    TAudioPlayer player;
    QList<uint32_t> reports;
    player.SetOnPosChange([&reports](TAudioPlayer *, uint32_t position) { reports << position; });
    player.SetInputAudio(input.get());
    player.Play();
    // Delivers the position reports of the first fill. Without a position above 0 here, the zeros
    // checked after the seek would prove nothing.
    QCoreApplication::processEvents();
    QVERIFY(player.Position() > 0);
    player.SetPosition(30000);
    QCOMPARE(player.Position(), 0u);
    QCoreApplication::processEvents();
    QCOMPARE(player.Position(), 0u);
    const qsizetype before = devices.log->Written().size();
    devices.Complete(1);
    QTRY_COMPARE(devices.log->Written().size(), before + 1);
    QCOMPARE(devices.log->Written().last(), data.mid(16 * 30000, 2048));
    // At least, not exactly, 30,000: the position counts what the decoder has read, which is
    // already past the point sought.
    QTRY_VERIFY(player.Position() >= 30000);
    QVERIFY(reports.last() >= 30000);
}

void tst_AudioPlayer::changeVolume_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("amount");
    QTest::addColumn<int>("newLeft");
    QTest::addColumn<int>("newRight");
    // The sides are limited separately: 60,000 + 10,000 stops at 65,535 while 1000 + 10,000 gives
    // 11,000. Going down, 3000 - 5000 must stop at 0 and not wrap round to 63,536 in 16 bits.
    QTest::newRow("up, held at the top") << 60000 << 1000 << 10000 << 65535 << 11000;
    QTest::newRow("down, held at zero") << 3000 << 3000 << -5000 << 0 << 0;
    QTest::newRow("nothing") << 65535 << 0 << 0 << 65535 << 0;
}

void tst_AudioPlayer::changeVolume()
{
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, amount);
    TAudioPlayer player;
    // Set to 0 first, so that the full volume expected of a new player can only come from
    // GetVolume. No input or device is needed for any of this.
    uint16_t l = 0;
    uint16_t r = 0;
    player.GetVolume(l, r);
    QCOMPARE(l, 65535);
    QCOMPARE(r, 65535);
    player.SetVolume(uint16_t(left), uint16_t(right));
    player.ChangeVolume(amount);
    player.GetVolume(l, r);
    QTEST(int(l), "newLeft");
    QTEST(int(r), "newRight");
}

// Clear must drop what is already on its way to this thread. Four completions are released with no
// event loop running, then Clear is called: no report may be delivered inside it, and none may
// turn up afterwards.
void tst_AudioPlayer::clearDropsQueuedBuffersAndLateReports()
{
    TScriptedDevices devices;
    const QString path = fTree.path(QStringLiteral("clear.wav"));
    WriteWav(path, 16, 2, 44100, 4096 * 40);
    TInput input(path);
    TAudioPlayer player;
    int reports = 0;
    bool inClear = false;
    bool deliveredInClear = false;
    player.SetOnPosChange([&](TAudioPlayer *, uint32_t) {
        ++reports;
        deliveredInClear = deliveredInClear || inClear;
    });
    player.SetInputAudio(input.get());
    player.Play();
    QCoreApplication::processEvents();
    // A completion and its position report are posted, not yet delivered.
    devices.Complete(4);
    const int reportsBefore = reports;
    inClear = true;
    // True makes the player delete the input. The release comes before the first check, because a
    // failing check would return and let TInput's destructor delete the audio a second time.
    player.Clear(true);
    inClear = false;
    input.audio.release(); // freed by Clear
    QVERIFY(!deliveredInClear);
    QCOMPARE(devices.log->resets, 1);
    QCOMPARE(devices.log->closes, 1);
    QCOMPARE(player.InputAudio(), nullptr);
    QCOMPARE(player.Duration(), 0u);
    QCOMPARE(player.Mode(), plmStopped);
    const qsizetype written = devices.log->Written().size();
    // Two turns of the loop, so that a call posted by a late call would be seen as well. Neither a
    // write nor a report may result.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(devices.log->Written().size(), written);
    QCOMPARE(reports, reportsBefore);
}

// With neverIdle set the device doesn't come to rest after a reset. Clear must still return, close
// the device and free the input. A wait without a limit would hang the test here.
void tst_AudioPlayer::clearReturnsWhenTheDeviceNeverStops()
{
    TScriptedDevices devices;
    devices.log->neverIdle = true;
    const QString path = fTree.path(QStringLiteral("stuck.wav"));
    WriteWav(path, 16, 2, 44100, 4096 * 40);
    TInput input(path);
    TAudioPlayer player;
    player.SetInputAudio(input.get());
    player.Play();
    player.Clear(true);
    input.audio.release();
    QCOMPARE(player.InputAudio(), nullptr);
    QCOMPARE(devices.log->closes, 1);
    QVERIFY(!player.Active());
}

// Every write completes inside itself, so the player has to refill at full speed. The owner's
// thread is blocked in WaitForDrain meanwhile, which means that refilling can't depend on calls
// delivered through its event loop.
void tst_AudioPlayer::refillGoesOnWhileTheOwnerIsBlocked()
{
    TScriptedDevices devices;
    devices.log->completeInWrite = true;
    const QString path = fTree.path(QStringLiteral("instant.wav"));
    // A minute of CD audio: 2,584 buffers, far more than one turn of the event loop may take.
    const QByteArray data = WriteWav(path, 16, 2, 44100, 44100 * 4 * 60);
    TInput input(path);
    TAudioPlayer player;
    int ends = 0;
    player.SetOnPlayEnd([&ends](TAudioPlayer *) { ++ends; });
    QList<uint32_t> reports;
    player.SetOnPosChange([&reports](TAudioPlayer *, uint32_t position) { reports << position; });
    player.SetInputAudio(input.get());
    player.Play();
    // The whole file goes to the device while this thread runs no event loop at all.
    QVERIFY(devices.log->WaitForDrain(60000));
    QCOMPARE(devices.log->Drains(), 1);
    QCOMPARE(joined(devices.log->Written()), data);
    // The reports posted during the wait are delivered only now. The end is still held back, since
    // the drain hasn't been finished.
    QTRY_VERIFY(!reports.isEmpty() && reports.last() >= 59000);
    QCOMPARE(ends, 0);
    devices.FinishDrain();
    QTRY_COMPARE(ends, 1);
    QCOMPARE(devices.log->opens, 1);
}

// A frame takes channels times bytes per sample, and a buffer holds 1024 frames whatever the
// format: 24-bit stereo gives 2 * 3 = 6 bytes a frame and 6 * 1024 = 6144 a buffer.
void tst_AudioPlayer::geometry_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("align");
    QTest::addColumn<int>("bufferBytes");
    QTest::newRow("8-bit mono") << 8 << 1 << 1 << 1024;
    QTest::newRow("16-bit stereo") << 16 << 2 << 4 << 4096;
    QTest::newRow("24-bit stereo") << 24 << 2 << 6 << 6144;
}

void tst_AudioPlayer::geometry()
{
    QFETCH(int, bits);
    QFETCH(int, channels);
    TScriptedDevices devices;
    const QString path = fTree.path(QStringLiteral("geometry-%1-%2.wav").arg(bits).arg(channels));
    // At 65,536 bytes the file is longer than the largest buffer tested, so the first write is a
    // full one.
    WriteWav(path, uint16_t(bits), uint16_t(channels), 22050, 65536);
    TInput input(path);
    TAudioPlayer player;
    player.SetInputAudio(input.get());
    player.Play();
    QTEST(int(player.BlockAlign()), "align");
    QTEST(int(player.WaveBufSize()), "bufferBytes");
    QTEST(int(devices.log->Written().first().size()), "bufferBytes");
    QCOMPARE(int(devices.log->format.bitsPerSample), bits);
    QCOMPARE(int(devices.log->format.channels), channels);
    QCOMPARE(devices.log->format.sampleRate, 22050u);
    QCOMPARE(devices.log->format.framesPerPeriod, 1024u);
    // False leaves the input with TInput, which frees it.
    player.Clear(false);
}

// A device that fails to open leaves its error text and a stopped player. No end is reported, not
// even after a turn of the event loop, since nothing was played.
void tst_AudioPlayer::noDeviceLeavesThePlayerStopped()
{
    TScriptedDevices devices;
    devices.log->failOpen = true;
    const QString path = fTree.path(QStringLiteral("nodevice.wav"));
    WriteWav(path, 16, 2, 44100, 8192);
    TInput input(path);
    TAudioPlayer player;
    int ends = 0;
    player.SetOnPlayEnd([&ends](TAudioPlayer *) { ++ends; });
    player.SetInputAudio(input.get());
    player.Play();
    QCOMPARE(player.Mode(), plmStopped);
    QCOMPARE(player.DeviceErrorText(), QStringLiteral("No such file or directory"));
    QCoreApplication::processEvents();
    QCOMPARE(ends, 0);
}

// ---- the ALSA device

void tst_AudioPlayer::alsaCaptureHoldsTheData_data()
{
    // A seek of -1 means none, and a volume of 65,535 leaves the samples as they are.
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("seek");
    QTest::addColumn<int>("volume");
    // Written inside Write while the device has room, or every buffer by the feeder thread.
    QTest::addColumn<bool>("feederOnly");
    QTest::newRow("3 s stereo to its end") << 16 << 2 << 3 << -1 << 65535 << false;
    QTest::newRow("seek to 1,500 ms first") << 16 << 2 << 3 << 1500 << 65535 << false;
    QTest::newRow("volume 32,767") << 16 << 2 << 1 << -1 << 32767 << false;
    QTest::newRow("8-bit mono") << 8 << 1 << 1 << -1 << 65535 << false;
    QTest::newRow("24-bit stereo") << 24 << 2 << 1 << -1 << 65535 << false;
    QTest::newRow("3 s stereo by the feeder") << 16 << 2 << 3 << -1 << 65535 << true;
    QTest::newRow("seek and 24-bit by the feeder") << 24 << 2 << 3 << 1500 << 65535 << true;
}

// ALSA's "default" becomes a file plugin here, so the capture shows byte for byte what reached the
// device. It must equal the data, cut at the seek point and scaled by the volume.
void tst_AudioPlayer::alsaCaptureHoldsTheData()
{
    QFETCH(int, bits);
    QFETCH(int, channels);
    QFETCH(int, seconds);
    QFETCH(int, seek);
    QFETCH(int, volume);
    QFETCH(bool, feederOnly);
    if (feederOnly)
        SetWaveOutDeviceFactory(
            [] { return CreateAlsaWaveOutDevice("default", TAlsaFeeding::FeederOnly); });
    // The factory is global. The guard puts it back however the slot ends, so a feeder-only row
    // can't affect the rows and tests after it.
    const auto restore = qScopeGuard([] { SetWaveOutDeviceFactory(nullptr); });
    // The row's name goes into the names of the capture, the configuration and the WAV, so no row
    // reads what another left behind.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_');
    const QString capture = fTree.path(QStringLiteral("capture-%1.raw").arg(tag));
    // alsa-lib reads this file in place of the system's configuration, so the variable has to be
    // set before Play opens the device.
    qputenv("ALSA_CONFIG_PATH",
            QFile::encodeName(AlsaConfig(
                fTree.path(), QStringLiteral("file-%1.conf").arg(tag), FileCapture(capture))));
    const QString path = fTree.path(QStringLiteral("alsa-%1.wav").arg(tag));
    const uint32_t bytesPerSecond = 44100u * uint32_t(channels) * uint32_t(bits / 8);
    const QByteArray data = WriteWav(
        path, uint16_t(bits), uint16_t(channels), 44100, bytesPerSecond * uint32_t(seconds));
    TInput input(path);
    TAudioPlayer player;
    int ends = 0;
    player.SetOnPlayEnd([&ends](TAudioPlayer *) { ++ends; });
    player.SetInputAudio(input.get());
    // Volume and seek are set before Play so that the very first buffer has both. Otherwise the
    // capture would begin with unscaled samples or with the start of the file.
    player.SetVolume(uint16_t(volume), uint16_t(volume));
    if (seek >= 0)
        player.SetPosition(uint32_t(seek));
    player.Play();
    QCOMPARE(player.Mode(), plmPlaying);
    QTRY_COMPARE_WITH_TIMEOUT(ends, 1, 120000);
    QVERIFY2(player.DeviceErrorText().isEmpty(), qPrintable(player.DeviceErrorText()));
    QFile file(capture);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray captured = file.readAll();
    // For 16-bit stereo 1500 ms is 176,400 * 1500 / 1000 = 264,600 bytes, or 66,150 whole frames.
    // In 24-bit the same frames take 396,900 bytes.
    QByteArray expected = seek >= 0 ? data.mid(qsizetype(bytesPerSecond) * seek / 1000) : data;
    if (seek == 1500 && bits == 16)
        QCOMPARE(qsizetype(bytesPerSecond) * seek / 1000, 264600);
    // The one row with a lower volume is 16-bit, the only depth scaled16 can handle.
    if (volume != 65535)
        expected = scaled16(expected, uint16_t(volume));
    // Sizes first: a lost or extra tail then shows as two numbers.
    QCOMPARE(captured.size(), expected.size());
    QVERIFY(captured == expected);
    player.Clear(false);
}

// ALSA's null device discards what it is given. Two seconds of sound must still lead to exactly
// one end and a closed device.
void tst_AudioPlayer::alsaNullEndsOnce()
{
    qputenv(
        "ALSA_CONFIG_PATH",
        QFile::encodeName(AlsaConfig(fTree.path(), QStringLiteral("null.conf"), "{ type null }")));
    const QString path = fTree.path(QStringLiteral("null.wav"));
    WriteWav(path, 16, 2, 44100, 44100 * 4 * 2);
    TInput input(path);
    TAudioPlayer player;
    int ends = 0;
    player.SetOnPlayEnd([&ends](TAudioPlayer *) { ++ends; });
    player.SetInputAudio(input.get());
    player.Play();
    QTRY_COMPARE_WITH_TIMEOUT(ends, 1, 120000);
    // Whatever the device still had to say is dropped with it.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(ends, 1);
    QCOMPARE(player.Mode(), plmStopped);
    QVERIFY(!player.Active());
    player.Clear(false);
}

// Points "default" at a hardware card number no machine is expected to have. The error text must
// be there, but its wording isn't checked.
void tst_AudioPlayer::alsaDefaultThatCannotOpen()
{
    qputenv("ALSA_CONFIG_PATH",
            QFile::encodeName(AlsaConfig(
                fTree.path(), QStringLiteral("nocard.conf"), "{ type hw card 57 device 0 }")));
    const QString path = fTree.path(QStringLiteral("nocard.wav"));
    WriteWav(path, 16, 2, 44100, 8192);
    TInput input(path);
    TAudioPlayer player;
    player.SetInputAudio(input.get());
    player.Play();
    QCOMPARE(player.Mode(), plmStopped);
    QVERIFY(!player.Active());
    QVERIFY(!player.DeviceErrorText().isEmpty());
    player.Clear(false);
}

// The owner's thread is held up while the sound server takes 24 more buffers, about 0.56 s of
// sound. The file lasts 3 s, so there is enough left to play. No underrun may be counted.
void tst_AudioPlayer::soundServerPlaysThroughABlockedOwner()
{
#ifdef ZELVO_THREAD_CHECK
    // The sound server's client library runs threads of its own inside this process, handing
    // buffers over by means ThreadSanitizer cannot see. The player's own threads are checked by
    // the scripted-device and ALSA cases above.
    QSKIP("the sound server's client threads are not built for ThreadSanitizer");
#endif
    TServedDevices devices(fTree.path(QStringLiteral("server")));
    QVERIFY2(devices.Start(), "pulseaudio did not start");
    const std::shared_ptr<TTaken> taken = devices.Taken;
    const QString path = fTree.path(QStringLiteral("server.wav"));
    WriteWav(path, 16, 2, 44100, 44100 * 4 * 3);
    TInput input(path);
    TAudioPlayer player;
    int ends = 0;
    player.SetOnPlayEnd([&ends](TAudioPlayer *) { ++ends; });
    player.SetInputAudio(input.get());
    player.Play();
    QVERIFY2(player.Mode() == plmPlaying, qPrintable(player.DeviceErrorText()));
    // A slot that holds the owner's thread while the device plays three turns of the ring, far
    // longer than the ring and the device's own buffer last.
    bool playedThrough = false;
    // Queued, so it runs on the first turn of the loop inside the wait below, and Count is read at
    // that moment. The call is bound to the player and is dropped if the player is destroyed
    // first.
    QMetaObject::invokeMethod(
        &player,
        [&] {
            playedThrough = taken->WaitFor(taken->Count() + 3 * TAudioPlayer::kBufferCount, 30000);
        },
        Qt::QueuedConnection);
    QTRY_COMPARE_WITH_TIMEOUT(ends, 1, 120000);
    QVERIFY2(player.DeviceErrorText().isEmpty(), qPrintable(player.DeviceErrorText()));
    QCOMPARE(player.Underruns(), 0u);
    QVERIFY(playedThrough);
    player.Clear(false);
}

// A QCoreApplication is enough: the tests need an event loop for the posted calls but no display.
QTEST_GUILESS_MAIN(tst_AudioPlayer)
#include "tst_audioplayer.moc"
