// A site whose server shows a certificate no authority vouches for, against a real TLS server on
// 127.0.0.1: the question asked on the main thread while listing, the trusted fingerprint kept in
// the site file, a refusal ending the listing, a changed certificate asked about with the old
// one named, and operations that never ask. Test certificates are made by openssl at start.
#include "archives/ftp/tzelvoftp.h"
#include "archives/ftp/tzelvoftpconfig.h"
#include "archives/ftp/tzelvoftpfolder.h"
#include "archives/ftp/tzelvoftpsite.h"
#include "archives/ftp/tzelvoftpsiteoperation.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvoprogress.h"
#include "filesystem/tzelvostoragefile.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmainthreadcallqueue.h"
#include "tests/common/ftptestserver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <atomic>
#include <thread>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

// The answers given through the certificate hook, and what was asked.
struct TQuestions
{
    std::atomic<int> Count{0};
    std::atomic<int> OffMainThread{0};
    bool Answer = false;
    QStringList Last; // host, offered fingerprint, trusted one
};

// A process that only logs, as an operation on a worker sees it.
class TLogProgress : public TZelvoProgress
{
public:
    QStringList Lines;
    bool GetAborted() override { return false; }
    void SafeProgress(const QString &, qint64, qint32, TZelvoProgressOptions) override {}
    TConfirmationResult SafeGetConfirmation(TConfirmationType,
                                            TZelvoFile *,
                                            TZelvoFile *,
                                            TConfirmationResults) override
    {
        return crOneYes;
    }
    void SafeLog(const QString &line) override { Lines.append(line); }
};

struct TListed
{
    QStringList paths;
    bool ok = false;
};

// One listing of the site's root on a thread of its own, as the file list runs it; the main
// thread serves the call queue meanwhile.
TListed listOnWorker(TZelvoFTPSite &site)
{
    TListed result;
    std::atomic<bool> done{false};
    std::thread lister([&] {
        result.ok = site.InternalOpen(nullptr);
        if (result.ok) {
            TZelvoFile *next = nullptr;
            while (site.IterateItem(next)) {
                std::unique_ptr<TZelvoFile> owned(next);
                result.paths.append(owned->GetVirtualPath());
            }
            site.InternalClose();
        }
        done = true;
    });
    // The main thread serves the question until the worker is done; ctest's limit ends a hang.
    while (!QTest::qWaitFor([&] { return done.load(); }, 1000)) {
    }
    lister.join();
    return result;
}

} // namespace

class tst_SiteCertificate : public QObject
{
    Q_OBJECT

    QTemporaryDir fSettings;
    QTemporaryDir fCerts;
    std::unique_ptr<TFtpTestServer> fServer;
    TQuestions fQuestions;

    QString cert(const QString &name) const { return fCerts.filePath(name); }

    bool makeSelfSigned(const QString &name)
    {
        QProcess openssl;
        openssl.setWorkingDirectory(fCerts.path());
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"),
                       QStringLiteral("-x509"),
                       QStringLiteral("-newkey"),
                       QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"),
                       name + QStringLiteral(".key"),
                       QStringLiteral("-subj"),
                       QStringLiteral("/CN=") + name,
                       QStringLiteral("-days"),
                       QStringLiteral("2"),
                       QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1"),
                       QStringLiteral("-out"),
                       name + QStringLiteral(".pem")});
        return openssl.waitForFinished(30000) && openssl.exitCode() == 0;
    }

    QString fingerprint(const QString &name) const
    {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("x509"),
                       QStringLiteral("-in"),
                       cert(name + QStringLiteral(".pem")),
                       QStringLiteral("-noout"),
                       QStringLiteral("-fingerprint"),
                       QStringLiteral("-sha256")});
        openssl.waitForFinished(10000);
        const QByteArray out = openssl.readAllStandardOutput().trimmed();
        return QString::fromLatin1(out.mid(out.indexOf('=') + 1)).toUpper();
    }

    // The server over explicit TLS with the named certificate; the site file "tls" requires TLS
    // and logs in as "u", with trusted as its trusted fingerprint.
    bool start(const QString &certificate, const QString &trusted = QString())
    {
        fServer = std::make_unique<TFtpTestServer>();
        writeAll(fServer->Root() + QStringLiteral("/docs/a.txt"), "alpha");
        if (!fServer->Start({QStringLiteral("--user"),
                             QStringLiteral("u:pw"),
                             QStringLiteral("--tls"),
                             QStringLiteral("explicit"),
                             QStringLiteral("--cert"),
                             cert(certificate + QStringLiteral(".pem")),
                             QStringLiteral("--key"),
                             cert(certificate + QStringLiteral(".key"))}))
            return false;
        auto config = TZelvoFTPConfig::CreateUnchecked(siteFile());
        config->Host = QStringLiteral("127.0.0.1");
        config->Port = fServer->Port();
        config->Anonymous = false;
        config->Username = QStringLiteral("u");
        config->Password = QStringLiteral("pw");
        config->UseTLS = wutUseRequireTLS;
        config->Comment = {QStringLiteral("kept as it was")};
        config->TrustedCertificate = trusted;
        return config->SaveConfig();
    }
    static QString siteFile() { return TZelvoFTPConfig::SiteFilePath(QStringLiteral("tls")); }
    static QString storedFingerprint()
    {
        auto config = TZelvoFTPConfig::CreateUnchecked(siteFile());
        config->LoadConfig();
        return config->TrustedCertificate;
    }
    TZelvoFTPSite *siteOf(TZelvoStorageLock &lock)
    {
        lock.reset(GlobalFolders().Storages().GetAndLockStorage(QStringLiteral("FTP:/tls")));
        return dynamic_cast<TZelvoFTPSite *>(lock.get());
    }
    // Uploads "up.txt" into the site's root through an operation on a worker thread.
    TZelvoOperationResult putOnWorker(TZelvoFTPSite &site, TLogProgress &progress)
    {
        QTemporaryDir local;
        writeAll(local.filePath(QStringLiteral("up.txt")), "uploaded");
        TZelvoFolderPtr items(DiskFolderFromPath(local.path()));
        items->AddFile(DiskFileFromPath(local.filePath(QStringLiteral("up.txt"))).release(), true);
        TZelvoOperationResult result = orError;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            std::unique_ptr<TZelvoStorageOperation> operation
                = site.CreateStorageOperation(&progress);
            result = operation->OperationPut(items.get(), QString(), QString(), true);
            done = true;
        });
        while (!QTest::qWaitFor([&] { return done.load(); }, 1000)) {
        }
        worker.join();
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!TFtpTestServer::Available())
            QSKIP("python3-pyftpdlib is not installed");
        QVERIFY(makeSelfSigned(QStringLiteral("selfA")));
        QVERIFY(makeSelfSigned(QStringLiteral("selfB")));
        // The system's authorities, which vouch for none of the test certificates.
        qunsetenv("ZELVO_FTP_CA_FILE");
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fSettings.path()));
        ResetProgramPaths();
        InitializeDiskFiles();
        RegisterStorageFolderClasses();
        RegisterFTPSites();
        RegisterFTPSiteStorage();
    }
    void cleanupTestCase()
    {
        SetFTPCertificateQueryHook({});
        GlobalFolders().Storages().DeleteAllStorages();
        UnregisterFTPSiteStorage();
        UnregisterFTPSites();
        UnregisterStorageFolderClasses();
        FinalizeDiskFiles();
    }
    void init()
    {
        fQuestions.Count = 0;
        fQuestions.OffMainThread = 0;
        fQuestions.Answer = false;
        fQuestions.Last.clear();
        SetFTPCertificateQueryHook(
            [this](const QString &host, const QString &offered, const QString &trusted) {
                ++fQuestions.Count;
                if (!TMainThreadCallQueue::IsMainThread())
                    ++fQuestions.OffMainThread;
                fQuestions.Last = {host, offered, trusted};
                return fQuestions.Answer;
            });
    }
    void cleanup()
    {
        SetFTPCertificateQueryHook({});
        GlobalFolders().Storages().DeleteAllStorages();
        fServer.reset();
    }

    void refusedEndsTheListingAndOperationsNeverAsk()
    {
        QVERIFY(start(QStringLiteral("selfA")));
        const QByteArray fileBefore = readAll(siteFile());
        TZelvoStorageLock lock;
        TZelvoFTPSite *site = siteOf(lock);
        QVERIFY(site);

        // An operation before any listing: it fails with the error and asks nothing.
        TLogProgress progress;
        QCOMPARE(putOnWorker(*site, progress), orError);
        QCOMPARE(fQuestions.Count.load(), 0);
        QVERIFY2(
            progress.Lines.join(u'\n').contains(QLatin1String("certificate"), Qt::CaseInsensitive),
            qPrintable(progress.Lines.join(u'\n')));
        QVERIFY(!QFile::exists(fServer->Root() + QStringLiteral("/up.txt")));

        // The listing asks once, on the main thread, and the refusal ends it with the error.
        const TListed listed = listOnWorker(*site);
        QVERIFY(!listed.ok);
        QCOMPARE(fQuestions.Count.load(), 1);
        QCOMPARE(fQuestions.OffMainThread.load(), 0);
        QCOMPARE(
            fQuestions.Last,
            QStringList(
                {QStringLiteral("127.0.0.1"), fingerprint(QStringLiteral("selfA")), QString()}));
        QVERIFY(site->ErrorMessage().contains(QLatin1String("certificate"), Qt::CaseInsensitive));
        QVERIFY(!fServer->Log().contains("USER"));
        QCOMPARE(readAll(siteFile()), fileBefore);

        // Through the storage folder the listing fails with that error, asked once more only.
        std::unique_ptr<TZelvoFile> siteItem(
            GlobalFolders().CreateFileFromZelvoPath(QStringLiteral("FTP:/tls"), nullptr, true));
        QVERIFY(siteItem);
        TZelvoFolderPtr folder(GlobalFolders().CreateFolder(siteItem.release(), true, false));
        QVERIFY(folder);
        QVERIFY(!folder->OpenFolder({}));
        QCOMPARE(fQuestions.Count.load(), 2);
        QCOMPARE(folder->ErrorMessage(), site->ErrorMessage());
        QVERIFY(!fServer->Log().contains("USER"));
        QCOMPARE(readAll(siteFile()), fileBefore);
    }

    void trustedIsStoredAndNotAskedAgain()
    {
        QVERIFY(start(QStringLiteral("selfA")));
        const QString offered = fingerprint(QStringLiteral("selfA"));
        fQuestions.Answer = true;
        TZelvoStorageLock lock;
        TZelvoFTPSite *site = siteOf(lock);
        QVERIFY(site);
        const TListed listed = listOnWorker(*site);
        QVERIFY2(listed.ok, qPrintable(site->ErrorMessage()));
        QCOMPARE(listed.paths, QStringList{QStringLiteral("docs")});
        QCOMPARE(fQuestions.Count.load(), 1);
        QCOMPARE(fQuestions.OffMainThread.load(), 0);

        // Stored in the site file, the rest of it as it was, still private.
        auto config = TZelvoFTPConfig::CreateUnchecked(siteFile());
        config->LoadConfig();
        QCOMPARE(config->TrustedCertificate, offered);
        QCOMPARE(config->Password, QStringLiteral("pw"));
        QCOMPARE(config->Comment, QStringList{QStringLiteral("kept as it was")});
        QCOMPARE(config->UseTLS, wutUseRequireTLS);
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(siteFile()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        QStringList log;
        site->ExtractLogEntries(log);
        QVERIFY2(log.join(u'\n').contains(offered), qPrintable(log.join(u'\n')));

        // An operation copies the answer: it connects without asking.
        TLogProgress progress;
        QCOMPARE(putOnWorker(*site, progress), orSuccess);
        QCOMPARE(readAll(fServer->Root() + QStringLiteral("/up.txt")), "uploaded");

        // A new connection, and a new storage reading the file, are silent.
        QVERIFY(site->Disconnect());
        QVERIFY(listOnWorker(*site).ok);
        lock.reset();
        GlobalFolders().Storages().DeleteAllStorages();
        TZelvoFTPSite *again = siteOf(lock);
        QVERIFY(again);
        QVERIFY(listOnWorker(*again).ok);
        TLogProgress fresh;
        QCOMPARE(putOnWorker(*again, fresh), orSuccess);
        QCOMPARE(fQuestions.Count.load(), 1);
    }

    void changedCertificateAsksNamingTheOldOne()
    {
        const QString before = fingerprint(QStringLiteral("selfA"));
        const QString now = fingerprint(QStringLiteral("selfB"));
        QVERIFY(start(QStringLiteral("selfB"), before));
        TZelvoStorageLock lock;
        TZelvoFTPSite *site = siteOf(lock);
        QVERIFY(site);

        // The operation that copies the old trust is refused without a question, saying why.
        TLogProgress progress;
        QCOMPARE(putOnWorker(*site, progress), orError);
        QCOMPARE(fQuestions.Count.load(), 0);
        const QString errors = progress.Lines.join(u'\n');
        QVERIFY2(errors.contains(QLatin1String("certificate has changed")) && errors.contains(now)
                     && errors.contains(before),
                 qPrintable(errors));

        // Refused: the old fingerprint stays.
        QVERIFY(!listOnWorker(*site).ok);
        QCOMPARE(fQuestions.Count.load(), 1);
        QCOMPARE(fQuestions.Last, QStringList({QStringLiteral("127.0.0.1"), now, before}));
        QCOMPARE(storedFingerprint(), before);
        QVERIFY(!fServer->Log().contains("USER"));

        // The dialog's text names both.
        const QString text = FTPCertificateQuestionText(QStringLiteral("127.0.0.1"), now, before);
        QVERIFY2(text.contains(now) && text.contains(before) && text.contains("127.0.0.1"),
                 qPrintable(text));
        QVERIFY(!FTPCertificateQuestionText(QStringLiteral("h"), now, QString()).contains(before));

        // Trusted: the new one replaces it.
        fQuestions.Answer = true;
        QVERIFY2(listOnWorker(*site).ok, qPrintable(site->ErrorMessage()));
        QCOMPARE(fQuestions.Count.load(), 2);
        QCOMPARE(fQuestions.Last, QStringList({QStringLiteral("127.0.0.1"), now, before}));
        QCOMPARE(storedFingerprint(), now);
        TLogProgress after;
        QCOMPARE(putOnWorker(*site, after), orSuccess);
        QCOMPARE(fQuestions.Count.load(), 2);
    }

    void trustIsNotStoredForAnotherHost()
    {
        // The site file names another host by the time the user answers: the answer holds for
        // this connection only.
        QVERIFY(start(QStringLiteral("selfA")));
        fQuestions.Answer = true;
        SetFTPCertificateQueryHook([this](const QString &, const QString &, const QString &) {
            ++fQuestions.Count;
            auto config = TZelvoFTPConfig::CreateUnchecked(siteFile());
            config->LoadConfig();
            config->Host = QStringLiteral("localhost");
            return config->SaveConfig();
        });
        TZelvoStorageLock lock;
        TZelvoFTPSite *site = siteOf(lock);
        QVERIFY(site);
        QVERIFY2(listOnWorker(*site).ok, qPrintable(site->ErrorMessage()));
        QCOMPARE(fQuestions.Count.load(), 1);
        QVERIFY(storedFingerprint().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_SiteCertificate)
#include "tst_sitecertificate.moc"
