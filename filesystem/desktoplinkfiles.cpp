/*
 * Reads and writes small desktop entry files that link to a local file. The two readers share one
 * parser, which takes Type and URL from the entry group, and an unreadable file looks the same to
 * them as one without these keys. The writer creates a new file only, and removes it again when
 * the content cannot be written completely.
 */
#include "filesystem/desktoplinkfiles.h"

#include "platform/rawfiles.h"

#include <QFile>
#include <QPair>
#include <QStringList>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Link files are a few lines; anything larger is no link file and is not read whole.
constexpr qsizetype kDesktopLinkMaxBytes = 64 * 1024;

QByteArray desktopLinkRead(const QByteArray &path)
{
    // O_NONBLOCK: a FIFO named "x.desktop" must not hold the caller.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return {};
    // One byte beyond the limit is requested to tell a full file from an oversized one: 65536
    // bytes are accepted, 65537 give an empty result.
    const QByteArray data = Platform::ReadUpTo(fd, kDesktopLinkMaxBytes + 1);
    ::close(fd);
    if (data.size() > kDesktopLinkMaxBytes)
        return {};
    return data;
}

// The escapes of a desktop entry's string values.
QString desktopLinkUnescape(const QString &value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != u'\\' || i + 1 == value.size()) {
            result.append(c);
            continue;
        }
        // The increment consumes the escaped character, so in a doubled backslash followed by n
        // the second backslash is not taken as the start of a line break. Unknown escapes lose the
        // backslash and keep the character.
        switch (value.at(++i).unicode()) {
        case 's':
            result.append(u' ');
            break;
        case 'n':
            result.append(u'\n');
            break;
        case 't':
            result.append(u'\t');
            break;
        case 'r':
            result.append(u'\r');
            break;
        default:
            result.append(value.at(i));
        }
    }
    return result;
}

QString desktopLinkEscape(const QString &value)
{
    QString result = value;
    // Backslashes are doubled first; done last, this would also double those added for line
    // breaks. A raw line break in the name would end the Name line and start another entry line.
    result.replace(u'\\', QLatin1String("\\\\"));
    result.replace(u'\n', QLatin1String("\\n"));
    result.replace(u'\r', QLatin1String("\\r"));
    return result;
}

// The values of Type and URL in the [Desktop Entry] group of the file; empty when unread.
QPair<QString, QString> desktopEntryTypeAndUrl(const QByteArray &path)
{
    const QByteArray data = desktopLinkRead(path);
    if (data.isEmpty())
        return {};
    bool inEntry = false;
    QString type;
    QString url;
    for (const QString &rawLine : QString::fromUtf8(data).split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Any other group header switches reading off, so a URL in a later group is ignored.
            // Within the entry group the last of several equal keys wins.
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        // Splits at the first equals sign, so a URL that contains more of them stays whole.
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = desktopLinkUnescape(line.mid(equals + 1).trimmed());
        if (key == QLatin1String("Type"))
            type = value;
        else if (key == QLatin1String("URL"))
            url = value;
    }
    return {type, url};
}

} // namespace

bool IsDesktopLinkFileName(const QString &name)
{
    // The suffix itself has 8 characters, so a file named just ".desktop" does not count. The
    // comparison is case-sensitive.
    return name.size() > 8 && name.endsWith(QLatin1String(".desktop"));
}

QString DesktopLinkFileTarget(const QByteArray &path)
{
    const auto [type, url] = desktopEntryTypeAndUrl(path);
    if (type != QLatin1String("Link") || url.isEmpty())
        return {};
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid() || !address.isLocalFile())
        return {};
    return address.toLocalFile();
}

bool IsDesktopApplicationFile(const QByteArray &path)
{
    // Without a slash the index is -1 and the whole path is taken as the name. The name is tested
    // first, so files with other names are never opened here.
    const qsizetype slash = path.lastIndexOf('/');
    return IsDesktopLinkFileName(QFile::decodeName(path.mid(slash + 1)))
           && desktopEntryTypeAndUrl(path).first == QLatin1String("Application");
}

bool WriteDesktopLinkFile(const QString &linkPath,
                          const QString &targetPath,
                          const QString &name,
                          QString *error)
{
    const QByteArray content
        = (QLatin1String("[Desktop Entry]\nType=Link\nName=") + desktopLinkEscape(name)
           + QLatin1String("\nURL=")
           + QString::fromLatin1(QUrl::fromLocalFile(targetPath).toEncoded()) + u'\n')
              .toUtf8();
    const QByteArray path = QFile::encodeName(linkPath);
    // O_EXCL makes the call fail when the name exists, even as a symbolic link. The unlink calls
    // below therefore concern a file that this call has created.
    const int fd
        = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    const auto fail = [error](int code) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(code));
        return false;
    };
    if (fd < 0)
        return fail(errno);
    qsizetype written = 0;
    while (written < content.size()) {
        const ssize_t put
            = ::write(fd, content.constData() + written, size_t(content.size() - written));
        if (put < 0 && errno == EINTR)
            continue;
        // A write may take only part of the data, so the loop continues from the count reached. A
        // result of 0 sets no errno and is reported as EIO rather than retried forever. The code
        // is saved before close and unlink can change errno.
        if (put <= 0) {
            const int code = put < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(path.constData());
            return fail(code);
        }
        written += put;
    }
    // Some file systems report a failed write only on close, so this result decides too.
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(path.constData());
        return fail(code);
    }
    return true;
}
