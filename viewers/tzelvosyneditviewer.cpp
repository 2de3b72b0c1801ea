#include "viewers/tzelvosyneditviewer.h"

#include "filesystem/tzelvofile.h"
#include "filesystem/zelvofiletypes.h"
#include "foundation/pathhelpers.h"
#include "platform/rawfiles.h"
#include "viewers/tsyneditframe.h"
#include "viewers/ttextfilereader.h"
#include "viewers/tzelvoviewers.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Extensions offered without reading the content, for items that are not on the file system.
const QString kVirtualTextExtensions
    = QStringLiteral(".txt;.php;.ini;.xml;.csv;.html;.bat;.pas;.cpp;.cs;.srt;.url;.rc;");

// Opens path for reading when it leads to a regular file. O_NONBLOCK: a FIFO swapped in between
// the check and the open must not hold the caller; it is refused by the fstat after the open.
int openRegular(const QString &path, struct stat &st)
{
    const int fd = ::open(Platform::PathBytes(path).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -errno;
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = EINVAL;
    if (error != 0) {
        ::close(fd);
        return -error;
    }
    return fd;
}

// Reads up to size bytes from the start; 0 or the errno.
int readAll(int fd, char *data, qint64 size, qint64 &done)
{
    done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size_t(size - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        done += n;
    }
    return 0;
}

} // namespace

TZelvoSynEditViewer::TZelvoSynEditViewer(TZelvoFolder *folder, TZelvoFile *item)
    : TZelvoViewer(folder, item, NeedsDownload())
{}

TZelvoViewerCapabilities TZelvoSynEditViewer::CanView(const TZelvoFile *item,
                                                      TZelvoViewerCapabilities filter)
{
    if (!item || !filter.Contains(vcFrame) || item->GetSize() > kMaxSize)
        return {};
    if (!item->IsFileSystem()) {
        if (IsExtInList(item->GetExtension(), kVirtualTextExtensions))
            return {vcFrame};
        return {};
    }
    const QString path = item->GetFileSystemPath();
    if (path.isEmpty() || !LooksLikeText(path))
        return {};
    return {vcFrame};
}

bool TZelvoSynEditViewer::LooksLikeText(const QString &path)
{
    struct stat st = {};
    const int fd = openRegular(path, st);
    if (fd < 0)
        return false;
    const Platform::ScopedFd guard(fd);
    QByteArray head(qsizetype(qMin<qint64>(st.st_size, kTestSize)), Qt::Uninitialized);
    qint64 got = 0;
    if (readAll(fd, head.data(), head.size(), got) != 0)
        return false;
    // The file may have shrunk since fstat.
    head.truncate(qsizetype(got));
    if (head.startsWith("\xFE\xFF"))
        return false;
    if (head.startsWith("\xFF\xFE")) {
        const qsizetype units = (head.size() - 2) / 2;
        const char *data = head.constData() + 2;
        for (qsizetype i = 0; i < units; ++i) {
            if (data[2 * i] == 0 && data[2 * i + 1] == 0)
                return false;
        }
        return true;
    }
    return !head.contains('\0');
}

QWidget *TZelvoSynEditViewer::CreateViewFrame(QWidget *owner)
{
    struct stat st = {};
    const int fd = openRegular(FileName(), st);
    if (fd < 0) {
        throw EZelvoFileException(QStringLiteral("Cannot open file \"%1\". %2")
                                      .arg(FileName(), Platform::ErrorText(-fd)));
    }
    // Never more than the size step allows, whatever the file grew to since it was offered.
    auto reader = std::make_unique<TTextFileReader>(fd, qMin<qint64>(st.st_size, kMaxSize));
    TTextFileReader::TPiece first;
    if (const int error = reader->Next(kFirstScreenSize, first); error != 0) {
        throw EZelvoFileException(QStringLiteral("Cannot read file \"%1\". %2")
                                      .arg(FileName(), Platform::ErrorText(error)));
    }
    auto *frame = new TSynEditFrame(owner);
    frame->SetText(first.Utf8);
    if (!reader->AtEnd())
        frame->LoadRest(std::move(reader));
    return frame;
}

void RegisterTextViewer()
{
    GlobalViewers().RegisterViewers({&ZelvoViewerClass<TZelvoSynEditViewer>()});
}
