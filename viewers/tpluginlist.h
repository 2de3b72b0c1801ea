#pragma once

#include "platform/sharedlibrary.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <vector>

class TTreeFilerNode;

// The published lister plugin interface as a Linux shared object exports it: window handles are
// X11 window ids in pointer-sized integers, texts are zero-terminated bytes (file names exactly as
// the file system has them), integers are 32-bit.
using TListWindow = std::uintptr_t;
extern "C" {
using TListLoadProc
    = TListWindow (*)(TListWindow parentWin, char *fileToLoad, std::int32_t showFlags);
using TListLoadNextProc = std::int32_t (*)(TListWindow parentWin,
                                           TListWindow pluginWin,
                                           char *fileToLoad,
                                           std::int32_t showFlags);
using TListCloseWindowProc = void (*)(TListWindow listWin);
struct TListDefaultParamStruct;
using TListSetDefaultParamsProc = void (*)(TListDefaultParamStruct *dps);
using TListSendCommandProc
    = std::int32_t (*)(TListWindow listWin, std::int32_t command, std::int32_t parameter);
struct TListRect
{
    std::int32_t Left, Top, Right, Bottom;
};
using TListPrintProc = std::int32_t (*)(TListWindow listWin,
                                        char *fileToPrint,
                                        char *defPrinter,
                                        std::int32_t printFlags,
                                        TListRect *margins);
using TListSearchTextProc
    = std::int32_t (*)(TListWindow listWin, char *searchString, std::int32_t searchParameter);
using TListSearchDialogProc = std::int32_t (*)(TListWindow listWin, std::int32_t findNext);
using TListGetDetectStringProc = void (*)(char *detectString, std::int32_t maxlen);

// What the host tells a plugin at loading: the interface version it speaks (1.50) and the
// plugin's settings file.
struct TListDefaultParamStruct
{
    std::int32_t size;
    std::int32_t PluginInterfaceVersionLow;
    std::int32_t PluginInterfaceVersionHi;
    char DefaultIniName[260];
};
}
static_assert(sizeof(TListDefaultParamStruct) == 272);

// One loaded plugin. PluginWnd is the window of the latest ListLoad (each viewer frame keeps its
// own). Unloads its library when it goes. Main thread.
class TPlugin
{
public:
    TPlugin() = default;
    TPlugin(const TPlugin &) = delete;
    TPlugin &operator=(const TPlugin &) = delete;

    bool Handle() const { return fLibrary.IsLoaded(); }

    QString Path;       // the ".wlx" file
    QString Name;       // its file name without folder and extension
    QString Extensions; // the dotted extensions it claims, ";"-separated, or ""
    TListWindow PluginWnd = 0;

    TListLoadProc ListLoad = nullptr;
    TListLoadNextProc ListLoadNext = nullptr;
    TListCloseWindowProc ListCloseWindow = nullptr;
    TListSetDefaultParamsProc ListSetDefaultParams = nullptr;
    TListSendCommandProc ListSendCommand = nullptr;
    TListPrintProc ListPrint = nullptr;
    TListSearchTextProc ListSearchText = nullptr;
    TListSearchDialogProc ListSearchDialog = nullptr;
    TListGetDetectStringProc ListGetDetectString = nullptr;

private:
    friend class TPluginList;
    Platform::TSharedLibrary fLibrary;
};

// The lister plugins of the "Plugin" folder of the settings folder, loaded once at start-up in the
// byte order of their file names (the first loaded plugin wins an extension, on every start).
// Plugins are trusted code: they run in the program's process. Main thread.
class TPluginList
{
public:
    TPluginList();
    ~TPluginList();
    TPluginList(const TPluginList &) = delete;
    TPluginList &operator=(const TPluginList &) = delete;

    // The settings folder's "Plugin" folder.
    static QString PluginFolder();

    // Loads every "*.wlx" of PluginFolder, each with its own ".ini" beside it.
    void LoadPlugins();
    // Loads one library; null when it does not load (left out, the reason in the log). An empty
    // extensions asks the plugin's detect string.
    TPlugin *
    LoadPlugin(const QString &pluginPath, const QString &iniPath, const QString &extensions);
    // The first plugin in list order that claims the extension; null when none.
    TPlugin *Detect(const QString &extension) const;
    // The user's extension list of each plugin (node "Plugins", value named after the plugin)
    // replaces what detection gave; an empty value keeps it.
    void LoadSettings(TTreeFilerNode &settings);

    TPlugin *GetPlugin(int index) const { return fList[std::size_t(index)].get(); }
    int Count() const { return int(fList.size()); }
    void Clear() { fList.clear(); }

    // The extension list a detect string names: every ext="..." test, in order, case kept.
    static QString ExtensionsFromDetectString(const QByteArray &detect);
    // The struct ListSetDefaultParams gets; false when the ini path (its bytes and a zero) does
    // not fit: a cut path would name another file.
    static bool FillDefaultParams(const QByteArray &iniPath, TListDefaultParamStruct &params);

private:
    std::vector<std::unique_ptr<TPlugin>> fList;
};

// The one plugin list of the program, made at the plugin viewer's registration.
TPluginList &GlobalPluginList();
