#pragma once

#include "viewers/tpluginlist.h"
#include "viewers/tviewerframe.h"
#include "viewers/tzelvoviewer.h"

#include <QByteArray>

// Shows a file through the lister plugin that claims its extension: the frame lends its own
// native window to the plugin, whose window lives inside it from the frame's parenting to its
// detaching. X11 only: elsewhere no window of another client can be a child of ours, and nothing
// is offered. Main thread.
class TZelvoTCPluginViewer : public TZelvoViewer
{
    ZELVO_VIEWER_CLASS(TZelvoTCPluginViewer)

public:
    TZelvoTCPluginViewer(TZelvoFolder *folder, TZelvoFile *item);

    static TZelvoViewerCapabilities CanView(const TZelvoFile *item,
                                            TZelvoViewerCapabilities filter);
    static TZelvoViewerPriority Priority() { return vpHigh; }

    QWidget *CreateViewFrame(QWidget *owner) override;
    // The plugin's window is closed before the frame leaves its window.
    void Close(QWidget *&frame) override;

    // The bytes of the local file: a disk item's own bytes, whatever its name holds.
    QByteArray FileNameBytes() const;
};

// The frame a plugin draws in. Each frame keeps the window its own ListLoad answered, so two
// frames on one plugin never move or close each other's window.
class TZelvoTCPluginViewerFrame : public TViewerFrame
{
    Q_OBJECT

public:
    static constexpr int kShowFlags = 0xFFFB;

    // fileName: the bytes of the file to show.
    explicit TZelvoTCPluginViewerFrame(const QByteArray &fileName, QWidget *parent = nullptr);
    ~TZelvoTCPluginViewerFrame() override;

    QByteArray FileName() const { return fFileName; }
    TPlugin *Plugin() const { return fPlugin; }
    // The window the plugin made for this frame; 0 when none.
    TListWindow PluginWindow() const { return fPluginWnd; }

    // Gives the plugin's window the frame's size.
    void FrameResize();
    // Closes the plugin's window (ListCloseWindow) and lets the plugin go.
    void ClosePlugin();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void startPlugin();

    QByteArray fFileName;
    TPlugin *fPlugin = nullptr;
    TListWindow fPluginWnd = 0;
    bool fStarted = false;
};

// Adds the lister-plugin viewer to the registry and loads the plugins.
void RegisterTCPluginViewer();
// Unloads the plugins.
void UnregisterTCPluginViewer();
