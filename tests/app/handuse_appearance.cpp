// The appearance pages in the real window: a colour picked from the screen, a theme applied,
// saved and applied again, a layout applied, the update channel. What the pages set is read back
// from Settings.xml and from the running window. With ZELVO_SHOTS_DIR set, pictures of the colour
// page, the layout page with all and with minimal features, the theme list and the font preview.
#include "tests/app/handuse.h"

#include "controls/tfastcolorbox.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvocolors.h"
#include "foundation/tzelvosettings.h"
#include "foundation/ui/tcaptureform.h"
#include "foundation/ui/twidemessageform.h"
#include "foundation/ui/windowhelpers.h"
#include "mainwindow/tmysplitter.h"
#include "mainwindow/tzelvomaincommands.h"
#include "mainwindow/tzelvomainform.h"
#include "mainwindow/tzelvostatusbar.h"
#include "options/toptionpagecolor.h"
#include "options/toptionpagelayout.h"
#include "options/toptionpagepanelfont.h"
#include "options/toptionpagetheme.h"
#include "options/toptionpageupdater.h"
#include "options/toptionspagesmain.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvotabframe.h"
#include "panel/tzelvotabs.h"
#include "panel/tzelvotabstyle.h"

#include "tests/common/httptestserver.h"
#include "tests/common/temptree.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

using namespace HandUse;

namespace {

// The cast relies on the object name alone. The result is null while a message or another modal
// window lies over the dialog, so steps use it both to find the dialog and to wait until it is in
// front again.
TOptionsPagesMain *activeOptions()
{
    return static_cast<TOptionsPagesMain *>(ActiveDialog("OptionsPagesMain"));
}

void shot(QWidget *window, const QString &name)
{
    // Without the variable nothing is grabbed or written, so the cases behave the same with and
    // without pictures.
    const QString folder = qEnvironmentVariable("ZELVO_SHOTS_DIR");
    if (folder.isEmpty())
        return;
    // A page just unfolded is laid out on the next pass of the loop: the picture shows it done.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window->grab().save(folder + u'/' + name);
}

// Opens a tab of the options dialog and returns its first page of type T, scrolled into view. The
// page belongs to the dialog, so a pointer to it is good only while that dialog lives. Null means
// that no page of the type was found after the switch.
template<class T>
T *showPage(TOptionsPagesMain *dialog, const QString &tab)
{
    // The button's handler is called directly with the button as its sender, so no pointer
    // position or focus plays a part here.
    dialog->TabButton(tab)->OnTabClick(dialog->TabButton(tab));
    for (TOptionsPagesCustomItem *page : dialog->Pages().Pages()) {
        if (auto *typed = qobject_cast<T *>(page)) {
            dialog->ScrollIntoView(typed);
            return typed;
        }
    }
    return nullptr;
}

TCaptureForm *captureForm()
{
    // Found among the top-level widgets, because the pick window is not reached through the
    // dialog. Hidden ones are passed over: a null result is how the steps notice that the picking
    // has ended.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *form = qobject_cast<TCaptureForm *>(widget); form && form->isVisible())
            return form;
    }
    return nullptr;
}

// The name query of the theme's Save, once it is the active window: keys typed before go to
// the window that had the keyboard.
QWidget *inputQuery()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || modal->objectName() == u"OptionsPagesMain" || !modal->isActiveWindow())
        return nullptr;
    // The line edit tells the name query from a message box, which is modal as well. The steps can
    // thus wait for the one or the other after Return is pressed.
    return modal->findChild<QLineEdit *>(QStringLiteral("Edit")) ? modal : nullptr;
}

QString settingsFile()
{
    return SettingsFolder() + QStringLiteral("/Settings.xml");
}

QByteArray readAll(const QString &name)
{
    QFile file(name);
    // A file that cannot be opened reads as empty bytes, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every value of the tree as "Node/Key=value".
QStringList leaves(TTreeFilerNode &tree, const QString &prefix = {})
{
    // Walks the tree depth first. A bold font stored under Panels gives "Panels/FontBold=True",
    // and the lists of two files can then be compared line by line.
    QStringList values;
    for (int i = 0; i < tree.NodeCount(); ++i) {
        TTreeFilerNode *child = tree.GetNodeByIndex(i);
        const QString path = prefix.isEmpty() ? child->Name() : prefix + u'/' + child->Name();
        // The value is read through the parent by the child's name. A node may hold a value and
        // children at once, so the descent below happens in either case.
        if (child->HasValue())
            values << path + u'=' + tree.ReadString(child->Name(), QString());
        values << leaves(*child, path);
    }
    return values;
}

QStringList changedKeys(const QStringList &before, const QStringList &after)
{
    // The first pass finds new and altered keys, the second those that vanished. From A=1, B=2 to
    // A=3, C=4 it gathers A and C, then B, and skips A the second time because it is already
    // listed; sorted, that is A B C. The key is cut at the first equals sign, so a value may
    // contain more of them.
    QStringList keys;
    for (const QString &line : after) {
        if (!before.contains(line))
            keys << line.section(u'=', 0, 0);
    }
    for (const QString &line : before) {
        if (!after.contains(line) && !keys.contains(line.section(u'=', 0, 0)))
            keys << line.section(u'=', 0, 0);
    }
    keys.sort();
    return keys;
}

// A family the lists can really draw with, other than this one; empty when there is none.
QString otherFamily(const QString &than)
{
    // A font asked for by name may be replaced by another family. QFontInfo tells which one is
    // really used, and a name that does not resolve to itself is passed over, since a later check
    // of the drawn family would fail with it.
    for (const QString &name : QFontDatabase::families()) {
        if (name != than && QFontInfo(QFont(name)).family() == name)
            return name;
    }
    return QString();
}

// Every value of a theme tree moved off its default to another valid one: Booleans turned,
// colours and choices changed, the font and the tab style another existing one. Keys it does not
// know are listed in unknown.
void offDefault(TTreeFilerNode &tree,
                const QString &family,
                const QString &style,
                QStringList &unknown,
                const QString &prefix = {})
{
    for (int i = 0; i < tree.NodeCount(); ++i) {
        TTreeFilerNode *child = tree.GetNodeByIndex(i);
        const QString name = child->Name();
        const QString path = prefix.isEmpty() ? name : prefix + u'/' + name;
        if (child->HasValue()) {
            // The kind of a value is judged from its text, its name and its parent, since the tree
            // stores no type. The order matters: Booleans go first, then numbers directly under
            // Colors, then the named keys, and plain numbers last, so that a font size does not
            // become 0 or 1.
            const QString value = tree.ReadString(name, QString());
            bool number = false;
            const int integer = value.toInt(&number);
            // Each branch yields a value that differs from the old one. For colours the lowest bit
            // of all three bytes is flipped, so 0xFFFFFF becomes 0xFEFEFE and the number stays in
            // the colour range. A font size of 16 becomes 18 and other sizes become 16; other
            // numbers turn 0 into 1 and the rest into 0.
            if (value == u"True" || value == u"False")
                tree.WriteBool(name, value == u"False");
            else if (prefix == u"Colors" && number)
                tree.WriteInteger(name, integer ^ 0x010101);
            else if (name == u"FontName")
                tree.WriteString(name, family);
            else if (name == u"FontSize")
                tree.WriteInteger(name, integer == 16 ? 18 : 16);
            else if (name == u"FontColor")
                tree.WriteInteger(name, 0x123456);
            else if (name == u"TabStyle")
                tree.WriteString(name, style);
            else if (number)
                tree.WriteInteger(name, integer == 0 ? 1 : 0);
            else
                unknown << path;
        }
        // Called for nodes with a value too, as they may have children. The path grows by one
        // name, so unknown keys are reported in full.
        offDefault(*child, family, style, unknown, path);
    }
}

// A small window of one colour, above the others.
class TColorWindow : public QWidget
{
public:
    explicit TColorWindow(const QColor &color)
        : fColor(color)
    {
        // Without a frame the whole window area is the one colour. A caller may still turn it into
        // a plain child with setParent, which replaces these flags.
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        setGeometry(20, 20, 80, 80);
    }

protected:
    // Filled flat, without blending or a border, so a pixel read back from the screen can be
    // compared for exact equality.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), fColor); }

private:
    QColor fColor;
};

// Each case opens a window of its own, and cleanup closes it whether the case passed, failed or
// was skipped. The settings outlive the window, because a first start drops Zelvo.xml and leaves
// Settings.xml alone. A value left changed thus reaches the next case and the next group in the
// process, which is why several cases end by writing values back.
class TAppearanceUseTests : public QObject
{
    Q_OBJECT

    TempTree fTree;
    std::unique_ptr<TZelvoMainForm> fForm;

    void open()
    {
        // When the window does not come up, fForm stays null. Cases check it right after the call,
        // before they reach for its lists or commands.
        fForm = OpenForm(fTree.path(QStringLiteral("left")), fTree.path(QStringLiteral("right")));
    }

    // Runs the steps in the dialog the Options command opens; the last one closes it.
    bool inDialog(QList<TSteps::TStep> steps)
    {
        // Built before the command runs: the dialog keeps Execute from returning, and the steps
        // are driven by a timer inside the dialog's event loop.
        TSteps run(steps);
        const int count = steps.size();
        // A safety net only: a step whose condition never holds would keep the dialog open.
        QTimer guard;
        // The timer repeats. If a message lies over the dialog, the first round closes the message
        // and a later one the dialog beneath it, so the case ends with a failed count instead of
        // hanging.
        guard.setInterval(120000);
        connect(&guard, &QTimer::timeout, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        guard.start();
        fForm->Commands()->Execute(QStringLiteral("btnOptions"));
        // Execute has returned, so the dialog is over. Fewer steps than given means a condition
        // was not met before the close; the focus owner is logged because many conditions depend
        // on the active window.
        if (run.Done != count) {
            const QWidget *focus = QApplication::focusWidget();
            qWarning("%d of %d steps done; focus on %s",
                     run.Done,
                     count,
                     focus ? qPrintable(focus->objectName()) : "nothing");
        }
        // The dialog must also have stopped being the active modal window, or the next call could
        // take the old one for its own.
        return run.Done == count && WaitFor([] { return !activeOptions(); });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // One file on each side, enough for both lists to have a folder with content.
        fTree.file(QStringLiteral("left/a.txt"), "a");
        fTree.file(QStringLiteral("right/b.txt"), "b");
        // The shipped themes and the change list lie beside the program, which this test is not.
        qputenv("ZELVO_DATA_DIR", qgetenv("ZELVO_LANGUAGE_DIR"));
        // Checked once here, so a wrong data folder shows up as a failed setup and not as odd
        // theme results later.
        QVERIFY(QFileInfo::exists(GetThemeFileName()));
    }

    // The groups share one process, so the variable would otherwise stay set for those that
    // follow.
    void cleanupTestCase() { qunsetenv("ZELVO_DATA_DIR"); }

    void cleanup() { CloseForm(fForm); }

    // A pixel pressed on the screen becomes the row's colour and is applied; Escape in the pick
    // window changes nothing and applies nothing.
    void screenPick()
    {
        // Asked before the window is opened, so a skipped case leaves nothing to close.
        if (!ScreenColorPickAvailable())
            QSKIP("the screen cannot be copied here");
        open();
        QVERIFY(fForm);
        // A patch of the colour on the dialog itself, which is surely on the screen.
        QPoint target;
        // The colour's index also addresses its row on the page: the box, the pick button and the
        // edit field are all fetched with this number.
        const int tag = ZelvoColors()->IndexOfName(QStringLiteral("PanelBackground"));
        TOptionPageColor *page = nullptr;
        // The dialog to watch exists only from the first step on, so the spy is created there. It
        // outlives the dialog, and its count is still compared after the close.
        std::unique_ptr<QSignalSpy> applied;
        QString picked;
        QString afterEscape;
        // No signal count can be -1, so the comparison at the end fails if the step that sets it
        // was not reached.
        int appliedBeforeEscape = -1;
        QVERIFY(inDialog(
            {{[] { return activeOptions() != nullptr; },
              [&] {
                  TOptionsPagesMain *dialog = activeOptions();
                  applied = std::make_unique<QSignalSpy>(dialog, &TOptionsPagesMain::Applied);
                  page = showPage<TOptionPageColor>(dialog, QStringLiteral("Visual"));
                  QTest::mouseClick(page->OptionsButton(), Qt::LeftButton);
                  page->Frame()->ScrollBox()->ensureWidgetVisible(page->Frame()->ColorBox(tag));
                  shot(dialog, QStringLiteral("appearance-colours.png"));
                  auto *patch = new TColorWindow(QColor(12, 34, 56));
                  // Made a plain child of the dialog, so the dialog owns it and no other window
                  // can come between the two. The geometry is set again, now relative to the
                  // dialog.
                  patch->setParent(dialog, Qt::Widget);
                  patch->setGeometry(2, 2, 40, 40);
                  patch->show();
                  patch->raise();
                  // Kept in screen coordinates, since both the screen copy and the xdotool click
                  // need them. The centre leaves 20 pixels of margin on each side.
                  target = patch->mapToGlobal(patch->rect().center());
              }},
             // The pick copies the screen: the window must be on it, above the dialog.
             {[&] {
                  // The global point serves as a pixel position in the image, which fits a primary
                  // screen that starts at (0, 0) and is not scaled.
                  const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
                  return screen.pixelColor(target) == QColor(12, 34, 56);
              },
              [&] {
                  // Posted, not clicked directly: the pick may turn an event loop of its own, and
                  // the step has to return first so that the next one can act on the pick window.
                  QTimer::singleShot(0, page->Frame()->PickButton(tag), &QToolButton::click);
              }},
             {[] { return captureForm() && captureForm()->isActiveWindow(); },
              [&] {
                  Click(target);
              }},
             {[&] { return !captureForm() && applied->count() > 0; },
              [&] {
                  picked = page->Frame()->ColorEdit(tag)->text();
                  // Read once the first pick has been applied and before the second begins, so
                  // that any apply caused by Escape would show as a higher count.
                  appliedBeforeEscape = applied->count();
                  QTimer::singleShot(0, page->Frame()->PickButton(tag), &QToolButton::click);
              }},
             {[] { return captureForm() && captureForm()->isActiveWindow(); },
              [] {
                  Keys({QStringLiteral("Escape")});
              }},
             {[] { return !captureForm() && activeOptions(); },
              [&] {
                  // The field is read again after the cancelled pick and before the close, as the
                  // page goes away with the dialog.
                  afterEscape = page->Frame()->ColorEdit(tag)->text();
                  QTest::keyClick(activeOptions(), Qt::Key_Escape);
              }}}));
        // Red, green and blue in hexadecimal, in this order: 12 is 0C, 34 is 22 and 56 is 38.
        QCOMPARE(picked, QStringLiteral("$0C2238"));
        QCOMPARE(afterEscape, picked);
        QCOMPARE(applied->count(), appliedBeforeEscape);
        QCOMPARE(ZelvoColors()->GetColorByIndex(tag), RGBColor(12, 34, 56));
        // Put back both in the colour table and in the settings, since later cases compare against
        // default colours.
        ZelvoColors()->RevertToDefault();
        ZelvoColors()->SaveSettings(ZelvoSettings());
    }

    // A theme applied, one with every theme key off its default and one with a few: exactly its
    // keys change in Settings.xml and take effect; the default entry brings them back; a damaged
    // one changes nothing; a user theme of a shipped name is listed once; a theme saved with
    // Ctrl+Shift+Alt+S gives its values back, and names that are no file names are refused.
    void themes()
    {
        const QString user = TFrame3::UserThemeFolder();
        QVERIFY(QDir().mkpath(user));
        // Runs on each way out, including a failed check, so no theme of this case stays in the
        // user's list.
        const auto cleanupThemes = qScopeGuard([user] { QDir(user).removeRecursively(); });
        const QString shippedName = TFrame3::ThemeNameOfFile(GetThemeFileName());
        QVERIFY(
            QFile::copy(GetThemeFileName(), user + u'/' + shippedName + QStringLiteral(".xml")));
        // A short theme: four values, each different from its default, so that the file comparison
        // below can name exactly what they change. The colour 3368601 is 0x336699.
        QFile theme(user + QStringLiteral("/Bold.xml"));
        QVERIFY(theme.open(QIODevice::WriteOnly));
        theme.write("<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\n<NODE>\n"
                    "  <AeroTheme>1</AeroTheme>\n"
                    "  <Colors>\n    <PanelBackground>3368601</PanelBackground>\n  </Colors>\n"
                    "  <Panels>\n    <FontBold>True</FontBold>\n"
                    "    <ShowFolderTabs>True</ShowFolderTabs>\n  </Panels>\n</NODE>\n");
        theme.close();
        QFile broken(user + QStringLiteral("/Broken.xml"));
        // The text ends inside the Panels element, so it is not well-formed XML.
        QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write("<NODE><Panels>") > 0);
        // Closed before the window opens, so that the buffered text is in the file when the page
        // reads it.
        broken.close();

        open();
        QVERIFY(fForm);
        std::unique_ptr<QSignalSpy> applied;
        // The number of applies seen before the latest click. Together with the spy it lets a step
        // wait for its own apply and not be satisfied by an earlier one.
        int seen = 0;
        // Chooses the entry and applies it; the next step waits for the apply to be done.
        const auto applyTheme = [&](const QString &name) {
            auto *page = showPage<TOptionPageTheme>(activeOptions(), QStringLiteral("Themes"));
            QComboBox *themes = page->Frame()->cbThemes;
            // An empty name stands for the default entry, the first in the box. Other entries are
            // found by their text, as their position depends on which themes are present.
            themes->setCurrentIndex(name.isEmpty() ? 0 : themes->findText(name));
            // Counted before the click: an apply finished within the click would otherwise be
            // taken as old, and the next step would wait in vain.
            seen = applied->count();
            QTest::mouseClick(page->Frame()->btnApply, Qt::LeftButton);
        };
        const auto appliedAgain = [&] {
            return applied && applied->count() > seen;
        };
        const auto start = [&] {
            // Each run of the steps opens a new dialog, so the spy is renewed as the first thing
            // in it, before any apply.
            applied = std::make_unique<QSignalSpy>(activeOptions(), &TOptionsPagesMain::Applied);
        };
        const auto close = [] {
            QTest::keyClick(activeOptions(), Qt::Key_Escape);
        };
        const auto opened = [] {
            return activeOptions() != nullptr;
        };

        // A theme with every theme key of every page off its default: exactly those keys change
        // and take effect.
        const QString defaultsFile = fTree.path(QStringLiteral("defaults.xml"));
        bool savedDefaults = false;
        QVERIFY(inDialog({{opened,
                           [&] {
                               start();
                               applyTheme(QString());
                           }},
                          {appliedAgain, [&] {
                               // Saved right after the default entry was applied, so the file
                               // lists each theme key with its default value. It serves as the
                               // pattern from which the altered theme is made.
                               savedDefaults
                                   = activeOptions()->SaveConfiguration(defaultsFile, soTheme);
                               close();
                           }}}));
        QVERIFY(savedDefaults);
        TTreeFilerNode every;
        QVERIFY(every.LoadFromXML(defaultsFile));
        // Taken before the tree is altered in place. Only the keys of these lines are used later,
        // as the list of what has to change.
        const QStringList defaults = leaves(every);
        const QString family = otherFamily(every.GetNodeByName(QStringLiteral("Panels"))
                                               ->ReadString(QStringLiteral("FontName"), QString()));
        QString style;
        for (const QString &name : GlobalTabStyleList()->Names()) {
            // Keeps the first style that differs from the default one; the test for empty stops
            // later names from replacing it.
            if (style.isEmpty() && name != every.ReadString(QStringLiteral("TabStyle"), QString()))
                style = name;
        }
        // With no second family or style, that key would keep its default and be missing from the
        // changed keys, so the comparison below could not hold.
        if (family.isEmpty() || style.isEmpty())
            QSKIP("a single font family or tab style here");
        QStringList unknown;
        offDefault(every, family, style, unknown);
        // A theme key whose value is neither a Boolean nor a number, and which offDefault has no
        // name for, ends up here. The failure message gives its path, so a new key of that kind
        // must be added to offDefault.
        QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(u' ')));
        QVERIFY(every.SaveToXML(user + QStringLiteral("/Every.xml")));
        // The theme's name is recorded in the settings when it is applied, though it is not a key
        // of the theme file, so it is added by hand.
        QStringList everyKeys{QStringLiteral("Theme")};
        for (const QString &line : defaults)
            everyKeys << line.section(u'=', 0, 0);
        everyKeys.sort();
        TTreeFilerNode atDefaults;
        // The settings as the default entry left them, read after the dialog was closed. They are
        // the base for the comparison.
        QVERIFY(atDefaults.LoadFromXML(settingsFile()));
        QVERIFY(inDialog({{opened,
                           [&] {
                               start();
                               applyTheme(QStringLiteral("Every"));
                           }},
                          {appliedAgain, close}}));
        TTreeFilerNode themed;
        QVERIFY(themed.LoadFromXML(settingsFile()));
        // Equal in both directions: a theme key that was not written is missing on the left, and a
        // setting touched by mistake is extra there. Both lists are sorted, so the order in the
        // file does not matter.
        QCOMPARE(changedKeys(leaves(atDefaults), leaves(themed)).join(u' '), everyKeys.join(u' '));
        QCOMPARE(themed.ReadString(QStringLiteral("Theme"), QString()), QStringLiteral("Every"));
        {
            TZelvoListView *list = fForm->List(0);
            TTreeFilerNode &panels = *every.GetNodeByName(QStringLiteral("Panels"));
            // The expected values come from the altered tree and are not written out, so they
            // follow the defaults if those change.
            const int size = panels.ReadInteger(QStringLiteral("FontSize"), 0);
            const bool bold = panels.ReadBool(QStringLiteral("FontBold"), false);
            // The file alone does not prove that the window took the theme over. The font is asked
            // through QFontInfo, so it is the one really used, and the wait allows for changes
            // that arrive through the event loop.
            QVERIFY(WaitFor([&] {
                const QFontInfo info(list->font());
                return info.family() == family && info.pointSize() == size && info.bold() == bold;
            }));
            const bool folderTabs = panels.ReadBool(QStringLiteral("ShowFolderTabs"), false);
            QVERIFY(WaitFor([&] {
                return fForm->Panel(0)->ZelvoTabs()->FolderTabsVisible() == folderTabs
                       && fForm->StateTabs()->isHidden()
                              == !every.ReadBool(QStringLiteral("PanelState"), false)
                       && fForm->ZelvoStatusBar()->isHidden()
                              == !every.ReadBool(QStringLiteral("ShowStatusBar"), false)
                       && GlobalTabStyleList()->ActiveStyle() == style;
            }));
        }

        // Every theme key at its default first; then the theme, and the file compared.
        int listed = -1;
        QByteArray beforeFile;
        QVERIFY(inDialog({{opened,
                           [&] {
                               start();
                               auto *page = showPage<TOptionPageTheme>(activeOptions(),
                                                                       QStringLiteral("Themes"));
                               QComboBox *themes = page->Frame()->cbThemes;
                               listed = 0;
                               // The same name exists as the shipped theme and as the copy in the
                               // user's folder. Counting the entries shows whether it appears
                               // once, twice or not at all.
                               for (int i = 0; i < themes->count(); ++i)
                                   listed += themes->itemText(i) == shippedName ? 1 : 0;
                               shot(activeOptions(), QStringLiteral("appearance-themes.png"));
                               applyTheme(QString());
                           }},
                          {appliedAgain,
                           [&] {
                               // Read between the two applies, while all theme keys stand at their
                               // defaults. A base taken earlier would still hold the values of
                               // "Every", and those keys would count as changed too.
                               beforeFile = readAll(settingsFile());
                               applyTheme(QStringLiteral("Bold"));
                           }},
                          {appliedAgain, close}}));
        QCOMPARE(listed, 1);
        TTreeFilerNode before;
        // The tree is loaded from a file by name, so the bytes kept in memory are written to the
        // temporary tree first.
        fTree.file(QStringLiteral("before.xml"), beforeFile);
        QVERIFY(before.LoadFromXML(fTree.path(QStringLiteral("before.xml"))));
        TTreeFilerNode after;
        QVERIFY(after.LoadFromXML(settingsFile()));
        // Joined, so that a failure names the keys. A theme's background without a zebra colour
        // of its own takes the zebra rows along: white stripes would stay on a dark list.
        QCOMPARE(changedKeys(leaves(before), leaves(after)).join(u' '),
                 QStringLiteral("AeroTheme Colors/PanelBackground Colors/ZebraColor "
                                "Panels/FontBold Panels/ShowFolderTabs Theme"));
        TTreeFilerNode &colors = *after.GetNodeByName(QStringLiteral("Colors"));
        // The theme names no zebra colour, so the value must be the one it gives for the panel
        // background.
        QCOMPARE(colors.ReadInteger(QStringLiteral("ZebraColor"), 0), 3368601);
        QCOMPARE(after.ReadString(QStringLiteral("Theme"), QString()), QStringLiteral("Bold"));
        TZelvoListView *list = fForm->List(0);
        QVERIFY(WaitFor([list] { return QFontInfo(list->font()).bold(); }));
        QVERIFY(WaitFor([this] { return fForm->Panel(0)->ZelvoTabs()->FolderTabsVisible(); }));
        // The colour as the window shows it: a pixel of the left list's empty background.
        QVERIFY(WaitFor([this, list] {
            const QImage image = fForm->grab().toImage();
            const QWidget *view = list->viewport();
            // Four pixels in from the right and bottom edges, where two short lists leave the
            // background bare. The point is converted to the window and then multiplied by the
            // pixel ratio, as the image is measured in device pixels.
            const QPoint corner
                = view->mapTo(fForm.get(), QPoint(view->width() - 4, view->height() - 4));
            // The stored number keeps red in its lowest byte: 0x336699 is red 0x99, green 0x66 and
            // blue 0x33.
            return image.pixelColor(corner * image.devicePixelRatio()) == QColor(0x99, 0x66, 0x33);
        }));

        // Damaged: a message, Settings.xml byte-identical.
        const QByteArray stored = readAll(settingsFile());
        // Set by the step that answers the message. Steps and file alone would not say in plain
        // words that the user was told.
        bool told = false;
        QVERIFY(inDialog({{opened,
                           [] {
                               auto *page = showPage<TOptionPageTheme>(activeOptions(),
                                                                       QStringLiteral("Themes"));
                               QComboBox *themes = page->Frame()->cbThemes;
                               themes->setCurrentIndex(themes->findText(QStringLiteral("Broken")));
                               // Posted, because the failed apply shows a message that waits for
                               // an answer. A direct click would keep this step busy, and the step
                               // that answers would not get its turn.
                               QTimer::singleShot(0, page->Frame()->btnApply, &QPushButton::click);
                           }},
                          {[] { return ActiveMessage() != nullptr; },
                           [&] {
                               told = true;
                               QTest::keyClick(ActiveMessage(), Qt::Key_Return);
                           }},
                          {[] { return !ActiveMessage() && activeOptions(); }, close}}));
        QVERIFY(told);
        QCOMPARE(readAll(settingsFile()), stored);

        // Saved under "mine" with the hidden Save (refused names first); after the default
        // entry, "mine" gives the values back.
        QStringList refused;
        bool saveShown = false;
        const auto saveAgain = [] {
            auto *page = showPage<TOptionPageTheme>(activeOptions(), QStringLiteral("Themes"));
            // The click is posted for the same reason: the name query runs until it is answered,
            // and the answering step can start only after this one has returned.
            QTimer::singleShot(0, page->Frame()->Button1, &QPushButton::click);
        };
        const auto answer = [](const QString &name) {
            // Returns the step and does not run it. The name is captured by value, since the step
            // runs long after the loop that made it has moved on.
            return [name] {
                // For the empty name Return alone is pressed, which confirms the query as it
                // opened.
                if (!name.isEmpty())
                    Type(name, 20);
                Keys({QStringLiteral("Return")});
            };
        };
        QList<TSteps::TStep> steps{
            {opened,
             [&] {
                 start();
                 auto *page = showPage<TOptionPageTheme>(activeOptions(), QStringLiteral("Themes"));
                 page->Frame()->cbThemes->setFocus();
             }},
            {[] {
                 // The shortcut is sent as real keys and goes to whatever has the focus, so the
                 // box must have it before the keys leave.
                 return QApplication::focusWidget()
                        && QApplication::focusWidget()->objectName() == u"cbThemes";
             },
             [&] {
                 Keys({QStringLiteral("ctrl+shift+alt+s")});
                 auto *page = showPage<TOptionPageTheme>(activeOptions(), QStringLiteral("Themes"));
                 // Read after the keys were handled, because Keys returns only when its marker has
                 // come through. The same step then presses the button that has appeared.
                 saveShown = page->Frame()->Button1->isVisible();
                 saveAgain();
             }}};
        const QStringList badNames{QString(), QStringLiteral("a/b"), QStringLiteral(".x")};
        for (const QString &name : badNames) {
            // Three steps for each name: answer the query, close the message, and open the query
            // again. After the last bad name the query is thus open once more, and the good name
            // is typed into it.
            steps << TSteps::TStep{[] { return inputQuery() != nullptr; }, answer(name)}
                  << TSteps::TStep{[] { return ActiveMessage() != nullptr; },
                                   [&refused, name] {
                                       // Noted when the message is up, so the list shows which
                                       // names led to one, in the order they were tried.
                                       refused << name;
                                       QTest::keyClick(ActiveMessage(), Qt::Key_Return);
                                   }}
                  << TSteps::TStep{[] { return !ActiveMessage() && activeOptions(); }, saveAgain};
        }
        steps << TSteps::TStep{[] { return inputQuery() != nullptr; },
                               answer(QStringLiteral("mine"))}
              << TSteps::TStep{[] {
                                   // The query and any message must be gone and the options dialog
                                   // in front again before the next theme is chosen.
                                   return !inputQuery() && activeOptions()
                                          && QApplication::activeModalWidget() == activeOptions();
                               },
                               [&] {
                                   // The default entry is applied in between; otherwise the values
                                   // would still stand from before, and applying "mine" would
                                   // prove nothing.
                                   applyTheme(QString());
                               }}
              << TSteps::TStep{appliedAgain,
                               [&] {
                                   applyTheme(QStringLiteral("mine"));
                               }}
              << TSteps::TStep{appliedAgain, close};
        QVERIFY(inDialog(steps));
        QVERIFY(saveShown);
        QCOMPARE(refused, badNames);
        // Nothing of the refused names: the user's folder holds its themes and the new one only.
        QStringList kept{"Bold.xml", "Broken.xml", "Every.xml", "mine.xml", shippedName + ".xml"};
        kept.sort();
        // Folders and hidden entries are listed too: "a/b" could have left a folder named a, and
        // ".x" a file that a plain listing does not show.
        QStringList files
            = QDir(user).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        files.sort();
        QCOMPARE(files, kept);
        TTreeFilerNode mine;
        QVERIFY(mine.LoadFromXML(user + QStringLiteral("/mine.xml")));
        // A theme carries looks. The update channel, the tray icon and the name of the current
        // theme must not travel with it, or applying one would change them.
        QVERIFY(!mine.GetNodeExists(QStringLiteral("UpdateUserType")));
        QVERIFY(!mine.GetNodeExists(QStringLiteral("TrayIcon")));
        QVERIFY(!mine.GetNodeExists(QStringLiteral("Theme")));
        TTreeFilerNode again;
        QVERIFY(again.LoadFromXML(settingsFile()));
        QCOMPARE(again.ReadString(QStringLiteral("Theme"), QString()), QStringLiteral("mine"));
        // Bold was the last theme applied before the save, as the damaged one changed nothing. Its
        // values must therefore come back through "mine".
        QCOMPARE(again.ReadInteger(QStringLiteral("AeroTheme"), 0), 1);
        QVERIFY(again.GetNodeByName(QStringLiteral("Panels"))
                    ->ReadBool(QStringLiteral("FontBold"), false));

        // The default entry: everything back, the name empty.
        QVERIFY(inDialog({{opened,
                           [&] {
                               start();
                               applyTheme(QString());
                           }},
                          {appliedAgain, close}}));
        TTreeFilerNode reset;
        QVERIFY(reset.LoadFromXML(settingsFile()));
        // The fallback is a question mark, so a missing key fails as well: the name has to be
        // stored, and stored empty.
        QCOMPARE(reset.ReadString(QStringLiteral("Theme"), QStringLiteral("?")), QString());
        // Read with the opposite as fallback, so that a key absent from the file does not pass for
        // False.
        QVERIFY(!reset.GetNodeByName(QStringLiteral("Panels"))
                     ->ReadBool(QStringLiteral("FontBold"), true));
        QVERIFY(WaitFor([list] { return !QFontInfo(list->font()).bold(); }));
    }

    // "Minimal features" changes nothing until Apply; Apply puts the six keys in Settings.xml
    // and in effect; the owning pages show them.
    void layout()
    {
        open();
        QVERIFY(fForm);
        QImage minimal;
        bool untilApply = false;
        bool ownersShow = false;
        QVERIFY(inDialog(
            {{[] { return activeOptions() != nullptr; },
              [&] {
                  TOptionsPagesMain *dialog = activeOptions();
                  auto *page = showPage<TOptionPageLayout>(dialog, QStringLiteral("Themes"));
                  TFrameOptionLayout *frame = page->Frame();
                  frame->cbLayouts->setCurrentIndex(2);
                  // Setting the index in code does not emit activated, which Qt sends for a user's
                  // choice, so the signal is sent by hand to make the page react.
                  Q_EMIT frame->cbLayouts->activated(2);
                  dialog->ScrollIntoView(frame->Panel1);
                  shot(dialog, QStringLiteral("appearance-layout-all.png"));
                  frame->cbLayouts->setCurrentIndex(3);
                  Q_EMIT frame->cbLayouts->activated(3);
                  shot(dialog, QStringLiteral("appearance-layout-minimal.png"));
                  minimal = frame->PaintBox1->grab().toImage();
                  // Two proofs that the choice alone does nothing: no delayed apply is pending,
                  // and the setting still has its old value.
                  untilApply = !dialog->ApplyTimer().isActive()
                               && ZelvoSettings().ReadBool(QStringLiteral("PanelState"), true);
                  QTest::mouseClick(frame->btnApply, Qt::LeftButton);
              }},
             {[] { return activeOptions()->ApplyTimer().isActive() == false; },
              [&] {
                  TOptionsPagesMain *dialog = activeOptions();
                  // The other pages are found by object name among the pages of the open dialog,
                  // after the apply, so they show whether they follow a setting changed elsewhere.
                  for (TOptionsPagesCustomItem *page : dialog->Pages().Pages()) {
                      if (page->objectName() == u"StateTabsPage"
                          || page->objectName() == u"FolderTabsPage")
                          ownersShow = !static_cast<TOptionsPagesItem *>(page)->SettingEnabled();
                  }
                  QTest::keyClick(dialog, Qt::Key_Escape);
              }}}));
        QVERIFY(untilApply);
        QVERIFY(ownersShow);
        // Only the background and toolbar layers: the state tab's area shows the background.
        QVERIFY(!minimal.isNull());
        TTreeFilerNode stored;
        QVERIFY(stored.LoadFromXML(settingsFile()));
        TTreeFilerNode &panels = *stored.GetNodeByName(QStringLiteral("Panels"));
        // Each fallback is the opposite of what is expected, here True and further down 9 in place
        // of 0, so a key that was not written makes the check fail.
        QVERIFY(!stored.ReadBool(QStringLiteral("PanelState"), true));
        QVERIFY(!stored.ReadBool(QStringLiteral("SplitDragIcons"), true));
        QVERIFY(!panels.ReadBool(QStringLiteral("ShowFolderTabs"), true));
        QVERIFY(!panels.ReadBool(QStringLiteral("ShowProjectTabs"), true));
        QVERIFY(!panels.ReadBool(QStringLiteral("ShowProjectPanel"), true));
        QCOMPARE(panels.ReadInteger(QStringLiteral("ShowPanelTools"), 9), 0);
        // The same six settings seen in the window: state tabs, folder tabs, project tabs, project
        // panel, splitter icons and panel buttons.
        QVERIFY(WaitFor([this] {
            TZelvoTabFrame *tabs = fForm->Panel(0)->ZelvoTabs();
            return fForm->StateTabs()->isHidden() && !tabs->FolderTabsVisible()
                   && !tabs->ProjectTabsVisible() && !tabs->ProjectPanelVisible()
                   && !fForm->Splitter()->DragVisible() && fForm->Panel(0)->ActionButtonMode() == 0;
        }));
        // Back to the defaults for the groups after this one.
        TTreeFilerNode &settings = ZelvoSettings();
        settings.WriteBool(QStringLiteral("PanelState"), true);
        settings.WriteBool(QStringLiteral("SplitDragIcons"), true);
        TTreeFilerNode *p = settings.GetNodeByName(QStringLiteral("Panels"));
        p->WriteBool(QStringLiteral("ShowProjectTabs"), true);
        p->WriteBool(QStringLiteral("ShowProjectPanel"), true);
        p->WriteInteger(QStringLiteral("ShowPanelTools"), 1);
    }

    // The beta row chosen on the update page: in Settings.xml at the close, and the checker's
    // next check asks the server for the beta channel.
    void updateChannel()
    {
        // Declared first and thus destroyed last among the locals, so it still answers while the
        // guard and the steps below are being taken down.
        THttpTestServer server;
        QVERIFY(server.Start());
        // All channels serve the same text. Which one was asked can be told from the path in the
        // server's log, not from the answer.
        const QByteArray pad = "<?xml version=\"1.0\"?><XML_DIZ_INFO><Program_Info><Program_Name>"
                               "Zelvo</Program_Name><Program_Version>0.0.1</Program_Version>"
                               "</Program_Info></XML_DIZ_INFO>";
        QVERIFY(server.Put(QStringLiteral("pad.xml"), pad));
        QVERIFY(server.Put(QStringLiteral("beta.xml"), pad));
        QVERIFY(server.Put(QStringLiteral("alpha.xml"), pad));
        // The index gives one address for each channel, all on this local server, so the check
        // does not leave the machine.
        QVERIFY(server.Put(QStringLiteral("software.xml"),
                           "<Software><Zelvo5><MAIN>"
                               + server.Url(QStringLiteral("/pad.xml")).toUtf8() + "</MAIN><BETA>"
                               + server.Url(QStringLiteral("/beta.xml")).toUtf8() + "</BETA><ALPHA>"
                               + server.Url(QStringLiteral("/alpha.xml")).toUtf8()
                               + "</ALPHA></Zelvo5></Software>"));
        // Set before the window opens, because the check at the start already asks for the index.
        qputenv("ZELVO_UPDATE_INDEX", server.Url(QStringLiteral("/software.xml")).toUtf8());
        const auto resetIndex = qScopeGuard([] { qputenv("ZELVO_UPDATE_INDEX", QByteArray()); });
        // Written before the start, so the first check uses channel 1 whatever an earlier case
        // left behind.
        ZelvoSettings().WriteInteger(QStringLiteral("UpdateUserType"), 1);
        open();
        QVERIFY(fForm);
        // The first check must be seen on the main address, and not on the alpha one, before the
        // channel is changed. Otherwise a later request could not be credited to the change.
        QVERIFY(WaitFor([&server] { return server.Log().contains("GET /pad.xml"); }, 120000));
        QVERIFY(!server.Log().contains("GET /alpha.xml"));
        QVERIFY(inDialog({{[] { return activeOptions() != nullptr; },
                           [] {
                               auto *page = showPage<TOptionPageUpdater>(activeOptions(),
                                                                         QStringLiteral("Update"));
                               // The row is chosen by a click on its title label, found by object
                               // name inside the panel, as a user would click the caption.
                               QTest::mouseClick(page->Frame()->AeroPanel2->findChild<QLabel *>(
                                                     QStringLiteral("AeroPanel2Title")),
                                                 Qt::LeftButton);
                               QTest::keyClick(activeOptions(), Qt::Key_Escape);
                           }}}));
        TTreeFilerNode stored;
        QVERIFY(stored.LoadFromXML(settingsFile()));
        // The choice is stored as 2 when the dialog has closed. The request awaited below is the
        // one for the index's ALPHA address.
        QCOMPARE(stored.ReadInteger(QStringLiteral("UpdateUserType"), 0), 2);
        // The check on the new channel shows its answer in the updater's window. Opened while
        // the wait below turns the event loop, it would hold the wait in its own loop: it is
        // closed from there, and it must not stay for the next case either.
        const auto updater = [] {
            // Looks for a visible modal window of that name and does not ask for it to be the
            // active one, since rejecting it needs no keyboard.
            QWidget *modal = QApplication::activeModalWidget();
            return modal && modal->isVisible() && modal->objectName() == QLatin1String("UpdateForm")
                       ? qobject_cast<QDialog *>(modal)
                       : nullptr;
        };
        // Started before the wait, as its timer also runs in the loop of a window that opens
        // during it.
        TSteps closeUpdater({{[&updater] { return updater() != nullptr; },
                              [&updater] {
                                  updater()->reject();
                              }}});
        QVERIFY(WaitFor([&server] { return server.Log().contains("GET /alpha.xml"); }, 120000));
        // The request is logged before the answer is shown, so the window may open only after the
        // first wait is over. This one holds until it has been closed.
        QVERIFY(WaitFor([&closeUpdater] { return closeUpdater.Done == 1; }, 120000));
        ZelvoSettings().WriteInteger(QStringLiteral("UpdateUserType"), 1);
    }

    // Clicks on the picture's areas toggle their boxes; the font preview's picture.
    void layoutClicksAndFont()
    {
        open();
        QVERIFY(fForm);
        QStringList wrong;
        QVERIFY(inDialog(
            {{[] { return activeOptions() != nullptr; },
              [&] {
                  TOptionsPagesMain *dialog = activeOptions();
                  auto *page = showPage<TOptionPageLayout>(dialog, QStringLiteral("Themes"));
                  TFrameOptionLayout *frame = page->Frame();
                  dialog->ScrollIntoView(frame->Panel1);
                  for (const auto &area : TFrameOptionLayout::ClickAreas()) {
                      QWidget *widget = frame->findChild<QWidget *>(QLatin1String(area.name));
                      // Each area is scrolled into view before its position is read, as a real
                      // click needs the widget on the screen.
                      dialog->ScrollIntoView(widget);
                      const bool was = frame->FeatureBox(area.feature)->isChecked();
                      // Sent through xdotool, so it lands on whatever lies at that place. The
                      // marker has come through on return, and the box can be read at once.
                      Click(widget->mapToGlobal(widget->rect().center()));
                      // Names are gathered and not checked one by one, so a single run reports all
                      // areas that fail to toggle their box.
                      if (frame->FeatureBox(area.feature)->isChecked() == was)
                          wrong << QLatin1String(area.name);
                  }
                  auto *font = showPage<TOptionPanelLayoutPage>(dialog, QStringLiteral("Panel"));
                  QTest::mouseClick(font->OptionsButton(), Qt::LeftButton);
                  font->Frame()->cbBold->setChecked(true);
                  dialog->ScrollIntoView(font->Frame()->pnPreview);
                  shot(dialog, QStringLiteral("appearance-font.png"));
                  // Bold was set for the picture alone. It is taken back before the close, which
                  // stores what the page shows.
                  font->Frame()->cbBold->setChecked(false);
                  QTest::keyClick(dialog, Qt::Key_Escape);
              }}}));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u' ')));
    }

    // A family, size and bold chosen on the panel font page are in Settings.xml after the close
    // and are the font the list really draws with; Reset gives the application's font back.
    void panelFont()
    {
        open();
        QVERIFY(fForm);
        TZelvoListView *list = fForm->List(0);
        // The font really drawn with, not the one asked for, so the family picked below differs
        // from what is on the screen.
        const QFontInfo shown(list->font());
        QString family;
        for (const QString &name : QFontDatabase::families()) {
            if (name != shown.family() && QFontInfo(QFont(name)).family() == name) {
                family = name;
                break;
            }
        }
        if (family.isEmpty())
            QSKIP("a single font family here");
        // Differs from the present size in either case: 16 becomes 18, anything else becomes 16.
        const int size = shown.pointSize() == 16 ? 18 : 16;
        const auto choose = [&] {
            TOptionsPagesMain *dialog = activeOptions();
            auto *page = showPage<TOptionPanelLayoutPage>(dialog, QStringLiteral("Panel"));
            QTest::mouseClick(page->OptionsButton(), Qt::LeftButton);
            TOptionPagePanelFont *frame = page->Frame();
            frame->cbFont->setCurrentIndex(frame->cbFont->findText(family));
            frame->cbFontSize->setCurrentIndex(frame->cbFontSize->findText(QString::number(size)));
            frame->cbBold->setChecked(true);
            // No apply button is pressed: closing the dialog must be enough for the choices to be
            // stored and used.
            QTest::keyClick(dialog, Qt::Key_Escape);
        };
        QVERIFY(inDialog({{[] { return activeOptions() != nullptr; }, choose}}));
        TTreeFilerNode stored;
        QVERIFY(stored.LoadFromXML(settingsFile()));
        TTreeFilerNode &panels = *stored.GetNodeByName(QStringLiteral("Panels"));
        // The file is checked first and the list after it, so a failure tells whether the storing
        // or the taking over went wrong.
        QCOMPARE(panels.ReadString(QStringLiteral("FontName"), QString()), family);
        QCOMPARE(panels.ReadInteger(QStringLiteral("FontSize"), 0), size);
        QVERIFY(panels.ReadBool(QStringLiteral("FontBold"), false));
        QVERIFY(WaitFor([list, &family, size] {
            const QFontInfo info(list->font());
            return info.family() == family && info.pointSize() == size && info.bold();
        }));

        const auto reset = [] {
            TOptionsPagesMain *dialog = activeOptions();
            auto *page = showPage<TOptionPanelLayoutPage>(dialog, QStringLiteral("Panel"));
            // The page's own reset button, followed by the close, must undo all three choices
            // together.
            QTest::mouseClick(page->ResetButton(), Qt::LeftButton);
            QTest::keyClick(dialog, Qt::Key_Escape);
        };
        QVERIFY(inDialog({{[] { return activeOptions() != nullptr; }, reset}}));
        // Both sides go through QFontInfo, so families and sizes are compared as the system
        // resolves them.
        const QFontInfo application(QApplication::font());
        QVERIFY(WaitFor([list, &application] {
            const QFontInfo info(list->font());
            return info.family() == application.family()
                   && info.pointSize() == application.pointSize() && !info.bold();
        }));
    }
};

} // namespace

std::unique_ptr<QObject> NewAppearanceUseTests()
{
    // The caller owns the object. The window is opened by the cases themselves, so creating the
    // object needs no display.
    return std::make_unique<TAppearanceUseTests>();
}

#include "handuse_appearance.moc"
