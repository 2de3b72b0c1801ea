// The big-file viewer class: which items it offers itself for, its frame in a viewer window with
// the "Mode" and "Find" commands, the find box as a window of its own, keys reaching the panel
// once, and a file that cannot be opened.
#include "viewers/tbigfileviewer.h"

#include "controls/taerobutton.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "viewers/tbfvframe.h"
#include "viewers/tbigfileviewerpanel.h"
#include "viewers/tviewerform.h"
#include "viewers/tzelvoviewers.h"

#include "tests/common/temptree.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <sys/stat.h>

namespace {

std::unique_ptr<TZelvoFile> diskItem(const QString &path)
{
    return std::unique_ptr<TZelvoFile>(TZelvoDiskFile::CreateFromZelvoPath(path, perExists));
}

// An item that is not on disk (a remote or archived file) of a given size.
class TRemoteItem : public TZelvoFile
{
public:
    explicit TRemoteItem(qint64 size)
        : fSize(size)
    {}
    qint64 GetSize() const override { return fSize; }
    TZelvoFileAttributes GetAttributes() const override { return {}; }

private:
    qint64 fSize;
};

QByteArray lines(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += QByteArray::number(i).rightJustified(6, '0') + " a line of the log\n";
    return bytes;
}

} // namespace

class TestBigFileViewer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void canView_data();
    void canView();
    void viewerWindow();
    void unopenableFileGivesNoFrame();

private:
    TempTree fTree;
};

void TestBigFileViewer::initTestCase()
{
    InitializeDiskFiles();
    RegisterBigFileViewer();
}

void TestBigFileViewer::cleanupTestCase()
{
    GlobalViewers().CloseViewerForms();
    FinalizeDiskFiles();
}

void TestBigFileViewer::canView_data()
{
    QTest::addColumn<QString>("path"); // empty: an item not on disk of remoteSize bytes
    QTest::addColumn<qint64>("remoteSize");
    QTest::addColumn<bool>("offered");
    const QString fifo = fTree.path("fifo");
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QString file = fTree.file("file.bin", "abc");
    QVERIFY(QFile::link(file, fTree.path("link")));
    QVERIFY(QFile::link(fTree.path("gone"), fTree.path("dangling")));
    QTest::newRow("regular file") << file << qint64(-1) << true;
    QTest::newRow("empty file") << fTree.file("empty") << qint64(-1) << true;
    QTest::newRow("link to a file") << fTree.path("link") << qint64(-1) << true;
    QTest::newRow("dangling link") << fTree.path("dangling") << qint64(-1) << false;
    QTest::newRow("folder") << fTree.folder("folder") << qint64(-1) << false;
    QTest::newRow("FIFO") << fifo << qint64(-1) << false;
    QTest::newRow("device") << QStringLiteral("/dev/zero") << qint64(-1) << false;
    QTest::newRow("not on disk, 1 MB") << QString() << qint64(1048576) << true;
    QTest::newRow("not on disk, over 1 MB") << QString() << qint64(1048577) << false;
}

void TestBigFileViewer::canView()
{
    QFETCH(QString, path);
    QFETCH(qint64, remoteSize);
    QFETCH(bool, offered);
    const std::unique_ptr<TZelvoFile> item
        = path.isEmpty() ? std::make_unique<TRemoteItem>(remoteSize) : diskItem(path);
    QVERIFY(item);
    const TZelvoViewerClass &viewerClass = ZelvoViewerClass<TBigFileViewer>();
    QCOMPARE(viewerClass.CanView(item.get(), kViewFilter),
             offered ? TZelvoViewerCapabilities{vcFrame} : TZelvoViewerCapabilities{});
    // Never an editor, and nothing without an item.
    QVERIFY(viewerClass.CanView(item.get(), kEditFilter).Empty());
    QVERIFY(viewerClass.CanView(nullptr, kViewFilter).Empty());
    QCOMPARE(viewerClass.Priority(), vpLowest);
}

void TestBigFileViewer::viewerWindow()
{
    QByteArray content = lines(5000);
    content.replace(100000, 6, "NEEDLE");
    const std::unique_ptr<TZelvoFile> item = diskItem(fTree.file("view.log", content));
    QVERIFY(GlobalViewers().OpenViewer(nullptr, item.get(), nullptr));
    QCOMPARE(GlobalViewers().ViewerForms().size(), size_t(1));
    QPointer<TViewerForm> form = GlobalViewers().ViewerForms().front();
    auto *frame = form->findChild<TBFVFrame *>();
    QVERIFY(frame);
    TBigFileViewerPanel *panel = frame->BFV();
    QCOMPARE(panel->Position(), 0);

    // Two commands: "Mode" cycles text, binary, hex; "Find" opens the find box.
    auto *mode = form->findChild<TAeroButton *>("ViewerCommand0");
    auto *find = form->findChild<TAeroButton *>("ViewerCommand1");
    QVERIFY(mode && find);
    QVERIFY(!form->findChild<TAeroButton *>("ViewerCommand2"));
    QCOMPARE(mode->Caption(), QStringLiteral("Mode"));
    QCOMPARE(find->Caption(), QStringLiteral("Find"));
    for (const TQuickViewMode next : {qvmBinary, qvmHex, qvmText}) {
        QTest::mouseClick(mode, Qt::LeftButton);
        QCOMPARE(panel->QuickViewMode(), next);
    }

    // A key typed while a button has the focus reaches the panel once.
    mode->setFocus();
    panel->Scroll(TBigFileScroll::PageDown);
    const qint64 onePage = panel->Position();
    panel->Scroll(TBigFileScroll::Top);
    QTest::keyClick(mode, Qt::Key_PageDown);
    QCOMPARE(panel->Position(), onePage);

    QTest::mouseClick(find, Qt::LeftButton);
    QPointer<QDialog> box = frame->FindDialog1();
    QVERIFY(box && box->isVisible());
    QVERIFY(box->window() != form);
    auto *text = box->findChild<QLineEdit *>();
    text->setText(QStringLiteral("NEEDLE"));
    QSignalSpy done(panel, &TBigFileViewerPanel::FindDone);
    QTest::keyClick(text, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 60000);
    QCOMPARE(done.at(0).at(0).toBool(), true);
    QCOMPARE(panel->Position() % 25, 0);
    QVERIFY(panel->Position() > 99000 && panel->Position() <= 100000);

    // Escape in the find box closes only it; in the panel it closes the window.
    QTest::keyClick(text, Qt::Key_Escape);
    QVERIFY(!box->isVisible());
    QVERIFY(form && form->isVisible());
    QTest::keyClick(panel, Qt::Key_Escape);
    QTRY_VERIFY(!form);
}

void TestBigFileViewer::unopenableFileGivesNoFrame()
{
    const QString path = fTree.file("vanishing.bin", "abc");
    const std::unique_ptr<TZelvoFile> item = diskItem(path);
    TBigFileViewer viewer(nullptr, item.get());
    QVERIFY(QFile::remove(path));
    QVERIFY(!viewer.CreateViewFrame(nullptr));
}

QTEST_MAIN(TestBigFileViewer)
#include "tst_bigfileviewer.moc"
