#include "specialops/splitparts.h"

#include "foundation/sizetexts.h"
#include "platform/entrypaths.h"
#include "platform/rawfiles.h"

#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace splitparts {

QByteArray PartPath(const QByteArray &base, qint64 n)
{
    char extension[32];
    std::snprintf(extension, sizeof extension, ".%.3lld", static_cast<long long>(n));
    return base + extension;
}

qint64 PartNumber(const QByteArray &name, const QByteArray &stemName)
{
    if (name.size() < stemName.size() + 4 || !name.startsWith(stemName)
        || name.at(stemName.size()) != '.')
        return -1;
    const QByteArray digits = name.mid(stemName.size() + 1);
    if (digits.size() > 18)
        return -1;
    for (const char c : digits)
        if (c < '0' || c > '9')
            return -1;
    const qint64 n = digits.toLongLong();
    // "a.0001" is no part of a: PartPath never writes it.
    return PartPath(QByteArray(), n) == '.' + digits ? n : -1;
}

qint64 HighestPartNumber(const QByteArray &stem)
{
    const QByteArray stemName = Platform::NameOfPathBytes(stem);
    Platform::RawDirectory folder;
    if (folder.Open(Platform::FolderOfPathBytes(stem)) != 0)
        return -1;
    qint64 highest = -1;
    Platform::RawDirectory::Entry entry;
    while (folder.Next(entry))
        highest = std::max(
            highest, PartNumber(QByteArray(entry.name, qsizetype(entry.nameLength)), stemName));
    return highest;
}

qint64 SplitSizeFromText(const QString &text, int unit, const QStringList &presets)
{
    static const QRegularExpression leading(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)"));
    QString number = text;
    if (const qsizetype comma = number.indexOf(u','); comma >= 0)
        number[comma] = u'.';
    const QRegularExpressionMatch match = leading.match(number);
    const double value = match.hasMatch() ? match.captured(0).trimmed().toDouble() : 0.0;
    static constexpr double kUnits[] = {1.0, 1024.0, 1048576.0, 1073741824.0, 1099511627776.0};
    double size;
    if (unit >= 1 && unit <= 5)
        size = value * kUnits[unit - 1];
    else
        size = double(SizeTextToBytes(text));
    for (qsizetype i = 1; i < presets.size(); ++i) {
        if (text.compare(presets.at(i), Qt::CaseInsensitive) == 0) {
            size = std::nearbyint(size * 0.99); // halves to even
            break;
        }
    }
    if (!(size < 9.2e18))
        return std::numeric_limits<qint64>::max();
    if (!(size > -9.2e18))
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(size));
}

QByteArray MergeScriptName(const QByteArray &sourceName)
{
    return "Merge '" + sourceName + "'.sh";
}

QByteArray ShellQuote(const QByteArray &bytes)
{
    QByteArray quoted = bytes;
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}

QByteArray MergeScript(const QByteArray &name, const QList<QByteArray> &parts)
{
    QByteArray script = "#!/bin/sh\n"
                        "echo 'This script merges the split files'\n"
                        "cd -- \"$(dirname -- \"$0\")\" || exit 1\n"
                        "set -C\n"
                        "cat --";
    for (const QByteArray &part : parts)
        script += ' ' + ShellQuote(part);
    script += " > " + ShellQuote(name) + '\n';
    return script;
}

TPartSet::~TPartSet()
{
    if (fKept)
        return;
    for (const TPart &part : std::as_const(fParts))
        ::unlinkat(fDirFd, (part.named ? part.name : part.hidden).constData(), 0);
}

void TPartSet::Add(const QByteArray &hiddenName, const QByteArray &name, bool replace)
{
    fParts.append({hiddenName, name, replace});
    fNames.append(name);
}

int TPartSet::Commit(QByteArray &failedName)
{
    for (TPart &part : fParts) {
        int error = 0;
        if (part.replace) {
            // A file never takes the place of a folder.
            struct stat there = {};
            if (::fstatat(fDirFd, part.name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISDIR(there.st_mode))
                error = EISDIR;
            else if (::renameat(fDirFd, part.hidden.constData(), fDirFd, part.name.constData())
                     != 0)
                error = errno;
        } else {
            error = Platform::RenameNoReplaceAt(fDirFd, part.hidden, fDirFd, part.name);
        }
        if (error) {
            failedName = part.name;
            return error;
        }
        part.named = true;
    }
    return 0;
}

} // namespace splitparts
