#include "app/zelvomodules.h"
#include "archives/ftp/tzelvoftpconfig.h"
#include "archives/ftp/tzelvoftpfolder.h"
#include "archives/ftp/tzelvoftpsite.h"
#include "archives/rar/tzelvorararchive.h"
#include "archives/storage/tzelvo7ziparchive.h"
#include "audio/audiomodule.h"
#include "audio/burner/burnermodule.h"
#include "audio/discproject/tzelvocdburnoperations.h"
#include "audio/discproject/tzelvocdproject.h"
#include "audio/tzelvoconvertoperation.h"
#include "audio/ui/tacmformatchooser.h"
#include "audio/ui/tcdrframeimapi.h"
#include "viewers/tzelvoaudioviewer.h"

#include "controls/tquickhelp.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/ui/leftoversoffer.h"
#include "filesystem/zelvochangenotify.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "foundation/tservershares.h"
#include "foundation/tzelvocolors.h"
#include "foundation/tzelvodrives.h"
#include "foundation/tzelvosettings.h"
#include "foundation/ui/screencursors.h"
#include "foundation/ui/startupdialogs.h"
#include "foundation/ui/wideinputquery.h"
#include "foundation/zelvootherinstance.h"
#include "grid/gridmodule.h"
#include "mainwindow/tmireldownload.h"
#include "mainwindow/tools/tzelvoquickviewtool.h"
#include "mainwindow/tools/tzelvotreetool.h"
#include "mainwindow/tupdate.h"
#include "mainwindow/tzelvomaincommands.h"
#include "mainwindow/tzelvomainform.h"
#include "mainwindow/virtual/tzelvovirtualoperations.h"
#include "mainwindow/virtual/virtualfoldersmodule.h"
#include "operations/tzelvofileoperation.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoundo.h"
#include "operations/ui/itemoperationframes.h"
#include "operations/ui/toperationdialog.h"
#include "operations/ui/tprogressitems.h"
#include "operations/ui/zelvooperationdialogs.h"
#include "operations/zelvoitemoperations.h"
#include "operations/zelvooperationhooks.h"
#include "options/optionsmodule.h"
#include "options/toptionspagesmain.h"
#include "panel/ticonnamecache.h"
#include "panel/tzelvobrowse.h"
#include "panel/tzelvofavlocate.h"
#include "panel/tzelvofavs.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvolistviewoptions.h"
#include "panel/tzelvopanels.h"
#include "panel/tzelvotabstyle.h"
#include "specialops/advancedrenamemodule.h"
#include "specialops/specialopsmodule.h"
#include "specialops/sync/tzelvosyncoperation2.h"
#include "specialops/ui/advancedrenameframes.h"
#include "specialops/ui/specialopsframes.h"
#include "tools/console/tzelvoconsole.h"
#include "tools/search/tzelvosearchfolder.h"
#include "tools/tnetconnectform.h"
#include "tools/toolbar/tzelvotoolswiki.h"
#include "tools/toolbar/zelvocommandhelp.h"
#include "tools/tzelvocdprojecttool.h"
#include "tools/tzelvodriveselecttool.h"
#include "tools/tzelvodropstack.h"
#include "tools/tzelvofavoritessettings.h"
#include "tools/tzelvoftptool.h"
#include "tools/tzelvopanelsearchtool.h"
#include "tools/tzelvoselecttool.h"
#include "viewers/diff/textcompare.h"
#include "viewers/diff/ttextdiffform.h"
#include "viewers/editor/tcommandsdatamodule.h"
#include "viewers/editor/teditorform.h"
#include "viewers/editor/teditorhandlerform.h"
#include "viewers/editor/thexeditorform.h"
#include "viewers/editor/thtmleditdlg.h"
#include "viewers/editor/tricheditorform.h"
#include "viewers/editor/txmleditorframe.h"
#include "viewers/editor/tzelvogeneraleditor.h"
#include "viewers/tbigfileviewer.h"
#include "viewers/tfoldereditor.h"
#include "viewers/tfolderviewer.h"
#include "viewers/tslideshowform.h"
#include "viewers/txmlfileviewer.h"
#include "viewers/tzelvoimageviewer.h"
#include "viewers/tzelvopreviewviewer.h"
#include "viewers/tzelvosyneditviewer.h"
#include "viewers/tzelvotcpluginviewer.h"
#include "viewers/tzelvovideoviewer.h"
#include "viewers/tzelvoviewers.h"
#include "viewers/tzelvowebviewer.h"

#include <QApplication>

namespace {

// The main window the options dialog belongs to (the first one; owner when it is one).
TZelvoMainForm *mainFormOf(QWidget *owner)
{
    if (auto *form = qobject_cast<TZelvoMainForm *>(owner))
        return form;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *form = qobject_cast<TZelvoMainForm *>(widget))
            return form;
    }
    return nullptr;
}

std::size_t gInitialized = 0; // how many modules ran their initialisation

// The viewer classes, in their modules' order: folder viewer (with the folder-size tool, F9),
// general editor, lister-plugin viewer (which loads the plugins), video viewer, audio viewer, XML
// viewer, text viewer, web viewer, picture viewer, the video class that is never available, folder
// editor, big-file viewer, preview viewer (the registry sorts them by priority; equal priorities
// keep this order).
void registerViewerClasses()
{
    RegisterFolderViewer();
    RegisterGeneralEditor();
    RegisterTCPluginViewer();
    RegisterVideoViewer();
    RegisterAudioViewer();
    RegisterXMLViewer();
    RegisterTextViewer();
    RegisterWebViewer();
    RegisterImageViewer();
    RegisterVideoLanViewer();
    RegisterFolderEditor();
    RegisterBigFileViewer();
    RegisterPreviewViewer();
}

// F3, F4 (without an external editor) and Shift+F3, and the main window's hand-over of its place,
// its panels, its settings and its state to the viewer registry.
void initializeViewers()
{
    registerViewerClasses();
    TZelvoCommandServices &services = CommandServices();
    services.OpenViewer = [](TZelvoFolder *folder, TZelvoFile *item, IZelvoFileContainer *from) {
        GlobalViewers().OpenViewer(folder, item, from);
    };
    services.OpenEditor = [](TZelvoFolder *folder, TZelvoFile *item) {
        GlobalViewers().OpenEditor(folder, item);
    };
    services.SelectExternalViewer = [](TZelvoFile *item) {
        GlobalViewers().SelectExternalViewer(item);
    };
    services.AttachViewers
        = [](QWidget *mainWindow, std::shared_ptr<IZelvoFileActiveContainer> panels) {
              GlobalViewers().SetMainWindow(mainWindow);
              GlobalViewers().SetActiveContainer(std::move(panels));
          };
    services.LoadViewerSettings = [](TTreeFilerNode &settings) {
        GlobalViewers().LoadSettings(settings);
        GlobalPluginList().LoadSettings(settings);
    };
    services.ReadViewerState = [](TTreeFilerNode &node) {
        GlobalViewers().ReadFromFiler(node);
    };
    services.WriteViewerState = [](TTreeFilerNode &node) {
        GlobalViewers().WriteToFiler(node);
    };
    services.ShowSlideShow = [](TZelvoFolder *folder, int &index) {
        return ShowSlideShow(folder, index);
    };
    services.CloseViewerWindows = [] {
        GlobalViewers().CloseViewerForms();
    };
}

void finalizeViewers()
{
    GlobalViewers().CloseViewerForms();
    UnregisterFolderViewer();
    UnregisterTCPluginViewer();
    GlobalViewers().SetActiveContainer(nullptr);
    TZelvoCommandServices &services = CommandServices();
    services.OpenViewer = {};
    services.OpenEditor = {};
    services.SelectExternalViewer = {};
    services.AttachViewers = {};
    services.LoadViewerSettings = {};
    services.ReadViewerState = {};
    services.WriteViewerState = {};
    services.CloseViewerWindows = {};
    services.ShowSlideShow = {};
}

// The editor window's part of the program's end. Its pages are asked before the main window
// closes; the window and the commands module are freed at the end. The text page is the page of
// kind ooText and the window's new page; ".xml" files open in the XML page, ".rtf" and ".doc" in
// the rich-text page. "Text edit" (Shift+F4) and "Open editor" (Ctrl+F4) go straight to the window.
void initializeEditor()
{
    TEditorHandlerForm::RegisterPageCreator(
        ooText, [](QWidget *owner) -> QWidget * { return new TEditorForm(owner); });
    TEditorHandlerForm::RegisterPageCreator(
        ooHex, [](QWidget *owner) -> QWidget * { return new THexEditorForm(owner); });
    TEditorHandlerForm::RegisterPageCreator(
        ooXML, [](QWidget *owner) -> QWidget * { return new TXMLEditorFrame(owner); });
    TEditorHandlerForm::RegisterPageCreator(
        ooRTF, [](QWidget *owner) -> QWidget * { return new TRichEditorForm(owner); });
    // ".html" and ".htm" open in the HTML page where the browser engine runs (loaded at the first
    // such file, never as root); elsewhere they stay in the text page.
    TEditorHandlerForm::RegisterPageCreator(
        ooHTML,
        [](QWidget *owner) -> QWidget * {
            return THTMLEditDlg::DesignAvailable() ? new THTMLEditDlg(owner) : nullptr;
        },
        [] { return THTMLEditDlg::DesignAvailable(); });
    TZelvoCommandServices &services = CommandServices();
    services.EditFileInEditor = [](TZelvoFile *item, bool readOnly, bool autoText) {
        EditFileInEditor(item, readOnly, autoText ? ooAutoText : ooText);
    };
    // The compare windows close first, each asking about its unsaved sides.
    services.QueryCloseEditorWindow = [] {
        if (!TTextDiffForm::CloseAllForms())
            return false;
        TEditorHandlerForm *window = TEditorHandlerForm::Instance();
        return !window || window->QueryCloseForProgramEnd();
    };
    services.CompareTextFiles = [](QWidget *owner, TZelvoFile *file1, TZelvoFile *file2) {
        OpenTextCompare(owner, file1, file2);
    };
    // The synchronisation frame's double-click on a pair of text files.
    SetSyncCompareHook([](QObject *owner, const TZelvoFile *first, const TZelvoFile *second) {
        ShowTextCompareReadOnly(qobject_cast<QWidget *>(owner), first, second);
    });
    services.CloseEditorWindow = [] {
        TEditorHandlerForm::FreeInstance();
    };
}

void finalizeEditor()
{
    TEditorHandlerForm::FreeInstance();
    FreeCommandsDataModule();
    TEditorHandlerForm::RegisterPageCreator(ooText, {});
    TEditorHandlerForm::RegisterPageCreator(ooHex, {});
    TEditorHandlerForm::RegisterPageCreator(ooXML, {});
    TEditorHandlerForm::RegisterPageCreator(ooHTML, {});
    TZelvoCommandServices &services = CommandServices();
    services.EditFileInEditor = {};
    services.CompareTextFiles = {};
    SetSyncCompareHook({});
    services.QueryCloseEditorWindow = {};
    services.CloseEditorWindow = {};
}

} // namespace

const std::vector<TZelvoModule> &ZelvoModules()
{
    static const std::vector<TZelvoModule> modules = {
        {"Languages",
         nullptr,
         [] {
             FinalizeLanguages();
         }},
        {"DpiScaling", [] { InitDpiScaling(); }, nullptr},
        {"ZelvoUtil", [] { InitScreenCursors(); }, nullptr},
        {"ZelvoConfig",
         nullptr,
         [] {
             FreeZelvoSettings();
         }},
        {"ZelvoDrives",
         nullptr,
         [] {
             FreeDriveList();
             FreeServerShares();
         }},
        {"ZelvoOtherInstance",
         nullptr,
         [] {
             FinalizeOtherInstance();
         }},
        {"ZelvoFiles",
         [] { InitializeFileModel(); },
         [] {
             FinalizeFileModel();
         }},
        // Folder classes are asked in this order: disk, shell, storage.
        {"ZelvoDiskFiles",
         [] {
             InitializeDiskFiles();
             InstallLeftoversOffer();
         },
         [] {
             RemoveLeftoversOffer();
             FinalizeDiskFiles();
         }},
        {"ZelvoShellFiles",
         [] { InitializeShellFiles(); },
         [] {
             FinalizeShellFiles();
         }},
        {"ZelvoStorageFolders", [] { RegisterStorageFolderClasses(); }, nullptr},
        // The FTP sites folder "FTP:/" and its site files; questions and messages through the
        // program's dialogs.
        {"ZelvoFTPSites",
         [] {
             SetFTPInputQueryHook([](const QString &caption,
                                     const QString &prompt,
                                     QString &value,
                                     QChar passwordChar) {
                 return WideInputQuery(caption, prompt, value, passwordChar);
             });
             SetFTPMessageHook([](const QString &text) {
                 MessageDlgViaHook(text, TMsgDlgType::mtInformation, {mbOK}, 0);
             });
             SetFTPCertificateQueryHook([](const QString &host,
                                           const QString &fingerprint,
                                           const QString &trusted) {
                 return MessageDlgViaHook(FTPCertificateQuestionText(host, fingerprint, trusted),
                                          TMsgDlgType::mtWarning,
                                          {mbYes, mbNo},
                                          0)
                        == mrYes;
             });
             // The FTP site storage is asked before any other storage class.
             RegisterFTPSiteStorage();
             RegisterFTPSites();
             RegisterFTPTool();
             CommandServices().ToggleFTPFolder = [](TZelvoPanel *panel) {
                 ToggleFTPFolder(panel);
             };
             // The drive toolbars' button for the sites folder.
             TZelvoMainForm::SetFTPFolderItemHook([] { return CreateFTPFolderItem(); });
         },
         [] {
             TZelvoMainForm::SetFTPFolderItemHook({});
             CommandServices().ToggleFTPFolder = {};
             UnregisterFTPTool();
             UnregisterFTPSites();
             UnregisterFTPSiteStorage();
             SetFTPCertificateQueryHook({});
             SetFTPMessageHook({});
             SetFTPInputQueryHook({});
         }},
        // Disc projects: their storage is asked after the FTP sites and before the archives.
        {"ZelvoDiscProject",
         [] {
             RegisterDiscProjectStorage();
             RegisterCDBurnFrame();
             RegisterCDProjectTool();
             CommandServices().CreateDiscProjectRoot = [] {
                 return ProjectFileItem(QString());
             };
         },
         [] {
             CommandServices().CreateDiscProjectRoot = {};
             UnregisterCDBurnFrame();
             UnregisterCDProjectTool();
             UnregisterDiscProjectStorage();
         }},
        // Archives as folders; without a usable 7z.so the start ends here.
        {"ZelvoArchives",
         [] {
             RegisterArchiveStorages();
             RegisterRarStorage();
         },
         [] {
             UnregisterRarStorage();
             UnregisterArchiveStorages();
         }},
        {"ZelvoChangeNotify",
         nullptr,
         [] {
             FreeGlobalChangeNotify();
         }},
        // The history outlives the handler: processes still running at the end record into
        // its groups until the handler has stopped them.
        {"ZelvoUndo",
         [] { RegisterUndoHistory(); },
         [] {
             FreeUndoHistory();
         }},
        // The burning libraries end after the handler has stopped every process (start on use).
        {"ZelvoBurner",
         nullptr,
         [] {
             FinalizeBurner();
         }},
        // Operation classes: the item, exchange and storage operations, the disc burn and image,
        // then the file copy and move (the 17th and 18th of the full order once the classes
        // between have come).
        {"ZelvoOperations",
         [] {
             RegisterItemOperations();
             RegisterVirtualOperations();
             RegisterDiscBurnOperations();
             RegisterFileOperations();
         },
         [] {
             FreeGlobalOperationHandler();
         }},
        {"ZelvoOperationDialogs",
         [] {
             RegisterOperationDialogs();
             RegisterProgressBars();
             RegisterOperationDialog();
             RegisterItemOperationFrames();
         },
         [] {
             UnregisterItemOperationFrames();
             FreeGlobalOperationDialog();
             UnregisterProgressBars();
             UnregisterOperationDialogs();
         }},
        // The special operations come after the file copy and move, so that they win among equal
        // answers, and after the operation dialogs, whose frames they extend.
        {"ZelvoSpecialOps",
         [] {
             RegisterSpecialOperations();
             RegisterSpecialOperationFrames();
             RegisterAdvancedRename();
             RegisterAdvancedRenameFrame();
             CommandServices().AdvancedRenameOperation = &AdvancedRenameOperationClass();
         },
         [] {
             CommandServices().AdvancedRenameOperation = nullptr;
             UnregisterAdvancedRenameFrame();
             UnregisterAdvancedRename();
             UnregisterSpecialOperationFrames();
             UnregisterSpecialOperations();
         }},
        {"StartupDialogs", [] { RegisterStartupDialogs(); }, nullptr},
        // The one context-help service; the panel and toolbar modules after it add their help
        // handlers to it.
        {"QuickHelpUnit",
         [] { QuickHelp(); },
         [] {
             FreeQuickHelp();
         }},
        // The panel's tab strip and the toolbar register their named colours.
        {"ZelvoTabs",
         [] { RegisterTabColors(*ZelvoColors()); },
         [] {
             FreeGlobalTabStyleList();
         }},
        {"ZelvoToolbar", [] { RegisterToolbarColors(*ZelvoColors()); }, nullptr},
        // The path bar stands in for the operation dialog's plain destination bar.
        {"ZelvoBrowse",
         [] { RegisterPathBarForOperationDialog(); },
         [] {
             UnregisterPathBarForOperationDialog();
         }},
        // The quick-locate index: the lists record the folders they show into it; saved once the
        // window is gone.
        {"ZelvoFavs",
         [] { RegisterQuickLocateIndex(); },
         [] {
             FinalizeGlobalFavs();
         }},
        // The favourites: the bars' popup, the tool (Ctrl+I) and the system favourites folder.
        {"ZelvoFavorites",
         [] { RegisterFavorites(); },
         [] {
             UnregisterFavorites();
         }},
        // The drop stack (Ctrl+B).
        {"ZelvoDropStack",
         [] { RegisterDropStack(); },
         [] {
             UnregisterDropStack();
         }},
        {"ZelvoFavLocate",
         [] { RegisterFavLocateTool(); },
         [] {
             UnregisterFavLocateTool();
         }},
        // File search: the search folders, the stored searches and the search tools (Ctrl+F,
        // "Search results", "?text" in the path bar).
        {"ZelvoSearch",
         [] {
             RegisterSearchFolders();
             CommandServices().CreateSearchRootItem = [] {
                 return CreateSearchRootItem();
             };
         },
         [] {
             CommandServices().CreateSearchRootItem = {};
             UnregisterSearchFolders();
         }},
        // The type-ahead search that typing into a file list opens.
        {"ZelvoPanelSearch",
         [] { RegisterPanelSearchTool(); },
         [] {
             UnregisterPanelSearchTool();
         }},
        // The selection bar (numeric-pad plus and minus, select and deselect group) and the drive
        // chooser (Alt+F1, Alt+F2, the list menu's "Drives").
        {"ZelvoSelectTool",
         [] { RegisterSelectTool(); },
         [] {
             UnregisterSelectTool();
         }},
        {"ZelvoDriveSelectTool",
         [] { RegisterDriveSelectTool(); },
         [] {
             UnregisterDriveSelectTool();
         }},
        // The console under a panel (Ctrl+E, and the path bar's text that is no path).
        {"ZelvoConsole",
         [] { RegisterConsoleTool(); },
         [] {
             UnregisterConsoleTool();
         }},
        // The viewer registry and its classes; F3 and Shift+F3.
        {"ZelvoViewers", initializeViewers, finalizeViewers},
        // The folder tree (Ctrl+Shift+W) and the quick view (Alt+F3).
        {"ZelvoTreeTool",
         [] { RegisterTreeTool(); },
         [] {
             UnregisterTreeTool();
         }},
        {"ZelvoQuickViewTool",
         [] { RegisterQuickViewTool(); },
         [] {
             UnregisterQuickViewTool();
         }},
        // The virtual libraries ("Virtual"), their tool and the folder icons.
        {"ZelvoVirtualFolders",
         [] { RegisterVirtualFolders(); },
         [] {
             UnregisterVirtualFolders();
         }},
        // The editor window and its commands module.
        {"ZelvoEditor", initializeEditor, finalizeEditor},
        // The panel collection; the window has freed its panels before the clean-up runs.
        {"ZelvoPanels",
         [] { InitializePanelsModule(); },
         [] {
             FinalizePanelsModule();
         }},
        // The file lists' shared services. Their clean-up runs once the window and its lists are
        // gone, and first of all: the list workers may still hold items of the file model.
        {"ZelvoListView",
         nullptr,
         [] {
             FreeZelvoListWorkers();
             FreeZelvoIconNames();
             FreeZelvoListViewOptions();
         }},
        // The command help: the bars' quick help, the panel's drive-bar help and the browser (F1).
        {"ZelvoCommandHelp",
         [] {
             QuickHelp().AddHandler(std::make_unique<TToobarQuickHelpHandler>());
             SetFindCommandHelp(&FindCommandHelp);
             CommandServices().ShowCommandHelp = [](QWidget *owner) {
                 TZelvoToolsWiki::Open(owner);
             };
         },
         [] {
             CommandServices().ShowCommandHelp = {};
             SetFindCommandHelp({});
         }},
        // The network connections (Ctrl+N): the saved shares of "NetConnect", written back
        // whatever closed the window.
        {"ZelvoNetConnect",
         [] {
             CommandServices().ShowNetConnect = [](QWidget *) {
                 ShowNetConnect(ZelvoSettings());
             };
         },
         [] {
             CommandServices().ShowNetConnect = {};
         }},
        // The download transport remembers the one that worked between runs.
        {"MirelDownload",
         [] { TMirelDownload::LoadTransport(); },
         [] {
             // A check still running uses the download state and the program's folders.
             if (!TCheckUpdateThread::WaitForAll(30000))
                 qWarning("An update check still runs at exit");
             TMirelDownload::SaveTransport();
         }},
        // The audio codecs, in the order a codec is looked for; the collection stays to the end.
        // The conversion is the only class that serves its type, so its place among the
        // operation classes changes no choice. The compressed-WAVE encoder asks for its format in
        // a window of ours.
        {"ZelvoAudio",
         [] {
             RegisterAudioCodecs();
             RegisterConvertOperation();
             RegisterAudioDialogs();
         },
         [] {
             UnregisterAudioDialogs();
         }},
        // Every grid gets its accessible view; the data grids share their pictures.
        {"FloatGrid",
         [] { InitializeGridModule(); },
         [] {
             FinalizeGridModule();
         }},
        // The options dialog and its pages (the Options command, Ctrl held: the wizard).
        {"ZelvoOptions",
         [] {
             RegisterOptionsPages();
             CommandServices().ShowOptions = &ShowOptionsDialog;
             CommandServices().ShowThemeUpdate = &ShowThemeUpdate;
             OptionsHooks().CustomizeToolbar = [](QWidget *owner) {
                 if (auto *form = qobject_cast<TZelvoMainForm *>(owner))
                     if (form->Commands())
                         form->Commands()->Customize();
             };
             OptionsHooks().RegisterQuickLocateKey = [](const QString &hotKey) {
                 TZelvoMainForm *form = mainFormOf(nullptr);
                 return form && form->SetQuickLocateKey(hotKey);
             };
             OptionsHooks().SetWindowStyle = [](int style) {
                 if (TZelvoMainForm *form = mainFormOf(nullptr))
                     form->SetWindowStyle(style);
             };
         },
         [] {
             OptionsHooks().SetWindowStyle = {};
             OptionsHooks().RegisterQuickLocateKey = {};
             OptionsHooks().CustomizeToolbar = {};
             CommandServices().ShowThemeUpdate = {};
             CommandServices().ShowOptions = {};
             FreeGlobalOptionsPages();
         }},
    };
    return modules;
}

void InitializeModules()
{
    const auto &modules = ZelvoModules();
    for (; gInitialized < modules.size(); ++gInitialized) {
        if (modules[gInitialized].initialize)
            modules[gInitialized].initialize();
    }
}

void FinalizeModules()
{
    const auto &modules = ZelvoModules();
    while (gInitialized > 0) {
        --gInitialized;
        if (modules[gInitialized].finalize)
            modules[gInitialized].finalize();
    }
}
