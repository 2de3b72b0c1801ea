#pragma once

#include "foundation/itranslatable.h"
#include "foundation/ttreefilernode.h"

#include <QMainWindow>

struct TZelvoHandOver;

// The main window. For now it carries what start-up needs of it: it loads the settings and state
// files while it is created (honouring the safe-mode choice), hands the settings to the modules,
// clears the "Starting" mark, closes the splash screen when it is first shown, takes command
// lines handed over by later copies, restarts the program elevated when asked, and saves
// "Zelvo.xml" and "Settings.xml" when it closes. The context-help service keeps its hints in the
// state file's "Hints" node; F1 asks it for the help of the focused control.
class TZelvoMainForm : public QMainWindow, public ITranslatable
{
    Q_OBJECT

public:
    explicit TZelvoMainForm(QWidget *parent = nullptr);
    ~TZelvoMainForm() override;

    // Hands the options tree to every module that reads options; runs at start-up and whenever
    // the options are applied.
    void LoadSettings(TTreeFilerNode &settings);
    // Writes "Zelvo.xml" and "Settings.xml" into the settings folder, each whole or not at all;
    // a file that was damaged at start is not written. What fails is told to the user; false
    // then.
    bool SaveState();
    void ReadFromFiler(TTreeFilerNode &state);
    void WriteToFiler(TTreeFilerNode &state) const;
    void Translate() override;

    // True when no settings file was there at start.
    bool StartForFirstTime() const { return fStartForFirstTime; }
    // The painting theme read from "AeroTheme".
    int AeroTheme() const { return fAeroTheme; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void readWindowPosition(TTreeFilerNode &state);
    void RestartElevated();
    void HandOver(const TZelvoHandOver &handOver);

    void OneSecondTimer();
    static QString stateFileName();
    static QString settingsFileName();

    quint32 fShellNotifyId = 0;
    bool fStartForFirstTime = true;
    bool fElevating = false;
    bool fRevealed = false;
    // A file that failed to load is not saved over (the user may still recover it).
    bool fKeepStateFile = false;
    bool fKeepSettingsFile = false;
    int fAeroTheme = 2;
};
