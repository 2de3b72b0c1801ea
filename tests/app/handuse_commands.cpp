// The main window's commands as a user meets them: the hidden-files toggle and the shown panel set
// across a restart, the panels' bottom action bars inside their panels, and every command of the
// command table run on a small tree, each enabled one followed by something the user sees, each
// disabled one waiting for what it needs; the printer chosen in the print dialog by keys.
#include "tests/app/handuse.h"

#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "controls/tquickhelp.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "foundation/settingsfolder.h"
#include "foundation/tzelvosettings.h"
#include "mainwindow/tzelvomaincommands.h"
#include "mainwindow/tzelvomainform.h"
#include "operations/tzelvooperation.h"
#include "operations/tzelvooperationhandler.h"
#include "panel/teasyeditmanager.h"
#include "panel/tzelvobrowse.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvopanels.h"
#include "panel/tzelvotab.h"
#include "panel/tzelvotabs.h"
#include "panel/tzelvotool.h"
#include "tools/tzelvobarcontrol.h"
#include "tools/tzelvobarmanager.h"

#include "tests/common/printscheduler.h"
#include "tests/common/temptree.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QScopeGuard>
#include <QTest>

#include <map>

using HandUse::CloseForm;
using HandUse::Keys;
using HandUse::OpenForm;
using HandUse::WaitFor;

namespace {

QStringList namesIn(TZelvoListView *list)
{
    QStringList names;
    for (int i = 0; i < list->ItemCount(); ++i) {
        if (const TZelvoFile *file = list->GetFiles(i))
            names << file->GetName();
    }
    return names;
}

bool hiddenShown(TZelvoListView *list)
{
    return list->HiddenFilesMenuItem()->isChecked()
           && !list->EnumerationOptions().contains(eoVisibleOnly);
}

void setHiddenFilesOption(bool shown)
{
    ZelvoSettings()
        .GetNodeByName(QStringLiteral("Panels"))
        ->WriteBool(QStringLiteral("ShowHiddenFiles"), shown);
    // The window reads its options from the file when it is made.
    ZelvoSettings().SaveToXML(GetSettingsFile(QStringLiteral("Settings"), QStringLiteral(".xml")));
}

// Every name below a folder with its size and time: what a command did on the disk.
QStringList diskState(const QString &root)
{
    QStringList state;
    QDirIterator it(root,
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        state << QStringLiteral("%1 %2 %3")
                     .arg(info.filePath().mid(root.size()))
                     .arg(info.isDir() ? -1 : info.size())
                     .arg(info.lastModified().toMSecsSinceEpoch());
    }
    state.sort();
    return state;
}

// Records every window of the program that comes up (dialogs, message boxes, menus, the about box)
// and answers it as a user does: a click on the first dialog's default button when asked to,
// Escape for everything else.
class TWindowWatcher : public QObject
{
public:
    explicit TWindowWatcher(bool acceptFirstDialog)
        : fAccept(acceptFirstDialog)
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible())
                fKnown << window;
        }
        qApp->installEventFilter(this);
    }
    ~TWindowWatcher() override { qApp->removeEventFilter(this); }

    QStringList seen;

    // Closes what is still open of the windows that came up.
    void closeAll()
    {
        for (const QPointer<QWidget> &window : std::as_const(fCame)) {
            if (window && window->isVisible())
                dismiss(window);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (!widget->isWindow() || widget->windowType() == Qt::ToolTip || fKnown.contains(widget))
            return false;
        fKnown << widget;
        fCame << widget;
        QString text;
        for (const QLabel *label : widget->findChildren<QLabel *>()) {
            if (!label->text().isEmpty())
                text += u' ' + label->text();
        }
        seen << QStringLiteral("%1 \"%2\"%3")
                    .arg(QString::fromLatin1(widget->metaObject()->className()),
                         widget->windowTitle(),
                         text.left(200));
        const bool accept = fAccept && qobject_cast<QDialog *>(widget);
        fAccept = false;
        // Once the window runs its own loop.
        QMetaObject::invokeMethod(
            this,
            [window = QPointer<QWidget>(widget), accept] {
                if (window)
                    answer(window, accept);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    // As a user answers: Enter or Escape once the window has the keyboard; a window that stays
    // (the about box takes no keys) is closed.
    static void answer(QWidget *window, bool accept)
    {
        const QPointer<QWidget> shown(window);
        // Enter goes to the default button once it takes it (a dialog may count items first).
        const auto ready = [&] {
            if (!shown || !shown->isVisible())
                return true;
            if (!shown->isActiveWindow())
                return false;
            if (!accept)
                return true;
            for (const QPushButton *button : shown->findChildren<QPushButton *>()) {
                if (button->isDefault() && button->isVisible())
                    return button->isEnabled();
            }
            return true;
        };
        if (WaitFor(ready) && shown && shown->isVisible()) {
            const QPushButton *ok = nullptr;
            for (const QPushButton *button : shown->findChildren<QPushButton *>()) {
                if (button->isDefault() && button->isVisible())
                    ok = button;
            }
            if (accept && ok)
                HandUse::Click(ok->mapToGlobal(ok->rect().center()));
            else
                Keys({accept ? QStringLiteral("Return") : QStringLiteral("Escape")});
        }
        if (shown && shown->isVisible())
            dismiss(shown);
    }
    static void dismiss(QWidget *window)
    {
        if (auto *dialog = qobject_cast<QDialog *>(window))
            dialog->reject();
        else
            window->close();
    }

    QList<QWidget *> fKnown;
    QList<QPointer<QWidget>> fCame;
    bool fAccept;
};

// What follows a command.
enum TFollow : int {
    fwWindow = 1,     // a window, dialog, message box or menu of the program comes up
    fwDisk = 2,       // the small tree on the disk changes
    fwFolder = 4,     // a panel shows another folder
    fwSelection = 8,  // the marks of the active list change
    fwListed = 16,    // the active list is listed anew
    fwState = 32,     // the row's own state changes (see TRow::state)
    fwAddress = 64,   // an address goes to the desktop's browser or mail program
    fwAnything = 128, // any of these
};

// How the list is before the command.
enum class TSetup {
    FocusA,    // a.txt focused in the active left panel, nothing marked
    FocusB,    // b.txt focused, nothing marked
    MarkAB,    // a.txt and b.txt marked
    MarkSong,  // song.mp3 marked
    SecondTab, // a second panel-set tab shown
};

struct TRow
{
    TSetup setup;
    int follows;
    // Answer the first dialog with its default button (an operation on the small tree).
    bool accept = false;
    // For fwState: the state that is to change, read before and after.
    std::function<QString(TZelvoMainForm *form)> state = {};
};

QString activeBrowseMode(TZelvoMainForm *form)
{
    return QString::number(int(form->ActivePanel()->Browse()->Mode()));
}

// The tools open in a panel (side -1: the active one).
std::function<QString(TZelvoMainForm *form)> openTools(int side)
{
    return [side](TZelvoMainForm *form) {
        TZelvoPanel *panel = side < 0 ? form->ActivePanel() : form->Panel(side);
        return panel->Tools().OpenToolNames().join(u',');
    };
}

// The enabled commands and what follows each; an enabled command without a row must be followed
// by anything at all.
const std::map<QString, TRow> &rows()
{
    static const std::map<QString, TRow> table = {
        {"btnCopyFiles", {TSetup::FocusA, fwWindow | fwDisk, true}},
        {"btnMoveFiles", {TSetup::FocusA, fwWindow | fwDisk, true}},
        // Cancelled: the dialog's OK makes no folder yet (its name comes out empty).
        {"btnNewFolder", {TSetup::FocusA, fwWindow}},
        {"btnDeleteFiles", {TSetup::FocusA, fwWindow | fwDisk, true}},
        {"btnDeleteFinal", {TSetup::FocusA, fwWindow | fwDisk, true}},
        {"btnAttr", {TSetup::FocusA, fwWindow}},
        {"btnCompress", {TSetup::FocusA, fwWindow | fwDisk, true}},
        {"btnCompressHere", {TSetup::FocusA, fwDisk}},
        // A text file is no archive: the refusal says so.
        {"btnDecompress", {TSetup::FocusA, fwWindow}},
        {"btnDecompressHere", {TSetup::FocusA, fwWindow}},
        {"btnCopyDirect", {TSetup::FocusA, fwDisk}},
        {"btnLink", {TSetup::FocusA, fwWindow | fwDisk, true}},
        {"btnRenameFile",
         {TSetup::FocusA,
          fwState,
          false,
          [](TZelvoMainForm *form) {
              return QString::number(form->ActiveList()->EditManager()->Editing());
          }}},
        {"btnRefresh", {TSetup::FocusA, fwListed}},
        {"btnSamePath", {TSetup::FocusA, fwFolder}},
        {"btnSwitchPanels", {TSetup::FocusA, fwFolder}},
        {"btnSelectAll", {TSetup::FocusA, fwSelection}},
        {"btnDeselectAll", {TSetup::MarkAB, fwSelection}},
        {"btnInvertSelection", {TSetup::FocusA, fwSelection}},
        {"btnSelectSameExtension", {TSetup::FocusA, fwSelection}},
        {"dxBarLargeButton3", {TSetup::FocusA, fwListed}},
        {"dxBarLargeButton1",
         {TSetup::SecondTab,
          fwState,
          false,
          [](TZelvoMainForm *form) {
              return QString::number(form->StateTabs()->Count());
          }}},
        {"btnQuickAccess", {TSetup::FocusA, fwState, false, activeBrowseMode}},
        // The type-ahead bar opens under the active list.
        {"dxBarLargeButton2",
         {TSetup::FocusA,
          fwState,
          false,
          [](TZelvoMainForm *form) {
              return form->ActivePanel()->Tools().OpenToolNames().join(u',');
          }}},
        {"btnNewTextFile", {TSetup::FocusA, fwDisk}},
        // A message (no print service, or no printer), or the printer chooser.
        {"btnPrint", {TSetup::FocusA, fwWindow}},
        {"btnPlayList", {TSetup::MarkSong, fwWindow | fwDisk, true}},
        {"btnCompareFolders", {TSetup::FocusA, fwWindow}},
        // b.txt and its namesake in the right panel.
        {"btnCompareFiles", {TSetup::FocusB, fwWindow}},
        {"btnUndo", {TSetup::FocusA, fwWindow}},
        {"btnRedo", {TSetup::FocusA, fwWindow}},
        {"btnQuickHelp",
         {TSetup::FocusA,
          fwState,
          false,
          [](TZelvoMainForm *) {
              return QString::number(QuickHelp().ContextHelp());
          }}},
        {"btnAbout", {TSetup::FocusA, fwWindow}},
        {"btnMirel", {TSetup::FocusA, fwAddress}},
        {"btnAskQuestion", {TSetup::FocusA, fwAddress}},
        {"btnForum", {TSetup::FocusA, fwAddress}},
        {"btnFAQ", {TSetup::FocusA, fwAddress}},
        {"btnMail", {TSetup::FocusA, fwAddress}},
        {"btnFTP", {TSetup::FocusA, fwFolder}},
        // The tools open in their panel.
        {"btnSearch", {TSetup::FocusA, fwState, false, openTools(-1)}},
        {"btnSelectGroup", {TSetup::FocusA, fwState, false, openTools(-1)}},
        {"btnDeselectGroup", {TSetup::FocusA, fwState, false, openTools(-1)}},
        {"btnDrivesLeft", {TSetup::FocusA, fwState, false, openTools(0)}},
        {"btnDrivesRight", {TSetup::FocusA, fwState, false, openTools(1)}},
        {"btnQuickView", {TSetup::FocusA, fwState, false, openTools(-1)}},
        {"btnTreeView", {TSetup::FocusA, fwState, false, openTools(-1)}},
        {"btnFavorites", {TSetup::FocusA, fwState, false, openTools(-1)}},
        {"btnClipBox", {TSetup::FocusA, fwState, false, openTools(-1)}},
        {"btnConsole", {TSetup::FocusA, fwState, false, openTools(-1)}},
        {"btnQuickLocate", {TSetup::FocusA, fwState, false, openTools(-1)}},
        {"btnCalcSizes", {TSetup::FocusA, fwState, false, openTools(-1)}},
    };
    return table;
}

// Enabled commands that are not run, and why.
const std::map<QString, QString> &notRun()
{
    static const std::map<QString, QString> table = {
        {"btnQuit", "closes the program"},
        {"btnElevate", "restarts the program as administrator"},
        {"btnZipAndMail", "hands an archive to the desktop's mail program"},
    };
    return table;
}

bool operationClassRegistered(const QString &name)
{
    TZelvoOperationHandler *handler = GlobalOperationHandler();
    for (int i = 0; i < handler->OperationCount(); ++i) {
        if (handler->GetOperationClass(i)->ClassName() == name)
            return true;
    }
    return false;
}

// Whether what the command waits for is there, asked apart from the command table's own code.
bool needMet(const TZelvoMainCommands::TCommand &command)
{
    using TNeed = TZelvoMainCommands::TNeed;
    switch (command.Need) {
    case TNeed::None:
        return true;
    case TNeed::Never:
        return false;
    case TNeed::ToolClass:
        return TZelvoPanels::FindToolClass(QLatin1String(command.NeedName)) != nullptr;
    case TNeed::Service:
        return command.Available && command.Available();
    case TNeed::OperationClass:
        return operationClassRegistered(QLatin1String(command.NeedName));
    }
    return false;
}

// The program's state that a command may change, read before and after it.
struct TSnapshot
{
    QStringList disk;
    QString folders[2];
    QStringList marked;
    QString state;

    static TSnapshot take(TZelvoMainForm *form, const QString &root, const TRow &row)
    {
        TSnapshot snapshot;
        snapshot.disk = diskState(root);
        for (int side = 0; side < 2; ++side) {
            const TZelvoFile *folder = form->List(side)->FolderItem();
            snapshot.folders[side] = folder ? folder->GetZelvoPath() : QString();
        }
        snapshot.marked = HandUse::SelectedNames(form->ActiveList());
        if (row.state)
            snapshot.state = row.state(form);
        return snapshot;
    }
};

} // namespace

class TCommandUseTests : public QObject
{
    Q_OBJECT

    std::unique_ptr<TZelvoMainForm> fForm;
    std::unique_ptr<TempTree> fTree;
    QStringList fAddresses;

    // A fresh small tree shown in both panels, the left one active with the keyboard.
    bool showFreshTree()
    {
        // The lists leave the old tree before it goes.
        const std::unique_ptr<TempTree> old = std::exchange(fTree, std::make_unique<TempTree>());
        for (const char *name : {"a.txt", "b.txt", "c.dat", "song.mp3", ".secret"})
            fTree->file(QStringLiteral("left/") + QLatin1String(name), name);
        fTree->folder(QStringLiteral("left/sub"));
        fTree->file(QStringLiteral("right/b.txt"), "other");
        fTree->file(QStringLiteral("right/r.txt"), "r");
        if (!fForm) {
            fForm = OpenForm(fTree->path(QStringLiteral("left")),
                             fTree->path(QStringLiteral("right")));
            if (!fForm)
                return false;
            // The desktop's browser is no part of the program: an address is taken where the
            // program hands it over.
            fForm->Commands()->OpenAddress = [this](const QString &url) {
                fAddresses << url;
                return true;
            };
        }
        for (int side = 0; side < 2; ++side) {
            TZelvoPanel *panel = fForm->Panel(side);
            panel->Browse()->SetMode(TZelvoBrowseMode::bmBreadCrumbs);
            const std::unique_ptr<TZelvoFile> folder = DiskFileFromPath(
                fTree->path(side == 0 ? QStringLiteral("left") : QStringLiteral("right")));
            panel->OpenFolderItem(folder.get());
            // Each command starts without the tools an earlier one opened.
            while (panel->Tools().ActiveFrameCount() > 0)
                panel->Tools().GetActiveFrame(0)->CloseFrame(true);
        }
        fForm->Panel(0)->SetActive(true);
        fForm->Panel(1)->SetActive(false);
        fForm->List(0)->setFocus();
        return HandUse::Listed(fForm->List(0)) && HandUse::Listed(fForm->List(1))
               && WaitFor([this] {
                      return namesIn(fForm->List(0)).contains(QStringLiteral("a.txt"))
                             && namesIn(fForm->List(1)).contains(QStringLiteral("r.txt"));
                  });
    }

    bool focusAndMark(const QString &focus, const QStringList &marks)
    {
        TZelvoListView *list = fForm->List(0);
        list->ClearSelection();
        for (int i = 0; i < list->ItemCount(); ++i) {
            const QString name = list->GetFiles(i)->GetName();
            if (name == focus)
                list->SetFocusedItem(list->Item(i));
            if (marks.contains(name))
                list->SetSelected(list->Item(i), true);
        }
        return HandUse::FocusedName(list) == focus
               && HandUse::SelectedNames(list).size() == marks.size();
    }

private Q_SLOTS:
    void cleanupTestCase() { CloseForm(fForm); }

    // Alt+H, a restart, and the panel shows (or hides) hidden files as it did; the option gives
    // the start of a first run only.
    void hiddenFilesAfterRestart_data()
    {
        QTest::addColumn<bool>("option");
        QTest::newRow("shown with Alt+H") << false;
        QTest::newRow("hidden with Alt+H") << true;
    }

    void hiddenFilesAfterRestart()
    {
        QFETCH(bool, option);
        TempTree tree;
        for (const char *side : {"left", "right"}) {
            tree.file(QLatin1String(side) + QStringLiteral("/visible.txt"), "v");
            tree.file(QLatin1String(side) + QStringLiteral("/.secret"), "s");
        }
        const QString left = tree.path(QStringLiteral("left"));
        const QString right = tree.path(QStringLiteral("right"));
        // A first run: no state, the option decides.
        setHiddenFilesOption(option);
        const auto reset = qScopeGuard([] { setHiddenFilesOption(false); });

        std::unique_ptr<TZelvoMainForm> form = OpenForm(left, right);
        QVERIFY(form);
        const int side = form->ActivePanel() == form->Panel(0) ? 0 : 1;
        TZelvoListView *list = form->List(side);
        QCOMPARE(hiddenShown(list), option);
        QCOMPARE(namesIn(list).contains(QStringLiteral(".secret")), option);
        QVERIFY(Keys({QStringLiteral("alt+h")}));
        QVERIFY(
            WaitFor([&] { return namesIn(list).contains(QStringLiteral(".secret")) != option; }));
        QCOMPARE(hiddenShown(list), !option);
        CloseForm(form);

        form = OpenForm(left, right, HandUse::TStart::Restored);
        QVERIFY(form);
        list = form->List(side);
        QCOMPARE(hiddenShown(list), !option);
        QCOMPARE(namesIn(list).contains(QStringLiteral(".secret")), !option);
        QVERIFY(namesIn(list).contains(QStringLiteral("visible.txt")));
        // The other panel was not toggled.
        QCOMPARE(hiddenShown(form->List(1 - side)), option);
        CloseForm(form);
    }

    // A panel set made with the plus button, its right panel moved on: after a restart the set
    // that was shown last is shown again, with its tab active and its folders.
    void panelSetAfterRestart_data()
    {
        QTest::addColumn<bool>("backToDefault");
        QTest::newRow("new set shown") << false;
        QTest::newRow("default set shown again") << true;
    }

    void panelSetAfterRestart()
    {
        QFETCH(bool, backToDefault);
        TempTree tree;
        tree.file(QStringLiteral("left/a.txt"), "a");
        tree.file(QStringLiteral("right/sub/s.txt"), "s");
        const QString right = tree.path(QStringLiteral("right"));
        const QString sub = tree.path(QStringLiteral("right/sub"));
        const auto folderOf = [](TZelvoListView *list) {
            return list->FolderItem() ? list->FolderItem()->GetFileSystemPath() : QString();
        };
        ZelvoSettings().WriteBool(QStringLiteral("PinPanelStates"), true);

        std::unique_ptr<TZelvoMainForm> form = OpenForm(tree.path(QStringLiteral("left")), right);
        QVERIFY(form);
        TZelvoTabs *tabs = form->StateTabs();
        const QString plain = form->Panels()->ActivePanelSet();
        QVERIFY(HandUse::Click(tabs->Plus()->mapToGlobal(tabs->Plus()->rect().center())));
        QVERIFY(WaitFor(
            [&] { return tabs->Count() == 2 && form->Panels()->ActivePanelSet() != plain; }));
        const QString set = form->Panels()->ActivePanelSet();
        QVERIFY(HandUse::Listed(form->List(1)));
        TZelvoListView *list = form->List(1);
        list->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < list->ItemCount(); ++i) {
            if (list->GetFiles(i) && list->GetFiles(i)->GetName() == QStringLiteral("sub"))
                list->SetFocusedItem(list->Item(i));
        }
        QVERIFY(WaitFor([list] { return HandUse::HasFocusWithin(list); }));
        QCOMPARE(HandUse::FocusedName(list), QStringLiteral("sub"));
        QVERIFY(Keys({QStringLiteral("Return")}));
        QVERIFY(WaitFor([&] { return folderOf(form->List(1)) == sub; }));
        if (backToDefault) {
            TZelvoTab *first = tabs->GetZelvoTab(0);
            QVERIFY(HandUse::Click(first->mapToGlobal(first->rect().center())));
            QVERIFY(WaitFor([&] { return form->Panels()->ActivePanelSet() == plain; }));
        }
        const QString shown = backToDefault ? plain : set;
        CloseForm(form);

        // Started without folders, as from the menu: the saved state decides.
        form = OpenForm(QString(), QString(), HandUse::TStart::Restored);
        QVERIFY(form);
        QCOMPARE(form->StateTabs()->Count(), 2);
        QCOMPARE(form->Panels()->ActivePanelSet(), shown);
        QCOMPARE(form->StateTabs()->ActiveTab()->Group(), shown);
        QVERIFY(form->Panel(0)->isVisible() && form->Panel(1)->isVisible());
        QCOMPARE(folderOf(form->List(1)), backToDefault ? right : sub);
        CloseForm(form);
    }

    // The nine buttons under each list wrap into rows inside their own panel, whatever its width;
    // none reaches past the panel's edge towards the splitter and the other panel.
    void actionBarsStayInTheirPanels()
    {
        TempTree tree;
        tree.file(QStringLiteral("left/a.txt"), "a");
        tree.folder(QStringLiteral("right"));
        std::unique_ptr<TZelvoMainForm> form
            = OpenForm(tree.path(QStringLiteral("left")), tree.path(QStringLiteral("right")));
        QVERIFY(form);
        // Where each button lies that does not lie inside its bar and panel; empty when all do.
        const auto strays = [&] {
            QStringList found;
            for (int side = 0; side < 2; ++side) {
                TZelvoPanel *panel = form->Panel(side);
                const TAeroPanel *bar = panel->ActionPanel();
                const QRect barRect(bar->mapTo(panel, QPoint()), bar->size());
                if (!bar->isVisible() || !panel->rect().contains(barRect))
                    found << QStringLiteral("bar %1").arg(side);
                QList<QRect> placed;
                for (int i = 0; i < TZelvoPanel::ActionButtonCount; ++i) {
                    const TAeroButton *button = panel->ActionButton(i);
                    const QRect at(button->mapTo(panel, QPoint()), button->size());
                    const bool overlaps
                        = std::any_of(placed.cbegin(), placed.cend(), [&](const QRect &r) {
                              return r.intersects(at);
                          });
                    // Not cut by the bar, the panel or anything between them.
                    const bool whole = button->visibleRegion() == QRegion(button->rect());
                    if (!button->isVisible() || !barRect.contains(at) || overlaps || !whole)
                        found << QStringLiteral("panel %1 (%2 wide): button %3 at %4,%5 %6x%7")
                                     .arg(side)
                                     .arg(panel->width())
                                     .arg(i + 1)
                                     .arg(at.x())
                                     .arg(at.y())
                                     .arg(at.width())
                                     .arg(at.height());
                    placed << at;
                }
            }
            return found;
        };
        form->showNormal();
        for (const int width : {900, 1000, 700, 640}) {
            form->resize(width, 600);
            QVERIFY(WaitFor([&] { return form->width() == width && strays().isEmpty(); }));
            QVERIFY2(strays().isEmpty(), qPrintable(strays().join(QStringLiteral("; "))));
            if (width == 700) {
                // Both bars, the splitter between them, as the program paints them.
                QWidget *client = form->Panel(0)->parentWidget();
                const int top = form->Panel(0)->ActionPanel()->mapTo(client, QPoint()).y() - 20;
                client->grab(QRect(0, top, client->width(), client->height() - top))
                    .save(QStringLiteral("/work/wt/notes/actionbar.png"));
            }
        }
        CloseForm(form);
    }

    // A bar button of a disabled command is drawn greyed: its caption is not drawn as the
    // caption of a command that works.
    void disabledButtonsLookDisabled()
    {
        TempTree tree;
        tree.folder(QStringLiteral("left"));
        tree.folder(QStringLiteral("right"));
        std::unique_ptr<TZelvoMainForm> form
            = OpenForm(tree.path(QStringLiteral("left")), tree.path(QStringLiteral("right")));
        QVERIFY(form);
        TZelvoMainCommands *commands = form->Commands();
        // The caption's part of the button as drawn now (the icon's part left out).
        const auto caption = [](TZelvoButtonControl *button) {
            QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
            QRect icon(QPoint(), button->iconSize() + QSize(4, 4));
            if (button->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
                icon.setWidth(image.width());
            else
                icon.setHeight(image.height());
            if (button->toolButtonStyle() != Qt::ToolButtonTextOnly) {
                for (int y = icon.top(); y <= icon.bottom() && y < image.height(); ++y) {
                    for (int x = icon.left(); x <= icon.right() && x < image.width(); ++x)
                        image.setPixel(x, y, 0);
                }
            }
            return image;
        };
        QStringList checked;
        for (TZelvoBar *bar : commands->Manager()->Bars()) {
            if (!bar->Control() || !bar->Control()->isVisible())
                continue;
            for (int link = 0; link < bar->ItemLinks().Count(); ++link) {
                TZelvoBarItem *item = bar->ItemLinks().At(link).Item;
                auto *button = qobject_cast<TZelvoButtonControl *>(bar->LinkWidget(link));
                if (!button || !button->isVisible()
                    || button->toolButtonStyle() == Qt::ToolButtonIconOnly)
                    continue;
                // Every captioned button, whatever its state now: as a command waiting for its
                // module would be, and as it is when it may run.
                const bool was = item->Enabled();
                item->SetEnabled(false);
                const QImage disabled = caption(button);
                item->SetEnabled(true);
                const QImage enabled = caption(button);
                item->SetEnabled(was);
                QVERIFY2(disabled != enabled, qPrintable(item->Name()));
                checked << item->Name();
            }
        }
        // The standard bar's captioned buttons (the synchronisation among them).
        QVERIFY2(checked.contains(QStringLiteral("btnSync")), qPrintable(checked.join(u' ')));
        CloseForm(form);
    }

    // Print: the chooser opens on the default printer, the user picks another by keys, and the
    // focused file reaches that one.
    void printerChosenByKeys()
    {
        QVERIFY(showFreshTree());
        TPrivateScheduler scheduler;
        const QString why = scheduler.start();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        for (const QString &printer : {QStringLiteral("desk"), QStringLiteral("hall")})
            QVERIFY2(scheduler.addPrinter(printer), scheduler.fLastOutput);
        QVERIFY(scheduler.run(QStringLiteral("lpadmin"),
                              {QStringLiteral("-d"), QStringLiteral("hall")}));
        QVERIFY(focusAndMark(QStringLiteral("a.txt"), {}));

        QString offered;
        bool keyed = false;
        HandUse::TInDialog steps([&](QDialog *dialog) {
            auto *choice = dialog->findChild<QComboBox *>(QStringLiteral("Printers"));
            if (!choice || !HandUse::HasFocusWithin(choice)) {
                dialog->reject();
                return;
            }
            offered = choice->currentText();
            keyed = Keys({QStringLiteral("Up"), QStringLiteral("Return")});
        });
        QVERIFY(fForm->Commands()->Execute(QStringLiteral("btnPrint")));
        QVERIFY(steps.Ran());
        QCOMPARE(offered, QStringLiteral("hall"));
        QVERIFY(keyed);
        QVERIFY(WaitFor([&] { return !scheduler.printed(QStringLiteral("desk")).isEmpty(); }));
        QCOMPARE(scheduler.printed(QStringLiteral("desk")), QList<QByteArray>{"a.txt"});
        QCOMPARE(scheduler.jobCount(), 1);
    }

    // Every command of the table: an enabled one is run as a click runs it and something
    // follows; a disabled one waits for what it needs, and its buttons say so.
    void commands_data()
    {
        QTest::addColumn<QString>("command");
        for (const TZelvoMainCommands::TCommand &command : TZelvoMainCommands::CommandTable())
            QTest::newRow(command.Name) << QString::fromLatin1(command.Name);
    }

    void commands()
    {
        QFETCH(QString, command);
        QVERIFY(showFreshTree());
        TZelvoMainCommands *commands = fForm->Commands();
        const TZelvoMainCommands::TCommand *entry = TZelvoMainCommands::FindCommand(command);
        QVERIFY(entry);
        TZelvoBarItem *item = commands->Item(command);
        QVERIFY(item);
        // Each place the command shows (bars and the menus) shows its state.
        for (TZelvoBar *bar : commands->Manager()->Bars()) {
            for (int link = 0; link < bar->ItemLinks().Count(); ++link) {
                if (bar->ItemLinks().At(link).Item != item)
                    continue;
                if (QWidget *button = bar->LinkWidget(link))
                    QCOMPARE(button->isEnabled(), item->Enabled());
            }
        }
        if (!item->Enabled()) {
            QVERIFY2(!needMet(*entry), "disabled though what it needs is there");
            QVERIFY(!commands->Execute(command));
            return;
        }
        QVERIFY2(needMet(*entry), "enabled though what it needs is not there");
        if (const auto skipped = notRun().find(command); skipped != notRun().end())
            QSKIP(qPrintable(QStringLiteral("Enabled; not run: it ") + skipped->second));
        // A command without a row of its own: anything the user could see will do.
        static const TRow anything{TSetup::FocusA, fwAnything};
        const auto found = rows().find(command);
        const TRow &row = found != rows().end() ? found->second : anything;

        switch (row.setup) {
        case TSetup::FocusA:
            QVERIFY(focusAndMark(QStringLiteral("a.txt"), {}));
            break;
        case TSetup::FocusB:
            QVERIFY(focusAndMark(QStringLiteral("b.txt"), {}));
            break;
        case TSetup::MarkAB:
            QVERIFY(focusAndMark(QStringLiteral("a.txt"),
                                 {QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
            break;
        case TSetup::MarkSong:
            QVERIFY(focusAndMark(QStringLiteral("song.mp3"), {QStringLiteral("song.mp3")}));
            break;
        case TSetup::SecondTab:
            fForm->StateTabs()->AddTabClick();
            QVERIFY(WaitFor([this] { return fForm->StateTabs()->Count() == 2; }));
            QVERIFY(HandUse::Listed(fForm->ActiveList()));
            break;
        }
        const QString root = fTree->path();
        const TSnapshot before = TSnapshot::take(fForm.get(), root, row);
        fAddresses.clear();
        int listings = 0;
        const QPointer<TZelvoListView> active = fForm->ActiveList();
        const auto previousStart = active->OnEnumerationStart;
        active->OnEnumerationStart = [&listings, previousStart](QObject *sender) {
            ++listings;
            if (previousStart)
                previousStart(sender);
        };
        const auto restore = qScopeGuard([&] {
            if (active)
                active->OnEnumerationStart = previousStart;
        });

        TWindowWatcher watcher(row.accept);
        item->Action()->trigger();
        const auto followed = [&] {
            const TSnapshot now = TSnapshot::take(fForm.get(), root, row);
            if (row.follows & fwAnything)
                return !watcher.seen.isEmpty() || now.disk != before.disk
                       || now.folders[0] != before.folders[0] || now.folders[1] != before.folders[1]
                       || now.marked != before.marked || listings > 0 || !fAddresses.isEmpty();
            return (!(row.follows & fwWindow) || !watcher.seen.isEmpty())
                   && (!(row.follows & fwDisk) || now.disk != before.disk)
                   && (!(row.follows & fwFolder) || now.folders[0] != before.folders[0]
                       || now.folders[1] != before.folders[1])
                   && (!(row.follows & fwSelection) || now.marked != before.marked)
                   && (!(row.follows & fwListed) || listings > 0)
                   && (!(row.follows & fwState) || now.state != before.state)
                   && (!(row.follows & fwAddress) || !fAddresses.isEmpty());
        };
        const bool ok = WaitFor(
            [&] { return followed() && GlobalOperationHandler()->GetProcessesRunning() == 0; });
        watcher.closeAll();
        // What the command left on is taken back for the next row.
        if (command == QLatin1String("btnQuickHelp"))
            item->Action()->trigger();
        if (command == QLatin1String("dxBarLargeButton2") || command == QLatin1String("btnSearch")
            || command == QLatin1String("btnQuickView") || command == QLatin1String("btnTreeView")
            || command == QLatin1String("btnFavorites") || command == QLatin1String("btnClipBox")
            || command == QLatin1String("btnConsole") || command == QLatin1String("btnCalcSizes")) {
            TZelvoToolHost &tools = fForm->ActivePanel()->Tools();
            for (int i = tools.ActiveFrameCount() - 1; i >= 0; --i)
                tools.GetActiveFrame(i)->CloseFrame(true);
        }
        fForm->Panels()->EndEdit();
        QVERIFY2(ok,
                 qPrintable(QStringLiteral("nothing followed; windows: ")
                            + watcher.seen.join(QStringLiteral(", "))));
    }
};

std::unique_ptr<QObject> NewCommandUseTests()
{
    return std::make_unique<TCommandUseTests>();
}

#include "handuse_commands.moc"
