// The burn frame offscreen over drive records of the test's own: the status line with the OK
// button's codes, the information lines, the speed list and its index, image mode and erase mode.
#include "audio/ui/tcdrframeimapi.h"
#include "foundation/languages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// The id also fills fDrive and fProductId, so a test can tell from one string which record came
// back. The sector counts are the same for every record, which leaves ProjectSize as the only
// thing that decides whether a project fits.
TBurnerDrive drive(const QString &id, bool writer, TBurnerMedium medium, TBurnerMediaStatus status)
{
    TBurnerDrive record;
    record.fID = id;
    record.fDrive = id;
    record.fVendorId = QStringLiteral("Test");
    record.fProductId = id;
    record.fWriter = writer;
    record.fMedium = medium;
    record.fMediaStatus = status;
    record.fTotalSectors = 359847;        // a 703 MB CD-R
    // 51,200 sectors of 2 KiB make 104,857,600 bytes, so a 50 MiB project fits and a 200 MiB one
    // does not.
    record.fFreeSectors = 100 * 1024 / 2; // 100 MiB free
    return record;
}

} // namespace

class TestCDRFrame : public QObject
{
    Q_OBJECT

private slots:
    void statusFollowsTheDriveAndTheSize()
    {
        TBurnerDriveList drives;
        drives.Add(drive("reader", false, bmCDROM, {}));
        drives.Add(drive("empty", true, bmNoDisc, {}));
        drives.Add(drive("closed", true, bmCDR, {bmsFinalized}));
        TBurnerDrive blank = drive("blank", true, bmCDR, {bmsBlank});
        blank.fDriveSpeed = {7200, 3600, 1800}; // 48x, 24x, 12x
        drives.Add(blank);

        TCDRFrameIMAPI frame;
        QList<int> codes;
        // Set before SetDrives and Initialize, so that the codes sent for the frame's own first
        // choice are recorded too.
        frame.DialogNotifyEvent = [&codes](QObject *, int code, const QString &) {
            codes << code;
        };
        frame.SetDrives(drives);
        frame.Initialize(false);
        // The first writer is chosen; its disc is finalised.
        QCOMPARE(frame.cbDrives->currentIndex(), 1);
        QCOMPARE(frame.Label4->text(), GetLangText(41188));
        QCOMPARE(codes.last(), 2);

        // cbDrivesChange is called by hand because QComboBox reports no change when the index
        // stays the same. The last three cases all stay on drive 3 and differ in size only.
        const auto choose = [&frame](int index) {
            frame.cbDrives->setCurrentIndex(index);
            frame.cbDrivesChange();
        };
        // Only the last row expects code 3: 50 MiB against 100 MiB free on a blank disc. Its order
        // matters, as the checks after the loop read what this row left in the frame.
        const struct
        {
            int drive;
            qint64 size;
            int text;
            int code;
        } cases[] = {{0, 0, 40855, 2},
                     {1, 0, 41188, 2},
                     {2, 0, 40852, 2},
                     {3, -1, 40853, 2},
                     {3, 200LL << 20, 40854, 2},
                     {3, 50LL << 20, 40856, 3}};
        for (const auto &c : cases) {
            // The size must be in place before choose(), which is what makes the frame work out
            // its status again.
            frame.ProjectSize = c.size;
            choose(c.drive);
            QCOMPARE(frame.Label4->text(), GetLangText(c.text));
            QCOMPARE(codes.last(), c.code);
        }
        // Five information lines, the second empty; the size against the free space.
        const QStringList info = frame.lbInfo->text().split(u'\n');
        QCOMPARE(info.size(), 5);
        QCOMPARE(info[0], QStringLiteral("CD-R"));
        QVERIFY(info[1].isEmpty());
        QCOMPARE(info[4], QStringLiteral("50.0 MB / 100.0 MB"));

        // Three speeds give four lines; the second line is speed index 0.
        QCOMPARE(frame.cbSpeed->count(), 4);
        QCOMPARE(frame.cbSpeed->itemText(0), GetLangText(40337));
        const QString first
            = QStringLiteral("/s (%1x)").arg(blank.GetDrivespeedMultiplier(0), 0, 'f', 2);
        QVERIFY2(frame.cbSpeed->itemText(1).endsWith(first),
                 qPrintable(frame.cbSpeed->itemText(1)));
        QVERIFY(frame.cbSpeed->itemText(1).contains(u'.'));
        frame.cbSpeed->setCurrentIndex(1);
        const TCDBurnFrameValues values = frame.Values();
        QCOMPARE(values.Speed, 0);
        QCOMPARE(values.DeviceID, 3);
        QCOMPARE(values.DriveAddress, QStringLiteral("blank"));
        QVERIFY(values.Joliet && values.ImportSession && values.UnderrunProtection);
        QVERIFY(!values.ClearClick);
    }

    // Image mode follows from a file name already in feISOFileName when Initialize runs. The
    // checks use isHidden because the frame is never shown, and isVisible would be false for every
    // child.
    void imageMode()
    {
        TBurnerDriveList drives;
        drives.Add(drive("blank", true, bmCDR, {bmsBlank}));
        TCDRFrameIMAPI frame;
        frame.feISOFileName->setText(QStringLiteral("/tmp/disc.iso"));
        frame.ProjectSize = 1 << 20;
        frame.SetDrives(drives);
        frame.Initialize(false);
        QVERIFY(frame.eVolLabel->isHidden());
        QVERIFY(!frame.feISOFileName->isHidden());
        QVERIFY(!frame.cJoliet->isEnabled());
        QCOMPARE(frame.Label2->text(), QStringLiteral("Write ISO file:"));
        QCOMPARE(frame.Values().ISOFileName, QStringLiteral("/tmp/disc.iso"));
    }

    // Passing true to Initialize selects erasing. No project size is set here, and an appendable
    // rewritable disc is enough for code 3.
    void eraseMode()
    {
        TBurnerDriveList drives;
        drives.Add(drive("rw", true, bmCDRW, {bmsAppendable}));
        TCDRFrameIMAPI frame;
        QList<int> codes;
        frame.DialogNotifyEvent = [&codes](QObject *, int code, const QString &) {
            codes << code;
        };
        frame.SetDrives(drives);
        frame.Initialize(true);
        QVERIFY(frame.ClearClick);
        QVERIFY(frame.Values().ClearClick);
        QCOMPARE(frame.lDrive->text(), GetLangText(40375));
        QCOMPARE(codes.last(), 3);
    }
};

// The test class is defined in this source file, so the moc output has to be included after it for
// its Q_OBJECT code to be built.
QTEST_MAIN(TestCDRFrame)
#include "tst_cdrframe.moc"
