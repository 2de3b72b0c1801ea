// The settings backup: which files go in, the round trip, a save through links, and archives from
// elsewhere: entries that try to write outside the settings folder or are not settings files,
// entries that inflate far beyond the archive, damaged archives and full disks.
#include "foundation/settingsfolder.h"
#include "foundation/tconfigbackup.h"
#include "tests/common/craftedzip.h"
#include "tests/common/scratchvolume.h"
#include "tests/common/temptree.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The entry names of a ZIP archive, in order.
QStringList entryNames(const QString &fileName)
{
    QStringList names;
    archive *a = archive_read_new();
    archive_read_support_format_zip(a);
    if (archive_read_open_filename(a, QFile::encodeName(fileName).constData(), 65536)
        == ARCHIVE_OK) {
        archive_entry *entry = nullptr;
        while (archive_read_next_header(a, &entry) == ARCHIVE_OK)
            names << QString::fromUtf8(archive_entry_pathname(entry));
    }
    archive_read_free(a);
    return names;
}

// A settings tree document holding the text as one value; the restore takes only documents
// that parse.
QByteArray treeDoc(const QByteArray &text)
{
    return "<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\r\n<NODE>\n  <Value>" + text
           + "</Value>\n</NODE>\n";
}

// What fillSettings writes into each settings file.
QByteArray contentOf(const QString &name)
{
    const QByteArray text = "content of " + name.toUtf8();
    return name.endsWith(QStringLiteral(".xml")) || name.endsWith(QStringLiteral(".xvf"))
               ? treeDoc(text)
               : text + '\n';
}

TIncludeRec includeAll()
{
    TIncludeRec all;
    all.Settings = all.Config = all.Toolbars = all.FTPfiles = all.VirtualFolders = true;
    return all;
}

const QStringList kEveryFile = {
    QStringLiteral("ZelvoUpd.xml"),
    QStringLiteral("Search.xml"),
    QStringLiteral("Settings.xml"),
    QStringLiteral("Startup.xml"),
    QStringLiteral("Operations.xml"),
    QStringLiteral("Zelvo.xml"),
    QStringLiteral("TabLinks.xml"),
    QStringLiteral("Toolbar.xml"),
    QStringLiteral("ZelvoTB.ini"),
    QStringLiteral("a.ftp"),
    QStringLiteral("My site.ftp"),
    QStringLiteral("ClipBox.xvf"),
    QStringLiteral("Music.xvf"),
};

// Every entry below folder (links not followed) with a hash of its bytes, its link target or
// its kind.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> result;
    QDirIterator it(folder,
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString key = info.filePath().mid(folder.size());
        if (info.isSymLink()) {
            result.insert(key, "link to " + QFile::encodeName(info.symLinkTarget()));
        } else if (info.isDir()) {
            result.insert(key, "folder");
        } else {
            QFile file(info.filePath());
            if (!file.open(QIODevice::ReadOnly))
                return {};
            result.insert(key,
                          QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                              + QByteArray::number(int(info.permissions())));
        }
    }
    return result;
}

} // namespace

Q_DECLARE_METATYPE(TIncludeRec)

class tst_ConfigBackup : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempTree> fTree;

    QString settings(const QString &name = QString()) const
    {
        return fTree->path(QStringLiteral("settings")) + (name.isEmpty() ? QString() : u'/' + name);
    }
    QString outside(const QString &name = QString()) const
    {
        return fTree->path(QStringLiteral("outside")) + (name.isEmpty() ? QString() : u'/' + name);
    }

    // Every settings file with a content of its own, plus files that never go in.
    void fillSettings()
    {
        for (const QString &name : kEveryFile)
            fTree->file(QStringLiteral("settings/") + name, contentOf(name));
        fTree->file(QStringLiteral("settings/Other.txt"), "not a settings file");
        fTree->file(QStringLiteral("settings/Theme/x.ftp"), "in a subfolder");
        fTree->folder(QStringLiteral("settings/folder.ftp"));
    }

private Q_SLOTS:
    void initTestCase() { ScratchVolume::PrepareNamespace(); }

    void init()
    {
        fTree = std::make_unique<TempTree>();
        QVERIFY(fTree->isValid());
        fTree->folder(QStringLiteral("settings"));
        fTree->folder(QStringLiteral("outside"));
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(settings()));
        ResetProgramPaths();
    }

    void cleanup()
    {
        qunsetenv("ZELVO_SETTINGS_DIR");
        ResetProgramPaths();
        QLocale::setDefault(QLocale::system());
        fTree.reset();
    }

    // Each group adds its files, under their bare names, in the order of the groups.
    void groups_data()
    {
        QTest::addColumn<TIncludeRec>("include");
        QTest::addColumn<QStringList>("entries");
        const QStringList always = {QStringLiteral("ZelvoUpd.xml"), QStringLiteral("Search.xml")};
        TIncludeRec include;
        QTest::newRow("none") << include << always;
        include = {};
        include.Settings = true;
        QTest::newRow("settings") << include
                                  << always
                                         + QStringList{QStringLiteral("Settings.xml"),
                                                       QStringLiteral("Startup.xml"),
                                                       QStringLiteral("Operations.xml")};
        include = {};
        include.Config = true;
        QTest::newRow("config") << include
                                << always
                                       + QStringList{QStringLiteral("Zelvo.xml"),
                                                     QStringLiteral("TabLinks.xml")};
        include = {};
        include.Toolbars = true;
        QTest::newRow("toolbars") << include
                                  << always
                                         + QStringList{QStringLiteral("Toolbar.xml"),
                                                       QStringLiteral("ZelvoTB.ini")};
        include = {};
        include.FTPfiles = true;
        QTest::newRow("ftp files")
            << include
            << always + QStringList{QStringLiteral("My site.ftp"), QStringLiteral("a.ftp")};
        include = {};
        include.VirtualFolders = true;
        QTest::newRow("virtual folders")
            << include
            << always + QStringList{QStringLiteral("ClipBox.xvf"), QStringLiteral("Music.xvf")};
    }

    void groups()
    {
        QFETCH(TIncludeRec, include);
        QFETCH(QStringList, entries);
        fillSettings();
        const QString zip = outside(QStringLiteral("backup.zip"));
        TConfigBackup::SaveConfiguration(zip, include);
        QStringList names = entryNames(zip);
        // The folder lists of "*.ftp" and "*.xvf" come in the folder's order.
        std::sort(names.begin() + 2, names.end());
        std::sort(entries.begin() + 2, entries.end());
        QCOMPARE(names, entries);
    }

    // Every group comes back byte for byte, whatever choices the loading is given; files that
    // are not in the archive stay.
    void roundTripRestoresEveryGroup()
    {
        fillSettings();
        const QString zip = outside(QStringLiteral("backup.zip"));
        TConfigBackup::SaveConfiguration(zip, includeAll());
        const QStringList names = entryNames(zip);
        QCOMPARE(QSet<QString>(names.cbegin(), names.cend()),
                 QSet<QString>(kEveryFile.cbegin(), kEveryFile.cend()));

        for (const QString &name : kEveryFile)
            QVERIFY(QFile::remove(settings(name)));
        fTree->file(QStringLiteral("settings/Settings.xml"), treeDoc("changed since"));
        TConfigBackup::LoadConfiguration(zip, TIncludeRec());
        for (const QString &name : kEveryFile)
            QCOMPARE(fTree->read(QStringLiteral("settings/") + name), contentOf(name));
        QCOMPARE(fTree->read(QStringLiteral("settings/Other.txt")), "not a settings file");
    }

    // Files that do not exist are left out without an error; an empty name loads nothing.
    void missingFilesAndEmptyName()
    {
        fTree->file(QStringLiteral("settings/Settings.xml"), "s");
        const QString zip = outside(QStringLiteral("backup.zip"));
        TConfigBackup::SaveConfiguration(zip, includeAll());
        QCOMPARE(entryNames(zip), QStringList{QStringLiteral("Settings.xml")});
        TConfigBackup::LoadConfiguration(QString(), includeAll());

        // An existing archive is replaced.
        fTree->file(QStringLiteral("settings/Search.xml"), "s");
        TConfigBackup::SaveConfiguration(zip, TIncludeRec());
        QCOMPARE(entryNames(zip), QStringList{QStringLiteral("Search.xml")});
    }

    void defaultFileName()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(TConfigBackup::DefaultFileName(QDate(2026, 12, 10)),
                 settings(QStringLiteral("Backup (10-Dec-2026).config.zip")));
        QCOMPARE(TConfigBackup::DefaultFileName(QDate(2025, 3, 4)),
                 settings(QStringLiteral("Backup (04-Mar-2025).config.zip")));

        fillSettings();
        TConfigBackup::BackupConfiguration();
        const QString made = TConfigBackup::DefaultFileName();
        QVERIFY(QFileInfo(made).isFile());
        QCOMPARE(entryNames(made).size(), kEveryFile.size());
    }

    // An archive from elsewhere: only the settings files a backup holds, under their bare names,
    // are restored; every other entry is left out and named with the reason. A link of the user's
    // own at a settings file's name is written through, as every settings save does (a dotfiles
    // folder); no entry reaches outside through any other link. An archive with nothing to restore
    // changes nothing and says what it holds.
    void craftedArchiveRestoresOnlySettingsFiles()
    {
        fTree->folder(QStringLiteral("outside/target"));
        fTree->file(QStringLiteral("outside/victim.xml"), "untouched");
        fTree->file(QStringLiteral("outside/dotfiles.xml"), "old");
        QVERIFY(QFile::link(outside(QStringLiteral("target")), settings(QStringLiteral("out"))));
        QVERIFY(QFile::link(outside(QStringLiteral("dotfiles.xml")),
                            settings(QStringLiteral("Settings.xml"))));

        const QString zip = fTree->path(QStringLiteral("crafted.zip"));
        const QByteArray absolute = QFile::encodeName(outside(QStringLiteral("absolute.xml")));
        QVERIFY(writeZip(zip,
                         {{"../escape.xml", "bad", {}},
                          {"sub/../../escape2.xml", "bad", {}},
                          {absolute, "bad", {}},
                          {"out/through-link.xml", treeDoc("bad"), {}},
                          {"link", {}, "../outside"},
                          {"Zelvo.xml", treeDoc("good"), {}},
                          {"Settings.xml", treeDoc("restored"), {}},
                          {"Theme/Custom.xml", treeDoc("nested"), {}},
                          {"Notes.txt", "not a settings file", {}},
                          {"a.ftp", "site", {}}}));
        const TConfigRestore result = TConfigBackup::LoadConfiguration(zip, includeAll());

        QCOMPARE(result.Restored,
                 (QStringList{QStringLiteral("Zelvo.xml"),
                              QStringLiteral("Settings.xml"),
                              QStringLiteral("a.ftp")}));
        const QList<QPair<QString, QString>> refused
            = {{QStringLiteral("../escape.xml"), QStringLiteral("leads out")},
               {QStringLiteral("sub/../../escape2.xml"), QStringLiteral("leads out")},
               {QString::fromLocal8Bit(absolute), QStringLiteral("absolute")},
               {QStringLiteral("out/through-link.xml"), QStringLiteral("not a settings file")},
               {QStringLiteral("link"), QStringLiteral("link")},
               {QStringLiteral("Theme/Custom.xml"), QStringLiteral("not a settings file")},
               {QStringLiteral("Notes.txt"), QStringLiteral("not a settings file")}};
        QCOMPARE(result.Refused.size(), refused.size());
        for (qsizetype i = 0; i < refused.size(); ++i) {
            QCOMPARE(result.Refused.at(i).Name, refused.at(i).first);
            QVERIFY2(result.Refused.at(i).Reason.contains(refused.at(i).second),
                     qPrintable(result.Refused.at(i).Reason));
        }
        QCOMPARE(fTree->read(QStringLiteral("settings/Zelvo.xml")), treeDoc("good"));
        QCOMPARE(fTree->read(QStringLiteral("settings/a.ftp")), "site");
        QVERIFY(QFileInfo(settings(QStringLiteral("Settings.xml"))).isSymLink());
        QCOMPARE(fTree->read(QStringLiteral("outside/dotfiles.xml")), treeDoc("restored"));
        QCOMPARE(fTree->read(QStringLiteral("outside/victim.xml")), "untouched");
        QStringList written
            = QDir(settings())
                  .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System);
        written.sort();
        QCOMPARE(written,
                 (QStringList{QStringLiteral("Settings.xml"),
                              QStringLiteral("Zelvo.xml"),
                              QStringLiteral("a.ftp"),
                              QStringLiteral("out")}));
        QCOMPARE(QDir(outside(QStringLiteral("target")))
                     .entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
        QCOMPARE(QDir(outside()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 (QStringList{QStringLiteral("dotfiles.xml"),
                              QStringLiteral("target"),
                              QStringLiteral("victim.xml")}));
        QVERIFY(!QFileInfo::exists(fTree->path(QStringLiteral("escape.xml"))));
        QVERIFY(!QFileInfo::exists(fTree->path(QStringLiteral("escape2.xml"))));

        const QString other = fTree->path(QStringLiteral("other.zip"));
        QVERIFY(writeZip(other, {{"photo.jpg", "jpeg", {}}, {"../x", "bad", {}}}));
        const QMap<QString, QByteArray> before = snapshot(settings());
        QString kept = QStringLiteral("unchanged");
        try {
            TConfigBackup::LoadConfiguration(other, includeAll(), &kept);
            QFAIL("an archive without settings files was restored");
        } catch (const EConfigBackupError &error) {
            QVERIFY2(error.message().contains(QStringLiteral("photo.jpg"))
                         && error.message().contains(QStringLiteral("../x")),
                     qPrintable(error.message()));
        }
        QCOMPARE(kept, QStringLiteral("unchanged"));
        QCOMPARE(snapshot(settings()), before);
    }

    // An entry that inflates far beyond the bound is left out after reading no more than the
    // bound, whatever its header claims, and the entries after it are restored: neither the
    // memory nor the disk ever holds it.
    void hugeEntryIsRefusedUnheld_data()
    {
        QTest::addColumn<bool>("claimsSmall");
        QTest::newRow("header tells its size") << false;
        QTest::newRow("header claims 100 bytes") << true;
    }
    void hugeEntryIsRefusedUnheld()
    {
        QFETCH(bool, claimsSmall);
        constexpr qint64 kHuge = qint64(512) << 20; // half a megabyte in the archive
        fTree->file(QStringLiteral("settings/Search.xml"), treeDoc("old search"));
        const QString zip = fTree->path(QStringLiteral("bomb.zip"));
        QVERIFY(
            writeZip(zip, {{"Search.xml", {}, {}, kHuge}, {"Zelvo.xml", treeDoc("after it"), {}}}));
        if (claimsSmall)
            QVERIFY(claimSize(zip, "Search.xml", 100));
        QVERIFY(QFileInfo(zip).size() < (qint64(4) << 20));

        const auto peakKiB = [] {
            rusage usage{};
            ::getrusage(RUSAGE_SELF, &usage);
            return qint64(usage.ru_maxrss);
        };
        const qint64 peakBefore = peakKiB();
        const TConfigRestore result = TConfigBackup::LoadConfiguration(zip, includeAll());
        const qint64 grownMiB = (peakKiB() - peakBefore) >> 10;

        QCOMPARE(result.Restored, QStringList{QStringLiteral("Zelvo.xml")});
        QCOMPARE(result.Refused.size(), 1);
        QCOMPARE(result.Refused.first().Name, QStringLiteral("Search.xml"));
        QVERIFY2(result.Refused.first().Reason.contains(QStringLiteral("larger")),
                 qPrintable(result.Refused.first().Reason));
        QVERIFY2(TConfigBackup::RefusedText(result.Refused).contains(QStringLiteral("Search.xml")),
                 qPrintable(TConfigBackup::RefusedText(result.Refused)));
        QCOMPARE(fTree->read(QStringLiteral("settings/Search.xml")), treeDoc("old search"));
        QCOMPARE(fTree->read(QStringLiteral("settings/Zelvo.xml")), treeDoc("after it"));
        // Reading up to the bound holds it once at most; the entry whole would be 512 MiB.
        QVERIFY2(grownMiB < (kHuge / 2) >> 20,
                 qPrintable(QStringLiteral("the peak memory grew by %1 MiB").arg(grownMiB)));
    }

    // The archive and the files it restores go to the disk whole or not at all: on a full disk
    // the error reaches the caller and the old file stays byte for byte, with no temporary.
    void fullDiskKeepsOldFile_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("writing a backup") << false;
        QTest::newRow("restoring a backup") << true;
    }
    void fullDiskKeepsOldFile()
    {
        QFETCH(bool, restore);
        ScratchVolume volume;
        QString why;
        if (!volume.mount(settings(), why, "size=32k,mode=0755"))
            QSKIP(qPrintable(why));
        QByteArray noise(9000, '\0');
        for (char &c : noise)
            c = char(QRandomGenerator::global()->generate()); // deflate cannot shrink it
        const QString zip = restore ? fTree->path(QStringLiteral("restore.zip"))
                                    : settings(QStringLiteral("old.zip"));
        const QString kept = restore ? settings(QStringLiteral("Settings.xml")) : zip;
        if (restore) {
            QVERIFY(writeZip(zip, {{"Settings.xml", treeDoc(noise.toHex()), {}}}));
            fTree->file(QStringLiteral("settings/Settings.xml"), treeDoc("old settings"));
        } else {
            QVERIFY(writeZip(zip, {{"Search.xml", "old backup", {}}}));
            fTree->file(QStringLiteral("settings/Settings.xml"), noise);
        }
        QFile keptFile(kept);
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        const QByteArray before = keptFile.readAll();
        keptFile.close();
        // One page is left: less than the new file needs.
        QFile filler(settings(QStringLiteral("filler")));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        while (filler.write(QByteArray(1, 'f')) == 1) {
        }
        filler.close();
        QVERIFY(filler.resize(filler.size() - 4096));
        const QStringList entries = QDir(settings()).entryList(QDir::Files);

        if (restore)
            QVERIFY_THROWS_EXCEPTION(EConfigBackupError,
                                     TConfigBackup::LoadConfiguration(zip, includeAll()));
        else
            QVERIFY_THROWS_EXCEPTION(EConfigBackupError,
                                     TConfigBackup::SaveConfiguration(zip, includeAll()));
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        QCOMPARE(keptFile.readAll(), before);
        QCOMPARE(QDir(settings()).entryList(QDir::Files), entries);
    }

    // Every restored file is written whole before any takes its name: when one cannot be
    // written, no file is replaced (those before it included, also through a link, and no mode
    // changed) and no temporary is left.
    void failedWriteReplacesNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("a name with no room for a temporary's") << "long name";
        QTest::newRow("the disk fills up") << "full";
    }
    void failedWriteReplacesNothing()
    {
        QFETCH(QString, fault);
        ScratchVolume volume;
        QString why;
        if (fault == u"full" && !volume.mount(settings(), why, "size=64k,mode=0755"))
            QSKIP(qPrintable(why));
        fTree->file(QStringLiteral("settings/Zelvo.xml"), treeDoc("old state"));
        fTree->file(QStringLiteral("settings/Search.xml"), treeDoc("old search"));
        const QString site = fTree->file(QStringLiteral("settings/a.ftp"), "old site");
        QVERIFY(::chmod(QFile::encodeName(site).constData(), 0644) == 0);
        fTree->file(QStringLiteral("outside/music.xvf"), treeDoc("old folder"));
        QVERIFY(QFile::link(outside(QStringLiteral("music.xvf")),
                            settings(QStringLiteral("Music.xvf"))));
        // A site may be named at length; its temporary's name is longer still.
        const QByteArray failing
            = fault == u"full" ? QByteArray("Settings.xml") : QByteArray(250, 's') + ".ftp";
        QByteArray noise(9000, '\0');
        for (char &c : noise)
            c = char(QRandomGenerator::global()->generate());
        const QString zip = fTree->path(QStringLiteral("restore.zip"));
        QVERIFY(writeZip(zip,
                         {{"Zelvo.xml", treeDoc("new state"), {}},
                          {"Music.xvf", treeDoc("new folder"), {}},
                          {"a.ftp", "new site", {}},
                          {failing, treeDoc(noise.toHex()), {}},
                          {"Search.xml", treeDoc("new search"), {}}}));
        if (fault == u"full") {
            // Room for the small files' temporaries, not for the large one's.
            QFile filler(settings(QStringLiteral("filler")));
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            while (filler.write(QByteArray(1, 'f')) == 1) {
            }
            filler.close();
            QVERIFY(filler.resize(filler.size() - 3 * 4096));
        }
        const QMap<QString, QByteArray> before = snapshot(settings());
        const QMap<QString, QByteArray> outsideBefore = snapshot(outside());

        try {
            TConfigBackup::LoadConfiguration(zip, includeAll());
            QFAIL("a file that cannot be written was restored");
        } catch (const EConfigBackupError &error) {
            QVERIFY2(error.message().contains(QString::fromLatin1(failing))
                         && !error.message().contains(QStringLiteral("Restored before")),
                     qPrintable(error.message()));
        }
        QCOMPARE(snapshot(settings()), before);
        QCOMPARE(snapshot(outside()), outsideBefore);
    }

    // A file that cannot take its name (a folder in the way) stops the restore there: the files
    // named before it stay restored and the message lists them with the kept configuration, it
    // and the files after it stay as they were, and no temporary is left.
    void failedNamingTellsWhatWasRestored()
    {
        fTree->file(QStringLiteral("settings/Zelvo.xml"), treeDoc("old state"));
        fTree->file(QStringLiteral("settings/Search.xml"), treeDoc("old search"));
        fTree->folder(QStringLiteral("settings/Toolbar.xml"));
        const QString zip = fTree->path(QStringLiteral("restore.zip"));
        QVERIFY(writeZip(zip,
                         {{"Zelvo.xml", treeDoc("new state"), {}},
                          {"a.ftp", "new site", {}},
                          {"Toolbar.xml", treeDoc("new bar"), {}},
                          {"Search.xml", treeDoc("new search"), {}}}));

        QString kept;
        try {
            TConfigBackup::LoadConfiguration(zip, includeAll(), &kept);
            QFAIL("a file with a folder in its way was restored");
        } catch (const EConfigBackupError &error) {
            const QString message = error.message();
            QVERIFY2(
                message.contains(settings(QStringLiteral("Toolbar.xml")))
                    && message.contains(QStringLiteral("Restored before that: Zelvo.xml, a.ftp."))
                    && !kept.isEmpty() && message.contains(kept),
                qPrintable(message));
        }
        QCOMPARE(fTree->read(QStringLiteral("settings/Zelvo.xml")), treeDoc("new state"));
        QCOMPARE(fTree->read(QStringLiteral("settings/a.ftp")), "new site");
        QVERIFY(QFileInfo(settings(QStringLiteral("Toolbar.xml"))).isDir());
        QCOMPARE(fTree->read(QStringLiteral("settings/Search.xml")), treeDoc("old search"));
        QStringList left
            = QDir(settings())
                  .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System);
        left.removeOne(QFileInfo(kept).fileName());
        left.sort();
        QCOMPARE(left,
                 (QStringList{QStringLiteral("Search.xml"),
                              QStringLiteral("Toolbar.xml"),
                              QStringLiteral("Zelvo.xml"),
                              QStringLiteral("a.ftp")}));
    }

    // A backup restored over changed files gives back the same files with the same modes, owners
    // and links (a link of the user's own written through, relative or not), and clears what
    // killed saves of those files left.
    void restoreGivesBackFilesModesAndLinks()
    {
        fillSettings();
        const auto path = [](const QString &name) {
            return QFile::encodeName(name);
        };
        QVERIFY(::chmod(path(settings(QStringLiteral("Zelvo.xml"))).constData(), 0640) == 0);
        QVERIFY(::chmod(path(settings(QStringLiteral("ZelvoTB.ini"))).constData(), 0604) == 0);
        for (const QString &site : {QStringLiteral("a.ftp"), QStringLiteral("My site.ftp")})
            QVERIFY(::chmod(path(settings(site)).constData(), 0600) == 0);
        for (const QString &name : {QStringLiteral("Settings.xml"), QStringLiteral("Music.xvf")})
            QVERIFY(QFile::remove(settings(name)));
        fTree->file(QStringLiteral("outside/dotfiles.xml"),
                    contentOf(QStringLiteral("Settings.xml")));
        QVERIFY(::chmod(path(outside(QStringLiteral("dotfiles.xml"))).constData(), 0640) == 0);
        QVERIFY(QFile::link(outside(QStringLiteral("dotfiles.xml")),
                            settings(QStringLiteral("Settings.xml"))));
        fTree->file(QStringLiteral("outside/music.xvf"), contentOf(QStringLiteral("Music.xvf")));
        QVERIFY(::symlink("../outside/music.xvf",
                          path(settings(QStringLiteral("Music.xvf"))).constData())
                == 0);
        const bool root = ::geteuid() == 0;
        if (root)
            QVERIFY(::chown(path(settings(QStringLiteral("Startup.xml"))).constData(), 65534, 65534)
                    == 0);
        const QString zip = fTree->path(QStringLiteral("backup.zip"));
        TConfigBackup::SaveConfiguration(zip, includeAll());
        const QMap<QString, QByteArray> before = snapshot(settings());
        const QMap<QString, QByteArray> outsideBefore = snapshot(outside());

        for (const QString &name : kEveryFile) {
            QFile file(settings(name));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(file.write("changed since") > 0);
        }
        const QString stale = fTree->file(QStringLiteral("settings/Zelvo.xml.a1B2c3"), "partial");
        const struct timespec old = {::time(nullptr) - 600, 0};
        const struct timespec times[2] = {old, old};
        QVERIFY(::utimensat(AT_FDCWD, path(stale).constData(), times, 0) == 0);

        const TConfigRestore result = TConfigBackup::LoadConfiguration(zip, includeAll());
        QCOMPARE(result.Restored.size(), kEveryFile.size());
        QCOMPARE(snapshot(settings()), before);
        QCOMPARE(snapshot(outside()), outsideBefore);
        struct stat owned;
        QVERIFY(::stat(path(settings(QStringLiteral("Startup.xml"))).constData(), &owned) == 0);
        if (root)
            QCOMPARE(owned.st_uid, uid_t(65534));
    }

    // A restore reads the whole archive and parses every settings tree in it before anything
    // is replaced: an archive with one damaged part, cut short or not an archive at all changes
    // no file, makes no backup of the present state, and tells why.
    void damagedArchiveChangesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("named");
        QTest::newRow("damaged Settings.xml") << "settings"
                                              << "Settings.xml";
        QTest::newRow("damaged virtual folder") << "xvf"
                                                << "Music.xvf";
        QTest::newRow("cut short") << "truncated"
                                   << "restore.zip";
        QTest::newRow("cut after a whole entry") << "entryend"
                                                 << "restore.zip";
        QTest::newRow("not an archive") << "text"
                                        << "restore.zip";
    }
    void damagedArchiveChangesNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, named);
        fillSettings();
        QVERIFY(QFile::link(outside(), settings(QStringLiteral("out"))));
        const QString zip = fTree->path(QStringLiteral("restore.zip"));
        // Large enough that a cut lands inside the last entry's data.
        QByteArray big;
        for (int i = 0; i < 4000; ++i)
            big += "line " + QByteArray::number(i * 7919 % 10007) + ' ';
        QList<CraftedEntry> entries = {{"Zelvo.xml", treeDoc("new state"), {}},
                                       {"a.ftp", "new site", {}},
                                       {"Music.xvf", treeDoc("new folder"), {}},
                                       {"Settings.xml", treeDoc(big), {}}};
        if (kind == u"settings")
            entries[3].content = "<?xml version=\"1.0\" ?>\r\n<NODE>\n  <Value>cut";
        if (kind == u"xvf")
            entries[2].content = "<NODE><Value>x</NODE>";
        QVERIFY(writeZip(zip, entries));
        QFile file(zip);
        if (kind == u"truncated")
            QVERIFY(file.resize(file.size() * 2 / 3));
        if (kind == u"entryend") {
            // Up to the start of the central directory: every entry whole, the index gone.
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            file.close();
            const qsizetype directory = bytes.indexOf(QByteArrayView("PK\x01\x02", 4));
            QVERIFY(directory > 0);
            QVERIFY(file.resize(directory));
        }
        if (kind == u"text")
            fTree->file(QStringLiteral("restore.zip"), "just some text, not an archive");
        const QMap<QString, QByteArray> before = snapshot(settings());
        const QMap<QString, QByteArray> outsideBefore = snapshot(outside());
        QVERIFY(!before.isEmpty());

        QString kept = QStringLiteral("unchanged");
        try {
            TConfigBackup::LoadConfiguration(zip, includeAll(), &kept);
            QFAIL("the damaged archive was restored");
        } catch (const EConfigBackupError &error) {
            QVERIFY2(error.message().contains(named), qPrintable(error.message()));
        }
        QCOMPARE(kept, QStringLiteral("unchanged"));
        QCOMPARE(snapshot(settings()), before);
        QCOMPARE(snapshot(outside()), outsideBefore);
    }

    // With a place for its name, the restore first keeps the present configuration as a new
    // backup (a numbered one when today's exists), which brings that state back.
    void restoreKeepsPresentStateFirst()
    {
        fillSettings();
        const QString first = TConfigBackup::BackupConfiguration();
        const QString zip = fTree->path(QStringLiteral("restore.zip"));
        QVERIFY(writeZip(zip, {{"Settings.xml", treeDoc("restored"), {}}}));
        fTree->file(QStringLiteral("settings/Settings.xml"), treeDoc("present"));

        QString kept;
        TConfigBackup::LoadConfiguration(zip, includeAll(), &kept);
        QCOMPARE(fTree->read(QStringLiteral("settings/Settings.xml")), treeDoc("restored"));
        QVERIFY(kept != first);
        QVERIFY(kept.endsWith(QStringLiteral(" (2)") + TConfigBackup::BackupSuffix()));
        QCOMPARE(QFileInfo(kept).path(), settings());
        QCOMPARE(QFile::permissions(kept) & 0x0077, QFile::Permissions());

        TConfigBackup::LoadConfiguration(kept, TIncludeRec());
        QCOMPARE(fTree->read(QStringLiteral("settings/Settings.xml")), treeDoc("present"));
    }

    // The FTP sites' files hold passwords: restored ones and archives are the owner's alone,
    // whatever mode the file they replace had; other files keep theirs.
    void modesOfWrittenFiles()
    {
        const QString site = fTree->file(QStringLiteral("settings/a.ftp"), "old site");
        const QString state = fTree->file(QStringLiteral("settings/Zelvo.xml"), treeDoc("old"));
        QVERIFY(::chmod(QFile::encodeName(site).constData(), 0644) == 0);
        QVERIFY(::chmod(QFile::encodeName(state).constData(), 0640) == 0);
        const QString zip = fTree->path(QStringLiteral("restore.zip"));
        QVERIFY(writeZip(zip,
                         {{"a.ftp", "new site", {}},
                          {"b.ftp", "another site", {}},
                          {"Zelvo.xml", treeDoc("new"), {}},
                          {"Search.xml", treeDoc("new"), {}}}));
        TConfigBackup::LoadConfiguration(zip, includeAll());
        const auto mode = [this](const QString &name) {
            struct stat info;
            return ::stat(QFile::encodeName(settings(name)).constData(), &info) == 0
                       ? int(info.st_mode & 07777)
                       : -1;
        };
        QCOMPARE(mode(QStringLiteral("a.ftp")), 0600);
        QCOMPARE(mode(QStringLiteral("b.ftp")), 0600);
        QCOMPARE(mode(QStringLiteral("Zelvo.xml")), 0640);
        QCOMPARE(mode(QStringLiteral("Search.xml")), 0600);
        QCOMPARE(fTree->read(QStringLiteral("settings/a.ftp")), "new site");

        const QString archive = fTree->file(QStringLiteral("settings/mine.config.zip"), "old");
        QVERIFY(::chmod(QFile::encodeName(archive).constData(), 0644) == 0);
        TConfigBackup::SaveConfiguration(archive, includeAll());
        QCOMPARE(mode(QStringLiteral("mine.config.zip")), 0600);
        QVERIFY(entryNames(archive).contains(QStringLiteral("b.ftp")));
    }

    // The archive is a file the user chose: a link at its name is written through and stays a
    // link, and a file with a second name keeps it.
    void saveKeepsLinks()
    {
        fillSettings();
        const QString target = fTree->file(QStringLiteral("outside/real.config.zip"), "old");
        const QString link = settings(QStringLiteral("mine.config.zip"));
        QVERIFY(QFile::link(target, link));
        TConfigBackup::SaveConfiguration(link, includeAll());
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).symLinkTarget(), target);
        QCOMPARE(entryNames(target).size(), kEveryFile.size());

        const QString second = outside(QStringLiteral("second name.zip"));
        QVERIFY(::link(QFile::encodeName(target).constData(), QFile::encodeName(second).constData())
                == 0);
        TConfigBackup::SaveConfiguration(second, TIncludeRec());
        struct stat first, other;
        QVERIFY(::stat(QFile::encodeName(target).constData(), &first) == 0);
        QVERIFY(::stat(QFile::encodeName(second).constData(), &other) == 0);
        QCOMPARE(other.st_ino, first.st_ino);
        QCOMPARE(int(first.st_nlink), 2);
        QCOMPARE(int(first.st_mode & 07777), 0600);
        QCOMPARE(entryNames(target),
                 (QStringList{QStringLiteral("ZelvoUpd.xml"), QStringLiteral("Search.xml")}));
    }

    void errorsReachTheCaller()
    {
        const QString damaged = fTree->file(QStringLiteral("damaged.zip"), "PK\x03\x04 not a zip");
        QVERIFY_THROWS_EXCEPTION(EConfigBackupError,
                                 TConfigBackup::LoadConfiguration(damaged, includeAll()));
        QVERIFY_THROWS_EXCEPTION(EConfigBackupError,
                                 TConfigBackup::LoadConfiguration(
                                     fTree->path(QStringLiteral("none.zip")), includeAll()));
        QVERIFY_THROWS_EXCEPTION(
            EConfigBackupError,
            TConfigBackup::SaveConfiguration(fTree->path(QStringLiteral("no/such/folder/b.zip")),
                                             includeAll()));
    }
};

QTEST_GUILESS_MAIN(tst_ConfigBackup)
#include "tst_configbackup.moc"
