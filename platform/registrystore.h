#pragma once

#include <QString>
#include <QVariant>

// The per-user values that Windows programs keep under HKEY_CURRENT_USER: an INI file in the user's
// XDG config folder ("$XDG_CONFIG_HOME/Zelvo/registry.ini"), with keys and value names kept as the
// program writes them. A key such as "\Software\Zelvo" becomes the INI group "Software/Zelvo".
// Safe on any thread; every call reads or writes the file.
namespace Platform {

// The file that holds the values; tests point it elsewhere with SetRegistryFile.
QString RegistryFile();
void SetRegistryFile(const QString &fileName);

bool RegistryValueExists(const QString &key, const QString &name);
QVariant ReadRegistryValue(const QString &key,
                           const QString &name,
                           const QVariant &defaultValue = QVariant());
QString ReadRegistryString(const QString &key,
                           const QString &name,
                           const QString &defaultValue = QString());
// False when the file could not be written.
bool WriteRegistryValue(const QString &key, const QString &name, const QVariant &value);
bool DeleteRegistryValue(const QString &key, const QString &name);

} // namespace Platform
