#include "foundation/languages.h"
#include "operations/tzelvoundo.h"
#include "platform/rawfiles.h"
#include "tests/common/temptree.h"

#include <QRandomGenerator>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// The validity check beside processes that add groups and steps; a program of its own so that
// ThreadSanitizer can run it (the history's other tests fork a writer to kill).
class tst_UndoCheck : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempTree> fTree;

    QByteArray at(const QString &relative) const
    {
        return Platform::PathBytes(fTree->path(relative));
    }
    QString historyFile() const { return fTree->path(QStringLiteral("ZelvoUndo.xml")); }

private slots:
    void initTestCase()
    {
        // The program loads its language on the main thread before any process runs.
        GetLangText(41131);
    }

    void init()
    {
        fTree = std::make_unique<TempTree>();
        qputenv("XDG_DATA_HOME", fTree->path(QStringLiteral("data")).toUtf8());
        fTree->folder(QStringLiteral("data"));
    }

    void cleanup() { fTree.reset(); }

    // Processes add groups and steps on their threads while the main thread undoes, deletes,
    // clears and starts checks; one check runs at a time, and the history goes only after it.
    void checkWhileProcessesRun()
    {
        auto history = std::make_unique<TZelvoUndo>(historyFile());
        fTree->file(QStringLiteral("w/one.txt"), "1");
        std::atomic<bool> stop{false};
        std::vector<std::thread> processes;
        for (int t = 0; t < 3; ++t) {
            processes.emplace_back([&, t] {
                int n = 0;
                while (!stop.load()) {
                    IZelvoUndoGroup *group = history->AddLockedGroup(
                        QStringLiteral("%d"), QStringLiteral("%s"), QString());
                    for (int i = 0; i < 20; ++i)
                        group->AddMove(at("w/none") + QByteArray::number(t * 100000 + n++),
                                       at("w/one.txt"));
                    group->Unlock();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        }
        int checksDone = 0;
        history->OnCheckDone = [&](TZelvoUndoGroup *) {
            ++checksDone;
        };
        const QDeadlineTimer deadline(1500);
        while (!deadline.hasExpired()) {
            history->Check();
            history->Check();
            for (const TZelvoUndoGroupPtr &group : history->Groups()) {
                if (!group->TryLock())
                    continue;
                if (TZelvoUndoItem *step = group->GetItem(0)) {
                    step->ExecuteUndo();
                    step->Delete();
                }
                group->UpdateGroupMode();
                group->Unlock();
            }
            if (QRandomGenerator::global()->bounded(4) == 0)
                history->Clear(false);
            QCoreApplication::processEvents();
        }
        stop.store(true);
        for (std::thread &process : processes)
            process.join();
        history->Check();
        QVERIFY(history->WaitForCheck(20000));
        QVERIFY(checksDone > 0);
        history->Check();
        history.reset(); // stops and waits for the running check
        QCOMPARE(fTree->read(QStringLiteral("w/one.txt")), QByteArray("1"));
    }
};

QTEST_GUILESS_MAIN(tst_UndoCheck)
#include "tst_undocheck.moc"
