// The HTML page's design view (viewers/zelvohtmldesignmodule.h): a web view whose document is in
// design mode. The document's own scripts are off, so a page script can neither change what is
// written back nor reach the network; the view's own scripts run in the application world and
// talk to it through a web channel there.
#include "viewers/zelvohtmldesignmodule.h"

#include "viewers/webengine/zelvowebprofile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>

namespace {

// Set up on every document as it is made: reports changes of the document (not of the selection),
// the states of the toolbar's commands where the caret is, and when the document is parsed. It
// puts the document into design mode itself (ZELVO_EDITABLE), as early as that can be. Every report
// of readiness names the load it belongs to (ZELVO_LOAD), so a late one of a document replaced
// since is known.
const char kDesignScript[] = R"JS(
(function () {
    if (typeof qt === "undefined" || !qt.webChannelTransport)
        return;
    var load = ZELVO_LOAD;
    var editable = ZELVO_EDITABLE;
    var host = null;
    var started = false;
    var commands = ["Bold", "Underline", "Italic", "JustifyLeft", "JustifyRight",
                    "JustifyCenter", "insertunorderedlist", "insertorderedlist"];
    function states() {
        var on = [];
        for (var i = 0; i < commands.length; ++i) {
            try {
                if (document.queryCommandState(commands[i]))
                    on.push(commands[i]);
            } catch (e) {}
        }
        host.states(on);
    }
    // Watching starts once the document is parsed: its parsing is no change.
    function start() {
        if (started || !host || document.readyState === "loading")
            return;
        started = true;
        var observer = new MutationObserver(function () {
            host.changed();
            states();
        });
        observer.observe(document, {subtree: true, childList: true, attributes: true,
                                    characterData: true});
        document.addEventListener("selectionchange", states);
        window.zelvoDesign = {observer: observer, states: states};
        document.designMode = editable ? "on" : "off";
        host.ready(load);
    }
    // The channel is set up while the document is still read.
    new QWebChannel(qt.webChannelTransport, function (channel) {
        host = channel.objects.zelvoDesign;
        start();
    });
    document.addEventListener("DOMContentLoaded", start);
})();
)JS";

QString jsString(const QString &text)
{
    // A JSON array's text holds the string as a script literal.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// The web channel's end in the application: what the design script reports.
class TDesignHost : public QObject
{
    Q_OBJECT

public:
    explicit TDesignHost(QObject *parent)
        : QObject(parent)
    {}
    std::function<void()> OnChanged;
    std::function<void(const QStringList &)> OnStates;
    std::function<void(int load)> OnReady;

public slots:
    void ready(int load)
    {
        if (OnReady)
            OnReady(load);
    }
    void changed()
    {
        if (OnChanged)
            OnChanged();
    }
    void states(const QStringList &on)
    {
        if (OnStates)
            OnStates(on);
    }
};

// Reads and shows local documents only, and follows no link.
class TDesignPage : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        Q_UNUSED(isMainFrame)
        return type != NavigationTypeLinkClicked && ZelvoIsLocalScheme(url.scheme());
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
};

class THtmlDesignView : public QWebEngineView, public TZelvoHtmlDesign
{
public:
    THtmlDesignView(QWidget *parent, const TZelvoHtmlDesignEvents &events)
        : QWebEngineView(parent)
        , fEvents(events)
    {
        fPage = new TDesignPage(ZelvoSharedWebProfile(), this);
        QWebEngineSettings *settings = fPage->settings();
        // The document's scripts never run: one that changes the document would be written
        // into the source.
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, true);

        auto *host = new TDesignHost(this);
        // The document's watch starts once it is parsed and its own scripts are off: what it
        // sees from then on is an edit, also one made before the load has finished.
        host->OnChanged = [this] {
            if ((fScriptReady || fLoaded) && fEvents.Changed)
                fEvents.Changed();
        };
        host->OnReady = [this](int load) {
            if (load != fLoadSerial)
                return;
            scriptReady();
            finishLoad();
        };
        host->OnStates = [this](const QStringList &on) {
            if (fLoaded && fEvents.States)
                fEvents.States(on);
        };
        auto *channel = new QWebChannel(this);
        channel->registerObject(QStringLiteral("zelvoDesign"), host);
        fPage->setWebChannel(channel, QWebEngineScript::ApplicationWorld);

        QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        if (channelScript.open(QIODevice::ReadOnly))
            fChannelSource = QString::fromUtf8(channelScript.readAll());
        fHasChannel = !fChannelSource.isEmpty();
        if (!fHasChannel)
            qWarning("The web channel's script is missing: the design view reports no changes");

        setPage(fPage);
        setContextMenuPolicy(Qt::NoContextMenu);
        // Also a navigation of the document's own (a refresh it asks for) starts anew.
        connect(fPage, &QWebEnginePage::loadStarted, this, [this] { resetLoad(); });
        connect(fPage, &QWebEnginePage::loadFinished, this, [this](bool ok) {
            fPageLoaded = true;
            fLoadOk = ok;
            finishLoad();
        });
    }
    ~THtmlDesignView() override
    {
        // Callbacks the page still owes come while it goes: they find nobody.
        *fAlive = false;
    }

    QWidget *Widget() override { return this; }
    void SetDefaultEncoding(const QString &encoding) override
    {
        fPage->settings()->setDefaultTextEncoding(encoding);
    }
    void Load(const QUrl &url) override
    {
        startLoad();
        installScript();
        fBase = url;
        fPage->load(url);
    }
    void SetHtml(const QString &html) override
    {
        startLoad();
        // setHtml goes through a data address, which the engine limits to 2 MB; a larger
        // document is parsed in place (its scripts inert) under the same address.
        if (html.size() < 1024 * 1024) {
            installScript();
            fPage->setHtml(html, fBase);
            return;
        }
        const QString script
            = QStringLiteral("(function(){var d=new DOMParser().parseFromString(%1,"
                             "'text/html');var o=window.zelvoDesign&&window.zelvoDesign."
                             "observer;if(o)o.disconnect();document.replaceChild("
                             "document.adoptNode(d.documentElement),document."
                             "documentElement);if(o)o.observe(document,{subtree:true,"
                             "childList:true,attributes:true,characterData:true});%2"
                             "return true;})()")
                  .arg(jsString(html), designModeStatement());
        fScriptEditable = fEditable;
        fPageLoaded = fLoadOk = fReported = true;
        fPage->runJavaScript(script,
                             QWebEngineScript::ApplicationWorld,
                             [this, alive = fAlive, serial = fLoadSerial](const QVariant &) {
                                 if (!*alive || serial != fLoadSerial)
                                     return;
                                 // The same document, its watch back on.
                                 scriptReady();
                                 reportLoaded(true);
                             });
    }
    bool IsLoaded() const override { return fLoaded; }
    void SetEditable(bool editable) override
    {
        fEditable = editable;
        applyDesignMode();
    }
    void ExecCommand(const QString &command, const QString &value) override
    {
        if (!fLoaded)
            return;
        fPage->runJavaScript(QStringLiteral("document.execCommand(%1,false,%2);"
                                            "if(window.zelvoDesign)window.zelvoDesign.states();")
                                 .arg(jsString(command), jsString(value)),
                             QWebEngineScript::ApplicationWorld);
    }
    void TriggerAction(TAction action) override
    {
        static const QWebEnginePage::WebAction kActions[] = {QWebEnginePage::Cut,
                                                             QWebEnginePage::Copy,
                                                             QWebEnginePage::Paste,
                                                             QWebEnginePage::Undo,
                                                             QWebEnginePage::Redo,
                                                             QWebEnginePage::SelectAll};
        fPage->triggerAction(kActions[int(action)]);
    }
    void ReadHtml(std::function<void(const QString &)> done) override
    {
        fPage->runJavaScript(
            QStringLiteral("(document.doctype?new XMLSerializer().serializeToString("
                           "document.doctype)+'\\n':'')+(document.documentElement?"
                           "document.documentElement.outerHTML:'')"),
            QWebEngineScript::ApplicationWorld,
            [alive = fAlive, done = std::move(done)](const QVariant &result) {
                if (*alive)
                    done(result.toString());
            });
    }
    void FindText(const QString &text,
                  bool caseSensitive,
                  bool backwards,
                  std::function<void(bool)> done) override
    {
        QWebEnginePage::FindFlags flags;
        if (caseSensitive)
            flags |= QWebEnginePage::FindCaseSensitively;
        if (backwards)
            flags |= QWebEnginePage::FindBackward;
        fPage->findText(
            text,
            flags,
            [alive = fAlive, done = std::move(done)](const QWebEngineFindTextResult &r) {
                if (*alive && done)
                    done(r.numberOfMatches() > 0);
            });
    }

private:
    void startLoad()
    {
        ++fLoadSerial;
        resetLoad();
    }
    void resetLoad()
    {
        fLoaded = false;
        fPageLoaded = false;
        fScriptReady = false;
        fReported = false;
    }
    // The document's watch runs; design mode follows an editability changed since the script
    // was made.
    void scriptReady()
    {
        fScriptReady = true;
        if (fEditable != fScriptEditable)
            applyDesignMode();
    }
    // The design script of the documents that this load makes.
    void installScript()
    {
        if (!fHasChannel)
            return;
        QWebEngineScriptCollection &scripts = fPage->scripts();
        for (const QWebEngineScript &old : scripts.find(QStringLiteral("zelvoDesign")))
            scripts.remove(old);
        QWebEngineScript script;
        script.setName(QStringLiteral("zelvoDesign"));
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setRunsOnSubFrames(false);
        fScriptEditable = fEditable;
        script.setSourceCode(
            fChannelSource
            + QString::fromLatin1(kDesignScript)
                  .replace(QLatin1String("ZELVO_LOAD"), QString::number(fLoadSerial))
                  .replace(QLatin1String("ZELVO_EDITABLE"),
                           fEditable ? QLatin1String("true") : QLatin1String("false")));
        scripts.insert(script);
    }
    // Loaded once the document is parsed, its change reports are set up and design mode is on:
    // an edit made at once must count. Its pictures may still come: for a long document the
    // page's load event follows a second or more later, the engine's report of it seconds after.
    // Without the script only the engine's report tells.
    void finishLoad()
    {
        if (fReported)
            return;
        if (fPageLoaded && !fLoadOk) {
            fReported = true;
            reportLoaded(false);
            return;
        }
        if (fHasChannel) {
            if (!fScriptReady)
                return;
            fReported = true;
            reportLoaded(true);
            return;
        }
        if (!fPageLoaded)
            return;
        fReported = true;
        fPage->runJavaScript(designModeStatement(),
                             QWebEngineScript::ApplicationWorld,
                             [this, alive = fAlive, serial = fLoadSerial](const QVariant &) {
                                 if (*alive && serial == fLoadSerial)
                                     reportLoaded(true);
                             });
    }
    void reportLoaded(bool ok)
    {
        fLoaded = ok;
        if (fEvents.Loaded)
            fEvents.Loaded(ok);
    }
    QString designModeStatement() const
    {
        return fEditable ? QStringLiteral("document.designMode='on';")
                         : QStringLiteral("document.designMode='off';");
    }
    void applyDesignMode()
    {
        if (fLoaded || fScriptReady)
            fPage->runJavaScript(designModeStatement(), QWebEngineScript::ApplicationWorld);
    }

    TZelvoHtmlDesignEvents fEvents;
    TDesignPage *fPage = nullptr;
    QUrl fBase;
    bool fLoaded = false;
    bool fPageLoaded = false;
    bool fLoadOk = false;
    bool fScriptReady = false;
    bool fReported = false;
    bool fHasChannel = false;
    QString fChannelSource;
    bool fEditable = true;
    bool fScriptEditable = true; // what the script of the last load was given
    int fLoadSerial = 0;         // a reply for an older document finds another number
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
};

} // namespace

extern "C" Q_DECL_EXPORT TZelvoHtmlDesign *
ZelvoCreateHtmlDesign(QWidget *parent, const TZelvoHtmlDesignEvents &events)
{
    return new THtmlDesignView(parent, events);
}

#include "zelvohtmldesign.moc"
