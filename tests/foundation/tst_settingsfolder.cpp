// Settings folder, temporary names, program paths and the small system services beside them.
#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"
#include "foundation/ttreefilernode.h"

#include "platform/mountinfo.h"
#include "platform/registrystore.h"
#include "tests/common/otheruser.h"
#include "tests/common/scratchvolume.h"
#include "tests/common/temptree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Tests how the program finds, creates and guards its settings and temporary folders, plus the
// special folders, elevation hook, command-line text and folder write check beside them. A test
// steers the code through ZELVO_SETTINGS_DIR, TMPDIR or the registry file, calls it, then looks at
// the returned path and at the file system itself. The paths are cached for the process, so a
// changed variable counts only after ResetProgramPaths(); init() does this before each test and
// data row. Where root's rights would hide the refusal under test, a forked child drops to another
// user and reports back. main() also serves as the helper program for commandLineParams().
class tst_SettingsFolder : public QObject
{
    Q_OBJECT

private:
    // One tree shared by the tests for the whole run. Nothing empties it between tests, so a test
    // takes folder names of its own ("profile", "private", "open-tmp"); a reused name would bring
    // along another test's files and modes. Tests that need an untouched tree declare a local
    // TempTree instead.
    TempTree fTree;
    QByteArray fOldTmp;
    QByteArray fOldXdg;

    // Uses lstat, so a link is reported as itself and not as its target. The mask 07777 drops the
    // file type and keeps the permission, setuid, setgid and sticky bits. A missing path gives
    // mode_t(-1), which lies outside that mask and so equals no expected mode: comparing a mode
    // also proves that the path exists.
    static mode_t modeOf(const QString &path)
    {
        struct stat st;
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777
                                                                      : mode_t(-1);
    }

    // The expected name of the program's temporary folder is built from this. Only the last suffix
    // is dropped, so a program file "a.b.exe" would give "a.b".
    QString exeBaseName() const
    {
        return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    }

private Q_SLOTS:
    void initTestCase()
    {
        ScratchVolume::PrepareNamespace();
        QVERIFY(fTree.isValid());
        // Both variables are changed for the whole process. init() doesn't touch TMPDIR, so the
        // value one test sets stays in force for the next ones until cleanupTestCase() puts the
        // old one back.
        fOldTmp = qgetenv("TMPDIR");
        fOldXdg = qgetenv("XDG_CONFIG_HOME");
        // The registry is redirected into the tree before a test writes a value, so DataFolder is
        // stored in a scratch file. XDG_CONFIG_HOME gets the same treatment: "xdg" in this tree is
        // what the "@xdg" rows and specialFolders() expect to see.
        Platform::SetRegistryFile(fTree.path(QStringLiteral("registry.ini")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(fTree.folder(QStringLiteral("xdg"))));
    }

    void cleanupTestCase()
    {
        qputenv("TMPDIR", fOldTmp);
        qputenv("XDG_CONFIG_HOME", fOldXdg);
        qunsetenv("ZELVO_SETTINGS_DIR");
        ResetProgramPaths();
    }

    // Runs before each test function and each data row. The stored DataFolder value and the
    // variable must both be gone before the cache is reset, or a folder chosen by the previous row
    // could decide the next one.
    void init()
    {
        Platform::DeleteRegistryValue(QStringLiteral("\\Software\\Zelvo"),
                                      QStringLiteral("DataFolder"));
        qunsetenv("ZELVO_SETTINGS_DIR");
        ResetProgramPaths();
    }

    void settingsFolderRule_data()
    {
        QTest::addColumn<QString>("exe");          // relative to the tree unless it begins with "/"
        QTest::addColumn<QString>("configBeside"); // folder made beside the program, if any
        QTest::addColumn<QString>("dataFolder"); // "DataFolder" value ("@" = a folder of the tree)
        QTest::addColumn<QString>("expected");   // "@xdg" = the XDG config folder + "/Zelvo"

        QTest::newRow("installed, no value") << "/usr/bin/zelvo"
                                             << ""
                                             << ""
                                             << "@xdg";
        // The value is stored with a slash at its end and expected back without one, so this row
        // also covers the trimming of the stored path.
        QTest::newRow("installed under /opt, value") << "/opt/zelvo/zelvo"
                                                     << ""
                                                     << "@data/"
                                                     << "@data";
        // A stored folder that does not exist is passed over, and the XDG folder is used as if
        // there were no value.
        QTest::newRow("installed, value names a missing folder") << "/usr/local/bin/zelvo"
                                                                 << ""
                                                                 << "/no/such/folder"
                                                                 << "@xdg";
        // A Config folder beside the program wins over a stored value: DataFolder names an
        // existing folder here and is still not chosen.
        QTest::newRow("portable copy with Config") << "tools/zelvo"
                                                   << "tools/Config"
                                                   << "@data"
                                                   << "tools/Config";
        QTest::newRow("build tree without Config") << "build/bin/zelvo"
                                                   << ""
                                                   << ""
                                                   << "@xdg";
        QTest::newRow("build tree without Config, value") << "build/bin/zelvo"
                                                          << ""
                                                          << "@data"
                                                          << "@data";
        QTest::newRow("/usr2 is no install prefix") << "/usr2/zelvo"
                                                    << ""
                                                    << ""
                                                    << "@xdg";
    }
    void settingsFolderRule()
    {
        QFETCH(QString, exe);
        QFETCH(QString, configBeside);
        QFETCH(QString, dataFolder);
        QFETCH(QString, expected);
        TempTree tree;
        // Turns the short forms of the table into real paths. "@xdg" is the Zelvo folder under the
        // shared tree's XDG folder; "@data/" creates "data" in this row's own tree and keeps the
        // slash, giving "<tree>/data/"; "tools/zelvo" becomes a path in the tree without being
        // created; a text that starts with "/" or is empty passes unchanged. An "@" form therefore
        // makes a folder as a side effect, which the rows with a stored value rely on.
        const auto resolve = [&](QString text) {
            if (text == u"@xdg")
                return fTree.path(QStringLiteral("xdg/Zelvo"));
            if (text.startsWith(u'@'))
                return tree.folder(text.mid(1).remove(u'/')) + (text.endsWith(u'/') ? "/" : "");
            return text.startsWith(u'/') || text.isEmpty() ? text : tree.path(text);
        };
        if (!configBeside.isEmpty())
            tree.folder(configBeside);
        if (!dataFolder.isEmpty())
            Platform::WriteRegistryValue(QStringLiteral("\\Software\\Zelvo"),
                                         QStringLiteral("DataFolder"),
                                         resolve(dataFolder));
        // Read back after the optional write and before the call under test, so the comparison at
        // the end works for rows with a value and for rows without one.
        const QString stored = Platform::ReadRegistryString(QStringLiteral("\\Software\\Zelvo"),
                                                            QStringLiteral("DataFolder"));
        QString want = resolve(expected);
        if (want.size() > 1 && want.endsWith(u'/'))
            want.chop(1);
        QCOMPARE(SettingsFolderForProgram(resolve(exe)), want);
        // The rule neither creates the folder nor touches the stored value.
        QCOMPARE(Platform::ReadRegistryString(QStringLiteral("\\Software\\Zelvo"),
                                              QStringLiteral("DataFolder")),
                 stored);
    }

    void settingsFolderIsCreatedAndCached()
    {
        const QString folder = fTree.path(QStringLiteral("profile/Config"));
        // The slash at the end is deliberate: the next line expects the folder back without it.
        // Neither "profile" nor "Config" has been made by this test, so the call has to create the
        // whole path.
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(folder + u'/'));
        QCOMPARE(GetSettingsFolder(), folder);
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(GetSettingsFile(QStringLiteral("Startup"), QStringLiteral(".xml")),
                 folder + QStringLiteral("/Startup.xml"));
        // With true as the last argument the file is placed in the program's temporary folder,
        // although a settings folder is set and already cached.
        QCOMPARE(GetSettingsFile(QStringLiteral("Operations"), QStringLiteral(".log"), true),
                 GetProgramTempFolder() + QStringLiteral("/Operations.log"));
        QCOMPARE(GetSettingsFolder(true), GetProgramTempFolder());

        // Kept for the process until reset.
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fTree.path(QStringLiteral("other"))));
        QCOMPARE(GetSettingsFolder(), folder);
        ResetProgramPaths();
        QCOMPARE(GetSettingsFolder(), fTree.path(QStringLiteral("other")));
    }

    // The settings folder is the user's alone: made 0700 (and the folders made on the way), an
    // older one of the user's tightened at start, the files saved in it 0600.
    void settingsFolderIsPrivate()
    {
        // Fixes the umask so that the modes below can only come from the code under test. Under
        // 022 a plain mkdir would give 0755 and a plain new file 0644, whereas a stricter umask
        // inherited from the caller, such as 077, would yield 0700 and 0600 by itself. The umask
        // belongs to the process and a failed QVERIFY leaves the function at once, hence the
        // guard.
        const mode_t oldMask = ::umask(022);
        const auto maskBack = qScopeGuard([oldMask] { ::umask(oldMask); });
        const QString folder = fTree.path(QStringLiteral("private/made/Zelvo"));
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(folder));
        QCOMPARE(GetSettingsFolder(), folder);
        QVERIFY(CheckSettingsFolder());
        QCOMPARE(modeOf(folder), mode_t(0700));
        QCOMPARE(modeOf(fTree.path(QStringLiteral("private/made"))), mode_t(0700));
        const QString settings
            = GetSettingsFile(QStringLiteral("Settings"), QStringLiteral(".xml"));
        QVERIFY(SaveFileReplacing(settings, "<NODE/>"));
        QCOMPARE(modeOf(settings), mode_t(0600));

        // The second half covers a folder that already exists. It is opened to 0755 by hand, and
        // the reset is needed because the first folder is still cached; without it the check would
        // look at "private/made/Zelvo" again.
        const QString older = fTree.folder(QStringLiteral("private/older"));
        QVERIFY(::chmod(QFile::encodeName(older).constData(), 0755) == 0);
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(older));
        ResetProgramPaths();
        QVERIFY(CheckSettingsFolder());
        QCOMPARE(modeOf(older), mode_t(0700));
    }

    // Root started on a user's settings folder (a shell that kept the user's XDG_CONFIG_HOME)
    // whose files are links to root's own files: nothing is written there, no link is followed,
    // the files they lead to stay as they were, and the user is told once that nothing is saved.
    void rootOnAUsersFolder()
    {
        if (geteuid() != 0)
            QSKIP("needs root, to be root on another user's folder");
        TempTree tree;
        const QString folder = tree.folder(QStringLiteral("user/Zelvo"));
        const QStringList names{QStringLiteral("fav.dat"),
                                QStringLiteral("ZelvoTB.ini"),
                                QStringLiteral("registry.ini"),
                                QStringLiteral("Settings.xml")};
        for (const QString &name : names) {
            // The targets lie under "root/", outside the "user" folder that is given away below,
            // so they stay root's. Each holds a text of its own, "root's fav.dat" for instance,
            // which lets the final loop notice a write that went through a link.
            const QString target
                = tree.file(QStringLiteral("root/") + name, "root's " + name.toUtf8());
            QVERIFY(::chmod(QFile::encodeName(target).constData(), 0600) == 0);
            QVERIFY(QFile::link(target, folder + u'/' + name));
        }
        QVERIFY(otheruser::GiveTree(QFile::encodeName(tree.path(QStringLiteral("user")))));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(folder));
        const QString registry = Platform::RegistryFile();
        // The registry file is one of the four links, so writing a registry value is tested
        // against the same trap. The former file name is read first and put back by the guard,
        // because later tests share this setting.
        Platform::SetRegistryFile(folder + QStringLiteral("/registry.ini"));
        const auto registryBack = qScopeGuard([registry] { Platform::SetRegistryFile(registry); });
        QStringList told;
        // The handler holds a reference to the local list. The guard is declared after the list
        // and so is destroyed before it, which keeps the handler from outliving what it writes to.
        SetSettingsProblemHandler([&told](const QString &message) { told << message; });
        const auto handlerGone = qScopeGuard([] { SetSettingsProblemHandler({}); });

        // The folder counts as usable, since the check returns true, yet one message is sent. The
        // return value alone therefore doesn't tell whether settings will be saved.
        QVERIFY(CheckSettingsFolder());
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(folder), qPrintable(told.first()));
        QVERIFY(!SaveFileReplacing(folder + QStringLiteral("/fav.dat"), "root's favourites"));
        QVERIFY(!SaveFileReplacing(folder + QStringLiteral("/ZelvoTB.ini"), "[Bars]"));
        // No link of this name exists, unlike for the two files before it. Creating a new file in
        // the user's folder has to be refused as well, not just replacing a link.
        QVERIFY(!SaveFileReplacing(folder + QStringLiteral("/Zelvo.xml"), "<NODE/>"));
        QVERIFY(!Platform::WriteRegistryValue(
            QStringLiteral("\\Software\\Zelvo"), QStringLiteral("Value"), 1));
        // Damaged (root's file is no settings document): told, but not copied aside.
        TTreeFilerNode settings;
        QCOMPARE(LoadSettingsFile(settings, folder + QStringLiteral("/Settings.xml")),
                 TSettingsFileLoad::sflDamaged);

        for (const QString &name : names) {
            QCOMPARE(tree.read(QStringLiteral("root/") + name), "root's " + name.toUtf8());
            QVERIFY(QFileInfo(folder + u'/' + name).isSymLink());
        }
        // The exact list shows that nothing was left behind: no Zelvo.xml, no copy of the damaged
        // file and no temporary file. Hidden and System are included so that dot files and broken
        // links would show up too. The sort is case-sensitive, which puts "ZelvoTB.ini" before
        // "fav.dat".
        QCOMPARE(
            QDir(folder)
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDir::Name)
                .join(u','),
            QStringLiteral("Settings.xml,ZelvoTB.ini,fav.dat,registry.ini"));
        QCOMPARE(modeOf(folder), mode_t(0755)); // not root's to change
    }

    // In the user's own folder a damaged file that a link leads to (here to a file only its
    // owner may read) is kept aside no more readable than it was.
    void damagedCopyKeepsTheMode()
    {
        TempTree tree;
        const QString folder = tree.folder(QStringLiteral("Zelvo"));
        // The two elements are never closed, so the text cannot be read as a document and loading
        // has to report it as damaged.
        const QString target = tree.file(QStringLiteral("private/Settings.xml"), "<NODE><A>");
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0600) == 0);
        QVERIFY(QFile::link(target, folder + QStringLiteral("/Settings.xml")));
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(folder));
        const auto handlerGone = qScopeGuard([] { SetSettingsProblemHandler({}); });
        SetSettingsProblemHandler([](const QString &) {});
        TTreeFilerNode settings;
        QCOMPARE(LoadSettingsFile(settings, folder + QStringLiteral("/Settings.xml")),
                 TSettingsFileLoad::sflDamaged);
        const QString copy
            = DamagedFileName(folder + QStringLiteral("/Settings.xml"), QDate::currentDate());
        // The copy must be a file of its own, as a link would still lead to the damaged target.
        // The mode check after it also fails if no copy was made, because modeOf() then returns
        // mode_t(-1). Last, the target itself must have kept its content.
        QVERIFY(!QFileInfo(copy).isSymLink());
        QCOMPARE(modeOf(copy), mode_t(0600));
        QCOMPARE(tree.read(QStringLiteral("private/Settings.xml")), QByteArray("<NODE><A>"));
    }

    void settingsFolderThatCannotBeMade()
    {
        // A regular file stands where a parent folder would be needed. Creating "blocker/Config"
        // then fails for root too, so the test doesn't depend on the account it runs under.
        const QString blocker = fTree.file(QStringLiteral("blocker"), "x");
        const QString folder = blocker + QStringLiteral("/Config");
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(folder));
        try {
            GetSettingsFolder();
            QFAIL("no exception");
        } catch (const EInOutError &e) {
            QVERIFY(e.ErrorCode() != 0);
            QVERIFY(e.message().contains(folder));
        }
        // The text stays cached; no second attempt, no second exception.
        QCOMPARE(GetSettingsFolder(), folder);
    }

    // A settings folder the program cannot use is told to the user, once, naming the folder and
    // the reason; the check never raises. The user's side runs as another user in a child.
    void unusableSettingsFolderIsTold_data()
    {
        QTest::addColumn<QString>("situation");
        // The errno value expected as the cause. Its system text must appear in the message, so a
        // row checks the reason given to the user and not just the failure.
        QTest::addColumn<int>("error"); // 0: usable
        QTest::newRow("usable") << "usable" << 0;
        QTest::newRow("cannot be made") << "under a file" << ENOTDIR;
        QTest::newRow("a file, not a folder") << "a file" << ENOTDIR;
        QTest::newRow("read-only volume") << "read-only" << EROFS;
        QTest::newRow("another user's folder") << "other user" << EACCES;
    }
    void unusableSettingsFolderIsTold()
    {
        QFETCH(QString, situation);
        QFETCH(int, error);
        TempTree tree;
        QString folder = tree.path(QStringLiteral("settings"));
        // Declared after the tree and so destroyed before it, while the folder used as its mount
        // point still exists.
        ScratchVolume volume;
        QString why;
        if (situation == u"under a file") {
            folder = tree.file(QStringLiteral("blocker"), "x") + QStringLiteral("/Config");
        } else if (situation == u"a file") {
            tree.file(QStringLiteral("settings"), "x");
        } else if (situation == u"read-only") {
            // Mounted first and made read-only afterwards. A read-only volume turns root away as
            // well, which a folder without write permission would not. Where the system doesn't
            // allow the mount, the row is skipped with the reason.
            if (!volume.mount(folder, why) || !volume.remountReadOnly(why))
                QSKIP(qPrintable(why));
        } else if (situation == u"other user") {
            tree.folder(QStringLiteral("settings"));
            // Qt's permission flags use one hex digit each for owner, current user, group and
            // others, so 0x7755 is mode 0755 and 0x7700 is 0700. The tree's root must be open to
            // others: the child has to reach the settings folder and be refused there, not on the
            // way.
            QVERIFY(QFile::setPermissions(tree.path(), QFile::Permissions(0x7755)));
            QVERIFY(QFile::setPermissions(folder, QFile::Permissions(0x7700)));
        }
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(folder));
        QStringList told;
        SetSettingsProblemHandler([&told](const QString &message) { told << message; });
        const auto handlerGone = qScopeGuard([] { SetSettingsProblemHandler({}); });

        if (situation == u"other user" && geteuid() == 0) {
            QVERIFY(CheckSettingsFolder()); // root may use it
            // The child works on a copy of the memory, so what its handler adds to the list is
            // invisible to the parent. The message travels through this pipe, and the result of
            // the check through the exit code: 0 for usable, 1 for not usable, 100 if the change
            // of user failed.
            int pipe[2];
            QCOMPARE(::pipe(pipe), 0);
            const pid_t pid = fork();
            if (pid == 0) {
                ::close(pipe[0]);
                // The parent has just checked the folder as root, and the child inherits what was
                // cached. It has to start afresh to get an answer for its new user.
                ResetProgramPaths();
                // The group goes first: once the user ID is no longer root's, the process may not
                // change its group any more.
                if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
                    _exit(100);
                const bool usable = CheckSettingsFolder();
                const QByteArray message = told.join(u'|').toUtf8();
                (void)!::write(pipe[1], message.constData(), size_t(message.size()));
                // Leaves without running exit handlers or flushing the stdio buffers copied from
                // the parent, which would otherwise repeat test output. Returning from here would
                // make the child carry on with the remaining tests.
                _exit(usable ? 0 : 1);
            }
            ::close(pipe[1]);
            QByteArray message;
            char buffer[4096];
            // Reads up to the end of the stream, which comes only once no process holds the write
            // end; that is why the parent closed its own copy before. Reading before waitpid also
            // keeps a child with a long message from blocking on a full pipe while the parent
            // waits for it.
            for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
                message.append(buffer, n);
            ::close(pipe[0]);
            int status = 0;
            QCOMPARE(waitpid(pid, &status, 0), pid);
            QVERIFY(WIFEXITED(status));
            QCOMPARE(WEXITSTATUS(status), 1);
            told = QStringList{QString::fromUtf8(message)};
        } else {
            QCOMPARE(CheckSettingsFolder(), error == 0);
        }
        if (error == 0) {
            QVERIFY(told.isEmpty());
            return;
        }
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(folder), qPrintable(told.first()));
        QVERIFY2(told.first().contains(QString::fromLocal8Bit(std::strerror(error))),
                 qPrintable(told.first()));
    }

    void temporaryNames()
    {
        const QString tmp = fTree.folder(QStringLiteral("tmp"));
        qputenv("TMPDIR", QFile::encodeName(tmp));
        ResetProgramPaths();
        // The temporary folder is returned with a slash at its end, the program's own folder
        // inside it without one. Code that joins names to them has to respect the difference.
        QCOMPARE(GetTempFolder(), tmp + u'/');
        const QString program = tmp + u'/' + exeBaseName();
        QCOMPARE(GetProgramTempFolder(), program);
        const QFileInfo info(program);
        QVERIFY(info.isDir());
        QCOMPARE(info.permissions() & (QFile::ReadGroup | QFile::WriteOther | QFile::ReadOther),
                 QFile::Permissions());

        // The default prefix is the first three characters of the program's name.
        const QString prefix = exeBaseName().left(3);
        QCOMPARE(GetUniqueTempFile(QStringLiteral(".txt")), program + u'/' + prefix + "1.txt");
        // GetUniqueTempFile only proposes a name and leaves the file uncreated, so the test makes
        // the file itself to push the next answer from 1 to 2. A caller that doesn't create its
        // file can be given the same name again.
        fTree.file(QStringLiteral("tmp/%1/%2%3").arg(exeBaseName(), prefix, "1.txt"));
        QCOMPARE(GetUniqueTempFile(QStringLiteral(".txt")), program + u'/' + prefix + "2.txt");
        QCOMPARE(GetUniqueTempFile(QStringLiteral(".txt"), QStringLiteral("Zel")),
                 program + QStringLiteral("/Zel1.txt"));
        // A dangling link takes the name as well.
        QVERIFY(
            QFile::link(QStringLiteral("/no/such/target"), program + QStringLiteral("/Zel1.txt")));
        QCOMPARE(GetUniqueTempFile(QStringLiteral(".txt"), QStringLiteral("Zel")),
                 program + QStringLiteral("/Zel2.txt"));

        // The name of the given file is kept, and a number is added only when it is taken:
        // "report.pdf", then "report (1).pdf", then "report (2).pdf", with the number in front of
        // the extension. The last two cases cover names without an extension and names that start
        // with a dot.
        QCOMPARE(GetTempFileFor(QStringLiteral("/a/report.pdf")),
                 program + QStringLiteral("/report.pdf"));
        fTree.file(QStringLiteral("tmp/%1/report.pdf").arg(exeBaseName()));
        QCOMPARE(GetTempFileFor(QStringLiteral("/a/report.pdf")),
                 program + QStringLiteral("/report (1).pdf"));
        fTree.file(QStringLiteral("tmp/%1/report (1).pdf").arg(exeBaseName()));
        QCOMPARE(GetTempFileFor(QStringLiteral("/a/report.pdf")),
                 program + QStringLiteral("/report (2).pdf"));
        QCOMPARE(GetTempFileFor(QStringLiteral("/a/Makefile")),
                 program + QStringLiteral("/Makefile"));
        QCOMPARE(GetTempFileFor(QStringLiteral("/home/u/.bashrc")),
                 program + QStringLiteral("/.bashrc"));
    }

    void programTempFolderOfAnotherOwnerIsNotUsed()
    {
        const QString tmp = fTree.folder(QStringLiteral("shared-tmp"));
        const QString uid = QString::number(geteuid());
        // A link planted at the name would send our files elsewhere.
        const QString elsewhere = fTree.folder(QStringLiteral("elsewhere"));
        QVERIFY(QFile::link(elsewhere, tmp + u'/' + exeBaseName()));
        if (geteuid() == 0) {
            // And a real folder that another user made.
            const QString foreign
                = fTree.folder(QStringLiteral("shared-tmp/%1-%2").arg(exeBaseName(), uid));
            QCOMPARE(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        }
        qputenv("TMPDIR", QFile::encodeName(tmp));
        ResetProgramPaths();
        // The folder is searched for in steps: the plain program name, then the name with the user
        // ID, then the same with a counter. An ordinary user finds only the first taken, by the
        // link, and gets "name-1000" for ID 1000. For root the second is taken too, by the foreign
        // folder, so the answer is "name-0-1".
        const QString expected
            = geteuid() == 0 ? tmp + u'/' + exeBaseName() + u'-' + uid + QStringLiteral("-1")
                             : tmp + u'/' + exeBaseName() + u'-' + uid;
        QCOMPARE(GetProgramTempFolder(), expected);
        QVERIFY(QFileInfo(expected).isDir());
        QVERIFY(QDir(elsewhere).isEmpty());
    }

    // A folder of ours left open to others (made by hand, or under another umask) is closed.
    void ownProgramTempFolderBecomesPrivate()
    {
        const QString tmp = fTree.folder(QStringLiteral("open-tmp"));
        const QString program = fTree.folder(QStringLiteral("open-tmp/%1").arg(exeBaseName()));
        // The folder belongs to the current user, so it is kept under its plain name and narrowed
        // from 0777 to 0700, where a foreign one would be passed over for another name.
        QCOMPARE(::chmod(QFile::encodeName(program).constData(), 0777), 0);
        qputenv("TMPDIR", QFile::encodeName(tmp));
        ResetProgramPaths();
        QCOMPARE(GetProgramTempFolder(), program);
        struct stat st;
        QCOMPARE(::lstat(QFile::encodeName(program).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, 0700u);
    }

    void programFiles()
    {
        const QString exe = GetExeFileName();
        // Both sides are made canonical because the two calls may name the same file through
        // different links.
        QCOMPARE(QFileInfo(exe).canonicalFilePath(),
                 QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
        QCOMPARE(GetProgramFolderPath(QStringLiteral("Colors.ini")),
                 QFileInfo(exe).path() + QStringLiteral("/Colors.ini"));
    }

    void specialFolders()
    {
        QCOMPARE(GetSpecialFolder(CSIDL_PROFILE), QDir::homePath());
        QCOMPARE(GetSpecialFolder(CSIDL_APPDATA), fTree.path(QStringLiteral("xdg")));
        QCOMPARE(GetSpecialFolder(CSIDL_PERSONAL),
                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        QCOMPARE(GetSpecialFolder(CSIDL_PROGRAM_FILES), QStringLiteral("/opt"));
        QCOMPARE(GetSpecialFolder(CSIDL_SYSTEM), GetSystemFolder());
        // Folders with no counterpart here give an empty path, and so does an ID that isn't known.
        // Callers must test for an empty result before they add a name to it.
        QVERIFY(GetSpecialFolder(CSIDL_DRIVES).isEmpty());
        QVERIFY(GetSpecialFolder(CSIDL_COMMON_ADMINTOOLS).isEmpty());
        QVERIFY(GetSpecialFolder(12345).isEmpty());
    }

    void versionAndAdmin()
    {
        QCOMPARE(GetWindowsVersion(), quint8(7));
        QVERIFY(IsVistaOrLater() && IsWin7OrLater() && IsWin10OrLater());
        QCOMPARE(IsUserAdmin(), geteuid() == 0);
    }

    void elevationHandler()
    {
        RequestElevation(); // nothing installed: nothing happens
        int calls = 0;
        SetElevationHandler([&calls] { ++calls; });
        RequestElevation();
        QCOMPARE(calls, 1);
        // A null handler uninstalls the old one. This matters beyond the count checked below,
        // since the lambda refers to a local variable that ends with this function.
        SetElevationHandler(nullptr);
        RequestElevation();
        QCOMPARE(calls, 1);
    }

    void commandLineParams()
    {
        QProcess child;
        // Starts this same program again, where main() answers the switch before any test runs.
        // The parameters are joined with one blank each, so " a" gives two blanks after the
        // switch, and the blank at the very end of "b c " is cut off.
        child.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--print-params"), QStringLiteral(" a"), QStringLiteral("b c ")});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        // Without and with an application object.
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()),
                 QStringLiteral("--print-params  a b c\n--print-params  a b c\n"));
    }

    void folderWriteTest()
    {
        const QString folder = fTree.folder(QStringLiteral("writable"));
        QCOMPARE(TestFolderWritable(folder), TDirectoryTestResult::dtsNoError);
        // The check works by creating a file of this name in the folder and must take it away
        // again. If the name is already in use, as in the last case of this test, the result is
        // dtsUnknown and the file found there keeps its content.
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/zelvo.chk.tmp")));
        QCOMPARE(TestFolderWritable(folder + QStringLiteral("/missing")),
                 TDirectoryTestResult::dtsUnknown);
        QCOMPARE(TestFolderWritable(QString()), TDirectoryTestResult::dtsUnknown);

        // A test file already there is not ours to remove.
        fTree.file(QStringLiteral("taken/zelvo.chk.tmp"), "keep");
        QCOMPARE(TestFolderWritable(fTree.path(QStringLiteral("taken"))),
                 TDirectoryTestResult::dtsUnknown);
        QCOMPARE(fTree.read(QStringLiteral("taken/zelvo.chk.tmp")), QByteArray("keep"));
    }

    void folderWriteTestWithoutRights_data()
    {
        QTest::addColumn<QString>("location");
        QTest::newRow("temporary folder") << QDir::tempPath();
        if (QFileInfo(QStringLiteral("/dev/shm")).isDir())
            QTest::newRow("RAM volume") << QStringLiteral("/dev/shm");
    }
    void folderWriteTestWithoutRights()
    {
        QFETCH(QString, location);
        QTemporaryDir outer(location + QStringLiteral("/zelvo-test-XXXXXX"));
        QVERIFY(outer.isValid());
        // 0x7755 is mode 0755: a temporary folder starts out private, and the unprivileged child
        // must be able to pass through it. The inner folder gets 0555, readable but closed to
        // writing.
        QFile::setPermissions(outer.path(), QFile::Permissions(0x7755));
        const QString locked = outer.path() + QStringLiteral("/locked");
        QVERIFY(QDir().mkdir(locked));
        QVERIFY(QFile::setPermissions(locked, QFile::Permissions(0x5555)));

        // Elevation helps on a fixed volume only.
        const bool fixed
            = Platform::ClassifyMount(Platform::MountOfPath(locked)) == Platform::VolumeKind::Fixed;
        const TDirectoryTestResult expected = fixed ? TDirectoryTestResult::dtsRequiresElevation
                                                    : TDirectoryTestResult::dtsAccessDenied;
        if (geteuid() != 0) {
            QCOMPARE(TestFolderWritable(locked), expected);
        } else {
            // Root may write anywhere: root itself is told access is denied only where even it
            // cannot write, so ask again as an ordinary user in a child process.
            QCOMPARE(TestFolderWritable(locked), TDirectoryTestResult::dtsNoError);
            const pid_t pid = fork();
            if (pid == 0) {
                ResetProgramPaths();
                if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
                    _exit(100);
                // The enum value itself is the exit code. It must stay between 0 and 255 and
                // differ from 100, which stands for a failed change of user.
                _exit(int(TestFolderWritable(locked)));
            }
            int status = 0;
            QCOMPARE(waitpid(pid, &status, 0), pid);
            QVERIFY(WIFEXITED(status));
            QCOMPARE(WEXITSTATUS(status), int(expected));
        }
        // Gives the write permission back before the temporary folder is removed by its
        // destructor.
        QFile::setPermissions(locked, QFile::Permissions(0x7700));
    }
};

int main(int argc, char **argv)
{
    // Handled before an application object exists, because the text must come out the same without
    // one and with one. commandLineParams() compares the two printed lines. This branch is also
    // why the file has a main() of its own in place of Qt's test macro.
    if (argc > 1 && std::strcmp(argv[1], "--print-params") == 0) {
        std::printf("%s\n", GetCommandLineParams().toUtf8().constData());
        QCoreApplication app(argc, argv);
        std::printf("%s\n", GetCommandLineParams().toUtf8().constData());
        return 0;
    }
    QCoreApplication app(argc, argv);
    tst_SettingsFolder test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsfolder.moc"
