#pragma once

#include "panel/tzelvotool.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class TToolFrameChrome;
class TZelvoQuickViewTool;
class TZelvoViewer;

// The quick view's frame below a panel's list: a header "Quick view: <name>" and the viewer
// frame of the focused file. A new viewer frame never takes the keyboard from the list (a click
// gives it the focus; Escape in it gives the focus back). Errors show as a text in the frame.
// Main thread only.
class TZelvoQuickViewFrameFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TZelvoQuickViewFrameFrame(TZelvoQuickViewTool *tool, QWidget *parent = nullptr);
    ~TZelvoQuickViewFrameFrame() override;

    TToolFrameChrome *Chrome() const { return fChrome; }
    // The viewer's frame shown; null when none.
    QWidget *Frame() const { return fFrame; }
    // The previous frame goes; the new one fills the client area.
    void SetFrame(QWidget *value);
    TZelvoViewer *Viewer() const { return fViewer.get(); }
    // Takes the viewer: its frame is made here and shown, the header names its file ("None"
    // without one); the previous viewer closes its frame and goes.
    void SetViewer(std::unique_ptr<TZelvoViewer> value);
    // A text in place of a viewer (a file that cannot be shown, a failed fetch).
    void ShowMessage(const QString &text);
    QString MessageText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void keepFocusAway(QWidget *frame);

    TZelvoQuickViewTool *fTool;
    TToolFrameChrome *fChrome = nullptr;
    QLabel *fMessage = nullptr;
    QWidget *fFrame = nullptr;
    std::unique_ptr<TZelvoViewer> fViewer;
};

// Shows the panel's focused file in the quick view frame, following the focus. Files that are
// not on the disk (archive entries, FTP files) are fetched on a worker; a newer focus drops the
// fetch's result, so nothing shows for an item no longer focused.
class TZelvoQuickViewTool : public TZelvoTool
{
    Q_OBJECT
    ZELVO_TOOL_CLASS(TZelvoQuickViewTool, TZelvoTool)

public:
    explicit TZelvoQuickViewTool(TZelvoToolHost *host);
    ~TZelvoQuickViewTool() override;

    static TZelvoToolOptions GetZelvoToolOptions();

    TZelvoQuickViewFrameFrame *Frame() const { return fFrame.data(); }
    QWidget *GetFrame() const override;
    void ItemFocused(TZelvoFile *item) override;
    void SetColor(TColor value) override;
    bool WriteToFiler(TTreeFilerNode &filer) override;
    bool ReadFromFiler(TTreeFilerNode &filer) override;
    bool OpenFrame() override;
    void SwitchTabStop(bool) override {}

    // Fetches still running on their workers (tests wait for 0).
    static int PendingFetches();
    // Whether a fetch for the focused item runs now.
    bool Fetching() const { return fFetching; }

private:
    void showViewer(std::unique_ptr<TZelvoViewer> viewer, const TZelvoFile *item);

    QPointer<TZelvoQuickViewFrameFrame> fFrame; // owned through SetFrame
    // Bumped at every focus change: a fetch that ends under an older number is dropped.
    std::shared_ptr<std::atomic<quint64>> fGeneration;
    bool fFetching = false;
};

void RegisterQuickViewTool();
void UnregisterQuickViewTool();
