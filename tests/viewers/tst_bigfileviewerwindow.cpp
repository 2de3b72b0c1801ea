// The big-file viewer in a real viewer window on an X server of the test's own, driven by
// xdotool: Page Down scrolls at once, also while a button has the focus, and only once; the find
// box is a window of its own where Return finds and Escape closes only it; Escape in the panel
// closes the window.
#include "viewers/tbigfileviewer.h"

#include "controls/taerobutton.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "viewers/tbfvframe.h"
#include "viewers/tbigfileviewerpanel.h"
#include "viewers/tviewerform.h"
#include "viewers/tzelvoviewers.h"

#include "tests/common/temptree.h"
#include "tests/common/xdo.h"
#include "tests/common/xvfb.h"

#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTest>

#include <memory>

class TestBigFileViewerWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void keysInTheWindow();

private:
    TempTree fTree;
};

void TestBigFileViewerWindow::initTestCase()
{
    InitializeDiskFiles();
    RegisterBigFileViewer();
}

void TestBigFileViewerWindow::cleanupTestCase()
{
    GlobalViewers().CloseViewerForms();
    FinalizeDiskFiles();
}

void TestBigFileViewerWindow::keysInTheWindow()
{
    QByteArray content;
    for (int i = 0; i < 5000; ++i)
        content += QByteArray::number(i).rightJustified(6, '0') + " a line of the log\n";
    content.replace(100000, 6, "NEEDLE");
    const std::unique_ptr<TZelvoFile> item(
        TZelvoDiskFile::CreateFromZelvoPath(fTree.file("view.log", content), perExists));
    QVERIFY(GlobalViewers().OpenViewer(nullptr, item.get(), nullptr));
    QPointer<TViewerForm> form = GlobalViewers().ViewerForms().front();
    auto *frame = form->findChild<TBFVFrame *>();
    QVERIFY(frame);
    TBigFileViewerPanel *panel = frame->BFV();
    QTRY_VERIFY_WITH_TIMEOUT(form->isActiveWindow(), 60000);
    QTRY_VERIFY(panel->hasFocus());

    panel->Scroll(TBigFileScroll::PageDown);
    const qint64 onePage = panel->Position();
    panel->Scroll(TBigFileScroll::PageDown);
    const qint64 twoPages = panel->Position();
    panel->Scroll(TBigFileScroll::Top);
    QVERIFY(onePage > 0 && twoPages > onePage);

    QVERIFY(Xdo::Run({"key", "Next"}));
    QVERIFY(Xdo::Send({}));
    QCOMPARE(panel->Position(), onePage);

    auto *mode = form->findChild<TAeroButton *>("ViewerCommand0");
    auto *find = form->findChild<TAeroButton *>("ViewerCommand1");
    QVERIFY(mode && find);
    mode->setFocus();
    QTRY_VERIFY(mode->hasFocus());
    QVERIFY(Xdo::Run({"key", "Next"}));
    QVERIFY(Xdo::Send({}));
    QCOMPARE(panel->Position(), twoPages);
    QCOMPARE(panel->QuickViewMode(), qvmText);

    // The find box: its own window, active; Return finds, Escape closes only the box.
    const QPoint centre = find->mapToGlobal(find->rect().center());
    QVERIFY(Xdo::Run(
        {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"}));
    QTRY_VERIFY_WITH_TIMEOUT(frame->FindDialog1() && frame->FindDialog1()->isActiveWindow(), 60000);
    QPointer<QDialog> box = frame->FindDialog1();
    QVERIFY(box->window() != form.data());
    QSignalSpy done(panel, &TBigFileViewerPanel::FindDone);
    QVERIFY(Xdo::Run({"type", "NEEDLE"}));
    QVERIFY(Xdo::Run({"key", "Return"}));
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 60000);
    QCOMPARE(done.at(0).at(0).toBool(), true);
    QVERIFY(panel->Position() > 99000 && panel->Position() <= 100000);
    QVERIFY(Xdo::Run({"key", "Escape"}));
    QVERIFY(Xdo::Send({}));
    QVERIFY(!box->isVisible());
    QVERIFY(form && form->isVisible());

    // Escape in the panel closes the window.
    form->activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(form->isActiveWindow(), 60000);
    panel->setFocus();
    QTRY_VERIFY(panel->hasFocus());
    QVERIFY(Xdo::Run({"key", "Escape"}));
    QTRY_VERIFY_WITH_TIMEOUT(!form, 60000);
}

ZELVO_TEST_MAIN_ON_OWN_DISPLAY(TestBigFileViewerWindow)
#include "tst_bigfileviewerwindow.moc"
