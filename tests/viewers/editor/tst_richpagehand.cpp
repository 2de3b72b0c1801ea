// The rich-text page in the real editor window beside the real main window, on an X server of
// the test's own; keys sent by xdotool into activated windows.
#include "tests/app/handuse.h"

#include "controls/tautocompletecombopopup.h"
#include "controls/tfastcolorbox.h"
#include "filesystem/tzelvodiskfile.h"
#include "foundation/ui/twidemessageform.h"
#include "mainwindow/tzelvomainform.h"
#include "panel/tzelvolistview.h"
#include "viewers/editor/rtf/rtfreader.h"
#include "viewers/editor/tcommandsdatamodule.h"
#include "viewers/editor/teditorhandlerform.h"
#include "viewers/editor/tmarqueeprogressbar.h"
#include "viewers/editor/tricheditorform.h"
#include "viewers/editor/trichedittoolbar.h"
#include "viewers/editor/ttextsearchsettings.h"

#include "tests/common/temptree.h"
#include "tests/common/xvfb.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <QWindow>

#include <cerrno>
#include <csignal>

using HandUse::ActiveMessage;
using HandUse::TSteps;

namespace {

// Gives a marker text instead of an empty result when the file can't be opened, so a failed
// comparison shows why. Read as a number, the marker gives 0, which the pid check in
// conversionDialogAndClose() rejects.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// What another program gets from the clipboard as the type.
QByteArray clipboardAs(const QString &type)
{
    // Started without blocking: xclip's request is answered by this process, so waiting has to
    // keep events running. The result is empty on a timeout as well as when xclip can't start.
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"),
                 QStringLiteral("-selection"),
                 QStringLiteral("clipboard"),
                 QStringLiteral("-t"),
                 type});
    // The clipboard is served by this process's event loop while xclip asks.
    if (!HandUse::WaitFor([&xclip] { return xclip.state() == QProcess::NotRunning; }, 60000))
        return QByteArray();
    return xclip.readAllStandardOutput();
}

// Saves a picture of the screen where ZELVO_SHOTS names a folder.
void shot(const QString &name)
{
    // An unset variable and an empty one both read as empty, so pictures are off by default.
    const QByteArray folder = qgetenv("ZELVO_SHOTS");
    if (folder.isEmpty())
        return;
    // Window 0 is the whole screen, so popups and dialogs outside the editor window are in the
    // picture too. The folder has to exist already; the outcome of save() doesn't affect the test.
    QGuiApplication::primaryScreen()->grabWindow(0).save(QFile::decodeName(folder) + u'/' + name);
}

} // namespace

// Each test gets a new main window from init(), and cleanup() frees the editor window before that
// form. Keys go to whatever window is active, so the tests wait for activation, focus or a visible
// result before they send the next ones.
class TestRichPageHand : public QObject
{
    Q_OBJECT

    // The editor window with the file in the page F4 picks, active, the focus in the control.
    TRichEditorForm *openPage(const QString &name, const QByteArray &content)
    {
        const QString path = fTree.file(QStringLiteral("files/") + name, content);
        TEditorHandlerForm *window = TEditorHandlerForm::GetOrCreate();
        const auto item = DiskFileFromPathEx(path);
        // ooAuto leaves the kind of page to the editor; the cast further down checks that the
        // rich-text page was picked. Any failure here returns null, so callers must check the page
        // before using it.
        if (!window->DoOpenFile(item.get(), false, ooAuto, true))
            return nullptr;
        window->setGeometry(20, 20, 980, 640);
        window->show();
        window->raise();
        window->activateWindow();
        // xdotool's keys reach the active window only, so without this wait the first ones could
        // land in another window.
        if (!QTest::qWaitForWindowActive(window, 20000))
            return nullptr;
        auto *page = dynamic_cast<TRichEditorForm *>(window->ActiveEditor());
        if (!page)
            return nullptr;
        page->Editor->setFocus(Qt::OtherFocusReason);
        // An active window isn't enough: the focus has to be inside the text control, or typed
        // keys would go to some other control of the window.
        if (!HandUse::Settle() || !HandUse::HasFocusWithin(page->Editor))
            return nullptr;
        return page;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        fTree.folder(QStringLiteral("other"));
        fTree.folder(QStringLiteral("files"));
    }
    void init()
    {
        // The first folder is the one shown in List(0), which editFromThePanel() relies on.
        fForm = HandUse::OpenForm(fTree.path(QStringLiteral("files")),
                                  fTree.path(QStringLiteral("other")));
        QVERIFY(fForm);
    }
    void cleanup()
    {
        // Stands ready while the editor window is freed: a page left modified, as after Replace
        // All, may ask about saving, and No answers any such message so that cleanup doesn't hang.
        // It has to be set up before FreeInstance().
        TSteps giveUp({{[] { return ActiveMessage() != nullptr; },
                        [] {
                            ActiveMessage()->done(mrNo);
                        }}});
        TEditorHandlerForm::FreeInstance();
        HandUse::CloseForm(fForm);
    }

    // F4 on an ".rtf" in the panel: the rich-text page.
    void editFromThePanel()
    {
        // Written after init() has opened the panel on this folder, so the list has to pick the
        // file up by itself; the null point below means it isn't there yet.
        fTree.file(QStringLiteral("files/panel.rtf"), "{\\rtf1\\ansi from {\\i the} panel}");
        TZelvoListView *list = fForm->List(0);
        QTRY_VERIFY(!HandUse::ItemPoint(list, QStringLiteral("panel.rtf")).isNull());
        const QPoint point = HandUse::ItemPoint(list, QStringLiteral("panel.rtf"));
        QVERIFY(HandUse::Click(point));
        // F4 acts on the focused item, so the key waits until the click has moved the focus.
        QTRY_COMPARE(HandUse::FocusedName(list), QStringLiteral("panel.rtf"));
        QVERIFY(HandUse::Keys({QStringLiteral("F4")}));
        // Instance() is null until F4 has made the editor window, hence the null test before the
        // cast.
        QTRY_VERIFY(
            TEditorHandlerForm::Instance()
            && dynamic_cast<TRichEditorForm *>(TEditorHandlerForm::Instance()->ActiveEditor()));
        auto *page
            = dynamic_cast<TRichEditorForm *>(TEditorHandlerForm::Instance()->ActiveEditor());
        // The \i group changes only the formatting, so its word stays in the plain text.
        QCOMPARE(page->Editor->toPlainText(), QStringLiteral("from the panel"));
        QCOMPARE(page->GetFileName(), fTree.path(QStringLiteral("files/panel.rtf")));
    }

    // Copy and Cut follow the selection; Ctrl+C of a bold word is RTF with it in \b for other
    // programs; Ctrl+X cuts, Ctrl+S saves the named file.
    void clipboardAndSaveByKeys()
    {
        TRichEditorForm *page
            = openPage(QStringLiteral("keys.rtf"), "{\\rtf1\\ansi plain {\\b bold} end}");
        QVERIFY(page);
        shot(QStringLiteral("richpage.png"));
        TCommandsDataModule *commands = CommandsDataModule();
        QVERIFY(!commands->actEditCopy->isEnabled() && !commands->actEditCut->isEnabled());
        // Puts the caret at 0 so that counted steps are exact: "plain " has 6 characters, so six
        // Rights reach "bold" and four shifted ones select it, positions 6 to 10.
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+Home")}));
        QVERIFY(HandUse::Keys({QStringLiteral("Right"),
                               QStringLiteral("Right"),
                               QStringLiteral("Right"),
                               QStringLiteral("Right"),
                               QStringLiteral("Right"),
                               QStringLiteral("Right")}));
        QTRY_COMPARE(page->Editor->textCursor().position(), 6);
        QVERIFY(HandUse::Keys({QStringLiteral("shift+Right"),
                               QStringLiteral("shift+Right"),
                               QStringLiteral("shift+Right"),
                               QStringLiteral("shift+Right")}));
        QTRY_COMPARE(page->Editor->textCursor().selectedText(), QStringLiteral("bold"));
        QVERIFY(commands->actEditCopy->isEnabled() && commands->actEditCut->isEnabled());
        QVERIFY(page->fToolbar->BoldButton->isChecked());
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+c")}));
        QByteArray rtf;
        // The clipboard is asked again on each try, and the assignment inside the condition keeps
        // the last answer for the check below.
        QTRY_VERIFY_WITH_TIMEOUT((rtf = clipboardAs(QStringLiteral("text/rtf"))).contains("bold"),
                                 60000);
        // The space after \b matters: it rules out \b0, which ends bold, and longer control words
        // that begin with the same letter.
        QVERIFY2(rtf.contains("\\b ") && rtf.startsWith("{\\rtf1"), rtf.constData());
        // Copying must leave the page unmodified, otherwise the check after the cut would prove
        // nothing.
        QVERIFY(!page->GetModified());

        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+x")}));
        // Two spaces remain, the one before and the one after the cut word.
        QTRY_COMPARE(page->Editor->toPlainText(), QStringLiteral("plain  end"));
        QVERIFY(page->GetModified());
        QVERIFY(!commands->actEditCopy->isEnabled());
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+s")}));
        // The flag going off is the sign that the save is through; only then is the file read.
        QTRY_VERIFY(!page->GetModified());
        QTextDocument saved;
        // Read back through the RTF reader and compared as text, so the test doesn't depend on the
        // exact markup written.
        ReadRtfDocument(readAll(page->GetFileName()), saved);
        QCOMPARE(saved.toPlainText(), QStringLiteral("plain  end"));
    }

    // Ctrl+F, a text, Enter: the find-and-replace dialog active, preset, with the focus in its
    // text; Enter finds, Replace All replaces, Escape closes only it. Shift+F3 opens it without a
    // search text.
    void findAndReplaceByKeys()
    {
        // The search settings are shared state that outlives a page, so they are reset here to
        // keep an earlier search from showing up in this one.
        RichTextSearchSettings() = TTextSearchSettings();
        TRichEditorForm *page
            = openPage(QStringLiteral("find.rtf"), "{\\rtf1\\ansi alpha beta alpha gamma}");
        QVERIFY(page);
        // Set up before Ctrl+F is sent, so that it is ready when the search dialog opens. It types
        // only once that dialog is the active window; Done reaching 1 shows that the step ran.
        TSteps search({{[] {
                            QDialog *dialog = HandUse::ActiveDialog("TextSearchDialog");
                            return dialog && QApplication::activeWindow() == dialog;
                        },
                        [] {
                            HandUse::Type(QStringLiteral("alpha"), 20);
                            HandUse::Keys({QStringLiteral("Return")});
                        }}});
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+f")}));
        QTRY_COMPARE(search.Done, 1);
        QTRY_VERIFY(page->FindReplaceDialog() && page->FindReplaceDialog()->isVisible());
        TRichFindReplaceDialog *dialog = page->FindReplaceDialog();
        QTRY_VERIFY(QApplication::activeWindow() == dialog);
        QTRY_VERIFY(QApplication::focusWidget() == dialog->FindWhat);
        QCOMPARE(dialog->FindWhat->text(), QStringLiteral("alpha"));
        shot(QStringLiteral("richfind.png"));
        QVERIFY(HandUse::Keys({QStringLiteral("Return")}));
        QTRY_COMPARE(page->Editor->textCursor().selectedText(), QStringLiteral("alpha"));
        dialog->ReplaceWith->setText(QStringLiteral("omega"));
        auto *all = dialog->findChild<QPushButton *>(QStringLiteral("ReplaceAllButton"));
        QVERIFY(all);
        QVERIFY(HandUse::Click(all->mapToGlobal(all->rect().center())));
        // Both occurrences change, including the one that the previous find left selected.
        QTRY_COMPARE(page->Editor->toPlainText(), QStringLiteral("omega beta omega gamma"));
        // Escape must reach the dialog, not the editor window; the checks after it show that the
        // window and its page stayed open.
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog, 20000));
        QVERIFY(HandUse::Keys({QStringLiteral("Escape")}));
        QTRY_VERIFY(!dialog->isVisible());
        QVERIFY(TEditorHandlerForm::Instance()->isVisible());
        QVERIFY(!TEditorHandlerForm::Instance()->isMinimized());
        QCOMPARE(TEditorHandlerForm::Instance()->EditorCount(), 1);

        // Clears the text searched for above, so that Shift+F3 has nothing to repeat and must open
        // the dialog.
        RichTextSearchSettings() = TTextSearchSettings();
        TEditorHandlerForm::Instance()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(TEditorHandlerForm::Instance(), 20000));
        page->Editor->setFocus();
        QVERIFY(HandUse::Settle());
        QVERIFY(HandUse::Keys({QStringLiteral("shift+F3")}));
        // The same pointer as before is used, so this relies on Escape hiding the dialog without
        // deleting it.
        QTRY_VERIFY(dialog->isVisible());
        QVERIFY(dialog->FindWhat->text().isEmpty());
    }

    // The font name list and the colour list open active; a choice applies to the selection;
    // Escape closes only the list.
    void toolbarPopups()
    {
        TRichEditorForm *page = openPage(QStringLiteral("pop.rtf"), "{\\rtf1\\ansi some words}");
        QVERIFY(page);
        TRichEditToolbar *bar = page->fToolbar;
        // textCursor() returns a copy, so the selection of "some", 0 to 4, takes effect only with
        // setTextCursor(). The copy is kept to restore the selection later.
        QTextCursor cursor = page->Editor->textCursor();
        cursor.setPosition(0);
        cursor.setPosition(4, QTextCursor::KeepAnchor);
        page->Editor->setTextCursor(cursor);

        QVERIFY(HandUse::Click(bar->FontName->mapToGlobal(bar->FontName->rect().center())));
        QTRY_VERIFY(bar->FontName->view()->isVisible());
        QTRY_VERIFY(QApplication::activeWindow() == TEditorHandlerForm::Instance()
                    || QApplication::activePopupWidget() != nullptr);
        QVERIFY(HandUse::Keys({QStringLiteral("Escape")}));
        QTRY_VERIFY(!bar->FontName->view()->isVisible());
        QCOMPARE(TEditorHandlerForm::Instance()->EditorCount(), 1);
        QVERIFY(!TEditorHandlerForm::Instance()->isMinimized());

        QVERIFY(HandUse::Click(bar->FontName->mapToGlobal(bar->FontName->rect().center())));
        QTRY_VERIFY(bar->FontName->view()->isVisible());
        // Down moves one entry on from here: 3 gives 4, and -1, no current entry, gives 0.
        const int before = bar->FontName->currentIndex();
        QVERIFY(HandUse::Keys({QStringLiteral("Down"), QStringLiteral("Return")}));
        QTRY_VERIFY(!bar->FontName->view()->isVisible());
        const QString chosen = bar->FontName->itemText(qMax(0, before + 1));
        QTextCursor probe(page->Editor->document());
        // charFormat() describes the character before the position, so 2 looks at the "o" of
        // "some", well inside the selection. A separate cursor leaves the editor's own selection
        // alone.
        probe.setPosition(2);
        QTRY_COMPARE(probe.charFormat().fontFamilies().toStringList().value(0), chosen);

        page->Editor->setTextCursor(cursor);
        // The colour list drops down from the keyboard (Alt+Down) in the box.
        bar->ColorBox1->setFocus(Qt::OtherFocusReason);
        QVERIFY(HandUse::Settle());
        QVERIFY(HandUse::Keys({QStringLiteral("alt+Down")}));
        QTRY_VERIFY(bar->ColorBox1->DroppedDown());
        // The list may be shown as an active window or as a popup; either is accepted.
        QTRY_VERIFY(QApplication::activeWindow() == bar->ColorBox1->AutoComplete()
                    || QApplication::activePopupWidget() == bar->ColorBox1->AutoComplete());
        QVERIFY(HandUse::Keys({QStringLiteral("Escape")}));
        QTRY_VERIFY(!bar->ColorBox1->DroppedDown());
        QCOMPARE(TEditorHandlerForm::Instance()->EditorCount(), 1);
        QVERIFY(!TEditorHandlerForm::Instance()->isMinimized());
        // A colour chosen in the list applies to the selection.
        page->Editor->setTextCursor(cursor);
        bar->ColorBox1->setFocus(Qt::OtherFocusReason);
        QVERIFY(HandUse::Settle());
        QVERIFY(HandUse::Keys({QStringLiteral("alt+Down")}));
        QTRY_VERIFY(bar->ColorBox1->DroppedDown());
        QVERIFY(HandUse::Keys({QStringLiteral("Down"), QStringLiteral("Return")}));
        QTRY_VERIFY(!bar->ColorBox1->DroppedDown());
        // Read after the list has closed, so it is the colour chosen with Return; its parts are
        // compared with the text's foreground.
        const TColor colour = bar->ColorBox1->Selected();
        probe.setPosition(2);
        QTRY_COMPARE(probe.charFormat().foreground().color(),
                     QColor(ColorRed(colour), ColorGreen(colour), ColorBlue(colour)));
    }

    // A ".doc" whose conversion is held by a stand-in converter: the dialog over the editor
    // window, centred on the screen; the window stays usable; closing the page ends the
    // converter's whole group.
    void conversionDialogAndClose()
    {
        const QString bin = fTree.folder(QStringLiteral("bin"));
        const QString pidFile = fTree.path(QStringLiteral("gate.pid"));
        const QString script = bin + QStringLiteral("/soffice");
        {
            // The block closes the file before it is run: the script must be flushed, and Linux
            // refuses to execute a file that is still open for writing.
            QFile file(script);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The script writes its own pid to a temporary name and renames it, so the pid file is
            // complete as soon as it exists. The background sleep gives the group a second
            // process, and wait keeps the shell running until it is ended.
            file.write("#!/bin/sh\nsleep 1000 &\necho $$ > '" + QFile::encodeName(pidFile)
                       + ".tmp'\nmv '" + QFile::encodeName(pidFile) + ".tmp' '"
                       + QFile::encodeName(pidFile) + "'\nwait\n");
        }
        QVERIFY(QFile::setPermissions(
            script, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin) + ':' + path);
        TRichEditorForm *page
            = openPage(QStringLiteral("held.doc"),
                       QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'));
        // Put back before the page is checked, because a failing QVERIFY leaves the test at once
        // and later tests would inherit the changed PATH.
        qputenv("PATH", path);
        QVERIFY(page);
        // The QPointer turns null when the dialog is destroyed, which is what the end of the test
        // waits for.
        QPointer<TMarqueeProgressBarDialog> dialog = page->ProgressDialog();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->Caption(), QStringLiteral("Converting Word document..."));
        QCOMPARE(dialog->windowHandle()->transientParent(),
                 TEditorHandlerForm::Instance()->windowHandle());
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Dividing by 4 allows for a few pixels of rounding: 640 and 643 both give 160. Only the
        // horizontal centre is compared.
        QCOMPARE(dialog->geometry().center().x() / 4, screen.center().x() / 4);
        QTRY_VERIFY(QFileInfo::exists(pidFile));
        // The shell's pid serves as the group's number, which holds only if the converter is
        // started as the leader of its own group.
        const pid_t group = pid_t(readAll(pidFile).trimmed().toInt());
        QVERIFY(group > 0);
        shot(QStringLiteral("marquee.png"));

        // Ctrl+N and typing work while the dialog shows.
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+n")}));
        QTRY_COMPARE(TEditorHandlerForm::Instance()->EditorCount(), 2);
        QVERIFY(HandUse::Settle());
        QVERIFY(HandUse::Type(QStringLiteral("typed"), 20));
        // The new page is the active one, so its modified flag shows that the typing reached it in
        // spite of the dialog.
        QTRY_VERIFY(TEditorHandlerForm::Instance()->ActiveEditor()->GetModified());

        // Ctrl+W closes the active page, so the one still converting has to be brought back first.
        page->Activate();
        QVERIFY(HandUse::Settle());
        page->Editor->setFocus();
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+w")}));
        QTRY_COMPARE(TEditorHandlerForm::Instance()->EditorCount(), 1);
        QTRY_VERIFY(dialog.isNull());
        // Signal 0 sends nothing and only asks whether the target exists; the negative number
        // means the whole group, so the sleep must be gone as well as the shell. ESRCH tells "no
        // such group" from other failures.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(-group, 0) != 0 && errno == ESRCH, 30000);
    }

private:
    // Declared before the form and so destroyed after it: the folders outlast the window that
    // shows them.
    TempTree fTree;
    std::unique_ptr<TZelvoMainForm> fForm;
};

ZELVO_OWN_DISPLAY_LEAKS

int main(int argc, char **argv)
{
    // The test object is made inside the lambda, so it exists only while RunOnOwnDisplay() runs
    // it; the result of qExec() is handed back through it.
    return HandUse::RunOnOwnDisplay(argc, argv, [argc, argv] {
        TestRichPageHand test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_richpagehand.moc"
