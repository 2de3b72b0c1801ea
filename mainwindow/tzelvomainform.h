#pragma once

#include "foundation/itranslatable.h"
#include "foundation/ttreefilernode.h"
#include "panel/tzelvopanel.h"

#include <QMainWindow>
#include <QPointer>

#include <array>

class QSplitter;
class TZelvoFile;
class TZelvoHistory;
class TZelvoListView;
struct TZelvoHandOver;

// The folders the two panels start in, as the program's parameters name them (bytes, so that a
// name that is not UTF-8 still opens). Empty: the home folder.
struct TZelvoStartFolders
{
    QByteArray Left;
    // A file of Left to focus there; empty for none.
    QByteArray LeftFocus;
    QByteArray Right;
};

// The main window. For now it carries what start-up needs of it: it loads the settings and state
// files while it is created (honouring the safe-mode choice), hands the settings to the modules,
// clears the "Starting" mark, closes the splash screen when it is first shown, takes command
// lines handed over by later copies, restarts the program elevated when asked, and saves
// "Zelvo.xml" and "Settings.xml" when it closes. The context-help service keeps its hints in the
// state file's "Hints" node; F1 asks it for the help of the focused control.
//
// Until the panel collection exists, the window shows two file panels side by side and answers
// for the collection itself: each panel's neighbour is the other one, and activating one makes
// the other inactive. Each panel keeps its own history and its state under "Left" or "Right";
// the lists list their folders once the window has been revealed.
class TZelvoMainForm : public QMainWindow, public ITranslatable, public IZelvoPanelHost
{
    Q_OBJECT

public:
    explicit TZelvoMainForm(const TZelvoStartFolders &start = {}, QWidget *parent = nullptr);
    ~TZelvoMainForm() override;

    // The start folders of the program's parameters (without the program itself): "/ELEVATE"
    // followed by the left and right folders names both; otherwise the first parameter that is
    // not a "/lang:" option names the left one: a folder, or a file, whose folder opens with the
    // file focused. A relative path is taken in workingFolder; a path that does not exist is left
    // out (the home folder then).
    static TZelvoStartFolders StartFolders(const QList<QByteArray> &params,
                                           const QByteArray &workingFolder);

    // The panels, left (0) and right (1), and their lists and histories; null once gone (a test
    // may replace the central widget).
    TZelvoPanel *Panel(int side) const { return fPanels[size_t(side)]; }
    TZelvoListView *List(int side) const;
    TZelvoHistory *History(int side) const;
    // The active panel (the left one at start) and its list.
    TZelvoPanel *ActivePanel() const;
    TZelvoListView *ActiveList() const;

    // IZelvoPanelHost
    int NoDelayUpdate() const override { return fNoDelayUpdate; }
    QList<TZelvoPanel *> Panels() const override;
    TZelvoPanel *Neighbour(const TZelvoPanel *panel) const override;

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

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createCommands();
    void createPanels();
    // The command line's folders win over the restored ones; a panel that was not restored opens
    // the home folder.
    void openStartFolders(const TZelvoStartFolders &start);
    // Shows folder in the list (before the reveal it is only recorded), focus focused; false when
    // no folder class takes it.
    bool openFolder(TZelvoListView *list, const QByteArray &folder, const QByteArray &focus);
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
    // Above 0 while panels are made or restored.
    int fNoDelayUpdate = 0;
    QPointer<QSplitter> fSplitter;
    std::array<QPointer<TZelvoPanel>, 2> fPanels;
    // Restored from the state file (it chose the panel's folder).
    std::array<bool, 2> fRestored{};
};
