// The file associations page on a desktop of the test's own: ticks and clears write the user's
// association files, checked from outside with xdg-mime and desktop-file-validate; the previous
// default comes back; the other lines of the files keep their bytes; a file that cannot be
// written is told and the row shows what the files say.
#include "foundation/browserlauncher.h"
#include "foundation/fileassociations.h"
#include "foundation/languages.h"
#include "operations/zelvooperationhooks.h"
#include "options/optionsmodule.h"
#include "options/tcheckedcombobox.h"
#include "options/toptionpageassociations.h"
#include "options/toptionspagesmain.h"
#include "platform/rawfiles.h"
#include "platform/registrystore.h"
#include "tests/common/fakedesktop.h"
#include "tests/common/scratchvolume.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

const QString kZip = QStringLiteral("application/zip");
const QString kArchiver = QStringLiteral("org.example.Archiver.desktop");
const QString kZipKey = QStringLiteral("\\Software\\Classes\\.zip");
const QString kPrevious = QStringLiteral("ZelvoPrevious");

// A user's list with comments, other groups and other types around the zip line.
QByteArray userList(const QByteArray &zipIds)
{
    return "# kept by hand\n"
           "[Added Associations]\n"
           "application/zip=viewer.desktop;\n"
           "\n"
           "[Default Applications]\n"
           "text/plain=viewer.desktop;\n"
           "# the archives\n"
           "application/zip="
           + zipIds
           + "\n"
             "image/png=viewer.desktop;\n"
             "\n"
             "[Removed Associations]\n"
             "image/gif=viewer.desktop;\n";
}

QString run(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return QStringLiteral("<%1 did not finish>").arg(program);
    if (exitCode)
        *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())
        .trimmed();
}

// What the desktop's own tool says the default for the type is.
QString xdgDefault(const QString &type)
{
    return run(QStringLiteral("xdg-mime"),
               {QStringLiteral("query"), QStringLiteral("default"), type});
}

} // namespace

class tst_AssociationsPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<TFakeDesktop> fDesktop;
    QStringList fMessages;
    QString fMimeFolder; // the system's shared-mime-info database

    // A dialog whose associations page is built, as the user opens it.
    struct TOpenPage
    {
        std::unique_ptr<TOptionsPagesMain> dialog;
        TOptionPageAssociations *page = nullptr;
        TCheckedComboBox *list = nullptr;
    };

    TOpenPage openPage()
    {
        TOpenPage open;
        open.dialog = std::make_unique<TOptionsPagesMain>(nullptr);
        open.dialog->SetActiveTab(QStringLiteral("Settings"));
        for (TOptionsPagesCustomItem *page : open.dialog->Pages().Pages()) {
            if (auto *typed = qobject_cast<TOptionPageAssociations *>(page))
                open.page = typed;
        }
        if (open.page && open.page->ControlsCreated())
            open.list = open.page->CheckListBox();
        return open;
    }

    // Whether the zip row shows ticked in a freshly opened page.
    bool zipTicked()
    {
        const TOpenPage open = openPage();
        return open.list && open.list->Checked(0);
    }

    // Ticks or clears the zip row as the user does, in a freshly opened page.
    void clickZip(bool expectTicked)
    {
        const TOpenPage open = openPage();
        QVERIFY(open.list);
        QCOMPARE(open.list->Checked(0), !expectTicked);
        open.list->Toggle(0);
    }

    QString userFile(const QString &relative) const { return fDesktop->path(relative); }

    QByteArray bytes(const QString &relative) const
    {
        QFile file(fDesktop->path(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    void installArchiver()
    {
        fDesktop->addRecorder(QStringLiteral("archiver"));
        fDesktop->file(QStringLiteral("datadirs1/applications/") + kArchiver,
                       TFakeDesktop::entry(QStringLiteral("archiver %f")));
    }

private Q_SLOTS:
    void initTestCase()
    {
        ScratchVolume::PrepareNamespace();
        fMimeFolder = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                             QStringLiteral("mime"),
                                             QStandardPaths::LocateDirectory);
        QVERIFY2(!fMimeFolder.isEmpty(), "shared-mime-info is needed");
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        RegisterOptionsPages();
        SetMessageDlgHook([this](const QString &message, TMsgDlgType, TMsgDlgButtons, int) {
            fMessages << message;
            return int(mrOk);
        });
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty(),
                 "xdg-mime (xdg-utils) is needed");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty(),
                 "desktop-file-validate (desktop-file-utils) is needed");
    }

    void cleanupTestCase()
    {
        SetMessageDlgHook({});
        FreeGlobalOptionsPages();
    }

    void init()
    {
        fDesktop = std::make_unique<TFakeDesktop>();
        QVERIFY(fDesktop->isValid());
        // The types of the files come from the system's database, the applications not.
        QVERIFY(QFile::link(fMimeFolder, fDesktop->path(QStringLiteral("datadirs2/mime"))));
        Platform::SetRegistryFile(fDesktop->path(QStringLiteral("registry.ini")));
        fMessages.clear();
    }

    void cleanup() { fDesktop.reset(); }

    // The rows, their types as shared-mime-info names them, and the search text once built.
    void rows()
    {
        const TOpenPage open = openPage();
        QVERIFY(open.list);
        QCOMPARE(open.page->Tab(), QStringLiteral("Settings|x"));
        QStringList texts;
        QStringList types;
        for (const auto &association : open.page->Associations()) {
            texts << association->Description();
            types << association->MimeType();
        }
        QCOMPARE(texts,
                 QStringList({"Zip archives", "7z archives", "RAR archives", "ISO archives"}));
        QCOMPARE(types,
                 QStringList({"application/zip",
                              "application/x-7z-compressed",
                              "application/vnd.rar",
                              "application/x-cd-image"}));
        for (int i = 0; i < open.list->EntryCount(); ++i)
            QVERIFY(!open.list->Checked(i));
        for (const QString &text : texts)
            QVERIFY(open.page->GetSearchText().contains(text));
    }

    // Tick, then clear, from several starting points: where the default line goes, what is kept
    // as the previous default, what xdg-mime says after each step, and that clearing gives every
    // file its bytes back (or, where the program added the user's file, leaves no zip line).
    void tickAndClear_data()
    {
        QTest::addColumn<QString>("listFile");   // the file holding the zip line at the start
        QTest::addColumn<QByteArray>("zipIds");  // its value; none without a list file
        QTest::addColumn<QString>("target");     // the file the tick writes
        QTest::addColumn<QString>("previous");   // kept in the registry store
        QTest::addColumn<QString>("afterClear"); // xdg-mime's answer after the clear
        QTest::addColumn<bool>("restored");      // the target has its old bytes again

        QTest::newRow("no default before") << QString() << QByteArray() << "config/mimeapps.list"
                                           << ""
                                           << "" << false;
        QTest::newRow("user default")
            << "config/mimeapps.list" << QByteArray("org.example.Archiver.desktop;")
            << "config/mimeapps.list" << kArchiver << kArchiver << true;
        QTest::newRow("default of the current desktop")
            << "config/xfce-mimeapps.list" << QByteArray("org.example.Archiver.desktop;")
            << "config/xfce-mimeapps.list" << kArchiver << kArchiver << true;
        QTest::newRow("system default")
            << "configdirs/mimeapps.list" << QByteArray("org.example.Archiver.desktop;")
            << "config/mimeapps.list" << kArchiver << kArchiver << false;
        QTest::newRow("uninstalled default kept behind ours")
            << "config/mimeapps.list" << QByteArray("gone.desktop;") << "config/mimeapps.list"
            << ""
            << "" << true;
    }

    void tickAndClear()
    {
        QFETCH(QString, listFile);
        QFETCH(QByteArray, zipIds);
        QFETCH(QString, target);
        QFETCH(QString, previous);
        QFETCH(QString, afterClear);
        QFETCH(bool, restored);
        installArchiver();
        // A plain user list beside a desktop-specific one must stay as it is.
        const QByteArray other = userList("viewer.desktop;");
        const bool desktopSpecific = listFile.contains(QStringLiteral("xfce"));
        if (desktopSpecific) {
            qputenv("XDG_CURRENT_DESKTOP", "XFCE");
            fDesktop->file(QStringLiteral("config/mimeapps.list"), other);
        }
        if (!listFile.isEmpty())
            fDesktop->file(listFile, userList(zipIds));
        const QByteArray before = bytes(target);
        QCOMPARE(xdgDefault(kZip), previous);

        clickZip(true);
        QVERIFY2(fMessages.isEmpty(), qPrintable(fMessages.join(u'\n')));
        QCOMPARE(xdgDefault(kZip), QString::fromLatin1(kZelvoDesktopId));
        QVERIFY(zipTicked());
        QVERIFY(Platform::RegistryValueExists(kZipKey, kPrevious));
        QCOMPARE(Platform::ReadRegistryString(kZipKey, kPrevious, QStringLiteral("?")), previous);
        QVERIFY(DefaultApplicationsOfFile(userFile(target), kZip).startsWith(kZelvoDesktopId));
        // Only the zip line changed.
        if (before != "<missing>") {
            QCOMPARE(WithDefaultApplications(bytes(target), kZip, {}),
                     WithDefaultApplications(before, kZip, {}));
        }
        if (desktopSpecific)
            QCOMPARE(bytes(QStringLiteral("config/mimeapps.list")), other);
        // The other types are not touched.
        QCOMPARE(DefaultApplicationId(QStringLiteral("application/x-7z-compressed")), QString());

        clickZip(false);
        QVERIFY2(fMessages.isEmpty(), qPrintable(fMessages.join(u'\n')));
        QCOMPARE(DefaultApplicationId(kZip), afterClear);
        // Without a default xdg-mime falls back on any entry that lists the type, ours as well.
        if (!afterClear.isEmpty())
            QCOMPARE(xdgDefault(kZip), afterClear);
        QVERIFY(!zipTicked());
        QVERIFY(Platform::RegistryValueExists(kZipKey, kPrevious));
        if (restored)
            QCOMPARE(bytes(target), before);
        QVERIFY(!DefaultApplicationsOfFile(userFile(target), kZip).contains(kZelvoDesktopId));
        if (previous.isEmpty() && !restored)
            QVERIFY(!bytes(target).contains("application/zip"));
    }

    // Tick, clear and tick again keeps the default found the first time, also when the user
    // chose another one in between; clearing then brings the first back.
    void firstPreviousKept()
    {
        installArchiver();
        fDesktop->file(QStringLiteral("data/applications/other.desktop"),
                       TFakeDesktop::entry(QStringLiteral("archiver %f")));
        fDesktop->file(QStringLiteral("config/mimeapps.list"),
                       userList("org.example.Archiver.desktop;"));
        clickZip(true);
        clickZip(false);
        QCOMPARE(xdgDefault(kZip), kArchiver);
        int exitCode = -1;
        run(QStringLiteral("xdg-mime"),
            {QStringLiteral("default"), QStringLiteral("other.desktop"), kZip},
            &exitCode);
        QCOMPARE(exitCode, 0);
        QCOMPARE(xdgDefault(kZip), QStringLiteral("other.desktop"));
        clickZip(true);
        QCOMPARE(xdgDefault(kZip), QString::fromLatin1(kZelvoDesktopId));
        QCOMPARE(Platform::ReadRegistryString(kZipKey, kPrevious), kArchiver);
        clickZip(false);
        QCOMPARE(xdgDefault(kZip), kArchiver);
        QVERIFY(fMessages.isEmpty());
    }

    // The program's entry: written when missing and when its program is gone (the program was
    // moved), valid, naming the running program and the four types; an entry the user edited
    // whose program is there keeps its bytes.
    void desktopEntry_data()
    {
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("missing") << QByteArray() << true;
        QTest::newRow("program moved")
            << TFakeDesktop::entry(QStringLiteral("/nonexistent/old/zelvo %f")) << true;
        QTest::newRow("edited, program there") << TFakeDesktop::entry(
            QStringLiteral("archiver --my-switch %f"), "MimeType=application/zip;\n")
                                               << false;
    }

    void desktopEntry()
    {
        QFETCH(QByteArray, existing);
        QFETCH(bool, rewritten);
        fDesktop->addRecorder(QStringLiteral("archiver"));
        const QString entry = QStringLiteral("data/applications/zelvo.desktop");
        if (!existing.isEmpty())
            fDesktop->file(entry, existing);
        clickZip(true);
        QVERIFY2(fMessages.isEmpty(), qPrintable(fMessages.join(u'\n')));
        QCOMPARE(xdgDefault(kZip), QString::fromLatin1(kZelvoDesktopId));
        if (!rewritten) {
            QCOMPARE(bytes(entry), existing);
            return;
        }
        int exitCode = -1;
        const QString problems
            = run(QStringLiteral("desktop-file-validate"), {fDesktop->path(entry)}, &exitCode);
        QCOMPARE(exitCode, 0);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        QCOMPARE(DesktopEntryProgram(fDesktop->path(entry)),
                 QCoreApplication::applicationFilePath());
        const auto application = DesktopApplicationOfFile(fDesktop->path(entry));
        QVERIFY(application);
        QCOMPARE(application->Arguments, QStringList{QStringLiteral("%f")});
        QVERIFY(bytes(entry).contains("\nMimeType=application/zip;application/x-7z-compressed;"
                                      "application/vnd.rar;application/x-cd-image;\n"));
    }

    // A program whose path needs quoting in Exec: the entry names it exactly and stays valid.
    void quotedProgram()
    {
        const QString program = fDesktop->addRecorder(QStringLiteral("x"));
        const QString odd = fDesktop->path(QStringLiteral("a b$c\"d\\e%f's"));
        QVERIFY(QDir().mkpath(odd));
        QVERIFY(QFile::copy(program, odd + QStringLiteral("/zelvo")));
        const QString entry
            = fDesktop->file(QStringLiteral("data/applications/odd.desktop"),
                             ZelvoDesktopEntry(odd + QStringLiteral("/zelvo"), {kZip}));
        int exitCode = -1;
        const QString problems = run(QStringLiteral("desktop-file-validate"), {entry}, &exitCode);
        QCOMPARE(exitCode, 0);
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
        QCOMPARE(DesktopEntryProgram(entry), odd + QStringLiteral("/zelvo"));
        QCOMPARE(QuoteExecArgument(QStringLiteral("/usr/bin/zelvo")),
                 QStringLiteral("/usr/bin/zelvo"));
    }

    // A file that cannot be written: a read-only list or a full disk. The user is told which
    // file and why, the row shows what the files say, and the file keeps its bytes.
    void unwritableList_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<bool>("ticked"); // the program is the default at the start
        QTest::newRow("read-only, tick") << false << false;
        QTest::newRow("read-only, clear") << false << true;
        QTest::newRow("full disk, tick") << true << false;
    }

    void unwritableList()
    {
        QFETCH(bool, fullDisk);
        QFETCH(bool, ticked);
        installArchiver();
        fDesktop->addRecorder(QStringLiteral("zelvo"));
        // The entry is in place, so only the list is written.
        fDesktop->file(QStringLiteral("data/applications/zelvo.desktop"),
                       TFakeDesktop::entry(QStringLiteral("zelvo %f")));
        ScratchVolume volume;
        const QString config = fDesktop->path(QStringLiteral("config"));
        if (fullDisk) {
            QString why;
            if (!volume.mount(config, why, "size=8k,mode=0755"))
                QSKIP(qPrintable(why));
        }
        const QByteArray content = userList(ticked ? "zelvo.desktop;org.example.Archiver.desktop;"
                                                   : "org.example.Archiver.desktop;");
        const QString list = fDesktop->file(QStringLiteral("config/mimeapps.list"), content);
        if (fullDisk) {
            QFile filler(config + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            while (filler.write(QByteArray(4096, 'x')) > 0 && filler.flush()) {
            }
        } else {
            QVERIFY(QFile::setPermissions(list, QFile::ReadOwner | QFile::ReadGroup));
        }
        const QString expected = ticked ? QString::fromLatin1(kZelvoDesktopId) : kArchiver;

        QCOMPARE(zipTicked(), ticked);
        clickZip(!ticked);
        QCOMPARE(fMessages.size(), 1);
        QVERIFY2(fMessages.first().contains(list), qPrintable(fMessages.first()));
        QVERIFY2(fMessages.first().contains(fullDisk ? Platform::ErrorText(ENOSPC)
                                                     : Platform::ErrorText(EACCES)),
                 qPrintable(fMessages.first()));
        QCOMPARE(bytes(QStringLiteral("config/mimeapps.list")), content);
        QCOMPARE(xdgDefault(kZip), expected);
        QCOMPARE(zipTicked(), ticked);
    }
};

QTEST_MAIN(tst_AssociationsPage)
#include "tst_associationspage.moc"
