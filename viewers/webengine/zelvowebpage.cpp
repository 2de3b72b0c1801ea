// The web viewer's page module: the browser engine's view, loaded by the viewer at its first page
// (viewers/zelvowebpagemodule.h). Every page shares one profile that keeps nothing on disk and
// serves only local requests.
#include "viewers/zelvowebpagemodule.h"

#include "viewers/webengine/zelvowebprofile.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

bool ZelvoIsLocalScheme(const QString &scheme)
{
    return scheme == QLatin1String("file") || scheme == QLatin1String("data")
           || scheme == QLatin1String("qrc");
}

namespace {

bool isLocalScheme(const QString &scheme)
{
    return ZelvoIsLocalScheme(scheme);
}

// Refuses every request that would leave the machine: images, scripts' fetches, frames, fonts.
class TLocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (!isLocalScheme(info.requestUrl().scheme()))
            info.block(true);
    }
};

} // namespace

QWebEngineProfile *ZelvoSharedWebProfile()
{
    static QPointer<QWebEngineProfile> profile;
    if (profile)
        return profile;
    // Without a storage name the profile is off the record: no cache or cookies on disk.
    profile = new QWebEngineProfile(QCoreApplication::instance());
    profile->setUrlRequestInterceptor(new TLocalOnlyInterceptor(profile));
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setSpellCheckEnabled(false);
    QWebEngineSettings *settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    return profile;
}

namespace {

QWebEngineProfile *sharedProfile()
{
    return ZelvoSharedWebProfile();
}

// A page that opens no windows and no script dialogs, and hands a clicked link to a remote
// address to the viewer instead of loading it.
class TZelvoWebPage : public QWebEnginePage
{
public:
    TZelvoWebPage(QWebEngineProfile *profile,
                  std::function<void(const QUrl &)> openLink,
                  QObject *parent)
        : QWebEnginePage(profile, parent)
        , fOpenLink(std::move(openLink))
    {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (isLocalScheme(url.scheme()))
            return true;
        // Only a link the user clicked leaves for the browser; a page sending itself elsewhere
        // goes nowhere. Posted: the browser starts outside the engine's call.
        if (type == NavigationTypeLinkClicked && isMainFrame && fOpenLink) {
            QTimer::singleShot(0, this, [open = fOpenLink, url] { open(url); });
        }
        return false;
    }
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }
    void javaScriptAlert(const QUrl &, const QString &) override {}
    bool javaScriptConfirm(const QUrl &, const QString &) override { return false; }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override
    {
        return false;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel,
                                  const QString &,
                                  int,
                                  const QString &) override
    {}

private:
    std::function<void(const QUrl &)> fOpenLink;
};

} // namespace

extern "C" Q_DECL_EXPORT QWidget *ZelvoCreateWebPage(QWidget *parent,
                                                     const TZelvoWebPageRequest &request)
{
    auto *view = new QWebEngineView(parent);
    auto *page = new TZelvoWebPage(sharedProfile(), request.OpenLink, view);
    view->setPage(page);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    if (request.Url.isEmpty())
        view->setHtml(request.Html);
    else
        view->load(request.Url);
    return view;
}
