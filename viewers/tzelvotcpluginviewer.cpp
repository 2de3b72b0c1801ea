/*
 * Shows a file through a plugin that makes its own window inside the frame's native window. The
 * plugin is found by extension, first to offer the file and again when the frame starts it.
 * Loading waits until the frame has a parent, and a coming parent change, Close or destruction
 * closes the plugin's window while the frame's still exists. The plugin list is global and must be
 * filled by registration before either lookup can succeed.
 */
#include "viewers/tzelvotcpluginviewer.h"

#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "platform/embeddedwindows.h"
#include "platform/rawfiles.h"
#include "viewers/tzelvoviewers.h"

#include <QEvent>

namespace {

// The extension of a path's last part ("" when it has none), dot included.
QString extensionOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // A dot in a folder name does not count: "/a.b/file" gives "", while "/a/b.tar.gz" gives
    // ".gz". With neither character both are -1, which also gives "".
    const qsizetype dot = path.lastIndexOf('.');
    return dot > slash ? Platform::PathText(path.sliced(dot)) : QString();
}

} // namespace

TZelvoTCPluginViewer::TZelvoTCPluginViewer(TZelvoFolder *folder, TZelvoFile *item)
    : TZelvoViewer(folder, item, NeedsDownload())
{}

TZelvoViewerCapabilities TZelvoTCPluginViewer::CanView(const TZelvoFile *item,
                                                       TZelvoViewerCapabilities filter)
{
    if (!item || !filter.Contains(vcFrame) || !Platform::CanEmbedWindows())
        return {};
    if (!GlobalPluginList().Detect(item->GetExtension()))
        return {};
    return {vcFrame};
}

QByteArray TZelvoTCPluginViewer::FileNameBytes() const
{
    if (const auto *disk = dynamic_cast<const TZelvoDiskFile *>(Item());
        disk && disk->IsFileSystem() && FileName() == disk->GetFileSystemPath())
        return disk->RawFileSystemPath();
    return Platform::PathBytes(FileName());
}

QWidget *TZelvoTCPluginViewer::CreateViewFrame(QWidget *owner)
{
    // Made without a parent: the plugin starts when the window takes the frame in.
    auto *frame = new TZelvoTCPluginViewerFrame(FileNameBytes());
    frame->setGeometry(0, 0, 1024, 768);
    frame->setMinimumSize(640, 480);
    frame->SetAlign(alClient);
    // With no parent to delete it, the frame is tied to the owner's end. The frame is also the
    // connection's context, so the connection goes if the frame is deleted first.
    if (owner)
        QObject::connect(owner, &QObject::destroyed, frame, [frame] { delete frame; });
    return frame;
}

void TZelvoTCPluginViewer::Close(QWidget *&frame)
{
    if (auto *pluginFrame = qobject_cast<TZelvoTCPluginViewerFrame *>(frame))
        pluginFrame->ClosePlugin();
    TZelvoViewer::Close(frame);
}

// ---- TZelvoTCPluginViewerFrame

TZelvoTCPluginViewerFrame::TZelvoTCPluginViewerFrame(const QByteArray &fileName, QWidget *parent)
    : TViewerFrame(parent)
    , fFileName(fileName)
{
    setObjectName(QStringLiteral("TCPluginViewerFrame"));
    resize(451, 304);
    // The window keeps the keys (Escape, the viewer's keys); the plugin's window gets them only
    // once the user clicks into it.
    setFocusPolicy(Qt::StrongFocus);
    // A parent passed in is set during base construction, when event() of this class cannot be
    // reached yet, so the start is made here.
    if (parent)
        startPlugin();
}

TZelvoTCPluginViewerFrame::~TZelvoTCPluginViewerFrame()
{
    ClosePlugin();
}

bool TZelvoTCPluginViewerFrame::event(QEvent *event)
{
    // This event comes before the change, while the native window that holds the plugin's is still
    // in place.
    if (event->type() == QEvent::ParentAboutToChange)
        ClosePlugin();
    const bool handled = TViewerFrame::event(event);
    if (event->type() == QEvent::ParentChange && parentWidget())
        startPlugin();
    return handled;
}

void TZelvoTCPluginViewerFrame::resizeEvent(QResizeEvent *event)
{
    TViewerFrame::resizeEvent(event);
    FrameResize();
}

void TZelvoTCPluginViewerFrame::startPlugin()
{
    if (fStarted || !Platform::CanEmbedWindows())
        return;
    // Set before the lookup, so a frame without a matching plugin does not search again.
    fStarted = true;
    fPlugin = GlobalPluginList().Detect(extensionOf(fFileName));
    if (!fPlugin || !fPlugin->ListLoad)
        return;
    setAttribute(Qt::WA_NativeWindow);
    const TListWindow parentWin = TListWindow(winId());
    // The plugin talks to the server over its own connection: our window must be there first.
    Platform::SyncWindows();
    // A local copy, because the plugin takes a writable pointer; data() detaches it, leaving
    // fFileName unchanged.
    QByteArray name = fFileName;
    fPluginWnd = fPlugin->ListLoad(parentWin, name.data(), kShowFlags);
    fPlugin->PluginWnd = fPluginWnd;
    // Resizes before the load were ignored for want of a window, so the current size is applied
    // now.
    FrameResize();
}

void TZelvoTCPluginViewerFrame::FrameResize()
{
    if (!fPlugin || fPluginWnd == 0)
        return;
    // Placement is in device pixels: 1024 by 768 at ratio 1.25 becomes 1280 by 960.
    const qreal ratio = devicePixelRatioF();
    Platform::PlaceEmbeddedWindow(
        fPluginWnd, 0, 0, qRound(width() * ratio), qRound(height() * ratio));
}

void TZelvoTCPluginViewerFrame::ClosePlugin()
{
    if (!fPlugin)
        return;
    TPlugin *plugin = fPlugin;
    const TListWindow window = fPluginWnd;
    // Cleared before the plugin is called, so a nested close or resize during ListCloseWindow
    // finds nothing to act on, and a second close does nothing.
    fPlugin = nullptr;
    fPluginWnd = 0;
    if (window != 0 && plugin->ListCloseWindow)
        plugin->ListCloseWindow(window);
    // The plugin object is shared between frames; the handle is cleared only if no other frame has
    // stored its own since.
    if (plugin->PluginWnd == window)
        plugin->PluginWnd = 0;
}

void RegisterTCPluginViewer()
{
    GlobalViewers().RegisterViewers({&ZelvoViewerClass<TZelvoTCPluginViewer>()});
    GlobalPluginList().Clear();
    GlobalPluginList().LoadPlugins();
}

void UnregisterTCPluginViewer()
{
    // A frame keeps the bare pointer from Detect and uses it in ClosePlugin, so frames should be
    // closed before the list is emptied.
    GlobalPluginList().Clear();
}
