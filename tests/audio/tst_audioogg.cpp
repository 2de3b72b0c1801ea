// The Ogg Vorbis codec against vorbis-tools: what it decodes equals oggdec's PCM (both use
// libvorbisfile), seeks land on the exact frame, chained and damaged files; what it encodes is
// accepted by ogginfo at the bit rate asked (or the nearest one the library takes), with the
// tag's comments and nothing else; and the libraries are loaded on first need, or missing.
#include "audio/audiomodule.h"
#include "audio/taudiocollection.h"
#include "audio/taudioconversion.h"
#include "audio/taudiolibraries.h"
#include "audio/taudiomp3.h"
#include "audio/taudioogg.h"
#include "audio/taudiowav.h"
#include "audio/toggvorbis.h"
#include "tests/audio/audiotools.h"
#include "tests/common/scratchvolume.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace audiotools;

namespace {

// Leaves the codec closed, so that a caller can still choose between reading, writing and
// ReadFileInfo, and set format and tag first.
std::unique_ptr<TAudio> oggCodec(const QString &path)
{
    std::unique_ptr<TAudio> audio = AudioOGGClass().Create();
    audio->SetStreamName(path);
    return audio;
}

QByteArray oggdec(const QString &path)
{
    bool ok = false;
    // -R writes bare samples without a WAVE header, so the result can be compared byte for byte
    // with what the codec reads.
    const QByteArray pcm = tool("oggdec", {"-Q", "-R", "-o", "-", path}, ok);
    // A failure gives a text of its own instead of an empty array; otherwise two failed decoders
    // would compare as equal. decode() does the same with another text.
    return ok ? pcm : QByteArray("oggdec failed");
}

QByteArray decode(const QString &path)
{
    std::unique_ptr<TAudio> audio = oggCodec(path);
    if (!audio->OpenReadStream())
        return "open failed";
    const QByteArray pcm = readAll(*audio);
    audio->CloseReadStream();
    return pcm;
}

// Encodes the WAVE file into path through the conversion, in the format given.
bool encode(const QString &wav,
            const QString &path,
            const TAudioFormat &format,
            const TAudioTag &tag = TAudioTag(),
            TAudioOGG::TEncoderRates *rates = nullptr)
{
    // Unlike a failed open or a false result from Convert, an EAudioError is not caught here and
    // would go on to the calling test.
    std::unique_ptr<TAudio> input = AudioWAVClass().Create();
    input->SetStreamName(wav);
    std::unique_ptr<TAudio> output = oggCodec(path);
    output->AudioFormat().Assign(format);
    output->AudioTag().Assign(tag);
    if (!input->OpenReadStream() || !output->OpenWriteStream())
        return false;
    // Taken after the open, when the encoder has settled its rates, and before output is destroyed
    // on return. After a failed open *rates stays as it was.
    if (rates)
        *rates = static_cast<TAudioOGG &>(*output).EncoderRates();
    TAudioConversion conversion;
    conversion.SetInputAudio(input.get());
    conversion.SetOutputAudio(output.get());
    return conversion.Convert();
}

QString ogginfo(const QString &path, bool &ok)
{
    return QString::fromUtf8(tool("ogginfo", {path}, ok));
}

double nominalOf(const QString &info)
{
    // Takes the digits and the point before "kb/s". Without such a line the result is -1, which
    // matches none of the expected rates.
    const QRegularExpressionMatch match
        = QRegularExpression(R"(Nominal bitrate: ([\d.]+) kb/s)").match(info);
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

} // namespace

class TestAudioOGG : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void libraries();
    void decodesAsOggdec_data();
    void decodesAsOggdec();
    void tags();
    void seek();
    void chained();
    void damaged();
    void encodeTable_data();
    void encodeTable();
    void presetsDiffer();
    void comments();
    void eightBit();
    void chunkTooLarge();
    void fullDisk();

private:
    // Returns the path of the new Ogg file, or an empty string if either step failed, so callers
    // check isEmpty() before using it.
    QString makeOgg(const QString &name, int rate, int channels, double seconds);

    // Shared by all the tests; the name passed to makeOgg keeps their files apart.
    QTemporaryDir fDir;
};

QString TestAudioOGG::makeOgg(const QString &name, int rate, int channels, double seconds)
{
    // The WAVE file is left beside the Ogg file after the call, and tags() relies on that.
    const QString wav = fDir.filePath(name + ".wav");
    const QString ogg = fDir.filePath(name + ".ogg");
    // oggenc runs only if the WAVE file was made, and then ok holds the outcome of oggenc.
    bool ok = makeWav(wav, seconds, rate, channels);
    if (ok)
        tool("oggenc", {"-Q", "-o", ogg, wav}, ok);
    return ok ? ogg : QString();
}

void TestAudioOGG::initTestCase()
{
    ScratchVolume::PrepareNamespace();
    QVERIFY(fDir.isValid());
}

void TestAudioOGG::libraries()
{
    // Each case in a fresh process: the libraries are loaded once per process.
    const QString folder = fDir.path();
    // Returns one line of seven words: the class picked for decoding .ogg, the class picked for
    // encoding .mp3, whether each codec is available, whether each one opens for writing, and the
    // number of matching log lines.
    auto run = [&](const QByteArray &missing) {
        bool ran = false;
        // The child hands back only bytes, so everything observed there is packed into one string
        // and compared in the parent.
        const QByteArray answer = inChild(
            [&] {
                // Comes before the codecs are registered or used, since a library already loaded
                // under its real name would not be looked up again.
                if (!missing.isEmpty())
                    AudioLibraries::SetLibraryName(missing, "libzelvo-missing.so.9");
                // Exists before the first library is needed. With a library missing it counts
                // lines that name that library and expects one, however often the codec is asked
                // for; with nothing missing it expects no "not offered" line.
                TAudioLogCounter log(missing.isEmpty() ? QString("not offered")
                                                       : QString::fromLatin1(missing));
                RegisterAudioCodecs();
                const TAudioCollection &codecs = GlobalAudioCollection();
                // This test creates neither of the two files; the collection is only asked which
                // codec it would pick.
                std::unique_ptr<TAudio> ogg = codecs.CreateAudio("/tmp/x.ogg", acDecode);
                std::unique_ptr<TAudio> mp3 = codecs.CreateAudio("/tmp/x.mp3", acEncode);
                // Made through the class and not the collection, so the codec meets the missing
                // library itself and has to refuse the open without crashing.
                std::unique_ptr<TAudio> direct = AudioOGGClass().Create();
                direct->SetStreamName(folder + "/x.ogg");
                const bool opened = direct->OpenWriteStream();
                std::unique_ptr<TAudio> lame = AudioMP3Class().Create();
                lame->SetStreamName(folder + "/x.mp3");
                const bool lameOpened = lame->OpenWriteStream();
                return QByteArray(ogg ? ogg->AudioClass().ClassName().toLatin1() : "none") + " "
                       + (mp3 ? mp3->AudioClass().ClassName().toLatin1() : "none") + " "
                       + (AudioOGGClass().Available() ? "ogg" : "-") + " "
                       + (codecs.GetAudioByDescription("MP3 Audio format")->Available() ? "mp3"
                                                                                        : "-")
                       + " " + (opened ? "opened" : "refused") + " "
                       + (lameOpened ? "opened" : "refused") + " "
                       + QByteArray::number(log.count());
            },
            ran);
        // A child that did not finish gives a word that no expected answer contains, so the
        // comparison fails and shows it.
        return ran ? answer : QByteArray("crashed");
    };
    QCOMPARE(run({}), QByteArray("TAudioOGG TAudioMP3 ogg mp3 opened opened 0"));
    // Without libvorbisfile even writing Ogg is refused, while MP3 is untouched; the next case is
    // the reverse.
    QCOMPARE(run("libvorbisfile.so.3"), QByteArray("none TAudioMP3 - mp3 refused opened 1"));
    QCOMPARE(run("libmp3lame.so.0"), QByteArray("TAudioOGG none ogg - opened refused 1"));
}

void TestAudioOGG::decodesAsOggdec_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("name");
    QTest::newRow("mono") << 22050 << 1 << "mono";
    QTest::newRow("stereo") << 44100 << 2 << "stereo";
    // A name the system code page of other platforms could not carry.
    QTest::newRow("non-Latin name") << 44100 << 2 << QString::fromUtf8("Песня \xF0\x9F\x8E\xB5");
}

void TestAudioOGG::decodesAsOggdec()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(QString, name);
    // Three seconds, which the duration and size checks below count on.
    const QString path = makeOgg(name, rate, channels, 3);
    QVERIFY(!path.isEmpty());
    std::unique_ptr<TAudio> audio = oggCodec(path);
    QVERIFY(audio->OpenReadStream());
    QCOMPARE(audio->AudioFormat().SampleRate(), uint32_t(rate));
    QCOMPARE(audio->AudioFormat().Channels(), uint16_t(channels));
    QCOMPARE(audio->AudioFormat().BitsPerSample(), uint16_t(16));
    QCOMPARE(audio->BufferSize(), uint32_t(8192));
    // Duration is in milliseconds.
    QCOMPARE(audio->Duration(), uint32_t(3000));
    // The reader reports bits per second: as kbit/s the bound would be absurd. The formats set for
    // encoding are in kbit/s.
    QVERIFY(audio->AudioFormat().BitRate() > 8000);
    const QByteArray pcm = readAll(*audio);
    QVERIFY(audio->CloseReadStream());
    // Two bytes per sample for 3 s: 22050 * 1 * 2 * 3 = 132300 for the mono row and 529200 for the
    // stereo ones.
    QCOMPARE(pcm.size(), qsizetype(rate) * channels * 2 * 3);
    QVERIFY(pcm == oggdec(path));
}

void TestAudioOGG::tags()
{
    const QString path = makeOgg("tags", 44100, 2, 1);
    QVERIFY(!path.isEmpty());
    bool ok = false;
    // -w replaces the comments in the file. One key is in lower case on purpose of the check
    // below: Vorbis field names ignore case, so it still has to fill Artist.
    tool("vorbiscomment",
         {"-w",
          "-t",
          "TITLE=Песня",
          "-t",
          "artist=Исполнитель",
          "-t",
          "ALBUM=Альбом",
          "-t",
          "COMMENT=Ёж",
          "-t",
          "GENRE=Джаз",
          path},
         ok);
    QVERIFY(ok);
    std::unique_ptr<TAudio> audio = oggCodec(path);
    QVERIFY(audio->OpenReadStream());
    QCOMPARE(audio->AudioTag().Title(), QString("Песня"));
    QCOMPARE(audio->AudioTag().Artist(), QString("Исполнитель"));
    QCOMPARE(audio->AudioTag().Album(), QString("Альбом"));
    QCOMPARE(audio->AudioTag().Comment(), QString("Ёж"));
    QCOMPARE(audio->AudioTag().Genre(), QString("Джаз"));
    QVERIFY(audio->CloseReadStream());

    // A second codec that is never opened: ReadFileInfo alone has to fill in tag, format and
    // duration.
    std::unique_ptr<TAudio> info = oggCodec(path);
    QVERIFY(info->ReadFileInfo());
    QCOMPARE(info->AudioTag().Title(), QString("Песня"));
    QCOMPARE(info->AudioFormat().Channels(), uint16_t(2));
    QCOMPARE(info->Duration(), uint32_t(1000));
    // The WAVE file that makeOgg left behind: it exists and can be read, so it is refused for its
    // content and not for being absent.
    const QString wav = fDir.filePath("tags.wav");
    std::unique_ptr<TAudio> notOgg = oggCodec(wav);
    QVERIFY(!notOgg->ReadFileInfo());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Not an Ogg Vorbis file"));
    QVERIFY(!notOgg->OpenReadStream());
}

void TestAudioOGG::seek()
{
    const QString path = makeOgg("seek", 44100, 2, 4);
    QVERIFY(!path.isEmpty());
    // The whole PCM from an independent decoder serves as the reference for each position.
    const QByteArray all = oggdec(path);
    std::unique_ptr<TAudio> audio = oggCodec(path);
    QVERIFY(audio->OpenReadStream());
    QByteArray buffer(8192, '\0');
    uint32_t size = 8192;
    // Reads one buffer first, so the seek starts from inside the stream with data already decoded.
    QVERIFY(audio->ReadFromStream(buffer.data(), size));
    QVERIFY(audio->SetReadStreamPosition(1500));
    QCOMPARE(audio->Position(), uint32_t(1500));
    const QByteArray rest = readAll(*audio);
    // 1500 ms at 44100 Hz is frame 66150, and a stereo frame has 4 bytes, so the rest must begin
    // at byte 264600. A seek that is off by one frame fails here.
    QVERIFY(rest == all.mid(66150 * 4));
    // Back to the start, and past the end.
    QVERIFY(audio->SetReadStreamPosition(0));
    // The previous readAll ran to the end, so this also shows that a stream read to its end can be
    // rewound.
    QVERIFY(readAll(*audio) == all);
    // 60000 ms lies far beyond the 4 s file; the seek is refused, not moved to the end.
    QVERIFY(!audio->SetReadStreamPosition(60000));
}

void TestAudioOGG::chained()
{
    // Links of a second or less end libvorbisfile's reading at the first: 3 s each.
    const QString first = makeOgg("link1", 44100, 2, 3);
    const QString same = makeOgg("link2", 44100, 2, 3);
    const QString other = makeOgg("link3", 22050, 2, 3);
    QVERIFY(!first.isEmpty() && !same.isEmpty() && !other.isEmpty());
    const QString chain = fDir.filePath("chain.ogg");
    // Whole Ogg streams written one after another form a valid chained file.
    QVERIFY(writeFile(chain, readFile(first) + readFile(same)));
    // oggdec ends at the second link; the codec reads both, as the file plays.
    QCOMPARE(decode(chain).size(), 2 * 3 * 176400);
    // The second link has to follow without a gap, a repeat or a lost sample: 2 * 3 * 176400 =
    // 1058400 bytes in all.
    QVERIFY(decode(chain) == decode(first) + decode(same));
    // The third link has the first one's format again, which shows that reading ends at the change
    // of rate and does not resume after it.
    QVERIFY(writeFile(chain, readFile(first) + readFile(other) + readFile(same)));
    // Made just before the decode it watches, so one line is expected for the single change to
    // 22050 Hz.
    TAudioLogCounter log("22050 Hz");
    QVERIFY(decode(chain) == oggdec(first));
    QCOMPARE(log.count(), 1);
}

void TestAudioOGG::damaged()
{
    const QString path = makeOgg("damaged", 44100, 2, 10);
    QVERIFY(!path.isEmpty());
    QByteArray bytes = readFile(path);
    // Decoded before the bytes are changed, as the reference for both parts of the test.
    const QByteArray whole = decode(path);
    // A run of flipped bytes in the middle of a page's audio.
    const qsizetype page = bytes.indexOf("OggS", bytes.size() / 2);
    QVERIFY(page > 0);
    // Flips 60 bytes. The page's checksum no longer matches, so libogg drops the page as a whole,
    // and more audio is lost than 60 bytes hold; hence the margin of a fifth in the size check.
    for (qsizetype i = page + 200; i < page + 260; ++i)
        bytes[i] = char(~bytes[i]);
    QVERIFY(writeFile(path, bytes));
    const QByteArray pcm = decode(path);
    // Reading goes on past the damage to the end: the last second is there, whole.
    QVERIFY(pcm.size() > whole.size() * 8 / 10);
    // Compared from the end, since the lost audio shifts all later offsets. 176400 bytes are one
    // second.
    QVERIFY(pcm.right(176400) == whole.right(176400));

    // Another program cuts the file short while it is read: the read ends early, in one piece.
    std::unique_ptr<TAudio> audio = oggCodec(path);
    QVERIFY(audio->OpenReadStream());
    QByteArray buffer(8192, '\0');
    uint32_t size = 8192;
    QVERIFY(audio->ReadFromStream(buffer.data(), size));
    // The codec already has the file open and has read one buffer. The cut at a third comes before
    // the damaged page, so only the shortening matters here.
    QVERIFY(QFile::resize(path, bytes.size() / 3));
    const QByteArray cut = readAll(*audio);
    // About a third of the audio is left; the bound of a half leaves room for uneven bit rates.
    // Closing has to succeed even so.
    QVERIFY(cut.size() < whole.size() / 2);
    QVERIFY(audio->CloseReadStream());
}

void TestAudioOGG::encodeTable_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bitRate");
    QTest::addColumn<bool>("vbr");
    QTest::addColumn<int>("maxBitRate");
    QTest::addColumn<bool>("refused");
    // Fills the row from the preset itself, so these rows check that the encoder takes what the
    // format asks for; presetsDiffer() checks the actual figures.
    auto preset = [](const char *name, TAudioQuality quality) {
        TAudioOGGFormat format;
        format.SetQuality(quality);
        QTest::newRow(name) << int(format.SampleRate()) << int(format.Channels())
                            << int(format.BitRate()) << format.VBR() << int(format.MaxBitRate())
                            << false;
    };
    preset("aqPhone", aqPhone);
    preset("aqAMRadio", aqAMRadio);
    preset("aqCD", aqCD);
    preset("aqStudio", aqStudio);
    // In the refused rows the library does not accept this bit rate for the given rate and
    // channels. Encoding must still succeed, at another bit rate.
    QTest::newRow("16 stereo 22,050") << 22050 << 2 << 16 << false << 0 << true;
    QTest::newRow("24 stereo 22,050") << 22050 << 2 << 24 << false << 0 << true;
    QTest::newRow("64 mono 11,025") << 11025 << 1 << 64 << false << 0 << true;
    QTest::newRow("320 mono 44,100") << 44100 << 1 << 320 << false << 0 << true;
    QTest::newRow("32 stereo 44,100") << 44100 << 2 << 32 << false << 0 << true;
}

void TestAudioOGG::encodeTable()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, bitRate);
    QFETCH(bool, vbr);
    QFETCH(int, maxBitRate);
    QFETCH(bool, refused);
    // Each row writes table.wav and table.ogg anew over those of the row before.
    const QString wav = fDir.filePath("table.wav");
    QVERIFY(makeWav(wav, 2, rate, channels));
    TAudioOGGFormat format;
    format.SetSampleRate(uint32_t(rate));
    format.SetChannels(uint16_t(channels));
    format.SetBitRate(uint32_t(bitRate));
    format.SetVBR(vbr);
    format.SetMaxBitRate(uint32_t(maxBitRate));
    const QString path = fDir.filePath("table.ogg");
    TAudioOGG::TEncoderRates rates;
    // Placed before encode(), as the line about a refused bit rate is expected while the encoder
    // opens or runs.
    TAudioLogCounter log("takes no");
    QVERIFY(encode(wav, path, format, TAudioTag(), &rates));
    QCOMPARE(log.count(), refused ? 1 : 0);
    // A refused row only has to end up at some other rate; which one is left to the library. The
    // rates are in bits per second, the format in kbit/s, hence the factor of 1000.
    if (refused)
        QVERIFY(rates.nominal != bitRate * 1000);
    else
        QCOMPARE(rates.nominal, long(bitRate) * 1000);
    // With VBR the minimum is left unset, which libvorbis writes as -1, and the maximum comes from
    // the format. Without VBR all three rates are equal, also when the library's nearest rate was
    // used.
    QCOMPARE(rates.minimum, vbr ? -1l : rates.nominal);
    QCOMPARE(rates.maximum, vbr ? long(maxBitRate) * 1000 : rates.nominal);
    bool ok = false;
    const QString info = ogginfo(path, ok);
    QVERIFY2(ok, qPrintable(info));
    // Ties the file to the rates the codec reported: ogginfo reads them from the stream's header,
    // in kbit/s.
    QCOMPARE(nominalOf(info), rates.nominal / 1000.0);
    QVERIFY(info.contains(QString("Rate: %1").arg(rate)));
    QVERIFY(info.contains(QString("Channels: %1").arg(channels)));
    // Two bytes per sample for 2 s: at 22050 Hz stereo that is 176400 bytes. Unlike with MP3, no
    // padding is allowed.
    QCOMPARE(decode(path).size(), qsizetype(rate) * channels * 2 * 2);
}

void TestAudioOGG::presetsDiffer()
{
    const QString wav = fDir.filePath("presets.wav");
    QVERIFY(makeWav(wav, 3, 44100, 2));
    TAudioOGGFormat studio;
    studio.SetQuality(aqStudio);
    TAudioOGGFormat hifi;
    hifi.SetQuality(aqHifi);
    QVERIFY(encode(wav, fDir.filePath("studio.ogg"), studio));
    QVERIFY(encode(wav, fDir.filePath("hifi.ogg"), hifi));
    // Each ogginfo call overwrites ok, so it is checked after each one.
    bool ok = false;
    const QString studioInfo = ogginfo(fDir.filePath("studio.ogg"), ok);
    QVERIFY(ok);
    const QString hifiInfo = ogginfo(fDir.filePath("hifi.ogg"), ok);
    QVERIFY(ok);
    // aqStudio varies around 160 with a ceiling of 320, while for aqHifi nominal, upper and lower
    // are all 112, a constant rate.
    QCOMPARE(nominalOf(studioInfo), 160.0);
    QVERIFY(studioInfo.contains("Upper bitrate: 320"));
    QCOMPARE(nominalOf(hifiInfo), 112.0);
    QVERIFY(hifiInfo.contains("Upper bitrate: 112"));
    QVERIFY(hifiInfo.contains("Lower bitrate: 112"));
    QVERIFY(readFile(fDir.filePath("studio.ogg")).size()
            != readFile(fDir.filePath("hifi.ogg")).size());
}

void TestAudioOGG::comments()
{
    const QString wav = fDir.filePath("comments.wav");
    QVERIFY(makeWav(wav, 1, 22050, 2));
    TAudioTag tag;
    // 120 + 8 + 1 = 129 characters, one more than is kept, so the final "9" must go. The Cyrillic
    // letters take two bytes each in UTF-8, so a limit counted in bytes would cut earlier and
    // fail.
    const QString longTitle = QString(120, u'x') + QString::fromUtf8("Песня 12") + "9";
    QCOMPARE(longTitle.size(), 129);
    tag.SetTitle(longTitle);
    tag.SetArtist(QString::fromUtf8("Исполнитель"));
    tag.SetAlbum("Album");
    tag.SetComment("A comment");
    tag.SetGenre("Jazz");
    tag.SetTrack("7/12");
    // A value under a name of its own; it must not show up in the list below.
    tag.SetValue("Other", "not written");
    TAudioOGGFormat format;
    format.SetQuality(aqAMRadio);
    const QString path = fDir.filePath("comments.ogg");
    QVERIFY(encode(wav, path, format, tag));
    bool ok = false;
    const QStringList lines = QString::fromUtf8(tool("vorbiscomment", {"-l", path}, ok))
                                  .split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(ok);
    // The order is the one the codec writes, not the one in which the tag was filled. Comparing
    // whole lists also rules out extra comments.
    const QStringList expected{"ARTIST=" + tag.Artist(),
                               "ALBUM=Album",
                               "TITLE=" + longTitle.left(128),
                               "COMMENT=A comment",
                               "GENRE=Jazz",
                               "TRACKNUMBER=7/12"};
    QCOMPARE(lines, expected);
    // Reads the same file with the project's own tag reader, apart from the codec and its
    // libraries' tools.
    TOggVorbis reader;
    QVERIFY(reader.ReadFromFile(path));
    QCOMPARE(reader.Title(), longTitle.left(128));
    QCOMPARE(reader.Artist(), tag.Artist());
    // The file keeps "7/12" as text, while this reader returns only the number before the slash.
    QCOMPARE(reader.Track(), uint8_t(7));
    QCOMPARE(reader.Date(), QString());
    QVERIFY(reader.Vendor().startsWith("Xiph.Org"));
}

void TestAudioOGG::eightBit()
{
    const QString wav = fDir.filePath("eight.wav");
    QVERIFY(makeWav(wav, 2, 11025, 1, 8));
    std::unique_ptr<TAudio> input = AudioWAVClass().Create();
    input->SetStreamName(wav);
    QVERIFY(input->OpenReadStream());
    const QByteArray pcm8 = readAll(*input);
    input->CloseReadStream();
    // The format is set by hand to match the 8-bit WAVE file, since here the samples go to the
    // encoder without a conversion in between.
    std::unique_ptr<TAudio> output = oggCodec(fDir.filePath("eight.ogg"));
    output->AudioFormat().SetSampleRate(11025);
    output->AudioFormat().SetChannels(1);
    output->AudioFormat().SetBitsPerSample(8);
    output->AudioFormat().SetBitRate(32);
    QVERIFY(output->OpenWriteStream());
    QVERIFY(writeAll(*output, pcm8));
    QVERIFY(output->CloseWriteStream());
    const QByteArray decoded = decode(fDir.filePath("eight.ogg"));
    // Each 8-bit input sample comes back as a 16-bit one, so 2 s at 11025 Hz turn from 22050 bytes
    // into 44100.
    QCOMPARE(decoded.size(), pcm8.size() * 2);
    // Lossy, but the same signal: the widened input and the decoded PCM stay close.
    double error = 0;
    double energy = 0;
    for (qsizetype i = 0; i < pcm8.size(); ++i) {
        // 8-bit WAVE samples are unsigned with silence at 128. A byte of 200 becomes 72 * 256 =
        // 18432 on the 16-bit scale.
        const double in = (uchar(pcm8[i]) - 128) * 256.0;
        // Puts the little-endian pair together, low byte first: 00 48 gives 18432. The samples are
        // compared at the same index, so a shift in time would count as error too.
        const double out
            = double(int16_t(uchar(decoded[2 * i]) | (uchar(decoded[2 * i + 1]) << 8)));
        error += (in - out) * (in - out);
        energy += in * in;
    }
    // The error must stay below a tenth of the signal's energy. Silent input would fail as well,
    // as 0 is not less than 0.
    QVERIFY2(error < energy / 10, qPrintable(QString("%1 / %2").arg(error).arg(energy)));
}

void TestAudioOGG::chunkTooLarge()
{
    std::unique_ptr<TAudio> output = oggCodec(fDir.filePath("large.ogg"));
    output->AudioFormat().SetQuality(aqCD);
    QVERIFY(output->OpenWriteStream());
    // One 4-byte stereo frame more than the 8192 the codec takes, so the size is the only thing
    // wrong with it.
    const QByteArray chunk(8196, '\0');
    try {
        output->WriteToStream(chunk.constData(), 8196);
        // Reached only if the oversized write was accepted; QFAIL then ends the test.
        QFAIL("no exception");
    } catch (const EAudioError &error) {
        QCOMPARE(error.message(), QString("Fixed Buffer size for writing expected"));
    }
    // The refused chunk must leave the stream usable: a buffer of exactly 8192 bytes still goes in
    // and the file closes normally.
    QVERIFY(output->WriteToStream(chunk.constData(), 8192));
    QVERIFY(output->CloseWriteStream());
    QVERIFY(QFile::exists(fDir.filePath("large.ogg")));
}

void TestAudioOGG::fullDisk()
{
    ScratchVolume volume;
    QString why;
    if (!volume.mountTemporary(why, "size=64k,mode=0755"))
        QSKIP(qPrintable(why));
    const QString wav = fDir.filePath("full.wav");
    // 30 s at the preset's nominal 160 kbit/s come to about 600 kB, far more than the 64 KiB
    // volume holds. The WAVE file itself lies outside it.
    QVERIFY(makeWav(wav, 30, 44100, 2));
    TAudioOGGFormat format;
    format.SetQuality(aqStudio);
    const QString path = volume.path("full.ogg");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No space left"));
    // encode() has to return false here; an exception would pass through it and end the test
    // differently.
    QVERIFY(!encode(wav, path, format));
    QVERIFY(!QFile::exists(path));
    // Also rules out a temporary file under another name, hidden ones included, after the codecs
    // are destroyed.
    QCOMPARE(QDir(volume.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList());
}

QTEST_GUILESS_MAIN(TestAudioOGG)
#include "tst_audioogg.moc"
