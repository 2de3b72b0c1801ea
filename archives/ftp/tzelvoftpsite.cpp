/*
 * Implements an FTP server as a storage: it connects, lists folders, follows links and supplies
 * settings to file operations. A browsing connection sits in a shared TFTPBrowser, whose Use lock
 * is held while commands run on it; fLock guards the pointer to it, the start folder and the
 * cached settings. Code that talks to the server takes the current browser, locks Use and calls
 * connectLocked, which reuses or renews the connection and learns the start folder against which
 * item paths are resolved. Closing happens on detached threads that are counted, so that
 * unregistering the module can wait for them.
 */
#include "archives/ftp/tzelvoftpsite.h"

#include "archives/ftp/tzelvoftp.h"
#include "archives/ftp/tzelvoftpsiteoperation.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefile.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/languages.h"
#include "foundation/tmainthreadcallqueue.h"
#include "foundation/tzelvocolors.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {

const QString SitePrefix = QStringLiteral("FTP:/");

void copyClientSettings(const TZelvoFTP &from, TZelvoFTP &client);

QString logText(int id, const QStringList &args)
{
    return FormatLangText(GetLangText(id), args);
}

constexpr int kCertificateQuestionText = 42608;
constexpr int kCertificateChangedText = 42609;

std::mutex &certificateHookLock()
{
    static std::mutex lock;
    return lock;
}

TFTPCertificateQueryHook &certificateHook()
{
    static TFTPCertificateQueryHook hook;
    return hook;
}

} // namespace

void SetFTPCertificateQueryHook(TFTPCertificateQueryHook hook)
{
    std::lock_guard lock(certificateHookLock());
    certificateHook() = std::move(hook);
}

// Returns the user's answer, and false whenever nobody can be asked: no hook is set, or the main
// thread queue refuses the call. An unknown certificate is therefore rejected by default.
bool FTPCertificateQuery(const QString &host, const QString &fingerprint, const QString &trusted)
{
    // Copied so that the lock is free while the question is on the screen; otherwise
    // SetFTPCertificateQueryHook would block until the user answers.
    TFTPCertificateQueryHook hook;
    {
        std::lock_guard lock(certificateHookLock());
        hook = certificateHook();
    }
    if (!hook)
        return false;
    // On the main thread the hook runs directly, since there is no other thread to hand the
    // question to. Elsewhere the lambda writes to a local variable by reference, so this function
    // must not return before the lambda has finished or been refused.
    if (TMainThreadCallQueue::IsMainThread())
        return hook(host, fingerprint, trusted);
    bool result = false;
    // Refused when the queue shuts down before the question was shown.
    if (!RunInMainThread([&] { result = hook(host, fingerprint, trusted); }))
        return false;
    return result;
}

QString
FTPCertificateQuestionText(const QString &host, const QString &fingerprint, const QString &trusted)
{
    if (trusted.isEmpty())
        return FormatLangText(GetLangText(kCertificateQuestionText), {host, fingerprint});
    return FormatLangText(GetLangText(kCertificateChangedText), {host, fingerprint, trusted});
}

void TFTPSiteLog::Add(const QString &line)
{
    std::lock_guard guard(Lock);
    Lines.append(line);
}

// Prepares a protocol line for the log. An empty result means the line is not to be logged; a line
// that matches no special form comes back untrimmed and unchanged.
QString TFTPSiteLog::FilterLine(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return QString();
    // Keeps the five characters of the command as they were sent and puts a mask of fixed length
    // after them, so the log does not show how long the password is.
    if (line.toLower().startsWith(QLatin1String("pass ")))
        return line.left(5) + QStringLiteral("*******");
    if (trimmed.toLower().startsWith(QLatin1String("227 entering passive mode"))) {
        // The six numbers normally stand in parentheses; without them the text after the last
        // space is taken, as in "227 Entering Passive Mode 10,0,0,5,19,137".
        const qsizetype open = trimmed.indexOf(u'(');
        const qsizetype close = trimmed.indexOf(u')', open + 1);
        const QString numbers = open >= 0 && close > open
                                    ? trimmed.mid(open + 1, close - open - 1)
                                    : trimmed.mid(trimmed.lastIndexOf(u' ') + 1);
        const QStringList parts = numbers.split(u',');
        if (parts.size() == 6) {
            bool ok = true;
            int values[6];
            // The loop stops at the first part that is not a number. Some values are then unset,
            // which is why they are read only when ok is still true.
            for (int i = 0; i < 6 && ok; ++i)
                values[i] = parts.at(i).trimmed().toInt(&ok);
            if (ok) {
                const QString host = QStringLiteral("%1.%2.%3.%4")
                                         .arg(values[0])
                                         .arg(values[1])
                                         .arg(values[2])
                                         .arg(values[3]);
                // The last two numbers are the high and low byte of the port: 19 and 137 give 19 *
                // 256 + 137 = 5001. The remainders keep a number above 255 from leading to a port
                // beyond 65535.
                const int port = (values[4] % 256) * 256 + (values[5] % 256);
                return QStringLiteral("227 Entering passive mode on %1 (Port: %2)")
                    .arg(host)
                    .arg(port);
            }
        }
    }
    return line;
}

TZelvoFTPSite::TZelvoFTPSite(const QString &path, bool locked)
    : TZelvoStorage(ExtractStorageRoot(path), locked)
    , fLog(std::make_shared<TFTPSiteLog>())
    , fBrowser(std::make_shared<TFTPBrowser>())
{
    fBrowser->Client = std::make_unique<TZelvoFTP>();
    HookClient(*fBrowser->Client, true);
}

TZelvoFTPSite::~TZelvoFTPSite()
{
    // Items that were listed but not fetched through IterateItem still belong to the site.
    if (fListing)
        qDeleteAll(*fListing);
    // The registry's flush frees the site on the main thread: QUIT goes out on a worker.
    closeOnWorker(std::move(fBrowser));
}

namespace {

// The connections being closed on their threads: the module waits for them when it goes, so that
// no thread still talks TLS while the process tears the libraries down.
struct TClosingConnections
{
    std::mutex lock;
    std::condition_variable done;
    int running = 0;
};

TClosingConnections &closingConnections()
{
    // Allocated once and not deleted, because a detached thread may still lock it after the wait
    // has timed out, when static objects are already being destroyed.
    static TClosingConnections *const closing = new TClosingConnections;
    return *closing;
}

// How long the module's end waits for a server to answer QUIT.
constexpr auto kClosingWait = std::chrono::seconds(3);

} // namespace

// Takes over a browser and sends its QUIT without making the caller wait. The thread first needs
// the browser's Use lock, so a command still running on that connection finishes before it is
// closed.
void TZelvoFTPSite::closeOnWorker(std::shared_ptr<TFTPBrowser> browser)
{
    if (!browser)
        return;
    TClosingConnections &closing = closingConnections();
    {
        const std::lock_guard guard(closing.lock);
        // Counted before the thread starts; if the thread counted itself,
        // WaitForClosingFTPConnections could see zero while a closing was about to begin.
        ++closing.running;
    }
    const auto close = [browser = std::move(browser), &closing] {
        {
            std::lock_guard guard(browser->Use);
            if (browser->Client && browser->Client->Connected()) {
                try {
                    browser->Client->Disconnect();
                } catch (const EZelvoFTPError &error) {
                    // The connection is being given up anyway, and an exception that left a
                    // thread's function would end the program.
                    qInfo("FTP site: closing a connection: %s", error.what());
                }
            }
        }
        const std::lock_guard guard(closing.lock);
        --closing.running;
        closing.done.notify_all();
    };
    try {
        // The thread gets a copy of the closure, so the original can still be run below if no
        // thread can be started.
        std::thread(close).detach();
    } catch (const std::system_error &) {
        close(); // no thread to be had: closed here
    }
}

void WaitForClosingFTPConnections()
{
    TClosingConnections &closing = closingConnections();
    std::unique_lock guard(closing.lock);
    // Returns when the count reaches zero or the time is up, whichever comes first; threads still
    // running after that are left to themselves.
    closing.done.wait_for(guard, kClosingWait, [&closing] { return closing.running == 0; });
}

// Saves a fingerprint in the site file. It works from the file and not from a site object, so the
// certificate handler can call it after the site is gone. The file is read afresh so that settings
// edited since the connect are kept. On false, error holds the reason.
bool TZelvoFTPSite::storeTrustedCertificate(const QString &siteFile,
                                            const QString &host,
                                            const QString &fingerprint,
                                            QString &error)
{
    if (!QFileInfo(siteFile).isFile()) {
        error = QStringLiteral("the site file is gone");
        return false;
    }
    const std::unique_ptr<TZelvoFTPConfig> config = TZelvoFTPConfig::CreateUnchecked(siteFile);
    config->LoadConfig();
    // Edited meanwhile to another host: this certificate means nothing for it.
    if (config->Host.compare(host, Qt::CaseInsensitive) != 0) {
        error = QStringLiteral("the site now names another host");
        return false;
    }
    config->TrustedCertificate = fingerprint;
    if (!config->SaveConfig()) {
        error = config->ErrorText();
        return false;
    }
    return true;
}

// Returns a shared pointer, so the browser stays alive for the caller even if Disconnect replaces
// it meanwhile. fLock is released before the caller waits for Use.
std::shared_ptr<TFTPBrowser> TZelvoFTPSite::browser() const
{
    std::lock_guard guard(fLock);
    return fBrowser;
}

// "FTP:/mysite" is translated to the file of the site named "mysite"; any other path already is
// the site file.
QString TZelvoFTPSite::SiteFilePath() const
{
    const QString path = Path();
    if (path.startsWith(SitePrefix))
        return TZelvoFTPConfig::SiteFilePath(path.mid(SitePrefix.size()));
    return path;
}

QString TZelvoFTPSite::StartFolder() const
{
    std::lock_guard guard(fLock);
    return fStartFolder;
}

// Reads the site file, applies it to the client and refreshes what the site caches from it. False
// means that ApplyConfig got no answer, in which case the cached settings stay as they were.
// ApplyConfig runs before fLock is taken, so other threads can read the site while it is under
// way.
bool TZelvoFTPSite::loadSettings(TZelvoFTP &client)
{
    const std::unique_ptr<TZelvoFTPConfig> file = TZelvoFTPConfig::CreateUnchecked(SiteFilePath());
    TZelvoFTPConfig &config = *file;
    config.LoadConfig();
    const bool answered = client.ApplyConfig(config);
    fTransferType = config.TransferType;
    std::lock_guard guard(fLock);
    fStartFolderFixed = config.UseInitialFolder;
    // Asked again at the next connect; until then the folder last learnt stays, since an
    // operation under way resolves its paths against it.
    fStartFolderKnown = false;
    if (config.UseInitialFolder) {
        QString folder = config.InitialFolder;
        folder.replace(u'\\', u'/');
        // RemotePath puts the separator in itself, so "/pub/" is kept as "/pub". A plain "/"
        // becomes empty, and RemotePath then supplies the leading slash.
        if (folder.endsWith(u'/'))
            folder.chop(1);
        fStartFolder = folder;
    }
    if (answered) {
        fSettings = std::make_unique<TZelvoFTP>();
        copyClientSettings(client, *fSettings);
    }
    return answered;
}

namespace {

// Copies settings, not the connection or the handlers. A new client setting must be added here
// too: the first operation may get it straight from the file through loadSettings, but later ones
// get what this function copies.
void copyClientSettings(const TZelvoFTP &from, TZelvoFTP &client)
{
    client.Host = from.Host;
    client.Username = from.Username;
    client.Account = from.Account;
    client.Password = from.Password;
    client.Passive = from.Passive;
    client.TransferType = from.TransferType;
    client.Encoding = from.Encoding;
    client.Port = from.Port;
    client.ZelvoUseTLS = from.ZelvoUseTLS;
    client.EncryptDataStream = from.EncryptDataStream;
    client.UseIPv6 = from.UseIPv6;
    client.ProxySettings = from.ProxySettings;
    client.TrustedCertificate = from.TrustedCertificate;
    client.ListAll = from.ListAll;
}

} // namespace

bool TZelvoFTPSite::CopySettings(TZelvoFTP &client)
{
    {
        // The block ends before loadSettings is called, because loadSettings takes fLock itself.
        std::lock_guard guard(fLock);
        if (fSettings) {
            copyClientSettings(*fSettings, client);
            client.ListAll = false; // the operations' listings never use "-al"
            return true;
        }
    }
    // Nothing browsed yet: read the file once; the answer is kept for the next operation.
    const bool answered = loadSettings(client);
    client.ListAll = false;
    return answered;
}

// Connects a client's events to the site's log, or clears them when attach is false.
// OnCertificateQuestion is not touched in either case; connectLocked sets it for browsing.
void TZelvoFTPSite::HookClient(TZelvoFTP &client, bool attach)
{
    if (!attach) {
        client.OnBannerBeforeLogin = nullptr;
        client.OnBannerAfterLogin = nullptr;
        client.OnBannerWarning = nullptr;
        client.OnStatus = nullptr;
        client.OnTLSNotAvailable = nullptr;
        client.OnDisconnected = nullptr;
        return;
    }
    // The handlers hold the log, not the site: a client may close on a worker after the site.
    const std::shared_ptr<TFTPSiteLog> log = fLog;
    const auto banner = [log](const QString &line) {
        const QString shown = TFTPSiteLog::FilterLine(line);
        if (!shown.isEmpty())
            log->Add(shown);
    };
    // The banners are replies that the status lines carry already.
    client.OnBannerBeforeLogin = nullptr;
    client.OnBannerAfterLogin = nullptr;
    client.OnBannerWarning = banner;
    client.OnStatus = banner;
    // Unsecure is set before the line is added, so that whoever reads the line finds the flag
    // already set.
    client.OnTLSNotAvailable = [log] {
        log->Unsecure = true;
        log->Add(QStringLiteral("TLS not available..."));
    };
    client.OnDisconnected = [log] {
        log->Add(QStringLiteral("FTP Disconnected"));
    };
}

// Turns the client's exceptions into a result and an error message. While browsing, the failure is
// not logged here and the caller reports it through the error message; other callers get a log
// line as well.
bool TZelvoFTPSite::OpenConnection(TZelvoFTP &client, bool browsing)
{
    try {
        client.Connect();
        return client.Connected();
    } catch (const EZelvoFTPError &error) {
        SetErrorMessage(error.Message());
        if (!browsing)
            AddLog(error.Message());
        return false;
    }
}

// Makes the browser ready for commands. The caller must hold browser.Use, since the client may be
// replaced here. A connection checked recently is reused as it is, an older one is tested with
// NOOP, and if that fails a new connection is made. On false the error message is set.
bool TZelvoFTPSite::connectLocked(TFTPBrowser &browser)
{
    TZelvoFTP *client = browser.Client.get();
    bool startFolderKnown = false;
    {
        std::lock_guard guard(fLock);
        startFolderKnown = fStartFolderFixed || fStartFolderKnown;
    }
    // A connection that could not tell its start folder is made again: it has left the login
    // folder since.
    if (client && client->Connected() && startFolderKnown) {
        // The difference is taken in unsigned 32-bit arithmetic, so it stays right when the
        // counter wraps: a last check at 4294967290 and a present value of 4 give 10 ms.
        const quint32 now = TZelvoStorages::TickCount();
        if (now - browser.LastCheck <= CheckAfterMs)
            return true;
        try {
            client->Noop();
            browser.LastCheck = now;
            return true;
        } catch (const EZelvoFTPError &error) {
            AddLog(error.Message());
        }
    }
    // A client that still counts as connected here either failed the NOOP or lacks a start folder,
    // so it is replaced by a fresh, hooked one. A client that is not connected can be used again.
    if (!client || client->Connected()) {
        browser.Client = std::make_unique<TZelvoFTP>();
        HookClient(*browser.Client, true);
        client = browser.Client.get();
    }
    if (!loadSettings(*client)) {
        SetErrorMessage(QStringLiteral("Password not given"));
        return false;
    }
    AddLog(logText(40652, {client->Host, client->Username}));
    // Only the browsing connection asks; the handler holds what it needs, not the site.
    client->OnCertificateQuestion
        = [siteFile = SiteFilePath(),
           log = fLog](const QString &host, const QString &fingerprint, const QString &trusted) {
              if (!FTPCertificateQuery(host, fingerprint, trusted))
                  return false;
              QString error;
              if (storeTrustedCertificate(siteFile, host, fingerprint, error))
                  log->Add(QStringLiteral("Certificate trusted: %1").arg(fingerprint));
              else // trusted for this connection all the same: the user said so
                  log->Add(QStringLiteral("The trusted certificate was not stored: %1").arg(error));
              return true;
          };
    if (!OpenConnection(*client, true))
        return false;
    // Clears the message of an earlier failure. This comes before LearnStartFolder, which may set
    // one of its own.
    SetErrorMessage(QString());
    browser.LastCheck = TZelvoStorages::TickCount();
    {
        std::lock_guard guard(fLock);
        // The operations copy these settings: they must accept what was trusted just now.
        if (fSettings)
            fSettings->TrustedCertificate = client->TrustedCertificate;
    }
    // Listed items are paths inside the start folder: without it they would name other files.
    return LearnStartFolder(*client);
}

// Asks the server for its current folder, which is the login folder only while no folder change
// has been sent on the connection; hence the call directly after connecting. A reply that is not
// an absolute path counts as a failure.
bool TZelvoFTPSite::LearnStartFolder(TZelvoFTP &client)
{
    {
        std::lock_guard guard(fLock);
        if (fStartFolderFixed || fStartFolderKnown)
            return true;
    }
    QString folder;
    try {
        folder = client.DecodeText(client.RetrieveCurrentDir());
    } catch (const EZelvoFTPError &error) {
        SetErrorMessage(
            QStringLiteral("The server did not tell its start folder: %1").arg(error.Message()));
        AddLog(ErrorMessage());
        return false;
    }
    if (!folder.startsWith(u'/')) {
        SetErrorMessage(QStringLiteral("The server did not tell its start folder"));
        AddLog(ErrorMessage());
        return false;
    }
    std::lock_guard guard(fLock);
    // Tested again because fLock was free during the request: another thread may have loaded
    // settings with a fixed folder, which must not be overwritten.
    if (!fStartFolderFixed) {
        fStartFolder = folder;
        fStartFolderKnown = true;
    }
    return true;
}

bool TZelvoFTPSite::Connect()
{
    const std::shared_ptr<TFTPBrowser> current = browser();
    std::lock_guard guard(current->Use);
    return connectLocked(*current);
}

bool TZelvoFTPSite::Disconnect()
{
    // The fresh connection is complete before another thread can see it.
    auto fresh = std::make_shared<TFTPBrowser>();
    fresh->Client = std::make_unique<TZelvoFTP>();
    HookClient(*fresh->Client, true);
    std::shared_ptr<TFTPBrowser> old;
    {
        std::lock_guard guard(fLock);
        // The pointer is exchanged under fLock, but the old connection is closed outside it. A
        // thread that took the old browser earlier can finish its command, since closing waits for
        // that browser's Use lock.
        old = std::exchange(fBrowser, std::move(fresh));
        fStartFolderKnown = false;
    }
    closeOnWorker(std::move(old));
    return true;
}

bool TZelvoFTPSite::Connected() const
{
    const std::shared_ptr<TFTPBrowser> current = browser();
    // Waiting for the lock would stall the caller for as long as a listing or a connect takes.
    std::unique_lock guard(current->Use, std::try_to_lock);
    // A connection in use is open.
    return !guard.owns_lock() || (current->Client && current->Client->Connected());
}

// Moves the collected lines to the destination. If another thread is just writing to the log,
// nothing is taken and the lines stay for the next call.
void TZelvoFTPSite::ExtractLogEntries(QStringList &destination)
{
    std::unique_lock guard(fLog->Lock, std::try_to_lock);
    if (!guard.owns_lock())
        return;
    destination += fLog->Lines;
    fLog->Lines.clear();
}

void TZelvoFTPSite::AddLog(const QString &line)
{
    fLog->Add(line);
}

// Joins the start folder and a path inside the site into an absolute server path with forward
// slashes. With the start folder "/home/ann", "docs\a.txt" gives "/home/ann/docs/a.txt"; an empty
// path or "/" gives the start folder itself. With an empty start folder, "docs" gives "/docs".
QString TZelvoFTPSite::RemotePath(const QString &path) const
{
    QString result = StartFolder();
    if (!path.isEmpty() && path != QLatin1String("/") && path != QLatin1String("\\")) {
        if (!result.isEmpty() && !result.endsWith(u'/'))
            result += u'/';
        QString inside = path;
        inside.replace(u'\\', u'/');
        // A leading slash is dropped only if the result already ends with one, so "/" and "/docs"
        // join to "/docs" and not to "//docs".
        while (inside.startsWith(u'/') && result.endsWith(u'/'))
            inside.remove(0, 1);
        result += inside;
    }
    result.replace(u'\\', u'/');
    if (!result.startsWith(u'/'))
        result.prepend(u'/');
    return result;
}

QByteArray TZelvoFTPSite::RemotePathBytes(const QString &path, const TZelvoFTP &client) const
{
    return client.EncodeText(RemotePath(path));
}

// Builds an item whose path is relative to the start folder: "a.txt" in "docs" becomes
// "docs/a.txt", and at the top it stays "a.txt" without a leading slash. RemotePath later turns
// that path back into the server's.
std::unique_ptr<TZelvoFile> TZelvoFTPSite::CreateItemFromListing(const TFTPListItem &entry,
                                                                 const QString &folder) const
{
    const QString path = folder.isEmpty() || folder == QLatin1String("/")
                             ? entry.FileName
                             : folder + u'/' + entry.FileName;
    TZelvoFileAttributes attributes;
    switch (entry.ItemType) {
    case ditDirectory:
        attributes += TZelvoFileAttributes{waFolder};
        break;
    case ditSymbolicLinkDir:
        attributes += TZelvoFileAttributes{waFolder, waLink};
        break;
    // A target outside the listing is looked at when the link is opened (ResolveLink).
    case ditSymbolicLink:
    case ditSymbolicLinkFile:
        attributes += TZelvoFileAttributes{waLink};
        break;
    default:
        break;
    }
    if (entry.FileName.startsWith(u'.'))
        attributes += TZelvoFileAttributes{waHidden};
    return TZelvoStorageFile::CreateAs(*this,
                                       path,
                                       entry.Size,
                                       attributes,
                                       entry.ModifiedDate,
                                       QString::fromLatin1(entry.PermissionDisplay),
                                       ftNone);
}

// Fetches the complete listing of a folder into fListing, from which IterateItem then serves. The
// connection is held only for the server's part; items are built after it is released. A failure
// closes the storage again and leaves the reason in the error message.
bool TZelvoFTPSite::InternalOpen(const TZelvoFile *folderItem)
{
    if (!TZelvoStorage::InternalOpen(folderItem))
        return false;
    // Item paths come from the folder listed, never from the server's PWD: behind a link the
    // server reports the target, and "/home/ann" is also a prefix of "/home/anna".
    const auto *inside = dynamic_cast<const TZelvoStorageFile *>(folderItem);
    const QString folder = inside ? inside->GetVirtualPath() : QString();
    const std::shared_ptr<TFTPBrowser> current = browser();
    std::unique_lock guard(current->Use);
    if (!connectLocked(*current)) {
        guard.unlock();
        InternalClose();
        return false;
    }
    TZelvoFTP &client = *current->Client;
    QList<TFTPListItem> entries;
    try {
        // "-al" is the user's choice for the site and wins over MLSD, which hides links.
        client.UseMLIS = !client.ListAll;
        const QString remote = RemotePath(folder);
        AddLog(logText(40653, {remote}));
        client.ForceList(client.EncodeText(remote));
        const QString pwd = client.DecodeText(client.RetrieveCurrentDir());
        AddLog(QStringLiteral("Current folder: %1 > %2").arg(pwd, folder));
        // The server has just answered, so the next connectLocked within the check interval needs
        // no NOOP.
        current->LastCheck = TZelvoStorages::TickCount();
        entries = client.DirectoryListing();
    } catch (const EZelvoFTPError &error) {
        AddLog(error.Message());
        SetErrorMessage(error.Message());
        guard.unlock();
        InternalClose();
        return false;
    }
    guard.unlock();
    // An earlier listing may not have been read to its end; its remaining items are still owned
    // here.
    if (fListing)
        qDeleteAll(*fListing);
    fListing = std::make_unique<QList<TZelvoFile *>>();
    fListing->reserve(entries.size());
    for (const TFTPListItem &entry : std::as_const(entries)) {
        // The folder's own entries, which "-al" listings contain, would make a recursive walk loop
        // or climb upwards. A name starting with a slash would not be a path inside the folder.
        if (entry.FileName.startsWith(u'/') || entry.FileName == QLatin1String(".")
            || entry.FileName == QLatin1String(".."))
            continue;
        fListing->append(CreateItemFromListing(entry, folder).release());
    }
    // Handed out from the back: no erase from the front per item.
    std::reverse(fListing->begin(), fListing->end());
    return true;
}

// Hands the next item to the caller, who then owns it. The list is dropped with its last item, so
// further calls return false until InternalOpen fills it again.
bool TZelvoFTPSite::IterateItem(TZelvoFile *&zelvoFile)
{
    zelvoFile = nullptr;
    if (!fListing)
        return false;
    if (fListing->isEmpty()) {
        fListing.reset();
        return false;
    }
    zelvoFile = fListing->takeLast();
    if (fListing->isEmpty())
        fListing.reset();
    return true;
}

// Finds one item by listing its parent folder and comparing names exactly. "docs/a.txt/" is split
// into "docs" and "a.txt"; the root has no name and gives null. A failed listing also gives null,
// so the caller cannot tell it from a missing file. The client must be connected and held by the
// caller.
std::unique_ptr<TZelvoFile> TZelvoFTPSite::FindRemoteItem(TZelvoFTP &client, const QString &path)
{
    QString inside = path;
    while (inside.endsWith(u'/'))
        inside.chop(1);
    const qsizetype slash = inside.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : inside.left(slash);
    const QString name = inside.mid(slash + 1);
    if (name.isEmpty())
        return nullptr;
    try {
        client.ForceList(RemotePathBytes(folder, client));
    } catch (const EZelvoFTPError &) {
        return nullptr;
    }
    for (const TFTPListItem &entry : client.DirectoryListing()) {
        if (entry.FileName == name)
            return CreateItemFromListing(entry, folder);
    }
    return nullptr;
}

std::unique_ptr<TZelvoFile> TZelvoFTPSite::FindFile(const QString &filePath)
{
    const std::shared_ptr<TFTPBrowser> current = browser();
    std::lock_guard guard(current->Use);
    if (!connectLocked(*current))
        return nullptr;
    return FindRemoteItem(*current->Client, filePath);
}

// Finds out whether a link leads to a folder by trying to enter it. On success the result keeps
// the link's path, date and attributes but is marked as a folder; null means that it could not be
// opened as one.
std::unique_ptr<TZelvoFile> TZelvoFTPSite::ResolveLink(const TZelvoFile &link)
{
    const QString path = link.GetVirtualPath();
    const std::shared_ptr<TFTPBrowser> current = browser();
    std::lock_guard guard(current->Use);
    if (!connectLocked(*current))
        return nullptr;
    TZelvoFTP &client = *current->Client;
    try {
        // The server's current folder stays changed afterwards. Later listings are unaffected
        // because they name absolute paths, and the start folder was learnt when the connection
        // was made.
        client.ChangeDir(RemotePathBytes(path, client));
    } catch (const EZelvoFTPError &) {
        // Not a folder: a get follows it to the file.
        return nullptr;
    }
    return TZelvoStorageFile::CreateAs(
        *this, path, 0, {waFolder, waLink}, link.GetDate(), link.GetSpecAttributes(), ftNone);
}

TColor TZelvoFTPSite::GetColor() const
{
    return ZelvoColors()->GetColor(QStringLiteral("FTP"));
}

QString TZelvoFTPSite::GetGroup() const
{
    return QStringLiteral("FTP");
}

QString TZelvoFTPSite::GetGroupDisplayName() const
{
    std::lock_guard guard(fLock);
    // Until settings have been loaded there is no host to show, so the general name stands in.
    return fSettings && !fSettings->Host.isEmpty() ? fSettings->Host : QStringLiteral("FTP");
}

std::unique_ptr<TZelvoStorageOperation>
TZelvoFTPSite::CreateStorageOperation(TZelvoProgress *progress)
{
    Touch();
    return std::make_unique<TZelvoFTPSiteOperation>(this, progress);
}

bool TZelvoFTPSite::IsStorageFile(const QString &path, TPathExistsResult, bool)
{
    // Accepts exactly the root of a site: "FTP:/mysite" is one, while "FTP:/" has no name and
    // "FTP:/mysite/docs" lies inside one.
    if (path.startsWith(SitePrefix))
        return path.size() > SitePrefix.size() && ExtractStorageRoot(path) == path;
    // The probe answered for the whole path, which may lie inside the file: look at the file.
    return path.toLower().endsWith(QLatin1String(".ftp")) && QFileInfo(path).isFile();
}

// Cuts a path down to the part that names the site: "FTP:/mysite/docs" gives "FTP:/mysite", and
// "/s/a.ftp/docs" gives "/s/a.ftp". A path without an inner part comes back unchanged.
QString TZelvoFTPSite::ExtractStorageRoot(const QString &path)
{
    if (path.startsWith(SitePrefix)) {
        const qsizetype slash = path.indexOf(u'/', SitePrefix.size());
        return slash < 0 ? path : path.left(slash);
    }
    // Any letter case, as the site file itself is recognised.
    const qsizetype at = path.indexOf(QLatin1String(".ftp/"), 0, Qt::CaseInsensitive);
    // The 4 covers ".ftp" and leaves out the slash that was matched with it.
    return at < 0 ? path : path.left(at + 4);
}

TZelvoStorageOperationCapabilities TZelvoFTPSite::OperationCapabilities()
{
    return {socCanGet,
            socCanPut,
            socCanDelete,
            socCanRename,
            socCanCreateFolder,
            socCanSetDate,
            socCanSetSpecAttr,
            sotCanNewFile};
}

// Rewrites other spellings of the prefix in place: "FTP:\mysite\docs" and "FTP/mysite/docs" both
// become "FTP:/mysite/docs". False means the path was left as it was, which includes paths already
// in the present form.
bool TZelvoFTPSite::UpgradeStoragePath(QString &storagePath)
{
    static const QRegularExpression old(QStringLiteral("^FTP(:?\\\\|/)"));
    const QRegularExpressionMatch match = old.match(storagePath);
    if (!match.hasMatch() || storagePath.startsWith(SitePrefix))
        return false;
    QString rest = storagePath.mid(match.capturedLength());
    rest.replace(u'\\', u'/');
    storagePath = SitePrefix + rest;
    return true;
}

QString TZelvoFTPSite::GetActionName(TZelvoStorageOperationCapability operation)
{
    if (operation == socCanGet)
        return GetLangText(40302);
    if (operation == socCanPut)
        return GetLangText(40303);
    return TZelvoStorage::GetActionName(operation);
}

const TZelvoFileClass *TZelvoFTPSite::StoragePathClass()
{
    return &ZelvoFileClass<TZelvoFTPConfig>();
}

void RegisterFTPSiteStorage()
{
    GlobalFolders().Storages().RegisterStorageClass(ZelvoStorageClass<TZelvoFTPSite>());
}

void UnregisterFTPSiteStorage()
{
    GlobalFolders().Storages().UnregisterStorageClass(ZelvoStorageClass<TZelvoFTPSite>());
    // Comes last because the wait covers only closings already counted; one begun by the
    // unregistering would otherwise be missed.
    WaitForClosingFTPConnections();
}
