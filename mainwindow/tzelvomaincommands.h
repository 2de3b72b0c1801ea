#pragma once

#include "filesystem/operationstarter.h"
#include "foundation/itranslatable.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class IZelvoFileActiveContainer;
class IZelvoFileContainer;
class QWidget;
class TTreeFilerNode;
class TZelvoBar;
class TZelvoBarItem;
class TZelvoBarManager;
class TZelvoButton;
struct TZelvoItemLink;
class TZelvoFile;
class TZelvoFolder;
class TZelvoMainForm;
class TZelvoOperationClass;
class TZelvoPanel;
class TZelvoToolbar;

// The services of later modules that commands hand their work to. A command whose service is
// unset stays disabled (UpdateCommandStates); the module that brings the service sets it while it
// registers and clears it when it goes. Main thread only.
struct TZelvoCommandServices
{
    // F3: the viewer for item of folder, reporting to reportTo.
    std::function<void(TZelvoFolder *folder, TZelvoFile *item, IZelvoFileContainer *reportTo)>
        OpenViewer;
    // Shift+F3: the user picks an external viewer for item.
    std::function<void(TZelvoFile *item)> SelectExternalViewer;
    // The viewers' part of the main window's life: the window they are placed against and the
    // panels' adaptor they step through (both null when the window goes); the associations from
    // the settings (at start and after the options are applied); the node "Viewers" of the state
    // file; closing every viewer window (before the state file is written).
    std::function<void(QWidget *mainWindow, std::shared_ptr<IZelvoFileActiveContainer> panels)>
        AttachViewers;
    std::function<void(TTreeFilerNode &settings)> LoadViewerSettings;
    std::function<void(TTreeFilerNode &node)> ReadViewerState;
    std::function<void(TTreeFilerNode &node)> WriteViewerState;
    std::function<void()> CloseViewerWindows;
    // The editor window's part of the program's end: its pages are asked about unsaved changes
    // (false: the program keeps running), then the window goes without asking again.
    std::function<bool()> QueryCloseEditorWindow;
    std::function<void()> CloseEditorWindow;
    // F4 with the internal editor.
    std::function<void(TZelvoFolder *folder, TZelvoFile *item)> OpenEditor;
    // The editor window for item (null: empty), with ooAutoText when autoText, else ooText.
    std::function<void(TZelvoFile *item, bool readOnly, bool autoText)> EditFileInEditor;
    // The slide show over folder's items from index; index answers the item it ended on; false
    // when the folder holds no picture.
    std::function<bool(TZelvoFolder *folder, int &index)> ShowSlideShow;
    // The text compare window for two files.
    std::function<void(QWidget *owner, TZelvoFile *file1, TZelvoFile *file2)> CompareTextFiles;
    // The options dialog, modal; onApply and onReload are its apply and configuration events
    // (onApply answers whether every settings file was written).
    std::function<void(QWidget *owner,
                       bool wizard,
                       const std::function<bool()> &onApply,
                       const std::function<void()> &onReload)>
        ShowOptions;
    // Offers the theme of the running system's class, without the dialog.
    std::function<void(QWidget *owner,
                       const std::function<bool()> &onApply,
                       const std::function<void()> &onReload)>
        ShowThemeUpdate;
    // The update check, showing its answer always, with details, installing silently.
    std::function<void()> CheckForUpdate;
    // The network connection dialog (it reads and writes its settings node itself).
    std::function<void(QWidget *owner)> ShowNetConnect;
    // The command help browser, not modal.
    std::function<void(QWidget *owner)> ShowCommandHelp;
    // The FTP sites folder in the panel, or back out of it.
    std::function<void(TZelvoPanel *panel)> ToggleFTPFolder;
    // The root of the virtual folders in the panel.
    std::function<void(TZelvoPanel *panel)> OpenVirtualRoot;
    // A new root item of the kept searches.
    std::function<std::unique_ptr<TZelvoFile>()> CreateSearchRootItem;
    // The root item of the disc project.
    std::function<std::unique_ptr<TZelvoFile>()> CreateDiscProjectRoot;
    // Shift+F6: the batch rename's operation class, named as the target of a move request (it is
    // not in the handler's list, where it would take every request no other class serves).
    const TZelvoOperationClass *AdvancedRenameOperation = nullptr;
};

// The program's services of the commands.
TZelvoCommandServices &CommandServices();

// The commands of the main window: the items of its bar manager (one per command, with default
// shortcut, caption and hint text ids, handler), the seven bars and the menus of a fresh layout,
// the in-place edit ending before every click, the user buttons' click and the texts.
//
// A command acts on the shown panel set: the active panel is the source, the inactive panel's
// folder the destination and, for most two-panel operations, the inactive panel's list the
// progress container. Commands of services and tool classes that are not registered exist with
// their shortcuts and texts and are disabled until they are.
//
// Made by the main window, which it belongs to; the bar manager is its child. Main thread only.
class TZelvoMainCommands : public QObject, public ITranslatable
{
    Q_OBJECT

public:
    using THandler = void (TZelvoMainCommands::*)(TZelvoBarItem *sender);
    // What a command needs before it is enabled.
    enum class TNeed : quint8 {
        None,          // always
        Never,         // a service this program does not have (network drives, encryption)
        ToolClass,     // the tool class named by Need
        Service,       // the service tested by Available
        OperationClass // the operation class named by Need
    };
    struct TCommand
    {
        const char *Name;
        // The stored shortcut word (tools/zelvoshortcuts.h); 0 for none.
        int ShortCut;
        // 0: the form caption stays and no text is applied.
        int CaptionId;
        // 0: the caption's id.
        int HintId;
        const char *FormCaption;
        THandler Handler;
        TNeed Need = TNeed::None;
        const char *NeedName = nullptr;
        bool (*Available)() = nullptr;
    };
    struct TBar
    {
        const char *Name;
        int CaptionId;
        Qt::ToolBarArea Area;
        int Row;
        bool Visible;
        bool WholeRow;
        bool MainMenu;
        // Item names; "|" begins a group.
        std::vector<const char *> Items;
    };
    struct TMenu
    {
        const char *Name;
        int CaptionId;
        std::vector<const char *> Items;
    };

    // The action items of both tables (the bars' and the tools'), in item order.
    static const std::vector<TCommand> &CommandTable();
    static const std::vector<TBar> &BarTable();
    static const std::vector<TMenu> &MenuTable();
    static const TCommand *FindCommand(const QString &name);

    // Makes the bar manager in form and, in it, every item, menu and bar.
    explicit TZelvoMainCommands(TZelvoMainForm *form);
    ~TZelvoMainCommands() override;

    TZelvoBarManager *Manager() const { return fManager; }
    TZelvoBarItem *Item(const QString &name) const;
    // Runs the command as its click does (the in-place edit ended first); false when there is no
    // such item or it is disabled.
    bool Execute(const QString &name);
    // Enables each command whose service, tool class or operation class is registered now.
    void UpdateCommandStates();
    // Captions and hints of bars, menus and items; the panels' menus merged into the two panel
    // sub-items.
    void Translate() override;

    // The toolbar manager takes the bar manager: images, stored shortcuts, user buttons, layout
    // and bar options; user buttons report here and a drop saves the window's state. The bars
    // made by the constructor are built here, with all of that, once.
    void AttachToolbar();
    TZelvoToolbar *Toolbar() const;
    // "ZelvoTB.ini" (a failure is only logged), then the tree of "Toolbar.xml" through save, so
    // that the window tells every file it could not write in one message.
    void SaveToolbar(
        const std::function<void(const TTreeFilerNode &tree, const QString &fileName)> &save);

    // The links a bar of the bar table has in a fresh layout; nothing for another bar.
    std::optional<QList<TZelvoItemLink>> FreshBarLinks(const QString &barName) const;
    // Opens the customisation of the bars (one dialog at a time); closing it frees the user
    // buttons no bar links to and saves the window's state.
    void Customize();

    // Runs before any item's own click: ends in-place editing in the panels.
    void dxBarManager1ClickItem(TZelvoBarItem *clickedItem);
    // A user button of the toolbar: the active panel opens its item; without one, text 40082.
    void OnZelvoButtonClick(TZelvoToolbar *sender, TZelvoButton *button);

    // Seams (tests record instead of acting). Starting an operation on a source panel: the panel's
    // StartOperation by default.
    using TStartOperation = std::function<TStartOperationResult(
        TZelvoPanel *source,
        TZelvoOperationType operationType,
        const TZelvoFolder *destination,
        IZelvoFileContainer *progress,
        std::unique_ptr<TZelvoOperationExtraOptions> options)>;
    TStartOperation StartOperation;
    // A message with an OK button.
    std::function<void(const QString &message)> ShowMessage;
    // A question with Yes, No and Cancel: 1 yes, 0 no, -1 cancel.
    std::function<int(const QString &question)> AskYesNoCancel;
    // A web or mail address.
    std::function<bool(const QString &url)> OpenAddress;
    // A program started detached with its arguments.
    std::function<bool(const QString &program, const QStringList &arguments)> StartProgram;
    // The window's elevated restart.
    std::function<void()> RestartElevated;
    // The printer a document goes to, from the print service's list; empty: cancelled.
    std::function<QString(
        const QString &document, const QStringList &printers, const QString &defaultPrinter)>
        ChoosePrinter;

    // The addresses of the help menu.
    static const char *const HomePage;
    static const char *const QuestionsPage;
    static const char *const FaultsPage;
    static const char *const FAQPage;
    static const char *const SupportMail;

private:
    void createItems();
    void createMenusAndBars();
    void mergePanelMenu(bool left);
    void click(TZelvoBarItem *item);

    // The shown set's panels.
    TZelvoPanel *activePanel() const;
    TZelvoPanel *inactivePanel() const;
    TZelvoPanel *leftPanel() const;
    TZelvoPanel *rightPanel() const;
    // The active panel's focused item (not the first item of a list without focus); null when
    // none.
    TZelvoFile *focusedItem() const;
    // Whether a start that nothing took (sorNotSupported) says so; Quiet for the commands that
    // answer it themselves.
    enum class TRefusal { Tell, Quiet };
    TStartOperationResult start(TZelvoPanel *source,
                                TZelvoOperationType operationType,
                                const TZelvoFolder *destination,
                                IZelvoFileContainer *progress,
                                std::unique_ptr<TZelvoOperationExtraOptions> options = nullptr,
                                TRefusal refusal = TRefusal::Tell);
    // From the active panel to the inactive panel's folder, reported in its list.
    TStartOperationResult startToInactive(TZelvoOperationType operationType,
                                          std::unique_ptr<TZelvoOperationExtraOptions> options
                                          = nullptr,
                                          TRefusal refusal = TRefusal::Tell);
    // "The operation is not supported for the chosen items", named by its title.
    void tellRefused(TZelvoOperationType operationType);
    void message(const QString &text);
    void openTool(TZelvoPanel *panel, const char *toolClass);
    // The editor of the settings node "Editor" when it is used and its program exists; empty
    // otherwise.
    static QString externalEditor();

public:
    // ---- The handlers; each takes the clicked item.
    void btnCopyFilesClick(TZelvoBarItem *sender);
    void btnMoveFilesClick(TZelvoBarItem *sender);
    void btnNewFolderClick(TZelvoBarItem *sender);
    void btnDeleteFilesClick(TZelvoBarItem *sender);
    void btnDeleteFinalClick(TZelvoBarItem *sender);
    void btnAttrClick(TZelvoBarItem *sender);
    void btnCompressClick(TZelvoBarItem *sender);
    void btnCompressHereClick(TZelvoBarItem *sender);
    void btnDecompressClick(TZelvoBarItem *sender);
    void btnDecompressHereClick(TZelvoBarItem *sender);
    void btnCopyDirectClick(TZelvoBarItem *sender);
    void btnZipAndMailClick(TZelvoBarItem *sender);
    void btnAdvancedRenameClick(TZelvoBarItem *sender);
    void btnLinkClick(TZelvoBarItem *sender);
    void btnEncryptClick(TZelvoBarItem *sender);
    void btnDecryptClick(TZelvoBarItem *sender);
    void btnSplitClick(TZelvoBarItem *sender);
    void btnMergeClick(TZelvoBarItem *sender);
    void btnSelfExtractorClick(TZelvoBarItem *sender);
    void btnCreateFileListClick(TZelvoBarItem *sender);
    void btnConvertAudioClick(TZelvoBarItem *sender);
    void btnSynchronizeClick(TZelvoBarItem *sender);

    void btnRenameFileClick(TZelvoBarItem *sender);
    void btnViewFileClick(TZelvoBarItem *sender);
    void btnEditClick(TZelvoBarItem *sender);
    void btnExternalViewerClick(TZelvoBarItem *sender);
    void btnOpenEditorClick(TZelvoBarItem *sender);
    void btnTextEditClick(TZelvoBarItem *sender);
    void btnCalculateSizeClick(TZelvoBarItem *sender);
    void btnQuitClick(TZelvoBarItem *sender);
    void btnRefreshClick(TZelvoBarItem *sender);
    void btnSamePathClick(TZelvoBarItem *sender);
    void btnSwitchPanelsClick(TZelvoBarItem *sender);
    void btnSelectAllClick(TZelvoBarItem *sender);
    void btnDeselectAllClick(TZelvoBarItem *sender);
    void btnInvertSelectionClick(TZelvoBarItem *sender);
    void btnSelectSameExtensionClick(TZelvoBarItem *sender);
    void dxBarLargeButton3Click(TZelvoBarItem *sender);
    void dxBarLargeButton1Click(TZelvoBarItem *sender);
    void btnQuickAccessClick(TZelvoBarItem *sender);
    void btnCDProjectClick(TZelvoBarItem *sender);
    void btnNewTextFileClick(TZelvoBarItem *sender);
    void btnPrintClick(TZelvoBarItem *sender);
    void btnSlideShowClick(TZelvoBarItem *sender);
    void btnPlayListClick(TZelvoBarItem *sender);
    void btnCompareFoldersClick(TZelvoBarItem *sender);
    // Text compare (btnCompareTextFiles) and byte compare (btnCompareFiles), told apart by sender.
    void btnCompareTextFilesClick(TZelvoBarItem *sender);

    void btnOptionsClick(TZelvoBarItem *sender);
    void btnUndoClick(TZelvoBarItem *sender);
    void btnRedoClick(TZelvoBarItem *sender);
    void btnElevateClick(TZelvoBarItem *sender);
    void btnAddNetworkClick(TZelvoBarItem *sender);
    void btnRemoveNetworkClick(TZelvoBarItem *sender);
    void btnQuickHelpClick(TZelvoBarItem *sender);
    void btnUpdateClick(TZelvoBarItem *sender);
    void btnAboutClick(TZelvoBarItem *sender);
    void btnMirelClick(TZelvoBarItem *sender);
    void btnAskQuestionClick(TZelvoBarItem *sender);
    void btnForumClick(TZelvoBarItem *sender);
    void btnFAQClick(TZelvoBarItem *sender);
    void btnMailClick(TZelvoBarItem *sender);

    // ---- The tool commands.
    void btnSelectGroupClick(TZelvoBarItem *sender);
    void btnDeselectGroupClick(TZelvoBarItem *sender);
    void btnDrivesLeftClick(TZelvoBarItem *sender);
    void btnDrivesRightClick(TZelvoBarItem *sender);
    void btnQuickViewClick(TZelvoBarItem *sender);
    void btnTreeViewClick(TZelvoBarItem *sender);
    void btnSearchClick(TZelvoBarItem *sender);
    void btnSearchResultsClick(TZelvoBarItem *sender);
    void btnFavoritesClick(TZelvoBarItem *sender);
    void btnClipBoxClick(TZelvoBarItem *sender);
    void btnConsoleClick(TZelvoBarItem *sender);
    // Ctrl+Shift+L: the quick-locate bar over the active list, or closes it.
    void btnQuickLocateClick(TZelvoBarItem *sender);
    // Alt+F: the type-ahead search, cycling open / matching only off / on.
    void dxBarLargeButton2Click(TZelvoBarItem *sender);
    void btnFTPClick(TZelvoBarItem *sender);
    void btnVirtualClick(TZelvoBarItem *sender);
    void btnNetConnectClick(TZelvoBarItem *sender);
    void btnHelpClick(TZelvoBarItem *sender);

private:
    TZelvoMainForm *const fForm;
    TZelvoBarManager *fManager = nullptr; // child of the form
    // The program's toolbar manager while it holds this bar manager.
    QPointer<TZelvoToolbar> fToolbar;
    // The mirrored entries of the two panel menus: item name prefix and the menu's actions.
    QStringList fMergedItems[2];
    // The constructor's update of the bar manager is open until AttachToolbar ends it.
    bool fBuildPending = false;
};
