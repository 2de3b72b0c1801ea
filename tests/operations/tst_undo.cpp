/*
 * Runs undo and redo steps against real files in a temporary tree and judges them by what the
 * files, the trash and the stored history hold afterwards. A test builds a history on one XML
 * file, adds a group, puts steps in it, then calls ExecuteUndo or ExecuteRedo on a step and looks
 * at its mode and state. Restart tests save from one history object in an inner block and read the
 * same file with a second object, so the two share nothing but the file. The trash is shared
 * through XDG_DATA_HOME, which has to point into the current tree before a test trashes anything.
 */
#include "foundation/tmainthreadcallqueue.h"
#include "foundation/ttreefilernode.h"
#include "operations/tzelvoundo.h"
#include "platform/entrypaths.h"
#include "platform/rawfiles.h"
#include "platform/trash.h"
#include "tests/common/temptree.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <thread>

namespace {

QByteArray bytes(const QString &path)
{
    return Platform::PathBytes(path);
}

// Passes a limit of 1 << 20 bytes (1 MiB) and drops the status, so callers can judge only by the
// content they get. AT_FDCWD matters for relative paths alone; an absolute path ignores it.
QByteArray readBytes(const QByteArray &path)
{
    QByteArray content;
    Platform::ReadSmallFileAt(AT_FDCWD, path, 1 << 20, content);
    return content;
}

// Takes one of two ways: a path that survives conversion to text is written with QFile, any other
// is created by its raw bytes relative to its opened parent folder. A failing QVERIFY or QCOMPARE
// in here returns from this helper only; the calling test goes on, although it is marked as
// failed.
void writeBytes(const QByteArray &path, const QByteArray &content)
{
    QFile file(Platform::PathText(path));
    if (Platform::IsTextRoundTrip(path)) {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return;
    }
    int fd = -1;
    // Declared before the folder is opened and given the descriptor right after, so that it is
    // still held when the file is created relative to dirFd.
    Platform::ScopedFd folder;
    int dirFd = -1;
    QCOMPARE(Platform::OpenFolderPath(Platform::FolderOfPathBytes(path), dirFd), 0);
    folder.reset(dirFd);
    QCOMPARE(Platform::CreateNewFile(dirFd, Platform::NameOfPathBytes(path), 0644, fd), 0);
    Platform::ScopedFd out(fd);
    QCOMPARE(Platform::WriteAllBytes(fd, content), 0);
}

// A group of one step in a fresh history, unlocked, as a finished process leaves it.
TZelvoUndoGroup *groupWith(TZelvoUndo &history, std::unique_ptr<TZelvoUndoItem> item)
{
    // The step is moved into the group, so tests reach it again through GetItem(0). The returned
    // pointer is good only as long as the history keeps the group.
    TZelvoUndoGroup *group = history.Add(false);
    group->Add(std::move(item));
    return group;
}

} // namespace

class tst_Undo : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempTree> fTree;

    QByteArray at(const QString &relative) const { return bytes(fTree->path(relative)); }
    // Histories opened within one test share this path, which is what lets a second TZelvoUndo
    // stand for the program after a restart.
    QString historyFile() const { return fTree->path(QStringLiteral("ZelvoUndo.xml")); }

private slots:
    // QtTest calls this before each test function and again before each data row, so rows do not
    // see each other's files. The tree has to exist before the variable is set, because the value
    // is a path inside it.
    void init()
    {
        fTree = std::make_unique<TempTree>();
        // The home trash lies in the test's own tree, on the volume of the files it trashes.
        qputenv("XDG_DATA_HOME", fTree->path(QStringLiteral("data")).toUtf8());
        fTree->folder(QStringLiteral("data"));
    }

    void cleanup() { fTree.reset(); }

    // Each undo checked by what the files hold afterwards.
    void moveBackNeverOverwrites()
    {
        TZelvoUndo history(historyFile());
        fTree->file(QStringLiteral("b/x.txt"), "moved");
        fTree->file(QStringLiteral("a/x.txt"), "came later");
        TZelvoUndoGroup *group = groupWith(
            history, std::make_unique<TZelvoUndoItemMove>(at("b/x.txt"), at("a/x.txt")));
        TZelvoUndoItem *step = group->GetItem(0);
        QVERIFY(!step->ExecuteUndo());
        QCOMPARE(step->State(), usFailed);
        // A failed undo is recorded in the state alone. The mode stays at umUndo because nothing
        // was moved.
        QCOMPARE(step->Mode(), umUndo);
        QCOMPARE(fTree->read(QStringLiteral("a/x.txt")), QByteArray("came later"));
        QCOMPARE(fTree->read(QStringLiteral("b/x.txt")), QByteArray("moved"));
    }

    void renameUndoAndRedo()
    {
        TZelvoUndo history(historyFile());
        fTree->file(QStringLiteral("new.txt"), "content");
        // A rename is a move step too, from the present name new.txt back to old.txt.
        TZelvoUndoGroup *group = groupWith(
            history, std::make_unique<TZelvoUndoItemMove>(at("new.txt"), at("old.txt")));
        TZelvoUndoItem *step = group->GetItem(0);
        QVERIFY(step->ExecuteUndo());
        QCOMPARE(step->Mode(), umRedo);
        QCOMPARE(step->LastAction(), umUndo);
        QCOMPARE(fTree->read(QStringLiteral("old.txt")), QByteArray("content"));
        QVERIFY(!fTree->exists(QStringLiteral("new.txt")));
        // Undo again is refused by the mode and changes nothing.
        QVERIFY(!step->ExecuteUndo());
        // The refused call also resets the last action: it was umUndo after the first undo and is
        // umNone now, so a caller can tell that this call did nothing.
        QCOMPARE(step->LastAction(), umNone);
        QVERIFY(step->ExecuteRedo());
        QCOMPARE(step->Mode(), umUndo);
        QCOMPARE(fTree->read(QStringLiteral("new.txt")), QByteArray("content"));
        QVERIFY(!fTree->exists(QStringLiteral("old.txt")));
    }

    // A path trashed twice: the version the step recorded comes back, the other stays trashed.
    void deleteOfPathTrashedTwice_data()
    {
        // Both rows expect the same outcome; they differ only in whether the step is given the
        // path of its trash entry or an empty one.
        QTest::addColumn<bool>("recordEntry");
        QTest::newRow("entry recorded") << true;
        QTest::newRow("found by the time of deletion") << false;
    }
    void deleteOfPathTrashedTwice()
    {
        QFETCH(bool, recordEntry);
        TZelvoUndo history(historyFile());
        const QByteArray path = at("doc.txt");
        fTree->file(QStringLiteral("doc.txt"), "first");
        Platform::TrashEntry first;
        QCOMPARE(Platform::MoveToTrash(path, &first), 0);
        // Made between the two deletions, so the step belongs to the first. With an empty entry
        // path it has to find "first" although a second entry has the same original path.
        auto step = std::make_unique<TZelvoUndoItemDelete>(
            path, recordEntry ? first.FilesPath() : QByteArray());
        fTree->file(QStringLiteral("doc.txt"), "second");
        Platform::TrashEntry second;
        QCOMPARE(Platform::MoveToTrash(path, &second), 0);
        // The second deletion happened an hour later as its info file tells.
        {
            // Without this both deletions could carry the same second, and the date could not tell
            // them apart. The file is closed after reading because an open QFile cannot be opened
            // again for writing, and the block ends before the trash is listed so that the new
            // text is on disk.
            QFile info(Platform::PathText(second.InfoPath()));
            QVERIFY(info.open(QIODevice::ReadOnly));
            QByteArray text = info.readAll();
            info.close();
            const QByteArray later
                = QDateTime::currentDateTime().addSecs(3600).toString(Qt::ISODate).toUtf8();
            // "DeletionDate=" has 13 characters, and a date such as 2024-05-01T10:00:00 has 19, so
            // the new date replaces the old one in place and the rest of the file stays as it was.
            text.replace(text.indexOf("DeletionDate=") + 13, 19, later.left(19));
            QVERIFY(info.open(QIODevice::WriteOnly | QIODevice::Truncate));
            info.write(text);
        }
        TZelvoUndoGroup *group = groupWith(history, std::move(step));
        // Comes after the trash has changed and before the undo that needs an entry from it; the
        // same order is kept after the redo below.
        history.UpdateRecycleBinList();
        QVERIFY(group->GetItem(0)->ExecuteUndo());
        QCOMPARE(fTree->read(QStringLiteral("doc.txt")), QByteArray("first"));
        QCOMPARE(readBytes(second.FilesPath()), QByteArray("second"));
        // Redo trashes it again; undo brings back that same entry.
        QVERIFY(group->GetItem(0)->ExecuteRedo());
        QVERIFY(!fTree->exists(QStringLiteral("doc.txt")));
        history.UpdateRecycleBinList();
        QVERIFY(group->GetItem(0)->ExecuteUndo());
        QCOMPARE(fTree->read(QStringLiteral("doc.txt")), QByteArray("first"));
    }

    void copyEditedSinceAsks()
    {
        TZelvoUndo history(historyFile());
        QList<TZelvoUndoQuestion> asked;
        bool answer = false;
        // The handler reads answer at the time of the call, so one handler first declines and
        // later agrees.
        history.OnAsk = [&](TZelvoUndoQuestion question, const QString &) {
            asked << question;
            return answer;
        };
        fTree->file(QStringLiteral("copy.txt"), "copied");
        TZelvoUndoGroup *group
            = groupWith(history, std::make_unique<TZelvoUndoItemCopy>(at("copy.txt")));
        // Written after the step was made, and with 12 bytes instead of 6, so the file differs in
        // size and not only in time.
        fTree->file(QStringLiteral("copy.txt"), "edited later");
        TZelvoUndoItem *step = group->GetItem(0);
        QVERIFY(!step->ExecuteUndo());
        QCOMPARE(asked, QList<TZelvoUndoQuestion>{TZelvoUndoQuestion::ChangedSince});
        QCOMPARE(fTree->read(QStringLiteral("copy.txt")), QByteArray("edited later"));
        // Declining leaves the step undoable, which is why the second attempt below can succeed on
        // the same object.
        QCOMPARE(step->Mode(), umUndo);

        answer = true;
        QVERIFY(step->ExecuteUndo());
        QVERIFY(!fTree->exists(QStringLiteral("copy.txt")));
        // Undo keeps the file at TempPath, and it is the edited content that is kept, so the redo
        // brings back the edit and not the text first copied. The cast holds because the group's
        // only step was made as a TZelvoUndoItemCopy.
        QCOMPARE(readBytes(static_cast<TZelvoUndoItemCopy *>(step)->TempPath()),
                 QByteArray("edited later"));
        QVERIFY(step->ExecuteRedo());
        QCOMPARE(fTree->read(QStringLiteral("copy.txt")), QByteArray("edited later"));
    }

    // Undone into the trash; once the trash is emptied the check finds the step invalid.
    void createUndoneThenTrashEmptied()
    {
        TZelvoUndo history(historyFile());
        fTree->file(QStringLiteral("made.txt"), "made");
        TZelvoUndoGroup *group
            = groupWith(history, std::make_unique<TZelvoUndoItemCreate>(at("made.txt")));
        TZelvoUndoItem *step = group->GetItem(0);
        QVERIFY(step->ExecuteUndo());
        QVERIFY(!fTree->exists(QStringLiteral("made.txt")));
        const QList<Platform::TrashEntry> trashed = Platform::ListTrash();
        // Exactly one entry can be expected because the trash lies in this test's own tree.
        QCOMPARE(trashed.size(), 1);
        QCOMPARE(trashed[0].originalPath, at("made.txt"));
        QCOMPARE(readBytes(trashed[0].FilesPath()), QByteArray("made"));

        // Check only starts the work. State and mode are read after WaitForCheck has returned
        // true, here within 10 seconds.
        history.Check();
        QVERIFY(history.WaitForCheck(10000));
        QCOMPARE(step->State(), usSucces);
        QCOMPARE(group->Mode(), umRedo);

        QCOMPARE(Platform::RemoveFromTrash(trashed[0]), 0);
        history.Check();
        QVERIFY(history.WaitForCheck(10000));
        // With its trash entry gone the step has nothing to bring back. One invalid step is enough
        // to turn the group's mode to umNone, and redo is refused.
        QCOMPARE(step->State(), usInvalid);
        QCOMPARE(group->Mode(), umNone);
        QVERIFY(!step->ExecuteRedo());
    }

    void createdFolderOnlyWhileEmpty()
    {
        TZelvoUndo history(historyFile());
        fTree->file(QStringLiteral("made/inside.txt"), "keep");
        fTree->folder(QStringLiteral("empty"));
        // The second argument of AddCreate marks a folder. Step 0 is a folder with a file in it,
        // step 1 an empty one.
        TZelvoUndoGroup *group = history.Add(false);
        group->AddCreate(at("made"), true);
        group->AddCreate(at("empty"), true);
        QVERIFY(!group->GetItem(0)->ExecuteUndo());
        QCOMPARE(fTree->read(QStringLiteral("made/inside.txt")), QByteArray("keep"));
        QVERIFY(group->GetItem(1)->ExecuteUndo());
        QVERIFY(!fTree->exists(QStringLiteral("empty")));
        QVERIFY(group->GetItem(1)->ExecuteRedo());
        QVERIFY(QFileInfo(fTree->path(QStringLiteral("empty"))).isDir());
        // Step 0 was refused and is still at umUndo; step 1 went to umRedo and back. Both agree
        // again, so the group can be undone.
        group->UpdateGroupMode();
        QCOMPARE(group->Mode(), umUndo);
    }

    // A name that is not UTF-8 survives the file and is undone by its own bytes.
    void rawNameThroughTheFile()
    {
        // The byte 0xE9 followed by a newline is not valid UTF-8, and the newline itself has to
        // come through the XML unchanged as well.
        const QByteArray name = at("") + "/caf\xe9\n.txt";
        writeBytes(name, "latin-1 name");
        {
            TZelvoUndo history(historyFile());
            history.Add(false)->AddCreate(name, false);
            QVERIFY(history.Save());
        }
        TZelvoUndo history(historyFile());
        QVERIFY(history.Read());
        QCOMPARE(history.Count(), 1);
        auto *step = static_cast<TZelvoUndoItemCreate *>(history.GetGroup(0)->GetItem(0));
        QCOMPARE(step->Path(), name);
        // Asked of the step read back from the file, so the stamp has to be stored along with the
        // path.
        QVERIFY(step->HasStamp());
        QVERIFY(step->ExecuteUndo());
        QVERIFY(!Platform::EntryExists(name));
        QVERIFY(step->ExecuteRedo());
        QCOMPARE(readBytes(name), QByteArray("latin-1 name"));
    }

    // A restart keeps move, create and delete steps of the last day; copies and created folders
    // are not brought back, and a group left without steps is dropped.
    void restartKeepsTheLastDay_data()
    {
        QTest::addColumn<int>("hoursLater");
        QTest::addColumn<int>("groups");
        QTest::newRow("same day") << 12 << 1;
        QTest::newRow("two days later") << 48 << 0;
    }
    void restartKeepsTheLastDay()
    {
        QFETCH(int, hoursLater);
        QFETCH(int, groups);
        const QDateTime start = QDateTime::currentDateTime();
        {
            TZelvoUndo history(historyFile());
            // Set before any group is added so that the groups are dated by the fixed start time
            // and not by the real clock.
            history.Clock = [start] {
                return start;
            };
            TZelvoUndoGroup *mixed = history.Add(false);
            // None of these paths exists on disk, so reading must not drop a step merely because
            // its file is absent.
            mixed->AddMove(at("n"), at("r"));
            mixed->AddCopy(at("c"));
            mixed->AddCreate(at("f"), true);
            mixed->AddCreate(at("made"), false);
            mixed->AddDelete(at("d"), QByteArray());
            TZelvoUndoGroup *copies = history.Add(false);
            copies->AddCopy(at("c2"));
            QVERIFY(history.Save());
        }
        TZelvoUndo history(historyFile());
        // The shifted clock has to be in place before Read, which decides by age: 12 hours keep
        // the group, 48 hours drop it.
        history.Clock = [start, hoursLater] {
            return start.addSecs(hoursLater * 3600);
        };
        QVERIFY(history.Read());
        QCOMPARE(history.Count(), groups);
        // The last number given out is stored apart from the groups: it is 2 although group 2 held
        // only copies and is gone, and even when no group is left. NextID then gives 3, so a
        // dropped group's number is not used again.
        QCOMPARE(history.LastID(), 2);
        if (groups == 0)
            return;
        TZelvoUndoGroupPtr group = history.GetGroup(0);
        QCOMPARE(group->ID(), 1);
        QCOMPARE(group->Locked(), false);
        QStringList classes;
        for (int i = 0; i < group->Count(); ++i)
            classes << group->GetItem(i)->ClassName();
        QCOMPARE(classes,
                 QStringList({QStringLiteral("TZelvoUndoItemMove"),
                              QStringLiteral("TZelvoUndoItemCreate"),
                              QStringLiteral("TZelvoUndoItemDelete")}));
        QCOMPARE(history.NextID(), 3);
    }

    void storedGroupNumbers()
    {
        TTreeFilerNode tree;
        tree.WriteInt64(QStringLiteral("LastID"), 20);
        // Builds a date as a count of days in local time: milliseconds since 1970 divided by those
        // in a day, shifted so that 1970-01-01 is day 25569, plus the offset from UTC. At UTC+2
        // that offset adds 7200 / 86400, about 0.083 of a day. A present date keeps the groups
        // from being dropped as too old.
        const double now = QDateTime::currentDateTime().toMSecsSinceEpoch() / 86400000.0 + 25569.0
                           + QDateTime::currentDateTime().offsetFromUtc() / 86400.0;
        const QStringList ids{QStringLiteral("12"), QStringLiteral("abc")};
        for (int i = 0; i < ids.size(); ++i) {
            // The groups get the indexes 0 and 2, and the gap must not end the reading early: both
            // are expected below.
            TTreeFilerNode *group = tree.GetNodes(QStringLiteral("Group"), i * 2);
            group->WriteDouble(QStringLiteral("DateTime"), now);
            group->WriteString(QStringLiteral("UndoGroup"), ids[i]);
            TTreeFilerNode *step = group->GetNodes(QStringLiteral("Items"), 0);
            // The class name is written in lower case on purpose; the step must still be
            // recognised. The second item's class is unknown and is skipped, so group 12 ends up
            // with one step.
            step->WriteString(QStringLiteral("ClassName"), QStringLiteral("tzelvoundoitemmove"));
            step->WriteString(QStringLiteral("NewPath"), QStringLiteral("/x"));
            step->WriteString(QStringLiteral("RestorePath"), QStringLiteral("/y"));
            group->GetNodes(QStringLiteral("Items"), 1)
                ->WriteString(QStringLiteral("ClassName"), QStringLiteral("TNotAStep"));
        }
        QVERIFY(tree.SaveToXML(historyFile()));
        TZelvoUndo history(historyFile());
        QVERIFY(history.Read());
        QCOMPARE(history.Count(), 2);
        QCOMPARE(history.GetGroup(0)->ID(), 12);
        // "abc" is no number, so this group gets the one after the stored LastID: 20 + 1 = 21.
        QCOMPARE(history.GetGroup(1)->ID(), 21);
        QCOMPARE(history.GetGroup(0)->Count(), 1);
    }

    // One huge history must not cost the next start all of it.
    void oversizedHistoryKeepsTheNewest()
    {
        const QByteArray longName = at("") + '/' + QByteArray(200, 'n');
        {
            TZelvoUndo history(historyFile());
            // 40 groups of 800 moves make 32000 steps with two paths of over 200 bytes each, close
            // to 13 MB of path text alone.
            for (int g = 0; g < 40; ++g) {
                TZelvoUndoGroup *group = history.Add(false);
                for (int i = 0; i < 800; ++i)
                    group->AddMove(longName + QByteArray::number(i), longName);
            }
            QVERIFY(history.Save());
        }
        const qint64 size = QFileInfo(historyFile()).size();
        QVERIFY2(size <= TZelvoUndo::MaxFileSize, qPrintable(QString::number(size)));
        // The lower bound catches a save that throws away far more than the limit demands.
        QVERIFY(size > TZelvoUndo::MaxFileSize / 2);
        TZelvoUndo history(historyFile());
        QVERIFY(history.Read());
        QVERIFY(history.Count() > 0 && history.Count() < 40);
        QCOMPARE(history.GetGroup(history.Count() - 1)->ID(), 40);
        // The groups were numbered 1 to 40, so the kept ones must be an unbroken run at the end:
        // with 10 left, the first is 40 - 10 + 1 = 31.
        QCOMPARE(history.GetGroup(0)->ID(), 40 - history.Count() + 1);

        // A file larger than the limit is not read at all.
        QFile file(historyFile());
        QVERIFY(file.open(QIODevice::Append));
        // Blanks after the root element are still valid XML, so it is the size alone that makes
        // Read fail. Adding MaxFileSize bytes to a file that is not empty goes over the limit
        // whatever its size was.
        file.write(QByteArray(TZelvoUndo::MaxFileSize, ' '));
        file.close();
        TZelvoUndo again(historyFile());
        QVERIFY(!again.Read());
        QCOMPARE(again.Count(), 0);
    }

    // Copies are not brought back after a restart; a copy of many files written anyway would
    // fill the file and push out an older move that can be.
    void largeCopyKeepsOlderMoves()
    {
        const QByteArray longName = at("") + '/' + QByteArray(200, 'c');
        {
            TZelvoUndo history(historyFile());
            // The move is group 1 and the older one, so it would be the first to go if the 30000
            // copies, over 6 MB of paths, counted towards the limit.
            history.Add(false)->AddMove(at("moved"), at("before"));
            TZelvoUndoGroup *copy = history.Add(false);
            for (int i = 0; i < 30000; ++i)
                copy->AddCopy(longName + QByteArray::number(i));
            QVERIFY(history.Save());
        }
        // Shows that the copies were left out when saving, not merely skipped when reading.
        QVERIFY(QFileInfo(historyFile()).size() < 10000);
        TZelvoUndo history(historyFile());
        QVERIFY(history.Read());
        QCOMPARE(history.Count(), 1);
        QCOMPARE(history.GetGroup(0)->ID(), 1);
        QCOMPARE(history.GetGroup(0)->Count(), 1);
    }

    // The file is replaced whole: a writer killed at any moment leaves a file that loads.
    void killedWhileSaving()
    {
        for (int round = 0; round < 6; ++round) {
            QProcess helper;
            helper.start(QStringLiteral(ZELVO_UNDOSAVE_HELPER), {historyFile()});
            QVERIFY(helper.waitForStarted());
            // Killed only once this copy has saved: the file of an earlier round is not enough.
            QByteArray out;
            // The output is collected because "saved\n" may arrive split over two reads. The loop
            // also ends when the helper exits or is silent for 120 seconds, hence the second look
            // at the text below.
            while (!out.contains("saved\n") && helper.waitForReadyRead(120000))
                out += helper.readAllStandardOutput();
            QVERIFY2(out.contains("saved\n"), "the helper did not save");
            // A delay of 0 to 199 ms lets the kill land at different points of the helper's work
            // from round to round.
            QTest::qWait(QRandomGenerator::global()->bounded(200));
            ::kill(pid_t(helper.processId()), SIGKILL);
            // The writer must be gone before the file is read, or the history could load while it
            // is still being replaced.
            QVERIFY(helper.waitForFinished(120000));
            TZelvoUndo history(historyFile());
            QVERIFY(history.Read());
            QVERIFY(history.Count() > 0);
        }
    }

    void locksAndClear()
    {
        TZelvoUndo history(historyFile());
        TZelvoUndoGroup *running = history.Add(true);
        running->AddMove(at("a"), at("b"));
        TZelvoUndoGroup *done = history.Add(false);
        done->AddMove(at("c"), at("d"));
        // A group added with true is locked from the start. Lock on a locked group throws, while
        // TryLock reports the same condition by returning false.
        QVERIFY_THROWS_EXCEPTION(EZelvoUndoError, running->Lock());
        QVERIFY(!running->TryLock());
        QVERIFY(done->TryLock());
        // The lock has to be given back first, since Clear keeps locked groups.
        done->Unlock();
        // Succeeds although the running group stays. The history has dropped the other group here,
        // so done must not be used from now on.
        QVERIFY(history.Clear(false));
        QCOMPARE(history.Count(), 1);
        QCOMPARE(history.GetGroup(0).get(), running);
        // Declined: emptying the trash removes nothing and clears nothing.
        running->Unlock();
        // No OnAsk handler is set in this test, so nobody agrees to emptying the trash. The group
        // is unlocked beforehand, so its lock cannot be the reason it stays.
        QVERIFY(!history.Clear(true));
        QCOMPARE(history.Count(), 1);
    }

    // The group takes the mode its steps share. Differing modes or one invalid step give umNone,
    // while a failed step does not count against the group.
    void groupModes_data()
    {
        QTest::addColumn<QList<int>>("modes");
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<int>("expected");
        QTest::newRow("all undo") << QList<int>{umUndo, umUndo} << QList<int>{usNone, usSucces}
                                  << int(umUndo);
        QTest::newRow("all redo") << QList<int>{umRedo, umRedo} << QList<int>{usNone, usFailed}
                                  << int(umRedo);
        QTest::newRow("mixed") << QList<int>{umUndo, umRedo} << QList<int>{usNone, usNone}
                               << int(umNone);
        QTest::newRow("one invalid")
            << QList<int>{umUndo, umUndo} << QList<int>{usNone, usInvalid} << int(umNone);
    }
    void groupModes()
    {
        QFETCH(QList<int>, modes);
        QFETCH(QList<int>, states);
        QFETCH(int, expected);
        // Stands alone without a history, and "/a" and "/b" are never touched: modes and states
        // are set by hand, and UpdateGroupMode is called once all steps are in.
        TZelvoUndoGroup group;
        for (int i = 0; i < modes.size(); ++i) {
            auto step = std::make_unique<TZelvoUndoItemMove>("/a", "/b");
            step->SetMode(TZelvoUndoMode(modes[i]));
            step->SetState(TZelvoUndoState(states[i]));
            group.Add(std::move(step));
        }
        group.UpdateGroupMode();
        QCOMPARE(int(group.Mode()), expected);
    }
};

// Supplies a main with a QCoreApplication, so the tests need no display. The moc file is included
// after the class because Q_OBJECT is used in a source file, and the generated code needs the full
// class definition.
QTEST_GUILESS_MAIN(tst_Undo)
#include "tst_undo.moc"
