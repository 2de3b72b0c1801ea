// The editor window as a user meets it, beside the real main window with every module
// registered, on an X server of the test's own; keys and clicks sent by xdotool. Pages of the
// test's own stand in for the editor pages: Escape, the search dialog asked by a page, and the
// program's end with unsaved changes.
#include "tests/app/handuse.h"
#include "tests/viewers/editor/editorwindowtestpage.h"

#include "filesystem/tzelvodiskfile.h"
#include "foundation/languages.h"
#include "foundation/ui/twidemessageform.h"
#include "mainwindow/tzelvomainform.h"
#include "panel/tzelvolistview.h"
#include "viewers/editor/ttextsearchsettings.h"

#include "tests/common/temptree.h"
#include "tests/common/xvfb.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

// Runs step once, from the event loop, as soon as ready answers true: the steps that act in a
// modal dialog run inside the dialog's own loop.
class TWhenReady : public QObject
{
public:
    TWhenReady(std::function<bool()> ready, std::function<void()> step)
        : fReady(std::move(ready))
        , fStep(std::move(step))
    {
        connect(&fTimer, &QTimer::timeout, this, [this] {
            if (fDone || !fReady())
                return;
            fDone = true;
            fTimer.stop();
            fStep();
        });
        fTimer.start(20);
    }
    bool Done() const { return fDone; }

private:
    std::function<bool()> fReady;
    std::function<void()> fStep;
    QTimer fTimer;
    bool fDone = false;
};

QDialog *activeDialog(const char *name)
{
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    return dialog && dialog->isVisible() && dialog->objectName() == QLatin1String(name)
                   && QApplication::activeWindow() == dialog
               ? dialog
               : nullptr;
}

TTestEditorPage *activePage(TEditorHandlerForm *window)
{
    return window ? dynamic_cast<TTestEditorPage *>(window->ActiveEditor()) : nullptr;
}

// The page's search as a text page runs it: the shared settings through the search dialog.
void searchLikeATextPage(TTestEditorPage *page)
{
    TTextSearchSettings &settings = SharedSearchSettings();
    if (ExecuteTextSearchDialog(page, settings, false, true))
        page->Searches << settings.SearchText;
}

} // namespace

class TestEditorWindowHand : public QObject
{
    Q_OBJECT

    // The editor window with a page for each name, shown in front of the main window, active,
    // the focus in the active page; null unless it came up so.
    TEditorHandlerForm *openEditor(const QStringList &names, bool readOnly)
    {
        TEditorHandlerForm *window = TEditorHandlerForm::GetOrCreate();
        for (const QString &name : names) {
            const auto item = DiskFileFromPathEx(fTree.file(QStringLiteral("files/") + name, "t"));
            if (!window->DoOpenFile(item.get(), readOnly, ooAuto, true))
                return nullptr;
        }
        window->show();
        window->raise();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window, 20000))
            return nullptr;
        TTestEditorPage *page = activePage(window);
        if (!page)
            return nullptr;
        page->Text->setFocus(Qt::OtherFocusReason);
        if (!HandUse::Settle() || !HandUse::HasFocusWithin(page))
            return nullptr;
        return window;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        fTree.folder(QStringLiteral("other"));
        fTree.file(QStringLiteral("files/list.txt"), "x");
        fTree.file(QStringLiteral("files/zz.txt"), "x");
    }
    void init()
    {
        TTestEditorPage::Reset();
        TTestEditorPage::Register({ooText, ooHex});
        SharedSearchSettings() = TTextSearchSettings();
        fForm = HandUse::OpenForm(fTree.path(QStringLiteral("files")),
                                  fTree.path(QStringLiteral("other")));
        QVERIFY(fForm);
    }
    void cleanup()
    {
        // Gone before the main window closes: that close would ask its pages.
        TEditorHandlerForm::FreeInstance();
        QTRY_COMPARE(TTestEditorPage::Live, 0);
        HandUse::CloseForm(fForm);
        TTestEditorPage::Register({});
    }

    // Escape with the focus in a page: pages opened for viewing close one per press and the
    // window with the last; a window with a page opened for editing is minimised; once Exit was
    // refused by a save question, Escape closes pages instead.
    void escape_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("exitFirst");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("viewer pages") << true << false << "closes";
        QTest::newRow("edit pages, EscapeMinimize") << false << false << "minimises";
        QTest::newRow("edit pages after a refused Exit") << false << true << "closes";
    }
    void escape()
    {
        QFETCH(bool, readOnly);
        QFETCH(bool, exitFirst);
        QFETCH(QString, outcome);
        QPointer<TEditorHandlerForm> window
            = openEditor({QStringLiteral("a.txt"), QStringLiteral("b.txt")}, readOnly);
        QVERIFY(window);
        QVERIFY(window->MinimizeOnEscape());
        if (exitFirst) {
            // "a.txt" has changes and the question is cancelled: the window stays.
            dynamic_cast<TTestEditorPage *>(window->GetEditor(0))->SetModified(true);
            TTestEditorPage::Config.Answer = TTestEditorPage::TAnswer::Cancel;
            window->actFileExit->trigger();
            QVERIFY(window && window->isVisible());
            QCOMPARE(TTestEditorPage::Calls(QStringLiteral("AskSaveChanges"), "a.txt"), 1);
            QVERIFY(!window->MinimizeOnEscape());
        }

        QVERIFY(HandUse::Keys({QStringLiteral("Escape")}));
        if (outcome == u"minimises") {
            QTRY_VERIFY(window->isMinimized());
            QCOMPARE(window->EditorCount(), 2);
            return;
        }
        QTRY_COMPARE(window->EditorCount(), 1);
        QVERIFY(!window->isMinimized());
        QCOMPARE(activePage(window)->Name, QStringLiteral("a.txt"));
        if (exitFirst)
            return;
        // The last page closes the window.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window, 20000));
        QVERIFY(HandUse::Keys({QStringLiteral("Escape")}));
        QTRY_VERIFY(!window);
        QCOMPARE(TEditorHandlerForm::Instance(), nullptr);
    }

    // Ctrl+F in a page opens its search dialog active, over the editor window, with the typed
    // text in it; Enter hands the search to the page. Escape closes only the dialog and changes
    // nothing.
    void searchDialog()
    {
        TTestEditorPage::Config.OnFind = searchLikeATextPage;
        QPointer<TEditorHandlerForm> window = openEditor({QStringLiteral("find.txt")}, false);
        QVERIFY(window);
        TTestEditorPage *page = activePage(window);

        QStringList seen;
        TWhenReady enter(
            [] { return activeDialog("TextSearchDialog"); },
            [&] {
                QDialog *dialog = activeDialog("TextSearchDialog");
                if (dialog->windowHandle()->transientParent() == window->windowHandle())
                    seen << QStringLiteral("over the editor");
                if (HandUse::HasFocusWithin(
                        dialog->findChild<QComboBox *>(QStringLiteral("cbSearchText"))))
                    seen << QStringLiteral("search text focused");
                HandUse::Type(QStringLiteral("needle"), 20);
                HandUse::Keys({QStringLiteral("Return")});
            });
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+f")}));
        QTRY_VERIFY(enter.Done());
        QTRY_COMPARE(page->Searches, QStringList{"needle"});
        QCOMPARE(seen, (QStringList{"over the editor", "search text focused"}));
        QCOMPARE(SharedSearchSettings().SearchText, QStringLiteral("needle"));

        // The same again, typed and then escaped. Where the X focus goes after a dialog is the
        // window manager's choice: the user clicks back into the editor.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window, 20000));
        page->Text->setFocus(Qt::OtherFocusReason);
        TWhenReady escape([] { return activeDialog("TextSearchDialog"); },
                          [&] {
                              HandUse::Type(QStringLiteral("other"), 20);
                              HandUse::Keys({QStringLiteral("Escape")});
                          });
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+f")}));
        QTRY_VERIFY(escape.Done());
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(TTestEditorPage::Calls(QStringLiteral("ExecFind")), 2);
        QCOMPARE(page->Searches, QStringList{"needle"});
        QCOMPARE(SharedSearchSettings().SearchText, QStringLiteral("needle"));
        QCOMPARE(SharedSearchSettings().SearchTextHistory, QStringLiteral("needle"));
        // The Escape was the dialog's alone: the editor window kept its page and its place.
        QVERIFY(window && window->isVisible() && !window->isMinimized());
        QCOMPARE(window->EditorCount(), 1);
    }

    // Closing the main window with a modified page in the editor asks first, the question active
    // over the editor window: Cancel keeps both windows, No closes both.
    void mainWindowCloseAsks_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("closed");
        QTest::newRow("Cancel") << "Cancel" << false;
        QTest::newRow("No") << "No" << true;
    }
    void mainWindowCloseAsks()
    {
        QFETCH(QString, button);
        QFETCH(bool, closed);
        QPointer<TEditorHandlerForm> window
            = openEditor({QStringLiteral("a.txt"), QStringLiteral("b.txt")}, false);
        QVERIFY(window);
        dynamic_cast<TTestEditorPage *>(window->GetEditor(0))->SetModified(true);
        TTestEditorPage::Config.Answer = TTestEditorPage::TAnswer::AskUser;
        // The editor behind the main window: the question must come to the front with it.
        fForm->raise();
        fForm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fForm.get(), 20000));

        QStringList seen;
        TWhenReady answer(
            [] {
                auto *dialog = qobject_cast<TWideMessageForm *>(QApplication::activeModalWidget());
                return dialog && dialog->isVisible() && QApplication::activeWindow() == dialog;
            },
            [&] {
                auto *dialog = qobject_cast<TWideMessageForm *>(QApplication::activeModalWidget());
                if (dialog->windowHandle()->transientParent() == window->windowHandle())
                    seen << QStringLiteral("over the editor");
                seen << dialog->findChild<QLabel *>(QStringLiteral("Message"))->text();
                for (QPushButton *push : dialog->findChildren<QPushButton *>()) {
                    if (push->text().remove(u'&') == button)
                        HandUse::Click(push->mapToGlobal(push->rect().center()));
                }
            });
        const bool mainClosed = fForm->close();
        QVERIFY(answer.Done());
        QCOMPARE(seen, (QStringList{"over the editor", "Save changes to a.txt?"}));
        QCOMPARE(mainClosed, closed);
        QCOMPARE(fForm->isVisible(), !closed);
        if (closed) {
            QTRY_VERIFY(!window);
            QCOMPARE(TEditorHandlerForm::Instance(), nullptr);
            // Freed without a second question, the pages still closed as on any end.
            QCOMPARE(TTestEditorPage::Calls(QStringLiteral("AskSaveChanges"), "a.txt"), 1);
            QCOMPARE(TTestEditorPage::Calls(QStringLiteral("Close")), 2);
        } else {
            QVERIFY(window && window->isVisible());
            QCOMPARE(window->EditorCount(), 2);
        }
    }

    // Ctrl+Shift+F4 with two of three pages modified asks once, over the editor window, listing
    // the two: Enter saves both (Save all is the default), d discards both, Escape keeps all. A
    // save that fails keeps every page, the failed one in front.
    void severalModifiedAskedOnce_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("saveWorks");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("Enter: Save all") << "Return" << true << "saved";
        QTest::newRow("d: Discard all") << "d" << true << "discarded";
        QTest::newRow("Escape: Cancel") << "Escape" << true << "kept";
        QTest::newRow("Enter: Save all, a save fails") << "Return" << false << "failed";
    }
    void severalModifiedAskedOnce()
    {
        QFETCH(QString, key);
        QFETCH(bool, saveWorks);
        QFETCH(QString, outcome);
        TTestEditorPage::Config.SaveResult = saveWorks;
        QPointer<TEditorHandlerForm> window = openEditor(
            {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")}, false);
        QVERIFY(window);
        dynamic_cast<TTestEditorPage *>(window->GetEditor(0))->SetModified(true);
        dynamic_cast<TTestEditorPage *>(window->GetEditor(2))->SetModified(true);
        TTestEditorPage::Config.Answer = TTestEditorPage::TAnswer::AskUser;

        QStringList seen;
        HandUse::TSteps steps(
            {{[] { return HandUse::ActiveMessage() != nullptr; },
              [&] {
                  TWideMessageForm *box = HandUse::ActiveMessage();
                  if (box->windowHandle()->transientParent() == window->windowHandle())
                      seen << QStringLiteral("over the editor");
                  seen << box->findChild<QLabel *>(QStringLiteral("Message"))->text();
                  HandUse::Keys({key});
              }}});
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+shift+F4")}));
        QTRY_COMPARE(steps.Done, 1);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0], QStringLiteral("over the editor"));
        const QString files = fTree.path(QStringLiteral("files/a.txt")) + u'\n'
                              + fTree.path(QStringLiteral("files/c.txt"));
        QVERIFY2(seen[1].endsWith(files), qPrintable(seen[1]));
        if (outcome == u"kept" || outcome == u"failed") {
            QCOMPARE(window->EditorCount(), 3);
            QCOMPARE(TTestEditorPage::Calls(QStringLiteral("ExecSave")),
                     outcome == u"kept" ? 0 : 1);
            QCOMPARE(TTestEditorPage::Calls(QStringLiteral("DiscardChanges")), 0);
            if (outcome == u"failed")
                QCOMPARE(activePage(window)->Name, QStringLiteral("a.txt"));
            return;
        }
        QTRY_COMPARE(window->EditorCount(), 0);
        const QString done
            = outcome == u"saved" ? QStringLiteral("ExecSave") : QStringLiteral("DiscardChanges");
        QCOMPARE(TTestEditorPage::Calls(done, QStringLiteral("a.txt")), 1);
        QCOMPARE(TTestEditorPage::Calls(done, QStringLiteral("c.txt")), 1);
        QCOMPARE(TTestEditorPage::Calls(done, QStringLiteral("b.txt")), 0);
    }

    // The tab popup opened by a right click on the tab row beside the tabs: "Close all other
    // pages" there closes every page.
    void tabPopupBesideTheTabs()
    {
        QPointer<TEditorHandlerForm> window
            = openEditor({QStringLiteral("a.txt"), QStringLiteral("b.txt")}, false);
        QVERIFY(window);
        const QTabBar *bar = window->pctrlMain->tabBar();
        const QRect last = bar->tabRect(bar->count() - 1);
        const QPoint beside = bar->mapToGlobal(QPoint(last.right() + 30, last.center().y()));
        QVERIFY(!window->pnlTools->geometry().contains(window->pctrlMain->mapFromGlobal(beside)));
        QVERIFY(HandUse::Click(beside, 3));
        QTRY_VERIFY(window->pmnuTabs->isVisible());
        const QRect item = window->pmnuTabs->actionGeometry(window->Close2);
        QVERIFY(HandUse::Click(window->pmnuTabs->mapToGlobal(item.center())));
        QTRY_COMPARE(window->EditorCount(), 0);
        QCOMPARE(TTestEditorPage::Calls(QStringLiteral("AskSaveChanges")), 2);
    }

    // "Locate file" on a tab shows the page's file in the main window's active panel.
    void locateFile()
    {
        QPointer<TEditorHandlerForm> window
            = openEditor({QStringLiteral("zz.txt"), QStringLiteral("b.txt")}, false);
        QVERIFY(window);
        TZelvoListView *list = fForm->ActiveList();
        QVERIFY(HandUse::FocusedName(list) != u"zz.txt");
        const QTabBar *bar = window->pctrlMain->tabBar();
        QVERIFY(HandUse::Click(bar->mapToGlobal(bar->tabRect(0).center()), 3));
        QTRY_VERIFY(window->pmnuTabs->isVisible());
        const QRect item = window->pmnuTabs->actionGeometry(window->Locatefile1);
        QVERIFY(HandUse::Click(window->pmnuTabs->mapToGlobal(item.center())));
        QTRY_COMPARE(HandUse::FocusedName(list), QStringLiteral("zz.txt"));
        QCOMPARE(window->EditorCount(), 2);
    }

    // Three tabs, one modified, the caret and state of the active page in the status bar; saved
    // as a picture when ZELVO_EDITOR_SHOT names a file.
    void threeTabsPicture()
    {
        QPointer<TEditorHandlerForm> window = openEditor(
            {QStringLiteral("readme.txt"), QStringLiteral("notes.txt"), QStringLiteral("todo.txt")},
            false);
        QVERIFY(window);
        auto *notes = dynamic_cast<TTestEditorPage *>(window->GetEditor(1));
        auto *todo = dynamic_cast<TTestEditorPage *>(window->GetEditor(2));
        notes->Text->setPlainText(QStringLiteral("Buy milk\nCall the plumber\n"));
        todo->Text->setPlainText(QStringLiteral("1. Write the report\n2. Send it\n"));
        todo->SetModified(true);
        todo->SetCaret(QPoint(4, 2), QStringLiteral("Insert"));
        QCOMPARE(window->StatusPanels[0]->text(), QStringLiteral("      2:  4 "));
        QCOMPARE(window->StatusPanels[1]->text(), GetLangText(40294));
        QCOMPARE(window->StatusPanels[2]->text(), QStringLiteral("Insert"));
        const QImage modified = window->pctrlMain->tabIcon(2).pixmap(16).toImage();
        QVERIFY(!modified.isNull());
        QVERIFY(modified != window->pctrlMain->tabIcon(1).pixmap(16).toImage());
        QCOMPARE(window->pctrlMain->tabText(1), QStringLiteral("notes.txt"));
        QCOMPARE(window->windowTitle(), GetLangText(40282));
        if (const QByteArray shot = qgetenv("ZELVO_EDITOR_SHOT"); !shot.isEmpty()) {
            QVERIFY(HandUse::Settle());
            QVERIFY(window->grab().save(QString::fromLocal8Bit(shot)));
        }
    }

private:
    TempTree fTree;
    std::unique_ptr<TZelvoMainForm> fForm;
};

ZELVO_OWN_DISPLAY_LEAKS

int main(int argc, char **argv)
{
    return HandUse::RunOnOwnDisplay(argc, argv, [argc, argv] {
        TestEditorWindowHand test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "moc_editorwindowtestpage.cpp"
#include "tst_editorwindowhand.moc"
