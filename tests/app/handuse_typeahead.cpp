// The type-ahead bar as a user meets it in the real window: characters typed into a list by
// xdotool (keysyms of other scripts included), what the field shows and which item is focused,
// Shift at the first character, the hide button with its colour, Escape, and Alt+F.
#include "tests/app/handuse.h"

#include "controls/taerobutton.h"
#include "mainwindow/tzelvomainform.h"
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

const QString kDecomposed = QStringLiteral("e\u0301te\u0301.txt");

class TTypeAheadUseTests : public QObject
{
    Q_OBJECT

    TempTree fTree;
    std::unique_ptr<TZelvoMainForm> fForm;

    TZelvoListView *list() const { return fForm->List(0); }
    TZelvoPanel *panel() const { return fForm->Panel(0); }
    TZelvoPanelSearchTool *tool() const
    {
        return panel()->Tools().LocateToolFrame<TZelvoPanelSearchTool>();
    }
    QString field() const { return tool() ? tool()->Frame()->edtLocate()->text() : QString(); }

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
        const QString verb = command.section(u':', 0, 0);
        const QString what = command.section(u':', 1);
        if (verb == u"click")
            return Click(ItemPoint(list(), what));
        if (verb == u"type")
            return Type(what, 30);
        if (verb == u"type-remapped")
            return typeRemapped(what);
        if (verb == u"keys")
            return Keys(what.split(u' '));
        qWarning("unknown step %s", qPrintable(command));
        return false;
    }

private slots:
    void initTestCase()
    {
        for (const QString &name : {QStringLiteral("file1.txt"),
                                    QStringLiteral("file2.txt"),
                                    QStringLiteral("File10"),
                                    QStringLiteral("\u00dcberblick.txt"),
                                    QStringLiteral("\u042f\u0431\u044a\u043b\u043a\u0430.txt"),
                                    kDecomposed,
                                    QStringLiteral("my-notes_v2.md")})
            fTree.file(QStringLiteral("left/") + name, "x");
        for (int i = 0; i < 300; ++i)
            fTree.file(QStringLiteral("left/n%1.dat").arg(i, 3, 10, QLatin1Char('0')), "x");
        fTree.folder(QStringLiteral("right"));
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
        if (!fForm->isActiveWindow()) {
            fForm->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(fForm.get(), 20000));
        }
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
        for (const QString &command : steps)
            QVERIFY2(step(command), qPrintable(command));
        QVERIFY(tool());
        QCOMPARE(field(), typed);
        QCOMPARE(FocusedName(list()), focused);
        QCOMPARE(int(list()->QuickSearchTextMode()), mode);
        QVERIFY(HasFocusWithin(tool()->Frame()->edtLocate()));
    }

    // Hide leaves the matches and ".." and turns the field light red; Escape closes the bar,
    // clears the marks and shows every item again.
    void hideAndEscape()
    {
        QVERIFY(Type(QStringLiteral("file"), 30));
        QVERIFY(tool());
        TAeroButton *hide = tool()->Frame()->btnHide();
        QVERIFY(Click(hide->mapToGlobal(hide->rect().center())));
        QVERIFY(WaitFor([this] { return list()->ShowMatchingOnly(); }));
        QCOMPARE(tool()->Frame()->FieldColor(), TZelvoPanelSearchToolFrame::MatchingOnlyColor);
        int shown = 0;
        for (int i = 0; i < list()->ItemCount(); ++i)
            shown += list()->Item(i)->Visible();
        QCOMPARE(shown, 4);
        QCOMPARE(panel()->SelectionLabel()->text(), QStringLiteral("3 matching files."));
        const QString picture = QString::fromLocal8Bit(qgetenv("ZELVO_TYPEAHEAD_PICTURE"));
        if (!picture.isEmpty())
            QVERIFY(fForm->grab().save(picture));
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
        QVERIFY(tool()->ShowMatchingOnly() && list()->ShowMatchingOnly());
        QCOMPARE(list()->QuickSearchTextMode(), qmFree);
        list()->setFocus();
        QVERIFY(Keys({QStringLiteral("alt+f")}));
        QVERIFY(WaitFor([this] { return !list()->ShowMatchingOnly(); }));
        QVERIFY(!tool()->ShowMatchingOnly());
        QVERIFY(Keys({QStringLiteral("alt+f")}));
        QVERIFY(WaitFor([this] { return list()->ShowMatchingOnly(); }));
        QVERIFY(tool()->ShowMatchingOnly());
        QCOMPARE(tool()->Frame()->FieldColor(), TZelvoPanelSearchToolFrame::MatchingOnlyColor);
    }
};

} // namespace

std::unique_ptr<QObject> NewTypeAheadUseTests()
{
    return std::make_unique<TTypeAheadUseTests>();
}

#include "handuse_typeahead.moc"
