// The WMA codec over FFmpeg: WMA and MP3 files made by ffmpeg and lame decode to what ffmpeg
// itself decodes, seeks land on the exact sample, the header's tags are read by the Windows
// Media names (written here with TagLib), and every profile encodes to what its table says.
#include "audio/audiomodule.h"
#include "audio/taudiocollection.h"
#include "audio/taudiowma.h"
#include "audio/tmusictags.h"
#include "tests/audio/audiotesttools.h"
#include "tests/common/temptree.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

#include <taglib/asffile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

using namespace AudioTest;

// Checks TAudioWMA from both sides: sources synthesised by sox are compressed with ffmpeg or lame
// and read back through the class, and what the class encodes is examined with ffprobe, TagLib and
// its own decoder. The source files are made once in initTestCase, before the data functions run,
// as those already call the encoders while they build their rows. The helpers return an empty path
// or a null pointer when a step fails, and the slots turn that into a failed check. Everything
// lives in one temporary tree shared by the slots, so a repeated file name means the file is
// written anew.
class TestAudioWMA : public QObject
{
    Q_OBJECT

private:
    TempTree fTree;
    QString fWav44;  // 3 s, 44.1 kHz stereo
    QString fWav22m; // 3 s, 22.05 kHz mono
    QString fWav48m; // 3 s, 48 kHz mono

    // The target path is added as the last argument, where both ffmpeg and lame expect the output,
    // so callers pass everything else in front. When the program fails the path comes back empty,
    // which lets a data function still add its row and the test itself report the failure.
    QString make(const QString &name, const QString &program, const QStringList &arguments)
    {
        const QString path = fTree.path(name);
        QStringList all = arguments;
        all.append(path);
        if (!Run(program, all))
            return QString();
        return path;
    }

    // The extension in name makes ffmpeg choose the ASF container, and codec selects wmav1 or
    // wmav2 inside it. The -y option matters: wmaTags asks for "tags.wma" once per row, and
    // without it ffmpeg would refuse to replace the file.
    QString wma(const QString &name, const QString &source, const QString &codec)
    {
        return make(name,
                    QStringLiteral("ffmpeg"),
                    {"-v", "error", "-y", "-i", source, "-c:a", codec, "-b:a", "64k"});
    }

    // lame takes its options first, then the input, then the output; the source is therefore
    // appended after the options and make() adds the target behind it.
    QString mp3(const QString &name, const QString &source, const QStringList &options)
    {
        QStringList arguments = {"--quiet"};
        arguments += options;
        arguments.append(source);
        return make(name, QStringLiteral("lame"), arguments);
    }

    // A file of another format FFmpeg writes, with a title and an artist.
    QString other(const QString &name, const QString &source, const QStringList &codec)
    {
        // The codec options go after the input, because ffmpeg applies options to the file named
        // next: placed before -i they would choose a decoder. The title contains the file name, so
        // that decodesAsFfmpeg can work out the expected text, "Title a.flac" for a.flac.
        QStringList arguments = {"-v", "error", "-y", "-i", source};
        arguments += codec;
        arguments += {"-metadata", "title=Title " + name, "-metadata", "artist=Artist"};
        return make(name, QStringLiteral("ffmpeg"), arguments);
    }

    std::unique_ptr<TAudio> decoder(const QString &path)
    {
        // Goes through the global collection, so a test that decodes also checks that the
        // collection picks a class for this file.
        std::unique_ptr<TAudio> audio = GlobalAudioCollection().CreateAudio(path, acDecode);
        // A file taken by another codec counts as no decoder at all. Otherwise a test could pass
        // on the work of a different class, for example for the FLAC row.
        if (audio && audio->AudioClass().ClassName() != QLatin1String("TAudioWMA"))
            return nullptr;
        return audio;
    }

    // What the file's header says through ReadFileInfo.
    TAudioTag info(const QString &path, std::unique_ptr<TAudio> *keep = nullptr)
    {
        // Created from the class itself, not by the collection, so the header reading is tested
        // whatever class the collection would choose for the file.
        std::unique_ptr<TAudio> audio = AudioWMAClass().Create();
        audio->SetStreamName(path);
        TAudioTag tag;
        // When the header cannot be read the tag stays as constructed, so a failure shows up in
        // the callers as fields that differ from the expected ones.
        if (audio->ReadFileInfo())
            tag.Assign(audio->AudioTag());
        // Hands the object over for callers that also want its format and duration. An object
        // already held by *keep is destroyed by the assignment, as in bitRates, which passes the
        // same pointer twice.
        if (keep)
            *keep = std::move(audio);
        return tag;
    }

private slots:
    void initTestCase()
    {
        // The codecs have to be registered before decoder() and everyProfileEncodes ask the global
        // collection for one.
        RegisterAudioCodecs();
        QVERIFY(fTree.isValid());
        fWav44 = fTree.path("src44.wav");
        fWav22m = fTree.path("src22m.wav");
        fWav48m = fTree.path("src48m.wav");
        // With two sine generators sox gives each channel its own signal, a sweep from 300 to
        // 3,000 Hz on the left and a steady 500 Hz on the right, so swapped or mixed channels
        // cannot pass the comparison with ffmpeg. The gain of -6 dB halves the level and leaves
        // room for the overshoot of lossy coding.
        QVERIFY(Run("sox",
                    {"-n",
                     "-r",
                     "44100",
                     "-c",
                     "2",
                     "-b",
                     "16",
                     fWav44,
                     "synth",
                     "3",
                     "sine",
                     "300-3000",
                     "sine",
                     "500",
                     "gain",
                     "-6"}));
        // A low rate with a single channel: three seconds are 22,050 * 3 * 2 = 132,300 bytes of
        // samples, a quarter of the stereo source's 529,200.
        QVERIFY(Run("sox",
                    {"-n",
                     "-r",
                     "22050",
                     "-c",
                     "1",
                     "-b",
                     "16",
                     fWav22m,
                     "synth",
                     "3",
                     "sine",
                     "440",
                     "gain",
                     "-6"}));
        QVERIFY(Run("sox",
                    {"-n",
                     "-r",
                     "48000",
                     "-c",
                     "1",
                     "-b",
                     "16",
                     fWav48m,
                     "synth",
                     "3",
                     "sine",
                     "1000",
                     "gain",
                     "-6"}));
    }

    // The files are encoded while the rows are built, which works because Qt Test calls a data
    // function after initTestCase. Each row expects the channels and rate of its source, so an
    // encoder that resampled would fail the row.
    void decodesAsFfmpeg_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::newRow("wmav1 44.1 kHz stereo") << wma("v1.wma", fWav44, "wmav1") << 2 << 44100;
        QTest::newRow("wmav2 22.05 kHz mono") << wma("v2.wma", fWav22m, "wmav2") << 1 << 22050;
        QTest::newRow("mp3 constant") << mp3("cbr.mp3", fWav44, {"-b", "128"}) << 2 << 44100;
        QTest::newRow("mp3 -V2") << mp3("vbr.mp3", fWav44, {"-V2"}) << 2 << 44100;
        QTest::newRow("mp3 48 kHz mono") << mp3("m48.mp3", fWav48m, {"-b", "64"}) << 1 << 48000;
        QTest::newRow("flac") << other("a.flac", fWav44, {"-c:a", "flac"}) << 2 << 44100;
        QTest::newRow("m4a") << other("a.m4a", fWav48m, {"-c:a", "aac", "-b:a", "96k"}) << 1
                             << 48000;
        QTest::newRow("aac") << other("a.aac", fWav44, {"-c:a", "aac", "-b:a", "128k"}) << 2
                             << 44100;
    }

    void decodesAsFfmpeg()
    {
        QFETCH(QString, path);
        QFETCH(int, channels);
        QFETCH(int, rate);
        // An empty path means that ffmpeg or lame failed in the data function; checked first, so
        // the fault is not taken for one of the decoder.
        QVERIFY(!path.isEmpty());
        std::unique_ptr<TAudio> audio = decoder(path);
        QVERIFY(audio);
        bool ok = false;
        const QByteArray ours = DecodeAll(*audio, ok);
        QVERIFY(ok);
        QCOMPARE(int(audio->AudioFormat().Channels()), channels);
        QCOMPARE(int(audio->AudioFormat().SampleRate()), rate);
        // The comparison below is made on 16-bit samples, so the decoder must deliver that width
        // for each of the formats, whatever its codec works with inside.
        QCOMPARE(int(audio->AudioFormat().BitsPerSample()), 16);
        // ffmpeg writes raw little-endian 16-bit samples to its standard output. The channel count
        // is passed on so that both sides interleave alike; no rate is given, so ffmpeg keeps the
        // one in the file.
        const QByteArray theirs = Tool(
            "ffmpeg",
            {"-v", "error", "-i", path, "-f", "s16le", "-ac", QString::number(channels), "-"},
            ok);
        QVERIFY(ok);
        // Equal length comes first: a decoder that kept the encoder's delay or dropped the last
        // frame would be longer or shorter here, and comparing sample by sample would only show
        // the shift.
        QCOMPARE(ours.size(), theirs.size());
        // Guards against two short or empty results that agree with each other. The product is two
        // seconds of sound: 44,100 * 2 channels * 2 bytes * 2 = 352,800 of the 529,200 bytes
        // expected for the stereo rows.
        QVERIFY(ours.size() > rate * channels * 2 * 2);
        // One step of difference is allowed, since rounding to 16 bits may fall either way; a
        // shift by even one sample would give far more.
        QVERIFY2(MaxDifference(ours, theirs) <= 1,
                 qPrintable(QString::number(MaxDifference(ours, theirs))));
        // The duration the container names.
        QVERIFY(qAbs(int(audio->Duration()) - 3000) < 100);

        // What the header tells without a stream; raw AAC has no tags.
        std::unique_ptr<TAudio> described;
        // A second, fresh object is used, so the format checked below comes from ReadFileInfo
        // alone and not from the decoding above.
        const TAudioTag tag = info(path, &described);
        QCOMPARE(int(described->AudioFormat().SampleRate()), rate);
        QCOMPARE(int(described->AudioFormat().Channels()), channels);
        const QString name = QFileInfo(path).fileName();
        // Only other() writes a title and an artist; the files from wma() and mp3() were made
        // without them, so there is nothing to compare in those rows.
        if (name == u"a.flac" || name == u"a.m4a") {
            QCOMPARE(tag.Title(), "Title " + name);
            QCOMPARE(tag.Artist(), QStringLiteral("Artist"));
        }
    }

    void damagedMp3DecodesToTheEnd()
    {
        const QString source = mp3("damaged.mp3", fWav44, {"-b", "128"});
        QFile file(source);
        // Opened for reading and writing, because write access alone would make QFile empty the
        // file first.
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Three seconds at 128 kbit/s are about 48,000 bytes, so the zeros start near the middle
        // and cover some seven frames of 418 bytes, or 0.19 s. Intact frames remain on both sides.
        QVERIFY(file.seek(file.size() / 2));
        QVERIFY(file.write(QByteArray(3000, '\0')) == 3000);
        file.close();
        std::unique_ptr<TAudio> audio = decoder(source);
        QVERIFY(audio);
        bool ok = false;
        const QByteArray pcm = DecodeAll(*audio, ok);
        // A broken frame must not end the decoding with an error. The size checked next, 44,100 *
        // 4 * 2 = 352,800 bytes, is two of the three seconds, which could not be reached by
        // stopping at the damage halfway.
        QVERIFY(ok);
        // The damaged frames are lost, the rest plays.
        QVERIFY(pcm.size() > 44100 * 4 * 2);
    }

    void notUtf8Name()
    {
        const QString source = mp3("plain.mp3", fWav22m, {"-b", "64"});
        // The bytes E9 and FF do not form valid UTF-8, so a QString cannot carry this name without
        // loss; it stays a byte array all the way to the codec.
        const QByteArray raw = QFile::encodeName(fTree.path(QString())) + "/caf\xe9\xff.mp3";
        // QFile::copy only takes QString names, so the copy is made under a plain name in the same
        // folder, and rename() below gives it the raw one.
        QVERIFY(QFile::copy(source,
                            QString::fromUtf8(raw.left(raw.lastIndexOf('/'))) + "/tmpcopy.mp3"));
        QVERIFY(::rename(QFile::encodeName(fTree.path("tmpcopy.mp3")).constData(), raw.constData())
                == 0);
        std::unique_ptr<TAudio> audio = AudioWMAClass().Create();
        // Hands over the name as bytes. Had it passed through a QString, the bytes would be
        // replaced and the file would not be found.
        audio->SetRawStreamName(raw);
        bool ok = false;
        const QByteArray pcm = DecodeAll(*audio, ok);
        QVERIFY(ok);
        // Two of the three seconds of 16-bit mono: 22,050 * 2 * 2 = 88,200 bytes.
        QVERIFY(pcm.size() > 22050 * 2 * 2);
        QVERIFY(audio->ReadFileInfo());
        QCOMPARE(audio->AudioFormat().SampleRate(), 22050u);
    }

    void seekIsExact_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QStringList>("encoder");
        QTest::newRow("mp3") << "mp3" << QStringList({"-c:a", "libmp3lame", "-b:a", "128k"});
        QTest::newRow("wma") << "wma" << QStringList({"-c:a", "wmav2", "-b:a", "128k"});
    }

    void seekIsExact()
    {
        QFETCH(QString, extension);
        QFETCH(QStringList, encoder);
        const QString path = fTree.path("long." + extension);
        // The t*t term is a tone whose pitch keeps rising, t/pi Hz at the time t, or about 159 Hz
        // at 500 s. The 220 Hz tone alone repeats itself, so a seek that missed by whole periods
        // would look right. The single expression fills both channels, and ten minutes leave
        // enough distance for small errors in the position to add up.
        QStringList arguments = {"-v",
                                 "error",
                                 "-y",
                                 "-f",
                                 "lavfi",
                                 "-i",
                                 "sine=frequency=220:sample_rate=44100:duration=600,"
                                 "aeval=val(0)*0.5+0.1*sin(t*t):c=stereo"};
        arguments += encoder;
        arguments.append(path);
        QVERIFY(Run("ffmpeg", arguments));

        std::unique_ptr<TAudio> full = decoder(path);
        QVERIFY(full && full->OpenReadStream());
        // The MP3's length without the encoder's delay and padding; the WMA encoder fills its
        // last frame of 2,048 samples, which the container counts.
        if (extension == u"mp3")
            QCOMPARE(full->Duration(), 600000u);
        else
            QVERIFY2(full->Duration() >= 600000u && full->Duration() <= 600005u,
                     qPrintable(QString::number(full->Duration())));
        // The place compared is 500 s: 500 * 44,100 = 22,050,000 samples for each channel, times 4
        // bytes for two 16-bit channels, which is byte 88,200,000. It must agree with the 500,000
        // ms given to the seek below.
        const qint64 target = 22050000LL * 4;
        QByteArray expected;
        QByteArray buffer(int(full->BufferSize()), '\0');
        uint32_t size = 0;
        // Decodes from the very start without a seek, so these samples are the reference for where
        // sound belongs.
        while (expected.size() < 65536 && full->ReadFromStream(buffer.data(), size)) {
            // BytePosition() is the place after the block just read, so the block covers the bytes
            // from end - size up to end.
            const qint64 end = full->BytePosition();
            const qint64 start = end - size;
            // Blocks that end at or before the target hold nothing that is wanted.
            if (end <= target)
                continue;
            // The block containing the target is cut. With blocks of 8,192 bytes, for example, it
            // would run from 88,195,072 to 88,203,264: the first 4,928 bytes are passed over and
            // 3,264 are kept. For later blocks start is the larger value and the whole block is
            // kept.
            const qint64 from = std::max<qint64>(start, target);
            expected.append(buffer.constData() + (from - start), int(end - from));
        }
        QVERIFY(full->CloseReadStream());
        QVERIFY(expected.size() >= 65536);

        // A new object on the same file, so nothing left from the full decode can help the seek.
        std::unique_ptr<TAudio> seeking = decoder(path);
        QVERIFY(seeking && seeking->OpenReadStream());
        QVERIFY(seeking->SetReadStreamPosition(500000));
        // The position has to be the requested one right after the seek, before anything is read,
        // and not the start of some nearby frame.
        QCOMPARE(seeking->Position(), 500000u);
        QByteArray after;
        while (after.size() < 65536 && seeking->ReadFromStream(buffer.data(), size))
            after.append(buffer.constData(), size);
        QVERIFY(seeking->CloseReadStream());
        QVERIFY(after.size() >= 65536);
        // The first decoded frame after a seek lacks what came before it; from the second on the
        // samples are those of the full decode (2,048 samples cover a frame of either codec).
        const int skip = 2048 * 4;
        // Both arrays grow by whole blocks, and only the first one is cut at its start, so their
        // lengths may differ. Taking 65,536 - 8,192 = 57,344 bytes from each compares the same
        // stretch.
        QVERIFY2(MaxDifference(after.mid(skip, 65536 - skip), expected.mid(skip, 65536 - skip))
                     <= 1,
                 qPrintable(QString::number(MaxDifference(after.mid(skip), expected.mid(skip)))));
        // And the first frame is where it belongs: not the silence or start of another frame.
        QVERIFY(MaxDifference(after.left(skip), expected.left(skip)) < 32768);
    }

    void wmaTags_data()
    {
        QTest::addColumn<QStringList>("attributes"); // name=value
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("album");
        QTest::addColumn<QString>("track");
        // An attribute that is present but empty does not count: the search goes on to the next
        // name instead of returning an empty artist.
        QTest::newRow("album artist empty, author")
            << QStringList({"WM/AlbumArtist=", "Author=Nina"}) << "Nina"
            << ""
            << "";
        // With both filled, the album artist wins over the author; the original artist in the next
        // row is used when neither is there.
        QTest::newRow("album artist first")
            << QStringList({"WM/AlbumArtist=Band", "Author=Nina"}) << "Band"
            << ""
            << "";
        QTest::newRow("only original artist") << QStringList({"WM/OriginalArtist=Old"}) << "Old"
                                              << ""
                                              << "";
        QTest::newRow("only original album") << QStringList({"WM/OriginalAlbumTitle=First"}) << ""
                                             << "First"
                                             << "";
        QTest::newRow("album first")
            << QStringList({"WM/AlbumTitle=Now", "WM/OriginalAlbumTitle=First"}) << ""
            << "Now"
            << "";
        // The number is taken as it stands, with nothing added, and padded to two digits: 7 gives
        // "07".
        QTest::newRow("track 7") << QStringList({"WM/Track=7"}) << ""
                                 << ""
                                 << "07";
        // A value with the prefix 0x is read as hexadecimal: 1F is 1 * 16 + 15 = 31.
        QTest::newRow("track hex") << QStringList({"WM/Track=0x1F"}) << ""
                                   << ""
                                   << "31";
        // The prefix $ means hexadecimal too, lower-case digits are accepted, and the blank in
        // front is skipped.
        QTest::newRow("track dollar") << QStringList({"WM/Track= $1f"}) << ""
                                      << ""
                                      << "31";
        // Text that is no number gives "00", which differs from the last row, where a file without
        // the attribute gives an empty track.
        QTest::newRow("track junk") << QStringList({"WM/Track=x"}) << ""
                                    << ""
                                    << "00";
        QTest::newRow("track number") << QStringList({"WM/TrackNumber=3"}) << ""
                                      << ""
                                      << "03";
        // When both names are present WM/Track is used and WM/TrackNumber is ignored.
        QTest::newRow("track before number")
            << QStringList({"WM/Track=5", "WM/TrackNumber=3"}) << ""
            << ""
            << "05";
        QTest::newRow("no track") << QStringList() << ""
                                  << ""
                                  << "";
    }

    void wmaTags()
    {
        QFETCH(QStringList, attributes);
        QFETCH(QString, artist);
        QFETCH(QString, album);
        QFETCH(QString, track);
        // The file is encoded again for each row, so attributes written for an earlier row cannot
        // remain in it.
        const QString path = wma("tags.wma", fWav22m, "wmav2");
        QVERIFY(!path.isEmpty());
        {
            // The enclosing block ends the life of the TagLib file object, and so closes the file,
            // before info() opens it.
            TagLib::ASF::File file(QFile::encodeName(path).constData());
            QVERIFY(file.isValid());
            TagLib::ASF::Tag *tag = file.tag();
            // The Cyrillic title is marked as UTF-8, since TagLib otherwise takes a plain char
            // string as Latin-1.
            tag->setTitle(TagLib::String("Песня", TagLib::String::UTF8));
            tag->setGenre("Jazz");
            for (const QString &line : attributes) {
                // The first part up to "=" is the name; the value below is all that follows the
                // first "=", so it may be empty, as in "WM/AlbumArtist=", and may itself contain
                // the sign.
                const QString name = line.section(u'=', 0, 0);
                const TagLib::String value(line.section(u'=', 1).toStdString(),
                                           TagLib::String::UTF8);
                // In ASF the author has its own place in the content description, apart from the
                // named attributes, so it is written with setArtist and not as an attribute called
                // Author.
                if (name == u"Author")
                    tag->setArtist(value);
                else
                    tag->setAttribute(name.toStdString(), TagLib::ASF::Attribute(value));
            }
            QVERIFY(file.save());
        }
        std::unique_ptr<TAudio> audio;
        // One call gives both the tag and the object, so the format checks below describe the same
        // reading of the header.
        const TAudioTag tag = info(path, &audio);
        QCOMPARE(tag.Title(), QStringLiteral("Песня"));
        QCOMPARE(tag.Genre(), QStringLiteral("Jazz"));
        QCOMPARE(tag.Artist(), artist);
        QCOMPARE(tag.Album(), album);
        QCOMPARE(tag.Track(), track);
        QCOMPARE(audio->AudioFormat().SampleRate(), 22050u);
        QCOMPARE(audio->AudioFormat().Channels(), uint16_t(1));
        QVERIFY(!audio->AudioFormat().VBR());
        QVERIFY(audio->AudioFormat().BitRate() > 30000);
        // Opening for reading reads the tags without the track.
        QVERIFY(audio->OpenReadStream());
        // The artist must follow the same order of names here as in ReadFileInfo, although it is
        // reached by opening the stream.
        QCOMPARE(audio->AudioTag().Artist(), artist);
        QVERIFY(audio->CloseReadStream());
    }

    void mp3Tags_data()
    {
        QTest::addColumn<QStringList>("frames");   // id=value; "v1" makes an ID3v1 tag instead
        QTest::addColumn<QStringList>("expected"); // title, artist, genre, album, track
        // 300 letters take 600 bytes in UTF-8, far above the 30 bytes of an ID3v1 title. Reading
        // must return all of them, unlike writing, where everyProfileEncodes expects a cut.
        const QString longTitle = QString(300, u'ж');
        // The band (TPE2) goes before the singer and the original artist, and of "3/12" only the
        // part in front of the slash is the track number, padded to "03".
        QTest::newRow("TPE2 over TPE1 and TOPE")
            << QStringList({"TIT2=Song", "TPE2=Band", "TPE1=Singer", "TOPE=Old", "TRCK=3/12"})
            << QStringList({"Song", "Band", "", "", "03"});
        QTest::newRow("TPE1 over TOPE")
            << QStringList({"TPE1=Singer", "TOPE=Old"}) << QStringList({"", "Singer", "", "", ""});
        QTest::newRow("only TOPE")
            << QStringList({"TOPE=Old", "TOAL=First"}) << QStringList({"", "Old", "", "First", ""});
        // A number in brackets is an index into the ID3v1 genre list, where 17 is Rock.
        QTest::newRow("TALB over TOAL, genre number")
            << QStringList({"TALB=Now", "TOAL=First", "TCON=(17)"})
            << QStringList({"", "", "Rock", "Now", ""});
        QTest::newRow("long Cyrillic title") << QStringList({"TIT2=" + longTitle, "TPE1=Ёж"})
                                             << QStringList({longTitle, "Ёж", "", "", ""});
        // The first entry "v1" is no frame but a switch for mp3Tags, which then stores the same
        // ids as ID3v1 fields.
        QTest::newRow("ID3v1 only") << QStringList(
            {"v1", "TIT2=Old Song", "TPE1=Singer", "TALB=Album", "TCON=Rock", "TRCK=9"})
                                    << QStringList({"Old Song", "Singer", "Rock", "Album", "09"});
    }

    void mp3Tags()
    {
        QFETCH(QStringList, frames);
        QFETCH(QStringList, expected);
        // Encoded anew for each row, so the file starts without the tags of the row before.
        const QString path = mp3("tags.mp3", fWav22m, {"-b", "64"});
        QVERIFY(!path.isEmpty());
        {
            TagLib::MPEG::File file(QFile::encodeName(path).constData());
            QVERIFY(file.isValid());
            // value(0) gives an empty string for an empty list, where at(0) would fail.
            const bool v1 = frames.value(0) == u"v1";
            if (v1) {
                // The argument true creates the tag when the file has none; the file object keeps
                // ownership, so it is not deleted here.
                TagLib::ID3v1::Tag *tag = file.ID3v1Tag(true);
                for (const QString &line : frames.mid(1)) {
                    const QString id = line.section(u'=', 0, 0);
                    const TagLib::String value(line.section(u'=', 1).toStdString(),
                                               TagLib::String::UTF8);
                    if (id == u"TIT2")
                        tag->setTitle(value);
                    else if (id == u"TPE1")
                        tag->setArtist(value);
                    else if (id == u"TALB")
                        tag->setAlbum(value);
                    else if (id == u"TCON")
                        tag->setGenre(value);
                    else if (id == u"TRCK")
                        tag->setTrack(value.toInt());
                }
                // Saves this kind of tag and strips the others, so what info() reads can only have
                // come from ID3v1. The other branch does the same for ID3v2.
                QVERIFY(file.save(TagLib::MPEG::File::ID3v1, TagLib::File::StripOthers));
            } else {
                TagLib::ID3v2::Tag *tag = file.ID3v2Tag(true);
                for (const QString &line : frames) {
                    const QByteArray id = line.section(u'=', 0, 0).toLatin1();
                    // A frame id is exactly four bytes, hence the length 4. UTF-8 is chosen as the
                    // frame's encoding because the Cyrillic texts would not survive Latin-1.
                    auto *frame = new TagLib::ID3v2::TextIdentificationFrame(
                        TagLib::ByteVector(id.constData(), 4), TagLib::String::UTF8);
                    frame->setText(
                        TagLib::String(line.section(u'=', 1).toStdString(), TagLib::String::UTF8));
                    // The tag takes ownership of the frame and deletes it, which is why the plain
                    // new above has no delete.
                    tag->addFrame(frame);
                }
                QVERIFY(file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers));
            }
        }
        const TAudioTag tag = info(path);
        // The fields are compared as one list, so the order here has to match the expected column:
        // title, artist, genre, album, track.
        QCOMPARE(QStringList({tag.Title(), tag.Artist(), tag.Genre(), tag.Album(), tag.Track()}),
                 expected);
    }

    void bitRates()
    {
        std::unique_ptr<TAudio> audio;
        // Only the object is of interest here, so the returned tag is dropped.
        info(mp3("rate.mp3", fWav44, {"-b", "128"}), &audio);
        QCOMPARE(audio->AudioFormat().BitRate(), 128000u);
        QVERIFY(!audio->AudioFormat().VBR());
        // Exact, not approximate. Three seconds are 132,300 samples, or 114.8 frames of 1,152, so
        // a length counted in whole frames would come out above 3,000 ms.
        QCOMPARE(audio->Duration(), 3000u);
        info(mp3("ratev.mp3", fWav44, {"-V2"}), &audio);
        // The -V2 file has a varying rate, so the flag must be set, and the rate is only checked
        // to lie above the 32 kbit/s of the smallest MPEG-1 frame.
        QVERIFY(audio->AudioFormat().VBR());
        QVERIFY(audio->AudioFormat().BitRate() > 32000);
        // Noise named ".mp3" is no music.
        const QString noise = fTree.file("noise.mp3", QByteArray(5000, 'x'));
        // The same object is used for the noise and then for the pipe, so a refused file must
        // leave it fit for another name.
        std::unique_ptr<TAudio> none = AudioWMAClass().Create();
        none->SetStreamName(noise);
        QVERIFY(!none->ReadFileInfo());
        QVERIFY(!none->OpenReadStream());
        // Nor is a pipe, and nothing waits for its writer.
        const QString pipe = fTree.path("pipe.mp3");
        // Opening a FIFO for reading normally blocks until another process opens it for writing,
        // and none does here. A codec that simply opened it would hang the test instead of failing
        // it.
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        none->SetStreamName(pipe);
        QVERIFY(!none->ReadFileInfo());
        QVERIFY(!none->OpenReadStream());
    }

    void qualityToProfile()
    {
        // One row for each quality from aqPhone to aqStudio, one column for each version from
        // WmaV40 to WmaV80. The third row, second column, for example, says that the third quality
        // in version 7 is the mono FM radio profile.
        const TWMAProfile table[8][3] = {
            {wp_V40_6VoiceAudio, wp_V70_6VoiceAudio, wp_V70_6VoiceAudio},
            {wp_V40_6VoiceAudio, wp_V70_6VoiceAudio, wp_V70_6VoiceAudio},
            {wp_V40_16AMRadio, wp_V70_288FMRadioMono, wp_V80_32StereoAudio},
            {wp_V40_288FMRadioStereo, wp_V70_288FMRadioStereo, wp_V80_48StereoAudio},
            {wp_V40_64Audio, wp_V70_64AudioISDN, wp_V80_64StereoAudio},
            {wp_V40_96Audio, wp_V70_64Audio, wp_V80_96StereoAudio},
            {wp_V40_96Audio, wp_V70_96Audio, wp_V80_96StereoAudio},
            {wp_V40_128Audio, wp_V70_128Audio, wp_V80_128StereoAudio},
        };
        // Both loops count through enum values, so the eight qualities must follow one another,
        // and the versions must start at 0 to serve as a column index.
        for (int quality = aqPhone; quality <= aqStudio; ++quality) {
            for (int version = WmaV40; version <= WmaV80; ++version) {
                TAudioWMAFormat format;
                format.SetVersion(TWMAVersion(version));
                format.SetQuality(TAudioQuality(quality));
                QCOMPARE(format.Profile(), table[quality - aqPhone][version]);
                QCOMPARE(format.ProfileID(), WMAProfileGuid(format.Profile()));
                // The quality has to be remembered, not derived from the profile: the first two
                // rows hold the same profiles, so the way back would be ambiguous.
                QCOMPARE(format.Quality(), TAudioQuality(quality));
            }
        }
        TAudioWMAFormat format;
        // A format that was never set up uses the 128 kbit/s stereo profile; eightBitMonoInput
        // relies on this when it expects 44.1 kHz stereo.
        QCOMPARE(format.Profile(), wp_V80_128StereoAudio);
        format.SetProfile(wp_V70_56DialUpStereo);
        // aqCustom stands for a profile chosen by hand, so setting it must leave the profile as it
        // is, where the other qualities replace it.
        format.SetQuality(aqCustom);
        QCOMPARE(format.Profile(), wp_V70_56DialUpStereo);
        QCOMPARE(format.ProfileID(), QUuid("{674EE767-0949-4FAC-875E-F4C9C292013B}"));
        // No encoder options: the base presets leave the bit-rate fields alone.
        QVERIFY(format.AvailableOptions().isEmpty());
    }

    void profileGuids()
    {
        // The strings stand in the order of the TWMAProfile values, which the loop uses as an
        // index. One string too many would not compile; one too few leaves a null pointer, whose
        // empty string fails the comparison.
        const char *guids[kWMAProfileCount]
            = {"D508978A-11A0-4D15-B0DA-ACDC99D4F890", "0F4BE81F-D57D-41E1-B2E3-2FAD986BFEC2",
               "7FA57FC8-6EA4-4645-8ABF-B6E5A8F814A1", "22FCF466-AA40-431F-A289-06D0EA1A1E40",
               "E8026F87-E905-4594-A3C7-00D00041D1D9", "4820B3F7-CBEC-41DC-9391-78598714C8E5",
               "0EFA0EE3-9E64-41E2-837F-3C0038F327BA", "93DDBE12-13DC-4E32-A35E-40378E34279A",
               "EABA9FBF-B64F-49B3-AA0C-73FBDD150AD0", "C012A833-A03B-44A5-96DC-ED95CC65582D",
               "E96D67C9-1A39-4DC4-B900-B1184DC83620", "674EE767-0949-4FAC-875E-F4C9C292013B",
               "91DEA458-9D60-4212-9C59-D40919C939E4", "B29CFFC6-F131-41DB-B5E8-99D8B0B945F4",
               "A9D4B819-16CC-4A59-9F37-693DBB0302D6", "C64CF5DA-DF45-40D3-8027-DE698D68DC66",
               "7EA3126D-E1BA-4716-89AF-F65CEE0C0C67", "7E4CAB5C-35DC-45BB-A7C0-19B28070D0CC",
               "60907F9F-B352-47E5-B210-0EF1F47E9F9D", "5EE06BE5-492B-480A-8A8F-12F373ECF9D4",
               "09BB5BC4-3176-457F-8DD6-3CD919123E2D", "1FC81930-61F2-436F-9D33-349F2A1C0F10",
               "407B9450-8BDC-4EE5-88B8-6F527BD941F2"};
        for (int i = 0; i < kWMAProfileCount; ++i) {
            QVERIFY(!WMAProfileGuid(TWMAProfile(i)).isNull());
            // QUuid prints lower-case digits, so the text is converted before it is compared with
            // the upper-case list.
            QCOMPARE(WMAProfileGuid(TWMAProfile(i)).toString(QUuid::WithoutBraces).toUpper(),
                     QString::fromLatin1(guids[i]));
        }
    }

    void everyProfileEncodes_data()
    {
        QTest::addColumn<int>("profile");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("bitRate");
        QTest::addColumn<int>("rate");
        // The expected table is written out here and not taken from the codec, so a changed entry
        // in WMAProfileParameters is noticed. Like the list of GUIDs, it is in the order of the
        // enum.
        const struct
        {
            const char *codec;
            int channels, bitRate, rate;
        } rows[kWMAProfileCount]
            = {{"wmav1", 1, 24000, 8000},   {"wmav1", 1, 24000, 16000},  {"wmav1", 1, 28800, 22050},
               {"wmav1", 2, 28800, 22050},  {"wmav1", 2, 56000, 44100},  {"wmav1", 2, 64000, 44100},
               {"wmav1", 2, 96000, 44100},  {"wmav1", 2, 128000, 44100}, {"wmav2", 1, 24000, 8000},
               {"wmav2", 1, 28800, 22050},  {"wmav2", 2, 28800, 22050},  {"wmav2", 2, 56000, 44100},
               {"wmav2", 2, 64000, 44100},  {"wmav2", 2, 64000, 44100},  {"wmav2", 2, 96000, 44100},
               {"wmav2", 2, 128000, 44100}, {"wmav2", 1, 28800, 22050},  {"wmav2", 2, 28800, 22050},
               {"wmav2", 2, 32000, 32000},  {"wmav2", 2, 48000, 32000},  {"wmav2", 2, 64000, 44100},
               {"wmav2", 2, 96000, 44100},  {"wmav2", 2, 128000, 44100}};
        for (int i = 0; i < kWMAProfileCount; ++i) {
            const TWMAProfileParameters p = WMAProfileParameters(TWMAProfile(i));
            // Wrapped in QByteArray so that the letters are compared; the bare pointers would
            // differ even for equal names.
            QCOMPARE(QByteArray(p.codec), QByteArray(rows[i].codec));
            QCOMPARE(p.channels, rows[i].channels);
            QCOMPARE(p.bitRate, rows[i].bitRate);
            QCOMPARE(p.sampleRate, rows[i].rate);
            // Reached only when the four comparisons above pass, as a failed QCOMPARE leaves the
            // function: with a wrong entry no row is added for that profile or those after it.
            QTest::addRow("profile %d", i) << i << QString::fromLatin1(rows[i].codec)
                                           << rows[i].channels << rows[i].bitRate << rows[i].rate;
        }
    }

    void everyProfileEncodes()
    {
        QFETCH(int, profile);
        QFETCH(QString, codec);
        QFETCH(int, channels);
        QFETCH(int, bitRate);
        QFETCH(int, rate);
        QFile source(fWav44);
        QVERIFY(source.open(QIODevice::ReadOnly));
        // Skips the 44-byte header of a plain PCM WAV file, leaving 3 * 44,100 * 4 = 529,200 bytes
        // of samples.
        const QByteArray pcm = source.readAll().mid(44);
        const QString path = fTree.path(QStringLiteral("enc%1.wma").arg(profile));
        std::unique_ptr<TAudio> audio = GlobalAudioCollection().CreateAudioByDescription(
            QStringLiteral("Windows Media Audio"));
        QVERIFY(audio);
        QVERIFY(audio->AudioClass().Available());
        audio->SetStreamName(path);
        // The cast holds only because the object asked for by its description is a TAudioWMA. The
        // profile is set before the stream is opened. The input format is not set, so its defaults
        // must match the 44.1 kHz stereo source, and the codec converts: for profile 0 down to 8
        // kHz mono.
        static_cast<TAudioWMAFormat &>(audio->AudioFormat()).SetProfile(TWMAProfile(profile));
        // Longer than what is kept: the checks below expect 259 letters. The cut counts
        // characters, not bytes, as each of these letters takes two bytes in UTF-8.
        audio->AudioTag().SetTitle(QString(300, u'Ж'));
        audio->AudioTag().SetArtist(QStringLiteral("Author %1").arg(profile));
        audio->AudioTag().SetGenre(QStringLiteral("Blues"));
        audio->AudioTag().SetAlbum(QStringLiteral("Album"));
        QVERIFY(audio->OpenWriteStream());
        QCOMPARE(audio->BufferSize(), 8192u);
        // Writes in blocks of the size just checked. The 529,200 bytes make 64 full blocks and a
        // last one of 4,912, which std::min provides, so a short final block must be accepted.
        for (qsizetype at = 0; at < pcm.size(); at += 8192)
            QVERIFY(audio->WriteToStream(pcm.constData() + at,
                                         uint32_t(std::min<qsizetype>(8192, pcm.size() - at))));
        // The file has to be closed before ffprobe looks at it, and closing can fail on its own,
        // so its answer is checked.
        QVERIFY(audio->CloseWriteStream());

        bool ok = false;
        const QJsonObject probe
            = QJsonDocument::fromJson(
                  Tool("ffprobe",
                       {"-v", "error", "-show_streams", "-show_format", "-of", "json", path},
                       ok))
                  .object();
        QVERIFY(ok);
        const QJsonObject stream = probe["streams"].toArray().at(0).toObject();
        QCOMPARE(stream["codec_name"].toString(), codec);
        // ffprobe puts the sample rate and the bit rate into its JSON as strings but the channels
        // as a number, hence the two ways of reading them.
        QCOMPARE(stream["sample_rate"].toString().toInt(), rate);
        QCOMPARE(stream["channels"].toInt(), channels);
        // The rate must be exactly that of the profile; no encoder rounding is allowed for.
        QCOMPARE(stream["bit_rate"].toString().toInt(), bitRate);
        const QJsonObject tags = probe["format"].toObject()["tags"].toObject();
        QCOMPARE(tags["title"].toString(), QString(259, u'Ж'));
        QCOMPARE(tags["artist"].toString(), QStringLiteral("Author %1").arg(profile));
        QCOMPARE(tags["genre"].toString(), QStringLiteral("Blues"));
        QCOMPARE(tags["album"].toString(), QStringLiteral("Album"));
        // TagLib reads the same, and our decoder reads the file back.
        const TAudioTag back = info(path);
        QCOMPARE(back.Title(), QString(259, u'Ж'));
        QCOMPARE(back.Artist(), QStringLiteral("Author %1").arg(profile));
        QCOMPARE(back.Genre(), QStringLiteral("Blues"));
        QCOMPARE(back.Album(), QStringLiteral("Album"));
        std::unique_ptr<TAudio> reader = decoder(path);
        QVERIFY(reader);
        // The bytes are turned into samples per channel below by dividing by 2 bytes and the
        // channels. Profile 0 should give about 3 * 8,000 = 24,000, and the check accepts a
        // difference of less than 4,000, half a second.
        const QByteArray decoded = DecodeAll(*reader, ok);
        QVERIFY(ok);
        QCOMPARE(int(reader->AudioFormat().SampleRate()), rate);
        // Three seconds, give or take the encoder's frames.
        QVERIFY(qAbs(decoded.size() / (2 * channels) - 3 * rate) < rate / 2);
    }

    void eightBitMonoInput()
    {
        const QString path = fTree.path("eight.wma");
        std::unique_ptr<TAudio> audio = AudioWMAClass().Create();
        audio->SetStreamName(path);
        // These three values describe the samples handed in, not the file: the profile is left at
        // its default, so 11 kHz mono with 8 bits must come out as 44.1 kHz stereo.
        audio->AudioFormat().SetSampleRate(11025);
        audio->AudioFormat().SetChannels(1);
        audio->AudioFormat().SetBitsPerSample(8);
        QVERIFY(audio->OpenWriteStream());
        // Two seconds at one byte per sample, 22,050 bytes.
        QByteArray pcm(11025 * 2, '\0');
        // 8-bit samples are unsigned with silence at 128, so a swing of 100 gives values from 28
        // to 228. The step of 0.2 radians makes a tone of about 351 Hz.
        for (int i = 0; i < pcm.size(); ++i)
            pcm[i] = char(128 + int(100 * std::sin(i * 0.2)));
        // All in one call, which is more than the 8,192 bytes everyProfileEncodes passes at a
        // time, so the block size is not a limit for the caller.
        QVERIFY(audio->WriteToStream(pcm.constData(), uint32_t(pcm.size())));
        // Time follows the bytes written, in 100-nanosecond units.
        QVERIFY(audio->CloseWriteStream());
        std::unique_ptr<TAudio> reader = decoder(path);
        bool ok = false;
        const QByteArray decoded = DecodeAll(*reader, ok);
        QVERIFY(ok);
        QCOMPARE(reader->AudioFormat().SampleRate(), 44100u);
        // Dividing by 4 bytes gives stereo samples: 2 s at 44.1 kHz are 88,200, with a quarter of
        // a second, 11,025, allowed either way.
        QVERIFY(qAbs(decoded.size() / 4 - 2 * 44100) < 44100 / 4);
        // Not silence: the input made it through the conversion, into both channels at the
        // input's level (100 of 128 steps), not 3 dB below it.
        QVERIFY(MaxDifference(decoded, QByteArray(decoded.size(), '\0')) > 1000);
        int left = 0;
        int right = 0;
        for (qsizetype i = 0; i + 3 < decoded.size(); i += 4) {
            // The low byte is made unsigned first, or its top bit would spread over the high byte;
            // the cast to int16_t then restores the sign. Widening to int before qAbs keeps
            // -32,768 from overflowing. Bytes 0 and 1 are the left channel, 2 and 3 the right.
            left = std::max(left, qAbs(int(int16_t(uint8_t(decoded[i]) | decoded[i + 1] << 8))));
            right = std::max(right,
                             qAbs(int(int16_t(uint8_t(decoded[i + 2]) | decoded[i + 3] << 8))));
        }
        // A swing of 100 of 128 steps is 100 / 128 * 32,768 = 25,600 in 16 bits. The limit of
        // 23,000 leaves about a tenth for lossy coding, while a signal 3 dB lower would peak near
        // 18,100 and fail.
        QVERIFY2(left > 23000 && right > 23000,
                 qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));
    }

    void unwritableTarget()
    {
        std::unique_ptr<TAudio> audio = AudioWMAClass().Create();
        // The parent folder does not exist and is not to be created: opening must fail, and the
        // stream must not count as open afterwards.
        audio->SetStreamName(fTree.path("missing/folder/x.wma"));
        QVERIFY(!audio->OpenWriteStream());
        QVERIFY(!audio->WriteStreamIsOpen());
    }
};

QTEST_GUILESS_MAIN(TestAudioWMA)
#include "tst_audiowma.moc"
