#pragma once

#include "audio/taudio.h"
#include "audio/tffmpegstream.h"

#include <QUuid>

#include <cstdint>
#include <memory>

class TFFmpegFile;
struct AVFormatContext;

enum TWMAVersion { WmaV40, WmaV70, WmaV80 };

// The Windows Media system profiles an encoding is made with.
enum TWMAProfile {
    wp_V40_6VoiceAudio,
    wp_V40_16AMRadio,
    wp_V40_288FMRadioMono,
    wp_V40_288FMRadioStereo,
    wp_V40_56DialUpStereo,
    wp_V40_64Audio,
    wp_V40_96Audio,
    wp_V40_128Audio,
    wp_V70_6VoiceAudio,
    wp_V70_288FMRadioMono,
    wp_V70_288FMRadioStereo,
    wp_V70_56DialUpStereo,
    wp_V70_64AudioISDN,
    wp_V70_64Audio,
    wp_V70_96Audio,
    wp_V70_128Audio,
    wp_V80_288MonoAudio,
    wp_V80_288StereoAudio,
    wp_V80_32StereoAudio,
    wp_V80_48StereoAudio,
    wp_V80_64StereoAudio,
    wp_V80_96StereoAudio,
    wp_V80_128StereoAudio
};
constexpr int kWMAProfileCount = wp_V80_128StereoAudio + 1;

// What a profile means to the encoder: FFmpeg's codec, channels, bits per second and rate.
struct TWMAProfileParameters
{
    const char *codec;
    int channels;
    int bitRate;
    int sampleRate;
};

// The profile's identifier as the Windows Media runtime publishes it, and its encoding.
QUuid WMAProfileGuid(TWMAProfile profile);
TWMAProfileParameters WMAProfileParameters(TWMAProfile profile);
// The profile a quality selects for a version (aqCustom selects none: -1).
int WMAProfileForQuality(TAudioQuality quality, TWMAVersion version);

class TAudioWMAFormat : public TAudioFormat
{
public:
    TWMAVersion Version() const { return fWMAVersion; }
    void SetVersion(TWMAVersion value) { fWMAVersion = value; }
    TWMAProfile Profile() const { return fProfile; }
    void SetProfile(TWMAProfile value);
    QUuid ProfileID() const { return fProfileID; }

    // The base preset, then the profile of the quality for the version (aqCustom keeps it).
    void SetQuality(TAudioQuality value) override;
    std::unique_ptr<TAudioFormat> Create() const override;

private:
    TWMAVersion fWMAVersion = WmaV80;
    QUuid fProfileID = WMAProfileGuid(wp_V80_128StereoAudio);
    TWMAProfile fProfile = wp_V80_128StereoAudio;
};

// Windows Media Audio and MP3 files through FFmpeg, and the FLAC, MP4 (".m4a") and raw AAC files
// its decoders read: decodes them all, encodes Windows Media Audio in an ASF file with the
// format's profile. The header's tags are read and written with TagLib.
class TAudioWMA : public TAudio
{
public:
    explicit TAudioWMA(const TAudioClass &audioClass);
    ~TAudioWMA() override;

protected:
    bool DoOpenReadStream(uint32_t &bufferSize) override;
    bool DoReadFromStream(void *buffer, uint32_t &size) override;
    bool DoSetReadStreamPosition(uint32_t milliseconds) override;
    bool DoCloseReadStream() override;
    bool DoOpenWriteStream(uint32_t &bufferSize) override;
    bool DoWriteToStream(const void *buffer, uint32_t size) override;
    bool DoCloseWriteStream() override;
    bool DoReadFileInfo() override;
    uint32_t GetDuration() const override { return uint32_t(fDuration / 10000); }

private:
    void writeTags();
    void freeWriter();

    std::unique_ptr<TFFmpegDecoder> SyncReader;
    std::unique_ptr<TFFmpegEncoder> Writer;
    std::unique_ptr<TFFmpegFile> fOutput;
    AVFormatContext *fMuxer = nullptr;
    int64_t TimeBytes = 0;
    int64_t Time = 0;
    int64_t fDuration = 0; // 100-nanosecond units
};

// The class object of TAudioWMA: "Windows Media Audio", decode and encode, ".wma", ".mp3",
// ".flac", ".m4a" and ".aac" while FFmpeg can be loaded (it writes ".wma" only).
const TAudioClass &AudioWMAClass();
