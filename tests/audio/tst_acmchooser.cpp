// The compressed-WAVE format chooser: it lists the lines with the first selected, OK gives the
// line chosen, Cancel gives -1; registered, it is what the encoder asks on its thread's behalf.
#include "audio/taudioacm.h"
#include "audio/ui/tacmformatchooser.h"
#include "foundation/languages.h"
#include "foundation/tmainthreadcallqueue.h"
#include "tests/common/temptree.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

// Answers a modal dialog from inside its own event loop. A zero timer armed before the blocking
// call finds the active dialog, copies what it shows into the fixture's fields and clicks a
// button, and the test compares the fields afterwards. One test calls ChooseAcmFormat directly;
// the other has a worker thread open a write stream while the main thread serves its calls.
class TestAcmChooser : public QObject
{
    Q_OBJECT

private:
    // Answers the next chooser that opens: picks row (or cancels when row < 0).
    void answerNextChooser(int row)
    {
        QTimer::singleShot(0, this, [this, row] {
            auto *dialog
                = qobject_cast<TAcmFormatChooserDialog *>(QApplication::activeModalWidget());
            if (!dialog) {
                // Arms a new zero timer, so the lookup repeats on each pass of the event loop
                // until the dialog is modal.
                answerNextChooser(row); // not shown yet
                return;
            }
            fShownLines.clear();
            for (int i = 0; i < dialog->List()->count(); ++i)
                fShownLines.append(dialog->List()->item(i)->text());
            // Read before setCurrentRow below moves the selection.
            fFirstSelected = dialog->List()->currentRow() == 0;
            fCaption = dialog->windowTitle();
            auto *buttons = dialog->findChild<QDialogButtonBox *>();
            if (row < 0) {
                buttons->button(QDialogButtonBox::Cancel)->click();
            } else {
                dialog->List()->setCurrentRow(row);
                buttons->button(QDialogButtonBox::Ok)->click();
            }
        });
    }

    QStringList fShownLines;
    bool fFirstSelected = false;
    QString fCaption;

private slots:
    void initTestCase()
    {
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
    }

    void okAndCancel()
    {
        const QStringList lines = {"PCM, 8,000 Hz, 16 Bit, Mono", "A-law, 8,000 Hz, 8 Bit, Mono"};
        answerNextChooser(1);
        QCOMPARE(ChooseAcmFormat(lines), 1);
        QCOMPARE(fShownLines, lines);
        QVERIFY(fFirstSelected);
        QCOMPARE(fCaption, QStringLiteral("Sound Selection"));
        answerNextChooser(-1);
        QCOMPARE(ChooseAcmFormat(lines), -1);
    }

    void encoderAsksThroughTheDialog()
    {
        RegisterAudioDialogs();
        TempTree tree;
        std::unique_ptr<TAudio> audio = AudioACMClass().Create();
        audio->SetStreamName(tree.path("x.wav"));
        audio->AudioFormat().SetSampleRate(22050);
        audio->AudioFormat().SetChannels(1);
        answerNextChooser(4);
        std::atomic<bool> done{false};
        bool opened = false;
        std::thread worker([&] {
            opened = audio->OpenWriteStream();
            if (opened)
                opened = audio->CloseWriteStream();
            // Set before Wake, so that the woken waiter finds its condition true.
            done = true;
            MainThreadCalls().Wake();
        });
        MainThreadCalls().WaitFor([&] { return done.load(); }, 600000);
        // Joining also makes the worker's plain bool opened readable here.
        worker.join();
        // Done before the checks, because a failing QVERIFY returns at once and would leave the
        // dialogs registered.
        UnregisterAudioDialogs();
        QVERIFY(opened);
        QCOMPARE(fShownLines.value(4), QStringLiteral("mu-law, 22,050 Hz, 8 Bit, Mono"));
        QFile file(tree.path("x.wav"));
        // Byte 20 follows 12 bytes of RIFF header and 8 of chunk header, so it is the low byte of
        // the format tag.
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The "fmt " chunk names mu-law (7).
        QCOMPARE(int(uchar(file.readAll().at(20))), 7);
    }
};

QTEST_MAIN(TestAcmChooser)
#include "tst_acmchooser.moc"
