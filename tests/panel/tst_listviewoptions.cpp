// The file list's options from the "Panels" settings, its colour set and its header columns.
#include "panel/tzelvolistviewcolors.h"
#include "panel/tzelvolistviewoptions.h"
#include "panel/tzelvoviewcolumn.h"

#include "controls/aeropaint.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvocolors.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

// The colours a list keeps itself, as a list would hold them.
class ListColors : public IZelvoListColorTarget
{
public:
    // The getters and setters hand out plain fields, so a test can change a colour behind the
    // set's back or see exactly which field a write reached.
    TColor SelectionTextColor() const override { return selection; }
    void SetSelectionTextColor(TColor color) override { selection = color; }
    TColor SelectionInactiveTextColor() const override { return inactiveSelection; }
    void SetSelectionInactiveTextColor(TColor color) override { inactiveSelection = color; }
    TColor HeaderColor() const override { return header; }
    void SetHeaderColor(TColor color) override { header = color; }
    TColor ZebraColor() const override { return zebra; }
    void SetZebraColor(TColor color) override { zebra = color; }

    // The four start values differ from each other and from the colours the tests write, so a
    // write to any one field shows when compared with a fresh instance.
    TColor selection = 1;
    TColor inactiveSelection = 2;
    TColor header = 3;
    TColor zebra = 4;
};

// Reads the raw stored text, before the options object interprets it. The fallback text is no
// valid value of a setting, so a key that was never stored can't pass for one stored with its
// default.
QString panelsValue(TTreeFilerNode &settings, const char *key)
{
    return settings.GetNodeByName(QStringLiteral("Panels"))
        ->ReadString(QString::fromLatin1(key), QStringLiteral("<missing>"));
}

// Gives a canvas with every pixel defined. A new QImage holds uninitialised memory, so without the
// fill neither whole-image comparisons nor pixel counts would be repeatable.
QImage blank(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// Pixels drawn in the red header text colour (antialiased edges included).
int redPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // White fails on green and blue, pure red passes. A blended edge pixel on white has
            // green at 255 * (1 - coverage), so it counts from roughly 61% red: at 60% green is
            // 102 and the pixel is skipped.
            if (c.red() > 150 && c.green() < 100 && c.blue() < 100)
                ++count;
        }
    }
    return count;
}

} // namespace

// Most tests work on objects of their own. Those that use the global options rely on cleanup() to
// leave nothing behind for the next test.
class tst_ListViewOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this after every test function and every data row, also after a failed one, so
    // global options changed in one row never reach the next. It also runs after tests that never
    // asked for the global object.
    void cleanup() { FreeZelvoListViewOptions(); }

    // ---- options

    void missingValuesGiveDefaultsAndAreStored()
    {
        TTreeFilerNode settings;
        // With this on, reading a missing key also writes its default into the tree, which the
        // panelsValue() checks at the end depend on.
        settings.SetStoreDefaults(true);
        TZelvoListViewOptions options;
        // These four start away from their defaults, so finding the defaults afterwards proves
        // that the load replaced them and did not merely skip missing keys.
        options.SetAutoSpring(2);
        options.SetFontSize(12);
        options.SetZelvoSelection(false);
        options.SetPathView(lpvPathBehind);
        options.LoadSettings(settings);

        QCOMPARE(options.AutoSpring(), 1);
        QVERIFY(options.ZelvoSelection());
        QCOMPARE(options.FontName(), QString());
        QCOMPARE(options.FontSize(), 0);
        // -1 stands for "no colour chosen". It can't be 0, because 0 is black, a colour the user
        // may pick.
        QCOMPARE(options.FontColor(), -1);
        QVERIFY(!options.HasFontColor());
        QCOMPARE(options.FontStyle(), TFontStyles());
        QVERIFY(!options.ShowHiddenFiles());
        QVERIFY(!options.LegacyTextToClipboard());
        QVERIFY(!options.HotTrackItem());
        QVERIFY(!options.ShowHotTrackRect());
        QVERIFY(!options.FullRowSelect());
        QCOMPARE(options.PathView(), lpvColumn);
        QVERIFY(!options.AutoSizeAdditionalColumns());
        QVERIFY(!options.FirstColumnFileEllipsis());

        // The tree lists every option it was asked for, with its default.
        QCOMPARE(panelsValue(settings, "AutoSpring"), QStringLiteral("1"));
        // The stored setting is the inverse of the property: ZelvoSelection() is true above while
        // the key holds "False".
        QCOMPARE(panelsValue(settings, "WindowsSelection"), QStringLiteral("False"));
        QCOMPARE(panelsValue(settings, "FontColor"), QStringLiteral("-1"));
        // The path view is stored as its number, so the order of the enum's values is part of the
        // settings format: 0 is lpvColumn and 3 is lpvPathBehind.
        QCOMPARE(panelsValue(settings, "PathView"), QStringLiteral("0"));
        QCOMPARE(panelsValue(settings, "FontUnderlined"), QStringLiteral("False"));
        QCOMPARE(panelsValue(settings, "HotTrack"), QStringLiteral("False"));
    }

    void valuesAreReadByTheirSettingNames()
    {
        TTreeFilerNode settings;
        TTreeFilerNode *panels = settings.GetNodeByName(QStringLiteral("Panels"));
        // Writes plain text under a key, so this test fixes the key names and text forms
        // themselves, independently of what SaveSettings() would write.
        const auto put = [panels](const char *key, const char *text) {
            panels->WriteString(QString::fromLatin1(key), QString::fromLatin1(text));
        };
        put("AutoSpring", "2");
        put("WindowsSelection", "True");
        put("FontName", "DejaVu Sans");
        put("FontSize", "11");
        put("FontColor", "255");
        put("FontBold", "True");
        // One style is left off between two that are on, so the check on FontStyle() shows that
        // each flag comes from its own key: bold and underline set, italic not.
        put("FontItalic", "False");
        put("FontUnderlined", "True");
        put("ShowHiddenFiles", "True");
        put("LegacyTextToClipboard", "True");
        put("HotTrack", "True");
        put("ShowHotTrackRect", "True");
        put("FullRowSelect", "True");
        put("PathView", "3");
        put("AutoSizeAdditionalColumns", "True");
        put("FirstColumnFileEllipsis", "True");

        TZelvoListViewOptions options;
        options.LoadSettings(settings);
        QCOMPARE(options.AutoSpring(), 2);
        // "True" under WindowsSelection switches the list's own selection off, hence the negation.
        QVERIFY(!options.ZelvoSelection());
        QCOMPARE(options.FontName(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(options.FontSize(), 11);
        QCOMPARE(options.FontColor(), 255);
        QCOMPARE(options.FontStyle(), TFontStyles(fsBold | fsUnderline));
        QVERIFY(options.ShowHiddenFiles());
        QVERIFY(options.LegacyTextToClipboard());
        QVERIFY(options.HotTrackItem());
        QVERIFY(options.ShowHotTrackRect());
        QVERIFY(options.FullRowSelect());
        QCOMPARE(options.PathView(), lpvPathBehind);
        QVERIFY(options.AutoSizeAdditionalColumns());
        QVERIFY(options.FirstColumnFileEllipsis());

        // A reload replaces every value, back to the defaults where the keys are gone.
        TTreeFilerNode empty;
        // The same object is loaded a second time. Every value it holds is now non-default, so a
        // key that the load failed to reset would keep its old value and show up here.
        options.LoadSettings(empty);
        QCOMPARE(options.AutoSpring(), 1);
        QVERIFY(options.ZelvoSelection());
        QCOMPARE(options.FontName(), QString());
        QCOMPARE(options.FontColor(), -1);
        QCOMPARE(options.FontStyle(), TFontStyles());
        QCOMPARE(options.PathView(), lpvColumn);
        QVERIFY(!options.FirstColumnFileEllipsis());
    }

    void roundTripThroughTheSettingsFile()
    {
        TZelvoListViewOptions written;
        // 0 is a valid value and not the default, which is 1, so it must survive the trip without
        // being taken for "not set".
        written.SetAutoSpring(0);
        written.SetZelvoSelection(false);
        // The angle brackets, ampersand and quotes have a meaning in XML, so the name comes back
        // intact only if saving escapes them and loading undoes it.
        written.SetFontName(QStringLiteral("Noto Sans <Mono> & \"Co\""));
        // The largest size that loading accepts; one more would come back as 0.
        written.SetFontSize(MaxFontSizeForTest);
        // Black is 0 and must stay distinct from the unset -1, so HasFontColor() is checked after
        // the trip as well.
        written.SetFontColor(clBlack);
        written.SetFontStyle(fsItalic);
        written.SetShowHiddenFiles(true);
        written.SetHotTrackItem(true);
        written.SetFullRowSelect(true);
        written.SetPathView(lpvDetail);
        written.SetAutoSizeAdditionalColumns(true);

        TTreeFilerNode settings;
        written.SaveSettings(settings);
        QStringList xml;
        // The values pass through lines of XML text and into a separate tree, so nothing can be
        // carried over by the first tree in memory.
        QVERIFY(settings.SaveToXML(xml));
        TTreeFilerNode loaded;
        QVERIFY(loaded.LoadFromXML(xml));
        TZelvoListViewOptions read;
        read.LoadSettings(loaded);

        QCOMPARE(read.AutoSpring(), 0);
        QVERIFY(!read.ZelvoSelection());
        // Checks the stored text too: if saving and loading both forgot the inversion, the
        // property alone would still come back right.
        QCOMPARE(panelsValue(loaded, "WindowsSelection"), QStringLiteral("True"));
        QCOMPARE(read.FontName(), written.FontName());
        QCOMPARE(read.FontSize(), MaxFontSizeForTest);
        QCOMPARE(read.FontColor(), clBlack);
        QVERIFY(read.HasFontColor());
        QCOMPARE(read.FontStyle(), TFontStyles(fsItalic));
        QVERIFY(read.ShowHiddenFiles());
        // This option and the other two expected to be false were never set on the written object,
        // so the trip must not switch on options that were off.
        QVERIFY(!read.LegacyTextToClipboard());
        QVERIFY(read.HotTrackItem());
        QVERIFY(!read.ShowHotTrackRect());
        QVERIFY(read.FullRowSelect());
        QCOMPARE(read.PathView(), lpvDetail);
        QVERIFY(read.AutoSizeAdditionalColumns());
        QVERIFY(!read.FirstColumnFileEllipsis());
    }

    // Each row stores one raw text and names the value the option must have after loading.
    // Out-of-range numbers fall back to the default rather than to the nearest limit.
    void storedValuesAreCheckedOnLoad_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("spring 0") << "AutoSpring"
                                  << "0" << 0;
        // 3 is just past the last valid value, 2, and gives the default 1, not a clamped 2.
        QTest::newRow("spring 3") << "AutoSpring"
                                  << "3" << 1;
        QTest::newRow("spring negative") << "AutoSpring"
                                         << "-1" << 1;
        // Text too large for an int is expected to end up as 0, not as the default 1. As 0 is
        // itself a valid spring value, the range check lets it stand.
        QTest::newRow("spring beyond int32") << "AutoSpring"
                                             << "99999999999" << 0;
        QTest::newRow("size 1") << "FontSize"
                                << "1" << 1;
        QTest::newRow("size at the limit") << "FontSize"
                                           << "144" << 144;
        // 145 gives 0, the default size, and is not cut down to 144.
        QTest::newRow("size above the limit") << "FontSize"
                                              << "145" << 0;
        QTest::newRow("size negative") << "FontSize"
                                       << "-8" << 0;
        QTest::newRow("size not a number") << "FontSize"
                                           << "big" << 0;
        QTest::newRow("colour black") << "FontColor"
                                      << "0" << 0;
        // 16777215 is 0xFFFFFF, the last value that counts as a colour; the row for 16777216
        // (0x1000000) is the first one past it.
        QTest::newRow("colour white") << "FontColor"
                                      << "16777215" << 0xFFFFFF;
        QTest::newRow("colour unset") << "FontColor"
                                      << "-1" << -1;
        QTest::newRow("colour beyond RGB") << "FontColor"
                                           << "16777216" << -1;
        // As 32 bits this is 0xFF000008, a system colour reference rather than an RGB value. It is
        // negative without being -1, and must still load as unset.
        QTest::newRow("system colour") << "FontColor"
                                       << "-16777208" << -1;
        QTest::newRow("path view last") << "PathView"
                                        << "3" << int(lpvPathBehind);
        QTest::newRow("path view beyond") << "PathView"
                                          << "4" << int(lpvColumn);
        QTest::newRow("path view negative") << "PathView"
                                            << "-2" << int(lpvColumn);
    }
    void storedValuesAreCheckedOnLoad()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(int, expected);
        TTreeFilerNode settings;
        settings.GetNodeByName(QStringLiteral("Panels"))->WriteString(key, text);
        TZelvoListViewOptions options;
        options.LoadSettings(settings);
        // Picks the getter that belongs to the key. The last branch takes every key not named
        // before it, so rows for a further key need a branch of their own or they would be
        // compared with the path view.
        const int value = key == u"AutoSpring"  ? options.AutoSpring()
                          : key == u"FontSize"  ? options.FontSize()
                          : key == u"FontColor" ? options.FontColor()
                                                : int(options.PathView());
        QCOMPARE(value, expected);
    }

    void windowsSelectionTurnsTheOwnClickSelectionOff_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("zelvoSelection");
        // A null string marks the row where the key is not written at all; the test tells it apart
        // by isNull(), since an empty text would still be a stored value.
        QTest::newRow("missing") << QString() << true;
        QTest::newRow("false") << "False" << true;
        QTest::newRow("true") << "True" << false;
        // The stored flag is accepted as a number as well as the word "True".
        QTest::newRow("1") << "1" << false;
    }
    void windowsSelectionTurnsTheOwnClickSelectionOff()
    {
        QFETCH(QString, text);
        QFETCH(bool, zelvoSelection);
        TTreeFilerNode settings;
        if (!text.isNull()) {
            settings.GetNodeByName(QStringLiteral("Panels"))
                ->WriteString(QStringLiteral("WindowsSelection"), text);
        }
        // The option starts as the opposite of what is expected, so the load has to change it in
        // every row, including the one without a key.
        ZelvoListViewOptions().SetZelvoSelection(!zelvoSelection);
        ZelvoListViewOptions().LoadSettings(settings);
        QCOMPARE(ZelvoListViewOptions().ZelvoSelection(), zelvoSelection);
    }

    void globalOptionsStartOverWhenFreed()
    {
        // The address is only good until the free below. After that the test looks at a value
        // instead of comparing addresses, because a new object may be given the same memory.
        TZelvoListViewOptions *first = &ZelvoListViewOptions();
        QCOMPARE(&ZelvoListViewOptions(), first);
        first->SetFullRowSelect(true);
        FreeZelvoListViewOptions();
        QVERIFY(!ZelvoListViewOptions().FullRowSelect());
    }

    // ---- colours

    void newColourSetDefaults()
    {
        const TZelvoListViewColors colors;
        QCOMPARE(colors.ActiveFocusColor(), clHighlight);
        QCOMPARE(colors.ActiveFocusTextColor(), clHighlightText);
        QCOMPARE(colors.InactiveFocusColor(), clBtnFace);
        QCOMPARE(colors.InactiveFocusTextColor(), clWindowText);
        QCOMPARE(colors.HeaderTextColor(), clBlack);
        // Indexes run from 0 to ColorCount - 1. One step outside on either side answers clNone
        // instead of reading past the colours.
        QCOMPARE(colors.GetColor(-1), clNone);
        QCOMPARE(colors.GetColor(TZelvoListViewColors::ColorCount), clNone);
    }

    void eachIndexReadsWhatWasWritten_data()
    {
        // The index numbers are written out here on purpose: they tie each number to its colour,
        // so renumbering the colours makes these rows fail.
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("keptByTheList");
        QTest::newRow("0 active focus") << 0 << false;
        QTest::newRow("1 active focus text") << 1 << false;
        QTest::newRow("2 inactive focus") << 2 << false;
        QTest::newRow("3 inactive focus text") << 3 << false;
        QTest::newRow("4 selection") << 4 << true;
        QTest::newRow("5 header") << 5 << true;
        QTest::newRow("6 header text") << 6 << false;
        QTest::newRow("7 zebra") << 7 << true;
    }
    void eachIndexReadsWhatWasWritten()
    {
        QFETCH(int, index);
        QFETCH(bool, keptByTheList);
        using C = TZelvoListViewColors;
        // The getters stand in index order, so that named[index] must read the same colour as
        // GetColor(index). A new colour has to be added at its own position here and as a data row
        // above.
        const std::array<TColor (C::*)() const, C::ColorCount> named = {
            &C::ActiveFocusColor,
            &C::ActiveFocusTextColor,
            &C::InactiveFocusColor,
            &C::InactiveFocusTextColor,
            &C::SelectionColor,
            &C::HeaderColor,
            &C::HeaderTextColor,
            &C::ZebraColor,
        };

        // Without a list every index is kept in the set; black is a colour like any other.
        for (const TColor color : {TColor(0x123456), clBlack}) {
            C alone;
            alone.SetColor(index, color);
            QCOMPARE(alone.GetColor(index), color);
            QCOMPARE((alone.*named[size_t(index)])(), color);
            // Writing one index must leave the rest at their defaults, which a freshly built set
            // supplies.
            for (int other = 0; other < C::ColorCount; ++other) {
                if (other != index)
                    QCOMPARE(alone.GetColor(other), C().GetColor(other));
            }
        }

        // With a list, indexes 4, 5 and 7 are the list's colours and the others stay apart.
        ListColors list;
        const ListColors untouched;
        // The set gets a pointer to the list, so the list is declared first and outlives it.
        C attached(&list);
        attached.SetColor(index, 0x00ABCDEF);
        QCOMPARE(attached.GetColor(index), TColor(0x00ABCDEF));
        const bool listChanged = list.selection != untouched.selection
                                 || list.inactiveSelection != untouched.inactiveSelection
                                 || list.header != untouched.header
                                 || list.zebra != untouched.zebra;
        // The write must reach the list exactly for the indexes it keeps: for 4, 5 and 7 some
        // field differs from the untouched copy, for the other five none does.
        QCOMPARE(listChanged, keptByTheList);
        if (keptByTheList) {
            // The list's fields are changed directly, without telling the set. The read that
            // follows must return the new values, so the set may not keep a copy of these three
            // colours.
            list.selection = 0x111111;
            list.header = 0x222222;
            list.zebra = 0x333333;
            const TColor fromList = index == C::SelectionColorIndex ? 0x111111
                                    : index == C::HeaderColorIndex  ? 0x222222
                                                                    : 0x333333;
            QCOMPARE(attached.GetColor(index), fromList);
        }
    }

    void selectionColourSetsBothSelectionTextColours()
    {
        ListColors list;
        TZelvoListViewColors colors(&list);
        // One write goes to two fields of the list, the active and the inactive selection text
        // colour.
        colors.SetSelectionColor(0x00FF8040);
        QCOMPARE(list.selection, TColor(0x00FF8040));
        QCOMPARE(list.inactiveSelection, TColor(0x00FF8040));
        QCOMPARE(colors.SelectionColor(), TColor(0x00FF8040));
        // Reading answers the active one.
        list.inactiveSelection = 0x000080;
        QCOMPARE(colors.SelectionColor(), TColor(0x00FF8040));
    }

    void assignDataCopiesAllEight()
    {
        ListColors sourceList;
        TZelvoListViewColors source(&sourceList);
        // Every index gets a different colour, 0x010101 for index 0 up to 0x080808 for index 7, so
        // two swapped colours would be noticed.
        for (int i = 0; i < TZelvoListViewColors::ColorCount; ++i)
            source.SetColor(i, 0x010101 * (i + 1));
        ListColors targetList;
        TZelvoListViewColors target(&targetList);
        target.AssignData(source);
        for (int i = 0; i < TZelvoListViewColors::ColorCount; ++i)
            QCOMPARE(target.GetColor(i), TColor(0x010101 * (i + 1)));
        // Index 4 is the selection colour, 0x010101 * 5. Assigning it goes through the setter's
        // double write, so the target list's inactive colour follows although it has no index of
        // its own.
        QCOMPARE(targetList.inactiveSelection, TColor(0x050505));

        // A set without a list must take over the list-kept colours by value, into its own
        // storage.
        TZelvoListViewColors detached;
        detached.AssignData(target);
        for (int i = 0; i < TZelvoListViewColors::ColorCount; ++i)
            QCOMPARE(detached.GetColor(i), TColor(0x010101 * (i + 1)));
    }

    void namedGlobalColoursFillTheSet()
    {
        TZelvoColors table;
        // The default names have to be in the table first, since the helper below finds each entry
        // by name and overwrites it by index.
        table.AddDefaultColors();
        const auto set = [&table](const char *name, TColor color) {
            table.SetColorByIndex(table.IndexOfName(QString::fromLatin1(name)), color);
        };
        set("ActiveFocusColor", 0x000011);
        set("ActiveFocusTextColor", 0x000022);
        set("InactiveFocusColor", 0x000033);
        set("InactiveFocusTextColor", clBlack);
        set("SelectionColor", 0x000055);
        set("ZebraColor", 0x000077);

        ListColors list;
        TZelvoListViewColors colors(&list);
        colors.SetHeaderColor(0x123456);
        colors.SetHeaderTextColor(0x654321);
        // White beforehand makes the change to black visible. Black is 0, so this also shows that
        // a zero in the table counts as a colour and not as a missing entry.
        colors.SetInactiveFocusTextColor(0xFFFFFF);
        colors.AssignNamedColors(table);
        QCOMPARE(colors.ActiveFocusColor(), TColor(0x000011));
        QCOMPARE(colors.ActiveFocusTextColor(), TColor(0x000022));
        QCOMPARE(colors.InactiveFocusColor(), TColor(0x000033));
        QCOMPARE(colors.InactiveFocusTextColor(), clBlack);
        QCOMPARE(list.selection, TColor(0x000055));
        QCOMPARE(list.inactiveSelection, TColor(0x000055));
        QCOMPARE(list.zebra, TColor(0x000077));
        // The header colours come from the panel's tab colour, not from the table.
        QCOMPARE(colors.HeaderColor(), TColor(0x123456));
        QCOMPARE(colors.HeaderTextColor(), TColor(0x654321));

        // A table without these names changes nothing.
        TZelvoListViewColors untouched;
        // No default names were added to this table, so each lookup finds nothing and the set must
        // keep what it had.
        untouched.AssignNamedColors(TZelvoColors());
        for (int i = 0; i < TZelvoListViewColors::ColorCount; ++i)
            QCOMPARE(untouched.GetColor(i), TZelvoListViewColors().GetColor(i));
    }

    // ---- header columns

    void extHintFitsOnlyWithItsGap()
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(13);
        const QFontMetrics metrics(font);
        const QString caption = QStringLiteral("Name");
        // The room is measured with the same font that is passed in, not given as a fixed number,
        // so the test holds whichever font the system substitutes. The 18 is the gap that the hint
        // keeps to the label's right edge.
        const int needed = metrics.horizontalAdvance(caption + QStringLiteral(".ext")) + 18;

        // Not less than the label's width: no hint.
        QVERIFY(TZelvoViewColumn::ExtHintRect(metrics, caption, QRect(4, 0, needed, 20)).isEmpty());
        QVERIFY(TZelvoViewColumn::ExtHintRect(metrics, caption, QRect(4, 0, needed - 30, 20))
                    .isEmpty());

        // One pixel more than needed is the narrowest label that gets a hint.
        const QRect label(4, 3, needed + 1, 24);
        const QRect hint = TZelvoViewColumn::ExtHintRect(metrics, caption, label);
        const int width = metrics.horizontalAdvance(QStringLiteral(".ext"));
        // The hint is aligned to the right, ending 18 pixels before the label's end. x() + width()
        // is used because QRect::right() is one less than that sum.
        QCOMPARE(hint.x() + hint.width(), 4 + needed + 1 - 18);
        QCOMPARE(hint.width(), width);
        // Centred in the label's height and then moved down by 2. With a text height of 16 this
        // gives 3 + (24 - 16) / 2 + 2 = 9.
        QCOMPARE(hint.y(), 3 + (24 - metrics.height()) / 2 + 2);
        QCOMPARE(hint.height(), metrics.height());
    }

    void headerBackgroundShadesByMouseState_data()
    {
        QTest::addColumn<bool>("hot");
        QTest::addColumn<bool>("pressed");
        QTest::addColumn<int>("offset");
        QTest::newRow("normal") << false << false << 0;
        QTest::newRow("hot") << true << false << -25;
        QTest::newRow("pressed") << false << true << -50;
        // Pressed wins over hot: the offset stays -50 and the two do not add up to -75.
        QTest::newRow("pressed and hot") << true << true << -50;
    }
    void headerBackgroundShadesByMouseState()
    {
        QFETCH(bool, hot);
        QFETCH(bool, pressed);
        QFETCH(int, offset);
        ListColors list;
        list.header = 0x3080C0;
        TZelvoListViewColors colors(&list);
        const TZelvoViewColumn painter(colors);
        const QRect display(5, 2, 120, 22);

        // The image is larger than the column's rectangle, which covers x 5 to 124 and y 2 to 23,
        // so painting outside it would also break the comparison.
        QImage painted = blank(QSize(130, 30));
        {
            // The inner block ends the painter before the image is compared; an image should not
            // be read while a painter is still active on it.
            QPainter canvas(&painted);
            TZelvoColumnPaintInfo column;
            // Any index but 0 will do: the name column would add its extension hint, which the
            // expected image does not contain.
            column.index = 1;
            column.caption = QStringLiteral("Size");
            column.displayRect = display;
            column.labelRect = display.adjusted(4, 0, -4, 0);
            column.hot = hot;
            column.pressed = pressed;
            painter.PaintBkGnd(canvas, column);
        }
        QImage expected = blank(QSize(130, 30));
        {
            QPainter canvas(&expected);
            // The normal state is a plain gradient, not a box with a zero offset, so the two cases
            // need different calls.
            if (offset == 0)
                PaintAeroGradient(canvas, display, asGlass, adTopBottom, 0x3080C0);
            else
                PaintAeroBox(canvas, display, asGlass, adTopBottom, 0x3080C0, offset, true);
        }
        QCOMPARE(painted, expected);
    }

    void nameColumnShowsExtHintWhenItFits_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("extraWidth");
        QTest::addColumn<bool>("shown");
        // The second number is the width added to what caption, hint and gap need together, so 1
        // is the first value with a hint and 0 the last without.
        QTest::newRow("name column, wide") << 0 << 40 << true;
        QTest::newRow("name column, one pixel to spare") << 0 << 1 << true;
        QTest::newRow("name column, exactly full") << 0 << 0 << false;
        QTest::newRow("name column, narrow") << 0 << -20 << false;
        QTest::newRow("another column, wide") << 2 << 40 << false;
    }
    void nameColumnShowsExtHintWhenItFits()
    {
        QFETCH(int, index);
        QFETCH(int, extraWidth);
        QFETCH(bool, shown);
        // A TColor keeps red in its lowest byte, so 0x0000FF is red and not blue as it would be in
        // a QRgb; the pen check below confirms the conversion.
        const TColor headerText = 0x0000FF; // red
        TZelvoListViewColors colors;
        // A white header keeps red out of the background, so the red pixels counted later can only
        // come from the hint.
        colors.SetHeaderColor(0xFFFFFF);
        colors.SetHeaderTextColor(headerText);
        const TZelvoViewColumn painter(colors);

        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(13);
        const QString caption = QStringLiteral("Name");
        const int needed
            = QFontMetrics(font).horizontalAdvance(caption + QStringLiteral(".ext")) + 18;
        const QRect label(6, 0, needed + extraWidth, 24);
        QImage image = blank(QSize(label.right() + 20, 24));
        {
            QPainter canvas(&image);
            // Comes before the background is painted, because it puts the header's font and text
            // colour on the canvas that the hint is then drawn with.
            painter.LoadTextFont(canvas, font);
            QCOMPARE(canvas.pen().color().rgb(), qRgb(255, 0, 0));
            QCOMPARE(canvas.font(), font);
            TZelvoColumnPaintInfo column;
            column.index = index;
            column.caption = caption;
            column.displayRect = QRect(0, 0, image.width(), 24);
            column.labelRect = label;
            // The caption itself is not drawn by this call, which is why the rows without a hint
            // can expect no red at all.
            painter.PaintBkGnd(canvas, column);
        }
        // The header text colour appears only where the hint goes (a pixel of antialiasing
        // aside).
        QCOMPARE(redPixels(image) > 0, shown);
        if (shown) {
            const QRect hint = TZelvoViewColumn::ExtHintRect(QFontMetrics(font), caption, label);
            // Wipes the hint's rectangle, with one pixel around it for soft edges, on a copy. Any
            // red left over was drawn in the wrong place. The temporary painter ends with its
            // statement, before the pixels are read.
            QImage outside = image;
            QPainter(&outside).fillRect(hint.adjusted(-1, -1, 1, 1), Qt::white);
            QCOMPARE(redPixels(outside), 0);
        }
    }

private:
    // Taken from the class, so the round trip follows a changed limit. The rows with 144 and 145
    // hold the number itself and would have to be changed by hand.
    static constexpr int MaxFontSizeForTest = TZelvoListViewOptions::MaxFontSize;
};

// Creates the application object that fonts and text painting need, then runs the private slots.
// The moc output is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_ListViewOptions)
#include "tst_listviewoptions.moc"
