// The safe-mode offer: when it shows, its enabling rules, and what each choice gives and does.
#include "foundation/languages.h"
#include "foundation/safemodes.h"
#include "foundation/settingsfolder.h"
#include "foundation/tconfigbackup.h"
#include "foundation/ui/twidemessageform.h"
#include "foundation/ui/tzelvoresetform.h"
#include "platform/registrystore.h"
#include "tests/common/scratchvolume.h"
#include "tests/common/temptree.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Answers the dialogs that run modally while it lives: the safe-mode form through onForm, each
// message dialog with messageAnswer.
class ModalAnswerer
{
public:
    // Has to exist before the call that opens a dialog, because that call returns only when the
    // dialog closes. With the default mrNo an unexpected question is declined, yet still counted
    // in messages.
    explicit ModalAnswerer(std::function<void(TZelvoResetForm *)> onForm, int messageAnswer = mrNo)
        : fOnForm(std::move(onForm))
        , fMessageAnswer(messageAnswer)
    {
        fTimer.setInterval(10);
        // The modal loop of the open dialog delivers these timeouts, so tick runs while the test
        // itself is still blocked inside ShowSafeModeOffer. The lambda holds this, and the
        // connection ends with fTimer, a member of the same object.
        QObject::connect(&fTimer, &QTimer::timeout, [this] { tick(); });
        fTimer.start();
    }

    // Counted once per dialog, not once per tick; the tests read both after the modal call has
    // returned.
    int forms = 0;
    int messages = 0;
    QString info; // lbInfo of the form shown

private:
    void tick()
    {
        QWidget *dialog = QApplication::activeModalWidget();
        // A dialog can stay the active modal widget over several ticks. It is answered only once
        // it is visible, and comparing it with fLast keeps it from being counted and answered
        // twice.
        if (!dialog || !dialog->isVisible() || dialog == fLast)
            return;
        fLast = dialog;
        // The form's type is tested before the general QDialog branch, so that the form goes to
        // fOnForm and is not simply ended with fMessageAnswer.
        if (auto *form = qobject_cast<TZelvoResetForm *>(dialog)) {
            ++forms;
            // Read before fOnForm runs, since the callback normally closes the form and the test
            // has no access to it afterwards.
            info = form->lbInfo->text();
            fOnForm(form);
        } else if (auto *message = qobject_cast<QDialog *>(dialog)) {
            ++messages;
            // Ends the dialog with the result code directly, so no button has to be found or
            // clicked.
            message->done(fMessageAnswer);
        }
    }

    QTimer fTimer;
    // A QPointer turns null when its dialog is destroyed, so a later dialog created at the same
    // address still counts as a new one.
    QPointer<QWidget> fLast;
    std::function<void(TZelvoResetForm *)> fOnForm;
    int fMessageAnswer;
};

// The state wanted for each check box of the form. The rows of choices_data fill it by position,
// so the order of the fields must match the columns there.
struct Choice
{
    bool config, settings, tabs, toolbars, screen, all, backup;
};

// setChecked also works on a disabled box, where a click would do nothing. That lets a row check
// the tabs and screen boxes while "Clear configuration" keeps them disabled.
void apply(TZelvoResetForm *form, const Choice &choice)
{
    form->cbClearConfig->setChecked(choice.config);
    form->cbClearSettings->setChecked(choice.settings);
    form->cbClearTabs->setChecked(choice.tabs);
    form->cbResetToolbars->setChecked(choice.toolbars);
    form->cbResetScreen->setChecked(choice.screen);
    form->cbClearAll->setChecked(choice.all);
    form->cbCreateBackup->setChecked(choice.backup);
}

} // namespace

// Makes Choice known to Qt's metatype system, through which addColumn and QFETCH carry it. The
// macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Choice)

class tst_SafeMode : public QObject
{
    Q_OBJECT

private:
    // Made anew by init and released by cleanup, so no test or data row sees files left by
    // another.
    std::unique_ptr<TempTree> fTree;

    QString settings(const QString &name = QString()) const
    {
        return fTree->path(QStringLiteral("settings")) + (name.isEmpty() ? QString() : u'/' + name);
    }
    // The entries of the settings folder but the missing-text log, which texts absent from the
    // shipped language file add at any time.
    QStringList settingsEntries() const
    {
        // Hidden is needed for dot files such as the one clearAll creates, and System also lists
        // links whose target is gone, so leftovers of either kind show up in the comparison.
        QStringList entries
            = QDir(settings())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        entries.removeIf([](const QString &name) { return name.endsWith(u"Lang.Err"); });
        return entries;
    }
    // The tests rely on this name staying the same once the file exists: after two resets it still
    // names the first backup.
    QString backupFile() const { return TConfigBackup::DefaultFileName(); }

    // A settings tree holding the text (a restore takes only trees that parse).
    static QByteArray settingsDoc(const QByteArray &text)
    {
        // The text is inserted unescaped, so it must hold no XML markup. Tests compare whole files
        // with this result byte for byte, mixed line ends included.
        return "<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\r\n<NODE>\n  <Value>" + text
               + "</Value>\n</NODE>\n";
    }

private Q_SLOTS:
    void initTestCase()
    {
        ScratchVolume::PrepareNamespace();
        SetLanguageFolder(qEnvironmentVariable("ZELVO_SOURCE_DIR") + QStringLiteral("/languages"));
    }

    void init()
    {
        fTree = std::make_unique<TempTree>();
        QVERIFY(fTree->isValid());
        fTree->file(QStringLiteral("settings/Settings.xml"), settingsDoc("settings"));
        fTree->file(QStringLiteral("settings/Zelvo.xml"), settingsDoc("state"));
        // The variable is changed first and the program paths are reset after it, here as in
        // cleanup and failedBackupClearsNothing, so that the paths follow the new folder.
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(settings()));
        ResetProgramPaths();
        Platform::SetRegistryFile(fTree->path(QStringLiteral("registry.ini")));
        // SafeModes is global and outlives a test; a value left from an earlier row could
        // otherwise pass for the result of this one.
        SafeModes.clear();
    }

    void cleanup()
    {
        SafeModes.clear();
        qunsetenv("ZELVO_SETTINGS_DIR");
        ResetProgramPaths();
        // The tree goes last, when the settings variable no longer points into it.
        fTree.reset();
    }

    // The offer shows after an unfinished start or with Ctrl held, and explains which.
    void offerShows_data()
    {
        QTest::addColumn<bool>("startNotFinished");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<int>("infoId"); // 0: no dialog
        QTest::newRow("normal start") << false << false << 0;
        QTest::newRow("ctrl held") << false << true << 40958;
        QTest::newRow("unfinished start") << true << false << 40957;
        QTest::newRow("both") << true << true << 40957;
    }

    void offerShows()
    {
        QFETCH(bool, startNotFinished);
        QFETCH(bool, ctrl);
        QFETCH(int, infoId);
        ModalAnswerer answerer([](TZelvoResetForm *form) { form->Button1->click(); });
        // Runs the dialog and returns once answerer has closed it. The modifiers are an argument,
        // so no key has to be held for the Ctrl rows.
        ShowSafeModeOffer(startNotFinished, ctrl ? Qt::ControlModifier : Qt::NoModifier);
        QCOMPARE(answerer.forms, infoId ? 1 : 0);
        if (infoId) {
            // With both causes present the unfinished start wins: the row "both" expects 40957,
            // not the Ctrl text 40958.
            QCOMPARE(answerer.info, GetLangText(infoId));
            // OK on the untouched form gives the two modes checked by default; the backup box is
            // checked too but adds no mode.
            QCOMPARE(SafeModes, (TZelvoSafeModes{smClearConfig, smClearSettings}));
        } else {
            QVERIFY(SafeModes.isEmpty());
        }
    }

    // Which boxes can be changed, by "Clear configuration" and "Clear all".
    void enabling_data()
    {
        // tabsAndScreen holds only when neither box is checked, settingsConfigToolbars whenever
        // "Clear all" is unchecked. "Clear configuration" therefore never disables itself and can
        // be taken back.
        QTest::addColumn<bool>("config");
        QTest::addColumn<bool>("all");
        QTest::addColumn<bool>("tabsAndScreen");
        QTest::addColumn<bool>("settingsConfigToolbars");
        QTest::newRow("neither") << false << false << true << true;
        QTest::newRow("configuration") << true << false << false << true;
        QTest::newRow("all") << false << true << false << false;
        QTest::newRow("both") << true << true << false << false;
    }

    void enabling()
    {
        QFETCH(bool, config);
        QFETCH(bool, all);
        QFETCH(bool, tabsAndScreen);
        QFETCH(bool, settingsConfigToolbars);
        TZelvoResetForm form;
        // The order matters. The form starts with "Clear configuration" checked, so in the row
        // "all" the second call unchecks it while "Clear all" is on, and that change must not
        // enable the tabs and screen boxes again.
        form.cbClearAll->setChecked(all);
        form.cbClearConfig->setChecked(config);
        QCOMPARE(form.cbClearTabs->isEnabled(), tabsAndScreen);
        QCOMPARE(form.cbResetScreen->isEnabled(), tabsAndScreen);
        QCOMPARE(form.cbClearSettings->isEnabled(), settingsConfigToolbars);
        QCOMPARE(form.cbClearConfig->isEnabled(), settingsConfigToolbars);
        QCOMPARE(form.cbResetToolbars->isEnabled(), settingsConfigToolbars);
        QVERIFY(form.cbCreateBackup->isEnabled());
        // Unchecking "Clear all" brings back the rules of "Clear configuration".
        form.cbClearAll->setChecked(false);
        // In the row "both" the tabs box stays disabled, as "Clear configuration" is still
        // checked; in the row "all" it becomes enabled.
        QCOMPARE(form.cbClearTabs->isEnabled(), !config);
        QVERIFY(form.cbClearSettings->isEnabled());
    }

    // The dialog's first state and texts.
    void defaultsAndTexts()
    {
        TZelvoResetForm form;
        QVERIFY(form.cbClearConfig->isChecked());
        QVERIFY(form.cbClearSettings->isChecked());
        QVERIFY(form.cbCreateBackup->isChecked());
        // Disabled from the beginning because "Clear configuration" starts checked.
        QVERIFY(!form.cbClearTabs->isChecked() && !form.cbClearTabs->isEnabled());
        QVERIFY(!form.cbResetToolbars->isChecked() && !form.cbResetScreen->isChecked());
        QVERIFY(!form.cbClearAll->isChecked());
        QCOMPARE(form.size(), QSize(482, 275));
        QCOMPARE(form.windowTitle(), GetLangText(40708));
        QCOMPARE(form.cbClearSettings->text(), GetLangText(40984));
        QCOMPARE(form.cbCreateBackup->text(), GetLangText(40985));
        QCOMPARE(form.Button2->text(), GetLangText(40172));
        // A form built on its own carries the Ctrl text; offerShows covers the other text, shown
        // after an unfinished start.
        QCOMPARE(form.lbInfo->text(), GetLangText(40958));
        QVERIFY(form.Image1->pixmap().size() == QSize(128, 128));
    }

    // The boxes checked on OK, and what comes of them; a disabled box still counts.
    void choices_data()
    {
        QTest::addColumn<Choice>("choice");
        QTest::addColumn<uint>("modes");
        QTest::addColumn<bool>("backup");
        // Turns the flag set into a plain number, so that the column can be a uint and a failed
        // comparison prints its value.
        const auto bits = [](TZelvoSafeModes modes) {
            return uint(modes.bits());
        };
        //                                cfg    set    tabs   tb     scr    all    bak
        QTest::newRow("defaults") << Choice{true, true, false, false, false, false, true}
                                  << bits({smClearConfig, smClearSettings}) << true;
        QTest::newRow("nothing") << Choice{false, false, false, false, false, false, false}
                                 << bits({}) << false;
        QTest::newRow("tabs, toolbars, screen")
            << Choice{false, false, true, true, true, false, false}
            << bits({smClearTabs, smClearToolbar, smResetScreen}) << false;
        // "Clear configuration" disables the tabs and screen boxes, yet both modes are expected.
        // The settings box is unchecked here, so smClearSettings is absent.
        QTest::newRow("disabled tabs still count")
            << Choice{true, false, true, false, true, false, true}
            << bits({smClearConfig, smClearTabs, smResetScreen}) << true;
        // "Clear all" stays unchecked even here, because it brings up a message dialog, and
        // choices expects none; clearAll covers that path.
        QTest::newRow("everything")
            << Choice{true, true, true, true, true, false, true}
            << bits({smClearConfig, smClearSettings, smClearTabs, smClearToolbar, smResetScreen})
            << true;
    }

    void choices()
    {
        QFETCH(Choice, choice);
        QFETCH(uint, modes);
        QFETCH(bool, backup);
        ModalAnswerer answerer([choice](TZelvoResetForm *form) {
            apply(form, choice);
            form->Button1->click();
        });
        ShowSafeModeOffer(true, Qt::NoModifier);
        QCOMPARE(uint(SafeModes.bits()), modes);
        QVERIFY(!SafeModes.contains(smClearInvalidLinks));
        // The folder is new for each row, so an existing file can only come from this run, and the
        // check works both ways.
        QCOMPARE(QFileInfo::exists(backupFile()), backup);
        QCOMPARE(answerer.messages, 0);
        // The offer only records the modes: even with smClearSettings chosen, the settings file is
        // unchanged when it returns.
        QCOMPARE(fTree->read(QStringLiteral("settings/Settings.xml")), settingsDoc("settings"));
    }

    // Cancel, or closing with Esc, answers nothing and does nothing.
    void cancelDoesNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("cancel") << false;
        QTest::newRow("escape") << true;
    }

    void cancelDoesNothing()
    {
        QFETCH(bool, escape);
        ModalAnswerer answerer([escape](TZelvoResetForm *form) {
            // Checked so that a cancel mistaken for OK would have the most to do.
            form->cbClearAll->setChecked(true);
            if (escape)
                QTest::keyClick(form, Qt::Key_Escape);
            else
                form->Button2->click();
        });
        ShowSafeModeOffer(true, Qt::NoModifier);
        QCOMPARE(answerer.forms, 1);
        QVERIFY(SafeModes.isEmpty());
        // The backup box is checked by default, so this exact list also proves that cancelling
        // writes no backup.
        QCOMPARE(settingsEntries(),
                 (QStringList{QStringLiteral("Settings.xml"), QStringLiteral("Zelvo.xml")}));
    }

    // "Clear all" empties the settings folder once confirmed (a link goes, not what it leads
    // to), but for the backups: the one made first holds the user's configuration, so restoring
    // it brings the files back. Declining keeps everything.
    void clearAll_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("confirmed") << int(mrYes);
        QTest::newRow("declined") << int(mrNo);
    }

    void clearAll()
    {
        QFETCH(int, answer);
        // A subfolder, a hidden file and a link to a folder outside: entries that a plain deletion
        // of files would miss or, for the link, might follow into keep.txt.
        fTree->file(QStringLiteral("settings/Theme/Custom.xml"), "theme");
        fTree->file(QStringLiteral("settings/.hidden-file"), "hidden");
        fTree->file(QStringLiteral("outside/keep.txt"), "keep");
        QVERIFY(
            QFile::link(fTree->path(QStringLiteral("outside")), settings(QStringLiteral("out"))));
        // Its content is no archive, so it has to survive on its name alone.
        const QString older = QStringLiteral("Backup (01-Jan-2020).config.zip");
        fTree->file(QStringLiteral("settings/") + older, "older backup");
        const QStringList before = settingsEntries();

        ModalAnswerer answerer(
            [](TZelvoResetForm *form) {
                form->cbClearAll->setChecked(true);
                form->Button1->click();
            },
            answer);
        ShowSafeModeOffer(false, Qt::ControlModifier);
        // The one message is the question about deleting, asked in both rows; the backup itself
        // succeeds without a message.
        QCOMPARE(answerer.messages, 1);
        // Declining stops the deletion but not the reset: the default modes are set in both rows,
        // and "Clear all" adds none of its own.
        QCOMPARE(SafeModes, (TZelvoSafeModes{smClearConfig, smClearSettings}));
        const QString backupName = QFileInfo(backupFile()).fileName();
        // Confirmed leaves two entries, the older backup and the new one. Declined leaves the six
        // from before plus the new backup, which is made before the question is answered.
        QStringList expected = answer == mrYes ? QStringList{older} : before;
        expected << backupName;
        expected.sort();
        QStringList after = settingsEntries();
        // Both lists go through the same sort, as the order QDir returns need not match that of
        // QStringList.
        after.sort();
        QCOMPARE(after, expected);
        QCOMPARE(fTree->read(QStringLiteral("outside/keep.txt")), "keep");
        QCOMPARE(fTree->read(QStringLiteral("settings/") + older), "older backup");

        // In the confirmed row both files are gone by now, so their contents can only come from
        // the backup.
        TConfigBackup::LoadConfiguration(backupFile(), TIncludeRec());
        QCOMPARE(fTree->read(QStringLiteral("settings/Settings.xml")), settingsDoc("settings"));
        QCOMPARE(fTree->read(QStringLiteral("settings/Zelvo.xml")), settingsDoc("state"));
    }

    // A second reset on the same day keeps the first backup (the only copy of what the user had)
    // and writes the next numbered name.
    void secondResetKeepsFirstBackup()
    {
        // Runs one offer with the default choices and returns the number of message dialogs; 0
        // means that no failure was reported.
        const auto reset = [] {
            ModalAnswerer answerer([](TZelvoResetForm *form) { form->Button1->click(); });
            ShowSafeModeOffer(true, Qt::NoModifier);
            return answerer.messages;
        };
        QCOMPARE(reset(), 0);
        QFile first(backupFile());
        QVERIFY(first.open(QIODevice::ReadOnly));
        const QByteArray firstBackup = first.readAll();
        first.close();
        // Different content makes the two backups distinguishable when they are restored below.
        fTree->file(QStringLiteral("settings/Settings.xml"), settingsDoc("reset settings"));

        QCOMPARE(reset(), 0);
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), firstBackup);
        // Puts the number between the name and the suffix. The first backup carries none, so the
        // second is (2).
        const QString second = backupFile().chopped(TConfigBackup::BackupSuffix().size())
                               + QStringLiteral(" (2)") + TConfigBackup::BackupSuffix();
        QVERIFY(QFileInfo::exists(second));

        // Settings.xml holds "reset settings" at this point. Loading the first backup must turn it
        // to "settings" and loading the second must turn it back, so each load has to write the
        // file.
        TConfigBackup::LoadConfiguration(backupFile(), TIncludeRec());
        QCOMPARE(fTree->read(QStringLiteral("settings/Settings.xml")), settingsDoc("settings"));
        TConfigBackup::LoadConfiguration(second, TIncludeRec());
        QCOMPARE(fTree->read(QStringLiteral("settings/Settings.xml")),
                 settingsDoc("reset settings"));
    }

    // When the backup cannot be made, "Clear all" deletes nothing: the user is told instead.
    void failedBackupClearsNothing()
    {
        ScratchVolume volume;
        QString why;
        const QString folder = fTree->path(QStringLiteral("small"));
        // 8k is 8192 bytes, two pages of 4096. The 5000 bytes written below need more than one
        // page and so occupy both.
        if (!volume.mount(folder, why, "size=8k,mode=0755"))
            QSKIP(qPrintable(why));
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(folder));
        ResetProgramPaths();
        // Two pages: the settings take both, the backup finds no room.
        QFile settingsFile(folder + QStringLiteral("/Settings.xml"));
        QVERIFY(settingsFile.open(QIODevice::WriteOnly));
        QVERIFY(settingsFile.write(QByteArray(5000, 's')) == 5000);
        // Closing flushes the buffered bytes to the volume, so the space is really taken before
        // the offer runs.
        settingsFile.close();

        ModalAnswerer answerer(
            [](TZelvoResetForm *form) {
                form->cbClearAll->setChecked(true);
                form->Button1->click();
            },
            mrYes);
        ShowSafeModeOffer(true, Qt::NoModifier);
        QCOMPARE(answerer.messages, 1); // the failed backup; no question about deleting
        // The exact list also rules out a partly written backup left behind.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("Settings.xml")});
        QCOMPARE(QFileInfo(folder + QStringLiteral("/Settings.xml")).size(), 5000);
    }
};

QTEST_MAIN(tst_SafeMode)
#include "tst_safemode.moc"
