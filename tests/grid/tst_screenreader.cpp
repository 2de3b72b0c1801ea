// The grid and the file panel as a screen reader reads them: a python3-pyatspi script on the
// desktop's accessibility bus reads the tables and buttons of this program and hears the focus
// and the selection change after keys typed by xdotool.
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
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvotab.h"
#include "panel/tzelvotabframe.h"
#include "panel/tzelvotabs.h"
#include "tests/common/temptree.h"
#include "tests/common/xvfb.h"
#include "tests/grid/accessibilitybus.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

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
        // What the path bar and the tab strip show are named buttons, picture-only ones too.
        for (QWidget *bar :
             {static_cast<QWidget *>(panel.Browse()), static_cast<QWidget *>(tabs)}) {
            for (QWidget *shown : bar->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                QAccessibleInterface *button = QAccessible::queryAccessibleInterface(shown);
                if (!shown->isVisible() || !button || button->role() == QAccessible::EditableText)
                    continue;
                QVERIFY2(button->role() == QAccessible::Button
                             && !button->text(QAccessible::Name).isEmpty(),
                         shown->metaObject()->className());
            }
        }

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
