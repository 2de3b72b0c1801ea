#pragma once

#include "archives/ftp/tzelvoftpconfig.h"
#include "filesystem/tzelvostorage.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class TZelvoFTP;
struct TFTPListItem;

// The log of one site: lines written by the listing thread, the operations' threads and the
// clients' events, taken by the FTP tool's timer. Shared with the clients' event handlers, so a
// client that closes on a worker after the site is gone still writes somewhere valid.
struct TFTPSiteLog
{
    std::mutex Lock;   // writers wait; the tool's reader only tries
    QStringList Lines; // guarded by Lock
    std::atomic<bool> Unsecure{false};

    void Add(const QString &line);
    // The banner filter: a PASS line masked, a passive-mode reply shown as address and port; an
    // empty answer for a line that is blank after trimming.
    static QString FilterLine(const QString &line);
};

// How a site asks whether to trust a certificate that no authority vouches for: the host, the
// certificate's SHA-256 fingerprint, and the fingerprint trusted before that it would replace
// (empty when none was). True trusts it. Set by the program's dialogs at registration; tests set
// a scripted answerer. Unset, every certificate question is refused.
using TFTPCertificateQueryHook
    = std::function<bool(const QString &host, const QString &fingerprint, const QString &trusted)>;
void SetFTPCertificateQueryHook(TFTPCertificateQueryHook hook);
// Asks through the hook on the main thread (a worker waits for the answer); false when refused
// or no hook is set.
bool FTPCertificateQuery(const QString &host, const QString &fingerprint, const QString &trusted);
// The question as the dialog shows it: a new certificate, or a changed one naming both.
QString
FTPCertificateQuestionText(const QString &host, const QString &fingerprint, const QString &trusted);

// A site's browsing connection with the lock that serialises its use (listing, look-up, NOOP,
// QUIT). Shared so that a connection being closed on a worker outlives the site's hold on it.
struct TFTPBrowser
{
    std::mutex Use;
    std::unique_ptr<TZelvoFTP> Client; // guarded by Use
    quint32 LastCheck = 0;             // tick of the last open, listing or check; guarded by Use
    bool Loaded = false;               // settings read from the site file; guarded by Use
};

// An FTP site as a storage: "FTP:/<site>" (the site file "<site>.ftp" in the settings folder) or
// the path of a ".ftp" file opened in a disk folder. Paths inside the site ("docs/a.txt") are
// relative to the start folder: the site file's initial folder, else the server's login folder.
//
// Threads: listings run on enumeration threads (the base's listing lock), look-ups and tool
// actions on any thread; each takes the browsing connection's own lock. The main thread never
// waits on the network: Disconnect and the destructor hand the connection to a worker that
// sends QUIT. The log is written under its lock and read with a try.
//
// Only the browsing connection puts a certificate that no authority vouches for to the user
// (FTPCertificateQuery); trusted, it is stored in the site file. The operations' connections copy
// that answer and never ask: an unknown certificate fails them with its error.
class TZelvoFTPSite : public TZelvoStorage
{
    ZELVO_STORAGE_CLASS(TZelvoFTPSite)

public:
    // Idle time after which a kept connection is checked with NOOP before use.
    static constexpr quint32 CheckAfterMs = 60000;

    TZelvoFTPSite(const QString &path, bool locked);
    ~TZelvoFTPSite() override;

    bool InternalOpen(const TZelvoFile *folderItem) override;
    bool IterateItem(TZelvoFile *&zelvoFile) override;
    bool IsSlowStorage() const override { return true; }
    TColor GetColor() const override;
    QString GetGroup() const override;
    QString GetGroupDisplayName() const override;
    std::unique_ptr<TZelvoStorageOperation>
    CreateStorageOperation(TZelvoProgress *progress) override;
    std::unique_ptr<TZelvoFile> FindFile(const QString &filePath) override;
    // The server is asked to change into the link: a folder when it does.
    std::unique_ptr<TZelvoFile> ResolveLink(const TZelvoFile &link) override;
    bool DialogExpandTree() const override { return false; }

    static bool IsStorageFile(const QString &path, TPathExistsResult exists, bool byContent);
    static QString ExtractStorageRoot(const QString &path);
    static TZelvoStorageOperationCapabilities OperationCapabilities();
    // "FTP\", "FTP:\" and "FTP/" forms become "FTP:/" (with "/" between the names).
    static bool UpgradeStoragePath(QString &storagePath);
    static QString GetActionName(TZelvoStorageOperationCapability operation);
    static const TZelvoFileClass *StoragePathClass();

    // Makes sure the browsing connection is open (NOOP when the last check is older than a
    // minute); false with ErrorMessage set when it is not.
    bool Connect();
    // Hands the browsing connection to a worker that closes it; returns at once. True.
    bool Disconnect();
    bool Connected() const;
    // Moves the pending log lines to destination when the log is free; else nothing this time.
    void ExtractLogEntries(QStringList &destination);
    // Connects a client that carries the site's settings and attaches the log; false with
    // ErrorMessage set when it did not connect.
    bool OpenConnection(TZelvoFTP &client, bool browsing = false);
    // Makes sure the start folder is known: the site file's initial folder, else the login
    // folder, asked of client (connected and still in it) when this site object has not learnt
    // it yet. False with ErrorMessage set when the server does not tell it: paths inside the site
    // cannot be resolved then.
    bool LearnStartFolder(TZelvoFTP &client);
    // The browsing connection's settings (read from the site file on first need) into client;
    // false when the password question was cancelled. Never asks again once it was answered.
    bool CopySettings(TZelvoFTP &client);
    void HookClient(TZelvoFTP &client, bool attach);
    // The remote path of a path inside the site; never doubles "/".
    QString RemotePath(const QString &path) const;
    QByteArray RemotePathBytes(const QString &path, const TZelvoFTP &client) const;
    void AddLog(const QString &line);
    // The item at path inside the site, listed through client (which must be connected); null
    // when it is not there or the listing failed.
    std::unique_ptr<TZelvoFile> FindRemoteItem(TZelvoFTP &client, const QString &path);
    // The item of one listing entry in folder (a path inside the site).
    std::unique_ptr<TZelvoFile> CreateItemFromListing(const TFTPListItem &entry,
                                                      const QString &folder) const;

    bool IsUnsecure() const { return fLog->Unsecure.load(); }
    TZelvoFTPTransferType TransferType() const { return fTransferType.load(); }
    QString StartFolder() const;
    // The site file of this storage's path.
    QString SiteFilePath() const;
    std::shared_ptr<TFTPSiteLog> Log() const { return fLog; }

private:
    std::shared_ptr<TFTPBrowser> browser() const;
    // Reads the site file into client and the site's start folder; false when cancelled.
    bool loadSettings(TZelvoFTP &client);
    // Under browser.Use.
    bool connectLocked(TFTPBrowser &browser);
    static void closeOnWorker(std::shared_ptr<TFTPBrowser> browser);
    // Writes fingerprint as the trusted certificate of the site file, unless the file has gone
    // or names another host meanwhile; false with error set when it was not stored.
    static bool storeTrustedCertificate(const QString &siteFile,
                                        const QString &host,
                                        const QString &fingerprint,
                                        QString &error);

    std::shared_ptr<TFTPSiteLog> fLog;
    mutable std::mutex fLock;              // guards the members below it
    std::shared_ptr<TFTPBrowser> fBrowser; // swapped by Disconnect
    QString fStartFolder;                  // "/" form, without a trailing "/" from the site file
    bool fStartFolderFixed = false;
    bool fStartFolderKnown = false;
    std::unique_ptr<TZelvoFTP> fSettings; // the last settings read, copied by operations
    std::atomic<TZelvoFTPTransferType> fTransferType{ttAutoDetect};
    std::unique_ptr<QList<TZelvoFile *>> fListing; // listing thread (under the listing lock)
};

// Registers the FTP site storage class (first among the storage classes).
void RegisterFTPSiteStorage();
void UnregisterFTPSiteStorage();
// Waits, a few seconds at most, for the connections of freed sites still closing on their
// threads (the storage class's unregistration does).
void WaitForClosingFTPConnections();
