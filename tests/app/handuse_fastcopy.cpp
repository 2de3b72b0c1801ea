// The fast copy as a user meets it: F5 on a folder, the copy dialog with the fast copy's page
// ticked, Enter; the tree arrives whole. The dialog with the page open is saved as a picture
// (fastcopy-dialog.png in the working folder) for a look.
#include "tests/app/handuse.h"

#include "controls/tzelvorollup.h"
#include "foundation/tzelvosettings.h"
#include "mainwindow/tzelvomainform.h"
#include "operations/filecopyfaults.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoprocess.h"
#include "operations/ui/toperationdialog.h"
#include "operations/ui/tprogressitems.h"
#include "specialops/fastcopy/tzelvofastcopyoperation.h"
#include "specialops/ui/tfastcopysettingsframe.h"
#include "tests/common/temptree.h"
#include "tests/common/testgate.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

namespace {

// Names and contents of every file below root.
QMap<QString, QByteArray> contents(const QString &root)
{
    QMap<QString, QByteArray> found;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            found.insert(path.mid(root.size()),
                         QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1));
    }
    return found;
}

} // namespace

class TFastCopyUseTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        SetFileCopyFaultHook({});
        ZelvoSettings().WriteBool(QStringLiteral("UseFastCopy"), false);
    }

    // F5, the page ticked, Enter: the tree arrives whole. With pausing, the copy is held at a
    // gate in its writing while the bar's Pause is clicked: the job is paused, and the bar's
    // Resume lets it finish.
    void f5CopiesThroughTheFastCopy_data()
    {
        QTest::addColumn<bool>("pausing");
        QTest::newRow("straight") << false;
        QTest::newRow("paused on the bar") << true;
    }

    void f5CopiesThroughTheFastCopy()
    {
        QFETCH(bool, pausing);
        TempTree tree;
        for (int i = 0; i < 30; ++i)
            tree.file(QStringLiteral("from/tree/sub%1/file%2.bin").arg(i % 3).arg(i),
                      QByteArray(1000 * i + 1, char('a' + i % 26)));
        // Written in several calls of the engine's largest size, so the pause falls inside it.
        tree.file(QStringLiteral("from/tree/large.bin"), QByteArray(20 * 1048576 + 1, 'L'));
        tree.folder(QStringLiteral("to"));
        std::unique_ptr<TZelvoMainForm> form
            = HandUse::OpenForm(tree.path(QStringLiteral("from")), tree.path(QStringLiteral("to")));
        QVERIFY(form);
        const auto close = qScopeGuard([&form] { HandUse::CloseForm(form); });
        // The window has read the settings: the program's setting is switched on from here.
        ZelvoSettings().WriteBool(QStringLiteral("UseFastCopy"), true);

        // The dialog: its fast copy page shown and ticked, saved as a picture, then Enter.
        bool ticked = false;
        bool answered = false;
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<TOperationDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isActiveWindow() || answered)
                return;
            auto *frame = qobject_cast<TFastCopySettingsFrame *>(dialog->OptionsFrame());
            if (!frame)
                return;
            answered = true;
            watcher.stop();
            ticked = frame->cbUseFastCopy->isChecked();
            dialog->SectionRollUp(TOperationDialog::spExtra)->SetIsOpen(true);
            QApplication::processEvents();
            dialog->grab().save(QStringLiteral("fastcopy-dialog.png"));
            HandUse::Keys({QStringLiteral("Return")});
        });
        watcher.start(20);
        const QPoint point = HandUse::ItemPoint(form->List(0), QStringLiteral("tree"));
        QVERIFY(!point.isNull());
        QVERIFY(HandUse::Click(point));
        TGate gate;
        if (pausing)
            SetFileCopyFaultHook([&gate](TFileCopyStep step, const QByteArray &path, qint64 at) {
                if (step == TFileCopyStep::Write && path.endsWith("large.bin") && at >= 1048576
                    && !gate.Reached())
                    gate.Wait();
                return 0;
            });
        const auto openGate = qScopeGuard([&gate] { gate.Open(); });
        QVERIFY(HandUse::Keys({QStringLiteral("F5")}));
        QVERIFY(HandUse::WaitFor([&] { return answered; }));
        QVERIFY(ticked);
        if (pausing) {
            QVERIFY(HandUse::WaitFor([&] { return gate.Reached(); }));
            QVERIFY(HandUse::WaitFor([] { return GlobalProgressItems()->Count() == 1; }));
            TProgressItem *bar = GlobalProgressItems()->GetItem(0);
            TZelvoProcess *process = GlobalOperationHandler()->GetProcess(0);
            auto *operation = dynamic_cast<TZelvoFastCopyOperation *>(process->Operation());
            QVERIFY(operation);
            const auto clickPause = [bar] {
                QWidget *button = bar->Button(pbtPause);
                return HandUse::WaitFor([button] { return button->isVisible(); })
                       && HandUse::Click(button->mapToGlobal(button->rect().center()));
            };
            QVERIFY(clickPause());
            QVERIFY(HandUse::WaitFor([&] { return operation->FastCopy().Paused(); }));
            QCOMPARE(process->State(), psPaused);
            gate.Open();
            // Resumed, the copy completes (and the process goes with its operation).
            QVERIFY(clickPause());
        }
        QVERIFY(HandUse::WaitFor([&] {
            return GlobalOperationHandler()->ProcessCount() == 0
                   && contents(tree.path(QStringLiteral("to/tree")))
                          == contents(tree.path(QStringLiteral("from/tree")));
        }));
    }
};

std::unique_ptr<QObject> NewFastCopyUseTests()
{
    return std::make_unique<TFastCopyUseTests>();
}

#include "handuse_fastcopy.moc"
