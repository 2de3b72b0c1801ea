// The file list's look on real folders, offscreen: header clicks and sort keys, grouping, views,
// column visibility for search results, report cell widths, the stored state, copying, the
// column chooser, captions, images of busy items and thumbnails, and the fast sort against the
// folder's own comparison.
#include "panel/tzelvolistview.h"

#include "controls/tindicator.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofilefolder.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvofoldersubsize.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/ttreefilernode.h"
#include "panel/tformcolumnsettings.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistviewcolors.h"
#include "panel/tzelvolistviewoptions.h"

#include "tests/common/temptree.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

// A disk folder that puts its folders and files into groups of their own.
class TGroupFolder : public TZelvoFileFolder
{
    ZELVO_FOLDER_CLASS(TGroupFolder)

public:
    using TZelvoFileFolder::TZelvoFileFolder;
    bool HasDisplayGroupInfo() const override { return true; }
    // The sort index places the groups: folders get 1 and files 2, which is why groups() expects
    // the captions "Folders" and then "Files", both after the group that holds "..".
    QString GetDisplayGroupInfo(const TZelvoFile *item, int &sortIndex) const override
    {
        sortIndex = item->IsFolder() ? 1 : 2;
        return item->IsFolder() ? QStringLiteral("Folders") : QStringLiteral("Files");
    }
};

// A disk folder shown like search results: its items may come from several places.
class TPathFolder : public TZelvoFileFolder
{
    ZELVO_FOLDER_CLASS(TPathFolder)

public:
    using TZelvoFileFolder::TZelvoFileFolder;
    // With voShowPath the list shows the path column, or another form of the path, while this
    // folder is open. The column choice stored in the list stays as it was, which
    // pathColumnAndDetailView checks by switching between this class and a plain folder.
    TZelvoPanelVisibleOptions VisibleOptions() const override { return {voShowPath}; }
};

// A disk folder with an order of its own: by name from Z to A whatever the sort type asks.
class TOwnOrderFolder : public TZelvoFileFolder
{
    ZELVO_FOLDER_CLASS(TOwnOrderFolder)

public:
    using TZelvoFileFolder::TZelvoFileFolder;
    // The file type decides first, in the order of its enum values. Within one type the two names
    // are swapped in the comparison, so "a" against "b" gives a positive result and "b" comes
    // first. The sort type has no parameter name because it is not used.
    int CompareItems(const TZelvoFile *file1,
                     const TZelvoFile *file2,
                     TZelvoFileSortType) const override
    {
        if (file1->GetFileType() != file2->GetFileType())
            return file1->GetFileType() < file2->GetFileType() ? -1 : 1;
        // Names equal but for case tie.
        return QString::compare(file2->GetName(), file1->GetName(), Qt::CaseInsensitive);
    }

protected:
    // Goes together with CompareItems above. The rows of fastSortMatchesCompareItems with folder
    // kind 2 check that the list keeps to that order for each sort type.
    bool hasOwnItemOrder() const override { return true; }
};

// A disk item that calls itself a link.
class TLinkFile : public TZelvoDiskFile
{
    ZELVO_FILE_CLASS(TLinkFile)

public:
    TLinkFile() = default;
    using TZelvoDiskFile::TZelvoDiskFile;
    // Answering ftLink makes the list treat an ordinary file as a link. The captions test relies
    // on it: the size column of this item shows language text 40493 instead of the five bytes the
    // file holds.
    TZelvoFileType GetFileType() const override { return ftLink; }
    // Has the form of the function that DiskFileFromPath takes as its second argument, so that the
    // item built from a path is a TLinkFile. The new object is passed out as a plain pointer and
    // the receiver has to own it.
    static TZelvoDiskFile *
    Make(TDiskFindRecord &&record, const QString &folder, const QByteArray &rawFolder)
    {
        return new TLinkFile(std::move(record), folder, rawFolder);
    }
};

// Makes the disk item for path and wraps it in a folder of type T, which needs a constructor
// taking that item; the test folders above inherit theirs. The caller owns the result until
// showFolder passes it on to a list.
template<typename T>
TZelvoFolder *folderOf(const QString &path)
{
    return new T(DiskFileFromPath(path));
}

// The cast is not checked at run time, so this may only be used on items that really are
// TZelvoListItem objects.
const TZelvoFile *fileOf(const TEasyItem *item)
{
    return static_cast<const TZelvoListItem *>(item)->File();
}

// Gives the names in the order the list holds them at the moment, so it shows the result of a
// sort. The ".." item is included, and callers that want only real entries skip it with mid(1).
QStringList namesOf(const TZelvoListView &list)
{
    QStringList names;
    for (int i = 0; i < list.ItemCount(); ++i)
        names << fileOf(list.Item(i))->GetName();
    return names;
}

// Searches from the first item and compares with case, so "a.txt" and "A.txt" are told apart. The
// result is null when no item has the name; a test using it has to name an entry of its fixture or
// check first, as captions() does.
TZelvoListItem *itemNamed(const TZelvoListView &list, const QString &name)
{
    for (int i = 0; i < list.ItemCount(); ++i) {
        if (fileOf(list.Item(i))->GetName() == name)
            return static_cast<TZelvoListItem *>(list.Item(i));
    }
    return nullptr;
}

// Lists folder (taken over) and waits until path is shown.
bool showFolder(TZelvoListView &list, TZelvoFolder *folder, const QString &path)
{
    list.OpenFolder(folder, nullptr);
    // A list is activated only once. Tests that open one folder after another in the same list
    // come through here again and go straight on to the wait.
    if (!list.Activated())
        list.SetActivated(true);
    // The folder's contents arrive while events are processed, so the test has to wait for them.
    // Comparing the path matters when a list is used again: without it the wait could end while
    // the previous folder is still shown. After ten seconds the result is false.
    return QTest::qWaitFor(
        [&] {
            return !list.DelayUpdatePending() && list.Busy().isEmpty() && list.FolderItem()
                   && list.FolderItem()->GetFileSystemPath() == path;
        },
        10000);
}

// Changes only the modification time. The file has to be open for setFileTime to work, and
// ReadWrite without Truncate keeps the content. Call it after the content is written, since a
// later write would set a new time.
void setTime(const QString &path, const QDateTime &time)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// The sort types, each by name for the test tables.
const char *const kSortNames[] = {"none",
                                  "name",
                                  "name desc",
                                  "ext",
                                  "ext desc",
                                  "time",
                                  "time desc",
                                  "size",
                                  "size desc",
                                  "attr",
                                  "attr desc",
                                  "type",
                                  "type desc",
                                  "path",
                                  "path desc"};

} // namespace

// Qt Test runs the private slots in the order of their declaration and calls cleanup() after each
// of them, once per data row. The two folder trees are shared by all tests: those that add files
// to fShort remove them again through scope guards, because other tests expect just "a" and "b"
// there.
class TstZelvoListViewLook : public QObject
{
    Q_OBJECT

    QTemporaryDir fSettings;
    TempTree fTree;  // the varied fixture
    TempTree fShort; // short names only
    QString fLongName;

    // Builds a list of 600 by 400 pixels with the folder already shown, but does not show the
    // widget itself. A null result means that the listing did not finish in time; the check is
    // left to the caller, because QVERIFY returns without a value and cannot stand in a function
    // that returns a pointer.
    std::unique_ptr<TZelvoListView> listOf(TZelvoFolder *folder, const QString &path)
    {
        auto list = std::make_unique<TZelvoListView>();
        list->resize(600, 400);
        if (!showFolder(*list, folder, path))
            return nullptr;
        return list;
    }

    // The order of the list against a stable sort by the folder's own comparison, group by group,
    // each group's items taken in the order they had before.
    static void checkOrder(const TZelvoListView &list,
                           const std::vector<const TZelvoFile *> &before,
                           TZelvoFileSortType type)
    {
        // The expected order is put together one group after the other, since items are sorted
        // within their group and do not move between groups by the sort key.
        std::vector<const TZelvoFile *> expected;
        for (int g = 0; g < list.GroupCount(); ++g) {
            const TEasyGroup *group = list.Group(g);
            std::vector<const TZelvoFile *> members;
            // The outer loop has to run over before and not over the group. That way tied items
            // enter the stable sort in their earlier order; taken from the list, they would
            // already stand as the list left them and a wrong order of ties would pass.
            for (const TZelvoFile *file : before) {
                for (int i = group->FirstItem(); i < group->FirstItem() + group->ItemCount(); ++i) {
                    if (fileOf(list.Item(i)) == file)
                        members.push_back(file);
                }
            }
            std::stable_sort(
                members.begin(), members.end(), [&](const TZelvoFile *a, const TZelvoFile *b) {
                    // Only a negative result counts as "before". A tie gives false both ways, and
                    // std::stable_sort then leaves the two items as they were.
                    return list.Folder()->CompareItems(a, b, type) < 0;
                });
            expected.insert(expected.end(), members.begin(), members.end());
        }
        // Fails when an item is missing from before or a group covers items that are not its own.
        // It also has to come before the loop below, which uses the list's positions as indexes
        // into expected.
        QCOMPARE(int(expected.size()), list.ItemCount());
        for (int i = 0; i < list.ItemCount(); ++i)
            QVERIFY2(fileOf(list.Item(i)) == expected[size_t(i)],
                     qPrintable(QStringLiteral("place %1: %2, expected %3")
                                    .arg(i)
                                    .arg(fileOf(list.Item(i))->GetName(),
                                         expected[size_t(i)]->GetName())));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(fSettings.isValid() && fTree.isValid() && fShort.isValid());
        // The temporary directory is put into the environment before the program paths are reset.
        // The modules start after that, the file model first and the disk files second;
        // cleanupTestCase takes them down in the opposite order.
        qputenv("ZELVO_SETTINGS_DIR", fSettings.path().toUtf8());
        ResetProgramPaths();
        InitializeFileModel();
        InitializeDiskFiles();
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        // Numbers inside names compare by value, so "f2.txt" stands before "f10.txt". This is a
        // global setting: resortFollowsTheOrderSettings switches it off and has to switch it on
        // again for the tests that follow.
        SetNaturalSortOrder(true);

        // Ties everywhere: equal sizes, equal dates, names equal but for case, numbers in names,
        // hidden and read-only files, folders among files.
        const QDateTime older(QDate(2020, 5, 1), QTime(10, 0), QTimeZone::utc());
        const QDateTime newer(QDate(2023, 1, 2), QTime(8, 30), QTimeZone::utc());
        // Five files share the size 10 and two the size 5, and there are only two dates. "a.txt"
        // and "A.txt" agree in size, date and extension and differ only in case, so they need a
        // file system that tells the two names apart.
        const struct
        {
            const char *name;
            int size;
            bool newer;
        } files[] = {{"f2.txt", 10, true},
                     {"f10.txt", 10, true},
                     {"F1.TXT", 5, false},
                     {"a.txt", 10, false},
                     {"A.txt", 10, false},
                     {"b.log", 0, true},
                     {"c", 7, false},
                     {".hidden", 3, true},
                     {"zz.TXT", 10, true},
                     {"ro.dat", 1234, false},
                     {"x.tar.gz", 5, true}};
        for (const auto &file : files) {
            const QString path
                = fTree.file(QString::fromLatin1(file.name), QByteArray(file.size, 'x'));
            // Comes after the content has been written, which would otherwise replace the time set
            // here.
            setTime(path, file.newer ? newer : older);
        }
        // Has to follow the loop, because setTime opens each file for writing and that can fail
        // once the file is read-only.
        QFile::setPermissions(fTree.path(QStringLiteral("ro.dat")),
                              QFileDevice::ReadOwner | QFileDevice::ReadUser);
        // By number the order is "Dir1", "dir2", "dir10"; compared as text, "dir10" would come
        // before "dir2".
        for (const char *name : {"dir2", "dir10", "Dir1"})
            fTree.folder(QString::fromLatin1(name));
        // The name is 184 characters long, far wider than 60 percent of the lists used here.
        // reportCellsNeverWiderThanSixtyPercent needs it to push the first column up to its limit.
        fLongName = QString(180, u'n') + QStringLiteral(".txt");
        fTree.file(fLongName);
        fShort.file(QStringLiteral("a"));
        fShort.file(QStringLiteral("b"));
    }
    // Frees what the lists share, the options and the workers, while the modules are still there,
    // and only then ends the modules.
    void cleanupTestCase()
    {
        FreeZelvoListViewOptions();
        FreeZelvoListWorkers();
        FinalizeDiskFiles();
        FinalizeFileModel();
    }
    // Runs after every test and every data row. Options such as the path view or the font size are
    // shared by all lists, so a value set in one test would otherwise reach the next.
    void cleanup() { FreeZelvoListViewOptions(); }

    void headerMenu()
    {
        TZelvoListView list;
        const QList<QAction *> actions = list.PanelMenu()->actions();
        // The positions used below count the separators too: of the 19 entries four are separators
        // and 15 can be chosen. An entry added to the menu moves all positions after it.
        QCOMPARE(actions.size(), 19);
        for (int separator : {5, 7, 10, 12})
            QVERIFY(actions[separator]->isSeparator());
        QCOMPARE(actions[0]->text(), GetLangText(40479));
        QCOMPARE(actions[3]->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
        QCOMPARE(actions[16]->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+4")));
        QCOMPARE(actions[18]->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+0")));
        QVERIFY(list.ViewMenuItem(0)->isChecked());
        QVERIFY(list.ShowGroupsMenuItem()->isChecked());
        // A new list lists hidden files, and says so.
        QVERIFY(!list.EnumerationOptions().contains(eoVisibleOnly));
        QVERIFY(list.HiddenFilesMenuItem()->isChecked());
        QCOMPARE(list.Header()->Column(TZelvoListView::colDescription).caption, GetLangText(40476));
        QCOMPARE(list.SortType(), stNameAsc);
        int drives = 0;
        // The sender has to be the list itself, not the menu action that was triggered.
        list.OnDrivesClick = [&](QObject *sender) {
            QCOMPARE(sender, &list);
            ++drives;
        };
        list.DrivesMenuItem()->trigger();
        QCOMPARE(drives, 1);

        // Translate fetches every title and caption again.
        list.Header()->SetCaption(TZelvoListView::colSize, QStringLiteral("stale"));
        // One caption and one menu text are overwritten on purpose. If Translate skipped either of
        // them, the word "stale" would still be there in the checks below.
        actions[16]->setText(QStringLiteral("stale"));
        list.Translate();
        QCOMPARE(list.Header()->Column(TZelvoListView::colSize).caption, GetLangText(40432));
        QCOMPARE(actions[16]->text(), GetLangText(41385));
        // Entry 5 is a separator. Translate must step over it, or the texts would be shifted
        // against the entries.
        QVERIFY(actions[5]->text().isEmpty());
    }

    // The date column is created as wide as the display format's dates with a frame around,
    // whatever the format: month names, seconds, an evening marker and a zone.
    void dateColumnFitsItsDates_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<bool>("longTime");
        QTest::newRow("month names and seconds") << QLocale::c() << false;
        QTest::newRow("evening marker and zone")
            << QLocale(QLocale::English, QLocale::UnitedStates) << true;
        QTest::newRow("digits only") << QLocale(QLocale::English, QLocale::UnitedKingdom) << false;
    }
    void dateColumnFitsItsDates()
    {
        QFETCH(QLocale, locale);
        QFETCH(bool, longTime);
        // Both the default locale and the display format are global to the process, so they are
        // restored on every way out of the test, failed checks included. The locale goes first, as
        // the format is rebuilt under it.
        const auto restore = qScopeGuard([] {
            QLocale::setDefault(QLocale::system());
            RebuildDateTimeDisplayFormat(LongTimeFormat());
        });
        // The order counts: locale, then format, then list. The column gets its width when the
        // list is created, so a list made earlier would have been measured for the old format.
        QLocale::setDefault(locale);
        RebuildDateTimeDisplayFormat(longTime);
        TZelvoListView list;
        const int width = list.Header()->Column(TZelvoListView::colDate).width;
        const QFontMetrics metrics(list.font());
        for (int month = 1; month <= 12; ++month) {
            // Every month is tried because the widths of month names differ, and both times lie in
            // the evening so that a marker for it is part of the text. The second date uses day
            // 30, which February does not have; that one is invalid and is skipped below.
            for (const QDateTime &date : {QDateTime(QDate(2026, month, 28), QTime(23, 59, 59)),
                                          QDateTime(QDate(1999, month, 30), QTime(20, 58, 48))}) {
                if (!date.isValid())
                    continue;
                // As the file list's date texts are made.
                const QString text = QLocale().toString(date, DateTimeDisplayFormat());
                // The underscores on both sides stand for the frame, so the column has to be a
                // little wider than the bare date.
                QVERIFY2(metrics.horizontalAdvance(u'_' + text + u'_') <= width,
                         qPrintable(QStringLiteral("%1 in %2").arg(text).arg(width)));
            }
        }
    }

    // A registered list takes new language texts with every other window.
    void columnTitlesFollowTheLanguage()
    {
        // The raw text is kept so that the guard can put it back unchanged. The guard is declared
        // before the list and therefore runs after the list is gone.
        const QString size = GetLangRawText(40432);
        QVERIFY(!size.isEmpty());
        const auto restore = qScopeGuard([&] {
            SetLangText(40432, size);
            TranslateAll();
        });
        // Held by a pointer so that the list can be destroyed in the middle of the test, before
        // the last TranslateAll.
        auto list = std::make_unique<TZelvoListView>();
        SetLangText(40432, QStringLiteral("Bytes"));
        TranslateAll();
        QCOMPARE(list->Header()->Column(TZelvoListView::colSize).caption, QStringLiteral("Bytes"));
        // A destroyed list has left the windows (the sanitizer sees a stale one).
        list.reset();
        TranslateAll();
    }

    void colours()
    {
        TZelvoListView list;
        TZelvoListViewColors *colors = list.Colors();
        // The four focus colours are all different, so that a mix-up of active and inactive, or of
        // fill and text, shows. Colours have blue in the highest of the three bytes, which is why
        // 0xFF0000 further down is blue.
        colors->SetActiveFocusColor(0x112233);
        colors->SetActiveFocusTextColor(0x445566);
        colors->SetInactiveFocusColor(0x778899);
        colors->SetInactiveFocusTextColor(0xAABBCC);
        list.SetActive(true);
        QCOMPARE(list.FocusColor(), TColor(0x112233));
        QCOMPARE(list.FocusTextColor(), TColor(0x445566));
        list.SetActive(false);
        QCOMPARE(list.FocusColor(), TColor(0x778899));
        QCOMPARE(list.FocusTextColor(), TColor(0xAABBCC));
        // The background colour also becomes the fill and the border of selected items, both in
        // the active and the inactive list. A selected item therefore stands out by its text
        // colour, while the zebra colour keeps its own value.
        list.SetColor(0x0F0E0D);
        QCOMPARE(list.Color(), TColor(0x0F0E0D));
        const TEasyPaintLook &look = list.Look();
        for (TColor colour : {look.selectionColor,
                              look.selectionBorderColor,
                              look.inactiveColor,
                              look.inactiveBorderColor})
            QCOMPARE(colour, TColor(0x0F0E0D));
        // Selected files show in blue text.
        QCOMPARE(look.selectionTextColor, TColor(0xFF0000));
        QCOMPARE(list.ZebraColor(), TColor(0xD9F3FD));
    }

    // Clicks on the header: where in the column (as a fraction of its width) and the sort type
    // that follows, from the name order.
    void headerClicks_data()
    {
        QTest::addColumn<QList<QPointF>>("clicks"); // x: column, y: place in it (0..1)
        QTest::addColumn<int>("sortType");
        QTest::addColumn<int>("glyphColumn");
        QTest::addColumn<int>("glyph");
        QTest::addColumn<int>("align");
        // Each row starts from a new list sorted by name, ascending. The arrow runs against the
        // order: an ascending sort shows esdDescending and a descending one esdAscending. For the
        // name the arrow stands at esgaRight, for the extension at esgaRightEnd.
        QTest::newRow("name again: descending") << QList<QPointF>{{0, 0.25}} << int(stNameDesc) << 0
                                                << int(esdAscending) << int(esgaRight);
        QTest::newRow("right half: extension") << QList<QPointF>{{0, 0.75}} << int(stExtensionAsc)
                                               << 0 << int(esdDescending) << int(esgaRightEnd);
        QTest::newRow("right half twice")
            << QList<QPointF>{{0, 0.75}, {0, 0.75}} << int(StExtensionDesc) << 0
            << int(esdAscending) << int(esgaRightEnd);
        // Going from extension back to name is a change of key and not a second click on the same
        // key, so the order starts ascending again.
        QTest::newRow("extension, then name")
            << QList<QPointF>{{0, 0.75}, {0, 0.25}} << int(stNameAsc) << 0 << int(esdDescending)
            << int(esgaRight);
        QTest::newRow("size") << QList<QPointF>{{1, 0.5}} << int(stSizeAsc) << 1
                              << int(esdDescending) << int(esgaRight);
        QTest::newRow("date twice") << QList<QPointF>{{2, 0.5}, {2, 0.5}} << int(stTimeDesc) << 2
                                    << int(esdAscending) << int(esgaRight);
        // A click on column 5 changes nothing: the sort type stays by name and the arrow remains
        // on column 0.
        QTest::newRow("information does not sort") << QList<QPointF>{{5, 0.5}} << int(stNameAsc)
                                                   << 0 << int(esdDescending) << int(esgaRight);
        QTest::newRow("path") << QList<QPointF>{{6, 0.5}} << int(stPathAsc) << 6
                              << int(esdDescending) << int(esgaRight);
        QTest::newRow("path toggles") << QList<QPointF>{{6, 0.5}, {6, 0.5}} << int(stPathDesc) << 6
                                      << int(esdAscending) << int(esgaRight);
        QTest::newRow("path toggles back")
            << QList<QPointF>{{6, 0.5}, {6, 0.5}, {6, 0.5}} << int(stPathAsc) << 6
            << int(esdDescending) << int(esgaRight);
    }
    void headerClicks()
    {
        QFETCH(QList<QPointF>, clicks);
        QFETCH(int, sortType);
        QFETCH(int, glyphColumn);
        QFETCH(int, glyph);
        QFETCH(int, align);
        auto list = listOf(folderOf<TZelvoFileFolder>(fShort.path()), fShort.path());
        QVERIFY(list);
        TEasyHeader *header = list->Header();
        // Both columns have to be visible, because the clicks are aimed at their places in the
        // header.
        for (int column : {5, 6})
            list->SetColumnVisible(column, true);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        for (const QPointF &click : clicks) {
            const int column = int(click.x());
            // The y of a click is not a height but the place across the column. For a column that
            // starts at 0 and is 100 wide, 0.75 gives x = 75, which is in the right half; the
            // height is always the middle of the header.
            const int x = header->sectionViewportPosition(column)
                          + int(header->ColumnWidth(column) * click.y());
            QTest::mouseClick(
                header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
        }
        QCOMPARE(int(list->SortType()), sortType);
        // Looks at all columns, not just the one that was clicked, so that an arrow left behind on
        // the column sorted before is found.
        for (int column = 0; column < header->ColumnCount(); ++column) {
            const TEasyColumn shown = header->Column(column);
            QCOMPARE(int(shown.sortDirection), column == glyphColumn ? glyph : int(esdNone));
            if (column == glyphColumn)
                QCOMPARE(int(shown.sortGlyphAlign), align);
        }
        // A right click sorts nothing.
        list->DoColumnClick(1, Qt::RightButton, QPoint(5, 5));
        QCOMPARE(int(list->SortType()), sortType);
        // The items follow: ".." first, then the names in the order asked.
        QCOMPARE(fileOf(list->Item(0))->GetName(), QStringLiteral(".."));
        // The two names are checked only for the descending name sort, where the result "b", "a"
        // differs from the order at the start.
        if (sortType == stNameDesc)
            QCOMPARE(namesOf(*list).mid(1),
                     (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    }

    void sortKeys()
    {
        auto list = listOf(folderOf<TZelvoFileFolder>(fShort.path()), fShort.path());
        QVERIFY(list);
        list->show();
        // Key events reach the menu shortcuts only in an active window, so the test waits for that
        // before it presses anything.
        list->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(list.get()));
        list->setFocus();
        const Qt::KeyboardModifiers keys = Qt::ControlModifier | Qt::ShiftModifier;
        // The first press changes the key from name to time and starts ascending; each further
        // press of the same key turns the order round.
        QTest::keyClick(list.get(), Qt::Key_4, keys);
        QCOMPARE(list->SortType(), stTimeAsc);
        QTest::keyClick(list.get(), Qt::Key_4, keys);
        QCOMPARE(list->SortType(), stTimeDesc);
        QTest::keyClick(list.get(), Qt::Key_4, keys);
        QCOMPARE(list->SortType(), stTimeAsc);
        // Ctrl+Shift+0 never toggles.
        QTest::keyClick(list.get(), Qt::Key_0, keys);
        QCOMPARE(list->SortType(), stTimeDesc);
        QTest::keyClick(list.get(), Qt::Key_0, keys);
        QCOMPARE(list->SortType(), stTimeDesc);
        // The sort before this was descending. A new key starts ascending all the same, so the
        // direction is not carried over.
        QTest::keyClick(list.get(), Qt::Key_3, keys);
        QCOMPARE(list->SortType(), stSizeAsc);
        QTest::keyClick(list.get(), Qt::Key_5, keys);
        QCOMPARE(list->SortType(), stAttrAsc);
        QTest::keyClick(list.get(), Qt::Key_2, keys);
        QCOMPARE(list->SortType(), stExtensionAsc);
        QTest::keyClick(list.get(), Qt::Key_1, keys);
        QCOMPARE(list->SortType(), stNameAsc);
    }

    void groups()
    {
        auto list = listOf(folderOf<TGroupFolder>(fTree.path()), fTree.path());
        QVERIFY(list);
        // Reads the groups anew at each call, as they are rebuilt when the sort type or the
        // grouping changes.
        auto captions = [&] {
            QStringList result;
            for (int g = 0; g < list->GroupCount(); ++g)
                result << list->Group(g)->Caption();
            return result;
        };
        const QString folderName = list->FolderItem()->GetDisplayName();
        // ".." goes with the folder's own group, first.
        QVERIFY(list->GroupingWanted());
        QVERIFY(list->ShowGroups());
        QCOMPARE(captions(),
                 (QStringList{folderName, QStringLiteral("Folders"), QStringLiteral("Files")}));
        QCOMPARE(fileOf(list->Item(0))->GetName(), QStringLiteral(".."));
        QCOMPARE(list->Group(0)->Tag(), qint64(TZelvoListView::FirstGroupTag));
        // These three tags choose sort types under which the items are not grouped. All items then
        // sit in one group, so GroupCount is 1 and not 0, and ShowGroups is false so that no
        // heading appears.
        for (const int tag : {4, 3, 0}) {
            list->SortByTag(tag);
            QVERIFY(!list->GroupingWanted());
            QCOMPARE(list->GroupCount(), 1);
            QVERIFY(!list->ShowGroups());
        }
        // Sorting by path allows the groups again, and so does the sort type behind tag 1 below.
        // The three groups come back without opening the folder anew.
        list->SetSortType(stPathDesc);
        QCOMPARE(list->GroupCount(), 3);
        list->SortByTag(1);
        QCOMPARE(list->GroupCount(), 3);
        QVERIFY(list->ShowGroups());

        list->ToggleShowGroups();
        QVERIFY(!list->GetShowGroups());
        QVERIFY(!list->ShowGroupsMenuItem()->isChecked());
        QCOMPARE(list->GroupCount(), 1);
        list->ToggleShowGroups();
        QVERIFY(list->ShowGroupsMenuItem()->isChecked());
        // Turning the groups off takes effect at once, but after turning them on the test lets
        // events run until the three groups are there.
        QTRY_COMPARE(list->GroupCount(), 3);

        // A folder without group texts never groups.
        QVERIFY(showFolder(*list, folderOf<TZelvoFileFolder>(fShort.path()), fShort.path()));
        QVERIFY(!list->GroupingWanted());
        QCOMPARE(list->GroupCount(), 1);
        QVERIFY(!list->ShowGroups());
    }

    void viewToggles_data()
    {
        // The first value is the tag of the view to start from, the second the view that choosing
        // the thumbnails a second time leads back to. Only the icon view is returned to; the other
        // starting points all end in the report view.
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("view");
        QTest::newRow("report") << 1 << int(elsReport);
        QTest::newRow("list: back to report") << 2 << int(elsReport);
        QTest::newRow("icons") << 3 << int(elsIcon);
        QTest::newRow("report with thumbnails: back to report") << 5 << int(elsReport);
    }
    void viewToggles()
    {
        QFETCH(int, choice);
        QFETCH(int, view);
        TZelvoListView list;
        int changes = 0;
        list.OnViewChange = [&](QObject *) {
            ++changes;
        };
        list.ViewByTag(choice);
        const TEasyListStyle chosen = list.View();
        // Tag 4 works as a switch: the first call shows the thumbnails and the second one leaves
        // them. The menu entries are counted from 0, so tag 4 belongs to entry 3.
        list.ViewByTag(4);
        QCOMPARE(list.View(), elsThumbnail);
        QVERIFY(list.ViewMenuItem(3)->isChecked());
        QCOMPARE(list.PreviousView, elsThumbnail);
        list.ViewByTag(4);
        QCOMPARE(int(list.View()), view);
        QCOMPARE(list.PreviousView, list.View());
        // The check mark follows the view shown.
        for (int item = 0; item < 5; ++item)
            QCOMPARE(list.ViewMenuItem(item)->isChecked(), item == (view == elsIcon ? 2 : 0));
        // The two switches always count. The first choice counts only if it left the report view a
        // new list has: starting from "report" gives 0 + 2 = 2, starting from "icons" 1 + 2 = 3.
        QCOMPARE(changes, (chosen != elsReport ? 1 : 0) + 2);
    }

    void pathColumnAndDetailView()
    {
        auto list = listOf(folderOf<TZelvoFileFolder>(fShort.path()), fShort.path());
        QVERIFY(list);
        TEasyHeader *header = list->Header();
        // lpvColumn: search results show the path column whatever was chosen.
        QVERIFY(!list->ColumnVisible(TZelvoListView::colPath));
        QVERIFY(showFolder(*list, folderOf<TPathFolder>(fTree.path()), fTree.path()));
        QVERIFY(!header->isSectionHidden(TZelvoListView::colPath));
        // ColumnVisible gives the user's choice and isSectionHidden what the header really shows.
        // They differ while such a folder is open, and the choice must survive so that the next
        // folder hides the column again.
        QVERIFY(!list->ColumnVisible(TZelvoListView::colPath));
        QVERIFY(showFolder(*list, folderOf<TZelvoFileFolder>(fShort.path()), fShort.path()));
        QVERIFY(header->isSectionHidden(TZelvoListView::colPath));

        // lpvDetail: the report detail view while they show, stored as the view before.
        ZelvoListViewOptions().SetPathView(lpvDetail);
        // Sets the icon view first, so that there is a view to return to which is neither the
        // report view of a new list nor the detail view.
        list->ViewByTag(3);
        QVERIFY(showFolder(*list, folderOf<TPathFolder>(fTree.path()), fTree.path()));
        QCOMPARE(list->View(), elsReportDetail);
        for (int item = 0; item < 5; ++item)
            QVERIFY(!list->ViewMenuItem(item)->isChecked());
        // The detail line is the item's folder.
        TZelvoListItem *item = itemNamed(*list, QStringLiteral("c"));
        QCOMPARE(item->Caption(list->DoItemGetTileDetail(item, 0)),
                 QStringLiteral("   ") + fTree.path());
        TTreeFilerNode node;
        // Written while the detail view is on screen. The list that reads it must come out with
        // the icon view, since the detail view belongs to the folder and not to the stored choice.
        list->WriteToFiler(node);
        TZelvoListView other;
        other.ReadFromFiler(node);
        QCOMPARE(other.View(), elsIcon);
        QVERIFY(other.ViewMenuItem(2)->isChecked());
        QVERIFY(showFolder(*list, folderOf<TZelvoFileFolder>(fShort.path()), fShort.path()));
        QCOMPARE(list->View(), elsIcon);
        QVERIFY(list->ViewMenuItem(2)->isChecked());
    }

    void reportCellsNeverWiderThanSixtyPercent()
    {
        ZelvoListViewOptions().SetAutoSpring(2);
        auto list = listOf(folderOf<TZelvoFileFolder>(fTree.path()), fTree.path());
        QVERIFY(list);
        // A changed option does not reach an existing list by itself; UpdateSettings applies it.
        list->UpdateSettings();
        list->resize(500, 300);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        TEasyHeader *header = list->Header();
        // 60 percent of 500 is 300. The longest name in the fixture needs more than that, so the
        // column ends exactly at the limit; at a width of 1000 the limit moves to 600 and the
        // column follows.
        QCOMPARE(list->MaxReportCellWidth(), 300);
        QTRY_COMPARE(header->ColumnWidth(0), 300);
        list->resize(1000, 300);
        QTRY_COMPARE(list->MaxReportCellWidth(), 600);
        QTRY_COMPARE(header->ColumnWidth(0), 600);
        // Short names give a narrow column: it sizes itself to them.
        QVERIFY(showFolder(*list, folderOf<TZelvoFileFolder>(fShort.path()), fShort.path()));
        QTRY_VERIFY(header->ColumnWidth(0) < 150);
        const int caption = QFontMetrics(list->font()).horizontalAdvance(QStringLiteral(".."));
        // The lower bound makes sure that the column still has room for ".." and has not simply
        // shrunk to nothing.
        QVERIFY(header->ColumnWidth(0) > caption);
        // Springing instead: the first column fills what the others leave.
        ZelvoListViewOptions().SetAutoSpring(1);
        list->UpdateSettings();
        // The list is still 1000 wide, so a width above 600 shows that the 60 percent limit does
        // not hold back a column that springs.
        QTRY_VERIFY(header->ColumnWidth(0) > 600);
    }

    void stateRoundTrip()
    {
        auto list = listOf(folderOf<TZelvoFileFolder>(fShort.path()), fShort.path());
        QVERIFY(list);
        TEasyHeader *header = list->Header();
        // From here on the values are chosen to differ from those of a new list, so that anything
        // not written or not read shows up as a difference.
        list->ViewByTag(5);
        list->SetSortType(stSizeDesc);
        list->SetColumnVisible(TZelvoListView::colDate, false);
        list->SetColumnVisible(TZelvoListView::colDescription, true);
        header->SetColumnWidth(TZelvoListView::colSize, 123);
        header->SetColumnPosition(TZelvoListView::colDescription, 1);
        list->SetShowGroups(false);

        TTreeFilerNode written;
        list->WriteToFiler(written);
        // The view is stored as its tag, 5 for the report with thumbnails. The -1 is what
        // ReadInteger returns for a missing entry, so a value that was never written fails here.
        QCOMPARE(written.ReadInteger(QStringLiteral("View"), -1), 5);
        QCOMPARE(written.ReadInteger(QStringLiteral("SortType"), -1), int(stSizeDesc));
        TTreeFilerNode *size = written.GetNodes(QStringLiteral("Column"), 1);
        QCOMPARE(size->ReadInteger(QStringLiteral("Width"), -1), 123);
        // A descending sort shows the ascending glyph: 1.
        QCOMPARE(size->ReadInteger(QStringLiteral("SortDirection"), -1), 1);
        QCOMPARE(written.GetNodes(QStringLiteral("Column"), 0)
                     ->ReadInteger(QStringLiteral("SortDirection"), -1),
                 0);
        // Through the XML form, as the state file keeps it.
        QStringList lines;
        QVERIFY(written.SaveToXML(lines));
        TTreeFilerNode node;
        QVERIFY(node.LoadFromXML(lines));
        // A column stored without a width keeps its own.
        TTreeFilerNode *attributes = node.GetNodes(QStringLiteral("Column"), 3);
        // Drops the width of column 3, the attributes. The list reading the state has to keep the
        // width it was created with, which is noted below before the reading starts.
        attributes->GetNodeByName(QStringLiteral("Width"))->Remove();

        TZelvoListView other;
        const int attributesWidth = other.Header()->Column(TZelvoListView::colAttributes).width;
        other.ReadFromFiler(node);
        QCOMPARE(other.View(), elsReportThumb);
        QVERIFY(other.ViewMenuItem(4)->isChecked());
        QCOMPARE(other.SortType(), stSizeDesc);
        QVERIFY(!other.GetShowGroups());
        QVERIFY(!other.ShowGroupsMenuItem()->isChecked());
        QCOMPARE(other.Header()->Column(TZelvoListView::colAttributes).width, attributesWidth);
        for (int column = 0; column < TZelvoListView::ColumnCount; ++column) {
            QCOMPARE(other.ColumnVisible(column), list->ColumnVisible(column));
            QCOMPARE(other.Header()->isSectionHidden(column), header->isSectionHidden(column));
            QCOMPARE(other.Header()->ColumnPosition(column), header->ColumnPosition(column));
            // The attributes column is left out because its width was removed above. The name
            // column is left out as well; its width can follow its contents or the room left by
            // the others.
            if (column != TZelvoListView::colAttributes && column != TZelvoListView::colName)
                QCOMPARE(other.Header()->Column(column).width, header->Column(column).width);
        }
        QCOMPARE(other.Header()->Column(TZelvoListView::colSize).sortDirection, esdAscending);

        // Values a hand-edited file gets wrong leave the list as it is.
        TTreeFilerNode wrong;
        // Neither number is a known view or sort type. The list already holds values other than
        // those of a new list, so the checks tell "left alone" from "set back to the start".
        wrong.WriteInteger(QStringLiteral("View"), 99);
        wrong.WriteInteger(QStringLiteral("SortType"), 77);
        other.ReadFromFiler(wrong);
        QCOMPARE(other.View(), elsReportThumb);
        QCOMPARE(other.SortType(), stSizeDesc);
    }

    void assignDataGivesAnEqualList()
    {
        auto source = listOf(folderOf<TGroupFolder>(fTree.path()), fTree.path());
        QVERIFY(source);
        source->SetSortType(stSizeAsc);
        source->SetColumnVisible(TZelvoListView::colAttributes, true);
        source->Header()->SetColumnWidth(TZelvoListView::colDate, 77);
        TZelvoListItem *focus = itemNamed(*source, QStringLiteral("ro.dat"));
        source->SetFocusedItem(focus);
        // Texts cached in the source come along.
        const QString sizeText = focus->Caption(TZelvoListView::colSize);

        TZelvoListView copy;
        copy.AssignData(*source);
        QCOMPARE(copy.ItemCount(), source->ItemCount());
        // Besides the items themselves, the index that Find uses has to be filled for the copy.
        QCOMPARE(copy.ItemIndexCount(), source->ItemCount());
        for (int i = 0; i < copy.ItemCount(); ++i) {
            const auto *mine = static_cast<TZelvoListItem *>(copy.Item(i));
            const auto *theirs = static_cast<TZelvoListItem *>(source->Item(i));
            QCOMPARE(mine->ZelvoPath(), theirs->ZelvoPath());
            // The copy has file objects of its own, so it stays usable when the source changes or
            // is destroyed. Equal paths with different pointers show exactly that.
            QVERIFY(mine->File() != theirs->File());
            for (int kind : {0, 1, 2, 3})
                QCOMPARE(mine->Caption(kind), theirs->Caption(kind));
            QCOMPARE(copy.Find(mine->ZelvoPath()), mine);
        }
        QCOMPARE(static_cast<TZelvoListItem *>(copy.FocusedItem())->ZelvoPath(),
                 focus->ZelvoPath());
        // ColumnText is asked directly and not through Caption, so the text must already be in the
        // copied item. It was computed in the source before AssignData ran.
        QCOMPARE(static_cast<TZelvoListItem *>(copy.FocusedItem())->ColumnText(1), sizeText);
        QCOMPARE(copy.SortType(), stSizeAsc);
        QVERIFY(copy.Folder() != source->Folder());
        // The copied folder must be of the same class and not just a plain disk folder; here that
        // is TGroupFolder, whose groups would otherwise be lost.
        QCOMPARE(copy.Folder()->ClassName(), source->Folder()->ClassName());
        QCOMPARE(copy.FolderItem()->ZelvoPath(), source->FolderItem()->ZelvoPath());
        for (int column = 0; column < TZelvoListView::ColumnCount; ++column) {
            QCOMPARE(copy.ColumnVisible(column), source->ColumnVisible(column));
            QCOMPARE(copy.Header()->isSectionHidden(column),
                     source->Header()->isSectionHidden(column));
        }
        QCOMPARE(copy.Header()->ColumnWidth(TZelvoListView::colDate), 77);
    }

    void columnChooserApplyAndCancel()
    {
        auto list = listOf(folderOf<TZelvoFileFolder>(fShort.path()), fShort.path());
        QVERIFY(list);
        TEasyHeader *header = list->Header();
        const int sizeWidth = header->ColumnWidth(TZelvoListView::colSize);
        // ShowColumnSettings does not return until the dialog is closed. The action is therefore
        // queued before the call and runs from the dialog's own event loop. It is copied into the
        // timer's lambda because withForm has returned by then, and it has to end by pressing a
        // button.
        auto withForm = [](const std::function<void(TFormColumnSettings &)> &act) {
            QTimer::singleShot(0, [act] {
                auto *form = qobject_cast<TFormColumnSettings *>(QApplication::activeModalWidget());
                QVERIFY(form);
                act(*form);
            });
        };
        // Cancel after changes in the dialog: nothing changes.
        withForm([](TFormColumnSettings &form) {
            QTreeWidgetItem *date = form.VSTColumnNames->topLevelItem(2);
            date->setCheckState(0, Qt::Unchecked);
            form.ButtonCancel->click();
        });
        // False means cancelled. The date was unchecked in the dialog only, and neither the stored
        // choice nor the header may have followed.
        QVERIFY(!list->ShowColumnSettings());
        QVERIFY(list->ColumnVisible(TZelvoListView::colDate));
        QVERIFY(!header->isSectionHidden(TZelvoListView::colDate));

        // OK: date hidden, type shown and moved to the front of the other columns, size wider.
        withForm([](TFormColumnSettings &form) {
            QCOMPARE(form.Columns().size(), size_t(TZelvoListView::ColumnCount));
            form.VSTColumnNames->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
            form.VSTColumnNames->topLevelItem(4)->setCheckState(0, Qt::Checked);
            // Moves row 4 to place 1. The rows 0 name, 1 size, 2 date, 3 attributes, 4 description
            // become name, description, size, date, attributes, so size is found in row 2 from
            // here on. The boxes are ticked before the move, while the old numbers still hold.
            form.DropRow(4, 1);
            QTreeWidgetItem *size = form.VSTColumnNames->topLevelItem(2);
            QCOMPARE(form.Columns()[2].columnIndex, int(TZelvoListView::colSize));
            form.VSTColumnNames->setCurrentItem(size);
            form.EditPixelWidth->setText(QStringLiteral("140"));
            // Takes the typed text over into the row; setting the text of the edit field alone is
            // not relied on.
            form.StoreWidth(size);
            form.ButtonOk->click();
        });
        QVERIFY(list->ShowColumnSettings());
        QVERIFY(!list->ColumnVisible(TZelvoListView::colDate));
        QVERIFY(header->isSectionHidden(TZelvoListView::colDate));
        QVERIFY(list->ColumnVisible(TZelvoListView::colDescription));
        QVERIFY(!header->isSectionHidden(TZelvoListView::colDescription));
        QCOMPARE(header->ColumnPosition(TZelvoListView::colDescription), 1);
        QCOMPARE(header->ColumnWidth(TZelvoListView::colSize), 140);
        // Makes the check before it count: had the column been 140 wide from the start, that check
        // would pass without any change.
        QVERIFY(sizeWidth != 140);
    }

    void captions()
    {
        const QString sized = fShort.folder(QStringLiteral("sized"));
        const QString counting = fShort.folder(QStringLiteral("counting"));
        fShort.folder(QStringLiteral("plain"));
        const QString link = fShort.file(QStringLiteral("link.lnk"), "12345");
        // The sizes are entered before the list is made, so that they are known when the items
        // compute their texts. The second folder is then invalidated, and its old size appears
        // with a star: "*]" instead of "]".
        GlobalFolderSubSize().Add(sized, 2048, 2, 0, QDateTime::currentDateTime());
        GlobalFolderSubSize().Add(counting, 4096, 1, 0, QDateTime::currentDateTime());
        GlobalFolderSubSize().Invalidate(counting);
        // The sub-folder sizes are global and the files lie in the shared tree, so both are
        // cleared on every way out.
        auto cleanup = qScopeGuard([&] {
            GlobalFolderSubSize().Clear();
            QDir(sized).removeRecursively();
            QDir(counting).removeRecursively();
            QDir(fShort.path(QStringLiteral("plain"))).removeRecursively();
            QFile::remove(link);
        });
        auto list = listOf(folderOf<TZelvoFileFolder>(fShort.path()), fShort.path());
        QVERIFY(list);
        QVERIFY(list->Find(link));
        // The link item in place of the plain one: its own path is not shown twice.
        list->SetFiles(list->Find(link)->Index(),
                       DiskFileFromPath(link, &TLinkFile::Make).release());

        const QLocale locale;
        // Each row names an item, the kind of text asked for and the text expected. Kinds 0, 1, 2
        // and 6 are the columns name, size, date and path; kind 7 is the detail line, the folder
        // after three blanks, and kind 9 has no text here.
        const struct
        {
            QString name;
            int kind;
            QString text;
        } rows[] = {
            {QStringLiteral(".."), 0, QStringLiteral("..")},
            {QStringLiteral(".."), 1, GetLangText(40491)},
            {QStringLiteral("plain"), 1, GetLangText(40492)},
            {QStringLiteral("sized"), 1, u'[' + locale.toString(qint64(2048)) + u']'},
            {QStringLiteral("counting"),
             1,
             u'[' + locale.toString(qint64(4096)) + QStringLiteral("*]")},
            {QStringLiteral("link.lnk"), 1, GetLangText(40493)},
            {QStringLiteral("a"), 1, DiskFileFromPath(fShort.path(QStringLiteral("a")))->SizeStr()},
            {QStringLiteral("a"), 2, DiskFileFromPath(fShort.path(QStringLiteral("a")))->DateStr()},
            {QStringLiteral("a"), 6, fShort.path()},
            {QStringLiteral("a"), 7, QStringLiteral("   ") + fShort.path()},
            {QStringLiteral("a"), 9, QString()},
        };
        for (const auto &row : rows) {
            TZelvoListItem *item = itemNamed(*list, row.name);
            QVERIFY2(item, qPrintable(row.name));
            QCOMPARE(item->Caption(row.kind), row.text);
            // Kept in the item: asked again, the same without computing.
            QVERIFY(item->HasColumnText(row.kind));
        }
        // The rows above compare with these texts. Were they empty, an item that shows nothing
        // would pass as well.
        QVERIFY(!GetLangText(40491).isEmpty() && !GetLangText(40492).isEmpty());
        // While only matches show, ".." says what is searched; the cached text stays.
        TZelvoListItem *up = itemNamed(*list, QStringLiteral(".."));
        list->SetShowMatchingOnly(true);
        list->QuickSearch(QStringLiteral("siz"), qmFree, false);
        QCOMPARE(up->Caption(0), QStringLiteral(".. (Partial search results for \"siz\") "));
        list->SetShowMatchingOnly(false);
        QCOMPARE(up->Caption(0), QStringLiteral(".."));

        // Search results show the path by the option.
        const struct
        {
            TZelvoListPathView view;
            QString text;
        } paths[] = {{lpvColumn, QStringLiteral("c")},
                     {lpvFullPath, QStringLiteral("c")},
                     {lpvPathBehind, QStringLiteral("c (%1)").arg(fTree.path())}};
        for (const auto &row : paths) {
            // The option is set before the folder is opened, because items keep their texts once
            // computed. The new listing brings new items, which build their caption under this
            // option.
            ZelvoListViewOptions().SetPathView(row.view);
            QVERIFY(showFolder(*list, folderOf<TPathFolder>(fTree.path()), fTree.path()));
            QCOMPARE(itemNamed(*list, QStringLiteral("c"))->Caption(0), row.text);
        }
    }

    void tooltips()
    {
        auto list = listOf(folderOf<TZelvoFileFolder>(fShort.path()), fShort.path());
        QVERIFY(list);
        TZelvoListItem *a = itemNamed(*list, QStringLiteral("a"));
        const TZelvoFile *file = a->File();
        // The hit is filled in by hand, with item and column, instead of moving a mouse over the
        // widget.
        TEasyHitInfo hit;
        hit.item = a;
        hit.column = 0;
        QCOMPARE(list->DoItemGetHint(a, hit),
                 fShort.path(QStringLiteral("a")) + u'\n' + GetLangText(40488) + file->SizeStr()
                     + u'\n' + GetLangText(40489) + file->DateStr());
        // The ".." item gives no hint, even though it has a caption.
        QVERIFY(list->DoItemGetHint(itemNamed(*list, QStringLiteral("..")), hit).isEmpty());
        // Over the path column, a link: the path alone.
        list->SetColumnVisible(TZelvoListView::colPath, true);
        hit.column = TZelvoListView::colPath;
        QCOMPARE(list->DoItemGetHint(a, hit), fShort.path(QStringLiteral("a")));
    }

    void hiddenFiles()
    {
        // The leading dot is what makes the file hidden on Unix.
        const QString hidden = fShort.file(QStringLiteral(".secret"));
        auto removeHidden = qScopeGuard([&] { QFile::remove(hidden); });
        auto list = listOf(folderOf<TZelvoFileFolder>(fShort.path()), fShort.path());
        QVERIFY(list);
        QVERIFY(list->Find(hidden));
        list->Model().ToggleHiddenFiles();
        QVERIFY(!list->HiddenFilesMenuItem()->isChecked());
        QVERIFY(list->EnumerationOptions().contains(eoVisibleOnly));
        // The menu entry and the enumeration option change at once, the items only when the folder
        // has been listed again, hence the waiting check.
        QTRY_VERIFY(!list->Find(hidden));
        list->Model().ToggleHiddenFiles();
        QVERIFY(list->HiddenFilesMenuItem()->isChecked());
        QTRY_VERIFY(list->Find(hidden));
        // The options say the same.
        list->UpdateSettings();
        // The options do not ask for hidden files. Applied to this list for the first time, they
        // win over the choice made above with the toggle.
        QVERIFY(!list->HiddenFilesMenuItem()->isChecked());
        QCOMPARE(list->EnumerationOptions(),
                 (TZelvoEnumerationOption{eoAddUpFolder, eoVisibleOnly}));

        // The user's choice stands through options applied again unchanged, and goes with the
        // list's state; a changed option decides.
        list->Model().ToggleHiddenFiles();
        list->UpdateSettings();
        QVERIFY(list->HiddenFilesMenuItem()->isChecked());
        TTreeFilerNode state;
        list->WriteToFiler(state);
        auto restored = listOf(folderOf<TZelvoFileFolder>(fShort.path()), fShort.path());
        QVERIFY(restored);
        // The options come first and hide the files, then the state is read and shows them again.
        // In the other order the options applied for the first time would decide.
        restored->UpdateSettings();
        QVERIFY(!restored->HiddenFilesMenuItem()->isChecked());
        restored->ReadFromFiler(state);
        QVERIFY(restored->HiddenFilesMenuItem()->isChecked());
        QTRY_VERIFY(restored->Find(hidden));
        // An option counts as changed only against the value applied before. It is therefore set
        // to true and applied, then set to false and applied, and this second change overrides the
        // choice restored from the state.
        ZelvoListViewOptions().SetShowHiddenFiles(true);
        restored->UpdateSettings();
        ZelvoListViewOptions().SetShowHiddenFiles(false);
        restored->UpdateSettings();
        QVERIFY(!restored->HiddenFilesMenuItem()->isChecked());
        QVERIFY(restored->EnumerationOptions().contains(eoVisibleOnly));
    }

    // The order's settings changed (numbers in names compared as text now): the items take
    // their new places once the model is asked to sort anew.
    void resortFollowsTheOrderSettings()
    {
        auto list = listOf(folderOf<TZelvoFileFolder>(fTree.path()), fTree.path());
        QVERIFY(list);
        list->SetSortType(stNameAsc);
        // Gives the item's current position, or -1 when it is not listed. The check for f2.txt
        // below is needed because -1 would also be smaller than the place of f10.txt.
        const auto place = [&](const char *name) {
            const TZelvoListItem *item = list->Find(fTree.path(QLatin1String(name)));
            return item ? item->Index() : -1;
        };
        QVERIFY(place("f2.txt") >= 0);
        QVERIFY(place("f2.txt") < place("f10.txt"));
        SetNaturalSortOrder(false);
        const auto natural = qScopeGuard([] { SetNaturalSortOrder(true); });
        list->Model().Resort();
        // Compared as text the names differ at the second character, "1" against "2", so f10.txt
        // now comes first.
        QVERIFY(place("f10.txt") < place("f2.txt"));
    }

    void settingsRowsAndIcons()
    {
        TZelvoListView list;
        TZelvoListViewOptions &options = ZelvoListViewOptions();
        options.SetFontSize(30);
        options.SetHotTrackItem(true);
        options.SetFullRowSelect(true);
        list.UpdateSettings();
        QCOMPARE(list.font().pointSize(), 30);
        QVERIFY(list.Header()->Column(TZelvoListView::colName).hotTrackItem);
        QVERIFY(list.FullRowSelect());
        // A row is at least as high as the font plus two pixels.
        const int tall = list.CellSize(elsReport).height();
        QVERIFY(tall >= QFontMetrics(list.font()).height() + 2);
        QCOMPARE(list.ImageList(TEasyImageSize::Small)->Height(), tall > 32 ? 32 : 16);
        // Makes sure that 30 points really lead to a row above 32 pixels. Otherwise the check of
        // the image height would have accepted the small icons, and the large ones would remain
        // untested.
        QVERIFY(tall > 32);
        // A small font brings the small icons back.
        options.SetFontSize(7);
        list.UpdateSettings();
        QCOMPARE(list.ImageList(TEasyImageSize::Small)->Height(), 16);
        // The height of a row never falls below 17 pixels, which leaves room for the 16 pixel
        // icons even when the font is smaller.
        QCOMPARE(list.CellSize(elsReport).height(),
                 std::max(QFontMetrics(list.font()).height() + 2, 17));
    }

    void busyItemShowsTheIndicator()
    {
        auto list = listOf(folderOf<TZelvoFileFolder>(fShort.path()), fShort.path());
        QVERIFY(list);
        TZelvoListItem *a = itemNamed(*list, QStringLiteral("a"));
        TZelvoListItem *b = itemNamed(*list, QStringLiteral("b"));
        // Busy states are kept by path in a global object and not in the list, so the guard has to
        // take this one back before the next test uses the same file.
        GlobalContainers()->SetBusy(a->ZelvoPath(), true);
        auto notBusy = qScopeGuard([&] { GlobalContainers()->SetBusy(a->ZelvoPath(), false); });
        TEasyItemPaint paint;
        // The item that is not busy goes first with the same paint record. Asked second, it could
        // show images left over from the busy one.
        list->DoItemPaintPrepare(b, paint);
        QVERIFY(!paint.images);
        list->DoItemPaintPrepare(a, paint);
        QVERIFY(paint.images);
        QCOMPARE(paint.imageIndex, 0);
        QCOMPARE(paint.images->Width(), TIndicator::kSize);
        // Draws the first frame of the indicator by itself, on a transparent ground, to compare
        // with the image the list hands out. Images are equal only in the same format, so the
        // list's image is converted before the comparison.
        QImage frame(TIndicator::kSize, TIndicator::kSize, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::transparent);
        {
            QPainter canvas(&frame);
            int index = 0;
            TIndicator::PaintIndicator(canvas, 0, 0, index);
        }
        QCOMPARE(paint.images->Image(0).convertToFormat(frame.format()), frame);
        // In the thumbnail views too: the indicator, not a picture.
        list->ViewByTag(4);
        QImage canvasImage(100, 100, QImage::Format_RGB32);
        QPainter canvas(&canvasImage);
        QVERIFY(!list->DoItemPaintImage(canvas, a, QRect(0, 0, 96, 96)));
    }

    void thumbnailLooks()
    {
        auto list = listOf(folderOf<TZelvoFileFolder>(fShort.path()), fShort.path());
        QVERIFY(list);
        list->ViewByTag(4);
        TZelvoListItem *a = itemNamed(*list, QStringLiteral("a"));
        // The picture is a plain red of 40 by 40, set directly on the item so that no thumbnail
        // has to be produced. Painted into a field of 96 by 96, it covers the centre, where the
        // colour is read.
        auto thumb = std::make_unique<TThumbInfo>();
        thumb->Image = QImage(40, 40, QImage::Format_RGB32);
        thumb->Image.fill(QColor(200, 0, 0));
        a->SetThumbInfo(std::move(thumb));
        auto centre = [&](bool active) {
            list->SetActive(active);
            QImage image(96, 96, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter canvas(&image);
            const bool drawn = list->DoItemPaintImage(canvas, a, QRect(0, 0, 96, 96));
            canvas.end();
            // An invalid colour stands for "nothing was drawn", so that the comparison with red
            // fails instead of reading the white ground.
            return drawn ? image.pixelColor(48, 48) : QColor();
        };
        QCOMPARE(centre(true), QColor(200, 0, 0));
        // The inactive list fades its pictures into its colour (alpha 198).
        const QColor faded = centre(false);
        const QColor back = EasyColor(list->Color());
        // The list's colour counts 198 parts of 255 and the picture the other 57. On a background
        // with red 255 this gives (200 * 57 + 255 * 198) / 255 = 242. A difference of 2 is allowed
        // for rounding.
        QVERIFY2(qAbs(faded.red() - (200 * 57 + back.red() * 198) / 255) <= 2,
                 qPrintable(faded.name()));
        // Selected and ghosted pictures look so.
        list->SetSelected(a, true);
        QVERIFY(centre(true) != QColor(200, 0, 0));
        list->SetSelected(a, false);
        a->SetGhosted(true);
        const QColor ghosted = centre(true);
        // The picture itself has no green at all, so a value above 60 can only come from the
        // ghosting mixing in a lighter colour.
        QVERIFY(ghosted.green() > 60);
    }

    // The fast sort (DoSortItems) puts the items exactly where a stable sort by the folder's
    // comparison would, for every sort type, ties included; a folder with its own order too.
    void fastSortMatchesCompareItems_data()
    {
        QTest::addColumn<int>("sortType");
        QTest::addColumn<int>("folderKind"); // 0 plain, 1 groups, 2 own order
        for (int kind = 0; kind < 3; ++kind) {
            // The sort type is used as the index into kSortNames, so that table must hold one name
            // for each value, in the order of the enum. With 15 names and three kinds of folder
            // this makes 45 rows.
            for (int type = 0; type <= int(stPathDesc); ++type)
                QTest::addRow("%s, folder %d", kSortNames[type], kind) << type << kind;
        }
    }
    void fastSortMatchesCompareItems()
    {
        QFETCH(int, sortType);
        QFETCH(int, folderKind);
        TZelvoFolder *folder = folderKind == 0   ? folderOf<TZelvoFileFolder>(fTree.path())
                               : folderKind == 1 ? folderOf<TGroupFolder>(fTree.path())
                                                 : folderOf<TOwnOrderFolder>(fTree.path());
        auto list = listOf(folder, fTree.path());
        QVERIFY(list);
        // From a scrambled start, so that the sort has work to do.
        list->SetSortType(stSizeAsc);
        // Taken after the sort by size, this is the order that ties must keep. The pointers stay
        // valid because changing the sort type moves the items but does not list the folder again.
        std::vector<const TZelvoFile *> before;
        for (int i = 0; i < list->ItemCount(); ++i)
            before.push_back(fileOf(list->Item(i)));
        list->SetSortType(TZelvoFileSortType(sortType));
        checkOrder(*list, before, TZelvoFileSortType(sortType));

        // The hook itself, on items given backwards.
        std::vector<TEasyItem *> items;
        // Given backwards, tied items have to come out backwards too. A sort that broke ties by
        // the items' old places in the list would be found here.
        for (int i = list->ItemCount() - 1; i >= 0; --i)
            items.push_back(list->Item(i));
        std::vector<TEasyItem *> expected = items;
        std::stable_sort(expected.begin(), expected.end(), [&](TEasyItem *a, TEasyItem *b) {
            // The reference is the slow way, one call of DoItemCompare for each pair, on the same
            // input.
            return list->DoItemCompare(a, b, 0) < 0;
        });
        // True means that the hook has sorted the vector in place. Asked for a descending order it
        // answers false, as the direction is already part of the sort type.
        QVERIFY(list->DoSortItems(items, 0, esdAscending));
        QVERIFY(items == expected);
        QVERIFY(!list->DoSortItems(items, 0, esdDescending));
    }
};

// Creates the QApplication that the widgets need and runs the slots. The class is declared in this
// source file, so its moc output has to be included here as well.
QTEST_MAIN(TstZelvoListViewLook)
#include "tst_zelvolistviewlook.moc"
