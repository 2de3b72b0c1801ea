// The translation editor in an activated window on an X server of the test's own, used as a
// translator would: typing translations with xdotool, switching the language and closing the
// window with unsaved edits, and the exchange with a web translator through the clipboard, read
// and set by xclip as another program would, with the browser a fake desktop's recorder.
#include "options/toptionpagelanguageform.h"

#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "grid/tfloatgrid.h"
#include "grid/tinplaceedit.h"
#include "platform/registrystore.h"
#include "tests/common/answermodal.h"
#include "tests/common/fakedesktop.h"
#include "tests/common/temptree.h"
#include "tests/common/xclip.h"
#include "tests/common/xdo.h"
#include "tests/common/xvfb.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

using Xdo::Keys;

// Answers the next messages in turn with the named buttons and keeps their texts.
struct TAnswers
{
    QStringList asked;
    explicit TAnswers(const QStringList &buttons) { next(buttons); }
    bool answered(int count = 1) const { return asked.size() >= count; }

private:
    void next(QStringList buttons)
    {
        if (buttons.isEmpty())
            return;
        const QString button = buttons.takeFirst();
        AnswerNextModal([this, button, buttons](QWidget *dialog) {
            auto *label = dialog->findChild<QLabel *>(QStringLiteral("Message"));
            asked << (label ? label->text() : QStringLiteral("<no message>"));
            if (auto *target = dialog->findChild<QPushButton *>(button))
                target->click();
            else
                dialog->close();
            next(buttons);
        });
    }
};

QPoint centreOf(QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

} // namespace

class TestTranslationEditorHand : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempTree> fTree;
    QPointer<TOptionPageLanguageForm> fForm;

    void writeLanguage(const QString &relative, QStringList lines, bool sign)
    {
        if (sign)
            lines.insert(1, QStringLiteral("Signature=") + GetLanguageSignature(lines));
        fTree->file(relative,
                    "\xef\xbb\xbf"
                        + (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    }

    // English of twelve ids and a translator line; German translating the first four.
    void writeLanguages()
    {
        QStringList english{QStringLiteral("Language=English"),
                            QStringLiteral("Translator=Zelvo team")};
        QStringList german{QStringLiteral("Language=Deutsch"), QStringLiteral("Translator=Anna")};
        for (int id = 1; id <= 12; ++id) {
            english << QStringLiteral("%1=Text &%1 of %s").arg(id);
            if (id <= 4)
                german << QStringLiteral("%1=Wort &%1 von %s").arg(id);
        }
        writeLanguage(QStringLiteral("lang/lang_en.ini"), english, false);
        writeLanguage(QStringLiteral("lang/lang_de.ini"), german, true);
    }

    // The editor as the language page opens it, shown and active, the grid focused.
    bool openEditor()
    {
        fForm = new TOptionPageLanguageForm(nullptr);
        fForm->FillLanguageList();
        fForm->SetLanguage(QStringLiteral("Deutsch"));
        fForm->show();
        fForm->activateWindow();
        fForm->grLang()->setFocus();
        return QTest::qWaitForWindowActive(fForm, 20000) && Xdo::Send({});
    }

    // Row r's translation cell is current.
    void goTo(int row)
    {
        fForm->grLang()->SetCol(2);
        fForm->grLang()->SetRow(row);
    }

private Q_SLOTS:
    void init()
    {
        fTree = std::make_unique<TempTree>();
        QVERIFY(fTree->isValid());
        fTree->folder(QStringLiteral("lang"));
        qputenv("ZELVO_SETTINGS_DIR", fTree->path(QStringLiteral("settings")).toUtf8());
        ResetProgramPaths();
        Platform::SetRegistryFile(fTree->path(QStringLiteral("registry.ini")));
        SetLanguageFolder(fTree->path(QStringLiteral("lang")));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        writeLanguages();
    }

    void cleanup()
    {
        if (fForm) {
            fForm->grLang()->ClearUpdate();
            fForm->Button1()->setEnabled(false);
            delete fForm.data();
        }
        FinalizeLanguages();
        SetLanguageFolder(QString());
        QLocale::setDefault(QLocale::c());
        fTree.reset();
    }

    // Typed into a translation, Enter stores it and moves down; the row is marked (and drawn
    // bold) and Apply is enabled. A click on another language asks; Cancel keeps the selection
    // and the edits. Closing the window asks the same; Cancel keeps it open, No closes it.
    void typeSwitchAndClose()
    {
        QVERIFY(openEditor());
        TFloatGrid *grid = fForm->grLang();
        goTo(6);
        QVERIFY(Xdo::Type(QStringLiteral("Sechs")));
        QVERIFY(Keys({QStringLiteral("Return")}));
        QTRY_COMPARE(grid->Row(), 7);
        QCOMPARE(grid->Cells(2, 6), QStringLiteral("Sechs"));
        QVERIFY(grid->GetBoolList(6, 1) && grid->MakeChangedBold());
        QVERIFY(!grid->GetBoolList(7, 1));
        QVERIFY(fForm->Button1()->isEnabled());
        if (const QString shot = qEnvironmentVariable("ZELVO_TRANSLATION_EDITOR_SHOT");
            !shot.isEmpty())
            fForm->grab().save(shot);

        QListWidget *list = fForm->lbLanguage();
        const QList<QListWidgetItem *> english
            = list->findItems(QStringLiteral("English"), Qt::MatchExactly);
        QCOMPARE(english.size(), 1);
        const QPoint at
            = list->viewport()->mapToGlobal(list->visualItemRect(english.first()).center());
        {
            TAnswers cancel({QStringLiteral("Cancel")});
            QVERIFY(Xdo::Click(at));
            QTRY_VERIFY(cancel.answered());
            QCOMPARE(cancel.asked.value(0),
                     QStringLiteral("Translation has been changed, save changes?"));
        }
        QTRY_COMPARE(list->currentItem()->text(), QStringLiteral("Deutsch"));
        QCOMPARE(fForm->Language(), QStringLiteral("Deutsch"));
        QCOMPARE(grid->Cells(2, 6), QStringLiteral("Sechs"));
        QVERIFY(grid->GetBoolList(6, 1));
        QVERIFY(fForm->Button1()->isEnabled());

        {
            TAnswers cancel({QStringLiteral("Cancel")});
            QVERIFY(Keys({QStringLiteral("Escape")}));
            QTRY_VERIFY(cancel.answered());
        }
        QVERIFY(fForm && fForm->isVisible());
        QCOMPARE(grid->Cells(2, 6), QStringLiteral("Sechs"));
        fForm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fForm, 20000));
        TAnswers no({QStringLiteral("No")});
        // Without a marker: once the window closes, no window of ours has the focus to see it.
        QVERIFY(Xdo::Run({QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_VERIFY(no.answered());
        QTRY_VERIFY(!fForm);
        QVERIFY(!QFile::exists(fTree->path(QStringLiteral("settings/lang_de.ini"))));
    }

    // Copy puts the selected rows' English, escaped, on the clipboard for other programs and
    // opens the web translator from English into the language; the translated lines pasted
    // back land in their rows by key, a changed placeholder skips its line and says so, and
    // only rows that got a value are marked.
    void webTranslatorExchange()
    {
        TFakeDesktop desktop;
        QVERIFY(desktop.isValid());
        desktop.addRecorder(QStringLiteral("xdg-open"));
        QVERIFY(openEditor());
        TFloatGrid *grid = fForm->grLang();
        // Row 1 is the translator's, so the ids 4 to 8 are rows 5 to 9.
        grid->SetSelection({1, 5, 2, 9});
        QVERIFY(Xdo::Click(centreOf(fForm->findChild<QPushButton *>(QStringLiteral("JvImgBtn1")))));
        QByteArray expected;
        for (int id = 4; id <= 8; ++id)
            expected += QStringLiteral("%1=Text _SPC_AMP_ %1 of _SPC2573_\r\n").arg(id).toUtf8();
        QTRY_COMPARE(xclipOut(), expected);
        QTRY_VERIFY_WITH_TIMEOUT(desktop.started(QStringLiteral("xdg-open")),
                                 TFakeDesktop::kStartTimeout);
        QCOMPARE(desktop.arguments(QStringLiteral("xdg-open")),
                 QStringList{TOptionPageLanguageForm::WebTranslatorAddress + "#en/de"});

        QVERIFY(xclipIn("5 = Text _SPC_AMP_ fünf von _SPC2573_\r\n"
                        "6=Sechs _SPC25XY_\r\n"
                        "translator = Berta\r\n"
                        "7=\r\n"
                        "5=Zweite Zeile\r\n"));
        TAnswers answers({QStringLiteral("OK"), QStringLiteral("OK")});
        QVERIFY(Xdo::Click(centreOf(fForm->findChild<QPushButton *>(QStringLiteral("JvImgBtn2")))));
        QTRY_VERIFY(answers.answered(2));
        QCOMPARE(answers.asked.value(0),
                 QStringLiteral("The translated lines on the clipboard will be pasted into the "
                                "translation, continue?"));
        QVERIFY(answers.asked.value(1).endsWith(QStringLiteral(": 6")));
        QCOMPARE(grid->Cells(2, 6), QStringLiteral("Text &fünf von %s"));
        QCOMPARE(grid->Cells(2, 1), QStringLiteral("Berta"));
        QCOMPARE(grid->Cells(2, 7), QStringLiteral("Text &6 of %s"));
        QCOMPARE(grid->Cells(2, 8), QStringLiteral("Text &7 of %s"));
        QList<int> marked;
        for (int r = 1; r < grid->RowCount(); ++r)
            if (grid->GetBoolList(r, 1))
                marked << r;
        QCOMPARE(marked, (QList<int>{1, 6}));
        QVERIFY(fForm->Button1()->isEnabled());
    }

    // Cancel on the paste question changes nothing.
    void pasteCancelled()
    {
        QVERIFY(openEditor());
        QVERIFY(xclipIn("5=Fünf\r\n"));
        TAnswers cancel({QStringLiteral("Cancel")});
        QVERIFY(Xdo::Click(centreOf(fForm->findChild<QPushButton *>(QStringLiteral("JvImgBtn2")))));
        QTRY_VERIFY(cancel.answered());
        QCOMPARE(fForm->grLang()->Cells(2, 6), QStringLiteral("Text &5 of %s"));
        QVERIFY(!fForm->Button1()->isEnabled());
    }
};

ZELVO_TEST_MAIN_ON_OWN_DISPLAY(TestTranslationEditorHand)
#include "tst_translationeditorhand.moc"
