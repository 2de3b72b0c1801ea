// Zelvo's entry point: the modules' registration in their fixed order, the single-instance
// check, the language, the safe-mode offer, the splash screen, then the main window until it
// closes; the modules' clean-up runs in reverse order.
#include "app/commandline.h"
#include "app/imagepluginwarmup.h"
#include "app/programicon.h"
#include "app/zelvomodules.h"

#include "controls/tzelvostyle.h"

#include "foundation/languages.h"
#include "foundation/programversion.h"
#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"
#include "foundation/ui/startupdialogs.h"
#include "foundation/ui/tzelvoresetform.h"
#include "foundation/ui/tzelvosplashform.h"
#include "foundation/zelvootherinstance.h"
#include "mainwindow/texceptiondialog.h"
#include "mainwindow/tzelvoapplication.h"
#include "mainwindow/tzelvomainform.h"
#include "platform/fontconfigwarmup.h"
#include "platform/terminationsignals.h"

#include <QApplication>
#include <QPointer>

#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// An elevated restart names its two panel folders and skips the instance check.
bool isElevatedRestart(const QStringList &params)
{
    return params.size() > 1 && params.first() == QLatin1String("/ELEVATE");
}

// Tells the copy that asked for the elevation (pkexec's parent) that this one runs, then lets
// go of that pipe: its reader ends soon, and a later write must not kill this copy.
void announceElevatedStart()
{
    std::fputs("elevated\n", stdout);
    std::fflush(stdout);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
}

// The working folder as the system names it; empty when it is gone.
QByteArray workingFolder()
{
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? QByteArray(buffer) : QByteArray();
}

} // namespace

int main(int argc, char *argv[])
{
    if (const std::optional<int> exitCode = HandleCommandLine(argc, argv))
        return *exitCode;
    Platform::StartFontConfigWarmUp();
    // The web viewer's engine, loaded at the first page, needs contexts shared from the start.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TZelvoApplication app(argc, argv);
    QApplication::setStyle(new TZelvoStyle);
    // Joined before the application object goes: a copy that hands over ends while the warm-up
    // may still be loading, and Qt's font clean-up must not run beside it.
    struct JoinWarmUp
    {
        ~JoinWarmUp() { Platform::FinishFontConfigWarmUp(); }
    } joinWarmUp;
    QApplication::setApplicationName(QStringLiteral("Zelvo"));
    QApplication::setApplicationVersion(GetProgramVersion());
    // Pictures decoded while the modules start: the program's icon, and the splash's.
    StartProgramIconWarmUp();
    StartSplashPictureWarmUp();
    struct JoinPictures
    {
        ~JoinPictures()
        {
            FinishProgramIconWarmUp();
            FinishSplashPictureWarmUp();
        }
    } joinPictures;

    try {
        InitializeModules();
    } catch (const std::exception &e) {
        // A module the program cannot run without (the archive library, say) ends the start.
        const QString reason = QString::fromUtf8(e.what());
        std::fprintf(stderr, "zelvo: %s\n", qPrintable(reason));
        SetProgramIcon();
        ShowSettingsProblem(reason);
        FinalizeModules();
        return 1;
    }
    SetProgramIcon(); // before the first window
    struct CleanUp
    {
        ~CleanUp() { FinalizeModules(); }
    } cleanUp;

    CheckSettingsFolder(); // told once here; the program then goes on without its settings
    try {
        const QString log = GetSettingsFile(QStringLiteral("Exception"), QStringLiteral(".log"));
        // Another user's settings folder (root started on it) gets no log of ours either.
        RegisterExceptionHandlers(IsInForeignSettingsFolder(log) ? QString() : log);
    } catch (const std::exception &) {
        RegisterExceptionHandlers(QString()); // no settings folder: reports are shown, not logged
    }
    struct UnregisterHandlers
    {
        ~UnregisterHandlers() { UnregisterExceptionHandlers(); }
    } unregisterHandlers;
    const QStringList params = QApplication::arguments().mid(1);
    // The application object has taken its own options out of argv; the rest go over as bytes.
    QList<QByteArray> rawParams;
    for (int i = 1; i < argc; ++i)
        rawParams.append(QByteArray(argv[i]));
    bool startNotFinished = false;
    if (isElevatedRestart(params))
        announceElevatedStart();
    else if (CheckOtherInstance(startNotFinished, rawParams))
        return 0;
    // Joined however the program ends; started once the window is on screen (below).
    struct JoinImagePlugins
    {
        ~JoinImagePlugins() { FinishImagePluginWarmUp(); }
    } joinImagePlugins;
    LoadLanguageFromCommandLine(params, QStringLiteral("EN"), true);
    // The first text drawn (the safe-mode offer or the splash) needs the font configuration:
    // waiting for the warm-up's copy costs less than reading a second one beside it.
    Platform::FinishFontConfigWarmUp();
    ShowSafeModeOffer(startNotFinished);
    if (SplashEnabled)
        ShowSplash();

    // Installed before the main form is built: the form marks the start as finished while it is
    // built, and a logout from then on must close the program as the user would, not kill it.
    QPointer<TZelvoMainForm> guard;
    bool terminated = false;
    Platform::InstallTerminationHandler([&guard, &terminated](int) {
        // A logout or kill closes the program as the user would, saving its state.
        terminated = true;
        if (guard)
            guard->CloseForTermination();
        else
            QApplication::quit();
    });
    TZelvoMainForm mainForm(TZelvoMainForm::StartFolders(rawParams, workingFolder()));
    guard = &mainForm;
    // The image plugins (twenty libraries) load for the viewers once the window is on screen:
    // loaded beside the start, they held the loader's lock that the start's own threads and
    // plugins then waited for.
    QObject::connect(&mainForm, &TZelvoMainForm::Revealed, [] { StartImagePluginWarmUp(); });
    if (terminated) {
        // Told while the form was built (its splash steps let events through): close at once.
        mainForm.close();
        return 0;
    }
    mainForm.show();
    return app.exec();
}
