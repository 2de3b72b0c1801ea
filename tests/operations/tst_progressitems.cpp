// Progress bars: the speed and remaining-time figures under a fake clock, the count-down of a
// finished bar, the bars' place at the bottom of their parent, the buttons driving a real process
// (pause, resume, link, abort, details), the clicks after the process has gone (close, undo) and
// the log dialog. With ZELVO_SHOTS_DIR set, pictures of four bars under a list are saved there.
#include "controls/taeropanel.h"
#include "filesystem/izelvofilecontainer.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/sizetexts.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoprocess.h"
#include "operations/ui/tlogform.h"
#include "operations/ui/tprogressitems.h"
#include "operations/zelvooperationhooks.h"
#include "platform/registrystore.h"
#include "tests/common/operationrequest.h"
#include "tests/common/temptree.h"
#include "tests/operations/enginefakes.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// A view whose parent control is a widget holding a list in a layout, as a panel holds its list.
class TBarView : public IZelvoFileContainer
{
public:
    TBarView()
    {
        host.resize(500, 300);
        auto *layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        list = new QListWidget(&host);
        layout->addWidget(list);
        host.show();
    }
    QObject *GetParentControl() override { return &host; }
    bool LocateItem(TZelvoFile *, TZelvoFile *) override { return true; }
    void UpdateItem(TZelvoFile *, TZelvoUpdateType, TZelvoHighLight, qint32) override {}
    void BaseFolderChanged(TZelvoFile *, TZelvoFile *) override {}
    TZelvoFile *GetFolderItem() override { return nullptr; }
    TZelvoFile *GetDestination() override { return nullptr; }
    QObject *GetControl() override { return list; }
    bool IsActive() override { return true; }

    QWidget host;
    QListWidget *list = nullptr;
};

void startOn(TBarView &view, const QString &name)
{
    QCOMPARE(GlobalOperationHandler()->StartOperations(
                 MakeRequest(otCopy,
                             MakeMemFolder(name, {QStringLiteral("x")}),
                             MakeMemFolder(QStringLiteral("dest")),
                             &view)),
             sorOK);
}

// Runs until aborted, one item per step.
void scriptEndlessRun()
{
    FakeScript().execute = [](TZelvoOperation &operation) {
        operation.Process()->SafeProgress(QString(), 0, 1000000, {poDeltaTotal});
        while (!operation.Process()->GetAborted()) {
            operation.Process()->SafeProgress(QStringLiteral("x"), 1, 1, {poDeltaProgress});
            QThread::msleep(2);
        }
        return orSuccess;
    };
}

void click(TProgressItem *bar, TZelvoProgressButtonType button)
{
    QTest::mouseClick(bar->Button(button), Qt::LeftButton);
}

TZelvoProcess *onlyProcess()
{
    return GlobalOperationHandler()->ProcessCount() == 1 ? GlobalOperationHandler()->GetProcess(0)
                                                         : nullptr;
}

TZelvoProgressInfo finishedRecord(int pinTime, bool error, bool aborted = false)
{
    TZelvoProgressInfo info;
    info.OperationPinTime = pinTime;
    info.FinishText = QStringLiteral("Copy 'x' from a to b - ")
                      + GetLangText(error     ? 41179
                                    : aborted ? 40205
                                              : 40206);
    info.Error = error || aborted;
    info.Aborted = aborted;
    info.PauseButton = pptInfoButton;
    return info;
}

// The mean colour of a column of the picture.
QRgb columnColor(const QImage &image, int x)
{
    int r = 0, g = 0, b = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb pixel = image.pixel(x, y);
        r += qRed(pixel);
        g += qGreen(pixel);
        b += qBlue(pixel);
    }
    const int n = image.height();
    return qRgb(r / n, g / n, b / n);
}

} // namespace

class TestProgressItems : public QObject
{
    Q_OBJECT

private Q_SLOTS:

    void initTestCase()
    {
        MainThreadCalls();
        fTree = std::make_unique<TempTree>();
        qputenv("ZELVO_SETTINGS_DIR", fTree->path(QStringLiteral("settings")).toUtf8());
        ResetProgramPaths();
        Platform::SetRegistryFile(fTree->path(QStringLiteral("registry.ini")));
    }

    void init()
    {
        ResetFakeScript();
        ClearOperationHooks();
        GlobalOperationHandler()->AddOperation({&ZelvoOperationClass<TFakeOperation>()});
        RegisterProgressBars();
        // No dialog may block a test.
        SetShowLogHook([this](const QString &, const QString &, const QStringList &lines) {
            fShownLog = lines;
            ++fLogsShown;
        });
        fShownLog.clear();
        fLogsShown = 0;
    }

    void cleanup()
    {
        GlobalOperationHandler()->Clear();
        UnregisterProgressBars();
        FreeGlobalOperationHandler();
        SetZelvoUndoHistory(nullptr);
        ClearOperationHooks();
    }

    // The figures at 250 ms steps of a fake clock: amounts, shown speeds and the remaining time
    // from the slow averages; no movement gives no speed and text 30119.
    void figures_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<qint64>("sizeTotal");
        QTest::addColumn<qint64>("sizeStep");
        QTest::addColumn<int>("countTotal");
        QTest::addColumn<int>("countStep");
        QTest::addColumn<QString>("amounts");
        QTest::addColumn<QString>("sizeSpeed");
        QTest::addColumn<QString>("countSpeed");
        QTest::addColumn<int>("remaining"); // seconds; -1: no estimate

        // 8 steps of 250 ms after the first update.
        QTest::newRow("no movement")
            << int(ptSize) << qint64(1000000) << qint64(0) << 10 << 0
            << QStringLiteral(" 0 kB of 977 kB ") << QString() << QString() << -1;
        QTest::newRow("nothing known") << int(ptSize) << qint64(0) << qint64(0) << 0 << 0
                                       << QStringLiteral(" ") << QString() << QString() << -1;
        QTest::newRow("percentage") << int(ptPercentage) << qint64(0) << qint64(0) << 0 << 0
                                    << QStringLiteral(" 42% ") << QString() << QString() << -1;
        // 100,000 bytes a step: 400,000 bytes/s; 9,200,000 bytes left after 8 steps: 23 s.
        QTest::newRow("bytes") << int(ptSize) << qint64(10000000) << qint64(100000) << 0 << 0
                               << QStringLiteral(" 781 kB of 9,766 kB ") << FormatSizeKB(400000)
                               << QString() << 23;
        // 2 items a step: 8.00 items/s; 84 left: 10.5 s, shown rounded.
        QTest::newRow("items") << int(ptCount) << qint64(0) << qint64(0) << 100 << 2
                               << QStringLiteral(" 16 of 100 ") << QString()
                               << QStringLiteral("8.00") << 11;
        // Both: the bytes decide the remaining time.
        QTest::newRow("bytes and items") << int(ptSize) << qint64(4000000) << qint64(100000) << 100
                                         << 2 << QStringLiteral(" 781 kB of 3,906 kB ")
                                         << FormatSizeKB(400000) << QStringLiteral("8.00") << 8;
    }

    void figures()
    {
        QFETCH(int, type);
        QFETCH(qint64, sizeTotal);
        QFETCH(qint64, sizeStep);
        QFETCH(int, countTotal);
        QFETCH(int, countStep);
        TZelvoProgressInfo info;
        info.ProgressType = TProgressType(type);
        info.SizeTotal = sizeTotal;
        info.CountTotal = countTotal;
        if (info.ProgressType == ptPercentage)
            info.SizePosition = 42;
        TProgressSpeedState state;
        qint64 now = 5000;
        TProgressFigures figures = UpdateProgressFigures(state, info, true, now);
        for (int step = 0; step < 8; ++step) {
            now += 250;
            info.SizePosition += sizeStep;
            info.CountPosition += countStep;
            figures = UpdateProgressFigures(state, info, true, now);
        }
        QTEST(figures.Amounts, "amounts");
        QTEST(figures.SizeSpeed, "sizeSpeed");
        QTEST(figures.CountSpeed, "countSpeed");
        QFETCH(int, remaining);
        QCOMPARE(figures.Remaining, remaining < 0 ? GetLangText(30119) : FormatDuration(remaining));
        const double fraction = sizeTotal > 0    ? double(info.SizePosition) / sizeTotal
                                : countTotal > 0 ? double(info.CountPosition) / countTotal
                                                 : 0.0;
        QCOMPARE(figures.Progress, fraction);
    }

    // A change of pace moves the shown speed by a tenth and the estimate's average by a
    // fiftieth; paused time never counts as running time.
    void smoothing()
    {
        TZelvoProgressInfo info;
        info.SizeTotal = 100000000;
        TProgressSpeedState state;
        qint64 now = 1000;
        UpdateProgressFigures(state, info, true, now);
        for (int step = 0; step < 4; ++step) {
            now += 250;
            info.SizePosition += 100000;
            UpdateProgressFigures(state, info, true, now);
        }
        QCOMPARE(state.LastSizeSpeed, 400000.0);
        QCOMPARE(state.AverageSizeSpeed, 400000.0);
        now += 250;
        info.SizePosition += 200000;
        UpdateProgressFigures(state, info, true, now);
        QCOMPARE(state.LastSizeSpeed, 0.9 * 400000 + 0.1 * 800000);
        QCOMPARE(state.AverageSizeSpeed, 0.98 * 400000 + 0.02 * 800000);

        const qint64 running = state.TotalTime;
        now += 250;
        UpdateProgressFigures(state, info, false, now);
        QCOMPARE(state.TotalTime, running);
    }

    // OperationPinTime 0 pins a finished bar, 20 counts down twenty seconds (shown in its status),
    // a negative value closes it at the next tick; a bar that ended with an error never closes
    // itself and shows the error view; an aborted one shows as aborted, empty, and closes.
    void countDown_data()
    {
        QTest::addColumn<int>("pinTime");
        QTest::addColumn<bool>("error");
        QTest::addColumn<bool>("aborted");
        QTest::addColumn<int>("ticksToClose"); // -1: never

        QTest::newRow("pinned") << 0 << false << false << -1;
        QTest::newRow("20 s") << 20 << false << false << 200;
        QTest::newRow("at once") << -1 << false << false << 1;
        QTest::newRow("error") << 20 << true << false << -1;
        QTest::newRow("aborted") << 20 << false << true << 200;
    }

    void countDown()
    {
        QFETCH(int, pinTime);
        QFETCH(bool, error);
        QFETCH(bool, aborted);
        QFETCH(int, ticksToClose);
        TBarView view;
        TProgressItems *items = GlobalProgressItems();
        TProgressItem *bar = items->Add(&view.host);
        bar->ProcessDetached(finishedRecord(pinTime, error, aborted),
                             nullptr,
                             nullptr,
                             nullptr,
                             {QStringLiteral("line")});
        QVERIFY(!bar->Locked());
        QCOMPARE(bar->PauseButton(), pptInfoButton);
        QCOMPARE(bar->DetailMode(), error ? dmError : dmSmall);
        QCOMPARE(bar->ErrorButton()->isVisible(), error);
        QCOMPARE(bar->Progress(), aborted ? 0.0 : 1.0);
        QCOMPARE(bar->StatusText().contains(GetLangText(40205)), aborted);
        QCOMPARE(bar->CountDownRunning(), ticksToClose > 0);
        if (pinTime == 20 && ticksToClose > 0)
            QVERIFY2(bar->Lines(0).endsWith(QStringLiteral(" - closing in 20 s")),
                     qPrintable(bar->Lines(0)));
        if (error)
            QCOMPARE(bar->Lines(1), QString::fromLatin1(TProgressItem::ErrorLinkText));

        const int ticks = ticksToClose > 0 ? ticksToClose : 400;
        for (int tick = 1; tick < ticks; ++tick)
            bar->CountDownTick();
        QVERIFY(!bar->ProgressClosed());
        if (pinTime == 20 && ticksToClose > 0) {
            bar->UpdateProgress(items->Now());
            QVERIFY(bar->Lines(0).endsWith(QStringLiteral(" - closing in 1 s")));
        }
        bar->CountDownTick();
        QCOMPARE(bar->ProgressClosed(), ticksToClose > 0);
        QCOMPARE(bar->isVisible(), ticksToClose < 0);
    }

    void failedRunEnds_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("result"); // the answer of the step; -1: it raises
        QTest::addColumn<int>("finishText");
        QTest::newRow("prepare error") << "prepare" << int(orError) << 41179;
        QTest::newRow("prepare fatal") << "prepare" << int(orFatal) << 40533;
        QTest::newRow("prepare raises") << "prepare" << -1 << 40533;
        QTest::newRow("execute error") << "execute" << int(orError) << 41179;
    }
    // A run that failed, also before it began its work, ends its bar: the finish line and the
    // error view with the log's link, never the running lines; close then closes it.
    void failedRunEnds()
    {
        QFETCH(QString, step);
        QFETCH(int, result);
        QFETCH(int, finishText);
        const auto answer = [result](TZelvoOperation &) {
            if (result < 0)
                throw std::runtime_error("no way in");
            return TZelvoOperationResult(result);
        };
        (step == u"prepare" ? FakeScript().prepare : FakeScript().execute) = answer;
        TBarView view;
        QCOMPARE(GlobalProgressItems()->Count(), 0);
        startOn(view, QStringLiteral("a"));
        QPointer<TProgressItem> bar = GlobalProgressItems()->GetItem(0);
        QVERIFY(bar);
        QVERIFY(pumpUntil([] { return GlobalOperationHandler()->ProcessCount() == 0; }));
        const QString line = QStringLiteral("Copy 'x' from a to dest - ") + GetLangText(finishText);
        QVERIFY(!bar->Locked());
        QVERIFY(bar->Error());
        QCOMPARE(bar->PauseButton(), pptInfoButton);
        QCOMPARE(bar->DetailMode(), dmError);
        QCOMPARE(bar->Lines(0), line);
        QCOMPARE(bar->Lines(1), QString::fromLatin1(TProgressItem::ErrorLinkText));
        QVERIFY(bar->Log().contains(line));

        click(bar, pbtClose);
        // Closed, and maybe freed already.
        QTRY_VERIFY(!bar || bar->ProgressClosed());
        // Gone from the list before the next row looks for its own bar.
        GlobalProgressItems()->UpdateItems();
        QTRY_VERIFY(!bar);
        QCOMPARE(GlobalProgressItems()->Count(), 0);
    }

    // The bars sit at the bottom of their parent, first added on top, and the parent's layout
    // gives its list the rest; a closed bar gives its room back. A splitter never takes a bar
    // for a pane.
    void placement()
    {
        TBarView view;
        TProgressItems *items = GlobalProgressItems();
        TProgressItem *first = items->Add(&view.host);
        TProgressItem *second = items->Add(&view.host);
        // A new bar takes its default mode, the detailed one.
        QCOMPARE(first->height(), TProgressItem::DetailHeight);
        second->SetDetailMode(dmSmall);
        QCOMPARE(second->height(), TProgressItem::SmallHeight);
        QCoreApplication::processEvents();
        QCOMPARE(second->geometry().bottom(), view.host.height() - 1);
        QCOMPARE(first->geometry().bottom() + 1, second->y());
        QCOMPARE(first->width(), view.host.width());
        QTRY_COMPARE(view.list->geometry().bottom() + 1, first->y());
        QVERIFY(items->ContaintsProgress(&view.host));
        QVERIFY(!items->ContaintsProgress(view.list));
        // Bars are found among the parent's children by their own class.
        QCOMPARE(view.host.findChildren<TProgressItem *>(Qt::FindDirectChildrenOnly).size(), 2);

        view.host.resize(600, 400);
        QTRY_COMPARE(second->geometry().bottom(), 399);
        QCOMPARE(second->width(), 600);

        first->Close();
        second->Close();
        QTRY_COMPARE(view.list->height(), 400);

        QSplitter splitter;
        splitter.resize(400, 200);
        splitter.addWidget(new QListWidget);
        splitter.addWidget(new QListWidget);
        splitter.show();
        TProgressItem *bar = items->Add(&splitter);
        QCoreApplication::processEvents();
        QCOMPARE(splitter.count(), 2);
        QCOMPARE(bar->geometry().bottom(), 199);
        QTRY_COMPARE(splitter.widget(0)->geometry().bottom() + 1, bar->y());
    }

    // Pause holds the worker and resume lets it go; details toggles the view; the link button
    // of a waiting linked process unlinks (paused) and links again (waiting); close aborts, and
    // the bar shows the run as aborted, not done.
    void buttonsDriveProcess()
    {
        TBarView view;
        scriptEndlessRun();
        startOn(view, QStringLiteral("a"));
        TProgressItems *items = GlobalProgressItems();
        QCOMPARE(items->Count(), 1);
        TProgressItem *bar = items->GetItem(0);
        QCOMPARE(bar->parent(), &view.host);
        TZelvoProcess *process = onlyProcess();
        QVERIFY(process);
        QVERIFY(pumpUntil([&] { return process->ProgressInfo().CountPosition > 0; }));
        QVERIFY(items->TimerActive());
        QVERIFY(!bar->Button(pbtLink)->isVisibleTo(bar));

        click(bar, pbtPause);
        QCOMPARE(process->State(), psPaused);
        QCOMPARE(bar->PauseButton(), pptResumeButton);
        QVERIFY(pumpUntil([] { return FakeScript().suspended.load() > 0; }));
        QTest::qWait(50);
        const qint32 held = process->ProgressInfo().CountPosition;
        QTest::qWait(100);
        QCOMPARE(process->ProgressInfo().CountPosition, held);
        bar->UpdateProgress(items->Now());
        QVERIFY(bar->StatusText().contains(GetLangText(40204)));

        click(bar, pbtPause);
        QCOMPARE(process->State(), psRunning);
        QCOMPARE(bar->PauseButton(), pptPauseButton);
        QVERIFY(pumpUntil([&] { return process->ProgressInfo().CountPosition > held; }));

        click(bar, pbtDetail);
        QCOMPARE(bar->DetailMode(), dmDetail);
        QCOMPARE(bar->height(), TProgressItem::DetailHeight);
        click(bar, pbtDetail);
        QCOMPARE(bar->DetailMode(), dmSmall);

        // A second linked process waits for the first; its bar shows the link button.
        startOn(view, QStringLiteral("b"));
        QCOMPARE(items->Count(), 2);
        TProgressItem *waiting = items->GetItem(1);
        TZelvoProcess *second = GlobalOperationHandler()->GetProcess(1);
        QCOMPARE(second->State(), psLinkWaiting);
        QVERIFY(waiting->Button(pbtLink)->isVisibleTo(waiting));
        QVERIFY(waiting->Button(pbtLink)->x() < waiting->Button(pbtDetail)->x());
        QCOMPARE(waiting->Button(pbtPause)->x() + 18, waiting->Button(pbtLink)->x());
        waiting->UpdateProgress(items->Now());
        QVERIFY(waiting->StatusText().contains(GetLangText(40650)));
        click(waiting, pbtLink);
        QCOMPARE(second->LinkState(), lsUnlinked);
        QCOMPARE(second->State(), psPaused);
        click(waiting, pbtLink);
        QCOMPARE(second->LinkState(), lsLinked);
        QCOMPARE(second->State(), psLinkWaiting);

        click(bar, pbtClose);
        QVERIFY(pumpUntil([&] { return !bar->Locked(); }));
        QVERIFY(bar->Aborted());
        QVERIFY(bar->Finished());
        QCOMPARE(bar->Progress(), 0.0);
        QVERIFY(bar->StatusText().contains(GetLangText(40205)));
        QVERIFY(!bar->StatusText().contains(GetLangText(40206)));
        QCOMPARE(bar->DetailMode(), dmSmall);
        // The waiting one started when the first ended.
        QVERIFY(pumpUntil([&] { return second->State() == psRunning; }));
        click(waiting, pbtClose);
        QVERIFY(pumpUntil([] { return GlobalOperationHandler()->ProcessCount() == 0; }));
    }

    // After its process has gone, close hides a finished bar at the next tick and the collection
    // drops it; the details button shows the log; the undo button hands its group to the undo
    // dialog's hook.
    void afterProcess()
    {
        TFakeUndoHistory undo;
        SetZelvoUndoHistory(&undo);
        GlobalOperationHandler()->SetOperationPinTime(0);
        FakeScript().execute = [](TZelvoOperation &operation) {
            operation.Process()->UndoGroup()->AddCopy(QByteArrayLiteral("/copied"));
            operation.Process()->SafeLog(QStringLiteral("skipped x"));
            return orSuccess;
        };
        int undoGroup = 0;
        GlobalOperationHandler()->OnUndoButtonClick = [&](int id) {
            undoGroup = id;
        };
        TBarView view;
        startOn(view, QStringLiteral("a"));
        QPointer<TProgressItem> bar = GlobalProgressItems()->GetItem(0);
        QVERIFY(pumpUntil([] { return GlobalOperationHandler()->ProcessCount() == 0; }));
        QVERIFY(!bar->Locked());
        QVERIFY(!bar->Error());
        QCOMPARE(bar->LinkState(), lsUndo);
        QCOMPARE(bar->UndoGroupID(), undo.last()->id);
        QVERIFY(bar->Log().contains(QStringLiteral("skipped x")));
        QVERIFY(!bar->CountDownRunning());

        click(bar, pbtLink);
        QCOMPARE(undoGroup, undo.last()->id);
        click(bar, pbtDetail);
        QCOMPARE(fShownLog, bar->Log());

        const int bottomMargin = view.host.contentsMargins().bottom();
        QCOMPARE(bottomMargin, bar->height());
        click(bar, pbtClose);
        QCOMPARE(bar->CloseCounter(), -1);
        // On a loaded machine the collection may already have dropped the closed bar.
        QTRY_VERIFY(!bar || bar->ProgressClosed());
        QCOMPARE(view.host.contentsMargins().bottom(), 0);
        GlobalProgressItems()->UpdateItems();
        QCOMPARE(GlobalProgressItems()->Count(), 0);
        QVERIFY(!GlobalProgressItems()->TimerActive());
        QTRY_VERIFY(!bar);
    }

    // The bar going first (its parent freed) leaves the process reporting to nothing.
    void barGoesBeforeProcess()
    {
        scriptEndlessRun();
        TBarView view;
        startOn(view, QStringLiteral("a"));
        TZelvoProcess *process = onlyProcess();
        QVERIFY(pumpUntil([&] { return process->ProgressInfo().CountPosition > 0; }));
        // As its parent frees it.
        delete GlobalProgressItems()->GetItem(0);
        QCOMPARE(GlobalProgressItems()->Count(), 0);
        process->Abort(true);
        QCOMPARE(GlobalOperationHandler()->ProcessCount(), 0);
    }

    // The log dialog shows every line unwrapped under its caption and heading; OK closes it.
    void logDialog()
    {
        const QString longLine(400, u'x');
        const QStringList lines{QStringLiteral("Skipped /a/b"), longLine, QString()};
        bool seen = false;
        QTimer::singleShot(0, this, [&] {
            auto *form = qobject_cast<TLogForm *>(QApplication::activeModalWidget());
            QVERIFY(form);
            QCOMPARE(form->windowTitle(), QStringLiteral("Caption"));
            QCOMPARE(form->Heading()->Caption(), QStringLiteral("  Heading"));
            QCOMPARE(form->Memo()->toPlainText().split(u'\n'), lines);
            QCOMPARE(form->Memo()->lineWrapMode(), QPlainTextEdit::NoWrap);
            QVERIFY(form->Memo()->isReadOnly());
            auto *ok = form->findChild<QPushButton *>(QStringLiteral("Button1"));
            QCOMPARE(ok->text(), GetLangText(40200));
            seen = true;
            ok->click();
        });
        ShowLogDialog(QStringLiteral("Caption"), QStringLiteral("Heading"), lines);
        QVERIFY(seen);
    }

    // Small, detailed, error and finished-with-undo bars under a list: the error bar is drawn
    // darker than the same bar without error, the filled part lighter than the rest.
    void pictures()
    {
        TBarView view;
        view.host.resize(520, 360);
        TProgressItems *items = GlobalProgressItems();
        qint64 now = 10000;

        TZelvoProgressInfo running;
        running.SizeTotal = 50000000;
        running.CountTotal = 120;
        running.ActionVerb = QStringLiteral("Copying");
        running.FileName = QStringLiteral("holiday.jpg");
        running.SourceFolder = QStringLiteral("/home/user/Pictures/2026");
        running.DestinationFolder = QStringLiteral("/media/backup/Pictures");
        TProgressItem *small = items->Add(&view.host);
        running.DetailMode = dmSmall;
        small->SetProgressRecord(running);
        TProgressItem *detail = items->Add(&view.host);
        running.DetailMode = dmDetail;
        detail->SetProgressRecord(running);
        for (int step = 0; step < 6; ++step) {
            now += 250;
            running.SizePosition += 1500000;
            running.CountPosition += 3;
            running.DetailMode = dmSmall;
            small->SetProgressRecord(running);
            small->UpdateProgress(now);
            running.DetailMode = dmDetail;
            detail->SetProgressRecord(running);
            detail->UpdateProgress(now);
        }
        QVERIFY(detail->Lines(2).startsWith(QStringLiteral("Speed: ")));
        QVERIFY(small->Lines(0).contains(QStringLiteral("holiday.jpg")));

        TProgressItem *error = items->Add(&view.host);
        error->ProcessDetached(
            finishedRecord(20, true), nullptr, nullptr, nullptr, {QStringLiteral("x")});
        TProgressItem *undo = items->Add(&view.host);
        TZelvoProgressInfo done = finishedRecord(0, false);
        done.LinkState = lsUndo;
        done.UndoGroupID = 3;
        undo->ProcessDetached(done, nullptr, nullptr, nullptr, {});
        QVERIFY(undo->Button(pbtLink)->isVisibleTo(undo));
        QCoreApplication::processEvents();

        TProgressItem *plain = items->Add(&view.host);
        plain->ProcessDetached(
            finishedRecord(0, false), nullptr, nullptr, nullptr, {QStringLiteral("x")});
        plain->SetDetailMode(dmError);
        plain->PaintProgress();
        const QRgb errorColor = columnColor(error->DoubleBuffer(), 10);
        const QRgb plainColor = columnColor(plain->DoubleBuffer(), 10);
        QVERIFY(qGray(errorColor) + 20 < qGray(plainColor));
        plain->Close();
        // Filled left part lighter than the rest.
        const QImage &picture = small->DoubleBuffer();
        QVERIFY(qGray(columnColor(picture, 2)) > qGray(columnColor(picture, picture.width() - 3)));

        const QByteArray folder = qgetenv("ZELVO_SHOTS_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(QString::fromLocal8Bit(folder));
        const auto save = [&](QWidget *widget, const char *name) {
            QVERIFY(
                widget->grab().save(QString::fromLocal8Bit(folder) + u'/' + QLatin1String(name)));
        };
        for (int i = 0; i < 30; ++i)
            view.list->addItem(QStringLiteral("file %1.txt").arg(i));
        QTest::qWait(100);
        save(&view.host, "bars-under-list.png");
        save(small, "bar-small.png");
        save(detail, "bar-detail.png");
        save(error, "bar-error.png");
        save(undo, "bar-finished-undo.png");
    }

private:
    std::unique_ptr<TempTree> fTree;
    QStringList fShownLog;
    int fLogsShown = 0;
};

QTEST_MAIN(TestProgressItems)
#include "tst_progressitems.moc"
