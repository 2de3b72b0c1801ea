#include "mainwindow/tzelvomainform.h"

#include "controls/aeropaint.h"
#include "controls/tquickhelp.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostorages.h"
#include "filesystem/zelvochangenotify.h"
#include "foundation/languages.h"
#include "foundation/programversion.h"
#include "foundation/safemodes.h"
#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"
#include "foundation/treefilerxml.h"
#include "foundation/tzelvocolors.h"
#include "foundation/tzelvosettings.h"
#include "foundation/ui/tzelvosplashform.h"
#include "foundation/ui/widemessagedlg.h"
#include "foundation/zelvootherinstance.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoundo.h"
#include "operations/ui/tfilterframe.h"
#include "operations/ui/toperationdialog.h"
#include "operations/ui/tzelvoundodialog.h"
#include "panel/tzelvofavs.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvolistviewoptions.h"
#include "panel/tzelvotabstyle.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <sys/stat.h>

namespace {

const int kStateVersion = 7; // "ZelvoVersion" of the state tree; older trees mean a first start
const QString kHintsNode = QStringLiteral("Hints");     // the context-help service's node
const QString kFiltersNode = QStringLiteral("Filters"); // the filter presets

// The state nodes of the two panels, left and right.
const std::array<QString, 2> kSideNodes = {QStringLiteral("Left"), QStringLiteral("Right")};

bool quitAfterReveal()
{
    // Start-up benchmark: leave as soon as the window is on screen.
    return qEnvironmentVariableIsSet("ZELVO_QUIT_AFTER_SHOW");
}

// "." and ".." taken out by their text, as a shell user means them; empty parts dropped.
QByteArray cleanPath(const QByteArray &path)
{
    QList<QByteArray> parts;
    for (const QByteArray &part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return '/' + parts.join('/');
}

} // namespace

TZelvoStartFolders TZelvoMainForm::StartFolders(const QList<QByteArray> &params,
                                                const QByteArray &workingFolder)
{
    // The folder a parameter names, and the file to focus there when it names a file; nothing
    // for a path that is not there.
    const auto resolve = [&workingFolder](const QByteArray &param, QByteArray &focus) {
        focus.clear();
        if (param.isEmpty() || (!param.startsWith('/') && workingFolder.isEmpty()))
            return QByteArray();
        const QByteArray path
            = cleanPath(param.startsWith('/') ? param : workingFolder + '/' + param);
        struct stat st;
        if (::stat(path.constData(), &st) != 0)
            return QByteArray();
        if (S_ISDIR(st.st_mode))
            return path;
        focus = path;
        const qsizetype slash = path.lastIndexOf('/');
        return slash > 0 ? path.left(slash) : QByteArray("/");
    };
    TZelvoStartFolders start;
    QByteArray unused;
    if (params.size() > 1 && params.first() == "/ELEVATE") {
        start.Left = resolve(params.at(1), unused);
        if (params.size() > 2)
            start.Right = resolve(params.at(2), unused);
        return start;
    }
    for (const QByteArray &param : params) {
        if (param.toLower().startsWith("/lang:"))
            continue;
        start.Left = resolve(param, start.LeftFocus);
        break;
    }
    return start;
}

TZelvoMainForm::TZelvoMainForm(const TZelvoStartFolders &start, QWidget *parent)
    : QMainWindow(parent)
{
    SplashProgress(QStringLiteral("Creating main window"), true);
    // The size of a first start; a stored state replaces it.
    resize(1100, 720);
    SetElevationHandler([this] { RestartElevated(); });
    RegisterTranslatable(this, true);

    SplashProgress(GetLangText(40066));
    SplashProgress(GetLangText(40067));
    if (!SafeModes.isEmpty())
        SplashProgress(GetLangText(40561));

    TTreeFilerNode state;
    SplashProgress(GetLangText(40068));
    if (!SafeModes.contains(smClearConfig)) {
        switch (LoadSettingsFile(state, stateFileName())) {
        case TSettingsFileLoad::sflLoaded:
            fStartForFirstTime = false;
            break;
        case TSettingsFileLoad::sflDamaged:
            fKeepStateFile = true;
            fStartForFirstTime = false;
            break;
        case TSettingsFileLoad::sflMissing:
            break;
        }
    }
    TZelvoSettings &settings = ZelvoSettings();
    if (SafeModes.contains(smClearSettings)) {
        settings.RemoveChilds();
        settings.LoadFromXML(GetThemeFileName());
    } else {
        switch (LoadSettingsFile(settings, settingsFileName())) {
        case TSettingsFileLoad::sflLoaded:
            fStartForFirstTime = false;
            break;
        case TSettingsFileLoad::sflDamaged:
            // This run goes on from the theme, as without the file, but never saves over it.
            fKeepSettingsFile = true;
            fStartForFirstTime = false;
            settings.RemoveChilds();
            settings.LoadFromXML(GetThemeFileName());
            break;
        case TSettingsFileLoad::sflMissing:
            settings.LoadFromXML(GetThemeFileName());
            break;
        }
    }
    createPanels();
    LoadSettings(settings);
    ReadFromFiler(state);
    openStartFolders(start);
    for (TZelvoPanel *panel : fPanels)
        panel->AfterPanelCreation();
    GlobalUndo()->Read();
    createCommands();
    if (state.ReadInteger(QStringLiteral("ZelvoVersion"), 0) < kStateVersion)
        fStartForFirstTime = true;
    SplashProgress(GetLangText(40069));
    SplashProgress(GetLangText(40070));
    if (SafeModes.contains(smClearToolbar)) {
        QFile::remove(GetSettingsFile(QStringLiteral("Zelvo"), QStringLiteral(".tb")));
        QFile::remove(GetSettingsFile(QStringLiteral("Toolbar"), QStringLiteral(".xml")));
    }
    SplashProgress(GetLangText(40955));
    SplashProgress(GetLangText(40071));

    setWindowTitle(GetLangText(40072) + u' ' + GetProgramVersion());
    ClearStartingFlag();
    SetHandOverHandler([this](const TZelvoHandOver &handOver) { HandOver(handOver); });

    // File changes made by other programs reach the views once the start is done.
    fShellNotifyId = RegisterShellChangeNotify([this](const TZelvoShellNotification &notification) {
        if (fRevealed)
            GlobalContainers()->ShellNotify(notification);
    });
    auto *oneSecond = new QTimer(this);
    connect(oneSecond, &QTimer::timeout, this, &TZelvoMainForm::OneSecondTimer);
    oneSecond->start(1000);
}

void TZelvoMainForm::createPanels()
{
    fSplitter = new QSplitter(Qt::Horizontal, this);
    fSplitter->setChildrenCollapsible(false);
    // Folder changes are handled at once while the panels are made.
    ++fNoDelayUpdate;
    for (size_t side = 0; side < fPanels.size(); ++side) {
        auto *panel = new TZelvoPanel(fSplitter);
        panel->setObjectName(side == 0 ? QStringLiteral("LeftPanel")
                                       : QStringLiteral("RightPanel"));
        panel->SetHost(this);
        panel->SetLeftPanel(side == 0);
        panel->Initialize(side == 0, true);
        // A click into a list makes its panel active also where no focus change follows.
        panel->ListView()->viewport()->installEventFilter(this);
        fSplitter->addWidget(panel);
        fSplitter->setStretchFactor(int(side), 1);
        fPanels[side] = panel;
    }
    --fNoDelayUpdate;
    setCentralWidget(fSplitter);
}

void TZelvoMainForm::openStartFolders(const TZelvoStartFolders &start)
{
    const std::array<std::pair<QByteArray, QByteArray>, 2> given
        = {std::pair(start.Left, start.LeftFocus), std::pair(start.Right, QByteArray())};
    ++fNoDelayUpdate;
    for (size_t side = 0; side < fPanels.size(); ++side) {
        TZelvoPanel *panel = fPanels[side];
        if (!panel)
            continue;
        // A start folder that no folder class takes gives way to what was restored.
        if (!given[side].first.isEmpty()
            && openFolder(panel->ListView(), given[side].first, given[side].second))
            continue;
        if (!fRestored[side])
            openFolder(panel->ListView(), {}, {});
    }
    --fNoDelayUpdate;
}

void TZelvoMainForm::createCommands()
{
    // Until the window has its command table: the undo history's two commands.
    auto *undo = new QAction(this);
    undo->setObjectName(QStringLiteral("Undo"));
    undo->setShortcut(QKeySequence::Undo);
    connect(undo, &QAction::triggered, this, [] { ShowUndoDialog(umUndo); });
    auto *redo = new QAction(this);
    redo->setObjectName(QStringLiteral("Redo"));
    redo->setShortcut(QKeySequence::Redo);
    connect(redo, &QAction::triggered, this, [] { ShowUndoDialog(umRedo); });
    addActions({undo, redo});
}

bool TZelvoMainForm::openFolder(TZelvoListView *list,
                                const QByteArray &folder,
                                const QByteArray &focus)
{
    const std::unique_ptr<TZelvoDiskFile> folderItem
        = DiskFileFromRawPath(folder.isEmpty() ? QFile::encodeName(QDir::homePath()) : folder);
    const std::unique_ptr<TZelvoDiskFile> focusItem
        = focus.isEmpty() ? nullptr : DiskFileFromRawPath(focus);
    return list->OpenFolderItem(folderItem.get(), focusItem.get());
}

TZelvoListView *TZelvoMainForm::List(int side) const
{
    TZelvoPanel *panel = Panel(side);
    return panel ? panel->ListView() : nullptr;
}

TZelvoHistory *TZelvoMainForm::History(int side) const
{
    TZelvoPanel *panel = Panel(side);
    return panel ? panel->History() : nullptr;
}

TZelvoPanel *TZelvoMainForm::ActivePanel() const
{
    return fPanels[1] && fPanels[1]->Active() ? fPanels[1] : fPanels[0];
}

TZelvoListView *TZelvoMainForm::ActiveList() const
{
    TZelvoPanel *panel = ActivePanel();
    return panel ? panel->ListView() : nullptr;
}

QList<TZelvoPanel *> TZelvoMainForm::Panels() const
{
    QList<TZelvoPanel *> panels;
    for (TZelvoPanel *panel : fPanels) {
        if (panel)
            panels.append(panel);
    }
    return panels;
}

TZelvoPanel *TZelvoMainForm::Neighbour(const TZelvoPanel *panel) const
{
    if (panel && panel == fPanels[0])
        return fPanels[1];
    if (panel && panel == fPanels[1])
        return fPanels[0];
    return nullptr;
}

bool TZelvoMainForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        for (TZelvoPanel *panel : fPanels) {
            if (panel && watched == panel->ListView()->viewport()) {
                panel->SetActive(true);
                break;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TZelvoMainForm::OneSecondTimer()
{
    // Storages left idle and unlocked are closed.
    GlobalFolders().Storages().Flush();
}

TZelvoMainForm::~TZelvoMainForm()
{
    delete fSplitter;
    GlobalOperationHandler()->Clear();
    if (fShellNotifyId)
        UnregisterShellChangeNotify(fShellNotifyId);
    SetHandOverHandler({});
    SetElevationHandler({});
    UnregisterTranslatable(this);
}

void TZelvoMainForm::Translate()
{
    // The panels translate themselves: they register on their own.
    setWindowTitle(GetLangText(40072) + u' ' + GetProgramVersion());
}

void TZelvoMainForm::LoadSettings(TTreeFilerNode &settings)
{
    // Linux reports the newest Windows class, whose painting theme is 2.
    const int version = GetWindowsVersion();
    const int defaultTheme = version == 4 ? 1 : version >= 5 ? 2 : 0;
    fAeroTheme = settings.ReadInteger(QStringLiteral("AeroTheme"), defaultTheme);
    SetAeroTheme(fAeroTheme);
    ZelvoColors()->LoadSettings(settings);
    ReadFileDebugSwitches(settings);
    GlobalFolders().LoadSettings(settings);
    GlobalOperationHandler()->LoadSettings(settings);
    LoadOperationDialogSettings(settings);
    // Until the path bar's quick access exists, the key brings the window forward.
    GlobalFavs().RegHotKey(
        settings.ReadString(QStringLiteral("QuickLocateHotKey"), QStringLiteral("Ctrl+Alt+Space")),
        [this] {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            raise();
            activateWindow();
            if (TZelvoListView *list = ActiveList())
                list->setFocus();
        });
    ZelvoListViewOptions().LoadSettings(settings);
    GlobalTabStyleList()->LoadSettings(settings);
    for (TZelvoPanel *panel : fPanels) {
        if (!panel)
            continue;
        panel->LoadSettings(settings);
        panel->ApplyConfig();
    }
}

void TZelvoMainForm::ReadFromFiler(TTreeFilerNode &state)
{
    if (!SafeModes.contains(smResetScreen))
        readWindowPosition(state);
    // A node that cannot be read leaves the hints as they are; the rest of the state stands.
    if (state.GetNodeExists(kHintsNode)) {
        try {
            QuickHelp().ReadFromFiler(*state.GetNodeByName(kHintsNode));
        } catch (const std::exception &e) {
            qWarning("The state file's \"%s\" node was not read: %s",
                     qUtf8Printable(kHintsNode),
                     e.what());
        }
    }
    if (state.GetNodeExists(kFiltersNode)) {
        try {
            TFilterFrame::ReadFromFiler(*state.GetNodeByName(kFiltersNode));
        } catch (const std::exception &e) {
            qWarning("The state file's \"%s\" node was not read: %s",
                     qUtf8Printable(kFiltersNode),
                     e.what());
        }
    }
    ++fNoDelayUpdate;
    for (size_t side = 0; side < fPanels.size(); ++side) {
        if (!fPanels[side] || !state.GetNodeExists(kSideNodes[side]))
            continue;
        try {
            fPanels[side]->ReadFromFiler(*state.GetNodeByName(kSideNodes[side]));
            fRestored[side] = true;
        } catch (const std::exception &e) {
            qWarning("The state file's \"%s\" panel was not read: %s",
                     qUtf8Printable(kSideNodes[side]),
                     e.what());
        }
    }
    --fNoDelayUpdate;
}

void TZelvoMainForm::readWindowPosition(TTreeFilerNode &state)
{
    if (!state.GetNodeExists(QStringLiteral("Window")))
        return;
    TTreeFilerNode *window = state.GetNodeByName(QStringLiteral("Window"));
    const QRect stored(window->ReadInteger(QStringLiteral("Left"), 0),
                       window->ReadInteger(QStringLiteral("Top"), 0),
                       window->ReadInteger(QStringLiteral("Width"), 0),
                       window->ReadInteger(QStringLiteral("Height"), 0));
    // A window stored on a screen that is gone is not restored off screen.
    if (stored.width() >= 200 && stored.height() >= 150) {
        const QScreen *screen = QGuiApplication::screenAt(stored.center());
        if (screen)
            setGeometry(stored);
        else
            resize(stored.size());
    }
    if (window->ReadBool(QStringLiteral("Maximized"), false))
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TZelvoMainForm::WriteToFiler(TTreeFilerNode &state) const
{
    state.WriteInteger(QStringLiteral("ZelvoVersion"), kStateVersion);
    TTreeFilerNode *window = state.GetNodeByName(QStringLiteral("Window"));
    const QRect bounds = isMaximized() ? normalGeometry() : geometry();
    window->WriteInteger(QStringLiteral("Left"), bounds.x());
    window->WriteInteger(QStringLiteral("Top"), bounds.y());
    window->WriteInteger(QStringLiteral("Width"), bounds.width());
    window->WriteInteger(QStringLiteral("Height"), bounds.height());
    window->WriteBool(QStringLiteral("Maximized"), isMaximized());
    QuickHelp().WriteToFiler(*state.GetNodeByName(kHintsNode));
    TFilterFrame::WriteToFiler(*state.GetNodeByName(kFiltersNode));
    for (size_t side = 0; side < fPanels.size(); ++side) {
        if (fPanels[side])
            fPanels[side]->WriteToFiler(*state.GetNodeByName(kSideNodes[side]));
    }
}

bool TZelvoMainForm::SaveState()
{
    TTreeFilerNode state;
    WriteToFiler(state);
    QStringList failures;
    const auto save = [&failures](const TTreeFilerNode &tree, const QString &fileName) {
        QString error;
        try {
            if (SaveFileReplacing(fileName, TTreeFilerXML::Save(tree), &error))
                return;
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        failures << fileName + u'\n' + error;
    };
    // A file that could not be loaded at start is left for the user to recover.
    if (!fKeepStateFile)
        save(state, stateFileName());
    if (!fKeepSettingsFile)
        save(ZelvoSettings(), settingsFileName());
    if (failures.isEmpty())
        return true;
    ReportSettingsProblem(GetLangText(41960) + QStringLiteral("\n\n")
                          + failures.join(QStringLiteral("\n\n")));
    return false;
}

QString TZelvoMainForm::stateFileName()
{
    return GetSettingsFile(QStringLiteral("Zelvo"), QStringLiteral(".xml"));
}

QString TZelvoMainForm::settingsFileName()
{
    return GetSettingsFile(QStringLiteral("Settings"), QStringLiteral(".xml"));
}

void TZelvoMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (fRevealed)
        return;
    fRevealed = true;
    QTimer::singleShot(1, this, [this] {
        CloseSplash();
        // Nothing was listed or painted in the lists before: they start now.
        for (TZelvoPanel *panel : fPanels) {
            if (panel)
                panel->ListView()->SetActivated(true);
        }
        if (TZelvoListView *active = ActiveList())
            active->setFocus();
        if (quitAfterReveal()) {
            std::fputs("shown\n", stdout); // the start-up benchmark stops its clock here
            std::fflush(stdout);
            close();
        }
    });
}

void TZelvoMainForm::closeEvent(QCloseEvent *event)
{
    QuickHelp().SetContextHelp(false);
    if (!fElevating)
        SaveState();
    event->accept();
}

void TZelvoMainForm::HandOver(const TZelvoHandOver &handOver)
{
    // A folder or file handed over opens in the active list; the copy comes to the front.
    const TZelvoStartFolders start = StartFolders(handOver.RawArguments, handOver.RawWorkingFolder);
    if (!start.Left.isEmpty() && ActiveList())
        openFolder(ActiveList(), start.Left, start.LeftFocus);
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TZelvoMainForm::RestartElevated()
{
    if (IsUserAdmin())
        return;
    if (WideMessageDlg(GetLangText(41282), TMsgDlgType::mtConfirmation, {mbYes, mbNo}, 0) != mrYes)
        return;
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (pkexec.isEmpty())
        return; // no way to elevate: as if the user had cancelled
    fElevating = true;
    SaveState();
    QStringList arguments{GetExeFileName(), QStringLiteral("/ELEVATE"), QString(), QString()};
    if (QProcess::startDetached(pkexec, arguments))
        QApplication::quit();
    else
        fElevating = false;
}
