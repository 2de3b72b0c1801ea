// Shift+F6 as a user meets it: the batch rename's dialog on the marked photos with its preview,
// typing that changes the preview after the timer's ticks, and OK right after typing, which
// renames with what was typed; and what a batch killed inside a swap left, offered to be put right
// when its folder is shown.
#include "tests/app/handuse.h"

#include "filesystem/tzelvofile.h"
#include "foundation/ui/twidemessageform.h"
#include "mainwindow/tzelvomainform.h"
#include "operations/tzelvooperationhandler.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistview.h"
#include "platform/leftovers.h"
#include "specialops/tsearchreplacepair.h"
#include "specialops/ui/tadvancedrenameframe.h"

#include "tests/common/temptree.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using HandUse::Click;
using HandUse::CloseForm;
using HandUse::OpenForm;
using HandUse::Type;
using HandUse::WaitFor;

namespace {

// xdotool without the marker key that HandUse's calls wait for: for input that closes the
// window it goes to, or opens a modal one, after which no marker could come through at once.
bool rawXdo(const QStringList &arguments)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    return xdotool.waitForStarted()
           && QTest::qWaitFor([&] { return xdotool.state() == QProcess::NotRunning; }, 60000)
           && xdotool.exitCode() == 0;
}

QPoint middleOf(QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

bool mark(TZelvoListView *list, const QStringList &names)
{
    list->ClearSelection();
    for (int i = 0; i < list->ItemCount(); ++i) {
        auto *item = static_cast<TZelvoListItem *>(list->Item(i));
        if (item->File() && names.contains(item->File()->GetName())) {
            list->SetFocusedItem(item);
            list->SetSelected(item, true);
        }
    }
    return HandUse::SelectedNames(list).size() == names.size();
}

// The operation dialog runs modally inside the key press that opens it: work runs inside it once
// it has shown its rename frame, and must close it. False when no such dialog came.
class TDialogWork : public QObject
{
public:
    explicit TDialogWork(std::function<void(TAdvancedRenameFrame *)> work)
        : fWork(std::move(work))
    {
        qApp->installEventFilter(this);
    }
    ~TDialogWork() override { qApp->removeEventFilter(this); }
    bool ran = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!fPosted && event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow() && widget->findChild<TAdvancedRenameFrame *>()) {
                fPosted = true;
                QPointer<QWidget> window(widget);
                QMetaObject::invokeMethod(
                    this,
                    [this, window] {
                        if (!window)
                            return;
                        ran = true;
                        // Keys go to the active window: the dialog must have the keyboard.
                        window->activateWindow();
                        if (!QTest::qWaitForWindowActive(window, 20000))
                            qWarning("The rename dialog did not become active");
                        fWork(window->findChild<TAdvancedRenameFrame *>());
                    },
                    Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    std::function<void(TAdvancedRenameFrame *)> fWork;
    bool fPosted = false;
};

// Each row's old name and what the preview says it becomes ("-": it keeps its name), by name.
QStringList targets(const TAdvancedRenameFrame &frame)
{
    QStringList out;
    for (const auto &pair : frame.Pairs())
        out << pair->Name + QStringLiteral(" > ")
                   + (pair->WillRename && pair->TakesPart ? pair->TargetName : QStringLiteral("-"));
    out.sort();
    return out;
}

class TRenameUseTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shiftF6PreviewsAndTakesTheTypedText()
    {
        TempTree tree;
        for (const char *name : {"IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.jpg", "notes.txt"})
            tree.file(QStringLiteral("left/") + QLatin1String(name), name);
        tree.folder(QStringLiteral("left/album"));
        tree.folder(QStringLiteral("right"));
        std::unique_ptr<TZelvoMainForm> form
            = OpenForm(tree.path(QStringLiteral("left")), tree.path(QStringLiteral("right")));
        QVERIFY(form);
        TZelvoListView *list = form->List(0);
        QVERIFY(mark(list, {"IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.jpg"}));
        // Inside the dialog nothing may stop the test: what goes wrong is noted and checked after.
        QStringList problems;
        const auto expect = [&problems](bool ok, const char *what) {
            if (!ok)
                problems << QLatin1String(what);
            return ok;
        };
        QStringList previewed;
        {
            TDialogWork work([&](TAdvancedRenameFrame *frame) {
                auto *search = frame->findChild<QComboBox *>(QStringLiteral("cbSearch"));
                auto *replace = frame->findChild<QLineEdit *>(QStringLiteral("edReplace"));
                auto *ok = frame->window()->findChild<QPushButton *>(QStringLiteral("BitBtn3"));
                if (!expect(search && replace && ok, "controls"))
                    return;
                expect(frame->Pairs().size() == 3, "three rows");
                // Typed text reaches the preview at the timer's second tick after it.
                expect(Click(middleOf(search)) && Type(QStringLiteral("IMG_"), 20), "typing");
                expect(Click(middleOf(replace)) && Type(QStringLiteral("Photo_"), 20), "typing");
                frame->Timer1Timer();
                frame->Timer1Timer();
                previewed = targets(*frame);
                // OK at once after more typing: the names typed last, not the preview's.
                expect(Click(middleOf(replace)) && HandUse::Keys({QStringLiteral("ctrl+a")})
                           && Type(QStringLiteral("Pic_"), 20),
                       "retyping");
                // The click closes the dialog: no marker key can follow it there.
                const QPoint at = middleOf(ok);
                expect(rawXdo({QStringLiteral("mousemove"),
                               QString::number(at.x()),
                               QString::number(at.y()),
                               QStringLiteral("click"),
                               QStringLiteral("1")}),
                       "OK");
            });
            // The dialog runs modally inside this key press, and the work inside it.
            QVERIFY(rawXdo({QStringLiteral("key"), QStringLiteral("shift+F6")}));
            QVERIFY(WaitFor([&work] { return work.ran; }));
            form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form.get(), 20000));
            QVERIFY(HandUse::Settle());
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u',')));
        QCOMPARE(previewed,
                 (QStringList{"IMG_0001.jpg > Photo_0001.jpg",
                              "IMG_0002.jpg > Photo_0002.jpg",
                              "IMG_0003.jpg > Photo_0003.jpg"}));
        const QString left = tree.path(QStringLiteral("left"));
        QVERIFY(WaitFor([&] {
            return QFileInfo::exists(left + QStringLiteral("/Pic_0003.jpg"))
                   && GlobalOperationHandler()->GetProcessesRunning() == 0;
        }));
        QDir dir(left);
        QCOMPARE(dir.entryList(QDir::Files, QDir::Name),
                 (QStringList{"Pic_0001.jpg",
                              "Pic_0002.jpg",
                              "Pic_0003.jpg",
                              "UndoBatchRename.sh",
                              "notes.txt"}));

        // A preview with renamed, unmatched and excluded rows, as a picture.
        QVERIFY(WaitFor(
            [list] { return !HandUse::ItemPoint(list, QStringLiteral("Pic_0002.jpg")).isNull(); }));
        QVERIFY(mark(list, {"Pic_0001.jpg", "Pic_0002.jpg", "notes.txt", "album"}));
        {
            TDialogWork work([&](TAdvancedRenameFrame *frame) {
                auto *search = frame->findChild<QComboBox *>(QStringLiteral("cbSearch"));
                if (!expect(search != nullptr, "search box"))
                    return;
                expect(Click(middleOf(search)) && Type(QStringLiteral("Pic_"), 20), "typing");
                frame->Timer1Timer();
                frame->Timer1Timer();
                previewed = targets(*frame);
                const QByteArray shot = qgetenv("ZELVO_RENAME_SHOT");
                if (!shot.isEmpty())
                    frame->window()->grab().save(QString::fromLocal8Bit(shot));
                // Cancel closes the dialog (nothing is renamed by this one).
                if (auto *cancel
                    = frame->window()->findChild<QPushButton *>(QStringLiteral("BitBtn4")))
                    cancel->click();
                else
                    expect(false, "Cancel");
            });
            // The dialog runs modally inside this key press, and the work inside it.
            QVERIFY(rawXdo({QStringLiteral("key"), QStringLiteral("shift+F6")}));
            QVERIFY(WaitFor([&work] { return work.ran; }));
            form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form.get(), 20000));
            QVERIFY(HandUse::Settle());
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u',')));
        QCOMPARE(previewed,
                 (QStringList{"Pic_0001.jpg > 0001.jpg",
                              "Pic_0002.jpg > 0002.jpg",
                              "album > -",
                              "notes.txt > -"}));
        CloseForm(form);
    }

    // A batch killed after x stepped aside for a swap with y: entering the folder names the hidden
    // file with what it holds and where it was going, and Finish gives x its name back.
    void leftoverOfAKilledSwapIsOffered()
    {
        TempTree tree;
        tree.file(QStringLiteral("top/left/y"), "Y");
        tree.folder(QStringLiteral("right"));
        const QByteArray left = QFile::encodeName(tree.path(QStringLiteral("top/left")));
        // The killed run, as far as it came: the record, then x's content under the hidden name.
        const pid_t child = ::fork();
        if (child == 0) {
            const QByteArray aside = left + '/' + Platform::RenameAsideName(0);
            const int fd = ::open(aside.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            const bool made = Platform::WriteRenameRecord(aside, "x", left + "/y") == 0 && fd >= 0
                              && ::write(fd, "X", 1) == 1 && ::close(fd) == 0;
            ::_exit(made ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        QString asked;
        HandUse::TSteps steps(
            {{[] { return HandUse::ActiveMessage() != nullptr; },
              [&] {
                  TWideMessageForm *box = HandUse::ActiveMessage();
                  if (auto *text = box->findChild<QLabel *>(QStringLiteral("Message")))
                      asked = text->text();
                  auto *finish = box->findChild<QPushButton *>(QStringLiteral("Yes"));
                  if (finish && finish->text() == QStringLiteral("&Finish"))
                      HandUse::XdoWithoutMarker(HandUse::ClickArguments(middleOf(finish)));
              }}});
        std::unique_ptr<TZelvoMainForm> form
            = OpenForm(tree.path(QStringLiteral("top")), tree.path(QStringLiteral("right")));
        QVERIFY(form);
        QVERIFY(mark(form->List(0), {QStringLiteral("left")}));
        // The question takes the keyboard: no marker key could follow the Return.
        QVERIFY(HandUse::XdoWithoutMarker({QStringLiteral("key"), QStringLiteral("Return")}));
        QVERIFY(WaitFor([&] { return steps.Done == 1 && !HandUse::ActiveMessage(); }));
        QVERIFY2(
            asked.contains(QStringLiteral("\"%1\" holds \"x\", which was being renamed to \"%2\"")
                               .arg(QStringLiteral(".zelvo-rename-%1-0").arg(child),
                                    tree.path(QStringLiteral("top/left/y")))),
            qPrintable(asked));
        QVERIFY(WaitFor([&] { return tree.read(QStringLiteral("top/left/x")) == "X"; }));
        QCOMPARE(QDir(tree.path(QStringLiteral("top/left")))
                     .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{"x", "y"}));
        QCOMPARE(tree.read(QStringLiteral("top/left/y")), QByteArray("Y"));
        CloseForm(form);
    }
};

} // namespace

std::unique_ptr<QObject> NewRenameUseTests()
{
    return std::make_unique<TRenameUseTests>();
}

#include "handuse_rename.moc"
