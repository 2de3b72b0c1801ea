#pragma once

#include "panel/tzelvopanel.h"
#include "panel/tzelvotool.h"

#include <QPointer>
#include <QString>

class TConsole;
class TZelvoConsoleToolFrame;

// The console tool: a shell docked under a panel, started in the panel's folder once the frame is
// shown, following the panel's folder and moving the panel after its own "cd". A command handed
// over (the path bar's leftover text) is put after the prompt for the user to check and never
// run. When a command the user typed has ended the panel's folder is relisted once. The shell
// ending closes the tool. Main thread only.
class TZelvoConsole : public TZelvoTool, public IZelvoConsoleTool
{
    Q_OBJECT
    ZELVO_TOOL_CLASS(TZelvoConsole, TZelvoTool)

public:
    explicit TZelvoConsole(TZelvoToolHost *host);
    ~TZelvoConsole() override;

    static TZelvoToolOptions GetZelvoToolOptions();

    TZelvoConsoleToolFrame *Frame() const;
    TConsole *Console() const;
    QWidget *GetFrame() const override;
    TToolFramePlacement GetPlacement() const override;
    bool OpenFrame() override;
    void FolderChanged(TZelvoFolder *folder) override;
    void EnumerationFinished() override;
    bool BeforeCloseFrame(bool cancel) override;
    bool ReadFromFiler(TTreeFilerNode &filer) override;
    bool WriteToFiler(TTreeFilerNode &filer) override;
    void SetColor(TColor value) override;

    QString Command() const { return fCommand; }
    // Put on the console's line (replacing what is typed there) once the shell runs.
    void SetCommand(const QString &value);
    void SetCommandText(const QString &text) override { SetCommand(text); }
    bool CommandProcessed() const { return fCommandProcessed; }

    // Starts the shell: once, from the shown frame.
    void StartShell();
    // The shell: $SHELL, else /bin/sh.
    static QString ShellProgram();
    // The panel's folder when it is one on the disk, else the home folder.
    QString StartFolder() const;
    // How many listings of the panel ended while the tool was open (tests watch the relisting).
    int ListingCount() const { return fListingCount; }

private:
    void consoleClosed();
    void consoleFolderChanged();
    void commandEnded();
    void placeCommand();

    QPointer<TZelvoConsoleToolFrame> fFrame; // owned through SetFrame
    QString fCommand;
    bool fCommandProcessed = false;
    int fListingCount = 0;
};

// Registers the tool with the panels' tool classes and withdraws it.
void RegisterConsoleTool();
void UnregisterConsoleTool();
