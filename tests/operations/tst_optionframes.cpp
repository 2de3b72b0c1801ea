// The option frames of the pack, attributes and link operations: formats from the storage
// registry and the remembered choice, the password and level following the format, the warning
// of "Move to archive", grayed attribute boxes for several items, and the symbolic-link box.

#include "filesystem/tzelvoarchiveoptions.h"
#include "foundation/ttreefilernode.h"
#include "operations/ui/tattributesframe.h"
#include "operations/ui/tcompressionoptionsframe.h"
#include "operations/ui/tlinkframe.h"
#include "tests/filesystem/teststorage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

namespace {

std::unique_ptr<TZelvoArchiveOptions> format(const QString &name, TZelvoArchiveCapabilities caps)
{
    auto options = std::make_unique<TZelvoArchiveOptions>();
    options->SetArchiveName(name);
    options->SetArchiveExt(QLatin1Char('.') + name.toLower());
    options->SetArchiveCapabilities(caps);
    return options;
}

// The test archive with two formats, and a second class with one more: the frame lists the
// formats of every class that makes archives, in registry order.
class TTwoFormatStorage : public TTestStorage
{
    ZELVO_STORAGE_CLASS(TTwoFormatStorage)

public:
    using TTestStorage::TTestStorage;
    static std::unique_ptr<TZelvoArchiveOptions> GetArchiveOptions(int idx)
    {
        switch (idx) {
        case 0:
            return format(QStringLiteral("Sealed"), {acPassword, acCompressionLevel});
        case 1:
            return format(QStringLiteral("Plain"), {acCompressionLevel});
        default:
            return nullptr;
        }
    }
};

class TOneFormatStorage : public TTestStorage
{
    ZELVO_STORAGE_CLASS(TOneFormatStorage)

public:
    using TTestStorage::TTestStorage;
    static std::unique_ptr<TZelvoArchiveOptions> GetArchiveOptions(int idx)
    {
        return idx == 0 ? format(QStringLiteral("Stored"), {}) : nullptr;
    }
};

// Runs action while every modal dialog that opens is closed at once; the number closed.
int closingDialogs(const std::function<void()> &action)
{
    int closed = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&closed] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            dialog->close();
            ++closed;
        }
    });
    closer.start(5);
    action();
    return closed;
}

} // namespace

class TestOptionFrames : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fStorages = std::make_unique<TZelvoStorages>();
        fStorages->RegisterStorageClass(ZelvoStorageClass<TTwoFormatStorage>());
        fStorages->RegisterStorageClass(ZelvoStorageClass<TReadOnlyTestStorage>()); // cannot pack
        fStorages->RegisterStorageClass(ZelvoStorageClass<TOneFormatStorage>());
    }
    void cleanup() { fStorages.reset(); }

    void remembersMethodAndLevel_data()
    {
        QTest::addColumn<QString>("method"); // null: no configuration
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("chosenLevel");

        QTest::newRow("no configuration") << QString() << 0 << 0 << 0;
        QTest::newRow("known method") << "Stored" << 3 << 2 << 3;
        QTest::newRow("method gone") << "Vanished" << 2 << 0 << 2;
        QTest::newRow("level out of range") << "Plain" << 7 << 1 << 0;
    }
    void remembersMethodAndLevel()
    {
        QFETCH(QString, method);
        QFETCH(int, level);
        QFETCH(int, chosen);
        QFETCH(int, chosenLevel);
        TTreeFilerNode configuration;
        if (!method.isNull()) {
            configuration.WriteString(QStringLiteral("CompressionMethod"), method);
            configuration.WriteInteger(QStringLiteral("Compressionlevel"), level);
        }
        TCompressionOptionsFrame frame;
        frame.LoadFormats(*fStorages, method.isNull() ? nullptr : &configuration);
        QCOMPARE(frame.ItemCount(), 3);
        QCOMPARE(frame.MethodCombo()->itemText(2), QStringLiteral("Stored"));
        QCOMPARE(frame.SelectedIndex(), chosen);
        QCOMPARE(frame.LevelCombo()->currentIndex(), chosenLevel);
        QVERIFY(!frame.MoveBox()->isChecked());

        // Kept and read back by a new frame: the same choice.
        TTreeFilerNode kept;
        frame.SaveChoices(kept);
        TCompressionOptionsFrame again;
        again.LoadFormats(*fStorages, &kept);
        QCOMPARE(again.SelectedIndex(), chosen);
        QCOMPARE(again.LevelCombo()->currentIndex(), chosenLevel);
    }

    void passwordAndLevelFollowTheFormat()
    {
        TCompressionOptionsFrame frame;
        frame.LoadFormats(*fStorages, nullptr);
        QCOMPARE(frame.Selected()->ArchiveName(), QStringLiteral("Sealed"));
        QVERIFY(frame.PasswordEdit()->isEnabled());
        QVERIFY(frame.LevelCombo()->isEnabled());
        frame.PasswordEdit()->setText(QStringLiteral("s3cret"));
        frame.LevelCombo()->setCurrentIndex(clBestCompression);
        QCOMPARE(frame.GetItem(0)->Password(), QStringLiteral("s3cret"));
        QCOMPARE(frame.GetItem(0)->CompressionLevel(), clBestCompression);

        // A format without a password: the edit disabled and emptied, no password handed on.
        frame.SetSelectedIndex(1);
        QVERIFY(!frame.PasswordEdit()->isEnabled());
        QVERIFY(frame.PasswordEdit()->text().isEmpty());
        QVERIFY(frame.LevelCombo()->isEnabled());
        TZelvoArchiveOptions *plain = frame.Selected();
        QCOMPARE(plain->ArchiveName(), QStringLiteral("Plain"));
        QCOMPARE(plain->Password(), QString());
        QCOMPARE(plain->CompressionLevel(), clBestCompression);

        // Neither capability: both disabled. Selected takes the move box over.
        frame.SetSelectedIndex(2);
        QVERIFY(!frame.LevelCombo()->isEnabled());
        QVERIFY(!frame.PasswordEdit()->isEnabled());
        QCOMPARE(closingDialogs([&frame] { frame.MoveBox()->setChecked(true); }), 1);
        QVERIFY(frame.Selected()->MoveToArchive());

        // The frame owns what it was given; AddItem takes a caller's object over.
        auto extra = format(QStringLiteral("Extra"), {acPassword});
        frame.AddItem(std::move(extra));
        QVERIFY(!extra);
        QCOMPARE(frame.ItemCount(), 4);
    }

    void moveToArchiveWarnsEachTime()
    {
        TCompressionOptionsFrame frame;
        frame.LoadFormats(*fStorages, nullptr);
        QCOMPARE(closingDialogs([&frame] {
                     frame.MoveBox()->setChecked(true);
                     frame.MoveBox()->setChecked(false);
                     frame.MoveBox()->setChecked(true);
                 }),
                 2);
        // Loading clears the box without a word.
        QCOMPARE(closingDialogs([&frame, this] { frame.LoadFormats(*fStorages, nullptr); }), 0);
        QVERIFY(!frame.MoveBox()->isChecked());
    }

    void severalItemsStartGrayed()
    {
        TAttributesFrame frame;
        frame.SetState(waReadOnly, Qt::Checked);
        frame.ShowSelection(false, {waReadOnly}, QDateTime());
        QVERIFY(frame.AllowGrayed());
        for (TZelvoFileAttribute item : {waReadOnly, waHidden, waSystem, waArchive})
            QCOMPARE(frame.GetState(item), Qt::PartiallyChecked);
        QVERIFY(!frame.CreationPicker()->isVisibleTo(&frame));

        // Untouched grayed boxes change nothing; a set box sets, a cleared box clears.
        TZelvoFileAttributes toSet{waLink};
        TZelvoFileAttributes toClear{waFolder};
        frame.ReadChoices(toSet, toClear);
        QCOMPARE(toSet, TZelvoFileAttributes());
        QCOMPARE(toClear, TZelvoFileAttributes());
        frame.SetState(waHidden, Qt::Checked);
        frame.SetState(waReadOnly, Qt::Unchecked);
        // System and archive mean nothing here: shown, disabled, never applied.
        QVERIFY(!frame.AttributeBox(waSystem)->isEnabled());
        QVERIFY(!frame.AttributeBox(waArchive)->isEnabled());
        frame.SetState(waSystem, Qt::Checked);
        frame.ReadChoices(toSet, toClear);
        QCOMPARE(toSet, TZelvoFileAttributes{waHidden});
        QCOMPARE(toClear, TZelvoFileAttributes{waReadOnly});
        QVERIFY(frame.FatOnlyLabel()->isVisibleTo(&frame));
        // Items on a FAT volume: both boxes count, and the reason goes.
        frame.SetFatAttributes(true);
        QVERIFY(frame.AttributeBox(waSystem)->isEnabled());
        QVERIFY(frame.AttributeBox(waArchive)->isEnabled());
        QVERIFY(!frame.FatOnlyLabel()->isVisibleTo(&frame));
        frame.SetState(waArchive, Qt::Unchecked);
        frame.ReadChoices(toSet, toClear);
        QCOMPARE(toSet, (TZelvoFileAttributes{waHidden, waSystem}));
        QCOMPARE(toClear, (TZelvoFileAttributes{waReadOnly, waArchive}));

        // Boxes without a meaning for the frame read unchecked and ignore being set.
        frame.SetState(waFolder, Qt::Checked);
        QCOMPARE(frame.GetState(waFolder), Qt::Unchecked);
        QCOMPARE(frame.GetState(waLink), Qt::Unchecked);
    }

    void oneFileShowsItsOwnState()
    {
        TAttributesFrame frame;
        QVERIFY(!frame.DatePicker()->isEnabled());
        QVERIFY(frame.SetFolderAttributes());
        const QDateTime written(QDate(2019, 7, 14), QTime(9, 41, 5));
        const QDateTime created(QDate(2018, 1, 2), QTime(3, 4, 5));
        frame.ShowSelection(true, {waHidden, waLink}, written, created);
        QVERIFY(!frame.AllowGrayed());
        QCOMPARE(frame.GetState(waHidden), Qt::Checked);
        QCOMPARE(frame.GetState(waReadOnly), Qt::Unchecked);
        QCOMPARE(frame.DateTime(), written);
        QVERIFY(frame.CreationPicker()->isVisibleTo(&frame));
        QVERIFY(frame.CreationPicker()->isReadOnly());
        QCOMPARE(frame.CreationPicker()->dateTime(), created);

        // The pickers follow "Set date and time"; the date from one, the time from the other.
        frame.DateTimeBox()->click();
        QVERIFY(frame.DateTimeEnabled());
        QVERIFY(frame.DatePicker()->isEnabled() && frame.TimePicker()->isEnabled());
        frame.DatePicker()->setDate(QDate(2020, 2, 29));
        QCOMPARE(frame.DateTime(), QDateTime(QDate(2020, 2, 29), QTime(9, 41, 5)));
        frame.DateTimeBox()->click();
        QVERIFY(!frame.DatePicker()->isEnabled());
    }

    void symbolicLinkNeedsTheFileSystemOnBothSides_data()
    {
        QTest::addColumn<bool>("source");
        QTest::addColumn<bool>("destination");
        QTest::addColumn<bool>("enabled");

        QTest::newRow("folder to folder") << true << true << true;
        QTest::newRow("folder to archive") << true << false << false;
        QTest::newRow("FTP to folder") << false << true << false;
    }
    void symbolicLinkNeedsTheFileSystemOnBothSides()
    {
        QFETCH(bool, source);
        QFETCH(bool, destination);
        QFETCH(bool, enabled);
        TLinkFrame frame;
        QCOMPARE(frame.SymLinkBox()->text(),
                 QStringLiteral("Create symbolic link (instead of a .desktop link file)"));
        QCOMPARE(frame.toolTip(), QStringLiteral("Link options"));
        frame.SetCreateSymLink(true);
        frame.SetFolders(source, destination);
        QCOMPARE(frame.SymLinkBox()->isEnabled(), enabled);
        // A disabled box makes a link file, whatever it shows.
        QCOMPARE(frame.CreateSymLink(), enabled);
    }

private:
    std::unique_ptr<TZelvoStorages> fStorages;
};

QTEST_MAIN(TestOptionFrames)
#include "tst_optionframes.moc"
