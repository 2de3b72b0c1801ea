// The text page in the real editor window beside the real main window, every module registered,
// on an X server of the test's own; keys and clicks sent by xdotool, the clipboard read back by
// xclip and files written as another program would.
#include "tests/app/handuse.h"

#include "filesystem/tzelvodiskfile.h"
#include "foundation/languages.h"
#include "foundation/ui/twidemessageform.h"
#include "mainwindow/tzelvomainform.h"
#include "viewers/editor/teditorform.h"
#include "viewers/editor/teditorhandlerform.h"
#include "viewers/editor/thexeditorform.h"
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
#include <QPushButton>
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

// Answers the next message box with the key, noting first whether it shows over window and then
// its text.
std::unique_ptr<TSteps> answerMessage(QStringList &seen, QWidget *window, const QString &key)
{
    return std::make_unique<TSteps>(QList<TSteps::TStep>{
        {[] { return ActiveMessage() != nullptr; },
         [&seen, window, key] {
             TWideMessageForm *box = ActiveMessage();
             if (box->windowHandle()->transientParent() == window->windowHandle())
                 seen << QStringLiteral("over the editor");
             seen << box->findChild<QLabel *>(QStringLiteral("Message"))->text();
             HandUse::Keys({key});
         }}});
}

} // namespace

class TestEditorPageHand : public QObject
{
    Q_OBJECT

    // The editor window with the file open in a text page (option: the page the window is asked
    // for), in front of the main window, active, the focus in the text; null unless it came up so.
    TEditorForm *
    openPage(const QString &name, const QByteArray &content, TEditorOpenOption option = ooText)
    {
        const QString path = fTree.file(QStringLiteral("files/") + name, content);
        TEditorHandlerForm *window = TEditorHandlerForm::GetOrCreate();
        const auto item = DiskFileFromPathEx(path);
        if (!window->DoOpenFile(item.get(), false, option, true))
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
        const auto steps = answerMessage(seen, window, answer);
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+F4")}));
        QTRY_COMPARE(steps->Done, 1);
        QCOMPARE(seen,
                 (QStringList{QStringLiteral("over the editor"),
                              QStringLiteral("Save changes to %1?").arg(name)}));
        if (closed)
            QTRY_VERIFY(!window || window->EditorCount() == 0);
        else
            QCOMPARE(window->EditorCount(), 1);
        QCOMPARE(readAll(fTree.path(QStringLiteral("files/") + name)), file);
    }

    // F4 on a 64,000-byte file, typing, then another program appends a line (or removes the
    // file): the page's bar tells it, and Ctrl+S asks over the editor window first. Enter (the
    // default) and Escape write nothing; o overwrites with the page's text; r shows the disk's;
    // s saves a removed file anew.
    void changedOnDiskAsksAtSave_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("appended, Enter") << false << "Return"
                                         << "theirs";
        QTest::newRow("appended, Escape") << false << "Escape"
                                          << "theirs";
        QTest::newRow("appended, Overwrite") << false << "o"
                                             << "ours";
        QTest::newRow("appended, Reload") << false << "r"
                                          << "reloaded";
        QTest::newRow("removed, Enter") << true << "Return"
                                        << "missing";
        QTest::newRow("removed, Save") << true << "s"
                                       << "ours";
    }
    void changedOnDiskAsksAtSave()
    {
        QFETCH(bool, removed);
        QFETCH(QString, key);
        QFETCH(QString, outcome);
        QByteArray original;
        for (int line = 0; line < 1000; ++line)
            original += QByteArray::number(line).rightJustified(63, '.') + '\n';
        QCOMPARE(original.size(), 64000);
        const QByteArray line("appended by another program\n");
        const QString name = QStringLiteral("disk-%1.txt")
                                 .arg(QTest::currentDataTag())
                                 .remove(u' ')
                                 .replace(u',', u'-');
        TEditorForm *page = openPage(name, original, ooAuto);
        QVERIFY(page);
        QPointer<TEditorHandlerForm> window = TEditorHandlerForm::Instance();
        QVERIFY(HandUse::Type(QStringLiteral("new "), 20));
        QVERIFY(page->GetModified());

        const QString path = fTree.path(QStringLiteral("files/") + name);
        if (removed) {
            QVERIFY(QFile::remove(path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            QCOMPARE(file.write(line), line.size());
        }
        QTRY_VERIFY(page->NoticeBar()->isVisible());
        QVERIFY(page->NoticeBar()->btnKeepMine->isVisible());
        QCOMPARE(page->NoticeBar()->btnReload->isVisible(), !removed);

        QStringList seen;
        const auto steps = answerMessage(seen, window, key);
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+s")}));
        QTRY_COMPARE(steps->Done, 1);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0], QStringLiteral("over the editor"));
        QVERIFY2(seen[1].contains(removed ? QStringLiteral("deleted or renamed")
                                          : QStringLiteral("changed by another program")),
                 qPrintable(seen[1]));

        const QByteArray ours = "new " + original;
        if (outcome == u"theirs") {
            QCOMPARE(readAll(path), original + line);
            QVERIFY(page->GetModified());
        } else if (outcome == u"missing") {
            QVERIFY(!QFile::exists(path));
            QVERIFY(page->GetModified());
        } else if (outcome == u"ours") {
            QCOMPARE(readAll(path), ours);
            QVERIFY(!page->GetModified());
            QVERIFY(page->NoticeBar()->isHidden());
        } else {
            QCOMPARE(readAll(path), original + line);
            QCOMPARE(page->SynEditor->text().toUtf8(), original + line);
            QVERIFY(!page->GetModified());
            QVERIFY(page->NoticeBar()->isHidden());
        }
    }

    // The window picks the page (F4); one letter typed over the first character, or a new line,
    // then Ctrl+S: every other byte comes back as it was, lone CR and LF and mixed breaks
    // included, in Windows-1252 and in UTF-16 with its mark. A new line takes the file's most
    // frequent break.
    void bytesKeptByAnEdit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("saved");
        // 300 bytes of every value but NUL, lone CRs and LFs among them.
        QByteArray binary("A");
        for (int i = 1; binary.size() < 300; ++i)
            binary.append(char(1 + (i * 37) % 255));
        QByteArray binaryEdited = binary;
        binaryEdited[0] = 'x';
        const auto utf16 = [](const QString &text) {
            QByteArray out("\xFF\xFE");
            for (const QChar c : text)
                out.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
            return out;
        };
        const QStringList overFirst{QStringLiteral("shift+Right")};
        QTest::newRow("binary without NUL")
            << "binary.dat" << binary << overFirst << "x" << binaryEdited;
        QTest::newRow("mixed LF, CR LF, LF")
            << "mixed.txt" << QByteArray("one\ntwo\r\nthree\n") << overFirst << "x"
            << QByteArray("xne\ntwo\r\nthree\n");
        QTest::newRow("Windows-1252") << "latin.txt" << QByteArray("caf\xE9\r\nna\xEFve\r\n")
                                      << overFirst << "x" << QByteArray("xaf\xE9\r\nna\xEFve\r\n");
        QTest::newRow("UTF-16 with mark")
            << "wide.txt" << utf16(QStringLiteral("ab\r\ncd\r\n")) << overFirst << "x"
            << utf16(QStringLiteral("xb\r\ncd\r\n"));
        QTest::newRow("new line in CR LF")
            << "crlf.txt" << QByteArray("a1\r\nb2\nc3\r\n")
            << QStringList{QStringLiteral("End"), QStringLiteral("Return")} << "z"
            << QByteArray("a1\r\nz\r\nb2\nc3\r\n");
    }
    void bytesKeptByAnEdit()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, keys);
        QFETCH(QString, typed);
        QFETCH(QByteArray, saved);
        if (name == u"binary.dat") {
            QCOMPARE(bytes.size(), 300);
            QVERIFY(bytes.contains('\r') && bytes.contains('\n') && !bytes.contains("\r\n"));
            QVERIFY(!bytes.contains('\0'));
        }
        TEditorForm *page = openPage(name, bytes, ooAuto);
        QVERIFY(page);
        QVERIFY(!page->SynEditor->isReadOnly());
        QVERIFY(page->NoticeBar()->isHidden());
        QVERIFY(HandUse::Keys(keys));
        QVERIFY(HandUse::Type(typed, 20));
        QVERIFY(page->GetModified());
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+s")}));
        QTRY_VERIFY(!page->GetModified());
        QCOMPARE(readAll(fTree.path(QStringLiteral("files/") + name)), saved);
    }

    // Bytes a text page could not write back (UTF-16 of an odd length): F4 opens them on the hex
    // page; asked for the text page, the window shows them read-only with a line that says why,
    // and typing and Ctrl+S change nothing.
    void lossyFile()
    {
        const QByteArray bytes = QByteArray("\xFF\xFE"
                                            "a\0b\0c",
                                            7);
        const QString hexPath = fTree.file(QStringLiteral("files/odd-auto.txt"), bytes);
        TEditorHandlerForm *window = TEditorHandlerForm::GetOrCreate();
        const auto item = DiskFileFromPathEx(hexPath);
        QVERIFY(window->DoOpenFile(item.get(), false, ooAuto, true));
        QVERIFY(dynamic_cast<THexEditorForm *>(window->ActiveEditor()));

        TEditorForm *page = openPage(QStringLiteral("odd-text.txt"), bytes, ooText);
        QVERIFY(page);
        QVERIFY(page->SynEditor->isReadOnly());
        QVERIFY(page->NoticeBar()->isVisible());
        QVERIFY2(page->NoticeBar()->Text->text().contains(QStringLiteral("read-only")),
                 qPrintable(page->NoticeBar()->Text->text()));
        QVERIFY(HandUse::Type(QStringLiteral("x"), 20));
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+s")}));
        QVERIFY(!page->GetModified());
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(readAll(fTree.path(QStringLiteral("files/odd-text.txt"))), bytes);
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
