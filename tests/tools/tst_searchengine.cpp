// The file search engine and its store on trees made by the test: the name rules, the filter and
// the content texts; the walk's order, its links, archives, pseudo files and unreadable folders;
// stopping and removing searches at a gate; "Search.xml" and the result files by their content.
#include "archives/storage/tzelvo7ziparchive.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/settingsfolder.h"
#include "foundation/threadcheck.h"
#include "foundation/tmainthreadcallqueue.h"
#include "foundation/ttreefilernode.h"
#include "tests/common/otheruser.h"
#include "tests/common/scratchvolume.h"
#include "tests/common/temptree.h"
#include "tests/common/testgate.h"
#include "tools/search/tzelvosearch.h"
#include "tools/search/tzelvosearchfolder.h"
#include "tools/search/tzelvosearchthread.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#ifdef ZELVO_THREAD_CHECK
// ThreadSanitizer's options for this test (the rest come from the environment): the archiver the
// test starts is forked from a process with threads, and the child runs exec at once.
extern "C" const char *__tsan_default_options()
{
    return "die_after_fork=0";
}
#endif

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A search of folder with the criteria edit sets, started.
std::shared_ptr<TZelvoSearchResult>
startSearch(const QString &folder, const std::function<void(TZelvoSearchSettings &)> &edit)
{
    const std::unique_ptr<TZelvoFile> item = DiskFileFromPath(folder);
    if (!item)
        return nullptr;
    std::shared_ptr<TZelvoSearchResult> result = GlobalSearch()->AddResult(*item);
    result->Reset();
    result->Settings().SetIncludeFolders(true);
    edit(result->Settings());
    result->StartSearch();
    return result;
}

bool ended(const TZelvoSearchResult &result)
{
    return result.State() == sfsSearched && !result.HasThread();
}

// The found items' paths below root, in the order found.
QStringList found(const TZelvoSearchResult &result, const QString &root)
{
    QStringList paths;
    for (int i = 0; i < result.FoundCount(); ++i) {
        const std::unique_ptr<TZelvoFile> item = result.CloneFound(i);
        QString path = item->ZelvoPath();
        if (path.startsWith(root + u'/'))
            path = path.mid(root.size() + 1);
        paths << path;
    }
    return paths;
}

// The name and content tests alone, on a thread that never starts.
bool matches(const TZelvoSearchSettings &settings, TZelvoFile &item)
{
    auto *thread = new TZelvoSearchThread(nullptr, settings, nullptr);
    thread->Settings().Prepare();
    const bool answer = thread->MatchItem(item);
    thread->Release();
    return answer;
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

class tst_SearchEngine : public QObject
{
    Q_OBJECT

    TempTree fSettings;
    bool fArchives = false;

    QString settingsPath(const QString &name) const { return GetSettingsFolder() + u'/' + name; }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fSettings.isValid());
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fSettings.path()));
        ResetProgramPaths();
        InitializeDiskFiles();
        RegisterStorageFolderClasses();
        RegisterArchiveStorages();
        RegisterSearchFolders();
        QProcess probe;
        probe.start(QStringLiteral("7z"), {QStringLiteral("i")});
        fArchives = probe.waitForFinished(60000) && probe.exitCode() == 0;
    }
    void cleanupTestCase()
    {
        UnregisterSearchFolders();
        GlobalFolders().Storages().DeleteAllStorages();
        UnregisterArchiveStorages();
        UnregisterStorageFolderClasses();
        FinalizeDiskFiles();
    }
    void init()
    {
        // Every test starts with an empty store and an empty settings folder.
        for (const QString &name : filesIn(GetSettingsFolder()))
            QFile::remove(settingsPath(name));
        GlobalSearch();
    }
    void cleanup()
    {
        TZelvoSearchThread::SetBlockHook({});
        TZelvoSearchThread::SetFolderHook({});
        QVERIFY(GlobalSearch()->StopAndWait(60000));
        FreeGlobalSearch();
        GlobalFolders().Storages().DeleteAllStorages();
    }

    // The search text's rules: masks, words, either-or lists, quoted names; case never counts.
    void nameRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("masks") << "*.txt;*.log" << QStringList{"a.txt", "b.LOG", "c.doc"}
                               << QStringList{"a.txt", "b.LOG"};
        QTest::newRow("one word") << "report"
                                  << QStringList{"Annual REPORT.doc", "report.txt", "rep.txt"}
                                  << QStringList{"Annual REPORT.doc", "report.txt"};
        QTest::newRow("two words")
            << "report annual" << QStringList{"annual-report.txt", "report.txt", "annual.txt"}
            << QStringList{"annual-report.txt"};
        // The blank before ";" stays part of the first text.
        QTest::newRow("either with blank") << "a ;b" << QStringList{"xa y.txt", "xb.txt", "xa.txt"}
                                           << QStringList{"xa y.txt", "xb.txt"};
        QTest::newRow("quoted name")
            << "\"Notes.TXT\"" << QStringList{"notes.txt", "notes.txt.bak", "my notes.txt"}
            << QStringList{"notes.txt"};
        QTest::newRow("quoted mask")
            << "'*.MD'" << QStringList{"readme.md", "readme.mdx"} << QStringList{"readme.md"};
        QTest::newRow("only separators") << ";;" << QStringList{"a.txt", ";"} << QStringList{};
        QTest::newRow("empty") << "" << QStringList{"a.txt", " "} << QStringList{};
    }
    void nameRules()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        TempTree tree;
        TZelvoSearchSettings settings;
        settings.SetSearchText(text);
        QStringList got;
        for (const QString &name : names) {
            const std::unique_ptr<TZelvoFile> item = DiskFileFromPath(tree.file(name, "x"));
            QVERIFY(item);
            if (matches(settings, *item))
                got << name;
        }
        QCOMPARE(got, expected);
    }

    void preparedParts()
    {
        TZelvoSearchSettings settings;
        settings.SetSearchText(QStringLiteral("A ;B"));
        settings.Prepare();
        QCOMPARE(settings.SearchTextType(), 2);
        QCOMPARE(settings.PreparedSearchText(), (QStringList{"a ", "b"}));
        settings.SetSearchText(QStringLiteral("\"x;y\""));
        QCOMPARE(settings.SearchTextType(), 0); // a new text is not prepared yet
        settings.Prepare();
        QCOMPARE(settings.SearchTextType(), 1);
        QCOMPARE(settings.PreparedSearchText(), (QStringList{"x", "y"}));
        settings.SetSearchText(QString());
        settings.Prepare();
        QCOMPARE(settings.SearchTextType(), 3);
        QCOMPARE(settings.PreparedSearchText(), QStringList{QString()});
    }

    // The filter narrows only when it is on; a containing text never finds a folder, a
    // not-containing text alone finds folders by name.
    void filterAndContentRules()
    {
        TempTree tree;
        const auto txt = DiskFileFromPath(tree.file(QStringLiteral("needle.txt"), "has a Needle"));
        const auto log = DiskFileFromPath(tree.file(QStringLiteral("plain.log"), "nothing"));
        const auto dir = DiskFileFromPath(tree.folder(QStringLiteral("needle dir")));
        TZelvoSearchSettings settings;
        settings.SetSearchText(QStringLiteral("*"));
        settings.SearchFilter().SetIncludeFiles(QStringLiteral("*.txt"));
        QVERIFY(matches(settings, *log));
        settings.SetUseFilter(true);
        QVERIFY(matches(settings, *txt));
        QVERIFY(!matches(settings, *log));
        settings.SetUseFilter(false);

        settings.SetContaintsText(QStringLiteral("needle"));
        QVERIFY(matches(settings, *txt));
        QVERIFY(!matches(settings, *log));
        QVERIFY(!matches(settings, *dir));
        settings.SetMatchCase(true);
        QVERIFY(!matches(settings, *txt));
        settings.SetMatchCase(false);

        settings.SetContaintsText(QString());
        settings.SetNotContainsText(QStringLiteral("NEEDLE"));
        QVERIFY(!matches(settings, *txt));
        QVERIFY(matches(settings, *log));
        QVERIFY(matches(settings, *dir));
    }

    // The content scan over a file's bytes: where in the file the text lies (first byte, last
    // byte, across a block's end, in a short file), its encoding, and case.
    void contentScan_data()
    {
        const int block = TZelvoSearchThread::BlockSize;
        const QByteArray filler(3 * block, 'x');
        QByteArray utf16;
        for (const char c : QByteArray("Needle Text"))
            utf16 += QByteArray(1, c) + '\0';
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<int>("expected");
        QTest::newRow("first bytes") << "needle text" + filler << "needle text" << false << 1;
        QTest::newRow("last bytes") << filler + "NEEDLE TEXT"
                                    << "needle text" << false << 1;
        QTest::newRow("across a block's end")
            << filler.left(block - 5) + "needle text" + filler << "Needle Text" << false << 1;
        QTest::newRow("case told apart") << filler + "Needle text"
                                         << "needle text" << true << 0;
        QTest::newRow("case kept") << filler + "Needle Text"
                                   << "Needle Text" << true << 1;
        QTest::newRow("one letter") << QByteArray("abcQ") << "q" << false << 1;
        QTest::newRow("first and last only") << filler + "nXXXXXXXXXt"
                                             << "needle text" << false << 0;
        QTest::newRow("shorter than the text")
            << QByteArray("needle") << "needle text" << false << 0;
        QTest::newRow("empty file") << QByteArray() << "needle" << false << 0;
        QTest::newRow("utf-16") << filler + utf16 + filler << "NEEDLE TEXT" << false << 1;
        QTest::newRow("utf-16, case told apart") << utf16 << "needle text" << true << 0;
        QTest::newRow("long text")
            << filler + QByteArray(40, 'z') + 'Y' << QString(40, u'z') + u'y' << false << 1;
    }
    void contentScan()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, text);
        QFETCH(bool, matchCase);
        QFETCH(int, expected);
        TempTree tree;
        const QString path = tree.file(QStringLiteral("scanned.bin"), content);
        QCOMPARE(
            TZelvoSearchThread::ScanFileForText(QFile::encodeName(path), text, matchCase, nullptr),
            expected);
    }

    // Breadth first: every item of a folder comes before the items of the folders below it,
    // and matching folders are found as well as descended.
    void breadthFirstOrder()
    {
        TempTree tree;
        for (const char *path : {"a.txt", "d1/b.txt", "d1/e/f.txt", "d2/c.txt", "d2/g/h/i.txt"})
            tree.file(QLatin1String(path), "x");
        const auto result = startSearch(
            tree.path(), [](TZelvoSearchSettings &s) { s.SetSearchText(QStringLiteral("*")); });
        QTRY_VERIFY(ended(*result));
        const QStringList paths = found(*result, tree.path());
        QCOMPARE(QSet<QString>(paths.begin(), paths.end()),
                 (QSet<QString>{"a.txt",
                                "d1",
                                "d2",
                                "d1/b.txt",
                                "d1/e",
                                "d1/e/f.txt",
                                "d2/c.txt",
                                "d2/g",
                                "d2/g/h",
                                "d2/g/h/i.txt"}));
        int depth = 0;
        for (const QString &path : paths) {
            QVERIFY2(path.count(u'/') >= depth, qPrintable(paths.join(u' ')));
            depth = int(path.count(u'/'));
        }
    }

    // Without folders but with archives, folders are still descended; a folder link is found
    // by its name and never descended; pseudo file systems below the start are left out.
    void descentRules()
    {
        TempTree tree;
        tree.file(QStringLiteral("real/deep/x.txt"), "x");
        QVERIFY(
            QFile::link(tree.path(QStringLiteral("real")), tree.path(QStringLiteral("lnk.txt"))));
        const auto result = startSearch(tree.path(), [](TZelvoSearchSettings &s) {
            s.SetSearchText(QStringLiteral("*.txt"));
            s.SetIncludeFolders(false);
            s.SetIncludeArchives(true);
        });
        QTRY_VERIFY(ended(*result));
        QStringList paths = found(*result, tree.path());
        paths.sort();
        QCOMPARE(paths, (QStringList{"lnk.txt", "real/deep/x.txt"}));

        const QSet<QByteArray> pseudo = TZelvoSearchThread::PseudoMountPoints();
        QVERIFY(pseudo.contains("/proc"));
    }

    // The found items are hidden as the folder's listing shows them: a dot name or a name in the
    // folder's ".hidden". The list is read as each folder is listed: a change made while the
    // files of "one" are tested shows from the next folder on, not for the rest of "one".
    void hiddenList()
    {
        TempTree tree;
        for (const char *path :
             {"one/a.txt", "one/b.txt", "one/listed.txt", "one/.dot.txt", "one/two/c.txt"})
            tree.file(QLatin1String(path), "a needle");
        tree.file(QStringLiteral("one/.hidden"), "listed.txt\n");
        const QByteArray one = QFile::encodeName(tree.path(QStringLiteral("one")));
        std::atomic<bool> changed{false};
        TZelvoSearchThread::SetBlockHook([&](const QByteArray &path, qint64) {
            if (!path.startsWith(one + "/") || path.contains("/two/") || changed.exchange(true))
                return;
            QFile list(QString::fromUtf8(one + "/.hidden"));
            QFile below(QString::fromUtf8(one + "/two/.hidden"));
            if (list.open(QIODevice::WriteOnly) && below.open(QIODevice::WriteOnly)) {
                list.write("listed.txt\na.txt\nb.txt\n");
                below.write("c.txt\n");
            }
        });
        const auto result = startSearch(tree.path(), [](TZelvoSearchSettings &s) {
            s.SetSearchText(QStringLiteral("*.txt"));
            s.SetContaintsText(QStringLiteral("needle"));
        });
        QTRY_VERIFY(ended(*result));
        QVERIFY(changed.load());
        QMap<QString, bool> hidden;
        for (int i = 0; i < result->FoundCount(); ++i) {
            const std::unique_ptr<TZelvoFile> item = result->CloneFound(i);
            hidden.insert(item->ZelvoPath().mid(tree.path().size() + 1),
                          item->GetAttributes().contains(waHidden));
        }
        QCOMPARE(hidden,
                 (QMap<QString, bool>{{"one/a.txt", false},
                                      {"one/b.txt", false},
                                      {"one/listed.txt", true},
                                      {"one/.dot.txt", true},
                                      {"one/two/c.txt", true}}));
    }

    // A search of "/" never descends into the kernel's pseudo file systems: by the time the walk
    // lists a second-level folder, every first-level folder was dequeued, and none of those
    // mounts was listed.
    void pseudoFileSystemsLeftOut()
    {
        const QSet<QByteArray> pseudo = TZelvoSearchThread::PseudoMountPoints();
        QVERIFY(pseudo.contains("/proc"));
        std::mutex lock;
        QStringList listed;
        std::shared_ptr<TZelvoSearchResult> result;
        std::atomic<bool> deep{false};
        TZelvoSearchThread::SetFolderHook([&](const QString &path) {
            std::lock_guard guard(lock);
            if (deep.load())
                return;
            listed << path;
            if (path.count(u'/') >= 2)
                deep.store(true);
        });
        result = startSearch(QStringLiteral("/"), [](TZelvoSearchSettings &s) {
            s.SetSearchText(QStringLiteral("kcore"));
        });
        QTRY_VERIFY(deep.load() || ended(*result));
        result->Stop();
        QTRY_VERIFY(ended(*result));
        std::lock_guard guard(lock);
        QVERIFY(listed.contains(QStringLiteral("/")));
        for (const QByteArray &mount : pseudo) {
            if (mount != "/")
                QVERIFY2(!listed.contains(QFile::decodeName(mount)), mount.constData());
        }
        for (const QString &path : found(*result, QString()))
            QVERIFY2(!path.startsWith(QStringLiteral("/proc/")), qPrintable(path));
    }

    // Inside a 7z archive made here: by name and by content, and no local copy stays behind.
    void archiveByNameAndContent()
    {
        if (!fArchives)
            QSKIP("no 7z program");
        TempTree tree;
        tree.file(QStringLiteral("in/inner.txt"), "the secret word");
        tree.file(QStringLiteral("in/other.txt"), "nothing");
        QProcess zip;
        zip.setWorkingDirectory(tree.path(QStringLiteral("in")));
        zip.start(QStringLiteral("7z"),
                  {QStringLiteral("a"),
                   tree.path(QStringLiteral("top/pack.7z")),
                   QStringLiteral("inner.txt"),
                   QStringLiteral("other.txt")});
        QVERIFY(zip.waitForFinished(120000));
        QCOMPARE(zip.exitCode(), 0);
        QVERIFY(QDir(tree.path(QStringLiteral("in"))).removeRecursively());
        const QString temp = GetProgramTempFolder();
        QStringList before;
        for (QDirIterator it(temp, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            before << it.next();

        for (const bool byContent : {false, true}) {
            const auto result = startSearch(tree.path(), [&](TZelvoSearchSettings &s) {
                s.SetSearchText(byContent ? QStringLiteral("*.txt") : QStringLiteral("inner"));
                s.SetIncludeArchives(true);
                if (byContent)
                    s.SetContaintsText(QStringLiteral("SECRET"));
            });
            QTRY_VERIFY(ended(*result));
            const QStringList paths = found(*result, tree.path());
            QVERIFY2(paths.size() == 1, qPrintable(paths.join(u' ')));
            QVERIFY2(paths.first().endsWith(QStringLiteral("inner.txt")),
                     qPrintable(paths.first()));
        }
        QStringList after;
        for (QDirIterator it(temp, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            after << it.next();
        QCOMPARE(after, before);
    }

    // A FIFO never blocks a content test; a name that is not UTF-8 is searched by its bytes.
    void specialFiles()
    {
        TempTree tree;
        QVERIFY(::mkfifo(QFile::encodeName(tree.path(QStringLiteral("pipe.txt"))).constData(), 0600)
                == 0);
        tree.file(QStringLiteral("real.txt"), "abc");
        const QByteArray odd = QFile::encodeName(tree.path()) + "/caf\xE9.txt";
        const int fd = ::open(odd.constData(), O_CREAT | O_WRONLY | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "xx abc", 6), ssize_t(6));
        ::close(fd);
        const auto result = startSearch(tree.path(), [](TZelvoSearchSettings &s) {
            s.SetSearchText(QStringLiteral("*.txt"));
            s.SetContaintsText(QStringLiteral("abc"));
        });
        QTRY_VERIFY(ended(*result));
        QCOMPARE(result->FoundCount(), 2);
        QSet<QByteArray> raw;
        for (int i = 0; i < result->FoundCount(); ++i) {
            const std::unique_ptr<TZelvoFile> item = result->CloneFound(i);
            raw << static_cast<TZelvoDiskFile *>(item.get())->RawFileSystemPath();
        }
        QVERIFY(raw.contains(odd));
        QVERIFY(raw.contains(QFile::encodeName(tree.path(QStringLiteral("real.txt")))));
        QCOMPARE(::unlink(odd.constData()), 0);
    }

    // Stop while the content test of a 2 GB sparse file waits at a gate: the scan reads the
    // block it was at and no other, and the search ends.
    void stopDuringContentTest()
    {
        TempTree tree;
        const QByteArray big = QFile::encodeName(tree.path(QStringLiteral("big.bin")));
        const int fd = ::open(big.constData(), O_CREAT | O_WRONLY | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::ftruncate(fd, qint64(2) << 30), 0);
        ::close(fd);
        TGate gate;
        std::atomic<int> blocks{0};
        TZelvoSearchThread::SetBlockHook([&](const QByteArray &path, qint64) {
            if (path != big)
                return;
            if (++blocks == 3)
                gate.Wait();
        });
        const auto result = startSearch(tree.path(), [](TZelvoSearchSettings &s) {
            s.SetSearchText(QStringLiteral("*.bin"));
            s.SetContaintsText(QStringLiteral("needle"));
        });
        QSignalSpy endedSpy(GlobalSearch(), &TZelvoSearch::SearchEnded);
        QTRY_VERIFY(gate.Reached());
        result->Stop();
        gate.Open();
        QTRY_COMPARE(endedSpy.count(), 1);
        QCOMPARE(endedSpy.first().first().toString(), result->ZelvoPath());
        QCOMPARE(result->State(), sfsSearched);
        QCOMPARE(blocks.load(), 3);
        QCOMPARE(result->FoundCount(), 0);
    }

    // A search removed while its thread waits at a gate is never touched again: the thread ends
    // on its own (the sanitizers watch the freed result).
    void removedWhileRunning()
    {
        TempTree tree;
        for (int i = 0; i < 20; ++i)
            tree.file(QStringLiteral("sub/f%1.txt").arg(i), "x");
        TGate gate;
        TZelvoSearchThread::SetFolderHook([&](const QString &path) {
            if (path.endsWith(QStringLiteral("/sub")))
                gate.Wait();
        });
        auto result = startSearch(
            tree.path(), [](TZelvoSearchSettings &s) { s.SetSearchText(QStringLiteral("*.txt")); });
        const std::shared_ptr<TZelvoSearchLink> link = result->Link();
        QVERIFY(link);
        QTRY_VERIFY(gate.Reached());
        const QString path = result->ZelvoPath();
        result.reset();
        GlobalSearch()->Remove(path);
        QVERIFY(!GlobalSearch()->GetResultByPath(path));
        gate.Open();
        QTRY_VERIFY(link->fEnded.load());
        QVERIFY(!link->fResult);
    }

    // A folder the other user cannot read is skipped and the search ends.
    void unreadableFolderSkipped()
    {
        TempTree tree;
        tree.file(QStringLiteral("open/a.txt"), "x");
        tree.file(QStringLiteral("closed/b.txt"), "x");
        QVERIFY(::chmod(QFile::encodeName(tree.path()).constData(), 0755) == 0);
        QVERIFY(otheruser::GiveTree(QFile::encodeName(tree.path())));
        QVERIFY(::chmod(QFile::encodeName(tree.path(QStringLiteral("closed"))).constData(), 0)
                == 0);
        const QString root = tree.path();
        // A search thread of an earlier test may still wait for the main thread to take its
        // last call: forked while it waits on the queue's condition, the child's first notice
        // on that condition would wait for a waiter that does not exist in the child.
        WaitInMainThread([] { return false; }, 500);
        bool ran = false;
        const QByteArray answer = otheruser::Run(
            [&] {
                const auto result = startSearch(root, [](TZelvoSearchSettings &s) {
                    s.SetSearchText(QStringLiteral("*.txt"));
                });
                if (!result || !WaitInMainThread([&] { return ended(*result); }, 60000))
                    return QByteArray("not ended");
                return found(*result, root).join(u' ').toUtf8();
            },
            ran);
        QVERIFY(ran);
        QCOMPARE(answer, QByteArray("open/a.txt"));
        QVERIFY(::chmod(QFile::encodeName(tree.path(QStringLiteral("closed"))).constData(), 0700)
                == 0);
    }

    // "Search.xml" by content: every criterion under its key, the captured folder, suffix and
    // date; read back into a new store as it was written; result files beside it.
    void storeRoundTrip()
    {
        TempTree tree;
        tree.file(QStringLiteral("x.txt"), "x");
        const auto result = startSearch(tree.path(), [](TZelvoSearchSettings &s) {
            s.SetSearchText(QStringLiteral("*.txt"));
            s.SetContaintsText(QStringLiteral("in it"));
            s.SetNotContainsText(QStringLiteral("not in it"));
            s.SetIncludeArchives(true);
            s.SetUseFilter(true);
            s.SetMatchCase(true);
            s.SearchFilter().SetIncludeFiles(QStringLiteral("*.txt"));
        });
        QTRY_VERIFY(ended(*result));
        QCOMPARE(result->FoundCount(), 0); // "in it" is not in x.txt
        QString error;
        QVERIFY2(GlobalSearch()->Save(&error), qPrintable(error));
        const QString suffix = result->Suffix();
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{14}$")).match(suffix).hasMatch());

        TTreeFilerNode stored;
        QVERIFY(stored.LoadFromXML(settingsPath(QStringLiteral("Search.xml"))));
        TTreeFilerNode *node = stored.GetNodes(QStringLiteral("SearchResults"), 0);
        QCOMPARE(node->ReadString(QStringLiteral("ResultFileName"), QString()),
                 settingsPath(QStringLiteral("Search_") + suffix + QStringLiteral(".xsr")));
        QCOMPARE(node->ReadInteger(QStringLiteral("ResultCount"), -1), 0);
        TTreeFilerNode *folder = node->GetNodeByName(QStringLiteral("Folder"));
        QCOMPARE(folder->ReadString(QStringLiteral("ClassName"), QString()),
                 QStringLiteral("TZelvoSearchFolderItem"));
        QVERIFY(folder->GetNodeExists(QStringLiteral("Captured")));
        QCOMPARE(folder->ReadString(QStringLiteral("Suffix"), QString()), suffix);
        QVERIFY(folder->ReadDouble(QStringLiteral("SearchDate"), 0) > 40000);
        TTreeFilerNode *settings = node->GetNodeByName(QStringLiteral("Settings"));
        QCOMPARE(settings->ReadString(QStringLiteral("ContaintsText"), QString()),
                 QStringLiteral("in it"));
        QCOMPARE(settings->ReadString(QStringLiteral("NotContainsText"), QString()),
                 QStringLiteral("not in it"));
        for (const char *flag : {"IncludeArchives", "IncludeFolders", "UseFilter", "MatchCase"})
            QVERIFY2(settings->ReadBool(QLatin1String(flag), false), flag);
        QVERIFY(settings->GetNodeExists(QStringLiteral("Filter")));
        QVERIFY(QFile::exists(settingsPath(QStringLiteral("Search_") + suffix + ".xsr")));

        FreeGlobalSearch();
        TZelvoSearch *store = GlobalSearch();
        QCOMPARE(store->Count(), 0); // read on first use only
        store->LoadHistoricResults();
        QCOMPARE(store->Count(), 1);
        const auto read = store->GetResultByIndex(0);
        QCOMPARE(read->State(), sfsNotRead);
        QCOMPARE(read->Settings().ContaintsText(), QStringLiteral("in it"));
        QVERIFY(read->Settings().MatchCase() && read->Settings().UseFilter());
        QCOMPARE(read->Settings().SearchFilter().IncludeFiles(), QStringLiteral("*.txt"));
        const std::unique_ptr<TZelvoFile> searched = read->CloneSearchedFolder();
        QVERIFY(searched);
        QCOMPARE(searched->ZelvoPath(), tree.path());
    }

    // An empty store writes a root without children; an unread search keeps its count through a
    // write; a missing result file gives count 0, keeps its name and is not written again.
    void storeKeepsWhatItDidNotRead()
    {
        QString error;
        QVERIFY(GlobalSearch()->Save(&error));
        TTreeFilerNode empty;
        QVERIFY(empty.LoadFromXML(settingsPath(QStringLiteral("Search.xml"))));
        QCOMPARE(empty.NodeCount(), 0);

        TempTree tree;
        tree.file(QStringLiteral("a.txt"), "a");
        tree.file(QStringLiteral("b.txt"), "b");
        const auto first = startSearch(
            tree.path(), [](TZelvoSearchSettings &s) { s.SetSearchText(QStringLiteral("*.txt")); });
        QTRY_VERIFY(ended(*first));
        const auto second = startSearch(
            tree.path(), [](TZelvoSearchSettings &s) { s.SetSearchText(QStringLiteral("a.txt")); });
        QTRY_VERIFY(ended(*second));
        // Two searches within one second are two, each with a file of its own.
        QVERIFY(first->ZelvoPath() != second->ZelvoPath());
        QVERIFY(GlobalSearch()->Save(&error));
        const QString firstFile = first->ResultsFileName();
        const QString secondFile = second->ResultsFileName();
        QVERIFY(QFile::exists(firstFile) && QFile::exists(secondFile) && firstFile != secondFile);
        QVERIFY(QFile::remove(secondFile));

        FreeGlobalSearch();
        TZelvoSearch *store = GlobalSearch();
        store->LoadHistoricResults();
        QCOMPARE(store->Count(), 2);
        QCOMPARE(store->GetResultByIndex(0)->GetResultCount(), 2);
        QCOMPARE(store->GetResultByIndex(0)->State(), sfsNotRead);
        QCOMPARE(store->GetResultByIndex(1)->GetResultCount(), 0);
        QCOMPARE(store->GetResultByIndex(1)->State(), sfsSearched);
        // A new search makes the next write a real one.
        const auto third = startSearch(
            tree.path(), [](TZelvoSearchSettings &s) { s.SetSearchText(QStringLiteral("b")); });
        QTRY_VERIFY(ended(*third));
        QVERIFY(store->Save(&error));
        QVERIFY(!QFile::exists(secondFile));
        TTreeFilerNode again;
        QVERIFY(again.LoadFromXML(settingsPath(QStringLiteral("Search.xml"))));
        QCOMPARE(again.GetNodes(QStringLiteral("SearchResults"), 0)
                     ->ReadInteger(QStringLiteral("ResultCount"), -1),
                 2);
        QCOMPARE(again.GetNodes(QStringLiteral("SearchResults"), 1)
                     ->ReadString(QStringLiteral("ResultFileName"), QString()),
                 secondFile);
        QCOMPARE(again.GetNodes(QStringLiteral("SearchResults"), 2)
                     ->ReadInteger(QStringLiteral("ResultCount"), -1),
                 1);
        // The unread search reads its items when asked.
        QVERIFY(store->GetResultByIndex(0)->ReadResults());
        QCOMPARE(store->GetResultByIndex(0)->FoundCount(), 2);
    }

    // A full settings volume: the write fails and says which file, nothing half-written stays,
    // the found items stay in memory, and the next write after space came back stores them.
    void fullVolumeKeepsResults()
    {
        ScratchVolume volume;
        QString why;
        if (!volume.mountTemporary(why, "size=256k,mode=0700"))
            QSKIP(qPrintable(why));
        const QByteArray settingsDir = qgetenv("ZELVO_SETTINGS_DIR");
        const auto restore = qScopeGuard([&settingsDir] {
            FreeGlobalSearch();
            qputenv("ZELVO_SETTINGS_DIR", settingsDir);
            ResetProgramPaths();
        });
        FreeGlobalSearch();
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(volume.path()));
        ResetProgramPaths();
        QCOMPARE(GetSettingsFolder(), volume.path());

        TempTree tree;
        for (int i = 0; i < 400; ++i)
            tree.file(QStringLiteral("a-rather-long-folder-name/found-file-%1.txt").arg(i), "x");
        const auto result = startSearch(
            tree.path(), [](TZelvoSearchSettings &s) { s.SetSearchText(QStringLiteral("*.txt")); });
        QTRY_VERIFY(ended(*result));
        QCOMPARE(result->FoundCount(), 400);

        // Everything but a page or two taken.
        const QString filler = volume.path(QStringLiteral("filler"));
        {
            QFile file(filler);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'f');
            while (file.write(block) == block.size() && file.flush()) {
            }
        }
        QVERIFY(QFile::resize(filler, QFileInfo(filler).size() - 8192));

        QString error;
        QVERIFY(!GlobalSearch()->Save(&error));
        const QString resultFile = TZelvoSearch::ResultFileNameFor(result->Suffix());
        QVERIFY2(error.contains(resultFile), qPrintable(error));
        QVERIFY(result->ResultsFileName().isEmpty());
        for (const QString &name : filesIn(volume.path()))
            QVERIFY2(name == QStringLiteral("filler") || name == QStringLiteral("Search.xml"),
                     qPrintable(name));
        QCOMPARE(result->FoundCount(), 400);

        QVERIFY(QFile::remove(filler));
        QVERIFY2(GlobalSearch()->Save(&error), qPrintable(error));
        QCOMPARE(result->ResultsFileName(), resultFile);
        FreeGlobalSearch();
        TZelvoSearch *store = GlobalSearch();
        store->LoadHistoricResults();
        QCOMPARE(store->Count(), 1);
        QVERIFY(store->GetResultByIndex(0)->ReadResults());
        QCOMPARE(store->GetResultByIndex(0)->FoundCount(), 400);
    }

    // Clear all keeps a running search and its file; the sweep of stray result files comes only
    // when the store is empty, also when the store was not read yet; other files stay.
    void clearKeepsRunningSearches()
    {
        TempTree tree;
        tree.file(QStringLiteral("sub/x.txt"), "x");
        // A stored search of an earlier run, not read yet.
        {
            const auto earlier = startSearch(
                tree.path(), [](TZelvoSearchSettings &s) { s.SetSearchText(QStringLiteral("x")); });
            QTRY_VERIFY(ended(*earlier));
            QString error;
            QVERIFY(GlobalSearch()->Save(&error));
        }
        const QStringList earlierFiles = filesIn(GetSettingsFolder());
        QCOMPARE(earlierFiles.size(), 2);
        FreeGlobalSearch();
        GlobalSearch();
        fSettings.file(QStringLiteral("Search_19990101000000.xsr"), "stray");
        fSettings.file(QStringLiteral("Search_other.xsr"), "not ours");
        fSettings.file(QStringLiteral("notes.txt"), "not ours");

        TGate gate;
        TZelvoSearchThread::SetFolderHook([&](const QString &path) {
            if (path.endsWith(QStringLiteral("/sub")))
                gate.Wait();
        });
        const auto running = startSearch(
            tree.path(), [](TZelvoSearchSettings &s) { s.SetSearchText(QStringLiteral("*")); });
        QTRY_VERIFY(gate.Reached());
        GlobalSearch()->ClearNonSearching();
        QCOMPARE(GlobalSearch()->Count(), 1);
        QCOMPARE(GlobalSearch()->GetResultByIndex(0), running);
        QStringList left = filesIn(GetSettingsFolder());
        QCOMPARE(left,
                 (QStringList{
                     "Search.xml", "Search_19990101000000.xsr", "Search_other.xsr", "notes.txt"}));
        gate.Open();
        QTRY_VERIFY(ended(*running));
        GlobalSearch()->ClearNonSearching();
        QCOMPARE(GlobalSearch()->Count(), 0);
        left = filesIn(GetSettingsFolder());
        QCOMPARE(left, (QStringList{"Search.xml", "Search_other.xsr", "notes.txt"}));
    }

    // A hand-made "Search.xml" is input: a result file named "../../victim" or by an absolute
    // path elsewhere is never what Remove deletes, and a suffix with anything but digits and
    // "_" drops its entry.
    void handMadeStoreDeletesNothingElse()
    {
        TempTree elsewhere;
        const QString victim = elsewhere.file(QStringLiteral("victim"), "keep");
        const QString absolute = elsewhere.file(QStringLiteral("Search_1.xsr"), "keep");
        const QString inSettings = fSettings.file(QStringLiteral("victim"), "keep");
        TTreeFilerNode hand;
        const auto entry = [&hand](int index, const QString &file, const QString &suffix) {
            TTreeFilerNode *node = hand.GetNodes(QStringLiteral("SearchResults"), index);
            node->WriteString(QStringLiteral("ResultFileName"), file);
            node->WriteInteger(QStringLiteral("ResultCount"), 1);
            TTreeFilerNode *folder = node->GetNodeByName(QStringLiteral("Folder"));
            folder->WriteString(QStringLiteral("ClassName"),
                                QStringLiteral("TZelvoSearchFolderItem"));
            folder->WriteString(QStringLiteral("Suffix"), suffix);
        };
        entry(0, QStringLiteral("../../victim"), QStringLiteral("11"));
        entry(1, absolute, QStringLiteral("22"));
        entry(2, victim, QStringLiteral("../x"));
        QVERIFY(hand.SaveToXML(settingsPath(QStringLiteral("Search.xml"))));
        TZelvoSearch *store = GlobalSearch();
        store->LoadHistoricResults();
        QCOMPARE(store->Count(), 2);
        QCOMPARE(store->GetResultByIndex(0)->ResultsFileName(),
                 settingsPath(QStringLiteral("Search_11.xsr")));
        QCOMPARE(store->GetResultByIndex(1)->ResultsFileName(),
                 settingsPath(QStringLiteral("Search_1.xsr")));
        store->Remove(QStringLiteral("Search/11"));
        store->Remove(QStringLiteral("Search/22"));
        QCOMPARE(store->Count(), 0);
        QCOMPARE(readAll(victim), QByteArray("keep"));
        QCOMPARE(readAll(absolute), QByteArray("keep"));
        QCOMPARE(readAll(inSettings), QByteArray("keep"));
    }

    // Reset refuses while a thread is attached; the search carries a busy mark while it runs and
    // gets its result file at the first write after it ended.
    void resetWhileSearching()
    {
        TempTree tree;
        tree.file(QStringLiteral("sub/a.txt"), "a");
        TGate gate;
        TZelvoSearchThread::SetFolderHook([&](const QString &path) {
            if (path.endsWith(QStringLiteral("/sub")))
                gate.Wait();
        });
        const auto result = startSearch(
            tree.path(), [](TZelvoSearchSettings &s) { s.SetSearchText(QStringLiteral("*")); });
        QTRY_VERIFY(gate.Reached());
        QVERIFY_THROWS_EXCEPTION(EZelvoSearchError, result->Reset());
        QCOMPARE(result->State(), sfsSearching);
        QVERIFY(GlobalContainers()->GetBusy(result->ZelvoPath()));
        // A write meanwhile gives the running search no half-filled result file.
        QString error;
        QVERIFY(GlobalSearch()->Save(&error));
        QVERIFY(result->ResultsFileName().isEmpty());
        QCOMPARE(filesIn(GetSettingsFolder()), QStringList{"Search.xml"});
        gate.Open();
        QTRY_VERIFY(ended(*result));
        QVERIFY(GlobalSearch()->Save(&error));
        TTreeFilerNode written;
        QVERIFY(written.LoadFromXML(result->ResultsFileName()));
        QCOMPARE(written.GetNodesMax(QStringLiteral("Files")), 1);
        QVERIFY(!GlobalContainers()->GetBusy(result->ZelvoPath()));
        QCOMPARE(found(*result, tree.path()), (QStringList{"sub", "sub/a.txt"}));
    }
};

QTEST_MAIN(tst_SearchEngine)
#include "tst_searchengine.moc"
