// The FFmpeg codecs against the tools a user would run instead, on ten minutes of CD audio:
// encoding WMA at 96 kbit/s (against ffmpeg's wmav2), decoding an MP3 to WAV through the
// conversion (against ffmpeg) and an IMA ADPCM WAVE to PCM (against sox). Inputs are warm on
// both sides; outputs go to the same fresh name, unsynced, removed after each run.
#include "alternate.h"
#include "audio/taudioacm.h"
#include "audio/taudioconversion.h"
#include "audio/taudiowav.h"
#include "audio/taudiowma.h"
#include "bench/audiobench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace audiobench;

// Decodes in with the input codec and encodes out with the output codec, as the conversion
// operation does.
bool convert(const TAudioClass &from,
             const QString &in,
             const TAudioClass &to,
             const QString &out,
             const std::function<void(TAudioFormat &)> &setUp = {})
{
    std::unique_ptr<TAudio> input = from.Create();
    input->SetStreamName(in);
    std::unique_ptr<TAudio> output = to.Create();
    output->SetStreamName(out);
    if (!input->OpenReadStream())
        return false;
    output->AudioFormat().Assign(input->AudioFormat());
    if (setUp)
        setUp(output->AudioFormat());
    if (!output->OpenWriteStream())
        return false;
    TAudioConversion conversion;
    conversion.SetInputAudio(input.get());
    conversion.SetOutputAudio(output.get());
    return conversion.Convert();
}

void report(const char *name, const TFigure &figure)
{
    std::printf("BENCH %s ratio=%.3f (best %.3f)\n", name, figure.median, figure.best);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    const QString wav = folder.filePath(QStringLiteral("in.wav"));
    const QString out = folder.filePath(QStringLiteral("out"));
    if (!runTool(QStringLiteral("sox"),
                 {"-n",
                  "-r",
                  "44100",
                  "-b",
                  "16",
                  "-c",
                  "2",
                  wav,
                  "synth",
                  "600",
                  "sine",
                  "200-4000",
                  "sine",
                  "300",
                  "gain",
                  "-6"}))
        return 1;
    warm(wav);
    const auto removeOut = [&](const QString &extension) {
        QFile::remove(out + extension);
    };

    const TFigure wma = alternate(
        3,
        [&] {
            const double ns = timed([&] {
                return convert(
                    AudioWAVClass(), wav, AudioWMAClass(), out + ".wma", [](TAudioFormat &format) {
                        auto &wmaFormat = static_cast<TAudioWMAFormat &>(format);
                        wmaFormat.SetVersion(WmaV80);
                        wmaFormat.SetQuality(aqCD);
                    });
            });
            removeOut(".wma");
            return ns;
        },
        [&] {
            const double ns = timed([&] {
                return runTool(
                    "ffmpeg",
                    {"-v", "error", "-y", "-i", wav, "-c:a", "wmav2", "-b:a", "96k", out + ".wma"});
            });
            removeOut(".wma");
            return ns;
        });
    report("wma-encode-10min", wma);

    const QString mp3 = folder.filePath(QStringLiteral("in.mp3"));
    if (!runTool("lame", {"--quiet", "-b", "128", wav, mp3}))
        return 1;
    warm(mp3);
    const TFigure mp3Decode = alternate(
        3,
        [&] {
            const double ns = timed(
                [&] { return convert(AudioWMAClass(), mp3, AudioWAVClass(), out + ".wav"); });
            removeOut(".wav");
            return ns;
        },
        [&] {
            const double ns = timed([&] {
                return runTool("ffmpeg", {"-v", "error", "-y", "-i", mp3, out + ".wav"});
            });
            removeOut(".wav");
            return ns;
        });
    report("mp3-decode-10min", mp3Decode);

    const QString adpcm = folder.filePath(QStringLiteral("adpcm.wav"));
    if (!runTool("sox", {wav, "-e", "ima-adpcm", adpcm}))
        return 1;
    warm(adpcm);
    const TFigure adpcmDecode = alternate(
        3,
        [&] {
            const double ns = timed(
                [&] { return convert(AudioACMClass(), adpcm, AudioWAVClass(), out + ".wav"); });
            removeOut(".wav");
            return ns;
        },
        [&] {
            const double ns = timed([&] {
                return runTool("sox", {adpcm, "-e", "signed", "-b", "16", out + ".wav"});
            });
            removeOut(".wav");
            return ns;
        });
    report("adpcm-decode-10min", adpcmDecode);
    return 0;
}
