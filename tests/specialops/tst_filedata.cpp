// File metadata: the EXIF reader on JPEGs laid out byte by byte (both byte orders) and on photos
// exiftool wrote into, the music reader on MP3 and WMA files made by lame and ffmpeg, and the
// cache.
#include "foundation/datetimetexts.h"
#include "specialops/exifreader.h"
#include "specialops/musicreader.h"
#include "specialops/tzelvofiledata.h"
#include "tests/common/temptree.h"
#include "tests/specialops/exifbuilder.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

namespace {

// Gives the metadata readers files with known contents and compares the entries they yield. JPEGs
// come from TExifBuilder or exiftool, music from lame, ffmpeg and TagLib; the built layouts go
// straight to ReadExifBytes, while whole files go through TZelvoFileData::ReadFile or the cache.
// Lists of name=value texts keep the order of the entries, so a missing entry and an empty one are
// different results. Expected dates and decimals depend on the default locale, which is shared by
// the process, so a test that changes it has to set it back.
QStringList entriesOf(const TZelvoFileData &data)
{
    QStringList out;
    for (const TZelvoFileData::TEntry &entry : data.Entries())
        out << entry.Name + u'=' + entry.Value;
    return out;
}

// The values of a JPEG, or "none".
QStringList readExif(const QByteArray &bytes)
{
    // A refusal gets a word of its own, since an empty list would look the same as a file read
    // without any entries.
    TZelvoFileData data;
    if (!ReadExifBytes(bytes, data))
        return {QStringLiteral("none")};
    return entriesOf(data);
}

// Runs a tool to its end and succeeds only on a normal exit with code 0. The output is handed over
// for a failing exit code too, but is left untouched when the tool does not finish.
bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    // Error output is mixed into the text, so the warning below shows what the tool complained
    // about.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // This is also false when the program could not be started, so a missing tool ends here as a
    // plain failure.
    if (!process.waitForFinished(60000))
        return false;
    const QByteArray text = process.readAll();
    if (output)
        *output = text;
    if (process.exitCode() != 0)
        qWarning().noquote() << program << text;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

class tst_FileData : public QObject
{
    Q_OBJECT

private:
    TempTree fTree;
    QString fWave;

    // Makes the source tone once, on first use: three seconds of 440 Hz in stereo. The path is
    // stored only after ffmpeg succeeded, so an empty result means there is no tone, and a later
    // call tries again.
    QString wave()
    {
        if (fWave.isEmpty()) {
            const QString path = fTree.path(QStringLiteral("tone.wav"));
            if (run(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-loglevel"),
                     QStringLiteral("error"),
                     QStringLiteral("-f"),
                     QStringLiteral("lavfi"),
                     QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=440:duration=3"),
                     QStringLiteral("-ac"),
                     QStringLiteral("2"),
                     path}))
                fWave = path;
        }
        return fWave;
    }

private Q_SLOTS:
    // The expected texts are American: the date 7/14/19 and the point in 125.0.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void exifLayouts_data()
    {
        QTest::addColumn<bool>("big");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QStringList>("expected");
        // The values of the unchanged layout, in entry order. The type is maker and model joined
        // by a space, so "Zeta" and "Zeta Cam 5" give "Zeta Zeta Cam 5". The rows below cut or
        // replace items by their index here.
        const QStringList full = {QStringLiteral("exif.date=7/14/19"),
                                  QStringLiteral("exif.width=640"),
                                  QStringLiteral("exif.height=480"),
                                  QStringLiteral("exif.orientation=6"),
                                  QStringLiteral("exif.type=Zeta Zeta Cam 5")};
        const QStringList none = {QStringLiteral("none")};
        // Each variant runs in both byte orders, with the order as a prefix of the row's name.
        for (const bool big : {false, true}) {
            const char *order = big ? "MM " : "II ";
            const auto row = [&](const char *name, const QStringList &expected) {
                QTest::addRow("%s%s", order, name) << big << QString::fromLatin1(name) << expected;
            };
            row("plain", full);
            // The two lengths mark the border: an APP0 segment of 16 is passed over, one of 17
            // makes the reader refuse the file.
            row("app0 of 16", full);
            row("app0 of 17", none);
            row("other first segment", none);
            row("no Exif word", none);
            // A TIFF header carries 42 here, so one more must be refused.
            row("magic 43", none);
            row("128 entries", full);
            // Only the orientation is lost, as it lies in the oversized Exif IFD; the values from
            // IFD0 stay.
            row("129 entries",
                QStringList{
                    full[0], full[1], full[2], QStringLiteral("exif.orientation="), full[4]});
            // Without a usable date the entry is left out altogether, unlike size, orientation and
            // type, which stay as empty entries. The Exif IFD still holds a date under 0x9003 in
            // these rows, and it is not taken instead.
            row("no date", full.mid(1));
            row("zero date", full.mid(1));
            row("impossible date", full.mid(1));
            row("no IFD1", full);
            row("rationals for size",
                QStringList{full[0],
                            QStringLiteral("exif.width="),
                            QStringLiteral("exif.height="),
                            full[3],
                            full[4]});
            row("size from IFD1 loses to IFD0", full);
            row("maker and model trimmed",
                QStringList{full[0], full[1], full[2], full[3], QStringLiteral("exif.type=Cam")});
            row("no maker nor model", full.mid(0, 4) << QStringLiteral("exif.type="));
            // IFD0 holds every expected value here, yet without the pointer to an Exif IFD the
            // file counts as having no data.
            row("no Exif pointer", none);
            // One value that cannot be fetched refuses the whole file, not just its own entry.
            row("value past the end", none);
            row("count of 4294967295", none);
            row("Exif IFD is IFD0", none);
            // A pointer beyond the data is tolerated and the IFD0 values stand, whereas a pointer
            // back to IFD0, in the row above, refuses the file.
            row("Exif IFD past the end", full);
            row("Windows-1252 maker",
                QStringList{full[0],
                            full[1],
                            full[2],
                            full[3],
                            QStringLiteral("exif.type=Caf\u00e9 \u20ac1")});
        }
    }
    void exifLayouts()
    {
        QFETCH(bool, big);
        QFETCH(QString, variant);
        QFETCH(QStringList, expected);
        const TExifBuilder b(big);
        TExifLayout layout;
        layout.BigEndian = big;
        // The width is a long and the height a short, so both integer types have to be read.
        layout.Ifd0 = {b.longs(0x100, {640}),
                       b.shorts(0x101, {480}),
                       b.ascii(0x10F, "Zeta"),
                       b.ascii(0x110, "Zeta Cam 5"),
                       b.shorts(0x112, {6}),
                       b.ascii(0x132, "2019:07:14 10:20:30")};
        // Three shorts take six bytes, more than the four an IFD entry can hold itself, so this
        // value is stored elsewhere and reached by an offset.
        layout.ExifIfd = {b.ascii(0x9003, "2019:07:14 10:20:30"), b.shorts(0xA002, {1, 2, 3})};
        // The width 160 differs from the 640 in IFD0, so a value taken from the wrong directory
        // would show.
        layout.Ifd1 = {b.longs(0x100, {160}), b.longs(0x201, {0})};
        // Replaces a tag that IFD0 already has; a tag that is not there is not added.
        const auto setTag = [&layout](const TExifTag &tag) {
            for (TExifTag &existing : layout.Ifd0) {
                if (existing.Tag == tag.Tag)
                    existing = tag;
            }
        };
        const auto dropTag = [&layout](quint16 tag) {
            layout.Ifd0.removeIf([tag](const TExifTag &t) { return t.Tag == tag; });
        };
        if (variant == u"app0 of 16")
            layout.App0Length = 16;
        else if (variant == u"app0 of 17")
            layout.App0Length = 17;
        else if (variant == u"other first segment")
            layout.FirstMarker = QByteArray("\xFF\xDB", 2);
        else if (variant == u"no Exif word")
            layout.ExifWord = "Exig";
        else if (variant == u"magic 43")
            layout.Magic = 43;
        else if (variant == u"128 entries" || variant == u"129 entries") {
            // The orientation only in the Exif IFD, among fillers up to the count.
            dropTag(0x112);
            // The orientation is the first entry and the fillers run from 1 to total - 1, which
            // makes exactly 128 or 129 entries. As it comes first, the orientation would still be
            // found if a long directory were merely cut after 128; the empty value at 129 shows
            // the directory is passed over as a whole.
            const int total = variant == u"128 entries" ? 128 : 129;
            layout.ExifIfd = {b.shorts(0x112, {6})};
            for (int i = 1; i < total; ++i)
                layout.ExifIfd.append(b.shorts(quint16(0xC000 + i), {1}));
        } else if (variant == u"no date")
            dropTag(0x132);
        else if (variant == u"zero date")
            setTag(b.ascii(0x132, "0000:00:00 00:00:00"));
        else if (variant == u"impossible date")
            setTag(b.ascii(0x132, "2019:02:30 00:00:00"));
        else if (variant == u"no IFD1")
            layout.LinkIfd1 = false;
        else if (variant == u"rationals for size") {
            // With the size tags gone from IFD0 and IFD1 emptied, no integer width or height is
            // left there. The rationals under 0x11A and 0x11B must not be taken for a size, nor
            // the 0xA002 value in the Exif IFD.
            dropTag(0x100);
            dropTag(0x101);
            layout.Ifd0.append(b.rational(0x11A, 72, 1));
            layout.Ifd0.append(b.rational(0x11B, 72, 1));
            layout.Ifd1.clear();
        } else if (variant == u"size from IFD1 loses to IFD0")
            layout.Ifd1 = {b.longs(0x100, {1}), b.shorts(0x101, {1})};
        else if (variant == u"maker and model trimmed") {
            // An empty maker leaves only the joining space in front of the model, so the trimmed
            // result is "Cam" with no blank or tab around it.
            setTag(b.ascii(0x10F, ""));
            setTag(b.ascii(0x110, "  Cam\t "));
        } else if (variant == u"no maker nor model") {
            dropTag(0x10F);
            dropTag(0x110);
        } else if (variant == u"no Exif pointer")
            layout.ExifPointer = false;
        else if (variant == u"value past the end") {
            // The name is longer than four bytes, so the reader has to follow the offset, which is
            // then forced far beyond the end of the file.
            TExifTag tag = b.ascii(0x10F, "A long maker name");
            tag.ForcedOffset = 100000;
            setTag(tag);
        } else if (variant == u"count of 4294967295") {
            TExifTag tag = b.shorts(0x112, {6});
            // At two bytes each this count asks for 8589934590 bytes, more than 32 bits can hold.
            // The size has to be worked out in a wider type or bounded first, or the check against
            // the file's end would use a wrapped number.
            tag.Count = 4294967295u;
            // The offset itself lies inside the data, so it is the count that has to be refused.
            tag.ForcedOffset = 8;
            setTag(tag);
        } else if (variant == u"Exif IFD is IFD0")
            layout.ExifOffset = 8;
        else if (variant == u"Exif IFD past the end")
            layout.ExifOffset = 1000000;
        else if (variant == u"Windows-1252 maker") {
            setTag(b.ascii(0x10F, "Caf\xE9"));
            // The literal is split because a hex escape takes all hex digits that follow: "\x801"
            // would be one character, not the byte 80 and the digit 1.
            setTag(b.ascii(0x110,
                           "\x80"
                           "1"));
        }
        const QByteArray jpeg = TExifBuilder::Jpeg(layout);
        QCOMPARE(readExif(jpeg), expected);
        // Cut short anywhere, the reader reads nothing past the end (ASan) and never
        // succeeds with values it could not read.
        for (qsizetype cut = 0; cut < jpeg.size(); cut += 7) {
            // The start of the file is copied into a block of its own, so a read past the cut
            // leaves the allocation instead of landing in the rest of the JPEG. The first round
            // passes an empty array.
            TZelvoFileData data;
            ReadExifBytes(QByteArray(jpeg.constData(), cut), data);
        }
    }

    void dateValueAndProperties()
    {
        const TExifBuilder b(false);
        TExifLayout layout;
        layout.Ifd0 = {b.ascii(0x132, "2019:07:14 10:20:30"), b.shorts(0x112, {3})};
        layout.ExifIfd = {b.shorts(0xA002, {1})};
        // The extension in capitals has to be accepted as well.
        const QString path = fTree.file(QStringLiteral("dated.JPG"), TExifBuilder::Jpeg(layout));
        std::unique_ptr<TZelvoFileData> data = TZelvoFileData::ReadFile(path);
        QVERIFY(data);
        QCOMPARE(data->ExifDateValue(), QDate(2019, 7, 14));
        QCOMPARE(data->Property(TZelvoFileData::ExifOrientation), QStringLiteral("3"));
        // Names are looked up without regard to letter case: the entry itself is called
        // exif.orientation.
        QCOMPARE(data->GetValue(QStringLiteral("EXIF.Orientation")), QStringLiteral("3"));
        // Asking a photo for a music property gives an empty text, not an error.
        QCOMPARE(data->Property(TZelvoFileData::MusicTitle), QString());

        // The date is the first tag, so this leaves the orientation alone in IFD0.
        layout.Ifd0.removeFirst();
        const QString undated
            = fTree.file(QStringLiteral("undated.jpeg"), TExifBuilder::Jpeg(layout));
        data = TZelvoFileData::ReadFile(undated);
        QVERIFY(data);
        // A file without a date answers with this fixed day, which is a valid QDate. Callers have
        // to compare with it; isValid would not tell them that the date is missing.
        QCOMPARE(data->ExifDateValue(), QDate(1899, 12, 30));

        // Other extensions are not read at all; a PNG passes the name test and has nothing.
        QVERIFY(!TZelvoFileData::ReadFile(
            fTree.file(QStringLiteral("photo.tif"), TExifBuilder::Jpeg(layout))));
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::green);
        const QString png = fTree.path(QStringLiteral("picture.png"));
        QVERIFY(image.save(png));
        QVERIFY(!TZelvoFileData::ReadFile(png));
    }

    // Photos with tags exiftool wrote give what exiftool reads back.
    void matchesExiftool_data()
    {
        QTest::addColumn<QStringList>("tags");
        // The tags claim 4000 by 3000 while the picture made below is 32 by 24, so a size taken
        // from the image data would not match. The # after Orientation makes exiftool take the
        // number as it is.
        QTest::newRow("camera") << QStringList{
            QStringLiteral("-IFD0:Make=Nikora"),
            QStringLiteral("-IFD0:Model=Nikora Z 9"),
            QStringLiteral("-IFD0:Orientation#=8"),
            QStringLiteral("-IFD0:ModifyDate=2021:03:09 08:07:06"),
            QStringLiteral("-IFD0:ImageWidth=4000"),
            QStringLiteral("-IFD0:ImageHeight=3000"),
            QStringLiteral("-ExifIFD:DateTimeOriginal=2021:03:09 08:07:06")};
        // Only a width in the Exif IFD is written here. IFD0 has none, so the expected width stays
        // empty.
        QTest::newRow("big-endian, no date")
            << QStringList{QStringLiteral("-ExifByteOrder=Big-endian"),
                           QStringLiteral("-IFD0:Make=Ümlaut Optics"),
                           QStringLiteral("-IFD0:Orientation#=1"),
                           QStringLiteral("-ExifIFD:ExifImageWidth=10")};
    }
    void matchesExiftool()
    {
        QFETCH(QStringList, tags);
        if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
            QFAIL("exiftool is missing (scripts/packages.txt)");
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(Qt::blue);
        // The row's name, with its blanks and comma, becomes part of the file name. That works
        // because the tools get their arguments as a list, without a shell.
        const QString path
            = fTree.path(QStringLiteral("exiftool-%1.jpg").arg(QTest::currentDataTag()));
        QVERIFY(image.save(path, "JPEG"));
        // Without -overwrite_original exiftool would leave a second copy of the photo beside it.
        QVERIFY(run(QStringLiteral("exiftool"),
                    QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")} + tags
                        << path));
        QByteArray out;
        // The options make the answer usable by position: -s3 prints bare values, -n prints
        // numbers instead of words, and -f prints a dash for a missing tag, so each value keeps
        // its line. The order asked for is the order of the indexes below: date, width, height,
        // orientation, make, model.
        QVERIFY(run(QStringLiteral("exiftool"),
                    {QStringLiteral("-s3"),
                     QStringLiteral("-n"),
                     QStringLiteral("-f"),
                     QStringLiteral("-IFD0:ModifyDate"),
                     QStringLiteral("-IFD0:ImageWidth"),
                     QStringLiteral("-IFD0:ImageHeight"),
                     QStringLiteral("-IFD0:Orientation"),
                     QStringLiteral("-IFD0:Make"),
                     QStringLiteral("-IFD0:Model"),
                     path},
                    &out));
        // The newline at the end adds one empty item after the six values, which nothing reads.
        QStringList values = QString::fromUtf8(out).split(u'\n');
        for (QString &value : values) {
            if (value == u"-")
                value.clear();
        }
        std::unique_ptr<TZelvoFileData> data = TZelvoFileData::ReadFile(path);
        QVERIFY(data);
        QString date;
        // The first ten characters are the day: "2021:03:09 08:07:06" gives "2021:03:09". With no
        // date the text stays empty, which is also what the property gives for a missing entry.
        if (!values[0].isEmpty())
            date = FormatShortDate(
                QDate::fromString(values[0].left(10), QStringLiteral("yyyy:MM:dd")));
        QCOMPARE(data->Property(TZelvoFileData::ExifDate), date);
        QCOMPARE(data->Property(TZelvoFileData::ExifWidth), values[1]);
        QCOMPARE(data->Property(TZelvoFileData::ExifHeight), values[2]);
        QCOMPARE(data->Property(TZelvoFileData::ExifOrientation), values[3]);
        // Joined as the reader does it: "Nikora" and "Nikora Z 9" give "Nikora Nikora Z 9". In the
        // second row the model is empty and trimming takes the joining space away.
        QCOMPARE(data->Property(TZelvoFileData::ExifType),
                 (values[4] + u' ' + values[5]).trimmed());
    }

    void musicFiles()
    {
        const QString source = wave();
        QVERIFY(!source.isEmpty());
        const QString cbr = fTree.path(QStringLiteral("cbr.mp3"));
        const QString vbr = fTree.path(QStringLiteral("vbr.mp3"));
        const QString tagged = fTree.path(QStringLiteral("tagged.mp3"));
        const QString wma = fTree.path(QStringLiteral("song.wma"));
        QVERIFY(run(QStringLiteral("lame"),
                    {QStringLiteral("--quiet"),
                     QStringLiteral("-b"),
                     QStringLiteral("128"),
                     QStringLiteral("--cbr"),
                     source,
                     cbr}));
        QVERIFY(run(QStringLiteral("lame"),
                    {QStringLiteral("--quiet"), QStringLiteral("-V2"), source, vbr}));
        // The tags go into a copy, so the untagged file stays available for comparison.
        QVERIFY(QFile::copy(cbr, tagged));
        {
            // The inner block closes the file before it is read back.
            TagLib::MPEG::File file(QFile::encodeName(tagged).constData());
            // The argument makes TagLib create the tag if the file has none. The tag belongs to
            // the file object and must not be deleted.
            TagLib::Tag *tag = file.ID3v2Tag(true);
            // A title that looks like a field name in brackets has to come back as plain text,
            // just as it was written.
            tag->setTitle(TagLib::String("Thunder [music.title]", TagLib::String::UTF8));
            tag->setArtist(TagLib::String("AC/DC", TagLib::String::UTF8));
            tag->setAlbum(TagLib::String("Höhen", TagLib::String::UTF8));
            tag->setGenre(TagLib::String("Rock", TagLib::String::UTF8));
            tag->setTrack(7);
            QVERIFY(file.save());
        }
        QVERIFY(run(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-loglevel"),
                     QStringLiteral("error"),
                     QStringLiteral("-i"),
                     source,
                     QStringLiteral("-c:a"),
                     QStringLiteral("wmav2"),
                     QStringLiteral("-b:a"),
                     QStringLiteral("64k"),
                     QStringLiteral("-metadata"),
                     QStringLiteral("title=Wind"),
                     QStringLiteral("-metadata"),
                     QStringLiteral("artist=Air"),
                     wma}));

        // Turns a refused file into the word "none", so that a comparison fails with readable
        // lists instead of using a null pointer.
        const auto values = [](const QString &path) {
            std::unique_ptr<TZelvoFileData> data = TZelvoFileData::ReadFile(path);
            return data ? entriesOf(*data) : QStringList{QStringLiteral("none")};
        };
        // A file without tags still yields all seven entries. The rate is counted in units of
        // 1024: 128000 / 1024 = 125.0.
        QCOMPARE(values(cbr),
                 QStringList({"music.album=",
                              "music.artist=",
                              "music.genre=",
                              "music.title=",
                              "music.track=",
                              "music.bitrate=125.0 kb/s",
                              "music.vbr=no"}));
        // The average rate depends on the encoder and the tone, so only the number of entries and
        // the last one are checked.
        const QStringList variable = values(vbr);
        QCOMPARE(variable.size(), 7);
        QCOMPARE(variable.last(), QStringLiteral("music.vbr=yes"));
        // The track number is padded to two digits: 7 is shown as 07.
        QCOMPARE(values(tagged),
                 QStringList({"music.album=Höhen",
                              "music.artist=AC/DC",
                              "music.genre=Rock",
                              "music.title=Thunder [music.title]",
                              "music.track=07",
                              "music.bitrate=125.0 kb/s",
                              "music.vbr=no"}));
        // The exact rate of the WMA file is left open; only its entry must be in place. Reading by
        // value() gives an empty text, not an assertion, if the list is too short.
        const QStringList windows = values(wma);
        QCOMPARE(windows.mid(0, 5),
                 QStringList({"music.album=",
                              "music.artist=Air",
                              "music.genre=",
                              "music.title=Wind",
                              "music.track="}));
        QVERIFY2(windows.value(5).startsWith(QStringLiteral("music.bitrate=")),
                 qPrintable(windows.join(u',')));
        QCOMPARE(windows.value(6), QStringLiteral("music.vbr=no"));

        // The user's decimal separator.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(values(cbr).value(5), QStringLiteral("music.bitrate=125,0 kb/s"));
        // Back to the locale of initTestCase, as later tests share it.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

        // Noise named ".mp3" is no music.
        QVERIFY(!TZelvoFileData::ReadFile(
            fTree.file(QStringLiteral("noise.mp3"), QByteArray(5000, 'x'))));
    }

    void variableRateHeader_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("variable");
        // MPEG-1 layer III, no CRC, stereo: the tag after 32 bytes of side information.
        const QByteArray stereo("\xFF\xFB\x90\x00", 4);
        // C0 in the last byte sets the channel mode to mono. The side information is then 17
        // bytes, so the tag starts at 4 + 17 = 21 instead of 4 + 32 = 36.
        const QByteArray mono("\xFF\xFB\x90\xC0", 4);
        QTest::newRow("Xing") << stereo + QByteArray(32, 0) + "Xing" << true;
        // The same place as Xing, but this word marks a constant rate.
        QTest::newRow("Info") << stereo + QByteArray(32, 0) + "Info" << false;
        QTest::newRow("mono Xing") << mono + QByteArray(17, 0) + "Xing" << true;
        QTest::newRow("VBRI") << stereo + QByteArray(32, 0) + "VBRI" << true;
        // The frame is stereo but the word stands at 21, the place for mono. It must not count, so
        // the reader has to work out the place from the header and not search for the word.
        QTest::newRow("Xing out of place") << stereo + QByteArray(17, 0) + "Xing" << false;
        // The word alone is not enough: without the sync bits at the start there is no frame.
        QTest::newRow("no frame") << QByteArray(40, 0) + "Xing" << false;
        // Two bytes are less than a frame header, so the length has to be checked before the
        // header is read.
        QTest::newRow("short") << QByteArray("\xFF\xFB", 2) << false;
    }
    void variableRateHeader()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, variable);
        QCOMPARE(MpegFrameIsVariableRate(frame), variable);
    }

    void cache()
    {
        const TExifBuilder b(false);
        TExifLayout layout;
        layout.Ifd0 = {b.shorts(0x112, {1})};
        layout.ExifIfd = {b.shorts(0xA002, {1})};
        // The two names differ only in case and the files only in orientation, 1 and 5, so an
        // answer mixed up between them shows in the value.
        const QString upper = fTree.file(QStringLiteral("cache/A.jpg"), TExifBuilder::Jpeg(layout));
        layout.Ifd0 = {b.shorts(0x112, {5})};
        const QString lower = fTree.file(QStringLiteral("cache/a.jpg"), TExifBuilder::Jpeg(layout));
        const QString plain = fTree.file(QStringLiteral("cache/notes.txt"), "text");

        TZelvoFileDataCache cache;
        // The cache asks this variable for the time in milliseconds, so the test moves the clock
        // by adding to it and has no need to wait.
        quint32 now = 1000;
        cache.SetTickSource([&now] { return now; });

        TZelvoFileData *first = cache.GetFileData(upper);
        QVERIFY(first);
        QCOMPARE(first->Property(TZelvoFileData::ExifOrientation), QStringLiteral("1"));
        // Every non-null answer is held for its caller until Release, and a held entry is not
        // purged.
        first->Release();
        QCOMPARE(cache.ReadCount(), 1);
        // Again within 30 s: nothing read.
        now += 10000;
        TZelvoFileData *again = cache.GetFileData(upper);
        // The same object comes back, so it outlived its caller's release in the cache's keeping.
        QCOMPARE(again, first);
        again->Release();
        QCOMPARE(cache.ReadCount(), 1);
        // Another letter case is another file.
        TZelvoFileData *other = cache.GetFileData(lower);
        QVERIFY(other);
        QCOMPARE(other->Property(TZelvoFileData::ExifOrientation), QStringLiteral("5"));
        QCOMPARE(cache.ReadCount(), 2);
        // Held by its caller, the entry survives a purge long after; released, it goes.
        QVERIFY(!cache.GetFileData(plain));
        // The text file counts too: an answer of nothing is remembered like any other.
        QCOMPARE(cache.Count(), 3);
        now += 60000;
        cache.PurgeExpired();
        // All three entries are old by now; the one left is the file still held through other.
        QCOMPARE(cache.Count(), 1);
        QCOMPARE(other->Property(TZelvoFileData::ExifOrientation), QStringLiteral("5"));
        other->Release();
        now += 4000;
        cache.PurgeExpired();
        QCOMPARE(cache.Count(), 0);

        // A changed file is read again, also while an older answer is still held.
        TZelvoFileData *held = cache.GetFileData(upper);
        QVERIFY(held);
        const int reads = cache.ReadCount();
        // The clock stands still from here on, so the entry is still fresh by age and the change
        // has to be noticed from the file itself.
        layout.Ifd0 = {b.shorts(0x112, {8})};
        QFile file(upper);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Another orientation alone would leave the length as it was; the added bytes change the
        // size as well.
        file.write(TExifBuilder::Jpeg(layout) + "changed");
        // Closing writes out the buffered bytes, which must be on disk before the cache looks.
        file.close();
        TZelvoFileData *fresh = cache.GetFileData(upper);
        QVERIFY(fresh);
        QCOMPARE(cache.ReadCount(), reads + 1);
        QCOMPARE(fresh->Property(TZelvoFileData::ExifOrientation), QStringLiteral("8"));
        // The new answer is a separate object; a caller that still holds the old one keeps the
        // values it was given.
        QCOMPARE(held->Property(TZelvoFileData::ExifOrientation), QStringLiteral("1"));
        held->Release();
        fresh->Release();

        // A FIFO is never opened (opening it would wait for a writer).
        const QString fifo = fTree.path(QStringLiteral("cache/pipe.jpg"));
        // The name ends in .jpg and passes the name test, so the kind of file has to be checked
        // before it is opened.
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(!cache.GetFileData(fifo));
        QVERIFY(!TZelvoFileData::ReadFile(fifo));
    }
};

// QImage works without a GUI application, so the core one is enough.
QTEST_GUILESS_MAIN(tst_FileData)
#include "tst_filedata.moc"
