// The panel's threads on real folders and files: the drive information (icon only on a drive
// change, free space on every run but a new caption only when it shows, the desktop for other
// folders, the bar per mille) and the content compare of pairs (equal, different, stopping when an
// item is gone or the owner goes, no local copy of a storage item left behind).
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofilecollection.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmirelworkerthreads.h"
#include "panel/zelvopanelthreads.h"
#include "tests/filesystem/teststorage.h"

#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

TZelvoFolderPtr diskFolder(const QString &path)
{
    return TZelvoFolderPtr(new TZelvoFolder(DiskFileFromPath(path)));
}

// A folder whose volume has the space the test sets.
class TSpaceFolder : public TZelvoFolder
{
public:
    TSpaceFolder(const QString &path, qint64 free, qint64 total)
        : TZelvoFolder(DiskFileFromPath(path))
        , fFree(free)
        , fTotal(total)
    {}
    bool GetFreeSpace(qint64 &totalFree, qint64 &totalSize) const override
    {
        totalFree = fFree;
        totalSize = fTotal;
        return true;
    }

private:
    const qint64 fFree;
    const qint64 fTotal;
};

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

} // namespace

class TestPanelThreads : public QObject
{
    Q_OBJECT

    QTemporaryDir fDir;
    QTemporaryDir fTemp; // TMPDIR: local copies of storage items go below it
    QByteArray fOldTmpDir;
    int fOwner = 0;

private slots:
    void initTestCase()
    {
        QVERIFY(fTemp.isValid());
        fOldTmpDir = qgetenv("TMPDIR");
        qputenv("TMPDIR", fTemp.path().toLocal8Bit());
        ResetProgramPaths();
        InitializeDiskFiles();
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        QVERIFY(fDir.isValid());
        QVERIFY(QDir(fDir.path()).mkpath(QStringLiteral("a")));
        QVERIFY(QDir(fDir.path()).mkpath(QStringLiteral("b")));
        WorkerThreads().RegisterThreadOwner(&fOwner);
    }
    void cleanupTestCase()
    {
        WorkerThreads().UnregisterThreadOwner(&fOwner);
        QTRY_COMPARE(WorkerThreads().ThreadCount(), 0);
        FinalizeDiskFiles();
        FreeGlobalContainers();
        qputenv("TMPDIR", fOldTmpDir);
        ResetProgramPaths();
    }

    void usedPerMille_data()
    {
        QTest::addColumn<qint64>("free");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("perMille");
        QTest::newRow("total 0") << qint64(0) << qint64(0) << 0;
        QTest::newRow("negative total") << qint64(5) << qint64(-1) << 0;
        QTest::newRow("empty volume") << qint64(100) << qint64(100) << 0;
        QTest::newRow("full volume") << qint64(0) << qint64(100) << 1000;
        QTest::newRow("rounded up") << qint64(1) << qint64(3) << 667;
        QTest::newRow("huge") << qint64(1) << (qint64(1) << 62) << 1000;
    }
    void usedPerMille()
    {
        QFETCH(qint64, free);
        QFETCH(qint64, total);
        QFETCH(int, perMille);
        QCOMPARE(UsedPerMille(free, total), perMille);
    }

    // Through the registry as the panel runs it: the first run on a drive brings its icon and the
    // caption; a second folder of the same drive rereads the space but keeps the icon; a folder
    // that is not on the file system shows the desktop and hides the bar; back on the drive,
    // the drive and its icon return.
    void driveInformationFollowsTheFolder()
    {
        int driveIcons = 0;
        int desktopIcons = 0;
        // The state the panel carries from one run to the next.
        struct
        {
            QString drive;
            int mayUpdate = 0;
            qint64 lastFree = -1;
        } panel;
        auto run = [&](TZelvoFolderPtr folder) {
            TZelvoDriveInformationThread *done = nullptr;
            int image = 0;
            int show = 0;
            int progress = -1;
            QString caption;
            auto *thread = new TZelvoDriveInformationThread(
                &fOwner, std::move(folder), [&](TMirelWorkerThread *sender) {
                    auto *t = static_cast<TZelvoDriveInformationThread *>(sender);
                    done = t;
                    panel.drive = t->fCurrentStatusDrive;
                    panel.mayUpdate = t->fCurrentStatusDriveMayUpdate;
                    panel.lastFree = t->fLastTotalFree;
                    image = t->fStatusPanelImageIndex;
                    show = t->fSizeProgressShow;
                    progress = t->fSizeProgressProgress;
                    caption = t->fStatusPanelCaption;
                });
            thread->FolderChange = true;
            thread->fCurrentStatusDrive = panel.drive;
            thread->fCurrentStatusDriveMayUpdate = panel.mayUpdate;
            thread->fLastTotalFree = panel.lastFree;
            thread->DriveIconIndex = [&](const QString &) {
                return 10 + ++driveIcons;
            };
            thread->DesktopIconIndex = [&] {
                return 20 + ++desktopIcons;
            };
            WorkerThreads().Execute(thread);
            [&] {
                QTRY_VERIFY(done);
            }();
            return std::make_tuple(image, show, progress, caption);
        };

        auto [image, show, progress, caption] = run(diskFolder(fDir.filePath(QStringLiteral("a"))));
        QCOMPARE(image, 11);
        QCOMPARE(show, 1);
        QVERIFY(progress >= 0 && progress <= 1000);
        QVERIFY2(caption.endsWith(QStringLiteral(" free)")), qPrintable(caption));
        QVERIFY(!panel.drive.isEmpty() && fDir.path().startsWith(panel.drive));
        QCOMPARE(panel.mayUpdate, 2); // a temporary folder lies on a fixed or RAM volume
        QVERIFY(panel.lastFree >= 0);

        std::tie(image, show, progress, caption)
            = run(diskFolder(fDir.filePath(QStringLiteral("b"))));
        QCOMPARE(image, int(TZelvoDriveInformationThread::ImageUnchanged));
        QCOMPARE(show, 1);
        QCOMPARE(driveIcons, 1);

        std::tie(image, show, progress, caption)
            = run(TZelvoFolderPtr(new TZelvoFolder(std::make_unique<TZelvoFile>())));
        QCOMPARE(image, 21);
        QCOMPARE(show, -1);
        QCOMPARE(panel.drive, TZelvoDriveInformationThread::DesktopDrive);
        QCOMPARE(panel.mayUpdate, 0);

        std::tie(image, show, progress, caption)
            = run(diskFolder(fDir.filePath(QStringLiteral("a"))));
        QCOMPARE(image, 12);
        QCOMPARE(show, 1);
        QVERIFY(fDir.path().startsWith(panel.drive));
    }

    // Without a folder change a drive read once per change shows nothing new; one read on every
    // run with unchanged free space keeps the caption.
    void noNewCaptionWithoutChange()
    {
        auto *t = new TZelvoDriveInformationThread(
            &fOwner, diskFolder(fDir.filePath(QStringLiteral("a"))), {});
        const auto release = qScopeGuard([t] { t->Release(); });
        TZelvoDriveInformationThread &thread = *t;
        thread.fCurrentStatusDrive = QStringLiteral("/somewhere");
        thread.fCurrentStatusDriveMayUpdate = 1;
        thread.Compute();
        QCOMPARE(thread.fSizeProgressShow, 0);
        QCOMPARE(thread.fStatusPanelImageIndex, int(TZelvoDriveInformationThread::ImageUnchanged));
        QVERIFY(!thread.Folder);
    }

    // On a drive read on every run, free bytes that changed too little to change the shown text
    // or bar bring nothing new (the panel would repaint its status line for nothing); a change
    // that shows brings the new caption and bar.
    void newCaptionOnlyWhenItShows()
    {
        constexpr qint64 total = qint64(100) << 30;
        struct
        {
            QString caption;
            int progress = 0;
            qint64 lastFree = -1;
        } panel;
        const auto run = [&](qint64 free) {
            auto *t = new TZelvoDriveInformationThread(
                &fOwner,
                TZelvoFolderPtr(new TSpaceFolder(fDir.filePath(QStringLiteral("a")), free, total)),
                {});
            const auto release = qScopeGuard([t] { t->Release(); });
            t->fCurrentStatusDrive = QStringLiteral("/");
            t->fCurrentStatusDriveMayUpdate = 2;
            t->fLastTotalFree = panel.lastFree;
            t->fStatusPanelCaption = panel.caption;
            t->fSizeProgressProgress = panel.progress;
            t->Compute();
            panel.caption = t->fStatusPanelCaption;
            panel.progress = t->fSizeProgressProgress;
            panel.lastFree = t->fLastTotalFree;
            return t->fSizeProgressShow;
        };
        QCOMPARE(run(total / 2), 1);
        const QString half = panel.caption;
        QVERIFY2(half.endsWith(QStringLiteral(" free)")), qPrintable(half));
        QCOMPARE(panel.progress, 500);

        QCOMPARE(run(total / 2 - 4096), 0);
        QCOMPARE(panel.caption, half);
        QCOMPARE(panel.lastFree, total / 2 - 4096);
        QCOMPARE(run(total / 2 - 4096), 0);

        QCOMPARE(run(total / 4), 1);
        QVERIFY(panel.caption != half);
        QCOMPARE(panel.progress, 750);
    }

    // Pairs of real files: same contents (also one file against itself) are equal; same size but
    // other bytes, another size or a missing file differ. Each pair is reported in order.
    void comparesPairsByContent()
    {
        const QDir dir(fDir.path());
        writeFile(dir.filePath(QStringLiteral("a/same")), "content");
        writeFile(dir.filePath(QStringLiteral("b/same")), "content");
        writeFile(dir.filePath(QStringLiteral("a/bytes")), "content");
        writeFile(dir.filePath(QStringLiteral("b/bytes")), "CONTENT");
        writeFile(dir.filePath(QStringLiteral("a/size")), "content");
        writeFile(dir.filePath(QStringLiteral("b/size")), "content+");
        writeFile(dir.filePath(QStringLiteral("a/gone")), "content");
        const QStringList names{QStringLiteral("same"),
                                QStringLiteral("bytes"),
                                QStringLiteral("size"),
                                QStringLiteral("gone")};
        auto left = std::make_unique<TZelvoFileCollection>();
        auto right = std::make_unique<TZelvoFileCollection>();
        for (const QString &name : names) {
            left->AddFile(DiskFileFromPath(dir.filePath(QStringLiteral("a/") + name)).release());
            right->AddFile(DiskFileFromPath(dir.filePath(QStringLiteral("b/") + name)).release());
        }
        // The same file on both sides.
        left->AddFile(DiskFileFromPath(dir.filePath(QStringLiteral("a/same"))).release());
        right->AddFile(DiskFileFromPath(dir.filePath(QStringLiteral("a/same"))).release());

        QStringList reported;
        QList<bool> equal;
        auto *thread = new TZelvoCompareFolderThread(
            &fOwner,
            std::move(left),
            std::move(right),
            [&](const QString &l, const QString &r, bool e) {
                reported << QFileInfo(l).fileName() + QLatin1Char('=') + QFileInfo(r).fileName();
                equal << e;
                return true;
            });
        WorkerThreads().Execute(thread);
        QTRY_COMPARE(equal.size(), 5);
        QCOMPARE(equal, QList<bool>({true, false, false, false, true}));
        QCOMPARE(reported.first(), QStringLiteral("same=same"));
        QTRY_COMPARE(WorkerThreads().ThreadCount(), 0);
    }

    // Entries of a storage are compared through local copies fetched into the program's temporary
    // folder; once the compare is over none of them is left there.
    void storageCopiesAreDeletedAfterTheirPair()
    {
        const TTestStorageSetup storages;
        QVERIFY(GetProgramTempFolder().startsWith(fTemp.path()));
        const QDir dir(fDir.path());
        const QString archive = TTestArchive::Write(dir.filePath(QStringLiteral("c.ztst")),
                                                    {{QStringLiteral("same"), "content"},
                                                     {QStringLiteral("other"), "content"},
                                                     {QStringLiteral("both"), "twice"}});
        writeFile(dir.filePath(QStringLiteral("b/same")), "content");
        writeFile(dir.filePath(QStringLiteral("b/other")), "CONTENT");

        auto left = std::make_unique<TZelvoFileCollection>();
        auto right = std::make_unique<TZelvoFileCollection>();
        for (const char *name : {"same", "other"}) {
            const QString entry = QString::fromLatin1(name);
            std::unique_ptr<TZelvoFile> item = storageItem(archive, entry);
            QVERIFY(item && !item->IsFileSystem());
            left->AddFile(item.release());
            right->AddFile(DiskFileFromPath(dir.filePath(QStringLiteral("b/") + entry)).release());
        }
        // Storage entries on both sides.
        left->AddFile(storageItem(archive, QStringLiteral("both")).release());
        right->AddFile(storageItem(archive, QStringLiteral("both")).release());

        QList<bool> equal;
        WorkerThreads().Execute(
            new TZelvoCompareFolderThread(&fOwner,
                                          std::move(left),
                                          std::move(right),
                                          [&](const QString &, const QString &, bool e) {
                                              equal << e;
                                              return true;
                                          }));
        QTRY_COMPARE(WorkerThreads().ThreadCount(), 0);
        // Equal answers need the fetched contents: the copies were made.
        QCOMPARE(equal, QList<bool>({true, false, true}));
        QStringList leftOver;
        QDirIterator files(fTemp.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext())
            leftOver << files.next();
        QCOMPARE(leftOver, QStringList());
    }

    // A pair whose item is gone from its list (the panel went elsewhere) stops the compare; an
    // owner that unregisters gets no more pairs.
    void stopsWhenAnItemIsGoneOrTheOwnerLeaves()
    {
        const QDir dir(fDir.path());
        auto makePairs = [&](int count) {
            auto left = std::make_unique<TZelvoFileCollection>();
            auto right = std::make_unique<TZelvoFileCollection>();
            for (int i = 0; i < count; ++i) {
                const QString name = QStringLiteral("p%1").arg(i);
                writeFile(dir.filePath(QStringLiteral("a/") + name), "x");
                writeFile(dir.filePath(QStringLiteral("b/") + name), "y");
                left->AddFile(
                    DiskFileFromPath(dir.filePath(QStringLiteral("a/") + name)).release());
                right->AddFile(
                    DiskFileFromPath(dir.filePath(QStringLiteral("b/") + name)).release());
            }
            return std::make_pair(std::move(left), std::move(right));
        };

        int calls = 0;
        auto [left, right] = makePairs(5);
        WorkerThreads().Execute(new TZelvoCompareFolderThread(
            &fOwner,
            std::move(left),
            std::move(right),
            [&](const QString &, const QString &, bool) { return ++calls < 2; }));
        QTRY_COMPARE(WorkerThreads().ThreadCount(), 0);
        QCOMPARE(calls, 2);

        int otherOwner = 0;
        int otherCalls = 0;
        WorkerThreads().RegisterThreadOwner(&otherOwner);
        auto [left2, right2] = makePairs(200);
        WorkerThreads().Execute(new TZelvoCompareFolderThread(
            &otherOwner,
            std::move(left2),
            std::move(right2),
            [&](const QString &, const QString &, bool) {
                if (++otherCalls == 1)
                    WorkerThreads().UnregisterThreadOwner(&otherOwner);
                return true;
            }));
        QTRY_COMPARE(WorkerThreads().ThreadCount(), 0);
        QCOMPARE(otherCalls, 1);
    }
};

QTEST_MAIN(TestPanelThreads)
#include "tst_panelthreads.moc"
