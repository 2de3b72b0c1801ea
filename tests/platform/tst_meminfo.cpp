// The memory load from /proc/meminfo texts, and from the machine's own.
#include "platform/meminfo.h"

#include <QTest>

class tst_MemInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("load");
        QTest::newRow("a quarter in use")
            << QByteArray("MemTotal:       16000000 kB\nMemFree:         1000000 kB\n"
                          "MemAvailable:   12000000 kB\nBuffers:          100 kB\n")
            << 25.0;
        // Free is not what counts: caches the kernel gives back are available.
        QTest::newRow("caches are available")
            << QByteArray("MemTotal: 1000 kB\nMemFree: 10 kB\nMemAvailable: 900 kB\n") << 10.0;
        QTest::newRow("all in use") << QByteArray("MemTotal: 1000 kB\nMemAvailable: 0 kB") << 100.0;
        QTest::newRow("order does not matter")
            << QByteArray("MemAvailable: 500 kB\nSwapTotal: 4 kB\nMemTotal: 1000 kB\n") << 50.0;
        // An older kernel without MemAvailable, and damaged texts, give no load at all.
        QTest::newRow("no MemAvailable")
            << QByteArray("MemTotal: 1000 kB\nMemFree: 500 kB\n") << -1.0;
        QTest::newRow("no total") << QByteArray("MemAvailable: 500 kB\n") << -1.0;
        QTest::newRow("zero total") << QByteArray("MemTotal: 0 kB\nMemAvailable: 0 kB\n") << -1.0;
        QTest::newRow("more available than total")
            << QByteArray("MemTotal: 100 kB\nMemAvailable: 200 kB\n") << -1.0;
        QTest::newRow("not a number")
            << QByteArray("MemTotal: lots kB\nMemAvailable: 200 kB\n") << -1.0;
        // A name that only begins like the one wanted is another line.
        QTest::newRow("prefix of another name")
            << QByteArray("MemTotalX: 100 kB\nMemTotal: 1000 kB\nMemAvailable: 750 kB\n") << 25.0;
        QTest::newRow("empty") << QByteArray() << -1.0;
    }
    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(double, load);
        QCOMPARE(Platform::ParseMemoryLoad(text), load);
    }

    void machine()
    {
        const double load = Platform::ReadMemoryLoad();
        QVERIFY2(load > 0 && load <= 100, qPrintable(QString::number(load)));
    }
};

QTEST_GUILESS_MAIN(tst_MemInfo)
#include "tst_meminfo.moc"
