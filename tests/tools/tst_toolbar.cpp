// The toolbar manager on a real main window: the shortcut key table, bar options in the Tag, the
// stretch rule, first-start defaults, the fallback to "Zelvo.xml", which shortcuts are written,
// files dropped on a bar becoming buttons that show their icons and survive a restart, a button
// whose file is gone, a hidden bar making its buttons when it shows, and a focused text editor
// keeping its keys from the commands' shortcuts.
#include "tools/tzelvotoolbar.h"

#include "controls/icons/thiresicon.h"
#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/zelvofilefiler.h"
#include "foundation/settingsfolder.h"
#include "foundation/ttreefilernode.h"
#include "tests/common/temptree.h"
#include "tools/tzelvobarcontrol.h"
#include "tools/tzelvobutton.h"
#include "tools/zelvoshortcuts.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int F(int n)
{
    return VK_F1 + n - 1;
}

// A window with the bars and a few commands as the main window makes them.
struct TWindow
{
    QMainWindow window;
    TZelvoBarManager *manager;
    TZelvoBar *menu;
    TZelvoBar *standard;
    TZelvoBar *tools;

    TWindow()
        : manager(new TZelvoBarManager(&window, &window))
    {
        window.resize(1000, 600);
        menu = manager->AddBar(
            QStringLiteral("BarMenu"), QStringLiteral("Menu"), Qt::TopToolBarArea, 0, true);
        standard = manager->AddBar(
            QStringLiteral("BarStandard"), QStringLiteral("Standard"), Qt::TopToolBarArea, 1);
        tools = manager->AddBar(
            QStringLiteral("BarTools"), QStringLiteral("Tools"), Qt::BottomToolBarArea, 0);
        tools->SetWholeRow(true);
        TZelvoBarItem *files
            = manager->AddSubItem(QStringLiteral("btnFilesMenu"), QStringLiteral("Files"));
        menu->ItemLinks().Add(files);
        const struct
        {
            const char *name;
            const char *caption;
            int shortCut;
        } commands[] = {{"btnCopyFiles", "Copy", F(5)},
                        {"btnMoveFiles", "Move", F(6)},
                        {"btnNewFolder", "New folder", F(7)},
                        {"btnDeleteFiles", "Delete", F(8)},
                        {"btnSearch", "Search", ZelvoShortCut('F', false, true)}};
        for (const auto &command : commands) {
            TZelvoBarItem *item = manager->AddLargeButton(
                QLatin1String(command.name), QLatin1String(command.caption), command.shortCut);
            files->ItemLinks().Add(item);
            if (QLatin1String(command.name) == QLatin1String("btnSearch"))
                standard->ItemLinks().Add(item);
            else
                tools->ItemLinks().Add(item);
        }
        manager->DockBars();
    }
};

QString settingsFile(const QString &name)
{
    return GetSettingsFolder() + QLatin1Char('/') + name;
}

QMimeData *urlData(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

// Counts the presses of one key that reach the widget.
class TKeyPressCounter : public QObject
{
public:
    TKeyPressCounter(QWidget *widget, Qt::Key key, int &count)
        : fKey(key)
        , fCount(count)
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == fKey)
            ++fCount;
        return false;
    }

private:
    Qt::Key fKey;
    int &fCount;
};

QList<TZelvoButton *> userButtons(const TZelvoBarManager &manager)
{
    QList<TZelvoButton *> buttons;
    for (TZelvoBarItem *item : manager.Items()) {
        if (item->IsUserButton())
            buttons << static_cast<TZelvoButton *>(item);
    }
    return buttons;
}

// Drops the files on the empty end of the bar's window, as a drag from the file manager does.
void dropOnEmptyEnd(TZelvoBar *bar, const QStringList &paths)
{
    TZelvoBarControl *control = bar->Control();
    const QPoint point(control->width() - 5, control->height() / 2);
    QVERIFY(control->LinkAt(point) < 0);
    std::unique_ptr<QMimeData> data(urlData(paths));
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(control, &enter);
    QVERIFY(enter.isAccepted());
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(point, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QApplication::sendEvent(control, &drop);
    QVERIFY(drop.isAccepted());
}

} // namespace

class TstToolbar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(fSettings.isValid());
        qputenv("ZELVO_SETTINGS_DIR", fSettings.path().toUtf8());
        QCOMPARE(GetSettingsFolder(), fSettings.path());
        InitializeDiskFiles();
        GlobalIconLibrary()->LoadBuiltInPictures(false);
    }
    void cleanupTestCase() { FinalizeDiskFiles(); }
    void init()
    {
        for (const char *name : {"Toolbar.xml", "Zelvo.xml", "ZelvoTB.ini"})
            QFile::remove(settingsFile(QLatin1String(name)));
    }

    void keyTable_data()
    {
        QTest::addColumn<int>("shortCut");
        QTest::addColumn<QKeyCombination>("key");
        QTest::newRow("Ctrl+F") << 16454 << QKeyCombination(Qt::ControlModifier, Qt::Key_F);
        QTest::newRow("F5") << F(5) << QKeyCombination(Qt::Key_F5);
        QTest::newRow("F6") << F(6) << QKeyCombination(Qt::Key_F6);
        QTest::newRow("F7") << F(7) << QKeyCombination(Qt::Key_F7);
        QTest::newRow("F8") << F(8) << QKeyCombination(Qt::Key_F8);
        QTest::newRow("Shift+F8") << (0x2000 | F(8))
                                  << QKeyCombination(Qt::ShiftModifier, Qt::Key_F8);
        QTest::newRow("F2") << F(2) << QKeyCombination(Qt::Key_F2);
        QTest::newRow("F3") << F(3) << QKeyCombination(Qt::Key_F3);
        QTest::newRow("F4") << F(4) << QKeyCombination(Qt::Key_F4);
        QTest::newRow("Ctrl+F4") << (0x4000 | F(4))
                                 << QKeyCombination(Qt::ControlModifier, Qt::Key_F4);
        QTest::newRow("F10") << F(10) << QKeyCombination(Qt::Key_F10);
        QTest::newRow("F11") << F(11) << QKeyCombination(Qt::Key_F11);
        QTest::newRow("F12") << F(12) << QKeyCombination(Qt::Key_F12);
        QTest::newRow("Shift+F12")
            << (0x2000 | F(12)) << QKeyCombination(Qt::ShiftModifier, Qt::Key_F12);
        QTest::newRow("Alt+Enter")
            << (0x8000 | VK_RETURN) << QKeyCombination(Qt::AltModifier, Qt::Key_Return);
        QTest::newRow("Alt+F1") << (0x8000 | F(1)) << QKeyCombination(Qt::AltModifier, Qt::Key_F1);
        QTest::newRow("Alt+F") << (0x8000 | 'F') << QKeyCombination(Qt::AltModifier, Qt::Key_F);
        QTest::newRow("Ctrl+Shift+W")
            << (0x6000 | 'W')
            << QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_W);
        QTest::newRow("Ctrl+Z") << (0x4000 | 'Z')
                                << QKeyCombination(Qt::ControlModifier, Qt::Key_Z);
        QTest::newRow("Ctrl+1") << (0x4000 | '1')
                                << QKeyCombination(Qt::ControlModifier, Qt::Key_1);
        QTest::newRow("Delete") << VK_DELETE << QKeyCombination(Qt::Key_Delete);
        QTest::newRow("Shift+Delete")
            << (0x2000 | VK_DELETE) << QKeyCombination(Qt::ShiftModifier, Qt::Key_Delete);
        QTest::newRow("Ctrl+Alt+Shift+Tab")
            << (0xE000 | VK_TAB)
            << QKeyCombination(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier,
                               Qt::Key_Tab);
        QTest::newRow("Num +") << 0x6B << QKeyCombination(Qt::KeypadModifier, Qt::Key_Plus);
        QTest::newRow("Num 7") << 0x67 << QKeyCombination(Qt::KeypadModifier, Qt::Key_7);
        QTest::newRow("Ctrl+=") << (0x4000 | 0xBB)
                                << QKeyCombination(Qt::ControlModifier, Qt::Key_Equal);
    }
    void keyTable()
    {
        QFETCH(int, shortCut);
        QFETCH(QKeyCombination, key);
        QCOMPARE(ShortCutToKey(shortCut), key);
        QCOMPARE(KeyToShortCut(key), shortCut);
        QCOMPARE(KeySequenceToShortCut(ShortCutToKeySequence(shortCut)), shortCut);
    }

    // Every word the table turns into a key comes back as the same word; words it cannot turn
    // give no key, and keys it does not know give no word.
    void keyTableRoundTripsEveryWord()
    {
        int known = 0;
        for (int modifiers = 0; modifiers < 8; ++modifiers) {
            for (int vk = 1; vk < 256; ++vk) {
                const int word = vk | (modifiers << 13);
                const QKeyCombination key = ShortCutToKey(word);
                if (key.key() == Qt::Key_unknown) {
                    QCOMPARE(ShortCutToKeySequence(word), QKeySequence());
                    continue;
                }
                ++known;
                QCOMPARE(KeyToShortCut(key), word);
            }
        }
        // Letters, digits, 24 function keys, ten keypad digits and the rest of the table.
        QVERIFY(known >= 8 * (26 + 10 + 24 + 10 + 30));
        QCOMPARE(ShortCutToKey(0), QKeyCombination());
        QCOMPARE(KeyToShortCut(QKeyCombination(Qt::ControlModifier, Qt::Key_Control)), 0);
        QCOMPARE(KeyToShortCut(QKeyCombination(Qt::Key_unknown)), 0);
        QCOMPARE(ShortCutToText(16454), QStringLiteral("Ctrl+F"));
    }

    void barOptionsInTag_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<bool>("small");
        QTest::addColumn<bool>("stretch");
        QTest::newRow("untouched") << 0 << false << false;
        QTest::newRow("none") << 1 << false << false;
        QTest::newRow("small") << 2 << true << false;
        QTest::newRow("stretch") << 3 << false << true;
        QTest::newRow("both") << 4 << true << true;
        QTest::newRow("high bits ignored") << 0x102 << true << false;
    }
    void barOptionsInTag()
    {
        QFETCH(int, tag);
        QFETCH(bool, small);
        QFETCH(bool, stretch);
        const TZelvoBarOptions options = TagToBarOptions(tag);
        QCOMPARE(options.contains(boSmallIcons), small);
        QCOMPARE(options.contains(boStretch), stretch);
        if (tag >= 1 && tag <= 4)
            QCOMPARE(BarOptionsToTag(options), tag);

        // The main menu shows small icons whatever its Tag says.
        TWindow w;
        w.menu->SetTag(tag);
        QCOMPARE(w.menu->Options(), TZelvoBarOptions{boSmallIcons});
        w.standard->SetTag(tag);
        QCOMPARE(w.standard->Options(), options);
    }

    void stretchWidth()
    {
        QCOMPARE(TZelvoBarControl::StretchWidth(1000, 8, 4), 240);
        QCOMPARE(TZelvoBarControl::StretchWidth(1000, 10, 4), 240);
        QCOMPARE(TZelvoBarControl::StretchWidth(1000, 11, 4), 239);
        QCOMPARE(TZelvoBarControl::StretchWidth(1000, 8, 0), 0);
        QCOMPARE(TZelvoBarControl::StretchWidth(20, 8, 4), 0);

        // On a live bar: four large buttons and a text field share what the field leaves.
        TWindow w;
        TZelvoBarItem *edit = w.manager->AddEdit(QStringLiteral("dxBarEdit1"));
        edit->SetWidth(100);
        w.tools->ItemLinks().Add(edit);
        w.tools->SetOptions({boSmallIcons, boStretch});
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        TZelvoBarControl *bar = w.tools->Control();
        QTRY_VERIFY(bar->width() > 900);
        bar->UpdateStretch();
        const int other = w.tools->LinkWidget(4)->sizeHint().width();
        // What the field leaves, less 30 pixels, in four equal parts (integer division).
        QTRY_VERIFY(bar->BarLength() - other - 30 - 4 * w.tools->LinkWidget(0)->width() >= 0);
        QVERIFY(bar->BarLength() - other - 30 - 4 * w.tools->LinkWidget(0)->width() < 4);
        for (int i = 1; i < 4; ++i)
            QCOMPARE(w.tools->LinkWidget(i)->width(), w.tools->LinkWidget(0)->width());

        // Without the option the buttons take their own width again.
        w.tools->SetOptions({boSmallIcons});
        QVERIFY(w.tools->LinkWidget(0)->width() < w.tools->LinkWidget(0)->maximumWidth());
    }

    void firstStartDefaults()
    {
        TWindow w;
        w.manager->Item(1)->SetClickCount(3);
        TZelvoToolbar toolbar;
        toolbar.SetManager(w.manager);
        QVERIFY(toolbar.OriginalTitles().contains(QStringLiteral("btnCopyFiles=Copy")));
        toolbar.GetImages();
        toolbar.ReadFromFiler();

        QCOMPARE(toolbar.IconNames().size(), 79);
        QCOMPARE(TZelvoToolbar::IconTable().size(), size_t(79));
        QCOMPARE(toolbar.IconNameOf(QStringLiteral("btnFavorites")), QStringLiteral("favorite"));
        QCOMPARE(w.manager->ItemByName(QStringLiteral("btnCopyFiles"))->ShortCut(), F(5));
        QCOMPARE(w.manager->ItemByName(QStringLiteral("btnSearch"))->ShortCut(), 16454);
        QCOMPARE(w.tools->Tag(), 4);
        QCOMPARE(w.standard->Tag(), 1);
        QCOMPARE(w.menu->Tag(), 1);
        QCOMPARE(w.manager->Item(1)->ClickCount(), 0); // usage data reset
        const TZelvoBarItem *copy = w.manager->ItemByName(QStringLiteral("btnCopyFiles"));
        QVERIFY(copy->ImageIndex() >= 0);
        QVERIFY(copy->LargeImageIndex() >= 0);
        QCOMPARE(toolbar.SmallImageList()->Image(copy->ImageIndex()).width(),
                 GlobalIconLibrary()->SmallImageSize());
        // A second pass keeps valid indexes instead of adding the images again.
        const int count = toolbar.SmallImageList()->Count();
        toolbar.GetImages();
        QCOMPARE(toolbar.SmallImageList()->Count(), count);
        // A bar the user makes gets no options and a row of its own.
        TZelvoBar *own = w.manager->AddUserBar(QStringLiteral("Mine"));
        QCOMPARE(own->Tag(), 1);
        QVERIFY(own->WholeRow());
    }

    // Pictures are drawn when a shown bar paints them, at the size it shows: the small bar's
    // buttons draw their small images, and a hidden bar's button draws none, nor does a button
    // the bar replaced.
    void iconsDrawnWhereShown()
    {
        TWindow w;
        TZelvoToolbar toolbar;
        toolbar.SetManager(w.manager);
        toolbar.GetImages();
        w.standard->SetVisible(false);
        const TZelvoBarItem *copy = w.manager->ItemByName(QStringLiteral("btnCopyFiles"));
        const TZelvoBarItem *search = w.manager->ItemByName(QStringLiteral("btnSearch"));
        const TImageList *small = toolbar.SmallImageList();
        const TImageList *large = toolbar.LargeImageList();
        QVERIFY(copy->ImageIndex() >= 0 && search->LargeImageIndex() >= 0);
        QVERIFY(!small->IsMade(copy->ImageIndex()));
        // The buttons the bars replaced while the images were given never show on their own.
        for (const QWidget *top : QApplication::topLevelWidgets())
            QVERIFY2(top == &w.window || !top->isVisible(), top->metaObject()->className());

        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        w.window.grab(); // every shown bar painted
        QVERIFY(small->IsMade(copy->ImageIndex()));
        QVERIFY(!large->IsMade(copy->LargeImageIndex()));
        QVERIFY(!small->IsMade(search->ImageIndex()));
        QVERIFY(!large->IsMade(search->LargeImageIndex()));
        // What the button shows is the set's picture at the small size.
        const TZelvoIconLibrary *icons = GlobalIconLibrary();
        QCOMPARE(small->Image(copy->ImageIndex()),
                 GlobalIconLibrary()
                     ->GetIcon(QStringLiteral("Copy"), icons->SmallIconSize())
                     ->Handle()
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied));
        const auto *button = qobject_cast<const QToolButton *>(w.tools->LinkWidget(0));
        QVERIFY(button);
        QCOMPARE(button->icon().pixmap(button->iconSize()).toImage(),
                 QPixmap::fromImage(small->Image(copy->ImageIndex())).toImage());
    }

    // A bar hidden at start makes no buttons until it shows, whichever way it is shown: then
    // every link has its button, in order, on the bar.
    void hiddenBarBuiltWhenShown()
    {
        TWindow w;
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        const QStringList names = {QStringLiteral("btnCopyFiles"),
                                   QStringLiteral("btnSearch"),
                                   QStringLiteral("btnMoveFiles")};
        const auto addHiddenBar = [&](const QString &name) {
            TZelvoBar *bar = w.manager->AddBar(name, name, Qt::TopToolBarArea, 2);
            bar->SetVisible(false);
            for (const QString &item : names)
                bar->ItemLinks().Add(w.manager->ItemByName(item));
            w.manager->DockBars();
            return bar;
        };
        const auto checkBuilt = [&](TZelvoBar *bar) {
            QVERIFY(bar->Control()->isVisible());
            QCOMPARE(bar->Control()->findChildren<TZelvoButtonControl *>().size(), names.size());
            for (int i = 0; i < names.size(); ++i) {
                auto *button = qobject_cast<TZelvoButtonControl *>(bar->LinkWidget(i));
                QVERIFY(button);
                QCOMPARE(button->Item()->Name(), names[i]);
                QCOMPARE(button->parentWidget(), bar->Control());
                QVERIFY(button->isVisible());
            }
        };
        // Qt's own bar menu shows the tool bar without the manager.
        TZelvoBar *toggled = addHiddenBar(QStringLiteral("Toggled"));
        QVERIFY(toggled->Control()->findChildren<TZelvoButtonControl *>().isEmpty());
        toggled->Control()->toggleViewAction()->trigger();
        checkBuilt(toggled);
        TZelvoBar *shown = addHiddenBar(QStringLiteral("Shown"));
        QVERIFY(shown->Control()->findChildren<TZelvoButtonControl *>().isEmpty());
        shown->SetVisible(true);
        checkBuilt(shown);
    }

    // Without "Toolbar.xml" the "Toolbar" node of "Zelvo.xml" serves; the next save writes
    // "Toolbar.xml", and only the shortcuts that differ from the design are in it.
    void zelvoXmlNodeAndChangedShortcuts()
    {
        TempTree files;
        const QString report = files.file(QStringLiteral("report.txt"), "r");
        {
            TTreeFilerNode state;
            TTreeFilerNode *node = state.GetNodeByName(QStringLiteral("Toolbar"));
            node->GetNodeByName(QStringLiteral("btnCopyFiles"))
                ->WriteInteger(QStringLiteral("ShortCut"), 0x4000 | F(5));
            node->GetNodes(QStringLiteral("Toolbars"), 1)
                ->WriteInteger(QStringLiteral("Options"), 2);
            TTreeFilerNode *button = node->GetNodes(QStringLiteral("Button"), 0);
            DiskFileFromPath(report)->WriteToFiler(*button->GetNodeByName(QStringLiteral("File")));
            button->WriteString(QStringLiteral("Name"), QStringLiteral("ZelvoButton7"));
            QVERIFY(state.SaveToXML(settingsFile(QStringLiteral("Zelvo.xml"))));
        }
        TWindow w;
        TZelvoToolbar toolbar;
        toolbar.SetManager(w.manager);
        toolbar.GetImages();
        toolbar.ReadFromFiler();
        TZelvoBarItem *copy = w.manager->ItemByName(QStringLiteral("btnCopyFiles"));
        TZelvoBarItem *move = w.manager->ItemByName(QStringLiteral("btnMoveFiles"));
        QCOMPARE(copy->ShortCut(), 0x4000 | F(5));
        QCOMPARE(copy->Action()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F5));
        QCOMPARE(w.standard->Tag(), 2);
        QCOMPARE(w.tools->Tag(), 4); // no entry for bar 2: the Tag it had
        const QList<TZelvoButton *> buttons = userButtons(*w.manager);
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons[0]->Name(), QStringLiteral("ZelvoButton7"));
        QVERIFY(buttons[0]->Enabled());

        // Back to its design value, it is not written; a new shortcut is.
        copy->SetShortCut(F(5));
        move->SetShortCut(0x4000 | 'M');
        toolbar.WriteToFiler();
        QVERIFY(QFile::exists(settingsFile(QStringLiteral("Toolbar.xml"))));
        QVERIFY(QFile::exists(settingsFile(QStringLiteral("ZelvoTB.ini"))));
        TTreeFilerNode saved;
        QVERIFY(saved.LoadFromXML(settingsFile(QStringLiteral("Toolbar.xml"))));
        QVERIFY(!saved.GetNodeByName(QStringLiteral("btnCopyFiles"))
                     ->GetNodeExists(QStringLiteral("ShortCut")));
        QCOMPARE(saved.GetNodeByName(QStringLiteral("btnMoveFiles"))
                     ->ReadInteger(QStringLiteral("ShortCut"), 0),
                 0x4000 | 'M');
        QCOMPARE(saved.GetNodes(QStringLiteral("Toolbars"), 1)
                     ->ReadInteger(QStringLiteral("Options"), 0),
                 2);
        QCOMPARE(
            saved.GetNodes(QStringLiteral("Button"), 0)->ReadString(QStringLiteral("Name"), {}),
            QStringLiteral("ZelvoButton7"));

        // Loading again (a second read in one run) keeps the user's shortcut a change.
        toolbar.ReadFromFiler();
        QCOMPARE(move->ShortCut(), 0x4000 | 'M');
        TTreeFilerNode again;
        toolbar.FillTree(again);
        QCOMPARE(again.GetNodeByName(QStringLiteral("btnMoveFiles"))
                     ->ReadInteger(QStringLiteral("ShortCut"), 0),
                 0x4000 | 'M');
        QCOMPARE(userButtons(*w.manager).size(), 1);
    }

    // Three files dropped on the empty end of a bar become three buttons in drop order; saved
    // and read by a new window they come back on that bar, the layout's links finding them.
    void droppedFilesBecomeButtons()
    {
        TempTree files;
        const QStringList paths{files.file(QStringLiteral("notes.txt"), "n"),
                                files.file(QStringLiteral("tool.sh"), "#!/bin/sh\n"),
                                files.folder(QStringLiteral("archive.d"))};
        QStringList names;
        {
            TWindow w;
            TZelvoToolbar toolbar;
            toolbar.SetManager(w.manager);
            toolbar.GetImages();
            toolbar.ReadFromFiler();
            QList<QObject *> senders;
            toolbar.OnFileButtonAdded = [&](QObject *sender) {
                senders << sender;
                toolbar.WriteToFiler();
            };
            w.window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w.window));
            dropOnEmptyEnd(w.standard, paths);
            QCOMPARE(senders, QList<QObject *>{w.standard->Control()});
            const QList<TZelvoButton *> buttons = userButtons(*w.manager);
            QCOMPARE(buttons.size(), 3);
            QCOMPARE(w.standard->ItemLinks().Count(), 4);
            const QStringList captions{
                QStringLiteral("notes"), QStringLiteral("tool"), QStringLiteral("archive.d")};
            for (int i = 0; i < 3; ++i) {
                QCOMPARE(w.standard->ItemLinks().At(i + 1).Item, buttons[i]);
                QCOMPARE(buttons[i]->Caption(), captions[i]);
                QCOMPARE(buttons[i]->ZelvoItem()->ZelvoPath(), paths[i]);
                QVERIFY(!buttons[i]->ShowCaption());
                auto *control = qobject_cast<QToolButton *>(w.standard->LinkWidget(i + 1));
                QVERIFY(control);
                QCOMPARE(control->toolButtonStyle(), Qt::ToolButtonIconOnly);
                // A button without a picture would show its caption in the icon's place.
                QVERIFY2(!control->icon().isNull(), qPrintable(captions[i]));
                QVERIFY(control->toolTip().startsWith(captions[i]));
                names << buttons[i]->Name();
            }
            // Clicking a button tells the owner which.
            TZelvoButton *clicked = nullptr;
            toolbar.OnZelvoButtonEvent = [&](TZelvoToolbar *, TZelvoButton *button) {
                clicked = button;
            };
            qobject_cast<QToolButton *>(w.standard->LinkWidget(2))->click();
            QCOMPARE(clicked, buttons[1]);
        }
        TWindow w;
        TZelvoToolbar toolbar;
        toolbar.SetManager(w.manager);
        toolbar.GetImages();
        toolbar.ReadFromFiler();
        QCOMPARE(w.standard->ItemLinks().Count(), 4);
        for (int i = 0; i < 3; ++i) {
            const auto *button
                = static_cast<TZelvoButton *>(w.standard->ItemLinks().At(i + 1).Item);
            QVERIFY(button->IsUserButton());
            QCOMPARE(button->Name(), names[i]);
            QCOMPARE(button->ZelvoItem()->ZelvoPath(), paths[i]);
        }
        // Unlinked buttons go when the customisation closes.
        w.standard->ItemLinks().RemoveAt(2);
        toolbar.ClearUnusedLinks();
        QCOMPARE(userButtons(*w.manager).size(), 2);
        QVERIFY(!w.manager->ItemByName(names[1]));
    }

    // A stored button whose file has gone is shown disabled with the file's caption, and its
    // stored node goes back as it was read.
    void buttonWithGoneFile()
    {
        TempTree files;
        const QString path = files.file(QStringLiteral("plan.odt"), "p");
        QString storedFile;
        {
            TWindow w;
            TZelvoToolbar toolbar;
            toolbar.SetManager(w.manager);
            toolbar.ReadFromFiler();
            const auto item = DiskFileFromPath(path);
            QVERIFY(toolbar.AddButton(w.standard, *item));
            toolbar.WriteToFiler();
            TTreeFilerNode saved;
            QVERIFY(saved.LoadFromXML(settingsFile(QStringLiteral("Toolbar.xml"))));
            QStringList lines;
            saved.GetNodes(QStringLiteral("Button"), 0)
                ->GetNodeByName(QStringLiteral("File"))
                ->AssignTo(lines);
            storedFile = lines.join(QLatin1Char('\n'));
        }
        QVERIFY(QFile::remove(path));
        TWindow w;
        TZelvoToolbar toolbar;
        toolbar.SetManager(w.manager);
        toolbar.ReadFromFiler();
        const QList<TZelvoButton *> buttons = userButtons(*w.manager);
        QCOMPARE(buttons.size(), 1);
        QVERIFY(!buttons[0]->Enabled());
        QCOMPARE(buttons[0]->Caption(), QStringLiteral("plan"));
        QVERIFY(buttons[0]->ZelvoItemBackup());
        QCOMPARE(w.standard->ItemLinks().At(1).Item, buttons[0]);
        // A disabled button runs nothing.
        TZelvoButton *clicked = nullptr;
        toolbar.OnZelvoButtonEvent = [&](TZelvoToolbar *, TZelvoButton *button) {
            clicked = button;
        };
        buttons[0]->Click();
        QCOMPARE(clicked, nullptr);

        toolbar.WriteToFiler();
        TTreeFilerNode saved;
        QVERIFY(saved.LoadFromXML(settingsFile(QStringLiteral("Toolbar.xml"))));
        QStringList lines;
        saved.GetNodes(QStringLiteral("Button"), 0)
            ->GetNodeByName(QStringLiteral("File"))
            ->AssignTo(lines);
        QCOMPARE(lines.join(QLatin1Char('\n')), storedFile);

        // Once the file is back the button works again.
        files.file(QStringLiteral("plan.odt"), "p");
        TWindow back;
        TZelvoToolbar again;
        again.SetManager(back.manager);
        again.ReadFromFiler();
        QVERIFY(userButtons(*back.manager).value(0) && userButtons(*back.manager)[0]->Enabled());
    }

    // A focused text editor keeps the keys it edits with from the window's shortcuts; in any
    // other widget (the file list) the same keys still run the commands.
    void editorKeepsItsKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        const auto row = [](const char *name, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
            QTest::newRow(name) << int(key) << int(modifiers);
        };
        row("Ctrl+A", Qt::Key_A, Qt::ControlModifier);
        row("Ctrl+C", Qt::Key_C, Qt::ControlModifier);
        row("Ctrl+V", Qt::Key_V, Qt::ControlModifier);
        row("Ctrl+X", Qt::Key_X, Qt::ControlModifier);
        row("Ctrl+Z", Qt::Key_Z, Qt::ControlModifier);
        row("Home", Qt::Key_Home);
        row("End", Qt::Key_End);
        row("Delete", Qt::Key_Delete);
        row("Backspace", Qt::Key_Backspace);
        row("Left", Qt::Key_Left);
        row("Right", Qt::Key_Right);
        row("F2", Qt::Key_F2);
    }
    void editorKeepsItsKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        const QKeyCombination combination{Qt::KeyboardModifiers(modifiers), Qt::Key(key)};
        TWindow w;
        TZelvoBarItem *command = w.manager->AddButton(
            QStringLiteral("btnKey"), QStringLiteral("Key"), KeyToShortCut(combination));
        QSignalSpy ran(command->Action(), &QAction::triggered);

        auto *central = new QWidget;
        auto *layout = new QVBoxLayout(central);
        auto *list = new QWidget;
        list->setFocusPolicy(Qt::StrongFocus);
        auto *line = new QLineEdit(QStringLiteral("name.txt"));
        auto *text = new QPlainTextEdit(QStringLiteral("notes"));
        auto *readOnly = new QLineEdit(QStringLiteral("/home/u"));
        readOnly->setReadOnly(true);
        const QList<QWidget *> editors{line, text, readOnly};
        layout->addWidget(list);
        for (QWidget *editor : editors)
            layout->addWidget(editor);
        w.window.setCentralWidget(central);
        w.window.show();
        QApplication::setActiveWindow(&w.window);
        QVERIFY(QTest::qWaitForWindowActive(&w.window));

        list->setFocus();
        QTest::keyClick(list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(ran.size(), 1);

        for (QWidget *editor : editors) {
            editor->setFocus();
            QCOMPARE(QApplication::focusWidget(), editor);
            int pressed = 0;
            TKeyPressCounter counter(editor, Qt::Key(key), pressed);
            QTest::keyClick(editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            QVERIFY2(ran.size() == 1, editor->metaObject()->className());
            QVERIFY2(pressed == 1, editor->metaObject()->className());
        }
    }

    // The layout file keeps hidden bars and moved links; a main menu it left hidden is shown,
    // and a damaged or foreign layout leaves the design layout.
    void layoutFile()
    {
        {
            TWindow w;
            TZelvoToolbar toolbar;
            toolbar.SetManager(w.manager);
            toolbar.ReadFromFiler();
            w.standard->SetVisible(false);
            w.menu->SetVisible(false);
            w.tools->ItemLinks().RemoveAt(0);
            w.standard->ItemLinks().Add(w.manager->ItemByName(QStringLiteral("btnCopyFiles")),
                                        true);
            toolbar.WriteToFiler();
        }
        {
            TWindow w;
            TZelvoToolbar toolbar;
            toolbar.SetManager(w.manager);
            toolbar.ReadFromFiler();
            QVERIFY(!w.standard->Visible());
            QVERIFY(w.menu->Visible());
            QCOMPARE(w.tools->ItemLinks().Count(), 3);
            QCOMPARE(w.standard->ItemLinks().Count(), 2);
            QVERIFY(w.standard->ItemLinks().At(1).BeginGroup);
        }
        QFile ini(settingsFile(QStringLiteral("ZelvoTB.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[Layout]\nVersion=99\n");
        ini.close();
        TWindow w;
        TZelvoToolbar toolbar;
        toolbar.SetManager(w.manager);
        toolbar.ReadFromFiler();
        QVERIFY(w.standard->Visible());
        QCOMPARE(w.tools->ItemLinks().Count(), 4);
    }

    // Loaded inside an update (as the main window does at start), the layout's places and
    // visibility hold once the update ends and the bars are built.
    void layoutFileInsideAnUpdate()
    {
        {
            TWindow w;
            TZelvoToolbar toolbar;
            toolbar.SetManager(w.manager);
            toolbar.ReadFromFiler();
            w.window.addToolBar(Qt::LeftToolBarArea, w.tools->Control());
            w.standard->SetVisible(false);
            toolbar.WriteToFiler();
        }
        TWindow w;
        w.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        TZelvoToolbar toolbar;
        w.manager->BeginUpdate();
        toolbar.SetManager(w.manager);
        toolbar.ReadFromFiler();
        w.manager->EndUpdate();
        QCOMPARE(w.window.toolBarArea(w.tools->Control()), Qt::LeftToolBarArea);
        QVERIFY(w.tools->Control()->isVisible());
        QVERIFY(!w.standard->Control()->isVisible());
        QCOMPARE(w.tools->ItemLinks().Count(), 4);
        QVERIFY(w.tools->LinkWidget(3));
    }

private:
    QTemporaryDir fSettings;
};

QTEST_MAIN(TstToolbar)
#include "tst_toolbar.moc"
