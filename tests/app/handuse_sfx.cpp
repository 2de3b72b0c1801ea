// Self-extracting archives as a user makes them: the command on a selected zip opens the dialog
// with the archive's page, whose controls enable as the user clicks through its choices (saved as
// sfx-dialog.png in the working folder for a look); Enter makes the .run file beside the zip. On
// anything but one zip file the command says what it needs.
#include "tests/app/handuse.h"

#include "controls/tzelvorollup.h"
#include "foundation/languages.h"
#include "mainwindow/tzelvomaincommands.h"
#include "mainwindow/tzelvomainform.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/ui/toperationdialog.h"
#include "panel/tzelvolistview.h"
#include "specialops/ui/tsfxform.h"
#include "tests/common/temptree.h"
#include "tests/viewers/messagecatcher.h"
#include "tools/tzelvobarcontrol.h"
#include "tools/tzelvobarmanager.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

namespace {

// Gives back what Click gives back. The widget must be on screen, since the click goes to a screen
// position and not to the widget itself.
bool clickOn(const QWidget *widget)
{
    // The caption's start: a check box or radio button toggles from its box or its text.
    const QRect box = widget->rect();
    // Eight pixels in from the left edge, at mid height. On a check box stretched wider than its
    // caption, the centre could lie past the text, where a click may toggle nothing.
    return HandUse::Click(widget->mapToGlobal(QPoint(box.left() + 8, box.center().y())));
}

// Names the enabled controls, joined by spaces, so that one string holds the state of the page. A
// control under a disabled parent counts as off too, because isEnabled looks at the effective
// state.
QString enabledOf(const TSFXForm *form)
{
    // The order here is the order of the words in the strings that commandOnAZip expects; moving
    // or adding an entry means changing those strings as well.
    const QList<QPair<const char *, const QWidget *>> controls
        = {{"Label2", form->Label2},
           {"Edit2", form->Edit2},
           {"CheckBox4", form->CheckBox4},
           {"CheckBox1", form->CheckBox1},
           {"Label3", form->Label3},
           {"Edit3", form->Edit3},
           {"CheckBox2", form->CheckBox2},
           {"SpeedButton1", form->SpeedButton1}};
    QStringList on;
    for (const auto &[name, widget] : controls)
        if (widget->isEnabled())
            on << QLatin1String(name);
    return on.join(u' ');
}

// Null until the active operation dialog carries a TSFXForm as its options frame, which makes it
// usable both as the wait condition of the step and as the way to the page.
TSFXForm *activePage()
{
    auto *dialog = qobject_cast<TOperationDialog *>(HandUse::ActiveDialog("OperationDialog"));
    return dialog ? qobject_cast<TSFXForm *>(dialog->OptionsFrame()) : nullptr;
}

} // namespace

class TSFXUseTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandOnAZip()
    {
        // zip runs inside from/src and writes one folder up, so the archive lands in the left
        // panel's folder and its entry is plain hello.txt, with no folder in front.
        TempTree tree;
        tree.file(QStringLiteral("from/src/hello.txt"), "hello");
        tree.folder(QStringLiteral("to"));
        QProcess zip;
        zip.setWorkingDirectory(tree.path(QStringLiteral("from/src")));
        zip.start(
            QStringLiteral("zip"),
            {QStringLiteral("-q"), QStringLiteral("../photos.zip"), QStringLiteral("hello.txt")});
        QVERIFY(zip.waitForFinished(60000) && zip.exitCode() == 0);
        std::unique_ptr<TZelvoMainForm> form
            = HandUse::OpenForm(tree.path(QStringLiteral("from")), tree.path(QStringLiteral("to")));
        QVERIFY(form);
        // A failing QVERIFY returns from the test at once; the guard closes the form on that way
        // out too, before the unique_ptr is destroyed.
        const auto close = qScopeGuard([&form] { HandUse::CloseForm(form); });
        QVERIFY(HandUse::ClickItem(form->List(0), QStringLiteral("photos.zip")));

        QStringList states;
        // Adds one reading per click. Pending events run first so that the page has reacted before
        // it is read, and the dialog has to stay active, because enabledOf uses the page without a
        // null check.
        const auto clickAndRead = [&states](QWidget *control) {
            clickOn(control);
            QApplication::processEvents();
            states << enabledOf(activePage());
        };
        // Set up before the command runs, so the steps are already watching when the modal dialog
        // comes up.
        HandUse::TSteps steps(
            {{[] { return activePage() != nullptr; },
              [&] {
                  TSFXForm *page = activePage();
                  auto *dialog
                      = qobject_cast<TOperationDialog *>(QApplication::activeModalWidget());
                  // Real clicks need the controls on the screen, so the section is opened and its
                  // layout events are run before the first position is worked out.
                  dialog->SectionRollUp(TOperationDialog::spExtra)->SetIsOpen(true);
                  QApplication::processEvents();
                  states << enabledOf(page);
                  clickAndRead(page->RadioButton1);
                  clickAndRead(page->CheckBox3);
                  clickAndRead(page->RadioButton2);
                  clickAndRead(page->CheckBox1);
                  dialog->grab().save(QStringLiteral("sfx-dialog.png"));
                  // The second click takes the first one back, so the archive is made with
                  // CheckBox1 as it stood at the start; the picture shows the other state.
                  clickAndRead(page->CheckBox1);
                  HandUse::Keys({QStringLiteral("Return")});
              }}});
        QVERIFY(form->Commands()->Execute(QStringLiteral("btnSelfExtractor")));
        QVERIFY(HandUse::WaitFor([&] { return steps.Done == 1; }));
        // One reading before the clicks and one after each of the five. RadioButton1 swaps the
        // second group for the first, CheckBox3 adds SpeedButton1, which stays on from then,
        // RadioButton2 swaps the groups back, and CheckBox1 takes Label3 and Edit3 away and then
        // returns them.
        QCOMPARE(states,
                 (QStringList{"CheckBox1 Label3 Edit3 CheckBox2",
                              "Label2 Edit2 CheckBox4",
                              "Label2 Edit2 CheckBox4 SpeedButton1",
                              "CheckBox1 Label3 Edit3 CheckBox2 SpeedButton1",
                              "CheckBox1 CheckBox2 SpeedButton1",
                              "CheckBox1 Label3 Edit3 CheckBox2 SpeedButton1"}));
        // The operation has to be finished before the file is looked at, or a half-written one
        // could be met.
        QVERIFY(HandUse::WaitFor([] { return GlobalOperationHandler()->ProcessCount() == 0; }));
        // Beside the zip, in the active panel's folder, and runnable.
        const QString run = tree.path(QStringLiteral("from/photos.run"));
        // Also false when the file is missing, so this covers its existence as well.
        QVERIFY(QFileInfo(run).isExecutable());
        QProcess list;
        list.start(run, {QStringLiteral("--list")});
        QVERIFY(list.waitForFinished(60000));
        QCOMPARE(list.exitCode(), 0);
        QVERIFY(list.readAllStandardOutput().contains("hello.txt"));
    }

    void commandOnSomethingElse()
    {
        TempTree tree;
        tree.file(QStringLiteral("from/plain.txt"), "x");
        tree.folder(QStringLiteral("to"));
        std::unique_ptr<TZelvoMainForm> form
            = HandUse::OpenForm(tree.path(QStringLiteral("from")), tree.path(QStringLiteral("to")));
        QVERIFY(form);
        const auto close = qScopeGuard([&form] { HandUse::CloseForm(form); });
        QVERIFY(form->Commands()->Item(QStringLiteral("btnSelfExtractor"))->Enabled());
        QVERIFY(HandUse::ClickItem(form->List(0), QStringLiteral("plain.txt")));
        // Has to exist before the command runs, to catch the message it brings up.
        TMessageCatcher catcher;
        QVERIFY(form->Commands()->Execute(QStringLiteral("btnSelfExtractor")));
        QVERIFY(HandUse::WaitFor([&] { return !catcher.texts.isEmpty(); }));
        // The whole list is compared, so a second message would fail the test just as a wrong text
        // would.
        QCOMPARE(catcher.texts, QStringList{GetLangText(42770)});
    }
};

std::unique_ptr<QObject> NewSFXUseTests()
{
    return std::make_unique<TSFXUseTests>();
}

#include "handuse_sfx.moc"
