// The single-instance check between real processes: instance_helper runs the check as the
// program's start does. Every test has its own settings folder and runtime folder.
#include "foundation/settingsfolder.h"
#include "foundation/ttreefilernode.h"
#include "foundation/zelvootherinstance.h"
#include "tests/common/temptree.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <memory>

namespace {

constexpr int kWaitMs = 30000;

// One running copy of the helper and what it has written so far.
class Copy
{
public:
    Copy(const QProcessEnvironment &environment, const QStringList &params)
    {
        fProcess.setProcessEnvironment(environment);
        fProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        fProcess.start(QStringLiteral(ZELVO_INSTANCE_HELPER), params);
    }
    ~Copy()
    {
        if (fProcess.state() != QProcess::NotRunning) {
            fProcess.kill();
            fProcess.waitForFinished(kWaitMs);
        }
    }

    QProcess &process() { return fProcess; }

    // The lines written so far.
    QStringList lines()
    {
        fOutput += fProcess.readAllStandardOutput();
        QStringList result = QString::fromUtf8(fOutput).split(u'\n');
        result.removeLast(); // an unfinished line
        return result;
    }

    // Waits until a line starting with prefix is written; it, or a null string.
    QString waitFor(const QString &prefix, int count = 1)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            QStringList found;
            for (const QString &line : lines()) {
                if (line.startsWith(prefix))
                    found << line;
            }
            if (found.size() >= count)
                return found.at(count - 1);
            if (timer.elapsed() > kWaitMs)
                return QString();
            if (!fProcess.waitForReadyRead(200) && fProcess.state() == QProcess::NotRunning) {
                fOutput += fProcess.readAllStandardOutput();
                if (fProcess.bytesAvailable() == 0 && lines().filter(prefix).size() < count)
                    return QString();
            }
        }
    }

    QStringList received()
    {
        return lines().filter(QRegularExpression(QStringLiteral("^RECEIVED ")));
    }

    bool quit()
    {
        fProcess.write("quit\n");
        return fProcess.waitForFinished(kWaitMs) && fProcess.exitCode() == 0;
    }

    bool finished() { return fProcess.waitForFinished(kWaitMs) && fProcess.exitCode() == 0; }

private:
    QProcess fProcess;
    QByteArray fOutput;
};

QString receivedLine(const QString &text)
{
    return QStringLiteral("RECEIVED %1:%2").arg(text.size()).arg(text);
}

} // namespace

class tst_OtherInstance : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempTree> fTree;
    QByteArray fOldRuntime;

    QString settingsFolder() const { return fTree->path(QStringLiteral("settings")); }
    QString runtimeFolder() const { return fTree->path(QStringLiteral("runtime")); }
    QString startupFile() const { return settingsFolder() + QStringLiteral("/Startup.xml"); }

    QString barrier() const { return fTree->path(QStringLiteral("go")); }

    QProcessEnvironment environment(const QByteArray &answer = QByteArray(),
                                    bool stay = false,
                                    bool atBarrier = false) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELVO_SETTINGS_DIR"), settingsFolder());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        env.remove(QStringLiteral("ZELVO_HELPER_ANSWER"));
        if (!answer.isEmpty())
            env.insert(QStringLiteral("ZELVO_HELPER_ANSWER"), QString::fromLatin1(answer));
        env.insert(QStringLiteral("ZELVO_HELPER_STAY"), stay ? QStringLiteral("1") : QString());
        env.insert(QStringLiteral("ZELVO_HELPER_BARRIER"), atBarrier ? barrier() : QString());
        return env;
    }

    // A first copy that keeps running, once it has started.
    std::unique_ptr<Copy> startFirst()
    {
        auto first = std::make_unique<Copy>(environment(QByteArray(), true), QStringList());
        const QString result = first->waitFor(QStringLiteral("RESULT"));
        if (!result.startsWith(QStringLiteral("RESULT start")))
            qWarning("first copy: %s", qPrintable(result));
        return result.startsWith(QStringLiteral("RESULT start")) ? std::move(first) : nullptr;
    }

    void writeStartup(int mode, int starting = 0, int startingInstances = 0)
    {
        TTreeFilerNode tree;
        if (mode >= 0)
            tree.WriteInteger(QStringLiteral("MultipleInstances"), mode);
        tree.WriteInteger(QStringLiteral("Starting"), starting);
        tree.WriteInteger(QStringLiteral("StartingInstances"), startingInstances);
        QVERIFY(tree.SaveToXML(startupFile()));
    }

    int readStartup(const QString &key)
    {
        TTreeFilerNode tree;
        if (!tree.LoadFromXML(startupFile()))
            return -1;
        return tree.ReadInteger(key, -1);
    }

private Q_SLOTS:
    void initTestCase() { fOldRuntime = qgetenv("XDG_RUNTIME_DIR"); }

    void init()
    {
        fTree = std::make_unique<TempTree>();
        QVERIFY(fTree->isValid());
        fTree->folder(QStringLiteral("settings"));
        fTree->folder(QStringLiteral("runtime"));
        QFile::setPermissions(runtimeFolder(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void cleanup()
    {
        FinalizeOtherInstance();
        qputenv("XDG_RUNTIME_DIR", fOldRuntime);
        qunsetenv("ZELVO_SETTINGS_DIR");
        ResetProgramPaths();
        fTree.reset();
    }

    // A second copy with a path hands it to the first and ends; it writes nothing to
    // "Startup.xml". A quoted path with blanks is one parameter; parameters join with a blank.
    void secondCopyHandsOverItsPath()
    {
        const std::unique_ptr<Copy> first = startFirst();
        QVERIFY(first);
        QCOMPARE(readStartup(QStringLiteral("Starting")), 1);
        first->process().write("clear\n");
        QVERIFY(!first->waitFor(QStringLiteral("CLEARED")).isNull());
        QCOMPARE(readStartup(QStringLiteral("Starting")), 0);

        const QString path = fTree->folder(QStringLiteral("a folder with blanks"));
        Copy second(environment(), {path, QStringLiteral("/lang:de")});
        QCOMPARE(second.waitFor(QStringLiteral("RESULT")), QStringLiteral("RESULT handover"));
        QVERIFY(second.finished());
        const QString expected = path + QStringLiteral(" /lang:de");
        QCOMPARE(first->waitFor(QStringLiteral("RECEIVED")), receivedLine(expected));
        QCOMPARE(readStartup(QStringLiteral("Starting")), 0);
        QVERIFY(first->quit());
    }

    // What a second copy does while a first runs, by "MultipleInstances" and command line.
    void multipleInstancesModes_data()
    {
        QTest::addColumn<int>("mode"); // -1: no such key
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("handsOver");
        QTest::addColumn<bool>("writesStarting");

        const QStringList none;
        const QStringList path = {QStringLiteral("/tmp")};
        QTest::newRow("default, no parameters")
            << -1 << none << QByteArray() << false << false << true;
        QTest::newRow("0, no parameters") << 0 << none << QByteArray() << false << false << true;
        QTest::newRow("0, a path") << 0 << path << QByteArray() << false << true << false;
        QTest::newRow("1, no parameters") << 1 << none << QByteArray() << false << true << false;
        QTest::newRow("1, a path") << 1 << path << QByteArray() << false << true << false;
        QTest::newRow("2, no parameters, yes")
            << 2 << none << QByteArray("yes") << true << true << false;
        // The user chose to start another copy: it starts without marking "Starting".
        QTest::newRow("2, no parameters, no")
            << 2 << none << QByteArray("no") << true << false << false;
        QTest::newRow("2, a path") << 2 << path << QByteArray("no") << false << true << false;
        QTest::newRow("other value, no parameters")
            << 7 << none << QByteArray() << false << false << true;
    }

    void multipleInstancesModes()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, params);
        QFETCH(QByteArray, answer);
        QFETCH(bool, asked);
        QFETCH(bool, handsOver);
        QFETCH(bool, writesStarting);

        writeStartup(mode);
        const std::unique_ptr<Copy> first = startFirst();
        QVERIFY(first);
        first->process().write("clear\n");
        QVERIFY(!first->waitFor(QStringLiteral("CLEARED")).isNull());

        Copy second(environment(answer), params);
        const QString result = second.waitFor(QStringLiteral("RESULT"));
        QVERIFY(second.finished());
        QCOMPARE(second.lines().contains(QStringLiteral("ASKED")), asked);
        if (handsOver) {
            QCOMPARE(result, QStringLiteral("RESULT handover"));
            QCOMPARE(first->waitFor(QStringLiteral("RECEIVED")), receivedLine(params.join(u' ')));
        } else {
            QCOMPARE(result, QStringLiteral("RESULT start notfinished=0 splash=1"));
        }
        QCOMPARE(readStartup(QStringLiteral("Starting")), writesStarting ? 1 : 0);
        QCOMPARE(readStartup(QStringLiteral("MultipleInstances")), mode);
        QVERIFY(first->quit());
        QVERIFY(first->received().size() == (handsOver ? 1 : 0));
    }

    // Several copies hand over at the same moment: each line arrives once and whole, also one
    // longer than the block holds.
    void racingHandOversArriveWhole()
    {
        const std::unique_ptr<Copy> first = startFirst();
        QVERIFY(first);
        QSet<QString> expected;
        std::vector<std::unique_ptr<Copy>> copies;
        for (int i = 0; i < 8; ++i) {
            const int length = i == 0 ? 5000 : 2000 + 100 * i;
            const QString param
                = QStringLiteral("/tmp/race %1 ").arg(i) + QString(length, QChar(u'a' + i));
            expected.insert(receivedLine(param));
            copies.push_back(
                std::make_unique<Copy>(environment(QByteArray(), false, true), QStringList{param}));
        }
        for (const auto &copy : copies)
            QVERIFY(!copy->waitFor(QStringLiteral("WAITING")).isNull());
        fTree->file(QStringLiteral("go"));
        for (const auto &copy : copies) {
            QCOMPARE(copy->waitFor(QStringLiteral("RESULT")), QStringLiteral("RESULT handover"));
            QVERIFY(copy->finished());
        }
        QVERIFY(!first->waitFor(QStringLiteral("RECEIVED"), 8).isNull());
        const QStringList received = first->received();
        QCOMPARE(received.size(), 8);
        QCOMPARE(QSet<QString>(received.cbegin(), received.cend()), expected);
        QVERIFY(first->quit());
    }

    // Copies started together while none runs: exactly one becomes the running copy and the
    // others hand their lines to it.
    void simultaneousStartsElectOneCopy()
    {
        std::vector<std::unique_ptr<Copy>> copies;
        for (int i = 0; i < 8; ++i)
            copies.push_back(std::make_unique<Copy>(environment(QByteArray(), true, true),
                                                    QStringList{QStringLiteral("/tmp/%1").arg(i)}));
        for (const auto &copy : copies)
            QVERIFY(!copy->waitFor(QStringLiteral("WAITING")).isNull());
        fTree->file(QStringLiteral("go"));
        Copy *running = nullptr;
        int handedOver = 0;
        for (const auto &copy : copies) {
            const QString result = copy->waitFor(QStringLiteral("RESULT"));
            if (result == QStringLiteral("RESULT handover")) {
                ++handedOver;
                QVERIFY(copy->finished());
            } else {
                QVERIFY2(result.startsWith(QStringLiteral("RESULT start")), qPrintable(result));
                QVERIFY2(!running, "two copies became the running copy");
                running = copy.get();
            }
        }
        QVERIFY(running);
        QCOMPARE(handedOver, 7);
        QVERIFY(!running->waitFor(QStringLiteral("RECEIVED"), 7).isNull());
        QCOMPARE(running->received().size(), 7);
        QVERIFY(running->quit());
    }

    // A first copy that dies leaves its block, socket file and "Starting" = 1 behind: the next
    // copy notices that nobody answers, runs as the first copy and reports the unfinished start;
    // later copies hand over to it.
    void crashedFirstCopyIsTakenOver()
    {
        {
            const std::unique_ptr<Copy> first = startFirst();
            QVERIFY(first);
            first->process().kill();
            QVERIFY(first->process().waitForFinished(kWaitMs));
        }
        QVERIFY(QFileInfo::exists(runtimeFolder() + QStringLiteral("/Zelvo50Mapping")));
        QVERIFY(QFileInfo::exists(runtimeFolder() + QStringLiteral("/Zelvo 5 Sendback")));

        Copy next(environment(QByteArray(), true), {QStringLiteral("/tmp")});
        QCOMPARE(next.waitFor(QStringLiteral("RESULT")),
                 QStringLiteral("RESULT start notfinished=1 splash=1"));
        Copy later(environment(), {QStringLiteral("/usr")});
        QCOMPARE(later.waitFor(QStringLiteral("RESULT")), QStringLiteral("RESULT handover"));
        QCOMPARE(next.waitFor(QStringLiteral("RECEIVED")), receivedLine(QStringLiteral("/usr")));
        QVERIFY(next.quit());

        // A clean end removes the block: the next copy is a first copy again.
        Copy after(environment(), {QStringLiteral("/tmp")});
        QVERIFY(after.waitFor(QStringLiteral("RESULT")).startsWith(QStringLiteral("RESULT start")));
        QVERIFY(after.finished());
    }

    // The flags of "Startup.xml", with nobody else running.
    void startupFlags_data()
    {
        QTest::addColumn<int>("starting");
        QTest::addColumn<int>("startingInstances");
        QTest::addColumn<QString>("result");
        QTest::newRow("defaults") << 0 << 0 << "RESULT start notfinished=0 splash=1";
        QTest::newRow("unfinished start") << 1 << 0 << "RESULT start notfinished=1 splash=1";
        QTest::newRow("splash off") << 0 << 123 << "RESULT start notfinished=0 splash=0";
        QTest::newRow("splash on") << 0 << 32 << "RESULT start notfinished=0 splash=1";
    }

    void startupFlags()
    {
        QFETCH(int, starting);
        QFETCH(int, startingInstances);
        QFETCH(QString, result);
        writeStartup(1, starting, startingInstances);
        Copy copy(environment(QByteArray(), true), {QStringLiteral("/tmp")});
        QCOMPARE(copy.waitFor(QStringLiteral("RESULT")), result);
        QCOMPARE(readStartup(QStringLiteral("Starting")), 1);
        copy.process().write("clear\n");
        QVERIFY(!copy.waitFor(QStringLiteral("CLEARED")).isNull());
        QCOMPARE(readStartup(QStringLiteral("Starting")), 0);
        QCOMPARE(readStartup(QStringLiteral("StartingInstances")), startingInstances);
        QVERIFY(copy.quit());
    }

    // Without "Startup.xml" the clearing writes nothing.
    void clearStartingFlagWithoutFile()
    {
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(settingsFolder()));
        ResetProgramPaths();
        ClearStartingFlag();
        QVERIFY(!QFileInfo::exists(startupFile()));
    }

    // This process as the running copy: lines arrive in order through the handler (also those
    // that came before it was set), and the block holds the last one, shortened to 4,095 units.
    void runningCopyInThisProcess()
    {
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(settingsFolder()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder()));
        ResetProgramPaths();
        bool startNotFinished = true;
        QVERIFY(!CheckOtherInstance(startNotFinished, {}));
        QVERIFY(!startNotFinished);
        QCOMPARE(ReadHandOverCommandLine(), QString());

        // QProcess runs the copies while this process waits in its event loop.
        const QString shortLine = QStringLiteral("/tmp/first");
        const QString longLine = QStringLiteral("/tmp/") + QString(5000, u'x');
        for (const QString &line : {shortLine, longLine}) {
            Copy copy(environment(), {line});
            QElapsedTimer timer;
            timer.start();
            while (copy.process().state() != QProcess::NotRunning && timer.elapsed() < kWaitMs)
                QTest::qWait(20);
            QCOMPARE(copy.lines(), QStringList{QStringLiteral("RESULT handover")});
        }
        QStringList received;
        SetHandOverHandler([&received](const QString &line) { received << line; });
        QTRY_COMPARE(received.size(), 2);
        QCOMPARE(received.at(0), shortLine);
        QCOMPARE(received.at(1), longLine);
        QCOMPARE(ReadHandOverCommandLine(), longLine.left(4095));
    }
};

QTEST_GUILESS_MAIN(tst_OtherInstance)
#include "tst_otherinstance.moc"
