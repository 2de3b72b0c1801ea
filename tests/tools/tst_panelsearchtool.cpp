// The type-ahead bar in a real panel over a real folder, offscreen: what typing finds and
// refuses, the modes and Shift, the step, select and hide buttons, the bar's keys, the settings
// it reads, a folder change, and what closing leaves.
#include "controls/taerobutton.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvosettings.h"
#include "operations/tzelvooperationhandler.h"
#include "panel/teasyitems.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/zelvopanelthreads.h"
#include "tests/common/temptree.h"
#include "tools/tzelvopanelsearchtool.h"
#include "tools/tzelvopanelsearchtoolframe.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// This is polled by QTRY_VERIFY as the sign that a listing has settled. It is also true for a
// folder listed earlier, so a caller that waits for a change must test the new path or names as
// well.
bool listed(const TZelvoListView *list)
{
    return list->Activated() && !list->DelayUpdatePending() && list->Busy().isEmpty()
           && list->FolderItem() && list->Folder();
}

QString nameOf(const TEasyItem *item)
{
    // A null item, as when nothing is focused, gives an empty name. The cast is unchecked, so only
    // items of a TZelvoListView may be passed.
    return item ? static_cast<const TZelvoListItem *>(item)->File()->GetName() : QString();
}

void press(TAeroButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// A key with its text, as a keyboard layout gives it (QTest makes text for ASCII only).
void typeKey(QWidget *widget, const QString &text, Qt::KeyboardModifiers modifiers = {})
{
    // Qt's key codes for ASCII are the upper-case character codes, so "f" is sent as 0x46,
    // Qt::Key_F. "ü" upper-cases to U+00DC, which is not below 0x80, and goes as Key_unknown; only
    // the event's text then carries the character.
    const int key = text.size() == 1 && text.at(0).toUpper().unicode() < 0x80
                        ? text.at(0).toUpper().unicode()
                        : Qt::Key_unknown;
    // sendEvent delivers at once and takes no ownership, so both events can live on the stack. The
    // release goes to the same widget as the press, even when the press has opened the bar.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(widget, &release);
}

// The names of the test folder: a decomposed one, non-Latin ones, signs, and 300 more.
const QString kDecomposed = QStringLiteral("e\u0301te\u0301.txt");

} // namespace

// The folder tree is made once and shared by all tests, while the panel is new for each test and
// each data row. A test that changes the tree must therefore put it back, but bar, marks and
// selection need no clearing.
class tst_PanelSearchTool : public QObject
{
    Q_OBJECT

    TempTree fTree;
    // Built in init() and destroyed in cleanup(); the helpers below dereference it unchecked, so
    // they work only between those two.
    std::unique_ptr<TZelvoPanel> fPanel;

    TZelvoListView *list() const { return fPanel->ListView(); }
    // The bar is looked up anew on each call and is null while there is none. Closing may finish
    // later than the call or key that starts it, so tests wait with QTRY_VERIFY(!tool()).
    TZelvoPanelSearchTool *tool() const
    {
        return fPanel->Tools().LocateToolFrame<TZelvoPanelSearchTool>();
    }
    TZelvoPanelSearchToolFrame *frame() const { return tool() ? tool()->Frame() : nullptr; }
    // Unlike frame(), this does not allow for a missing bar. Check frame() or tool() first when
    // the bar may not be open.
    QLineEdit *edit() const { return frame()->edtLocate(); }
    QString focused() const { return nameOf(list()->FocusedItem()); }
    // Visible items in list order, with ".." included, so expected lists must name it too.
    QStringList shown() const
    {
        QStringList result;
        for (int i = 0; i < list()->ItemCount(); ++i) {
            if (list()->Item(i)->Visible())
                result << nameOf(list()->Item(i));
        }
        return result;
    }
    QStringList names() const
    {
        QStringList result;
        for (int i = 0; i < list()->ItemCount(); ++i)
            result << nameOf(list()->Item(i));
        return result;
    }
    QStringList selected() const
    {
        QStringList result;
        for (int i = 0; i < list()->ItemCount(); ++i) {
            if (list()->Item(i)->Selected())
                result << nameOf(list()->Item(i));
        }
        return result;
    }
    // Counts items with a mark of either kind, whatever the current mode. In starts-with mode this
    // can be more than the total in the bar's counter, which leaves out names that only contain
    // the text.
    int marked() const
    {
        int count = 0;
        for (int i = 0; i < list()->ItemCount(); ++i)
            count += list()->Item(i)->QuickSearchMatch() != qmNone;
        return count;
    }
    void open(const QString &relative)
    {
        const std::unique_ptr<TZelvoFile> folder = DiskFileFromPath(fTree.path(relative));
        fPanel->SetFolderItem(folder.get());
        // The path is compared because listed() may still be true for the previous folder just
        // after SetFolderItem(). A failure here returns from this helper only, not from the
        // calling test, though QtTest records it.
        QTRY_VERIFY(listed(list())
                    && list()->FolderItem()->GetFileSystemPath() == fTree.path(relative));
    }
    void focus(const QString &name)
    {
        for (int i = 0; i < list()->ItemCount(); ++i) {
            if (nameOf(list()->Item(i)) == name)
                list()->SetFocusedItem(list()->Item(i));
        }
        // The loop does nothing for a name that is not listed, so this check is what reports a
        // missing item.
        QCOMPARE(focused(), name);
    }
    // The first character into the list, the rest into the bar.
    void type(const QString &text, Qt::KeyboardModifiers firstModifiers = {})
    {
        // Splitting by code points rather than by QChar sends a character outside the basic plane
        // as one key, not as two surrogate halves.
        const QList<uint> codes = text.toUcs4();
        for (qsizetype i = 0; i < codes.size(); ++i) {
            const QString character
                = QString::fromUcs4(reinterpret_cast<const char32_t *>(&codes[i]), 1);
            // The bar does not exist before the first key, so edit() may be called only from the
            // second character on. The modifiers go with the first key alone, because that is
            // where Shift chooses the mode.
            if (i == 0)
                typeKey(list(), character, firstModifiers);
            else
                typeKey(edit(), character);
        }
    }
    // Call this before the key that opens the bar: init() has already built the panel by the time
    // a test changes these values, and the tests expect them to hold for the next bar.
    void settings(int defaultMode, bool requireEnter)
    {
        TTreeFilerNode *node = ZelvoSettings().GetNodeByName(QStringLiteral("PanelSearch"));
        node->WriteInteger(QStringLiteral("DefaultMode"), defaultMode);
        node->WriteBool(QStringLiteral("RequireEnter"), requireEnter);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        // The variable has to be set before ResetProgramPaths() and before init() first writes
        // settings, so that DefaultMode and RequireEnter land in the temporary tree.
        qputenv("ZELVO_SETTINGS_DIR", fTree.folder(QStringLiteral("settings")).toUtf8());
        ResetProgramPaths();
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
        InitializeShellFiles();
        RegisterPanelSearchTool();
        // The expected counters depend on this exact set. Three names begin with "file" in any
        // case, six contain "t" and five contain "tx"; a name added here can change those numbers.
        for (const QString &name : {QStringLiteral("file1.txt"),
                                    QStringLiteral("file2.txt"),
                                    QStringLiteral("File10"),
                                    QStringLiteral("\u00dcberblick.txt"),
                                    QStringLiteral("\u042f\u0431\u044a\u043b\u043a\u0430.txt"),
                                    kDecomposed,
                                    QStringLiteral("my-notes_v2.md"),
                                    QStringLiteral("readme.md")})
            fTree.file(QStringLiteral("work/") + name, "x");
        fTree.folder(QStringLiteral("work/sub"));
        // Only "fig.png" contains an "f" here, which gives folderChangeKeepsTheText() its single
        // mark.
        fTree.file(QStringLiteral("other/fig.png"), "x");
        fTree.file(QStringLiteral("other/zeta"), "x");
    }
    void cleanupTestCase()
    {
        // The panel has to go before the services registered in initTestCase() are taken down. The
        // last two calls undo the file modules in reverse order of their start.
        fPanel.reset();
        UnregisterPanelSearchTool();
        FreeGlobalOperationHandler();
        FreeZelvoListWorkers();
        FinalizeShellFiles();
        FinalizeDiskFiles();
    }
    void init()
    {
        // Restores starts-with mode and the required Enter, since buttonsActOnEveryMark() and
        // barKeys() write other values that would outlive their panel.
        settings(0, true);
        fPanel = std::make_unique<TZelvoPanel>();
        fPanel->resize(760, 560);
        fPanel->Initialize(true, false);
        fPanel->show();
        // listed() requires an activated list, so without this the wait inside open() would run
        // into its timeout.
        list()->SetActivated(true);
        open(QStringLiteral("work"));
        // A fixed start on the top row makes the first match found the first in list order, which
        // is why the typing rows expect counters that begin with "1 of".
        focus(QStringLiteral(".."));
    }
    void cleanup() { fPanel.reset(); }

    // The folding both the search and the painting use.
    void folding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("typed");
        // Start and length are positions in the stored text, not in the typed one; a start of -1
        // means that no match is expected.
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::newRow("ASCII any case") << "ReadMe.md"
                                        << "me" << 4 << 2;
        QTest::newRow("capital umlaut") << "\u00dcberblick"
                                        << "\u00fcb" << 0 << 2;
        QTest::newRow("Cyrillic") << "\u042f\u0431\u044a"
                                  << "\u044f\u0431" << 0 << 2;
        // The stored name is e, U+0301, t, e, U+0301 and so on. The two typed characters "té"
        // match from index 2 and cover three stored ones: t, e and the accent. Taking the length
        // from the typed text would cut the accent off.
        QTest::newRow("decomposed name, composed key") << kDecomposed << "t\u00e9" << 2 << 3;
        QTest::newRow("not there") << "file"
                                   << "x" << -1 << 0;
    }
    void folding()
    {
        QFETCH(QString, text);
        QFETCH(QString, typed);
        QFETCH(int, start);
        QFETCH(int, length);
        int at = -1;
        int count = 0;
        const bool found = EasyFindFolded(text, EasySearchFold(typed), at, count);
        QCOMPARE(found, start >= 0);
        // Position and length are compared only after a hit, so the test demands nothing of the
        // two output values after a miss.
        if (found) {
            QCOMPARE(at, start);
            QCOMPARE(count, length);
        }
    }

    // What typing gives the field and where the focus goes; a character that would leave no
    // match is refused.
    void typing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("focusedName");
        QTest::addColumn<QString>("counter");
        QTest::newRow("name") << "file2"
                              << "file2"
                              << "file2.txt"
                              << "1 of 1";
        // "f" leaves file1.txt, File10 and file2.txt. No name goes on with "fx", so the field
        // stays at "f" and the counter at three.
        QTest::newRow("refused character") << "fx"
                                           << "f"
                                           << "file1.txt"
                                           << "1 of 3";
        // typing() passes no Shift modifier, so the capitals are folded and the mode stays
        // starts-with. "file1" then fits file1.txt and File10.
        QTest::newRow("capital letters go in lower case") << "FILE1"
                                                          << "file1"
                                                          << "file1.txt"
                                                          << "1 of 2";
        QTest::newRow("umlaut") << "\u00fc"
                                << "\u00fc"
                                << "\u00dcberblick.txt"
                                << "1 of 1";
        QTest::newRow("Cyrillic") << "\u044f\u0431"
                                  << "\u044f\u0431"
                                  << "\u042f\u0431\u044a\u043b\u043a\u0430.txt"
                                  << "1 of 1";
        // The field keeps the three composed characters as typed, although the name on disk spells
        // the same letters with five.
        QTest::newRow("stored decomposed") << "\u00e9t\u00e9"
                                           << "\u00e9t\u00e9" << kDecomposed << "1 of 1";
        QTest::newRow("signs") << "my-notes_v"
                               << "my-notes_v"
                               << "my-notes_v2.md"
                               << "1 of 1";
        // After "my" the only candidate goes on with "-", so "_" is refused; the row above shows
        // that "_" is accepted where the name has it.
        QTest::newRow("signs refused where nothing follows") << "my_"
                                                             << "my"
                                                             << "my-notes_v2.md"
                                                             << "1 of 1";
    }
    void typing()
    {
        QFETCH(QString, typed);
        QFETCH(QString, field);
        QFETCH(QString, focusedName);
        QFETCH(QString, counter);
        type(typed);
        // Stops here if no bar opened, because edit() would dereference a null frame.
        QVERIFY(frame());
        QCOMPARE(edit()->text(), field);
        QCOMPARE(focused(), focusedName);
        QCOMPARE(frame()->counter()->text(), counter);
        QCOMPARE(list()->QuickSearchTextMode(), qmFirst);
    }

    // A first character no name begins with leaves the bar open and empty; the keys the list
    // keeps never open it.
    void keysThatDoNotSearch()
    {
        type(QStringLiteral("q"));
        QVERIFY(frame());
        QCOMPARE(edit()->text(), QString());
        QCOMPARE(marked(), 0);
        // The bar is closed first so that the keys below meet a list without one. Otherwise the
        // last check could not tell whether they opened it.
        fPanel->Tools().LocateToolFrame<TZelvoPanelSearchTool>()->CloseFrame(true);
        QTRY_VERIFY(!tool());
        typeKey(list(), QStringLiteral("\\"));
        QTest::keyClick(list(), Qt::Key_Plus, Qt::KeypadModifier);
        QTest::keyClick(list(), Qt::Key_F, Qt::ControlModifier);
        // No wait is needed: a searching key opens the bar while it is being delivered, as type()
        // relies on when it calls edit() right after the first character.
        QVERIFY(!tool());
    }

    // Shift at the first character starts in the other mode; a capital inside a word does not
    // flip; Shift pressed and released alone flips and searches again.
    void shiftFlipsTheMode()
    {
        type(QStringLiteral("T"), Qt::ShiftModifier);
        QCOMPARE(list()->QuickSearchTextMode(), qmFree);
        QCOMPARE(edit()->text(), QStringLiteral("t"));
        // Six names contain "t": the five that end in ".txt" and my-notes_v2.md. In starts-with
        // mode none would count.
        QCOMPARE(frame()->counter()->text(), QStringLiteral("1 of 6"));

        QTest::keyPress(edit(), Qt::Key_Shift, Qt::ShiftModifier);
        // A key between Shift's press and release makes it ordinary typing, so the release must
        // not flip the mode. "tx" is accepted because free mode finds it in ".txt".
        typeKey(edit(), QStringLiteral("X"), Qt::ShiftModifier);
        QTest::keyRelease(edit(), Qt::Key_Shift, Qt::NoModifier);
        QCOMPARE(list()->QuickSearchTextMode(), qmFree);
        QCOMPARE(edit()->text(), QStringLiteral("tx"));

        QTest::keyPress(edit(), Qt::Key_Shift, Qt::ShiftModifier);
        QTest::keyRelease(edit(), Qt::Key_Shift, Qt::NoModifier);
        QCOMPARE(list()->QuickSearchTextMode(), qmFirst);
        // No name begins with "tx": the search keeps the marks, none counts in this mode.
        QCOMPARE(frame()->counter()->text(), QStringLiteral("0 of 0"));
        QTest::keyPress(edit(), Qt::Key_Shift, Qt::ShiftModifier);
        QTest::keyRelease(edit(), Qt::Key_Shift, Qt::NoModifier);
        QCOMPARE(list()->QuickSearchTextMode(), qmFree);
        // Section 2 of a text such as "1 of 5" is the total. Only that is compared, so the test
        // does not fix which match is current after two flips.
        QCOMPARE(frame()->counter()->text().section(u' ', 2), QStringLiteral("5"));
    }

    // "DefaultMode" 1 matches anywhere from the first character; the step buttons wrap and,
    // like Select and Deselect, take every marked item in either mode.
    void buttonsActOnEveryMark()
    {
        settings(1, true);
        // Only file1.txt and File10 contain "1", so the second step forward already wraps to the
        // first, and one step back from there wraps to the last.
        type(QStringLiteral("1"));
        QCOMPARE(list()->QuickSearchTextMode(), qmFree);
        QCOMPARE(focused(), QStringLiteral("file1.txt"));
        press(frame()->btnNext());
        QCOMPARE(focused(), QStringLiteral("File10"));
        press(frame()->btnNext());
        QCOMPARE(focused(), QStringLiteral("file1.txt"));
        press(frame()->btnPrevious());
        QCOMPARE(focused(), QStringLiteral("File10"));
        QCOMPARE(frame()->counter()->text(), QStringLiteral("2 of 2"));

        // Starts-with mode: "my-notes_v2.md" is marked as containing "m" further in.
        QTest::keyClick(edit(), Qt::Key_Backspace);
        typeKey(edit(), QStringLiteral("m"));
        QTest::keyPress(edit(), Qt::Key_Shift, Qt::ShiftModifier);
        QTest::keyRelease(edit(), Qt::Key_Shift, Qt::NoModifier);
        QCOMPARE(list()->QuickSearchTextMode(), qmFirst);
        // Both my-notes_v2.md and readme.md contain "m", but only the first begins with it. Select
        // taking both shows that the buttons go by the marks and not by the current mode.
        press(frame()->btnSelect());
        QCOMPARE(selected(), (QStringList{"my-notes_v2.md", "readme.md"}));
        // Sets a known start, so that one step reaches readme.md and the next must wrap.
        focus(QStringLiteral("my-notes_v2.md"));
        press(frame()->btnNext());
        QCOMPARE(focused(), QStringLiteral("readme.md"));
        press(frame()->btnNext());
        QCOMPARE(focused(), QStringLiteral("my-notes_v2.md"));
        press(frame()->btnDeselect());
        QCOMPARE(selected(), QStringList());
    }

    // Hide shows the matches and ".." only and colours the field; Escape closes, clears the
    // marks and shows everything again.
    void hideAndClose()
    {
        type(QStringLiteral("file"));
        // Read before Hide is pressed; comparing it with MatchingOnlyColor below proves that the
        // colour really changed.
        const TColor plain = frame()->FieldColor();
        press(frame()->btnHide());
        QVERIFY(frame()->ShowMatchingOnly());
        QVERIFY(list()->Model().ShowMatchingOnly());
        QCOMPARE(shown(), (QStringList{"..", "file1.txt", "File10", "file2.txt"}));
        QCOMPARE(frame()->FieldColor(), TZelvoPanelSearchToolFrame::MatchingOnlyColor);
        QVERIFY(plain != TZelvoPanelSearchToolFrame::MatchingOnlyColor);
        // Four rows are shown but three are counted, because ".." stays visible without being a
        // match.
        QCOMPARE(fPanel->SelectionLabel()->text(), QStringLiteral("3 matching files."));
        // The note on ".." holds the text, but ".." is never a match for it: a character only
        // the note has is refused and hides nothing more.
        typeKey(edit(), QStringLiteral("\""));
        QCOMPARE(edit()->text(), QStringLiteral("file"));
        QCOMPARE(shown(), (QStringList{"..", "file1.txt", "File10", "file2.txt"}));
        // "file1" no longer fits file2.txt, so the hidden set follows each accepted character
        // without Hide being pressed again.
        typeKey(edit(), QStringLiteral("1"));
        QCOMPARE(shown(), (QStringList{"..", "file1.txt", "File10"}));

        QTest::keyClick(edit(), Qt::Key_Escape);
        QTRY_VERIFY(!tool());
        QCOMPARE(marked(), 0);
        QVERIFY(!list()->Model().ShowMatchingOnly());
        QCOMPARE(shown().size(), list()->ItemCount());
        QVERIFY(!fPanel->SelectionLabel()->text().contains(QStringLiteral("matching")));
    }

    // The bar's keys: what closes it, what the list does next.
    void barKeys_data()
    {
        QTest::addColumn<QString>("typed");
        // Key and modifiers travel as plain integers and are cast back to their Qt types in
        // barKeys().
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("requireEnter");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("focusedName");
        QTest::addColumn<QString>("shownFolder");
        const int none = Qt::NoModifier;
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("Return in start mode closes")
            << "file1" << int(Qt::Key_Return) << none << true << false << "file1.txt"
            << "work";
        // barKeys() sends a leading capital with Shift, so "Ile1" starts in free mode and finds
        // "ile1" inside file1.txt.
        QTest::newRow("Return in free mode stays")
            << "Ile1" << int(Qt::Key_Return) << none << true << true << "file1.txt"
            << "work";
        // The focus name is left empty because barKeys() does not compare it for a row that ends
        // in another folder.
        QTest::newRow("Return not required opens the item")
            << "su" << int(Qt::Key_Return) << none << false << false << ""
            << "work/sub";
        QTest::newRow("Down closes and moves once")
            << "file1" << int(Qt::Key_Down) << none << true << false << "File10"
            << "work";
        // The test folder has few enough rows for one Page Up to reach the top from file2.txt.
        QTest::newRow("Page Up closes and moves")
            << "file2" << int(Qt::Key_PageUp) << none << true << false << ".."
            << "work";
        // "m" is typed in starts-with mode, where only my-notes_v2.md fits. Reaching readme.md
        // shows that Ctrl+End also goes to names that merely contain the text.
        QTest::newRow("Ctrl+End the last match, anywhere")
            << "m" << int(Qt::Key_End) << ctrl << true << true << "readme.md"
            << "work";
        QTest::newRow("Ctrl+Home the first match")
            << "file" << int(Qt::Key_Home) << ctrl << true << true << "file1.txt"
            << "work";
        // Typing "file" puts the focus on file1.txt, the first match, so one step back has to wrap
        // to file2.txt.
        QTest::newRow("Ctrl+Up wraps to the last match")
            << "file" << int(Qt::Key_Up) << ctrl << true << true << "file2.txt"
            << "work";
    }
    void barKeys()
    {
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, requireEnter);
        QFETCH(bool, open);
        QFETCH(QString, focusedName);
        QFETCH(QString, shownFolder);
        settings(0, requireEnter);
        const bool capital = typed.at(0).isUpper();
        type(typed, capital ? Qt::ShiftModifier : Qt::NoModifier);
        // With an empty field the key would be tested without any search behind it, and a row
        // could pass for the wrong reason.
        QVERIFY(!edit()->text().isEmpty());
        QTest::keyClick(edit(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // A bar that is closing can still be found by tool(), so staying open also means not
        // closing, while the other case waits until the bar is gone.
        if (open)
            QVERIFY(tool() && !tool()->IsClosing());
        else
            QTRY_VERIFY(!tool());
        // A row that opens a folder replaces the listing, so it waits for the new path. The other
        // rows stay in "work", where the focus can be compared at once.
        if (shownFolder != u"work")
            QTRY_VERIFY(listed(list())
                        && list()->FolderItem()->GetFileSystemPath() == fTree.path(shownFolder));
        else
            QCOMPARE(focused(), focusedName);
        // The rows with Ctrl all start in starts-with mode, so finding free mode here means that
        // the key itself switched it.
        if (modifiers == Qt::ControlModifier)
            QCOMPARE(list()->QuickSearchTextMode(), qmFree);
    }

    // Ctrl+Delete puts "*.*" selected in the field; the next character replaces it and is
    // searched alone; Backspace searches what is left.
    void ctrlDeleteAndBackspace()
    {
        type(QStringLiteral("file2"));
        QTest::keyClick(edit(), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(edit()->text(), QStringLiteral("*.*"));
        QCOMPARE(edit()->selectedText(), QStringLiteral("*.*"));
        // The selected "*.*" is overwritten by the character. Had it been kept, the search text
        // would be "*.*r" and not "r".
        typeKey(edit(), QStringLiteral("r"));
        QCOMPARE(edit()->text(), QStringLiteral("r"));
        QCOMPARE(focused(), QStringLiteral("readme.md"));
        typeKey(edit(), QStringLiteral("x"));
        QCOMPARE(edit()->text(), QStringLiteral("r"));

        // Focus and text are set directly to a known state. The cursor is put at the end without a
        // selection, so Backspace removes just the "1"; "file" then has three matches, with
        // file1.txt the first.
        focus(QStringLiteral("file1.txt"));
        edit()->setText(QStringLiteral("file1"));
        edit()->end(false);
        QTest::keyClick(edit(), Qt::Key_Backspace);
        QCOMPARE(edit()->text(), QStringLiteral("file"));
        QCOMPARE(frame()->counter()->text(), QStringLiteral("1 of 3"));
    }

    // A name that changed on disk is searched by its new text, not by the one folded before.
    void renamedNameIsSearchedAnew()
    {
        // Searching for the old name first makes sure it has been folded once, so a stale folded
        // text would show up after the rename.
        type(QStringLiteral("r"));
        QCOMPARE(focused(), QStringLiteral("readme.md"));
        QTest::keyClick(edit(), Qt::Key_Escape);
        QTRY_VERIFY(!tool());
        QVERIFY(QFile::rename(fTree.path(QStringLiteral("work/readme.md")),
                              fTree.path(QStringLiteral("work/zebra.md"))));
        fPanel->Refresh(false);
        // The list may still count as settled just after Refresh(), so the old name's
        // disappearance is part of the condition.
        QTRY_VERIFY(listed(list()) && !names().contains(QStringLiteral("readme.md")));
        type(QStringLiteral("z"));
        QCOMPARE(edit()->text(), QStringLiteral("z"));
        QCOMPARE(focused(), QStringLiteral("zebra.md"));
        QTest::keyClick(edit(), Qt::Key_Escape);
        type(QStringLiteral("r"));
        // No name begins with "r" any more, so the character must be refused; an "r" in the field
        // would mean the old name is still being searched.
        QCOMPARE(edit()->text(), QString());
        // The tree is shared with the other tests, several of which expect readme.md, so the name
        // is put back.
        QVERIFY(QFile::rename(fTree.path(QStringLiteral("work/zebra.md")),
                              fTree.path(QStringLiteral("work/readme.md"))));
    }

    // Another folder keeps the text, applies it there and leaves the focus alone.
    void folderChangeKeepsTheText()
    {
        type(QStringLiteral("f"));
        open(QStringLiteral("other"));
        QVERIFY(tool());
        QCOMPARE(edit()->text(), QStringLiteral("f"));
        // The marks may be set later than the listing settles, hence the wait. The focus is
        // compared only after that, when applying the text could already have moved it to fig.png.
        QTRY_COMPARE(marked(), 1);
        QCOMPARE(focused(), QStringLiteral(".."));
    }
};

// QTEST_MAIN creates the application object before the test object, which the widgets need. The
// class is declared in this source file, so its generated moc code is included below it.
QTEST_MAIN(tst_PanelSearchTool)
#include "tst_panelsearchtool.moc"
