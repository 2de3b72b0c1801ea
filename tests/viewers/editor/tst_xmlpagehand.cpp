// The XML viewer and the XML page beside the real main window, every module registered, on an
// X server of the test's own; keys sent by xdotool into activated windows.
#include "tests/app/handuse.h"

#include "filesystem/tzelvodiskfile.h"
#include "foundation/ui/twidemessageform.h"
#include "mainwindow/tzelvomainform.h"
#include "panel/tzelvolistview.h"
#include "viewers/editor/teditorhandlerform.h"
#include "viewers/editor/txmleditorframe.h"
#include "viewers/tviewerform.h"
#include "viewers/txmlviewerframe.h"
#include "viewers/tzelvoviewers.h"

#include "tests/common/temptree.h"
#include "tests/common/xvfb.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using HandUse::ActiveMessage;
using HandUse::TSteps;

namespace {

// Gives an empty text when no box is open, so it has to be called while the message is still up,
// before the key that closes it.
QString messageText()
{
    TWideMessageForm *box = ActiveMessage();
    const auto *label = box ? box->findChild<QLabel *>(QStringLiteral("Message")) : nullptr;
    return label ? label->text() : QString();
}

// The name box, active with the focus in its text.
bool nameBoxReady()
{
    // Visible is not enough: the keys are real X input and go to whatever has the focus. Typing
    // before the box is active with the focus in its text would send the first letters elsewhere.
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible() || QApplication::activeWindow() != dialog)
        return false;
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("Edit"));
    return edit && QApplication::focusWidget() == edit;
}

} // namespace

// Each case gets a fresh main window from init and loses it in cleanup, so cases share nothing but
// the folder of files.
class TestXMLPageHand : public QObject
{
    Q_OBJECT

    // The editor window with the file in an XML page (as F4 picks it), active, the focus in the
    // tree on the root; null unless it came up so.
    TXMLEditorFrame *openPage(const QString &name, const QByteArray &content)
    {
        const QString path = fTree.file(QStringLiteral("files/") + name, content);
        TEditorHandlerForm *window = TEditorHandlerForm::GetOrCreate();
        // The item stays owned here: DoOpenFile gets the bare pointer, and the object goes away
        // when this function returns.
        const auto item = DiskFileFromPathEx(path);
        if (!window->DoOpenFile(item.get(), false, ooAuto, true))
            return nullptr;
        window->show();
        window->raise();
        window->activateWindow();
        // The 20 seconds are a limit, not a delay; the wait ends as soon as the window is active.
        if (!QTest::qWaitForWindowActive(window, 20000))
            return nullptr;
        // Null when the window picked another kind of page for the file, so a wrong choice fails
        // the case at its first check.
        auto *page = dynamic_cast<TXMLEditorFrame *>(window->ActiveEditor());
        if (!page)
            return nullptr;
        page->XMLTree->setFocus(Qt::OtherFocusReason);
        page->XMLTree->setCurrentIndex(page->Model()->index(0, 0));
        // The focus is checked after settling and not straight after setFocus, because the keys
        // that follow depend on where it ends up.
        if (!HandUse::Settle() || !HandUse::HasFocusWithin(page->XMLTree))
            return nullptr;
        return page;
    }

    // The user clicks back into the tree after a dialog.
    static bool backToTree(TXMLEditorFrame *page)
    {
        // A closed dialog does not have to leave the page's window active, and the next key goes
        // to the active window. The cases therefore call this between a dialog and the next key
        // for the tree.
        page->window()->activateWindow();
        if (!QTest::qWaitForWindowActive(page->window(), 20000))
            return false;
        page->XMLTree->setFocus(Qt::OtherFocusReason);
        return HandUse::Settle();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        fTree.folder(QStringLiteral("other"));
        // The extension is in capitals on purpose, so the viewer has to be found without regard to
        // case. The value with semicolons is there for the list display checked in
        // viewerFromThePanel.
        fTree.file(QStringLiteral("files/a.XML"),
                   "<root><first Value=\"1;2;3\"/><second x=\"y\"/></root>\n");
    }
    void init()
    {
        fForm = HandUse::OpenForm(fTree.path(QStringLiteral("files")),
                                  fTree.path(QStringLiteral("other")));
        QVERIFY(fForm);
    }
    void cleanup()
    {
        GlobalViewers().CloseViewerForms();
        // The window's end asks about changes the case left: they are given up.
        TSteps giveUp({{[] { return ActiveMessage() != nullptr; },
                        [] {
                            // insertByKeys and deleteByKeys end with a modified page, so the
                            // question does come up after them; for an unmodified page this step
                            // just never runs.
                            ActiveMessage()->done(mrNo);
                        }}});
        // The steps above must already be waiting here, because the question blocks this call
        // until it is answered. The main window is closed after the editor window.
        TEditorHandlerForm::FreeInstance();
        HandUse::CloseForm(fForm);
    }

    // F3 on "a.XML": the tree with the focus in it, arrows move, Escape closes.
    void viewerFromThePanel()
    {
        TZelvoListView *list = fForm->List(0);
        const QPoint point = HandUse::ItemPoint(list, QStringLiteral("a.XML"));
        QVERIFY(!point.isNull() && HandUse::Click(point));
        // Confirms that the click landed on the file before F3 acts on it.
        QCOMPARE(HandUse::FocusedName(list), QStringLiteral("a.XML"));
        QVERIFY(HandUse::Keys({QStringLiteral("F3")}));
        QVERIFY(HandUse::WaitFor([] { return GlobalViewers().ViewerForms().size() == 1; }));
        // A guarded pointer, because Escape destroys the form: it then turns null by itself, which
        // is what the last wait of this case looks for.
        QPointer<TViewerForm> form = GlobalViewers().ViewerForms().front();
        QVERIFY(QTest::qWaitForWindowActive(form, 20000));
        auto *frame = form->findChild<TXMLViewerFrame *>();
        QVERIFY(frame);
        // Without the focus in the tree, the Down key below would go somewhere else.
        QVERIFY(HandUse::HasFocusWithin(frame->NodeTreeView));
        QVERIFY(HandUse::Keys({QStringLiteral("Down")}));
        // One Down from the root reaches its first child. The value "1;2;3" is split at the
        // semicolons and shown joined with commas.
        QCOMPARE(frame->NodeTreeView->currentIndex().data().toString(),
                 QStringLiteral("first = 1, 2, 3"));
        // The parts are counted from zero, so the third one, "3", has the number 2.
        QVERIFY(frame->Memo1->toPlainText().contains(QStringLiteral("[2] = \"3\"")));
        QVERIFY(HandUse::Keys({QStringLiteral("Escape")}));
        QVERIFY(HandUse::WaitFor([&form] { return form.isNull(); }));
    }

    // Insert: the name box comes up active with the focus in its text; "1x" is refused, Escape
    // changes nothing, "item" appends and marks the page modified.
    void insertByKeys()
    {
        TXMLEditorFrame *page = openPage(QStringLiteral("ins.xml"), "<root><a/></root>\n");
        QVERIFY(page);
        QStringList refused;
        // The steps are set up before the key is sent and run in order, each once its condition
        // holds. The first types the bad name, the second meets the refusal.
        TSteps steps({{nameBoxReady,
                       [] {
                           HandUse::Type(QStringLiteral("1x"), 20);
                           HandUse::Keys({QStringLiteral("Return")});
                       }},
                      {[] { return ActiveMessage() != nullptr; },
                       [&] {
                           // The text is read before Return, which closes the box and takes the
                           // label with it.
                           refused << messageText();
                           HandUse::Keys({QStringLiteral("Return")});
                       }}});
        QVERIFY(HandUse::Keys({QStringLiteral("Insert")}));
        // Done counts the steps that ran; two means that both the name box and the refusal came
        // up.
        QTRY_COMPARE(steps.Done, 2);
        // Wait until the last box is gone, or the next key could still land in it.
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(refused.size(), 1);
        QVERIFY(refused.first().contains(QStringLiteral("1x")));
        QVERIFY(!page->GetModified());

        QVERIFY(backToTree(page));
        TSteps cancel({{nameBoxReady, [] {
                            HandUse::Keys({QStringLiteral("Escape")});
                        }}});
        QVERIFY(HandUse::Keys({QStringLiteral("Insert")}));
        // Shows that the name box really opened, so the unmodified page is due to Escape and not
        // to a lost key.
        QTRY_COMPARE(cancel.Done, 1);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(!page->GetModified());

        QVERIFY(backToTree(page));
        TSteps add({{nameBoxReady, [] {
                         HandUse::Type(QStringLiteral("item"), 20);
                         HandUse::Keys({QStringLiteral("Return")});
                     }}});
        QVERIFY(HandUse::Keys({QStringLiteral("Insert")}));
        QTRY_COMPARE(add.Done, 1);
        QTRY_VERIFY(page->GetModified());
        const QModelIndex top = page->Model()->index(0, 0);
        QVERIFY(page->XMLTree->isExpanded(top));
        // The new element stands at row 1, after a.
        QCOMPARE(page->Model()->index(1, 0, top).data().toString(), QStringLiteral("item"));
    }

    // Delete: the question comes up active and "y" answers it.
    void deleteByKeys()
    {
        TXMLEditorFrame *page = openPage(QStringLiteral("del.xml"), "<root><a/><b/></root>\n");
        QVERIFY(page);
        // Right opens the root, which is collapsed at first, and Down then moves to its first
        // child.
        QVERIFY(HandUse::Keys({QStringLiteral("Right"), QStringLiteral("Down")}));
        // Makes sure that a is current before Delete is sent, as the node deleted is the current
        // one.
        QTRY_COMPARE(page->XMLTree->currentIndex().data().toString(), QStringLiteral("a"));
        QString asked;
        // Waits for the question to be the active window as well, not just to exist, because the
        // answer is a real key press.
        TSteps answer(
            {{[] { return ActiveMessage() && QApplication::activeWindow() == ActiveMessage(); },
              [&] {
                  asked = messageText();
                  HandUse::Keys({QStringLiteral("y")});
              }}});
        QVERIFY(HandUse::Keys({QStringLiteral("Delete")}));
        QTRY_COMPARE(answer.Done, 1);
        QTRY_VERIFY(page->GetModified());
        QVERIFY(!asked.isEmpty());
        const QModelIndex top = page->Model()->index(0, 0);
        QCOMPARE(page->Model()->rowCount(top), 1);
        // With a gone, b has moved up to row 0.
        QCOMPARE(page->Model()->index(0, 0, top).data().toString(), QStringLiteral("b"));
    }

    // Ctrl+F: the find box active, "abc" Enter selects the next match and closes the box; F3 goes
    // on, Shift+F3 back, and past the last match nothing stays selected.
    void findByKeys()
    {
        TXMLEditorFrame *page
            = openPage(QStringLiteral("find.xml"),
                       "<root><ABC/><x k=\"xabcx\"><deep>aBc</deep></x><y/></root>\n");
        QVERIFY(page);
        auto current = [page] {
            return page->XMLTree->currentIndex().data().toString();
        };
        // The find box belongs to the page, so it is watched directly and not through the active
        // modal widget, as the name box is.
        TSteps find({{[page] {
                          return page->FindDialog1->isVisible()
                                 && QApplication::activeWindow() == page->FindDialog1
                                 && QApplication::focusWidget() == page->FindText;
                      },
                      [] {
                          HandUse::Type(QStringLiteral("abc"), 20);
                          HandUse::Keys({QStringLiteral("Return")});
                      }}});
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+f")}));
        QTRY_COMPARE(find.Done, 1);
        QTRY_COMPARE(current(), QStringLiteral("ABC"));
        // The box is hidden, not destroyed, and its text remains for the F3 searches below.
        QVERIFY(!page->FindDialog1->isVisible());
        QVERIFY(backToTree(page));
        QVERIFY(HandUse::Keys({QStringLiteral("F3")}));
        QTRY_COMPARE(current(), QStringLiteral("x"));
        QVERIFY(HandUse::Keys({QStringLiteral("F3")}));
        QTRY_COMPARE(current(), QStringLiteral("deep"));
        QVERIFY(HandUse::Keys({QStringLiteral("shift+F3")}));
        QTRY_COMPARE(current(), QStringLiteral("x"));
        // The first F3 goes from x back to deep, the second past the last match.
        QVERIFY(HandUse::Keys({QStringLiteral("F3"), QStringLiteral("F3")}));
        QTRY_VERIFY(!page->XMLTree->currentIndex().isValid());
        QVERIFY(page->XMLTree->selectionModel()->selectedIndexes().isEmpty());
    }

private:
    // Declared before the main window, so it is destroyed after it and the folder outlives the
    // window that shows it.
    TempTree fTree;
    std::unique_ptr<TZelvoMainForm> fForm;
};

ZELVO_OWN_DISPLAY_LEAKS

int main(int argc, char **argv)
{
    // The test object is built inside the callback, so nothing of the test exists before
    // RunOnOwnDisplay calls it. The result of qExec is handed back and is zero when no case
    // failed.
    return HandUse::RunOnOwnDisplay(argc, argv, [argc, argv] {
        TestXMLPageHand test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_xmlpagehand.moc"
