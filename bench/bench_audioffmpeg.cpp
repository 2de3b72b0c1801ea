// The FFmpeg codecs against the tools a user would run instead, on ten minutes of CD audio:
// encoding WMA at 96 kbit/s (against ffmpeg's wmav2), decoding an MP3 to WAV through the
// conversion and an IMA ADPCM WAVE to PCM (against sox). The MP3's reference calls the libraries
// ours calls, as ours does (libavformat reads the packets, libavcodec decodes them, libswresample
// makes 16-bit stereo of each frame, a WAV is written): the same work without a command line's
// start and filter graph; each side's CPU time is printed beside the ratio. Inputs are warm on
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

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <QFileInfo>
#include <QScopeGuard>

#include <cstdio>
#include <vector>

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
    // Copied once the input is open, so the output starts from the format of the file actually
    // read and setUp has to change only what differs.
    output->AudioFormat().Assign(input->AudioFormat());
    // An empty std::function tests false, and calling it would throw, so callers with nothing to
    // adjust can leave the argument out. The adjustment comes after Assign, which could otherwise
    // overwrite it, and before the output is opened.
    if (setUp)
        setUp(output->AudioFormat());
    if (!output->OpenWriteStream())
        return false;
    TAudioConversion conversion;
    conversion.SetInputAudio(input.get());
    conversion.SetOutputAudio(output.get());
    return conversion.Convert();
}

// The reference: the MP3 decoded by the libraries themselves into a 16-bit WAV.
bool decodeDirect(const QString &in, const QString &out)
{
    // These pointers start as null so that the guard below can run after a failure at any step;
    // FFmpeg's free functions accept the address of a null pointer.
    AVFormatContext *format = nullptr;
    AVCodecContext *decoder = nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    SwrContext *swr = nullptr;
    const auto release = qScopeGuard([&] {
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    });
    const AVCodec *codec = nullptr;
    // The encoded file name is a temporary that lives until the whole condition has been
    // evaluated, long enough for the open call.
    if (avformat_open_input(&format, QFile::encodeName(in).constData(), nullptr, nullptr) < 0
        || avformat_find_stream_info(format, nullptr) < 0)
        return false;
    // No particular stream is asked for, and the matching decoder comes back in codec. The index
    // is kept because a file may hold other streams, such as a cover picture, whose packets must
    // not reach this decoder.
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    // The order matters: the context is allocated for the codec, filled with the stream's
    // parameters, and only then opened.
    if (stream < 0 || !(decoder = avcodec_alloc_context3(codec))
        || avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar) < 0
        || avcodec_open2(decoder, codec, nullptr) < 0)
        return false;
    const int channels = decoder->ch_layout.nb_channels;
    TWavWriter writer(out, channels, decoder->sample_rate);
    std::vector<uint8_t> converted;
    // Writes out the frames the decoder has ready. Running out of frames, because it wants more
    // input or has reached the end, is the normal way out and gives true; false means that the
    // resampler or the writer failed.
    const auto take = [&] {
        while (avcodec_receive_frame(decoder, frame) == 0) {
            // Built once, from the first frame, which tells the sample format, rate and layout the
            // decoder really delivers. Input and output rates are equal, so only the sample format
            // and, if it differs, the layout are converted.
            if (!swr) {
                AVChannelLayout layout = {};
                av_channel_layout_default(&layout, channels);
                const int made = swr_alloc_set_opts2(&swr,
                                                     &layout,
                                                     AV_SAMPLE_FMT_S16,
                                                     frame->sample_rate,
                                                     &frame->ch_layout,
                                                     AVSampleFormat(frame->format),
                                                     frame->sample_rate,
                                                     0,
                                                     nullptr);
                // The resampler holds its own copy of the layout, so this one is released whether
                // or not the allocation worked.
                av_channel_layout_uninit(&layout);
                if (made < 0 || swr_init(swr) < 0)
                    return false;
            }
            // Two bytes per sample and channel: a stereo frame of 1,152 samples needs 1,152 * 2 *
            // 2 = 4,608 bytes. The output is interleaved, so a single plane holds all channels.
            converted.resize(size_t(frame->nb_samples) * size_t(channels) * 2);
            uint8_t *outPlanes[1] = {converted.data()};
            // Planar audio has one pointer per channel, and extended_data lists them all. As the
            // rate stays the same, room for nb_samples is enough.
            const int made = swr_convert(swr,
                                         outPlanes,
                                         frame->nb_samples,
                                         const_cast<const uint8_t **>(frame->extended_data),
                                         frame->nb_samples);
            // The samples are already in converted, so the frame can be released before the result
            // is checked.
            av_frame_unref(frame);
            if (made < 0 || !writer.write(converted.data(), qint64(made) * channels * 2))
                return false;
        }
        return true;
    };
    while (av_read_frame(format, packet) >= 0) {
        // The decoder takes its own reference to the packet's data, so the packet is released
        // right after, including packets of other streams.
        if (packet->stream_index == stream)
            avcodec_send_packet(decoder, packet);
        av_packet_unref(packet);
        // Emptied after each packet, because a decoder with frames still waiting may refuse the
        // next one.
        if (!take())
            return false;
    }
    // A null packet tells the decoder that the input has ended; the last take then collects the
    // frames it was still holding.
    avcodec_send_packet(decoder, nullptr);
    return take() && writer.finish();
}

// Each side's wall time (the figure) with its CPU time kept beside it.
std::function<double()> withCpu(const std::function<double()> &side, std::vector<double> &cpu)
{
    // The side is captured by value because the returned function outlives the parameter. The
    // vector is captured by reference and must outlive that function.
    return [side, &cpu] {
        const double start = processCpuNs();
        const double ns = side();
        // Nanoseconds become milliseconds: 250,000,000 ns is stored as 250. The CPU span covers
        // all of side, including the size query and file removal that its wall time leaves out.
        cpu.push_back((processCpuNs() - start) / 1e6);
        return ns;
    };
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
    // A stem without an extension; each comparison appends its own, and removeOut must be given
    // the same one.
    const QString out = folder.filePath(QStringLiteral("out"));
    // The two synth parts go to one channel each: a sweep from 200 to 4,000 Hz and a steady 300 Hz
    // tone. The gain of -6 dB roughly halves the amplitude.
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
                        // The cast is unchecked and holds only because this lambda is passed
                        // together with AudioWMAClass as the output.
                        auto &wmaFormat = static_cast<TAudioWMAFormat &>(format);
                        wmaFormat.SetVersion(WmaV80);
                        wmaFormat.SetQuality(aqCD);
                    });
            });
            // Both sides write to the same name, so the file is removed after each run, outside
            // the timed span, and the other side starts without it.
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
    std::vector<double> oursCpu;
    std::vector<double> referenceCpu;
    qint64 oursBytes = 0;
    qint64 referenceBytes = 0;
    const TFigure mp3Decode = alternate(
        3,
        withCpu(
            [&] {
                // The MP3 is opened through the WMA class, which serves as the input codec here.
                const double ns = timed(
                    [&] { return convert(AudioWMAClass(), mp3, AudioWAVClass(), out + ".wav"); });
                // Read before the file is removed. Each round overwrites the value, so the sizes
                // printed are those of the last round; they show whether both sides wrote a
                // similar amount.
                oursBytes = QFileInfo(out + ".wav").size();
                removeOut(".wav");
                return ns;
            },
            oursCpu),
        withCpu(
            [&] {
                const double ns = timed([&] { return decodeDirect(mp3, out + ".wav"); });
                referenceBytes = QFileInfo(out + ".wav").size();
                removeOut(".wav");
                return ns;
            },
            referenceCpu));
    std::printf("  CPU time (median): ours %.0f ms, the libraries called directly %.0f ms; "
                "written %lld and %lld bytes\n",
                figureOf(oursCpu).median,
                figureOf(referenceCpu).median,
                oursBytes,
                referenceBytes);
    report("mp3-decode-10min", mp3Decode);

    const QString adpcm = folder.filePath(QStringLiteral("adpcm.wav"));
    // IMA ADPCM stores 4 bits per sample in place of 16, so this file is about a quarter the size
    // of the WAV.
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
                // The encoding and width are spelled out because sox would otherwise carry the
                // input's ADPCM encoding over to the output.
                return runTool("sox", {adpcm, "-e", "signed", "-b", "16", out + ".wav"});
            });
            removeOut(".wav");
            return ns;
        });
    report("adpcm-decode-10min", adpcmDecode);
    return 0;
}
