#pragma once

// The Ogg Vorbis and LAME libraries, bound at run time: each is opened with dlopen on its first
// need (a CanHandle, an Available, an open), never at start-up, and every entry point is resolved
// by name. A library or an entry point that is missing makes its set unavailable for the rest of
// the process, with one log line naming it; the codecs then take no file. The handles are never
// closed. Safe on any thread.

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <lame/lame.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <QByteArray>

namespace AudioLibraries {

// The entry points of libogg, libvorbis, libvorbisenc and libvorbisfile the Ogg codec calls.
struct TVorbisApi
{
    decltype(&::ogg_stream_init) ogg_stream_init = nullptr;
    decltype(&::ogg_stream_packetin) ogg_stream_packetin = nullptr;
    decltype(&::ogg_stream_pageout) ogg_stream_pageout = nullptr;
    decltype(&::ogg_stream_flush) ogg_stream_flush = nullptr;
    decltype(&::ogg_stream_clear) ogg_stream_clear = nullptr;
    decltype(&::ogg_page_eos) ogg_page_eos = nullptr;

    decltype(&::vorbis_info_init) vorbis_info_init = nullptr;
    decltype(&::vorbis_info_clear) vorbis_info_clear = nullptr;
    decltype(&::vorbis_comment_init) vorbis_comment_init = nullptr;
    decltype(&::vorbis_comment_add_tag) vorbis_comment_add_tag = nullptr;
    decltype(&::vorbis_comment_clear) vorbis_comment_clear = nullptr;
    decltype(&::vorbis_analysis_init) vorbis_analysis_init = nullptr;
    decltype(&::vorbis_block_init) vorbis_block_init = nullptr;
    decltype(&::vorbis_block_clear) vorbis_block_clear = nullptr;
    decltype(&::vorbis_dsp_clear) vorbis_dsp_clear = nullptr;
    decltype(&::vorbis_analysis_headerout) vorbis_analysis_headerout = nullptr;
    decltype(&::vorbis_analysis_buffer) vorbis_analysis_buffer = nullptr;
    decltype(&::vorbis_analysis_wrote) vorbis_analysis_wrote = nullptr;
    decltype(&::vorbis_analysis_blockout) vorbis_analysis_blockout = nullptr;
    decltype(&::vorbis_analysis) vorbis_analysis = nullptr;
    decltype(&::vorbis_bitrate_addblock) vorbis_bitrate_addblock = nullptr;
    decltype(&::vorbis_bitrate_flushpacket) vorbis_bitrate_flushpacket = nullptr;

    decltype(&::vorbis_encode_init) vorbis_encode_init = nullptr;

    decltype(&::ov_open_callbacks) ov_open_callbacks = nullptr;
    decltype(&::ov_clear) ov_clear = nullptr;
    decltype(&::ov_read) ov_read = nullptr;
    decltype(&::ov_pcm_seek) ov_pcm_seek = nullptr;
    decltype(&::ov_time_total) ov_time_total = nullptr;
    decltype(&::ov_bitrate) ov_bitrate = nullptr;
    decltype(&::ov_bitrate_instant) ov_bitrate_instant = nullptr;
    decltype(&::ov_info) ov_info = nullptr;
    decltype(&::ov_comment) ov_comment = nullptr;
};

// The entry points of libmp3lame the MP3 encoder calls, and the getters that tell its settings.
struct TLameApi
{
    decltype(&::lame_init) lame_init = nullptr;
    decltype(&::lame_close) lame_close = nullptr;
    decltype(&::lame_set_in_samplerate) lame_set_in_samplerate = nullptr;
    decltype(&::lame_set_num_channels) lame_set_num_channels = nullptr;
    decltype(&::lame_set_mode) lame_set_mode = nullptr;
    decltype(&::lame_set_brate) lame_set_brate = nullptr;
    decltype(&::lame_set_VBR) lame_set_VBR = nullptr;
    decltype(&::lame_set_VBR_q) lame_set_VBR_q = nullptr;
    decltype(&::lame_set_VBR_min_bitrate_kbps) lame_set_VBR_min_bitrate_kbps = nullptr;
    decltype(&::lame_set_VBR_max_bitrate_kbps) lame_set_VBR_max_bitrate_kbps = nullptr;
    decltype(&::lame_set_bWriteVbrTag) lame_set_bWriteVbrTag = nullptr;
    decltype(&::lame_init_params) lame_init_params = nullptr;
    decltype(&::lame_encode_buffer_interleaved) lame_encode_buffer_interleaved = nullptr;
    decltype(&::lame_encode_buffer) lame_encode_buffer = nullptr;
    decltype(&::lame_encode_flush) lame_encode_flush = nullptr;

    decltype(&::lame_get_in_samplerate) lame_get_in_samplerate = nullptr;
    decltype(&::lame_get_mode) lame_get_mode = nullptr;
    decltype(&::lame_get_brate) lame_get_brate = nullptr;
    decltype(&::lame_get_VBR) lame_get_VBR = nullptr;
    decltype(&::lame_get_VBR_min_bitrate_kbps) lame_get_VBR_min_bitrate_kbps = nullptr;
    decltype(&::lame_get_VBR_max_bitrate_kbps) lame_get_VBR_max_bitrate_kbps = nullptr;
};

// The loaded sets; null when a library or an entry point is missing.
const TVorbisApi *Vorbis();
const TLameApi *Lame();

// Test seam: the library loaded in place of soname ("libvorbisfile.so.3"), which must be set
// before the first load of its set.
void SetLibraryName(const QByteArray &soname, const QByteArray &replacement);

} // namespace AudioLibraries
