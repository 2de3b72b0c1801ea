// The drive toolbar: drive buttons that follow the mount table (a made-up one and a real memory
// volume), the scroller of a narrow panel, a drive's remembered folder, the history lists and
// drops on drive buttons.

#include "panel/tzelvodrivetoolbar.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/operationstarter.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvohistory.h"
#include "filesystem/tzelvoshellitem.h"
#include "filesystem/zelvochangenotify.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvodriveinfo.h"
#include "foundation/tzelvodrives.h"
#include "panel/tzelvodropdownwnd.h"
#include "tests/common/mountlines.h"
#include "tests/common/scratchvolume.h"
#include "tests/common/startrecorder.h"
#include "tests/common/temptree.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Volumes of a made-up mount table on real folders outside the system's folders (the drive list
// leaves out /tmp), so that remembered folders can be made and deleted.
class TMountTable
{
public:
    TMountTable()
        : fBase(baseTemplate())
    {
        fSources.mountInfoFile = fFiles.path(QStringLiteral("mountinfo"));
        fSources.sysRoot = fFiles.path(QStringLiteral("sys"));
        // Every read comes after the drive list's pause.
        fSources.tickCount = [this] {
            return fTick += 1000;
        };
    }
    bool isValid() const { return fBase.isValid() && fFiles.isValid(); }
    QString mountPoint(const QString &name) const { return fBase.path() + u'/' + name; }
    // The table lists the root and these volumes (made as folders).
    void setVolumes(const QStringList &names)
    {
        QByteArray lines = MountLine(
            1, QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/sda1"));
        int id = 10;
        for (const QString &name : names) {
            QDir().mkpath(mountPoint(name));
            lines += MountLine(
                id++, mountPoint(name), QStringLiteral("ext4"), QStringLiteral("/dev/sd") + name);
        }
        fFiles.file(QStringLiteral("mountinfo"), lines);
    }
    TZelvoDriveSources sources() const { return fSources; }

private:
    // Volumes under /tmp, /var and the like are the system's and get no button: the fake mount
    // points go under /mnt where the test may write there, else beside the test, wherever the
    // build folder lies.
    static QString baseTemplate()
    {
        const QFileInfo mnt(QStringLiteral("/mnt"));
        if (mnt.isDir() && mnt.isWritable())
            return QStringLiteral("/mnt/zelvo-drives-XXXXXX");
        return QDir::currentPath() + QStringLiteral("/drives-XXXXXX");
    }

    QTemporaryDir fBase;
    TempTree fFiles;
    TZelvoDriveSources fSources;
    quint32 fTick = 0;
};

QStringList driveCaptions(const TZelvoDriveToolbar &toolbar)
{
    QStringList captions;
    for (int i = 0; i < toolbar.ButtonCount(); ++i)
        captions.append(toolbar.GetButtons(i)->Caption());
    return captions;
}

TZelvoBrowseButton *driveButton(const TZelvoDriveToolbar &toolbar, const QString &caption)
{
    for (int i = 0; i < toolbar.ButtonCount(); ++i) {
        if (toolbar.GetButtons(i)->Caption() == caption)
            return toolbar.GetButtons(i);
    }
    return nullptr;
}

// A panel's list as the toolbar sees it: the folder it shows.
class TShownFolder : public IZelvoFileContainer
{
public:
    QObject *GetParentControl() override { return nullptr; }
    bool LocateItem(TZelvoFile *, TZelvoFile *) override { return false; }
    void UpdateItem(TZelvoFile *, TZelvoUpdateType, TZelvoHighLight, qint32) override {}
    void BaseFolderChanged(TZelvoFile *, TZelvoFile *) override {}
    TZelvoFile *GetFolderItem() override { return folder.get(); }
    TZelvoFile *GetDestination() override { return folder.get(); }
    QObject *GetControl() override { return nullptr; }
    bool IsActive() override { return true; }

    std::unique_ptr<TZelvoFile> folder;
};

// Answers the next modal dialog with Enter, keeping the texts of its labels.
void answerNextMessage(QStringList &texts)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, &texts] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            texts.append(label->text());
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
    });
    timer->start();
}

} // namespace

class tst_DriveToolbar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A mount namespace of its own needs a process of one thread: first thing.
        ScratchVolume::PrepareNamespace();
        InitializeDiskFiles();
        InitializeShellFiles();
    }

    void cleanupTestCase()
    {
        FinalizeShellFiles();
        FinalizeDiskFiles();
        FreeGlobalContainers();
    }

    // Fixed buttons, then the volumes in mount-point order and the Network place; a quick
    // refresh appends new volumes and drops gone ones, a full one restores the order; change
    // reports add only volumes, once.
    void drivesFollowTheMountTable()
    {
        TMountTable table;
        QVERIFY(table.isValid());
        table.setVolumes({QStringLiteral("data"), QStringLiteral("usb")});
        TZelvoDrives drives(table.sources());
        TZelvoDriveToolbar toolbar;
        toolbar.SetDrives(&drives);
        toolbar.resize(900, 28);
        toolbar.Initialize();

        QVERIFY(toolbar.BackButton() && toolbar.ForwardButton() && toolbar.UpFolderButton());
        QVERIFY(toolbar.FavoritesButton() && toolbar.Separator());
        const std::unique_ptr<TZelvoFile> network = ShellItemFromCSIDL(CSIDL_NETWORK);
        QVERIFY(network);
        const QString net = network->GetName();
        QCOMPARE(driveCaptions(toolbar), (QStringList{"/", "data", "usb", net}));
        QCOMPARE(toolbar.CustomItems().size(), 1);
        QVERIFY(
            toolbar.CustomItems().first()->ZelvoItem()->EqualItemAbsolute(network.get(), false));
        for (const QString &caption :
             {QStringLiteral("/"), QStringLiteral("data"), QStringLiteral("usb")})
            QCOMPARE(driveButton(toolbar, caption)->HelpTag(), int(TZelvoDriveToolbar::htDrive));

        table.setVolumes({QStringLiteral("aaa"), QStringLiteral("data")});
        toolbar.QuickRefreshDrives();
        QCOMPARE(driveCaptions(toolbar), (QStringList{"/", "data", net, "aaa"}));
        toolbar.RefreshDrives();
        QCOMPARE(driveCaptions(toolbar), (QStringList{"/", "aaa", "data", net}));

        // Change reports: a new volume once, a plain folder never, a gone volume leaves.
        table.setVolumes({QStringLiteral("aaa"), QStringLiteral("data"), QStringLiteral("new")});
        const auto added = DiskFileFromPath(table.mountPoint(QStringLiteral("new")));
        toolbar.UpdateItem(added.get(), utAdded, hlNone, -1);
        toolbar.UpdateItem(added.get(), utAdded, hlNone, -1);
        QDir().mkpath(table.mountPoint(QStringLiteral("data/sub")));
        const auto plain = DiskFileFromPath(table.mountPoint(QStringLiteral("data/sub")));
        toolbar.UpdateItem(plain.get(), utAdded, hlNone, -1);
        QCOMPARE(driveCaptions(toolbar), (QStringList{"/", "aaa", "data", net, "new"}));
        const auto gone = DiskFileFromPath(table.mountPoint(QStringLiteral("aaa")));
        toolbar.UpdateItem(gone.get(), utDeleted, hlNone, -1);
        QCOMPARE(driveCaptions(toolbar), (QStringList{"/", "data", net, "new"}));
    }

    // The owner's extra buttons come after the Network place and are rebuilt on a change of
    // language; without a handler there are none (and nothing fails).
    void customDrives()
    {
        TMountTable table;
        QVERIFY(table.isValid());
        table.setVolumes({QStringLiteral("data")});
        TZelvoDrives drives(table.sources());
        TZelvoDriveToolbar toolbar;
        toolbar.SetDrives(&drives);
        toolbar.resize(900, 28);
        QString extraCaption = QStringLiteral("Projects");
        toolbar.SetOnGetCustomDrive([&](TZelvoDriveToolbar *,
                                        int idx,
                                        QString &caption,
                                        int &helpTag) -> std::unique_ptr<TZelvoFile> {
            if (idx > 0)
                return nullptr;
            caption = extraCaption;
            helpTag = 42;
            return DiskFileFromPath(table.mountPoint(QStringLiteral("data")));
        });
        toolbar.Initialize();
        const int count = toolbar.ButtonCount();
        QCOMPARE(toolbar.GetButtons(count - 1)->Caption(), extraCaption);
        QCOMPARE(toolbar.GetButtons(count - 1)->HelpTag(), 42);
        QCOMPARE(toolbar.CustomItems().size(), 2);

        extraCaption = QStringLiteral("Projekte");
        toolbar.Translate();
        QCOMPARE(toolbar.ButtonCount(), count);
        QCOMPARE(toolbar.GetButtons(count - 1)->Caption(), extraCaption);

        toolbar.SetOnGetCustomDrive(nullptr);
        toolbar.Translate();
        QCOMPARE(toolbar.ButtonCount(), count - 1);
        QCOMPARE(toolbar.CustomItems().size(), 1);
    }

    void captions_data()
    {
        QTest::addColumn<QString>("mountPoint");
        QTest::addColumn<bool>("labelled");
        QTest::addColumn<QString>("caption");
        QTest::newRow("root") << "/" << false << "/";
        QTest::newRow("last part") << "/media/user/STICK/" << false << "STICK";
        QTest::newRow("label") << "/media/user/STICK" << true << "My Stick";
    }
    void captions()
    {
        QFETCH(QString, mountPoint);
        QFETCH(bool, labelled);
        QFETCH(QString, caption);
        TempTree tree;
        const QString device = tree.file(QStringLiteral("sdz1"), "");
        QDir().mkpath(tree.path(QStringLiteral("by-label")));
        QFile::link(tree.path(QStringLiteral("other")),
                    tree.path(QStringLiteral("by-label/Other")));
        if (labelled)
            QVERIFY(QFile::link(device, tree.path(QStringLiteral("by-label/My\\x20Stick"))));
        TZelvoDriveToolbar::SetVolumeLabelFolder(tree.path(QStringLiteral("by-label")));
        const auto restore = qScopeGuard(
            [] { TZelvoDriveToolbar::SetVolumeLabelFolder(QStringLiteral("/dev/disk/by-label")); });
        QCOMPARE(TZelvoDriveToolbar::DriveCaption(mountPoint, device), caption);
    }

    // A real memory volume mounted and unmounted while the toolbar shows: the mount-table watch
    // of the change notification brings its button and takes it away.
    void realVolumeComesAndGoes()
    {
        auto base = std::make_unique<QTemporaryDir>(QStringLiteral("/mnt/zelvo-toolbar-XXXXXX"));
        if (!base->isValid())
            base = std::make_unique<QTemporaryDir>(QDir::currentPath()
                                                   + QStringLiteral("/mount-XXXXXX"));
        QVERIFY(base->isValid());
        for (const char *system : {"/tmp/", "/var/", "/run/", "/usr/"}) {
            if (base->path().startsWith(QLatin1String(system)))
                QSKIP("no folder outside the system's folders to mount on");
        }
        const QString mountPoint = base->path();
        const QString name = QFileInfo(mountPoint).fileName();

        TempTree desktop;
        TZelvoChangeNotify notify;
        notify.SetDesktopFolder(desktop.path());
        QVERIFY(notify.Register(
            [](const TZelvoShellNotification &n) { GlobalContainers()->ShellNotify(n); }));
        TZelvoDriveToolbar toolbar; // the program's drive list
        toolbar.resize(2000, 28);
        toolbar.Initialize();
        QVERIFY(!driveButton(toolbar, name));

        ScratchVolume volume;
        QString why;
        if (!volume.mount(mountPoint, why, "size=1m"))
            QSKIP(qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(driveButton(toolbar, name), 60000);
        QCOMPARE(driveButton(toolbar, name)->ZelvoItem()->GetFileSystemPath(), mountPoint);

        QVERIFY(volume.unmount());
        QTRY_VERIFY_WITH_TIMEOUT(!driveButton(toolbar, name), 60000);
    }

    // A narrow panel shows the drives that fit from the scroller's window; pressing the
    // scroller moves the window; a wide one shows all and no scroller.
    void scrollerOnANarrowPanel()
    {
        TMountTable table;
        QVERIFY(table.isValid());
        QStringList names;
        for (int i = 0; i < 8; ++i)
            names.append(QStringLiteral("vol%1").arg(i));
        table.setVolumes(names);
        TZelvoDrives drives(table.sources());
        TZelvoDriveToolbar toolbar;
        toolbar.SetDrives(&drives);
        toolbar.resize(1600, 28);
        toolbar.Initialize();
        // Shown, so that a new size lays out at once.
        toolbar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toolbar));
        const int count = toolbar.ButtonCount(); // root, 8 volumes, network
        QCOMPARE(count, 10);
        auto shown = [&] {
            QList<int> indexes;
            for (int i = 0; i < count; ++i) {
                if (toolbar.GetButtons(i)->isVisibleTo(&toolbar))
                    indexes.append(i);
            }
            return indexes;
        };
        auto image = [&] {
            TZelvoDriveScroll *scroll = toolbar.DriveScroll();
            QImage picture(scroll->size(), QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            scroll->Paint(painter);
            painter.end();
            return picture;
        };
        QCOMPARE(shown().size(), count);
        QCOMPARE(image(), [&] {
            QImage empty(toolbar.DriveScroll()->size(), QImage::Format_ARGB32_Premultiplied);
            empty.fill(Qt::transparent);
            return empty;
        }());

        const int x0 = toolbar.Separator()->geometry().right() + 1;
        const int drive = toolbar.GetButtons(1)->GetNaturalWidth();
        toolbar.resize(x0 + drive * 3 + drive / 2, 28);
        TZelvoDriveScroll *scroll = toolbar.DriveScroll();
        const int visible = scroll->DrivesVisible();
        QVERIFY2(visible >= 2 && visible < count, qPrintable(QString::number(visible)));
        QCOMPARE(scroll->DrivesCount(), count);
        QCOMPARE(scroll->ActiveDrive(), 0);
        QVERIFY(shown().size() <= visible && shown().first() == 0);
        for (int i : shown())
            QVERIFY(toolbar.GetButtons(i)->geometry().right() < toolbar.width());
        QVERIFY(image() != QImage()); // the scroller paints now
        QVERIFY(image().pixelColor(scroll->width() / 2, 3).alpha() > 0);

        // A press at the right end shows the last drives, one at the left end the first.
        QTest::mousePress(scroll, Qt::LeftButton, {}, QPoint(scroll->width() - 2, 3));
        QCOMPARE(scroll->ActiveDrive(), count - visible);
        QVERIFY(shown().contains(count - 1));
        QVERIFY(!shown().contains(0));
        QCOMPARE(shown().first(), count - visible);
        QTest::mousePress(scroll, Qt::LeftButton, {}, QPoint(1, 3));
        QCOMPARE(scroll->ActiveDrive(), 0);
        QCOMPARE(shown().first(), 0);

        // Wide again: the window goes back into range and everything shows.
        scroll->SetActiveDrive(count);
        toolbar.resize(1600, 28);
        QCOMPARE(scroll->ActiveDrive(), 0);
        QCOMPARE(shown().size(), count);
    }

    // A drive button opens the volume's remembered folder from another volume, its root from the
    // volume itself; a remembered folder that was deleted is reported, then the root opens; a
    // volume that went is reported and nothing opens.
    void driveClick_data()
    {
        QTest::addColumn<bool>("fromSameDrive");
        QTest::addColumn<QString>("remembered"); // below the volume; empty: none
        QTest::addColumn<bool>("deleteRemembered");
        QTest::addColumn<bool>("unmount");
        QTest::addColumn<QString>("opened"); // below the volume; "-": nothing
        QTest::addColumn<bool>("reported");
        QTest::newRow("remembered") << false << "proj/a" << false << false << "proj/a" << false;
        QTest::newRow("same volume") << true << "proj/a" << false << false << "" << false;
        QTest::newRow("nothing remembered") << false << "" << false << false << "" << false;
        QTest::newRow("deleted") << false << "proj/a" << true << false << "" << true;
        QTest::newRow("volume gone") << false << "proj/a" << false << true << "-" << true;
    }
    void driveClick()
    {
        QFETCH(bool, fromSameDrive);
        QFETCH(QString, remembered);
        QFETCH(bool, deleteRemembered);
        QFETCH(bool, unmount);
        QFETCH(QString, opened);
        QFETCH(bool, reported);

        TMountTable table;
        QVERIFY(table.isValid());
        table.setVolumes({QStringLiteral("data")});
        const QString volume = table.mountPoint(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(volume + QStringLiteral("/proj/a")));
        TZelvoDrives drives(table.sources());
        TZelvoDriveToolbar toolbar;
        toolbar.SetDrives(&drives);
        toolbar.resize(900, 28);
        TShownFolder shown;
        shown.folder = DiskFileFromPath(fromSameDrive ? volume + QStringLiteral("/proj")
                                                      : QDir::currentPath());
        toolbar.SetContainer(&shown);
        QStringList clicked;
        toolbar.SetOnItemClick([&](TZelvoDriveToolbar *sender, TZelvoFile *item) {
            QCOMPARE(sender, &toolbar);
            clicked.append(item->GetFileSystemPath());
        });
        toolbar.Initialize();
        TZelvoBrowseButton *button = driveButton(toolbar, QStringLiteral("data"));
        QVERIFY(button);

        if (!remembered.isEmpty())
            drives.GetDriveByPath(volume)->SetCurrentDirectory(volume + u'/' + remembered);
        if (deleteRemembered)
            QVERIFY(QDir(volume + QStringLiteral("/proj")).removeRecursively());
        if (unmount) {
            table.setVolumes({});
            QVERIFY(drives.Refresh());
        }
        QStringList messages;
        if (reported)
            answerNextMessage(messages);
        button->Click();

        const QStringList expected
            = opened == u"-" ? QStringList()
                             : QStringList{opened.isEmpty() ? volume : volume + u'/' + opened};
        QCOMPARE(clicked, expected);
        QCOMPARE(messages.join(u'\n').contains(GetLangText(40477)), reported);
        QVERIFY(!GetLangText(40477).startsWith(QLatin1String("Translation for")));
    }

    // Back after A, B, C, D lists C, B, A; choosing B makes it current and puts C and D forward,
    // nearest first; the buttons are enabled only with entries to go to.
    void historyLists()
    {
        TMountTable table;
        QVERIFY(table.isValid());
        table.setVolumes({});
        TZelvoDrives drives(table.sources());
        TempTree tree;
        TZelvoHistory history;
        TZelvoDriveToolbar toolbar;
        toolbar.SetDrives(&drives);
        toolbar.resize(900, 28);
        toolbar.SetHistory(&history);
        toolbar.Initialize();
        QStringList clicked;
        toolbar.SetOnItemClick(
            [&](TZelvoDriveToolbar *, TZelvoFile *item) { clicked.append(item->GetName()); });
        auto visit = [&](const QString &name) {
            QDir().mkpath(tree.path(name));
            toolbar.UpdateHistory(DiskFileFromPath(tree.path(name)).get());
        };
        auto entries = [&] {
            QStringList names;
            TZelvoClientBrowse *client = toolbar.DropDownWnd()->Browse();
            for (int i = 0; i < client->ButtonCount(); ++i)
                names.append(client->GetButtons(i)->Caption());
            return names;
        };
        auto entry = [&](const QString &name) -> TZelvoBrowseButton * {
            TZelvoClientBrowse *client = toolbar.DropDownWnd()->Browse();
            for (int i = 0; i < client->ButtonCount(); ++i) {
                if (client->GetButtons(i)->Caption() == name)
                    return client->GetButtons(i);
            }
            return nullptr;
        };

        visit(QStringLiteral("A"));
        QVERIFY(!toolbar.BackButton()->isEnabled());
        QVERIFY(!toolbar.ForwardButton()->isEnabled());
        toolbar.ShowHistoryList(true); // nothing to list
        QCOMPARE(toolbar.OpenHistoryList(), 0);
        for (const char *name : {"B", "C", "D"})
            visit(QString::fromLatin1(name));
        QVERIFY(toolbar.BackButton()->isEnabled());

        toolbar.ShowHistoryList(true);
        QCOMPARE(toolbar.OpenHistoryList(), 1);
        QCOMPARE(entries(), (QStringList{"C", "B", "A"}));
        QVERIFY(entry(QStringLiteral("B")));
        entry(QStringLiteral("B"))->Click();
        QCOMPARE(clicked, QStringList{"B"});
        QCOMPARE(history.CurrentFolder()->GetName(), QStringLiteral("B"));
        QTRY_COMPARE(toolbar.OpenHistoryList(), 0);
        QVERIFY(toolbar.ForwardButton()->isEnabled());

        toolbar.ShowHistoryList(false);
        QCOMPARE(toolbar.OpenHistoryList(), -1);
        QCOMPARE(entries(), (QStringList{"C", "D"}));
        entry(QStringLiteral("D"))->Click();
        QCOMPARE(clicked, (QStringList{"B", "D"}));
        QVERIFY(!toolbar.ForwardButton()->isEnabled());

        // The buttons step one folder.
        toolbar.BackButton()->Click();
        QCOMPARE(clicked.last(), QStringLiteral("C"));
        toolbar.ForwardButton()->Click();
        QCOMPARE(clicked.last(), QStringLiteral("D"));
    }

    // Items dropped on a drive button are copied onto that volume; a drop beside the drive
    // buttons starts nothing.
    void dropOnADriveButton()
    {
        TMountTable table;
        QVERIFY(table.isValid());
        table.setVolumes({QStringLiteral("data")});
        TZelvoDrives drives(table.sources());
        TZelvoDriveToolbar toolbar;
        toolbar.SetDrives(&drives);
        toolbar.resize(900, 28);
        toolbar.Initialize();
        TempTree tree;
        const QString file = tree.file(QStringLiteral("report.txt"), "text");
        auto data = std::make_unique<QMimeData>();
        data->setUrls({QUrl::fromLocalFile(file)});
        TStartRecorder recorder;

        int effect = 0;
        TZelvoBrowseButton *button = driveButton(toolbar, QStringLiteral("data"));
        QVERIFY(button && button->isVisibleTo(&toolbar));
        const QPoint onSeparator = toolbar.mapToGlobal(toolbar.Separator()->geometry().center());
        QCOMPARE(toolbar.Drop(data.get(), 0, onSeparator, effect), 0);
        QVERIFY(recorder.requests.isEmpty());

        const QPoint onButton = toolbar.mapToGlobal(button->geometry().center());
        QCOMPARE(toolbar.Drop(data.get(), 0, onButton, effect), 0);
        QCOMPARE(recorder.requests.size(), 1);
        QCOMPARE(recorder.requests.first().type, otCopy);
        QCOMPARE(recorder.requests.first().sources, QStringList{file});
        QCOMPARE(recorder.requests.first().destination, table.mountPoint(QStringLiteral("data")));
    }

    // A copy of a toolbar has its drive buttons, which open as the original's do, its custom
    // buttons, and the state of its fixed buttons and scroller.
    void copyOfAToolbar()
    {
        TMountTable table;
        QVERIFY(table.isValid());
        table.setVolumes({QStringLiteral("data")});
        TZelvoDrives drives(table.sources());
        TZelvoHistory history;
        TZelvoDriveToolbar original;
        original.SetDrives(&drives);
        original.SetHistory(&history);
        original.resize(900, 28);
        original.Initialize();
        history.ChangeFolder(DiskFileFromPath(QDir::currentPath()).get());
        history.ChangeFolder(DiskFileFromPath(QStringLiteral("/")).get());

        TZelvoDriveToolbar copy;
        copy.SetDrives(&drives);
        copy.AssignData(&original);
        QVERIFY(copy.Initialized());
        QCOMPARE(driveCaptions(copy), driveCaptions(original));
        QCOMPARE(copy.CustomItems().size(), original.CustomItems().size());
        QVERIFY(copy.BackButton()->isEnabled());
        QVERIFY(!copy.ForwardButton()->isEnabled());
        QCOMPARE(copy.DriveScroll()->DrivesCount(), original.DriveScroll()->DrivesCount());

        const QString volume = table.mountPoint(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(volume + QStringLiteral("/work")));
        drives.GetDriveByPath(volume)->SetCurrentDirectory(volume + QStringLiteral("/work"));
        QStringList clicked;
        copy.SetOnItemClick([&](TZelvoDriveToolbar *, TZelvoFile *item) {
            clicked.append(item->GetFileSystemPath());
        });
        driveButton(copy, QStringLiteral("data"))->Click();
        QCOMPARE(clicked, QStringList{volume + QStringLiteral("/work")});
    }

    // "ToolbarIconSize" 2 gives the large image lists whatever the screen, 1 the small ones.
    void iconSizeSetting()
    {
        TTreeFilerNode settings;
        auto toolbarWith = [&](int code) {
            settings.GetNodeByName(QStringLiteral("Panels"))
                ->WriteInteger(QStringLiteral("ToolbarIconSize"), code);
            TZelvoDriveToolbar::LoadSettings(settings);
            auto toolbar = std::make_unique<TZelvoDriveToolbar>();
            toolbar->UpdateSizes();
            return toolbar;
        };
        const auto restore = qScopeGuard([] { TZelvoDriveToolbar::SetToolbarIconSize(0); });
        const auto large = toolbarWith(2);
        QVERIFY(large->LargeImages());
        const auto small = toolbarWith(1);
        QVERIFY(!small->LargeImages());
        QVERIFY(large->SmallImageWidth() > small->SmallImageWidth());
        QVERIFY(large->minimumHeight() >= large->ClientButtonHeight() + 10);
    }

    // With ZELVO_SHOTS_DIR set, a picture of the toolbar with several volumes is saved there.
    void pictures()
    {
        const QByteArray folder = qgetenv("ZELVO_SHOTS_DIR");
        if (folder.isEmpty())
            QSKIP("ZELVO_SHOTS_DIR is not set");
        TMountTable table;
        QVERIFY(table.isValid());
        table.setVolumes({QStringLiteral("Backup"),
                          QStringLiteral("Music"),
                          QStringLiteral("Photos 2024"),
                          QStringLiteral("USB STICK")});
        TZelvoDrives drives(table.sources());
        // A home with the user folders, so that their buttons show.
        TempTree home;
        QDir().mkpath(home.path(QStringLiteral("Documents")));
        QDir().mkpath(home.path(QStringLiteral("Desktop")));
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        const auto restoreHome = qScopeGuard([&] { qputenv("HOME", oldHome); });
        TZelvoHistory history;
        TZelvoDriveToolbar wide;
        wide.SetDrives(&drives);
        wide.SetHistory(&history);
        history.ChangeFolder(DiskFileFromPath(QDir::currentPath()).get());
        history.ChangeFolder(DiskFileFromPath(QStringLiteral("/")).get());
        wide.resize(760, 28);
        wide.Initialize();
        wide.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wide));
        while (wide.LoadNextImage()) {
        }
        QTest::qWait(50);
        QVERIFY(wide.grab().save(QString::fromLocal8Bit(folder)
                                 + QStringLiteral("/drive-toolbar.png")));
        wide.resize(420, 28);
        QTest::qWait(50);
        QVERIFY(wide.grab().save(QString::fromLocal8Bit(folder)
                                 + QStringLiteral("/drive-toolbar-narrow.png")));
    }
};

QTEST_MAIN(tst_DriveToolbar)
#include "tst_drivetoolbar.moc"
