// The batch rename's options frame: listing, the timer-driven preview, what OK takes, the search
// box's colour and the include boxes.
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "foundation/languages.h"
#include "specialops/tsearchreplacepair.h"
#include "specialops/ui/tadvancedrenameframe.h"
#include "tests/common/temptree.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// The tests share one temporary tree and one selection, both built once in initTestCase, while
// each test makes its own frame, so text typed in one does not reach the next. The timer's handler
// is called directly instead of waiting for it to fire, which keeps the number of ticks exact.
class tst_RenameFrame : public QObject
{
    Q_OBJECT

private:
    TempTree fTree;
    // Holds disk file objects, so it must be emptied before FinalizeDiskFiles runs;
    // cleanupTestCase does this by hand.
    TZelvoFolderPtr fSelection;

    // The config carries a plain pointer to the selection, and fSelection stays the owner. A test
    // can therefore drop its frame and the next one can list the same items again.
    std::unique_ptr<TAdvancedRenameFrame> makeFrame(bool subfolders = false)
    {
        TZelvoOperationDialogConfig config;
        config.Operation = otMove;
        config.SourceFolder = fSelection.get();
        config.IncludeSubFolders = subfolders;
        auto frame = std::make_unique<TAdvancedRenameFrame>(config);
        frame->resize(600, 400);
        return frame;
    }
    // One entry for each pair, in listing order. "-" stands both for a row without a new name and
    // for one that its include box leaves out, so a test that must tell these apart needs
    // RightText.
    static QStringList targets(const TAdvancedRenameFrame &frame)
    {
        QStringList out;
        for (const auto &pair : frame.Pairs())
            out << (pair->WillRename && pair->TakesPart ? pair->TargetName : QStringLiteral("-"));
        return out;
    }
    // Two ticks: the first marks a quiet interval, the second analyses.
    static void tick(TAdvancedRenameFrame &frame)
    {
        frame.Timer1Timer();
        frame.Timer1Timer();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The file model comes up before the disk files module and goes down after it. The
        // language is loaded here because listsAndPreviews compares row texts with GetLangText.
        InitializeFileModel();
        SetLanguageFolder(QStringLiteral(ZELVO_LANGUAGE_DIR));
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
        InitializeDiskFiles();
        fTree.file(QStringLiteral("pics/IMG_0001.jpg"), "1");
        fTree.file(QStringLiteral("pics/IMG_0002.jpg"), "2");
        fTree.file(QStringLiteral("pics/notes.txt"), "n");
        fTree.file(QStringLiteral("pics/album/IMG_0003.jpg"), "3");
        const QString folder = fTree.path(QStringLiteral("pics"));
        // Only the four direct children are added. IMG_0003.jpg exists on disk inside album but is
        // no part of the selection, so it can be listed only when subfolders are read.
        fSelection.reset(DiskFolderFromPath(folder));
        // The order matters: listsAndPreviews expects notes.txt at index 2 and album at index 3.
        // release() gives up the pointer's ownership as the item goes into the folder.
        for (const char *name : {"IMG_0001.jpg", "IMG_0002.jpg", "notes.txt", "album"})
            fSelection->AddFile(DiskFileFromPath(folder + u'/' + QLatin1String(name)).release(),
                                false);
    }
    void cleanupTestCase()
    {
        fSelection.reset();
        FinalizeDiskFiles();
        FinalizeFileModel();
    }

    void listsAndPreviews()
    {
        std::unique_ptr<TAdvancedRenameFrame> frame = makeFrame();
        QCOMPARE(frame->Pairs().size(), size_t(4));
        QVERIFY(frame->Timer()->isActive());
        auto *search = frame->findChild<QComboBox *>(QStringLiteral("cbSearch"));
        auto *replace = frame->findChild<QLineEdit *>(QStringLiteral("edReplace"));
        QVERIFY(search && replace);
        // With nothing typed yet, the analysis reports the empty search as one that does not
        // compile, which turns the text red.
        tick(*frame);
        QVERIFY(!frame->SearchCompiles());
        QCOMPARE(search->lineEdit()->palette().color(QPalette::Text), QColor(Qt::red));

        QTest::keyClicks(search->lineEdit(), QStringLiteral("IMG_"));
        QTest::keyClicks(replace, QStringLiteral("Photo_"));
        // A tick right after a change only marks it; the next one analyses.
        QSignalSpy analysed(frame.get(), &TAdvancedRenameFrame::Analysed);
        frame->Timer1Timer();
        QCOMPARE(analysed.count(), 0);
        frame->Timer1Timer();
        QCOMPARE(analysed.count(), 1);
        // The tick that analyses also stops the timer, so an idle frame does not go on analysing.
        QVERIFY(!frame->Timer()->isActive());
        QVERIFY(frame->SearchCompiles());
        QCOMPARE(targets(*frame), (QStringList{"Photo_0001.jpg", "Photo_0002.jpg", "-", "-"}));
        // targets shows "-" for both of these rows, but the reasons differ: album is a folder and
        // takes no part, while notes.txt takes part without holding "IMG_". Each has its own text.
        QCOMPARE(TAdvancedRenameDelegate::RightText(*frame->Pairs()[3]), GetLangText(41124));
        QCOMPARE(TAdvancedRenameDelegate::RightText(*frame->Pairs()[2]), GetLangText(41125));

        // The include boxes change who takes part without a new analysis.
        frame->findChild<QCheckBox *>(QStringLiteral("cbIncludeFiles"))->setChecked(false);
        QCOMPARE(analysed.count(), 1);
        QCOMPARE(targets(*frame), (QStringList{"-", "-", "-", "-"}));
        // Ticked again so that the rendering below meets renamed rows as well as the two others.
        frame->findChild<QCheckBox *>(QStringLiteral("cbIncludeFiles"))->setChecked(true);

        // Painting every kind of row does not fail (offscreen).
        QImage image(600, 400, QImage::Format_ARGB32);
        frame->render(&image);
    }

    // OK right after typing takes what the fields hold, without waiting for the timer.
    void takesTheTypedText()
    {
        std::unique_ptr<TAdvancedRenameFrame> frame = makeFrame();
        // Settles the frame on the empty search first, so the new name checked below can come only
        // from TakePairs itself.
        tick(*frame);
        auto *search = frame->findChild<QComboBox *>(QStringLiteral("cbSearch"));
        QTest::keyClicks(search->lineEdit(), QStringLiteral("notes"));
        frame->findChild<QLineEdit *>(QStringLiteral("edReplace"))->setText(QStringLiteral("memo"));
        std::vector<std::unique_ptr<TSearchReplacePair>> pairs = frame->TakePairs();
        // Only the row to be renamed is handed over, not all four. The pairs move to the caller,
        // which leaves the frame's own list empty.
        QCOMPARE(pairs.size(), size_t(1));
        QCOMPARE(pairs[0]->TargetName, QStringLiteral("memo.txt"));
        QVERIFY(pairs[0]->FileItem);
        QVERIFY(frame->Pairs().empty());
    }

    // With subfolders the selected folder gives way to its contents, listed with their folder.
    void dialogOptionsListAgain()
    {
        std::unique_ptr<TAdvancedRenameFrame> frame = makeFrame();
        TZelvoOperationDialogConfig config;
        config.Operation = otMove;
        config.SourceFolder = fSelection.get();
        config.IncludeSubFolders = true;
        // The frame was listed without subfolders, so album's file can appear only if this call
        // builds the list anew.
        frame->OnDialogOptionChanged(config);
        QStringList listed;
        for (const auto &pair : frame->Pairs())
            listed << (pair->OldFolder.isEmpty() ? pair->Name
                                                 : pair->OldFolder + u'/' + pair->Name);
        QVERIFY2(listed.contains(QStringLiteral("album/IMG_0003.jpg")),
                 qPrintable(listed.join(u',')));
        frame->findChild<QComboBox *>(QStringLiteral("cbSearch"))
            ->setEditText(QStringLiteral("IMG_"));
        tick(*frame);
        bool renamedInside = false;
        // TargetFolder must still be "album": a new name inside a subfolder must not move the file
        // up to the selection's top level.
        for (const auto &pair : frame->Pairs())
            renamedInside = renamedInside
                            || (pair->OldFolder == u"album" && pair->TargetFolder == u"album"
                                && pair->WillRename);
        QVERIFY(renamedInside);
    }
};

QTEST_MAIN(tst_RenameFrame)
#include "tst_renameframe.moc"
