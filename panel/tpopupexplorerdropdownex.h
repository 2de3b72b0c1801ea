#pragma once

#include "panel/tzelvodropdownwindow.h"

#include <memory>

class QStandardItem;
class QStandardItemModel;
class QTreeView;
class TZelvoBrowse;

// The path bar's folder tree: a roll-down tree of folders under the bar, starting at the user's
// home and the root of the file system. A folder's sub-folders are listed on a thread when it is
// expanded (a dead mount leaves it with a greyed "..." row, never a frozen window). Choosing a
// folder (click, Enter) shows it in the path bar; the window rolls up. Main thread only.
class TPopupExplorerDropDownEx : public TZelvoDropDownWindow
{
    Q_OBJECT

public:
    static constexpr int MaxRows = 25;

    explicit TPopupExplorerDropDownEx(TZelvoBrowse *browse);
    ~TPopupExplorerDropDownEx() override;

    TZelvoBrowse *Browse() const { return fBrowse; }
    QTreeView *Tree() const { return fTree; }
    QStandardItemModel *Model() const { return fModel; }
    // The folder the tree opens at (its top-level branch is expanded and the folder selected
    // once listed); null: none.
    void SetTarget(const TZelvoFile *item);
    // Chooses the folder at the row (a path), as a click does.
    void Choose(const QString &path);

Q_SIGNALS:
    // A folder's listing was taken in (or timed out: greyed).
    void FolderListed(const QString &path, bool greyed);

protected:
    QPoint GetExtents() const override;
    void hideEvent(QHideEvent *event) override;

private:
    void listChildren(QStandardItem *parent);
    void expandTowards(QStandardItem *from);

    TZelvoBrowse *fBrowse;
    QTreeView *fTree;
    QStandardItemModel *fModel;
    QString fTargetPath;
    bool fChosen = false;
    QSize fUserSize; // the size the user gave it, kept for the next roll-down
};
