// Links as the disk source shows them: a symbolic link and a freedesktop link file made side by
// side both read back as links (the waLink attribute behind the overlay, the target item, opening
// the target), and the files that look like link files but are none. Windows shortcuts built
// here from the shell link format: their reader on a table of variants and hostile files, the
// mapping of their targets onto this system, and the disk source following them.

#include "filesystem/desktoplinkfiles.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/izelvofilecontainer.h"
#include "filesystem/tshellexecuter.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvostorageoperation.h"
#include "filesystem/windowsshortcuts.h"
#include "tests/common/temptree.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Records where the view was sent.
class TLocateRecorder : public IZelvoFileContainer
{
public:
    QObject *GetParentControl() override { return nullptr; }
    bool LocateItem(TZelvoFile *folder, TZelvoFile *) override
    {
        // Each call leaves one entry, an empty string when no folder is given, so comparing the
        // whole list checks the number of calls as well as the place.
        located.append(folder ? folder->ZelvoPath() : QString());
        // Reporting success lets a caller that passes this result on count the browse as done,
        // which the Execute checks on folder links expect.
        return true;
    }
    void UpdateItem(TZelvoFile *, TZelvoUpdateType, TZelvoHighLight, qint32) override {}
    void BaseFolderChanged(TZelvoFile *, TZelvoFile *) override {}
    TZelvoFile *GetFolderItem() override { return nullptr; }
    TZelvoFile *GetDestination() override { return nullptr; }
    QObject *GetControl() override { return nullptr; }
    bool IsActive() override { return true; }

    QStringList located;
};

// The path a link leads to, or an empty string when it resolves to nothing, so a test can compare
// both outcomes with one QCOMPARE.
QString targetOf(const QString &linkPath)
{
    // The link item is a temporary that is gone after this statement. Only the resolved target is
    // kept, and a null one has to be tested before its path is read.
    const std::unique_ptr<TZelvoFile> target = ResolveLinkItem(DiskFileFromPath(linkPath).get());
    return target ? target->ZelvoPath() : QString();
}

bool isLink(const QString &path)
{
    return DiskFileFromPath(path)->GetAttributes().contains(waLink);
}

// A shortcut file in the shell link format: header, optional ID list, link info and the
// relative-path string, each written from its documented layout.
struct TShortcutParts
{
    // The four strings also decide which blocks exist: buildShortcut sets flags and writes parts
    // by whether base, share and relative are empty. A suffix alone produces no link info, since
    // it only completes a base or a share.
    QString base;   // local base path ("C:\\Docs"); empty: no volume part
    QString suffix; // common path suffix
    QString share;  // "\\\\srv\\docs"; empty: no network part
    QString relative;
    // Written only together with a base path, because the serial number sits in the volume block.
    quint32 serial = 0x1234ABCD;
    bool unicodeInfo = false;   // link info with the Unicode offsets (header 0x24)
    bool unicodeStrings = true; // string data in UTF-16
    bool idList = false;
};

// Appends the value with its lowest byte first, whatever the byte order of the machine: 0x1234ABCD
// becomes CD AB 34 12.
void put32(QByteArray &out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out.append(char(value >> (8 * i)));
}
void put16(QByteArray &out, quint16 value)
{
    out.append(char(value));
    out.append(char(value >> 8));
}
// Overwrites four bytes that must already be there. It fills in sizes and offsets that are known
// only after the data behind them has been appended, and it patches single fields of a finished
// file for the hostile cases.
void set32(QByteArray &out, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = char(value >> (8 * i));
}
// Latin-1 stands in for the code page here, so text outside it must go through the Unicode fields
// instead. The ending NUL is part of the result and counts in the sizes.
QByteArray ansiz(const QString &text)
{
    return text.toLatin1() + '\0';
}
// Each QChar is one UTF-16 code unit and is written low byte first. The end mark is a full 16-bit
// zero, so a text of 15 characters takes 32 bytes.
QByteArray unicodez(const QString &text)
{
    QByteArray out;
    for (const QChar c : text)
        put16(out, c.unicode());
    put16(out, 0);
    return out;
}

// Builds the file front to back: a fixed header of 76 bytes (0x4C), then the ID list, the link
// info and the string data, each only if its flag is set. A reader finds the later parts by adding
// up the sizes of the earlier ones, so neither the order nor a size may change alone.
QByteArray buildShortcut(const TShortcutParts &parts)
{
    // Every bit announces a part written further down under the same condition; a bit without its
    // part would make the reader take the next bytes for it. The full shortcut gets 0x1 + 0x2 +
    // 0x8 + 0x80 = 0x8B.
    quint32 flags = 0;
    if (parts.idList)
        flags |= 0x1;
    if (!parts.base.isEmpty() || !parts.share.isEmpty())
        flags |= 0x2;
    if (!parts.relative.isEmpty())
        flags |= 0x8;
    if (parts.unicodeStrings)
        flags |= 0x80;
    QByteArray out;
    put32(out, 0x4C);
    out.append(QByteArray::fromHex("0114020000000000c000000000000046"));
    put32(out, flags);
    put32(out, 0x20);                 // file attributes
    out.append(QByteArray(24, '\0')); // three file times
    put32(out, 0);                    // file size
    put32(out, 0);                    // icon index
    put32(out, 1);                    // show command
    out.append(QByteArray(12, '\0')); // hot key and reserved
    if (parts.idList) {
        QByteArray items;
        // An item's size counts its own two bytes, hence 2 + 18. With the closing zero item the
        // list is 22 bytes, and that is the number written in front of it, without the two bytes
        // of the number itself.
        put16(items, 2 + 18);
        items.append(QByteArray::fromHex("1f50e04fd020ea3a6910a2d808002b30309d")); // "my computer"
        put16(items, 0);
        put16(out, quint16(items.size()));
        out.append(items);
    }
    if (flags & 0x2) {
        // Seven fields of four bytes make 0x1C; the two Unicode offsets at 28 and 32 make it 0x24.
        // The header starts as zeros and is filled in as the data is appended, so an absent part
        // keeps offset 0.
        const quint32 headerSize = parts.unicodeInfo ? 0x24 : 0x1C;
        QByteArray info(headerSize, '\0');
        quint32 infoFlags = 0;
        if (!parts.base.isEmpty()) {
            infoFlags |= 0x1;
            // Offsets count from the start of the link info, so the current size, taken just
            // before appending, is where the next part begins. For the full shortcut the volume
            // starts at 36, right behind the header.
            set32(info, 12, quint32(info.size()));
            QByteArray volume;
            const QByteArray label = "STICK";
            // The volume block is four fields of four bytes followed by the label at 0x10. With
            // "STICK" and its NUL that is 16 + 5 + 1 = 22 bytes.
            put32(volume, 0x10 + quint32(label.size()) + 1);
            put32(volume, 2); // removable
            put32(volume, parts.serial);
            put32(volume, 0x10);
            volume.append(label + '\0');
            info.append(volume);
            set32(info, 16, quint32(info.size()));
            // With Unicode offsets present, the code page copy is only "?". A reader that took the
            // wrong copy would return that instead of the path and fail the comparison.
            info.append(ansiz(parts.unicodeInfo ? QStringLiteral("?") : parts.base));
        }
        if (!parts.share.isEmpty()) {
            infoFlags |= 0x2;
            set32(info, 20, quint32(info.size()));
            QByteArray net;
            // Five fields come before the share name, so the name starts at 0x14. For \\srv\docs
            // the block is 20 + 10 + 1 = 31 bytes.
            put32(net, 0x14 + quint32(parts.share.size()) + 1);
            put32(net, 0);
            put32(net, 0x14);
            put32(net, 0);
            put32(net, 0x20000); // WNNC_NET_LANMAN
            net.append(ansiz(parts.share));
            info.append(net);
        }
        // The suffix is written even when empty, as a lone NUL, so its offset points at a
        // terminated string in every link info built here.
        set32(info, 24, quint32(info.size()));
        info.append(ansiz(parts.unicodeInfo ? QStringLiteral("?") : parts.suffix));
        if (parts.unicodeInfo) {
            if (!parts.base.isEmpty()) {
                set32(info, 28, quint32(info.size()));
                info.append(unicodez(parts.base));
            }
            set32(info, 32, quint32(info.size()));
            info.append(unicodez(parts.suffix));
        }
        // The total size can be set only now that everything has been appended. In the full
        // shortcut it is 36 + 22 + 2 + 31 + 2 + 22 + 32 = 147 bytes.
        set32(info, 0, quint32(info.size()));
        set32(info, 4, headerSize);
        set32(info, 8, infoFlags);
        out.append(info);
    }
    if (!parts.relative.isEmpty()) {
        // String data carries a count of characters, not bytes, and no NUL; this is why the UTF-16
        // form has its last two bytes cut off. A relative path of 26 characters gives the count 26
        // and 52 bytes.
        put16(out, quint16(parts.relative.size()));
        if (parts.unicodeStrings)
            out.append(unicodez(parts.relative).chopped(2));
        else
            out.append(parts.relative.toLatin1());
    }
    return out;
}

// A shortcut with every optional part, 301 bytes long: the header to 76, the ID list to 100, the
// link info to 247, then the relative path. The hostile cases patch it at fixed places, so
// changing a part here can move their targets.
TShortcutParts fullShortcut()
{
    TShortcutParts parts;
    // No backslash at the end, so the reader has to put one between base and suffix; the first row
    // of shortcutVariants_data covers a base that already ends in one.
    parts.base = QStringLiteral("E:\\Reports");
    parts.suffix = QStringLiteral("2024\\annual.txt");
    parts.share = QStringLiteral("\\\\srv\\docs");
    parts.relative = QStringLiteral("..\\Reports\\2024\\annual.txt");
    parts.unicodeInfo = true;
    parts.idList = true;
    return parts;
}

} // namespace

// Lets the test tables carry the struct in a column. The macro has to stand at global scope, after
// the anonymous namespace is closed.
Q_DECLARE_METATYPE(TShortcutParts)

class TestDesktopLinks : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot once before the others, so the disk source is set up before any test
    // asks it for an item.
    void initTestCase() { InitializeDiskFiles(); }

    void bothKindsReadBackAsLinks()
    {
        TempTree tree;
        const QString file = tree.file(QStringLiteral("docs/annual report.txt"), "figures");
        // The space and the # are deliberate test input: in a URL a bare # starts a fragment, so
        // this name comes back whole only if the link file escapes and unescapes it.
        const QString folder = tree.folder(QStringLiteral("docs/2024 #1"));
        tree.folder(QStringLiteral("links"));

        const QString symFile = tree.path(QStringLiteral("links/annual report.txt"));
        const QString symFolder = tree.path(QStringLiteral("links/2024 #1"));
        QCOMPARE(::symlink(QFile::encodeName(file).constData(), QFile::encodeName(symFile)), 0);
        QCOMPARE(::symlink(QFile::encodeName(folder).constData(), QFile::encodeName(symFolder)), 0);
        const QString linkFile = tree.path(QStringLiteral("links/annual report.desktop"));
        const QString linkFolder = tree.path(QStringLiteral("links/2024 #1.desktop"));
        QString error;
        QVERIFY2(WriteDesktopLinkFile(linkFile, file, QStringLiteral("annual report"), &error),
                 qPrintable(error));
        QVERIFY(WriteDesktopLinkFile(linkFolder, folder, QStringLiteral("2024 #1")));

        // Both kinds carry the link attribute and lead to their targets.
        for (const QString &link : {symFile, linkFile}) {
            QVERIFY2(isLink(link), qPrintable(link));
            QCOMPARE(targetOf(link), file);
        }
        for (const QString &link : {symFolder, linkFolder}) {
            QVERIFY2(isLink(link), qPrintable(link));
            QCOMPARE(targetOf(link), folder);
        }
        // The link file is a file in its own right: it is no folder and has its own size.
        const std::unique_ptr<TZelvoDiskFile> linkItem = DiskFileFromPath(linkFolder);
        // Checked on the link that leads to a folder, where an item that took over its target's
        // nature would show up as a folder.
        QVERIFY(!linkItem->IsFolder());
        QVERIFY(!linkItem->IsSymLink());
        QVERIFY(linkItem->IsDesktopLink());

        // Made again at the same place: refused, the first link kept.
        QVERIFY(!WriteDesktopLinkFile(linkFile, folder, QStringLiteral("x"), &error));
        QVERIFY(!error.isEmpty());
        // The refused call named the folder as target, so still reading the file here proves that
        // the old content was not overwritten.
        QCOMPARE(targetOf(linkFile), file);

        // The target gone: still a link, leading nowhere.
        QVERIFY(QFile::remove(file));
        // Being a link is a property of the link file alone; only resolving it depends on the
        // target. A view can therefore still mark a broken link.
        QVERIFY(isLink(linkFile));
        QCOMPARE(targetOf(linkFile), QString());
    }

    void opensTheTarget()
    {
        TempTree tree;
        const QString file = tree.file(QStringLiteral("docs/letter.odt"), "x");
        const QString folder = tree.folder(QStringLiteral("docs/old"));
        const QString linkFile = tree.path(QStringLiteral("letter.desktop"));
        const QString linkFolder = tree.path(QStringLiteral("old.desktop"));
        QVERIFY(WriteDesktopLinkFile(linkFile, file, QStringLiteral("letter")));
        QVERIFY(WriteDesktopLinkFile(linkFolder, folder, QStringLiteral("old")));

        // A link to a folder browses the view there.
        TLocateRecorder view;
        QVERIFY(DiskFileFromPath(linkFolder)->Execute(nullptr, &view, otCopy));
        QCOMPARE(view.located, QStringList{folder});

        // A link to a file has the desktop open the file, not the link file.
        std::mutex lock;
        // Kept as raw bytes, since the run function receives the path in the file system's
        // encoding; the comparison below encodes the expected path the same way.
        QByteArray opened;
        TShellExecuter::SetRunFunction(
            [&lock, &opened](const QByteArray &path, const QStringList &, const QString &) {
                std::lock_guard guard(lock);
                opened = path;
                return true;
            });
        // Declared after lock and opened, so it runs before they are destroyed, also when a failed
        // check leaves the test early. The run function holds references to both, so live runs are
        // waited for before it is taken out.
        const auto restore = qScopeGuard([] {
            QTRY_COMPARE(TShellExecuter::LiveCount(), 0);
            TShellExecuter::SetRunFunction({});
        });
        QVERIFY(DiskFileFromPath(linkFile)->Execute(nullptr, &view, otCopy));
        // Execute can return before the run function has been called, so opened is read only once
        // no run is live any more.
        QTRY_COMPARE(TShellExecuter::LiveCount(), 0);
        std::lock_guard guard(lock);
        QCOMPARE(opened, QFile::encodeName(file));
    }

    void lookAlikesAreNoLinks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");

        // A valid link to a folder that exists. Rows using it differ from a working link only in
        // name or size, so nothing else can be the reason for the refusal.
        const QByteArray good = "[Desktop Entry]\nType=Link\nURL=file:///tmp\n";
        QTest::newRow("web address") << "site.desktop"
                                     << QByteArray("[Desktop Entry]\nType=Link\n"
                                                   "URL=https://example.org/\n");
        QTest::newRow("program") << "app.desktop"
                                 << QByteArray("[Desktop Entry]\nType=Application\nExec=true\n"
                                               "URL=file:///tmp\n");
        QTest::newRow("other group")
            << "group.desktop" << QByteArray("[Other]\nType=Link\nURL=file:///tmp\n");
        QTest::newRow("no URL") << "bare.desktop" << QByteArray("[Desktop Entry]\nType=Link\n");
        QTest::newRow("other extension") << "link.txt" << good;
        QTest::newRow("only the extension") << ".desktop" << good;
        // The padding starts a new line with #, a comment in this format, so the entry stays valid
        // and the size of more than 70 KiB alone rules it out.
        QTest::newRow("oversized") << "big.desktop" << good + QByteArray(70 * 1024, '#');
    }
    void lookAlikesAreNoLinks()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        TempTree tree;
        const QString path = tree.file(name, content);
        QVERIFY(!isLink(path));
        QCOMPARE(targetOf(path), QString());
    }

    // ---- Windows shortcuts

    void shortcutVariants_data()
    {
        QTest::addColumn<TShortcutParts>("parts");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("relative");

        TShortcutParts local;
        local.base = QStringLiteral("C:\\Docs\\");
        local.suffix = QStringLiteral("report.txt");
        QTest::newRow("local, code page") << local << "C:\\Docs\\report.txt"
                                          << ""
                                          << "";
        // Takes the first row's parts and replaces both strings. The Greek and Japanese characters
        // do not exist in Latin-1, so only the Unicode fields can carry them.
        TShortcutParts unicode = local;
        unicode.base = QStringLiteral("D:\\B\u00fccher");
        unicode.suffix = QStringLiteral("\u03a9mega \u65e5\u672c.txt");
        unicode.unicodeInfo = true;
        unicode.idList = true;
        QTest::newRow("local, Unicode offsets, ID list")
            << unicode << QStringLiteral("D:\\B\u00fccher\\\u03a9mega \u65e5\u672c.txt") << ""
            << "";
        TShortcutParts share;
        share.share = QStringLiteral("\\\\srv\\docs");
        share.suffix = QStringLiteral("letters\\may.odt");
        QTest::newRow("share") << share << ""
                               << "\\\\srv\\docs\\letters\\may.odt"
                               << "";
        TShortcutParts relative;
        relative.relative = QStringLiteral(".\\sub\\data.csv");
        QTest::newRow("relative only, UTF-16") << relative << ""
                                               << ""
                                               << ".\\sub\\data.csv";
        // The same path as in the row before, now one byte per character, so both rows must give
        // the same result and only the decoding differs.
        relative.unicodeStrings = false;
        QTest::newRow("relative only, code page") << relative << ""
                                                  << ""
                                                  << ".\\sub\\data.csv";
        QTest::newRow("all parts") << fullShortcut() << "E:\\Reports\\2024\\annual.txt"
                                   << "\\\\srv\\docs\\2024\\annual.txt"
                                   << "..\\Reports\\2024\\annual.txt";
    }
    void shortcutVariants()
    {
        QFETCH(TShortcutParts, parts);
        QFETCH(QString, local);
        QFETCH(QString, network);
        QFETCH(QString, relative);
        const QByteArray bytes = buildShortcut(parts);
        const std::optional<TWindowsShortcut> shortcut = ParseWindowsShortcut(bytes);
        QVERIFY(shortcut);
        QCOMPARE(shortcut->LocalPath, local);
        QCOMPARE(shortcut->NetworkPath, network);
        QCOMPARE(shortcut->RelativePath, relative);
        // The builder writes a volume block only with a base path, so a share or a relative path
        // alone must leave the serial number unset rather than 0.
        QCOMPARE(shortcut->VolumeSerial.has_value(), !parts.base.isEmpty());
        if (shortcut->VolumeSerial)
            QCOMPARE(*shortcut->VolumeSerial, parts.serial);

        // An independent reader of the format agrees on the files built here.
        if (local.isEmpty())
            return;
        // Only the rows with a local path get this far. A missing tool fails them instead of
        // skipping them, so the cross-check cannot drop out unnoticed.
        const QString lnkinfo = QStandardPaths::findExecutable(QStringLiteral("lnkinfo"));
        QVERIFY2(!lnkinfo.isEmpty(), "lnkinfo is not installed (package liblnk-utils)");
        TempTree tree;
        const QString file = tree.file(QStringLiteral("x.lnk"), bytes);
        QProcess reader;
        reader.start(lnkinfo, {file});
        QVERIFY(reader.waitForFinished());
        const QString report = QString::fromUtf8(reader.readAllStandardOutput());
        // The report is matched with its exact tabs and with the serial number in lower-case hex,
        // here 1234abcd, so both depend on the layout of the tool's output.
        QVERIFY2(report.contains(QStringLiteral("Local path\t\t\t: ") + local)
                     && report.contains(QStringLiteral("serial number\t\t: 0x")
                                        + QString::number(parts.serial, 16)),
                 qPrintable(report));
    }

    // Hostile and broken files: never read past their bytes (the sanitizer watches), and no
    // target from a file whose sizes or offsets leave their block.
    void hostileShortcuts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = buildShortcut(fullShortcut());
        // The result is 100. The cases below add the field's place in the link info header to it:
        // 0 size, 4 header size, 12 volume, 20 share, 28 Unicode base, 32 Unicode suffix.
        const qsizetype info = 0x4C + 2 + 22; // after the header and the ID list
        auto patched = [&good](qsizetype at, quint32 value) {
            QByteArray bytes = good;
            set32(bytes, at, value);
            return bytes;
        };
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("header cut") << good.left(40);
        QByteArray otherClass = good;
        // Byte 4 is the first byte of the class identifier, right behind the header size; the rest
        // of the file stays valid.
        otherClass[4] = 0x02;
        QTest::newRow("other class") << otherClass;
        QByteArray idList = good;
        // These two bytes are the size of the ID list, raised from 22 to 65535 in a file of 301
        // bytes.
        idList[0x4C] = char(0xFF);
        idList[0x4D] = char(0xFF);
        QTest::newRow("ID list past the end") << idList;
        QTest::newRow("link info of 4 GiB") << patched(info, 0xFFFFFFFF);
        QTest::newRow("link info header past its block") << patched(info + 4, 0x7FFFFFF0);
        // Close to the top of 32 bits, so adding the 16 bytes of volume fields wraps round to 0; a
        // bounds check done in 32-bit sums would let it pass. The share offset below does the same
        // with an added 4.
        QTest::newRow("volume past its block") << patched(info + 12, 0xFFFFFFF0);
        QTest::newRow("base path offset past its block") << patched(info + 28, 0x10000);
        // As an unsigned number this lies far past the block, but as a signed one it is negative
        // and would slip under a plain "less than size" test.
        QTest::newRow("suffix offset negative as signed") << patched(info + 32, 0x80000000);
        QTest::newRow("share offset past its block") << patched(info + 20, 0xFFFFFFFC);
        QByteArray noEnd = good;
        // Two bytes are enough, as the block is 147 long. The uchar casts matter: 147 is above 127
        // and would turn negative through a signed char.
        const quint32 infoSize = quint32(uchar(good[info])) | quint32(uchar(good[info + 1])) << 8;
        // The suffix's last NUL gone: the string would run into the string data.
        noEnd[info + infoSize - 1] = 'x';
        noEnd[info + infoSize - 2] = 'x';
        QTest::newRow("Unicode suffix without its end") << noEnd;
        QByteArray longString = good;
        // The character count directly follows the link info. It now promises 131070 bytes of
        // UTF-16 where 52 are left.
        longString[info + infoSize] = char(0xFF);
        longString[info + infoSize + 1] = char(0xFF);
        QTest::newRow("relative path of 65535 characters") << longString;
        TShortcutParts nothing;
        // A well-formed header with no target part behind it: it is refused because it leads
        // nowhere, not because it is damaged.
        QTest::newRow("no target named") << buildShortcut(nothing);
    }
    void hostileShortcuts()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!ParseWindowsShortcut(bytes));
    }

    void truncatedAndMutatedShortcuts()
    {
        const QByteArray good = buildShortcut(fullShortcut());
        // Shows that the uncut file is accepted; without this, a reader that refused everything
        // would pass the loop below.
        QVERIFY(ParseWindowsShortcut(good));
        // Every cut loses a part that the flags announce.
        for (qsizetype length = 0; length < good.size(); ++length)
            QVERIFY2(!ParseWindowsShortcut(good.left(length)), qPrintable(QString::number(length)));
        // Random bytes changed: whatever comes of it stays inside the file.
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        // The seed is new on each run and is printed, so a failing round can be repeated by
        // putting the number in place of the generated one.
        qInfo("seed %u", seed);
        for (int round = 0; round < 3000; ++round) {
            QByteArray bytes = good;
            for (int change = 0, changes = 1 + random.bounded(4); change < changes; ++change)
                bytes[random.bounded(bytes.size())] = char(random.bounded(256));
            // Either outcome is fine for a changed file, since many bytes do not affect the
            // target. An accepted shortcut must still be able to name its target, as the message
            // for an unreachable one needs that name.
            if (const std::optional<TWindowsShortcut> shortcut = ParseWindowsShortcut(bytes))
                QVERIFY(!shortcut->WindowsName().isEmpty());
        }
    }

    // Targets mapped onto this system: the relative path first, a drive letter only through the
    // volume of its serial number, a share only under gio's folder of it.
    void shortcutTargetsMapped()
    {
        TempTree tree;
        const QString onStick = tree.file(QStringLiteral("stick/Reports/2024/annual.txt"), "x");
        const QString onShare = tree.file(
            QStringLiteral("gvfs/smb-share:server=srv,share=docs/2024/annual.txt"), "y");
        const QString gio = tree.path(QStringLiteral("gvfs"));
        const QString linkFolder = tree.folder(QStringLiteral("stick/Links"));
        // The matching volume is second, behind one with another serial number, so taking the
        // first volume without comparing would miss the file.
        const QList<TSerialVolume> volumes{{0x0BADF00D, tree.folder(QStringLiteral("other"))},
                                           {0x1234ABCD, tree.path(QStringLiteral("stick"))}};
        TWindowsShortcut shortcut = *ParseWindowsShortcut(buildShortcut(fullShortcut()));
        // No volumes and no gio folder are given, so only the relative path can lead there: from
        // stick/Links, ..\Reports\2024\annual.txt becomes stick/Reports/2024/annual.txt.
        QCOMPARE(MapWindowsShortcut(shortcut, linkFolder, {}, {}), onStick);
        shortcut.RelativePath = QStringLiteral("gone.txt");
        // The relative path now names a file that does not exist, so the serial number decides: E:
        // is replaced by the stick's folder. The share would be reachable too, which shows that
        // the volume comes before it.
        QCOMPARE(MapWindowsShortcut(shortcut, linkFolder, volumes, gio), onStick);
        // Only the volume with the other serial number is left in the list, so the mapping falls
        // through to the share.
        QCOMPARE(MapWindowsShortcut(shortcut, linkFolder, volumes.mid(0, 1), gio), onShare);
        // Server and share names differ in case from gio's folder name and must still match it.
        shortcut.NetworkPath = QStringLiteral("\\\\SRV\\Docs\\2024\\annual.txt");
        QCOMPARE(MapWindowsShortcut(shortcut, linkFolder, volumes.mid(0, 1), gio), onShare);
        QCOMPARE(MapWindowsShortcut(shortcut, linkFolder, volumes.mid(0, 1), {}), QString());
        // The stick is in the list again, but without a serial number nothing ties E: to it, so
        // the letter alone must not be mapped.
        shortcut.VolumeSerial.reset();
        QCOMPARE(MapWindowsShortcut(shortcut, linkFolder, volumes, {}), QString());
    }

    // The disk source shows a shortcut as a link, opens its reachable target, and names an
    // unreachable one instead of handing the shortcut's bytes to the desktop.
    void shortcutsFollowed()
    {
        TempTree tree;
        const QString file = tree.file(QStringLiteral("docs/annual.txt"), "figures");
        const QString folder = tree.folder(QStringLiteral("docs/old"));
        TShortcutParts toFile;
        // With no base or share, the file holds only the relative path, which counts from the
        // folder the shortcut lies in, here the root of the tree.
        toFile.relative = QStringLiteral("docs\\annual.txt");
        TShortcutParts toFolder;
        toFolder.relative = QStringLiteral("docs\\old");
        TShortcutParts elsewhere;
        elsewhere.base = QStringLiteral("C:\\Windows\\");
        elsewhere.suffix = QStringLiteral("notepad.exe");
        elsewhere.serial = 0xFEEDC0DE;
        const QString fileLink = tree.file(QStringLiteral("annual.txt.lnk"), buildShortcut(toFile));
        // The upper-case extension checks that shortcuts are recognised whatever the case of their
        // ending.
        const QString folderLink = tree.file(QStringLiteral("Old.LNK"), buildShortcut(toFolder));
        const QString farLink = tree.file(QStringLiteral("notepad.lnk"), buildShortcut(elsewhere));
        // The right name with other content: the extension alone must not make a file a link.
        const QString fake = tree.file(QStringLiteral("fake.lnk"), "[InternetShortcut]\n");

        for (const QString &link : {fileLink, folderLink, farLink})
            QVERIFY2(isLink(link), qPrintable(link));
        QVERIFY(!isLink(fake));
        QCOMPARE(targetOf(fileLink), file);
        QCOMPARE(targetOf(folderLink), folder);
        QCOMPARE(targetOf(farLink), QString());

        TLocateRecorder view;
        QVERIFY(DiskFileFromPath(folderLink)->Execute(nullptr, &view, otCopy));
        QCOMPARE(view.located, QStringList{folder});

        std::mutex lock;
        QList<QByteArray> opened;
        TShellExecuter::SetRunFunction(
            [&lock, &opened](const QByteArray &path, const QStringList &, const QString &) {
                std::lock_guard guard(lock);
                opened << path;
                return true;
            });
        QStringList messages;
        TZelvoStorageDialogs dialogs;
        dialogs.ShowMessage = [&messages](const QString &text, TMsgDlgType) {
            messages << text;
        };
        SetStorageDialogs(dialogs);
        // Declared after opened and messages, as both callbacks write to them by reference; it
        // takes the callbacks out before those lists are destroyed.
        const auto restore = qScopeGuard([] {
            QTRY_COMPARE(TShellExecuter::LiveCount(), 0);
            TShellExecuter::SetRunFunction({});
            SetStorageDialogs({});
        });
        QVERIFY(DiskFileFromPath(fileLink)->Execute(nullptr, &view, otCopy));
        QTRY_COMPARE(TShellExecuter::LiveCount(), 0);
        QVERIFY(!DiskFileFromPath(farLink)->Execute(nullptr, &view, otCopy));
        // One message in total: the reachable link must not have caused any, and the unreachable
        // one must not report twice.
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().contains(QStringLiteral("C:\\Windows\\notepad.exe")),
                 qPrintable(messages.first()));
        std::lock_guard guard(lock);
        // Exactly one entry also shows that the unreachable shortcut started nothing, neither its
        // target nor the .lnk file itself.
        QCOMPARE(opened, QList<QByteArray>{QFile::encodeName(file)});
    }

    void specialEntriesAreNotRead()
    {
        // A FIFO with the link file's name would hold a reader forever.
        TempTree tree;
        const QString fifo = tree.path(QStringLiteral("pipe.desktop"));
        // Mode 0600 lets the owner read the pipe, so a refusal cannot come from missing rights.
        // Opening a FIFO for reading waits for a writer, so the kind of entry has to be checked
        // before it is opened.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(!isLink(fifo));
        const QString shortcutFifo = tree.path(QStringLiteral("pipe.lnk"));
        QCOMPARE(::mkfifo(QFile::encodeName(shortcutFifo).constData(), 0600), 0);
        QVERIFY(!isLink(shortcutFifo));
        // The name fits a link file, but a folder has no content to read as one and must stay a
        // plain folder.
        const QString folder = tree.folder(QStringLiteral("folder.desktop"));
        QVERIFY(!isLink(folder));
    }
};

QTEST_GUILESS_MAIN(TestDesktopLinks)
#include "tst_desktoplinks.moc"
