// The library tool in a real panel, and the folder icons: the chooser's grid, what a choice
// writes into a folder's ".directory" and a library's file, the new-folder frame's button, and a
// folder that cannot be written.
#include "controls/taerobutton.h"
#include "controls/tzelvorollup.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "mainwindow/virtual/tzelvofoldericons.h"
#include "mainwindow/virtual/tzelvovirtualfolder.h"
#include "mainwindow/virtual/tzelvovirtualfoldertool.h"
#include "mainwindow/virtual/tzelvovirtuallibraries.h"
#include "operations/tzelvooperationhandler.h"
#include "panel/ticonnamecache.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/zelvopanelthreads.h"
#include "platform/directoryicon.h"
#include "tests/common/otheruser.h"
#include "tests/common/temptree.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns the full st_mode, file type bits along with permissions. The struct starts zeroed, so a
// path that cannot be read gives 0.
mode_t modeOf(const QString &path)
{
    struct stat st
    {
    };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode;
}

// Writes a real 16x16 icon of one solid colour, so a test can later recognise a chosen icon by
// sampling any pixel.
void makeIcon(const QString &path, QColor color)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(color);
    QVERIFY(image.save(path, "ICO"));
}

} // namespace

// Drives one real panel per test through the folder-icon and library code. initTestCase builds the
// icon files and installs dialog callbacks that record their text; init makes a fresh panel;
// show() lists an item and waits, after which a test compares the list, the tool and the bytes on
// disk. The tests share the icon folder and the settings folder, so each uses folder and library
// names of its own.
class tst_VirtualTool : public QObject
{
    Q_OBJECT

    TempTree fTree;
    QString fSettings;
    QStringList fMessages;
    // Filled by the question callback set in initTestCase and emptied by init, so a test sees only
    // the questions it caused itself.
    QStringList fQuestions;
    std::unique_ptr<TZelvoPanel> fPanel;

    TZelvoListView *list() const { return fPanel->ListView(); }
    // True once the list has settled: active, no delayed update pending, no busy text, and both a
    // folder item and a folder present. Tests poll this because listing does not finish within the
    // call that starts it.
    bool listed() const
    {
        return list()->Activated() && !list()->DelayUpdatePending() && list()->Busy().isEmpty()
               && list()->FolderItem() && list()->Folder();
    }
    // Leaves out the up entry and sorts by name, so that comparisons do not depend on the view's
    // sort order.
    QStringList listNames() const
    {
        QStringList names;
        for (int i = 0; i < list()->ItemCount(); ++i)
            if (!list()->GetFiles(i)->IsUpFolder())
                names << list()->GetFiles(i)->GetName();
        names.sort();
        return names;
    }
    void show(std::unique_ptr<TZelvoFile> item)
    {
        const QString path = item->ZelvoPath();
        fPanel->SetFolderItem(item.get());
        // Comparing the path matters: right after SetFolderItem the list may still be settled on
        // the previous folder, and listed() alone would accept that.
        QTRY_VERIFY(listed() && list()->FolderItem()->ZelvoPath() == path);
    }
    // Gives null while the tool is closed, which is how tests check that it is absent.
    TZelvoVirtualFolderTool *tool() const
    {
        return fPanel->Tools().LocateToolFrame<TZelvoVirtualFolderTool>();
    }
    QString iconsFolder() const { return fTree.path(QStringLiteral("icons/Windows 10")); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        fSettings = fTree.folder(QStringLiteral("settings"));
        // Others get read and enter rights on the root of the tree, so that the different user in
        // foreignFolder can reach the folders below it.
        QFile::setPermissions(fTree.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                  | QFile::ReadOther | QFile::ExeOther);
        // The variable has to be set before the program paths are reset, and both before any
        // library path is asked for, so that settings land inside the temporary tree.
        qputenv("ZELVO_SETTINGS_DIR", fSettings.toUtf8());
        ResetProgramPaths();
        GlobalContainers(); // the change hub tells the lists
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
        InitializeShellFiles();
        RegisterVirtualFolderClasses();
        RegisterVirtualFolderTool();
        // Replaces the dialogs so that nothing waits for a person: the first callback reports no
        // input, and questions are recorded and answered with no. The lambdas capture this, so
        // cleanupTestCase takes them out again.
        SetVirtualFolderDialogs({[](const QString &, const QString &, QString &) { return false; },
                                 [this](const QString &text) { fMessages << text; },
                                 [this](const QString &text) {
                                     fQuestions << text;
                                     return false;
                                 }});
        fTree.file(QStringLiteral("data/docs/d1.txt"), "1");
        fTree.file(QStringLiteral("data/docs/d2.txt"), "2");
        fTree.folder(QStringLiteral("icons/Windows 10"));
        // Names are padded to two digits, Icon 01 to Icon 45, so name order equals number order.
        // The hue is i * 7, at most 315, which stays within the 0 to 359 that HSV allows and gives
        // each icon its own colour.
        for (int i = 1; i <= 45; ++i)
            makeIcon(iconsFolder() + QStringLiteral("/Icon %1.ico").arg(i, 2, 10, QChar(u'0')),
                     QColor::fromHsv(i * 7, 200, 200));
        // A valid image with a capital extension, and below it a folder named like an icon: both
        // must be missing from the count of 45 in popupGrid.
        makeIcon(iconsFolder() + QStringLiteral("/Capital.ICO"), Qt::red);
        fTree.folder(QStringLiteral("icons/Windows 10/sub.ico"));
        fTree.folder(QStringLiteral("icons/Windows 7"));
        SetFolderIconsRoot(fTree.path(QStringLiteral("icons")));
    }
    void cleanupTestCase()
    {
        SetFolderIconsRoot(QString());
        SetVirtualFolderDialogs({});
        UnregisterVirtualFolderTool();
        UnregisterVirtualFolderClasses();
        FreeGlobalVirtualLibraries();
        FreeGlobalOperationHandler();
        FreeZelvoListWorkers();
        FinalizeShellFiles();
        FinalizeDiskFiles();
    }
    void init()
    {
        fMessages.clear();
        fQuestions.clear();
        fPanel = std::make_unique<TZelvoPanel>();
        fPanel->resize(760, 560);
        fPanel->Initialize(true, false);
        fPanel->show();
        list()->SetActivated(true);
    }
    // The panel goes before cleanupTestCase shuts down the modules its list works with.
    void cleanup() { fPanel.reset(); }

    // Listing a library opens the tool showing its mode; the box switches the mode at once and
    // changes nothing else in the file; going up to the root closes the tool.
    void toolFollowsTheLibrary()
    {
        const QString path = TZelvoVirtualLibraries::PathOf(QStringLiteral("Tools"));
        {
            // The library object lives only in this block, so the panel later works from the
            // written file and not from this instance.
            TZelvoVirtualLibrary library(path);
            library.Files().AddFile(DiskFileFromPath(fTree.path("data/docs")).release(), QString());
            QVERIFY(library.SetIconPath(QStringLiteral("/icons/x.ico")));
            QVERIFY(library.Write());
        }
        show(CreateVirtualRootItem(true, true));
        QVERIFY(!tool());
        show(VirtualFolderItemFromPath(path));
        QTRY_VERIFY(tool());
        QCheckBox *box = tool()->Frame()->DisplayAsLibraryBox();
        QVERIFY(box->isEnabled());
        QVERIFY(!box->isChecked());
        QCOMPARE(tool()->Frame()->Header()->Caption(), QStringLiteral("Tools"));
        QTRY_COMPARE(listNames(), QStringList({"docs"}));

        // Taken before the click, as the reference for the line by line comparison.
        const QByteArray before = readAll(path);
        box->click();
        // In library mode the contents of the added folder are listed in place of the folder
        // itself, so "docs" gives way to its two files.
        QTRY_COMPARE(listNames(), QStringList({"d1.txt", "d2.txt"}));
        QTRY_VERIFY(listed());
        // Only the "DisplayAsLibrary" line differs.
        const QList<QByteArray> lines1 = before.split('\n');
        const QList<QByteArray> lines2 = readAll(path).split('\n');
        // Equal line counts are checked first, because the loop below uses one index for both
        // lists.
        QCOMPARE(lines2.size(), lines1.size());
        int changed = 0;
        for (int i = 0; i < lines1.size(); ++i) {
            if (lines1[i] == lines2[i])
                continue;
            ++changed;
            QVERIFY2(lines2[i].contains("DisplayAsLibrary"), lines2[i].constData());
        }
        QCOMPARE(changed, 1);
        box->click();
        QTRY_COMPARE(listNames(), QStringList({"docs"}));

        show(CreateVirtualRootItem(true, true));
        QTRY_VERIFY(!tool());
    }

    // 45 icon files give three columns of twenty; capitals and folders are not listed; the
    // fixed entries follow.
    void popupGrid()
    {
        TZelvoFolderColorPopup popup;
        popup.Populate();
        QCOMPARE(popup.IconItems().size(), 45);
        // The grid fills column by column, twenty to a column, numbered from 1: 45 icons give 1 to
        // 20, 21 to 40 and a last column of 41 to 45.
        const QList<QList<int>> columns = popup.Columns();
        QCOMPARE(columns.size(), 3);
        QCOMPARE(columns[0].first(), 1);
        QCOMPARE(columns[0].last(), 20);
        QCOMPARE(columns[1].first(), 21);
        QCOMPARE(columns[1].last(), 40);
        QCOMPARE(columns[2], QList<int>({41, 42, 43, 44, 45}));
        const QList<QAction *> actions = popup.actions();
        // One action stands before the separator when there are icons. Without icons it is left
        // out, so the bare popup below has three actions and begins with the separator.
        QCOMPARE(actions.size(), 4);
        QVERIFY(actions[1]->isSeparator());
        QCOMPARE(actions[2], popup.RemoveItem());
        QCOMPARE(actions[3], popup.IconPackItem());
        QCOMPARE(popup.IconItems().first()->toolTip(), QStringLiteral("Icon 01"));

        SetFolderIconsRoot(fTree.path(QStringLiteral("no icons")));
        TZelvoFolderColorPopup bare;
        bare.Populate();
        // The root is put back before the checks, since a failing QCOMPARE returns at once and
        // would leave later tests with a folder that does not exist.
        SetFolderIconsRoot(fTree.path(QStringLiteral("icons")));
        QCOMPARE(bare.IconItems().size(), 0);
        QCOMPARE(bare.actions().size(), 3);
        QVERIFY(bare.actions()[0]->isSeparator());
    }

    // Choosing writes Icon= into the folder's ".directory", keeping its other groups byte for
    // byte and the folder's mode; the list shows the icon; remove takes only that line.
    void chooseAndRemove()
    {
        const QString folder = fTree.folder(QStringLiteral("pics"));
        // Two groups that have nothing to do with icons, ending in a newline; they must survive
        // both the choice and the removal unchanged.
        const QByteArray other
            = "[Dolphin]\nTimestamp=2024,1,1\nViewMode=1\n\n[Settings]\nHiddenFilesShown=true\n";
        fTree.file(QStringLiteral("pics/.directory"), other);
        const mode_t mode = modeOf(folder);
        const QString icon = iconsFolder() + QStringLiteral("/Icon 07.ico");

        show(DiskFileFromPath(fTree.path()));
        TZelvoFolderColorPopup popup;
        const std::unique_ptr<TZelvoFile> item = DiskFileFromPath(folder);
        popup.SetFolder(item.get());
        popup.Populate();
        popup.IconClick(icon);
        const QByteArray written = readAll(folder + QStringLiteral("/.directory"));
        QVERIFY(written.startsWith(other));
        // Everything after the original bytes must be exactly the new group with its one Icon
        // line, so any other addition fails here.
        QCOMPARE(written.mid(other.size()), "[Desktop Entry]\nIcon=" + icon.toUtf8() + '\n');
        QCOMPARE(modeOf(folder), mode);
        QCOMPARE(Platform::ReadDirectoryIcon(QFile::encodeName(folder)), icon);
        QVERIFY(GetFolderIconOverride(folder) >= 0);
        // The list shows it, as it would after a restart (it reads the folder's file).
        QTRY_VERIFY([&] {
            for (int i = 0; i < list()->ItemCount(); ++i) {
                const TZelvoFile *file = list()->GetFiles(i);
                if (file->GetName() == u"pics")
                    return file->IconState() == icIconLoaded
                           && file->Icon() == ZelvoIconNames().IndexOf(icon);
            }
            return false;
        }());

        popup.RemoveClick();
        // The group header stays behind: only the Icon line is taken out, and the file is kept
        // because it holds other groups.
        QCOMPARE(readAll(folder + QStringLiteral("/.directory")), other + "[Desktop Entry]\n");
        QCOMPARE(modeOf(folder), mode);

        // A ".directory" of the icon alone goes with it.
        const QString plain = fTree.folder(QStringLiteral("plain"));
        QVERIFY(SetFolderIcon(plain, icon));
        QVERIFY(QFile::exists(plain + QStringLiteral("/.directory")));
        // An empty icon path means remove. Here nothing else is in the file, so the file itself is
        // deleted.
        QVERIFY(SetFolderIcon(plain, QString()));
        QVERIFY(!QFile::exists(plain + QStringLiteral("/.directory")));
        QVERIFY(fQuestions.isEmpty());
    }

    // A library keeps the icon in its "IconPath" only.
    void libraryIcon()
    {
        const QString path = TZelvoVirtualLibraries::PathOf(QStringLiteral("Iconic"));
        {
            TZelvoVirtualLibrary library(path);
            library.Files().AddFile(DiskFileFromPath(fTree.path("data/docs")).release(), QString());
            QVERIFY(library.Write());
        }
        const QByteArray before = readAll(path);
        const QString icon = iconsFolder() + QStringLiteral("/Icon 03.ico");
        // The same call as for a folder, given a library file's path: the icon then goes into that
        // file.
        QVERIFY(SetFolderIcon(path, icon));
        TZelvoVirtualLibrary library(path);
        // A new object refreshed from disk, so the icon and the single entry checked next come
        // from the file.
        library.Refresh();
        QCOMPARE(library.IconPath(), icon);
        QCOMPARE(library.Files().Count(), 1);
        // Only the "IconPath" line differs.
        const QList<QByteArray> lines1 = before.split('\n');
        const QList<QByteArray> lines2 = readAll(path).split('\n');
        // The count staying equal shows that the "IconPath" line was already there and had its
        // value replaced, not added.
        QCOMPARE(lines2.size(), lines1.size());
        for (int i = 0; i < lines1.size(); ++i)
            QVERIFY2(lines1[i] == lines2[i] || lines2[i].contains("IconPath"),
                     lines2[i].constData());
        QVERIFY(!QFile::exists(fSettings + QStringLiteral("/.directory")));
        // The library's item shows that icon.
        const std::unique_ptr<TZelvoVirtualFolderItem> item = VirtualFolderItemFromPath(path);
        QVERIFY(item->ExtractIcon(false, false));
        // Rules out a negative index, so the comparison below cannot pass merely because both
        // sides failed to find the icon.
        QVERIFY(FolderIconImageIndex(icon) >= 0);
        QCOMPARE(item->Icon(), FolderIconImageIndex(icon));
    }

    // Another user's folder: the reason and the offer to restart, nothing left behind.
    void foreignFolder()
    {
        const QString folder = fTree.folder(QStringLiteral("theirs"));
        const QString icon = iconsFolder() + QStringLiteral("/Icon 01.ico");
        QByteArray answer;
        // Root is not held back by permission bits, so taking away write access would prove
        // nothing; the attempt is then made as another user.
        if (::geteuid() == 0) {
            bool ran = false;
            answer = otheruser::Run(
                [&] {
                    const bool stored = SetFolderIcon(folder, icon);
                    // Result and questions travel in one byte array: the first character is 1 for
                    // stored or 0 for refused, and the question texts follow, joined by a bar.
                    return QByteArray(stored ? "1" : "0") + fQuestions.join(u'|').toUtf8();
                },
                ran);
            QVERIFY(ran);
        } else {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
            answer = QByteArray(SetFolderIcon(folder, icon) ? "1" : "0")
                     + fQuestions.join(u'|').toUtf8();
            // Write access returns before the checks, which may leave the test early, so the
            // temporary tree can still be cleaned up.
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QVERIFY2(answer.startsWith('0'), answer.constData());
        QVERIFY2(answer.contains(GetLangText(41282).toUtf8()), answer.constData());
        // Hidden entries must be included, or a leftover ".directory" would go unnoticed.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // The new-folder frame's button shows the chosen icon and its name, and the standard text
    // again after remove.
    void newFolderFrame()
    {
        TFolderColorFrame frame;
        QCOMPARE(frame.ButtonCaption(), GetLangText(40194));
        QCOMPARE(frame.AeroButton1()->DropDownMenu(), frame.ColorPopup());
        const QString icon = iconsFolder() + QStringLiteral("/Icon 12.ico");
        // No folder was set on this popup; the choice is kept in the frame, where IconPath returns
        // it.
        frame.ColorPopup()->IconClick(icon);
        QCOMPARE(frame.IconPath(), icon);
        QCOMPARE(frame.ButtonCaption(), QStringLiteral("Icon 12"));
        QVERIFY(!frame.ButtonIcon().isNull());
        // Icon 12 was filled with hue 12 * 7 = 84, so a pixel from the middle proves that the
        // button shows that very file. rgb() leaves transparency out of the comparison.
        QCOMPARE(frame.ButtonIcon().pixelColor(8, 8).rgb(),
                 QColor::fromHsv(12 * 7, 200, 200).rgb());
        frame.ColorPopup()->RemoveClick();
        QVERIFY(frame.IconPath().isEmpty());
        QCOMPARE(frame.ButtonCaption(), GetLangText(40194));
    }
};

QTEST_MAIN(tst_VirtualTool)
#include "tst_virtualtool.moc"
