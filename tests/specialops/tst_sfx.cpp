// Self-extracting archives: the stub's fields and icon slot as the operation fills them, which
// selections the operation takes, the archives it refuses, the copy that writes stub and archive
// as one file, and the built extractor itself run on archives made here by zip, 7z and Python,
// friendly and hostile.

#include "archives/ftp/tzelvoftpconfig.h"
#include "archives/ftp/tzelvoftpfolder.h"
#include "archives/ftp/tzelvoftpsite.h"
#include "archives/storage/tzelvo7ziparchive.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "operations/filecopyfaults.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoprocess.h"
#include "operations/zelvooperationhooks.h"
#include "platform/rawfiles.h"
#include "specialops/sfxpatch.h"
#include "specialops/sfxstub/sfxlayout.h"
#include "specialops/tzelvocreatesfxoperation.h"
#include "tests/common/archivefolders.h"
#include "tests/common/fakedesktop.h"
#include "tests/common/ftptestserver.h"
#include "tests/common/scratchvolume.h"
#include "tests/common/temptree.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kStub = QStringLiteral(ZELVO_SFX_STUB);

// Makes a zip with Python's zipfile from a description: {"path", "entries": [{"name", "file"
// (whose bytes it holds) or "text", "method" (stored, deflated, bzip2), "mode"}], "many": n}.
const char kMakeZip[] = R"(
import json, sys, zipfile
spec = json.load(sys.stdin)
methods = {"stored": zipfile.ZIP_STORED, "deflated": zipfile.ZIP_DEFLATED,
           "bzip2": zipfile.ZIP_BZIP2}
with zipfile.ZipFile(spec["path"], "w", allowZip64=True) as z:
    for e in spec.get("entries", []):
        info = zipfile.ZipInfo(e["name"], (2024, 5, 6, 7, 8, 10))
        info.compress_type = methods[e.get("method", "deflated")]
        info.create_system = 3
        info.external_attr = e.get("mode", 0o100644) << 16
        data = open(e["file"], "rb").read() if "file" in e else e.get("text", "").encode()
        z.writestr(info, data)
    for i in range(spec.get("many", 0)):
        info = zipfile.ZipInfo("many/%06d" % i, (2024, 5, 6, 7, 8, 10))
        info.create_system = 3
        info.external_attr = 0o100644 << 16
        z.writestr(info, b"%d" % i)
)";

struct TZipEntry
{
    QString Name;
    QByteArray Data;
    QString Method = QStringLiteral("deflated");
    int Mode = 0100644;
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString &path, const QByteArray &bytes, mode_t mode = 0644)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

mode_t modeOf(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// Text that deflate shrinks, different for each seed.
QByteArray textOf(qsizetype size, quint32 seed)
{
    static const QList<QByteArray> words
        = {"archive ", "folder ", "photo ", "zelvo ", "run\n", "extract ", "stub ", "data "};
    QRandomGenerator generator(seed);
    QByteArray text;
    text.reserve(size + 16);
    while (text.size() < size)
        text += words.at(int(generator.bounded(quint32(words.size()))));
    text.truncate(size);
    return text;
}

bool makeZip(const QString &path, const QList<TZipEntry> &entries, int many = 0)
{
    QTemporaryDir data;
    QJsonArray list;
    int index = 0;
    for (const TZipEntry &entry : entries) {
        QJsonObject object{{"name", entry.Name}, {"method", entry.Method}, {"mode", entry.Mode}};
        const QString file = data.filePath(QString::number(index++));
        if (!writeFile(file, entry.Data))
            return false;
        object.insert(QStringLiteral("file"), file);
        list.append(object);
    }
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(kMakeZip)});
    python.write(QJsonDocument(QJsonObject{{"path", path}, {"entries", list}, {"many", many}})
                     .toJson(QJsonDocument::Compact));
    python.closeWriteChannel();
    if (!python.waitForFinished(300000) || python.exitCode() != 0) {
        qWarning("python: %s", python.readAllStandardError().constData());
        return false;
    }
    return true;
}

// A tool's run: exit code (-1 when it did not end normally), its output and its errors.
struct TRun
{
    int Code = -1;
    QByteArray Out;
    QByteArray Err;
};

TRun runProgram(const QString &program,
                const QStringList &arguments,
                const QString &folder = QString(),
                const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    TRun run;
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.Code = process.exitCode();
    run.Out = process.readAllStandardOutput();
    run.Err = process.readAllStandardError();
    return run;
}

// The files, folders and links below root with their bytes and modes, by relative path.
QMap<QString, QPair<QByteArray, mode_t>> treeOf(const QString &root)
{
    QMap<QString, QPair<QByteArray, mode_t>> tree;
    QDirIterator it(root,
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const mode_t mode = modeOf(path);
        tree.insert(QDir(root).relativeFilePath(path),
                    {S_ISREG(mode) ? readFile(path) : QByteArray(), mode & (S_IFMT | 0777)});
    }
    return tree;
}

// A buffer shaped like the stub: its three markers and the icon slot amid filler bytes.
QByteArray syntheticStub(bool withX = true, bool withY = true, bool withZ = true)
{
    QByteArray stub(4000, '\x7f');
    if (withX)
        stub.replace(100, 4, "XXXX");
    if (withY)
        stub.replace(200, 4, "YYYY");
    if (withZ)
        stub.replace(300, 4, "ZZZZ");
    QByteArray name;
    for (const char c : QByteArrayView("MAINICON"))
        name.append(c).append('\0');
    stub.replace(1000, name.size(), name);
    return stub;
}

// An icon file: the directory, then one image of each size given, each with its width at byte 4
// of its data and filled with its own byte; padded (or cut) to total when it is given.
QByteArray iconFile(const QList<QPair<int, int>> &images, qsizetype total = -1, int offsetShift = 0)
{
    QByteArray icon(6 + 16 * images.size(), '\0');
    qToLittleEndian<quint16>(1, icon.data() + 2);
    qToLittleEndian<quint16>(quint16(images.size()), icon.data() + 4);
    QByteArray data;
    for (int i = 0; i < images.size(); ++i) {
        const auto [width, size] = images.at(i);
        char *entry = icon.data() + 6 + 16 * i;
        entry[0] = char(width);
        entry[1] = char(width);
        qToLittleEndian<quint32>(quint32(size), entry + 8);
        qToLittleEndian<quint32>(quint32(icon.size() + data.size() + (i == 0 ? offsetShift : 0)),
                                 entry + 12);
        QByteArray image(size, char('a' + i));
        image[4] = char(width);
        data += image;
    }
    icon += data;
    if (total >= 0)
        icon = icon.leftJustified(total, 'p', true);
    return icon;
}

} // namespace

class tst_SFX : public QObject
{
    Q_OBJECT

    QTemporaryDir fSettings;

    struct TOutcome
    {
        TZelvoOperationResult Result = orSuccess;
        QStringList Messages;
        QList<TConfirmationType> Asked;
    };

    // Makes the zip at zipPath into destinationFolder with the operation as the dialog would.
    TOutcome create(const QString &zipPath,
                    const QString &destinationFolder,
                    const TSFXFrameValues &values = {},
                    const QString &stubFile = kStub,
                    QList<TConfirmationResult> confirmations = {})
    {
        TOutcome outcome;
        SetShowConfirmationHook([&](TConfirmationType type,
                                    TZelvoFile *,
                                    TZelvoFile *,
                                    bool *,
                                    TZelvoOperationType,
                                    TConfirmationResults) {
            outcome.Asked << type;
            return confirmations.isEmpty() ? crOneYes : confirmations.takeFirst();
        });
        const auto message = [&](const QString &text) {
            outcome.Messages << text;
            return int(mrOk);
        };
        SetMessageDlgHook(
            [&](const QString &text, TMsgDlgType, TMsgDlgButtons, int) { return message(text); });
        SetMessageDlgCheckHook(
            [&](const QString &text, TMsgDlgType, TMsgDlgButtons, int, const QString &, bool &) {
                return message(text);
            });
        auto *process = new TZelvoProcess(nullptr, nullptr);
        auto *operation = static_cast<TZelvoCreateSFXOperation *>(
            ZelvoOperationClass<TZelvoCreateSFXOperation>().Create(process));
        operation->SetOperationType(otCreateSFX);
        operation->SetDestinationSpecification(QStringLiteral("*.run"));
        operation->SetChoices(values);
        operation->SetStubFile(stubFile);
        const QFileInfo zip(zipPath);
        TZelvoFolder *source = DiskFolderFromPath(zip.path());
        source->AddFile(DiskFileFromPath(zip.absoluteFilePath()).release(), false);
        operation->SetSourceFolder(source);
        operation->SetDestinationFolder(DiskFolderFromPath(destinationFolder));
        process->SetState(psRunning);
        outcome.Result = operation->Prepare();
        if (outcome.Result == orSuccess)
            outcome.Result = operation->Execute();
        delete process;
        ClearOperationHooks();
        return outcome;
    }

    // The stub patched for the choices, followed by the zip's bytes: an archive made without the
    // operation's check, as one could come from elsewhere.
    static bool
    assemble(const QString &zipPath, const QString &runPath, const TSFXFrameValues &values = {})
    {
        QByteArray stub = readFile(kStub);
        TZelvoCreateSFXOperation operation(nullptr);
        operation.SetChoices(values);
        bool refused = false;
        operation.PatchStub(stub, refused, QByteArray());
        return writeFile(runPath, stub + readFile(zipPath), 0755);
    }

    static TSFXFrameValues extractTo(const QString &folder, bool readme = false)
    {
        TSFXFrameValues values;
        values.Extractdir = folder;
        values.Autostarttextfile = readme;
        return values;
    }

    // The environment of a run: no display, a temporary folder of the test's own.
    static QProcessEnvironment quietEnvironment(const QString &temporary = QString())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (!temporary.isEmpty())
            environment.insert(QStringLiteral("TMPDIR"), temporary);
        return environment;
    }

private Q_SLOTS:
    void initTestCase()
    {
        ScratchVolume::PrepareNamespace();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        SetLanguageFolder(QStringLiteral(ZELVO_LANGUAGE_DIR));
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fSettings.path()) + '/');
        ResetProgramPaths();
        InitializeFileModel();
        InitializeDiskFiles();
        GlobalOperationHandler();
        GlobalContainers();
        RegisterStorageFolderClasses();
        RegisterArchiveStorages();
        RegisterFTPSites();
        RegisterFTPSiteStorage();
        QVERIFY2(QFileInfo(kStub).isExecutable(), qPrintable(kStub));
    }
    void cleanupTestCase()
    {
        GlobalFolders().Storages().DeleteAllStorages();
        UnregisterFTPSiteStorage();
        UnregisterFTPSites();
        UnregisterArchiveStorages();
        UnregisterStorageFolderClasses();
        FreeGlobalOperationHandler();
        FinalizeDiskFiles();
        FinalizeFileModel();
    }
    void cleanup() { SetFileCopyFaultHook({}); }

    // Each field at its marker: its width, its padding, its cut, the 0 byte after the action.
    void fields_data()
    {
        QTest::addColumn<bool>("autorun");
        QTest::addColumn<bool>("autostart");
        QTest::addColumn<bool>("readme");
        QTest::addColumn<bool>("current");
        QTest::addColumn<QString>("name"); // the file to run or the folder
        QTest::addColumn<QString>("about");
        QTest::addColumn<QByteArray>("action"); // the 58 bytes at "YYYY"
        QTest::addColumn<QByteArray>("aboutBytes");
        const QString long58 = QString(57, u'a') + QStringLiteral("é");
        QTest::newRow("extract, readme")
            << false << false << true << false << "/srv/out"
            << "About" << QByteArray("%$/srv/out") << QByteArray("About");
        QTest::newRow("extract, no readme") << false << false << false << false << "/tmp"
                                            << "" << QByteArray("%%/tmp") << QByteArray();
        QTest::newRow("current folder, readme") << false << false << true << true << "/ignored"
                                                << "" << QByteArray("%$") << QByteArray();
        QTest::newRow("current folder, no readme") << false << false << false << true << "/x"
                                                   << "" << QByteArray("%%") << QByteArray();
        QTest::newRow("autostart") << true << true << true << false << "setup.sh"
                                   << "" << QByteArray("&@setup.sh") << QByteArray();
        QTest::newRow("ask first") << true << false << false << false << "go.sh"
                                   << "" << QByteArray("@@go.sh") << QByteArray();
        // Two mode characters and 56 name bytes: "é" would need the 59th.
        QTest::newRow("é at the cut")
            << true << false << false << false << QString(54, u'n') + QStringLiteral("aé") << ""
            << (QByteArray("@@") + QByteArray(54, 'n') + 'a') << QByteArray();
        QTest::newRow("about cut at 200")
            << false << false << false << true << "" << QString(250, u'b') << QByteArray("%%")
            << QByteArray(200, 'b');
        QTest::newRow("about, é on the cut")
            << false << false << false << true << "" << QString(199, u'c') + QStringLiteral("é")
            << QByteArray("%%") << QByteArray(199, 'c');
        QTest::newRow("about in UTF-8") << false << false << false << true << "" << long58
                                        << QByteArray("%%") << long58.toUtf8();
    }
    void fields()
    {
        QFETCH(bool, autorun);
        QFETCH(bool, autostart);
        QFETCH(bool, readme);
        QFETCH(bool, current);
        QFETCH(QString, name);
        QFETCH(QString, about);
        QFETCH(QByteArray, action);
        QFETCH(QByteArray, aboutBytes);
        TSFXFrameValues values;
        values.Autorun = autorun;
        values.Autostart = autostart;
        values.Autostarttextfile = readme;
        values.Extracttocurrentdir = current;
        (autorun ? values.Autorunfile : values.Extractdir) = name;
        values.Abouttext = about;
        TZelvoCreateSFXOperation operation(nullptr);
        operation.SetChoices(values);
        const QByteArray original = syntheticStub();
        QByteArray stub = original;
        bool refused = true;
        operation.PatchStub(stub, refused, QByteArray());
        QVERIFY(!refused);
        QCOMPARE(stub.size(), original.size());
        QCOMPARE(stub.mid(100, 20), QByteArray("qorvetin").leftJustified(20, ' '));
        QCOMPARE(stub.mid(200, 58), action.leftJustified(58, ' '));
        QCOMPARE(stub.at(258), '\0');
        QCOMPARE(stub.mid(300, 200), aboutBytes.leftJustified(200, ' '));
        // Nothing else changed.
        QCOMPARE(stub.left(100), original.left(100));
        QCOMPARE(stub.mid(120, 80), original.mid(120, 80));
        QCOMPARE(stub.mid(259, 41), original.mid(259, 41));
        QCOMPARE(stub.mid(500), original.mid(500));
    }

    // A missing "XXXX" or "ZZZZ" leaves the stub as it was there; a missing "YYYY" is an error in
    // extract mode only; a marker too near the end to hold its field is no field.
    void missingFields()
    {
        TZelvoCreateSFXOperation operation(nullptr);
        bool refused = false;
        QByteArray noX = syntheticStub(false, true, true);
        const QByteArray noXBefore = noX;
        operation.PatchStub(noX, refused, QByteArray());
        QCOMPARE(noX.left(200), noXBefore.left(200));
        QVERIFY(noX.mid(200, 2) == "%$");

        QByteArray noZ = syntheticStub(true, true, false);
        const QByteArray noZBefore = noZ;
        operation.PatchStub(noZ, refused, QByteArray());
        QCOMPARE(noZ.mid(260), noZBefore.mid(260));

        QByteArray noY = syntheticStub(true, false, true);
        QVERIFY_THROWS_EXCEPTION(ESFXError, operation.PatchStub(noY, refused, QByteArray()));
        try {
            operation.PatchStub(noY, refused, QByteArray());
        } catch (const ESFXError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Error in SFX"));
        }
        TSFXFrameValues autorun;
        autorun.Autorun = true;
        operation.SetChoices(autorun);
        QByteArray noYAutorun = syntheticStub(true, false, true);
        operation.PatchStub(noYAutorun, refused, QByteArray());
        QCOMPARE(noYAutorun.mid(120, 180), syntheticStub(true, false, true).mid(120, 180));

        QByteArray late(300, '-');
        late.replace(260, 4, "ZZZZ"); // 200 bytes do not fit after it
        QCOMPARE(sfxpatch::FindField(late, "ZZZZ", 200), qsizetype(-1));
        QVERIFY(!sfxpatch::WriteField(late, "ZZZZ", QStringLiteral("x"), 200, false));
        QCOMPARE(late.mid(260, 4), QByteArray("ZZZZ"));
    }

    void icons_data()
    {
        QTest::addColumn<QByteArray>("icon");
        QTest::addColumn<qsizetype>("nameAt"); // where "MAINICON" stands in a 4,000-byte stub
        QTest::addColumn<int>("result");       // sfxpatch::TIconResult
        QTest::addColumn<QByteArray>("slot");  // the bytes expected at the slot
        const QByteArray full16 = iconFile({{16, 296}, {32, 744}});
        QVERIFY(full16.size() == 1078);
        QTest::newRow("1,078 bytes, 16 pixels first: swapped")
            << full16 << qsizetype(1000) << int(sfxpatch::TIconResult::Replaced)
            << full16.mid(38 + 296, 744) + full16.mid(38, 296);
        const QByteArray full32 = iconFile({{32, 744}, {16, 296}});
        QTest::newRow("1,078 bytes, 32 pixels first: as it is, no zeros")
            << full32 << qsizetype(1000) << int(sfxpatch::TIconResult::Replaced)
            << full32.mid(38) + QByteArray(2, '\x7f');
        const QByteArray single = iconFile({{32, 744}});
        QVERIFY(single.size() == 766);
        QTest::newRow("766 bytes: two zeros follow")
            << single << qsizetype(1000) << int(sfxpatch::TIconResult::Replaced)
            << single.mid(22) + QByteArray(2, '\0');
        QTest::newRow("1,079 bytes: too large")
            << iconFile({{16, 296}, {32, 744}}, 1079) << qsizetype(1000)
            << int(sfxpatch::TIconResult::Refused) << QByteArray();
        QTest::newRow("image offset past the end")
            << iconFile({{32, 744}}, -1, 2000) << qsizetype(1000)
            << int(sfxpatch::TIconResult::Refused) << QByteArray();
        QByteArray notIcon = single;
        notIcon[2] = 2; // a cursor file
        QTest::newRow("not an icon")
            << notIcon << qsizetype(1000) << int(sfxpatch::TIconResult::Refused) << QByteArray();
        QTest::newRow("slot too near the end")
            << single << qsizetype(4000 - 16 - 18 - 700) << int(sfxpatch::TIconResult::Refused)
            << QByteArray();
        QTest::newRow("no slot") << single << qsizetype(-1) << int(sfxpatch::TIconResult::NoSlot)
                                 << QByteArray();
        QTest::newRow("name before offset 14 does not count")
            << single << qsizetype(2) << int(sfxpatch::TIconResult::NoSlot) << QByteArray();
    }
    void icons()
    {
        QFETCH(QByteArray, icon);
        QFETCH(qsizetype, nameAt);
        QFETCH(int, result);
        QFETCH(QByteArray, slot);
        QByteArray stub(4000, '\x7f');
        QByteArray name;
        for (const char c : QByteArrayView("MAINICON"))
            name.append(c).append('\0');
        if (nameAt >= 0)
            stub.replace(nameAt, name.size(), name);
        const QByteArray before = stub;
        QCOMPARE(int(sfxpatch::ReplaceIcon(stub, icon)), result);
        QCOMPARE(stub.size(), before.size());
        if (result != int(sfxpatch::TIconResult::Replaced)) {
            QCOMPARE(stub, before);
            return;
        }
        QCOMPARE(stub.mid(nameAt + 18, slot.size()), slot);
        QCOMPARE(stub.left(nameAt + 18), before.left(nameAt + 18));
        QCOMPARE(stub.mid(nameAt + 18 + slot.size()), before.mid(nameAt + 18 + slot.size()));
    }

    // One zip file on disk, whatever the case of its extension; nothing else.
    void canHandle()
    {
        TempTree tree;
        const QString zip = tree.file(QStringLiteral("a.zip"), "PK");
        const QString upper = tree.file(QStringLiteral("B.ZIP"), "PK");
        const QString other = tree.file(QStringLiteral("c.txt"), "c");
        tree.folder(QStringLiteral("d.zip"));
        QVERIFY(::symlink("a.zip", QFile::encodeName(tree.path(QStringLiteral("l.zip")))) == 0);
        TZelvoFolderPtr destination(DiskFolderFromPath(tree.path()));
        const auto chosen = [&](const QStringList &names) {
            TZelvoFolderPtr folder(DiskFolderFromPath(tree.path()));
            for (const QString &name : names)
                folder->AddFile(DiskFileFromPath(tree.path(name)).release(), false);
            return folder;
        };
        const TZelvoOperationClass &sfx = ZelvoOperationClass<TZelvoCreateSFXOperation>();
        const auto answer = [&](TZelvoFolder *source, TZelvoOperationType type = otCreateSFX) {
            return sfx.CanHandle(type, false, source, destination.get(), {});
        };
        QCOMPARE(answer(chosen({"a.zip"}).get()), chrFast);
        QCOMPARE(answer(chosen({"B.ZIP"}).get()), chrFast);
        QCOMPARE(answer(chosen({"a.zip"}).get(), otCopy), chrNo);
        QCOMPARE(answer(chosen({"a.zip", "B.ZIP"}).get()), chrNo);
        QCOMPARE(answer(chosen({"c.txt"}).get()), chrNo);
        QCOMPARE(answer(chosen({"d.zip"}).get()), chrNo);
        QCOMPARE(answer(chosen({"l.zip"}).get()), chrNo);
        QCOMPARE(sfx.GetDefaultSpecification(), QStringLiteral("<StorageName>.run"));
        QCOMPARE(sfx.GetDefaultOperationOptions(), TZelvoOperationOptions());
        QCOMPARE(sfx.GetAvailableOperationOptions(),
                 TZelvoFileCopyOperation::FileOperationOptions());
        Q_UNUSED(zip);
        Q_UNUSED(upper);
        Q_UNUSED(other);

        // A zip inside a 7z archive.
        QVERIFY(makeZip(tree.path(QStringLiteral("inner.zip")), {{"x.txt", "x"}}));
        const QString archive = tree.path(QStringLiteral("outer.7z"));
        const TRun sevenZip = runProgram(
            QStringLiteral("7z"),
            {QStringLiteral("a"), QStringLiteral("-bd"), archive, QStringLiteral("inner.zip")},
            tree.path());
        QCOMPARE(sevenZip.Code, 0);
        TZelvoFolderPtr inArchive = ::chosen(archive, QString(), {QStringLiteral("inner.zip")});
        QVERIFY(inArchive && inArchive->Count() == 1);
        QCOMPARE(answer(inArchive.get()), chrNo);

        // A zip on an FTP site.
        if (!TFtpTestServer::Available())
            QSKIP("python3-pyftpdlib is not installed");
        TFtpTestServer server;
        QVERIFY(writeFile(server.Root() + QStringLiteral("/remote.zip"),
                          readFile(tree.path("inner.zip"))));
        QVERIFY(server.Start({QStringLiteral("--anonymous")}));
        auto config = TZelvoFTPConfig::CreateUnchecked(TZelvoFTPConfig::SiteFilePath("sfx"));
        config->Host = QStringLiteral("127.0.0.1");
        config->Port = server.Port();
        QVERIFY(config->SaveConfig());
        TZelvoStorageLock site(
            GlobalFolders().Storages().GetAndLockStorage(QStringLiteral("FTP:/sfx")));
        QVERIFY(site);
        auto *ftp = static_cast<TZelvoFTPSite *>(site.get());
        TZelvoFolderPtr remote(
            GlobalFolders().CreateFolder(ftp->CreateRootFolderItem().release(), true, false));
        std::unique_ptr<TZelvoFile> item = ftp->FindFile(QStringLiteral("remote.zip"));
        QVERIFY(item);
        remote->AddFile(item.release(), true);
        QCOMPARE(answer(remote.get()), chrNo);
        site.reset();
        GlobalFolders().Storages().DeleteAllStorages();
    }

    // Archives made by three tools, unpacked by the .run file byte for byte with their modes;
    // unzip reads the .run file as a zip; a second run replaces nothing.
    void unpacksWhatToolsMade_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::newRow("zip") << "zip";
        QTest::newRow("7z") << "7z";
        QTest::newRow("python") << "python";
    }
    void unpacksWhatToolsMade()
    {
        QFETCH(QString, tool);
        TempTree tree;
        const QString source = tree.folder(QStringLiteral("src"));
        QVERIFY(writeFile(source + QStringLiteral("/big.txt"), textOf(20 * 1024 * 1024, 1)));
        QByteArray noise(300 * 1024, Qt::Uninitialized);
        QRandomGenerator(2).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        QVERIFY(writeFile(source + QStringLiteral("/data/noise.bin"), noise, 0600));
        QVERIFY(writeFile(source + QStringLiteral("/data/empty"), QByteArray(), 0640));
        QVERIFY(writeFile(source + QStringLiteral("/setup.sh"), "#!/bin/sh\necho hi\n", 0755));
        QVERIFY(writeFile(source + QStringLiteral("/Bücher/Ærø ✓.txt"), "unicode", 0644));
        QVERIFY(QDir().mkpath(source + QStringLiteral("/empty folder")));
        ::chmod(QFile::encodeName(source + QStringLiteral("/empty folder")).constData(), 0750);
        const QString zip = tree.path(QStringLiteral("photos.zip"));
        if (tool == u"python") {
            QList<TZipEntry> entries;
            QDirIterator it(
                source, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                const QString name = QDir(source).relativeFilePath(path);
                const mode_t mode = modeOf(path);
                if (S_ISDIR(mode))
                    entries.append({name + u'/', {}, QStringLiteral("stored"), int(mode)});
                else
                    entries.append({name,
                                    readFile(path),
                                    name.endsWith(u".bin") ? QStringLiteral("stored")
                                                           : QStringLiteral("deflated"),
                                    int(mode)});
            }
            QVERIFY(makeZip(zip, entries));
        } else if (tool == u"zip") {
            QCOMPARE(
                runProgram(QStringLiteral("zip"), {QStringLiteral("-qr"), zip, "."}, source).Code,
                0);
        } else {
            QCOMPARE(
                runProgram(
                    QStringLiteral("7z"),
                    {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-bd"), zip, "."},
                    source)
                    .Code,
                0);
        }
        ::chmod(QFile::encodeName(zip).constData(), 0640);
        const QString out = tree.folder(QStringLiteral("out"));
        const TOutcome made = create(zip, out, extractTo(tree.path(QStringLiteral("unpacked"))));
        QCOMPARE(made.Result, orSuccess);
        QVERIFY2(made.Messages.isEmpty(), qPrintable(made.Messages.join(u'\n')));
        const QString run = out + QStringLiteral("/photos.run");
        // The copy's mode, executable where readable.
        QCOMPARE(modeOf(run) & 0777, mode_t(0750));
        QCOMPARE(readFile(run).mid(readFile(kStub).size()), readFile(zip));
        QCOMPARE(QFileInfo(run).size(), QFileInfo(kStub).size() + QFileInfo(zip).size());

        const TRun unzip = runProgram(QStringLiteral("unzip"), {QStringLiteral("-t"), run});
        // unzip warns of the stub in front (status 1) and tests every entry.
        QVERIFY2(unzip.Code == 0 || unzip.Code == 1, unzip.Err.constData());
        QVERIFY2(unzip.Out.contains("No errors detected"), unzip.Out.constData());

        const TRun first = runProgram(run, {}, tree.path(), quietEnvironment());
        QVERIFY2(first.Code == 0, first.Err.constData());
        QCOMPARE(treeOf(tree.path(QStringLiteral("unpacked"))), treeOf(source));

        // A second run replaces nothing, even a file changed since.
        QVERIFY(writeFile(tree.path(QStringLiteral("unpacked/setup.sh")), "mine", 0755));
        const TRun second = runProgram(run, {}, tree.path(), quietEnvironment());
        QCOMPARE(second.Code, 1);
        QVERIFY2(second.Err.contains("setup.sh: exists"), second.Err.constData());
        QCOMPARE(readFile(tree.path(QStringLiteral("unpacked/setup.sh"))), QByteArray("mine"));
        const TRun replaced
            = runProgram(run, {QStringLiteral("--overwrite")}, tree.path(), quietEnvironment());
        QCOMPARE(replaced.Code, 0);
        QCOMPARE(treeOf(tree.path(QStringLiteral("unpacked"))), treeOf(source));
    }

    // More than 65,535 entries: a Zip64 end record, found behind the stub.
    void zip64()
    {
        TempTree tree;
        const QString zip = tree.path(QStringLiteral("many.zip"));
        QVERIFY(makeZip(zip, {{"first.txt", "first"}}, 70000));
        const QString out = tree.folder(QStringLiteral("out"));
        QCOMPARE(create(zip, out, extractTo(tree.path(QStringLiteral("x")))).Result, orSuccess);
        const TRun run
            = runProgram(out + QStringLiteral("/many.run"), {}, tree.path(), quietEnvironment());
        QVERIFY2(run.Code == 0, run.Err.constData());
        QCOMPARE(QDir(tree.path(QStringLiteral("x/many"))).entryList(QDir::Files).size(), 70000);
        QCOMPARE(readFile(tree.path(QStringLiteral("x/many/069999"))), QByteArray("69999"));
        QCOMPARE(readFile(tree.path(QStringLiteral("x/first.txt"))), QByteArray("first"));
    }

    // Autorun: "&@" runs setup.sh in a private folder that goes afterwards; "@@" without a
    // terminal runs nothing and says so; a script without execute bit runs through /bin/sh.
    void autorun_data()
    {
        QTest::addColumn<bool>("autostart");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("runs");
        QTest::newRow("&@, executable") << true << 0100755 << true;
        QTest::newRow("&@, through /bin/sh") << true << 0100644 << true;
        QTest::newRow("@@ without a terminal") << false << 0100755 << false;
    }
    void autorun()
    {
        QFETCH(bool, autostart);
        QFETCH(int, mode);
        QFETCH(bool, runs);
        TempTree tree;
        const QString zip = tree.path(QStringLiteral("app.zip"));
        QVERIFY(makeZip(
            zip,
            {{"setup.sh",
              "echo \"$PWD\" > \"$SFX_MARKER\"; cat payload.txt >> \"$SFX_MARKER\"\nexit 7\n",
              "deflated",
              mode},
             {"payload.txt", "payload"}}));
        TSFXFrameValues values;
        values.Autorun = true;
        values.Autostart = autostart;
        values.Autorunfile = QStringLiteral("setup.sh");
        const QString out = tree.folder(QStringLiteral("out"));
        QCOMPARE(create(zip, out, values).Result, orSuccess);
        const QString temporary = tree.folder(QStringLiteral("tmp"));
        QProcessEnvironment environment = quietEnvironment(temporary);
        const QString marker = tree.path(QStringLiteral("marker"));
        environment.insert(QStringLiteral("SFX_MARKER"), marker);
        const TRun run = runProgram(out + QStringLiteral("/app.run"), {}, tree.path(), environment);
        if (runs) {
            // The script's own status comes back.
            QCOMPARE(run.Code, 7);
            const QList<QByteArray> lines = readFile(marker).split('\n');
            QVERIFY2(lines.size() >= 2
                         && lines.at(0).startsWith(QFile::encodeName(temporary) + "/sfx-"),
                     readFile(marker).constData());
            QCOMPARE(lines.at(1), QByteArray("payload"));
            QVERIFY(QDir(temporary).isEmpty());
        } else {
            QCOMPARE(run.Code, 0);
            QVERIFY(!QFileInfo::exists(marker));
            QVERIFY2(
                run.Out.contains("No terminal to ask whether to run setup.sh: nothing was run"),
                run.Out.constData());
            // The files stay where it says.
            const QStringList left = QDir(temporary).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            QCOMPARE(left.size(), 1);
            QCOMPARE(readFile(temporary + u'/' + left.at(0) + QStringLiteral("/payload.txt")),
                     QByteArray("payload"));
        }
    }

    // "$": the readme goes to xdg-open when there is a display, else to the output.
    void readme()
    {
        TempTree tree;
        const QString zip = tree.path(QStringLiteral("docs.zip"));
        QVERIFY(makeZip(
            zip,
            {{"sub/readme.txt", "not this one"}, {"ReadMe-First.TXT", "read me"}, {"a.txt", "a"}}));
        const QString out = tree.folder(QStringLiteral("out"));
        QCOMPARE(create(zip, out, extractTo(tree.path(QStringLiteral("x")), true)).Result,
                 orSuccess);
        const TRun printed
            = runProgram(out + QStringLiteral("/docs.run"), {}, tree.path(), quietEnvironment());
        QCOMPARE(printed.Code, 0);
        QVERIFY2(printed.Out.contains("read me"), printed.Out.constData());

        TFakeDesktop desktop;
        desktop.addRecorder(QStringLiteral("xdg-open"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
        const TRun shown = runProgram(out + QStringLiteral("/docs.run"),
                                      {QStringLiteral("--overwrite")},
                                      tree.path(),
                                      environment);
        QCOMPARE(shown.Code, 0);
        QTRY_VERIFY_WITH_TIMEOUT(desktop.started(QStringLiteral("xdg-open")),
                                 TFakeDesktop::kStartTimeout);
        QCOMPARE(desktop.arguments(QStringLiteral("xdg-open")),
                 QStringList{QDir(tree.path(QStringLiteral("x"))).canonicalPath()
                             + QStringLiteral("/ReadMe-First.TXT")});
        QVERIFY(!shown.Out.contains("read me"));
    }

    // Archives from elsewhere that try to write outside the folder, or are damaged: nothing
    // outside it, nothing half written, exit status 1.
    void hostile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("refused"); // entries named in the errors
        QTest::newRow("../x") << "dotdot" << QStringList{"../x"};
        QTest::newRow("absolute") << "absolute" << QStringList{"outside/abs.txt"};
        QTest::newRow("links") << "link" << QStringList{"link", "pre/escape2.txt"};
        QTest::newRow("bad CRC-32") << "crc" << QStringList{"bad.txt"};
        QTest::newRow("data cut short") << "short" << QStringList{"cut.txt"};
        QTest::newRow("more data than recorded") << "more" << QStringList{"more.txt"};
        QTest::newRow("truncated archive") << "truncated" << QStringList();
        QTest::newRow("bzip2 entry") << "bzip2" << QStringList{"packed.txt"};
    }
    void hostile()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, refused);
        TempTree tree;
        const QString zip = tree.path(QStringLiteral("h.zip"));
        const QString outside = tree.folder(QStringLiteral("outside"));
        QList<TZipEntry> entries{{"good.txt", "good"}};
        if (kind == u"dotdot")
            entries << TZipEntry{"../x", "escaped"};
        else if (kind == u"absolute")
            entries << TZipEntry{outside + QStringLiteral("/abs.txt"), "escaped"};
        else if (kind == u"link")
            entries << TZipEntry{"link", QFile::encodeName(outside), "stored", 0120777}
                    << TZipEntry{"link/escape.txt", "inside"}
                    << TZipEntry{"pre/escape2.txt", "escaped"};
        else if (kind == u"crc")
            entries << TZipEntry{"bad.txt", "hello world", "stored"};
        else if (kind == u"short" || kind == u"more")
            entries << TZipEntry{kind == u"short" ? "cut.txt" : "more.txt", textOf(200000, 5)};
        else if (kind == u"bzip2")
            entries << TZipEntry{"packed.txt", "bzip2 data", "bzip2"};
        QVERIFY(makeZip(zip, entries));
        QByteArray bytes = readFile(zip);
        // The last entry's sizes in its local and central headers.
        const qsizetype local = bytes.lastIndexOf("PK\x03\x04");
        const qsizetype central = bytes.lastIndexOf("PK\x01\x02");
        if (kind == u"crc") {
            bytes.replace(bytes.indexOf("hello world"), 11, "hellO world");
        } else if (kind == u"short") {
            const quint32 half = qFromLittleEndian<quint32>(bytes.constData() + central + 20) / 2;
            qToLittleEndian<quint32>(half, bytes.data() + local + 18);
            qToLittleEndian<quint32>(half, bytes.data() + central + 20);
        } else if (kind == u"more") {
            qToLittleEndian<quint32>(1000, bytes.data() + local + 22);
            qToLittleEndian<quint32>(1000, bytes.data() + central + 24);
        }
        QVERIFY(writeFile(zip, bytes));
        const QString run = tree.path(QStringLiteral("h.run"));
        QVERIFY(assemble(zip, run));
        if (kind == u"truncated")
            QVERIFY(::truncate(QFile::encodeName(run).constData(), QFileInfo(run).size() - 30)
                    == 0);
        const QString target = tree.path(QStringLiteral("target"));
        // A link that stood in the folder before: never followed.
        if (kind == u"link")
            QVERIFY(QDir().mkpath(target)
                    && ::symlink(QFile::encodeName(outside).constData(),
                                 QFile::encodeName(target + QStringLiteral("/pre")).constData())
                           == 0);
        const TRun result = runProgram(
            run, {QStringLiteral("--target"), target}, tree.path(), quietEnvironment());
        QCOMPARE(result.Code, 1);
        QVERIFY(QDir(outside).isEmpty());
        QVERIFY(!QFileInfo::exists(tree.path(QStringLiteral("x"))));
        for (const QString &name : refused)
            QVERIFY2(result.Err.contains(name.toUtf8() + ": "), result.Err.constData());
        const QStringList written = QDir(target).entryList(QDir::AllEntries | QDir::Hidden
                                                           | QDir::System | QDir::NoDotAndDotDot);
        if (kind == u"truncated") {
            QVERIFY2(result.Err.contains("no zip archive found"), result.Err.constData());
            QVERIFY(written.isEmpty());
        } else if (kind == u"link") {
            // The link's name became a plain folder for the file below it.
            QCOMPARE(written, (QStringList{"good.txt", "link", "pre"}));
            QCOMPARE(readFile(target + QStringLiteral("/link/escape.txt")), QByteArray("inside"));
            QVERIFY(result.Err.contains(
                "pre/escape2.txt: its folder is reached through a symbolic link"));
        } else {
            // The good entry came; nothing half written is left.
            QCOMPARE(written, QStringList{"good.txt"});
            QCOMPARE(readFile(target + QStringLiteral("/good.txt")), QByteArray("good"));
        }

        // What the extractor refuses the operation refuses too, before writing anything;
        // damage it cannot see is left to the extractor.
        if (kind == u"truncated" || kind == u"crc" || kind == u"short" || kind == u"more")
            return;
        const QString out = tree.folder(QStringLiteral("out"));
        const TOutcome made = create(zip, out);
        QCOMPARE(made.Result, orError);
        QCOMPARE(made.Messages.size(), 1);
        QVERIFY2(made.Messages.at(0).contains(refused.at(0)), qPrintable(made.Messages.at(0)));
        QVERIFY(QDir(out).isEmpty());
    }

    // An encrypted entry is refused when creating.
    void encryptedRefused()
    {
        TempTree tree;
        tree.file(QStringLiteral("src/secret.txt"), "secret");
        const QString zip = tree.path(QStringLiteral("e.zip"));
        QCOMPARE(runProgram(QStringLiteral("zip"),
                            {QStringLiteral("-q"),
                             QStringLiteral("-P"),
                             QStringLiteral("pw"),
                             zip,
                             QStringLiteral("secret.txt")},
                            tree.path(QStringLiteral("src")))
                     .Code,
                 0);
        const QString out = tree.folder(QStringLiteral("out"));
        const TOutcome made = create(zip, out);
        QCOMPARE(made.Result, orError);
        QCOMPARE(made.Messages,
                 QStringList{FormatLangText(GetLangText(42773), {"e.zip", "secret.txt"})});
        QVERIFY(QDir(out).isEmpty());
        // And when the stub meets one anyway.
        QVERIFY(assemble(zip, tree.path(QStringLiteral("e.run"))));
        const TRun run = runProgram(tree.path(QStringLiteral("e.run")),
                                    {QStringLiteral("--target"), tree.path(QStringLiteral("t"))});
        QCOMPARE(run.Code, 1);
        QVERIFY(run.Err.contains("secret.txt: is encrypted"));
        QVERIFY(!QFileInfo::exists(tree.path(QStringLiteral("t/secret.txt"))));
    }

    // A full disk while unpacking: the entry that did not fit is gone, no temporary file stays;
    // an archive larger than the free space is refused before anything is written.
    void fullDisk()
    {
        ScratchVolume volume;
        QString why;
        if (!volume.mountTemporary(why, "size=16k,mode=0755"))
            QSKIP(qPrintable(why));
        TempTree tree;
        const QString zip = tree.path(QStringLiteral("f.zip"));
        QVERIFY(makeZip(zip,
                        {{"a.bin", textOf(5000, 1), "stored"},
                         {"b.bin", textOf(5000, 2), "stored"},
                         {"c.bin", textOf(5000, 3), "stored"}}));
        QVERIFY(assemble(zip, tree.path(QStringLiteral("f.run"))));
        const TRun run = runProgram(tree.path(QStringLiteral("f.run")),
                                    {QStringLiteral("--target"), volume.path()});
        QCOMPARE(run.Code, 1);
        QVERIFY2(run.Err.contains("No space left on device"), run.Err.constData());
        const QStringList left = QDir(volume.path()).entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(left.size() < 3 && !left.join(u' ').contains(u".part"),
                 qPrintable(left.join(u' ')));
        for (const QString &name : left)
            QCOMPARE(QFileInfo(volume.path(name)).size(), qint64(5000));

        const QString big = tree.path(QStringLiteral("big.zip"));
        QVERIFY(makeZip(big, {{"big.txt", textOf(200000, 4)}}));
        QVERIFY(assemble(big, tree.path(QStringLiteral("big.run"))));
        const QString empty = volume.path(QStringLiteral("empty"));
        for (const QString &name : left)
            QFile::remove(volume.path(name));
        const TRun refused
            = runProgram(tree.path(QStringLiteral("big.run")), {QStringLiteral("--target"), empty});
        QCOMPARE(refused.Code, 1);
        QVERIFY2(refused.Err.contains("nothing unpacked"), refused.Err.constData());
        QVERIFY(QDir(empty).isEmpty());
    }

    // The copy: a fault in mid-copy leaves nothing under the .run name; an existing .run asks;
    // a missing stub writes nothing; an icon that does not fit is told and the copy goes on.
    void copy()
    {
        TempTree tree;
        const QString zip = tree.path(QStringLiteral("c.zip"));
        QVERIFY(makeZip(zip, {{"noise.txt", textOf(3 * 1024 * 1024, 9), "stored"}}));
        const QString out = tree.folder(QStringLiteral("out"));
        const QString run = out + QStringLiteral("/c.run");

        SetFileCopyFaultHook([](TFileCopyStep step, const QByteArray &, qint64 offset) {
            return step == TFileCopyStep::Write && offset >= 1048576 ? ENOSPC : 0;
        });
        const TOutcome faulted = create(zip, out);
        SetFileCopyFaultHook({});
        QCOMPARE(faulted.Result, orError);
        QVERIFY(
            QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

        const TOutcome missing = create(zip, out, {}, tree.path(QStringLiteral("none.bin")));
        QCOMPARE(missing.Result, orError);
        QCOMPARE(missing.Messages,
                 QStringList{QStringLiteral("Cannot open %1: No such file or directory")
                                 .arg(tree.path(QStringLiteral("none.bin")))});
        QVERIFY(QDir(out).isEmpty());

        TSFXFrameValues withIcon;
        withIcon.IconFile
            = tree.file(QStringLiteral("big.ico"), iconFile({{16, 296}, {32, 744}}, 1079));
        const TOutcome made = create(zip, out, withIcon);
        QCOMPARE(made.Result, orSuccess);
        QCOMPARE(made.Messages, QStringList{GetLangText(40404)});
        QCOMPARE(readFile(run).left(QFileInfo(kStub).size()).indexOf("qorvetin"),
                 readFile(kStub).indexOf("XXXX"));
        // The stub's own icon stayed.
        QByteArray name;
        for (const char c : QByteArrayView("MAINICON"))
            name.append(c).append('\0');
        const qsizetype slot = readFile(kStub).indexOf(name, 14) + 18;
        QCOMPARE(readFile(run).mid(slot, 1040), readFile(kStub).mid(slot, 1040));

        // An existing .run: the question, "no" keeps it; "yes" replaces it with an icon of its own.
        QVERIFY(writeFile(run, "old", 0644));
        const TOutcome kept = create(zip, out, {}, kStub, {crOneNo});
        QCOMPARE(kept.Asked, QList<TConfirmationType>{ctOverwrite});
        QCOMPARE(readFile(run), QByteArray("old"));
        TSFXFrameValues icon16;
        const QByteArray icon = iconFile({{16, 296}, {32, 744}});
        icon16.IconFile = tree.file(QStringLiteral("good.ico"), icon);
        const TOutcome replaced = create(zip, out, icon16, kStub, {crOneYes});
        QCOMPARE(replaced.Result, orSuccess);
        QCOMPARE(replaced.Asked, QList<TConfirmationType>{ctOverwrite});
        QCOMPARE(readFile(run).mid(slot, 1040), icon.mid(38 + 296, 744) + icon.mid(38, 296));
        QCOMPARE(runProgram(run, {QStringLiteral("--target"), tree.path(QStringLiteral("x"))}).Code,
                 0);
        QCOMPARE(readFile(tree.path(QStringLiteral("x/noise.txt"))), textOf(3 * 1024 * 1024, 9));

        // A folder is no icon file: nothing to tell.
        TSFXFrameValues folderIcon;
        folderIcon.IconFile = tree.path();
        const TOutcome withFolder = create(zip, out, folderIcon, kStub, {crOneYes});
        QCOMPARE(withFolder.Result, orSuccess);
        QVERIFY(withFolder.Messages.isEmpty());

        // An icon that cannot be read ends the operation with the system's reason.
        TSFXFrameValues unreadable;
        unreadable.IconFile = QStringLiteral("/proc/self/mem");
        const TOutcome failed = create(zip, out, unreadable, kStub, {crOneYes});
        QCOMPARE(failed.Result, orError);
        QVERIFY2(
            failed.Messages.size() == 1
                && failed.Messages.at(0).startsWith(QStringLiteral("Cannot open /proc/self/mem: ")),
            qPrintable(failed.Messages.join(u'\n')));
    }

    // The stub alone holds no archive and says so; --list and --help answer.
    void stubAlone()
    {
        const TRun alone = runProgram(kStub, {});
        QCOMPARE(alone.Code, 2);
        QVERIFY(alone.Err.contains("holds no archive"));
        QCOMPARE(runProgram(kStub, {QStringLiteral("--bogus")}).Code, 2);
        const TRun help = runProgram(kStub, {QStringLiteral("--help")});
        QCOMPARE(help.Code, 0);
        QVERIFY(help.Out.contains("--target DIR"));
        TempTree tree;
        QVERIFY(
            makeZip(tree.path(QStringLiteral("l.zip")), {{"one.txt", "1"}, {"dir/two.txt", "22"}}));
        TSFXFrameValues values = extractTo(QString());
        values.Abouttext = QStringLiteral("Made for the test");
        QVERIFY(assemble(
            tree.path(QStringLiteral("l.zip")), tree.path(QStringLiteral("l.run")), values));
        const TRun list
            = runProgram(tree.path(QStringLiteral("l.run")), {QStringLiteral("--list")});
        QCOMPARE(list.Code, 0);
        QVERIFY2(list.Out.startsWith("Made for the test\n"), list.Out.constData());
        QVERIFY(list.Out.contains("dir/two.txt"));
        QVERIFY(list.Out.contains("2 entries"));
        QVERIFY(QDir(tree.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_SFX)

#include "tst_sfx.moc"
