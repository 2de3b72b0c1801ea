#pragma once

// What the tests of the FFmpeg codecs share: running the outside tools and decoding a whole
// file through a codec.
#include "audio/taudio.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <cstdlib>

namespace AudioTest {

// Runs a tool and gives its standard output; ok false when it failed.
inline QByteArray Tool(const QString &program, const QStringList &arguments, bool &ok)
{
    QProcess process;
    process.start(program, arguments);
    ok = process.waitForFinished(600000) && process.exitStatus() == QProcess::NormalExit
         && process.exitCode() == 0;
    if (!ok)
        qWarning() << program << arguments << process.readAllStandardError().right(2000);
    return process.readAllStandardOutput();
}

inline bool Run(const QString &program, const QStringList &arguments)
{
    bool ok = false;
    Tool(program, arguments, ok);
    return ok;
}

// Everything the codec decodes, opened on its own.
inline QByteArray DecodeAll(TAudio &audio, bool &ok)
{
    ok = audio.OpenReadStream();
    QByteArray pcm;
    if (!ok)
        return pcm;
    QByteArray buffer(int(audio.BufferSize()), '\0');
    uint32_t size = 0;
    while (audio.ReadFromStream(buffer.data(), size)) {
        if (size > audio.BufferSize()) {
            ok = false;
            break;
        }
        pcm.append(buffer.constData(), size);
    }
    ok = audio.CloseReadStream() && ok;
    return pcm;
}

// The largest difference between two buffers of 16-bit samples of the same length.
inline int MaxDifference(const QByteArray &a, const QByteArray &b)
{
    const auto *x = reinterpret_cast<const int16_t *>(a.constData());
    const auto *y = reinterpret_cast<const int16_t *>(b.constData());
    int worst = 0;
    for (qsizetype i = 0; i < std::min(a.size(), b.size()) / 2; ++i)
        worst = std::max(worst, std::abs(int(x[i]) - int(y[i])));
    return worst;
}

} // namespace AudioTest
