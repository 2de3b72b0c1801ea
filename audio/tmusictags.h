#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

class TAudioFormat;
class TAudioTag;

// What the header of an MP3 or WMA file says, read through TagLib by the names of the Windows
// Media attributes: Title; WM/AlbumArtist, else Author, else WM/OriginalArtist; WM/Genre;
// WM/AlbumTitle, else WM/OriginalAlbumTitle; WM/Track, else WM/TrackNumber. An MP3 answers
// them from its ID3v2 frames (TIT2, TPE2, TPE1, TOPE, TCON, TALB, TOAL, TRCK), or from its ID3v1
// tag when it has no ID3v2 tag.
struct TMusicInfo
{
    QString title;
    QString artist;
    QString genre;
    QString album;
    QString track; // two digits at least; empty when the file has no track attribute
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    uint32_t bitRate = 0; // bits per second
    bool vbr = false;     // an MP3 whose first frame carries a Xing or VBRI header
    int64_t duration100ns = 0;
    bool exactDuration = false; // from an MP3's encoder delay and padding: the samples decoded
};

// Reads the file at path (its bytes); false when it is no MP3, WMA, FLAC or MP4 (".m4a") file
// TagLib can read. FLAC and MP4 give TagLib's common title, artist, genre, album and track.
bool ReadMusicInfo(const QByteArray &path, TMusicInfo &info);

// The Windows Media track text as a number: leading blanks skipped, "$" or "0x" hexadecimal,
// 0 when it is no number; written with two digits at least.
QString MusicTrackText(const QString &text);

// Whether the MPEG audio frame at the start of frame (header included) announces a variable rate.
bool MpegFrameIsVariableRate(const QByteArray &frame);
// The length of the audio in 100-nanosecond units that the Xing or Info header of an MP3's first
// frame gives with the encoder's delay and padding taken off; 0 when the frame has no such header.
int64_t MpegExactDuration100ns(const QByteArray &frame);
// The bit rate in thousands of bits per second that a layer III frame header names; 0 for another
// layer or a free or bad rate.
int MpegFrameBitrate(const QByteArray &frame);
