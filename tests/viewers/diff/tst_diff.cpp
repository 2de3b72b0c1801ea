// The line difference engine: the short and merged cases, minimal scripts against a quadratic
// reference on random inputs, lines that only a hash would confuse, the size limit and a cancel
// from another thread; the line hash.
#include "viewers/diff/tdiff.h"

#include <QHash>
#include <QRandomGenerator>
#include <QTest>

#include <future>
#include <thread>

namespace {

using TIds = std::vector<qint32>;

// ok is optional because some callers only want the records. The records are read even after
// Execute answered false, so a result left over from an earlier run would show up here.
std::vector<TChangeRec> run(TDiff &diff, const TIds &a, const TIds &b, bool *ok = nullptr)
{
    const bool done = diff.Execute(a.data(), b.data(), int(a.size()), int(b.size()));
    if (ok)
        *ok = done;
    std::vector<TChangeRec> changes;
    for (int i = 0; i < diff.ChangeCount(); ++i)
        changes.push_back(diff.GetChanges(i));
    return changes;
}

QString show(const std::vector<TChangeRec> &changes)
{
    // Indexed by c.Kind, so the order must follow the values of the kind enum.
    static const char *kinds[] = {"add", "delete", "modify"};
    QStringList parts;
    for (const TChangeRec &c : changes)
        parts << QStringLiteral("%1(%2,%3,%4)").arg(kinds[c.Kind]).arg(c.x).arg(c.y).arg(c.Range);
    return parts.join(QLatin1Char(' '));
}

// B rebuilt from A and the records; empty optional when a record does not fit.
std::optional<TIds> apply(const TIds &a, const TIds &b, const std::vector<TChangeRec> &changes)
{
    TIds out;
    // Number of lines of A already copied or dropped. Both x and p count in the original A, not in
    // the edited text.
    int p = 0;
    for (const TChangeRec &c : changes) {
        // Records must be non-empty, ascending and free of overlap: x may not fall before the end
        // of the previous record.
        if (c.Range < 1 || c.x < p || c.x > int(a.size()))
            return std::nullopt;
        out.insert(out.end(), a.begin() + p, a.begin() + c.x);
        // y has to be the place in B that the output has reached. For {0,1,9} against {0,5,6,9},
        // modify(1,1,1) finds one line in out and add(2,2,1) finds two. A delete takes nothing
        // from B, so its y is not checked.
        if (c.Kind != ckDelete && (c.y != int(out.size()) || c.y + c.Range > int(b.size())))
            return std::nullopt;
        if (c.Kind != ckAdd && c.x + c.Range > int(a.size()))
            return std::nullopt;
        if (c.Kind != ckDelete)
            out.insert(out.end(), b.begin() + c.y, b.begin() + c.y + c.Range);
        // An add uses up no line of A; a delete or modify steps over Range of them.
        p = c.Kind == ckAdd ? c.x : c.x + c.Range;
    }
    out.insert(out.end(), a.begin() + p, a.end());
    return out;
}

// Longest common subsequence by the quadratic table, kept in a single row. An empty input gives 0,
// because row[0] is never written and the row starts as zeros.
int lcsLength(const TIds &a, const TIds &b)
{
    std::vector<int> row(b.size() + 1, 0);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        int diagonal = 0;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // row[j] still holds the value for the previous line of A. It is saved before being
            // overwritten, as the next column needs it as its diagonal.
            const int above = row[j];
            row[j] = a[i - 1] == b[j - 1] ? diagonal + 1 : std::max(row[j], row[j - 1]);
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

class TestDiff : public QObject
{
    Q_OBJECT

private slots:
    void cases_data();
    void cases();
    void randomScriptsAreMinimal();
    void linesWithEqualCrcStayDifferent();
    void lengthBeyondLimitAnswersFalse();
    void cancelFromAnotherThread();
    void hashLine_data();
    void hashLine();
};

void TestDiff::cases_data()
{
    QTest::addColumn<TIds>("a");
    QTest::addColumn<TIds>("b");
    QTest::addColumn<QString>("expected");
    QTest::newRow("equal") << TIds{1, 2, 3} << TIds{1, 2, 3} << "";
    QTest::newRow("both empty") << TIds{} << TIds{} << "";
    QTest::newRow("empty against three") << TIds{} << TIds{1, 2, 3} << "add(0,0,3)";
    QTest::newRow("three against empty") << TIds{1, 2, 3} << TIds{} << "delete(0,0,3)";
    QTest::newRow("modify") << TIds{1, 2, 3} << TIds{1, 4, 3} << "modify(1,1,1)";
    QTest::newRow("add") << TIds{1, 2} << TIds{1, 3, 2} << "add(1,1,1)";
    QTest::newRow("delete") << TIds{1, 3, 2} << TIds{1, 2} << "delete(1,0,1)";
    // The second delete says 3, not 2: positions in A do not shift after an earlier delete.
    QTest::newRow("short delta 2")
        << TIds{1, 2, 3, 4} << TIds{2, 3} << "delete(0,0,1) delete(3,0,1)";
    QTest::newRow("short delta -2") << TIds{2, 3} << TIds{1, 2, 3, 4} << "add(0,0,1) add(2,3,1)";
    // An x equal to the length of A is valid and means appending at the end.
    QTest::newRow("short shifted left")
        << TIds{1, 2, 3} << TIds{2, 3, 4} << "delete(0,0,1) add(3,2,1)";
    QTest::newRow("short shifted right")
        << TIds{1, 2, 3} << TIds{4, 1, 2} << "add(0,0,1) delete(2,0,1)";
    QTest::newRow("modify run") << TIds{0, 1, 2, 3, 9} << TIds{0, 5, 6, 7, 9} << "modify(1,1,3)";
    // One line replaced by two gives a modify for the pair that matches up and an add for the
    // surplus line.
    QTest::newRow("modify then add")
        << TIds{0, 1, 9} << TIds{0, 5, 6, 9} << "modify(1,1,1) add(2,2,1)";
}

void TestDiff::cases()
{
    QFETCH(TIds, a);
    QFETCH(TIds, b);
    QFETCH(QString, expected);
    TDiff diff;
    bool ok = false;
    const std::vector<TChangeRec> changes = run(diff, a, b, &ok);
    QVERIFY(ok);
    QCOMPARE(show(changes), expected);
    QCOMPARE(apply(a, b, changes), std::optional<TIds>(b));
}

void TestDiff::randomScriptsAreMinimal()
{
    // The seed differs on each run and is logged, so a failing run can be repeated by putting the
    // logged value here.
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    QRandomGenerator random(seed);
    // One object serves all rounds, so state leaking from one run into the next would also fail
    // the test.
    TDiff diff;
    for (int round = 0; round < 300; ++round) {
        // Two to seven distinct ids make lines repeat often, which gives many competing
        // alignments.
        const int alphabet = 2 + random.bounded(6);
        auto make = [&](int length) {
            TIds ids(std::size_t(length), 0);
            for (qint32 &id : ids)
                id = random.bounded(alphabet);
            return ids;
        };
        const TIds a = make(random.bounded(301));
        // Half the rounds edit A a little, the rest compare unrelated inputs.
        TIds b;
        if (random.bounded(2)) {
            b = a;
            // Stops once B is empty, since there is no element left to pick, erase or overwrite.
            for (int edits = random.bounded(12); edits > 0 && !b.empty(); --edits) {
                const auto at = b.begin() + random.bounded(int(b.size()));
                switch (random.bounded(3)) {
                case 0:
                    b.erase(at);
                    break;
                case 1:
                    b.insert(at, random.bounded(alphabet));
                    break;
                default:
                    *at = random.bounded(alphabet);
                }
            }
        } else {
            b = make(random.bounded(301));
        }
        bool ok = false;
        const std::vector<TChangeRec> changes = run(diff, a, b, &ok);
        QVERIFY(ok);
        QVERIFY2(apply(a, b, changes) == std::optional<TIds>(b),
                 qPrintable(QStringLiteral("round %1: %2").arg(round).arg(show(changes))));
        int edited = 0;
        for (const TChangeRec &c : changes)
            edited += c.Kind == ckModify ? 2 * c.Range : c.Range;
        // A modify counts twice, as Range lines removed and Range added. The smallest possible
        // cost is both lengths minus twice the common subsequence: {1,2,3} against {1,4,3} gives 6
        // - 4 = 2, which is one modify of one line.
        QCOMPARE(edited, int(a.size() + b.size()) - 2 * lcsLength(a, b));
    }
}

void TestDiff::linesWithEqualCrcStayDifferent()
{
    // A birthday search finds two different lines with one CRC-32. Lines that differ only in a
    // few decimal digits never collide (CRC-32 catches short bursts): random hex words do.
    QHash<quint32, QString> seen;
    QString first;
    QString second;
    // A fixed seed finds the same colliding pair on every run.
    QRandomGenerator random(1);
    while (first.isEmpty()) {
        const QString line = QString::number(random.generate64(), 16);
        const quint32 hash = HashLine(line, false, true);
        const auto it = seen.constFind(hash);
        if (it != seen.constEnd()) {
            first = it.value();
            second = line;
        }
        seen.insert(hash, line);
    }
    QCOMPARE(HashLine(first, false, true), HashLine(second, false, true));

    // Both sides must get their ids from the same object, otherwise equal numbers would not mean
    // equal lines.
    TLineIds ids;
    const TIds a = ids.Ids({QStringLiteral("x"), first, QStringLiteral("y")});
    const TIds b = ids.Ids({QStringLiteral("x"), second, QStringLiteral("y")});
    TDiff diff;
    QCOMPARE(show(run(diff, a, b)), QStringLiteral("modify(1,1,1)"));
    // Blanks alone still make no difference.
    QCOMPARE(ids.Id(QStringLiteral("\t x  ")), ids.Id(QStringLiteral("x")));

    // Lines with blanks one after another, first seen or seen again, keep their own ids.
    TLineIds blanks;
    const TIds spaced = blanks.Ids({"a b", " c d", "a\tb", "cd ", "a b c d", "abcd", "c", "  "});
    QCOMPARE(spaced, (TIds{0, 1, 0, 1, 2, 2, 3, 4}));
    // The second call continues the same table: "ab" and "c d" get 0 and 1 again, and the empty
    // line shares id 4 with the line of blanks.
    QCOMPARE(blanks.Ids({"ab", "c d", "", "c  "}), (TIds{0, 1, 4, 3}));
}

void TestDiff::lengthBeyondLimitAnswersFalse()
{
    TLineIds ids;
    // 1048577 is 2^20 + 1. The parentheses matter: braces would make a list of two elements.
    const TIds a(1048577, ids.Id(QStringLiteral("a")));
    const TIds b{ids.Id(QStringLiteral("b"))};
    TDiff diff;
    // A previous result must not survive a failed run.
    run(diff, {1, 2}, {1, 3});
    QCOMPARE(diff.ChangeCount(), 1);
    // Starts as true so that the false checked below can only come from Execute.
    bool ok = true;
    QVERIFY(run(diff, a, b, &ok).empty());
    QVERIFY(!ok);
    QVERIFY(!diff.Execute(nullptr, b.data(), 5, 1));
}

void TestDiff::cancelFromAnotherThread()
{
    // Two unrelated inputs: the distance is far beyond what finishes before the cancel.
    TIds a(100000);
    TIds b(100000);
    for (int i = 0; i < 100000; ++i) {
        // A holds 0 to 99999 and B 100000 to 199999, so no line is common to both.
        a[std::size_t(i)] = i;
        b[std::size_t(i)] = 100000 + i;
    }
    TDiff diff;
    // The launch policy is needed: a deferred call would never become ready and the loop below
    // would not end.
    auto result = std::async(std::launch::async, [&] {
        return diff.Execute(a.data(), b.data(), int(a.size()), int(b.size()));
    });
    // Execute clears the flag as it starts: cancel until it has answered.
    while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        diff.Cancel();
        std::this_thread::yield();
    }
    // get() returns after Execute has finished, so ChangeCount is read with no run in progress.
    QVERIFY(!result.get());
    QCOMPARE(diff.ChangeCount(), 0);
}

void TestDiff::hashLine_data()
{
    QTest::addColumn<QString>("one");
    QTest::addColumn<QString>("two");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<bool>("ignoreBlanks");
    QTest::addColumn<bool>("equal");
    // The three flags follow the column order: ignoreCase, ignoreBlanks, equal.
    QTest::newRow("tab against four spaces") << "\tif (x)"
                                             << "    if (x)" << false << true << true;
    QTest::newRow("blanks inside") << "a b\tc"
                                   << "abc" << false << true << true;
    QTest::newRow("blanks kept") << "\tif (x)"
                                 << "    if (x)" << false << false << false;
    QTest::newRow("case") << "Begin"
                          << "begin" << false << true << false;
    QTest::newRow("case ignored") << "Begin"
                                  << "bEGIN" << true << true << true;
}

void TestDiff::hashLine()
{
    QFETCH(QString, one);
    QFETCH(QString, two);
    QFETCH(bool, ignoreCase);
    QFETCH(bool, ignoreBlanks);
    QFETCH(bool, equal);
    QCOMPARE(HashLine(one, ignoreCase, ignoreBlanks) == HashLine(two, ignoreCase, ignoreBlanks),
             equal);
    // CRC-32 over the UTF-16 LE bytes.
    QCOMPARE(HashLine(QStringLiteral("Zelvo"), false, false), 0x06b09721u);
    // With the blanks skipped no bytes remain, and the CRC-32 of no bytes is 0, as for the null
    // string below.
    QCOMPARE(HashLine(QStringLiteral(" \t  "), false, true), 0u);
    QCOMPARE(HashLine(QString(), false, false), 0u);
}

QTEST_GUILESS_MAIN(TestDiff)
#include "tst_diff.moc"
