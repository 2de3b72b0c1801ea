// Reading real archives through 7z.so: listing against 7z's own listing, extraction checked by
// content, mode and time, and the faults an archive or a disk can bring.
#include "archivefixtures.h"
#include "archives/library/safeextraction.h"
#include "archives/library/sevenziplibrary.h"
#include "archives/library/tjclcompressionarchiveformats.h"
#include "archives/library/tjclsevenzipdecompressarchive.h"
#include "tests/common/temptree.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Archives;
using namespace ArchiveFixtures;

namespace {

// Gives the hex SHA-256 of a file's content, or an empty array when the file cannot be opened. An
// empty array never equals the 64 digits of a real digest, so a file that was not extracted shows
// up as a mismatch with fHashes.
QByteArray Sha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// What LStat found. All fields stay zero when the path cannot be read, so a missing file has mtime
// 0, far from the 1600000000 and later stamped on the source files.
struct Stat
{
    bool ok = false;
    mode_t mode = 0;
    time_t mtime = 0;
};

// Uses lstat, not stat, so a link is described itself and not its target. The nanoseconds are
// dropped, which is one reason the time checks allow a second of difference.
Stat LStat(const QString &path)
{
    struct stat st;
    Stat result;
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
        result = {true, st.st_mode, st.st_mtim.tv_sec};
    return result;
}

// Files below a folder, relative, sorted (temporary files of an extraction would show here).
QStringList FilesBelow(const QString &root)
{
    QStringList files;
    // Hidden and System bring in dot files and links that lead nowhere, so leftovers cannot hide.
    // Links to folders are neither listed nor entered, as FollowSymlinks is not given; folders are
    // not listed either. A root that does not exist gives an empty list.
    QDirIterator it(root,
                    QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Looks the format up by its class name and gives null when there is none. With mask set, file is
// a pattern for volume names, such as v.7z.%.3d, instead of one path.
std::unique_ptr<TJclSevenzipDecompressArchive>
OpenReader(const QString &className, const QString &file, bool mask = false)
{
    const TJclCompressionArchiveClass *c = SevenzipDecompressFormat(className);
    if (!c)
        return nullptr;
    std::unique_ptr<TJclCompressionArchive> archive = c->CreateFromFile(file, 0, mask);
    // Ownership moves from the base pointer to the derived one without a second owner. The cast is
    // not checked at run time, so className must name a format whose class derives from
    // TJclSevenzipDecompressArchive.
    return std::unique_ptr<TJclSevenzipDecompressArchive>(
        static_cast<TJclSevenzipDecompressArchive *>(archive.release()));
}

// Turns a failed extraction into its message, so an empty string means that no
// EJclCompressionError was thrown. Exceptions of other types pass through to the caller. With all
// set to false, the Selected flags of the items decide what is extracted, so they must be set
// before the call.
QString ExtractError(TJclDecompressArchive &archive, const QString &dest, bool all = true)
{
    try {
        if (all)
            archive.ExtractAll(dest);
        else
            archive.ExtractSelected(dest);
    } catch (const EJclCompressionError &e) {
        return e.Message();
    }
    return QString();
}

// A stream that only counts what is written to it.
class CountingStream : public TJclStream
{
public:
    std::int64_t Read(void *, std::int64_t) override { return 0; }
    std::int64_t Write(const void *, std::int64_t count) override
    {
        // The size grows only when the position passes it. With size 10 and position 0, writing 4
        // bytes moves the position to 4 and leaves the size at 10, so rewritten bytes are not
        // counted twice.
        fPosition += count;
        fSize = std::max(fSize, fPosition);
        return count;
    }
    std::int64_t Seek(std::int64_t offset, int origin) override
    {
        // Origins follow lseek: 0 counts from the start, 1 from the current position, anything
        // else from the end. With fSize 10, Seek(-3, 2) gives 7. The size does not change until
        // something is written.
        fPosition = (origin == 0 ? 0 : origin == 1 ? fPosition : fSize) + offset;
        return fPosition;
    }
    std::int64_t Size() override { return fSize; }
    void SetSize(std::int64_t size) override { fSize = size; }
    std::int64_t fPosition = 0;
    std::int64_t fSize = 0;
};

} // namespace

// The source tree is built once in initTestCase, and the archives made from it are shared between
// tests by file name. Slots run in the order they are declared, and later tests ask for x.zip,
// n.7z and x.tgz without arguments, so formats_data has to have made them before.
class tst_SevenzipReader : public QObject
{
    Q_OBJECT

    TempTree fTree;
    QString fSource; // the files every archive holds
    // Digest of each source file by its relative name. Folders are not in it, so keys() is the
    // file list a full extraction must give and size() is the number of files.
    QMap<QString, QByteArray> fHashes;

    // Makes an archive with 7z, or hands back the one already there under that name; the arguments
    // are then ignored. So a name must stand for one set of arguments, and a test that damages an
    // archive needs a name or a copy of its own. An empty string means that 7z failed.
    QString Make(const QString &name, const QStringList &arguments)
    {
        const QString path = fTree.path(QStringLiteral("archives/") + name);
        // 7z runs with fSource as its working folder, so a relative argument such as dir is stored
        // as dir/b.bin and so on, which are the keys of fHashes.
        if (!QFile::exists(path)
            && !Run(QStringLiteral("7z"),
                    QStringList{QStringLiteral("a"), QStringLiteral("-bd"), path} + arguments,
                    fSource))
            return QString();
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Comes first because every reader needs the library. A failure in initTestCase makes Qt
        // Test skip the test functions, so the reason is printed once here.
        QVERIFY2(LoadSevenzipLibrary(), qPrintable(SevenzipLibraryError()));
        fSource = fTree.folder(QStringLiteral("source"));
        fTree.folder(QStringLiteral("archives"));
        // The fixed seed gives the same bytes in each run. 100000 is a multiple of 4, so the 25000
        // words filled in cover the whole array. Random data hardly compresses, so the entry stays
        // large in an archive.
        QByteArray random(100000, '\0');
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(random.data()),
                                      random.size() / 4);
        // The set holds an empty file, a large one, and two names that differ only in case. Those
        // two have different content, so mixing them up changes a digest. It needs a file system
        // that tells case apart.
        const QList<QPair<QString, QByteArray>> files = {
            {QStringLiteral("a.txt"), "alpha\n"},
            {QStringLiteral("dir/b.bin"), random},
            {QStringLiteral("dir/sub/c.txt"), QByteArray()},
            {QStringLiteral("dir/sub/D.TXT"), "upper"},
            {QStringLiteral("dir/sub/d.txt"), "lower"},
        };
        for (const auto &[name, data] : files) {
            const QString path = fTree.file(QStringLiteral("source/") + name, data);
            fHashes.insert(name, Sha256(path));
        }
        // No file lies in this folder, so it can appear after an extraction only if its own entry
        // is handled.
        fTree.folder(QStringLiteral("source/dir/emptydir"));
        // This is mode 0750. The execute bits set it apart from a newly created plain file, so a
        // mode that was not restored is noticed.
        QFile::setPermissions(fTree.path(QStringLiteral("source/dir/b.bin")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                  | QFile::ReadGroup | QFile::ExeGroup);
        // Times in the past, whole seconds (zip keeps two-second steps without its extra field).
        int n = 0;
        // Times are set after everything has been created, because adding an entry to a folder
        // changes the folder's own time. The keys come sorted, so a.txt gets 1600000000, dir/b.bin
        // 1600000010, and after the five files dir/sub gets 1600000050 and dir 1600000060.
        for (const QString &name :
             fHashes.keys() + QStringList{QStringLiteral("dir/sub"), QStringLiteral("dir")}) {
            // The first value is the access time, the second the modification time. Steps of ten
            // seconds are even, so two-second storage keeps them exactly, and wide enough that one
            // entry's time cannot pass for another's.
            const timespec times[2] = {{1600000000 + 10 * n, 0}, {1600000000 + 10 * n, 0}};
            ++n;
            QVERIFY(::utimensat(
                        AT_FDCWD, QFile::encodeName(fSource + u'/' + name).constData(), times, 0)
                    == 0);
        }
    }

    void formats_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("archive");
        QTest::addColumn<bool>("keepsModes");
        QTest::addColumn<int>("mode"); // 0 all, 1 selected, 2 none

        struct Format
        {
            const char *tag;
            const char *className;
            QString archive;
            bool modes;
        };
        // Has to exist before the list below is built: the tar row uses it directly, and the tgz
        // and bz2 rows pack it as their single file.
        Make(QStringLiteral("inner.tar"),
             {QStringLiteral("-ttar"), QStringLiteral("a.txt"), QStringLiteral("dir")});
        // The last field says whether permission bits are compared after extraction. For tgz and
        // bz2 it has no effect, since formats() returns before that comparison for single-file
        // formats.
        const QList<Format> formats = {
            {"zip",
             "TJclZipDecompressArchive",
             Make(QStringLiteral("x.zip"), {QStringLiteral("a.txt"), QStringLiteral("dir")}),
             true},
            {"7z solid",
             "TJcl7zDecompressArchive",
             Make(QStringLiteral("s.7z"),
                  {QStringLiteral("-ms=on"), QStringLiteral("a.txt"), QStringLiteral("dir")}),
             true},
            {"7z",
             "TJcl7zDecompressArchive",
             Make(QStringLiteral("n.7z"),
                  {QStringLiteral("-ms=off"), QStringLiteral("a.txt"), QStringLiteral("dir")}),
             true},
            {"tar",
             "TJclTarDecompressArchive",
             fTree.path(QStringLiteral("archives/inner.tar")),
             true},
            {"tgz",
             "TJclGZipDecompressArchive",
             Make(QStringLiteral("x.tgz"),
                  {QStringLiteral("-tgzip"), fTree.path(QStringLiteral("archives/inner.tar"))}),
             false},
            {"bz2",
             "TJclBZ2DecompressArchive",
             Make(QStringLiteral("x.tar.bz2"),
                  {QStringLiteral("-tbzip2"), fTree.path(QStringLiteral("archives/inner.tar"))}),
             false},
            {"wim",
             "TJclWimDecompressArchive",
             Make(QStringLiteral("x.wim"),
                  {QStringLiteral("-twim"), QStringLiteral("a.txt"), QStringLiteral("dir")}),
             false},
        };
        // 7z does not write ISO images, so xorriso makes this one, with Rock Ridge and Joliet
        // names to keep case and length. The result of Run is not looked at here; without an image
        // the iso rows stop at the exists check in formats().
        const QString iso = fTree.path(QStringLiteral("archives/x.iso"));
        Run(QStringLiteral("xorriso"),
            {QStringLiteral("-as"),
             QStringLiteral("mkisofs"),
             QStringLiteral("-R"),
             QStringLiteral("-J"),
             QStringLiteral("-quiet"),
             QStringLiteral("-o"),
             iso,
             QStringLiteral(".")},
            fSource);
        QList<Format> all = formats;
        all.append({"iso", "TJclIsoDecompressArchive", iso, false});
        for (const Format &f : all) {
            // Eight formats in three modes give 24 rows, tagged for example "7z solid selected".
            for (int mode : {0, 1, 2})
                QTest::addRow("%s %s",
                              f.tag,
                              mode == 0   ? "all"
                              : mode == 1 ? "selected"
                                          : "none")
                    << QString::fromLatin1(f.className) << f.archive << f.modes << mode;
        }
    }

    // Listing agrees with 7z's own; extraction gives the same bytes, modes and times.
    void formats()
    {
        QFETCH(QString, className);
        QFETCH(QString, archive);
        QFETCH(bool, keepsModes);
        QFETCH(int, mode);
        // Also catches an archive that could not be made: Make then returned an empty string,
        // which names no file.
        QVERIFY(QFile::exists(archive));
        auto reader = OpenReader(className, archive);
        QVERIFY(reader);
        reader->ListFiles();

        QByteArray listing;
        QVERIFY(Run(QStringLiteral("7z"),
                    {QStringLiteral("l"), QStringLiteral("-slt"), archive},
                    fSource,
                    &listing));
        QMap<QString, qint64> expected;
        // With -slt, 7z first prints the properties of the archive itself, with a Path line of its
        // own. Cutting at the row of dashes keeps the archive's path out of the expected entries.
        const QList<QByteArray> blocks = listing.mid(listing.indexOf("----------")).split('\n');
        QString path;
        for (const QByteArray &line : blocks) {
            // A Path line opens an entry with size -1, meaning that none was printed, and a Size
            // line after it fills it in. "Path = dir/b.bin" followed by "Size = 100000" gives
            // 100000 for dir/b.bin. Both prefixes are 7 characters long, and "Packed Size = "
            // matches neither.
            if (line.startsWith("Path = ")) {
                path = QString::fromUtf8(line.mid(7));
                expected.insert(path, -1);
            } else if (line.startsWith("Size = ") && !path.isEmpty())
                expected.insert(path, line.mid(7).toLongLong());
        }
        // Kept in a map like the expected entries, so both key lists come out sorted and the order
        // inside the archive does not matter.
        QMap<QString, qint64> listed;
        for (int i = 0; i < reader->ItemCount(); ++i)
            listed.insert(reader->Items(i)->PackedName(), reader->Items(i)->FileSize());
        const bool single
            = className == u"TJclGZipDecompressArchive" || className == u"TJclBZ2DecompressArchive";
        // A single-file format's entry has no path in 7z's listing; there is one entry.
        if (single)
            QCOMPARE(reader->ItemCount(), 1);
        else
            QCOMPARE(listed.keys(), expected.keys());
        // An entry for which 7z printed no size is still at -1 and is skipped. For single-file
        // formats the condition ends the loop before its first step, as their names cannot be
        // matched.
        for (auto it = expected.cbegin(); it != expected.cend() && !single; ++it) {
            if (it.value() >= 0)
                QCOMPARE(listed.value(it.key()), it.value());
        }

        TempTree out;
        const QString dest = out.path(QStringLiteral("out"));
        // A single-file format's entry is named after the archive when it has no name.
        const QString wanted
            = single ? reader->Items(0)->NestedArchiveName() : QStringLiteral("dir/b.bin");
        // Mode 1 leaves just the wanted entry selected, mode 2 none. Mode 0 does not touch the
        // flags, since ExtractAll is used there.
        if (mode != 0) {
            for (int i = 0; i < reader->ItemCount(); ++i)
                reader->Items(i)->SetSelected(
                    mode == 1 && (single || reader->Items(i)->PackedName() == wanted));
        }
        const QString error = ExtractError(*reader, dest, mode == 0);
        // Collected before the check so that a failure prints the state of each entry beside the
        // messages.
        QString states;
        for (int i = 0; i < reader->ItemCount(); ++i)
            states += QStringLiteral("%1=%2 ")
                          .arg(reader->Items(i)->PackedName())
                          .arg(reader->Items(i)->OperationSuccess());
        QVERIFY2(error.isEmpty() && reader->LastErrors().isEmpty(),
                 qPrintable(error + u'\n' + reader->LastErrors().join(u'\n') + u'\n' + states));
        const QStringList files = FilesBelow(dest);
        // Selecting nothing is no error, as checked just above, and must leave no file behind. The
        // destination may not even exist then.
        if (mode == 2) {
            QVERIFY(files.isEmpty());
            return;
        }
        // What comes out of the tgz and the bz2 is the tar itself, not the files in it, so it is
        // compared with inner.tar as a whole.
        if (single) {
            QCOMPARE(files, QStringList{wanted});
            QCOMPARE(Sha256(dest + u'/' + wanted),
                     Sha256(fTree.path(QStringLiteral("archives/inner.tar"))));
            return;
        }
        QStringList expectedFiles = mode == 0 ? fHashes.keys() : QStringList{wanted};
        expectedFiles.sort();
        QCOMPARE(files, expectedFiles);
        for (const QString &name : expectedFiles) {
            QCOMPARE(Sha256(dest + u'/' + name), fHashes.value(name));
            const Stat got = LStat(dest + u'/' + name);
            const Stat source = LStat(fSource + u'/' + name);
            // For dir/b.bin, stamped 1600000010, anything from 1600000009 to 1600000011 passes.
            // The neighbouring files are ten seconds away, so a swapped time still fails.
            QVERIFY2(qAbs(got.mtime - source.mtime) <= 1,
                     qPrintable(name + QStringLiteral(" %1 %2").arg(got.mtime).arg(source.mtime)));
            // The mask drops the file type and the special bits, leaving the permissions, 0750 in
            // the case of dir/b.bin.
            if (keepsModes)
                QCOMPARE(got.mode & 0777, source.mode & 0777);
        }
        // Folders are checked only after a full extraction, as a selected one asks for a single
        // file.
        if (mode == 0) {
            QVERIFY(QFileInfo(dest + QStringLiteral("/dir/emptydir")).isDir());
            // Folder times are set after what lies in them was written.
            QVERIFY(qAbs(LStat(dest + QStringLiteral("/dir/sub")).mtime
                         - LStat(fSource + QStringLiteral("/dir/sub")).mtime)
                    <= 1);
        }
    }

    // A listing that names its properties gets those, the same as a full one, and no others.
    void listedPropertiesOnly()
    {
        const QString archive
            = Make(QStringLiteral("listed.7z"), {QStringLiteral("a.txt"), QStringLiteral("dir")});
        auto full = OpenReader(QStringLiteral("TJcl7zDecompressArchive"), archive);
        auto shown = OpenReader(QStringLiteral("TJcl7zDecompressArchive"), archive);
        QVERIFY(full && shown);
        // One bit for each property. The set has to be given to the reader before ListFiles, which
        // reads the properties.
        const TJclCompressionItemProperties wanted
            = PropertyBit(ipPackedName) | PropertyBit(ipAttributes) | PropertyBit(ipFileSize)
              | PropertyBit(ipLastWriteTime);
        shown->SetListedProperties(wanted);
        full->ListFiles();
        shown->ListFiles();
        QCOMPARE(shown->ItemCount(), full->ItemCount());
        // The source has five files and three folders. The lower bound keeps the loop below from
        // passing on an empty or nearly empty listing.
        QVERIFY(full->ItemCount() >= 7);
        int withMethod = 0;
        for (int i = 0; i < full->ItemCount(); ++i) {
            const TJclCompressionItem &a = *full->Items(i);
            const TJclCompressionItem &b = *shown->Items(i);
            // The first check finds properties that were read without being asked for, the second
            // those that were asked for and lost. A property the archive does not hold is absent
            // from both sides and so does not count as lost.
            QCOMPARE(b.ValidProperties() & ~wanted, TJclCompressionItemProperties(0));
            QCOMPARE(b.ValidProperties(), a.ValidProperties() & wanted);
            withMethod += a.IsValid(ipMethod) ? 1 : 0;
            QCOMPARE(b.PackedName(), a.PackedName());
            QCOMPARE(b.Directory(), a.Directory());
            QCOMPARE(b.Attributes(), a.Attributes());
            QCOMPARE(b.FileSize(), a.FileSize());
            QCOMPARE(b.LastWriteTime(), a.LastWriteTime());
            // Filling an item from the archive must not mark its properties as changed by the
            // user.
            QCOMPARE(b.ModifiedProperties(), TJclCompressionItemProperties(0));
        }
        QVERIFY(withMethod > 0); // the files; left out of the shown listing above
        // Shown entries still extract.
        TempTree out;
        const QString dest = out.path(QStringLiteral("out"));
        // Extraction has to work from items that lack the properties left out of the listing, such
        // as the method.
        QCOMPARE(ExtractError(*shown, dest), QString());
        QCOMPARE(Sha256(dest + QStringLiteral("/dir/b.bin")),
                 fHashes.value(QStringLiteral("dir/b.bin")));
    }

    // Entries handed out one by one are those a kept listing holds, after their count; none is
    // kept, and the listing ends where the receiver says.
    void listedOneByOne()
    {
        const QString archive
            = Make(QStringLiteral("streamed.7z"), {QStringLiteral("a.txt"), QStringLiteral("dir")});
        auto kept = OpenReader(QStringLiteral("TJcl7zDecompressArchive"), archive);
        auto streamed = OpenReader(QStringLiteral("TJcl7zDecompressArchive"), archive);
        QVERIFY(kept && streamed);
        kept->ListFiles();
        // The slash keeps a folder from comparing equal to a file of the same name.
        const auto entryText = [](const TJclCompressionItem &item) {
            return item.PackedName() + (item.Directory() ? QStringLiteral("/") : QString());
        };
        QStringList handed;
        // -1 means that the count was never told, -2 that it came after an entry had been handed
        // out. Either one fails the comparison with ItemCount below.
        int told = -1;
        int stopAfter = -1;
        // A null item marks the call that brings the count; the other calls bring one entry each.
        // Returning false ends the listing. While stopAfter is -1 the size never equals it, so the
        // first listing runs to its end.
        streamed->OnListItem = [&](const TJclCompressionItem *item, int count) {
            if (!item) {
                told = handed.isEmpty() ? count : -2; // the count comes first
                return true;
            }
            handed.append(entryText(*item));
            return handed.size() != stopAfter;
        };
        streamed->ListFiles();
        QStringList expected;
        for (int i = 0; i < kept->ItemCount(); ++i)
            expected.append(entryText(*kept->Items(i)));
        QCOMPARE(handed, expected);
        QCOMPARE(told, kept->ItemCount());
        // With a receiver set the reader stores no items, so the entries are used inside the
        // callback and their text is copied there.
        QCOMPARE(streamed->ItemCount(), 0);

        handed.clear();
        // The same reader lists again from the start. The receiver returns true for the first
        // entry and false for the second, so two have been handed out when the listing stops.
        stopAfter = 2;
        streamed->ListFiles();
        QCOMPARE(handed, expected.mid(0, 2));
    }

    void passwords_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("archive");
        // Zip encryption covers the content but not the names, so this archive can be listed
        // without the password.
        QTest::addRow("zip AES-256") << "TJclZipDecompressArchive"
                                     << Make(QStringLiteral("secret.zip"),
                                             {QStringLiteral("-psesame"),
                                              QStringLiteral("-mem=AES256"),
                                              QStringLiteral("a.txt"),
                                              QStringLiteral("dir")});
        // With -mhe=on the file list is encrypted too, so the password is needed as early as
        // ListFiles.
        QTest::addRow("7z encrypted headers") << "TJcl7zDecompressArchive"
                                              << Make(QStringLiteral("secret.7z"),
                                                      {QStringLiteral("-psesame"),
                                                       QStringLiteral("-mhe=on"),
                                                       QStringLiteral("a.txt"),
                                                       QStringLiteral("dir")});
    }

    void passwords()
    {
        QFETCH(QString, className);
        QFETCH(QString, archive);
        // Set: never asked.
        {
            auto reader = OpenReader(className, archive);
            int asked = 0;
            // Counts the question and returns true without giving a password. The set password has
            // to serve both listing and extraction, so the count must stay 0.
            reader->OnOpenPassword = [&](TJclCompressionArchive &, QString &) {
                return ++asked, true;
            };
            reader->SetPassword(QStringLiteral("sesame"));
            reader->ListFiles();
            TempTree out;
            reader->ExtractAll(out.path());
            QCOMPARE(asked, 0);
            QCOMPARE(Sha256(out.path(QStringLiteral("dir/b.bin"))),
                     fHashes.value(QStringLiteral("dir/b.bin")));
        }
        // Empty: asked once, the answer kept.
        {
            auto reader = OpenReader(className, archive);
            int asked = 0;
            // One question must do for listing and extraction together: if the answer were not
            // kept after its first use, asked would reach 2.
            reader->OnOpenPassword = [&](TJclCompressionArchive &, QString &password) {
                ++asked;
                password = QStringLiteral("sesame");
                return true;
            };
            reader->ListFiles();
            TempTree out;
            reader->ExtractAll(out.path());
            QCOMPARE(asked, 1);
            QCOMPARE(Sha256(out.path(QStringLiteral("a.txt"))),
                     fHashes.value(QStringLiteral("a.txt")));
        }
        // Wrong: the zip's entries fail one by one, the user's files stay as they were.
        if (className == u"TJclZipDecompressArchive") {
            // Limited to the zip because its names can be read with a wrong password, so that
            // ListFiles gets through and the files fail during extraction.
            auto reader = OpenReader(className, archive);
            reader->SetPassword(QStringLiteral("wrong"));
            reader->ListFiles();
            TempTree out;
            // A file of the same name is put there beforehand. It must keep its content, which
            // shows that the target is not replaced until the entry has been read correctly.
            out.file(QStringLiteral("a.txt"), "mine");
            QVERIFY(!ExtractError(*reader, out.path()).isEmpty());
            QCOMPARE(out.read(QStringLiteral("a.txt")), QByteArray("mine"));
            QCOMPARE(FilesBelow(out.path()), QStringList{QStringLiteral("a.txt")});
            // Folders hold no encrypted data and are left out. All five files must be marked as
            // failed, the empty dir/sub/c.txt among them.
            int failed = 0;
            for (int i = 0; i < reader->ItemCount(); ++i)
                failed += !reader->Items(i)->Directory()
                          && reader->Items(i)->OperationSuccess() != osOK;
            QCOMPARE(failed, fHashes.size());
        }
    }

    void volumes()
    {
        const QString folder = fTree.folder(QStringLiteral("volumes"));
        // With -mx=0 the data is stored, so the 100000 bytes of dir/b.bin alone need about a
        // hundred volumes of 1000 bytes, and the entry runs across many volume borders.
        QVERIFY(Run(QStringLiteral("7z"),
                    {QStringLiteral("a"),
                     QStringLiteral("-bd"),
                     QStringLiteral("-v1000b"),
                     QStringLiteral("-mx=0"),
                     folder + QStringLiteral("/v.7z"),
                     QStringLiteral("a.txt"),
                     QStringLiteral("dir")},
                    fSource));
        QVERIFY(QFile::exists(folder + QStringLiteral("/v.7z.003")));
        {
            // The last argument makes the name a pattern: %.3d stands for the volume number in
            // three digits, so the first volume is v.7z.001. The block ends this reader before a
            // volume is moved away.
            auto reader = OpenReader(QStringLiteral("TJcl7zDecompressArchive"),
                                     folder + QStringLiteral("/v.7z.%.3d"),
                                     true);
            reader->ListFiles();
            TempTree out;
            reader->ExtractAll(out.path());
            QCOMPARE(Sha256(out.path(QStringLiteral("dir/b.bin"))),
                     fHashes.value(QStringLiteral("dir/b.bin")));
            QVERIFY(reader->VolumeCount() > 2);
        }
        QVERIFY(
            QFile::rename(folder + QStringLiteral("/v.7z.002"), folder + QStringLiteral("/moved")));
        // A new reader, so nothing from the first one is still open or remembered. The first
        // volume is there and the second is not; the error must name the missing file.
        auto reader = OpenReader(
            QStringLiteral("TJcl7zDecompressArchive"), folder + QStringLiteral("/v.7z.%.3d"), true);
        QVERIFY_THROWS_EXCEPTION(EJclCompressionError, reader->ListFiles());
        QVERIFY2(reader->LastErrors().join(u'\n').contains(QStringLiteral("v.7z.002")),
                 qPrintable(reader->LastErrors().join(u'\n')));
    }

    // A .tgz inside a tar is read in place through the entry's stream; gzip itself offers no
    // stream over its entry.
    void nested()
    {
        // Empty arguments: the x.tgz made in formats_data is handed back.
        const QString tgz = Make(QStringLiteral("x.tgz"), {});
        const QString tar = fTree.path(QStringLiteral("archives/outer.tar"));
        QVERIFY(Run(QStringLiteral("7z"),
                    {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-ttar"), tar, tgz},
                    fSource));
        auto outer = OpenReader(QStringLiteral("TJclTarDecompressArchive"), tar);
        outer->ListFiles();
        QCOMPARE(outer->ItemCount(), 1);
        QVERIFY(outer->SupportsNestedArchive());
        // The inner reader works on a plain pointer to this stream, which stays owned here and has
        // to outlive it. Being declared before inner, it is destroyed after it.
        std::unique_ptr<TJclStream> stream = outer->Items(0)->NestedArchiveStream();
        QVERIFY(stream);
        // The stream over an entry is for reading, so a write must throw and not pass silently.
        QVERIFY_THROWS_EXCEPTION(EJclCompressionError, stream->Write("x", 1));
        auto inner = SevenzipDecompressFormat(QStringLiteral("TJclGZipDecompressArchive"))
                         ->CreateFromStream(stream.get(), 0, false);
        auto *gzip = static_cast<TJclSevenzipDecompressArchive *>(inner.get());
        gzip->ListFiles();
        QCOMPARE(gzip->ItemCount(), 1);
        TempTree out;
        gzip->ExtractAll(out.path());
        QCOMPARE(FilesBelow(out.path()), QStringList{QStringLiteral("inner.tar")});
        QCOMPARE(Sha256(out.path(QStringLiteral("inner.tar"))),
                 Sha256(fTree.path(QStringLiteral("archives/inner.tar"))));

        auto plain = OpenReader(QStringLiteral("TJclGZipDecompressArchive"), tgz);
        plain->ListFiles();
        QVERIFY(!plain->SupportsNestedArchive());
        // The error is caught by hand, not with QVERIFY_THROWS_EXCEPTION, because its exact text
        // is compared too. QFAIL is reached if nothing was thrown.
        try {
            plain->Items(0)->NestedArchiveStream();
            QFAIL("no error");
        } catch (const EJclCompressionError &e) {
            QCOMPARE(e.Message(), QStringLiteral("Nested archive is not supported"));
        }
    }

    // The faults an archive can bring, each checked by what is on disk afterwards.
    void crcError()
    {
        // Stored with -mx=0 so that the bytes of dir/b.bin lie in the zip as they are on disk and
        // can be found by searching. The archive is damaged below, hence a name no other test
        // uses.
        const QString path = Make(QStringLiteral("flip.zip"),
                                  {QStringLiteral("-mx=0"),
                                   QStringLiteral("a.txt"),
                                   QStringLiteral("dir/b.bin"),
                                   QStringLiteral("dir/sub/d.txt")});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray data = file.readAll();
        QFile source(fSource + QStringLiteral("/dir/b.bin"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        // The first 64 random bytes mark where the entry's data begins. A local header and a.txt
        // come before it, so a match at 0 or none at all means that the search went wrong.
        const int offset = data.indexOf(source.read(64));
        QVERIFY(offset > 0);
        // Flips one bit at byte 5000 of 100000, well inside the data. Headers and sizes stay
        // valid, so just the checksum can tell.
        data[offset + 5000] = char(data[offset + 5000] ^ 0x40);
        // readAll left the position at the end; without going back, write would append a second
        // copy instead of replacing the bytes.
        file.seek(0);
        file.write(data);
        file.close();

        auto reader = OpenReader(QStringLiteral("TJclZipDecompressArchive"), path);
        reader->ListFiles();
        TempTree out;
        // Must survive the failed entry, while the entries before and after it in the archive
        // still come out complete.
        out.file(QStringLiteral("dir/b.bin"), "old content");
        QCOMPARE(ExtractError(*reader, out.path()), QStringLiteral("CRC error in \"dir/b.bin\""));
        QCOMPARE(out.read(QStringLiteral("dir/b.bin")), QByteArray("old content"));
        QCOMPARE(Sha256(out.path(QStringLiteral("a.txt"))), fHashes.value(QStringLiteral("a.txt")));
        QCOMPARE(Sha256(out.path(QStringLiteral("dir/sub/d.txt"))),
                 fHashes.value(QStringLiteral("dir/sub/d.txt")));
        // a.txt, dir/b.bin and dir/sub/d.txt. A fourth would be a temporary file left by the
        // failed entry.
        QCOMPARE(FilesBelow(out.path()).size(), 3);
    }

    void truncated()
    {
        const QString path = fTree.path(QStringLiteral("archives/cut.7z"));
        // Works on a copy, since n.7z is used again by throwingOnExtract.
        QVERIFY(QFile::copy(Make(QStringLiteral("n.7z"), {}), path));
        // A 7z archive keeps its file list at the end and a pointer to it at the start. Half the
        // file has lost the list, so the failure already comes from ListFiles.
        QVERIFY(QFile::resize(path, QFileInfo(path).size() / 2));
        auto reader = OpenReader(QStringLiteral("TJcl7zDecompressArchive"), path);
        QVERIFY_THROWS_EXCEPTION(EJclCompressionError, reader->ListFiles());
    }

    void unsafeEntries_data()
    {
        QTest::addColumn<QList<TarEntry>>("entries");
        QTest::addColumn<QStringList>("expected"); // files and links below the destination
        QTest::addColumn<int>("refused");
        // Type '0' is a regular file in tar and '2', in the helper below, a symbolic link whose
        // target is stored in the link field.
        auto file = [](const char *name) {
            return TarEntry{name, "x", '0', {}, 0644, 1700000000, -1};
        };
        auto link = [](const char *name, const char *target) {
            return TarEntry{name, {}, '2', target, 0777, 1700000000, -1};
        };
        // The refused entry comes first, so "ok" also shows that the extraction goes on after it.
        QTest::addRow("dot dot") << QList<TarEntry>{file("../x"), file("ok")} << QStringList{"ok"}
                                 << 1;
        // Goes down one level and up two, so it ends one level above the destination although it
        // does not begin with "..".
        QTest::addRow("inner dot dot")
            << QList<TarEntry>{file("a/../../x"), file("ok")} << QStringList{"ok"} << 1;
        // The leading slash is dropped and the rest lands below the destination. This counts as a
        // normal extraction, not as a refusal.
        QTest::addRow("absolute") << QList<TarEntry>{file("/abs/x")} << QStringList{"abs/x"} << 0;
        // The link is refused, so the second entry finds no link at lnk and gets an ordinary
        // folder of that name. One refusal, and the file stays inside.
        QTest::addRow("link out then through it")
            << QList<TarEntry>{link("lnk", "OUTSIDE"), file("lnk/passwd")}
            << QStringList{"lnk/passwd"} << 1;
        QTest::addRow("link up") << QList<TarEntry>{link("up", "../../x")} << QStringList{} << 1;
        // Seen from d, where the link lies, ../d/t is d/t inside the destination, so the link is
        // allowed although its target has "..". Expected names are written sorted, as FilesBelow
        // returns them.
        QTest::addRow("link inside") << QList<TarEntry>{file("d/t"), link("d/l", "../d/t")}
                                     << QStringList{"d/l", "d/t"} << 0;
    }

    void unsafeEntries()
    {
        QFETCH(QList<TarEntry>, entries);
        QFETCH(QStringList, expected);
        QFETCH(int, refused);
        TempTree tree;
        const QString outside = tree.folder(QStringLiteral("outside"));
        for (TarEntry &entry : entries) {
            // The real path is known only once the temporary tree exists, so the data rows carry a
            // marker that is replaced here.
            if (entry.link == "OUTSIDE")
                entry.link = QFile::encodeName(outside);
        }
        QVERIFY(WriteTar(tree.path(QStringLiteral("t.tar")), entries));
        auto reader = OpenReader(QStringLiteral("TJclTarDecompressArchive"),
                                 tree.path(QStringLiteral("t.tar")));
        reader->ListFiles();
        // Lies two levels down so that a step up stays within the tree: "../x" would become
        // dest/x, where the count over dest below finds it.
        const QString dest = tree.folder(QStringLiteral("dest/deep"));
        const QString error = ExtractError(*reader, dest);
        QCOMPARE(error.isEmpty(), refused == 0);
        QCOMPARE(reader->LastErrors().size(), refused);
        QCOMPARE(FilesBelow(dest), expected);
        QVERIFY(FilesBelow(outside).isEmpty());
        // Counts from one level higher. Everything expected lies below dest/deep, so a larger
        // number means that a file landed beside it.
        QVERIFY(FilesBelow(tree.path(QStringLiteral("dest"))).size() == expected.size());
        // A copy of the target under the link's name would pass the list check, so the type is
        // checked too.
        if (expected.contains(QStringLiteral("d/l")))
            QVERIFY(QFileInfo(dest + QStringLiteral("/d/l")).isSymLink());
    }

    // A link already in the destination is never written through.
    void existingLinkInDestination()
    {
        TempTree tree;
        const QString outside = tree.folder(QStringLiteral("outside"));
        QVERIFY(WriteTar(tree.path(QStringLiteral("t.tar")),
                         {TarEntry{"lnk/passwd", "x", '0', {}, 0644, 1700000000, -1}}));
        // The entry's name is harmless by itself; it is the link placed here on disk that would
        // lead the write into the outside folder. The check must therefore look at the disk and
        // not just at the name.
        const QString dest = tree.folder(QStringLiteral("dest"));
        QVERIFY(QFile::link(outside, dest + QStringLiteral("/lnk")));
        auto reader = OpenReader(QStringLiteral("TJclTarDecompressArchive"),
                                 tree.path(QStringLiteral("t.tar")));
        reader->ListFiles();
        QVERIFY(!ExtractError(*reader, dest).isEmpty());
        QVERIFY(FilesBelow(outside).isEmpty());
        QCOMPARE(reader->LastErrors().size(), 1);
    }

    // A name the handler gives below the destination keeps that guard: no link on the way is
    // followed and ".." is refused, while a plain rename still lands.
    void handlerNamesKeepTheGuard()
    {
        TempTree tree;
        const QString outside = tree.folder(QStringLiteral("outside"));
        QVERIFY(WriteTar(tree.path(QStringLiteral("t.tar")),
                         {TarEntry{"a.txt", "a", '0', {}, 0644, 1700000000, -1},
                          TarEntry{"b.txt", "b", '0', {}, 0644, 1700000000, -1},
                          TarEntry{"c.txt", "c", '0', {}, 0644, 1700000000, -1}}));
        const QString dest = tree.folder(QStringLiteral("dest"));
        QVERIFY(QFile::link(outside, dest + QStringLiteral("/lnk")));
        auto reader = OpenReader(QStringLiteral("TJclTarDecompressArchive"),
                                 tree.path(QStringLiteral("t.tar")));
        reader->ListFiles();
        // One name through an existing link, one that climbs out, and one into a folder that does
        // not exist yet. Only the last may be written.
        const QMap<QString, QString> renames
            = {{QStringLiteral("a.txt"), QStringLiteral("lnk/a.txt")},
               {QStringLiteral("b.txt"), QStringLiteral("../b.txt")},
               {QStringLiteral("c.txt"), QStringLiteral("sub/c2.txt")}};
        // The handler runs during the extraction and renames each item just before it is written;
        // returning true lets the entry go on.
        reader->SetOnExtract(
            [&](TJclCompressionArchive &archive, int index, QString &, TJclStream *&, bool &) {
                archive.Items(index)->SetExtractName(
                    renames.value(archive.Items(index)->PackedName()));
                return true;
            });
        QVERIFY(!ExtractError(*reader, dest).isEmpty());
        QVERIFY(FilesBelow(outside).isEmpty());
        // "../b.txt" seen from dest is this path, directly in the tree.
        QVERIFY(!QFile::exists(tree.path(QStringLiteral("b.txt"))));
        QCOMPARE(FilesBelow(dest), QStringList{QStringLiteral("sub/c2.txt")});
        QCOMPARE(tree.read(QStringLiteral("dest/sub/c2.txt")), QByteArray("c"));
        QCOMPARE(reader->LastErrors().size(), 2);
        // The link may be found when the name is checked or later when the file is opened, so
        // either sign of failure will do. The ".." in the next item shows in the name alone and
        // has to count as refused.
        QVERIFY(reader->Items(0)->ExtractionRefused()
                || reader->Items(0)->OperationSuccess() != osOK);
        QVERIFY(reader->Items(1)->ExtractionRefused());
        QCOMPARE(reader->Items(2)->OperationSuccess(), osOK);
    }

    void unwritableFolder()
    {
        // Permission bits do not hold root back, so the fault cannot be brought about.
        if (::geteuid() == 0)
            QSKIP("root writes into any folder");
        auto reader = OpenReader(QStringLiteral("TJclZipDecompressArchive"),
                                 Make(QStringLiteral("x.zip"), {}));
        reader->ListFiles();
        TempTree out;
        // The folder exists beforehand with mode 0500, so nothing can be created in it. a.txt lies
        // outside and must still be extracted.
        out.folder(QStringLiteral("dir"));
        QVERIFY(QFile::setPermissions(out.path(QStringLiteral("dir")),
                                      QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY(!ExtractError(*reader, out.path()).isEmpty());
        // Gives the write permission back so that whatever lies in the folder can be removed with
        // the tree.
        QFile::setPermissions(out.path(QStringLiteral("dir")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(Sha256(out.path(QStringLiteral("a.txt"))), fHashes.value(QStringLiteral("a.txt")));
        QVERIFY(!reader->LastErrors().isEmpty());
    }

    void cancelInsideLargeEntry()
    {
        TempTree tree;
        // The entry is 209715200 bytes long, large enough for the cancel below to fall inside it
        // and not between two entries.
        QVERIFY(WriteTar(tree.path(QStringLiteral("big.tar")),
                         {TarEntry{"big", {}, '0', {}, 0644, 1700000000, 200LL << 20}}));
        auto reader = OpenReader(QStringLiteral("TJclTarDecompressArchive"),
                                 tree.path(QStringLiteral("big.tar")));
        reader->ListFiles();
        // Asks for the cancel once progress has passed 52428800, a quarter of the entry.
        reader->OnProgress = [](TJclCompressionArchive &archive, std::int64_t value, std::int64_t) {
            if (value > (50LL << 20))
                archive.SetCancelCurrentOperation(true);
        };
        const QString dest = tree.folder(QStringLiteral("dest"));
        tree.file(QStringLiteral("dest/big"), "mine");
        // Calls ExtractAll directly because the type of the exception matters here, and
        // ExtractError hands back just a message. Afterwards the old file is unchanged and no
        // partly written one lies beside it.
        QVERIFY_THROWS_EXCEPTION(EJclCompressionCancelled, reader->ExtractAll(dest));
        QCOMPARE(FilesBelow(dest), QStringList{QStringLiteral("big")});
        QCOMPARE(tree.read(QStringLiteral("dest/big")), QByteArray("mine"));
    }

    void throwingOnExtract()
    {
        auto reader = OpenReader(QStringLiteral("TJcl7zDecompressArchive"),
                                 Make(QStringLiteral("n.7z"), {}));
        reader->ListFiles();
        // Throws a type that is not the library's own. It must reach the caller as an
        // EJclCompressionError, since ExtractError catches no other, with the original text kept
        // in LastErrors.
        reader->SetOnExtract(
            [](TJclCompressionArchive &, int, QString &, TJclStream *&, bool &) -> bool {
                throw std::runtime_error("handler failed");
            });
        TempTree out;
        QVERIFY(!ExtractError(*reader, out.path()).isEmpty());
        QVERIFY(reader->LastErrors().contains(QStringLiteral("handler failed")));
        QVERIFY(FilesBelow(out.path()).isEmpty());
        // The object is usable again afterwards.
        reader->SetOnExtract(nullptr);
        reader->ExtractAll(out.path());
        QCOMPARE(Sha256(out.path(QStringLiteral("a.txt"))), fHashes.value(QStringLiteral("a.txt")));
    }

    void nonUtf8Names()
    {
        TempTree tree;
        // Neither byte is valid UTF-8: 0xe9 would need continuation bytes after it but is followed
        // by a dash, and 0xff does not occur in UTF-8 at all.
        const QByteArray name("caf\xe9-\xff.txt");
        QVERIFY(WriteTar(tree.path(QStringLiteral("n.tar")),
                         {TarEntry{name, "tar", '0', {}, 0644, 1700000000, -1}}));
        QVERIFY(WriteStoredZip(tree.path(QStringLiteral("n.zip")), {{name, "zip"}}));
        for (const auto &[className, file, content] :
             {std::tuple{"TJclTarDecompressArchive", "n.tar", "tar"},
              std::tuple{"TJclZipDecompressArchive", "n.zip", "zip"}}) {
            auto reader
                = OpenReader(QString::fromLatin1(className), tree.path(QString::fromLatin1(file)));
            reader->ListFiles();
            QCOMPARE(reader->ItemCount(), 1);
            // The packed name must give back the exact bytes, while the display name shows U+FFFD
            // for what cannot be decoded. The display form therefore cannot be used to find the
            // file again.
            QCOMPARE(SevenzipNameBytes(reader->Items(0)->PackedName()), name);
            QVERIFY(SevenzipDisplayName(reader->Items(0)->PackedName()).contains(QChar(0xFFFD)));
            const QString dest = tree.folder(QString::fromLatin1(file) + QStringLiteral(".out"));
            reader->ExtractAll(dest);
            // The name is appended as raw bytes and opened with the system call, because a round
            // trip through QString could change it.
            const QByteArray path = QFile::encodeName(dest) + '/' + name;
            const int fd = ::open(path.constData(), O_RDONLY);
            QVERIFY2(fd >= 0, file);
            // Zero-filled and longer than the three bytes expected, so the text ends in a null and
            // a file that is too long shows in the count from read.
            char buffer[8] = {};
            QCOMPARE(::read(fd, buffer, sizeof buffer), ssize_t(3));
            ::close(fd);
            QCOMPARE(QByteArray(buffer), QByteArray(content));
            ::unlink(path.constData()); // QDir cannot remove a name that is not UTF-8
        }
    }

    void hugeEntryIntoStream()
    {
        TempTree tree;
        // 5368709120 bytes, more than 32 bits can hold: cut to 32 bits it would be 1073741824,
        // which the comparisons below would catch.
        const std::int64_t size = 5LL << 30;
        QVERIFY(WriteTar(tree.path(QStringLiteral("huge.tar")),
                         {TarEntry{"huge", {}, '0', {}, 0644, 1700000000, size}}));
        auto reader = OpenReader(QStringLiteral("TJclTarDecompressArchive"),
                                 tree.path(QStringLiteral("huge.tar")));
        reader->ListFiles();
        QCOMPARE(reader->Items(0)->FileSize(), size);
        CountingStream counter;
        // Sends the entry into the counter instead of a file, which is why ExtractAll needs no
        // destination. The counter is a local variable, so owns must be false or the reader would
        // delete it.
        reader->SetOnExtract(
            [&](TJclCompressionArchive &, int, QString &, TJclStream *&stream, bool &owns) {
                stream = &counter;
                owns = false;
                return true;
            });
        reader->ExtractAll();
        QCOMPARE(counter.fSize, size);
        QCOMPARE(reader->Items(0)->OperationSuccess(), osOK);
        // Linux gives the peak in KiB, so the limit is 100 MiB, or 300 MiB when ASAN_OPTIONS is
        // set. An entry of 5 GiB held in memory would break it. The peak covers the whole process,
        // so the tests that ran earlier count towards it too.
        struct rusage usage;
        ::getrusage(RUSAGE_SELF, &usage);
        QVERIFY2(usage.ru_maxrss
                     < 100 * 1024 + (qEnvironmentVariableIsSet("ASAN_OPTIONS") ? 200 * 1024 : 0),
                 qPrintable(QString::number(usage.ru_maxrss)));
    }
};

// No window system is needed. The class with Q_OBJECT is declared in a .cpp, so the moc output has
// to be included after it.
QTEST_GUILESS_MAIN(tst_SevenzipReader)
#include "tst_sevenzipreader.moc"
