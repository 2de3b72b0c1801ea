// The compressed-WAVE codec: files made by sox and ffmpeg decode to what ffmpeg decodes, broken
// headers fail with their texts, and every format of the chooser writes a file that ffprobe, sox
// and our reader take; the chooser is asked on the main thread while the writer's thread waits.
#include "audio/audiomodule.h"
#include "audio/taudioacm.h"
#include "audio/taudiocollection.h"
#include "audio/taudiowma.h"
#include "foundation/tmainthreadcallqueue.h"
#include "tests/audio/audiotesttools.h"
#include "tests/common/scratchvolume.h"
#include "tests/common/temptree.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <atomic>
#include <thread>

using namespace AudioTest;

namespace {

// Runs the codec against command-line tools: sox and ffmpeg make the inputs, and the decoded
// samples are compared byte for byte with ffmpeg's own decoding. The le32 and chunks helpers walk
// a written file by hand, so its header is checked without relying on the codec's reader.
// initTestCase makes the source file that the later tests convert, cut or encode. The writing
// tests install a chooser callback first, run the encoder to its close and then remove the
// callback before checking results.
uint32_t le32(const QByteArray &bytes, qsizetype at)
{
    // Read as unsigned, since a plain char may be signed and a byte such as 0xE8 would then spread
    // its sign over the upper bits. The bytes e8 03 00 00 give 0xE8 + 0x300 = 1000. The caller has
    // to make sure that four bytes exist at the offset.
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData() + at);
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The chunk names of a RIFF file in order, and the "fmt " chunk's body.
QStringList chunks(const QByteArray &file, QByteArray *fmt = nullptr)
{
    QStringList names;
    // The first chunk starts after "RIFF", the four size bytes and "WAVE".
    qsizetype at = 12;
    // Goes on only while a whole chunk header of 8 bytes is left, which keeps le32 inside the
    // array; a shorter remainder ends the walk.
    while (at + 8 <= file.size()) {
        const uint32_t size = le32(file, at + 4);
        names.append(QString::fromLatin1(file.mid(at, 4)));
        if (fmt && file.mid(at, 4) == "fmt ")
            *fmt = file.mid(at + 8, size);
        // Chunks start at even offsets, and the pad byte is not counted in the size: a body of 5
        // bytes advances by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return names;
}

} // namespace

// Slots ending in _data fill the table for the slot of the same name, which Qt Test then runs once
// per row; QFETCH finds its values by column name and type.
class TestAudioACM : public QObject
{
    Q_OBJECT

private:
    TempTree fTree;
    QString fSource8k; // 8 kHz mono 16-bit, 2.5 s (an odd count of samples)

    // Creates the codec directly instead of through the collection, so that even a file that is no
    // wave reaches this codec's own header checks. The stream is named but not opened.
    std::unique_ptr<TAudio> acm(const QString &path)
    {
        std::unique_ptr<TAudio> audio = AudioACMClass().Create();
        audio->SetStreamName(path);
        return audio;
    }

private slots:
    void initTestCase()
    {
        ScratchVolume::PrepareNamespace();
        RegisterAudioCodecs();
        fSource8k = fTree.path("src8k.wav");
        // 2.5001 s at 8000 Hz is 20000.8 samples, rounded to 20001, or 40002 bytes of PCM. The odd
        // count leaves coders that pack two samples into a byte with a half-filled end. The tone
        // sweeps from 300 to 1200 Hz, which stays within the band of the 8 kHz speech coders.
        QVERIFY(Run("sox",
                    {"-n",
                     "-r",
                     "8000",
                     "-c",
                     "1",
                     "-b",
                     "16",
                     fSource8k,
                     "synth",
                     "2.5001",
                     "sine",
                     "300-1200",
                     "gain",
                     "-3"}));
    }

    void decodesAsFfmpeg_data()
    {
        QTest::addColumn<QStringList>("encoding"); // sox options, or "ffmpeg" and its
        QTest::newRow("ima adpcm") << QStringList({"-e", "ima-adpcm"});
        QTest::newRow("ms adpcm") << QStringList({"-e", "ms-adpcm"});
        QTest::newRow("a-law") << QStringList({"-e", "a-law"});
        QTest::newRow("u-law") << QStringList({"-e", "u-law"});
        QTest::newRow("gsm") << QStringList({"-e", "gsm-full-rate"});
        QTest::newRow("float") << QStringList({"ffmpeg", "-c:a", "pcm_f32le"});
        QTest::newRow("ima stereo 22 kHz")
            << QStringList({"ffmpeg", "-c:a", "adpcm_ima_wav", "-ac", "2", "-ar", "22050"});
    }

    void decodesAsFfmpeg()
    {
        QFETCH(QStringList, encoding);
        // Named after the row, so that one row's file does not overwrite another's.
        const QString path = fTree.path(QStringLiteral("in-%1.wav").arg(QTest::currentDataTag()));
        // The first entry is only a marker here and mid(1) drops it. In both command lines the
        // encoding options stand after the input and directly before the output, where they apply
        // to the output.
        if (encoding.first() == u"ffmpeg")
            QVERIFY(Run("ffmpeg",
                        QStringList({"-v", "error", "-y", "-i", fSource8k}) + encoding.mid(1)
                            + QStringList({path})));
        else
            QVERIFY(Run("sox", QStringList({fSource8k}) + encoding + QStringList({path})));
        std::unique_ptr<TAudio> audio = GlobalAudioCollection().CreateAudio(path, acDecode);
        QVERIFY(audio);
        // Other codecs are registered too, so this makes sure that the collection picked the one
        // under test.
        QCOMPARE(audio->AudioClass().ClassName(), QStringLiteral("TAudioACM"));
        bool ok = false;
        const QByteArray ours = DecodeAll(*audio, ok);
        QVERIFY(ok);
        const int channels = audio->AudioFormat().Channels();
        QCOMPARE(int(audio->AudioFormat().BitsPerSample()), 16);
        // Asks for as many channels as our decoder reports and for 16-bit samples, so that ffmpeg
        // neither mixes nor widens and the two byte arrays can be compared directly.
        const QByteArray theirs = Tool(
            "ffmpeg",
            {"-v", "error", "-i", path, "-f", "s16le", "-ac", QString::number(channels), "-"},
            ok);
        QVERIFY(ok);
        QCOMPARE(ours.size(), theirs.size());
        // No tolerance at all: with equal sizes established above, every sample has to be
        // identical.
        QCOMPARE(MaxDifference(ours, theirs), 0);
        // The duration from the data's size and the format's bytes per second: the length of
        // the blocks, the last one filled up (ffmpeg's IMA ADPCM header names another rate).
        if (encoding.first() != u"ffmpeg" || encoding.value(2) != u"adpcm_ima_wav")
            QVERIFY2(qAbs(int(audio->Duration()) - 2500) <= 70,
                     qPrintable(QString::number(audio->Duration())));
        // Reading again and seeking: no seek for this codec.
        QVERIFY(audio->OpenReadStream());
        // A refused seek and a refused ReadFileInfo must still leave the stream in a state from
        // which it closes normally.
        QVERIFY(!audio->SetReadStreamPosition(1000));
        QVERIFY(!audio->ReadFileInfo());
        QVERIFY(audio->CloseReadStream());
    }

    void brokenHeaders_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QFile file(fSource8k);
        file.open(QIODevice::ReadOnly);
        // Skips the 44 bytes of a plain PCM header: 12 for RIFF, 8 + 16 for "fmt " and 8 for the
        // head of "data".
        const QByteArray pcm = file.readAll().mid(44, 1000);
        // The length 8 is given explicitly because the literal holds zero bytes, at which a
        // QByteArray made from the bare pointer would end. The chunk announces 0x0e = 14 bytes and
        // has them, so its size is the fault and not a truncated body; a PCM format needs 16.
        const QByteArray fmt14 = QByteArray("fmt \x0e\0\0\0", 8) + QByteArray(14, '\x01');
        // The size bytes e8 03 00 00 are 1000, the length of the samples cut out above.
        const QByteArray body = "WAVE" + fmt14 + "data" + QByteArray("\xe8\x03\0\0", 4) + pcm;
        // The RIFF size counts what follows it: 4 for "WAVE", 22 for the format chunk, 8 for the
        // data head and 1000 samples' bytes make 1034. The number is copied as it lies in memory,
        // which is RIFF's byte order on a little-endian machine.
        const uint32_t size = uint32_t(body.size());
        const QByteArray shortFmt
            = "RIFF" + QByteArray(reinterpret_cast<const char *>(&size), 4) + body;
        QTest::newRow("fmt of 14 bytes") << shortFmt << "Abnormal 'fmt' size!";
        QTest::newRow("not RIFF") << QByteArray("ID3\x04 some mp3 bytes that are no wave at all")
                                  << "Not a wave file!";
        QTest::newRow("empty") << QByteArray() << "Not a wave file!";
        // The RIFF size is left at zero, yet the expected message is about the format chunk, so
        // the reader must get past that field and look through the chunks.
        QTest::newRow("no fmt") << "RIFF" + QByteArray(4, '\0') + "WAVEdata"
                                       + QByteArray("\xe8\x03\0\0", 4) + pcm
                                << "Couldn't find 'fmt' chunk!";
    }

    void brokenHeaders()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString path = fTree.file("broken.wav", content);
        std::unique_ptr<TAudio> audio = acm(path);
        // A failed open has to do three things: return false, leave its reason in LastErrorText
        // and not leave the stream open.
        QVERIFY(!audio->OpenReadStream());
        QCOMPARE(audio->LastErrorText(), message);
        QVERIFY(!audio->ReadStreamIsOpen());
    }

    void truncatedData()
    {
        const QString path = fTree.path("cut.wav");
        QVERIFY(Run("sox", {fSource8k, "-e", "ima-adpcm", path}));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 full = file.size();
        // Only the file gets shorter; the header still announces the full data size, so the
        // decoder has to cope with data that ends early and stop where ffmpeg stops.
        QVERIFY(file.resize(full - 700));
        file.close();
        std::unique_ptr<TAudio> audio = acm(path);
        bool ok = false;
        const QByteArray ours = DecodeAll(*audio, ok);
        QVERIFY(ok);
        const QByteArray theirs
            = Tool("ffmpeg", {"-v", "error", "-i", path, "-f", "s16le", "-"}, ok);
        QVERIFY(ok);
        QCOMPARE(ours.size(), theirs.size());
        QCOMPARE(MaxDifference(ours, theirs), 0);
        // 8000 * 2 * 5 / 2 = 40000 bytes are 2.5 s of 16-bit mono. Staying below shows that the
        // cut really took samples away: 700 bytes at 4 bits each are about 1400 samples, or 2800
        // bytes of PCM.
        QVERIFY(ours.size() < 8000 * 2 * 5 / 2);
    }

    void chooserLines()
    {
        TAudioFormat format;
        format.SetSampleRate(22050);
        format.SetChannels(1);
        const QList<TAcmFormatChoice> choices = TAudioACM::FormatChoices(format);
        QStringList lines;
        for (const TAcmFormatChoice &choice : choices)
            lines.append(choice.text);
        // The order counts as much as the texts, because the chooser answers with a row number.
        // Coders that cannot take 22,050 Hz are listed with a rate of their own, such as 16,000
        // for G.722, 8,000 for GSM and 32,000 for AC-3.
        QCOMPARE(lines,
                 QStringList({"PCM, 22,050 Hz, 16 Bit, Mono",
                              "IMA ADPCM, 22,050 Hz, 4 Bit, Mono",
                              "Microsoft ADPCM, 22,050 Hz, 4 Bit, Mono",
                              "A-law, 22,050 Hz, 8 Bit, Mono",
                              "mu-law, 22,050 Hz, 8 Bit, Mono",
                              "Yamaha ADPCM, 22,050 Hz, 4 Bit, Mono",
                              "Shockwave Flash ADPCM, 22,050 Hz, 4 Bit, Mono",
                              "G.722 ADPCM, 16,000 Hz, 4 Bit, Mono",
                              "G.726 ADPCM, 8,000 Hz, 2 Bit, Mono",
                              "G.726 ADPCM, 8,000 Hz, 3 Bit, Mono",
                              "G.726 ADPCM, 8,000 Hz, 4 Bit, Mono",
                              "G.726 ADPCM, 8,000 Hz, 5 Bit, Mono",
                              "GSM 6.10, 8,000 Hz, Mono",
                              "G.723.1, 8,000 Hz, 6.3 kbit/s, Mono",
                              "MPEG Layer-2, 22,050 Hz, 32 kbit/s, Mono",
                              "MPEG Layer-3, 22,050 Hz, 32 kbit/s, Mono",
                              "AC-3, 32,000 Hz, 64 kbit/s, Mono",
                              "Windows Media Audio 1, 22,050 Hz, 32 kbit/s, Mono",
                              "Windows Media Audio 2, 22,050 Hz, 32 kbit/s, Mono",
                              "FLAC, 22,050 Hz, 16 Bit, Mono"}));
    }

    void writesEveryChoice_data()
    {
        // The encoder chosen from the offered lines: "-" cancels, "" keeps the PCM input.
        QTest::addColumn<QByteArray>("encoder");
        // The name ffprobe gives the stream, which can differ from the encoder's: libmp3lame
        // writes mp3 and g722 writes adpcm_g722.
        QTest::addColumn<QString>("codec");
        // The format tag, the first 16 bits of the "fmt " body.
        QTest::addColumn<int>("tag");
        // The rate of the written file, which is not always the 8000 Hz of the input.
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("bitRate"); // 0: not checked
        QTest::addColumn<bool>("sox");    // sox reads the format too
        QTest::addColumn<bool>("frames"); // a coder of frames: delayed, padded to whole frames
        // Cancelling is not a failure: the file is still written, as PCM, and has to pass the same
        // checks as the row that picks PCM.
        QTest::newRow("cancel") << QByteArray("-") << "pcm_s16le" << 1 << 8000 << 0 << true
                                << false;
        QTest::newRow("pcm") << QByteArray("") << "pcm_s16le" << 1 << 8000 << 0 << true << false;
        QTest::newRow("ima adpcm")
            << QByteArray("adpcm_ima_wav") << "adpcm_ima_wav" << 0x11 << 8000 << 0 << true << false;
        QTest::newRow("ms adpcm") << QByteArray("adpcm_ms") << "adpcm_ms" << 2 << 8000 << 0 << true
                                  << false;
        QTest::newRow("a-law") << QByteArray("pcm_alaw") << "pcm_alaw" << 6 << 8000 << 0 << true
                               << false;
        QTest::newRow("mu-law") << QByteArray("pcm_mulaw") << "pcm_mulaw" << 7 << 8000 << 0 << true
                                << false;
        QTest::newRow("yamaha adpcm")
            << QByteArray("adpcm_yamaha") << "adpcm_yamaha" << 0x20 << 8000 << 0 << false << false;
        QTest::newRow("swf adpcm")
            << QByteArray("adpcm_swf") << "adpcm_swf" << 0x5346 << 11025 << 0 << false << false;
        QTest::newRow("g.722") << QByteArray("g722") << "adpcm_g722" << 0x28F << 16000 << 64000
                               << false << false;
        // The four G.726 rows share encoder, codec and tag, and differ in bits per sample: 8000
        // samples of 2 bits make 16000 bit/s, and of 5 bits 40000.
        QTest::newRow("g.726 16k")
            << QByteArray("g726") << "adpcm_g726" << 0x45 << 8000 << 16000 << false << false;
        QTest::newRow("g.726 24k")
            << QByteArray("g726") << "adpcm_g726" << 0x45 << 8000 << 24000 << false << false;
        QTest::newRow("g.726 32k")
            << QByteArray("g726") << "adpcm_g726" << 0x45 << 8000 << 32000 << false << false;
        QTest::newRow("g.726 40k")
            << QByteArray("g726") << "adpcm_g726" << 0x45 << 8000 << 40000 << false << false;
        // Two GSM frames share a block of 65 bytes for 320 samples, and 65 * 8 * 8000 / 320 =
        // 13000 bit/s.
        QTest::newRow("gsm 6.10") << QByteArray("libgsm_ms") << "gsm_ms" << 0x31 << 8000 << 13000
                                  << true << false;
        // A frame of 30 ms takes 24 whole bytes, so the file runs at 24 * 8 / 0.03 = 6400 bit/s
        // although the chooser's line says 6.3 kbit/s.
        QTest::newRow("g.723.1") << QByteArray("g723_1") << "g723_1" << 0x42 << 8000 << 6400
                                 << false << true;
        QTest::newRow("mpeg layer-2")
            << QByteArray("mp2") << "mp2" << 0x50 << 16000 << 32000 << false << true;
        QTest::newRow("mpeg layer-3")
            << QByteArray("libmp3lame") << "mp3" << 0x55 << 8000 << 32000 << false << true;
        QTest::newRow("ac-3") << QByteArray("ac3") << "ac3" << 0x2000 << 32000 << 64000 << false
                              << true;
        QTest::newRow("wma 1") << QByteArray("wmav1") << "wmav1" << 0x160 << 8000 << 32000 << false
                               << true;
        QTest::newRow("wma 2") << QByteArray("wmav2") << "wmav2" << 0x161 << 8000 << 32000 << false
                               << true;
        QTest::newRow("flac") << QByteArray("flac") << "flac" << 0xF1AC << 8000 << 0 << false
                              << true;
    }

    void writesEveryChoice()
    {
        QFETCH(QByteArray, encoder);
        QFETCH(QString, codec);
        QFETCH(int, tag);
        QFETCH(int, rate);
        QFETCH(int, bitRate);
        QFETCH(bool, sox);
        QFETCH(bool, frames);
        TAudioFormat format;
        format.SetSampleRate(8000);
        format.SetChannels(1);
        format.SetBitsPerSample(16);
        const QList<TAcmFormatChoice> choices = TAudioACM::FormatChoices(format);
        // G.726 is offered once for each bit rate.
        int choice = -1;
        // Stops at the first match. For "-" the loop does not run at all and choice stays -1, the
        // answer that stands for Cancel.
        for (qsizetype i = 0; encoder != "-" && i < choices.size() && choice < 0; ++i) {
            if (choices[i].codec == encoder && (encoder != "g726" || choices[i].bitRate == bitRate))
                choice = int(i);
        }
        // A missing encoder skips the row, while "-" needs none and goes on with -1.
        if (encoder != "-" && choice < 0)
            QSKIP("FFmpeg's libraries here have no such encoder");
        QFile source(fSource8k);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray pcm = source.readAll().mid(44);
        const QString path = fTree.path(QStringLiteral("out-%1.wav").arg(QTest::currentDataTag()));

        // The answerer notes where it ran and whether the writer's thread was waiting meanwhile.
        std::atomic<bool> writerWaiting{false};
        bool onMainThread = false;
        bool sawWaiting = false;
        QStringList offered;
        // The callback holds references to this function's locals, so it must be removed before
        // they go out of scope.
        SetAcmFormatChooser([&](const QStringList &lines) {
            onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            sawWaiting = writerWaiting.load();
            offered = lines;
            return choice;
        });
        std::unique_ptr<TAudio> audio = GlobalAudioCollection().CreateAudioByDescription(
            QStringLiteral("ACM Wav audio format"));
        QVERIFY(audio);
        audio->SetStreamName(path);
        audio->AudioFormat().SetSampleRate(8000);
        audio->AudioFormat().SetChannels(1);
        std::atomic<bool> done{false};
        bool written = false;
        std::thread worker([&] {
            // True only for the duration of OpenWriteStream. If the chooser sees it set, it was
            // called from within the open and not before or after.
            writerWaiting = true;
            bool opened = audio->OpenWriteStream();
            writerWaiting = false;
            written = opened;
            // Feeds the samples in pieces of the codec's buffer size, the last one being what is
            // left: with a buffer of 4096 bytes, 40002 bytes would go out as nine full pieces and
            // one of 3138.
            for (qsizetype at = 0; opened && at < pcm.size(); at += audio->BufferSize()) {
                const uint32_t size
                    = uint32_t(std::min<qsizetype>(audio->BufferSize(), pcm.size() - at));
                // The write stands before "&& written", so later pieces are still written after
                // one has failed, and the failure is remembered.
                written = audio->WriteToStream(pcm.constData() + at, size) && written;
            }
            // Closes whenever the open succeeded, even after a failed write, and a failing close
            // counts against the result too.
            written = opened && audio->CloseWriteStream() && written;
            done = true;
            MainThreadCalls().Wake();
        });
        // The main thread has to sit in this wait: the worker's question to the chooser is carried
        // out here, and without it OpenWriteStream would get no answer.
        MainThreadCalls().WaitFor([&] { return done.load(); }, 600000);
        // After the join the plain variables set by the worker can be read without a lock.
        worker.join();
        // Removed before the first check on the results, since a failing check leaves the function
        // at once.
        SetAcmFormatChooser({});
        QVERIFY(written);
        QVERIFY(onMainThread);
        QVERIFY(sawWaiting);
        // One line per choice is what makes a row number usable as an index into FormatChoices.
        QCOMPARE(offered.size(), TAudioACM::FormatChoices(audio->AudioFormat()).size());

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QByteArray fmt;
        // Exactly these two chunks in this order; an extra one, such as "LIST" or "fact", would
        // fail here.
        QCOMPARE(chunks(bytes, &fmt), QStringList({"fmt ", "data"}));
        // The low byte comes first: the tag 0x5346 is stored as 46 53.
        QCOMPARE(int(uchar(fmt[0]) | (uchar(fmt[1]) << 8)), tag);
        // 16 bytes of PCM format and the 2-byte size of an extension.
        if (tag == 1)
            QCOMPARE(fmt.size(), 18);
        bool ok = false;
        const QJsonObject probe
            = QJsonDocument::fromJson(
                  Tool("ffprobe", {"-v", "error", "-show_streams", "-of", "json", path}, ok))
                  .object();
        QVERIFY(ok);
        const QJsonObject stream = probe["streams"].toArray().at(0).toObject();
        QCOMPARE(stream["codec_name"].toString(), codec);
        // ffprobe's JSON gives the sample rate and bit rate as strings but the channels as a
        // number, hence the two ways of reading them.
        QCOMPARE(stream["sample_rate"].toString().toInt(), rate);
        QCOMPARE(stream["channels"].toInt(), 1);
        if (bitRate)
            QCOMPARE(stream["bit_rate"].toString().toInt(), bitRate);
        // sox reads it, and so do we: as long as the input, the last block filled with silence.
        if (sox)
            QVERIFY(Run("sox", {path, "-e", "signed", "-b", "16", fTree.path("sox-back.wav")}));
        // A new object made from the path, so it knows the format from the file and not from the
        // writer. Its output is then measured against the input's 40002 bytes scaled to the file's
        // rate, for example 80004 at 16000 Hz.
        std::unique_ptr<TAudio> reader = GlobalAudioCollection().CreateAudio(path, acDecode);
        QVERIFY(reader);
        const QByteArray back = DecodeAll(*reader, ok);
        QVERIFY(ok);
        // G.722 is resampled to its own rate.
        const qsizetype expected = pcm.size() * rate / 8000;
        // A coder of frames may keep back part of the last one.
        QVERIFY2(back.size() >= expected - (frames ? 4096 : 64)
                     && back.size() < expected + (frames ? 8192 : 4200),
                 qPrintable(QStringLiteral("%1 of %2").arg(back.size()).arg(expected)));
        // Our reading is FFmpeg's.
        const QByteArray theirs
            = Tool("ffmpeg", {"-v", "error", "-i", path, "-f", "s16le", "-"}, ok);
        QVERIFY(ok);
        QCOMPARE(back.size(), theirs.size());
        QCOMPARE(MaxDifference(back, theirs), 0);
        if (tag == 1) {
            // PCM must come back unchanged to the last byte, which also shows that no piece was
            // lost or doubled while writing.
            QCOMPARE(back, pcm);
        } else if (rate != 8000 || frames) {
            // Resampled or delayed: the level over the whole is the input's, the silence a coder
            // adds counting for nothing.
            const auto level = [](const QByteArray &samples, int perSecond) {
                const auto *x = reinterpret_cast<const int16_t *>(samples.constData());
                double sum = 0;
                for (qsizetype i = 0; i < samples.size() / 2; ++i)
                    sum += std::abs(int(x[i]));
                // Dividing by the rate and not by the number of samples makes this the mean level
                // times the seconds. Twice the rate doubles both sum and divisor, and added zeros
                // change neither, whereas a plain mean would sink with the padding.
                return sum / perSecond;
            };
            const double ratio = level(back, rate) / level(pcm, 8000);
            QVERIFY2(qAbs(ratio - 1) < 0.1, qPrintable(QString::number(ratio)));
        } else {
            // Lossy, but the input's: the mean error is small beside the signal.
            const auto *x = reinterpret_cast<const int16_t *>(back.constData());
            const auto *y = reinterpret_cast<const int16_t *>(pcm.constData());
            double error = 0;
            double signal = 0;
            // Compares sample by sample, which works because this branch is left to coders that
            // neither resample nor delay; a shift of a few samples would already look like a large
            // error. Samples added beyond the input's end are not counted.
            for (qsizetype i = 0; i < pcm.size() / 2; ++i) {
                error += std::abs(int(x[i]) - int(y[i]));
                signal += std::abs(int(y[i]));
            }
            QVERIFY2(error < signal * 0.1, qPrintable(QString::number(error / signal)));
        }
    }

    // A full disk while writing: the encoders report it, never a finished file.
    void fullDisk_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("choice");
        // The number is the row the chooser answers with: row 0 of the ACM list is PCM, so 1 is
        // IMA ADPCM.
        QTest::newRow("ima adpcm") << "ACM Wav audio format" << 1;
        QTest::newRow("wma") << "Windows Media Audio" << 0;
    }

    void fullDisk()
    {
        QFETCH(QString, description);
        QFETCH(int, choice);
        ScratchVolume volume;
        QString why;
        // Where such a volume cannot be mounted the row is skipped with the reason.
        if (!volume.mountTemporary(why, "size=16k,mode=0755"))
            QSKIP(qPrintable(why));
        SetAcmFormatChooser([choice](const QStringList &) { return choice; });
        std::unique_ptr<TAudio> audio
            = GlobalAudioCollection().CreateAudioByDescription(description);
        audio->SetStreamName(volume.path("full.out"));
        audio->AudioFormat().SetSampleRate(44100);
        audio->AudioFormat().SetChannels(2);
        // Opening has to succeed on the small volume, so that the failure falls into the writing
        // or the closing.
        QVERIFY(audio->OpenWriteStream());
        // Ten seconds of noise: more than the volume holds in either format.
        QByteArray pcm(int(audio->BufferSize()), '\0');
        // A fixed seed gives the same noise on each run. The product wraps at 32 bits, and the top
        // byte is taken because the low bits of such a generator repeat after a short period. The
        // first step gives 0x41C67EA6, so the first byte is 0x41.
        quint32 seed = 1;
        for (char &byte : pcm) {
            seed = seed * 1103515245 + 12345;
            byte = char(seed >> 24);
        }
        QString raised;
        bool refused = false;
        // The failure may show in three ways: an exception, a false from WriteToStream or a false
        // from CloseWriteStream. The message is kept so that the stream can be closed before
        // anything is checked.
        try {
            // 441000 frames of 4 bytes are 1764000 bytes. The same buffer is sent again and again,
            // and at 4 bits a sample it still makes about 441000 bytes, far more than the 16384 of
            // the volume.
            for (int written = 0; written < 441000 * 4 && !refused; written += pcm.size())
                refused = !audio->WriteToStream(pcm.constData(), uint32_t(pcm.size()));
        } catch (const EAudioError &error) {
            raised = error.message();
        }
        // Called after a failure as well, and its result matters: data still held back by the
        // encoder may meet the full disk only now.
        const bool closed = audio->CloseWriteStream();
        SetAcmFormatChooser({});
        QVERIFY2(!raised.isEmpty() || refused || !closed, "a full disk went unnoticed");
        // Only an exception carries a text to check; "writ" matches write, writing and written
        // alike.
        if (!raised.isEmpty())
            QVERIFY2(raised.contains(u"writ", Qt::CaseInsensitive)
                         || raised.contains(u"space", Qt::CaseInsensitive),
                     qPrintable(raised));
    }
};

// No widgets and no display are needed, since a callback stands in for the dialog; a
// QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestAudioACM)
#include "tst_audioacm.moc"
