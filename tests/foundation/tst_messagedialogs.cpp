// The message, question and input dialogs, driven by keys while they run modally, and the offer
// of a copy that an unfinished save left.
#include "foundation/languages.h"
#include "foundation/saverecovery.h"
#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"
#include "foundation/ui/promptopenfilename.h"
#include "foundation/ui/saverecoveryoffer.h"
#include "foundation/ui/twidemessageform.h"
#include "foundation/ui/wideinputquery.h"
#include "foundation/ui/widemessagedlg.h"
#include "platform/registrystore.h"

#include "tests/common/answermodal.h"
#include "tests/common/temptree.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <functional>
#include <memory>
#include <unistd.h>

// Runs the modal dialogs for real and checks what they return, how they look and what they leave
// in the caller's variables. A modal call blocks until its dialog closes, so each test that runs
// one first hands AnswerNextModal a function that reads the open dialog and then answers it. Other
// tests build a message form without running it and look at its widgets. initTestCase points the
// settings, registry and language files at known places first, since the expected titles and
// captions depend on them. Handlers and hooks set by a test are global and are taken out again by
// that same test.
Q_DECLARE_METATYPE(TMsgDlgButtons)

namespace {

// Keys go to the widget that has the focus inside the dialog, as they would from a keyboard, and
// to the dialog itself while none has it.
void pressKey(QWidget *dialog, Qt::Key key)
{
    QWidget *target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QTest::keyClick(target, key);
}

} // namespace

class tst_MessageDialogs : public QObject
{
    Q_OBJECT

private:
    // Empty until initTestCase fills it. It must last through all the tests, because the settings
    // folder and the registry file lie in it.
    std::unique_ptr<TempTree> fTree;

private Q_SLOTS:
    void initTestCase()
    {
        fTree = std::make_unique<TempTree>();
        // The variable has to be set before the paths are reset, and both before anything reads
        // settings, so that the tests work in the temporary tree and not in the user's own
        // settings.
        qputenv("ZELVO_SETTINGS_DIR", fTree->path(QStringLiteral("settings")).toUtf8());
        ResetProgramPaths();
        Platform::SetRegistryFile(fTree->path(QStringLiteral("registry.ini")));
        // The shipped English file, so that titles and captions are the real ones.
        SetLanguageFolder(qEnvironmentVariable("ZELVO_SOURCE_DIR") + QStringLiteral("/languages"));
        // Without the English table the comparisons of titles and captions further down would have
        // nothing to match, so a failed load stops here.
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
        QApplication::setApplicationDisplayName(QStringLiteral("Zelvo Test"));
    }

    void cleanupTestCase() { FinalizeLanguages(); }

    // The rows fix an order of preference. Enter takes OK, then Yes, then Retry, and in the last
    // row Ignore. Esc takes Cancel, then No, then OK, and does nothing when the set has none of
    // the three.
    void keys_data()
    {
        // A column of this type needs the Q_DECLARE_METATYPE above, as test data is held by meta
        // type.
        QTest::addColumn<TMsgDlgButtons>("buttons");
        QTest::addColumn<int>("onEnter");
        QTest::addColumn<int>("onEsc"); // mrNone: Esc does nothing
        QTest::newRow("yes no cancel")
            << TMsgDlgButtons{mbYes, mbNo, mbCancel} << int(mrYes) << int(mrCancel);
        QTest::newRow("yes no") << TMsgDlgButtons{mbYes, mbNo} << int(mrYes) << int(mrNo);
        QTest::newRow("ok") << TMsgDlgButtons{mbOK} << int(mrOk) << int(mrOk);
        QTest::newRow("ok before yes, no before ok")
            << TMsgDlgButtons{mbYes, mbNo, mbOK} << int(mrOk) << int(mrNo);
        QTest::newRow("ok cancel") << TMsgDlgButtons{mbOK, mbCancel} << int(mrOk) << int(mrCancel);
        // "All" and "No to all" do not stand in for Cancel or No, so Esc has no button to press
        // here.
        QTest::newRow("yes to all")
            << TMsgDlgButtons{mbYes, mbYesToAll, mbNoToAll, mbAll} << int(mrYes) << int(mrNone);
        QTest::newRow("abort retry ignore")
            << TMsgDlgButtons{mbAbort, mbRetry, mbIgnore} << int(mrRetry) << int(mrNone);
        // Close is not taken as the answer to Esc, although it sounds like one.
        QTest::newRow("no default")
            << TMsgDlgButtons{mbIgnore, mbClose} << int(mrIgnore) << int(mrNone);
    }
    // Shows the same dialog twice, once for Enter and once for Esc, since each run ends with one
    // answer.
    void keys()
    {
        QFETCH(TMsgDlgButtons, buttons);
        QFETCH(int, onEnter);
        QFETCH(int, onEsc);

        AnswerNextModal([](QWidget *dialog) { pressKey(dialog, Qt::Key_Return); });
        QCOMPARE(WideMessageDlg(
                     QStringLiteral("Replace the file?"), TMsgDlgType::mtConfirmation, buttons, 0),
                 onEnter);

        bool stillOpen = false;
        // Visibility is read straight after the key: a dialog that Esc has answered is hidden by
        // then. If it is still open it must be closed here, or WideMessageDlg would never return
        // and the test would hang.
        AnswerNextModal([&stillOpen](QWidget *dialog) {
            pressKey(dialog, Qt::Key_Escape);
            stillOpen = dialog->isVisible();
            if (stillOpen)
                dialog->close(); // the close box always answers Cancel
        });
        const int result = WideMessageDlg(
            QStringLiteral("Replace the file?"), TMsgDlgType::mtConfirmation, buttons, 0);
        QCOMPARE(stillOpen, onEsc == mrNone);
        // For {mbIgnore, mbClose} Esc leaves the dialog open, and the close() above then gives
        // mrCancel, even though the set has no Cancel button. For {mbYes, mbNo} Esc itself gives
        // mrNo.
        QCOMPARE(result, onEsc == mrNone ? int(mrCancel) : onEsc);
    }

    // The underlined letter answers as its button, typed alone or with Alt; other letters and
    // Ctrl with the letter do nothing.
    void letterKeys_data()
    {
        // Several keys are parted by spaces and typed in turn; a prefix "alt+" or "ctrl+" holds
        // that modifier down.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("result");
        QTest::newRow("y") << "y" << int(mrYes);
        // The capital letter shows that case does not matter.
        QTest::newRow("N") << "N" << int(mrNo);
        // "n" already belongs to No, so No To All answers to the o of its caption "N&o To All".
        QTest::newRow("o") << "o" << int(mrNoToAll);
        QTest::newRow("alt+l") << "alt+l" << int(mrYesToAll);
        // If x or ctrl+y were taken as an answer, the dialog would close early and the result
        // would not be mrNo. Only the last key may decide.
        QTest::newRow("x, ctrl+y, then n") << "x ctrl+y n" << int(mrNo);
    }
    void letterKeys()
    {
        QFETCH(QString, keys);
        QFETCH(int, result);
        AnswerNextModal([keys](QWidget *dialog) {
            QWidget *target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
            for (const QString &key : keys.split(u' ')) {
                Qt::KeyboardModifiers modifiers;
                QString letter = key;
                if (key.startsWith(QStringLiteral("alt+")))
                    modifiers = Qt::AltModifier;
                if (key.startsWith(QStringLiteral("ctrl+")))
                    modifiers = Qt::ControlModifier;
                // Takes what follows the last plus sign: "ctrl+y" gives "y", and "x", which has
                // none, stays "x".
                letter = key.section(u'+', -1);
                // An earlier key may have answered already; the rest must not be sent to a closed
                // dialog. The result of that early key then reaches the comparison below.
                if (!dialog->isVisible())
                    return;
                QTest::keyClick(target, letter.at(0).toLatin1(), modifiers);
            }
        });
        QCOMPARE(WideMessageDlg(QStringLiteral("Replace?"),
                                TMsgDlgType::mtConfirmation,
                                {mbYes, mbNo, mbNoToAll, mbYesToAll},
                                0),
                 result);
    }

    // The forms here are built but never run, so their widgets can be read at leisure and result()
    // stays 0 unless a button ends the dialog.
    void buttonsAndTitles()
    {
        // The buttons are named out of order on purpose: the row must come out as Yes, No To All,
        // Help, Close whatever order the set is written in.
        const auto form = CreateWideMessageDialog(QStringLiteral("Disk full."),
                                                  TMsgDlgType::mtError,
                                                  {mbClose, mbYes, mbNoToAll, mbHelp},
                                                  nullptr,
                                                  false);
        QCOMPARE(form->windowTitle(), QStringLiteral("Error"));
        QVERIFY(form->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(form->findChild<QLabel *>(QStringLiteral("Image")));
        QCOMPARE(form->findChild<QLabel *>(QStringLiteral("Message"))->text(),
                 QStringLiteral("Disk full."));
        QVERIFY(!form->CheckBoxEx());
        // In the order of the button kinds, left to right, captions from the language table.
        QList<QPushButton *> buttons = form->findChildren<QPushButton *>();
        // findChildren follows the tree of child objects and not the places on screen, so the
        // buttons are sorted by x before their captions are compared.
        std::sort(buttons.begin(), buttons.end(), [](QPushButton *a, QPushButton *b) {
            return a->x() < b->x();
        });
        QStringList captions;
        for (QPushButton *button : buttons)
            captions << button->text();
        QCOMPARE(captions,
                 QStringList({QStringLiteral("&Yes"),
                              QStringLiteral("N&o To All"),
                              QStringLiteral("&Help"),
                              QStringLiteral("&Close")}));
        // The row is centred and the buttons are equally wide.
        const int leftGap = buttons.first()->x();
        // QRect::right() is the last column inside the rectangle, one less than x plus width. In a
        // form 300 wide, a last button at 200 with width 80 has right() 279, and 300 - 279 - 1
        // leaves the true gap of 20.
        const int rightGap = form->width() - buttons.last()->geometry().right() - 1;
        // One pixel of difference is allowed because an odd remainder cannot be split evenly.
        QVERIFY(qAbs(leftGap - rightGap) <= 1);
        QCOMPARE(buttons.first()->width(), buttons.last()->width());

        // Help opens the help topic and does not close the dialog.
        int helpAsked = -1;
        // The handler gets the help context set on the form, here 42. The start value -1 would
        // show that it was never called.
        SetMessageDialogHelpHandler([&helpAsked](int context) { helpAsked = context; });
        form->SetHelpContext(42);
        form->findChild<QPushButton *>(QStringLiteral("Help"))->click();
        QCOMPARE(helpAsked, 42);
        // Still 0: the click on Help has not given the dialog a result.
        QCOMPARE(form->result(), 0);
        // The handler refers to a local variable, so it has to go before this function returns.
        SetMessageDialogHelpHandler(nullptr);

        const std::pair<TMsgDlgType, QString> titles[] = {
            {TMsgDlgType::mtWarning, QStringLiteral("Warning")},
            {TMsgDlgType::mtInformation, QStringLiteral("Information")},
            {TMsgDlgType::mtConfirmation, QStringLiteral("Confirm")},
            {TMsgDlgType::mtCustom, QStringLiteral("Zelvo Test")},
        };
        // mtCustom has no title of its own and falls back to the application's display name set in
        // initTestCase; it is also the only kind here without an image.
        for (const auto &[dlgType, title] : titles) {
            const auto dialog
                = CreateWideMessageDialog(QStringLiteral("x"), dlgType, {mbOK}, nullptr, false);
            QCOMPARE(dialog->windowTitle(), title);
            QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("Image")) != nullptr,
                     dlgType != TMsgDlgType::mtCustom);
        }
    }

    // Compares the sizes of forms that are never shown, so the layout must be complete as soon as
    // CreateWideMessageDialog returns.
    void layout()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const auto shortForm = CreateWideMessageDialog(
            QStringLiteral("Short."), TMsgDlgType::mtInformation, {mbOK}, nullptr, false);
        // A message wider than half the screen wraps: the dialog grows down, not across.
        const QString longText
            = QStringLiteral("A rather long message about a file. ").repeated(40);
        // The text is 40 times 36 characters, 1440 in all, and has no line breaks of its own, so
        // extra height can only come from wrapping.
        const auto longForm
            = CreateWideMessageDialog(longText, TMsgDlgType::mtInformation, {mbOK}, nullptr, false);
        const QLabel *message = longForm->findChild<QLabel *>(QStringLiteral("Message"));
        QVERIFY(message->width() <= screen.width() / 2);
        // The dialog may be wider than the message limit, as it also holds the image and the
        // margins; 100 pixels is the allowance for these.
        QVERIFY(longForm->width() < screen.width() / 2 + 100);
        // Asks for more than three further text lines of height, so that a small difference in
        // margins cannot pass as wrapping.
        QVERIFY(longForm->height() > shortForm->height() + 3 * message->fontMetrics().height());
        // The message is never read as markup.
        const auto markup = CreateWideMessageDialog(
            QStringLiteral("<b>bold</b>.txt"), TMsgDlgType::mtError, {mbOK}, nullptr, false);
        // With plain text a file name that contains tags is shown letter for letter.
        QCOMPARE(markup->findChild<QLabel *>(QStringLiteral("Message"))->textFormat(),
                 Qt::PlainText);
        // The check box lies under the buttons and makes the dialog taller.
        const auto withBox = CreateWideMessageDialog(
            QStringLiteral("Short."), TMsgDlgType::mtInformation, {mbOK}, nullptr, true);
        QVERIFY(withBox->CheckBoxEx());
        QVERIFY(withBox->height() > shortForm->height());
        QVERIFY(withBox->CheckBoxEx()->y()
                > withBox->findChild<QPushButton *>(QStringLiteral("OK"))->geometry().bottom());
    }

    void centring()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QRect placed;
        // The frame is noted before the key is sent, because Enter ends the dialog and its place
        // could not be read afterwards. Both captures stay valid, as each dialog runs inside this
        // function.
        const auto answerOk = [&placed](QWidget *dialog) {
            placed = dialog->frameGeometry();
            pressKey(dialog, Qt::Key_Return);
        };
        // Without a main window: the middle of the screen.
        AnswerNextModal(answerOk);
        // Has to come before the main window is made below, as this is the case where there is
        // none to centre on.
        QCOMPARE(WideMessageDlgOK(QStringLiteral("Starting."), TMsgDlgType::mtInformation),
                 int(mrOk));
        // Two pixels are allowed for halves lost in rounding when odd sizes are centred.
        QVERIFY(qAbs(placed.center().x() - screen.center().x()) <= 2);
        QVERIFY(qAbs(placed.center().y() - screen.center().y()) <= 2);

        // Over the main window.
        QMainWindow main;
        // Placed near the top left corner: its centre is about (220, 180), which on a usual screen
        // is well away from the middle, so the two kinds of centring can be told apart.
        main.setGeometry(20, 30, 400, 300);
        main.show();
        // The frame can still change until the window is really on screen, and the comparison
        // below uses it.
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        AnswerNextModal(answerOk);
        QCOMPARE(WideMessageDlg(QStringLiteral("Hi."), TMsgDlgType::mtWarning, {mbOK}, 0),
                 int(mrOk));
        const QRect area = main.frameGeometry();
        QVERIFY(qAbs(placed.center().x() - area.center().x()) <= 2);
        QVERIFY(qAbs(placed.center().y() - area.center().y()) <= 2);

        // A given place is taken as it is; a negative value centres that direction only.
        AnswerNextModal(answerOk);
        // x = 5 is used as the left edge, while y = -1 still centres up and down over the main
        // window.
        WideMessageDlgPos(QStringLiteral("Hi."), TMsgDlgType::mtWarning, {mbOK}, 0, 5, -1);
        QCOMPARE(placed.x(), 5);
        QVERIFY(qAbs(placed.center().y() - area.center().y()) <= 2);
    }

    void checkBox_data()
    {
        QTest::addColumn<bool>("start");
        QTest::addColumn<bool>("toggle");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("kept, OK") << true << false << Qt::Key_Return << int(mrYes);
        QTest::newRow("ticked, OK") << false << true << Qt::Key_Return << int(mrYes);
        QTest::newRow("cleared, cancelled") << true << true << Qt::Key_Escape << int(mrCancel);
    }
    // The variable passed as checked works both ways: it sets the box at the start and receives
    // its state at the end.
    void checkBox()
    {
        QFETCH(bool, start);
        QFETCH(bool, toggle);
        QFETCH(Qt::Key, key);
        QFETCH(int, result);
        QString caption;
        AnswerNextModal([toggle, key, &caption](QWidget *dialog) {
            auto *form = qobject_cast<TWideMessageForm *>(dialog);
            caption = form->CheckBoxEx()->text();
            if (toggle)
                form->CheckBoxEx()->click();
            // Starting from the default button sends the key there even if the check box has the
            // focus.
            pressKey(form->DefaultButton(), key);
        });
        bool checked = start;
        QCOMPARE(WideMessageDlgCheck(QStringLiteral("Overwrite?"),
                                     TMsgDlgType::mtConfirmation,
                                     {mbYes, mbNo, mbCancel},
                                     0,
                                     QStringLiteral("Do not ask again"),
                                     checked),
                 result);
        // A toggle turns the start value round: false and true give true, true and true give
        // false. The last row ends with Esc, so the state of the box is handed back even when the
        // question is cancelled.
        QCOMPARE(checked, start != toggle);
        QCOMPARE(caption, QStringLiteral("Do not ask again"));
    }

    // Three queries in a row: typed text taken with Enter, typed text dropped with Esc, and a
    // password taken unchanged. The splash closer stays set throughout and is removed at the end
    // because it refers to a local variable.
    void inputQuery()
    {
        bool splashClosed = false;
        SetInputQuerySplashCloser([&splashClosed] { splashClosed = true; });

        // Typing is limited to 255 characters; OK gives the text.
        QString value = QStringLiteral("old");
        QStringList seen;
        // The captions are collected while the dialog is open and compared after the call, when
        // its widgets can no longer be relied on.
        AnswerNextModal([&seen](QWidget *dialog) {
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("Edit"));
            // The selected text is the whole old value, so the first key typed replaces it. That
            // is why the result below holds only x's and no "old".
            seen << edit->selectedText()
                 << dialog->findChild<QPushButton *>(QStringLiteral("OK"))->text()
                 << dialog->findChild<QPushButton *>(QStringLiteral("Cancel"))->text()
                 << dialog->windowTitle()
                 << dialog->findChild<QLabel *>(QStringLiteral("Prompt"))->text();
            // Of these 300 characters the first 255 are kept and the other 45 are dropped.
            QTest::keyClicks(edit, QString(300, u'x'));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QVERIFY(WideInputQuery(QStringLiteral("Rename"), QStringLiteral("New name:"), value));
        QCOMPARE(value, QString(255, u'x'));
        QCOMPARE(seen,
                 QStringList({QStringLiteral("old"),
                              QStringLiteral("OK"),
                              QStringLiteral("Cancel"),
                              QStringLiteral("Rename"),
                              QStringLiteral("New name:")}));
        QVERIFY(splashClosed);

        // Esc cancels and leaves the value alone.
        AnswerNextModal([](QWidget *dialog) {
            QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("Edit")),
                             QStringLiteral("abc"));
            pressKey(dialog, Qt::Key_Escape);
        });
        value = QStringLiteral("keep");
        // On false the caller's variable must be untouched, although "abc" had been typed into the
        // field.
        QVERIFY(!WideInputQuery(QStringLiteral("Rename"), QStringLiteral("New name:"), value));
        QCOMPARE(value, QStringLiteral("keep"));

        // A password hides what is typed; a longer value given is kept whole.
        const QString longValue(300, u'p');
        // 300 characters are more than the typing limit of 255: the limit must not cut a value
        // that was there before, or accepting the dialog unchanged would shorten a password.
        value = longValue;
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        AnswerNextModal([&echo](QWidget *dialog) {
            echo = dialog->findChild<QLineEdit *>(QStringLiteral("Edit"))->echoMode();
            dialog->findChild<QPushButton *>(QStringLiteral("OK"))->click();
        });
        // Passing a mask character is what turns the field into a password field.
        QVERIFY(WideInputQuery(QStringLiteral("Log in"), QStringLiteral("Password:"), value, u'*'));
        QCOMPARE(value, longValue);
        QCOMPARE(echo, QLineEdit::Password);
        SetInputQuerySplashCloser(nullptr);
    }

    void openFileName()
    {
        // The filter text is a row of pairs, caption and patterns, parted by bars. Semicolons
        // become spaces, and "*.*" becomes "*", which also matches names without a dot.
        QCOMPARE(OpenFileNameFilters(QStringLiteral("Text files|*.txt;*.log|All files|*.*")),
                 QStringList({QStringLiteral("Text files (*.txt *.log)"),
                              QStringLiteral("All files (*)")}));
        QVERIFY(OpenFileNameFilters(QString()).isEmpty());

        const QString chosen = fTree->file(QStringLiteral("docs/b.txt"), "b");
        QString fileName = fTree->file(QStringLiteral("docs/a.txt"), "a");
        QString title;
        AnswerNextModal([&chosen, &title](QWidget *dialog) {
            title = dialog->windowTitle();
            // Any other kind of dialog is closed at once, so that the test fails at the check
            // below instead of waiting for ever.
            if (auto *files = qobject_cast<QFileDialog *>(dialog)) {
                files->selectFile(chosen);
                // QFileDialog declares accept() as protected, so it is called by name through the
                // meta object.
                QMetaObject::invokeMethod(files, "accept");
            } else {
                dialog->close();
            }
        });
        QVERIFY(PromptOpenFileName(
            QStringLiteral("Open a list"), QStringLiteral("Text|*.txt"), fileName));
        QCOMPARE(fileName, chosen);
        QCOMPARE(title, QStringLiteral("Open a list"));

        AnswerNextModal([](QWidget *dialog) { dialog->close(); });
        QVERIFY(!PromptOpenFileName(QStringLiteral("Open a list"), QString(), fileName));
        // The dialog was closed without a choice, so the name from the first run must still be
        // there.
        QCOMPARE(fileName, chosen);
    }

    // The copy a save in place left when it failed halfway is offered with the file's and the
    // copy's names: Restore puts it in place, Discard deletes it, Enter and Esc keep both; a copy
    // that the file already matches goes without a question.
    void saveRecoveryOffer_data()
    {
        QTest::addColumn<QString>("answer"); // a key; empty: no question may come
        QTest::addColumn<bool>("matching");  // the file holds the copy's bytes already
        QTest::addColumn<bool>("restored");
        QTest::addColumn<bool>("copyKept");
        QTest::newRow("restore") << "r" << false << true << false;
        QTest::newRow("discard") << "d" << false << false << false;
        QTest::newRow("enter keeps both") << "enter" << false << false << true;
        QTest::newRow("escape keeps both") << "escape" << false << false << true;
        // The file is up to date already: the needless copy is removed without a question, and the
        // answer is false because nothing was restored.
        QTest::newRow("already in place") << "" << true << false << false;
    }
    // Leaves a genuine recovery copy by making a real save fail, then offers it. Each row has its
    // own tree, as the offer changes or deletes the files.
    void saveRecoveryOffer()
    {
        QFETCH(QString, answer);
        QFETCH(bool, matching);
        QFETCH(bool, restored);
        QFETCH(bool, copyKept);
        TempTree tree;
        const QString file = tree.file(QStringLiteral("notes.txt"), "old notes");
        // A second name makes the save go in place.
        QVERIFY(QFile::link(file, tree.path(QStringLiteral("link.txt"))));
        // partner.txt is a hard link, a second name for the same file. Writing in place shows
        // under both names, while putting a new file under notes.txt would leave the old text
        // here.
        QCOMPARE(::link(QFile::encodeName(file).constData(),
                        QFile::encodeName(tree.path(QStringLiteral("partner.txt"))).constData()),
                 0);
        // The hook returns an error number to make a step fail and 0 to let it pass. Failing only
        // the rewrite means the copy has been written by then and remains.
        SetUserSaveFaultHook(
            [](TUserSaveStep step, qint64) { return step == TUserSaveStep::Rewrite ? EIO : 0; });
        QString error;
        QVERIFY(!SaveUserFile(file, "new notes", error));
        // Taken out before the offer, so that the made-up error cannot reach the restore.
        SetUserSaveFaultHook({});
        const QString copy = FindSaveRecovery(file);
        QVERIFY(!copy.isEmpty());
        if (matching)
            tree.file(QStringLiteral("notes.txt"), "new notes");

        QString message;
        if (!answer.isEmpty())
            AnswerNextModal([&message, answer](QWidget *dialog) {
                if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("Message")))
                    message = label->text();
                if (answer == u"enter")
                    pressKey(dialog, Qt::Key_Return);
                else if (answer == u"escape")
                    pressKey(dialog, Qt::Key_Escape);
                else
                    QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog,
                                    answer.at(0).toLatin1());
            });
        bool asked = false;
        // Declared after the flag its handler writes to, so the timer is destroyed first.
        QTimer unwanted; // closes a question that should not have come
        unwanted.setSingleShot(true);
        connect(&unwanted, &QTimer::timeout, [&asked] {
            if (QWidget *dialog = QApplication::activeModalWidget()) {
                asked = true;
                dialog->close();
            }
        });
        // The timer can fire only when events are processed. A call that asks nothing returns
        // without that, whereas a dialog that did open would be noticed and closed by the handler.
        if (answer.isEmpty())
            unwanted.start(0);
        // Through the link: the file it leads to is the one offered and written.
        const bool result = OfferSaveRecovery(tree.path(QStringLiteral("link.txt")), nullptr);
        // Stopped before any later event loop could fire it.
        unwanted.stop();
        QVERIFY(!asked);
        QCOMPARE(result, restored);
        // Read through the second name, which proves that Restore wrote into the existing file and
        // did not replace it. In the matching row the new text was there before the offer.
        QCOMPARE(tree.read(QStringLiteral("partner.txt")),
                 restored || matching ? QByteArray("new notes") : QByteArray("old notes"));
        QCOMPARE(QFile::exists(copy), copyKept);
        // The offer was made through this link, and restoring must not turn it into a plain file.
        QVERIFY(QFileInfo(tree.path(QStringLiteral("link.txt"))).isSymLink());
        if (!answer.isEmpty()) {
            // The question names the path as the caller gave it, here the link, and not the file
            // it leads to.
            QVERIFY2(message.contains(tree.path(QStringLiteral("link.txt")))
                         && message.contains(copy),
                     qPrintable(message));
        }
    }
};

// Widgets need a full QApplication, which this macro creates before the tests run.
QTEST_MAIN(tst_MessageDialogs)
#include "tst_messagedialogs.moc"
