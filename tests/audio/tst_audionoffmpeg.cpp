// A system without FFmpeg: with the libraries' names replaced, no codec takes a WMA, an MP3 or a
// compressed WAVE file, neither encoder is offered, one log line says why, and nothing crashes.
#include "audio/audiomodule.h"
#include "audio/taudioacm.h"
#include "audio/taudiocollection.h"
#include "audio/taudiowma.h"
#include "audio/tffmpeg.h"
#include "tests/audio/audiotesttools.h"
#include "tests/common/temptree.h"

#include <QFile>

using namespace AudioTest;

namespace {

QStringList gLog;

void collect(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (QByteArrayView(context.category) == "zelvo.audio")
        gLog.append(message);
}

} // namespace

class TestAudioNoFFmpeg : public QObject
{
    Q_OBJECT

private slots:
    void nothingTakesTheFiles()
    {
        RegisterAudioCodecs();
        TempTree tree;
        const QString wma = tree.path("a.wma");
        const QString mp3 = tree.path("a.mp3");
        const QString adpcm = tree.path("a.wav");
        const QString pcm = tree.path("p.wav");
        QVERIFY(Run("sox",
                    {"-n", "-r", "8000", "-c", "1", "-b", "16", pcm, "synth", "1", "sine", "440"}));
        QVERIFY(Run("sox", {pcm, "-e", "ima-adpcm", adpcm}));
        QVERIFY(Run("ffmpeg", {"-v", "error", "-i", pcm, "-c:a", "wmav2", wma}));
        QVERIFY(Run("lame", {"--quiet", pcm, mp3}));
        // Present: every file has its codec.
        QVERIFY(FFmpegApi());
        QVERIFY(GlobalAudioCollection().CreateAudio(adpcm, acDecode));

        const QByteArrayList names = FFmpegLibraryNames();
        SetFFmpegLibraryNames(
            {"libavformat.so.0-missing", "libavcodec.so.0-missing", "libavutil.so.0-missing"});
        qInstallMessageHandler(collect);
        QVERIFY(!FFmpegApi());
        for (const QString &path : {wma, mp3, adpcm})
            QVERIFY2(!GlobalAudioCollection().CreateAudio(path, acDecode), qPrintable(path));
        // The plain PCM file still has the WAV codec.
        QVERIFY(GlobalAudioCollection().CreateAudio(pcm, acDecode));
        QVERIFY(!AudioWMAClass().Available());
        QVERIFY(!AudioACMClass().Available());
        QVERIFY(AudioWMAClass().ClassDescription() == QStringLiteral("Windows Media Audio"));
        // Made directly, the codecs fail to open instead of crashing.
        std::unique_ptr<TAudio> direct = AudioWMAClass().Create();
        direct->SetStreamName(mp3);
        QVERIFY(!direct->OpenReadStream());
        QVERIFY(!direct->ReadFileInfo());
        std::unique_ptr<TAudio> writer = AudioWMAClass().Create();
        writer->SetStreamName(tree.path("out.wma"));
        QVERIFY(!writer->OpenWriteStream());
        std::unique_ptr<TAudio> acm = AudioACMClass().Create();
        acm->SetStreamName(adpcm);
        QVERIFY(!acm->OpenReadStream());
        qInstallMessageHandler(nullptr);
        QCOMPARE(gLog.filter(QStringLiteral("FFmpeg is not available,")).size(), 1);

        SetFFmpegLibraryNames(names);
        QVERIFY(FFmpegApi());
        QVERIFY(GlobalAudioCollection().CreateAudio(mp3, acDecode));
    }
};

QTEST_GUILESS_MAIN(TestAudioNoFFmpeg)
#include "tst_audionoffmpeg.moc"
