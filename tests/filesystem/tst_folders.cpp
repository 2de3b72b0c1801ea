// The folder and file class registry: the first class that takes an item makes its folder,
// ownership of the item on success and failure, file classes by name and from paths, the
// display settings and the date and time format.
#include "filesystem/tzelvofolders.h"
#include "foundation/sizetexts.h"
#include "foundation/ttreefilernode.h"
#include "tests/filesystem/testfilesystem.h"

#include <QTest>

namespace {

// Archive folder classes: both take items whose name ends in ".zip".
template<int N>
class TArchiveFolder : public TZelvoFolder
{
public:
    // The class members are written out here instead of through ZELVO_FOLDER_CLASS because the
    // name depends on N: 1 gives "TFirstArchive", any other value "TSecondArchive". ClassName()
    // then tells the tests which of two equally willing classes was picked.
    static constexpr const char *StaticClassName = N == 1 ? "TFirstArchive" : "TSecondArchive";
    const TZelvoFolderClass &FolderClass() const override
    {
        return ZelvoFolderClass<TArchiveFolder<N>>();
    }

    explicit TArchiveFolder(std::unique_ptr<TZelvoFile> folderItem)
        : TZelvoFolder(std::move(folderItem))
    {
        // Thrown when the base constructor has already been given the item, so ownership has left
        // the registry by then. Unwinding has to release the item, which ownershipOfTheItem()
        // relies on.
        if (Folder() && Folder()->GetName() == QLatin1String("broken.zip"))
            throw EZelvoFileException(QStringLiteral("cannot read the archive"));
    }
    static const TZelvoFolderClass *GetFolderClass(const TZelvoFile *folder, bool)
    {
        // A null item is refused, not dereferenced. The suffix test is case sensitive, so "x.ZIP"
        // would be refused too.
        if (folder && folder->GetName().endsWith(QLatin1String(".zip")))
            return &ZelvoFolderClass<TArchiveFolder<N>>();
        return nullptr;
    }
};

// Answers another class than itself: items named "*.7z" are listed by the second archive class.
class TRedirectingFolder : public TZelvoFolder
{
    ZELVO_FOLDER_CLASS(TRedirectingFolder)

public:
    using TZelvoFolder::TZelvoFolder;
    static const TZelvoFolderClass *GetFolderClass(const TZelvoFile *folder, bool)
    {
        // The class answered here would itself refuse a ".7z" name. A folder can therefore only
        // come out if the registry builds from the answer directly, without asking that class
        // again.
        if (folder && folder->GetName().endsWith(QLatin1String(".7z")))
            return &ZelvoFolderClass<TArchiveFolder<2>>();
        return nullptr;
    }
};

// Counts the questions asked of it.
class TCountingFile : public TTestFile
{
    ZELVO_FILE_CLASS(TCountingFile)

public:
    // The counter lives as long as the process and is shared by every call, so a test has to zero
    // it before it counts.
    static std::atomic<int> &Asked()
    {
        static std::atomic<int> asked{0};
        return asked;
    }
    static TZelvoFile *CreateFromZelvoPath(const QString &zelvoPath, TPathExistsResult)
    {
        // Counted before the prefix is looked at, so a refusal counts as a question as well.
        ++Asked();
        // Null means "not mine" and lets the registry go on to the next class.
        if (!zelvoPath.startsWith(QStringLiteral("CNT:")))
            return nullptr;
        // Held by a unique_ptr until the path is set, then released: the caller owns the raw
        // pointer it gets.
        auto item = std::make_unique<TCountingFile>();
        item->SetPath(zelvoPath);
        return item.release();
    }
    static bool PossibleSlowFiler() { return false; }
};

} // namespace

class tst_Folders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstRegisteredClassWins()
    {
        TRegisteredClasses classes;
        classes.folder(ZelvoFolderClass<TArchiveFolder<1>>())
            .folder(ZelvoFolderClass<TArchiveFolder<2>>());
        // An exact count, so it holds only while nothing else is left in the shared registry by
        // another test.
        QCOMPARE(GlobalFolders().Count(), 2);
        const auto archive = TTestFile::Make(QStringLiteral("/a/x.zip"));
        // The second argument is false, so the item stays with the caller, and "archive" can be
        // asked again below.
        const TZelvoFolderPtr folder(GlobalFolders().CreateFolder(archive.get(), false, false));
        QVERIFY(folder);
        QCOMPARE(folder->ClassName(), QStringLiteral("TFirstArchive"));
        QVERIFY(archive->IsBrowsable(false));
        QVERIFY(!TTestFile::Make(QStringLiteral("/a/x.txt"))->IsBrowsable(false));
        // Class descriptors are compared by address. This works because ZelvoFolderClass<T>()
        // hands out the same object for the same type.
        QCOMPARE(GlobalFolders().GetFolderClass(archive.get(), false),
                 &ZelvoFolderClass<TArchiveFolder<1>>());
    }

    void answeredClassMakesTheFolder()
    {
        TRegisteredClasses classes;
        // Only the redirecting class is registered. TArchiveFolder<2> is reached through its
        // answer alone, which shows that an answered class need not be in the registry.
        classes.folder(ZelvoFolderClass<TRedirectingFolder>());
        auto item = TTestFile::Make(QStringLiteral("/a/x.7z"));
        const TZelvoFolderPtr folder(GlobalFolders().CreateFolder(item.release(), true, true));
        QVERIFY(folder);
        QCOMPARE(folder->ClassName(), QStringLiteral("TSecondArchive"));
        // The last argument of CreateFolder ends up on the item as StorageByContent(): true here,
        // false in ownershipOfTheItem().
        QVERIFY(folder->Folder()->StorageByContent());
    }

    void ownershipOfTheItem()
    {
        TRegisteredClasses classes;
        classes.folder(ZelvoFolderClass<TArchiveFolder<1>>());

        // Taken over on success with the flag; cloned without it.
        TZelvoFile *given = TTestFile::Make(QStringLiteral("/a/x.zip")).release();
        TZelvoFolderPtr taken(GlobalFolders().CreateFolder(given, true, false));
        // The same pointer, not just an equal path: the folder holds the very object it was given.
        QCOMPARE(taken->Folder(), given);
        QVERIFY(!taken->Folder()->StorageByContent());
        const auto kept = TTestFile::Make(QStringLiteral("/a/y.zip"));
        TZelvoFolderPtr cloned(GlobalFolders().CreateFolder(kept.get(), false, false));
        // Here the folder must hold another object with the same path. If it held the caller's,
        // both would delete it.
        QVERIFY(cloned->Folder() != kept.get());
        QCOMPARE(cloned->Folder()->ZelvoPath(), QStringLiteral("/a/y.zip"));

        // No class takes it: it stays with the caller whatever the flag says (the sanitizer
        // would report a use after free below).
        auto refused = TTestFile::Make(QStringLiteral("/a/x.txt"));
        // The flag is true although the unique_ptr still owns the item. That is correct only
        // because ".txt" is refused; an accepted item would end up with two owners.
        QCOMPARE(GlobalFolders().CreateFolder(refused.get(), true, false), nullptr);
        QCOMPARE(refused->GetName(), QStringLiteral("x.txt"));
        QCOMPARE(GlobalFolders().CreateFolder(nullptr, true, false), nullptr);

        // The constructor raises: with the flag the item is freed (the sanitizer would report a
        // leak otherwise), without it the caller keeps it.
        QVERIFY_THROWS_EXCEPTION(
            EZelvoFileException,
            GlobalFolders().CreateFolder(
                TTestFile::Make(QStringLiteral("/a/broken.zip")).release(), true, false));
        // The clone carries the same name, so the constructor raises for it too. Only the clone
        // may be lost, and reading the original's name afterwards shows that it is still alive.
        const auto broken = TTestFile::Make(QStringLiteral("/a/broken.zip"));
        QVERIFY_THROWS_EXCEPTION(EZelvoFileException,
                                 GlobalFolders().CreateFolder(broken.get(), false, false));
        QCOMPARE(broken->GetName(), QStringLiteral("broken.zip"));
    }

    void parentFolder()
    {
        TRegisteredClasses classes;
        classes.folder(ZelvoFolderClass<TTestDiskFolder>());
        const auto item = TTestFile::Make(QStringLiteral("/p/q/file.txt"));
        const TZelvoFolderPtr parent(GlobalFolders().CreateParentFolder(item.get()));
        QVERIFY(parent);
        // The last part of the path is cut off: "/p/q/file.txt" gives the parent item "/p/q",
        // which the disk folder class then takes.
        QCOMPARE(parent->Folder()->ZelvoPath(), QStringLiteral("/p/q"));
        // No class for the parent: the parent item is freed (the sanitizer checks for a leak).
        const auto other = TTestFile::Make(QStringLiteral("MEM:/p/x"), 0, {}, {}, false);
        QCOMPARE(GlobalFolders().CreateParentFolder(other.get()), nullptr);
        // A path without a slash gives no parent folder, just null. The temporary item lives until
        // the end of the full expression, so the raw pointer stays valid during the call.
        QCOMPARE(
            GlobalFolders().CreateParentFolder(TTestFile::Make(QStringLiteral("noparent")).get()),
            nullptr);
    }

    void fileClassesByName()
    {
        TRegisteredClasses classes;
        classes.file(ZelvoFileClass<TTestFile>()).file(ZelvoFileClass<TCountingFile>());
        // Class names are matched without regard to letter case, while an unknown name gives null
        // and does not raise.
        QCOMPARE(GlobalFolders().GetFileClassByName(QStringLiteral("ttestFILE")),
                 &ZelvoFileClass<TTestFile>());
        QCOMPARE(GlobalFolders().GetFileClassByName(QStringLiteral("TNoSuchFile")), nullptr);
        const std::unique_ptr<TZelvoFile> made(
            GlobalFolders().CreateFile(QStringLiteral("TCountingFile")));
        QVERIFY(made);
        QCOMPARE(made->ClassName(), QStringLiteral("TCountingFile"));
        QCOMPARE(GlobalFolders().CreateFile(QStringLiteral("Unknown")), nullptr);
    }

    void itemsFromPaths()
    {
        TRegisteredClasses classes;
        // The order matters: TTestFile is asked first, so it has to refuse "CNT:/x" before
        // TCountingFile gets its turn.
        classes.file(ZelvoFileClass<TTestFile>()).file(ZelvoFileClass<TCountingFile>());
        TCountingFile::Asked() = 0;
        // Every class in order until one makes an item.
        std::unique_ptr<TZelvoFile> item(
            GlobalFolders().CreateFileFromZelvoPath(QStringLiteral("CNT:/x"), nullptr, true));
        QVERIFY(item);
        QCOMPARE(item->ClassName(), QStringLiteral("TCountingFile"));
        item.reset(
            GlobalFolders().CreateFileFromZelvoPath(QStringLiteral("MEM:/m"), nullptr, false));
        QCOMPARE(item->ClassName(), QStringLiteral("TTestFile"));
        // The cast is reached only when the class name above matched, since a failed QCOMPARE
        // leaves the test. The false passed as the last argument reaches the class as
        // perPathNotExist.
        QCOMPARE(static_cast<TTestFile *>(item.get())->ExistsAnswer(), perPathNotExist);
        // Still 1: "CNT:/x" asked the counting class once, and "MEM:/m" was taken by TTestFile
        // before its turn came.
        QCOMPARE(TCountingFile::Asked().load(), 1);
        // A given class is asked alone.
        item.reset(GlobalFolders().CreateFileFromZelvoPath(
            QStringLiteral("MEM:/m"), &ZelvoFileClass<TCountingFile>(), false));
        // TTestFile would have taken this path, as it did above, but it is not tried once a class
        // is named.
        QCOMPARE(item, nullptr);
        QCOMPARE(TCountingFile::Asked().load(), 2);
        item.reset(GlobalFolders().CreateFileFromZelvoPath(QStringLiteral("/"), nullptr, false));
        QCOMPARE(item, nullptr); // no class makes disk items here
    }

    void displaySettings()
    {
        TTreeFilerNode settings;
        settings.WriteBool(QStringLiteral("NaturalSortOrder"), true);
        settings.WriteBool(QStringLiteral("DisplaySizeInBytes"), true);
        GlobalFolders().LoadSettings(settings);
        QVERIFY(NaturalSortOrder());
        QVERIFY(DisplaySizeInBytes());
        // Keys that are absent from the node read as false.
        QVERIFY(!StrictTimeCompare());
        QVERIFY(!LongTimeFormat());
        TTreeFilerNode cleared;
        // Loading replaces the settings and does not merge them: an empty node turns off what the
        // first load turned on. It also leaves the shared settings off for the tests that follow.
        GlobalFolders().LoadSettings(cleared);
        QVERIFY(!NaturalSortOrder());
        QVERIFY(!DisplaySizeInBytes());
    }

    void dragChoice()
    {
        // A registry of its own, so the choice made here does not reach the shared one.
        TZelvoFolders registry;
        QVERIFY(!registry.UseSelectedDragOperation());
        // Choosing an operation also switches its use on; the separate setter can switch it off
        // again.
        registry.SetSelectedDragOperation(otMove);
        QVERIFY(registry.UseSelectedDragOperation());
        QCOMPARE(registry.SelectedDragOperation(), otMove);
        registry.SetUseSelectedDragOperation(false);
        QVERIFY(!registry.UseSelectedDragOperation());
    }

    void dateTimeFormat_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("format");
        // Single day, month and hour letters are doubled, and date and time are joined by one
        // blank: "M/d/yyyy" and "h:mm AP" give "MM/dd/yyyy hh:mm AP".
        QTest::newRow("US with marker") << "M/d/yyyy"
                                        << "h:mm AP"
                                        << "MM/dd/yyyy hh:mm AP";
        // A two-digit year is widened to four digits as well.
        QTest::newRow("short year") << "d.M.yy"
                                    << "h:mm"
                                    << "dd.MM.yyyy hh:mm";
        QTest::newRow("long time") << "d.M.yy"
                                   << "H:mm:ss"
                                   << "dd.MM.yyyy HH:mm:ss";
        QTest::newRow("already wide") << "dd/MM/yyyy"
                                      << "HH:mm"
                                      << "dd/MM/yyyy HH:mm";
        // Runs of three or more letters stand for names and must stay: "dddd" and "MMMM" are kept
        // while the lone "d" becomes "dd".
        QTest::newRow("names stay") << "dddd d MMMM yyyy"
                                    << "h:mm ap"
                                    << "dddd dd MMMM yyyy hh:mm ap";
        // Letters between quotes are literal text. The "d" of 'de' and the inner 'h' stay single
        // while the "h" before it is doubled.
        QTest::newRow("quoted text stays") << "d 'de' M"
                                           << "h'h'mm"
                                           << "dd 'de' MM hh'h'mm";
    }
    void dateTimeFormat()
    {
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(QString, format);
        QCOMPARE(BuildDateTimeDisplayFormat(date, time), format);
    }

    void dateTimeFormatFollowsSettings()
    {
        // The expected pattern is that of US English, so the default locale is fixed first and the
        // result does not depend on the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        TTreeFilerNode settings;
        settings.WriteBool(QStringLiteral("LongTimeFormat"), true);
        GlobalFolders().LoadSettings(settings);
        QVERIFY(DateTimeDisplayFormat().contains(QStringLiteral("hh:mm:ss")));
        TTreeFilerNode shortTime;
        GlobalFolders().LoadSettings(shortTime);
        QVERIFY(!DateTimeDisplayFormat().contains(QStringLiteral(":ss")));
        // Only the start is compared, because an AM/PM marker follows the minutes in this locale.
        QVERIFY(DateTimeDisplayFormat().startsWith(QStringLiteral("MM/dd/yyyy hh:mm")));
        // The default locale belongs to the whole process, so it is not left at US English.
        QLocale::setDefault(QLocale::system());
    }
};

QTEST_GUILESS_MAIN(tst_Folders)
#include "tst_folders.moc"
