#include "platform/registrystore.h"

#include "platform/filewriter.h"
#include "platform/lockfile.h"
#include "platform/rawfiles.h"
#include "platform/userinfo.h"

#include <QFile>
#include <QMutex>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

QMutex gRegistryLock;
QString gRegistryFile; // guarded by gRegistryLock

QString settingsKey(const QString &key, const QString &name)
{
    QString path = key;
    path.replace(u'\\', u'/');
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    while (path.endsWith(u'/'))
        path.chop(1);
    return path.isEmpty() ? name : path + u'/' + name;
}

// More than any registry file the program writes: what is bigger is not one.
constexpr qint64 kMaxRegistrySize = 16 << 20;

// Changes the file through a scratch copy that QSettings edits, written back by the file writer:
// QSettings itself would write where a link in the file's place leads. The folder must be the
// user's own (root started on a user's folder writes nothing there).
bool changeRegistry(const std::function<void(QSettings &settings)> &change)
{
    QByteArray folder;
    QByteArray name;
    SplitPathBytes(PathBytes(RegistryFile()), folder, name);
    if (folder.isEmpty())
        folder = ".";
    FileWriter writer;
    if (writer.PinFolder(folder) == ENOENT)
        MakeFolders(folder, nullptr, 0700);
    if (writer.Folder() < 0 && writer.PinFolder(folder) != 0)
        return false;
    struct stat st;
    if (::fstat(writer.Folder(), &st) != 0 || st.st_uid != EffectiveUserId())
        return false;
    // The lock QSettings takes: copies of the program change the file one after the other.
    LockFile lock(JoinPathBytes(folder, name + ".lock"));
    for (int attempt = 0; lock.tryLock() == EWOULDBLOCK && attempt < 500; ++attempt)
        ::usleep(10000);
    QByteArray content;
    const int read = ReadSmallFileAt(writer.Folder(), name, kMaxRegistrySize, content);
    if (read != 0 && read != ENOENT)
        return false;
    QTemporaryDir scratchFolder;
    if (!scratchFolder.isValid())
        return false;
    const QString scratch = scratchFolder.filePath(QStringLiteral("registry.ini"));
    {
        QFile file(scratch);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return false;
    }
    {
        QSettings settings(scratch, QSettings::IniFormat);
        change(settings);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return false;
    }
    QFile file(scratch);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    content = file.readAll();
    return writer.Create(0600) == 0 && writer.Write(content) == 0
           && writer.CommitReplacing(name) == 0;
}

} // namespace

QString RegistryFile()
{
    QMutexLocker lock(&gRegistryLock);
    if (gRegistryFile.isEmpty())
        gRegistryFile = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                        + QStringLiteral("/Zelvo/registry.ini");
    return gRegistryFile;
}

void SetRegistryFile(const QString &fileName)
{
    QMutexLocker lock(&gRegistryLock);
    gRegistryFile = fileName;
}

bool RegistryValueExists(const QString &key, const QString &name)
{
    const QSettings settings(RegistryFile(), QSettings::IniFormat);
    return settings.contains(settingsKey(key, name));
}

QVariant ReadRegistryValue(const QString &key, const QString &name, const QVariant &defaultValue)
{
    const QSettings settings(RegistryFile(), QSettings::IniFormat);
    return settings.value(settingsKey(key, name), defaultValue);
}

QString ReadRegistryString(const QString &key, const QString &name, const QString &defaultValue)
{
    return ReadRegistryValue(key, name, defaultValue).toString();
}

bool WriteRegistryValue(const QString &key, const QString &name, const QVariant &value)
{
    {
        const QSettings settings(RegistryFile(), QSettings::IniFormat);
        // Values are written at every program end; an unchanged one costs no file rewrite.
        if (settings.contains(settingsKey(key, name))
            && settings.value(settingsKey(key, name)) == value)
            return true;
    }
    return changeRegistry(
        [&](QSettings &settings) { settings.setValue(settingsKey(key, name), value); });
}

bool DeleteRegistryValue(const QString &key, const QString &name)
{
    {
        const QSettings settings(RegistryFile(), QSettings::IniFormat);
        if (!settings.contains(settingsKey(key, name)))
            return true;
    }
    return changeRegistry([&](QSettings &settings) { settings.remove(settingsKey(key, name)); });
}

} // namespace Platform
