#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <stdexcept>

namespace Archives {

// A failure of a stream operation; maps to E_FAIL when it reaches 7-Zip.
class EJclStreamError : public std::runtime_error
{
public:
    explicit EJclStreamError(const QString &message)
        : std::runtime_error(message.toStdString())
    {}
};

// The library's byte stream: positioned reads and writes that raise EJclStreamError on failure.
// Origins of Seek: 0 from the start, 1 from the current position, 2 from the end.
class TJclStream
{
public:
    virtual ~TJclStream() = default;
    virtual std::int64_t Read(void *data, std::int64_t count) = 0;
    virtual std::int64_t Write(const void *data, std::int64_t count) = 0;
    virtual std::int64_t Seek(std::int64_t offset, int origin) = 0;
    virtual std::int64_t Size();
    virtual void SetSize(std::int64_t size) = 0;
    std::int64_t Position() { return Seek(0, 1); }
};

// A file read and written in place through pread and pwrite: an archive is never read whole.
class TJclFileStream : public TJclStream
{
public:
    // Takes ownership of fd, unless owned is false (the caller closes it, and checks the close).
    TJclFileStream(int fd, const QString &fileName, bool owned = true);
    ~TJclFileStream() override;
    std::int64_t Read(void *data, std::int64_t count) override;
    std::int64_t Write(const void *data, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, int origin) override;
    std::int64_t Size() override;
    void SetSize(std::int64_t size) override;
    int Descriptor() const { return fFd; }
    // Closes the descriptor now; later calls raise.
    void Close();

private:
    [[noreturn]] void raise(const char *what, int error) const;
    int fFd = -1;
    bool fOwned = true;
    std::int64_t fPosition = 0;
    QString fFileName;
};

// A growable stream in memory.
class TJclMemoryStream : public TJclStream
{
public:
    std::int64_t Read(void *data, std::int64_t count) override;
    std::int64_t Write(const void *data, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, int origin) override;
    std::int64_t Size() override { return fData.size(); }
    void SetSize(std::int64_t size) override;
    const QByteArray &Data() const { return fData; }

private:
    QByteArray fData;
    std::int64_t fPosition = 0;
};

// Numbered volumes read as one stream. A volume is asked for through VolumeEvent (index from 0;
// null when there is no such volume), so the set's end is the first volume that is absent. The
// streams stay owned by whoever hands them out (the archive's volume list).
class TJclDynamicSplitStream : public TJclStream
{
public:
    using VolumeEvent = std::function<TJclStream *(int index)>;
    using VolumeMaxSizeEvent = std::function<std::int64_t(int index)>;

    TJclDynamicSplitStream(VolumeEvent onVolume, VolumeMaxSizeEvent onVolumeMaxSize);
    std::int64_t Read(void *data, std::int64_t count) override;
    std::int64_t Write(const void *data, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, int origin) override;
    std::int64_t Size() override;
    void SetSize(std::int64_t size) override;

private:
    // Learns every volume's size once (reading never changes them).
    void scan();
    VolumeEvent fOnVolume;
    VolumeMaxSizeEvent fOnVolumeMaxSize;
    QList<std::int64_t> fStarts; // offset of each volume in the whole; one more for the end
    bool fScanned = false;
    std::int64_t fPosition = 0;
};

// "%d", "%3d", "%.3d", "%03d": the mask of volume names formatted with one number; a mask without
// such a placeholder gets the number appended.
QString FormatVolumeName(const QString &mask, int number);

} // namespace Archives
