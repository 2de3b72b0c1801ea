// The editor window as the main window's keys reach it: F4 edits and F3 views a text file there,
// the window comes up active with the keyboard in its page and gives it back to the panel on
// Escape; the size limits on the disk and inside an archive; a folder handed to the desktop;
// Ctrl+F4 twice; a file without text, which has no editor page; Insert, which turns
// overwriting on and off in the text and the rich-text page; the rich-text page's formatting keys.
#include "tests/app/handuse.h"

#include "filesystem/tshellexecuter.h"
#include "filesystem/tzelvodiskfile.h"
#include "foundation/languages.h"
#include "foundation/ui/twidemessageform.h"
#include "mainwindow/tzelvomainform.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvopanels.h"
#include "viewers/editor/teditorform.h"
#include "viewers/editor/teditorhandlerform.h"
#include "viewers/editor/thexeditorform.h"
#include "viewers/editor/tricheditorform.h"
#include "viewers/editor/trichedittoolbar.h"
#include "viewers/hex/thexeditor.h"
#include "viewers/hex/thexeditordata.h"
#include "viewers/itemfetch.h"
#include "viewers/tviewerform.h"
#include "viewers/tzelvoviewers.h"

#include "tests/common/fakedesktop.h"
#include "tests/common/temptree.h"
#include "tests/viewers/messagecatcher.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QToolButton>

#include <Qsci/qsciscintilla.h>

using HandUse::Keys;
using HandUse::WaitFor;

namespace {

// Numbered lines of text, exactly size bytes.
QByteArray textOf(qint64 size)
{
    QByteArray text;
    text.reserve(qsizetype(size) + 64);
    for (int line = 1; text.size() < size; ++line)
        text += "line " + QByteArray::number(line) + " of some text to scroll through\n";
    text.truncate(qsizetype(size));
    return text;
}

TEditorForm *activeTextPage()
{
    TEditorHandlerForm *window = TEditorHandlerForm::Instance();
    return window ? dynamic_cast<TEditorForm *>(window->ActiveEditor()) : nullptr;
}

int firstVisibleLine(TEditorForm *page)
{
    return int(page->SynEditor->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE));
}

QString noEditorText(const QString &name)
{
    return FormatLangText(GetLangText(40679), {name});
}

} // namespace

class TEditorUseTests : public QObject
{
    Q_OBJECT

    // Clicks on an item of the active list, which then has the focus on it.
    bool focusItem(const QString &name)
    {
        TZelvoListView *list = fForm->ActiveList();
        const QPoint point = HandUse::ItemPoint(list, name);
        return !point.isNull() && HandUse::Click(point) && HandUse::FocusedName(list) == name;
    }
    // The editor window, up and active with the keyboard in its active page.
    TEditorHandlerForm *activeEditorWindow()
    {
        TEditorHandlerForm *window = nullptr;
        if (!WaitFor([&window] {
                window = TEditorHandlerForm::Instance();
                return window && window->isActiveWindow() && activeTextPage()
                       && HandUse::HasFocusWithin(activeTextPage());
            }))
            return nullptr;
        return window;
    }
    // The main window active again, its list taking the keys.
    bool backInThePanel(const QString &from, const QString &to)
    {
        TZelvoListView *list = fForm->ActiveList();
        return WaitFor([this] { return fForm->isActiveWindow(); }) && HandUse::Settle()
               && HandUse::FocusedName(list) == from && Keys({QStringLiteral("Down")})
               && HandUse::FocusedName(list) == to;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        fTree.file(QStringLiteral("files/a 5mb.txt"), textOf(5 * 1024 * 1024));
        fTree.file(QStringLiteral("files/b exact.txt"), textOf(10485760));
        fTree.file(QStringLiteral("files/c over.txt"), textOf(10485761));
        fTree.file(QStringLiteral("files/d.bin"),
                   QByteArray("\x7F"
                              "ELF\0\0\0\0binary",
                              14));
        fTree.file(QStringLiteral("files/e.txt"), "after\n");
        fTree.file(QStringLiteral("files/f.txt"), "abcdef\n");
        fTree.file(QStringLiteral("files/g.rtf"), "{\\rtf1\\ansi abcdef}");
        fTree.file(QStringLiteral("files/h.rtf"), "{\\rtf1\\ansi one two}");
        fTree.folder(QStringLiteral("files/sub"));
        fTree.folder(QStringLiteral("other"));
    }
    void init()
    {
        fForm = HandUse::OpenForm(fTree.path(QStringLiteral("files")),
                                  fTree.path(QStringLiteral("other")));
        QVERIFY(fForm);
    }
    void cleanup()
    {
        // A page typed into asks whether to save it as the window goes: it is not saved.
        HandUse::TSteps discard({{[] { return HandUse::ActiveMessage() != nullptr; },
                                  [] {
                                      HandUse::ActiveMessage()->done(mrNo);
                                  }}});
        TEditorHandlerForm::FreeInstance();
        GlobalViewers().CloseViewerForms();
        HandUse::CloseForm(fForm);
        QTRY_COMPARE(PendingItemTransfers(), 0);
    }

    // F4 opens a 5 MB text file editable, F3 read-only, in the editor window, which comes up
    // active: Page Down scrolls the page at once. Escape minimises a window with a page to edit
    // and closes one with a page to view; either way the panel takes the keys again.
    void editAndView_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("F4") << "F4" << false;
        QTest::newRow("F3") << "F3" << true;
    }
    void editAndView()
    {
        QFETCH(QString, key);
        QFETCH(bool, readOnly);
        const QString name = QStringLiteral("a 5mb.txt");
        QVERIFY(focusItem(name));
        QVERIFY(Keys({key}));
        QPointer<TEditorHandlerForm> window = activeEditorWindow();
        QVERIFY(window);
        TEditorForm *page = activeTextPage();
        QCOMPARE(window->EditorCount(), 1);
        QCOMPARE(page->GetFileName(), fTree.path(QStringLiteral("files/") + name));
        QCOMPARE(page->SynEditor->isReadOnly(), readOnly);
        QCOMPARE(page->GetIsViewerFile(), readOnly);
        QCOMPARE(page->SynEditor->length(), 5 * 1024 * 1024);
        QCOMPARE(firstVisibleLine(page), 0);
        QVERIFY(Keys({QStringLiteral("Next")}));
        QVERIFY(firstVisibleLine(page) > 0);
        QVERIFY(GlobalViewers().ViewerForms().empty());

        QVERIFY(Keys({QStringLiteral("Escape")}));
        if (readOnly)
            QVERIFY(WaitFor([&window] { return !window; }));
        else
            QVERIFY(WaitFor([&window] { return window->isMinimized(); }));
        QVERIFY(backInThePanel(name, QStringLiteral("b exact.txt")));
    }

    // On the disk a file of 10,485,760 bytes is loaded whole into a page; one byte more is not,
    // and the edit command says there is no editor for it.
    void sizeLimit_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("offered");
        QTest::newRow("10,485,760 bytes") << "b exact.txt" << true;
        QTest::newRow("a byte more") << "c over.txt" << false;
    }
    void sizeLimit()
    {
        QFETCH(QString, name);
        QFETCH(bool, offered);
        QVERIFY(focusItem(name));
        TMessageCatcher messages;
        QVERIFY(Keys({QStringLiteral("F4")}));
        if (offered) {
            QVERIFY(activeEditorWindow());
            QCOMPARE(activeTextPage()->SynEditor->length(), 10485760);
            QCOMPARE(messages.texts, QStringList());
        } else {
            QVERIFY(WaitFor([&messages] { return !messages.texts.isEmpty(); }));
            QCOMPARE(messages.texts, QStringList{noEditorText(name)});
            QVERIFY(!TEditorHandlerForm::Instance());
        }
    }

    // Inside an archive the limit is 1 MB: an item of 900 KB opens editable with its text
    // fetched, one of 2 MB is not offered.
    void archiveItems()
    {
        TempTree zip;
        const QByteArray small = textOf(900 * 1024);
        zip.file(QStringLiteral("in/small.txt"), small);
        zip.file(QStringLiteral("in/large.txt"), textOf(2 * 1024 * 1024));
        const QString archive = zip.path(QStringLiteral("items.7z"));
        QProcess sevenZip;
        sevenZip.setWorkingDirectory(zip.path(QStringLiteral("in")));
        sevenZip.start(QStringLiteral("7z"),
                       {QStringLiteral("a"),
                        archive,
                        QStringLiteral("small.txt"),
                        QStringLiteral("large.txt")});
        QVERIFY(sevenZip.waitForFinished(120000));
        QCOMPARE(sevenZip.exitCode(), 0);
        const std::unique_ptr<TZelvoDiskFile> archiveItem = DiskFileFromPath(archive);
        TZelvoPanel *panel = fForm->Panels()->ActivePanel();
        panel->SetFolderItem(archiveItem.get());
        QVERIFY(WaitFor([panel] {
            return HandUse::Listed(panel->ListView())
                   && !HandUse::ItemPoint(panel->ListView(), QStringLiteral("small.txt")).isNull();
        }));

        TMessageCatcher messages;
        QVERIFY(focusItem(QStringLiteral("large.txt")));
        QVERIFY(Keys({QStringLiteral("F4")}));
        QVERIFY(WaitFor([&messages] { return !messages.texts.isEmpty(); }));
        QCOMPARE(messages.texts, QStringList{noEditorText(QStringLiteral("large.txt"))});

        QVERIFY(focusItem(QStringLiteral("small.txt")));
        QVERIFY(Keys({QStringLiteral("F4")}));
        QVERIFY(activeEditorWindow());
        TEditorForm *page = activeTextPage();
        QCOMPARE(page->SynEditor->text().toUtf8(), small);
        QVERIFY(!page->SynEditor->isReadOnly());
        QVERIFY(page->GetItem() && !page->GetItem()->IsFileSystem());
        QCOMPARE(messages.texts.size(), 1);
        // The lists leave the archive before it goes.
        TEditorHandlerForm::FreeInstance();
        const std::unique_ptr<TZelvoDiskFile> files
            = DiskFileFromPath(fTree.path(QStringLiteral("files")));
        panel->SetFolderItem(files.get());
        QVERIFY(HandUse::Listed(panel->ListView()));
    }

    // F4 on a folder hands it to the desktop's opener; no editor comes up.
    void folderToTheDesktop()
    {
        TFakeDesktop desktop;
        QVERIFY(desktop.isValid());
        desktop.addRecorder(QStringLiteral("xdg-open"));
        QVERIFY(focusItem(QStringLiteral("sub")));
        QVERIFY(Keys({QStringLiteral("F4")}));
        QVERIFY(WaitFor([&desktop] { return desktop.started(QStringLiteral("xdg-open")); }));
        QCOMPARE(desktop.arguments(QStringLiteral("xdg-open")),
                 QStringList{fTree.path(QStringLiteral("files/sub"))});
        QVERIFY(!TEditorHandlerForm::Instance());
        QVERIFY(WaitFor([] { return TShellExecuter::LiveCount() == 0; }));
    }

    // Ctrl+F4 brings up the editor window with a new untitled page; from the main window again it
    // only brings the window back, with the same page.
    void emptyEditorTwice()
    {
        QVERIFY(Keys({QStringLiteral("ctrl+F4")}));
        QPointer<TEditorHandlerForm> window = activeEditorWindow();
        QVERIFY(window);
        QCOMPARE(window->EditorCount(), 1);
        QVERIFY(activeTextPage()->GetFileName().isEmpty());
        const QString title = activeTextPage()->GetFileTitle();

        fForm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fForm.get(), 20000));
        QVERIFY(Keys({QStringLiteral("ctrl+F4")}));
        QCOMPARE(activeEditorWindow(), window.data());
        QCOMPARE(window->EditorCount(), 1);
        QCOMPARE(activeTextPage()->GetFileTitle(), title);
    }

    // A file without text: F3 views it read-only in a hex page of the editor window, "Text edit"
    // (Shift+F4) opens it there editable.
    void binaryFile()
    {
        const auto hexPage = [] {
            TEditorHandlerForm *window = TEditorHandlerForm::Instance();
            return window ? dynamic_cast<THexEditorForm *>(window->ActiveEditor()) : nullptr;
        };
        QVERIFY(focusItem(QStringLiteral("d.bin")));
        QVERIFY(Keys({QStringLiteral("F3")}));
        QVERIFY(WaitFor([&hexPage] { return hexPage() != nullptr; }));
        QVERIFY(hexPage()->GetIsViewerFile());
        QCOMPARE(hexPage()->HexEditor1->Data()->DataSize(), 14);
        QVERIFY(GlobalViewers().ViewerForms().empty());
        TEditorHandlerForm::FreeInstance();

        QVERIFY(WaitFor([this] { return fForm->isActiveWindow(); }));
        QVERIFY(Keys({QStringLiteral("shift+F4")}));
        QVERIFY(WaitFor([&hexPage] { return hexPage() != nullptr; }));
        QVERIFY(!hexPage()->GetIsViewerFile());
        QVERIFY(!hexPage()->HexEditor1->Data()->ReadOnlyView());
        QVERIFY(!activeTextPage());
    }

    // Insert turns overwriting on and off; the status bar says which as soon as the key is in,
    // and typing does what it says. The rich-text page starts inserting too.
    void insertOrOverwrite_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("text page") << "f.txt";
        QTest::newRow("rich-text page") << "g.rtf";
    }
    void insertOrOverwrite()
    {
        QFETCH(QString, name);
        QVERIFY(focusItem(name));
        QVERIFY(Keys({QStringLiteral("F4")}));
        TEditorHandlerForm *window = nullptr;
        QWidget *page = nullptr;
        QVERIFY(WaitFor([&window, &page] {
            window = TEditorHandlerForm::Instance();
            page = window ? dynamic_cast<QWidget *>(window->ActiveEditor()) : nullptr;
            return page && window->isActiveWindow() && HandUse::HasFocusWithin(page);
        }));
        const auto text = [page] {
            if (auto *rich = qobject_cast<TRichEditorForm *>(page))
                return rich->Editor->toPlainText();
            return qobject_cast<TEditorForm *>(page)->SynEditor->text().trimmed();
        };
        const auto state = [window] {
            return window->StatusPanels[2]->text();
        };
        const QString insert = GetLangText(40276);
        const QString overwrite = GetLangText(40277);
        QVERIFY(Keys({QStringLiteral("ctrl+Home")}));
        QCOMPARE(state(), insert);
        const struct
        {
            const char *key;
            const char *text;
            const QString &state;
        } steps[] = {{"X", "Xabcdef", insert},
                     {"Insert", "Xabcdef", overwrite},
                     {"Y", "XYbcdef", overwrite},
                     {"Insert", "XYbcdef", insert},
                     {"Z", "XYZbcdef", insert}};
        for (const auto &step : steps) {
            QVERIFY(Keys({QString::fromLatin1(step.key)}));
            QCOMPARE(text(), QString::fromLatin1(step.text));
            QCOMPARE(state(), step.state);
        }
    }

    // The keys of the rich-text page's bar format the selected word as its buttons do, which
    // show the new state; the text and the selection stay.
    void formattingKeys()
    {
        QVERIFY(focusItem(QStringLiteral("h.rtf")));
        QVERIFY(Keys({QStringLiteral("F4")}));
        TRichEditorForm *page = nullptr;
        QVERIFY(WaitFor([&page] {
            TEditorHandlerForm *window = TEditorHandlerForm::Instance();
            page = window ? dynamic_cast<TRichEditorForm *>(window->ActiveEditor()) : nullptr;
            return page && window->isActiveWindow() && HandUse::HasFocusWithin(page->Editor);
        }));
        QVERIFY(Keys({QStringLiteral("ctrl+End"), QStringLiteral("ctrl+shift+Left")}));
        QCOMPARE(page->Editor->textCursor().selectedText(), QStringLiteral("two"));
        TRichEditToolbar *bar = page->fToolbar;
        // Inside the selected word, after its second letter.
        const auto format = [page] {
            QTextCursor probe(page->Editor->document());
            probe.setPosition(6);
            return probe.charFormat();
        };
        const auto alignment = [page] {
            return page->Editor->document()->firstBlock().blockFormat().alignment()
                   & Qt::AlignHorizontal_Mask;
        };
        const struct
        {
            const char *key;
            QToolButton *button;
            std::function<bool()> done;
        } steps[] = {
            {"ctrl+b",
             bar->BoldButton,
             [&] {
                 return format().fontWeight() == QFont::Bold;
             }},
            {"ctrl+i",
             bar->ItalicButton,
             [&] {
                 return format().fontItalic();
             }},
            {"ctrl+u",
             bar->UnderlineButton,
             [&] {
                 return format().fontUnderline();
             }},
            {"ctrl+e",
             bar->CenterAlign,
             [&] {
                 return alignment() == Qt::AlignHCenter;
             }},
            {"ctrl+r",
             bar->RightAlign,
             [&] {
                 return alignment() == Qt::AlignRight;
             }},
            {"ctrl+l",
             bar->LeftAlign,
             [&] {
                 return alignment() == Qt::AlignLeft;
             }},
            {"ctrl+shift+l",
             bar->BulletsButton,
             [page] {
                 return page->Editor->document()->firstBlock().textList() != nullptr;
             }},
        };
        for (const auto &step : steps) {
            QVERIFY2(!step.done() && !step.button->isChecked(), step.key);
            QVERIFY(Keys({QString::fromLatin1(step.key)}));
            QVERIFY2(step.done() && step.button->isChecked(), step.key);
            QCOMPARE(page->Editor->toPlainText(), QStringLiteral("one two"));
            QCOMPARE(page->Editor->textCursor().selectedText(), QStringLiteral("two"));
        }
        // Pressed again, a character key takes its format off.
        QVERIFY(Keys({QStringLiteral("ctrl+b")}));
        QCOMPARE(format().fontWeight(), int(QFont::Normal));
        QVERIFY(!bar->BoldButton->isChecked());
    }

private:
    TempTree fTree;
    std::unique_ptr<TZelvoMainForm> fForm;
};

std::unique_ptr<QObject> NewEditorUseTests()
{
    return std::make_unique<TEditorUseTests>();
}

#include "handuse_editor.moc"
