// The drive chooser in a real panel over a made-up mount table (the root, home, two USB sticks
// and a network volume) with the FTP sites folder as the owner's extra entry: its entries and
// captions, the volume of the panel's folder preselected, letters, Return, Esc and a click, and
// the folder each volume opens at.
#include "archives/ftp/tzelvoftpfolder.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvoshellitem.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/languages.h"
#include "foundation/tzelvodriveinfo.h"
#include "foundation/tzelvodrives.h"
#include "operations/tzelvooperationhandler.h"
#include "panel/tzelvodrivetoolbar.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/zelvopanelthreads.h"
#include "tests/common/mountlines.h"
#include "tests/common/temptree.h"
#include "tools/tzelvodriveselecttool.h"
#include "tools/tzelvodriveselecttoolframe.h"
#include "tools/tzelvoftptool.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Volumes under /tmp are the system's and never listed: the mount points go under /mnt where
// the test may write there, else beside the test.
QString baseTemplate()
{
    const QFileInfo mnt(QStringLiteral("/mnt"));
    if (mnt.isDir() && mnt.isWritable())
        return QStringLiteral("/mnt/zelvo-chooser-XXXXXX");
    return QDir::currentPath() + QStringLiteral("/chooser-XXXXXX");
}

const QStringList kVolumes = {"home", "media/u/USB", "media/u/Usb2", "mnt/nfs"};

bool isSitesItem(const TZelvoFile *item)
{
    return dynamic_cast<const TZelvoFTPFolderItem *>(item) != nullptr;
}

} // namespace

class tst_DriveSelectTool : public QObject
{
    Q_OBJECT

    QTemporaryDir fBase{baseTemplate()};
    TempTree fTree;
    TZelvoDriveSources fSources;
    quint32 fTick = 0;
    std::unique_ptr<TZelvoDrives> fDrives;
    std::unique_ptr<TZelvoPanel> fPanel;
    int fCustomAsked = 0;

    QString volume(const QString &name) const { return fBase.path() + u'/' + name; }
    TZelvoListView *list() const { return fPanel->ListView(); }
    TZelvoDriveSelectTool *tool() const
    {
        return fPanel->Tools().LocateToolFrame<TZelvoDriveSelectTool>();
    }
    QString shownPath() const
    {
        const TZelvoFile *item = fPanel->FolderItem();
        return item ? (item->IsFileSystem() ? item->GetFileSystemPath() : item->ZelvoPath())
                    : QString();
    }
    bool listed() const
    {
        return list()->Activated() && !list()->DelayUpdatePending() && list()->Busy().isEmpty()
               && list()->FolderItem() && list()->Folder();
    }
    void show(const QString &path)
    {
        const std::unique_ptr<TZelvoFile> folder = DiskFileFromPath(path);
        fPanel->SetFolderItem(folder.get());
        QTRY_VERIFY(listed() && shownPath() == path);
    }
    // The chooser as the list menu's "Drives" opens it.
    TZelvoDriveSelectToolFrame *openChooser()
    {
        list()->DrivesMenuItem()->trigger();
        return tool() ? tool()->Frame() : nullptr;
    }
    QStringList captions(const TZelvoDriveSelectToolFrame *frame) const
    {
        QStringList result;
        for (int i = 0; i < frame->EntryCount(); ++i)
            result << frame->EntryCaption(i);
        return result;
    }
    QString selectedCaption(const TZelvoDriveSelectToolFrame *frame) const
    {
        return frame->EntryCaption(frame->SelectedIndex());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fBase.isValid() && fTree.isValid());
        qputenv("ZELVO_SETTINGS_DIR", fTree.folder(QStringLiteral("settings")).toUtf8());
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        // No volume labels: captions come from the mount points.
        TZelvoDriveToolbar::SetVolumeLabelFolder(fTree.folder(QStringLiteral("by-label")));
        QByteArray lines = MountLine(1, "/", "ext4", "/dev/sda1");
        int id = 10;
        for (const QString &name : kVolumes) {
            QVERIFY(QDir().mkpath(volume(name)));
            lines += name == u"mnt/nfs"
                         ? MountLine(id++, volume(name), "nfs4", "server:/export")
                         : MountLine(id++, volume(name), "ext4", "/dev/sd" + name.right(1));
        }
        fSources.mountInfoFile = fTree.file(QStringLiteral("mountinfo"), lines);
        fSources.sysRoot = fTree.folder(QStringLiteral("sys"));
        fSources.tickCount = [this] {
            return fTick += 1000;
        };
        fDrives = std::make_unique<TZelvoDrives>(fSources);
        InitializeDiskFiles();
        InitializeShellFiles();
        SetShellDriveList(fDrives.get());
        RegisterStorageFolderClasses();
        RegisterFTPSites();
        RegisterDriveSelectTool();
    }
    void cleanupTestCase()
    {
        UnregisterDriveSelectTool();
        UnregisterFTPSites();
        UnregisterStorageFolderClasses();
        SetShellDriveList(nullptr);
        FreeGlobalOperationHandler();
        FreeZelvoListWorkers();
        FinalizeShellFiles();
        FinalizeDiskFiles();
        TZelvoDriveToolbar::SetVolumeLabelFolder(QStringLiteral("/dev/disk/by-label"));
    }
    void init()
    {
        fCustomAsked = 0;
        fPanel = std::make_unique<TZelvoPanel>();
        // As the main window hands over its FTP entry (no caption of its own).
        fPanel->SetOnGetCustomDrive([this](QObject *sender, int idx, QString &caption, int &helpTag)
                                        -> std::unique_ptr<TZelvoFile> {
            // The drive toolbar asks too.
            if (dynamic_cast<TZelvoDriveSelectTool *>(sender))
                ++fCustomAsked;
            if (idx != 0)
                return nullptr;
            caption.clear();
            helpTag = 3;
            return CreateFTPFolderItem();
        });
        fPanel->resize(760, 560);
        fPanel->Initialize(true, false);
        fPanel->show();
        list()->SetActivated(true);
    }
    void cleanup() { fPanel.reset(); }

    // The volumes in mount-point order with the drive toolbar's captions, then the extra entry;
    // the volume of the panel's folder (by the longest mount point) is selected; the chooser
    // floats 30 pixels inside the list; "Drives" again closes it.
    void entriesAndTarget_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("target");
        QTest::newRow("on a stick") << volume("media/u/USB/x") << 2;
        QTest::newRow("the other stick's root") << volume("media/u/Usb2") << 3;
        QTest::newRow("home") << volume("home") << 1;
        QTest::newRow("the root") << QDir::rootPath() << 0;
        // The extra entry by the same rule: the sites folder lies in the settings folder.
        QTest::newRow("FTP sites folder") << "FTP" << 5;
        QTest::newRow("Trash, on no volume") << "Trash" << -1;
    }
    void entriesAndTarget()
    {
        QFETCH(QString, shown);
        QFETCH(int, target);
        if (shown == u"FTP" || shown == u"Trash") {
            std::unique_ptr<TZelvoFile> place = CreateFTPFolderItem();
            if (shown == u"Trash")
                place = ShellItemFromCSIDL(CSIDL_BITBUCKET);
            fPanel->SetFolderItem(place.get());
            QTRY_VERIFY(listed() && list()->FolderItem()->ZelvoPath() == place->ZelvoPath());
        } else {
            QVERIFY(QDir().mkpath(shown));
            show(shown);
        }
        TZelvoDriveSelectToolFrame *frame = openChooser();
        QVERIFY(frame);
        // The extra entry without a caption of its own is labelled with its name.
        const QString ftpName = CreateFTPFolderItem()->GetDisplayName();
        QVERIFY(!ftpName.isEmpty());
        QCOMPARE(captions(frame), (QStringList{"/", "home", "USB", "Usb2", "nfs", ftpName}));
        QVERIFY(isSitesItem(frame->Entry(5)));
        QCOMPARE(fCustomAsked, 2);
        QCOMPARE(frame->TargetIndex(), target);
        QCOMPARE(frame->SelectedIndex(), target);
        QCOMPARE(frame->parentWidget(), list());
        QCOMPARE(frame->geometry(), QRect(30, 30, list()->width() - 60, frame->height()));
        QVERIFY(frame->isVisible());

        QPointer<TZelvoDriveSelectToolFrame> guard(frame);
        list()->DrivesMenuItem()->trigger();
        QVERIFY(!tool());
        QTRY_VERIFY(!guard);
    }

    // Keys: a letter that begins one caption opens that volume at its remembered folder (the
    // root when that was deleted); of several, each press selects the next and Return opens it;
    // Shift+letter, an unknown letter and Esc open nothing.
    void keys_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("selected"); // while still open
        QTest::newRow("h: remembered") << QStringList{"h"} << volume("home/work") << "";
        QTest::newRow("h: remembered gone") << QStringList{"h", "gone"} << volume("home") << "";
        QTest::newRow("u selects") << QStringList{"u"} << ""
                                   << "USB";
        QTest::newRow("u u selects the next") << QStringList{"u", "u"} << ""
                                              << "Usb2";
        QTest::newRow("u Return") << QStringList{"u", "Return"} << volume("media/u/USB") << "";
        QTest::newRow("n") << QStringList{"n"} << volume("mnt/nfs") << "";
        QTest::newRow("Shift+U") << QStringList{"U"} << ""
                                 << "home";
        QTest::newRow("x") << QStringList{"x"} << ""
                           << "home";
        QTest::newRow("Esc") << QStringList{"Escape"} << ""
                             << "-";
    }
    void keys()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, opened);
        QFETCH(QString, selected);
        const QString start = volume("home/start");
        QVERIFY(QDir().mkpath(start));
        QVERIFY(QDir().mkpath(volume("home/work")));
        show(start);
        // The folder last shown on the volume is another one now.
        fDrives->GetDriveByPath(start)->SetCurrentDirectory(volume("home/work"));
        if (keys.removeAll(QStringLiteral("gone")))
            QVERIFY(QDir(volume("home/work")).removeRecursively());
        TZelvoDriveSelectToolFrame *frame = openChooser();
        QVERIFY(frame);
        QCOMPARE(selectedCaption(frame), QStringLiteral("home"));
        QListWidget *view = frame->TntListView1();
        for (const QString &key : std::as_const(keys)) {
            if (key == u"Return")
                QTest::keyClick(view, Qt::Key_Return);
            else if (key == u"Escape")
                QTest::keyClick(view, Qt::Key_Escape);
            else if (key.at(0).isUpper())
                QTest::keyClick(view, key.at(0).toLatin1(), Qt::ShiftModifier);
            else
                QTest::keyClick(view, key.at(0).toLatin1());
        }
        if (!opened.isEmpty()) {
            QVERIFY(!tool());
            QTRY_VERIFY(listed() && shownPath() == opened);
        } else if (selected == u"-") {
            QVERIFY(!tool());
            QCOMPARE(shownPath(), start);
        } else {
            QVERIFY(tool());
            QCOMPARE(selectedCaption(frame), selected);
            QCOMPARE(shownPath(), start);
        }
        QVERIFY(QDir(volume("home")).removeRecursively());
        QVERIFY(QDir().mkpath(volume("home")));
    }

    // A click chooses: a volume opens, the extra entry opens as it is.
    void clickChooses()
    {
        show(volume("media/u/USB"));
        TZelvoDriveSelectToolFrame *frame = openChooser();
        QVERIFY(frame);
        QListWidget *view = frame->TntListView1();
        QTest::mouseClick(
            view->viewport(), Qt::LeftButton, {}, view->visualItemRect(view->item(5)).center());
        QVERIFY(!tool());
        QTRY_VERIFY(listed() && IsFTPSitesFolder(list()->Folder()));
    }
};

QTEST_MAIN(tst_DriveSelectTool)
#include "tst_driveselecttool.moc"
