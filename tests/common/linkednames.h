#pragma once

// A second name for a file that a save must write through: a symbolic link to it, or another
// hard link of it. After the save the name must still be what it was made.

#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

namespace linkednames {

// Makes name a symbolic link to real, or a second hard link of it.
inline bool Make(const QString &real, const QString &name, bool symbolic)
{
    const QByteArray from = QFile::encodeName(real);
    const QByteArray to = QFile::encodeName(name);
    return (symbolic ? ::symlink(from.constData(), to.constData())
                     : ::link(from.constData(), to.constData()))
           == 0;
}

// Whether name is still a symbolic link, or still one file with real (two names).
inline bool StillLinked(const QString &real, const QString &name, bool symbolic)
{
    struct stat realStat, nameStat;
    if (::stat(QFile::encodeName(real).constData(), &realStat) != 0
        || ::lstat(QFile::encodeName(name).constData(), &nameStat) != 0)
        return false;
    return symbolic ? S_ISLNK(nameStat.st_mode)
                    : nameStat.st_ino == realStat.st_ino && realStat.st_nlink == 2;
}

} // namespace linkednames
