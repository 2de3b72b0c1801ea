/*
 * Gives tests a registered set of storages, an FTP site backed by a running local server, and
 * files or 7z archives to compare. Registration and the opened storages belong to the whole
 * process, while the server belongs to the object. Register has to come before StartSite and
 * LockSite, Reset clears up between tests, and Unregister comes last.
 */
#include "tests/common/remoteitems.h"

#include "archives/ftp/tzelvoftpconfig.h"
#include "archives/ftp/tzelvoftpfolder.h"
#include "archives/ftp/tzelvoftpsite.h"
#include "archives/storage/tzelvo7ziparchive.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

void TRemoteItems::Register()
{
    InitializeDiskFiles();
    RegisterStorageFolderClasses();
    RegisterArchiveStorages();
    RegisterFTPSites();
    RegisterFTPSiteStorage();
}

// Undoes Register in reverse order, after freeing the storages while their classes are still
// registered.
void TRemoteItems::Unregister()
{
    GlobalFolders().Storages().DeleteAllStorages();
    UnregisterFTPSiteStorage();
    UnregisterFTPSites();
    UnregisterArchiveStorages();
    UnregisterStorageFolderClasses();
    FinalizeDiskFiles();
}

bool TRemoteItems::StartSite(const QString &relativePath,
                             const QByteArray &bytes,
                             const QStringList &switches)
{
    // A server from an earlier call is replaced. The file is put in place before Start, so it is
    // there from the first listing on.
    fServer = std::make_unique<TFtpTestServer>();
    const QString file = fServer->Root() + QLatin1Char('/') + relativePath;
    if (!QDir().mkpath(QFileInfo(file).path()) || !WriteFile(file, bytes))
        return false;
    if (!fServer->Start(QStringList{QStringLiteral("--anonymous")} + switches))
        return false;
    auto config = TZelvoFTPConfig::CreateUnchecked(TZelvoFTPConfig::SiteFilePath("site"));
    config->Host = QStringLiteral("127.0.0.1");
    config->Port = fServer->Port();
    config->Anonymous = true;
    return config->SaveConfig();
}

TZelvoStorageLock TRemoteItems::LockSite()
{
    return TZelvoStorageLock(
        GlobalFolders().Storages().GetAndLockStorage(QStringLiteral("FTP:/site")));
}

void TRemoteItems::Reset()
{
    // Storages opened on the site go before the server they talk to.
    GlobalFolders().Storages().DeleteAllStorages();
    fServer.reset();
}

bool TRemoteItems::Make7z(const QString &archive, const QString &folder, const QString &name)
{
    QProcess zip;
    // Running inside folder lets name be given, and stored, relative to it.
    zip.setWorkingDirectory(folder);
    zip.start(QStringLiteral("7z"), {QStringLiteral("a"), archive, name});
    // False also when 7z cannot be started or takes longer than two minutes. The exit code means
    // something only after a normal exit.
    return zip.waitForFinished(120000) && zip.exitStatus() == QProcess::NormalExit
           && zip.exitCode() == 0;
}

QByteArray TRemoteItems::ReadFrom7z(const QString &archive, const QString &name)
{
    QProcess extract;
    extract.start(QStringLiteral("7z"),
                  {QStringLiteral("x"), QStringLiteral("-so"), archive, name});
    // A marker text is returned so that a failure can be told from an extracted file that is
    // empty.
    if (!extract.waitForFinished(120000) || extract.exitStatus() != QProcess::NormalExit
        || extract.exitCode() != 0)
        return QByteArrayLiteral("<7z failed>");
    return extract.readAllStandardOutput();
}

QByteArray TRemoteItems::ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool TRemoteItems::WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}
