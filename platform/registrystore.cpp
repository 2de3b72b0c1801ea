#include "platform/registrystore.h"

#include <QMutex>
#include <QSettings>
#include <QStandardPaths>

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
    QSettings settings(RegistryFile(), QSettings::IniFormat);
    // Values are written at every program end; an unchanged one costs no file rewrite.
    if (settings.contains(settingsKey(key, name))
        && settings.value(settingsKey(key, name)) == value)
        return true;
    settings.setValue(settingsKey(key, name), value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool DeleteRegistryValue(const QString &key, const QString &name)
{
    QSettings settings(RegistryFile(), QSettings::IniFormat);
    settings.remove(settingsKey(key, name));
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace Platform
