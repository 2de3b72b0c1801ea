// Site files read and written by content, and the sites folder over a settings folder of its own.
#include "archives/ftp/tzelvoftpconfig.h"
#include "archives/ftp/tzelvoftpfolder.h"
#include "foundation/contenthelpers.h"
#include "foundation/settingsfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Checks how site files are read and written by comparing loaded fields and the raw bytes on disk.
// The tests share one temporary settings folder: initTestCase makes the program use it, and init
// empties it of files before each test and each data row. Most tests write bytes, load them
// through a config made over that path, and often load again with a second object, so that the
// result comes from the file and not from memory. The later tests reach the same folder through
// FTP:/ paths, the listing of the sites and the creation of new ones, with hooks standing in for
// message boxes and password prompts.
class tst_SiteConfig : public QObject
{
    Q_OBJECT

    QTemporaryDir fSettings;
    // Filled by the message hook and emptied by init, so a count refers to the running test or
    // data row alone.
    QStringList fMessages;

    // Joins without checking, so a name may hold a folder, as "sub/x.ftp" does in paths(). That
    // folder has to exist first, because writeFile does not create it.
    QString path(const QString &name) const { return fSettings.path() + u'/' + name; }
    // Opened without text mode, so CR LF, encoding marks and single ANSI bytes reach the disk
    // exactly as the test spells them.
    void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // A file that cannot be opened reads as empty. A check that something is absent therefore
    // needs a check for present content beside it.
    QByteArray readFile(const QString &name)
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Nothing is read until LoadConfig is called, and the file need not exist. Each call gives a
    // fresh object, which is how a test tells a saved value from one still held in memory.
    std::unique_ptr<TZelvoFTPConfig> site(const QString &name)
    {
        return TZelvoFTPConfig::CreateUnchecked(path(name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Set before the paths are reset, so that the sites folder resolves to the temporary
        // folder and not to the settings of the user running the tests.
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fSettings.path()));
        ResetProgramPaths();
        SetFTPMessageHook([this](const QString &text) { fMessages.append(text); });
    }
    // Hidden files go as well, so a leftover temporary of one test cannot disturb the file counts
    // of the next. Folders stay: the "sub" folder made by paths() remains, which does no harm to
    // counts that ask for files only.
    void init()
    {
        fMessages.clear();
        for (const QString &name : QDir(fSettings.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(path(name));
    }

    // Without a file the object keeps its own starting values: Passive is on and UseInitialFolder
    // is off. A file that exists but lacks these keys gives the opposite, as two rows of readTable
    // show, so the two cases must not be merged.
    void missingFileKeepsDefaults()
    {
        auto config = site(QStringLiteral("none.ftp"));
        config->LoadConfig();
        QVERIFY(config->Anonymous);
        QCOMPARE(config->Port, 21);
        QCOMPARE(config->UseTLS, wutNoTLSSupport);
        QVERIFY(!config->UseInitialFolder);
        QVERIFY(config->Passive); // a new site is passive
        QVERIFY(!config->Username.isEmpty());
    }

    // Each row is a whole file, the name of one field and its expected value as text: "1" or "0"
    // for a flag, the ordinal for an enum. The field name must be a key of the table in readTable,
    // otherwise the lookup gives an empty string.
    void readTable_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // Values are compared with case, so "Yes" does not switch the flag on, while key names are
        // matched without case, as the PORT row shows.
        QTest::newRow("Passive capital Y") << QByteArray("Passive=Yes\r\n") << "Passive"
                                           << "0";
        QTest::newRow("Passive yes") << QByteArray("Passive=yes\r\n") << "Passive"
                                     << "1";
        QTest::newRow("missing Passive in a file") << QByteArray("Host=h\r\n") << "Passive"
                                                   << "0";
        QTest::newRow("PORT in capitals") << QByteArray("PORT=2121\r\n") << "Port"
                                          << "2121";
        QTest::newRow("bad port") << QByteArray("port=21x\r\n") << "Port"
                                  << "21";
        // With a repeated key the first line counts: 1 is kept and the later 2 is ignored.
        QTest::newRow("first of two lines") << QByteArray("port=1\r\nport=2\r\n") << "Port"
                                            << "1";
        // Binary is a second way to give the transfer type: "no" becomes ordinal 1, and "yes" or
        // no line at all becomes 0.
        QTest::newRow("Binary no") << QByteArray("Binary=no\r\n") << "TransferType"
                                   << "1";
        QTest::newRow("Binary yes") << QByteArray("Binary=yes\r\n") << "TransferType"
                                    << "0";
        QTest::newRow("no Binary") << QByteArray("Host=h\r\n") << "TransferType"
                                   << "0";
        // Binary=no alone would give 1. TransferType overrides it although it stands later in the
        // file.
        QTest::newRow("TransferType wins")
            << QByteArray("Binary=no\r\nTransferType=2\r\n") << "TransferType"
            << "2";
        // A number outside the enum falls back to 0 instead of being cast to a value that no
        // branch handles.
        QTest::newRow("ordinal out of range") << QByteArray("UseTLS=9\r\n") << "UseTLS"
                                              << "0";
        // The file has no Anonymous line here, so the flag follows from the password: none means
        // anonymous, and a stored one, as in the next row, means a named login.
        QTest::newRow("anonymous without password") << QByteArray("Host=h\r\n") << "Anonymous"
                                                    << "1";
        QTest::newRow("anonymous with password")
            << (QByteArray("PassWord=") + EncodePassword(QStringLiteral("pw")).toLatin1() + "\r\n")
            << "Anonymous"
            << "0";
        QTest::newRow("no UseInitialFolder") << QByteArray("Host=h\r\n") << "UseInitialFolder"
                                             << "1";
        // 80 is what a file without the key gives. An object that has loaded nothing holds 0,
        // which comments() relies on.
        QTest::newRow("no ProxyPort") << QByteArray("Host=h\r\n") << "ProxyPort"
                                      << "80";
        // Without a mark at its start the file is read as Windows-1252, where the single byte E9
        // is an e with an acute accent.
        QTest::newRow("ANSI host") << QByteArray("Host=caf\xe9\r\n") << "Host"
                                   << "caf\u00e9";
        // Only the first equals sign separates key and value; later ones belong to the value.
        QTest::newRow("value with =") << QByteArray("Initial=/a=b\r\n") << "Initial"
                                      << "/a=b";
    }
    void readTable()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        writeFile(QStringLiteral("t.ftp"), content);
        auto config = site(QStringLiteral("t.ftp"));
        config->LoadConfig();
        // All fields are turned into text, so that one string column can hold the expected value
        // of a flag, a number or a name.
        const QHash<QString, QString> values{
            {QStringLiteral("Passive"), QString::number(config->Passive)},
            {QStringLiteral("Port"), QString::number(config->Port)},
            {QStringLiteral("TransferType"), QString::number(config->TransferType)},
            {QStringLiteral("UseTLS"), QString::number(config->UseTLS)},
            {QStringLiteral("Anonymous"), QString::number(config->Anonymous)},
            {QStringLiteral("UseInitialFolder"), QString::number(config->UseInitialFolder)},
            {QStringLiteral("ProxyPort"), QString::number(config->ProxyPort)},
            {QStringLiteral("Host"), config->Host},
            {QStringLiteral("Initial"), config->InitialFolder},
        };
        QCOMPARE(values.value(field), expected);
    }

    // Saving replaces values in place: the note, the unknown key and the line without an equals
    // sign keep their position and their bytes.
    void saveKeepsUnknownLinesInPlaceAndHidesPasswords()
    {
        writeFile(QStringLiteral("s.ftp"),
                  "; my notes\r\nHost=old\r\nCustom=1\r\nport=99\r\nnoequals\r\n");
        auto config = site(QStringLiteral("s.ftp"));
        config->LoadConfig();
        config->Host = QStringLiteral("new.example");
        config->Password = QStringLiteral("s3cret");
        config->ProxyPassword = QStringLiteral("pr0xy");
        config->Anonymous = false;
        QVERIFY(config->SaveConfig());
        const QByteArray bytes = readFile(QStringLiteral("s.ftp"));
        // Splitting at LF leaves the CR on each line, so the expected values below also check that
        // the line ends stay CR LF.
        const QList<QByteArray> lines = bytes.split('\n');
        QCOMPARE(lines.value(0), QByteArray("; my notes\r"));
        QCOMPARE(lines.value(1), QByteArray("Host=new.example\r"));
        QCOMPARE(lines.value(2), QByteArray("Custom=1\r"));
        // The key keeps the spelling found in the file, and no second line in another case is
        // added before it.
        QCOMPARE(lines.value(3), QByteArray("port=99\r"));
        QCOMPARE(lines.value(4), QByteArray("noequals\r"));
        // Neither password may appear in clear. The load further down gets both back, so what is
        // stored is a form that can be reversed.
        QVERIFY(!bytes.contains("s3cret"));
        QVERIFY(!bytes.contains("pr0xy"));
        QVERIFY(!bytes.contains("Binary"));
        QFileInfo info(path(QStringLiteral("s.ftp")));
        // Qt reports the owner's rights and those of the current user as separate flags, so both
        // pairs are expected.
        QCOMPARE(int(info.permissions() & 0x7777),
                 int(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(path(QStringLiteral("s.ftp"))).constData(), &st), 0);
        // The raw mode shows that group and others get nothing, since the file holds passwords.
        QCOMPARE(st.st_mode & 0777, 0600u);

        auto again = site(QStringLiteral("s.ftp"));
        again->LoadConfig();
        QCOMPARE(again->Password, QStringLiteral("s3cret"));
        QCOMPARE(again->ProxyPassword, QStringLiteral("pr0xy"));
        QVERIFY(!again->Anonymous);
        QCOMPARE(again->ProxyPort, 80); // missing when loaded, then written
        // Nothing left beside the file.
        QCOMPARE(QDir(fSettings.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void comments()
    {
        auto config = site(QStringLiteral("c.ftp"));
        for (int i = 1; i <= 1200; ++i)
            config->Comment.append(QStringLiteral("line %1").arg(i));
        QVERIFY(config->SaveConfig());
        QVERIFY(readFile(QStringLiteral("c.ftp")).contains("Line1200=line 1200\r\n"));
        auto read = site(QStringLiteral("c.ftp"));
        read->LoadConfig();
        QCOMPARE(read->Comment.size(), 1000);
        QCOMPARE(read->Comment.last(), QStringLiteral("line 1000"));
        QCOMPARE(read->ProxyPort, 0); // a new object's 0 survives, though missing reads 80

        // A shrinking comment leaves no stale lines; an empty line does not end it.
        read->Comment = QStringList{QStringLiteral("a"), QString(), QStringLiteral("c")};
        // The file held far more lines before this save. Line4 has to be gone, or the next load
        // would take old text for part of the comment.
        QVERIFY(read->SaveConfig());
        const QByteArray bytes = readFile(QStringLiteral("c.ftp"));
        QVERIFY(bytes.contains("Line2=\r\n"));
        QVERIFY(!bytes.contains("Line4="));
        auto shrunk = site(QStringLiteral("c.ftp"));
        shrunk->LoadConfig();
        QCOMPARE(shrunk->Comment, read->Comment);
    }

    void encodings()
    {
        // UTF-16 with a mark is read and written back in UTF-16.
        QStringEncoder toUtf16(QStringEncoder::Utf16LE);
        // The encoder writes no mark by default, so FF FE is put in front by hand; the reader
        // needs it to recognise UTF-16.
        writeFile(QStringLiteral("u.ftp"),
                  QByteArray("\xFF\xFE") + QByteArray(toUtf16(u"Host=h\u00f6st\r\nLine1=x\r\n")));
        auto wide = site(QStringLiteral("u.ftp"));
        wide->LoadConfig();
        QCOMPARE(wide->Host, QStringLiteral("h\u00f6st"));
        QVERIFY(wide->SaveConfig());
        const QByteArray saved = readFile(QStringLiteral("u.ftp"));
        QVERIFY(saved.startsWith("\xFF\xFE"));
        QStringDecoder fromUtf16(QStringDecoder::Utf16LE);
        QVERIFY(QString(fromUtf16(saved.mid(2))).contains(QStringLiteral("Line1=x\r\n")));

        // A Cyrillic comment Windows-1252 cannot hold is kept (UTF-8 with a mark), not "?".
        auto cyrillic = site(QStringLiteral("r.ftp"));
        cyrillic->Comment = QStringList{QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442")};
        QVERIFY(cyrillic->SaveConfig());
        // The mark matters as much as the encoding: without it the bytes would be read as
        // Windows-1252 on the next load.
        QVERIFY(readFile(QStringLiteral("r.ftp")).startsWith("\xEF\xBB\xBF"));
        auto back = site(QStringLiteral("r.ftp"));
        back->LoadConfig();
        QCOMPARE(back->Comment, cyrillic->Comment);

        // Plain Latin text stays Windows-1252.
        auto latin = site(QStringLiteral("l.ftp"));
        latin->Host = QStringLiteral("caf\u00e9");
        QVERIFY(latin->SaveConfig());
        // One byte E9 stands for the accented letter; in UTF-8 it would be the two bytes C3 A9.
        QVERIFY(readFile(QStringLiteral("l.ftp")).contains("Host=caf\xe9\r\n"));
    }

    void paths()
    {
        writeFile(QStringLiteral("Work.FTP"), "Host=w\r\n");
        writeFile(QStringLiteral("home.ftp"), "Host=h\r\n");
        QDir(fSettings.path()).mkpath(QStringLiteral("sub"));
        // This file really exists, so the refusal of FTP:/sub/x below comes from the nested path
        // and not from a missing file.
        writeFile(QStringLiteral("sub/x.ftp"), "Host=x\r\n");
        std::unique_ptr<TZelvoFile> home(
            TZelvoFTPConfig::CreateFromZelvoPath(QStringLiteral("FTP:/home"), perExists));
        QVERIFY(home);
        QCOMPARE(home->ZelvoPath(), QStringLiteral("FTP:/home"));
        QVERIFY(home->IsBrowsable(true));
        // The extension is matched without case, while the name keeps the case of the file.
        std::unique_ptr<TZelvoFile> work(
            TZelvoFTPConfig::CreateFromZelvoPath(QStringLiteral("FTP:/Work"), perExists));
        QVERIFY(work);
        QCOMPARE(work->ZelvoPath(), QStringLiteral("FTP:/Work"));
        for (const char *refused : {"FTP:/../x", "FTP:/sub/x", "FTP:/", "FTP:/..", "FTP:/gone"})
            QVERIFY2(!TZelvoFTPConfig::CreateFromZelvoPath(QString::fromLatin1(refused), perExists),
                     refused);
        std::unique_ptr<TZelvoFile> parent = home->GetParent();
        QVERIFY(parent);
        QCOMPARE(parent->ZelvoPath(), QStringLiteral("FTP:/"));
    }

    void sitesFolderListsSitesAndNewFirst()
    {
        writeFile(QStringLiteral("a.ftp"), "Host=a\r\n");
        writeFile(QStringLiteral("b.ftp"), "Host=b\r\n");
        writeFile(QStringLiteral("Work.FTP"), "Host=w\r\n");
        writeFile(QStringLiteral("notes.txt"), "x");
        writeFile(QStringLiteral("Zelvo.xml"), "x");
        // The folder is given up through Release at the end, not deleted.
        auto *folder = new TZelvoFTPFolder(CreateFTPFolderItem());
        QVERIFY(folder->InternalOpen());
        QStringList names;
        int newEntries = 0;
        TZelvoFile *item = nullptr;
        while (folder->IterateItem(item)) {
            // IterateItem hands each item over to the caller, so it is owned here and freed at the
            // end of every turn.
            std::unique_ptr<TZelvoFile> owned(item);
            if (dynamic_cast<TZelvoFTPNew *>(item))
                ++newEntries;
            else
                names.append(item->GetName());
            if (auto *config = dynamic_cast<TZelvoFTPConfig *>(item))
                QVERIFY(config->ParentFolder());
        }
        folder->InternalClose();
        names.sort();
        // The sort goes by character code, which puts the capital W before a. The text file and
        // the XML file are left out.
        QCOMPARE(names, (QStringList{"Work.FTP", "a.ftp", "b.ftp"}));
        QCOMPARE(newEntries, 1);
        auto newItem = TZelvoFTPNew::Make();
        std::unique_ptr<TZelvoFile> siteItem(
            TZelvoFTPConfig::CreateFromZelvoPath(QStringLiteral("FTP:/a"), perExists));
        QVERIFY(folder->CompareItems(newItem.get(), siteItem.get(), stNameAsc) < 0);
        // With the arguments swapped and the order descending, a positive result again puts the
        // new entry first, so it does not move to the end when the sort is reversed.
        QVERIFY(folder->CompareItems(siteItem.get(), newItem.get(), stNameDesc) > 0);
        folder->Release();
    }

    void newSiteNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("created");
        QTest::newRow("plain") << "Office" << true;
        QTest::newRow("colon") << "a:b" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("existing") << "taken" << false;
    }
    void newSiteNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, created);
        // Present in every row: it makes "taken" a duplicate, and for the other refused names it
        // shows that a refusal leaves existing files alone.
        writeFile(QStringLiteral("taken.ftp"), "Host=keep\r\nport=2121\r\n");
        const QStringList before = QDir(fSettings.path()).entryList(QDir::Files);
        auto site = TZelvoFTPNew::CreateSite(name);
        QCOMPARE(bool(site), created);
        if (created) {
            QVERIFY(fMessages.isEmpty());
            // The local variable hides the helper of the same name, hence the explicit this.
            auto read = this->site(name + QStringLiteral(".ftp"));
            read->LoadConfig();
            QCOMPARE(read->Host, name);
            // Passive must have been written to the file, because a file without the key reads as
            // not passive.
            QVERIFY(read->Passive);
        } else {
            QCOMPARE(fMessages.size(), 1);
            QVERIFY(fMessages.first().contains(QStringLiteral("is not a valid FTP file name")));
            QCOMPARE(QDir(fSettings.path()).entryList(QDir::Files), before);
            QVERIFY(readFile(QStringLiteral("taken.ftp")).contains("port=2121"));
        }
    }

    // A typed password is not remembered. The counter makes each answer different, so a kept
    // "typed1" would show up in the second call.
    void sessionPasswordAsksEachTime()
    {
        auto config = site(QStringLiteral("p.ftp"));
        int asked = 0;
        SetFTPInputQueryHook([&](const QString &, const QString &, QString &value, QChar mask) {
            ++asked;
            // The prompt has to ask for masked input; with another mask the hook acts as if the
            // user had cancelled.
            if (mask != u'*')
                return false;
            value = QStringLiteral("typed%1").arg(asked);
            return true;
        });
        QCOMPARE(config->SessionPassword(), QStringLiteral("typed1"));
        QCOMPARE(config->SessionPassword(), QStringLiteral("typed2"));
        SetFTPInputQueryHook(
            [](const QString &, const QString &, QString &, QChar) { return false; });
        QCOMPARE(config->SessionPassword(), QString());
        config->Password = QStringLiteral("stored");
        // The hook still refuses, so this value can only be the stored one.
        QCOMPARE(config->SessionPassword(), QStringLiteral("stored"));
        SetFTPInputQueryHook(nullptr);
    }
};

// A core application without windows is enough, since the hooks take the place of the dialogs.
QTEST_GUILESS_MAIN(tst_SiteConfig)
#include "tst_siteconfig.moc"
