// The named colours: lookups, the zebra colour that follows the panel background, loading,
// saving and reverting, the walk by category and the display names.
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvocolors.h"
#include "platform/registrystore.h"
#include "tests/common/temptree.h"

#include <QTest>

#include <memory>

namespace {

// Checks the table of named colours: adding entries, looking them up by name or index, loading and
// saving them, and walking them by category. Most cases build a table of their own, change it or
// load it from a TTreeFilerNode, and compare the colours it then gives. Stored colours sit under
// the node Colors, one value per colour name. The display names come from the language file that
// initTestCase writes and loads, so that setup has to run first. Several checks name fixed indexes
// and so also hold the order in which the entries are added.
int indexOf(const TZelvoColors &colors, const char *name)
{
    return colors.IndexOfName(QString::fromLatin1(name));
}

} // namespace

class tst_ZelvoColors : public QObject
{
    Q_OBJECT

private:
    // Kept for the whole run, since the settings, registry and language paths set in initTestCase
    // all point into it.
    std::unique_ptr<TempTree> fTree;

    // A separate table for each caller, so that colours changed in one test do not show in
    // another, as they would in the shared ZelvoColors() table.
    static std::unique_ptr<TZelvoColors> defaults()
    {
        auto colors = std::make_unique<TZelvoColors>();
        colors->AddDefaultColors();
        return colors;
    }

private Q_SLOTS:
    void initTestCase()
    {
        fTree = std::make_unique<TempTree>();
        // The variable is set before the reset, so that paths worked out afterwards find it in
        // place.
        qputenv("ZELVO_SETTINGS_DIR", fTree->path(QStringLiteral("settings")).toUtf8());
        ResetProgramPaths();
        Platform::SetRegistryFile(fTree->path(QStringLiteral("registry.ini")));
        // Holds only the texts that prettyNames compares: one for Copy, one for the panel
        // background, and one for the tab colours with %d for their number.
        fTree->file(
            QStringLiteral("lang/lang_en.ini"),
            "Language=English\r\n40083=Copy\r\n40513=Tab colour %d\r\n40148=Panel background\r\n");
        SetLanguageFolder(fTree->path(QStringLiteral("lang")));
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
    }

    void cleanupTestCase()
    {
        FinalizeLanguages();
        SetLanguageFolder(QString());
    }

    void defaultEntries()
    {
        const auto colors = defaults();
        QCOMPARE(colors->Count(), 31);
        // The operation types first, in their order, without the new text file.
        QCOMPARE(colors->NameByIndex(0), QStringLiteral("Copy"));
        QCOMPARE(colors->NameByIndex(18), QStringLiteral("FileList"));
        QCOMPARE(colors->NameByIndex(19), QStringLiteral("Background"));
        QCOMPARE(colors->NameByIndex(30), QStringLiteral("ZebraColor"));
        QCOMPARE(colors->GetDefaultColorByIndex(indexOf(*colors, "ActiveFocusColor")),
                 TColor(0xFF9933));
        QCOMPARE(colors->GetColorByIndex(10), TColor(11641147));
        // Any letter case; clNone for an unknown name, an error from IndexOfName.
        QCOMPARE(colors->GetColor(QStringLiteral("copy")), TColor(6402184));
        QCOMPARE(colors->GetColor(QStringLiteral("NoSuchColour")), TColor(536870911));
        try {
            colors->IndexOfName(QStringLiteral("NoSuchColour"));
            // Reached only if nothing was thrown; without it a lookup that returned quietly would
            // pass the test.
            QFAIL("no error");
        } catch (const EZelvoColorError &e) {
            QCOMPARE(e.message(), QStringLiteral("Color NoSuchColour not found"));
        }
        // Access by index is lenient where IndexOfName throws: 99 lies past the 31 entries and
        // gives clNone, and -1 gives an empty name.
        QCOMPARE(colors->GetColorByIndex(99), clNone);
        QCOMPARE(colors->NameByIndex(-1), QString());
    }

    void addRules()
    {
        TZelvoColors colors;
        // An empty name is ignored without an error. The result 0 is also a valid first index, so
        // only the count shows that nothing was added.
        QCOMPARE(colors.Add(QString(), QStringLiteral("X"), 1, 5), 0);
        QCOMPARE(colors.Count(), 0);
        try {
            // A third argument of 0 is refused with an exception once the name is not empty.
            colors.Add(QStringLiteral("NoText"), QStringLiteral("X"), 0, 5);
            QFAIL("no error");
        } catch (const EZelvoColorError &e) {
            QCOMPARE(e.message(), QStringLiteral("xxx"));
        }
        // Nothing of the refused entry remains: the next one takes index 0 with its default.
        QCOMPARE(colors.Count(), 0);
        QCOMPARE(colors.Add(QStringLiteral("One"), QStringLiteral("X"), 7, 11), 0);
        QCOMPARE(colors.GetDefaultColorByIndex(0), TColor(11));
        // A second entry of a name exists but lookups by name keep finding the first.
        QCOMPARE(colors.Add(QStringLiteral("ONE"), QStringLiteral("X"), 7, 22), 1);
        QCOMPARE(colors.GetColor(QStringLiteral("one")), TColor(11));
        QCOMPARE(colors.Count(), 2);
    }

    void zebraFollowsLoadedPanelBackground()
    {
        // Nothing stored: every colour is written into the tree with its default.
        {
            const auto colors = defaults();
            TTreeFilerNode settings;
            // With this on, reading a missing value also writes the default into the tree, so a
            // load from an empty tree leaves 31 values behind.
            settings.SetStoreDefaults(true);
            colors->LoadSettings(settings);
            TTreeFilerNode *node = settings.GetNodeByName(QStringLiteral("Colors"));
            QCOMPARE(node->NodeCount(), 31);
            QCOMPARE(node->ReadInteger(QStringLiteral("Merge"), 0), 8880707);
            QCOMPARE(colors->GetColor(QStringLiteral("ZebraColor")),
                     colors->GetColor(QStringLiteral("PanelBackground")));
        }
        // A stored panel background without a zebra colour: the zebra colour follows it.
        {
            const auto colors = defaults();
            TTreeFilerNode settings;
            settings.GetNodeByName(QStringLiteral("Colors"))
                ->WriteInteger(QStringLiteral("PanelBackground"), 15790320);
            // ZebraColor has no stored value here, so it must take the panel background just
            // loaded, 15790320, and not the default panel colour.
            colors->LoadSettings(settings);
            QCOMPARE(colors->GetColor(QStringLiteral("PanelBackground")), TColor(15790320));
            QCOMPARE(colors->GetColor(QStringLiteral("ZebraColor")), TColor(15790320));
        }
        // A stored zebra colour wins.
        {
            const auto colors = defaults();
            TTreeFilerNode settings;
            settings.GetNodeByName(QStringLiteral("Colors"))
                ->WriteInteger(QStringLiteral("PanelBackground"), 15790320);
            settings.GetNodeByName(QStringLiteral("Colors"))
                ->WriteInteger(QStringLiteral("ZebraColor"), 255);
            // With both values stored, the zebra colour keeps its own 255 although the panel
            // background has changed as well.
            colors->LoadSettings(settings);
            QCOMPARE(colors->GetColor(QStringLiteral("ZebraColor")), TColor(255));
        }
    }

    void loadSaveRevert()
    {
        const auto colors = defaults();
        const int copy = indexOf(*colors, "Copy");
        colors->SetColorByIndex(copy, 0x123456);
        // As a signed 32-bit number this is 0xFF00000F. The minus sign has to survive being
        // written as XML text and read back.
        colors->SetColorByIndex(indexOf(*colors, "Background"), -16777201); // a system colour
        TTreeFilerNode saved;
        colors->SaveSettings(saved);
        // Saving writes all 31 colours, not just the two that were changed.
        QCOMPARE(saved.GetNodeByName(QStringLiteral("Colors"))->NodeCount(), 31);

        // Through the XML form and back into fresh defaults.
        QStringList xml;
        QVERIFY(saved.SaveToXML(xml));
        TTreeFilerNode loaded;
        QVERIFY(loaded.LoadFromXML(xml));
        const auto other = defaults();
        other->LoadSettings(loaded);
        QCOMPARE(other->GetColorByIndex(copy), TColor(0x123456));
        QCOMPARE(other->GetColor(QStringLiteral("Background")), TColor(-16777201));
        // BackGroundColor reads the same entry as a lookup of the name Background.
        QCOMPARE(other->BackGroundColor(), TColor(-16777201));

        // A stored colour that is not a whole number reads as black.
        TTreeFilerNode odd;
        odd.GetNodeByName(QStringLiteral("Colors"))
            ->WriteString(QStringLiteral("Move"), QStringLiteral("red"));
        other->LoadSettings(odd);
        QCOMPARE(other->GetColor(QStringLiteral("Move")), TColor(0));

        // At this point the table holds the loaded colours and a black Move, so the loop below
        // shows that the revert reaches every entry.
        other->RevertToDefault();
        for (int i = 0; i < other->Count(); ++i)
            QCOMPARE(other->GetColorByIndex(i), other->GetDefaultColorByIndex(i));

        other->SetBackGroundColor(0x0000FF);
        QCOMPARE(other->BackGroundColor(), TColor(0x0000FF));
        // clNone is not kept as a colour: the getter then gives 16510691, neither clNone nor the
        // 0x0000FF set just before.
        other->SetBackGroundColor(clNone);
        QCOMPARE(other->BackGroundColor(), TColor(16510691));
    }

    void categoryWalk()
    {
        const auto colors = defaults();
        RegisterTabColors(*colors);
        RegisterToolbarColors(*colors);
        // Registering again adds nothing.
        RegisterTabColors(*colors);
        RegisterToolbarColors(*colors);
        // 65 entries: the 31 defaults and the 34 that the two register calls add the first time.
        QCOMPARE(colors->Count(), 31 + 31 + 3);
        QCOMPARE(colors->GetColor(QStringLiteral("TabDefaultColor29")), TColor(0xE6CBC7));
        QCOMPARE(colors->GetColor(QStringLiteral("ToolbarDock")), TColor(16510691));

        QStringList categories;
        QStringList previous;
        QSet<int> seen;
        QString lastCategory, lastName;
        for (int i = 0; i < colors->Count(); ++i) {
            // Both category calls take a position in the walk, not a colour index.
            // CategoryColorIndex turns the position into the index that NameByIndex expects.
            const QString category = colors->CategoryName(i);
            const int index = colors->CategoryColorIndex(i);
            const QString name = colors->NameByIndex(index);
            // A name is added whenever the category changes, so a category split into two runs
            // would appear twice and fail the comparison after the loop.
            if (categories.isEmpty() || categories.last() != category)
                categories << category;
            // Names within a category must rise strictly, ignoring letter case, so two equal names
            // in one category fail too.
            if (category == lastCategory)
                QVERIFY2(QString::compare(lastName, name, Qt::CaseInsensitive) < 0,
                         qPrintable(name));
            lastCategory = category;
            lastName = name;
            seen.insert(index);
        }
        QCOMPARE(categories, (QStringList{"Files", "General", "Operations", "Panel", "Tabs"}));
        // As many different indexes as there are colours means that the walk visits each colour
        // exactly once.
        QCOMPARE(seen.size(), colors->Count());
        QCOMPARE(colors->NameByIndex(colors->CategoryColorIndex(0)), QStringLiteral("FTP"));
        // One position past the end gives -1 instead of an error.
        QCOMPARE(colors->CategoryColorIndex(colors->Count()), -1);
    }

    void prettyNames()
    {
        const auto colors = defaults();
        // Adds the tab colours, among them TabDefaultColor3, which is looked up below.
        RegisterTabColors(*colors);
        QCOMPARE(colors->PrettyNameByIndex(0), QStringLiteral("Copy"));
        QCOMPARE(colors->PrettyNameByIndex(indexOf(*colors, "PanelBackground")),
                 QStringLiteral("Panel background"));
        // The 3 that ends the colour's name takes the place of %d in the text "Tab colour %d".
        QCOMPARE(colors->PrettyNameByIndex(indexOf(*colors, "TabDefaultColor3")),
                 QStringLiteral("Tab colour 3"));
    }

    void globalTable()
    {
        // Two calls return the same pointer, so the program shares one table. It comes with its
        // colours already in it; nothing here adds them.
        QCOMPARE(ZelvoColors(), ZelvoColors());
        QCOMPARE(ZelvoColors()->NameByIndex(23), QStringLiteral("PanelBackground"));
    }
};

// Runs without a GUI application, so these tests need no display.
QTEST_GUILESS_MAIN(tst_ZelvoColors)
#include "tst_zelvocolors.moc"
