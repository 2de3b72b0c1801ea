// The conversion pipeline: the exact converter's numbers, its independence from how the input is
// cut, the library's rates and widths, normalising, the encoder's refusals, progress, two
// conversions at once and bounded memory over hours of audio.
#include "audio/taudioconversion.h"
#include "audio/taudiowav.h"
#include "audio/twaveresample.h"
#include "tests/common/scratchvolume.h"
#include "tests/common/temptree.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <thread>

namespace {

// Filled by position as {rate, bits, channels}, so reordering the members would silently change
// the meaning of every brace list below.
struct TSpec
{
    uint32_t rate;
    uint16_t bits;
    uint16_t channels;
};

TAudioFormat formatOf(TSpec spec)
{
    TAudioFormat format;
    format.SetSampleRate(spec.rate);
    format.SetBitsPerSample(spec.bits);
    format.SetChannels(spec.channels);
    return format;
}

// Lays values down as 16-bit little-endian samples, low byte first: -2 becomes FE FF. Values wrap
// modulo 65536, so callers stay within -32768 to 32767.
QByteArray samples16(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int value : values) {
        bytes += char(value & 0xFF);
        bytes += char((value >> 8) & 0xFF);
    }
    return bytes;
}

// The values are raw unsigned sample bytes, with silence at 128; no offset is added here.
QByteArray bytes8(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int value : values)
        bytes += char(value);
    return bytes;
}

// The same seed gives the same bytes on each run, so a failing comparison can be reproduced.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(seed);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// A codec over memory: decodes pcm (or synthetic bytes), collects what it is given to encode.
class TMemoryAudio : public TAudio
{
public:
    using TAudio::TAudio;
    // The streams have to be closed here, while the object is still a TMemoryAudio: once the base
    // destructor runs, virtual calls no longer reach the Do... hooks below.
    ~TMemoryAudio() override { CloseOpenStreams(); }

    QByteArray pcm;
    // A value above 0 takes precedence over pcm and gives the length of the stream, so hours of
    // audio need no buffer.
    int64_t synthetic = 0; // bytes to make up instead of pcm
    // Serves both as the size announced on opening and as the size of a read, so it must be set
    // before the stream is opened and then left alone.
    uint32_t chunk = 8192;
    bool keep = true; // keep what is written (else only count)
    QByteArray written;
    int64_t writtenBytes = 0;
    QList<uint32_t> chunkSizes;
    // Compared with the number of writes accepted so far, so it counts from 0: 2 lets two chunks
    // through and refuses the third. -1 matches no count.
    int refuseWrite = -1; // the write that answers false
    bool refuseClose = false;
    // Set even when refuseClose makes the close answer false, so a test can tell a refused close
    // from one that was not attempted.
    bool closedWrite = false;

protected:
    // Rewinds, so one object can be read again from the start after a close; errors() reopens its
    // input this way.
    bool DoOpenReadStream(uint32_t &bufferSize) override
    {
        fOffset = 0;
        bufferSize = chunk;
        return true;
    }
    // Hands out full chunks and then whatever is left: 30000 bytes in chunks of 8192 give three
    // full ones and one of 5424. At the end, or for empty input, it answers false and leaves size
    // untouched.
    bool DoReadFromStream(void *buffer, uint32_t &size) override
    {
        const int64_t total = synthetic > 0 ? synthetic : pcm.size();
        const int64_t n = std::min<int64_t>(chunk, total - fOffset);
        if (n <= 0)
            return false;
        // The fill is the chunk's index modulo 128, so neighbouring chunks differ without any
        // audio being stored.
        if (synthetic > 0)
            std::memset(buffer, int(fOffset / chunk & 0x7F), size_t(n));
        else
            std::memcpy(buffer, pcm.constData() + fOffset, size_t(n));
        fOffset += n;
        size = uint32_t(n);
        return true;
    }
    bool DoCloseReadStream() override { return true; }
    bool DoOpenWriteStream(uint32_t &bufferSize) override
    {
        bufferSize = chunk;
        return true;
    }
    bool DoWriteToStream(const void *buffer, uint32_t size) override
    {
        // A refused chunk is neither recorded nor counted, so chunkSizes holds accepted writes
        // only.
        if (refuseWrite == chunkSizes.size())
            return false;
        chunkSizes.append(size);
        if (keep)
            written.append(static_cast<const char *>(buffer), size);
        writtenBytes += size;
        return true;
    }
    bool DoCloseWriteStream() override
    {
        closedWrite = true;
        return !refuseClose;
    }
    // Milliseconds from the byte count. The product is formed in 64 bits, since four hours of CD
    // audio times 1000 is about 2.5e15. A format with no byte rate answers 0 instead of dividing
    // by zero.
    uint32_t GetDuration() const override
    {
        const int64_t total = synthetic > 0 ? synthetic : pcm.size();
        const uint32_t perSecond = AudioFormat().BytesPerSecond();
        return perSecond ? uint32_t(total * 1000 / perSecond) : 0;
    }

private:
    int64_t fOffset = 0;
};

class TMemoryClass : public TAudioClass
{
public:
    QString ClassName() const override { return QStringLiteral("TMemoryAudio"); }
    TAudioCapabilities Capabilities() const override { return {acDecode, acEncode}; }

protected:
    TAudio *NewObject() const override { return new TMemoryAudio(*this); }
};

// Lives at namespace scope so that it outlasts the codecs, which are built with a reference to
// their class.
const TMemoryClass gMemoryClass;

// The downcast holds because gMemoryClass makes nothing but TMemoryAudio. Ownership is released
// and wrapped again so that tests can reach the extra fields.
std::unique_ptr<TMemoryAudio> memoryAudio(TSpec spec)
{
    auto audio = std::unique_ptr<TMemoryAudio>(
        static_cast<TMemoryAudio *>(gMemoryClass.Create().release()));
    audio->AudioFormat().Assign(formatOf(spec));
    return audio;
}

// The defaults describe a failed run, apart from closedBeforeHundred: it starts true and is only
// ever cleared, so it proves something only when a progress of 100 was really reported.
struct TResult
{
    bool answer = false;
    QByteArray output;
    QList<double> progress;
    bool closedBeforeHundred = true;
};

// Runs one whole conversion between two memory codecs. Apart from the constant gMemoryClass,
// everything it touches is local or passed in, which lets twoThreads call it from two threads at
// once.
TResult convert(const QByteArray &pcm, TSpec from, TSpec to, bool normalize = false)
{
    std::unique_ptr<TMemoryAudio> input = memoryAudio(from);
    input->pcm = pcm;
    std::unique_ptr<TMemoryAudio> output = memoryAudio(to);
    TResult result;
    // Convert throws when a stream is not open, so both are opened first. A failed open returns
    // the default result, with answer false.
    if (!input->OpenReadStream() || !output->OpenWriteStream())
        return result;
    TAudioConversion conversion;
    conversion.SetInputAudio(input.get());
    conversion.SetOutputAudio(output.get());
    conversion.SetNormalize(normalize);
    // The callback runs inside Convert and holds references to result and output, both of which
    // outlive the conversion. It looks at the write stream at the very moment 100 is reported.
    conversion.SetOnProgress([&](TAudioConversion *, TAudioConversionPass, double progress) {
        result.progress.append(progress);
        if (progress >= 100 && output->WriteStreamIsOpen())
            result.closedBeforeHundred = false;
    });
    result.answer = conversion.Convert();
    result.output = output->written;
    return result;
}

// The converter run the plain way: every frame of one buffer, as written down before there was a
// streaming one. Only for the formats the exact converter knows.
QByteArray referenceConvert(const QByteArray &in, TSpec from, TSpec to)
{
    // Frames per group at a given rate. A group lasts as long as one 11,025 Hz frame, so it holds
    // 1, 2 or 4 frames. Any other rate would be taken for 44,100.
    auto factor = [](uint32_t rate) {
        return rate == 11025 ? 1 : rate == 22050 ? 2 : 4;
    };
    const int s = factor(from.rate);
    const int t = factor(to.rate);
    const int frame = from.bits / 8 * from.channels;
    const auto *p = reinterpret_cast<const unsigned char *>(in.constData());
    QByteArray out;
    QList<std::pair<int, int>> group;
    // The bound drops a trailing partial frame: with 4-byte frames, 4003 bytes give 1000 frames
    // and three ignored bytes.
    for (qsizetype i = 0; i + frame <= in.size(); i += frame) {
        int l;
        int r;
        if (from.bits == 16) {
            // The cast to int16_t restores the sign: 9C FF reads as 65436 and becomes -100. Mono
            // is copied to both sides, so the later steps deal with stereo only.
            l = int16_t(p[i] | p[i + 1] << 8);
            r = from.channels == 2 ? int16_t(p[i + 2] | p[i + 3] << 8) : l;
        } else {
            // Moves the 8-bit middle from 128 to 0 and widens: 0x81 gives 256, 0xff gives 32512
            // and 0x00 gives -32768.
            l = (p[i] - 128) * 256;
            r = from.channels == 2 ? (p[i + 1] - 128) * 256 : l;
        }
        group.append({l, r});
        // Output is made from complete groups only, so frames left over at the end of the input
        // produce nothing.
        if (group.size() < s)
            continue;
        QList<std::pair<int, int>> four;
        // Stretches the group to four frames by repetition. For s = 2 the indices are 0, 0, 1, 1;
        // for s = 1 frame 0 is used four times; for s = 4 each is used once.
        for (int k = 0; k < 4; ++k)
            four.append(group[k * s / 4]);
        group.clear();
        QList<std::pair<int, int>> kept;
        // Averages the four frames down to t. Integer division truncates towards zero, so 100 +
        // 200 + 300 + 401 = 1001 gives 250 and the mirrored negative sum gives -250. An arithmetic
        // shift would give -251.
        for (int k = 0; k < t; ++k) {
            const int width = 4 / t;
            int sl = 0;
            int sr = 0;
            for (int j = 0; j < width; ++j) {
                sl += four[k * width + j].first;
                sr += four[k * width + j].second;
            }
            kept.append({sl / width, sr / width});
        }
        // The narrowing divisions truncate towards zero as well. For 8-bit mono one division by
        // 512 both averages the channels and drops the low byte: (-512 - 1) / 512 = -1, written as
        // 127.
        for (const auto &[kl, kr] : kept) {
            if (to.bits == 16 && to.channels == 2)
                out += samples16({kl, kr});
            else if (to.bits == 16)
                out += samples16({(kl + kr) / 2});
            else if (to.channels == 2)
                out += bytes8({kl / 256 + 128, kr / 256 + 128});
            else
                out += char((kl + kr) / 512 + 128);
        }
    }
    return out;
}

// The field is matched as a line prefix and must include its colon. From "VmRSS:   1234 kB" the
// name is cut off, the padding trimmed and 1234 returned; -1 means the file could not be opened or
// has no such field.
int64_t statusKilobytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

// Needed for TSpec to travel through the data tables, where addColumn and QFETCH handle values by
// their meta type.
Q_DECLARE_METATYPE(TSpec)

class tst_AudioConversion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once ahead of the tests, so the preparation comes before fullDisk mounts
    // anything and before twoThreads starts a thread.
    void initTestCase() { ScratchVolume::PrepareNamespace(); }

    // A full disk under the output: the refused write ends the conversion with false and the
    // system's reason.
    void fullDisk()
    {
        // Declared before output, so it is destroyed after it: the file is let go before the
        // volume under it.
        ScratchVolume volume;
        QString why;
        // Mounting may not be possible where the test runs; that skips the test with the reason
        // instead of failing it.
        if (!volume.mountTemporary(why, "size=64k,mode=0755"))
            QSKIP(qPrintable(why));
        std::unique_ptr<TMemoryAudio> input = memoryAudio({44100, 16, 2});
        // One second of CD audio, 176400 bytes, is well over the volume's 64 KiB, so a write has
        // to fail on the way.
        input->pcm = randomBytes(176400, 14);
        std::unique_ptr<TAudio> output = AudioWAVClass().Create();
        output->SetStreamName(volume.path() + QStringLiteral("/out.wav"));
        QVERIFY(input->OpenReadStream());
        QVERIFY(output->OpenWriteStream());
        TAudioConversion conversion;
        conversion.SetInputAudio(input.get());
        conversion.SetOutputAudio(output.get());
        // The expectation must be set before Convert logs the warning; Qt Test also fails the test
        // if the message never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No space left")));
        QVERIFY(!conversion.Convert());
        QVERIFY(output->LastErrorText().contains(QStringLiteral("No space left")));
        QVERIFY(!output->WriteStreamIsOpen());
        QVERIFY(!input->ReadStreamIsOpen());
    }

    // The expected values are worked out by hand. Those with odd or negative sums pin the
    // rounding, which is towards zero throughout.
    void exactNumbers_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<TSpec>("from");
        QTest::addColumn<TSpec>("to");
        QTest::addColumn<QByteArray>("output");
        const TSpec cd{44100, 16, 2};
        QTest::newRow("four frames to 11,025")
            << samples16({100, -100, 200, -200, 300, -300, 401, -401}) << cd << TSpec{11025, 16, 2}
            << samples16({250, -250});
        // Each 22,050 Hz frame becomes two; groups are whole pairs of source frames.
        QTest::newRow("22,050 mono to 44,100 stereo")
            << samples16({1000, 2000}) << TSpec{22050, 16, 1} << cd
            << samples16({1000, 1000, 1000, 1000, 2000, 2000, 2000, 2000});
        // One frame is half of a group at 22,050 Hz, so nothing comes out, although the frame
        // itself is complete.
        QTest::newRow("a lone 22,050 frame is an incomplete group")
            << samples16({1000}) << TSpec{22050, 16, 1} << cd << QByteArray();
        const TSpec low{11025, 16, 2};
        // -1 / 2 truncates to 0; rounding down would give -1. The next row, -3 / 2 = -1, tells the
        // two apart as well.
        QTest::newRow("(-1, 0) to mono")
            << samples16({-1, 0}) << low << TSpec{11025, 16, 1} << samples16({0});
        QTest::newRow("(-3, 0) to mono")
            << samples16({-3, 0}) << low << TSpec{11025, 16, 1} << samples16({-1});
        // The first four frames average in pairs to (2, 3) and (6, 7). The last two would make
        // another pair, but they are only half of a 44,100 Hz group and are dropped.
        QTest::newRow("six frames halved: two")
            << samples16({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) << cd << TSpec{22050, 16, 2}
            << samples16({2, 3, 6, 7});
        QTest::newRow("8-bit stereo to 16-bit")
            << bytes8({0x80, 0xff, 0x00, 0x81}) << TSpec{11025, 8, 2} << low
            << samples16({0, 127 * 256, -128 * 256, 256});
        // (2560 + 5120) / 512 = 15 for the first frame and -513 / 512 = -1 for the second.
        QTest::newRow("16-bit to 8-bit mono") << samples16({256 * 10, 256 * 20, -512, -1}) << low
                                              << TSpec{11025, 8, 1} << bytes8({128 + 15, 128 - 1});
        // The first pair averages to 384 on both sides, and 768 / 512 = 1. The second averages to
        // -512, and -1024 / 512 = -2.
        QTest::newRow("four frames to 8-bit mono, 22,050")
            << samples16({256, 256, 512, 512, -1024, -1024, 0, 0}) << cd << TSpec{22050, 8, 1}
            << bytes8({128 + 1, 128 - 2});
        // 0x90 is widened to 4096 and narrowed back to 0x90, so going through 16 bits loses
        // nothing. One frame becomes two, each with two channels.
        QTest::newRow("11,025 8-bit mono to 22,050 stereo")
            << bytes8({0x90}) << TSpec{11025, 8, 1} << TSpec{22050, 8, 2}
            << bytes8({0x90, 0x90, 0x90, 0x90});
        QTest::newRow("empty") << QByteArray() << cd << TSpec{11025, 8, 1} << QByteArray();
    }
    void exactNumbers()
    {
        QFETCH(QByteArray, input);
        QFETCH(TSpec, from);
        QFETCH(TSpec, to);
        const TResult result = convert(input, from, to);
        QVERIFY(result.answer);
        QTEST(result.output, "output");
        // Ties referenceConvert to the hand-made numbers as well, which is what allows
        // exactChunked to use it as the measure for random input.
        QCOMPARE(referenceConvert(input, from, to), result.output);
    }

    // Every pair of the exact converter's formats, the input cut at random: the same bytes as one
    // buffer, and as the plain per-frame reading.
    void exactChunked()
    {
        QList<TSpec> specs;
        for (const uint32_t rate : {11025u, 22050u, 44100u})
            for (const uint16_t bits : {uint16_t(8), uint16_t(16)})
                for (const uint16_t channels : {uint16_t(1), uint16_t(2)})
                    specs.append({rate, bits, channels});
        // A fixed seed keeps the lengths and cuts the same from run to run.
        QRandomGenerator generator(7);
        int pairs = 0;
        for (const TSpec from : specs) {
            for (const TSpec to : specs) {
                // The length varies from 20000 to 20008 bytes, so inputs may end in the middle of
                // a frame or of a group.
                const QByteArray input
                    = randomBytes(20000 + generator.bounded(9), generator.generate());
                const TAudioFormat source = formatOf(from);
                const TAudioFormat destination = formatOf(to);
                // The reference run: the whole input in a single Process call. Finish comes after
                // the last Process, and the output is not compared before it.
                TWaveResample whole(source);
                whole.ConvertTo(destination);
                QByteArray oneBuffer;
                whole.Process(input.constData(), size_t(input.size()), oneBuffer);
                whole.Finish(oneBuffer);
                TWaveResample pieces(source);
                pieces.ConvertTo(destination);
                QByteArray chunked;
                for (qsizetype offset = 0; offset < input.size();) {
                    // Pieces are 1 to 9999 bytes and may split a sample, so the converter has to
                    // carry the remainder over to the next call. The minimum of 1 guarantees that
                    // the loop advances.
                    const qsizetype size
                        = std::min<qsizetype>(1 + generator.bounded(9999), input.size() - offset);
                    pieces.Process(input.constData() + offset, size_t(size), chunked);
                    offset += size;
                }
                pieces.Finish(chunked);
                // Equal formats must pass through byte for byte, including a trailing partial
                // frame that referenceConvert would drop.
                const QByteArray expected
                    = source.SamePcm(destination) ? input : referenceConvert(input, from, to);
                QVERIFY2(oneBuffer == expected,
                         qPrintable(source.AsString() + " -> " + destination.AsString()));
                QVERIFY2(chunked == oneBuffer,
                         qPrintable(source.AsString() + " -> " + destination.AsString()));
                ++pairs;
            }
        }
        // Twelve formats (3 rates, 2 widths, 2 channel counts) against twelve; guards against a
        // loop that quietly covers less.
        QCOMPARE(pairs, 144);
    }

    void identityThroughWav()
    {
        TempTree tree;
        // One second of CD audio and three more frames, so the data does not end on a round
        // second.
        const QByteArray pcm = randomBytes(44100 * 4 + 12, 3);
        const QString in = tree.path(QStringLiteral("in.wav"));
        const QString out = tree.path(QStringLiteral("out.wav"));
        {
            std::unique_ptr<TAudio> writer = AudioWAVClass().Create();
            writer->SetStreamName(in);
            QVERIFY(writer->OpenWriteStream());
            QVERIFY(writer->WriteToStream(pcm.constData(), uint32_t(pcm.size())));
            QVERIFY(writer->CloseWriteStream());
        }
        for (const QByteArray &data : {pcm, QByteArray()}) {
            // The second round replaces in.wav with a file that was opened and closed without a
            // write, so a WAV with no samples is converted too.
            if (data.isEmpty()) {
                std::unique_ptr<TAudio> writer = AudioWAVClass().Create();
                writer->SetStreamName(in);
                QVERIFY(writer->OpenWriteStream());
                QVERIFY(writer->CloseWriteStream());
            }
            std::unique_ptr<TAudio> input = AudioWAVClass().Create();
            input->SetStreamName(in);
            std::unique_ptr<TAudio> output = AudioWAVClass().Create();
            output->SetStreamName(out);
            QVERIFY(input->OpenReadStream());
            QVERIFY(output->OpenWriteStream());
            TAudioConversion conversion;
            conversion.SetInputAudio(input.get());
            conversion.SetOutputAudio(output.get());
            QVERIFY(conversion.Convert());
            QVERIFY(!input->ReadStreamIsOpen());
            QVERIFY(!output->WriteStreamIsOpen());
            const QByteArray file = tree.read(QStringLiteral("out.wav"));
            // A 44-byte header stands before the samples. The exact size also shows that the
            // second round leaves nothing of the first one's 176412 data bytes in out.wav.
            QCOMPARE(file.size(), 44 + data.size());
            QCOMPARE(file.mid(44), data);
        }
    }

    void normalize_data()
    {
        // Input and output share one format, so normalising is the only thing that changes the
        // samples.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<TSpec>("spec");
        QTest::addColumn<QByteArray>("output");
        const TSpec mono16{44100, 16, 1};
        // In the 8-bit row, 0x90 lies 16 above the middle: 16 * 4.21 - 1 = 66.4, which gives 128 +
        // 66 = 0xc2. The bytes 0xa0 and 0x60 would leave the range and are held at 0xff and 0x00.
        const TSpec mono8{44100, 8, 1};
        // The factor is 32768 / 16384 = 2. The peaks would reach 32768 either way and are held at
        // 32767 and -32767, while 100 becomes exactly 200.
        QTest::newRow("peak 16,384, mean 0") << samples16({16384, -16384, 100, -100, 0}) << mono16
                                             << samples16({32767, -32767, 200, -200, 0});
        // mean 2048 / 5 = 409: factor 32768 / 7783; mean / 256 = 1.
        QTest::newRow("8-bit, every byte") << QByteArray("\xa0\x60\x90\x70\x88", 5) << mono8
                                           << QByteArray("\xff\x00\xc2\x3c\xa1", 5);
        QTest::newRow("silence") << samples16({0, 0, 0, 0}) << mono16 << samples16({0, 0, 0, 0});
        // The mean equals the peak here, so their difference, the divisor of the factor, is 0. The
        // samples must come out unchanged; silence is the same case at level 0.
        QTest::newRow("constant level")
            << samples16({100, 100, 100}) << mono16 << samples16({100, 100, 100});
        // With no samples there is nothing to average over, and the conversion still has to
        // succeed.
        QTest::newRow("empty") << QByteArray() << mono16 << QByteArray();
    }
    void normalize()
    {
        QFETCH(QByteArray, input);
        QFETCH(TSpec, spec);
        const TResult result = convert(input, spec, spec, true);
        QVERIFY(result.answer);
        QTEST(result.output, "output");
    }

    // The narrower output is made from the normalised input; a wider one is normalised itself.
    void normalizeOrder()
    {
        // The peak of 8192 gives a factor of 4. The expected 1 in the 8-bit output comes from
        // (-32767 - 32767) / 512 = -127.
        const QByteArray input = samples16({8192, -8192, 4096, -4096});
        const TResult narrower = convert(input, {11025, 16, 1}, {11025, 8, 1}, true);
        QVERIFY(narrower.answer);
        // Normalised first: 32767, -32767, 16384, -16384; then (L + R) / 512 + 128.
        QCOMPARE(narrower.output, bytes8({255, 1, 192, 64}));
        // The bytes widen to 8192 and -8192 before being scaled. The order shows in the result: an
        // 8-bit sample widens to at most 127 * 256 = 32512, so 32767 can only arise after
        // widening.
        const TResult wider = convert(bytes8({0xa0, 0x60}), {11025, 8, 1}, {11025, 16, 1}, true);
        QVERIFY(wider.answer);
        QCOMPARE(wider.output, samples16({32767, -32767}));
    }

    void libraryRates_data()
    {
        // In each row at least one side has a rate, width or channel count that the exact
        // converter does not know. Such output is checked for length and level, not byte by byte.
        QTest::addColumn<TSpec>("from");
        QTest::addColumn<TSpec>("to");
        QTest::newRow("48 kHz to 44.1 kHz") << TSpec{48000, 16, 2} << TSpec{44100, 16, 2};
        QTest::newRow("24-bit to 16-bit") << TSpec{44100, 24, 2} << TSpec{44100, 16, 2};
        QTest::newRow("96 kHz 32-bit to 22,050 8-bit mono")
            << TSpec{96000, 32, 2} << TSpec{22050, 8, 1};
        QTest::newRow("44.1 kHz to 48 kHz 24-bit") << TSpec{44100, 16, 2} << TSpec{48000, 24, 2};
        QTest::newRow("six channels to stereo") << TSpec{48000, 16, 6} << TSpec{44100, 16, 2};
        // Mono made stereo keeps its level whether the rate changes or not.
        QTest::newRow("mono 48 kHz to stereo 44.1 kHz")
            << TSpec{48000, 16, 1} << TSpec{44100, 16, 2};
        // The rate stays the same here, so the channel and width change is tested without a rate
        // change.
        QTest::newRow("mono 48 kHz to stereo 48 kHz 24-bit")
            << TSpec{48000, 16, 1} << TSpec{48000, 24, 2};
    }
    void libraryRates()
    {
        QFETCH(TSpec, from);
        QFETCH(TSpec, to);
        const int inFrame = from.bits / 8 * from.channels;
        // A second and a half plus 17 frames, so the length is no round multiple of the rates.
        const int frames = int(from.rate) * 3 / 2 + 17;
        // A sine at a quarter of full scale, so that the widths can be compared.
        QByteArray input;
        for (int i = 0; i < frames; ++i) {
            const double v = 0.25 * std::sin(i * 2 * M_PI * 440 / from.rate);
            // The channels carry the same sample, so mixing them down should not change the level.
            for (int c = 0; c < from.channels; ++c) {
                const int64_t full = int64_t(1) << (from.bits - 1);
                // 8-bit samples are unsigned around 128; wider ones are signed and written low
                // byte first by the loop below.
                const int64_t sample = from.bits == 8 ? int64_t(std::lround(v * 127)) + 128
                                                      : int64_t(std::lround(v * double(full - 1)));
                for (int b = 0; b < from.bits / 8; ++b)
                    input += char((sample >> (8 * b)) & 0xFF);
            }
        }
        QCOMPARE(input.size(), frames * inFrame);
        const TResult result = convert(input, from, to);
        QVERIFY(result.answer);
        const int outFrame = to.bits / 8 * to.channels;
        QCOMPARE(result.output.size() % outFrame, 0);
        const int64_t made = result.output.size() / outFrame;
        const int64_t expected = std::llround(double(frames) * to.rate / from.rate);
        // One frame of tolerance covers rounding at the end of the stream: 72017 frames at 48,000
        // Hz correspond to 66165.6 at 44,100, so 66165 to 66167 pass.
        QVERIFY2(std::abs(made - expected) <= 1,
                 qPrintable(QStringLiteral("%1 frames, %2 expected").arg(made).arg(expected)));
        // The level survives: the largest sample is about a quarter of full scale.
        double peak = 0;
        const auto *p = reinterpret_cast<const unsigned char *>(result.output.constData());
        for (qsizetype i = 0; i + to.bits / 8 <= result.output.size(); i += to.bits / 8) {
            int64_t value = 0;
            if (to.bits == 8) {
                value = int64_t(p[i]) - 128;
                peak = std::max(peak, std::abs(double(value)) / 128);
                continue;
            }
            for (int b = 0; b < to.bits / 8; ++b)
                value |= int64_t(p[i + b]) << (8 * b);
            // Moves the sample's sign bit to the top of the 64-bit value and back, which extends
            // the sign. For 24 bits the shift is 40, and FF FF FF becomes -1.
            const int shift = 64 - to.bits;
            value = (value << shift) >> shift;
            peak = std::max(peak, std::abs(double(value)) / double(int64_t(1) << (to.bits - 1)));
        }
        // Wide enough for resampling ripple, yet a level lowered by the square root of two (0.177)
        // or doubled (0.5) fails.
        QVERIFY2(peak > 0.2 && peak < 0.3, qPrintable(QString::number(peak)));
        // Both channels of a widened mono source must be identical to the byte, not merely equally
        // loud.
        if (from.channels == 1 && to.channels == 2) {
            const int width = to.bits / 8;
            for (qsizetype i = 0; i + outFrame <= result.output.size(); i += outFrame)
                QVERIFY2(result.output.mid(i, width) == result.output.mid(i + width, width),
                         qPrintable(QStringLiteral("frame %1").arg(i / outFrame)));
        }
    }

    void errors()
    {
        TAudioConversion conversion;
        std::unique_ptr<TMemoryAudio> input = memoryAudio({44100, 16, 2});
        std::unique_ptr<TMemoryAudio> output = memoryAudio({44100, 16, 2});
        conversion.SetInputAudio(input.get());
        conversion.SetOutputAudio(output.get());
        // Returns the text of the exception, or an empty string when Convert returns normally,
        // whatever its answer.
        auto message = [&] {
            try {
                conversion.Convert();
            } catch (const EAudioError &error) {
                return error.message();
            }
            return QString();
        };
        QCOMPARE(message(), QStringLiteral("Input audio read stream is not open"));
        QVERIFY(input->OpenReadStream());
        // The input is checked before the output. This refusal leaves the input open: the next
        // case opens only the output and still gets past both checks.
        QCOMPARE(message(), QStringLiteral("Output audio write stream is not open"));

        // A rate of 0 cannot be converted; both streams are closed all the same.
        output->AudioFormat().SetSampleRate(0);
        QVERIFY(output->OpenWriteStream());
        QCOMPARE(message(), QStringLiteral("Invalid sample rate"));
        QVERIFY(!input->ReadStreamIsOpen());
        QVERIFY(!output->WriteStreamIsOpen());

        // The encoder refusing a chunk, or its close: false.
        for (const bool refuseClose : {false, true}) {
            // 100000 bytes are 25000 stereo frames, which become 12500 mono ones, 25000 bytes:
            // three chunks of 8192 and one of 424. Hence four accepted writes when only the close
            // is refused.
            input->pcm = randomBytes(100000, 9);
            // The assignment destroys the previous output while the conversion still points at it,
            // so SetOutputAudio must follow before the next Convert.
            output = memoryAudio({22050, 16, 1});
            output->refuseWrite = refuseClose ? -1 : 2;
            output->refuseClose = refuseClose;
            conversion.SetOutputAudio(output.get());
            QVERIFY(input->OpenReadStream());
            QVERIFY(output->OpenWriteStream());
            QVERIFY(!conversion.Convert());
            QVERIFY(!input->ReadStreamIsOpen());
            // The encoder is closed even after it has refused a chunk.
            QVERIFY(output->closedWrite);
            QCOMPARE(output->chunkSizes.size(), refuseClose ? 4 : 2);
        }
    }

    // Chunks reach the encoder in its own size, the last one shorter; progress rises to 100 once
    // the encoder has closed.
    void chunksAndProgress()
    {
        for (const bool normalize : {false, true}) {
            // Three seconds and 25 frames: 132325 frames are no multiple of four, so a single
            // frame is left over at the end.
            const QByteArray input = randomBytes(176400 * 3 + 100, 11);
            const TResult result = convert(input, {44100, 16, 2}, {22050, 16, 2}, normalize);
            QVERIFY(result.answer);
            QVERIFY(result.progress.size() >= 3);
            // With normalising on, this also demands that progress does not fall back when one
            // pass follows another.
            for (qsizetype i = 1; i < result.progress.size(); ++i)
                QVERIFY(result.progress[i] >= result.progress[i - 1]);
            QCOMPARE(result.progress.last(), 100.0);
            QCOMPARE(result.progress.count(100.0), 1);
            QVERIFY(result.closedBeforeHundred);
            // referenceConvert does not normalise, so it can only judge the plain run.
            if (!normalize)
                QCOMPARE(result.output, referenceConvert(input, {44100, 16, 2}, {22050, 16, 2}));
        }
        std::unique_ptr<TMemoryAudio> input = memoryAudio({44100, 16, 2});
        input->pcm = randomBytes(30000, 12);
        std::unique_ptr<TMemoryAudio> output = memoryAudio({44100, 16, 2});
        // Half the input's chunk of 8192, so the pipeline has to cut anew for the encoder: 7 *
        // 4096 + 1328 = 30000.
        output->chunk = 4096;
        QVERIFY(input->OpenReadStream());
        QVERIFY(output->OpenWriteStream());
        TAudioConversion conversion;
        conversion.SetInputAudio(input.get());
        conversion.SetOutputAudio(output.get());
        QVERIFY(conversion.Convert());
        QCOMPARE(output->written, input->pcm);
        QCOMPARE(output->chunkSizes,
                 QList<uint32_t>({4096, 4096, 4096, 4096, 4096, 4096, 4096, 1328}));
        QCOMPARE(output->RecordedDuration(), input->Duration());
    }

    void twoThreads()
    {
        const QByteArray input = randomBytes(176400 * 2, 13);
        // Each thread writes only its own element, and the elements are read after both joins, so
        // no lock is needed.
        TResult results[2];
        std::thread first([&] {
            results[0] = convert(input, {44100, 16, 2}, {11025, 8, 1}, true);
        });
        std::thread second([&] {
            results[1] = convert(input, {44100, 16, 2}, {11025, 8, 1}, true);
        });
        // Both joins come before the checks: a failing QVERIFY returns from the function, and
        // destroying a thread that is still joinable would end the program.
        first.join();
        second.join();
        QVERIFY(results[0].answer);
        QVERIFY(results[1].answer);
        // Two seconds are 88200 frames; a quarter of them at one byte each makes 22050.
        QCOMPARE(results[0].output.size(), 44100 / 2);
        QCOMPARE(results[0].output, results[1].output);
    }

    // Four hours of CD audio, made up as it is read, through the pipeline into an encoder that
    // only counts: the peak resident size grows by far less than the audio.
    void boundedMemory()
    {
        // On Linux, writing 5 to this file resets the process's peak resident size to the current
        // one. Without that, VmHWM would still hold the peak of earlier tests.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
            QSKIP("the peak resident size cannot be reset here");
        // QFile may hold the byte in its buffer until the close, so the close has to come before
        // the baseline is read.
        clear.close();
        const int64_t before = statusKilobytes("VmRSS:");
        std::unique_ptr<TMemoryAudio> input = memoryAudio({44100, 16, 2});
        // 2,540,160,000 bytes do not fit a 32-bit int, hence the cast before the multiplication.
        input->synthetic = int64_t(176400) * 3600 * 4;
        std::unique_ptr<TMemoryAudio> output = memoryAudio({44100, 16, 2});
        output->keep = false;
        QVERIFY(input->OpenReadStream());
        QVERIFY(output->OpenWriteStream());
        TAudioConversion conversion;
        conversion.SetInputAudio(input.get());
        conversion.SetOutputAudio(output.get());
        QVERIFY(conversion.Convert());
        QCOMPARE(output->writtenBytes, input->synthetic);
        const int64_t peak = statusKilobytes("VmHWM:");
        // Rules out the -1 of a failed reading, which would make the difference below meaningless.
        QVERIFY(before > 0 && peak > 0);
        // 64 MiB leaves room for buffers and the allocator, yet is a small fraction of the roughly
        // 2.4 GiB that pass through.
        QVERIFY2(peak - before < 64 * 1024,
                 qPrintable(QStringLiteral("%1 kB more").arg(peak - before)));
    }
};

QTEST_GUILESS_MAIN(tst_AudioConversion)
#include "tst_audioconversion.moc"
