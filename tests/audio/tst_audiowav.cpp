// The WAV codec against files made by sox, by ffmpeg and by hand: the header it writes, the chunks
// it reads past, the audio it reads (compared with sox's own reading), seeks, broken and foreign
// files, and the limit of the 32-bit sizes.
#include "audio/taudiocollection.h"
#include "audio/taudiowav.h"
#include "tests/common/otheruser.h"
#include "tests/common/temptree.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds the bytes lowest first by shifting, so the result doesn't depend on the byte order of the
// machine running the test. 44100 (0xAC44) becomes 44 AC 00 00.
QByteArray le32(uint32_t value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

// The value widens to 32 bits and the first two bytes hold its low half, so nothing is lost for
// any 16-bit input.
QByteArray le16(uint16_t value)
{
    return le32(value).left(2);
}

// The declared size is separate from the body, so a row can lie about it: 4000 bytes of body under
// a size of 10000 looks like a file cut short. The id must have four characters, as exactly four
// are copied.
QByteArray chunk(const char *id, const QByteArray &body, uint32_t size)
{
    QByteArray bytes = QByteArray(id, 4) + le32(size) + body;
    // RIFF chunks start on even offsets. The pad byte follows an odd body but isn't counted in the
    // size field, so a reader has to add it when stepping to the next chunk.
    if (body.size() % 2)
        bytes += '\0';
    return bytes;
}

// The honest form, where the declared size is the body's length without any pad byte.
QByteArray chunk(const char *id, const QByteArray &body)
{
    return chunk(id, body, uint32_t(body.size()));
}

// Lays out the 16 bytes of a plain fmt body, then extra zero bytes for the longer forms. The
// values aren't checked, so unsupported formats can be built too: 12-bit stereo simply gets an
// align of 2 * 12 / 8 = 3.
QByteArray fmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, int extra = 0)
{
    const uint16_t align = uint16_t(channels * bits / 8);
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits)
           + QByteArray(extra, '\0');
}

// The RIFF size covers everything after itself, which is the four bytes of "WAVE" plus the chunks.
// With a 24-byte fmt chunk and a 4008-byte data chunk it is 4036, in a file of 4044 bytes.
QByteArray riff(const QByteArray &chunks)
{
    return "RIFF" + le32(uint32_t(chunks.size() + 4)) + "WAVE" + chunks;
}

// The same seed gives the same bytes on each run, so a failure can be repeated. Varied bytes also
// make a read from the wrong offset show up, which a constant fill would hide.
QByteArray pattern(int size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(seed);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// Runs a tool and gives its standard output; empty with ok false when it failed.
QByteArray tool(const QString &program, const QStringList &arguments, bool &ok)
{
    QProcess process;
    process.start(program, arguments);
    // Three things must hold: the tool ended within two minutes, it did not crash, and it returned
    // 0. A program that can't be started fails at the wait. Callers check ok before they use the
    // output.
    ok = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit
         && process.exitCode() == 0;
    if (!ok)
        qWarning() << program << arguments << process.readAllStandardError();
    return process.readAllStandardOutput();
}

// Only names the stream; nothing is opened here. The caller picks the direction with
// OpenReadStream or OpenWriteStream, and may set the format or a hook before that.
std::unique_ptr<TAudio> wavCodec(const QString &fileName)
{
    std::unique_ptr<TAudio> audio = AudioWAVClass().Create();
    audio->SetStreamName(fileName);
    return audio;
}

// Every byte the codec reads, chunk by chunk.
QByteArray readAll(TAudio &audio)
{
    QByteArray all;
    QByteArray buffer(int(audio.BufferSize()), '\0');
    // The size goes in as the room in the buffer and comes back as the bytes read, so it has to be
    // reset before each call. Otherwise one short read would shrink all later requests.
    uint32_t size = audio.BufferSize();
    while (audio.ReadFromStream(buffer.data(), size)) {
        // A successful read of no bytes could loop for ever, and one larger than the buffer would
        // make the append run past it. The text returned instead matches no expected audio, so the
        // caller's comparison fails.
        if (size == 0 || size > audio.BufferSize())
            return "bad chunk size";
        all.append(buffer.constData(), size);
        size = audio.BufferSize();
    }
    return all;
}

// The format has to be in place before the stream opens. The audio then goes out in blocks of
// BufferSize with a shorter last one, and the result of the close counts as well. Empty audio
// skips the loop, leaving just the open and the close.
bool writeWav(const QString &fileName, const TAudioFormat &format, const QByteArray &pcm)
{
    std::unique_ptr<TAudio> audio = wavCodec(fileName);
    audio->AudioFormat().Assign(format);
    if (!audio->OpenWriteStream())
        return false;
    for (qsizetype offset = 0; offset < pcm.size(); offset += audio->BufferSize()) {
        const qsizetype size = std::min<qsizetype>(audio->BufferSize(), pcm.size() - offset);
        if (!audio->WriteToStream(pcm.constData() + offset, uint32_t(size)))
            return false;
    }
    return audio->CloseWriteStream();
}

// Reads the four bytes at offset, lowest first; the caller makes sure they exist. The step through
// uchar matters where char is signed: a byte of 0xFF would otherwise widen to 0xFFFFFFFF and
// overwrite the higher bytes.
uint32_t readLe32(const QByteArray &bytes, int offset)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(uchar(bytes[offset + i])) << (8 * i);
    return value;
}

} // namespace

// Each private slot is a test, and a slot ending in _data supplies the rows for the one it is
// named after. Every test makes its own TempTree and codec objects, so none relies on another
// having run. The sox and ffmpeg tests fail, rather than skip, when their tool can't be run.
class tst_AudioWAV : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writeReadSeek()
    {
        TempTree tree;
        const QString name = tree.path(QStringLiteral("two seconds.wav"));
        // Two seconds at 44,100 frames of four bytes: 2 * 176,400 = 352,800.
        const QByteArray pcm = pattern(352800, 1);
        const TAudioFormat format; // 44,100 Hz, 16 bits, stereo
        QVERIFY(writeWav(name, format, pcm));
        const QByteArray file = tree.read(QStringLiteral("two seconds.wav"));
        // The header takes 44 bytes, so the audio starts there. The RIFF size at offset 4 is the
        // file size less 8, and the data size at offset 40 is the audio alone.
        QCOMPARE(file.size(), 352844);
        QCOMPARE(readLe32(file, 4), 352836u);
        QCOMPARE(readLe32(file, 40), 352800u);
        QCOMPARE(file.mid(44), pcm);

        // Reads back through the collection rather than a codec made by hand, so choosing the
        // codec for the file is tested along with the reading.
        TAudioCollection collection;
        collection.RegisterAudio(AudioWAVClass());
        std::unique_ptr<TAudio> audio = collection.CreateAudio(name, acDecode);
        QVERIFY(audio);
        QVERIFY(audio->OpenReadStream());
        QCOMPARE(audio->AudioFormat().SampleRate(), 44100u);
        QCOMPARE(audio->AudioFormat().BitsPerSample(), 16);
        QCOMPARE(audio->AudioFormat().Channels(), 2);
        QCOMPARE(audio->Duration(), 2000u);
        QCOMPARE(readAll(*audio), pcm);

        // The stream has just been read to its end, so this seek also shows that reading can
        // resume from there. 1500 ms * 176.4 bytes is offset 264,600, a whole number of frames.
        QVERIFY(audio->SetReadStreamPosition(1500));
        QCOMPARE(audio->Position(), 1500u);
        QByteArray buffer(int(audio->BufferSize()), '\0');
        uint32_t size = audio->BufferSize();
        QVERIFY(audio->ReadFromStream(buffer.data(), size));
        QCOMPARE(buffer.left(size), pcm.mid(264600, size));

        // Past the end: at the end, nothing more to read.
        QVERIFY(audio->SetReadStreamPosition(60000));
        size = audio->BufferSize();
        QVERIFY(!audio->ReadFromStream(buffer.data(), size));
        QVERIFY(audio->CloseReadStream());
    }

    // Seeks that land just ahead of, inside and behind the data read so far, in 24-bit stereo
    // (six-byte frames, which no chunk may split), and a file cut short while it is read.
    void seeksAndAShrinkingFile()
    {
        TempTree tree;
        const QString name = tree.path(QStringLiteral("seeks.wav"));
        TAudioFormat format;
        format.SetBitsPerSample(24);
        format.SetSampleRate(8000); // 48 bytes a millisecond
        const QByteArray pcm = pattern(48 * 10000, 3);
        QVERIFY(writeWav(name, format, pcm));
        std::unique_ptr<TAudio> audio = wavCodec(name);
        QVERIFY(audio->OpenReadStream());
        QByteArray buffer(int(audio->BufferSize()), '\0');
        // Failures come back as short texts because QVERIFY returns without a value and can't be
        // used in a lambda that returns one. The texts differ from the audio, so the QCOMPARE in
        // the loop reports them.
        const auto readAt = [&](uint32_t milliseconds) {
            if (!audio->SetReadStreamPosition(milliseconds))
                return QByteArray("seek failed");
            uint32_t size = audio->BufferSize();
            if (!audio->ReadFromStream(buffer.data(), size))
                return QByteArray("read failed");
            if (size % 6 != 0)
                return QByteArray("split frame");
            return buffer.left(size);
        };
        // The order matters, since each seek is judged against what the previous read left behind:
        // 950 lies just before the data read at 1000, 3 is a long jump back and 9990 is close to
        // the end.
        for (const uint32_t ms : {0u, 100u, 1000u, 950u, 1200u, 3u, 9990u, 5000u}) {
            const QByteArray got = readAt(ms);
            QCOMPARE(got, pcm.mid(48 * ms, got.size()));
            // 8190 is the largest multiple of six that fits in 8192. A shorter read is accepted
            // only where it ends exactly at the end of the audio: at 9990 ms the offset is 479,520
            // and 480 bytes remain.
            QVERIFY(got.size() == 8190 || 48 * ms + uint32_t(got.size()) == uint32_t(pcm.size()));
        }
        // Cut to two seconds, then read from the start (far from what was read ahead): the
        // reading ends at the cut.
        QVERIFY(QFile::resize(name, 44 + 48 * 2000));
        QVERIFY(audio->SetReadStreamPosition(0));
        QCOMPARE(readAll(*audio), pcm.left(48 * 2000));
        QVERIFY(audio->CloseReadStream());
    }

    // Each row gives the file, whether CanHandle accepts it, whether it opens and the audio
    // expected. Rows that open must keep to 44,100 Hz, 16-bit stereo, because chunks() works out
    // the duration from that rate.
    void chunks_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QByteArray>("pcm");
        const QByteArray data = pattern(4000, 2);
        const QByteArray fmt = chunk("fmt ", fmtBody(1, 2, 44100, 16));
        QTest::newRow("plain") << riff(fmt + chunk("data", data)) << true << true << data;
        // Two zero bytes follow the usual 16, so the reader must step by the declared fmt size to
        // find the data chunk.
        QTest::newRow("18-byte fmt")
            << riff(chunk("fmt ", fmtBody(1, 2, 44100, 16, 2)) + chunk("data", data)) << true
            << true << data;
        // The odd body is followed by a pad byte; a reader that ignored it would look for the data
        // chunk one byte too early.
        QTest::newRow("LIST before data, odd size")
            << riff(fmt + chunk("LIST", "INFOISFT\x05\0\0\0abcde") + chunk("data", data)) << true
            << true << data;
        // The bytes after the data chunk must not be returned as audio, so reading has to stop at
        // the declared size and not at the end of the file.
        QTest::newRow("id3 after data")
            << riff(fmt + chunk("data", data) + chunk("id3 ", pattern(300, 3))) << true << true
            << data;
        QTest::newRow("fmt after a leading chunk")
            << riff(chunk("JUNK", QByteArray(28, '\0')) + fmt + chunk("data", data)) << true << true
            << data;
        // The size claims 10,000 bytes but 4000 are present. The file still opens, and both the
        // audio and the duration follow what is there.
        QTest::newRow("cut mid-data")
            << riff(fmt + chunk("data", data, 10000)) << true << true << data;
        // Here and in the next row the data size can't be taken literally, and the audio runs to
        // the end of the file.
        QTest::newRow("size 0: to the end")
            << riff(fmt + chunk("data", data, 0)) << true << true << data;
        QTest::newRow("size unknown")
            << riff(fmt + chunk("data", data, 0xFFFFFFFFu)) << true << true << data;
        QTest::newRow("0 channels")
            << riff(chunk("fmt ", fmtBody(1, 0, 44100, 16)) + chunk("data", data)) << false << false
            << QByteArray();
        QTest::newRow("12-bit") << riff(chunk("fmt ", fmtBody(1, 2, 44100, 12))
                                        + chunk("data", data))
                                << false << false << QByteArray();
        QTest::newRow("float") << riff(chunk("fmt ", fmtBody(3, 2, 44100, 32))
                                       + chunk("data", data))
                               << false << false << QByteArray();
        // Fourteen bytes end just before the bits-per-sample field, so the format is incomplete.
        QTest::newRow("short fmt")
            << riff(chunk("fmt ", fmtBody(1, 2, 44100, 16).left(14)) + chunk("data", data)) << false
            << false << QByteArray();
        QTest::newRow("data before fmt")
            << riff(chunk("data", data) + fmt) << false << false << QByteArray();
        QTest::newRow("no data chunk") << riff(fmt) << false << false << QByteArray();
        // RIFF header and fmt chunk take 36 bytes and the data chunk's header eight more, so the
        // cut at 43 removes the last byte of the data size.
        QTest::newRow("43 bytes") << riff(fmt + chunk("data", data)).left(43) << false << false
                                  << QByteArray();
        QTest::newRow("empty") << QByteArray() << false << false << QByteArray();
        // Only the first four bytes differ from the plain file, so the refusal can come from
        // nothing but the RIFF mark.
        QTest::newRow("not RIFF") << QByteArray("RIFX") + riff(fmt + chunk("data", data)).mid(4)
                                  << false << false << QByteArray();
    }
    void chunks()
    {
        QFETCH(QByteArray, file);
        TempTree tree;
        const QString name = tree.file(QStringLiteral("x.wav"), file);
        // CanHandle is asked before any codec object exists, and its answer is checked apart from
        // that of OpenReadStream, so the two can't drift apart unnoticed.
        QTEST(AudioWAVClass().CanHandle(name), "handled");
        std::unique_ptr<TAudio> audio = wavCodec(name);
        const bool opened = audio->OpenReadStream();
        QTEST(opened, "opens");
        // A refused file must leave an error text. There is no open stream to read after that, so
        // the row ends here.
        if (!opened) {
            QVERIFY(!audio->LastErrorText().isEmpty());
            return;
        }
        QFETCH(QByteArray, pcm);
        QCOMPARE(readAll(*audio), pcm);
        // The duration is rounded, not cut: 4000 bytes at 176,400 a second are 22.68 ms, which
        // must give 23.
        QCOMPARE(audio->Duration(), uint32_t(std::lround(pcm.size() * 1000.0 / 176400)));
    }

    void againstSox_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("channels");
        QTest::newRow("8-bit mono") << 8 << 1;
        QTest::newRow("16-bit stereo") << 16 << 2;
        QTest::newRow("24-bit stereo") << 24 << 2;
    }
    // Compares this codec's reading with sox's raw output for the same file. At 22,050 Hz, 1.3
    // seconds are 28,665 frames, so 8-bit mono has an odd number of bytes and would reveal a pad
    // byte returned as audio.
    void againstSox()
    {
        QFETCH(int, bits);
        QFETCH(int, channels);
        TempTree tree;
        QString name = tree.path(QStringLiteral("sox.wav"));
        bool ok = false;
        tool(QStringLiteral("sox"),
             {QStringLiteral("-n"),
              QStringLiteral("-r"),
              QStringLiteral("22050"),
              QStringLiteral("-b"),
              QString::number(bits),
              QStringLiteral("-c"),
              QString::number(channels),
              name,
              QStringLiteral("synth"),
              QStringLiteral("1.3"),
              QStringLiteral("sine"),
              QStringLiteral("300-900"),
              QStringLiteral("sine"),
              QStringLiteral("440")},
             ok);
        QVERIFY(ok);
        if (bits > 16) {
            // sox writes wider samples in the extensible layout, which is not this codec's; the
            // same audio goes through this codec's writer for sox to read back.
            QVERIFY(!AudioWAVClass().CanHandle(name));
            const QByteArray raw
                = tool(QStringLiteral("sox"),
                       {name, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-")},
                       ok);
            QVERIFY(ok);
            TAudioFormat format;
            format.SetSampleRate(22050);
            format.SetBitsPerSample(uint16_t(bits));
            format.SetChannels(uint16_t(channels));
            name = tree.path(QStringLiteral("ours.wav"));
            QVERIFY(writeWav(name, format, raw));
        }
        QVERIFY(AudioWAVClass().CanHandle(name));
        // For 24 bits, name now points at the file written here, so sox reading it back checks the
        // writer as well as supplying the expected audio.
        const QByteArray expected
            = tool(QStringLiteral("sox"),
                   {name, QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-")},
                   ok);
        QVERIFY(ok);
        // Keeps an empty result from sox from matching an empty read. The smallest case, 8-bit
        // mono, gives 28,665 bytes.
        QVERIFY(expected.size() > 20000);
        std::unique_ptr<TAudio> audio = wavCodec(name);
        QVERIFY(audio->OpenReadStream());
        QCOMPARE(int(audio->AudioFormat().BitsPerSample()), bits);
        QCOMPARE(int(audio->AudioFormat().Channels()), channels);
        QCOMPARE(audio->Duration(), 1300u);
        const QByteArray ours = readAll(*audio);
        QCOMPARE(ours.size(), expected.size());
        QVERIFY(ours == expected);
    }

    // ffmpeg can't go back in a pipe to fill in the sizes, so the header keeps its placeholders
    // and the codec has to find the length from the file itself. The expected audio is ffmpeg's
    // own decoding of the same file.
    void streamedByFfmpeg()
    {
        TempTree tree;
        bool ok = false;
        const QByteArray file = tool(QStringLiteral("ffmpeg"),
                                     {QStringLiteral("-v"),
                                      QStringLiteral("error"),
                                      QStringLiteral("-f"),
                                      QStringLiteral("lavfi"),
                                      QStringLiteral("-i"),
                                      QStringLiteral("sine=frequency=500:duration=0.7"),
                                      QStringLiteral("-ac"),
                                      QStringLiteral("2"),
                                      QStringLiteral("-f"),
                                      QStringLiteral("wav"),
                                      QStringLiteral("pipe:")},
                                     ok);
        QVERIFY(ok);
        QCOMPARE(readLe32(file, 4), 0xFFFFFFFFu); // written before the size was known
        const QString name = tree.file(QStringLiteral("piped.wav"), file);
        const QByteArray expected = tool(QStringLiteral("ffmpeg"),
                                         {QStringLiteral("-v"),
                                          QStringLiteral("error"),
                                          QStringLiteral("-i"),
                                          name,
                                          QStringLiteral("-f"),
                                          QStringLiteral("s16le"),
                                          QStringLiteral("-")},
                                         ok);
        QVERIFY(ok);
        // Multiplying before dividing keeps the whole-number arithmetic exact: 30,870 frames of
        // four bytes are 123,480. Written as 7 / 10 first, it would be 0.
        QCOMPARE(expected.size(), 44100 * 7 / 10 * 4);
        QVERIFY(AudioWAVClass().CanHandle(name));
        std::unique_ptr<TAudio> audio = wavCodec(name);
        QVERIFY(audio->OpenReadStream());
        QCOMPARE(readAll(*audio), expected);
        QCOMPARE(audio->Duration(), 700u);
    }

    // A plain open of a FIFO for reading waits until something opens it for writing, and nothing
    // here does. A codec that opened it that way would hang the test instead of failing it.
    void pipeNamedWav()
    {
        TempTree tree;
        const QString name = tree.path(QStringLiteral("pipe.wav"));
        QVERIFY(::mkfifo(QFile::encodeName(name).constData(), 0600) == 0);
        QVERIFY(!AudioWAVClass().CanHandle(name));
        std::unique_ptr<TAudio> audio = wavCodec(name);
        // The expected warning has to be registered before the call that logs it, and the test
        // also fails if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("Not a regular file")));
        QVERIFY(!audio->OpenReadStream());
    }

    void extensibleIsNotThisCodec()
    {
        TempTree tree;
        // A 40-byte body with the extensible tag. Channels, rate and bits are ones the codec
        // accepts under tag 1, so the refusal isn't due to them.
        const QByteArray body = fmtBody(0xFFFE, 2, 44100, 16, 24);
        const QString name = tree.file(QStringLiteral("ext.WAV"),
                                       riff(chunk("fmt ", body) + chunk("data", pattern(400, 4))));
        QVERIFY(!AudioWAVClass().CanHandle(name));
        TAudioCollection collection;
        collection.RegisterAudio(AudioWAVClass());
        QVERIFY(!collection.CreateAudio(name, acDecode));
    }

    void unreadableForAnotherUser()
    {
        TempTree tree;
        const QByteArray file
            = riff(chunk("fmt ", fmtBody(1, 2, 44100, 16)) + chunk("data", pattern(400, 5)));
        const QString name = tree.file(QStringLiteral("private.wav"), file);
        // Others may pass through the directory but not list it, and the file itself is for its
        // owner only. The refusal therefore comes from the file's own mode and not from an
        // unreachable path.
        QVERIFY(::chmod(QFile::encodeName(tree.path()).constData(), 0711) == 0);
        QVERIFY(::chmod(QFile::encodeName(name).constData(), 0600) == 0);
        bool ran = false;
        const QByteArray answer = otheruser::Run(
            [&] {
                TAudioCollection collection;
                collection.RegisterAudio(AudioWAVClass());
                std::unique_ptr<TAudio> audio = collection.CreateAudio(name, acDecode);
                std::unique_ptr<TAudio> direct = wavCodec(name);
                // Joins three answers into one text: whether the class accepts the file, whether
                // the collection makes a codec and whether a codec made directly opens it. One
                // comparison outside then shows which of them differs.
                return QByteArray(AudioWAVClass().CanHandle(name) ? "handled" : "refused")
                       + (audio ? " created" : " none")
                       + (direct->OpenReadStream() ? " opened" : " closed");
            },
            ran);
        QVERIFY(ran);
        QCOMPARE(answer, QByteArray("refused none closed"));
        QVERIFY(AudioWAVClass().CanHandle(name)); // its owner reads it
    }

    // The 32-bit sizes of the header: a write that would pass them answers false, and the file
    // closes with a header that matches its size. The data is grown sparsely through the seam.
    void fourGigabyteLimit()
    {
        TempTree tree;
        const QString name = tree.path(QStringLiteral("huge.wav"));
        std::unique_ptr<TAudio> audio = wavCodec(name);
        // The hook stands in for the real write: it lengthens the file by the size asked for and
        // returns 0 or an errno value. Extending with ftruncate leaves a hole that reads as zeros,
        // so gigabytes of audio need hardly any disk space. The cast is needed because the hook is
        // set through TAudioWAV, and holds because wavCodec makes that class.
        static_cast<TAudioWAV *>(audio.get())
            ->SetWriteHook([](int fd, const char *, uint32_t size) {
                struct stat st = {};
                if (::fstat(fd, &st) != 0 || ::ftruncate(fd, st.st_size + size) != 0)
                    return errno;
                return 0;
            });
        QVERIFY(audio->OpenWriteStream());
        const QByteArray block(16 << 20, '\0');
        uint64_t written = 0;
        // Adds whole 16 MiB blocks while they fit. The sum is kept in 64 bits so that it can't
        // wrap near the limit.
        while (written + uint64_t(block.size()) <= TAudioWAV::MaxDataBytes) {
            QVERIFY(audio->WriteToStream(block.constData(), uint32_t(block.size())));
            written += uint64_t(block.size());
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot hold")));
        QVERIFY(!audio->WriteToStream(block.constData(), uint32_t(block.size())));
        // Less than one block is left when the loop ends, so the remainder fits both the cast and
        // the block. That this exact amount is accepted shows that the refused write before it
        // wasn't counted; one byte more must then be refused.
        const uint32_t rest = uint32_t(TAudioWAV::MaxDataBytes - written);
        QVERIFY(audio->WriteToStream(block.constData(), rest));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot hold")));
        QVERIFY(!audio->WriteToStream(block.constData(), 1));
        QVERIFY(audio->CloseWriteStream());
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(uint64_t(file.size()), TAudioWAV::MaxDataBytes + 44);
        const QByteArray header = file.read(44);
        // The RIFF size counts 36 header bytes besides the audio, so it is the field that reaches
        // the 32-bit limit first.
        QCOMPARE(readLe32(header, 4), uint32_t(file.size() - 8));
        QCOMPARE(readLe32(header, 40), uint32_t(file.size() - 44));
        file.close();
        std::unique_ptr<TAudio> reader = wavCodec(name);
        QVERIFY(reader->OpenReadStream());
        // Close to the limit, bytes times 1000 no longer fits in 32 bits, so a duration worked out
        // in that width would come out wrong here. The expected value is computed in double.
        QCOMPARE(reader->Duration(),
                 uint32_t(std::llround(TAudioWAV::MaxDataBytes * 1000.0 / 176400)));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include below has to
// stay because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_AudioWAV)
#include "tst_audiowav.moc"
