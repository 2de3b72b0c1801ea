// Links as the disk source shows them: a symbolic link and a freedesktop link file made side by
// side both read back as links (the waLink attribute behind the overlay, the target item, opening
// the target), and the files that look like link files but are none.

#include "filesystem/desktoplinkfiles.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/izelvofilecontainer.h"
#include "filesystem/tshellexecuter.h"
#include "filesystem/tzelvodiskfile.h"
#include "tests/common/temptree.h"

#include <QFile>
#include <QScopeGuard>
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
        located.append(folder ? folder->ZelvoPath() : QString());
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

QString targetOf(const QString &linkPath)
{
    const std::unique_ptr<TZelvoFile> target = ResolveLinkItem(DiskFileFromPath(linkPath).get());
    return target ? target->ZelvoPath() : QString();
}

bool isLink(const QString &path)
{
    return DiskFileFromPath(path)->GetAttributes().contains(waLink);
}

} // namespace

class TestDesktopLinks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { InitializeDiskFiles(); }

    void bothKindsReadBackAsLinks()
    {
        TempTree tree;
        const QString file = tree.file(QStringLiteral("docs/annual report.txt"), "figures");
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
        QVERIFY(!linkItem->IsFolder());
        QVERIFY(!linkItem->IsSymLink());
        QVERIFY(linkItem->IsDesktopLink());

        // Made again at the same place: refused, the first link kept.
        QVERIFY(!WriteDesktopLinkFile(linkFile, folder, QStringLiteral("x"), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(targetOf(linkFile), file);

        // The target gone: still a link, leading nowhere.
        QVERIFY(QFile::remove(file));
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
        QByteArray opened;
        TShellExecuter::SetRunFunction(
            [&lock, &opened](const QByteArray &path, const QStringList &, const QString &) {
                std::lock_guard guard(lock);
                opened = path;
                return true;
            });
        const auto restore = qScopeGuard([] {
            QTRY_COMPARE(TShellExecuter::LiveCount(), 0);
            TShellExecuter::SetRunFunction({});
        });
        QVERIFY(DiskFileFromPath(linkFile)->Execute(nullptr, &view, otCopy));
        QTRY_COMPARE(TShellExecuter::LiveCount(), 0);
        std::lock_guard guard(lock);
        QCOMPARE(opened, QFile::encodeName(file));
    }

    void lookAlikesAreNoLinks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");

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

    void specialEntriesAreNotRead()
    {
        // A FIFO with the link file's name would hold a reader forever.
        TempTree tree;
        const QString fifo = tree.path(QStringLiteral("pipe.desktop"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(!isLink(fifo));
        const QString folder = tree.folder(QStringLiteral("folder.desktop"));
        QVERIFY(!isLink(folder));
    }
};

QTEST_GUILESS_MAIN(TestDesktopLinks)
#include "tst_desktoplinks.moc"
