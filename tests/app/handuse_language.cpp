// The language page in the real window: a language chosen by a key in the options dialog speaks
// in the dialog at once and in the main window's menu once applied, and is the stored choice. A
// translation saved in the translation editor shows in the editor only.
#include "tests/app/handuse.h"

#include "foundation/languages.h"
#include "mainwindow/tzelvomaincommands.h"
#include "foundation/ui/twidemessageform.h"
#include "grid/tfloatgrid.h"
#include "mainwindow/tzelvomainform.h"
#include "options/toptionpagelanguageform.h"
#include "options/toptionpagesselectlanguage.h"
#include "options/toptionspagesmain.h"
#include "platform/registrystore.h"
#include "tools/tzelvobarcontrol.h"
#include "tools/tzelvobarmanager.h"

#include "tests/common/temptree.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace HandUse;

namespace {

TOptionsPagesMain *activeOptions()
{
    return static_cast<TOptionsPagesMain *>(ActiveDialog("OptionsPagesMain"));
}

bool writeFile(const QString &name, const QByteArray &content)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

TOptionPagesSelectLanguage *languagePage(TOptionsPagesMain *dialog)
{
    for (TOptionsPagesCustomItem *item : dialog->Pages().Pages()) {
        if (auto *typed = qobject_cast<TOptionPagesSelectLanguage *>(item))
            return typed;
    }
    return nullptr;
}

QPoint centreOf(QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

class TLanguageUseTests : public QObject
{
    Q_OBJECT

    TempTree fTree;
    QTemporaryDir fLanguages;
    std::unique_ptr<TZelvoMainForm> fForm;

private Q_SLOTS:
    void initTestCase()
    {
        fTree.folder(QStringLiteral("left"));
        fTree.folder(QStringLiteral("right"));
        QVERIFY(QFile::copy(GetLanguageFileName(QStringLiteral("EN")),
                            fLanguages.filePath(QStringLiteral("lang_en.ini"))));
        QVERIFY(writeFile(fLanguages.filePath(QStringLiteral("lang_de.ini")),
                          "\xEF\xBB\xBFLanguage=Deutsch\n40454=Optionen\n30185=&Dateien\n"));
    }

    void cleanup()
    {
        if (fForm)
            CloseForm(fForm);
    }

    void chosenLanguageReachesTheMenu()
    {
        // The stored choice of this test alone, not the one other test programs read.
        const QString registry = Platform::RegistryFile();
        Platform::SetRegistryFile(fLanguages.filePath(QStringLiteral("registry.ini")));
        SetLanguageFolder(fLanguages.path());
        const auto restore = qScopeGuard([registry] {
            SetLanguageFolder(QString());
            LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), true);
            Platform::SetRegistryFile(registry);
        });
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), true);

        fForm = OpenForm(fTree.path(QStringLiteral("left")), fTree.path(QStringLiteral("right")));
        QVERIFY(fForm);
        TZelvoBarItem *files = fForm->Commands()->Item(QStringLiteral("btnFilesMenu"));
        QVERIFY(files);
        QString english = files->Caption();

        QString dialogTitle;
        QString menuAfterApply;
        bool applied = false;
        TSteps steps({{[] { return activeOptions() != nullptr; },
                       [&] {
                           TOptionsPagesMain *dialog = activeOptions();
                           connect(dialog, &TOptionsPagesMain::Applied, [&] { applied = true; });
                           TOptionPagesSelectLanguage *page = languagePage(dialog);
                           dialog->EnsureBuilt(page);
                           dialog->ScrollIntoView(page);
                           page->cbLanguage->setFocus();
                           Settle();
                           // "Deutsch" comes before "English".
                           Keys({QStringLiteral("Up")});
                           dialogTitle = dialog->windowTitle();
                           WaitFor([&] { return applied; });
                           menuAfterApply = files->Caption();
                           QTest::keyClick(dialog, Qt::Key_Escape);
                       }}});
        QVERIFY(fForm->Commands()->Execute(QStringLiteral("btnOptions")));
        QVERIFY(WaitFor([&] { return steps.Done == 1 && !activeOptions(); }));
        QCOMPARE(dialogTitle, QStringLiteral("Optionen"));
        QVERIFY(applied);
        QCOMPARE(menuAfterApply.remove(u'&'), QStringLiteral("Dateien"));
        QVERIFY(english.remove(u'&') != QStringLiteral("Dateien"));
        QCOMPARE(Platform::ReadRegistryString(QStringLiteral("\\Software\\MirelVizovAvove"),
                                              QStringLiteral("Language")),
                 QStringLiteral("DE"));
    }

    // A translation typed into the editor and applied shows in the editor's own captions; the
    // main window and the language the program starts in next time stay as the language page
    // chose them, and the page lists the saved language for choosing.
    void translationEditorApplyPreviewsOnly()
    {
        const QString registry = Platform::RegistryFile();
        Platform::SetRegistryFile(fLanguages.filePath(QStringLiteral("registry.ini")));
        SetLanguageFolder(fLanguages.path());
        QString saved;
        const auto restore = qScopeGuard([&] {
            if (!saved.isEmpty())
                QFile::remove(saved);
            SetLanguageFolder(QString());
            LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), true);
            Platform::SetRegistryFile(registry);
        });
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), true);
        SaveLanguageChoice();
        const auto storedChoice = [] {
            return Platform::ReadRegistryString(QStringLiteral("\\Software\\MirelVizovAvove"),
                                                QStringLiteral("Language"));
        };

        fForm = OpenForm(fTree.path(QStringLiteral("left")), fTree.path(QStringLiteral("right")));
        QVERIFY(fForm);
        TZelvoBarItem *files = fForm->Commands()->Item(QStringLiteral("btnFilesMenu"));
        QVERIFY(files);
        const QString english = files->Caption();

        QPointer<TOptionsPagesMain> options;
        QPointer<TOptionPageLanguageForm> editor;
        QString previewCaption;
        QString menuAfterApply;
        QString codeAfterApply;
        QString codeAfterClose;
        QStringList pageLanguages;
        QString pageChoice;
        const auto editorActive = [] {
            return static_cast<TOptionPageLanguageForm *>(
                ActiveDialog("OptionPageLanguageForm"));
        };
        TSteps steps(
            {{[] { return activeOptions() != nullptr; },
              [&] {
                  options = activeOptions();
                  TOptionPagesSelectLanguage *page = languagePage(options);
                  options->EnsureBuilt(page);
                  options->ScrollIntoView(page);
                  Settle();
                  // The editor's own loop runs inside this click: no marker can wait for it.
                  XdoWithoutMarker(ClickArguments(centreOf(page->btnOptions)));
              }},
             {[&] { return editorActive() != nullptr; },
              [&] {
                  editor = editorActive();
                  QListWidget *list = editor->lbLanguage();
                  const QList<QListWidgetItem *> german
                      = list->findItems(QStringLiteral("Deutsch"), Qt::MatchExactly);
                  if (german.isEmpty()
                      || !Click(list->viewport()->mapToGlobal(
                          list->visualItemRect(german.first()).center()))
                      || editor->Language() != QStringLiteral("Deutsch"))
                      return;
                  TFloatGrid *grid = editor->grLang();
                  for (int row = 1; row < grid->RowCount(); ++row) {
                      if (grid->Cells(0, row) == QStringLiteral("40559")) {
                          grid->SetCol(2);
                          grid->SetRow(row);
                      }
                  }
                  grid->setFocus();
                  Settle();
                  Type(QStringLiteral("Neue Sprache"), 10);
                  Keys({QStringLiteral("Return")});
                  // Apply asks before it saves: a modal question inside the click.
                  XdoWithoutMarker(ClickArguments(centreOf(editor->Button1())));
              }},
             {[] { return ActiveMessage() != nullptr; },
              [&] {
                  for (QPushButton *button : ActiveMessage()->findChildren<QPushButton *>()) {
                      if (button->text().remove(u'&') == QStringLiteral("Yes"))
                          button->click();
                  }
              }},
             {[&] { return editor && !ActiveMessage() && !editor->Button1()->isEnabled(); },
              [&] {
                  previewCaption = editor->findChild<QPushButton *>(QStringLiteral("Button2"))
                                       ->text();
                  menuAfterApply = files->Caption();
                  codeAfterApply = GetCurrentLanguageCode();
                  saved = GetLanguageFileName(QStringLiteral("DE*"));
                  XdoWithoutMarker({QStringLiteral("key"), QStringLiteral("Escape")});
              }},
             {[&] { return !editor && options; },
              [&] {
                  codeAfterClose = GetCurrentLanguageCode();
                  TOptionPagesSelectLanguage *page = languagePage(options);
                  for (int i = 0; i < page->cbLanguage->count(); ++i)
                      pageLanguages << page->cbLanguage->itemText(i);
                  pageChoice = page->cbLanguage->currentText();
                  QTest::keyClick(options, Qt::Key_Escape);
              }}});
        QVERIFY(fForm->Commands()->Execute(QStringLiteral("btnOptions")));
        QVERIFY(WaitFor([&] { return steps.Done == 5 && !activeOptions(); }));

        QCOMPARE(previewCaption, QStringLiteral("Neue Sprache"));
        QCOMPARE(codeAfterApply, QStringLiteral("DE*"));
        QCOMPARE(menuAfterApply, english);
        QCOMPARE(codeAfterClose, QStringLiteral("EN"));
        QVERIFY(pageLanguages.contains(QStringLiteral("Deutsch (user)")));
        QCOMPARE(pageChoice, QStringLiteral("English"));
        QVERIFY(QFile::exists(saved));
        // What the program stores at its end and speaks after a restart.
        SaveLanguageChoice();
        QCOMPARE(storedChoice(), QStringLiteral("EN"));
        TranslateAll();
        QCOMPARE(files->Caption(), english);
    }
};

} // namespace

std::unique_ptr<QObject> NewLanguageUseTests()
{
    return std::make_unique<TLanguageUseTests>();
}

#include "handuse_language.moc"
