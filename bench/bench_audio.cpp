// Audio conversion. A 1 GiB WAV through the conversion into a WAV of the same format, against
// sox copying it; ten minutes of 48 kHz stereo resampled to 44.1 kHz through the conversion,
// against libswresample called here with what ours asks of it (the same file read in blocks of
// the conversion's size, the default filter, 16-bit stereo in and out, a WAV written): the same
// library doing the same work, without a command line's start and filter graph; each side's CPU
// time printed beside the ratio; one hour of CD audio through the exact converter to 11,025 Hz, in
// memory, in one-second chunks. Input files are warm on both sides; outputs go to fresh names,
// unsynced.
#include "alternate.h"
#include "audio/taudioconversion.h"
#include "audio/taudiowav.h"
#include "audio/twaveresample.h"
#include "bench/audiobench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <cstdio>

namespace {

using namespace audiobench;

// Reads the whole file once so that both sides find it in the page cache.

bool convertWav(const QString &in, const QString &out, uint32_t rate)
{
    std::unique_ptr<TAudio> input = AudioWAVClass().Create();
    input->SetStreamName(in);
    std::unique_ptr<TAudio> output = AudioWAVClass().Create();
    output->SetStreamName(out);
    if (!input->OpenReadStream())
        return false;
    output->AudioFormat().Assign(input->AudioFormat());
    output->AudioFormat().SetSampleRate(rate);
    if (!output->OpenWriteStream())
        return false;
    TAudioConversion conversion;
    conversion.SetInputAudio(input.get());
    conversion.SetOutputAudio(output.get());
    return conversion.Convert();
}

bool makeWav(const QString &path, int64_t bytes)
{
    std::unique_ptr<TAudio> audio = AudioWAVClass().Create();
    audio->SetStreamName(path);
    if (!audio->OpenWriteStream())
        return false;
    QByteArray block(1 << 20, '\0');
    QRandomGenerator generator(1);
    for (int64_t done = 0; done < bytes; done += block.size()) {
        for (char &byte : block)
            byte = char(generator.bounded(256));
        if (!audio->WriteToStream(block.constData(),
                                  uint32_t(std::min<int64_t>(block.size(), bytes - done))))
            return false;
    }
    return audio->CloseWriteStream();
}

void identity(const QString &folder)
{
    const QString in = folder + QStringLiteral("/in.wav");
    const QString out = folder + QStringLiteral("/out.wav");
    if (!makeWav(in, int64_t(1) << 30)) {
        std::fprintf(stderr, "cannot make the input\n");
        std::exit(1);
    }
    warm(in);
    const TFigure figure = alternate(
        3,
        [&] {
            const double ns = timed([&] { return convertWav(in, out, 44100); });
            QFile::remove(out);
            return ns;
        },
        [&] {
            const double ns = timed([&] { return runTool(QStringLiteral("sox"), {in, out}); });
            QFile::remove(out);
            return ns;
        });
    QFile::remove(in);
    std::printf("BENCH wav-identity-1g ratio=%.3f (best %.3f)\n", figure.median, figure.best);
}

// The reference: libswresample over the WAV's samples, block by block, into a new WAV.
bool resampleDirect(const QString &in, const QString &out, int rate)
{
    QFile input(in);
    TWavData wav;
    if (!input.open(QIODevice::ReadOnly) || !readWavHeader(input, wav) || wav.bits != 16)
        return false;
    AVChannelLayout layout = {};
    av_channel_layout_default(&layout, wav.channels);
    SwrContext *context = nullptr;
    int error = swr_alloc_set_opts2(&context,
                                    &layout,
                                    AV_SAMPLE_FMT_S16,
                                    rate,
                                    &layout,
                                    AV_SAMPLE_FMT_S16,
                                    wav.rate,
                                    0,
                                    nullptr);
    av_channel_layout_uninit(&layout);
    if (error >= 0)
        error = swr_init(context);
    const auto freeContext = qScopeGuard([&] { swr_free(&context); });
    if (error < 0)
        return false;
    TWavWriter writer(out, wav.channels, rate);
    const int frame = wav.channels * 2;
    const qint64 block = (TAudioConversion::TransferBufferSize - 1) / frame * frame;
    QByteArray samples(block, Qt::Uninitialized);
    std::vector<uint8_t> converted;
    qint64 left = wav.bytes;
    for (;;) {
        const qint64 got = left > 0 ? input.read(samples.data(), std::min(block, left)) : 0;
        if (got < 0)
            return false;
        left -= got;
        const int frames = int(got / frame);
        const int capacity = std::max(swr_get_out_samples(context, frames), 1024);
        converted.resize(size_t(capacity) * size_t(frame));
        uint8_t *outPlanes[1] = {converted.data()};
        const uint8_t *inPlanes[1] = {reinterpret_cast<const uint8_t *>(samples.constData())};
        const int made
            = swr_convert(context, outPlanes, capacity, frames > 0 ? inPlanes : nullptr, frames);
        if (made < 0 || !writer.write(converted.data(), qint64(made) * frame))
            return false;
        // At the end the filter gives back what it holds until it has nothing left.
        if (frames == 0 && made == 0)
            break;
    }
    return writer.finish();
}

void resample48(const QString &folder)
{
    const QString in = folder + QStringLiteral("/48k.wav");
    const QString out = folder + QStringLiteral("/44k.wav");
    if (!runTool(QStringLiteral("sox"),
                 {QStringLiteral("-n"),
                  QStringLiteral("-r"),
                  QStringLiteral("48000"),
                  QStringLiteral("-b"),
                  QStringLiteral("16"),
                  QStringLiteral("-c"),
                  QStringLiteral("2"),
                  in,
                  QStringLiteral("synth"),
                  QStringLiteral("600"),
                  QStringLiteral("sine"),
                  QStringLiteral("200-4000"),
                  QStringLiteral("sine"),
                  QStringLiteral("300")}))
        std::exit(1);
    warm(in);
    std::vector<double> oursCpu;
    std::vector<double> referenceCpu;
    qint64 oursBytes = 0;
    qint64 referenceBytes = 0;
    const auto side
        = [&](const std::function<bool()> &convert, std::vector<double> &cpu, qint64 &bytes) {
              const double cpuStart = processCpuNs();
              const double ns = timed(convert);
              cpu.push_back((processCpuNs() - cpuStart) / 1e6);
              bytes = QFileInfo(out).size();
              QFile::remove(out);
              return ns;
          };
    const TFigure figure = alternate(
        5,
        [&] { return side([&] { return convertWav(in, out, 44100); }, oursCpu, oursBytes); },
        [&] {
            return side(
                [&] { return resampleDirect(in, out, 44100); }, referenceCpu, referenceBytes);
        });
    QFile::remove(in);
    std::printf("  CPU time (median): ours %.0f ms, libswresample called directly %.0f ms; "
                "written %lld and %lld bytes\n",
                figureOf(oursCpu).median,
                figureOf(referenceCpu).median,
                oursBytes,
                referenceBytes);
    std::printf("BENCH resample-48to44-10min ratio=%.3f (best %.3f)\n", figure.median, figure.best);
}

void exact44to11()
{
    TAudioFormat source; // 44,100 Hz, 16 bits, stereo
    TAudioFormat destination;
    destination.SetSampleRate(11025);
    QByteArray second(int(source.BytesPerSecond()), '\0');
    QRandomGenerator generator(2);
    for (char &byte : second)
        byte = char(generator.bounded(256));
    std::vector<double> runs;
    for (int round = 0; round < 3; ++round) {
        TWaveResample converter(source);
        converter.ConvertTo(destination);
        QByteArray out;
        out.reserve(second.size() / 4 + 16);
        int64_t made = 0;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 3600; ++i) {
            // A different cut each second, so that no chunk starts on a frame by luck.
            const int cut = 1 + (i * 7919) % (second.size() - 1);
            out.resize(0);
            converter.Process(second.constData(), size_t(cut), out);
            converter.Process(second.constData() + cut, size_t(second.size() - cut), out);
            made += out.size();
        }
        runs.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (made != int64_t(3600) * source.BytesPerSecond() / 4) {
            std::fprintf(stderr, "wrong size %lld\n", static_cast<long long>(made));
            std::exit(1);
        }
    }
    std::sort(runs.begin(), runs.end());
    std::printf("BENCH resample-44to11-1h value=%.0f ms\n", runs[runs.size() / 2]);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    exact44to11();
    resample48(folder.path());
    identity(folder.path());
    return 0;
}
