// The bars of painted buttons and their drop-down lists, on real temporary folders and on a folder
// class whose listing blocks: lists open when their listing arrives, a list of many rows scrolls,
// an empty folder loses its arrow, a blocked listing never holds the main thread and shows a
// greyed list after the bound, the highlight and its exit check, icons one per tick, painting.
#include "panel/tzelvobrowsebuttons.h"

#include "controls/aeropaint.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "panel/tzelvodropdownwnd.h"

#include "tests/common/temptree.h"
#include "tests/filesystem/testfilesystem.h"

#include <QCursor>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <QRandomGenerator>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

// A folder whose listing waits until the test opens the gate: a mount that does not answer.
std::mutex gGateLock;
std::condition_variable gGateOpened;
bool gGateOpen = false;

void setGate(bool open)
{
    std::lock_guard lock(gGateLock);
    gGateOpen = open;
    gGateOpened.notify_all();
}

class TBlockingFolder : public TZelvoFolder
{
    ZELVO_FOLDER_CLASS(TBlockingFolder)

public:
    using TZelvoFolder::TZelvoFolder;

    static const TZelvoFolderClass *GetFolderClass(const TZelvoFile *folder, bool)
    {
        if (folder && folder->ZelvoPath().startsWith(QLatin1String("MEM:/block")))
            return &ZelvoFolderClass<TBlockingFolder>();
        return nullptr;
    }
    bool InternalOpen() override
    {
        std::unique_lock lock(gGateLock);
        gGateOpened.wait(lock, [] { return gGateOpen; });
        fNext = 0;
        return true;
    }
    bool IterateItem(TZelvoFile *&zelvoFile) override
    {
        zelvoFile = nullptr;
        if (fNext >= 3)
            return false;
        zelvoFile
            = TTestFile::Folder(QStringLiteral("MEM:/block/sub%1").arg(fNext++), false).release();
        return true;
    }

protected:
    ~TBlockingFolder() override = default;

private:
    int fNext = 0;
};

// A bar with one folder button per path.
class TTestBar : public TZelvoCustomBrowse
{
public:
    TZelvoBrowseButton *addFolder(std::unique_ptr<TZelvoFile> item)
    {
        auto button = std::make_unique<TZelvoBrowseButton>(this);
        button->SetCaption(item->GetName());
        button->TakeItem(std::move(item));
        button->SetSubFolderArrow(TSubFolderArrowType::atRight);
        button->resize(120, 24);
        TZelvoBrowseButton *raw = AddButton(std::move(button));
        raw->show();
        return raw;
    }
    std::vector<QString> clicked;
    void EntryClick(TZelvoBrowseButton *entry) override
    {
        clicked.push_back(entry->ZelvoItem()->ZelvoPath());
    }
};

std::unique_ptr<TZelvoFile> diskItem(const QString &path)
{
    return std::unique_ptr<TZelvoFile>(TZelvoDiskFile::CreateFromZelvoPath(path, perExists));
}

} // namespace

class TestBrowseButtons : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        GlobalIconLibrary()->LoadBuiltInPictures(false);
        InitializeDiskFiles();
        GlobalFolders().Add(ZelvoFolderClass<TBlockingFolder>());
    }

    void cleanupTestCase()
    {
        setGate(true);
        GlobalFolders().Remove(ZelvoFolderClass<TBlockingFolder>());
        FinalizeDiskFiles();
    }

    // 40 sub-folders: 25 rows in view, sorted as read, a scroll bar; the bottom shows the last
    // rows, an entry's click reaches the bar with its item, and the roll-up frees the entries.
    void longListShows25RowsAndScrolls()
    {
        TempTree tree;
        for (int i = 0; i < 40; ++i)
            tree.folder(QStringLiteral("parent/d%1").arg(i));
        tree.file(QStringLiteral("parent/file.txt"));
        TTestBar bar;
        bar.resize(400, 26);
        bar.show();
        TZelvoBrowseButton *button = bar.addFolder(diskItem(tree.path(QStringLiteral("parent"))));
        QSignalSpy shown(&bar, &TZelvoCustomBrowse::SubFoldersShown);
        bar.ShowSubFolders(button);
        // A listing slower than the bound (a loaded machine) shows greyed first, then whole.
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() && !shown.last().first().toBool(), 60000);
        TZelvoDropDownWnd *wnd = bar.ExistingDropDownWnd();
        QVERIFY(wnd && wnd->isVisible());
        QCOMPARE(bar.PopupButton(), button);
        TZelvoClientBrowse *client = wnd->Browse();
        QCOMPARE(client->EntryCount(), 40); // the file is left out
        QCOMPARE(wnd->DropDownCount(), 25);
        QCOMPARE(client->ButtonCount(), 25);
        QVERIFY(wnd->ScrollBarVisible());
        QCOMPARE(client->EntryCaption(0), QStringLiteral("d0"));
        QCOMPARE(client->EntryCaption(2), QStringLiteral("d2"));
        QCOMPARE(client->EntryCaption(39), QStringLiteral("d39"));

        wnd->Scroll(TZelvoDropDownWnd::TScrollRequest::Bottom);
        QCOMPARE(client->TopRow(), 15);
        // A row scrolled into view shows its folder's icon.
        QVERIFY(client->EntryItem(39)->Icon() >= 0);
        QCOMPARE(client->RowButton(39)->ImageIndex(), client->EntryItem(39)->Icon());
        QCOMPARE(wnd->ContentTop(), -15 * client->ClientButtonHeight());
        QVERIFY(client->RowButton(39));
        QCOMPARE(client->RowButton(39)->Caption(), QStringLiteral("d39"));
        QVERIFY(!client->RowButton(0));
        wnd->Scroll(TZelvoDropDownWnd::TScrollRequest::LineDown);
        QCOMPARE(client->TopRow(), 15); // kept at the end
        wnd->Scroll(TZelvoDropDownWnd::TScrollRequest::PageUp);
        QCOMPARE(client->TopRow(), 7);
        wnd->Scroll(TZelvoDropDownWnd::TScrollRequest::Top);
        QCOMPARE(client->TopRow(), 0);

        client->RowButton(3)->Click();
        QCOMPARE(bar.clicked.size(), size_t(1));
        QCOMPARE(bar.clicked[0], tree.path(QStringLiteral("parent/d3")));

        wnd->RollUp();
        QCOMPARE(client->EntryCount(), 0);
        QCOMPARE(bar.PopupButton(), nullptr);
    }

    // Sub-folder lists sort by keys made once per name: the keys must order every pair of names
    // as NaturalCompare does, its quirks included (after a number it looks at what is left).
    void sortKeysOrderAsNaturalCompare()
    {
        const auto keyOrder = [](const QString &a, const QString &b) {
            std::vector<char> ka, kb;
            AppendNaturalSortKey(ka, a);
            AppendNaturalSortKey(kb, b);
            const size_t common = std::min(ka.size(), kb.size());
            const int r = common ? std::memcmp(ka.data(), kb.data(), common) : 0;
            return r != 0 ? (r < 0 ? -1 : 1) : (ka.size() < kb.size() ? -1 : ka.size() > kb.size());
        };
        QStringList names{QString(),
                          "a",
                          "A",
                          "a1",
                          "a01",
                          "a1b",
                          "a1ba",
                          "a1c",
                          "a1B",
                          "x1ba",
                          "x1c",
                          "file2",
                          "file10",
                          "file 2",
                          "file_2",
                          "1",
                          "10",
                          "9a",
                          "99999999999999999999999",
                          "0",
                          "\u00c4rger",
                          "\u00e4rger",
                          "Zebra",
                          "zebra2",
                          "-",
                          "~"};
        // And names built at random from a few letters, digits and marks.
        const QString alphabet = QStringLiteral("aAbB019 -_~\u00c4\u00e4");
        QRandomGenerator random(24);
        for (int i = 0; i < 400; ++i) {
            QString name;
            const int length = random.bounded(7);
            for (int j = 0; j < length; ++j)
                name += alphabet.at(random.bounded(int(alphabet.size())));
            names << name;
        }
        for (const QString &a : std::as_const(names)) {
            for (const QString &b : std::as_const(names)) {
                const int expected = NaturalCompare(a, b);
                if (keyOrder(a, b) != expected)
                    QFAIL(qPrintable(QStringLiteral("\"%1\" vs \"%2\": NaturalCompare %3")
                                         .arg(a, b)
                                         .arg(expected)));
            }
        }
    }

    // A folder without sub-folders opens nothing and loses its arrow.
    void emptyFolderLosesItsArrow()
    {
        TempTree tree;
        tree.file(QStringLiteral("leaf/only-a-file"));
        TTestBar bar;
        bar.show();
        TZelvoBrowseButton *button = bar.addFolder(diskItem(tree.path(QStringLiteral("leaf"))));
        bar.ShowSubFolders(button);
        QTRY_COMPARE_WITH_TIMEOUT(button->SubFolderArrow(), TSubFolderArrowType::atNone, 60000);
        QVERIFY(!bar.SubFoldersPending());
        QVERIFY(!bar.ExistingDropDownWnd() || !bar.ExistingDropDownWnd()->isVisible());
        QCOMPARE(bar.PopupButton(), nullptr);
    }

    // A listing that blocks: a 10 ms timer keeps firing while the list is asked for, the list
    // rolls down greyed and empty after the bound, and fills once the listing answers.
    void blockedListingShowsGreyedAfterBound()
    {
        setGate(false);
        TZelvoCustomBrowse::SetListingBoundMs(150);
        TTestBar bar;
        bar.show();
        TZelvoBrowseButton *button
            = bar.addFolder(TTestFile::Folder(QStringLiteral("MEM:/block"), false));
        int ticks = 0;
        int ticksWhenShown = -1;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start();
        QSignalSpy shown(&bar, &TZelvoCustomBrowse::SubFoldersShown);
        QObject::connect(&bar, &TZelvoCustomBrowse::SubFoldersShown, &bar, [&] {
            if (ticksWhenShown < 0)
                ticksWhenShown = ticks;
        });
        bar.ShowSubFolders(button);
        // The call returns with the listing still blocked: nothing rolled down yet.
        QVERIFY(bar.SubFoldersPending());
        QCOMPARE(shown.count(), 0);
        QVERIFY(shown.wait(60000));
        QCOMPARE(shown.last().first().toBool(), true);
        // The event loop ran while the list waited for its bound.
        QVERIFY2(ticksWhenShown > 0, qPrintable(QStringLiteral("ticks %1").arg(ticksWhenShown)));
        TZelvoDropDownWnd *wnd = bar.ExistingDropDownWnd();
        QVERIFY(wnd->isVisible());
        QVERIFY(wnd->Greyed());
        QCOMPARE(wnd->Browse()->EntryCount(), 0);

        setGate(true);
        QVERIFY(shown.wait(60000));
        QCOMPARE(shown.last().first().toBool(), false);
        QVERIFY(!wnd->Greyed());
        QCOMPARE(wnd->Browse()->EntryCount(), 3);
        TZelvoCustomBrowse::SetListingBoundMs(0);
        wnd->RollUp();
    }

    // Highlight: 30 darker, and back once the exit check finds the mouse elsewhere.
    void highlightAndExitCheck()
    {
        TTestBar bar;
        bar.resize(200, 26);
        bar.show();
        const TColor start = bar.HighColor();
        QCOMPARE(start, TZelvoBrowseButtons::DefaultHighColor);
        bar.SetHighlighted(true);
        QCOMPARE(bar.HighColor(), AdjustLightness(start, -30));
        QCursor::setPos(bar.mapToGlobal(QPoint(100, 10)));
        if (bar.rect().contains(bar.mapFromGlobal(QCursor::pos()))) {
            bar.CheckExit();
            QVERIFY(bar.Highlighted());
        }
        QCursor::setPos(bar.mapToGlobal(QPoint(1000, 1000)));
        bar.CheckExit();
        QVERIFY(!bar.Highlighted());
        QCOMPARE(bar.HighColor(), AdjustLightness(AdjustLightness(start, -30), 30));
    }

    // Icons one per tick: only buttons whose item has no icon yet count; the timer stops at the
    // end and starts over from the front.
    void iconsLoadOnePerTick()
    {
        TempTree tree;
        TTestBar bar;
        bar.show();
        TZelvoBrowseButton *plain = bar.addFolder(diskItem(tree.folder(QStringLiteral("a"))));
        plain->TakeItem(nullptr);
        TZelvoBrowseButton *first = bar.addFolder(diskItem(tree.folder(QStringLiteral("b"))));
        TZelvoBrowseButton *second = bar.addFolder(diskItem(tree.folder(QStringLiteral("c"))));
        QCOMPARE(first->ZelvoItem()->IconState(), icIconNotLoaded);
        bar.StartImageLoading();
        QVERIFY(bar.ImageLoading());
        QVERIFY(bar.LoadNextImage());
        QVERIFY(first->ZelvoItem()->IconState() != icIconNotLoaded);
        QCOMPARE(second->ZelvoItem()->IconState(), icIconNotLoaded);
        QVERIFY(bar.LoadNextImage());
        QVERIFY(second->ZelvoItem()->IconState() != icIconNotLoaded);
        QVERIFY(!bar.LoadNextImage());
        QVERIFY(!bar.ImageLoading());
    }

    // Natural widths by style, and the grey caption of a missing folder.
    void widthsAndMissingFolderCaption()
    {
        TTestBar bar;
        bar.show();
        TZelvoBrowseButton *button
            = bar.addFolder(TTestFile::Folder(QStringLiteral("MEM:/w"), false));
        button->SetCaption(QStringLiteral("Documents"));
        const int s = bar.SmallButtonWidth();
        button->SetCollapsed(true);
        QCOMPARE(button->GetNaturalWidth(), s + 16);
        button->SetSubFolderArrow(TSubFolderArrowType::atNone);
        QCOMPARE(button->GetNaturalWidth(), s);
        button->SetCollapsed(false);
        QVERIFY(button->GetNaturalWidth() > s + 20);
        button->SetStyle(TZelvoBrowseButtonStyle::bsSeparator);
        QCOMPARE(button->GetNaturalWidth(), 4);
        button->SetStyle(TZelvoBrowseButtonStyle::bsFolder);

        auto darkest = [&](bool exists) {
            button->SetExists(exists);
            QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&image);
            button->Paint(painter);
            painter.end();
            int low = 255;
            for (int y = 0; y < image.height(); ++y)
                for (int x = s; x < image.width(); ++x)
                    low = std::min(low, qGray(image.pixel(x, y)));
            return low;
        };
        const int present = darkest(true);
        const int missing = darkest(false);
        QVERIFY2(missing > present + 40,
                 qPrintable(QStringLiteral("%1 %2").arg(present).arg(missing)));
    }
};

QTEST_MAIN(TestBrowseButtons)
#include "tst_browsebuttons.moc"
