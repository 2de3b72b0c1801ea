// The lister-plugin host and the preview host in real viewer windows on an X server of the
// test's own: the test plugin's window inside the frame (seen by another client), following the
// window's size, closed with it; two windows on one plugin; which viewer takes a file; previews
// drawn by a thumbnailer entry of the test's own (a helper program of known colour).
#include "viewers/tzelvopreviewviewer.h"
#include "viewers/tzelvotcpluginviewer.h"

#include "archives/storage/tzelvo7ziparchive.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefolder.h"
#include "foundation/ttreefilernode.h"
#include "platform/embeddedwindows.h"
#include "viewers/editor/tzelvogeneraleditor.h"
#include "viewers/tbigfileviewer.h"
#include "viewers/tviewerform.h"
#include "viewers/tzelvoimageviewer.h"
#include "viewers/tzelvosyneditviewer.h"
#include "viewers/tzelvoviewers.h"

#include "tests/common/archivefolders.h"
#include "tests/common/temptree.h"
#include "tests/common/xvfb.h"
#include "tests/viewers/listertestkit.h"
#include "tests/viewers/messagecatcher.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace listertest;

namespace {

constexpr int kWait = 60000;
constexpr QRgb kPluginColor = 0x2080E0;
constexpr QRgb kPreviewColor = 0x30A050;

bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

xcb_connection_t *x11()
{
    static xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    return connection;
}

// The window's parent and size as the server has them; parent 0 when the window is gone.
struct TServerWindow
{
    xcb_window_t parent = 0;
    QSize size;
};

TServerWindow serverWindow(TListWindow window)
{
    TServerWindow answer;
    xcb_generic_error_t *error = nullptr;
    xcb_query_tree_reply_t *tree
        = xcb_query_tree_reply(x11(), xcb_query_tree(x11(), xcb_window_t(window)), &error);
    free(error);
    if (!tree)
        return answer;
    answer.parent = tree->parent;
    free(tree);
    xcb_get_geometry_reply_t *geometry
        = xcb_get_geometry_reply(x11(), xcb_get_geometry(x11(), xcb_window_t(window)), nullptr);
    if (geometry) {
        answer.size = QSize(geometry->width, geometry->height);
        free(geometry);
    }
    return answer;
}

// The colour on the screen at the centre of widget (what any client sees there).
QRgb screenColorAt(QWidget *widget, QPoint offset = QPoint())
{
    const QPoint centre = widget->mapToGlobal(widget->rect().center() + offset);
    const QImage grab
        = QGuiApplication::primaryScreen()->grabWindow(0, centre.x(), centre.y(), 1, 1).toImage();
    return grab.isNull() ? 0 : grab.pixel(0, 0) & 0xFFFFFF;
}

QRgb rgb(QRgb color)
{
    return color & 0xFFFFFF;
}

void saveShot(QWidget *window, const QString &name)
{
    const QByteArray folder = qgetenv("ZELVO_SHOT_DIR");
    if (folder.isEmpty())
        return;
    QGuiApplication::primaryScreen()
        ->grabWindow(0,
                     window->x(),
                     window->y(),
                     window->frameGeometry().width(),
                     window->frameGeometry().height())
        .save(QFile::decodeName(folder) + u'/' + name);
}

std::unique_ptr<TZelvoDiskFile> diskItem(const QString &path)
{
    return DiskFileFromPath(path);
}

TZelvoTCPluginViewerFrame *pluginFrame(TViewerForm *form)
{
    return form ? qobject_cast<TZelvoTCPluginViewerFrame *>(form->Frame()) : nullptr;
}

TListWindow windowOf(const QString &line)
{
    return TLog::value(line, QStringLiteral("window")).toULongLong();
}

} // namespace

class TestPluginWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void pluginInTheFrame();
    void twoWindowsOnOnePlugin();
    void windowGoneBeforeTheFrame();
    void archiveItemIsTheLocalCopy();
    void whichViewerTakesTheFile();
    void missingEntryPoints();
    void previewDrawn();
    void previewFailures();
    void previewHangingHelperStopped();

private:
    void reloadPlugins(const QStringList &plugins, const QStringList &userLists = {});
    TViewerForm *open(const QString &path);
    TViewerForm *open(TZelvoFolder *folder, TZelvoFile *item);

    TempTree fTree;
    std::unique_ptr<TLog> fLog;
};

void TestPluginWindow::initTestCase()
{
    qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fTree.path(QStringLiteral("settings"))));
    QVERIFY(Platform::CanEmbedWindows());
    QVERIFY(x11() && !xcb_connection_has_error(x11()));
    fLog = std::make_unique<TLog>(fTree.path(QStringLiteral("plugins.log")));
    qputenv("ZELVO_TESTLISTER_COLOR", QByteArray::number(kPluginColor, 16));

    // The thumbnailer entries, read once at the first preview question: a helper that draws a
    // PNG of one colour at the asked size (and writes the size down), one that fails, one that
    // hangs.
    const QString helper = fTree.file(
        QStringLiteral("bin/drawpreview"),
        "#!/usr/bin/env python3\n"
        "import os, struct, sys, time, zlib\n"
        "mode, size, out, log = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]\n"
        "with open(log, 'a') as f: f.write('%d %d\\n' % (os.getpid(), size))\n"
        "if mode == 'fail': sys.exit(1)\n"
        "if mode == 'hang':\n"
        "    while True: time.sleep(1)\n"
        "w, h = size, size * 3 // 4\n"
        "row = b'\\x00' + bytes([0x30, 0xA0, 0x50]) * w\n"
        "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + "
        "struct.pack('>I', zlib.crc32(t + d))\n"
        "png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, "
        "0, 0))"
        " + chunk(b'IDAT', zlib.compress(row * h)) + chunk(b'IEND', b'')\n"
        "open(out, 'wb').write(png)\n");
    QVERIFY(QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString runs = fTree.path(QStringLiteral("runs.log"));
    const auto entry = [&](const char *mode, const char *types) {
        return QStringLiteral("[Thumbnailer Entry]\nExec=%1 %2 %s %o %3\nMimeType=%4\n")
            .arg(helper, QString::fromLatin1(mode), runs, QString::fromLatin1(types))
            .toUtf8();
    };
    fTree.file(QStringLiteral("data/thumbnailers/draw.thumbnailer"),
               entry("draw", "application/pdf;image/png;"));
    fTree.file(QStringLiteral("data/thumbnailers/fail.thumbnailer"),
               entry("fail", "application/vnd.oasis.opendocument.text;"));
    fTree.file(QStringLiteral("data/thumbnailers/hang.thumbnailer"), entry("hang", "font/ttf;"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(fTree.path(QStringLiteral("nodata"))));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(fTree.path(QStringLiteral("data"))) + ":/usr/share");

    InitializeDiskFiles();
    RegisterStorageFolderClasses();
    RegisterArchiveStorages();
    // The module order of the program.
    RegisterGeneralEditor();
    RegisterTCPluginViewer();
    RegisterTextViewer();
    RegisterImageViewer();
    RegisterBigFileViewer();
    RegisterPreviewViewer();
}

void TestPluginWindow::cleanupTestCase()
{
    GlobalViewers().CloseViewerForms();
    UnregisterTCPluginViewer();
    FinalizeDiskFiles();
}

void TestPluginWindow::cleanup()
{
    GlobalViewers().CloseViewerForms();
    GlobalViewers().SetExternalViewers({});
    GlobalViewers().SetStartProgram({});
}

void TestPluginWindow::reloadPlugins(const QStringList &plugins, const QStringList &userLists)
{
    QVERIFY(install(plugins));
    GlobalPluginList().Clear();
    GlobalPluginList().LoadPlugins();
    TTreeFilerNode settings;
    TTreeFilerNode *node = settings.GetNodeByName(QStringLiteral("Plugins"));
    for (const QString &line : userLists)
        node->WriteString(line.section(u'=', 0, 0), line.section(u'=', 1));
    GlobalPluginList().LoadSettings(settings);
    fLog->clear();
}

TViewerForm *TestPluginWindow::open(TZelvoFolder *folder, TZelvoFile *item)
{
    const std::size_t before = GlobalViewers().ViewerForms().size();
    TMessageCatcher messages;
    const bool opened = GlobalViewers().OpenViewer(folder, item, nullptr);
    if (!messages.texts.isEmpty())
        qWarning("Message instead of a viewer: %s", qUtf8Printable(messages.texts.join(u'|')));
    if (!opened)
        return nullptr;
    const std::vector<TViewerForm *> forms = GlobalViewers().ViewerForms();
    if (forms.size() != before + 1)
        return nullptr;
    TViewerForm *form = forms.back();
    if (!QTest::qWaitFor([form] { return form->isActiveWindow(); }, kWait))
        return nullptr;
    return form;
}

TViewerForm *TestPluginWindow::open(const QString &path)
{
    const std::unique_ptr<TZelvoDiskFile> item = diskItem(path);
    return item ? open(nullptr, item.get()) : nullptr;
}

// F3 on a file whose name has blanks and bytes that are not UTF-8: the plugin gets the name's
// bytes and the flags 0xFFFB, its window is a child of the frame's and shows inside it, follows
// the window's size, the focus stays in the frame, and Escape closes the window and the
// plugin's.
void TestPluginWindow::pluginInTheFrame()
{
    reloadPlugins({QStringLiteral("testlister")});
    const QByteArray raw
        = QFile::encodeName(fTree.folder(QStringLiteral("odd"))) + "/a name \xff\xfe here.txt";
    FILE *made = ::fopen(raw.constData(), "w");
    QVERIFY(made);
    // The temporary tree's own removal cannot see a name that is not UTF-8.
    const auto removeRaw = qScopeGuard([&raw] { ::unlink(raw.constData()); });
    ::fputs("text\n", made);
    ::fclose(made);
    const std::unique_ptr<TZelvoDiskFile> item = DiskFileFromRawPath(raw);
    QVERIFY(item);
    QCOMPARE(GlobalViewers().CanView(item.get(), {vcFrame}), TZelvoViewerCapabilities{vcFrame});

    QPointer<TViewerForm> form = open(nullptr, item.get());
    QVERIFY(form);
    TZelvoTCPluginViewerFrame *frame = pluginFrame(form);
    QVERIFY(frame);
    const QStringList loads = fLog->calls(QStringLiteral("ListLoad"));
    QCOMPARE(loads.size(), 1);
    QCOMPARE(QByteArray::fromHex(TLog::value(loads[0], QStringLiteral("file")).toLatin1()), raw);
    QCOMPARE(TLog::value(loads[0], QStringLiteral("flags")), QStringLiteral("65531"));
    QCOMPARE(TLog::value(loads[0], QStringLiteral("parent")).toULongLong(),
             quint64(frame->winId()));
    const TListWindow window = frame->PluginWindow();
    QVERIFY(window != 0);
    QCOMPARE(windowOf(loads[0]), window);
    QCOMPARE(frame->Plugin()->PluginWnd, window);

    TServerWindow server = serverWindow(window);
    QCOMPARE(server.parent, xcb_window_t(frame->winId()));
    QCOMPARE(server.size, frame->size() * frame->devicePixelRatio());
    QTRY_COMPARE_WITH_TIMEOUT(screenColorAt(frame), rgb(kPluginColor), kWait);
    saveShot(form, QStringLiteral("plugin-window.png"));

    // The user makes the window larger.
    const QSize before = frame->size();
    form->resize(form->width() + 120, form->height() + 90);
    const bool grown = QTest::qWaitFor(
        [&] { return frame->width() > before.width() && frame->height() > before.height(); },
        kWait);
    QVERIFY2(grown,
             qPrintable(QStringLiteral("form %1x%2, frame %3x%4, before %5x%6")
                            .arg(form->width())
                            .arg(form->height())
                            .arg(frame->width())
                            .arg(frame->height())
                            .arg(before.width())
                            .arg(before.height())));
    QCOMPARE(serverWindow(window).size, frame->size() * frame->devicePixelRatio());
    QTRY_COMPARE_WITH_TIMEOUT(screenColorAt(frame), rgb(kPluginColor), kWait);

    // The keys stay with the window.
    QTRY_VERIFY_WITH_TIMEOUT(frame->hasFocus(), kWait);
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), kWait);
    const QStringList closes = fLog->calls(QStringLiteral("ListCloseWindow"));
    QCOMPARE(closes.size(), 1);
    QCOMPARE(windowOf(closes[0]), window);
    QCOMPARE(serverWindow(window).parent, xcb_window_t(0));
    QCOMPARE(GlobalPluginList().GetPlugin(0)->PluginWnd, TListWindow(0));
}

// Each window on one plugin moves and closes its own plugin window only.
void TestPluginWindow::twoWindowsOnOnePlugin()
{
    reloadPlugins({QStringLiteral("testlister")});
    QPointer<TViewerForm> first = open(fTree.file(QStringLiteral("two/a.txt"), "a\n"));
    QPointer<TViewerForm> second = open(fTree.file(QStringLiteral("two/b.txt"), "b\n"));
    QVERIFY(first && second);
    const TListWindow firstWindow = pluginFrame(first)->PluginWindow();
    const TListWindow secondWindow = pluginFrame(second)->PluginWindow();
    QVERIFY(firstWindow != 0 && secondWindow != 0 && firstWindow != secondWindow);
    TPlugin *plugin = GlobalPluginList().GetPlugin(0);
    QCOMPARE(plugin->PluginWnd, secondWindow);

    const QSize secondSize = serverWindow(secondWindow).size;
    first->resize(first->width() - 100, first->height() - 50);
    QTRY_COMPARE_WITH_TIMEOUT(serverWindow(firstWindow).size,
                              pluginFrame(first)->size() * first->devicePixelRatio(),
                              kWait);
    QCOMPARE(serverWindow(secondWindow).size, secondSize);

    first->close();
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), kWait);
    const QStringList closes = fLog->calls(QStringLiteral("ListCloseWindow"));
    QCOMPARE(closes.size(), 1);
    QCOMPARE(windowOf(closes[0]), firstWindow);
    QCOMPARE(serverWindow(secondWindow).size, secondSize);
    QCOMPARE(plugin->PluginWnd, secondWindow);
    QTRY_COMPARE_WITH_TIMEOUT(screenColorAt(pluginFrame(second)), rgb(kPluginColor), kWait);
}

// A plugin window destroyed behind the host's back: resizing the frame raises no X error.
void TestPluginWindow::windowGoneBeforeTheFrame()
{
    reloadPlugins({QStringLiteral("testlister")});
    QPointer<TViewerForm> form = open(fTree.file(QStringLiteral("gone/d.txt"), "d\n"));
    QVERIFY(form);
    const TListWindow window = pluginFrame(form)->PluginWindow();
    QVERIFY(window != 0);
    xcb_destroy_window(x11(), xcb_window_t(window));
    QCOMPARE(serverWindow(window).parent, xcb_window_t(0));
    QTest::failOnWarning(QRegularExpression(QStringLiteral("XCB error")));
    QVERIFY(!Platform::PlaceEmbeddedWindow(window, 0, 0, 10, 10));
    // The frame itself is resized: the window manager may keep the form's size under load. It
    // grows, as a form at its smallest holds the frame at its minimum size.
    TZelvoTCPluginViewerFrame *frame = pluginFrame(form);
    const QSize larger = frame->size() + QSize(40, 40);
    frame->resize(larger);
    QCOMPARE(frame->size(), larger);
    // An error would come back after a round trip to the server.
    QCOMPARE(serverWindow(window).parent, xcb_window_t(0));
    QCoreApplication::processEvents();
    form->close();
    QTRY_VERIFY(form.isNull());
    QCOMPARE(fLog->calls(QStringLiteral("ListCloseWindow")).size(), 1);
}

// An item inside an archive reaches the plugin as its fetched local copy.
void TestPluginWindow::archiveItemIsTheLocalCopy()
{
    reloadPlugins({QStringLiteral("testlister")});
    const QByteArray content = "packed text\n";
    fTree.file(QStringLiteral("pack/inside.txt"), content);
    const QString archive = fTree.path(QStringLiteral("items.7z"));
    QProcess zip;
    zip.setWorkingDirectory(fTree.path(QStringLiteral("pack")));
    zip.start(QStringLiteral("7z"), {QStringLiteral("a"), archive, QStringLiteral("inside.txt")});
    QVERIFY(zip.waitForFinished(120000));
    QCOMPARE(zip.exitCode(), 0);
    const TZelvoFolderPtr folder = archiveFolder(archive);
    QVERIFY(folder);
    std::unique_ptr<TZelvoFile> item;
    {
        TZelvoStorageLock storage(
            GlobalFolders().Storages().GetAndLockStorage(archive, true, true));
        QVERIFY(storage);
        item = storage->FindFile(QStringLiteral("inside.txt"));
    }
    QVERIFY(item && !item->IsFileSystem());
    QPointer<TViewerForm> form = open(folder.get(), item.get());
    QVERIFY(form);
    const QStringList loads = fLog->calls(QStringLiteral("ListLoad"));
    QCOMPARE(loads.size(), 1);
    const QByteArray local
        = QByteArray::fromHex(TLog::value(loads[0], QStringLiteral("file")).toLatin1());
    QVERIFY(!local.startsWith(QFile::encodeName(archive)));
    // The copy keeps the entry's name ("inside (2).txt" when an earlier copy is still there).
    const QString copyName = QFileInfo(QFile::decodeName(local)).fileName();
    QVERIFY2(copyName.startsWith(QStringLiteral("inside"))
                 && copyName.endsWith(QStringLiteral(".txt")),
             local.constData());
    QFile copy(QFile::decodeName(local));
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), content);
    QCOMPARE(QFile::decodeName(local), form->ClientViewer()->FileName());
}

// A plugin claiming ".txt" takes a 5 MB text file from the editor window (and the text and
// big-file viewers), not from a program associated with ".txt"; it wins ".pdf" from the preview;
// ".png" stays with the picture viewer.
void TestPluginWindow::whichViewerTakesTheFile()
{
    reloadPlugins({QStringLiteral("testlister")});
    const QString big
        = fTree.file(QStringLiteral("big/large.txt"), QByteArray(5 * 1024 * 1024, 'x') + "\n");
    const QString pdf = fTree.file(QStringLiteral("big/a.pdf"), "%PDF-1.4\n");
    const QString png = fTree.file(QStringLiteral("big/a.png"), "not decoded here");
    const auto firstFrameClass = [](const QString &path) {
        const std::unique_ptr<TZelvoDiskFile> item = DiskFileFromPath(path);
        const std::unique_ptr<TZelvoViewer> viewer
            = GlobalViewers().CreateViewer(nullptr, item.get(), vcFrame);
        return viewer ? viewer->ViewerClass().ClassName() : QString();
    };
    QCOMPARE(firstFrameClass(big), QStringLiteral("TZelvoTCPluginViewer"));
    QCOMPARE(firstFrameClass(pdf), QStringLiteral("TZelvoPreviewViewer"));
    QCOMPARE(firstFrameClass(png), QStringLiteral("TZelvoBitmapViewer"));
    QPointer<TViewerForm> form = open(big);
    QVERIFY(form);
    QCOMPARE(form->ClientViewer()->ViewerClass().ClassName(),
             QStringLiteral("TZelvoTCPluginViewer"));
    form->close();
    QTRY_VERIFY(form.isNull());

    QStringList started;
    GlobalViewers().SetStartProgram([&started](const QString &program, const QString &path) {
        started << program + u' ' + path;
    });
    GlobalViewers().SetExternalViewers({QStringLiteral(".log;.txt=/usr/bin/true")});
    const std::unique_ptr<TZelvoDiskFile> item = DiskFileFromPath(big);
    QVERIFY(GlobalViewers().OpenViewer(nullptr, item.get(), nullptr));
    QCOMPARE(started, QStringList{QStringLiteral("/usr/bin/true ") + big});
    QVERIFY(GlobalViewers().ViewerForms().empty());
    QVERIFY(fLog->calls(QStringLiteral("ListLoad")).size() == 1);

    reloadPlugins({QStringLiteral("testlister")}, {QStringLiteral("testlister=.pdf")});
    QCOMPARE(firstFrameClass(pdf), QStringLiteral("TZelvoTCPluginViewer"));
    QCOMPARE(firstFrameClass(big), QStringLiteral("TZelvoSynEditViewer"));
}

// A plugin with ListLoad alone shows its window; closing has no call to make.
void TestPluginWindow::missingEntryPoints()
{
    reloadPlugins({QStringLiteral("testlister_loadonly")},
                  {QStringLiteral("testlister_loadonly=.txt")});
    QPointer<TViewerForm> form = open(fTree.file(QStringLiteral("only/c.txt"), "c\n"));
    QVERIFY(form);
    const TListWindow window = pluginFrame(form)->PluginWindow();
    QVERIFY(window != 0);
    QTRY_COMPARE_WITH_TIMEOUT(screenColorAt(pluginFrame(form)), rgb(kPluginColor), kWait);
    form->close();
    QTRY_VERIFY(form.isNull());
    QCOMPARE(fLog->calls(QStringLiteral("ListLoad")).size(), 1);
    QCOMPARE(fLog->lines().size(), 1);
}

// F3 on "a.pdf": the helper draws at the size above the frame's larger side (at most 1024), once;
// the picture fills the frame fitted, and a resize scales it without a new run.
void TestPluginWindow::previewDrawn()
{
    reloadPlugins({});
    QFile::remove(fTree.path(QStringLiteral("runs.log")));
    const QString pdf = fTree.file(QStringLiteral("preview/a.pdf"), "%PDF-1.4\n");
    QPointer<TViewerForm> form = open(pdf);
    QVERIFY(form);
    auto *frame = qobject_cast<TZelvoPreviewViewerFrame *>(form->Frame());
    QVERIFY(frame);
    THostPreviewHandler *pv = frame->PV();
    QVERIFY(!pv->PreviewGUIDStr().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!pv->Picture().isNull(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(screenColorAt(pv), rgb(kPreviewColor), kWait);
    saveShot(form, QStringLiteral("preview-window.png"));
    const QStringList runs = QString::fromLatin1(fTree.read(QStringLiteral("runs.log")))
                                 .split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(runs.size(), 1);
    const int asked = runs[0].section(u' ', 1).toInt();
    QVERIFY(asked <= THostPreviewHandler::kMaxSize);
    QCOMPARE(asked,
             THostPreviewHandler::RunSize(
                 qRound(std::max(pv->width(), pv->height()) * pv->devicePixelRatioF())));

    // The picture is 4:3: after a resize to a tall window it is still centred and fitted.
    form->resize(640, 800);
    QTRY_COMPARE_WITH_TIMEOUT(serverWindow(form->winId()).size, QSize(640, 800), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(pv->size(), QSize(640, 800), kWait);
    const int fittedHeight = pv->width() * 3 / 4;
    const int bandTop = (pv->height() - fittedHeight) / 2;
    QVERIFY(bandTop > 20);
    const QPoint inBand(0, -(pv->height() / 2) + bandTop / 2);
    const QPoint inPicture(0, -(pv->height() / 2) + bandTop + 5);
    QTRY_VERIFY_WITH_TIMEOUT(screenColorAt(pv, inBand) != rgb(kPreviewColor)
                                 && screenColorAt(pv, inPicture) == rgb(kPreviewColor),
                             kWait);
    saveShot(form, QStringLiteral("preview-tall.png"));
    QCOMPARE(QString::fromLatin1(fTree.read(QStringLiteral("runs.log")))
                 .split(u'\n', Qt::SkipEmptyParts)
                 .size(),
             1);

    QCOMPARE(THostPreviewHandler::RunSize(100), 128);
    QCOMPARE(THostPreviewHandler::RunSize(257), 512);
    QCOMPARE(THostPreviewHandler::RunSize(1024), 1024);
    QCOMPARE(THostPreviewHandler::RunSize(5000), 1024);
}

// No entry for the type: not offered, and a control given such a file says so; a helper that
// fails leaves the control blank and the log says which program and how it ended.
void TestPluginWindow::previewFailures()
{
    reloadPlugins({});
    const QString none = fTree.file(QStringLiteral("fail/a.zzq"), "?");
    const QString odt = fTree.file(QStringLiteral("fail/a.odt"), "PK");
    QVERIFY(GetPreviewGUIDStr(none).isEmpty());
    QVERIFY(GetPreviewGUIDStr(odt).endsWith(QStringLiteral("/fail.thumbnailer")));
    QVERIFY(TZelvoPreviewViewer::CanView(diskItem(none).get(), {vcFrame}).Empty());
    QVERIFY(TZelvoPreviewViewer::CanView(diskItem(odt).get(), {vcViewForm}).Empty());

    TZelvoPreviewViewerFrame frame;
    frame.resize(400, 300);
    frame.PV()->SetFileName(none);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    const QImage message = frame.PV()->grab().toImage();
    const QRgb background = message.pixel(2, 2);
    int inked = 0;
    for (int y = 0; y < message.height(); ++y)
        for (int x = 0; x < message.width(); ++x)
            inked += message.pixel(x, y) != background;
    QVERIFY(inked > 50);
    QVERIFY(!frame.PV()->Loaded());

    QSignalSpy done(frame.PV(), &THostPreviewHandler::PreviewDone);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral(
                             "No preview of .*a\\.odt: .*drawpreview ended with status 1")));
    frame.PV()->SetFileName(odt);
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, kWait);
    QCOMPARE(done[0][0].toBool(), false);
    QVERIFY(frame.PV()->Picture().isNull());
    const QImage blank = frame.PV()->grab().toImage();
    for (int y = 0; y < blank.height(); y += 7)
        for (int x = 0; x < blank.width(); x += 7)
            QCOMPARE(blank.pixel(x, y), background);
}

// Closing the window while the helper hangs stops it: no process is left.
void TestPluginWindow::previewHangingHelperStopped()
{
    reloadPlugins({});
    QFile::remove(fTree.path(QStringLiteral("runs.log")));
    QPointer<TViewerForm> form = open(fTree.file(QStringLiteral("hang/a.ttf"), "font"));
    QVERIFY(form);
    QTRY_VERIFY_WITH_TIMEOUT(fTree.exists(QStringLiteral("runs.log"))
                                 && fTree.read(QStringLiteral("runs.log")).endsWith('\n'),
                             kWait);
    const pid_t pid = fTree.read(QStringLiteral("runs.log")).split(' ').front().toInt();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, 0), 0);
    form->close();
    QTRY_VERIFY(form.isNull());
    // Stopped and reaped while the window went.
    QCOMPARE(::kill(pid, 0), -1);
    QCOMPARE(errno, ESRCH);
}

ZELVO_TEST_MAIN_ON_OWN_DISPLAY(TestPluginWindow)

#include "tst_pluginwindow.moc"
