// The Ogg Vorbis header reader against files made by oggenc and vorbiscomment, with bytes patched
// where a case needs what the tools will not write: ID3v2 tags in front, odd comments, damaged
// UTF-8, a tail without pages, a file beyond 2 GiB, and the other user's unreadable file.
#include "audio/toggvorbis.h"
#include "tests/audio/audiotools.h"
#include "tests/common/otheruser.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace audiotools;

namespace {

// Replaces the first occurrence of from by to (the same length); false when it is not there.
bool patch(QByteArray &bytes, const QByteArray &from, const QByteArray &to)
{
    // Equal lengths keep every length field and page offset in the file true. The page checksum is
    // not recomputed, so cases built this way rely on the reader accepting a page whose checksum
    // no longer matches.
    const qsizetype at = bytes.indexOf(from);
    if (at < 0 || from.size() != to.size())
        return false;
    bytes.replace(at, to.size(), to);
    return true;
}

QByteArray id3Header(int flags, const QByteArray &sizeBytes)
{
    // The explicit length 5 keeps the zero revision byte, which would otherwise end the literal.
    // With the flags byte and four size bytes the header comes to 10 bytes, so sizeBytes must hold
    // exactly four.
    return QByteArray("ID3\x03\x00", 5) + char(flags) + sizeBytes;
}

} // namespace

// Qt Test runs initTestCase first and calls each _data slot before the slot of the same name,
// which then runs once per row. The cases share only the directory and the stereo file.
class TestOggVorbis : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void id3v2InFront_data();
    void id3v2InFront();
    void comments_data();
    void comments();
    void utf8();
    void highRateMono();
    void tailWithoutPage();
    void unreadable();
    void beyondTwoGiB();
    void againstOgginfo();

private:
    // An Ogg file of the tones with the comments given to oggenc.
    QString makeOgg(const QString &name,
                    const QStringList &comments,
                    int rate = 44100,
                    int channels = 2,
                    double seconds = 2);

    QTemporaryDir fDir;
    // Only read once initTestCase has made it; cases that need other bytes write them to a file of
    // their own.
    QString fStereo; // 2 s, 44.1 kHz stereo, no comments
};

// Makes a WAV file and has oggenc encode it, both named after name, so a second call with the same
// name replaces the first file. An empty result means that either step failed, and callers check
// for it before reading.
QString TestOggVorbis::makeOgg(
    const QString &name, const QStringList &comments, int rate, int channels, double seconds)
{
    const QString wav = fDir.filePath(name + ".wav");
    const QString ogg = fDir.filePath(name + ".ogg");
    if (!makeWav(wav, seconds, rate, channels))
        return QString();
    QStringList arguments{"-Q", "-o", ogg};
    for (const QString &comment : comments)
        arguments << "-c" << comment;
    bool ok = false;
    tool("oggenc", arguments << wav, ok);
    return ok ? ogg : QString();
}

void TestOggVorbis::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so they can use fStereo without
    // checking it.
    QVERIFY(fDir.isValid());
    fStereo = makeOgg("stereo", {});
    QVERIFY(!fStereo.isEmpty());
}

void TestOggVorbis::id3v2InFront_data()
{
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("valid");
    // 15 x 128 + 118 = 2,038 bytes of frames after the 10-byte header.
    QTest::newRow("2,048 bytes") << (id3Header(0, QByteArray("\x00\x00\x0f\x76", 4))
                                     + QByteArray(2038, '\0'))
                                 << qint64(2048) << true;
    // Flag 16 announces a footer, which the size field does not count: 10 + 2,038 + 10 = 2,058.
    // The filler is therefore 2,048 bytes, the frames and a footer of zeros.
    QTest::newRow("with a footer")
        << (id3Header(16, QByteArray("\x00\x00\x0f\x76", 4)) + QByteArray(2048, '\0'))
        << qint64(2058) << true;
    // Four bytes of 7F are the largest size the field can hold, 268,435,455. The tag is still
    // expected to be reported as present, but with size 0.
    QTest::newRow("larger than the file")
        << (id3Header(0, QByteArray("\x7f\x7f\x7f\x7f", 4)) + QByteArray(100, '\0')) << qint64(0)
        << false;
}

void TestOggVorbis::id3v2InFront()
{
    QFETCH(QByteArray, tag);
    QFETCH(qint64, size);
    QFETCH(bool, valid);
    const QString path = fDir.filePath("tagged.ogg");
    QVERIFY(writeFile(path, tag + readFile(fStereo)));
    TOggVorbis reader;
    // Reading succeeds in every row, the oversized tag included: the return value tells whether
    // the file could be read, Valid() whether a Vorbis stream was found.
    QVERIFY(reader.ReadFromFile(path));
    QVERIFY(reader.ID3v2().Exists());
    QCOMPARE(reader.ID3v2().VersionID(), uint8_t(3));
    QCOMPARE(reader.ID3v2().Size(), size);
    QCOMPARE(reader.Valid(), valid);
    if (valid) {
        QCOMPARE(reader.SampleRate(), uint16_t(44100));
        QCOMPARE(reader.ChannelModeID(), uint8_t(2));
        // Samples are counted per channel: 2 s at 44,100 Hz give 88,200 for stereo too.
        QCOMPARE(reader.SampleNumber(), qint64(88200));
        QCOMPARE(reader.Duration(), 2.0);
    }
}

void TestOggVorbis::comments_data()
{
    QTest::addColumn<QStringList>("comments");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    QTest::newRow("track 5/12") << QStringList{"TRACKNUMBER=5/12"} << "track"
                                << "5";
    QTest::newRow("track 7") << QStringList{"TRACKNUMBER=7"} << "track"
                             << "7";
    QTest::newRow("track A") << QStringList{"TRACKNUMBER=A"} << "track"
                             << "0";
    QTest::newRow("lower-case name") << QStringList{"title=Song"} << "title"
                                     << "Song";
    QTest::newRow("later replaces") << QStringList{"ARTIST=First", "Artist=Second"} << "artist"
                                    << "Second";
    // The blank before the name must go as well as the blank and tab after the value, or the name
    // would not match.
    QTest::newRow("blanks trimmed") << QStringList{" ALBUM=Album \t"} << "album"
                                    << "Album";
    // The unknown OTHER must leave the three known fields as they are.
    QTest::newRow("all fields") << QStringList{"DATE=1999", "GENRE=Jazz", "COMMENT=Fine", "OTHER=x"}
                                << "all"
                                << "1999|Jazz|Fine";
    // "COMMENT=" takes 8 bytes, so the whole comment has 600. The expected 492 letters mean that
    // 500 bytes are kept, name included; the other 100 must be skipped, or the title after them
    // would not be found.
    const QString longText = QString(592, u'c');
    QTest::newRow("600 bytes") << QStringList{"COMMENT=" + longText, "TITLE=After"} << "long"
                               << QString(492, u'c') + "|After";
}

void TestOggVorbis::comments()
{
    QFETCH(QStringList, comments);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const QString path = makeOgg("comments", comments);
    QVERIFY(!path.isEmpty());
    TOggVorbis reader;
    QVERIFY(reader.ReadFromFile(path));
    QVERIFY(reader.Valid());
    QVERIFY(reader.Vendor().startsWith("Xiph.Org libVorbis"));
    // Stays empty for a field name not handled below, which then fails the comparison, as no row
    // expects an empty text.
    QString actual;
    if (field == "track")
        actual = QString::number(reader.Track());
    else if (field == "title")
        actual = reader.Title();
    else if (field == "artist")
        actual = reader.Artist();
    else if (field == "album")
        actual = reader.Album();
    else if (field == "all")
        actual = reader.Date() + "|" + reader.Genre() + "|" + reader.Comment();
    else if (field == "long")
        actual = reader.Comment() + "|" + reader.Title();
    QCOMPARE(actual, expected);
}

void TestOggVorbis::utf8()
{
    // An emoji (four bytes) and Cyrillic (two bytes) are read whole; a sequence broken by the
    // patch ends the text there; a comment without "=" does not take the vendor's place.
    const QString emoji = QString::fromUtf8("Tune \xF0\x9F\x8E\xB5 Песня");
    const QString path = makeOgg("utf8", {"TITLE=" + emoji, "ALBUM=Ab\u00e9cd", "ab=cd"});
    QVERIFY(!path.isEmpty());
    QByteArray bytes = readFile(path);
    // C3 opens a two-byte sequence and X cannot continue it, so the album ends after "Ab" and the
    // intact "cd" behind the break is lost too.
    QVERIFY(patch(bytes, "Ab\xc3\xa9", "Ab\xc3X"));
    // Five bytes for five: the comment is now a known field name without "=", which must not set
    // the genre.
    QVERIFY(patch(bytes, "ab=cd", "Genre"));
    QVERIFY(writeFile(path, bytes));
    TOggVorbis reader;
    QVERIFY(reader.ReadFromFile(path));
    QCOMPARE(reader.Title(), emoji);
    QCOMPARE(reader.Album(), QString("Ab"));
    QVERIFY(reader.Vendor().startsWith("Xiph.Org"));
    QCOMPARE(reader.Genre(), QString());
    // The decoder itself, on its own.
    QCOMPARE(TOggVorbis::DecodeUtf8("a\xF0\x9F\x8E"), QString("a"));
    QCOMPARE(TOggVorbis::DecodeUtf8("a\xC0"), QString("a"));
    // A continuation byte without a lead byte also ends the text, so the z is dropped.
    QCOMPARE(TOggVorbis::DecodeUtf8("a\x80z"), QString("a"));
    QCOMPARE(TOggVorbis::DecodeUtf8("\xE2\x82\xAC!"), QString::fromUtf8("\xE2\x82\xAC!"));
}

void TestOggVorbis::highRateMono()
{
    const QString path = makeOgg("mono96", {}, 96000, 1, 1);
    QVERIFY(!path.isEmpty());
    TOggVorbis reader;
    QVERIFY(reader.ReadFromFile(path));
    QVERIFY(reader.Valid());
    QCOMPARE(reader.ChannelModeID(), uint8_t(1));
    // 96,000 does not fit the 16-bit result. The expected value is 0, not the wrapped 30,464, and
    // the duration and bit rate, which are worked out from the rate, are 0 with it. The sample
    // count does not depend on it.
    QCOMPARE(reader.SampleRate(), uint16_t(0));
    QCOMPARE(reader.SampleNumber(), qint64(96000));
    QCOMPARE(reader.Duration(), 0.0);
    QCOMPARE(reader.BitRate(), uint16_t(0));
}

void TestOggVorbis::tailWithoutPage()
{
    const QString path = fDir.filePath("tail.ogg");
    const QByteArray ogg = readFile(fStereo);
    // 24,510 bytes without a page start: the search gives up; the last page's start right at the
    // lowest window's start is found again.
    QVERIFY(writeFile(path, ogg + QByteArray(24510, 'x')));
    TOggVorbis reader;
    QVERIFY(reader.ReadFromFile(path));
    QCOMPARE(reader.SampleNumber(), qint64(0));
    // Without a sample count the duration comes from the file size, filler included, and the
    // nominal rate in kbit/s; the factors 2 cancel out. For example, 28,000 bytes at 112 kbit/s
    // give 28,000 / 112 / 125 = 2 s.
    const double estimate = double(ogg.size() + 24510) / reader.BitRateNominal() / 2 / 125 * 2;
    QCOMPARE(reader.Duration(), estimate);

    const qsizetype lastPage = ogg.lastIndexOf("OggS");
    // Puts the last page's start exactly 24,510 bytes before the end: a last page of 4,510 bytes
    // gets 20,000 bytes of filler. The page has to be shorter than 24,510 bytes for this to work.
    const qsizetype fill = 24510 - (ogg.size() - lastPage);
    QVERIFY(writeFile(path, ogg + QByteArray(fill, 'x')));
    QVERIFY(reader.ReadFromFile(path));
    QCOMPARE(reader.SampleNumber(), qint64(88200));
}

void TestOggVorbis::unreadable()
{
    const QString empty = fDir.filePath("empty.ogg");
    QVERIFY(writeFile(empty, {}));
    TOggVorbis reader;
    QVERIFY(!reader.ReadFromFile(empty));
    QVERIFY(!reader.Valid());
    QVERIFY(!reader.ReadFromFile(fDir.filePath("missing.ogg")));
    QVERIFY(!reader.ReadFromFile(fDir.path()));

    // Root's private file, read by another user.
    QVERIFY(::chmod(QFile::encodeName(fDir.path()).constData(), 0755) == 0);
    const QString secret = fDir.filePath("secret.ogg");
    QVERIFY(QFile::copy(fStereo, secret));
    // The directory was opened to everyone above, so the file's own mode is what keeps the other
    // user out.
    QVERIFY(::chmod(QFile::encodeName(secret).constData(), 0600) == 0);
    bool ran = false;
    const QByteArray answer = otheruser::Run(
        [&] {
            TOggVorbis other;
            const bool read = other.ReadFromFile(secret);
            return QByteArray(read ? "read" : "refused") + (other.Valid() ? " valid" : "");
        },
        ran);
    // Checked before the answer, so that a run that never took place is not taken for a refusal.
    QVERIFY(ran);
    QCOMPARE(answer, QByteArray("refused"));
    // The owner reads the same file, which shows that the refusal came from the permissions and
    // not the content. It also shows that the reader works again after failed reads.
    QVERIFY(reader.ReadFromFile(secret));
    QVERIFY(reader.Valid());
}

void TestOggVorbis::beyondTwoGiB()
{
    // The headers, a hole, and at the end of 3 GiB a last page whose granule needs 64 bits.
    const QByteArray ogg = readFile(fStereo);
    const qsizetype lastPage = ogg.lastIndexOf("OggS");
    QByteArray tail = ogg.mid(lastPage);
    // 4,295,011,396 samples, about 97,392.5 s. A reader keeping only the low 32 bits would see
    // 44,100 samples, or 1 s.
    const quint64 granule = 0x100000000ull + 44100;
    // The granule position is stored low byte first in the eight bytes at offset 6 of the page
    // header, after "OggS", the version and the flags.
    for (int i = 0; i < 8; ++i)
        tail[6 + i] = char((granule >> (8 * i)) & 0xFF);
    const QString path = fDir.filePath("huge.ogg");
    QVERIFY(writeFile(path, ogg.left(lastPage)));
    const qint64 size = 3ll << 30;
    {
        // The file closes at the end of this block, so the buffered tail is written out before the
        // reader opens the path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Growing the file leaves the gap unwritten, and the tail then ends exactly at size.
        QVERIFY(file.resize(size - tail.size()));
        QVERIFY(file.seek(size - tail.size()));
        QCOMPARE(file.write(tail), tail.size());
    }
    TOggVorbis reader;
    QVERIFY(reader.ReadFromFile(path));
    QVERIFY(reader.Valid());
    QCOMPARE(reader.FileSize(), size);
    QCOMPARE(reader.SampleNumber(), qint64(granule));
    QCOMPARE(reader.Duration(), double(granule) / 44100);
    // Bytes per second divided by 125 are kbit/s: 3,221,225,472 / 97,392.5 / 125 is about 264.6,
    // rounded to 265.
    QCOMPARE(reader.BitRate(),
             uint16_t(std::lround(double(size) / (double(granule) / 44100) / 125)));
    QFile::remove(path);
}

void TestOggVorbis::againstOgginfo()
{
    const QString path = makeOgg("long", {}, 44100, 2, 30);
    QVERIFY(!path.isEmpty());
    bool ok = false;
    const QString info = QString::fromUtf8(tool("ogginfo", {path}, ok));
    QVERIFY(ok);
    const QRegularExpressionMatch length
        = QRegularExpression(R"(Playback length: (\d+)m:([\d.]+)s)").match(info);
    const QRegularExpressionMatch rate
        = QRegularExpression(R"(Average bitrate: ([\d.]+) kb/s)").match(info);
    const QRegularExpressionMatch data
        = QRegularExpression(R"(Total data length: (\d+) bytes)").match(info);
    // Must come before the captures are used: a failed match yields empty texts, which convert to
    // 0, and the data length is a divisor below.
    QVERIFY(length.hasMatch() && rate.hasMatch() && data.hasMatch());
    TOggVorbis reader;
    QVERIFY(reader.ReadFromFile(path));
    const double seconds = length.captured(1).toDouble() * 60 + length.captured(2).toDouble();
    QVERIFY(qAbs(reader.Duration() - seconds) < 0.001);
    // ogginfo counts the audio pages only; the reader the whole file, headers included.
    const double fileSize = double(QFileInfo(path).size());
    // Scales ogginfo's rate up to the whole file: 100 kb/s over 400,000 data bytes becomes 101 for
    // a file of 404,000.
    const double expected = rate.captured(1).toDouble() * fileSize / data.captured(1).toDouble();
    // The reader returns whole kbit/s, so rounding alone can put it half a unit off.
    QVERIFY2(qAbs(reader.BitRate() - expected) <= 1.0,
             qPrintable(QString("%1 against %2").arg(reader.BitRate()).arg(expected)));
}

// The guiless main creates no GUI application, so the test runs without a display.
QTEST_GUILESS_MAIN(TestOggVorbis)
#include "tst_oggvorbis.moc"
