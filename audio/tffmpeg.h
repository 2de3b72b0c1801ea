#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <QByteArrayList>
#include <QString>

// The FFmpeg libraries (libavformat, libavcodec, libavutil) the WMA and compressed-WAVE codecs
// use, loaded when first needed with the major versions the program was built against and bound
// by name. A system without them still runs: the codecs then take no file and offer no encoder.
// Every entry point the codecs call is here, so nothing links the libraries themselves.
struct TFFmpegApi
{
#define ZELVO_FFMPEG_FUNCTIONS(X)                                                                  \
    X(avformat, avformat_alloc_context)                                                            \
    X(avformat, avformat_open_input)                                                               \
    X(avformat, avformat_find_stream_info)                                                         \
    X(avformat, avformat_close_input)                                                              \
    X(avformat, avformat_free_context)                                                             \
    X(avformat, avformat_alloc_output_context2)                                                    \
    X(avformat, avformat_new_stream)                                                               \
    X(avformat, avformat_write_header)                                                             \
    X(avformat, avformat_get_riff_audio_tags)                                                      \
    X(avformat, av_find_input_format)                                                              \
    X(avformat, av_read_frame)                                                                     \
    X(avformat, av_seek_frame)                                                                     \
    X(avformat, av_interleaved_write_frame)                                                        \
    X(avformat, av_write_trailer)                                                                  \
    X(avformat, av_codec_get_tag)                                                                  \
    X(avformat, avio_alloc_context)                                                                \
    X(avformat, avio_context_free)                                                                 \
    X(avformat, avio_flush)                                                                        \
    X(avcodec, avcodec_find_decoder)                                                               \
    X(avcodec, avcodec_find_encoder)                                                               \
    X(avcodec, avcodec_find_encoder_by_name)                                                       \
    X(avcodec, avcodec_alloc_context3)                                                             \
    X(avcodec, avcodec_free_context)                                                               \
    X(avcodec, avcodec_parameters_to_context)                                                      \
    X(avcodec, avcodec_parameters_from_context)                                                    \
    X(avcodec, avcodec_open2)                                                                      \
    X(avcodec, avcodec_send_packet)                                                                \
    X(avcodec, avcodec_receive_frame)                                                              \
    X(avcodec, avcodec_send_frame)                                                                 \
    X(avcodec, avcodec_receive_packet)                                                             \
    X(avcodec, avcodec_flush_buffers)                                                              \
    X(avcodec, av_packet_alloc)                                                                    \
    X(avcodec, av_packet_free)                                                                     \
    X(avcodec, av_packet_unref)                                                                    \
    X(avcodec, av_packet_rescale_ts)                                                               \
    X(avutil, av_frame_alloc)                                                                      \
    X(avutil, av_frame_free)                                                                       \
    X(avutil, av_frame_unref)                                                                      \
    X(avutil, av_frame_get_buffer)                                                                 \
    X(avutil, av_malloc)                                                                           \
    X(avutil, av_free)                                                                             \
    X(avutil, av_channel_layout_default)                                                           \
    X(avutil, av_channel_layout_copy)                                                              \
    X(avutil, av_channel_layout_uninit)                                                            \
    X(avutil, av_log_set_level)                                                                    \
    X(avutil, av_strerror)

#define ZELVO_FFMPEG_FIELD(library, name) decltype(&::name) name = nullptr;
    ZELVO_FFMPEG_FUNCTIONS(ZELVO_FFMPEG_FIELD)
#undef ZELVO_FFMPEG_FIELD
};

// The bound libraries, loaded on the first call; null when one cannot be loaded or lacks an
// entry point (logged once). Safe on any thread.
const TFFmpegApi *FFmpegApi();

// The file names the libraries are loaded from: libavformat, libavcodec, libavutil with the
// major versions of the headers built against.
QByteArrayList FFmpegLibraryNames();
// Replaces those names and forgets what was bound, so the next FFmpegApi loads again. Tests use
// it to stand for a system without the libraries; never while a codec is open.
void SetFFmpegLibraryNames(const QByteArrayList &names);

// FFmpeg's text for an error code.
QString FFmpegErrorText(int error);
