// Link targets on real symbolic links: chains, loops, dangling links.
#include "foundation/linktargets.h"

#include "tests/common/temptree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

// Checks what GetLinkTarget reports for real paths on disk. initTestCase builds one tree of
// folders, files and symbolic links, which the later tests only read. The table test then compares
// the target and kind for each path: kind 1 with the canonical path where everything resolves,
// kind 3 with the path one link further on where a loop or a missing target stops it. nothingFound
// covers the false answer, which comes with an empty target and kind 0.
class tst_LinkTargets : public QObject
{
    Q_OBJECT

private:
    TempTree fTree;
    QString fRoot; // the tree's canonical path

    // The target is stored as given, so a relative one counts from the folder the link lies in.
    // QVERIFY leaves only this helper: after a failed link the test is marked as failed, but
    // initTestCase runs on.
    void link(const QString &target, const QString &name)
    {
        QVERIFY(QFile::link(target, fTree.path(name)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        // The temporary folder may itself lie behind a link, so resolved targets must be compared
        // with the canonical root.
        fRoot = QFileInfo(fTree.path()).canonicalFilePath();
        fTree.file(QStringLiteral("real/f.txt"), "x");
        link(fTree.path(QStringLiteral("real")), QStringLiteral("l1")); // absolute
        link(QStringLiteral("l1"), QStringLiteral("l2"));               // chain, relative
        link(QStringLiteral("real/f.txt"), QStringLiteral("fileLink"));
        // A link may be made before its target exists, which is what lets the two halves of the
        // loop name each other.
        link(QStringLiteral("loopB"), QStringLiteral("loopA"));
        link(QStringLiteral("loopA"), QStringLiteral("loopB"));
        link(QStringLiteral("loopA"), QStringLiteral("intoLoop"));
        link(fTree.path(QStringLiteral("gone/x")), QStringLiteral("dangling"));
        link(QStringLiteral("../nowhere"), QStringLiteral("danglingUp"));
        fTree.folder(QStringLiteral("sub"));
        // Resolves in four steps: sub/up, l2, l1, real.
        link(QStringLiteral("../l2"), QStringLiteral("sub/up"));
    }

    void targets_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("target"); // "@" the tree's canonical path, "~" its path as made
        QTest::addColumn<int>("kind");

        QTest::newRow("plain folder: itself") << "real"
                                              << "@/real" << 1;
        QTest::newRow("plain file: itself") << "real/f.txt"
                                            << "@/real/f.txt" << 1;
        QTest::newRow("link to a folder") << "l1"
                                          << "@/real" << 1;
        QTest::newRow("chain of links") << "l2"
                                        << "@/real" << 1;
        QTest::newRow("chain from a subfolder") << "sub/up"
                                                << "@/real" << 1;
        QTest::newRow("link inside the path") << "l2/f.txt"
                                              << "@/real/f.txt" << 1;
        QTest::newRow("link to a file") << "fileLink"
                                        << "@/real/f.txt" << 1;
        QTest::newRow("loop: the next link") << "loopA"
                                             << "~/loopB" << 3;
        QTest::newRow("into a loop") << "intoLoop"
                                     << "~/loopA" << 3;
        QTest::newRow("dangling, absolute") << "dangling"
                                            << "~/gone/x" << 3;
        QTest::newRow("dangling, relative") << "danglingUp"
                                            << "~/../nowhere" << 3;
    }
    void targets()
    {
        QFETCH(QString, path);
        QFETCH(QString, target);
        QFETCH(int, kind);
        // "@/real" becomes fRoot + "/real"; cleanPath folds "~/../nowhere" into a sibling of the
        // tree.
        target = QDir::cleanPath((target.startsWith(u'@') ? fRoot : fTree.path()) + target.mid(1));
        // Neither start value is an expected one, so an output left unwritten fails the
        // comparison.
        QString gotTarget = QStringLiteral("unset");
        quint8 gotKind = 99;
        QVERIFY(GetLinkTarget(fTree.path(path), gotTarget, gotKind));
        QCOMPARE(int(gotKind), kind);
        QCOMPARE(gotTarget, target);
    }

    void nothingFound()
    {
        QString target = QStringLiteral("unset");
        quint8 kind = 99;
        QVERIFY(!GetLinkTarget(fTree.path(QStringLiteral("missing")), target, kind));
        QVERIFY(target.isEmpty());
        QCOMPARE(int(kind), 0);
        target = QStringLiteral("unset");
        QVERIFY(!GetLinkTarget(QString(), target, kind));
        QVERIFY(target.isEmpty());
        // A path that runs through a dangling link is no link itself.
        QVERIFY(!GetLinkTarget(fTree.path(QStringLiteral("dangling/more")), target, kind));
        QCOMPARE(int(kind), 0);
    }
};

// Only files are touched, so a core application without a display is enough.
QTEST_GUILESS_MAIN(tst_LinkTargets)
#include "tst_linktargets.moc"
