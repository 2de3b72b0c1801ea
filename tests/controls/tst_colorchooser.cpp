// The colour chooser: the hex and red,green,blue texts, the named-colour file, the colour box's
// choice of entry and its swatches, the custom-colour dialog, the panel's edit, and the combo the
// box is made from.
#include "controls/aeropaint.h"
#include "controls/tautocompletecombo.h"
#include "controls/tautocompletecombopopup.h"
#include "controls/tcolorpanel.h"
#include "controls/tfastcolorbox.h"
#include "controls/tlistbox2.h"

#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

// A box holding the custom entry and a few named colours.
void fillBox(TFastColorBox &box)
{
    // The tests address these entries by position: 0 is the custom entry, 1 Black, 2 Red, 3
    // Silver, 4 Sky Blue. Values are TColor with red in the low byte, so web #87CEEB is stored as
    // 0xEBCE87. A new entry belongs at the end.
    box.Items().Clear();
    box.Items().Add(QStringLiteral("Custom..."), 0);
    box.Items().Add(QStringLiteral("Black"), 0x000000);
    box.Items().Add(QStringLiteral("Red"), 0x0000FF);
    box.Items().Add(QStringLiteral("Silver"), 0xC0C0C0);
    box.Items().Add(QStringLiteral("Sky Blue"), 0xEBCE87);
}

// A combo whose rows are drawn green, replacing the default drawing.
class GreenRows : public TAutoCompleteCombo
{
public:
    void DrawItem(QPainter &canvas,
                  int,
                  const QString &,
                  const QRect &rect,
                  TListItemState,
                  bool &defaultDraw) override
    {
        canvas.fillRect(rect, Qt::green);
        // Leaving this true would let the default drawing run as well and put the text over the
        // green.
        defaultDraw = false;
    }
};

// The popup's list row of item index.
int rowOf(TAutoCompleteCombo &combo, int index)
{
    // Each row carries its item index in Objects, and the row number can differ from it because
    // the list may be sorted or narrowed. An item that is not listed gives -1.
    TListBox2 *list = combo.AutoComplete()->ListBox;
    for (int row = 0; row < list->count(); ++row) {
        if (list->Objects(row) == index)
            return row;
    }
    return -1;
}

// Chooses item index as a user does: the popup opened, the entry made current, Enter.
void choose(TAutoCompleteCombo &combo, int index)
{
    // The combo may sit inside another widget, as the colour box does in the panel, so its
    // top-level window is shown rather than the combo itself. A failing QVERIFY here returns from
    // this helper only; the calling test goes on.
    combo.window()->show();
    combo.DropDown();
    QVERIFY(combo.DroppedDown());
    TListBox2 *list = combo.AutoComplete()->ListBox;
    const int row = rowOf(combo, index);
    QVERIFY(row >= 0);
    list->setCurrentRow(row);
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(!combo.DroppedDown());
}

} // namespace

// Slots ending in _data fill the table for the slot of the same name, which then runs once per row
// and reads the columns with QFETCH by name and exact type.
class tst_ColorChooser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hexText_data();
    void hexText();
    void rgbComponents_data();
    void rgbComponents();
    void namedColorFile();
    void boxPrefersNamedEntries();
    void swatchFrame_data();
    void swatchFrame();
    void customEntryRunsDialog();
    void panelEdit_data();
    void panelEdit();
    void panelShowsColours();
    void comboItemIndexIsSilent();
    void comboAcceptsOnePerChoice();
    void comboRowsDrawnByHook();
};

void tst_ColorChooser::hexText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("swapped");
    QTest::addColumn<qint64>("value"); // -1: unreadable
    // The text is cut into pieces of two characters, which are joined in reverse order behind a
    // dollar sign: FF|00|00 becomes 00|00|FF. This turns web order into TColor order.
    QTest::newRow("web red") << "FF0000"
                             << "$0000FF" << qint64(0x0000FF);
    QTest::newRow("with dollar") << "$FF0000"
                                 << "$0000FF" << qint64(0x0000FF);
    // The dollar is dropped wherever it stands, before the pieces are cut: 87|CE|EB becomes
    // EB|CE|87.
    QTest::newRow("dollar inside") << "87$CEEB"
                                   << "$EBCE87" << qint64(0xEBCE87);
    QTest::newRow("beyond six digits") << "$FF00001234"
                                       << "$0000FF" << qint64(0x0000FF);
    // Missing pieces stay empty and are not padded, so the two digits come back unchanged.
    QTest::newRow("two digits") << "12"
                                << "$12" << qint64(0x12);
    // Swapping does not check the characters: re|d simply becomes "dre". Rejecting it is left to
    // ReadHexInteger, which finds an r that is no hex digit.
    QTest::newRow("a word") << "red"
                            << "$dre" << qint64(-1);
    QTest::newRow("empty") << ""
                           << "$" << qint64(-1);
    // FF| 0|00 becomes "00 0FF"; the blank survives the swap and makes the number unreadable.
    QTest::newRow("blank inside") << "FF 000"
                                  << "$00 0FF" << qint64(-1);
}

void tst_ColorChooser::hexText()
{
    QFETCH(QString, text);
    QFETCH(QString, swapped);
    QFETCH(qint64, value);
    QCOMPARE(SwapHexColorText(text), swapped);
    const auto read = ReadHexInteger(swapped);
    // The result is optional, so unreadable text stays distinct from a valid 0, which is black.
    QCOMPARE(read.has_value(), value >= 0);
    if (read)
        QCOMPARE(qint64(*read), value);
}

void tst_ColorChooser::rgbComponents_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<TColor>("color");
    QTest::newRow("orange") << "255,128,0" << TColor(0x0080FF);
    // 300 is limited to 255, -5 to 0, and the absent blue counts as 0, leaving pure red.
    QTest::newRow("clamped, blue missing") << "300,-5" << TColor(0x0000FF);
    // Each part is read as far as its digits go: 10 is 0x0A, "20x" gives 20 (0x14), and "abc" has
    // no digits and gives 0.
    QTest::newRow("leading digits") << " 10,20x,abc" << TColor(0x00140A);
    QTest::newRow("extra components") << "1,2,3,4" << TColor(0x030201);
    QTest::newRow("only commas") << ",," << TColor(0);
}

void tst_ColorChooser::rgbComponents()
{
    QFETCH(QString, text);
    QFETCH(TColor, color);
    QCOMPARE(ReadRgbComponents(text), color);
}

void tst_ColorChooser::namedColorFile()
{
    // UTF-8 with a byte-order mark, CR LF ends, blanks around both parts, bad lines between.
    const QByteArray utf8 = "\xEF\xBB\xBF"
                            "Sky Blue = $87CEEB\r\n"
                            "no equals sign\r\n"
                            "Bad=$GG0000\r\n"
                            "Empty=\r\n"
                            "Caf\xC3\xA9 au lait=$A67B5B\r\n"
                            "Short=FF\r\n";
    const TComboItems entries = ParseNamedColors(utf8);
    // Three of the six lines survive. The line without an equals sign, the one with the non-hex GG
    // and the one with an empty value are dropped without ending the read.
    QCOMPARE(entries.Count(), 3);
    QCOMPARE(entries.Strings(0), QStringLiteral("Sky Blue"));
    // File values are in web order and pass through the same swap, so $87CEEB is stored as
    // 0xEBCE87.
    QCOMPARE(entries.Objects(0), qint64(0xEBCE87));
    QCOMPARE(entries.Strings(1), QStringLiteral("Café au lait"));
    QCOMPARE(entries.Objects(1), qint64(0x5B7BA6));
    // Neither the dollar nor all six digits are required: FF is read as 0xFF, which is red.
    QCOMPARE(entries.Objects(2), qint64(0xFF));
    // Not valid UTF-8: read as Windows-1252.
    const TComboItems ansi = ParseNamedColors("Caf\xE9=$010203\n\x80uro=$FFFFFF\n");
    // E9 followed by an equals sign and a lone 80 cannot occur in UTF-8, so the whole text falls
    // back to Windows-1252, where they are é and €.
    QCOMPARE(ansi.Count(), 2);
    QCOMPARE(ansi.Strings(0), QStringLiteral("Café"));
    QCOMPARE(ansi.Objects(0), qint64(0x030201));
    QCOMPARE(ansi.Strings(1), QStringLiteral("€uro"));
}

void tst_ColorChooser::boxPrefersNamedEntries()
{
    TFastColorBox box;
    QCOMPARE(box.ListType(), ltFixed);
    QVERIFY(!box.AutoAdjustWidth());
    fillBox(box);
    // The set top byte keeps "nothing chosen" apart from black, which is 0x000000.
    QCOMPARE(box.Selected(), TColor(0xFF000000)); // nothing chosen
    QSignalSpy changes(&box, &TAutoCompleteCombo::OnChange);
    // Black equals the custom entry's colour 0 too: the named entry wins.
    box.SetSelected(0x000000);
    // A search that simply took the first equal colour would stop at index 0, since fillBox gives
    // the custom entry the colour 0 as well.
    QCOMPARE(box.ItemIndex(), 1);
    QCOMPARE(box.Text(), QStringLiteral("Black"));
    box.SetSelected(0xEBCE87);
    QCOMPARE(box.ItemIndex(), 4);
    // A colour not in the list becomes the custom entry's.
    box.SetSelected(0x123456);
    QCOMPARE(box.ItemIndex(), 0);
    QCOMPARE(box.GetColor(0), TColor(0x123456));
    QCOMPARE(box.Selected(), TColor(0x123456));
    // Setting the colour from code is silent, even when it rewrites the custom entry; only a
    // user's choice reports OnChange.
    QCOMPARE(changes.count(), 0);
}

void tst_ColorChooser::swatchFrame_data()
{
    QTest::addColumn<TColor>("color");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<TColor>("frame");
    // The limit is 192 (0xC0): a single channel at 193 (0xC1) is enough for a black frame,
    // selected or not.
    QTest::newRow("bright channel") << TColor(0x00C100) << false << clBlack;
    QTest::newRow("bright, selected") << TColor(0xC10000) << true << clBlack;
    // No channel is above 192, so the selection decides: white when selected, otherwise the
    // swatch's own colour, which makes the frame invisible.
    QTest::newRow("all at 192, selected") << TColor(0xC0C0C0) << true << clWhite;
    QTest::newRow("all at 192") << TColor(0xC0C0C0) << false << TColor(0xC0C0C0);
    QTest::newRow("dark") << TColor(0x400020) << false << TColor(0x400020);
}

void tst_ColorChooser::swatchFrame()
{
    QFETCH(TColor, color);
    QFETCH(bool, selected);
    QFETCH(TColor, frame);
    TFastColorBox box;
    box.Items().Clear();
    box.Items().Add(QStringLiteral("It"), color);
    QImage image(120, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    bool defaultDraw = true;
    {
        // The inner block ends the painter before the pixels are read.
        QPainter canvas(&image);
        // DrawItem fills the row with whatever brush the canvas holds, so yellow makes that
        // background recognisable against the blue image.
        canvas.setBrush(Qt::yellow);
        box.DrawItem(canvas,
                     0,
                     QStringLiteral("It"),
                     QRect(0, 2, 120, 16),
                     selected ? odSelected : 0,
                     defaultDraw);
    }
    QVERIFY(!defaultDraw);
    // The swatch is the row's left square shrunk by one: (1, 3) to (15, 17).
    QCOMPARE(QRgbToColor(image.pixel(1, 3)), frame);
    // The row's left square is 16 by 16 from (0, 2). Shrunk by one it ends before (15, 17), so
    // (14, 16) is the last pixel of the frame.
    QCOMPARE(QRgbToColor(image.pixel(14, 16)), frame);
    QCOMPARE(QRgbToColor(image.pixel(8, 10)), color);
    QCOMPARE(image.pixel(0, 2), qRgb(255, 255, 0)); // the row's brush
    QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 255));   // nothing outside the row
    // An index outside the list is left to the default drawing.
    {
        QPainter canvas(&image);
        // defaultDraw is still false from the first call, so the check below shows that DrawItem
        // sets it to true itself and does not just leave it alone.
        box.DrawItem(canvas, 5, QString(), QRect(0, 2, 120, 16), 0, defaultDraw);
    }
    QVERIFY(defaultDraw);
}

void tst_ColorChooser::customEntryRunsDialog()
{
    TFastColorBox box;
    fillBox(box);
    box.SetSelected(0x804020); // the custom entry takes it
    QStringList lines;
    QList<TColor> starts;
    // An empty optional stands for a cancelled dialog.
    std::optional<TColor> answer = TColor(0x0A0B0C);
    // The replacement dialog is set for the whole program, not for this box, and it refers to the
    // local variables above.
    SetCustomColorDialog([&](TColor start, const QString &line) {
        starts.append(start);
        lines.append(line);
        return answer;
    });
    QSignalSpy changes(&box, &TAutoCompleteCombo::OnChange);
    choose(box, 0);
    // The dialog's result does not add a second report: one choice gives one OnChange.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(starts, QList<TColor>{0x804020});
    // The dialog also receives the current custom colour as a text line, "ColorA=" and eight hex
    // digits in TColor order, so 0x804020 becomes 00804020.
    QCOMPARE(lines, QStringList{QStringLiteral("ColorA=00804020")});
    QCOMPARE(box.GetColor(0), TColor(0x0A0B0C));
    // Cancelled: the custom colour stays; a named entry opens no dialog.
    answer.reset();
    choose(box, 0);
    QCOMPARE(box.GetColor(0), TColor(0x0A0B0C));
    choose(box, 2);
    // Two calls in all: the accepted one and the cancelled one. Choosing Red added none.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(box.Selected(), TColor(0x0000FF));
    // Must come before the locals go out of scope, or a later custom choice would call a function
    // whose captured references are dead.
    SetCustomColorDialog({});
}

void tst_ColorChooser::panelEdit_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("changes");
    QTest::addColumn<TColor>("color");
    // A comma marks the text as red,green,blue; the rows without one are read as web hex.
    QTest::newRow("red, green, blue") << "255,128,0" << true << TColor(0x0080FF);
    QTest::newRow("clamped") << "300,-5" << true << TColor(0x0000FF);
    QTest::newRow("web hex") << "FF0000" << true << TColor(0x0000FF);
    QTest::newRow("long hex") << "$FF00001234" << true << TColor(0x0000FF);
    // Unreadable text leaves the panel at the green set at the start of the test and reports
    // nothing.
    QTest::newRow("a word") << "red" << false << TColor(0x00FF00);
}

void tst_ColorChooser::panelEdit()
{
    QFETCH(QString, typed);
    QFETCH(bool, changes);
    QFETCH(TColor, color);
    TColorPanel panel;
    fillBox(*panel.ColorBox());
    // Set before the spy exists, because the panel, unlike the box, reports OnChange for a colour
    // set from code.
    panel.SetSelected(0x00FF00);
    QSignalSpy spy(&panel, &TColorPanel::OnChange);
    panel.ColorEdit()->setText(typed);
    // QLineEdit emits textEdited only for the user's typing, not for setText(), so the signal the
    // panel listens to is sent by hand.
    Q_EMIT panel.ColorEdit()->textEdited(typed);
    QCOMPARE(spy.count(), changes ? 1 : 0);
    QCOMPARE(panel.Selected(), color);
}

void tst_ColorChooser::panelShowsColours()
{
    TColorPanel panel;
    QCOMPARE(panel.ColorIndex(), -1);
    QCOMPARE(panel.ColorEdit()->text(), QStringLiteral("$000000"));
    QVERIFY(panel.ColorBox()->Items().Count() >= 1); // the custom entry at least
    fillBox(*panel.ColorBox());
    QSignalSpy spy(&panel, &TColorPanel::OnChange);
    panel.SetSelected(0xEBCE87);
    // The edit shows web order, the reverse of the stored TColor: 0xEBCE87 appears as $87CEEB.
    QCOMPARE(panel.ColorEdit()->text(), QStringLiteral("$87CEEB"));
    QCOMPARE(panel.ColorBox()->Text(), QStringLiteral("Sky Blue"));
    QCOMPARE(spy.count(), 1);
    // The box's choice writes the edit; the default button restores the default colour.
    choose(*panel.ColorBox(), 2);
    QCOMPARE(panel.ColorEdit()->text(), QStringLiteral("$FF0000"));
    QCOMPARE(spy.count(), 2);
    panel.SetDefaultColor(0xC0C0C0);
    panel.RestoreDefault();
    QCOMPARE(panel.Selected(), TColor(0xC0C0C0));
    QCOMPARE(panel.ColorEdit()->text(), QStringLiteral("$C0C0C0"));
    // SetDefaultColor and RestoreDefault together add a single report.
    QCOMPARE(spy.count(), 3);
}

void tst_ColorChooser::comboItemIndexIsSilent()
{
    TAutoCompleteCombo combo;
    combo.SetListType(ltFixed);
    for (int i = 0; i < 5; ++i)
        combo.Items().Add(QStringLiteral("Entry %1").arg(i));
    QSignalSpy spy(&combo, &TAutoCompleteCombo::OnChange);
    combo.SetItemIndex(3);
    QCOMPARE(combo.Text(), QStringLiteral("Entry 3"));
    combo.SetItemIndex(7);
    // An index beyond the five items is kept as given, not clamped or reset to -1; only the text
    // becomes empty.
    QCOMPARE(combo.ItemIndex(), 7);
    QCOMPARE(combo.Text(), QString());
    QCOMPARE(spy.count(), 0);
    // Items is the list itself: an entry added later is there for the next choice.
    combo.Items().Add(QStringLiteral("Entry 5"));
    combo.Items().Add(QStringLiteral("Entry 6"));
    combo.Items().Add(QStringLiteral("Entry 7"));
    // The index is 7 already, so the combo must look the text up again instead of returning early
    // for an unchanged index.
    combo.SetItemIndex(7);
    QCOMPARE(combo.Text(), QStringLiteral("Entry 7"));
}

void tst_ColorChooser::comboAcceptsOnePerChoice()
{
    TAutoCompleteCombo combo;
    combo.SetListType(ltFixed);
    for (int i = 0; i < 5; ++i)
        combo.Items().Add(QStringLiteral("Entry %1").arg(i));
    combo.show();
    QSignalSpy spy(&combo, &TAutoCompleteCombo::OnChange);
    combo.DropDown();
    TListBox2 *list = combo.AutoComplete()->ListBox;
    QCOMPARE(list->count(), 5);
    // Item views take mouse events on their viewport, and visualItemRect() is in viewport
    // coordinates.
    QTest::mouseClick(
        list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(combo.ItemIndex(), 2);
    QCOMPARE(combo.Text(), QStringLiteral("Entry 2"));
    QVERIFY(!combo.DroppedDown());
    // By keys: Down twice from the chosen entry, then Enter.
    combo.DropDown();
    // Reopening puts the current row on the chosen item. The two Down keys count from there, 2 to
    // 4; starting at the top they would end elsewhere.
    QCOMPARE(list->currentRow(), 2);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(combo.ItemIndex(), 4);
    QCOMPARE(combo.Text(), QStringLiteral("Entry 4"));
    // Escape chooses nothing, also after moving in the list.
    combo.DropDown();
    // Moving in the list is only a proposal. ItemIndex changes on Enter or a click, so Escape has
    // nothing to undo.
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Escape);
    QVERIFY(!combo.DroppedDown());
    QCOMPARE(spy.count(), 2);
    QCOMPARE(combo.ItemIndex(), 4);
}

void tst_ColorChooser::comboRowsDrawnByHook()
{
    GreenRows combo;
    combo.Items().Add(QStringLiteral("One"));
    combo.Items().Add(QStringLiteral("Two"));
    combo.show();
    combo.DropDown();
    TListBox2 *list = combo.AutoComplete()->ListBox;
    const QImage picture = list->viewport()->grab().toImage();
    // Every row is the hook's green, with no text over it.
    for (int row = 0; row < list->count(); ++row) {
        const QRect rect = list->visualItemRect(list->item(row));
        // An empty rectangle would let the pixel loops below run zero times and pass without
        // checking anything.
        QVERIFY(!rect.isEmpty());
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                QCOMPARE(picture.pixel(x, y), qRgb(0, 255, 0));
    }
    combo.AutoComplete()->hide();
}

QTEST_MAIN(tst_ColorChooser)
#include "tst_colorchooser.moc"
