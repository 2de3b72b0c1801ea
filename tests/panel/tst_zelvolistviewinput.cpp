// The file list's keys, selection, right-button selection, quick search and in-place renaming,
// on real folders, with the operations it starts recorded instead of run.
#include "panel/tzelvolistview.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofilter.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvohistory.h"
#include "filesystem/tzelvooperationextraoptions.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/languages.h"
#include "operations/tzelvoundo.h"
#include "panel/teasyeditmanager.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistviewoptions.h"
#include "platform/mountinfo.h"
#include "platform/rawfiles.h"

#include "tests/common/temptree.h"
#include "tests/filesystem/teststorage.h"

#include <QFile>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace {

// An archive by content: a file named "*.arc" lists one member. Enough for the list to tell
// that Ctrl+Enter tried the file as an archive.
class TArcFolder : public TZelvoFolder
{
    ZELVO_FOLDER_CLASS(TArcFolder)

public:
    using TZelvoFolder::TZelvoFolder;

    // Answers just the question asked by content; asked without it, the folder gets nullptr even
    // for a matching name. So "pack.arc" turns into a folder only on the path that looks into the
    // file. The bytes are not read: the ending of the name decides, and the item must lie in the
    // file system.
    static const TZelvoFolderClass *GetFolderClass(const TZelvoFile *folder, bool byContent)
    {
        if (byContent && folder && folder->IsFileSystem()
            && folder->GetName().endsWith(QLatin1String(".arc")))
            return &ZelvoFolderClass<TArcFolder>();
        return nullptr;
    }
    // Rewinds the one-item listing. Without the reset a second listing of the same object would
    // find fDone still set and end at once, empty.
    bool InternalOpen() override
    {
        fDone = false;
        return true;
    }
    // The out pointer is cleared before the end test, so a caller sees null together with false.
    // The first call yields one item and the next ends the listing. release() gives the item up to
    // the caller, which then owns it.
    bool IterateItem(TZelvoFile *&zelvoFile) override
    {
        zelvoFile = nullptr;
        if (fDone)
            return false;
        fDone = true;
        // The member's path runs through a regular file, for example ".../pack.arc/member", so
        // nothing on disk stands behind it. That is why the unchecked constructor is used; the
        // second argument says that it is not a folder.
        zelvoFile
            = DiskFileFromPathUnchecked(Folder()->ZelvoPath() + QStringLiteral("/member"), false)
                  .release();
        return true;
    }

protected:
    ~TArcFolder() override = default;

private:
    // True once the one member has been handed out.
    bool fDone = false;
};

// Test archives named "*.ftst" on a full volume: a rename fails with the storage's reason.
class TFullStorageOperation : public TTestStorageOperation
{
public:
    using TTestStorageOperation::TTestStorageOperation;
    // Static, so that the test can build the message it expects from the same text the failing
    // operation reports.
    static QString Reason()
    {
        return QStringLiteral("Cannot write a.ftst: No space left on device");
    }
    // Renames nothing. The message is put on the storage before the error result is returned,
    // because the result itself carries no text; the storage is where the reason travels.
    TZelvoOperationResult OperationRename(TZelvoFolder *, const QString &) override
    {
        Storage()->SetErrorMessage(Reason());
        return orError;
    }
};

// Claims "*.ftst" files and hands out operations whose rename fails; the rest of the behaviour
// comes from the test storage it extends.
class TFullTestStorage : public TTestStorage
{
    ZELVO_STORAGE_CLASS(TFullTestStorage)

public:
    using TTestStorage::TTestStorage;
    // Goes by the end of the path alone, without looking at the disk. A path to an item inside the
    // archive does not end in ".ftst" and is left to ExtractStorageRoot.
    static bool IsStorageFile(const QString &path, TPathExistsResult, bool)
    {
        return path.endsWith(QLatin1String(".ftst"));
    }
    // Cuts a path inside an archive back to the archive file. For "/t/a.ftst/d" the search finds
    // index 4, and the first 4 + 5 = 9 characters are "/t/a.ftst": the ending stays, the slash
    // goes. A path with nothing after the ending gives an empty string.
    static QString ExtractStorageRoot(const QString &path)
    {
        const qsizetype at = path.indexOf(QLatin1String(".ftst/"));
        return at < 0 ? QString() : path.left(at + 5);
    }
    std::unique_ptr<TZelvoStorageOperation>
    CreateStorageOperation(TZelvoProgress *progress) override
    {
        Touch();
        return std::make_unique<TFullStorageOperation>(this, progress);
    }
};

// Root passes any permission check: for the length of a scope this thread does not (the
// capabilities are the thread's own), so a folder without write permission refuses it too.
class TPermissionsChecked
{
public:
    // For an ordinary user there is nothing to drop, and fDropped stays false. For root the
    // current sets are read first, since they are needed both as the base for the reduced set and
    // for putting things back. A failed call leaves the thread as it was, which ok() then tells.
    TPermissionsChecked()
    {
        if (geteuid() != 0)
            return;
        // Version 3 of the interface passes 64 capability bits as two 32-bit elements, hence the
        // arrays of two. A pid of 0 means the calling thread.
        fHeader.version = _LINUX_CAPABILITY_VERSION_3;
        fHeader.pid = 0;
        if (syscall(SYS_capget, &fHeader, fSaved) != 0)
            return;
        __user_cap_data_struct dropped[2] = {fSaved[0], fSaved[1]};
        // These capabilities have the numbers 1, 2 and 3, so the mask is 2 + 4 + 8 = 14 and lies
        // wholly in the first element; the second is passed on unchanged.
        const quint32 bits
            = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
        // Just the effective set loses the bits. The permitted set keeps them, and that is what
        // allows the destructor to raise them again; dropped from there too, they could not be
        // regained.
        dropped[0].effective &= ~bits;
        fDropped = syscall(SYS_capset, &fHeader, dropped) == 0;
    }
    // Must run on the thread that ran the constructor, since the call acts on the calling thread.
    // When nothing was dropped there is nothing to put back.
    ~TPermissionsChecked()
    {
        if (fDropped)
            syscall(SYS_capset, &fHeader, fSaved);
    }
    // A copy would restore the capabilities when the first of the two objects ends, while the
    // other still counts on their absence.
    TPermissionsChecked(const TPermissionsChecked &) = delete;
    TPermissionsChecked &operator=(const TPermissionsChecked &) = delete;

    // True when permission checks really apply: the user is not root, or root's bits were dropped.
    // A test has to check it, otherwise a refused capset would let the write succeed and look like
    // a fault of the list.
    bool ok() const { return geteuid() != 0 || fDropped; }

private:
    __user_cap_header_struct fHeader{};
    __user_cap_data_struct fSaved[2]{};
    bool fDropped = false;
};

// An unchecked cast: it holds because the items put in by a TZelvoListView are list items of this
// type. Do not use it on items from another kind of list.
TZelvoListItem *asItem(TEasyItem *item)
{
    return static_cast<TZelvoListItem *>(item);
}

// A null item gives an empty name, so a comparison with an expected name fails with a readable
// difference instead of a crash. The up folder is named ".." here whatever its file calls itself.
QString nameOf(const TEasyItem *item)
{
    if (!item)
        return QString();
    const TZelvoFile *file = static_cast<const TZelvoListItem *>(item)->File();
    return file->IsUpFolder() ? QStringLiteral("..") : file->GetName();
}

// Walks the items, not the shown rows, so the result also holds rows that a quick search has
// hidden. Tests of what is visible go through ShownItem instead.
QStringList names(const TZelvoListView &list)
{
    QStringList result;
    for (int i = 0; i < list.ItemCount(); ++i)
        result << nameOf(list.Item(i));
    return result;
}

// Keeps the order in which the list hands out its selected items, so comparing the result checks
// the order as well as the set.
QStringList selectedNames(const TZelvoListView &list)
{
    QStringList result;
    for (const TEasyItem *item : list.SelectedItems())
        result << nameOf(item);
    return result;
}

// Takes the smart pointer by value, so a caller can wrap a freshly returned folder or move one in
// and need not keep it. A null folder gives an empty list.
QStringList folderNames(TZelvoFolderPtr folder)
{
    QStringList result;
    for (int i = 0; folder && i < folder->Count(); ++i)
        result << folder->GetFiles(i)->GetName();
    return result;
}

// Empty as long as the list shows no folder, so it can be polled while the first folder is still
// being opened.
QString shownPath(const TZelvoListView &list)
{
    return list.FolderItem() ? list.FolderItem()->ZelvoPath() : QString();
}

// Returns the first item of that name, or nullptr. Rows hidden by a search are found too.
TEasyItem *itemNamed(const TZelvoListView &list, const QString &name)
{
    for (int i = 0; i < list.ItemCount(); ++i) {
        if (nameOf(list.Item(i)) == name)
            return list.Item(i);
    }
    return nullptr;
}

// Waits until no listing runs: disk folders list in the background.
bool listed(const TZelvoListView &list)
{
    // All three signs have to be clear at the same moment: no delayed update waiting, no busy
    // text, no folder on its way in. The wait runs the event loop and returns as soon as they are,
    // or false after 20 seconds, so call it after the action whose listing is awaited.
    return QTest::qWaitFor(
        [&] { return !list.DelayUpdatePending() && list.Busy().isEmpty() && !list.NewFolder(); },
        20000);
}

// False means that the folder was refused or did not arrive in time. The comparison with the shown
// path is exact, so the path must be spelled as the list reports it.
bool openAndWait(TZelvoListView &list, const QString &path)
{
    if (!list.OpenFolder(DiskFolderFromPath(path), nullptr))
        return false;
    // Done once, on the first folder; later calls find the list active.
    if (!list.Activated())
        list.SetActivated(true);
    // The path is awaited first because a list still resting on the old folder could pass
    // listed(). Only with the new path shown does a quiet list mean that the new listing is
    // complete.
    return QTest::qWaitFor([&] { return shownPath(list) == path; }, 20000) && listed(list);
}

// Delivers the event straight to the viewport and returns when it is handled. As Qt has it, button
// is the one that changed and buttons are those held afterwards: a release passes NoButton as
// held, and a move during a drag passes NoButton as changed with the held one in buttons.
void sendMouse(QWidget *viewport,
               QEvent::Type type,
               const QPoint &pos,
               Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, viewport->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &event);
}

QPoint labelOf(TZelvoListView &list, TEasyItem *item)
{
    return list.ItemGeometry(item).label.center();
}

// A point in a header column of the item's row, offset pixels into the column.
QPoint columnOf(TZelvoListView &list, TEasyItem *item, int column, int offset)
{
    // Header positions count from the start of the content, mouse positions from the edge of the
    // viewport, so the scroll offset is taken off. A column at 300 in a list scrolled by 120 with
    // offset 8 gives x = 188.
    const int left = list.Header()->ColumnLeft(column) - list.horizontalScrollBar()->value();
    return QPoint(left + offset, list.ItemRect(item).center().y());
}

// Press and release follow each other with no time between and no move, so the list sees a click,
// not a drag. The modifiers go on both events.
void leftClick(TZelvoListView &list,
               const QPoint &pos,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *viewport = list.viewport();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held
            = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, pos, viewport->mapToGlobal(pos), Qt::LeftButton, held, modifiers);
        QCoreApplication::sendEvent(viewport, &event);
    }
}

// A shown list of its own with its events and the operations it starts written to a log.
struct TFixture
{
    // The order of these members matters: they are destroyed from the last to the first, so the
    // list goes before the history it was given and before the folders on disk that it shows.
    TempTree tree;
    TZelvoHistory history;
    TZelvoListView list;
    QStringList log;

    TFixture()
    {
        // Later sums rest on these sizes: 3 + 10 + 3 = 16 bytes for the files directly in "work",
        // and 1016 once a test adds the 1000 bytes of c.dat.
        tree.file(QStringLiteral("work/a.txt"), "aaa");
        tree.file(QStringLiteral("work/b.txt"), "bbbbbbbbbb");
        tree.file(QStringLiteral("work/pack.arc"), "arc");
        tree.file(QStringLiteral("work/sub/inner"));
        list.resize(500, 400);
        list.SetHistory(&history);
        // The fixture plays the owner's part here and records each folder shown, which gives the
        // back and forward keys and buttons somewhere to go. A locked history takes no entry.
        list.OnFolderChanged = [this](QObject *) {
            if (!history.HistoryLocked())
                history.ChangeFolder(list.FolderItem());
        };
        // The text follows "locate " directly, so a typed space is logged as "locate" with two
        // spaces after it. Shift is appended as a word of its own.
        list.OnFileLocate = [this](QObject *, const QString &text, bool shift) {
            log << QStringLiteral("locate %1%2").arg(text, QLatin1String(shift ? " shift" : ""));
        };
        list.OnSpecialKeyAction = [this](QObject *, quint16 code, bool) {
            log << QStringLiteral("special %1").arg(code);
        };
        list.OnAddDirectoryTab = [this](QObject *) {
            log << QStringLiteral("tab");
        };
        list.OnDblShift = [this](QObject *) {
            log << QStringLiteral("dblshift");
        };
        // The starter belongs to the class, not to one list, so it serves every list at that time
        // and two fixtures must not live side by side. It runs nothing: a "deleted" file stays on
        // disk and in the list, which is why the focus can be checked afterwards.
        TZelvoListView::SetOperationStarter([this](TOperationRequest request) {
            const TZelvoOperationType type = request.operationType;
            const TZelvoOperationExtraOptions *options = request.options.get();
            IZelvoFileContainer *container = request.Container();
            QString undo = QStringLiteral("configured");
            // Without options, or with options that leave undo alone, the log says "configured".
            // "no undo" appears only when the request takes ooAllowUndo out explicitly.
            if (options && options->ExcludeOperationOptions().contains(ooAllowUndo))
                undo = QStringLiteral("no undo");
            // The source folder is moved out of the request here, so whatever else is needed from
            // the request has been read above. Types other than delete are logged by number, and "
            // elsewhere" marks a request that does not name this list as its container.
            log << QStringLiteral("%1 %2 %3%4")
                       .arg(type == otDelete ? QStringLiteral("delete") : QString::number(type))
                       .arg(folderNames(std::move(request.source)).join(u','))
                       .arg(undo)
                       .arg(container == &list ? QString() : QStringLiteral(" elsewhere"));
            return sorOK;
        });
        list.show();
    }
    // The starter holds a pointer to this fixture, so it has to go before the fixture does; left
    // in place, the next operation would write to a destroyed log.
    ~TFixture() { TZelvoListView::SetOperationStarter(nullptr); }

    // The path is relative to the temporary tree; an empty string opens the tree's own folder, the
    // one above "work".
    bool open(const QString &relative = QStringLiteral("work"))
    {
        return openAndWait(list, tree.path(relative));
    }
    // A name that is not listed gives nullptr and so takes the focus away rather than failing
    // here; the checks that follow then show it.
    void focus(const QString &name) { list.SetFocusedItem(itemNamed(list, name)); }
};

} // namespace

// Each test builds its own fixture, so lists, histories and folders are not shared between tests
// or data rows. What they share is the registered classes and the message hook, which collects
// texts in fMessages.
class TstZelvoListViewInput : public QObject
{
    Q_OBJECT

    QStringList fMessages;

private slots:
    void initTestCase()
    {
        // English is loaded first because several tests compare with literal texts such as "Rename
        // %d files" and the caption of a filtered list.
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
        InitializeShellFiles();
        GlobalFolders().Add(ZelvoFolderClass<TArcFolder>());
        // With the hook set, a refused rename leaves its text in fMessages, where a test can
        // compare it.
        TZelvoListView::SetMessageHook([this](const QString &text) { fMessages.append(text); });
    }

    void cleanupTestCase()
    {
        // Undoes the setup from its last step to its first. The hook captures this object and is
        // therefore taken away while the object still lives; the list workers are freed at the
        // very end.
        TZelvoListView::SetMessageHook(nullptr);
        GlobalFolders().Remove(ZelvoFolderClass<TArcFolder>());
        FinalizeShellFiles();
        FinalizeDiskFiles();
        FreeZelvoListWorkers();
    }

    // Qt Test calls this before every data row too, so a message left by one row cannot be
    // mistaken for the next one's.
    void init() { fMessages.clear(); }

    // The key table, each row typed into a list showing "work" (.., sub, a.txt, b.txt, pack.arc)
    // with the focus on an item; "prelude" steps come first: "back" goes back in the history,
    // "search:x" marks the items holding x. Shown is where the list ends up ("" unchanged, "/"
    // the root of the volume), sorted its sort order (-1 unchanged), focused its focused item
    // ("" unchecked).
    void keyTable_data()
    {
        // The columns are declared in the order in which the rows stream their values. Keys,
        // modifiers and sort types are cast to int, because Qt Test insists that a streamed value
        // has exactly the declared type.
        QTest::addColumn<QString>("prelude");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QStringList>("expectedLog");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("sorted");
        QTest::addColumn<QString>("focused");
        // shown: "=" unchanged, "" the folder above, "/" the root of the volume, else below.

        const int none = Qt::NoModifier;
        const int ctrl = Qt::ControlModifier;
        const int shift = Qt::ShiftModifier;
        const int ctrlShift = ctrl | shift;
        const QString here = QStringLiteral("=");
        QTest::newRow("Escape") << ""
                                << "a.txt" << int(Qt::Key_Escape) << none
                                << QStringList{"special 27"} << here << -1 << "a.txt";
        // The list starts sorted by name ascending, so choosing the name again turns the order
        // round. The rows below choose another column and get its ascending order.
        QTest::newRow("Ctrl+Shift+1 turns the name order")
            << ""
            << "a.txt" << int(Qt::Key_1) << ctrlShift << QStringList{} << here << int(stNameDesc)
            << "";
        // With Shift held, a US layout reports the 2 key as "@", not as the digit. The row proves
        // that the shortcut is recognised from the sign; the rows with 3 and 4 send the digit
        // itself.
        QTest::newRow("Ctrl+Shift+2") << ""
                                      << "a.txt" << int(Qt::Key_At) << ctrlShift << QStringList{}
                                      << here << int(stExtensionAsc) << "";
        QTest::newRow("Ctrl+Shift+3") << ""
                                      << "a.txt" << int(Qt::Key_3) << ctrlShift << QStringList{}
                                      << here << int(stSizeAsc) << "";
        QTest::newRow("Ctrl+Shift+4") << ""
                                      << "a.txt" << int(Qt::Key_4) << ctrlShift << QStringList{}
                                      << here << int(stTimeAsc) << "";
        QTest::newRow("Ctrl+Shift+5 as its shifted sign")
            << ""
            << "a.txt" << int(Qt::Key_Percent) << ctrlShift << QStringList{} << here
            << int(stAttrAsc) << "";
        // Goes straight to the descending time order, where Ctrl+Shift+4 gives the ascending one.
        QTest::newRow("Ctrl+Shift+0 newest first")
            << ""
            << "a.txt" << int(Qt::Key_0) << ctrlShift << QStringList{} << here << int(stTimeDesc)
            << "";
        // Two effects are expected: the list itself moves into the archive, and the panel is asked
        // for a tab. The list gets there only because TArcFolder recognises the file by content.
        // For a real folder, in the next row, the list stays put.
        QTest::newRow("Ctrl+Enter on an archive lists it and opens a tab")
            << ""
            << "pack.arc" << int(Qt::Key_Return) << ctrl << QStringList{"tab"} << "work/pack.arc"
            << -1 << "";
        QTest::newRow("Ctrl+Enter on a folder only opens a tab")
            << ""
            << "sub" << int(Qt::Key_Return) << ctrl << QStringList{"tab"} << here << -1 << "sub";
        // An empty path stands for the tree's own folder. The focus lands on "work", the folder
        // just left, so that Enter would lead back into it.
        QTest::newRow("Backspace goes up")
            << ""
            << "a.txt" << int(Qt::Key_Backspace) << none << QStringList{} << "" << -1 << "work";
        QTest::newRow("Enter opens")
            << ""
            << "sub" << int(Qt::Key_Return) << none << QStringList{} << "work/sub" << -1 << "";
        QTest::newRow("Delete keeps the configured options")
            << ""
            << "a.txt" << int(Qt::Key_Delete) << none << QStringList{"delete a.txt configured"}
            << here << -1 << "a.txt";
        QTest::newRow("Shift+Delete deletes without undo")
            << ""
            << "b.txt" << int(Qt::Key_Delete) << shift << QStringList{"delete b.txt no undo"}
            << here << -1 << "b.txt";
        // The log must stay empty: the request is not made at all, rather than made with an empty
        // source.
        QTest::newRow("Delete on .. deletes nothing")
            << ""
            << ".." << int(Qt::Key_Delete) << none << QStringList{} << here << -1 << "..";
        QTest::newRow("Space") << ""
                               << "a.txt" << int(Qt::Key_Space) << none << QStringList{"locate  "}
                               << here << -1 << "a.txt";
        // The letter reaches the handler in lower case, and Shift is reported beside it instead of
        // as a capital, as the next row shows.
        QTest::newRow("letter") << ""
                                << "a.txt" << int(Qt::Key_K) << none << QStringList{"locate k"}
                                << here << -1 << "a.txt";
        QTest::newRow("Shift+letter") << ""
                                      << "a.txt" << int(Qt::Key_K) << shift
                                      << QStringList{"locate k shift"} << here << -1 << "a.txt";
        QTest::newRow("digit") << ""
                               << "a.txt" << int(Qt::Key_7) << none << QStringList{"locate 7"}
                               << here << -1 << "a.txt";
        QTest::newRow("numeric-pad digit") << ""
                                           << "a.txt" << int(Qt::Key_7) << int(Qt::KeypadModifier)
                                           << QStringList{"locate 7"} << here << -1 << "a.txt";
        // Of the five items just a.txt and b.txt hold a "t". Down from ".." therefore skips "sub"
        // and stops at a.txt; down from b.txt finds nothing below and begins again at a.txt; up
        // from ".." wraps to b.txt.
        QTest::newRow("Ctrl+Down to the next match")
            << "search:t"
            << ".." << int(Qt::Key_Down) << ctrl << QStringList{} << here << -1 << "a.txt";
        QTest::newRow("Ctrl+Down wraps round")
            << "search:t"
            << "b.txt" << int(Qt::Key_Down) << ctrl << QStringList{} << here << -1 << "a.txt";
        QTest::newRow("Ctrl+Up wraps round")
            << "search:t"
            << ".." << int(Qt::Key_Up) << ctrl << QStringList{} << here << -1 << "b.txt";
        QTest::newRow("Ctrl+Left goes back")
            << ""
            << "a.txt" << int(Qt::Key_Left) << ctrl << QStringList{} << "" << -1 << "";
        // The prelude has gone back to the folder above, so forward has "work" to return to. The
        // focus is left empty because the items of "work" are not listed at that point.
        QTest::newRow("Ctrl+Right goes forward")
            << "back"
            << "" << int(Qt::Key_Right) << ctrl << QStringList{} << "work" << -1 << "";
        QTest::newRow("browser back")
            << ""
            << "a.txt" << int(Qt::Key_Back) << none << QStringList{} << "" << -1 << "";
        QTest::newRow("the key left of 1") << ""
                                           << "a.txt" << int(Qt::Key_QuoteLeft) << none
                                           << QStringList{"dblshift"} << here << -1 << "a.txt";
        // The root expected is the mount point of the volume that holds the temporary tree, which
        // need not be "/" itself.
        QTest::newRow("backslash opens the volume's root")
            << ""
            << "a.txt" << int(Qt::Key_Backslash) << none << QStringList{} << "/" << -1 << "";
        QTest::newRow("numeric-pad divide opens the volume's root")
            << ""
            << "a.txt" << int(Qt::Key_Slash) << int(Qt::KeypadModifier) << QStringList{} << "/"
            << -1 << "";
    }
    void keyTable()
    {
        QFETCH(QString, prelude);
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QStringList, expectedLog);
        QFETCH(QString, shown);
        QFETCH(int, sorted);
        QFETCH(QString, focused);

        TFixture f;
        // The folder above first, so that the history can go back to it.
        QVERIFY(f.open(QString()));
        QVERIFY(f.open());
        // Every row counts on this starting state: -1 in the sorted column stands for the name
        // order, and the steps of the search rows depend on the item order.
        QCOMPARE(f.list.SortType(), stNameAsc);
        QCOMPARE(names(f.list), (QStringList{"..", "sub", "a.txt", "b.txt", "pack.arc"}));
        if (prelude == u"back") {
            QVERIFY(f.list.BrowseBack());
            QVERIFY(listed(f.list));
        } else if (prelude.startsWith(u"search:")) {
            // Cuts off the seven characters of "search:", so "search:t" looks for "t". The matches
            // are marked while all rows stay shown.
            QVERIFY(f.list.SearchPanel(prelude.mid(7), false, qmFree, false));
        }
        if (!focus.isEmpty())
            f.focus(focus);
        // Taken after the prelude, so "unchanged" means where the prelude left the list, not where
        // the test began.
        const QString before = shownPath(f.list);

        QTest::keyClick(&f.list, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // A key that opens a folder returns while the listing still runs; compared at once, the
        // path and focus could still be the old ones. Keys that open nothing pass straight
        // through.
        QVERIFY(listed(f.list));

        QCOMPARE(f.log, expectedLog);
        if (shown == u"=")
            QCOMPARE(shownPath(f.list), before);
        else if (shown == u"/")
            QCOMPARE(shownPath(f.list), Platform::MountOfPath(f.tree.path()).mountPoint);
        else
            QCOMPARE(shownPath(f.list), f.tree.path(shown));
        // A row that names no sort order still checks one: the key must have left the name order
        // alone.
        QCOMPARE(int(f.list.SortType()), sorted < 0 ? int(stNameAsc) : sorted);
        if (!focused.isEmpty())
            QCOMPARE(nameOf(f.list.FocusedItem()), focused);
    }

    // The type-ahead gets the key's text: any printable character typed without Ctrl, Alt or
    // Meta, but not the keys the list keeps.
    void typedText_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expectedLog");
        const int none = Qt::NoModifier;
        const int shift = Qt::ShiftModifier;
        const int keypad = Qt::KeypadModifier;
        QTest::newRow("minus") << int(Qt::Key_Minus) << none << "-" << QStringList{"locate -"};
        QTest::newRow("underscore")
            << int(Qt::Key_Underscore) << shift << "_" << QStringList{"locate _ shift"};
        QTest::newRow("dot") << int(Qt::Key_Period) << none << "." << QStringList{"locate ."};
        QTest::newRow("umlaut") << int(Qt::Key_Udiaeresis) << none << "\u00fc"
                                << QStringList{"locate \u00fc"};
        // There is no key code to go by, so the text of the event is all the list has to find the
        // letter.
        QTest::newRow("Cyrillic, no key code")
            << int(Qt::Key_unknown) << none << "\u044f" << QStringList{"locate \u044f"};
        // This character takes two UTF-16 units. A test on a single QChar would see half a
        // surrogate pair and refuse it; the whole pair has to reach the handler.
        QTest::newRow("outside the basic plane")
            << int(Qt::Key_unknown) << none << "\U0001D400" << QStringList{"locate \U0001D400"};
        // The plus and minus of the numeric pad are kept from the type-ahead although their text
        // is printable. The same signs from the main keys, above and below, go through.
        QTest::newRow("numeric-pad plus") << int(Qt::Key_Plus) << keypad << "+" << QStringList{};
        QTest::newRow("numeric-pad minus") << int(Qt::Key_Minus) << keypad << "-" << QStringList{};
        QTest::newRow("plus") << int(Qt::Key_Plus) << shift << "+" << QStringList{"locate + shift"};
        QTest::newRow("Alt+letter")
            << int(Qt::Key_F) << int(Qt::AltModifier) << "f" << QStringList{};
        // With Ctrl held the platform delivers a control character instead of the letter, here
        // code 6 for F. Neither the modifier nor the text may start a search.
        QTest::newRow("Ctrl+letter")
            << int(Qt::Key_F) << int(Qt::ControlModifier) << "\x06" << QStringList{};
        QTest::newRow("Tab") << int(Qt::Key_Tab) << none << "\t" << QStringList{};
    }
    void typedText()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QStringList, expectedLog);
        TFixture f;
        QVERIFY(f.open());
        f.focus(QStringLiteral("a.txt"));
        // The event is built by hand because the text has to be chosen apart from the key code;
        // QTest::keyClick would derive one from the other.
        QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        QCoreApplication::sendEvent(&f.list, &press);
        QCOMPARE(f.log, expectedLog);
        QCOMPARE(shownPath(f.list), f.tree.path(QStringLiteral("work")));
    }

    // HandleKey steers the list as the keyboard does.
    void handleKey()
    {
        TFixture f;
        QVERIFY(f.open());
        f.focus(QStringLiteral("b.txt"));
        // Calls the handler directly with a bare key, without a key event or modifiers, and
        // expects the same log line as the Delete key gives.
        f.list.HandleKey(Qt::Key_Delete);
        QCOMPARE(f.log, QStringList{"delete b.txt configured"});
        f.focus(QStringLiteral("sub"));
        f.list.HandleKey(Qt::Key_Return);
        QVERIFY(listed(f.list));
        QCOMPARE(shownPath(f.list), f.tree.path(QStringLiteral("work/sub")));
    }

    // ".." is never selected; the selection folder and the sizes follow the selection in its
    // order, or the focused item; a filter selects, deselects and toggles.
    void selection()
    {
        TFixture f;
        f.tree.file(QStringLiteral("work/c.dat"), QByteArray(1000, 'c'));
        QVERIFY(f.open());
        TZelvoListView &list = f.list;
        QCOMPARE(names(list), (QStringList{"..", "sub", "a.txt", "b.txt", "c.dat", "pack.arc"}));

        // The refusal is reported by the return value, so a caller can tell it from a selection
        // that was made.
        QVERIFY(!list.SetSelected(list.Item(0), true));
        list.SelectAll();
        QCOMPARE(selectedNames(list), (QStringList{"sub", "a.txt", "b.txt", "c.dat", "pack.arc"}));
        // Selection order is the display order, also after a new sort.
        const QStringList byName = selectedNames(list);
        list.SetSortType(stSizeDesc);
        // Makes sure that the new sort really moved the items; if it had not, the comparison below
        // would hold even for a folder that kept the old order.
        QVERIFY(selectedNames(list) != byName);
        QCOMPARE(folderNames(TZelvoFolderPtr(list.GetSelectionFolder())), selectedNames(list));
        list.SetSortType(stNameAsc);

        list.ClearSelection();
        TZelvoFilter textFiles;
        textFiles.SetIncludeFiles(QStringLiteral("*.txt"));
        // The file mask alone would not speak about folders, so all of them are excluded, which
        // keeps "sub" out of the selection.
        textFiles.SetExcludeFolders(QStringLiteral("*"));
        // The state argument is 1 to select, 0 to deselect and 2 to toggle. The two text files
        // give 3 + 10 = 13 bytes.
        list.SelectFiles(textFiles, 1);
        QCOMPARE(selectedNames(list), (QStringList{"a.txt", "b.txt"}));
        QCOMPARE(list.GetFileSelectionSize(), 13);
        list.SetSelected(itemNamed(list, QStringLiteral("a.txt")), false);
        // With a.txt just deselected and b.txt still selected, the toggle swaps them: a.txt comes
        // in and b.txt goes out.
        list.SelectFiles(textFiles, 2);
        QCOMPARE(selectedNames(list), (QStringList{"a.txt"}));
        list.SelectFiles(textFiles, 3); // no such state
        QCOMPARE(selectedNames(list), (QStringList{"a.txt"}));
        list.SelectFiles(textFiles, 0);
        QCOMPARE(list.SelectedCount(), 0);

        // A folder whose size was not counted adds nothing (not -1).
        list.SetSelected(itemNamed(list, QStringLiteral("sub")), true);
        list.SetSelected(itemNamed(list, QStringLiteral("c.dat")), true);
        // "sub" is selected as well but its content was not counted, so the sum is c.dat's 1000
        // bytes. Adding the marker for "not counted" would give 999.
        QCOMPARE(list.GetFolderSelectionSize(), 1000);
        list.ClearSelection();

        // Without a selection: the focused item.
        f.focus(QStringLiteral("b.txt"));
        QCOMPARE(folderNames(TZelvoFolderPtr(list.GetSelectionFolder())), (QStringList{"b.txt"}));
        QCOMPARE(list.GetFileSelectionSize(), 10);
        QCOMPARE(list.GetFolderSelectionSize(), 10);
        list.SetFocusedItem(nullptr);
        QCOMPARE(list.GetFileSelectionSize(), 0);
        // With neither a selection nor a focus the sizes are 0, yet the focused file is not null:
        // the first item, "..", stands in for it.
        QCOMPARE(list.FocusedFile(), asItem(list.Item(0))->File());

        // The viewers' walk: files and folders without "..", from the focus round.
        f.focus(QStringLiteral("b.txt"));
        // True starts the walk at the focus and wraps, so b.txt comes first and the items above
        // it, sub and a.txt, last. False gives the plain display order whatever has the focus.
        QCOMPARE(folderNames(TZelvoFolderPtr(list.GetFolderFiles(true))),
                 (QStringList{"b.txt", "c.dat", "pack.arc", "sub", "a.txt"}));
        QCOMPARE(folderNames(TZelvoFolderPtr(list.GetFolderFiles(false))),
                 (QStringList{"sub", "a.txt", "b.txt", "c.dat", "pack.arc"}));
    }

    // The selection's sums are kept as it changes and stay what a count over the selected items
    // gives: after select, deselect, invert, change reports, a re-list and a deletion; asking
    // for them reads no item.
    void selectionSumsFollowChanges()
    {
        TFixture f;
        f.tree.file(QStringLiteral("work/c.dat"), QByteArray(1000, 'c'));
        QVERIFY(f.open());
        TZelvoListView &list = f.list;
        // The slow way to the sums, used as the measure for the kept ones. The first adds the
        // sizes of the items as they are, the second takes a folder's counted content instead,
        // with an uncounted folder as 0.
        const auto counted = [&list] {
            qint64 files = 0;
            qint64 folders = 0;
            for (const TEasyItem *item : list.SelectedItems()) {
                const TZelvoFile *file = static_cast<const TZelvoListItem *>(item)->File();
                files += file->GetSize();
                folders += file->IsFolder() ? std::max<qint64>(file->GetFolderSize(), 0)
                                            : file->GetSize();
            }
            return std::pair(files, folders);
        };
        const auto kept = [&list] {
            return std::pair(list.GetFileSelectionSize(), list.GetFolderSelectionSize());
        };
        // Tries to flip ".." too; the list refuses to select it, so it stays out and the two
        // inversions below cancel out.
        const auto invert = [&list] {
            for (int i = 0; i < list.ItemCount(); ++i)
                list.SetSelected(list.Item(i), !list.Item(i)->Selected());
        };

        list.SelectAll();
        QCOMPARE(kept(), counted());
        QCOMPARE(kept().first, 1016);
        // The counter tells how many items were visited to build sums. Asking three more times
        // must not move it, otherwise each repaint of a status line would cost a walk over the
        // selection.
        const quint64 visits = list.SelectionSizeVisits();
        for (int i = 0; i < 3; ++i)
            kept();
        QCOMPARE(list.SelectionSizeVisits(), visits);

        list.SetSelected(itemNamed(list, QStringLiteral("c.dat")), false);
        QCOMPARE(kept(), counted());
        // 1016 less the 1000 bytes of c.dat.
        QCOMPARE(kept().first, 16);
        invert();
        QCOMPARE(selectedNames(list), QStringList{"c.dat"});
        QCOMPARE(kept(), counted());
        invert();
        QCOMPARE(kept(), counted());

        // A selected file grows and a selected folder is counted: both reports move the sums.
        f.tree.file(QStringLiteral("work/a.txt"), QByteArray(300, 'a'));
        // The report carries a fresh file object with the new size. The selection is sub, a.txt,
        // b.txt and pack.arc, so the first sum becomes 300 + 10 + 3 = 313.
        list.UpdateItem(DiskFileFromPath(f.tree.path(QStringLiteral("work/a.txt"))).get(),
                        utChanged,
                        hlNone,
                        -1);
        std::unique_ptr<TZelvoFile> sub = DiskFileFromPath(f.tree.path(QStringLiteral("work/sub")));
        // The size is set by hand, not counted from disk. It belongs to the second sum only, which
        // becomes 313 + 5000, while the first stays at 313.
        sub->SetFolderSize(5000);
        list.UpdateItem(sub.get(), utFolderSize, hlNone, -1);
        // Polls with the event loop running, since a report need not be worked in before
        // UpdateItem returns.
        QTRY_COMPARE(kept().first, 313);
        QCOMPARE(kept(), counted());
        QCOMPARE(kept().second, 313 + 5000);

        // A re-list keeps the unchanged items, their files and their selection; a changed file
        // is taken anew.
        TEasyItem *unchanged = itemNamed(list, QStringLiteral("pack.arc"));
        // Both pointers are remembered so that the checks can tell a kept item from an equal one
        // made anew; names and sizes alone would not show the difference.
        const TZelvoFile *unchangedFile = static_cast<TZelvoListItem *>(unchanged)->File();
        f.tree.file(QStringLiteral("work/b.txt"), QByteArray(20, 'b'));
        list.QuickUpdate(true);
        // b.txt grows from 10 to 20 bytes, so 313 becomes 323 while its selection is kept.
        QTRY_COMPARE(kept().first, 323);
        QVERIFY(listed(list));
        QCOMPARE(itemNamed(list, QStringLiteral("pack.arc")), unchanged);
        QCOMPARE(static_cast<TZelvoListItem *>(unchanged)->File(), unchangedFile);
        QCOMPARE(selectedNames(list), (QStringList{"sub", "a.txt", "b.txt", "pack.arc"}));
        QCOMPARE(kept(), counted());

        // A selected file deleted leaves the sums.
        QVERIFY(QFile::remove(f.tree.path(QStringLiteral("work/b.txt"))));
        list.UpdateItem(DiskFileFromPath(f.tree.path(QStringLiteral("work/b.txt"))).get(),
                        utDeleted,
                        hlNone,
                        -1);
        QTRY_VERIFY(!itemNamed(list, QStringLiteral("b.txt")));
        QCOMPARE(list.SelectedCount(), 3);
        QCOMPARE(kept(), counted());
        QCOMPARE(kept().first, 303);

        list.ClearSelection();
        // The focus has to go as well: without a selection the sizes fall back to the focused
        // item, and the sums would not be 0.
        list.SetFocusedItem(nullptr);
        QCOMPARE(kept(), std::pair(qint64(0), qint64(0)));
        list.SelectAll();
        QCOMPARE(kept(), counted());
    }

    // Select all takes only the rows a quick search left shown, never ".."; invert takes the
    // rows the search hid; the sums stay what a count over the selected files gives.
    void selectionPassesOverSearchHiddenRows()
    {
        TFixture f;
        for (const char *name : {"beta", "delta", "gamma"})
            f.tree.file(QStringLiteral("work/") + QLatin1String(name), QByteArray(100, 'x'));
        QVERIFY(f.open());
        TZelvoListView &list = f.list;
        const auto counted = [&list] {
            qint64 files = 0;
            for (const TEasyItem *item : list.SelectedItems())
                files += static_cast<const TZelvoListItem *>(item)->File()->GetSize();
            return files;
        };

        // The last argument hides the rows that do not match. "beta" and "delta" hold "ta" and
        // stay, "gamma" is hidden; two files of 100 bytes make the 200 expected below.
        QVERIFY(list.SearchPanel(QStringLiteral("ta"), false, qmFree, true));
        list.SelectAll();
        QCOMPARE(selectedNames(list), (QStringList{"beta", "delta"}));
        QCOMPARE(list.GetFileSelectionSize(), 200);
        // Unlike SelectAll, the toggle reaches hidden rows: the two visible matches lose their
        // selection, and everything hidden gains it except "..".
        list.ChangeSelection(TZelvoListView::TSelectChange::Toggle);
        QCOMPARE(selectedNames(list), (QStringList{"sub", "a.txt", "b.txt", "gamma", "pack.arc"}));
        QCOMPARE(list.GetFileSelectionSize(), counted());

        QVERIFY(list.SearchPanel(QString(), false, qmFree, false));
        list.SelectAll();
        // All items but "..", now that the empty search text has brought the hidden rows back.
        QCOMPARE(list.SelectedCount(), list.ItemCount() - 1);
        QCOMPARE(list.GetFileSelectionSize(), counted());
    }

    // Changes made on the model alone reach the list: the rows a quick search hides or shows
    // again are laid out anew, and each change of the selection is told to the list's owner.
    void viewFollowsModelOnlyChanges()
    {
        TFixture f;
        for (const char *name : {"beta", "gamma"})
            f.tree.file(QStringLiteral("work/") + QLatin1String(name));
        QVERIFY(f.open());
        TZelvoListView &list = f.list;
        // The test drives the model directly and watches the list, so what it sees must have come
        // through the model's notifications and not through the list's own methods.
        TZelvoListModel &model = list.Model();
        int reports = 0;
        list.OnItemSelectionChanged = [&reports](QObject *) {
            ++reports;
        };

        // The counter is read before each change and then awaited, because the new layout is made
        // later from the event loop. "eta" matches beta alone, which with ".." makes two shown
        // rows.
        int layouts = list.LayoutCount();
        QVERIFY(model.SearchPanel(QStringLiteral("eta"), qmFree, true));
        QTRY_VERIFY(list.LayoutCount() > layouts);
        QCOMPARE(list.ShownCount(), 2);
        layouts = list.LayoutCount();
        model.SetShowMatchingOnly(false);
        QTRY_VERIFY(list.LayoutCount() > layouts);
        QCOMPARE(list.ShownCount(), list.ItemCount());

        QVERIFY(model.SetSelected(itemNamed(list, QStringLiteral("beta")), true));
        QCOMPARE(reports, 1);
        // One report for the whole call, not one for each item it selects.
        model.SelectAll();
        QCOMPARE(reports, 2);
        model.ClearSelection();
        QCOMPARE(reports, 3);
        QCOMPARE(list.SelectedCount(), 0);
    }

    // Focusing a file that is not listed focuses the item it would stand before.
    void focusedFileNearest_data()
    {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("focused");
        // Folders stand before files, and the nearest item is looked for within the same kind.
        // "aa.txt" would stand between a.txt and b.txt and gives b.txt; "0.txt" gives a.txt, not
        // the folder above it; "zz.txt" has nothing after it, so the last file is taken.
        QTest::newRow("listed") << "work/b.txt"
                                << "b.txt";
        QTest::newRow("between two files") << "work/aa.txt"
                                           << "b.txt";
        QTest::newRow("before the first file") << "work/0.txt"
                                               << "a.txt";
        QTest::newRow("after the last") << "work/zz.txt"
                                        << "pack.arc";
        QTest::newRow("a folder among the folders") << "work/ab/"
                                                    << "sub";
    }
    void focusedFileNearest()
    {
        QFETCH(QString, wanted);
        QFETCH(QString, focused);
        TFixture f;
        QVERIFY(f.open());
        std::unique_ptr<TZelvoFile> value;
        // A trailing slash in the row marks a folder. It is cut off for the path, and since no
        // such folder exists on disk, the unchecked constructor is told its kind.
        if (wanted.endsWith(u'/'))
            value = DiskFileFromPathUnchecked(f.tree.path(wanted.chopped(1)), true);
        else
            value = DiskFileFromPath(f.tree.path(wanted));
        f.list.SetFocusedFile(value.get());
        QCOMPARE(nameOf(f.list.FocusedItem()), focused);
        // The anchor has to move along, or a later Shift selection would start from the item that
        // had the focus before.
        QCOMPARE(f.list.AnchorItem(), f.list.FocusedItem());
    }

    // With click selection a right-button press selects or deselects (the state the start item
    // did not have), a drag with it held carries that state over the items it passes; ".." stays
    // unselected and starts with the state of the item below it; a press on the icon is left to
    // the list control. The middle button opens, the back and forward buttons browse.
    void mouseButtons()
    {
        TFixture f;
        QVERIFY(f.open(QString()));
        QVERIFY(f.open());
        TZelvoListView &list = f.list;
        list.SetZelvoSelection(true);
        QWidget *viewport = list.viewport();
        TEasyItem *up = list.Item(0);
        TEasyItem *sub = itemNamed(list, QStringLiteral("sub"));
        TEasyItem *a = itemNamed(list, QStringLiteral("a.txt"));
        TEasyItem *b = itemNamed(list, QStringLiteral("b.txt"));

        // A press on ".." starts the selection at the item below, "sub". That item is unselected,
        // so the drag carries the state "selected".
        sendMouse(viewport,
                  QEvent::MouseButtonPress,
                  labelOf(list, up),
                  Qt::RightButton,
                  Qt::RightButton);
        QCOMPARE(list.MouseSelectStartItem(), sub);
        QVERIFY(!up->Selected());
        sendMouse(viewport, QEvent::MouseMove, labelOf(list, sub), Qt::NoButton, Qt::RightButton);
        sendMouse(viewport, QEvent::MouseMove, labelOf(list, a), Qt::NoButton, Qt::RightButton);
        sendMouse(
            viewport, QEvent::MouseButtonRelease, labelOf(list, a), Qt::RightButton, Qt::NoButton);
        QCOMPARE(selectedNames(list), (QStringList{"sub", "a.txt"}));
        QCOMPARE(list.FocusedItem(), a);

        // From a selected item the drag deselects, and an unselected item it passes stays so.
        sendMouse(
            viewport, QEvent::MouseButtonPress, labelOf(list, a), Qt::RightButton, Qt::RightButton);
        // The press fell on a.txt, which is selected, so this drag carries "deselected". It first
        // passes b.txt, which was not selected and stays so, then turns back over a.txt to "sub".
        sendMouse(viewport, QEvent::MouseMove, labelOf(list, b), Qt::NoButton, Qt::RightButton);
        sendMouse(viewport, QEvent::MouseMove, labelOf(list, sub), Qt::NoButton, Qt::RightButton);
        sendMouse(viewport,
                  QEvent::MouseButtonRelease,
                  labelOf(list, sub),
                  Qt::RightButton,
                  Qt::NoButton);
        QCOMPARE(list.SelectedCount(), 0);

        // A pointer that jumps over rows marks the rows it passed too.
        sendMouse(viewport,
                  QEvent::MouseButtonPress,
                  labelOf(list, sub),
                  Qt::RightButton,
                  Qt::RightButton);
        // One single move leads from "sub" to b.txt; a.txt in between gets no event of its own and
        // must be selected all the same.
        sendMouse(viewport, QEvent::MouseMove, labelOf(list, b), Qt::NoButton, Qt::RightButton);
        sendMouse(
            viewport, QEvent::MouseButtonRelease, labelOf(list, b), Qt::RightButton, Qt::NoButton);
        QCOMPARE(selectedNames(list), (QStringList{"sub", "a.txt", "b.txt"}));
        QCOMPARE(list.FocusedItem(), b);
        list.ClearSelection();

        // On the icon: no right-button selection.
        const QPoint icon = list.ItemGeometry(b).icon.center();
        // The geometry's icon rectangle is aimed at here, where the other presses hit the label.
        sendMouse(viewport, QEvent::MouseButtonPress, icon, Qt::RightButton, Qt::RightButton);
        sendMouse(viewport, QEvent::MouseButtonRelease, icon, Qt::RightButton, Qt::NoButton);
        QVERIFY(!list.MouseSelectStartItem());
        QVERIFY(!b->Selected());

        // Without click selection the right button is the list control's: it selects the item.
        list.SetZelvoSelection(false);
        sendMouse(
            viewport, QEvent::MouseButtonPress, labelOf(list, a), Qt::RightButton, Qt::RightButton);
        sendMouse(
            viewport, QEvent::MouseButtonRelease, labelOf(list, a), Qt::RightButton, Qt::NoButton);
        QVERIFY(!list.MouseSelectStartItem());
        QCOMPARE(selectedNames(list), (QStringList{"a.txt"}));

        // The press alone is sent: the middle button opens without waiting for its release.
        sendMouse(viewport,
                  QEvent::MouseButtonPress,
                  labelOf(list, sub),
                  Qt::MiddleButton,
                  Qt::MiddleButton);
        QVERIFY(listed(list));
        QCOMPARE(shownPath(list), f.tree.path(QStringLiteral("work/sub")));
        // The point is not aimed at any item; these buttons act on the whole list. The history
        // holds the tree's folder, "work" and "work/sub", so back shows "work" and forward
        // "work/sub" again.
        sendMouse(viewport, QEvent::MouseButtonPress, QPoint(5, 5), Qt::BackButton, Qt::BackButton);
        QVERIFY(listed(list));
        QCOMPARE(shownPath(list), f.tree.path(QStringLiteral("work")));
        sendMouse(
            viewport, QEvent::MouseButtonPress, QPoint(5, 5), Qt::ForwardButton, Qt::ForwardButton);
        QVERIFY(listed(list));
        QCOMPARE(shownPath(list), f.tree.path(QStringLiteral("work/sub")));
    }

    // Matches by mode, navigation round the ends, the count and position, and showing only
    // the matches with ".." kept and captioned.
    void quickSearch()
    {
        TFixture f;
        for (const char *name : {"alpha", "beta", "gamma", "delta", "omega", "zeta"})
            f.tree.file(QStringLiteral("work/") + QLatin1String(name));
        QVERIFY(f.open());
        TZelvoListView &list = f.list;
        QCOMPARE(names(list),
                 (QStringList{"..",
                              "sub",
                              "a.txt",
                              "alpha",
                              "b.txt",
                              "beta",
                              "delta",
                              "gamma",
                              "omega",
                              "pack.arc",
                              "zeta"}));
        int index = -1;
        int count = -1;

        // From the start of the names only: "a.txt" and "alpha".
        f.focus(QStringLiteral("sub"));
        QVERIFY(list.SearchPanel(QStringLiteral("a"), true, qmFirst, false));
        QCOMPARE(nameOf(list.FocusedItem()), QStringLiteral("a.txt"));
        // The position counts from 1: a.txt is match 1 of 2. Zero is kept for "no match", as the
        // check after the empty search shows.
        list.GetMatchingCount(index, count);
        QCOMPARE(count, 2);
        QCOMPARE(index, 1);

        // Anywhere: beta, delta and zeta.
        QVERIFY(list.SearchPanel(QStringLiteral("ta"), false, qmFree, false));
        // The steps walk beta, delta and zeta as a ring. Next from the last gives beta, previous
        // from there gives zeta again, and one more gives delta, which is match 2 of 3.
        QVERIFY(list.FirstMatching());
        QCOMPARE(nameOf(list.FocusedItem()), QStringLiteral("beta"));
        QVERIFY(list.LastMatching());
        QCOMPARE(nameOf(list.FocusedItem()), QStringLiteral("zeta"));
        QVERIFY(list.NextMatching());
        QCOMPARE(nameOf(list.FocusedItem()), QStringLiteral("beta"));
        QVERIFY(list.PrevMatching());
        QCOMPARE(nameOf(list.FocusedItem()), QStringLiteral("zeta"));
        QVERIFY(list.PrevMatching());
        QCOMPARE(nameOf(list.FocusedItem()), QStringLiteral("delta"));
        list.GetMatchingCount(index, count);
        QCOMPARE(count, 3);
        QCOMPARE(index, 2);

        // The focus on the third of five matches: a.txt, b.txt, beta, delta, zeta.
        QVERIFY(list.SearchPanel(QStringLiteral("t"), false, qmFree, false));
        // The focus is set by name, not by a step through the matches, so the position has to be
        // worked out from the focused item.
        f.focus(QStringLiteral("beta"));
        list.GetMatchingCount(index, count);
        QCOMPARE(count, 5);
        QCOMPARE(index, 3);

        // Only the matches show, ".." kept at the top and saying so.
        QVERIFY(list.SearchPanel(QStringLiteral("ta"), true, qmFree, true));
        QVERIFY(list.Model().ShowMatchingOnly());
        // Collected through ShownItem, since names() would list the hidden rows as well.
        QStringList shown;
        for (int i = 0; i < list.ShownCount(); ++i)
            shown << nameOf(list.ShownItem(i));
        QCOMPARE(shown, (QStringList{"..", "beta", "delta", "zeta"}));
        QCOMPARE(list.Item(0)->Caption(0),
                 QStringLiteral(".. (Partial search results for \"ta\") "));
        QVERIFY(list.IsMatching(list.FocusedItem()));

        // Off: everything shows again, the marks stay.
        list.SetShowMatchingOnly(false);
        QCOMPARE(list.ShownCount(), list.ItemCount());
        QCOMPARE(list.Item(0)->Caption(0), QStringLiteral(".."));
        // Switching the filter on again needs no new search: the marks were kept, so ".." and
        // three matches, four rows, are shown at once.
        list.SetShowMatchingOnly(true);
        QCOMPARE(list.ShownCount(), 4);

        // A text that matches nothing answers false; only ".." is left to see.
        QVERIFY(!list.SearchPanel(QStringLiteral("xyz"), true, qmFree, true));
        QCOMPARE(list.ShownCount(), 1);
        QCOMPARE(nameOf(list.ShownItem(0)), QStringLiteral(".."));
        QVERIFY(!list.NextMatching());

        // An empty text clears the marks and shows everything.
        QVERIFY(list.SearchPanel(QString(), true, qmFree, true));
        QCOMPARE(list.ShownCount(), list.ItemCount());
        list.GetMatchingCount(index, count);
        QCOMPARE(count, 0);
        QCOMPARE(index, 0);

        // A search reads the names without keeping them in the items as a drawn row does: most
        // rows of a long list are never drawn.
        for (int i = 0; i < list.ItemCount(); ++i)
            asItem(list.Item(i))->ResetText();
        // The texts were dropped just above, because rows drawn earlier may have stored them. If
        // any is back after this call, the search put it there, and the column check below names
        // the item.
        QVERIFY(list.SearchPanel(QStringLiteral("ta"), false, qmFree, false));
        for (int i = 0; i < list.ItemCount(); ++i)
            QVERIFY2(!asItem(list.Item(i))->HasColumnText(TZelvoListView::colName),
                     qPrintable(nameOf(list.Item(i))));
        QCOMPARE(nameOf(list.FocusedItem()), QStringLiteral("beta"));
    }

    // Renaming through the editor on real files: the faults are refused with text 40810 and the
    // system's reason, both files intact; a rename that works is one undo step, and undoing it
    // brings the old name back.
    void renameFaults_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("error"); // 0: renamed

        // An error of 0 stands for a rename that works; the other rows name the errno whose text
        // the message must contain.
        QTest::newRow("renamed") << "new.txt" << false << 0;
        QTest::newRow("onto an existing name") << "taken.txt" << false << EEXIST;
        // "ren/sub" exists, so a plain rename to this name would succeed and move the file into
        // it. The slash has to be refused before the system is asked.
        QTest::newRow("with a slash") << "sub/x.txt" << false << EINVAL;
        QTest::newRow("dot") << "." << false << EINVAL;
        QTest::newRow("dot dot") << ".." << false << EINVAL;
        QTest::newRow("empty") << "" << false << EINVAL;
        // The name is fine here; it is the folder that refuses, once its write permission is taken
        // away below.
        QTest::newRow("in a read-only folder") << "new.txt" << true << EACCES;
    }
    void renameFaults()
    {
        QFETCH(QString, newName);
        QFETCH(bool, readOnly);
        QFETCH(int, error);

        TFixture f;
        f.tree.file(QStringLiteral("ren/old.txt"), "old content");
        f.tree.file(QStringLiteral("ren/taken.txt"), "taken content");
        f.tree.folder(QStringLiteral("ren/sub"));
        // The undo history is reached through a global pointer. The guard is declared after the
        // object and so runs before it is destroyed, on an early return from a failed check too;
        // no dangling pointer is left for the next row.
        TZelvoUndo undo{QString()};
        SetZelvoUndoHistory(&undo);
        const auto noHistory = qScopeGuard([] { SetZelvoUndoHistory(nullptr); });
        QVERIFY(f.open(QStringLiteral("ren")));
        TZelvoListView &list = f.list;
        f.focus(QStringLiteral("old.txt"));

        list.Rename();
        QVERIFY(list.EditManager()->Editing());
        auto *edit = qobject_cast<QLineEdit *>(list.EditManager()->Editor()->Widget());
        QVERIFY(edit);
        QCOMPARE(edit->text(), QStringLiteral("old.txt"));
        // Sets the text in one go. The names under test include an empty one, which could not be
        // typed as such.
        edit->setText(newName);
        const QByteArray folder = QFile::encodeName(f.tree.path(QStringLiteral("ren")));
        if (readOnly)
            QCOMPARE(::chmod(folder.constData(), 0555), 0);
        // Write permission must come back before the temporary tree is removed, or its files could
        // not be deleted. The fixture is declared earlier and destroyed later, so the guard runs
        // in time.
        const auto writable = qScopeGuard([&] { ::chmod(folder.constData(), 0755); });
        {
            // The scope holds just the end of the edit, where the rename takes place. Afterwards
            // root has its rights again for reading the files back and for the cleanup.
            TPermissionsChecked checked;
            QVERIFY(checked.ok());
            // True accepts the edit and starts the rename; false, used in other tests, drops it.
            list.EditManager()->EndEdit(true);
        }

        if (error != 0) {
            // Exactly one message is expected, made from the name as typed and the system's text
            // for the error. The checks below see that nothing was half done: both contents, the
            // undo count and the focus are as before.
            QCOMPARE(fMessages,
                     QStringList{FormatLangText(GetLangText(40810),
                                                {newName, Platform::ErrorText(error)})});
            QCOMPARE(f.tree.read(QStringLiteral("ren/old.txt")), QByteArray("old content"));
            QCOMPARE(f.tree.read(QStringLiteral("ren/taken.txt")), QByteArray("taken content"));
            QCOMPARE(undo.Count(), 0);
            QCOMPARE(nameOf(list.FocusedItem()), QStringLiteral("old.txt"));
            return;
        }
        QVERIFY(fMessages.isEmpty());
        QVERIFY(!f.tree.exists(QStringLiteral("ren/old.txt")));
        QCOMPARE(f.tree.read(QStringLiteral("ren/new.txt")), QByteArray("old content"));
        // The list knows the item by its new path.
        QVERIFY(list.Find(f.tree.path(QStringLiteral("ren/new.txt"))));
        // The old path must be gone from the list's lookup, otherwise a later change report for
        // that path would still hit the renamed item.
        QVERIFY(!list.Find(f.tree.path(QStringLiteral("ren/old.txt"))));
        QCOMPARE(nameOf(list.FocusedItem()), QStringLiteral("new.txt"));
        QCOMPARE(names(list), (QStringList{"..", "sub", "new.txt", "taken.txt"}));

        QCOMPARE(undo.Count(), 1);
        const TZelvoUndoGroupPtr group = undo.GetGroup(0);
        QVERIFY(!group->Locked());
        QCOMPARE(group->Count(), 1);
        // The group keeps patterns, with %s and %d still unfilled, so that the caller can put in
        // the name or the number of files.
        QCOMPARE(group->FormatSingle(), GetLangText(40008) + QStringLiteral(" \"%s\""));
        QCOMPARE(group->FormatMulti(), QStringLiteral("Rename %d files"));
        // Works on the disk: the file gets its old name back, with its content, and the new name
        // is gone.
        QVERIFY(group->GetItem(0)->ExecuteUndo());
        QCOMPARE(f.tree.read(QStringLiteral("ren/old.txt")), QByteArray("old content"));
        QVERIFY(!f.tree.exists(QStringLiteral("ren/new.txt")));
    }

    // F2 on a name that is not UTF-8, only its extension edited: the bytes the edit did not touch
    // stay as they were, and undoing the rename brings the old name's bytes back.
    void renameKeepsBytesThatAreNotUtf8()
    {
        TFixture f;
        const QByteArray folder = QFile::encodeName(f.tree.path(QStringLiteral("work")));
        // The bytes FF and FE do not occur in UTF-8. In the literal the second escape ends at "n"
        // because that is not a hexadecimal digit; a following letter from a to f would be taken
        // into the escape.
        const QByteArray old = folder + "/bad\xff\xfename.txt";
        const QByteArray renamed = folder + "/bad\xff\xfename.md";
        // The temporary folder's removal cannot reach names that are not UTF-8.
        const auto removed = qScopeGuard([&] {
            Platform::RemoveEntry(old);
            Platform::RemoveEntry(renamed);
        });
        // The file is made with the system call, since a path that goes through QString would lose
        // the two bytes. O_EXCL makes the call fail if the name is already there.
        const int fd = ::open(old.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "kept", 4), ssize_t(4));
        ::close(fd);
        TZelvoUndo undo{QString()};
        SetZelvoUndoHistory(&undo);
        const auto noHistory = qScopeGuard([] { SetZelvoUndoHistory(nullptr); });
        QVERIFY(f.open());
        // Each undecodable byte is shown as the replacement character U+FFFD, so the display name
        // has two of them and cannot be turned back into the bytes on disk.
        f.focus(QStringLiteral("bad\uFFFD\uFFFDname.txt"));

        f.list.Rename();
        auto *edit = qobject_cast<QLineEdit *>(f.list.EditManager()->Editor()->Widget());
        QVERIFY(edit);
        QCOMPARE(edit->text(), QStringLiteral("bad\uFFFD\uFFFDname.txt"));
        // The edit is typed as a user would: to the end, three characters back over "txt", then
        // "md". The dot and everything before it are not touched, and those are the bytes that
        // must survive.
        QTest::keyClick(edit, Qt::Key_End);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QStringLiteral("md"));
        QTest::keyClick(edit, Qt::Key_Return);

        QVERIFY(!f.list.EditManager()->Editing());
        QVERIFY(fMessages.isEmpty());
        QVERIFY(Platform::EntryExists(renamed));
        QVERIFY(!Platform::EntryExists(old));
        QCOMPARE(nameOf(f.list.FocusedItem()), QStringLiteral("bad\uFFFD\uFFFDname.md"));
        const auto *item = dynamic_cast<const TZelvoDiskFile *>(
            static_cast<TZelvoListItem *>(f.list.FocusedItem())->File());
        QVERIFY(item);
        // Compares raw bytes. The display name checked above would look the same if the two bytes
        // had been replaced by encoded U+FFFD characters.
        QCOMPARE(item->RawFileSystemPath(), renamed);

        QCOMPARE(undo.Count(), 1);
        QVERIFY(undo.GetGroup(0)->GetItem(0)->ExecuteUndo());
        QVERIFY(Platform::EntryExists(old));
        QVERIFY(!Platform::EntryExists(renamed));
    }

    // A rename inside a storage that fails tells the storage's reason, not the disk's errno.
    void renameInAStorageSaysWhy()
    {
        // Declared before the guard and the fixture, so it is destroyed last: first the list lets
        // go of the archive, then the storages are deleted and the class unregistered, then this
        // setup ends.
        const TTestStorageSetup storages;
        GlobalFolders().Storages().RegisterStorageClass(ZelvoStorageClass<TFullTestStorage>());
        const auto unregister = qScopeGuard([] {
            GlobalFolders().Storages().DeleteAllStorages();
            GlobalFolders().Storages().UnregisterStorageClass(
                ZelvoStorageClass<TFullTestStorage>());
        });
        TFixture f;
        // The archive holds a folder "d" with one file in it. The list opens "d", so the rename is
        // of an item well inside the storage, not of the archive file itself.
        const QString archive = TTestArchive::Write(
            f.tree.path(QStringLiteral("a.ftst")),
            {{QStringLiteral("d/"), QByteArray()}, {QStringLiteral("d/old.txt"), "old"}});
        const std::unique_ptr<TZelvoFile> inside = storageItem(archive, QStringLiteral("d"));
        QVERIFY(inside);
        TZelvoListView &list = f.list;
        QVERIFY(list.OpenFolderItem(inside.get(), nullptr));
        list.SetActivated(true);
        // Waits for the item as well as for a quiet list, because a quiet list alone could be one
        // that has not begun to show the folder.
        QVERIFY(QTest::qWaitFor([&] { return listed(list) && itemNamed(list, "old.txt"); }));
        f.focus(QStringLiteral("old.txt"));

        list.Rename();
        QVERIFY(list.EditManager()->Editing());
        auto *edit = qobject_cast<QLineEdit *>(list.EditManager()->Editor()->Widget());
        QVERIFY(edit);
        edit->setText(QStringLiteral("new.txt"));
        list.EditManager()->EndEdit(true);
        // The same text number as for a disk rename, with the storage's own sentence in the place
        // where the errno text would stand.
        QCOMPARE(
            fMessages,
            QStringList{FormatLangText(
                GetLangText(40810), {QStringLiteral("new.txt"), TFullStorageOperation::Reason()})});
    }

    // The path column's text is a link: a click on it hands the shown folder and the item's
    // file to the panel, and the rename that a click on the one selected item arms does not
    // start (with full-row select the column belongs to the item). A click beside the texts
    // focuses the item.
    void pathColumnClick()
    {
        TFixture f;
        QVERIFY(f.open());
        TZelvoListView &list = f.list;
        // Hides the columns from the date up to, but not including, the path. That brings the path
        // column further left in a list just 500 pixels wide, so the click can reach its text.
        for (int column = TZelvoListView::colDate; column < TZelvoListView::colPath; ++column)
            list.SetColumnVisible(column, false);
        list.SetColumnVisible(TZelvoListView::colPath, true);
        QStringList clicks;
        // The folder and the file are logged in one string, so a single comparison proves that
        // both were handed over and that there was one click.
        list.OnItemHotClick = [&clicks](TZelvoFolder *folder, TZelvoFile *file) {
            clicks << folder->Folder()->ZelvoPath() + u'|' + file->ZelvoPath();
        };
        TEasyItem *a = itemNamed(list, QStringLiteral("a.txt"));
        TEasyItem *b = itemNamed(list, QStringLiteral("b.txt"));

        // The size column's first pixels hold no text and lie outside the item's click area.
        f.focus(QStringLiteral("a.txt"));
        leftClick(list, columnOf(list, b, TZelvoListView::colSize, 1));
        QCOMPARE(list.FocusedItem(), b);
        QVERIFY(clicks.isEmpty());

        // Sets up what makes a click arm a rename: the item is focused, it is the one selected
        // item, and the whole row counts as the item.
        list.SetFullRowSelect(true);
        list.ClearSelection();
        list.SetSelected(a, true);
        f.focus(QStringLiteral("a.txt"));
        // Eight pixels into the column lie on the path's text, where one pixel would fall into the
        // margin before it, as in the size column above.
        leftClick(list, columnOf(list, a, TZelvoListView::colPath, 8));
        QCOMPARE(clicks,
                 QStringList{f.tree.path(QStringLiteral("work")) + u'|'
                             + f.tree.path(QStringLiteral("work/a.txt"))});
        QVERIFY(!list.EditManager()->ClickArmed());
        // A rename by click starts after a delay, so looking at once would prove little. The wait
        // outlasts the delay by 100 ms before the check that no editor came up.
        QTest::qWait(list.EditManager()->ClickDelay() + 100);
        QVERIFY(!list.EditManager()->Editing());
        QCOMPARE(list.FocusedItem(), a);

        // The same click on the name is a rename.
        leftClick(list, labelOf(list, a));
        // Shows that the setup does lead to a rename when the name is clicked, so the quiet result
        // above is due to the link. The edit is then dropped and the link count stays at 1.
        QTRY_VERIFY(list.EditManager()->Editing());
        list.EditManager()->EndEdit(false);
        QCOMPARE(clicks.size(), 1);
    }

    // With the names hot-tracked, a plain left click on the name of the item under the mouse
    // opens it in the report view; anything else leaves the list where it is, the item focused.
    void singleClickOpen_data()
    {
        QTest::addColumn<bool>("hotTrackNames");
        QTest::addColumn<bool>("hover");
        QTest::addColumn<bool>("onIcon");
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("opens");

        const int none = Qt::NoModifier;
        // The row that opens meets all conditions. Each row after it changes one of them and must
        // not open, so a failing row points to the condition that was overlooked.
        QTest::newRow("name opens") << true << true << false << int(elsReport) << none << true;
        QTest::newRow("option off") << false << true << false << int(elsReport) << none << false;
        QTest::newRow("icon") << true << true << true << int(elsReport) << none << false;
        QTest::newRow("not hot") << true << false << false << int(elsReport) << none << false;
        QTest::newRow("Ctrl") << true << true << false << int(elsReport) << int(Qt::ControlModifier)
                              << false;
        QTest::newRow("Alt") << true << true << false << int(elsReport) << int(Qt::AltModifier)
                             << false;
        QTest::newRow("list view") << true << true << false << int(elsList) << none << false;
    }
    void singleClickOpen()
    {
        QFETCH(bool, hotTrackNames);
        QFETCH(bool, hover);
        QFETCH(bool, onIcon);
        QFETCH(int, view);
        QFETCH(int, modifiers);
        QFETCH(bool, opens);

        // The options are one object shared by the lists, so the guard puts the old value back
        // even when a check fails midway; otherwise later tests would run with single-click
        // opening on.
        TZelvoListViewOptions &options = ZelvoListViewOptions();
        const bool saved = options.HotTrackItem();
        const auto restore = qScopeGuard([&] { options.SetHotTrackItem(saved); });
        options.SetHotTrackItem(hotTrackNames);
        TFixture f;
        // Makes the list take over the option that was changed just before.
        f.list.UpdateSettings();
        QVERIFY(f.open());
        TZelvoListView &list = f.list;
        list.SetView(TEasyListStyle(view));
        f.focus(QStringLiteral("a.txt"));
        TEasyItem *sub = itemNamed(list, QStringLiteral("sub"));
        const QPoint at = onIcon ? list.ItemGeometry(sub).icon.center() : labelOf(list, sub);
        // A move with no button held makes the item hot. The rows without it click an item the
        // mouse was not seen to be over.
        if (hover) {
            sendMouse(list.viewport(), QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
            QCOMPARE(list.HotItem(), sub);
        }

        leftClick(list, at, Qt::KeyboardModifiers(modifiers));
        QVERIFY(listed(list));

        QCOMPARE(shownPath(list), f.tree.path(opens ? "work/sub" : "work"));
        // The focus started on a.txt, so finding it on "sub" shows that the click did arrive and
        // acted as an ordinary one.
        if (!opens)
            QCOMPARE(list.FocusedItem(), sub);
    }

    // ".." is not renamed: no editor, no message.
    void renameRefusedSilently()
    {
        TFixture f;
        QVERIFY(f.open());
        f.focus(QStringLiteral(".."));
        f.list.Rename();
        // The second half is the control: on a.txt the same call does open an editor, so the
        // silence on ".." is a refusal and not a rename that is switched off altogether. Dropping
        // the edit leaves the file's name alone.
        QVERIFY(!f.list.EditManager()->Editing());
        f.focus(QStringLiteral("a.txt"));
        f.list.Rename();
        QVERIFY(f.list.EditManager()->Editing());
        f.list.EditManager()->EndEdit(false);
        QVERIFY(fMessages.isEmpty());
        QVERIFY(f.tree.exists(QStringLiteral("work/a.txt")));
    }
};

// Supplies main() with the application object the widgets need. The test class is declared in a
// source file, so its generated meta-object code has to be included after it.
QTEST_MAIN(TstZelvoListViewInput)
#include "tst_zelvolistviewinput.moc"
