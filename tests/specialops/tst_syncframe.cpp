// The synchronisation frame offscreen: OK held while the comparison runs, the rows under each
// mode with their painted marks, check marks and totals, the empty-result notice, tooltips,
// double-clicks, and the frame going away while the comparison waits.

#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "foundation/languages.h"
#include "foundation/sizetexts.h"
#include "foundation/tmirelworkerthreads.h"
#include "operations/zelvooperationhooks.h"
#include "specialops/ui/tsyncengineframe.h"
#include "tests/common/temptree.h"
#include "tests/common/testgate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QListView>
#include <QPainter>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr time_t kBase = 1600000000;

void setTime(const QString &path, time_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// The dialog's side: the carrier and what the frame told it.
struct TDialog
{
    TDialog(const QString &source, const QString &destination)
        : s(DiskFolderFromPath(source))
        , d(DiskFolderFromPath(destination))
    {
        config.Operation = otSynchronize;
        config.SourceFolder = s.get();
        config.DestinationFolder = d.get();
        config.IncludeSubFolders = true;
        config.DialogNotifyEvent = [this](QObject *, int code, const QString &text) {
            codes << code;
            if (code == 4)
                totals = text;
        };
    }
    TZelvoFolderPtr s;
    TZelvoFolderPtr d;
    TZelvoOperationDialogConfig config;
    QList<int> codes;
    QString totals;
};

std::unique_ptr<TSyncEngineFrame> startFrame(TDialog &dialog, int mode = smMerge)
{
    TSyncFrameValues values;
    values.Mode = mode;
    auto frame = std::make_unique<TSyncEngineFrame>(dialog.config, values);
    frame->resize(800, 300);
    frame->show();
    frame->Execute();
    return frame;
}

// The comparison and the expansion have ended.
#define WAIT_SIZES(frame) QTRY_VERIFY_WITH_TIMEOUT((frame).SizeCalculationDone(), 60000)

// The line's picture as the list paints it.
QImage renderLine(TSyncEngineFrame &frame, int line)
{
    const QRect rect = frame.cbItems->visualRect(frame.Model()->index(line));
    QImage image(rect.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.initFrom(frame.cbItems->viewport());
    option.rect = QRect(QPoint(0, 0), rect.size());
    option.state &= ~QStyle::State_Selected;
    painter.translate(0, 0);
    frame.cbItems->itemDelegate()->paint(&painter, option, frame.Model()->index(line));
    return image;
}

int countColour(const QImage &image, QRgb colour, int fromX, int toX)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = std::max(fromX, 0); x < std::min(toX, image.width()); ++x)
            count += image.pixel(x, y) == colour;
    return count;
}

QStringList lines(const TSyncEngineFrame &frame)
{
    QStringList result;
    for (int i = 0; i < frame.Model()->rowCount(); ++i) {
        const TZelvoSyncItem *row = frame.Model()->Row(i);
        if (!row) {
            result << QStringLiteral("- ") + frame.Model()->index(i).data().toString();
            continue;
        }
        const TZelvoFile *item = row->Source() ? row->Source() : row->Destination();
        static const char *const kMarks[] = {"", ">", "<", "x>", "<x"};
        result << QString::fromLatin1(kMarks[row->SelectedOperation()]) + u' ' + row->SubFolder()
                      + (item ? item->GetName() : QString());
    }
    return result;
}

} // namespace

class tst_SyncFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        SetLanguageFolder(QStringLiteral(ZELVO_LANGUAGE_DIR));
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
        InitializeFileModel();
        InitializeDiskFiles();
    }
    void cleanupTestCase()
    {
        FinalizeDiskFiles();
        FinalizeFileModel();
    }
    void cleanup()
    {
        TZelvoSyncEngine::SetPairHook({});
        SetSyncCompareHook({});
        ClearOperationHooks();
    }

    // OK stays disabled while the comparison waits; it comes back with the rows.
    void okHeldWhileComparing()
    {
        TempTree tree;
        tree.file("s/a.txt");
        tree.folder("d");
        TGate gate;
        TZelvoSyncEngine::SetPairHook([&gate] { gate.Wait(); });
        TDialog dialog(tree.path("s"), tree.path("d"));
        auto frame = startFrame(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(gate.Reached(), 60000);
        QCOMPARE(dialog.codes, QList<int>{2});
        QVERIFY(!frame->Finished());
        QVERIFY(!frame->cbSyncMode->isVisible());
        QVERIFY(!frame->TakeEngine()); // the comparison owns it
        QVERIFY(frame->SectionText(0).endsWith(tree.path("s")));
        gate.Open();
        QTRY_VERIFY_WITH_TIMEOUT(frame->Finished(), 60000);
        QCOMPARE(dialog.codes.mid(0, 2), (QList<int>{2, 3}));
        QVERIFY(frame->cbSyncMode->isVisible());
        QCOMPARE(lines(*frame), QStringList{"> a.txt"});
        WAIT_SIZES(*frame);
    }

    // Closing the dialog while the comparison waits: the thread ends and frees the engine.
    void destroyedWhileComparing()
    {
        TempTree tree;
        tree.file("s/x/a.txt");
        tree.file("d/x/b.txt");
        TGate gate;
        TZelvoSyncEngine::SetPairHook([&gate] { gate.Wait(); });
        TDialog dialog(tree.path("s"), tree.path("d"));
        auto frame = startFrame(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(gate.Reached(), 60000);
        frame.reset();
        gate.Open();
        QTRY_VERIFY_WITH_TIMEOUT(WorkerThreads().ThreadCount() == 0, 60000);
        QCOMPARE(dialog.codes, QList<int>{2});
    }

    // Merge to destination, then force to destination: the destination-only rows become delete
    // rows, painted in red with the delete mark; the newer destination file is copied over.
    void modeTurnsRowsIntoDeletes()
    {
        TempTree tree;
        tree.file("s/common.txt", "old");
        tree.file("d/common.txt", "new");
        tree.file("d/onlyD.txt", "d");
        tree.file("s/onlyS.txt", "s");
        setTime(tree.path("s/common.txt"), kBase);
        setTime(tree.path("d/common.txt"), kBase + 100);
        TDialog dialog(tree.path("s"), tree.path("d"));
        auto frame = startFrame(dialog, smMergeToDestination);
        WAIT_SIZES(*frame);
        QCOMPARE(lines(*frame), QStringList{"> onlyS.txt"});
        const QImage copyLine = renderLine(*frame, 0);
        frame->cbSyncMode->setCurrentIndex(smForceToDestination);
        QCOMPARE(lines(*frame), (QStringList{"> common.txt", "> onlyS.txt", "x> onlyD.txt"}));
        const QImage deleteLine = renderLine(*frame, 2);
        const int right0 = frame->SectionRight(0);
        // The missing source side says the destination goes, in red; a copy line has no red.
        QVERIFY(countColour(deleteLine, qRgb(255, 0, 0), 20, right0 - 10) > 10);
        QCOMPARE(countColour(copyLine, qRgb(255, 0, 0), 0, copyLine.width()), 0);
        // The mark between the columns is the delete icon, not the arrow of a copy line.
        const QImage deleteMark = deleteLine.copy(right0 - 8, 0, 16, deleteLine.height());
        const QImage copyMark = renderLine(*frame, 1).copy(right0 - 8, 0, 16, deleteLine.height());
        QVERIFY(deleteMark != copyMark);
        QVERIFY(countColour(deleteMark, qRgb(255, 255, 255), 0, 16) < 16 * deleteMark.height());
        // Sizes of what is read: the source's common.txt and onlyS.txt, the deleted onlyD.txt.
        QCOMPARE(dialog.totals, QStringLiteral("0,3,5"));
    }

    // Unchecking a folder row lowers the totals by it and its contents; select all sends them.
    void checkMarksAndTotals()
    {
        TempTree tree;
        tree.file("s/dir/a.txt", "aaaa");
        tree.file("s/dir/sub/b.txt", "bb");
        tree.file("s/c.txt", "c");
        tree.folder("d");
        TDialog dialog(tree.path("s"), tree.path("d"));
        auto frame = startFrame(dialog);
        WAIT_SIZES(*frame);
        QCOMPARE(lines(*frame), (QStringList{"> dir", "> c.txt"}));
        QCOMPARE(dialog.totals, QStringLiteral("2,3,7"));
        QCOMPARE(frame->cbSelectAll->checkState(), Qt::PartiallyChecked);
        // A click on the line's check box.
        const QRect line = frame->cbItems->visualRect(frame->Model()->index(0));
        QTest::mouseClick(frame->cbItems->viewport(),
                          Qt::LeftButton,
                          {},
                          TSyncRowDelegate::CheckRect(line).center());
        QVERIFY(!frame->Model()->Row(0)->Selected());
        QCOMPARE(dialog.totals, QStringLiteral("0,1,1"));
        dialog.totals.clear();
        frame->cbSelectAll->click();
        QCOMPARE(frame->cbSelectAll->checkState(), Qt::Checked);
        QVERIFY(frame->Model()->Row(0)->Selected());
        QCOMPARE(dialog.totals, QStringLiteral("2,3,7"));
        frame->cbSelectAll->click();
        QCOMPARE(frame->cbSelectAll->checkState(), Qt::Unchecked);
        QCOMPARE(dialog.totals, QStringLiteral("0,0,0"));
        // What the operation gets.
        const TSyncFrameValues values = frame->Values();
        QCOMPARE(values.Mode, int(smMerge));
        std::unique_ptr<TZelvoSyncEngine> engine = frame->TakeEngine();
        QVERIFY(engine && !frame->Engine());
        QCOMPARE(engine->Count(), 2);
    }

    // Nothing to do: one notice that cannot be checked, double-clicked or counted.
    void emptyResult()
    {
        TempTree tree;
        tree.file("s/same.txt", "x");
        tree.file("d/same.txt", "x");
        setTime(tree.path("s/same.txt"), kBase);
        setTime(tree.path("d/same.txt"), kBase);
        TDialog dialog(tree.path("s"), tree.path("d"));
        auto frame = startFrame(dialog);
        WAIT_SIZES(*frame);
        QCOMPARE(lines(*frame), QStringList{QStringLiteral("- ") + GetLangText(41049)});
        const QModelIndex notice = frame->Model()->index(0);
        QVERIFY(!(frame->Model()->flags(notice) & Qt::ItemIsUserCheckable));
        QVERIFY(!frame->Model()->setData(notice, Qt::Checked, Qt::CheckStateRole));
        int messages = 0;
        SetMessageDlgHook([&](const QString &, TMsgDlgType, TMsgDlgButtons, int) {
            ++messages;
            return int(mrOk);
        });
        frame->cbItemsDblClick(notice);
        QCOMPARE(messages, 0);
        QCOMPARE(dialog.totals, QStringLiteral("0,0,0"));
        QCOMPARE(frame->HintAt(frame->cbItems->visualRect(notice).center()), QString());
    }

    // Tooltips: the side under the mouse; double-click: a text pair through the compare hook,
    // other pairs and no hook through the byte comparison's message.
    void tooltipsAndDoubleClicks()
    {
        TempTree tree;
        tree.file("s/t.txt", "new text");
        tree.file("d/t.txt", "old text");
        tree.file("s/b.bin", QByteArray("\x00\x01\x02", 3));
        tree.file("d/b.bin", QByteArray("\x00\x01\x03", 3));
        setTime(tree.path("s/t.txt"), kBase + 100);
        setTime(tree.path("d/t.txt"), kBase);
        setTime(tree.path("s/b.bin"), kBase + 100);
        setTime(tree.path("d/b.bin"), kBase);
        TDialog dialog(tree.path("s"), tree.path("d"));
        auto frame = startFrame(dialog);
        WAIT_SIZES(*frame);
        QCOMPARE(lines(*frame), (QStringList{"> b.bin", "> t.txt"}));
        const QRect line = frame->cbItems->visualRect(frame->Model()->index(1));
        const QString left = frame->HintAt(QPoint(5, line.center().y()));
        const QString right = frame->HintAt(QPoint(frame->SectionRight(0) + 20, line.center().y()));
        QVERIFY(left.startsWith(tree.path("s/t.txt") + QStringLiteral("\r\nDate: ")));
        QVERIFY(right.startsWith(tree.path("d/t.txt") + QStringLiteral("\r\nDate: ")));
        QVERIFY(right.endsWith(QStringLiteral("(8 bytes)")));

        QStringList messages;
        SetMessageDlgHook([&](const QString &text, TMsgDlgType, TMsgDlgButtons, int) {
            messages << text;
            return int(mrOk);
        });
        frame->cbItemsDblClick(frame->Model()->index(1));
        QCOMPARE(messages.size(), 1); // no hook yet
        QStringList compared;
        SetSyncCompareHook([&](QObject *, const TZelvoFile *first, const TZelvoFile *second) {
            compared << first->GetZelvoPath() << second->GetZelvoPath();
        });
        frame->cbItemsDblClick(frame->Model()->index(1));
        QCOMPARE(compared, (QStringList{tree.path("s/t.txt"), tree.path("d/t.txt")}));
        frame->cbItemsDblClick(frame->Model()->index(0));
        QCOMPARE(compared.size(), 2);
        QCOMPARE(messages.size(), 2);
        QVERIFY(messages[0] != messages[1] || !messages[0].isEmpty());
        // The header: the full paths, "Size" over the third section.
        QVERIFY(frame->SectionText(1).endsWith(tree.path("d")));
        const int width = frame->cbItems->viewport()->width();
        QCOMPARE(frame->HeaderControl1->sectionSize(0), frame->HeaderControl1->sectionSize(1));
        QVERIFY(qAbs(frame->HeaderControl1->sectionSize(2) - width / 5) <= 6);
    }
};

QTEST_MAIN(tst_SyncFrame)
#include "tst_syncframe.moc"
