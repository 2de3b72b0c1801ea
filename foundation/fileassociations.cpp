#include "foundation/fileassociations.h"

#include "foundation/browserlauncher.h"
#include "foundation/settingsfiles.h"
#include "platform/rawfiles.h"
#include "platform/registrystore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace fileassociations {

const QString kPreviousValue = QStringLiteral("ZelvoPrevious");
const QByteArray kDefaultGroup = "[Default Applications]";
// The readers of mimeapps.list stop there too (browserlauncher.cpp).
constexpr qint64 kMaxListSize = 1024 * 1024;

QString zelvoId()
{
    return QString::fromLatin1(kZelvoDesktopId);
}

bool fail(TAssociationFailure *failure, const QString &file, const QString &reason)
{
    if (failure)
        *failure = {file, reason};
    return false;
}

// Reads a whole mimeapps.list; a missing file is empty.
bool readList(const QString &path, QByteArray &content, TAssociationFailure *failure)
{
    content.clear();
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return fail(failure, path, file.errorString());
    content = file.read(kMaxListSize + 1);
    if (content.size() > kMaxListSize)
        return fail(failure, path, Platform::ErrorText(EFBIG));
    return true;
}

// Writes one of the user's files whole or not at all. A file the user made read-only stays as
// it is: it is refused, not replaced (a new file beside it would not ask for its permissions).
bool saveFile(const QString &path, const QByteArray &content, TAssociationFailure *failure)
{
    struct stat st;
    const QByteArray bytes = QFile::encodeName(path);
    if (::stat(bytes.constData(), &st) == 0 && S_ISREG(st.st_mode)
        && (::access(bytes.constData(), W_OK) != 0 || (st.st_mode & 0222) == 0))
        return fail(failure, path, Platform::ErrorText(EACCES));
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(failure, folder, Platform::ErrorText(errno ? errno : EACCES));
    QString error;
    const auto source = [&content](qint64 pos, char *data, qint64 size) {
        std::memcpy(data, content.constData() + pos, size_t(size));
        return 0;
    };
    if (!SaveUserFileFrom(path, content.size(), source, error))
        return fail(failure, path, error);
    return true;
}

// The program's entry, written when it is missing or its program is not there any more (the
// program was moved): a default naming it would open nothing.
bool ensureDesktopEntry(const QStringList &mimeTypes, TAssociationFailure *failure)
{
    const QString path = UserApplicationsFolder() + u'/' + zelvoId();
    if (QFileInfo::exists(path) && !DesktopEntryProgram(path).isEmpty())
        return true;
    return saveFile(
        path, ZelvoDesktopEntry(QCoreApplication::applicationFilePath(), mimeTypes), failure);
}

// Where the type's default is written: the first file of the search order that names one, when
// it is the user's, since it would otherwise hide ours; else the user's plain file, which comes
// before every other.
QString targetList(const QString &mimeType)
{
    for (const TMimeAppsFile &file : MimeAppsFiles()) {
        if (DefaultApplicationsOfFile(file.Path, mimeType).isEmpty())
            continue;
        if (file.UserLevel)
            return file.Path;
        break;
    }
    return UserConfigFolder() + QStringLiteral("/mimeapps.list");
}

bool isGroupLine(const QByteArray &line)
{
    return line.trimmed().startsWith('[');
}

// The key of a "key=value" line; empty for comments and other lines.
QByteArray keyOf(const QByteArray &line)
{
    const QByteArray trimmed = line.trimmed();
    const qsizetype equals = trimmed.indexOf('=');
    if (trimmed.startsWith('#') || equals <= 0)
        return {};
    return trimmed.left(equals).trimmed();
}

} // namespace fileassociations

QString MimeTypeOfExtension(const QString &extension)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("x") + extension,
                                                           QMimeDatabase::MatchExtension);
    return type.isDefault() ? QString() : type.name();
}

bool IsDefaultForMimeType(const QString &mimeType)
{
    return !mimeType.isEmpty() && DefaultApplicationId(mimeType) == fileassociations::zelvoId();
}

bool SetDefaultForExtension(const QString &extension,
                            const QString &mimeType,
                            bool on,
                            const QStringList &entryMimeTypes,
                            TAssociationFailure *failure)
{
    using namespace fileassociations;
    if (mimeType.isEmpty())
        return fail(failure, extension, QString());
    const QString id = zelvoId();
    const QString key = QStringLiteral("\\Software\\Classes\\") + extension;
    if (on && !Platform::RegistryValueExists(key, kPreviousValue)) {
        QString previous = DefaultApplicationId(mimeType);
        if (previous == id)
            previous.clear();
        if (!Platform::WriteRegistryValue(key, kPreviousValue, previous))
            return fail(failure, Platform::RegistryFile(), QString());
    }
    if (on && !ensureDesktopEntry(entryMimeTypes, failure))
        return false;

    const QString path = targetList(mimeType);
    QByteArray content;
    if (!readList(path, content, failure))
        return false;
    const QStringList ids = DefaultApplicationsOfFile(path, mimeType);
    QStringList wanted;
    if (on) {
        wanted << id;
    } else {
        // A default that someone else set since is not ours to change.
        if (!ids.contains(id))
            return true;
        const QString previous = Platform::ReadRegistryString(key, kPreviousValue);
        if (!previous.isEmpty() && previous != id && IsDesktopApplicationInstalled(previous))
            wanted << previous;
    }
    for (const QString &other : ids) {
        if (!wanted.contains(other) && other != id)
            wanted << other;
    }
    if (wanted == ids)
        return true;
    return saveFile(path, WithDefaultApplications(content, mimeType, wanted), failure);
}

QByteArray ZelvoDesktopEntry(const QString &program, const QStringList &mimeTypes)
{
    QByteArray types;
    for (const QString &type : mimeTypes)
        types += type.toUtf8() + ';';
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Zelvo\n"
           "GenericName=File Manager\n"
           "Comment=Manage files in two panels\n"
           "Exec="
           + QuoteExecArgument(program).toUtf8()
           + " %f\n"
             "Icon=zelvo\n"
             "Terminal=false\n"
             "Categories=Qt;System;FileTools;FileManager;\n"
             "MimeType="
           + types
           + "\n"
             "StartupNotify=true\n";
}

QString QuoteExecArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool quote
        = argument.isEmpty() || std::any_of(argument.begin(), argument.end(), [](QChar c) {
              return reserved.contains(c);
          });
    QString word;
    for (const QChar c : argument) {
        if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            word += u'\\';
        word += c;
    }
    if (quote)
        word = u'"' + word + u'"';
    word.replace(u'%', QStringLiteral("%%"));
    // Then the escapes of a string value.
    QString value;
    for (const QChar c : word) {
        if (c == u'\\')
            value += QStringLiteral("\\\\");
        else if (c == u'\n')
            value += QStringLiteral("\\n");
        else if (c == u'\t')
            value += QStringLiteral("\\t");
        else if (c == u'\r')
            value += QStringLiteral("\\r");
        else
            value += c;
    }
    return value;
}

QByteArray
WithDefaultApplications(const QByteArray &content, const QString &mimeType, const QStringList &ids)
{
    using namespace fileassociations;
    const QByteArray type = mimeType.toUtf8();
    QByteArray line;
    if (!ids.isEmpty())
        line = type + '=' + ids.join(u';').toUtf8() + ';';

    // Lines without their '\n'; the last is what follows the last '\n'.
    QList<QByteArray> lines = content.split('\n');
    qsizetype group = -1;
    for (qsizetype i = 0; i < lines.size() && group < 0; ++i) {
        if (lines[i].trimmed() == kDefaultGroup)
            group = i;
    }
    if (group < 0) {
        if (line.isEmpty())
            return content;
        QByteArray result = content;
        if (!result.isEmpty() && !result.endsWith('\n'))
            result += '\n';
        if (!result.isEmpty() && !result.endsWith("\n\n"))
            result += '\n';
        return result + kDefaultGroup + '\n' + line + '\n';
    }
    qsizetype lastKey = group;
    for (qsizetype i = group + 1; i < lines.size() && !isGroupLine(lines[i]); ++i) {
        const QByteArray key = keyOf(lines[i]);
        if (key.isEmpty())
            continue;
        if (key == type) {
            if (line.isEmpty()) {
                lines.removeAt(i);
            } else {
                // A line ended by "\r\n" keeps its ending.
                lines[i] = lines[i].endsWith('\r') ? line + '\r' : line;
            }
            return lines.join('\n');
        }
        lastKey = i;
    }
    if (line.isEmpty())
        return content;
    if (lines[lastKey].endsWith('\r'))
        line += '\r';
    // After a last line without its '\n' the new line ends the file with one.
    if (lastKey + 1 == lines.size())
        lines.append(QByteArray());
    lines.insert(lastKey + 1, line);
    return lines.join('\n');
}
