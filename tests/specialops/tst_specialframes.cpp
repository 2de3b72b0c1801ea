// The split, permission and file list frames as the operation dialog meets them: what they tell
// the dialog (OK, destination bar), what the operations take from them and remember.

#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "operations/tzelvooperationconfig.h"
#include "specialops/tzelvofilelistoperation.h"
#include "specialops/tzelvosplitoperation.h"
#include "specialops/ui/specialopsframes.h"
#include "specialops/ui/tchmodframe.h"
#include "specialops/ui/tfilelistframe.h"
#include "specialops/ui/tsplitframe.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include <memory>

class tst_SpecialFrames : public QObject
{
    Q_OBJECT

    QList<int> fCodes; // what the frames told the dialog

    // The callback records the code and drops the sender and text. It captures this, so a frame
    // may not notify after the test object is gone. As the tests show, 2 disables OK and 3 enables
    // it, 5 disables the destination bar and 6 enables it.
    TZelvoOperationDialogConfig config()
    {
        TZelvoOperationDialogConfig config;
        config.DialogNotifyEvent = [this](QObject *, int code, const QString &) {
            fCodes << code;
        };
        return config;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The size text is compared with comma grouping, "4,718,592 Bytes", so the locale may not
        // depend on the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        SetLanguageFolder(QStringLiteral(ZELVO_LANGUAGE_DIR));
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
        RegisterSpecialOperationFrames();
    }
    void cleanupTestCase() { UnregisterSpecialOperationFrames(); }
    // Runs before each test function and each data row, so the exact lists compared below hold
    // codes of the current frame.
    void init() { fCodes.clear(); }

    // A size below one byte disables OK and says why; a size enables it, and the operation takes
    // it and remembers the text and unit.
    void splitSize()
    {
        TTreeFilerNode remembered;
        remembered.WriteString(QStringLiteral("SplitSize"), QStringLiteral("0"));
        remembered.WriteInteger(QStringLiteral("SplitUnit"), 3);
        const TZelvoOperationClass &split = ZelvoOperationClass<TZelvoSplitOperation>();
        std::unique_ptr<TSplitFrame> frame(
            qobject_cast<TSplitFrame *>(split.GetOptionsFrame(config(), &remembered)));
        QVERIFY(frame);
        QCOMPARE(frame->cbSplitSize->count(), 5);
        QCOMPARE(frame->cbUnit->count(), 6);
        QCOMPARE(frame->cbUnit->currentIndex(), 3);
        // The remembered "0" is below one byte, so the frame already sends 2, once, while it is
        // being built.
        QCOMPARE(fCodes, QList<int>{2});
        QVERIFY(frame->lbSizeInfo->text().contains(GetLangText(42635)));

        // The comma is taken as a decimal sign: 4.5 with unit index 3 is 4.5 * 1024 * 1024 =
        // 4718592 bytes.
        frame->cbSplitSize->setEditText(QStringLiteral("4,5"));
        QCOMPARE(fCodes, (QList<int>{2, 3}));
        QVERIFY2(frame->lbSizeInfo->text().contains(QStringLiteral("4,718,592 Bytes")),
                 qPrintable(frame->lbSizeInfo->text()));
        frame->cbSplitSize->setEditText(QStringLiteral("abc"));
        QCOMPARE(fCodes.last(), 2);
        frame->cbUnit->setCurrentIndex(0);
        // Entry 1 is a named size that stands for 4152361 bytes. Just the last code is checked,
        // since changing unit and entry may notify more than once.
        frame->cbSplitSize->setCurrentIndex(1);
        QCOMPARE(fCodes.last(), 3);
        QCOMPARE(frame->SplitSize(), qint64(4152361));

        TZelvoSplitOperation operation(nullptr);
        TTreeFilerNode stored;
        operation.ReadOptionsFrame(frame.get(), &stored);
        QCOMPARE(operation.SplitSize(), qint64(4152361));
        // What is remembered is the text shown in the box, not the byte count. The defaults {} and
        // -1 differ from the expected values, so a missing entry fails.
        QCOMPARE(stored.ReadString(QStringLiteral("SplitSize"), {}), GetLangText(41062));
        QCOMPARE(stored.ReadInteger(QStringLiteral("SplitUnit"), -1), 0);
        // A second operation gets the stored node alone, without a frame, and must turn that text
        // back into the same byte count.
        TZelvoSplitOperation again(nullptr);
        again.ReadOptionsFromFiler(stored);
        QCOMPARE(again.SplitSize(), qint64(4152361));
    }

    void permissionBoxes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("checked");
        // The code is a decimal int whose digits read as octal permission digits. 4755 has 1 + 3 +
        // 2 + 2 bits set, hence eight boxes.
        QTest::newRow("4755") << 4755
                              << QStringList{"CheckBox1",
                                             "CheckBox2",
                                             "CheckBox3",
                                             "CheckBox4",
                                             "CheckBox7",
                                             "CheckBox6",
                                             "CheckBox11",
                                             "CheckBox10"};
        QTest::newRow("1777") << 1777
                              << QStringList{"CheckBox9",
                                             "CheckBox2",
                                             "CheckBox3",
                                             "CheckBox4",
                                             "CheckBox7",
                                             "CheckBox8",
                                             "CheckBox6",
                                             "CheckBox11",
                                             "CheckBox12",
                                             "CheckBox10"};
        // 6 for the owner ticks CheckBox2 and CheckBox3 (400 and 200), 4 for the group ticks
        // CheckBox7, and the last digit 0 ticks nothing.
        QTest::newRow("640") << 640 << QStringList{"CheckBox2", "CheckBox3", "CheckBox7"};
    }
    void permissionBoxes()
    {
        QFETCH(int, code);
        QFETCH(QStringList, checked);
        TCHModFrame frame(code, config().DialogNotifyEvent);
        QStringList found;
        // Goes through all check boxes of the frame, so a box ticked in excess fails the row as
        // well as a missing one.
        for (const QCheckBox *box : frame.findChildren<QCheckBox *>())
            if (box->isChecked())
                found << box->objectName();
        found.sort();
        checked.sort();
        QCOMPARE(found, checked);
        QCOMPARE(frame.edPermissions->text(), QString::number(code));
        QCOMPARE(fCodes, QList<int>{3});
        QVERIFY(!frame.cbIncludeFolders->isChecked());
    }

    // Without a code to start from, OK waits for a box; unticking all then sends 0.
    void noCodeWaitsForABox()
    {
        TCHModFrame frame(-1, config().DialogNotifyEvent);
        QCOMPARE(fCodes, QList<int>{2});
        QVERIFY(frame.edPermissions->text().isEmpty());
        frame.CheckBox3->click();
        QCOMPARE(fCodes, (QList<int>{2, 3}));
        // CheckBox3 is the owner's write bit, 200. The string carries no padding, so clearing the
        // box gives "0" and not "000".
        QCOMPARE(frame.Values().Attributes, QStringLiteral("200"));
        frame.CheckBox3->click();
        QCOMPARE(frame.Values().Attributes, QStringLiteral("0"));
        frame.cbIncludeFolders->click();
        QVERIFY(frame.Values().IncludeFolders);
    }

    // The clipboard box disables the destination bar, from the remembered choice already.
    void fileListChoices()
    {
        TTreeFilerNode remembered;
        remembered.WriteBool(QStringLiteral("CopyToClipboard"), true);
        const TZelvoOperationClass &list = ZelvoOperationClass<TZelvoFileListOperation>();
        std::unique_ptr<TFileListFrame> frame(
            qobject_cast<TFileListFrame *>(list.GetOptionsFrame(config(), &remembered)));
        QVERIFY(frame);
        QCOMPARE(fCodes, QList<int>{5});
        // Neither choice was remembered, so these are the frame's defaults: full path on, folders
        // off.
        QVERIFY(frame->cbFullPath->isChecked());
        QVERIFY(!frame->cbFolders->isChecked());
        frame->cbCopyToClipboard->click();
        QCOMPARE(fCodes, (QList<int>{5, 6}));
        frame->cbFolders->click();
        TZelvoFileListOperation operation(nullptr);
        TTreeFilerNode stored;
        operation.ReadOptionsFrame(frame.get(), &stored);
        // The default passed in each of these reads is the opposite of the expected value, so an
        // entry that was not written fails the check.
        QVERIFY(stored.ReadBool(QStringLiteral("WriteFolders"), false));
        QVERIFY(!stored.ReadBool(QStringLiteral("CopyToClipboard"), true));
        QVERIFY(stored.ReadBool(QStringLiteral("FullPath"), false));
        QCOMPARE(list.GetDefaultSpecification(), QStringLiteral("<StorageName>.txt"));
    }
};

QTEST_MAIN(tst_SpecialFrames)
#include "tst_specialframes.moc"
