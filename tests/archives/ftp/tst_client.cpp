// The FTP client against a real server on 127.0.0.1: logins, listings served as fixtures,
// transfers and a table of faults, each checked by content.
#include "archives/ftp/tzelvoftp.h"
#include "tests/common/ftptestserver.h"
#include "tests/common/otheruser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// A file that can't be opened reads as empty, so a comparison with non-empty content also catches
// a missing file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY returns only from this helper: on failure the test is marked as failed, but the caller
// carries on. The bytes are flushed when the file object goes out of scope, before the caller's
// next step.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

// Runs the client through data-driven and single tests. Those that need a server start one of
// their own, fill its root folder with files and afterwards compare the bytes on both sides, so
// they don't depend on each other's order. Only the local temporary folder and the log are shared
// between them.
class tst_Client : public QObject
{
    Q_OBJECT

    QTemporaryDir fLocal;
    QStringList fLog; // everything the client reported

    // Points the client at the test's server and sends its status and message lines to fLog. The
    // timeout and the retry pause are set here so that the stall rows of faults run through their
    // retries without long waits. The tests call it after Start and before the first connection.
    void attach(TZelvoFTP &ftp, const TFtpTestServer &server)
    {
        ftp.Host = QStringLiteral("127.0.0.1");
        ftp.Port = server.Port();
        ftp.ReadTimeout = 1500;
        ftp.RetryPause = 50;
        ftp.OnStatus = [this](const QString &line) {
            fLog.append(line);
        };
        ftp.OnMessage = [this](const QString &line) {
            fLog.append(line);
        };
    }

private Q_SLOTS:
    // A skip here skips the whole class, including the parser tests, which need no server
    // themselves.
    void initTestCase()
    {
        if (!TFtpTestServer::Available())
            QSKIP("python3-pyftpdlib is not installed (scripts/setup installs it)");
    }
    // Qt Test calls this before each test and each data row, so assertions on fLog see only the
    // current row.
    void init() { fLog.clear(); }

    void parsers_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("date");
        // The clock stands at 2024-03-10 12:00.
        QTest::newRow("unix file, time")
            << QByteArray("-rw-r--r-- 1 u g 1234 Mar 10 11:30 a.txt") << QByteArray("a.txt")
            << int(ditFile) << 1234LL << "2024-03-10 11:30";
        // The line has no year. December 24 of 2024 would lie months ahead of the clock, so the
        // year becomes 2023.
        QTest::newRow("unix time ahead is last year")
            << QByteArray("-rw-r--r-- 1 u g 5 Dec 24 09:00 old") << QByteArray("old")
            << int(ditFile) << 5LL << "2023-12-24 09:00";
        // The server's clock may run up to a day ahead of ours.
        QTest::newRow("unix time a day ahead is this year")
            << QByteArray("-rw-r--r-- 1 u g 5 Mar 11 12:00 soon") << QByteArray("soon")
            << int(ditFile) << 5LL << "2024-03-11 12:00";
        // One minute beyond the allowed day, which pins the limit exactly: 12:00 in the row above
        // stays in 2024, while 12:01 falls back to 2023.
        QTest::newRow("unix time over a day ahead is last year")
            << QByteArray("-rw-r--r-- 1 u g 5 Mar 11 12:01 late") << QByteArray("late")
            << int(ditFile) << 5LL << "2023-03-11 12:01";
        QTest::newRow("unix one-digit hour")
            << QByteArray("-rw-r--r-- 1 u g 5 MAR  9 9:05 h") << QByteArray("h") << int(ditFile)
            << 5LL << "2024-03-09 09:05";
        // A year in place of the time gives midnight. The double space inside the name and the
        // trailing space belong to the name and must survive.
        QTest::newRow("unix year, spaces in name")
            << QByteArray("drwxr-xr-x 2 u g 4096 Jan  2  2019 my  dir ") << QByteArray("my  dir ")
            << int(ditDirectory) << 4096LL << "2019-01-02 00:00";
        QTest::newRow("unix link")
            << QByteArray("lrwxrwxrwx 1 u g 7 Mar  1 10:00 ln -> target") << QByteArray("ln")
            << int(ditSymbolicLink) << 7LL << "2024-03-01 10:00";
        // A device line has the major and minor numbers "1, 3" where the size would be. They must
        // not be taken for a size or shift the name, and the size is reported as 0.
        QTest::newRow("unix device")
            << QByteArray("crw-rw-rw- 1 root root 1, 3 Mar  1 10:00 null") << QByteArray("null")
            << int(ditCharDevice) << 0LL << "2024-03-01 10:00";
        // With one column fewer, the parser has to find the size by other means than a fixed
        // column number. February 29 also requires the year to be applied before the date is
        // checked.
        QTest::newRow("unix without group")
            << QByteArray("-rw-r--r-- 1 owner 77 Feb 29 2024 leap") << QByteArray("leap")
            << int(ditFile) << 77LL << "2024-02-29 00:00";
        // Month comes first, the two-digit year 24 means 2024, and 01:34PM becomes 13:34.
        QTest::newRow("iis 12 h dir")
            << QByteArray("03-10-24  01:34PM       <DIR>          Web Site")
            << QByteArray("Web Site") << int(ditDirectory) << 0LL << "2024-03-10 13:34";
        QTest::newRow("iis 24 h file")
            << QByteArray("03-10-1998  23:05               1234 f.bin") << QByteArray("f.bin")
            << int(ditFile) << 1234LL << "1998-03-10 23:05";
    }
    void parsers()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, name);
        QFETCH(int, type);
        QFETCH(qint64, size);
        QFETCH(QString, date);
        // The "total 8" line must produce no item, hence the single result below. The fixed clock
        // is passed in so that the expected years don't depend on the day the test runs.
        const QList<TFTPListItem> items = FTPList::ParseList(
            "total 8\r\n" + line + "\r\n", QDateTime(QDate(2024, 3, 10), QTime(12, 0)));
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].RawName, name);
        QCOMPARE(int(items[0].ItemType), type);
        QCOMPARE(items[0].Size, size);
        QCOMPARE(items[0].ModifiedDate.toString(QStringLiteral("yyyy-MM-dd HH:mm")), date);
    }

    // Of five lines only two become items: the entries for the folder itself and its parent are
    // dropped, and so is the line that can't be parsed. The name starts after the first space that
    // follows the facts, so "a b.txt" keeps its own space.
    void mlsd()
    {
        const QList<TFTPListItem> items
            = FTPList::ParseMlsd("type=cdir;modify=20240101000000; .\r\n"
                                 "type=pdir;modify=20240101000000; ..\r\n"
                                 "type=file;size=10;modify=20240310235959.5; a b.txt\r\n"
                                 "type=dir;modify=20240310000000; sub\r\n"
                                 "garbage line\r\n");
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].RawName, QByteArray("a b.txt"));
        QCOMPARE(items[0].Size, 10);
        // MLSD times are in UTC by definition, unlike those of LIST. The fraction .5 must arrive
        // as 500 milliseconds.
        QCOMPARE(items[0].ModifiedDate.timeSpec(), Qt::UTC);
        QCOMPARE(items[0].ModifiedDate,
                 QDateTime(QDate(2024, 3, 10), QTime(23, 59, 59, 500), Qt::UTC));
        QCOMPARE(int(items[1].ItemType), int(ditDirectory));
    }

    void logins_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("passive");
        QTest::addColumn<bool>("ok");
        QTest::newRow("anonymous") << ""
                                   << "" << true << true;
        QTest::newRow("user and password") << "u"
                                           << "p4ss" << true << true;
        QTest::newRow("active") << "u"
                                << "p4ss" << false << true;
        QTest::newRow("wrong password") << "u"
                                        << "wrong" << true << false;
    }
    // Each row logs in with its own account and mode. A successful login is followed by a
    // download, because only a data connection shows whether passive or active mode is really in
    // use: the server's log must then hold EPSV or EPRT.
    void logins()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, passive);
        QFETCH(bool, ok);
        TFtpTestServer server;
        writeAll(server.Root() + QStringLiteral("/f.txt"), "content");
        QVERIFY(server.Start(
            {QStringLiteral("--user"), QStringLiteral("u:p4ss"), QStringLiteral("--anonymous")}));
        TZelvoFTP ftp;
        attach(ftp, server);
        ftp.Username = user;
        ftp.Password = password;
        ftp.Passive = passive;
        if (!ok) {
            // A refused login must surface as a reply error and leave the client unconnected.
            QVERIFY_THROWS_EXCEPTION(EZelvoFTPReplyError, ftp.Connect());
            QVERIFY(!ftp.Connected());
            return;
        }
        ftp.Connect();
        QVERIFY(ftp.Connected());
        const QString local = fLocal.filePath(QStringLiteral("f.txt"));
        ftp.Get("/f.txt", local);
        QCOMPARE(readAll(local), QByteArray("content"));
        QVERIFY(server.Log().contains(passive ? "EPSV" : "EPRT"));
        // The password never reaches the client's log.
        if (!password.isEmpty()) {
            QVERIFY(!fLog.join(u'\n').contains(password));
            // Finding the masked command proves that the login was logged at all. Without this,
            // the check above would also pass on an empty log.
            QVERIFY(fLog.join(u'\n').contains(QStringLiteral("PASS ***")));
        }
    }

    // Takes one connection through folder, transfer, rename, delete and time commands, using names
    // as raw bytes. The steps build on each other: ChangeDir makes the later relative names refer
    // to /d, and the rename needs the upload before it.
    void commandsAndRawNames()
    {
        TFtpTestServer server;
        QVERIFY(server.Start({QStringLiteral("--user"), QStringLiteral("u:p")}));
        TZelvoFTP ftp;
        attach(ftp, server);
        ftp.Username = QStringLiteral("u");
        ftp.Password = QStringLiteral("p");
        ftp.Encoding = teANSI1251;
        ftp.Connect();
        // A CP1251 name typed as text and a name that is no valid text at all, by their bytes.
        const QByteArray cyrillic = ftp.EncodeText(QStringLiteral("\u0444\u0430\u0439\u043b"));
        QCOMPARE(cyrillic, QByteArray("\xF4\xE0\xE9\xEB"));
        ftp.MakeDir("/d");
        ftp.ChangeDir("/d");
        QCOMPARE(ftp.RetrieveCurrentDir(), QByteArray("/d"));
        const QString local = fLocal.filePath(QStringLiteral("up.bin"));
        writeAll(local, "abc");
        ftp.Put(local, cyrillic);
        // Byte 0x98 has no character in CP1251, so this name can't make the round trip through
        // text and must be kept as bytes.
        ftp.Put(local, "/d/raw\x98\xFF");
        ftp.ForceList(QByteArray());
        QStringList names;
        QSet<QByteArray> raw;
        for (const TFTPListItem &item : ftp.DirectoryListing()) {
            names.append(item.FileName);
            raw.insert(item.RawName);
        }
        QVERIFY(names.contains(QStringLiteral("\u0444\u0430\u0439\u043b")));
        QVERIFY(raw.contains("raw\x98\xFF"));
        // The raw names from the listing go straight back into Get. A name altered by decoding
        // would not be found on the server.
        for (const QByteArray &name : raw) {
            const QString back = fLocal.filePath(QStringLiteral("back"));
            ftp.Get(name, back);
            QCOMPARE(readAll(back), QByteArray("abc"));
        }
        ftp.Rename(cyrillic, "/d/renamed");
        QVERIFY(QFile::exists(server.Root() + QStringLiteral("/d/renamed")));
        ftp.Delete("/d/renamed");
        // QFAIL leaves the test if no exception comes. Otherwise the server's own code, 550, must
        // be readable from the exception.
        try {
            ftp.Delete("/d/renamed");
            QFAIL("a missing file was deleted");
        } catch (const EZelvoFTPReplyError &error) {
            QCOMPARE(error.ReplyCode(), 550);
        }
        // The test server's MFMT takes text names only.
        ftp.Put(local, "plain");
        ftp.SetModTime("plain", QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC));
        QCOMPARE(QFileInfo(server.Root() + QStringLiteral("/d/plain")).lastModified().toUTC(),
                 QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC));
        // A name with CR LF: nothing is sent.
        const QByteArray before = server.Log();
        QVERIFY_THROWS_EXCEPTION(EZelvoFTPError, ftp.Delete("x\r\nDELE /d/raw"));
        // The explicit length keeps the NUL inside the name, where a plain literal would end after
        // "a".
        QVERIFY_THROWS_EXCEPTION(EZelvoFTPError, ftp.MakeDir(QByteArray("a\0b", 3)));
        QCOMPARE(server.Log(), before);
        // The refused names must leave the connection usable.
        QCOMPARE(ftp.SendCmd("NOOP", 200).left(3), QStringLiteral("200"));
    }

    void listingFixtures()
    {
        TFtpTestServer server;
        const QString fixture = server.Folder() + QStringLiteral("/list.txt");
        // Mixes a Unix line and an IIS line in one listing, with a total line and an unreadable
        // one around them. Two items are expected, so the format has to be recognised line by
        // line.
        writeAll(fixture,
                 "total 3\r\n-rw-r--r-- 1 u g 3 Mar 10 11:30 a b\r\n"
                 "03-10-24  01:34PM       <DIR>          Win\r\nwhat is this\r\n");
        const QString mlsdFixture = server.Folder() + QStringLiteral("/mlsd.txt");
        writeAll(mlsdFixture, "type=cdir; .\r\ntype=file;size=4;modify=20240101120000; m.txt\r\n");
        QVERIFY(server.Start({QStringLiteral("--anonymous"),
                              QStringLiteral("--list-fixture"),
                              fixture,
                              QStringLiteral("--mlsd-fixture"),
                              mlsdFixture}));
        TZelvoFTP ftp;
        attach(ftp, server);
        // Replaces the client's clock, which supplies the missing year in Unix listing dates.
        ftp.Now = [] {
            return QDateTime(QDate(2024, 3, 10), QTime(12, 0));
        };
        ftp.ForceList("/");
        QCOMPARE(ftp.DirectoryListing().size(), 2);
        QCOMPARE(ftp.DirectoryListing()[0].FileName, QStringLiteral("a b"));
        QCOMPARE(int(ftp.DirectoryListing()[1].ItemType), int(ditDirectory));
        // The same client now asks for MLSD. The single item expected below also shows that a new
        // listing replaces the old one instead of adding to it.
        ftp.UseMLIS = true;
        ftp.ForceList("/");
        QCOMPARE(ftp.DirectoryListing().size(), 1);
        QCOMPARE(ftp.DirectoryListing()[0].FileName, QStringLiteral("m.txt"));
        QVERIFY(server.Log().contains("MLSD"));
    }

    // The succeeds column tells whether the operation as a whole must end without an exception. A
    // refused rename over an existing file and a single stall still count as success, while five
    // stalls don't.
    void faults_data()
    {
        QTest::addColumn<QStringList>("switches");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("one stall: reconnect, file whole")
            << QStringList{"--stall", "RETR:1"} << "get" << true;
        QTest::newRow("five stalls: Fail") << QStringList{"--stall", "RETR:5"} << "get" << false;
        QTest::newRow("drop mid-download")
            << QStringList{"--drop", "RETR:100000"} << "get" << false;
        QTest::newRow("drop mid-upload") << QStringList{"--drop", "STOR:300000"} << "put" << false;
        QTest::newRow("rename over refused") << QStringList{"--no-rename-over"} << "put" << true;
        QTest::newRow("-al refused") << QStringList{"--refuse-list-options"} << "list" << false;
    }
    // Runs one operation against a server that misbehaves as the row's switches say, then checks
    // both sides. Whatever happens, each file must be either wholly old or wholly new, and no
    // temporary may stay behind.
    void faults()
    {
        QFETCH(QStringList, switches);
        QFETCH(QString, operation);
        QFETCH(bool, succeeds);
        TFtpTestServer server;
        QDir(server.Root()).mkpath(QStringLiteral("d"));
        QByteArray big(1 << 20, '\0');
        // The i / 251 term keeps the pattern from repeating every 256 bytes: index 0 gives 0,
        // while index 256 gives 1793, which is 1 as a byte. Data resumed at a wrong offset
        // therefore shows up in the comparison.
        for (int i = 0; i < big.size(); ++i)
            big[i] = char(i * 7 + i / 251);
        writeAll(server.Root() + QStringLiteral("/d/big.bin"), big);
        QVERIFY(server.Start(QStringList{"--anonymous"} + switches));
        TZelvoFTP ftp;
        attach(ftp, server);
        QTemporaryDir localDir;
        const QString local = localDir.filePath(QStringLiteral("big.bin"));
        // Gives a failed download something to destroy: the old content must still be there
        // afterwards.
        writeAll(local, "old local file");
        try {
            if (operation == u"get") {
                ftp.ForceGet("/d/big.bin", local);
            } else if (operation == u"put") {
                QByteArray other = big;
                // One changed byte tells the uploaded content from the file already on the server.
                other[5] = 'x';
                writeAll(local, other);
                ftp.ForcePut(local, "/d/big.bin");
                // Reached only if ForcePut returns. After an exception big still holds the old
                // content, so the checks below can compare the remote file with big in both cases.
                big = other;
            } else {
                ftp.ListAll = true;
                ftp.ForceList("/d");
            }
            // Returns from the test if the operation went through although the row expects it to
            // fail.
            QVERIFY(succeeds);
        } catch (const EZelvoFTPError &error) {
            QVERIFY2(!succeeds, error.what());
        }
        if (operation == u"get")
            QCOMPARE(readAll(local), succeeds ? big : QByteArray("old local file"));
        const QString remoteTemp = server.Root() + QStringLiteral("/d/.big.bin.zelvo-part");
        if (operation == u"put") {
            QCOMPARE(readAll(server.Root() + QStringLiteral("/d/big.bin")), big);
            // A dropped upload removes its partial temporary at once and never leaves a partial
            // file.
            QVERIFY(!QFile::exists(remoteTemp));
        }
        // No partial download is left beside the file.
        QCOMPARE(QDir(localDir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("big.bin")});
        if (switches.contains(QStringLiteral("RETR:1")))
            QVERIFY(fLog.contains(QStringLiteral("FTP Response time-out. Retry")));
        if (operation == u"list") {
            // The refused listing must be tried exactly five times with the option before the
            // client gives up with its hint.
            QCOMPARE(server.Log().count("LIST -al"), 5);
            QVERIFY(fLog.contains(
                QStringLiteral("Error listing directory, probably caused by \"-al\" feature...")));
        }
        if (operation == u"put" && !succeeds) {
            // Removed over a connection of its own, the dropped one being gone.
            QVERIFY(server.Log().contains("DELE /d/.big.bin.zelvo-part"));
            QCOMPARE(readAll(server.Root() + QStringLiteral("/d/big.bin")), big);
        }
    }

    void abortMidTransfer()
    {
        TFtpTestServer server;
        writeAll(server.Root() + QStringLiteral("/big.bin"), QByteArray(64 << 20, 'z'));
        QVERIFY(server.Start({QStringLiteral("--anonymous")}));
        TZelvoFTP ftp;
        attach(ftp, server);
        // Calls Abort from inside the progress callback once more than 1 MiB has arrived. The 64
        // MiB file leaves plenty still to come, so the abort lands in the middle of the transfer.
        ftp.OnWork = [&ftp](qint64 bytes) {
            if (bytes > (1 << 20))
                ftp.Abort();
        };
        const QString local = fLocal.filePath(QStringLiteral("kept.bin"));
        writeAll(local, "kept");
        QVERIFY_THROWS_EXCEPTION(EZelvoFTPError, ftp.ForceGet("/big.bin", local));
        QCOMPARE(readAll(local), QByteArray("kept"));
        // The client is usable again.
        ftp.OnWork = nullptr;
        ftp.Connect();
        QVERIFY(ftp.Connected());
    }

    // Another user who may write into the download's folder plants a link where the download's
    // temporary used to go, to a file of the user who downloads: that file keeps its content and
    // the download arrives whole under its own name.
    void linkPlantedBesideTheDownload()
    {
        QTemporaryDir shared;
        QTemporaryDir privateDir;
        // Writable by everyone, without the sticky bit's protection of links.
        QVERIFY(QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7777)));
        const QString victim = privateDir.filePath(QStringLiteral("victim"));
        writeAll(victim, "the victim's own data");
        const QString local = shared.filePath(QStringLiteral("big.bin"));
        bool ran = false;
        // The lambda's return value comes back as planted, and ran reports whether it could be run
        // at all. Both are verified below, because without the link in place the remaining checks
        // would pass without testing anything.
        const QByteArray planted = otheruser::Run(
            [&] {
                const QByteArray link
                    = QFile::encodeName(shared.filePath(QStringLiteral(".big.bin.zelvo-part")));
                return ::symlink(QFile::encodeName(victim).constData(), link.constData()) == 0
                           ? QByteArray("planted")
                           : QByteArray("refused");
            },
            ran);
        QVERIFY(ran);
        QCOMPARE(planted, QByteArray("planted"));

        TFtpTestServer server;
        const QByteArray content(100000, 'd');
        writeAll(server.Root() + QStringLiteral("/big.bin"), content);
        QVERIFY(server.Start({QStringLiteral("--anonymous")}));
        TZelvoFTP ftp;
        attach(ftp, server);
        ftp.ForceGet("/big.bin", local);
        // Three separate outcomes: nothing was written through the link, the download is complete,
        // and the final name is a file of its own and not the planted link moved into place.
        QCOMPARE(readAll(victim), QByteArray("the victim's own data"));
        QCOMPARE(readAll(local), content);
        QVERIFY(!QFileInfo(local).isSymLink());
    }

    void proxyTypesThatNeedCommandsBeforeUserAreRefused()
    {
        // Nothing is sent: libcurl's first command is USER.
        TZelvoFTP ftp;
        ftp.Host = QStringLiteral("127.0.0.1");
        ftp.Port = 1;
        for (TZelvoFTPProxyType type : {fpcmSite, fpcmOpen, fpcmCustomProxy}) {
            ftp.ProxySettings.ProxyType = type;
            try {
                ftp.Connect();
                QFAIL("connected");
            } catch (const EZelvoFTPError &error) {
                // The message must name the proxy type. This tells the refusal from an ordinary
                // connection error, which trying port 1 could also cause.
                QVERIFY(QString::fromUtf8(error.what()).contains(QStringLiteral("fpcm")));
            }
        }
    }
};

QTEST_GUILESS_MAIN(tst_Client)
#include "tst_client.moc"
