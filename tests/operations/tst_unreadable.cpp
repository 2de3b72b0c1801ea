// Copies and moves of a tree that holds a folder its user cannot read, run as an ordinary user
// (root reads everything): the operation ends with errors that name the folder and copies what it
// could read; a move to another volume leaves the unread folder and its files exactly as they were,
// never made writable and never sent to the trash.

#include "copytestsupport.h"

#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "platform/mountinfo.h"
#include "tests/common/otheruser.h"
#include "tests/common/scratchvolume.h"

#include <QDataStream>
#include <QDir>
#include <QFile>

using namespace copytest;

namespace {

constexpr int kTextCompletedWithErrors = 41179;
constexpr int kTextReadFailed = 40379;
constexpr int kTextCompleted = 40206;
constexpr int kTextRestartElevated = 41282;
constexpr int kTextElevationUnavailable = 44956;

QByteArray sha256Of(const QByteArray &path)
{
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly))
        return "unreadable";
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// The folder as root sees it: its mode, and each entry's mode and sha256.
QByteArray folderState(const QByteArray &folder)
{
    struct stat st = {};
    if (::lstat(folder.constData(), &st) != 0)
        return "missing";
    QByteArray state = "mode " + QByteArray::number(st.st_mode & 07777, 8);
    for (const char *name : {"a.txt", "b.txt", "c.txt"}) {
        const QByteArray path = folder + '/' + name;
        if (::lstat(path.constData(), &st) != 0)
            return state + ", " + name + " missing";
        state += QByteArray(", ") + name + ' ' + QByteArray::number(st.st_mode & 07777, 8) + ' '
                 + sha256Of(path);
    }
    return state;
}

QByteArray encodeRun(const TRun &run)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << int(run.start) << run.messages << run.log;
    return bytes;
}

TRun decodeRun(const QByteArray &bytes)
{
    TRun run;
    QDataStream stream(bytes);
    int start = 0;
    stream >> start >> run.messages >> run.log;
    run.start = TStartOperationResult(start);
    return run;
}

} // namespace

class tst_Unreadable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        ScratchVolume::PrepareNamespace();
        initModules(fSettings);
        // The other user writes "Operations.log" there.
        QVERIFY(otheruser::GiveTree(QFile::encodeName(fSettings.path())));
        // Loaded before the other user's child starts, which inherits it: the texts compared
        // below must name the folder.
        QCOMPARE(GetLangText(kTextReadFailed), QStringLiteral("Cannot read from %s"));
    }
    void cleanupTestCase() { finalizeModules(); }

    void unreadableFolderInTree_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("answer"); // to the error: "OK", "Abort", or "non-stop"
        for (const int operation : {int(otCopy), int(otMove)}) {
            const char *name = operation == otCopy ? "copy" : "move to another volume";
            QTest::addRow("%s, r--", name) << operation << 0400 << QStringLiteral("OK");
            QTest::addRow("%s, -wx", name) << operation << 0300 << QStringLiteral("OK");
            QTest::addRow("%s, ---", name) << operation << 0 << QStringLiteral("OK");
        }
        QTest::addRow("copy, ---, aborted") << int(otCopy) << 0 << QStringLiteral("Abort");
        QTest::addRow("move, ---, non-stop") << int(otMove) << 0 << QStringLiteral("non-stop");
    }

    void unreadableFolderInTree()
    {
        QFETCH(int, operation);
        QFETCH(int, mode);
        QFETCH(QString, answer);
        TempTree tree;
        const QByteArray base = Platform::PathBytes(tree.path());
        const QByteArray okContent = randomBytes(64 * 1024);
        writeFile(base + "/src/tree/ok.txt", okContent);
        writeFile(base + "/src/tree/sub/keep.txt", "keep");
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            writeFile(base + "/src/tree/locked/" + name, randomBytes(4096 + name[0]));
        tree.folder(QStringLiteral("data"));

        // A move goes to another volume: that is where the sources are deleted after the copy.
        ScratchVolume volume;
        QString destination = tree.folder(QStringLiteral("dst"));
        if (operation == otMove) {
            QString why;
            if (!volume.otherVolume(tree.path(), why))
                QSKIP(qPrintable(why));
            destination = volume.path();
        }
        QVERIFY(otheruser::GiveTree(base));
        QVERIFY(otheruser::GiveTree(QFile::encodeName(destination)));
        const QByteArray locked = base + "/src/tree/locked";
        QCOMPARE(::chmod(locked.constData(), mode_t(mode)), 0);
        const QByteArray before = folderState(locked);

        bool ran = false;
        const TRun run = decodeRun(otheruser::Run(
            [&] {
                // The home trash on the source's volume, where a delete with undo would go.
                qputenv("XDG_DATA_HOME", base + "/data");
                TScript script;
                script.include = {ooAllowUndo};
                script.nonStop = answer == u"non-stop";
                if (answer == u"Abort")
                    script.messageAnswers = {mrAbort};
                return encodeRun(runOperation(TZelvoOperationType(operation),
                                              tree.path(QStringLiteral("src")),
                                              destination,
                                              script));
            },
            ran));
        QVERIFY(ran);
        QCOMPARE(run.start, sorOK);

        // The folder is named with the system's reason, to the user (unless non-stop) and in the
        // log, and the operation does not claim to be complete.
        const QString named
            = FormatLangArg(GetLangText(kTextReadFailed), Platform::PathText(locked)) + u'\n'
              + Platform::ErrorText(EACCES);
        if (answer == u"non-stop")
            QVERIFY2(run.messages.isEmpty(), qPrintable(run.messages.join(u'\n')));
        else
            QVERIFY2(run.messages.contains(named), qPrintable(run.messages.join(u'\n')));
        const QString log = run.log.join(u'\n');
        QVERIFY2(log.contains(named), qPrintable(log));
        const QByteArray target = QFile::encodeName(destination) + "/tree";
        if (answer == u"Abort") {
            // Asked before anything was copied: nothing was, and nothing claims completion.
            QVERIFY2(!log.contains(GetLangText(kTextCompleted)), qPrintable(log));
            QVERIFY(!Platform::EntryExists(target));
            QCOMPARE(folderState(locked), before);
            QCOMPARE(readAll(base + "/src/tree/ok.txt"), okContent);
            return;
        }
        QVERIFY2(log.contains(GetLangText(kTextCompletedWithErrors)), qPrintable(log));

        // What could be read arrived; nothing of the unread folder did.
        QCOMPARE(sha256Of(target + "/ok.txt"),
                 QCryptographicHash::hash(okContent, QCryptographicHash::Sha256).toHex());
        QCOMPARE(readAll(target + "/sub/keep.txt"), QByteArray("keep"));
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            QVERIFY(!Platform::EntryExists(target + "/locked/" + name));

        // The unread folder and its files stay exactly as they were, wherever the rest went.
        QCOMPARE(folderState(locked), before);
        if (operation == otMove) {
            QVERIFY(!Platform::EntryExists(base + "/src/tree/ok.txt"));
            QVERIFY(!Platform::EntryExists(base + "/src/tree/sub"));
            // The moved sources went to the trash (that keeps the move undoable); the unread
            // folder and the tree that holds it did not.
            const QList<QByteArray> trashed = trashedPaths(base + "/data/Trash");
            QVERIFY(!trashed.isEmpty());
            for (const QByteArray &path : trashed)
                QVERIFY2(!locked.startsWith(path) && !path.startsWith(locked), path.constData());
        } else {
            QCOMPARE(readAll(base + "/src/tree/ok.txt"), okContent);
        }
    }

    // Restarting as administrator is offered for a folder that another user (root among them)
    // owns; in a folder of the user's own only its mode refuses, which the user may change, and
    // the copy says so at once. Without pkexec no restart is offered: the question is the reason.
    void copyIntoAFolderWithoutWriteRights_data()
    {
        QTest::addColumn<int>("owner"); // -1: the user who copies
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("pkexec");
        QTest::newRow("the user's own folder") << -1 << false << true;
        QTest::newRow("root's folder") << 0 << true << true;
        QTest::newRow("another user's folder") << 12345 << true << true;
        QTest::newRow("root's folder, no pkexec") << 0 << true << false;
    }
    void copyIntoAFolderWithoutWriteRights()
    {
        QFETCH(int, owner);
        QFETCH(bool, offered);
        QFETCH(bool, pkexec);
        TempTree tree;
        const QByteArray base = Platform::PathBytes(tree.path());
        if (Platform::ClassifyMount(Platform::MountOfPath(tree.path()))
            != Platform::VolumeKind::Fixed)
            QSKIP("Elevation is offered on fixed volumes only");
        writeFile(base + "/src/a.txt", "alpha");
        const QByteArray destination = base + "/dst";
        QCOMPARE(::mkdir(destination.constData(), 0755), 0);
        QVERIFY(otheruser::GiveTree(base));
        if (owner >= 0)
            QCOMPARE(::chown(destination.constData(), uid_t(owner), gid_t(owner)), 0);
        QCOMPARE(::chmod(destination.constData(), 0555), 0);
        const QString bin = tree.folder(QStringLiteral("bin"));
        if (pkexec) {
            tree.file(QStringLiteral("bin/pkexec"), "#!/bin/sh\nexit 0\n");
            QVERIFY(QFile::setPermissions(tree.path(QStringLiteral("bin/pkexec")),
                                          QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ExeOther | QFileDevice::ReadOther));
        }
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin));
        const auto restore = qScopeGuard([path] { qputenv("PATH", path); });

        bool ran = false;
        const TRun run = decodeRun(otheruser::Run(
            [&] {
                // Asked again as the user the child now is.
                ResetProgramPaths();
                TScript script;
                if (offered)
                    script.messageAnswers = {mrCancel};
                return encodeRun(runOperation(otCopy,
                                              tree.path(QStringLiteral("src")),
                                              QFile::decodeName(destination),
                                              script));
            },
            ran));
        QVERIFY(ran);
        const QString messages = run.messages.join(u'\n');
        QVERIFY(!Platform::EntryExists(destination + "/a.txt"));
        if (offered) {
            QCOMPARE(run.messages,
                     QStringList{
                         GetLangText(pkexec ? kTextRestartElevated : kTextElevationUnavailable)});
            QCOMPARE(run.start, sorCancelled);
            return;
        }
        QVERIFY2(!run.messages.contains(GetLangText(kTextRestartElevated)), qPrintable(messages));
        QCOMPARE(run.start, sorOK);
        QVERIFY2(messages.contains(Platform::ErrorText(EACCES)), qPrintable(messages));
    }

private:
    // The original paths in the info files of a trash folder. Read directly: the trash belongs to
    // the other user, and the trash code rightly refuses to list a folder that is not our own.
    static QList<QByteArray> trashedPaths(const QByteArray &trash)
    {
        QList<QByteArray> paths;
        const QDir info(QFile::decodeName(trash + "/info"));
        for (const QString &name : info.entryList({QStringLiteral("*.trashinfo")}, QDir::Files)) {
            QFile file(info.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &line : file.readAll().split('\n')) {
                if (line.startsWith("Path="))
                    paths.append(QByteArray::fromPercentEncoding(line.mid(5)));
            }
        }
        return paths;
    }

    static QByteArray readAll(const QByteArray &path)
    {
        QFile file(QFile::decodeName(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("missing");
    }

    QTemporaryDir fSettings;
};

QTEST_GUILESS_MAIN(tst_Unreadable)
#include "tst_unreadable.moc"
