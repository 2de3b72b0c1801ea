// The fast copy's options frame: where its controls start, what they switch, and what the
// operation takes from them and remembers.

#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvosettings.h"
#include "operations/tzelvooperationconfig.h"
#include "specialops/fastcopy/tzelvofastcopyoperation.h"
#include "specialops/ui/specialopsframes.h"
#include "specialops/ui/tfastcopysettingsframe.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <memory>

// Checks the controls that hold the fast copy's options against the operation that reads them.
// Each test gets its frame through the operation class, then looks at the starting state or sets
// controls and lets an operation read them. Two stores are in play: the program's settings, which
// decide the use box, and a configuration node, which carries the other choices from one frame to
// the next.
class tst_FastCopySettingsFrame : public QObject
{
    Q_OBJECT

private:
    // The caller owns the frame. The result is null when the class gives no frame or one of
    // another type.
    std::unique_ptr<TFastCopySettingsFrame> frameFor(TTreeFilerNode *configuration)
    {
        const TZelvoOperationDialogConfig config;
        QObject *frame
            = ZelvoOperationClass<TZelvoFastCopyOperation>().GetOptionsFrame(config, configuration);
        return std::unique_ptr<TFastCopySettingsFrame>(
            qobject_cast<TFastCopySettingsFrame *>(frame));
    }

private Q_SLOTS:
    void initTestCase() { RegisterSpecialOperationFrames(); }
    void cleanupTestCase() { UnregisterSpecialOperationFrames(); }

    // The box follows the program's setting, never the remembered one; the other controls are
    // usable only while it is ticked.
    void startsFromTheSetting()
    {
        TTreeFilerNode configuration;
        // Remembered as true, so the first pass, with the setting false, tells the two sources
        // apart.
        configuration.GetNodeByName(QStringLiteral("FastCopy"))
            ->WriteBool(QStringLiteral("UseFastCopy"), true);
        for (const bool setting : {false, true}) {
            ZelvoSettings().WriteBool(QStringLiteral("UseFastCopy"), setting);
            const auto frame = frameFor(&configuration);
            QVERIFY(frame);
            QCOMPARE(frame->cbUseFastCopy->isChecked(), setting);
            QCOMPARE(frame->tbThrottle->isEnabled(), setting);
            QCOMPARE(frame->edBufferSize->isEnabled(), setting);
            // Flipping the box must switch the others at once: in the first pass it goes from
            // unticked to ticked and the priority list becomes usable.
            frame->cbUseFastCopy->setChecked(!setting);
            QCOMPARE(frame->cbPriority->isEnabled(), !setting);
        }
        // The settings are shared by the whole process, so the value goes back to false for later
        // tests.
        ZelvoSettings().WriteBool(QStringLiteral("UseFastCopy"), false);
    }

    void defaultsAndCaption()
    {
        // With no configuration to remember from, the frame shows its own defaults.
        const auto frame = frameFor(nullptr);
        QVERIFY(frame);
        QCOMPARE(frame->cbTransferMode->currentIndex(), 0);
        QCOMPARE(frame->cbPriority->currentIndex(), 4);
        QCOMPARE(frame->cbPriority->count(), 6);
        QCOMPARE(frame->edBufferSize->text(), QStringLiteral("64"));
        QVERIFY(frame->cbDisableWindowsReadBuffer->isChecked());
        QCOMPARE(frame->cbDisableWindowsWriteBuffer->text(),
                 QStringLiteral("Write large files without the system cache"));
        QCOMPARE(frame->tbThrottle->value(), 100);
        frame->tbThrottle->setValue(35);
        // The caption follows the slider: its value, 35, is the argument of the language text.
        QCOMPARE(frame->Label1->text(), FormatLangText(GetLangText(41306), {QStringLiteral("35")}));
    }

    // What the dialog's OK gives the operation, and what it remembers for next time.
    void readIntoTheOperation()
    {
        TTreeFilerNode configuration;
        const auto frame = frameFor(&configuration);
        QVERIFY(frame);
        frame->cbUseFastCopy->setChecked(true);
        frame->cbTransferMode->setCurrentIndex(1);
        frame->cbPriority->setCurrentIndex(0);
        frame->edBufferSize->setText(QStringLiteral("abc"));
        frame->cbDisableWindowsReadBuffer->setChecked(false);
        frame->tbThrottle->setValue(60);
        TZelvoFastCopyOperation operation(nullptr);
        operation.ReadOptionsFrame(frame.get(), &configuration);
        QVERIFY(operation.UseFastCopy());
        QCOMPARE(operation.FastCopy().TransferType(), fcttDifferentHDD);
        QCOMPARE(operation.FastCopy().Priority(), tpIdle);
        // Text that is no number gives 8 MiB, 8388608 bytes, not the 64 the field starts with.
        QCOMPARE(operation.FastCopy().BufferSize(), qint64(8) * 1048576);
        // The box says disable and the operation says buffering, so unticked gives true. The write
        // box was not touched; its starting state comes out as false.
        QVERIFY(operation.FastCopy().WindowsReadBuffering());
        QVERIFY(!operation.FastCopy().WindowsWriteBuffering());
        // Slider and operation count from opposite ends: 100 - 60 = 40.
        QCOMPARE(operation.FastCopy().SpeedPerc(), 40u);
        TTreeFilerNode *remembered = configuration.GetNodeByName(QStringLiteral("FastCopy"));
        // The text is remembered as typed, not as the 8 used in its place.
        QCOMPARE(remembered->ReadString(QStringLiteral("BufferSize"), QString()),
                 QStringLiteral("abc"));
        QCOMPARE(remembered->ReadInteger(QStringLiteral("Throttle"), 0), 60);
        QCOMPARE(remembered->ReadInteger(QStringLiteral("TransferMode"), 0), 1);
        // The next dialog starts from what was remembered.
        const auto next = frameFor(&configuration);
        QCOMPARE(next->tbThrottle->value(), 60);
        QCOMPARE(next->cbTransferMode->currentIndex(), 1);
        QCOMPARE(next->cbPriority->currentIndex(), 0);
    }
};

// The frame is made of widgets, so this main creates a QApplication.
QTEST_MAIN(tst_FastCopySettingsFrame)
#include "tst_fastcopysettingsframe.moc"
