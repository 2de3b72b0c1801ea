#pragma once

#include "audio/taudioformat.h"
#include "audio/taudiotag.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

class TAudio;

// The class object of a codec: asked without an instance, and makes instances. One object per
// codec class lives for the whole program; safe to ask from any thread.
class TAudioClass
{
public:
    virtual ~TAudioClass() = default;

    virtual QString ClassName() const = 0;
    // A new codec of the class, idle and without a stream name.
    std::unique_ptr<TAudio> Create() const;

    // Whether the codec takes the file; never raises. The base answers false.
    virtual bool CanHandle(const QString &fileName) const;
    // The same judged by the name alone, never opening the file (a FIFO, a dead mount): a class
    // whose test reads the file answers by its extension.
    virtual bool CanHandleName(const QString &fileName) const { return CanHandle(fileName); }
    virtual QString ClassDescription() const { return QString(); }
    virtual TAudioCapabilities Capabilities() const { return {}; }
    // Whether the codec can work here at all (a library it needs could be loaded): a class that
    // is not is left out of the choices.
    virtual bool Available() const { return true; }
    virtual QString DefaultExtension(int index) const { return QString(); }
    // Whether the encoder writes files of that extension (some are for reading only).
    virtual bool WritesExtension(int index) const { return !DefaultExtension(index).isEmpty(); }
    // A format object of the codec's format class, as constructed.
    virtual std::unique_ptr<TAudioFormat> CreateAudioFormat() const;
    // The options the codec's encoder uses, asked without an instance.
    TAudioFormatOptions AvailableFormatOptions() const;

    // The text from the last "." of fileName to its end, lower-cased, equals extension (".wav").
    static bool HasExtension(const QString &fileName, QStringView extension);

protected:
    virtual TAudio *NewObject() const = 0;
};

// One codec bound to one file: reads it as PCM or writes PCM into it. At most one stream is open,
// read or write. Opening and closing answer false instead of raising; what went wrong is logged
// (category zelvo.audio) and kept as LastErrorText. Reading, writing and seeking pass the codec's
// exceptions on. One thread at a time.
//
// A codec's destructor calls CloseOpenStreams: the hooks are gone once the base destructor runs.
class TAudio
{
public:
    explicit TAudio(const TAudioClass &audioClass);
    virtual ~TAudio();
    TAudio(const TAudio &) = delete;
    TAudio &operator=(const TAudio &) = delete;

    const TAudioClass &AudioClass() const { return fClass; }

    QString StreamName() const { return fStreamName; }
    void SetStreamName(const QString &name)
    {
        fStreamName = name;
        fRawStreamName.clear();
    }
    // A file name that need not be UTF-8: its bytes reach the file, StreamName shows it.
    void SetRawStreamName(const QByteArray &bytes);
    // The bytes of the stream's file name.
    QByteArray StreamPath() const;
    bool ReadStreamIsOpen() const { return fReadStreamIsOpen; }
    bool WriteStreamIsOpen() const { return fWriteStreamIsOpen; }
    // The chunk size in bytes of the open stream; 0 while none is open.
    uint32_t BufferSize() const { return fBufferSize; }
    TAudioTag &AudioTag() { return fAudioTag; }
    const TAudioTag &AudioTag() const { return fAudioTag; }
    TAudioFormat &AudioFormat() { return *fAudioFormat; }
    const TAudioFormat &AudioFormat() const { return *fAudioFormat; }
    // The message of the last open or close that failed, empty when the codec gave none.
    QString LastErrorText() const { return fLastError; }

    bool OpenReadStream();
    // Fills buffer with at most BufferSize bytes and sets size to their count; false at the end.
    bool ReadFromStream(void *buffer, uint32_t &size);
    // Raises when no read stream is open.
    bool SetReadStreamPosition(uint32_t milliseconds);
    bool CloseReadStream();
    bool OpenWriteStream();
    bool WriteToStream(const void *buffer, uint32_t size);
    bool CloseWriteStream();
    // Fills format, tag and duration from the file without opening a stream.
    bool ReadFileInfo();
    // Records the duration of the stream being written; raises when none is.
    void SetDuration(uint32_t milliseconds);
    uint32_t RecordedDuration() const { return fDuration; }
    int64_t GetBufferDuration100NanoSec(uint32_t bufferSize) const;

    // Milliseconds read or written, and the stream's length.
    uint32_t Position() const { return GetPosition(); }
    uint32_t Duration() const { return GetDuration(); }
    // PCM bytes read or written since the stream opened.
    int64_t BytePosition() const { return fPosition; }

protected:
    virtual bool DoOpenReadStream(uint32_t &bufferSize) { return false; }
    virtual bool DoReadFromStream(void *buffer, uint32_t &size) { return false; }
    virtual bool DoSetReadStreamPosition(uint32_t milliseconds) { return false; }
    virtual bool DoCloseReadStream() { return false; }
    virtual bool DoOpenWriteStream(uint32_t &bufferSize) { return false; }
    virtual bool DoWriteToStream(const void *buffer, uint32_t size) { return false; }
    virtual bool DoCloseWriteStream() { return false; }
    virtual bool DoReadFileInfo() { return false; }
    virtual uint32_t GetPosition() const;
    virtual uint32_t GetDuration() const { return 0; }

    // Keeps and logs why the hook is about to answer false.
    void SetLastError(const QString &text);
    // Closes an open read stream, then an open write stream.
    void CloseOpenStreams();

private:
    enum class Hook { OpenRead, CloseRead, OpenWrite, CloseWrite };
    bool runHook(Hook hook, uint32_t *bufferSize);

    const TAudioClass &fClass;
    uint32_t fDuration = 0;
    QString fStreamName;
    QByteArray fRawStreamName;
    bool fReadStreamIsOpen = false;
    bool fWriteStreamIsOpen = false;
    uint32_t fBufferSize = 0;
    int64_t fPosition = 0;
    TAudioTag fAudioTag;
    std::unique_ptr<TAudioFormat> fAudioFormat;
    QString fLastError;
};
