// The language page in a real options dialog on an X server of the test's own, the language chosen
// by xdotool: the dialog speaks the new language at once and another window after the apply;
// the same language, or a theme or layout save, retranslates nothing outside the dialog; the
// button opens the editor on the chosen language; and a program killed after the apply starts in
// the chosen language.
#include "foundation/dpiscaling.h"
#include "foundation/itranslatable.h"
#include "foundation/languages.h"
#include "options/optionsmodule.h"
#include "options/toptionpagelanguageform.h"
#include "options/toptionpagesselectlanguage.h"
#include "options/toptionspagesmain.h"
#include "tests/common/xdo.h"
#include "tests/common/xvfb.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The shipped languages of the build, before the run points the program at its own folder.
QString gShippedLanguages;

QString runFolder(const QString &name)
{
    return qEnvironmentVariable("ZELVO_LANGUAGEPAGE_ROOT") + u'/' + name;
}

constexpr int kDialogCaption = 40454;
constexpr int kPageCaption = 41230;

bool writeFile(const QString &name, const QByteArray &content)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A window outside the options dialog that shows a language text in its menu, as the main window
// does, and counts how often it was translated.
class TOtherWindow : public QMainWindow, public ITranslatable
{
public:
    TOtherWindow()
    {
        fMenu = menuBar()->addMenu(QString());
        RegisterTranslatable(this, true);
        Translations = 0;
    }
    ~TOtherWindow() override { UnregisterTranslatable(this); }
    void Translate() override
    {
        fMenu->setTitle(GetLangText(kDialogCaption));
        ++Translations;
    }
    QString MenuTitle() const { return fMenu->title(); }
    int Translations = 0;

private:
    QMenu *fMenu;
};

std::unique_ptr<TOptionsPagesMain> newDialog()
{
    auto dialog = std::make_unique<TOptionsPagesMain>(nullptr);
    dialog->SetOnApply([] { return true; });
    return dialog;
}

TOptionPagesSelectLanguage *languagePage(TOptionsPagesMain &dialog)
{
    TOptionPagesSelectLanguage *found = nullptr;
    for (TOptionsPagesCustomItem *page : dialog.Pages().Pages()) {
        if (auto *typed = qobject_cast<TOptionPagesSelectLanguage *>(page)) {
            if (found)
                return nullptr; // registered twice
            found = typed;
        }
    }
    if (found)
        dialog.EnsureBuilt(found);
    return found;
}

// The program after a language was chosen: the apply done, then waiting to be killed.
int applyGermanAndWait()
{
    RegisterOptionsPages();
    auto dialog = newDialog();
    TOptionPagesSelectLanguage *page = languagePage(*dialog);
    if (!page)
        return 2;
    QObject::connect(dialog.get(), &TOptionsPagesMain::Applied, [] {
        std::printf("applied\n");
        std::fflush(stdout);
    });
    page->cbLanguage->setCurrentIndex(
        page->cbLanguage->findText(QStringLiteral("Deutsch"), Qt::MatchStartsWith));
    return QApplication::exec();
}

// A fresh start: the first text fetched loads the stored choice.
int printStartLanguage()
{
    std::printf("%s\n", qUtf8Printable(GetLangText(kPageCaption)));
    FinalizeLanguages();
    return 0;
}

} // namespace

class tst_LanguagePage : public QObject
{
    Q_OBJECT

    // Shows the dialog on its "Visual" tab, active, the page's list focused.
    bool show(TOptionsPagesMain &dialog, TOptionPagesSelectLanguage *page)
    {
        dialog.setGeometry(40, 40, 900, 640);
        dialog.show();
        dialog.activateWindow();
        dialog.SetActiveTab(QStringLiteral("Visual"));
        dialog.ScrollIntoView(page);
        page->cbLanguage->setFocus();
        return QTest::qWaitForWindowActive(&dialog, 20000) && Xdo::Send({});
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(runFolder(QStringLiteral("languages"))));
        QVERIFY(writeFile(runFolder(QStringLiteral("languages/lang_de.ini")),
                          "\xEF\xBB\xBF"
                          "Language=Deutsch\n40454=Optionen\n41230=Sprache\n"
                          "41232=\xC3\x9C"
                          "bersetzen\n"));
        QVERIFY(QFile::copy(QDir(gShippedLanguages).filePath(QStringLiteral("lang_en.ini")),
                            runFolder(QStringLiteral("languages/lang_en.ini"))));
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        RegisterOptionsPages();
    }

    void cleanupTestCase() { FreeGlobalOptionsPages(); }

    void init() { LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false); }

    // Once, on "Visual" and in the wizard on "Introduction"; a wide page keeps the list and the
    // button 16 pixels from the right edge and from each other.
    void placedOnItsTabsAtTheRightEdge()
    {
        const auto dialog = newDialog();
        TOptionPagesSelectLanguage *page = languagePage(*dialog);
        QVERIFY(page);
        QCOMPARE(page->GetActiveTab(false), QStringLiteral("Visual"));
        QCOMPARE(page->GetActiveTab(true), QStringLiteral("Introduction"));
        QCOMPARE(page->Order(), 40);
        QCOMPARE(page->PreviousLanguage(), QStringLiteral("EN"));
        QCOMPARE(page->cbLanguage->currentText(), QStringLiteral("English"));
        QVERIFY(show(*dialog, page));
        const int gap = ScaleForDpi(16);
        for (const int width : {800, 1300}) {
            dialog->resize(width, 640);
            QTRY_VERIFY(page->width() > width / 2);
            QTRY_COMPARE(page->btnOptions->geometry().right() + 1, page->width() - gap);
            QCOMPARE(page->cbLanguage->geometry().right() + 1, page->btnOptions->x() - gap);
        }
    }

    void anotherLanguageTranslatesTheDialogAtOnceAndOthersAfterTheApply()
    {
        TOtherWindow other;
        const auto dialog = newDialog();
        TOptionPagesSelectLanguage *page = languagePage(*dialog);
        QVERIFY(page);
        QVERIFY(show(*dialog, page));
        QSignalSpy applied(dialog.get(), &TOptionsPagesMain::Applied);

        QVERIFY(Xdo::Keys({QStringLiteral("Up")}));
        QCOMPARE(page->cbLanguage->currentText(), QStringLiteral("Deutsch (Beta)"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Optionen"));
        QCOMPARE(page->CaptionLabel()->text(), QStringLiteral("Sprache"));
        QCOMPARE(page->btnOptions->text(), QStringLiteral("Übersetzen"));
        QTRY_VERIFY_WITH_TIMEOUT(!applied.isEmpty(), 60000);
        QCOMPARE(other.MenuTitle(), QStringLiteral("Optionen"));
        QCOMPARE(other.Translations, 1);
        QCOMPARE(page->PreviousLanguage(), QStringLiteral("DE"));

        QVERIFY(Xdo::Keys({QStringLiteral("Down")}));
        QCOMPARE(dialog->windowTitle(), GetLangText(kDialogCaption));
        QCOMPARE(GetCurrentLanguageCode(), QStringLiteral("EN"));
        QCOMPARE(other.Translations, 2);
        QCOMPARE(other.MenuTitle(), GetLangText(kDialogCaption));
    }

    // The current language chosen again is reloaded and saved, but no window outside the dialog
    // is translated.
    void sameLanguageTranslatesNothingOutside()
    {
        TOtherWindow other;
        const auto dialog = newDialog();
        TOptionPagesSelectLanguage *page = languagePage(*dialog);
        QVERIFY(page);
        QVERIFY(show(*dialog, page));
        QSignalSpy applied(dialog.get(), &TOptionsPagesMain::Applied);
        page->LanguageComboChange();
        QTRY_VERIFY_WITH_TIMEOUT(!applied.isEmpty(), 60000);
        QCOMPARE(GetCurrentLanguageCode(), QStringLiteral("EN"));
        QCOMPARE(other.Translations, 0);
    }

    // A language loaded elsewhere (the editor loads the one it edits) is caught up by the next
    // save into the settings, never by a theme or layout save.
    void themeAndLayoutSavesNeverTranslate()
    {
        TOtherWindow other;
        const auto dialog = newDialog();
        TOptionPagesSelectLanguage *page = languagePage(*dialog);
        QVERIFY(page);
        LoadLanguage(QStringLiteral("DE"), QStringLiteral("EN"), false);
        const QString file = runFolder(QStringLiteral("saved.xml"));
        QVERIFY(dialog->SaveConfiguration(file, soTheme));
        QVERIFY(dialog->SaveConfiguration(file, soLayout));
        QCOMPARE(other.Translations, 0);
        QCOMPARE(page->PreviousLanguage(), QStringLiteral("EN"));
        dialog->SavePage(page);
        QCOMPARE(other.Translations, 1);
        QCOMPARE(other.MenuTitle(), QStringLiteral("Optionen"));
    }

    // The button opens the translation editor, active and modal, on the language of the list;
    // closed, it is gone.
    void buttonOpensTheEditorOnTheChosenLanguage()
    {
        const auto dialog = newDialog();
        TOptionPagesSelectLanguage *page = languagePage(*dialog);
        QVERIFY(page);
        QVERIFY(show(*dialog, page));
        QPointer<TOptionPageLanguageForm> editor;
        QString language;
        bool active = false;
        // The editor runs its own event loop: look at it from inside that loop.
        QTimer probe;
        connect(&probe, &QTimer::timeout, this, [&] {
            auto *form = qobject_cast<TOptionPageLanguageForm *>(QApplication::activeModalWidget());
            if (!form || !form->isActiveWindow())
                return;
            probe.stop();
            editor = form;
            language = form->Language();
            active = true;
            form->reject();
        });
        probe.start(50);
        QVERIFY(Xdo::Click(page->btnOptions->mapToGlobal(page->btnOptions->rect().center())));
        QTRY_VERIFY_WITH_TIMEOUT(active, 30000);
        QCOMPARE(language, QStringLiteral("English"));
        // Deleted when it closed.
        QTRY_VERIFY_WITH_TIMEOUT(editor.isNull(), 30000);
    }

    // The choice is stored when it is applied: a program killed then starts in it.
    void killedAfterTheApplyStartsInTheChosenLanguage()
    {
        // The run before starts in English.
        SaveLanguageChoice();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--apply-german")});
        QVERIFY(program.waitForStarted());
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += program.readAllStandardOutput()).contains("applied")
                                     || program.state() == QProcess::NotRunning,
                                 60000);
        QCOMPARE(program.state(), QProcess::Running);
        program.kill();
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);

        QProcess restart;
        restart.setProcessEnvironment(environment);
        restart.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--print-language")});
        QVERIFY(restart.waitForFinished(60000));
        QCOMPARE(restart.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(restart.readAllStandardOutput()).trimmed(),
                 QStringLiteral("Sprache"));
    }
};

ZELVO_OWN_DISPLAY_LEAKS

int main(int argc, char **argv)
{
    // The languages, settings and stored choice of this run alone; the programs it starts share
    // them.
    if (qEnvironmentVariableIsEmpty("ZELVO_LANGUAGEPAGE_ROOT")) {
        static QTemporaryDir root;
        if (!root.isValid() || !QDir(root.path()).mkpath(QStringLiteral("settings"))
            || !QDir(root.path()).mkpath(QStringLiteral("config")))
            return 1;
        qputenv("ZELVO_LANGUAGEPAGE_ROOT", QFile::encodeName(root.path()));
    }
    gShippedLanguages = qEnvironmentVariable("ZELVO_LANGUAGE_DIR");
    qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(runFolder(QStringLiteral("settings"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(runFolder(QStringLiteral("config"))));
    qputenv("ZELVO_LANGUAGE_DIR", QFile::encodeName(runFolder(QStringLiteral("languages"))));

    if (argc > 1 && std::strcmp(argv[1], "--apply-german") == 0) {
        QApplication app(argc, argv);
        return applyGermanAndWait();
    }
    if (argc > 1 && std::strcmp(argv[1], "--print-language") == 0) {
        QCoreApplication app(argc, argv);
        return printStartLanguage();
    }
    TXvfb xvfb;
    TMiniWindowManager windowManager;
    if (!UseOwnDisplay(xvfb, windowManager))
        return 1;
    QApplication app(argc, argv);
    tst_LanguagePage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_languagepage.moc"
