#pragma once

#include "filesystem/izelvofilecontainer.h"
#include "panel/tzelvotool.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeView>
#include <QWidget>

class TToolFrameChrome;
class TZelvoTreeModel;
class TZelvoTreeTool;

// The folder tree docked at the left of a panel: the namespace from "Shell:/" down, following the
// panel's folder and opening the folder chosen in it. It keeps itself current through the change
// hub (the folders of expanded nodes are watched) and takes drops onto its nodes. Main thread.
class TZelvoTreeFrame : public QWidget, public IZelvoFileContainer
{
    Q_OBJECT

public:
    explicit TZelvoTreeFrame(TZelvoTreeTool *tool, QWidget *parent = nullptr);
    ~TZelvoTreeFrame() override;

    QTreeView *Tree() const { return fTree; }
    TZelvoTreeModel *Model() const { return fModel; }
    TToolFrameChrome *Chrome() const { return fChrome; }
    TZelvoTreeTool *Tool() const { return fTool; }

    // Selects (and shows) the folder's node without taking the focus; false when it is not in
    // the tree (the selection stays).
    bool SelectFolder(const TZelvoFile *folder);
    // The right-click menu for a node: open it in the panel, open it with a program, paste
    // into it.
    QMenu *CreateNodeMenu(const QModelIndex &index);

    // IZelvoFileContainer
    QObject *GetParentControl() override;
    bool LocateItem(TZelvoFile *, TZelvoFile *) override { return false; }
    void UpdateItem(TZelvoFile *item,
                    TZelvoUpdateType updateType,
                    TZelvoHighLight highLight,
                    qint32 progress) override;
    void BaseFolderChanged(TZelvoFile *, TZelvoFile *) override {}
    TZelvoFile *GetFolderItem() override { return nullptr; }
    TZelvoFile *GetDestination() override { return nullptr; }
    QObject *GetControl() override { return this; }
    bool IsActive() override { return false; }

private:
    friend class TZelvoTreeView;
    void currentChanged(const QModelIndex &current);
    void dropOn(const QModelIndex &index, const QMimeData *data, bool move);
    void fitColumn();
    void queueFitColumn();
    void showWholeName(const QModelIndex &index);

    TZelvoTreeTool *fTool;
    bool fFitQueued = false;
    QPersistentModelIndex fRevealed;
    TToolFrameChrome *fChrome = nullptr;
    QTreeView *fTree = nullptr;
    TZelvoTreeModel *fModel = nullptr;
};

class TZelvoTreeTool : public TZelvoTool
{
    Q_OBJECT
    ZELVO_TOOL_CLASS(TZelvoTreeTool, TZelvoTool)

public:
    explicit TZelvoTreeTool(TZelvoToolHost *host);
    ~TZelvoTreeTool() override;

    static TZelvoToolOptions GetZelvoToolOptions();

    TZelvoTreeFrame *Frame() const { return fFrame.data(); }
    QWidget *GetFrame() const override;
    void FolderChanged(TZelvoFolder *folder) override;
    void SetColor(TColor value) override;
    bool WriteToFiler(TTreeFilerNode &filer) override;
    bool ReadFromFiler(TTreeFilerNode &filer) override;
    // Selects the panel's folder.
    bool OpenFrame() override;
    TToolFramePlacement GetPlacement() const override { return tfLeft; }
    void SwitchTabStop(bool) override {}

    // The tree follows this folder item (the panel's) and shows its name in the header.
    void FollowFolder(const TZelvoFile *folderItem);
    // Opens a copy of the item in the panel.
    void OpenItem(const TZelvoFile *item);
    bool Updating() const { return fUpdating; }

private:
    QPointer<TZelvoTreeFrame> fFrame; // owned through SetFrame
    bool fUpdating = false;
};

void RegisterTreeTool();
void UnregisterTreeTool();
