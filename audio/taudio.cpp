/*
 * Guards the streams of an audio codec and keeps the state that codecs share: the open flags,
 * buffer size, byte position and last error. Public calls check the flags first, then hand the
 * work to the virtual Do hooks that a codec overrides. Opening and closing go through runHook,
 * which turns exceptions into a logged error and false; reading, writing and seeking call their
 * hooks directly. Positions are counted in PCM bytes and turned into milliseconds through the
 * format's bytes per second.
 */
#include "audio/taudio.h"

#include "platform/rawfiles.h"

#include <QLoggingCategory>

#include <cmath>

Q_LOGGING_CATEGORY(lcAudio, "zelvo.audio")

std::unique_ptr<TAudio> TAudioClass::Create() const
{
    return std::unique_ptr<TAudio>(NewObject());
}

bool TAudioClass::CanHandle(const QString &fileName) const
{
    return false;
}

std::unique_ptr<TAudioFormat> TAudioClass::CreateAudioFormat() const
{
    return std::make_unique<TAudioFormat>();
}

TAudioFormatOptions TAudioClass::AvailableFormatOptions() const
{
    // Asks a temporary format object, so a codec that overrides CreateAudioFormat changes this
    // answer too.
    return CreateAudioFormat()->GetAvailableOptions();
}

bool TAudioClass::HasExtension(const QString &fileName, QStringView extension)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    // The dot stays in the compared text and only the file name is lower-cased: "Song.WAV" gives
    // ".wav", so extension must be passed in lower case with its dot.
    return QStringView(fileName).mid(dot).toString().toLower() == extension;
}

TAudio::TAudio(const TAudioClass &audioClass)
    : fClass(audioClass)
    , fAudioFormat(audioClass.CreateAudioFormat())
{}

TAudio::~TAudio()
{
    // Only the base hooks are left here; a codec that forgot CloseOpenStreams is caught in tests.
    Q_ASSERT(!fReadStreamIsOpen && !fWriteStreamIsOpen);
}

void TAudio::SetRawStreamName(const QByteArray &bytes)
{
    fStreamName = Platform::PathText(bytes);
    fRawStreamName = bytes;
}

QByteArray TAudio::StreamPath() const
{
    // Raw bytes win over the text, which is why SetStreamName clears them: otherwise a new name
    // would still lead to the old file.
    return fRawStreamName.isEmpty() ? Platform::PathBytes(fStreamName) : fRawStreamName;
}

void TAudio::CloseOpenStreams()
{
    if (fReadStreamIsOpen)
        CloseReadStream();
    if (fWriteStreamIsOpen)
        CloseWriteStream();
    // A close that failed still ends the object's streams.
    fReadStreamIsOpen = false;
    fWriteStreamIsOpen = false;
    fBufferSize = 0;
}

void TAudio::SetLastError(const QString &text)
{
    fLastError = text;
    qCWarning(lcAudio).noquote() << fClass.ClassName() << fStreamName << text;
}

bool TAudio::runHook(Hook hook, uint32_t *bufferSize)
{
    try {
        // bufferSize is dereferenced for the two open hooks only, so the close calls may pass
        // nullptr.
        switch (hook) {
        case Hook::OpenRead:
            return DoOpenReadStream(*bufferSize);
        case Hook::CloseRead:
            return DoCloseReadStream();
        case Hook::OpenWrite:
            return DoOpenWriteStream(*bufferSize);
        case Hook::CloseWrite:
            return DoCloseWriteStream();
        }
    } catch (const std::exception &error) {
        SetLastError(QString::fromUtf8(error.what()));
    } catch (...) {
        SetLastError(QStringLiteral("Unknown error"));
    }
    return false;
}

bool TAudio::OpenReadStream()
{
    if (fReadStreamIsOpen || fWriteStreamIsOpen)
        return false;
    fLastError.clear();
    uint32_t bufferSize = 0;
    if (!runHook(Hook::OpenRead, &bufferSize))
        return false;
    if (bufferSize == 0) {
        SetLastError(QStringLiteral("The codec gave no buffer size"));
        // The codec thinks its stream open: let it close what it holds.
        runHook(Hook::CloseRead, nullptr);
        return false;
    }
    fBufferSize = bufferSize;
    // Set only after the hook succeeded with a usable size, so a failed open leaves the object
    // idle and free to try again.
    fReadStreamIsOpen = true;
    fPosition = 0;
    return true;
}

bool TAudio::ReadFromStream(void *buffer, uint32_t &size)
{
    if (!fReadStreamIsOpen)
        return false;
    if (!DoReadFromStream(buffer, size))
        return false;
    // Counts what the codec reported in size, not what the caller's buffer could hold.
    fPosition += size;
    return true;
}

bool TAudio::SetReadStreamPosition(uint32_t milliseconds)
{
    if (!fReadStreamIsOpen)
        throw EAudioError(QStringLiteral("Cannot set position, read stream is not open..."));
    if (!DoSetReadStreamPosition(milliseconds))
        return false;
    // Taken from the requested time: at 176,400 bytes a second, 1,500 ms gives 264,600.
    fPosition = std::llround(milliseconds / 1000.0 * AudioFormat().BytesPerSecond());
    return true;
}

bool TAudio::CloseReadStream()
{
    if (!fReadStreamIsOpen || fWriteStreamIsOpen)
        return false;
    // When the hook fails the stream still counts as open, and both opens are refused until a
    // close succeeds or CloseOpenStreams resets the flags.
    if (!runHook(Hook::CloseRead, nullptr))
        return false;
    fBufferSize = 0;
    fReadStreamIsOpen = false;
    return true;
}

bool TAudio::OpenWriteStream()
{
    if (fReadStreamIsOpen || fWriteStreamIsOpen)
        return false;
    fLastError.clear();
    uint32_t bufferSize = 0;
    if (!runHook(Hook::OpenWrite, &bufferSize))
        return false;
    if (bufferSize == 0) {
        SetLastError(QStringLiteral("The codec gave no buffer size"));
        runHook(Hook::CloseWrite, nullptr);
        return false;
    }
    fBufferSize = bufferSize;
    fWriteStreamIsOpen = true;
    fPosition = 0;
    return true;
}

bool TAudio::WriteToStream(const void *buffer, uint32_t size)
{
    if (!fWriteStreamIsOpen)
        return false;
    if (!DoWriteToStream(buffer, size))
        return false;
    fPosition += size;
    return true;
}

bool TAudio::CloseWriteStream()
{
    if (!fWriteStreamIsOpen || fReadStreamIsOpen)
        return false;
    if (!runHook(Hook::CloseWrite, nullptr))
        return false;
    fBufferSize = 0;
    fWriteStreamIsOpen = false;
    return true;
}

bool TAudio::ReadFileInfo()
{
    return DoReadFileInfo();
}

void TAudio::SetDuration(uint32_t milliseconds)
{
    if (!fWriteStreamIsOpen)
        throw EAudioError(QStringLiteral("Cannot set position, write stream is not open..."));
    fDuration = milliseconds;
}

int64_t TAudio::GetBufferDuration100NanoSec(uint32_t bufferSize) const
{
    const uint32_t perSecond = AudioFormat().BytesPerSecond();
    // Widened before multiplying, since 16,384 bytes times 10,000,000 already overflows 32 bits;
    // at 176,400 bytes a second the result is 928,798 units. A format without a rate gives 0
    // instead of dividing by zero.
    return perSecond == 0 ? 0 : int64_t(bufferSize) * 10000000 / perSecond;
}

uint32_t TAudio::GetPosition() const
{
    const uint32_t perSecond = AudioFormat().BytesPerSecond();
    return perSecond == 0 ? 0 : uint32_t(fPosition * 1000 / perSecond);
}
