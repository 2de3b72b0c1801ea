// The filter frame: one change report 250 ms after the last edit, the filter read from the
// controls (sizes, dates, attributes), the shared presets through the state tree and through the
// frame, and the preset buttons.

#include "operations/ui/tfilterframe.h"

#include "foundation/ttreefilernode.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// A clock the test moves by hand: while started, every 25 ms of Advance is one tick; Start
// begins a new period, as restarting a timer does.
class TManualTicker : public IFilterFrameTicker
{
public:
    void Start() override
    {
        fActive = true;
        fSinceTick = 0;
    }
    void Stop() override { fActive = false; }
    bool IsActive() const override { return fActive; }

    void Advance(int ms)
    {
        for (; ms > 0; --ms) {
            if (!fActive)
                return;
            if (++fSinceTick == TFilterFrame::TickInterval) {
                fSinceTick = 0;
                OnTick();
            }
        }
    }

private:
    bool fActive = false;
    int fSinceTick = 0;
};

TManualTicker *manualTicker(TFilterFrame &frame)
{
    auto ticker = std::make_unique<TManualTicker>();
    TManualTicker *result = ticker.get();
    frame.SetTicker(std::move(ticker));
    return result;
}

QDateTime midnight(const QDate &date)
{
    return QDateTime(date, QTime(0, 0));
}

// Every field set, with sizes that no short size text gives back exactly.
TPresetFilter fullPreset(const QString &name)
{
    TPresetFilter preset;
    preset.SetName(name);
    preset.SetIncludeFiles(QStringLiteral("*.txt;*.md"));
    preset.SetExcludeFiles(QStringLiteral("~*"));
    preset.SetIncludeFolders(QStringLiteral("src*"));
    preset.SetExcludeFolders(QStringLiteral(".git"));
    preset.SetMinSize(1500);
    preset.SetMaxSize(qint64(1) << 20);
    preset.SetMinDate(midnight(QDate(2021, 3, 4)));
    preset.SetMaxDate(midnight(QDate(2024, 12, 31)));
    preset.SetAttributes(waReadOnly, afoInclude);
    preset.SetAttributes(waHidden, afoExclude);
    preset.SetAttributes(waArchive, afoInclude);
    return preset;
}

// Answers the next modal dialog: the edit gets text, then OK (or Cancel when text is null).
void answerNextQuery(const QString &text)
{
    QTimer::singleShot(0, [text] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog) {
            answerNextQuery(text);
            return;
        }
        if (text.isNull()) {
            dialog->findChild<QPushButton *>(QStringLiteral("Cancel"))->click();
            return;
        }
        dialog->findChild<QLineEdit *>(QStringLiteral("Edit"))->setText(text);
        dialog->findChild<QPushButton *>(QStringLiteral("OK"))->click();
    });
}

} // namespace

class TestFilterFrame : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { PresetFilters().clear(); }

    void typingReportsOnceAfterTheLastKey()
    {
        TFilterFrame frame;
        TManualTicker *clock = manualTicker(frame);
        QSignalSpy changing(&frame, &TFilterFrame::OnFilterChanging);
        QSignalSpy changed(&frame, &TFilterFrame::OnFilterChanged);
        QVERIFY(!frame.IsChanged());

        // Five keys 100 ms apart: each one puts the report off again.
        for (const char key : QByteArrayLiteral("*.txt")) {
            QTest::keyClick(frame.IncludeFilesEdit(), key);
            clock->Advance(100);
        }
        QCOMPARE(changing.count(), 5);
        QCOMPARE(changed.count(), 0);
        QVERIFY(frame.IsChanged());
        clock->Advance(149);
        QCOMPARE(changed.count(), 0);
        clock->Advance(1);
        QCOMPARE(changed.count(), 1);
        QVERIFY(!clock->IsActive());
        QCOMPARE(frame.Filter().IncludeFiles(), QStringLiteral("*.txt"));
        clock->Advance(1000);
        QCOMPARE(changed.count(), 1);

        // Showing a filter counts as an edit for what it changes, but is no user's edit.
        frame.SetFilter(fullPreset(QStringLiteral("p")));
        QVERIFY(changing.count() > 5);
        QVERIFY(!frame.IsChanged());
        clock->Advance(250);
        QCOMPARE(changed.count(), 2);

        // Checking a date box is an edit: the bound changes the filter.
        frame.AfterBox()->setChecked(false);
        QVERIFY(frame.IsChanged());
        clock->Advance(250);
        QCOMPARE(changed.count(), 3);
    }

    void boundsFromTheControls_data()
    {
        QTest::addColumn<QString>("above");
        QTest::addColumn<QString>("below");
        QTest::addColumn<qint64>("minSize");
        QTest::addColumn<qint64>("maxSize");

        QTest::newRow("empty is no bound") << ""
                                           << "" << qint64(-1) << qint64(-1);
        QTest::newRow("blanks are no bound") << "  "
                                             << " " << qint64(-1) << qint64(-1);
        QTest::newRow("decimal comma and point") << "1,5 MB"
                                                 << "1.5 MB" << qint64(1572864) << qint64(1572864);
        QTest::newRow("bytes and kilobytes") << "100"
                                             << "2 kb" << qint64(100) << qint64(2048);
        QTest::newRow("beyond 32 bits")
            << "3 GB"
            << "1 TB" << qint64(3) * (qint64(1) << 30) << (qint64(1) << 40);
        // A text without a number names no size; 0 bytes would hide every non-empty file.
        QTest::newRow("no number") << "big"
                                   << "MB" << qint64(-1) << qint64(-1);
        QTest::newRow("zero is a bound") << "0"
                                         << "0 kB" << qint64(0) << qint64(0);
    }
    void boundsFromTheControls()
    {
        QFETCH(QString, above);
        QFETCH(QString, below);
        QFETCH(qint64, minSize);
        QFETCH(qint64, maxSize);
        TFilterFrame frame;
        frame.AboveCombo()->setEditText(above);
        frame.BelowCombo()->setEditText(below);
        const TZelvoFilter &filter = frame.Filter();
        QCOMPARE(filter.MinSize(), minSize);
        QCOMPARE(filter.MaxSize(), maxSize);
    }

    void dateBounds()
    {
        TFilterFrame frame;
        const QDate today = QDate::currentDate();
        // Fresh: both boxes off, pickers on today and tomorrow and disabled.
        QVERIFY(!frame.AfterBox()->isChecked() && !frame.BeforeBox()->isChecked());
        QVERIFY(!frame.AfterDate()->isEnabled());
        QVERIFY(!frame.Filter().MinDate().isValid());
        QVERIFY(!frame.Filter().MaxDate().isValid());

        // Checking "after" and leaving its date: today at midnight, the picker usable.
        frame.AfterBox()->setChecked(true);
        QVERIFY(frame.AfterDate()->isEnabled());
        QCOMPARE(frame.Filter().MinDate(), midnight(today));
        frame.BeforeBox()->setChecked(true);
        QCOMPARE(frame.Filter().MaxDate(), midnight(today.addDays(1)));

        // A filter without a lower bound unchecks the box; a bound shows its day.
        TZelvoFilter upperOnly;
        upperOnly.SetMaxDate(QDateTime(QDate(2020, 2, 29), QTime(15, 30)));
        frame.SetFilter(upperOnly);
        QVERIFY(!frame.AfterBox()->isChecked());
        QVERIFY(!frame.AfterDate()->isEnabled());
        QCOMPARE(frame.BeforeDate()->date(), QDate(2020, 2, 29));
        QCOMPARE(frame.Filter().MaxDate(), midnight(QDate(2020, 2, 29)));

        // A preset's bound dropped by unchecking its box.
        frame.SetFilter(fullPreset(QStringLiteral("p")));
        frame.BeforeBox()->setChecked(false);
        QVERIFY(!frame.Filter().MaxDate().isValid());
        QCOMPARE(frame.Filter().MinDate(), midnight(QDate(2021, 3, 4)));
    }

    void attributeBoxes()
    {
        TFilterFrame frame;
        for (int a = 0; a < 5; ++a)
            QCOMPARE(frame.AttributeBox(TZelvoFileAttribute(a))->checkState(),
                     Qt::PartiallyChecked);
        frame.AttributeBox(waReadOnly)->setCheckState(Qt::Checked);
        frame.AttributeBox(waFolder)->setCheckState(Qt::Unchecked);
        const TZelvoFilter &filter = frame.Filter();
        QCOMPARE(filter.GetAttributes(waReadOnly), afoInclude);
        QCOMPARE(filter.GetAttributes(waFolder), afoExclude);
        QCOMPARE(filter.GetAttributes(waHidden), afoNone);
        QCOMPARE(filter.GetAttributes(waLink), afoNone);
        QVERIFY(frame.AttributeBox(waLink) == nullptr);
    }

    void presetsRoundTripThroughTheStateTree()
    {
        PresetFilters().push_back(std::make_unique<TPresetFilter>(fullPreset("All fields")));
        auto bare = std::make_unique<TPresetFilter>();
        bare->SetName(QStringLiteral("Nothing set"));
        PresetFilters().push_back(std::move(bare));
        auto odd = std::make_unique<TPresetFilter>();
        odd->SetName(QStringLiteral("Ünïcode & <xml> \"quotes\""));
        odd->SetMaxSize(0);
        odd->SetAttributes(waSystem, afoExclude);
        PresetFilters().push_back(std::move(odd));

        TTreeFilerNode written;
        TFilterFrame::WriteToFiler(*written.GetNodeByName(QStringLiteral("Filters")));
        QStringList xml;
        QVERIFY(written.SaveToXML(xml));
        TTreeFilerNode loaded;
        QVERIFY(loaded.LoadFromXML(xml));

        std::vector<TPresetFilter> expected;
        for (const auto &preset : PresetFilters()) {
            expected.emplace_back();
            expected.back().Assign(*preset);
            expected.back().SetName(preset->Name());
        }
        PresetFilters().clear();
        TFilterFrame::ReadFromFiler(*loaded.GetNodeByName(QStringLiteral("Filters")));
        QCOMPARE(PresetFilters().size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            QCOMPARE(PresetFilters()[i]->Name(), expected[i].Name());
            QVERIFY2(*PresetFilters()[i] == expected[i], qPrintable(expected[i].Name()));
        }

        // Shown in a frame and read back, each preset is the same filter.
        TFilterFrame frame;
        QCOMPARE(frame.PresetList()->count(), 3);
        QCOMPARE(frame.PresetList()->item(2)->text(), expected[2].Name());
        for (int i = 0; i < 3; ++i) {
            QVERIFY(frame.ChoosePreset(i));
            QVERIFY2(frame.Filter() == expected[size_t(i)], qPrintable(expected[i].Name()));
        }
        QVERIFY(!frame.ChoosePreset(3));
    }

    void presetGapsAndStaleChildren()
    {
        // Presets[1] missing: two presets, no empty one between them.
        TTreeFilerNode filters;
        filters.GetNodes(QStringLiteral("Presets"), 0)->WriteString(QStringLiteral("Name"), "a");
        filters.GetNodes(QStringLiteral("Presets"), 2)->WriteString(QStringLiteral("Name"), "c");
        filters.WriteString(QStringLiteral("Other"), QStringLiteral("kept"));
        TFilterFrame::ReadFromFiler(filters);
        QCOMPARE(PresetFilters().size(), size_t(2));
        QCOMPARE(PresetFilters()[0]->Name(), QStringLiteral("a"));
        QCOMPARE(PresetFilters()[1]->Name(), QStringLiteral("c"));

        // Written again with one preset fewer: the deleted one does not come back.
        PresetFilters().pop_back();
        TFilterFrame::WriteToFiler(filters);
        QCOMPARE(filters.GetNodesMax(QStringLiteral("Presets")), 0);
        QCOMPARE(filters.ReadString(QStringLiteral("Other"), QString()), QStringLiteral("kept"));
        TFilterFrame::ReadFromFiler(filters);
        QCOMPARE(PresetFilters().size(), size_t(1));
    }

    void presetButtons()
    {
        TFilterFrame first;
        TFilterFrame second;
        first.IncludeFilesEdit()->setText(QStringLiteral("*.log"));

        answerNextQuery(QString());
        QVERIFY(!first.AddPreset());
        QVERIFY(PresetFilters().empty());

        answerNextQuery(QStringLiteral("Logs"));
        QVERIFY(first.AddPreset());
        QCOMPARE(PresetFilters().size(), size_t(1));
        QCOMPARE(PresetFilters()[0]->Name(), QStringLiteral("Logs"));
        QCOMPARE(PresetFilters()[0]->IncludeFiles(), QStringLiteral("*.log"));
        QCOMPARE(first.PresetList()->count(), 1);

        // The other frame sees the shared list at its next rebuild; Delete in its list removes
        // the preset for every frame.
        second.RebuildPresetList();
        QCOMPARE(second.PresetList()->count(), 1);
        QVERIFY(!second.DeletePreset()); // nothing selected
        second.PresetList()->setCurrentRow(0);
        QTest::keyClick(second.PresetList(), Qt::Key_Delete);
        QVERIFY(PresetFilters().empty());
        QCOMPARE(second.PresetList()->count(), 0);
        first.RebuildPresetList();
        QCOMPARE(first.PresetList()->count(), 0);
    }

    void layoutHeights()
    {
        TFilterFrame frame;
        frame.resize(600, frame.height());
        const int narrow = frame.height();
        QCOMPARE(narrow, frame.ComputeHeight());
        frame.SetWide(true);
        QVERIFY(frame.height() < narrow);
        QVERIFY(!frame.PresetList()->parentWidget()->isVisibleTo(&frame));
        frame.SetWide(false);
        QCOMPARE(frame.height(), narrow);
        frame.SetFavouritesVisible(false);
        QVERIFY(!frame.PresetList()->isVisibleTo(&frame));
    }
};

QTEST_MAIN(TestFilterFrame)
#include "tst_filterframe.moc"
