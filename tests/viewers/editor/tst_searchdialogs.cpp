// The search and replace dialogs: their properties, and a page's run of a dialog over search
// settings with keys typed into it (the history rules, Enter and Escape, the dialog modal to and
// centred on its owner with the search text focused and selected).
#include "viewers/editor/ttextreplacedialog.h"
#include "viewers/editor/ttextsearchsettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>

Q_DECLARE_METATYPE(TTextSearchSettings)

static bool operator==(const TTextSearchSettings &a, const TTextSearchSettings &b)
{
    return a.SearchBackwards == b.SearchBackwards && a.SearchCaseSensitive == b.SearchCaseSensitive
           && a.SearchFromCursor == b.SearchFromCursor
           && a.SearchInSelectionOnly == b.SearchInSelectionOnly
           && a.SearchWholeWords == b.SearchWholeWords
           && a.SearchRegularExpression == b.SearchRegularExpression && a.SearchText == b.SearchText
           && a.SearchTextHistory == b.SearchTextHistory && a.ReplaceText == b.ReplaceText
           && a.ReplaceTextHistory == b.ReplaceTextHistory;
}

// Failure messages show the settings.
static char *toString(const TTextSearchSettings &s)
{
    const QString text
        = QStringLiteral("flags %1%2%3%4%5%6 text \"%7\" history \"%8\" replace \"%9\" "
                         "history \"%10\"")
              .arg(s.SearchBackwards)
              .arg(s.SearchCaseSensitive)
              .arg(s.SearchFromCursor)
              .arg(s.SearchInSelectionOnly)
              .arg(s.SearchWholeWords)
              .arg(s.SearchRegularExpression)
              .arg(s.SearchText, s.SearchTextHistory, s.ReplaceText, s.ReplaceTextHistory);
    return qstrdup(text.toUtf8().replace("\r\n", "|").constData());
}

namespace {

QString lines(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list << QString::fromUtf8(item);
    return list.join(QStringLiteral("\r\n"));
}

// What the dialog looked like when it came up.
struct TShown
{
    bool seen = false;
    bool windowModal = false;
    bool centred = false;
    bool focusInSearchText = false;
    QString selected;
    QString caption;
};

// Runs the dialog as a page does, over owner; when it shows, types keys into the focused widget
// (tab moves to the replacement text) and ends it with the last key.
bool runDialog(QWidget *owner,
               TTextSearchSettings &settings,
               bool replace,
               const QStringList &typed,
               Qt::Key endKey,
               TShown &shown)
{
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = owner->findChild<TTextSearchDialog *>();
        if (!dialog || !dialog->isVisible() || shown.seen)
            return;
        shown.seen = true;
        shown.windowModal = dialog->isModal() && dialog->windowModality() == Qt::WindowModal;
        shown.centred = dialog->frameGeometry().center() == owner->frameGeometry().center();
        // An editable combo box holds the focus itself and hands keys to its line edit.
        shown.focusInSearchText = dialog->focusWidget() == dialog->cbSearchText
                                  || dialog->focusWidget() == dialog->cbSearchText->lineEdit();
        shown.selected = dialog->cbSearchText->lineEdit()->selectedText();
        shown.caption = dialog->windowTitle();
        for (qsizetype i = 0; i < typed.size(); ++i) {
            if (i > 0) {
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
                // A window the offscreen platform never activates gets no focus-in selection.
                QTest::keyClick(dialog->focusWidget(), Qt::Key_A, Qt::ControlModifier);
            }
            if (!typed.at(i).isEmpty())
                QTest::keyClicks(dialog->focusWidget(), typed.at(i));
            else
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Delete);
        }
        QTest::keyClick(dialog->focusWidget(), endKey);
        // A key that ended nothing: close it, so that the test reports instead of hanging.
        QTimer::singleShot(0, dialog, [dialog] {
            if (dialog->isVisible())
                dialog->done(QDialog::Rejected + 100);
        });
    });
    poll.start(5);
    return ExecuteTextSearchDialog(owner, settings, replace, true);
}

} // namespace

class TestSearchDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        fOwner.setGeometry(200, 150, 700, 500);
        fOwner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fOwner));
    }

    void propertiesRoundTrip()
    {
        TTextReplaceDialog dialog(&fOwner);
        QCOMPARE(dialog.SearchBackwards(), false); // forward by default
        QCOMPARE(dialog.SearchTextHistory(), QString());
        const std::initializer_list<
            std::pair<void (TTextSearchDialog::*)(bool), bool (TTextSearchDialog::*)() const>>
            flags = {
                {&TTextSearchDialog::SetSearchBackwards, &TTextSearchDialog::SearchBackwards},
                {&TTextSearchDialog::SetSearchCaseSensitive,
                 &TTextSearchDialog::SearchCaseSensitive},
                {&TTextSearchDialog::SetSearchWholeWords, &TTextSearchDialog::SearchWholeWords},
                {&TTextSearchDialog::SetSearchFromCursor, &TTextSearchDialog::SearchFromCursor},
                {&TTextSearchDialog::SetSearchInSelectionOnly,
                 &TTextSearchDialog::SearchInSelectionOnly},
                {&TTextSearchDialog::SetSearchRegularExpression,
                 &TTextSearchDialog::SearchRegularExpression},
            };
        // Each flag alone, so that two properties sharing one control would show.
        for (const auto &[set, get] : flags) {
            (dialog.*set)(true);
            int on = 0;
            for (const auto &[set2, get2] : flags)
                on += (dialog.*get2)() ? 1 : 0;
            QCOMPARE(on, 1);
            QVERIFY((dialog.*get)());
            (dialog.*set)(false);
            QVERIFY(!(dialog.*get)());
        }

        // The texts survive a history written after them; a history reads back its first ten
        // lines, whatever line breaks it was written with.
        dialog.SetSearchText("needle");
        dialog.SetReplaceText("thread");
        dialog.SetSearchTextHistory("a\r\nb\nc\rd\r\n");
        dialog.SetReplaceTextHistory(
            lines({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
        QCOMPARE(dialog.SearchText(), "needle");
        QCOMPARE(dialog.ReplaceText(), "thread");
        QCOMPARE(dialog.SearchTextHistory(), lines({"a", "b", "c", "d"}));
        QCOMPARE(dialog.ReplaceTextHistory(),
                 lines({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
        QCOMPARE(dialog.cbReplaceText->count(), 12); // only reading cuts
        dialog.SetSearchTextHistory("");
        QCOMPARE(dialog.cbSearchText->count(), 0);
        QCOMPARE(dialog.SearchText(), "needle");
    }

    void translatedTexts()
    {
        TTextSearchDialog search(&fOwner);
        TTextReplaceDialog replace(&fOwner);
        QCOMPARE(search.windowTitle(), "Search Text");
        QCOMPARE(search.gbSearchOptions->title(), "Options");
        QCOMPARE(search.rbBackward->text(), "&Backward");
        QCOMPARE(search.btnCancel->text(), "Cancel");
        QCOMPARE(replace.Label2->text(), "&Replace with:");
        QCOMPARE(replace.cbRegularExpression->text(), "&Regular expression");
    }

    void runOverSettings_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::addColumn<TTextSearchSettings>("before");
        QTest::addColumn<QStringList>("typed"); // search text, then replacement; "" clears
        QTest::addColumn<int>("endKey");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<TTextSearchSettings>("after");

        TTextSearchSettings start;
        start.SearchText = "abc";
        start.SearchTextHistory = lines({"abc", "xyz"});
        start.ReplaceText = "old";
        start.ReplaceTextHistory = lines({"old"});
        start.SearchWholeWords = true;
        start.SearchRegularExpression = true;
        start.SearchBackwards = true;

        TTextSearchSettings capitals = start;
        capitals.SearchText = "ABC";
        capitals.SearchTextHistory = lines({"ABC", "xyz"});
        QTest::newRow("capitals replace the entry")
            << false << start << QStringList{"ABC"} << int(Qt::Key_Return) << true << capitals;

        TTextSearchSettings older = start;
        older.SearchText = "XYZ";
        older.SearchTextHistory = lines({"XYZ", "abc"});
        QTest::newRow("an older entry moves up")
            << false << start << QStringList{"XYZ"} << int(Qt::Key_Enter) << true << older;

        TTextSearchSettings fresh = start;
        fresh.SearchText = "new";
        fresh.SearchTextHistory = lines({"new", "abc", "xyz"});
        QTest::newRow("new text on top")
            << false << start << QStringList{"new"} << int(Qt::Key_Return) << true << fresh;

        TTextSearchSettings empty = start;
        empty.SearchText = "";
        QTest::newRow("empty text adds nothing")
            << false << start << QStringList{""} << int(Qt::Key_Return) << true << empty;

        QTest::newRow("Escape changes nothing")
            << false << start << QStringList{"new"} << int(Qt::Key_Escape) << false << start;

        TTextSearchSettings replaced = start;
        replaced.SearchText = "xyz";
        replaced.SearchTextHistory = lines({"xyz", "abc"});
        replaced.ReplaceText = "OLD";
        replaced.ReplaceTextHistory = lines({"OLD"});
        QTest::newRow("replace: both histories") << true << start << QStringList{"xyz", "OLD"}
                                                 << int(Qt::Key_Return) << true << replaced;
        QTest::newRow("replace: Escape")
            << true << start << QStringList{"xyz", "OLD"} << int(Qt::Key_Escape) << false << start;
    }
    void runOverSettings()
    {
        QFETCH(bool, replace);
        QFETCH(TTextSearchSettings, before);
        QFETCH(QStringList, typed);
        QFETCH(int, endKey);
        QFETCH(bool, accepted);
        QFETCH(TTextSearchSettings, after);

        TTextSearchSettings settings = before;
        TShown shown;
        QCOMPARE(runDialog(&fOwner, settings, replace, typed, Qt::Key(endKey), shown), accepted);
        QVERIFY(shown.seen);
        QVERIFY(shown.windowModal);
        QVERIFY(shown.centred);
        QVERIFY(shown.focusInSearchText);
        QCOMPARE(shown.selected, before.SearchText);
        QCOMPARE(shown.caption, "Search Text");
        QCOMPARE(settings, after);
    }

    void twelveSearchesKeepTheTenLatest()
    {
        TTextSearchSettings settings;
        QStringList expected;
        for (int i = 1; i <= 12; ++i) {
            TShown shown;
            const QString text = QStringLiteral("text %1").arg(i);
            QVERIFY(runDialog(&fOwner, settings, false, {text}, Qt::Key_Return, shown));
            expected.prepend(text);
        }
        QCOMPARE(settings.SearchTextHistory, expected.mid(0, 10).join("\r\n"));
        QCOMPARE(settings.SearchText, "text 12");
    }

    void sharedSettingsStartEmpty()
    {
        QVERIFY(SharedSearchSettings() == TTextSearchSettings());
        SharedSearchSettings().SearchText = "kept";
        QCOMPARE(SharedSearchSettings().SearchText, "kept");
    }

private:
    QWidget fOwner;
};

QTEST_MAIN(TestSearchDialogs)
#include "tst_searchdialogs.moc"
