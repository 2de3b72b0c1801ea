#pragma once

#include "panel/tzelvotool.h"
#include "viewers/tviewerframe.h"
#include "viewers/tzelvoviewer.h"

#include <QPointer>
#include <QString>

#include <memory>

class QLabel;
class TAeroButton;
class TAeroPanel;
class TFolderSizeIterator;
class TFolderSizeTool;
class TZelvoFile;
class TZelvoFileCollection;

// Viewing a folder shows its size, file and folder counts as they are counted (TFolderViewerFrame)
// instead of its list. The ".." item and the thumbnail and editing capabilities are never
// offered; the registry's own CanView answers only for files, so only the view command gets here.
class TFolderViewer : public TZelvoViewer
{
    ZELVO_VIEWER_CLASS(TFolderViewer)

public:
    TFolderViewer(TZelvoFolder *folder, TZelvoFile *item);

    static TZelvoViewerCapabilities CanView(const TZelvoFile *item,
                                            TZelvoViewerCapabilities filter);
    // The count lists the folder itself: no local copy is wanted.
    static bool NeedsDownload() { return false; }
    static TZelvoViewerPriority Priority() { return vpNormal; }

    QWidget *CreateViewFrame(QWidget *owner) override;
    bool GetCommand(int index,
                    QWidget *frame,
                    QString &commandStr,
                    int &imageIndex,
                    std::function<void()> &event) override;
};

// A strip of 514 by 47 (not aligned: the viewer window becomes a fixed box of its size) that
// counts folders on a folder-size iterator's thread and shows the running totals. It serves the
// viewer window (Tool null: only the folder's contents count) and the folder-size tool (the
// selected folders and files count themselves).
//
// Only the current iterator's events reach the labels: a new count or the frame's end aborts the
// running one and forgets it (the iterator frees itself). Main thread only.
class TFolderViewerFrame : public TViewerFrame
{
    Q_OBJECT

public:
    static constexpr int kDesignWidth = 514;
    static constexpr int kDesignHeight = 47;
    static constexpr int kMaxDots = 20;

    explicit TFolderViewerFrame(QWidget *parent = nullptr);
    ~TFolderViewerFrame() override;

    TAeroPanel *AeroPanel1() const { return fAeroPanel1; }
    QLabel *FolderName() const { return fFolderName; }
    QLabel *TntLabel1() const { return fTntLabel1; }
    QLabel *TntLabel2() const { return fTntLabel2; }
    TAeroButton *CloseButton() const { return fCloseButton; }

    TFolderSizeIterator *Iterator() const { return fIterator; }
    QString Dots() const { return fDots; }
    TFolderSizeTool *Tool() const { return fTool; }
    void SetTool(TFolderSizeTool *tool) { fTool = tool; }
    const TZelvoFile *BaseFolder() const { return fBaseFolder.get(); }

    // Counts folder alone (the caller keeps it).
    void OpenFolder(TZelvoFile *folder);
    // Starts a new count of folders (copied), aborting the running one; baseFolder (cloned) is
    // named when the count is complete.
    void OpenFolders(const TZelvoFileCollection &folders, const TZelvoFile *baseFolder);

    // The iterator's events; each does nothing unless sender is the current iterator.
    void IteratorFolderStart(TFolderSizeIterator *sender, TZelvoFile *folder);
    void IteratorTotalSize(TFolderSizeIterator *sender,
                           qint64 size,
                           qint32 fileCount,
                           qint32 folderCount);
    void IteratorFolderSize(TFolderSizeIterator *sender,
                            TZelvoFile *folder,
                            qint64 size,
                            qint32 fileCount,
                            qint32 folderCount);
    void IteratorFinished(TFolderSizeIterator *sender);

    void CloseButtonClick();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void FrameResize();
    void abortCount();
    // TntLabel2 stays 5 pixels right of the folder's name.
    void placeState();

    TAeroPanel *fAeroPanel1 = nullptr;
    QLabel *fFolderName = nullptr;
    QLabel *fTntLabel1 = nullptr;
    QLabel *fTntLabel2 = nullptr;
    TAeroButton *fCloseButton = nullptr;

    TFolderSizeIterator *fIterator = nullptr;
    QString fDots;
    TFolderSizeTool *fTool = nullptr;
    std::unique_ptr<TZelvoFile> fBaseFolder;
};

// The folder-size strip docked to a panel (F9): counts the panel's selection, or every folder
// and file of its list from the focused one on, and counts again whenever the panel shows another
// folder. It keeps no state and never reopens at start-up.
class TFolderSizeTool : public TZelvoTool
{
    Q_OBJECT
    ZELVO_TOOL_CLASS(TFolderSizeTool, TZelvoTool)

public:
    explicit TFolderSizeTool(TZelvoToolHost *host);
    ~TFolderSizeTool() override;

    TFolderViewerFrame *Frame() const { return fFrame.data(); }
    QWidget *GetFrame() const override;
    bool OpenFrame() override;
    void FolderChanged(TZelvoFolder *folder) override;
    // A folder listed in the background reports its change at its first items: the count is
    // made again once all of them are there.
    void EnumerationFinished() override;
    void SetColor(TColor value) override;

private:
    void countList(bool startAtCurrent);

    QPointer<TFolderViewerFrame> fFrame;
    bool fCountWhenListed = false;
};

// Puts the folder viewer first among the viewer classes and the folder-size tool among the
// panels' tools; the second takes the tool out again.
void RegisterFolderViewer();
void UnregisterFolderViewer();
