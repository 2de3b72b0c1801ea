#pragma once

#include "filesystem/tzelvostorage.h"
#include "tests/common/ftptestserver.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// Items that live off the disk, for the tests of what edits them: the storages of archives and of
// FTP sites, a site "site" on a real FTP server holding one file, and 7z archives made and read
// by 7z itself.
class TRemoteItems
{
public:
    // The disk files, storage folders, archive storages and FTP sites, for a test program's life.
    static void Register();
    // Frees every storage and takes back what Register set.
    static void Unregister();

    // A site "site" served by a new server started anonymously with switches, holding one file
    // at relativePath; false when the file, the server or the site's settings did not come about.
    bool StartSite(const QString &relativePath,
                   const QByteArray &bytes,
                   const QStringList &switches = {});
    // The site's storage, locked; null when it does not open.
    static TZelvoStorageLock LockSite();
    TFtpTestServer &Server() { return *fServer; }
    // Frees every storage and stops the server: between test functions.
    void Reset();

    // archive made of folder/name by 7z; false when 7z failed.
    static bool Make7z(const QString &archive, const QString &folder, const QString &name);
    // The bytes of name as 7z extracts them from archive, or "<7z failed>".
    static QByteArray ReadFrom7z(const QString &archive, const QString &name);

    // A file's bytes, or "<unreadable>"; a file written whole.
    static QByteArray ReadFile(const QString &path);
    static bool WriteFile(const QString &path, const QByteArray &bytes);

private:
    std::unique_ptr<TFtpTestServer> fServer;
};
