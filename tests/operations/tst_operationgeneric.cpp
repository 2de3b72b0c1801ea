// The destination and conflict rules: masks, items that are the same entry, folders inside
// folders, the conflict decisions (asked and non-stop), the check of a whole selection and
// deleting with the trash.

#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/languages.h"
#include "operations/toperationgeneric.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/zelvooperationhooks.h"
#include "platform/rawfiles.h"
#include "platform/trash.h"
#include "tests/common/scratchvolume.h"
#include "tests/common/temptree.h"
#include "tests/filesystem/testprogress.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The test progress, also keeping the answers each question offered.
class TOfferingProgress : public TTestProgress
{
public:
    // Holds one entry per question, in the order asked, so first() and last() give the answer sets
    // of the first and latest question.
    QList<TConfirmationResults> offered;
    // Notes the offered set before the base class picks the scripted answer, so the set is kept
    // whatever that answer is. Two questions of the same type can then be told apart by what the
    // user could have chosen.
    TConfirmationResult SafeGetConfirmation(TConfirmationType type,
                                            TZelvoFile *destination,
                                            TZelvoFile *source,
                                            TConfirmationResults confirmations) override
    {
        offered.append(confirmations);
        return TTestProgress::SafeGetConfirmation(type, destination, source, confirmations);
    }
};

// Builds an expected message from the language table by its id. The tests compare with the wording
// the table holds, so a changed text does not break them, while a message with another id does.
QString text(int id, const QString &argument)
{
    return FormatLangArg(GetLangText(id), argument);
}

// Sets the modification time of an existing file. A failed QVERIFY returns from this helper and
// marks the test as failed, but the calling test runs on.
void setTime(const QString &path, const QDateTime &time)
{
    // setFileTime needs an open file. ReadWrite opens it without cutting its content, which
    // WriteOnly alone would do.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// Makes a new object for each call, owned by the caller. Two calls with one path give two objects,
// so a test that compares them cannot pass by comparing pointers. A temporary used as
// item(path).get() lives until the end of the full expression, long enough for the call it is
// passed to.
std::unique_ptr<TZelvoDiskFile> item(const QString &path)
{
    return DiskFileFromPath(path);
}

// Runs the check made before copying, with the arguments fixed that the conflict tests do not
// vary: a copy, newer-only off, and nseSkipOnError. The decision is the return value. The outcome
// goes to result by reference, so a test that compares it sets it to orSuccess first.
TConfirmationAction PreCheck(TTestProgress &progress,
                             TZelvoFile *source,
                             TZelvoFile *destination,
                             bool nonStop,
                             TZelvoNonStopConflict policy,
                             TZelvoOperationResult &result)
{
    return TOperationGeneric::PreCheckDestination(&progress,
                                                  nullptr,
                                                  nullptr,
                                                  source,
                                                  destination,
                                                  otCopy,
                                                  false,
                                                  nonStop,
                                                  nseSkipOnError,
                                                  policy,
                                                  result);
}

// The check at copy time, for a copy between folders given by their items alone.
bool Check(TTestProgress &progress,
           TZelvoFile *source,
           TZelvoFile *destination,
           bool allowUndo,
           bool nonStop,
           TZelvoNonStopConflict policy,
           TZelvoOperationResult &result,
           bool &mustRename)
{
    // True means the copy of this item goes on now. The decision itself is left in
    // source->Confirmation(), and mustRename tells whether a new name is needed. Mind the order of
    // the neighbouring bools here, newer-only, allowUndo, nonStop: swapped values would still
    // compile.
    return TOperationGeneric::CheckDestination(&progress,
                                               nullptr,
                                               nullptr,
                                               source,
                                               destination,
                                               otCopy,
                                               false,
                                               allowUndo,
                                               nonStop,
                                               nseSkipOnError,
                                               policy,
                                               result,
                                               mustRename);
}

// Gives a folder object with its items already read from disk, ready for the check of a whole
// selection. The result is null when DiskFolderFromPath gives none.
TZelvoFolderPtr listed(const QString &path)
{
    TZelvoFolderPtr folder(DiskFolderFromPath(path));
    // DiskFolderFromPath alone leaves the item list empty, and OpenFolder fills it.
    // checkDropsSkippedItemsAtOnce relies on the unfilled state to add items of its own.
    if (folder)
        folder->OpenFolder({});
    return folder;
}

} // namespace

// Qt Test runs the private slots as tests: initTestCase first, cleanup after each test function or
// data row, cleanupTestCase last. A slot named x_data fills the table for x, which then runs once
// per row. The tests that touch the disk make their own TempTree, so they share no files; what
// they do share is the global file model and the operation hooks.
class TestOperationGeneric : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A mount namespace of its own needs a process of one thread: first thing.
        ScratchVolume::PrepareNamespace();
        InitializeFileModel();
        InitializeDiskFiles();
        // Called for its effect, since the returned value is not used here.
        // FreeGlobalOperationHandler in cleanupTestCase is its counterpart.
        GlobalOperationHandler();
    }
    void cleanupTestCase()
    {
        // Takes things down in the reverse order of initTestCase: the handler, then the disk
        // files, then the file model they were set up on.
        FreeGlobalOperationHandler();
        FinalizeDiskFiles();
        FinalizeFileModel();
    }
    // Runs after a failed test as well, where a QVERIFY has returned early. That matters for
    // checkMoveDestination, whose hook holds a reference to a local variable: left in place, it
    // would refer to a variable that no longer exists.
    void cleanup() { ClearOperationHooks(); }

    // Each row gives a mask, a source name and the name expected from the two. The part of the
    // mask before the dot shapes the base name, and the part after it shapes the extension.
    void masks_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("new extension") << "*.bak"
                                       << "report.txt"
                                       << "report.bak";
        QTest::newRow("all") << "*.*"
                             << "report.txt"
                             << "report.txt";
        QTest::newRow("prefix") << "copy of *.*"
                                << "report.txt"
                                << "copy of report.txt";
        // The second star stands for an empty extension, and the dot goes with it. Otherwise
        // README would become "README.".
        QTest::newRow("no extension, no dot") << "*.*"
                                              << "README"
                                              << "README";
        // A mask without a star gives the same name whatever the source is, so several sources in
        // one operation would meet at one destination.
        QTest::newRow("no star: one name for all") << "fixed.dat"
                                                   << "report.txt"
                                                   << "fixed.dat";
        // "*" is not the same as "*.*": with no dot in the mask the extension is dropped, so
        // report.txt becomes report.
        QTest::newRow("mask without extension") << "*"
                                                << "report.txt"
                                                << "report";
        // The leading dot does not start an extension. The base name is the whole ".bashrc" and
        // the extension is empty, so the name comes back unchanged.
        QTest::newRow("hidden file keeps its name") << "*.*"
                                                    << ".bashrc"
                                                    << ".bashrc";
        // As the base name is ".bashrc", the new extension is added behind it. Splitting at the
        // leading dot would give just ".bak".
        QTest::newRow("hidden file gets the extension") << "*.bak"
                                                        << ".bashrc"
                                                        << ".bashrc.bak";
        // Differs from README above: this name has a dot with nothing behind it, and "*.*" must
        // give that dot back.
        QTest::newRow("trailing dot kept") << "*.*"
                                           << "file."
                                           << "file.";
        // A mask that ends in a dot asks for no extension, and the dot itself does not appear in
        // the result: "report", not "report.".
        QTest::newRow("lone dot drops the extension") << "*."
                                                      << "report.txt"
                                                      << "report";
        QTest::newRow("lone dot, no extension") << "*."
                                                << "README"
                                                << "README";
        QTest::newRow("lone dot drops a trailing dot") << "*."
                                                       << "file."
                                                       << "file";
        QTest::newRow("lone dot after a fixed name") << "copy."
                                                     << "report.txt"
                                                     << "copy";
        // In the base part only the first star is replaced. "*_*" with base name a gives "a_*",
        // the second star staying as a plain character, and the extension star then adds ".txt".
        QTest::newRow("second star stays") << "*_*.*"
                                           << "a.txt"
                                           << "a_*.txt";
        QTest::newRow("last dot splits") << "*.gz"
                                         << "a.tar"
                                         << "a.gz";
    }
    void masks()
    {
        QFETCH(QString, mask);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // None of the names in the table has a folder part, so the call that handles relative
        // paths must give the same answer as the plain mask.
        QCOMPARE(TOperationGeneric::ApplyNameMask(mask, name), expected);
        QCOMPARE(TOperationGeneric::CombineRelativeFileSpecifications(mask, name), expected);
    }

    // Covers masks and names with folder parts. CombineRelativeFileSpecifications works on
    // relative names, GenerateFilePath on a full source path.
    void relativeAndPathSpecifications()
    {
        // The mask applies to the last part of the name and the folder is carried over: "sub/"
        // stays, a.txt becomes a.old.
        QCOMPARE(TOperationGeneric::CombineRelativeFileSpecifications("*.old", "sub/a.txt"),
                 QStringLiteral("sub/a.old"));
        // A mask ending in a slash has no name part, so the name is kept whole and the mask's
        // folder goes in front of it, ahead of the name's own folder "sub".
        QCOMPARE(TOperationGeneric::CombineRelativeFileSpecifications("new/", "sub/a.txt"),
                 QStringLiteral("new/sub/a.txt"));
        QCOMPARE(TOperationGeneric::CombineRelativeFileSpecifications("new/*.bak", "a.txt"),
                 QStringLiteral("new/a.bak"));
        // An empty mask changes nothing, here and in GenerateFilePath below.
        QCOMPARE(TOperationGeneric::CombineRelativeFileSpecifications(QString(), "sub/a.txt"),
                 QStringLiteral("sub/a.txt"));
        // An absolute name cannot be placed under a relative destination, so it is refused with an
        // exception instead of being joined to the mask.
        QVERIFY_THROWS_EXCEPTION(
            EZelvoFileException,
            TOperationGeneric::CombineRelativeFileSpecifications("*.*", "/abs/a"));

        // With no folder in the mask the source's own folder is used, so "*.*" leads back to the
        // source path itself.
        QCOMPARE(TOperationGeneric::GenerateFilePath("/d/report.txt", "*.*"),
                 QStringLiteral("/d/report.txt"));
        QCOMPARE(TOperationGeneric::GenerateFilePath("/d/report.txt", QString()),
                 QStringLiteral("/d/report.txt"));
        QCOMPARE(TOperationGeneric::GenerateFilePath("/d/report.txt", "*.bak"),
                 QStringLiteral("/d/report.bak"));
        // An absolute folder in the mask replaces the source's folder: /d is gone from the result
        // and only the name report is taken over.
        QCOMPARE(TOperationGeneric::GenerateFilePath("/d/report.txt", "/x/y/*.bak"),
                 QStringLiteral("/x/y/report.bak"));
        // A relative folder in the mask is counted from the source's folder, so "sub/" lands in
        // /d/sub.
        QCOMPARE(TOperationGeneric::GenerateFilePath("/d/report.txt", "sub/*.*"),
                 QStringLiteral("/d/sub/report.txt"));

        // Names that are not UTF-8 keep their bytes.
        QCOMPARE(TOperationGeneric::ApplyNameMaskBytes("*.bak", "a\xff.txt"),
                 QByteArray("a\xff.bak"));
        // The bytes 0xfe and 0xff cannot occur in valid UTF-8, so a detour through QString would
        // replace them and the result would name another file. This line checks the folder part as
        // well as the name.
        QCOMPARE(TOperationGeneric::CombineRelativeFileSpecificationsBytes("*.*", "d\xfe/a\xff"),
                 QByteArray("d\xfe/a\xff"));
    }

    // Being the same item is about the entry on disk, not about path text or content. The tree
    // holds one file reached in several ways, and a second file with equal content.
    void sameItem()
    {
        TempTree tree;
        const QString file = tree.file("real/f.txt", "data");
        const QString other = tree.file("real/g.txt", "data");
        // A hard link is a second name for the same file data, so writing to hard.txt would change
        // f.txt too. It has to count as the same item even though the paths share no file name.
        QVERIFY(::link(QFile::encodeName(file), QFile::encodeName(tree.path("hard.txt"))) == 0);
        QVERIFY(QFile::link(tree.path("real"), tree.path("viaLink")));
        QVERIFY(QFile::link(file, tree.path("fileLink.txt")));

        QVERIFY(TOperationGeneric::IsSameItem(item(file).get(), item(file).get()));
        QVERIFY(TOperationGeneric::IsSameItem(item(file).get(), item(tree.path("hard.txt")).get()));
        // Only a folder on the way is a link here. The last part, f.txt, is the very entry in
        // "real", reached by another path.
        QVERIFY(TOperationGeneric::IsSameItem(item(file).get(),
                                              item(tree.path("viaLink/f.txt")).get()));
        // f.txt and g.txt both hold "data", so equal content must not be enough.
        QVERIFY(!TOperationGeneric::IsSameItem(item(file).get(), item(other).get()));
        // A link to the file is an entry of its own: replacing it leaves the file alone.
        QVERIFY(!TOperationGeneric::IsSameItem(item(file).get(),
                                               item(tree.path("fileLink.txt")).get()));
    }

    // The paths are relative to the tree that folderInside builds, where L is a link to A. The
    // last column tells whether the destination lies in the folder.
    void folderInside_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("inside");
        QTest::newRow("subfolder") << "A"
                                   << "A/B" << true;
        // A folder counts as inside itself, since moving it into itself is as impossible as moving
        // it into a subfolder.
        QTest::newRow("itself") << "A"
                                << "A" << true;
        // "AB" begins with "A" as text, so a plain prefix comparison would answer true. The match
        // has to end at a folder boundary.
        QTest::newRow("name prefix only") << "A"
                                          << "AB" << false;
        QTest::newRow("sibling") << "A"
                                 << "C" << false;
        // Links on the destination side are followed: L/B is really A/B, which lies in A, though
        // the path text does not show it.
        QTest::newRow("through a link") << "A"
                                        << "L/B" << true;
        // The source's last part is not followed. Moving L moves the link entry and leaves A where
        // it is, so a destination in A/B is no problem.
        QTest::newRow("a link itself moves") << "L"
                                             << "A/B" << false;
    }
    void folderInside()
    {
        QFETCH(QString, folder);
        QFETCH(QString, destination);
        QFETCH(bool, inside);
        TempTree tree;
        tree.folder("A/B");
        tree.folder("AB");
        tree.folder("C");
        // The link must exist before the call, as the answer for the two rows with L depends on
        // what it points to on disk.
        QVERIFY(QFile::link(tree.path("A"), tree.path("L")));
        QCOMPARE(TOperationGeneric::IsFolderInside(Platform::PathBytes(tree.path(folder)),
                                                   Platform::PathBytes(tree.path(destination))),
                 inside);
    }

    // A bind mount shows a folder at a second place without any link in the path, so neither the
    // path text nor resolving links tells that both places are one. Where the mount cannot be
    // made, the test is skipped with the reason.
    void folderInsideThroughBindMount()
    {
        TempTree tree;
        tree.folder("A/B");
        tree.folder("mnt");
        const QByteArray mountPoint = Platform::PathBytes(tree.path("mnt"));
        ScratchVolume bound;
        QString why;
        if (!bound.bind(tree.path("A"), tree.path("mnt"), why))
            QSKIP(qPrintable(why));
        // With A mounted on mnt, mnt/B is the same folder as A/B. The answer is stored and checked
        // after the unmount, because a failing QVERIFY returns at once and would pass over the
        // unmount() line.
        const bool inside = TOperationGeneric::IsFolderInside(Platform::PathBytes(tree.path("A")),
                                                              mountPoint + "/B");
        bound.unmount();
        QVERIFY(inside);

        // A bind mount of a subfolder, elsewhere: no folder above the mount point is the source,
        // but the mount shows a place inside it.
        if (!bound.bind(tree.path("A/B"), tree.path("mnt"), why))
            QSKIP(qPrintable(why));
        const bool intoSubfolder
            = TOperationGeneric::IsFolderInside(Platform::PathBytes(tree.path("A")), mountPoint);
        // The source here is the path of A/B with "x" added, a sibling name that has the mounted
        // folder's path as a text prefix. It must not be taken for A/B.
        const bool besideIt = TOperationGeneric::IsFolderInside(
            Platform::PathBytes(tree.path("A/B")) + "x", mountPoint);
        // The reverse direction: mnt shows A/B, and A is the parent of that folder, not something
        // inside it.
        const bool fromTheMount
            = TOperationGeneric::IsFolderInside(mountPoint, Platform::PathBytes(tree.path("A")));
        // All three answers are stored by now, so the mount can go before a check may end the
        // test.
        bound.unmount();
        QVERIFY(intoSubfolder);
        QVERIFY(!besideIt);
        QVERIFY(!fromTheMount);
    }

    // Moving A into its own subfolder A/B must fail, while a move into the neighbour AB passes
    // without a question.
    void checkMoveDestination()
    {
        TempTree tree;
        tree.folder("A/B");
        tree.folder("AB");
        TZelvoFolderPtr into(DiskFolderFromPath(tree.path("A/B")));
        TZelvoFolderPtr beside(DiskFolderFromPath(tree.path("AB")));
        auto moved = item(tree.path("A"));

        TOfferingProgress progress;
        // The answer is yes, and the result is still orFatal: the question cannot permit this
        // move, it can only end the operation in one way or another.
        progress.confirmationAnswers = {crOneYes};
        QCOMPARE(
            TOperationGeneric::CheckMoveDestination(&progress, nullptr, into.get(), moved.get()),
            orFatal);
        QCOMPARE(progress.confirmationsAsked, QList<TConfirmationType>{ctMoveSourceIsDestination});
        QCOMPARE(
            TOperationGeneric::CheckMoveDestination(&progress, nullptr, beside.get(), moved.get()),
            orSuccess);
        // The count is still the one from the first call, so the move into AB asked nothing.
        QCOMPARE(progress.confirmationsAsked.size(), 1);

        TOfferingProgress aborting;
        // Abort gives another result than yes does, orAborted instead of orFatal, and sets the
        // progress's aborted flag.
        aborting.confirmationAnswers = {crAbort};
        QCOMPARE(
            TOperationGeneric::CheckMoveDestination(&aborting, nullptr, into.get(), moved.get()),
            orAborted);
        QVERIFY(aborting.aborted);

        // Without a process the question goes to the dialog hook, as a move.
        TZelvoOperationType askedType = otCopy;
        SetShowConfirmationHook([&](TConfirmationType,
                                    TZelvoFile *,
                                    TZelvoFile *,
                                    bool *showLog,
                                    TZelvoOperationType type,
                                    TConfirmationResults) {
            // askedType starts as otCopy, so otMove at the end can only have come from this call
            // of the hook.
            askedType = type;
            // Turns the pointer into something the test can see: a non-null showLog would answer
            // crAbort and make the result orAborted. The orFatal expected below therefore also
            // shows that showLog was null.
            return showLog ? crAbort : crOneYes;
        });
        QCOMPARE(TOperationGeneric::CheckMoveDestination(nullptr, nullptr, into.get(), moved.get()),
                 orFatal);
        QCOMPARE(askedType, otMove);
    }

    // The enum values travel through the table as int and are cast back in the test. The log text
    // ids differ by reason: a plain skip and a skip because the source is older both end in
    // caSkip, but each has its own message.
    void nonStopPolicies_data()
    {
        QTest::addColumn<int>("policy");
        QTest::addColumn<bool>("sourceNewer");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("logTextId");
        QTest::addColumn<int>("result");
        QTest::newRow("skip") << int(nscSkip) << true << int(caSkip) << 40929 << int(orSuccess);
        // The source is the older file in this row, so the plain overwrite policy is shown to take
        // no notice of the dates.
        QTest::newRow("overwrite")
            << int(nscOverwrite) << false << int(caOverwrite) << 40927 << int(orSuccess);
        QTest::newRow("overwrite older: newer source")
            << int(nscOverwriteOlder) << true << int(caOverwrite) << 40927 << int(orSuccess);
        QTest::newRow("overwrite older: older source")
            << int(nscOverwriteOlder) << false << int(caSkip) << 40930 << int(orSuccess);
        QTest::newRow("rename") << int(nscRename) << false << int(caRename) << 40931
                                << int(orSuccess);
        // Abort shows up in the result, orAborted, while the action for this item is caSkip. The
        // copy-time check marks the item differently, which the test allows for.
        QTest::newRow("abort") << int(nscAbort) << true << int(caSkip) << 40998 << int(orAborted);
    }
    void nonStopPolicies()
    {
        QFETCH(int, policy);
        QFETCH(bool, sourceNewer);
        QFETCH(int, action);
        QFETCH(int, logTextId);
        QFETCH(int, result);
        TempTree tree;
        // The two times are ten and five days ago. Both lie in the past, and the gap is far wider
        // than the time resolution of a file system, so the comparison cannot depend on rounding.
        const QDateTime older = QDateTime::currentDateTimeUtc().addDays(-10);
        const QDateTime newer = older.addDays(5);
        // The times are set before the item objects are made, so the objects cannot hold earlier
        // ones.
        setTime(tree.file("src/a.txt", "new"), sourceNewer ? newer : older);
        setTime(tree.file("dst/a.txt", "old"), sourceNewer ? older : newer);
        auto source = item(tree.path("src/a.txt"));
        auto destination = item(tree.path("dst/a.txt"));

        TOfferingProgress progress;
        TZelvoOperationResult operationResult = orSuccess;
        QCOMPARE(int(PreCheck(progress,
                              source.get(),
                              destination.get(),
                              true,
                              TZelvoNonStopConflict(policy),
                              operationResult)),
                 action);
        QCOMPARE(int(operationResult), result);
        // Non-stop takes its decision from the policy, so no question may reach the user.
        QVERIFY(progress.confirmationsAsked.isEmpty());
        QCOMPARE(progress.log, QStringList{text(logTextId, destination->ZelvoPath())});

        // The check at copy time follows the same policy, leaves its mark and never copies now.
        TOfferingProgress later;
        // Starts as true so that the check has to write false for the test to pass. An untouched
        // variable would fail below.
        bool mustRename = true;
        operationResult = orSuccess;
        QVERIFY(!Check(later,
                       source.get(),
                       destination.get(),
                       false,
                       true,
                       TZelvoNonStopConflict(policy),
                       operationResult,
                       mustRename));
        // Holds for the rename row too: there the item is marked caRename and the call returns
        // false, so nothing is renamed at this point.
        QVERIFY(!mustRename);
        QCOMPARE(int(operationResult), result);
        // On abort the item keeps caNoAction, as the stop is reported through operationResult.
        // With the other policies the mark equals the action of the earlier check.
        QCOMPARE(int(source->Confirmation()), policy == nscAbort ? int(caNoAction) : action);
        QCOMPARE(later.log, progress.log);
        // Not even the overwrite row may remove the old file here. The check decides and marks, no
        // more.
        QVERIFY(QFile::exists(tree.path("dst/a.txt")));
    }

    // The same conflict with the user asked each time. Every answer gets its own progress object,
    // so a yes to all given in one step is not remembered in the next.
    void askedOverwrite()
    {
        TempTree tree;
        tree.file("src/a.txt", "new");
        const QString destinationPath = tree.file("dst/a.txt", "old");
        // Leaves the owner the right to read and no right to write, which the item reports as
        // waReadOnly. That attribute brings up the second question below.
        QVERIFY(QFile::setPermissions(destinationPath, QFileDevice::ReadOwner));
        auto source = item(tree.path("src/a.txt"));
        auto destination = item(destinationPath);
        QVERIFY(destination->GetAttributes().contains(waReadOnly));
        TZelvoOperationResult operationResult = orSuccess;
        // nonStop is false here, so the scripted answers decide and the nscSkip policy has no
        // effect. With the policy in force, none of these steps could give caOverwrite.
        const auto decide = [&](TOfferingProgress &progress) {
            return PreCheck(
                progress, source.get(), destination.get(), false, nscSkip, operationResult);
        };

        // Yes to a read-only destination asks about the protected item as well.
        TOfferingProgress yes;
        // One answer for each question: the first for the overwrite, the second for the protected
        // item.
        yes.confirmationAnswers = {crOneYes, crOneYes};
        QCOMPARE(decide(yes), caOverwrite);
        QCOMPARE(yes.confirmationsAsked, (QList<TConfirmationType>{ctOverwrite, ctDeleteSystem}));
        QCOMPARE(yes.offered.first(), kConfirmationsWithRename);

        TOfferingProgress keep;
        // A no to the second question outweighs the yes to the first, and the item is skipped.
        keep.confirmationAnswers = {crOneYes, crOneNo};
        QCOMPARE(decide(keep), caSkip);

        TOfferingProgress yesToAll;
        // Yes to all also covers the protected item, so a single question is enough where a single
        // yes needs two.
        yesToAll.confirmationAnswers = {crAllYes};
        QCOMPARE(decide(yesToAll), caOverwrite);
        QCOMPARE(yesToAll.confirmationsAsked, QList<TConfirmationType>{ctOverwrite});

        TOfferingProgress rename;
        rename.confirmationAnswers = {crRename};
        QCOMPARE(decide(rename), caRename);

        TOfferingProgress abort;
        abort.confirmationAnswers = {crAbort};
        // An asked abort returns caNoAction and sets the aborted flag, unlike the non-stop abort
        // policy, which returns caSkip and reports through the result.
        QCOMPARE(decide(abort), caNoAction);
        QVERIFY(abort.aborted);

        // At copy time a yes marks the overwrite and leaves the old file for the copy to replace.
        TOfferingProgress atCopy;
        atCopy.confirmationAnswers = {crAllYes};
        bool mustRename = false;
        QVERIFY(Check(atCopy,
                      source.get(),
                      destination.get(),
                      true,
                      false,
                      nscSkip,
                      operationResult,
                      mustRename));
        QCOMPARE(source->Confirmation(), caOverwrite);
        QCOMPARE(tree.read("dst/a.txt"), QByteArray("old"));
    }

    // Source and destination are two objects for one path, as when a folder is copied into itself
    // with an unchanged name. Overwriting would destroy the only copy of the data.
    void ontoItself()
    {
        TempTree tree;
        const QString path = tree.file("a.txt", "data");
        auto source = item(path);
        auto destination = item(path);
        TZelvoOperationResult operationResult = orSuccess;

        TOfferingProgress rename;
        rename.confirmationAnswers = {crRename};
        QCOMPARE(
            PreCheck(rename, source.get(), destination.get(), false, nscOverwrite, operationResult),
            caRename);
        // One question, with an answer set of its own instead of the one for ordinary conflicts,
        // kConfirmationsWithRename.
        QCOMPARE(rename.offered, QList<TConfirmationResults>{kConfirmationsOntoItself});

        // A yes remembered from an earlier question never writes a file onto itself.
        TOfferingProgress remembered;
        remembered.confirmationAnswers = {crAllYes};
        bool mustRename = false;
        // crAllYes would mean overwrite for two different files. Here the check returns false,
        // marks the item caSkip and leaves the content as it was.
        QVERIFY(!Check(remembered,
                       source.get(),
                       destination.get(),
                       false,
                       false,
                       nscOverwrite,
                       operationResult,
                       mustRename));
        QCOMPARE(source->Confirmation(), caSkip);
        QCOMPARE(tree.read("a.txt"), QByteArray("data"));

        // Newer only: the same file is never newer than itself.
        TOfferingProgress newerOnly;
        // Calls the function directly, since the PreCheck helper fixes newer-only to false. With
        // equal times the source is not newer, so the item is skipped without a question.
        QCOMPARE(TOperationGeneric::PreCheckDestination(&newerOnly,
                                                        nullptr,
                                                        nullptr,
                                                        source.get(),
                                                        destination.get(),
                                                        otCopy,
                                                        true,
                                                        false,
                                                        nseSkipOnError,
                                                        nscOverwrite,
                                                        operationResult),
                 caSkip);
        QVERIFY(newerOnly.confirmationsAsked.isEmpty());
    }

    // At copy time a destination with this name makes way without a question, though non-stop is
    // off and no answer is scripted.
    void ignoredDestinationIsReplaced()
    {
        TempTree tree;
        tree.file("src/Desktop.INI", "new");
        tree.file("dst/Desktop.INI", "old");
        auto source = item(tree.path("src/Desktop.INI"));
        auto destination = item(tree.path("dst/Desktop.INI"));
        TOfferingProgress progress;
        TZelvoOperationResult operationResult = orSuccess;
        bool mustRename = false;
        QVERIFY(Check(progress,
                      source.get(),
                      destination.get(),
                      true,
                      false,
                      nscSkip,
                      operationResult,
                      mustRename));
        QVERIFY(progress.confirmationsAsked.isEmpty());
        // The check itself has removed the old file, unlike the ordinary overwrite in
        // askedOverwrite, where the old file is left for the copy to replace.
        QVERIFY(!tree.exists("dst/Desktop.INI"));
        // The check before copying reaches another decision for the same pair of items: caSkip,
        // where the check at copy time let the copy go on.
        QCOMPARE(
            PreCheck(progress, source.get(), destination.get(), false, nscSkip, operationResult),
            caSkip);
    }

    // A file never takes a folder's place, nor a folder a file's: no yes is offered, a yes
    // remembered from an ordinary conflict does not stand for it, and only rename gets it done.
    void otherKind_data()
    {
        // The four rows combine both directions with both checks, so the two checks are held to
        // the same rules.
        QTest::addColumn<bool>("fileOntoFolder");
        QTest::addColumn<bool>("atCopyTime"); // CheckDestination, else PreCheckDestination
        QTest::newRow("file onto folder, before") << true << false;
        QTest::newRow("file onto folder, at copy time") << true << true;
        QTest::newRow("folder onto file, before") << false << false;
        QTest::newRow("folder onto file, at copy time") << false << true;
    }
    void otherKind()
    {
        QFETCH(bool, fileOntoFolder);
        QFETCH(bool, atCopyTime);
        TempTree tree;
        // An ordinary conflict between two files. It gives the test a remembered yes to all, which
        // must then not reach the pair named x.
        tree.file("src/plain.txt", "new");
        tree.file("dst/plain.txt", "old");
        // Both sides are named x, a file on one side and a folder on the other. The text "keep" is
        // on the destination side in either case, and the end of the test reads it back to show
        // that the destination survived.
        if (fileOntoFolder) {
            tree.file("src/x", "file");
            tree.file("dst/x/keep.txt", "keep");
        } else {
            tree.file("src/x/inner.txt", "inner");
            tree.file("dst/x", "keep");
        }
        auto plain = item(tree.path("src/plain.txt"));
        auto plainThere = item(tree.path("dst/plain.txt"));
        auto source = item(tree.path("src/x"));
        auto destination = item(tree.path("dst/x"));
        // Each direction has its own message, so the log also shows that the check knew which side
        // was the folder.
        const QString failText = text(fileOntoFolder ? 41261 : 41262, destination->ZelvoPath());

        // Brings both checks to one form, an action plus a result, so that the steps below read
        // the same for either row.
        const auto decide = [&](TTestProgress &progress,
                                TZelvoFile *from,
                                TZelvoFile *to,
                                bool nonStop,
                                TZelvoNonStopConflict policy,
                                TZelvoOperationResult &result) {
            // The same items are used for several calls, and a mark left by one call would count
            // as a decision already made in the next. The result is reset for the same reason.
            from->SetConfirmation(caNoAction);
            result = orSuccess;
            if (!atCopyTime)
                return PreCheck(progress, from, to, nonStop, policy, result);
            bool mustRename = false;
            const bool goOn = Check(progress, from, to, true, nonStop, policy, result, mustRename);
            // Going on means copying now, under the mark; a rename says so too.
            const TConfirmationAction mark = from->Confirmation();
            // Return value, mustRename and mark must tell one story. For example, caSkip together
            // with true is a contradiction. The value 99 matches none of the expected actions, so
            // the caller's QCOMPARE fails; a QVERIFY could not be used in here, as its plain
            // return does not fit a lambda that returns a value.
            if (goOn != (mark == caOverwrite || mark == caRename)
                || mustRename != (mark == caRename))
                return TConfirmationAction(99);
            return mark;
        };

        // Yes to all for an ordinary conflict, then the other kind: asked again, rename offered,
        // and No fails the item with the reason in the log.
        TOfferingProgress remembered;
        // The answers are used up in order: yes to all for plain.txt, then no for x. The later
        // call for plain.txt finds no scripted answer left and has to live on the remembered one.
        remembered.confirmationAnswers = {crAllYes, crOneNo};
        TZelvoOperationResult result = orSuccess;
        QCOMPARE(decide(remembered, plain.get(), plainThere.get(), false, nscSkip, result),
                 caOverwrite);
        QCOMPARE(decide(remembered, source.get(), destination.get(), false, nscSkip, result),
                 caSkip);
        // The action is caSkip, yet the result is orError: the item counts as failed, not as
        // skipped by choice.
        QCOMPARE(result, orError);
        // Both questions have the same type. Only the offered answers show that the second one was
        // about the other kind.
        QCOMPARE(remembered.confirmationsAsked,
                 (QList<TConfirmationType>{ctOverwrite, ctOverwrite}));
        QCOMPARE(remembered.offered.last(), kConfirmationsOtherKind);
        QVERIFY2(remembered.log.contains(failText), qPrintable(remembered.log.join(u'\n')));
        // The memory of the ordinary conflicts stays as it was.
        QCOMPARE(decide(remembered, plain.get(), plainThere.get(), false, nscSkip, result),
                 caOverwrite);
        // Still two questions: the repeated ordinary conflict was answered from memory.
        QCOMPARE(remembered.confirmationsAsked.size(), 2);

        TOfferingProgress rename;
        rename.confirmationAnswers = {crRename};
        QCOMPARE(decide(rename, source.get(), destination.get(), false, nscSkip, result), caRename);
        // A rename resolves the conflict, so the item does not count as failed.
        QCOMPARE(result, orSuccess);

        // A yes that was not offered (a test answerer, an old memory) fails it too.
        TOfferingProgress yes;
        yes.confirmationAnswers = {crAllYes};
        QCOMPARE(decide(yes, source.get(), destination.get(), false, nscSkip, result), caSkip);
        QCOMPARE(result, orError);

        // Non-stop: overwriting fails the item; rename renames.
        TOfferingProgress nonStop;
        // The overwrite policy gives way here as a yes does: caSkip with orError and the reason in
        // the log.
        QCOMPARE(decide(nonStop, source.get(), destination.get(), true, nscOverwrite, result),
                 caSkip);
        QCOMPARE(result, orError);
        QVERIFY(nonStop.log.contains(failText));
        QCOMPARE(decide(nonStop, source.get(), destination.get(), true, nscRename, result),
                 caRename);
        QVERIFY(nonStop.confirmationsAsked.isEmpty());

        // Nothing was touched.
        QCOMPARE(tree.read(fileOntoFolder ? "dst/x/keep.txt" : "dst/x"), QByteArray("keep"));
        // plain.txt was decided as caOverwrite twice and still holds its old text, since replacing
        // it is the work of the copy.
        QCOMPARE(tree.read("dst/plain.txt"), QByteArray("old"));
    }

    // Three files with one destination: a.txt meets no conflict, b.txt and c.txt do. The check of
    // the whole selection must ask for the two and change the list to match.
    void checkAndQueryDestinations()
    {
        TempTree tree;
        tree.file("src/a.txt", "a");
        tree.file("src/b.txt", "b");
        tree.file("src/c.txt", "c");
        tree.file("dst/b.txt", "old b");
        tree.file("dst/c.txt", "old c");
        TZelvoFolderPtr source = listed(tree.path("src"));
        QCOMPARE(source->Count(), 3);

        TOfferingProgress progress;
        // No goes to b.txt, which drops out of the list, and rename to c.txt, which stays with its
        // mark. Only the two conflicts use up answers.
        progress.confirmationAnswers = {crOneNo, crRename};
        QCOMPARE(TOperationGeneric::CheckAndQueryDestinations(&progress,
                                                              source.get(),
                                                              tree.path("dst"),
                                                              "*.*",
                                                              otCopy,
                                                              false,
                                                              true,
                                                              false,
                                                              nseSkipOnError,
                                                              nscSkip),
                 orSuccess);
        QCOMPARE(progress.confirmationsAsked.size(), 2);
        // The skipped item left the list; the others carry their decisions.
        QCOMPARE(source->Count(), 2);
        QStringList decided;
        for (int i = 0; i < source->Count(); ++i)
            decided << source->GetFiles(i)->GetName() + u'='
                           + QString::number(source->GetFiles(i)->Confirmation());
        // Sorted because the test is about which items are left and how they are marked, not about
        // their order in the list. a.txt met no conflict and keeps the mark 0.
        decided.sort();
        QCOMPARE(decided,
                 (QStringList{QStringLiteral("a.txt=0"),
                              QStringLiteral("c.txt=%1").arg(int(caRename))}));

        // A destination folder that does not exist ends the whole check with orFatal, before any
        // single item matters.
        QCOMPARE(TOperationGeneric::CheckAndQueryDestinations(&progress,
                                                              source.get(),
                                                              tree.path("missing"),
                                                              "*.*",
                                                              otCopy,
                                                              false,
                                                              true,
                                                              false,
                                                              nseSkipOnError,
                                                              nscSkip),
                 orFatal);
        // Looks for a piece of the English message, not for a text id as text() does, so this line
        // depends on the wording.
        QVERIFY(progress.log.last().contains(QStringLiteral("cannot be identified")));
    }

    // The check drops the skipped items in one pass: with half of 200,000 items skipped, one at a
    // time would shift the kept ones 100,000 times, for minutes, and the run would end at its
    // time limit. The kept ones keep their order and folders.
    void checkDropsSkippedItemsAtOnce()
    {
        TempTree tree;
        tree.folder("dst");
        // Not opened, so the list starts empty and the count below is exact. The folder "dst"
        // beside it does not get in.
        TZelvoFolderPtr source(DiskFolderFromPath(tree.path()));
        constexpr int kItems = 200000;
        for (int i = 0; i < kItems; ++i) {
            // The files do not exist on disk, which saves creating 200,000 of them. release()
            // gives up ownership, so from here on the folder has to own the object.
            TZelvoFile *added = source->AddFile(
                DiskFileFromPathUnchecked(tree.path("f%1").arg(i), false).release(),
                QStringLiteral("sub%1").arg(i % 7));
            // Every item is decided already: only the dropping is left to do.
            added->SetConfirmation(i % 2 ? caOverwrite : caSkip);
        }
        TOfferingProgress progress;
        QCOMPARE(TOperationGeneric::CheckAndQueryDestinations(&progress,
                                                              source.get(),
                                                              tree.path("dst"),
                                                              "*.*",
                                                              otCopy,
                                                              false,
                                                              true,
                                                              false,
                                                              nseSkipOnError,
                                                              nscSkip),
                 orSuccess);
        // Even numbers are marked caSkip and odd ones caOverwrite, so exactly half stay: 100,000.
        QCOMPARE(source->Count(), kItems / 2);
        // Looks at about a hundred places spread over the list. The i-th kept item was number 2 *
        // i + 1 before: at i = 997 that is f1995, whose folder is sub0, as 1995 divides by 7. A
        // lost, doubled or shifted item would break the match, and so would a folder name left
        // with the wrong item.
        for (int i = 0; i < source->Count(); i += 997) {
            const int original = 2 * i + 1;
            QCOMPARE(source->GetFiles(i)->GetName(), QStringLiteral("f%1").arg(original));
            QCOMPARE(source->GetRelativeFolder(i), QStringLiteral("sub%1").arg(original % 7));
        }
    }

    // Tests the limit from both sides, one byte apart. The name a.txt stays the same, and the
    // length comes from the mask alone.
    void pathTooLong()
    {
        TempTree tree;
        tree.file("src/a.txt", "a");
        tree.folder("dst");
        // The destination is "<dst>/<folder>/a.txt": the mask's folder sets its length.
        const qsizetype fixedPart = Platform::PathBytes(tree.path("dst")).size() + 1 + 1 + 5;
        // Builds a mask that makes the full path exactly the given number of bytes. fixedPart
        // counts the destination folder, two slashes and the five bytes of a.txt. With a folder of
        // 20 bytes it is 27, so for a length of 4095 the mask gets 4068 times x, and 20 + 1 + 4068
        // + 1 + 5 is 4095 again.
        const auto maskOfLength = [&](qsizetype length) {
            return QString(length - fixedPart, u'x') + u'/';
        };

        // The longest path the system takes passes without a question ...
        TZelvoFolderPtr source = listed(tree.path("src"));
        TOfferingProgress fits;
        // PATH_MAX counts the closing null byte, so the longest usable path has PATH_MAX - 1
        // bytes.
        QCOMPARE(TOperationGeneric::CheckAndQueryDestinations(&fits,
                                                              source.get(),
                                                              tree.path("dst"),
                                                              maskOfLength(PATH_MAX - 1),
                                                              otCopy,
                                                              false,
                                                              true,
                                                              false,
                                                              nseSkipOnError,
                                                              nscSkip),
                 orSuccess);
        QVERIFY(fits.confirmationsAsked.isEmpty());
        QCOMPARE(source->Count(), 1);

        // ... one byte more asks, and No skips the item.
        TOfferingProgress tooLong;
        tooLong.confirmationAnswers = {crOneNo};
        // Listed anew, as the check may change the folder's list and marks.
        source = listed(tree.path("src"));
        QCOMPARE(TOperationGeneric::CheckAndQueryDestinations(&tooLong,
                                                              source.get(),
                                                              tree.path("dst"),
                                                              maskOfLength(PATH_MAX),
                                                              otCopy,
                                                              false,
                                                              true,
                                                              false,
                                                              nseSkipOnError,
                                                              nscSkip),
                 orSuccess);
        QCOMPARE(tooLong.confirmationsAsked, QList<TConfirmationType>{ctFileNameTooLong});
        // The item is gone from the list although the call returned orSuccess: a no skips this
        // item and does not fail the operation.
        QCOMPARE(source->Count(), 0);

        // Non-stop only logs it.
        TOfferingProgress nonStop;
        source = listed(tree.path("src"));
        TOperationGeneric::CheckAndQueryDestinations(&nonStop,
                                                     source.get(),
                                                     tree.path("dst"),
                                                     maskOfLength(PATH_MAX),
                                                     otCopy,
                                                     false,
                                                     true,
                                                     true,
                                                     nseSkipOnError,
                                                     nscSkip);
        QVERIFY(nonStop.confirmationsAsked.isEmpty());
        // Without a question the item stays in the list, where the no above removed it.
        QCOMPARE(source->Count(), 1);
        QVERIFY(nonStop.log.join(u'\n').contains(QStringLiteral("too long")));
    }

    // Deletes outright, through the trash, with a protected file and with a file that is gone. The
    // fifth argument of DeleteFile chooses the trash.
    void deleteFile()
    {
        TempTree tree;
        tree.file("gone.txt", "1");
        tree.file("trashed.txt", "2");
        const QString protectedPath = tree.file("ro.txt", "3");
        QVERIFY(QFile::setPermissions(protectedPath, QFileDevice::ReadOwner));

        TOfferingProgress progress;
        auto gone = item(tree.path("gone.txt"));
        QCOMPARE(TOperationGeneric::DeleteFile(&progress, nullptr, gone.get(), true, false, false),
                 orSuccess);
        QVERIFY(!tree.exists("gone.txt"));

        auto trashed = item(tree.path("trashed.txt"));
        QCOMPARE(
            TOperationGeneric::DeleteFile(&progress, nullptr, trashed.get(), true, true, false),
            orSuccess);
        QVERIFY(!tree.exists("trashed.txt"));
        // One entry after two deletes: the trashed file can be brought back and is noted for undo,
        // while gone.txt, deleted outright, left no entry.
        QCOMPARE(progress.undo.size(), 1);
        QVERIFY(
            progress.undo.first().startsWith(QStringLiteral("delete ") + tree.path("trashed.txt")));
        bool inTrash = false;
        // The file has left the tree either way, so the trash itself must be searched to tell
        // moving from deleting. The entry is then removed, so that the test leaves nothing behind
        // in the trash.
        for (const Platform::TrashEntry &entry : Platform::ListTrash())
            if (entry.OriginalPathText() == tree.path("trashed.txt")) {
                inTrash = true;
                Platform::RemoveFromTrash(entry);
            }
        QVERIFY(inTrash);

        // A protected item is kept when the user says no, and deleted after a yes.
        auto readOnly = item(protectedPath);
        progress.confirmationAnswers = {crOneNo};
        // A refused delete counts as orError, not as a success with nothing done, and the file is
        // still there.
        QCOMPARE(
            TOperationGeneric::DeleteFile(&progress, nullptr, readOnly.get(), true, false, false),
            orError);
        QVERIFY(tree.exists("ro.txt"));
        // PreDeleteFile gives orSuccess for the same item and leaves the file in place: the
        // DeleteFile call below still finds it and succeeds.
        QCOMPARE(TOperationGeneric::PreDeleteFile(&progress, readOnly.get(), true), orSuccess);
        progress.confirmationAnswers = {crOneYes};
        QCOMPARE(
            TOperationGeneric::DeleteFile(&progress, nullptr, readOnly.get(), true, false, false),
            orSuccess);
        QVERIFY(!tree.exists("ro.txt"));

        // A failed delete shows the message; Abort aborts.
        auto missing = item(tree.path("gone.txt"));
        // The delete must fail, as gone.txt was removed at the start of the test. The failure is
        // shown as a message with buttons, so it takes its answer from dialogAnswers and not from
        // confirmationAnswers.
        progress.dialogAnswers = {mrAbort};
        QCOMPARE(
            TOperationGeneric::DeleteFile(&progress, nullptr, missing.get(), true, false, false),
            orAborted);
        // The message names the file by its bare name, not by its full path.
        QCOMPARE(progress.messages.last(), text(40474, QStringLiteral("gone.txt")));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included
// because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(TestOperationGeneric)
#include "tst_operationgeneric.moc"
