#include "specialops/musicreader.h"

#include "specialops/tzelvofiledata.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <taglib/asffile.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

namespace {

QString fromTag(const TagLib::String &text)
{
    return QString::fromStdString(text.to8Bit(true));
}

// What a tag and the stream's properties say, in the order the names are listed.
bool appendValues(TagLib::Tag *tag,
                  const TagLib::AudioProperties *properties,
                  bool variable,
                  int nominalRate,
                  TZelvoFileData &data)
{
    if (!properties)
        return false;
    data.Append(QStringLiteral("music.album"), tag ? fromTag(tag->album()) : QString());
    data.Append(QStringLiteral("music.artist"), tag ? fromTag(tag->artist()) : QString());
    data.Append(QStringLiteral("music.genre"), tag ? fromTag(tag->genre()) : QString());
    data.Append(QStringLiteral("music.title"), tag ? fromTag(tag->title()) : QString());
    const unsigned track = tag ? tag->track() : 0;
    data.Append(QStringLiteral("music.track"),
                track ? QStringLiteral("%1").arg(track, 2, 10, QLatin1Char('0')) : QString());
    // The library gives thousands of bits per second; the program has always shown 1024ths.
    const double rate = (nominalRate > 0 ? nominalRate : properties->bitrate()) * 1000.0 / 1024.0;
    QString text = QString::asprintf("%4.1f kb/s", rate);
    text.replace(u'.', QLocale().decimalPoint());
    data.Append(QStringLiteral("music.bitrate"), text);
    data.Append(QStringLiteral("music.vbr"),
                variable ? QStringLiteral("yes") : QStringLiteral("no"));
    return true;
}

bool readMpeg(const QString &path, TZelvoFileData &data)
{
    const QByteArray name = QFile::encodeName(path);
    TagLib::MPEG::File file(name.constData());
    if (!file.isValid() || !file.audioProperties())
        return false;
    // Audio has a first frame; a file without one is no MP3, whatever its name.
    const long frameAt = file.firstFrameOffset();
    QFile raw(path);
    if (frameAt < 0 || !raw.open(QIODevice::ReadOnly) || !raw.seek(frameAt))
        return false;
    const QByteArray frame = raw.read(64);
    if (frame.size() < 4 || uchar(frame.at(0)) != 0xFF || (uchar(frame.at(1)) & 0xE0) != 0xE0)
        return false;
    const bool variable = MpegFrameIsVariableRate(frame);
    // A constant rate is the one every frame header names; the library's figure is worked out
    // from the file's length and may be off by one.
    const int nominalRate = variable ? 0 : MpegFrameBitrate(frame);
    return appendValues(file.tag(), file.audioProperties(), variable, nominalRate, data);
}

bool readAsf(const QString &path, TZelvoFileData &data)
{
    const QByteArray name = QFile::encodeName(path);
    TagLib::ASF::File file(name.constData());
    if (!file.isValid())
        return false;
    return appendValues(file.tag(), file.audioProperties(), false, 0, data);
}

} // namespace

bool MpegFrameIsVariableRate(const QByteArray &frame)
{
    if (frame.size() < 4)
        return false;
    const auto byte = [&frame](int i) {
        return static_cast<uchar>(frame.at(i));
    };
    if (byte(0) != 0xFF || (byte(1) & 0xE0) != 0xE0)
        return false;
    const int version = (byte(1) >> 3) & 3; // 3: MPEG-1
    const bool mono = ((byte(3) >> 6) & 3) == 3;
    const bool crc = (byte(1) & 1) == 0;
    const int sideInfo = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    // "Info" sits where "Xing" would and marks a constant rate.
    const int xingAt = 4 + (crc ? 2 : 0) + sideInfo;
    if (frame.mid(xingAt, 4) == "Xing")
        return true;
    return frame.mid(4 + 32, 4) == "VBRI";
}

int MpegFrameBitrate(const QByteArray &frame)
{
    if (frame.size() < 4)
        return 0;
    const auto byte = [&frame](int i) {
        return static_cast<uchar>(frame.at(i));
    };
    if (byte(0) != 0xFF || (byte(1) & 0xE0) != 0xE0 || ((byte(1) >> 1) & 3) != 1)
        return 0; // not layer III
    static const int mpeg1[16]
        = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int mpeg2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    const int version = (byte(1) >> 3) & 3;
    if (version == 1)
        return 0; // reserved
    const int index = byte(2) >> 4;
    return version == 3 ? mpeg1[index] : mpeg2[index];
}

bool ReadMusicFile(const QString &path, TZelvoFileData &data)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("mp3"))
        return readMpeg(path, data);
    if (suffix == QLatin1String("wma"))
        return readAsf(path, data);
    return false;
}
