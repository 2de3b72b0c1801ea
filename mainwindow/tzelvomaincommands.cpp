/*
 * Builds the main window's commands, menus and bars from static tables and carries out the
 * commands. The constructor makes the items, links them and leaves the bar manager's update open;
 * AttachToolbar binds the shared toolbar and closes it. A click first ends a rename being typed,
 * then finds the command by its item's name and calls its handler. Handlers work on the active,
 * inactive, left or right panel: they start operations through start, open tools by class name or
 * call a hook in CommandServices. Item names join all the tables, so they have to agree.
 */
#include "mainwindow/tzelvomaincommands.h"

#include "controls/tquickhelp.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvooperationextraoptions.h"
#include "foundation/browserlauncher.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/toperationtypesmodule.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvosettings.h"
#include "foundation/ui/tzelvosplashform.h"
#include "foundation/ui/widemessagedlg.h"
#include "mainwindow/m3uplaylist.h"
#include "mainwindow/tprinterchooser.h"
#include "mainwindow/tzelvomainform.h"
#include "operations/tzelvooperation.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/ui/tzelvoundodialog.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvopanels.h"
#include "panel/tzelvotab.h"
#include "panel/tzelvotabs.h"
#include "panel/tzelvotool.h"
#include "platform/printservice.h"
#include "tools/toolbar/tzelvobarcustomizationform.h"
#include "tools/tzelvobarcontrol.h"
#include "tools/tzelvobarmanager.h"
#include "tools/tzelvobutton.h"
#include "tools/tzelvotoolbar.h"
#include "tools/zelvoshortcuts.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>

#include <utility>

namespace {

using TCommand = TZelvoMainCommands::TCommand;
using TNeed = TZelvoMainCommands::TNeed;

// A shortcut is one number: a key code with these modifier bits or-ed in, as in kShift | F(8).
constexpr int kShift = ZelvoShortCutShift;
constexpr int kCtrl = ZelvoShortCutCtrl;
constexpr int kAlt = ZelvoShortCutAlt;

// The codes of the function keys follow one another, so F(5) is VK_F1 + 4.
constexpr int F(int n)
{
    return VK_F1 + n - 1;
}

// The tool classes of the commands, by the names they register under.
constexpr const char *kFolderSizeTool = "TFolderSizeTool";
constexpr const char *kDriveSelectTool = "TZelvoDriveSelectTool";
constexpr const char *kQuickViewTool = "TZelvoQuickViewTool";
constexpr const char *kTreeTool = "TZelvoTreeTool";
constexpr const char *kSearchTool = "TZelvoSearchTool";
constexpr const char *kFavoritesTool = "TZelvoFavoritesTool";
constexpr const char *kDropStack = "TZelvoDropStack";
constexpr const char *kConsole = "TZelvoConsole";
constexpr const char *kQuickLocateTool = "TZelvoFavLocate";
constexpr const char *kPanelSearchTool = "TZelvoPanelSearchTool";
constexpr const char *kSelectTool = "TZelvoSelectTool";
constexpr const char *kSplitOperation = "TZelvoSplitOperation";
constexpr const char *kMergeOperation = "TZelvoMergeOperation";
constexpr const char *kSFXOperation = "TZelvoCreateSFXOperation";
constexpr const char *kFileListOperation = "TZelvoFileListOperation";
constexpr const char *kSyncOperation = "TZelvoSyncOperation2";
constexpr const char *kConvertOperation = "TZelvoConvertOperation";

// The answer to an operation no registered class takes for the chosen items.
constexpr int kNotSupportedTextId = 42170;
// What a refused split, merge or file list says: what the command needs.
constexpr int kTextCannotSplit = 42632;
constexpr int kTextMergeFirstPart = 42633;
constexpr int kTextFileListOnDisk = 42634;
constexpr int kTextSFXFromZip = 42770;

// The sub-items; their links come from the menu table.
struct TSubItem
{
    const char *Name;
    int CaptionId;
};
// createItems makes one empty sub-item for each of these names, and createMenusAndBars looks them
// up by the names in MenuTable, so a menu added there needs a row here as well.
const TSubItem kSubItems[] = {{"btnFilesMenu", 30185},
                              {"btnSelect", 40817},
                              {"btnPanelMenu", 40039},
                              {"btnOptionsMenu", 30018},
                              {"btnHelpMenu2", 40032},
                              {"btnPanelLeft", 40701},
                              {"btnPanelRight", 40702}};

// The items named "Files" go into the second category of the customisation dialog.
bool isFileCommand(const char *name)
{
    // The list is built at the first call and kept. A new file command stays in the first category
    // until its name is added here.
    static const QStringList files
        = {QStringLiteral("btnCopyFiles"),      QStringLiteral("btnMoveFiles"),
           QStringLiteral("btnNewFolder"),      QStringLiteral("btnDeleteFiles"),
           QStringLiteral("btnDeleteFinal"),    QStringLiteral("btnAttr"),
           QStringLiteral("btnCompress"),       QStringLiteral("btnCompressHere"),
           QStringLiteral("btnDecompress"),     QStringLiteral("btnDecompressHere"),
           QStringLiteral("btnCopyDirect"),     QStringLiteral("btnZipAndMail"),
           QStringLiteral("btnAdvancedRename"), QStringLiteral("btnLink"),
           QStringLiteral("btnEncrypt"),        QStringLiteral("btnDecrypt"),
           QStringLiteral("btnSplit"),          QStringLiteral("btnMerge"),
           QStringLiteral("btnSelfExtractor"),  QStringLiteral("btnCreateFileList"),
           QStringLiteral("btnConvertAudio"),   QStringLiteral("btnSync"),
           QStringLiteral("btnRenameFile"),     QStringLiteral("btnViewFile"),
           QStringLiteral("btnEdit"),           QStringLiteral("btnExternalViewer"),
           QStringLiteral("btnOpenEditor"),     QStringLiteral("btnTextEdit")};
    return files.contains(QLatin1String(name));
}

// The caption of a language text: a text may carry its long hint after a "|".
QString captionOf(int id)
{
    // A text such as "Copy|Copies the files" gives "Copy"; one without a "|" is returned whole.
    return GetLangText(id).section(u'|', 0, 0);
}

// Takes all that follows the first "|". A text without one, or with nothing after it, serves as
// its own hint, so "Copy|Copies the files" gives "Copies the files" and "Copy" gives "Copy".
QString hintOf(int id)
{
    const QString text = GetLangText(id);
    const QString longHint = text.section(u'|', 1);
    return longHint.isEmpty() ? text.section(u'|', 0, 0) : longHint;
}

// The overrides called "direct": no dialog, non-stop, a conflict renames.
std::unique_ptr<TZelvoOperationExtraOptions> directOptions()
{
    // Each caller gets an object of its own, because start moves the options on into the
    // operation.
    auto options = std::make_unique<TZelvoOperationExtraOptions>();
    options->SetExecuteDirect(true);
    options->SetNonStop(true);
    options->SetNonStopConflict(nscRename);
    return options;
}

// Searches the handler's list by class name on every call, so a class registered later is found
// the next time. Empty entries are passed over, and null means that no class has the name.
const TZelvoOperationClass *registeredOperationClass(const QString &className)
{
    TZelvoOperationHandler *handler = GlobalOperationHandler();
    for (int i = 0; i < handler->OperationCount(); ++i) {
        const TZelvoOperationClass *operationClass = handler->GetOperationClass(i);
        if (operationClass && operationClass->ClassName() == className)
            return operationClass;
    }
    return nullptr;
}

TZelvoCommandServices &services()
{
    return CommandServices();
}

} // namespace

// One set of hooks for the whole program, created at the first call and returned by reference. The
// code here only reads the hooks, and an empty one normally leaves its command disabled. A hook
// set after the commands were built needs another UpdateCommandStates before its item can be used.
TZelvoCommandServices &CommandServices()
{
    static TZelvoCommandServices instance;
    return instance;
}

const char *const TZelvoMainCommands::HomePage = "https://zelvo.example.org/";
const char *const TZelvoMainCommands::QuestionsPage = "https://zelvo.example.org/questions";
const char *const TZelvoMainCommands::FaultsPage = "https://zelvo.example.org/faults";
const char *const TZelvoMainCommands::FAQPage = "https://zelvo.example.org/faq";
const char *const TZelvoMainCommands::SupportMail = "support@zelvo.example.org";

// Each row ties an item name to its shortcut, texts, handler and, where it has one, the condition
// for being enabled. createItems, Translate, UpdateCommandStates and FindCommand all go through
// these rows. The name is the key and has to be unique, since FindCommand stops at the first
// match. A caption id of 0 means that the caption written in the row stays, as for "Favorites".
const std::vector<TCommand> &TZelvoMainCommands::CommandTable()
{
    using M = TZelvoMainCommands;
    static const std::vector<TCommand> table = {
        // File operations.
        {"btnCopyFiles", F(5), 40019, 0, "", &M::btnCopyFilesClick},
        {"btnMoveFiles", F(6), 40036, 0, "", &M::btnMoveFilesClick},
        {"btnNewFolder", F(7), 40037, 0, "", &M::btnNewFolderClick},
        {"btnDeleteFiles", F(8), 40023, 0, "", &M::btnDeleteFilesClick},
        {"btnDeleteFinal", kShift | F(8), 40946, 0, "", &M::btnDeleteFinalClick},
        {"btnAttr", F(11), 40011, 0, "", &M::btnAttrClick},
        {"btnCompress", F(12), 40017, 0, "", &M::btnCompressClick},
        {"btnCompressHere", kShift | F(12), 41088, 0, "", &M::btnCompressHereClick},
        {"btnDecompress", kAlt | VK_RETURN, 40635, 0, "", &M::btnDecompressClick},
        {"btnDecompressHere", kCtrl | F(12), 41338, 0, "", &M::btnDecompressHereClick},
        {"btnCopyDirect", kShift | F(5), 41087, 0, "", &M::btnCopyDirectClick},
        {"btnZipAndMail", 0, 41086, 0, "", &M::btnZipAndMailClick},
        {"btnAdvancedRename",
         kShift | F(6),
         41107,
         0,
         "",
         &M::btnAdvancedRenameClick,
         TNeed::Service,
         nullptr,
         [] {
             // Conditions are functions and not values because the table is built once: they are
             // asked again at each UpdateCommandStates, so a service set later can still enable
             // its command.
             return services().AdvancedRenameOperation != nullptr;
         }},
        {"btnLink", kShift | F(9), 40089, 0, "", &M::btnLinkClick},
        // No operation class of this program encrypts.
        {"btnEncrypt", 0, 40091, 0, "", &M::btnEncryptClick, TNeed::Never},
        {"btnDecrypt", 0, 40021, 0, "", &M::btnDecryptClick, TNeed::Never},
        {"btnSplit", 0, 40052, 0, "", &M::btnSplitClick, TNeed::OperationClass, kSplitOperation},
        {"btnMerge", 0, 40035, 0, "", &M::btnMergeClick, TNeed::OperationClass, kMergeOperation},
        {"btnSelfExtractor",
         0,
         40020,
         0,
         "",
         &M::btnSelfExtractorClick,
         TNeed::OperationClass,
         kSFXOperation},
        {"btnCreateFileList",
         kCtrl | 'L',
         41350,
         0,
         "",
         &M::btnCreateFileListClick,
         TNeed::OperationClass,
         kFileListOperation},
        {"btnConvertAudio",
         0,
         40096,
         0,
         "",
         &M::btnConvertAudioClick,
         TNeed::OperationClass,
         kConvertOperation},
        {"btnSync",
         kCtrl | 'Y',
         40053,
         0,
         "",
         &M::btnSynchronizeClick,
         TNeed::OperationClass,
         kSyncOperation},
        // Panel and view commands.
        {"btnRenameFile", F(2), 40046, 0, "", &M::btnRenameFileClick},
        {"btnViewFile",
         F(3),
         40056,
         0,
         "",
         &M::btnViewFileClick,
         TNeed::Service,
         nullptr,
         [] {
             return bool(services().OpenViewer);
         }},
        {"btnEdit",
         F(4),
         40027,
         0,
         "",
         &M::btnEditClick,
         TNeed::Service,
         nullptr,
         [] {
             // Either editor is enough to enable the command, so it works with an external editor
             // alone. btnEditClick applies the same two choices, the external one first.
             return bool(services().OpenEditor) || !externalEditor().isEmpty();
         }},
        {"btnExternalViewer",
         kShift | F(3),
         40938,
         0,
         "",
         &M::btnExternalViewerClick,
         TNeed::Service,
         nullptr,
         [] {
             return bool(services().SelectExternalViewer);
         }},
        {"btnOpenEditor",
         kCtrl | F(4),
         40884,
         0,
         "",
         &M::btnOpenEditorClick,
         TNeed::Service,
         nullptr,
         [] {
             // An external editor alone is enough here too, since btnOpenEditorClick can start it
             // without a file.
             return bool(services().EditFileInEditor) || !externalEditor().isEmpty();
         }},
        {"btnTextEdit",
         kShift | F(4),
         40700,
         0,
         "",
         &M::btnTextEditClick,
         TNeed::Service,
         nullptr,
         [] {
             // An external editor does not count here, unlike for btnEdit and btnOpenEditor:
             // btnTextEditClick uses this hook and nothing else.
             return bool(services().EditFileInEditor);
         }},
        {"btnCalcSizes",
         F(9),
         40012,
         0,
         "",
         &M::btnCalculateSizeClick,
         TNeed::ToolClass,
         kFolderSizeTool},
        {"btnQuit", F(10), 40042, 0, "", &M::btnQuitClick},
        {"btnRefresh", kCtrl | 'R', 30007, 0, "", &M::btnRefreshClick},
        {"btnSamePath", kShift | VK_RETURN, 40047, 0, "", &M::btnSamePathClick},
        {"btnSwitchPanels", kCtrl | kShift | 'S', 41016, 0, "", &M::btnSwitchPanelsClick},
        {"btnSelectAll", 0, 40494, 0, "", &M::btnSelectAllClick},
        {"btnDeselectAll", 0, 40495, 0, "", &M::btnDeselectAllClick},
        {"btnInvertSelection", 0, 40496, 0, "", &M::btnInvertSelectionClick},
        {"btnSelectSameExtension", 0, 40638, 0, "", &M::btnSelectSameExtensionClick},
        {"dxBarLargeButton3", kAlt | 'H', 0, 0, "Toggle hidden files", &M::dxBarLargeButton3Click},
        {"dxBarLargeButton1", kCtrl | 'W', 41192, 0, "", &M::dxBarLargeButton1Click},
        {"btnQuickAccess", 0, 41375, 0, "", &M::btnQuickAccessClick},
        {"btnCDProject",
         0,
         40013,
         0,
         "",
         &M::btnCDProjectClick,
         TNeed::Service,
         nullptr,
         [] {
             return bool(services().CreateDiscProjectRoot);
         }},
        {"btnNewTextFile", kShift | F(2), 40038, 0, "", &M::btnNewTextFileClick},
        {"btnPrint", 0, 40945, 0, "", &M::btnPrintClick},
        {"btnSlideShow",
         kCtrl | 'S',
         40050,
         0,
         "",
         &M::btnSlideShowClick,
         TNeed::Service,
         nullptr,
         [] {
             return bool(services().ShowSlideShow);
         }},
        {"btnPlayList", 0, 40040, 0, "", &M::btnPlayListClick},
        {"btnCompareFolders", 0, 40015, 0, "", &M::btnCompareFoldersClick},
        {"btnCompareTextFiles",
         0,
         40016,
         0,
         "",
         &M::btnCompareTextFilesClick,
         TNeed::Service,
         nullptr,
         [] {
             return bool(services().CompareTextFiles);
         }},
        {"btnCompareFiles", 0, 40014, 0, "", &M::btnCompareTextFilesClick},
        // Tools, options and help.
        {"btnOptions",
         0,
         30018,
         0,
         "",
         &M::btnOptionsClick,
         TNeed::Service,
         nullptr,
         [] {
             return bool(services().ShowOptions);
         }},
        {"btnUndo", kCtrl | 'Z', 41141, 0, "", &M::btnUndoClick},
        {"btnRedo", kCtrl | kShift | 'Z', 41142, 0, "", &M::btnRedoClick},
        // An administrator has nothing to restart into.
        {"btnElevate",
         0,
         41283,
         0,
         "",
         &M::btnElevateClick,
         TNeed::Service,
         nullptr,
         [] {
             return !IsUserAdmin();
         }},
        {"btnAddNetwork", 0, 40009, 40010, "", &M::btnAddNetworkClick, TNeed::Never},
        {"btnRemoveNetwork", 0, 40044, 40045, "", &M::btnRemoveNetworkClick, TNeed::Never},
        {"btnQuickHelp", 0, 0, 0, "", &M::btnQuickHelpClick},
        {"btnUpdate",
         0,
         40055,
         0,
         "",
         &M::btnUpdateClick,
         TNeed::Service,
         nullptr,
         [] {
             return bool(services().CheckForUpdate);
         }},
        {"btnAbout", 0, 30131, 0, "", &M::btnAboutClick},
        {"btnMirel", 0, 40026, 0, "", &M::btnMirelClick},
        {"btnAskQuestion", 0, 41372, 0, "", &M::btnAskQuestionClick},
        {"btnForum", 0, 41373, 0, "Post bug", &M::btnForumClick},
        {"btnFAQ", 0, 41374, 0, "", &M::btnFAQClick},
        {"btnMail", 0, 40034, 0, "", &M::btnMailClick},
        // The tool commands.
        {"btnSelectGroup", 0, 40636, 0, "", &M::btnSelectGroupClick, TNeed::ToolClass, kSelectTool},
        {"btnDeselectGroup",
         0,
         40637,
         0,
         "",
         &M::btnDeselectGroupClick,
         TNeed::ToolClass,
         kSelectTool},
        {"btnDrivesLeft",
         kAlt | F(1),
         40024,
         0,
         "",
         &M::btnDrivesLeftClick,
         TNeed::ToolClass,
         kDriveSelectTool},
        {"btnDrivesRight",
         kAlt | F(2),
         40025,
         0,
         "",
         &M::btnDrivesRightClick,
         TNeed::ToolClass,
         kDriveSelectTool},
        {"btnQuickView",
         kAlt | F(3),
         40041,
         0,
         "",
         &M::btnQuickViewClick,
         TNeed::ToolClass,
         kQuickViewTool},
        {"btnTreeView",
         kCtrl | kShift | 'W',
         40054,
         0,
         "",
         &M::btnTreeViewClick,
         TNeed::ToolClass,
         kTreeTool},
        {"btnSearch", kCtrl | 'F', 40048, 0, "", &M::btnSearchClick, TNeed::ToolClass, kSearchTool},
        {"btnSearchResults",
         0,
         0,
         0,
         "Search results",
         &M::btnSearchResultsClick,
         TNeed::Service,
         nullptr,
         [] {
             return bool(services().CreateSearchRootItem);
         }},
        {"btnFavorites",
         kCtrl | 'I',
         0,
         0,
         "Favorites",
         &M::btnFavoritesClick,
         TNeed::ToolClass,
         kFavoritesTool},
        {"btnClipBox",
         kCtrl | 'B',
         41017,
         0,
         "",
         &M::btnClipBoxClick,
         TNeed::ToolClass,
         kDropStack},
        {"btnConsole", kCtrl | 'E', 40018, 0, "", &M::btnConsoleClick, TNeed::ToolClass, kConsole},
        {"btnQuickLocate",
         kCtrl | kShift | 'L',
         42962,
         0,
         "",
         &M::btnQuickLocateClick,
         TNeed::ToolClass,
         kQuickLocateTool},
        {"dxBarLargeButton2",
         kAlt | 'F',
         0,
         0,
         "Search in Panel",
         &M::dxBarLargeButton2Click,
         TNeed::ToolClass,
         kPanelSearchTool},
        {"btnFTP",
         0,
         40030,
         0,
         "",
         &M::btnFTPClick,
         TNeed::Service,
         nullptr,
         [] {
             return bool(services().ToggleFTPFolder);
         }},
        {"btnVirtual",
         0,
         0,
         0,
         "Virtual",
         &M::btnVirtualClick,
         TNeed::Service,
         nullptr,
         [] {
             return bool(services().OpenVirtualRoot);
         }},
        {"btnNetConnect",
         kCtrl | 'N',
         41089,
         0,
         "",
         &M::btnNetConnectClick,
         TNeed::Service,
         nullptr,
         [] {
             return bool(services().ShowNetConnect);
         }},
        {"btnHelp",
         F(1),
         40031,
         0,
         "",
         &M::btnHelpClick,
         TNeed::Service,
         nullptr,
         [] {
             return bool(services().ShowCommandHelp);
         }},
    };
    return table;
}

// The built-in bars. The item names have to exist in CommandTable or among the sub-items, and "|"
// is no item but a mark that the next one begins a group. createMenusAndBars builds the bars from
// these rows and FreshBarLinks reads the same rows for the customisation dialog, so a change here
// reaches both.
const std::vector<TZelvoMainCommands::TBar> &TZelvoMainCommands::BarTable()
{
    static const std::vector<TBar> table = {
        {"BarMenu",
         40006,
         Qt::TopToolBarArea,
         0,
         true,
         true,
         true,
         {"btnFilesMenu",
          "btnSelect",
          "btnPanelMenu",
          "btnOptionsMenu",
          "btnHelpMenu2",
          "btnQuickHelp"}},
        {"BarStandard",
         41158,
         Qt::TopToolBarArea,
         1,
         true,
         false,
         false,
         {"btnQuickAccess",
          "btnConsole",
          "btnClipBox",
          "btnSearch",
          "btnSync",
          "|",
          "btnFTP",
          "btnNetConnect",
          "|",
          "btnZipAndMail",
          "btnSelfExtractor",
          "|",
          "btnSplit",
          "btnMerge",
          "|",
          "btnEncrypt",
          "btnDecrypt",
          "|",
          "btnSlideShow",
          "btnPlayList",
          "|",
          "btnCompareTextFiles",
          "btnForum",
          "btnUpdate"}},
        {"barHelpSupport",
         41159,
         Qt::TopToolBarArea,
         1,
         true,
         false,
         false,
         {"btnMirel", "btnForum", "btnMail"}},
        {"barMedia",
         41161,
         Qt::TopToolBarArea,
         2,
         false,
         false,
         false,
         {"btnSlideShow", "btnQuickView", "btnConvertAudio", "btnPlayList"}},
        {"barFileOperations",
         41162,
         Qt::TopToolBarArea,
         2,
         false,
         false,
         false,
         {"btnNewTextFile",
          "btnTextEdit",
          "btnPrint",
          "btnDeleteFinal",
          "btnCopyDirect",
          "btnSync",
          "btnCompressHere"}},
        {"barExtra",
         41160,
         Qt::TopToolBarArea,
         3,
         false,
         false,
         false,
         {"btnSwitchPanels",
          "btnTreeView",
          "btnSamePath",
          "|",
          "btnCompareFolders",
          "btnCompareFiles",
          "btnCompareTextFiles"}},
        {"BarTools",
         40005,
         Qt::BottomToolBarArea,
         0,
         true,
         true,
         false,
         {"btnRenameFile",
          "btnViewFile",
          "btnEdit",
          "|",
          "btnCopyFiles",
          "btnMoveFiles",
          "btnNewFolder",
          "btnDeleteFiles",
          "btnCalcSizes",
          "btnQuit",
          "btnAttr",
          "btnCompress"}},
    };
    return table;
}

// The links of each sub-item, in the order shown. createMenusAndBars uses the items it looks up
// without testing for null, so each name must belong to an item that createItems has made.
// btnPanelRight is empty here and btnPanelLeft holds one entry: the rest of both comes from the
// panels' context menus through mergePanelMenu.
const std::vector<TZelvoMainCommands::TMenu> &TZelvoMainCommands::MenuTable()
{
    static const std::vector<TMenu> table = {
        {"btnFilesMenu", 30185, {"btnRenameFile",     "btnViewFile",
                                 "btnEdit",           "btnCopyFiles",
                                 "btnMoveFiles",      "btnNewFolder",
                                 "btnDeleteFiles",    "btnCalcSizes",
                                 "btnQuit",           "btnAttr",
                                 "btnCompress",       "|",
                                 "btnAdvancedRename", "btnCopyDirect",
                                 "btnDeleteFinal",    "|",
                                 "btnExternalViewer", "btnOpenEditor",
                                 "btnTextEdit",       "|",
                                 "btnCompressHere",   "btnDecompress",
                                 "btnDecompressHere", "btnSelfExtractor",
                                 "btnZipAndMail",     "|",
                                 "btnLink",           "btnEncrypt",
                                 "btnDecrypt",        "btnSplit",
                                 "btnMerge"}},
        {"btnSelect",
         40817,
         {"btnSelectGroup",
          "btnDeselectGroup",
          "btnSelectAll",
          "btnDeselectAll",
          "btnInvertSelection",
          "btnSelectSameExtension"}},
        {"btnPanelMenu",
         40039,
         {"btnSamePath",
          "btnSwitchPanels",
          "btnSearch",
          "btnRefresh",
          "btnNetConnect",
          "|",
          "btnCompareFolders",
          "btnCompareFiles",
          "btnCompareTextFiles",
          "|",
          "btnConsole",
          "btnQuickLocate",
          "btnNewTextFile",
          "|",
          "btnSync",
          "|",
          "btnDrivesLeft",
          "btnDrivesRight",
          "btnQuickView",
          "btnTreeView",
          "btnFavorites",
          "btnClipBox",
          "dxBarLargeButton1",
          "dxBarLargeButton2",
          "dxBarLargeButton3",
          "|",
          "btnSlideShow",
          "btnCreateFileList",
          "btnPlayList",
          "btnConvertAudio",
          "btnCDProject",
          "btnVirtual",
          "btnSearchResults",
          "btnPrint"}},
        {"btnOptionsMenu", 30018, {"btnOptions", "btnUndo", "btnRedo", "btnElevate"}},
        {"btnHelpMenu2",
         40032,
         {"btnHelp",
          "btnUpdate",
          "|",
          "btnMirel",
          "btnAskQuestion",
          "btnForum",
          "btnFAQ",
          "btnMail",
          "|",
          "btnAbout"}},
        {"btnPanelLeft", 40701, {"btnLeftPanelDescription"}},
        {"btnPanelRight", 40702, {}},
    };
    return table;
}

// Compares the names exactly, upper and lower case included. Null means that the name has no row
// in the table, as for a sub-item or a merged panel entry.
const TCommand *TZelvoMainCommands::FindCommand(const QString &name)
{
    for (const TCommand &command : CommandTable()) {
        if (name == QLatin1String(command.Name))
            return &command;
    }
    return nullptr;
}

// The hooks are set first, then the items are made, then the menus and bars, whose links are
// looked up among the items by name. The object is a child of the form and goes with it.
TZelvoMainCommands::TZelvoMainCommands(TZelvoMainForm *form)
    : QObject(form)
    , fForm(form)
{
    setObjectName(QStringLiteral("MainCommands"));
    // Operations, dialogs and program starts go through these function members, so any of them can
    // be replaced by another function. Except for StartOperation, each is tested before it is
    // called and may be empty; StartOperation must stay set, as start calls it without a test.
    StartOperation = [](TZelvoPanel *source,
                        TZelvoOperationType operationType,
                        const TZelvoFolder *destination,
                        IZelvoFileContainer *progress,
                        std::unique_ptr<TZelvoOperationExtraOptions> options) {
        return source->StartOperation(operationType, destination, progress, std::move(options));
    };
    ShowMessage = [](const QString &text) {
        WideMessageDlg(text, TMsgDlgType::mtInformation, {mbOK}, 0);
    };
    // Three answers in one number: 1 for yes, 0 for no and -1 for anything else, so that every
    // other way out of the box counts as a cancel.
    AskYesNoCancel = [](const QString &question) {
        switch (WideMessageDlg(question, TMsgDlgType::mtConfirmation, {mbYes, mbNo, mbCancel}, 0)) {
        case mrYes:
            return 1;
        case mrNo:
            return 0;
        default:
            return -1;
        }
    };
    OpenAddress = [](const QString &url) {
        return OpenURL(url, true);
    };
    // The program is started detached and goes on when this one ends. The arguments travel as a
    // list, without a shell that could split or quote them.
    StartProgram = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
    RestartElevated = [form] {
        form->RestartElevated();
    };
    ChoosePrinter = [form](const QString &document,
                           const QStringList &printers,
                           const QString &defaultPrinter) {
        return ChoosePrinterDialog(form, document, printers, defaultPrinter);
    };

    fManager = new TZelvoBarManager(form, form);
    fManager->setObjectName(QStringLiteral("dxBarManager1"));
    fManager->BeginUpdate();
    fManager->SetShowShortCutsInHints(true);
    fManager->SetStyle(TZelvoBarStyle::Office2003);
    createItems();
    createMenusAndBars();
    fManager->DockBars();
    UpdateCommandStates();
    RegisterTranslatable(this, true);
    // The update stays open until AttachToolbar has given the bars their images, the user's
    // layout and options: each bar is then built once instead of once per step.
    fBuildPending = true;
}

// The toolbar is shared and can outlive this object, so the callbacks that point here or at the
// form are cleared and the manager is taken away from it. If the toolbar already works for another
// manager, its settings belong to that one and are left alone.
TZelvoMainCommands::~TZelvoMainCommands()
{
    UnregisterTranslatable(this);
    if (fToolbar && fToolbar->Manager() == fManager) {
        fToolbar->OnZelvoButtonEvent = {};
        fToolbar->OnFileButtonAdded = {};
        fToolbar->SetManager(nullptr);
    }
}

// Connects the shared toolbar to this manager, then applies the pictures, the gradient, the theme,
// the saved content, the accelerators and the options, and refreshes the texts and states. The
// manager is set first, because Translate and SaveToolbar leave out a toolbar that works for
// another one.
void TZelvoMainCommands::AttachToolbar()
{
    fToolbar = GlobalToolbar();
    fToolbar->SetManager(fManager);
    fToolbar->OnZelvoButtonEvent = [this](TZelvoToolbar *sender, TZelvoButton *button) {
        OnZelvoButtonClick(sender, button);
    };
    TZelvoMainForm *form = fForm;
    fToolbar->OnFileButtonAdded = [form](QObject *) {
        form->SaveState();
    };
    fManager->OnCustomize = [this] {
        Customize();
    };
    fToolbar->GetImages();
    // The gradient is on when the settings say nothing about it.
    fToolbar->SetGradient(ZelvoSettings().ReadBool(QStringLiteral("ToolbarGradient"), true));
    fToolbar->SetAeroTheme(fForm->AeroTheme());
    fToolbar->ReadFromFiler();
    fToolbar->UpdateAccelerators();
    fToolbar->ApplyConfig();
    // The toolbar's own texts and the merged panel entries are reached through an attached
    // toolbar, so they can be translated only from here on. The states are worked out again for
    // the items as they now are.
    Translate();
    UpdateCommandStates();
    // The exchange makes the first call end the constructor's update and clears the mark, so a
    // second AttachToolbar does not end an update that it did not begin.
    if (std::exchange(fBuildPending, false))
        fManager->EndUpdate();
}

// Saves two things in two files: the bar layout, which the manager writes itself, and the
// toolbar's content as a tree, whose writing is left to the caller's function.
void TZelvoMainCommands::SaveToolbar(
    const std::function<void(const TTreeFilerNode &tree, const QString &fileName)> &save)
{
    // Before AttachToolbar, or once the toolbar works for another manager, the state here is not
    // the one in use and must not replace the saved one.
    if (!fToolbar || fToolbar->Manager() != fManager)
        return;
    const QString layout = GetSettingsFile(QStringLiteral("ZelvoTB"), QStringLiteral(".ini"));
    // A layout that cannot be written is only logged, so the toolbar's content is still saved
    // below.
    if (!fManager->SaveToIniFile(layout))
        qWarning("The bar layout was not saved to %s", qPrintable(layout));
    TTreeFilerNode tree;
    fToolbar->FillTree(tree);
    save(tree, GetSettingsFile(QStringLiteral("Toolbar"), QStringLiteral(".xml")));
}

// Makes every item that the menu and bar tables refer to by name, along with the entries merged
// from the panels' menus. It has to run before createMenusAndBars, which only links existing
// items.
void TZelvoMainCommands::createItems()
{
    fManager->SetCategories({captionOf(40225), captionOf(30185)});
    for (const TCommand &command : CommandTable()) {
        const QString name = QLatin1String(command.Name);
        // Most rows have no fixed caption, so their items begin with an empty one and get their
        // text from Translate.
        TZelvoBarItem *item = fManager->AddLargeButton(
            name, QString::fromUtf8(command.FormCaption), command.ShortCut);
        // The numbers are places in the list given to SetCategories above: 1 is the category of
        // the file commands, 0 the other one.
        item->SetCategory(isFileCommand(command.Name) ? 1 : 0);
        connect(item, &TZelvoBarItem::clicked, this, &TZelvoMainCommands::click);
        // Shortcuts work with every bar hidden.
        fForm->addAction(item->Action());
    }
    // This item is a switch: it stays down while context help is on, and btnQuickHelpClick keeps
    // the two in step.
    TZelvoBarItem *quickHelp = Item(QStringLiteral("btnQuickHelp"));
    quickHelp->SetCheckable(true);
    quickHelp->SetShowCaption(false);
    quickHelp->SetHeight(18);

    for (const TSubItem &sub : kSubItems)
        fManager->AddSubItem(QLatin1String(sub.Name));
    fManager->AddButton(QStringLiteral("btnLeftPanelDescription"));
    TZelvoBarItem *edit = fManager->AddEdit(
        QStringLiteral("dxBarEdit1"), QStringLiteral("Type your Zelvo interface question here..."));
    edit->SetCaption(QStringLiteral("Quick help"));
    edit->SetWidth(100);
    fManager->AddSeparator(QStringLiteral("dxBarSeparator1"));
    mergePanelMenu(true);
    mergePanelMenu(false);
}

void TZelvoMainCommands::mergePanelMenu(bool left)
{
    // One item per entry of the panels' context menu (its index in the menu in the name), which
    // runs that entry in the side's shown panel.
    TZelvoPanel *panel = left ? leftPanel() : rightPanel();
    // Null when the side has no panel or the panel has no list; the side then gets no merged
    // entries.
    QMenu *menu = panel && panel->ListView() ? panel->ListView()->PanelMenu() : nullptr;
    if (!menu)
        return;
    const QString prefix
        = left ? QStringLiteral("PanelLeftItem") : QStringLiteral("PanelRightItem");
    const QList<QAction *> actions = menu->actions();
    for (int i = 0; i < actions.size(); ++i) {
        // A separator gets no item but keeps its index, so the number in a name is the entry's
        // real position in the menu. An entry, a separator and another entry on the left give
        // PanelLeftItem0 and PanelLeftItem2.
        if (actions.at(i)->isSeparator())
            continue;
        TZelvoBarItem *item
            = fManager->AddButton(prefix + QString::number(i), actions.at(i)->text());
        // The side and the index are captured, not the action: by the time of the click the side
        // may show another panel with a menu of its own.
        connect(item, &TZelvoBarItem::clicked, this, [this, left, i](TZelvoBarItem *clicked) {
            // Merged items are not connected to click, so the step that click does first has to be
            // done here.
            dxBarManager1ClickItem(clicked);
            TZelvoPanel *shown = left ? leftPanel() : rightPanel();
            QMenu *shownMenu
                = shown && shown->ListView() ? shown->ListView()->PanelMenu() : nullptr;
            // The menu found now can be shorter than the one the items were made from, so the
            // index is checked before it is used.
            if (shownMenu && i < shownMenu->actions().size())
                shownMenu->actions().at(i)->trigger();
        });
        // The names are kept by side, 0 for left and 1 for right, so that createMenusAndBars can
        // link the items under the matching sub-item.
        fMergedItems[left ? 0 : 1] << item->Name();
    }
}

// Turns the tables into links between items that already exist. The manager's update, opened by
// the constructor, is still open here, so the bars are not built at every link.
void TZelvoMainCommands::createMenusAndBars()
{
    for (const TMenu &menu : MenuTable()) {
        TZelvoBarItem *sub = Item(QLatin1String(menu.Name));
        // Set by a "|" and used up by the next item: "a", "|", "b" gives a plain link to a and a
        // link to b that begins a group. A "|" at the end of a list, or a second one in a row, has
        // no further effect.
        bool group = false;
        for (const char *name : menu.Items) {
            if (qstrcmp(name, "|") == 0) {
                group = true;
                continue;
            }
            sub->ItemLinks().Add(Item(QLatin1String(name)), group, psStandard);
            group = false;
        }
    }
    for (const QString &name : fMergedItems[0])
        Item(QStringLiteral("btnPanelLeft"))->ItemLinks().Add(Item(name));
    for (const QString &name : fMergedItems[1])
        Item(QStringLiteral("btnPanelRight"))->ItemLinks().Add(Item(name));

    for (const TBar &spec : BarTable()) {
        TZelvoBar *bar = fManager->AddBar(QLatin1String(spec.Name),
                                          captionOf(spec.CaptionId),
                                          spec.Area,
                                          spec.Row,
                                          spec.MainMenu);
        bar->SetWholeRow(spec.WholeRow);
        bool group = false;
        for (const char *name : spec.Items) {
            if (qstrcmp(name, "|") == 0) {
                group = true;
                continue;
            }
            bar->ItemLinks().Add(Item(QLatin1String(name)), group, psStandard);
            group = false;
        }
        bar->SetVisible(spec.Visible);
    }
}

// Works out the links that a built-in bar starts with, without changing the bar. No value means
// that the name is not in BarTable, as for a bar the user made, which is different from an empty
// list of links.
std::optional<QList<TZelvoItemLink>> TZelvoMainCommands::FreshBarLinks(const QString &barName) const
{
    for (const TBar &spec : BarTable()) {
        if (barName != QLatin1String(spec.Name))
            continue;
        QList<TZelvoItemLink> links;
        // The group marks are read by the same rule as in createMenusAndBars, so the fresh links
        // have the groups of the first build.
        bool group = false;
        for (const char *name : spec.Items) {
            if (qstrcmp(name, "|") == 0) {
                group = true;
                continue;
            }
            if (TZelvoBarItem *item = Item(QLatin1String(name)))
                links.append(TZelvoItemLink{item, group, psStandard});
            group = false;
        }
        return links;
    }
    return std::nullopt;
}

// Opens the customisation dialog and gives it two callbacks: one that supplies a bar's built-in
// links, and one that tidies up and saves when the dialog is closed.
void TZelvoMainCommands::Customize()
{
    TZelvoBarCustomizationForm *dialog = TZelvoBarCustomizationForm::Open(fManager, fForm);
    // The callbacks belong to the dialog and may be called after this object is gone, so they hold
    // a guarded pointer and do nothing once it is null.
    QPointer<TZelvoMainCommands> self(this);
    dialog->FreshLinks = [self](const QString &barName) {
        return self ? self->FreshBarLinks(barName) : std::nullopt;
    };
    dialog->OnClosed = [self] {
        if (!self)
            return;
        // Unused links are cleared before SaveState, so that the state saved is the tidied one.
        if (self->fToolbar && self->fToolbar->Manager() == self->fManager)
            self->fToolbar->ClearUnusedLinks();
        self->fForm->SaveState();
    };
}

TZelvoBarItem *TZelvoMainCommands::Item(const QString &name) const
{
    return fManager->ItemByName(name);
}

// Runs a command by its item's name, as a click would. False means that there is no such item or
// that it is disabled; true says only that the click was made, not that the command had anything
// to work on.
bool TZelvoMainCommands::Execute(const QString &name)
{
    TZelvoBarItem *item = Item(name);
    if (!item || !item->Enabled())
        return false;
    item->Click();
    return true;
}

// Works out afresh which commands can be used, from what is registered or set at this moment.
// Nothing here watches for later changes, so it has to be called again when a tool class, an
// operation class or a service is added.
void TZelvoMainCommands::UpdateCommandStates()
{
    for (const TCommand &command : CommandTable()) {
        TZelvoBarItem *item = Item(QLatin1String(command.Name));
        // A user's button that bears a command's name keeps its own state; the table speaks only
        // for the built-in items.
        if (!item || item->IsUserButton())
            continue;
        bool enabled = true;
        switch (command.Need) {
        case TNeed::None:
            break;
        case TNeed::Never:
            enabled = false;
            break;
        case TNeed::ToolClass:
            enabled = TZelvoPanels::FindToolClass(QLatin1String(command.NeedName)) != nullptr;
            break;
        case TNeed::Service:
            // A row that asks for a service but gives no condition counts as unavailable, which
            // also avoids calling an empty function.
            enabled = command.Available && command.Available();
            break;
        case TNeed::OperationClass:
            enabled = registeredOperationClass(QLatin1String(command.NeedName)) != nullptr;
            break;
        }
        item->SetEnabled(enabled);
    }
}

// Sets all captions and hints again from the language texts. One update encloses the whole pass,
// so the bars are not rebuilt for each text; when AttachToolbar calls this for the first time, it
// lies inside the constructor's update, which is still open.
void TZelvoMainCommands::Translate()
{
    fManager->BeginUpdate();
    fManager->SetCategories({captionOf(40225), captionOf(30185)});
    for (const TBar &spec : BarTable()) {
        if (TZelvoBar *bar = fManager->BarByName(QLatin1String(spec.Name)))
            bar->SetCaption(captionOf(spec.CaptionId));
    }
    for (const TMenu &menu : MenuTable()) {
        if (TZelvoBarItem *sub = Item(QLatin1String(menu.Name))) {
            sub->SetCaption(captionOf(menu.CaptionId));
            sub->SetHint(hintOf(menu.CaptionId));
        }
    }
    for (const TCommand &command : CommandTable()) {
        TZelvoBarItem *item = Item(QLatin1String(command.Name));
        // Caption id 0 marks a row without a language text. Its item keeps the caption from the
        // table, such as "Virtual".
        if (!item || command.CaptionId == 0)
            continue;
        item->SetCaption(captionOf(command.CaptionId));
        // A row without a hint id uses its caption text for both: btnQuit takes caption and hint
        // from 40042, while btnAddNetwork has 40010 for its hint.
        item->SetHint(hintOf(command.HintId ? command.HintId : command.CaptionId));
    }
    if (TZelvoBarItem *description = Item(QStringLiteral("btnLeftPanelDescription"))) {
        description->SetCaption(captionOf(40479));
        description->SetHint(hintOf(40479));
    }
    if (TZelvoBarItem *separator = Item(QStringLiteral("dxBarSeparator1"))) {
        separator->SetCaption(captionOf(40703));
        separator->SetHint(hintOf(40703));
    }
    TZelvoToolbar *toolbar = fToolbar;
    // The rest works through the toolbar and would use another manager's texts if the toolbar had
    // been attached elsewhere.
    if (toolbar && toolbar->Manager() == fManager) {
        toolbar->Translate();
        fManager->CustomizeText = toolbar->Translated(QStringLiteral("&Customize..."));
        // The merged entries have no rows in the tables. Their texts come from the panel menus,
        // and the name prefixes have to be those that mergePanelMenu gave the items.
        for (int side = 0; side < 2; ++side) {
            TZelvoPanel *panel = side == 0 ? leftPanel() : rightPanel();
            QMenu *menu = panel && panel->ListView() ? panel->ListView()->PanelMenu() : nullptr;
            if (menu)
                toolbar->TranslateMergedMenu(Item(side == 0 ? QStringLiteral("btnPanelLeft")
                                                            : QStringLiteral("btnPanelRight")),
                                             *menu,
                                             side == 0 ? QStringLiteral("PanelLeftItem")
                                                       : QStringLiteral("PanelRightItem"));
        }
    }
    fManager->EndUpdate();
}

// ---- clicks

void TZelvoMainCommands::dxBarManager1ClickItem(TZelvoBarItem *clickedItem)
{
    // Which item it was makes no difference. The three ways a click arrives, click,
    // OnZelvoButtonClick and the merged panel entries, each call this before anything else.
    Q_UNUSED(clickedItem);
    // A rename being typed ends before the command sees the list.
    if (fForm->Panels()->Count() > 0)
        fForm->Panels()->EndEdit();
}

// The slot behind every command item. The item's name selects the row, and the row's member
// function is called with the item itself, so a handler shared by two commands can tell them
// apart.
void TZelvoMainCommands::click(TZelvoBarItem *item)
{
    dxBarManager1ClickItem(item);
    const TCommand *command = FindCommand(item->Name());
    if (command && command->Handler)
        (this->*(command->Handler))(item);
}

// Handles the buttons that stand for a file item and have no row in the table. The active panel
// executes the item; a button without one gives a message, so the click does not seem lost.
void TZelvoMainCommands::OnZelvoButtonClick(TZelvoToolbar *sender, TZelvoButton *button)
{
    Q_UNUSED(sender);
    dxBarManager1ClickItem(button);
    TZelvoFile *item = button ? button->ZelvoItem() : nullptr;
    if (!item) {
        message(GetLangText(40082));
        return;
    }
    if (TZelvoPanel *panel = activePanel())
        panel->DoShellExecute(item);
}

// ---- helpers

TZelvoPanel *TZelvoMainCommands::activePanel() const
{
    return fForm->ActivePanel();
}

// The count is tested first, so the answer is null while there are no panels yet and the set is
// not asked for one.
TZelvoPanel *TZelvoMainCommands::inactivePanel() const
{
    TZelvoPanels *panels = fForm->Panels();
    return panels->Count() > 0 ? panels->InactivePanel() : nullptr;
}

// Left and right are fixed places, 0 and 1, whichever of the two panels is active. Commands tied
// to a side use these two; the others go by active and inactive.
TZelvoPanel *TZelvoMainCommands::leftPanel() const
{
    return fForm->Panel(0);
}

TZelvoPanel *TZelvoMainCommands::rightPanel() const
{
    return fForm->Panel(1);
}

// Null without an active panel, a list or a focused row, so one test of the result covers all
// three cases in the handlers.
TZelvoFile *TZelvoMainCommands::focusedItem() const
{
    TZelvoPanel *panel = activePanel();
    TZelvoListView *list = panel ? panel->ListView() : nullptr;
    if (!list || !list->FocusedItem())
        return nullptr;
    return list->Model().GetFiles(list->ItemIndex());
}

// The common way into an operation. The destination and the container for the progress may be null
// for commands that need none. With TRefusal::Quiet a refusal is only returned, which lets the
// caller try another operation or show a text of its own. The options are handed over and cannot
// be used again by the caller.
TStartOperationResult
TZelvoMainCommands::start(TZelvoPanel *source,
                          TZelvoOperationType operationType,
                          const TZelvoFolder *destination,
                          IZelvoFileContainer *progress,
                          std::unique_ptr<TZelvoOperationExtraOptions> options,
                          TRefusal refusal)
{
    // This is also the result without a source panel, so a command with no panel to work on ends
    // in the same way as one that nothing took.
    TStartOperationResult result = sorNotSupported;
    if (source)
        result = StartOperation(source, operationType, destination, progress, std::move(options));
    // Neither the panel nor the operation handler tells the user that nothing took the items.
    if (result == sorNotSupported && refusal == TRefusal::Tell)
        tellRefused(operationType);
    // The user chose the restart as administrator (which says itself when it cannot happen).
    if (result == sorElevationRequired && RestartElevated)
        RestartElevated();
    return result;
}

void TZelvoMainCommands::tellRefused(TZelvoOperationType operationType)
{
    // The title can carry an "&" that marks a menu key; it is removed because a message would show
    // it as a character.
    message(FormatLangText(GetLangText(kNotSupportedTextId),
                           {OperationTypeText(operationType, ottTitle).remove(u'&')}));
}

// The usual form for two panels: the active panel's items go to the inactive panel's folder, and
// the inactive panel's list is given as the container. Without a second panel both are passed as
// null and the operation is still tried.
TStartOperationResult
TZelvoMainCommands::startToInactive(TZelvoOperationType operationType,
                                    std::unique_ptr<TZelvoOperationExtraOptions> options,
                                    TRefusal refusal)
{
    TZelvoPanel *target = inactivePanel();
    return start(activePanel(),
                 operationType,
                 target ? target->Folder() : nullptr,
                 target ? target->ListView() : nullptr,
                 std::move(options),
                 refusal);
}

void TZelvoMainCommands::message(const QString &text)
{
    if (ShowMessage)
        ShowMessage(text);
}

// A missing panel is ignored, so callers can pass what activePanel or leftPanel returned without a
// test.
void TZelvoMainCommands::openTool(TZelvoPanel *panel, const char *toolClass)
{
    if (panel)
        panel->OpenToolFrame(QLatin1String(toolClass), true);
}

// Gives the path of the external editor, or an empty text when none is set up, its use is switched
// off or the path is not an existing file. Callers take an empty text as the sign to use the
// built-in editor, so a path that no longer exists does not block editing.
QString TZelvoMainCommands::externalEditor()
{
    TZelvoSettings &settings = ZelvoSettings();
    // The node is used below without a test for null, so its existence is asked first.
    if (!settings.GetNodeExists(QStringLiteral("Editor")))
        return {};
    TTreeFilerNode *editor = settings.GetNodeByName(QStringLiteral("Editor"));
    if (!editor->ReadBool(QStringLiteral("UseExternal"), false))
        return {};
    const QString path = editor->ReadString(QStringLiteral("EditorPath"), QString());
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() ? path : QString();
}

// ---- file operations

void TZelvoMainCommands::btnCopyFilesClick(TZelvoBarItem *)
{
    startToInactive(otCopy);
}

void TZelvoMainCommands::btnMoveFilesClick(TZelvoBarItem *)
{
    startToInactive(otMove);
}

void TZelvoMainCommands::btnNewFolderClick(TZelvoBarItem *)
{
    start(activePanel(), otNewFolder, nullptr, nullptr);
}

void TZelvoMainCommands::btnDeleteFilesClick(TZelvoBarItem *)
{
    start(activePanel(), otDelete, nullptr, nullptr);
}

// The same operation as in btnDeleteFilesClick; only the options differ.
void TZelvoMainCommands::btnDeleteFinalClick(TZelvoBarItem *)
{
    // A delete that cannot be undone: the files go for good, not into the Trash.
    start(activePanel(),
          otDelete,
          nullptr,
          nullptr,
          TZelvoOperationExtraOptions::Create(false, {}, {ooAllowUndo}));
}

void TZelvoMainCommands::btnAttrClick(TZelvoBarItem *)
{
    startToInactive(otAttributes);
}

void TZelvoMainCommands::btnCompressClick(TZelvoBarItem *)
{
    startToInactive(otArchive);
}

// No destination is given and the active panel's own list is the container, so the inactive panel
// plays no part. directOptions leaves out the dialog and has a name conflict solved by renaming.
void TZelvoMainCommands::btnCompressHereClick(TZelvoBarItem *)
{
    TZelvoPanel *panel = activePanel();
    start(panel, otArchive, nullptr, panel ? panel->ListView() : nullptr, directOptions());
}

// Both tries are quiet and a refusal is told once, at the end; otherwise the first one would be
// reported even when the conversion then works. The second try is made only after sorNotSupported,
// so any other outcome of the first, an error for instance, does not start a conversion.
void TZelvoMainCommands::btnDecompressClick(TZelvoBarItem *)
{
    // An item no archive class takes may still be converted (an audio file).
    if (startToInactive(otUnarchive, nullptr, TRefusal::Quiet) == sorNotSupported
        && startToInactive(otConvert, nullptr, TRefusal::Quiet) == sorNotSupported)
        tellRefused(otUnarchive);
}

void TZelvoMainCommands::btnDecompressHereClick(TZelvoBarItem *)
{
    TZelvoPanel *panel = activePanel();
    start(panel, otUnarchive, nullptr, panel ? panel->ListView() : nullptr, directOptions());
}

void TZelvoMainCommands::btnCopyDirectClick(TZelvoBarItem *)
{
    startToInactive(otCopy, directOptions());
}

void TZelvoMainCommands::btnZipAndMailClick(TZelvoBarItem *)
{
    std::unique_ptr<TZelvoOperationExtraOptions> options = directOptions();
    // The archive is only a step on the way to the mail: it goes to a temporary place, which is
    // why start gets neither a destination nor a container.
    options->SetSpecialOptions({soAttachToMail, soTemporaryDestination});
    start(activePanel(), otArchive, nullptr, nullptr, std::move(options));
}

// Runs as a move without a destination, and the options steer it to the class that the service
// names. ExecuteDirect is off, so the operation's dialog is shown, where directOptions would leave
// it out.
void TZelvoMainCommands::btnAdvancedRenameClick(TZelvoBarItem *)
{
    const TZelvoOperationClass *rename = services().AdvancedRenameOperation;
    if (!rename)
        return;
    auto options = std::make_unique<TZelvoOperationExtraOptions>();
    options->SetExclusiveOperationType(true);
    options->SetExecuteDirect(false);
    options->SetTargetOperation(rename);
    TZelvoPanel *panel = activePanel();
    start(panel, otMove, nullptr, panel ? panel->ListView() : nullptr, std::move(options));
}

void TZelvoMainCommands::btnLinkClick(TZelvoBarItem *)
{
    startToInactive(otLink);
}

// TNeed::Never in the table keeps this item disabled, and Execute refuses a disabled item as well.
// The same holds for btnDecryptClick.
void TZelvoMainCommands::btnEncryptClick(TZelvoBarItem *)
{
    startToInactive(otEncrypt);
}

void TZelvoMainCommands::btnDecryptClick(TZelvoBarItem *)
{
    startToInactive(otDecrypt);
}

void TZelvoMainCommands::btnSplitClick(TZelvoBarItem *)
{
    // The parts are reported in the active panel, unlike the other two-panel operations.
    TZelvoPanel *source = activePanel();
    TZelvoPanel *target = inactivePanel();
    // The inactive folder is still the destination; only the container is the active list, which
    // is why startToInactive is not used. The quiet call leaves room for the command's own text.
    if (start(source,
              otSplit,
              target ? target->Folder() : nullptr,
              source ? source->ListView() : nullptr,
              nullptr,
              TRefusal::Quiet)
        == sorNotSupported)
        message(GetLangText(kTextCannotSplit));
}

// The refusal is quiet in start, so the user gets one message, the one that says what a merge
// needs, and not the general text as well.
void TZelvoMainCommands::btnMergeClick(TZelvoBarItem *)
{
    if (startToInactive(otMerge, nullptr, TRefusal::Quiet) == sorNotSupported)
        message(GetLangText(kTextMergeFirstPart));
}

// Source and destination are the same panel. The panel itself is the container here, where the
// other operations pass a list or nothing.
void TZelvoMainCommands::btnSelfExtractorClick(TZelvoBarItem *)
{
    TZelvoPanel *panel = activePanel();
    if (start(
            panel, otCreateSFX, panel ? panel->Folder() : nullptr, panel, nullptr, TRefusal::Quiet)
        == sorNotSupported)
        message(GetLangText(kTextSFXFromZip));
}

void TZelvoMainCommands::btnCreateFileListClick(TZelvoBarItem *)
{
    if (startToInactive(otFileList, nullptr, TRefusal::Quiet) == sorNotSupported)
        message(GetLangText(kTextFileListOnDisk));
}

void TZelvoMainCommands::btnConvertAudioClick(TZelvoBarItem *)
{
    if (startToInactive(otConvert, nullptr, TRefusal::Quiet) == sorNotSupported)
        message(GetLangText(40956));
}

// By default the left panel is the source and the right one the target, so the direction does not
// depend on where the focus is. With ActivePanelSource set, the active panel becomes the source
// and the inactive one the target. In both cases the active list is the container.
void TZelvoMainCommands::btnSynchronizeClick(TZelvoBarItem *)
{
    TZelvoSettings &settings = ZelvoSettings();
    const bool activeSource = settings.GetNodeExists(QStringLiteral("Synchronize"))
                              && settings.GetNodeByName(QStringLiteral("Synchronize"))
                                     ->ReadBool(QStringLiteral("ActivePanelSource"), false);
    TZelvoPanel *source = activeSource ? activePanel() : leftPanel();
    TZelvoPanel *target = activeSource ? inactivePanel() : rightPanel();
    TZelvoPanel *active = activePanel();
    if (start(source,
              otSynchronize,
              target ? target->Folder() : nullptr,
              active ? active->ListView() : nullptr,
              nullptr,
              TRefusal::Quiet)
        == sorNotSupported)
        message(GetLangText(40919));
}

// ---- panel and view commands

void TZelvoMainCommands::btnRenameFileClick(TZelvoBarItem *)
{
    if (TZelvoPanel *panel = activePanel())
        panel->Rename();
}

void TZelvoMainCommands::btnViewFileClick(TZelvoBarItem *)
{
    TZelvoPanel *panel = activePanel();
    TZelvoFile *item = focusedItem();
    // The service is tested again although the item is disabled without it, because that state is
    // only as recent as the last UpdateCommandStates.
    if (!panel || !item || !services().OpenViewer)
        return;
    services().OpenViewer(panel->Folder(), item, panel->ListView());
    panel->AppendFav();
}

// An external editor that is set up comes before the built-in one. It needs a file on disk, so the
// item is first fetched to a local copy; the built-in editor gets the folder and the item
// themselves.
void TZelvoMainCommands::btnEditClick(TZelvoBarItem *)
{
    TZelvoPanel *panel = activePanel();
    if (!panel)
        return;
    TZelvoFile *item = focusedItem();
    const QString editor = externalEditor();
    if (!editor.isEmpty() && item) {
        // The local copy is one argument, whatever blanks or quotes its name holds.
        const QString local = item->DownloadFile();
        // An empty name means that there is no local copy to edit. The command ends there and does
        // not go on to the built-in editor.
        if (!local.isEmpty() && StartProgram)
            StartProgram(editor, {local});
        return;
    }
    if (item && services().OpenEditor)
        services().OpenEditor(panel->Folder(), item);
    panel->AppendFav();
}

void TZelvoMainCommands::btnExternalViewerClick(TZelvoBarItem *)
{
    if (TZelvoFile *item = focusedItem(); item && services().SelectExternalViewer)
        services().SelectExternalViewer(item);
}

// Opens an editor without a document: the external one starts with no arguments, and otherwise the
// built-in one gets a null item.
void TZelvoMainCommands::btnOpenEditorClick(TZelvoBarItem *)
{
    const QString editor = externalEditor();
    if (!editor.isEmpty()) {
        if (StartProgram)
            StartProgram(editor, {});
        return;
    }
    if (services().EditFileInEditor)
        services().EditFileInEditor(nullptr, false, false);
}

// Uses the built-in editor even when an external one is set up. Folders and the entry for the
// parent folder are left out, as they hold no text to edit.
void TZelvoMainCommands::btnTextEditClick(TZelvoBarItem *)
{
    TZelvoFile *item = focusedItem();
    if (item && item->GetFileType() != ftFolder && item->GetFileType() != ftUpFolder
        && services().EditFileInEditor)
        services().EditFileInEditor(item, false, true);
}

void TZelvoMainCommands::btnCalculateSizeClick(TZelvoBarItem *)
{
    openTool(activePanel(), kFolderSizeTool);
}

// Closing the window, and not ending the program directly, sends the form a close event, so its
// own handling of it still runs.
void TZelvoMainCommands::btnQuitClick(TZelvoBarItem *)
{
    fForm->close();
}

// Covers the bars as well as the list: the style is set again and they are repainted, even when
// there is no active panel.
void TZelvoMainCommands::btnRefreshClick(TZelvoBarItem *)
{
    if (TZelvoPanel *panel = activePanel())
        panel->Refresh(true);
    fManager->SetStyle(TZelvoBarStyle::Office2003);
    fManager->RepaintBars();
}

void TZelvoMainCommands::btnSamePathClick(TZelvoBarItem *)
{
    // The panel's own command shows the focused item's folder in its neighbour, focused alike.
    if (TZelvoPanel *panel = activePanel())
        panel->SelectAction(8);
}

// Exchanges the folders of the two panels. Both must have a folder item, otherwise neither is
// changed.
void TZelvoMainCommands::btnSwitchPanelsClick(TZelvoBarItem *)
{
    TZelvoPanel *active = activePanel();
    TZelvoPanel *inactive = inactivePanel();
    if (!active || !inactive || !active->FolderItem() || !inactive->FolderItem())
        return;
    // Both items are cloned before either panel changes, because the first SetFolderItem replaces
    // the very item that the second one needs. The clones stay owned here and are freed on return;
    // the panels are only lent them.
    const std::unique_ptr<TZelvoFile> activeFolder = active->FolderItem()->Clone();
    const std::unique_ptr<TZelvoFile> inactiveFolder = inactive->FolderItem()->Clone();
    active->SetFolderItem(inactiveFolder.get());
    inactive->SetFolderItem(activeFolder.get());
}

// The selection commands differ only in the number passed to the active panel's SelectAction: 1,
// 2, 3 and 100 in this group, 4 and 5 in the group commands further down. The numbers have to
// agree with those the panel knows.
void TZelvoMainCommands::btnSelectAllClick(TZelvoBarItem *)
{
    if (TZelvoPanel *panel = activePanel())
        panel->SelectAction(1);
}

void TZelvoMainCommands::btnDeselectAllClick(TZelvoBarItem *)
{
    if (TZelvoPanel *panel = activePanel())
        panel->SelectAction(2);
}

void TZelvoMainCommands::btnInvertSelectionClick(TZelvoBarItem *)
{
    if (TZelvoPanel *panel = activePanel())
        panel->SelectAction(3);
}

void TZelvoMainCommands::btnSelectSameExtensionClick(TZelvoBarItem *)
{
    if (TZelvoPanel *panel = activePanel())
        panel->SelectAction(100);
}

void TZelvoMainCommands::dxBarLargeButton3Click(TZelvoBarItem *)
{
    if (TZelvoPanel *panel = activePanel())
        panel->ListView()->Model().ToggleHiddenFiles();
}

void TZelvoMainCommands::dxBarLargeButton1Click(TZelvoBarItem *)
{
    // The first tab (the default set) never goes this way.
    TZelvoTabs *tabs = fForm->StateTabs();
    TZelvoTab *tab = tabs ? tabs->ActiveTab() : nullptr;
    if (tab && tabs->IndexOf(tab) > 0)
        tab->Delete();
}

void TZelvoMainCommands::btnQuickAccessClick(TZelvoBarItem *)
{
    if (TZelvoPanel *panel = activePanel())
        panel->StartQuickAccess();
}

void TZelvoMainCommands::btnCDProjectClick(TZelvoBarItem *)
{
    TZelvoPanel *panel = activePanel();
    if (!panel || !services().CreateDiscProjectRoot)
        return;
    // The new root belongs to this function and is freed after the panel has opened it. A null
    // root opens nothing.
    if (const std::unique_ptr<TZelvoFile> root = services().CreateDiscProjectRoot())
        panel->OpenFolderItem(root.get());
}

void TZelvoMainCommands::btnNewTextFileClick(TZelvoBarItem *)
{
    if (TZelvoPanel *panel = activePanel())
        panel->NewTextFile();
}

// The conditions are tested from the outside in: the print service, the item, the list of printers
// and at last the user's choice. Each technical failure has its own message, while a missing item,
// a folder or a cancelled choice ends the command silently.
void TZelvoMainCommands::btnPrintClick(TZelvoBarItem *)
{
    constexpr int kTextNoPrintService = 45240;
    constexpr int kTextNoPrinter = 45241;
    constexpr int kTextPrintersUnknown = 45243;
    constexpr int kTextNotPrinted = 45244;
    constexpr int kTextNoLocalCopy = 45245;
    if (!Platform::PrintServiceInstalled()) {
        message(GetLangText(kTextNoPrintService));
        return;
    }
    TZelvoFile *item = focusedItem();
    if (!item || item->IsFolder() || !ChoosePrinter)
        return;
    const QString name = item->GetName();
    const Platform::PrinterList list = Platform::ListPrinters();
    // An error is kept apart from an empty list: the first means that the printers could not be
    // found out, the second that there are none.
    if (!list.Error.isEmpty()) {
        message(FormatLangArg(GetLangText(kTextPrintersUnknown), list.Error));
        return;
    }
    if (list.Printers.isEmpty()) {
        message(GetLangText(kTextNoPrinter));
        return;
    }
    const QString printer = ChoosePrinter(name, list.Printers, list.DefaultPrinter);
    // An empty name means that the user chose no printer, which is no error and needs no message.
    if (printer.isEmpty())
        return;
    // An item in an archive or on a server prints from its local copy.
    const QString local = item->GetLocalFileName();
    // A missing local copy is turned into an error text, so it takes the same way out as a failed
    // print. An empty text stands for success.
    const QString error = local.isEmpty() ? GetLangText(kTextNoLocalCopy)
                                          : Platform::PrintFile(printer, local, name);
    if (!error.isEmpty())
        message(FormatLangText(GetLangText(kTextNotPrinted), {name, error}));
}

// Shows the items in the order of a sorted folder that the panel makes for this call, starting at
// the focused one.
void TZelvoMainCommands::btnSlideShowClick(TZelvoBarItem *)
{
    TZelvoPanel *panel = activePanel();
    if (!panel || !services().ShowSlideShow)
        return;
    TZelvoFolder *sorted = panel->CreateSortedFolder();
    if (!sorted)
        return;
    // Takes over the reference from CreateSortedFolder and gives it up on every way out of the
    // function. The folder is still needed after the show to find the item to focus.
    const TZelvoFolderPtr release(sorted);
    TZelvoListView *list = panel->ListView();
    // Without a focused row the index can be negative; the show then begins with the first item.
    int index = std::max(0, list->ItemIndex());
    if (services().ShowSlideShow(sorted, index)) {
        // The index is checked against the sorted folder before it selects the item that gets the
        // focus.
        if (index >= 0 && index < sorted->Count())
            list->SetFocusedFile(sorted->GetFiles(index));
    } else {
        message(GetLangText(40947));
    }
}

void TZelvoMainCommands::btnPlayListClick(TZelvoBarItem *)
{
    TZelvoPanel *panel = activePanel();
    TZelvoListView *list = panel ? panel->ListView() : nullptr;
    TZelvoFolder *selection
        = list ? list->Model().GetSelectionFolder(list->FocusedItem()) : nullptr;
    if (!selection)
        return;
    // Holds the reference to the selection folder until the playlist is written and releases it on
    // return.
    const TZelvoFolderPtr release(selection);
    TPlaylistFailure failure;
    // Success clears the selection, while a failure leaves it in place for another try. Only the
    // two kinds of failure named below give a message.
    if (CreateM3UPlaylist(selection, &failure))
        panel->ListView()->Model().ClearSelection();
    else if (failure.Kind == TPlaylistFailure::NoMusic)
        message(QStringLiteral("No music files selected, cannot make playlist."));
    else if (failure.Kind == TPlaylistFailure::NotWritten)
        message(QStringLiteral("The playlist cannot be written.\n") + failure.Error);
}

void TZelvoMainCommands::btnCompareFoldersClick(TZelvoBarItem *)
{
    TZelvoPanel *left = leftPanel();
    TZelvoPanel *right = rightPanel();
    if (!left || !right || !AskYesNoCancel)
        return;
    // A negative answer is a cancel and ends the command. Yes and no are both valid answers and
    // reach ComparePanels as true and false.
    const int answer = AskYesNoCancel(GetLangText(40920));
    if (answer < 0)
        return;
    // The closing message appears only when ComparePanels returns true. A panel without a folder
    // item is given an empty name in it.
    if (fForm->Panels()->ComparePanels(left, right, answer > 0)) {
        const auto name = [](TZelvoPanel *panel) {
            return panel->FolderItem() ? panel->FolderItem()->GetName() : QString();
        };
        message(FormatLangText(GetLangText(40707), {name(left), name(right)}));
    }
}

// Looks for two files in three steps: the selected files of both lists, then the focused file if
// none is selected, then the file in the other panel that matches a single one. Two commands share
// this search and part only at the end.
void TZelvoMainCommands::btnCompareTextFilesClick(TZelvoBarItem *sender)
{
    TZelvoPanel *left = leftPanel();
    TZelvoPanel *right = rightPanel();
    if (!left || !right)
        return;
    // Up to two selected files, the left list's first, in list order.
    TZelvoFile *files[2] = {nullptr, nullptr};
    int found = 0;
    TZelvoPanel *opposite = nullptr;
    for (TZelvoPanel *panel : {left, right}) {
        const TZelvoListModel &model = panel->ListView()->Model();
        // The limit of two also protects the array: with three files selected on the left, the
        // first two are taken and the right list is not read. Selected folders are passed over
        // without being counted.
        for (int i = 0; i < model.ItemCount() && found < 2; ++i) {
            if (!model.Item(i)->Selected())
                continue;
            TZelvoFile *file = model.GetFiles(i);
            if (file && file->GetFileType() == ftFile) {
                files[found++] = file;
                // Remembers the side facing the file just found. It matters only when that file
                // remains the only one: a single file selected on the right is matched in the left
                // list.
                opposite = panel == left ? right : left;
            }
        }
    }
    if (found == 0) {
        TZelvoFile *focused = focusedItem();
        if (focused && focused->GetFileType() == ftFile) {
            files[found++] = focused;
            // The focused item comes from the active panel, so its match has to be looked for in
            // the inactive one.
            opposite = inactivePanel();
        }
    }
    // One file: its namesake in the other panel.
    if (found == 1 && opposite) {
        const TZelvoListModel &model = opposite->ListView()->Model();
        for (int i = 0; i < model.ItemCount(); ++i) {
            TZelvoFile *file = model.GetFiles(i);
            if (file && file->EqualItemRelative(files[0], true)) {
                files[found++] = file;
                break;
            }
        }
    }
    // Reached with nothing found, or with one file that has no match on the other side.
    if (found < 2) {
        message(GetLangText(40075));
        return;
    }
    // btnCompareFiles and btnCompareTextFiles both lead here, and the sender's name tells them
    // apart. Without a sender the plain comparison is made, whose result is shown as a message.
    const bool textCompare = sender && sender->Name() == QLatin1String("btnCompareTextFiles");
    if (textCompare) {
        if (services().CompareTextFiles)
            services().CompareTextFiles(fForm, files[0], files[1]);
        return;
    }
    message(CompareFileItemsText(*files[0], *files[1]));
}

// ---- tools, options and help

void TZelvoMainCommands::btnOptionsClick(TZelvoBarItem *)
{
    if (!services().ShowOptions)
        return;
    // Ctrl held: the wizard of a first start.
    const bool wizard = QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    TZelvoMainForm *form = fForm;
    // The dialog is given functions in place of knowledge about the form: one applies the options
    // and returns the form's answer, the other reloads the configuration. They capture the form,
    // not this object.
    services().ShowOptions(
        form,
        wizard,
        [form] { return form->ApplyOptions(); },
        [form] { form->ReloadConfiguration(); });
}

void TZelvoMainCommands::btnUndoClick(TZelvoBarItem *)
{
    ShowUndoDialog(umUndo);
}

void TZelvoMainCommands::btnRedoClick(TZelvoBarItem *)
{
    ShowUndoDialog(umRedo);
}

void TZelvoMainCommands::btnElevateClick(TZelvoBarItem *)
{
    // An administrator is stopped here too, not only by the disabled item.
    if (!IsUserAdmin() && RestartElevated)
        RestartElevated();
}

void TZelvoMainCommands::btnAddNetworkClick(TZelvoBarItem *)
{
    // Waits for the network-connection module: the item stays disabled.
}

void TZelvoMainCommands::btnRemoveNetworkClick(TZelvoBarItem *)
{
    // Waits for the network-connection module: the item stays disabled.
}

// The mode is switched first, and the button then follows the mode as it really is, so the two
// cannot drift apart even if context help was changed elsewhere.
void TZelvoMainCommands::btnQuickHelpClick(TZelvoBarItem *sender)
{
    QuickHelp().SetContextHelp(!QuickHelp().ContextHelp());
    if (sender)
        sender->SetDown(QuickHelp().ContextHelp());
}

void TZelvoMainCommands::btnUpdateClick(TZelvoBarItem *)
{
    if (services().CheckForUpdate)
        services().CheckForUpdate();
}

void TZelvoMainCommands::btnAboutClick(TZelvoBarItem *)
{
    ShowAboutSplash();
}

void TZelvoMainCommands::btnMirelClick(TZelvoBarItem *)
{
    if (OpenAddress)
        OpenAddress(QLatin1String(HomePage));
}

void TZelvoMainCommands::btnAskQuestionClick(TZelvoBarItem *)
{
    if (OpenAddress)
        OpenAddress(QLatin1String(QuestionsPage));
}

void TZelvoMainCommands::btnForumClick(TZelvoBarItem *)
{
    if (OpenAddress)
        OpenAddress(QLatin1String(FaultsPage));
}

void TZelvoMainCommands::btnFAQClick(TZelvoBarItem *)
{
    if (OpenAddress)
        OpenAddress(QLatin1String(FAQPage));
}

void TZelvoMainCommands::btnMailClick(TZelvoBarItem *)
{
    // The mailto prefix makes this an address for the mail program, so it can go through the same
    // function as the web pages.
    if (OpenAddress)
        OpenAddress(QStringLiteral("mailto:") + QLatin1String(SupportMail));
}

// ---- the tool commands

void TZelvoMainCommands::btnSelectGroupClick(TZelvoBarItem *)
{
    if (TZelvoPanel *panel = activePanel())
        panel->SelectAction(4);
}

void TZelvoMainCommands::btnDeselectGroupClick(TZelvoBarItem *)
{
    if (TZelvoPanel *panel = activePanel())
        panel->SelectAction(5);
}

// Opens the tool in the left panel even when the right one is active; btnDrivesRightClick does the
// reverse.
void TZelvoMainCommands::btnDrivesLeftClick(TZelvoBarItem *)
{
    openTool(leftPanel(), kDriveSelectTool);
}

void TZelvoMainCommands::btnDrivesRightClick(TZelvoBarItem *)
{
    openTool(rightPanel(), kDriveSelectTool);
}

void TZelvoMainCommands::btnQuickViewClick(TZelvoBarItem *)
{
    openTool(activePanel(), kQuickViewTool);
}

void TZelvoMainCommands::btnTreeViewClick(TZelvoBarItem *)
{
    openTool(activePanel(), kTreeTool);
}

void TZelvoMainCommands::btnSearchClick(TZelvoBarItem *)
{
    openTool(activePanel(), kSearchTool);
}

void TZelvoMainCommands::btnSearchResultsClick(TZelvoBarItem *)
{
    TZelvoPanel *panel = activePanel();
    if (!panel || !services().CreateSearchRootItem)
        return;
    // As in btnCDProjectClick, the root is owned here, lent to the panel and freed afterwards; a
    // null root leaves the panel as it is.
    if (const std::unique_ptr<TZelvoFile> root = services().CreateSearchRootItem())
        panel->OpenFolderItem(root.get());
}

void TZelvoMainCommands::btnFavoritesClick(TZelvoBarItem *)
{
    openTool(activePanel(), kFavoritesTool);
}

void TZelvoMainCommands::btnClipBoxClick(TZelvoBarItem *)
{
    openTool(activePanel(), kDropStack);
}

void TZelvoMainCommands::btnConsoleClick(TZelvoBarItem *)
{
    openTool(activePanel(), kConsole);
}

void TZelvoMainCommands::btnQuickLocateClick(TZelvoBarItem *)
{
    openTool(activePanel(), kQuickLocateTool);
}

// One key with three cases. With no tool open it turns the filter on and opens the tool; with the
// tool open it turns the filter off if it is on, and on if it is off. Pressed three times from the
// start it gives on, off, on, and the tool stays open throughout as far as this command is
// concerned.
void TZelvoMainCommands::dxBarLargeButton2Click(TZelvoBarItem *)
{
    TZelvoPanel *panel = activePanel();
    const TZelvoToolClass *toolClass = TZelvoPanels::FindToolClass(QLatin1String(kPanelSearchTool));
    if (!panel || !toolClass)
        return;
    // The list keeps "show matching only"; the type-ahead tool shows and steers it.
    TZelvoListModel &model = panel->ListView()->Model();
    TZelvoTool *open = panel->Tools().LocateToolFrame(*toolClass);
    // The frame can be open without offering this interface; the pointer is then null and the
    // model is set directly below.
    auto *tool = dynamic_cast<IZelvoPanelSearchTool *>(open);
    if (!open) {
        // The model is set before the tool is opened, so the tool finds the filter already on when
        // it first shows it.
        model.SetQuickSearchTextMode(qmFree);
        model.SetShowMatchingOnly(true);
        panel->OpenToolFrame(QLatin1String(kPanelSearchTool), false);
    } else if (model.ShowMatchingOnly()) {
        // The change goes through the tool where possible, so that what it shows stays in step
        // with the model.
        if (tool)
            tool->SetShowMatchingOnly(false);
        else
            model.SetShowMatchingOnly(false);
    } else {
        model.SetQuickSearchTextMode(qmFree);
        if (tool)
            tool->SetShowMatchingOnly(true);
        else
            model.SetShowMatchingOnly(true);
    }
}

void TZelvoMainCommands::btnFTPClick(TZelvoBarItem *)
{
    if (TZelvoPanel *panel = activePanel(); panel && services().ToggleFTPFolder)
        services().ToggleFTPFolder(panel);
}

void TZelvoMainCommands::btnVirtualClick(TZelvoBarItem *)
{
    if (TZelvoPanel *panel = activePanel(); panel && services().OpenVirtualRoot)
        services().OpenVirtualRoot(panel);
}

void TZelvoMainCommands::btnNetConnectClick(TZelvoBarItem *)
{
    // No owner: the dialog stands on its own.
    if (services().ShowNetConnect)
        services().ShowNetConnect(nullptr);
}

void TZelvoMainCommands::btnHelpClick(TZelvoBarItem *)
{
    if (services().ShowCommandHelp)
        services().ShowCommandHelp(fForm);
}

// Can be null, since the toolbar is not known before AttachToolbar has run.
TZelvoToolbar *TZelvoMainCommands::Toolbar() const
{
    return fToolbar;
}
