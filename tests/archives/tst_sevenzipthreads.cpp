// 7-Zip decodes on threads of its own that call our adapters and callbacks. The archive is made
// before any thread exists: ThreadSanitizer refuses a fork in a process that has threads.
#include "archivefixtures.h"
#include "archives/library/sevenziplibrary.h"
#include "archives/library/tjclsevenzipdecompressarchive.h"
#include "tests/common/temptree.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

using namespace Archives;

// Packs eight files of random bytes with the 7z tool, then extracts them through the library with
// four threads and compares the results byte for byte. initTestCase leaves the archive in fTree
// and the expected bytes in fFiles, keyed by file name, and the test reads both. The reader must
// list the archive before it extracts.
class tst_SevenzipThreads : public QObject
{
    Q_OBJECT

    TempTree fTree;
    QMap<QString, QByteArray> fFiles;

private Q_SLOTS:
    void initTestCase()
    {
        for (int i = 0; i < 8; ++i) {
            // The seed i gives repeatable data that differs from file to file. The fill works in
            // whole 4-byte words, so up to three bytes at the end stay zero: for i = 7, 300007 / 4
            // = 75001 words, which cover 300004 bytes.
            QByteArray data(300000 + i, '\0');
            QRandomGenerator(i).fillRange(reinterpret_cast<quint32 *>(data.data()),
                                          data.size() / 4);
            const QString name = QStringLiteral("f%1.bin").arg(i);
            fTree.file(QStringLiteral("src/") + name, data);
            fFiles.insert(name, data);
        }
        // Not solid, so that the four threads decode separate blocks.
        QVERIFY(ArchiveFixtures::Run(QStringLiteral("7z"),
                                     {QStringLiteral("a"),
                                      QStringLiteral("-bd"),
                                      QStringLiteral("-ms=off"),
                                      QStringLiteral("-mmt=4"),
                                      fTree.path(QStringLiteral("mt.7z")),
                                      QStringLiteral(".")},
                                     fTree.path(QStringLiteral("src"))));
        QVERIFY2(LoadSevenzipLibrary(), qPrintable(SevenzipLibraryError()));
    }

    void extractWithFourThreads()
    {
        const TJclCompressionArchiveClass *c
            = SevenzipDecompressFormat(QStringLiteral("TJcl7zDecompressArchive"));
        std::unique_ptr<TJclCompressionArchive> archive
            = c->CreateFromFile(fTree.path(QStringLiteral("mt.7z")), 0, false);
        auto &reader = static_cast<TJclSevenzipDecompressArchive &>(*archive);
        // A cast to a reference throws std::bad_cast if the reader lacks the interface, so the
        // test cannot go on with the default thread count.
        dynamic_cast<IJclArchiveNumberOfThreads &>(reader).SetNumberOfThreads(4);
        reader.ListFiles();
        // Atomic because a report may arrive on one of 7-Zip's threads.
        std::atomic<int> reports{0};
        reader.OnProgress = [&](TJclCompressionArchive &, std::int64_t, std::int64_t) {
            ++reports;
        };
        const QString dest = fTree.folder(QStringLiteral("out"));
        reader.ExtractAll(dest);
        QVERIFY(reports > 0);
        for (auto it = fFiles.cbegin(); it != fFiles.cend(); ++it) {
            QFile file(dest + u'/' + it.key());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), it.value());
        }
    }
};

QTEST_GUILESS_MAIN(tst_SevenzipThreads)
#include "tst_sevenzipthreads.moc"
