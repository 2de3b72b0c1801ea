// The file list's clipboard, menus and drops, offscreen on real folders: copy in one list and
// paste in the other through the real clipboard and operation dialog (copy and cut), files
// another program put on the clipboard, the text forms; the item and background menus and what
// their entries start; Open With from desktop entries of a temporary XDG tree, started with a
// name of blanks and quotes as one argument; where a drop goes.
#include "panel/tzelvolistview.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/filemodelmodule.h"
#include "filesystem/operationstarter.h"
#include "filesystem/tzelvodataobject.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvooperationextraoptions.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmainthreadcallqueue.h"
#include "operations/tzelvofileoperation.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/tzelvoundo.h"
#include "operations/ui/toperationdialog.h"
#include "operations/ui/zelvooperationdialogs.h"
#include "operations/zelvoitemoperations.h"
#include "panel/tzelvolistitem.h"

#include "tests/common/temptree.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// One request the list handed to the engine.
struct TRequest
{
    // Plain values rather than folder pointers, so a recorded request can be compared after the
    // folders and options it came from are gone.
    TZelvoOperationType type = otCopy;
    QString source;      // the source folder's path
    QStringList names;   // the items' names
    QString destination; // empty for none
    // Both flags are worked out in requestOf from the request's option changes. Both false means
    // the request leaves undo as the base options have it.
    bool excludesUndo = false;
    bool includesUndo = false;
};

// A null folder, or a wrapper with no folder item inside, gives an empty string. That is how a
// delete request shows up with no destination.
QString pathOf(const TZelvoFolder *folder)
{
    return folder && folder->Folder() ? folder->Folder()->GetFileSystemPath() : QString();
}

// Flattens an engine request into a TRequest. A null source leaves the path empty and the names
// list untouched, because the loop condition tests the pointer before it asks for a count.
TRequest requestOf(TZelvoOperationType type,
                   TZelvoFolder *source,
                   TZelvoFolder *destination,
                   const TZelvoOperationExtraOptions *options)
{
    TRequest request;
    request.type = type;
    request.source = pathOf(source);
    for (int i = 0; source && i < source->Count(); ++i)
        request.names << source->GetFiles(i)->GetName();
    request.destination = pathOf(destination);
    // The request's options are changes to a base set, so one combination can't tell "adds undo"
    // from "says nothing of it". They are applied to two bases, one with ooAllowUndo and one
    // empty.
    const TZelvoOperationOptions all{ooAllowUndo};
    const TZelvoOperationOptions combined
        = TZelvoOperationExtraOptions::CombineOperationOptions(options, all);
    const TZelvoOperationOptions none
        = TZelvoOperationExtraOptions::CombineOperationOptions(options, {});
    // Undo missing although the base had it means the request takes it away; undo present although
    // the base was empty means the request adds it. Options that don't touch undo give false for
    // both.
    request.excludesUndo = !combined.contains(ooAllowUndo);
    request.includesUndo = none.contains(ooAllowUndo);
    return request;
}

// Clicks OK in the operation dialog once it shows; counts the dialogs answered.
class TDialogAnswerer : public QObject
{
public:
    // The operation dialog opens inside the paste call, so the test can't click between two
    // statements. A timer polls from the event loop that runs meanwhile, and the answerer has to
    // exist before the paste starts.
    TDialogAnswerer()
    {
        fPoll.setInterval(5);
        QObject::connect(&fPoll, &QTimer::timeout, this, [this] {
            TOperationDialog *dialog = GlobalOperationDialog();
            // A visible dialog may not accept OK yet. Such a tick does nothing and the next one, 5
            // ms later, looks again.
            if (dialog->isVisible() && dialog->OkButton()->isEnabled()) {
                // Counted before the click, because click() runs the dialog's handlers at once and
                // the waiting paste may go on from there.
                ++answered;
                dialog->OkButton()->click();
            }
        });
        fPoll.start();
    }
    int answered = 0;

private:
    QTimer fPoll;
};

// Looks up by object name, which doesn't change with the language of the texts. It searches the
// menu's own actions, not those of submenus, and returns null when none matches.
QAction *actionNamed(QMenu &menu, const QString &name)
{
    for (QAction *action : menu.actions()) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

} // namespace

// The environment and the registrations are set up once; init() then gives each test row two new
// lists on left/ and right/. A test either lets the real engine work, as copy and paste between
// the lists does, or calls record() first and checks the requests caught in fRequests.
class TstZelvoListViewTransfer : public QObject
{
    Q_OBJECT

    TempTree fTree;
    std::unique_ptr<TZelvoListView> fLeft;
    std::unique_ptr<TZelvoListView> fRight;
    QList<TRequest> fRequests;

    // Opens the folder and waits until the list has settled: no update delayed, not busy, and its
    // folder item at the asked path. Returns false if the folder can't be opened or 10 seconds
    // pass.
    static bool show(TZelvoListView &list, const QString &path)
    {
        // Listing in the foreground keeps the tests from depending on the timing of a worker.
        list.SetListFileSystemInBackground(false);
        if (!list.OpenFolderItem(DiskFileFromPath(path).get(), nullptr))
            return false;
        list.SetActivated(true);
        return QTest::qWaitFor(
            [&] {
                return !list.DelayUpdatePending() && list.Busy().isEmpty() && list.FolderItem()
                       && list.FolderItem()->GetFileSystemPath() == path;
            },
            10000);
    }
    // Makes the selection exactly these names: other items are deselected and the focus ends on
    // the last match. An empty list clears the selection, leaves the focus where it was and
    // returns true; a name not in the list makes the result false.
    static bool select(TZelvoListView &list, const QStringList &names)
    {
        int found = 0;
        for (int i = 0; i < list.ItemCount(); ++i) {
            auto *item = static_cast<TZelvoListItem *>(list.Item(i));
            const bool wanted = names.contains(item->File()->GetName());
            list.SetSelected(item, wanted);
            if (wanted) {
                list.SetFocusedItem(item);
                ++found;
            }
        }
        return found == names.size();
    }
    // Null when the list has no such item, which also lets it serve as the condition to wait for
    // after a refresh.
    static TEasyItem *itemNamed(TZelvoListView &list, const QString &name)
    {
        for (int i = 0; i < list.ItemCount(); ++i) {
            if (static_cast<TZelvoListItem *>(list.Item(i))->File()->GetName() == name)
                return list.Item(i);
        }
        return nullptr;
    }
    // The next requests go to fRequests instead of the engine.
    void record()
    {
        // The request is reduced to plain values at once, and sorOK makes the caller go on as if
        // the engine had started it. No file is touched.
        const auto recordRequest = [this](TOperationRequest request) {
            fRequests << requestOf(request.operationType,
                                   request.source.get(),
                                   request.destination.get(),
                                   request.options.get());
            return sorOK;
        };
        // Requests can reach the engine by two ways, the list's own starter and the file model's
        // hook. Both get the same recorder, so fRequests keeps them in the order they came.
        TZelvoListView::SetOperationStarter(recordRequest);
        SetStartOperationsHook(recordRequest);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        qputenv("ZELVO_SETTINGS_DIR", fTree.folder(QStringLiteral("settings")).toUtf8());
        // The Open With entries: two of ours; the system's for the MIME database itself.
        qputenv("XDG_DATA_HOME", fTree.folder(QStringLiteral("xdg/home")).toUtf8());
        // Our folder comes before /usr/share, so the test entries are found along with the MIME
        // database. Programs installed on the machine may therefore show up in Open With as well.
        qputenv(
            "XDG_DATA_DIRS",
            (fTree.folder(QStringLiteral("xdg/data")) + QStringLiteral(":/usr/share")).toUtf8());
        qputenv("XDG_CONFIG_HOME", fTree.folder(QStringLiteral("xdg/config")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", fTree.folder(QStringLiteral("xdg/etc")).toUtf8());
        // Desktops can have a mimeapps.list of their own, looked up by this variable. Without it
        // the default can't depend on the desktop the test runs in.
        qunsetenv("XDG_CURRENT_DESKTOP");
        // Has to follow the environment changes, so that paths worked out from here on lie in the
        // temporary tree.
        ResetProgramPaths();
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        MainThreadCalls();
        // The file model comes first, then the disk files that build on it, then the operations
        // and their dialogs. cleanupTestCase() takes them down with the file model last.
        InitializeFileModel();
        InitializeDiskFiles();
        RegisterUndoHistory();
        RegisterItemOperations();
        RegisterFileOperations();
        RegisterOperationDialogs();
        RegisterOperationDialog();
    }
    void cleanupTestCase()
    {
        // The lists go before the handler, the list workers and the file model, so no view is left
        // showing items of a model already finalized.
        fLeft.reset();
        fRight.reset();
        GlobalOperationHandler()->Clear();
        FreeGlobalOperationDialog();
        UnregisterOperationDialogs();
        FreeGlobalOperationHandler();
        FreeUndoHistory();
        FreeZelvoListWorkers();
        FinalizeDiskFiles();
        FinalizeFileModel();
    }
    void init()
    {
        fRequests.clear();
        // The clipboard outlives a single test. menus() counts on it being empty when it expects
        // Paste to be disabled.
        QGuiApplication::clipboard()->clear();
        fTree.file(QStringLiteral("left/a.txt"), "alpha");
        fTree.file(QStringLiteral("left/b.txt"), "beta");
        fTree.folder(QStringLiteral("left/sub"));
        fTree.folder(QStringLiteral("right"));
        // New lists for each row, so selection, cut marks and the click-selection mode don't carry
        // over from the row before.
        fLeft = std::make_unique<TZelvoListView>();
        fRight = std::make_unique<TZelvoListView>();
        QVERIFY(show(*fLeft, fTree.path(QStringLiteral("left"))));
        QVERIFY(show(*fRight, fTree.path(QStringLiteral("right"))));
    }
    void cleanup()
    {
        // Starter and menu hook are static and hold references into the test object or a finished
        // test function, such as the counter in menus(). They are dropped here because this also
        // runs after a failed check has left the test early.
        TZelvoListView::SetOperationStarter(nullptr);
        TZelvoListView::SetMenuHook(nullptr);
        GlobalOperationHandler();
        // Operations still running use the folders removed below, so they get up to 60 seconds to
        // end before anything is freed.
        QTRY_COMPARE_WITH_TIMEOUT(GlobalOperationHandler()->GetProcessesRunning(), 0, 60000);
        fLeft.reset();
        fRight.reset();
        // The handler fills the file model's hook again when it is made anew.
        FreeGlobalOperationDialog();
        FreeGlobalOperationHandler();
        RegisterItemOperations();
        RegisterFileOperations();
        RegisterOperationDialog();
        // Both folders are deleted whole, so init() builds them with known content and a file
        // pasted by one row can't satisfy the next.
        QDir(fTree.path(QStringLiteral("left"))).removeRecursively();
        QDir(fTree.path(QStringLiteral("right"))).removeRecursively();
    }

    // Copy or cut in the left list, paste in the right one: the real clipboard, the dialog
    // answered, the files checked by content; a cut source is gone, and the clipboard with it.
    void copyAndPasteBetweenLists_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::addColumn<bool>("byKeys");
        QTest::newRow("copy") << false << false;
        QTest::newRow("cut") << true << false;
        QTest::newRow("Ctrl+C, Ctrl+V") << false << true;
        QTest::newRow("Ctrl+X, Shift+Insert") << true << true;
    }
    void copyAndPasteBetweenLists()
    {
        QFETCH(bool, cut);
        QFETCH(bool, byKeys);
        QVERIFY(select(*fLeft, {QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
        // A key click returns nothing, unlike the direct calls, so the clipboard checks that
        // follow are what prove both ways worked.
        if (byKeys)
            QTest::keyClick(fLeft.get(), cut ? Qt::Key_X : Qt::Key_C, Qt::ControlModifier);
        else
            QVERIFY(cut ? fLeft->CutToClipboard() : fLeft->CopyToClipboard());
        QVERIFY(DataObjectHasFiles(QGuiApplication::clipboard()->mimeData()));
        // The cut state is kept in two places, on the item in the list and as a mark in the
        // clipboard data, and they have to agree.
        QCOMPARE(itemNamed(*fLeft, QStringLiteral("a.txt"))->Cut(), cut);
        QCOMPARE(DataObjectIsCut(QGuiApplication::clipboard()->mimeData()), cut);

        // Created before the paste, which returns only after the dialog has been answered.
        TDialogAnswerer answerer;
        if (byKeys) {
            if (cut)
                QTest::keyClick(fRight.get(), Qt::Key_Insert, Qt::ShiftModifier);
            else
                QTest::keyClick(fRight.get(), Qt::Key_V, Qt::ControlModifier);
        } else {
            QVERIFY(fRight->PasteFromClipboard());
        }
        // Two files pasted together ask once, not once a file. The count can be read straight away
        // because the dialog was answered within the paste call.
        QCOMPARE(answerer.answered, 1);
        // Waits for b.txt, the later of the two names, and then reads a.txt without waiting.
        // Comparing content rather than existence also waits out a file that is created but not
        // yet filled.
        QTRY_COMPARE_WITH_TIMEOUT(
            fTree.read(QStringLiteral("right/b.txt")), QByteArray("beta"), 20000);
        QCOMPARE(fTree.read(QStringLiteral("right/a.txt")), QByteArray("alpha"));
        // The sources are checked only when no operation is running, since the target's content
        // alone doesn't show that a move has finished with its source.
        QTRY_COMPARE_WITH_TIMEOUT(GlobalOperationHandler()->GetProcessesRunning(), 0, 60000);
        QCOMPARE(fTree.exists(QStringLiteral("left/a.txt")), !cut);
        QCOMPARE(fTree.exists(QStringLiteral("left/b.txt")), !cut);
        // A cut can be pasted once, so the clipboard holds no files afterwards. A copy stays and
        // can be pasted again.
        QCOMPARE(DataObjectHasFiles(QGuiApplication::clipboard()->mimeData()), !cut);
    }

    // Files another program put on the clipboard in the desktop's formats: the mark decides copy
    // or move; the source folder is the deepest folder holding them all, compared exactly.
    void pasteFromOtherPrograms_data()
    {
        QTest::addColumn<QString>("format");
        // For the GNOME format this is the first line, the verb; for a URI list it is the value of
        // the separate KDE cut mark; for plain text it isn't used.
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("type"); // -1: nothing started
        // Relative to the temporary tree, with "." for its root.
        QTest::addColumn<QString>("source");
        const QStringList one{QStringLiteral("left/a.txt"), QStringLiteral("left/b.txt")};
        const QString gnome = QLatin1String(ZelvoMime::GnomeCopiedFiles);
        QTest::newRow("desktop cut") << gnome << QByteArray("cut") << one << int(otMove) << "left";
        QTest::newRow("desktop copy")
            << gnome << QByteArray("copy") << one << int(otCopy) << "left";
        QTest::newRow("uri list with cut mark") << QString::fromLatin1(ZelvoMime::UriList)
                                                << QByteArray("1") << one << int(otMove) << "left";
        // "ab" and "abc" share their first letters, not a folder.
        QTest::newRow("names sharing a prefix")
            << gnome << QByteArray("copy")
            << QStringList{QStringLiteral("ab/x"), QStringLiteral("abc/y")} << int(otCopy) << ".";
        // File URIs as mere text are not files: the paste returns false and starts nothing. The
        // source column stays empty because the test ends before reading it.
        QTest::newRow("text only")
            << QString::fromLatin1(ZelvoMime::PlainText) << QByteArray() << one << -1 << "";
    }
    void pasteFromOtherPrograms()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, head);
        QFETCH(QStringList, files);
        QFETCH(int, type);
        QFETCH(QString, source);
        // The requests are only recorded, so the rows can ask for moves without a dialog and
        // without files leaving their folders.
        record();
        QByteArray uris;
        for (const QString &file : std::as_const(files)) {
            fTree.file(file, "x");
            // Built the way text/uri-list wants it, with CR LF after each URI; the GNOME branch
            // below converts this to its own form.
            uris += FileUriFromPath(QFile::encodeName(fTree.path(file))) + "\r\n";
        }
        auto *data = new QMimeData;
        if (format == ZelvoMime::GnomeCopiedFiles) {
            // Verb and URIs are separated by single line feeds with none at the end. For "desktop
            // cut" that gives three lines: cut, the URI of a.txt, the URI of b.txt.
            data->setData(format, head + '\n' + uris.replace("\r\n", "\n").trimmed());
        } else if (format == ZelvoMime::UriList) {
            data->setData(format, uris);
            data->setData(ZelvoMime::KdeCutSelection, head);
        } else {
            data->setText(QString::fromUtf8(uris));
        }
        // The clipboard takes ownership of the data, so it isn't deleted here.
        QGuiApplication::clipboard()->setMimeData(data);

        QCOMPARE(fRight->PasteFromClipboard(), type >= 0);
        SetStartOperationsHook(nullptr);
        if (type < 0) {
            QVERIFY(fRequests.isEmpty());
            return;
        }
        QCOMPARE(fRequests.size(), 1);
        QCOMPARE(int(fRequests[0].type), type);
        // For ab/x and abc/y the paths agree as text up to "ab", but that folder doesn't hold
        // abc/y. The deepest folder holding both is the root, so the expected source is the tree's
        // own path.
        QCOMPARE(fRequests[0].source, source == u"." ? fTree.path() : fTree.path(source));
        QCOMPARE(fRequests[0].names.size(), files.size());
        QCOMPARE(fRequests[0].destination, fTree.path(QStringLiteral("right")));
    }

    // The text forms, exact: UTF-8, one line an item, no trailing line end or NUL; a copy of
    // files carries the paths as text too.
    void textForms()
    {
        QVERIFY(select(*fLeft, {QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
        const QString paths = fTree.path(QStringLiteral("left/a.txt")) + u'\n'
                              + fTree.path(QStringLiteral("left/b.txt"));
        QVERIFY(fLeft->CopyPathsToClipboard(false));
        // Compares the raw bytes of the format instead of text(), so an extra line end or NUL at
        // the end would show.
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->data(ZelvoMime::PlainText),
                 paths.toUtf8());

        // With true a line holds the name, size and date instead of the path. The expected text
        // takes size and date from the file item itself, so it doesn't depend on their format.
        QVERIFY(fLeft->CopyPathsToClipboard(true));
        const auto *a = static_cast<TZelvoListItem *>(itemNamed(*fLeft, QStringLiteral("a.txt")));
        const QString first
            = QStringLiteral("a.txt (%1 - %2)").arg(a->File()->SizeStr(), a->File()->DateStr());
        // A line end after the last item would give a third, empty part, so a size of 2 checks the
        // end of the text too.
        const QStringList lines = QGuiApplication::clipboard()->text().split(u'\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], first);

        QVERIFY(fLeft->CopyToClipboard());
        QCOMPARE(QGuiApplication::clipboard()->text(), paths);

        // ".." alone gives nothing to copy.
        QVERIFY(select(*fLeft, {}));
        // Clearing the selection doesn't move the focus, which is still on a file from the
        // select() above, so it is put on ".." explicitly.
        fLeft->SetFocusedItem(itemNamed(*fLeft, QStringLiteral("..")));
        QVERIFY(!fLeft->CopyToClipboard());
        QVERIFY(!fLeft->CopyPathsToClipboard(false));
    }

    // The item menu's entries and what Trash and Delete start; the background menu is Paste and
    // the header menu; in click-selection mode a right click on a name opens no menu.
    void menus()
    {
        record();
        // A file and a folder together, to check that the entries work on a mixed selection.
        QVERIFY(select(*fLeft, {QStringLiteral("a.txt"), QStringLiteral("sub")}));
        std::unique_ptr<QMenu> menu(fLeft->CreateItemMenu());
        QVERIFY(menu);
        for (const char *name : {"Open", "Cut", "Copy", "Paste", "Rename", "Trash", "Delete"})
            QVERIFY2(actionNamed(*menu, QLatin1String(name)), name);
        // The submenu is a QMenu with an object name of its own, so it is searched as a child and
        // not with actionNamed().
        QVERIFY(menu->findChild<QMenu *>(QStringLiteral("OpenWith")));
        // init() emptied the clipboard and nothing has been copied yet. After the Copy further
        // down, the other list's Paste is enabled.
        QVERIFY(!actionNamed(*menu, QStringLiteral("Paste"))->isEnabled());

        actionNamed(*menu, QStringLiteral("Trash"))->trigger();
        actionNamed(*menu, QStringLiteral("Delete"))->trigger();
        QCOMPARE(fRequests.size(), 2);
        // Taken by value so the names can be sorted; their order in the request isn't part of what
        // is checked.
        for (TRequest request : std::as_const(fRequests)) {
            QCOMPARE(request.type, otDelete);
            request.names.sort();
            QCOMPARE(request.names, (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub")}));
        }
        // Trash and Delete are both otDelete and differ only in their options. Trash brings undo
        // in even on an empty base; Delete takes it out even where the base allows it.
        QVERIFY(fRequests[0].includesUndo && !fRequests[0].excludesUndo);
        QVERIFY(fRequests[1].excludesUndo);

        actionNamed(*menu, QStringLiteral("Copy"))->trigger();
        std::unique_ptr<QMenu> background(fRight->CreateBackgroundMenu());
        QAction *paste = actionNamed(*background, QStringLiteral("Paste"));
        QVERIFY(paste && paste->isEnabled());
        // The header menu's own action objects have to be in the background menu, not copies with
        // the same texts, as contains() compares pointers.
        for (QAction *action : fRight->PanelMenu()->actions())
            QVERIFY(background->actions().contains(action));
        paste->trigger();
        QCOMPARE(fRequests.size(), 3);
        QCOMPARE(fRequests[2].type, otCopy);
        QCOMPARE(fRequests[2].destination, fTree.path(QStringLiteral("right")));

        int shown = 0;
        // The hook takes the menu instead of letting it open, so the test can count the menus
        // without one waiting for a click.
        TZelvoListView::SetMenuHook([&shown](QMenu *, const QPoint &) { ++shown; });
        TEasyItem *item = itemNamed(*fLeft, QStringLiteral("a.txt"));
        bool handled = false;
        TEasyHitInfo onName;
        onName.item = item;
        onName.parts = TEasyHitInfo::OnLabel | TEasyHitInfo::OnClickSelect;
        // The two hits differ only in label or icon; both keep OnClickSelect, so the part of the
        // item alone decides.
        TEasyHitInfo onIcon = onName;
        onIcon.parts = TEasyHitInfo::OnIcon | TEasyHitInfo::OnClickSelect;
        fLeft->DoItemContextMenu(onName, QPoint(), handled);
        QVERIFY(handled);
        QCOMPARE(shown, 1);
        // The count goes 1, 1, 2: the name opens the menu in normal mode, not in click-selection
        // mode, while the icon still opens it there.
        fLeft->SetZelvoSelection(true);
        fLeft->DoItemContextMenu(onName, QPoint(), handled);
        QCOMPARE(shown, 1);
        fLeft->DoItemContextMenu(onIcon, QPoint(), handled);
        QCOMPARE(shown, 2);
    }

    // Open With lists the desktop entries for the file's type, the default of mimeapps.list
    // first, and starts the chosen one with the file as one argument, blanks and quotes kept.
    void openWith()
    {
        // Writes the number of arguments and then the arguments, each ended by a NUL, to a file
        // beside the script. It writes under another name and renames at the end, so once "args"
        // exists it is complete.
        const QString recorder = fTree.file(QStringLiteral("xdg/record.sh"),
                                            "#!/bin/sh\n"
                                            "out=\"$(dirname \"$0\")/args\"\n"
                                            "printf '%s\\0' \"$#\" \"$@\" > \"$out.part\"\n"
                                            "mv \"$out.part\" \"$out\"\n");
        // The file is started as a program by the Exec line, so it needs the execute bit.
        QFile::setPermissions(recorder, QFile::permissions(recorder) | QFile::ExeOwner);
        // Both texts go into a single arg() call, so %1 and %2 are filled in one pass. The %f has
        // no digit after the sign and stays for Open With to replace with the file.
        const auto entry = [&](const QString &id, const QString &name) {
            fTree.file(QStringLiteral("xdg/data/applications/") + id,
                       QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\n"
                                      "Exec=%2 --from-entry %f\nMimeType=text/plain;\n")
                           .arg(name, recorder)
                           .toUtf8());
        };
        // Alpha would come first by name, so Zulu at the top can only be the work of the default
        // set in mimeapps.list.
        entry(QStringLiteral("zelvotest-alpha.desktop"), QStringLiteral("AAA Zelvo Alpha"));
        entry(QStringLiteral("zelvotest-zulu.desktop"), QStringLiteral("Zelvo Zulu"));
        fTree.file(QStringLiteral("xdg/config/mimeapps.list"),
                   "[Default Applications]\ntext/plain=zelvotest-zulu.desktop;\n");
        // An apostrophe, double quotes and two blanks in a row: splitting the command line again
        // after the name is filled in would break it up or change it.
        const QString name = QStringLiteral("it's \"quoted\"  with blanks.txt");
        fTree.file(QStringLiteral("left/") + name, "text");
        fLeft->Refresh();
        QTRY_VERIFY_WITH_TIMEOUT(itemNamed(*fLeft, name), 60000);
        QVERIFY(select(*fLeft, {name}));

        std::unique_ptr<QMenu> menu(fLeft->CreateItemMenu());
        auto *openWith = menu->findChild<QMenu *>(QStringLiteral("OpenWith"));
        QVERIFY(openWith);
        const QList<QAction *> entries = openWith->actions();
        // A lower bound only, because programs from /usr/share that open plain text may be listed
        // as well.
        QVERIFY(entries.size() >= 2);
        QCOMPARE(entries[0]->text(), QStringLiteral("Zelvo Zulu"));
        QAction *alpha = nullptr;
        for (QAction *action : entries) {
            // The action carries the desktop entry's file name as its data, so the entry is found
            // without relying on its text or place.
            if (action->data().toString() == u"zelvotest-alpha.desktop")
                alpha = action;
        }
        QVERIFY(alpha);
        QCOMPARE(entries.count(entries[0]), 1);

        // Starts the entry that isn't the default, which shows that the choice counts and not the
        // first place.
        alpha->trigger();
        const QString args = fTree.path(QStringLiteral("xdg/args"));
        // The script runs in a process of its own and may finish well after trigger() returns.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(args), 60000);
        const QList<QByteArray> recorded = fTree.read(QStringLiteral("xdg/args")).split('\0');
        // Two arguments, the fixed option and the path. A name split at its blanks would give a
        // higher number. value() yields an empty array if a part is missing, so a short file fails
        // the comparison instead of stopping the test.
        QCOMPARE(recorded.value(0), QByteArray("2"));
        QCOMPARE(recorded.value(1), QByteArray("--from-entry"));
        QCOMPARE(QString::fromUtf8(recorded.value(2)), fTree.path(QStringLiteral("left/") + name));
    }

    // Where a drop goes: into a folder item; for a file item the shown folder; a drag of the
    // shown folder's own items back into it, or of a folder onto itself, is refused.
    void dropTargets_data()
    {
        QTest::addColumn<QString>("from");   // the dragging list's folder
        QTest::addColumn<QString>("item");   // the dragged item
        QTest::addColumn<QString>("target"); // the item under the pointer; empty: beside
        QTest::addColumn<QString>("into");   // the copy's destination; empty: refused
        QTest::newRow("onto a folder item") << "right"
                                            << "r.txt"
                                            << "sub"
                                            << "left/sub";
        QTest::newRow("onto a file item") << "right"
                                          << "r.txt"
                                          << "a.txt"
                                          << "left";
        QTest::newRow("beside the items") << "right"
                                          << "r.txt"
                                          << ""
                                          << "left";
        QTest::newRow("back into its folder") << "left"
                                              << "b.txt"
                                              << ""
                                              << "";
        // A file can't take a drop, so the target is the shown folder, where b.txt already is;
        // that makes it the same refusal as dropping beside the items.
        QTest::newRow("own folder onto a file") << "left"
                                                << "b.txt"
                                                << "a.txt"
                                                << "";
        QTest::newRow("folder onto itself") << "left"
                                            << "sub"
                                            << "sub"
                                            << "";
        // Coming from the same list is no reason to refuse by itself: left/sub is a different
        // folder from the one b.txt is in.
        QTest::newRow("own item into a sibling folder") << "left"
                                                        << "b.txt"
                                                        << "sub"
                                                        << "left/sub";
    }
    void dropTargets()
    {
        QFETCH(QString, from);
        QFETCH(QString, item);
        QFETCH(QString, target);
        QFETCH(QString, into);
        record();
        // The right list was filled by init() before this file existed, hence the refresh and the
        // wait for its item.
        fTree.file(QStringLiteral("right/r.txt"), "r");
        TZelvoListView &source = from == u"left" ? *fLeft : *fRight;
        source.Refresh();
        QTRY_VERIFY_WITH_TIMEOUT(itemNamed(source, item), 60000);
        QVERIFY(select(source, {item}));
        // The data a real drag from that list would carry, owned by the test. The left list is the
        // drop target in all rows, also when it is the source.
        std::unique_ptr<QMimeData> data(source.DoGetDragDataObject());
        QVERIFY(data && data->hasFormat(ZelvoMime::UriList));

        TEasyItem *under = target.isEmpty() ? nullptr : itemNamed(*fLeft, target);
        // Tells "no item wanted" from "item not found"; without it a missing target would pass for
        // a drop beside the items.
        QVERIFY(target.isEmpty() || under);
        // The effect goes in as the proposed action and comes back as the accepted one. It is set
        // to copy again before each of the three steps, so a refusal in one can't stand in for the
        // answer of the next.
        Qt::DropAction effect = Qt::CopyAction;
        fLeft->DoDragEnter(data.get(), Qt::NoModifier, QPoint(), effect);
        effect = Qt::CopyAction;
        fLeft->DoDragOver(under, data.get(), Qt::NoModifier, QPoint(), effect);
        QCOMPARE(effect, into.isEmpty() ? Qt::IgnoreAction : Qt::CopyAction);
        effect = Qt::CopyAction;
        fLeft->DoDragDrop(under, data.get(), Qt::NoModifier, QPoint(), effect);
        QCOMPARE(effect, into.isEmpty() ? Qt::IgnoreAction : Qt::CopyAction);
        // Lets the event loop run, so a request started only after the drop has returned is
        // recorded too. In the refused rows this gives a late request the chance to show up before
        // the list is checked for being empty.
        QTest::qWait(20);
        SetStartOperationsHook(nullptr);
        if (into.isEmpty()) {
            QVERIFY(fRequests.isEmpty());
            return;
        }
        QCOMPARE(fRequests.size(), 1);
        QCOMPARE(fRequests[0].type, otCopy);
        QCOMPARE(fRequests[0].names, QStringList{item});
        QCOMPARE(fRequests[0].destination, fTree.path(into));
    }
};

// The test class with Q_OBJECT is declared in this .cpp and not in a header, so its .moc file has
// to be included below, after the class.
QTEST_MAIN(TstZelvoListViewTransfer)
#include "tst_zelvolistviewtransfer.moc"
