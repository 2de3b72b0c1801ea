// The Ogg Vorbis and MP3 codecs on ten minutes of 44.1 kHz stereo, each through Convert against
// the command-line tool a user would run for the same file: oggenc at the same managed rates,
// oggdec to a WAVE file, lame at the same constant rate without a VBR header or ReplayGain. Both
// sides read warm input and write fresh, unsynced files; rounds alternate which side goes first.
#include "alternate.h"
#include "audio/taudioconversion.h"
#include "audio/taudiomp3.h"
#include "audio/taudioogg.h"
#include "audio/taudiowav.h"
#include "bench/audiobench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace audiobench;

// in decoded by its first codec (WAV or Ogg), encoded by output into out.
bool convert(const QString &in,
             std::unique_ptr<TAudio> input,
             std::unique_ptr<TAudio> output,
             const QString &out)
{
    // The caller hands over both codecs, so they are destroyed by the end of the call, inside the
    // span the callers time; whatever their destructors still do counts in the figure.
    input->SetStreamName(in);
    output->SetStreamName(out);
    // The input's format is not copied to the output here, so a caller must have set the output's
    // quality or format before passing it in. If the input fails to open, the output is never
    // opened.
    if (!input->OpenReadStream() || !output->OpenWriteStream())
        return false;
    // The conversion gets plain pointers while the parameters keep ownership. Being a local, it is
    // destroyed before the codecs it points to.
    TAudioConversion conversion;
    conversion.SetInputAudio(input.get());
    conversion.SetOutputAudio(output.get());
    return conversion.Convert();
}

void report(const char *name, const TFigure &figure)
{
    std::printf("BENCH %s ratio=%.3f\n", name, figure.median);
    std::printf("  (best round %.3f)\n", figure.best);
    // Stdout is fully buffered when it goes to a file or pipe; the flush makes a finished result
    // visible while the next long comparison runs.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The directory and what is in it go away when main returns. It has to outlive all three
    // comparisons, because the second reads a file the first one wrote.
    QTemporaryDir dir;
    const QString wav = dir.filePath("input.wav");
    // With -n sox reads no file and synthesises the sound: 600 s at 44,100 frames of 4 bytes gives
    // 105,840,000 bytes of samples.
    if (!runTool("sox",
                 {"-n",
                  "-r",
                  "44100",
                  "-c",
                  "2",
                  "-b",
                  "16",
                  wav,
                  "synth",
                  "600",
                  "pinknoise",
                  "vol",
                  "0.3"})) {
        return 1;
    }
    warm(wav);
    const int rounds = 3;

    report("ogg-encode-10min",
           alternate(
               rounds,
               [&] {
                   return timed([&] {
                       std::unique_ptr<TAudio> output = AudioOGGClass().Create();
                       // Set before convert, which opens the output straight away. This quality is
                       // paired with oggenc's rates below, so a change to one needs a change to
                       // the other.
                       output->AudioFormat().SetQuality(aqCD);
                       return convert(wav,
                                      AudioWAVClass().Create(),
                                      std::move(output),
                                      dir.filePath("ours.ogg"));
                   });
               },
               [&] {
                   return timed([&] {
                       // With --managed, -b 128 is the nominal rate and -M 160 the ceiling, both
                       // in kbit/s.
                       return runTool("oggenc",
                                      {"-Q",
                                       "--managed",
                                       "-b",
                                       "128",
                                       "-M",
                                       "160",
                                       "-o",
                                       dir.filePath("theirs.ogg"),
                                       wav});
                   });
               }));

    // Both decoders read the file oggenc left behind, so the encoding comparison must run first
    // and its output must not be removed.
    const QString ogg = dir.filePath("theirs.ogg");
    warm(ogg);
    report("ogg-decode-10min",
           alternate(
               rounds,
               [&] {
                   return timed([&] {
                       std::unique_ptr<TAudio> output = AudioWAVClass().Create();
                       // A default format is 44,100 Hz, 16-bit stereo, the same as the source, so
                       // decoding should need no change of rate or channels.
                       output->AudioFormat().Assign(TAudioFormat());
                       return convert(ogg,
                                      AudioOGGClass().Create(),
                                      std::move(output),
                                      dir.filePath("ours.wav"));
                   });
               },
               [&] {
                   return timed([&] {
                       return runTool("oggdec", {"-Q", "-o", dir.filePath("theirs.wav"), ogg});
                   });
               }));

    report("mp3-encode-10min",
           alternate(
               rounds,
               [&] {
                   return timed([&] {
                       std::unique_ptr<TAudio> output = AudioMP3Class().Create();
                       // Paired with the 112 kbit/s given to lame below; the two must change
                       // together.
                       output->AudioFormat().SetQuality(aqHifi);
                       return convert(wav,
                                      AudioWAVClass().Create(),
                                      std::move(output),
                                      dir.filePath("ours.mp3"));
                   });
               },
               [&] {
                   return timed([&] {
                       // Here -t leaves out the header frame and --noreplaygain skips the loudness
                       // analysis.
                       return runTool("lame",
                                      {"--quiet",
                                       "-b",
                                       "112",
                                       "-t",
                                       "--noreplaygain",
                                       wav,
                                       dir.filePath("theirs.mp3")});
                   });
               }));
    return 0;
}
