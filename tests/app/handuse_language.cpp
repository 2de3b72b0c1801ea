// The language page in the real window: a language chosen by a key in the options dialog speaks
// in the dialog at once and in the main window's menu once applied, and is the stored choice.
#include "tests/app/handuse.h"

#include "foundation/languages.h"
#include "mainwindow/tzelvomaincommands.h"
#include "mainwindow/tzelvomainform.h"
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
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace HandUse;

namespace {

// One test drives the real form through its options dialog, using a temporary folder that holds a
// copy of the English texts and a tiny German file. Setup writes both files; the test then points
// the language folder and the registry file there before it opens the form. TSteps acts while the
// dialog is open and leaves what it saw in locals, which are compared after the dialog has gone.
TOptionsPagesMain *activeOptions()
{
    return static_cast<TOptionsPagesMain *>(ActiveDialog("OptionsPagesMain"));
}

// A short write counts as failure: write() returns the bytes taken, or -1 on error, and either
// differs from the content's size.
bool writeFile(const QString &name, const QByteArray &content)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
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
        // A UTF-8 byte order mark, the language's name and just the two texts the test compares:
        // 40454 for the dialog's title, 30185 for the menu.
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
        // A failed QVERIFY returns from the function at once, so a guard does the restoring. The
        // folder goes back first, so that English is reloaded from the usual place.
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
        // Set up before Execute opens the dialog; the locals it captures by reference are declared
        // above it and so outlive it.
        TSteps steps({{[] { return activeOptions() != nullptr; },
                       [&] {
                           TOptionsPagesMain *dialog = activeOptions();
                           connect(dialog, &TOptionsPagesMain::Applied, [&] { applied = true; });
                           TOptionPagesSelectLanguage *page = nullptr;
                           for (TOptionsPagesCustomItem *item : dialog->Pages().Pages()) {
                               if (auto *typed = qobject_cast<TOptionPagesSelectLanguage *>(item))
                                   page = typed;
                           }
                           dialog->EnsureBuilt(page);
                           dialog->ScrollIntoView(page);
                           page->cbLanguage->setFocus();
                           Settle();
                           // "Deutsch" comes before "English".
                           Keys({QStringLiteral("Up")});
                           // Read before the wait for Applied, while the menu's caption is read
                           // after it: the two moments are checked apart.
                           dialogTitle = dialog->windowTitle();
                           WaitFor([&] { return applied; });
                           menuAfterApply = files->Caption();
                           QTest::keyClick(dialog, Qt::Key_Escape);
                       }}});
        QVERIFY(fForm->Commands()->Execute(QStringLiteral("btnOptions")));
        QVERIFY(WaitFor([&] { return steps.Done == 1 && !activeOptions(); }));
        QCOMPARE(dialogTitle, QStringLiteral("Optionen"));
        QVERIFY(applied);
        // The mark of the access key is dropped first: "&Dateien" compares as "Dateien".
        QCOMPARE(menuAfterApply.remove(u'&'), QStringLiteral("Dateien"));
        // Without this, a menu that was German from the start would pass.
        QVERIFY(english.remove(u'&') != QStringLiteral("Dateien"));
        // Read while the guard is still pending, so it comes from the test's own registry file.
        QCOMPARE(Platform::ReadRegistryString(QStringLiteral("\\Software\\MirelVizovAvove"),
                                              QStringLiteral("Language")),
                 QStringLiteral("DE"));
    }
};

} // namespace

std::unique_ptr<QObject> NewLanguageUseTests()
{
    return std::make_unique<TLanguageUseTests>();
}

#include "handuse_language.moc"
