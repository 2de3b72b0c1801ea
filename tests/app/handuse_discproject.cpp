// The disc project as a user meets it: the disc project command in the right panel (its bar under
// the list), F5 of a folder from the left panel into it, Record to Iso with OK (the image lands in
// the left panel and is read back with isoinfo), and Record onto a pseudo-drive named in
// ZELVO_BURN_DRIVES (the frame lists it once the scan is done; xorriso reads the files back).
// ZELVO_SHOT_DIR names where the pictures of the bar and of the burn frame go.
#include "tests/app/handuse.h"

#include "audio/burner/burnerservice.h"
#include "audio/discproject/tzelvocdproject.h"
#include "audio/ui/tcdrframeimapi.h"
#include "controls/taerobutton.h"
#include "foundation/languages.h"
#include "mainwindow/tzelvomaincommands.h"
#include "mainwindow/tzelvomainform.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/ui/toperationdialog.h"
#include "operations/zelvooperationslog.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvopanels.h"
#include "tests/common/temptree.h"
#include "tools/tzelvobarcontrol.h"
#include "tools/tzelvobarmanager.h"
#include "tools/tzelvocdprojecttool.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using HandUse::Click;
using HandUse::CloseForm;
using HandUse::Keys;
using HandUse::OpenForm;
using HandUse::WaitFor;

namespace {

QString shotPath(const QString &name)
{
    const QString folder = qEnvironmentVariable("ZELVO_SHOT_DIR");
    return QDir(folder.isEmpty() ? QDir::tempPath() : folder).filePath(name);
}

bool shoot(QWidget *widget, const QString &name)
{
    widget->window()->repaint();
    QGuiApplication::sync();
    HandUse::Settle();
    QScreen *screen = widget->screen();
    const QRect area = widget->window()->frameGeometry().intersected(screen->geometry());
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .save(shotPath(name));
}

QStringList isoFiles(const QString &image)
{
    QProcess isoinfo;
    isoinfo.start(QStringLiteral("isoinfo"),
                  {QStringLiteral("-J"), QStringLiteral("-f"), QStringLiteral("-i"), image});
    if (!isoinfo.waitForFinished(120000))
        return {QStringLiteral("<isoinfo failed>")};
    QStringList files;
    for (const QString &line : QString::fromUtf8(isoinfo.readAllStandardOutput()).split(u'\n'))
        if (line.endsWith(QLatin1String(".txt")))
            files << line;
    files.sort();
    return files;
}

QPoint centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// What has the keyboard and what is modal, for a step that waited in vain.
QString activeWindows()
{
    const auto name = [](QWidget *w) {
        return w ? QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName()
                 : QStringLiteral("none");
    };
    return QStringLiteral("active window: ") + name(QApplication::activeWindow())
           + QStringLiteral(", modal: ") + name(QApplication::activeModalWidget());
}

// OK in the operation dialog once it is the active window (and, for the burn, once ready()).
class TConfirm : public QObject
{
public:
    explicit TConfirm(std::function<bool(TOperationDialog *)> ready = {})
        : fReady(std::move(ready))
    {
        connect(&fTimer, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<TOperationDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isActiveWindow() || Done)
                return;
            if (fReady && !fReady(dialog))
                return;
            Done = true;
            fTimer.stop();
            // The OK button as a hand clicks it (the keyboard may sit in the drive list). The
            // dialog closes with it and leaves no window of ours with the keyboard: the test waits
            // for what the operation does.
            for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
                if (button->isVisible() && button->text().remove(u'&') == QLatin1String("OK")) {
                    HandUse::XdoWithoutMarker(HandUse::ClickArguments(centreOf(button)));
                    return;
                }
            }
            HandUse::XdoWithoutMarker({QStringLiteral("key"), QStringLiteral("Return")});
        });
        fTimer.start(50);
    }
    bool Done = false;

private:
    std::function<bool(TOperationDialog *)> fReady;
    QTimer fTimer;
};

class TDiscProjectUseTests : public QObject
{
    Q_OBJECT

    QTemporaryDir fDrives;
    QString drive() const { return fDrives.filePath(QStringLiteral("burn.iso")); }

private Q_SLOTS:
    void initTestCase()
    {
        // Named before the burner service's first scan in this process.
        qputenv("ZELVO_BURN_DRIVES", (QStringLiteral("stdio:") + drive()).toLocal8Bit());
        QFile::remove(DefaultProjectFileName());
    }

    void projectToImageAndDisc()
    {
        TempTree tree;
        tree.file(QStringLiteral("left/Album/one.txt"), "one");
        tree.file(QStringLiteral("left/Album/sub/two.txt"), "two");
        tree.folder(QStringLiteral("right"));
        std::unique_ptr<TZelvoMainForm> form
            = OpenForm(tree.path(QStringLiteral("left")), tree.path(QStringLiteral("right")));
        QVERIFY(form);
        TZelvoPanels *panels = form->Panels();
        TZelvoListView *left = panels->LeftPanel()->ListView();
        TZelvoListView *right = panels->RightPanel()->ListView();

        // The command in the right panel.
        QVERIFY(Click(right->viewport()->mapToGlobal(
            QPoint(right->viewport()->width() / 2, right->viewport()->height() - 10))));
        QVERIFY(WaitFor([&] { return form->ActiveList() == right; }));
        TZelvoBarItem *command = form->Commands()->Item(QStringLiteral("btnCDProject"));
        QVERIFY(command && command->Enabled());
        command->Action()->trigger();
        QVERIFY(WaitFor([&] {
            return HandUse::Listed(right)
                   && right->FolderItem()->ZelvoPath() == TZelvoCDProject::DefaultRoot;
        }));
        TZelvoPanel *rightPanel = panels->RightPanel();
        QVERIFY(WaitFor([&] {
            auto *tool = rightPanel->Tools().LocateToolFrame<TZelvoCDProjectTool>();
            return tool && tool->Frame() && tool->Frame()->isVisible();
        }));
        TZelvoCDProjectFrame *bar
            = rightPanel->Tools().LocateToolFrame<TZelvoCDProjectTool>()->Frame();
        QVERIFY(shoot(bar, QStringLiteral("disc-project-bar.png")));

        // F5 of the folder from the left panel.
        QVERIFY(Click(HandUse::ItemPoint(left, QStringLiteral("Album"))));
        QVERIFY(WaitFor([&] { return HandUse::FocusedName(left) == QStringLiteral("Album"); }));
        {
            TConfirm ok;
            QVERIFY(Keys({QStringLiteral("F5")}));
            QVERIFY(WaitFor([&] { return ok.Done; }));
        }
        QVERIFY(WaitFor(
            [&] {
                return GlobalOperationHandler()->ProcessCount() == 0 && HandUse::Listed(right)
                       && !HandUse::ItemPoint(right, QStringLiteral("Album")).isNull();
            },
            60000));

        // Record to Iso: the image goes to the other panel's folder.
        {
            TConfirm ok;
            QVERIFY(Click(centreOf(bar->btnRecordIso)));
            // Writing the image runs under the sanitizers; on a busy machine that is slow.
            QVERIFY2(WaitFor([&] { return ok.Done; }, 300000), qPrintable(activeWindows()));
        }
        QString image;
        QVERIFY(WaitFor(
            [&] {
                const QStringList images
                    = QDir(tree.path(QStringLiteral("left"))).entryList({QStringLiteral("*.iso")});
                if (images.isEmpty() || GlobalOperationHandler()->ProcessCount() != 0)
                    return false;
                image = tree.path(QStringLiteral("left/") + images.first());
                return true;
            },
            120000));
        QCOMPARE(isoFiles(image), (QStringList{"/Album/one.txt", "/Album/sub/two.txt"}));

        // Record onto the pseudo-drive: OK once the frame listed it.
        bool shot = false;
        {
            TConfirm ok([&shot](TOperationDialog *dialog) {
                auto *frame = dialog->findChild<TCDRFrameIMAPI *>();
                if (!frame || frame->Scanning() || frame->cbDrives->count() == 0
                    || frame->Label4->text() != GetLangText(40856))
                    return false;
                // Painted by the program itself: a screen grab would wait for input markers
                // while the click that opened the dialog still waits for its own.
                shot = dialog->grab().save(shotPath(QStringLiteral("burn-frame.png")));
                return true;
            });
            // The dialog that opens waits for the drive scan: a marker after the click may come
            // only after that, so none is sent; the dialog's OK is waited for.
            QVERIFY(HandUse::XdoWithoutMarker(HandUse::ClickArguments(centreOf(bar->btnRecord))));
            QVERIFY(WaitFor([&] { return ok.Done; }, 120000));
        }
        QVERIFY(shot);
        const bool burnt = WaitFor(
            [&] {
                return GlobalOperationHandler()->ProcessCount() == 0 && QFile::exists(drive())
                       && isoFiles(drive()).size() == 2;
            },
            120000);
        QFile log(OperationsLogFileName());
        QVERIFY2(burnt,
                 log.open(QIODevice::ReadOnly) ? log.readAll().right(3000).constData() : "no log");
        QProcess xorriso;
        xorriso.start(QStringLiteral("xorriso"),
                      {QStringLiteral("-indev"),
                       drive(),
                       QStringLiteral("-osirrox"),
                       QStringLiteral("on"),
                       QStringLiteral("-extract"),
                       QStringLiteral("/"),
                       tree.path(QStringLiteral("back"))});
        QVERIFY(xorriso.waitForFinished(120000));
        QCOMPARE(tree.read(QStringLiteral("back/Album/sub/two.txt")), QByteArray("two"));

        // New for a CD, then Record to Iso of the empty project: an image without files.
        const QStringList before
            = QDir(tree.path(QStringLiteral("left"))).entryList({QStringLiteral("*.iso")});
        bar->PopupMenu1->actions().at(1)->trigger();
        QVERIFY(WaitFor([&] {
            return HandUse::Listed(right)
                   && HandUse::ItemPoint(right, QStringLiteral("Album")).isNull();
        }));
        {
            // The bar is laid out again for the new project: that is handled before the click.
            // (No marker: since the last dialog closed no window of ours has the keyboard.)
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            TConfirm ok;
            QVERIFY(Click(centreOf(bar->btnRecordIso)));
            // Writing the image runs under the sanitizers; on a busy machine that is slow.
            QVERIFY2(WaitFor([&] { return ok.Done; }, 300000), qPrintable(activeWindows()));
        }
        QString empty;
        QVERIFY(WaitFor(
            [&] {
                const QStringList images
                    = QDir(tree.path(QStringLiteral("left"))).entryList({QStringLiteral("*.iso")});
                for (const QString &name : images)
                    if (!before.contains(name))
                        empty = tree.path(QStringLiteral("left/") + name);
                return !empty.isEmpty() && GlobalOperationHandler()->ProcessCount() == 0;
            },
            120000));
        QVERIFY(isoFiles(empty).isEmpty());
        CloseForm(form);
    }

    void cleanupTestCase() { QFile::remove(DefaultProjectFileName()); }
};

} // namespace

std::unique_ptr<QObject> NewDiscProjectUseTests()
{
    return std::make_unique<TDiscProjectUseTests>();
}

#include "handuse_discproject.moc"
