#pragma once

// The contract between the web viewer and its page module (viewers/webengine), a library loaded
// at the first page shown so that a start never loads the browser engine. Both sides are built
// from this header with the same compiler; the entry point has C linkage only to keep its
// symbol name plain.

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// What one page view shows.
struct TZelvoWebPageRequest
{
    QUrl Url;     // a local page (file:) to load; when empty, Html is shown instead
    QString Html; // a page made by the viewer (an Internet shortcut's link)
    // A link the user clicked that leaves the local pages: the viewer hands it to the browser.
    std::function<void(const QUrl &url)> OpenLink;
};

// Makes the page view as a child of parent and starts loading. The view serves file:, data: and
// qrc: requests only; nothing reaches the network.
using TZelvoCreateWebPage = QWidget *(*)(QWidget *parent, const TZelvoWebPageRequest &request);
inline constexpr const char *kZelvoCreateWebPageSymbol = "ZelvoCreateWebPage";
