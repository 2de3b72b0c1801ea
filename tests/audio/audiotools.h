#pragma once

// Helpers of the codec tests: the outside tools that make and check audio files, and whole
// streams read or written through a codec.

#include "audio/taudio.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QtDebug>

#include <algorithm>

namespace audiotools {

// Runs a tool and gives its standard output; ok false (and its errors logged) when it failed.
inline QByteArray tool(const QString &program, const QStringList &arguments, bool &ok)
{
    QProcess process;
    process.start(program, arguments);
    ok = process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit
         && process.exitCode() == 0;
    if (!ok)
        qWarning() << program << arguments << process.readAllStandardError();
    return process.readAllStandardOutput();
}

// A WAVE file of sox's synthesised tones: seconds long at rate, with channels and bits.
inline bool makeWav(const QString &path, double seconds, int rate, int channels, int bits = 16)
{
    bool ok = false;
    tool("sox",
         {"-n",
          "-r",
          QString::number(rate),
          "-c",
          QString::number(channels),
          "-b",
          QString::number(bits),
          path,
          "synth",
          QString::number(seconds),
          "sine",
          "300-3000",
          "sine",
          "440"},
         ok);
    return ok;
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

// Every byte the codec reads, chunk by chunk; "bad chunk" when a chunk breaks the protocol.
inline QByteArray readAll(TAudio &audio)
{
    QByteArray all;
    QByteArray buffer(int(audio.BufferSize()), '\0');
    uint32_t size = audio.BufferSize();
    while (audio.ReadFromStream(buffer.data(), size)) {
        if (size == 0 || size > audio.BufferSize())
            return "bad chunk";
        all.append(buffer.constData(), size);
        size = audio.BufferSize();
    }
    return all;
}

// Hands the PCM to an open write stream in chunks of its buffer size; false when one is refused.
inline bool writeAll(TAudio &audio, const QByteArray &pcm)
{
    for (qsizetype offset = 0; offset < pcm.size(); offset += audio.BufferSize()) {
        const qsizetype size = std::min<qsizetype>(audio.BufferSize(), pcm.size() - offset);
        if (!audio.WriteToStream(pcm.constData() + offset, uint32_t(size)))
            return false;
    }
    return true;
}

} // namespace audiotools
