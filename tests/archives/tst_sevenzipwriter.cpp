// Writing new archives through 7z.so: the settings each writer sends, its level rules and
// refusals, real archives checked by 7z's own test, listing and extraction, volumes, and a write
// that fails or is cancelled leaving nothing behind.
#include "archives/library/jclarchivesettings.h"
#include "archives/library/safeextraction.h"
#include "archives/library/sevenziplibrary.h"
#include "archives/library/tjcldynamicsplitoutstream.h"
#include "archives/library/tjclsevenzipcompressarchive.h"
#include "archives/library/tjclsevenzipstreams.h"
#include "archives/library/tjclsevenzipupdatearchive.h"
#include "platform/rawfiles.h"
#include "tests/common/temptree.h"
#include "writertree.h"

#include <QScopeGuard>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <functional>

using namespace Archives;
using namespace Archives::Sevenzip;
using namespace WriterTree;

namespace {

// A 7-Zip output object that records the settings it is sent.
class RecordingOutArchive final : public ISetProperties
{
public:
    // It answers for the output archive id as well, but the pointer it returns implements
    // ISetProperties only. The recorder therefore suits code that sends settings, not code that
    // goes on to write items.
    HRESULT QueryInterface(const GUID &iid, void **object) noexcept override
    {
        *object = nullptr;
        // An unknown id leaves the pointer null and gives E_NOINTERFACE, which is the usual COM
        // contract.
        if (iid == IID_IUnknown || iid == IID_ISetProperties || iid == IID_IOutArchive)
            *object = static_cast<ISetProperties *>(this);
        if (!*object)
            return E_NOINTERFACE;
        return S_OK;
    }
    // Both counts are constants because the recorder lives on the stack in Sent. Release must not
    // delete it, and the counts never reach zero.
    ULONG AddRef() noexcept override { return 2; }
    ULONG Release() noexcept override { return 1; }
    // Keeps the settings in the order they arrive, so the expected lists check order as well as
    // content. A VT_UI4 value of 9 under the name X is recorded as "X=9". Any other type is read
    // as a BSTR, so a setting sent as some third type would need its own branch here.
    HRESULT SetProperties(const wchar_t *const *names,
                          const PROPVARIANT *values,
                          std::uint32_t count) noexcept override
    {
        for (std::uint32_t i = 0; i < count; ++i) {
            const QString value = values[i].vt == VT_UI4 ? QString::number(values[i].ulVal)
                                                         : SevenzipStringText(values[i].bstrVal);
            fSent << QString::fromWCharArray(names[i]) + u'=' + value;
        }
        return S_OK;
    }
    QStringList fSent;
};

// Looks among the writers first and then among the updaters, so one helper serves both kinds. The
// result is null for a class name found in neither. Size 0 and false ask for one plain file, while
// volumes() passes a size, true and a numbered mask.
std::unique_ptr<TJclCompressionArchive> Create(const QString &className, const QString &file)
{
    const TJclCompressionArchiveClass *c = SevenzipCompressFormat(className);
    if (!c)
        c = SevenzipUpdateFormat(className);
    return c ? c->CreateFromFile(file, 0, false) : nullptr;
}

// Gets the settings without starting a write, by running the normal sending code against a fresh
// recorder. Each call gives the full list, so two calls can be compared to show that nothing
// changed in between.
QStringList Sent(TJclCompressionArchive &archive)
{
    RecordingOutArchive recorder;
    ApplySevenzipArchiveProperties(&archive, &recorder);
    return recorder.fSent;
}

// An empty result means that nothing was raised. Only EJclCompressionError and types derived from
// it are turned into text. Any other exception passes through and fails the running test.
QString ErrorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EJclCompressionError &e) {
        return e.Message();
    }
    return QString();
}

// Compresses; on failure the error with the archive's collected texts.
QString CompressError(TJclCompressionArchive &archive)
{
    // The downcast is not checked at run time, so callers must pass an archive that really is a
    // TJclCompressArchive.
    const QString error = ErrorOf([&] { static_cast<TJclCompressArchive &>(archive).Compress(); });
    return error.isEmpty() ? error : error + u'\n' + archive.LastErrors().join(u'\n');
}

// Casts sideways from the archive to one of the setting interfaces its class may implement. The
// result is null when the class lacks that interface. Loops over mixed formats test for this,
// while tests that name a class with the setting use the pointer directly.
template<typename T>
T *As(TJclCompressionArchive &archive)
{
    return dynamic_cast<T *>(&archive);
}

} // namespace

// All slots share one temporary folder and one source tree. A test that writes there needs its own
// file names, or must first remove what an earlier row left behind.
class tst_SevenzipWriter : public QObject
{
    Q_OBJECT

    TempTree fTree;
    // Set once in initTestCase and only read afterwards, so every test compares against the same
    // content.
    QString fSource;

private slots:
    void initTestCase()
    {
        // Qt Test runs no test function after a failure in initTestCase, so a library that does
        // not load is reported once, with its own error text.
        QVERIFY2(LoadSevenzipLibrary(), qPrintable(SevenzipLibraryError()));
        fSource = fTree.folder(QStringLiteral("source"));
        MakeSource(fSource);
    }

    // Compares whole ordered lists, so a class that is missing, added, registered twice or moved
    // fails the test. The order of registration is thus part of what callers may rely on. Xz and
    // Wim have a writer but no updater.
    void registryOrder()
    {
        QStringList writers;
        for (int i = 0; i < GetArchiveFormats().CompressFormatCount(); ++i)
            writers << GetArchiveFormats().GetCompressFormat(i)->ClassName;
        QCOMPARE(writers,
                 QStringList({"TJclZipCompressArchive",
                              "TJclBZ2CompressArchive",
                              "TJcl7zCompressArchive",
                              "TJclTarCompressArchive",
                              "TJclGZipCompressArchive",
                              "TJclXzCompressArchive",
                              "TJclSwfcCompressArchive",
                              "TJclWimCompressArchive"}));
        QStringList updaters;
        for (int i = 0; i < GetArchiveFormats().UpdateFormatCount(); ++i)
            updaters << GetArchiveFormats().GetUpdateFormat(i)->ClassName;
        QCOMPARE(updaters,
                 QStringList({"TJclZipUpdateArchive",
                              "TJclBZ2UpdateArchive",
                              "TJcl7zUpdateArchive",
                              "TJclTarUpdateArchive",
                              "TJclGZipUpdateArchive",
                              "TJclSwfcUpdateArchive"}));
        // A .tgz name must lead to the gzip updater, not to the tar one.
        QCOMPARE(GetArchiveFormats().FindUpdateFormat(QStringLiteral("x.tgz"))->ClassName,
                 QStringLiteral("TJclGZipUpdateArchive"));
    }

    // The property list each class sends, from its defaults or after some setters.
    void sentProperties_data()
    {
        QTest::addColumn<QString>("className");
        // Picks the case in sentProperties that calls the setters before the settings are read. 0
        // matches no case and leaves the defaults.
        QTest::addColumn<int>("change");
        QTest::addColumn<QStringList>("expected");
        const QStringList none;
        // The default level 7 already brings PASS=3 and A=1 with it, the same values levelRules
        // expects for Deflate at that level.
        QTest::newRow("zip defaults")
            << "TJclZipCompressArchive" << 0
            << QStringList{"M=Deflate", "X=7", "EM=ZIPCRYPTO", "PASS=3", "A=1"};
        QTest::newRow("zip deflate 9")
            << "TJclZipCompressArchive" << 1
            << QStringList{"M=Deflate", "X=9", "EM=ZIPCRYPTO", "PASS=10", "A=1"};
        // With LZMA the dictionary is sent too, in bytes: 64 MiB is 67108864, written with a B
        // suffix. The passes stay at 3, where Deflate at level 9 goes to 10.
        QTest::newRow("zip lzma 9")
            << "TJclZipCompressArchive" << 2
            << QStringList{"M=LZMA", "X=9", "EM=ZIPCRYPTO", "D=67108864B", "PASS=3", "A=1"};
        // MT appears only once a thread count has been set, and it comes first. Level 3 lies below
        // 5, so the algorithm drops to A=0, and the passes drop to 1.
        QTest::newRow("zip aes, 4 threads, level 3")
            << "TJclZipCompressArchive" << 3
            << QStringList{"MT=4", "M=Deflate", "X=3", "EM=AES256", "PASS=1", "A=0"};
        // No method, algorithm or dictionary is sent for bzip2, although levelRules shows that its
        // dictionary size does follow the level.
        QTest::newRow("bzip2 level 1")
            << "TJclBZ2CompressArchive" << 6 << QStringList{"X=1", "PASS=1"};
        // The default solid block size is 4294967295, the largest unsigned 32-bit value, sent in
        // bytes.
        const QStringList sevenZipDefaults{
            "X=6", "RSFX=OFF", "HC=OFF", "HE=OFF", "TC=ON", "TA=ON", "TM=ON", "S=4294967295B"};
        QTest::newRow("7z defaults") << "TJcl7zCompressArchive" << 0 << sevenZipDefaults;
        // A solid size of 0 is sent with the suffix F instead of B, so it counts files and not
        // bytes.
        QTest::newRow("7z solid 0")
            << "TJcl7zCompressArchive" << 4
            << QStringList{
                   "X=6", "RSFX=OFF", "HC=OFF", "HE=OFF", "TC=ON", "TA=ON", "TM=ON", "S=0F"};
        // S is sent twice here, first as E for the extension rule and then with the size. A
        // negative size keeps its sign and takes the F suffix like 0 does. HCF shows up only in
        // this row, where the full header is switched on.
        QTest::newRow("7z solid -10, extension, full header") << "TJcl7zCompressArchive" << 5
                                                              << QStringList{"X=6",
                                                                             "RSFX=OFF",
                                                                             "HC=ON",
                                                                             "HCF=ON",
                                                                             "HE=ON",
                                                                             "TC=ON",
                                                                             "TA=ON",
                                                                             "TM=ON",
                                                                             "S=E",
                                                                             "S=-10F"};
        QTest::newRow("gzip 9") << "TJclGZipCompressArchive" << 1
                                << QStringList{"X=9", "PASS=10", "A=1"};
        QTest::newRow("xz") << "TJclXzCompressArchive" << 0 << QStringList{"M=LZMA2"};
        QTest::newRow("tar") << "TJclTarCompressArchive" << 0 << none;
        QTest::newRow("swfc") << "TJclSwfcCompressArchive" << 0 << none;
        QTest::newRow("wim") << "TJclWimCompressArchive" << 0 << none;
        // The updater sends the writer's list without any solid block setting.
        QTest::newRow("7z updater 9: no S")
            << "TJcl7zUpdateArchive" << 1
            << QStringList{"X=9", "RSFX=OFF", "HC=OFF", "HE=OFF", "TC=ON", "TA=ON", "TM=ON"};
        QTest::newRow("gzip updater 9")
            << "TJclGZipUpdateArchive" << 1 << QStringList{"X=9", "PASS=10", "A=1"};
        QTest::newRow("tar updater") << "TJclTarUpdateArchive" << 0 << none;
    }

    void sentProperties()
    {
        QFETCH(QString, className);
        QFETCH(int, change);
        QFETCH(QStringList, expected);
        auto archive = Create(className, fTree.path(QStringLiteral("x.out")));
        QVERIFY(archive);
        // Can be null for a class without levels. Rows for such classes must use change 0, which
        // never touches the pointer.
        auto *level = As<IJclArchiveCompressionLevel>(*archive);
        switch (change) {
        case 1:
            level->SetCompressionLevel(9);
            break;
        // The method goes before the level, as in levelRules. Level 9 must then give LZMA's
        // values, a dictionary of 67108864 and 3 passes, and not Deflate's 10 passes.
        case 2:
            As<IJclArchiveCompressionMethod>(*archive)->SetCompressionMethod(cmLZMA);
            level->SetCompressionLevel(9);
            break;
        case 3:
            As<IJclArchiveNumberOfThreads>(*archive)->SetNumberOfThreads(4);
            As<IJclArchiveEncryptionMethod>(*archive)->SetEncryptionMethod(emAES256);
            level->SetCompressionLevel(3);
            break;
        case 6:
            level->SetCompressionLevel(1);
            break;
        case 4:
            As<IJclArchiveSolid>(*archive)->SetSolidBlockSize(0);
            break;
        case 5:
            As<IJclArchiveSolid>(*archive)->SetSolidBlockSize(-10);
            As<IJclArchiveSolid>(*archive)->SetSolidExtension(true);
            As<IJclArchiveCompressHeader>(*archive)->SetCompressHeader(true);
            As<IJclArchiveCompressHeader>(*archive)->SetCompressHeaderFull(true);
            As<IJclArchiveEncryptHeader>(*archive)->SetEncryptHeader(true);
            break;
        }
        QCOMPARE(Sent(*archive), expected);
    }

    // Levels 0 to 9 and the settings that follow them, for each leveled class.
    void levelRules()
    {
        // Indexed by level: 64 KiB for 0 to 2, 1 MiB for 3 and 4, 16 MiB for 5 and 6, 32 MiB for 7
        // and 8, and 64 MiB for 9. The zip writer must give the same sizes once its method is
        // LZMA.
        const QList<std::uint32_t> sevenZip{65536,
                                            65536,
                                            65536,
                                            1048576,
                                            1048576,
                                            16777216,
                                            16777216,
                                            33554432,
                                            33554432,
                                            67108864};
        // Also indexed by level. bzip2 reaches its largest block, 900000, at level 5, so from
        // there on only the number of passes can still change: 1 up to level 6, 2 at levels 7 and
        // 8, and 7 at level 9.
        const QList<std::uint32_t> bzipDictionary{
            100000, 100000, 100000, 500000, 500000, 900000, 900000, 900000, 900000, 900000};
        const QList<std::uint32_t> bzipPasses{1, 1, 1, 1, 1, 1, 1, 2, 2, 7};
        const QList<std::uint32_t> deflatePasses{1, 1, 1, 1, 1, 1, 1, 3, 3, 10};
        // The prefix completes the class name, for example TJcl7zCompressArchive and then
        // TJcl7zUpdateArchive, so writers and updaters are held to the same rules.
        for (const QString &prefix : {QStringLiteral("Compress"), QStringLiteral("Update")}) {
            auto seven = Create(QStringLiteral("TJcl7z%1Archive").arg(prefix), fTree.path("x"));
            auto bzip = Create(QStringLiteral("TJclBZ2%1Archive").arg(prefix), fTree.path("x"));
            auto gzip = Create(QStringLiteral("TJclGZip%1Archive").arg(prefix), fTree.path("x"));
            auto zip = Create(QStringLiteral("TJclZip%1Archive").arg(prefix), fTree.path("x"));
            auto zipLzma = Create(QStringLiteral("TJclZip%1Archive").arg(prefix), fTree.path("x"));
            As<IJclArchiveCompressionMethod>(*zipLzma)->SetCompressionMethod(cmLZMA);
            for (std::uint32_t level = 0; level <= 9; ++level) {
                // The same five objects go through all levels in rising order. A value left over
                // from the previous level would therefore show up at each step in the tables.
                for (auto *a : {seven.get(), bzip.get(), gzip.get(), zip.get(), zipLzma.get()}) {
                    As<IJclArchiveCompressionLevel>(*a)->SetCompressionLevel(level);
                    QCOMPARE(As<IJclArchiveCompressionLevel>(*a)->GetCompressionLevel(), level);
                }
                QCOMPARE(As<IJclArchiveDictionarySize>(*seven)->GetDictionarySize(),
                         sevenZip[level]);
                QCOMPARE(As<IJclArchiveDictionarySize>(*bzip)->GetDictionarySize(),
                         bzipDictionary[level]);
                QCOMPARE(As<IJclArchiveNumberOfPasses>(*bzip)->GetNumberOfPasses(),
                         bzipPasses[level]);
                QCOMPARE(As<IJclArchiveNumberOfPasses>(*gzip)->GetNumberOfPasses(),
                         deflatePasses[level]);
                // Levels 0 to 4 select algorithm 0 and levels 5 to 9 select algorithm 1.
                QCOMPARE(As<IJclArchiveAlgorithm>(*gzip)->GetAlgorithm(), level < 5 ? 0u : 1u);
                QCOMPARE(As<IJclArchiveNumberOfPasses>(*zip)->GetNumberOfPasses(),
                         deflatePasses[level]);
                // With Deflate the level leaves the dictionary size alone. It stays at 900000 here
                // and is not among the settings sent in the zip rows of sentProperties.
                QCOMPARE(As<IJclArchiveDictionarySize>(*zip)->GetDictionarySize(), 900000u);
                QCOMPARE(As<IJclArchiveDictionarySize>(*zipLzma)->GetDictionarySize(),
                         sevenZip[level]);
                // With LZMA the passes stay at 3 for every level and only the dictionary grows,
                // the reverse of Deflate.
                QCOMPARE(As<IJclArchiveNumberOfPasses>(*zipLzma)->GetNumberOfPasses(), 3u);
            }
        }
    }

    // Refused values raise "Property is not available" and change nothing.
    void refusals()
    {
        const QString refused = QStringLiteral("Property is not available");
        // Covers every registered writer and updater. Those without a level interface are skipped
        // by the null test.
        for (const TJclCompressionArchiveClass *c :
             SevenzipCompressFormats() + SevenzipUpdateFormats()) {
            auto archive = c->CreateFromFile(fTree.path("x"), 0, false);
            if (auto *level = As<IJclArchiveCompressionLevel>(*archive)) {
                const std::uint32_t before = level->GetCompressionLevel();
                const QStringList sent = Sent(*archive);
                // 10 is the first value past the allowed range of 0 to 9. The getter and the full
                // list of settings are both compared afterwards, because a setter that refuses
                // late could already have changed the passes or the dictionary.
                QCOMPARE(ErrorOf([&] { level->SetCompressionLevel(10); }), refused);
                QCOMPARE(level->GetCompressionLevel(), before);
                QCOMPARE(Sent(*archive), sent);
            }
        }
        auto zip = Create(QStringLiteral("TJclZipCompressArchive"), fTree.path("x"));
        // One snapshot serves all three refused calls below. They act on the same object, so a
        // change made by any of them would show in the final comparison.
        const QStringList sent = Sent(*zip);
        QCOMPARE(
            ErrorOf([&] { As<IJclArchiveCompressionMethod>(*zip)->SetCompressionMethod(cmLZMA2); }),
            refused);
        QCOMPARE(ErrorOf([&] { As<IJclArchiveAlgorithm>(*zip)->SetAlgorithm(2); }), refused);
        QCOMPARE(ErrorOf([&] {
                     As<IJclArchiveEncryptionMethod>(*zip)->SetEncryptionMethod(
                         TJclEncryptionMethod(9));
                 }),
                 refused);
        QCOMPARE(Sent(*zip), sent);
    }

    // A writer's setters and a second Compress raise while it writes.
    void settersRefusedWhileCompressing()
    {
        auto archive = Create(QStringLiteral("TJcl7zCompressArchive"), fTree.path("busy.7z"));
        auto *writer = static_cast<TJclCompressArchive *>(archive.get());
        writer->AddFile(QStringLiteral("b.bin"), fSource + QStringLiteral("/docs/b.bin"));
        QStringList errors;
        // The progress callback runs inside Compress, which makes it the place to try calls on a
        // busy writer.
        archive->OnProgress = [&](TJclCompressionArchive &, std::int64_t, std::int64_t) {
            // Progress can be reported many times during one write. Only the first report makes
            // the four attempts, since a second round would make the list longer than the four
            // entries expected.
            if (!errors.isEmpty())
                return;
            errors << ErrorOf([&] {
                As<IJclArchiveCompressionLevel>(*archive)->SetCompressionLevel(1);
            }) << ErrorOf([&] { As<IJclArchiveSolid>(*archive)->SetSolidBlockSize(1); })
                   << ErrorOf([&] { writer->Compress(); })
                   << ErrorOf([&] { writer->AddFile(QStringLiteral("x"), fSource + "/a.txt"); });
        };
        writer->Compress();
        // A call that went through would leave an empty string in its place, so this shows that
        // each of the four was refused.
        QCOMPARE(errors,
                 QStringList(4, QStringLiteral("Operation is not supported while compressing")));
        // 6 is the default level of the 7z writer, so the refused change to 1 had no effect.
        QCOMPARE(As<IJclArchiveCompressionLevel>(*archive)->GetCompressionLevel(), 6u);
        // The refused calls must not harm the write in progress either: the archive still has to
        // pass 7z's own test.
        QVERIFY(Test(fTree.path("busy.7z")));
    }

    // Every writer at levels 0, 5 and 9, with and without a password, checked by 7z.
    void realArchives_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("extension");
        // -1 stands for a format whose rows set no level.
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("variant"); // zip: 0 ZipCrypto, 1 AES-256; 7z: 1 header encrypted
        QTest::addColumn<QString>("method");
        // Not ASCII on purpose, so the 7z rows also check how the password text is passed on to
        // the library and to the 7z command.
        const QString pw = QStringLiteral("pässwörd");
        for (int level : {0, 5, 9}) {
            const QByteArray l = QByteArray::number(level);
            QTest::newRow("zip " + l) << "TJclZipCompressArchive"
                                      << "zip" << level << QString() << 0 << "Deflate";
            // This 7z.so takes ASCII zip passwords only (see zipPasswordNeedsAscii).
            QTest::newRow("zip zipcrypto " + l)
                << "TJclZipCompressArchive"
                << "zip" << level << QStringLiteral("password") << 0 << "ZipCrypto";
            QTest::newRow("zip aes " + l)
                << "TJclZipCompressArchive"
                << "zip" << level << QStringLiteral("password") << 1 << "AES-256";
            // At level 0 the 7z writer stores the data as it is, so 7z lists the method Copy
            // instead of LZMA2. The zip rows expect Deflate even at level 0.
            QTest::newRow("7z " + l)
                << "TJcl7zCompressArchive"
                << "7z" << level << QString() << 0 << (level ? "LZMA2" : "Copy");
            QTest::newRow("7z password " + l) << "TJcl7zCompressArchive"
                                              << "7z" << level << pw << 0 << "7zAES";
            QTest::newRow("7z header encrypted " + l) << "TJcl7zCompressArchive"
                                                      << "7z" << level << pw << 1 << "7zAES";
            // Level 0 is raised to 1, so the rows named 0 and 5 run with levels 1 and 5.
            QTest::newRow("bzip2 " + l) << "TJclBZ2CompressArchive"
                                        << "bz2" << std::max(level, 1) << QString() << 0 << "";
            QTest::newRow("gzip " + l) << "TJclGZipCompressArchive"
                                       << "gz" << level << QString() << 0 << "";
        }
        QTest::newRow("tar") << "TJclTarCompressArchive"
                             << "tar" << -1 << QString() << 0 << "";
        QTest::newRow("xz") << "TJclXzCompressArchive"
                            << "xz" << -1 << QString() << 0 << "";
        QTest::newRow("wim") << "TJclWimCompressArchive"
                             << "wim" << -1 << QString() << 0 << "";
    }

    void realArchives()
    {
        QFETCH(QString, className);
        QFETCH(QString, extension);
        QFETCH(int, level);
        QFETCH(QString, password);
        QFETCH(int, variant);
        QFETCH(QString, method);
        // Named after the data row, so no two rows write to the same archive.
        const QString file
            = fTree.path(QStringLiteral("%1.%2").arg(QTest::currentDataTag(), extension));
        // A write does not replace a file found under its name, as failedWriteLeavesNothing shows,
        // so anything left under this name has to go first.
        QFile::remove(file);
        auto archive = Create(className, file);
        QVERIFY(archive);
        auto *writer = static_cast<TJclCompressArchive *>(archive.get());
        // These formats hold one compressed stream and no folder structure, so they get a single
        // file where the others get the whole source tree.
        const bool single = extension == u"bz2" || extension == u"gz" || extension == u"xz";
        if (single)
            writer->AddFile(QStringLiteral("b.bin"), fSource + QStringLiteral("/docs/b.bin"));
        else
            writer->AddDirectory(QString(), fSource, true, true);
        if (level >= 0)
            As<IJclArchiveCompressionLevel>(*archive)->SetCompressionLevel(std::uint32_t(level));
        archive->SetPassword(password);
        // What variant 1 means depends on the format: AES-256 for zip, an encrypted header for 7z.
        // Asking for the interface first lets one body serve all formats.
        if (auto *encryption = As<IJclArchiveEncryptionMethod>(*archive))
            encryption->SetEncryptionMethod(variant == 1 ? emAES256 : emZipCrypto);
        if (auto *header = As<IJclArchiveEncryptHeader>(*archive))
            header->SetEncryptHeader(variant == 1);
        const QString error = CompressError(*archive);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The data goes to a temporary file first. After a successful write none may be left
        // beside the archive.
        QVERIFY(TmpFiles(fTree.path()).isEmpty());
        QVERIFY(Test(file, password));
        if (!single) {
            // A single-stream format lists no entry path: its content is checked below.
            const auto listing = Listing(file, password);
            const QString probe = QStringLiteral("docs/b.bin");
            // A substring test, because 7z can list several methods for one entry, such as the
            // encryption next to the compression.
            QVERIFY2(listing.value(probe).value(QStringLiteral("Method")).contains(method),
                     qPrintable(listing.value(probe).value(QStringLiteral("Method"))));
            if (!password.isEmpty())
                QCOMPARE(listing.value(probe).value(QStringLiteral("Encrypted")),
                         QStringLiteral("+"));
        }
        if (variant == 1 && extension == u"7z")
            QVERIFY(Listing(file).isEmpty()); // names hidden without the password
        const QString out = fTree.path(QStringLiteral("out-%1").arg(QTest::currentDataTag()));
        QVERIFY(Extract(file, out, password));
        if (single) {
            // The name that 7z gives the extracted file is not fixed here, so the first file in
            // the output folder is taken.
            QCOMPARE(Sha256(out + u'/' + QDir(out).entryList(QDir::Files).value(0)),
                     Sha256(fSource + QStringLiteral("/docs/b.bin")));
            return;
        }
        auto expected = Describe(fSource);
        auto actual = Describe(out);
        if (extension == u"zip" || extension == u"wim" || extension == u"tar") {
            // This 7z.so writes no link as a link in these: compare the files only.
            expected.remove(QStringLiteral("link"));
            actual.remove(QStringLiteral("link"));
        }
        // Comparing the keys first catches both lost and added entries, so each lookup in the loop
        // below finds its entry.
        QCOMPARE(actual.keys(), expected.keys());
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const Entry a = actual.value(it.key());
            QVERIFY2(a.sha == it->sha, qPrintable(it.key()));
            QVERIFY2(a.mtime == it->mtime, qPrintable(it.key()));
            // The mask keeps the file type bits (0170000) and the nine permission bits (0777). A
            // plain file of mode 0100644 must match in both parts, while the set-id and sticky
            // bits are ignored.
            if (extension != u"wim")
                QVERIFY2((a.mode & 0170777) == (it->mode & 0170777),
                         qPrintable(QStringLiteral("%1: %2 %3")
                                        .arg(it.key())
                                        .arg(a.mode, 0, 8)
                                        .arg(it->mode, 0, 8)));
        }
    }

    // This 7z.so takes ASCII zip passwords only (ZipCrypto and AES alike): the write fails and
    // leaves nothing.
    // Names read from the disk carry bytes that are not UTF-8 as U+EF80..U+EFFF and come back
    // to the same bytes; so does a name holding such a character itself.
    void nameTextRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // True where the text must equal plain UTF-8 decoding, false where it must differ from it.
        QTest::addColumn<bool>("utf8");
        QTest::newRow("ascii") << QByteArray("plain.txt") << true;
        QTest::newRow("two-byte") << QByteArray("caf\xc3\xa9") << true;
        QTest::newRow("four-byte") << QByteArray("smile\xf0\x9f\x98\x80") << true;
        QTest::newRow("latin-1") << QByteArray("bad\xff\xfe") << false;
        QTest::newRow("cut short") << QByteArray("x\xc3") << false;
        // These three bytes would decode to U+002F, which fits in one byte, so UTF-8 forbids the
        // longer form.
        QTest::newRow("overlong") << QByteArray("\xe0\x80\xaf") << false;
        // The bytes would decode to U+D800, half of a surrogate pair and not a character of its
        // own.
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
        // The bytes would decode to U+110000, one past the last code point.
        QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
        // Valid UTF-8, yet marked false. U+EF80 already stands for a raw byte in these texts, so a
        // name that really holds the character needs another text, or the two names could not be
        // told apart on the way back.
        QTest::newRow("U+EF80 itself") << QByteArray("pua\xee\xbe\x80") << false;
    }

    void nameTextRoundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, utf8);
        const QString text = SevenzipNameText(bytes);
        QCOMPARE(SevenzipNameBytes(text), bytes);
        // For broken input QString::fromUtf8 puts in U+FFFD and loses the original bytes, so a
        // text equal to its result could not lead back to the file.
        if (utf8)
            QCOMPARE(text, QString::fromUtf8(bytes));
        else
            QVERIFY(text != QString::fromUtf8(bytes));
    }

    // A tree whose names are not UTF-8 (files, a folder, a link) is stored with those bytes and
    // comes back byte-exact through 7z x.
    void nonUtf8Names_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("extension");
        QTest::newRow("7z") << "TJcl7zCompressArchive"
                            << "7z";
        QTest::newRow("zip") << "TJclZipCompressArchive"
                             << "zip";
        QTest::newRow("tar") << "TJclTarCompressArchive"
                             << "tar";
    }

    void nonUtf8Names()
    {
        QFETCH(QString, className);
        QFETCH(QString, extension);
        // 7z's command line reads and writes names through the locale.
        qputenv("LC_ALL", "C.UTF-8");
        // Kept as bytes, since the names created below cannot be written as ordinary text.
        const QByteArray root = QFile::encodeName(fTree.folder(QStringLiteral("raw")));
        const QString out = fTree.path(QStringLiteral("raw-out-") + extension);
        // The temporary folder's own removal reads names as text and would leave these.
        auto removeRaw = qScopeGuard([&] {
            // The guard also runs when a failed check returns early, so the next row, which uses
            // the same source folder, starts without leftovers.
            Platform::RemoveTree(root);
            Platform::RemoveTree(QFile::encodeName(out));
        });
        // Opens through the system call because QFile takes its name as text. QFile then takes
        // over the descriptor and closes it when it goes out of scope.
        auto write = [&](const QByteArray &name, const QByteArray &data) {
            QFile file;
            const int fd = ::open(
                (root + '/' + name).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0 && file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
            QCOMPARE(file.write(data), data.size());
        };
        // An existing folder is accepted. It must be there before the file inside it is written.
        QVERIFY(::mkdir((root + "/dir\xe9").constData(), 0755) == 0 || errno == EEXIST);
        write("bad\xff\xfename", "one");
        write("dir\xe9/inner\x80.txt", "two");
        write("caf\xc3\xa9", "three");
        write("pua\xee\xbe\x80", "four");
        ::unlink((root + "/link\xfe").constData());
        // symlink fails when the name is already taken, which is why the name is unlinked first.
        // The target is relative and is itself a name that is not UTF-8.
        QCOMPARE(::symlink("bad\xff\xfename", (root + "/link\xfe").constData()), 0);

        const QString file = fTree.path(QStringLiteral("raw.") + extension);
        QFile::remove(file);
        auto archive = Create(className, file);
        auto *writer = static_cast<TJclCompressArchive *>(archive.get());
        // AddDirectory takes text, so the root goes through SevenzipNameText, the same conversion
        // that nameTextRoundTrip checks for getting the exact bytes back.
        writer->AddDirectory(QString(), SevenzipNameText(root), true, true);
        const QString error = CompressError(*archive);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(Extract(file, out));
        QMap<QByteArray, QByteArray> expected = RawTree(root);
        if (extension == u"tar") // this 7z.so stores a link in tar as a file holding its target
            expected.insert("link\xfe", "bad\xff\xfename");
        // The maps compare names and contents together, all as raw bytes.
        QCOMPARE(RawTree(QFile::encodeName(out)), expected);
        // Zip and tar hold names as bytes: these are the source's own.
        if (extension != u"7z") {
            // Extraction alone could hide a name that was changed on writing and changed back on
            // reading, so the archive's own bytes are searched as well. The 7z format stores names
            // as UTF-16, so the search would not find them there.
            QFile stored(file);
            QVERIFY(stored.open(QIODevice::ReadOnly));
            const QByteArray data = stored.readAll();
            for (const char *name : {"bad\xff\xfename", "dir\xe9/inner\x80.txt", "pua\xee\xbe\x80"})
                QVERIFY2(data.contains(name), name);
        }
    }

    void zipPasswordNeedsAscii_data()
    {
        // Carried as int so that the enum needs no registration as a Qt metatype.
        QTest::addColumn<int>("encryption");
        QTest::newRow("zipcrypto") << int(emZipCrypto);
        QTest::newRow("aes256") << int(emAES256);
    }
    void zipPasswordNeedsAscii()
    {
        QFETCH(int, encryption);
        const QString file = fTree.path(QStringLiteral("crypto.zip"));
        auto archive = Create(QStringLiteral("TJclZipCompressArchive"), file);
        static_cast<TJclCompressArchive *>(archive.get())
            ->AddFile(QStringLiteral("a"), fSource + QStringLiteral("/a.txt"));
        As<IJclArchiveEncryptionMethod>(*archive)->SetEncryptionMethod(
            TJclEncryptionMethod(encryption));
        archive->SetPassword(QStringLiteral("pässwörd"));
        // Checks only that some error is raised, not its wording.
        QVERIFY(!ErrorOf([&] {
                     static_cast<TJclCompressArchive *>(archive.get())->Compress();
                 }).isEmpty());
        QVERIFY(!QFile::exists(file));
        QVERIFY(TmpFiles(fTree.path()).isEmpty());
    }

    // Debian's 7z.so has no SWFc writer: the writer stays registered and says so.
    void swfcCannotWrite()
    {
        const QString file = fTree.path(QStringLiteral("x.swf"));
        auto archive = Create(QStringLiteral("TJclSwfcCompressArchive"), file);
        static_cast<TJclCompressArchive *>(archive.get())
            ->AddFile(QStringLiteral("a"), fSource + QStringLiteral("/a.txt"));
        // Creating the writer and adding a file both succeed. The error comes only from Compress,
        // and it names the class id for which no output object could be had.
        QCOMPARE(ErrorOf([&] { static_cast<TJclCompressArchive *>(archive.get())->Compress(); }),
                 QStringLiteral("Sevenzip: Failed to get out archive interface for class "
                                "{23170F69-40C1-278A-1000-000110D80000}"));
        QVERIFY(!QFile::exists(file));
        QVERIFY(TmpFiles(fTree.path()).isEmpty());
    }

    // The split stream: writes cut at each volume's limit, seeking back across volumes.
    void splitStream()
    {
        QList<TJclMemoryStream *> volumes;
        // Owns the streams, while the list beside it holds plain pointers for the checks. Those
        // pointers stay valid when this vector grows, because only the unique_ptrs move. It is
        // declared before the split stream and so outlives it.
        std::vector<std::unique_ptr<TJclMemoryStream>> owned;
        TJclDynamicSplitOutStream split(
            [&](int index) -> TJclStream * {
                // Creates every stream up to the index asked for and returns the same one when
                // asked again. Seeking back into an earlier volume depends on that.
                while (int(owned.size()) <= index) {
                    owned.push_back(std::make_unique<TJclMemoryStream>());
                    volumes << owned.back().get();
                }
                return owned[size_t(index)].get();
            },
            [](int) { return std::int64_t(1000); },
            false);
        const QByteArray data = RandomBytes(2500, 9);
        QCOMPARE(split.Write(data.constData(), 700), 700);
        // Starts at offset 700 and is cut twice: 300 bytes fill the first volume, 1000 fill the
        // second and 500 begin the third. The caller still gets the full count of 1800 back.
        QCOMPARE(split.Write(data.constData() + 700, 1800), 1800);
        QCOMPARE(volumes.size(), 3);
        QCOMPARE(volumes[0]->Data().size(), 1000);
        QCOMPARE(volumes[1]->Data().size(), 1000);
        QCOMPARE(volumes[2]->Data().size(), 500);
        // Rewrite across the first boundary, as 7z does with its start header.
        split.Seek(990, 0);
        const QByteArray patch(20, 'X');
        // Covers offsets 990 to 1009, the last ten bytes of the first volume and the first ten of
        // the second.
        split.Write(patch.constData(), patch.size());
        QByteArray joined = volumes[0]->Data() + volumes[1]->Data() + volumes[2]->Data();
        QByteArray expected = data;
        expected.replace(990, 20, patch);
        QCOMPARE(joined, expected);
        // Origin 2 seeks from the end, so the result is the total size. It is still 2500, because
        // the patch replaced bytes and added none.
        QCOMPARE(split.Seek(0, 2), 2500);
    }

    // Volumes of a real write: 2,500 bytes in 1,000-byte volumes, and a 3 MB 7z in 1 MB volumes.
    void volumes()
    {
        const QString folder = fTree.folder(QStringLiteral("volumes"));
        {
            const QString payload
                = fTree.file(QStringLiteral("payload.bin"), RandomBytes(3 * 1024 * 1024, 11));
            // The mask is filled with the volume number, counted from 1 and padded to three
            // digits: .001, .002 and so on.
            const QString mask = folder + QStringLiteral("/big.7z.%.3d");
            auto archive = GetArchiveFormats()
                               .FindCompressFormat(QStringLiteral("big.7z"))
                               ->CreateFromFile(mask, 1024 * 1024, true);
            // Level 0 stores the data unchanged, which makes the volume sizes predictable. The 3
            // MiB of payload plus the 7z headers come to slightly more than three volumes, so a
            // small fourth one must follow.
            As<IJclArchiveCompressionLevel>(*archive)->SetCompressionLevel(0);
            static_cast<TJclCompressArchive *>(archive.get())
                ->AddFile(QStringLiteral("payload.bin"), payload);
            const QString error = CompressError(*archive);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QVERIFY(TmpFiles(folder).isEmpty());
            QCOMPARE(QFileInfo(folder + QStringLiteral("/big.7z.001")).size(), 1024 * 1024);
            QCOMPARE(QFileInfo(folder + QStringLiteral("/big.7z.002")).size(), 1024 * 1024);
            QCOMPARE(QFileInfo(folder + QStringLiteral("/big.7z.003")).size(), 1024 * 1024);
            QVERIFY(QFileInfo(folder + QStringLiteral("/big.7z.004")).size() > 0);
            // 7z is given only the first volume and finds the others by their names.
            QVERIFY(Test(folder + QStringLiteral("/big.7z.001")));
        }
        {
            // 1536 bytes are exactly three tar blocks of 512, so no padding is added. With a
            // 512-byte header and 1024 closing bytes the total is 3072: three volumes of 1000 and
            // one of 72.
            const QString small = fTree.file(QStringLiteral("small.bin"), RandomBytes(1536, 12));
            auto archive
                = SevenzipCompressFormat(QStringLiteral("TJclTarCompressArchive"))
                      ->CreateFromFile(folder + QStringLiteral("/small.tar.%.3d"), 1000, true);
            static_cast<TJclCompressArchive *>(archive.get())
                ->AddFile(QStringLiteral("small.bin"), small);
            const QString error = CompressError(*archive);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            // Header, data and the two closing blocks: 3,072 bytes.
            QCOMPARE(QFileInfo(folder + QStringLiteral("/small.tar.001")).size(), 1000);
            QCOMPARE(QFileInfo(folder + QStringLiteral("/small.tar.002")).size(), 1000);
            QCOMPARE(QFileInfo(folder + QStringLiteral("/small.tar.003")).size(), 1000);
            QCOMPARE(QFileInfo(folder + QStringLiteral("/small.tar.004")).size(), 72);
            // No empty volume may follow the last bytes.
            QVERIFY(!QFile::exists(folder + QStringLiteral("/small.tar.005")));
            QVERIFY(Test(folder + QStringLiteral("/small.tar.001")));
        }
    }

    // A failed or cancelled write leaves no file: no archive, no volume, no temporary file.
    void failedWriteLeavesNothing()
    {
        // Every part below writes into this folder, and a single check at the end expects it to be
        // empty.
        const QString folder = fTree.folder(QStringLiteral("failed"));
        // Cancelled half way, in volumes.
        {
            // Half of this payload is 1.5 MiB, three volumes of 512 KiB, so the cancel comes when
            // there can be several volumes to remove and not just one.
            const QString payload
                = fTree.file(QStringLiteral("payload2.bin"), RandomBytes(3 * 1024 * 1024, 13));
            auto archive
                = SevenzipCompressFormat(QStringLiteral("TJcl7zCompressArchive"))
                      ->CreateFromFile(folder + QStringLiteral("/c.7z.%.3d"), 512 * 1024, true);
            As<IJclArchiveCompressionLevel>(*archive)->SetCompressionLevel(0);
            static_cast<TJclCompressArchive *>(archive.get())
                ->AddFile(QStringLiteral("p"), payload);
            archive->OnProgress
                = [](TJclCompressionArchive &a, std::int64_t value, std::int64_t max) {
                      // Cancelling works by setting a flag from the callback. Compress then ends
                      // by raising EJclCompressionCancelled.
                      if (value > max / 2)
                          a.SetCancelCurrentOperation(true);
                  };
            bool cancelled = false;
            // The cancel is caught by its own type, so that an ordinary compression error would
            // not count as one.
            try {
                static_cast<TJclCompressArchive *>(archive.get())->Compress();
            } catch (const EJclCompressionCancelled &) {
                cancelled = true;
            }
            QVERIFY(cancelled);
        }
        // A source that cannot be read (unreadable, or gone since it was added): its text in
        // LastErrors, no archive (7-Zip alone would store it as an empty file).
        for (const bool gone : {false, true}) {
            if (!gone && ::geteuid() == 0)
                continue; // root reads anything
            // Created anew on each pass, since the end of the pass removes it.
            const QString source = fTree.file(QStringLiteral("locked.txt"), "secret");
            auto archive = Create(QStringLiteral("TJclZipCompressArchive"),
                                  folder + QStringLiteral("/u.zip"));
            // A readable file goes in as well, to show that one source that cannot be read fails
            // the whole archive and is not simply left out.
            static_cast<TJclCompressArchive *>(archive.get())
                ->AddFile(QStringLiteral("a.txt"), fSource + "/a.txt");
            static_cast<TJclCompressArchive *>(archive.get())
                ->AddFile(QStringLiteral("locked.txt"), source);
            if (gone)
                QFile::remove(source);
            else
                ::chmod(QFile::encodeName(source).constData(), 0);
            // Uses ErrorOf and not CompressError, whose result already includes LastErrors. The
            // raised message and the collected list must each name the file by themselves.
            const QString error
                = ErrorOf([&] { static_cast<TJclCompressArchive *>(archive.get())->Compress(); });
            QVERIFY2(error.contains(QStringLiteral("locked.txt")), qPrintable(error));
            QVERIFY(archive->LastErrors().join(u'\n').contains(QStringLiteral("locked.txt")));
            // Works even on a file with mode 0, because removing a file needs write permission on
            // its folder, not on the file.
            QFile::remove(source);
        }
        // An archive name taken meanwhile is kept.
        {
            const QString taken = folder + QStringLiteral("/taken.7z");
            auto archive = Create(QStringLiteral("TJcl7zCompressArchive"), taken);
            static_cast<TJclCompressArchive *>(archive.get())
                ->AddFile(QStringLiteral("a.txt"), fSource + "/a.txt");
            // The file appears only once the write is under way, after any check made before it
            // began. The writer must therefore notice the taken name when it puts its finished
            // archive in place.
            archive->OnProgress = [&](TJclCompressionArchive &, std::int64_t, std::int64_t) {
                if (!QFile::exists(taken)) {
                    QFile file(taken);
                    file.open(QIODevice::WriteOnly);
                    file.write("mine");
                }
            };
            QVERIFY(!ErrorOf([&] {
                         static_cast<TJclCompressArchive *>(archive.get())->Compress();
                     }).isEmpty());
            QFile file(taken);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The error alone is not enough: the other file must also still hold its own content.
            QCOMPARE(file.readAll(), QByteArray("mine"));
            // Put there by the test itself, so it has to go before the folder is checked for
            // leftovers.
            QFile::remove(taken);
        }
        // Hidden entries are listed too, so a temporary file with a leading dot would be found.
        // Joining the names into one string makes a failure show which files were left.
        QCOMPARE(QDir(folder)
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                     .join(u' '),
                 QString());
    }
};

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(tst_SevenzipWriter)
#include "tst_sevenzipwriter.moc"
