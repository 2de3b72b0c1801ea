// The auto-complete popup and combo box in an activated window on an X server of the test's own,
// typed at and clicked by xdotool as a user would: choosing by mouse and keys, refused letters,
// Escape, a click outside and Tab writing nothing, the in-place list closing on its own and
// handing Backspace to its owner, and where the keyboard focus goes after each close.
#include "controls/tautocompletecombo.h"
#include "controls/tautocompletecombopopup.h"
#include "controls/tfloatgridedit.h"
#include "controls/tlistbox2.h"
#include "tests/common/xdo.h"
#include "tests/common/xvfb.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {

using Xdo::Click;
using Xdo::Keys;
using Xdo::Type;

TComboItems tanks()
{
    TComboItems items;
    for (const char *text : {"Tank1.Level", "Tank1.Temp", "Tank2.Level", "Pump"})
        items.Add(QString::fromLatin1(text));
    return items;
}

// Where a user clicks on the list entry of that text; a null point when there is none.
QPoint entryPoint(TAutoCompletePopup *popup, const QString &text)
{
    const QList<QListWidgetItem *> found = popup->ListBox->findItems(text, Qt::MatchExactly);
    if (found.isEmpty())
        return QPoint();
    return popup->ListBox->viewport()->mapToGlobal(
        popup->ListBox->visualItemRect(found.first()).center());
}

// A popup completing a word inside a line edit, as a cell editor's is: what it took over.
class TInplacePopup : public TAutoCompletePopup
{
public:
    using TAutoCompletePopup::TAutoCompletePopup;
    QStringList closedWith;
    TAutoCompleteListType GetListType() const override { return ltInplace; }
    QString GetInitialText() const override { return QStringLiteral("Tank1."); }
    void CloseUp(bool escaped) override
    {
        closedWith.append((escaped ? QStringLiteral("escaped:") : QString()) + Editor->text());
    }
};

// A window with a combo between two line edits, shown and active, the combo focused.
struct TWindow
{
    QWidget window;
    QLineEdit *before;
    TAutoCompleteCombo *combo;
    QLineEdit *after;

    explicit TWindow(TAutoCompleteListType listType)
    {
        auto *layout = new QHBoxLayout(&window);
        before = new QLineEdit(&window);
        combo = new TAutoCompleteCombo(&window);
        after = new QLineEdit(&window);
        layout->addWidget(before);
        layout->addWidget(combo);
        layout->addWidget(after);
        combo->setFixedSize(140, 22);
        combo->SetListType(listType);
        combo->Items() = tanks();
        window.setGeometry(40, 40, 460, 60);
        window.show();
        window.activateWindow();
        combo->setFocus();
    }
    bool ready() { return QTest::qWaitForWindowActive(&window, 20000) && Xdo::Send({}); }
    TAutoCompleteComboPopup *popup() const { return combo->AutoComplete(); }
    QPoint comboPoint() const { return combo->mapToGlobal(QPoint(20, combo->height() / 2)); }
    bool open()
    {
        return Click(comboPoint()) && QTest::qWaitFor([this] { return popup()->isVisible(); });
    }
};

} // namespace

class TAutoCompleteHandTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // "Tank1." typed in the popup lists the next level; a click on "Temp" chooses it: OnChange
    // once, with index and text already set; the focus back in the combo.
    void clickChoosesAnEntry()
    {
        TWindow w(ltEditor);
        QVERIFY(w.ready());
        QList<QPair<int, QString>> seen;
        QObject::connect(w.combo, &TAutoCompleteCombo::OnChange, &w.window, [&] {
            seen.append({w.combo->ItemIndex(), w.combo->Text()});
        });
        QVERIFY(w.open());
        QCOMPARE(w.popup()->geometry().topLeft(), w.combo->mapToGlobal(QPoint(0, 0)));
        QVERIFY(w.popup()->Editor->hasFocus());
        QVERIFY(Type(QStringLiteral("Tank1.")));
        QCOMPARE(w.popup()->ListTexts(), (QStringList{"Level", "Temp"}));
        QVERIFY(Click(entryPoint(w.popup(), QStringLiteral("Temp"))));
        QTRY_VERIFY(!w.popup()->isVisible());
        QCOMPARE(seen, (QList<QPair<int, QString>>{{1, QStringLiteral("Tank1.Temp")}}));
        QTRY_VERIFY(w.combo->hasFocus());
        // A click on a first-level entry of a partial list descends instead of choosing.
        QVERIFY(w.open());
        QVERIFY(Keys({QStringLiteral("ctrl+a")}));
        QVERIFY(Type(QStringLiteral("Ta")));
        QCOMPARE(w.popup()->ListTexts(), (QStringList{"Tank1", "Tank2"}));
        QVERIFY(Click(entryPoint(w.popup(), QStringLiteral("Tank2"))));
        QVERIFY(w.popup()->isVisible());
        QCOMPARE(w.popup()->Editor->text(), QStringLiteral("Tank2."));
        QCOMPARE(w.popup()->ListTexts(), QStringList{"Level"});
        // Enter in the list, which the click focused, takes its entry.
        QVERIFY(Keys({QStringLiteral("Return")}));
        QTRY_VERIFY(!w.popup()->isVisible());
        QCOMPARE(seen.last(), qMakePair(2, QStringLiteral("Tank2.Level")));
        // Enter in the edit field keeps what was typed.
        QVERIFY(w.open());
        QVERIFY(Keys({QStringLiteral("ctrl+a")}));
        QVERIFY(Type(QStringLiteral("Tank1.")));
        QVERIFY(Keys({QStringLiteral("Return")}));
        QTRY_VERIFY(!w.popup()->isVisible());
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen.last().second, QStringLiteral("Tank1."));
    }

    // Escape in the edit field and in the list, a click outside and Tab in the list change
    // nothing and raise nothing; the focus returns to the combo (Tab moves it on from there).
    void closingWithoutChoice()
    {
        TWindow w(ltFixed);
        w.combo->SetItemIndex(3);
        QVERIFY(w.ready());
        QSignalSpy changes(w.combo, &TAutoCompleteCombo::OnChange);
        const auto unchanged = [&] {
            return changes.isEmpty() && w.combo->ItemIndex() == 3
                   && w.combo->Text() == QStringLiteral("Pump");
        };
        // In the list, after moving in it.
        QVERIFY(w.open());
        QTRY_VERIFY(w.popup()->ListBox->hasFocus());
        QVERIFY(Keys({QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Escape")}));
        QTRY_VERIFY(!w.popup()->isVisible());
        QVERIFY(unchanged());
        QTRY_VERIFY(w.combo->hasFocus());
        // In the edit field, after typing.
        QVERIFY(w.open());
        QVERIFY(Type(QStringLiteral("T")));
        QTRY_VERIFY(w.popup()->Editor->hasFocus());
        QVERIFY(Keys({QStringLiteral("Escape")}));
        QTRY_VERIFY(!w.popup()->isVisible());
        QVERIFY(unchanged());
        QTRY_VERIFY(w.combo->hasFocus());
        // A click outside, on the window's empty margin.
        QVERIFY(w.open());
        QVERIFY(Keys({QStringLiteral("Down")}));
        QVERIFY(Click(w.window.mapToGlobal(QPoint(w.window.width() - 3, 3))));
        QTRY_VERIFY(!w.popup()->isVisible());
        QVERIFY(unchanged());
        QTRY_VERIFY(w.combo->hasFocus());
        // Tab in the list: closed unchanged, the focus on to the next control.
        QVERIFY(w.open());
        QVERIFY(Keys({QStringLiteral("Down"), QStringLiteral("Tab")}));
        QTRY_VERIFY(!w.popup()->isVisible());
        QVERIFY(unchanged());
        QTRY_VERIFY(w.after->hasFocus());
    }

    // A fixed list refuses a letter no entry starts with, in the list and in the edit field;
    // the keyboard opens it (F4, Alt+Down, Space) and chooses with Down and Enter.
    void fixedListByKeys()
    {
        TWindow w(ltFixed);
        QVERIFY(w.ready());
        QSignalSpy changes(w.combo, &TAutoCompleteCombo::OnChange);
        for (const QString &opener :
             {QStringLiteral("F4"), QStringLiteral("alt+Down"), QStringLiteral("space")}) {
            QVERIFY(Keys({opener}));
            QTRY_VERIFY(w.popup()->isVisible());
            QVERIFY(Keys({QStringLiteral("Escape")}));
            QTRY_VERIFY(!w.popup()->isVisible());
            QTRY_VERIFY(w.combo->hasFocus());
        }
        QVERIFY(Keys({QStringLiteral("F4")}));
        QTRY_VERIFY(w.popup()->ListBox->hasFocus());
        QVERIFY(Type(QStringLiteral("x")));
        QCOMPARE(w.popup()->Editor->text(), QString());
        QVERIFY(Type(QStringLiteral("p")));
        QTRY_VERIFY(w.popup()->Editor->hasFocus());
        QCOMPARE(w.popup()->Editor->text(), QStringLiteral("p"));
        QVERIFY(Type(QStringLiteral("q")));
        QCOMPARE(w.popup()->Editor->text(), QStringLiteral("p"));
        QVERIFY(Type(QStringLiteral("u")));
        QCOMPARE(w.popup()->Editor->text(), QStringLiteral("pu"));
        QVERIFY(Keys({QStringLiteral("Return")}));
        QTRY_VERIFY(!w.popup()->isVisible());
        QCOMPARE(changes.count(), 1);
        QCOMPARE(w.combo->ItemIndex(), 3);
        QCOMPARE(w.combo->Text(), QStringLiteral("Pump"));
        // Up Up Enter from the chosen entry: opened on a choice, the list keeps the items' order.
        QVERIFY(Keys({QStringLiteral("F4")}));
        QTRY_VERIFY(w.popup()->ListBox->hasFocus());
        QCOMPARE(w.popup()->ListTexts().last(), QStringLiteral("Pump"));
        QVERIFY(Keys({QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return")}));
        QTRY_VERIFY(!w.popup()->isVisible());
        QCOMPARE(changes.count(), 2);
        QCOMPARE(w.combo->Text(), QStringLiteral("Tank1.Temp"));
        QCOMPARE(w.combo->ItemIndex(), 1);
    }

    // The in-place popup over a word of a line edit: a list running empty closes it and the
    // typed text is taken over; Backspace in its empty edit field reaches the line edit.
    void inplaceList()
    {
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        auto *edit = new QLineEdit(&window);
        layout->addWidget(edit);
        window.setGeometry(40, 40, 300, 50);
        window.show();
        window.activateWindow();
        edit->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&window, 20000) && Xdo::Send({}));
        TInplacePopup popup(edit);
        popup.Items() = tanks();
        const auto open = [&] {
            popup.AutoCompleteRect
                = QRect(edit->mapToGlobal(QPoint(0, 0)), QSize(100, edit->height()));
            popup.Open();
            return QTest::qWaitFor([&] { return popup.Editor->hasFocus(); });
        };
        QVERIFY(open());
        QVERIFY(!popup.BtnPaintBox->isVisible());
        QCOMPARE(popup.ListTexts(), (QStringList{"Level", "Temp"}));
        QVERIFY(Type(QStringLiteral("x")));
        QTRY_VERIFY(!popup.isVisible());
        QCOMPARE(popup.closedWith, QStringList{"Tank1.x"});
        QTRY_VERIFY(edit->hasFocus());

        edit->setText(QStringLiteral("abc"));
        QVERIFY(open());
        QVERIFY(Keys(QStringList(7, QStringLiteral("BackSpace"))));
        QTRY_VERIFY(!popup.isVisible());
        QTRY_COMPARE(edit->text(), QStringLiteral("ab"));
        QCOMPARE(popup.closedWith.last(), QString());
        QVERIFY(edit->hasFocus());
    }
};

ZELVO_TEST_MAIN_ON_OWN_DISPLAY(TAutoCompleteHandTest)
#include "tst_autocompletehand.moc"
