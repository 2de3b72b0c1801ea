#pragma once

// The test lister plugins (built beside the tests in C, see listerplugins/) put into the plugin
// folder of a settings folder of the test's own, and the log they write. Header only.
#include "foundation/settingsfolder.h"
#include "viewers/tpluginlist.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace listertest {

inline QString built(const QString &variant)
{
    return QStringLiteral(ZELVO_TEST_LISTERS_DIR "/") + variant + QStringLiteral(".wlx");
}

// Empties the plugin folder, then copies each variant in under its name (variant=name).
inline bool install(const QStringList &plugins)
{
    QDir folder(TPluginList::PluginFolder());
    if (folder.exists() && !folder.removeRecursively())
        return false;
    if (!QDir().mkpath(folder.path()))
        return false;
    for (const QString &plugin : plugins) {
        const QString variant = plugin.section(u'=', 0, 0);
        const QString name = plugin.contains(u'=') ? plugin.section(u'=', 1) : variant;
        if (!QFile::copy(built(variant), folder.filePath(name + QStringLiteral(".wlx"))))
            return false;
    }
    return true;
}

// The plugins' log: one line a call, "<plugin> <call> <arguments>".
class TLog
{
public:
    explicit TLog(const QString &path)
        : fPath(path)
    {
        qputenv("ZELVO_TESTLISTER_LOG", QFile::encodeName(path));
        clear();
    }
    void clear() { QFile::remove(fPath); }
    QStringList lines() const
    {
        QFile file(fPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLatin1(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // The lines of one call ("ListLoad"), whichever plugin made them.
    QStringList calls(const QString &call) const
    {
        QStringList found;
        for (const QString &line : lines()) {
            if (line.section(u' ', 1, 1) == call)
                found << line;
        }
        return found;
    }
    // The value of key= in a line.
    static QString value(const QString &line, const QString &key)
    {
        for (const QString &part : line.split(u' ')) {
            if (part.startsWith(key + u'='))
                return part.mid(key.size() + 1);
        }
        return {};
    }

private:
    QString fPath;
};

} // namespace listertest
