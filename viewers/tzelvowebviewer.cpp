#include "viewers/tzelvowebviewer.h"

#include "filesystem/tzelvofile.h"
#include "foundation/browserlauncher.h"
#include "foundation/pathhelpers.h"
#include "platform/rawfiles.h"
#include "viewers/tviewerframe.h"
#include "viewers/tzelvoviewers.h"
#include "viewers/zelvowebpagemodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kPageExtensions = QStringLiteral(".htm;.html;.url;");
// An Internet shortcut is a few lines; anything longer is not read further.
constexpr qint64 kShortcutMaxSize = 65536;

QString gModulePath;       // empty: the default places
bool gModuleTried = false; // a load was attempted with the current path
TZelvoCreateWebPage gCreatePage = nullptr;
QLibrary *gModule = nullptr; // kept loaded: the engine's threads live as long as the program

// Where the module lies: beside the program's libraries once installed, and in the build tree.
QStringList moduleCandidates()
{
    if (!gModulePath.isEmpty())
        return {gModulePath};
    const QString name = QStringLiteral(ZELVO_WEBPAGE_MODULE_NAME);
    return {QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/zelvo/") + name,
            QStringLiteral(ZELVO_WEBPAGE_MODULE_BUILD_DIR "/") + name};
}

TZelvoCreateWebPage loadModule()
{
    if (gModuleTried)
        return gCreatePage;
    gModuleTried = true;
    for (const QString &candidate : moduleCandidates()) {
        if (!QFileInfo::exists(candidate))
            continue;
        auto *library = new QLibrary(candidate);
        library->setLoadHints(QLibrary::PreventUnloadHint);
        auto create
            = reinterpret_cast<TZelvoCreateWebPage>(library->resolve(kZelvoCreateWebPageSymbol));
        if (create) {
            gModule = library;
            gCreatePage = create;
            return gCreatePage;
        }
        qWarning("The web page module %s cannot be loaded: %s",
                 qPrintable(candidate),
                 qPrintable(library->errorString()));
        delete library;
    }
    if (gCreatePage == nullptr)
        qWarning("Web pages are shown without their scripts and styles: no web page module");
    return gCreatePage;
}

// A web or mail address goes to the desktop's browser or mail program; other schemes (a script,
// a local program's handler) are not handed on.
void openLink(const QUrl &url)
{
    static const QStringList kWebSchemes = {QStringLiteral("http"),
                                            QStringLiteral("https"),
                                            QStringLiteral("ftp"),
                                            QStringLiteral("mailto")};
    if (kWebSchemes.contains(url.scheme().toLower()))
        OpenURL(url.toString(QUrl::FullyEncoded), false);
}

// The fallback page view. QTextBrowser reads local files and resources only; a link to another
// local page is followed in place, a web link goes to the browser, and a link to another local
// file does nothing.
QWidget *createTextBrowser(QWidget *parent, const TZelvoWebPageRequest &request)
{
    auto *browser = new QTextBrowser(parent);
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    QObject::connect(browser, &QTextBrowser::anchorClicked, browser, [browser](const QUrl &link) {
        if (link.scheme().isEmpty() && link.path().isEmpty() && link.hasFragment()) {
            browser->scrollToAnchor(link.fragment());
            return;
        }
        const QUrl url = browser->source().resolved(link);
        if (!url.isLocalFile()) {
            openLink(url);
        } else if (IsExtInList(QFileInfo(url.toLocalFile()).suffix(),
                               QStringLiteral(".htm;.html;"))) {
            browser->setSource(url, QTextDocument::HtmlResource);
        }
    });
    if (request.Url.isEmpty())
        browser->setHtml(request.Html);
    else
        browser->setSource(request.Url, QTextDocument::HtmlResource);
    return browser;
}

// The content of a regular file of at most maxSize bytes (links followed); empty otherwise.
QByteArray readSmallRegular(const QString &path, qint64 maxSize)
{
    const Platform::ScopedFd fd(
        ::open(Platform::PathBytes(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st = {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    QByteArray content(qsizetype(qMin<qint64>(st.st_size, maxSize)), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n = ::read(fd.get(), content.data() + done, size_t(content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    content.truncate(done);
    return content;
}

bool isRegularFile(const QString &path)
{
    struct stat st = {};
    return Platform::StatBytes(Platform::PathBytes(path), st, true) == 0 && S_ISREG(st.st_mode);
}

} // namespace

TZelvoWebViewer::TZelvoWebViewer(TZelvoFolder *folder, TZelvoFile *item)
    : TZelvoViewer(folder, item, NeedsDownload())
{}

TZelvoViewerCapabilities TZelvoWebViewer::CanView(const TZelvoFile *item,
                                                  TZelvoViewerCapabilities filter)
{
    if (!item || !filter.Contains(vcFrame) || !IsExtInList(item->GetExtension(), kPageExtensions))
        return {};
    // A FIFO or device named like a page would hold the viewer forever.
    if (item->IsFileSystem() && !isRegularFile(item->GetFileSystemPath()))
        return {};
    return {vcFrame};
}

QString TZelvoWebViewer::ShortcutAddress(const QByteArray &content)
{
    // "[InternetShortcut]" then "URL=<address>"; the first URL line of that section counts.
    bool inShortcut = false;
    bool sawSection = false;
    QString firstUrl;
    for (const QByteArray &rawLine : content.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            sawSection = true;
            inShortcut = line.compare("[InternetShortcut]", Qt::CaseInsensitive) == 0;
            continue;
        }
        if (line.size() < 4 || qstrnicmp(line.constData(), "URL=", 4) != 0)
            continue;
        const QString address = QString::fromUtf8(line.sliced(4)).trimmed();
        if (inShortcut)
            return address;
        if (firstUrl.isEmpty())
            firstUrl = address;
    }
    // A file without sections still says where it leads.
    return sawSection ? QString() : firstUrl;
}

QString TZelvoWebViewer::ShortcutPage(const QString &address)
{
    const QUrl url(address, QUrl::TolerantMode);
    QString body;
    // A script address would run inside the viewer's page instead of going to the browser.
    if (url.isValid() && !url.scheme().isEmpty()
        && url.scheme().compare(QStringLiteral("javascript"), Qt::CaseInsensitive) != 0) {
        body = QStringLiteral("<a href=\"%1\">%2</a>")
                   .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), address.toHtmlEscaped());
    } else {
        body = address.toHtmlEscaped();
    }
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                          "<body><p>%1</p></body></html>")
        .arg(body);
}

void TZelvoWebViewer::SetModulePath(const QString &path)
{
    gModulePath = path;
    if (gCreatePage == nullptr)
        gModuleTried = false;
}

bool TZelvoWebViewer::EngineAvailable()
{
    // The engine refuses root unless its sandbox is switched off, which this program never does.
    if (::geteuid() == 0)
        return false;
    return loadModule() != nullptr;
}

void *TZelvoWebViewer::EngineSymbol(const char *name)
{
    if (!EngineAvailable() || gModule == nullptr)
        return nullptr;
    return reinterpret_cast<void *>(gModule->resolve(name));
}

QWidget *TZelvoWebViewer::CreateViewFrame(QWidget *owner)
{
    auto *frame = new TViewerFrame(owner);
    frame->setGeometry(0, 0, 1024, 768);
    frame->setMinimumSize(640, 480);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);

    TZelvoWebPageRequest request;
    request.OpenLink = openLink;
    if (IsExtInList(QFileInfo(FileName()).suffix(), QStringLiteral(".url;")))
        request.Html
            = ShortcutPage(ShortcutAddress(readSmallRegular(FileName(), kShortcutMaxSize)));
    else
        request.Url = QUrl::fromLocalFile(QFileInfo(FileName()).absoluteFilePath());

    QWidget *view = nullptr;
    if (EngineAvailable())
        view = gCreatePage(frame, request);
    if (view == nullptr)
        view = createTextBrowser(frame, request);
    view->setFocusPolicy(Qt::ClickFocus);
    layout->addWidget(view);
    frame->setFocusProxy(view);
    fWebBrowser = view;
    return frame;
}

void RegisterWebViewer()
{
    GlobalViewers().RegisterViewers({&ZelvoViewerClass<TZelvoWebViewer>()});
}
