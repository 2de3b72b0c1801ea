// The text viewer: which files it offers (a table of contents, sizes and kinds of files, items
// inside a 7z archive, a file another user cannot read) and what its frame shows (encodings,
// read-only, a file that vanished), with a picture of UTF-8 text kept for a look.
#include "archives/storage/tzelvo7ziparchive.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"
#include "filesystem/zelvofiletypes.h"
#include "foundation/languages.h"
#include "tests/common/otheruser.h"
#include "tests/common/temptree.h"
#include "viewers/tsyneditframe.h"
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
#include <QStringEncoder>
#include <QTest>

#include <memory>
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
    }
    void shownText()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        TempTree tree;
        const std::unique_ptr<TSynEditFrame> frame(
            openFrame(tree.file(QStringLiteral("shown.txt"), content)));
        QVERIFY(frame);
        QCOMPARE(frame->SynEdit1->text(), expected);
        QCOMPARE(frame->SynEdit1->lines(), expected.count(QLatin1Char('\n')) + 1);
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

QTEST_MAIN(tst_SynEditViewer)
#include "tst_syneditviewer.moc"
