// Helpers the audio and disc benchmarks share: a reference tool run to its end, a side timed, a
// file read once so that its pages are in the cache, a written file put on the disk, a WAV file
// read and written by a reference that calls a codec library itself.
#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace audiobench {

inline bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    const bool ok = tool.waitForFinished(-1) && tool.exitStatus() == QProcess::NormalExit
                    && tool.exitCode() == 0;
    if (!ok)
        std::fprintf(stderr,
                     "%s failed: %s\n",
                     qPrintable(program),
                     tool.readAllStandardError().constData());
    return ok;
}

inline double timed(const std::function<bool()> &work)
{
    QElapsedTimer timer;
    timer.start();
    if (!work()) {
        std::fprintf(stderr, "a side failed\n");
        std::exit(1);
    }
    return double(timer.nsecsElapsed());
}

inline void warm(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    while (!file.read(1 << 20).isEmpty()) {
    }
}

inline bool syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// A PCM WAV file's format and where its samples lie.
struct TWavData
{
    int channels = 0;
    int rate = 0;
    int bits = 0;
    qint64 bytes = 0; // of samples, from the file's position once read
};

// Reads the RIFF header up to the samples, leaving the file there.
inline bool readWavHeader(QFile &file, TWavData &wav)
{
    const QByteArray riff = file.read(12);
    if (riff.size() != 12 || !riff.startsWith("RIFF") || riff.mid(8) != "WAVE")
        return false;
    const auto number = [](const QByteArray &bytes, int at, int size) {
        quint32 value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | quint8(bytes[at + i]);
        return value;
    };
    for (;;) {
        const QByteArray head = file.read(8);
        if (head.size() != 8)
            return false;
        const qint64 size = number(head, 4, 4);
        if (head.startsWith("data")) {
            wav.bytes = std::min(size, file.size() - file.pos());
            return wav.channels > 0 && wav.rate > 0 && wav.bits > 0;
        }
        const QByteArray body = file.read(size + (size & 1));
        if (body.size() < size)
            return false;
        if (head.startsWith("fmt ") && size >= 16) {
            wav.channels = int(number(body, 2, 2));
            wav.rate = int(number(body, 4, 4));
            wav.bits = int(number(body, 14, 2));
        }
    }
}

// A 16-bit PCM WAV file written as samples come; its sizes are filled in by finish.
class TWavWriter
{
public:
    TWavWriter(const QString &path, int channels, int rate)
        : fFile(path)
        , fChannels(channels)
        , fRate(rate)
    {
        fOk = fFile.open(QIODevice::WriteOnly | QIODevice::Truncate)
              && fFile.write(header(0)) == 44;
    }
    bool write(const void *data, qint64 size)
    {
        fOk = fOk && fFile.write(static_cast<const char *>(data), size) == size;
        fBytes += size;
        return fOk;
    }
    bool finish()
    {
        fOk = fOk && fFile.seek(0) && fFile.write(header(fBytes)) == 44;
        fFile.close();
        return fOk;
    }

private:
    QByteArray header(qint64 bytes) const
    {
        QByteArray head;
        const auto put = [&head](quint32 value, int size) {
            for (int i = 0; i < size; ++i)
                head.append(char(value >> (8 * i)));
        };
        head.append("RIFF");
        put(quint32(36 + bytes), 4);
        head.append("WAVEfmt ");
        put(16, 4);
        put(1, 2);
        put(quint32(fChannels), 2);
        put(quint32(fRate), 4);
        put(quint32(fRate * fChannels * 2), 4);
        put(quint32(fChannels * 2), 2);
        put(16, 2);
        head.append("data");
        put(quint32(bytes), 4);
        return head;
    }

    QFile fFile;
    int fChannels;
    int fRate;
    qint64 fBytes = 0;
    bool fOk = false;
};

} // namespace audiobench
