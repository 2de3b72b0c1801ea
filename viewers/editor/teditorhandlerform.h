#pragma once

#include "foundation/itranslatable.h"
#include "viewers/editor/ieditor.h"

#include <QMainWindow>
#include <QRect>

#include <array>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QToolButton;
class QTabWidget;
class TEditorTabSheet;
class TTreeFilerNode;
class TZelvoFile;

// The one tabbed editor window: one page per tab, known only through IEditor. It picks the page
// kind for a file, finds a file that is already open, closes pages and asks about unsaved
// changes, shows the active page's caret and state in its status bar, and keeps its bounds and
// the recently used files in "ZelvoEdit.ini" in the settings folder.
//
// Parentless (a task-bar entry of its own) and deleted when it closes; closing asks every page
// first (QuerySaveAll) and stays open on Cancel. Deleting it asks nothing: the pages are closed
// (they record their files as recently used), then the state file is written. The pages of each
// kind come from a table of page creators that the page modules fill; a kind without a creator
// has no page. Main thread only.
class TEditorHandlerForm : public QMainWindow, public ITranslatable
{
    Q_OBJECT

public:
    static constexpr QPoint kDefaultPlace{186, 133};
    static constexpr QSize kDefaultClientSize{642, 470};
    static constexpr int kMRUCount = 5;

    // Makes a page of one kind, owned by owner (the window); null when it cannot.
    using TPageCreator = std::function<QWidget *(QWidget *owner)>;
    // The table of page creators by kind (ooText to ooRTF). Registering again replaces; an empty
    // creator removes the kind. With usable, the kind has a page only while usable answers true
    // (asked when a page is chosen).
    static void RegisterPageCreator(TEditorOpenOption kind,
                                    TPageCreator creator,
                                    std::function<bool()> usable = {});
    static bool HasPageCreator(TEditorOpenOption kind);

    // The single window; null while there is none.
    static TEditorHandlerForm *Instance();
    // The single window, created on first use (not shown).
    static TEditorHandlerForm *GetOrCreate();
    // Deletes the window when there is one (program end): nothing is asked.
    static void FreeInstance();

    ~TEditorHandlerForm() override;

    // Opens a page for item, or activates the page that has it open already (a disk file by its
    // path, compared exactly; another item by its unified path). A non-disk item is fetched to a
    // local copy first. The caller keeps item; the page gets a copy. With verboseError a failed
    // fetch or a kind without a page is told to the user.
    bool DoOpenFile(const TZelvoFile *item,
                    bool readOnly,
                    TEditorOpenOption openOption,
                    bool verboseError);
    // The node "Editor" of the settings: EscapeMinimize and RenderHTML (both default true).
    void ReadSettings(TTreeFilerNode &settings);
    // A new page of kind on a new sheet, made active; null (and no sheet) when the kind has no
    // page or placing it fails.
    virtual IEditor *CreateEditor(int kind, TEditorTabSheet *&sheet);
    IEditor *GetEditor(int index) const;
    IEditor *ActiveEditor() const;
    int EditorCount() const;
    // Some page was opened for editing, not for viewing.
    bool HasEditPages() const;
    // With one page or none with unsaved changes, every page's AskSaveChanges from the last tab to
    // the first, false at the first false. With several, one question that lists them: Save all
    // (each page's ExecSave; false at the first that fails), Discard all (each page's
    // DiscardChanges) or Cancel (false).
    bool QuerySaveAll();
    // The program is ending: with unsaved changes the window comes to the front (restored when
    // minimised) before its pages ask; then QuerySaveAll.
    bool QueryCloseForProgramEnd();
    // With more than one tab closes the active page (the commands module's Close); otherwise
    // closes the window as Exit does.
    void ClosePageOrWindow();
    // Every page that can close, from the last tab to the first, is closed.
    void CloseAllPages();
    // Opens recently used entry index; an entry that no longer makes an item is told (41175).
    void OpenMRUFile(int index);
    void LoadWindowState();
    void SaveWindowState();
    // The window's state file.
    static QString StateFileName();

    void Translate() override;

    // The page kind DoOpenFile takes for a local file and an option; ooAuto when none has a page.
    TEditorOpenOption ChooseKind(const QString &path, TEditorOpenOption openOption) const;
    bool MinimizeOnEscape() const { return fMinizeOnClose; }
    bool RenderHTML() const { return fRenderHTML; }

    // Controls and commands (for the page modules and tests).
    QTabWidget *pctrlMain = nullptr;
    QStatusBar *StatusBar = nullptr;
    std::array<QLabel *, 4> StatusPanels{};
    QWidget *pnlTools = nullptr;
    QToolButton *btnSave = nullptr;
    QToolButton *btnAdd = nullptr;
    QToolButton *btnClose = nullptr;
    QMenu *mnuFile = nullptr;
    QMenu *mnuRecentFiles = nullptr;
    QMenu *mnuEdit = nullptr;
    QMenu *mnuView = nullptr;
    QMenu *pmnuTabs = nullptr;
    QAction *actFileNew = nullptr;
    QAction *actFileOpen = nullptr;
    QAction *actFileCloseAll = nullptr;
    QAction *actFileExit = nullptr;
    QAction *actViewStatusbar = nullptr;
    QAction *Closetab1 = nullptr;
    QAction *Close1 = nullptr;
    QAction *Closeall1 = nullptr;
    QAction *Close2 = nullptr;
    QAction *Locatefile1 = nullptr;
    std::array<QAction *, kMRUCount> fMRUItems{};

    // The tab popup's commands for the tab at index (-1: outside every tab).
    void ClosePageAt(int index);
    void CloseOtherPages(int index);
    void LocatePageAt(int index);
    // The popup for the tab at a point of the tab row (pctrlMain's coordinates).
    void ShowTabPopup(const QPoint &point);
    // Fills the "Recent Files" menu and its enabling, as when the menus open.
    void UpdateMRUMenu();

    // The place and client size the window takes without usable stored bounds.
    static QRect DefaultGeometry();

public slots:
    // Refreshes the actions, status panels and tab images from the active page.
    void UpdateState();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

protected:
    TEditorHandlerForm();

private:
    void createControls();
    void createMenus();
    void placeTools();
    void rememberNormalBounds();
    IEditor *editorOfSheet(QWidget *sheet) const;
    int popupIndex() const { return fPopupIndex; }
    void noEditorMessage(const TZelvoFile *item) const;

    int idxImageEdit = -1;
    int idxImageEditModified = -1;
    bool fMinizeOnClose = true;
    bool fRenderHTML = true;
    // The tab under the point where the popup opened; -1 outside every tab.
    int fPopupIndex = -1;
    // The window's normal (not maximised or minimised) place and client size.
    QRect fNormalBounds;
    bool fDestroying = false;
};
