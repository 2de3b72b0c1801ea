// The audio viewer's frame offscreen, playing into a device whose completions the test releases:
// the codec it picks, the play lists it reads, its keys, buttons and gauges; then through a sound
// server in real time while the window's thread is busy.
#include "audio/audiomodule.h"
#include "audio/taudio.h"
#include "audio/taudioacm.h"
#include "audio/taudiowav.h"
#include "audio/taudiowma.h"
#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "filesystem/tzelvodiskfile.h"
#include "foundation/languages.h"
#include "playertesttools.h"
#include "tests/common/temptree.h"
#include "tests/viewers/messagecatcher.h"
#include "viewers/tzelvoaudioviewer.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTest>

using namespace PlayerTest;

namespace {

// A WAV header with another format tag (IMA ADPCM: 0x11) over some bytes.
void writeCompressedWav(const QString &path)
{
    // The length is given because the literal contains zero bytes, at which a constructor without
    // it would stop.
    QByteArray file("RIFF\x00\x00\x00\x00WAVEfmt \x14\x00\x00\x00", 20);
    // The array's 20 bytes match the chunk size of 0x14 written just before it. The cast on 0xF9
    // is needed where char is signed, as a braced list refuses a value that doesn't fit.
    const char format[20]
        = {0x11, 0, 1, 0, 0x40, 0x1F, 0, 0, 0, 0x10, 0, 0, 0, 1, 4, 0, 2, 0, (char)0xF9, 1};
    file.append(format, 20);
    file.append("data", 4);
    // Little-endian 0x0100, the 256 bytes of the body appended next.
    file.append("\x00\x01\x00\x00", 4);
    file.append(QByteArray(256, '\x11'));
    QFile out(path);
    if (out.open(QIODevice::WriteOnly))
        out.write(file);
}

// Hands the frame a key press directly, without focus, a shown window or event delivery. The
// result says whether the frame used the key.
bool frameKey(TAudioViewFrame &frame, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    return frame.FrameKeyDown(&event);
}

} // namespace

// The tests share one temporary tree and keep apart by file name or sub folder. Those that play
// install scripted devices before making the frame, so that the frame is destroyed first.
class tst_AudioViewer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void codecChoice_data();
    void codecChoice();
    void fileNoCodecReadsShowsTheMessage();
    void playListLines_data();
    void playListLines();
    void playListSkipsFailingEntries();
    void failingLastEntryEndsTheList();
    void missingPlayListIsEmpty();
    void keys_data();
    void keys();
    void controlKeysStepThroughTheList();
    void listEndsDoNothing();
    void pauseCaptionToggles();
    void gaugeText();
    void volumeClicks_data();
    void volumeClicks();
    void viewerRegistryOffersTheExtensions();
    void busyWindowLeavesThePlaybackWhole();

private:
    TempTree fTree;
};

// Runs before all the other slots. They compare captions and messages with GetLangText, and
// CreateCodec has to find the codecs registered.
void tst_AudioViewer::initTestCase()
{
    QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
    RegisterAudioCodecs();
}

// The codec is expected by its class name, and an empty name means that none is found. Several
// extensions share one class, so its name is fetched once.
void tst_AudioViewer::codecChoice_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("codec");
    const QString wma = AudioWMAClass().ClassName();
    QTest::newRow("upper-case mp3") << QStringLiteral("song.MP3") << wma;
    QTest::newRow("wma") << QStringLiteral("song.wma") << wma;
    QTest::newRow("PCM wav") << QStringLiteral("pcm.wav") << AudioWAVClass().ClassName();
    QTest::newRow("IMA ADPCM wav") << QStringLiteral("ima.wav") << AudioACMClass().ClassName();
    QTest::newRow("ogg") << QStringLiteral("song.ogg") << QStringLiteral("TAudioOGG");
    QTest::newRow("flac") << QStringLiteral("song.flac") << wma;
    QTest::newRow("m4a") << QStringLiteral("song.m4a") << wma;
    QTest::newRow("aac") << QStringLiteral("song.aac") << wma;
    QTest::newRow("aiff") << QStringLiteral("song.aiff") << QString();
}

// The two WAV files have the same extension and differ in their contents, so the choice between
// them must come from the header. The other files hold nothing but 64 letters, which leaves their
// extension to decide.
void tst_AudioViewer::codecChoice()
{
    QFETCH(QString, name);
    QFETCH(QString, codec);
    const QString path = fTree.path(name);
    if (name == u"pcm.wav")
        WriteWav(path, 16, 2, 44100, 4096);
    else if (name == u"ima.wav")
        writeCompressedWav(path);
    else
        fTree.file(name, QByteArray(64, 'x'));
    const std::unique_ptr<TAudio> audio = TAudioViewFrame::CreateCodec(path);
    // CreateCodec returns null for a file it has no codec for, which is compared as an empty name.
    QCOMPARE(audio ? audio->AudioClass().ClassName() : QString(), codec);
}

// An extension without a codec gives its message exactly once. The player is left without input
// and no device is opened.
void tst_AudioViewer::fileNoCodecReadsShowsTheMessage()
{
    TScriptedDevices devices;
    const QString path = fTree.file(QStringLiteral("tune.aiff"), QByteArray(100, 'f'));
    TMessageCatcher catcher;
    TAudioViewFrame frame;
    frame.SetPlayFile(path);
    QCOMPARE(catcher.texts, QStringList{GetLangText(40243)});
    QCOMPARE(frame.AudioPlayer()->InputAudio(), nullptr);
    QCOMPARE(devices.log->opens, 0);
    QVERIFY(!frame.PlayListMode());
}

void tst_AudioViewer::playListLines_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("entries");
    // Relative entries are resolved against the folder of the list itself, not the working
    // directory.
    const QString dir = fTree.path(QStringLiteral("lists"));
    // The literal is split because a hex escape takes in every hex digit after it: written as one,
    // the "a" of a.wav would become part of the last byte of the mark.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                   "a.wav\n")
                                     << QStringList{dir + QStringLiteral("/a.wav")};
    // A lone 0xE9 before a full stop isn't valid UTF-8, so the line has to be read as
    // Windows-1252. The next row spells the same name in UTF-8 without a mark and must give the
    // same path.
    QTest::newRow("Windows-1252") << QByteArray("Caf\xE9.wav\r\n")
                                  << QStringList{dir + QStringLiteral("/Caf\u00e9.wav")};
    QTest::newRow("UTF-8 without mark")
        << QByteArray("Caf\xC3\xA9.wav\n") << QStringList{dir + QStringLiteral("/Caf\u00e9.wav")};
    QTest::newRow("directives skipped")
        << QByteArray("#EXTM3U\n#EXTINF:123,Artist - Title\na.wav\n")
        << QStringList{dir + QStringLiteral("/a.wav")};
    QTest::newRow("blank and padded lines")
        << QByteArray("\n   \n\t b.wav \t\n\r\n") << QStringList{dir + QStringLiteral("/b.wav")};
    QTest::newRow("sub folder") << QByteArray("sub/a.wav\n")
                                << QStringList{dir + QStringLiteral("/sub/a.wav")};
    QTest::newRow("absolute") << QByteArray("/music/x.wav\n") << QStringList{"/music/x.wav"};
    // The URI's escapes are decoded, so %20 becomes a space in the path.
    QTest::newRow("file URI") << QByteArray("file:///music/a%20b.wav\n")
                              << QStringList{"/music/a b.wav"};
    QTest::newRow("backslash is a character")
        << QByteArray("a\\b.wav\n") << QStringList{dir + QStringLiteral("/a\\b.wav")};
}

void tst_AudioViewer::playListLines()
{
    QFETCH(QByteArray, content);
    const QString list
        = fTree.file(QStringLiteral("lists/%1.m3u")
                         .arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_')),
                     content);
    // The relative entries name files that were not created. Reading a list returns them all the
    // same: whether an entry can be opened shows only when it is played.
    QTEST(TAudioViewFrame::ReadPlayList(list), "entries");
}

// An entry that can't be opened stays in the list, marked as failed, and the next one is tried.
// The directive isn't an entry, so the list has three, and playing starts at index 1.
void tst_AudioViewer::playListSkipsFailingEntries()
{
    TScriptedDevices devices;
    const QByteArray a = WriteWav(fTree.path(QStringLiteral("pl/a.wav")), 16, 2, 44100, 8192);
    fTree.folder(QStringLiteral("pl"));
    WriteWav(fTree.path(QStringLiteral("pl/a.wav")), 16, 2, 44100, 8192);
    WriteWav(fTree.path(QStringLiteral("pl/b.wav")), 16, 2, 44100, 8192, 9);
    const QString list
        = fTree.file(QStringLiteral("pl/list.m3u"), "#EXTM3U\nmissing.wav\na.wav\nb.wav\n");
    TAudioViewFrame frame;
    frame.SetPlayList(list);
    QVERIFY(frame.PlayListMode());
    QCOMPARE(frame.Entries().size(), 3);
    QVERIFY(frame.EntryFailed(0));
    QVERIFY(!frame.EntryFailed(1));
    QCOMPARE(frame.CurrentEntry(), 1);
    QCOMPARE(frame.AudioPlayer()->Mode(), plmPlaying);
    // The missing file was given up before a device was opened for it.
    QCOMPARE(devices.log->opens, 1);
    QString text;
    QColor color;
    frame.EntryLook(0, text, color);
    QCOMPARE(text, QStringLiteral("missing (open failed)"));
    // A failed entry is drawn in the palette's disabled text colour, so the expected value is
    // taken from the frame and not written as a fixed colour.
    QCOMPARE(color, frame.palette().color(QPalette::Disabled, QPalette::WindowText));
    frame.EntryLook(1, text, color);
    QCOMPARE(text, QStringLiteral("a"));
    QCOMPARE(color, frame.palette().color(QPalette::WindowText));
    QVERIFY(frame.InformationBar()->Caption().startsWith(QStringLiteral("a.wav  ")));

    // The end of a.wav plays b.wav.
    devices.Complete(2);
    QTRY_COMPARE(devices.log->Drains(), 1);
    devices.FinishDrain();
    QTRY_COMPARE(frame.CurrentEntry(), 2);
    QCOMPARE(devices.log->opens, 2);
    QCOMPARE(frame.AudioPlayer()->Mode(), plmPlaying);
}

// When the entry after the one just played can't be opened and is the last, playing stops there.
// The frame stays on the failed entry and doesn't wrap round to the first.
void tst_AudioViewer::failingLastEntryEndsTheList()
{
    TScriptedDevices devices;
    fTree.folder(QStringLiteral("pl2"));
    WriteWav(fTree.path(QStringLiteral("pl2/a.wav")), 16, 2, 44100, 4096);
    const QString list = fTree.file(QStringLiteral("pl2/list.m3u"), "a.wav\ngone.wav\n");
    TAudioViewFrame frame;
    frame.SetPlayList(list);
    QCOMPARE(frame.CurrentEntry(), 0);
    // One buffer is all there is: the file has 4096 bytes.
    devices.Complete(1);
    QTRY_COMPARE(devices.log->Drains(), 1);
    devices.FinishDrain();
    QTRY_VERIFY(frame.EntryFailed(1));
    QCOMPARE(frame.CurrentEntry(), 1);
    QCOMPARE(frame.AudioPlayer()->Mode(), plmStopped);
    QCOMPARE(frame.AudioPlayer()->InputAudio(), nullptr);
    QCOMPARE(devices.log->opens, 1);
}

// A list that can't be read gives no entries and opens nothing, but the frame still takes its
// folder from the path.
void tst_AudioViewer::missingPlayListIsEmpty()
{
    TScriptedDevices devices;
    TAudioViewFrame frame;
    frame.SetPlayList(fTree.path(QStringLiteral("nowhere/list.m3u")));
    QVERIFY(frame.Entries().isEmpty());
    QCOMPARE(devices.log->opens, 0);
    QCOMPARE(frame.Directory(), fTree.path(QStringLiteral("nowhere")));
}

// The expected value is the seek left pending after the key. Arrows move 10 s from the reported
// position, which is a codec chunk of 512 ms beyond the seek made first. The result is kept
// between 0 and 5 s before the end.
void tst_AudioViewer::keys_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("at"); // a seek made and reported first; -1: none
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("used");
    QTest::addColumn<uint>("pending");
    const int none = Qt::NoModifier;
    QTest::newRow("Home") << 60 << 20000 << int(Qt::Key_Home) << none << true << 0u;
    // 3 s less 5 s would be negative, so the target is 0.
    QTest::newRow("End, 3 s") << 3 << -1 << int(Qt::Key_End) << none << true << 0u;
    QTest::newRow("End, 60 s") << 60 << -1 << int(Qt::Key_End) << none << true << 55000u;
    QTest::newRow("Left at 4 s") << 60 << 4000 << int(Qt::Key_Left) << none << true << 0u;
    // 30,000 + 512 - 10,000 = 20,512. At 4 s the same step falls below 0 and is held there.
    QTest::newRow("Left at 30 s") << 60 << 30000 << int(Qt::Key_Left) << none << true << 20512u;
    // 57,512 + 10,000 would pass the end, so the target is the one End uses: 60,000 - 5000 =
    // 55,000.
    QTest::newRow("Right near the end")
        << 60 << 57000 << int(Qt::Key_Right) << none << true << 55000u;
    QTest::newRow("Right at 4 s") << 60 << 4000 << int(Qt::Key_Right) << none << true << 14512u;
    // With Shift or Alt the plain keys are refused, and the pending position must still say that
    // there is no seek.
    QTest::newRow("Shift+Right") << 60 << 4000 << int(Qt::Key_Right) << int(Qt::ShiftModifier)
                                 << false << TAudioPlayer::kNoSeek;
    QTest::newRow("Alt+Home") << 60 << 4000 << int(Qt::Key_Home) << int(Qt::AltModifier) << false
                              << TAudioPlayer::kNoSeek;
    QTest::newRow("Space") << 60 << 4000 << int(Qt::Key_Space) << none << false
                           << TAudioPlayer::kNoSeek;
}

void tst_AudioViewer::keys()
{
    QFETCH(int, seconds);
    QFETCH(int, at);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    TScriptedDevices devices;
    // 16-bit mono at 8 kHz: 16 bytes a millisecond, a chunk of the codec is 512 ms.
    const QString path = fTree.path(QStringLiteral("keys-%1.wav").arg(seconds));
    WriteWav(path, 16, 1, 8000, uint32_t(16000 * seconds));
    TAudioViewFrame frame;
    frame.SetPlayFile(path);
    TAudioPlayer *player = frame.AudioPlayer();
    QCOMPARE(player->Mode(), plmPlaying);
    // The first seek has to be used up by a fill before the key is pressed. Otherwise it would
    // still be pending, and a row where the key does nothing would find it instead of kNoSeek.
    if (at >= 0) {
        player->SetPosition(uint32_t(at));
        devices.Complete(1);
        QTRY_COMPARE(player->Position(), uint32_t(at + 512));
    }
    QTEST(frameKey(frame, key, Qt::KeyboardModifiers(modifiers)), "used");
    // No buffer completes after the key, so the seek it asked for hasn't been taken by a fill yet.
    QTEST(uint(player->PendingPosition()), "pending");
}

// With Ctrl held, Left and Right change the entry, and an added Alt or Shift doesn't prevent it,
// unlike with the plain arrows. Up and Down change the volume by 1000 a side.
void tst_AudioViewer::controlKeysStepThroughTheList()
{
    TScriptedDevices devices;
    fTree.folder(QStringLiteral("ck"));
    for (const char *name : {"a", "b", "c"})
        WriteWav(
            fTree.path(QStringLiteral("ck/%1.wav").arg(QLatin1String(name))), 16, 2, 44100, 40960);
    const QString list = fTree.file(QStringLiteral("ck/list.m3u"), "a.wav\nb.wav\nc.wav\n");
    TAudioViewFrame frame;
    frame.SetPlayList(list);
    QVERIFY(frameKey(frame, Qt::Key_Right, Qt::ControlModifier));
    QCOMPARE(frame.CurrentEntry(), 1);
    QVERIFY(frameKey(frame, Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier));
    QCOMPARE(frame.CurrentEntry(), 2);
    QVERIFY(frameKey(frame, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier));
    QCOMPARE(frame.CurrentEntry(), 1);
    // One opening for the list's first entry and one for each of the three steps.
    QCOMPARE(devices.log->opens, 4);

    uint16_t left = 0;
    uint16_t right = 0;
    QVERIFY(frameKey(frame, Qt::Key_Up, Qt::ControlModifier));
    frame.AudioPlayer()->GetVolume(left, right);
    QCOMPARE(left, 65535);
    // Full volume reads 999 after a key, while volumeClicks expects 1000 after a click at the
    // right edge. The gauge therefore depends on how the volume was set.
    QCOMPARE(frame.VolumeGauge()->Progress(), 999);
    // Unequal sides show that each has its own limit. Left goes from 500 to 0 and not to -500, so
    // the following step up takes it to 1000, and the old difference between the sides isn't
    // restored.
    frame.AudioPlayer()->SetVolume(500, 64000);
    QVERIFY(frameKey(frame, Qt::Key_Down, Qt::ControlModifier));
    frame.AudioPlayer()->GetVolume(left, right);
    QCOMPARE(left, 0);
    QCOMPARE(right, 63000);
    QVERIFY(frameKey(frame, Qt::Key_Up, Qt::ControlModifier));
    frame.AudioPlayer()->GetVolume(left, right);
    QCOMPARE(left, 1000);
    QCOMPARE(right, 64000);
}

// Previous on the first entry and Next on the last must not even restart the entry that is
// playing, which the unchanged number of openings shows.
void tst_AudioViewer::listEndsDoNothing()
{
    TScriptedDevices devices;
    fTree.folder(QStringLiteral("ends"));
    WriteWav(fTree.path(QStringLiteral("ends/a.wav")), 16, 2, 44100, 40960);
    WriteWav(fTree.path(QStringLiteral("ends/b.wav")), 16, 2, 44100, 40960);
    const QString list = fTree.file(QStringLiteral("ends/list.m3u"), "a.wav\nb.wav\n");
    TAudioViewFrame frame;
    frame.SetPlayList(list);
    frame.Previous();
    QCOMPARE(frame.CurrentEntry(), 0);
    QCOMPARE(devices.log->opens, 1);
    frame.Next();
    QCOMPARE(frame.CurrentEntry(), 1);
    frame.Next();
    QCOMPARE(frame.CurrentEntry(), 1);
    QCOMPARE(devices.log->opens, 2);
    QCOMPARE(frame.AudioPlayer()->Mode(), plmPlaying);
}

// The caption names what the next click will do. Pausing stops the player while its buffers are
// still queued on the open device, so going on needs no second opening.
void tst_AudioViewer::pauseCaptionToggles()
{
    TScriptedDevices devices;
    const QString path = fTree.path(QStringLiteral("pause.wav"));
    WriteWav(path, 16, 2, 44100, 409600);
    TAudioViewFrame frame;
    frame.SetPlayFile(path);
    QCOMPARE(frame.PauseButton()->Caption(), GetLangText(40242));
    frame.PauseClick();
    QCOMPARE(frame.AudioPlayer()->Mode(), plmStopped);
    QCOMPARE(frame.PauseButton()->Caption(), GetLangText(40238));
    frame.PauseClick();
    QCOMPARE(frame.AudioPlayer()->Mode(), plmPlaying);
    QCOMPARE(frame.PauseButton()->Caption(), GetLangText(40242));
    QCOMPARE(devices.log->opens, 1);
    // Ties the two text numbers to their English words. Without this, the checks above would pass
    // with any pair of texts.
    QCOMPARE(GetLangText(40242), QStringLiteral("Pause"));
    QCOMPARE(GetLangText(40238), QStringLiteral("Resume"));
}

void tst_AudioViewer::gaugeText()
{
    TScriptedDevices devices;
    // 8-bit mono at 8 kHz, three minutes: a chunk of the codec is 1,024 ms.
    const QString path = fTree.path(QStringLiteral("gauge.wav"));
    WriteWav(path, 8, 1, 8000, 8000 * 180);
    TAudioViewFrame frame;
    frame.SetPlayFile(path);
    // The fill after the seek reads one chunk of 1024 ms, which brings the position to exactly
    // 65,000.
    frame.AudioPlayer()->SetPosition(65000 - 1024);
    devices.Complete(1);
    QTRY_COMPARE(frame.PositionGauge()->Caption(), QStringLiteral("00:01:05 / 00:03:00"));
    // In thousandths of the duration, rounded down: 65,000 * 1000 / 180,000 = 361.
    QCOMPARE(frame.PositionGauge()->Progress(), 361);
    // 25 hours and 61 seconds: the hours start again at 24, which leaves 01:01:01.
    QCOMPARE(TAudioViewFrame::TimeText(3600000 * 25 + 61000), QStringLiteral("01:01:01"));

    // Played to its end, the gauge reads the duration.
    frame.AudioPlayer()->SetPosition(178000);
    // Completes whole rings and delivers the calls they post until the player asks for the drain.
    // The test of Active ends the loop should the player close first.
    while (frame.AudioPlayer()->Active() && devices.log->Drains() == 0) {
        devices.Complete(TAudioPlayer::kBufferCount);
        QCoreApplication::processEvents();
    }
    devices.FinishDrain();
    QTRY_COMPARE(frame.PositionGauge()->Caption(), QStringLiteral("00:03:00 / 00:03:00"));
    QCOMPARE(frame.PositionGauge()->Progress(), 1000);

    // A click on the gauge seeks by its fraction.
    frame.GaugeClick(frame.PositionGauge()->width() / 2);
    // Half of three minutes is 90,000 ms. The tolerance of a second covers the pixel rounding of
    // the gauge's width. Playing has ended, so no fill takes the seek before it is read.
    QVERIFY(qAbs(int(frame.AudioPlayer()->PendingPosition()) - 90000) < 1000);
}

void tst_AudioViewer::volumeClicks_data()
{
    QTest::addColumn<int>("where"); // 0 left, 1 middle, 2 right edge
    QTest::addColumn<int>("volume");
    QTest::addColumn<int>("progress");
    QTest::newRow("left edge") << 0 << 0 << 0;
    // Half of 65,535 is 32,767.5, and the value expected is the one rounded up.
    QTest::newRow("middle") << 1 << 32768 << 500;
    QTest::newRow("right edge") << 2 << 65535 << 1000;
}

void tst_AudioViewer::volumeClicks()
{
    QFETCH(int, where);
    TAudioViewFrame frame;
    TAeroPanel *gauge = frame.VolumeGauge();
    // An even width puts the middle on a whole pixel: the three rows click at 0, 56 and 112. The
    // last lies one past the final pixel and must give the full volume.
    gauge->resize(112, gauge->height());
    const int x = where * gauge->width() / 2;
    frame.VolumeClick(x);
    uint16_t left = 0;
    uint16_t right = 0;
    frame.AudioPlayer()->GetVolume(left, right);
    QTEST(int(left), "volume");
    QTEST(int(right), "volume");
    QTEST(gauge->Progress(), "progress");
}

void tst_AudioViewer::viewerRegistryOffersTheExtensions()
{
    // The class answers for the list of extensions whatever the filter asks.
    struct TCase
    {
        const char *name;
        bool offered;
    };
    // Upper case counts as the same extension, and a play list is offered like a sound file. For
    // a.wav.txt the last extension decides, so it is refused.
    const TCase cases[] = {{"a.MP3", true},
                           {"a.flac", true},
                           {"a.m3u", true},
                           {"a.aac", true},
                           {"a.mp4", false},
                           {"a.wav.txt", false}};
    for (const TCase &c : cases) {
        const QString path = fTree.file(QStringLiteral("reg/%1").arg(QLatin1String(c.name)), "x");
        std::unique_ptr<TZelvoDiskFile> item = DiskFileFromPath(path);
        QVERIFY(item);
        // The filter asks for graphics alone, yet the answer is expected to hold the frame
        // capability for a listed extension.
        const TZelvoViewerCapabilities offered
            = TZelvoAudioViewer::CanView(item.get(), TZelvoViewerCapabilities{vcGraphic});
        QCOMPARE(offered.Contains(vcFrame), c.offered);
    }
}

// The same blocked thread as in the player's test, now with the whole frame on it. The 3 s file
// must play without an underrun while the window can't handle a single event.
void tst_AudioViewer::busyWindowLeavesThePlaybackWhole()
{
    TServedDevices devices(fTree.path(QStringLiteral("server")));
    QVERIFY2(devices.Start(), "pulseaudio did not start");
    const std::shared_ptr<TTaken> taken = devices.Taken;
    const QString path = fTree.path(QStringLiteral("server.wav"));
    WriteWav(path, 16, 2, 44100, 44100 * 4 * 3);
    TAudioViewFrame frame;
    frame.SetPlayFile(path);
    TAudioPlayer *player = frame.AudioPlayer();
    QVERIFY2(player->Mode() == plmPlaying, qPrintable(player->DeviceErrorText()));
    // The window's thread held in a slot while three turns of the ring play.
    bool playedThrough = false;
    QMetaObject::invokeMethod(
        &frame,
        [&] {
            playedThrough = taken->WaitFor(taken->Count() + 3 * TAudioPlayer::kBufferCount, 30000);
        },
        Qt::QueuedConnection);
    // Both conditions are needed: after a pause the mode is already stopped while queued buffers
    // are still playing.
    QTRY_VERIFY_WITH_TIMEOUT(player->Mode() == plmStopped && !player->Active(), 120000);
    QVERIFY2(player->DeviceErrorText().isEmpty(), qPrintable(player->DeviceErrorText()));
    QCOMPARE(player->Underruns(), 0u);
    QVERIFY(playedThrough);
    // The reports held up by the busy thread must have arrived in the end, leaving the gauge at
    // the full duration.
    QCOMPARE(frame.PositionGauge()->Caption(), QStringLiteral("00:00:03 / 00:00:03"));
}

// The frame is a widget, so unlike the player's test this one needs a full QApplication.
QTEST_MAIN(tst_AudioViewer)
#include "tst_audioviewer.moc"
