/*
 * Drives the program's main window with real X input and reads the outcome back from its widgets.
 * Xdo runs xdotool and then Settle, which sends a marker key and waits for it; Keys, Type, Click
 * and Drag build argument lists for Xdo, so they return once the program has handled the input.
 * Waits go through WaitFor, which keeps the event loop turning. RunOnOwnDisplay comes first, since
 * OpenForm needs its display, application object, settings folder and modules. TInDialog and
 * TSteps act from inside the event loop, where a modal dialog would otherwise block the caller.
 */
#include "tests/app/handuse.h"

#include "app/zelvomodules.h"
#include "filesystem/tzelvofile.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/ui/twidemessageform.h"
#include "mainwindow/tzelvoapplication.h"
#include "mainwindow/tzelvomainform.h"
#include "operations/tzelvooperationhandler.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistview.h"
#include "tests/common/xdo.h"
#include "tests/common/xvfb.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace HandUse {

QString SettingsFolder()
{
    // Created at the first call and removed when the process ends, so every call gives the same
    // path. The subfolder itself is made by RunOnOwnDisplay.
    static QTemporaryDir folder;
    return folder.path() + QStringLiteral("/settings");
}

bool WaitFor(const std::function<bool()> &condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

bool Listed(TZelvoListView *list)
{
    // All four conditions must hold in the same poll: a list that is activated may still have an
    // update pending. A null list fails at once, without waiting.
    return list && WaitFor([list] {
               return list->Activated() && !list->DelayUpdatePending() && list->Busy().isEmpty()
                      && list->FolderItem();
           });
}

std::unique_ptr<TZelvoMainForm> OpenForm(const QString &left, const QString &right, TStart how)
{
    // A saved state names the panels' folders and puts only the first one asked for into the
    // panel that was active.
    if (how == TStart::First)
        QFile::remove(SettingsFolder() + QStringLiteral("/Zelvo.xml"));
    TZelvoStartFolders start;
    start.Left = QFile::encodeName(left);
    start.Right = QFile::encodeName(right);
    // Owned here until the end, so each early return below also destroys the half-started window.
    auto form = std::make_unique<TZelvoMainForm>(start);
    form->setGeometry(20, 20, 900, 600);
    form->show();
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get(), 20000)) {
        qWarning("the main window was not activated");
        return nullptr;
    }
    if (!Listed(form->List(0)) || !Listed(form->List(1))) {
        qWarning("the lists were not listed");
        return nullptr;
    }
    // Whatever the start left pending (focus, bars shown late) is handled before the first key.
    if (!Settle())
        return nullptr;
    return form;
}

void CloseForm(std::unique_ptr<TZelvoMainForm> &form)
{
    if (!form)
        return;
    // The window closes first and is destroyed last: operations still running get their end while
    // the form object exists. An empty pointer was let through above, so a case that opened
    // nothing can call this too.
    form->close();
    WaitFor([] { return GlobalOperationHandler()->GetProcessesRunning() == 0; });
    form.reset();
}

bool Settle()
{
    ::Xdo::TMarker &marker = ::Xdo::Marker();
    // Read before the key is sent, or a marker that arrives quickly would already be counted and
    // the wait would miss it. With 4 seen before, the wait ends at 5.
    const int before = marker.seen;
    if (!::Xdo::Run({QStringLiteral("key"), QStringLiteral("XF86Launch8")}))
        return false;
    // Not the longer default: a test that knows no window has the keyboard waits this out.
    if (!WaitFor([&] { return marker.seen > before; }, 20000)) {
        qWarning("the marker key never came: no window of the program has the keyboard");
        return false;
    }
    return true;
}

bool Xdo(const QStringList &arguments)
{
    ::Xdo::Marker();
    // When xdotool fails, Settle is skipped, so the failure is reported without waiting for a
    // marker.
    return ::Xdo::Run(arguments) && Settle();
}

bool XdoWithoutMarker(const QStringList &arguments)
{
    ::Xdo::Marker();
    return ::Xdo::Run(arguments);
}

bool Keys(const QStringList &keys, int delayMs)
{
    QStringList arguments{
        QStringLiteral("key"), QStringLiteral("--delay"), QString::number(delayMs)};
    return Xdo(arguments + keys);
}

bool Type(const QString &text, int delayMs)
{
    return Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delayMs), text});
}

bool Click(const QPoint &global, int button, const QStringList &modifiers)
{
    return Xdo(ClickArguments(global, button, modifiers));
}

QStringList ClickArguments(const QPoint &global, int button, const QStringList &modifiers)
{
    // One xdotool run carries the whole click. The point (10, 20) with button 1 and "shift" gives:
    // mousemove 10 20 keydown shift click 1 keyup shift. Without the keyup the modifier would stay
    // pressed on the X server and change the next input.
    QStringList arguments{
        QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())};
    for (const QString &modifier : modifiers)
        arguments << QStringLiteral("keydown") << modifier;
    arguments << QStringLiteral("click") << QString::number(button);
    for (const QString &modifier : modifiers)
        arguments << QStringLiteral("keyup") << modifier;
    return arguments;
}

bool Drag(const QPoint &from, const QPoint &to, int button)
{
    const auto num = [](int n) {
        return QString::number(n);
    };
    const QString pause = QStringLiteral("sleep");
    // From (100, 100) to (300, 200) the pointer visits (108, 106), (200, 150), (300, 200) and
    // (301, 200). The first short move exceeds Qt's default drag distance of 10 pixels, so the
    // drag starts near its origin; the last one gives the target a further move event before the
    // release. The pauses let the program handle each stage.
    return Xdo({QStringLiteral("mousemove"),
                num(from.x()),
                num(from.y()),
                QStringLiteral("mousedown"),
                num(button),
                pause,
                QStringLiteral("0.1"),
                QStringLiteral("mousemove"),
                num(from.x() + 8),
                num(from.y() + 6),
                pause,
                QStringLiteral("0.1"),
                QStringLiteral("mousemove"),
                num((from.x() + to.x()) / 2),
                num((from.y() + to.y()) / 2),
                pause,
                QStringLiteral("0.1"),
                QStringLiteral("mousemove"),
                num(to.x()),
                num(to.y()),
                pause,
                QStringLiteral("0.2"),
                QStringLiteral("mousemove"),
                num(to.x() + 1),
                num(to.y()),
                pause,
                QStringLiteral("0.2"),
                QStringLiteral("mouseup"),
                num(button)});
}

QPoint ItemPoint(TZelvoListView *list, const QString &name)
{
    for (int i = 0; i < list->ItemCount(); ++i) {
        auto *item = static_cast<TZelvoListItem *>(list->Item(i));
        if (item->File() && item->File()->GetName() == name) {
            // Scrolled into view before the geometry is read; the other way round the point could
            // lie outside the viewport.
            list->MakeVisible(item);
            const TEasyItemGeometry geometry = list->ItemGeometry(item);
            return list->viewport()->mapToGlobal(geometry.label.center());
        }
    }
    return {};
}

bool ClickItem(TZelvoListView *list, const QString &name)
{
    const QPoint point = ItemPoint(list, name);
    const QPoint away = list->viewport()->mapToGlobal(list->viewport()->rect().center());
    // The null test keeps a missing item from turning into a click at the screen's corner. The
    // focus is waited for, since it may change after the click's own events are handled.
    return !point.isNull()
           && Xdo(
               {QStringLiteral("mousemove"), QString::number(away.x()), QString::number(away.y())})
           && Click(point) && WaitFor([list, name] { return FocusedName(list) == name; });
}

QStringList SelectedNames(TZelvoListView *list)
{
    QStringList names;
    for (int i = 0; i < list->ItemCount(); ++i) {
        auto *item = static_cast<TZelvoListItem *>(list->Item(i));
        if (item->Selected() && item->File())
            names << item->File()->GetName();
    }
    return names;
}

QString FocusedName(TZelvoListView *list)
{
    auto *item = static_cast<TZelvoListItem *>(list->FocusedItem());
    return item && item->File() ? item->File()->GetName() : QString();
}

QWidget *FocusOwner()
{
    return QApplication::focusWidget();
}

bool HasFocusWithin(QWidget *widget)
{
    // Climbs from the focused widget through its parents, so the widget itself counts, and so does
    // a dialog that has it as parent. Without a focus widget the answer is false.
    for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (w == widget)
            return true;
    }
    return false;
}

TInDialog::TInDialog(std::function<void(QDialog *)> steps)
    : fSteps(std::move(steps))
{
    qApp->installEventFilter(this);
}

bool TInDialog::eventFilter(QObject *watched, QEvent *event)
{
    auto *dialog = qobject_cast<QDialog *>(watched);
    // fRan is set and the filter removed before the steps are posted, so a second activation
    // cannot post them again.
    if (!fRan && dialog && dialog->isModal() && event->type() == QEvent::WindowActivate) {
        fRan = true;
        qApp->removeEventFilter(this);
        // Queued, so the activation is handled to its end before the steps run. The dialog may be
        // deleted in between, which the QPointer notices.
        QMetaObject::invokeMethod(
            this,
            [this, dialog = QPointer<QDialog>(dialog)] {
                if (dialog)
                    fSteps(dialog);
            },
            Qt::QueuedConnection);
    }
    return false;
}

TSteps::TSteps(QList<TStep> steps)
    : fSteps(std::move(steps))
{
    // Polled every 20 ms. fBusy holds the next step back while one is still running, even if that
    // one turns an event loop; a step that opens a modal window must therefore post the click and
    // return, or the steps meant for that window would not start.
    connect(&fTimer, &QTimer::timeout, this, [this] {
        if (fBusy || fSteps.isEmpty() || !fSteps.first().first())
            return;
        fBusy = true;
        const TStep step = fSteps.takeFirst();
        step.second();
        ++Done;
        fBusy = false;
    });
    fTimer.start(20);
}

TWideMessageForm *ActiveMessage()
{
    auto *box = qobject_cast<TWideMessageForm *>(QApplication::activeModalWidget());
    return box && box->isVisible() && QApplication::activeWindow() == box ? box : nullptr;
}

QDialog *ActiveDialog(const char *name)
{
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    return dialog && dialog->isVisible() && dialog->objectName() == QLatin1String(name)
                   && QApplication::activeWindow() == dialog
               ? dialog
               : nullptr;
}

} // namespace HandUse

int HandUse::RunOnOwnDisplay(int argc, char **argv, const std::function<int()> &run)
{
    // The display must exist before the application object connects to it. Being declared first,
    // it is also destroyed last, after the application.
    TXvfb xvfb;
    TMiniWindowManager windowManager;
    if (!UseOwnDisplay(xvfb, windowManager))
        return 1;
    TZelvoApplication app(argc, argv);
    QDir().mkpath(SettingsFolder());
    qputenv("ZELVO_SETTINGS_DIR", SettingsFolder().toUtf8());
    ResetProgramPaths();
    InitializeModules();
    LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
    const int failed = run();
    // Runs while the application object is still alive, and after run has returned its count of
    // failures.
    FinalizeModules();
    return failed;
}
