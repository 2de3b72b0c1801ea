// The text page in the real editor window beside the real main window, every module registered,
// on an X server of the test's own; keys and clicks sent by xdotool, the clipboard read back by
// xclip as another program would.
#include "tests/app/handuse.h"

#include "filesystem/tzelvodiskfile.h"
#include "foundation/languages.h"
#include "foundation/ui/twidemessageform.h"
#include "mainwindow/tzelvomainform.h"
#include "viewers/editor/teditorform.h"
#include "viewers/editor/teditorhandlerform.h"
#include "viewers/editor/ttextsearchsettings.h"
#include "viewers/tzelvoviewers.h"

#include "tests/common/temptree.h"
#include "tests/common/xvfb.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWindow>

using HandUse::ActiveDialog;
using HandUse::ActiveMessage;
using HandUse::TSteps;

namespace {

// The message box that is active, or null.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// What xclip reads from the clipboard in that format. Our process serves the clipboard, so the
// event loop runs meanwhile.
QByteArray clipboardAs(const QString &target)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"),
                 QStringLiteral("-selection"),
                 QStringLiteral("clipboard"),
                 QStringLiteral("-t"),
                 target});
    if (!xclip.waitForStarted(60000))
        return "<no xclip>";
    HandUse::WaitFor([&xclip] { return xclip.state() == QProcess::NotRunning; }, 60000);
    return xclip.readAllStandardOutput();
}

} // namespace

class TestEditorPageHand : public QObject
{
    Q_OBJECT

    // The editor window with the file open in a text page, in front of the main window, active,
    // the focus in the text; null unless it came up so.
    TEditorForm *openPage(const QString &name, const QByteArray &content)
    {
        const QString path = fTree.file(QStringLiteral("files/") + name, content);
        TEditorHandlerForm *window = TEditorHandlerForm::GetOrCreate();
        const auto item = DiskFileFromPathEx(path);
        if (!window->DoOpenFile(item.get(), false, ooText, true))
            return nullptr;
        window->show();
        window->raise();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window, 20000))
            return nullptr;
        auto *page = dynamic_cast<TEditorForm *>(window->ActiveEditor());
        if (!page)
            return nullptr;
        page->SynEditor->setFocus(Qt::OtherFocusReason);
        if (!HandUse::Settle() || !HandUse::HasFocusWithin(page->SynEditor))
            return nullptr;
        return page;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        fTree.folder(QStringLiteral("other"));
        fTree.file(QStringLiteral("files/list.txt"), "x");
    }
    void init()
    {
        SharedSearchSettings() = TTextSearchSettings();
        fForm = HandUse::OpenForm(fTree.path(QStringLiteral("files")),
                                  fTree.path(QStringLiteral("other")));
        QVERIFY(fForm);
    }
    void cleanup()
    {
        // A failed case may leave changes: the window's end would ask about them.
        if (TEditorHandlerForm *window = TEditorHandlerForm::Instance()) {
            for (int i = 0; i < window->EditorCount(); ++i) {
                if (auto *page = dynamic_cast<TEditorForm *>(window->GetEditor(i)))
                    page->SynEditor->setModified(false);
            }
        }
        TEditorHandlerForm::FreeInstance();
        HandUse::CloseForm(fForm);
    }

    // Ctrl+H over three matches, the questions answered y, n and Escape: the first alone is
    // replaced, and one Ctrl+Z brings it back.
    void replaceAnswered()
    {
        TEditorForm *page = openPage(QStringLiteral("three.txt"), "cat cat cat\n");
        QVERIFY(page);
        SharedSearchSettings().SearchText = QStringLiteral("cat");
        SharedSearchSettings().ReplaceText = QStringLiteral("dog");
        QStringList asked;
        const auto message = [] {
            return ActiveMessage() != nullptr;
        };
        const auto note = [&asked] {
            asked << ActiveMessage()->findChild<QLabel *>(QStringLiteral("Message"))->text();
        };
        TSteps steps({{[] { return ActiveDialog("TextReplaceDialog"); },
                       [] {
                           HandUse::Keys({QStringLiteral("Return")});
                       }},
                      {message,
                       [&] {
                           note();
                           HandUse::Keys({QStringLiteral("y")});
                       }},
                      {message,
                       [&] {
                           note();
                           HandUse::Keys({QStringLiteral("n")});
                       }},
                      {message, [&] {
                           note();
                           HandUse::Keys({QStringLiteral("Escape")});
                       }}});
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+h")}));
        QTRY_COMPARE(steps.Done, 4);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(asked, QStringList(3, QStringLiteral("Replace this occurrence of \"cat\"?")));
        QCOMPARE(page->SynEditor->text(), QStringLiteral("dog cat cat\n"));

        // Where the focus goes after a dialog is the window manager's choice: the user clicks
        // back into the editor.
        page->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page->window(), 20000));
        page->SynEditor->setFocus(Qt::OtherFocusReason);
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+z")}));
        QCOMPARE(page->SynEditor->text(), QStringLiteral("cat cat cat\n"));
        QVERIFY(!page->GetModified());
    }

    // Ctrl+F, the text typed and Enter select the match; F3 repeats the search in the page and
    // opens no viewer. Shift+Enter inserts nothing.
    void findAndRepeat()
    {
        TEditorForm *page = openPage(QStringLiteral("find.txt"), "alpha beta gamma beta\n");
        QVERIFY(page);
        TSteps steps({{[] { return ActiveDialog("TextSearchDialog"); },
                       [] {
                           HandUse::Type(QStringLiteral("beta"), 20);
                           HandUse::Keys({QStringLiteral("Return")});
                       }}});
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+f")}));
        QTRY_COMPARE(steps.Done, 1);
        QTRY_COMPARE(page->SynEditor->selectedText(), QStringLiteral("beta"));
        int line = 0, from = 0, lineTo = 0, to = 0;
        page->SynEditor->getSelection(&line, &from, &lineTo, &to);
        QCOMPARE(from, 6);

        // Where the focus goes after a dialog is the window manager's choice: the user clicks
        // back into the editor.
        page->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page->window(), 20000));
        page->SynEditor->setFocus(Qt::OtherFocusReason);
        QVERIFY(HandUse::Keys({QStringLiteral("F3")}));
        page->SynEditor->getSelection(&line, &from, &lineTo, &to);
        QCOMPARE(from, 17);
        QVERIFY(GlobalViewers().ViewerForms().empty());

        QVERIFY(HandUse::Keys({QStringLiteral("shift+Return"), QStringLiteral("shift+KP_Enter")}));
        QCOMPARE(page->SynEditor->text(), QStringLiteral("alpha beta gamma beta\n"));
        QVERIFY(!page->GetModified());
    }

    // Ctrl+A and Ctrl+C in a page with a highlighter: another program reads rich text with a
    // colour table and the plain text.
    void copyRichText()
    {
        TEditorForm *page
            = openPage(QStringLiteral("code.cpp"), "int main() { return 0; } // Grüße\n");
        QVERIFY(page);
        QVERIFY(page->SynEditor->lexer());
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")}));
        const QByteArray rtf = clipboardAs(QStringLiteral("text/rtf"));
        QVERIFY2(rtf.startsWith("{\\rtf1"), rtf.constData());
        QVERIFY(rtf.contains("{\\colortbl;\\red"));
        QVERIFY(rtf.contains("Gr\\u252?\\u223?e"));
        QCOMPARE(clipboardAs(QStringLiteral("UTF8_STRING")),
                 QStringLiteral("int main() { return 0; } // Grüße\n").toUtf8());
    }

    // Closing a modified page asks, the question active over the editor window: y saves and
    // closes, n closes without saving, Escape keeps the page.
    void saveQuestion_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("y") << "y" << true << QByteArray("new old\n");
        QTest::newRow("n") << "n" << true << QByteArray("old\n");
        QTest::newRow("Escape") << "Escape" << false << QByteArray("old\n");
    }
    void saveQuestion()
    {
        QFETCH(QString, answer);
        QFETCH(bool, closed);
        QFETCH(QByteArray, file);
        const QString name = QStringLiteral("ask-%1.txt").arg(answer);
        TEditorForm *page = openPage(name, "old\n");
        QVERIFY(page);
        QPointer<TEditorHandlerForm> window = TEditorHandlerForm::Instance();
        QVERIFY(HandUse::Type(QStringLiteral("new "), 20));
        QVERIFY(page->GetModified());

        QStringList seen;
        TSteps steps({{[] { return ActiveMessage() != nullptr; },
                       [&] {
                           TWideMessageForm *box = ActiveMessage();
                           if (box->windowHandle()->transientParent() == window->windowHandle())
                               seen << QStringLiteral("over the editor");
                           seen << box->findChild<QLabel *>(QStringLiteral("Message"))->text();
                           HandUse::Keys({answer});
                       }}});
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+F4")}));
        QTRY_COMPARE(steps.Done, 1);
        QCOMPARE(seen,
                 (QStringList{QStringLiteral("over the editor"),
                              QStringLiteral("Save changes to %1?").arg(name)}));
        if (closed)
            QTRY_VERIFY(!window || window->EditorCount() == 0);
        else
            QCOMPARE(window->EditorCount(), 1);
        QCOMPARE(readAll(fTree.path(QStringLiteral("files/") + name)), file);
    }

private:
    TempTree fTree;
    std::unique_ptr<TZelvoMainForm> fForm;
};

ZELVO_OWN_DISPLAY_LEAKS

int main(int argc, char **argv)
{
    return HandUse::RunOnOwnDisplay(argc, argv, [argc, argv] {
        TestEditorPageHand test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_editorpagehand.moc"
