// The file item and the up-folder item: unified paths and their cache, folder parts, names,
// dates, kind tests, comparisons, icons and type texts, persistence and copies.
#include "filesystem/filemodelhelpers.h"
#include "filesystem/izelvoshellinfo.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvofoldersizeitem.h"
#include "filesystem/tzelvofoldersubsize.h"
#include "filesystem/tzelvonamespace.h"
#include "filesystem/tzelvoupdiritem.h"
#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "tests/common/temptree.h"
#include "tests/filesystem/testfilesystem.h"

#include <QLocale>
#include <QTest>

namespace {

// A shell object that tells what it is asked to.
class TTestNameSpace : public TZelvoNameSpace
{
public:
    // The defaults give a shell object without an overlay (-1) that is not the desktop. An item
    // whose overlay was not fetched reports the same -1.
    explicit TTestNameSpace(int icon, int overlay = -1, bool desktop = false)
        : fIcon(icon)
        , fOverlay(overlay)
        , fDesktop(desktop)
    {}
    std::unique_ptr<TZelvoNameSpace> Clone() const override
    {
        // The clone is a separate object that gives the same answers, because the three
        // constructor values are its whole state. nameSpaceMovesAndCopies() needs both: different
        // pointers and the same IsDesktop(). A new field must be passed on here too.
        return std::make_unique<TTestNameSpace>(fIcon, fOverlay, fDesktop);
    }
    bool IsDesktop() const override { return fDesktop; }
    bool IsMyComputer() const override { return false; }
    bool IsNetworkNeighborhood() const override { return false; }
    // Raises on purpose: nameSpaceMovesAndCopies() checks that the item turns the exception into
    // false instead of letting it through.
    bool IsNetworkServer() const override { throw EZelvoFileException(QStringLiteral("gone")); }
    bool IsRecycleBin() const override { return false; }
    bool IsValid() const override { return true; }
    int GetIconIndex(bool openIcon, bool largeIcon) const override
    {
        // Packs both flags into the number, so a result shows how the item asked. With icon 5, an
        // open small icon gives 105, a closed large one 1005 and an open large one 1105.
        return fIcon + (openIcon ? 100 : 0) + (largeIcon ? 1000 : 0);
    }
    int GetOverlayIndex() const override { return fOverlay; }

private:
    int fIcon;
    int fOverlay;
    bool fDesktop;
};

// An item with a shell object of its own.
class TShellTestFile : public TTestFile
{
    // equality() relies on this class being told apart from TTestFile when the classes are
    // compared too.
    ZELVO_FILE_CLASS(TShellTestFile)

public:
    // Lets a test plant a shell object through the inherited setNameSpace. The pointer is moved
    // in, so the item owns the object and the caller has nothing left to free.
    void GiveNameSpace(std::unique_ptr<TZelvoNameSpace> nameSpace)
    {
        setNameSpace(std::move(nameSpace));
    }
};

// Answers fixed type texts and pictures and counts the extension questions.
class TCountingShellInfo : public IZelvoShellInfo
{
public:
    // The five answers differ from one another, so an icon number in a check tells which question
    // the item asked: 1 for a file, 2 for a folder, 3 for a volume's root.
    int DefaultFileIcon() override { return 1; }
    int DefaultFolderIcon() override { return 2; }
    int DriveIcon() override { return 3; }
    int StateIcon() override { return 4; }
    int VirtualFolderIcon() override { return 5; }
    QString FolderTypeName() override { return QStringLiteral("Folder type"); }
    void ExtensionInfo(const QString &extension, QString &typeName, int &iconIndex) override
    {
        // Counts calls, not extensions: a second .txt item that raised it to 2 would show that the
        // first answer had not been kept.
        ++asked;
        // Echoes the extension as it arrived, so the text also shows in which spelling the item
        // passed it.
        typeName = QStringLiteral("type of ") + extension;
        // Differs from DefaultFileIcon() so that typeTextsAndDefaultIcons() can tell an icon taken
        // from an extension's answer (50) from the default one (1).
        iconIndex = 50;
    }
    int asked = 0;
};

// Reads the stored type text directly instead of through Description(), so a check sees what
// ExtractDescription() left in the item.
class TInspectUpdir : public TZelvoUpdirItem
{
public:
    // fExtra may be null while the item has no such text stored; that reads as an empty string.
    QString RawDescription() const { return fExtra ? fExtra->fDescription : QString(); }
};

// Builds a time in March 2024. UTC keeps the distances exact: no daylight-saving change can shift
// the hour that the compareDate rows measure.
QDateTime utc(int h, int m, int s, int day = 1)
{
    return QDateTime(QDate(2024, 3, day), QTime(h, m, s), Qt::UTC);
}

} // namespace

// The functions share state that belongs to the process: the strict-time and debug switches, the
// shell info object, the icon overrides, the folder size table and the date format. init() resets
// the switches; a function that changes one of the others puts it back at its end, so a new
// function that touches them has to do the same.
class tst_File : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so a switch turned off by
    // one, even one that stopped at a failed check, does not reach the next.
    void init()
    {
        SetStrictTimeCompare(false);
        SetDebugExtractIcons(true);
        SetDebugExtractOverlays(true);
        SetDebugExtractInfo(true);
    }

    void unifiedPath_data()
    {
        // The fileSystem column tells the item whether its path lies on the disk. The two "FTP:"
        // rows are off the disk, and their paths must come through unchanged as well.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("fileSystem");
        QTest::addColumn<QString>("zelvoPath");
        QTest::addColumn<QString>("folder");
        QTest::newRow("disk file") << "/Data/a.txt" << true << "/Data/a.txt"
                                   << "/Data";
        QTest::newRow("in root") << "/a.txt" << true << "/a.txt"
                                 << "/";
        // The root has an empty folder here, while FolderPartOf("/") in folderPart_data() answers
        // "/". The two functions differ on this input, and callers must not swap them.
        QTest::newRow("root") << "/" << true << "/"
                              << "";
        QTest::newRow("ftp entry") << "FTP:/site/dir/x" << false << "FTP:/site/dir/x"
                                   << "FTP:/site/dir";
        // The slash after the prefix stays: the parent of "FTP:/site" is "FTP:/", not "FTP:".
        QTest::newRow("ftp site") << "FTP:/site" << false << "FTP:/site"
                                  << "FTP:/";
    }
    void unifiedPath()
    {
        QFETCH(QString, path);
        QFETCH(bool, fileSystem);
        QFETCH(QString, zelvoPath);
        QFETCH(QString, folder);
        // The arguments after the path are size, date, attributes and the file system flag; the
        // empty braces mean no date and no attributes.
        const auto item = TTestFile::Make(path, 0, {}, {}, fileSystem);
        QCOMPARE(item->ZelvoPath(), zelvoPath);
        QCOMPARE(item->ZelvoFolder(), folder);
    }

    void folderPart_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        // The rule behind these rows is to cut at the last slash. The exceptions are the roots,
        // which keep their slash, and texts without a slash.
        QTest::newRow("nested") << "/data/sub/a.txt"
                                << "/data/sub";
        QTest::newRow("below root") << "/a.txt"
                                    << "/";
        QTest::newRow("root") << "/"
                              << "/";
        // The text after the last slash is empty here, so the cut removes just the slash and
        // "/data/" gives "/data", not "/".
        QTest::newRow("trailing slash") << "/data/"
                                        << "/data";
        QTest::newRow("prefix root kept") << "FTP:/site"
                                          << "FTP:/";
        QTest::newRow("prefix root itself") << "FTP:/"
                                            << "FTP:/";
        // The colon plays no part while there is a slash: the cut falls before "a:b.txt".
        QTest::newRow("colon in a disk name") << "/data/a:b.txt"
                                              << "/data";
        // Without a slash the cut falls at the colon, so "FTP:" gives "FTP". With neither, as in
        // the next row, nothing is left.
        QTest::newRow("no slash, colon") << "FTP:"
                                         << "FTP";
        QTest::newRow("plain name") << "name"
                                    << "";
    }
    void folderPart()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QCOMPARE(TZelvoFile::FolderPartOf(path), folder);
    }

    void storagePathJoinsVirtualPath()
    {
        // An archive member: the storage's path, "/" and the path inside it.
        class TMember : public TTestFile
        {
        public:
            QString GetFileSystemPath() const override
            {
                return QStringLiteral("/home/u/arch.zip");
            }
            QString GetVirtualPath() const override { return QStringLiteral("dir/f.txt"); }
        } member;
        QCOMPARE(member.ZelvoPath(), QStringLiteral("/home/u/arch.zip/dir/f.txt"));
        // The folder is cut from the joined path, so it crosses the border between storage and
        // member: "dir" stays, "f.txt" goes.
        QCOMPARE(member.GetDirectory(), QStringLiteral("/home/u/arch.zip/dir"));
    }

    // The path is computed at the first ZelvoPath() call and then kept. SetPath() of the test item
    // leaves the kept value alone, which makes the cache visible: the new path shows up after
    // Update() or ReadFromFiler(), but not before.
    void pathCacheLastsUntilReset()
    {
        const auto item = TTestFile::Make(QStringLiteral("/a/one"));
        QCOMPARE(item->ZelvoPath(), QStringLiteral("/a/one"));
        item->SetPath(QStringLiteral("/a/two"));
        QCOMPARE(item->ZelvoPath(), QStringLiteral("/a/one")); // cached
        QCOMPARE(item->ZelvoFolder(), QStringLiteral("/a"));   // computed afresh
        item->Update();
        QCOMPARE(item->ZelvoPath(), QStringLiteral("/a/two"));
        item->SetPath(QStringLiteral("/a/three"));
        TTreeFilerNode node;
        // The node carries "/a/three" and the cache still holds "/a/two". Reading the node back
        // has to drop the cache, or the old path would be answered.
        item->WriteToFiler(node);
        item->ReadFromFiler(node);
        QCOMPARE(item->ZelvoPath(), QStringLiteral("/a/three"));
        // A path may be empty; it is cached like any other.
        const auto empty = TTestFile::Make(QString());
        // This first call fills the cache with an empty text. A cache that took "empty" for "not
        // computed yet" would answer "/x" in the last check.
        QCOMPARE(empty->ZelvoPath(), QString());
        empty->SetPath(QStringLiteral("/x"));
        QCOMPARE(empty->ZelvoPath(), QString());
    }

    void displayName_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no format") << ""
                                   << "report.txt";
        // A format without %s replaces the name entirely; the item's own name is not appended.
        QTest::newRow("no placeholder") << "Fixed"
                                        << "Fixed";
        QTest::newRow("placeholder") << "[%s]"
                                     << "[report.txt]";
        // The format follows the printf rule: "%%" becomes one percent sign and "%s" the name,
        // which gives "100% of report.txt".
        QTest::newRow("percent sign kept") << "100%% of %s"
                                           << "100% of report.txt";
    }
    void displayName()
    {
        QFETCH(QString, format);
        QFETCH(QString, shown);
        const auto item = TTestFile::Make(QStringLiteral("/d/report.txt"));
        item->SetDisplayNameFormat(format);
        QCOMPARE(item->GetDisplayName(), shown);
    }

    void extensionAndKinds()
    {
        const auto text = TTestFile::Make(QStringLiteral("/d/Notes.TXT"));
        // The extension comes back in lower case and with its dot, whatever the name's spelling;
        // the type cache and the checks below build on that form.
        QCOMPARE(text->GetExtension(), QStringLiteral(".txt"));
        QVERIFY(text->IsTextFile());
        // The list is separated by semicolons, its case does not matter and a semicolon at the end
        // does no harm.
        QVERIFY(text->IsExtension(QStringLiteral(".doc;.TXT;")));
        QVERIFY(!text->IsExtension(QStringLiteral(".doc")));
        QCOMPARE(TTestFile::Make(QStringLiteral("/d/Makefile"))->GetExtension(), QString());
        QVERIFY(!TTestFile::Make(QStringLiteral("/d/a.png"))->IsTextFile());
        // The folder attribute wins over the name: "sub.txt" would pass as a text file if the
        // extension alone decided.
        const auto folder = TTestFile::Folder(QStringLiteral("/d/sub.txt"));
        QVERIFY(!folder->IsTextFile());
        QCOMPARE(folder->GetFileType(), ftFolder);
        QVERIFY(folder->IsBrowsable(true));
        const auto hidden = TTestFile::Make(QStringLiteral("/d/.h"), 0, {}, {waHidden});
        QVERIFY(!hidden->IsVisible());
        QVERIFY(TTestFile::Make(QStringLiteral("/"))->IsDrive());
        QVERIFY(!TTestFile::Make(QStringLiteral("/d"))->IsDrive());
        // The text has four fixed places, with "_" for an attribute that is not set. Read-only
        // fills the first and archive the last, hence "R__A"; a folder shows its D in that last
        // place.
        QCOMPARE(TTestFile::Make(QStringLiteral("/d/a"), 0, {}, {waReadOnly, waArchive})
                     ->GetSpecAttributes(),
                 QStringLiteral("R__A"));
        QCOMPARE(folder->GetSpecAttributes(), QStringLiteral("___D"));
        QCOMPARE(folder->DriveChar(), QChar(u'/'));
        // A path off the disk has no drive character, which is reported as the null character.
        QCOMPARE(TTestFile::Make(QStringLiteral("MEM:/x"), 0, {}, {}, false)->DriveChar(),
                 QChar(0));
        QCOMPARE(folder->Root(), QStringLiteral("/"));
    }

    void abstractOperationsRaise()
    {
        // The base class can be created, but it has no storage behind it. Its basic questions
        // raise an exception whose text names the missing method, and that text is what is checked
        // here.
        TZelvoFile base;
        try {
            base.GetDate();
            QFAIL("GetDate answered");
        } catch (const EZelvoFileException &e) {
            QCOMPARE(e.message(), QStringLiteral("GetDate not implemented"));
        }
        try {
            // IsFolder() is answered from the attributes, so the message names GetAttributes, the
            // method that a new item class has to supply.
            base.IsFolder();
            QFAIL("IsFolder answered");
        } catch (const EZelvoFileException &e) {
            QCOMPARE(e.message(), QStringLiteral("GetAttributes not implemented"));
        }
        QCOMPARE(base.ClassName(), QStringLiteral("TZelvoFile"));
    }

    void compareDate_data()
    {
        QTest::addColumn<QDateTime>("date1");
        QTest::addColumn<QDateTime>("date2");
        QTest::addColumn<qint64>("size2");
        QTest::addColumn<bool>("strict");
        QTest::addColumn<int>("result");
        // The first item is 10 bytes in the rows below, so size2 decides whether the sizes agree.
        // The result is -1 when the first date is older, 1 when it is newer and 0 when the two
        // count as equal.
        const QDateTime noon = utc(12, 0, 0);
        QTest::newRow("2 s apart") << noon << utc(12, 0, 2) << qint64(10) << false << 0;
        QTest::newRow("3 s apart") << noon << utc(12, 0, 3) << qint64(10) << false << -1;
        QTest::newRow("newer") << utc(12, 0, 3) << noon << qint64(10) << false << 1;
        // The distance is 3602 s, two seconds off a full hour. With equal sizes that still counts
        // as the same time, as the same file seen across a clock change would be. The next row
        // tries the other side, 3598 s.
        QTest::newRow("one hour, same size") << noon << utc(13, 0, 2) << qint64(10) << false << 0;
        QTest::newRow("one hour less 2 s") << noon << utc(12, 59, 58) << qint64(10) << false << 0;
        // Strict comparison turns off the hour rule: the same sizes and exactly 3600 s now give
        // -1.
        QTest::newRow("one hour, strict") << noon << utc(13, 0, 0) << qint64(10) << true << -1;
        QTest::newRow("one hour, other size") << noon << utc(13, 0, 0) << qint64(11) << false << -1;
        // 5400 s is neither within two seconds of zero nor of one hour, so the equal size does not
        // help.
        QTest::newRow("hour and a half") << noon << utc(13, 30, 0) << qint64(10) << false << -1;
        // The time of day is the same on both sides, so comparing just the clock would wrongly
        // give 0.
        QTest::newRow("a day apart") << noon << utc(12, 0, 0, 2) << qint64(10) << false << -1;
    }
    void compareDate()
    {
        QFETCH(QDateTime, date1);
        QFETCH(QDateTime, date2);
        QFETCH(qint64, size2);
        QFETCH(bool, strict);
        QFETCH(int, result);
        SetStrictTimeCompare(strict);
        const auto a = TTestFile::Make(QStringLiteral("/a"), 10, date1);
        const auto b = TTestFile::Make(QStringLiteral("/b"), size2, date2);
        QCOMPARE(a->CompareDate(*b), result);
        // Swapping the items must turn the sign around, and 0 stays 0; sorting needs this
        // symmetry.
        QCOMPARE(b->CompareDate(*a), -result);
    }

    void isChild_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("child");
        QTest::addColumn<bool>("direct");
        QTest::addColumn<bool>("result");
        QTest::newRow("direct child") << "/data"
                                      << "/data/x.txt" << true << true;
        QTest::newRow("deeper, direct asked") << "/data"
                                              << "/data/sub/x.txt" << true << false;
        QTest::newRow("other case") << "/data"
                                    << "/Data/x.txt" << true << false;
        QTest::newRow("deeper") << "/data"
                                << "/data/sub/x" << false << true;
        // "/database" begins with the text "/data", but the next character is no slash. A bare
        // prefix test would take it for a child.
        QTest::newRow("name prefix only") << "/data"
                                          << "/database" << false << false;
        QTest::newRow("itself") << "/data"
                                << "/data" << false << false;
        // The root's path already ends with a slash. A test that appended another one would look
        // for "//" and find no child at all.
        QTest::newRow("below root") << "/"
                                    << "/etc/x" << false << true;
        QTest::newRow("direct below root") << "/"
                                           << "/etc" << true << true;
    }
    void isChild()
    {
        QFETCH(QString, folder);
        QFETCH(QString, child);
        QFETCH(bool, direct);
        QFETCH(bool, result);
        const auto parent = TTestFile::Folder(folder);
        const auto item = TTestFile::Make(child);
        QCOMPARE(parent->IsChild(item.get(), direct), result);
    }

    void equality()
    {
        const auto a = TTestFile::Make(QStringLiteral("/d/Name.txt"));
        const auto same = TTestFile::Make(QStringLiteral("/d/Name.txt"));
        const auto otherCase = TTestFile::Make(QStringLiteral("/d/name.txt"));
        // Make() builds a TTestFile, so the item of the other class is set up by hand with the
        // same path.
        TShellTestFile otherClass;
        otherClass.SetPath(QStringLiteral("/d/Name.txt"));
        QVERIFY(a->EqualItemAbsolute(same.get(), true));
        QVERIFY(!a->EqualItemAbsolute(otherCase.get(), false));
        // The second argument says whether the class counts: the same path in another class is
        // equal without it and different with it, while the case of the path matters even when it
        // is false.
        QVERIFY(a->EqualItemAbsolute(&otherClass, false));
        QVERIFY(!a->EqualItemAbsolute(&otherClass, true));
        QVERIFY(!a->EqualItemAbsolute(nullptr, false));
        // Relative: same kind and name, case as asked.
        QVERIFY(a->EqualItemRelative(otherCase.get(), false));
        QVERIFY(!a->EqualItemRelative(otherCase.get(), true));
        const auto folder = TTestFile::Folder(QStringLiteral("/e/Name.txt"));
        QVERIFY(!a->EqualItemRelative(folder.get(), false));
    }

    void dateText()
    {
        QCOMPARE(TTestFile::Make(QStringLiteral("/a"))->DateStr(), QString());
        const QDateTime dayZero(QDate(1899, 12, 30), QTime(0, 0));
        QCOMPARE(TTestFile::Make(QStringLiteral("/a"), 0, dayZero)->DateStr(), QString());
        // Counted from that day zero, 31 January 1900 is day 32, 28 February day 60, 31 March day
        // 91 and 9 April day 100. Day 100 still counts as no date.
        const QDateTime day100(QDate(1900, 4, 9), QTime(0, 0));
        QCOMPARE(TTestFile::Make(QStringLiteral("/a"), 0, day100)->DateStr(), QString());
        // The display format is built from the default locale, so the locale must be set before
        // the rebuild. The pair at the end puts the system's format back in the same order.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        RebuildDateTimeDisplayFormat(false);
        const QDateTime date(QDate(2024, 3, 5), QTime(7, 8));
        QCOMPARE(TTestFile::Make(QStringLiteral("/a"), 0, date)->DateStr(),
                 QStringLiteral("03/05/2024 07:08 AM"));
        QLocale::setDefault(QLocale::system());
        RebuildDateTimeDisplayFormat(false);
    }

    void iconOverlayOfLinks()
    {
        const auto link = TTestFile::Make(QStringLiteral("/d/l"), 0, {}, {waLink});
        QVERIFY(!link->ExtractIcon(false, false)); // no shell object
        // The overlay of a link comes from its attribute, so it is set although there is no shell
        // object and ExtractIcon() reports failure.
        QCOMPARE(link->IconOverlay(), 2);
        SetDebugExtractIcons(false);
        // A fresh item is needed, because the first one already holds its overlay. With the icon
        // switch off the link attribute is not looked at either.
        const auto quiet = TTestFile::Make(QStringLiteral("/d/l"), 0, {}, {waLink});
        QVERIFY(!quiet->ExtractIcon(false, false));
        QCOMPARE(quiet->IconOverlay(), -1);
    }

    void iconFromShellObjectAndOverride()
    {
        TShellTestFile item;
        item.SetPath(QStringLiteral("/d/x"));
        item.GiveNameSpace(std::make_unique<TTestNameSpace>(5, 7));
        // 5 for the object plus 100 for the open icon. This first call also loads the overlay and
        // sets the icon state.
        QCOMPARE(item.GetIconIndex(true, false), 105);
        QCOMPARE(item.IconOverlay(), 7);
        QCOMPARE(item.IconState(), icIconLoaded);
        QCOMPARE(item.GetIconIndex(false, true), 105); // fetched once
        // Update() forgets the loaded icon. The next question reaches the shell object again, now
        // closed and large: 5 + 1000.
        item.Update();
        QCOMPARE(item.GetIconIndex(false, true), 1005);
        // This switch works apart from the icon switch: the shell object offers overlay 7, but the
        // item must not take it.
        SetDebugExtractOverlays(false);
        TShellTestFile noOverlay;
        noOverlay.GiveNameSpace(std::make_unique<TTestNameSpace>(5, 7));
        noOverlay.ExtractIcon(false, false);
        QCOMPARE(noOverlay.IconOverlay(), -1);

        // A folder icon chosen by the user wins over the shell.
        TShellTestFile folder;
        folder.SetPath(QStringLiteral("/d/pics"));
        folder.SetAttributes({waFolder});
        folder.GiveNameSpace(std::make_unique<TTestNameSpace>(5));
        // The override is keyed by the folder's path and must win over the 5 that the shell object
        // would give.
        SetFolderIconOverride(QStringLiteral("/d/pics"), 42);
        QVERIFY(folder.ExtractIcon(false, false));
        QCOMPARE(folder.Icon(), 42);
        QCOMPARE(GetFolderIconOverride(QStringLiteral("/d/Pics")), -1); // paths compare exactly
        // The overrides belong to the process, not to the item; left in place they would reach
        // later items with this path.
        ClearFolderIconOverrides();
    }

    void typeTextsAndDefaultIcons()
    {
        // The raw pointer is kept to read the counter, while the next line passes ownership away.
        // It stays valid until SetZelvoShellInfo(nullptr) at the end of this function.
        auto *info = new TCountingShellInfo;
        SetZelvoShellInfo(std::unique_ptr<IZelvoShellInfo>(info));
        const auto folder = TTestFile::Folder(QStringLiteral("/d/sub"));
        QCOMPARE(folder->Description(), QStringLiteral("Folder type"));
        QCOMPARE(folder->Icon(), 2);
        QCOMPARE(TTestFile::Folder(QStringLiteral("/"))->Icon(), 3); // a volume's root

        // The type of an extension is asked once; icons are looked up without asking.
        const auto first = TTestFile::Make(QStringLiteral("/d/a.txt"));
        // Nothing is known about ".txt" yet, so the default icon 1 is given, and the shell info is
        // not asked just for a picture.
        QCOMPARE(first->Icon(), 1);
        QCOMPARE(info->asked, 0);
        QVERIFY(first->ExtractDescription());
        QCOMPARE(first->Description(), QStringLiteral("type of .txt"));
        // The upper-case spelling must find the answer kept for ".txt"; otherwise the counter
        // would reach 2.
        const auto second = TTestFile::Make(QStringLiteral("/d/b.TXT"));
        second->ExtractDescription();
        QCOMPARE(second->Description(), QStringLiteral("type of .txt"));
        QCOMPARE(info->asked, 1);
        // By now the answer for ".txt" is kept, so its icon 50 replaces the default that the first
        // item was given before.
        QCOMPARE(second->Icon(), 50);

        // The up-folder entry's type text comes from the language table.
        TInspectUpdir upFolder;
        QVERIFY(upFolder.ExtractDescription());
        QCOMPARE(upFolder.RawDescription(), GetLangText(40295));

        // With the switch off ExtractDescription() still reports success, but the texts become
        // "?". ".doc" is a new extension, so the unchanged counter proves that nobody was asked.
        SetDebugExtractInfo(false);
        const auto quiet = TTestFile::Make(QStringLiteral("/d/a.doc"));
        QVERIFY(quiet->ExtractDescription());
        QCOMPARE(quiet->Description(), QStringLiteral("?"));
        QCOMPARE(quiet->Information(), QStringLiteral("?"));
        QCOMPARE(info->asked, 1);
        SetZelvoShellInfo(nullptr);
    }

    void nameSpaceMovesAndCopies()
    {
        TShellTestFile source;
        source.SetPath(QStringLiteral("/d/a"));
        source.SetInformation(QStringLiteral("source text"));
        // The desktop flag marks this object, so IsDesktop() later shows that it, or a clone of
        // it, arrived in another item.
        source.GiveNameSpace(std::make_unique<TTestNameSpace>(1, -1, true));
        QVERIFY(source.IsDesktop());
        QVERIFY(!source.IsNetworkServer()); // a raising shell object counts as false
        TShellTestFile target;
        target.SetPath(QStringLiteral("/d/b"));
        // Fills the path cache with "/d/b" before the path changes. Without this call the later
        // check for "/d/c" would prove nothing about the reset.
        QCOMPARE(target.ZelvoPath(), QStringLiteral("/d/b"));
        target.SetPath(QStringLiteral("/d/c"));
        target.SetFolderSize(12);
        // Takes the shell object out of the source, which is left without one; this is a move, not
        // a copy.
        target.SetNameSpace(source);
        QVERIFY(target.NameSpaceLoaded());
        QVERIFY(!source.NameSpaceLoaded());
        QCOMPARE(target.ZelvoPath(), QStringLiteral("/d/c")); // the path cache was reset
        // The shell object lies beside the item's kept texts and values: it moves alone.
        QCOMPARE(source.Information(), QStringLiteral("source text"));
        QCOMPARE(target.Information(), QString());
        QCOMPARE(target.GetFolderSize(), 12);
        const std::unique_ptr<TZelvoFile> copy = target.Clone();
        QVERIFY(copy->NameSpaceLoaded());
        // A clone owns a shell object of its own. If the two items shared a pointer, clearing one
        // would pull it away from the other.
        QVERIFY(copy->GetNameSpace() != target.GetNameSpace());
        QVERIFY(copy->IsDesktop());
        QCOMPARE(copy->GetFolderSize(), 12);
        // Clear() gives up the shell object but keeps the counted folder size.
        copy->Clear();
        QVERIFY(!copy->NameSpaceLoaded());
        QCOMPARE(copy->GetFolderSize(), 12);
        // A copy of an item without a shell object drops the one it had.
        copy->Assign(source);
        QVERIFY(!copy->NameSpaceLoaded());
        QCOMPARE(copy->Information(), QStringLiteral("source text"));
    }

    void cloneKeepsClassAndState()
    {
        const auto item
            = TTestFile::Make(QStringLiteral("/d/a.txt"), 77, utc(1, 2, 3), {waArchive});
        item->SetDisplayNameFormat(QStringLiteral("<%s>"));
        item->SetConfirmation(caSkip);
        item->SetStorageByContent(true);
        item->SetFolderSize(12);
        item->SetIcon(9);
        const std::unique_ptr<TZelvoFile> copy = item->Clone();
        QCOMPARE(copy->ClassName(), QStringLiteral("TTestFile"));
        QCOMPARE(copy->GetSize(), 77);
        QCOMPARE(copy->GetDisplayName(), QStringLiteral("<a.txt>"));
        QCOMPARE(copy->StorageByContent(), true);
        QCOMPARE(copy->GetFolderSize(), 12);
        QCOMPARE(copy->Icon(), 9);
        // The decision of an operation belongs to one item only.
        QCOMPARE(copy->Confirmation(), caNoAction);
        // These setters move the overlay and the flag away from their defaults, so that the checks
        // show what ResetCachedInfo() puts back: -1 for the overlay and true for the flag.
        copy->SetIconOverlay(4);
        copy->SetFileExistsFlag(false);
        copy->ResetCachedInfo();
        QCOMPARE(copy->IconOverlay(), -1);
        QCOMPARE(copy->GetFolderSize(), -1); // asked again: not counted
        QVERIFY(copy->FileExistsFlag());
    }

    void persistenceWritesClassName()
    {
        const auto item = TTestFile::Make(QStringLiteral("/d/a.txt"), 5);
        TTreeFilerNode node;
        item->WriteToFiler(node);
        QCOMPARE(node.ReadString(QStringLiteral("ClassName"), QString()),
                 QStringLiteral("TTestFile"));
        TTestFile back;
        QVERIFY(back.ReadFromFiler(node));
        QCOMPARE(back.ZelvoPath(), QStringLiteral("/d/a.txt"));
        QCOMPARE(back.GetSize(), 5);
    }

    void existsOnDisk()
    {
        TempTree tree;
        const QString file = tree.file(QStringLiteral("a.txt"), "x");
        QVERIFY(TTestFile::Make(file)->GetFileExists());
        QVERIFY(!TTestFile::Make(tree.path(QStringLiteral("gone")))->GetFileExists());
        // An item off the disk counts as existing; no file of that name is looked for.
        QVERIFY(TTestFile::Make(QStringLiteral("MEM:/gone"), 0, {}, {}, false)->GetFileExists());
        QVERIFY(!TTestFile::Make(file)->IsNetworkPath());
    }

    void folderSizeFromCache()
    {
        GlobalFolderSubSize().Add(QStringLiteral("/fs/a"), 10, 1, 1, QDateTime());
        // The size of a folder adds up what lies below it: 10 for "/fs/a" and 5 for "/fs/a/b" make
        // the 15 expected here.
        GlobalFolderSubSize().Add(QStringLiteral("/fs/a/b"), 5, 1, 0, QDateTime());
        const auto folder = TTestFile::Folder(QStringLiteral("/fs/a"));
        QCOMPARE(folder->GetFolderSize(), 15);
        QCOMPARE(folder->SortSize(), 15);
        // A second Add() for the same path replaces the first, so the total in the table is now 10
        // + 50 = 60, while the item still holds 15.
        GlobalFolderSubSize().Add(QStringLiteral("/fs/a/b"), 50, 1, 0, QDateTime());
        QCOMPARE(folder->GetFolderSize(), 15); // kept in the item
        TZelvoFolderSizeItem sizes;
        // Reads the table afresh and also renews the size kept in the item, so GetFolderSize()
        // answers 60 from here on.
        QVERIFY(folder->GetFolderSizeData(sizes));
        QCOMPARE(sizes.Size, 60);
        QCOMPARE(folder->GetFolderSize(), 60);
        QCOMPARE(TTestFile::Folder(QStringLiteral("/fs/none"))->GetFolderSize(), -1);
        const auto file = TTestFile::Make(QStringLiteral("/fs/a/x"), 3);
        QCOMPARE(file->SortSize(), 3);
        GlobalFolderSubSize().Clear();
    }

    void busyGoesThroughTheHub()
    {
        const auto item = TTestFile::Make(QStringLiteral("/busy/x"));
        // An earlier function may already have made the hub, so this part runs just when there is
        // none yet.
        if (!GlobalContainersAssigned()) {
            QVERIFY(!item->GetBusy());
            QVERIFY(!GlobalContainersAssigned()); // asking made no hub
        }
        // The busy state is stored in the hub under the item's path, so setting it creates the hub
        // and asking the hub by path gives the same answer.
        item->SetBusy(true);
        QVERIFY(item->GetBusy());
        QVERIFY(GlobalContainers()->GetBusy(QStringLiteral("/busy/x")));
        item->SetBusy(false);
        QVERIFY(!item->GetBusy());
    }

    void upFolderItem()
    {
        const auto upFolder = TZelvoUpdirItem::CreateAs(QString(), QStringLiteral("/data"));
        QCOMPARE(upFolder->GetName(), QStringLiteral(".."));
        // ZelvoPath() names the folder that the entry leads to, while GetFileSystemPath() keeps
        // "..". Code that wants to go up has to use the first.
        QCOMPARE(upFolder->ZelvoPath(), QStringLiteral("/data"));
        QCOMPARE(upFolder->GetFileType(), ftUpFolder);
        QVERIFY(upFolder->IsUpFolder());
        QVERIFY(upFolder->IsFolder());
        QVERIFY(!upFolder->IsFileSystem());
        QVERIFY(!upFolder->IsNameSpace());
        QCOMPARE(upFolder->DateStr(), QString());
        QCOMPARE(upFolder->GetFileSystemPath(), QStringLiteral(".."));
        const auto named = TZelvoUpdirItem::CreateAs(QStringLiteral("Parent"), QStringLiteral("/"));
        QCOMPARE(named->GetName(), QStringLiteral(".. (Parent)"));
        const std::unique_ptr<TZelvoFile> copy = named->Clone();
        QCOMPARE(copy->ClassName(), QStringLiteral("TZelvoUpdirItem"));
        QCOMPARE(copy->GetName(), QStringLiteral(".. (Parent)"));
        QCOMPARE(copy->ZelvoPath(), QStringLiteral("/"));
        TTreeFilerNode node;
        copy->WriteToFiler(node);
        QCOMPARE(node.NodeCount(), 1); // only its class name
    }

    void debugSwitches()
    {
        TTreeFilerNode settings;
        // Makes the tree keep defaults. The key checks below look for keys that this function did
        // not write itself.
        settings.SetStoreDefaults(true);
        settings.GetNodeByName(QStringLiteral("Debug"))
            ->WriteBool(QStringLiteral("ExtractInfo"), false);
        ReadFileDebugSwitches(settings);
        QVERIFY(DebugExtractIcons());
        QVERIFY(DebugExtractOverlays());
        QVERIFY(!DebugExtractInfo());
        // Keys without an effect are still written, so the settings file lists them.
        TTreeFilerNode *debug = settings.GetNodeByName(QStringLiteral("Debug"));
        for (const char *key : {"ExtractIcons",
                                "ExtractOverlays",
                                "ExtractIconThreaded",
                                "ShowDragOverlays",
                                "SimplePathExists"})
            QVERIFY2(debug->GetNodeExists(QString::fromLatin1(key)), key);
        // The default passed is the opposite of the expected value, so a missing key could not
        // pass as false.
        QCOMPARE(debug->ReadBool(QStringLiteral("SimplePathExists"), true), false);
    }

    void freeAndNil()
    {
        // release() gives up the smart pointer's ownership, because FreeAndNilFile() deletes the
        // item itself and sets the caller's pointer to null.
        TZelvoFile *item = TTestFile::Make(QStringLiteral("/a")).release();
        QVERIFY(FreeAndNilFile(item));
        QVERIFY(item == nullptr);
        // A null pointer is allowed: nothing is freed and the answer is false.
        QVERIFY(!FreeAndNilFile(item));
    }
};

// Runs with a core application, so no display is needed; icons are plain numbers in these checks.
QTEST_GUILESS_MAIN(tst_File)
#include "tst_file.moc"
