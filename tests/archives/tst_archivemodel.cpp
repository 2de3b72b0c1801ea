// The archive model without archives: format lookups, nested names, 7-Zip's value conversions,
// the settings sent to 7-Zip, format signatures, the writer's duplicate handling, and the
// updater's extraction under the same guard as the reader's.
#include "archives/library/safeextraction.h"
#include "archives/library/sevenziplibrary.h"
#include "archives/library/tjclcompressionarchiveformats.h"
#include "archives/library/tjclsevenzipdecompressarchive.h"
#include "archives/library/tjclsevenzipstreams.h"
#include "tests/common/temptree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <unistd.h>

using namespace Archives;
using namespace Archives::Sevenzip;

namespace {

// Feeds the archive model made-up items and values, then compares what it answers with tables of
// expected results. Most test slots come in pairs: the "_data" slot fills a table and its partner
// runs once per row. The helpers turn results, error messages and item lists into plain text, so
// one column can hold either an answer or an error. Readers come from CreateReader, which gives
// null for an unknown class name; writers and updaters are small subclasses that the tests fill
// with entries. initTestCase must succeed first, because formats, signatures and string allocation
// rely on the loaded 7-Zip library.
std::unique_ptr<TJclCompressionArchive> CreateReader(const QString &className,
                                                     const QString &fileName)
{
    const TJclCompressionArchiveClass *c = SevenzipDecompressFormat(className);
    return c ? c->CreateFromFile(fileName, 0, false) : nullptr;
}

// Keeps the order of the lookup, since the tests compare which class comes first as well as which
// are present.
QStringList ClassNames(const TJclCompressionArchiveClassArray &classes)
{
    QStringList names;
    for (const TJclCompressionArchiveClass *c : classes)
        names << c->ClassName;
    return names;
}

// A 7-Zip archive object that offers the property-setting interface and records what it is sent.
// kind: 0 neither reader nor writer, 1 a reader (IInArchive), 2 a writer (IOutArchive).
class RecordingSevenzipArchive final : public ISetProperties
{
public:
    explicit RecordingSevenzipArchive(int kind)
        : fKind(kind)
    {}
    // Answers for the reader or writer interface depending on kind, but hands back the same
    // ISetProperties pointer for each. A caller that asked for IInArchive or IOutArchive may
    // therefore use the result only to see that the interface exists and to release it; calling an
    // archive method through it would reach the wrong function.
    HRESULT QueryInterface(const GUID &iid, void **object) noexcept override
    {
        *object = nullptr;
        // IUnknown and ISetProperties are granted for all three kinds, so with kind 0 the only
        // thing missing is proof that the object is a reader or a writer.
        if (iid == IID_IUnknown || iid == IID_ISetProperties
            || (iid == IID_IInArchive && fKind == 1) || (iid == IID_IOutArchive && fKind == 2))
            *object = static_cast<ISetProperties *>(this);
        if (!*object)
            return E_NOINTERFACE;
        // A granted interface carries a reference that the caller must give back, as COM requires.
        // The refusal above returns before this point and leaves the count alone.
        AddRef();
        return S_OK;
    }
    ULONG AddRef() noexcept override { return ++fReferences; }
    // Only counts and does not delete at zero, because the tests create the recorder on the stack
    // and read fReferences after the call.
    ULONG Release() noexcept override { return --fReferences; }
    HRESULT SetProperties(const wchar_t *const *names,
                          const PROPVARIANT *values,
                          std::uint32_t count) noexcept override
    {
        // Names and values are turned into QStrings during the call, so the record does not depend
        // on the caller's arrays afterwards.
        for (std::uint32_t i = 0; i < count; ++i) {
            // A VT_UI4 value is printed as a number and every other type is read as a BSTR. A
            // setting sent with a third type would need a branch of its own here.
            const QString value = values[i].vt == VT_UI4 ? QString::number(values[i].ulVal)
                                                         : SevenzipStringText(values[i].bstrVal);
            fSent << QString::fromWCharArray(names[i]) + u'=' + value;
        }
        ++fCalls;
        return S_OK;
    }

    // One "name=value" text per property, in the order sent, for example "MT=2".
    QStringList fSent;
    // Counted apart from fSent, because a call with an empty list would add nothing to fSent and
    // would otherwise go unnoticed.
    int fCalls = 0;
    // Starts at 1 for the test's own hold on the object. Being back at 1 afterwards shows that
    // each granted interface was released.
    ULONG fReferences = 1;

private:
    int fKind;
};

// Runs one of the five readers on a value: its result as text, "none" when it gave no value,
// or the error text.
QString Convert(const QString &reader, const PROPVARIANT &value)
{
    try {
        // The flag keeps "no value" apart from a real zero: an empty variant gives "none", while a
        // VT_BOOL of 0 gives "false".
        bool given = false;
        QString text;
        if (reader == u"string") {
            given = ConvertSevenzipString(value, kpidPath, text);
        } else if (reader == u"cardinal") {
            std::uint32_t n = 0;
            given = ConvertSevenzipCardinal(value, kpidPath, n);
            text = QString::number(n);
        } else if (reader == u"int64") {
            std::int64_t n = 0;
            given = ConvertSevenzipInt64(value, kpidPath, n);
            text = QString::number(n);
        } else if (reader == u"filetime") {
            std::uint64_t n = 0;
            given = ConvertSevenzipFileTime(value, kpidPath, n);
            // The raw 64-bit count is printed without turning it into a date, so the comparison
            // does not depend on time zones or rounding.
            text = QString::number(n);
        } else {
            // Any reader name other than the four above ends up here, so a misspelt name in a
            // table row would be tested as "bool".
            bool b = false;
            given = ConvertSevenzipBool(value, kpidPath, b);
            text = b ? QStringLiteral("true") : QStringLiteral("false");
        }
        return given ? text : QStringLiteral("none");
    } catch (const EJclCompressionError &e) {
        // The message becomes the result, which lets a row expect a refusal in the same column as
        // a value.
        return e.Message();
    }
}

// Built by a lambda at file scope, so the description outlives the writers made from it. Only the
// name and the kind are set; signatureOfUnknownClass relies on the class id being left out.
const TJclCompressionArchiveClass kWriterClass = [] {
    TJclCompressionArchiveClass c;
    c.ClassName = QStringLiteral("TestWriter");
    c.Kind = TJclArchiveKind::Compress;
    return c;
}();

const TJclCompressionArchiveClass kUpdaterClass = [] {
    TJclCompressionArchiveClass c;
    c.ClassName = QStringLiteral("TestUpdater");
    c.Kind = TJclArchiveKind::Update;
    return c;
}();

class TestWriter : public TJclCompressArchive
{
public:
    TestWriter()
        : TJclCompressArchive(kWriterClass)
    {
        // Runs in the constructor so that a TestWriter can take items as soon as it exists. The
        // null argument means there is no output behind it; the tests look only at its item list.
        Construct(nullptr, 0, false);
    }
};

// An updater whose entries are set by the test, extracted the way 7-Zip's callback drives it.
class TestUpdater : public TJclUpdateArchive
{
public:
    TestUpdater()
        : TJclUpdateArchive(kUpdaterClass)
    {
        Construct(nullptr, 0, false);
    }
    // The three overrides do nothing because the test builds the item list itself with AppendItem.
    // The using lines below make the extraction steps public, so the test can play the part of
    // 7-Zip's callback.
    void ListFiles() override {}
    void DeleteItem(int) override {}
    void RemoveItem(const QString &) override {}
    using TJclUpdateArchive::BeginExtraction;
    using TJclUpdateArchive::EndExtraction;
};

// "name:tag" per item, the tag being the size of a file's data or "d" for a folder.
QStringList Describe(const TJclCompressionArchive &archive)
{
    QStringList items;
    // Walks the list by index, so the texts show the order of the items too. Two items with the
    // same name stay distinguishable by size, as in "a:0" and "a:1".
    for (int i = 0; i < archive.ItemCount(); ++i) {
        TJclCompressionItem *item = archive.Items(i);
        items << item->PackedName() + u':'
                     + (item->Directory() ? QStringLiteral("d")
                                          : QString::number(item->FileSize()));
    }
    return items;
}

// Adds "name" as a file whose data is tag bytes long, or "name/" as a folder.
int Add(TJclCompressArchive &writer, const QString &entry, int tag)
{
    // The trailing slash only marks a folder in the tables and is cut off, so "a/" is added under
    // the name "a" and can collide with a file "a".
    if (entry.endsWith(u'/'))
        return writer.AddDirectory(entry.chopped(1));
    // The stream is handed to the writer below and is not deleted here.
    auto *stream = new TJclMemoryStream;
    stream->Write(QByteArray(tag, 'x').constData(), tag);
    // Writing leaves the position at the end of the data, so the stream is rewound before it is
    // handed on.
    stream->Seek(0, 0);
    return writer.AddFile(entry, stream, true);
}

} // namespace

// Qt Test calls the private slots by itself, so a new test needs only a slot here, plus a slot of
// the same name ending in "_data" if it takes rows.
class tst_ArchiveModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // When this slot fails, Qt Test runs none of the other tests, so a missing library shows up as
    // one clear failure with its reason.
    void initTestCase() { QVERIFY2(LoadSevenzipLibrary(), qPrintable(SevenzipLibraryError())); }

    void lookups_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QStringList>("classes");
        // The full expected answer for a name without an extension. The first dotless row has a
        // dot in its folder name, which must not be mistaken for an extension.
        const QStringList dotless = {QStringLiteral("TJclElfDecompressArchive"),
                                     QStringLiteral("TJclMachoDecompressArchive"),
                                     QStringLiteral("TJclMubDecompressArchive"),
                                     QStringLiteral("TJclMslzDecompressArchive"),
                                     QStringLiteral("TJclAPMDecompressArchive"),
                                     QStringLiteral("TJclUEFIsDecompressArchive")};
        QTest::newRow("tar.gz: the outer format only")
            << "/tmp/x.tar.gz" << QStringList{QStringLiteral("TJclGZipDecompressArchive")};
        QTest::newRow("case ignored")
            << "X.ZIP" << QStringList{QStringLiteral("TJclZipDecompressArchive")};
        QTest::newRow("dotless") << "/opt/tools.d/README" << dotless;
        QTest::newRow("dotless, no folder") << "vmlinux" << dotless;
        QTest::newRow("img: every claimant in order")
            << "disk.img"
            << QStringList{QStringLiteral("TJclUdfDecompressArchive"),
                           QStringLiteral("TJclIsoDecompressArchive"),
                           QStringLiteral("TJclNtfsDecompressArchive"),
                           QStringLiteral("TJclFatDecompressArchive")};
        QTest::newRow("tgz") << "a.tgz" << QStringList{QStringLiteral("TJclGZipDecompressArchive")};
        QTest::newRow("extension only in the folder") << "/x.zip/notes.txt" << QStringList();
        QTest::newRow("trailing text") << "a.zip.txt" << QStringList();
        // Formats of the library beyond the table read too.
        QTest::newRow("xz: the library's reader")
            << "a.tar.xz" << QStringList{QStringLiteral("TJclxzDecompressArchive")};
        QTest::newRow("zst: the library's reader")
            << "a.tzst" << QStringList{QStringLiteral("TJclzstdDecompressArchive")};
    }
    // Checks the list of matching formats and the single lookup together: the single one must be
    // the head of the list, or null when the list is empty.
    void lookups()
    {
        QFETCH(QString, fileName);
        QFETCH(QStringList, classes);
        const TJclCompressionArchiveFormats &formats = GetArchiveFormats();
        // The table's 44 first, then the library's other formats.
        QVERIFY(formats.DecompressFormatCount() > 44);
        // Index 43 is the last of the 44 table entries, so this fails if an entry is added to or
        // removed from the table, or if the library's formats are mixed in before it ends.
        QCOMPARE(formats.GetDecompressFormat(43)->ClassName,
                 QStringLiteral("TJclCramFSDecompressArchive"));
        QStringList found = ClassNames(formats.FindDecompressFormats(fileName));
        // Disk images: the table's claimants in order; the library may know more.
        if (fileName.endsWith(QLatin1String(".img")))
            found = found.mid(0, classes.size());
        QCOMPARE(found, classes);
        const TJclCompressionArchiveClass *first = formats.FindDecompressFormat(fileName);
        // A null result becomes an empty string, and value(0) of an empty list is an empty string
        // too, so rows without a match need no separate check.
        QCOMPARE(first ? first->ClassName : QString(), classes.value(0));
    }

    void nestedNames_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("volume");
        QTest::addColumn<QString>("packedName");      // "" leaves it unset
        QTest::addColumn<QString>("packedExtension"); // "" leaves it unset
        QTest::addColumn<QString>("expected");        // or the error text

        const QString gzip = QStringLiteral("TJclGZipDecompressArchive");
        QTest::newRow("tgz") << gzip << "/home/u/backup.tgz"
                             << ""
                             << ""
                             << "backup.tar";
        // Only the last extension is removed here, leaving the "tar" that is already in the name.
        // The "tgz" row has no inner extension to uncover, so there "tar" has to be supplied from
        // the short form.
        QTest::newRow("tar.gz") << gzip << "/home/u/data.tar.gz"
                                << ""
                                << ""
                                << "data.tar";
        QTest::newRow("TGZ in capitals") << gzip << "BACKUP.TGZ"
                                         << ""
                                         << ""
                                         << "BACKUP.tar";
        QTest::newRow("tbz2") << "TJclBZ2DecompressArchive"
                              << "src.tbz2"
                              << ""
                              << ""
                              << "src.tar";
        QTest::newRow("gz without a sub-extension") << gzip << "notes.gz"
                                                    << ""
                                                    << ""
                                                    << "notes";
        QTest::newRow("packed extension") << gzip << "image.gz"
                                          << ""
                                          << "iso"
                                          << "image.iso";
        // The volume number is dropped before the name is derived: "set.tgz.001" counts as
        // "set.tgz", which gives "set.tar".
        QTest::newRow("first of a volume set") << gzip << "set.tgz.001"
                                               << ""
                                               << ""
                                               << "set.tar";
        QTest::newRow("packed name wins") << gzip << "backup.tgz"
                                          << "inner.cpio"
                                          << ""
                                          << "inner.cpio";
        // Without its extension the file name is empty, and the item has neither a packed name nor
        // a packed extension, so the call must raise an error instead of returning an empty name.
        QTest::newRow("nothing to derive from") << gzip << "/tmp/.gz"
                                                << ""
                                                << ""
                                                << "Property is not available";
    }
    void nestedNames()
    {
        QFETCH(QString, className);
        QFETCH(QString, volume);
        QFETCH(QString, packedName);
        QFETCH(QString, packedExtension);
        QFETCH(QString, expected);
        // The files named in the rows need not exist: creating a reader and deriving a name must
        // work from the text of the path alone.
        std::unique_ptr<TJclCompressionArchive> archive = CreateReader(className, volume);
        QVERIFY(archive);
        // The item is made by the archive, so it can reach the volume name it derives from, but it
        // is not added to the archive's list.
        std::unique_ptr<TJclCompressionItem> item = archive->CreateItem();
        if (!packedName.isEmpty())
            item->SetPackedName(packedName);
        if (!packedExtension.isEmpty())
            item->SetPackedExtension(packedExtension);
        QString name;
        try {
            name = item->NestedArchiveName();
        } catch (const EJclCompressionError &e) {
            name = e.Message();
        }
        QCOMPARE(name, expected);
    }

    void conversions_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<int>("type");
        QTest::addColumn<qulonglong>("bits");
        QTest::addColumn<QString>("expected");

        // %1 takes the number of the refused type. The 3 is kpidPath, the property that Convert
        // passes to all five readers.
        const QString unknown
            = QStringLiteral("Sevenzip: Unknown value type (%1) for property ID 3");
        struct Row
        {
            const char *tag;
            const char *reader;
            VARTYPE type;
            quint64 bits;
            QString expected;
        };
        // The same bits are read under different types to pin down width and sign. 0xFFFE as VT_I2
        // is -2. 0x100000005 read as a cardinal keeps its low 32 bits, giving 5. 0xFFFFFFFB
        // becomes -5 as VT_I4 but 4294967291 as VT_UI4 when widened to 64 bits.
        const QList<Row> rows = {
            {"string empty", "string", VT_EMPTY, 0, "none"},
            {"string null", "string", VT_NULL, 0, "none"},
            {"string I2", "string", VT_I2, 0xFFFE, "-2"},
            {"string I1", "string", VT_I1, 0x80, "-128"},
            {"string UI1", "string", VT_UI1, 0xFF, "255"},
            {"string I4", "string", VT_I4, 0xFFFFFFFF, "-1"},
            {"string UI4", "string", VT_UI4, 0xFFFFFFFF, "4294967295"},
            {"string UI8 printed signed", "string", VT_UI8, ~0ull, "-1"},
            {"string I8", "string", VT_I8, 1ull << 40, "1099511627776"},
            {"string filetime refused", "string", VT_FILETIME, 1, unknown.arg(VT_FILETIME)},
            {"string bool refused", "string", VT_BOOL, 1, unknown.arg(VT_BOOL)},
            {"cardinal UI8 truncated", "cardinal", VT_UI8, 0x100000005ull, "5"},
            {"cardinal I4 -1", "cardinal", VT_I4, 0xFFFFFFFF, "4294967295"},
            {"cardinal UINT", "cardinal", VT_UINT, 7, "7"},
            {"cardinal null", "cardinal", VT_NULL, 0, "none"},
            {"cardinal bool refused", "cardinal", VT_BOOL, 1, unknown.arg(VT_BOOL)},
            {"int64 I4 sign-extended", "int64", VT_I4, 0xFFFFFFFB, "-5"},
            {"int64 INT sign-extended", "int64", VT_INT, 0x80000000, "-2147483648"},
            {"int64 UI4 zero-extended", "int64", VT_UI4, 0xFFFFFFFB, "4294967291"},
            {"int64 UINT zero-extended", "int64", VT_UINT, 0x80000000, "2147483648"},
            {"int64 UI8", "int64", VT_UI8, 5ull << 30, "5368709120"},
            {"int64 filetime refused", "int64", VT_FILETIME, 1, unknown.arg(VT_FILETIME)},
            {"filetime", "filetime", VT_FILETIME, 133000000000000000ull, "133000000000000000"},
            {"filetime UI8 refused", "filetime", VT_UI8, 1, unknown.arg(VT_UI8)},
            {"filetime empty", "filetime", VT_EMPTY, 0, "none"},
            {"bool true", "bool", VT_BOOL, 0xFFFF, "true"},
            {"bool false", "bool", VT_BOOL, 0, "false"},
            {"bool UI4 refused", "bool", VT_UI4, 1, unknown.arg(VT_UI4)},
            {"bool empty", "bool", VT_EMPTY, 0, "none"},
            {"unknown type", "int64", 72, 0, unknown.arg(72)},
        };
        // The casts match the column types exactly, since QFETCH checks the stored type against
        // the one it is asked for.
        for (const Row &row : rows)
            QTest::newRow(row.tag) << QString::fromLatin1(row.reader) << int(row.type)
                                   << qulonglong(row.bits) << row.expected;
    }
    void conversions()
    {
        QFETCH(QString, reader);
        QFETCH(int, type);
        QFETCH(qulonglong, bits);
        QFETCH(QString, expected);
        PROPVARIANT value;
        value.vt = VARTYPE(type);
        value.uhVal = bits; // the narrower members are its low bytes (little-endian)
        QCOMPARE(Convert(reader, value), expected);
    }

    // Texts arrive in three forms; the BSTR one is the library's own allocation.
    void textConversions()
    {
        TSevenzipVariant bstr;
        bstr.value().vt = VT_BSTR;
        bstr.value().bstrVal = SevenzipAllocString(QStringLiteral("dir/ä\\b.txt"));
        // The backslash must come through unchanged: reading the value does not turn separators
        // around.
        QCOMPARE(Convert(QStringLiteral("string"), bstr.value()), QStringLiteral("dir/ä\\b.txt"));
        // Uses the same variant again to show that a text is refused as a boolean; type 8 in the
        // message is VT_BSTR.
        QCOMPARE(Convert(QStringLiteral("bool"), bstr.value()),
                 QStringLiteral("Sevenzip: Unknown value type (8) for property ID 3"));

        // An array instead of a literal, because the variant's member is a pointer to non-const
        // characters. It is not an allocated string, so it goes in a plain PROPVARIANT.
        static wchar_t wide[] = L"wide ü";
        PROPVARIANT lpwstr;
        lpwstr.vt = VT_LPWSTR;
        lpwstr.pwszVal = wide;
        QCOMPARE(Convert(QStringLiteral("string"), lpwstr), QStringLiteral("wide ü"));

        static char narrow[] = "narrow";
        PROPVARIANT lpstr;
        lpstr.vt = VT_LPSTR;
        lpstr.pszVal = narrow;
        QCOMPARE(Convert(QStringLiteral("string"), lpstr), QStringLiteral("narrow"));
    }

    void threadsSetting_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("sent");
        const QStringList none;
        // Something is sent only from two threads up, and only to an object that is a reader or a
        // writer. The last row has enough threads but kind 0, so it expects nothing.
        QTest::newRow("0, reader") << 0 << 1 << none;
        QTest::newRow("1, reader") << 1 << 1 << none;
        QTest::newRow("2, reader") << 2 << 1 << QStringList{QStringLiteral("MT=2")};
        QTest::newRow("4, writer") << 4 << 2 << QStringList{QStringLiteral("MT=4")};
        QTest::newRow("1, writer") << 1 << 2 << none;
        QTest::newRow("4, neither") << 4 << 0 << none;
    }
    void threadsSetting()
    {
        QFETCH(int, threads);
        QFETCH(int, kind);
        QFETCH(QStringList, sent);
        std::unique_ptr<TJclCompressionArchive> archive
            = CreateReader(QStringLiteral("TJcl7zDecompressArchive"), QStringLiteral("x.7z"));
        // A cast to a reference throws if the class lacks the interface, so the test fails here
        // instead of going on without the setting.
        dynamic_cast<IJclArchiveNumberOfThreads &>(*archive).SetNumberOfThreads(
            std::uint32_t(threads));
        RecordingSevenzipArchive recorder(kind);
        ApplySevenzipArchiveProperties(archive.get(), &recorder);
        QCOMPARE(recorder.fSent, sent);
        QCOMPARE(recorder.fCalls, sent.isEmpty() ? 0 : 1); // an empty list is never sent
        QCOMPARE(recorder.fReferences, ULONG(1));          // every interface asked for released
    }

    // A reader without the threads setting sends nothing, whatever the object.
    void noThreadsSetting()
    {
        std::unique_ptr<TJclCompressionArchive> archive
            = CreateReader(QStringLiteral("TJclTarDecompressArchive"), QStringLiteral("x.tar"));
        // Makes sure the tar reader really lacks the setting; otherwise the zero calls below could
        // come from a default thread count.
        QVERIFY(!dynamic_cast<IJclArchiveNumberOfThreads *>(archive.get()));
        RecordingSevenzipArchive recorder(1);
        ApplySevenzipArchiveProperties(archive.get(), &recorder);
        QCOMPARE(recorder.fCalls, 0);
    }

    void signatures_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QByteArray>("signature");
        QTest::newRow("7z") << "TJcl7zDecompressArchive" << QByteArray("7z\xBC\xAF\x27\x1C", 6);
        QTest::newRow("gzip") << "TJclGZipDecompressArchive" << QByteArray("\x1F\x8B\x08", 3);
        QTest::newRow("bzip2") << "TJclBZ2DecompressArchive" << QByteArray("BZh");
        // The length is given because this signature ends in a zero byte. Without it QByteArray
        // would stop there and hold 6 bytes instead of 7; the wim signature would shrink from 8 to
        // 5.
        QTest::newRow("rar") << "TJclRarDecompressArchive" << QByteArray("Rar!\x1A\x07\x00", 7);
        QTest::newRow("wim") << "TJclWimDecompressArchive" << QByteArray("MSWIM\0\0\0", 8);
    }
    void signatures()
    {
        QFETCH(QString, className);
        QFETCH(QByteArray, signature);
        const TJclCompressionArchiveClass *c = SevenzipDecompressFormat(className);
        QVERIFY(c);
        QCOMPARE(c->ArchiveSignature(), signature);
    }

    void signatureOfUnknownClass()
    {
        // An id without a format in the library must give an empty signature and not an error.
        QCOMPARE(ReadSevenzipFormatSignature(SevenzipFormatCLSID(0x7F)), QByteArray());
        QCOMPARE(kWriterClass.ArchiveSignature(), QByteArray()); // no class id at all
    }

    void duplicates_data()
    {
        QTest::addColumn<QStringList>("before"); // added without a check
        QTest::addColumn<QStringList>("added");  // added under the check
        QTest::addColumn<int>("check");
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QList<int>>("indices"); // answers of the checked additions
        QTest::addColumn<QString>("error");

        using C = TJclCompressionDuplicateCheck;
        using A = TJclCompressionDuplicateAction;
        // Fixes the column order in one place and lets the rows use braced lists. A row without an
        // error text expects that nothing is raised.
        const auto row = [](const char *tag,
                            const QStringList &before,
                            const QStringList &added,
                            C check,
                            A action,
                            const QStringList &items,
                            const QList<int> &indices,
                            const QString &error = QString()) {
            QTest::newRow(tag) << before << added << int(check) << int(action) << items << indices
                               << error;
        };
        const QString taken = QStringLiteral("The file a already exists in the archive");
        row("none: both kept", {"a"}, {"a"}, C::dcNone, A::daError, {"a:0", "a:1"}, {1});
        // The items start as a:0 and b:1. Adding "a" with tag 2 removes a:0, so b moves up to
        // index 0 and the new item lands at index 1, which is the answer expected.
        row("existing, overwrite: old one goes, new at the end",
            {"a", "b"},
            {"a"},
            C::dcExisting,
            A::daOverwrite,
            {"b:1", "a:2"},
            {1});
        row("existing, skip", {"a", "b"}, {"a"}, C::dcExisting, A::daSkip, {"a:0", "b:1"}, {-1});
        row("existing, error",
            {"a", "b"},
            {"a"},
            C::dcExisting,
            A::daError,
            {"a:0", "b:1"},
            {},
            taken);
        row("existing: new ones never collide with each other",
            {},
            {"a", "a"},
            C::dcExisting,
            A::daError,
            {"a:0", "a:1"},
            {0, 1});
        // The first "a" replaces a:0 and gets index 0. After that no existing item holds the name,
        // and this check ignores newly added ones, so the second "a" is appended at index 1.
        row("existing, overwrite twice: the name is free after the first",
            {"a"},
            {"a", "a"},
            C::dcExisting,
            A::daOverwrite,
            {"a:1", "a:2"},
            {0, 1});
        row("all, skip", {}, {"a", "a"}, C::dcAll, A::daSkip, {"a:0"}, {0, -1});
        row("all, error", {}, {"a", "a"}, C::dcAll, A::daError, {"a:0"}, {0}, taken);
        // Each addition removes the one before it from a list of one, so the index is 0 three
        // times and only the last item, with 2 bytes, remains.
        row("all, overwrite three times: the list follows the newest",
            {},
            {"a", "a", "a"},
            C::dcAll,
            A::daOverwrite,
            {"a:2"},
            {0, 0, 0});
        row("all: names compare exactly",
            {},
            {"A.TXT", "a.txt"},
            C::dcAll,
            A::daError,
            {"A.TXT:0", "a.txt:1"},
            {0, 1});
        row("all: a folder takes the name of a file",
            {},
            {"a", "a/"},
            C::dcAll,
            A::daSkip,
            {"a:0"},
            {0, -1});
        row("all, overwrite: a folder replaces a file",
            {"x"},
            {"a", "a/"},
            C::dcAll,
            A::daOverwrite,
            {"x:0", "a:d"},
            {1, 1});
        row("all: duplicates made before the check stay",
            {"a", "a"},
            {"a"},
            C::dcAll,
            A::daSkip,
            {"a:0", "a:1"},
            {-1});
    }
    void duplicates()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, added);
        QFETCH(int, check);
        QFETCH(int, action);
        QFETCH(QStringList, items);
        QFETCH(QList<int>, indices);
        QFETCH(QString, error);
        TestWriter writer;
        // Runs on through both loops and advances for skipped entries too, so a size in the result
        // tells which addition the item came from.
        int tag = 0;
        for (const QString &name : before)
            Add(writer, name, tag++);
        // Set only after the first loop, so the items added there count as existing ones and may
        // hold duplicates among themselves.
        writer.SetDuplicateCheck(TJclCompressionDuplicateCheck(check));
        writer.SetDuplicateAction(TJclCompressionDuplicateAction(action));
        QList<int> answers;
        QString raised;
        try {
            // An error ends the loop, so the answers hold only the additions before it: "all,
            // error" expects {0} together with the message.
            for (const QString &name : added)
                answers << Add(writer, name, tag++);
        } catch (const EJclCompressionError &e) {
            raised = e.Message();
        }
        QCOMPARE(raised, error);
        QCOMPARE(answers, indices);
        QCOMPARE(Describe(writer), items);
    }

    // The updaters start with the existing-names check.
    void updaterChecksExistingNames()
    {
        TestUpdater updater;
        QCOMPARE(updater.DuplicateCheck(), TJclCompressionDuplicateCheck::dcExisting);
    }

    // An updater extracts through the reader's guard: entries that would leave the destination
    // are refused, nothing goes through a link, and a failed entry leaves the old file as it was.
    void updaterExtractionIsGuarded()
    {
        TempTree tree;
        // The destination lies two folders deep, so a name that climbs out with ".." would still
        // land inside the temporary tree, where the checks below can find it.
        const QString dest = tree.folder(QStringLiteral("a/b/dest"));
        tree.folder(QStringLiteral("outside"));
        tree.file(QStringLiteral("a/b/dest/keep.txt"), "old");
        // The link points to a folder that exists, so following it would really create
        // outside/passwd.
        QVERIFY(::symlink(QFile::encodeName(tree.path(QStringLiteral("outside"))).constData(),
                          QFile::encodeName(dest + QStringLiteral("/lnk")).constData())
                == 0);
        struct Entry
        {
            QString name;
            QByteArray data;
            bool succeeds;
        };
        // "a/../../x" starts inside the destination and only then leaves it, so looking at the
        // first part of a name is not enough. "/abs/x" is accepted but must land below the
        // destination, as abs/x.
        const QList<Entry> entries = {
            {QStringLiteral("../x"), "up", true},
            {QStringLiteral("a/../../x"), "up2", true},
            {QStringLiteral("/abs/x"), "abs", true},
            {QStringLiteral("lnk/passwd"), "through", true},
            {QStringLiteral("keep.txt"), "partial", false},
            {QStringLiteral("sub/ok.txt"), "fine", true},
        };
        TestUpdater updater;
        for (const Entry &entry : entries) {
            std::unique_ptr<TJclCompressionItem> item = updater.CreateItem();
            item->SetPackedName(entry.name);
            // The count before the append is the position the new item will get, so packed indices
            // run from 0 to 5 and match the entries list used below.
            item->SetPackedIndex(std::uint32_t(updater.ItemCount()));
            QVERIFY(updater.AppendItem(std::move(item)) >= 0);
        }
        // Extraction is opened once for the whole list. Each item is then prepared, written and
        // finished in that order, and EndExtraction closes the run.
        updater.BeginExtraction(dest, true, true);
        QList<bool> prepared;
        for (int i = 0; i < updater.ItemCount(); ++i) {
            TJclCompressionItem &item = *updater.Items(i);
            prepared << item.PrepareExtraction(i);
            // A refused item has no output to write or finish, so it is skipped entirely and the
            // loop goes on with the next one.
            if (!prepared.last())
                continue;
            TJclStream *stream = item.Stream();
            if (stream)
                stream->Write(entries[i].data.constData(), entries[i].data.size());
            // A prepared item is finished even when it fails. For keep.txt the bytes "partial"
            // have been written by now, and passing false must discard them and keep the old file.
            updater.FinishItemOutput(item, stream && entries[i].succeeds);
        }
        updater.EndExtraction();

        // In order: both ".." names refused, the absolute name accepted, the link refused, then
        // keep.txt and sub/ok.txt accepted. keep.txt passes here because its failure comes only at
        // the finish, and it adds nothing to the three errors below.
        QCOMPARE(prepared, (QList<bool>{false, false, true, false, true, true}));
        QCOMPARE(updater.LastErrors().size(), 3); // two ".." names and the link on the way
        QCOMPARE(tree.read(QStringLiteral("a/b/dest/abs/x")), QByteArray("abs"));
        QCOMPARE(tree.read(QStringLiteral("a/b/dest/sub/ok.txt")), QByteArray("fine"));
        QCOMPARE(tree.read(QStringLiteral("a/b/dest/keep.txt")), QByteArray("old"));
        QVERIFY(!tree.exists(QStringLiteral("a/b/x")));
        QVERIFY(!tree.exists(QStringLiteral("a/x")));
        QVERIFY(!tree.exists(QStringLiteral("outside/passwd")));
        QStringList files;
        // Hidden files are included so that a leftover temporary file with a leading dot would be
        // found. The link itself is not listed, since it leads to a folder and the iterator does
        // not follow links by default.
        QDirIterator it(tree.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(tree.path()).relativeFilePath(it.next());
        files.sort();
        QCOMPARE(files,
                 (QStringList{QStringLiteral("a/b/dest/abs/x"),
                              QStringLiteral("a/b/dest/keep.txt"),
                              QStringLiteral("a/b/dest/sub/ok.txt")})); // no temporary files
        // EndExtraction must also bring the archive out of its extracting state, even after a run
        // with refused and failed entries.
        QVERIFY(!updater.Decompressing());
    }
};

// The tests need no window, so the program runs without a display.
QTEST_GUILESS_MAIN(tst_ArchiveModel)
#include "tst_archivemodel.moc"
