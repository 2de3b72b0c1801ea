// The confirmation dialog: what it shows for each kind of question, which answers it offers, how
// Enter, Esc and closing answer, and the accelerator letters.

#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/languages.h"
#include "foundation/sizetexts.h"
#include "operations/filecopyfaults.h"
#include "operations/toperationgeneric.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/ui/tconfirmationform.h"
#include "operations/zelvooperationhooks.h"
#include "tests/common/scratchvolume.h"
#include "tests/common/temptree.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeDatabase>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <sys/statvfs.h>

namespace {

// ReadWrite opens the file without emptying it, so the content stays as the test wrote it. A
// failed QVERIFY ends this helper and marks the test as failed, but the calling test goes on to
// its next line.
void setTime(const QString &path, const QDateTime &time)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// The name is the widget's Qt object name. findChild gives null when no push button has that name,
// and the tests use the result at once, so a button renamed in the form must be renamed here too.
QPushButton *button(QWidget &form, const char *name)
{
    return form.findChild<QPushButton *>(QLatin1String(name));
}

QWidget *widget(QWidget &form, const char *name)
{
    return form.findChild<QWidget *>(QLatin1String(name));
}

// Runs ShowConfirmation while action works on the dialog once it is shown.
TConfirmationResult answerWith(const std::function<void(QWidget *)> &action,
                               TConfirmationType type,
                               TZelvoFile *destination,
                               TZelvoFile *source,
                               bool *showLog = nullptr,
                               TConfirmationResults offered
                               = {crOneYes, crOneNo, crAllYes, crAllNo, crAbort, crRename})
{
    // The timer has to be started before ShowConfirmation, which does not return until the dialog
    // is answered. A delay of 0 puts the action in the event queue, and the dialog's own event
    // loop takes it out, so by then the active modal widget is the dialog.
    QTimer::singleShot(0, [action] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (dialog)
            action(dialog);
    });
    return ShowConfirmation(type, destination, source, showLog, otCopy, offered);
}

} // namespace

// Many tests fill a TConfirmationForm with Prepare and inspect it without showing it. Those that
// need a real answer go through answerWith or a timer of their own, because the modal dialog
// blocks the test. Two files and a folder made in initTestCase are shared between the tests.
class TestConfirmation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A mount namespace of its own needs a process of one thread: first thing.
        ScratchVolume::PrepareNamespace();
        // The file model comes up before the disk files module, and both before the first
        // DiskFileFromPath. cleanupTestCase takes them down the other way round.
        InitializeFileModel();
        InitializeDiskFiles();
        fDestination = DiskFileFromPath(fTree.file("dst/report.txt", "old content"));
        fSource = DiskFileFromPath(fTree.file("src/report.txt", "new"));
        fFolder = DiskFileFromPath(fTree.path("dst"));
    }
    void cleanupTestCase()
    {
        // The members would otherwise live until the test object is destroyed, which is after
        // FinalizeDiskFiles and FinalizeFileModel have run. They are let go first so that none of
        // these files outlives the modules.
        fDestination.reset();
        fSource.reset();
        fFolder.reset();
        ClearOperationHooks();
        FreeGlobalOperationHandler();
        FinalizeDiskFiles();
        FinalizeFileModel();
    }
    // Runs after each test and each data row, also when a failed check made the test return early.
    // keysAndClosing turns this default on, and without the reset a later form would start with
    // the wrong default button.
    void cleanup() { ConfirmationYesToAllDefault = false; }

    void overwriteComparesDates_data()
    {
        QTest::addColumn<int>("sourceDays");
        QTest::addColumn<int>("textId");
        QTest::newRow("source newer") << 1 << 40156;
        QTest::newRow("same date") << 0 << 40158;
        QTest::newRow("source older") << -1 << 40157;
    }
    void overwriteComparesDates()
    {
        QFETCH(int, sourceDays);
        QFETCH(int, textId);
        // Five days back keeps even the newer source, at base plus one day, in the past. Both
        // files are dated from this one value, so the row with 0 gives them the same time and not
        // two readings of the clock.
        const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-5);
        setTime(fTree.path("dst/report.txt"), base);
        setTime(fTree.path("src/report.txt"), base.addDays(sourceDays));
        // New objects are made once the times are set. fDestination and fSource were created in
        // initTestCase, before these dates existed on disk.
        auto destination = DiskFileFromPath(fTree.path("dst/report.txt"));
        auto source = DiskFileFromPath(fTree.path("src/report.txt"));
        TConfirmationForm form;
        form.Prepare(
            ctOverwrite, destination.get(), source.get(), nullptr, otCopy, {crOneYes, crOneNo});
        QCOMPARE(form.findChild<QLabel *>("SourceInfoLabel")->text(), GetLangText(textId));
        QCOMPARE(form.findChild<QLabel *>("TargetLabel1")->text(), QStringLiteral("report.txt"));
        QCOMPARE(form.windowTitle(), GetLangText(40150));
        // The form is not shown here, so isVisible would be false for all its widgets. isHidden
        // tells whether a widget was hidden explicitly, which is what can be checked on a form
        // that is only prepared.
        QVERIFY(!widget(form, "pnlSource")->isHidden());
        QVERIFY(!form.findChild<QCheckBox *>("cbShowLogAfterOperations")->isEnabled());
    }

    // Two versions of a file are told apart: each size in bytes (10 and 11 bytes never read
    // alike), each date, each file's type and picture, whatever picture numbers the list gave
    // its own items.
    void overwriteShowsEachVersion()
    {
        const QString older = fTree.file(QStringLiteral("two/dst/notes.txt"), "0123456789");
        const QString newer = fTree.file(QStringLiteral("two/src/notes.txt"), "0123456789A");
        setTime(older, QDateTime::currentDateTimeUtc().addDays(-3));
        auto destination = DiskFileFromPath(older);
        auto source = DiskFileFromPath(newer);
        // As the list hands its items on: pictures numbered in the list's own image lists.
        source->SetIcon(1);
        // With the state set to loaded, picture number 1 looks like a valid one. A dialog that
        // took it as an index into its own pictures could show something else for the source, and
        // the comparison of the two icons below would catch that.
        source->SetIconState(icIconLoaded);
        TConfirmationForm form;
        form.Prepare(
            ctOverwrite, destination.get(), source.get(), nullptr, otCopy, {crOneYes, crOneNo});
        const QString target = form.findChild<QLabel *>("TargetLabel2")->text();
        const QString shown = form.findChild<QLabel *>("SourceLabel2")->text();
        QVERIFY(!destination->DateStr().isEmpty());
        QCOMPARE(target, FormatLangText(GetLangText(40152), {"10 bytes", destination->DateStr()}));
        QCOMPARE(shown, FormatLangText(GetLangText(40152), {"11 bytes", source->DateStr()}));
        QVERIFY(destination->DateStr() != source->DateStr());

        const QString type = QMimeDatabase().mimeTypeForFile(newer).comment();
        // The default MIME type is what Qt answers when it recognises nothing. Ruling it out makes
        // sure the labels are compared with a real type's description.
        QVERIFY(!type.isEmpty() && !QMimeDatabase().mimeTypeForFile(newer).isDefault());
        QCOMPARE(form.findChild<QLabel *>("TargetLabel1a")->text(), u'(' + type + u')');
        QCOMPARE(form.findChild<QLabel *>("SourceLabel1a")->text(), u'(' + type + u')');

        // The same kind of file, the same picture, and not a folder's.
        TConfirmationForm folders;
        folders.Prepare(ctMoveSourceIsDestination,
                        fFolder.get(),
                        fFolder.get(),
                        nullptr,
                        otMove,
                        {crOneYes, crAbort});
        const QImage folderPicture = folders.findChild<QLabel *>("TargetIcon")->pixmap().toImage();
        const QImage targetPicture = form.findChild<QLabel *>("TargetIcon")->pixmap().toImage();
        const QImage sourcePicture = form.findChild<QLabel *>("SourceIcon")->pixmap().toImage();
        // Two null images count as equal, so without these checks the comparison of source and
        // target would pass with no pictures at all.
        QVERIFY(!folderPicture.isNull());
        QVERIFY(!targetPicture.isNull());
        QCOMPARE(sourcePicture, targetPicture);
        QVERIFY(targetPicture != folderPicture);
    }

    void overwriteWithoutSourceShowsNewFile()
    {
        TConfirmationForm form;
        form.Prepare(ctOverwrite, fDestination.get(), nullptr, nullptr, otCopy, {crOneYes});
        QCOMPARE(form.findChild<QLabel *>("SourceLabel1a")->text(), QStringLiteral("(New file)"));
        QCOMPARE(form.findChild<QLabel *>("SourceInfoLabel")->text(), GetLangText(40156));
        QVERIFY(form.findChild<QLabel *>("SourceLabel3")->text().isEmpty());
    }

    // The same object is passed as destination and source, and the offered set has neither
    // crOneYes nor crAllYes. Both Yes buttons must stay in place but disabled, while the four
    // offered answers can be clicked.
    void ontoItselfOffersNoYes()
    {
        TConfirmationForm form;
        form.Prepare(ctOverwrite,
                     fSource.get(),
                     fSource.get(),
                     nullptr,
                     otCopy,
                     {crOneNo, crAllNo, crAbort, crRename});
        for (const char *name : {"btnYes", "btnYesToAll"}) {
            QVERIFY2(!button(form, name)->isEnabled(), name);
            QVERIFY2(!button(form, name)->isHidden(), name);
        }
        for (const char *name : {"btnNo", "btnNoToAll", "btnRename", "btnAbort"})
            QVERIFY2(button(form, name)->isEnabled(), name);
        QVERIFY(!widget(form, "lbThisCase")->isHidden());
        QVERIFY(!widget(form, "TntLabel1")->isHidden());

        // A group left without any answer loses its title and its bevel.
        TConfirmationForm only;
        // Neither crAllYes nor crAllNo is offered now, so the second group is empty: its title
        // TntLabel1 and its Bevel2 go, while Bevel1 of the first group stays.
        only.Prepare(ctOverwrite,
                     fSource.get(),
                     fSource.get(),
                     nullptr,
                     otCopy,
                     {crOneYes, crOneNo, crAbort});
        QVERIFY(only.findChild<QLabel *>("TntLabel1")->isHidden());
        QVERIFY(widget(only, "Bevel2")->isHidden());
        QVERIFY(!widget(only, "Bevel1")->isHidden());
    }

    void buttonsAnswer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << "btnYes" << int(crOneYes);
        QTest::newRow("no") << "btnNo" << int(crOneNo);
        QTest::newRow("yes to all") << "btnYesToAll" << int(crAllYes);
        QTest::newRow("no to all") << "btnNoToAll" << int(crAllNo);
        QTest::newRow("rename") << "btnRename" << int(crRename);
        QTest::newRow("cancel") << "btnAbort" << int(crAbort);
    }
    void buttonsAnswer()
    {
        QFETCH(QString, name);
        QFETCH(int, answer);
        // Starts as true and is unticked in the dialog, so the false at the end shows that the
        // choice is written back. The rows check this for No and Cancel too, not just for Yes.
        bool showLog = true;
        const TConfirmationResult result = answerWith(
            [name](QWidget *dialog) {
                dialog->findChild<QCheckBox *>("cbShowLogAfterOperations")->setChecked(false);
                dialog->findChild<QPushButton *>(name)->click();
            },
            ctOverwrite,
            fDestination.get(),
            fSource.get(),
            &showLog);
        QCOMPARE(int(result), answer);
        QVERIFY(!showLog);
    }

    void keysAndClosing()
    {
        // Enter takes the default button, Esc the No button; closing otherwise cancels.
        QCOMPARE(answerWith([](QWidget *d) { QTest::keyClick(d, Qt::Key_Return); },
                            ctOverwrite,
                            fDestination.get(),
                            fSource.get()),
                 crOneYes);
        QCOMPARE(answerWith([](QWidget *d) { QTest::keyClick(d, Qt::Key_Escape); },
                            ctOverwrite,
                            fDestination.get(),
                            fSource.get()),
                 crOneNo);
        // Closing must give crAbort and not the crOneNo of Esc: the two ways of leaving the dialog
        // are different answers.
        QCOMPARE(
            answerWith(
                [](QWidget *d) { d->close(); }, ctOverwrite, fDestination.get(), fSource.get()),
            crAbort);

        ConfirmationYesToAllDefault = true;
        QCOMPARE(answerWith([](QWidget *d) { QTest::keyClick(d, Qt::Key_Return); },
                            ctOverwrite,
                            fDestination.get(),
                            fSource.get()),
                 crAllYes);
        QCOMPARE(answerWith([](QWidget *d) { QTest::keyClick(d, Qt::Key_Escape); },
                            ctOverwrite,
                            fDestination.get(),
                            fSource.get()),
                 crOneNo);
        // Built while the flag is on and inspected without Prepare, so the swap of the two groups
        // is the constructor's work. The answers for all files then lie to the left of those for
        // one file.
        TConfirmationForm swapped;
        QVERIFY(button(swapped, "btnYesToAll")->x() < button(swapped, "btnYes")->x());
        QVERIFY(button(swapped, "btnNoToAll")->x() < button(swapped, "btnNo")->x());
        QVERIFY(widget(swapped, "TntLabel1")->x() < widget(swapped, "lbThisCase")->x());
    }

    void deleteQuestionIsShort()
    {
        TConfirmationForm full;
        full.Prepare(ctOverwrite, fDestination.get(), fSource.get(), nullptr, otCopy, {crOneYes});
        TConfirmationForm form;
        form.Prepare(ctDeleteSystem,
                     fDestination.get(),
                     nullptr,
                     nullptr,
                     otDelete,
                     {crOneYes, crOneNo, crAllYes, crAllNo, crAbort});
        QVERIFY(widget(form, "pnlSource")->isHidden());
        QVERIFY(widget(form, "btnRename")->isHidden());
        QVERIFY(form.height() < full.height());
        // bottom() of a QRect is the last row inside it. A panel from 0 with a height of 100 has
        // bottom 99, so Panel1 must begin at 100, right under the target and with no gap where the
        // hidden source panel was.
        QCOMPARE(widget(form, "Panel1")->y(), widget(form, "pnlTarget")->geometry().bottom() + 1);
        QCOMPARE(form.windowTitle(), GetLangText(40151));
    }

    void moveIntoItself()
    {
        TConfirmationForm form;
        // All six answers are offered, yet the dialog keeps Yes and Cancel alone: here the type of
        // the question decides and not the offered set. The loop below names what has to
        // disappear, titles and bevels included.
        form.Prepare(ctMoveSourceIsDestination,
                     fFolder.get(),
                     fFolder.get(),
                     nullptr,
                     otMove,
                     {crOneYes, crOneNo, crAllYes, crAllNo, crAbort, crRename});
        QCOMPARE(form.windowTitle(), QStringLiteral("Move folder"));
        QVERIFY(!widget(form, "lbquestion")->isHidden());
        for (const char *name : {"btnNo",
                                 "btnYesToAll",
                                 "btnNoToAll",
                                 "btnRename",
                                 "lbThisCase",
                                 "TntLabel1",
                                 "Bevel1",
                                 "Bevel2"})
            QVERIFY2(widget(form, name)->isHidden(), name);
        QCOMPARE(button(form, "btnYes")->x(), widget(form, "pnlSource")->x());
        // right() is the last column inside the button, so adding 11 leaves ten free pixels: a Yes
        // button ending at column 99 puts Cancel at 110.
        QCOMPARE(button(form, "btnAbort")->x(), button(form, "btnYes")->geometry().right() + 11);

        QCOMPARE(answerWith([](QWidget *d) { d->findChild<QPushButton *>("btnYes")->click(); },
                            ctMoveSourceIsDestination,
                            fFolder.get(),
                            fFolder.get()),
                 crOneYes);
    }

    void spaceQuestionNeedsSource()
    {
        TConfirmationForm form;
        QVERIFY_THROWS_EXCEPTION(
            EZelvoFileException,
            form.Prepare(ctNotEnoughSpace, fFolder.get(), nullptr, nullptr, otCopy, {crOneYes}));
        TConfirmationForm space;
        space.Prepare(ctNotEnoughSpace, fFolder.get(), fSource.get(), nullptr, otCopy, {crOneYes});
        // The labels change places for this question: the target label names the file to be copied
        // and the source label the folder it should go to.
        QCOMPARE(space.findChild<QLabel *>("TargetLabel1")->text(), fSource->GetName());
        QCOMPARE(space.findChild<QLabel *>("SourceLabel1")->text(), fFolder->GetName());
    }

    // The space question of a check shows the figures the check measured the file against: the
    // volume is asked once for the whole check, the dialog does not ask again (another program
    // writing there in between changes nothing in it).
    void spaceQuestionShowsTheCheckFigures()
    {
        TempTree tree;
        ScratchVolume volume;
        QString why;
        if (!volume.mount(tree.path(QStringLiteral("small")), why, "size=4m,mode=0755"))
            QSKIP(qPrintable(why));
        // A file larger than the volume, taking no room itself.
        QFile big(tree.path(QStringLiteral("src/big.bin")));
        QDir().mkpath(tree.path(QStringLiteral("src")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(8 * 1024 * 1024));
        big.close();
        // The expected figures are measured now, before the check and before the filler is
        // written, so they are the ones the check works with.
        struct statvfs space = {};
        QCOMPARE(
            ::statvfs(QFile::encodeName(tree.path(QStringLiteral("small"))).constData(), &space),
            0);
        const QString freeText = FormatSizeKB(qint64(space.f_bavail) * qint64(space.f_frsize));
        const QString expected = FormatLangText(
            GetLangText(40925),
            {FormatSizeKB(qint64(space.f_blocks) * qint64(space.f_frsize)), freeText});

        auto questions = std::make_shared<std::atomic<int>>(0);
        SetFileCopyFaultHook([questions](TFileCopyStep step, const QByteArray &, qint64) {
            if (step == TFileCopyStep::VolumeSpace)
                ++*questions;
            return 0;
        });
        // A failed check returns from the test at once. The guard removes both hooks on that path
        // too; otherwise later tests would still run through them.
        const auto restore = qScopeGuard([] {
            SetFileCopyFaultHook({});
            ClearOperationHooks();
        });
        const QString filler = tree.path(QStringLiteral("small/filler"));
        // Stands between the check and the dialog. It writes 1 MiB to the volume and then opens
        // the real dialog, so a dialog that measured again would show about 1 MiB less free space
        // than expected.
        SetShowConfirmationHook([filler](TConfirmationType type,
                                         TZelvoFile *destination,
                                         TZelvoFile *source,
                                         bool *showLog,
                                         TZelvoOperationType operationType,
                                         TConfirmationResults offered) {
            QFile other(filler);
            if (other.open(QIODevice::WriteOnly))
                other.write(QByteArray(1024 * 1024, 'x'));
            other.close();
            return ShowConfirmation(type, destination, source, showLog, operationType, offered);
        });
        QString shown;
        QTimer::singleShot(0, [&shown] {
            if (QWidget *dialog = QApplication::activeModalWidget()) {
                shown = dialog->findChild<QLabel *>("SourceLabel2")->text();
                dialog->findChild<QPushButton *>("btnNo")->click();
            }
        });
        TZelvoFolderPtr source(DiskFolderFromPath(tree.path(QStringLiteral("src"))));
        source->OpenFolder({});
        // The result is orSuccess although the single file was declined: an answer of No is no
        // failure. The file is taken out of the source list instead, which the count of 0 shows.
        QCOMPARE(TOperationGeneric::CheckAndQueryDestinations(nullptr,
                                                              source.get(),
                                                              tree.path(QStringLiteral("small")),
                                                              QString(),
                                                              otCopy,
                                                              false,
                                                              true,
                                                              false,
                                                              nseSkipOnError,
                                                              nscSkip),
                 orSuccess);
        QCOMPARE(shown, expected);
        QVERIFY2(shown.contains(freeText), qPrintable(shown));
        QCOMPARE(questions->load(), 1);
        QCOMPARE(source->Count(), 0); // answered No: skipped
    }

    // Each character of preferred belongs to the caption at the same position. In the English row
    // "No to all" has a blank: N already belongs to "No", so it gets o. "Cancel" wants o, which it
    // does not contain, and gets its first free letter, C. Upper and lower case count as the same
    // letter.
    void accelerators_data()
    {
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("english")
            << QStringList{"Yes", "No", "Yes to all", "No to all", "Cancel", "Rename"} << "yna or"
            << QStringList{"&Yes", "&No", "Yes to &all", "N&o to all", "&Cancel", "&Rename"};
        QTest::newRow("letter missing takes the first free one")
            << QStringList{"Ja", "Nein", "Alle"} << "yn " << QStringList{"&Ja", "&Nein", "&Alle"};
        QTest::newRow("letter taken")
            << QStringList{"Yes", "Yay"} << "yy" << QStringList{"&Yes", "Y&ay"};
        // The first caption uses up x, so the second is left without an accelerator and keeps its
        // text unchanged.
        QTest::newRow("digits, blanks and dashes are passed over")
            << QStringList{"1 - x", "x"} << "  " << QStringList{"1 - &x", "x"};
    }
    void accelerators()
    {
        QFETCH(QStringList, captions);
        QFETCH(QString, preferred);
        QFETCH(QStringList, expected);
        QList<QAbstractButton *> buttons;
        QWidget owner;
        for (const QString &caption : captions)
            buttons << new QPushButton(caption, &owner);
        TConfirmationForm::AssignAccelerators(buttons, preferred);
        QStringList result;
        for (QAbstractButton *b : buttons)
            result << b->text();
        QCOMPARE(result, expected);
    }

    void hookReachesTheDialog()
    {
        // Registered here because the guard in spaceQuestionShowsTheCheckFigures has cleared the
        // hooks. The question then goes through ShowConfirmationViaHook, and the click on Rename
        // in the dialog must come back as crRename.
        RegisterConfirmationForm();
        QTimer::singleShot(0, [] {
            if (QWidget *dialog = QApplication::activeModalWidget())
                dialog->findChild<QPushButton *>("btnRename")->click();
        });
        bool showLog = false;
        QCOMPARE(ShowConfirmationViaHook(ctOverwrite,
                                         fDestination.get(),
                                         fSource.get(),
                                         &showLog,
                                         otCopy,
                                         {crOneYes, crRename}),
                 crRename);
    }

private:
    TempTree fTree;
    std::unique_ptr<TZelvoDiskFile> fDestination;
    std::unique_ptr<TZelvoDiskFile> fSource;
    std::unique_ptr<TZelvoDiskFile> fFolder;
};

// QTEST_MAIN creates a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestConfirmation)
#include "tst_confirmation.moc"
