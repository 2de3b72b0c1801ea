// The editor window with pages of the test's own (every IEditor call logged): finding a file that
// is open already, the page kind for a file, pages that cannot be made or opened, closing tabs,
// the recently used files and the window state file, and the status bar.
#include "tests/viewers/editor/editorwindowtestpage.h"

#include "archives/storage/tzelvo7ziparchive.h"
#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostoragefolder.h"
#include "filesystem/tzelvostorages.h"
#include "filesystem/tzelvovirtualfile.h"
#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "foundation/ui/twidemessageform.h"
#include "foundation/ui/windowhelpers.h"
#include "viewers/editor/teditorinifile.h"
#include "viewers/itemfetch.h"

#include "tests/common/temptree.h"
#include "tests/viewers/messagecatcher.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <stdexcept>

namespace {

// An item that is not on the disk and cannot be fetched.
class TUnreachableFile : public TZelvoVirtualFile
{
    ZELVO_FILE_CLASS(TUnreachableFile)

public:
    QString DownloadFile() override { return QString(); }
};

TTestEditorPage *pageAt(TEditorHandlerForm *window, int index)
{
    return dynamic_cast<TTestEditorPage *>(window->GetEditor(index));
}

TTestEditorPage *activePage(TEditorHandlerForm *window)
{
    return dynamic_cast<TTestEditorPage *>(window->ActiveEditor());
}

QStringList pageNames(TEditorHandlerForm *window)
{
    QStringList names;
    for (int i = 0; i < window->EditorCount(); ++i)
        names << (pageAt(window, i) ? pageAt(window, i)->Name : QStringLiteral("?"));
    return names;
}

QString panelText(TEditorHandlerForm *window, int panel)
{
    return window->StatusPanels[size_t(panel)]->text();
}

QByteArray iniText(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestEditorWindow : public QObject
{
    Q_OBJECT

    TEditorHandlerForm *window() { return TEditorHandlerForm::GetOrCreate(); }

    bool open(const QString &path,
              TEditorOpenOption option = ooAuto,
              bool readOnly = false,
              bool verbose = true)
    {
        const std::unique_ptr<TZelvoDiskFile> item = DiskFileFromPathEx(path);
        return window()->DoOpenFile(item.get(), readOnly, option, verbose);
    }
    // Closes a page as the user's close does and waits for its sheet to go.
    bool closePage(int index)
    {
        const int before = window()->EditorCount();
        if (IEditor *editor = window()->GetEditor(index))
            editor->Close();
        return QTest::qWaitFor([&] { return window()->EditorCount() == before - 1; }, 10000);
    }
    void writeIni(const QByteArray &text)
    {
        QFile file(TEditorHandlerForm::StateFileName());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fTree.folder(QStringLiteral("config"))));
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
        RegisterStorageFolderClasses();
        RegisterArchiveStorages();
    }
    void cleanupTestCase()
    {
        TEditorHandlerForm::FreeInstance();
        FreeCommandsDataModule();
        GlobalFolders().Storages().DeleteAllStorages();
        UnregisterArchiveStorages();
        UnregisterStorageFolderClasses();
        FinalizeDiskFiles();
    }
    void init()
    {
        TTestEditorPage::Reset();
        TTestEditorPage::Register({ooText, ooHex, ooHTML, ooXML, ooRTF});
        QFile::remove(TEditorHandlerForm::StateFileName());
    }
    void cleanup()
    {
        TEditorHandlerForm::FreeInstance();
        QTRY_COMPARE(TTestEditorPage::Live, 0);
        // The recently used list lives with the module: each test starts with an empty one.
        FreeCommandsDataModule();
    }

    // A disk file that is open already is activated, found by its exact path: a name in other
    // letters is another file. Opening it takes it out of the recently used list.
    void openFileTwice_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QStringList>("pages");
        QTest::newRow("same path") << "A.txt"
                                   << "A.txt" << QStringList{"A.txt", "other.txt"};
        QTest::newRow("other letter case") << "A.txt"
                                           << "a.txt" << QStringList{"A.txt", "other.txt", "a.txt"};
    }
    void openFileTwice()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QStringList, pages);
        const QString firstPath = fTree.file(QStringLiteral("twice/") + first, "one");
        const QString secondPath = fTree.file(QStringLiteral("twice/") + second, "two");
        QVERIFY(open(firstPath));
        QVERIFY(open(fTree.file(QStringLiteral("twice/other.txt"), "x")));
        CommandsDataModule()->AddMRUEntry(secondPath);

        QVERIFY(open(secondPath));
        QCOMPARE(pageNames(window()), pages);
        // Whichever page has the file now is the active one.
        QCOMPARE(activePage(window())->GetFileName(), secondPath);
        QCOMPARE(TTestEditorPage::Calls(QStringLiteral("OpenFile")), pages.size());
        QCOMPARE(CommandsDataModule()->GetMRUEntries(), 0);
    }

    // An item in an archive is fetched once: opened again it is found by its unified path, so
    // that no second local copy is edited beside the first.
    void archiveItemOnce()
    {
        const QString in = fTree.folder(QStringLiteral("zip"));
        fTree.file(QStringLiteral("zip/notes.txt"), "inside\n");
        const QString archive = fTree.path(QStringLiteral("items.7z"));
        QProcess zip;
        zip.setWorkingDirectory(in);
        zip.start(QStringLiteral("7z"),
                  {QStringLiteral("a"), archive, QStringLiteral("notes.txt")});
        QVERIFY(zip.waitForFinished(120000));
        QCOMPARE(zip.exitCode(), 0);
        TZelvoStorageLock storage(
            GlobalFolders().Storages().GetAndLockStorage(archive, true, true));
        QVERIFY(storage);
        const std::unique_ptr<TZelvoFile> item = storage->FindFile(QStringLiteral("notes.txt"));
        QVERIFY(item && !item->IsFileSystem());

        QVERIFY(window()->DoOpenFile(item.get(), false, ooAuto, true));
        QVERIFY(window()->DoOpenFile(item.get(), false, ooAuto, true));
        QCOMPARE(window()->EditorCount(), 1);
        QCOMPARE(TTestEditorPage::Calls(QStringLiteral("OpenFile")), 1);
        QCOMPARE(TTestEditorPage::Calls(QStringLiteral("Activate")), 2);
        TTestEditorPage *page = activePage(window());
        QVERIFY(page->IsDownloaded);
        QCOMPARE(page->Kind, ooText); // the local copy's content decided
        QCOMPARE(page->GetItem()->GetZelvoPath(), item->GetZelvoPath());
        // The caller's item stays the caller's.
        QVERIFY(page->GetItem() != item.get());
        QTRY_COMPARE(PendingItemTransfers(), 0);
    }

    // An item that cannot be fetched says where from, with VerboseError only, and makes no page.
    void failedFetch_data()
    {
        QTest::addColumn<bool>("verbose");
        QTest::newRow("verbose") << true;
        QTest::newRow("quiet") << false;
    }
    void failedFetch()
    {
        QFETCH(bool, verbose);
        auto item = std::make_unique<TUnreachableFile>();
        const std::unique_ptr<TZelvoVirtualFile> data = TZelvoVirtualFile::CreateAs(
            QStringLiteral("far/away.txt"), 5, {}, QDateTime::currentDateTime(), QString(), ftFile);
        item->Assign(*data);
        TMessageCatcher messages;
        QVERIFY(!window()->DoOpenFile(item.get(), false, ooAuto, verbose));
        const QStringList expected
            = verbose
                  ? QStringList{QStringLiteral("File cannot be loaded from ") + item->ZelvoFolder()}
                  : QStringList();
        QCOMPARE(messages.texts, expected);
        QCOMPARE(window()->EditorCount(), 0);
        QCOMPARE(TTestEditorPage::Live, 0);
        QTRY_COMPARE(PendingItemTransfers(), 0);
    }

    // The page kind for a file: its extension as written, the RenderHTML setting, the content,
    // and only kinds that have a page; without one the user is told there is no editor.
    void pageKind_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("option");
        QTest::addColumn<bool>("renderHTML");
        QTest::addColumn<QList<int>>("kinds"); // the kinds with a page
        QTest::addColumn<int>("expected");     // -1: no page, the no-editor message
        const QByteArray text("plain text\n");
        const QByteArray binary("bin\0ary", 7);
        const QList<int> all{ooText, ooHex, ooHTML, ooXML, ooRTF};
        QTest::newRow(".htm") << "a.htm" << text << int(ooAuto) << true << all << int(ooHTML);
        QTest::newRow(".html") << "a.html" << text << int(ooAuto) << true << all << int(ooHTML);
        QTest::newRow(".htm, RenderHTML off")
            << "a.htm" << text << int(ooAuto) << false << all << int(ooText);
        QTest::newRow(".HTML in capitals")
            << "a.HTML" << text << int(ooAuto) << true << all << int(ooText);
        QTest::newRow(".HTML binary")
            << "a.HTML" << binary << int(ooAuto) << true << all << int(ooHex);
        QTest::newRow(".doc of text")
            << "a.doc" << text << int(ooAuto) << true << all << int(ooRTF);
        QTest::newRow(".doc binary")
            << "a.doc" << binary << int(ooAuto) << true << all << int(ooRTF);
        QTest::newRow(".xml") << "a.xml" << text << int(ooAuto) << true << all << int(ooXML);
        QTest::newRow(".xml without its page")
            << "a.xml" << text << int(ooAuto) << true << QList<int>{ooText} << int(ooText);
        QTest::newRow(".html without its page")
            << "a.html" << text << int(ooAuto) << true << QList<int>{ooText, ooHex} << int(ooText);
        QTest::newRow("auto text, zero byte")
            << "a.txt" << binary << int(ooAutoText) << true << all << int(ooHex);
        QTest::newRow("auto text, text")
            << "a.html" << text << int(ooAutoText) << true << all << int(ooText);
        QTest::newRow("binary without a hex page")
            << "a.bin" << binary << int(ooAuto) << true << QList<int>{ooText} << -1;
        QTest::newRow("text without a text page")
            << "a.txt" << text << int(ooAuto) << true << QList<int>{ooHex} << int(ooHex);
        QTest::newRow("kind asked without a page")
            << "a.txt" << text << int(ooRTF) << true << QList<int>{ooText} << -1;
        // A name typed in the open dialog that does not exist yet is an empty text.
        QTest::newRow("missing file")
            << "new.dat" << QByteArray() << int(ooAuto) << true << all << int(ooText);
        QTest::newRow("kind asked") << "a.txt" << binary << int(ooXML) << true << all << int(ooXML);
    }
    void pageKind()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, option);
        QFETCH(bool, renderHTML);
        QFETCH(QList<int>, kinds);
        QFETCH(int, expected);
        TTestEditorPage::Register({});
        for (int kind : kinds) {
            TEditorHandlerForm::RegisterPageCreator(
                TEditorOpenOption(kind), [kind](QWidget *owner) -> QWidget * {
                    return new TTestEditorPage(TEditorOpenOption(kind), owner);
                });
        }
        TTreeFilerNode settings;
        settings.GetNodeByName(QStringLiteral("Editor"))
            ->WriteBool(QStringLiteral("RenderHTML"), renderHTML);
        window()->ReadSettings(settings);
        const QString path = content.isNull()
                                 ? fTree.path(QStringLiteral("kinds/") + name)
                                 : fTree.file(QStringLiteral("kinds/") + name, content);

        TMessageCatcher messages;
        QCOMPARE(open(path, TEditorOpenOption(option)), expected >= 0);
        if (expected < 0) {
            QCOMPARE(window()->EditorCount(), 0);
            QCOMPARE(messages.texts, QStringList{FormatLangText(GetLangText(40679), {name})});
        } else {
            QVERIFY(messages.texts.isEmpty());
            QCOMPARE(window()->EditorCount(), 1);
            QCOMPARE(int(activePage(window())->Kind), expected);
        }
    }

    // A page that cannot be made, placed or opened leaves neither a sheet nor a page behind.
    void failingPage_data()
    {
        QTest::addColumn<int>("failure");
        QTest::newRow("creator makes nothing") << 0;
        QTest::newRow("not an editor page") << 1;
        QTest::newRow("creator raises") << 2;
        QTest::newRow("file does not open") << 3;
    }
    void failingPage()
    {
        QFETCH(int, failure);
        QPointer<QWidget> stray;
        TEditorHandlerForm::RegisterPageCreator(ooText,
                                                [failure, &stray](QWidget *owner) -> QWidget * {
                                                    switch (failure) {
                                                    case 0:
                                                        return nullptr;
                                                    case 1:
                                                        return stray = new QWidget(owner);
                                                    case 2:
                                                        throw std::runtime_error("no page today");
                                                    default:
                                                        return new TTestEditorPage(ooText, owner);
                                                    }
                                                });
        TTestEditorPage::Config.OpenResult = false;
        const QString path = fTree.file(QStringLiteral("failing.txt"), "text");
        {
            TMessageCatcher messages;
            QVERIFY(!open(path, ooText));
            // A page that could not be made is reported; a page that failed to open reports its
            // own.
            QCOMPARE(messages.texts.size(), failure == 3 ? 0 : 1);
            if (failure != 3)
                QVERIFY(messages.texts.first().contains(QStringLiteral("failing.txt")));
        }
        QCOMPARE(window()->EditorCount(), 0);
        QVERIFY(window()->findChildren<TEditorTabSheet *>().isEmpty());
        QVERIFY(!stray);
        QCOMPARE(TTestEditorPage::Live, 0);
        QCOMPARE(TTestEditorPage::Calls(QStringLiteral("FreeEditor")), failure == 3 ? 1 : 0);
        // The window goes on: the next page comes.
        TTestEditorPage::Register({ooText});
        TTestEditorPage::Config.OpenResult = true;
        QVERIFY(open(path, ooText));
        QCOMPARE(window()->EditorCount(), 1);
    }

    // After a page closes, the active page stays active; when the active one closed, the page at
    // its index, or the one before when it was the last.
    void closingTabs_data()
    {
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("closed");
        QTest::addColumn<QString>("activeAfter");
        QTest::newRow("background before the active") << 2 << 0 << "c.txt";
        QTest::newRow("background after the active") << 0 << 2 << "a.txt";
        QTest::newRow("active, the last") << 2 << 2 << "b.txt";
        QTest::newRow("active, in the middle") << 1 << 1 << "c.txt";
    }
    void closingTabs()
    {
        QFETCH(int, active);
        QFETCH(int, closed);
        QFETCH(QString, activeAfter);
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            QVERIFY(open(fTree.file(QStringLiteral("tabs/") + QLatin1String(name), "t")));
        window()->pctrlMain->setCurrentIndex(active);
        const QPointer<QWidget> sheet = window()->pctrlMain->widget(closed);
        QVERIFY(closePage(closed));
        QCOMPARE(activePage(window())->Name, activeAfter);
        QTRY_VERIFY(!sheet);
    }

    // The popup's "Close all other pages": over a tab every other page, over the strip outside
    // every tab all of them; each page is asked first.
    void closeOtherPages_data()
    {
        QTest::addColumn<bool>("onTab");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("over the second tab") << true << QStringList{"b.txt"};
        QTest::newRow("outside every tab") << false << QStringList();
    }
    void closeOtherPages()
    {
        QFETCH(bool, onTab);
        QFETCH(QStringList, left);
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            QVERIFY(open(fTree.file(QStringLiteral("others/") + QLatin1String(name), "t")));
        TEditorHandlerForm *form = window();
        form->resize(800, 400);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QTabBar *bar = form->pctrlMain->tabBar();
        const QRect lastTab = bar->tabRect(bar->count() - 1);
        const QPoint point
            = onTab ? bar->tabRect(1).center() : QPoint(lastTab.right() + 40, lastTab.center().y());
        QCOMPARE(bar->tabAt(point), onTab ? 1 : -1);
        form->ShowTabPopup(bar->mapTo(form->pctrlMain, point));
        QTRY_VERIFY(form->pmnuTabs->isVisible());
        form->Close2->trigger();
        form->pmnuTabs->hide();
        QTRY_COMPARE(pageNames(form), left);
        QCOMPARE(TTestEditorPage::Calls(QStringLiteral("AskSaveChanges")), 3 - left.size());
    }

    // "Close tab" with one tab closes the window, after the save questions: Cancel keeps it.
    void closeTabWithOneTab()
    {
        QVERIFY(open(fTree.file(QStringLiteral("one.txt"), "t")));
        QPointer<TEditorHandlerForm> form = window();
        form->show();
        activePage(form)->SetModified(true);
        TTestEditorPage::Config.Answer = TTestEditorPage::TAnswer::Cancel;
        form->Closetab1->trigger();
        QCOMPARE(TTestEditorPage::Calls(QStringLiteral("AskSaveChanges")), 1);
        QCoreApplication::processEvents();
        QVERIFY(form && form->isVisible());
        QCOMPARE(TEditorHandlerForm::Instance(), form.data());
        QCOMPARE(form->EditorCount(), 1);

        TTestEditorPage::Config.Answer = TTestEditorPage::TAnswer::No;
        form->btnClose->click();
        QCOMPARE(TTestEditorPage::Calls(QStringLiteral("AskSaveChanges")), 2);
        QCOMPARE(TEditorHandlerForm::Instance(), nullptr);
        QTRY_VERIFY(!form);
        // Destroying the window asked nothing more; the page still recorded its file.
        QCOMPARE(TTestEditorPage::Calls(QStringLiteral("AskSaveChanges")), 2);
        QCOMPARE(TTestEditorPage::Calls(QStringLiteral("Close")), 1);
        QCOMPARE(CommandsDataModule()->GetMRUEntry(0), fTree.path(QStringLiteral("one.txt")));
    }

    // Six files opened and closed in turn leave the five most recent, newest first, in the
    // module and, when the window goes, in the state file.
    void recentFiles()
    {
        QStringList paths;
        for (int i = 1; i <= 6; ++i) {
            paths << fTree.file(QStringLiteral("mru/f%1.txt").arg(i), "t");
            QVERIFY(open(paths.last()));
            QVERIFY(closePage(0));
        }
        TCommandsDataModule *commands = CommandsDataModule();
        QCOMPARE(commands->GetMRUEntries(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(commands->GetMRUEntry(i), paths[5 - i]);
        window()->UpdateMRUMenu();
        QCOMPARE(window()->fMRUItems[0]->text(), paths[5]);
        QVERIFY(window()->mnuRecentFiles->isEnabled());

        TEditorHandlerForm::FreeInstance();
        TEditorIniFile ini;
        ini.Load(TEditorHandlerForm::StateFileName());
        for (int i = 1; i <= 5; ++i)
            QCOMPARE(ini.ReadString("MRUFiles", QStringLiteral("MRUFile%1").arg(i), {}),
                     paths[6 - i]);

        // Read back into an empty list, newest first again.
        FreeCommandsDataModule();
        window();
        QCOMPARE(CommandsDataModule()->GetMRUEntry(0), paths[5]);
        QCOMPARE(CommandsDataModule()->GetMRUEntry(4), paths[1]);
    }

    // Keys beyond the list's length leave the file; the menu shows only the entries there are.
    void shorterListDeletesKeys()
    {
        writeIni("[MRUFiles]\nMRUFile1=/x/one.txt\nMRUFile2=/x/two.txt\nMRUFile3=\n"
                 "MRUFile4=\nMRUFile5=\n");
        QCOMPARE(CommandsDataModule()->GetMRUEntries(), 0);
        window()->UpdateMRUMenu();
        QCOMPARE(CommandsDataModule()->GetMRUEntries(), 2);
        QVERIFY(window()->fMRUItems[1]->isVisible());
        QVERIFY(!window()->fMRUItems[2]->isVisible());
        TEditorHandlerForm::FreeInstance();
        const QByteArray saved = iniText(TEditorHandlerForm::StateFileName());
        QVERIFY2(saved.contains("MRUFile1=/x/one.txt\nMRUFile2=/x/two.txt\n"), saved);
        QVERIFY2(!saved.contains("MRUFile3"), saved);
        // Without entries "Recent Files" is disabled.
        FreeCommandsDataModule();
        QFile::remove(TEditorHandlerForm::StateFileName());
        window()->UpdateMRUMenu();
        QVERIFY(!window()->mnuRecentFiles->isEnabled());
    }

    // Paths are kept as they are, blanks and "=" included; one with a line break cannot be kept
    // on its line and is left out, so that the rest of the file still reads.
    void unusualPathsInStateFile()
    {
        const QString blanks = QStringLiteral("/x/a=b /ends with blank ");
        const QString lineBreak = QStringLiteral("/x/two\nlines.txt");
        CommandsDataModule()->AddMRUEntry(blanks);
        CommandsDataModule()->AddMRUEntry(lineBreak);
        window()->resize(456, 321);
        TEditorHandlerForm::FreeInstance();
        FreeCommandsDataModule();
        TEditorHandlerForm *form = window();
        QCOMPARE(form->size(), QSize(456, 321));
        QCOMPARE(CommandsDataModule()->GetMRUEntries(), 1);
        QCOMPARE(CommandsDataModule()->GetMRUEntry(0), blanks);
    }

    // Stored bounds apply only when both sizes are above 0 and the file reads; bounds on no
    // screen come onto the main window's screen at the default place.
    void storedBounds_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QRect>("expected"); // null: the default place and size
        QTest::newRow("stored") << QByteArray("[Main]\nLeft=40\nTop=50\nWidth=500\nHeight=300\n")
                                << QRect(40, 50, 500, 300);
        QTest::newRow("width 0") << QByteArray("[Main]\nLeft=40\nTop=50\nWidth=0\nHeight=300\n")
                                 << QRect();
        QTest::newRow("height not a number")
            << QByteArray("[Main]\nLeft=40\nTop=50\nWidth=500\nHeight=big\n") << QRect();
        QTest::newRow("garbled file")
            << QByteArray("[Main]\nLeft=40\nTop=50\nWidth=500\nHeight=300\n\xff\xfe\x01")
            << QRect();
        QTest::newRow("line without a key")
            << QByteArray("[Main]\nLeft=40\nTop=50\nWidth=500\nHeight=300\nrubbish\n") << QRect();
        QTest::newRow("on no screen")
            << QByteArray("[Main]\nLeft=-30000\nTop=-30000\nWidth=500\nHeight=300\n")
            << QRect(TEditorHandlerForm::DefaultGeometry().topLeft(), QSize(500, 300));
    }
    void storedBounds()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QRect, expected);
        writeIni(ini);
        TEditorHandlerForm *form = window();
        // The default place, moved in where the screen is too small for it.
        if (expected.isNull())
            expected = FitOnScreen(TEditorHandlerForm::DefaultGeometry(), {}, form->minimumSize());
        QCOMPARE(QRect(form->pos(), form->size()), expected);
        QCOMPARE(form->size(), expected.size());
    }

    // The window state round trip: the normal bounds, maximised, the status bar hidden.
    void windowStateRoundTrip()
    {
        writeIni(
            "[Main]\nLeft=60\nTop=70\nWidth=520\nHeight=310\nIsMaximized=0\nShowStatusbar=0\n");
        TEditorHandlerForm *form = window();
        QVERIFY(!form->StatusBar->isVisibleTo(form));
        QVERIFY(!form->actViewStatusbar->isChecked());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        form->showMaximized();
        QTRY_VERIFY(form->isMaximized());
        TEditorHandlerForm::FreeInstance();
        TEditorIniFile saved;
        saved.Load(TEditorHandlerForm::StateFileName());
        QCOMPARE(saved.ReadInteger("Main", "Left", -1), 60);
        QCOMPARE(saved.ReadInteger("Main", "Top", -1), 70);
        QCOMPARE(saved.ReadInteger("Main", "Width", -1), 520);
        QCOMPARE(saved.ReadInteger("Main", "Height", -1), 310);
        QCOMPARE(saved.ReadString("Main", "IsMaximized", {}), QStringLiteral("1"));
        QCOMPARE(saved.ReadString("Main", "ShowStatusbar", {}), QStringLiteral("0"));

        // A maximised window returns maximised, with its normal bounds kept for later.
        form = window();
        QVERIFY(form->windowState() & Qt::WindowMaximized);
        form->show();
        QTRY_VERIFY(form->isMaximized());
        form->actViewStatusbar->trigger();
        QVERIFY(form->StatusBar->isVisible());
        TEditorHandlerForm::FreeInstance();
        saved.Load(TEditorHandlerForm::StateFileName());
        QCOMPARE(saved.ReadInteger("Main", "Width", -1), 520);
        QCOMPARE(saved.ReadString("Main", "ShowStatusbar", {}), QStringLiteral("1"));
    }

    // A recent entry that no longer makes an item (its source is gone) is told with its name;
    // one that does opens.
    void recentEntryGone()
    {
        const QString path = fTree.file(QStringLiteral("recent/here.txt"), "t");
        CommandsDataModule()->AddMRUEntry(QStringLiteral("FTP:/gone-site/docs/notes.txt"));
        CommandsDataModule()->AddMRUEntry(path);
        TMessageCatcher messages;
        window()->fMRUItems[1]->trigger();
        QCOMPARE(messages.texts, QStringList{FormatLangText(GetLangText(41175), {"notes.txt"})});
        QCOMPARE(window()->EditorCount(), 0);
        window()->OpenMRUFile(0);
        QCOMPARE(pageNames(window()), QStringList{"here.txt"});
        QVERIFY(messages.texts.size() == 1);
    }

    // The status bar follows the active page's state signal and the tab changes: " %6d:%3d "
    // with the line first, the modified mark and tab image, the state text; empty panels without
    // a page and for a caret at (0, 0).
    void statusBar()
    {
        TEditorHandlerForm *form = window();
        for (int panel = 0; panel < 4; ++panel)
            QCOMPARE(panelText(form, panel), QString());
        QVERIFY(open(fTree.file(QStringLiteral("status/a.txt"), "t")));
        QVERIFY(open(fTree.file(QStringLiteral("status/b.txt"), "t")));
        TTestEditorPage *a = pageAt(form, 0);
        TTestEditorPage *b = pageAt(form, 1);

        b->SetCaret(QPoint(7, 1234), QStringLiteral("Insert"));
        QCOMPARE(panelText(form, 0), QStringLiteral("   1234:  7 "));
        QCOMPARE(panelText(form, 1), QString());
        QCOMPARE(panelText(form, 2), QStringLiteral("Insert"));

        TZelvoIconLibrary *icons = GlobalIconLibrary();
        const auto image = [icons](const QString &name) {
            return icons->SmallImageList()
                ->Icon(icons->GetImageListIndex(name))
                .pixmap(16)
                .toImage();
        };
        const auto tabImage = [form](int index) {
            return form->pctrlMain->tabIcon(index).pixmap(16).toImage();
        };
        QCOMPARE(tabImage(1), image(QStringLiteral("Edit")));
        b->SetModified(true);
        QCOMPARE(panelText(form, 1), GetLangText(40294));
        QCOMPARE(tabImage(1), image(QStringLiteral("EditModified")));
        QVERIFY(image(QStringLiteral("EditModified")) != image(QStringLiteral("Edit")));

        // A background page's change marks its tab; the panels stay with the active page.
        a->SetCaret(QPoint(1, 1), QStringLiteral("Overwrite"));
        a->SetModified(true);
        QCOMPARE(tabImage(0), image(QStringLiteral("EditModified")));
        QCOMPARE(panelText(form, 2), QStringLiteral("Insert"));
        form->pctrlMain->setCurrentIndex(0);
        QCOMPARE(panelText(form, 0), QStringLiteral("      1:  1 "));
        QCOMPARE(panelText(form, 2), QStringLiteral("Overwrite"));

        for (const QPoint caret : {QPoint(0, 0), QPoint(5, 0), QPoint(0, 5)}) {
            a->SetCaret(caret, QString());
            QCOMPARE(panelText(form, 0), QString());
        }
        a->SetModified(false);
        QCOMPARE(panelText(form, 1), QString());
        QCOMPARE(tabImage(0), image(QStringLiteral("Edit")));

        b->SetCaret(QPoint(3, 3), QStringLiteral("Insert"));
        QVERIFY(closePage(1));
        QVERIFY(closePage(0));
        for (int panel = 0; panel < 3; ++panel)
            QCOMPARE(panelText(form, panel), QString());
    }

    // The commands module's actions follow the active page; "Close All Files" is enabled while
    // there is a page, and runs the questions first.
    void actionsFollowThePage()
    {
        TCommandsDataModule *commands = CommandsDataModule();
        TEditorHandlerForm *form = window();
        QVERIFY(!commands->actFileSave->isEnabled());
        QVERIFY(!form->actFileCloseAll->isEnabled());
        QVERIFY(open(fTree.file(QStringLiteral("actions/a.txt"), "t")));
        QVERIFY(open(fTree.file(QStringLiteral("actions/b.txt"), "t")));
        QVERIFY(commands->actFileSave->isEnabled());
        QVERIFY(form->actFileCloseAll->isEnabled());
        commands->actEditCopy->trigger();
        QCOMPARE(TTestEditorPage::Calls(QStringLiteral("ExecCopy"), QStringLiteral("b.txt")), 1);

        pageAt(form, 0)->SetModified(true);
        TTestEditorPage::Config.Answer = TTestEditorPage::TAnswer::Cancel;
        form->actFileCloseAll->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(form->EditorCount(), 2);
        TTestEditorPage::Config.Answer = TTestEditorPage::TAnswer::Yes;
        form->actFileCloseAll->trigger();
        QTRY_COMPARE(form->EditorCount(), 0);
        QVERIFY(!commands->actFileSave->isEnabled());
        QVERIFY(!form->actFileCloseAll->isEnabled());
    }

private:
    TempTree fTree;
};

QTEST_MAIN(TestEditorWindow)
#include "moc_editorwindowtestpage.cpp"
#include "tst_editorwindow.moc"
