// The text viewer: which files it offers (a table of contents, sizes and kinds of files, items
// inside a 7z archive, a file another user cannot read), what its frame shows (encodings, also
// read in pieces, read-only, a file that vanished), with a picture of UTF-8 text kept for a look,
// and a long file in a real viewer window on an X server of the test's own, driven by xdotool:
// the first screen while the rest loads, Ctrl+End and Ctrl+F meanwhile.
#include "archives/storage/tzelvo7ziparchive.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"
#include "filesystem/zelvofiletypes.h"
#include "foundation/languages.h"
#include "platform/ansicodepage.h"
#include "tests/common/otheruser.h"
#include "tests/common/temptree.h"
#include "tests/common/xdo.h"
#include "tests/common/xvfb.h"
#include "viewers/tsyneditframe.h"
#include "viewers/ttextfilereader.h"
#include "viewers/tviewerfindbox.h"
#include "viewers/tviewerform.h"
#include "viewers/tzelvosyneditviewer.h"
#include "viewers/tzelvoviewers.h"
#include "viewers/tzelvowebviewer.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray utf16le(const QString &text)
{
    QStringEncoder encoder(QStringEncoder::Utf16LE);
    return encoder(text);
}

std::unique_ptr<TZelvoFile> diskItem(const QString &path)
{
    return std::unique_ptr<TZelvoFile>(DiskFileFromPath(path, false, true));
}

bool offered(const TZelvoFile *item)
{
    return TZelvoSynEditViewer::CanView(item, kViewFilter).Contains(vcFrame);
}

// The whole file decoded at once by the viewer's rule, as Qt decodes it.
QString decodedWhole(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.sliced(3));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        return decoder(bytes.sliced(2));
    }
    return QByteArrayView(bytes).isValidUtf8() ? QString::fromUtf8(bytes)
                                               : Platform::fromAnsi(bytes);
}

// Notes that the widget it watches has begun to paint.
class TPaintWatch : public QObject
{
public:
    explicit TPaintWatch(std::atomic<bool> &painted)
        : fPainted(painted)
    {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            fPainted = true;
        return false;
    }

private:
    std::atomic<bool> &fPainted;
};

// Holds the text viewer's loading threads before their pieces while closed.
class TLoadGate
{
public:
    void hold()
    {
        std::lock_guard lock(fLock);
        fOpen = false;
    }
    void open()
    {
        {
            std::lock_guard lock(fLock);
            fOpen = true;
        }
        fWake.notify_all();
    }
    // On a loading thread. The limit only keeps a failed test from hanging.
    void pass()
    {
        std::unique_lock lock(fLock);
        fWake.wait_for(lock, std::chrono::minutes(5), [this] { return fOpen; });
    }

private:
    std::mutex fLock;
    std::condition_variable fWake;
    bool fOpen = true;
};

// Lives as long as the program: a loading thread may call it until its frame is gone.
TLoadGate &loadGate()
{
    static TLoadGate *gate = new TLoadGate;
    return *gate;
}

} // namespace

class tst_SynEditViewer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fSettings.path()));
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
        RegisterStorageFolderClasses();
        RegisterArchiveStorages();
        TSynEditFrame::BeforeLoadPiece = [] {
            loadGate().pass();
        };
    }
    void cleanupTestCase()
    {
        GlobalViewers().CloseViewerForms();
        GlobalViewers().UnregisterViewer(&ZelvoViewerClass<TZelvoSynEditViewer>());
        GlobalViewers().UnregisterViewer(&ZelvoViewerClass<TZelvoWebViewer>());
        GlobalFolders().Storages().DeleteAllStorages();
        UnregisterArchiveStorages();
        UnregisterStorageFolderClasses();
        FinalizeDiskFiles();
    }

    void textTest_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("size"); // -1: as written; else truncated (sparse) to it
        QTest::addColumn<bool>("expected");

        const QByteArray text16k = QByteArray("line of text\n").repeated(1261).left(16384);
        const QByteArray le = QByteArray("\xFF\xFE") + utf16le(QStringLiteral("Grüße\r\n"));
        // A zero unit 2 bytes inside the test area, and one just past it.
        const QByteArray zeroInside
            = QByteArray("\xFF\xFE") + utf16le(QString(8190, QLatin1Char('a'))) + QByteArray(2, 0);
        const QByteArray zeroPast
            = QByteArray("\xFF\xFE") + utf16le(QString(8191, QLatin1Char('a'))) + QByteArray(2, 0);

        QTest::newRow("empty") << "file" << QByteArray() << qint64(-1) << true;
        QTest::newRow("one zero byte") << "file" << QByteArray(1, 0) << qint64(-1) << false;
        QTest::newRow("one A") << "file" << QByteArray("A") << qint64(-1) << true;
        QTest::newRow("UTF-8 mark") << "file"
                                    << QByteArray("\xEF\xBB\xBFGr\xC3\xBC\xC3\x9F"
                                                  "e")
                                    << qint64(-1) << true;
        QTest::newRow("UTF-16 LE mark") << "file" << le << qint64(-1) << true;
        QTest::newRow("UTF-16 LE mark, zero unit in 16 KB")
            << "file" << zeroInside << qint64(-1) << false;
        QTest::newRow("UTF-16 LE mark, zero unit after 16 KB")
            << "file" << zeroPast << qint64(-1) << true;
        QTest::newRow("UTF-16 LE without mark") << "file" << le.sliced(2) << qint64(-1) << false;
        QTest::newRow("UTF-16 BE mark")
            << "file" << QByteArray("\xFE\xFF\0G\0r", 6) << qint64(-1) << false;
        QTest::newRow("zero byte after 16 KB")
            << "file" << text16k + QByteArray(1, 0) << qint64(-1) << true;
        QTest::newRow("100 MB") << "file" << text16k << qint64(104857600) << true;
        QTest::newRow("100 MB and a byte") << "file" << text16k << qint64(104857601) << false;
        QTest::newRow("link to text") << "link" << QByteArray("text") << qint64(-1) << true;
        QTest::newRow("dangling link") << "dangling" << QByteArray() << qint64(-1) << false;
        QTest::newRow("FIFO") << "fifo" << QByteArray() << qint64(-1) << false;
        QTest::newRow("/dev/zero") << "device" << QByteArray() << qint64(-1) << false;
        QTest::newRow("folder") << "folder" << QByteArray() << qint64(-1) << false;
    }
    void textTest()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(qint64, size);
        QFETCH(bool, expected);

        TempTree tree;
        QString path = tree.path(QStringLiteral("shown.txt"));
        if (kind == QLatin1String("file")) {
            tree.file(QStringLiteral("shown.txt"), content);
            if (size >= 0)
                QVERIFY(QFile::resize(path, size));
        } else if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(tree.file(QStringLiteral("target.txt"), content), path));
        } else if (kind == QLatin1String("dangling")) {
            QVERIFY(QFile::link(tree.path(QStringLiteral("gone.txt")), path));
        } else if (kind == QLatin1String("fifo")) {
            // A FIFO without a writer: an open that waited for one would never return.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        } else if (kind == QLatin1String("device")) {
            path = QStringLiteral("/dev/zero");
        } else if (kind == QLatin1String("folder")) {
            path = tree.folder(QStringLiteral("shown.txt"));
        }
        const auto item = diskItem(path);
        QVERIFY(item);
        QCOMPARE(offered(item.get()), expected);
        if (expected) {
            // Offered for a frame only, and never for a filter without one.
            QCOMPARE(TZelvoSynEditViewer::CanView(item.get(), kViewFilter),
                     TZelvoViewerCapabilities{vcFrame});
            QVERIFY(TZelvoSynEditViewer::CanView(item.get(), {vcViewForm, vcGraphic}).Empty());
        }
    }

    // Inside an archive the extension decides and the content is never read: a ".txt" entry
    // holding zero bytes is offered, a text ".log" entry is not.
    void archiveItems()
    {
        TempTree tree;
        tree.file(QStringLiteral("in/notes.txt"), QByteArray("binary\0inside", 13));
        tree.file(QStringLiteral("in/app.log"), "plain text\n");
        const QString archive = tree.path(QStringLiteral("items.7z"));
        QProcess zip;
        zip.setWorkingDirectory(tree.path(QStringLiteral("in")));
        zip.start(
            QStringLiteral("7z"),
            {QStringLiteral("a"), archive, QStringLiteral("notes.txt"), QStringLiteral("app.log")});
        QVERIFY(zip.waitForFinished(120000));
        QCOMPARE(zip.exitCode(), 0);

        TZelvoStorageLock storage(
            GlobalFolders().Storages().GetAndLockStorage(archive, true, true));
        QVERIFY(storage);
        const std::unique_ptr<TZelvoFile> txt = storage->FindFile(QStringLiteral("notes.txt"));
        const std::unique_ptr<TZelvoFile> log = storage->FindFile(QStringLiteral("app.log"));
        QVERIFY(txt && log);
        QVERIFY(!txt->IsFileSystem());
        QVERIFY(offered(txt.get()));
        QVERIFY(!offered(log.get()));
        // The same ".log" on the disk is text.
        const auto diskLog = diskItem(tree.path(QStringLiteral("in/app.log")));
        QVERIFY(offered(diskLog.get()));
    }

    // What another user cannot read is not offered to that user; what it can read is.
    void otherUserCannotRead()
    {
        TempTree tree;
        QVERIFY(::chmod(QFile::encodeName(tree.path()).constData(), 0755) == 0);
        const QString closed = tree.file(QStringLiteral("closed.txt"), "secret");
        const QString open = tree.file(QStringLiteral("open.txt"), "public");
        QVERIFY(QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(QFile::setPermissions(
            open, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup));
        QVERIFY(offered(diskItem(closed).get())); // root reads it
        bool ran = false;
        const QByteArray answer = otheruser::Run(
            [&] {
                QByteArray result;
                result += offered(diskItem(closed).get()) ? '1' : '0';
                result += offered(diskItem(open).get()) ? '1' : '0';
                return result;
            },
            ran);
        QVERIFY(ran);
        QCOMPARE(answer, QByteArray("01"));
    }

    void shownText_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");

        const QString greeting = QStringLiteral("Grüße, Καλημέρα, Привет € → ✓\nline 2\n");
        QTest::newRow("UTF-8") << greeting.toUtf8() << greeting;
        QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF") + greeting.toUtf8() << greeting;
        QTest::newRow("UTF-16 LE mark") << QByteArray("\xFF\xFE") + utf16le(greeting) << greeting;
        QTest::newRow("Windows-1252")
            << QByteArray("caf\xE9 \x80 \x93q\x94\r\n") << QStringLiteral("café € “q”\r\n");
        // One invalid sequence makes the whole file Windows-1252, valid pairs included.
        QTest::newRow("mixed") << QByteArray("\xC3\xA9 and \xE9") << QStringLiteral("Ã© and é");
        QTest::newRow("empty") << QByteArray() << QString();
        // Past the first screen the rest loads in pieces; an invalid byte there replaces what was
        // shown as UTF-8.
        const QString longText = greeting.repeated(3000);
        QTest::newRow("long UTF-8") << longText.toUtf8() << longText;
        QTest::newRow("long UTF-16 LE mark")
            << QByteArray("\xFF\xFE") + utf16le(longText) << longText;
        QTest::newRow("long, invalid at the end")
            << longText.toUtf8() + "\xE9" << Platform::fromAnsi(longText.toUtf8() + "\xE9");
    }
    void shownText()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        TempTree tree;
        const std::unique_ptr<TSynEditFrame> frame(
            openFrame(tree.file(QStringLiteral("shown.txt"), content)));
        QVERIFY(frame);
        QSignalSpy loaded(frame.get(), &TSynEditFrame::Loaded);
        if (frame->Loading())
            QVERIFY(loaded.wait(300000));
        QCOMPARE(frame->SynEdit1->text(), expected);
        QCOMPARE(frame->SynEdit1->lines(), expected.count(QLatin1Char('\n')) + 1);
    }

    // Read in pieces of any size, the text is what decoding the whole file gives: characters cut
    // by a piece's end are carried over, and an invalid sequence late in a file that began as
    // UTF-8 starts the text again as Windows-1252.
    void readInPieces_data()
    {
        QTest::addColumn<QByteArray>("content");
        const QByteArray utf8 = QStringLiteral("Grüße € 𝄞 Привет\nend").toUtf8();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("UTF-8") << utf8;
        QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF") + utf8;
        QTest::newRow("UTF-8, invalid at the end") << utf8 + "caf\xE9";
        QTest::newRow("UTF-8, cut at the end") << utf8 + "\xE2\x82";
        QTest::newRow("Windows-1252 from the start") << QByteArray("caf\xE9 ") + utf8;
        QTest::newRow("UTF-16 LE mark")
            << QByteArray("\xFF\xFE") + utf16le(QStringLiteral("a𝄞b€𝄞\r\n"));
        QTest::newRow("UTF-16 LE mark, odd end")
            << QByteArray("\xFF\xFE") + utf16le(QStringLiteral("𝄞x")) + "y";
        QTest::newRow("UTF-16 LE mark, high surrogate at the end")
            << QByteArray("\xFF\xFE") + utf16le(QStringLiteral("ab")) + "\x34\xD8";
    }
    void readInPieces()
    {
        QFETCH(QByteArray, content);
        TempTree tree;
        const QString path = tree.file(QStringLiteral("pieces.txt"), content);
        // The control gets UTF-8: a lone surrogate is a '?' on both sides.
        const QByteArray expected = decodedWhole(content).toUtf8();
        for (const qint64 chunk : {1, 2, 3, 5, 7, 4096}) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(fd >= 0);
            TTextFileReader reader(fd, content.size());
            QByteArray text;
            int restarts = 0;
            for (int pieces = 0; !reader.AtEnd(); ++pieces) {
                QVERIFY(pieces < 2 * content.size() + 2);
                TTextFileReader::TPiece piece;
                QCOMPARE(reader.Next(chunk, piece), 0);
                if (piece.Restart) {
                    text.clear();
                    ++restarts;
                }
                text += piece.Utf8;
            }
            QVERIFY2(text == expected, qPrintable(QString::number(chunk)));
            QVERIFY(restarts <= 1);
        }
    }

    // Zero bytes past the test area are shown, and the text after them too.
    void zeroBytesKept()
    {
        TempTree tree;
        QByteArray content = QByteArray(20000, 'a');
        content[17000] = '\0';
        content.append("end");
        const std::unique_ptr<TSynEditFrame> frame(
            openFrame(tree.file(QStringLiteral("shown.txt"), content)));
        QVERIFY(frame);
        QCOMPARE(frame->SynEdit1->length(), content.size());
        const auto charAt = [&](qsizetype position) {
            return char(frame->SynEdit1->SendScintilla(QsciScintillaBase::SCI_GETCHARAT,
                                                       static_cast<unsigned long>(position)));
        };
        QCOMPARE(charAt(17000), '\0');
        QCOMPARE(charAt(content.size() - 3), 'e');
        QCOMPARE(charAt(content.size() - 1), 'd');
    }

    // A long file shown in a window already on screen reads nothing of its rest before its first
    // screen is painted: a thread reading beside the paint would put it off.
    void restReadAfterFirstPaint()
    {
        TempTree tree;
        const QString path = tree.file(QStringLiteral("long.log"),
                                       QByteArray("a line of the log\n").repeated(200000));
        std::atomic<bool> painted = false;
        std::atomic<int> paintedBeforeFirstPiece = -1;
        const auto restore = qScopeGuard([] {
            TSynEditFrame::BeforeLoadPiece = [] {
                loadGate().pass();
            };
        });
        TSynEditFrame::BeforeLoadPiece = [&] {
            int unset = -1;
            paintedBeforeFirstPiece.compare_exchange_strong(unset, painted ? 1 : 0);
        };
        QWidget host;
        host.resize(500, 400);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        const auto viewer = makeViewer(path);
        QVERIFY(viewer);
        auto *frame = qobject_cast<TSynEditFrame *>(viewer->CreateViewFrame(&host));
        QVERIFY(frame);
        TPaintWatch watch(painted);
        frame->SynEdit1->viewport()->installEventFilter(&watch);
        QSignalSpy loaded(frame, &TSynEditFrame::Loaded);
        QVERIFY(frame->Loading());
        frame->show();
        QVERIFY(loaded.wait(300000));
        QCOMPARE(paintedBeforeFirstPiece.load(), 1);
        QCOMPARE(frame->SynEdit1->lines(), 200001);
    }

    // A long file comes in lean: no style byte beside each byte of its text, and no notice of
    // each piece's insertion (the control's notice counts the text before it, every time); its
    // text whole, and the frame goes cleanly with it.
    void longFileHeldLean()
    {
        TempTree tree;
        const QByteArray content = QByteArray("a line of the log\n").repeated(200000);
        auto frame = std::unique_ptr<TSynEditFrame>(
            openFrame(tree.file(QStringLiteral("long.log"), content)));
        QVERIFY(frame);
        QsciScintilla *control = frame->SynEdit1;
        int insertionsTold = 0;
        connect(control,
                &QsciScintillaBase::SCN_MODIFIED,
                this,
                [&](int, int type, const char *, int, int, int, int, int, int, int) {
                    insertionsTold += (type & QsciScintillaBase::SC_MOD_INSERTTEXT) != 0;
                });
        QSignalSpy loaded(frame.get(), &TSynEditFrame::Loaded);
        QVERIFY(frame->Loading());
        QVERIFY(loaded.wait(300000));
        QCOMPARE(insertionsTold, 0);
        QCOMPARE(control->SendScintilla(QsciScintillaBase::SCI_GETDOCUMENTOPTIONS)
                     & QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE,
                 long(QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE));
        QCOMPARE(control->length(), content.size());
        QCOMPARE(control->text(199999), QStringLiteral("a line of the log\n"));
        frame.reset();
    }

    // Typing, pasting and deleting change nothing, and no undo step appears.
    void readOnly()
    {
        TempTree tree;
        const std::unique_ptr<TSynEditFrame> frame(
            openFrame(tree.file(QStringLiteral("shown.txt"), "keep me\n")));
        QVERIFY(frame);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        frame->SynEdit1->setFocus();
        QTest::keyClicks(frame->SynEdit1, QStringLiteral("typed"));
        QTest::keyClick(frame->SynEdit1, Qt::Key_Delete);
        QTest::keyClick(frame->SynEdit1, Qt::Key_Return);
        frame->SynEdit1->selectAll();
        QTest::keyClick(frame->SynEdit1, Qt::Key_Backspace);
        QCOMPARE(frame->SynEdit1->text(), QStringLiteral("keep me\n"));
        QVERIFY(!frame->SynEdit1->isModified());
        QVERIFY(!frame->SynEdit1->isUndoAvailable());
    }

    // The horizontal scroll bar is there only once a line wider than the view has been shown,
    // also one that comes into view later.
    void horizontalBarAsNeeded_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("wideLine"); // -1: none
        const QByteArray shortLines = QByteArray("a short line\n").repeated(300);
        const QByteArray wide = QByteArray("wide ").repeated(120) + "\n";
        QTest::newRow("all fit") << shortLines << -1;
        QTest::newRow("wide on the first screen") << wide + shortLines << 0;
        QTest::newRow("wide further down") << shortLines + wide + shortLines << 300;
    }
    void horizontalBarAsNeeded()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, wideLine);
        TempTree tree;
        const std::unique_ptr<TSynEditFrame> frame(
            openFrame(tree.file(QStringLiteral("shown.txt"), content)));
        QVERIFY(frame);
        frame->resize(500, 300);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        QScrollBar *bar = frame->SynEdit1->horizontalScrollBar();
        if (wideLine > 0) {
            // Painted once without it, then scrolled to the wide line.
            QVERIFY(!bar->isVisible());
            frame->SynEdit1->setFirstVisibleLine(wideLine - 2);
        }
        if (wideLine < 0) {
            frame->SynEdit1->viewport()->repaint();
            QCoreApplication::processEvents();
            QVERIFY(!bar->isVisible());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), 60000);
            QVERIFY(bar->maximum() > 0);
        }
    }

    // A file that went between the offer and the opening reaches the opener as an error.
    void vanishedFile()
    {
        TempTree tree;
        const QString path = tree.file(QStringLiteral("gone.txt"), "soon gone");
        const auto viewer = makeViewer(path);
        QVERIFY(viewer);
        QVERIFY(QFile::remove(path));
        QWidget owner;
        bool raised = false;
        try {
            viewer->CreateViewFrame(&owner);
        } catch (const EZelvoFileException &error) {
            raised = error.message().contains(QStringLiteral("gone.txt"));
        }
        QVERIFY(raised);
        QVERIFY(owner.findChildren<TSynEditFrame *>().isEmpty());
    }

    // Registered, the text viewer takes what no better class takes: an Internet shortcut or a
    // page goes to the web viewer, though its content is text too.
    void registryChoice_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::newRow("txt") << "notes.txt"
                             << "TZelvoSynEditViewer";
        QTest::newRow("log") << "app.log"
                             << "TZelvoSynEditViewer";
        QTest::newRow("url") << "site.url"
                             << "TZelvoWebViewer";
        QTest::newRow("html") << "page.html"
                              << "TZelvoWebViewer";
    }
    void registryChoice()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        registerViewers();
        TempTree tree;
        const QString path = tree.file(name, "[InternetShortcut]\nURL=http://x.test/\n");
        const auto item = diskItem(path);
        TZelvoFolderPtr folder(
            GlobalFolders().CreateFolder(DiskFileFromPath(tree.path(), true, true), true, true));
        const std::unique_ptr<TZelvoViewer> viewer
            = GlobalViewers().CreateViewer(folder.get(), item.get(), vcFrame);
        QVERIFY(viewer);
        QCOMPARE(viewer->ViewerClass().ClassName(), className);
        // Offering and choosing a page never loads the browser engine.
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QVERIFY(!maps.readAll().contains("libQt6WebEngineCore"));
    }

    // In the viewer window the text pane has the focus: Page Down scrolls at once, and Escape
    // there closes the window although the pane knows the key itself.
    void inViewerWindow()
    {
        registerViewers();
        TempTree tree;
        QByteArray content;
        for (int line = 1; line <= 500; ++line)
            content += "line " + QByteArray::number(line) + "\n";
        const QString path = tree.file(QStringLiteral("long.txt"), content);
        const auto item = diskItem(path);
        TZelvoFolderPtr folder(
            GlobalFolders().CreateFolder(DiskFileFromPath(tree.path(), true, true), true, true));
        QVERIFY(GlobalViewers().OpenViewer(folder.get(), item.get(), nullptr));
        QCOMPARE(GlobalViewers().ViewerForms().size(), size_t(1));
        TViewerForm *form = GlobalViewers().ViewerForms().front();
        auto *frame = qobject_cast<TSynEditFrame *>(form->Frame());
        QVERIFY(frame);
        QVERIFY(QTest::qWaitForWindowActive(form));
        QTRY_VERIFY(QApplication::focusWidget() == frame->SynEdit1
                    || frame->SynEdit1->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(frame->SynEdit1->firstVisibleLine(), 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
        QTRY_VERIFY(frame->SynEdit1->firstVisibleLine() > 0);
        const QPointer<TViewerForm> guard(form);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(guard.isNull());
        QVERIFY(GlobalViewers().ViewerForms().empty());
    }

    // A long file in the viewer window: its first screen shows while the loading is held, and
    // Ctrl+End and Ctrl+F pressed then act on the whole file once it is in: the caret on the last
    // line, a word near the end found and shown; a word not in the file is said to be missing.
    void longFileWhileLoading()
    {
        registerViewers();
        TempTree tree;
        QByteArray content;
        for (int line = 1; content.size() < 3000000; ++line)
            content += "line " + QByteArray::number(line).rightJustified(7, '0') + " of the log\n";
        const int needleLine = int(content.count('\n'));
        content += "a Needle near the end\n" + QByteArray("filler\n").repeated(30);
        const int lastLine = int(content.count('\n'));
        content += "the very last line";
        const auto item = diskItem(tree.file(QStringLiteral("long.log"), content));
        TZelvoFolderPtr folder(
            GlobalFolders().CreateFolder(DiskFileFromPath(tree.path(), true, true), true, true));
        const auto closeAll = qScopeGuard([] {
            loadGate().open();
            GlobalViewers().CloseViewerForms();
        });

        const auto openHeld = [&]() -> TSynEditFrame * {
            loadGate().hold();
            if (!GlobalViewers().OpenViewer(folder.get(), item.get(), nullptr))
                return nullptr;
            TViewerForm *form = GlobalViewers().ViewerForms().back();
            auto *frame = qobject_cast<TSynEditFrame *>(form->Frame());
            if (!frame || !QTest::qWaitFor([&] { return form->isActiveWindow(); }, 60000)
                || !QTest::qWaitFor([&] { return frame->SynEdit1->hasFocus(); }, 60000))
                return nullptr;
            return frame;
        };
        const auto caretLine = [](TSynEditFrame *frame) {
            int line = 0;
            int index = 0;
            frame->SynEdit1->getCursorPosition(&line, &index);
            return line;
        };
        const auto lineShown = [](TSynEditFrame *frame, int line) {
            const int first = frame->SynEdit1->firstVisibleLine();
            const long rows = frame->SynEdit1->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
            return line >= first && line < first + rows;
        };

        TSynEditFrame *frame = openHeld();
        QVERIFY(frame);
        QVERIFY(frame->Loading());
        QCOMPARE(frame->SynEdit1->firstVisibleLine(), 0);
        QCOMPARE(frame->SynEdit1->text(0), QStringLiteral("line 0000001 of the log\n"));
        QVERIFY(frame->SynEdit1->lines() < lastLine);
        QSignalSpy loaded(frame, &TSynEditFrame::Loaded);
        QVERIFY(Xdo::Keys({QStringLiteral("ctrl+End")}));
        QVERIFY(frame->Loading());
        loadGate().open();
        QVERIFY(loaded.wait(300000));
        QCOMPARE(frame->SynEdit1->lines(), lastLine + 1);
        QCOMPARE(frame->SynEdit1->text(lastLine), QStringLiteral("the very last line"));
        QCOMPARE(caretLine(frame), lastLine);
        QVERIFY(lineShown(frame, lastLine));
        GlobalViewers().CloseViewerForms();

        frame = openHeld();
        QVERIFY(frame);
        QSignalSpy found(frame, &TSynEditFrame::FindDone);
        QVERIFY(Xdo::Keys({QStringLiteral("ctrl+f")}));
        QTRY_VERIFY_WITH_TIMEOUT(frame->FindDialog1() && frame->FindDialog1()->isActiveWindow(),
                                 60000);
        QVERIFY(Xdo::Type(QStringLiteral("NEEDLE")));
        QVERIFY(Xdo::Keys({QStringLiteral("Return")}));
        // Not in the part loaded so far: the search waits for the rest.
        QVERIFY(frame->Loading());
        QCOMPARE(found.count(), 0);
        loadGate().open();
        QTRY_COMPARE_WITH_TIMEOUT(found.count(), 1, 300000);
        QCOMPARE(found.at(0).at(0).toBool(), true);
        QCOMPARE(frame->SynEdit1->selectedText(), QStringLiteral("Needle"));
        QCOMPARE(caretLine(frame), needleLine);
        QVERIFY(lineShown(frame, needleLine));
        QVERIFY(frame->FindDialog1()->Message().isEmpty());

        QVERIFY(Xdo::Keys({QStringLiteral("ctrl+a")}));
        QVERIFY(Xdo::Type(QStringLiteral("no such words")));
        QVERIFY(Xdo::Keys({QStringLiteral("Return")}));
        QTRY_COMPARE_WITH_TIMEOUT(found.count(), 2, 60000);
        QCOMPARE(found.at(1).at(0).toBool(), false);
        QCOMPARE(frame->FindDialog1()->Message(), QStringLiteral("Cannot find \"no such words\"."));
        QCOMPARE(frame->SynEdit1->selectedText(), QStringLiteral("Needle"));
    }

    // UTF-8 text as a user sees it; the picture is kept in ZELVO_SHOTS_DIR (else the temporary
    // folder).
    void pictureOfUtf8Text()
    {
        TempTree tree;
        const QByteArray content = QStringLiteral("Grüße aus Köln – naïve café\n"
                                                  "Καλημέρα κόσμε\n"
                                                  "Привет, мир\n"
                                                  "Prices: 5 € · 3 £ · 100 ¥\n"
                                                  "Arrows → ← ↑ ↓  Checks ✓ ✗\n"
                                                  "Box ┌─┐ └─┘\n")
                                       .toUtf8();
        const std::unique_ptr<TSynEditFrame> frame(
            openFrame(tree.file(QStringLiteral("utf8.txt"), content)));
        QVERIFY(frame);
        frame->resize(451, 304);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        const QImage picture = frame->grab().toImage();
        QString folder = qEnvironmentVariable("ZELVO_SHOTS_DIR");
        if (folder.isEmpty())
            folder = QDir::tempPath();
        QVERIFY(picture.save(QDir(folder).filePath(QStringLiteral("textviewer-utf8.png"))));
        // Glyphs were drawn: dark pixels in the text area right of the gutter.
        int dark = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 40; x < picture.width() - 20; ++x)
                dark += qGray(picture.pixel(x, y)) < 100;
        QVERIFY2(dark > 300, qPrintable(QString::number(dark)));
    }

private:
    static void registerViewers()
    {
        if (GlobalViewers().ViewerCount() == 0) {
            RegisterTextViewer();
            RegisterWebViewer();
        }
    }
    std::unique_ptr<TZelvoViewer> makeViewer(const QString &path)
    {
        const auto item = diskItem(path);
        TZelvoFolderPtr folder(GlobalFolders().CreateFolder(
            DiskFileFromPath(QFileInfo(path).absolutePath(), true, true), true, true));
        if (!item || !folder)
            return nullptr;
        return std::unique_ptr<TZelvoViewer>(
            ZelvoViewerClass<TZelvoSynEditViewer>().Create(folder.get(), item.get()));
    }
    TSynEditFrame *openFrame(const QString &path)
    {
        const auto viewer = makeViewer(path);
        return viewer ? qobject_cast<TSynEditFrame *>(viewer->CreateViewFrame(nullptr)) : nullptr;
    }

    TempTree fSettings;
};

ZELVO_TEST_MAIN_ON_OWN_DISPLAY(tst_SynEditViewer)
#include "tst_syneditviewer.moc"
