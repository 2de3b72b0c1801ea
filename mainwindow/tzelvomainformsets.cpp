// The main window's panel sets, the layout of the shown pair and the elevated restart.
#include "mainwindow/tzelvomainform.h"

#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/tquickhelp.h"
#include "filesystem/izelvoshellinfo.h"
#include "filesystem/tzelvofile.h"
#include "foundation/browserlauncher.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmsgdlgtype.h"
#include "foundation/tzelvosettings.h"
#include "foundation/ui/tzelvosplashform.h"
#include "foundation/ui/widemessagedlg.h"
#include "mainwindow/tmysplitter.h"
#include "mainwindow/tzelvoclientpanel.h"
#include "panel/tzelvodrivetoolbar.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvopanels.h"
#include "panel/tzelvotab.h"
#include "panel/tzelvotabs.h"
#include "platform/helperprogram.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <csignal>

// Keeps panel sets, pairs of left and right panels that share a set name, in step with a strip of
// tabs whose Group() holds that name. New pairs come from CreatePanels and NewPanelSet, stored
// panels through PanelLoad; hooks on Panels() and on the strip lead into the handlers here.
// ClientPanelAlignPosition lays out the pairs after a switch or a splitter move. RestartElevated
// saves the state, starts another copy through pkexec and closes this one only once that copy has
// reported on its standard output.
const QString TZelvoMainForm::DefaultPanelSet = QStringLiteral("Default");

namespace {

std::function<std::unique_ptr<TZelvoFile>()> &ftpFolderItemHook()
{
    // Built at the first call, so the setter works however early it runs. The reference returned
    // lets the setter and GetCustomDrive share one hook.
    static std::function<std::unique_ptr<TZelvoFile>()> hook;
    return hook;
}

// What the elevated copy writes to its standard output once it runs (see main()).
constexpr char kElevatedMark[] = "elevated";
// "Restarting as administrator is not available: pkexec is not installed."
constexpr int kTextElevationUnavailable = 42681;
// "Restarting as administrator failed. %s"
constexpr int kTextElevationFailed = 44957;
// pkexec's code for a password dialog the user dismissed.
constexpr int kPkexecDismissed = 126;

} // namespace

// An empty hook is allowed: GetCustomDrive then offers no drive. The hook is kept and run again
// for each request, so whatever it captures must live as long as it is set.
void TZelvoMainForm::SetFTPFolderItemHook(std::function<std::unique_ptr<TZelvoFile>()> hook)
{
    ftpFolderItemHook() = std::move(hook);
}

// ---- creation

void TZelvoMainForm::createStateTabs()
{
    fStateTabs = new TZelvoTabs(this);
    fStateTabs->setObjectName(QStringLiteral("StateTabs"));
    fStateTabs->ConfigurePanelSetStrip(GlobalIconLibrary()->SmallImageList(),
                                       ZelvoShellInfo().DefaultFolderIcon());
    fStateTabs->setFont(QApplication::font());
    // The strip's canClick is handed on, but StateTabClick leaves it as it came: a click on an
    // unknown set is ignored, not refused.
    fStateTabs->OnTabClick = [this](QObject *, TZelvoTab *tab, bool, bool &canClick) {
        StateTabClick(tab, canClick);
    };
    fStateTabs->OnAddTabClick = [this](QObject *, TZelvoTab *tab) {
        StateTabAdd(tab);
    };
    fStateTabs->OnTabPinned = [this](QObject *, TZelvoTab *tab) {
        StateTabPinned(tab);
    };
    fStateTabs->OnTabDelete = [this](QObject *, TZelvoTab *tab) {
        StateTabDelete(tab);
    };
    fStateTabs->OnTabCanDelete = [this](QObject *, TZelvoTab *tab, bool &canDelete) {
        StateTabCanDelete(tab, canDelete);
    };
}

// The handlers capture this, so none may fire once the form is gone; disconnectPanelEvents empties
// the same five, and a hook added here needs its line there.
void TZelvoMainForm::connectPanelEvents()
{
    TZelvoPanels *panels = Panels();
    panels->OnFolderChanged = [this](TZelvoPanels *, TZelvoPanel *panel) {
        UpdateStateTabs(panel);
    };
    // A change of active panel is handled like a change of folder, because a tab shows the folder
    // of its set's active panel.
    panels->OnPanelChanged = [this](TZelvoPanels *, TZelvoPanel *panel) {
        UpdateStateTabs(panel);
    };
    panels->OnPanelLoad = [this](TZelvoPanels *, TZelvoPanel *panel, TTreeFilerNode &node) {
        PanelLoad(panel, node);
    };
    panels->OnPanelCreate = [this](TZelvoPanels *, TZelvoPanel *panel) {
        PanelCreate(panel);
    };
    panels->OnPanelQuerySafe = [this](TZelvoPanels *, TZelvoPanel *panel, bool &doSave) {
        PanelQuerySave(panel, doSave);
    };
}

void TZelvoMainForm::disconnectPanelEvents()
{
    TZelvoPanels *panels = Panels();
    panels->OnFolderChanged = {};
    panels->OnPanelChanged = {};
    panels->OnPanelLoad = {};
    panels->OnPanelCreate = {};
    panels->OnPanelQuerySafe = {};
}

void TZelvoMainForm::preparePanel(TZelvoPanel *panel)
{
    panel->setObjectName(QString());
    // The bounds of a panel are set by ClientPanelAlignPosition, not by an automatic alignment to
    // an edge.
    TWinSplitter::SetWidgetAlign(panel, alCustom);
    panel->SetOnGetCustomDrive([this](QObject *sender, int idx, QString &caption, int &helpTag) {
        return GetCustomDrive(sender, idx, caption, helpTag);
    });
    // A click into a list makes its panel active also where no focus change follows.
    panel->ListView()->viewport()->installEventFilter(this);
}

void TZelvoMainForm::CreatePanels()
{
    TZelvoPanels *panels = Panels();
    // Paired with the guard below, which ends the update on each way out, an exception included.
    panels->BeginNoDelayUpdate();
    const auto end = qScopeGuard([panels] { panels->EndNoDelayUpdate(); });
    TZelvoPanel *left = panels->AddPanel(true, DefaultPanelSet, false);
    left->resize(width() / 2, left->height());
    TZelvoPanel *right = panels->AddPanel(false, DefaultPanelSet, false);
    right->resize(width() / 2, right->height());

    fSplitter = new TMySplitter(fClientPanel);
    fSplitter->setObjectName(QStringLiteral("Splitter"));
    // A provisional place just right of the left panel: with a panel 400 wide it starts at 405.
    // ClientPanelAlignPosition replaces these bounds.
    fSplitter->setGeometry(left->width() + 5, 53, ScaleForDpi(12), 494);
    fSplitter->SetResizeStyle(rsUpdate);
    // Looks the panel up at each call; the pointers left and right would stay tied to the pair
    // made here after a switch to another set.
    fSplitter->PanelLocator = [this](bool leftSide) {
        return Panel(leftSide ? 0 : 1);
    };
    connect(fSplitter, &TWinSplitter::OnDblClick, this, [this] { SplitterDblClick(); });
    connect(fSplitter, &TWinSplitter::OnMoved, this, [this] { ClientPanelAlignPosition(); });
    connect(
        fSplitter, &TDragSplitter::OnWidthChanged, this, [this] { ClientPanelAlignPosition(); });
    QuickHelp().AddHelpObject(fSplitter,
                              QStringLiteral("ZelvoSplitter"),
                              41315,
                              41316,
                              QString(),
                              QStringLiteral("OperationItems"),
                              -1);
    SplashProgress(GetLangText(40074));

    // The first argument makes the panel the active one, so a fresh pair starts with the left side
    // active.
    left->Initialize(true, true);
    right->Initialize(false, true);
    panels->TranslatePanels();
    // Assigned last, so the client panel's own alignments reach the layout only when both panels
    // are initialized.
    fClientPanel->OnAlign = [this] {
        ClientPanelAlignPosition();
    };
}

void TZelvoMainForm::placePanels()
{
    // Half the width is only a starting value: the call below sets the final bounds from the
    // splitter's relative position.
    if (TZelvoPanel *left = Panel(0))
        left->resize(fClientPanel->width() / 2, left->height());
    ClientPanelAlignPosition();
}

bool TZelvoMainForm::eventFilter(QObject *watched, QEvent *event)
{
    // One filter serves the list viewports of all prepared panels, so the watched object has to be
    // matched to its panel. The press is then passed on and still selects in the list.
    if (event->type() == QEvent::MouseButtonPress) {
        for (TZelvoPanel *panel : Panels()->Panels()) {
            if (watched == panel->ListView()->viewport()) {
                panel->SetActive(true);
                break;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- layout

void TZelvoMainForm::ClientPanelAlignPosition()
{
    // The layout can be asked for before CreatePanels has made the splitter; there is nothing to
    // divide yet.
    if (!fSplitter || !fClientPanel)
        return;
    fSplitter->SetExtraBorderWidth(ScaleForDpi(8));
    // The split is stored as a fraction, so a resized window keeps its proportions. The bounds
    // depend on nothing but the client size, the splitter's width and that fraction.
    const TClientPanelLayout layout = ClientPanelLayout(
        fClientPanel->size(), fSplitter->width(), fSplitter->RelativePosition());
    fShape1->setGeometry(layout.Line);
    // Panels of hidden sets too: a switch then shows them in place.
    for (TZelvoPanel *panel : Panels()->Panels()) {
        // The bounds are in the client panel's coordinates and would be wrong under another
        // parent. PanelLoad moves a loaded panel here as its last step.
        if (panel->parentWidget() == fClientPanel)
            panel->setGeometry(panel->LeftPanel() ? layout.LeftPanel : layout.RightPanel);
    }
    fSplitter->setGeometry(layout.Splitter);
    // A widget added to the client panel later is stacked above its older siblings, so the
    // splitter has to be brought up again after new panels arrive.
    fSplitter->raise();
}

void TZelvoMainForm::SplitterDblClick()
{
    // 0.5 gives both sides an equal share; the align call below turns the fraction into bounds.
    fSplitter->SetRelativePosition(0.5);
    fSplitter->ReleaseSizeCapture();
    ClientPanelAlignPosition();
}

// ---- panel sets

void TZelvoMainForm::NewPanelSet(const QString &name)
{
    // Builds the new pair hidden, in the place of the shown one, and switches only when both
    // panels are complete. The name must not belong to an existing set; StateTabAdd takes it from
    // Seed().
    TZelvoPanels *panels = Panels();
    setUpdatesEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    panels->BeginNoDelayUpdate();
    // Undoes the three steps above in reverse order, also when an exception leaves the method.
    // Without it the window would stay frozen under a wait cursor.
    const auto restore = qScopeGuard([this, panels] {
        panels->EndNoDelayUpdate();
        QApplication::restoreOverrideCursor();
        setUpdatesEnabled(true);
    });

    TZelvoPanel *oldLeft = Panel(0);
    TZelvoPanel *oldRight = Panel(1);
    // 2 means the right panel is active, 1 the left, 0 neither. With the right one active, the new
    // left is initialized with false and the new right with true, so the focus side carries over.
    const int active = oldRight && oldRight->Active() ? 2 : oldLeft && oldLeft->Active() ? 1 : 0;
    // Without an old panel the rectangle is empty, and the new panel gets its size only from the
    // align call at the end.
    const QRect leftBounds = oldLeft ? oldLeft->geometry() : QRect();
    const QRect rightBounds = oldRight ? oldRight->geometry() : QRect();

    TZelvoPanel *left = panels->AddPanel(true, name, true);
    // Hidden before it is given bounds, so the unfinished panel does not cover the old one.
    left->hide();
    left->setGeometry(leftBounds);
    TZelvoPanel *right = panels->AddPanel(false, name, true);
    right->hide();
    right->setGeometry(rightBounds);

    left->Initialize(active == 1, false);
    right->Initialize(active == 2, false);
    panels->TranslatePanels();
    left->AfterPanelCreation();
    right->AfterPanelCreation();
    // Has to follow AfterPanelCreation of both panels, or an incomplete pair would be shown.
    panels->SetActivePanelSet(name);
    ClientPanelAlignPosition();
    UpdateStateTabs(panels->ActivePanel());
}

void TZelvoMainForm::StateTabClick(TZelvoTab *tab, bool &)
{
    // A tab can exist before its set does, as during StateTabAdd; a click then changes nothing.
    if (!tab || !Panels()->PanelSets().contains(tab->Group()))
        return;
    Panels()->SetActivePanelSet(tab->Group());
    ClientPanelAlignPosition();
}

void TZelvoMainForm::StateTabAdd(TZelvoTab *tab)
{
    const QString name = Panels()->Seed();
    // The group is the only link between tab and set. It must be set before NewPanelSet, whose
    // UpdateStateTabs finds the tab by it.
    tab->SetGroup(name);
    // The tab starts with the name and icon of the folder now shown. Without an active panel or a
    // folder it keeps what the strip gave it.
    if (TZelvoPanel *active = ActivePanel(); active && active->FolderItem()) {
        tab->SetCaption(active->FolderItem()->GetName());
        tab->SetFileImageIndex(active->FolderItem()->GetIconIndex(false, false));
    }
    // Quietly: the set has no panels yet to take start folders.
    tab->SetPinnedQuiet(ZelvoSettings().ReadBool(QStringLiteral("PinPanelStates"), true));
    NewPanelSet(name);
}

void TZelvoMainForm::StateTabPinned(TZelvoTab *tab)
{
    if (!tab || tab->Group() == DefaultPanelSet)
        return;
    // Both sides of the set take their present folder as start folder, hidden or shown.
    for (TZelvoPanel *panel : Panels()->Panels()) {
        if (panel->PanelSet() == tab->Group())
            panel->SetStartupFolder(panel->FolderItem());
    }
}

void TZelvoMainForm::StateTabCanDelete(TZelvoTab *tab, bool &canDelete)
{
    // The shown set's tab goes only as the active tab, which first switches to another set;
    // otherwise the strip would drop the tab and leave its set shown without one.
    if (tab && tab != fStateTabs->ActiveTab() && tab->Group() == Panels()->ActivePanelSet()) {
        refuseShownSetDelete(tab->Group());
        canDelete = false;
        return;
    }
    // A null tab cannot be deleted; for the others the panels decide whether the set may go.
    // Nothing is removed here, that is left to StateTabDelete.
    canDelete = tab && Panels()->CanRemovePanelSet(tab->Group());
}

void TZelvoMainForm::refuseShownSetDelete(const QString &set)
{
    WideMessageDlg(QStringLiteral("Still active: ") + set, TMsgDlgType::mtInformation, {mbOK}, 0);
}

void TZelvoMainForm::StateTabDelete(TZelvoTab *tab)
{
    if (!tab)
        return;
    TZelvoPanels *panels = Panels();
    // By now the strip has normally switched away from a deleted active tab, so its set is no
    // longer the shown one. If it still is, the set stays and the user is told.
    if (tab->Group() != panels->ActivePanelSet()) {
        panels->RemovePanelSet(tab->Group());
        return;
    }
    refuseShownSetDelete(tab->Group());
}

void TZelvoMainForm::PanelCreate(TZelvoPanel *panel)
{
    // CreatePanels and NewPanelSet hold such a pair themselves, so these calls nest when a panel
    // is created inside them.
    Panels()->BeginNoDelayUpdate();
    const auto end = qScopeGuard([this] { Panels()->EndNoDelayUpdate(); });
    preparePanel(panel);
}

void TZelvoMainForm::PanelLoad(TZelvoPanel *panel, TTreeFilerNode &node)
{
    Panels()->BeginNoDelayUpdate();
    const auto end = qScopeGuard([this] { Panels()->EndNoDelayUpdate(); });
    TWinSplitter::SetWidgetAlign(panel, alCustom);
    panel->resize(width() / 2, panel->height());
    // A node without an "Active" entry counts as not active.
    panel->Initialize(node.ReadBool(QStringLiteral("Active"), false), true);
    panel->hide();
    panel->ReadFromFiler(node);
    // Comes after the panel's own stored state and before ApplyConfig, which has to see the values
    // of both reads.
    panel->LoadSettings(ZelvoSettings());
    panel->ApplyConfig();
    panel->AfterPanelCreation();
    // Changing the parent hides a widget in Qt, so it is done only where needed. From here on the
    // panel takes part in the layout.
    if (panel->parentWidget() != fClientPanel)
        panel->setParent(fClientPanel);
}

void TZelvoMainForm::PanelQuerySave(TZelvoPanel *panel, bool &doSave)
{
    // The default set has no say here: doSave keeps the caller's value.
    if (panel->PanelSet() == DefaultPanelSet)
        return;
    // Holds for a set that no tab names; otherwise the first tab with the set's group decides, and
    // only a pinned one is saved.
    doSave = false;
    for (int i = 0; i < fStateTabs->Count(); ++i) {
        const TZelvoTab *tab = fStateTabs->GetZelvoTab(i);
        if (tab->Group() == panel->PanelSet()) {
            doSave = tab->Pinned();
            return;
        }
    }
}

void TZelvoMainForm::UpdateStateTabs(TZelvoPanel *panel)
{
    // Only the active panel names its tab; a folder change in the other panel of the pair must not
    // overwrite the caption.
    if (!panel || !panel->Active() || !fStateTabs || Panels()->FixState())
        return;
    const TZelvoFile *folder = panel->FolderItem();
    if (!folder)
        return;
    const QString caption = folder->GetName();
    const int image = const_cast<TZelvoFile *>(folder)->GetIconIndex(false, false);
    bool changed = false;
    for (int i = 0; i < fStateTabs->Count(); ++i) {
        TZelvoTab *tab = fStateTabs->GetZelvoTab(i);
        // A caption the user gave stays, and such a tab keeps its icon as well.
        if (!tab->UserCaption().isEmpty() || tab->Group() != panel->PanelSet())
            continue;
        // Going from one folder "src" to another with the same icon changes nothing visible, so
        // the strip is not reordered.
        if (tab->Caption() == caption && tab->FileImageIndex() == image)
            continue;
        tab->SetCaption(caption);
        tab->SetFileImageIndex(image);
        changed = true;
    }
    if (changed)
        fStateTabs->Reorder(true);
}

// Offers one extra drive, at index 0, and only while a hook is set. Otherwise the result is null
// and caption and helpTag stay untouched. The item belongs to the caller.
std::unique_ptr<TZelvoFile>
TZelvoMainForm::GetCustomDrive(QObject *, int idx, QString &caption, int &helpTag)
{
    if (idx != 0 || !ftpFolderItemHook())
        return nullptr;
    caption.clear();
    helpTag = 3;
    return ftpFolderItemHook()();
}

// ---- elevation

void TZelvoMainForm::ElevationRequest()
{
    if (IsUserAdmin())
        return;
    if (WideMessageDlg(GetLangText(41282), TMsgDlgType::mtConfirmation, {mbOK, mbCancel}, 0)
        == mrOk)
        RestartElevated();
}

void TZelvoMainForm::RestartElevated()
{
    // Set from just before the save until the attempt fails, so a second request cannot start
    // another pkexec meanwhile.
    if (fElevating)
        return;
    // Each folder one argument, whatever blanks or quotes it holds.
    const auto unifiedPath = [this](int side) {
        // A missing panel or folder gives an empty string, which is still passed as an argument.
        // With no left folder and "/srv" on the right the copy gets "/ELEVATE", "", "/srv", and
        // the right path keeps its position.
        TZelvoPanel *panel = Panel(side);
        TZelvoFile *folder = panel ? panel->FolderItem() : nullptr;
        return folder ? folder->ZelvoPath() : QString();
    };
    QStringList arguments;
    // pkexec clears the environment: the elevated copy needs the display to show itself. Its
    // settings folder is root's own, never the user's.
    const QString env = QStandardPaths::findExecutable(QStringLiteral("env"));
    // env takes leading NAME=value words as variables and the first other word as the program, so
    // these must precede the executable: env DISPLAY=:0 program /ELEVATE left right. Without env
    // the program is started directly.
    if (!env.isEmpty()) {
        arguments << env;
        for (const char *name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            // An unset variable is left out, because passing it empty would define it for the
            // copy.
            if (qEnvironmentVariableIsSet(name))
                arguments << QString::fromLatin1(name) + u'=' + qEnvironmentVariable(name);
        }
    }
    arguments << GetExeFileName() << QStringLiteral("/ELEVATE") << unifiedPath(0) << unifiedPath(1);

    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    // Checked before fElevating is set and the state saved, so a refusal here leaves nothing to
    // undo.
    if (pkexec.isEmpty() || !CanRestartElevated()) {
        // No way to elevate: the user hears why, and this copy goes on as if cancelled.
        WideMessageDlg(GetLangText(kTextElevationUnavailable), TMsgDlgType::mtError, {mbOK}, 0);
        emit ElevationCancelled();
        return;
    }
    fElevating = true;
    SaveState();
    // pkexec stays the parent of the elevated copy until that ends, so its end means a refusal
    // (or a failure); the copy tells it runs by a line on its standard output.
    auto *process = new QProcess;
    // The process has no parent: as a child of the form it would be destroyed with it and take
    // pkexec down.
    process->setProgram(pkexec);
    process->setArguments(arguments);
    // Error output goes straight to this program's own; standard output stays readable for the
    // mark.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QPointer<TZelvoMainForm> self = this;
    // Shared by both failure signals. It frees the process even when the form is gone, and the
    // fElevating test lets only the first call report.
    const auto cancelled = [self, process](const Platform::HelperOutcome &outcome) {
        process->deleteLater();
        if (!self || !self->fElevating)
            return;
        // Cleared before the message, whose event loop could deliver another signal or request.
        self->fElevating = false;
        // The user who dismisses the password dialog knows why; any other end is told.
        if (outcome.Failed() && outcome.exitCode != kPkexecDismissed)
            WideMessageDlg(FormatLangArg(GetLangText(kTextElevationFailed),
                                         HelperFailureText(QStringLiteral("pkexec"), outcome)),
                           TMsgDlgType::mtError,
                           {mbOK},
                           0);
        emit self->ElevationCancelled();
    };
    connect(process,
            &QProcess::finished,
            process,
            [cancelled](int exitCode, QProcess::ExitStatus status) {
                Platform::HelperOutcome outcome;
                outcome.ended = true;
                // QProcess tells only that the child crashed, not by which signal, so SIGKILL is
                // reported for each such end.
                if (status == QProcess::NormalExit)
                    outcome.exitCode = exitCode;
                else
                    outcome.signal = SIGKILL;
                cancelled(outcome);
            });
    connect(process, &QProcess::errorOccurred, process, [cancelled](QProcess::ProcessError error) {
        // A process that never started emits no finished signal, so this case must be reported
        // here; the other errors are left to finished.
        if (error == QProcess::FailedToStart)
            cancelled({ENOENT});
    });
    connect(process, &QProcess::readyReadStandardOutput, process, [self, process] {
        if (!process->readAllStandardOutput().contains(kElevatedMark) || !self)
            return;
        // The copy runs: this one ends without asking or saving again. pkexec is left to it
        // (a QProcess ends its child when destroyed).
        process->disconnect();
        process->closeReadChannel(QProcess::StandardOutput);
        // fElevating stays true, so no new attempt can begin while this copy closes.
        self->close();
        QApplication::quit();
    });
    // Started only after the signals are connected, so that an early failure or mark is not
    // missed.
    process->start();
}
