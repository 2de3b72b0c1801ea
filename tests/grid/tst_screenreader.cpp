// The grid, the file panel, the hex control and the text compare window as a screen reader reads
// them: a python3-pyatspi script on the desktop's accessibility bus reads the tables, buttons and
// texts of this program and hears the focus, the selection and the caret move after keys typed and
// clicks made by xdotool.
#include "controls/taerobutton.h"
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "grid/tdrawgridex.h"
#include "grid/tgridaccessible.h"
#include "operations/tzelvooperationhandler.h"
#include "panel/panelaccessible.h"
#include "panel/teasyheader.h"
#include "panel/teasyitems.h"
#include "panel/tzelvobrowse.h"
#include "panel/tzelvobrowsebuttons.h"
#include "panel/tzelvodrivetoolbar.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvotab.h"
#include "panel/tzelvotabframe.h"
#include "panel/tzelvotabs.h"
#include "tests/common/temptree.h"
#include "tests/common/xvfb.h"
#include "tests/grid/accessibilitybus.h"
#include "viewers/diff/ttextdiffform.h"
#include "viewers/hex/thexeditor.h"
#include "viewers/hex/thexeditordata.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace {

// A reader script of tests/grid run against this program; its lines as they come.
class TReader
{
public:
    explicit TReader(const QString &script)
    {
        fProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&fProcess, &QProcess::readyReadStandardOutput, &fProcess, [this] {
            while (fProcess.canReadLine())
                lines.append(QString::fromUtf8(fProcess.readLine()).trimmed());
        });
        // The system's interpreter: python3-pyatspi belongs to it, not to another python3 on
        // PATH.
        fProcess.start(QStringLiteral("/usr/bin/python3"),
                       {QString::fromLocal8Bit(qgetenv("ZELVO_SOURCE_DIR"))
                            + QStringLiteral("/tests/grid/") + script,
                        QString::number(QCoreApplication::applicationPid())});
    }
    ~TReader()
    {
        if (fProcess.state() != QProcess::NotRunning) {
            fProcess.kill();
            fProcess.waitForFinished();
        }
    }

    bool started() { return fProcess.waitForStarted(); }
    bool running() const { return fProcess.state() != QProcess::NotRunning; }
    // The first line that starts with the word, without it; a null string when none came.
    QString line(const QString &word) const
    {
        const QString prefix = word + u' ';
        for (const QString &each : lines) {
            if (each.startsWith(prefix))
                return each.mid(prefix.size());
            if (each == word)
                return QStringLiteral("");
        }
        return {};
    }
    QString all() const { return lines.join(u'\n'); }
    // The JSON objects of the lines that start with the word, in their order.
    QList<QJsonObject> reports(const QString &word) const
    {
        QList<QJsonObject> found;
        const QString prefix = word + u' ';
        for (const QString &each : lines) {
            if (each.startsWith(prefix))
                found.append(QJsonDocument::fromJson(each.mid(prefix.size()).toUtf8()).object());
        }
        return found;
    }
    // Whether a report of the word has these values among its own.
    bool heard(const QString &word, const QJsonObject &values) const
    {
        for (const QJsonObject &report : reports(word)) {
            bool all = true;
            for (auto it = values.begin(); it != values.end() && all; ++it)
                all = report.value(it.key()) == it.value();
            if (all)
                return true;
        }
        return false;
    }
    // Waits until a report of the word with these values came; false when the script ended first.
    bool waitHeard(const QString &word, const QJsonObject &values)
    {
        QTest::qWaitFor([&] { return heard(word, values) || !running(); }, 120000);
        return heard(word, values);
    }

    QStringList lines;

private:
    QProcess fProcess;
};

struct TSeenEvent
{
    QAccessible::Event type;
    int child;
};
// The events of the watched object, in the order they were told.
QList<TSeenEvent> gEvents;
QObject *gWatched = nullptr;

void recordEvent(QAccessibleEvent *event)
{
    if (event->object() == gWatched)
        gEvents.append({event->type(), event->child()});
}

bool typeKey(const char *key)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QLatin1String(key)})
           == 0;
}

bool clickOn(QWidget *widget)
{
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"),
                              QString::number(at.x()),
                              QString::number(at.y()),
                              QStringLiteral("click"),
                              QStringLiteral("1")})
           == 0;
}

// Language and disk items for a test that opens files, in a settings folder of the tree's.
class TFileSetting
{
public:
    explicit TFileSetting(TempTree &tree)
    {
        qputenv("ZELVO_SETTINGS_DIR", tree.folder(QStringLiteral("settings")).toUtf8());
        ResetProgramPaths();
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
    }
    ~TFileSetting() { FinalizeDiskFiles(); }
};

TEasyItem *itemNamed(TZelvoListView *list, const QString &name)
{
    for (int i = 0; i < list->ItemCount(); ++i) {
        if (list->GetFiles(i)->GetName() == name)
            return list->Item(i);
    }
    return nullptr;
}

// The row of the item as the list paints it: its texts in the columns shown, in their order.
QString paintedRow(TZelvoListView *list, const TEasyItem *item)
{
    QStringList texts;
    for (int column : list->Header()->ColumnsInOrder())
        texts << item->Caption(column);
    return texts.join(u'|');
}

class TTextGrid : public TDrawGridEx
{
public:
    using TDrawGridEx::TDrawGridEx;
    QString GetAccessibleCellText(int ACol, int ARow) const override
    {
        return QStringLiteral("%1:%2").arg(ACol).arg(ARow);
    }
};

} // namespace

class tst_ScreenReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsTheGrid()
    {
        InstallGridAccessibility();
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *grid = new TTextGrid(&window);
        grid->SetColCount(6);
        grid->SetRowCount(40);
        layout->addWidget(grid);
        window.resize(500, 300);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        grid->setFocus();
        QTRY_VERIFY(grid->hasFocus());
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 60000);

        const QString script = QString::fromLocal8Bit(qgetenv("ZELVO_SOURCE_DIR"))
                               + QStringLiteral("/tests/grid/readgrid.py");
        QProcess reader;
        reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList lines;
        connect(&reader, &QProcess::readyReadStandardOutput, &reader, [&] {
            while (reader.canReadLine())
                lines.append(QString::fromUtf8(reader.readLine()).trimmed());
        });
        // The system's interpreter: python3-pyatspi belongs to it, not to another python3 on PATH.
        reader.start(QStringLiteral("/usr/bin/python3"),
                     {script, QString::number(QCoreApplication::applicationPid())});
        QVERIFY(reader.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(lines.contains(QStringLiteral("READY"))
                                     || reader.state() == QProcess::NotRunning,
                                 180000);
        QVERIFY2(lines.contains(QStringLiteral("READY")), qPrintable(lines.join(u'|')));
        QCOMPARE(lines.value(0), QStringLiteral("COUNTS 39 5"));
        QCOMPARE(lines.value(1), QStringLiteral("CELL 2:3"));
        QCOMPARE(lines.value(2), QStringLiteral("HEADER 2:0"));
        QCOMPARE(lines.value(3), QStringLiteral("HEADERCELL 2:0"));

        // A key typed into the activated window moves the current cell; the reader hears it.
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                                   {QStringLiteral("key"), QStringLiteral("Down")}),
                 0);
        QTRY_VERIFY_WITH_TIMEOUT(reader.state() == QProcess::NotRunning, 180000);
        QCOMPARE(grid->Row(), 2);
        QVERIFY2(lines.contains(QStringLiteral("FOCUS 1:2")), qPrintable(lines.join(u'|')));
    }

    // A list of its own: the table has the shown rows and the visible columns in their order,
    // one selection change is told for its row and a selection of thousands of rows costs a
    // few events, not one a row.
    void tellsTheListsRowsAndSelections()
    {
        InstallPanelAccessibility();
        const auto removeFactory = qScopeGuard([] { RemovePanelAccessibility(); });
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *edit = new QLineEdit(&window);
        layout->addWidget(edit);
        auto *list = new TEasyListview(&window);
        layout->addWidget(list);
        for (const char *caption : {"Name", "Size", "Date"}) {
            TEasyColumn column;
            column.caption = QLatin1String(caption);
            column.visible = QLatin1String(caption) != QLatin1String("Size");
            list->AddColumn(column);
        }
        list->Header()->SetColumnPosition(2, 0);
        list->SetMultiSelect(true);
        std::vector<TEasyItemStored *> items;
        list->BeginUpdate();
        for (int i = 0; i < 5000; ++i) {
            items.push_back(list->AddItem(QStringLiteral("file %1").arg(i)));
            items.back()->SetCaption(2, QStringLiteral("day %1").arg(i));
        }
        list->EndUpdate();
        list->SetSearchHidden(items[3], true);
        window.resize(500, 300);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 60000);
        gEvents.clear();
        gWatched = list;
        QAccessible::installUpdateHandler(recordEvent);
        const auto restoreHandler = qScopeGuard([] { QAccessible::installUpdateHandler(nullptr); });

        QAccessibleInterface *table = QAccessible::queryAccessibleInterface(list);
        QVERIFY(table && table->tableInterface());
        QAccessibleTableInterface *t = table->tableInterface();
        QCOMPARE(t->rowCount(), 4999);
        QCOMPARE(t->columnCount(), 2);
        QCOMPARE(t->columnDescription(0), QStringLiteral("Date"));
        QCOMPARE(t->columnDescription(1), QStringLiteral("Name"));
        QAccessibleInterface *cell = t->cellAt(3, 1);
        QVERIFY(cell && cell->tableCellInterface());
        QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("file 4"));
        QCOMPARE(t->cellAt(3, 0)->text(QAccessible::Name), QStringLiteral("day 4"));
        const QList<QAccessibleInterface *> header
            = cell->tableCellInterface()->columnHeaderCells();
        QCOMPARE(header.size(), 1);
        QCOMPARE(header.first()->text(QAccessible::Name), QStringLiteral("Name"));
        QCOMPARE(header.first()->role(), QAccessible::ColumnHeader);
        QCOMPARE(table->indexOfChild(cell), table->indexOfChild(t->cellAt(3, 0)) + 1);
        QCOMPARE(table->child(table->indexOfChild(cell)), cell);

        // One item: its row's first cell reads selected and checked, and says so.
        list->SetSelected(items[4], true);
        QTRY_VERIFY(!gEvents.isEmpty());
        const int index = table->indexOfChild(t->cellAt(3, 0));
        QCOMPARE(gEvents.size(), 2);
        QCOMPARE(gEvents.at(0).type, QAccessible::SelectionAdd);
        QCOMPARE(gEvents.at(0).child, index);
        QCOMPARE(gEvents.at(1).type, QAccessible::StateChanged);
        QCOMPARE(gEvents.at(1).child, index);
        QVERIFY(t->cellAt(3, 0)->state().selected && t->cellAt(3, 0)->state().checked);
        QVERIFY(!t->cellAt(4, 0)->state().checked);
        QCOMPARE(t->selectedRows(), QList<int>{3});

        // Every row at once: told when the event loop next runs, in a few events.
        gEvents.clear();
        list->SelectAll();
        bool turned = false;
        QMetaObject::invokeMethod(
            &window, [&turned] { turned = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(turned);
        QCOMPARE(list->SelectedCount(), 4999);
        QVERIFY2(!gEvents.isEmpty() && gEvents.size() <= 3,
                 qPrintable(QString::number(gEvents.size())));
        QCOMPARE(gEvents.first().type, QAccessible::SelectionWithin);

        // Coming from another control: after the list's own focus the reader hears its row.
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        list->SetFocusedItem(items[5]);
        gEvents.clear();
        list->setFocus();
        QTRY_VERIFY(!gEvents.isEmpty() && gEvents.last().type == QAccessible::Focus
                    && gEvents.last().child >= 0);
        QCOMPARE(gEvents.last().child, table->indexOfChild(t->cellAt(4, 0)));
        QVERIFY(t->cellAt(4, 0)->state().focused);
    }

    // A panel as the main window makes it, over a folder of three files: the reader hears the
    // folder, the header and the focused file's name, size and date, the path bar's crumbs and
    // the folder tabs; Down moves it to the next file and Insert marks that one.
    void readsThePanel()
    {
        TempTree tree;
        QVERIFY(tree.isValid());
        qputenv("ZELVO_SETTINGS_DIR", tree.folder(QStringLiteral("settings")).toUtf8());
        ResetProgramPaths();
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
        InitializeShellFiles();
        InstallPanelAccessibility();
        const auto cleanUp = qScopeGuard([] {
            RemovePanelAccessibility();
            FreeGlobalOperationHandler();
            FreeZelvoListWorkers();
            FinalizeShellFiles();
            FinalizeDiskFiles();
        });
        tree.file(QStringLiteral("reports/alpha.txt"), "a");
        tree.file(QStringLiteral("reports/beta.txt"), QByteArray(5000, 'b'));
        tree.file(QStringLiteral("reports/gamma.txt"), "ggg");
        const QString folder = tree.path(QStringLiteral("reports"));

        TZelvoPanel panel;
        panel.Initialize(true, true);
        panel.AfterPanelCreation();
        TZelvoListView *list = panel.ListView();
        QVERIFY(list->OpenFolderItem(DiskFileFromPath(folder).get(), nullptr));
        panel.resize(760, 520);
        panel.show();
        panel.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        list->SetActivated(true);
        QTRY_VERIFY_WITH_TIMEOUT(
            list->Busy().isEmpty() && itemNamed(list, QStringLiteral("gamma.txt")), 60000);
        // Tabs of the user's beside the one the folder took.
        TZelvoTabs *tabs = panel.ZelvoTabs()->DirectoryTabs();
        QVERIFY(tabs);
        panel.ZelvoTabs()->SetFolderTabsVisible(true);
        // The panel hands the new folder to its tabs a moment after the listing.
        QTRY_VERIFY_WITH_TIMEOUT(
            tabs->ActiveTab() && tabs->ActiveTab()->Caption() == QStringLiteral("reports"), 60000);
        for (const char *caption : {"Holidays", "Invoices"})
            tabs->Add()->SetCaption(QLatin1String(caption));
        tabs->Reorder(true);
        TEasyItem *alpha = itemNamed(list, QStringLiteral("alpha.txt"));
        TEasyItem *beta = itemNamed(list, QStringLiteral("beta.txt"));
        QCOMPARE(beta->ShownIndex(), alpha->ShownIndex() + 1);
        list->SetFocusedItem(alpha);
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        QVERIFY(list->ZelvoSelection());
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 60000);

        TReader reader(QStringLiteral("readpanel.py"));
        QVERIFY(reader.started());
        QTRY_VERIFY_WITH_TIMEOUT(
            !reader.line(QStringLiteral("READY")).isNull() || !reader.running(), 180000);
        QVERIFY2(!reader.line(QStringLiteral("READY")).isNull(), qPrintable(reader.all()));
        QCOMPARE(reader.line(QStringLiteral("FOLDER")), folder);
        QStringList header;
        for (int column : list->Header()->ColumnsInOrder())
            header << list->Header()->Definition(column).caption;
        QCOMPARE(reader.line(QStringLiteral("HEADER")), header.join(u'|'));
        const QStringList focused = reader.line(QStringLiteral("FOCUSED")).split(u'|');
        QCOMPARE(focused.join(u'|'), paintedRow(list, alpha));
        // Name, size and date are among what it heard, each as the list shows it.
        const std::vector<int> shown = list->Header()->ColumnsInOrder();
        for (int column :
             {TZelvoListView::colName, TZelvoListView::colSize, TZelvoListView::colDate}) {
            const auto at = std::find(shown.begin(), shown.end(), column);
            QVERIFY2(at != shown.end(), qPrintable(QString::number(column)));
            const QString text = focused.value(int(at - shown.begin()));
            QVERIFY2(!text.isEmpty(), qPrintable(QString::number(column)));
            QCOMPARE(text, alpha->Caption(column));
        }
        QVERIFY2(focused.contains(QStringLiteral("alpha.txt")), qPrintable(focused.join(u',')));

        // The crumbs from the root down to the folder in a row, and the tabs with the one the
        // folder took checked, each a button by its name.
        const QStringList buttons = reader.line(QStringLiteral("BUTTONS")).split(u'|');
        const QStringList crumbs
            = QStringList{QStringLiteral("/")} + folder.split(u'/', Qt::SkipEmptyParts);
        const qsizetype root = buttons.indexOf(QStringLiteral("/"));
        QVERIFY2(root >= 0 && buttons.mid(root, crumbs.size()) == crumbs,
                 qPrintable(buttons.join(u',')));
        for (const char *caption : {"Holidays", "Invoices"})
            QVERIFY2(buttons.contains(QLatin1String(caption)), qPrintable(buttons.join(u',')));
        QCOMPARE(buttons.filter(QStringLiteral("reports [checked]")).size(), 1);
        // The drive bar's picture buttons say what they do; a volume's button its label and where
        // it is mounted.
        TZelvoDriveToolbar *driveBar = panel.DriveToolbar();
        QVERIFY(driveBar && driveBar->isVisible());
        for (const char *name : {"Back", "Forward", "Parent folder"})
            QVERIFY2(buttons.contains(QLatin1String(name)), qPrintable(buttons.join(u',')));
        int volumes = 0;
        for (int i = 0; i < driveBar->ButtonCount(); ++i) {
            const TZelvoBrowseButton *drive = driveBar->GetButtons(i);
            if (!drive->isVisible() || drive->HelpTag() != TZelvoDriveToolbar::htDrive)
                continue;
            const QString path = drive->ZelvoItem()->GetFileSystemPath();
            const QString label = drive->Caption();
            QVERIFY(!path.isEmpty() && !label.isEmpty());
            const QStringList named = buttons.filter(path);
            QVERIFY2(std::any_of(named.begin(),
                                 named.end(),
                                 [&](const QString &name) { return name.startsWith(label); }),
                     qPrintable(label + u' ' + path + u' ' + buttons.join(u',')));
            ++volumes;
        }
        QVERIFY(volumes > 0);
        // What the path bar, the drive bar and the tab strip show are named buttons, picture-only
        // ones too.
        for (QWidget *bar : {static_cast<QWidget *>(panel.Browse()),
                             static_cast<QWidget *>(driveBar),
                             static_cast<QWidget *>(tabs)}) {
            for (QWidget *shown : bar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                QAccessibleInterface *button = QAccessible::queryAccessibleInterface(shown);
                if (!shown->isVisible() || !button || button->role() == QAccessible::EditableText
                    || button->role() == QAccessible::Separator || shown == driveBar->DriveScroll())
                    continue;
                QVERIFY2(button->role() == QAccessible::Button
                             && !button->text(QAccessible::Name).isEmpty(),
                         shown->metaObject()->className());
            }
        }

        // The scroller under the drive buttons is a scroll bar by its name.
        QVERIFY2(reader.line(QStringLiteral("SCROLLBARS"))
                     .split(u'|')
                     .contains(QStringLiteral("Drive buttons")),
                 qPrintable(reader.all()));

        // Down: the focus moves to the next file, and the reader hears its row.
        QVERIFY(typeKey("Down"));
        QTRY_VERIFY_WITH_TIMEOUT(
            !reader.line(QStringLiteral("FOCUS")).isNull() || !reader.running(), 120000);
        QCOMPARE(list->FocusedItem(), beta);
        QVERIFY2(reader.line(QStringLiteral("FOCUS")) == paintedRow(list, beta),
                 qPrintable(reader.all()));

        // Insert marks the focused file: it reads selected and checked.
        QVERIFY(typeKey("Insert"));
        QTRY_VERIFY_WITH_TIMEOUT(!reader.running(), 120000);
        QVERIFY(beta->Selected());
        QCOMPARE(reader.line(QStringLiteral("SELECTED")), paintedRow(list, beta));
        QCOMPARE(reader.line(QStringLiteral("CHECKED")), paintedRow(list, beta));
    }

    // The hex control reads as the line the caret is on: its offset, bytes and characters as
    // shown, the caret on its digit; a move within the line and one to the next line are heard
    // with the line and column they reach.
    void readsTheHexView()
    {
        TempTree tree;
        QVERIFY(tree.isValid());
        const QString path = tree.file(QStringLiteral("data.bin"),
                                       QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijkl"));
        THexEditor editor(tree.folder(QStringLiteral("temp")));
        QVERIFY(editor.Data()->LoadFromFile(path));
        editor.resize(760, 300);
        editor.show();
        editor.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        editor.setFocus();
        QTRY_VERIFY(editor.hasFocus());
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 60000);

        const QString first = editor.OffsetText(0).trimmed()
                              + QStringLiteral(" 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50"
                                               "  ABCDEFGHIJKLMNOP");
        const QString second = editor.OffsetText(1).trimmed()
                               + QStringLiteral(" 51 52 53 54 55 56 57 58 59 5A 61 62 63 64 65 66"
                                                "  QRSTUVWXYZabcdef");
        const int hexStart = int(editor.OffsetText(0).trimmed().size()) + 1;
        QVERIFY(editor.OffsetText(0).trimmed().size() > 1);

        TReader reader(QStringLiteral("readtext.py"));
        QVERIFY(reader.started());
        QTRY_VERIFY_WITH_TIMEOUT(
            !reader.line(QStringLiteral("READY")).isNull() || !reader.running(), 180000);
        QVERIFY2(!reader.line(QStringLiteral("READY")).isNull(), qPrintable(reader.all()));
        const QList<QJsonObject> texts = reader.reports(QStringLiteral("TEXT"));
        QCOMPARE(texts.size(), 1);
        QCOMPARE(texts.first().value(QStringLiteral("text")).toString(), first);
        QCOMPARE(texts.first().value(QStringLiteral("caret")).toInt(), hexStart);

        // Right: the second digit of the first byte; Down: the same digit a line further.
        QVERIFY(typeKey("Right"));
        QVERIFY2(reader.waitHeard(
                     QStringLiteral("CARET"),
                     {{QStringLiteral("line"), first}, {QStringLiteral("column"), hexStart + 1}}),
                 qPrintable(reader.all()));
        QVERIFY(typeKey("Down"));
        QVERIFY2(reader.waitHeard(
                     QStringLiteral("CARET"),
                     {{QStringLiteral("line"), second}, {QStringLiteral("column"), hexStart + 1}}),
                 qPrintable(reader.all()));
        QCOMPARE(editor.Data()->CursorByte(), 16);

        // In the character field the caret stands on the byte's character.
        editor.SetInCharField(true);
        QAccessibleInterface *view = QAccessible::queryAccessibleInterface(&editor);
        QVERIFY(view && view->textInterface());
        const int caret = view->textInterface()->cursorPosition();
        QCOMPARE(view->textInterface()->text(caret, caret + 1), QStringLiteral("Q"));
    }

    // The panes of the text compare window read as their lines, a changed one led by its change,
    // each pane named by its file; "Next difference" is heard as the caret reaching the changed
    // line, and then the added one.
    void readsTheTextCompare()
    {
        TempTree tree;
        QVERIFY(tree.isValid());
        TFileSetting setting(tree);
        const auto left
            = DiskFileFromPath(tree.file(QStringLiteral("left.txt"), "one\ntwo\nthree\nfour\n"));
        const auto right = DiskFileFromPath(
            tree.file(QStringLiteral("right.txt"), "one\n2\nthree\nfour\nfive\n"));
        QPointer<TTextDiffForm> form = new TTextDiffForm;
        const auto closeForm = qScopeGuard([&form] {
            if (form) {
                form->SetReadOnly(true);
                delete form;
            }
            QTRY_COMPARE(TTextDiffForm::PendingComparisons(), 0);
        });
        QVERIFY(form->DoOpenFile(1, left.get()));
        QVERIFY(form->DoOpenFile(2, right.get()));
        form->resize(800, 500);
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QVERIFY(form->Compare1Click());
        form->SynEdit1->setFocus();
        QTRY_VERIFY(form->SynEdit1->hasFocus());
        form->SynEdit1->setCursorPosition(0, 0);
        QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 60000);

        TReader reader(QStringLiteral("readtext.py"));
        QVERIFY(reader.started());
        QTRY_VERIFY_WITH_TIMEOUT(
            !reader.line(QStringLiteral("READY")).isNull() || !reader.running(), 180000);
        QVERIFY2(!reader.line(QStringLiteral("READY")).isNull(), qPrintable(reader.all()));
        QMap<QString, QString> texts;
        for (const QJsonObject &text : reader.reports(QStringLiteral("TEXT")))
            texts.insert(text.value(QStringLiteral("name")).toString(),
                         text.value(QStringLiteral("text")).toString());
        QCOMPARE(texts.value(QStringLiteral("left.txt")).split(u'\n').mid(0, 5),
                 QStringList({QStringLiteral("one"),
                              QStringLiteral("changed: two"),
                              QStringLiteral("three"),
                              QStringLiteral("four"),
                              QStringLiteral("added")}));
        QCOMPARE(texts.value(QStringLiteral("right.txt")).split(u'\n').mid(0, 5),
                 QStringList({QStringLiteral("one"),
                              QStringLiteral("changed: 2"),
                              QStringLiteral("three"),
                              QStringLiteral("four"),
                              QStringLiteral("added: five")}));

        // The pane with the keyboard is told again, so a reader speaks the line it landed on.
        QVERIFY(clickOn(form->btnNextDiff));
        QVERIFY2(reader.waitHeard(QStringLiteral("CARET"),
                                  {{QStringLiteral("name"), QStringLiteral("left.txt")},
                                   {QStringLiteral("line"), QStringLiteral("changed: two")},
                                   {QStringLiteral("column"), 9}}),
                 qPrintable(reader.all()));
        QVERIFY2(reader.waitHeard(QStringLiteral("FOCUS"),
                                  {{QStringLiteral("name"), QStringLiteral("left.txt")}}),
                 qPrintable(reader.all()));
        QVERIFY(clickOn(form->btnNextDiff));
        for (const auto &[name, line] :
             {std::pair{"left.txt", "added"}, std::pair{"right.txt", "added: five"}}) {
            QVERIFY2(reader.waitHeard(QStringLiteral("CARET"),
                                      {{QStringLiteral("name"), QLatin1String(name)},
                                       {QStringLiteral("line"), QLatin1String(line)}}),
                     qPrintable(reader.all()));
        }

        // An edit that keeps the pane's length and lines is read as it now stands.
        QAccessibleTextInterface *text
            = QAccessible::queryAccessibleInterface(form->SynEdit2)->textInterface();
        QVERIFY(text->text(0, -1).contains(QStringLiteral("three")));
        form->SynEdit2->setSelection(2, 0, 2, 5);
        form->SynEdit2->replaceSelectedText(QStringLiteral("THREE"));
        QVERIFY2(text->text(0, -1).contains(QStringLiteral("THREE")),
                 qPrintable(text->text(0, -1)));
    }
};

ZELVO_OWN_DISPLAY_LEAKS

int main(int argc, char **argv)
{
    TXvfb xvfb;
    TMiniWindowManager windowManager;
    if (!UseOwnDisplay(xvfb, windowManager))
        return 1;
    TAccessibilityBus bus;
    if (!bus.start())
        return 1;
    QApplication app(argc, argv);
    tst_ScreenReader test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenreader.moc"
