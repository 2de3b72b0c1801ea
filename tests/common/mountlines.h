#pragma once

// Lines of a made-up mount table in the kernel's mountinfo form, for tests that point the drive
// list or the path probe at a file of their own.

#include <QByteArray>
#include <QString>

// One line: major:minor numbers, mount point (blanks escaped as the kernel does), type, source.
inline QByteArray MountLine(int id,
                            const QString &numbers,
                            const QString &mountPoint,
                            const QString &fsType,
                            const QString &source)
{
    QString escaped = mountPoint;
    escaped.replace(u' ', QStringLiteral("\\040"));
    return QStringLiteral("%1 1 %2 / %3 rw,relatime - %4 %5 rw\n")
        .arg(id)
        .arg(numbers, escaped, fsType, source)
        .toUtf8();
}

// The same with the numbers 0:id.
inline QByteArray
MountLine(int id, const QString &mountPoint, const QString &fsType, const QString &source)
{
    return MountLine(id, QStringLiteral("0:%1").arg(id), mountPoint, fsType, source);
}
