#pragma once

#include "audio/tid3v2.h"

#include <QString>

#include <cstdint>

// Reads the technical data and the comments of an Ogg Vorbis file straight from its bytes,
// without the Vorbis library: the identification header after an optional ID3v2 tag, the comment
// header within the first 500 bytes of the Ogg data, and the total sample count from the granule
// position of the last page found near the end. Sizes and sample counts are 64-bit.
class TOggVorbis
{
public:
    // Clears every field and reads the file. True when the 30 bytes of the identification header
    // could be read, whether or not they hold one (Valid tells); false for a file that cannot be
    // opened or is too short.
    bool ReadFromFile(const QString &fileName);

    bool Valid() const { return FValid; }
    int64_t FileSize() const { return FFileSize; }
    // 1 mono, 2 stereo, 0 otherwise.
    uint8_t ChannelModeID() const { return FChannelModeID; }
    // 8,000 to 48,000 Hz; 0 for any other rate.
    uint16_t SampleRate() const { return FSampleRate; }
    // Kilobits per second.
    uint16_t BitRateNominal() const { return FBitRateNominal; }
    // Samples per channel, from the granule position of a page near the end; 0 when none.
    int64_t SampleNumber() const { return FSampleNumber; }
    QString Title() const { return FTitle; }
    QString Artist() const { return FArtist; }
    QString Album() const { return FAlbum; }
    uint8_t Track() const { return FTrack; }
    QString Date() const { return FDate; }
    QString Genre() const { return FGenre; }
    QString Comment() const { return FComment; }
    QString Vendor() const { return FVendor; }
    const TID3v2 &ID3v2() const { return FID3v2; }

    // Seconds: from the sample count, else estimated from the nominal bit rate; 0 when neither.
    double Duration() const;
    // The average in kilobits per second over the duration; 0 without one.
    uint16_t BitRate() const;

    // Decodes UTF-8 up to the first malformed or incomplete sequence.
    static QString DecodeUtf8(const QByteArray &bytes);

private:
    void clear();
    void readComments(int fd, int64_t start);
    void readSampleNumber(int fd);
    void takeComment(const QByteArray &text);

    bool FValid = false;
    int64_t FFileSize = 0;
    uint8_t FChannelModeID = 0;
    uint16_t FSampleRate = 0;
    uint16_t FBitRateNominal = 0;
    int64_t FSampleNumber = 0;
    QString FTitle;
    QString FArtist;
    QString FAlbum;
    uint8_t FTrack = 0;
    QString FDate;
    QString FGenre;
    QString FComment;
    QString FVendor;
    TID3v2 FID3v2;
};
