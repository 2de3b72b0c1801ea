/*
 * Parses and edits the icon entry of a folder's settings text, line by line. Reading and editing
 * share the same two line tests, so they agree on what a group header and an Icon line are. Tests
 * run on trimmed copies while the edit keeps the raw pieces, so joining them restores the other
 * lines. Only one function opens a file; storing an edited text is left to the caller.
 */
#include "platform/directoryicon.h"

#include <QFile>
#include <QList>

namespace {

const QByteArray kGroup = QByteArrayLiteral("[Desktop Entry]");
const QByteArray kKey = QByteArrayLiteral("Icon");

// The key of an "Icon=..." line (spaces around "=" allowed), not "Icon[de]=".
bool isIconLine(const QByteArray &line)
{
    const QByteArray trimmed = line.trimmed();
    if (!trimmed.startsWith(kKey))
        return false;
    // For "Icon = folder" the rest is "= folder" and matches; for "Icon[de]=x" it is "[de]=x" and
    // does not.
    return trimmed.mid(kKey.size()).trimmed().startsWith('=');
}

bool isGroupLine(const QByteArray &line)
{
    return line.trimmed().startsWith('[');
}

} // namespace

namespace Platform {

QString DirectoryIconOf(const QByteArray &text)
{
    bool inGroup = false;
    QString icon;
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        // Any line starting with "[" ends the current group, so an Icon line of another group is
        // not taken.
        if (isGroupLine(line))
            inGroup = line == kGroup;
        else if (inGroup && isIconLine(line))
            icon = QString::fromUtf8(line.mid(line.indexOf('=') + 1).trimmed());
    }
    return icon;
}

QString ReadDirectoryIcon(const QByteArray &folderPath)
{
    QFile file(QString::fromLocal8Bit(folderPath + '/' + DirectoryFileName));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return DirectoryIconOf(file.read(64 * 1024));
}

QByteArray WithDirectoryIcon(const QByteArray &text, const QString &icon)
{
    // Splitting an empty text would give one empty piece, not an empty list.
    QList<QByteArray> lines = text.isEmpty() ? QList<QByteArray>() : text.split('\n');
    // A text ending in a line break splits into a last empty piece: kept as it is.
    const QByteArray newLine = kKey + '=' + icon.toUtf8();
    int groupStart = -1;
    int groupEnd = -1; // the line after the group's last line
    bool inGroup = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (isGroupLine(line)) {
            if (inGroup && groupEnd < 0)
                groupEnd = i;
            inGroup = line == kGroup;
            if (inGroup && groupStart < 0)
                groupStart = i;
            continue;
        }
        if (inGroup && isIconLine(line)) {
            if (icon.isEmpty()) {
                lines.removeAt(i);
                // The next line has moved up to this index; without the step back it would be
                // skipped.
                --i;
            } else {
                // The split is at the line feed alone, so a CRLF text keeps its carriage return in
                // the piece and the new line needs one too.
                const bool cr = lines[i].endsWith('\r');
                lines[i] = cr ? newLine + '\r' : newLine;
                return lines.join('\n');
            }
        }
    }
    if (icon.isEmpty())
        return lines.join('\n');
    if (groupStart < 0) {
        // A new group at the end.
        QByteArray result = text;
        if (!result.isEmpty() && !result.endsWith('\n'))
            result += '\n';
        return result + kGroup + '\n' + newLine + '\n';
    }
    if (groupEnd < 0)
        groupEnd = lines.size();
    // After the group's last line that is not blank.
    int at = groupEnd;
    // "[Desktop Entry]", "Name=a" and a last empty piece give groupEnd 3; at drops to 2, so the
    // icon lands right after Name. The bound keeps it below the header.
    while (at > groupStart + 1 && lines[at - 1].trimmed().isEmpty())
        --at;
    lines.insert(at, newLine);
    QByteArray result = lines.join('\n');
    if (!text.isEmpty() && text.endsWith('\n') && !result.endsWith('\n'))
        result += '\n';
    return result;
}

bool DirectoryTextIsEmpty(const QByteArray &text)
{
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        // Any other line counts as content, even a "#" comment.
        if (!line.isEmpty() && !isGroupLine(line))
            return false;
    }
    return true;
}

} // namespace Platform
