// Text split into a data grid's cells by the import dialog, without showing it: the cut of a line
// by delimiter, qualifier, column list and fixed positions; the preview and the target filled
// with appended rows and columns; the column list; the delimiter guess; files from Windows.
#include "grid/tfloatgrid.h"
#include "grid/timporttableform.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <QTextCursor>
#include <sys/stat.h>

#include <memory>

namespace {

// Rows of the data cells joined by "|".
QStringList dataRows(const TFloatGrid &grid)
{
    // A row of empty cells gives bare separators, "|" for two columns, so a blanked row can be
    // told from a missing one.
    QStringList rows;
    for (int r = grid.FixedRows(); r < grid.RowCount(); ++r) {
        QStringList row;
        for (int c = grid.FixedCols(); c < grid.ColCount(); ++c)
            row << grid.Cells(c, r);
        rows << row.join(u'|');
    }
    return rows;
}

// A target of two data columns and two data rows under a header row and column, filled with
// old values that an import replaces.
struct TTarget
{
    TFloatGrid grid;
    // The two flags decide whether the import may change the number of rows or columns. A form
    // keeps a pointer to the grid, so the target has to be declared before its form and so outlive
    // it.
    explicit TTarget(bool addRows = false, bool addCols = false)
    {
        grid.SetFixedRows(1);
        grid.SetFixedCols(1);
        // Three columns and rows include the fixed ones, which leaves data cells 1 and 2 in each
        // direction.
        grid.SetColCount(3);
        grid.SetRowCount(3);
        grid.SetFormats({QString(), QStringLiteral("$"), QStringLiteral("$")});
        grid.SetMayAddDelRows(addRows);
        grid.SetMayAddDelCols(addCols);
        for (int r = 1; r < 3; ++r)
            for (int c = 1; c < 3; ++c)
                grid.SetCells(c, r, QStringLiteral("old"));
    }
};

std::unique_ptr<TImportTableForm> openForm(TFloatGrid &target, const QString &text)
{
    auto form = std::make_unique<TImportTableForm>(&target);
    // The text goes in before FormShow(), which is called by hand as the dialog is never shown. On
    // return the preview and the column list already match the text.
    form->RichEdit1->setPlainText(text);
    form->FormShow();
    return form;
}

} // namespace

class TestImportTable : public QObject
{
    Q_OBJECT

private slots:
    void splitLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<QString>("qualifier");
        // One character per column of the list, "1" for checked. An empty string means no list,
        // and then all columns are kept.
        QTest::addColumn<QString>("checked");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("comma") << "a,b,c"
                               << ","
                               << "\""
                               << "" << QStringList{"a", "b", "c"};
        // The qualifiers enclose the field and do not become part of it.
        QTest::newRow("qualified") << "\"x\",y"
                                   << ","
                                   << "\""
                                   << "" << QStringList{"x", "y"};
        QTest::newRow("no qualifier keeps the quotes") << "\"x\",y"
                                                       << ","
                                                       << ""
                                                       << "" << QStringList{"\"x\"", "y"};
        // Inside a qualified field two qualifiers stand for one, and the last single one closes
        // the field: the cell is say "hi".
        QTest::newRow("doubled qualifier is one") << "\"say \"\"hi\"\"\",b"
                                                  << ","
                                                  << "\""
                                                  << "" << QStringList{"say \"hi\"", "b"};
        // After the a, the doubled quote is text and leaves the field open, so the comma behind it
        // is text too; the quote after b closes the field.
        QTest::newRow("own export: quote and delimiter inside") << "\"a\"\",b\",c"
                                                                << ","
                                                                << "\""
                                                                << "" << QStringList{"a\",b", "c"};
        // The blank between the closing qualifier and the delimiter belongs to neither field and
        // is dropped.
        QTest::newRow("single quote qualifier") << "'p,q' ,r"
                                                << ","
                                                << "'"
                                                << "" << QStringList{"p,q", "r"};
        // Without a closing qualifier the delimiter no longer splits, and the rest of the line is
        // one field.
        QTest::newRow("unclosed qualifier takes the rest") << "\"abc,def"
                                                           << ","
                                                           << "\""
                                                           << "" << QStringList{"abc,def"};
        QTest::newRow("comma empties") << "a,,b"
                                       << ","
                                       << "\""
                                       << "" << QStringList{"a", "", "b"};
        QTest::newRow("tab empties") << "a\t\tb"
                                     << "\t"
                                     << "\""
                                     << "" << QStringList{"a", "", "b"};
        // The leading tab ends an empty first field instead of being trimmed as white space, or b
        // would slip into the first column. The carriage return at the end is dropped.
        QTest::newRow("leading tab keeps the first column empty")
            << "\tb\tc\r"
            << "\t"
            << "\""
            << "" << QStringList{"", "b", "c"};
        // For a blank as delimiter, runs count as one and those at either end of the line make no
        // field; the tab at the end is treated like a blank.
        QTest::newRow("blank merges runs") << "  a   b \t"
                                           << " "
                                           << "\""
                                           << "" << QStringList{"a", "b"};
        // The delimiter is matched as a whole string, and blanks around the fields are trimmed.
        QTest::newRow("other of two characters") << "a :: b::c"
                                                 << "::"
                                                 << "\""
                                                 << "" << QStringList{"a", "b", "c"};
        // An empty delimiter splits nowhere.
        QTest::newRow("empty other: one field") << "a,b"
                                                << ""
                                                << "\""
                                                << "" << QStringList{"a,b"};
        QTest::newRow("unchecked second") << "a,b,c"
                                          << ","
                                          << "\""
                                          << "101" << QStringList{"a", "c"};
        QTest::newRow("unchecked last is left out") << "a,b,c"
                                                    << ","
                                                    << "\""
                                                    << "110" << QStringList{"a", "b"};
        // The list covers two columns: a is unchecked and b checked. Fields beyond the list, c and
        // d, are kept.
        QTest::newRow("fields past the list count") << "a,b,c,d"
                                                    << ","
                                                    << "\""
                                                    << "01" << QStringList{"b", "c", "d"};
        // A line of blanks gives no cells at all, not one empty cell.
        QTest::newRow("blank line") << "   "
                                    << ","
                                    << "\""
                                    << "" << QStringList{};
    }

    void splitLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, delimiter);
        QFETCH(QString, qualifier);
        QFETCH(QString, checked);
        QFETCH(QStringList, cells);
        TImportLayout layout;
        layout.Delimiter = delimiter;
        // A null QChar stands for no qualifier; quotes are then ordinary text.
        layout.Qualifier = qualifier.isEmpty() ? QChar() : qualifier.at(0);
        for (QChar c : checked)
            layout.Checked << (c == u'1');
        QCOMPARE(TImportTableForm::SplitLine(line, layout), cells);
    }

    void fixedWidth()
    {
        TImportLayout layout;
        layout.FixedWidth = true;
        // Rows with no start or an end before the start define nothing.
        layout.Fields = {{1, 3}, {0, 4}, {5, 6}, {4, 2}, {6, 40}};
        QCOMPARE(TImportTableForm::SplitLine(QStringLiteral("ABC-DE"), layout),
                 (QStringList{"ABC", "DE", "E"}));
        // A qualified field loses its qualifiers, a doubled one inside standing for one.
        layout.Fields = {{1, 3}, {5, 8}};
        QCOMPARE(TImportTableForm::SplitLine(QStringLiteral("\"A\"-\"\"\"\""), layout),
                 (QStringList{"A", "\""}));
    }

    void appendedColumns()
    {
        for (const bool append : {false, true}) {
            TTarget target(false, true);
            auto form = openForm(target.grid, QStringLiteral("a,b,c\nd"));
            form->CheckBox2->setChecked(append);
            form->RadioButton3->setChecked(true);
            // Recomputes the preview and the column list from the current settings.
            form->Button1Click();
            // Without appending, the third field has no place: the preview keeps the target's two
            // data columns. With it, the preview grows to the longest line.
            QCOMPARE(form->StringGrid1->ColCount(), append ? 3 : 2);
            QCOMPARE(form->CheckListBox1->count(), append ? 3 : 2);
            form->ImportData(&target.grid);
            // The line "d" is shorter than the others, and its remaining cells are emptied, so no
            // "old" shows through.
            if (append)
                QCOMPARE(dataRows(target.grid), (QStringList{"a|b|c", "d||"}));
            else
                QCOMPARE(dataRows(target.grid), (QStringList{"a|b", "d|"}));
        }
        // A target that may not grow offers no appending.
        TTarget fixed;
        auto form = openForm(fixed.grid, QString());
        QVERIFY(!form->CheckBox2->isEnabled());
        QVERIFY(!form->CheckBox1->isEnabled());
        QVERIFY(!form->CheckBox1->isChecked());
    }

    void appendedRowsAndTheEmptyEditor()
    {
        {
            TTarget target(true);
            auto form = openForm(target.grid, QStringLiteral("1\t2\n3\t4\n5\t6\n"));
            // Appending rows is already switched on for a target that may grow, while the tests
            // for columns switch theirs on by hand.
            QVERIFY(form->CheckBox1->isChecked());
            form->ImportData(&target.grid);
            // The line break at the end of the text does not add a fourth, empty row.
            QCOMPARE(dataRows(target.grid), (QStringList{"1|2", "3|4", "5|6"}));
        }
        {
            // Without appending, only as many lines as the target has rows.
            TTarget target;
            auto form = openForm(target.grid, QStringLiteral("1\t2\n3\t4\n5\t6"));
            form->ImportData(&target.grid);
            QCOMPARE(dataRows(target.grid), (QStringList{"1|2", "3|4"}));
        }
        for (const bool fixedWidth : {false, true}) {
            for (const bool addRows : {false, true}) {
                TTarget target(addRows);
                auto form = openForm(target.grid, QString());
                form->RadioButton5->setChecked(fixedWidth);
                form->ImportData(&target.grid);
                // An empty text still clears the old values. When rows may be added, the count
                // follows the text and shrinks to one empty row; otherwise both rows stay and are
                // blanked. The way of splitting makes no difference.
                QCOMPARE(dataRows(target.grid),
                         addRows ? QStringList{"|"} : (QStringList{"|", "|"}));
            }
        }
    }

    void columnListFollowsThePreview()
    {
        TTarget target;
        // Four columns with one fixed leave three data columns, as many as the text has fields.
        target.grid.SetColCount(4);
        auto form = openForm(target.grid, QStringLiteral("a,b,c"));
        QCOMPARE(form->CheckListBox1->count(), 3);
        // Items count from 0 but their labels from 1.
        QCOMPARE(form->CheckListBox1->item(2)->text(), QStringLiteral("Column 3"));
        // Unchecking an item adds one, so that the preview keeps its width.
        form->CheckListBox1->item(1)->setCheckState(Qt::Unchecked);
        QCOMPARE(form->CheckListBox1->count(), 4);
        QCOMPARE(form->CheckListBox1->item(3)->checkState(), Qt::Checked);
        // With b left out, a and c fill two of the three columns. The fourth item stands for a
        // field this line does not have, so the last cell is empty.
        QCOMPARE(dataRows(*form->StringGrid1).value(0), QStringLiteral("a|c|"));
        form->CheckListBox1->item(1)->setCheckState(Qt::Checked);
        QCOMPARE(form->CheckListBox1->count(), 3);
        form->ImportData(&target.grid);
        QCOMPARE(dataRows(target.grid).value(0), QStringLiteral("a|b|c"));
    }

    void delimiterGuess_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("tab wins") << "a b,c\td"
                                  << "tab";
        // Only the first line is examined: the tab in the second would otherwise win over the
        // comma.
        QTest::newRow("comma") << "a b,c\nx\ty"
                               << "comma";
        QTest::newRow("blank") << "a b"
                               << "blank";
        QTest::newRow("nothing to go by") << "ab"
                                          << "other";
        // The line after the empty one has a comma, but it does not count, and the choice stays as
        // it was.
        QTest::newRow("empty first line") << "\na,b"
                                          << "other";
    }

    void delimiterGuess()
    {
        QFETCH(QString, text);
        QFETCH(QString, chosen);
        TTarget target;
        auto form = openForm(target.grid, QString());
        // Set beforehand so that "other" as a result means that the guess left the choice alone.
        // The guess runs on the change of text itself, as nothing else is called before the
        // buttons are read.
        form->RadioButton4->setChecked(true);
        form->RichEdit1->setPlainText(text);
        const QMap<QString, QRadioButton *> buttons{{"tab", form->RadioButton2},
                                                    {"comma", form->RadioButton3},
                                                    {"blank", form->RadioButton6},
                                                    {"other", form->RadioButton4}};
        // The name must be one of the four keys, since value() returns a null pointer for an
        // unknown one.
        QVERIFY(buttons.value(chosen)->isChecked());
    }

    void fixedWidthFromTheSelection()
    {
        TTarget target;
        auto form = openForm(target.grid, QStringLiteral("ABC-DE\nFGH-IJ"));
        form->RadioButton5->setChecked(true);
        QTextCursor cursor(form->RichEdit1->document());
        cursor.setPosition(0);
        // The cursor counts from 0 and stops behind the last character: 0 to 3 selects ABC, which
        // becomes the field from 1 to 3. In the same way 4 to 6 becomes 5 to 6.
        cursor.setPosition(3, QTextCursor::KeepAnchor);
        // The cursor is a separate object; the editor's selection changes only when it is handed
        // back.
        form->RichEdit1->setTextCursor(cursor);
        form->SpeedButton1Click();
        cursor.setPosition(4);
        cursor.setPosition(6, QTextCursor::KeepAnchor);
        form->RichEdit1->setTextCursor(cursor);
        form->SpeedButton1Click();
        // Each click appends a row to the field list, with the start in column 1 and the end in
        // column 2.
        QCOMPARE(form->FloatGrid1->Cells(1, 1), QStringLiteral("1"));
        QCOMPARE(form->FloatGrid1->Cells(2, 1), QStringLiteral("3"));
        QCOMPARE(form->FloatGrid1->Cells(1, 2), QStringLiteral("5"));
        QCOMPARE(form->FloatGrid1->Cells(2, 2), QStringLiteral("6"));
        // The preview has already followed the new fields; the cut to two rows leaves out any rows
        // beyond the text.
        QCOMPARE(dataRows(*form->StringGrid1).mid(0, 2), (QStringList{"ABC|DE", "FGH|IJ"}));
        form->ImportData(&target.grid);
        QCOMPARE(dataRows(target.grid), (QStringList{"ABC|DE", "FGH|IJ"}));
    }

    void filesFromWindowsAndUnreadableOnes()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("data.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The two escaped bytes are é and ï in the Windows Western code page and are not valid
        // UTF-8 in this place, so the loader has to notice that and decode them as single bytes.
        // The character after each escape must not be a hex digit, or C++ would take it as part of
        // the escape.
        file.write("Caf\xe9;na\xefve\r\n1;2\r\n");
        file.close();
        TTarget target;
        auto form = openForm(target.grid, QStringLiteral("keep,me"));
        QString error;
        QVERIFY(form->LoadEditorFile(path, &error));
        // Windows line ends become plain ones, and the last one leaves no empty line behind.
        QCOMPARE(form->RichEdit1->toPlainText(), QString::fromUtf8("Café;naïve\n1;2"));
        // No tab, comma or blank: the comma of the earlier text stays chosen.
        QVERIFY(form->RadioButton3->isChecked());
        form->RadioButton4->setChecked(true);
        // The delimiter of the "other" choice is read from this field at the import.
        form->Edit1->setText(QStringLiteral(";"));
        form->ImportData(&target.grid);
        QCOMPARE(dataRows(target.grid), (QStringList{QString::fromUtf8("Café|naïve"), "1|2"}));

        const QString missing = folder.filePath(QStringLiteral("gone.txt"));
        QVERIFY(!form->LoadEditorFile(missing, &error));
        QVERIFY2(error.contains(QStringLiteral("No such file")), qPrintable(error));
        QVERIFY(error.contains(missing));
        // A failed load must leave the text in the editor as it was; the same is checked again
        // after the pipe.
        QCOMPARE(form->RichEdit1->toPlainText(), QString::fromUtf8("Café;naïve\n1;2"));

        // A pipe is refused at once instead of waiting for a writer.
        const QString pipe = folder.filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QVERIFY(!form->LoadEditorFile(pipe, &error));
        QVERIFY2(error.contains(QStringLiteral("Not a regular file")), qPrintable(error));
        QCOMPARE(form->RichEdit1->toPlainText(), QString::fromUtf8("Café;naïve\n1;2"));
    }

    // A quoted field is one field, its line breaks and blanks included, as Python's csv module
    // reads the same file; the preview shows such a record in one row too.
    void quotedFieldsAsCsvReadersTakeThem()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("data.csv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Seven lines of text that hold four records: line breaks inside quotes belong to their
        // field. Blanks inside quotes count as well, in the padded field and in the last one.
        file.write("name,note,n\n"
                   "\"  padded  \",\"two\nlines\",1\n"
                   "plain,\"say \"\"hi\"\"\nthen, go\n\",2\n"
                   "\"\",\"a,b\",\" \"\n");
        file.close();
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import csv,sys\n"
                                     "for row in csv.reader(open(sys.argv[1], newline='')):\n"
                                     "    print('|'.join(row).replace('\\n', '<nl>'))"),
                      path});
        QVERIFY2(python.waitForFinished(60000) && python.exitCode() == 0,
                 python.readAllStandardError().constData());
        const QStringList expected
            = QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        // Pins the reference itself, so that an empty or wrongly split output cannot serve as the
        // expected value.
        QCOMPARE(expected.size(), 4);

        // The target starts with two rows and two columns and has to grow both ways, to four
        // records of three fields.
        TTarget target(true, true);
        auto form = openForm(target.grid, QString());
        QString error;
        QVERIFY(form->LoadEditorFile(path, &error));
        QVERIFY(form->RadioButton3->isChecked());
        form->CheckBox2->setChecked(true);
        form->Button1Click();
        // The preview has no fixed cells, so (1, 2) is the second field of the third record. Its
        // line breaks are kept, the one just before the closing quote included.
        QCOMPARE(form->StringGrid1->Cells(1, 2), QStringLiteral("say \"hi\"\nthen, go\n"));
        QCOMPARE(form->StringGrid1->Cells(1, 3), QStringLiteral("a,b"));
        form->ImportData(&target.grid);
        QStringList rows = dataRows(target.grid);
        // Brings the cells into the form that the Python script prints.
        rows.replaceInStrings(QStringLiteral("\n"), QStringLiteral("<nl>"));
        QCOMPARE(rows, expected);
    }
};

QTEST_MAIN(TestImportTable)
#include "tst_importtable.moc"
