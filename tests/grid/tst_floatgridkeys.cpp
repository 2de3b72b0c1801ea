// The data grid's editing without a hand at the keyboard: stepping values per kind of cell, the
// text of a copy, the parsing and placing of a paste with its marks and reports, clearing, the
// edited cell's mark surviving a reset of the marks, the in-cell controls hidden by a change, and
// the editor typing the locale's decimal separator from the numeric pad.
#include "grid/tfloatgrid.h"
#include "grid/tinplaceedit.h"

#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QTest>
#include <QTimer>

#include <tuple>
#include <vector>

namespace {

// A data grid inside a parent (so it is set up), one fixed row and column, formats by column.
struct TFixture
{
    QWidget parent;
    TFloatGrid *grid;
    std::vector<std::tuple<int, int, TFloatGridChangedState>> reports;

    TFixture(const QStringList &formats, int cols, int rows)
    {
        grid = new TFloatGrid(&parent);
        grid->SetFormatType(ftColumn);
        grid->SetFormats(formats);
        grid->SetColCount(cols);
        grid->SetRowCount(rows);
        grid->SetOnChanged([this](TFloatGrid *sender) {
            reports.emplace_back(
                sender->ChangedCol(), sender->ChangedRow(), sender->ChangedState());
        });
    }
    void fill(const QList<QStringList> &rows, int top = 1, int left = 1)
    {
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < rows[r].size(); ++c)
                grid->SetCells(left + c, top + r, rows[r][c]);
    }
    QStringList row(int r) const
    {
        QStringList cells;
        for (int c = 1; c < grid->ColCount(); ++c)
            cells << grid->Cells(c, r);
        return cells;
    }
    QString marks() const
    {
        QString rows;
        QString cols;
        for (int r = 0; r < grid->RowCount(); ++r)
            rows += grid->GetBoolList(r, 1) ? u'1' : u'.';
        for (int c = 0; c < grid->ColCount(); ++c)
            cols += grid->GetBoolList(c, 2) ? u'1' : u'.';
        return rows + u'/' + cols;
    }
};

// Counts the questions a paste asks and answers each with Cancel, so that a question that
// should not come cannot hold the test.
struct TQuestionWatch
{
    int asked = 0;
    QTimer timer;
    TQuestionWatch()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                ++asked;
                modal->close();
            }
        });
        timer.start();
    }
};

TComboItems items(std::initializer_list<std::pair<const char *, qint64>> entries)
{
    TComboItems list;
    for (const auto &[text, object] : entries)
        list.Add(QString::fromUtf8(text), object);
    return list;
}

} // namespace

class TestFloatGridKeys : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void stepCellPerFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("expected");
        QTest::newRow("b up") << "b"
                              << "0" << 1 << "1";
        QTest::newRow("b down") << "b"
                                << "1" << -1 << "0";
        QTest::newRow("list never below 0") << "[a,b,c]"
                                            << "0" << -1 << "0";
        QTest::newRow("list past its items") << "[a,b,c]"
                                             << "2" << 1 << "3";
        QTest::newRow("typed list") << "#[a,b,c]#"
                                    << "1" << 1 << "2";
        QTest::newRow("index up") << "lookuplist index"
                                  << "1" << 1 << "2";
        QTest::newRow("index kept at the end") << "lookuplist index"
                                               << "2" << 1 << "2";
        QTest::newRow("index kept at 0") << "lookuplist index"
                                         << "0" << -1 << "0";
        QTest::newRow("object to the next") << "lookuplist object"
                                            << "20" << 1 << "30";
        QTest::newRow("object at the end") << "lookuplist object"
                                           << "30" << 1 << "30";
        QTest::newRow("object unknown") << "lookuplist object"
                                        << "99" << -1 << "99";
        QTest::newRow("string to the next") << "lookuplist string"
                                            << "b" << 1 << "c";
        QTest::newRow("string at the start") << "lookuplist string"
                                             << "a" << -1 << "a";
        QTest::newRow("string unknown to the first") << "lookuplist string"
                                                     << "zz" << 1 << "a";
        QTest::newRow("number") << "0.00"
                                << "1.5" << 1 << "2.5";
        QTest::newRow("number at its limit") << "lim"
                                             << "9.5" << 1 << "10";
        QTest::newRow("number below its limit") << "lim"
                                                << "0.5" << -1 << "0";
        QTest::newRow("text") << "$"
                              << "t" << 1 << "t";
        QTest::newRow("date text") << "t"
                                   << "x" << 1 << "x";
    }
    void stepCellPerFormat()
    {
        QFETCH(QString, format);
        QFETCH(QString, start);
        QFETCH(int, step);
        QFETCH(QString, expected);
        const bool limited = format == QLatin1String("lim");
        TFixture f({QString(), limited ? QStringLiteral("0.00") : format}, 2, 2);
        if (limited)
            f.grid->SetLimits({QString(), QStringLiteral("0,10")});
        const TComboItems list = items({{"a", 10}, {"b", 20}, {"c", 30}});
        f.grid->Formats().SetObject(1, &list);
        f.grid->SetCells(1, 1, start);
        f.grid->StepCell(1, 1, step);
        QCOMPARE(f.grid->Cells(1, 1), expected);
    }

    // The selection as text: tabs between cells, CR LF after every row, blanks trimmed, "***"
    // for a secret; the values in their unit or as shown. The whole grid keeps its headers as
    // they are.
    void copyText()
    {
        TFixture f({QString(),
                    QStringLiteral("0.0"),
                    QStringLiteral("$"),
                    QStringLiteral("*"),
                    QStringLiteral("b")},
                   5,
                   3);
        f.grid->SetValueNames({QString(), QStringLiteral("Length=0,*2")});
        f.grid->SetCells(1, 0, QStringLiteral(" Length "));
        f.fill({{"1.26", "  two words ", "pw", "1"}, {"-3", "", "", "0"}});
        f.grid->SetSelection({1, 1, 4, 2});
        f.grid->CopyToClipboard(false);
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("2.52\ttwo words\t***\t1\r\n-6\t\t***\t0\r\n"));
        f.grid->CopyToClipboard(true);
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("2.5\ttwo words\t***\tTrue\r\n-6.0\t\t***\tFalse\r\n"));
        f.grid->SetSelection({2, 1, 2, 1});
        f.grid->CopyToClipboard(false);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("two words\r\n"));

        f.grid->CopyAlltoClipboard(true);
        const QStringList lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0), QStringLiteral("\t Length \t\t\t"));
        QCOMPARE(lines.at(1), QStringLiteral("\t2.5\ttwo words\t***\tTrue"));
        QVERIFY(lines.at(3).isEmpty());
    }

    void splitPasteText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("listSeparator");
        QTest::addColumn<QList<QStringList>>("expected");
        using L = QList<QStringList>;
        QTest::newRow("tab beats the list separator") << "1,5\t2\r\n3\t4,5"
                                                      << "," << L{{"1,5", "2"}, {"3", "4,5"}};
        QTest::newRow("list separator") << "a;b;c"
                                        << ";" << L{{"a", "b", "c"}};
        QTest::newRow("neither") << "a b\r\nc"
                                 << "," << L{{"a b"}, {"c"}};
        QTest::newRow("final CR LF") << "1\t2\r\n3\t4\r\n"
                                     << "," << L{{"1", "2"}, {"3", "4"}};
        QTest::newRow("LF and CR") << "1\n2\r3\n"
                                   << "," << L{{"1"}, {"2"}, {"3"}};
        QTest::newRow("empty line kept inside") << "1\r\n\r\n2"
                                                << "," << L{{"1"}, {""}, {"2"}};
        QTest::newRow("space with double blanks") << "  a   b  \r\nc  d"
                                                  << " " << L{{"a", "b"}, {"c", "d"}};
        QTest::newRow("one value") << "7"
                                   << "," << L{{"7"}};
    }
    void splitPasteText()
    {
        QFETCH(QString, text);
        QFETCH(QString, listSeparator);
        QFETCH(QList<QStringList>, expected);
        QCOMPARE(TFloatGrid::SplitPasteText(text, listSeparator.at(0)), expected);
    }

    // Two rows pasted at the first data cell of three: four cells, the selection on them, both
    // rows and columns marked and reported as pasted; the row below keeps its text, and the
    // final line break asks no question although the grid may grow.
    void pasteBlock()
    {
        TFixture f(
            {QString(), QStringLiteral("$"), QStringLiteral("$"), QStringLiteral("$")}, 4, 4);
        f.grid->SetMayAddDelRows(true);
        f.fill({{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}});
        f.grid->ClearUpdate();
        f.grid->SetSelection({1, 2, 1, 2});
        auto *button = new QWidget(f.grid->viewport());
        button->setObjectName(QStringLiteral("GridButton"));
        button->show();
        QApplication::clipboard()->setText(QStringLiteral("1\t2\r\n3\t4\r\n"));
        TQuestionWatch watch;
        f.grid->PasteFromClipboard();
        QCOMPARE(watch.asked, 0);
        QVERIFY(button->isHidden());
        QCOMPARE(f.grid->RowCount(), 4);
        QCOMPARE(f.row(1), (QStringList{"a", "b", "c"}));
        QCOMPARE(f.row(2), (QStringList{"1", "2", "f"}));
        QCOMPARE(f.row(3), (QStringList{"3", "4", "i"}));
        QCOMPARE(f.grid->Selection(), (TGridRect{1, 2, 2, 3}));
        QCOMPARE(f.marks(), QStringLiteral("..11/.11."));
        // Each pasted cell is reported as pasted, once.
        std::vector<std::tuple<int, int, TFloatGridChangedState>> pasted;
        for (const auto &report : f.reports) {
            if (std::get<2>(report) == csPaste)
                pasted.push_back(report);
        }
        QCOMPARE(pasted.size(), size_t(4));
        QCOMPARE(pasted.front(), std::make_tuple(1, 2, csPaste));
        QCOMPARE(pasted.back(), std::make_tuple(2, 3, csPaste));
        QCOMPARE(f.grid->ChangedState(), csUser);
    }

    // One value fills every selected cell; the numbers are read in the locale and the cell's
    // unit.
    void pasteOneValueFillsTheSelection()
    {
        TFixture f(
            {QString(), QStringLiteral("0.00"), QStringLiteral("0.00"), QStringLiteral("0.00")},
            4,
            4);
        f.grid->SetValueNames({QString(), QString(), QStringLiteral("Half=0,*0.5")});
        f.grid->SetSelection({1, 1, 2, 3});
        QApplication::clipboard()->setText(QStringLiteral("2.5\r\n"));
        f.grid->PasteFromClipboard();
        for (int r = 1; r <= 3; ++r) {
            QCOMPARE(f.grid->GetCell(1, r), 2.5);
            QCOMPARE(f.grid->GetCell(2, r), 5.0);
            QCOMPARE(f.grid->Cells(3, r), QString());
        }
        QCOMPARE(f.grid->Selection(), (TGridRect{1, 1, 2, 3}));
    }

    // A text larger than a grid that may not grow fills what fits without a question; with an
    // OnModify handler each missing row is asked for, and the rows it adds are filled.
    void pasteLargerThanTheGrid()
    {
        const QString text = QStringLiteral("1\t2\t3\r\n4\t5\t6\r\n7\t8\t9\r\n");
        {
            TFixture f({QString(), QStringLiteral("$"), QStringLiteral("$")}, 3, 3);
            f.grid->SetSelection({1, 1, 1, 1});
            QApplication::clipboard()->setText(text);
            TQuestionWatch watch;
            f.grid->PasteFromClipboard();
            QCOMPARE(watch.asked, 0);
            QCOMPARE(f.grid->ColCount(), 3);
            QCOMPARE(f.grid->RowCount(), 3);
            QCOMPARE(f.row(1), (QStringList{"1", "2"}));
            QCOMPARE(f.row(2), (QStringList{"4", "5"}));
            QCOMPARE(f.grid->Selection(), (TGridRect{1, 1, 2, 2}));
        }
        {
            TFixture f({QString(), QStringLiteral("$"), QStringLiteral("$")}, 3, 3);
            std::vector<std::tuple<int, int, TGridModifyOption>> asked;
            f.grid->SetOnModify(
                [&](TFloatGrid *sender, int row, int col, TGridModifyOption option, bool &) {
                    asked.emplace_back(row, col, option);
                    sender->AddRow();
                });
            f.grid->SetSelection({1, 1, 1, 1});
            QApplication::clipboard()->setText(text);
            f.grid->PasteFromClipboard();
            QCOMPARE(asked.size(), size_t(1));
            QCOMPARE(asked.front(), std::make_tuple(2, 0, gmoInsertRow));
            QCOMPARE(f.row(3), (QStringList{"7", "8"}));
        }
    }

    // Nothing is pasted into a grid that may not be edited, nor from an empty clipboard, nor
    // into cells that the user may not change.
    void pasteRefused()
    {
        TFixture f({QString(), QStringLiteral("$"), QStringLiteral("r$")}, 3, 2);
        f.fill({{"a", "b"}});
        f.grid->SetSelection({1, 1, 1, 1});
        QApplication::clipboard()->setText(QStringLiteral("x\ty"));
        f.grid->SetMayEdit(false);
        f.grid->PasteFromClipboard();
        QCOMPARE(f.row(1), (QStringList{"a", "b"}));
        f.grid->SetMayEdit(true);
        f.grid->PasteFromClipboard();
        QCOMPARE(f.row(1), (QStringList{"x", "b"}));
        QApplication::clipboard()->clear();
        f.grid->SetSelection({1, 1, 2, 1});
        f.grid->PasteFromClipboard();
        QCOMPARE(f.row(1), (QStringList{"x", "b"}));
    }

    // Clearing the selection empties its cells (their IDs too when asked) but leaves read-only
    // ones, marks its rows and columns and reports each cell as cleared. Clearing the grid
    // empties every data cell, keeps the headers and resets every ID.
    void clearing()
    {
        TFixture f(
            {QString(), QStringLiteral("$"), QStringLiteral("r$"), QStringLiteral("0.00")}, 4, 4);
        f.grid->SetCells(1, 0, QStringLiteral("Head"));
        f.fill({{"a", "b", "1"}, {"d", "e", "2"}, {"g", "h", "3"}});
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                f.grid->SetCellID(c, r, 10 * r + c);
        f.grid->ClearUpdate();
        f.grid->SetSelection({1, 1, 2, 2});
        f.grid->ClearSelection(false);
        QCOMPARE(f.row(1), (QStringList{"", "b", "1"}));
        QCOMPARE(f.row(2), (QStringList{"", "e", "2"}));
        QCOMPARE(f.grid->GetCellID(1, 1), 11);
        QCOMPARE(f.marks(), QStringLiteral(".11./.11."));
        QCOMPARE(f.reports.size(), size_t(4));
        QCOMPARE(f.reports.front(), std::make_tuple(1, 1, csClear));

        f.grid->SetSelection({3, 2, 3, 3});
        f.grid->ClearSelection(true);
        QCOMPARE(f.grid->Cells(3, 2), QString());
        QCOMPARE(f.grid->GetCellID(3, 3), -1);
        QCOMPARE(f.grid->GetCellID(3, 1), 13);

        f.grid->ClearUpdate();
        f.reports.clear();
        f.grid->Clear();
        QCOMPARE(f.grid->Cells(1, 0), QStringLiteral("Head"));
        for (int r = 1; r < 4; ++r)
            QCOMPARE(f.row(r), (QStringList{"", "", ""}));
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                QCOMPARE(f.grid->GetCellID(c, r), -1);
        QCOMPARE(f.marks(), QStringLiteral(".111/.111"));
        QCOMPARE(f.reports.size(), size_t(9));
        QCOMPARE(std::get<2>(f.reports.back()), csClear);
    }

    // While the editor is open, resetting the marks keeps its cell marked; a change hides the
    // in-cell button and runs OnChange.
    void editedCellStaysMarked()
    {
        TFixture f({QString(), QStringLiteral("$"), QStringLiteral("$")}, 3, 3);
        auto *button = new QWidget(f.grid->viewport());
        button->setObjectName(QStringLiteral("GridButton"));
        int changes = 0;
        f.grid->SetOnChange([&changes](TFloatGrid *) { ++changes; });
        f.parent.resize(300, 200);
        f.parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.parent));
        f.grid->setFocus();
        f.grid->SetCol(1);
        f.grid->SetRow(1);
        f.grid->SetCells(2, 2, QStringLiteral("x"));
        f.grid->StoreCellText(2, 2, QStringLiteral("y"), false);
        f.grid->SetOptions(f.grid->Options() | goEditing);
        f.grid->ShowEditor();
        QVERIFY(f.grid->InplaceEditor() && f.grid->InplaceEditor()->isVisible());
        button->show();
        f.grid->StoreCellText(1, 1, QStringLiteral("typed"), false);
        QVERIFY(button->isHidden());
        QCOMPARE(changes, 2);
        f.grid->ClearUpdate();
        QCOMPARE(f.marks(), QStringLiteral(".1./.1."));
        f.grid->HideEditor();
        f.grid->ClearUpdate();
        QCOMPARE(f.marks(), QStringLiteral(".../..."));
    }

    // The numeric pad's decimal key types the locale's separator into the editor; the main
    // row's full stop stays a full stop.
    void keypadDecimalTypesTheLocalesSeparator()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        TFixture f({QString(), QStringLiteral("$")}, 2, 2);
        f.parent.resize(300, 200);
        f.parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.parent));
        f.grid->setFocus();
        f.grid->SetOptions(f.grid->Options() | goEditing);
        f.grid->ShowEditor();
        TInplaceEdit *editor = f.grid->InplaceEditor();
        QVERIFY(editor && editor->isVisible());
        QTest::keyClicks(editor, QStringLiteral("1"));
        QTest::keyClick(editor, Qt::Key_Period, Qt::KeypadModifier);
        QTest::keyClicks(editor, QStringLiteral("5."));
        QCOMPARE(editor->text(), QStringLiteral("1,5."));
        QCOMPARE(f.grid->Cells(1, 1), QStringLiteral("1,5."));
    }
};

QTEST_MAIN(TestFloatGridKeys)
#include "tst_floatgridkeys.moc"
