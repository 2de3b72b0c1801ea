// The codec model: format presets and texts, tags, the stream protocol of a codec and the
// registry's choice, with codec classes of the test's own in a collection of its own.
#include "audio/taudio.h"
#include "audio/taudiocollection.h"
#include "audio/taudiowav.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTest>

namespace {

// A format class whose encoder uses every option, as the compressing codecs' do.
class TAllOptionsFormat : public TAudioFormat
{
public:
    // This set decides whether a preset changes the bit rate fields, whether AsString prints them
    // and whether Assign takes them from a source.
    TAudioFormatOptions GetAvailableOptions() const override
    {
        return {foVBR, foBitrate, foMaxBitRate};
    }
    std::unique_ptr<TAudioFormat> Create() const override
    {
        return std::make_unique<TAllOptionsFormat>();
    }
};

// What the test codec's hooks do.
struct TScript
{
    // What the open hooks answer. The chunk size is handed back even when this is false.
    bool openAnswer = true;
    uint32_t bufferSize = 16;
    bool raiseOnOpen = false;
    // Counts read and write closes together. It is kept outside the codec, so it can still be read
    // after the codec is gone.
    int closes = 0;
    int chunks = 3; // chunks a read stream gives
};

// Holds a reference to the script of the class object that made it, so that object must outlive
// the codec. Changes a test makes to the script take effect at the next hook call.
class TTestCodec : public TAudio
{
public:
    TTestCodec(const TAudioClass &audioClass, TScript &script)
        : TAudio(audioClass)
        , fScript(script)
    {}
    // Closes while the hooks of this class can still be reached; in the base destructor the close
    // would no longer be counted in the script.
    ~TTestCodec() override { CloseOpenStreams(); }

protected:
    bool DoOpenReadStream(uint32_t &bufferSize) override
    {
        // Throws before anything is set, as a device that fails in the middle of opening would.
        if (fScript.raiseOnOpen)
            throw EAudioError(QStringLiteral("the device is gone"));
        bufferSize = fScript.bufferSize;
        fLeft = fScript.chunks;
        return fScript.openAnswer;
    }
    bool DoReadFromStream(void *buffer, uint32_t &size) override
    {
        // After the scripted number of chunks the stream ends with false. Reopening refills the
        // count.
        if (fLeft == 0)
            return false;
        --fLeft;
        // The chunk is as large as agreed on opening, whatever size came in, so the caller's
        // buffer must hold BufferSize() bytes.
        size = BufferSize();
        std::memset(buffer, 7, size);
        return true;
    }
    bool DoCloseReadStream() override
    {
        ++fScript.closes;
        return true;
    }
    bool DoOpenWriteStream(uint32_t &bufferSize) override
    {
        bufferSize = fScript.bufferSize;
        return fScript.openAnswer;
    }
    bool DoCloseWriteStream() override
    {
        ++fScript.closes;
        return true;
    }

private:
    TScript &fScript;
    int fLeft = 0;
};

// Description, capabilities and extension are free to choose, so one class can play several codecs
// in the registry. The extension is passed with its dot.
class TTestClass : public TAudioClass
{
public:
    TTestClass(QString description, TAudioCapabilities capabilities, QString extension)
        : fDescription(std::move(description))
        , fCapabilities(capabilities)
        , fExtension(std::move(extension))
    {}
    QString ClassName() const override { return QStringLiteral("TTestCodec"); }
    bool CanHandle(const QString &fileName) const override
    {
        return HasExtension(fileName, fExtension);
    }
    QString ClassDescription() const override { return fDescription; }
    TAudioCapabilities Capabilities() const override { return fCapabilities; }
    std::unique_ptr<TAudioFormat> CreateAudioFormat() const override
    {
        return std::make_unique<TAllOptionsFormat>();
    }
    // Mutable because NewObject is const but must hand out a script the codec can change, and
    // because the tests adjust it through const class objects.
    mutable TScript script;

protected:
    TAudio *NewObject() const override { return new TTestCodec(*this, script); }

private:
    QString fDescription;
    TAudioCapabilities fCapabilities;
    QString fExtension;
};

} // namespace

class tst_AudioModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test function and data row, even a failed one, so the German locale of
    // asString does not leak into later checks.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void newFormat()
    {
        // BytesPerSample covers all channels: 2 bytes * 2 channels = 4, and 44100 * 4 = 176400
        // bytes per second.
        const TAudioFormat format;
        QCOMPARE(format.SampleRate(), 44100u);
        QCOMPARE(format.BitsPerSample(), 16);
        QCOMPARE(format.Channels(), 2);
        QCOMPARE(format.Quality(), aqCustom);
        QCOMPARE(format.AsString(), QStringLiteral("44.1 kHz - 16 bit - Stereo"));
        QCOMPARE(format.BytesPerSample(), 4u);
        QCOMPARE(format.BytesPerSecond(), 176400u);
    }

    void presets_data()
    {
        QTest::addColumn<bool>("options");
        QTest::addColumn<int>("quality");
        QTest::addColumn<uint>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<uint>("bitRate");
        QTest::addColumn<bool>("vbr");
        QTest::addColumn<uint>("maxBitRate");
        // The fields start at 1 / false / 2 so that "unchanged" shows.
        QTest::newRow("cd, all options")
            << true << int(aqCD) << 44100u << 2 << 128u << true << 160u;
        QTest::newRow("studio, all options")
            << true << int(aqStudio) << 44100u << 2 << 160u << true << 320u;
        QTest::newRow("phone keeps VBR")
            << true << int(aqPhone) << 11025u << 1 << 24u << false << 2u;
        // This preset, like tape and hifi, sets the bit rate but leaves VBR off and the maximum at
        // its starting 2.
        QTest::newRow("am radio") << true << int(aqAMRadio) << 22050u << 2 << 64u << false << 2u;
        QTest::newRow("tape") << true << int(aqTape) << 22050u << 2 << 96u << false << 2u;
        QTest::newRow("hifi") << true << int(aqHifi) << 44100u << 2 << 112u << false << 2u;
        // Without options the preset still sets rate and channels, while the three bit rate fields
        // keep their starting values.
        QTest::newRow("studio, no options")
            << false << int(aqStudio) << 44100u << 2 << 1u << false << 2u;
        QTest::newRow("custom changes nothing")
            << true << int(aqCustom) << 8000u << 1 << 1u << false << 2u;
    }
    void presets()
    {
        QFETCH(bool, options);
        QFETCH(int, quality);
        std::unique_ptr<TAudioFormat> format
            = options ? std::make_unique<TAllOptionsFormat>() : std::make_unique<TAudioFormat>();
        // The starting values differ from what the presets give, so a field that was not set
        // stands out. SetQuality comes last because a later change of the sample rate would turn
        // the quality back to custom.
        format->SetSampleRate(8000);
        format->SetBitsPerSample(8);
        format->SetChannels(1);
        format->SetBitRate(1);
        format->SetMaxBitRate(2);
        format->SetQuality(TAudioQuality(quality));
        QTEST(format->SampleRate(), "rate");
        // The presets tested here share 16 bits, so the width needs no column; custom leaves the
        // starting 8.
        QCOMPARE(format->BitsPerSample(), quality == aqCustom ? 8 : 16);
        QTEST(int(format->Channels()), "channels");
        QTEST(format->BitRate(), "bitRate");
        QTEST(format->VBR(), "vbr");
        QTEST(format->MaxBitRate(), "maxBitRate");
        QCOMPARE(int(format->Quality()), quality);
        // Changing the rate by hand drops the preset name, even when the new rate is one that a
        // preset uses.
        format->SetSampleRate(22050);
        QCOMPARE(format->Quality(), aqCustom);
    }

    void asString_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("options");
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("vbr");
        QTest::addColumn<QString>("text");
        // The bit rates are divided by 1024: 128000 gives 125.0 and 160000 gives 156.25, shown as
        // 156.3.
        QTest::newRow("options, VBR")
            << "C" << true << 2 << true
            << "44.1 kHz - 16 bit - Stereo - 125.0 kb/s - VBR - max 156.3 kb/s";
        QTest::newRow("options, constant")
            << "C" << true << 1 << false << "44.1 kHz - 16 bit - Mono - 125.0 kb/s";
        // There is no name for six channels, so the text ends in the separator.
        QTest::newRow("six channels") << "C" << false << 6 << false << "44.1 kHz - 16 bit - ";
        // The decimal sign follows the default locale; the words stay the same.
        QTest::newRow("german") << "de_DE" << false << 2 << false << "44,1 kHz - 16 bit - Stereo";
        QTest::newRow("german, options")
            << "de_DE" << true << 2 << false << "44,1 kHz - 16 bit - Stereo - 125,0 kb/s";
    }
    void asString()
    {
        QFETCH(QString, locale);
        QFETCH(bool, options);
        QFETCH(int, channels);
        QFETCH(bool, vbr);
        // AsString takes no locale argument and uses the default one, so this has to be set before
        // the call.
        QLocale::setDefault(QLocale(locale));
        std::unique_ptr<TAudioFormat> format
            = options ? std::make_unique<TAllOptionsFormat>() : std::make_unique<TAudioFormat>();
        format->SetChannels(uint16_t(channels));
        format->SetBitRate(128000);
        format->SetMaxBitRate(160000);
        format->SetVBR(vbr);
        QTEST(format->AsString(), "text");
    }

    void assign()
    {
        TAllOptionsFormat rich;
        rich.SetQuality(aqCD);
        // Set after the preset, which would otherwise overwrite it with 128. Unlike a new sample
        // rate, a new bit rate leaves the quality at aqCD, as the check on the copy shows.
        rich.SetBitRate(192);
        TAudioFormat plain;
        plain.SetBitRate(5);
        plain.Assign(rich);
        // The preset is applied again on the plain class: no options to take.
        QCOMPARE(plain.Quality(), aqCD);
        QCOMPARE(plain.BitRate(), 192u); // copied: the source's class has the option
        QVERIFY(plain.VBR());

        // The opposite direction: which optional fields are copied depends on the source's class,
        // so the target keeps its own 99 although its class has the option.
        TAudioFormat source;
        source.SetSampleRate(22050);
        source.SetChannels(1);
        source.SetBitRate(7);
        TAllOptionsFormat target;
        target.SetBitRate(99);
        target.Assign(source);
        QCOMPARE(target.SampleRate(), 22050u);
        QCOMPARE(target.Channels(), 1);
        QCOMPARE(target.BitRate(), 99u); // the source's class has no bit rate to give
        QCOMPARE(target.Quality(), aqCustom);
    }

    void tags()
    {
        TAudioTag tag;
        tag.SetTrack(QStringLiteral("07"));
        tag.SetTitle(QStringLiteral("Prelude"));
        // The value contains an equals sign, so a stored line must be split at the first one only.
        tag.SetArtist(QStringLiteral("A = B"));
        QCOMPARE(tag.Track(), QStringLiteral("07"));
        QCOMPARE(tag.Artist(), QStringLiteral("A = B"));
        // A tag that was not set reads as an empty string, not as an error.
        QCOMPARE(tag.Album(), QString());
        QVERIFY(tag.Lines().contains(QStringLiteral("Title=Prelude")));
        // Setting an empty value removes the line altogether; the remaining ones keep their order.
        tag.SetTitle(QString());
        QCOMPARE(tag.Title(), QString());
        QCOMPARE(tag.Lines(),
                 QStringList({QStringLiteral("Track=07"), QStringLiteral("Artist=A = B")}));
        TAudioTag copy;
        copy.Assign(tag);
        QCOMPARE(copy.Lines(), tag.Lines());
    }

    void bufferDuration()
    {
        const TTestClass audioClass(QStringLiteral("T"), {acDecode}, QStringLiteral(".t"));
        std::unique_ptr<TAudio> audio = audioClass.Create();
        // 8192 bytes at 176400 bytes per second, in units of 100 ns: 8192 * 10,000,000 / 176400 =
        // 464399.09, cut to a whole number. The product needs more than 32 bits.
        QCOMPARE(audio->GetBufferDuration100NanoSec(8192), 464399);
        QCOMPARE(audioClass.AvailableFormatOptions(),
                 TAudioFormatOptions({foVBR, foBitrate, foMaxBitRate}));
        QVERIFY(AudioWAVClass().AvailableFormatOptions().isEmpty());
    }

    void registry()
    {
        // The collection hands back the addresses of these objects, so they are declared before it
        // and outlive it.
        const TTestClass decoder(QStringLiteral("Decoder"), {acDecode}, QStringLiteral(".mp3"));
        const TTestClass encoder(QStringLiteral("Encoder"), {acEncode}, QStringLiteral(".mp3"));
        const TTestClass both(QStringLiteral("Both"), {acDecode, acEncode}, QStringLiteral(".ogg"));
        TAudioCollection collection;
        // The encoder goes in first although it shares .mp3 with the decoder, so a search that
        // looked only at the extension would pick the wrong class for decoding.
        collection.RegisterAudio(encoder);
        collection.RegisterAudio(decoder);
        collection.RegisterAudio(both);
        QCOMPARE(collection.Count(), 3);
        QCOMPARE(collection.GetAudioClass(1), &decoder);
        // With three classes the valid indices are 0 to 2; one past the end gives null.
        QCOMPARE(collection.GetAudioClass(3), nullptr);

        struct Case
        {
            const char *name;
            TAudioCapability mode;
            const TAudioClass *expected;
        };
        // Extensions match without regard to case and only at the end of the file name: neither a
        // file called mp3 without a dot nor a directory ending in .mp3 counts.
        const Case cases[] = {
            {"/music/SONG.MP3", acDecode, &decoder},
            {"/music/SONG.MP3", acEncode, &encoder},
            {"/music/a.b/song.ogg", acEncode, &both},
            {"/music/mp3", acDecode, nullptr},
            {"/music.mp3/song", acDecode, nullptr},
            {"/music/song.wav", acDecode, nullptr},
        };
        for (const Case &c : cases) {
            std::unique_ptr<TAudio> audio
                = collection.CreateAudio(QString::fromUtf8(c.name), c.mode);
            // Compares addresses, so the very object that was registered must be behind the codec,
            // not an equal one.
            QCOMPARE(audio ? &audio->AudioClass() : nullptr, c.expected);
            if (audio)
                QCOMPARE(audio->StreamName(), QString::fromUtf8(c.name));
        }

        std::unique_ptr<TAudio> byDescription
            = collection.CreateAudioByDescription(QStringLiteral("Encoder"));
        QVERIFY(byDescription);
        QCOMPARE(&byDescription->AudioClass(), &encoder);
        // No file is involved in a choice by description, so the stream name has to be set
        // afterwards.
        QVERIFY(byDescription->StreamName().isEmpty());
        // Descriptions are compared exactly: a different case here, or a trailing space further
        // down, finds nothing.
        QVERIFY(!collection.CreateAudioByDescription(QStringLiteral("encoder")));
        QCOMPARE(collection.GetAudioByDescription(QStringLiteral("Both")), &both);
        QCOMPARE(collection.GetAudioByDescription(QStringLiteral("Both ")), nullptr);
    }

    void streamProtocol()
    {
        const TTestClass audioClass(QStringLiteral("T"), {acDecode}, QStringLiteral(".t"));
        std::unique_ptr<TAudio> audio = audioClass.Create();
        // Using a closed stream is an error of the caller and throws, whereas a failed open or
        // close further down answers false.
        QVERIFY_THROWS_EXCEPTION(EAudioError, audio->SetReadStreamPosition(10));
        try {
            audio->SetReadStreamPosition(10);
        } catch (const EAudioError &error) {
            QCOMPARE(error.message(),
                     QStringLiteral("Cannot set position, read stream is not open..."));
        }
        try {
            audio->SetDuration(10);
            QFAIL("no exception");
        } catch (const EAudioError &error) {
            QCOMPARE(error.message(),
                     QStringLiteral("Cannot set position, write stream is not open..."));
        }

        QVERIFY(audio->OpenReadStream());
        QCOMPARE(audio->BufferSize(), 16u);
        char buffer[16];
        uint32_t size = sizeof buffer;
        QVERIFY(audio->ReadFromStream(buffer, size));
        // While the read stream is open, a second open of either kind is refused, and so is
        // closing the write stream. None of this disturbs the open stream.
        QVERIFY(!audio->OpenReadStream());
        QVERIFY(!audio->OpenWriteStream());
        QVERIFY(!audio->CloseWriteStream());
        QVERIFY(audio->ReadStreamIsOpen());
        // Reading overwrites size with the bytes delivered, so the capacity is set again before
        // each call.
        size = sizeof buffer;
        QVERIFY(audio->ReadFromStream(buffer, size)); // the first stream still reads
        // Two chunks of 16 bytes; the refused opens in between did not reset the position.
        QCOMPARE(audio->BytePosition(), 32);
        QVERIFY(audio->CloseReadStream());
        // The agreed chunk size goes back to 0 on closing, and a second close answers false.
        QCOMPARE(audio->BufferSize(), 0u);
        QVERIFY(!audio->CloseReadStream());

        // A codec that raises in its open: false, and the message kept and logged.
        audioClass.script.raiseOnOpen = true;
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("the device is gone")));
        QVERIFY(!audio->OpenReadStream());
        QVERIFY(!audio->ReadStreamIsOpen());
        QCOMPARE(audio->LastErrorText(), QStringLiteral("the device is gone"));
        audioClass.script.raiseOnOpen = false;

        // A codec that opens but names no chunk size.
        audioClass.script.bufferSize = 0;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("buffer size")));
        // The hook itself answers true here. It is the chunk size of 0 that turns the open into a
        // failure, and the stream must not be left marked as open.
        QVERIFY(!audio->OpenWriteStream());
        QVERIFY(!audio->WriteStreamIsOpen());
        audioClass.script.bufferSize = 16;

        // Destruction closes an open stream.
        const int closes = audioClass.script.closes;
        // The class declares only acDecode, yet the write stream opens: capabilities steer the
        // registry's choice and do not bar a direct open.
        QVERIFY(audio->OpenWriteStream());
        // Allowed now, unlike at the start of the test, because the write stream is open.
        audio->SetDuration(1234);
        QCOMPARE(audio->RecordedDuration(), 1234u);
        audio.reset();
        // Exactly one more: the destructor closes the stream once. The baseline is taken after the
        // failed opens, so they cannot blur the count.
        QCOMPARE(audioClass.script.closes, closes + 1);
    }
};

QTEST_GUILESS_MAIN(tst_AudioModel)
#include "tst_audiomodel.moc"
