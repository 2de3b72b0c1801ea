// The settings pages in the real window: values set on the pages are in Settings.xml after the
// dialog closes, in effect in the running window, and shown again after a restart; hidden files
// follow the saved choice without undoing a list's own switch; the editor page's program is what
// F4 starts; the panel search, file search, favourites and synchronisation values are what typing,
// Ctrl+F, Ctrl+I and Ctrl+Y meet; a copy's bar starts in the chosen state; fixed start folders
// are where the next start opens. With ZELVO_SHOTS_DIR set, pictures of the Settings tab with the
// operations frame open, the Visual tab with the tab pages' options and the main window in its
// three styles.
#include "tests/app/handuse.h"

#include "controls/aeropaint.h"
#include "controls/tsmootswitch.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvosettings.h"
#include "mainwindow/tzelvomaincommands.h"
#include "mainwindow/tzelvomainform.h"
#include "operations/filecopyfaults.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/ui/toperationdialog.h"
#include "operations/ui/tprogressitems.h"
#include "options/toptioncheckboxpages.h"
#include "options/toptionsbooleanpages.h"
#include "options/toptionsettingpages.h"
#include "options/toptionspagesmain.h"
#include "options/toptionvisualpages.h"
#include "panel/tzelvobrowse.h"
#include "panel/tzelvofavs.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvolistviewoptions.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvotabframe.h"
#include "panel/tzelvotabs.h"
#include "panel/tzelvotabstyle.h"
#include "platform/globalhotkey.h"
#include "specialops/ui/tsyncengineframe.h"
#include "tools/search/tzelvosearch.h"
#include "tools/search/tzelvosearchtool.h"
#include "tools/tzelvobarcontrol.h"
#include "tools/tzelvofavoritesframe.h"
#include "tools/tzelvofavoritessettings.h"
#include "tools/tzelvopanelsearchtool.h"
#include "tools/tzelvotoolbar.h"

#include "foundation/ui/twidemessageform.h"

#include "tests/common/fakedesktop.h"
#include "tests/common/temptree.h"
#include "tests/common/testgate.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace HandUse;

namespace {

// The cast is unchecked, so it relies on the dialog of that name being a TOptionsPagesMain. Null
// stays null through it, which is why callers can use the result as a test: non-null while the
// dialog is active, null once it has gone.
TOptionsPagesMain *activeOptions()
{
    return static_cast<TOptionsPagesMain *>(ActiveDialog("OptionsPagesMain"));
}

void shot(QWidget *window, const QString &name)
{
    // With the variable unset or empty this does nothing, so a test can ask for a picture in the
    // middle of its steps without a check of its own. The name is joined to the folder as it is,
    // so it must bring its own extension, from which Qt takes the image format.
    const QString folder = qEnvironmentVariable("ZELVO_SHOTS_DIR");
    if (!folder.isEmpty())
        window->grab().save(folder + u'/' + name);
}

// Looks a page up by its object name among the pages the dialog holds and leaves the dialog as it
// is: no tab is pressed and nothing is scrolled. The result is null for an unknown name and also
// for a page of another class, as qobject_cast refuses it. The rows use the result unchecked, so a
// renamed page or a changed class ends in a null access there.
template<class T = TOptionsPagesCustomItem>
T *pageOf(TOptionsPagesMain *dialog, const QString &name)
{
    for (TOptionsPagesCustomItem *page : dialog->Pages().Pages()) {
        if (page->objectName() == name)
            return qobject_cast<T *>(page);
    }
    return nullptr;
}

// Shows the page on its tab, built and loaded, scrolled into view.
template<class T>
T *showPage(TOptionsPagesMain *dialog, const QString &name, const QString &tab)
{
    // The tab's own click handler is called with the button as its sender, so no mouse position is
    // needed. It comes before the lookup and the scrolling because the page has to be on the tab
    // in front before it can be scrolled to and clicked.
    dialog->TabButton(tab)->OnTabClick(dialog->TabButton(tab));
    T *page = pageOf<T>(dialog, name);
    dialog->ScrollIntoView(page);
    return page;
}

// A user's choice in a list: the entry, then the list's activation.
void choose(QComboBox *list, int index)
{
    // Qt sends activated for a user's choice but not for setCurrentIndex, which at most reports a
    // changed index. Code that listens to activated would miss the choice without the line that
    // emits it. With entry 1 current, choose(list, 2) gives the index change and then
    // activated(2); with 2 already current only activated(2) comes.
    list->setFocus();
    list->setCurrentIndex(index);
    Q_EMIT list->activated(index);
}

// A click where a user clicks the control: a check box on its box, which a wide box's middle
// may not be; once the control has its room (boxes just opened are laid out a moment later).
void click(QWidget *widget)
{
    WaitFor([widget] { return widget->isVisible() && widget->height() > 0; });
    // A check box 300 wide and 20 high is clicked at (6, 10), on its box at the left edge. Its
    // centre would be near (149, 9), which lies past a short caption, where QCheckBox does not
    // take the click.
    const QPoint at = qobject_cast<QCheckBox *>(widget) ? QPoint(6, widget->height() / 2)
                                                        : widget->rect().center();
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
}

// Settings.xml as it is on disk.
void loadStored(TTreeFilerNode &tree)
{
    // Reads the file into the caller's own tree, apart from the settings held in memory, so a
    // value that was changed in memory but not saved cannot pass as stored. The tree is a picture
    // of that moment: load it after the dialog has closed, and again after another change.
    tree.LoadFromXML(SettingsFolder() + QStringLiteral("/Settings.xml"));
}

QStringList listNames(TZelvoListView *list)
{
    QStringList names;
    for (int i = 0; i < list->ItemCount(); ++i) {
        // The cast expects each entry of the list to be a TZelvoListItem. Entries without a file
        // object are left out, so the result may be shorter than ItemCount; the names keep the
        // order of the list.
        auto *item = static_cast<TZelvoListItem *>(list->Item(i));
        if (item->File())
            names << item->File()->GetName();
    }
    return names;
}

// Another X client with a window of its own: it takes the input focus and grabs keys.
class TOtherClient
{
public:
    // The connection is separate from Qt's, so the X server takes this object for another program,
    // though it lives in the test's process. That matters for key grabs: the server refuses a key
    // held by a different client, while a client may repeat its own grab.
    TOtherClient()
        : fConnection(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(fConnection)).data;
        fRoot = screen->root;
        fWindow = xcb_generate_id(fConnection);
        xcb_create_window(fConnection,
                          XCB_COPY_FROM_PARENT,
                          fWindow,
                          fRoot,
                          0,
                          0,
                          100,
                          100,
                          0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual,
                          0,
                          nullptr);
        xcb_map_window(fConnection, fWindow);
        // xcb collects requests in a buffer. Without the flush the window might not be created and
        // mapped until some later call happened to send them.
        xcb_flush(fConnection);
    }
    // Closing the connection makes the server destroy the window and drop the key grabs, so there
    // is no separate release. A held key therefore stays held just as long as the object lives.
    // Copying is ruled out because two objects would close one connection twice.
    ~TOtherClient() { xcb_disconnect(fConnection); }
    TOtherClient(const TOtherClient &) = delete;
    TOtherClient &operator=(const TOtherClient &) = delete;

    // The server refuses the focus for a window that is not viewable yet, and mapping takes effect
    // some time after the constructor. A first false is therefore normal, and callers repeat the
    // call inside WaitFor. The checked request waits for the server's answer, so true means it was
    // accepted.
    bool focus()
    {
        xcb_generic_error_t *error = xcb_request_check(
            fConnection,
            xcb_set_input_focus_checked(
                fConnection, XCB_INPUT_FOCUS_POINTER_ROOT, fWindow, XCB_CURRENT_TIME));
        // xcb hands the error over to the caller to free. On success it is null, which free
        // accepts.
        std::free(error);
        return !error;
    }
    // Grabs the key of the shortcut text on the root window, as a program's own hot key does.
    bool grab(const QString &text)
    {
        // The same parser turns the text into a key symbol and modifiers as the platform code
        // offers to the program, so both sides mean the same key by a text such as Ctrl+Alt+J. A
        // text it cannot read gives false before the server is asked.
        Platform::THotKeyCode code;
        if (!Platform::ParseHotKey(text, code))
            return false;
        // A grab needs a key code while the parser gives a symbol, so the codes are searched; X
        // key codes run from 8 to 255. Only the first symbol of each key is compared, the one
        // without Shift, and the first key that matches decides the result.
        for (int keyCode = 8; keyCode < 256; ++keyCode) {
            xcb_get_keyboard_mapping_reply_t *reply = xcb_get_keyboard_mapping_reply(
                fConnection,
                xcb_get_keyboard_mapping(fConnection, xcb_keycode_t(keyCode), 1),
                nullptr);
            const bool match = reply && reply->keysyms_per_keycode > 0
                               && xcb_get_keyboard_mapping_keysyms(reply)[0] == code.KeySym;
            std::free(reply);
            if (!match)
                continue;
            // The checked form is needed because a refusal comes as an error from the server.
            // False thus covers a key some other client holds with the same modifiers, and hotKey
            // relies on that: its last grab succeeds only if the window has let Ctrl+Alt+Space go.
            xcb_generic_error_t *error
                = xcb_request_check(fConnection,
                                    xcb_grab_key_checked(fConnection,
                                                         1,
                                                         fRoot,
                                                         code.Modifiers,
                                                         xcb_keycode_t(keyCode),
                                                         XCB_GRAB_MODE_ASYNC,
                                                         XCB_GRAB_MODE_ASYNC));
            std::free(error);
            return !error;
        }
        // No key of the current keyboard layout carries the symbol.
        return false;
    }

private:
    xcb_connection_t *fConnection;
    // Grabs are set on the root window, so the key reaches this client whichever window has the
    // focus.
    xcb_window_t fRoot = 0;
    xcb_window_t fWindow = 0;
};

QString messageText(QWidget *box)
{
    QString text;
    // The texts of all labels are joined with nothing between them. hotKey compares the result
    // with whole sentences, so a further label with text in the message would change what it sees.
    for (const QLabel *label : box->findChildren<QLabel *>())
        text += label->text();
    return text;
}

// Answers the active message with the button of that caption.
bool answer(TWideMessageForm *box, const QString &caption)
{
    for (QPushButton *button : box->findChildren<QPushButton *>()) {
        // Captions may carry a mnemonic mark, so "&Yes" is compared as "Yes". The mark is removed
        // from a copy and the button keeps its text. The first button that fits is clicked; false
        // means that none did.
        if (button->text().remove(u'&') == caption) {
            button->click();
            return true;
        }
    }
    return false;
}

// One value a user sets on a page: how, what Settings.xml then holds, what the running window
// shows of it, and what the page shows after a restart.
struct TRow
{
    // Names the row in failure messages. A row may check more settings than the one it is named
    // after.
    const char *key;
    // The set functions of all rows run one after another in a single dialog, in table order, so a
    // later row finds the pages as earlier rows left them. StateTabsPage is used by two rows in
    // this way.
    std::function<void(TOptionsPagesMain *)> set;
    // Reads from the file as loaded after the dialog. The fallback given to each read differs from
    // the value expected, so a key missing from the file fails the row: ShowPanelTools falls back
    // to 1 where 2 is expected.
    std::function<bool(TTreeFilerNode &)> stored;
    // Runs twice, in the window the value was set in and in the restarted one. It may be null for
    // a value with nothing to look at in the window, and roundTrip tests for that before each
    // call.
    std::function<bool(TZelvoMainForm *)> probe;
    // Reads the page after the restart through pageOf, without pressing a tab; roundTrip has
    // prepared the dialog for that.
    std::function<bool(TOptionsPagesMain *)> shown;
};

// Values from one page can lie in different nodes: KeepOriginalPath is under Panels while
// PinPanelStates, set beside it, is at the root. Reading from the wrong node gives the fallback,
// which a row treats as a failure.
TTreeFilerNode *panelsNode(TTreeFilerNode &tree)
{
    return tree.GetNodeByName(QStringLiteral("Panels"));
}

// The test functions share one folder tree and one process, and with it the global settings, the
// operation handler and the favourites. Each function opens its own window and puts values it
// changed back to their defaults, so the next one starts from known settings. A restart is a
// closed and reopened window in the same process, so globals live through it unless a test
// replaces them.
class TSettingsPagesUseTests : public QObject
{
    Q_OBJECT

    TempTree fTree;
    // Holds the running window and is replaced within a test to stand for a restart. Lambdas that
    // capture this and read fForm when called follow the replacement, while a list or panel
    // pointer taken before it does not.
    std::unique_ptr<TZelvoMainForm> fForm;
    // A tab style other than the active one, found once in initTestCase, so that choosing it is a
    // real change. It stays empty if there is just the active style.
    QString fOtherStyle;

    // Names both start folders on the command, so the lists stand in left and right whatever the
    // settings say. startFolders goes round this function for that very reason.
    void open(TStart start)
    {
        fForm = OpenForm(
            fTree.path(QStringLiteral("left")), fTree.path(QStringLiteral("right")), start);
    }

    // Runs steps in the dialog opened by the Options command and closes it with Escape.
    bool inDialog(const std::function<void(TOptionsPagesMain *)> &steps)
    {
        // QVERIFY returns from the function it stands in, which inside the steps would be the
        // lambda alone. Steps therefore leave their findings in captured variables and the caller
        // checks them after the dialog has closed. The flag tells steps that ran to the end from a
        // dialog that never became active.
        bool ran = false;
        // Set up before the command, because the step waits for the dialog by itself and the
        // command is what brings the dialog up. It refers to locals of this function, so it must
        // not outlive the call.
        TSteps run({{[] { return activeOptions() != nullptr; },
                     [&] {
                         TOptionsPagesMain *dialog = activeOptions();
                         steps(dialog);
                         ran = true;
                         // Escape closes the dialog but does not undo anything: callers expect the
                         // values set before it in Settings.xml and in the running window.
                         QTest::keyClick(dialog, Qt::Key_Escape);
                     }}});
        fForm->Commands()->Execute(QStringLiteral("btnOptions"));
        // True needs both the steps done and the dialog gone. A caller that went on while it was
        // still closing would send its keys to the wrong window.
        return ran && WaitFor([] { return !activeOptions(); });
    }

    template<class T>
    T *toolOf(int side) const
    {
        // Null while the panel does not show a tool of that class. The probes use it both to wait
        // for a tool to open and, after closing it, to wait until it is gone. Side 0 is the left
        // panel.
        return fForm->Panel(side)->Tools().LocateToolFrame<T>();
    }

    // The left list showing its own folder with the keyboard, as each probe starts.
    bool leftListReady()
    {
        TZelvoListView *list = fForm->List(0);
        const QString left = fTree.path(QStringLiteral("left"));
        // A probe may leave the list elsewhere, as probePanelSearch does by opening "my docs".
        // Going back here lets the probes run in any order and more than once.
        if (list->FolderItem()->GetFileSystemPath() != left) {
            const std::unique_ptr<TZelvoFile> folder = DiskFileFromPath(left);
            fForm->Panel(0)->SetFolderItem(folder.get());
        }
        // Both parts are needed: the list can count as listed while it still shows the former
        // folder, and the new path alone does not say that its entries have arrived.
        if (!WaitFor([list, left] {
                return Listed(list) && list->FolderItem()->GetFileSystemPath() == left;
            }))
            return false;
        // A dialog closed gives the keyboard back to no one under the test's window manager.
        if (!fForm->isActiveWindow()) {
            fForm->activateWindow();
            if (!QTest::qWaitForWindowActive(fForm.get(), 20000))
                return false;
        }
        list->setFocus();
        // The keys that follow go to whatever has the keyboard, so focus is confirmed and pending
        // work is settled before the caller may send any.
        return WaitFor([list] { return list->hasFocus(); }) && Settle();
    }

    // Typing in the list searches any part of the names, and Return leaves the search and opens
    // what it found at once.
    QString probePanelSearch()
    {
        // Like the other probes it returns an empty string when all is well and otherwise a short
        // text saying where it stopped, which probeReaders collects.
        if (!leftListReady())
            return QStringLiteral("no list");
        TZelvoListView *list = fForm->List(0);
        // "docs" stands in the middle of "my docs", so a search that compared only the beginnings
        // of names would find nothing. Finding it shows that the mode set on the page is in use.
        if (!Type(QStringLiteral("docs"), 30) || !toolOf<TZelvoPanelSearchTool>(0))
            return QStringLiteral("no search on a middle part");
        if (FocusedName(list) != u"my docs")
            return QStringLiteral("found ") + FocusedName(list);
        const QString inside = fTree.path(QStringLiteral("left/my docs"));
        // A single Return has to be enough. If it merely ended the search, the list would stay in
        // left and the wait would run out.
        if (!Keys({QStringLiteral("Return")}) || !WaitFor([list, inside] {
                return Listed(list) && list->FolderItem()->GetFileSystemPath() == inside;
            }))
            return QStringLiteral("Return did not open");
        return {};
    }

    // The search form's boxes start as set.
    QString probeSearch()
    {
        if (!leftListReady() || !Keys({QStringLiteral("ctrl+f")}))
            return QStringLiteral("no Ctrl+F");
        // The tool, its frame and the frame's visibility are tested in that order, as each can lag
        // behind the one before and the earlier ones may still be null.
        if (!WaitFor([this] {
                return toolOf<TZelvoSearchTool>(0) && toolOf<TZelvoSearchTool>(0)->Frame()
                       && toolOf<TZelvoSearchTool>(0)->Frame()->isVisible();
            }))
            return QStringLiteral("no search form");
        TZelvoSearchToolFrame *frame = toolOf<TZelvoSearchTool>(0)->Frame();
        // The reverse of the defaults, since the page's two boxes were each clicked once: folders
        // went from on to off, archives from off to on. The boxes are read before the tool is
        // closed and its frame goes with it.
        const bool asSet
            = !frame->IncludeFolders()->isChecked() && frame->IncludeArchives()->isChecked();
        toolOf<TZelvoSearchTool>(0)->CloseFrame(true);
        WaitFor([this] { return !toolOf<TZelvoSearchTool>(0); });
        return asSet ? QString() : QStringLiteral("search boxes");
    }

    // The favourites tool leaves the root switched off out.
    QString probeFavorites(int root)
    {
        // The favourites settings are loaded apart from the window, and after the restart the test
        // has put in an object that starts empty. Opening the tool before they are loaded would
        // show the root's default state instead of the stored one.
        if (!WaitFor([] { return GlobalFavoritesSettings().Loaded(); }) || !leftListReady()
            || !Keys({QStringLiteral("ctrl+i")}))
            return QStringLiteral("no Ctrl+I");
        TZelvoFavoritesFrame *frame = nullptr;
        // The frame is fetched again on every turn because the tool may come up before it. The
        // system root's node serves as the sign that the tree has been filled; without that test
        // an empty tree would look like one with the root left out.
        if (!WaitFor([this, &frame] {
                auto *tool = toolOf<TZelvoFavoritesTool>(0);
                frame = tool ? tool->Frame() : nullptr;
                return frame && frame->isVisible() && frame->RootNode(frSystem);
            }))
            return QStringLiteral("no favourites");
        QStringList shown;
        // All visible roots are gathered, not just the one in question, so a failure can name
        // them: with root 1 wrongly there the text might be "root 1 shown among 0,1,2". A root
        // without a node counts as not shown.
        for (int i = 0; i < FavoritesRootCount; ++i) {
            if (TZelvoFavoritesNode *node = frame->RootNode(i); node && !node->isHidden())
                shown << QString::number(i);
        }
        toolOf<TZelvoFavoritesTool>(0)->CloseFrame(false);
        WaitFor([this] { return !toolOf<TZelvoFavoritesTool>(0); });
        return shown.contains(QString::number(root))
                   ? QStringLiteral("root %1 shown among %2").arg(root).arg(shown.join(u','))
                   : QString();
    }

    // Ctrl+Y opens the synchronisation with the mode and the three choices set.
    QString probeSync()
    {
        if (!leftListReady())
            return QStringLiteral("no list");
        // Gives null unless the active modal window is an operation dialog whose options are those
        // of the synchronisation. The step below can thus ask for it again and again while the
        // dialog is still coming up.
        const auto syncFrame = []() -> TSyncEngineFrame * {
            auto *dialog = qobject_cast<TOperationDialog *>(QApplication::activeModalWidget());
            return dialog ? qobject_cast<TSyncEngineFrame *>(dialog->OptionsFrame()) : nullptr;
        };
        // This text survives if the step does not run, so a dialog that never appeared or never
        // finished its calculation is told apart from one with wrong values.
        QString found = QStringLiteral("no dialog");
        // The values are read and the dialog is turned away only after the size calculation has
        // ended, so the probe does not close it in the middle of that work.
        TSteps steps({{[syncFrame] { return syncFrame() && syncFrame()->SizeCalculationDone(); },
                       [&] {
                           TSyncEngineFrame *frame = syncFrame();
                           found = QStringLiteral("mode %1 matching %2 skip %3 fast %4")
                                       .arg(frame->cbSyncMode->currentIndex())
                                       .arg(frame->cbMatching->isChecked())
                                       .arg(frame->cbSkipEmptyFolders->isChecked())
                                       .arg(frame->cbUseFastCopy->isChecked());
                           // Turned away, not accepted: the probe wants the dialog's starting
                           // values and must leave both folders as they are for the probes after
                           // it.
                           static_cast<QDialog *>(QApplication::activeModalWidget())->reject();
                       }}});
        if (!Keys({QStringLiteral("ctrl+y")})
            || !WaitFor([&steps] { return steps.Done == 1; }, 60000))
            return found;
        WaitFor([] { return GlobalOperationHandler()->ProcessCount() == 0; });
        // The page's mode list and the dialog's differ by one: entry 3 chosen on the page is
        // stored as 2 and is entry 2 here. The flags read 1 for ticked, so fast copy, clicked
        // twice on the page, has to be 0.
        return found == u"mode 2 matching 1 skip 1 fast 0" ? QString() : found;
    }

    QStringList probeReaders(int root)
    {
        QStringList wrong;
        // A braced list is evaluated from left to right, so the probes run in the order written.
        // All four run even if an early one fails, and one run shows every fault.
        for (const QString &fault :
             {probePanelSearch(), probeSearch(), probeFavorites(root), probeSync()}) {
            if (!fault.isEmpty())
                wrong << fault;
        }
        return wrong;
    }

    // The operation bar's state for a copy started with F5 while its first file is held open.
    TZelvoProgressDetailMode copyBarMode(const QString &name)
    {
        // dmError is what the caller gets if the copy never started or no running bar was seen. It
        // differs from both modes expected in operationBarState, so such a run fails there.
        TZelvoProgressDetailMode mode = dmError;
        fTree.file(QStringLiteral("left/") + name, "x");
        // The file is made while the window is already open, so the list has to notice it by
        // itself before it can be clicked.
        if (!leftListReady()
            || !WaitFor([this, name] { return !ItemPoint(fForm->List(0), name).isNull(); }))
            return mode;
        TGate gate;
        // The hook stops the copy as it is about to open its source, which keeps the operation and
        // its bar alive for as long as the test looks. It holds a reference to the gate and so
        // must be taken out before the gate goes. Returning 0 lets the copy go on.
        SetFileCopyFaultHook([&gate, name](TFileCopyStep step, const QByteArray &path, qint64) {
            if (step == TFileCopyStep::OpenSource && path.endsWith(QFile::encodeName(name)))
                gate.Wait();
            return 0;
        });
        // Return goes to the window with the keyboard, so the step waits until the copy dialog is
        // active and not merely shown. It is set up before F5 because the dialog may appear while
        // the key is still being sent.
        TSteps confirm({{[] {
                             auto *dialog = qobject_cast<TOperationDialog *>(
                                 QApplication::activeModalWidget());
                             return dialog && dialog->isActiveWindow();
                         },
                         [] {
                             Keys({QStringLiteral("Return")});
                         }}});
        // Bars of copies before may stay pinned, finished: the running copy's is the one.
        const auto runningBar = [&mode] {
            // Writes the mode as it finds the bar, so a successful wait leaves the answer in the
            // outer variable.
            TProgressItems *bars = GlobalProgressItems();
            for (int i = 0; i < bars->Count(); ++i) {
                TProgressItem *bar = bars->GetItem(i);
                if (!bar->Finished() && bar->isVisible()) {
                    mode = bar->DetailMode();
                    return true;
                }
            }
            return false;
        };
        if (Click(ItemPoint(fForm->List(0), name)) && Keys({QStringLiteral("F5")})
            && WaitFor([&gate] { return gate.Reached(); }))
            WaitFor(runningBar);
        // Opened whether or not the steps above worked, because a copy still held at the gate
        // would keep the process count from reaching 0. The order matters: let the copy go, wait
        // until it has ended, then remove the hook, and only then let the gate leave scope.
        gate.Open();
        WaitFor([] { return GlobalOperationHandler()->ProcessCount() == 0; });
        SetFileCopyFaultHook({});
        // Takes the copy away again, so a later copy of that name does not meet an existing file
        // and ask about it.
        QFile::remove(fTree.path(QStringLiteral("right/") + name));
        return mode;
    }

    // Builds the table that roundTrip walks four times: to set, to check the file and window, to
    // look at the restarted window, and to read the pages again. To add a setting, give it a row
    // here and write its default back at the end of roundTrip. Values set must differ from the
    // defaults, or a setting that is ignored would pass.
    std::vector<TRow> rows() const
    {
        // A local copy, so the lambdas capture the string itself and the table does not depend on
        // this object.
        const QString style = fOtherStyle;
        return {
            {"TrayIcon",
             [](TOptionsPagesMain *d) {
                 auto *page = showPage<TOptionPageStartup>(d, "StartupPage", "Settings");
                 page->Frame()->btnEnableTray->setFocus();
                 click(page->Frame()->btnEnableTray);
                 // Waits for the page to report the change before the next row moves on to another
                 // tab. The result is not tested here; a switch that did not turn shows in the
                 // checks of the file.
                 WaitFor([page] { return page->TrayIcon(); });
             },
             [](TTreeFilerNode &t) { return t.ReadBool(QStringLiteral("TrayIcon"), false); },
             [](TZelvoMainForm *f) { return f->TrayIconMode(); },
             [](TOptionsPagesMain *d) {
                 return pageOf<TOptionPageStartup>(d, "StartupPage")->TrayIcon();
             }},
            {"PanelState",
             [](TOptionsPagesMain *d) {
                 auto *page = showPage<TOptionPageStateTabs>(d, "StateTabsPage", "Visual");
                 // A click toggles, so this relies on the page being on when the dialog opens. The
                 // same goes for the other switches and boxes clicked in this table.
                 click(page->EnableSwitch());
                 WaitFor([page] { return !page->SettingEnabled(); });
             },
             [](TTreeFilerNode &t) { return !t.ReadBool(QStringLiteral("PanelState"), true); },
             [](TZelvoMainForm *f) { return f->StateTabs()->isHidden(); },
             [](TOptionsPagesMain *d) {
                 return !pageOf<TOptionsPagesItem>(d, "StateTabsPage")->SettingEnabled();
             }},
            {"ShowFolderTabs",
             [](TOptionsPagesMain *d) {
                 auto *page = showPage<TOptionPageFolderTabs>(d, "FolderTabsPage", "Visual");
                 click(page->EnableSwitch());
                 WaitFor([page] { return page->SettingEnabled(); });
                 // The box lies among the options that this button opens, so the order is fixed;
                 // click then waits until the box has been laid out.
                 click(page->OptionsButton());
                 click(page->cbLimitFolderTabs);
             },
             [](TTreeFilerNode &t) {
                 return panelsNode(t)->ReadBool(QStringLiteral("ShowFolderTabs"), false)
                        && panelsNode(t)->ReadBool(QStringLiteral("LimitFolderTabs"), false);
             },
             [](TZelvoMainForm *f) { return f->Panel(0)->ZelvoTabs()->FolderTabsVisible(); },
             [](TOptionsPagesMain *d) {
                 auto *page = pageOf<TOptionPageFolderTabs>(d, "FolderTabsPage");
                 return page->SettingEnabled() && page->cbLimitFolderTabs->isChecked();
             }},
            {"ShowProjectTabs",
             [](TOptionsPagesMain *d) {
                 auto *page = showPage<TOptionPageProjectTabs>(d, "ProjectTabsPage", "Visual");
                 click(page->EnableSwitch());
                 WaitFor([page] { return !page->SettingEnabled(); });
             },
             [](TTreeFilerNode &t) {
                 return !panelsNode(t)->ReadBool(QStringLiteral("ShowProjectTabs"), true);
             },
             [](TZelvoMainForm *f) { return !f->Panel(0)->ZelvoTabs()->ProjectTabsVisible(); },
             [](TOptionsPagesMain *d) {
                 return !pageOf<TOptionsPagesItem>(d, "ProjectTabsPage")->SettingEnabled();
             }},
            {"KeepOriginalPath",
             [](TOptionsPagesMain *d) {
                 // The page is the one the PanelState row has switched off by now. Its options
                 // must still open and take values in that state. There is no window probe, so
                 // this row is checked in the file and on the page alone.
                 auto *page = showPage<TOptionPageStateTabs>(d, "StateTabsPage", "Visual");
                 click(page->OptionsButton());
                 click(page->cbKeepOriginalPath);
                 click(page->cbPinPanelStates);
             },
             [](TTreeFilerNode &t) {
                 return panelsNode(t)->ReadBool(QStringLiteral("KeepOriginalPath"), false)
                        && !t.ReadBool(QStringLiteral("PinPanelStates"), true);
             },
             nullptr,
             [](TOptionsPagesMain *d) {
                 auto *page = pageOf<TOptionPageStateTabs>(d, "StateTabsPage");
                 return page->cbKeepOriginalPath->isChecked()
                        && !page->cbPinPanelStates->isChecked();
             }},
            {"TabStyle",
             [style](TOptionsPagesMain *d) {
                 auto *page = showPage<TOptionPagesTabStyle>(d, "TabStylePage", "Visual");
                 // The entry is found by its text, as fOtherStyle is a name and its place in the
                 // list is not known here.
                 choose(page->cbStyle(), page->cbStyle()->findText(style));
                 // The choice is followed by the page's Apply button, as for the panel tools and
                 // the gradient theme. PathView has to take effect from the choice alone.
                 click(page->btnApply());
             },
             [style](TTreeFilerNode &t) {
                 return t.ReadString(QStringLiteral("TabStyle"), {}) == style;
             },
             [style](TZelvoMainForm *) { return GlobalTabStyleList()->ActiveStyle() == style; },
             [style](TOptionsPagesMain *d) {
                 return pageOf<TOptionPagesTabStyle>(d, "TabStylePage")->cbStyle()->currentText()
                        == style;
             }},
            {"ShowPanelTools",
             [](TOptionsPagesMain *d) {
                 auto *page
                     = showPage<TOptionPagesSelectionTools>(d, "SelectionToolsPage", "Panel");
                 // Entry 2 of the list is also the stored number and the panel's button mode, so
                 // the three checks of this row all look for 2.
                 choose(page->cbPanelTools(), 2);
                 click(page->btnApply());
             },
             [](TTreeFilerNode &t) {
                 return panelsNode(t)->ReadInteger(QStringLiteral("ShowPanelTools"), 1) == 2;
             },
             [](TZelvoMainForm *f) { return f->Panel(0)->ActionButtonMode() == 2; },
             [](TOptionsPagesMain *d) {
                 return pageOf<TOptionPagesSelectionTools>(d, "SelectionToolsPage")
                            ->cbPanelTools()
                            ->currentIndex()
                        == 2;
             }},
            {"AeroTheme",
             [](TOptionsPagesMain *d) {
                 auto *page = showPage<TOptionPagesGradientTheme>(d, "GradientThemePage", "Visual");
                 choose(page->cbStyle(), 1);
                 click(page->btnApply());
             },
             [](TTreeFilerNode &t) { return t.ReadInteger(QStringLiteral("AeroTheme"), 2) == 1; },
             [](TZelvoMainForm *f) {
                 // Three places must agree: the global theme, the toolbar's own copy of it, and
                 // the main window, which hides Shape1 in this style. A change that reached only
                 // some of them would leave a mixed window.
                 return AeroTheme() == 1 && f->Commands()->Toolbar()->AeroTheme() == 1
                        && f->Shape1()->isHidden();
             },
             [](TOptionsPagesMain *d) {
                 return pageOf<TOptionPagesGradientTheme>(d, "GradientThemePage")
                            ->cbStyle()
                            ->currentIndex()
                        == 1;
             }},
            {"PathView",
             [](TOptionsPagesMain *d) {
                 auto *page = showPage<TOptionPagesPathView>(d, "PathViewPage", "Panel");
                 choose(page->cbStyle(), 2);
             },
             [](TTreeFilerNode &t) {
                 // The stored number is the list's entry; 2 must come out in the running window as
                 // lpvFullPath.
                 return panelsNode(t)->ReadInteger(QStringLiteral("PathView"), 0) == 2;
             },
             [](TZelvoMainForm *) { return ZelvoListViewOptions().PathView() == lpvFullPath; },
             [](TOptionsPagesMain *d) {
                 return pageOf<TOptionPagesPathView>(d, "PathViewPage")->cbStyle()->currentIndex()
                        == 2;
             }},
            {"FullRowSelect",
             [](TOptionsPagesMain *d) {
                 auto *page = showPage<TOptionPanelsPage>(d, "PanelsPage", "Panel");
                 click(page->OptionsButton());
                 click(page->Frame()->cbFullRowSelect);
                 choose(page->Frame()->cbToolbarIconSize, 2);
                 choose(page->Frame()->cbAutoSizeFileName, 2);
             },
             [](TTreeFilerNode &t) {
                 TTreeFilerNode *p = panelsNode(t);
                 // The list cbAutoSizeFileName is stored under the key AutoSpring, which its name
                 // does not suggest. Its fallback is 1 and that of the icon size is 0, so neither
                 // can be taken for the chosen 2.
                 return p->ReadBool(QStringLiteral("FullRowSelect"), false)
                        && p->ReadInteger(QStringLiteral("ToolbarIconSize"), 0) == 2
                        && p->ReadInteger(QStringLiteral("AutoSpring"), 1) == 2;
             },
             [](TZelvoMainForm *) {
                 const TZelvoListViewOptions &o = ZelvoListViewOptions();
                 return o.FullRowSelect() && o.AutoSpring() == 2;
             },
             [](TOptionsPagesMain *d) {
                 TOptionPanelFrame *f = pageOf<TOptionPanelsPage>(d, "PanelsPage")->Frame();
                 return f->cbFullRowSelect->isChecked() && f->cbToolbarIconSize->currentIndex() == 2
                        && f->cbAutoSizeFileName->currentIndex() == 2;
             }},
            {"MaximumParallelProcesses",
             [](TOptionsPagesMain *d) {
                 auto *page = showPage<TOptionPagesOperation>(d, "OperationPage", "Settings");
                 click(page->OptionsButton());
                 TOptionPageOperationFrame *f = page->Frame();
                 // The box gets the keyboard first and loses it when the next field is focused, as
                 // when a user edits it and moves on. A spin box reports the end of editing on
                 // losing the focus.
                 f->udMaximumParallelProcesses->setFocus();
                 f->udMaximumParallelProcesses->setValue(3);
                 f->edIgnoreFiles->setFocus();
                 // The field already holds a default, so its text is selected for the typed text
                 // to replace it; otherwise the result would be both run together.
                 f->edIgnoreFiles->selectAll();
                 QTest::keyClicks(f->edIgnoreFiles, QStringLiteral("skip.me"));
                 choose(f->cbDefaultStateOperationBar, 0);
                 click(f->cbNotifyCompletion);
                 shot(d, QStringLiteral("settings-operations.png"));
             },
             [](TTreeFilerNode &t) {
                 return t.ReadInteger(QStringLiteral("MaximumParallelProcesses"), 1) == 3
                        && t.ReadString(QStringLiteral("IgnoreFiles"), {}) == u"skip.me"
                        && t.ReadInteger(QStringLiteral("OperationBarDefaultState"), 1) == 0
                        && !t.ReadBool(QStringLiteral("OperationNotifyCompletion"), true);
             },
             [](TZelvoMainForm *) {
                 TZelvoOperationHandler *h = GlobalOperationHandler();
                 // The state of the operation bar has no place in this probe, as it shows only on
                 // a running copy; operationBarState covers it.
                 return h->MaximumParallelProcesses() == 3 && h->IgnoreFiles() == u"skip.me"
                        && !h->NotifyCompletion();
             },
             [](TOptionsPagesMain *d) {
                 TOptionPageOperationFrame *f
                     = pageOf<TOptionPagesOperation>(d, "OperationPage")->Frame();
                 return f->udMaximumParallelProcesses->value() == 3
                        && f->edIgnoreFiles->text() == u"skip.me"
                        && f->cbDefaultStateOperationBar->currentIndex() == 0
                        && !f->cbNotifyCompletion->isChecked();
             }},
        };
    }

private Q_SLOTS:
    // The names matter to the tests: .h is hidden in both folders for hiddenFiles, and "my docs"
    // has the searched word away from its beginning for probePanelSearch. The folder with its file
    // also gives the lists something to open.
    void initTestCase()
    {
        fTree.file(QStringLiteral("left/a.txt"), "a");
        fTree.file(QStringLiteral("left/.h"), "h");
        fTree.file(QStringLiteral("left/my docs/in.txt"), "d");
        fTree.file(QStringLiteral("right/b.txt"), "b");
        fTree.file(QStringLiteral("right/.h"), "h");
        for (const QString &name : GlobalTabStyleList()->Names()) {
            if (name != GlobalTabStyleList()->ActiveStyle())
                fOtherStyle = name;
        }
    }

    // Qt Test calls this after every test function, also after one that a failed check has ended
    // early, so a window is not left for the next function. Tests that close the window themselves
    // open another before they end.
    void cleanup() { CloseForm(fForm); }

    // Each value set on its page: on disk after the dialog, in effect without a restart, and on
    // its page again after one.
    void roundTrip()
    {
        open(TStart::First);
        QVERIFY(fForm);
        const std::vector<TRow> table = rows();
        // All values are set in one visit to the dialog, so the rows also show that pages do not
        // overwrite each other's settings when they are saved.
        QVERIFY(inDialog([&table](TOptionsPagesMain *dialog) {
            for (const TRow &row : table)
                row.set(dialog);
        }));
        // Read once after the dialog has closed; all rows look at this one copy of the file. The
        // window probes wait instead, as a change may reach the window a moment later.
        TTreeFilerNode stored;
        loadStored(stored);
        for (const TRow &row : table) {
            QVERIFY2(row.stored(stored), row.key);
            if (row.probe)
                QVERIFY2(WaitFor([&] { return row.probe(fForm.get()); }), row.key);
        }
        CloseForm(fForm);
        open(TStart::Restored);
        QVERIFY(fForm);
        // The same probes on a fresh window, with nothing set in between, show that the values are
        // applied at the start and not just by the dialog.
        for (const TRow &row : table) {
            if (row.probe)
                QVERIFY2(WaitFor([&] { return row.probe(fForm.get()); }), row.key);
        }
        QStringList wrong;
        QVERIFY(inDialog([&](TOptionsPagesMain *dialog) {
            // The rows come from the Settings, Visual and Panel tabs and their shown functions
            // press no tab. The search text and the empty tab name bring the pages up together in
            // place of showPage, so this has to come before the loop.
            dialog->SearchField()->setText(QStringLiteral("."));
            dialog->SetActiveTab(QString());
            for (const TRow &row : table) {
                if (!row.shown(dialog))
                    wrong << QLatin1String(row.key);
            }
        }));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u' ')));
        // The defaults again for the groups after this one.
        TTreeFilerNode &settings = ZelvoSettings();
        // Written to the settings in memory that the whole test process shares. Values kept under
        // Panels are put back through that node further down.
        settings.WriteBool(QStringLiteral("TrayIcon"), false);
        settings.WriteBool(QStringLiteral("PanelState"), true);
        settings.WriteBool(QStringLiteral("PinPanelStates"), true);
        settings.WriteInteger(QStringLiteral("AeroTheme"), 2);
        settings.WriteInteger(QStringLiteral("MaximumParallelProcesses"), 1);
        settings.WriteString(QStringLiteral("IgnoreFiles"), QStringLiteral("Desktop.ini"));
        settings.WriteInteger(QStringLiteral("OperationBarDefaultState"), 1);
        settings.WriteBool(QStringLiteral("OperationNotifyCompletion"), true);
        TTreeFilerNode *panels = panelsNode(settings);
        // These four share the default false, so they are written in one go. The project tabs, on
        // by default, follow by themselves.
        for (const char *key :
             {"ShowFolderTabs", "LimitFolderTabs", "KeepOriginalPath", "FullRowSelect"})
            panels->WriteBool(QLatin1String(key), false);
        panels->WriteBool(QStringLiteral("ShowProjectTabs"), true);
        panels->WriteInteger(QStringLiteral("ShowPanelTools"), 1);
        panels->WriteInteger(QStringLiteral("PathView"), 0);
        panels->WriteInteger(QStringLiteral("ToolbarIconSize"), 0);
        panels->WriteInteger(QStringLiteral("AutoSpring"), 1);
    }

    // Alt+H is the list's own switch; an apply that leaves the saved choice alone leaves it and
    // lists nothing again; ticking the saved choice shows hidden files in both lists at once.
    void hiddenFiles()
    {
        open(TStart::First);
        QVERIFY(fForm);
        TZelvoListView *left = fForm->List(0);
        TZelvoListView *right = fForm->List(1);
        // The starting point: hidden files are off, so their later appearance can only come from
        // the key or the saved choice.
        QVERIFY(!listNames(left).contains(QStringLiteral(".h")));
        left->setFocus();
        QVERIFY(WaitFor([left] { return left->hasFocus(); }));
        QVERIFY(Keys({QStringLiteral("alt+h")}));
        QVERIFY(WaitFor([left] { return listNames(left).contains(QStringLiteral(".h")); }));
        // Taken after Alt+H has had its effect, so any listing counted beyond it would come from
        // the dialog's apply.
        const int listings = left->ListingCount();
        QVERIFY(inDialog([](TOptionsPagesMain *dialog) {
            auto *status
                = pageOf<TOptionsPagesBooleanItem>(dialog, QStringLiteral("BooleanShowStatusBar"));
            dialog->ScrollIntoView(status);
            // The status bar is a setting that has nothing to do with the lists. Switching it
            // makes the dialog apply something while the saved choice for hidden files stays as it
            // was.
            click(status->EnableSwitch());
            WaitFor([status] { return !status->SettingEnabled(); });
        }));
        // The hidden status bar shows that the apply has gone through. The three checks after it
        // say that something did not happen, and they would mean nothing if made before that
        // point.
        QVERIFY(WaitFor([this] { return fForm->statusBar()->isHidden(); }));
        QVERIFY(listNames(left).contains(QStringLiteral(".h")));
        QCOMPARE(left->ListingCount(), listings);
        // Alt+H acted on the left list alone, and the apply has not carried its state over to the
        // other one.
        QVERIFY(!listNames(right).contains(QStringLiteral(".h")));
        QVERIFY(inDialog([](TOptionsPagesMain *dialog) {
            auto *page = showPage<TOptionPanelsPage>(dialog, "PanelsPage", "Panel");
            click(page->OptionsButton());
            // The left list shows hidden files already, so it is the right one that proves the
            // change. Both are tested, as the left must not be toggled back by the saved choice.
            click(page->Frame()->cbShowHiddenFiles);
        }));
        QVERIFY(WaitFor([left, right] {
            return listNames(left).contains(QStringLiteral(".h"))
                   && listNames(right).contains(QStringLiteral(".h"));
        }));
        TTreeFilerNode &settings = ZelvoSettings();
        // Both values go back to their defaults. The hidden files choice lies under Panels, the
        // status bar at the root.
        settings.WriteBool(QStringLiteral("ShowStatusBar"), true);
        panelsNode(settings)->WriteBool(QStringLiteral("ShowHiddenFiles"), false);
    }

    // The external editor set on the editor page is what F4 starts, with the file as its one
    // argument; the path field follows the box at once.
    void externalEditor()
    {
        TFakeDesktop desktop;
        QVERIFY(desktop.isValid());
        // The recorder stands in for an editor: it notes that it was started and with which
        // arguments, which the checks at the end read back. Its returned path is what gets typed
        // into the page.
        const QString editor = desktop.addRecorder(QStringLiteral("myeditor"));
        open(TStart::First);
        QVERIFY(fForm);
        bool enabledAtOnce = false;
        QVERIFY(inDialog([&](TOptionsPagesMain *dialog) {
            auto *page = showPage<TOptionPagesEditor>(dialog, "EditorPage", "Tools");
            click(page->OptionsButton());
            TOptionPagesEditorFrame *f = page->Frame();
            click(f->cbUseExternalEditor);
            // Read straight after the click with no wait between, because the point is that the
            // field follows the box at once. It also has to be enabled for the typing below to
            // arrive.
            enabledAtOnce = f->edExternalEditor->isEnabled();
            f->edExternalEditor->setFocus();
            QTest::keyClicks(f->edExternalEditor, editor);
        }));
        QVERIFY(enabledAtOnce);
        TTreeFilerNode stored;
        loadStored(stored);
        TTreeFilerNode *node = stored.GetNodeByName(QStringLiteral("Editor"));
        QVERIFY(node->ReadBool(QStringLiteral("UseExternal"), false));
        QCOMPARE(node->ReadString(QStringLiteral("EditorPath"), {}), editor);
        TZelvoListView *left = fForm->List(0);
        const QPoint point = ItemPoint(left, QStringLiteral("a.txt"));
        // A null point means that the file is not in the list; testing it first keeps the click
        // from landing on some other place.
        QVERIFY(!point.isNull() && Click(point));
        QVERIFY(Keys({QStringLiteral("F4")}));
        QVERIFY(WaitFor([&desktop] { return desktop.started(QStringLiteral("myeditor")); }));
        // Compares the whole list, so an extra argument fails as much as a wrong path. A path
        // split at a space would show here too.
        QCOMPARE(desktop.arguments(QStringLiteral("myeditor")),
                 QStringList{fTree.path(QStringLiteral("left/a.txt"))});
        TTreeFilerNode *editorNode = ZelvoSettings().GetNodeByName(QStringLiteral("Editor"));
        editorNode->WriteBool(QStringLiteral("UseExternal"), false);
        editorNode->WriteString(QStringLiteral("EditorPath"), QString());
    }

    // The hot key typed into its field stays there; Set registers it for the window, which another
    // program's focus does not stop; a key another client holds fails and leaves the working key
    // and the settings alone; Cleanup removes a dead entry.
    void hotKey()
    {
        open(TStart::First);
        QVERIFY(fForm);
        // The test needs a working key from the start, as it later checks that this key,
        // Ctrl+Alt+Space, has been given up.
        QVERIFY(GlobalFavs().HotKeyRegistered());
        TOtherClient holder;
        // Taken before the dialog opens, so that setting Ctrl+Alt+J later is bound to be refused.
        // The holder keeps it until the end of the test.
        QVERIFY(holder.grab(QStringLiteral("Ctrl+Alt+J")));
        const QString dead = fTree.path(QStringLiteral("gone"));
        // The folder is there while it is added and removed right after. What remains is a
        // favourite that points to nothing, the kind of entry the Cleanup button is meant to find.
        QVERIFY(QDir().mkpath(dead));
        QVERIFY(GlobalFavs().Append(dead));
        QVERIFY(QDir().rmdir(dead));
        QString typed;
        // Starts with a text that cannot be the result, so the empty string expected below shows
        // that the step really read the field.
        QString searched = QStringLiteral("?");
        bool stayed = false;
        QStringList told;
        bool cleanAnswered = false;
        const auto setClicked = [](TOptionsPagesMain *dialog) {
            auto *page = pageOf<TOptionPageQuickLocate>(dialog, "QuickLocatePage");
            // The click is left to the event loop so the step can return first. The button brings
            // up a message that waits for an answer, and that answer is given by the next step; a
            // direct click could keep the present step from ending.
            QTimer::singleShot(0, page->Frame()->btnSet, &QPushButton::click);
        };
        // Notes the message's text before answering it, as the box goes with the answer. Used for
        // both results of Set, so the order in the list is the order of the two attempts.
        const auto tell = [&told] {
            TWideMessageForm *box = ActiveMessage();
            told << messageText(box);
            answer(box, QStringLiteral("OK"));
        };
        // Seven steps, each starting when its condition holds: type a free key and set it, answer,
        // try the held key, answer, start Cleanup, answer Yes, close. The conditions switch
        // between the dialog and a message on top of it, so a message that fails to come stops the
        // chain.
        TSteps steps({{[] { return activeOptions() != nullptr; },
                       [&] {
                           TOptionsPagesMain *dialog = activeOptions();
                           auto *page = showPage<TOptionPageQuickLocate>(
                               dialog, "QuickLocatePage", "Settings");
                           click(page->OptionsButton());
                           Settle();
                           click(page->Frame()->edShortCut);
                           // Sent through the X server and not by QTest, so the key takes the way
                           // a real one does, past the window manager and any grabs. The dialog
                           // has to have settled for that.
                           Xdo({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")});
                           typed = page->Frame()->edShortCut->text();
                           // The dialog has a search field of its own; it must stay empty, which
                           // shows that the key went to the short cut field alone.
                           searched = dialog->SearchField()->text();
                           stayed = QApplication::activeWindow() == dialog;
                           setClicked(dialog);
                       }},
                      {[] { return ActiveMessage() != nullptr; }, tell},
                      {[] { return activeOptions() != nullptr; },
                       [&] {
                           TOptionsPagesMain *dialog = activeOptions();
                           // Here the text is put in directly, as the other client holds this key
                           // and pressing it would not reach the field.
                           pageOf<TOptionPageQuickLocate>(dialog, "QuickLocatePage")
                               ->Frame()
                               ->edShortCut->setText(QStringLiteral("Ctrl+Alt+J"));
                           setClicked(dialog);
                       }},
                      {[] { return ActiveMessage() != nullptr; }, tell},
                      {[] { return activeOptions() != nullptr; },
                       [] {
                           auto *page
                               = pageOf<TOptionPageQuickLocate>(activeOptions(), "QuickLocatePage");
                           QTimer::singleShot(0, page->Frame()->btnCleanUp, &QPushButton::click);
                       }},
                      {[] { return ActiveMessage() != nullptr; },
                       [&] {
                           cleanAnswered = answer(ActiveMessage(), QStringLiteral("Yes"));
                       }},
                      {[] { return activeOptions() != nullptr; },
                       [] {
                           QTest::keyClick(activeOptions(), Qt::Key_Escape);
                       }}});
        QVERIFY(fForm->Commands()->Execute(QStringLiteral("btnOptions")));
        // The number is that of the steps above and has to change with them.
        QVERIFY(WaitFor([&steps] { return steps.Done == 7; }));
        QCOMPARE(typed, QStringLiteral("Ctrl+Alt+K"));
        QCOMPARE(searched, QString());
        QVERIFY(stayed);
        // The free key first, then the held one. A further message, or the two in another order,
        // fails the comparison.
        QCOMPARE(told,
                 QStringList(
                     {"Registration of hot key is successful", "Registration of hot key failed"}));
        QVERIFY(cleanAnswered);
        QVERIFY(!GlobalFavs().IsFav(dead));
        TTreeFilerNode stored;
        loadStored(stored);
        // Ctrl+Alt+K and not Ctrl+Alt+J: the failed attempt must not have replaced the setting of
        // the key that works.
        QCOMPARE(stored.ReadString(QStringLiteral("QuickLocateHotKey"), {}),
                 QStringLiteral("Ctrl+Alt+K"));
        // The key works while another program has the keyboard.
        TOtherClient other;
        QVERIFY(WaitFor([&other] { return other.focus(); }));
        // The window learns that it has lost the keyboard a little after the server accepts the
        // other client's focus. Pressing the key earlier would test the easy case, in which our
        // window still has it.
        QVERIFY(WaitFor([this] { return !fForm->isActiveWindow(); }));
        // No window of ours has the keyboard: no marker can come through.
        QVERIFY(HandUse::XdoWithoutMarker({QStringLiteral("key"), QStringLiteral("ctrl+alt+k")}));
        // The panel's quick access is what the key brings up, so this mode shows that the grab
        // delivered it without the focus.
        QVERIFY(WaitFor([this] {
            return fForm->ActivePanel()->Browse()->Mode() == TZelvoBrowseMode::bmQuickAccess;
        }));
        // The key given up is free for others.
        QVERIFY(other.grab(QStringLiteral("Ctrl+Alt+Space")));
        ZelvoSettings().WriteString(QStringLiteral("QuickLocateHotKey"),
                                    QStringLiteral("Ctrl+Alt+Space"));
    }

    // The panel search, file search, favourites and synchronisation values set on their pages:
    // on disk, what the window does with them at once, and again after a restart with the
    // favourites read anew.
    void readersInTheWindow()
    {
        open(TStart::First);
        QVERIFY(fForm);
        QVERIFY(WaitFor([] { return GlobalFavoritesSettings().Loaded(); }));
        // Stays -1 if the tree offers no visible, ticked root; the check after the dialog catches
        // that before the number is used as an index.
        int root = -1;
        QVERIFY(inDialog([&root](TOptionsPagesMain *dialog) {
            auto *panelSearch
                = showPage<TOptionPagePanelSearch>(dialog, "PanelSearchPage", "Settings");
            click(panelSearch->OptionsButton());
            // Entry 1 is the mode that finds a text anywhere in a name, stored as 1 and tried out
            // by probePanelSearch.
            choose(panelSearch->Frame()->cbDefaultMode, 1);
            click(panelSearch->Frame()->cbRequireEnter);

            auto *search = showPage<TOptionSearchPage>(dialog, "SearchPage", "Settings");
            click(search->OptionsButton());
            click(search->Frame()->cbDefaultIncludeFolders);
            click(search->Frame()->cbDefaultIncludeArchives);

            auto *sync = showPage<TOptionPageSync>(dialog, "SyncPage", "Settings");
            click(sync->OptionsButton());
            // Entry 3 on the page is stored as DefaultOption 2, one less than its place in the
            // list.
            choose(sync->Frame()->cbSyncMode, 3);
            click(sync->Frame()->cbMatching);
            click(sync->Frame()->cbSkipEmptyFolders);
            // Grey, ticked, clear.
            click(sync->Frame()->cbUseFastCopy);
            // The second click, from ticked to clear. The two boxes above get a single click and
            // end ticked, so both settled states of such a box are covered.
            click(sync->Frame()->cbUseFastCopy);

            // The first root the tree shows is switched off with the keyboard.
            auto *favorites = showPage<TOptionPagesFavorites>(dialog, "FavoritesPage", "Tools");
            click(favorites->OptionsButton());
            QTreeWidget *tree = favorites->Frame()->Tree->Tree();
            // Ends at the first root found, as root then is no longer negative. Hidden nodes are
            // passed over, and so are unticked ones, which the space key would switch on instead
            // of off.
            for (int i = 0; i < tree->topLevelItemCount() && root < 0; ++i) {
                auto *node = static_cast<TZelvoFavoritesNode *>(tree->topLevelItem(i));
                if (!node->isHidden() && node->checkState(0) == Qt::Checked) {
                    // The node's own index is kept, not its position in the tree, since that is
                    // how the settings and the probes address a root.
                    root = node->Index;
                    tree->setFocus();
                    tree->setCurrentItem(node);
                    QTest::keyClick(tree, Qt::Key_Space);
                }
            }
        }));
        QVERIFY(root >= 0);
        QVERIFY(!GlobalFavoritesSettings().RootVisible(root));
        TTreeFilerNode stored;
        loadStored(stored);
        TTreeFilerNode *panelSearch = stored.GetNodeByName(QStringLiteral("PanelSearch"));
        QCOMPARE(panelSearch->ReadInteger(QStringLiteral("DefaultMode"), 0), 1);
        QVERIFY(!panelSearch->ReadBool(QStringLiteral("RequireEnter"), true));
        TTreeFilerNode *search = stored.GetNodeByName(QStringLiteral("Search"));
        QVERIFY(!search->ReadBool(QStringLiteral("DefaultIncludeFolders"), true));
        QVERIFY(search->ReadBool(QStringLiteral("DefaultIncludeArchives"), false));
        TTreeFilerNode *sync = stored.GetNodeByName(QStringLiteral("Synchronize"));
        QCOMPARE(sync->ReadInteger(QStringLiteral("DefaultOption"), -1), 2);
        // One click is stored as 1 and two clicks as 0. The fallback 2 is neither, so a missing
        // key cannot pass for a choice made.
        QCOMPARE(sync->ReadInteger(QStringLiteral("Matching"), 2), 1);
        QCOMPARE(sync->ReadInteger(QStringLiteral("SkipEmptyFolders"), 2), 1);
        QCOMPARE(sync->ReadInteger(QStringLiteral("UseFastCopy"), 2), 0);
        // The last argument picks the entry: the key RootVisible is stored once for each root. A
        // missing entry would read as visible and fail.
        QVERIFY(!stored.GetNodeByName(QStringLiteral("Favorites"))
                     ->ReadBool(QStringLiteral("RootVisible"), true, root));
        QStringList wrong = probeReaders(root);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));

        CloseForm(fForm);
        // Closing the window leaves the global object alive, and it would still remember the root
        // switched off. A new one forces the second round of probes to depend on what was stored.
        ReplaceGlobalFavoritesSettings(std::make_unique<TZelvoFavoritesSettings>());
        // Confirms that the new object begins with the root visible. If the probe then finds it
        // left out, that state came from the file.
        QVERIFY(GlobalFavoritesSettings().RootVisible(root));
        open(TStart::Restored);
        QVERIFY(fForm);
        wrong = probeReaders(root);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));

        // The defaults again for the groups after this one.
        TTreeFilerNode &settings = ZelvoSettings();
        // The whole nodes are removed, so later reads of these keys meet nothing and use their
        // fallbacks.
        for (const char *name : {"PanelSearch", "Search", "Synchronize"})
            settings.GetNodeByName(QLatin1String(name))->Remove();
        GlobalFavoritesSettings().SetRootVisible(root, true);
        GlobalFavoritesSettings().WriteSettingsToFiler(
            *settings.GetNodeByName(QStringLiteral("Favorites")));
        // The search tool has taken its values over into its own object, so it must read the
        // cleaned settings again; removing the node alone would leave it with the old ones.
        GlobalSearch()->LoadSettings(settings);
    }

    // The operation bar's state chosen on the operations page is the state of the bar a copy
    // starts with.
    void operationBarState_data()
    {
        // The entry is both the place in the page's list and the stored number; the mode is what
        // the running copy's bar must report, kept as an int to fit the column.
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("mode");
        QTest::newRow("small") << 0 << int(dmSmall);
        QTest::newRow("detailed") << 1 << int(dmDetail);
    }
    void operationBarState()
    {
        QFETCH(int, entry);
        QFETCH(int, mode);
        open(TStart::First);
        QVERIFY(fForm);
        QVERIFY(inDialog([entry](TOptionsPagesMain *dialog) {
            auto *page = showPage<TOptionPagesOperation>(dialog, "OperationPage", "Settings");
            click(page->OptionsButton());
            choose(page->Frame()->cbDefaultStateOperationBar, entry);
        }));
        TTreeFilerNode stored;
        loadStored(stored);
        QCOMPARE(stored.ReadInteger(QStringLiteral("OperationBarDefaultState"), 1), entry);
        // Each row copies a file of its own, bar0.txt or bar1.txt, so the list and the target
        // folder hold nothing of that name from the row before.
        QCOMPARE(int(copyBarMode(QStringLiteral("bar%1.txt").arg(entry))), mode);
        ZelvoSettings().WriteInteger(QStringLiteral("OperationBarDefaultState"), 1);
    }

    // Set on the operations page: with one operation at a time, a second copy waits while the
    // first is held; a file of an ignored name that is already there is left as it is, unasked.
    void operationLimits()
    {
        // The two files differ in content, so the check at the end can tell a file left alone from
        // one that was overwritten.
        fTree.file(QStringLiteral("left/skip.me"), "new");
        fTree.file(QStringLiteral("right/skip.me"), "old");
        fTree.file(QStringLiteral("left/held.txt"), "h");
        open(TStart::First);
        QVERIFY(fForm);
        // A failed QVERIFY leaves the function at once, so the values are put back by a guard. The
        // handler is global and keeps its own copies of limit and names, which is why it is reset
        // as well as the settings.
        const auto restore = qScopeGuard([] {
            SetFileCopyFaultHook({});
            ZelvoSettings().WriteInteger(QStringLiteral("MaximumParallelProcesses"), 1);
            ZelvoSettings().WriteString(QStringLiteral("IgnoreFiles"),
                                        QStringLiteral("Desktop.ini"));
            GlobalOperationHandler()->SetMaximumParallelProcesses(1);
            GlobalOperationHandler()->SetIgnoreFiles(QStringLiteral("Desktop.ini"));
        });
        QVERIFY(inDialog([](TOptionsPagesMain *dialog) {
            auto *page = showPage<TOptionPagesOperation>(dialog, "OperationPage", "Settings");
            click(page->OptionsButton());
            TOptionPageOperationFrame *f = page->Frame();
            f->udMaximumParallelProcesses->setFocus();
            // Through another value: an earlier case may have left 1 on the page.
            f->udMaximumParallelProcesses->setValue(2);
            // The value wanted. Coming from 2 it is a change, and a spin box given the value it
            // already has reports none.
            f->udMaximumParallelProcesses->setValue(1);
            f->edIgnoreFiles->setFocus();
            f->edIgnoreFiles->selectAll();
            QTest::keyClicks(f->edIgnoreFiles, QStringLiteral("skip.me"));
        }));
        QVERIFY(leftListReady());
        TZelvoListView *list = fForm->List(0);
        QVERIFY(WaitFor([list] {
            return !ItemPoint(list, QStringLiteral("held.txt")).isNull()
                   && !ItemPoint(list, QStringLiteral("skip.me")).isNull();
        }));

        TGate gate;
        SetFileCopyFaultHook([&gate](TFileCopyStep step, const QByteArray &path, qint64) {
            // Only held.txt is stopped. The copy of skip.me is free to run, so if it waits, it
            // does so because of the limit.
            if (step == TFileCopyStep::OpenSource && path.endsWith("/held.txt"))
                gate.Wait();
            return 0;
        });
        const auto confirmed = [] {
            auto *dialog = qobject_cast<TOperationDialog *>(QApplication::activeModalWidget());
            return dialog && dialog->isActiveWindow();
        };
        const auto pressReturn = [] {
            Keys({QStringLiteral("Return")});
        };
        // Each copy dialog gets its own answer, and the second is set up after the first copy has
        // reached the gate. Made together, both would react to the first dialog.
        TSteps first({{confirmed, pressReturn}});
        QVERIFY(Click(ItemPoint(list, QStringLiteral("held.txt"))));
        QVERIFY(Keys({QStringLiteral("F5")}));
        // The first copy is known to be running from here on; without this the second could be the
        // one that started first.
        QVERIFY(WaitFor([&gate] { return gate.Reached(); }));
        TSteps second({{confirmed, pressReturn}});
        QVERIFY(Click(ItemPoint(list, QStringLiteral("skip.me"))));
        QVERIFY(Keys({QStringLiteral("F5")}));
        TZelvoOperationHandler *handler = GlobalOperationHandler();
        // Both copies must be counted before the number running means anything: with one alone, a
        // single running process would prove nothing about the limit.
        QVERIFY(WaitFor([handler] { return handler->ProcessCount() == 2; }));
        QCOMPARE(handler->GetProcessesRunning(), 1);

        gate.Open();
        // An overwrite question would keep the second copy from ending.
        QVERIFY(WaitFor([handler] { return handler->ProcessCount() == 0; }));
        QVERIFY(!ActiveMessage());
        // The held copy did finish, so the count of 0 above is not due to operations that were
        // dropped.
        QVERIFY(QFileInfo::exists(fTree.path(QStringLiteral("right/held.txt"))));
        QFile kept(fTree.path(QStringLiteral("right/skip.me")));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("old"));
    }

    // A fixed start folder is where its panel opens at the next start, over the folder it showed
    // last; switched off, the panel opens where it was again.
    void startFolders()
    {
        const QString fixedLeft = fTree.folder(QStringLiteral("start/left"));
        const QString fixedRight = fTree.folder(QStringLiteral("start/right"));
        const QString left = fTree.path(QStringLiteral("left"));
        open(TStart::First);
        QVERIFY(fForm);
        // The field may show a folder already; selecting its text makes the typed path replace it.
        const auto typeFolder = [](TDirectoryEdit *edit, const QString &folder) {
            edit->Edit()->setFocus();
            edit->Edit()->selectAll();
            QTest::keyClicks(edit->Edit(), folder);
        };
        QVERIFY(inDialog([&](TOptionsPagesMain *dialog) {
            auto *page = showPage<TOptionStartupExPage>(dialog, "StartupExPage", "Panel");
            click(page->OptionsButton());
            TOptionStartupExFrame *f = page->Frame();
            // The box is ticked before its folder is typed, on the left and then on the right, in
            // the order a user would follow.
            click(f->cbFixStartupLeft);
            typeFolder(f->deLeftPanelFolder, fixedLeft);
            click(f->cbFixStartupRight);
            typeFolder(f->deRightPanelFolder, fixedRight);
        }));
        // Asks fForm at each call, so it keeps working after the window has been replaced below.
        const auto folderOf = [this](int side) {
            return fForm->List(side)->FolderItem()->GetFileSystemPath();
        };
        // Applied, the fixed folders wait for the next start.
        QCOMPARE(folderOf(0), left);
        // Started with no folder named, as from the desktop's menu.
        CloseForm(fForm);
        // Empty names in place of the usual left and right, because folders given at the start
        // would hide whether the fixed ones are used.
        fForm = OpenForm(QString(), QString(), TStart::Restored);
        QVERIFY(fForm);
        QCOMPARE(folderOf(0), fixedLeft);
        QCOMPARE(folderOf(1), fixedRight);

        QVERIFY(inDialog([](TOptionsPagesMain *dialog) {
            auto *page = showPage<TOptionStartupExPage>(dialog, "StartupExPage", "Panel");
            click(page->OptionsButton());
            click(page->Frame()->cbFixStartupLeft);
        }));
        // Brings the left panel from its fixed folder back to left and waits for the listing, so
        // that left is the folder shown last when the window closes. The next start then has two
        // different candidates, and the check tells which was taken.
        QVERIFY(leftListReady());
        CloseForm(fForm);
        fForm = OpenForm(QString(), QString(), TStart::Restored);
        QVERIFY(fForm);
        QCOMPARE(folderOf(0), left);
        // The right side was not switched off and must still open in its fixed folder: the two
        // sides are independent.
        QCOMPARE(folderOf(1), fixedRight);
        TTreeFilerNode *panels = panelsNode(ZelvoSettings());
        panels->WriteBool(QStringLiteral("FixStartupLeft"), false);
        panels->WriteBool(QStringLiteral("FixStartupRight"), false);
    }

    // Pictures of the Visual tab with the tab pages' options open and of the window's three
    // styles, each applied from its page.
    void pictures()
    {
        // Skipped before a window is opened, as this function makes pictures and checks little
        // else.
        if (qEnvironmentVariableIsEmpty("ZELVO_SHOTS_DIR"))
            QSKIP("No ZELVO_SHOTS_DIR");
        open(TStart::First);
        QVERIFY(fForm);
        // Ends with 2, the value roundTrip writes back as the default, so no reset is needed
        // afterwards.
        for (int style : {0, 1, 2}) {
            QVERIFY(inDialog([style](TOptionsPagesMain *dialog) {
                // The tab pages look the same on every pass, so they are opened and pictured on
                // the first one only; a second click on their buttons is avoided as well.
                if (style == 0) {
                    for (const char *name : {"StateTabsPage", "ProjectTabsPage", "FolderTabsPage"})
                        click(showPage<TOptionsPagesItem>(dialog, name, "Visual")->OptionsButton());
                    dialog->ScrollIntoView(pageOf(dialog, "StateTabsPage"));
                    // The column has made room for the opened boxes.
                    const bool roomy = WaitFor([dialog] {
                        for (const char *name : {"StateTabsPage", "FolderTabsPage"}) {
                            QWidget *page = pageOf(dialog, name);
                            // Opening the boxes raises a page's needed height before the layout
                            // grants it. A page 120 high that needs 200 is still squeezed, and a
                            // picture taken then would show its boxes cut.
                            if (page->height() < page->minimumSizeHint().height())
                                return false;
                        }
                        return true;
                    });
                    // A warning and not a failure: the picture is still taken and shows the state
                    // as it is.
                    if (!roomy)
                        qWarning("The tab pages stay squeezed");
                    shot(dialog, QStringLiteral("visual-tabs.png"));
                }
                auto *page
                    = showPage<TOptionPagesGradientTheme>(dialog, "GradientThemePage", "Visual");
                choose(page->cbStyle(), style);
                click(page->btnApply());
            }));
            QVERIFY(WaitFor([style] { return AeroTheme() == style; }));
            // The theme number changes before the window has been painted with it, so pending
            // painting is let through before the picture is taken.
            Settle();
            shot(fForm.get(), QStringLiteral("window-style-%1.png").arg(style));
        }
    }
};

} // namespace

// The class is in an unnamed namespace, so this function is how the rest of the test program gets
// at it. The caller owns the object. The moc file is included below because a class with Q_OBJECT
// that is declared in a source file needs its generated code in the same unit.
std::unique_ptr<QObject> NewSettingsPagesUseTests()
{
    return std::make_unique<TSettingsPagesUseTests>();
}

#include "handuse_settingspages.moc"
