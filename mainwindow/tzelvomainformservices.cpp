// The main window's services around its panels: the application's events, the hand-over from a
// later copy, the quick-locate hot key, the one-second status timer, the status bar, the tray and
// the launcher entry, and the reveal.
#include "mainwindow/tzelvomainform.h"

#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tzelvosettings.h"
#include "foundation/zelvootherinstance.h"
#include "mainwindow/tcpu.h"
#include "mainwindow/tzelvomaincommands.h"
#include "mainwindow/tzelvostatusbar.h"
#include "operations/tzelvooperationhandler.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvopanels.h"
#include "platform/meminfo.h"
#include "tools/tsharereconnect.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindowStateChangeEvent>

namespace {

// Balloons and the launcher's mark stay this long.
constexpr int kBalloonMs = 5000;
constexpr int kMarkSeconds = 5;

} // namespace

void TZelvoMainForm::createServices()
{
    fStatusBar = new TZelvoStatusBar(this);
    setStatusBar(fStatusBar);
    fLauncher = std::make_unique<Platform::TLauncherEntry>(QStringLiteral("zelvo.desktop"));

    fBlend = new QTimer(this);
    fBlend->setObjectName(QStringLiteral("tmBlend"));
    fBlend->setSingleShot(true);
    fBlend->setInterval(1);
    connect(fBlend, &QTimer::timeout, this, &TZelvoMainForm::BlendTimer);

    fTrayIconDisabler = new QTimer(this);
    fTrayIconDisabler->setObjectName(QStringLiteral("tmTrayIconDisabler"));
    fTrayIconDisabler->setSingleShot(true);
    fTrayIconDisabler->setInterval(kBalloonMs);
    connect(fTrayIconDisabler, &QTimer::timeout, this, &TZelvoMainForm::TrayIconDisablerTimer);

    connect(qApp,
            &QGuiApplication::applicationStateChanged,
            this,
            &TZelvoMainForm::applicationStateChanged);
    GlobalContainers()->OnSystemMessage
        = [this](TZelvoContainers *, const QString &text, TZelvoSystemMessageType type) {
              ShowSystemMessage(text, type);
          };
    CommandServices().CheckForUpdate = [this] {
        btnUpdateClick();
    };
}

void TZelvoMainForm::destroyServices()
{
    GlobalContainers()->OnSystemMessage = {};
    CommandServices().CheckForUpdate = {};
    // The launcher keeps no bar or mark of a window that is gone.
    if (fLauncher) {
        fLauncher->SetProgress(-1);
        fLauncher->SetUrgent(false);
    }
}

// ---- application events

void TZelvoMainForm::applicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive) {
        // Changes made while another program was in front may have gone unnoticed.
        fDoQuickUpdate = true;
        return;
    }
    // Menus left open would stay over the other program's window.
    for (int guard = 0; guard < 16; ++guard) {
        QWidget *popup = QApplication::activePopupWidget();
        if (!popup)
            break;
        popup->close();
    }
}

void TZelvoMainForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const Qt::WindowStates old = static_cast<QWindowStateChangeEvent *>(event)->oldState();
    if (isMinimized() && !(old & Qt::WindowMinimized)) {
        // In tray mode a minimized window leaves the task bar: only the tray icon remains.
        if (fTrayIconMode && fTrayIcon && fTrayIcon->isVisible())
            QTimer::singleShot(0, this, [this] {
                if (isMinimized())
                    hide();
            });
    } else if ((old & Qt::WindowMinimized) && !isMinimized()) {
        fBlend->start();
    }
}

// ---- hand-over, hot key, tray

void TZelvoMainForm::HandOver(const TZelvoHandOver &handOver)
{
    // The first parameter that is not an option names the path, a relative one in the sender's
    // folder; when it is not there, the whole line may be one name with blanks.
    QList<QByteArray> candidates;
    for (const QByteArray &argument : handOver.RawArguments) {
        if (argument.isEmpty() || argument.toLower().startsWith("/lang:") || argument == "/ELEVATE")
            continue;
        candidates << argument;
        break;
    }
    if (handOver.RawArguments.size() > 1)
        candidates << handOver.RawArguments.join(' ');
    for (const QByteArray &candidate : std::as_const(candidates)) {
        // StartFolders resolves and cleans the path and tells a folder from a file.
        const TZelvoStartFolders named = StartFolders({candidate}, handOver.RawWorkingFolder);
        const QByteArray path = named.LeftFocus.isEmpty() ? named.Left : named.LeftFocus;
        if (path.isEmpty())
            continue;
        const std::unique_ptr<TZelvoDiskFile> item = DiskFileFromRawPath(path);
        // A folder, a link to one or a file a folder class opens (an archive); another file only
        // brings the window forward.
        if (item && item->IsBrowsable(false))
            if (TZelvoPanel *panel = ActivePanel())
                panel->SetFolderItem(item.get());
        break;
    }
    TrayIcon1Click();
}

void TZelvoMainForm::TrayIcon1Click()
{
    if (isMinimized() || isHidden()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
    }
    raise();
    activateWindow();
    fBlend->start();
}

void TZelvoMainForm::RunDialogHook()
{
    // Another program's file dialog cannot be steered from here: the key always works in this
    // window, which comes forward for it.
    if (isMinimized() || isHidden() || !isActiveWindow())
        TrayIcon1Click();
    if (TZelvoPanel *panel = ActivePanel())
        panel->StartQuickAccess();
}

QSystemTrayIcon *TZelvoMainForm::ensureTrayIcon()
{
    if (fTrayIcon)
        return fTrayIcon;
    fTrayIcon = new QSystemTrayIcon(windowIcon(), this);
    fTrayIcon->setObjectName(QStringLiteral("TrayIcon1"));
    auto *menu = new QMenu(this);
    QAction *close1 = menu->addAction(GetLangText(30130), this, [this] {
        fMustExit = true;
        close();
    });
    close1->setObjectName(QStringLiteral("Close1"));
    fTrayIcon->setContextMenu(menu);
    connect(fTrayIcon, &QSystemTrayIcon::activated, this, [this](auto reason) {
        if (reason != QSystemTrayIcon::Context)
            TrayIcon1Click();
    });
    return fTrayIcon;
}

// ---- system messages

void TZelvoMainForm::ShowSystemMessage(const QString &messageStr,
                                       TZelvoSystemMessageType messageType)
{
    if (messageType == smtOperationComplete && !GlobalOperationHandler()->NotifyCompletion())
        return;
    if (isMinimized() || isHidden() || !isActiveWindow()) {
        try {
            showBalloon(GetLangText(40704), messageStr);
        } catch (const std::exception &e) {
            qWarning("The balloon was not shown: %s", e.what());
        }
    }
    // The launcher has a mark for a question only ("urgent"); a completion clears it.
    fLauncher->SetUrgent(messageType == smtQuery);
    fCompleteIconSecondCount = kMarkSeconds;
}

void TZelvoMainForm::showBalloon(const QString &title, const QString &text)
{
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        QSystemTrayIcon *tray = ensureTrayIcon();
        if (!fTrayIconMode) {
            // Shown for the balloon only; the timer takes it away again.
            tray->show();
            fTrayIconDisabler->start();
        }
        tray->showMessage(title, text, QSystemTrayIcon::Information, kBalloonMs);
    } else {
        // No tray: the desktop shows it, and takes it away after the same time.
        Platform::ShowDesktopNotification(
            GetLangText(40704), QStringLiteral("zelvo"), title, text, kBalloonMs);
    }
    Q_EMIT BalloonShown(title, text);
}

void TZelvoMainForm::TrayIconDisablerTimer()
{
    fTrayIconDisabler->stop();
    if (fTrayIcon && !fTrayIconMode)
        fTrayIcon->hide();
}

// ---- timers

void TZelvoMainForm::OneSecondTimer()
{
    // The first tick has no samples to draw yet.
    if (fOneSecondTag == 0) {
        fOneSecondTag = 1;
        return;
    }
    if (fDoQuickUpdate) {
        fDoQuickUpdate = false;
        Panels()->QuickUpdate();
    }
    // Storages left idle and unlocked are closed.
    GlobalFolders().Storages().Flush();

    TStatusGraphs &graphs = fStatusBar->Graphs();
    TZelvoOperationHandler *handler = GlobalOperationHandler();
    const double speed = handler->TotalTransferSpeed();
    graphs.TransferMax = std::max(graphs.TransferMax, speed);
    TStatusGraphs::Shift(graphs.Transfer, speed);

    const double progress = handler->AverageProgress();
    if (progress > 0)
        fLauncher->SetProgress(progress);
    else
        fLauncher->SetProgress(-1);

    if (fCompleteIconSecondCount > 0 && --fCompleteIconSecondCount == 0)
        fLauncher->SetUrgent(false);

    const double memory = Platform::ReadMemoryLoad();
    TStatusGraphs::Shift(graphs.Memory, memory < 0 ? -1.0 : memory / 100.0);

    if (fCPU) {
        fCPUUsage.Record(*fCPU);
        graphs.CPU = fCPUUsage.Rings();
        graphs.CPUSamples = fCPUUsage.GraphSamples();
    }
    updateStatusText();
    fStatusBar->SetGraphsReady(true);

    // A window in front without a focused control types into nothing: the list takes it.
    if (isActiveWindow() && !QApplication::focusWidget())
        if (TZelvoListView *list = ActiveList())
            list->setFocus();
}

void TZelvoMainForm::BlendTimer()
{
    fBlend->stop();
    if (!fStarted) {
        fStartupDuration = fStartupTime.elapsed();
        // Told at once: the status bar showed 0.00 s until its first tick, a second later.
        updateStatusText();
        // Lists the shown set, closes the splash (and ends a start-up benchmark's run).
        reveal();
        // The shares marked to reconnect at log-in are mounted again while the window is in use.
        if (ZelvoSettings().GetNodeExists(QStringLiteral("NetConnect"))) {
            auto *reconnect = new TShareReconnect(this);
            connect(reconnect, &TShareReconnect::Failed, this, &TZelvoMainForm::AddStatusNotice);
            connect(reconnect, &TShareReconnect::Finished, reconnect, &QObject::deleteLater);
            reconnect->Start(*ZelvoSettings().GetNodeByName(QStringLiteral("NetConnect")));
            if (!reconnect->Running())
                reconnect->deleteLater();
        }
        // The update check starts once the queue has run dry after the reveal.
        QTimer::singleShot(0, this, [this] {
            if (!fUpdate)
                UpdateTimer(true);
        });
    }
    if (!isVisible())
        return;
    Panels()->ReAlign();
    // The first start's wizard and the theme update wait for the options dialog.
}

// ---- status bar

QString TZelvoMainForm::StatusText(
    int fileItems, int monitor, int storageLocks, double startupSeconds, bool admin)
{
    QString text
        = FormatLangText(
              GetLangText(40001),
              {QString::number(fileItems), QString::number(monitor), QString::number(storageLocks)})
          + QStringLiteral(" - ") + GetLangText(41187) + QStringLiteral(": ")
          + QString::number(std::max(startupSeconds, 0.0), 'f', 2) + u's';
    if (admin)
        text += QStringLiteral(" - Administrator");
    return text;
}

void TZelvoMainForm::AddStatusNotice(const QString &text)
{
    fStatusNotices.append(text);
    updateStatusText();
}

void TZelvoMainForm::updateStatusText()
{
    if (!fStatusBar)
        return;
    TStatusGraphs &graphs = fStatusBar->Graphs();
    graphs.MemoryStr = GetLangText(40932);
    graphs.TransferStr = GetLangText(40933);
    const int monitor = std::max(0, int(QGuiApplication::screens().indexOf(screen())));
    fStatusBar->SetStatusText(
        StatusText(TZelvoFile::LiveCount(),
                   monitor,
                   GlobalFolders().Storages().ObtainCount(),
                   double(std::max<qint64>(fStartupDuration, 0)) / 1000.0,
                   IsUserAdmin())
        + (fStatusNotices.isEmpty()
               ? QString()
               : QStringLiteral(" - ") + fStatusNotices.join(QStringLiteral(" - "))));
    fStatusBar->GraphsChanged();
}
