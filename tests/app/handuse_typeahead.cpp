// The type-ahead bar as a user meets it in the real window: characters typed into a list by
// xdotool (keysyms of other scripts included), what the field shows and which item is focused,
// Shift at the first character, the hide button with its colour, Escape, and Alt+F.
#include "tests/app/handuse.h"

#include "controls/taerobutton.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvosettings.h"
#include "mainwindow/tzelvomainform.h"
#include "panel/teasyitems.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "tools/tzelvopanelsearchtool.h"
#include "tools/tzelvopanelsearchtoolframe.h"

#include "tests/common/temptree.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace HandUse;

namespace {

// Each accent here is the combining mark U+0301 after a plain e, so the name on disk differs,
// character by character, from the single U+00E9 that the accent case types.
const QString kDecomposed = QStringLiteral("e\u0301te\u0301.txt");

// One window serves all cases. initTestCase builds the folders and opens it, init brings it back
// to a known state before each test function and data row, and the rows describe the user's
// actions as short strings that step runs in order. A row may therefore end with the bar open,
// items marked or another folder shown.
class TTypeAheadUseTests : public QObject
{
    Q_OBJECT

    TempTree fTree;
    // Declared after fTree, so it is destroyed first: the window is gone before the folders it
    // lists.
    std::unique_ptr<TZelvoMainForm> fForm;

    TZelvoListView *list() const { return fForm->List(0); }
    TZelvoPanel *panel() const { return fForm->Panel(0); }
    // Null means that the bar is closed, and the cases use it as that test. It is looked up afresh
    // at each call, because a step may close the bar in between.
    TZelvoPanelSearchTool *tool() const
    {
        return panel()->Tools().LocateToolFrame<TZelvoPanelSearchTool>();
    }
    // A closed bar and an empty field both give an empty string, so callers check tool() as well.
    QString field() const { return tool() ? tool()->Frame()->edtLocate()->text() : QString(); }
    // The names of the list that hold text (at their start in mode qmFirst), read from the files.
    int namesHolding(const QString &text, int mode) const
    {
        int count = 0;
        // Both sides go through the same folding, so that the comparison does not depend on how
        // the typed text or the stored name is written.
        const QString wanted = EasySearchFold(text);
        for (int i = 0; i < list()->ItemCount(); ++i) {
            const TZelvoFile *file = static_cast<TZelvoListItem *>(list()->Item(i))->File();
            // ".." is not a name to be found: the hide case sees 4 items but expects a count of 3.
            if (file->IsUpFolder())
                continue;
            const QString name = EasySearchFold(file->GetName());
            // The comparison binds tighter than the conditional, and the bool adds 0 or 1. With
            // "file" in mode qmFirst, file1.txt, file2.txt and File10 give 3.
            count += mode == qmFirst ? name.startsWith(wanted) : name.contains(wanted);
        }
        return count;
    }

    // A character the keyboard map lacks: xdotool maps it to a spare key code for one key press
    // and back. The program reads the map again when the server tells it of the change, and
    // when that comes late the map is back and the key gives no character; the key is typed
    // again until the program shows it (slower, so the map stays longer).
    bool typeRemapped(const QString &character)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!Type(character, 200))
                return false;
            if (tool() && field().endsWith(character))
                return true;
            // A bar left over from a failed try would take the next character into its old field,
            // so it is closed and the list gets the keyboard back before the key is typed again.
            if (tool())
                tool()->CloseFrame(true);
            if (!WaitFor([this] { return !tool(); }))
                return false;
            list()->setFocus(Qt::OtherFocusReason);
            if (!Settle())
                return false;
        }
        return false;
    }

    bool step(const QString &command)
    {
        // A command is a verb and its argument, split at the first colon; later colons stay in the
        // argument. "keys:ctrl+End ctrl+Home" gives the verb "keys" and two key presses, one after
        // the other. An unknown verb returns false and so fails the case.
        const QString verb = command.section(u':', 0, 0);
        const QString what = command.section(u':', 1);
        if (verb == u"click")
            return Click(ItemPoint(list(), what));
        if (verb == u"type")
            return Type(what, 30);
        if (verb == u"type-fast")
            return Type(what, 0);
        if (verb == u"type-remapped")
            return typeRemapped(what);
        if (verb == u"keys")
            return Keys(what.split(u' '));
        if (verb == u"button") {
            // A button step needs an earlier step that opened the bar; with the bar closed it
            // fails here instead of using a null frame.
            TZelvoPanelSearchToolFrame *frame = tool() ? tool()->Frame() : nullptr;
            if (!frame)
                return false;
            TAeroButton *button = what == u"next"       ? frame->btnNext()
                                  : what == u"previous" ? frame->btnPrevious()
                                  : what == u"select"   ? frame->btnSelect()
                                                        : frame->btnDeselect();
            return Click(button->mapToGlobal(button->rect().center()));
        }
        if (verb == u"require-enter") {
            // The setting outlives the row that changes it, which is why init writes true again.
            // Just "1" turns it on; any other argument turns it off.
            ZelvoSettings()
                .GetNodeByName(QStringLiteral("PanelSearch"))
                ->WriteBool(QStringLiteral("RequireEnter"), what == u"1");
            return true;
        }
        qWarning("unknown step %s", qPrintable(command));
        return false;
    }

private slots:
    void initTestCase()
    {
        // The names are picked for the rows below. Three begin with "file" in mixed case, and the
        // list is expected to show them as file1.txt, File10, file2.txt. The letter r occurs only
        // inside the Überblick name, and an m only in my-notes_v2.md.
        for (const QString &name : {QStringLiteral("file1.txt"),
                                    QStringLiteral("file2.txt"),
                                    QStringLiteral("File10"),
                                    QStringLiteral("\u00dcberblick.txt"),
                                    QStringLiteral("\u042f\u0431\u044a\u043b\u043a\u0430.txt"),
                                    kDecomposed,
                                    QStringLiteral("my-notes_v2.md")})
            fTree.file(QStringLiteral("left/") + name, "x");
        // n000.dat to n299.dat, padded to three digits. These 300 names start with n, while
        // my-notes_v2.md merely holds one, which gives 300 matches at the start and 301 anywhere.
        for (int i = 0; i < 300; ++i)
            fTree.file(QStringLiteral("left/n%1.dat").arg(i, 3, 10, QLatin1Char('0')), "x");
        fTree.file(QStringLiteral("left/sub/inner"), "x");
        fTree.folder(QStringLiteral("right"));
        // The window opens once the files exist, so its first listing already has them.
        fForm = OpenForm(fTree.path(QStringLiteral("left")), fTree.path(QStringLiteral("right")));
        QVERIFY(fForm);
    }

    void cleanupTestCase() { CloseForm(fForm); }

    // Each case starts with the bar closed and the left list holding the keyboard on "..".
    void init()
    {
        QVERIFY(fForm);
        if (TZelvoPanelSearchTool *open = tool())
            open->CloseFrame(true);
        QTRY_VERIFY(!tool());
        // The keys from xdotool go to the window that holds the keyboard, so this one must be
        // active before a case types anything.
        if (!fForm->isActiveWindow()) {
            fForm->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(fForm.get(), 20000));
        }
        ZelvoSettings()
            .GetNodeByName(QStringLiteral("PanelSearch"))
            ->WriteBool(QStringLiteral("RequireEnter"), true);
        const QString left = fTree.path(QStringLiteral("left"));
        // Rows that enter "sub" or go up leave the list elsewhere. The folder object lives to the
        // end of this block, and so through the wait for the new listing.
        if (list()->FolderItem()->GetFileSystemPath() != left) {
            const std::unique_ptr<TZelvoFile> folder = DiskFileFromPath(left);
            panel()->SetFolderItem(folder.get());
            QVERIFY(WaitFor([this, left] {
                return Listed(list()) && list()->FolderItem()->GetFileSystemPath() == left;
            }));
        }
        // The Select row leaves 301 items marked, which would spoil the counts of the next row.
        list()->ClearSelection();
        list()->SetFocusedItem(list()->Item(0));
        list()->setFocus(Qt::OtherFocusReason);
        QVERIFY(Settle());
        QVERIFY(HasFocusWithin(list()));
    }

    // What typing gives the field and the focus, as fast as a typist goes.
    void typing_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("focused");
        QTest::addColumn<int>("mode");
        QTest::newRow("a click, then a name")
            << QStringList{"click:file1.txt", "type:file2"} << "file2"
            << "file2.txt" << int(qmFirst);
        // The bar takes the first key and the keyboard before the next key is handled.
        QTest::newRow("typed at once") << QStringList{"type-fast:file2"} << "file2"
                                       << "file2.txt" << int(qmFirst);
        // No name holds "fx", so the x is dropped, the field keeps "f" and the focus stays on the
        // first match.
        QTest::newRow("a character nothing matches is refused") << QStringList{"type:fx"} << "f"
                                                                << "file1.txt" << int(qmFirst);
        QTest::newRow("umlaut") << QStringList{"type-remapped:\u00fc"} << "\u00fc"
                                << "\u00dcberblick.txt" << int(qmFirst);
        QTest::newRow("Cyrillic") << QStringList{"type-remapped:\u044f"} << "\u044f"
                                  << "\u042f\u0431\u044a\u043b\u043a\u0430.txt" << int(qmFirst);
        QTest::newRow("accent on a name stored decomposed")
            << QStringList{"type-remapped:\u00e9"} << "\u00e9" << kDecomposed << int(qmFirst);
        QTest::newRow("minus and underscore") << QStringList{"type:my-notes_"} << "my-notes_"
                                              << "my-notes_v2.md" << int(qmFirst);
        // The r stands in the middle of the name, so reaching it shows that the search is no
        // longer tied to the start. The field still gets a small r.
        QTest::newRow("Shift at the first character matches anywhere")
            << QStringList{"keys:shift+r"} << "r"
            << "\u00dcberblick.txt" << int(qmFree);
        QTest::newRow("a capital inside a word does not flip")
            << QStringList{"type:fiLe1"} << "file1"
            << "file1.txt" << int(qmFirst);
        QTest::newRow("Shift alone flips and searches again")
            << QStringList{"type:m", "keys:shift"} << "m"
            << "my-notes_v2.md" << int(qmFree);
    }
    void typing()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, typed);
        QFETCH(QString, focused);
        QFETCH(int, mode);
        // The first step that fails ends the case, and the message names its command.
        for (const QString &command : steps)
            QVERIFY2(step(command), qPrintable(command));
        // Checked before the frame is used below, and because field() alone cannot tell a closed
        // bar from an empty field.
        QVERIFY(tool());
        QCOMPARE(field(), typed);
        QCOMPARE(FocusedName(list()), focused);
        QCOMPARE(int(list()->QuickSearchTextMode()), mode);
        QVERIFY(HasFocusWithin(tool()->Frame()->edtLocate()));
    }

    // The bar's keys and buttons: what stays open, where the focus goes, what is marked.
    void keys_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("focused");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("folder");
        // Values streamed into a row must have exactly the type of their column, hence int and not
        // the mode's own type.
        const int first = qmFirst;
        const int free = qmFree;
        QTest::newRow("Return in start mode closes")
            << QStringList{"type:file1", "keys:Return"} << false << ""
            << "file1.txt" << first << 0 << "left";
        QTest::newRow("Return in free mode keeps the bar")
            << QStringList{"keys:shift+f", "type:ile1", "keys:Return"} << true << "file1"
            << "file1.txt" << free << 0 << "left";
        QTest::newRow("Return not required closes and opens")
            << QStringList{"require-enter:0", "type:su", "keys:Return"} << false << ""
            << ".." << first << 0 << "left/sub";
        // From file1.txt one move down is File10; a key handled by both the bar and the list would
        // end on file2.txt.
        QTest::newRow("Down closes and moves once")
            << QStringList{"type:file1", "keys:Down"} << false << ""
            << "File10" << first << 0 << "left";
        QTest::newRow("Up closes and moves once")
            << QStringList{"type:file2", "keys:Up"} << false << ""
            << "File10" << first << 0 << "left";
        QTest::newRow("Ctrl+End the last match, anywhere")
            << QStringList{"type:f", "keys:ctrl+End"} << true << "f"
            << "file2.txt" << free << 0 << "left";
        QTest::newRow("Ctrl+Home the first match")
            << QStringList{"type:file", "keys:ctrl+End ctrl+Home"} << true << "file"
            << "file1.txt" << free << 0 << "left";
        // From file1.txt, Ctrl+Up wraps to file2.txt, the first Ctrl+Down wraps back to file1.txt
        // and the second reaches File10. These keys also switch to free mode, which the Next and
        // Previous buttons do not.
        QTest::newRow("Ctrl+Down and Ctrl+Up wrap")
            << QStringList{"type:file", "keys:ctrl+Up ctrl+Down ctrl+Down"} << true << "file"
            << "File10" << free << 0 << "left";
        // Had the old text stayed, "file2m" would match nothing and the m would be refused.
        QTest::newRow("Ctrl+Delete, then a character searched alone")
            << QStringList{"type:file2", "keys:ctrl+Delete", "type:m"} << true << "m"
            << "my-notes_v2.md" << first << 0 << "left";
        // file2.txt still matches the shorter text, so the focus stays there and does not jump
        // back to file1.txt.
        QTest::newRow("Backspace searches again")
            << QStringList{"type:file2", "keys:BackSpace"} << true << "file"
            << "file2.txt" << first << 0 << "left";
        QTest::newRow("Next at the last match wraps")
            << QStringList{"type:file", "button:next", "button:next", "button:next"} << true
            << "file"
            << "file1.txt" << first << 0 << "left";
        QTest::newRow("Previous at the first match wraps")
            << QStringList{"type:file", "button:previous"} << true << "file"
            << "file2.txt" << first << 0 << "left";
        // The 300 n-files match at the start and my-notes_v2.md matches inside: 301 are marked,
        // though the mode is still qmFirst and the counter shows 300.
        QTest::newRow("Select takes marks of both kinds")
            << QStringList{"type:n", "button:select"} << true << "n"
            << "n000.dat" << first << 301 << "left";
        // Ctrl+A marks 308 items: the seven named files, the 300 n-files and "sub". Taking away
        // the 301 that hold an n leaves 7.
        QTest::newRow("Deselect too")
            << QStringList{"keys:ctrl+a", "type:n", "button:deselect"} << true << "n"
            << "n000.dat" << first << 7 << "left";
        // Up from "left": "right" matches, the focus stays on "left", where the list put it.
        QTest::newRow("a folder change keeps the text and leaves the focus")
            << QStringList{"keys:shift+r", "keys:Return", "keys:BackSpace"} << true << "r"
            << "left" << free << 0 << "";
    }
    void keys()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, open);
        QFETCH(QString, typed);
        QFETCH(QString, focused);
        QFETCH(int, mode);
        QFETCH(int, selected);
        QFETCH(QString, folder);
        for (const QString &command : steps)
            QVERIFY2(step(command), qPrintable(command));
        // An empty folder in a row means the one that holds "left" and "right".
        const QString path = fTree.path(folder);
        QVERIFY(WaitFor([this, path] {
            return Listed(list()) && list()->FolderItem()->GetFileSystemPath() == path;
        }));
        QCOMPARE(tool() != nullptr, open);
        if (open) {
            QCOMPARE(field(), typed);
            QCOMPARE(int(list()->QuickSearchTextMode()), mode);
            // The counter and the status line count the names that hold the text.
            const QString total = tool()->Frame()->counter()->text().section(u' ', 2);
            QCOMPARE(total.toInt(), namesHolding(typed, mode));
            if (selected == 0)
                QCOMPARE(panel()->SelectionLabel()->text(),
                         QStringLiteral("%1 matching files.").arg(total));
        } else {
            // Closing the bar must leave no match mark on any item, ".." included.
            for (int i = 0; i < list()->ItemCount(); ++i)
                QCOMPARE(list()->Item(i)->QuickSearchMatch(), qmNone);
        }
        QCOMPARE(FocusedName(list()), focused);
        QCOMPARE(int(SelectedNames(list()).size()), selected);
        // my-notes_v2.md tells the two button rows apart: it must be among the 301 marked by
        // Select and missing from the 7 that Deselect leaves.
        if (selected > 0 && selected < 300)
            QVERIFY(!SelectedNames(list()).contains(QStringLiteral("my-notes_v2.md")));
        else if (selected > 0)
            QVERIFY(SelectedNames(list()).contains(QStringLiteral("my-notes_v2.md")));
    }

    // Hide leaves the matches and ".." and turns the field light red; Escape closes the bar,
    // clears the marks and shows every item again.
    void hideAndEscape()
    {
        QVERIFY(Type(QStringLiteral("file"), 30));
        QVERIFY(tool());
        TAeroButton *hide = tool()->Frame()->btnHide();
        QVERIFY(Click(hide->mapToGlobal(hide->rect().center())));
        QVERIFY(WaitFor([this] { return list()->Model().ShowMatchingOnly(); }));
        QCOMPARE(tool()->Frame()->FieldColor(), TZelvoPanelSearchToolFrame::MatchingOnlyColor);
        // Hidden items still count in ItemCount, so visibility is summed item by item: three
        // matches and ".." make 4.
        int shown = 0;
        for (int i = 0; i < list()->ItemCount(); ++i)
            shown += list()->Item(i)->Visible();
        QCOMPARE(shown, 4);
        QCOMPARE(panel()->SelectionLabel()->text(), QStringLiteral("3 matching files."));
        const QString picture = QString::fromLocal8Bit(qgetenv("ZELVO_TYPEAHEAD_PICTURE"));
        if (!picture.isEmpty())
            QVERIFY(fForm->grab().save(picture));
        // The click on the button may have moved the keyboard, and Escape is meant for the field.
        tool()->Frame()->edtLocate()->setFocus();
        QVERIFY(Keys({QStringLiteral("Escape")}));
        QVERIFY(WaitFor([this] { return !tool(); }));
        for (int i = 0; i < list()->ItemCount(); ++i) {
            QVERIFY(list()->Item(i)->Visible());
            QCOMPARE(list()->Item(i)->QuickSearchMatch(), qmNone);
        }
    }

    // Alt+F opens the bar showing only matches in free mode, then switches that off and on.
    void altF()
    {
        QVERIFY(Keys({QStringLiteral("alt+f")}));
        QVERIFY(WaitFor([this] { return tool() != nullptr; }));
        // The bar and the list's model each hold this state, and the two must agree.
        QVERIFY(tool()->ShowMatchingOnly() && list()->Model().ShowMatchingOnly());
        QCOMPARE(list()->QuickSearchTextMode(), qmFree);
        // The second press comes from the list, not the field, and must switch the open bar's
        // filter.
        list()->setFocus();
        QVERIFY(Keys({QStringLiteral("alt+f")}));
        QVERIFY(WaitFor([this] { return !list()->Model().ShowMatchingOnly(); }));
        QVERIFY(!tool()->ShowMatchingOnly());
        QVERIFY(Keys({QStringLiteral("alt+f")}));
        QVERIFY(WaitFor([this] { return list()->Model().ShowMatchingOnly(); }));
        QVERIFY(tool()->ShowMatchingOnly());
        QCOMPARE(tool()->Frame()->FieldColor(), TZelvoPanelSearchToolFrame::MatchingOnlyColor);
    }
};

} // namespace

// The class is local to this file, so the caller gets it as a plain QObject that it owns.
std::unique_ptr<QObject> NewTypeAheadUseTests()
{
    return std::make_unique<TTypeAheadUseTests>();
}

#include "handuse_typeahead.moc"
