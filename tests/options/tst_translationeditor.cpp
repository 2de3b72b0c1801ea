// The translation editor over fixture languages in a language folder and a settings folder of the
// test's own: the rows it makes of the default language, the status and its bar, saving a user
// language file (its bytes, its lines in place, a shipped file left alone, a full disk), the
// text exchange with a web translator and mailing the file through the desktop's mail program.
#include "options/toptionpagelanguageform.h"
#include "options/translatorclipboard.h"

#include "foundation/itranslatable.h"
#include "foundation/languages.h"
#include "foundation/programversion.h"
#include "foundation/settingsfolder.h"
#include "grid/tfloatgrid.h"
#include "platform/registrystore.h"
#include "tests/common/answermodal.h"
#include "tests/common/fakedesktop.h"
#include "tests/common/scratchvolume.h"
#include "tests/common/temptree.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTest>

#include <memory>
#include <optional>

namespace {

// The folder of the shipped languages: blanks and letters outside ASCII in its path.
const QString kLangFolder = QStringLiteral("Sprachen für Ü");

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

QStringList readUtf16Lines(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf16LE);
    QString text = decoder.decode(QByteArrayView(bytes).sliced(2));
    if (text.endsWith(QStringLiteral("\r\n")))
        text.chop(2);
    return text.split(QStringLiteral("\r\n"));
}

} // namespace

class TestTranslationEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempTree> fTree;

    QString writeLanguage(const QString &relative, QStringList lines, bool sign)
    {
        if (sign)
            lines.insert(1, QStringLiteral("Signature=") + GetLanguageSignature(lines));
        return fTree->file(
            relative,
            "\xef\xbb\xbf"
                + (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    }

    // English with ids 1 to 4, a translator line in capitals, keys that make no row; German
    // translating 1 and 3 and naming its translator.
    void writeSmallLanguages(bool outsideIds = false)
    {
        const QStringList outside{QStringLiteral("100001=Too far"), QStringLiteral("-1=Negative")};
        writeLanguage(kLangFolder + QStringLiteral("/lang_en.ini"),
                      QStringList{QStringLiteral("Language=English"),
                                  QStringLiteral("Version=1.0.0.0"),
                                  QStringLiteral("; ids follow"),
                                  QStringLiteral("1=Open &file"),
                                  QStringLiteral("2=Save"),
                                  QStringLiteral("TRANSLATOR=Zelvo team"),
                                  QStringLiteral("3=Three")}
                          + (outsideIds ? outside : QStringList())
                          + QStringList{QStringLiteral("4=Four")},
                      false);
        writeLanguage(kLangFolder + QStringLiteral("/lang_de.ini"),
                      {QStringLiteral("Language=Deutsch"),
                       QStringLiteral("; Kommentar"),
                       QStringLiteral("1=Datei &öffnen"),
                       QStringLiteral("Translator=Anna"),
                       QStringLiteral("3=Drei"),
                       QStringLiteral("4=Four")},
                      true);
    }

    // English of rows ids and a German translating the first ones.
    void writeCountedLanguages(int rows, int translated)
    {
        QStringList english{QStringLiteral("Language=English")};
        QStringList german{QStringLiteral("Language=Deutsch")};
        for (int id = 1; id <= rows; ++id) {
            english << QStringLiteral("%1=Text %1").arg(id);
            if (id <= translated)
                german << QStringLiteral("%1=Wort %1").arg(id);
        }
        writeLanguage(kLangFolder + QStringLiteral("/lang_en.ini"), english, false);
        writeLanguage(kLangFolder + QStringLiteral("/lang_de.ini"), german, true);
    }

    std::unique_ptr<TOptionPageLanguageForm> openEditor(const QString &language)
    {
        auto form = std::make_unique<TOptionPageLanguageForm>(nullptr);
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->FillLanguageList();
        form->SetLanguage(language);
        return form;
    }

    static int rowOfKey(TFloatGrid *grid, const QString &key)
    {
        for (int r = 1; r < grid->RowCount(); ++r)
            if (grid->Cells(0, r) == key)
                return r;
        return -1;
    }

    // Types a translation as the grid's editor does: the text and the row marked changed.
    static void edit(TOptionPageLanguageForm &form, const QString &key, const QString &text)
    {
        TFloatGrid *grid = form.grLang();
        const int row = rowOfKey(grid, key);
        QVERIFY(row > 0);
        grid->SetCells(2, row, text);
        grid->Model().SetCellChanged(2, row);
    }

    static bool isGrey(TOptionPageLanguageForm &form, int row)
    {
        TColor color = clWhite;
        form.grLangGetCellColor(1, row, color);
        return color == 0xE0E0E0;
    }

    QStringList listNames(TOptionPageLanguageForm &form)
    {
        QStringList names;
        for (int i = 0; i < form.lbLanguage()->count(); ++i)
            names << form.lbLanguage()->item(i)->text();
        return names;
    }

private Q_SLOTS:
    void initTestCase() { ScratchVolume::PrepareNamespace(); }

    void init()
    {
        fTree = std::make_unique<TempTree>();
        QVERIFY(fTree->isValid());
        fTree->folder(kLangFolder);
        qputenv("ZELVO_SETTINGS_DIR", fTree->path(QStringLiteral("settings")).toUtf8());
        ResetProgramPaths();
        Platform::SetRegistryFile(fTree->path(QStringLiteral("registry.ini")));
        SetLanguageFolder(fTree->path(kLangFolder));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void cleanup()
    {
        FinalizeLanguages();
        SetLanguageFolder(QString());
        QLocale::setDefault(QLocale::c());
        fTree.reset();
    }

    // Rows come from the default language's ids in its order, plus its translator line; the
    // edited language's text or, where it has none, English; keys outside the ids make none.
    void rowsOfTheDefaultLanguage()
    {
        writeSmallLanguages(true);
        for (const char *key : {"100001", "-1"})
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable(QStringLiteral("The default language's key %1 lies "
                                                           "outside the text ids; it is left out")
                                                .arg(QLatin1String(key))));
        auto form = openEditor(QStringLiteral("Deutsch"));
        TFloatGrid *grid = form->grLang();
        QCOMPARE(grid->RowCount(), 6);
        const QList<QStringList> expected{{"1", "Open &file", "Datei &öffnen"},
                                          {"2", "Save", "Save"},
                                          {"TRANSLATOR", "Zelvo team", "Anna"},
                                          {"3", "Three", "Drei"},
                                          {"4", "Four", "Four"}};
        for (int r = 1; r < grid->RowCount(); ++r) {
            const QStringList row{grid->Cells(0, r), grid->Cells(1, r), grid->Cells(2, r)};
            QCOMPARE(row, expected.at(r - 1));
        }
        QVERIFY(grid->MayEdit());
        // A missing text and one equal to English are both untranslated: grey, whole rows.
        QVERIFY(isGrey(*form, 2));
        QVERIFY(isGrey(*form, 5));
        QVERIFY(!isGrey(*form, 1));
        QCOMPARE(form->lbStatus()->text(), QStringLiteral("Percentage translated: 60.0%"));
        QCOMPARE(form->lbTranslator()->text(), QStringLiteral("Translator: Anna"));
        QCOMPARE(form->lbVersion()->text(), QStringLiteral("Version: 0.0.0.0"));
        QCOMPARE(form->lblLanguage()->text(), QStringLiteral("Language: Deutsch"));
        QVERIFY(!form->Button1()->isEnabled());
        QCOMPARE(form->lbLanguage()->currentItem()->text(), QStringLiteral("Deutsch"));
    }

    // English is shown read-only, every row grey, no percentage and a full bar.
    void englishIsReadOnly()
    {
        writeCountedLanguages(10, 5);
        auto form = openEditor(QStringLiteral("English"));
        QVERIFY(!form->grLang()->MayEdit());
        for (int r = 1; r < form->grLang()->RowCount(); ++r)
            QVERIFY(isGrey(*form, r));
        QCOMPARE(form->lbStatus()->text(), QStringLiteral("Percentage translated: n.a."));
        QCOMPARE(form->pgbStatus()->value(), 1000);
        QVERIFY(!form->StatusBarInError());
        QCOMPARE(form->lbVersion()->text(), QStringLiteral("Version: ") + GetProgramVersion());
    }

    void statusAndBar_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("translated");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("bar");
        QTest::addColumn<bool>("error");
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("85 %") << 1000 << 850 << english << "85.0%" << 850 << false;
        QTest::newRow("80 % is red") << 1000 << 800 << english << "80.0%" << 800 << true;
        QTest::newRow("German comma")
            << 1000 << 850 << QLocale(QLocale::German, QLocale::Germany) << "85,0%" << 850 << false;
        QTest::newRow("a third rounds") << 3 << 1 << english << "33.3%" << 333 << true;
        QTest::newRow("no rows") << 0 << 0 << english << "n.a." << 0 << true;
    }

    void statusAndBar()
    {
        QFETCH(int, rows);
        QFETCH(int, translated);
        QFETCH(QLocale, locale);
        QLocale::setDefault(locale);
        writeCountedLanguages(rows, translated);
        auto form = openEditor(QStringLiteral("Deutsch"));
        QCOMPARE(form->grLang()->RowCount() - 1, rows);
        QTEST(form->lbStatus()->text().section(u' ', 2), "status");
        QTEST(form->pgbStatus()->value(), "bar");
        QTEST(form->StatusBarInError(), "error");
    }

    // Save writes the whole edited language as a user file: UTF-16 LE with its mark and CR LF,
    // every line it had in place, a changed key where it stands, an emptied one gone, "Version"
    // and then new ids appended; the shipped file is not touched and the list shows the copy.
    void saveWritesTheUserLanguage()
    {
        writeSmallLanguages();
        const QByteArray shipped = fTree->read(kLangFolder + QStringLiteral("/lang_de.ini"));
        auto form = openEditor(QStringLiteral("Deutsch"));
        edit(*form, QStringLiteral("2"), QStringLiteral("Sichern"));
        edit(*form, QStringLiteral("3"), QString());
        edit(*form, QStringLiteral("TRANSLATOR"), QStringLiteral("Berta"));
        // A break typed or pasted into a text would split its line.
        edit(*form, QStringLiteral("4"), QStringLiteral("a\nb\r\nc"));
        QVERIFY(form->Button1()->isEnabled());

        TAnswers yes({QStringLiteral("Yes")});
        QVERIFY(form->Save());
        QVERIFY(yes.answered());
        QCOMPARE(yes.asked.value(0), GetLangText(40622));
        QVERIFY(!form->Button1()->isEnabled());

        const QByteArray bytes = fTree->read(QStringLiteral("settings/lang_de.ini"));
        QVERIFY(bytes.startsWith("\xFF\xFE"));
        QCOMPARE(readUtf16Lines(bytes),
                 (QStringList{QStringLiteral("Language=Deutsch"),
                              QStringLiteral("Signature=")
                                  + GetLanguageSignature({
                                      QStringLiteral("Language=Deutsch"),
                                      QStringLiteral("; Kommentar"),
                                      QStringLiteral("1=Datei &öffnen"),
                                      QStringLiteral("Translator=Anna"),
                                      QStringLiteral("3=Drei"),
                                      QStringLiteral("4=Four"),
                                  }),
                              QStringLiteral("; Kommentar"),
                              QStringLiteral("1=Datei &öffnen"),
                              QStringLiteral("Translator=Berta"),
                              QStringLiteral("4=a\\nb\\nc"),
                              QStringLiteral("Version=") + GetProgramVersion(),
                              QStringLiteral("2=Sichern")}));
        QVERIFY(!bytes.contains("\r\r") && bytes.count("\n") == bytes.count("\r"));
        QCOMPARE(fTree->read(kLangFolder + QStringLiteral("/lang_de.ini")), shipped);
        QVERIFY(listNames(*form).contains(QStringLiteral("Deutsch (user)")));
        QCOMPARE(form->Language(), QStringLiteral("Deutsch (user)"));
        QCOMPARE(form->lbLanguage()->currentItem()->text(), QStringLiteral("Deutsch (user)"));
        QCOMPARE(GetCurrentLanguageCode(), QStringLiteral("DE*"));

        // Opened again, the emptied id falls back to English.
        form = openEditor(QStringLiteral("Deutsch (user)"));
        TFloatGrid *grid = form->grLang();
        QCOMPARE(grid->Cells(2, rowOfKey(grid, QStringLiteral("3"))), QStringLiteral("Three"));
        QCOMPARE(grid->Cells(2, rowOfKey(grid, QStringLiteral("TRANSLATOR"))),
                 QStringLiteral("Berta"));
        QCOMPARE(form->lbTranslator()->text(), QStringLiteral("Translator: Berta"));
    }

    // Apply shows the saved translation in the editor's own captions only: the program's
    // windows are not retranslated, and the program's language is back when the editor closes,
    // so it is also what the program stores for its next start.
    void applyPreviewsInTheEditorOnly()
    {
        writeLanguage(
            kLangFolder + QStringLiteral("/lang_en.ini"),
            {QStringLiteral("Language=English"), QStringLiteral("40559=Create new language")},
            false);
        writeLanguage(kLangFolder + QStringLiteral("/lang_de.ini"),
                      {QStringLiteral("Language=Deutsch"), QStringLiteral("40559=Neue Sprache")},
                      true);
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
        struct TWindow : ITranslatable
        {
            int translations = 0;
            void Translate() override { ++translations; }
        } window;
        RegisterTranslatable(&window, false);
        const auto unregister = qScopeGuard([&] { UnregisterTranslatable(&window); });

        QPointer<TOptionPageLanguageForm> form = new TOptionPageLanguageForm(nullptr);
        form->FillLanguageList();
        form->SetLanguage(QStringLiteral("Deutsch"));
        form->show();
        QPushButton *newLanguage = form->findChild<QPushButton *>(QStringLiteral("Button2"));
        QVERIFY(newLanguage);
        QCOMPARE(newLanguage->text(), QStringLiteral("Neue Sprache"));
        edit(*form, QStringLiteral("40559"), QStringLiteral("Sprache anlegen"));
        {
            TAnswers yes({QStringLiteral("Yes")});
            QVERIFY(form->Save());
            QVERIFY(yes.answered());
        }
        QCOMPARE(newLanguage->text(), QStringLiteral("Sprache anlegen"));
        QCOMPARE(window.translations, 0);

        form->close();
        QTRY_VERIFY(!form);
        QCOMPARE(GetCurrentLanguageCode(), QStringLiteral("EN"));
        QCOMPARE(GetLangText(40559), QStringLiteral("Create new language"));
        QCOMPARE(window.translations, 0);
        SaveLanguageChoice();
        QCOMPARE(Platform::ReadRegistryString(QStringLiteral("\\Software\\MirelVizovAvove"),
                                              QStringLiteral("Language")),
                 QStringLiteral("EN"));
    }

    // Declining the question keeps the edits in the grid but no longer counts them as unsaved;
    // without a changed row nothing is asked or written.
    void declinedOrNothingToSave()
    {
        writeSmallLanguages();
        auto form = openEditor(QStringLiteral("Deutsch"));
        QVERIFY(form->Save());
        QVERIFY(!QFile::exists(fTree->path(QStringLiteral("settings/lang_de.ini"))));

        edit(*form, QStringLiteral("2"), QStringLiteral("Sichern"));
        TAnswers no({QStringLiteral("No")});
        QVERIFY(form->Save());
        QVERIFY(no.answered());
        QVERIFY(!form->Button1()->isEnabled());
        QCOMPARE(form->grLang()->Cells(2, 2), QStringLiteral("Sichern"));
        QVERIFY(!QFile::exists(fTree->path(QStringLiteral("settings/lang_de.ini"))));
    }

    // A save that cannot be written says so with the file and the reason; the file on disk,
    // the edits and Apply all stay.
    void saveOnAFullDisk()
    {
        ScratchVolume volume;
        QString why;
        if (!volume.mountTemporary(why, "size=64k,mode=0755"))
            QSKIP(qPrintable(why));
        qputenv("ZELVO_SETTINGS_DIR", volume.path().toUtf8());
        ResetProgramPaths();
        writeSmallLanguages();
        auto form = openEditor(QStringLiteral("Deutsch"));
        edit(*form, QStringLiteral("2"), QStringLiteral("Sichern"));
        {
            TAnswers yes({QStringLiteral("Yes")});
            QVERIFY(form->Save());
        }
        const QString userFile = volume.path(QStringLiteral("lang_de.ini"));
        QFile saved(userFile);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray before = saved.readAll();
        saved.close();

        // Fill what is left of the volume.
        QFile filler(volume.path(QStringLiteral("filler")));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();

        edit(*form, QStringLiteral("4"), QStringLiteral("Vier ist jetzt ein längerer Text"));
        TAnswers answers({QStringLiteral("Yes"), QStringLiteral("OK")});
        QVERIFY(!form->Save());
        QVERIFY(answers.answered(2));
        QVERIFY(answers.asked.value(1).contains(userFile));
        QVERIFY(answers.asked.value(1).contains(QStringLiteral("space"), Qt::CaseInsensitive));
        QVERIFY(form->Button1()->isEnabled());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), before);
        TFloatGrid *grid = form->grLang();
        const int row = rowOfKey(grid, QStringLiteral("4"));
        QCOMPARE(grid->Cells(2, row), QStringLiteral("Vier ist jetzt ein längerer Text"));
        QVERIFY(grid->GetBoolList(row, 1));
    }

    void escapeRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("accelerator") << "Open &file"
                                     << "Open _SPC_AMP_ file";
        QTest::newRow("and") << "Save & close"
                             << "Save _SPC_AMPS_ close";
        QTest::newRow("specifiers") << "%d files of %s"
                                    << "_SPC2564_ files of _SPC2573_";
        QTest::newRow("width") << "%5.1f"
                               << "_SPC25352E3166_";
        QTest::newRow("lone percent") << "100 %"
                                      << "100 _SPC25_";
        QTest::newRow("line break") << "Line one\\nLine two"
                                    << "Line one_SPC5C6E_Line two";
        QTest::newRow("capital S") << "%S&"
                                   << "_SPC2553__SPC_AMP_ ";
    }

    // What goes to the translator comes back unchanged when the translator leaves it alone.
    void escapeRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(EscapeForTranslator(text), escaped);
        QCOMPARE(UnescapeFromTranslator(QStringLiteral("7=") + escaped),
                 std::optional<QString>(QStringLiteral("7=") + text));
    }

    void unescapeTranslated_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("result"); // null: the line is refused
        QTest::newRow("blanks round =") << "120 = Datei _SPC_AMP_ öffnen"
                                        << "120=Datei &öffnen";
        QTest::newRow("trimmed at the end") << "5=Sichern _SPC_AMP_"
                                            << "5=Sichern &";
        QTest::newRow("trimmed before a blank") << "5=A _SPC_AMPS_  B"
                                                << "5=A &  B";
        QTest::newRow("and trimmed") << "5=Ja _SPC_AMPS_"
                                     << "5=Ja & ";
        QTest::newRow("no closing underscore") << "5=x _SPC25"
                                               << "5=x _SPC25";
        QTest::newRow("odd digit dropped") << "5=_SPC253_"
                                           << "5=%";
        QTest::newRow("changed placeholder") << "5=_SPC25XY_ Dateien" << QString();
    }

    void unescapeTranslated()
    {
        QFETCH(QString, line);
        QFETCH(QString, result);
        const std::optional<QString> got = UnescapeFromTranslator(line);
        if (result.isNull())
            QVERIFY(!got);
        else
            QCOMPARE(got, std::optional<QString>(result));
    }

    // Keys in any case, the first line of a key wins, lines without "=" are ignored, and a key
    // whose line cannot be decoded is listed instead of given a value.
    void translatedLines()
    {
        const TTranslatedLines lines = ReadTranslatedLines(
            QStringLiteral("translator = Berta\r\nno key here\n7=sieben\r\n7=SIEBEN\r"
                           "8=_SPCZZ_\n8=acht\n9=\n"));
        QCOMPARE(lines.value(QStringLiteral("TRANSLATOR")), std::optional<QString>("Berta"));
        QCOMPARE(lines.value(QStringLiteral("7")), std::optional<QString>("sieben"));
        QCOMPARE(lines.value(QStringLiteral("9")), std::optional<QString>(""));
        QVERIFY(!lines.value(QStringLiteral("8")));
        QVERIFY(!lines.value(QStringLiteral("no key here")));
        QCOMPARE(lines.skipped, QStringList{QStringLiteral("8")});
    }

    // The mail goes to the desktop's mail program with exactly these arguments, the file's
    // path as one of them; without the program the user is told.
    void mailTheTranslation()
    {
        writeSmallLanguages();
        TFakeDesktop desktop;
        QVERIFY(desktop.isValid());
        desktop.isolatePath();
        auto form = openEditor(QStringLiteral("Deutsch"));
        {
            TAnswers told({QStringLiteral("OK")});
            form->Button3Click();
            QTRY_VERIFY(told.answered());
            QVERIFY(told.asked.value(0).contains(QStringLiteral("xdg-email")));
        }
        desktop.addRecorder(QStringLiteral("xdg-email"));
        form->Button3Click();
        QTRY_VERIFY_WITH_TIMEOUT(desktop.started(QStringLiteral("xdg-email")),
                                 TFakeDesktop::kStartTimeout);
        QCOMPARE(desktop.arguments(QStringLiteral("xdg-email")),
                 (QStringList{QStringLiteral("--subject"),
                              QStringLiteral("Zelvo Translation Deutsch"),
                              QStringLiteral("--body"),
                              QStringLiteral("Zelvo Translation for Deutsch"),
                              QStringLiteral("--attach"),
                              fTree->path(kLangFolder + QStringLiteral("/lang_de.ini")),
                              TOptionPageLanguageForm::TranslatorsMailAddress}));
    }

    // A language made by the new-language dialog joins the list; the grid and the language
    // that Save writes stay the one being edited, so pending edits cannot land in the new file.
    void newLanguageIsListed()
    {
        writeSmallLanguages();
        auto form = openEditor(QStringLiteral("Deutsch"));
        edit(*form, QStringLiteral("2"), QStringLiteral("Sichern"));
        int asked = 0;
        form->NewLanguageDialog = [&](QWidget *owner) {
            ++asked;
            if (owner != form.get())
                return QString();
            writeLanguage(QStringLiteral("settings/lang_fr.ini"),
                          {QStringLiteral("Language=Français")},
                          false);
            return QStringLiteral("FR*");
        };
        form->Button2Click();
        QCOMPARE(asked, 1);
        QVERIFY(listNames(*form).contains(QStringLiteral("Français (user)")));
        QCOMPARE(form->lbLanguage()->currentItem()->text(), QStringLiteral("Deutsch"));
        QCOMPARE(GetCurrentLanguageCode(), QStringLiteral("DE"));
        QCOMPARE(form->grLang()->Cells(2, 2), QStringLiteral("Sichern"));
        QVERIFY(form->Button1()->isEnabled());
    }

    // Closing with unsaved edits asks: Cancel keeps the window and the edits, No closes.
    void closingWithEditsAsks()
    {
        writeSmallLanguages();
        QPointer<TOptionPageLanguageForm> form = new TOptionPageLanguageForm(nullptr);
        form->FillLanguageList();
        form->SetLanguage(QStringLiteral("Deutsch"));
        form->show();
        edit(*form, QStringLiteral("2"), QStringLiteral("Sichern"));
        {
            TAnswers cancel({QStringLiteral("Cancel")});
            form->close();
            QVERIFY(cancel.answered());
            QCOMPARE(cancel.asked.value(0),
                     QStringLiteral("Translation has been changed, save changes?"));
        }
        QVERIFY(form && form->isVisible());
        QCOMPARE(form->grLang()->Cells(2, 2), QStringLiteral("Sichern"));
        TAnswers no({QStringLiteral("No")});
        form->close();
        QVERIFY(no.answered());
        QTRY_VERIFY(!form);
        QVERIFY(!QFile::exists(fTree->path(QStringLiteral("settings/lang_de.ini"))));
    }
};

QTEST_MAIN(TestTranslationEditor)
#include "tst_translationeditor.moc"
