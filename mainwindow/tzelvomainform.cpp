#include "mainwindow/tzelvomainform.h"

#include "controls/aeropaint.h"
#include "controls/tquickhelp.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvocontainers.h"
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

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

const int kStateVersion = 7; // "ZelvoVersion" of the state tree; older trees mean a first start
const QString kHintsNode = QStringLiteral("Hints"); // the context-help service's node

bool quitAfterReveal()
{
    // Start-up benchmark: leave as soon as the window is on screen.
    return qEnvironmentVariableIsSet("ZELVO_QUIT_AFTER_SHOW");
}

} // namespace

TZelvoMainForm::TZelvoMainForm(QWidget *parent)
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
    LoadSettings(settings);
    ReadFromFiler(state);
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

void TZelvoMainForm::OneSecondTimer()
{
    // Storages left idle and unlocked are closed.
    GlobalFolders().Storages().Flush();
}

TZelvoMainForm::~TZelvoMainForm()
{
    GlobalOperationHandler()->Clear();
    if (fShellNotifyId)
        UnregisterShellChangeNotify(fShellNotifyId);
    SetHandOverHandler({});
    SetElevationHandler({});
    UnregisterTranslatable(this);
}

void TZelvoMainForm::Translate()
{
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
    // Folders handed over open in the active panel once panels exist; for now the copy that was
    // asked for comes to the front.
    Q_UNUSED(handOver);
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
