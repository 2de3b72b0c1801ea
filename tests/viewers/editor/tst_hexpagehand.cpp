// The hex page in the real editor window beside the real main window, every module registered,
// on an X server of the test's own; keys sent by xdotool as a user presses them.
#include "tests/app/handuse.h"

#include "foundation/languages.h"
#include "foundation/ui/twidemessageform.h"
#include "mainwindow/tzelvomainform.h"
#include "panel/tzelvolistview.h"
#include "viewers/editor/teditorhandlerform.h"
#include "viewers/editor/thexeditorform.h"
#include "viewers/editor/ttextsearchsettings.h"
#include "viewers/hex/thexeditor.h"
#include "viewers/hex/thexeditordata.h"
#include "viewers/itemfetch.h"
#include "viewers/tzelvoviewers.h"

#include "tests/common/temptree.h"
#include "tests/common/xvfb.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using HandUse::ActiveDialog;
using HandUse::ActiveMessage;
using HandUse::Keys;
using HandUse::TSteps;
using HandUse::WaitFor;

namespace {

THexEditorForm *activeHexPage()
{
    TEditorHandlerForm *window = TEditorHandlerForm::Instance();
    return window ? dynamic_cast<THexEditorForm *>(window->ActiveEditor()) : nullptr;
}

// 5 MB without text: "MZ" at 0x100, 0x2000 and 0x4000, zeros and a counting pattern between.
QByteArray binaryOf(qint64 size)
{
    QByteArray bytes(int(size), '\0');
    for (int i = 0x8000; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 + 1);
    for (const int at : {0x100, 0x2000, 0x4000})
        bytes.replace(at, 2, "MZ");
    return bytes;
}

} // namespace

class TestHexPageHand : public QObject
{
    Q_OBJECT

    bool focusItem(const QString &name)
    {
        TZelvoListView *list = fForm->ActiveList();
        const QPoint point = HandUse::ItemPoint(list, name);
        return !point.isNull() && HandUse::Click(point) && HandUse::FocusedName(list) == name;
    }
    // The editor window up and active with the keyboard in its hex page.
    THexEditorForm *activePage()
    {
        THexEditorForm *page = nullptr;
        if (!WaitFor([&page] {
                TEditorHandlerForm *window = TEditorHandlerForm::Instance();
                page = activeHexPage();
                return window && window->isActiveWindow() && page
                       && HandUse::HasFocusWithin(page->HexEditor1);
            }))
            return nullptr;
        return HandUse::Settle() ? page : nullptr;
    }
    // Back in the page after a dialog: where the focus goes then is the window manager's choice.
    bool backInThePage(THexEditorForm *page)
    {
        page->window()->activateWindow();
        if (!QTest::qWaitForWindowActive(page->window(), 20000))
            return false;
        page->HexEditor1->setFocus(Qt::OtherFocusReason);
        return HandUse::Settle();
    }
    QString statePanel() const { return TEditorHandlerForm::Instance()->StatusPanels[2]->text(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        fTree.file(QStringLiteral("files/a.bin"), binaryOf(5 * 1024 * 1024));
        fTree.file(QStringLiteral("files/b.bin"), QByteArray("\x00xAyAz\x01", 7));
        fTree.folder(QStringLiteral("other"));
    }
    void init()
    {
        THexEditorForm::HexSearchSettings() = TTextSearchSettings();
        fForm = HandUse::OpenForm(fTree.path(QStringLiteral("files")),
                                  fTree.path(QStringLiteral("other")));
        QVERIFY(fForm);
    }
    void cleanup()
    {
        if (THexEditorForm *page = activeHexPage())
            page->HexEditor1->Data()->SetModified(false);
        TEditorHandlerForm::FreeInstance();
        GlobalViewers().CloseViewerForms();
        HandUse::CloseForm(fForm);
        QTRY_COMPARE(PendingItemTransfers(), 0);
    }

    // F3 views a binary file in the hex page: typing, Backspace, Delete, Ctrl+H and Ctrl+Z change
    // nothing.
    void viewReadOnly()
    {
        QVERIFY(focusItem(QStringLiteral("a.bin")));
        QVERIFY(Keys({QStringLiteral("F3")}));
        THexEditorForm *page = activePage();
        QVERIFY(page);
        QVERIFY(GlobalViewers().ViewerForms().empty());
        QCOMPARE(page->HexEditor1->Data()->DataSize(), 5 * 1024 * 1024);
        QCOMPARE(statePanel(), GetLangText(40228));
        TSteps none({});
        QVERIFY(HandUse::Type(QStringLiteral("41"), 20));
        QVERIFY(Keys({QStringLiteral("BackSpace"),
                      QStringLiteral("Delete"),
                      QStringLiteral("ctrl+Delete"),
                      QStringLiteral("ctrl+h"),
                      QStringLiteral("ctrl+z")}));
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!page->GetModified());
        QCOMPARE(page->HexEditor1->Data()->GetMemory(0), quint8(0));
    }

    // Shift+F4 edits it: typing marks the tab, Insert switches the state, Tab goes to the
    // characters with the keyboard still in the control, Ctrl+Z undoes; Ctrl+F "4D 5A" selects
    // the bytes, F3 the next, Shift+F3 the one before.
    void editAndSearch()
    {
        QVERIFY(focusItem(QStringLiteral("a.bin")));
        QVERIFY(Keys({QStringLiteral("shift+F4")}));
        THexEditorForm *page = activePage();
        QVERIFY(page);
        THexEditorData *data = page->HexEditor1->Data();
        QCOMPARE(statePanel(), GetLangText(40277));
        QVERIFY(HandUse::Type(QStringLiteral("41"), 20));
        QCOMPARE(data->GetMemory(0), quint8(0x41));
        QVERIFY(page->GetModified());
        QWidget *sheet = page->parentWidget();
        QTRY_COMPARE(sheet->property("zelvoModifiedImage").toInt(), 1);

        QVERIFY(Keys({QStringLiteral("Insert")}));
        QTRY_COMPARE(statePanel(), GetLangText(40276));
        QVERIFY(Keys({QStringLiteral("Insert")}));
        QTRY_COMPARE(statePanel(), GetLangText(40277));
        QVERIFY(Keys({QStringLiteral("Tab")}));
        QVERIFY(page->HexEditor1->InCharField());
        QVERIFY(HandUse::HasFocusWithin(page->HexEditor1));
        QVERIFY(Keys({QStringLiteral("Tab")}));
        QVERIFY(!page->HexEditor1->InCharField());

        // Each digit was a step of its own.
        QVERIFY(Keys({QStringLiteral("ctrl+z")}));
        QCOMPARE(data->GetMemory(0), quint8(0x40));
        QVERIFY(Keys({QStringLiteral("ctrl+z")}));
        QCOMPARE(data->GetMemory(0), quint8(0));
        QVERIFY(!page->GetModified());

        TSteps steps({{[] { return ActiveDialog("TextSearchDialog"); },
                       [] {
                           HandUse::Type(QStringLiteral("4D 5A"), 20);
                           HandUse::Keys({QStringLiteral("Return")});
                       }}});
        QVERIFY(Keys({QStringLiteral("ctrl+f")}));
        QTRY_COMPARE(steps.Done, 1);
        QTRY_COMPARE(data->SelFirst(), 0x100);
        QCOMPARE(data->SelLast(), 0x101);
        // A search of more than a megabyte runs on a worker; on a busy machine its box with
        // Cancel comes up and takes the keys until it goes.
        for (const auto &[key, at] :
             {std::pair{"F3", 0x2000}, {"F3", 0x4000}, {"shift+F3", 0x2000}}) {
            QVERIFY(backInThePage(page));
            QVERIFY(Keys({QLatin1String(key)}));
            QTRY_COMPARE(data->SelFirst(), qint64(at));
            QTRY_VERIFY(!QApplication::activeModalWidget());
        }
        QVERIFY(GlobalViewers().ViewerForms().empty());
    }

    // Insert on the second digit of the byte 00, "B" "B" typed as a user types capitals: a new
    // byte BB before it, the cursor on the 00; Ctrl+Z takes the whole byte back.
    void insertTwoDigits()
    {
        QVERIFY(focusItem(QStringLiteral("b.bin")));
        QVERIFY(Keys({QStringLiteral("shift+F4")}));
        THexEditorForm *page = activePage();
        QVERIFY(page);
        THexEditorData *data = page->HexEditor1->Data();
        const QByteArray before("\x00xAyAz\x01", 7);
        QCOMPARE(data->AsText(), before);
        QVERIFY(Keys({QStringLiteral("Right"), QStringLiteral("Insert")}));
        QTRY_COMPARE(statePanel(), GetLangText(40276));
        QCOMPARE(data->CursorByte(), 0);
        QCOMPARE(data->CursorDigit(), 1);

        QVERIFY(HandUse::Type(QStringLiteral("BB"), 20));
        QCOMPARE(data->AsText(), QByteArray("\xBB") + before);
        QCOMPARE(data->CursorByte(), 1);
        QCOMPARE(data->CursorDigit(), 0);
        QVERIFY(!data->HasSelection());
        QVERIFY(page->GetModified());

        QVERIFY(Keys({QStringLiteral("ctrl+z")}));
        QCOMPARE(data->AsText(), before);
        QVERIFY(!page->GetModified());
    }

    // Ctrl+H of a one-byte pattern by a text holding it, Yes to all: each match once, then done.
    // Closed modified, n discards the changes and the work file.
    void replaceAndClose()
    {
        QVERIFY(focusItem(QStringLiteral("b.bin")));
        QVERIFY(Keys({QStringLiteral("shift+F4")}));
        THexEditorForm *page = activePage();
        QVERIFY(page);
        THexEditorForm::HexSearchSettings().SearchText = QStringLiteral("A");
        THexEditorForm::HexSearchSettings().ReplaceText = QStringLiteral("AB");
        THexEditorForm::HexSearchSettings().SearchCaseSensitive = true;
        QStringList asked;
        TSteps steps({{[] { return ActiveDialog("TextReplaceDialog"); },
                       [] {
                           HandUse::Keys({QStringLiteral("Return")});
                       }},
                      {[] { return ActiveMessage() != nullptr; },
                       [&asked] {
                           asked << ActiveMessage()->findChild<QLabel *>("Message")->text();
                           ActiveMessage()->done(mrYesToAll);
                       }}});
        QVERIFY(Keys({QStringLiteral("ctrl+h")}));
        QTRY_COMPARE(steps.Done, 2);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(asked, QStringList{QStringLiteral("Replace this occurrence of \"A\"?")});
        QCOMPARE(page->HexEditor1->Data()->AsText(), QByteArray("\x00xAByABz\x01", 9));

        const QString work = page->HexEditor1->Data()->WorkFileName();
        QVERIFY(QFile::exists(work));
        QVERIFY(backInThePage(page));
        QPointer<TEditorHandlerForm> window = TEditorHandlerForm::Instance();
        TSteps question({{[] { return ActiveMessage() != nullptr; },
                          [] {
                              HandUse::Keys({QStringLiteral("n")});
                          }}});
        QVERIFY(Keys({QStringLiteral("ctrl+F4")}));
        QTRY_COMPARE(question.Done, 1);
        QTRY_VERIFY(!window || window->EditorCount() == 0);
        QTRY_VERIFY(!QFile::exists(work));
        QFile file(fTree.path(QStringLiteral("files/b.bin")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("\x00xAyAz\x01", 7));
    }

private:
    TempTree fTree;
    std::unique_ptr<TZelvoMainForm> fForm;
};

ZELVO_OWN_DISPLAY_LEAKS

int main(int argc, char **argv)
{
    return HandUse::RunOnOwnDisplay(argc, argv, [argc, argv] {
        TestHexPageHand test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_hexpagehand.moc"
