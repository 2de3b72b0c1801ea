#include "viewers/hex/thexeditordata.h"

#include "foundation/settingsfiles.h"
#include "platform/rawfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const kUndoTexts[] = {"Byte changed",
                                  "Byte(s) removed",
                                  "Insert buffer",
                                  "Replace selection",
                                  "Append buffer",
                                  "Insert nibble",
                                  "Delete nibble",
                                  "Convert"};

int preadAll(int fd, char *buffer, qint64 size, qint64 pos)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, buffer + done, size_t(size - done), off_t(pos + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        done += n;
    }
    return 0;
}

int pwriteAll(int fd, const char *buffer, qint64 size, qint64 pos)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, buffer + done, size_t(size - done), off_t(pos + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        done += n;
    }
    return 0;
}

// Copies [from, from + size) of in to out at to, in blocks: where copy_file_range works the
// kernel copies (and may share extents), else through memory.
int copyRange(int in, qint64 from, int out, qint64 to, qint64 size, const std::atomic_bool *cancel)
{
    bool kernel = true;
    QByteArray block;
    while (size > 0) {
        if (cancel && cancel->load())
            return ECANCELED;
        const qint64 n = std::min(size, THexEditorData::kBlockSize * 8);
        if (kernel) {
            loff_t inPos = from, outPos = to;
            const ssize_t done = ::copy_file_range(in, &inPos, out, &outPos, size_t(n), 0);
            if (done > 0) {
                from += done;
                to += done;
                size -= done;
                continue;
            }
            if (done < 0 && errno == EINTR)
                continue;
            if (done < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS
                && errno != EOPNOTSUPP)
                return errno;
            kernel = false;
        }
        const qint64 m = std::min(size, THexEditorData::kBlockSize);
        block.resize(int(m));
        if (const int e = preadAll(in, block.data(), m, from))
            return e;
        if (const int e = pwriteAll(out, block.constData(), m, to))
            return e;
        from += m;
        to += m;
        size -= m;
    }
    return 0;
}

void putInt(char *&out, qint64 value)
{
    for (int i = 0; i < 8; ++i)
        *out++ = static_cast<char>((quint64(value) >> (8 * i)) & 0xFF);
}

qint64 getInt(const char *&in)
{
    quint64 value = 0;
    for (int i = 0; i < 8; ++i)
        value |= quint64(static_cast<unsigned char>(*in++)) << (8 * i);
    return qint64(value);
}

std::unique_ptr<QTemporaryFile> newTemporary(const QString &folder, const char *extension)
{
    auto file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/XXXXXX")
                                                 + QLatin1String(extension));
    if (!file->open())
        return nullptr;
    return file;
}

} // namespace

THexEditorData::THexEditorData(const QString &tempFolder, QObject *parent)
    : QObject(parent)
    , fTempFolder(tempFolder)
    , fCache(int(kCacheSize), '\0')
{
    fMarker.fill(-1);
    resetHistory();
}

THexEditorData::~THexEditorData() = default;

QString THexEditorData::WorkFileName() const
{
    return fWork ? fWork->fileName() : QString();
}

int THexEditorData::workFd() const
{
    return fWork ? fWork->handle() : -1;
}

void THexEditorData::postStateChanged()
{
    QMetaObject::invokeMethod(this, &THexEditorData::OnStateChanged, Qt::QueuedConnection);
}

void THexEditorData::resetHistory()
{
    // A byte completed after this has no step to undo it with.
    fOpenByte = -1;
    fCanUndo = false;
    fUndoDesc = QStringLiteral("No Undo");
    fUndoCount = 0;
    fUndoStarts.clear();
    fUndoEnd = 0;
    fUndoFile.reset();
    emit OnStateChanged();
}

bool THexEditorData::admit(THexUndoKind kind, qint64 pos, qint64 count, qint64 count2)
{
    fOpenByte = -1;
    bool admitted
        = fSize > 0 || kind == THexUndoKind::InsertBuffer || kind == THexUndoKind::AppendBuffer;
    if (admitted && fNoSizeChange) {
        switch (kind) {
        case THexUndoKind::Removed:
        case THexUndoKind::InsertBuffer:
        case THexUndoKind::AppendBuffer:
        case THexUndoKind::InsertNibble:
        case THexUndoKind::DeleteNibble:
            admitted = false;
            break;
        case THexUndoKind::ReplaceSelection:
            admitted = count == count2;
            break;
        default:
            break;
        }
    }
    if (admitted) {
        fCanUndo = true;
        pushUndo(kind, pos, count, count2);
        fModified = true;
    }
    postStateChanged();
    return admitted;
}

void THexEditorData::pushUndo(THexUndoKind kind, qint64 pos, qint64 count, qint64 count2)
{
    fUndoDesc = QString::fromLatin1(kUndoTexts[int(kind)]);
    if (!fUndoFile) {
        fUndoFile = newTemporary(fTempFolder, ".BWU");
        fUndoStarts.clear();
        fUndoEnd = 0;
        fUndoCount = 0;
        if (!fUndoFile) {
            // Without a stream the step cannot be undone; the change itself goes ahead.
            fCanUndo = false;
            return;
        }
    }
    if (fUndoCount >= kMaxUndo) {
        fUndoStarts.pop_front();
        --fUndoCount;
    }

    qint64 dataCount = 1;
    qint64 dataFrom = -1; // where the recorded bytes come from in the work file
    bool oneByte = false;
    switch (kind) {
    case THexUndoKind::ByteChanged:
    case THexUndoKind::InsertNibble:
    case THexUndoKind::DeleteNibble:
        oneByte = true;
        break;
    case THexUndoKind::Removed:
    case THexUndoKind::Convert:
        dataCount = count;
        dataFrom = pos;
        break;
    case THexUndoKind::ReplaceSelection:
        dataCount = count2;
        dataFrom = pos;
        break;
    default:
        break;
    }

    char header[kRecordHeader];
    char *out = header;
    *out++ = char(kind);
    *out++ = char(oneByte && fChanged.count(pos) ? 1 : 0);
    *out++ = char(fModified ? 1 : 0);
    putInt(out, fCursor);
    *out++ = char(fInChars ? 0 : fCursorDigit);
    *out++ = char(fInChars ? 1 : 0);
    putInt(out, fSelST);
    putInt(out, fSelEN);
    putInt(out, fSelPO);
    putInt(out, pos);
    putInt(out, count);
    putInt(out, count2);

    const int fd = fUndoFile->handle();
    const qint64 start = fUndoEnd;
    qint64 at = start;
    bool ok = pwriteAll(fd, header, kRecordHeader, at) == 0;
    at += kRecordHeader;
    if (dataFrom >= 0) {
        ok = ok && copyRange(workFd(), dataFrom, fd, at, dataCount, nullptr) == 0;
    } else {
        const char byte = oneByte && pos >= 0 && pos < fSize ? char(readByte(pos)) : '\0';
        ok = ok && pwriteAll(fd, &byte, 1, at) == 0;
    }
    at += dataCount;
    char trailer[kRecordTrailer];
    char *t = trailer;
    putInt(t, kRecordHeader + dataCount + kRecordTrailer);
    ok = ok && pwriteAll(fd, trailer, kRecordTrailer, at) == 0;
    at += kRecordTrailer;
    if (!ok) {
        // A full temporary folder: the history ends here rather than holding a torn record.
        ::ftruncate(fd, off_t(start));
        fCanUndo = false;
        return;
    }
    fUndoStarts.push_back(start);
    fUndoEnd = at;
    ++fUndoCount;
}

QList<THexUndoKind> THexEditorData::UndoKindsFromEnd() const
{
    QList<THexUndoKind> kinds;
    if (!fUndoFile || fUndoStarts.empty())
        return kinds;
    const int fd = fUndoFile->handle();
    qint64 end = fUndoEnd;
    while (end > fUndoStarts.front()) {
        char trailer[kRecordTrailer];
        if (preadAll(fd, trailer, kRecordTrailer, end - kRecordTrailer) != 0)
            break;
        const char *in = trailer;
        const qint64 length = getInt(in);
        char kind = 0;
        if (length < kRecordHeader + kRecordTrailer || preadAll(fd, &kind, 1, end - length) != 0)
            break;
        kinds.append(THexUndoKind(kind));
        end -= length;
    }
    return kinds;
}

bool THexEditorData::ensureWorkFile()
{
    if (fWork)
        return true;
    fWork = newTemporary(fTempFolder, ".BWF");
    fSize = 0;
    clearMarks();
    invalidateCache();
    return fWork != nullptr;
}

bool THexEditorData::readAt(qint64 pos, char *buffer, qint64 size) const
{
    return size == 0 || (workFd() >= 0 && preadAll(workFd(), buffer, size, pos) == 0);
}

bool THexEditorData::writeAt(qint64 pos, const char *buffer, qint64 size)
{
    return size == 0 || (workFd() >= 0 && pwriteAll(workFd(), buffer, size, pos) == 0);
}

quint8 THexEditorData::readByte(qint64 pos) const
{
    char byte = 0;
    readAt(pos, &byte, 1);
    return quint8(byte);
}

bool THexEditorData::writeByte(qint64 pos, quint8 value)
{
    const char byte = char(value);
    if (!writeAt(pos, &byte, 1))
        return false;
    if (fCachePos >= 0 && pos >= fCachePos && pos < fCachePos + fCacheLen)
        fCache[int(pos - fCachePos)] = byte;
    return true;
}

const uchar *THexEditorData::CachedBytes(qint64 pos, qint64 count, qint64 &available)
{
    available = 0;
    if (pos < 0 || pos >= fSize)
        return nullptr;
    const qint64 wanted = std::min(count, fSize - pos);
    if (fCachePos < 0 || pos < fCachePos || pos + wanted > fCachePos + fCacheLen) {
        fCachePos = std::max<qint64>(0, pos - kCacheSize / 2);
        fCacheLen = std::min(kCacheSize, fSize - fCachePos);
        if (!readAt(fCachePos, fCache.data(), fCacheLen)) {
            fCachePos = -1;
            return nullptr;
        }
    }
    available = std::min(wanted, fCachePos + fCacheLen - pos);
    return reinterpret_cast<const uchar *>(fCache.constData()) + (pos - fCachePos);
}

void THexEditorData::cutMarks(qint64 pos)
{
    fChanged.erase(fChanged.lower_bound(pos), fChanged.end());
}

bool THexEditorData::IsChanged(qint64 pos) const
{
    return !IsInsertMode() && fChanged.count(pos) > 0;
}

bool THexEditorData::rawInsertGap(qint64 pos, qint64 size)
{
    if (!ensureWorkFile())
        return false;
    if (fSize == 0)
        clearMarks();
    pos = std::clamp<qint64>(pos, 0, fSize);
    const int fd = workFd();
    if (::ftruncate(fd, off_t(fSize + size)) != 0)
        return false;
    // The tail moves from its end, a block at a time, so no block overwrites bytes still to move.
    QByteArray block;
    qint64 end = fSize;
    while (end > pos) {
        const qint64 n = std::min(kBlockSize, end - pos);
        block.resize(int(n));
        if (preadAll(fd, block.data(), n, end - n) != 0
            || pwriteAll(fd, block.constData(), n, end - n + size) != 0) {
            ::ftruncate(fd, off_t(fSize));
            return false;
        }
        end -= n;
    }
    fSize += size;
    invalidateCache();
    return true;
}

bool THexEditorData::rawInsert(qint64 pos, const char *buffer, qint64 size)
{
    if (!rawInsertGap(pos, size))
        return false;
    writeAt(std::clamp<qint64>(pos, 0, fSize - size), buffer, size);
    emit Changed();
    return true;
}

bool THexEditorData::rawAppend(const char *buffer, qint64 size)
{
    if (!ensureWorkFile())
        return false;
    if (fSize == 0)
        clearMarks();
    if (!writeAt(fSize, buffer, size))
        return false;
    fSize += size;
    invalidateCache();
    emit Changed();
    return true;
}

bool THexEditorData::rawTruncate(qint64 size)
{
    if (workFd() < 0 || ::ftruncate(workFd(), off_t(size)) != 0)
        return false;
    fSize = size;
    invalidateCache();
    return true;
}

void THexEditorData::rawRemove(qint64 from, qint64 to, const TCursorState &cursor)
{
    const int fd = workFd();
    if (fd < 0 || from >= to)
        return;
    QByteArray block;
    qint64 src = to;
    qint64 dst = from;
    while (src < fSize) {
        const qint64 n = std::min(kBlockSize, fSize - src);
        block.resize(int(n));
        if (preadAll(fd, block.data(), n, src) != 0
            || pwriteAll(fd, block.constData(), n, dst) != 0)
            break;
        src += n;
        dst += n;
    }
    rawTruncate(fSize - (to - from));
    if (cursor.Byte >= fSize)
        moveCursorToEnd();
    else
        SetCursor(cursor.Byte, cursor.Digit, cursor.InChars);
    clearSelectionQuiet();
    emit Changed();
}

bool THexEditorData::rawInsertNibble(qint64 pos, bool highNibble)
{
    if (pos < 0 || pos >= fSize)
        return false;
    const quint8 old = readByte(pos);
    // The bytes from pos on read as nibbles move one nibble towards the end, a block at a time;
    // carry is the low nibble the previous block pushed out.
    const int fd = workFd();
    QByteArray block;
    quint8 carry = 0;
    for (qint64 at = pos; at < fSize;) {
        const qint64 n = std::min(kBlockSize, fSize - at);
        block.resize(int(n));
        if (preadAll(fd, block.data(), n, at) != 0)
            return false;
        for (qint64 i = 0; i < n; ++i) {
            const quint8 b = quint8(block[int(i)]);
            block[int(i)] = char((carry << 4) | (b >> 4));
            carry = b & 0x0F;
        }
        if (pwriteAll(fd, block.constData(), n, at) != 0)
            return false;
        at += n;
    }
    const char last = char(carry << 4);
    if (pwriteAll(fd, &last, 1, fSize) != 0)
        return false;
    ++fSize;
    writeByte(pos, highNibble ? quint8(old >> 4) : quint8(old & 0xF0));
    invalidateCache();
    return true;
}

bool THexEditorData::rawDeleteNibble(qint64 pos, bool highNibble)
{
    if (pos < 0 || pos >= fSize)
        return false;
    const quint8 old = readByte(pos);
    const int fd = workFd();
    QByteArray block;
    for (qint64 at = pos; at < fSize;) {
        const qint64 n = std::min(kBlockSize, fSize - at);
        // One byte more: each byte takes the high nibble of the next.
        const qint64 withNext = std::min(n + 1, fSize - at);
        block.resize(int(withNext));
        if (preadAll(fd, block.data(), withNext, at) != 0)
            return false;
        for (qint64 i = 0; i < n; ++i) {
            const quint8 next = i + 1 < withNext ? quint8(block[int(i + 1)]) : 0;
            block[int(i)] = char((quint8(block[int(i)]) << 4) | (next >> 4));
        }
        if (pwriteAll(fd, block.constData(), n, at) != 0)
            return false;
        at += n;
    }
    if (!highNibble)
        writeByte(pos, quint8((old & 0xF0) | (readByte(pos) & 0x0F)));
    invalidateCache();
    return true;
}

void THexEditorData::moveCursorToEnd()
{
    SetCursor(std::max<qint64>(0, fSize - 1), 0, fInChars);
}

void THexEditorData::keepCursorInData()
{
    if (!IsInsertMode() && fSize > 0 && fCursor >= fSize)
        moveCursorToEnd();
}

void THexEditorData::SetCursor(qint64 byte, int digit, bool inChars)
{
    fOpenByte = -1;
    fCursor = std::max<qint64>(0, byte);
    fInChars = inChars;
    fCursorDigit = inChars ? 0 : std::clamp(digit, 0, 1);
    emit Changed();
}

qint64 THexEditorData::GetCursorPos() const
{
    return std::clamp<qint64>(fCursor, 0, std::max<qint64>(0, fSize - 1));
}

void THexEditorData::clearSelectionQuiet()
{
    fIsSelecting = false;
    fSelST = fSelEN = fSelPO = -1;
    postStateChanged();
}

void THexEditorData::ClearSelection()
{
    clearSelectionQuiet();
    emit Changed();
}

void THexEditorData::SetSelection(qint64 first, qint64 last)
{
    SetCursor(first, 0, fInChars);
    fSelPO = fSelST = first;
    fSelEN = last;
    postStateChanged();
    emit Changed();
}

void THexEditorData::ExtendSelection(qint64 fromByte, qint64 toByte)
{
    qint64 f = toByte;
    const bool insert = IsInsertMode();
    if (fSelST < 0) {
        fSelPO = fromByte;
        if (insert) {
            if (f < fSelPO)
                --fSelPO;
            else if (f > fSelPO)
                --f;
        }
        fSelST = std::min(f, fSelPO);
        fSelEN = std::max(fSelPO, f);
    } else if (f < fSelPO) {
        fSelST = f;
        fSelEN = fSelPO;
    } else {
        fSelST = fSelPO;
        fSelEN = insert ? std::max(fSelPO, f - 1) : f;
    }
    postStateChanged();
    emit Changed();
}

qint64 THexEditorData::SelStart() const
{
    return fSelST >= 0 ? fSelPO : fCursor;
}

void THexEditorData::SetSelStart(qint64 value)
{
    if (value < 0 || value >= fSize)
        throw std::runtime_error("Invalid SelStart");
    ClearSelection();
    SetCursor(value, 0, fInChars);
}

qint64 THexEditorData::SelEnd() const
{
    if (fSelST < 0)
        return fCursor;
    return fSelPO == fSelEN ? fSelST : fSelEN;
}

void THexEditorData::SetSelEnd(qint64 value)
{
    if (value < 0 || value >= fSize)
        throw std::runtime_error("Invalid SelEnd");
    clearSelectionQuiet();
    ExtendSelection(GetCursorPos(), value);
}

void THexEditorData::SetReadOnlyFile(bool value)
{
    if (value && !fReadOnlyFile) {
        fReadOnlyFile = true;
        postStateChanged();
    }
}

void THexEditorData::SetModified(bool value)
{
    fOpenByte = -1;
    fModified = value;
    if (!value) {
        fCanUndo = false;
        clearMarks();
    }
    postStateChanged();
    emit Changed();
}

void THexEditorData::SetInsertOn(bool value)
{
    fOpenByte = -1;
    fInsertOn = value;
    clearMarks();
    keepCursorInData();
    postStateChanged();
    emit Changed();
}

void THexEditorData::SetNoSizeChange(bool value)
{
    fNoSizeChange = value;
    SetAllowInsertMode(fAllowInsertMode);
}

void THexEditorData::SetAllowInsertMode(bool value)
{
    fAllowInsertMode = value && !fNoSizeChange;
    keepCursorInData();
    postStateChanged();
    emit Changed();
}

void THexEditorData::SetTranslation(TTranslationType value)
{
    fTranslation = value;
    emit Changed();
}

void THexEditorData::SetSwapNibbles(bool value)
{
    fOpenByte = -1;
    fSwapNibbles = value;
    emit Changed();
}

void THexEditorData::adoptLoaded(const QString &fileName, bool readOnlyFile)
{
    fSize = fWork ? QFileInfo(fWork->fileName()).size() : 0;
    if (fWork) {
        struct stat st;
        if (::fstat(workFd(), &st) == 0)
            fSize = st.st_size;
    }
    fReadOnlyFile = readOnlyFile;
    invalidateCache();
    resetHistory();
    clearMarks();
    fModified = false;
    fIsSelecting = false;
    fSelST = fSelEN = fSelPO = -1;
    SetCursor(0, 0, false);
    if (!fileName.isNull())
        fFileName = fileName;
    postStateChanged();
    emit Changed();
}

std::unique_ptr<QTemporaryFile> THexEditorData::CopyToWorkFile(const QString &tempFolder,
                                                               const QString &fileName,
                                                               QString &error,
                                                               const std::atomic_bool *cancel)
{
    const int in = ::open(Platform::PathBytes(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = Platform::ErrorText(errno);
        return nullptr;
    }
    const auto closeIn = qScopeGuard([in] { ::close(in); });
    struct stat st;
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = Platform::ErrorText(errno ? errno : EINVAL);
        return nullptr;
    }
    auto work = newTemporary(tempFolder, ".BWF");
    if (!work) {
        error = Platform::ErrorText(errno ? errno : EIO);
        return nullptr;
    }
    const int out = work->handle();
    const qint64 size = st.st_size;
    int code = ::ftruncate(out, off_t(size)) != 0 ? errno : 0;
    // Only the data is copied: the holes of a sparse file stay holes.
    qint64 pos = 0;
    while (code == 0 && pos < size) {
        off_t data = ::lseek(in, off_t(pos), SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO)
                break;         // a hole up to the end
            data = off_t(pos); // no hole support: everything is data
        }
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0)
            hole = off_t(size);
        hole = std::min<off_t>(hole, off_t(size));
        code = copyRange(in, data, out, data, hole - data, cancel);
        pos = hole;
    }
    if (code == 0 && cancel && cancel->load())
        code = ECANCELED;
    if (code != 0) {
        error = Platform::ErrorText(code);
        return nullptr;
    }
    return work;
}

void THexEditorData::AdoptWorkFile(std::unique_ptr<QTemporaryFile> file,
                                   const QString &fileName,
                                   bool readOnlyFile)
{
    fWork = std::move(file);
    adoptLoaded(fileName, readOnlyFile);
}

bool THexEditorData::LoadFromFile(const QString &fileName, QString *error)
{
    QString reason;
    auto work = CopyToWorkFile(fTempFolder, fileName, reason);
    if (!work) {
        if (error)
            *error = reason;
        SetReadOnlyFile(true);
        return false;
    }
    const bool writable = ::access(Platform::PathBytes(fileName).constData(), W_OK) == 0;
    AdoptWorkFile(std::move(work), fileName, !writable);
    return true;
}

bool THexEditorData::LoadFromStream(QIODevice &strm, QString *error)
{
    auto work = newTemporary(fTempFolder, ".BWF");
    bool ok = work != nullptr && strm.seek(0);
    QByteArray block;
    qint64 at = 0;
    while (ok) {
        block = strm.read(kBlockSize);
        if (block.isEmpty())
            break;
        ok = pwriteAll(work->handle(), block.constData(), block.size(), at) == 0;
        at += block.size();
    }
    if (!ok) {
        if (error)
            *error = Platform::ErrorText(errno ? errno : EIO);
        return false;
    }
    AdoptWorkFile(std::move(work), QString(), fReadOnlyFile);
    return true;
}

bool THexEditorData::WriteFile(const QString &fileName,
                               QString &error,
                               const std::atomic_bool *cancel) const
{
    return WriteFileFrom(workFd(), fSize, fileName, error, cancel);
}

bool THexEditorData::WriteFileFrom(
    int fd, qint64 size, const QString &fileName, QString &error, const std::atomic_bool *cancel)
{
    const TSaveSource source = [fd](qint64 pos, char *data, qint64 size) {
        return fd < 0 ? EBADF : preadAll(fd, data, size, pos);
    };
    return SaveUserFileFrom(fileName, size, source, error, cancel);
}

bool THexEditorData::SaveToFile(const QString &fileName, QString *error)
{
    QString reason;
    if (fCreateBackup && fModified && fileName == fFileName && QFileInfo::exists(fileName)) {
        const QFileInfo info(fileName);
        const QString backup = info.path() + u'/' + info.completeBaseName() + fBackupExt;
        QString backupError;
        auto copy = CopyToWorkFile(fTempFolder, fileName, backupError);
        const int copyFd = copy ? copy->handle() : -1;
        const qint64 copySize = copy ? copy->size() : 0;
        if (!copy
            || !SaveUserFileFrom(
                backup,
                copySize,
                [copyFd](qint64 pos, char *data, qint64 size) {
                    return preadAll(copyFd, data, size, pos);
                },
                backupError)) {
            if (error)
                *error = backupError;
            return false;
        }
    }
    if (!WriteFile(fileName, reason)) {
        if (error)
            *error = reason;
        emit Changed();
        return false;
    }
    clearMarks();
    fModified = false;
    fReadOnlyFile = false;
    fFileName = fileName;
    resetHistory();
    emit Changed();
    return true;
}

bool THexEditorData::SaveToStream(QIODevice &strm)
{
    if (!fWork)
        return false;
    QByteArray block;
    for (qint64 at = 0; at < fSize;) {
        const qint64 n = std::min(kBlockSize, fSize - at);
        block.resize(int(n));
        if (!readAt(at, block.data(), n) || strm.write(block) != n)
            return false;
        at += n;
    }
    return true;
}

void THexEditorData::CreateEmptyFile(const QString &tempName)
{
    fWork.reset();
    fSize = 0;
    invalidateCache();
    fFileName = tempName;
    resetHistory();
    fSelST = fSelEN = fSelPO = -1;
    fIsSelecting = false;
    clearMarks();
    fModified = false;
    fReadOnlyFile = true;
    SetCursor(0, 0, false);
}

void THexEditorData::Undo()
{
    if (!fCanUndo || !fUndoFile || fUndoStarts.empty()) {
        resetHistory();
        emit Changed();
        return;
    }
    const int ufd = fUndoFile->handle();
    const qint64 start = fUndoStarts.back();
    char header[kRecordHeader + 1];
    if (preadAll(ufd, header, kRecordHeader + 1, start) != 0) {
        resetHistory();
        return;
    }
    const char *in = header;
    const auto kind = THexUndoKind(*in++);
    const bool oldMark = *in++ != 0;
    const bool oldModified = *in++ != 0;
    TCursorState cursor;
    cursor.Byte = getInt(in);
    cursor.Digit = *in++;
    cursor.InChars = *in++ != 0;
    const qint64 selST = getInt(in);
    const qint64 selEN = getInt(in);
    const qint64 selPO = getInt(in);
    const qint64 pos = getInt(in);
    const qint64 count = getInt(in);
    const qint64 count2 = getInt(in);
    const quint8 firstData = quint8(header[kRecordHeader]);
    const qint64 dataAt = start + kRecordHeader;

    // The recorded bytes go back from the stream into a gap opened at pos.
    const auto insertRecorded = [&](qint64 n) {
        if (rawInsertGap(pos, n))
            copyRange(ufd, dataAt, workFd(), pos, n, nullptr);
    };
    const auto restoreMark = [&] {
        if (oldMark)
            fChanged.insert(pos);
        else
            fChanged.erase(pos);
    };

    switch (kind) {
    case THexUndoKind::ByteChanged:
        if (IsInsertMode())
            clearMarks();
        writeByte(pos, firstData);
        restoreMark();
        break;
    case THexUndoKind::Removed:
        insertRecorded(count);
        cutMarks(pos);
        break;
    case THexUndoKind::InsertBuffer:
        rawRemove(pos, pos + count, cursor);
        cutMarks(pos);
        break;
    case THexUndoKind::ReplaceSelection:
        rawRemove(pos, pos + count, cursor);
        insertRecorded(count2);
        cutMarks(std::max<qint64>(0, pos - 1));
        break;
    case THexUndoKind::AppendBuffer:
        rawRemove(pos, pos + count, cursor);
        cutMarks(pos);
        break;
    case THexUndoKind::InsertNibble:
        // The step added a byte at the end: it goes again, so the length comes back too.
        rawDeleteNibble(pos, false);
        writeByte(pos, firstData);
        rawTruncate(fSize - 1);
        cutMarks(pos);
        restoreMark();
        break;
    case THexUndoKind::DeleteNibble:
        rawInsertNibble(pos, false);
        writeByte(pos, firstData);
        rawTruncate(fSize - 1);
        cutMarks(pos);
        restoreMark();
        break;
    case THexUndoKind::Convert:
        copyRange(ufd, dataAt, workFd(), pos, count, nullptr);
        break;
    }
    if (kind != THexUndoKind::ByteChanged)
        invalidateCache();

    // The recorded state.
    const qint64 digit = fSize > 0 ? cursor.Digit : 0;
    SetCursor(cursor.Byte, int(digit), cursor.InChars);
    // Recorded after the last byte in insert mode, undone in overwrite mode.
    keepCursorInData();
    fSelST = selST;
    fSelEN = selEN;
    fSelPO = selPO;
    fModified = oldModified;

    fUndoStarts.pop_back();
    fUndoEnd = start;
    ::ftruncate(ufd, off_t(start));
    --fUndoCount;
    if (fUndoStarts.empty()) {
        resetHistory();
    } else {
        char kindByte = 0;
        preadAll(ufd, &kindByte, 1, fUndoStarts.back());
        fUndoDesc = QString::fromLatin1(kUndoTexts[int(kindByte) & 7]);
        postStateChanged();
    }
    emit Changed();
}

void THexEditorData::DeleteSelection()
{
    const bool selection = fSelST >= 0;
    // After the last byte there is no byte of the cursor's to remove.
    if (!selection && fCursor >= fSize)
        return;
    const qint64 first = selection ? fSelST : GetCursorPos();
    const qint64 count = selection ? fSelEN - fSelST + 1 : 1;
    cutMarks(first);
    if (!admit(THexUndoKind::Removed, first, count, 0))
        return;
    TCursorState cursor{selection ? first : fCursor, selection ? 0 : fCursorDigit, fInChars};
    rawRemove(first, first + count, cursor);
}

bool THexEditorData::InsertBuffer(const char *buffer, qint64 size, qint64 pos)
{
    if (!admit(THexUndoKind::InsertBuffer, pos, size, 0))
        return false;
    const bool inserted = rawInsert(pos, buffer, size);
    cutMarks(pos);
    if (pos == GetCursorPos() && size > 0) {
        fSelPO = fSelST = pos;
        fSelEN = pos + size - 1;
        postStateChanged();
    }
    emit Changed();
    return inserted;
}

void THexEditorData::AppendBuffer(const char *buffer, qint64 size)
{
    const qint64 oldSize = fSize;
    if (!admit(THexUndoKind::AppendBuffer, oldSize, size, 0))
        return;
    cutMarks(oldSize);
    rawAppend(buffer, size);
    SetCursor(oldSize, 0, fInChars);
    if (size > 0) {
        fSelPO = fSelST = oldSize;
        fSelEN = oldSize + size - 1;
    }
    postStateChanged();
    emit Changed();
}

bool THexEditorData::ReplaceSelection(const char *buffer, qint64 size)
{
    if (fSelST < 0)
        return InsertBuffer(buffer, size, SelStart());
    if (fNoSizeChange) {
        if (size > SelCount()) {
            size = SelCount();
        } else if (size < SelCount()) {
            const qint64 start = std::min(SelStart(), SelEnd());
            SetSelStart(start);
            if (size > 0)
                SetSelEnd(start + size - 1);
        }
        if (fSelST < 0) // nothing left to replace in place
            return false;
    }
    const qint64 first = fSelST;
    if (!admit(THexUndoKind::ReplaceSelection, first, size, SelCount()))
        return false;
    const TCursorState remembered{fCursor, fCursorDigit, fInChars};
    rawRemove(first, fSelEN + 1, TCursorState{first, 0, fInChars});
    const bool inserted = rawInsert(first, buffer, size);
    cutMarks(first);
    if (remembered.Byte == first && first < fSize) {
        SetCursor(remembered.Byte, remembered.Digit, remembered.InChars);
        if (size > 0) {
            fSelPO = fSelST = first;
            fSelEN = first + size - 1;
        }
    }
    postStateChanged();
    emit Changed();
    return inserted;
}

bool THexEditorData::InsertNibble(qint64 pos, bool highNibble)
{
    if (fSize == 0) {
        clearSelectionQuiet();
        const char zero = 0;
        AppendBuffer(&zero, 1);
        return true;
    }
    if (pos < 0 || pos >= fSize || !admit(THexUndoKind::InsertNibble, pos, 0, 0))
        return false;
    clearSelectionQuiet();
    rawInsertNibble(pos, highNibble);
    cutMarks(pos);
    emit Changed();
    return true;
}

bool THexEditorData::DeleteNibble(qint64 pos, bool highNibble)
{
    if (pos < 0 || pos >= fSize || !admit(THexUndoKind::DeleteNibble, pos, 0, 0))
        return false;
    clearSelectionQuiet();
    rawDeleteNibble(pos, highNibble);
    cutMarks(pos);
    emit Changed();
    return true;
}

void THexEditorData::ConvertRange(qint64 from,
                                  qint64 to,
                                  TTranslationType transFrom,
                                  TTranslationType transTo)
{
    if (to < from || transFrom == transTo || to >= fSize || from < 0
        || !admit(THexUndoKind::Convert, from, to - from + 1, 0))
        return;
    QByteArray block;
    for (qint64 at = from; at <= to;) {
        const qint64 n = std::min(kBlockSize, to + 1 - at);
        block.resize(int(n));
        if (!readAt(at, block.data(), n))
            break;
        HexTranslation::ToAnsi(block, transFrom);
        HexTranslation::FromAnsi(block, transTo);
        writeAt(at, block.constData(), n);
        at += n;
    }
    invalidateCache();
    emit Changed();
}

void THexEditorData::OverwriteByte(qint64 pos, quint8 value)
{
    if (pos < 0 || pos >= fSize || readByte(pos) == value
        || !admit(THexUndoKind::ByteChanged, pos, 1, 0))
        return;
    writeByte(pos, value);
    if (!IsInsertMode())
        fChanged.insert(pos);
    emit Changed();
}

void THexEditorData::InsertDigit(int digit)
{
    // The nibble a digit goes into: the one shown first (the low one with SwapNibbles), or the
    // other.
    const auto inNibble = [this, digit](bool shownFirst) {
        return quint8(shownFirst != fSwapNibbles ? digit << 4 : digit);
    };
    if (fOpenByte >= 0 && fOpenByte == fCursor && fCursorDigit == 1 && !fInChars && fSelST < 0
        && fOpenByte < fSize) {
        // Not a step of its own: undoing the insertion takes the whole byte.
        const qint64 pos = fOpenByte;
        writeByte(pos, quint8(readByte(pos) | inNibble(false)));
        SetCursor(pos + 1, 0, false);
        return;
    }
    const char byte = char(inNibble(true));
    const bool selection = fSelST >= 0;
    const qint64 pos = selection ? fSelST : std::min(fCursor, fSize);
    if (!(selection ? ReplaceSelection(&byte, 1) : InsertBuffer(&byte, 1, pos)))
        return;
    clearSelectionQuiet();
    SetCursor(pos, 1, false);
    fOpenByte = pos;
}

void THexEditorData::RemoveOneByte(bool backspace)
{
    // After the last byte Backspace takes the last byte and the cursor stays at the end.
    const bool atEnd = fCursor >= fSize;
    const qint64 p = atEnd ? fSize : GetCursorPos();
    if (backspace) {
        if (p > 0 && admit(THexUndoKind::Removed, p - 1, 1, 0)) {
            rawRemove(p - 1, p, TCursorState{p - 1, 0, fInChars});
            cutMarks(p - 1);
            if (atEnd)
                SetCursor(fSize, 0, fInChars);
            else
                Seek(p - 1, 0, false);
        }
    } else if (fCursor < fSize && admit(THexUndoKind::Removed, p, 1, 0)) {
        rawRemove(p, p + 1, TCursorState{fCursor, fCursorDigit, fInChars});
        cutMarks(p);
    }
}

QByteArray THexEditorData::SearchPattern(const char *buffer,
                                         qint64 count,
                                         bool ignoreCase,
                                         bool searchText) const
{
    QByteArray pattern(buffer, count);
    if (searchText && fTranslation != ttAnsi)
        HexTranslation::FromAnsi(pattern, fTranslation);
    if (ignoreCase) {
        for (char &c : pattern)
            c = char(HexTranslation::AnsiLower(uchar(c)));
    }
    return pattern;
}

qint64 THexEditorData::Find(const char *buffer,
                            qint64 count,
                            qint64 start,
                            qint64 end,
                            bool ignoreCase,
                            bool searchText,
                            const std::atomic_bool *cancel) const
{
    if (count <= 0)
        return -1;
    return FindIn(workFd(),
                  fSize,
                  SearchPattern(buffer, count, ignoreCase, searchText),
                  start,
                  end,
                  ignoreCase,
                  false,
                  cancel);
}

qint64 THexEditorData::FindBackward(const char *buffer,
                                    qint64 count,
                                    qint64 start,
                                    bool ignoreCase,
                                    bool searchText,
                                    const std::atomic_bool *cancel) const
{
    if (count <= 0)
        return -1;
    return FindIn(workFd(),
                  fSize,
                  SearchPattern(buffer, count, ignoreCase, searchText),
                  start,
                  fSize - 1,
                  ignoreCase,
                  true,
                  cancel);
}

qint64 THexEditorData::FindIn(int fd,
                              qint64 size,
                              const QByteArray &pattern,
                              qint64 start,
                              qint64 end,
                              bool ignoreCase,
                              bool backwards,
                              const std::atomic_bool *cancel)
{
    const qint64 count = pattern.size();
    if (fd < 0 || count <= 0)
        return -1;
    const auto lower = [ignoreCase](QByteArray &block) {
        if (ignoreCase) {
            for (char &c : block)
                c = char(HexTranslation::AnsiLower(uchar(c)));
        }
    };
    QByteArray block;
    if (!backwards) {
        end = std::min(end, size - 1);
        start = std::max<qint64>(0, start);
        if (end + 1 < start + count)
            return -1;
        // Blocks overlap by count - 1 bytes so that a match across their border is seen.
        for (qint64 at = start; at + count <= end + 1;) {
            if (cancel && cancel->load())
                return -1;
            const qint64 n = std::min(kBlockSize + count - 1, end + 1 - at);
            block.resize(int(n));
            if (preadAll(fd, block.data(), n, at) != 0)
                return -1;
            lower(block);
            const void *hit
                = ::memmem(block.constData(), size_t(n), pattern.constData(), size_t(count));
            if (hit)
                return at + (static_cast<const char *>(hit) - block.constData());
            at += n - count + 1;
        }
        return -1;
    }
    start = std::min(start, size - count);
    if (start < 0)
        return -1;
    // Blocks end at the last byte a match starting at or before start may use.
    for (qint64 blockEnd = start + count; blockEnd >= count;) {
        if (cancel && cancel->load())
            return -1;
        const qint64 from = std::max<qint64>(0, blockEnd - kBlockSize - count + 1);
        const qint64 n = blockEnd - from;
        block.resize(int(n));
        if (preadAll(fd, block.data(), n, from) != 0)
            return -1;
        lower(block);
        const auto hit
            = std::find_end(block.cbegin(), block.cend(), pattern.cbegin(), pattern.cend());
        if (hit != block.cend())
            return from + (hit - block.cbegin());
        if (from == 0)
            break;
        blockEnd = from + count - 1;
    }
    return -1;
}

bool THexEditorData::Seek(qint64 offset, int origin, bool failIfOutOfRange)
{
    qint64 target;
    switch (origin) {
    case 0:
        target = offset;
        break;
    case 1:
        target = offset + GetCursorPos();
        break;
    case 2:
        target = offset + fSize - 1;
        break;
    default:
        target = GetCursorPos();
    }
    if (fSize == 0)
        return false;
    if (target < 0) {
        if (failIfOutOfRange)
            return false;
        target = 0;
    }
    if (target >= fSize) {
        if (failIfOutOfRange)
            return false;
        target = fSize - 1;
    }
    SetSelStart(target);
    return true;
}

QByteArray THexEditorData::BufferFromFile(qint64 pos, qint64 &count) const
{
    if (pos < 0 || pos >= fSize)
        throw std::runtime_error("Invalid BufferFromFile argument");
    count = std::min(count, fSize - pos);
    QByteArray block(int(std::max<qint64>(0, count)), Qt::Uninitialized);
    if (!readAt(pos, block.data(), block.size())) {
        count = 0;
        return {};
    }
    return block;
}

quint8 THexEditorData::GetMemory(qint64 index) const
{
    if (index < 0 || index >= fSize)
        throw std::runtime_error("Invalid GetMemory index");
    return readByte(index);
}

void THexEditorData::SetMemory(qint64 index, quint8 value)
{
    if (index < 0 || index >= fSize)
        throw std::runtime_error("Invalid SetMemory index");
    const char byte = char(value);
    writeAt(index, &byte, 1);
    invalidateCache();
}

qint64 THexEditorData::GetMarker(int index) const
{
    if (index < 0 || index > 9)
        throw std::runtime_error("SetMarker : Invalid marker index");
    return fMarker[index];
}

void THexEditorData::SetMarker(int index, qint64 line)
{
    if (index < 0 || index > 9)
        throw std::runtime_error("SetMarker : Invalid marker index");
    if (fMarker[index] != line) {
        fMarker[index] = line;
        emit Changed();
    }
}

QByteArray THexEditorData::AsText() const
{
    qint64 count = fSize;
    return fSize > 0 ? BufferFromFile(0, count) : QByteArray();
}

void THexEditorData::SetAsText(const QByteArray &text)
{
    if (fSize > 0)
        SetSelection(0, fSize - 1);
    QByteArray bytes = text;
    HexTranslation::FromAnsi(bytes, fTranslation);
    ReplaceSelection(bytes.constData(), bytes.size());
}

QByteArray THexEditorData::AsHex() const
{
    const QByteArray hex = AsText().toHex().toUpper();
    if (!fSwapNibbles)
        return hex;
    QByteArray swapped = hex;
    for (qsizetype i = 0; i + 1 < swapped.size(); i += 2)
        std::swap(swapped[i], swapped[i + 1]);
    return swapped;
}

void THexEditorData::SetAsHex(const QByteArray &hex)
{
    QByteArray digits;
    for (const char c : hex) {
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits.append(c);
    }
    if (digits.size() % 2)
        digits.chop(1);
    QByteArray bytes = QByteArray::fromHex(digits);
    if (fSwapNibbles) {
        for (char &b : bytes)
            b = char(((uchar(b) & 0x0F) << 4) | (uchar(b) >> 4));
    }
    if (fSize > 0)
        SetSelection(0, fSize - 1);
    ReplaceSelection(bytes.constData(), bytes.size());
}
