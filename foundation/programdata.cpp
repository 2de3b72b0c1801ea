/*
 * Works out the data folder afresh on each call, so a folder that appears or changes meanwhile can
 * alter the answer.
 */
#include "foundation/programdata.h"

#include "foundation/settingsfolder.h"

#include <QDir>
#include <QFileInfo>

QString GetProgramDataFolder()
{
    // Tests and a relocated data folder name it.
    const QString overridden = qEnvironmentVariable("ZELVO_DATA_DIR");
    // An empty variable counts as unset; a relative one follows the current directory.
    if (!overridden.isEmpty())
        return QDir::cleanPath(QDir::current().absoluteFilePath(overridden));
    const QString programFolder = QFileInfo(GetExeFileName()).path();
    const QDir beside(programFolder);
    if (beside.exists(QStringLiteral("Theme"))
        || !beside.entryList({QStringLiteral("lang_*.ini")}, QDir::Files).isEmpty())
        return programFolder;
    // A program in /usr/bin gives /usr/share/zelvo.
    const QString installed = QDir::cleanPath(programFolder + QStringLiteral("/../share/zelvo"));
    return QFileInfo(installed).isDir() ? installed : programFolder;
}

QString GetProgramDataPath(const QString &name)
{
    return GetProgramDataFolder() + u'/' + name;
}
