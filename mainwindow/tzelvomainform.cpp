#include "mainwindow/tzelvomainform.h"

#include "foundation/ui/windowhelpers.h"

#include "controls/aeropaint.h"
#include "controls/icons/thiresicon.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/tquickhelp.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostorages.h"
#include "filesystem/zelvochangenotify.h"
#include "foundation/browserlauncher.h"
#include "foundation/languages.h"
#include "foundation/programversion.h"
#include "foundation/safemodes.h"
#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"
#include "foundation/sizetexts.h"
#include "foundation/treefilerxml.h"
#include "foundation/tzelvocolors.h"
#include "foundation/tzelvosettings.h"
#include "foundation/ui/saverecoveryoffer.h"
#include "foundation/ui/twidemessageform.h"
#include "foundation/ui/tzelvosplashform.h"
#include "foundation/ui/widemessagedlg.h"
#include "foundation/zelvootherinstance.h"
#include "mainwindow/tcpu.h"
#include "mainwindow/tmysplitter.h"
#include "mainwindow/tzelvoclientpanel.h"
#include "mainwindow/tzelvomaincommands.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoundo.h"
#include "operations/ui/tfilterframe.h"
#include "operations/ui/toperationdialog.h"
#include "operations/ui/tzelvoundodialog.h"
#include "panel/tzelvocategorybuttons.h"
#include "panel/tzelvofavs.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvopanels.h"
#include "panel/tzelvotab.h"
#include "panel/tzelvotabframe.h"
#include "panel/tzelvotabs.h"
#include "panel/tzelvotabstyle.h"
#include "tools/search/tzelvosearch.h"
#include "tools/tzelvobarmanager.h"
#include "tools/tzelvofavoritessettings.h"
#include "tools/tzelvotoolbar.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStatusBar>
#include <QSysInfo>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <sys/stat.h>

namespace {

const QString kHintsNode = QStringLiteral("Hints");
const QString kFiltersNode = QStringLiteral("Filters");
const QString kPanelsNode = QStringLiteral("Panels");
const QString kStateTabsNode = QStringLiteral("StateTabs");
const QString kPositionNode = QStringLiteral("Position");
const QString kViewersNode = QStringLiteral("Viewers");
const QString kSearchHistoryNode = QStringLiteral("SearchHistory");
const QString kActivePanelSetKey = QStringLiteral("ActivePanelSet");

// The root entries of "Zelvo.xml" in the order they are written. Those of services the program
// does not have yet are written back as they were read.
const QStringList kPassedThrough = {QStringLiteral("Viewers"),
                                    QStringLiteral("SearchHistory"),
                                    QStringLiteral("DisplayDragThroughHint")};
const QStringList kStateEntries = {QStringLiteral("Maximized"),
                                   QStringLiteral("Position"),
                                   QStringLiteral("Monitor"),
                                   kPanelsNode,
                                   QStringLiteral("Viewers"),
                                   QStringLiteral("SplitDragIcons"),
                                   QStringLiteral("DragOperationTypes"),
                                   kStateTabsNode,
                                   QStringLiteral("PanelState"),
                                   QStringLiteral("SearchHistory"),
                                   QStringLiteral("DisplayDragThroughHint"),
                                   QStringLiteral("ZelvoVersion"),
                                   kFiltersNode,
                                   kHintsNode};

bool quitAfterReveal()
{
    // Start-up benchmark: leave as soon as the window is on screen.
    return qEnvironmentVariableIsSet("ZELVO_QUIT_AFTER_SHOW");
}

// Notes the first paint of a widget of window: what a user sees first. The reveal's timer and
// the window's first paint come in either order.
class TFirstPaintSeen : public QObject
{
public:
    TFirstPaintSeen(QWidget *window, bool &seen)
        : QObject(window)
        , fWindow(window)
        , fSeen(seen)
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == fWindow)
            fSeen = true;
        return false;
    }

private:
    QWidget *fWindow;
    bool &fSeen;
};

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

QColor toQColor(TColor color)
{
    return QColor(ColorRed(color), ColorGreen(color), ColorBlue(color));
}

// The search history with "*.*" on top when it holds no such entry.
QStringList withAllFiles(QStringList history)
{
    if (!history.contains(QStringLiteral("*.*")))
        history.prepend(QStringLiteral("*.*"));
    return history;
}

// Copies the root entry name of from (when there) to the end of to.
void passThrough(TTreeFilerNode *from, TTreeFilerNode &to, const QString &name)
{
    if (!from || !from->GetNodeExists(name))
        return;
    TTreeFilerNode *copy = to.AddChild(name);
    from->GetNodeByName(name)->AssignTo(*copy);
}

// Runs step; an exception skips that step only, with a line in the log.
template<typename Step>
void guarded(const char *what, Step step)
{
    try {
        step();
    } catch (const std::exception &e) {
        qWarning("The state's \"%s\" was not restored: %s", what, e.what());
    }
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
    // Only the form an elevated restart writes: anything else is a path like any other.
    if (params.size() == 3 && params.first() == "/ELEVATE") {
        start.Elevated = true;
        start.Left = resolve(params.at(1), unused);
        start.Right = resolve(params.at(2), unused);
        return start;
    }
    for (const QByteArray &param : params) {
        if (param.toLower().startsWith("/lang:") || param == "/ELEVATE")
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
    fStartupTime.start();
    setMinimumSize(640, 480);
    // The size of a first start (before it is maximized); a stored state replaces it.
    resize(1008, 628);
    fStartForFirstTime = true;
    SetElevationHandler([this] { ElevationRequest(); });
    // A browser, mail or opener helper that failed says so over this window.
    SetHelperFailureReporter(
        [](const QString &text) { WideMessageDlg(text, TMsgDlgType::mtError, {mbOK}, 0); });
    QuickHelp().SetOnSetImage([](TQuickHelp &, const QString &imageName, QLabel *image) {
        if (image)
            if (THiResIcon *icon = GlobalIconLibrary()->GetIcon(imageName, ic32))
                image->setPixmap(QPixmap::fromImage(icon->Handle()));
    });
    QuickHelp().SetOnMoreInfo([](TQuickHelp &, const QString &wiki) { OpenURL(wiki, true); });

    SplashProgress(QStringLiteral("Setting Application Font"), true);
    setFont(QApplication::font());
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("MainClient"));
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    fClientPanel = new TZelvoClientPanel(central);
    fShape1 = new QFrame(fClientPanel);
    fShape1->setObjectName(QStringLiteral("Shape1"));
    fShape1->setFrameShape(QFrame::NoFrame);
    fShape1->setAutoFillBackground(true);
    setCentralWidget(central);
    createServices();

    SplashProgress(QStringLiteral("Setting Panels"), true);
    Panels()->SetPanelParent(fClientPanel);
    SplashProgress(QStringLiteral("Creating state tabs"), true);
    createStateTabs();
    column->addWidget(fStateTabs);
    column->addWidget(createUpdateBar());
    column->addWidget(fClientPanel, 1);
    SplashProgress(QStringLiteral("Setting panel events"), true);
    connectPanelEvents();

    fCreating = true;
    SplashProgress(GetLangText(40065));
    RegisterTranslatable(this, true);
    SplashProgress(GetLangText(40066));
    SplashProgress(GetLangText(40067));
    CreatePanels();
    if (const auto &attach = CommandServices().AttachViewers)
        attach(this, Panels()->Container());
    if (!SafeModes.isEmpty())
        SplashProgress(GetLangText(40561));

    TTreeFilerNode state;
    loadStateFiles(state);
    SplashProgress(QStringLiteral("LoadSettings"), true);
    LoadSettings(ZelvoSettings());
    // The panels of the default set choose between the command line, a fixed folder and their
    // restored one (the saved active panel takes a folder named on the command line).
    if (start.Elevated)
        Panels()->SetParameters({QByteArrayLiteral("/ELEVATE"), start.Left, start.Right});
    else if (!start.Left.isEmpty())
        Panels()->SetParameters({start.Left});
    ReadFromFiler(state);
    openStartFolders(start);
    // A folder named on the command line went to the default set, which then stays shown.
    if (start.Left.isEmpty() || start.Elevated)
        restoreActivePanelSet(state);
    if (state.ReadDouble(QStringLiteral("ZelvoVersion"), 0) < StateVersion)
        fStartForFirstTime = true;
    SplashProgress(GetLangText(40069));
    SplashProgress(GetLangText(40070));
    if (SafeModes.contains(smClearToolbar)) {
        // The bar layout lives in "ZelvoTB.ini"; the other two are the older files.
        for (const auto &[name, ext] :
             {std::pair(QStringLiteral("Zelvo"), QStringLiteral(".tb")),
              std::pair(QStringLiteral("Toolbar"), QStringLiteral(".xml")),
              std::pair(QStringLiteral("ZelvoTB"), QStringLiteral(".ini"))})
            QFile::remove(GetSettingsFile(name, ext));
    }

    createCommands();
    SplashProgress(GetLangText(40955));
    SplashProgress(GetLangText(40071));
    Translate();

    fCreating = false;
    SplashProgress(QStringLiteral("ResetPreviousStart"), true);
    ClearStartingFlagAside();
    GlobalUndo()->Read();
    fCPU = new TCPU(this);
    SetHandOverHandler([this](const TZelvoHandOver &handOver) { HandOver(handOver); });

    // File changes made by other programs reach the views once the start is done.
    fShellNotifyId = RegisterShellChangeNotify([this](const TZelvoShellNotification &notification) {
        if (fStarted)
            GlobalContainers()->ShellNotify(notification);
    });
    // No other program hands operations to this one.
    GlobalOperationHandler()->OnOperationExtern = [](const QString &, bool &status) {
        status = false;
    };
    auto *oneSecond = new QTimer(this);
    oneSecond->setObjectName(QStringLiteral("tmOneSecondUpdate"));
    connect(oneSecond, &QTimer::timeout, this, &TZelvoMainForm::OneSecondTimer);
    oneSecond->start(1000);
}

void TZelvoMainForm::loadStateFiles(TTreeFilerNode &state)
{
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
    // Kept for the nodes this program does not read yet.
    fLoadedState = std::make_unique<TTreeFilerNode>();
    state.AssignTo(*fLoadedState);

    TZelvoSettings &settings = ZelvoSettings();
    // The file replaces what the tree holds: loaded on top, every node would be there twice, the
    // first one read and the doubled tree saved at the close.
    settings.RemoveChilds();
    if (SafeModes.contains(smClearSettings)) {
        settings.LoadFromXML(GetThemeFileName());
        return;
    }
    switch (LoadSettingsFile(settings, settingsFileName())) {
    case TSettingsFileLoad::sflLoaded:
        fStartForFirstTime = false;
        break;
    case TSettingsFileLoad::sflDamaged:
        // This run goes on from the theme, as without the file, but never saves over it.
        fKeepSettingsFile = true;
        fStartForFirstTime = false;
        settings.RemoveChilds(); // whatever the damaged file gave before it failed
        settings.LoadFromXML(GetThemeFileName());
        break;
    case TSettingsFileLoad::sflMissing:
        settings.LoadFromXML(GetThemeFileName());
        break;
    }
}

void TZelvoMainForm::openStartFolders(const TZelvoStartFolders &start)
{
    TZelvoPanels *panels = Panels();
    panels->BeginNoDelayUpdate();
    const auto end = qScopeGuard([panels] { panels->EndNoDelayUpdate(); });
    for (int side = 0; side < 2; ++side) {
        TZelvoPanel *panel = Panel(side);
        if (!panel)
            continue;
        const QByteArray &given = side == 0 ? start.Left : start.Right;
        const QByteArray focus = side == 0 ? start.LeftFocus : QByteArray();
        // A panel without a restored folder (a first start) opens what was named, or home.
        if (!fRestored[size_t(side)]) {
            if (given.isEmpty() || !openFolder(panel, given, focus))
                openFolder(panel, {}, {});
            continue;
        }
        // A restored panel took the named folder itself; the file to focus is this window's.
        if (!focus.isEmpty() && panel->FolderItem()
            && QFile::encodeName(panel->FolderItem()->GetFileSystemPath()) == given)
            openFolder(panel, given, focus);
    }
    // The named folder went to the restored active panel, which may be the right one.
    TZelvoPanel *right = Panel(1);
    if (!start.LeftFocus.isEmpty() && !start.Elevated && right && right->FolderItem()
        && QFile::encodeName(right->FolderItem()->GetFileSystemPath()) == start.Left)
        openFolder(right, start.Left, start.LeftFocus);
}

void TZelvoMainForm::restoreActivePanelSet(TTreeFilerNode &state)
{
    if (!state.GetNodeExists(kPanelsNode))
        return;
    const QString set
        = state.GetNodeByName(kPanelsNode)->ReadString(kActivePanelSetKey, DefaultPanelSet);
    TZelvoPanels *panels = Panels();
    // A set that was not kept (its tab unpinned) or did not come back leaves the default one.
    if (set == panels->ActivePanelSet() || !panels->PanelSets().contains(set))
        return;
    TZelvoTab *tab = nullptr;
    for (int i = 0; i < fStateTabs->Count() && !tab; ++i) {
        if (fStateTabs->GetZelvoTab(i)->Group() == set)
            tab = fStateTabs->GetZelvoTab(i);
    }
    if (!tab)
        return;
    panels->SetActivePanelSet(set);
    fStateTabs->SetActiveTab(tab);
    ClientPanelAlignPosition();
    UpdateStateTabs(panels->ActivePanel());
}

bool TZelvoMainForm::openFolder(TZelvoPanel *panel,
                                const QByteArray &folder,
                                const QByteArray &focus)
{
    const std::unique_ptr<TZelvoDiskFile> folderItem
        = DiskFileFromRawPath(folder.isEmpty() ? QFile::encodeName(QDir::homePath()) : folder);
    const std::unique_ptr<TZelvoDiskFile> focusItem
        = focus.isEmpty() ? nullptr : DiskFileFromRawPath(focus);
    return panel->OpenFolderItem(folderItem.get(), focusItem.get());
}

QMenu *TZelvoMainForm::createPopupMenu()
{
    if (!fCommands || !fCommands->Manager())
        return QMainWindow::createPopupMenu();
    return fCommands->Manager()->CreateBarsPopup(this);
}

void TZelvoMainForm::createCommands()
{
    fCommands = new TZelvoMainCommands(this);
    fCommands->AttachToolbar();
}

TZelvoPanels *TZelvoMainForm::Panels() const
{
    return GlobalPanels();
}

TZelvoPanel *TZelvoMainForm::Panel(int side) const
{
    TZelvoPanels *panels = Panels();
    if (panels->Count() == 0)
        return nullptr;
    return side == 0 ? panels->LeftPanel() : panels->RightPanel();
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
    return Panels()->Count() > 0 ? Panels()->ActivePanel() : nullptr;
}

TZelvoListView *TZelvoMainForm::ActiveList() const
{
    TZelvoPanel *panel = ActivePanel();
    return panel ? panel->ListView() : nullptr;
}

TZelvoMainForm::~TZelvoMainForm()
{
    TZelvoPanels *panels = Panels();
    if (const auto &attach = CommandServices().AttachViewers)
        attach(nullptr, nullptr);
    destroyServices();
    disconnectPanelEvents();
    GlobalOperationHandler()->OnOperationExtern = {};
    GlobalOperationHandler()->Clear();
    // The panels go with the collection, before the client area that holds them; the set names
    // go too, so that a later window starts from the default set alone.
    panels->Clear();
    for (const QString &set : panels->PanelSets())
        panels->RemovePanelSet(set);
    panels->SetPanelParent(nullptr);
    panels->SetParameters({});
    if (fShellNotifyId)
        UnregisterShellChangeNotify(fShellNotifyId);
    SetHandOverHandler({});
    SetElevationHandler({});
    SetHelperFailureReporter({});
    QuickHelp().SetOnSetImage({});
    QuickHelp().SetOnMoreInfo({});
    UnregisterTranslatable(this);
}

void TZelvoMainForm::Translate()
{
    // The panels translate themselves: they register on their own.
    QString caption = GetLangText(40072) + u' ' + GetProgramVersion();
    if (QSysInfo::buildCpuArchitecture() == QLatin1String("x86_64"))
        caption += QStringLiteral(" (x64)");
    setWindowTitle(caption);
    updateStatusText();
}

// ---- settings

void TZelvoMainForm::LoadSettings(TTreeFilerNode &settings)
{
    // Linux reports the newest Windows class, whose painting theme is 2.
    const int version = GetWindowsVersion();
    const int defaultTheme = version == 4 ? 1 : version >= 5 ? 2 : 0;
    SetWindowStyle(settings.ReadInteger(QStringLiteral("AeroTheme"), defaultTheme));
    SetTrayIconMode(settings.ReadBool(QStringLiteral("TrayIcon"), false));
    ZelvoColors()->LoadSettings(settings);
    GlobalOperationHandler()->LoadSettings(settings);
    Panels()->LoadSettings(settings);
    // "ToolbarGradient" waits for the toolbar manager; read so that it is listed.
    settings.ReadBool(QStringLiteral("ToolbarGradient"), true);
    fStateTabs->setVisible(settings.ReadBool(QStringLiteral("PanelState"), true));
    applyUpdateUserType(settings.ReadInteger(QStringLiteral("UpdateUserType"), 1));
    fStateTabs->SetBackColor(ZelvoColors()->GetColor(QStringLiteral("ToolbarDock")));
    const bool showStatusBar = settings.ReadBool(QStringLiteral("ShowStatusBar"), true);
    // isHidden, not isVisible: before the window is shown nothing is visible, and a bar switched
    // off would come back with the window.
    if (showStatusBar == statusBar()->isHidden())
        statusBar()->setVisible(showStatusBar);
    ReadFileDebugSwitches(settings);
    const bool sortWas = NaturalSortOrder();
    const bool textsWere[] = {DisplaySizeInBytes(), LongTimeFormat(), StrictTimeCompare()};
    GlobalFolders().LoadSettings(settings);
    const bool textsAre[] = {DisplaySizeInBytes(), LongTimeFormat(), StrictTimeCompare()};
    followListSettings(
        sortWas != NaturalSortOrder(),
        !std::equal(std::begin(textsWere), std::end(textsWere), std::begin(textsAre)));
    LoadOperationDialogSettings(settings);
    GlobalTabStyleList()->LoadSettings(settings);
    if (fSplitter)
        fSplitter->ReadFromFiler(settings);
    QPalette line = fShape1->palette();
    line.setColor(
        QPalette::Window,
        toQColor(AdjustLightness(ZelvoColors()->GetColor(QStringLiteral("StatusBar")), -35)));
    fShape1->setPalette(line);
    fShape1->setVisible(AeroTheme() == 2);
    registerQuickLocateKey(settings);
    if (const auto &load = CommandServices().LoadViewerSettings)
        load(settings);
    if (GlobalSearchAssigned())
        GlobalSearch()->LoadSettings(settings);
    if (settings.GetNodeExists(QStringLiteral("Favorites"))) {
        TZelvoFavoritesSettings &favorites = GlobalFavoritesSettings();
        favorites.ReadSettingsFromFiler(*settings.GetNodeByName(QStringLiteral("Favorites")));
        // Options applied: open favourites follow at once.
        favorites.NotifyConfigChanged();
    }
    try {
        ApplyConfig();
    } catch (const std::exception &e) {
        qWarning("The colours were not applied: %s", e.what());
    }
}

void TZelvoMainForm::followListSettings(bool resort, bool texts)
{
    // Only what changed: an apply that left the list keys alone re-sorts and re-lists nothing.
    if (!resort && !texts)
        return;
    for (int side = 0; side < 2; ++side) {
        TZelvoListView *list = List(side);
        if (!list)
            continue;
        if (texts)
            list->Model().ResetTexts();
        if (resort)
            list->Model().Resort();
    }
}

void TZelvoMainForm::registerQuickLocateKey(TTreeFilerNode &settings)
{
    const QString key = settings.ReadString(QStringLiteral("QuickLocateHotKey"),
                                            QStringLiteral("Ctrl+Alt+Space"));
    // Already held: registering it again would drop it for a moment.
    if (key == fQuickLocateKey && GlobalFavs().HotKeyRegistered())
        return;
    SetQuickLocateKey(key);
}

bool TZelvoMainForm::SetQuickLocateKey(const QString &hotKey)
{
    // The key opens quick access in the active panel, also from another program.
    const auto run = [this] {
        RunDialogHook();
    };
    if (GlobalFavs().RegHotKey(hotKey, run)) {
        fQuickLocateKey = hotKey;
        return true;
    }
    // A failed registration withdraws the one before: the key that worked comes back.
    if (!fQuickLocateKey.isEmpty() && fQuickLocateKey != hotKey)
        GlobalFavs().RegHotKey(fQuickLocateKey, run);
    return false;
}

void TZelvoMainForm::SetWindowStyle(int style)
{
    fAeroTheme = style;
    SetAeroTheme(style);
    if (fShape1)
        fShape1->setVisible(AeroTheme() == 2);
    if (fCommands && fCommands->Toolbar())
        fCommands->Toolbar()->SetAeroTheme(style);
    // Every bar paints by the theme: all of the window again.
    for (QWidget *widget : findChildren<QWidget *>())
        widget->update();
    update();
}

void TZelvoMainForm::ApplyConfig()
{
    Panels()->ApplyConfig();
    const QColor background = toQColor(ZelvoColors()->GetColor(QStringLiteral("Background")));
    QPalette palette = fClientPanel->palette();
    palette.setColor(QPalette::Window, background);
    fClientPanel->setPalette(palette);
    if (fSplitter)
        fSplitter->SetColor(background);
    QPalette status = statusBar()->palette();
    status.setColor(QPalette::WindowText,
                    toQColor(ZelvoColors()->GetColor(QStringLiteral("ToolbarTextColor"))));
    statusBar()->setPalette(status);
    fStateTabs->Reorder(true);
}

void TZelvoMainForm::SetTrayIconMode(bool value)
{
    fTrayIconMode = value;
    // Without a system tray the close box must still close: tray mode then has no effect.
    if (value && QSystemTrayIcon::isSystemTrayAvailable())
        ensureTrayIcon()->show();
    else if (fTrayIcon)
        fTrayIcon->hide();
}

// ---- state

void TZelvoMainForm::ReadFromFiler(TTreeFilerNode &state)
{
    if (!SafeModes.contains(smResetScreen))
        readWindowPosition(state);
    TZelvoPanels *panels = Panels();
    if (state.GetNodeExists(kPanelsNode)) {
        guarded("Panels", [&] {
            TTreeFilerNode *node = state.GetNodeByName(kPanelsNode);
            // The default set's panels are the first two of the collection.
            for (int side = 0; side < 2; ++side)
                fRestored[size_t(side)] = node->GetNodesExists(QStringLiteral("Panel"), side);
            panels->ReadFromFiler(*node);
        });
    }
    if (const auto &read = CommandServices().ReadViewerState) {
        // A missing node reads as an empty one: nothing remembered.
        TTreeFilerNode empty;
        guarded("Viewers", [&] {
            read(state.GetNodeExists(kViewersNode) ? *state.GetNodeByName(kViewersNode) : empty);
        });
    }
    if (fSplitter)
        guarded("Splitter", [&] { fSplitter->ReadFromFiler(state); });
    if (state.GetNodeExists(kStateTabsNode))
        guarded("StateTabs",
                [&] { fStateTabs->ReadFromFiler(*state.GetNodeByName(kStateTabsNode)); });
    if (state.GetNodeExists(kFiltersNode))
        guarded("Filters",
                [&] { TFilterFrame::ReadFromFiler(*state.GetNodeByName(kFiltersNode)); });
    if (GlobalSearchAssigned()) {
        QStringList history;
        if (state.GetNodeExists(kSearchHistoryNode))
            state.ReadStrings(kSearchHistoryNode, history);
        GlobalSearch()->History() = withAllFiles(history);
    }
    // A node that cannot be read leaves the hints as they are; the rest of the state stands.
    if (state.GetNodeExists(kHintsNode))
        guarded("Hints", [&] { QuickHelp().ReadFromFiler(*state.GetNodeByName(kHintsNode)); });
    UpdateStateTabs(panels->Count() > 0 ? panels->ActivePanel() : nullptr);
}

void TZelvoMainForm::readWindowPosition(TTreeFilerNode &state)
{
    QRect bounds = geometry();
    if (state.GetNodeExists(kPositionNode)) {
        TTreeFilerNode *position = state.GetNodeByName(kPositionNode);
        bounds = QRect(position->ReadInteger(QStringLiteral("Left"), bounds.x()),
                       position->ReadInteger(QStringLiteral("Top"), bounds.y()),
                       position->ReadInteger(QStringLiteral("Width"), bounds.width()),
                       position->ReadInteger(QStringLiteral("Height"), bounds.height()));
    }
    // Fully on one monitor: the one that holds its centre, else the primary one.
    SetGeometryOnScreen(this, bounds);
    if (state.ReadBool(QStringLiteral("Maximized"), true))
        setWindowState(windowState() | Qt::WindowMaximized);
    else
        setWindowState(windowState() & ~Qt::WindowMaximized);
}

void TZelvoMainForm::WriteToFiler(TTreeFilerNode &state)
{
    TTreeFilerNode *loaded = fLoadedState.get();
    const bool maximized = isMaximized();
    state.WriteBool(QStringLiteral("Maximized"), maximized);
    const QRect bounds = maximized && normalGeometry().isValid() ? normalGeometry() : geometry();
    TTreeFilerNode *position = state.GetNodeByName(kPositionNode);
    position->WriteInteger(QStringLiteral("Left"), bounds.x());
    position->WriteInteger(QStringLiteral("Top"), bounds.y());
    position->WriteInteger(QStringLiteral("Width"), bounds.width());
    position->WriteInteger(QStringLiteral("Height"), bounds.height());
    state.WriteInteger(QStringLiteral("Monitor"),
                       std::max(0, int(QGuiApplication::screens().indexOf(screen()))));
    TTreeFilerNode *panels = state.GetNodeByName(kPanelsNode);
    Panels()->WriteToFiler(*panels);
    panels->WriteString(kActivePanelSetKey, Panels()->ActivePanelSet());
    if (const auto &write = CommandServices().WriteViewerState)
        write(*state.GetNodeByName(kViewersNode));
    else
        passThrough(loaded, state, kViewersNode);
    if (fSplitter)
        fSplitter->WriteToFiler(state);
    fStateTabs->WriteToFiler(*state.GetNodeByName(kStateTabsNode));
    state.WriteBool(QStringLiteral("PanelState"), fStateTabs->isVisibleTo(this));
    if (GlobalSearchAssigned())
        state.WriteStrings(kSearchHistoryNode, withAllFiles(GlobalSearch()->History()));
    else
        passThrough(loaded, state, kSearchHistoryNode);
    passThrough(loaded, state, QStringLiteral("DisplayDragThroughHint"));
    state.WriteDouble(QStringLiteral("ZelvoVersion"), StateVersion);
    TFilterFrame::WriteToFiler(*state.GetNodeByName(kFiltersNode));
    QuickHelp().WriteToFiler(*state.GetNodeByName(kHintsNode));
    // Nodes other services wrote there stay, after the window's own.
    if (loaded) {
        for (int i = 0; i < loaded->NodeCount(); ++i) {
            const TTreeFilerNode *node = loaded->GetNodeByIndex(i);
            if (!kStateEntries.contains(node->Name(), Qt::CaseInsensitive)
                && !state.GetNodeExists(node->Name()))
                node->AssignTo(*state.AddChild(node->Name()));
        }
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
    if (fCommands)
        fCommands->SaveToolbar(save);
    // The stored searches of earlier runs are read first, so that none is lost by the write.
    if (GlobalSearchAssigned()) {
        QString error;
        if (!GlobalSearch()->Save(&error))
            failures << error;
    }
    if (failures.isEmpty())
        return true;
    ReportSettingsProblem(GetLangText(41960) + QStringLiteral("\n\n")
                          + failures.join(QStringLiteral("\n\n")));
    return false;
}

bool TZelvoMainForm::ApplyOptions()
{
    LoadSettings(ZelvoSettings());
    return SaveState();
}

void TZelvoMainForm::ReloadConfiguration()
{
    TZelvoToolbar *toolbar = fCommands ? fCommands->Toolbar() : nullptr;
    TZelvoBarManager *bars = toolbar ? toolbar->Manager() : nullptr;
    if (bars)
        bars->BeginUpdate();
    const auto resume = qScopeGuard([bars] {
        if (bars) {
            bars->EndUpdate();
            bars->RepaintBars();
        }
    });
    // Each file is read into a tree of its own first: a file that does not load leaves what is
    // in effect, and one that loads replaces it whole (loaded on top, every node would be there
    // twice). A file read now is one the next save may write again.
    TTreeFilerNode state;
    if (QFile::exists(stateFileName()) && state.LoadFromXML(stateFileName())) {
        fKeepStateFile = false;
        fLoadedState = std::make_unique<TTreeFilerNode>();
        state.AssignTo(*fLoadedState);
        ReadFromFiler(state);
    }
    TTreeFilerNode settings;
    if (QFile::exists(settingsFileName()) && settings.LoadFromXML(settingsFileName())) {
        fKeepSettingsFile = false;
        settings.AssignTo(ZelvoSettings());
        LoadSettings(ZelvoSettings());
    }
    if (bars) {
        toolbar->ReadFromFiler();
        toolbar->ApplyConfig();
    }
    // The link buttons of the project tabs, which "TabLinks.xml" may hold.
    if (TZelvoPanels *panels = Panels()) {
        for (int i = 0; i < panels->Count(); ++i) {
            if (TZelvoTabFrame *tabs = panels->GetPanel(i)->ZelvoTabs())
                if (tabs->ButtonGroup() && tabs->ButtonGroup()->ProjectTab())
                    tabs->ButtonGroup()->LoadFromFolder();
        }
    }
}

void TZelvoMainForm::StartupOptions(bool firstStart)
{
    const TZelvoCommandServices &services = CommandServices();
    TZelvoSettings &settings = ZelvoSettings();
    const auto apply = [this] {
        return ApplyOptions();
    };
    const auto reload = [this] {
        ReloadConfiguration();
    };
    if (firstStart) {
        if (!services.ShowOptions)
            return;
        // The wizard sets the look: the theme question never follows it.
        settings.WriteInteger(QStringLiteral("ThemeUpdate"), 1);
        services.ShowOptions(this, true, apply, reload);
        return;
    }
    if (settings.ReadInteger(QStringLiteral("ThemeUpdate"), 0) > 0 || !services.ShowThemeUpdate)
        return;
    settings.WriteInteger(QStringLiteral("ThemeUpdate"), 1);
    services.ShowThemeUpdate(this, apply, reload);
}

QString TZelvoMainForm::stateFileName()
{
    return GetSettingsFile(QStringLiteral("Zelvo"), QStringLiteral(".xml"));
}

QString TZelvoMainForm::settingsFileName()
{
    return GetSettingsFile(QStringLiteral("Settings"), QStringLiteral(".xml"));
}

// ---- reveal, close

void TZelvoMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (fInitialized)
        return;
    fInitialized = true;
    placePanels();
    if (quitAfterReveal())
        qApp->installEventFilter(new TFirstPaintSeen(this, fPaintedOnce));
    fBlend->start();
}

void TZelvoMainForm::reveal()
{
    if (fStarted)
        return;
    fStarted = true;
    CloseSplash();
    // Nothing was listed or painted in the lists before: the shown set's lists start now.
    Panels()->SetActivated();
    if (TZelvoListView *active = ActiveList())
        active->setFocus();
    const bool firstStart = fStartForFirstTime;
    fStartForFirstTime = false;
    // From the event loop, once the window is on screen; never for the start-up benchmark. The
    // copies of saves that did not finish come first (the tests set no wizard: ZELVO_NO_WIZARD=1).
    if (!quitAfterReveal())
        QTimer::singleShot(0, this, [this, firstStart] {
            const QPointer<TZelvoMainForm> alive(this);
            Q_EMIT Revealed();
            if (!alive)
                return;
            OfferRecordedSaveRecoveries(this);
            if (alive && qEnvironmentVariableIntValue("ZELVO_NO_WIZARD") != 1)
                StartupOptions(firstStart);
        });
    if (quitAfterReveal()) {
        // The clock stops once the window is painted, not merely mapped.
        if (!fPaintedOnce)
            repaint();
        std::fputs("shown\n", stdout); // the start-up benchmark stops its clock here
        std::fflush(stdout);
        if (qEnvironmentVariableIsSet("ZELVO_QUIT_WHEN_LISTED")) {
            // Until both lists have their folder listed and painted.
            auto *poll = new QTimer(this);
            connect(poll, &QTimer::timeout, this, [this, poll] {
                for (int side = 0; side < 2; ++side) {
                    TZelvoListView *list = List(side);
                    if (list
                        && (list->DelayUpdatePending() || !list->Model().Busy().isEmpty()
                            || list->Model().ItemCount() == 0))
                        return;
                }
                poll->stop();
                List(0)->viewport()->repaint();
                List(1)->viewport()->repaint();
                // The counts let the benchmark check what was listed.
                std::printf(
                    "listed %d %d\n", List(0)->Model().ItemCount(), List(1)->Model().ItemCount());
                std::fflush(stdout);
                close();
            });
            poll->start(1);
            return;
        }
        close();
    }
}

void TZelvoMainForm::CloseForTermination()
{
    fMustExit = true;
    // Each one dismissed hands the modal state to the one below it; a window that will not go
    // ends the walk rather than spin.
    QWidget *previous = nullptr;
    while (QWidget *modal = QApplication::activeModalWidget()) {
        if (modal == previous || modal == this)
            break;
        previous = modal;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }
    close();
}

bool TZelvoMainForm::FormCloseQuery()
{
    if (fTrayIconMode && fTrayIcon && fTrayIcon->isVisible() && !fMustExit && !fElevating) {
        showMinimized();
        return false;
    }
    // Unsaved pages first: Cancel there keeps the program running (also on a logout's SIGTERM).
    if (const auto &queryEditor = CommandServices().QueryCloseEditorWindow;
        queryEditor && !queryEditor())
        return false;
    if (GlobalOperationHandler()->ProcessesRunning() > 0) {
        if (fElevating)
            return false;
        const std::unique_ptr<TWideMessageForm> dialog = CreateWideMessageDialog(
            GetLangText(40705), TMsgDlgType::mtWarning, {mbYes, mbNo}, this, false);
        // No is the default: Enter keeps the operations running.
        if (QPushButton *no = dialog->CancelButton()) {
            if (QPushButton *yes = dialog->DefaultButton())
                yes->setDefault(false);
            no->setDefault(true);
            no->setFocus();
        }
        return dialog->exec() == mrYes;
    }
    return true;
}

void TZelvoMainForm::FormClose()
{
    // Each viewer window writes its rectangle as it closes: before the state file is written,
    // and while this window still has its place.
    if (const auto &closeViewers = CommandServices().CloseViewerWindows)
        closeViewers();
    if (const auto &closeEditor = CommandServices().CloseEditorWindow)
        closeEditor();
    hide();
    QuickHelp().SetContextHelp(false);
    // A search ended now gets its result file with the write below.
    if (GlobalSearchAssigned())
        GlobalSearch()->StopAndWait(100);
    if (!fElevating)
        SaveState();
    if (fShellNotifyId) {
        UnregisterShellChangeNotify(fShellNotifyId);
        fShellNotifyId = 0;
    }
}

void TZelvoMainForm::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}
