// The page registry and the page bases with pages of the test's own: the tab rule, building once,
// changes reported while a page loads, the header buttons' places and the order of creation.
#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvosettings.h"
#include "options/toptionspages.h"
#include "options/toptionspagesmain.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "controls/tsmootswitch.h"

namespace {

struct TCounts
{
    int created = 0;
    int saved = 0;
};

QHash<QString, TCounts> &counts()
{
    static QHash<QString, TCounts> table;
    return table;
}

// A page whose tab, order and buttons come from its name; it counts its builds and saves and,
// when asked, reports changes while it loads.
class TTestPage : public TOptionsPagesItem
{
public:
    TTestPage(
        TOptionsPagesMain *owner, const QString &name, const QString &tab, int order, int buttons)
        : TOptionsPagesItem(owner)
        , fButtons(buttons)
    {
        setObjectName(name);
        SetTab(tab);
        SetOrder(order);
        SetCaptionText(name);
        SetInfoText(QStringLiteral("info of ") + name);
    }
    int GetButtons() override { return fButtons; }
    void CreateControls() override
    {
        TOptionsPagesItem::CreateControls();
        ++counts()[objectName()].created;
    }
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption) override
    {
        SetSettingEnabled(filer.ReadBool(objectName(), false));
        if (ReportWhileLoading) {
            Changed();
            ChangedOnClose();
        }
    }
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption) override
    {
        ++counts()[objectName()].saved;
        filer.WriteBool(objectName(), SettingEnabled());
    }
    static inline bool ReportWhileLoading = false;

private:
    int fButtons;
};

template<int N>
TOptionsPagesCustomItem *makePage(TOptionsPagesMain *owner);

struct TPageSpec
{
    const char *name;
    const char *tab;
    int order;
    int buttons;
};

// Registration order: A, the factory (B, C), D. B and D share an Order with A.
const TPageSpec kSpecs[] = {
    {"A", "Visual", 10, 0},
    {"B", "Visual", 10, 1},
    {"C", "Settings|x", 5, 2},
    {"D", "Visual", 10, 4},
    {"E", "|Introduction", 1, 5},
    {"F", "x|Introduction", 2, 0},
    {"G", "Panel|x", 1, 0},
};

template<int N>
TOptionsPagesCustomItem *makePage(TOptionsPagesMain *owner)
{
    const TPageSpec &spec = kSpecs[N];
    return new TTestPage(
        owner, QLatin1String(spec.name), QLatin1String(spec.tab), spec.order, spec.buttons);
}

struct TTestFactory : TOptionsPagesFactory
{
    static bool CreateItems(TOptionsPagesMain *options)
    {
        options->Pages().Add(makePage<1>(options));
        options->Pages().Add(makePage<2>(options));
        return true;
    }
};

QStringList names(const QList<TOptionsPagesCustomItem *> &pages)
{
    QStringList result;
    for (const TOptionsPagesCustomItem *page : pages)
        result << page->objectName();
    return result;
}

TTestPage *page(TOptionsPagesMain &dialog, const QString &name)
{
    for (TOptionsPagesCustomItem *p : dialog.Pages().Pages()) {
        if (p->objectName() == name)
            return static_cast<TTestPage *>(p);
    }
    return nullptr;
}

} // namespace

class tst_Pages : public QObject
{
    Q_OBJECT

    QTemporaryDir fSettings;

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fSettings.path()));
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        TOptionsPages &registry = GlobalOptionsPages();
        registry.RegisterClass(&makePage<0>);
        registry.RegisterFactory<TTestFactory>();
        registry.RegisterClass(&makePage<3>);
        registry.RegisterClass(&makePage<4>);
        registry.RegisterClass(&makePage<5>);
        registry.RegisterClass(&makePage<6>);
    }

    void cleanupTestCase() { FreeGlobalOptionsPages(); }

    void init()
    {
        counts().clear();
        TTestPage::ReportWhileLoading = false;
    }

    // The tab a page shows on in each mode, and the pages each tab then shows.
    void tabRule_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("normal");
        QTest::addColumn<QString>("wizard");
        QTest::newRow("normal only") << "Settings|x"
                                     << "Settings"
                                     << "x";
        QTest::newRow("both") << "Visual"
                              << "Visual"
                              << "Visual";
        QTest::newRow("wizard only") << "|Introduction"
                                     << ""
                                     << "Introduction";
        QTest::newRow("x before the bar") << "x|Introduction"
                                          << "x"
                                          << "Introduction";
        QTest::newRow("panel normal only") << "Panel|x"
                                           << "Panel"
                                           << "x";
    }
    void tabRule()
    {
        QFETCH(QString, tab);
        QFETCH(QString, normal);
        QFETCH(QString, wizard);
        TTestPage probe(nullptr, QStringLiteral("probe"), tab, 0, 0);
        QCOMPARE(probe.GetActiveTab(false), normal);
        QCOMPARE(probe.GetActiveTab(true), wizard);
    }

    void tabsShowTheirPages()
    {
        TOptionsPagesMain dialog(nullptr);
        // Equal orders keep the order of registration, the factory's pages in its place.
        QCOMPARE(names(dialog.ShownPages()), QStringList({"A", "B", "D"}));
        dialog.SetActiveTab(QStringLiteral("Settings"));
        QCOMPARE(names(dialog.ShownPages()), QStringList({"C"}));
        dialog.SetActiveTab(QStringLiteral("Panel"));
        QCOMPARE(names(dialog.ShownPages()), QStringList({"G"}));
        QCOMPARE(dialog.ShownTabNames(),
                 QStringList({"Update", "Themes", "Visual", "Settings", "Panel", "Tools"}));

        TOptionsPagesMain wizard(nullptr);
        wizard.SetWizardMode(true);
        QCOMPARE(wizard.ActiveTab(), QStringLiteral("Introduction"));
        QCOMPARE(names(wizard.ShownPages()), QStringList({"E", "F"}));
        wizard.SetActiveTab(QStringLiteral("Settings"));
        QVERIFY(wizard.ShownPages().isEmpty());
        wizard.SetActiveTab(QStringLiteral("Panel"));
        QVERIFY(wizard.ShownPages().isEmpty());
        QCOMPARE(wizard.ShownTabNames(),
                 QStringList({"Introduction", "Update", "Themes", "Visual", "Settings", "Panel"}));
    }

    // Only the shown tab's pages are built, each once, whatever shows it again; a search builds
    // the rest.
    void builtOnce()
    {
        TOptionsPagesMain dialog(nullptr);
        QCOMPARE(counts().value("A").created, 1);
        QCOMPARE(counts().value("C").created, 0);
        dialog.SetActiveTab(QStringLiteral("Settings"));
        dialog.SetActiveTab(QStringLiteral("Visual"));
        dialog.SetActiveTab(QStringLiteral("Settings"));
        QCOMPARE(counts().value("C").created, 1);
        QCOMPARE(counts().value("G").created, 0);
        dialog.SearchField()->setText(QStringLiteral("info of g"));
        dialog.SetActiveTab(QString());
        QCOMPARE(names(dialog.ShownPages()), QStringList({"G"}));
        for (const char *name : {"A", "B", "C", "D", "E", "F", "G"})
            QCOMPARE(counts().value(name).created, 1);
        dialog.SetActiveTab(QString());
        QCOMPARE(counts().value("G").created, 1);
    }

    // Values set by a load never count as the user's.
    void changedWhileLoadingSavesNothing()
    {
        TTestPage::ReportWhileLoading = true;
        TOptionsPagesMain dialog(nullptr);
        int applied = 0;
        dialog.SetOnApply([&applied] { return ++applied > 0; });
        dialog.SetActiveTab(QStringLiteral("Settings"));
        QVERIFY(page(dialog, "C")->ControlsCreated());
        QCOMPARE(counts().value("C").saved, 0);
        QCOMPARE(counts().value("A").saved, 0);
        QVERIFY(!dialog.ApplyTimer().isActive());
        QVERIFY(!dialog.ApplyOnClose());
        QVERIFY(!page(dialog, "C")->IsLoading());
        // The same call from a user's change saves.
        page(dialog, "C")->Changed();
        QCOMPARE(counts().value("C").saved, 1);
        QVERIFY(dialog.ApplyTimer().isActive());
    }

    // Where the header buttons stand: the switch at the right edge, Options left of it, Reset in
    // the Options button's place when that is hidden, else in the switch's when that is hidden.
    void buttons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("options");
        QTest::addColumn<bool>("enable");
        QTest::addColumn<int>("resetSlot"); // -1 none, 0 switch's place, 1 Options' place
        QTest::newRow("0") << "A" << false << false << -1;
        QTest::newRow("1") << "B" << true << false << -1;
        QTest::newRow("2") << "C" << false << true << -1;
        QTest::newRow("4") << "D" << false << false << 1;
        QTest::newRow("5") << "E" << true << false << 0;
    }
    void buttons()
    {
        QFETCH(QString, name);
        QFETCH(bool, options);
        QFETCH(bool, enable);
        QFETCH(int, resetSlot);
        TOptionsPagesMain dialog(nullptr);
        TTestPage *p = page(dialog, name);
        dialog.EnsureBuilt(p);
        // A hidden page gets its resize event when shown: place the buttons for the new width.
        p->resize(600, p->height());
        p->PlaceButtons();
        const int switchLeft = 600 - p->EnableSwitch()->width() - 16;
        const int optionsLeft = switchLeft - p->OptionsButton()->width() - 16;
        QCOMPARE(!p->OptionsButton()->isHidden(), options);
        QCOMPARE(!p->EnableSwitch()->isHidden(), enable);
        QCOMPARE(p->EnableSwitch()->x(), switchLeft);
        QCOMPARE(p->OptionsButton()->x(), optionsLeft);
        if (resetSlot < 0) {
            QVERIFY(!p->ResetButton());
        } else {
            QVERIFY(p->ResetButton());
            QCOMPARE(p->ResetButton()->x(), resetSlot == 0 ? switchLeft : optionsLeft);
        }
        // The info text wraps left of the buttons beside it.
        const int firstButton = std::min({options ? optionsLeft : 600,
                                          enable ? switchLeft : 600,
                                          resetSlot < 0 ? 600 : p->ResetButton()->x()});
        QVERIFY(p->InfoLabel()->geometry().right() < firstButton);
    }

    void switchColoursThePage()
    {
        TOptionsPagesMain dialog(nullptr);
        dialog.SetActiveTab(QStringLiteral("Settings"));
        TTestPage *p = page(dialog, "C");
        p->SetSettingEnabled(false);
        QCOMPARE(p->Color(), kOptionsDisabledColor);
        QVERIFY(!p->EnableSwitch()->Checked());
        p->SetSettingEnabled(true);
        QCOMPARE(p->Color(), kOptionsPageColor);
        QVERIFY(p->EnableSwitch()->Checked());
    }
};

QTEST_MAIN(tst_Pages)
#include "tst_pages.moc"
