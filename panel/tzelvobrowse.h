#pragma once

#include "panel/tfavlocatedropdownframe.h"
#include "panel/tzelvobrowsebuttons.h"
#include "panel/tzelvofavs.h"

#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <memory>

class IZelvoFileContainer;
class QLabel;
class QListWidget;
class QMenu;
class TFavLocateDropDownFrame;
class TFavStarDropDownFrame;
class TPopupExplorerDropDownEx;
class TZelvoBrowse;

enum class TZelvoBrowseMode { bmBreadCrumbs, bmEditor, bmQuickAccess };

// A folder was chosen; the item stays the bar's (a handler that keeps it keeps a clone).
using TZelvoBrowseItemClickEvent = std::function<void(QObject *sender, TZelvoFile *zelvoFile)>;
// Typed text for the owner, before (beforeExecute) and after the bar tried it as a path.
using TZelvoBrowseTextActionEvent = std::function<void(QObject *sender,
                                                       const QString &text,
                                                       Qt::KeyboardModifiers shift,
                                                       bool beforeExecute,
                                                       bool &handled)>;

// The absolute path that text typed into a path bar names when it is shaped like a path: one
// from the root, from the home folder ("~"), from baseFolder ("./", "../"), or starting with an
// existing folder of baseFolder ("docs/report"). Empty for any other text (a word, a command). Text
// that starts like a path but cannot be placed (no baseFolder, another user's "~name") is returned
// as typed: it is still a path and never a command.
QString TypedPathTarget(const QString &text, const QString &baseFolder);

// The path editor: a borderless edit whose folder names complete from a listing of the typed
// folder made on a thread (a dead mount never stops typing). With URL set, web addresses typed
// before are offered too. A paste of copied files pastes nothing.
//
// The names that fit the text show in a list under the edit that never takes the focus or the
// keys: every key stays the edit's, so typing goes on while the list opens and closes. Up and
// Down walk the list and put the name into the edit; a click on a name takes it.
class TAutoCompleteEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TAutoCompleteEdit(QWidget *parent = nullptr);

    bool URL() const { return fURL; }
    void SetURL(bool value) { fURL = value; }
    QStringList CompletionNames() const { return fNames; }
    // The list under the edit (null until first shown) and whether it shows.
    QListWidget *SuggestionList() const { return fList; }
    bool SuggestionsShown() const;
    void HideSuggestions();

Q_SIGNALS:
    // A background listing for completion has been taken in.
    void CompletionListed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void insertFromClipboard();

private:
    void listFor(const QString &text);
    void showSuggestions();
    void takeSuggestion(const QString &path);

    bool fURL = false;
    QStringList fNames; // the listed folder's paths
    QListWidget *fList = nullptr;
    QString fListedFolder; // main thread only: the folder whose listing was asked for last
};

// The address bar of a file panel: one folder shown as breadcrumbs, as an editable path (with a
// file mask), or as a quick-locate search, with five small buttons (quick access, mode switch,
// folder tree, star, search). Every choice reaches the owner as OnItemClick; typed text that is
// not taken as a path goes to OnTextAction, never run here. Main thread only.
class TZelvoBrowse : public TZelvoCustomBrowse
{
    Q_OBJECT

public:
    // A second click on the folder-tree button within this time after the tree closed is the
    // click that closed it.
    static constexpr int TreeReopenGuardMs = 250;

    explicit TZelvoBrowse(QWidget *parent = nullptr);
    ~TZelvoBrowse() override;

    TZelvoBrowseKind BrowseKind() const override { return TZelvoBrowseKind::bkPathBar; }

    // Shows aFolder (null: none, editor mode) with a mask. With transferOwner the bar owns aFolder
    // from the call on, whether it keeps it or not. The same folder again keeps the typing.
    void SetFolder(TZelvoFile *aFolder,
                   const QString &aSpecification,
                   bool transferOwner,
                   bool clearEditState);
    // The folder shown; after typing, the typed path when it resolves. Owned by the bar.
    TZelvoFile *Folder();
    void SetFolderItem(const TZelvoFile *value)
    {
        SetFolder(const_cast<TZelvoFile *>(value), QString(), false, true);
    }

    TZelvoBrowseMode Mode() const { return fMode; }
    void SetMode(TZelvoBrowseMode value) { SwitchMode(value, nullptr, false); }
    TZelvoBrowseMode OldMode() const { return fOldBrowseMode; }
    void SetOldMode(TZelvoBrowseMode value) { fOldBrowseMode = value; }
    // item (taken over) replaces the shown one when given; Rebuild makes the buttons again.
    void SwitchMode(TZelvoBrowseMode mode, TZelvoFile *item, bool rebuild);

    QString Specification() const { return fSpecification; }
    void SetSpecification(const QString &value);
    bool EditorReadOnly() const { return fEditorReadOnly; }
    void SetEditorReadOnly(bool value);
    // Whether Tab reaches the path editor (a dialog's field); a panel's bar keeps it out.
    void SetEditorTabStop(bool value);
    bool AllowURL() const { return fAllowURL; }
    void SetAllowURL(bool value);
    bool IncludeFiles() const { return fIncludeFiles; }
    void SetIncludeFiles(bool value) { fIncludeFiles = value; }
    bool ShowSearchButton() const { return fShowSearchButton; }
    // Lays the bar out again when it changes.
    void SetShowSearchButton(bool value);
    bool UseFavouriteButton() const { return fUseFavouriteButton; }
    void SetUseFavouriteButton(bool value);
    IZelvoFileContainer *Container() const { return fContainer; }
    void SetContainer(IZelvoFileContainer *value) { fContainer = value; }

    // The editor's text without double quotes.
    QString Text() const;
    bool Edited() const { return fEdited; }
    bool EditChanged() const { return fChanged; }

    void StartQuickAccess();
    void FocusAndEdit(const QString &value);
    void DoItemClick();
    void DoTextAction(const QString &text,
                      Qt::KeyboardModifiers shift,
                      bool beforeExecute,
                      bool &handled);
    void CreateButtons();
    void SetFocus();
    void SetEnabled(bool value);
    void Translate();

    TZelvoBrowseItemClickEvent OnItemClick;
    TZelvoBrowseTextActionEvent OnTextAction;
    std::function<void(QObject *)> OnEditorChanged;
    std::function<void(QObject *)> OnDblShift;
    std::function<void(QObject *)> OnSearchClick;
    // The folder on the disk that "./x" and "docs/x" typed with Enter start from ("~/x" is tried
    // too once it is set; empty: none). Unset (a dialog's destination, which places relative
    // names itself), only absolute paths are tried and the rest goes to the owner as typed.
    std::function<QString()> TypedPathBase;

    TAutoCompleteEdit *Editor() const { return fEdit; }
    QLineEdit *QuickAccessEdit() const { return fQuickAccessEdit; }
    QLabel *HintLabel() const { return fHintLabel; }
    TZelvoBrowseButton *CrumEditSwitchButton() const { return fCrumEditSwitchButton; }
    TZelvoBrowseButton *QuickAccessButton() const { return fQuickAccessButton; }
    TZelvoBrowseButton *DropDownButton() const { return fDropDownButton; }
    TZelvoBrowseButton *SearchButton() const { return fSearchButton; }
    TZelvoBrowseButton *FavButton() const { return fFavButton; }
    TZelvoBrowseButton *EditButton() const { return fEditButton; }
    TPopupExplorerDropDownEx *PopupExplorerDropDown() const { return fPopupExplorerDropDown; }
    TFavLocateDropDownFrame *DropDownFrame() const { return fDropDownFrame; }
    bool DropDownFrameShown() const { return fDropDownFrameShown; }
    const TZelvoFavItemList &List() const { return fList; }
    QMenu *ContextMenu() const { return fMenu; }
    // The stars and tags of the shown folder while they are open under the star button.
    TFavStarDropDownFrame *StarFrame() const;

    // The menu of a breadcrumb's folder (a right click on it): open it in the bar, open it with
    // an installed application, copy its path. The caller owns the menu; null without a folder.
    QMenu *CreateCrumbMenu(const TZelvoBrowseButton *crumb);

    // The folder-tree button's rule (a click on it).
    void DropDownButtonClick();
    // The result list's action: 0 open the entry, 1 back to the search field, 2 cancel.
    void QuickAccessAction(QObject *sender, TZelvoFavItem *item, int kind);
    // The shell tree chose a folder (taken over).
    void TreeFolderChosen(std::unique_ptr<TZelvoFile> item);
    void TreeRolledUp();
    // The monotonic clock of the tree guard, in ms; empty restores the real one. For tests.
    static void SetClock(std::function<qint64()> clock);

    bool KeepHighlighted() const override;
    void SetHighColor(TColor value) override;
    void ButtonItemClick(TZelvoBrowseButton *button) override;
    void EntryClick(TZelvoBrowseButton *entry) override;
    void FavoriteChosen(TZelvoFile *item) override;
    bool ListIncludesFiles() const override { return fIncludeFiles; }

protected:
    void ArrangeButtons() override;
    void DropFiles(TZelvoFolder *files, const QPoint &point, TCommonDropEffect effect) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TZelvoBrowseButton *makeSpecialButton(const QString &icon);
    void specialButtonClick(TZelvoBrowseButton *button);
    void showCrumbMenu(TZelvoBrowseButton *crumb, const QPoint &globalPos);
    void ShowModeControls();
    void SetEditorText(const QString &text);
    void placeEdits();
    QString editorTextFor() const;
    std::unique_ptr<TZelvoFile> resolveTyped(const QString &text, bool fastCheck) const;
    void editChanged();
    void editExit(QWidget *edit, Qt::FocusReason reason);
    bool editorKey(QKeyEvent *event);
    bool quickAccessKey(QKeyEvent *event);
    void enterPressed(Qt::KeyboardModifiers shift);
    // Back to the breadcrumbs of the shown folder, the typing dropped, the focus to the owner.
    void leaveEditor();
    void updateQuickAccessList();
    void closeResultList();
    void updateStar();
    void starClick();
    void nameSpecialButtons();

    bool NeedsArrange = false;
    std::unique_ptr<TZelvoFile> fZelvoFile;
    TZelvoBrowseButton *fCrumEditSwitchButton = nullptr;
    TZelvoBrowseButton *fQuickAccessButton = nullptr;
    TZelvoBrowseButton *fDropDownButton = nullptr;
    TZelvoBrowseButton *fSearchButton = nullptr;
    TZelvoBrowseButton *fFavButton = nullptr;
    TPopupExplorerDropDownEx *fPopupExplorerDropDown = nullptr;
    qint64 fLastRollUp = -1000000;
    TAutoCompleteEdit *fEdit = nullptr;
    QLineEdit *fQuickAccessEdit = nullptr;
    TZelvoBrowseButton *fEditButton = nullptr;
    IZelvoFileContainer *fContainer = nullptr;
    TZelvoBrowseMode fMode = TZelvoBrowseMode::bmBreadCrumbs;
    TZelvoBrowseMode fOldBrowseMode = TZelvoBrowseMode::bmBreadCrumbs;
    bool fEdited = false;
    bool fChanged = false;
    QString fSpecification;
    bool fEditorReadOnly = false;
    bool fAllowURL = false;
    bool fIncludeFiles = false;
    bool fShowSearchButton = false;
    bool fUseFavouriteButton = false;
    bool fDropDownFrameShown = false;
    // Owned by the bar (a child kept hidden between uses), so it goes with the bar.
    QPointer<TFavLocateDropDownFrame> fDropDownFrame;
    TZelvoFavItemList fList;
    QLabel *fHintLabel = nullptr;
    QMenu *fMenu = nullptr;
    QPointer<TFavStarDropDownFrame> fStarFrame; // freed by its drop-down when it closes
    bool fSettingText = false;
    qint64 fLastShiftTap = -1000000; // a double tap of Shift asks to leave the bar
};

// Registers the path bar in editor mode as the operation dialog's destination bar; Unregister
// brings the plain bar back.
void RegisterPathBarForOperationDialog();
void UnregisterPathBarForOperationDialog();
