// The web viewer, with the QTextBrowser and with the browser engine (as an ordinary user: main
// drops root's ids before the application starts, since the engine refuses root with its sandbox
// on). A local page with an image, a style sheet, a frame, a script's fetch and a WebSocket of a
// 127.0.0.1 HTTP server of the test: the server must log no request; a clicked link starts the
// desktop's browser (a recorder) and is not fetched; an Internet shortcut shows its address as
// such a link. Pictures of the rendered page are kept in ZELVO_SHOTS_DIR (else the temporary
// folder).
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "tests/common/fakedesktop.h"
#include "tests/common/temptree.h"
#include "viewers/tzelvowebviewer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <grp.h>
#include <memory>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Logs the first line of every request it gets and answers each with a small page (so a request
// that got out would succeed, not hang).
class TRequestLog : public QObject
{
public:
    // Takes connections and reads requests only while the test's event loop runs, since server and
    // test share one thread. Bytes collect in fPending until a whole request head is there; then
    // either fMarks or fLog takes it.
    TRequestLog()
    {
        QObject::connect(&fServer, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // drained until it gives null.
            while (QTcpSocket *socket = fServer.nextPendingConnection()) {
                // The sockets stay alive as children of this log. Their addresses are the keys of
                // fPending, and a socket deleted early could pass its address, and so its old
                // bytes, to a later one.
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may arrive in pieces: after "GET /fra" nothing is logged yet, and
                    // the next readyRead adds the rest to the same entry. Only the blank line that
                    // ends the head lets it be logged.
                    fPending[socket] += socket->readAll();
                    const QByteArray request = fPending[socket];
                    if (!request.contains("\r\n\r\n"))
                        return;
                    const QByteArray line = request.left(request.indexOf("\r\n"));
                    // The line that settle() sends is counted apart, so that a test can settle
                    // first and still compare the log with an empty list.
                    if (line == "MARK")
                        ++fMarks;
                    else
                        fLog.append(QString::fromLatin1(line));
                    // The open Access-Control-Allow-Origin header lets even a page from the disk
                    // read the answer. A fetch that got out would therefore end as "answered" in
                    // the page's title, and not be mistaken for a refusal.
                    socket->write("HTTP/1.0 200 OK\r\nAccess-Control-Allow-Origin: *\r\n"
                                  "Content-Type: text/plain\r\nContent-Length: 2\r\n\r\nok");
                    // Closes only after the written answer has gone out; each connection serves
                    // one request.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    // No port is given, so the system picks a free one. base() is of use only after this has
    // succeeded.
    bool listen() { return fServer.listen(QHostAddress::LocalHost); }
    QString base() const
    {
        return QStringLiteral("http://127.0.0.1:%1/").arg(fServer.serverPort());
    }
    const QStringList &log() const { return fLog; }
    void clearLog() { fLog.clear(); }

    // A connection of the test's own, after everything the page sent: the server has taken every
    // earlier connection once it has seen this one (accept keeps the kernel's order).
    bool settle()
    {
        // The count grows over the whole run, so the wait is for a rise above this value and not
        // for a fixed number.
        const int before = fMarks;
        QTcpSocket mark;
        mark.connectToHost(QHostAddress::LocalHost, fServer.serverPort());
        // This can succeed although the server's code does not run meanwhile: the kernel completes
        // the connection for a listening socket before anyone accepts it.
        if (!mark.waitForConnected(10000))
            return false;
        mark.write("MARK\r\n\r\n");
        // The wait runs the event loop, and there the server accepts and reads the earlier
        // connections and then this one.
        return QTest::qWaitFor([&] { return fMarks > before; }, 20000);
    }

private:
    QTcpServer fServer;
    QHash<QTcpSocket *, QByteArray> fPending;
    QStringList fLog;
    int fMarks = 0;
};

QString shotPath(const QString &name)
{
    // An unset and an empty variable are treated alike. dropRoot() may have set it already.
    QString folder = qEnvironmentVariable("ZELVO_SHOTS_DIR");
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(name);
}

// Pixels that are not the page's white background.
int inkIn(const QImage &picture)
{
    // Looks at every second pixel of every second row, a quarter of the picture. The local image's
    // colour (30, 90, 200) has a grey value of 86 and counts as ink; at 120 by 60 pixels it alone
    // gives 60 * 30 = 1800, well above the 200 the tests ask for. A null picture gives 0.
    int ink = 0;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2)
            ink += qGray(picture.pixel(x, y)) < 160;
    return ink;
}

} // namespace

// The settings folder and the server last for the whole run; desktop, pages, viewer and frame are
// made anew for each test. Tests open a file through openViewer() or openEngine(), click through
// the two click helpers, and then ask the desktop what was started and the server what was
// requested.
class tst_WebViewer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The server must listen before the first init(), because writePage() puts its port into the
    // page.
    void initTestCase()
    {
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fSettings.path()));
        InitializeDiskFiles();
        QVERIFY(fServer.listen());
    }
    void cleanupTestCase() { FinalizeDiskFiles(); }

    // Runs before every test function and every data row, so no recorded start or logged request
    // carries over from one to the next.
    void init()
    {
        fDesktop = std::make_unique<TFakeDesktop>();
        QVERIFY(fDesktop->isValid());
        fDesktop->addRecorder(QStringLiteral("browser"));
        // Together these two files make the recorder the handler of http addresses: the list names
        // web.desktop, whose command passes the clicked address as its argument. The test can then
        // read that address back with arguments().
        fDesktop->file(QStringLiteral("config/mimeapps.list"),
                       "[Default Applications]\nx-scheme-handler/http=web.desktop\n");
        fDesktop->file(QStringLiteral("data/applications/web.desktop"),
                       TFakeDesktop::entry(QStringLiteral("browser %u")));
        fPages = std::make_unique<TempTree>();
        writePage();
        fServer.clearLog();
    }
    // Lets go of the viewer and its frame while the page files and the fake desktop they used
    // still exist. It also runs after a skipped or failed test, and resetting a pointer that was
    // never filled does nothing.
    void cleanup()
    {
        fViewer.reset();
        fFrame.reset();
        fPages.reset();
        fDesktop.reset();
    }

    // The extension decides, whatever its case, and a file merely called "html" has none. The FIFO
    // has a fitting name, but it must be refused for what it is: opening one blocks until somebody
    // opens its other end.
    void canView_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fifo");
        QTest::addColumn<bool>("expected");
        QTest::newRow("html") << "page.html" << false << true;
        QTest::newRow("HTM") << "PAGE.HTM" << false << true;
        QTest::newRow("url") << "site.url" << false << true;
        QTest::newRow("txt") << "page.txt" << false << false;
        QTest::newRow("no extension") << "html" << false << false;
        QTest::newRow("FIFO named html") << "pipe.html" << true << false;
    }
    void canView()
    {
        QFETCH(QString, name);
        QFETCH(bool, fifo);
        QFETCH(bool, expected);
        TempTree tree;
        const QString path = tree.path(name);
        // The FIFO is only created and gets no content, since opening it for writing would wait
        // for a reader.
        if (fifo)
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        else
            tree.file(name, "<p>x</p>");
        const std::unique_ptr<TZelvoFile> item(DiskFileFromPath(path, false, true));
        QVERIFY(item);
        QCOMPARE(TZelvoWebViewer::CanView(item.get(), kViewFilter).Contains(vcFrame), expected);
        // Holds for every row: even a page that can be viewed is not offered for editing.
        QVERIFY(TZelvoWebViewer::CanView(item.get(), kEditFilter).Empty());
    }

    // The rows fix how the address is searched: only a key that is exactly URL counts, and case
    // and surrounding blanks do not matter.
    void shortcutAddress_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        QTest::newRow("shortcut") << QByteArray(
            "[InternetShortcut]\r\nURL=https://example.org/a?b=1\r\n")
                                  << "https://example.org/a?b=1";
        QTest::newRow("key case, blanks")
            << QByteArray("[internetshortcut]\n  url= http://x.test/ \nIconIndex=0\n")
            << "http://x.test/";
        QTest::newRow("other section first")
            << QByteArray("[DEFAULT]\nBASEURL=http://no/\nURL=http://no/\n"
                          "[InternetShortcut]\nURL=http://yes/\n")
            << "http://yes/";
        // Without any section the key is still accepted.
        QTest::newRow("no section") << QByteArray("URL=http://plain/\n") << "http://plain/";
        // No address gives an empty string; the comparison makes no difference between a null and
        // an empty one.
        QTest::newRow("none") << QByteArray("[InternetShortcut]\nIconFile=x\n") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void shortcutAddress()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        QCOMPARE(TZelvoWebViewer::ShortcutAddress(content), expected);
    }

    // The shortcut page shows the address as text that cannot break out of the link, and never
    // makes a script address a link.
    void shortcutPage()
    {
        QTextDocument page;
        // The quote and bracket would end the href and open a bold tag if they were written as
        // they are. The parsed page would then lack them in its plain text, so finding them there
        // shows that they were escaped.
        page.setHtml(TZelvoWebViewer::ShortcutPage(QStringLiteral("http://x.test/\"><b>bold</b>")));
        QVERIFY(page.toPlainText().contains(QStringLiteral("\"><b>bold</b>")));
        QVERIFY(TZelvoWebViewer::ShortcutPage(QStringLiteral("javascript:alert(1)"))
                    .indexOf(QStringLiteral("<a "))
                < 0);
    }

    // The fallback: the module cannot be loaded.
    void textBrowser()
    {
        // The folder is new and has no such file, so loading must fail. The path is set for the
        // class and not for one viewer, which is why each test that depends on it sets it first.
        TZelvoWebViewer::SetModulePath(fPages->path(QStringLiteral("no-such-module.so")));
        QVERIFY(!TZelvoWebViewer::EngineAvailable());
        openViewer(fPages->path(QStringLiteral("page.html")));
        // The cast shows which of the two widgets was made: the engine's view is no QTextBrowser.
        auto *browser = qobject_cast<QTextBrowser *>(fViewer->WebBrowser());
        QVERIFY(browser);
        QVERIFY(browser->toPlainText().contains(QStringLiteral("Local page")));
        QVERIFY(fFrame->minimumWidth() >= 640 && fFrame->minimumHeight() >= 480);
        // An empty log read at once could just mean that a request is still on its way, so the
        // connections are settled first.
        QVERIFY(fServer.settle());
        QCOMPARE(fServer.log(), QStringList());

        const QImage picture = fFrame->grab().toImage();
        QVERIFY(inkIn(picture) > 200);
        QVERIFY(picture.save(shotPath(QStringLiteral("webviewer-textbrowser.png"))));

        clickBrowserLink(browser, QStringLiteral("outside"));
        QTRY_VERIFY_WITH_TIMEOUT(fDesktop->started(QStringLiteral("browser")),
                                 TFakeDesktop::kStartTimeout);
        QCOMPARE(fDesktop->arguments(QStringLiteral("browser")),
                 QStringList{fServer.base() + QStringLiteral("link")});
        // Checked again after the click, since a browser that followed the link by itself would
        // show up only now.
        QVERIFY(fServer.settle());
        QCOMPARE(fServer.log(), QStringList());
    }

    void textBrowserShortcut()
    {
        TZelvoWebViewer::SetModulePath(fPages->path(QStringLiteral("no-such-module.so")));
        openViewer(fPages->path(QStringLiteral("site.url")));
        auto *browser = qobject_cast<QTextBrowser *>(fViewer->WebBrowser());
        QVERIFY(browser);
        // The address is both the link's target and its visible text, so it serves to find the
        // link as well as to check what was started.
        const QString address = fServer.base() + QStringLiteral("short");
        QCOMPARE(browser->toPlainText().trimmed(), address);
        clickBrowserLink(browser, address);
        QTRY_VERIFY_WITH_TIMEOUT(fDesktop->started(QStringLiteral("browser")),
                                 TFakeDesktop::kStartTimeout);
        QCOMPARE(fDesktop->arguments(QStringLiteral("browser")), QStringList{address});
        QVERIFY(fServer.settle());
        QCOMPARE(fServer.log(), QStringList());
    }

    void engine()
    {
        QWebEngineView *view = nullptr;
        openEngine(fPages->path(QStringLiteral("page.html")), view);
        // A skip or a failure inside openEngine() leaves only that helper, so the test has to
        // return by itself.
        if (!view)
            return;
        // The script reports how its fetch and socket ended.
        QTRY_COMPARE_WITH_TIMEOUT(
            view->title(), QStringLiteral("fetch refused, socket refused"), 60000);
        // The title changes from "loading" only once both attempts have ended, so the script has
        // certainly run by now. The log then covers the style sheet, image and frame too.
        QVERIFY(fServer.settle());
        QCOMPARE(fServer.log(), QStringList());

        // Painted: the heading, the text and the local image.
        QImage picture;
        // The engine draws in processes of its own, and a loaded page need not be on the screen
        // yet. The frame is therefore grabbed again until enough ink appears.
        QVERIFY(QTest::qWaitFor(
            [&] {
                picture = fFrame->grab().toImage();
                return inkIn(picture) > 200;
            },
            30000));
        QVERIFY(picture.save(shotPath(QStringLiteral("webviewer-engine.png"))));

        clickEngineLink(view, QStringLiteral("out"));
        QTRY_VERIFY_WITH_TIMEOUT(fDesktop->started(QStringLiteral("browser")),
                                 TFakeDesktop::kStartTimeout);
        QCOMPARE(fDesktop->arguments(QStringLiteral("browser")),
                 QStringList{fServer.base() + QStringLiteral("link")});
        // The view still shows the file, so the click was handed to the desktop and did not also
        // move the page.
        QCOMPARE(view->url().scheme(), QStringLiteral("file"));
        QVERIFY(fServer.settle());
        QCOMPARE(fServer.log(), QStringList());
    }

    void engineShortcut()
    {
        QWebEngineView *view = nullptr;
        openEngine(fPages->path(QStringLiteral("site.url")), view);
        if (!view)
            return;
        const QString address = fServer.base() + QStringLiteral("short");
        QString text;
        bool answered = false;
        // The text comes later through the callback. The flag tells an empty answer from none,
        // which the text alone could not.
        view->page()->toPlainText([&](const QString &plain) {
            text = plain;
            answered = true;
        });
        QVERIFY(QTest::qWaitFor([&] { return answered; }, 60000));
        QCOMPARE(text.trimmed(), address);
        // An empty id stands for the first link, here the shown address.
        clickEngineLink(view, QString());
        QTRY_VERIFY_WITH_TIMEOUT(fDesktop->started(QStringLiteral("browser")),
                                 TFakeDesktop::kStartTimeout);
        QCOMPARE(fDesktop->arguments(QStringLiteral("browser")), QStringList{address});
        QVERIFY(fServer.settle());
        QCOMPARE(fServer.log(), QStringList());
    }

private:
    // Every outside item has a path of its own under the server's address, such as style.css,
    // image.png, frame, fetch and socket. A request that gets out is thus named by its log line.
    void writePage()
    {
        const QString base = fServer.base();
        // One flat dark colour, so that inkIn() counts every sampled pixel of it.
        QImage local(120, 60, QImage::Format_RGB32);
        local.fill(QColor(30, 90, 200));
        QVERIFY(local.save(fPages->path(QStringLiteral("local.png"))));
        // %1 becomes the http address and %2 the same address with ws: in front, for the socket. A
        // refused WebSocket may throw at once or report an error later; both ways end as
        // "refused", and the title is set only when fetch and socket have each left a result.
        const QString page
            = QStringLiteral(
                  "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>loading</title>"
                  "<link rel=\"stylesheet\" href=\"%1style.css\"></head><body>"
                  "<h1>Local page</h1><p>Text of a page on the disk: Grüße, Καλημέρα, €.</p>"
                  "<p><img src=\"local.png\" width=\"120\" height=\"60\">"
                  "<img src=\"%1image.png\" width=\"40\" height=\"40\"></p>"
                  "<p><a id=\"out\" href=\"%1link\">outside</a></p>"
                  "<iframe src=\"%1frame\" width=\"100\" height=\"40\"></iframe>"
                  "<script>"
                  "let fetchDone = '', socketDone = '';"
                  "function report() { if (fetchDone && socketDone) "
                  "  document.title = 'fetch ' + fetchDone + ', socket ' + socketDone; }"
                  "fetch('%1fetch').then(() => { fetchDone = 'answered'; report(); },"
                  "                      () => { fetchDone = 'refused'; report(); });"
                  "try { const s = new WebSocket('%2socket');"
                  "  s.onopen = () => { socketDone = 'open'; report(); };"
                  "  s.onerror = () => { socketDone = 'refused'; report(); };"
                  "} catch (e) { socketDone = 'refused'; report(); }"
                  "</script></body></html>")
                  .arg(base, QString(base).replace(QStringLiteral("http:"), QStringLiteral("ws:")));
        // Stored as UTF-8 to match the charset the page declares; its text has letters outside
        // ASCII.
        fPages->file(QStringLiteral("page.html"), page.toUtf8());
        fPages->file(QStringLiteral("site.url"),
                     "[InternetShortcut]\r\nURL=" + (base + QStringLiteral("short")).toUtf8()
                         + "\r\n");
    }

    // Takes the steps in the order a caller needs them: item and folder, the question whether the
    // viewer accepts the item, the viewer, then its frame. A failed check leaves only this helper,
    // with fViewer or fFrame possibly still empty.
    void openViewer(const QString &path)
    {
        const std::unique_ptr<TZelvoFile> item(DiskFileFromPath(path, false, true));
        TZelvoFolderPtr folder(GlobalFolders().CreateFolder(
            DiskFileFromPath(QFileInfo(path).absolutePath(), true, true), true, true));
        QVERIFY(item && folder);
        QVERIFY(TZelvoWebViewer::CanView(item.get(), kViewFilter).Contains(vcFrame));
        // The factory returns the base type; the cast holds because the factory is the one for
        // this very class.
        fViewer.reset(static_cast<TZelvoWebViewer *>(
            ZelvoViewerClass<TZelvoWebViewer>().Create(folder.get(), item.get())));
        // Without a parent the frame is a window of its own, and fFrame owns it.
        fFrame.reset(fViewer->CreateViewFrame(nullptr));
        QVERIFY(fFrame);
        fFrame->resize(800, 560);
        fFrame->show();
        // Grabs and clicks need a window that is really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(fFrame.get()));
    }

    // The engine's view of the page, loaded; null (the test skipped or failed) where the engine
    // cannot run here.
    void openEngine(const QString &path, QWebEngineView *&result)
    {
        // Stays null on every early way out. The view goes out through a parameter because the
        // check and skip macros return without a value and so need a void function.
        result = nullptr;
        // dropRoot() names its copy of the module in this variable.
        TZelvoWebViewer::SetModulePath(qEnvironmentVariable("ZELVO_WEBVIEWER_MODULE"));
        if (::geteuid() == 0)
            QSKIP(
                "the browser engine refuses root, and the test could not drop to an ordinary user");
        if (!TZelvoWebViewer::EngineAvailable())
            QSKIP("the web page module is not built or cannot be loaded (see the warning above)");
        openViewer(path);
        // A check that failed in openViewer() has ended only that call.
        if (QTest::currentTestFailed())
            return;
        auto *view = qobject_cast<QWebEngineView *>(fViewer->WebBrowser());
        // Past this point the module is known to load, so a missing view is a failure and no
        // longer a reason to skip.
        QVERIFY2(view, "the module made no engine view");
        bool loaded = false;
        bool ended = false;
        QString why;
        // The handlers write into this frame: they go with it.
        QObject scope;
        // A load reported as not ok leaves the flag false, and the wait goes on until a good load,
        // the end of the process or the time limit.
        connect(view, &QWebEngineView::loadFinished, &scope, [&](bool ok) { loaded = ok; });
        connect(view->page(),
                &QWebEnginePage::renderProcessTerminated,
                &scope,
                [&](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                    ended = true;
                    why = QStringLiteral("the page's process ended (status %1, code %2): the "
                                         "engine cannot start here, e.g. without its sandbox")
                              .arg(int(status))
                              .arg(code);
                });
        // An ended process counts even if the page had loaded before, as there is nothing left to
        // click. On a timeout no handler has filled in a reason, so a general one is used.
        if (!QTest::qWaitFor([&] { return loaded || ended; }, 60000) || ended) {
            if (why.isEmpty())
                why = QStringLiteral("the engine loaded no page within a minute");
            QSKIP(qPrintable(why));
        }
        result = view;
    }

    // Goes through the real mouse path, so the viewer's own handling of links is tested and not
    // just the page's text.
    void clickBrowserLink(QTextBrowser *browser, const QString &text)
    {
        QTextCursor cursor = browser->document()->find(text);
        QVERIFY(!cursor.isNull());
        // Moves between the first and the second letter, for "outside" between o and u. The thin
        // cursor rectangle there lies within the link, while at the very start a click could fall
        // just beside it.
        cursor.setPosition(cursor.selectionStart() + 1);
        const QRect place = browser->cursorRect(cursor);
        // The viewport is the widget that gets the mouse events of a scrolling text, and
        // cursorRect() uses its coordinates.
        QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, place.center());
    }

    // A real click on the link (id, or the first link) through the engine's input widget.
    void clickEngineLink(QWebEngineView *view, const QString &id)
    {
        const QString element = id.isEmpty()
                                    ? QStringLiteral("document.links[0]")
                                    : QStringLiteral("document.getElementById('%1')").arg(id);
        QVariant rect;
        bool answered = false;
        // The script gives the middle of the link in page coordinates: a link from 8 to 58 across
        // gives 8 + 50 / 2 = 33. The answer comes later, hence the flag and the wait.
        view->page()->runJavaScript(
            QStringLiteral("(() => { const r = %1.getBoundingClientRect();"
                           " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                .arg(element),
            [&](const QVariant &value) {
                rect = value;
                answered = true;
            });
        QVERIFY(QTest::qWaitFor([&] { return answered; }, 60000));
        const QVariantList centre = rect.toList();
        // A link that does not exist makes the script throw and return no list, and the test stops
        // here before the list is indexed.
        QCOMPARE(centre.size(), 2);
        // The engine takes its input through an inner widget, which the view names as its focus
        // proxy; the view itself is the fallback.
        QWidget *input = view->focusProxy() ? view->focusProxy() : view;
        const QPoint point(int(centre[0].toDouble()), int(centre[1].toDouble()));
        QTest::mouseClick(input, Qt::LeftButton, {}, point);
    }

    TempTree fSettings;
    TRequestLog fServer;
    std::unique_ptr<TFakeDesktop> fDesktop;
    std::unique_ptr<TempTree> fPages;
    std::unique_ptr<TZelvoWebViewer> fViewer;
    std::unique_ptr<QWidget> fFrame;
};

// The browser engine, built without the sanitizers, frees some of its own objects through a type
// of another size, and keeps some allocations for the life of the process.
extern "C" const char *__asan_default_options()
{
    // The address sanitizer's runtime finds this function by its name when the process starts. The
    // setting holds for the whole process, the test's own code included.
    return "new_delete_type_mismatch=0";
}
extern "C" const char *__lsan_default_suppressions()
{
    // One pattern to a line; a leak is left out of the report when its call stack touches one of
    // these libraries.
    return "leak:libQt6WebEngineCore.so\nleak:libdbus-1.so\nleak:libfontconfig.so\n";
}

// Drops root's ids for nobody's before anything starts, with a home and XDG folders of its own;
// the process stays dumpable so that the leak checker can still inspect it.
static bool dropRoot()
{
    // An ordinary user keeps the environment as it is, and no folder is made that main() would
    // have to remove.
    if (::geteuid() != 0)
        return true;
    // A writable array, because mkdtemp() puts the chosen name in place of the X letters.
    char folder[] = "/tmp/zelvo-webviewer-XXXXXX";
    if (!::mkdtemp(folder))
        return false;
    const QByteArray home(folder);
    for (const char *sub : {"", "/config", "/data", "/cache", "/runtime"}) {
        // The empty first entry is the home itself, which already exists; its mkdir() fails
        // harmlessly, and the chown() after it is the check that the folder is there.
        const QByteArray path = home + sub;
        ::mkdir(path.constData(), 0700);
        if (::chown(path.constData(), 65534, 65534) != 0)
            return false;
    }
    // Pictures go to the shared temporary folder, not to the folder removed at the end.
    if (!qEnvironmentVariableIsSet("ZELVO_SHOTS_DIR"))
        qputenv("ZELVO_SHOTS_DIR", QFile::encodeName(QDir::tempPath()));
    // The build tree may lie in a folder only its owner can read (a clone in a private folder):
    // that user loads a copy of the page module from its own home.
    const QString module = QString::fromUtf8(home + "/zelvo_webpage.so");
    // Copied while still root, who can read the build tree. A copy that fails does not stop the
    // test; the module variable just keeps what it held.
    if (QFile::copy(QStringLiteral(ZELVO_WEBPAGE_MODULE_FILE), module)) {
        if (::chown(QFile::encodeName(module).constData(), 65534, 65534) != 0)
            return false;
        qputenv("ZELVO_WEBVIEWER_MODULE", QFile::encodeName(module));
    }
    qputenv("HOME", home);
    // Tells main() which folder to remove at the end.
    qputenv("ZELVO_WEBVIEWER_HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/config");
    qputenv("XDG_DATA_HOME", home + "/data");
    qputenv("XDG_CACHE_HOME", home + "/cache");
    qputenv("XDG_RUNTIME_DIR", home + "/runtime");
    qputenv("TMPDIR", home);
    // The order matters: groups first, then the group id, the user id last, since without root's
    // user id the others could no longer be changed. Real, effective and saved ids are all set, so
    // there is no way back to root.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0
        || ::setresuid(65534, 65534, 65534) != 0)
        return false;
    ::prctl(PR_SET_DUMPABLE, 1);
    return true;
}

int main(int argc, char **argv)
{
    // Comes before any Qt application object, which would otherwise start with root's ids and
    // folders. A failure is only warned of, because the tests without the engine can still run.
    if (!dropRoot())
        qWarning("Could not become an ordinary user: the engine's cases will be skipped");
    // The engine's module asks for this before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    int result = 0;
    {
        tst_WebViewer test;
        result = QTest::qExec(&test, argc, argv);
    }
    // Set by dropRoot() on its way to the new ids; the user the process has become owns this
    // folder and can delete it.
    if (qEnvironmentVariableIsSet("ZELVO_WEBVIEWER_HOME"))
        QDir(qEnvironmentVariable("ZELVO_WEBVIEWER_HOME")).removeRecursively();
    return result;
}

#include "tst_webviewer.moc"
