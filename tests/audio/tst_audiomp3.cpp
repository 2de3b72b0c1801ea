// The MP3 encoder: lame's settings read back with its own getters, the length ffmpeg decodes,
// the ID3v1 tag at the end (read by ffprobe too), and a full disk.
#include "audio/taudioconversion.h"
#include "audio/taudiolibraries.h"
#include "audio/taudiomp3.h"
#include "audio/taudiowav.h"
#include "tests/audio/audiotools.h"
#include "tests/common/scratchvolume.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace audiotools;

namespace {

// Sets only the stream name; nothing is opened yet, so the caller can still fill in the format and
// the tag before OpenWriteStream.
std::unique_ptr<TAudio> mp3Codec(const QString &path)
{
    std::unique_ptr<TAudio> audio = AudioMP3Class().Create();
    audio->SetStreamName(path);
    return audio;
}

// Encodes the WAVE file through the conversion; the exception's text in error when one came.
bool encode(const QString &wav,
            const QString &path,
            const TAudioFormat &format,
            const TAudioTag &tag,
            QString &error)
{
    // Both codecs are declared ahead of the conversion, which gets their raw pointers, so they are
    // destroyed after it.
    std::unique_ptr<TAudio> input = AudioWAVClass().Create();
    input->SetStreamName(wav);
    std::unique_ptr<TAudio> output = mp3Codec(path);
    // Format and tag go in before the open: settings() reads lame's flags right after
    // OpenWriteStream and finds the format already applied.
    output->AudioFormat().Assign(format);
    output->AudioTag().Assign(tag);
    // A failed open returns false and leaves error untouched, so a caller that compares the text
    // can tell it from a failure while writing.
    if (!input->OpenReadStream() || !output->OpenWriteStream())
        return false;
    TAudioConversion conversion;
    conversion.SetInputAudio(input.get());
    conversion.SetOutputAudio(output.get());
    try {
        return conversion.Convert();
    } catch (const EAudioError &exception) {
        error = exception.message();
        return false;
    }
}

} // namespace

class TestAudioMP3 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void settings_data();
    void settings();
    void decodedLength();
    void tag_data();
    void tag();
    void readByFfprobe();
    void fullDisk();

private:
    // Shared by all the test functions and removed with the object. Rows of one data test reuse
    // the same file name in it.
    QTemporaryDir fDir;
};

void TestAudioMP3::initTestCase()
{
    ScratchVolume::PrepareNamespace();
    QVERIFY(fDir.isValid());
    // settings() dereferences this pointer unchecked; a failure here keeps Qt Test from running
    // the test functions at all.
    QVERIFY(AudioLibraries::Lame());
}

void TestAudioMP3::settings_data()
{
    // The first three columns are applied only in aqCustom rows, so preset rows leave them 0. The
    // mode is lame's MPEG_mode: 0 for stereo, 3 for mono.
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("quality");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("vbr");
    QTest::addColumn<int>("bitRate");
    QTest::addColumn<int>("maxBitRate");
    QTest::newRow("mono 22,050") << 22050 << 1 << 16 << int(aqCustom) << true << 3 << false << 64
                                 << 0;
    QTest::newRow("stereo 44,100")
        << 44100 << 2 << 16 << int(aqCustom) << true << 0 << false << 64 << 0;
    // With VBR on, bitRate is the lower bound and maxBitRate the upper one, here 128 to 160
    // kbit/s. In the other rows maxBitRate is not read.
    QTest::newRow("aqCD") << 0 << 0 << 0 << int(aqCD) << true << 0 << true << 128 << 160;
    QTest::newRow("aqHifi") << 0 << 0 << 0 << int(aqHifi) << true << 0 << false << 112 << 0;
    // This row is refused at the open, so its mode, vbr and bit rate columns are never fetched.
    QTest::newRow("8-bit") << 22050 << 1 << 8 << int(aqCustom) << false << 0 << false << 64 << 0;
}

void TestAudioMP3::settings()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, bits);
    QFETCH(int, quality);
    QFETCH(bool, opens);
    // The rows share this name, and the refused row asserts that no such file exists; one left by
    // an earlier row would fail it.
    QFile::remove(fDir.filePath("settings.mp3"));
    std::unique_ptr<TAudio> audio = mp3Codec(fDir.filePath("settings.mp3"));
    TAudioFormat &format = audio->AudioFormat();
    if (quality == aqCustom) {
        format.SetSampleRate(uint32_t(rate));
        format.SetChannels(uint16_t(channels));
        format.SetBitsPerSample(uint16_t(bits));
        // The same 64 stands in the bitRate column of the custom rows, so the two have to change
        // together.
        format.SetBitRate(64);
    } else {
        format.SetQuality(TAudioQuality(quality));
    }
    if (!opens) {
        // Has to be registered before the open; Qt Test also fails the function if the expected
        // warning does not arrive.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot write"));
        QVERIFY(!audio->OpenWriteStream());
        QVERIFY(!QFile::exists(fDir.filePath("settings.mp3")));
        return;
    }
    QVERIFY(audio->OpenWriteStream());
    // Four blocks of 1152 samples per channel, 2 bytes each: 4 * 1152 * 2 * 2 = 18432 bytes for
    // stereo, 9216 for mono.
    QCOMPARE(audio->BufferSize(), 4u * 1152 * format.Channels() * 2);
    const AudioLibraries::TLameApi &lame = *AudioLibraries::Lame();
    // The cast holds because mp3Codec made the object through AudioMP3Class. The flags are read
    // between open and close, while the encoder is set up.
    lame_global_flags *flags = static_cast<TAudioMP3 &>(*audio).LameFlags();
    QTEST(int(lame.lame_get_mode(flags)), "mode");
    QCOMPARE(lame.lame_get_in_samplerate(flags), int(format.SampleRate()));
    QFETCH(bool, vbr);
    QCOMPARE(lame.lame_get_VBR(flags) != vbr_off, vbr);
    if (vbr) {
        QTEST(lame.lame_get_VBR_min_bitrate_kbps(flags), "bitRate");
        QTEST(lame.lame_get_VBR_max_bitrate_kbps(flags), "maxBitRate");
    } else {
        QTEST(lame.lame_get_brate(flags), "bitRate");
    }
    QVERIFY(audio->CloseWriteStream());
    // No audio was written, yet closing still has to end the file with the 128-byte ID3v1 block,
    // which starts with "TAG".
    QCOMPARE(readFile(fDir.filePath("settings.mp3")).right(128).left(3), QByteArray("TAG"));
}

void TestAudioMP3::decodedLength()
{
    const QString wav = fDir.filePath("length.wav");
    QVERIFY(makeWav(wav, 2.5, 44100, 2));
    TAudioMP3Format format;
    format.SetQuality(aqHifi);
    QString error;
    const QString path = fDir.filePath("length.mp3");
    QVERIFY(encode(wav, path, format, TAudioTag(), error));
    bool ok = false;
    // Raw s16le on standard output has no header, so the byte count turns directly into frames.
    const QByteArray pcm
        = tool("ffmpeg", {"-v", "error", "-i", path, "-f", "s16le", "-ac", "2", "-"}, ok);
    QVERIFY(ok);
    // One stereo frame of 16-bit samples is 4 bytes. For 2.5 s the input has 110250 frames, so
    // from 110250 up to 112553 are accepted.
    const qsizetype frames = pcm.size() / 4;
    const qsizetype input = qsizetype(2.5 * 44100);
    // lame's encoder delay and padding at the end, less than two MP3 frames.
    QVERIFY2(frames >= input && frames < input + 2 * 1152,
             qPrintable(QString("%1 frames for %2").arg(frames).arg(input)));
}

void TestAudioMP3::tag_data()
{
    // Title is the full 30-byte field. Comment has only 28 bytes, because ID3v1.1 takes the last
    // two of the old comment field for a zero and the track number.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QByteArray>("comment");
    QTest::addColumn<int>("track");
    QTest::addColumn<int>("genre");
    const QString forty = "0123456789012345678901234567890123456789";
    // "7/12" is stored as 7, without the total, and lower-case "rock" still finds genre 17.
    QTest::newRow("40 characters cut to 30")
        << QStringList{"Title=" + forty, "Track=7/12", "Genre=rock"} << forty.left(30).toLatin1()
        << QByteArray(28, '\0') << 7 << 17;
    // An unknown genre name gives 255 and a missing track 0, the same values as in the empty tag
    // below.
    QTest::newRow("5 characters then zeros")
        << QStringList{"Title=Short", "Genre=Bogus", "Comment=A comment"}
        << QByteArray("Short") + QByteArray(25, '\0')
        << QByteArray("A comment") + QByteArray(19, '\0') << 0 << 255;
    QTest::newRow("empty") << QStringList{} << QByteArray(30, '\0') << QByteArray(28, '\0') << 0
                           << 255;
    // é becomes the single byte E9, while Ж has no Latin-1 code and turns into a question mark: 6
    // bytes and 24 zeros. Track 300 does not fit in one byte and is stored as 0.
    QTest::newRow("beyond Latin-1 and a long comment")
        << QStringList{"Title=Caf\u00e9 \u0416", "Track=300", "Comment=" + forty}
        << QByteArray("Caf\xe9 ?") + QByteArray(24, '\0') << forty.left(28).toLatin1() << 0 << 255;
}

void TestAudioMP3::tag()
{
    QFETCH(QStringList, lines);
    TAudioTag tag;
    // Splits at the first equals sign only, so a value that contains another one would stay whole.
    for (const QString &line : lines)
        tag.SetValue(line.section(u'=', 0, 0), line.section(u'=', 1));
    tag.SetArtist("Artist");
    tag.SetAlbum("Album");
    std::unique_ptr<TAudio> audio = mp3Codec(fDir.filePath("tag.mp3"));
    audio->AudioFormat().SetQuality(aqHifi);
    audio->AudioTag().Assign(tag);
    QVERIFY(audio->OpenWriteStream());
    // 176400 bytes, one second of 16-bit stereo at 44100 Hz.
    QVERIFY(writeAll(*audio, QByteArray(44100 * 4, '\x10')));
    QVERIFY(audio->CloseWriteStream());
    // The fields have fixed offsets in the last 128 bytes: title at 3, artist at 33, album at 63,
    // year at 93, comment at 97, track at 126 and genre at 127.
    const QByteArray last = readFile(fDir.filePath("tag.mp3")).right(128);
    QCOMPARE(last.left(3), QByteArray("TAG"));
    QTEST(last.mid(3, 30), "title");
    QCOMPARE(last.mid(33, 30), QByteArray("Artist") + QByteArray(24, '\0'));
    QCOMPARE(last.mid(63, 30), QByteArray("Album") + QByteArray(25, '\0'));
    QCOMPARE(last.mid(93, 4), QByteArray(4, '\0'));
    QTEST(last.mid(97, 28), "comment");
    // This zero tells ID3v1.1 readers that the next byte is a track number and not the end of the
    // comment.
    QCOMPARE(last.at(125), '\0');
    // Through uchar, since a signed char would turn genre 255 into -1.
    QTEST(int(uchar(last.at(126))), "track");
    QTEST(int(uchar(last.at(127))), "genre");
}

void TestAudioMP3::readByFfprobe()
{
    const QString wav = fDir.filePath("probe.wav");
    QVERIFY(makeWav(wav, 1, 22050, 1));
    TAudioMP3Format format;
    // Rate and channels repeat those of the WAVE file made above.
    format.SetSampleRate(22050);
    format.SetChannels(1);
    format.SetBitRate(64);
    TAudioTag tag;
    tag.SetTitle("The title");
    tag.SetArtist("The artist");
    tag.SetAlbum("The album");
    tag.SetGenre("Jazz");
    QString error;
    const QString path = fDir.filePath("probe.mp3");
    QVERIFY(encode(wav, path, format, tag, error));
    bool ok = false;
    const QByteArray json
        = tool("ffprobe",
               {"-v", "error", "-print_format", "json", "-show_format", "-show_streams", path},
               ok);
    QVERIFY(ok);
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    const QJsonObject tags = root["format"].toObject()["tags"].toObject();
    QCOMPARE(tags["title"].toString(), QString("The title"));
    QCOMPARE(tags["artist"].toString(), QString("The artist"));
    QCOMPARE(tags["album"].toString(), QString("The album"));
    // The file's ID3v1 block holds the genre as a number, so getting the name back checks the
    // number against ffprobe's own table.
    QCOMPARE(tags["genre"].toString(), QString("Jazz"));
    // Searches the raw text, so it relies on ffprobe's spacing after the colon and on the rate
    // being printed as a string.
    QVERIFY(json.contains("\"sample_rate\": \"22050\""));
}

void TestAudioMP3::fullDisk()
{
    ScratchVolume volume;
    QString why;
    if (!volume.mountTemporary(why, "size=64k,mode=0755"))
        QSKIP(qPrintable(why));
    // The source stays in fDir, so only the encoder's output uses up the small volume.
    const QString wav = fDir.filePath("full.wav");
    // 64 KiB over 20 s is about 26 kbit/s, so an encoding at any higher rate runs out of space
    // before the input ends.
    QVERIFY(makeWav(wav, 20, 44100, 2));
    TAudioMP3Format format;
    format.SetQuality(aqStudio);
    const QString path = volume.path("full.mp3");
    QString error;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No space left"));
    QVERIFY(!encode(wav, path, format, TAudioTag(), error));
    // The text comes from the exception caught in encode(). It also proves that the open
    // succeeded, since a failed open leaves error empty.
    QCOMPARE(error, QString("Error writing stream: No space left on device"));
    // Checked once encode() has destroyed its codecs: neither a partial MP3 nor a hidden temporary
    // file may remain.
    QCOMPARE(QDir(volume.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList());
}

// Runs the tests with a QCoreApplication, so no display is needed. The class is declared in this
// .cpp, so its moc output has to be included below.
QTEST_GUILESS_MAIN(TestAudioMP3)
#include "tst_audiomp3.moc"
