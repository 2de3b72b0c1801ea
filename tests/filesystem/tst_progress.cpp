// The progress interface: what its base class does, the log helpers built on it, and the test
// double that other tests report to.
#include "filesystem/tzelvoprogress.h"
#include "foundation/languages.h"
#include "tests/filesystem/testfilesystem.h"
#include "tests/filesystem/testprogress.h"

#include <QTest>

// Each test makes its own progress object, so log lines, figures and remembered answers do not
// carry over from one to the next.
class tst_Progress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void baseRaisesUntilImplemented()
    {
        TZelvoProgress base;
        // True only if the call throws EZelvoFileException with exactly this text. No exception
        // gives false, and an exception of another type leaves the lambda and is not taken for a
        // match.
        const auto raises = [](const std::function<void()> &call, const QString &text) {
            try {
                call();
            } catch (const EZelvoFileException &e) {
                return e.message() == text;
            }
            return false;
        };
        QVERIFY(raises([&] { base.GetAborted(); }, QStringLiteral("GetAborted not implemented")));
        QVERIFY(raises([&] { base.SafeGetConfirmation(ctOverwrite, nullptr, nullptr, {}); },
                       QStringLiteral("SafeGetConfirmation not implemented")));
        QVERIFY(raises([&] { base.SafeLog(QStringLiteral("x")); },
                       QStringLiteral("SafeLog not implemented")));
        QVERIFY(raises([&] { base.SafeProgress(QString(), 0, 0, {}); },
                       QStringLiteral("SafeProgress not implemented")));
        // The undo steps may be left alone by an implementation without undo history.
        base.AddUndoCopy(QStringLiteral("/a"));
        // These calls are not wrapped in the helper: an exception from one of them would escape
        // and fail the test.
        base.AddUndoCreate(QStringLiteral("/a"), true);
        base.AddUndoDelete(QStringLiteral("/a"), QStringLiteral("/t"));
        base.AddUndoMove(QStringLiteral("/a"), QStringLiteral("/b"));
    }

    void logHelpers()
    {
        TTestProgress progress;
        progress.SafeLog(QStringLiteral("copied %1 of %2"), {3, 4});
        // Repeating the same text directly adds no second line, so the log holds one entry after
        // two calls.
        progress.SafeLog(QStringLiteral("copied %1 of %2"), {3, 4});
        QCOMPARE(progress.log, QStringList{QStringLiteral("copied 3 of 4")});
        const auto item = TTestFile::Make(QStringLiteral("/d/a.txt"));
        progress.SafeLog(*item, pltSkipped);
        // The expected line is built from the same language text as the log entry, so the check
        // does not depend on the wording.
        QCOMPARE(progress.log.last(),
                 FormatLangArg(GetLangText(40929), QStringLiteral("/d/a.txt")));
        QCOMPARE(TZelvoProgress::LogTypeTextId(pltError), 40926);
        QCOMPARE(TZelvoProgress::LogTypeTextId(pltAccessDenied), 41281);

        // An error the user may remember: asked once, logged each time.
        progress.SafeLogDlg(QStringLiteral("cannot read"), QStringLiteral("READ_ERROR"));
        // The text differs from the call before but the key is the same. The key decides whether
        // the user is asked again, so only the first text reaches messages.
        progress.SafeLogDlg(
            QStringLiteral("cannot read %1"), {QStringLiteral("b")}, QStringLiteral("READ_ERROR"));
        QCOMPARE(progress.messages, QStringList{QStringLiteral("cannot read")});
        // Skips the two earlier entries, the "copied" line and the skipped item.
        QCOMPARE(progress.log.mid(2), (QStringList{"cannot read", "cannot read b"}));
    }

    void progressFigures()
    {
        TTestProgress progress;
        progress.SafeProgress(QStringLiteral("a"), 100, 1, {poDeltaTotal, poStartFile2});
        // This call brings no name, so "a" stays shown even though the start flag is set. The 40
        // goes to the done size and leaves the total of 100 alone.
        progress.SafeProgress(QString(), 40, 0, {poDeltaProgress, poStartFile2});
        QCOMPARE(progress.totalSize, 100);
        QCOMPARE(progress.doneSize, 40);
        QCOMPARE(progress.shownFile, QStringLiteral("a"));
        // With poSetCount the numbers are item counts, not sizes: the total count becomes 7.
        progress.SafeProgress(QString(), 7, 7, {poSetCount});
        QVERIFY(progress.countsItems);
        QCOMPARE(progress.totalCount, 7);
    }

    void confirmationsRemembered()
    {
        const TConfirmationResults all{crOneYes, crOneNo, crAllYes, crAllNo, crAbort, crRename};
        TTestProgress progress;
        // Answers are used up in order, one for each question really asked. The six calls below
        // need only these four, because two are served from the remembered crAllYes.
        progress.confirmationAnswers = {crOneYes, crAllYes, crOneNo, crRename};
        QCOMPARE(progress.SafeGetConfirmation(ctOverwrite, nullptr, nullptr, all), crOneYes);
        QCOMPARE(progress.SafeGetConfirmation(ctOverwrite, nullptr, nullptr, all), crAllYes);
        QCOMPARE(progress.SafeGetConfirmation(ctOverwrite, nullptr, nullptr, all), crAllYes);
        // The remembered answer belongs to ctOverwrite alone, so a delete question is still asked
        // and takes crOneNo.
        QCOMPARE(progress.SafeGetConfirmation(ctDelete, nullptr, nullptr, all), crOneNo);
        // A question that does not offer the remembered answer is asked, and forgets nothing.
        QCOMPARE(progress.SafeGetConfirmation(ctOverwrite, nullptr, nullptr, {crOneNo, crRename}),
                 crRename);
        QCOMPARE(progress.SafeGetConfirmation(ctOverwrite, nullptr, nullptr, all), crAllYes);
        QCOMPARE(progress.confirmationsAsked,
                 (QList<TConfirmationType>{ctOverwrite, ctOverwrite, ctDelete, ctOverwrite}));
        // The first four answers are spent by now. The crOneNo given for ctDelete was not
        // remembered, so this question is asked again, and crAbort also marks the whole progress
        // as aborted.
        progress.confirmationAnswers = {crAbort};
        QCOMPARE(progress.SafeGetConfirmation(ctDelete, nullptr, nullptr, all), crAbort);
        QVERIFY(progress.Aborted());
    }
};

QTEST_GUILESS_MAIN(tst_Progress)
#include "tst_progress.moc"
