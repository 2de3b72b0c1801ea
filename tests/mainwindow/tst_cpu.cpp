// The processor sampler over fixed /proc/stat readings, its hand-over and stop, a real reading,
// and the status bar's processor rings.
#include "mainwindow/tcpu.h"
#include "mainwindow/tcpuusage.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

// One /proc/stat text: per processor (user, idle) ticks; the other columns stay 0. A negative
// user tick count leaves the processor out (offline).
QByteArray statText(const QList<std::pair<int, int>> &ticks)
{
    QByteArray text = "cpu  0 0 0 0 0 0 0 0 0 0\n";
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        if (ticks[i].first < 0)
            continue;
        text += "cpu" + QByteArray::number(i) + ' ' + QByteArray::number(ticks[i].first) + " 0 0 "
                + QByteArray::number(ticks[i].second) + " 0 0 0 0 0 0\n";
    }
    return text + "intr 1 2 3\nctxt 5\n";
}

// Hands out the readings in order, then repeats the last one.
struct TScript
{
    std::mutex Lock;
    QList<QByteArray> Readings;
    int Next = 0;

    TCPU::TSource source()
    {
        return [this] {
            std::lock_guard lock(Lock);
            const QByteArray reading = Readings.value(std::min<int>(Next, Readings.size() - 1));
            ++Next;
            return Platform::ParseProcessorTimes(reading);
        };
    }
};

} // namespace

class tst_CPU : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesStatLines()
    {
        const QByteArray text = "cpu  10 0 0 10 0 0 0 0 0 0\n"
                                "cpu0 1 2 3 4 5 6 7 8 100 100\n"
                                "cpu3 10 0 0 30\n"
                                "cpux 1 2 3 4\n"
                                "cpu4 1 2\n"
                                "intr 7\n";
        const auto times = Platform::ParseProcessorTimes(text);
        QCOMPARE(times.size(), 2);
        QCOMPARE(times[0].Number, 0);
        // The guest columns are already part of user and nice.
        QCOMPARE(times[0].Total, uint64_t(1 + 2 + 3 + 4 + 5 + 6 + 7 + 8));
        QCOMPARE(times[0].Busy, uint64_t(1 + 2 + 3 + 6 + 7 + 8));
        QCOMPARE(times[1].Number, 3);
        QCOMPARE(times[1].Total, uint64_t(40));
        QCOMPARE(times[1].Busy, uint64_t(10));
        // No tick passed, or counters going back, tell nothing.
        QCOMPARE(Platform::ProcessorLoad(times[1], times[1]), -1.0);
        QCOMPARE(Platform::ProcessorLoad(times[1], {3, 50, 5}), -1.0);
        QCOMPARE(Platform::ProcessorLoad(times[1], {3, 140, 35}), 25.0);
    }

    // Twelve processors with loads 0, 10, ... 110 % capped; then processor 5 goes offline.
    void samplesTwelveThenOneOffline()
    {
        TScript script;
        QList<std::pair<int, int>> start, next, last;
        for (int i = 0; i < 12; ++i) {
            start.append({1000, 1000});
            // 100 ticks in the interval, i * 8 of them busy.
            next.append({1000 + i * 8, 1000 + 100 - i * 8});
            last.append({i == 5 ? -1 : 1000 + i * 8 + 50, 1000 + 100 - i * 8 + 50});
        }
        script.Readings = {statText(start), statText(next), statText(last)};
        TCPU cpu(script.source(), 10);
        // What each hand-over brought, taken as it arrives (later samples follow quickly).
        struct TSample
        {
            int Count;
            QList<double> Values;
            double Average;
        };
        QList<TSample> samples;
        connect(&cpu, &TCPU::OnUpdate, this, [&cpu, &samples] {
            QList<double> values;
            for (int i = -1; i <= cpu.Count(); ++i)
                values.append(cpu.Value(i));
            samples.append({cpu.Count(), values, cpu.Average()});
        });
        // Nothing before the first measured sample: no round of zeros.
        QCOMPARE(cpu.Count(), 0);
        QCOMPARE(cpu.Average(), 0.0);
        QTRY_VERIFY(samples.size() >= 2);
        const TSample &first = samples[0];
        QCOMPARE(first.Count, 12);
        double sum = 0;
        for (int i = 0; i < 12; ++i) {
            QCOMPARE(first.Values[i + 1], i * 8.0);
            sum += i * 8.0;
        }
        // Out of range on both sides.
        QCOMPARE(first.Values.first(), -1.0);
        QCOMPARE(first.Values.last(), -1.0);
        QCOMPARE(first.Average, sum / 12);

        const TSample &second = samples[1];
        QCOMPARE(second.Count, 12);
        QCOMPARE(second.Values[5 + 1], -1.0);
        QCOMPARE(second.Values[4 + 1], 50.0);
        // Only the eleven measured ones count in the average, all at 50 %.
        QCOMPARE(second.Average, 50.0);
    }

    void unreadableTimesGiveNothing()
    {
        std::atomic<int> reads{0};
        auto cpu = std::make_unique<TCPU>(
            [&reads] {
                ++reads;
                return QList<Platform::TProcessorTime>();
            },
            10);
        QSignalSpy updates(cpu.get(), &TCPU::OnUpdate);
        QTRY_COMPARE(reads.load(), 1);
        QVERIFY(!updates.wait(100));
        QCOMPARE(cpu->Count(), 0);
        QCOMPARE(cpu->Average(), 0.0);
        QCOMPARE(reads.load(), 1);
    }

    void destroyDuringTheWaitReturnsAtOnce()
    {
        TScript script;
        script.Readings = {statText({{1, 1}})};
        // A wait of an hour: a destructor that sat it out would outlast the test's time limit.
        auto cpu = std::make_unique<TCPU>(script.source(), 3600000);
        QTRY_COMPARE(script.Next, 1);
        QTest::qWait(20);
        cpu.reset();
    }

    void readsTheRealProcessors()
    {
        const auto times = Platform::ReadProcessorTimes();
        QVERIFY(!times.isEmpty());
        TCPU cpu(&Platform::ReadProcessorTimes, 100);
        QSignalSpy updates(&cpu, &TCPU::OnUpdate);
        QVERIFY(updates.wait(60000));
        QCOMPARE(cpu.Count(), times.size());
        // A processor with no tick in 100 ms reads -1; every other one a load.
        for (int i = 0; i < cpu.Count(); ++i)
            QVERIFY(cpu.Value(i) == -1.0 || (cpu.Value(i) >= 0.0 && cpu.Value(i) <= 100.0));
    }

    void rings_data()
    {
        QTest::addColumn<int>("processors");
        QTest::addColumn<int>("rings");
        QTest::addColumn<int>("graphSamples");
        QTest::newRow("4: one ring each, 31 samples") << 4 << 4 << 31;
        QTest::newRow("8: one ring each, 16 samples") << 8 << 8 << 16;
        QTest::newRow("12: one ring of the average") << 12 << 1 << 31;
    }
    void rings()
    {
        QFETCH(int, processors);
        QFETCH(int, rings);
        QFETCH(int, graphSamples);
        TScript script;
        QList<std::pair<int, int>> start, next;
        for (int i = 0; i < processors; ++i) {
            start.append({0, 0});
            // Processor i is busy for 10 * (i + 1) of 200 ticks: 5 % more each.
            next.append({10 * (i + 1), 200 - 10 * (i + 1)});
        }
        script.Readings = {statText(start), statText(next)};
        TCPU cpu(script.source(), 10);
        TCPUUsage usage;
        usage.Record(cpu);
        QVERIFY(usage.Rings().isEmpty());
        QSignalSpy updates(&cpu, &TCPU::OnUpdate);
        QVERIFY(updates.wait(60000));
        usage.Record(cpu);
        QCOMPARE(usage.Rings().size(), rings);
        QCOMPARE(usage.GraphSamples(), graphSamples);
        for (int r = 0; r < rings; ++r) {
            const TCPUUsage::TRing &ring = usage.Rings()[r];
            const double expected
                = rings == 1 && processors > 8 ? (processors + 1) * 5.0 / 2 / 100 : (r + 1) * 0.05;
            QVERIFY2(qFuzzyCompare(ring.back(), expected),
                     qPrintable(QString::number(ring.back())));
            // Older slots have no sample yet.
            QCOMPARE(ring[TCPUUsage::kSamples - 2], -1.0);
        }
        usage.Record(cpu);
        QVERIFY(qFuzzyCompare(usage.Rings()[0][TCPUUsage::kSamples - 2], usage.Rings()[0].back()));
    }
};

QTEST_GUILESS_MAIN(tst_CPU)
#include "tst_cpu.moc"
