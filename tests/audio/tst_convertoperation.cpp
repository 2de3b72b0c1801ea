// The audio conversion operation end to end: which selections it takes (asking the codecs by name
// only), runs through the operation handler and a process with scripted answers checked by the
// written files' content (conflicts, formats, tags, folders), and the faults: a damaged file, a
// full disk, no decoder, no encoder, an unreadable source, an abort, two runs at once, a target
// that is its own source. Files are made with sox, oggenc and ffmpeg.

#include "audio/audiomodule.h"
#include "audio/taudio.h"
#include "audio/taudioacm.h"
#include "audio/taudiocollection.h"
#include "audio/taudiowma.h"
#include "audio/tffmpeg.h"
#include "audio/tzelvoconvertoperation.h"
#include "foundation/languages.h"
#include "foundation/tmainthreadcallqueue.h"
#include "foundation/toperationtypesmodule.h"
#include "operations/tzelvodirectoperationdialog.h"
#include "tests/audio/audiotesttools.h"
#include "tests/common/operationrequest.h"
#include "tests/common/otheruser.h"
#include "tests/operations/copytestsupport.h"

#include <QLocale>
#include <QProcess>
#include <QThread>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <atomic>
#include <csignal>
#include <sys/stat.h>

using namespace copytest;

namespace {

// The choice the test dialog gives every conversion it creates.
struct TChoice
{
    QString AudioType = QStringLiteral("OGG Vorbis audio");
    QString SubFormat = QStringLiteral("OGG");
    TAudioQuality Quality = aqCD;
    // Channels, Bits and Rate count only when Quality is aqCustom; for any other quality
    // TChoosingDialog passes on the quality alone.
    int Channels = 2;
    int Bits = 16;
    int Rate = 44100;
};

// The dialog skipped, as a start that needs no confirmation: the frame's choice given by the test.
class TChoosingDialog : public TZelvoDirectOperationDialog
{
public:
    // Read when an operation is created, so a test must change it before it starts the run. init()
    // puts the defaults back before every test and data row.
    TChoice Choice;
    // Lets the base class build the operation, then fills in what the options frame would have
    // given. The cast yields null for other kinds of operation, which pass through unchanged.
    TZelvoOperation *CreateOperation(TZelvoBaseProcess *process) override
    {
        TZelvoOperation *operation = TZelvoDirectOperationDialog::CreateOperation(process);
        if (auto *convert = dynamic_cast<TZelvoConvertOperation *>(operation)) {
            TAudioFormat format;
            if (Choice.Quality == aqCustom) {
                format.SetChannels(uint16_t(Choice.Channels));
                format.SetBitsPerSample(uint16_t(Choice.Bits));
                format.SetSampleRate(uint32_t(Choice.Rate));
            } else {
                format.SetQuality(Choice.Quality);
            }
            convert->SetChoice(format, Choice.AudioType, Choice.SubFormat);
        }
        return operation;
    }
};

// A decoder of raw 16-bit stereo 44.1 kHz files (".pcmt") that carries all six tags, and of
// ".bad" files, which it raises on after the first chunk, as a damaged file would.
std::atomic<int> gOpens{0};
// Not guarded by a lock, so a test sets it before the run starts and leaves it alone until the run
// is over.
std::function<void(int)> gOnOpen; // called on the worker thread with the count of opens

// Opening sets up the descriptor, the size and the tags, each read hands out one buffer and counts
// it in fRead, and closing drops the descriptor. The counter and the hook are shared by all
// instances, which lets a test act at the n-th file opened in a run.
class TTestAudio : public TAudio
{
public:
    using TAudio::TAudio;
    // The streams are closed here because a virtual call made from the base destructor could no
    // longer reach the overrides of this class.
    ~TTestAudio() override { CloseOpenStreams(); }

protected:
    bool DoOpenReadStream(uint32_t &bufferSize) override
    {
        // The new count is kept in a local, so that with two workers opening files at once each
        // hook call gets its own number. The hook runs before the file is opened.
        const int count = ++gOpens;
        if (gOnOpen)
            gOnOpen(count);
        fFd = ::open(StreamPath().constData(), O_RDONLY | O_CLOEXEC);
        if (fFd < 0) {
            // errno is read straight after the failed open, before another call can change it. The
            // text set here is the reason a failed file can report.
            SetLastError(Platform::ErrorText(errno));
            return false;
        }
        struct stat st = {};
        ::fstat(fFd, &st);
        fSize = st.st_size;
        // The name alone decides whether a stream breaks, so both kinds of file can have the same
        // content from makeRaw.
        fRaise = StreamPath().endsWith(".bad");
        fRead = 0;
        // These six values are what tags() looks for in the encoded files, so a change here has to
        // be made there as well.
        AudioTag().SetAlbum(QStringLiteral("Album A"));
        AudioTag().SetArtist(QStringLiteral("Artist B"));
        AudioTag().SetGenre(QStringLiteral("Jazz"));
        AudioTag().SetTitle(QStringLiteral("Title C"));
        AudioTag().SetComment(QStringLiteral("Comment D"));
        AudioTag().SetTrack(QStringLiteral("7"));
        // A tenth of a second: 44,100 frames of 4 bytes are 176,400 bytes a second. A one-second
        // file is therefore read in ten chunks.
        bufferSize = 17640;
        return true;
    }
    bool DoReadFromStream(void *buffer, uint32_t &size) override
    {
        // The first chunk always gets through, so the exception comes when encoding has begun and
        // there may already be an unfinished target to clear away.
        if (fRaise && fRead > 0)
            throw EAudioError(QStringLiteral("Damaged test stream"));
        const ssize_t n = ::read(fFd, buffer, BufferSize());
        // The end of the file and a read error both give size 0 and false, so the stream just ends
        // in either case. Only the ".bad" branch above raises.
        size = n > 0 ? uint32_t(n) : 0;
        fRead += size;
        return n > 0;
    }
    bool DoCloseReadStream() override
    {
        ::close(fFd);
        fFd = -1;
        return true;
    }
    // Milliseconds from bytes, with fSize in 64 bits so that the product does not overflow:
    // 352,800 bytes give 2000. The value is 0 until the stream has been opened.
    uint32_t GetDuration() const override { return uint32_t(fSize * 1000 / 176400); }

private:
    int fFd = -1;
    qint64 fSize = 0;
    qint64 fRead = 0;
    bool fRaise = false;
};

// Describes the test codec to the collection and creates its TTestAudio objects. It declares
// decoding only, so it can be a source of a conversion but never its target format.
class TTestAudioClass : public TAudioClass
{
public:
    QString ClassName() const override { return QStringLiteral("TTestAudio"); }
    // Goes by the extension and never opens the file, in line with what canHandle() expects of the
    // operation.
    bool CanHandle(const QString &fileName) const override
    {
        return HasExtension(fileName, u".pcmt") || HasExtension(fileName, u".bad");
    }
    QString ClassDescription() const override { return QStringLiteral("Test PCM"); }
    TAudioCapabilities Capabilities() const override { return {acDecode}; }

protected:
    TAudio *NewObject() const override { return new TTestAudio(*this); }
};

// A function static is made on first use and lives until the process ends, so a reference handed
// to the collection stays valid throughout the run.
const TTestAudioClass &testAudioClass()
{
    static const TTestAudioClass instance;
    return instance;
}

// Has sox write a 440 Hz sine and returns whether that worked, which callers check with QVERIFY.
// The rate, channel and width options stand before the path because sox applies them to the file
// named after them; the synth effect has to follow it.
bool makeWav(
    const QString &path, int rate = 44100, int channels = 2, int bits = 16, int seconds = 2)
{
    QDir().mkpath(QFileInfo(path).path());
    return AudioTest::Run(QStringLiteral("sox"),
                          {QStringLiteral("-n"),
                           QStringLiteral("-r"),
                           QString::number(rate),
                           QStringLiteral("-c"),
                           QString::number(channels),
                           QStringLiteral("-b"),
                           QString::number(bits),
                           path,
                           QStringLiteral("synth"),
                           QString::number(seconds),
                           QStringLiteral("sine"),
                           QStringLiteral("440")});
}

// Raw PCM of the test codec: seconds of a ramp.
void makeRaw(const QString &path, int seconds = 1)
{
    // The size is a whole number of seconds at 176,400 bytes each, which the totals in progress()
    // are calculated from.
    QByteArray pcm(176400 * seconds, '\0');
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2) {
        // Sample 0 is -10000 and sample 199 is 9900, then the ramp starts again. The values stay
        // well inside 16 bits, and the file is never plain silence.
        const int16_t value = int16_t((i / 2 % 200) * 100 - 10000);
        // Low byte first, whatever the machine's own order: -10000 is 0xD8F0 and is stored as F0
        // D8.
        pcm[i] = char(value & 0xff);
        pcm[i + 1] = char((value >> 8) & 0xff);
    }
    writeFile(Platform::PathBytes(path), pcm);
}

// A file that cannot be opened gives an empty array, the same as an empty file. Comparisons
// against non-empty content therefore fail for a missing file as they should.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString fileType(const QString &path)
{
    bool ok = false;
    // With -b the tool leaves the file name out of its answer, so a word found in the answer
    // describes the content and cannot come from the path.
    return QString::fromUtf8(
        AudioTest::Tool(QStringLiteral("file"), {QStringLiteral("-b"), path}, ok));
}

// The channels, rate and width in a PCM WAVE header.
struct TWavHeader
{
    int Tag = 0;
    int Channels = 0;
    int Rate = 0;
    int Bits = 0;
};

// Reads fixed offsets, which fits a file whose format chunk comes directly after the RIFF/WAVE
// header. All numbers are stored low byte first.
TWavHeader wavHeader(const QString &path)
{
    const QByteArray bytes = bytesOf(path);
    TWavHeader header;
    // A short or foreign file returns the zeroed header. No test expects a format tag of 0, so
    // this shows up as a failed comparison and nothing is read past the end.
    if (bytes.size() < 44 || !bytes.startsWith("RIFF"))
        return header;
    // Through plain char, bytes from 0x80 up could be negative and would spoil the sums below.
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    header.Tag = p[20] | p[21] << 8;
    header.Channels = p[22] | p[23] << 8;
    // The bytes 11 2B 00 00 give 0x2B11, which is 11025. The top byte is widened to unsigned
    // first, as shifting it into the sign bit of an int has to be avoided.
    header.Rate = int(p[24] | p[25] << 8 | p[26] << 16 | uint32_t(p[27]) << 24);
    header.Bits = p[34] | p[35] << 8;
    return header;
}

QString text(int id, const QString &argument = QString())
{
    // Tests for a null string and not for an empty one, so an argument given as "" is still put
    // into the text; only a left-out argument returns the text as it is.
    return argument.isNull() ? GetLangText(id) : FormatLangArg(GetLangText(id), argument);
}

bool anyLineContains(const QStringList &lines, const QString &part)
{
    return std::any_of(
        lines.cbegin(), lines.cend(), [&](const QString &line) { return line.contains(part); });
}

// Records the progress a run reports, as the bar adds it up.
class TRecordingProcess : public TZelvoProcess
{
public:
    using TZelvoProcess::TZelvoProcess;
    // Adds up the changes as they arrive and then passes the call on, so the process behaves as it
    // would without the recording. One call may carry both options and then counts on both sides.
    void SafeProgress(const QString &name,
                      qint64 size,
                      qint32 count,
                      TZelvoProgressOptions options) override
    {
        {
            // Held only for the inner block, so the base class is called without the lock and
            // cannot deadlock on it.
            std::lock_guard lock(fLock);
            if (options.contains(poDeltaTotal)) {
                fTotalSize += size;
                fTotalCount += count;
            }
            if (options.contains(poDeltaProgress)) {
                // Each call carries a change and not a position, so one negative value means the
                // bar moved back. The flag is never cleared, and a later step forward cannot hide
                // it.
                if (size < 0 || count < 0)
                    fWentBack = true;
                fDoneSize += size;
                fDoneCount += count;
            }
        }
        TZelvoProcess::SafeProgress(name, size, count, options);
    }
    std::mutex fLock;
    qint64 fTotalSize = 0;
    qint64 fDoneSize = 0;
    int fTotalCount = 0;
    int fDoneCount = 0;
    bool fWentBack = false;
};

} // namespace

// Most tests put sources into a TempTree, set fDialog.Choice and call convert(). That runs the
// operation through the global handler, which asks fDialog for the operation, and the test then
// looks at the files written and at the texts in TRun. unreadableSource() and progress() drive
// Prepare and Execute by hand instead, as they need control over the user or the process object.
class tst_ConvertOperation : public QObject
{
    Q_OBJECT

    QTemporaryDir fSettings;
    // The global handler is given a pointer to this member, so cleanupTestCase takes it back
    // before the test object goes away.
    TChoosingDialog fDialog;

    // runOperation with the destination folder made first, as a panel shows one.
    static TRun
    convert(const QString &source, const QString &destination, const TScript &script = {})
    {
        QDir().mkpath(destination);
        return runOperation(otConvert, source, destination, script);
    }

    // Runs with this script have their failures checked in run.log; mp3WithoutFFmpeg(), which runs
    // without it, finds them in run.messages.
    TScript nonStop() const
    {
        TScript script;
        script.nonStop = true;
        return script;
    }

private Q_SLOTS:
    void initTestCase()
    {
        ScratchVolume::PrepareNamespace();
        // Numbers and dates in texts then look the same whatever locale the machine is set to.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
        initModules(fSettings);
        RegisterAudioCodecs();
        // Registered once, after the real codecs, and kept for all tests; from here on ".pcmt" and
        // ".bad" files have a decoder.
        GlobalAudioCollection().RegisterAudio(testAudioClass());
        RegisterConvertOperation();
        GlobalOperationHandler()->SetOperationDialog(&fDialog);
    }
    void cleanupTestCase()
    {
        // The handler lets go of the dialog before the modules are shut down, so no pointer to
        // fDialog is left behind.
        GlobalOperationHandler()->SetOperationDialog(nullptr);
        finalizeModules();
    }
    void init()
    {
        // Qt Test calls init() before every test function and every data row. Without the reset, a
        // format, hook or open count from one test would decide what happens in the next.
        fDialog.Choice = TChoice();
        gOnOpen = {};
        gOpens = 0;
    }

    // The class's answers: by name, without opening a file, and only for a disk destination.
    void canHandle()
    {
        TempTree tree;
        // Builds the two folders afresh for each question and frees them on return, so the answers
        // cannot influence one another. The disk folder serves as source and as destination.
        const auto answer = [](const QString &folder, const QStringList &names, bool quick) {
            TZelvoFolderPtr source = sourceFolderOf(folder, names);
            TZelvoFolderPtr destination(DiskFolderFromPath(folder));
            return ZelvoOperationClass<TZelvoConvertOperation>().CanHandle(
                otConvert, quick, source.get(), destination.get(), QString());
        };
        QVERIFY(makeWav(tree.path("a.wav")));
        QCOMPARE(answer(tree.path(""), {"a.wav"}, false), chrFast);
        writeFile(Platform::PathBytes(tree.path("notes.txt")), "text");
        // A quick question is answered chrFast even for a text file; only the full look on the
        // next line goes through the names and finds that no codec takes it.
        QCOMPARE(answer(tree.path(""), {"notes.txt"}, true), chrFast);
        QCOMPARE(answer(tree.path(""), {"notes.txt"}, false), chrNo);
        QCOMPARE(ZelvoOperationClass<TZelvoConvertOperation>().CanHandle(
                     otCopy,
                     false,
                     sourceFolderOf(tree.path(""), {"a.wav"}).get(),
                     TZelvoFolderPtr(DiskFolderFromPath(tree.path(""))).get(),
                     QString()),
                 chrNo);
        // Only the first 51 items are looked at.
        QStringList names;
        for (int i = 0; i < 51; ++i) {
            // Two padded digits make d00 to d50 sort in the order they are listed, with z.wav
            // after all of them, so its place is the same whether or not the items get sorted.
            const QString name = QStringLiteral("d%1").arg(i, 2, 10, QLatin1Char('0'));
            QVERIFY(QDir().mkpath(tree.path("many/" + name)));
            names << name;
        }
        QVERIFY(QFile::copy(tree.path("a.wav"), tree.path("many/z.wav")));
        // With 51 folders before it z.wav is item 52 and is not seen. The next check drops d00,
        // which makes it item 51, the last one looked at.
        QCOMPARE(answer(tree.path("many"), names + QStringList{"z.wav"}, false), chrNo);
        QCOMPARE(answer(tree.path("many"), names.mid(1) + QStringList{"z.wav"}, false), chrFast);
        // A FIFO and an unreadable file named ".wav" are taken by name: nothing blocks.
        QCOMPARE(::mkfifo(Platform::PathBytes(tree.path("x.wav")).constData(), 0644), 0);
        // Opening a FIFO for reading waits for a writer, and there is none here, so a look at the
        // content would hang the test at this call.
        QCOMPARE(answer(tree.path(""), {"x.wav"}, false), chrFast);
        writeFile(Platform::PathBytes(tree.path("locked.wav")), "RIFF");
        QCOMPARE(::chmod(Platform::PathBytes(tree.path("locked.wav")).constData(), 0), 0);
        QCOMPARE(answer(tree.path(""), {"locked.wav"}, false), chrFast);
    }

    // ".mp3" files are taken by name while the MP3 encoder is there; without FFmpeg no codec
    // decodes them, and each fails naming itself.
    void mp3WithoutFFmpeg()
    {
        TempTree tree;
        QVERIFY(makeWav(tree.path("p.wav")));
        // The first attempt may fail only because the src folder is not there yet. The second one
        // creates the folder and tries again, and its result is what counts.
        QVERIFY(AudioTest::Run("lame", {"--quiet", tree.path("p.wav"), tree.path("src/one.mp3")})
                || (QDir().mkpath(tree.path("src"))
                    && AudioTest::Run("lame",
                                      {"--quiet", tree.path("p.wav"), tree.path("src/one.mp3")})));
        QVERIFY(QFile::copy(tree.path("src/one.mp3"), tree.path("src/two.mp3")));
        const QByteArrayList names = FFmpegLibraryNames();
        SetFFmpegLibraryNames(
            {"libavformat.so.0-missing", "libavcodec.so.0-missing", "libavutil.so.0-missing"});
        // Put in place right after the change, so the real names return even if a check below
        // fails. Otherwise all later tests would run without FFmpeg.
        const auto restore = qScopeGuard([&] { SetFFmpegLibraryNames(names); });
        // Confirms that the false names took effect; with FFmpeg still loaded the messages
        // expected below would prove nothing.
        QVERIFY(!FFmpegApi());
        QVERIFY(QDir().mkpath(tree.path("out")));
        TZelvoFolderPtr source = sourceFolderOf(tree.path("src"), {});
        TZelvoFolderPtr destination(DiskFolderFromPath(tree.path("out")));
        QCOMPARE(ZelvoOperationClass<TZelvoConvertOperation>().CanHandle(
                     otConvert, false, source.get(), destination.get(), QString()),
                 chrFast);
        const TRun run = convert(tree.path("src"), tree.path("out"));
        QCOMPARE(run.start, sorOK);
        QStringList messages = run.messages;
        // The order of the files in the folder is not fixed, so the messages are sorted before
        // they are compared.
        messages.sort();
        QCOMPARE(messages, QStringList({text(40326, "one.mp3"), text(40326, "two.mp3")}));
        QVERIFY(QDir(tree.path("out")).isEmpty());
    }

    // An existing target: Rename writes a numbered name, No leaves it, Yes replaces it; an
    // abort in the middle of the replacement leaves the old file whole and nothing else.
    void conflicts_data()
    {
        QTest::addColumn<int>("answer");
        // The name of the new Vorbis file, or empty when the answer lets nothing be written.
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("oldKept");
        QTest::newRow("rename") << int(crRename) << "a(1).ogg" << true;
        QTest::newRow("no") << int(crOneNo) << "" << true;
        QTest::newRow("yes") << int(crOneYes) << "a.ogg" << false;
    }
    void conflicts()
    {
        QFETCH(int, answer);
        QFETCH(QString, written);
        QFETCH(bool, oldKept);
        TempTree tree;
        QVERIFY(makeWav(tree.path("src/a.wav")));
        const QByteArray old = "not really ogg";
        writeFile(Platform::PathBytes(tree.path("out/a.ogg")), old);
        TScript script;
        script.confirmations = {TConfirmationResult(answer)};
        const TRun run = convert(tree.path("src"), tree.path("out"), script);
        QCOMPARE(run.start, sorOK);
        // One question for the one conflict: a second would mean that the answer did not hold,
        // none that the existing file went unnoticed.
        QCOMPARE(run.asked.size(), 1);
        // Compares two truths, so one line covers both outcomes: the old bytes must still be there
        // for Rename and No, and must be gone for Yes.
        QCOMPARE(bytesOf(tree.path("out/a.ogg")) == old, oldKept);
        if (!written.isEmpty())
            QVERIFY2(fileType(tree.path("out/" + written)).contains("Vorbis"),
                     qPrintable(fileType(tree.path("out/" + written))));
        // Rename leaves the old and the new file, the other answers leave one. Hidden files are
        // counted, so an unfinished target left behind would raise the number.
        QCOMPARE(QDir(tree.path("out")).entryList(QDir::Files | QDir::Hidden).size(),
                 written == "a(1).ogg" ? 2 : 1);
        QVERIFY(partialFiles(tree.path("out")).isEmpty());
    }
    void abortWhileReplacing()
    {
        TempTree tree;
        // Twenty seconds are 3,528,000 bytes, or 200 reads, which leaves the abort time to arrive
        // while the file is still being converted.
        makeRaw(tree.path("src/a.pcmt"), 20);
        const QByteArray old = "the old file";
        writeFile(Platform::PathBytes(tree.path("out/a.ogg")), old);
        // Aborted as the close button would, once the file is under way.
        gOnOpen = [](int) {
            // The hook runs on the worker, so the state is set on the main thread, where a click
            // would set it. The count is checked there as well, because the process may be gone by
            // the time the call is carried out.
            RunInMainThread([] {
                if (GlobalOperationHandler()->ProcessCount() > 0)
                    GlobalOperationHandler()->GetProcess(0)->SetState(psAborted);
            });
        };
        const TRun run = convert(tree.path("src"), tree.path("out"));
        QCOMPARE(run.start, sorOK);
        // The old content can only survive if the new file is written somewhere else first and
        // takes the name once it is complete.
        QCOMPARE(bytesOf(tree.path("out/a.ogg")), old);
        QCOMPARE(QDir(tree.path("out")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"a.ogg"});
    }

    // A conversion killed in the middle of a file: the old target whole, at most a hidden
    // unfinished file beside it, which the plain copy's sweep knows by its name.
    void killedMidFile()
    {
        TempTree tree;
        // Two minutes of sound keep the helper busy long enough to be killed before it finishes
        // the file.
        QVERIFY(makeWav(tree.path("src/a.wav"), 44100, 2, 16, 120));
        const QByteArray old = "the old a.ogg";
        writeFile(Platform::PathBytes(tree.path("out/a.ogg")), old);
        QProcess helper;
        // The killed helper's scratch folders go with the test's tree.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), tree.folder(QStringLiteral("tmp")));
        helper.setProcessEnvironment(environment);
        helper.start(QStringLiteral(ZELVO_CONVERTKILL_HELPER),
                     {tree.path("src"), tree.path("out")});
        QVERIFY(helper.waitForStarted());
        QByteArray output;
        // Waits for the helper to say that it is converting, and also stops when the helper exits,
        // so a failed start ends the loop and is reported by the check that follows.
        while (!output.contains("converting") && helper.state() == QProcess::Running)
            if (helper.waitForReadyRead(120000))
                output += helper.readAllStandardOutput();
        QVERIFY2(output.contains("converting"), helper.readAllStandardError().constData());
        // SIGKILL cannot be caught, so the helper gets no chance to tidy up. What remains in the
        // folder is exactly what a crash in mid-file would leave.
        QCOMPARE(::kill(pid_t(helper.processId()), SIGKILL), 0);
        QVERIFY(helper.waitForFinished());
        QCOMPARE(bytesOf(tree.path("out/a.ogg")), old);
        // An unfinished file is allowed but not required, as it depends on the moment of the kill.
        // Any other name would be one that a later sweep could not recognise.
        for (const QString &name : QDir(tree.path("out")).entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(name == "a.ogg" || (name.startsWith(".zelvo-") && name.endsWith(".part")),
                     qPrintable(name));
    }

    // A custom format reaches the encoder: 8-bit mono 11,025 Hz WAVE.
    void customFormat()
    {
        TempTree tree;
        QVERIFY(makeWav(tree.path("src/a.wav")));
        fDialog.Choice.AudioType = QStringLiteral("Uncompressed Wav audio");
        fDialog.Choice.SubFormat = QStringLiteral("WAV");
        // Needed for the three values below to count at all; with a preset quality they would be
        // ignored.
        fDialog.Choice.Quality = aqCustom;
        fDialog.Choice.Channels = 1;
        fDialog.Choice.Bits = 8;
        fDialog.Choice.Rate = 11025;
        if (!GlobalAudioCollection().GetAudioByDescription(fDialog.Choice.AudioType))
            QFAIL("no WAV class by that description");
        const TRun run = convert(tree.path("src"), tree.path("out"), nonStop());
        QCOMPARE(run.start, sorOK);
        // Two seconds of 8-bit mono at 11025 Hz are 22,050 bytes after a 44-byte header. The size
        // check below allows a difference of less than 2000 bytes, since the data passes through
        // in chunks.
        const TWavHeader header = wavHeader(tree.path("out/a.wav"));
        QCOMPARE(header.Tag, 1);
        QCOMPARE(header.Channels, 1);
        QCOMPARE(header.Bits, 8);
        QCOMPARE(header.Rate, 11025);
        // Two seconds, within a chunk.
        QVERIFY(qAbs(QFileInfo(tree.path("out/a.wav")).size() - 44 - 2 * 11025) < 2000);
    }

    // Every tag of the source in what each encoder writes.
    void tags()
    {
        TempTree tree;
        // The test codec is used as the source because it supplies all six tags by itself, without
        // a tagged file having to be made.
        makeRaw(tree.path("src/a.pcmt"));
        fDialog.Choice.AudioType = QStringLiteral("OGG Vorbis audio");
        fDialog.Choice.SubFormat = QStringLiteral("OGG");
        QCOMPARE(convert(tree.path("src"), tree.path("ogg"), nonStop()).start, sorOK);
        bool ok = false;
        // vorbiscomment -l prints one NAME=value line for each comment, which is the form the loop
        // below looks for.
        const QString comments = QString::fromUtf8(
            AudioTest::Tool("vorbiscomment", {"-l", tree.path("ogg/a.ogg")}, ok));
        QVERIFY(ok);
        for (const char *line : {"ALBUM=Album A",
                                 "ARTIST=Artist B",
                                 "GENRE=Jazz",
                                 "TITLE=Title C",
                                 "COMMENT=Comment D",
                                 "TRACKNUMBER=7"})
            QVERIFY2(comments.contains(QLatin1String(line)), qPrintable(comments));

        // This part is left out where FFmpeg or the WMA encoder is not available; the Ogg and MP3
        // parts run in any case.
        if (FFmpegApi() && GlobalAudioCollection().GetAudioByDescription("Windows Media Audio")
            && AudioWMAClass().Available()) {
            fDialog.Choice.AudioType = QStringLiteral("Windows Media Audio");
            fDialog.Choice.SubFormat = QStringLiteral("WMA");
            QCOMPARE(convert(tree.path("src"), tree.path("wma"), nonStop()).start, sorOK);
            const TagLib::FileRef wma(QFile::encodeName(tree.path("wma/a.wma")).constData());
            QVERIFY(!wma.isNull() && wma.tag());
            QCOMPARE(QString::fromStdString(wma.tag()->album().to8Bit(true)), "Album A");
            QCOMPARE(QString::fromStdString(wma.tag()->artist().to8Bit(true)), "Artist B");
            QCOMPARE(QString::fromStdString(wma.tag()->genre().to8Bit(true)), "Jazz");
            QCOMPARE(QString::fromStdString(wma.tag()->title().to8Bit(true)), "Title C");
        }

        fDialog.Choice.AudioType = QStringLiteral("MP3 Audio format");
        fDialog.Choice.SubFormat = QStringLiteral("MP3");
        QCOMPARE(convert(tree.path("src"), tree.path("mp3"), nonStop()).start, sorOK);
        const QByteArray mp3 = bytesOf(tree.path("mp3/a.mp3"));
        // right(128) would return the whole of a shorter file, so the size is checked first. The
        // tag has to follow actual sound data.
        QVERIFY(mp3.size() > 128);
        // An ID3v1 tag is the last 128 bytes of the file: "TAG", then title, artist and album in
        // fields of 30 bytes each, starting at 3, 33 and 63.
        const QByteArray id3 = mp3.right(128);
        QVERIFY(id3.startsWith("TAG"));
        // A shorter text leaves the rest of its field filled, so only the part before the first
        // zero byte is compared.
        QCOMPARE(id3.mid(3, 30).split('\0').first(), QByteArray("Title C"));
        QCOMPARE(id3.mid(33, 30).split('\0').first(), QByteArray("Artist B"));
        QCOMPARE(id3.mid(63, 30).split('\0').first(), QByteArray("Album A"));
        // In ID3v1.1 a zero byte at 125 says that byte 126 is the track number and not the end of
        // the comment, so the two checks belong together.
        QCOMPARE(int(id3.at(125)), 0);
        QCOMPARE(int(quint8(id3.at(126))), 7);
        QCOMPARE(int(quint8(id3.at(127))), 8); // Jazz
    }

    // Subfolders come with their folders; 48 kHz and 24-bit sources convert.
    void foldersAndFormats()
    {
        TempTree tree;
        // Nested two levels deep, so the target out/a/b/c.mp3 exists only if both folders were
        // created on the way.
        QVERIFY(makeWav(tree.path("src/a/b/c.wav")));
        QVERIFY(makeWav(tree.path("src/k48.wav"), 48000));
        QVERIFY(makeWav(tree.path("src/w24.wav"), 44100, 2, 24));
        QVERIFY(QDir().mkpath(tree.path("out")));
        fDialog.Choice.AudioType = QStringLiteral("MP3 Audio format");
        fDialog.Choice.SubFormat = QStringLiteral("MP3");
        const TRun run = convert(tree.path("src"), tree.path("out"), nonStop());
        QCOMPARE(run.start, sorOK);
        for (const char *name : {"out/a/b/c.mp3", "out/k48.mp3", "out/w24.mp3"})
            QVERIFY2(fileType(tree.path(name)).contains("MPEG"), name);
        // The files could all be there although something else went wrong, so the log is also
        // searched for failure texts containing "Cannot".
        QVERIFY(!anyLineContains(run.log, "Cannot"));
    }

    // FLAC, MP4 and raw AAC files that ffmpeg made convert through the FFmpeg codec: ffprobe
    // reads each target as PCM of the source's length, and the lossless one has its samples.
    void ffmpegSources()
    {
        TempTree tree;
        QVERIFY(makeWav(tree.path("a.wav"), 48000, 1));
        // ffmpeg picks the container from the extension of the target, so the same aac codec gives
        // an MP4 file for b.m4a and a raw stream for c.aac.
        const struct
        {
            const char *name;
            QStringList codec;
        } sources[] = {{"a.flac", {"-c:a", "flac"}},
                       {"b.m4a", {"-c:a", "aac", "-b:a", "96k"}},
                       {"c.aac", {"-c:a", "aac", "-b:a", "96k"}}};
        QVERIFY(QDir().mkpath(tree.path("src")));
        for (const auto &source : sources)
            QVERIFY(
                AudioTest::Run("ffmpeg",
                               QStringList{"-v", "error", "-i", tree.path("a.wav")} + source.codec
                                   + QStringList{tree.path(QStringLiteral("src/") + source.name)}));
        fDialog.Choice.AudioType = QStringLiteral("Uncompressed Wav audio");
        fDialog.Choice.SubFormat = QStringLiteral("WAV");
        // The rate and channels chosen here equal those of the source, and Bits stays at its
        // default of 16. Nothing then has to be resampled, which is what makes the exact
        // comparison of the FLAC samples possible.
        fDialog.Choice.Quality = aqCustom;
        fDialog.Choice.Rate = 48000;
        fDialog.Choice.Channels = 1;
        const TRun run = convert(tree.path("src"), tree.path("out"), nonStop());
        QCOMPARE(run.start, sorOK);
        for (const char *name : {"a.wav", "b.wav", "c.wav"}) {
            bool ok = false;
            const QString probe = QString::fromUtf8(
                AudioTest::Tool("ffprobe",
                                {"-v",
                                 "error",
                                 "-show_entries",
                                 "stream=codec_name,sample_rate,channels:format=duration",
                                 "-of",
                                 "default=nw=1",
                                 tree.path(QStringLiteral("out/") + name)},
                                ok));
            QVERIFY2(ok && probe.contains("codec_name=pcm_s16le")
                         && probe.contains("sample_rate=48000") && probe.contains("channels=1"),
                     qPrintable(name + (u'\n' + probe + run.log.join('\n'))));
            // Skips the nine characters of "duration=" and reads up to the end of that line. The
            // tolerance of 0.05 s leaves room for the AAC files, whose length comes in blocks of
            // 1024 samples, about 0.021 s each at 48 kHz.
            const double seconds
                = probe.mid(probe.indexOf("duration=") + 9).section(u'\n', 0, 0).toDouble();
            QVERIFY2(qAbs(seconds - 2.0) < 0.05, qPrintable(probe));
        }
        // Skips the "data" mark and the four size bytes after it, so headers of different length
        // do not disturb the comparison.
        const auto samples = [](const QByteArray &wave) {
            return wave.mid(wave.indexOf("data") + 8);
        };
        QCOMPARE(samples(bytesOf(tree.path("out/a.wav"))), samples(bytesOf(tree.path("a.wav"))));
    }

    // Per-file failures: each fails alone, with its message, and the next file converts.
    void failuresOfOneFile()
    {
        TempTree tree;
        // One second is ten chunks, so the stream raises at the second read, after a first chunk
        // has been delivered.
        makeRaw(tree.path("src/1.bad"));
        makeRaw(tree.path("src/2.pcmt"));
        writeFile(Platform::PathBytes(tree.path("src/3.xyz")), "nothing");
        makeRaw(tree.path("src/4.pcmt"));
        const TRun run = convert(tree.path("src"), tree.path("out"), nonStop());
        QCOMPARE(run.start, sorOK);
        // Two different failures are expected by their own texts: the decoder's exception for
        // 1.bad, and text 40326 with the name for 3.xyz, which no codec takes.
        QVERIFY2(anyLineContains(run.log, "Damaged test stream"), qPrintable(run.log.join('\n')));
        QVERIFY2(anyLineContains(run.log, text(40326, "3.xyz")), qPrintable(run.log.join('\n')));
        QVERIFY(!QFile::exists(tree.path("out/1.ogg")));
        // Files 2 and 4 stand after a failing one each, so both kinds of failure are shown not to
        // stop the run.
        QVERIFY(fileType(tree.path("out/2.ogg")).contains("Vorbis"));
        QVERIFY(fileType(tree.path("out/4.ogg")).contains("Vorbis"));
        QVERIFY(partialFiles(tree.path("out")).isEmpty());

        // No encoder has this description. The sources are unchanged, so the message comes from
        // the missing target format and not from reading.
        fDialog.Choice.AudioType = QStringLiteral("No such audio");
        const TRun unknown = convert(tree.path("src"), tree.path("none"), nonStop());
        QVERIFY(anyLineContains(unknown.log, text(40327)));
        QVERIFY(!QFile::exists(tree.path("none/2.ogg")));
    }

    // Ogg files cut inside their header pages hold no audio: each is an error whose line names
    // it, and no target is left in any format.
    void cutOggHeaders_data()
    {
        QTest::addColumn<QString>("audioType");
        QTest::addColumn<QString>("subFormat");
        QTest::newRow("wav") << "Uncompressed Wav audio"
                             << "WAV";
        QTest::newRow("mp3") << "MP3 Audio format"
                             << "MP3";
        QTest::newRow("wma") << "Windows Media Audio"
                             << "WMA";
    }
    void cutOggHeaders()
    {
        QFETCH(QString, audioType);
        QFETCH(QString, subFormat);
        TempTree tree;
        QVERIFY(makeWav(tree.path("whole.wav")));
        QVERIFY(
            AudioTest::Run("oggenc", {"-Q", tree.path("whole.wav"), "-o", tree.path("whole.ogg")}));
        const QByteArray whole = bytesOf(tree.path("whole.ogg"));
        // The second page holds the comment and setup headers, the third the first audio.
        const qsizetype second = whole.indexOf("OggS", 1);
        // The search for the second page starts at 1, as the first "OggS" stands at 0; this one
        // goes on from there. Both must be found, or the cuts below would fall in the wrong
        // places.
        const qsizetype third = whole.indexOf("OggS", second + 1);
        QVERIFY(second > 0 && third > second);
        // Cut halfway between the starts of the second and third pages, so the second page is
        // begun but its headers are not complete.
        writeFile(Platform::PathBytes(tree.path("src/a.ogg")), whole.left((second + third) / 2));
        writeFile(Platform::PathBytes(tree.path("src/b.ogg")), whole.left(second + 40));
        // Whole header packets, then the first audio page's header cut.
        writeFile(Platform::PathBytes(tree.path("src/c.ogg")), whole.left(third + 10));
        fDialog.Choice.AudioType = audioType;
        fDialog.Choice.SubFormat = subFormat;
        const TRun run = convert(tree.path("src"), tree.path("out"), nonStop());
        QCOMPARE(run.start, sorOK);
        // Hidden files are listed too, so neither an empty target nor an unfinished one may
        // remain.
        QCOMPARE(QDir(tree.path("out")).entryList(QDir::Files | QDir::Hidden), QStringList());
        for (const char *name : {"a.ogg", "b.ogg", "c.ogg"})
            QVERIFY2(anyLineContains(run.log, tree.path(QStringLiteral("src/") + name)),
                     qPrintable(run.log.join('\n')));
    }

    // A full volume: the file fails with "Cannot write to", nothing is left, the next is tried.
    void fullDisk()
    {
        ScratchVolume small;
        QString why;
        // Mounting may not be allowed on the machine. The test is then skipped with the reason
        // that the call stored in why, as it says nothing about the operation.
        if (!small.mountTemporary(why, "size=16k,mode=0755"))
            QSKIP(qPrintable(why));
        TempTree tree;
        // Five seconds overflow 16 KiB at any rate above about 26 kbit/s (16,384 x 8 / 5), so even
        // one file cannot be completed.
        makeRaw(tree.path("src/1.pcmt"), 5);
        makeRaw(tree.path("src/2.pcmt"), 5);
        const TRun run = convert(tree.path("src"), small.path(), nonStop());
        QCOMPARE(run.start, sorOK);
        int lines = 0;
        for (const QString &line : run.log)
            lines += line.contains(text(40378, small.path("1.ogg")))
                     || line.contains(text(40378, small.path("2.ogg")));
        // Exactly two lines, one for each file: fewer would mean that the second file was not
        // tried or the first not reported, more that a failure was logged twice.
        QVERIFY2(lines == 2, qPrintable(run.log.join('\n')));
        QCOMPARE(QDir(small.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A source the user may not read: the decoder's reason in the log.
    void unreadableSource()
    {
        TempTree tree;
        makeRaw(tree.path("src/secret.pcmt"));
        QVERIFY(QDir().mkpath(tree.path("out")));
        // Only the owner may read the file, while the folders stay open to the other user. The
        // failure is thus tied to the source file itself.
        QCOMPARE(::chmod(Platform::PathBytes(tree.path("src/secret.pcmt")).constData(), 0600), 0);
        // The target folder is handed to the other user, so that writing there is allowed and
        // cannot be the reason for the error.
        QVERIFY(otheruser::GiveTree(Platform::PathBytes(tree.path("out"))));
        // The other user has to pass through the top of the tree to reach both folders.
        QCOMPARE(::chmod(Platform::PathBytes(tree.path("")).constData(), 0755), 0);
        bool ran = false;
        // The function runs as the other user and hands back bytes, and ran says whether that was
        // possible. No QVERIFY is used inside it; the checks are made here on the answer.
        const QByteArray answer = otheruser::Run(
            [&] {
                auto *process = new TZelvoProcess(nullptr, nullptr);
                auto *operation = static_cast<TZelvoConvertOperation *>(
                    ZelvoOperationClass<TZelvoConvertOperation>().Create(process));
                operation->SetOperationType(otConvert);
                operation->SetOperationOptions({ooNonStop});
                TAudioFormat format;
                format.SetQuality(aqCD);
                operation->SetChoice(format, QStringLiteral("OGG Vorbis audio"), "OGG");
                // release() gives up ownership, so from here on the folder belongs to the
                // operation.
                operation->SetSourceFolder(sourceFolderOf(tree.path("src"), {}).release());
                operation->SetDestinationFolder(DiskFolderFromPath(tree.path("out")));
                // No handler or thread starts this process, so its state is set by hand before
                // Prepare and Execute are called directly.
                process->SetState(psRunning);
                TZelvoOperationResult result = operation->Prepare();
                if (result == orSuccess)
                    result = operation->Execute();
                // Copied before the process is deleted, since the log goes with it.
                const QByteArray lines = process->OperationLog().join('\n').toUtf8();
                delete process;
                // The result number comes first and the log lines after it, which is why the check
                // looks for orError at the start of the answer.
                return QByteArray::number(int(result)) + '\n' + lines;
            },
            ran);
        QVERIFY(ran);
        QVERIFY2(answer.startsWith(QByteArray::number(int(orError))), answer.constData());
        QVERIFY2(answer.contains("Cannot open source audio stream: "), answer.constData());
        QVERIFY(!QFile::exists(tree.path("out/secret.ogg")));
    }

    // Aborted while the third of five files converts: two targets and nothing else.
    void abortAfterTwo()
    {
        TempTree tree;
        for (int i = 1; i <= 5; ++i)
            makeRaw(tree.path(QStringLiteral("src/%1.pcmt").arg(i)), 3);
        // The count goes up as each file is opened, so at 3 two files are already finished and the
        // third has just begun.
        gOnOpen = [](int count) {
            if (count == 3)
                RunInMainThread([] {
                    if (GlobalOperationHandler()->ProcessCount() > 0)
                        GlobalOperationHandler()->GetProcess(0)->SetState(psAborted);
                });
        };
        const TRun run = convert(tree.path("src"), tree.path("out"));
        QCOMPARE(run.start, sorOK);
        // The folder's own order: two whole files, whichever came first.
        const QStringList written = QDir(tree.path("out")).entryList(QDir::Files | QDir::Hidden);
        // Exactly two: the finished targets stay after an abort, and the third file, begun but not
        // completed, leaves nothing, not even a hidden file.
        QCOMPARE(written.size(), 2);
        for (const QString &name : written)
            QVERIFY2(name.endsWith(".ogg") && fileType(tree.path("out/" + name)).contains("Vorbis"),
                     qPrintable(name));
    }

    // The bar only moves forward and ends at the totals of the expansion.
    void progress()
    {
        TempTree tree;
        makeRaw(tree.path("src/1.pcmt"), 4);
        makeRaw(tree.path("src/2.pcmt"), 2);
        writeFile(Platform::PathBytes(tree.path("src/3.xyz")), "no codec");
        QVERIFY(QDir().mkpath(tree.path("out")));
        // A process of the recording kind is needed here, so the test builds it itself and runs
        // the operation on this thread, without the handler.
        auto *process = new TRecordingProcess(nullptr, nullptr);
        auto *operation = static_cast<TZelvoConvertOperation *>(
            ZelvoOperationClass<TZelvoConvertOperation>().Create(process));
        operation->SetOperationType(otConvert);
        operation->SetOperationOptions({ooNonStop, ooIncludeSubfolders});
        TAudioFormat format;
        format.SetQuality(aqVoice);
        operation->SetChoice(format, QStringLiteral("OGG Vorbis audio"), "OGG");
        operation->SetSourceFolder(sourceFolderOf(tree.path("src"), {}).release());
        operation->SetDestinationFolder(DiskFolderFromPath(tree.path("out")));
        process->SetState(psRunning);
        QCOMPARE(operation->Prepare(), orSuccess);
        // The result is an error because of 3.xyz, which no codec takes. The totals are still
        // checked, as a failed file must not leave the bar short.
        QCOMPARE(operation->Execute(), orError);
        QVERIFY(!process->fWentBack);
        QCOMPARE(process->fTotalCount, 3);
        QCOMPARE(process->fDoneCount, 3);
        // Four and two seconds of PCM are 6 x 176,400 = 1,058,400 bytes, and the 8 bytes of "no
        // codec" make 1,058,408. The file that fails is part of the total.
        QCOMPARE(process->fTotalSize, qint64(6 * 176400 + 8));
        QCOMPARE(process->fDoneSize, process->fTotalSize);
        delete process;
    }

    // Two conversions at once both complete.
    void twoAtOnce()
    {
        TempTree tree;
        for (int i = 1; i <= 3; ++i) {
            makeRaw(tree.path(QStringLiteral("one/%1.pcmt").arg(i)), 3);
            makeRaw(tree.path(QStringLiteral("two/%1.pcmt").arg(i)), 3);
        }
        QVERIFY(QDir().mkpath(tree.path("out1")));
        QVERIFY(QDir().mkpath(tree.path("out2")));
        // Answers every message box with OK, as nobody is there to close one.
        SetMessageDlgCheckHook(
            [](const QString &, TMsgDlgType, TMsgDlgButtons, int, const QString &, bool &) {
                return int(mrOk);
            });
        // Both started before either ends: the first is held at its first file until the second
        // started.
        std::atomic<bool> secondStarted{false};
        // The counter is atomic, so only one worker can get the number 1 and wait here. The other
        // one runs on, and if the second start never happens the wait ends after five minutes.
        gOnOpen = [&](int count) {
            if (count == 1)
                WaitInMainThread([&] { return secondStarted.load(); }, 300000);
        };
        for (const char *pair : {"one:out1", "two:out2"}) {
            const QStringList parts = QString::fromLatin1(pair).split(u':');
            TZelvoFolderPtr source = sourceFolderOf(tree.path(parts[0]), {});
            TZelvoFolderPtr destination(DiskFolderFromPath(tree.path(parts[1])));
            auto extra = std::make_unique<TZelvoOperationExtraOptions>();
            extra->SetExecuteDirect(true);
            extra->SetNonStop(true);
            // The request gets clones of both folders, so the originals may be freed at the end of
            // each turn of the loop while the operations are still running.
            QCOMPARE(GlobalOperationHandler()->StartOperations(
                         MakeRequest(otConvert,
                                     CloneOf(source.get(), false),
                                     CloneOf(destination.get(), true),
                                     nullptr,
                                     std::move(extra))),
                     sorOK);
        }
        // Set only after both calls to StartOperations have returned, which releases the worker
        // held at its first file.
        secondStarted = true;
        QVERIFY(
            WaitInMainThread([] { return GlobalOperationHandler()->ProcessCount() == 0; }, 300000));
        ClearOperationHooks();
        // The sources have the same names in both runs, so a full and exact list in each folder
        // shows that neither run lost a file or left an unfinished one behind.
        for (const char *folder : {"out1", "out2"})
            QCOMPARE(QDir(tree.path(folder)).entryList(QDir::Files | QDir::Hidden),
                     QStringList({"1.ogg", "2.ogg", "3.ogg"}));
    }

    // A WAV to WAV into its own folder would write over what it reads: refused, the file as it was.
    void ontoItself()
    {
        TempTree tree;
        QVERIFY(makeWav(tree.path("a.wav")));
        const QByteArray before = bytesOf(tree.path("a.wav"));
        fDialog.Choice.AudioType = QStringLiteral("Uncompressed Wav audio");
        fDialog.Choice.SubFormat = QStringLiteral("WAV");
        TScript script = nonStop();
        // Overwriting is allowed in advance, so the refusal must come from noticing that source
        // and target are one file and not from the conflict rule.
        script.conflict = nscOverwrite;
        // Limits the selection to the one file; the tree later holds the out folder as well.
        script.names = {"a.wav"};
        const TRun run = convert(tree.path(""), tree.path(""), script);
        QCOMPARE(run.start, sorOK);
        QCOMPARE(bytesOf(tree.path("a.wav")), before);
        QVERIFY2(anyLineContains(run.log, text(40324, OperationTypeText(otConvert, ottAction))),
                 qPrintable(run.log.join('\n')));
        // The same file under another name: a hard link where the target would go.
        QVERIFY(QDir().mkpath(tree.path("out")));
        // A hard link is the same file under another path. Comparing paths would not notice it,
        // and writing to out/a.wav in place would destroy the source.
        QCOMPARE(::link(Platform::PathBytes(tree.path("a.wav")).constData(),
                        Platform::PathBytes(tree.path("out/a.wav")).constData()),
                 0);
        const TRun linked = convert(tree.path(""), tree.path("out"), script);
        QCOMPARE(linked.start, sorOK);
        QCOMPARE(bytesOf(tree.path("a.wav")), before);
        QVERIFY(anyLineContains(linked.log, text(40324, OperationTypeText(otConvert, ottAction))));
    }

    // Compressed WAVE for three files: the format is asked once, on the main thread, and holds
    // for every file; Cancel writes PCM.
    void acmChosenOnce_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("chosen") << false;
        QTest::newRow("cancelled") << true;
    }
    void acmChosenOnce()
    {
        QFETCH(bool, cancel);
        if (!FFmpegApi())
            QSKIP("FFmpeg is not there");
        TempTree tree;
        for (int i = 1; i <= 3; ++i)
            QVERIFY(makeWav(tree.path(QStringLiteral("src/%1.wav").arg(i)), 22050, 1, 16, 1));
        int asked = 0;
        bool onMainThread = true;
        // The chooser returns the index of the chosen line, or -1 for Cancel. It writes to local
        // variables of this test, so it must not stay installed after the function ends.
        SetAcmFormatChooser([&](const QStringList &lines) {
            ++asked;
            onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
            if (cancel)
                return -1;
            for (int i = 1; i < lines.size(); ++i)
                if (lines[i].contains(QLatin1String("IMA")))
                    return i;
            return 1;
        });
        // Declared after the variables the chooser refers to, so on every way out it is removed
        // before they are destroyed.
        const auto restore = qScopeGuard([] { SetAcmFormatChooser({}); });
        fDialog.Choice.AudioType = QStringLiteral("ACM Wav audio format");
        fDialog.Choice.SubFormat = QStringLiteral("WAV");
        const TRun run = convert(tree.path("src"), tree.path("out"), nonStop());
        QCOMPARE(run.start, sorOK);
        // Three files but one question: the first answer has to be kept for the whole run, and
        // that includes Cancel.
        QCOMPARE(asked, 1);
        QVERIFY(onMainThread);
        for (int i = 1; i <= 3; ++i) {
            const TWavHeader header = wavHeader(tree.path(QStringLiteral("out/%1.wav").arg(i)));
            // 1 is the WAVE format tag for PCM and 0x11 the one for IMA ADPCM. Each of the three
            // headers is checked, so a choice applied to the first file only would fail.
            QCOMPARE(header.Tag, cancel ? 1 : 0x11);
        }
    }
};

// The tests need qApp and its event loop, for the calls passed to the main thread among other
// things, and the main generated here creates the application before any slot runs.
QTEST_MAIN(tst_ConvertOperation)
#include "tst_convertoperation.moc"
