/*
 * Resolves relative paths against one temporary root and does the file work there. A failed write
 * or folder creation ends the test program with qFatal, while an unreadable file reads as empty.
 */
#include "tests/common/temptree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TempTree::TempTree()
    : fDir(QDir::tempPath() + QStringLiteral("/zelvo-test-XXXXXX"))
{}

QString TempTree::path(const QString &relative) const
{
    // Joining an empty name would leave a trailing slash on the root.
    return relative.isEmpty() ? fDir.path() : fDir.path() + u'/' + relative;
}

QString TempTree::file(const QString &relative, const QByteArray &content)
{
    const QString full = path(relative);
    // The result goes unchecked because a missing folder makes the open below fail.
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("TempTree: cannot write %s", qPrintable(full));
    return full;
}

QString TempTree::folder(const QString &relative)
{
    const QString full = path(relative);
    if (!QDir().mkpath(full))
        qFatal("TempTree: cannot create %s", qPrintable(full));
    return full;
}

QByteArray TempTree::read(const QString &relative) const
{
    QFile f(path(relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool TempTree::exists(const QString &relative) const
{
    return QFileInfo::exists(path(relative));
}
