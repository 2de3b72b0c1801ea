// The hex control on a display of its own, in an activated window: the offset texts, the column
// layout, the characters of each translation, typing in both fields and modes, Backspace and
// Delete, markers, mouse clicks and a finger's swipe, as a user meets them.

#include "viewers/hex/thexeditor.h"
#include "viewers/hex/thexeditordata.h"

#include "tests/common/touchswipe.h"
#include "tests/common/xvfb.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QPointingDevice>
#include <QScroller>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <stdexcept>

// Drives THexEditor as a shown, active window with key, mouse and touch events, and checks both
// the data behind it and the colours it paints. Each test gets its window from shown(), which can
// load the given bytes through a file, and cleanup() destroys it again. The tests address cells by
// column and row: column 0 holds the offset, the hex digits start at column 2 with two columns a
// byte, then come a separator column and one column for each character. With 16 bytes a row, byte
// n of a row has its digits at 2 + 2n and 3 + 2n.
class TestHexEditor : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fTemp;
    // Declared after the folder, so that the control goes before the folder its files are in.
    std::unique_ptr<THexEditor> fEditor;

    // The control stays owned by fEditor: the pointer returned is valid until the next call or
    // cleanup(). Null means that the file could not be written or loaded or that the window did
    // not become active, so callers check it first.
    THexEditor *shown(const QByteArray &bytes)
    {
        fEditor = std::make_unique<THexEditor>(fTemp.path());
        fEditor->resize(760, 400);
        // For no bytes the file is left out and the control keeps the empty data it was made with.
        if (!bytes.isEmpty()) {
            const QString path = fTemp.filePath(QStringLiteral("shown.bin"));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
                || file.write(bytes) != bytes.size())
                return nullptr;
            // Closed before the load, so that buffered bytes are in the file when the control
            // reads it.
            file.close();
            fEditor->Data()->SetAllowInsertMode(true);
            if (!fEditor->Data()->LoadFromFile(path))
                return nullptr;
        }
        fEditor->Data()->SetAllowInsertMode(true);
        fEditor->show();
        fEditor->activateWindow();
        // The tests type and click right after this, so the window has to be active first.
        if (!QTest::qWaitForWindowActive(fEditor.get()))
            return nullptr;
        fEditor->setFocus();
        return fEditor.get();
    }

    // Cell rectangles are in the viewport's coordinates, so the mouse events that use them have to
    // go to the viewport, not to the editor.
    QPoint centre(THexEditor *editor, int col, qint64 row)
    {
        return editor->CellRect(col, row).center();
    }

    // The viewport is painted into an image afresh at each call, so a QTRY_COMPARE around it sees
    // the current state each time it tries.
    QColor pixel(THexEditor *editor, int col, qint64 row)
    {
        const QRect rect = editor->CellRect(col, row);
        // A corner of the cell: the background, away from the glyph and the caret.
        return editor->viewport()->grab().toImage().pixelColor(rect.right() - 1, rect.bottom() - 1);
    }

private slots:
    void initTestCase() { QVERIFY(fTemp.isValid()); }
    void cleanup() { fEditor.reset(); }

    // The text is that of row 1, whose first byte is 16: hex 10, octal 20. The decimal row has 300
    // bytes, so offsets reach three digits and 16 is padded to that width.
    void offsets_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("line1");
        QTest::newRow("hex8") << int(odHex8) << 40 << QStringLiteral("00000010:");
        QTest::newRow("hex") << int(odHex) << 40 << QStringLiteral("0x10:");
        QTest::newRow("octal") << int(odOctal) << 40 << QStringLiteral("o 020:");
        QTest::newRow("decimal padded") << int(odDec) << 300 << QStringLiteral(" 16:");
        QTest::newRow("none") << int(odNone) << 40 << QStringLiteral(" ");
    }

    void offsets()
    {
        QFETCH(int, style);
        QFETCH(int, size);
        QFETCH(QString, line1);
        THexEditor *editor = shown(QByteArray(size, 'x'));
        QVERIFY(editor);
        // The style travels through the table as an int and is turned back into its enum here.
        editor->SetOffsetDisplay(TOffsetDisplayStyle(style));
        QCOMPARE(editor->OffsetText(1), line1);
    }

    // Empty data still has one row with the cursor on its first digit. Any cell further right is
    // refused and the cursor stays.
    void emptyData()
    {
        THexEditor *editor = shown(QByteArray());
        QVERIFY(editor);
        QCOMPARE(editor->RowCount(), 1);
        QCOMPARE(editor->OffsetText(0), QStringLiteral("0x0:"));
        QCOMPARE(editor->Col(), 2);
        QVERIFY(!editor->MoveCurrent(5, 0));
        QCOMPARE(editor->Col(), 2);
    }

    // With one byte to a group, the second digit of a byte also carries the gap after it, hence
    // two character widths. Columns 9, 17 and 25 are the second digits of bytes 3, 7 and 11, where
    // 10 pixels more set off every four bytes; column 11 belongs to byte 4 and has the plain gap.
    void columnWidths()
    {
        THexEditor *editor = shown(QByteArray(64, 'x'));
        QVERIFY(editor);
        editor->SetBytesPerColumn(1);
        const int w = QFontMetrics(editor->font()).horizontalAdvance(u'w');
        QCOMPARE(editor->ColWidth(1), w + 5);
        QCOMPARE(editor->ColWidth(2), w);
        QCOMPARE(editor->ColWidth(3), 2 * w);
        for (const int col : {9, 17, 25})
            QCOMPARE(editor->ColWidth(col), 2 * w + 10);
        QCOMPARE(editor->ColWidth(11), 2 * w);
        // 2 leading columns, 32 digits, the separator and 16 characters.
        QCOMPARE(editor->ColCount(), 51);
        bool raised = false;
        try {
            editor->SetBytesPerColumn(0);
        } catch (const std::runtime_error &e) {
            raised = QByteArray(e.what()) == "Invalid BytesPerColumn argument";
        }
        QVERIFY(raised);
    }

    // A byte shows as the mask when the translation has no character for it, such as 80 in ASCII
    // or 81 in ttAnsi. The tab is masked too, unless the third argument is false.
    void translations()
    {
        using namespace HexTranslation;
        const QChar mask = u'.';
        QCOMPARE(DisplayChar(0xC1, ttEBCDIC, true, mask), QChar(u'A'));
        QCOMPARE(DisplayChar(0x80, ttASCII, true, mask), mask);
        QCOMPARE(DisplayChar(0x09, ttAnsi, true, mask), mask);
        QCOMPARE(DisplayChar(0x09, ttAnsi, false, mask), QChar(u'\t'));
        QCOMPARE(DisplayChar(0x80, ttMac, true, mask), QChar(u'\u00C4'));
        QCOMPARE(DisplayChar(0x81, ttAnsi, true, mask), mask);
        QCOMPARE(DisplayChar(0x80, ttAnsi, true, mask), QChar(u'\u20AC'));
        QCOMPARE(DisplayChar(0xB0, ttDos8, true, mask), QChar(u'\u2591'));

        THexEditor *editor = shown(QByteArray(4, '\0'));
        QVERIFY(editor);
        editor->Data()->SetTranslation(ttEBCDIC);
        // Tab moves from the hex digits to the characters.
        QTest::keyClick(editor, Qt::Key_Tab);
        QVERIFY(editor->InCharField());
        // This character has no byte in the EBCDIC table, so the key is dropped: nothing is
        // written and the cursor stays, as the next letter lands in byte 0.
        QTest::keyClicks(editor, QStringLiteral("["));
        QCOMPARE(editor->Data()->AsText(), QByteArray(4, '\0'));
        QTest::keyClicks(editor, QStringLiteral("A"));
        QCOMPARE(editor->Data()->GetMemory(0), quint8(0xC1));
        QCOMPARE(editor->Data()->CursorByte(), 1);
    }

    void typingInOverwriteMode()
    {
        THexEditor *editor = shown(QByteArray(20, '\0'));
        QVERIFY(editor);
        // The first digit sets the high half and the second the low half of byte 0; then the
        // cursor moves on to byte 1, whose cell at column 4 must not look changed.
        QTest::keyClicks(editor, QStringLiteral("A5"));
        QCOMPARE(editor->Data()->GetMemory(0), quint8(0xA5));
        QCOMPARE(editor->Data()->CursorByte(), 1);
        QTRY_COMPARE(pixel(editor, 2, 0), editor->Colors().ChangedBackground);
        QVERIFY(pixel(editor, 4, 0) != editor->Colors().ChangedBackground);

        // Backspace moves left without a change; Delete alone does nothing; Ctrl+Delete removes.
        QTest::keyClick(editor, Qt::Key_Right);
        QCOMPARE(editor->Col(), 5);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QCOMPARE(editor->Col(), 4);
        QTest::keyClick(editor, Qt::Key_Delete);
        QCOMPARE(editor->Data()->DataSize(), 20);
        QTest::keyClick(editor, Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(editor->Data()->DataSize(), 19);

        // Insert mode: the marks go.
        QTest::keyClick(editor, Qt::Key_Insert);
        QVERIFY(editor->Data()->IsInsertMode());
        QVERIFY(!editor->Data()->IsChanged(0));
        // The caret's shape tells the mode: a line at the left edge means insertion before the
        // byte.
        QCOMPARE(editor->CaretStyle(), csLeftLine);
    }

    // Insert mode: two digits make one new byte before the cursor's byte, whichever digit the
    // cursor stood on, or after the last byte once Right has gone past it; capitals typed with
    // Shift held as a user types them. Each byte is one undo step.
    void typingInInsertMode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("rights");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("swap");
        QTest::addColumn<QByteArray>("after");
        // Lengths are given for the byte strings in this table because a zero byte would end a
        // plain literal: BB 00 would be compared as BB alone.
        const QByteArray zero(1, '\0');
        QTest::newRow("second digit, with Shift")
            << zero << 3 << 0 << QStringLiteral("BB") << true << false << QByteArray("\xBB\x00", 2);
        QTest::newRow("second digit") << zero << 3 << 0 << QStringLiteral("bb") << false << false
                                      << QByteArray("\xBB\x00", 2);
        QTest::newRow("first digit")
            << QByteArray("\x11\x22\x33", 3) << 4 << 0 << QStringLiteral("7A") << true << false
            << QByteArray("\x11\x7A\x22\x33", 4);
        QTest::newRow("three bytes, second digit of the last")
            << QByteArray("\x11\x22", 2) << 5 << 0 << QStringLiteral("3C4d5e") << false << false
            << QByteArray("\x11\x3C\x4D\x5E\x22", 5);
        // Column 5 is the last digit of the data, so one Right goes to the place after it, where
        // the new bytes are added.
        QTest::newRow("after the last byte")
            << QByteArray("\x11\x22", 2) << 5 << 1 << QStringLiteral("3C4D") << true << false
            << QByteArray("\x11\x22\x3C\x4D", 4);
        QTest::newRow("empty data") << QByteArray() << 2 << 0 << QStringLiteral("1234") << false
                                    << false << QByteArray("\x12\x34", 2);
        // The low nibble shows first: the first digit goes there.
        QTest::newRow("swapped nibbles")
            << zero << 3 << 0 << QStringLiteral("12") << false << true << QByteArray("\x21\x00", 2);
    }

    // Typed has to hold an even number of digits, as the loop takes two at a time. The column sums
    // hold for the first row, so the cursor must stay within its 16 bytes.
    void typingInInsertMode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, col);
        QFETCH(int, rights);
        QFETCH(QString, typed);
        QFETCH(bool, shift);
        QFETCH(bool, swap);
        QFETCH(QByteArray, after);
        THexEditor *editor = shown(bytes);
        QVERIFY(editor);
        THexEditorData *data = editor->Data();
        data->SetSwapNibbles(swap);
        QTest::keyClick(editor, Qt::Key_Insert);
        QVERIFY(data->IsInsertMode());
        QVERIFY(editor->MoveCurrent(col, 0));
        for (int i = 0; i < rights; ++i)
            QTest::keyClick(editor, Qt::Key_Right);
        // The start is read after the moves, since Right may have taken it past the last byte; the
        // undos at the end must return to exactly this byte and digit.
        const qint64 at = data->CursorByte();
        const int digit = data->CursorDigit();
        // Shift is sent as key events of its own around a letter, so in "7A" it comes between the
        // two digits of one byte and must not break the pair. Digits go without Shift, which would
        // make other characters of them.
        const auto type = [&](QChar c) {
            if (!shift || !c.isLetter()) {
                QTest::keyClick(editor, c.toLatin1());
                return;
            }
            QTest::keyPress(editor, Qt::Key_Shift, Qt::ShiftModifier);
            QTest::keyClick(editor, c.toLatin1(), Qt::ShiftModifier);
            QTest::keyRelease(editor, Qt::Key_Shift);
        };
        // With "3C4d5e" typed at byte 1 of two bytes, the second round finds 4 bytes after the 4,
        // with the cursor on byte 2 at column 7. The d leaves the size at 4 and moves the cursor
        // to byte 3.
        for (qsizetype i = 0; i < typed.size(); i += 2) {
            type(typed[i]);
            // The first digit made a byte of its own; the cursor is on its second digit.
            QCOMPARE(data->DataSize(), bytes.size() + i / 2 + 1);
            QCOMPARE(data->CursorByte(), at + i / 2);
            QCOMPARE(editor->Col(), 2 * int(at + i / 2) + 3);
            type(typed[i + 1]);
            QCOMPARE(data->DataSize(), bytes.size() + i / 2 + 1);
            QCOMPARE(data->CursorByte(), at + i / 2 + 1);
            QCOMPARE(data->CursorDigit(), 0);
        }
        QCOMPARE(data->AsText(), after);
        QVERIFY(!data->HasSelection());

        // The digit that completes a byte adds no record of its own: three bytes from six digits
        // give three insertions.
        const qint64 added = after.size() - bytes.size();
        QCOMPARE(data->UndoKindsFromEnd(), QList<THexUndoKind>(added, THexUndoKind::InsertBuffer));
        // The first undo takes away a whole byte, not its last digit; the remaining ones lead back
        // to the loaded bytes, which then count as unmodified.
        data->Undo();
        QCOMPARE(data->DataSize(), after.size() - 1);
        for (qint64 i = 1; i < added; ++i)
            data->Undo();
        QCOMPARE(data->AsText(), bytes);
        QVERIFY(!data->Modified());
        QCOMPARE(data->CursorByte(), at);
        QCOMPARE(data->CursorDigit(), digit);
    }

    // A first digit stays alone when the cursor moves in between, even back to where it was:
    // the next digit makes a new byte.
    void digitsApart()
    {
        THexEditor *editor = shown(QByteArray("\x11\x22", 2));
        QVERIFY(editor);
        THexEditorData *data = editor->Data();
        QTest::keyClick(editor, Qt::Key_Insert);
        QTest::keyClicks(editor, QStringLiteral("7"));
        QTest::keyClick(editor, Qt::Key_Left);
        QTest::keyClick(editor, Qt::Key_Right);
        QCOMPARE(data->CursorDigit(), 1);
        QTest::keyClicks(editor, QStringLiteral("89"));
        QCOMPARE(data->AsText(), QByteArray("\x89\x70\x11\x22", 4));
        QCOMPARE(data->UndoCount(), 2);
    }

    // The characters in insert mode: each goes in before the cursor's byte, after the last one
    // once Right has gone past it; Backspace there takes the last byte; leaving insert mode puts
    // the cursor back on the last byte.
    void typingCharactersInInsertMode()
    {
        THexEditor *editor = shown(QByteArray("xy"));
        QVERIFY(editor);
        THexEditorData *data = editor->Data();
        QTest::keyClick(editor, Qt::Key_Insert);
        QTest::keyClick(editor, Qt::Key_Tab);
        QTest::keyClick(editor, Qt::Key_Right);
        QTest::keyClicks(editor, QStringLiteral("ab"));
        QCOMPARE(data->AsText(), QByteArray("xaby"));
        QCOMPARE(data->CursorByte(), 3);
        // The cursor is on the y, byte 3. The first Right goes to place 4 after the last byte, and
        // the second finds nowhere further to go.
        QTest::keyClick(editor, Qt::Key_Right);
        QTest::keyClick(editor, Qt::Key_Right);
        QCOMPARE(data->CursorByte(), 4);
        QTest::keyClicks(editor, QStringLiteral("cd"));
        QCOMPARE(data->AsText(), QByteArray("xabycd"));
        QCOMPARE(data->CursorByte(), 6);
        QVERIFY(data->InChars());
        // Past the end there is no byte under the cursor for Delete to take.
        QTest::keyClick(editor, Qt::Key_Delete);
        QCOMPARE(data->DataSize(), 6);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QCOMPARE(data->AsText(), QByteArray("xaby"));
        QCOMPARE(data->CursorByte(), 4);
        // The place after the last byte has a cell of its own: byte 4 is at one column past the
        // separator plus 4.
        QCOMPARE(editor->Col(), editor->SeparatorCol() + 5);
        QTest::keyClick(editor, Qt::Key_Insert);
        QCOMPARE(data->CursorByte(), 3);
        QCOMPARE(editor->Col(), editor->SeparatorCol() + 4);
    }

    void readOnlyViewChangesNothing()
    {
        THexEditor *editor = shown(QByteArray("\x11\x22", 2));
        QVERIFY(editor);
        editor->Data()->SetReadOnlyView(true);
        QTest::keyClicks(editor, QStringLiteral("ff"));
        QTest::keyClick(editor, Qt::Key_Delete, Qt::ControlModifier);
        // Insert is pressed before Backspace because outside insert mode Backspace just moves the
        // cursor and could not show a missing check.
        QTest::keyClick(editor, Qt::Key_Insert);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QCOMPARE(editor->Data()->AsText(), QByteArray("\x11\x22", 2));
        QVERIFY(!editor->Data()->Modified());
    }

    void markers()
    {
        THexEditor *editor = shown(QByteArray(16 * 10, 'm'));
        QVERIFY(editor);
        QVERIFY(editor->MoveCurrent(6, 5));
        // Ctrl+Shift and a digit set the marker. It keeps the line and not the column, so the jump
        // with Ctrl+3 lands on the line's first digit at column 2, though it was set at column 6.
        QTest::keyClick(editor, Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(editor->Data()->GetMarker(3), 5);
        QVERIFY(editor->MoveCurrent(8, 1));
        QTest::keyClick(editor, Qt::Key_3, Qt::ControlModifier);
        QCOMPARE(editor->Row(), 5);
        QCOMPARE(editor->Col(), 2);
        QTRY_COMPARE(pixel(editor, 1, 5), editor->Colors().PositionBackground);
        QVERIFY(pixel(editor, 1, 4) != editor->Colors().PositionBackground);

        // A marker whose line the data no longer reaches goes.
        editor->Data()->SetMarker(7, 20);
        QTest::keyClick(editor, Qt::Key_7, Qt::ControlModifier);
        QCOMPARE(editor->Data()->GetMarker(7), -1);
        QCOMPARE(editor->Row(), 5);
    }

    // Three full rows and one of four bytes, so the last row has cells without data. A click on
    // the separator goes to the hex digit left of it.
    void clicks()
    {
        THexEditor *editor = shown(QByteArray(16 * 3 + 4, 'c'));
        QVERIFY(editor);
        QTest::mouseClick(
            editor->viewport(), Qt::LeftButton, {}, centre(editor, editor->SeparatorCol(), 1));
        QCOMPARE(editor->Row(), 1);
        QCOMPARE(editor->Col(), editor->SeparatorCol() - 1);
        // Beyond the end on the last row: the last byte.
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, centre(editor, 20, 3));
        QCOMPARE(editor->Data()->CursorByte(), 16 * 3 + 3);
        // A drag selects.
        QTest::mousePress(editor->viewport(), Qt::LeftButton, {}, centre(editor, 2, 0));
        QTest::mouseMove(editor->viewport(), centre(editor, 6, 0));
        QTest::mouseRelease(editor->viewport(), Qt::LeftButton, {}, centre(editor, 6, 0));
        QCOMPARE(editor->Data()->SelFirst(), 0);
        QCOMPARE(editor->Data()->SelLast(), 2);
    }

    // Changed bytes, a selection, a marker and both fields at once: the selected hex digits show
    // inverted, the changed ones in their own colours. The picture is kept beside the test.
    void look()
    {
        // Four rows of a 16-character text, then bytes equal to their own position, which gives
        // the picture readable and unreadable characters.
        QByteArray bytes;
        for (int i = 0; i < 16 * 12; ++i)
            bytes.append(char(i < 64 ? "Zelvo hex page. "[i % 16] : i));
        THexEditor *editor = shown(bytes);
        QVERIFY(editor);
        editor->SetBytesPerColumn(1);
        editor->SetOffsetDisplay(odHex8);
        QVERIFY(editor->MoveCurrent(2, 0));
        QTest::keyClicks(editor, QStringLiteral("4A"));
        QVERIFY(editor->MoveCurrent(2, 3));
        QTest::keyClick(editor, Qt::Key_2, Qt::ControlModifier | Qt::ShiftModifier);
        // Bytes 2 to 7 of row 2. The cells checked below belong to its byte 3, which lies inside
        // the selection, once as digits and once as a character.
        editor->Data()->SetSelection(0x22, 0x27);
        QTRY_COMPARE(pixel(editor, 2, 0), editor->Colors().ChangedBackground);
        // Selected: the digits' colour (the fourth byte's group is an even one) becomes the
        // background.
        QCOMPARE(pixel(editor, 2 + 2 * 3, 2), editor->Colors().EvenColumn);
        QCOMPARE(pixel(editor, editor->SeparatorCol() + 1 + 3, 2),
                 editor->palette().color(QPalette::Text));
        // Row 3 has both the cursor and the marker.
        QCOMPARE(pixel(editor, 1, 3), editor->Colors().PositionBackground);
        QVERIFY(editor->grab().save(QStringLiteral("hexeditor.png")));
    }

    void lineLengths()
    {
        THexEditor *editor = shown(QByteArray(100, 'l'));
        QVERIFY(editor);
        editor->SetVariableLineLength(true);
        const qint64 before = editor->GetLineOffset(3);
        editor->SetLineLength(0, 8);
        QCOMPARE(editor->GetLineLength(0), 8);
        QCOMPARE(editor->GetLineOffset(3), before - 8);
        bool raised = false;
        try {
            editor->SetLineLength(0, 0);
        } catch (const std::runtime_error &e) {
            raised = QByteArray(e.what()) == "Invalid Line Length argument";
        }
        QVERIFY(raised);
        // Cells past a short line cannot be reached.
        QVERIFY(!editor->MoveCurrent(2 + 2 * 8, 0));
    }

    void swipeGlidesOnAfterRelease()
    {
        // Enough rows for the view to go on scrolling well after the finger is lifted, without
        // reaching the end.
        THexEditor *editor = shown(QByteArray(100000, 's'));
        QVERIFY(editor);
        QWidget *viewport = editor->viewport();
        const QPoint finger(0, -200); // upwards
        // Starting half the way below the centre keeps the whole swipe inside the viewport: from
        // 100 pixels below to 100 above.
        const QPoint from = viewport->rect().center() - finger / 2;
        // Receives the distance, which is printed if the check fails. The position is given in
        // pixels, as the top row times the row height, so it moves in steps of a whole row.
        qint64 pixels = 0;
        QVERIFY2(SwipeGlidesOn(
                     viewport,
                     from,
                     finger,
                     [&] { return editor->TopRow() * editor->DefaultRowHeight(); },
                     &pixels),
                 qPrintable(QString::number(pixels)));
    }
};

ZELVO_TEST_MAIN_ON_OWN_DISPLAY(TestHexEditor)
#include "tst_editor.moc"
