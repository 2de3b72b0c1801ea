// The binding over libarchive on archives written by the RAR fixtures: every plain fixture also
// passes "7z t"; entries listed and extracted byte for byte, volumes followed by RAR's naming,
// and the faults: a flipped byte, a truncated archive, names that climb out, an entry flagged
// encrypted, encrypted headers, and names that are not UTF-8.
#include "archivefixtures.h"
#include "archives/library/safeextraction.h"
#include "archives/rar/tzelvorararchive.h"
#include "archives/rar/unrarbinding.h"
#include "tests/common/rarfixtures.h"
#include "tests/common/temptree.h"

#include <QDir>
#include <QDirIterator>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace RarFixtures;
using namespace Unrar;

namespace {

// The tests rely on the order: index 3 is big.bin. The folder docs has its own entry while
// docs/sub is only implied by b.txt, so extraction gives one more name than the listing. The data
// comes to 5 + 4 + 150000 + 3 = 150012 bytes, which volumes of 60000 split into three.
QList<TEntry> sampleEntries()
{
    QByteArray big(150000, Qt::Uninitialized);
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte
    // 256 is 1792 + 1, which is 1 after the cast. Data written at a wrong offset therefore shows
    // up in a comparison.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 251);
    QList<TEntry> entries;
    entries << TEntry{"docs", {}, true} << TEntry{"docs/a.txt", "alpha"}
            << TEntry{"docs/sub/b.txt", "beta"} << TEntry{"big.bin", big}
            << TEntry{"top.txt", "top"};
    return entries;
}

// Returns files and folders alike, as paths relative to root. QDirIterator promises no order,
// hence the sort before the result is compared with a literal list.
QStringList entriesBelow(const QString &root)
{
    QStringList entries;
    // Hidden and system entries are included so that a temporary file left behind by a failed
    // extraction makes the comparison fail instead of going unnoticed.
    QDirIterator it(root,
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(root).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

// The callback's record: every volume change, and the answer to a missing one.
struct TCalls
{
    // The name as the library offered it, before any replacement, paired with the mode:
    // RAR_VOL_ASK for a volume not found, RAR_VOL_NOTIFY for one being opened.
    QList<QPair<QByteArray, int>> Volumes;
    QByteArray Replacement; // written back for a missing volume; empty: refuse
    // Unpacked bytes reported so far. Nothing resets it, so a record shared by two passes holds
    // the sum of both.
    qint64 Bytes = 0;
    // Byte limit for the abort test; a negative value turns it off. The count has to exceed it, so
    // a pass delivering exactly this many bytes still completes.
    qint64 StopAfter = -1;
};

// Returning -1 refuses the volume or aborts the entry, and 0 lets the library go on. userData is
// the TCalls address given to RARSetCallback, so the record has to outlive the handle; runPass
// closes the handle before it returns.
int recordingCallback(unsigned msg, std::intptr_t userData, std::intptr_t p1, std::intptr_t p2)
{
    auto *calls = reinterpret_cast<TCalls *>(userData);
    if (msg == UCM_CHANGEVOLUME) {
        // The library's own name buffer, used in both directions. QByteArray copies the text
        // first, so Volumes keeps the name asked for even when the replacement is then written
        // over it.
        char *name = reinterpret_cast<char *>(p1);
        calls->Volumes.append({QByteArray(name), int(p2)});
        if (p2 == RAR_VOL_ASK) {
            if (calls->Replacement.isEmpty())
                return -1;
            qstrcpy(name, calls->Replacement.constData());
        }
    } else if (msg == UCM_PROCESSDATA) {
        // For this message p2 is the size of the block. It is added before the limit is tested, so
        // the block that crosses the limit is counted too.
        calls->Bytes += p2;
        if (calls->StopAfter >= 0 && calls->Bytes > calls->StopAfter)
            return -1;
    }
    return 0;
}

// Lists (mode 0) or extracts everything below out (mode 1); name -> result of the entry.
struct TPass
{
    // Result of the open call; the -1 here and in End means that the step was not reached.
    int Open = -1;
    // Result of the last header read. When a failed entry stops the pass this stays ERAR_SUCCESS,
    // because its header was read without error; look in Results for the entry's own code.
    int End = -1;
    QList<QByteArray> Names;
    // Keyed by name, so a repeated name would keep the last result, while Names holds the entries
    // in archive order.
    QMap<QByteArray, int> Results;
    QMap<QByteArray, unsigned> Flags;
    QStringList Errors;
};

// An empty out selects listing. The loop pairs one header read with one process call until the
// archive ends, a header fails, or an entry fails in a way that leaves no point in going on.
TPass runPass(const QString &archive, const QString &out, TCalls *calls = nullptr)
{
    TPass pass;
    // ArcName is a bare pointer into this array, so the array has to stay alive and unchanged
    // across the open call.
    const QByteArray path = QFile::encodeName(archive);
    RAROpenArchiveDataEx open;
    open.ArcName = path.constData();
    open.OpenMode = out.isEmpty() ? RAR_OM_LIST : RAR_OM_EXTRACT;
    HANDLE handle = RAROpenArchiveEx(&open);
    // Taken before the handle is tested, since a refused open, as with encrypted headers, reports
    // its reason nowhere else.
    pass.Open = int(open.OpenResult);
    if (!handle)
        return pass;
    // Set before the first header is read, because reading a header can already cross into the
    // next volume.
    if (calls)
        RARSetCallback(handle, &recordingCallback, std::intptr_t(calls));
    RARHeaderDataEx header;
    const QByteArray root = QFile::encodeName(out);
    for (;;) {
        pass.End = RARReadHeaderEx(handle, &header);
        if (pass.End != ERAR_SUCCESS) {
            // The end of the archive also arrives as a code other than success, but it is the
            // normal way out and adds no error text.
            if (pass.End != ERAR_END_ARCHIVE)
                pass.Errors << RARGetLastError(handle);
            break;
        }
        pass.Names << header.FileName;
        pass.Flags[header.FileName] = header.Flags;
        // Called when listing as well, with RAR_SKIP: processing the entry is what moves the
        // handle past its data to the next header.
        const int r = RARProcessFile(handle,
                                     out.isEmpty() ? RAR_SKIP : RAR_EXTRACT,
                                     out.isEmpty() ? nullptr : root.constData(),
                                     nullptr);
        pass.Results[header.FileName] = r;
        if (r != ERAR_SUCCESS)
            pass.Errors << RARGetLastError(handle);
        // A name refused for climbing out and an encrypted entry concern that entry alone, so the
        // pass goes on to the next one. Other failures, such as ERAR_BAD_DATA or ERAR_EOPEN, end
        // it, and entries after that point are missing from Names.
        if (r != ERAR_SUCCESS && r != ERAR_ECREATE && r != ERAR_MISSING_PASSWORD)
            break;
    }
    RARCloseArchive(handle);
    return pass;
}

// The marker keeps a file that could not be opened apart from an empty one when contents are
// compared.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// Tests build their archives in a TempTree of their own, so none depends on files of another. A
// slot ending in _data fills the table of rows for the test of the same name.
class tst_RarBinding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this first and skips the tests if it fails, so an unavailable library is
    // reported once and not by each test.
    void initTestCase()
    {
        QVERIFY(RarLibraryAvailable());
        QVERIFY(RARGetDllVersion() > 3);
    }

    void fixturesListAndExtractByContent_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("naming"); // -1 one file
        QTest::newRow("rar4") << int(TFormat::Rar4) << -1;
        QTest::newRow("rar5") << int(TFormat::Rar5) << -1;
        QTest::newRow("rar4 parts") << int(TFormat::Rar4) << int(TNaming::Parts);
        QTest::newRow("rar4 old naming") << int(TFormat::Rar4) << int(TNaming::OldStyle);
        QTest::newRow("rar5 parts") << int(TFormat::Rar5) << int(TNaming::Parts);
    }
    // Goes through one archive twice with the same record: first listing, then extracting. The
    // checks in between depend on that order.
    void fixturesListAndExtractByContent()
    {
        QFETCH(int, format);
        QFETCH(int, naming);
        TempTree tree;
        TOptions options;
        options.Format = TFormat(format);
        const QList<TEntry> entries = sampleEntries();
        QString first;
        int volumes = 1;
        // Any negative naming means a single file written by Write; other values are cast back to
        // TNaming for WriteVolumes.
        if (naming < 0) {
            first = tree.path(QStringLiteral("x.rar"));
            QVERIFY(Write(first, entries, options));
        } else {
            const QStringList paths = WriteVolumes(
                tree.path(QStringLiteral("x")), entries, 60000, TNaming(naming), options);
            // 150012 bytes of data at 60000 a volume make 60000 + 60000 + 30012.
            QCOMPARE(paths.size(), 3);
            first = paths.first();
            volumes = int(paths.size());
        }
        // 7z reads stored RAR and checks every CRC: the fixtures are sound archives.
        QVERIFY(
            ArchiveFixtures::Run(QStringLiteral("7z"), {QStringLiteral("t"), first}, tree.path()));

        TCalls calls;
        const TPass listed = runPass(first, QString(), &calls);
        QCOMPARE(listed.Open, ERAR_SUCCESS);
        QCOMPARE(listed.End, ERAR_END_ARCHIVE);
        QCOMPARE(listed.Names,
                 (QList<QByteArray>{"docs", "docs/a.txt", "docs/sub/b.txt", "big.bin", "top.txt"}));
        // Opening the first volume is not a change, so three volumes give two records and a single
        // file gives none. Checked before the second pass, which appends its own records to the
        // same list.
        QCOMPARE(int(calls.Volumes.size()), volumes - 1);
        for (const auto &volume : std::as_const(calls.Volumes))
            QCOMPARE(volume.second, int(RAR_VOL_NOTIFY));

        const QString out = tree.folder(QStringLiteral("out"));
        const TPass extracted = runPass(first, out, &calls);
        QCOMPARE(extracted.End, ERAR_END_ARCHIVE);
        QVERIFY2(extracted.Errors.isEmpty(), qPrintable(extracted.Errors.join(u'\n')));
        // docs/sub is here although the archive has no entry for it: the folder is created on the
        // way to b.txt.
        QCOMPARE(entriesBelow(out),
                 (QStringList{
                     "big.bin", "docs", "docs/a.txt", "docs/sub", "docs/sub/b.txt", "top.txt"}));
        for (const TEntry &entry : entries) {
            if (!entry.Directory)
                QCOMPARE(readAll(out + u'/' + QString::fromUtf8(entry.Name)), entry.Data);
        }
        // The sizes of big.bin, a.txt, b.txt and top.txt. As the record also served the listing,
        // the exact sum shows that listing delivered no data.
        QCOMPARE(calls.Bytes, qint64(150000 + 5 + 4 + 3));
    }

    // The next volume is asked for only when the one just finished says more follow.
    void threeVolumeRar5SetNeverAsksForAFourth()
    {
        TempTree tree;
        const QStringList paths
            = WriteVolumes(tree.path(QStringLiteral("x")), sampleEntries(), 60000, TNaming::Parts);
        TCalls calls;
        const TPass pass = runPass(paths.first(), tree.folder(QStringLiteral("out")), &calls);
        QCOMPARE(pass.End, ERAR_END_ARCHIVE);
        // The callback records a request before refusing it, so asking for a fourth volume would
        // add a third pair here, with RAR_VOL_ASK.
        QCOMPARE(calls.Volumes,
                 (QList<QPair<QByteArray, int>>{{QFile::encodeName(paths[1]), RAR_VOL_NOTIFY},
                                                {QFile::encodeName(paths[2]), RAR_VOL_NOTIFY}}));
    }

    // Every volume ends exactly after an entry: no entry is split, so nothing in the data asks
    // for the next volume; the end block's "more follow" alone must lead there.
    void volumeBoundaryBetweenEntries_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("naming");
        QTest::newRow("rar4 parts") << int(TFormat::Rar4) << int(TNaming::Parts);
        QTest::newRow("rar4 old naming") << int(TFormat::Rar4) << int(TNaming::OldStyle);
        QTest::newRow("rar5 parts") << int(TFormat::Rar5) << int(TNaming::Parts);
    }
    void volumeBoundaryBetweenEntries()
    {
        QFETCH(int, format);
        QFETCH(int, naming);
        TempTree tree;
        TOptions options;
        options.Format = TFormat(format);
        // 300 + 700 fill the first volume, 1000 the second, a folder and 2 files the third.
        QList<TEntry> entries;
        // The two entries of the third volume that hold data are small, so a limit of 1000 bytes
        // gives three volumes with both cuts falling between entries.
        entries << TEntry{"a.bin", QByteArray(300, 'a')} << TEntry{"b.bin", QByteArray(700, 'b')}
                << TEntry{"c.bin", QByteArray(1000, 'c')} << TEntry{"d", {}, true}
                << TEntry{"d/e.txt", "echo"} << TEntry{"f.txt", "foxtrot"};
        const QStringList paths
            = WriteVolumes(tree.path(QStringLiteral("x")), entries, 1000, TNaming(naming), options);
        QCOMPARE(paths.size(), 3);
        // Each volume holds its entries whole.
        QVERIFY(readAll(paths[0]).contains(entries[1].Data));
        QVERIFY(readAll(paths[1]).contains(entries[2].Data));
        QVERIFY(readAll(paths[2]).contains("foxtrot"));
        QVERIFY(ArchiveFixtures::Run(
            QStringLiteral("7z"), {QStringLiteral("t"), paths[0]}, tree.path()));

        TCalls calls;
        const TPass listed = runPass(paths.first(), QString(), &calls);
        QVERIFY2(listed.End == ERAR_END_ARCHIVE, qPrintable(listed.Errors.join(u'\n')));
        QCOMPARE(listed.Names,
                 (QList<QByteArray>{"a.bin", "b.bin", "c.bin", "d", "d/e.txt", "f.txt"}));
        QCOMPARE(calls.Volumes,
                 (QList<QPair<QByteArray, int>>{{QFile::encodeName(paths[1]), RAR_VOL_NOTIFY},
                                                {QFile::encodeName(paths[2]), RAR_VOL_NOTIFY}}));

        const QString out = tree.folder(QStringLiteral("out"));
        // Runs without a callback, so the library has to find the following volumes by name on its
        // own.
        const TPass extracted = runPass(paths.first(), out);
        QCOMPARE(extracted.End, ERAR_END_ARCHIVE);
        QVERIFY2(extracted.Errors.isEmpty(), qPrintable(extracted.Errors.join(u'\n')));
        QCOMPARE(entriesBelow(out),
                 (QStringList{"a.bin", "b.bin", "c.bin", "d", "d/e.txt", "f.txt"}));
        for (const TEntry &entry : std::as_const(entries)) {
            if (!entry.Directory)
                QCOMPARE(readAll(out + u'/' + QString::fromUtf8(entry.Name)), entry.Data);
        }

        // The second volume missing: asked for at the boundary, and a refusal fails the pass
        // rather than passing for the archive's end.
        QVERIFY(QFile::remove(paths[1]));
        // Its empty Replacement makes the callback answer the request with -1.
        TCalls refuse;
        const TPass refused
            = runPass(paths.first(), tree.folder(QStringLiteral("refused")), &refuse);
        QCOMPARE(refuse.Volumes,
                 (QList<QPair<QByteArray, int>>{{QFile::encodeName(paths[1]), RAR_VOL_ASK}}));
        QCOMPARE(refused.Names, (QList<QByteArray>{"a.bin", "b.bin"}));
        // b.bin is complete in the first volume, so the error comes from reading the next header
        // and lands in End, not in the result of an entry.
        QCOMPARE(refused.End, ERAR_EOPEN);
    }

    // A last volume shorter than libarchive's 512-byte look-ahead for the next signature, with
    // the entry before it continuing into it or not.
    void shortLastVolume_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("split"); // bytes of the last entry in the last volume
        QTest::newRow("rar4 inside an entry") << int(TFormat::Rar4) << 100;
        QTest::newRow("rar5 inside an entry") << int(TFormat::Rar5) << 100;
        QTest::newRow("rar5 between entries") << int(TFormat::Rar5) << 0;
    }
    void shortLastVolume()
    {
        QFETCH(int, format);
        QFETCH(int, split);
        TempTree tree;
        TOptions options;
        options.Format = TFormat(format);
        // With split 100 the entry has 1100 bytes: 1000 fill the first volume and 100 go to the
        // second. With split 0 it fills the first volume exactly, and last.txt is added so that a
        // second one exists.
        QByteArray data(1000 + split, Qt::Uninitialized);
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i * 13 + i / 7);
        QList<TEntry> entries{TEntry{"first.bin", data}};
        if (split == 0)
            entries << TEntry{"last.txt", "last"};
        const QStringList paths
            = WriteVolumes(tree.path(QStringLiteral("x")), entries, 1000, TNaming::Parts, options);
        QCOMPARE(paths.size(), 2);
        // The size on disk, headers included, has to stay under the look-ahead, or the test would
        // no longer reach the case it is for.
        QVERIFY(QFileInfo(paths[1]).size() < 512);
        const QString out = tree.folder(QStringLiteral("out"));
        const TPass pass = runPass(paths.first(), out);
        QVERIFY2(pass.End == ERAR_END_ARCHIVE, qPrintable(pass.Errors.join(u'\n')));
        QCOMPARE(readAll(out + QStringLiteral("/first.bin")), data);
        if (split == 0)
            QCOMPARE(readAll(out + QStringLiteral("/last.txt")), QByteArray("last"));
    }

    void missingMiddleVolume()
    {
        TempTree tree;
        TOptions options;
        options.Format = TFormat::Rar4;
        const QStringList paths = WriteVolumes(
            tree.path(QStringLiteral("x")), sampleEntries(), 60000, TNaming::OldStyle, options);
        const QString moved = tree.path(QStringLiteral("elsewhere.bin"));
        // Renamed rather than removed, because the second half of the test hands this file back as
        // the answer.
        QVERIFY(QFile::rename(paths[1], moved));

        // Refused: the entry spanning it fails with nothing written.
        TCalls refuse;
        QString out = tree.folder(QStringLiteral("refused"));
        TPass pass = runPass(paths.first(), out, &refuse);
        QCOMPARE(refuse.Volumes.size(), 1);
        QCOMPARE(refuse.Volumes[0],
                 (QPair<QByteArray, int>{QFile::encodeName(paths[1]), RAR_VOL_ASK}));
        // big.bin starts in the first volume after the 9 bytes of a.txt and b.txt, so its header
        // is read without trouble and processing fails where the data continues. That code stops
        // the pass, so top.txt is not reached.
        QCOMPARE(pass.Results.value("big.bin"), ERAR_EOPEN);
        QCOMPARE(entriesBelow(out),
                 (QStringList{"docs", "docs/a.txt", "docs/sub", "docs/sub/b.txt"}));

        // Answered with the moved file: the set goes on from it.
        TCalls answer;
        // The callback would give this same answer to any further request. The third volume still
        // lies under its own name in the set.
        answer.Replacement = QFile::encodeName(moved);
        out = tree.folder(QStringLiteral("answered"));
        pass = runPass(paths.first(), out, &answer);
        QCOMPARE(pass.End, ERAR_END_ARCHIVE);
        QCOMPARE(readAll(out + QStringLiteral("/big.bin")), sampleEntries()[3].Data);
        QCOMPARE(readAll(out + QStringLiteral("/top.txt")), QByteArray("top"));
    }

    void faults()
    {
        TempTree tree;
        const QList<TEntry> entries = sampleEntries();
        // A flipped byte inside big.bin's stored data.
        for (const TFormat format : {TFormat::Rar4, TFormat::Rar5}) {
            TOptions options;
            options.Format = format;
            const QString archive = tree.path(QStringLiteral("flipped.rar"));
            QVERIFY(Write(archive, entries, options));
            QByteArray bytes = readAll(archive);
            // indexOf gives -1 when the bytes are absent, which makes this 4, so the check below
            // rejects it. The added 5 moves the change inside the matched run.
            const qsizetype at = bytes.indexOf(entries[3].Data.mid(1000, 32)) + 5;
            QVERIFY(at > 5);
            // An exclusive or with a nonzero mask changes the byte whatever its value was; the
            // length stays the same, so only the checksum can tell.
            bytes[at] = char(bytes[at] ^ 0x40);
            QFile file(archive);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            file.close();
            const QString out = tree.folder(QStringLiteral("flip"));
            // A file already at the target has to survive a failed extraction with its content
            // intact. It is written anew for the second format, which uses the same folder.
            tree.file(QStringLiteral("flip/big.bin"), "the user's own");
            const TPass pass = runPass(archive, out);
            QCOMPARE(pass.Results.value("big.bin"), ERAR_BAD_DATA);
            QCOMPARE(readAll(out + QStringLiteral("/big.bin")), QByteArray("the user's own"));
            QVERIFY(!entriesBelow(out).join(u' ').contains(QLatin1String(".zelvo-extract")));
        }

        // Truncated in the middle of big.bin: the listing does not end as an archive's end.
        const QString truncated = tree.path(QStringLiteral("cut.rar"));
        QVERIFY(Write(truncated, entries));
        // The entries before big.bin hold 9 bytes, so a cut at 50000 falls well inside its 150000
        // bytes.
        QFile::resize(truncated, 50000);
        const TPass cut = runPass(truncated, QString());
        // End would still be ERAR_SUCCESS if an entry's processing had stopped the pass, so this
        // also requires the failure to come from reading a header.
        QVERIFY(cut.End != ERAR_SUCCESS && cut.End != ERAR_END_ARCHIVE);
    }

    void namesThatClimbOutAndNamesThatAreNotUtf8()
    {
        TempTree tree;
        // E9 followed by a space is an incomplete UTF-8 sequence, and FF occurs nowhere in UTF-8,
        // so each of the two bytes is invalid by itself.
        const QByteArray raw("caf\xE9 \xFF.txt");
        const QString archive = tree.path(QStringLiteral("names.rar"));
        TOptions options;
        options.Format = TFormat::Rar4;
        QVERIFY(Write(archive,
                      {TEntry{"../evil", "evil"},
                       TEntry{"/abs/x", "abs"},
                       TEntry{raw, "latin"},
                       TEntry{"\xC3\xBC/ok.txt", "utf16", false, false, 0, true}},
                      options));
        // One level deeper than usual, so that "../evil" would land in out/evil, still within the
        // temporary tree, where the test can look for it.
        const QString out = tree.folder(QStringLiteral("out/in"));
        const TPass pass = runPass(archive, out);
        QCOMPARE(pass.Results.value("../evil"), ERAR_ECREATE);
        QVERIFY(!QFile::exists(tree.path(QStringLiteral("out/evil"))));
        // The leading slash is dropped and the absolute name ends up below the destination.
        QCOMPARE(readAll(out + QStringLiteral("/abs/x")), QByteArray("abs"));
        // Qt's file names cannot carry these bytes: read and remove the file by its bytes.
        const QByteArray rawPath = QFile::encodeName(out) + '/' + raw;
        const int fd = ::open(rawPath.constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        // Zero-filled and larger than the five bytes read, so the content is terminated and can be
        // turned into a QByteArray directly.
        char content[16] = {};
        QCOMPARE(::read(fd, content, sizeof content), ssize_t(5));
        ::close(fd);
        QCOMPARE(QByteArray(content), QByteArray("latin"));
        QCOMPARE(::unlink(rawPath.constData()), 0);
        QCOMPARE(readAll(out + QString::fromUtf8("/\xC3\xBC/ok.txt")), QByteArray("utf16"));
        QCOMPARE(pass.Names, (QList<QByteArray>{"../evil", "/abs/x", raw, "\xC3\xBC/ok.txt"}));
        // The text form keeps the bytes: back to the same bytes, shown with U+FFFD.
        RARHeaderDataEx header;
        const QByteArray path = QFile::encodeName(archive);
        RAROpenArchiveDataEx open;
        open.ArcName = path.constData();
        HANDLE handle = RAROpenArchiveEx(&open);
        QVERIFY(handle);
        // Stops after the third entry, the one with the raw name. Skipping its data leaves header
        // as it was read, so the checks below see that name.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(RARReadHeaderEx(handle, &header), ERAR_SUCCESS);
            RARProcessFile(handle, RAR_SKIP, nullptr, nullptr);
        }
        QCOMPARE(Archives::SevenzipNameBytes(header.FileNameW), raw);
        QCOMPARE(Archives::SevenzipDisplayName(header.FileNameW),
                 QString::fromUtf8("caf\xEF\xBF\xBD \xEF\xBF\xBD.txt"));
        RARCloseArchive(handle);
    }

    void encryption()
    {
        TempTree tree;
        TOptions options;
        options.Format = TFormat::Rar4;
        const QString archive = tree.path(QStringLiteral("entry.rar"));
        // The fourth field of an entry is the encrypted flag, which comes back as RHDF_ENCRYPTED
        // in the header.
        QVERIFY(Write(archive,
                      {TEntry{"plain1.txt", "one"},
                       TEntry{"secret.txt", "not really secret", false, true},
                       TEntry{"plain2.txt", "two"}},
                      options));
        const QString out = tree.folder(QStringLiteral("out"));
        const TPass pass = runPass(archive, out);
        QVERIFY(pass.Flags.value("secret.txt") & RHDF_ENCRYPTED);
        QCOMPARE(pass.Results.value("secret.txt"), ERAR_MISSING_PASSWORD);
        // Exactly one error: both plain entries succeeded, and the archive was read to its end
        // after the refused one.
        QCOMPARE(pass.Errors, QStringList{DecryptionUnsupportedText()});
        QCOMPARE(entriesBelow(out), (QStringList{"plain1.txt", "plain2.txt"}));
        QCOMPARE(readAll(out + QStringLiteral("/plain2.txt")), QByteArray("two"));

        for (const TFormat format : {TFormat::Rar4, TFormat::Rar5}) {
            options.Format = format;
            options.HeaderEncrypted = true;
            const QString headers = tree.path(QStringLiteral("headers.rar"));
            QVERIFY(Write(headers, {TEntry{"a.txt", "a"}}, options));
            // Encrypted headers hide even the names, so the refusal has to come from opening the
            // archive, before there is an entry to blame.
            QCOMPARE(runPass(headers, QString()).Open, ERAR_MISSING_PASSWORD);
        }
    }

    void abortMidEntry()
    {
        TempTree tree;
        const QString archive = tree.path(QStringLiteral("big.rar"));
        QVERIFY(Write(archive, {TEntry{"big.bin", QByteArray(4 << 20, 'b')}}));
        TCalls calls;
        // 1048576 of the 4194304 bytes, so the callback aborts when part of the entry has been
        // unpacked and part is still to come.
        calls.StopAfter = 1 << 20;
        const QString out = tree.folder(QStringLiteral("out"));
        const TPass pass = runPass(archive, out, &calls);
        QCOMPARE(pass.Results.value("big.bin"), ERAR_UNKNOWN);
        // Neither a shortened big.bin nor a temporary file may remain.
        QCOMPARE(entriesBelow(out), QStringList());
    }

    void volumeNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("newNumbering");
        QTest::addColumn<QString>("next");
        QTest::newRow("part") << "/a/x.part1.rar" << true << "/a/x.part2.rar";
        // The leading zero belongs to the number's width: 09 becomes 10 in the same two places,
        // whereas 9 in the next row has to grow by a digit.
        QTest::newRow("part width") << "/a/x.part09.rar" << true << "/a/x.part10.rar";
        QTest::newRow("part grows") << "/a/x.part9.rar" << true << "/a/x.part10.rar";
        QTest::newRow("old first") << "/a/x.rar" << false << "/a/x.r00";
        QTest::newRow("old next") << "/a/x.r00" << false << "/a/x.r01";
        // In the old naming two digits are all there is, so after 99 the letter moves on and the
        // digits start again at 00.
        QTest::newRow("old carry") << "/a/x.r99" << false << "/a/x.s00";
        QTest::newRow("numeric") << "/a/x.001" << false << "/a/x.002";
    }
    void volumeNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, newNumbering);
        QFETCH(QString, next);
        QCOMPARE(QString::fromUtf8(NextVolumeName(name.toUtf8(), newNumbering)), next);
    }

    void nextRarVolumeName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("next");
        // Unlike NextVolumeName, this function also gets an index. It supplies the number when the
        // name has no digit run to count up: backup.rar with 12 gives backup.R12.
        QTest::newRow("disk1") << "/arc/disk1.rar" << 0 << "/arc/disk2.rar";
        QTest::newRow("part9") << "/arc/archive.part9.rar" << 0 << "/arc/archive.part10.rar";
        QTest::newRow("no digit") << "/arc/backup.rar" << 0 << "/arc/backup.R00";
        QTest::newRow("R00 keeps width") << "/arc/backup.R00" << 1 << "/arc/backup.R01";
        QTest::newRow("001") << "/arc/x.001" << 0 << "/arc/x.002";
        QTest::newRow("09") << "/arc/x.09" << 0 << "/arc/x.10";
        // Here a run of nines grows by a digit, unlike the carry from r99 to s00 above.
        QTest::newRow("99") << "/arc/x.99" << 0 << "/arc/x.100";
        // A digit run that makes up the whole base name is not taken for a volume number, so the
        // index 3 is used and 2024 stays.
        QTest::newRow("run at name start") << "/arc/2024.rar" << 3 << "/arc/2024.R03";
        QTest::newRow("digits in folder only") << "/arc9/backup.rar" << 12 << "/arc9/backup.R12";
    }
    void nextRarVolumeName()
    {
        QFETCH(QString, name);
        QFETCH(int, index);
        QFETCH(QString, next);
        QCOMPARE(NextRarVolumeName(name, index), next);
    }

    void numericExtension_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("numeric");
        QTest::newRow(".001") << "/a/backup.001" << true;
        QTest::newRow(".7") << "/a/x.7" << true;
        QTest::newRow(".rar") << "/a/x.rar" << false;
        QTest::newRow(".r01") << "/a/x.r01" << false;
        QTest::newRow("empty") << "/a/x." << false;
        // The dot has to be looked for in the file name alone; taken from the whole path, the text
        // after it would be "1/x".
        QTest::newRow("dot in folder") << "/a.1/x" << false;
        // U+0661 is a digit to Unicode, and QChar::isDigit accepts it, but only 0 to 9 count here.
        QTest::newRow("arabic digits") << QString::fromUtf8("/a/x.\xD9\xA1") << false;
    }
    void numericExtension()
    {
        QFETCH(QString, path);
        QFETCH(bool, numeric);
        QCOMPARE(IsNumericExtension(path), numeric);
    }
};

// A QCoreApplication is enough, so the test runs without a display. The moc include after it is
// needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_RarBinding)
#include "tst_rarbinding.moc"
