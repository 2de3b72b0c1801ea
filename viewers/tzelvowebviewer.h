#pragma once

#include "viewers/tzelvoviewer.h"

#include <QPointer>
#include <QString>
#include <QUrl>

class QWidget;

// Shows a web page (".htm", ".html") or an Internet shortcut (".url", shown as a link to its
// address, never fetched) in a frame of at least 640 x 480. The page view comes from a module
// loaded at the first page (the browser engine); when the module cannot be loaded, or the program
// runs as root (the engine's sandbox stays on, and it refuses root), a QTextBrowser shows the page
// instead. Nothing leaves the machine: only local pages and their local parts are read, and a
// link the user clicks goes to the desktop's browser. Main thread.
class TZelvoWebViewer : public TZelvoViewer
{
    ZELVO_VIEWER_CLASS(TZelvoWebViewer)

public:
    TZelvoWebViewer(TZelvoFolder *folder, TZelvoFile *item);

    static TZelvoViewerCapabilities CanView(const TZelvoFile *item,
                                            TZelvoViewerCapabilities filter);
    static TZelvoViewerPriority Priority() { return vpHigh; }

    QWidget *CreateViewFrame(QWidget *owner) override;

    // The page view made for the frame (owned by the frame): the engine's view or a QTextBrowser.
    QWidget *WebBrowser() const { return fWebBrowser; }

    // The address of an Internet shortcut's "URL=" line; empty when it has none.
    static QString ShortcutAddress(const QByteArray &content);
    // The page shown for an Internet shortcut: its address as a link.
    static QString ShortcutPage(const QString &address);

    // The page module's file (tests point it elsewhere to see the fallback); empty: the default.
    static void SetModulePath(const QString &path);
    // Whether the engine's module is loaded and usable now; loads it on first call. Always false
    // for root.
    static bool EngineAvailable();
    // Another entry point of the engine's module (the editor's design view); null when the
    // engine is not available (see EngineAvailable) or the module lacks it.
    static void *EngineSymbol(const char *name);

private:
    QPointer<QWidget> fWebBrowser;
};

// Adds the web viewer to the registry.
void RegisterWebViewer();
