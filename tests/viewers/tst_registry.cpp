// The viewer registry with viewer classes of the test's own: the order of the classes, the
// choice of a class by priority and by what it offers, the programs associated with
// extensions (started with the local path as their one argument), the messages when nothing can
// show an item, the associations the user chooses, the remembered rectangle, and fetching an
// item that is not on the disk while the program keeps running.
#include "tests/viewers/testviewers.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/tshellexecuter.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvovirtualfile.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/treefilerxml.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvosettings.h"
#include "foundation/ui/twidemessageform.h"
#include "viewers/itemfetch.h"
#include "viewers/tviewerform.h"
#include "viewers/tzelvoviewers.h"

#include "tests/common/fakedesktop.h"
#include "tests/common/temptree.h"
#include "tests/common/testgate.h"
#include "tests/viewers/messagecatcher.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <thread>

namespace {

using TViewer1 = TTestViewer<1>;
using TViewer2 = TTestViewer<2>;
using TViewer3 = TTestViewer<3>;
using TViewer4 = TTestViewer<4>;
using TViewer5 = TTestViewer<5>;

const TZelvoViewerClass *const kClasses[] = {&ZelvoViewerClass<TViewer1>(),
                                             &ZelvoViewerClass<TViewer2>(),
                                             &ZelvoViewerClass<TViewer3>(),
                                             &ZelvoViewerClass<TViewer4>(),
                                             &ZelvoViewerClass<TViewer5>()};

TTestViewerConfig &config(int n)
{
    static TTestViewerConfig *const configs[] = {&TViewer1::Config(),
                                                 &TViewer2::Config(),
                                                 &TViewer3::Config(),
                                                 &TViewer4::Config(),
                                                 &TViewer5::Config()};
    return *configs[n - 1];
}

void resetClasses()
{
    for (const TZelvoViewerClass *viewerClass : kClasses)
        GlobalViewers().UnregisterViewer(viewerClass);
    for (int n = 1; n <= 5; ++n)
        config(n).Reset();
}

// An item that is not on the disk; fetching its local copy waits at the gate, then copies the
// fixture (an empty fixture: the fetch fails).
class TGatedFile : public TZelvoVirtualFile
{
    ZELVO_FILE_CLASS(TGatedFile)

public:
    static inline TGate *Gate = nullptr;
    static inline QString Fixture;
    static inline QString TargetFolder;

    QString DownloadFile() override
    {
        if (Gate)
            Gate->Wait();
        if (Fixture.isEmpty())
            return QString();
        const QString target = TargetFolder + u'/' + GetName();
        QFile::remove(target);
        if (!QFile::copy(Fixture, target))
            return QString();
        SetLocalFileName(target);
        return target;
    }
};

std::unique_ptr<TZelvoFile> gatedItem(const QString &name)
{
    auto item = std::make_unique<TGatedFile>();
    std::unique_ptr<TZelvoVirtualFile> data
        = TZelvoVirtualFile::CreateAs(name, 5, {}, QDateTime::currentDateTime(), QString(), ftFile);
    item->Assign(*data);
    return item;
}

// A sparse file of this size.
QString sizedFile(TempTree &tree, const QString &name, qint64 size)
{
    const QString path = tree.file(name);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.resize(size))
        return QString();
    return path;
}

} // namespace

class TestViewerRegistry : public QObject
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
    }
    void cleanupTestCase()
    {
        resetClasses();
        FinalizeDiskFiles();
    }
    void init()
    {
        resetClasses();
        GlobalViewers().SetExternalViewers({});
        GlobalViewers().SetFrameBounds({});
    }
    void cleanup()
    {
        GlobalViewers().CloseViewerForms();
        resetClasses();
    }

    // Each class goes before the first one of lower priority: equal priorities keep the order of
    // registration, a higher one goes before all lower ones registered earlier.
    void registrationOrder_data()
    {
        QTest::addColumn<QList<int>>("priorities"); // of classes 1, 2, ... in registration order
        QTest::addColumn<QList<int>>("order");      // the classes as the registry lists them
        QTest::newRow("equal priorities keep their order")
            << QList<int>{vpNormal, vpNormal} << QList<int>{1, 2};
        QTest::newRow("a higher one goes first")
            << QList<int>{vpNormal, vpNormal, vpHigh} << QList<int>{3, 1, 2};
        QTest::newRow("mixed") << QList<int>{
            vpLow,
            vpHigh,
            vpLow,
            vpHighest,
            vpHigh,
        } << QList<int>{4, 2, 5, 1, 3};
        QTest::newRow("lowest after all")
            << QList<int>{vpLowest, vpLow, vpLowest} << QList<int>{2, 1, 3};
    }
    void registrationOrder()
    {
        QFETCH(QList<int>, priorities);
        QFETCH(QList<int>, order);
        TZelvoViewers viewers;
        for (int n = 1; n <= priorities.size(); ++n) {
            config(n).priority = TZelvoViewerPriority(priorities[n - 1]);
            viewers.RegisterViewers({kClasses[n - 1]});
        }
        QCOMPARE(viewers.ViewerCount(), order.size());
        for (int i = 0; i < order.size(); ++i)
            QCOMPARE(viewers.GetViewer(i), kClasses[order[i] - 1]);
        QCOMPARE(viewers.GetViewer(order.size()), nullptr);
    }

    // The registry offers the union of its classes for files only; opening a folder still asks
    // the classes.
    void canViewAndFolders()
    {
        config(1).canView = Offers({vcFrame, vcGraphic}, 100);
        config(2).canView = Offers({vcThumb});
        config(3).canView = [](const TZelvoFile *item, TZelvoViewerCapabilities) {
            return item->IsFolder() ? TZelvoViewerCapabilities{vcFrame}
                                    : TZelvoViewerCapabilities();
        };
        GlobalViewers().RegisterViewers({kClasses[0], kClasses[1], kClasses[2]});
        const auto small = DiskFileFromPath(fTree.file(QStringLiteral("union/small.bin"), "12"));
        const auto folder = DiskFileFromPath(fTree.folder(QStringLiteral("union/sub")));
        const TZelvoViewerCapabilities all{vcFrame, vcGraphic, vcThumb};
        QCOMPARE(GlobalViewers().CanView(small.get(), all),
                 (TZelvoViewerCapabilities{vcFrame, vcGraphic, vcThumb}));
        QCOMPARE(GlobalViewers().CanView(small.get(), {vcThumb}),
                 TZelvoViewerCapabilities{vcThumb});
        QVERIFY(GlobalViewers().CanView(folder.get(), all).Empty());
        QVERIFY(GlobalViewers().CanView(nullptr, all).Empty());

        const std::unique_ptr<TZelvoViewer> viewer
            = GlobalViewers().CreateViewer(nullptr, small.get(), vcThumb);
        QVERIFY(viewer);
        QCOMPARE(&viewer->ViewerClass(), kClasses[1]);
        QCOMPARE(viewer->SelectedCapability(), vcThumb);
        QCOMPARE(viewer->FileName(), small->GetFileSystemPath());
        QVERIFY(!GlobalViewers().CreateViewer(nullptr, small.get(), vcEditForm));

        QVERIFY(GlobalViewers().OpenViewer(nullptr, folder.get(), nullptr));
        QCOMPARE(config(3).created, 1);
        QCOMPARE(GlobalViewers().ViewerForms().size(), size_t(1));
    }

    // A program associated with the extension opens the item in both modes, before any class:
    // it gets the local path as its one argument, whatever the name holds.
    void associationWins_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("name");
        for (const bool edit : {false, true}) {
            const char *mode = edit ? "edit, " : "view, ";
            QTest::addRow("%sextension in capitals", mode) << edit << QStringLiteral("BIG.LOG");
            QTest::addRow("%sblanks", mode) << edit << QStringLiteral("a  b c.txt");
            QTest::addRow("%squotes", mode) << edit << QStringLiteral("say \"hi\" 'x'.txt");
            QTest::addRow("%sshell text", mode) << edit << QStringLiteral("$(touch x) `y`.log");
            QTest::addRow("%snewline", mode) << edit << QStringLiteral("two\nlines.txt");
        }
    }
    void associationWins()
    {
        QFETCH(bool, edit);
        QFETCH(QString, name);
        TFakeDesktop desktop;
        QVERIFY(desktop.isValid());
        const QString program = desktop.addRecorder(QStringLiteral("viewprog"));
        config(1).canView = Offers({vcFrame, vcViewForm, vcEditForm, vcEditExternal});
        GlobalViewers().RegisterViewers({kClasses[0]});
        GlobalViewers().SetExternalViewers(
            {QStringLiteral(".htm=/nonexistent/other"), QStringLiteral(".txt;.log=") + program});
        const QString path = fTree.file(QStringLiteral("assoc/") + name, "text");
        const auto item = DiskFileFromPath(path);

        const bool opened = edit ? GlobalViewers().OpenEditor(nullptr, item.get())
                                 : GlobalViewers().OpenViewer(nullptr, item.get(), nullptr);
        QVERIFY(opened);
        QTRY_VERIFY_WITH_TIMEOUT(desktop.started(QStringLiteral("viewprog")),
                                 TFakeDesktop::kStartTimeout);
        // The record holds each argument in brackets on its line(s): exactly one, the path.
        QFile record(desktop.path(QStringLiteral("log/viewprog")));
        QVERIFY(record.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(record.readAll()), QStringLiteral("[]\n[%1]\n").arg(path));
        QCOMPARE(config(1).created, 0);
        QTRY_COMPARE(TShellExecuter::LiveCount(), 0);
    }

    // An associated program never gets an empty argument: an item that cannot be fetched starts
    // nothing and says where it could not be loaded from.
    void failedFetchStartsNothing()
    {
        TFakeDesktop desktop;
        const QString program = desktop.addRecorder(QStringLiteral("viewprog"));
        GlobalViewers().SetExternalViewers({QStringLiteral(".log=") + program});
        TGatedFile::Fixture.clear();
        const std::unique_ptr<TZelvoFile> item = gatedItem(QStringLiteral("far/away.log"));
        TMessageCatcher messages;
        QVERIFY(!GlobalViewers().OpenViewer(nullptr, item.get(), nullptr));
        QCOMPARE(messages.texts,
                 QStringList{QStringLiteral("File cannot be loaded from ") + item->ZelvoFolder()});
        QCOMPARE(TShellExecuter::LiveCount(), 0);
        QVERIFY(!desktop.started(QStringLiteral("viewprog")));
    }

    // The best class by priority and by what it offers for the item's size: a window-of-its-own
    // class (low) takes small files read-only, a text frame (lowest, registered first) the
    // larger ones, a frame for anything the largest; editing finds only the window class.
    void choosesByPriorityAndSize_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("outcome"); // "form", "text", "big", "message"
        QTest::addColumn<int>("capability");
        constexpr qint64 MB = 1024 * 1024;
        QTest::newRow("view 5 MB") << false << 5 * MB << "form" << int(vcViewForm);
        QTest::newRow("view 20 MB") << false << 20 * MB << "text" << int(vcFrame);
        QTest::newRow("view 200 MB") << false << 200 * MB << "big" << int(vcFrame);
        QTest::newRow("edit 5 MB") << true << 5 * MB << "form" << int(vcEditForm);
        QTest::newRow("edit 20 MB") << true << 20 * MB << "message" << 0;
    }
    void choosesByPriorityAndSize()
    {
        QFETCH(bool, edit);
        QFETCH(qint64, size);
        QFETCH(QString, outcome);
        QFETCH(int, capability);
        constexpr qint64 MB = 1024 * 1024;
        // In the order of their modules: the form class, the text frame, the big-file frame.
        config(1).priority = vpLow;
        config(1).canView = Offers({vcEditForm, vcViewForm}, 10 * MB);
        config(2).priority = vpLowest;
        config(2).canView = Offers({vcFrame}, 100 * MB);
        config(3).priority = vpLowest;
        config(3).canView = Offers({vcFrame});
        GlobalViewers().RegisterViewers({kClasses[0], kClasses[1], kClasses[2]});
        const QString path = sizedFile(fTree, QStringLiteral("sizes/%1.txt").arg(size), size);
        QVERIFY(!path.isEmpty());
        const auto item = DiskFileFromPath(path);

        TMessageCatcher messages;
        const bool shown = edit ? GlobalViewers().OpenEditor(nullptr, item.get())
                                : GlobalViewers().OpenViewer(nullptr, item.get(), nullptr);
        const std::vector<TViewerForm *> forms = GlobalViewers().ViewerForms();
        if (outcome == u"form") {
            QVERIFY(!shown);
            QCOMPARE(config(1).formsOpened, 1);
            QCOMPARE(int(config(1).formCapability), capability);
            QVERIFY(forms.empty());
        } else if (outcome == u"message") {
            QVERIFY(!shown);
            QCOMPARE(messages.texts,
                     QStringList{FormatLangText(GetLangText(40679), {item->GetName()})});
            QCOMPARE(config(1).created + config(2).created + config(3).created, 0);
            QVERIFY(forms.empty());
        } else {
            QVERIFY(shown);
            QCOMPARE(forms.size(), size_t(1));
            TZelvoViewer *viewer = forms.front()->ClientViewer();
            QCOMPARE(&viewer->ViewerClass(), kClasses[outcome == u"text" ? 1 : 2]);
            QCOMPARE(int(viewer->SelectedCapability()), capability);
            QCOMPARE(forms.front()->windowTitle(),
                     FormatLangText(GetLangText(40546), {item->GetName()}));
        }
        QVERIFY(messages.texts.isEmpty() == (outcome != u"message"));
        // A form that was not taken over was freed with its viewer.
        GlobalViewers().CloseViewerForms();
        QCOMPARE(config(1).live + config(2).live + config(3).live, 0);
    }

    // A frame class that makes no frame: the no-viewer message, no window, the viewer freed.
    void classWithoutFrame()
    {
        config(1).canView = Offers({vcFrame});
        config(1).makesFrame = false;
        GlobalViewers().RegisterViewers({kClasses[0]});
        const auto item = DiskFileFromPath(fTree.file(QStringLiteral("noframe/x.dat"), "x"));
        TMessageCatcher messages;
        QVERIFY(!GlobalViewers().OpenViewer(nullptr, item.get(), nullptr));
        QCOMPARE(messages.texts, QStringList{FormatLangText(GetLangText(40544), {"x.dat"})});
        QVERIFY(GlobalViewers().ViewerForms().empty());
        // A frame that raises (its file unreadable) leaves no hidden window either.
        config(1).makesFrame = true;
        config(1).frameRaises = true;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 GlobalViewers().OpenViewer(nullptr, item.get(), nullptr));
        QVERIFY(GlobalViewers().ViewerForms().empty());
        QCOMPARE(config(1).created, 2);
        QCOMPARE(config(1).live, 0);
        const auto windows = QApplication::topLevelWidgets();
        QVERIFY(std::none_of(windows.begin(), windows.end(), [](QWidget *window) {
            return qobject_cast<TViewerForm *>(window) != nullptr;
        }));
    }

    // An item that no longer exists (or a mount that does not answer in time) is not handed to
    // any class.
    void goneItemIsNotRead()
    {
        config(1).canView = Offers({vcFrame});
        GlobalViewers().RegisterViewers({kClasses[0]});
        const QString path = fTree.file(QStringLiteral("gone/x.txt"), "x");
        const auto item = DiskFileFromPath(path);
        QVERIFY(QFile::remove(path));
        TMessageCatcher messages;
        QVERIFY(!GlobalViewers().OpenViewer(nullptr, item.get(), nullptr));
        QCOMPARE(messages.texts.size(), 1);
        QCOMPARE(config(1).created, 0);
    }

    // Choosing a program for an extension replaces the extension's earlier associations, keeps
    // the other extensions of their lines, and is kept in the settings at once.
    void selectExternalViewer_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("choice");    // "program", "plain file", "" (cancelled)
        QTest::addColumn<QStringList>("after"); // "P" stands for the chosen program
        QTest::newRow("the two lines") << QStringList{".txt;.log=A", ".log=B"} << "x.log"
                                       << "program" << QStringList{".txt=A", ".log=P"};
        QTest::newRow("capitals and neighbours")
            << QStringList{".LOG;.logx;.txt=A", ".c=B"} << "Y.Log"
            << "program" << QStringList{".logx;.txt=A", ".c=B", ".log=P"};
        QTest::newRow("middle of a list") << QStringList{".a;.log;.b=A"} << "x.log"
                                          << "program" << QStringList{".a;.b=A", ".log=P"};
        QTest::newRow("not a program") << QStringList{".log=B"} << "x.log"
                                       << "plain file" << QStringList{".log=B"};
        QTest::newRow("cancelled") << QStringList{".log=B"} << "x.log"
                                   << "" << QStringList{".log=B"};
        QTest::newRow("no extension") << QStringList{".log=B"} << "README"
                                      << "program" << QStringList{".log=B"};
    }
    void selectExternalViewer()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, name);
        QFETCH(QString, choice);
        QFETCH(QStringList, after);
        TFakeDesktop desktop;
        const QString program = desktop.addRecorder(QStringLiteral("chosen"));
        const QString plain = fTree.file(QStringLiteral("choice/plain"), "x");
        for (QString &line : after)
            line.replace(QStringLiteral("=P"), u'=' + program);
        GlobalViewers().SetExternalViewers(before);
        QStringList asked;
        GlobalViewers().SetChooseProgram(
            [&](QWidget *, const QString &title, const QString &filter, const QString &folder) {
                asked << title << filter << folder;
                return choice == u"program" ? program : choice.isEmpty() ? QString() : plain;
            });
        const auto restore = qScopeGuard([] { GlobalViewers().SetChooseProgram({}); });
        ZelvoSettings().GetNodeByName(QStringLiteral("ExternalViewers"))->RemoveChilds();
        const auto item = DiskFileFromPath(fTree.file(QStringLiteral("choice/") + name, "x"));

        GlobalViewers().SelectExternalViewer(item.get());
        QCOMPARE(GlobalViewers().ExternalViewers(), after);
        if (name.contains(u'.'))
            QCOMPARE(asked,
                     (QStringList{FormatLangText(GetLangText(40918), {item->GetExtension()}),
                                  GetLangText(40917),
                                  QStringLiteral("/usr/bin/")}));
        else
            QVERIFY(asked.isEmpty());
        if (after == before)
            return;

        // The settings hold it at once: a program started later with them reads it back.
        const QString saved
            = fTree.path(QStringLiteral("Settings-%1.xml").arg(QTest::currentDataTag()));
        QFile file(saved);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(TTreeFilerXML::Save(ZelvoSettings()));
        file.close();
        TTreeFilerNode restarted;
        QVERIFY(restarted.LoadFromXML(saved));
        TZelvoViewers later;
        later.LoadSettings(restarted);
        QCOMPARE(later.ExternalViewers(), after);
        QCOMPARE(later.ExternalViewer(item->GetExtension()), program);
    }

    // The rectangle of the state node: -1 for each edge of an empty node, and what was written.
    void rectangleInTheStateNode()
    {
        TTreeFilerNode empty;
        TZelvoViewers viewers;
        viewers.SetFrameBounds({1, 2, 3, 4});
        QVERIFY(viewers.ReadFromFiler(empty));
        const TZelvoFrameBounds none = viewers.FrameBounds();
        QCOMPARE((QList<int>{none.Left, none.Top, none.Right, none.Bottom}),
                 (QList<int>{-1, -1, -1, -1}));
        TTreeFilerNode node;
        viewers.SetFrameBounds({10, -20, 830, 540});
        QVERIFY(viewers.WriteToFiler(node));
        TZelvoViewers other;
        QVERIFY(other.ReadFromFiler(node));
        const TZelvoFrameBounds read = other.FrameBounds();
        QCOMPARE((QList<int>{read.Left, read.Top, read.Right, read.Bottom}),
                 (QList<int>{10, -20, 830, 540}));
    }

    // Fetching an item that is not on the disk: the main thread keeps handling events while the
    // transfer runs; after a while a box offers Cancel, which returns at once and opens nothing;
    // the transfer's end is dropped. A transfer that ends gives the local copy to the viewer.
    void fetchRunsBesideTheProgram()
    {
        config(1).canView = Offers({vcFrame});
        GlobalViewers().RegisterViewers({kClasses[0]});
        TGate gate;
        TGatedFile::Gate = &gate;
        TGatedFile::Fixture = fTree.file(QStringLiteral("fetch/fixture"), "remote bytes");
        TGatedFile::TargetFolder = fTree.folder(QStringLiteral("fetch/local"));
        const auto reset = qScopeGuard([] { TGatedFile::Gate = nullptr; });
        const std::unique_ptr<TZelvoFile> item = gatedItem(QStringLiteral("site/remote.txt"));
        TZelvoFolderPtr folder(new TZelvoFolder(item->Clone()));

        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(5);
        bool cancelClicked = false;
        int ticksAtBox = -1;
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!box || box->objectName() != u"ItemTransferBox" || !gate.Reached())
                return;
            watcher.stop();
            ticksAtBox = ticks;
            auto *cancel = box->findChild<QPushButton *>();
            QVERIFY(cancel);
            cancel->click();
            cancelClicked = true;
        });
        watcher.start(5);
        QVERIFY(!GlobalViewers().OpenViewer(folder.get(), item.get(), nullptr));
        QVERIFY(cancelClicked);
        // The main thread's timer ran while the worker waited at the gate.
        QVERIFY2(ticksAtBox >= 2, qPrintable(QString::number(ticksAtBox)));
        QVERIFY(GlobalViewers().ViewerForms().empty());
        QCOMPARE(config(1).live, 0);
        QCOMPARE(PendingItemTransfers(), 1);
        gate.Open();
        QTRY_COMPARE(PendingItemTransfers(), 0);

        // Unhindered, the viewer reads the local copy.
        TGatedFile::Gate = nullptr;
        QVERIFY(GlobalViewers().OpenViewer(folder.get(), item.get(), nullptr));
        QCOMPARE(GlobalViewers().ViewerForms().size(), size_t(1));
        const QString local = GlobalViewers().ViewerForms().front()->ClientViewer()->FileName();
        QCOMPARE(local, TGatedFile::TargetFolder + QStringLiteral("/remote.txt"));
        QFile copy(local);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("remote bytes"));
    }

    // The slide show's loader asks for pictures on its own thread: an item that is not on the
    // disk is fetched right there, without a box.
    void pictureOnALoaderThread()
    {
        config(1).canView = Offers({vcGraphic});
        GlobalViewers().RegisterViewers({kClasses[0]});
        TGatedFile::Gate = nullptr;
        TGatedFile::Fixture = fTree.file(QStringLiteral("loader/fixture"), "12345");
        TGatedFile::TargetFolder = fTree.folder(QStringLiteral("loader/local"));
        const std::unique_ptr<TZelvoFile> item = gatedItem(QStringLiteral("site/picture.png"));
        TZelvoFolderPtr folder(new TZelvoFolder(item->Clone()));
        QImage picture;
        std::thread loader(
            [&] { picture = GlobalViewers().CreateViewerGraphic(folder.get(), item.get()); });
        loader.join();
        QCOMPARE(picture.width(), 5);
        QCOMPARE(config(1).live, 0);
        QCOMPARE(PendingItemTransfers(), 0);
    }

private:
    TempTree fTree;
};

QTEST_MAIN(TestViewerRegistry)
#include "tst_registry.moc"
