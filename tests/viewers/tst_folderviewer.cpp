// The folder viewer and its strip: which items it is offered, what a count shows on trees made
// here, that only the running count reaches the labels (a new count, the frame's end, a foreign
// sender), and that a finished folder's size reaches the change hub.
#include "controls/taerobutton.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tfoldersizeiterator.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofilecollection.h"
#include "filesystem/tzelvoupdateitemcontainer.h"
#include "filesystem/tzelvoupdiritem.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/sizetexts.h"
#include "viewers/tfolderviewer.h"
#include "viewers/tviewerform.h"
#include "viewers/tzelvoviewers.h"

#include "tests/common/temptree.h"

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::unique_ptr<TZelvoFile> diskItem(const QString &path)
{
    return DiskFileFromPath(path);
}

// Files, folders in a totals text ("-1" when it is not one).
QPair<qint64, qint64> counts(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("Files: ([\\d,]+)\\s+Folders: ([\\d,]+)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return {-1, -1};
    return {match.captured(1).remove(u',').toLongLong(),
            match.captured(2).remove(u',').toLongLong()};
}

bool finished(const TFolderViewerFrame &frame)
{
    return !frame.Iterator() && frame.TntLabel2()->text() == GetLangText(40548);
}

// A running count has shown running totals (or has ended, which the caller then sees).
bool midCount(const TFolderViewerFrame &frame)
{
    return !frame.Iterator() || !frame.Dots().isEmpty();
}

// Keeps a picture for a person to look at when ZELVO_TEST_SHOTS names a folder.
void keepShot(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("ZELVO_TEST_SHOTS");
    if (!folder.isEmpty())
        window->grab().save(folder + u'/' + name);
}

// Whether a folder-size thread still runs in this process.
bool countThreadRuns()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("Folder size"))
            return true;
    }
    return false;
}

// A tree of count empty files in folders of 1,000, written without Qt's overhead.
bool bigTree(const QString &root, int count)
{
    for (int i = 0; i < count; ++i) {
        const QString folder = root + QStringLiteral("/d%1").arg(i / 1000);
        if (i % 1000 == 0 && !QDir().mkpath(folder))
            return false;
        const QByteArray name = QFile::encodeName(folder + QStringLiteral("/f%1").arg(i));
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}

// Receives the change hub's reports.
class TReports : public TZelvoUpdateItemContainer
{
public:
    void UpdateItem(TZelvoFile *item, TZelvoUpdateType updateType, TZelvoHighLight, qint32) override
    {
        if (item && updateType == utFolderSize)
            Sizes.insert(item->ZelvoPath(), item->GetFolderSize());
    }
    QHash<QString, qint64> Sizes;
};

} // namespace

class tst_FolderViewer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        qputenv("ZELVO_SETTINGS_DIR", fTree.folder(QStringLiteral("settings")).toUtf8());
        ResetProgramPaths();
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
        RegisterFolderViewer();
    }
    void cleanupTestCase()
    {
        GlobalViewers().CloseViewerForms();
        UnregisterFolderViewer();
        GlobalViewers().UnregisterViewer(&ZelvoViewerClass<TFolderViewer>());
        FinalizeDiskFiles();
    }

    // Folders for viewing only; never "..", never for pictures, thumbnails or editing; the
    // registry's own answer (files only) leaves folders out, so the quick view never shows one.
    void offered()
    {
        TempTree tree;
        const auto folder = diskItem(tree.folder(QStringLiteral("sub")));
        const auto file = diskItem(tree.file(QStringLiteral("a.txt"), "x"));
        const auto up = TZelvoUpdirItem::CreateAs(QString(), tree.path());
        const TZelvoViewerClass &viewer = ZelvoViewerClass<TFolderViewer>();
        QCOMPARE(viewer.CanView(folder.get(), kViewFilter), TZelvoViewerCapabilities{vcFrame});
        QCOMPARE(viewer.CanView(folder.get(), {vcFrame}), TZelvoViewerCapabilities{vcFrame});
        QVERIFY(viewer.CanView(up.get(), kViewFilter).Empty());
        QVERIFY(viewer.CanView(file.get(), kViewFilter).Empty());
        QVERIFY(viewer.CanView(nullptr, kViewFilter).Empty());
        QVERIFY(viewer.CanView(folder.get(), kEditFilter).Empty());
        for (TZelvoViewerCapability graphic : {vcGraphic, vcThumb, vcEditForm})
            QVERIFY(viewer.CanView(folder.get(), {vcFrame, graphic}).Empty());
        QVERIFY(GlobalViewers().CanView(folder.get(), kViewFilter).Empty());
        QCOMPARE(viewer.Priority(), vpNormal);
    }

    // The view command reaches it: a fixed box of the strip's size without command buttons that
    // counts only the folder's contents; its close button closes the window.
    void viewWindow()
    {
        TempTree tree;
        tree.file(QStringLiteral("v/a"), QByteArray(10, 'a'));
        tree.file(QStringLiteral("v/b"), QByteArray(20, 'b'));
        tree.file(QStringLiteral("v/c"), QByteArray(30, 'c'));
        tree.folder(QStringLiteral("v/empty"));
        const auto item = diskItem(tree.path(QStringLiteral("v")));
        TZelvoFolderPtr parent(DiskFolderFromPath(tree.path()));
        QVERIFY(parent);
        QVERIFY(GlobalViewers().OpenViewer(parent.get(), item.get(), nullptr));
        QCOMPARE(GlobalViewers().ViewerForms().size(), size_t(1));
        QPointer<TViewerForm> form = GlobalViewers().ViewerForms().front();
        auto *frame = qobject_cast<TFolderViewerFrame *>(form->Frame());
        QVERIFY(frame);
        QVERIFY(!frame->Tool());
        QVERIFY(!form->AeroPanel1()->isVisible());
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QCOMPARE(form->size(), frame->size());

        QTRY_VERIFY_WITH_TIMEOUT(finished(*frame), 30000);
        QCOMPARE(counts(frame->TntLabel1()->text()), (QPair<qint64, qint64>(3, 1)));
        QVERIFY(frame->TntLabel1()->text().contains(FormatSizeWithBytes(60)));
        QCOMPARE(frame->FolderName()->text(), FormatLangArg(GetLangText(40547), item->ZelvoPath()));
        QCOMPARE(frame->TntLabel2()->x(),
                 frame->FolderName()->x() + frame->FolderName()->width() + 5);

        frame->CloseButton()->OnClick(frame->CloseButton());
        QTRY_VERIFY(form.isNull());
    }

    // Each total adds a dot, the 21st empties them; events of anything but the running
    // iterator change nothing. Nothing is delivered while the test does not spin the loop, so
    // the iterator stays the running one.
    void dotsAndSender()
    {
        TempTree tree;
        tree.file(QStringLiteral("d/a"), "a");
        const auto item = diskItem(tree.path(QStringLiteral("d")));
        TFolderViewerFrame frame;
        frame.OpenFolder(item.get());
        TFolderSizeIterator *running = frame.Iterator();
        QVERIFY(running);
        QCOMPARE(frame.TntLabel2()->text(), GetLangText(40937));
        for (int n = 1; n <= 20; ++n) {
            frame.IteratorTotalSize(running, n, n, 0);
            QCOMPARE(frame.Dots(), QString(n, u'.'));
            QCOMPARE(frame.TntLabel2()->text(),
                     QStringLiteral("(") + GetLangText(40550) + QString(n, u'.') + u')');
        }
        frame.IteratorTotalSize(running, 21, 21, 0);
        QCOMPARE(frame.Dots(), QString());

        const QString totals = frame.TntLabel1()->text();
        const QString state = frame.TntLabel2()->text();
        const QString name = frame.FolderName()->text();
        int other = 0;
        auto *stranger = reinterpret_cast<TFolderSizeIterator *>(&other);
        frame.IteratorTotalSize(stranger, 999, 999, 999);
        frame.IteratorFolderStart(stranger, item.get());
        frame.IteratorFinished(stranger);
        frame.IteratorTotalSize(nullptr, 999, 999, 999);
        QCOMPARE(frame.TntLabel1()->text(), totals);
        QCOMPARE(frame.TntLabel2()->text(), state);
        QCOMPARE(frame.FolderName()->text(), name);
        QCOMPARE(frame.Dots(), QString());
        QCOMPARE(frame.Iterator(), running);
    }

    // A finished folder's size goes to the change hub with its item.
    void sizeReported()
    {
        TempTree tree;
        tree.file(QStringLiteral("s/x/a"), QByteArray(100, 'a'));
        tree.file(QStringLiteral("s/b"), QByteArray(5, 'b'));
        const auto item = diskItem(tree.path(QStringLiteral("s")));
        TReports reports;
        GlobalContainers()->RegisterUpdateItemContainer(&reports);
        const auto unregister = qScopeGuard(
            [&reports] { GlobalContainers()->UnRegisterUpdateItemContainer(&reports); });
        TFolderViewerFrame frame;
        frame.OpenFolder(item.get());
        QTRY_VERIFY_WITH_TIMEOUT(reports.Sizes.contains(item->ZelvoPath()), 30000);
        QCOMPARE(reports.Sizes.value(item->ZelvoPath()), qint64(105));
    }

    // A new count while a large one runs: no figure of the old count shows afterwards; the
    // frame's end mid-count stops the thread and nothing reaches the freed frame (ASan).
    void recountAndEnd()
    {
        QVERIFY(bigTree(fTree.path(QStringLiteral("big")), 200000));
        TempTree small;
        small.file(QStringLiteral("s/a"), "a");
        small.file(QStringLiteral("s/b"), "b");
        small.file(QStringLiteral("s/c"), "c");
        const auto big = diskItem(fTree.path(QStringLiteral("big")));
        const auto little = diskItem(small.path(QStringLiteral("s")));

        auto frame = std::make_unique<TFolderViewerFrame>();
        frame->OpenFolder(big.get());
        QTRY_VERIFY_WITH_TIMEOUT(midCount(*frame), 60000);
        QVERIFY(frame->Iterator());
        QVERIFY(counts(frame->TntLabel1()->text()).first > 3);
        frame->OpenFolder(little.get());
        QStringList shown{frame->TntLabel1()->text()};
        while (!finished(*frame)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            if (shown.last() != frame->TntLabel1()->text())
                shown << frame->TntLabel1()->text();
        }
        for (const QString &text : shown)
            QVERIFY2(counts(text).first <= 3, qPrintable(text));
        QCOMPARE(counts(shown.last()), (QPair<qint64, qint64>(3, 0)));

        frame->OpenFolder(big.get());
        QTRY_VERIFY_WITH_TIMEOUT(midCount(*frame), 60000);
        QVERIFY(frame->Iterator());
        frame.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!countThreadRuns(), 60000);
        QCoreApplication::processEvents();
    }

    // Closing the viewer window mid-count: the window goes at once and the count stops.
    void closeMidCount()
    {
        QVERIFY(QDir(fTree.path(QStringLiteral("big"))).exists());
        const auto big = diskItem(fTree.path(QStringLiteral("big")));
        TZelvoFolderPtr parent(DiskFolderFromPath(fTree.path()));
        QVERIFY(GlobalViewers().OpenViewer(parent.get(), big.get(), nullptr));
        QPointer<TViewerForm> form = GlobalViewers().ViewerForms().front();
        auto *frame = qobject_cast<TFolderViewerFrame *>(form->Frame());
        QVERIFY(frame);
        QTRY_VERIFY_WITH_TIMEOUT(midCount(*frame), 60000);
        QVERIFY(frame->Iterator());
        keepShot(form, QStringLiteral("folderviewer-counting.png"));
        form->close();
        QTRY_VERIFY(form.isNull());
        QTRY_VERIFY_WITH_TIMEOUT(!countThreadRuns(), 60000);
        QCoreApplication::processEvents();
    }

private:
    TempTree fTree;
};

QTEST_MAIN(tst_FolderViewer)
#include "tst_folderviewer.moc"
