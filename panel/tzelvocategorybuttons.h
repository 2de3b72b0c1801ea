#pragma once

#include "controls/twidecategorybuttons.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class TInfoPanel;
class TTreeFilerNode;
class TZelvoFile;
class TZelvoFolder;
class TZelvoLinkButtonItem;
class TZelvoReadFile;
class TZelvoReadFilesThread;
class TZelvoTab;

// Every category of the link panel; adds nothing to the control's category.
class TZelvoButtonCategory : public TWideButtonCategory
{
public:
    using TWideButtonCategory::TWideButtonCategory;
};

// One link of a project tab: a caption, the icon of its target and the target itself. While the
// target is being rebuilt (or when it cannot be) the button shows its stored caption with the
// plain-file icon and keeps its stored "Link" node, which is saved back unchanged.
class TZelvoLinkButtonItem : public TWideButtonItem
{
public:
    explicit TZelvoLinkButtonItem(TWideButtonCollection *collection);
    ~TZelvoLinkButtonItem() override;

    // The target; null while it is rebuilt or when it could not be.
    TZelvoFile *ZelvoFile() const { return fZelvoFile.get(); }
    // Takes a copy of item (null: none).
    void SetZelvoFile(const TZelvoFile *item);
    // Takes item: the plain-file icon and "..." first, then, with an item, its icon and its name.
    void SetZelvoFileAsOwner(std::unique_ptr<TZelvoFile> item);
    // The stored "Link" node kept while there is no target; null otherwise.
    TTreeFilerNode *BackupNode() const { return fZelvoFileBackupFiler.get(); }

    // A button node: "Link" (kept as the backup node, the icon set to the plain-file icon) and
    // "Caption" (default: the current caption). The target itself is rebuilt by the panel's job.
    void ReadFromFiler(TTreeFilerNode &filer);
    // The target into "Link" (without a target, the backup node), then "Caption".
    void WriteToFiler(TTreeFilerNode &filer) const;
    // Caption, icon, a copy of the target and of the backup node.
    void AssignData(const TZelvoLinkButtonItem &source);
    void Assign(const TWideButtonItem &source) override;

    // The identity the panel's rebuild job delivers to; new for every read.
    quint64 ReadSerial() const { return fReadSerial; }

private:
    friend class TZelvoCategoryButtons;

    std::unique_ptr<TZelvoFile> fZelvoFile;
    std::unique_ptr<TTreeFilerNode> fZelvoFileBackupFiler;
    quint64 fReadSerial = 0;
};

// The link buttons of a panel's active project tab, in categories. The set is stored with the tab
// under one key, the tab item's unified path: in "tab.xml" inside the tab's folder when that is a
// disk folder that holds no such file or one of ours (its root holding only "Category" nodes),
// else in "TabLinks.xml" of the settings folder under an entry "Tabs[i]" whose value is the key
// (compared exactly). A foreign "tab.xml" is never written. Every edit (menu, drop, reorder) is
// saved at once; saves replace files atomically.
//
// Stored targets are rebuilt by a job of the worker registry (owner: this panel); until then, and
// for a target that cannot be rebuilt, a button shows its stored caption with the plain-file icon.
//
// The tab frame sets the project tab (SetProjectTab) and calls LoadFromFolder when it changes.
// Main thread only.
class TZelvoCategoryButtons : public TWideCategoryButtons
{
    Q_OBJECT

public:
    explicit TZelvoCategoryButtons(QWidget *parent = nullptr);
    ~TZelvoCategoryButtons() override;

    // The info panel above the links, which loads the tab folder's picture on each read; not
    // owned, may be null.
    TInfoPanel *InfoPanel() const;
    void SetInfoPanel(TInfoPanel *value);
    // The colour of the category headers; new categories take it.
    TColor HighColor() const { return fHighColor; }
    void SetHighColor(TColor value) { fHighColor = value; }

    // The frame's active project tab whose links are shown; null: none.
    TZelvoTab *ProjectTab() const;
    void SetProjectTab(TZelvoTab *tab);

    // Replaces the content by the active project tab's stored set (empty without a tab).
    void LoadFromFolder();
    // Stores the set of the active project tab; false when nothing could be written (no tab,
    // or neither file could be saved).
    bool SaveToFolder();
    // Fills the panel from a link-set node; with folder, the info panel loads its picture.
    void ReadFromFiler(TTreeFilerNode &filer, const TZelvoFile *folder);
    // "Category[i]" with the caption as value, inside each "Button[j]" written by its button.
    void WriteToFiler(TTreeFilerNode &filer) const;
    // Copies every category (caption and colour) and every button.
    void AssignData(const TZelvoCategoryButtons &source);

    // Dropped items (not owned) at a viewport point: over a button they go to OnButtonDrop;
    // elsewhere each becomes a link in the category there, or in a new category (text 40506)
    // over empty space, and the set is saved.
    virtual void DropFiles(TZelvoFolder *files, const QPoint &point);

    // The context menu's commands for a viewport point.
    void EditAt(const QPoint &point);
    void DeleteAt(const QPoint &point);
    QMenu *PopupMenu() const { return fPopupMenu; }

    // The stored files for a key (the tab item's unified path): where a set is read and written.
    static QString TabFileName(const QString &folderPath);
    static QString SharedFileName();
    // Whether the "tab.xml" at fileName is ours: a settings tree whose root holds only
    // "Category" nodes. A missing file counts as ours.
    static bool IsOwnTabFile(const QString &fileName);

    // Items were dropped on a link: the button, its target and the dropped items (not owned).
    std::function<void(TZelvoLinkButtonItem *sender, TZelvoFile *target, TZelvoFolder *items)>
        OnButtonDrop;
    // Runs the link editor for a button; true when the link changed. The default is the modal
    // link editor; tests replace it.
    std::function<bool(TZelvoLinkButtonItem *button)> OnEditLink;
    // Asks for a category caption (text 40510, prompt 40511); false on cancel. The default is the
    // platform's input dialog; tests replace it.
    std::function<bool(QString &caption)> OnEditCategoryCaption;

    // The rebuild jobs still running for this panel (for tests).
    int PendingReads() const;

    TWideButtonCategory *CreateButtonCategory(TWideButtonCategories *categories) override;
    TWideButtonItem *CreateButtonItem(TWideButtonCollection *collection) override;
    void DoReorderButton(TWideButtonItem *button,
                         TWideButtonCategory *targetCategory,
                         TWideButtonItem *targetButton) override;
    void DoReorderCategory(TWideButtonCategory *sourceCategory,
                           TWideButtonCategory *targetCategory) override;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void readFileDone(TZelvoReadFile *readFile);
    TZelvoLinkButtonItem *buttonBySerial(quint64 serial) const;
    bool saveSharedEntry(const QString &key);

    QMenu *fPopupMenu = nullptr;
    QPoint fPopupPoint;
    QPointer<TInfoPanel> fInfoPanel;
    TColor fHighColor = 0xE0C8B4;
    QPointer<TZelvoTab> fProjectTab;
};
