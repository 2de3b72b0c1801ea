// The compare window as the main window's command opens it, every module registered, on an X
// server of the test's own; keys and clicks sent by xdotool: typing into a placeholder and the
// comparison after the pause, a block copied by the button, the key chord, the questions on
// closing, and the read-only window of the synchronisation.
#include "tests/app/handuse.h"

#include "controls/taerobutton.h"
#include "filesystem/tzelvodiskfile.h"
#include "foundation/ui/twidemessageform.h"
#include "mainwindow/tzelvomaincommands.h"
#include "mainwindow/tzelvomainform.h"
#include "panel/tzelvolistview.h"
#include "viewers/diff/textcompare.h"
#include "viewers/diff/ttextdiffform.h"

#include "tests/common/temptree.h"
#include "tests/common/xvfb.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

using HandUse::ActiveMessage;
using HandUse::Keys;
using HandUse::TSteps;
using HandUse::WaitFor;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Where a user clicks to put the caret at a line's start, on the screen.
QPoint linePoint(QsciScintilla *pane, int line)
{
    const long position = pane->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
    const int x = int(pane->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, position));
    const int y = int(pane->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, position));
    const int height = int(pane->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, line));
    return pane->viewport()->mapToGlobal(QPoint(x + 1, y + height / 2));
}

QPoint centre(QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

QList<quint32> kinds(const TTextDiffForm &form, int side)
{
    QList<quint32> result;
    for (int line = 0; line < form.Pane(side)->lines(); ++line)
        result << TTextDiffForm::CodeKind(form.LineCodeOf(side, line));
    return result;
}

// Lines "line 1" .. "line count", with the one at changed (0-based) altered.
QByteArray numbered(int count, int changed)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += (i == changed ? "changed " : "line ") + QByteArray::number(i + 1) + '\n';
    return text;
}

} // namespace

class TestTextDiffHand : public QObject
{
    Q_OBJECT

    // The compare window the command opened on the namesakes, active with its panes filled.
    TTextDiffForm *compareCommand(const QString &name)
    {
        TZelvoListView *list = fForm->ActiveList();
        const QPoint point = HandUse::ItemPoint(list, name);
        if (point.isNull() || !HandUse::Click(point) || HandUse::FocusedName(list) != name)
            return nullptr;
        if (!fForm->Commands()->Execute(QStringLiteral("btnCompareTextFiles")))
            return nullptr;
        TTextDiffForm *form = nullptr;
        if (!WaitFor([&form] {
                form = TTextDiffForm::Forms().value(0);
                return form && form->isActiveWindow() && !form->pnlDisplay->isHidden();
            }))
            return nullptr;
        return form;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        const struct
        {
            const char *name;
            QByteArray left;
            QByteArray right;
        } pairs[] = {{"same.txt", "a\nb\n", "a\nb\n"},
                     {"typed.txt", "one\nthree\n", "one\ntwo\nthree\n"},
                     {"copy.txt", "a\nb\nc\nd\n", "a\nB\nC\nd\n"},
                     {"ask.txt", "a\n", "b\n"},
                     {"ro.txt", "a\nb\n", "a\nc\n"},
                     {"end.txt", "a\n", "b\n"},
                     {"long.txt", numbered(300, -1), numbered(300, 150)}};
        for (const auto &pair : pairs) {
            fTree.file(QStringLiteral("files/") + QLatin1String(pair.name), pair.left);
            fTree.file(QStringLiteral("other/") + QLatin1String(pair.name), pair.right);
        }
    }
    void init()
    {
        fForm = HandUse::OpenForm(fTree.path(QStringLiteral("files")),
                                  fTree.path(QStringLiteral("other")));
        QVERIFY(fForm);
    }
    void cleanup()
    {
        for (TTextDiffForm *form : TTextDiffForm::Forms()) {
            form->SetReadOnly(true);
            delete form;
        }
        HandUse::CloseForm(fForm);
        QTRY_COMPARE(TTextDiffForm::PendingComparisons(), 0);
    }

    // The command compares the namesakes: identical files show no colour and no difference.
    void identicalFiles()
    {
        TTextDiffForm *form = compareCommand(QStringLiteral("same.txt"));
        QVERIFY(form);
        QCOMPARE(form->StatusText(3), QStringLiteral("  0 "));
        QCOMPARE(kinds(*form, 1), QList<quint32>({0, 0}));
        QCOMPARE(form->SynEdit1->markersAtLine(0) | form->SynEdit2->markersAtLine(1), 0u);
        QCOMPARE(form->windowTitle(), QStringLiteral("Find Text Differences"));
    }

    // Typed into the placeholder, the line is compared after the pause (the third tick) and
    // written by the left save button; Ctrl+K Ctrl+I indents the caret's line.
    void typeCompareAndSave()
    {
        TTextDiffForm *form = compareCommand(QStringLiteral("typed.txt"));
        QVERIFY(form);
        QCOMPARE(kinds(*form, 1), QList<quint32>({0, 1, 0}));
        QVERIFY(HandUse::Click(linePoint(form->SynEdit1, 1)));
        QVERIFY(HandUse::Type(QStringLiteral("two"), 20));
        QCOMPARE(form->SynEdit1->text(1), QStringLiteral("two\n"));
        QVERIFY(form->Timer1->isActive());
        QSignalSpy compared(form, &TTextDiffForm::Compared);
        form->UpdateSynEdit();
        form->UpdateSynEdit();
        QCOMPARE(compared.count(), 0);
        form->UpdateSynEdit();
        QCOMPARE(compared.count(), 1);
        QCOMPARE(kinds(*form, 1), QList<quint32>({0, 0, 0}));

        QVERIFY(Keys({QStringLiteral("ctrl+k"), QStringLiteral("ctrl+i")}));
        // One indentation step: the tab width, in spaces on the left side.
        QCOMPARE(form->SynEdit1->text(1), QStringLiteral("        two\n"));
        QVERIFY(HandUse::Click(centre(form->btnSaveLeft)));
        QTRY_COMPARE(readAll(fTree.path(QStringLiteral("files/typed.txt"))),
                     QByteArray("one\n        two\nthree\n"));
    }

    // Lines selected in the right pane go to the left by the copy button, which leaves the focus
    // in the pane.
    void copyBlockLeft()
    {
        TTextDiffForm *form = compareCommand(QStringLiteral("copy.txt"));
        QVERIFY(form);
        QVERIFY(HandUse::Click(linePoint(form->SynEdit2, 1)));
        QVERIFY(Keys({QStringLiteral("shift+Down"), QStringLiteral("shift+End")}));
        QVERIFY(HandUse::Click(centre(form->btnMoveBlockLeft)));
        QTRY_COMPARE(form->SynEdit1->text(), QStringLiteral("a\nB\nC\nd"));
        QVERIFY(HandUse::HasFocusWithin(form->SynEdit2));
        QVERIFY(form->IsModified(1));
        QVERIFY(!form->IsModified(2));
    }

    // Both sides modified: Escape asks about the left side over the compare window; Escape on
    // that question keeps the window without asking about the right.
    void closeCancelledAtTheFirstQuestion()
    {
        TTextDiffForm *form = compareCommand(QStringLiteral("ask.txt"));
        QVERIFY(form);
        QPointer<TTextDiffForm> alive = form;
        QVERIFY(HandUse::Click(linePoint(form->SynEdit1, 0)));
        QVERIFY(HandUse::Type(QStringLiteral("1"), 20));
        QVERIFY(HandUse::Click(linePoint(form->SynEdit2, 0)));
        QVERIFY(HandUse::Type(QStringLiteral("2"), 20));
        QStringList seen;
        TSteps steps({{[] { return ActiveMessage() != nullptr; },
                       [&] {
                           TWideMessageForm *box = ActiveMessage();
                           if (box->windowHandle()->transientParent() == alive->windowHandle())
                               seen << QStringLiteral("over the compare window");
                           seen << box->findChild<QLabel *>(QStringLiteral("Message"))->text();
                           Keys({QStringLiteral("Escape")});
                       }}});
        QVERIFY(Keys({QStringLiteral("Escape")}));
        QTRY_COMPARE(steps.Done, 1);
        QVERIFY(HandUse::Settle());
        QVERIFY(alive);
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.at(0), QStringLiteral("over the compare window"));
        QVERIFY(seen.at(1).contains(fTree.path(QStringLiteral("files/ask.txt"))));
        QVERIFY(!ActiveMessage());
        QCOMPARE(readAll(fTree.path(QStringLiteral("files/ask.txt"))), QByteArray("a\n"));
    }

    // Closing the main window asks about a modified compare window first; Cancel there keeps
    // the program running with both windows open.
    void programEndAsksFirst()
    {
        TTextDiffForm *form = compareCommand(QStringLiteral("end.txt"));
        QVERIFY(form);
        QPointer<TTextDiffForm> alive = form;
        QVERIFY(HandUse::Click(linePoint(form->SynEdit1, 0)));
        QVERIFY(HandUse::Type(QStringLiteral("1"), 20));
        QStringList seen;
        TSteps steps(
            {{[] { return ActiveMessage() != nullptr; },
              [&] {
                  seen << ActiveMessage()->findChild<QLabel *>(QStringLiteral("Message"))->text();
                  Keys({QStringLiteral("Escape")});
              }}});
        QVERIFY(!fForm->close());
        QTRY_COMPARE(steps.Done, 1);
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen.at(0).contains(fTree.path(QStringLiteral("files/end.txt"))));
        QVERIFY(alive);
        QVERIFY(fForm->isVisible());
    }

    // The window the command opens lies whole on the screen, placed against a main window as
    // large as the screen; "Next difference" brings the difference to the middle of the view.
    void fitsTheScreenAndCentresDifferences()
    {
        const QRect room = fForm->screen()->availableGeometry();
        fForm->setGeometry(room);
        QVERIFY(HandUse::Settle());
        TTextDiffForm *form = compareCommand(QStringLiteral("long.txt"));
        QVERIFY(form);
        QVERIFY(HandUse::Settle());
        QVERIFY2(room.contains(form->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(form->frameGeometry().x())
                                .arg(form->frameGeometry().y())
                                .arg(form->frameGeometry().width())
                                .arg(form->frameGeometry().height())));

        QVERIFY(HandUse::Click(linePoint(form->SynEdit1, 0)));
        QVERIFY(HandUse::Click(centre(form->btnNextDiff)));
        int line = -1, index = -1;
        QTRY_VERIFY((form->SynEdit1->getCursorPosition(&line, &index), line == 150));
        const long visible = form->SynEdit1->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
        QVERIFY(visible > 4 && visible < 150);
        for (QsciScintilla *pane : {form->SynEdit1, form->SynEdit2}) {
            const long top = pane->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
            QCOMPARE(top, 150 - visible / 2);
        }
    }

    // The synchronisation's window: typing, the block buttons and the saves change nothing and
    // Escape closes it without a question.
    void readOnlyWindow()
    {
        const QString left = fTree.path(QStringLiteral("files/ro.txt"));
        const QString right = fTree.path(QStringLiteral("other/ro.txt"));
        const auto one = DiskFileFromPathEx(left);
        const auto two = DiskFileFromPathEx(right);
        bool checked = false;
        QStringList questions;
        QTimer asked;
        connect(&asked, &QTimer::timeout, this, [&] {
            if (TWideMessageForm *box = ActiveMessage()) {
                questions << box->findChild<QLabel *>(QStringLiteral("Message"))->text();
                box->reject();
            }
        });
        asked.start(20);
        TSteps steps(
            {{[] {
                  TTextDiffForm *form = TTextDiffForm::Forms().value(0);
                  return form && form->isActiveWindow();
              },
              [&] {
                  TTextDiffForm *form = TTextDiffForm::Forms().value(0);
                  const QString before1 = form->SynEdit1->text();
                  const QString before2 = form->SynEdit2->text();
                  HandUse::Click(linePoint(form->SynEdit2, 1));
                  HandUse::Type(QStringLiteral("xyz"), 20);
                  for (TAeroButton *button : {form->btnMoveBlockLeft,
                                              form->btnMoveBlockRight,
                                              form->btnDelete,
                                              form->btnSaveLeft,
                                              form->AeroButton1})
                      HandUse::Click(centre(button));
                  HandUse::Settle();
                  checked = form->SynEdit1->text() == before1 && form->SynEdit2->text() == before2
                            && !form->IsModified(1) && !form->IsModified(2);
                  // Closes the only window: no marker could come through after it.
                  HandUse::XdoWithoutMarker({QStringLiteral("key"), QStringLiteral("Escape")});
              }}});
        ShowTextCompareReadOnly(fForm.get(), one.get(), two.get());
        QCOMPARE(steps.Done, 1);
        QVERIFY(checked);
        QVERIFY(questions.isEmpty());
        QVERIFY(TTextDiffForm::Forms().isEmpty());
        QCOMPARE(readAll(left), QByteArray("a\nb\n"));
        QCOMPARE(readAll(right), QByteArray("a\nc\n"));
    }

private:
    TempTree fTree;
    std::unique_ptr<TZelvoMainForm> fForm;
};

ZELVO_OWN_DISPLAY_LEAKS

int main(int argc, char **argv)
{
    return HandUse::RunOnOwnDisplay(argc, argv, [argc, argv] {
        TestTextDiffHand test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_textdiffhand.moc"
