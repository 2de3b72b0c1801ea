#pragma once

// The program's main window as a user meets it: every module registered as the program registers
// them, the window shown and activated on an X server of the test's own, keys and mouse sent by
// xdotool. What a user did is read back from the program (selection, path, focus owner) and from
// the disk.
//
// Each group of cases is a test class of its own in handuse_<group>.cpp; tst_handuse.cpp runs
// them one after another in one process (the modules are registered once).
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class QDialog;
class QEvent;
class QWidget;
class TempTree;
class TZelvoListView;
class TWideMessageForm;
class TZelvoMainForm;

namespace HandUse {

// The settings folder of this run (below a temporary folder that lives as long as the process).
QString SettingsFolder();

// A test program's main: an X server and window manager of its own, the application object, the
// settings folder of the run, every module registered and the English texts loaded; then run (its
// failures counted, as QTest::qExec answers) and the modules finalised.
int RunOnOwnDisplay(int argc, char **argv, const std::function<int()> &run);

// How a window starts: as a first start (the state an earlier window saved is dropped, so the
// panels show the folders asked for), or restoring what the window before saved (a restart).
enum class TStart { First, Restored };

// A main window on the two folders, shown at a fixed place and activated, both lists listed.
// Null (with the reason logged) when it never got activated or listed.
std::unique_ptr<TZelvoMainForm>
OpenForm(const QString &left, const QString &right, TStart start = TStart::First);
// Closes the window as the user would (saving its state) and waits for its operations to end.
void CloseForm(std::unique_ptr<TZelvoMainForm> &form);

// Both lists showing a folder and done with listing.
bool Listed(TZelvoListView *list);

// Runs xdotool with these arguments (its commands, as on its command line) and returns once it
// has ended and every event it sent has reached the program: a marker key sent after them has
// come through. False when xdotool failed or the marker never came (no window of ours has the
// keyboard).
bool Xdo(const QStringList &arguments);
// Runs xdotool and returns once it has ended, without the marker: for input after which no window
// of ours has the keyboard (a dialog it closes, another program's window), so that no marker can
// come through. The test waits for what the input does instead.
bool XdoWithoutMarker(const QStringList &arguments);
// The marker alone: true once every input event sent before has been handled.
bool Settle();
// Presses keys as "ctrl+a", "shift+Down", "Return", one after another with the pause between
// presses that a person or a fast typist leaves.
bool Keys(const QStringList &keys, int delayMs = 30);
// Types a text key by key with this pause between keys.
bool Type(const QString &text, int delayMs);
// Clicks with a button (1 left, 3 right) at a point on the screen, holding these modifier keys
// ("shift", "ctrl"; empty for none).
bool Click(const QPoint &global, int button = 1, const QStringList &modifiers = {});
// xdotool's commands for such a click, for XdoWithoutMarker.
QStringList ClickArguments(const QPoint &global, int button = 1, const QStringList &modifiers = {});

// A drag as a hand makes it with a button (1 left, 3 right): pressed, moved a little, carried
// over in steps, held a moment over the target, released.
bool Drag(const QPoint &from, const QPoint &to, int button = 1);

// Where a user clicks on an item: the middle of its caption, on the screen; a null point when
// the list has no item of that name.
QPoint ItemPoint(TZelvoListView *list, const QString &name);
// Focuses the item of that name by a click on it, as a hand does: the pointer comes from
// elsewhere in the list first. A click where the case before clicked, soon after, is otherwise
// paired with that one into a double click, which focuses nothing. Whether the item has the focus.
bool ClickItem(TZelvoListView *list, const QString &name);
// The names of the marked items, in the list's order, and the name of the focused item.
QStringList SelectedNames(TZelvoListView *list);
QString FocusedName(TZelvoListView *list);

// The widget that has the keyboard focus in the program, and whether it is this widget or one
// inside it.
QWidget *FocusOwner();
bool HasFocusWithin(QWidget *widget);

// Waits, as a safety net, for a condition that the program's events make true.
bool WaitFor(const std::function<bool()> &condition, int timeoutMs = 60000);

// What a user does in a modal dialog runs inside the dialog's own event loop: this runs steps once
// a modal dialog has become the active window (after the activation was handled), and records
// whether it ran.
class TInDialog : public QObject
{
public:
    explicit TInDialog(std::function<void(QDialog *)> steps);
    bool Ran() const { return fRan; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void(QDialog *)> fSteps;
    bool fRan = false;
};

// Runs steps in turn from the event loop, each once its condition holds: steps that act in a
// modal window run inside that window's own loop.
class TSteps : public QObject
{
public:
    using TStep = std::pair<std::function<bool()>, std::function<void()>>;
    explicit TSteps(QList<TStep> steps);
    int Done = 0;

private:
    QList<TStep> fSteps;
    QTimer fTimer;
    bool fBusy = false;
};

// The program's message box that is the active window, or null.
TWideMessageForm *ActiveMessage();
// The modal dialog of that object name that is the active window, or null.
QDialog *ActiveDialog(const char *name);

} // namespace HandUse

// The groups; each returns its test object.
std::unique_ptr<QObject> NewSelectionUseTests();
std::unique_ptr<QObject> NewPathBarUseTests();
std::unique_ptr<QObject> NewCommandUseTests();
std::unique_ptr<QObject> NewOpenUseTests();
std::unique_ptr<QObject> NewTypeAheadUseTests();
std::unique_ptr<QObject> NewSelectToolsUseTests();
std::unique_ptr<QObject> NewEditorUseTests();
std::unique_ptr<QObject> NewFastCopyUseTests();
std::unique_ptr<QObject> NewSearchUseTests();
std::unique_ptr<QObject> NewRenameUseTests();
std::unique_ptr<QObject> NewSplitMergeUseTests();
std::unique_ptr<QObject> NewConsoleUseTests();
std::unique_ptr<QObject> NewSyncUseTests();
std::unique_ptr<QObject> NewToolsUseTests();
std::unique_ptr<QObject> NewSFXUseTests();
std::unique_ptr<QObject> NewVirtualUseTests();
std::unique_ptr<QObject> NewToolbarUseTests();
std::unique_ptr<QObject> NewUpdateUseTests();
std::unique_ptr<QObject> NewOptionsUseTests();
std::unique_ptr<QObject> NewDiscProjectUseTests();
std::unique_ptr<QObject> NewConvertUseTests();
std::unique_ptr<QObject> NewAudioUseTests();
std::unique_ptr<QObject> NewSettingsPagesUseTests();
std::unique_ptr<QObject> NewAppearanceUseTests();
std::unique_ptr<QObject> NewLanguageUseTests();
