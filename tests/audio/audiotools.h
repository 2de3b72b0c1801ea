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

#include <QtGlobal>

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace audiotools {

// Runs work in a forked child, for what only a fresh process shows (libraries loaded once per
// process); its answer comes back through a pipe. Fork where no other thread of the test is busy.
inline QByteArray inChild(const std::function<QByteArray()> &work, bool &ran)
{
    ran = false;
    int channel[2];
    if (::pipe(channel) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid < 0)
        return {};
    if (pid == 0) {
        ::close(channel[0]);
        const QByteArray answer = work();
        qsizetype done = 0;
        while (done < answer.size()) {
            const ssize_t n
                = ::write(channel[1], answer.constData() + done, size_t(answer.size() - done));
            if (n <= 0)
                ::_exit(102);
            done += n;
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray answer;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        answer.append(buffer, n);
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return answer;
}

// Counts the messages of the category zelvo.audio that contain a text, while it lives.
class TAudioLogCounter
{
public:
    explicit TAudioLogCounter(const QString &text)
    {
        sText = text;
        sCount = 0;
        fPrevious = qInstallMessageHandler(handler);
    }
    ~TAudioLogCounter() { qInstallMessageHandler(fPrevious); }
    int count() const { return sCount; }

private:
    static void handler(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (context.category && QByteArray(context.category) == "zelvo.audio"
            && message.contains(sText))
            ++sCount;
    }
    static inline QString sText;
    static inline int sCount = 0;
    QtMessageHandler fPrevious;
};

} // namespace audiotools
